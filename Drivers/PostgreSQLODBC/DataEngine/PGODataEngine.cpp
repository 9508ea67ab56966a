// The data engine: execution number, escape rewriting, the declare/fetch
// choice, statement names, the making of query executors and the execution
// of the catalog functions.
#include "PGODataEngine.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

#include "AttributeData.h"
#include "CatalogForeignKeys.h"
#include "CatalogQueryBuilder.h"
#include "CatalogQueryText.h"
#include "DSIMetadataFilter.h"
#include "DSIMetadataSource.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGOError.h"
#include "PGOQueryExecutor.h"
#include "PGOReplacer.h"
#include "PGOResultSet.h"
#include "PGOSettings.h"
#include "PGOStatement.h"
#include "PGOTransactionBlock.h"
#include "PGOTypeInfoMetadataSource.h"
#include "PGOUtils.h"
#include "SqlLexicalRules.h"
#include "WireClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "DataEngine/PGODataEngine.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGODataEngine";

// The statement, once its connection is known to be the driver's with an
// open session.
PGOStatement* WithSession(PGOStatement* in_statement)
{
    PGOConnection* connection =
        dynamic_cast<PGOConnection*>(in_statement->GetParentConnection());
    if (!connection || !connection->GetClient())
        PGOUtils::ThrowNotAvailable("server session");
    return in_statement;
}

// A catalog call's hold of the session. The client's row limit is the
// statement's for the one call only. It is the turn holder's: set once the
// number holds the turn, and given back only while it still does
// (ResetMaxRows), never under another statement's execution.
class CatalogTurn {
public:
    CatalogTurn(PGOClient& in_client, uint32_t in_maxRows, int in_executionNumber)
        : m_client(in_client), m_executionNumber(in_executionNumber)
    {
        m_client.CheckForValidExecutionNumber(m_executionNumber);
        // Catalog rows come whole, never through a statement's cursor.
        m_client.SetDeclareFetch(false, m_executionNumber);
        m_client.SetMaxRows(in_maxRows);
    }
    ~CatalogTurn() { m_client.ResetMaxRows(m_executionNumber); }
    CatalogTurn(const CatalogTurn&) = delete;
    CatalogTurn& operator=(const CatalogTurn&) = delete;

    // The call needs the session no more: its row limit goes back and the
    // turn goes on.
    void Finish()
    {
        m_client.ResetMaxRows(m_executionNumber);
        m_client.FinishExecution(m_executionNumber);
    }

private:
    PGOClient& m_client;
    int m_executionNumber;
};

const char STATEMENT_PREFIX[] = "PGODBCStmt-";
const char EXTERNAL_SCHEMA_PROBE[] = "SELECT 1 FROM svv_external_schemas WHERE schemaname LIKE $1::varchar";
const char EXTERNAL_SCHEMA_STATEMENT[] = "PGODBCStmt-ExternalSchema";

using CatalogText::IsNullRestriction;

// The UTF-8 text of a restriction; empty for NULL.
std::string Utf8(const std::vector<Support::Variant>& in_restrictions, size_t in_index)
{
    if (IsNullRestriction(in_restrictions, in_index))
        return std::string();
    return in_restrictions[in_index].GetWStringValue().GetAsAnsiString(Support::ENC_UTF_8);
}

// The name arguments of a catalog function, and which of them its text
// compares with LIKE (the others with "="), by restriction index.
struct NameArguments {
    std::vector<size_t> m_names;
    std::vector<size_t> m_patterns;
};

NameArguments NameArgumentsOf(DSI::DSIMetadataTableID in_metadataTableID)
{
    switch (in_metadataTableID) {
    case DSI::DSI_META_TABLES:
    case DSI::DSI_META_TABLE_PRIVILEGES:
    case DSI::DSI_META_PROCEDURES:
        return {{0, 1, 2}, {0, 1, 2}};
    case DSI::DSI_META_COLUMNS:
    case DSI::DSI_META_PROCEDURE_COLUMNS:
        return {{0, 1, 2, 3}, {0, 1, 2, 3}};
    case DSI::DSI_META_PRIMARY_KEYS:
        return {{0, 1, 2}, {}};
    case DSI::DSI_META_FOREIGN_KEYS:
        return {{0, 1, 2, 3, 4, 5}, {}};
    case DSI::DSI_META_SPECIAL_COLUMNS:
        return {{1, 2, 3}, {}};
    default:
        return {};
    }
}

// With SQL_ATTR_METADATA_ID on, ODBC reads the name arguments as
// identifiers, not search patterns: a delimited name is the text between
// its quotes, any other loses its trailing blanks (as the data store's own
// identifier filter reads them), and "_", "%" and the escape stand for
// themselves, so a LIKE argument has them escaped with the server's LIKE
// escape, the backslash. The case is kept: the server compares names as the
// catalog stores them.
std::vector<Support::Variant> AsIdentifiers(DSI::DSIMetadataTableID in_metadataTableID,
                                            const std::vector<Support::Variant>& in_restrictions,
                                            const talvik_wstring& in_identifierQuoteChar)
{
    std::vector<Support::Variant> identifiers(in_restrictions);
    const NameArguments arguments = NameArgumentsOf(in_metadataTableID);
    for (size_t index : arguments.m_names) {
        if (IsNullRestriction(identifiers, index))
            continue;
        talvik_wstring name = DSI::IDMetadataFilter::ProcessFilter(identifiers[index].GetWStringValue(),
                                                                   in_identifierQuoteChar);
        if (std::find(arguments.m_patterns.begin(), arguments.m_patterns.end(), index) !=
            arguments.m_patterns.end()) {
            const talvik_wstring escape("\\");
            name.Replace(escape, escape + escape);
            name.Replace(talvik_wstring("%"), escape + talvik_wstring("%"));
            name.Replace(talvik_wstring("_"), escape + talvik_wstring("_"));
        }
        identifiers[index] = Support::Variant(name);
    }
    return identifiers;
}

// The pieces of the table-type list of SQLTables, appended to io_params; the
// count of pieces is recorded in the name. A NULL list or "%" sends nothing.
void AddTableTypes(const std::vector<Support::Variant>& in_restrictions, std::vector<std::string>& io_params,
                   std::string& io_statementName)
{
    if (IsNullRestriction(in_restrictions, 3))
        return;
    const std::string list = Utf8(in_restrictions, 3);
    if (list == "%")
        return;
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        PGODataEngine::Trim(piece);
        // A lone quote is a piece of its own, not an empty quoted one.
        if (piece.size() >= 2 && piece.front() == '\'' && piece.back() == '\'') {
            piece = piece.substr(1, piece.size() - 2);
            PGODataEngine::Trim(piece);
        }
        io_params.push_back(piece);
        ++count;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    io_statementName += "TableType" + std::to_string(count);
}

// SQLForeignKeys: the values of the variant the foreign-keys text is written
// for, named by the restrictions they come from.
std::vector<std::string> ForeignKeysParameters(const std::vector<Support::Variant>& in_restrictions,
                                               std::string& io_statementName)
{
    static const char* const names[] = {"PKCatalog", "PKSchema", "PKTable", "FKCatalog", "FKSchema", "FKTable"};
    const ForeignKeysChoice choice = ChooseForeignKeysVariant(in_restrictions);
    // With both tables the primary-key schema is not sent, but a given one
    // still stands in the name, before the names of the values sent.
    if ((choice.m_variant == 'E' || choice.m_variant == 'F') && !IsNullRestriction(in_restrictions, 1))
        io_statementName += names[1];
    for (size_t index : choice.m_sentIndices)
        io_statementName += names[index];
    return choice.m_values;
}

}  // namespace

PGODataEngine::PGODataEngine(PGOStatement* in_statement)
    : DSIDataEngine(WithSession(in_statement)),
      m_executionNumber(0),
      m_isDirectExecute(false),
      m_connection(dynamic_cast<PGOConnection*>(in_statement->GetParentConnection()))
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "PGODataEngine");
    m_executionNumber = Connection().GetNextExecutionNumber();
    // No turn yet, as after Renew: the first operation that needs the session
    // waits for it within its call's bound, and a new number starts with
    // declare/fetch off. A turn taken here would be held by a statement that
    // has sent nothing, until its next operation, which may never come.
    PGOQueryExecutor::ApplyExecutionContext(Client(), in_statement, m_executionNumber, false);
}

PGODataEngine::~PGODataEngine()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "~PGODataEngine");
    // Looked up again: the engine may outlive the connection's own part.
    PGOConnection* connection = dynamic_cast<PGOConnection*>(m_statement->GetParentConnection());
    PGOClient* client = connection ? connection->GetClient() : nullptr;
    if (!client)
        return;
    try {
        client->DiscardPendingResults(m_executionNumber);
    } catch (...) {
        // A broken session has nothing left to read.
    }
    client->FinishExecution(m_executionNumber);
    client->ClearExecutionContext(m_executionNumber);
}

bool PGODataEngine::Retire()
{
    PGOClient* client = m_connection ? m_connection->GetClient() : nullptr;
    if (!client || !DSIDataEngine::Retire())
        return false;
    try {
        client->DiscardPendingResults(m_executionNumber);
    } catch (...) {
        // A broken session: the destructor finishes the turn.
        return false;
    }
    client->FinishExecution(m_executionNumber);
    m_statementName.clear();
    m_isDirectExecute = false;
    return true;
}

void PGODataEngine::Renew()
{
    // The turn waits for the first operation that needs it, within the same
    // call; the client starts a new number with declare/fetch off.
    m_executionNumber = Connection().GetNextExecutionNumber();
}

bool PGODataEngine::HoldsSession()
{
    PGOClient* client = m_connection ? m_connection->GetClient() : nullptr;
    return client && client->HoldsTurn(m_executionNumber);
}

PGOConnection& PGODataEngine::Connection() const
{
    return *m_connection;
}

PGOClient& PGODataEngine::Client() const
{
    PGOClient* client = Connection().GetClient();
    if (!client)
        PGOUtils::ThrowNotAvailable("server session");
    return *client;
}

void PGODataEngine::SetDirectExecute()
{
    DSIDataEngine::SetDirectExecute();
    m_isDirectExecute = true;
}

DSI::DSIMetadataSource* PGODataEngine::MakeNewMetadataTable(DSI::DSIMetadataTableID in_tableId,
                                                           DSI::DSIMetadataRestrictions& in_restrictions,
                                                           const talvik_wstring&, const talvik_wstring&, bool)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "MakeNewMetadataTable");
    if (in_tableId == DSI::DSI_META_TYPE_INFO)
        return new PGOTypeInfoMetadataSource(in_restrictions, IsODBCVersion3(), &Client());
    return new DSI::DSIEmptyMetadataSource(in_restrictions);
}

std::vector<std::string> PGODataEngine::CreateFiltersToSend(const std::vector<Support::Variant>& in_restrictions,
                                                            int in_first, int in_last, const std::set<int>& in_skip,
                                                            const std::vector<std::string>& in_names,
                                                            std::string& io_statementName)
{
    std::vector<std::string> params;
    for (int i = in_first < 0 ? 0 : in_first; i <= in_last; ++i) {
        const size_t index = static_cast<size_t>(i);
        if (in_skip.count(i) || IsNullRestriction(in_restrictions, index))
            continue;
        params.push_back(Utf8(in_restrictions, index));
        if (index < in_names.size())
            io_statementName += in_names[index];
    }
    return params;
}

void PGODataEngine::Trim(std::string& io_text)
{
    static const char blanks[] = " \t\n\r\f\v";
    const size_t last = io_text.find_last_not_of(blanks);
    if (last == std::string::npos) {
        io_text.clear();
        return;
    }
    io_text.erase(last + 1);
    io_text.erase(0, io_text.find_first_not_of(blanks));
}

const char* PGODataEngine::CatalogStatementWord(DSI::DSIMetadataTableID in_metadataTableID)
{
    switch (in_metadataTableID) {
    case DSI::DSI_META_TABLES: return "Tables";
    case DSI::DSI_META_CATALOGS_ONLY: return "CatalogOnly";
    case DSI::DSI_META_SCHEMAS_ONLY: return "SchemaOnly";
    case DSI::DSI_META_TABLE_TYPES_ONLY: return "TableTypeOnly";
    case DSI::DSI_META_TABLE_PRIVILEGES: return "TablePriveleges";
    case DSI::DSI_META_COLUMNS: return "Columns";
    case DSI::DSI_META_FOREIGN_KEYS: return "ForeignKeys";
    case DSI::DSI_META_PRIMARY_KEYS: return "PrimaryKeys";
    case DSI::DSI_META_SPECIAL_COLUMNS: return "SpecialColumns";
    case DSI::DSI_META_PROCEDURES: return "Procedures";
    case DSI::DSI_META_PROCEDURE_COLUMNS: return "ProcedureColumns";
    default: return nullptr;
    }
}

std::vector<std::string> PGODataEngine::CatalogParameters(DSI::DSIMetadataTableID in_metadataTableID,
                                                          const std::vector<Support::Variant>& in_restrictions,
                                                          bool in_useSchemaViews, bool in_crossDatabase,
                                                          std::string& io_statementName)
{
    static const std::vector<std::string> tableNames = {"Catalog", "Schema", "Table", "TableType"};
    static const std::vector<std::string> columnNames = {"Catalog", "Schema", "Table", "Column"};
    static const std::vector<std::string> specialNames = {"IdentifierType", "Catalog", "Schema",
                                                          "Table",          "Scope",   "Nullable"};
    const std::set<int> none;
    const bool tables = in_metadataTableID == DSI::DSI_META_TABLES;
    switch (in_metadataTableID) {
    case DSI::DSI_META_TABLES:
    case DSI::DSI_META_COLUMNS: {
        const int last = tables ? 2 : 3;
        int first = 1;
        if (in_crossDatabase) {
            io_statementName += "DatashareEnabled";
            first = 0;
        } else if (in_useSchemaViews) {
            io_statementName += "UseNewSchemaView";
            // With the flag set, "%" alone reads the schema views and any
            // other schema pattern the external ones: two texts, two names.
            if (!IsNullRestriction(in_restrictions, 1) && Utf8(in_restrictions, 1) == "%")
                io_statementName += "AllSchemas";
        }
        std::vector<std::string> params = CreateFiltersToSend(in_restrictions, first, last, none,
                                                              tables ? tableNames : columnNames, io_statementName);
        if (tables)
            AddTableTypes(in_restrictions, params, io_statementName);
        return params;
    }
    case DSI::DSI_META_TABLE_PRIVILEGES:
    case DSI::DSI_META_PRIMARY_KEYS:
    case DSI::DSI_META_PROCEDURES:
        return CreateFiltersToSend(in_restrictions, 1, 2, none, tableNames, io_statementName);
    case DSI::DSI_META_PROCEDURE_COLUMNS:
        return CreateFiltersToSend(in_restrictions, 1, 3, none, columnNames, io_statementName);
    case DSI::DSI_META_SPECIAL_COLUMNS:
        // The row-version text selects no row: its own name.
        if (CatalogText::IsRowVersionRequest(in_restrictions))
            io_statementName += "RowVersion";
        return CreateFiltersToSend(in_restrictions, 2, 3, none, specialNames, io_statementName);
    case DSI::DSI_META_FOREIGN_KEYS:
        return ForeignKeysParameters(in_restrictions, io_statementName);
    default:
        return std::vector<std::string>();
    }
}

bool PGODataEngine::UseSchemaViews(DSI::DSIMetadataTableID in_metadataTableID,
                                   const std::vector<Support::Variant>& in_restrictions)
{
    if (in_metadataTableID != DSI::DSI_META_TABLES && in_metadataTableID != DSI::DSI_META_COLUMNS)
        return false;
    PGOClient& client = Client();
    if (in_restrictions.size() < 2 || !client.GetSettings().m_isConnected)
        return false;
    if (IsNullRestriction(in_restrictions, 1))
        return true;
    const std::vector<std::string> schema(1, Utf8(in_restrictions, 1));
    if (!client.GetPreparedStatements().count(EXTERNAL_SCHEMA_STATEMENT)) {
        delete client.Prepare(EXTERNAL_SCHEMA_PROBE, schema, EXTERNAL_SCHEMA_STATEMENT, m_executionNumber);
        client.AddPreparedStatement(EXTERNAL_SCHEMA_STATEMENT);
    }
    client.ExecutePrepared(schema, EXTERNAL_SCHEMA_STATEMENT, m_executionNumber);
    pg_result* result = PQgetResult(client.GetPGConn());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    const bool found = result && (status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) &&
                       PQntuples(result) > 0;
    try {
        client.DiscardPendingResults(m_executionNumber);
    } catch (...) {
        PQclear(result);
        throw;
    }
    PQclear(result);
    return found;
}

DSI::IResult* PGODataEngine::MakeNewMetadataResult(DSI::DSIMetadataTableID in_metadataTableID,
                                                   const std::vector<Support::Variant>& in_restrictions,
                                                   const talvik_wstring& in_escapeChar,
                                                   const talvik_wstring& in_identifierQuoteChar,
                                                   bool in_filterAsIdentifier)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "MakeNewMetadataResult");
    PGOClient& client = Client();
    uint32_t maxRows = 0;
    if (Support::AttributeData* value = m_statement->GetProperty(DSI::DSI_STMT_MAX_ROWS)) {
        const uintptr_t limit = value->GetUIntNativeValue();
        maxRows = limit > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limit);
    }
    try {
        // Also keeps the check for the session's prepared catalog statements
        // and their prepare together: two statements never prepare one name.
        CatalogTurn turn(client, maxRows, m_executionNumber);
        // The data store's own sources below read the flag themselves.
        const std::vector<Support::Variant> identifiers =
            in_filterAsIdentifier ? AsIdentifiers(in_metadataTableID, in_restrictions, in_identifierQuoteChar)
                                  : std::vector<Support::Variant>();
        const std::vector<Support::Variant>& restrictions = in_filterAsIdentifier ? identifiers : in_restrictions;
        const bool useSchemaViews = UseSchemaViews(in_metadataTableID, restrictions);
        talvik_wstring query;
        if (!CatalogQueryBuilder::BuildCatalogQuery(in_metadataTableID, restrictions, in_escapeChar,
                                                    in_identifierQuoteChar, in_filterAsIdentifier,
                                                    m_statement->GetParentConnection(), useSchemaViews, query,
                                                    &client)) {
            // The rows come from memory, made while the turn still keeps the
            // call's row limit: nothing of this statement stays on the wire.
            DSI::IResult* result = DSIDataEngine::MakeNewMetadataResult(
                in_metadataTableID, in_restrictions, in_escapeChar, in_identifierQuoteChar, in_filterAsIdentifier);
            turn.Finish();
            return result;
        }
        PGOResultSet* set = RunCatalogQuery(in_metadataTableID, restrictions, query, useSchemaViews);
        // As after a query's execution: rows that are all on the client
        // leave the session to the connection's other statements now;
        // streamed rows keep the turn until they are read.
        if (set->HoldsAllRows()) {
            try {
                client.DiscardPendingResults(m_executionNumber);
            } catch (...) {
                delete set;
                throw;
            }
            turn.Finish();
        }
        return static_cast<DSI::IResult*>(set);
    } catch (...) {
        // A failed call keeps no turn: the statement's other work may go on.
        client.FinishExecution(m_executionNumber);
        throw;
    }
}

PGOResultSet* PGODataEngine::RunCatalogQuery(DSI::DSIMetadataTableID in_metadataTableID,
                                             const std::vector<Support::Variant>& in_restrictions,
                                             const talvik_wstring& in_query, bool in_useSchemaViews)
{
    PGOClient& client = Client();
    const std::string text = in_query.GetAsAnsiString(Support::ENC_UTF_8);
    TALVIK_LOG_INFO(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "MakeNewMetadataResult",
                    "Executing query for catalog function: %s", text.c_str());
    try {
        const char* word = CatalogStatementWord(in_metadataTableID);
        std::string name = std::string(STATEMENT_PREFIX) + (word ? word : "");
        const std::vector<std::string> params =
            CatalogParameters(in_metadataTableID, in_restrictions, in_useSchemaViews,
                              CatalogQueryBuilder::IsCrossDatabase(client.GetSettings()), name);
        if (!client.GetPreparedStatements().count(name)) {
            delete client.Prepare(text, params, name, m_executionNumber);
            client.AddPreparedStatement(name);
        }
        client.ExecutePrepared(params, name, m_executionNumber);
        IPGOResultSet* first = client.GetNextResult(m_executionNumber);
        if (!first) {
            pg_conn* conn = client.GetPGConn();
            PGOUtils::ThrowPGOError(PGOError(talvik_wstring("Catalog query execution error."), PQsqlState(conn),
                                             PQstatus(conn), std::string(), false),
                                    "PGOExecuteError");
        }
        PGOResultSet* set = static_cast<PGOResultSet*>(first);
        set->ConvertColumnNamesToUpperCase();
        set->SetStatementHandle(
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(static_cast<PGOStatement*>(m_statement))));
        return set;
    } catch (const Support::ErrorException& e) {
        TALVIK_LOG_ERROR(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "MakeNewMetadataResult", e);
        throw;
    }
}

bool PGODataEngine::QualifiesForDeclareFetch(const std::string& in_sql, bool in_backslashQuotes)
{
    static const char select[] = "select";
    if (in_sql.size() < 6)
        return false;
    for (size_t i = 0; i < 6; ++i) {
        char c = in_sql[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != select[i])
            return false;
    }
    // One statement: the pieces between semicolons outside strings, quoted
    // names and comments, pieces of blanks and comments alone dropped. A ";"
    // inside a string or a comment does not end the statement, as the server
    // reads it: a cut that counted it would run such a SELECT without its
    // cursor, and the rows the setting exists to read block by block would
    // all be read into memory at once.
    talvik_wstring wide;
    wide.SetFromUTF8(in_sql);
    const char16_t* s = wide.GetConstBuffer();
    const int length = wide.GetLength();
    int pieces = 0;
    bool inPiece = false;
    for (int p = Support::SqlLexicalRules::SkipBlanksAndComments(s, length, 0); p < length;) {
        if (s[p] == ';') {
            inPiece = false;
            p = Support::SqlLexicalRules::SkipBlanksAndComments(s, length, p + 1);
            continue;
        }
        if (!inPiece)
            ++pieces;
        inPiece = true;
        const int end = Support::SqlLexicalRules::EndOfRun(s, length, p, in_backslashQuotes);
        p = end != p ? end : p + 1;
    }
    // A SELECT that locks its rows is read whole, as without the setting: the
    // server refuses a cursor held over the transaction's end for it, and a
    // cursor it does not hold would close at the application's commit.
    return pieces == 1 && !HasLockingClause(s, length, in_backslashQuotes);
}

DSI::IQueryExecutor* PGODataEngine::Prepare(const talvik_wstring& in_sql)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Prepare");
    try {
        return MakeExecutor(in_sql);
    } catch (...) {
        // Whatever took the turn on the way, a failure does not keep it.
        if (PGOClient* client = Connection().GetClient())
            client->FinishExecution(m_executionNumber);
        throw;
    }
}

DSI::IQueryExecutor* PGODataEngine::MakeExecutor(const talvik_wstring& in_sql)
{
    PGOClient& client = Client();
    // Markers are found as the session reads its strings.
    const bool backslashQuotes = client.BackslashQuotes();
    Rewrite& last = m_lastRewrite;
    if (!last.m_isSet || last.m_backslashQuotes != backslashQuotes ||
        last.m_sql->IsNull() != in_sql.IsNull() || !(*last.m_sql == in_sql)) {
        last.m_isSet = false;
        PGOReplacer replacer;
        m_escaper.SetBackslashQuotes(backslashQuotes);
        const talvik_wstring rewritten = m_escaper.Apply(replacer, in_sql);
        last.m_text = rewritten.IsNull() ? std::string() : rewritten.GetAsAnsiString(Support::ENC_UTF_8);
        last.m_numParams = replacer.GetNumParams();
        last.m_oneOutputParamOnly = replacer.GetOneOutputParamOnly();
        last.m_nullExtends = PGOQueryExecutor::TextMayNullExtend(last.m_text);
        last.m_sql = std::make_shared<const talvik_wstring>(in_sql);
        last.m_backslashQuotes = backslashQuotes;
        last.m_isSet = true;
    }
    const std::string& text = last.m_text;
    // The executor adds one parameter for the return-value form.
    const int numParams = last.m_numParams + (last.m_oneOutputParamOnly ? 1 : 0);
    if (numParams > PGOReplacer::MAX_PARAMS)
        PGOUtils::ThrowPGOError(PGOError(talvik_wstring("Too many parameter markers."),
                                         std::string(), CONN_OK, std::string(), false),
                                "PGOPrepareError");
    PGOStatement* statement = static_cast<PGOStatement*>(m_statement);

    PGODeclareFetchChoice declareFetch;
    if (client.GetSettings().m_useDeclareFetch && QualifiesForDeclareFetch(text, client.BackslashQuotes())) {
        declareFetch.m_use = true;
        const talvik_wstring& cursor = statement->GetCursorName();
        declareFetch.m_cursorName = cursor.IsNull() ? std::string()
                                                    : cursor.GetAsAnsiString(Support::ENC_UTF_8);
        // A statement the application did not name has a name of ODBC's
        // form (SQL_CUR and a number), unique on the connection.
        if (declareFetch.m_cursorName.empty())
            declareFetch.m_cursorName = "SQL_CUR" + std::to_string(m_executionNumber);
        declareFetch.m_cacheSize = std::to_string(client.GetSettings().m_cacheSize);
    }
    // Written into the name's own room at once, without temporaries.
    static const char PREFIX[] = "PGODBCStmt-";
    char name[sizeof PREFIX + 10];
    std::memcpy(name, PREFIX, sizeof PREFIX - 1);
    const std::to_chars_result written = std::to_chars(
        name + sizeof PREFIX - 1, name + sizeof name, Connection().GetStatementID());
    m_statementName.assign(name, written.ptr);
    return new (statement->ExecutorBlocks())
        PGOQueryExecutor(last.m_sql, text, m_isDirectExecute, &client, statement,
                         static_cast<uint16_t>(last.m_numParams), last.m_oneOutputParamOnly,
                         GetLog(), m_statementName, m_executionNumber, declareFetch,
                         last.m_nullExtends);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

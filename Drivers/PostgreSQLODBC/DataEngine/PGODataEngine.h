// PGODataEngine: the data engine behind one ODBC statement. It rewrites the
// statement's ODBC escapes, numbers its parameter markers, chooses whether a
// declare/fetch cursor reads the rows, names the server-side statement and
// makes the query executor. It answers the catalog functions with the
// catalog query builder's SQL, prepared once per connection under a name of
// the function and the arguments given.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DSIDataEngine.h"
#include "ODBCEscaper.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOClient;
class PGOConnection;
class PGOResultSet;
class PGOStatement;

class PGODataEngine : public DSI::DSIDataEngine {
public:
    // The statement is borrowed; its connection must have an open session.
    // Takes the connection's next execution number, not yet the turn.
    explicit PGODataEngine(PGOStatement* in_statement);
    ~PGODataEngine() override;

    PGODataEngine(const PGODataEngine&) = delete;
    PGODataEngine& operator=(const PGODataEngine&) = delete;

    using DSI::DSIDataEngine::Prepare;
    // A new executor, owned by the caller.
    DSI::IQueryExecutor* Prepare(const Support::talvik_wstring& in_sql) override;
    // Executors made from now on run their statement as text, undescribed.
    void SetDirectExecute() override;
    // The execution number holds the turn.
    bool HoldsSession() override;

    // The catalog result, owned by the caller: the server's rows for the
    // functions with driver SQL, else the data store's default.
    DSI::IResult* MakeNewMetadataResult(DSI::DSIMetadataTableID in_metadataTableID,
                                        const std::vector<Support::Variant>& in_restrictions,
                                        const Support::talvik_wstring& in_escapeChar,
                                        const Support::talvik_wstring& in_identifierQuoteChar,
                                        bool in_filterAsIdentifier) override;

    using DSI::DSIDataEngine::MakeNewMetadataTable;
    // The row source of the data store's default: the type-information rows
    // for SQLGetTypeInfo, no rows for the others. Owned by the caller.
    DSI::DSIMetadataSource* MakeNewMetadataTable(
        DSI::DSIMetadataTableID in_tableId, DSI::DSIMetadataRestrictions& in_restrictions,
        const Support::talvik_wstring& in_escapeChar,
        const Support::talvik_wstring& in_identifierQuoteChar, bool in_identifierFlag) override;

    // The UTF-8 texts of the restrictions from in_first to in_last that are
    // neither skipped nor NULL, in index order; each one sent appends its
    // name (in_names at its index) to io_statementName.
    static std::vector<std::string> CreateFiltersToSend(
        const std::vector<Support::Variant>& in_restrictions, int in_first, int in_last,
        const std::set<int>& in_skip, const std::vector<std::string>& in_names,
        std::string& io_statementName);

    // Removes blanks, tabs, line ends, form feeds and vertical tabs from both ends.
    static void Trim(std::string& io_text);

    // The parameter values of a catalog function with driver SQL, in the order
    // of its placeholders; io_statementName (the "PGODBCStmt-" word of the
    // function) gets the suffixes that tell its texts apart.
    static std::vector<std::string> CatalogParameters(
        DSI::DSIMetadataTableID in_metadataTableID,
        const std::vector<Support::Variant>& in_restrictions, bool in_useSchemaViews,
        bool in_crossDatabase, std::string& io_statementName);

    // The statement word of a catalog function with driver SQL; null for the others.
    static const char* CatalogStatementWord(DSI::DSIMetadataTableID in_metadataTableID);

    // Retire gives back the execution number's turn as the destructor does;
    // Renew takes a new number as the constructor does, its turn left to the
    // first operation that needs the session.
    bool Retire() override;
    void Renew() override;

    int GetExecutionNumber() const { return m_executionNumber; }
    const std::string& GetStatementName() const { return m_statementName; }

    // Whether the UTF-8 text may be read through a declare/fetch cursor: it
    // begins with "select" (any case) and holds one statement, strings read
    // with backslash escapes when in_backslashQuotes.
    static bool QualifiesForDeclareFetch(const std::string& in_sql, bool in_backslashQuotes = false);

private:
    DSI::IQueryExecutor* MakeExecutor(const Support::talvik_wstring& in_sql);
    // Whether SQLTables or SQLColumns read the schema views: a NULL schema, or
    // one that an external schema of the server matches.
    bool UseSchemaViews(DSI::DSIMetadataTableID in_metadataTableID,
                        const std::vector<Support::Variant>& in_restrictions);
    // The catalog query's result (owned by the caller); the turn stays taken.
    PGOResultSet* RunCatalogQuery(DSI::DSIMetadataTableID in_metadataTableID,
                                  const std::vector<Support::Variant>& in_restrictions,
                                  const Support::talvik_wstring& in_query, bool in_useSchemaViews);
    PGOConnection& Connection() const;
    PGOClient& Client() const;

    Support::ODBCEscaper m_escaper;
    // The statement's last text in the server's SQL, for its next execution
    // of the same text: the escapes and markers are not scanned again.
    struct Rewrite {
        // As the application gave it; shared with the executors made of it.
        std::shared_ptr<const Support::talvik_wstring> m_sql;
        bool m_backslashQuotes = false;
        bool m_isSet = false;
        std::string m_text;
        int m_numParams = 0;
        bool m_oneOutputParamOnly = false;
        // PGOQueryExecutor::TextMayNullExtend(m_text).
        bool m_nullExtends = false;
    };
    Rewrite m_lastRewrite;
    std::string m_statementName;
    int m_executionNumber;
    bool m_isDirectExecute;
    // The statement's connection while the engine is in use; never null
    // (the constructor checks it).
    PGOConnection* const m_connection;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// The data engine: execution number, escape rewriting, the declare/fetch
// choice, statement names and the making of query executors.
#include "PGODataEngine.h"

#include <memory>

#include "ILogger.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGOError.h"
#include "PGOQueryExecutor.h"
#include "PGOReplacer.h"
#include "PGOSettings.h"
#include "PGOStatement.h"
#include "PGOUtils.h"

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

}  // namespace

PGODataEngine::PGODataEngine(PGOStatement* in_statement)
    : DSIDataEngine(WithSession(in_statement)), m_executionNumber(0), m_isDirectExecute(false)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "PGODataEngine");
    m_executionNumber = Connection().GetNextExecutionNumber();
    // Takes the turn for the new number until the first Prepare gives it back.
    Client().SetDeclareFetch(false, m_executionNumber);
}

PGODataEngine::~PGODataEngine()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "~PGODataEngine");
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
}

PGOConnection& PGODataEngine::Connection() const
{
    PGOConnection* connection = dynamic_cast<PGOConnection*>(m_statement->GetParentConnection());
    if (!connection)
        PGOUtils::ThrowNotAvailable("server session");
    return *connection;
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

DSI::DSIMetadataSource* PGODataEngine::MakeNewMetadataTable(DSI::DSIMetadataTableID,
                                                           DSI::DSIMetadataRestrictions&,
                                                           const talvik_wstring&,
                                                           const talvik_wstring&, bool)
{
    PGOUtils::ThrowNotAvailable("catalog functions");
}

bool PGODataEngine::QualifiesForDeclareFetch(const std::string& in_sql)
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
    // One statement: the pieces between semicolons, empty ones dropped.
    size_t pieces = 0;
    size_t start = 0;
    while (start <= in_sql.size()) {
        size_t end = in_sql.find(';', start);
        if (end == std::string::npos)
            end = in_sql.size();
        if (end > start)
            ++pieces;
        start = end + 1;
    }
    return pieces == 1;
}

DSI::IQueryExecutor* PGODataEngine::Prepare(const talvik_wstring& in_sql)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Prepare");
    PGOReplacer replacer;
    const talvik_wstring rewritten = m_escaper.Apply(replacer, in_sql);
    const std::string text =
        rewritten.IsNull() ? std::string() : rewritten.GetAsAnsiString(Support::ENC_UTF_8);
    // The executor adds one parameter for the return-value form.
    const int numParams = replacer.GetNumParams() + (replacer.GetOneOutputParamOnly() ? 1 : 0);
    if (numParams > PGOReplacer::MAX_PARAMS)
        PGOUtils::ThrowPGOError(PGOError(talvik_wstring("Too many parameter markers."),
                                         std::string(), CONN_OK, std::string(), false),
                                "PGOPrepareError");
    PGOClient& client = Client();
    PGOStatement* statement = static_cast<PGOStatement*>(m_statement);

    PGODeclareFetchChoice declareFetch;
    if (client.GetSettings().m_useDeclareFetch && QualifiesForDeclareFetch(text)) {
        declareFetch.m_use = true;
        const talvik_wstring& cursor = statement->GetCursorName();
        declareFetch.m_cursorName = cursor.IsNull() ? std::string()
                                                    : cursor.GetAsAnsiString(Support::ENC_UTF_8);
        if (declareFetch.m_cursorName.empty())
            declareFetch.m_cursorName = "SQL_CUR" + std::to_string(m_executionNumber);
        declareFetch.m_cacheSize = std::to_string(client.GetSettings().m_cacheSize);
    }
    m_statementName = "PGODBCStmt-" + std::to_string(Connection().GetStatementID());
    return new PGOQueryExecutor(in_sql, text, m_isDirectExecute, &client, statement,
                                static_cast<uint16_t>(replacer.GetNumParams()),
                                replacer.GetOneOutputParamOnly(), GetLog(), m_statementName,
                                m_executionNumber, declareFetch);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// PGODataEngine: the data engine behind one ODBC statement. It rewrites the
// statement's ODBC escapes, numbers its parameter markers, chooses whether a
// declare/fetch cursor reads the rows, names the server-side statement and
// makes the query executor.
#pragma once

#include <string>

#include "DSIDataEngine.h"
#include "ODBCEscaper.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOClient;
class PGOConnection;
class PGOStatement;

class PGODataEngine : public DSI::DSIDataEngine {
public:
    // The statement is borrowed; its connection must have an open session.
    // Takes the connection's next execution number and, with it, the turn.
    explicit PGODataEngine(PGOStatement* in_statement);
    ~PGODataEngine() override;

    PGODataEngine(const PGODataEngine&) = delete;
    PGODataEngine& operator=(const PGODataEngine&) = delete;

    using DSI::DSIDataEngine::Prepare;
    // A new executor, owned by the caller.
    DSI::IQueryExecutor* Prepare(const Support::talvik_wstring& in_sql) override;
    // Executors made from now on run their statement as text, undescribed.
    void SetDirectExecute() override;

    using DSI::DSIDataEngine::MakeNewMetadataTable;
    // The catalog functions' own SQL is not part of this build yet: refused
    // with HYC00 "PGONotAvailable" instead of ending the process.
    DSI::DSIMetadataSource* MakeNewMetadataTable(
        DSI::DSIMetadataTableID in_tableId, DSI::DSIMetadataRestrictions& in_restrictions,
        const Support::talvik_wstring& in_escapeChar,
        const Support::talvik_wstring& in_identifierQuoteChar, bool in_identifierFlag) override;

    int GetExecutionNumber() const { return m_executionNumber; }
    const std::string& GetStatementName() const { return m_statementName; }

    // Whether the UTF-8 text may be read through a declare/fetch cursor: it
    // begins with "select" (any case) and holds one statement.
    static bool QualifiesForDeclareFetch(const std::string& in_sql);

private:
    PGOConnection& Connection() const;
    PGOClient& Client() const;

    Support::ODBCEscaper m_escaper;
    std::string m_statementName;
    int m_executionNumber;
    bool m_isDirectExecute;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// SQLQueryManager: the query manager of SQL text. Its query executor prepares
// the text at construction and keeps the execution's results.
#pragma once

#include "QueryManager.h"
#include "QueryExecutor.h"
#include "SpareBlocks.h"

namespace Talvik {
namespace DSI {
class IDataEngine;
}  // namespace DSI

namespace ODBC {

// Made in the statement's spare blocks (QueryExecutorStatement::GetSpareBlocks).
class SQLQueryManager : public QueryManager, public Support::MadeInSpareBlocks {
public:
    // A failing prepare leaves no manager.
    SQLQueryManager(QueryExecutor::Mode in_mode, DSI::IDataEngine& in_engine,
                    const Support::talvik_wstring& in_sql, Statement& in_statement);
    ~SQLQueryManager() override;

    QueryExecutor* GetQueryExecutor() override { return &m_queryExecutor; }
    void NotifyDoneWithResults() override;
    void CancelDoneWithResults() override;
    DSI::IResult* GetCurrentResult() override;
    // Closes an open cursor first.
    bool MoveToNextResult() override;
    bool IsStreamingRows() override;
    // The parameter markers of the query.
    uint16_t GetNumParams() override;
    DSI::IColumns* GetPrepareMetadata() override;

protected:
    void DoCancelOperation(bool in_isInCall) override;

private:
    QueryExecutor m_queryExecutor;
};

}  // namespace ODBC
}  // namespace Talvik

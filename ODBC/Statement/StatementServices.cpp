// The pieces a statement runs on: the query executor, the forward-only cursor
// and the attribute store with the connection's defaults, installed as the
// makers the statement layer uses.
#include "StatementServices.h"

#include <sql.h>

#include <cstdint>
#include <limits>

#include "Connection.h"
#include "ForwardOnlyCursor.h"
#include "ODBCInternalException.h"
#include "QueryExecutor.h"
#include "QueryManagerServices.h"
#include "Statement.h"
#include "StatementAttributeStore.h"
#include "StatementAttributes.h"

namespace Talvik {
namespace ODBC {

namespace {

class StatementQueryExecutor : public IStatementQueryExecutor, public Support::MadeInSpareBlocks {
public:
    StatementQueryExecutor(Mode in_mode, DSI::IDataEngine& in_engine,
                           const Support::talvik_wstring& in_sql, Statement& in_statement)
        : m_executor(static_cast<QueryExecutor::Mode>(in_mode), in_engine, in_sql, in_statement)
    {
    }

    DSI::IQueryExecutor* GetDSIQueryExecutor() override { return m_executor.GetDSIQueryExecutor(); }
    void ResetAndCheckExecuteErrors() override { m_executor.ResetAndCheckExecuteErrors(); }
    SQLRETURN Execute() override { return m_executor.Execute(); }
    DSI::IResult* GetCurrentResult() override { return m_executor.GetCurrentResult(); }
    bool MoveToNextResult() override { return m_executor.MoveToNextResult(); }
    void CancelExecute(bool in_isInCall) override { m_executor.CancelExecute(in_isInCall); }
    void* GetNextNeedDataPtr(bool& io_needMoreData) override
    {
        return m_executor.GetNextNeedDataPtr(io_needMoreData);
    }
    void PutData(void* in_data, SQLLEN in_lengthOrIndicator) override
    {
        m_executor.PutData(in_data, in_lengthOrIndicator);
    }
    SQLRETURN CompleteExecution() override { return m_executor.CompleteExecution(); }

private:
    QueryExecutor m_executor;
};

static_assert(int(IStatementQueryExecutor::MODE_PREPARE) == int(QueryExecutor::MODE_PREPARE) &&
                  int(IStatementQueryExecutor::MODE_PREPARE_AUTO_IPD) ==
                      int(QueryExecutor::MODE_PREPARE_AUTO_IPD) &&
                  int(IStatementQueryExecutor::MODE_EXECUTE_DIRECT) ==
                      int(QueryExecutor::MODE_EXECUTE_DIRECT),
              "the two mode lists agree");

class StatementCursor : public IStatementCursor {
public:
    StatementCursor(Statement& in_statement, DSI::IResult& in_result, DiagManager& in_diagnostics,
                    bool in_variableBookmarks, bool in_restrictedGetData)
        : m_cursor(in_statement, &in_result, &in_diagnostics, in_variableBookmarks,
                   in_restrictedGetData)
    {
    }

    SQLRETURN FetchRowset(SQLSMALLINT in_orientation, SQLLEN in_offset, SQLULEN in_rowsetSize,
                          AppDescriptor& in_ard, SQLUSMALLINT* out_rowStatus,
                          SQLULEN* out_rowsFetched) override
    {
        // The cursor counts offsets in 32 bits; it only moves forward, so a
        // larger offset is clamped rather than wrapped.
        const int64_t wide = in_offset;
        const int64_t offset =
            wide > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
            : wide < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                         : wide;
        return m_cursor.FetchRowset(in_orientation, static_cast<int32_t>(offset), in_rowsetSize,
                                    in_ard, out_rowStatus, out_rowsFetched);
    }
    SQLRETURN GetData(AppDescriptor& in_ard, SQLUSMALLINT in_column, SQLSMALLINT in_cType,
                      SQLPOINTER out_value, SQLLEN in_bufferLength,
                      SQLLEN* out_lengthOrIndicator) override
    {
        try {
            m_cursor.GetData(in_ard, in_column, in_cType, out_value, in_bufferLength,
                             out_lengthOrIndicator);
        } catch (const NoDataException&) {
            return SQL_NO_DATA;
        }
        return SQL_SUCCESS;
    }
    uint64_t GetCurrentRow() override { return m_cursor.GetCurrentRow(); }
    bool IsOnValidRow() const override { return Cursor::ON_ROWSET == m_cursor.GetLocation(); }
    bool Retire() override
    {
        m_cursor.Retire();
        return true;
    }
    void Renew(DSI::IResult& in_result, DiagManager& in_diagnostics, bool in_variableBookmarks,
               bool in_restrictedGetData) override
    {
        m_cursor.Renew(&in_result, &in_diagnostics, in_variableBookmarks, in_restrictedGetData);
    }

private:
    ForwardOnlyCursor m_cursor;
};

IStatementQueryExecutor* MakeExecutor(IStatementQueryExecutor::Mode in_mode, DSI::IDataEngine& in_engine,
                                      const Support::talvik_wstring& in_sql, Statement& in_statement)
{
    return new (in_statement.GetSpareBlocks(QueryExecutorStatement::SPARE_QUERY_EXECUTOR))
        StatementQueryExecutor(in_mode, in_engine, in_sql, in_statement);
}

IStatementCursor* MakeCursor(Statement& in_statement, DSI::IResult& in_result,
                             DiagManager& in_diagnostics, bool in_variableBookmarks,
                             bool in_restrictedGetData)
{
    return new StatementCursor(in_statement, in_result, in_diagnostics, in_variableBookmarks,
                               in_restrictedGetData);
}

StatementAttributeStore* MakeAttributes(Statement& in_statement, Connection& in_connection)
{
    return new StatementAttributes(in_statement, in_connection);
}

}  // namespace

void InstallStatementServices()
{
    IStatementQueryExecutor::SetMaker(&MakeExecutor);
    IStatementCursor::SetMaker(&MakeCursor);
    StatementAttributeStore::SetMaker(&MakeAttributes);
}

}  // namespace ODBC
}  // namespace Talvik

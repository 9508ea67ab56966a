// The statement states: S1 allocated, S2 prepared without and S3 with result
// columns, S4 executed without a cursor, S5 cursor open, S6 after SQLFetch or
// SQLFetchScroll, S7 after SQLExtendedFetch; S8 to S10 the data-at-execution
// sequence; S11 and S12 (asynchronous execution, which the task dispatcher
// runs without leaving the ordinary states) only refuse.
#pragma once

#include "StatementState.h"

namespace Talvik {
namespace ODBC {

// Nothing executed in S1 to S3, so nothing to fetch: each of their bases
// refuses the fetches and the row number, and answers SQLMoreResults with
// SQL_NO_DATA.
#define PLENTH_STATEMENT_NOT_EXECUTED_SLOTS                                      \
    StatementStateResult SQLFetch() override;                                   \
    StatementStateResult SQLFetchScroll(SQLSMALLINT, SQLLEN) override;           \
    StatementStateResult SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, \
                                    SQLLEN*) override;                          \
    void SQLGetStmtAttrW(SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) override; \
    StatementStateResult SQLMoreResults() override;                             \
    void SQLRowCount(SQLLEN*) override;                                         \
    StatementStateResult SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) override;

// What S1 shares; entering it discards the query.
class StatementStateAllocated : public StatementState {
public:
    explicit StatementStateAllocated(Statement* in_statement);
    PLENTH_STATEMENT_NOT_EXECUTED_SLOTS

    StatementStateResult SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                                          SQLSMALLINT*, SQLLEN*) override;
    void SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                         SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) override;
    StatementStateResult EndTransaction(SQLSMALLINT in_completionType, bool in_flag) override;
    StatementStateResult SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length) override;
    StatementStateResult SQLExecute() override;
    void SQLNumParams(SQLSMALLINT*) override;
    void SQLNumResultCols(SQLSMALLINT*) override;
    StatementStateResult ExecuteCatalogFunction(
        CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments) override;
};

class StatementState1 : public StatementStateAllocated {
public:
    explicit StatementState1(Statement* in_statement) : StatementStateAllocated(in_statement) {}
    StatementStateResult SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length) override;
};

// What S2 and S3 share; entering them marks the query prepared by SQLPrepare.
class StatementStatePrepared : public StatementState {
public:
    explicit StatementStatePrepared(Statement* in_statement);
    PLENTH_STATEMENT_NOT_EXECUTED_SLOTS

    void SQLDescribeParam(SQLUSMALLINT in_number, SQLSMALLINT* out_dataType, SQLULEN* out_size,
                          SQLSMALLINT* out_digits, SQLSMALLINT* out_nullable) override;
    StatementStateResult EndTransaction(SQLSMALLINT in_completionType, bool in_flag) override;
    StatementStateResult SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length) override;
    StatementStateResult SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length) override;
    void SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                         SQLINTEGER in_length) override;
    StatementStateResult ExecuteCatalogFunction(
        CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments) override;

protected:
    // The state after an execution from S2 (in_hasColumns false) or S3.
    StatementStateResult ExecutePrepared(bool in_hasColumns);
};

#undef PLENTH_STATEMENT_NOT_EXECUTED_SLOTS

class StatementState2 : public StatementStatePrepared {
public:
    explicit StatementState2(Statement* in_statement) : StatementStatePrepared(in_statement) {}
    StatementStateResult SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT in_field, SQLPOINTER,
                                          SQLSMALLINT, SQLSMALLINT* out_stringLength,
                                          SQLLEN* out_numericAttr) override;
    void SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                         SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) override;
    StatementStateResult SQLExecute() override;
};

class StatementState3 : public StatementStatePrepared {
public:
    explicit StatementState3(Statement* in_statement) : StatementStatePrepared(in_statement) {}
    StatementStateResult SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                          SQLPOINTER out_charAttr, SQLSMALLINT in_bufferLength,
                                          SQLSMALLINT* out_stringLength,
                                          SQLLEN* out_numericAttr) override;
    StatementStateResult SQLExecute() override;
};

// What S4 shares: executed, no cursor.
class StatementStateExecuted : public StatementState {
public:
    explicit StatementStateExecuted(Statement* in_statement) : StatementState(in_statement) {}

    StatementStateResult SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT in_field, SQLPOINTER,
                                          SQLSMALLINT, SQLSMALLINT* out_stringLength,
                                          SQLLEN* out_numericAttr) override;
    void SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                         SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) override;
    StatementStateResult EndTransaction(SQLSMALLINT in_completionType, bool in_flag) override;
    StatementState* SQLCancel() override;
    StatementState* SQLFreeStmt(SQLUSMALLINT in_option) override;
    StatementStateResult SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN,
                                    SQLLEN*) override;
    void SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                         SQLINTEGER* out_length) override;
    StatementStateResult SQLMoreResults() override;
    void SQLSetCursorNameW(SQLWCHAR*, SQLSMALLINT) override;
    StatementStateResult SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) override;
    void SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                         SQLINTEGER in_length) override;
    StatementStateResult ExecuteCatalogFunction(
        CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments) override;
};

class StatementState4 : public StatementStateExecuted {
public:
    explicit StatementState4(Statement* in_statement) : StatementStateExecuted(in_statement) {}
    StatementStateResult SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length) override;
    StatementStateResult SQLExecute() override;
    StatementStateResult SQLExtendedFetch(SQLUSMALLINT, SQLLEN, SQLULEN*,
                                          SQLUSMALLINT*) override;
    StatementStateResult SQLFetch() override;
    StatementStateResult SQLFetchScroll(SQLSMALLINT, SQLLEN) override;
    StatementStateResult SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length) override;
};

// What S5 to S7 share: an open cursor.
class StatementStateCursor : public StatementState {
public:
    StatementStateCursor(Statement* in_statement, bool in_canRetrieveData)
        : StatementState(in_statement), m_canRetrieveData(in_canRetrieveData)
    {
    }

    StatementState* SQLCancel() override;
    StatementState* SQLCloseCursor() override;
    StatementStateResult SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                          SQLPOINTER out_charAttr, SQLSMALLINT in_bufferLength,
                                          SQLSMALLINT* out_stringLength,
                                          SQLLEN* out_numericAttr) override;
    StatementStateResult EndTransaction(SQLSMALLINT in_completionType, bool in_flag) override;
    StatementStateResult SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length) override;
    StatementStateResult SQLExecute() override;
    StatementState* SQLFreeStmt(SQLUSMALLINT in_option) override;
    StatementStateResult SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType,
                                    SQLPOINTER out_value, SQLLEN in_bufferLength,
                                    SQLLEN* out_indicator) override;
    void SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                         SQLINTEGER* out_length) override;
    StatementStateResult SQLMoreResults() override;
    StatementStateResult SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length) override;
    void SQLSetCursorNameW(SQLWCHAR*, SQLSMALLINT) override;
    StatementStateResult SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) override;
    void SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                         SQLINTEGER in_length) override;
    bool HasCursor() const override { return true; }
    StatementStateResult ExecuteCatalogFunction(
        CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments) override;

protected:
    SQLRETURN DoFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset);
    SQLRETURN DoExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                              SQLULEN* out_rowCount, SQLUSMALLINT* out_rowStatus);
    // Closes the cursor; S3 after SQLPrepare, else S1. In_closable: the
    // state still takes one SQLCloseCursor (StatementStateCursorDropped).
    StatementState* CloseCursorState(bool in_closable = false);
    // Posts the refusal of an execution, prepare or catalog function;
    // SQL_ERROR, and the cursor closed or the next one let through.
    StatementStateResult RefuseOverCursor(Support::DiagState in_state, const char* in_key);
    // The refusal unless the connection allows abandoning an open cursor,
    // or a refusal let the next execution through.
    void CheckCursorAbandonment() const;
    bool MayAbandonCursor() const;
    // Posts the exception being handled, drops the query: S1 with SQL_ERROR.
    StatementStateResult FailToAllocated(const char* in_function);

    bool m_canRetrieveData;
    bool m_abandonable = false;
};

class StatementState5 : public StatementStateCursor {
public:
    // Makes the cursor over the current result.
    explicit StatementState5(Statement* in_statement);
    StatementStateResult SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                          SQLULEN* out_rowCount,
                                          SQLUSMALLINT* out_rowStatus) override;
    StatementStateResult SQLFetch() override;
    StatementStateResult SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset) override;
    StatementStateResult SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN,
                                    SQLLEN*) override;
    void SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                         SQLINTEGER* out_length) override;
    StatementStateResult SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) override;
};

class StatementState6 : public StatementStateCursor {
public:
    explicit StatementState6(Statement* in_statement, bool in_canRetrieveData = true)
        : StatementStateCursor(in_statement, in_canRetrieveData)
    {
    }
    StatementStateResult SQLFetch() override;
    StatementStateResult SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset) override;
};

class StatementState7 : public StatementStateCursor {
public:
    explicit StatementState7(Statement* in_statement, bool in_canRetrieveData = true)
        : StatementStateCursor(in_statement, in_canRetrieveData)
    {
    }
    StatementStateResult SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                          SQLULEN* out_rowCount,
                                          SQLUSMALLINT* out_rowStatus) override;
    StatementStateResult SQLFetch() override;
    StatementStateResult SQLFetchScroll(SQLSMALLINT, SQLLEN) override;
};

// S1 or S3 after the driver closed the cursor on a call that the driver
// managers take differently: a refused SQLExecute, SQLPrepare or catalog
// function while the execution holds the connection's turn, or the end of a
// transaction. unixODBC takes the cursor for closed and passes on the
// statement's next execution; iODBC keeps its cursor state and passes on
// SQLCloseCursor. So it runs as the closed state does, and one SQLCloseCursor
// still succeeds.
template <class Closed>
class StatementStateCursorDropped : public Closed {
public:
    explicit StatementStateCursorDropped(Statement* in_statement) : Closed(in_statement) {}
    StatementState* SQLCloseCursor() override
    {
        this->LogEntrance("StatementStateCursorDropped", "SQLCloseCursor");
        return new (this->m_statement) Closed(this->m_statement);
    }
};

// A cursor state whose execution ended with the error of a later result
// (SQLMoreResults failed). The driver managers keep their cursor state after
// that failure, so closing the cursor must work, and the statement then runs
// again; nothing is left to read.
class StatementStateResultsFailed : public StatementStateCursor {
public:
    explicit StatementStateResultsFailed(Statement* in_statement)
        : StatementStateCursor(in_statement, false)
    {
    }
    StatementStateResult SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                                          SQLSMALLINT*, SQLLEN*) override;
    void SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                         SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) override;
    StatementStateResult SQLExtendedFetch(SQLUSMALLINT, SQLLEN, SQLULEN*,
                                          SQLUSMALLINT*) override;
    StatementStateResult SQLFetch() override;
    StatementStateResult SQLFetchScroll(SQLSMALLINT, SQLLEN) override;
    StatementStateResult SQLMoreResults() override;
    void SQLNumResultCols(SQLSMALLINT*) override;
    void SQLRowCount(SQLLEN*) override;
};

// The call whose execution entered the data-at-execution sequence.
enum NeedDataSource {
    NEED_DATA_FROM_EXEC_DIRECT = 0,
    NEED_DATA_FROM_EXECUTE = 1,
    NEED_DATA_FROM_S7 = 2,
    NEED_DATA_FROM_S5 = 3,
    NEED_DATA_FROM_S6 = 4
};

// The calls S8 to S12 refuse at their base (S8 to S10 allow only the
// sequence's own calls, S11 and S12 none).
#define PLENTH_STATEMENT_REFUSED_SLOTS                                                     \
    void SQLBindCol(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) override;      \
    void SQLBindParameter(SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,    \
                          SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) override;               \
    StatementState* SQLCloseCursor() override;                                             \
    StatementStateResult SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER,          \
                                          SQLSMALLINT, SQLSMALLINT*, SQLLEN*) override;     \
    void SQLDescribeColW(SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, \
                         SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) override;                   \
    StatementStateResult EndTransaction(SQLSMALLINT, bool) override;                       \
    StatementStateResult SQLExecDirectW(SQLWCHAR*, SQLINTEGER) override;                   \
    StatementStateResult SQLExecute() override;                                            \
    StatementStateResult SQLFetch() override;                                              \
    StatementStateResult SQLFetchScroll(SQLSMALLINT, SQLLEN) override;                     \
    StatementState* SQLFreeStmt(SQLUSMALLINT) override;                                    \
    StatementStateResult SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN,         \
                                    SQLLEN*) override;                                     \
    StatementStateResult SQLMoreResults() override;                                        \
    void SQLNumParams(SQLSMALLINT*) override;                                              \
    void SQLNumResultCols(SQLSMALLINT*) override;                                          \
    StatementStateResult SQLPrepareW(SQLWCHAR*, SQLINTEGER) override;                      \
    void SQLRowCount(SQLLEN*) override;                                                    \
    void SQLSetCursorNameW(SQLWCHAR*, SQLSMALLINT) override;                               \
    StatementStateResult SQLSetPos(SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) override;    \
    StatementStateResult ExecuteCatalogFunction(CatalogFunctionId,                         \
                                                const std::vector<Support::Variant>&) override;

// Each of S8 to S12 refuses SQLGetStmtAttrW itself.
#define PLENTH_STATEMENT_REFUSED_GET_ATTR \
    void SQLGetStmtAttrW(SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) override;

// What S8 to S10 share: everything but the sequence's own calls is refused.
class StatementStateNeedData : public StatementState {
public:
    StatementStateNeedData(Statement* in_statement, NeedDataSource in_source)
        : StatementState(in_statement), m_needDataSource(in_source)
    {
    }
    PLENTH_STATEMENT_REFUSED_SLOTS

    bool IsNeedDataState() const override { return true; }
    StatementState* SQLCancel() override;
    void SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER, SQLINTEGER) override;

    // The state that ends the sequence without completing the execution.
    StatementState* MakeNewLeaveNeedDataState() const;
    NeedDataSource GetNeedDataSource() const { return m_needDataSource; }

protected:
    // Posts the exception being handled, discards the pending execution and
    // leaves the sequence with SQL_ERROR; called in a handler.
    StatementStateResult FailNeedData(const char* in_class, const char* in_function);

    NeedDataSource m_needDataSource;
};

class StatementState8 : public StatementStateNeedData {
public:
    StatementState8(Statement* in_statement, NeedDataSource in_source)
        : StatementStateNeedData(in_statement, in_source)
    {
    }
    PLENTH_STATEMENT_REFUSED_GET_ATTR
    StatementStateResult SQLParamData(SQLPOINTER* out_value) override;
};

class StatementState9 : public StatementStateNeedData {
public:
    StatementState9(Statement* in_statement, NeedDataSource in_source)
        : StatementStateNeedData(in_statement, in_source)
    {
    }
    PLENTH_STATEMENT_REFUSED_GET_ATTR
    StatementStateResult SQLPutData(SQLPOINTER in_data, SQLLEN in_length) override;
};

class StatementState10 : public StatementStateNeedData {
public:
    StatementState10(Statement* in_statement, NeedDataSource in_source)
        : StatementStateNeedData(in_statement, in_source)
    {
    }
    PLENTH_STATEMENT_REFUSED_GET_ATTR
    StatementStateResult SQLParamData(SQLPOINTER* out_value) override;
    StatementStateResult SQLPutData(SQLPOINTER in_data, SQLLEN in_length) override;
};

// What S11 and S12 share: every call is refused.
class StatementStateAsync : public StatementState {
public:
    explicit StatementStateAsync(Statement* in_statement) : StatementState(in_statement) {}
    PLENTH_STATEMENT_REFUSED_SLOTS
    void SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER, SQLINTEGER) override;
};

class StatementState11 : public StatementStateAsync {
public:
    explicit StatementState11(Statement* in_statement) : StatementStateAsync(in_statement) {}
    PLENTH_STATEMENT_REFUSED_GET_ATTR
};

class StatementState12 : public StatementStateAsync {
public:
    explicit StatementState12(Statement* in_statement) : StatementStateAsync(in_statement) {}
    PLENTH_STATEMENT_REFUSED_GET_ATTR
};

#undef PLENTH_STATEMENT_REFUSED_SLOTS
#undef PLENTH_STATEMENT_REFUSED_GET_ATTR

}  // namespace ODBC
}  // namespace Talvik

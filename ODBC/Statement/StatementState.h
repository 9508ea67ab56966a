// StatementState: the base of the statement's state objects (S1 to S12). A
// state refuses a call by throwing its diagnostic, or works and names the
// state that comes next. The base holds the slot defaults and the steps the
// states share: binding, describing, column attributes, row counts, and the
// preparation, execution and catalog steps.
#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <optional>

#include "CatalogFunctionId.h"
#include "CriticalSection.h"
#include "DiagState.h"
#include "Variant.h"

namespace Talvik {
namespace ODBC {

class QueryManager;
class SQLQueryManager;
class Statement;
class StatementState;

// What an operation that may change the state answers; the caller owns
// m_nextState (null keeps the state).
struct StatementStateResult {
    StatementStateResult(StatementState* in_nextState, SQLRETURN in_returnCode)
        : m_nextState(in_nextState), m_returnCode(in_returnCode)
    {
    }
    StatementState* m_nextState;
    SQLRETURN m_returnCode;
};

class StatementState {
public:
    explicit StatementState(Statement* in_statement) : m_statement(in_statement) {}
    virtual ~StatementState() {}

    // A state is made as `new (statement) StatementStateN(statement, ...)`:
    // its memory is one of the statement's spare blocks where one is free, so
    // that the transitions of a statement handle reuse the same few blocks.
    // Plain new takes the heap. Delete gives the block back to its statement.
    static void* operator new(std::size_t in_size, Statement* in_owner);
    static void* operator new(std::size_t in_size);
    static void operator delete(void* in_object);
    // For a constructor that throws.
    static void operator delete(void* in_object, Statement* in_owner);

    // A state's refusal: component ODBC_ERROR, the key, no row or column.
    [[noreturn]] static void Refuse(Support::DiagState in_state, const char* in_key);

    virtual bool IsNeedDataState() const { return false; }
    virtual void SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_value,
                            SQLLEN in_bufferLength, SQLLEN* in_indicator);
    virtual void SQLBindParameter(SQLUSMALLINT in_number, SQLSMALLINT in_ioType,
                                  SQLSMALLINT in_cType, SQLSMALLINT in_sqlType,
                                  SQLULEN in_columnSize, SQLSMALLINT in_digits, SQLPOINTER in_value,
                                  SQLLEN in_bufferLength, SQLLEN* in_indicator);
    virtual StatementState* SQLCancel();
    virtual StatementState* SQLCloseCursor();
    virtual StatementStateResult SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                                  SQLPOINTER out_charAttr,
                                                  SQLSMALLINT in_bufferLength,
                                                  SQLSMALLINT* out_stringLength,
                                                  SQLLEN* out_numericAttr) = 0;
    virtual void SQLDescribeColW(SQLUSMALLINT in_column, SQLWCHAR* out_name,
                                 SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength,
                                 SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                                 SQLSMALLINT* out_digits, SQLSMALLINT* out_nullable);
    virtual void SQLDescribeParam(SQLUSMALLINT in_number, SQLSMALLINT* out_dataType,
                                  SQLULEN* out_size, SQLSMALLINT* out_digits,
                                  SQLSMALLINT* out_nullable);
    virtual StatementStateResult EndTransaction(SQLSMALLINT in_completionType, bool in_flag) = 0;
    virtual StatementStateResult SQLExecDirectW(SQLWCHAR* in_text, SQLINTEGER in_length) = 0;
    virtual StatementStateResult SQLExecute() = 0;
    virtual StatementStateResult SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                                  SQLULEN* out_rowCount,
                                                  SQLUSMALLINT* out_rowStatus);
    virtual StatementStateResult SQLFetch() = 0;
    virtual StatementStateResult SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset) = 0;
    virtual StatementState* SQLFreeStmt(SQLUSMALLINT in_option);
    virtual void SQLGetCursorNameW(SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                                   SQLSMALLINT* out_length);
    virtual StatementStateResult SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType,
                                            SQLPOINTER out_value, SQLLEN in_bufferLength,
                                            SQLLEN* out_indicator) = 0;
    virtual void SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                 SQLINTEGER in_bufferLength, SQLINTEGER* out_length);
    virtual StatementStateResult SQLMoreResults() = 0;
    virtual void SQLNumParams(SQLSMALLINT* out_count);
    virtual void SQLNumResultCols(SQLSMALLINT* out_count);
    virtual StatementStateResult SQLParamData(SQLPOINTER* out_value);
    // The shared prepare step.
    virtual StatementStateResult SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length);
    virtual StatementStateResult SQLPutData(SQLPOINTER in_data, SQLLEN in_length);
    virtual void SQLRowCount(SQLLEN* out_count);
    virtual void SQLSetCursorNameW(SQLWCHAR* in_name, SQLSMALLINT in_length);
    virtual StatementStateResult SQLSetPos(SQLSETPOSIROW in_row, SQLUSMALLINT in_operation,
                                           SQLUSMALLINT in_lockType) = 0;
    virtual void SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                 SQLINTEGER in_length);
    virtual bool HasCursor() const { return false; }
    virtual StatementStateResult ExecuteCatalogFunction(
        CatalogFunctionId in_id, const std::vector<Support::Variant>& in_arguments) = 0;

protected:
    // The column attribute of a state with result columns.
    StatementStateResult DoColAttributeAllFields(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                                 SQLPOINTER out_charAttr,
                                                 SQLSMALLINT in_bufferLength,
                                                 SQLSMALLINT* out_stringLength,
                                                 SQLLEN* out_numericAttr);
    // SQL_DESC_COUNT, whatever the column number; the only field of a
    // statement without result columns.
    StatementStateResult DoColAttributeOnlyCount(SQLUSMALLINT in_field,
                                                 SQLSMALLINT* out_stringLength,
                                                 SQLLEN* out_numericAttr);
    static bool IsSQLColAttributeField(SQLUSMALLINT in_field);

    // Preparation and execution; they return the code and leave the next
    // state to the caller.
    SQLQueryManager* InternalPrepare(SQLWCHAR* in_text, SQLINTEGER in_length, bool in_isDirect);
    SQLRETURN DoExecDirect(SQLWCHAR* in_text, SQLINTEGER in_length);
    SQLRETURN DoExecute();
    SQLRETURN InternalExecute(QueryManager& in_manager);
    void CompleteExecution(QueryManager& in_manager, SQLRETURN in_code);
    void DoExecuteCatalogFunction(CatalogFunctionId in_id,
                                  const std::vector<Support::Variant>& in_arguments);

    // A descriptor's section for the length of a state call goes into io_lock,
    // unless it is the statement's own (an implicit or implementation
    // descriptor's): the operation's frame holds that one already, and
    // entering it again would only count up the recursive lock.
    static void EnterDescriptorSection(std::optional<Support::CriticalSectionLock>& io_lock,
                                       Support::CriticalSection& io_section,
                                       Statement& in_statement);

    // The refusals every state uses (component ODBC_ERROR, no row or column).
    [[noreturn]] static void ThrowFunctionSequenceError();
    [[noreturn]] static void ThrowInvalidCursorState();
    // The function-entrance line at trace level.
    void LogEntrance(const char* in_class, const char* in_function) const;
    // SQLGetStmtAttrW where no cursor stands on a row: SQL_ATTR_ROW_NUMBER
    // is refused, every other attribute read as the base reads it.
    void GetStmtAttrWithoutRow(const char* in_class, SQLINTEGER in_attribute,
                               SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                               SQLINTEGER* out_length);
    // Posts the exception being handled on the statement's diagnostics as
    // one record (out of memory as in_outOfMemoryState, or as any other
    // exception when that is -1); called in a handler.
    void PostCurrentException(const char* in_class, const char* in_function,
                              int in_outOfMemoryState);

    Statement* m_statement;

private:
    StatementState(const StatementState&) = delete;
    StatementState& operator=(const StatementState&) = delete;
};

}  // namespace ODBC
}  // namespace Talvik

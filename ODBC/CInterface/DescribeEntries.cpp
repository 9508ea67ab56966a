// The exports that describe a statement's result columns and parameters.
// Each dispatches a task class of its own on the calling thread; none ever
// runs on the pool. The plain forms of SQLDescribeCol and SQLColAttribute lend
// the statement a wide buffer and convert its text into the application's.
#include <sql.h>
#include <sqlext.h>

#include "AsyncConfig.h"
#include "CInterfaceState.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "DescriptorHelper.h"
#include "DoTask.h"
#include "EntryFrame.h"
#include "ErrorException.h"
#include "ODBCTask.h"
#include "PlainStringResult.h"
#include "Statement.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace Talvik {
namespace ODBC {

namespace {

// The most bytes (or wide characters) a plain output buffer maps to: longer
// buffers are served as if they held 32767, never refused, since every plain
// buffer length an application may give is valid, and a length above 16383
// (UTF-16 names) or 8191 (attribute text, counted in bytes) would otherwise
// fail a description that works.
const int64_t MAX_WIDE_LENGTH = 32767;

const char* const COL_ATTRIBUTE_NAME = "SQLColAttributeTask";
const char* const DESCRIBE_COL_NAME = "SQLDescribeColTask";
const char* const DESCRIBE_PARAM_NAME = "SQLDescribeParamTask";
const char* const NUM_PARAMS_NAME = "SQLNumParamsTask";
const char* const NUM_RESULT_COLS_NAME = "SQLNumResultColsTask";

Support::ErrorException BufferLengthError()
{
    return Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1,
                                   Support::talvik_wstring("InvalidStrOrBuffLen"));
}

// The record every description task class shares. They answer from the
// statement's descriptors at once, so they never run on the pool. Hence no
// GetResults, in SQLDescribeColTask and SQLColAttributeTask either: handing
// a finished task's output to a later call of the same function (with 01004
// when that call's buffer is smaller) exists only for a task that ran on the
// pool. Here the one call is the collecting call: the statement's operation
// writes into its own buffers and reports its own truncation.
template <class T, uint16_t ID, int SLOT, const char* const* NAME>
class SyncStatementTask : public StatementTask<T> {
public:
    typedef Statement HandleType;
    static constexpr bool NEVER_ASYNC = true;
    static constexpr uint16_t FUNCTION_ID = ID;
    static constexpr int ASYNC_SLOT = SLOT;
    static constexpr const char* const& TASK_NAME = *NAME;

protected:
    explicit SyncStatementTask(Statement* in_statement) : StatementTask<T>(in_statement) {}
};

template <bool WIDE>
class SQLColAttributeTask : public SyncStatementTask<SQLColAttributeTask<WIDE>, SQL_API_SQLCOLATTRIBUTE,
                                                     AsyncConfig::SLOT_COL_ATTRIBUTE, &COL_ATTRIBUTE_NAME> {
public:
    struct TaskParameters {
        SQLUSMALLINT m_columnNumber;
        SQLUSMALLINT m_fieldIdentifier;
        SQLPOINTER m_characterAttribute;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLength;
        SQLLEN* m_numericAttribute;
    };
    SQLColAttributeTask(Statement* in_statement, const TaskParameters& in_parameters)
        : SQLColAttributeTask::SyncStatementTask(in_statement), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        if (WIDE || !DescriptorHelper::IsStringField(int16_t(in_p.m_fieldIdentifier)))
            return io_statement.SQLColAttributeW(in_p.m_columnNumber, in_p.m_fieldIdentifier,
                                                 in_p.m_characterAttribute, in_p.m_bufferLength,
                                                 in_p.m_stringLength, in_p.m_numericAttribute);
        if (in_p.m_bufferLength < 0)
            TALVIK_THROW(BufferLengthError());
        return DeliverPlainStringResult<SQLSMALLINT>(
            io_statement.GetDiagManager(), io_statement.GetConnection()->GetAppCharEncoding(),
            in_p.m_characterAttribute, in_p.m_bufferLength, in_p.m_stringLength, false, MAX_WIDE_LENGTH,
            [&](void* out_wide, SQLSMALLINT in_wideLength) {
                return io_statement.SQLColAttributeW(in_p.m_columnNumber, in_p.m_fieldIdentifier, out_wide,
                                                     in_wideLength, in_p.m_stringLength,
                                                     in_p.m_numericAttribute);
            });
    }
    TaskParameters m_parameters;
};

template <bool WIDE>
class SQLDescribeColTask : public SyncStatementTask<SQLDescribeColTask<WIDE>, SQL_API_SQLDESCRIBECOL,
                                                    AsyncConfig::SLOT_DESCRIBE_COL, &DESCRIBE_COL_NAME> {
public:
    typedef typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type Char;
    struct TaskParameters {
        SQLUSMALLINT m_columnNumber;
        Char* m_columnName;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_nameLength;
        SQLSMALLINT* m_dataType;
        SQLULEN* m_columnSize;
        SQLSMALLINT* m_decimalDigits;
        SQLSMALLINT* m_nullable;
    };
    SQLDescribeColTask(Statement* in_statement, const TaskParameters& in_parameters)
        : SQLDescribeColTask::SyncStatementTask(in_statement), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        auto describe = [&](SQLWCHAR* out_name, SQLSMALLINT in_length) {
            return io_statement.SQLDescribeColW(in_p.m_columnNumber, out_name, in_length, in_p.m_nameLength,
                                                in_p.m_dataType, in_p.m_columnSize, in_p.m_decimalDigits,
                                                in_p.m_nullable);
        };
        if constexpr (WIDE) {
            return describe(in_p.m_columnName, in_p.m_bufferLength);
        } else {
            if (in_p.m_columnName && in_p.m_bufferLength < 0)
                TALVIK_THROW(BufferLengthError());
            return DeliverPlainStringResult<SQLSMALLINT>(
                io_statement.GetDiagManager(), io_statement.GetConnection()->GetAppCharEncoding(),
                in_p.m_columnName, in_p.m_bufferLength, in_p.m_nameLength, true, MAX_WIDE_LENGTH,
                [&](void* out_wide, SQLSMALLINT in_wideLength) {
                    return describe(static_cast<SQLWCHAR*>(out_wide), in_wideLength);
                });
        }
    }
    TaskParameters m_parameters;
};

class SQLDescribeParamTask : public SyncStatementTask<SQLDescribeParamTask, SQL_API_SQLDESCRIBEPARAM,
                                                      AsyncConfig::SLOT_DESCRIBE_PARAM, &DESCRIBE_PARAM_NAME> {
public:
    struct TaskParameters {
        SQLUSMALLINT m_parameterNumber;
        SQLSMALLINT* m_dataType;
        SQLULEN* m_parameterSize;
        SQLSMALLINT* m_decimalDigits;
        SQLSMALLINT* m_nullable;
    };
    SQLDescribeParamTask(Statement* in_statement, const TaskParameters& in_parameters)
        : SyncStatementTask(in_statement), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return io_statement.SQLDescribeParam(in_p.m_parameterNumber, in_p.m_dataType, in_p.m_parameterSize,
                                             in_p.m_decimalDigits, in_p.m_nullable);
    }
    TaskParameters m_parameters;
};

// The two counts: one output cell, one statement operation.
template <uint16_t ID, int SLOT, const char* const* NAME, SQLRETURN (Statement::*COUNT)(SQLSMALLINT*)>
class StatementCountTask : public SyncStatementTask<StatementCountTask<ID, SLOT, NAME, COUNT>, ID, SLOT, NAME> {
public:
    struct TaskParameters {
        SQLSMALLINT* m_count;
    };
    StatementCountTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementCountTask::SyncStatementTask(in_statement), m_parameters(in_parameters)
    {
    }
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        return (io_statement.*COUNT)(in_p.m_count);
    }
    TaskParameters m_parameters;
};

typedef StatementCountTask<SQL_API_SQLNUMPARAMS, AsyncConfig::SLOT_NUM_PARAMS, &NUM_PARAMS_NAME,
                           &Statement::SQLNumParams>
    SQLNumParamsTask;
typedef StatementCountTask<SQL_API_SQLNUMRESULTCOLS, AsyncConfig::SLOT_NUM_RESULT_COLS, &NUM_RESULT_COLS_NAME,
                           &Statement::SQLNumResultCols>
    SQLNumResultColsTask;

}  // namespace

// The frame of a dispatched statement export: the state check with the
// export's name, the floating-point hold, then the dispatcher.
template <class T>
SQLRETURN DispatchStatementExport(const char* in_name, SQLHSTMT in_handle, typename T::TaskParameters& io_parameters)
{
    if (!TALVIK_CHECK_DRIVER_STATE(in_name))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    return DoTask<T>(in_name, in_handle, io_parameters);
}

}  // namespace ODBC
}  // namespace Talvik

using namespace Talvik::ODBC;

TALVIK_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount)
{
    SQLNumResultColsTask::TaskParameters p{ColumnCount};
    return DispatchStatementExport<SQLNumResultColsTask>("SQLNumResultCols", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCountPtr)
{
    SQLNumParamsTask::TaskParameters p{ParameterCountPtr};
    return DispatchStatementExport<SQLNumParamsTask>("SQLNumParams", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                                 SQLSMALLINT* DataTypePtr, SQLULEN* ParameterSizePtr,
                                                 SQLSMALLINT* DecimalDigitsPtr, SQLSMALLINT* NullablePtr)
{
    SQLDescribeParamTask::TaskParameters p{ParameterNumber, DataTypePtr, ParameterSizePtr, DecimalDigitsPtr,
                                           NullablePtr};
    return DispatchStatementExport<SQLDescribeParamTask>("SQLDescribeParam", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                               SQLCHAR* ColumnName, SQLSMALLINT BufferLength,
                                               SQLSMALLINT* NameLengthPtr, SQLSMALLINT* DataTypePtr,
                                               SQLULEN* ColumnSizePtr, SQLSMALLINT* DecimalDigitsPtr,
                                               SQLSMALLINT* NullablePtr)
{
    SQLDescribeColTask<false>::TaskParameters p{ColumnNumber,  ColumnName,       BufferLength, NameLengthPtr,
                                                DataTypePtr,   ColumnSizePtr,    DecimalDigitsPtr, NullablePtr};
    return DispatchStatementExport<SQLDescribeColTask<false>>("SQLDescribeCol", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                SQLWCHAR* ColumnName, SQLSMALLINT BufferLength,
                                                SQLSMALLINT* NameLengthPtr, SQLSMALLINT* DataTypePtr,
                                                SQLULEN* ColumnSizePtr, SQLSMALLINT* DecimalDigitsPtr,
                                                SQLSMALLINT* NullablePtr)
{
    SQLDescribeColTask<true>::TaskParameters p{ColumnNumber, ColumnName,    BufferLength,     NameLengthPtr,
                                               DataTypePtr,  ColumnSizePtr, DecimalDigitsPtr, NullablePtr};
    return DispatchStatementExport<SQLDescribeColTask<true>>("SQLDescribeColW", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                SQLLEN* NumericAttributePtr)
{
    SQLColAttributeTask<false>::TaskParameters p{ColumnNumber, FieldIdentifier, CharacterAttributePtr,
                                                 BufferLength, StringLengthPtr, NumericAttributePtr};
    return DispatchStatementExport<SQLColAttributeTask<false>>("SQLColAttribute", StatementHandle, p);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                                 SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                                 SQLSMALLINT BufferLength, SQLSMALLINT* StringLengthPtr,
                                                 SQLLEN* NumericAttributePtr)
{
    SQLColAttributeTask<true>::TaskParameters p{ColumnNumber, FieldIdentifier, CharacterAttributePtr,
                                                BufferLength, StringLengthPtr, NumericAttributePtr};
    return DispatchStatementExport<SQLColAttributeTask<true>>("SQLColAttributeW", StatementHandle, p);
}

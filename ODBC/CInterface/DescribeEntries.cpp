// The exports that describe a statement's result columns and parameters.
// Each dispatches a task class of its own on the calling thread; none ever
// runs on the pool (their slots forbid it). The plain forms of SQLDescribeCol and SQLColAttribute lend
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
#include "SQLColAttributeTask.h"
#include "SQLDescribeColTask.h"
#include "SQLDescribeParamTask.h"
#include "SQLNumParamsTask.h"
#include "SQLNumResultColsTask.h"
#include "Statement.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

namespace Talvik {
namespace ODBC {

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

// The common record of the statement task classes and the frame of a
// dispatched statement export.
#pragma once

#include <sql.h>

#include <cstdint>

#include "CInterfaceState.h"
#include "DoTask.h"
#include "EntryFrame.h"
#include "ODBCTask.h"

namespace Talvik {
namespace ODBC {

class Statement;

// The record of a statement task class T, declared inside T, which derives
// from StatementTask<T> itself: the handle type, the record P of the export's
// arguments, the function id and pool slot, a constructor that keeps the
// task's copy of the record, and that copy. A concrete class adds TASK_NAME
// and DoSynchronously(Statement&, const TaskParameters&).
#define TALVIK_STATEMENT_TASK_RECORD(T, ID, SLOT, P)                                   \
    typedef Statement HandleType;                                                      \
    typedef P TaskParameters;                                                          \
    static constexpr uint16_t FUNCTION_ID = ID;                                        \
    static constexpr int ASYNC_SLOT = SLOT;                                            \
    T(Statement* in_statement, const TaskParameters& in_parameters)                    \
        : StatementTask<T>(in_statement), m_parameters(in_parameters)                 \
    {                                                                                  \
    }                                                                                  \
    TaskParameters m_parameters;

// The state check with the export's name, the floating-point hold, then the
// dispatcher, which logs under in_dispatchName when given (an export that
// logs under its plain form's name) and else under the export's name.
template <class T>
SQLRETURN DispatchStatementTask(const char* in_exportName, SQLHSTMT in_handle,
                                  typename T::TaskParameters& io_parameters,
                                  const char* in_dispatchName = nullptr)
{
    if (!TALVIK_CHECK_DRIVER_STATE(in_exportName))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    return DoTask<T>(in_dispatchName ? in_dispatchName : in_exportName, in_handle, io_parameters);
}

}  // namespace ODBC
}  // namespace Talvik

#ifndef TALVIK_EXPORT
#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))
#endif

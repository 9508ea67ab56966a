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

// The record P of the export's arguments and the task's copy of it; a
// concrete class inherits the constructor and adds TASK_NAME and
// DoSynchronously(Statement&, const TaskParameters&).
template <class T, uint16_t ID, int SLOT, class P>
class StatementEntryTask : public StatementTask<T> {
public:
    typedef Statement HandleType;
    typedef P TaskParameters;
    static constexpr uint16_t FUNCTION_ID = ID;
    static constexpr int ASYNC_SLOT = SLOT;

    StatementEntryTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementTask<T>(in_statement), m_parameters(in_parameters)
    {
    }

    TaskParameters m_parameters;
};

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

// IODBCTask: one call of an ODBC function carried to a pool thread. The
// dispatcher polls it through these operations, under the task's own lock,
// rather than reading the done flag and code of its own class: the plain and
// wide forms of a function share the function id, so a task found on the
// handle may be the other form's class, which the poll must not cast to.
#pragma once

#include <sql.h>

#include <cstdint>

#include "ITask.h"

namespace Talvik {
namespace ODBC {

class IODBCTask : public Support::ITask {
public:
    // The SQL_API number of the task's function; plain and wide forms share it.
    virtual uint16_t GetODBCFunctionID() const = 0;
    virtual bool IsDone() = 0;
    // The body's code; SQL_STILL_EXECUTING until it ended.
    virtual SQLRETURN GetResult() = 0;
    // Returns once the body ended.
    virtual void WaitUntilDone() = 0;
};

}  // namespace ODBC
}  // namespace Talvik

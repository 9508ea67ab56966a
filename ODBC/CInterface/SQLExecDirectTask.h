// SQLExecDirect and SQLExecDirectW: the connection executes the text on the
// statement; may run on the pool, with its own wide copy of the text. The
// body is StatementTextTask's, shared with SQLPrepare.
// Included by ExecutionEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "StatementTextTask.h"

namespace Talvik {
namespace ODBC {

namespace {

template <bool WIDE>
using SQLExecDirectTask = StatementTextTask<WIDE, true>;

}  // namespace

}  // namespace ODBC
}  // namespace Talvik

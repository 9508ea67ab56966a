// SQLPrepare and SQLPrepareW: the statement prepares its text; never on the
// pool. The body is StatementTextTask's, shared with SQLExecDirect.
// Included by ExecutionEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "StatementTextTask.h"

namespace Talvik {
namespace ODBC {

namespace {

template <bool WIDE>
using SQLPrepareTask = StatementTextTask<WIDE, false>;

}  // namespace

}  // namespace ODBC
}  // namespace Talvik

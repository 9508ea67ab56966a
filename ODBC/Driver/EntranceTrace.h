// The level check that every entry makes, once for the driver log and once
// for the statement's: whether trace-level lines (entrance and exit) are taken.
#pragma once

#include "ILogger.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

// Support::Impl::WillLogOrTr4ce(in_log, LOG_TRACE), inline.
inline bool TakesTraceLines(const Support::ILogger* in_log)
{
    return (in_log && in_log->GetLogLevel() >= Support::LOG_TRACE) || talvik_trace_enabled(4);
}

}  // namespace ODBC
}  // namespace Talvik

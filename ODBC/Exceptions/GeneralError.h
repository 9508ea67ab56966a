// The record of an unexpected failure: "GenErr1" (HY000) whose parameter is
// the exception's own diagnostic, so that the reason reaches the application;
// and the one way a handle's frame turns the exception in flight into its
// record and error line.
#pragma once

#include "ErrorException.h"

namespace Talvik {
namespace Support {
class ILogger;
}  // namespace Support
namespace ODBC {

class DiagManager;

// Call only inside a catch handler.
Support::ErrorException MakeGeneralErrorFromCurrentException();

// Posts in_error to io_diagnostics, then logs it at error level. Never
// throws: when posting or logging throws in turn, nothing more is tried, so
// the call still answers SQL_ERROR and a failing logger cannot replace the
// record already posted.
void PostAndLogError(DiagManager& io_diagnostics, Support::ILogger* in_log, const char* in_file,
                     const char* in_namespace, const char* in_class, const char* in_function,
                     const Support::ErrorException& in_error);

// The same for the exception in flight (call only inside a catch handler):
// an ErrorException as it is, std::bad_alloc as "MemAllocErr" with the state
// in_outOfMemoryState (as "GenErr1" when that is -1) and anything else as
// "GenErr1" with its text; with in_asGeneralError every exception is
// "GenErr1". Never throws.
void PostCurrentExceptionTo(DiagManager& io_diagnostics, Support::ILogger* in_log,
                            const char* in_file, const char* in_namespace, const char* in_class,
                            const char* in_function,
                            int in_outOfMemoryState = Support::DIAG_MEM_ALLOC_ERR,
                            bool in_asGeneralError = false);

}  // namespace ODBC
}  // namespace Talvik

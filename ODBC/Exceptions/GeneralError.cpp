/*
 * Turns exceptions caught in a handle's call into a diagnostic record and a log line.
 * PostCurrentExceptionTo sorts the exception in flight by type, picks or builds the ErrorException
 * for it and passes that to PostAndLogError. Each level has its own catch-all, so a second failure
 * ends in a trace line at most.
 */
#include "GeneralError.h"

#include <new>

#include "DiagManager.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

Support::ErrorException MakeGeneralErrorFromCurrentException()
{
    // The original diagnostic becomes the parameter of the general message. Row and column are -1,
    // so a position the original carried is not taken over.
    return Support::ErrorException(
        Support::DIAG_GENERAL_ERROR,
        Support::LocalizableDiagnosticBuilder(Support::ODBC_ERROR, Support::talvik_wstring("GenErr1"))
            .AddParameter(Support::ErrorException::GetCurrentExceptionLocalizableDiagnostic())
            .Build(),
        -1, -1);
}

void PostAndLogError(DiagManager& io_diagnostics, Support::ILogger* in_log, const char* in_file,
                     const char* in_namespace, const char* in_class, const char* in_function,
                     const Support::ErrorException& in_error)
{
    try {
        io_diagnostics.PostError(in_error);
        TALVIK_LOG_ERROR(in_log, in_file, in_namespace, in_class, in_function, in_error);
    } catch (...) {
        // Tracing may throw as well, and that is swallowed too.
        try {
            TALVIK_TRACE(1, "Exception thrown during %s", "ERROR_LOG");
        } catch (...) {
        }
    }
}

void PostCurrentExceptionTo(DiagManager& io_diagnostics, Support::ILogger* in_log,
                            const char* in_file, const char* in_namespace, const char* in_class,
                            const char* in_function, int in_outOfMemoryState,
                            bool in_asGeneralError)
{
    // Building the record may itself run out of memory; then there is none.
    try {
        try {
            // Rethrows the exception in flight so that the handlers below can sort it by type.
            // With no exception in flight a bare throw ends the process.
            throw;
        } catch (const Support::ErrorException& error) {
            if (in_asGeneralError)
                PostAndLogError(io_diagnostics, in_log, in_file, in_namespace, in_class, in_function,
                                MakeGeneralErrorFromCurrentException());
            else
                PostAndLogError(io_diagnostics, in_log, in_file, in_namespace, in_class, in_function,
                                error);
        } catch (const std::bad_alloc&) {
            // A negative state means the caller has no state of its own for memory failures: -1
            // gives the general record, any value from 0 up is cast to a DiagState and used with
            // the memory message.
            if (in_asGeneralError || in_outOfMemoryState < 0)
                PostAndLogError(io_diagnostics, in_log, in_file, in_namespace, in_class, in_function,
                                MakeGeneralErrorFromCurrentException());
            else
                PostAndLogError(io_diagnostics, in_log, in_file, in_namespace, in_class, in_function,
                                Support::ErrorException(
                                    static_cast<Support::DiagState>(in_outOfMemoryState),
                                    Support::ODBC_ERROR, Support::talvik_wstring("MemAllocErr"),
                                    -1, -1));
        } catch (...) {
            PostAndLogError(io_diagnostics, in_log, in_file, in_namespace, in_class, in_function,
                            MakeGeneralErrorFromCurrentException());
        }
    } catch (...) {
        // Reached when building the record itself throws, since PostAndLogError lets nothing out.
        try {
            TALVIK_TRACE(1, "Exception thrown during %s", "ERROR_LOG");
        } catch (...) {
        }
    }
}

}  // namespace ODBC
}  // namespace Talvik

// Shared helpers of the file classes: text conversion of names, message
// parameters, throwing with the trace line, and reports that never throw.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "SupportException.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class ILogger;

namespace FileSupport {

// Report kinds of the file classes.
enum ReportKind { REPORT_ERROR, REPORT_WARNING, REPORT_INFO, REPORT_DEBUG, REPORT_TRACE };

// One formatted line to the logger (when its level admits the kind) and to the
// trace (when the trace level admits it). Never lets an exception out.
void Report(ReportKind in_kind, ILogger* in_logger, const char* in_file, int in_line,
            const char* in_namespace, const char* in_className, const char* in_function,
            const char* in_format, ...) noexcept __attribute__((format(printf, 8, 9)));

// Logs the exception being handled to the logger and the trace; never throws.
void LogCurrent(ILogger* in_logger, const char* in_namespace, const char* in_className,
                const char* in_function) noexcept;

// UTF-8 text of a name, for report lines, and back.
std::string ToUtf8(const talvik_wstring& in_text);
talvik_wstring FromUtf8(const std::string& in_text);
// Narrow text in the default ANSI encoding, for the operating system.
std::string ToAnsi(const talvik_wstring& in_text);
// Narrow text in the application's narrow encoding, and back.
std::string ToAppChars(const talvik_wstring& in_text);
talvik_wstring FromAppChars(const std::string& in_text);

// UTF-16 code units of a string, and back (the null string gives empty text).
std::u16string ToUnits(const talvik_wstring& in_text);
talvik_wstring FromUnits(const std::u16string& in_units);

// Opens a directory (the name in the application's narrow encoding); null
// with errno set when it cannot be opened.
DIR* OpenDirectory(const talvik_wstring& in_path);
// Calls in_visit with every entry of an open directory, then closes it, also
// when in_visit throws. Returns 0, or the errno of a failing readdir.
int VisitDirectory(DIR* in_dir, const std::function<void(const struct dirent&)>& in_visit);

// Message parameters.
talvik_wstring NumberText(int64_t in_value);
talvik_wstring ErrorText(int in_errno);

}  // namespace FileSupport
}  // namespace Support
}  // namespace Talvik

// ProductException (general error, component of the shared code) with a key
// and text parameters; the trace shows the expression.
#define FILE_THROW(key, ...)                                                              \
    TALVIK_THROW(::Talvik::Support::ProductException(                                     \
        ::Talvik::Support::talvik_wstring(key),                                           \
        std::vector< ::Talvik::Support::talvik_wstring>{__VA_ARGS__}))

// ErrorException with DIAG_GENERAL_ERROR, component of the shared code, no parameters.
#define FILE_THROW_ERROR(key)                                                             \
    TALVIK_THROW(::Talvik::Support::ErrorException(::Talvik::Support::DIAG_GENERAL_ERROR, \
                                                   ::Talvik::Support::SUPPORT_ERROR,     \
                                                   ::Talvik::Support::talvik_wstring(key)))

// InvalidArgumentException of SI_ERR_INVALID_ARG naming the source file and line.
#define FILE_THROW_INVALID_ARGUMENT()                                                      \
    TALVIK_THROW(::Talvik::Support::InvalidArgumentException(                               \
        ::Talvik::Support::SupportError(::Talvik::Support::SI_ERR_INVALID_ARG),            \
        std::vector< ::Talvik::Support::talvik_wstring>{                                   \
            ::Talvik::Support::talvik_wstring(__FILE__),                                   \
            ::Talvik::Support::FileSupport::NumberText(__LINE__)}))

#define SUPPORT_ABORT(...) TALVIK_ABORT(__VA_ARGS__)

#define FILE_REPORT(kind, logger, ns, cls, fn, ...)                                       \
    ::Talvik::Support::FileSupport::Report(::Talvik::Support::FileSupport::kind, (logger), \
                                           __FILE__, __LINE__, (ns), (cls), (fn), __VA_ARGS__)

// Shared helpers of the file classes.
#include "FileSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ICUUtils.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "trace.h"

using namespace Talvik::Support;

namespace {

// Maps a report kind to the type that picks both the level check and the channel. Report calls
// this inside its try block, so an exception raised for a bad value would end in the fallback
// there, not in the caller.
Impl::LogAndTr4ceType ToLogType(FileSupport::ReportKind in_kind)
{
    switch (in_kind) {
    case FileSupport::REPORT_ERROR: return Impl::LTT_ERROR;
    case FileSupport::REPORT_WARNING: return Impl::LTT_WARNING;
    case FileSupport::REPORT_INFO: return Impl::LTT_INFO;
    case FileSupport::REPORT_DEBUG: return Impl::LTT_DEBUG;
    case FileSupport::REPORT_TRACE: return Impl::LTT_TRACE;
    }
    TALVIK_INVALID_ENUM(in_kind);
}

// Serves the last handler in Report, where nothing may throw any more: it returns literals, and
// "?" for a value outside the enum.
const char* KindName(FileSupport::ReportKind in_kind)
{
    switch (in_kind) {
    case FileSupport::REPORT_ERROR: return "ERROR_LOG";
    case FileSupport::REPORT_WARNING: return "WARNING_LOG";
    case FileSupport::REPORT_INFO: return "INFO_LOG";
    case FileSupport::REPORT_DEBUG: return "DEBUG_LOG";
    case FileSupport::REPORT_TRACE: return "TRACE_LOG";
    }
    return "?";
}

// Formats in up to two passes. The first writes to a stack buffer and learns the full length; a
// second, into a string of the right size, runs when the text did not fit. A 600-character message
// returns 600 from the first pass, so a 601-byte string is filled and then cut back to 600.
std::string FormatText(const char* in_format, va_list in_args)
{
    char local[512];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass works on a copy and in_args stays
    // fresh for the second.
    va_copy(copy, in_args);
    int needed = vsnprintf(local, sizeof(local), in_format, copy);
    va_end(copy);
    // A negative result is a formatting failure; the bare format string is returned so the report
    // still says something.
    if (needed < 0)
        return std::string(in_format);
    // The count leaves out the terminator: 511 characters fit in the 512 bytes, 512 do not.
    if (static_cast<size_t>(needed) < sizeof(local))
        return std::string(local, static_cast<size_t>(needed));
    // One byte more than the text, because vsnprintf also writes a terminator; the resize below
    // drops it.
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    vsnprintf(&text[0], text.size(), in_format, in_args);
    text.resize(static_cast<size_t>(needed));
    return text;
}

}  // namespace

void FileSupport::Report(ReportKind in_kind, ILogger* in_logger, const char* in_file, int in_line,
                         const char* in_namespace, const char* in_className,
                         const char* in_function, const char* in_format, ...) noexcept
{
    // Logging may itself change errno. Saving it here and restoring it on the way out lets a
    // caller report first and read errno afterwards.
    const int savedErrno = errno;
    try {
        const Impl::LogAndTr4ceType type = ToLogType(in_kind);
        if (Impl::WillLogOrTr4ce(in_logger, Impl::ToLogLevel(type))) {
            // Formatted once here; both channels take the same text.
            va_list args;
            va_start(args, in_format);
            std::string text;
            // FormatText can throw when memory runs out, and va_end must run on that path too, so
            // it is called before rethrowing.
            try {
                text = FormatText(in_format, args);
            } catch (...) {
                va_end(args);
                throw;
            }
            va_end(args);
            // The finished text travels as an argument of "%s". Passed as the format itself, a
            // percent sign in a file name would be read as a conversion.
            Impl::LogAndOrTr4ce(in_logger, type, true, in_file, in_namespace, in_className,
                                in_function, in_line, "%s", text.c_str());
        }
    } catch (...) {
        // Logging the failure can fail as well. An exception leaving this noexcept function would
        // end the process, so the last resort is a plain trace call.
        try {
            ErrorException::LogCurrentException(in_logger, in_file, in_namespace, in_className,
                                                in_function, in_line);
        } catch (...) {
            talvik_trace(1, in_function, in_file, in_line, "Exception thrown during %s",
                         KindName(in_kind));
        }
    }
    errno = savedErrno;
}

// Call it from within a catch handler, since it works on the current exception. The file and line
// logged are those of this helper; the caller is identified by the names it passes.
void FileSupport::LogCurrent(ILogger* in_logger, const char* in_namespace, const char* in_className,
                             const char* in_function) noexcept
{
    try {
        ErrorException::LogCurrentException(in_logger, __FILE__, in_namespace, in_className,
                                            in_function, __LINE__);
    } catch (...) {
        talvik_trace(1, in_function, __FILE__, __LINE__, "Exception thrown during %s",
                     "LogCurrentException");
    }
}

std::string FileSupport::ToUtf8(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(ENC_UTF_8);
}

talvik_wstring FileSupport::FromUtf8(const std::string& in_text)
{
    talvik_wstring result;
    result.SetFromUTF8(in_text);
    return result;
}

// Looks the encoding up on each call, and throws when ICU's default converter name maps to no
// known encoding.
std::string FileSupport::ToAnsi(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(ICUUtils::GetDefaultAnsiEncoding());
}

std::string FileSupport::ToAppChars(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
}

talvik_wstring FileSupport::FromAppChars(const std::string& in_text)
{
    return talvik_wstring(in_text);
}

// The length is passed explicitly, so embedded NUL units are kept.
std::u16string FileSupport::ToUnits(const talvik_wstring& in_text)
{
    const char16_t* units = in_text.GetConstBuffer();
    if (!units)
        return std::u16string();
    return std::u16string(units, static_cast<size_t>(in_text.GetLength()));
}

// Starts from "" and returns that for empty input. The buffer calls count bytes, not units: three
// units are passed as 6.
talvik_wstring FileSupport::FromUnits(const std::u16string& in_units)
{
    talvik_wstring result("");
    if (in_units.empty())
        return result;
    const int bytes = static_cast<int>(in_units.size() * sizeof(char16_t));
    char16_t* buffer = result.GetWritableBuffer(bytes);
    std::memcpy(buffer, in_units.data(), static_cast<size_t>(bytes));
    result.ReleaseWritableBuffer(bytes);
    return result;
}

DIR* FileSupport::OpenDirectory(const talvik_wstring& in_path)
{
    return opendir(ToAppChars(in_path).c_str());
}

int FileSupport::VisitDirectory(DIR* in_dir, const std::function<void(const struct dirent&)>& in_visit)
{
    // Takes ownership of in_dir: it is closed on each way out, so the caller must not close it
    // again.
    struct Closer {
        DIR* dir;
        ~Closer() { closedir(dir); }
    } closer{in_dir};
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells them apart. It
        // is cleared before each call because in_visit may have left a value in it.
        errno = 0;
        struct dirent* entry = readdir(in_dir);
        // The return value is read from errno before the closer runs, so closedir cannot alter it.
        if (!entry)
            return errno;
        in_visit(*entry);
    }
}

talvik_wstring FileSupport::NumberText(int64_t in_value)
{
    return NumberConverter::ConvertInt64ToWString(static_cast<long long>(in_value));
}

talvik_wstring FileSupport::ErrorText(int in_errno)
{
    return talvik_wstring(talvik_strerror(in_errno));
}

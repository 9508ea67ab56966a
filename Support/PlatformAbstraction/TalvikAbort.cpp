// The fatal stop.
#include "TalvikAbort.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ErrorException.h"
#include "buf.h"
#include "trace.h"

namespace {

[[noreturn]] void talvik_abort_impl(const char* in_function, const char* in_file, int in_line,
                                    const char* in_format, va_list in_args)
{
    // The budget is split evenly between reason and header. Below 2 each half would be 0 bytes, so
    // the process stops without a message.
    if (buf_local_max < 2)
        abort();
    const uint32_t firstSize = buf_local_max / 2;

    void* reasonBlock = _malloca_nothrow(firstSize);
    if (!reasonBlock)
        abort();
    BUF reason;
    buf_auto_init(&reason, reasonBlock, firstSize);
    // The reason goes into its own buffer first, so a long one can be cut short without costing
    // the header any room.
    buf_vprintf(&reason, in_format, in_args);

    void* headerBlock = _malloca_nothrow(firstSize);
    if (!headerBlock)
        abort();
    BUF header;
    buf_auto_init(&header, headerBlock, firstSize);
    // The header is the text before the reason; the reason is always passed as
    // an argument, so percent signs in it (or in the file name) stay literal.
    buf_printf(&header, "talvik_abort() called from %s%s at %s:%d for reason: ",
               in_function ? in_function : "<UNKNOWN>", in_function ? "()" : "",
               in_file ? in_file : "?", in_line);

    const char* headerText = reinterpret_cast<const char*>(buf_head(&header));
    const char* reasonText = reinterpret_cast<const char*>(buf_head(&reason));
    // Both buffers keep a NUL after put.
    talvik_trace(1, "talvik_abort_impl", __FILE__, __LINE__, "%s%s", headerText, reasonText);
    // Written to standard error besides the trace, so the message shows even when tracing is off.
    fprintf(stderr, "%s%s\n", headerText, reasonText);

    if (talvik_trace_mode.load() != 0)
        talvik_tstack(1, "talvik_abort_impl", __FILE__, __LINE__);
    talvik_stack(stderr);
    // abort() need not flush stdio buffers, so pending output of all open streams is pushed out
    // first.
    fflush(nullptr);
    abort();
}

void WriteDeprecation(const char* in_text)
{
    talvik_trace(1, "talvik_abort", __FILE__, __LINE__, "%s", in_text);
    fprintf(stderr, "%s\n", in_text);
}

}  // namespace

void talvik_abort(const char* in_function, const char* in_file, int in_line, const char* in_format,
                  ...)
{
    va_list args;
    va_start(args, in_format);
    // Does not return, which is why no va_end follows.
    talvik_abort_impl(in_function, in_file, in_line, in_format, args);
}

void talvik_abort(const char* in_file, int in_line, const char* in_format, ...)
{
    WriteDeprecation(
        "talvik_abort(const char*, int, const char*) deprecated in 10.1.17. Use "
        "talvik_abort(const char*, const char*, const char*, int, const char*, ...) instead.");
    va_list args;
    va_start(args, in_format);
    talvik_abort_impl(nullptr, in_file, in_line, in_format, args);
}

void talvik_abort(const char* in_file, int in_line, const std::string& in_reason)
{
    WriteDeprecation(
        "talvik_abort(const char*, int, const talvik_string&) deprecated in 10.0. Use "
        "talvik_abort(const char*, const char*, const char*, int, const char*, ...) instead.");
    // The reason travels as an argument of "%s", so percent signs in it are not read as format
    // directives. The null function name is printed as <UNKNOWN>.
    talvik_abort(nullptr, in_file, in_line, "%s", in_reason.c_str());
}

// Does not let an exception out. With *out_failed false the result is a strdup copy that the
// caller must free; with true it is one of the static texts below, which must not be freed.
// out_failed may be null.
char* talvik_getCurrentExceptionMessageNoFail(bool* out_failed)
{
    // Static storage, so that reporting a lack of memory needs no memory itself.
    static char outOfMemory[] =
        "Out-of-memory occurred in talvik_getCurrentExceptionMessageNoFail() while attempting to "
        "get exception message.";
    static char otherFailure[] =
        "Exception occurred in talvik_getCurrentExceptionMessageNoFail() while attempting to get "
        "exception message.";
    if (out_failed)
        *out_failed = false;
    try {
        std::string message =
            Talvik::Support::ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(
                Talvik::Support::ENC_UTF_8);
        char* copy = strdup(message.c_str());
        if (copy)
            return copy;
    } catch (const std::bad_alloc&) {
    } catch (...) {
        if (out_failed)
            *out_failed = true;
        return otherFailure;
    }
    // Both a null result from strdup and a bad_alloc end up here.
    if (out_failed)
        *out_failed = true;
    return outOfMemory;
}

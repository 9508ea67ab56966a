// Helpers shared by the sources of talvik_wstring.
#pragma once

#include <unicode/unistr.h>

namespace Talvik {
namespace Support {
namespace WStringInternal {

// Throw after writing "Throwing: %s" and the call stack to the trace (level 1).
// The trace is written here rather than through TALVIK_THROW so that it names
// the caller's function, file and line, which the macro inside a helper cannot.
[[noreturn]] void ThrowBadAlloc(const char* in_function, const char* in_file, int in_line);
[[noreturn]] void ThrowLogicError(const char* in_function, const char* in_file, int in_line,
                                  const char* in_what);

// New heap string; std::bad_alloc when ICU gives no object or no storage.
template <class... Args>
icu::UnicodeString* NewString(const char* in_function, const char* in_file, int in_line,
                              Args&&... in_args)
{
    icu::UnicodeString* result = new icu::UnicodeString(static_cast<Args&&>(in_args)...);
    if (!result)
        ThrowBadAlloc(in_function, in_file, in_line);
    if (result->isBogus()) {
        delete result;
        ThrowBadAlloc(in_function, in_file, in_line);
    }
    return result;
}

// A string that went bogus after an edit ran out of memory.
inline void CheckNotBogus(const icu::UnicodeString& in_string, const char* in_function,
                          const char* in_file, int in_line)
{
    if (in_string.isBogus())
        ThrowBadAlloc(in_function, in_file, in_line);
}

} // namespace WStringInternal
} // namespace Support
} // namespace Talvik

#define WSTRING_NEW(...) \
    ::Talvik::Support::WStringInternal::NewString(__func__, __FILE__, __LINE__, __VA_ARGS__)
#define WSTRING_NEW_EMPTY() \
    ::Talvik::Support::WStringInternal::NewString(__func__, __FILE__, __LINE__)
#define WSTRING_CHECK(str) \
    ::Talvik::Support::WStringInternal::CheckNotBogus((str), __func__, __FILE__, __LINE__)
#define WSTRING_THROW_BAD_ALLOC() \
    ::Talvik::Support::WStringInternal::ThrowBadAlloc(__func__, __FILE__, __LINE__)

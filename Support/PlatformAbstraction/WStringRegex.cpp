// talvik_wstring::RegexMatch and RegexReplace: one search or one replacement,
// compiled anew on each call, under ICU's default backtracking limit. They
// use ICU's C interface, the one the driver opens with ICU's i18n library at
// the first call (ICU/ICURegexLibrary.cpp).
#include "talvik_wstring.h"

#include <vector>

#include <unicode/uregex.h>
#include <unicode/unistr.h>

#include "DiagState.h"
#include "ErrorException.h"
#include "LocalizableString.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

[[noreturn]] void ThrowRegexError(const talvik_wstring& in_pattern)
{
    TALVIK_THROW(ErrorException(
        DIAG_GENERAL_ERROR,
        LocalizableDiagnosticBuilder(SUPPORT_ERROR, L"ICURegexError", 1).AddParameter(in_pattern).Build(),
        -1, -1));
}

void CheckForICUError(UErrorCode in_status, const talvik_wstring& in_pattern)
{
    if (U_FAILURE(in_status)) {
        TALVIK_TRACE(1, "ICURegexError = %s", u_errorName(in_status));
        ThrowRegexError(in_pattern);
    }
}

// The pattern's text; a NULL pattern cannot compile.
const icu::UnicodeString& PatternText(const talvik_wstring& in_pattern)
{
    if (in_pattern.IsNull()) {
        TALVIK_TRACE(1, "ICURegexError = %s", u_errorName(U_ILLEGAL_ARGUMENT_ERROR));
        ThrowRegexError(in_pattern);
    }
    return *in_pattern.GetImpl();
}

// The empty text, terminated.
const UChar s_none[1] = {0};

// A text's characters for ICU's C calls, which refuse a null pointer even for
// no characters.
const UChar* Characters(const icu::UnicodeString& in_text)
{
    const UChar* buffer = in_text.getBuffer();
    return buffer != nullptr ? buffer : s_none;
}

// One compiled pattern, closed on every path.
class Pattern {
public:
    Pattern(const talvik_wstring& in_pattern, unsigned int in_flags)
    {
        const icu::UnicodeString& text = PatternText(in_pattern);
        UErrorCode status = U_ZERO_ERROR;
        // uregex_open refuses a length of 0: the empty pattern goes as the
        // empty terminated text, which it compiles as the C++ matcher does.
        m_regex = text.length() == 0 ? uregex_open(s_none, -1, in_flags, nullptr, &status)
                                     : uregex_open(Characters(text), text.length(), in_flags, nullptr, &status);
        if (U_FAILURE(status)) {
            uregex_close(m_regex);
            m_regex = nullptr;
        }
        CheckForICUError(status, in_pattern);
    }
    ~Pattern() { uregex_close(m_regex); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    URegularExpression* Get() const { return m_regex; }

private:
    URegularExpression* m_regex = nullptr;
};

}  // namespace

bool talvik_wstring::RegexMatch(const talvik_wstring& in_pattern, int& io_start, int& out_length,
                                unsigned int in_flags) const
{
    if ((in_flags & ~TALVIK_REGEX_VALID_FLAGS) != 0)
        TALVIK_ABORT("Assertion Failed: %s", "0 == (in_flags & ~TALVIK_REGEX_VALID_FLAGS)");

    Pattern pattern(in_pattern, in_flags);
    // A NULL string holds no text: nothing matches in it.
    if (IsNull())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(pattern.Get(), Characters(*m_string), m_string->length(), &status);
    CheckForICUError(status, in_pattern);
    // uregex_find reads -1 as "from the last match"; a search from a position
    // before the text is out of its bounds, as it is for the C++ matcher.
    if (io_start < 0)
        CheckForICUError(U_INDEX_OUTOFBOUNDS_ERROR, in_pattern);
    const UBool found = uregex_find(pattern.Get(), io_start, &status);
    CheckForICUError(status, in_pattern);
    if (!found)
        return false;

    io_start = uregex_start(pattern.Get(), 0, &status);
    CheckForICUError(status, in_pattern);
    const int32_t end = uregex_end(pattern.Get(), 0, &status);
    CheckForICUError(status, in_pattern);
    out_length = end - io_start;
    return true;
}

talvik_wstring& talvik_wstring::RegexReplace(const talvik_wstring& in_pattern,
                                             const talvik_wstring& in_replacement,
                                             unsigned int in_flags)
{
    Pattern pattern(in_pattern, in_flags & TALVIK_REGEX_VALID_FLAGS);
    // A NULL string stays NULL; a NULL replacement inserts nothing.
    if (IsNull())
        return *this;
    const icu::UnicodeString empty;
    const icu::UnicodeString& replacement =
        in_replacement.IsNull() ? empty : *in_replacement.GetImpl();

    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(pattern.Get(), Characters(*m_string), m_string->length(), &status);
    CheckForICUError(status, in_pattern);
    const bool firstOnly = (in_flags & TALVIK_REGEX_REPLACE_FIRST_ONLY) != 0;
    auto replace = [&](UChar* out_buffer, int32_t in_capacity) {
        return firstOnly ? uregex_replaceFirst(pattern.Get(), Characters(replacement), replacement.length(),
                                               out_buffer, in_capacity, &status)
                         : uregex_replaceAll(pattern.Get(), Characters(replacement), replacement.length(),
                                             out_buffer, in_capacity, &status);
    };
    // Room for the text and some growth first; a longer result is written
    // again into the room the first pass measured.
    std::vector<UChar> result(static_cast<size_t>(m_string->length()) + 64);
    int32_t length = replace(result.data(), static_cast<int32_t>(result.size()));
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        result.resize(static_cast<size_t>(length) + 1);
        length = replace(result.data(), static_cast<int32_t>(result.size()));
    }
    CheckForICUError(status, in_pattern);
    SetImpl(new icu::UnicodeString(result.data(), length));
    return *this;
}

}  // namespace Support
}  // namespace Talvik

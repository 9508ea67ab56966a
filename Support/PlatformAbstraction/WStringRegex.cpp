// talvik_wstring::RegexMatch and RegexReplace: one search or one replacement,
// compiled anew on each call, under ICU's default backtracking limit.
#include "talvik_wstring.h"

#include <memory>
#include <vector>

#include <unicode/regex.h>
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

}  // namespace

bool talvik_wstring::RegexMatch(const talvik_wstring& in_pattern, int& io_start, int& out_length,
                                unsigned int in_flags) const
{
    if ((in_flags & ~TALVIK_REGEX_VALID_FLAGS) != 0)
        TALVIK_ABORT("Assertion Failed: %s", "0 == (in_flags & ~TALVIK_REGEX_VALID_FLAGS)");

    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(PatternText(in_pattern), in_flags, status);
    CheckForICUError(status, in_pattern);

    // A NULL string holds no text: nothing matches in it.
    if (IsNull())
        return false;
    matcher.reset(*m_string);
    const UBool found = matcher.find(io_start, status);
    CheckForICUError(status, in_pattern);
    if (!found)
        return false;

    const int32_t start = matcher.start(status);
    CheckForICUError(status, in_pattern);
    const int32_t end = matcher.end(status);
    CheckForICUError(status, in_pattern);
    io_start = start;
    out_length = end - start;
    return true;
}

talvik_wstring& talvik_wstring::RegexReplace(const talvik_wstring& in_pattern,
                                             const talvik_wstring& in_replacement,
                                             unsigned int in_flags)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(PatternText(in_pattern), in_flags & TALVIK_REGEX_VALID_FLAGS, status);
    CheckForICUError(status, in_pattern);

    // A NULL string stays NULL; a NULL replacement inserts nothing.
    if (IsNull())
        return *this;
    const icu::UnicodeString empty;
    const icu::UnicodeString& replacement =
        in_replacement.IsNull() ? empty : *in_replacement.GetImpl();

    matcher.reset(*m_string);
    icu::UnicodeString result = (in_flags & TALVIK_REGEX_REPLACE_FIRST_ONLY) != 0
                                    ? matcher.replaceFirst(replacement, status)
                                    : matcher.replaceAll(replacement, status);
    CheckForICUError(status, in_pattern);
    SetImpl(new icu::UnicodeString(result));
    return *this;
}

}  // namespace Support
}  // namespace Talvik

#include "SafeRegex.h"

#include <memory>
#include <new>
#include <vector>

#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include "ICUUtils.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

void CheckStatus(UErrorCode in_status, const char* in_function)
{
    ICUUtils::CheckStatus(in_status, in_function);
}

}  // namespace

SafeRegex::SafeRegex(const char* in_pattern, unsigned int in_flags) : m_regex(nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    m_regex = uregex_openC(in_pattern, in_flags, nullptr, &status);
    if (U_FAILURE(status) && m_regex != nullptr) {
        uregex_close(m_regex);
        m_regex = nullptr;
    }
    CheckStatus(status, "uregex_openC");
    TALVIK_ASSERT(m_regex != nullptr);
    LimitStack();
}

SafeRegex::SafeRegex(const SafeRegex& in_other) : m_regex(nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    m_regex = uregex_clone(in_other.m_regex, &status);
    if (U_FAILURE(status) && m_regex != nullptr) {
        uregex_close(m_regex);
        m_regex = nullptr;
    }
    CheckStatus(status, "uregex_clone");
    TALVIK_ASSERT(m_regex != nullptr);
}

SafeRegex* SafeRegex::NewMatcher(const SafeRegex& in_compiled)
{
    std::unique_ptr<SafeRegex> matcher(new SafeRegex(in_compiled));
    matcher->LimitStack();
    return matcher.release();
}

void SafeRegex::LimitStack(int in_limit)
{
    UErrorCode status = U_ZERO_ERROR;
    uregex_setStackLimit(m_regex, in_limit, &status);
    if (U_FAILURE(status)) {
        uregex_close(m_regex);
        m_regex = nullptr;
        try {
            CheckStatus(status, "uregex_setStackLimit");
        } catch (...) {
            TALVIK_TRACE(1, "Rethrowing current exception");
            throw;
        }
    }
}

SafeRegex::~SafeRegex()
{
    uregex_close(m_regex);
}

void SafeRegex::SetText(const talvik_wstring& in_text)
{
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(m_regex, in_text.GetConstBuffer(), in_text.GetLength(), &status);
    CheckStatus(status, "uregex_setText");
}

bool SafeRegex::Find(int in_start)
{
    UErrorCode status = U_ZERO_ERROR;
    const UBool found = uregex_find(m_regex, in_start, &status);
    CheckStatus(status, "uregex_find");
    return found != 0;
}

bool SafeRegex::LookingAt(int in_start)
{
    UErrorCode status = U_ZERO_ERROR;
    const UBool found = uregex_lookingAt(m_regex, in_start, &status);
    CheckStatus(status, "uregex_lookingAt");
    return found != 0;
}

int SafeRegex::GetGroupStart(int in_group)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = uregex_start(m_regex, in_group, &status);
    CheckStatus(status, "uregex_start");
    return start;
}

int SafeRegex::GetGroupEnd(int in_group)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t end = uregex_end(m_regex, in_group, &status);
    CheckStatus(status, "uregex_end");
    return end;
}

bool SafeRegex::HasGroup(int in_group)
{
    return GetGroupStart(in_group) != -1;
}

}  // namespace Support
}  // namespace Talvik

#include "DSIPatternUtilities.h"

#include <vector>

#include "ILikeMatcher.h"
#include "NumberConverter.h"
#include "SupportError.h"
#include "SupportException.h"

namespace Talvik {
namespace DSI {

using namespace Support;

namespace {

template <typename Char>
bool Like(const Char* in_value, const Char* in_pattern, Char in_escape, bool in_hasEscape)
{
    const Char* value = in_value;
    const Char* pattern = in_pattern;
    for (;;) {
        if (*pattern == 0) {
            while (*value == Char(' '))
                ++value;
            return *value == 0;
        }
        if (*value == 0) {
            while (*pattern == Char('%'))
                ++pattern;
            return *pattern == 0;
        }
        if (in_hasEscape && *pattern == in_escape) {
            Char next = pattern[1];
            if (next == Char('_') || next == Char('%') || next == in_escape) {
                if (*value != next)
                    return false;
                pattern += 2;
            } else {
                // An escape before anything else stands for itself.
                if (*value != in_escape)
                    return false;
                ++pattern;
            }
            ++value;
            continue;
        }
        if (*pattern == Char('_')) {
            ++pattern;
            ++value;
            continue;
        }
        if (*pattern == Char('%')) {
            while (*pattern == Char('%'))
                ++pattern;
            if (*pattern == 0)
                return true;
            for (; *value != 0; ++value) {
                if (Like(value, pattern, in_escape, in_hasEscape))
                    return true;
            }
            return false;
        }
        if (*pattern != *value)
            return false;
        ++pattern;
        ++value;
    }
}

template <typename Char>
bool LikeEntry(const Char* in_value, const Char* in_pattern, const Char* in_escape)
{
    // A null value or pattern reads as the empty text: a driver's missing
    // argument gets an answer instead of a read through a null pointer.
    static const Char s_empty[1] = {0};
    const Char* value = in_value ? in_value : s_empty;
    const Char* pattern = in_pattern ? in_pattern : s_empty;
    bool hasEscape = in_escape && *in_escape != 0;
    return Like(value, pattern, hasEscape ? *in_escape : Char(0), hasEscape);
}

}  // namespace

bool DSIPatternUtilities::LikeCompare(const char* in_value, const char* in_pattern,
                                      const char* in_escape)
{
    return LikeEntry(in_value, in_pattern, in_escape);
}

bool DSIPatternUtilities::LikeCompare(const wchar_t* in_value, const wchar_t* in_pattern,
                                      const wchar_t* in_escape)
{
    return LikeEntry(in_value, in_pattern, in_escape);
}

AutoPtr<ILikeMatcher> DSIPatternUtilities::CreateLikeMatcher(const void*, unsigned int,
                                                             const void*, unsigned int, IColumn&)
{
    std::vector<talvik_wstring> params;
    params.push_back(talvik_wstring("CreateLikeMatcher"));
    params.push_back(talvik_wstring("Client/DSIPatternUtilities.cpp"));
    params.push_back(NumberConverter::ConvertInt32ToWString(__LINE__));
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR), params));
}

}  // namespace DSI
}  // namespace Talvik

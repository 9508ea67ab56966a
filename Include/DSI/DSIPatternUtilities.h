// A self-contained LIKE comparison over plain zero-terminated strings, exact
// (case counts), for drivers that match patterns without collations.
#pragma once

#include "AutoPtr.h"

namespace Talvik {
namespace DSI {

class IColumn;
class ILikeMatcher;

class DSIPatternUtilities {
public:
    // "%" any run, "_" one character; in_escape may be null, otherwise its
    // first character escapes a following "%", "_" or itself and stands for
    // itself before anything else. Trailing blanks of the value are ignored.
    static bool LikeCompare(const char* in_value, const char* in_pattern, const char* in_escape);
    static bool LikeCompare(const wchar_t* in_value, const wchar_t* in_pattern,
                            const wchar_t* in_escape);

    // Not offered: throws InvalidOperationException.
    static Support::AutoPtr<ILikeMatcher> CreateLikeMatcher(const void* in_pattern,
                                                            unsigned int in_patternLength,
                                                            const void* in_escape,
                                                            unsigned int in_escapeLength,
                                                            IColumn& in_column);

    DSIPatternUtilities() = delete;
};

}  // namespace DSI
}  // namespace Talvik

// SafeRegex: a compiled regular expression (ICU syntax) reused over many
// texts, with a backtracking stack limit far above ICU's default.
#pragma once

#include "talvik_wstring.h"

struct URegularExpression;

namespace Talvik {
namespace Support {

class SafeRegex {
public:
    // Backtracking stack limit in bytes of a constructed (not a copied) object.
    static const int STACK_LIMIT = 1070000000;

    // Compiles a NUL-terminated pattern of invariant (ASCII) characters with
    // ICU's regex flags. ICU failures raise SupportException SI_ERR_ICU
    // ("ICUError") with the ICU function's name and the status name;
    // std::bad_alloc when ICU is out of memory.
    SafeRegex(const char* in_pattern, unsigned int in_flags);

    // Shares the compiled pattern; no text, no match, and ICU's default
    // backtracking limit. The copy may search on another thread.
    SafeRegex(const SafeRegex& in_other);

    // A copy (as above) with the backtracking limit of a constructed object.
    // Cheap next to compiling: the compiled pattern is shared.
    static SafeRegex* NewMatcher(const SafeRegex& in_compiled);
    SafeRegex& operator=(const SafeRegex&) = delete;

    ~SafeRegex();

    // The text of later searches. Not copied: in_text must stay alive and
    // unchanged while searches and group queries run on it.
    void SetText(const talvik_wstring& in_text);

    // Searches from in_start (-1: from the beginning of the text).
    bool Find(int in_start);

    // Matches at in_start exactly (not searching further); look-behinds and
    // word boundaries still see the text before it.
    bool LookingAt(int in_start);

    // Start, or index after the end, of a capture group (0: the whole match)
    // of the last match in code units; -1 when the group took no part.
    int GetGroupStart(int in_group);
    int GetGroupEnd(int in_group);
    bool HasGroup(int in_group);

private:
    friend struct SafeRegexTestAccess;  // the tests' road to a refused limit

    // Sets the limit; on failure closes the expression, traces the rethrow
    // and raises.
    void LimitStack(int in_limit = STACK_LIMIT);

    URegularExpression* m_regex;
};

}  // namespace Support
}  // namespace Talvik

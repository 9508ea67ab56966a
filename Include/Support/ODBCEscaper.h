// ODBCEscaper: finds the ODBC escape clauses, bare CONVERT( calls, LIKE ...
// ESCAPE and "?" markers of a SQL text outside strings, quoted names and
// comments, and rewrites each through a replacer, innermost first.
#pragma once

#include <vector>

#include "AutoPtr.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class SafeRegex;

class ODBCEscaper {
public:
    // The kind of a clause.
    enum ESC_TYPE {
        UNKNOWN = 0,
        PARAM = 1,        // "?"
        FUNC = 2,         // bare CONVERT(...)
        LIKEESCAPE = 3,   // LIKE pattern ESCAPE c, LIKE pattern {escape c}
        DATE = 4,         // {d ...}
        ESCAPE = 5,       // {escape ...} on its own
        GUID = 6,         // {guid ...}
        INTERVAL = 7,     // {interval ...}
        TIME = 8,         // {t ...}
        TIMESTAMP = 9,    // {ts ...}
        OUTERJOIN = 10,   // {oj ...}
        CALL = 11,        // {call ...}
        RESULT = 12,      // {?= call ...}
        FN = 13           // {fn ...}
    };
    static const int ESC_TYPE_COUNT = 14;

    // The kinds' names in kind order ("UNKNOWN", "PARAM", ..., "FN").
    static const char* const type_name[ESC_TYPE_COUNT];

    // Nested clauses deeper than this raise ErrorException
    // "ODBCEscapeNestingTooDeep" instead of exhausting the stack.
    static const int MAX_NESTING_DEPTH = 200;

    // Gives the native text of one clause. The pieces may be changed; the
    // escaper empties them after each finished clause (not after a marker).
    class IReplacer {
    public:
        virtual ~IReplacer() {}
        virtual talvik_wstring operator()(ESC_TYPE in_type, std::vector<talvik_wstring>& io_args) = 0;
    };

    // Compiles nothing: the clause patterns are compiled once per process,
    // at the first clause or LIKE an escaper meets (SafeRegex exceptions on
    // failure), and text without them never needs them.
    ODBCEscaper();
    ~ODBCEscaper();

    // The next stopping point at or after in_start outside strings, quoted
    // names and comments: a character of in_stops (only $ , { ? } ( ) can
    // stop), or the first letter of a word-initial CONVERT( or of the word
    // LIKE; the text length when there is none, 0 for a NULL or empty text.
    int Scan(const talvik_wstring& in_text, int in_start, const char* in_stops);

    // The rewritten text; a NULL or empty text comes back unchanged without a
    // call of the replacer. Exceptions of the replacer and of the regular
    // expressions pass through; the escaper is then ready for the next text.
    talvik_wstring Apply(IReplacer& in_replacer, const talvik_wstring& in_text);

    // Whether a plain '...' string takes backslash escapes as an E'' string
    // does (a session with standard_conforming_strings off); false at start.
    void SetBackslashQuotes(bool in_backslashQuotes) { m_backslashQuotes = in_backslashQuotes; }

protected:
    // One pass over the current text from in_start, appending to io_out;
    // returns the position after the last character it consumed.
    int Apply(IReplacer& in_replacer, int in_start, int in_depth, talvik_wstring& io_out);

    // The current text from in_start up to, not including, in_end.
    talvik_wstring SubQuery(int in_start, int in_end) const;

    // Emits one finished clause into io_out and empties the pieces.
    void DoReplace(IReplacer& in_replacer, ESC_TYPE in_type, std::vector<talvik_wstring>& io_args,
                   talvik_wstring& io_out);

private:
    ODBCEscaper(const ODBCEscaper&) = delete;
    ODBCEscaper& operator=(const ODBCEscaper&) = delete;

    int ScanCurrent(int in_start, const char* in_stops) const;
    void AppendText(talvik_wstring& io_target, int in_start, int in_end) const;

    // The matchers on the current text, made at their first use.
    SafeRegex& ClausePattern();
    SafeRegex& LikePattern();
    SafeRegex& Matcher(AutoPtr<SafeRegex>& io_matcher, bool& io_hasText, const SafeRegex& in_compiled);

    AutoPtr<SafeRegex> m_clausePattern;
    AutoPtr<SafeRegex> m_likePattern;
    // The text of the call under way (borrowed), null between calls.
    const talvik_wstring* m_text;
    // Whether a matcher searches the current text already.
    bool m_clauseHasText;
    bool m_likeHasText;
    bool m_backslashQuotes;
};

}  // namespace Support
}  // namespace Talvik

// The server's lexical rules for the runs of SQL text that hide what they
// hold: strings, quoted identifiers and comments. Every reader of statement
// text (statement cutting and counting, parameter markers, escape clauses,
// keywords) passes over these runs with the same code, so that a text is cut
// and read where the server cuts and reads it.
#pragma once

namespace Talvik {
namespace Support {
namespace SqlLexicalRules {

// What begins at a position.
enum RunKind {
    RUN_NONE,        // nothing hidden: an ordinary character
    RUN_STRING,      // '...', E'...', U&'...', B'...', X'...', $tag$...$tag$
    RUN_IDENTIFIER,  // "..." and U&"..."
    RUN_COMMENT      // -- to the end of the line, /* ... */ nested
};

struct Run {
    RunKind m_kind;
    int m_end;  // index after the run; the start position for RUN_NONE
};

// The string, quoted identifier or comment that begins at in_pos of the
// UTF-16 text in_s of in_length units. A prefixed string may be entered at
// its prefix (E, U&, B, X) or at its quote. A run that is not closed reads as
// an ordinary character (RUN_NONE): the server refuses such a text anyway,
// and the rest of it is still read. in_backslashQuotes: plain strings read a
// backslash as an escape (standard_conforming_strings off).
Run RunAt(const char16_t* in_s, int in_length, int in_pos, bool in_backslashQuotes);

// The end of the run at in_pos, or in_pos when none begins there.
inline int EndOfRun(const char16_t* in_s, int in_length, int in_pos, bool in_backslashQuotes)
{
    return RunAt(in_s, in_length, in_pos, in_backslashQuotes).m_end;
}

// From in_pos, the first position that is neither blank nor inside a
// comment (in_length when only those follow).
int SkipBlanksAndComments(const char16_t* in_s, int in_length, int in_pos);

// A unit that continues an identifier or keyword: ASCII letters, digits,
// "_", "$" and every non-ASCII unit.
bool IsIdentifierUnit(char16_t in_c);

}  // namespace SqlLexicalRules
}  // namespace Support
}  // namespace Talvik

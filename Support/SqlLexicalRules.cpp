// The server's lexical rules for strings, quoted identifiers and comments.
// Linear in the length of the run, without allocation.
#include "SqlLexicalRules.h"

#include <cstring>

namespace Talvik {
namespace Support {
namespace SqlLexicalRules {

namespace {

bool IsBlank(char16_t in_c)
{
    return in_c == ' ' || in_c == '\t' || in_c == '\n' || in_c == '\r' || in_c == '\f' || in_c == '\v';
}

bool IsTagStart(char16_t in_c)
{
    return (in_c >= 'a' && in_c <= 'z') || (in_c >= 'A' && in_c <= 'Z') || in_c == '_' || in_c >= 0x80;
}

bool IsTagUnit(char16_t in_c)
{
    return IsTagStart(in_c) || (in_c >= '0' && in_c <= '9');
}

// Nothing of an identifier stands before in_pos.
bool IsWordStart(const char16_t* in_s, int in_pos)
{
    return in_pos == 0 || !IsIdentifierUnit(in_s[in_pos - 1]);
}

bool Is(char16_t in_c, char in_upper)
{
    return in_c == in_upper || in_c == in_upper + ('a' - 'A');
}

// The end of the single-quoted string whose quote is at in_quote: a doubled
// quote stays inside, with in_backslash a backslash escapes the next unit,
// and a string that goes on after blanks holding a line break continues
// under the same rules. -1 when the first part is not closed; an unclosed
// continuation leaves the string at its last closed part.
int EndOfString(const char16_t* in_s, int in_length, int in_quote, bool in_backslash)
{
    int end = -1;
    int i = in_quote + 1;
    for (;;) {
        for (; i < in_length; ++i) {
            if (in_backslash && in_s[i] == '\\') {
                ++i;
            } else if (in_s[i] == '\'') {
                if (i + 1 < in_length && in_s[i + 1] == '\'')
                    ++i;
                else
                    break;
            }
        }
        if (i >= in_length)
            return end;
        end = i + 1;
        int j = end;
        bool lineBreak = false;
        while (j < in_length && IsBlank(in_s[j])) {
            lineBreak = lineBreak || in_s[j] == '\n' || in_s[j] == '\r';
            ++j;
        }
        if (!lineBreak || j >= in_length || in_s[j] != '\'')
            return end;
        i = j + 1;
    }
}

// The end of the double-quoted identifier whose quote is at in_quote (a
// doubled quote stays inside), or -1.
int EndOfIdentifier(const char16_t* in_s, int in_length, int in_quote)
{
    for (int i = in_quote + 1; i < in_length; ++i) {
        if (in_s[i] != '"')
            continue;
        if (i + 1 < in_length && in_s[i + 1] == '"')
            ++i;
        else
            return i + 1;
    }
    return -1;
}

// The end of the dollar-quoted string ($$...$$ or $tag$...$tag$) opened at
// in_pos, or -1. A "$" that continues a name is part of the name, and "$1"
// is a parameter: a tag does not start with a digit.
int EndOfDollarQuote(const char16_t* in_s, int in_length, int in_pos)
{
    if (!IsWordStart(in_s, in_pos))
        return -1;
    int i = in_pos + 1;
    if (i < in_length && IsTagStart(in_s[i]))
        while (i < in_length && IsTagUnit(in_s[i]))
            ++i;
    if (i >= in_length || in_s[i] != '$')
        return -1;
    const int tagLength = i + 1 - in_pos;
    for (int j = i + 1; j + tagLength <= in_length; ++j)
        if (in_s[j] == '$' && std::memcmp(in_s + j, in_s + in_pos, tagLength * sizeof(char16_t)) == 0)
            return j + tagLength;
    return -1;
}

// The end of the block comment opened at in_pos, or -1. Block comments nest
// as the server nests them: ending at the first "*/" would cut a text that
// the server reads as one statement.
int EndOfBlockComment(const char16_t* in_s, int in_length, int in_pos)
{
    int depth = 0;
    for (int i = in_pos; i + 1 < in_length;) {
        if (in_s[i] == '/' && in_s[i + 1] == '*') {
            ++depth;
            i += 2;
        } else if (in_s[i] == '*' && in_s[i + 1] == '/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return -1;
}

// The rules of a single-quoted string from what stands before its quote:
// E'' reads backslash escapes, U&'' B'' X'' never do, a plain string as the
// session says.
bool BackslashBefore(const char16_t* in_s, int in_quote, bool in_backslashQuotes)
{
    if (in_quote >= 1 && IsWordStart(in_s, in_quote - 1)) {
        const char16_t p = in_s[in_quote - 1];
        if (Is(p, 'E'))
            return true;
        if (Is(p, 'B') || Is(p, 'X'))
            return false;
    }
    if (in_quote >= 2 && in_s[in_quote - 1] == '&' && Is(in_s[in_quote - 2], 'U') &&
        IsWordStart(in_s, in_quote - 2))
        return false;
    return in_backslashQuotes;
}

Run Closed(RunKind in_kind, int in_end, int in_pos)
{
    return in_end < 0 ? Run{RUN_NONE, in_pos} : Run{in_kind, in_end};
}

}  // namespace

bool IsIdentifierUnit(char16_t in_c)
{
    return (in_c >= 'a' && in_c <= 'z') || (in_c >= 'A' && in_c <= 'Z') || (in_c >= '0' && in_c <= '9') ||
           in_c == '_' || in_c == '$' || in_c >= 0x80;
}

Run RunAt(const char16_t* in_s, int in_length, int in_pos, bool in_backslashQuotes)
{
    if (in_pos < 0 || in_pos >= in_length)
        return Run{RUN_NONE, in_pos};
    const char16_t c = in_s[in_pos];
    const char16_t next = in_pos + 1 < in_length ? in_s[in_pos + 1] : 0;
    switch (c) {
    case '\'':
        return Closed(RUN_STRING,
                      EndOfString(in_s, in_length, in_pos, BackslashBefore(in_s, in_pos, in_backslashQuotes)),
                      in_pos);
    case '"':
        return Closed(RUN_IDENTIFIER, EndOfIdentifier(in_s, in_length, in_pos), in_pos);
    case '$':
        return Closed(RUN_STRING, EndOfDollarQuote(in_s, in_length, in_pos), in_pos);
    case '-':
        if (next == '-') {
            int i = in_pos + 2;
            while (i < in_length && in_s[i] != '\n' && in_s[i] != '\r')
                ++i;
            return Run{RUN_COMMENT, i};
        }
        break;
    case '/':
        if (next == '*')
            return Closed(RUN_COMMENT, EndOfBlockComment(in_s, in_length, in_pos), in_pos);
        break;
    case 'E':
    case 'e':
    case 'B':
    case 'b':
    case 'X':
    case 'x':
        if (next == '\'' && IsWordStart(in_s, in_pos))
            return Closed(RUN_STRING,
                          EndOfString(in_s, in_length, in_pos + 1, BackslashBefore(in_s, in_pos + 1, false)),
                          in_pos);
        break;
    case 'U':
    case 'u':
        if (next == '&' && in_pos + 2 < in_length && IsWordStart(in_s, in_pos)) {
            if (in_s[in_pos + 2] == '\'')
                return Closed(RUN_STRING, EndOfString(in_s, in_length, in_pos + 2, false), in_pos);
            if (in_s[in_pos + 2] == '"')
                return Closed(RUN_IDENTIFIER, EndOfIdentifier(in_s, in_length, in_pos + 2), in_pos);
        }
        break;
    default:
        break;
    }
    return Run{RUN_NONE, in_pos};
}

int SkipBlanksAndComments(const char16_t* in_s, int in_length, int in_pos)
{
    int p = in_pos;
    while (p < in_length) {
        if (IsBlank(in_s[p])) {
            ++p;
            continue;
        }
        const Run run = RunAt(in_s, in_length, p, false);
        if (run.m_kind != RUN_COMMENT)
            break;
        p = run.m_end;
    }
    return p;
}

}  // namespace SqlLexicalRules
}  // namespace Support
}  // namespace Talvik

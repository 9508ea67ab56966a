// The ODBC escape scanner and rewriter.
//
// Plain text is skipped by the shared scanner of the server's lexical rules
// (standard, E'' and U&'' strings, dollar quotes, quoted names, nested block
// comments), plus back-quoted names; it runs in linear time and constant
// memory whatever the length of a run. The clause and LIKE forms are matched
// by regular expressions anchored where the scanner stopped.
#include "ODBCEscaper.h"

#include <cstring>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "ErrorException.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "SafeRegex.h"
#include "SqlLexicalRules.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {

const char* const ODBCEscaper::type_name[ODBCEscaper::ESC_TYPE_COUNT] = {
    "UNKNOWN", "PARAM",    "FUNC",     "LIKEESCAPE", "DATE", "ESCAPE", "GUID",
    "INTERVAL", "TIME",    "TIMESTAMP", "OUTERJOIN", "CALL", "RESULT", "FN"};

namespace {

// Case-insensitive, free-spacing, multi-line.
const unsigned int PATTERN_FLAGS = 14;

// Tried right after an opening brace. Group 1: the clause from its keyword;
// group 2: the value of a value clause; group 3: a procedure or function
// name; group 4: the "(" or "}" after the name. The value's character run is
// possessive and the name atomic: both match what their backtracking forms
// would, without the quadratic or exponential retries on a failing clause.
const char* const CLAUSE_PATTERN = R"RX( \s* (  (?:    (?: d | escape | guid | interval | ts | t ) \s*     ( (?: - \s* )?      ' [^']* '      [-().,:/\s\w]*+    )  ) \s* [}]| oj | (?: call | fn | [?] \s* = \s* call ) \s* ((?> (?: [\w.]+ | " [^"]* " | ` [^`]* ` | \[ [^\]]* \]  ) (?:  \s* [.] \s* (?: [\w.]+ | " [^"]* " | ` [^`]* ` | \[ [^\]]* \]  ))* )) \s*   ( [(] |[}] )) \s* )RX";

// Tried at the keyword LIKE. Group 2: the pattern operand; group 3 the escape
// operand written as ESCAPE x, group 4 written as {ESCAPE x}.
const char* const LIKE_PATTERN = R"RX((LIKE \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ ) \s* (?: ESCAPE \b \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ )| \{ \s* ESCAPE \b \s* ( (?: ' [^']* ' )+ | \? | (?: " [^"]* " )+ ) \s* \} )))RX";

// The patterns, compiled at the first clause or LIKE of the process; each
// escaper searches with matchers of its own made from them. Compiled once,
// not per escaper: compiling them costs more than escaping a small statement,
// while a matcher shares the compiled form and searches on its own thread.
struct CompiledPatterns {
    SafeRegex m_clause{CLAUSE_PATTERN, PATTERN_FLAGS};
    SafeRegex m_like{LIKE_PATTERN, PATTERN_FLAGS};
};

const CompiledPatterns& Compiled()
{
    static const CompiledPatterns patterns;
    return patterns;
}

// The passes' states and their stop sets.
enum State { STATE_INIT, STATE_ARGS, STATE_OJ, STATE_JUNK };
const char* const STATE_NAME[] = {"init", "args", "oj", "junk"};
const char* const STATE_STOPS[] = {"?{", ",)(}?{", "{}?", "}"};

// Plain text ------------------------------------------------------------------

// The regular-expression word characters (\w).
bool IsWordChar(UChar32 in_c)
{
    if (in_c < 0x80)
        return (in_c >= 'a' && in_c <= 'z') || (in_c >= 'A' && in_c <= 'Z') ||
               (in_c >= '0' && in_c <= '9') || in_c == '_';
    if (in_c == 0x200C || in_c == 0x200D)
        return true;
    if (u_hasBinaryProperty(in_c, UCHAR_ALPHABETIC))
        return true;
    const int8_t type = u_charType(in_c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
           type == U_COMBINING_SPACING_MARK || type == U_DECIMAL_DIGIT_NUMBER ||
           type == U_CONNECTOR_PUNCTUATION;
}

// A word begins at in_pos (nothing, or a non-word character, before it).
bool IsWordStart(const char16_t* in_s, int in_pos)
{
    if (in_pos <= 0)
        return true;
    UChar32 c;
    int i = in_pos;
    U16_PREV(in_s, 0, i, c);
    return !IsWordChar(c);
}

bool IsWordCharAt(const char16_t* in_s, int in_length, int in_pos)
{
    if (in_pos >= in_length)
        return false;
    UChar32 c;
    int i = in_pos;
    U16_NEXT(in_s, i, in_length, c);
    return IsWordChar(c);
}

char16_t LowerAscii(char16_t in_c)
{
    return (in_c >= 'A' && in_c <= 'Z') ? static_cast<char16_t>(in_c + ('a' - 'A')) : in_c;
}

// The lower-case ASCII word in_word at in_pos, in any case.
bool HasWordAt(const char16_t* in_s, int in_length, int in_pos, const char* in_word)
{
    const int n = static_cast<int>(strlen(in_word));
    if (in_length - in_pos < n)
        return false;
    for (int i = 0; i < n; ++i)
        if (LowerAscii(in_s[in_pos + i]) != in_word[i])
            return false;
    return true;
}

// A word-initial CONVERT directly followed by "(", or the word LIKE.
bool IsKeywordAt(const char16_t* in_s, int in_length, int in_pos)
{
    if (!IsWordStart(in_s, in_pos))
        return false;
    if (HasWordAt(in_s, in_length, in_pos, "convert("))
        return true;
    return HasWordAt(in_s, in_length, in_pos, "like") &&
           !IsWordCharAt(in_s, in_length, in_pos + 4);
}

int FindUnit(const char16_t* in_s, int in_length, int in_from, char16_t in_unit)
{
    for (int i = in_from; i < in_length; ++i)
        if (in_s[i] == in_unit)
            return i;
    return -1;
}

// A unit that begins a name or keyword: a letter, "_" or any non-ASCII unit
// (not a digit or "$").
bool IsIdentifierStart(char16_t in_c)
{
    return (in_c >= 'a' && in_c <= 'z') || (in_c >= 'A' && in_c <= 'Z') || in_c == '_' || in_c >= 0x80;
}

// From in_pos, skips everything of no interest: strings, quoted names and
// comments (by the server's lexical rules, shared with every other reader of
// statement text), names (with any "$" and digits inside them) and ordinary
// characters. Returns the position of one of $ , { ? } ( ), of the first
// letter of a keyword, or the length. An unclosed
// quote or comment opener counts as an ordinary character. With
// in_backslashQuotes a plain string reads as an E'' string.
int SkipPlainText(const char16_t* in_s, int in_length, int in_pos, bool in_backslashQuotes)
{
    int p = in_pos;
    while (p < in_length) {
        const int end = SqlLexicalRules::EndOfRun(in_s, in_length, p, in_backslashQuotes);
        if (end != p) {
            p = end;
            continue;
        }
        const char16_t c = in_s[p];
        switch (c) {
        case '$':
        case ',':
        case '{':
        case '?':
        case '}':
        case '(':
        case ')':
            return p;
        case '`': {
            // Back-quoted names hide their text too (the server refuses a
            // back quote anywhere else). Brackets are not name quotes: in the
            // server's SQL they are array subscripts and constructors, whose
            // markers are parameters.
            const int close = FindUnit(in_s, in_length, p + 1, c);
            p = close < 0 ? p + 1 : close + 1;
            continue;
        }
        case 'c':
        case 'C':
        case 'l':
        case 'L':
            if (IsKeywordAt(in_s, in_length, p))
                return p;
            break;
        default:
            break;
        }
        if (IsIdentifierStart(c)) {
            // A name goes on over "$" and digits, as the server reads it: a
            // "$1" inside it is part of the name, never a marker.
            do
                ++p;
            while (p < in_length && SqlLexicalRules::IsIdentifierUnit(in_s[p]));
            continue;
        }
        ++p;
    }
    return in_length;
}

bool IsAsciiLetter(char16_t in_c)
{
    return (in_c >= 'a' && in_c <= 'z') || (in_c >= 'A' && in_c <= 'Z');
}

bool EndsWithLetterOrDigit(const talvik_wstring& in_text)
{
    const int length = in_text.GetLength();
    return length > 0 && in_text.IsAlphaNumeric(length - 1);
}

// The kind named by the first characters of a recognised clause; UNKNOWN when
// case folding matched a keyword through a character outside ASCII.
ODBCEscaper::ESC_TYPE KindOfClause(const char16_t* in_s, int in_length, int in_keyword)
{
    const char16_t next = in_keyword + 1 < in_length ? LowerAscii(in_s[in_keyword + 1]) : 0;
    switch (LowerAscii(in_s[in_keyword])) {
    case 'd': return ODBCEscaper::DATE;
    case 'e': return ODBCEscaper::ESCAPE;
    case 'g': return ODBCEscaper::GUID;
    case 'i': return ODBCEscaper::INTERVAL;
    case 't': return next == 's' ? ODBCEscaper::TIMESTAMP : ODBCEscaper::TIME;
    case 'o': return ODBCEscaper::OUTERJOIN;
    case 'c': return ODBCEscaper::CALL;
    case '?': return ODBCEscaper::RESULT;
    case 'f': return ODBCEscaper::FN;
    default: return ODBCEscaper::UNKNOWN;
    }
}

std::string Narrow(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(ENC_UTF_8);
}

// Clears the escaper's borrowed text however the call ends.
struct ResetText {
    const talvik_wstring*& m_text;
    bool& m_clauseHasText;
    bool& m_likeHasText;
    ~ResetText()
    {
        m_text = nullptr;
        m_clauseHasText = m_likeHasText = false;
    }
};

}  // namespace

ODBCEscaper::ODBCEscaper()
    : m_text(nullptr), m_clauseHasText(false), m_likeHasText(false), m_backslashQuotes(false)
{
}

ODBCEscaper::~ODBCEscaper() {}

SafeRegex& ODBCEscaper::Matcher(AutoPtr<SafeRegex>& io_matcher, bool& io_hasText,
                                const SafeRegex& in_compiled)
{
    if (io_matcher.IsNull())
        io_matcher.Attach(SafeRegex::NewMatcher(in_compiled));
    if (!io_hasText) {
        io_matcher->SetText(*m_text);
        io_hasText = true;
    }
    return *io_matcher;
}

SafeRegex& ODBCEscaper::ClausePattern()
{
    return Matcher(m_clausePattern, m_clauseHasText, Compiled().m_clause);
}

SafeRegex& ODBCEscaper::LikePattern()
{
    return Matcher(m_likePattern, m_likeHasText, Compiled().m_like);
}

int ODBCEscaper::Scan(const talvik_wstring& in_text, int in_start, const char* in_stops)
{
    if (in_text.GetLength() == 0)
        return 0;
    m_text = &in_text;
    ResetText reset{m_text, m_clauseHasText, m_likeHasText};
    const int result = ScanCurrent(in_start, in_stops ? in_stops : "");
    if (talvik_trace_enabled(3))
        TALVIK_TRACE(3, "%d [%s] => %d", in_start, in_stops ? in_stops : "", result);
    return result;
}

int ODBCEscaper::ScanCurrent(int in_start, const char* in_stops) const
{
    const char16_t* s = m_text->GetConstBuffer();
    const int length = m_text->GetLength();
    int p = in_start < 0 ? 0 : in_start;
    for (;;) {
        p = SkipPlainText(s, length, p, m_backslashQuotes);
        if (p >= length)
            return length;
        const char16_t c = s[p];
        if (IsAsciiLetter(c) || std::strchr(in_stops, static_cast<char>(c)))
            return p;
        ++p;
    }
}

talvik_wstring ODBCEscaper::Apply(IReplacer& in_replacer, const talvik_wstring& in_text)
{
    if (in_text.GetLength() == 0)
        return in_text;
    m_text = &in_text;
    ResetText reset{m_text, m_clauseHasText, m_likeHasText};
    if (talvik_trace_enabled(3)) {
        TALVIK_TRACE(3, "< [%s] bytes=%d", Narrow(in_text).c_str(), in_text.GetLengthInBytes());
        if (talvik_trace_enabled(4))
            talvik_tdump(4, __func__, __FILE__, __LINE__, in_text.GetConstBuffer(),
                         in_text.GetLengthInBytes(), "input");
    }
    // A text without markers or escapes comes back as it is; the traced
    // path is kept for its lines.
    if (!talvik_trace_enabled(3) && ScanCurrent(0, STATE_STOPS[STATE_INIT]) >= in_text.GetLength())
        return in_text;
    talvik_wstring out("");
    const int end = Apply(in_replacer, 0, 0, out);
    if (talvik_trace_enabled(3))
        TALVIK_TRACE(3, "> %d/%d [%s]", end, in_text.GetLength(), Narrow(out).c_str());
    return out;
}

talvik_wstring ODBCEscaper::SubQuery(int in_start, int in_end) const
{
    return m_text->Substr(in_start, in_end - in_start);
}

void ODBCEscaper::AppendText(talvik_wstring& io_target, int in_start, int in_end) const
{
    if (in_end > in_start)
        io_target += SubQuery(in_start, in_end);
}

void ODBCEscaper::DoReplace(IReplacer& in_replacer, ESC_TYPE in_type,
                            std::vector<talvik_wstring>& io_args, talvik_wstring& io_out)
{
    for (size_t i = 1; i < io_args.size(); ++i)
        io_args[i].LTrim();
    if (EndsWithLetterOrDigit(io_out))
        io_out += talvik_wstring(" ");
    if (talvik_trace_enabled(3))
        TALVIK_TRACE(3, "%s with %d pieces", type_name[in_type], static_cast<int>(io_args.size()));
    io_out += in_replacer(in_type, io_args);
    io_args.clear();
}

int ODBCEscaper::Apply(IReplacer& in_replacer, int in_start, int in_depth, talvik_wstring& io_out)
{
    if (in_depth > MAX_NESTING_DEPTH) {
        TALVIK_THROW(ErrorException(
            DIAG_GENERAL_ERROR, SUPPORT_ERROR, talvik_wstring("ODBCEscapeNestingTooDeep"),
            std::vector<talvik_wstring>{NumberConverter::ConvertInt32ToWString(MAX_NESTING_DEPTH)}));
    }
    const talvik_wstring& text = *m_text;
    const char16_t* s = text.GetConstBuffer();
    const int length = text.GetLength();

    State state = STATE_INIT;
    ESC_TYPE kind = UNKNOWN;
    std::vector<talvik_wstring> args;
    int round = 0;
    talvik_wstring trailing("");
    // Where the clause being collected begins: a text that ends inside it
    // keeps it verbatim from there.
    int clauseStart = in_start;
    int pos = in_start;

    // Plain text goes to the output, to the last piece or to the trailing text.
    auto target = [&]() -> talvik_wstring& {
        if (state == STATE_INIT)
            return io_out;
        if (state == STATE_JUNK)
            return trailing;
        if (args.empty())  // a replacer emptied the pieces of a clause
            args.push_back(talvik_wstring(""));
        return args.back();
    };

    for (;;) {
        const int h = ScanCurrent(pos, STATE_STOPS[state]);
        AppendText(target(), pos, h);
        if (h >= length) {
            if (state != STATE_INIT && in_depth == 0)
                AppendText(io_out, clauseStart, length);
            if (talvik_trace_enabled(3))
                TALVIK_TRACE(3, "end of text in state %s at depth %d", STATE_NAME[state], in_depth);
            return length;
        }
        const char16_t c = s[h];

        if (IsAsciiLetter(c)) {
            if (state != STATE_INIT) {
                // A keyword inside a clause is a clause of its own in the
                // current piece.
                if (state == STATE_ARGS)
                    TALVIK_ASSERT(round > 0);
                pos = Apply(in_replacer, h, in_depth + 1, target());
                continue;
            }
            if (c == 'L' || c == 'l') {
                SafeRegex& like = LikePattern();
                if (!like.LookingAt(h)) {
                    io_out += talvik_wstring("LIKE");
                    pos = h + 4;
                    if (in_depth > 0)
                        return pos;
                    continue;
                }
                const int patternStart = like.GetGroupStart(2);
                const int patternEnd = like.GetGroupEnd(2);
                const int escapeGroup = like.HasGroup(3) ? 3 : 4;
                const int escapeStart = like.GetGroupStart(escapeGroup);
                const int escapeEnd = like.GetGroupEnd(escapeGroup);
                const int end = like.GetGroupEnd(0);
                AppendText(io_out, h, patternStart);
                args.clear();
                talvik_wstring pattern = SubQuery(patternStart, patternEnd);
                if (pattern == talvik_wstring("?"))
                    pattern = in_replacer(PARAM, args);
                talvik_wstring escape = SubQuery(escapeStart, escapeEnd);
                if (escape == talvik_wstring("?"))
                    escape = in_replacer(PARAM, args);
                args.clear();
                args.push_back(pattern);
                args.push_back(escape);
                DoReplace(in_replacer, LIKEESCAPE, args, io_out);
                pos = end;
                kind = LIKEESCAPE;
                if (in_depth > 0)
                    return pos;
                continue;
            }
            TALVIK_ASSERT(round == 0);
            int paren = h;
            while (s[paren] != '(')
                ++paren;
            args.clear();
            args.push_back(SubQuery(h, paren).RTrim());
            args.push_back(talvik_wstring(""));
            clauseStart = h;
            pos = paren + 1;
            round = 1;
            kind = FUNC;
            state = STATE_ARGS;
            continue;
        }

        pos = h + 1;
        switch (c) {
        case '(':
            ++round;
            target() += talvik_wstring("(");
            break;
        case ')':
            --round;
            if (state == STATE_ARGS && round <= 0) {
                if (kind > OUTERJOIN) {
                    state = STATE_JUNK;
                } else {
                    DoReplace(in_replacer, kind, args, io_out);
                    round = 0;
                    if (in_depth > 0)
                        return pos;
                    state = STATE_INIT;
                }
            } else {
                target() += talvik_wstring(")");
            }
            break;
        case ',':
            if (round == 1)
                args.push_back(talvik_wstring(""));
            else
                target() += talvik_wstring(",");
            break;
        case '?': {
            talvik_wstring replacement = in_replacer(PARAM, args);
            target() += replacement;
            break;
        }
        case '{': {
            if (state == STATE_ARGS || state == STATE_OJ) {
                pos = Apply(in_replacer, h, in_depth + 1, target());
                break;
            }
            SafeRegex& matcher = ClausePattern();
            ESC_TYPE clause = UNKNOWN;
            if (matcher.LookingAt(pos)) {
                clause = KindOfClause(s, length, matcher.GetGroupStart(1));
                // The groups must agree with the kind the keyword names.
                if ((clause <= TIMESTAMP && !matcher.HasGroup(2)) ||
                    (clause > OUTERJOIN && !matcher.HasGroup(3)))
                    clause = UNKNOWN;
            }
            if (clause == UNKNOWN) {
                if (talvik_trace_enabled(3))
                    TALVIK_TRACE(3, "unknown clause at %d", h);
                AppendText(io_out, h, length);
                return length;
            }
            const int end = matcher.GetGroupEnd(0);
            args.clear();
            if (clause <= TIMESTAMP) {
                args.push_back(
                    SubQuery(matcher.GetGroupStart(2), matcher.GetGroupEnd(2)));
                if (EndsWithLetterOrDigit(io_out))
                    io_out += talvik_wstring(" ");
                if (talvik_trace_enabled(3))
                    TALVIK_TRACE(3, "%s", type_name[clause]);
                io_out += in_replacer(clause, args);
                kind = clause;
                if (in_depth > 0)
                    return end;
                args.clear();
                pos = end;
                break;
            }
            clauseStart = h;
            kind = clause;
            if (clause == OUTERJOIN) {
                args.push_back(talvik_wstring(""));
                state = STATE_OJ;
                pos = end;
                break;
            }
            args.push_back(
                SubQuery(matcher.GetGroupStart(3), matcher.GetGroupEnd(3)));
            state = STATE_ARGS;
            if (s[matcher.GetGroupStart(4)] == '}') {
                pos = matcher.GetGroupStart(4);
            } else {
                args.push_back(talvik_wstring(""));
                round = 1;
                pos = end;
            }
            break;
        }
        case '}':
            DoReplace(in_replacer, kind, args, io_out);
            io_out += trailing;
            trailing = talvik_wstring("");
            round = 0;
            if (in_depth > 0)
                return pos;
            state = STATE_INIT;
            break;
        default:
            // A stop character the state does not act on ($ in a caller's set).
            target() += SubQuery(h, pos);
            break;
        }
    }
}

}  // namespace Support
}  // namespace Talvik

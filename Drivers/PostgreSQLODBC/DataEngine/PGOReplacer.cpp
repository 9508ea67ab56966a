// The escape replacer: ODBC escape clauses, scalar functions, procedure calls,
// interval literals and parameter markers written in the server's SQL.
//
// Function names, units and type names are compared and re-cased over ASCII
// only: under a Turkish or Azerbaijani process locale "ifnull" and "IFNULL"
// must still match, and "MINUTE" must lower to "minute".
#include "PGOReplacer.h"

#include <cstdio>

#include "ErrorException.h"
#include "PGOError.h"
#include "PGOMessageComponent.h"
#include "PGOUtils.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::ODBCEscaper;
using Support::talvik_wstring;

namespace {

// Prefixes of the plain literals, indexed by kind minus DATE.
const char* const keyword[] = {"DATE ", "ESCAPE ", "", "", "TIME ", "TIMESTAMP "};

char16_t UpperAscii(char16_t in_c)
{
    return (in_c >= 'a' && in_c <= 'z') ? static_cast<char16_t>(in_c - ('a' - 'A')) : in_c;
}

char16_t LowerAscii(char16_t in_c)
{
    return (in_c >= 'A' && in_c <= 'Z') ? static_cast<char16_t>(in_c + ('a' - 'A')) : in_c;
}

int Length(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? 0 : in_text.GetLength();
}

// in_text from in_start equals the ASCII word in_word in any case (and, when
// in_whole, ends there).
bool MatchesAt(const talvik_wstring& in_text, int in_start, const char* in_word, bool in_whole)
{
    const int length = Length(in_text);
    const char16_t* s = length > 0 ? in_text.GetConstBuffer() : nullptr;
    int i = 0;
    for (; in_word[i]; ++i) {
        if (in_start + i >= length || UpperAscii(s[in_start + i]) != UpperAscii(in_word[i]))
            return false;
    }
    return !in_whole || in_start + i == length;
}

bool EqualsNoCase(const talvik_wstring& in_text, const char* in_word)
{
    return MatchesAt(in_text, 0, in_word, true);
}

talvik_wstring LowerAsciiCopy(const talvik_wstring& in_text)
{
    talvik_wstring out("");
    const int length = Length(in_text);
    if (length == 0)
        return out;
    talvik_wstring copy(in_text);
    char16_t* s = copy.GetWritableBuffer();
    for (int i = 0; i < length; ++i)
        s[i] = LowerAscii(s[i]);
    copy.ReleaseWritableBuffer(length * 2);
    return copy;
}

talvik_wstring W(const char* in_text)
{
    return talvik_wstring(in_text);
}

// "(" + x + ")::text".
talvik_wstring CastAsText(const talvik_wstring& in_argument)
{
    return W("(") + in_argument + W(")::text");
}

// A quoted literal or NULL: EXTRACT needs to be told it is a time. The
// argument's trailing blanks do not count: EXTRACT of an untyped literal is
// ambiguous on the server, blanks or not.
bool DoesRequireCastToTime(const talvik_wstring& in_argument)
{
    talvik_wstring x(in_argument);
    x.RTrim();
    const int length = Length(x);
    if (length >= 2 && x.CodeUnitAt(0) == '\'' && x.CodeUnitAt(length - 1) == '\'')
        return true;
    return EqualsNoCase(x, "null");
}

// name + "(" + arguments joined with ", " + ")".
talvik_wstring Generic(const talvik_wstring& in_name, const std::vector<talvik_wstring>& in_args)
{
    talvik_wstring out(in_name);
    out += W("(");
    if (in_args.size() > 1)
        out += talvik_wstring::Join(in_args.begin() + 1, in_args.end(), W(", "));
    out += W(")");
    return out;
}

void CastArgumentsToText(std::vector<talvik_wstring>& io_args)
{
    for (size_t i = 1; i < io_args.size(); ++i)
        io_args[i] = CastAsText(io_args[i]);
}

// LOCATE(x, y[, start]).
talvik_wstring Locate(std::vector<talvik_wstring>& io_args)
{
    const talvik_wstring x = CastAsText(io_args[1]);
    const talvik_wstring y = CastAsText(io_args[2]);
    const talvik_wstring whole = W("POSITION(") + x + W(" IN ") + y + W(")");
    if (io_args.size() == 3)
        return whole;
    talvik_wstring& z = io_args[3];
    z.LTrim();
    z.RTrim();
    if (z == W("1"))
        return whole;
    const talvik_wstring part = W("POSITION(") + x + W(" IN SUBSTRING( ") + y + W(" FROM ") + z + W("))");
    return W("CASE WHEN ") + z + W(" <= 1 THEN ") + whole + W(" WHEN ") + part + W(" = 0 THEN 0") +
           W(" ELSE ") + z + W(" + ") + part + W(" - 1 END");
}

// The unit of TIMESTAMPDIFF and TIMESTAMPADD: the argument without its
// SQL_TSI_ prefix; false when the argument is too short to hold one.
bool TimestampUnit(talvik_wstring& io_argument, talvik_wstring& out_unit)
{
    io_argument.RTrim();
    if (Length(io_argument) < 8)
        return false;
    out_unit = io_argument.Substr(8);
    return true;
}

talvik_wstring TimestampDiff(std::vector<talvik_wstring>& io_args)
{
    static const char* const units[][2] = {
        {"SECOND", "second"}, {"MINUTE", "minute"}, {"HOUR", "hour"},   {"DAY", "day"},
        {"WEEK", "week"},     {"MONTH", "month"},   {"YEAR", "year"},   {"QUARTER", "qtr"},
        {"FRAC_SECOND", "microsecond"}};
    talvik_wstring unit;
    if (TimestampUnit(io_args[1], unit)) {
        for (const auto& u : units) {
            if (EqualsNoCase(unit, u[0]))
                return W("DATEDIFF(") + W(u[1]) + W(",") + io_args[2] + W(",") + io_args[3] + W(")");
        }
    }
    return Generic(io_args[0], io_args);
}

talvik_wstring TimestampAdd(std::vector<talvik_wstring>& io_args)
{
    talvik_wstring unit;
    if (!TimestampUnit(io_args[1], unit))
        return Generic(io_args[0], io_args);
    // ASCII lowering: a Turkish locale would make "MINUTE" a word the server
    // does not know.
    const talvik_wstring name = EqualsNoCase(unit, "FRAC_SECOND") ? W("microsecond") : LowerAsciiCopy(unit);
    return W("DATEADD(") + name + W(",") + io_args[2] + W(",") + io_args[3] + W(")");
}

talvik_wstring Convert(std::vector<talvik_wstring>& io_args)
{
    talvik_wstring& y = io_args[2];
    y.RTrim();
    if (Length(y) < 4)
        return Generic(io_args[0], io_args);
    talvik_wstring type = y.Substr(4);
    static const char* const renamed[][2] = {
        {"BINARY", "BYTEA"}, {"DOUBLE", "DOUBLE PRECISION"}, {"LONGVARCHAR", "TEXT"}};
    static const char* const renamedWide[][2] = {
        {"VARBINARY", "BYTEA"}, {"WCHAR", "CHAR"}, {"WLONGVARCHAR", "TEXT"}, {"WVARCHAR", "VARCHAR"}};
    bool done = false;
    for (const auto& r : renamed) {
        if (!done && EqualsNoCase(type, r[0])) {
            type = W(r[1]);
            done = true;
        }
    }
    if (!done && MatchesAt(type, 0, "TYPE_", false)) {
        type = type.Substr(5);
        done = true;
    }
    for (const auto& r : renamedWide) {
        if (!done && EqualsNoCase(type, r[0])) {
            type = W(r[1]);
            done = true;
        }
    }
    if (!done && MatchesAt(type, 0, "INTERVAL", false))
        type.Replace(W("_"), W(" "));
    return W("CAST(") + io_args[1] + W(" AS ") + type + W(" )");
}

// Interval literals -----------------------------------------------------------

const char* const UNIT_NAMES[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
const int UNIT_COUNT = 6;

bool IsBlank(char16_t in_c)
{
    return in_c == ' ' || in_c == '\t' || in_c == '\n' || in_c == '\r' || in_c == '\f' || in_c == '\v';
}

bool IsLetter(char16_t in_c)
{
    return (in_c >= 'a' && in_c <= 'z') || (in_c >= 'A' && in_c <= 'Z') || in_c == '_';
}

enum QualifierKind {
    QUALIFIER_RANGE,    // one unit, or "a TO b" with a before b
    QUALIFIER_MISFIT,   // units and TO only, but no range of them (HOUR TO DAY, none)
    QUALIFIER_UNKNOWN,  // a word or sign that no qualifier holds
};

// The unit range of a qualifier: one unit, or "a TO b" with a before b, each
// unit possibly followed by a bracketed precision.
QualifierKind ParseQualifier(const talvik_wstring& in_qualifier, int& out_first, int& out_last)
{
    const int length = Length(in_qualifier);
    std::vector<talvik_wstring> words;
    for (int i = 0; i < length;) {
        const char16_t c = in_qualifier.CodeUnitAt(i);
        if (IsBlank(c)) {
            ++i;
        } else if (c == '(') {
            // A precision follows a unit.
            if (words.empty())
                return QUALIFIER_UNKNOWN;
            while (i < length && in_qualifier.CodeUnitAt(i) != ')')
                ++i;
            if (i >= length)
                return QUALIFIER_UNKNOWN;
            ++i;
        } else if (IsLetter(c)) {
            const int start = i;
            while (i < length && IsLetter(in_qualifier.CodeUnitAt(i)))
                ++i;
            words.push_back(in_qualifier.Substr(start, i - start));
        } else {
            return QUALIFIER_UNKNOWN;
        }
    }
    auto unitOf = [](const talvik_wstring& in_word) {
        for (int k = 0; k < UNIT_COUNT; ++k)
            if (EqualsNoCase(in_word, UNIT_NAMES[k]))
                return k;
        return -1;
    };
    // A word the server would read as a column alias ('1' bogus) must not
    // be dropped silently.
    for (const talvik_wstring& word : words)
        if (unitOf(word) < 0 && !EqualsNoCase(word, "TO"))
            return QUALIFIER_UNKNOWN;
    if (words.size() == 1) {
        out_first = out_last = unitOf(words[0]);
        return out_first >= 0 ? QUALIFIER_RANGE : QUALIFIER_MISFIT;
    }
    if (words.size() != 3 || !EqualsNoCase(words[1], "TO"))
        return QUALIFIER_MISFIT;
    out_first = unitOf(words[0]);
    out_last = unitOf(words[2]);
    return out_first >= 0 && out_last > out_first ? QUALIFIER_RANGE : QUALIFIER_MISFIT;
}

// The separator that ends the value of unit k at or after in_from, or -1.
int FindSeparator(const talvik_wstring& in_value, int in_from, int in_unit)
{
    int at = -1;
    if (in_unit == 0)
        at = in_value.Find(W("-"), in_from);
    else if (in_unit == 3 || in_unit == 4)
        at = in_value.Find(W(":"), in_from);
    if (at < 0)
        at = in_value.Find(W(" "), in_from);
    return at;
}

// -'1 02' DAY TO HOUR gives interval '-1 DAY -02 HOUR': one value per unit of
// the range, the literal's sign (before or inside the quote) on each, since
// the server reads a sign on the first unit alone as that unit's only (and
// '-1 DAY 02 HOUR' is 22 hours back, not 26). A
// literal whose range or separators do not fit goes out after INTERVAL as it
// stands, its sign moved inside the quote.
talvik_wstring RewriteInterval(const talvik_wstring& in_literal)
{
    const int open = in_literal.Find(W("'"), 0);
    const int close = open < 0 ? -1 : in_literal.FindLast(W("'"), 0);
    if (open < 0 || close <= open)
        return W("INTERVAL ") + in_literal;
    bool negative = in_literal.Substr(0, open).Find(W("-"), 0) >= 0;
    const talvik_wstring unchanged =
        negative ? W("'-") + in_literal.Substr(open + 1) : in_literal.Substr(open);

    int first = -1;
    int last = -1;
    const talvik_wstring qualifier = in_literal.Substr(close + 1);
    switch (ParseQualifier(qualifier, first, last)) {
    case QUALIFIER_RANGE:
        break;
    case QUALIFIER_MISFIT:
        return W("INTERVAL ") + unchanged;
    case QUALIFIER_UNKNOWN: {
        talvik_wstring shown = qualifier;
        shown.Trim();
        TALVIK_THROW(Support::ErrorException(
            Support::DIAG_SYNTAX_ERR_OR_ACCESS_VIOLATION, PGO_COMPONENT_ID,
            talvik_wstring("PGOIntervalQualifierError"), std::vector<talvik_wstring>{shown}, -1,
            -1));
    }
    }

    talvik_wstring value = in_literal.Substr(open + 1, close - open - 1);
    int start = 0;
    while (start < Length(value) && IsBlank(value.CodeUnitAt(start)))
        ++start;
    if (start < Length(value) && value.CodeUnitAt(start) == '-') {
        negative = !negative;
        ++start;
    }
    value = value.Substr(start);

    std::vector<talvik_wstring> slots;
    int g = 0;
    for (int k = first; k < last; ++k) {
        const int separator = FindSeparator(value, g, k);
        if (separator < 0)
            return W("INTERVAL ") + unchanged;
        slots.push_back(value.Substr(g, separator - g));
        g = separator + 1;
    }
    slots.push_back(value.Substr(g));

    talvik_wstring out("interval '");
    for (int k = first; k <= last; ++k) {
        if (k > first)
            out += W(" ");
        if (negative)
            out += W("-");
        out += slots[k - first] + W(" ") + W(UNIT_NAMES[k]);
    }
    out += W("'");
    return out;
}

[[noreturn]] void ThrowTooManyMarkers()
{
    char text[96];
    std::snprintf(text, sizeof(text), "The statement has more than %d parameter markers.",
                  PGOReplacer::MAX_PARAMS);
    PGOUtils::ThrowPGOError(PGOError(W(text), "HY000", CONN_OK, std::string(), false),
                            "PGOPrepareError");
}

}  // namespace

PGOReplacer::PGOReplacer() : m_numParams(0), m_oneOutputParamOnly(false), m_replaceParameters(true) {}

PGOReplacer::~PGOReplacer() {}

void PGOReplacer::Reset()
{
    m_numParams = 0;
    m_oneOutputParamOnly = false;
    m_replaceParameters = true;
}

talvik_wstring PGOReplacer::CastPart(const talvik_wstring& in_argument, const std::string& in_field)
{
    return W("CAST(EXTRACT(") + talvik_wstring(in_field) + W(" FROM ") + in_argument + W(") AS INTEGER)");
}

talvik_wstring PGOReplacer::operator()(ODBCEscaper::ESC_TYPE in_type, std::vector<talvik_wstring>& io_args)
{
    switch (in_type) {
    case ODBCEscaper::PARAM: {
        if (!m_replaceParameters)
            return W("?");
        if (m_numParams >= MAX_PARAMS)
            ThrowTooManyMarkers();
        ++m_numParams;
        char text[99];
        std::snprintf(text, sizeof(text), "($%d)", static_cast<int>(m_numParams));
        return W(text);
    }
    case ODBCEscaper::FUNC:
        if (io_args.empty())
            return W("");
        return Generic(io_args[0], io_args);
    case ODBCEscaper::LIKEESCAPE:
        if (io_args.size() < 2)
            break;
        return io_args[0] + W(" ESCAPE ") + io_args[1];
    case ODBCEscaper::DATE:
    case ODBCEscaper::ESCAPE:
    case ODBCEscaper::TIME:
    case ODBCEscaper::TIMESTAMP:
        if (io_args.empty())
            break;
        return W(keyword[in_type - ODBCEscaper::DATE]) + io_args[0];
    case ODBCEscaper::GUID:
        if (io_args.empty())
            break;
        return io_args[0] + W("::UUID ");
    case ODBCEscaper::INTERVAL:
        if (io_args.empty())
            break;
        return RewriteInterval(io_args[0]);
    case ODBCEscaper::OUTERJOIN:
        return W("(") + talvik_wstring::Join(io_args.begin(), io_args.end(), W(" ")) + W(")");
    case ODBCEscaper::CALL:
    case ODBCEscaper::RESULT: {
        m_oneOutputParamOnly = in_type == ODBCEscaper::RESULT;
        IReplacer& self = *this;
        return W("CALL ") + self(ODBCEscaper::FN, io_args);
    }
    case ODBCEscaper::FN:
        if (io_args.empty())
            break;
        return ReplaceFunction(io_args);
    default:
        break;
    }
    // UNKNOWN, a clause without its pieces, or a kind the escaper does not
    // name: the text says so and the server rejects it.
    const int kind = static_cast<int>(in_type);
    if (kind >= 0 && kind < ODBCEscaper::ESC_TYPE_COUNT)
        return W("PGOReplacer undefined case: ") + W(ODBCEscaper::type_name[kind]);
    char text[64];
    std::snprintf(text, sizeof(text), "PGOReplacer undefined case: %d", kind);
    return W(text);
}

talvik_wstring PGOReplacer::ReplaceFunction(std::vector<talvik_wstring>& io_args)
{
    if (io_args.size() == 1)
        return io_args[0];
    const talvik_wstring& name = io_args[0];
    const size_t n = io_args.size() - 1;
    talvik_wstring& x = io_args[1];

    // Renamed, arguments as they are.
    static const char* const renamed[][2] = {
        {"CEILING", "CEIL"},   {"CHAR", "CHR"},        {"IFNULL", "COALESCE"}, {"LOG10", "LOG"},
        {"LOG", "LN"},         {"POWER", "POW"},       {"TRUNCATE", "TRUNC"},
        {"DATABASE", "CURRENT_DATABASE"}};
    for (const auto& r : renamed)
        if (EqualsNoCase(name, r[0]))
            return Generic(W(r[1]), io_args);

    // Arguments cast to text, name as written or renamed.
    static const char* const textual[][2] = {
        {"CHARACTER_LENGTH", nullptr}, {"ASCII", nullptr}, {"LENGTH", nullptr}, {"LTRIM", nullptr},
        {"RTRIM", nullptr},            {"CONCAT", "TEXTCAT"}, {"LCASE", "LOWER"}, {"UCASE", "UPPER"}};
    for (const auto& r : textual) {
        if (EqualsNoCase(name, r[0])) {
            CastArgumentsToText(io_args);
            return Generic(r[1] ? W(r[1]) : io_args[0], io_args);
        }
    }

    if (EqualsNoCase(name, "CURRENT_TIME") || EqualsNoCase(name, "CURRENT_TIMESTAMP")) {
        const talvik_wstring upper = EqualsNoCase(name, "CURRENT_TIME") ? W("CURRENT_TIME") : W("CURRENT_TIMESTAMP");
        return Length(x) > 0 ? Generic(upper, io_args) : upper;
    }
    if (EqualsNoCase(name, "CURTIME"))
        return W("CURRENT_TIME");
    if (EqualsNoCase(name, "USER"))
        return W("CURRENT_USER");
    if (EqualsNoCase(name, "CURRENT_DATE") || EqualsNoCase(name, "CURDATE"))
        return W("CURRENT_DATE");

    // The argument is bracketed before its cast, so that an expression is
    // cast whole; the count of RIGHT is bracketed too, so that an expression
    // there is subtracted whole.
    if (EqualsNoCase(name, "LEFT") && n == 2)
        return W("substring(") + CastAsText(x) + W(", 1 ,") + io_args[2] + W(")");
    if (EqualsNoCase(name, "RIGHT") && n == 2) {
        x = CastAsText(x);
        return W("substring(") + x + W(", length(") + x + W(") - (") + io_args[2] + W(") +1)");
    }
    if (EqualsNoCase(name, "LOCATE") && (n == 2 || n == 3))
        return Locate(io_args);
    if (EqualsNoCase(name, "SUBSTRING") && n == 3) {
        x = CastAsText(x);
        return Generic(io_args[0], io_args);
    }
    if (EqualsNoCase(name, "RAND")) {
        if (Length(x) == 0)
            return W("RANDOM()");
        return W("(SELECT random FROM (SELECT SETSEED(") + x + W("), RANDOM()) AS RAND)");
    }
    if (EqualsNoCase(name, "SPACE"))
        return W("REPEAT(' ',") + x + W(")");
    if (EqualsNoCase(name, "DAYNAME"))
        return W("TO_CHAR((") + x + W("), 'Day')");
    if (EqualsNoCase(name, "MONTHNAME"))
        return W("TO_CHAR((") + x + W(")::DATE, 'Month')");

    static const char* const dateParts[][2] = {
        {"DAYOFMONTH", "DAY"}, {"DAYOFWEEK", "DOW"}, {"DAYOFYEAR", "DOY"}, {"MONTH", "MONTH"},
        {"QUARTER", "QUARTER"}, {"WEEK", "WEEK"},    {"YEAR", "YEAR"}};
    for (const auto& d : dateParts) {
        if (EqualsNoCase(name, d[0])) {
            const talvik_wstring part = CastPart(W("(") + x + W(")::DATE"), d[1]);
            return EqualsNoCase(name, "DAYOFWEEK") ? part + W("+1") : part;
        }
    }
    static const char* const timeParts[] = {"HOUR", "MINUTE", "SECOND"};
    for (const char* t : timeParts) {
        if (EqualsNoCase(name, t)) {
            const talvik_wstring time =
                DoesRequireCastToTime(x) ? W("(") + x + W(")::TIME") : W("(") + x + W(")");
            return CastPart(time, t);
        }
    }

    if (EqualsNoCase(name, "INSERT") && n == 4) {
        x = CastAsText(x);
        const talvik_wstring& y = io_args[2];
        return W("SUBSTRING(") + x + W(" FROM 1 FOR (") + y + W(")-1) || ") + io_args[4] +
               W(" || SUBSTRING(") + x + W(" FROM (") + y + W(") + (") + io_args[3] + W("))");
    }
    if (EqualsNoCase(name, "TIMESTAMPDIFF") && n == 3)
        return TimestampDiff(io_args);
    if (EqualsNoCase(name, "TIMESTAMPADD") && n == 3)
        return TimestampAdd(io_args);
    if (EqualsNoCase(name, "CONVERT") && n == 2)
        return Convert(io_args);
    return Generic(io_args[0], io_args);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// A hand-written scanner and predictive parser for interval literals. The
// language is small enough that one token of look-ahead decides every step,
// so the parser can stop as soon as a literal is complete, as an LALR parser
// with default reductions would.

#include "IntervalParser/IntervalParser.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "IntervalParser/IntervalParserFacade.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace Support {

namespace {

enum Token : int {
    TOK_END = 0,
    YEAR_T = 258,
    MONTH_T,
    DAY_T,
    HOUR_T,
    MINUTE_T,
    SECOND_T,
    TO_T,
    EOL_T,
    INTERVAL_T,
    INTERVALVALUE_T,
    PRECISION_T
};

struct Keyword {
    const char* text;
    size_t length;
    int token;
};

const Keyword s_keywords[] = {
    {"INTERVAL", 8, INTERVAL_T}, {"YEAR", 4, YEAR_T},     {"MONTH", 5, MONTH_T},
    {"DAY", 3, DAY_T},           {"HOUR", 4, HOUR_T},     {"MINUTE", 6, MINUTE_T},
    {"SECOND", 6, SECOND_T},     {"TO", 2, TO_T},
};

bool MatchesKeyword(const char* in_text, const Keyword& in_keyword)
{
    for (size_t i = 0; i < in_keyword.length; ++i) {
        char c = in_text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != in_keyword.text[i])
            return false;
    }
    return true;
}

// Splits the text into tokens. Keywords need no delimiter ("YEARS" is YEAR
// then "S"); a byte of 128 or more outside quotes ends the input.
class Scanner {
public:
    explicit Scanner(const char* in_text) : m_cursor(in_text) {}

    // The next token; a value token's text (quotes included) and a number's
    // value are left in the out parameters.
    int Next(const char*& out_text, size_t& out_length, int64_t& out_number)
    {
        while (*m_cursor == ' ' || *m_cursor == '\t')
            ++m_cursor;
        const char c = *m_cursor;
        if (c == '\0')
            return TOK_END;
        if (c == '\n') {
            ++m_cursor;
            return EOL_T;
        }
        if (static_cast<unsigned char>(c) >= 128)
            return TOK_END;
        for (const Keyword& keyword : s_keywords) {
            if (MatchesKeyword(m_cursor, keyword)) {
                m_cursor += keyword.length;
                return keyword.token;
            }
        }
        if (c >= '0' && c <= '9') {
            // Numbers too large for their field saturate rather than wrap.
            int64_t value = 0;
            while (*m_cursor >= '0' && *m_cursor <= '9') {
                if (value < std::numeric_limits<int32_t>::max())
                    value = value * 10 + (*m_cursor - '0');
                ++m_cursor;
            }
            out_number = value < std::numeric_limits<int32_t>::max()
                             ? value
                             : std::numeric_limits<int32_t>::max();
            return PRECISION_T;
        }
        if (c == '\'') {
            // The longest run of other characters and doubled quotes that a
            // quote closes; an unclosed quote is the character itself.
            const char* end = nullptr;
            const char* p = m_cursor + 1;
            while (*p) {
                if (*p == '\'') {
                    end = p + 1;
                    if (p[1] != '\'')
                        break;
                    p += 2;
                } else {
                    ++p;
                }
            }
            if (end) {
                out_text = m_cursor;
                out_length = static_cast<size_t>(end - m_cursor);
                m_cursor = end;
                return INTERVALVALUE_T;
            }
        }
        ++m_cursor;
        return static_cast<int>(c);
    }

private:
    const char* m_cursor;
};

}  // namespace

// The grammar, one look-ahead token at a time. Each method consumes what it
// recognises and leaves the first token that does not belong to it.
class IntervalParser::Grammar {
public:
    Grammar(const char* in_text, IntervalData& io_data) : m_scanner(in_text), m_data(io_data)
    {
        Advance();
    }

    // True when a literal (or nothing at all) was read.
    bool ParseStatement()
    {
        if (m_token == TOK_END)
            return true;
        if (m_token == '{') {
            Advance();
            if (!ParseBody())
                return false;
            // The escape form is complete only with its closing brace.
            return m_token == '}';
        }
        return ParseBody();
    }

private:
    void Advance() { m_token = m_scanner.Next(m_text, m_length, m_number); }

    // INTERVAL sign 'value' qualifier
    bool ParseBody()
    {
        if (m_token != INTERVAL_T)
            return false;
        Advance();
        m_data.m_isNegative = false;
        if (m_token == '+' || m_token == '-') {
            m_data.m_isNegative = m_token == '-';
            Advance();
        }
        if (m_token != INTERVALVALUE_T)
            return false;
        TALVIK_ASSERT(m_length >= 2 && m_text[0] == '\'' && m_text[m_length - 1] == '\'');
        m_data.m_value.assign(m_text + 1, m_length - 2);
        Advance();
        return ParseQualifier();
    }

    static int FieldCode(int in_token)
    {
        switch (in_token) {
        case YEAR_T: return INTERVAL_YEAR;
        case MONTH_T: return INTERVAL_MONTH;
        case DAY_T: return INTERVAL_DAY;
        case HOUR_T: return INTERVAL_HOUR;
        case MINUTE_T: return INTERVAL_MINUTE;
        case SECOND_T: return INTERVAL_SECOND;
        default: return -1;
        }
    }

    static IntervalType PairKind(int in_start, int in_end)
    {
        if (in_start == INTERVAL_YEAR && in_end == INTERVAL_MONTH)
            return INTERVAL_YEAR_TO_MONTH;
        if (in_start == INTERVAL_DAY && in_end == INTERVAL_HOUR)
            return INTERVAL_DAY_TO_HOUR;
        if (in_start == INTERVAL_DAY && in_end == INTERVAL_MINUTE)
            return INTERVAL_DAY_TO_MINUTE;
        if (in_start == INTERVAL_DAY && in_end == INTERVAL_SECOND)
            return INTERVAL_DAY_TO_SECOND;
        if (in_start == INTERVAL_HOUR && in_end == INTERVAL_MINUTE)
            return INTERVAL_HOUR_TO_MINUTE;
        if (in_start == INTERVAL_HOUR && in_end == INTERVAL_SECOND)
            return INTERVAL_HOUR_TO_SECOND;
        if (in_start == INTERVAL_MINUTE && in_end == INTERVAL_SECOND)
            return INTERVAL_MINUTE_TO_SECOND;
        return INTERVAL_NONE;
    }

    // The seconds precision is a 16-bit field. A larger number saturates
    // rather than wraps: wrapped, SECOND(2,65542) would read as precision 6
    // and a value would be scaled by a precision the literal never wrote.
    static int16_t ToPrecision16(int64_t in_value)
    {
        return in_value > std::numeric_limits<int16_t>::max()
                   ? std::numeric_limits<int16_t>::max()
                   : static_cast<int16_t>(in_value);
    }

    // "(" number ")" after the token that opened it; false on a syntax error.
    bool ParseParenthesisedNumber(int64_t& out_number)
    {
        Advance();
        if (m_token != PRECISION_T)
            return false;
        out_number = m_number;
        Advance();
        if (m_token != ')')
            return false;
        return true;
    }

    bool ParseQualifier()
    {
        const int field = FieldCode(m_token);
        if (field < 0)
            return false;
        if (field == INTERVAL_SECOND) {
            // SECOND [ ( leading [, fraction] ) ]: a single field only.
            Advance();
            m_data.m_leadingPrecision = 2;
            m_data.m_fractionalSecondsPrecision = 6;
            m_data.m_isLeadingPrecisionGiven = false;
            m_data.m_isFractionalPrecisionGiven = false;
            if (m_token == '(') {
                Advance();
                if (m_token != PRECISION_T)
                    return false;
                const int64_t leading = m_number;
                Advance();
                if (m_token == ',') {
                    Advance();
                    if (m_token != PRECISION_T)
                        return false;
                    const int64_t fraction = m_number;
                    Advance();
                    if (m_token != ')')
                        return false;
                    m_data.m_fractionalSecondsPrecision = ToPrecision16(fraction);
                    m_data.m_isFractionalPrecisionGiven = true;
                } else if (m_token != ')') {
                    return false;
                }
                m_data.m_leadingPrecision = static_cast<int32_t>(leading);
                m_data.m_isLeadingPrecisionGiven = true;
                Advance();
            }
            m_data.m_intervalType = INTERVAL_SECOND;
            return true;
        }

        // A non-second field with its optional leading precision.
        Advance();
        m_data.m_leadingPrecision = 2;
        m_data.m_isLeadingPrecisionGiven = false;
        if (m_token == '(') {
            int64_t leading = 0;
            if (!ParseParenthesisedNumber(leading))
                return false;
            m_data.m_leadingPrecision = static_cast<int32_t>(leading);
            m_data.m_isLeadingPrecisionGiven = true;
            Advance();
        }
        m_data.m_fractionalSecondsPrecision = 0;
        m_data.m_isFractionalPrecisionGiven = false;
        if (m_token != TO_T) {
            m_data.m_intervalType = static_cast<IntervalType>(field);
            return true;
        }

        Advance();
        const int end = FieldCode(m_token);
        if (end < 0)
            return false;
        if (end == INTERVAL_SECOND) {
            // Only a fractional precision may follow; a literal ending
            // in SECOND is complete only once the look-ahead is not "(".
            // A precision that fails to parse leaves the start field's 0.
            Advance();
            if (m_token == '(') {
                int64_t fraction = 0;
                if (!ParseParenthesisedNumber(fraction))
                    return false;
                m_data.m_fractionalSecondsPrecision = ToPrecision16(fraction);
                m_data.m_isFractionalPrecisionGiven = true;
                Advance();
            } else {
                m_data.m_fractionalSecondsPrecision = 6;
                m_data.m_isFractionalPrecisionGiven = false;
            }
        } else {
            // Complete here: a following "(" is never read as a precision
            // (the escape form still looks for its brace).
            Advance();
        }
        m_data.m_intervalType = PairKind(field, end);
        return true;
    }

    Scanner m_scanner;
    IntervalData& m_data;
    int m_token = TOK_END;
    const char* m_text = nullptr;
    size_t m_length = 0;
    int64_t m_number = 0;
};

IntervalParser::IntervalParser() : m_intervalData(nullptr) {}

IntervalParser::~IntervalParser() = default;

bool IntervalParser::Parse(const char* in_text, IntervalData& io_data)
{
    m_errorMessages.clear();
    m_intervalData = &io_data;
    io_data.Reset();
    bool accepted = false;
    const char* message = "SUCCESS";
    try {
        // A private copy, as the parse may not read past the caller's NUL.
        const std::string text(in_text ? in_text : "");
        Grammar grammar(text.c_str(), io_data);
        accepted = grammar.ParseStatement();
        if (!accepted)
            message = "syntax error";
    } catch (const std::bad_alloc&) {
        accepted = false;
        message = "memory exhausted";
    }
    m_intervalData = nullptr;
    m_errorMessages.push_back(talvik_wstring(message));
    return accepted;
}

const talvik_wstring& IntervalParser::GetLastErrorMessage() const
{
    TALVIK_ASSERT(m_errorMessages.size() == 1);
    return m_errorMessages.front();
}

IntervalParserFacade::IntervalParserFacade() : m_intervalParser(new IntervalParser()) {}

IntervalParserFacade::~IntervalParserFacade() = default;

bool IntervalParserFacade::Parse(const char* in_text, IntervalData& io_data)
{
    TALVIK_ASSERT(!m_intervalParser.IsNull());
    return m_intervalParser->Parse(in_text, io_data);
}

const talvik_wstring& IntervalParserFacade::GetLastErrorMessage() const
{
    TALVIK_ASSERT(!m_intervalParser.IsNull());
    return m_intervalParser->GetLastErrorMessage();
}

}  // namespace Support
}  // namespace Talvik

// Text to integer (strict, lenient and unchecked) and text to floating point:
// the reading half of NumberConverter, a unit of its own beside the writing
// half (one concept per file). Callers reach every operation as
// NumberConverter::..., so its traces and stops name NumberConverter's unit.
#include "NumberParser.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "LocalizableString.h"
#include "TalvikNumberCast.h"
#include "SupportException.h"
#include "TalvikAbortAt.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "atod.h"
#include "talvik_strtod.h"
#include "tool.h"
#include "trace.h"

namespace Talvik {
namespace Support {

#define TALVIK_DIGITS_10(x) x, x, x, x, x, x, x, x, x, x
#define TALVIK_ZEROS_16 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
const unsigned char NumberParser::s_isDigitLookupTable[256] = {
    TALVIK_ZEROS_16, TALVIK_ZEROS_16, TALVIK_ZEROS_16,
    TALVIK_DIGITS_10(1), 0, 0, 0, 0, 0, 0,
    TALVIK_ZEROS_16, TALVIK_ZEROS_16, TALVIK_ZEROS_16, TALVIK_ZEROS_16,
    TALVIK_ZEROS_16, TALVIK_ZEROS_16, TALVIK_ZEROS_16, TALVIK_ZEROS_16,
    TALVIK_ZEROS_16, TALVIK_ZEROS_16, TALVIK_ZEROS_16, TALVIK_ZEROS_16};
#undef TALVIK_DIGITS_10
#undef TALVIK_ZEROS_16

namespace {

// The unit every trace and stop of this file names.
const char* const kUnit = "PlatformAbstraction/NumberConverter";

// The throw of a number-text failure with the whole input text as parameter;
// one line, so that the traced expression reads as written here.
// clang-format off
#define TALVIK_THROW_STR_TO_NUM(Exception, key) TALVIK_THROW_AT(kUnit, __LINE__, Exception(ZORQ_LOCALIZABLE_DIAG1(SUPPORT_ERROR, (key), (in_charIterator.Orig()))))
#define TALVIK_THROW_UNCHECKED(Exception, key) TALVIK_THROW_STR_TO_NUM(Exception, key)
// clang-format on

inline bool IsDigit(char c)
{
    return NumberParser::s_isDigitLookupTable[static_cast<unsigned char>(c)] != 0;
}

// The read position over the input text: NUL-terminated (true) or counted.
template <bool NulTerminated>
class CharArrayIterator;

template <>
class CharArrayIterator<true> {
public:
    explicit CharArrayIterator(const char* in_text) : m_start(in_text), m_pos(in_text) {}
    bool AtEnd() const { return *m_pos == '\0'; }
    char Current() const { return *m_pos; }
    void Next() { ++m_pos; }
    talvik_wstring Orig() const { return talvik_wstring(m_start); }

private:
    const char* m_start;
    const char* m_pos;
};

template <>
class CharArrayIterator<false> {
public:
    CharArrayIterator(const char* in_text, unsigned int in_length)
        : m_start(in_text), m_length(in_length), m_pos(in_text), m_left(in_length)
    {
    }
    bool AtEnd() const { return m_left == 0; }
    char Current() const { return *m_pos; }
    void Next()
    {
        ++m_pos;
        --m_left;
    }
    talvik_wstring Orig() const
    {
        return talvik_wstring(m_start, TALVIK_NUMBER_CAST(int32_t, m_length));
    }

private:
    const char* m_start;
    unsigned int m_length;
    const char* m_pos;
    unsigned int m_left;
};

// The range rules of one integer type.
template <typename T>
struct Range {
    static constexpr T kMax = std::numeric_limits<T>::max();
    static constexpr T kMin = std::numeric_limits<T>::min();
    static constexpr T kMaxDiv10 = kMax / 10;
    static constexpr T kMinDiv10 = kMin / 10;

    // v * 10 + d, or false when the result leaves the type (v >= 0, d <= 15).
    static bool Up(T& io_v, unsigned int in_d)
    {
        const T d = static_cast<T>(in_d);
        if (io_v > kMaxDiv10 || static_cast<T>(io_v * 10) > kMax - d)
            return false;
        io_v = static_cast<T>(io_v * 10 + d);
        return true;
    }
    // v * 10 - d, or false when the result leaves the type (v <= 0, d <= 15).
    static bool Down(T& io_v, unsigned int in_d)
    {
        const T d = static_cast<T>(in_d);
        if (io_v < kMinDiv10 || static_cast<T>(io_v * 10) < kMin + d)
            return false;
        io_v = static_cast<T>(io_v * 10 - d);
        return true;
    }
};

template <typename T, bool NulTerminated>
T StringToInteger(CharArrayIterator<NulTerminated> in_charIterator, bool in_strict)
{
    if (in_charIterator.AtEnd()) {
        if (!NulTerminated) {
            // clang-format off
            TALVIK_THROW_AT(kUnit, __LINE__, NumberConversionInvalidDataException(ZORQ_LOCALIZABLE_DIAG1(SUPPORT_ERROR, (L"StrToNumConvFailed"), (L""))));
            // clang-format on
        }
        if (in_strict) {
            TALVIK_THROW_STR_TO_NUM(NumberConversionInvalidDataException, L"StrToNumConvFailed");
        }
        return 0;
    }

    bool negative = false;
    if (in_charIterator.Current() == '-') {
        if (std::is_unsigned<T>::value) {
            TALVIK_THROW_STR_TO_NUM(NumberConversionOutOfRangeException, L"StrToNumConvFailedUnsigned");
        }
        negative = true;
        in_charIterator.Next();
    } else if (in_charIterator.Current() == '+') {
        in_charIterator.Next();
    }

    if (in_charIterator.AtEnd() || !IsDigit(in_charIterator.Current())) {
        if (in_strict) {
            TALVIK_THROW_STR_TO_NUM(NumberConversionInvalidDataException, L"StrToNumConvFailed");
        }
        return 0;
    }

    T value = 0;
    bool outOfRange = false;
    for (;;) {
        const unsigned int d = static_cast<unsigned int>(in_charIterator.Current() - '0');
        if (!outOfRange) {
            if constexpr (std::is_signed<T>::value)
                outOfRange = negative ? !Range<T>::Down(value, d) : !Range<T>::Up(value, d);
            else
                outOfRange = !Range<T>::Up(value, d);
        }
        in_charIterator.Next();
        if (in_charIterator.AtEnd())
            break;
        if (!IsDigit(in_charIterator.Current())) {
            if (in_strict) {
                TALVIK_THROW_STR_TO_NUM(NumberConversionInvalidDataException, L"StrToNumConvFailed");
            }
            break;
        }
    }
    if (outOfRange) {
        if (negative) {
            TALVIK_THROW_STR_TO_NUM(NumberConversionOutOfRangeException, L"StrToNumConvFailedUnderflow");
        }
        TALVIK_THROW_STR_TO_NUM(NumberConversionOutOfRangeException, L"StrToNumConvFailedOverflow");
    }
    return value;
}

template <typename T>
T ParseNulTerminated(const char* in_strValue, bool in_strict)
{
    TALVIK_ASSERT_AT(in_strValue, kUnit, __LINE__);
    return StringToInteger<T, true>(CharArrayIterator<true>(in_strValue), in_strict);
}

template <typename T>
T ParseCounted(const char* in_strValue, unsigned int in_length, bool in_strict)
{
    TALVIK_ASSERT_AT(in_strValue, kUnit, __LINE__);
    return StringToInteger<T, false>(CharArrayIterator<false>(in_strValue, in_length), in_strict);
}

// The counted length of a std::string; a string of 4 GiB or more cannot be a
// counted text.
unsigned int CountedLength(size_t in_size)
{
    return TALVIK_NUMBER_CAST(unsigned int, in_size);
}

// The most bytes, each read as a value of 0 to 15, that v * 10 + d can take
// from 0 without leaving T (nor v * 10 - d, kMin being -kMax - 1 at most).
template <typename T>
constexpr unsigned int UncheckedDigits()
{
    const unsigned long long max = static_cast<unsigned long long>(std::numeric_limits<T>::max());
    unsigned long long worst = 0;
    unsigned int count = 0;
    while (worst <= (max - 15) / 10) {
        worst = worst * 10 + 15;
        ++count;
    }
    return count;
}

// The unchecked reader (same name as the checked one: traces and stops name it).
template <typename T>
T StringToInteger(const char* in_strValue, unsigned int in_length)
{
    if (in_strValue == nullptr) {
        TALVIK_ABORT_AT(kUnit, __LINE__, "Assertion Failed: %s", "in_strValue");
    }
    if (in_length == 0)
        return 0;
    const char* p = in_strValue;
    const char* const end = in_strValue + in_length;
    T value = 0;
    bool outOfRange = false;
    // The low four bits of a digit byte are its value; any other byte gives
    // some value in 0 to 15, which keeps the range tests free of overflow.
    if (*p == '-') {
        if constexpr (std::is_unsigned<T>::value) {
            CharArrayIterator<false> in_charIterator(in_strValue, in_length);
            TALVIK_THROW_UNCHECKED(NumberConversionOutOfRangeException, L"StrToNumConvFailedUnsigned");
        } else {
            if (end - p - 1 <= static_cast<std::ptrdiff_t>(UncheckedDigits<T>())) {
                for (++p; p < end; ++p)
                    value = static_cast<T>(value * 10 - static_cast<T>(static_cast<unsigned char>(*p) & 0x0F));
                return value;
            }
            for (++p; p < end; ++p) {
                if (!Range<T>::Down(value, static_cast<unsigned char>(*p) & 0x0F)) {
                    outOfRange = true;
                    break;
                }
            }
            if (outOfRange) {
                CharArrayIterator<false> in_charIterator(in_strValue, in_length);
                TALVIK_THROW_UNCHECKED(NumberConversionOutOfRangeException, L"StrToNumConvFailedUnderflow");
            }
            return value;
        }
    }
    if (*p == '+')
        ++p;
    // Too few bytes to leave the type: no range test per digit.
    if (end - p <= static_cast<std::ptrdiff_t>(UncheckedDigits<T>())) {
        for (; p < end; ++p)
            value = static_cast<T>(value * 10 + static_cast<T>(static_cast<unsigned char>(*p) & 0x0F));
        return value;
    }
    // Once out of range no later digit brings the value back, so the scan
    // stops there; the exception names the whole text all the same.
    for (; p < end; ++p) {
        if (!Range<T>::Up(value, static_cast<unsigned char>(*p) & 0x0F)) {
            outOfRange = true;
            break;
        }
    }
    if (outOfRange) {
        CharArrayIterator<false> in_charIterator(in_strValue, in_length);
        TALVIK_THROW_UNCHECKED(NumberConversionOutOfRangeException, L"StrToNumConvFailedOverflow");
    }
    return value;
}

// True when the text, of length 3 to 9, is one of the special words; the
// value is then in out_value.
bool ParseSpecialWord(const char* in_text, unsigned int in_length, double& out_value)
{
    if (in_length < 3 || in_length > 9)
        return false;
    const char first = (in_text[0] == '-') ? in_text[1] : in_text[0];
    if (first != 'i' && first != 'I' && first != 'n' && first != 'N')
        return false;
    // ASCII case folding: independent of the locale.
    auto matchesPrefixOf = [&](const char* in_word) {
        const size_t wordLength = std::strlen(in_word);
        if (in_length > wordLength)
            return false;
        for (unsigned int i = 0; i < in_length; ++i) {
            char c = in_text[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != in_word[i])
                return false;
        }
        return true;
    };
    if (matchesPrefixOf("INFINITY")) {
        out_value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (in_length == 3 && matchesPrefixOf("NAN")) {
        out_value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (in_length >= 4 && matchesPrefixOf("-INFINITY")) {
        out_value = -std::numeric_limits<double>::infinity();
        return true;
    }
    return false;
}

// The correctly rounded reader over a terminated copy of the counted text: a
// NUL inside the text ends the number there. A float is read straight from
// the text: the nearest double rounded again to float would round twice.
template <typename T>
T ReadTerminated(const char* in_text, char** out_end);
template <>
double ReadTerminated<double>(const char* in_text, char** out_end)
{
    return talvik_strtod(in_text, out_end);
}
template <>
float ReadTerminated<float>(const char* in_text, char** out_end)
{
    return talvik_strtof(in_text, out_end);
}

template <typename T>
bool ParseWithStrtod(const char* in_source, int32_t in_length, T& out_value)
{
    // Short plain numbers, the bulk of server text, need no terminated copy.
    if constexpr (std::is_same<T, double>::value) {
        if (talvik_strtod_plain(in_source, static_cast<size_t>(in_length), &out_value))
            return true;
    }
    char* copy = static_cast<char*>(_malloca(static_cast<size_t>(in_length) + 1));
    std::memcpy(copy, in_source, static_cast<size_t>(in_length));
    copy[in_length] = '\0';
    char* end = nullptr;
    out_value = ReadTerminated<T>(copy, &end);
    // A number was read (the reader moved) and it reaches the terminator.
    const bool isNumber = (end != copy) && (*end == '\0');
    const int savedErrno = errno;
    _freea(copy);
    errno = savedErrno;
    return isNumber;
}

// Parses the whole counted text with the reader the start-up chose. Both
// readers ignore the process locale. One body for both types, since a float
// is read from the text itself (see ParseFloatingPoint); its double instance
// is ConvertStringToDoubleImpl. Empty text is no number with either reader:
// in ODBC character data that is not a numeric literal converts with 22018,
// and reading it as 0 would turn a missing value into a valid zero without a
// diagnostic. The other reader gives a double only; a float from it is that
// double rounded.
template <typename T>
T ConvertStringToFloatingImpl(const char* in_source, unsigned int in_length, bool in_strict,
                              bool* out_failed)
{
    const int32_t inputLength = TALVIK_NUMBER_CAST(int32_t, in_length);
    T value = 0;
    bool isNumber = false;
    if (ConversionUtilities::s_UseStdlibStrtod.load(std::memory_order_relaxed)) {
        isNumber = ParseWithStrtod<T>(in_source, inputLength, value);
    } else if (in_length != 0) {
        unsigned int consumed = in_length;
        value = static_cast<T>(atod(in_source, &consumed));
        isNumber = consumed == in_length;
    }
    if (isNumber)
        return value;

    if (talvik_trace_mode.load(std::memory_order_relaxed)) {
        // The text may hold NUL bytes; the trace shows it up to the first.
        const std::string text(in_source, static_cast<size_t>(inputLength));
        talvik_trace(1, __func__, kUnit, __LINE__, "Failed to convert \"%s\"", text.c_str());
    }
    if (in_strict) {
        // clang-format off
        TALVIK_THROW_AT(kUnit, __LINE__, NumberConversionInvalidDataException(ZORQ_LOCALIZABLE_DIAG1(SUPPORT_ERROR, (L"StrToNumConvFailed"), (talvik_wstring(in_source, inputLength)))));
        // clang-format on
    }
    if (out_failed != nullptr)
        *out_failed = true;
    return 0;
}

double ConvertStringToDoubleImpl(const char* in_source, unsigned int in_length, bool in_strict,
                                 bool* out_failed)
{
    return ConvertStringToFloatingImpl<double>(in_source, in_length, in_strict, out_failed);
}

// A float is read from the text itself, not as the double result narrowed:
// that narrowing rounds a second time, and a text just beside a point
// half-way between two floats whose nearest double is that point goes to the
// wrong one.
template <typename T>
T ParseFloatingPoint(const char* in_source, unsigned int in_length, bool in_strict,
                     bool* out_failed)
{
    TALVIK_ASSERT_AT(in_source, kUnit, __LINE__);
    if (out_failed != nullptr)
        *out_failed = false;
    double special = 0.0;
    if (ParseSpecialWord(in_source, in_length, special))
        return static_cast<T>(special);
    if constexpr (std::is_same<T, double>::value)
        return ConvertStringToDoubleImpl(in_source, in_length, in_strict, out_failed);
    else
        return ConvertStringToFloatingImpl<T>(in_source, in_length, in_strict, out_failed);
}

}  // namespace

// Named integer operations.
#define TALVIK_NUMBER_PARSER_INTEGER(T, Name)                                                  \
    T NumberParser::ConvertStringTo##Name(const char* in_strValue, bool in_strict)             \
    {                                                                                          \
        return ParseNulTerminated<T>(in_strValue, in_strict);                                  \
    }                                                                                          \
    T NumberParser::ConvertStringTo##Name(const char* in_strValue, unsigned int in_length,     \
                                          bool in_strict)                                      \
    {                                                                                          \
        return ParseCounted<T>(in_strValue, in_length, in_strict);                             \
    }                                                                                          \
    T NumberParser::ConvertStringTo##Name(const std::string& in_strValue, bool in_strict)      \
    {                                                                                          \
        return ParseNulTerminated<T>(in_strValue.c_str(), in_strict);                          \
    }                                                                                          \
    T NumberParser::ConvertWStringTo##Name(const talvik_wstring& in_strValue, bool in_strict)  \
    {                                                                                          \
        return ParseNulTerminated<T>(in_strValue.GetAsAnsiString(ENC_UTF_8).c_str(),           \
                                     in_strict);                                               \
    }

TALVIK_NUMBER_PARSER_INTEGER(signed char, Int8)
TALVIK_NUMBER_PARSER_INTEGER(short, Int16)
TALVIK_NUMBER_PARSER_INTEGER(int, Int32)
TALVIK_NUMBER_PARSER_INTEGER(long long, Int64)
TALVIK_NUMBER_PARSER_INTEGER(int, IntNative)
TALVIK_NUMBER_PARSER_INTEGER(unsigned char, UInt8)
TALVIK_NUMBER_PARSER_INTEGER(unsigned short, UInt16)
TALVIK_NUMBER_PARSER_INTEGER(unsigned int, UInt32)
TALVIK_NUMBER_PARSER_INTEGER(unsigned long long, UInt64)
TALVIK_NUMBER_PARSER_INTEGER(unsigned int, UIntNative)
#undef TALVIK_NUMBER_PARSER_INTEGER

// Template forms.
template <typename T>
T NumberParser::ConvertStringToType(const char* in_strValue, bool in_strict)
{
    if constexpr (std::is_floating_point<T>::value) {
        if (in_strValue == nullptr)
            TALVIK_ABORT_AT(kUnit, __LINE__, "Assertion Failed: %s", "in_source");
        return ParseFloatingPoint<T>(in_strValue, CountedLength(std::strlen(in_strValue)),
                                     in_strict, nullptr);
    } else {
        return ParseNulTerminated<T>(in_strValue, in_strict);
    }
}

template <typename T>
T NumberParser::ConvertStringToType(const char* in_strValue, unsigned int in_length,
                                    bool in_strict)
{
    if constexpr (std::is_floating_point<T>::value)
        return ParseFloatingPoint<T>(in_strValue, in_length, in_strict, nullptr);
    else
        return ParseCounted<T>(in_strValue, in_length, in_strict);
}

template <typename T>
T NumberParser::ConvertStringToType(const std::string& in_strValue, bool in_strict)
{
    return ConvertStringToType<T>(in_strValue.data(), CountedLength(in_strValue.size()),
                                  in_strict);
}

template <typename T>
T NumberParser::ConvertWStringToType(const talvik_wstring& in_strValue, bool in_strict)
{
    return ConvertStringToType<T>(in_strValue.GetAsAnsiString(ENC_UTF_8), in_strict);
}

template <typename T>
T NumberParser::ConvertStringToFloatingPoint(const char* in_source, unsigned int in_length,
                                             bool in_strict, bool* out_failed)
{
    static_assert(std::is_floating_point<T>::value, "double or float");
    return ParseFloatingPoint<T>(in_source, in_length, in_strict, out_failed);
}

double NumberParser::ConvertWStringToDouble(const talvik_wstring& in_strValue, bool in_strict)
{
    return ConvertWStringToType<double>(in_strValue, in_strict);
}

float NumberParser::ConvertWStringToSingle(const talvik_wstring& in_strValue, bool in_strict)
{
    return ConvertWStringToType<float>(in_strValue, in_strict);
}

template <typename T>
T NumberParser::ConvertStringToIntegerTypeUnsafe(const char* in_strValue, unsigned int in_length)
{
    return StringToInteger<T>(in_strValue, in_length);
}

template <typename T>
T NumberParser::ConvertStringToIntegerTypeUnsafe(const std::string& in_strValue)
{
    return StringToInteger<T>(in_strValue.data(), CountedLength(in_strValue.size()));
}

template <typename T>
T NumberParser::ConvertWStringToIntegerTypeUnsafe(const talvik_wstring& in_strValue)
{
    return ConvertStringToIntegerTypeUnsafe<T>(in_strValue.GetAsAnsiString(ENC_UTF_8));
}

#define TALVIK_NUMBER_PARSER_TEXT_FORMS(T)                                                     \
    template T NumberParser::ConvertStringToType<T>(const char*, bool);                        \
    template T NumberParser::ConvertStringToType<T>(const char*, unsigned int, bool);          \
    template T NumberParser::ConvertStringToType<T>(const std::string&, bool);                 \
    template T NumberParser::ConvertWStringToType<T>(const talvik_wstring&, bool);
#define TALVIK_NUMBER_PARSER_INTEGER_FORMS(T)                                                  \
    TALVIK_NUMBER_PARSER_TEXT_FORMS(T)                                                         \
    template T NumberParser::ConvertStringToIntegerTypeUnsafe<T>(const char*, unsigned int);   \
    template T NumberParser::ConvertStringToIntegerTypeUnsafe<T>(const std::string&);          \
    template T NumberParser::ConvertWStringToIntegerTypeUnsafe<T>(const talvik_wstring&);

TALVIK_NUMBER_PARSER_INTEGER_FORMS(signed char)
TALVIK_NUMBER_PARSER_INTEGER_FORMS(short)
TALVIK_NUMBER_PARSER_INTEGER_FORMS(int)
TALVIK_NUMBER_PARSER_INTEGER_FORMS(long long)
TALVIK_NUMBER_PARSER_INTEGER_FORMS(unsigned char)
TALVIK_NUMBER_PARSER_INTEGER_FORMS(unsigned short)
TALVIK_NUMBER_PARSER_INTEGER_FORMS(unsigned int)
TALVIK_NUMBER_PARSER_INTEGER_FORMS(unsigned long long)
TALVIK_NUMBER_PARSER_TEXT_FORMS(double)
TALVIK_NUMBER_PARSER_TEXT_FORMS(float)
template double NumberParser::ConvertStringToFloatingPoint<double>(const char*, unsigned int,
                                                                   bool, bool*);
template float NumberParser::ConvertStringToFloatingPoint<float>(const char*, unsigned int, bool,
                                                                 bool*);
#undef TALVIK_NUMBER_PARSER_INTEGER_FORMS
#undef TALVIK_NUMBER_PARSER_TEXT_FORMS

}  // namespace Support
}  // namespace Talvik

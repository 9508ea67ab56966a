/*
 * Holds SQL values in two forms, the server's text and a typed value, and converts between them
 * only on demand. Two stale flags shared by the holders drive this: attaching or adopting text
 * makes the value stale, GetBuffer parses it and makes the text stale, and RebuildCharBuffer has
 * the subclass write the text anew. Each subclass supplies ParseValue and InitializeCharBuffer,
 * drawing its room from OwnBuffer or handing over an allocated text through AdoptCharBuffer.
 * Attached text belongs to its producer, so it is never written to or freed here.
 */
#include "DSCharBaseDataType.h"

#include <cstring>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "NumberConverter.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DriverSupport {

using Support::NumberConverter;
using Support::SqlTypeMetadata;

namespace {

// Writes value as two digits at out_text.
void TwoDigits(uint32_t in_value, char* out_text)
{
    // Both digits are reduced modulo 10, so an oversized value still fills exactly two places: 107
    // gives "07".
    out_text[0] = static_cast<char>('0' + in_value / 10 % 10);
    out_text[1] = static_cast<char>('0' + in_value % 10);
}

// "HH:MM:SS" at out_text (8 characters, no NUL).
void ClockText(uint32_t in_hour, uint32_t in_minute, uint32_t in_second, char* out_text)
{
    TwoDigits(in_hour, out_text);
    out_text[2] = ':';
    TwoDigits(in_minute, out_text + 3);
    out_text[5] = ':';
    TwoDigits(in_second, out_text + 6);
}

// A number reader's refusal of the application's text (a value put at
// execution time) as the data error it is: 22018 for text that is no number,
// 22003 for a number outside the type, with the reader's own message.
[[noreturn]] void RethrowWithDataState()
{
    // Works only inside a catch block, since the bare throw needs an exception in flight. The
    // out-of-range handler stands first because callers catch the general conversion type, and
    // that handler would otherwise take both cases.
    try {
        throw;
    } catch (const Support::NumberConversionOutOfRangeException& e) {
        TALVIK_THROW(Support::ErrorException(Support::DIAG_NUMERIC_VAL_OUT_OF_RANGE,
                                             e.GetLocalizableDiagnostic()));
    } catch (const Support::NumberConversionException& e) {
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_CHAR_VAL_FOR_CAST,
                                             e.GetLocalizableDiagnostic()));
    }
}

}  // namespace

// A new holder has no text and neither flag set, so GetBuffer hands out the default value without
// parsing. That call marks the text stale, and the next RefreshCharBuffer then builds it.
DSCharBaseDataType::DSCharBaseDataType(SqlTypeMetadata* in_metadata, uint32_t in_valueLength)
    : SqlData(in_metadata),
      m_charBuffer(nullptr),
      m_charLength(0),
      m_ownsCharBuffer(false),
      m_isCharBufferStale(false),
      m_isValueStale(false),
      m_ownedCapacity(0)
{
    m_length = in_valueLength;
}

// Attached text is left alone, because ReleaseCharBuffer deletes only what the holder owns.
DSCharBaseDataType::~DSCharBaseDataType() { ReleaseCharBuffer(); }

void* DSCharBaseDataType::GetBuffer()
{
    // The flag is cleared after parsing, so when ParseValue throws the value stays stale and the
    // next call tries again instead of returning a leftover value.
    if (m_isValueStale && m_charBuffer) {
        ParseValue();
        m_isValueStale = false;
    }
    // Set even when the caller only reads. Attached "007" in an integer holder parses to 7, and a
    // later RefreshCharBuffer delivers "7".
    m_isCharBufferStale = true;
    return GetValuePointer();
}

void DSCharBaseDataType::ReleaseCharBuffer()
{
    // The inner room counts as owned but was not allocated, so it must not reach delete[].
    // m_charBuffer keeps its old address here; a caller that goes on using the holder has to set
    // it afterwards.
    if (m_ownsCharBuffer && m_charBuffer != m_innerText)
        delete[] const_cast<char*>(m_charBuffer);
    m_ownsCharBuffer = false;
    m_ownedCapacity = 0;
}

void DSCharBaseDataType::AdoptCharBuffer(char* in_text, uint32_t in_length)
{
    ReleaseCharBuffer();
    m_charBuffer = in_text;
    m_charLength = in_length;
    m_ownsCharBuffer = true;
    // Counts a closing NUL, so the adopted buffer must have in_length + 1 bytes. It must not be
    // the buffer already owned, which was freed above.
    m_ownedCapacity = in_length + 1;
    m_isValueStale = true;
    m_isCharBufferStale = false;
}

void DSCharBaseDataType::RebuildCharBuffer()
{
    // Text and value agree once this returns, so both flags drop; if it throws, they stay as they
    // were.
    InitializeCharBuffer();
    m_isCharBufferStale = false;
    m_isValueStale = false;
}

char* DSCharBaseDataType::OwnBuffer(uint32_t in_size)
{
    // Old contents are not kept and m_charLength is not touched; the caller writes the whole text
    // and sets its length. Attached text fails the ownership test, so it is not overwritten.
    if (m_ownsCharBuffer && m_ownedCapacity >= in_size)
        return const_cast<char*>(m_charBuffer);
    // The inner room of 24 bytes serves bits (2), integers (22) and times (19). Reals (25),
    // doubles (26), intervals (32) and GUIDs (37) need the heap.
    if (in_size <= sizeof m_innerText) {
        ReleaseCharBuffer();
        m_charBuffer = m_innerText;
        m_ownsCharBuffer = true;
        m_ownedCapacity = sizeof m_innerText;
        return m_innerText;
    }
    // Allocated before the old buffer is released, so a failing new leaves the holder unchanged.
    char* buffer = new char[in_size];
    ReleaseCharBuffer();
    m_charBuffer = buffer;
    m_ownsCharBuffer = true;
    m_ownedCapacity = in_size;
    return buffer;
}

// Bit.

DSCharBitType::DSCharBitType(SqlTypeMetadata* in_metadata) : DSCharValueHolder(in_metadata) {}

void DSCharBitType::ParseValue() { m_value = m_charLength > 0 && m_charBuffer[0] != '0' ? 1 : 0; }

void DSCharBitType::InitializeCharBuffer()
{
    char* text = OwnBuffer(2);
    text[0] = m_value ? '1' : '0';
    text[1] = '\0';
    m_charLength = 1;
}

// Integers.

template <typename T>
DSCharIntType<T>::DSCharIntType(SqlTypeMetadata* in_metadata) : DSCharValueHolder<T>(in_metadata)
{
}

template <typename T>
void DSCharIntType<T>::ParseValue()
{
    const char* text = this->m_charBuffer;
    uint32_t length = this->m_charLength;
    // Only blanks are trimmed, not tabs. " -12 " becomes "-12" with length 3, and the digit check
    // then starts at index 1.
    while (length > 0 && *text == ' ') {
        ++text;
        --length;
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    const uint32_t first = length > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // False for an empty or blank text and for a lone sign, so these are refused just like "12.5".
    bool digits = length > first;
    for (uint32_t i = first; digits && i < length; ++i)
        digits = text[i] >= '0' && text[i] <= '9';
    if (!digits) {
        // The message quotes the text as it came, blanks included.
        const std::vector<Support::talvik_wstring> params{
            Support::talvik_wstring(std::string(this->m_charBuffer, this->m_charLength))};
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_CHAR_VAL_FOR_CAST,
                                             Support::SUPPORT_ERROR,
                                             Support::talvik_wstring("StrToNumConvFailed"), params));
    }
    try {
        this->m_value = NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(text, length);
    } catch (const Support::NumberConversionException&) {
        RethrowWithDataState();
    }
}

template <typename T>
void DSCharIntType<T>::InitializeCharBuffer()
{
    // The width counts digits, sign and NUL: -42 gives 2 + 1 + 1 = 4 and a text length of 3. The
    // longest 64-bit texts, 19 digits with a sign or 20 without, take 21 bytes and fit in 22.
    const unsigned short sign = this->m_value < 0 ? 1 : 0;
    const unsigned short width =
        static_cast<unsigned short>(NumberConverter::GetNumberOfDigits(this->m_value) + sign + 1);
    char* text = this->OwnBuffer(22);
    NumberConverter::ConvertToString(this->m_value, width, text);
    this->m_charLength = width - 1u;
}

// These match the extern template declarations in the header; a further integer type needs a line
// in both places.
template class DSCharIntType<signed char>;
template class DSCharIntType<unsigned char>;
template class DSCharIntType<short>;
template class DSCharIntType<unsigned short>;
template class DSCharIntType<int>;
template class DSCharIntType<unsigned int>;
template class DSCharIntType<long long>;
template class DSCharIntType<unsigned long long>;

// Floating point.

DSCharRealType::DSCharRealType(SqlTypeMetadata* in_metadata) : DSCharValueHolder(in_metadata) {}

void DSCharRealType::ParseValue()
{
    try {
        m_value = NumberConverter::ConvertStringToFloatingPoint<float>(m_charBuffer, m_charLength,
                                                                       true, nullptr);
    } catch (const Support::NumberConversionException&) {
        RethrowWithDataState();
    }
}

void DSCharRealType::InitializeCharBuffer()
{
    // Too large for the inner room, so the first rebuild allocates; later rebuilds reuse that
    // buffer until other text is attached.
    char* text = OwnBuffer(25);
    m_charLength = NumberConverter::ConvertDouble32ToCharArray(m_value, text);
}

DSCharDoubleType::DSCharDoubleType(SqlTypeMetadata* in_metadata) : DSCharValueHolder(in_metadata) {}

void DSCharDoubleType::ParseValue()
{
    try {
        m_value = NumberConverter::ConvertStringToFloatingPoint<double>(m_charBuffer, m_charLength,
                                                                        true, nullptr);
    } catch (const Support::NumberConversionException&) {
        RethrowWithDataState();
    }
}

void DSCharDoubleType::InitializeCharBuffer()
{
    char* text = OwnBuffer(26);
    m_charLength = NumberConverter::ConvertDouble64ToCharArray(m_value, text);
}

// Exact numerics.

DSCharExactNumericType::DSCharExactNumericType(SqlTypeMetadata* in_metadata)
    : DSCharValueHolder(in_metadata)
{
}

void DSCharExactNumericType::ParseValue() { m_value.Set(m_charBuffer, m_charLength, true); }

void DSCharExactNumericType::InitializeCharBuffer()
{
    unsigned int length = 0;
    char* text = m_value.ToCharArray(length, true);
    // The holder takes over the array that ToCharArray returned and later frees it with delete[].
    AdoptCharBuffer(text, length);
    // AdoptCharBuffer treats its text as newer than the value, but this text was made from the
    // value, so parsing it again would be wasted work.
    m_isValueStale = false;
}

// GUID.

DSCharGuidType::DSCharGuidType(SqlTypeMetadata* in_metadata) : DSCharValueHolder(in_metadata) {}

void DSCharGuidType::ParseValue() { m_value.Set(m_charBuffer, m_charLength, true); }

void DSCharGuidType::InitializeCharBuffer()
{
    // 32 hex digits, four hyphens and the NUL.
    char* text = OwnBuffer(37);
    m_value.ToCharArray(text, true);
    m_charLength = 36;
}

// Time.

DSCharTimeType::DSCharTimeType(SqlTypeMetadata* in_metadata) : DSCharValueHolder(in_metadata) {}

uint32_t ClockTextLength(const char* in_text, uint32_t in_length)
{
    // A short text goes to the parser whole, and the test also guards the read of in_text[8]
    // below.
    if (in_length <= 8)
        return in_length;
    // The point counts only with a digit after it.
    uint32_t end = 9;
    // Stops after nine fraction digits, at index 18. "12:34:56.5+05:30" ends at 10, before the
    // zone.
    if (in_text[8] == '.')
        while (end < in_length && end < 18 && in_text[end] >= '0' && in_text[end] <= '9')
            ++end;
    // Still 9 means no digit was taken, so a bare point or a zone directly after the clock is cut
    // off.
    return end == 9 ? 8 : end;
}

void DSCharTimeType::ParseValue()
{
    m_value.Set(m_charBuffer, ClockTextLength(m_charBuffer, m_charLength), true);
}

void DSCharTimeType::InitializeCharBuffer()
{
    // Without metadata the precision is 0; otherwise it is clamped to 0 to 9 below, which keeps
    // the fraction within the 11 bytes left after the clock.
    const int16_t precision = m_metadata ? m_metadata->GetPrecision() : 0;
    // "HH:MM:SS", "." and up to nine fraction digits, NUL.
    char* text = OwnBuffer(19);
    ClockText(m_value.Hour, m_value.Minute, m_value.Second, text);
    Support::TDWTime::AppendFractionString(
        m_value.Fraction, static_cast<uint16_t>(precision < 0 ? 0 : precision > 9 ? 9 : precision),
        text + 8, 11, false);
    // Without trailing zeros, as the server writes a fraction.
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    // The bound protects the clock: "12:34:50" keeps its last zero, while "12:34:56.500" shrinks
    // to "12:34:56.5".
    while (length > 9 && text[length - 1] == '0')
        --length;
    // Only the point is left of the fraction, so it goes too.
    if (length == 9)
        length = 8;
    text[length] = '\0';
    m_charLength = length;
}

// Day to second intervals.

DSCharIntervalDaySecondType::DSCharIntervalDaySecondType(SqlTypeMetadata* in_metadata)
    : DSCharValueHolder(in_metadata)
{
}

// Parsing and rebuilding both take the precision from here; if they differed, the same fraction
// number would mean two different times.
uint16_t DSCharIntervalDaySecondType::FractionalPrecision() const
{
    const int16_t precision = m_metadata ? m_metadata->GetPrecision() : 0;
    return static_cast<uint16_t>(precision < 0 ? 0 : precision > 9 ? 9 : precision);
}

void DSCharIntervalDaySecondType::ParseValue()
{
    // The fraction in units of the holder's precision, as the text writes it.
    m_value.Set(m_charBuffer, m_charLength, 9, FractionalPrecision(), true);
}

void DSCharIntervalDaySecondType::InitializeCharBuffer()
{
    const uint16_t precision = FractionalPrecision();
    const unsigned short digits = NumberConverter::GetNumberOfDigits(m_value.Day);
    // Sign, ten day digits, " HH:MM:SS", "." and nine fraction digits, NUL.
    char* text = OwnBuffer(32);
    // A place that a number conversion leaves unwritten then reads as zero, not as a remnant of
    // earlier text in a reused buffer.
    std::memset(text, '0', 32);
    char* out = text;
    if (m_value.IsNegative)
        *out++ = '-';
    // The extra place in the width is for the NUL, which the blank then overwrites.
    NumberConverter::ConvertToString(m_value.Day, static_cast<unsigned short>(digits + 1), out);
    out += digits;
    *out++ = ' ';
    ClockText(m_value.Hour, m_value.Minute, m_value.Second, out);
    out += 8;
    // A zero fraction is left out along with its point. At precision 3, a negative 3 days 04:05:06
    // with fraction 500 becomes "-3 04:05:06.500", 15 characters.
    if (m_value.Fraction != 0) {
        *out++ = '.';
        // The fraction takes exactly precision places, since its leading zeros carry value: 5 at
        // precision 3 stands for .005.
        NumberConverter::ConvertToString(m_value.Fraction, static_cast<unsigned short>(precision + 1),
                                         out);
        out += precision;
    }
    *out = '\0';
    m_charLength = static_cast<uint32_t>(out - text);
}

}  // namespace DriverSupport
}  // namespace Talvik

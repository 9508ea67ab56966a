// Character-backed dates, timestamps, doubles and exact numerics.
#include "PGOCharDataTypes.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "NumberConverter.h"
#include "PGOConverterUtilities.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "talvik_strtod.h"

namespace Talvik {
namespace PostgreSQLODBC {


namespace {

const int16_t MONEY_OID = 790;

// Zero-padded decimal digits of in_value into in_width characters.
char* Digits(char* out_text, uint32_t in_value, int in_width)
{
    for (int i = in_width - 1; i >= 0; --i) {
        out_text[i] = static_cast<char>('0' + in_value % 10);
        in_value /= 10;
    }
    return out_text + in_width;
}

// "YYYY-MM-DD" of the absolute year; the end of what was written.
char* WriteDate(char* out_text, int16_t in_year, uint16_t in_month, uint16_t in_day)
{
    const uint32_t year = static_cast<uint32_t>(in_year < 0 ? -static_cast<int32_t>(in_year) : in_year);
    char* at = Digits(out_text, year % 10000, 4);
    *at++ = '-';
    at = Digits(at, in_month % 100, 2);
    *at++ = '-';
    return Digits(at, in_day % 100, 2);
}

char* WriteBc(char* out_text, int16_t in_year)
{
    if (in_year >= 0)
        return out_text;
    std::memcpy(out_text, " BC", 3);
    return out_text + 3;
}

}  // namespace

PGOCharDateType::PGOCharDateType(Support::SqlTypeMetadata* in_metadata)
    : DriverSupport::DSCharValueHolder<Support::TDWDate>(in_metadata)
{
    m_value.Year = 1900;
    m_value.Month = 1;
    m_value.Day = 1;
}

void PGOCharDateType::ParseValue()
{
    PGOConverterUtilities::ConvertStringToDate(m_charBuffer, static_cast<uint32_t>(m_charLength),
                                               m_value, true);
}

void PGOCharDateType::InitializeCharBuffer()
{
    // An owned buffer smaller than 14 bytes is replaced.
    char* text = OwnBuffer(14);
    std::memset(text, '0', 14);
    char* end = WriteBc(WriteDate(text, m_value.Year, m_value.Month, m_value.Day), m_value.Year);
    *end = '\0';
    m_charLength = static_cast<uint32_t>(end - text);
}

PGOCharTimestampType::PGOCharTimestampType(Support::SqlTypeMetadata* in_metadata)
    : DriverSupport::DSCharValueHolder<Support::TDWTimestamp>(in_metadata)
{
    m_value.Year = 1900;
    m_value.Month = 1;
    m_value.Day = 1;
    m_value.Hour = m_value.Minute = m_value.Second = 0;
    m_value.Fraction = 0;
}

void PGOCharTimestampType::ParseValue()
{
    PGOConverterUtilities::ConvertStringToTimestamp(m_charBuffer, static_cast<uint32_t>(m_charLength),
                                                    m_value, true);
}

void PGOCharTimestampType::InitializeCharBuffer()
{
    // An owned buffer smaller than 30 bytes is replaced.
    char* text = OwnBuffer(30);
    std::memset(text, '0', 30);
    char* at = WriteDate(text, m_value.Year, m_value.Month, m_value.Day);
    *at++ = ' ';
    at = Digits(at, m_value.Hour % 100, 2);
    *at++ = ':';
    at = Digits(at, m_value.Minute % 100, 2);
    *at++ = ':';
    at = Digits(at, m_value.Second % 100, 2);
    if (m_value.Fraction != 0) {
        *at++ = '.';
        at = Digits(at, (m_value.Fraction / 1000) % 1000000, 6);
    }
    at = WriteBc(at, m_value.Year);
    *at = '\0';
    m_charLength = static_cast<uint32_t>(at - text);
}

void PGOCharDoubleType::ParseValue()
{
    const size_t special = sizeof(PLENTH_MAX_DOUBLE) - 1;
    if (m_charLength == special && std::memcmp(m_charBuffer, PLENTH_MAX_DOUBLE, special) == 0) {
        m_value = std::numeric_limits<double>::max();
        return;
    }
    // A float8 cell is nearly always plain digits: the short road reads it
    // straight, without the general parser's layers (special words, the
    // reader's choice, a terminated copy), which cost as much again as the
    // reading. It gives the correctly rounded reader's value or declines, so
    // it stands in only where the start-up chose that reader.
    if (Support::ConversionUtilities::s_UseStdlibStrtod.load(std::memory_order_relaxed) &&
        talvik_strtod_plain(m_charBuffer, m_charLength, &m_value))
        return;
    DriverSupport::DSCharDoubleType::ParseValue();
}

void PGOCharExactNumericType::ParseValue()
{
    if (m_metadata->GetDataSourceType() == MONEY_OID) {
        m_value = PGOConverterUtilities::ConvertCurrencyStringToNumeric(
            m_charBuffer, static_cast<uint32_t>(m_charLength), true);
        return;
    }
    DriverSupport::DSCharExactNumericType::ParseValue();
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

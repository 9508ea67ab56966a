/*
 * Holds the value rules of a year-month interval: its layout, its limits, its constructors and its
 * length-based text entry. The constructors that read a sort key or text start from a zero
 * interval and then fill it in through ReadSortKey or Set. The Set overloads defined here lead to
 * one Parse call, which gets the leading field precision.
 */
#include "TypedDataWrapper/TDWYearMonthInterval.h"

#include <cstddef>
#include <cstring>

namespace Talvik {
namespace Support {

// Twelve bytes are two 32-bit fields, the sign at offset 8 and its padding; a new or moved member
// stops the build here.
static_assert(sizeof(TDWYearMonthInterval) == 12, "storage image");
static_assert(offsetof(TDWYearMonthInterval, IsNegative) == 8, "storage image");

// The limits 999999999 and 11 stand in the order of s_members and repeat those in Validate, so
// change them together.
const TDWIntervalShape TDWYearMonthInterval::s_shape = {2,
                                                        false,
                                                        "-",
                                                        1,
                                                        SI_ERR_INVALID_YEARMONTH_INTERVAL_VALUE,
                                                        {12, 1, 0, 0},
                                                        {999999999, 11, 0, 0}};
uint32_t TDWYearMonthInterval::*const TDWYearMonthInterval::s_members[2] = {
    &TDWYearMonthInterval::Year, &TDWYearMonthInterval::Month};

TDWYearMonthInterval::TDWYearMonthInterval() : Year(0), Month(0), IsNegative(false) {}

TDWYearMonthInterval::TDWYearMonthInterval(uint32_t in_year, uint32_t in_month, bool in_isNegative)
    : Year(in_year), Month(in_month), IsNegative(in_isNegative)
{
    // Runs last, when all three fields hold their values.
    FinishFromFields();
}

TDWYearMonthInterval::TDWYearMonthInterval(const unsigned char* in_key, uint32_t /*in_keyLength*/,
                                           bool in_validate)
    : TDWYearMonthInterval()
{
    ReadSortKey(in_key, in_validate);
}

TDWYearMonthInterval::TDWYearMonthInterval(const char* in_value, bool in_throwOnError)
    : TDWYearMonthInterval()
{
    Set(in_value, in_throwOnError);
}

TDWYearMonthInterval::TDWYearMonthInterval(const char* in_value, uint32_t in_length,
                                           bool in_throwOnError)
    : TDWYearMonthInterval()
{
    Set(in_value, in_length, in_throwOnError);
}

TDWYearMonthInterval::TDWYearMonthInterval(const std::string& in_value, bool in_throwOnError)
    : TDWYearMonthInterval()
{
    Set(in_value, in_throwOnError);
}

TDWYearMonthInterval::TDWYearMonthInterval(const talvik_wstring& in_value, bool in_throwOnError)
    : TDWYearMonthInterval()
{
    Set(in_value, in_throwOnError);
}

TDWYearMonthInterval::TDWYearMonthInterval(const talvik_wstring& in_value,
                                           uint32_t in_leadingFieldPrecision, bool in_throwOnError)
    : TDWYearMonthInterval()
{
    // The named local keeps the bytes alive while Set reads them; the length passed on counts
    // UTF-8 bytes, not characters.
    const std::string utf8 = in_value.GetAsAnsiString(ENC_UTF_8);
    Set(utf8.data(), static_cast<uint32_t>(utf8.size()), in_leadingFieldPrecision, in_throwOnError);
}

void TDWYearMonthInterval::Set(const char* in_value, uint32_t in_length,
                               uint32_t in_leadingFieldPrecision, bool in_throwOnError)
{
    Parse(in_value, in_length, true, in_leadingFieldPrecision, 0, in_throwOnError);
}

void TDWYearMonthInterval::Set(const char* in_value, uint32_t in_length, bool in_throwOnError)
{
    // Nine digits are just enough for the largest year, 999999999.
    Set(in_value, in_length, 9, in_throwOnError);
}

bool TDWYearMonthInterval::Validate(uint32_t in_year, uint32_t in_month)
{
    // Months stop at 11 because twelve make a year: 1 year 11 months passes, 0 years 12 months
    // does not. The sign plays no part.
    return in_year <= 999999999 && in_month <= 11;
}

}  // namespace Support
}  // namespace Talvik

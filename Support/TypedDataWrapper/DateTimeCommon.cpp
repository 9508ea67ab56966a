/*
 * Holds building blocks for date and time conversion: zero-padded digits, errors with text
 * parameters, and the mapping between calendar dates and day numbers. Day 0 is 1899-12-30. Both
 * date functions count in years that start in March and in eras of 400 years, or 146097 days.
 */
#include "DateTimeCommon.h"

#include "TalvikThrow.h"
#include "TypedDataWrapper/DataTypeUtilities.h"

namespace Talvik {
namespace Support {

// Entry n is 10 to the power n, the number of units in a second with n fraction digits: 3 digits
// give 1000.
const uint32_t FRACTIONS_PER_SECOND_PREC[10] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};

namespace DateTimeImpl {

namespace {

// Days from 1970-01-01 to 1899-12-30.
const int64_t EPOCH_1899_12_30 = -25569;
// Beyond this many days every year is outside the 16-bit range.
const int64_t DAY_NUMBER_SATURATION = int64_t(1) << 40;

}  // namespace

// Returns the position after the last digit, so calls can be chained; no NUL reaches out_text. The
// width may be at most 15, as the buffer also holds the NUL.
char* WritePadded(uint32_t in_value, unsigned short in_width, char* out_text)
{
    // The converter writes right-aligned before a NUL; the places in front of
    // the digits keep the '0' fill.
    char buffer[16];
    for (unsigned short i = 0; i < in_width; ++i)
        buffer[i] = '0';
    NumberConverter::ConvertUInt32ToString(in_value, static_cast<unsigned short>(in_width + 1),
                                           buffer);
    for (unsigned short i = 0; i < in_width; ++i)
        out_text[i] = buffer[i];
    return out_text + in_width;
}

talvik_wstring TextParam(const char* in_text, uint32_t in_length)
{
    if (!in_text)
        return talvik_wstring();
    try {
        return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text),
                              static_cast<int>(in_length), talvik_wstring::s_appCharEncoding);
    } catch (const ErrorException&) {
        // Text that cannot be decoded still appears in the message, with one '?' for each
        // non-ASCII byte.
        std::string shown(in_text, in_length);
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
        }
        return talvik_wstring(shown);
    }
}

void ThrowKind(SupportErrorType in_kind, const talvik_wstring& in_param)
{
    std::vector<talvik_wstring> params;
    params.push_back(in_param);
    TALVIK_THROW(SupportException(SupportError(in_kind), params));
}

void ThrowKind(SupportErrorType in_kind)
{
    TALVIK_THROW(SupportException(SupportError(in_kind)));
}

// Expects a valid date. 1900-01-01, for example, gives 2.
int64_t DayNumber(int16_t in_year, uint16_t in_month, uint16_t in_day)
{
    int64_t y = in_year <= 0 ? int64_t(in_year) + 1 : int64_t(in_year);
    const int64_t m = in_month;
    const int64_t d = in_day;
    // January and February close the previous March-based year, which puts the leap day last.
    if (m <= 2)
        y -= 1;
    // Subtracting 399 rounds down for negative years: -1 belongs to era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 - EPOCH_1899_12_30;
}

void DateFromDayNumber(int64_t in_dayNumber, int16_t& out_year, uint16_t& out_month,
                       uint16_t& out_day)
{
    if (in_dayNumber > DAY_NUMBER_SATURATION || in_dayNumber < -DAY_NUMBER_SATURATION) {
        const bool late = in_dayNumber > 0;
        out_year = late ? 32767 : -32767;
        out_month = late ? 12 : 1;
        out_day = late ? 31 : 1;
        return;
    }
    const int64_t z = in_dayNumber + EPOCH_1899_12_30 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removes the leap days before dividing. On the era's last day, 146096, the final term keeps
    // the result at 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // Astronomical year 0 is the year -1.
    if (y <= 0)
        y -= 1;
    // Only the year is clamped here; month and day stay as computed.
    if (y > 32767 || y < -32767) {
        out_year = y > 0 ? 32767 : -32767;
        out_month = static_cast<uint16_t>(m);
        out_day = static_cast<uint16_t>(d);
        return;
    }
    out_year = static_cast<int16_t>(y);
    out_month = static_cast<uint16_t>(m);
    out_day = static_cast<uint16_t>(d);
}

}  // namespace DateTimeImpl
}  // namespace Support
}  // namespace Talvik

/*
 * Represents a time of day down to the nanosecond and converts it between text, sort keys and
 * separate fields. Set checks the shape of the text but not the ranges, which belong to Validate;
 * a failed parse either throws or leaves marker values that Validate rejects. The comparison
 * operators rest on Compare. Arithmetic turns the fields into one count of nanoseconds, works on
 * that and splits it again, reporting whole days crossed as a carry that TDWTimestamp adds to its
 * date.
 */
#include "TypedDataWrapper/TDWTime.h"

#include <cstring>

#include "DateTimeCommon.h"
#include "TypedDataWrapper/DataTypeUtilities.h"
#include "TypedDataWrapper/IntegerSortKeyGetter.h"
#include "TypedDataWrapper/MurmurHashUtility.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"

namespace Talvik {
namespace Support {

using namespace DateTimeImpl;

namespace {

// Three 2-byte fields and a 4-byte fraction; GetSortKey and the key constructor share these
// offsets.
const uint32_t TIME_KEY_LENGTH = 10;
const uint32_t TIME_HASH_LENGTH = 6;
const int64_t NANOS_PER_SECOND = 1000000000;
const int64_t SECONDS_PER_DAY = 86400;
const int64_t NANOS_PER_DAY = SECONDS_PER_DAY * NANOS_PER_SECOND;

// Division in C++ rounds toward zero, but a moment before midnight belongs to the previous day.
// With divisor 10, -1 gives quotient 0 and remainder -1, so the result becomes -1. The divisor
// must be positive.
int64_t FloorDiv(int64_t in_value, int64_t in_divisor)
{
    int64_t q = in_value / in_divisor;
    if ((in_value % in_divisor) < 0)
        q -= 1;
    return q;
}

}  // namespace

TDWTime::TDWTime() : Hour(0), Minute(0), Second(0), Fraction(0) {}

TDWTime::TDWTime(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction)
    : Hour(in_hour), Minute(in_minute), Second(in_second), Fraction(in_fraction)
{
    // The throw leaves no object behind, so a time built from fields this way is valid.
    if (!IsValid())
        ThrowKind(SI_ERR_INVALID_DATETIME_VALUE);
}

TDWTime::TDWTime(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate)
    : TDWTime()
{
    // The offsets 0, 2, 4 and 6 mirror GetSortKey. in_keyLength serves only the error text, so the
    // caller must supply ten readable bytes.
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Hour, in_key, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Minute, in_key + 2, 2);
    IntegerSortKeyGetter::GetTalvikUInt16FromSortKey(Second, in_key + 4, 2);
    IntegerSortKeyGetter::GetTalvikUInt32FromSortKey(Fraction, in_key + 6, 4);
    // Without in_validate the fields are kept as read, marker values included.
    if (in_validate && !IsValid())
        ThrowKind(SI_ERR_INVALID_TIME_VALUE,
                  TextParam(reinterpret_cast<const char*>(in_key), in_keyLength));
}

TDWTime::TDWTime(const char* in_text, bool in_throwOnError) : TDWTime()
{
    ParseChecked(*this, in_text, TextLength(in_text), in_throwOnError, SI_ERR_INVALID_TIME_VALUE);
}

TDWTime::TDWTime(const char* in_text, uint32_t in_length, bool in_throwOnError)
    : TDWTime()
{
    ParseChecked(*this, in_text, in_length, in_throwOnError, SI_ERR_INVALID_TIME_VALUE);
}

TDWTime::TDWTime(const std::string& in_text, bool in_throwOnError) : TDWTime()
{
    ParseChecked(*this, in_text.data(), static_cast<uint32_t>(in_text.size()), in_throwOnError,
                 SI_ERR_INVALID_TIME_VALUE);
}

TDWTime::TDWTime(const talvik_wstring& in_text, bool in_throwOnError) : TDWTime()
{
    ParseChecked(*this, in_text, in_throwOnError, SI_ERR_INVALID_TIME_VALUE);
}

TDWTime& TDWTime::Set(const char* in_text, uint32_t in_length, bool in_throwOnError)
{
    SupportErrorType failure = SI_ERR_DEFAULT;
    // HH:MM:SS takes 8 characters, and a dot with nine digits brings it to 18. The length test
    // comes first so that the colon positions are read only when they exist.
    if (!in_text || in_length < 8 || in_length > 18 || in_text[2] != ':' || in_text[5] != ':') {
        failure = SI_ERR_INVALID_TIME_FORMAT;
    } else if (!AllDigits(in_text, 2) || !AllDigits(in_text + 3, 2) ||
               !AllDigits(in_text + 6, 2)) {
        failure = SI_ERR_INVALID_TIME_VALUE;
    } else {
        // Digits are stored without a range test: 25:00:00 gives Hour 25, which Validate would
        // refuse.
        Hour = static_cast<uint16_t>(DigitsValue(in_text, 2));
        Minute = static_cast<uint16_t>(DigitsValue(in_text + 3, 2));
        Second = static_cast<uint16_t>(DigitsValue(in_text + 6, 2));
        // Length 9 means a dot with no digit after it, which is refused.
        if (in_length > 8 &&
            (in_text[8] != '.' || in_length == 9 || !AllDigits(in_text + 9, in_length - 9))) {
            failure = SI_ERR_INVALID_TIME_VALUE;
        } else {
            Fraction = 0;
            if (in_length > 8) {
                // Scales the digits to nanoseconds by how many were written. For 12:30:45.25 the
                // length is 11, so digits is 2, the value is 25 and table entry 7 makes it
                // 250000000.
                const uint32_t digits = in_length - 9;
                Fraction =
                    DigitsValue(in_text + 9, digits) * FRACTIONS_PER_SECOND_PREC[9 - digits];
            }
            return *this;
        }
    }
    if (in_throwOnError)
        ThrowKind(failure, TextParam(in_text, in_length));
    // These values lie outside the ranges in Validate, so a caller that asked for no exception can
    // still detect the failure.
    Hour = Minute = Second = 65535;
    Fraction = 4294967295u;
    return *this;
}

TDWTime& TDWTime::Set(const char* in_text, bool in_throwOnError)
{
    return Set(in_text, TextLength(in_text), in_throwOnError);
}

TDWTime& TDWTime::Set(const std::string& in_text, bool in_throwOnError)
{
    return Set(in_text.data(), static_cast<uint32_t>(in_text.size()), in_throwOnError);
}

TDWTime& TDWTime::Set(const talvik_wstring& in_text, bool in_throwOnError)
{
    return SetFromWide(*this, in_text, in_throwOnError);
}

bool TDWTime::Validate(uint16_t in_hour, uint16_t in_minute, uint16_t in_second,
                       uint32_t in_fraction)
{
    // Seconds 60 and 61 are accepted, which leaves room for leap seconds. AddSeconds later folds
    // them into the next minute.
    return in_hour < 24 && in_minute < 60 && in_second < 62 && in_fraction < 1000000000u;
}

std::string TDWTime::ToString(uint16_t in_precision, bool in_keepZeroFraction) const
{
    // Nine digits is all a nanosecond fraction has, so a larger precision is cut down before it
    // sizes the tail.
    if (in_precision > 9)
        in_precision = 9;
    char text[20];
    char* out = WritePadded(Hour, 2, text);
    *out++ = ':';
    out = WritePadded(Minute, 2, out);
    *out++ = ':';
    out = WritePadded(Second, 2, out);
    memset(out, '0', in_precision + 1);
    AppendFractionString(Fraction, in_precision, out, static_cast<uint32_t>(in_precision + 2),
                         in_keepZeroFraction);
    return std::string(text);
}

// Writes a terminated tail, either empty or a dot with in_precision digits, so io_buffer needs up
// to in_precision + 2 bytes. Digits are cut, not rounded: 129000000 at precision 2 gives .12.
void TDWTime::AppendFractionString(uint32_t in_fraction, uint16_t in_precision, char* io_buffer,
                                   uint32_t /*in_bufferLength*/, bool in_keepZeroFraction)
{
    if (in_precision > 9)
        in_precision = 9;
    // A zero fraction disappears unless the caller asks to keep it; precision 0 drops the dot in
    // either case.
    if (in_precision == 0 || (in_fraction == 0 && !in_keepZeroFraction)) {
        io_buffer[0] = '\0';
        return;
    }
    io_buffer[0] = '.';
    char digits[10];
    // A fraction of 10^9 or more (never valid) shows its last nine digits.
    WritePadded(in_fraction % 1000000000u, 9, digits);
    memcpy(io_buffer + 1, digits, in_precision);
    io_buffer[in_precision + 1] = '\0';
}

uint32_t TDWTime::GetSortKey(unsigned char* out_key, uint32_t /*in_keyLength*/) const
{
    // Fields go out from the most to the least significant, the same order in which Compare looks
    // at them.
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Hour, out_key, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Minute, out_key + 2, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt16(Second, out_key + 4, 2);
    IntegerSortKeyGetter::GetSortKeyFromTalvikUInt32(Fraction, out_key + 6, 4);
    return TIME_KEY_LENGTH;
}

uint64_t TDWTime::Hash(const void* in_data, uint32_t in_seed) const
{
    // Hashes the bytes the caller passes, not the fields of this object, and takes a fixed length
    // of six from them.
    return MurmurHashUtility::Hash(in_data, TIME_HASH_LENGTH, in_seed);
}

// The first differing field decides. The marker values left by a failed Set are larger than any
// valid field, so such a time sorts after the valid ones.
int TDWTime::Compare(const TDWTime& in_other) const
{
    if (Hour != in_other.Hour)
        return Hour < in_other.Hour ? -1 : 1;
    if (Minute != in_other.Minute)
        return Minute < in_other.Minute ? -1 : 1;
    if (Second != in_other.Second)
        return Second < in_other.Second ? -1 : 1;
    if (Fraction != in_other.Fraction)
        return Fraction < in_other.Fraction ? -1 : 1;
    return 0;
}

bool TDWTime::operator==(const TDWTime& in_other) const { return Compare(in_other) == 0; }
bool TDWTime::operator!=(const TDWTime& in_other) const { return Compare(in_other) != 0; }
bool TDWTime::operator<(const TDWTime& in_other) const { return Compare(in_other) < 0; }
bool TDWTime::operator<=(const TDWTime& in_other) const { return Compare(in_other) <= 0; }
bool TDWTime::operator>(const TDWTime& in_other) const { return Compare(in_other) > 0; }
bool TDWTime::operator>=(const TDWTime& in_other) const { return Compare(in_other) >= 0; }

TDWHourSecondInterval TDWTime::operator-(const TDWTime& in_other) const
{
    // Widened to 64 bits before multiplying, since a day in nanoseconds is far beyond 32 bits.
    const int64_t a = (int64_t(Hour) * 3600 + int64_t(Minute) * 60 + Second) * NANOS_PER_SECOND +
                      Fraction;
    const int64_t b = (int64_t(in_other.Hour) * 3600 + int64_t(in_other.Minute) * 60 +
                       in_other.Second) *
                          NANOS_PER_SECOND +
                      in_other.Fraction;
    const int64_t d = a - b;
    // The magnitude is split without its sign, which keeps the parts non-negative. 01:00:00 minus
    // 02:30:15.5 is -5415.5 seconds, giving 1 hour, 30 minutes, 15 seconds, fraction 500000000 and
    // IsNegative true.
    const uint64_t m = static_cast<uint64_t>(d < 0 ? -d : d);
    const uint64_t seconds = m / NANOS_PER_SECOND;
    TDWHourSecondInterval result;
    result.IsNegative = d < 0;
    result.Hour = static_cast<uint32_t>(seconds / 3600);
    result.Minute = static_cast<uint32_t>((seconds % 3600) / 60);
    result.Second = static_cast<uint32_t>(seconds % 60);
    result.Fraction = static_cast<uint32_t>(m % NANOS_PER_SECOND);
    return result;
}

// Moves the time by a signed number of seconds and returns the time of day, with the days crossed
// in out_dayCarry. From 23:00:00, adding 90000 seconds gives q 1 and v 3600; the sum is 86400
// seconds, one more day, so the result is 00:00:00 with carry 2.
TDWTime TDWTime::AddSeconds(int64_t in_seconds, uint32_t in_fractions,
                            int64_t& out_dayCarry) const
{
    if (!IsValid())
        ThrowKind(SI_ERR_INVALID_TIMESTAMP_VALUE, talvik_wstring(ToString(0, false)));
    if (in_fractions >= 1000000000u)
        ThrowKind(SI_ERR_FRACTIONAL_PRECISION_EXCEEDED,
                  NumberConverter::ConvertUInt32ToWString(in_fractions));
    // s = 86400 q + v with |v| < 86400 keeps every sum below far from 64 bits.
    const int64_t q = in_seconds / SECONDS_PER_DAY;
    const int64_t v = in_seconds % SECONDS_PER_DAY;
    // The fraction has no sign of its own and follows that of in_seconds. From 00:00:00, -1 second
    // with 500000000 gives a total of -1.5 seconds, hence 23:59:58.5 on the day before.
    const int64_t g = in_seconds >= 0 ? int64_t(Fraction) + in_fractions
                                      : int64_t(Fraction) - in_fractions;
    const int64_t secondOfDay = int64_t(Hour) * 3600 + int64_t(Minute) * 60 + Second;
    const int64_t total = (secondOfDay + v) * NANOS_PER_SECOND + g;
    const int64_t extraDays = FloorDiv(total, NANOS_PER_DAY);
    // The floored day count makes this remainder non-negative, so the casts to unsigned fields
    // below are exact.
    const int64_t rest = total - extraDays * NANOS_PER_DAY;
    const int64_t restSeconds = rest / NANOS_PER_SECOND;
    const TDWTime result(static_cast<uint16_t>(restSeconds / 3600),
                         static_cast<uint16_t>((restSeconds % 3600) / 60),
                         static_cast<uint16_t>(restSeconds % 60),
                         static_cast<uint32_t>(rest % NANOS_PER_SECOND));
    // Set last, so a call that throws leaves the caller's carry as it was.
    out_dayCarry = q + extraDays;
    return result;
}

TDWTime TDWTime::AddSeconds(int64_t in_seconds, uint32_t in_fractions) const
{
    int64_t carry = 0;
    // The carry is dropped here, so the time simply wraps round midnight.
    return AddSeconds(in_seconds, in_fractions, carry);
}

TDWTime TDWTime::SubtractSeconds(int64_t in_seconds, uint32_t in_fractions) const
{
    // The most negative count has no negation; one second less is handled by
    // moving that second first.
    if (in_seconds == INT64_MIN)
        return AddSeconds(INT64_MAX, in_fractions).AddSeconds(1, 0);
    // A positive count becomes negative, and AddSeconds then takes the seconds and their fraction
    // off together.
    return AddSeconds(-in_seconds, in_fractions);
}

}  // namespace Support
}  // namespace Talvik

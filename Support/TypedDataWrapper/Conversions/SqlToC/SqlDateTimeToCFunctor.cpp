// The DATE, TIME and TIMESTAMP sources (stored TDWDate, TDWTime and
// TDWTimestamp) into application buffers. Texts are zero-padded fixed
// slots; a field too wide for its slot raises "NumToStrConvFailed" (only an
// unvalidated stored value reaches it). Only the date texts and TIME to
// SQL_C_TYPE_TIME validate their source; nothing here rounds.
#include "TypedDataWrapper/ConversionFunctors/SqlDateTimeToCFunctor.h"

#include <cstring>
#include <ctime>

#include "EncodingInfo.h"
#include "SqlCommonToCFunctor.h"
#include "SqlFixedToCFunctor.h"
#include "SqlVariableToCFunctor.h"
#include "TypedDataWrapper/Conversions/DateTimeTypesConversion.h"
#include "TypedDataWrapper/DateTimeCommon.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace Support {
namespace DateTimeSourceToC {

using namespace SqlToC;

// The longest text: a negative year, the time and nine fraction digits.
const int32_t MAX_TEXT = 32;

// Indexed by 9 minus a precision, an entry is the weight of the last kept digit in a nine-digit
// fraction. The largest, 1000000000, still fits in 32 unsigned bits.
const uint32_t POW10[10] = {1,      10,      100,      1000,      10000,
                            100000, 1000000, 10000000, 100000000, 1000000000};

// Precisions outside 0 to 9 are read as the nearest of them.
inline int32_t ClampPrecision(int16_t in_precision)
{
    // Keeps the index 9 - precision inside POW10: -1 becomes 0 and selects 10^9, 12 becomes 9 and
    // selects 1.
    return in_precision < 0 ? 0 : (in_precision > 9 ? 9 : in_precision);
}

inline void PostOutOfRange(IConversionListener& in_listener)
{
    // The overflow direction is given as unknown because the callers refuse for lack of room, not
    // because a value is too large or too small. Posting does not stop the conversion, so a caller
    // that must not write has to return itself.
    in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
}

inline void PostFractionCut(IConversionListener& in_listener)
{
    // Rounded down because the digits are dropped, not rounded. This accompanies a value that is
    // still delivered, unlike the out-of-range post.
    in_listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
        CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
}

// YYYY-MM-DD, a minus sign before a negative year; returns the end.
char* WriteDate(int16_t in_year, uint16_t in_month, uint16_t in_day, char* out_text)
{
    if (in_year < 0)
        *out_text++ = '-';
    // The year is widened before it is negated, so -32768 gives 32768, which 16 signed bits cannot
    // hold. The sign is already written, so year -44 comes out as "-0044".
    const uint32_t year = in_year < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(in_year))
                                      : static_cast<uint32_t>(in_year);
    // Each write returns the position after its digits, which the next one continues from. No
    // terminator is added; the caller puts it at the returned end.
    out_text = DateTimeImpl::WritePadded(year, 4, out_text);
    *out_text++ = '-';
    out_text = DateTimeImpl::WritePadded(in_month, 2, out_text);
    *out_text++ = '-';
    return DateTimeImpl::WritePadded(in_day, 2, out_text);
}

// HH:MM:SS; returns the end.
char* WriteTime(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, char* out_text)
{
    out_text = DateTimeImpl::WritePadded(in_hour, 2, out_text);
    *out_text++ = ':';
    out_text = DateTimeImpl::WritePadded(in_minute, 2, out_text);
    *out_text++ = ':';
    return DateTimeImpl::WritePadded(in_second, 2, out_text);
}

// Writes the first characters of a made text that fit, narrow or wide.
template <bool Wide>
void Deliver(const char* in_text, int32_t in_length, void* out_target, uint32_t in_room,
             EncodingType in_encoding, IConversionListener& in_listener)
{
    if constexpr (Wide) {
        if (!WriteAsciiAsWide(in_text, static_cast<uint32_t>(in_length), out_target, in_room,
                              in_encoding))
            PostOutOfRange(in_listener);
    } else {
        (void)in_room;
        (void)in_encoding;
        // The narrow copy takes the terminator too and checks no room. It relies on the caller
        // having terminated the text and compared length plus one with the buffer, as DateToText
        // does.
        std::memcpy(out_target, in_text, static_cast<size_t>(in_length) + 1);
    }
}

// The date text: validated, never cut.
template <bool Wide>
void DateToText(const TDWDate& in_date, EncodingType in_encoding, void* out_target,
                int32_t& io_targetLength, IConversionListener& in_listener)
{
    // Validation comes before any length is set, so an invalid date leaves both the target and
    // io_targetLength as they were.
    if (!TDWDate::Validate(in_date.Year, in_date.Month, in_date.Day)) {
        in_listener.Post(ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
        return;
    }
    char text[MAX_TEXT];
    // 10 characters for a year from 0 to 9999, 11 with a minus sign.
    const int32_t n = static_cast<int32_t>(WriteDate(in_date.Year, in_date.Month, in_date.Day, text) - text);
    text[n] = '\0';
    const uint32_t unit = Wide ? EncodingInfo::GetNumBytesInCodeUnit(in_encoding) : 1;
    // io_targetLength carries the buffer size in and the text length out, so the room has to be
    // read before the next line overwrites it.
    const uint32_t room = Room(io_targetLength);
    // The length in bytes, without the terminator. It is reported even if the buffer then proves
    // too short, so the caller can size a new one.
    io_targetLength = static_cast<int32_t>(n * unit);
    // A null target asks for the length alone, so it returns before the room check and posts
    // nothing.
    if (!out_target)
        return;
    // The terminator must fit as well: "2024-03-15" needs 11 bytes narrow and 22 with two-byte
    // code units.
    if (room < (static_cast<uint32_t>(n) + 1) * unit) {
        PostOutOfRange(in_listener);
        return;
    }
    Deliver<Wide>(text, n, out_target, room, in_encoding, in_listener);
}

// The time text, through the shared primitive; the wide form counts its
// room in characters and widens what the primitive wrote.
template <bool Wide>
void TimeToText(const TDWTime& in_time, int16_t in_precision, bool in_keepZero,
                EncodingType in_encoding, void* out_target, int32_t& io_targetLength,
                IConversionListener& in_listener)
{
    if constexpr (!Wide) {
        (void)in_encoding;
        // The primitive gets the caller's buffer and length variable directly, so the room it sees
        // and the length it reports are both in bytes here.
        DateTimeTypesConversion::ConvertTimeToChar(in_time.Hour, in_time.Minute, in_time.Second,
                                                   in_time.Fraction, in_precision,
                                                   static_cast<char*>(out_target), io_targetLength,
                                                   &in_listener, in_keepZero);
    } else {
        const uint32_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
        const uint32_t room = Room(io_targetLength);
        char text[MAX_TEXT];
        // The empty text is a marker: if the primitive writes nothing, the first character is
        // still the terminator and the test below stops the widening.
        text[0] = '\0';
        // The room in whole characters, capped at the local array so the primitive cannot be told
        // of more space than text has. With two-byte units, 21 bytes give 10 characters and 200
        // bytes give 100, cut to 32.
        int32_t length = static_cast<int32_t>(room / unit < static_cast<uint32_t>(MAX_TEXT)
                                                  ? room / unit
                                                  : static_cast<uint32_t>(MAX_TEXT));
        // A null target is passed on as null, so the primitive handles a length-only call the same
        // way as for narrow text.
        DateTimeTypesConversion::ConvertTimeToChar(in_time.Hour, in_time.Minute, in_time.Second,
                                                   in_time.Fraction, in_precision,
                                                   out_target ? text : nullptr, length,
                                                   &in_listener, in_keepZero);
        // The primitive counted characters; the caller expects bytes.
        io_targetLength = static_cast<int32_t>(static_cast<uint32_t>(length) * unit);
        // Nothing written: no target, or the primitive's 22003.
        if (!out_target || text[0] == '\0')
            return;
        // The text is measured afresh because the number to widen is what was really written,
        // which the reported length need not equal.
        if (!WriteAsciiAsWide(text, static_cast<uint32_t>(std::strlen(text)), out_target, room,
                              in_encoding))
            PostOutOfRange(in_listener);
    }
}

// The timestamp text, narrow, is the shared primitive's: shown fraction
// digits the buffer cuts, not all zeros, are 01004 (ODBC's fractional-seconds
// truncation into text), in bulk as row by row, so that a shortened value
// never reads as the whole one.
void TimestampToChar(const TDWTimestamp& in_value, int16_t in_precision, bool in_keepZero,
                     char* out_target, int32_t& io_targetLength, IConversionListener& in_listener)
{
    DateTimeTypesConversion::ConvertTimestampToChar(
        in_value.Year, in_value.Month, in_value.Day, in_value.Hour, in_value.Minute,
        in_value.Second, in_value.Fraction, in_precision, out_target, io_targetLength,
        &in_listener, in_keepZero);
}

// The timestamp text, wide: never cut; a short buffer reports the room the
// text and its terminator need.
void TimestampToWChar(const TDWTimestamp& in_value, int16_t in_precision, bool in_keepZero,
                      EncodingType in_encoding, void* out_target, int32_t& io_targetLength,
                      IConversionListener& in_listener)
{
    char text[MAX_TEXT];
    int32_t n = MAX_TEXT;
    // Here n goes in as the size of the local array and comes out as the text length. Formatting
    // runs before the caller's room is known to suffice, so anything the primitive posts is posted
    // even if the text is then refused.
    TimestampToChar(in_value, in_precision, in_keepZero, text, n, in_listener);
    const int32_t unit = static_cast<int32_t>(EncodingInfo::GetNumBytesInCodeUnit(in_encoding));
    const int32_t room = io_targetLength;
    // This check precedes the null test, so a length-only call with a small length is refused too.
    // The comparison is signed, so a negative length counts as too short. A 19-character text with
    // two-byte units needs 40 bytes.
    if (room < (n + 1) * unit) {
        PostOutOfRange(in_listener);
        // The refused length includes the terminator, while the successful one below leaves it
        // out: 40 against 38 for 19 two-byte characters.
        io_targetLength = (n + 1) * unit;
        return;
    }
    io_targetLength = n * unit;
    if (out_target &&
        !WriteAsciiAsWide(text, static_cast<uint32_t>(n), out_target, static_cast<uint32_t>(room),
                          in_encoding))
        PostOutOfRange(in_listener);
}

// The fraction cut to in_precision digits; a non-zero remainder is 01S07.
uint32_t CutFraction(uint32_t in_fraction, int16_t in_precision, IConversionListener& in_listener)
{
    // With precision 3 the step is 1000000: 123456789 leaves a rest of 456789 and becomes
    // 123000000. With precision 9 the step is 1, so the rest is zero and nothing is posted.
    const uint32_t step = POW10[9 - ClampPrecision(in_precision)];
    const uint32_t rest = in_fraction % step;
    if (rest == 0)
        return in_fraction;
    PostFractionCut(in_listener);
    return in_fraction - rest;
}

// The packed SQL_C_BINARY image of a value (host byte order, no padding).
template <typename V>
int32_t Image(const V& in_value, unsigned char* out_image);

// The fields are copied one by one to fixed offsets, so padding inside the stored class cannot
// reach the image. The returned size must match the last offset plus its width.
template <>
int32_t Image(const TDWDate& in_value, unsigned char* out_image)
{
    std::memcpy(out_image, &in_value.Year, 2);
    std::memcpy(out_image + 2, &in_value.Month, 2);
    std::memcpy(out_image + 4, &in_value.Day, 2);
    return 6;
}

// The fraction starts at offset 6, which is not a multiple of four, so it has to be copied as
// bytes and not assigned through an integer pointer.
template <>
int32_t Image(const TDWTime& in_value, unsigned char* out_image)
{
    std::memcpy(out_image, &in_value.Hour, 2);
    std::memcpy(out_image + 2, &in_value.Minute, 2);
    std::memcpy(out_image + 4, &in_value.Second, 2);
    std::memcpy(out_image + 6, &in_value.Fraction, 4);
    return 10;
}

// This is the largest image and fills the 16-byte array in ToBinary exactly; a longer layout needs
// a larger array there.
template <>
int32_t Image(const TDWTimestamp& in_value, unsigned char* out_image)
{
    std::memcpy(out_image, &in_value.Year, 2);
    std::memcpy(out_image + 2, &in_value.Month, 2);
    std::memcpy(out_image + 4, &in_value.Day, 2);
    std::memcpy(out_image + 6, &in_value.Hour, 2);
    std::memcpy(out_image + 8, &in_value.Minute, 2);
    std::memcpy(out_image + 10, &in_value.Second, 2);
    std::memcpy(out_image + 12, &in_value.Fraction, 4);
    return 16;
}

template <typename V>
void ToBinary(const V& in_value, int32_t in_targetLength, void* out_target,
              int32_t& io_targetLength, IConversionListener& in_listener)
{
    unsigned char image[16];
    const int32_t size = Image(in_value, image);
    // The room is in_targetLength, not the incoming io_targetLength. A refused value reports that
    // room: a timestamp into 12 bytes posts 22003 and leaves 12 in the length, with no partial
    // image written.
    io_targetLength = in_targetLength;
    if (in_targetLength < size) {
        PostOutOfRange(in_listener);
        return;
    }
    io_targetLength = size;
    if (out_target)
        std::memcpy(out_target, image, static_cast<size_t>(size));
}

// A structure target: its size is the length; a caller's buffer shorter
// than the structure gets nothing (22003) instead of a write past it.
template <typename C>
bool HasRoom(int32_t& io_targetLength, IConversionListener& in_listener)
{
    // The room is saved first because the next line replaces it with the structure size, which
    // stays there even on refusal. The target pointer is not consulted, so a null target with a
    // short length is refused as well.
    const int32_t room = io_targetLength;
    io_targetLength = static_cast<int32_t>(sizeof(C));
    if (room >= io_targetLength)
        return true;
    PostOutOfRange(in_listener);
    return false;
}

template <typename C>
void Store(const C& in_value, void* out_target)
{
    // A null target is a length-only call. HasRoom has already set the length, so skipping the
    // write completes it.
    if (out_target)
        StoreValue(in_value, out_target);
}

// The date or time part of a value, as its ODBC structure.
template <typename V>
SQL_DATE_STRUCT DateOf(const V& in_value)
{
    // Works for any value with Year, Month and Day members, so the date and timestamp sources
    // share it. A time of day is lost here, and the caller has to report it.
    SQL_DATE_STRUCT value;
    value.year = in_value.Year;
    value.month = in_value.Month;
    value.day = in_value.Day;
    return value;
}
template <typename V>
SQL_TIME_STRUCT TimeOf(const V& in_value)
{
    // Shared by the time and timestamp sources. The structure has no fraction member, so callers
    // test Fraction themselves and post the cut.
    SQL_TIME_STRUCT value;
    value.hour = in_value.Hour;
    value.minute = in_value.Minute;
    value.second = in_value.Second;
    return value;
}

// Today's date in the process's local time zone.
void Today(SQL_TIMESTAMP_STRUCT& io_value)
{
    const time_t now = std::time(nullptr);
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    // The reentrant form fills the local structure, so conversions on several threads do not share
    // the static buffer of localtime.
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024; tm_mday already
    // starts at 1. The time and fraction members of io_value are left alone.
    io_value.year = static_cast<SQLSMALLINT>(local.tm_year + 1900);
    io_value.month = static_cast<SQLUSMALLINT>(local.tm_mon + 1);
    io_value.day = static_cast<SQLUSMALLINT>(local.tm_mday);
}

// These two overloads win over the template below for exactly these types. A type derived from one
// of them would match the template better and get its UTF-8 instead.
inline EncodingType TargetEncoding(const SqlToCMembersTargetEncoding& in_m) { return in_m.m_targetEncoding; }
inline EncodingType TargetEncoding(const SqlToCMembersWideTimeText& in_m) { return in_m.m_targetEncoding; }
template <typename M>
inline EncodingType TargetEncoding(const M&)
{
    // A placeholder for members without a target encoding; the narrow text paths ignore it. A new
    // members type for wide date or time text needs its own overload, or it would silently take
    // this value.
    return ENC_UTF_8;
}

// The overload is picked by the stored value's class and the branch by T at compile time, so
// members that a target lacks are not touched. Wide describes the source; whether the output is
// wide follows from T.
template <bool Wide, TDWType T, typename M>
void RunValue(const M& in_members, const TDWDate& in_date, void* out_target,
              int32_t& io_targetLength, IConversionListener& in_listener)
{
    if constexpr (T == TDW_C_CHAR || T == TDW_C_WCHAR) {
        DateToText<T == TDW_C_WCHAR>(in_date, TargetEncoding(in_members), out_target,
                                     io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_BINARY) {
        ToBinary(in_date, in_members.m_targetLength, out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_TYPE_DATE) {
        if (!HasRoom<SQL_DATE_STRUCT>(io_targetLength, in_listener))
            return;
        Store(DateOf(in_date), out_target);
    } else {
        // The last branch takes whatever target is left, so the assertion makes an unhandled one
        // fail to compile instead of being written as a timestamp.
        static_assert(T == TDW_C_TYPE_TIMESTAMP, "the date source has five targets");
        if (!HasRoom<SQL_TIMESTAMP_STRUCT>(io_targetLength, in_listener))
            return;
        SQL_TIMESTAMP_STRUCT value;
        // Clearing supplies the time a date lacks: 2024-03-15 becomes 2024-03-15 00:00:00 with a
        // zero fraction.
        std::memset(&value, 0, sizeof(value));
        value.year = in_date.Year;
        value.month = in_date.Month;
        value.day = in_date.Day;
        Store(value, out_target);
    }
}

template <bool Wide, TDWType T, typename M>
void RunValue(const M& in_members, const TDWTime& in_time, void* out_target,
              int32_t& io_targetLength, IConversionListener& in_listener)
{
    if constexpr (T == TDW_C_CHAR || T == TDW_C_WCHAR) {
        TimeToText<T == TDW_C_WCHAR>(in_time, in_members.m_sourcePrecision,
                                     in_members.m_keepZeroFraction, TargetEncoding(in_members),
                                     out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_BINARY) {
        ToBinary(in_time, in_members.m_targetLength, out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_TYPE_TIME) {
        // The one structure target that validates (a leap second passes).
        if (in_time.Hour >= 24 || in_time.Minute >= 60 || in_time.Second >= 62) {
            // Posted before HasRoom, so an invalid time leaves the length as given. Seconds 60 and
            // 61 are accepted, 62 is not.
            in_listener.Post(ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
            return;
        }
        if (!HasRoom<SQL_TIME_STRUCT>(io_targetLength, in_listener))
            return;
        Store(TimeOf(in_time), out_target);
        // Tested after the store because the value is still delivered: 23:59:59.5 is written as
        // 23:59:59, with 01S07 posted beside it.
        if (in_time.Fraction != 0)
            PostFractionCut(in_listener);
    } else {
        static_assert(T == TDW_C_TYPE_TIMESTAMP, "the time source has five targets");
        if (!HasRoom<SQL_TIMESTAMP_STRUCT>(io_targetLength, in_listener))
            return;
        SQL_TIMESTAMP_STRUCT value;
        std::memset(&value, 0, sizeof(value));
        // The precision is the target's here, unlike the timestamp source, which uses its own. The
        // cut is posted even when the target is null.
        value.fraction = CutFraction(in_time.Fraction, in_members.m_fractionalPrecision, in_listener);
        // A time has no date, so the current one is filled in; the result therefore depends on the
        // day and time zone of the conversion.
        Today(value);
        value.hour = in_time.Hour;
        value.minute = in_time.Minute;
        value.second = in_time.Second;
        Store(value, out_target);
    }
}

template <bool Wide, TDWType T, typename M>
void RunValue(const M& in_members, const TDWTimestamp& in_value, void* out_target,
              int32_t& io_targetLength, IConversionListener& in_listener)
{
    if constexpr (T == TDW_C_CHAR) {
        TimestampToChar(in_value, in_members.m_sourcePrecision, in_members.m_keepZeroFraction,
                        static_cast<char*>(out_target), io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_WCHAR) {
        // The encoding is read straight from the members, so a members type without one fails to
        // compile instead of falling back to UTF-8.
        TimestampToWChar(in_value, in_members.m_sourcePrecision, in_members.m_keepZeroFraction,
                         in_members.m_targetEncoding, out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_BINARY) {
        ToBinary(in_value, in_members.m_targetLength, out_target, io_targetLength, in_listener);
    } else if constexpr (T == TDW_C_TYPE_DATE) {
        if (!HasRoom<SQL_DATE_STRUCT>(io_targetLength, in_listener))
            return;
        Store(DateOf(in_value), out_target);
        // Any non-zero time part counts as lost: 2024-03-15 00:00:00 converts silently, 2024-03-15
        // 00:00:01 posts 01S07 after the date is stored.
        if (in_value.Hour != 0 || in_value.Minute != 0 || in_value.Second != 0 ||
            in_value.Fraction != 0)
            PostFractionCut(in_listener);
    } else if constexpr (T == TDW_C_TYPE_TIME) {
        if (!HasRoom<SQL_TIME_STRUCT>(io_targetLength, in_listener))
            return;
        Store(TimeOf(in_value), out_target);
        // Just the lost fraction is reported; dropping the date part posts nothing.
        if (in_value.Fraction != 0)
            PostFractionCut(in_listener);
    } else {
        static_assert(T == TDW_C_TYPE_TIMESTAMP, "the timestamp source has six targets");
        if (!HasRoom<SQL_TIMESTAMP_STRUCT>(io_targetLength, in_listener))
            return;
        // Cut to the source's own precision, not the target's.
        SQL_TIMESTAMP_STRUCT value;
        // All seven members are assigned below, so this structure needs no clearing first.
        value.year = in_value.Year;
        value.month = in_value.Month;
        value.day = in_value.Day;
        value.hour = in_value.Hour;
        value.minute = in_value.Minute;
        value.second = in_value.Second;
        // With source precision 6, a fraction of 123456789 is stored as 123456000 and 01S07 is
        // posted.
        value.fraction = CutFraction(in_value.Fraction, in_members.m_sourcePrecision, in_listener);
        Store(value, out_target);
    }
}

// The stored value type of a source.
template <TDWType S>
struct Stored;
// The primary template is declared without a body, so a source type with no entry here stops the
// build at the cast in Source::Run.
template <>
struct Stored<TDW_SQL_TYPE_DATE> {
    typedef TDWDate Type;
};
template <>
struct Stored<TDW_SQL_TYPE_TIME> {
    typedef TDWTime Type;
};
template <>
struct Stored<TDW_SQL_TYPE_TIMESTAMP> {
    typedef TDWTimestamp Type;
};

// Gives each SQL type a scope with a static Run of one common signature. The type number fixes the
// class of the stored value, and that class then selects the RunValue overload.
template <TDWType S>
struct Source {
    template <bool Wide, TDWType T, typename M>
    static void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener)
    {
        static_assert(!Wide, "date-time sources are stored values");
        // The untyped source is read as the stored class with no null or size check, so it must
        // point to a live object of exactly that class. The unnamed length parameter goes unused
        // because the class fixes the size.
        RunValue<Wide, T>(in_members, *static_cast<const typename Stored<S>::Type*>(in_source),
                          out_target, io_targetLength, in_listener);
    }
};

}  // namespace DateTimeSourceToC

// H and R are accepted because the pair list passes five arguments, but they are not used here.
// Source takes a single template argument, so no comma splits the macro argument.
#define PLENTH_SQLTOC_DATETIME_DEFINE(S, T, M, H, R) \
    PLENTH_SQLTOC_DEFINE(DateTimeSourceToC::Source<S>, S, T, M)
// Expands the definition for the pairs in the list. A pair added there also needs a branch in the
// matching RunValue, or its assertion fails.
PLENTH_SQLTOC_DATETIME_SOURCE_PAIRS(PLENTH_SQLTOC_DATETIME_DEFINE)
#undef PLENTH_SQLTOC_DATETIME_DEFINE

}  // namespace Support
}  // namespace Talvik

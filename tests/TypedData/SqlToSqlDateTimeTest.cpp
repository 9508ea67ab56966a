// Dates, times and timestamps between one another, into narrow and wide
// text (fraction digits, the zero-fraction flag, small targets) and back
// from text and escape clauses.
#include <ctime>
#include <functional>

#include <sql.h>

#include "SqlToSqlKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlDateTimeConverters.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace sqltosql_test {
namespace {

// Runs the date, time and timestamp converters over tables of cases and compares result code,
// value and reported length with what each row expects. A row holds a factory for its converter
// and, where a typed value is the source, a setter for it. The loops build source and target
// values, fill the source, convert through Run and read the target back as bytes or through
// Fields. Rows share no state, since every pass makes its own converter and values. Further tests
// cover raw bytes, the ODBC structures, characters beyond Latin-1 and a round trip through text.
const uint32_t ROOMY = ~0u;
// Result codes are compared as strings with what Run returns. The timestamp row that loses
// fraction digits expects FRACTION_CUT_UNKNOWN, while the time rows that lose them expect STR_CUT.
const std::string OVERFLOW_22008 = "3";
const std::string FRACTION_CUT_UNKNOWN = "9/2";

// Wraps the construction in a captureless lambda, so a table row stores how to make a converter
// and not the object itself. It is variadic so that commas in a template or constructor list would
// still pass as one argument. The caller owns the pointer that comes back.
#define CVT(...) [] { return static_cast<ISqlToSqlConverter*>(new __VA_ARGS__); }

// Returns a setter that runs later on a value already made for the type. This lets rows hold dates
// such as 2020-13-1 and hand them to the converter, which is then the one to judge them.
std::function<void(Value&)> Date(int16_t y, uint16_t m, uint16_t d)
{
    // Field by field: the constructor refuses an invalid date.
    return [=](Value& io_value) {
        TDWDate& date = io_value.As<TDWDate>();
        date.Year = y;
        date.Month = m;
        date.Day = d;
    };
}
// The time is built while the table is being set up, and the returned setter only stores it. The
// fraction counts billionths of a second, so 450000000 is .45.
std::function<void(Value&)> Time(uint16_t h, uint16_t m, uint16_t s, uint32_t f)
{
    return Set(TDWTime(h, m, s, f));
}
std::function<void(Value&)> Stamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi,
                                  uint16_t s, uint32_t f)
{
    return Set(TDWTimestamp(y, mo, d, h, mi, s, f));
}

// The fields of a date, time or timestamp value.
std::string Fields(Value& in_value)
{
    // Seven numbers of ten digits with a sign each, six separators and the terminator come to 84
    // characters, so the buffer holds any of the three forms.
    char text[96];
    switch (in_value.meta->GetTDWType()) {
    case TDW_SQL_TYPE_DATE: {
        const TDWDate& d = in_value.As<TDWDate>();
        std::snprintf(text, sizeof text, "%d-%u-%u", d.Year, d.Month, d.Day);
        break;
    }
    case TDW_SQL_TYPE_TIME: {
        // Numbers are printed without padding, the fraction included, so 7 billionths show as ".7"
        // and half a second as ".500000000". Expected strings have to be written the same way.
        const TDWTime& t = in_value.As<TDWTime>();
        std::snprintf(text, sizeof text, "%u:%u:%u.%u", t.Hour, t.Minute, t.Second, t.Fraction);
        break;
    }
    // Any type other than date and time is read as a timestamp here, so this must not be called on
    // values of other types.
    default: {
        const TDWTimestamp& t = in_value.As<TDWTimestamp>();
        std::snprintf(text, sizeof text, "%d-%u-%u %u:%u:%u.%u", t.Year, t.Month, t.Day, t.Hour,
                      t.Minute, t.Second, t.Fraction);
    }
    }
    return text;
}

// Builds the text Fields gives for a timestamp on today's local date. in_clock must therefore be
// unpadded, as in "4:5:6.7".
std::string TodayAt(const char* in_clock)
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday) + " " + in_clock;
}

class SqlToSqlDateTimeTest : public SqlToSqlFixture {};

// One conversion into text, together with the target's character encoding and size.
struct TextCase {
    const char* name;
    std::function<ISqlToSqlConverter*()> make;
    TDWType source;
    // Number of fraction digits the source type declares; the date rows pass -1.
    int16_t sourcePrecision;
    std::function<void(Value&)> set;
    EncodingType encoding;  // ENC_INVALID: a narrow VARCHAR target
    // Target size in bytes, or ROOMY for a target without a cap.
    uint32_t room;
    std::string result;
    std::string text;  // not checked on 22003
    // Length in bytes of the whole text at the source's precision, even if less was written. Ten
    // characters make 20 in UTF-16, and eleven make 44 in UTF-32.
    uint32_t convertedLength;
};

TEST_F(SqlToSqlDateTimeTest, ValuesAsText)
{
    // Fraction digits beyond the precision are cut, and only non-zero losses are reported. A time
    // of precision 6 needs 8 + 1 + 6 = 15 bytes. In a room of 12 it keeps "10:20:30.12": from
    // .123000 the 3 is lost, giving STR_CUT, while .120000 loses only zeros and stays OK. A narrow
    // target needs one byte beyond the text, so 8 characters fit in 9 bytes but 19 do not fit in
    // 19. A zero fraction is left out altogether unless the converter was constructed with true.
    const TextCase cases[] = {
        {"leap day", CVT(DateCvt<char*>), TDW_SQL_TYPE_DATE, -1, Date(2024, 2, 29), ENC_INVALID,
         ROOMY, OK, "2024-02-29", 10},
        {"negative year", CVT(DateCvt<char*>), TDW_SQL_TYPE_DATE, -1, Date(-44, 3, 15),
         ENC_INVALID, ROOMY, OK, "-0044-03-15", 11},
        {"year 5", CVT(DateCvt<char*>), TDW_SQL_TYPE_DATE, -1, Date(5, 1, 1), ENC_INVALID, ROOMY,
         OK, "0005-01-01", 10},
        {"month 13", CVT(DateCvt<char*>), TDW_SQL_TYPE_DATE, -1, Date(2020, 13, 1), ENC_INVALID,
         ROOMY, OVERFLOW_22008, "", 12345},
        {"date in UTF-16", CVT(DateCvt<wchar_t*>), TDW_SQL_TYPE_DATE, -1, Date(2024, 2, 29),
         ENC_UTF_16LE, ROOMY, OK, "2024-02-29", 20},
        {"date into 9 bytes", CVT(DateCvt<char*>), TDW_SQL_TYPE_DATE, -1, Date(2024, 2, 29),
         ENC_INVALID, 9, UNPLACED, "", 10},
        {"zero fraction dropped", CVT(TimeCvt<char*>), TDW_SQL_TYPE_TIME, 3, Time(10, 20, 30, 0),
         ENC_INVALID, ROOMY, OK, "10:20:30", 8},
        {"zero fraction kept", CVT(TimeCvt<char*>(true)), TDW_SQL_TYPE_TIME, 3,
         Time(10, 20, 30, 0), ENC_INVALID, ROOMY, OK, "10:20:30.000", 12},
        {"time digits cut", CVT(TimeCvt<char*>), TDW_SQL_TYPE_TIME, 3,
         Time(10, 20, 30, 123456789), ENC_INVALID, ROOMY, STR_CUT, "10:20:30.123", 12},
        {"time exact at 2", CVT(TimeCvt<char*>), TDW_SQL_TYPE_TIME, 2,
         Time(10, 20, 30, 120000000), ENC_INVALID, ROOMY, OK, "10:20:30.12", 11},
        {"time precision 0", CVT(TimeCvt<char*>), TDW_SQL_TYPE_TIME, 0, Time(10, 20, 30, 5),
         ENC_INVALID, ROOMY, STR_CUT, "10:20:30", 8},
        {"time in UTF-32", CVT(TimeCvt<wchar_t*>), TDW_SQL_TYPE_TIME, 2,
         Time(1, 2, 3, 450000000), ENC_UTF_32LE, ROOMY, OK, "01:02:03.45", 44},
        {"time room drops digits", CVT(TimeCvt<char*>), TDW_SQL_TYPE_TIME, 6,
         Time(10, 20, 30, 123000000), ENC_INVALID, 12, STR_CUT, "10:20:30.12", 15},
        {"time room keeps zeros", CVT(TimeCvt<char*>), TDW_SQL_TYPE_TIME, 6,
         Time(10, 20, 30, 120000000), ENC_INVALID, 12, OK, "10:20:30.12", 15},
        {"time too small", CVT(TimeCvt<char*>), TDW_SQL_TYPE_TIME, 6, Time(10, 20, 30, 1),
         ENC_INVALID, 9, UNPLACED, "", 15},
        {"time without fraction fits 9", CVT(TimeCvt<char*>), TDW_SQL_TYPE_TIME, 6,
         Time(10, 20, 30, 0), ENC_INVALID, 9, OK, "10:20:30", 8},
        {"timestamp cut", CVT(TimestampCvt<char*>), TDW_SQL_TYPE_TIMESTAMP, 3,
         Stamp(2020, 1, 2, 10, 20, 30, 123456789), ENC_INVALID, ROOMY, FRACTION_CUT_UNKNOWN,
         "2020-01-02 10:20:30.123", 23},
        {"timestamp negative year", CVT(TimestampCvt<char*>), TDW_SQL_TYPE_TIMESTAMP, 0,
         Stamp(-1, 12, 31, 23, 59, 59, 0), ENC_INVALID, ROOMY, OK, "-0001-12-31 23:59:59", 20},
        {"timestamp kept zero in UTF-16", CVT(TimestampCvt<wchar_t*>(true)),
         TDW_SQL_TYPE_TIMESTAMP, 1, Stamp(2020, 1, 2, 3, 4, 5, 0), ENC_UTF_16LE, ROOMY, OK,
         "2020-01-02 03:04:05.0", 42},
        {"timestamp too small", CVT(TimestampCvt<char*>), TDW_SQL_TYPE_TIMESTAMP, 0,
         Stamp(2020, 1, 2, 3, 4, 5, 0), ENC_INVALID, 19, UNPLACED, "", 19},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        Value source = Make(c.source, c.sourcePrecision);
        c.set(source);
        // ENC_INVALID selects the narrow type, and any real encoding selects the wide one, which
        // has to match the char* or wchar_t* converter in the same row.
        const TDWType targetType = c.encoding == ENC_INVALID ? TDW_SQL_VARCHAR : TDW_SQL_WVARCHAR;
        Value target = c.room == ROOMY ? Make(targetType, -1, -1, c.encoding)
                                       : Capped(targetType, c.room, c.encoding);
        EXPECT_EQ(c.result, Run(*cvt, source, target));
        // Results that begin with '5' leave the text unchecked. The month 13 row is still checked,
        // so a refused date must leave an empty text.
        if (c.result.empty() || c.result[0] != '5') {
            EXPECT_EQ(c.encoding == ENC_INVALID ? c.text : Widen(c.text, c.encoding),
                      target.Bytes());
        }
        // The length is compared for targets that were too small as well: a date into 9 bytes
        // still reports 10. The out-of-range date is the exception, so the 12345 in its row is
        // never compared.
        if (c.result != OVERFLOW_22008) {
            EXPECT_EQ(c.convertedLength, target.data->GetConvertedLength());
        }
        if (c.room != ROOMY) {
            // The downcast holds because a room other than ROOMY is exactly the case in which
            // Capped made the target. It checks that a cut or refused text did not write past the
            // given bytes.
            EXPECT_FALSE(static_cast<CappedSqlData&>(*target.data).Overran());
        }
    }
}

// One conversion between typed values, with the target read back through Fields.
struct ValueCase {
    const char* name;
    std::function<ISqlToSqlConverter*()> make;
    TDWType source;
    std::function<void(Value&)> set;
    TDWType target;
    int16_t targetPrecision;
    std::string result;
    std::string fields;  // "today" stands for today's local date
};

TEST_F(SqlToSqlDateTimeTest, ValuesBetweenTypes)
{
    // A cut fraction stays in billionths: 123456789 at precision 6 becomes 123456000, and the lost
    // 789 makes it CUT_DOWN. Going to a date, a single second past midnight counts as a loss,
    // while midnight itself does not. Going to a time, the date part is dropped without a report.
    // A time turned into a timestamp takes today's local date.
    const ValueCase cases[] = {
        {"date to timestamp", CVT(DateCvt<TDWTimestamp>), TDW_SQL_TYPE_DATE, Date(2020, 2, 29),
         TDW_SQL_TYPE_TIMESTAMP, 6, OK, "2020-2-29 0:0:0.0"},
        {"time cut to 6", CVT(TimeCvt<TDWTime>), TDW_SQL_TYPE_TIME, Time(1, 2, 3, 123456789),
         TDW_SQL_TYPE_TIME, 6, CUT_DOWN, "1:2:3.123456000"},
        {"time exact at 3", CVT(TimeCvt<TDWTime>), TDW_SQL_TYPE_TIME, Time(1, 2, 3, 123000000),
         TDW_SQL_TYPE_TIME, 3, OK, "1:2:3.123000000"},
        {"time to timestamp today", CVT(TimeCvt<TDWTimestamp>), TDW_SQL_TYPE_TIME,
         Time(4, 5, 6, 7), TDW_SQL_TYPE_TIMESTAMP, 9, OK, "today"},
        {"timestamp seconds to date", CVT(TimestampCvt<TDWDate>), TDW_SQL_TYPE_TIMESTAMP,
         Stamp(2020, 1, 1, 0, 0, 1, 0), TDW_SQL_TYPE_DATE, -1, CUT_DOWN, "2020-1-1"},
        {"timestamp midnight to date", CVT(TimestampCvt<TDWDate>), TDW_SQL_TYPE_TIMESTAMP,
         Stamp(2020, 1, 1, 0, 0, 0, 0), TDW_SQL_TYPE_DATE, -1, OK, "2020-1-1"},
        {"timestamp to time drops date", CVT(TimestampCvt<TDWTime>), TDW_SQL_TYPE_TIMESTAMP,
         Stamp(2020, 1, 1, 13, 14, 15, 500000000), TDW_SQL_TYPE_TIME, 1, OK,
         "13:14:15.500000000"},
        {"timestamp precision 0", CVT(TimestampCvt<TDWTimestamp>), TDW_SQL_TYPE_TIMESTAMP,
         Stamp(2020, 1, 1, 13, 14, 15, 500000000), TDW_SQL_TYPE_TIMESTAMP, 0, CUT_DOWN,
         "2020-1-1 13:14:15.0"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        // Each source gets precision 9, so the rows vary only the precision of the target.
        Value source = Make(c.source, 9);
        c.set(source);
        Value target = Make(c.target, c.targetPrecision);
        EXPECT_EQ(c.result, Run(*cvt, source, target));
        // The clock text belongs to the one "today" row, whose source is Time(4, 5, 6, 7). Another
        // such row with a different time would need its own text here.
        EXPECT_EQ(c.fields == "today" ? TodayAt("4:5:6.7") : c.fields, Fields(target));
    }
}

// One text to read, used for both the narrow and the wide converter of the target type.
struct ReadCase {
    const char* text;
    TDWType target;
    int16_t precision;
    std::string result;
    std::string fields;  // "" not checked; "today ..." on today's local date
};

TEST_F(SqlToSqlDateTimeTest, TextReadNarrowAndWide)
{
    // Outer blanks are ignored, and an escape clause needs a blank between its keyword and the
    // quote. Empty text and a missing blank give UNPLACED for a date but INVALID_CHAR for a time,
    // so the targets cannot share one expectation. A time is taken out of a full timestamp text,
    // but not out of a date alone. ".1234" at precision 2 leaves 120000000 and reports the lost
    // 34, while ".1200" loses only zeros and is OK.
    const ReadCase cases[] = {
        {"  2020-01-01  ", TDW_SQL_TYPE_DATE, -1, OK, "2020-1-1"},
        {"{d '2020-01-01'}", TDW_SQL_TYPE_DATE, -1, OK, "2020-1-1"},
        {"{ts '2020-01-01 10:00:00'}", TDW_SQL_TYPE_DATE, -1, CUT_DOWN, "2020-1-1"},
        {"{d'2020-01-01'}", TDW_SQL_TYPE_DATE, -1, UNPLACED, ""},
        {"12:00:00", TDW_SQL_TYPE_DATE, -1, INVALID_CHAR, ""},
        {"2020-01-01 10:00:00", TDW_SQL_TYPE_DATE, -1, CUT_DOWN, "2020-1-1"},
        {"-0044-03-15", TDW_SQL_TYPE_DATE, -1, OK, "-44-3-15"},
        {"", TDW_SQL_TYPE_DATE, -1, UNPLACED, ""},
        {"   ", TDW_SQL_TYPE_DATE, -1, UNPLACED, ""},
        {"2020-13-01", TDW_SQL_TYPE_DATE, -1, INVALID_CHAR, ""},
        {"2020-01-01", TDW_SQL_TYPE_TIME, 0, INVALID_CHAR, ""},
        {"2020-01-01 00:00:00", TDW_SQL_TYPE_TIME, 0, OK, "0:0:0.0"},
        {"{t '23:59:59'}", TDW_SQL_TYPE_TIME, 0, OK, "23:59:59.0"},
        {"{t'23:59:59'}", TDW_SQL_TYPE_TIME, 0, INVALID_CHAR, ""},
        {"", TDW_SQL_TYPE_TIME, 0, INVALID_CHAR, ""},
        {"12:30:00.1234", TDW_SQL_TYPE_TIME, 2, CUT_DOWN, "12:30:0.120000000"},
        {"12:30:00.1234", TDW_SQL_TYPE_TIME, 4, OK, "12:30:0.123400000"},
        {"12:30:00.1200", TDW_SQL_TYPE_TIME, 2, OK, "12:30:0.120000000"},
        {"25:00:00", TDW_SQL_TYPE_TIME, 0, INVALID_CHAR, ""},
        {"2020-01-01 10:00:00.5", TDW_SQL_TYPE_TIMESTAMP, 0, CUT_DOWN, "2020-1-1 10:0:0.0"},
        {"{ts '2020-01-01 10:00:00'}", TDW_SQL_TYPE_TIMESTAMP, 6, OK, "2020-1-1 10:0:0.0"},
        {"{ts '2020-01-01'}", TDW_SQL_TYPE_TIMESTAMP, 6, INVALID_CHAR, ""},
        {"{tx '2020-01-01 10:00:00'}", TDW_SQL_TYPE_TIMESTAMP, 6, UNPLACED, ""},
        {"2020-02-30", TDW_SQL_TYPE_TIMESTAMP, 6, INVALID_CHAR, ""},
        {"2020-01-01", TDW_SQL_TYPE_TIMESTAMP, 6, OK, "2020-1-1 0:0:0.0"},
        {"08:09:10.25", TDW_SQL_TYPE_TIMESTAMP, 9, OK, "today 8:9:10.250000000"},
        {"", TDW_SQL_TYPE_TIMESTAMP, 6, UNPLACED, ""},
        {"garbage", TDW_SQL_TYPE_TIMESTAMP, 6, INVALID_CHAR, ""},
    };
    // Both passes share one table, so narrow and wide text must give identical results and fields.
    for (const bool wide : {false, true}) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (wide ? " (wide)" : ""));
            std::unique_ptr<ISqlToSqlConverter> cvt;
            switch (c.target) {
            case TDW_SQL_TYPE_DATE:
                // The cast gives the conditional a single type, because pointers to two different
                // converter classes do not convert to each other.
                cvt.reset(wide ? static_cast<ISqlToSqlConverter*>(new CharToDateCvt<wchar_t*>)
                               : new CharToDateCvt<char*>);
                break;
            case TDW_SQL_TYPE_TIME:
                cvt.reset(wide ? static_cast<ISqlToSqlConverter*>(new CharToTimeCvt<wchar_t*>)
                               : new CharToTimeCvt<char*>);
                break;
            default:
                cvt.reset(wide
                              ? static_cast<ISqlToSqlConverter*>(new CharToTimestampCvt<wchar_t*>)
                              : new CharToTimestampCvt<char*>);
            }
            Value source = wide ? Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE)
                                : Make(TDW_SQL_VARCHAR);
            source.SetBytes(wide ? Widen(c.text, ENC_UTF_16LE) : std::string(c.text));
            Value target = Make(c.target, c.precision);
            EXPECT_EQ(c.result, Run(*cvt, source, target));
            // The sizes follow from the fields: three 16-bit numbers make 6 bytes for a date, a
            // time adds a 32-bit fraction at offset 8 for 12, and a timestamp's six 16-bit numbers
            // plus the fraction make 16. They are expected after a refused text too.
            const uint32_t length = c.target == TDW_SQL_TYPE_DATE   ? 6u
                                    : c.target == TDW_SQL_TYPE_TIME ? 12u
                                                                    : 16u;
            EXPECT_EQ(length, target.data->GetConvertedLength());
            // The six characters compared are "today " with its blank, and the same six are
            // skipped to reach the clock text. An empty string simply does not match.
            if (c.fields.compare(0, 6, "today ") == 0) {
                EXPECT_EQ(TodayAt(c.fields.c_str() + 6), Fields(target));
            } else if (!c.fields.empty()) {
                EXPECT_EQ(c.fields, Fields(target));
            }
        }
    }
}

// The low byte of the altered character is still 0x32, the digit 2. A reader that just dropped
// high bytes would see "2020-01-01" and accept it, so the refusal shows that the whole code unit
// is examined.
TEST_F(SqlToSqlDateTimeTest, WideTextBeyondLatin1IsRefused)
{
    CharToDateCvt<wchar_t*> cvt;
    Value source = Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE);
    std::string bytes = Widen("2020-01-01", ENC_UTF_16LE);
    bytes[1] = '\x01';  // U+0132 in place of the first digit
    source.SetBytes(bytes);
    Value target = Make(TDW_SQL_TYPE_DATE);
    EXPECT_EQ(INVALID_CHAR, Run(cvt, source, target));
}

// A date's six bytes (year, month, day as 16-bit little-endian numbers) into a
// binary value, unvalidated; a target without room for them is 22003.
TEST_F(SqlToSqlDateTimeTest, DateAsItsSixBytes)
{
    DateCvt<unsigned char*> cvt;
    // 2024 is 0x07E8 and is stored as E8 07; -44 is 0xFFD4 and is stored as D4 FF. The explicit
    // length 6 is needed because the bytes contain zeros, at which a plain C string would end.
    // Month 13 and day 40 go through unchanged here, unlike in the conversion to text.
    const struct {
        std::function<void(Value&)> set;
        std::string bytes;
    } cases[] = {
        {Date(2024, 2, 29), std::string("\xE8\x07\x02\x00\x1D\x00", 6)},
        {Date(-44, 13, 40), std::string("\xD4\xFF\x0D\x00\x28\x00", 6)},
    };
    for (const auto& c : cases) {
        Value source = Make(TDW_SQL_TYPE_DATE);
        c.set(source);
        Value target = Make(TDW_SQL_VARBINARY);
        EXPECT_EQ(OK, Run(cvt, source, target));
        EXPECT_EQ(c.bytes, target.Bytes());
        EXPECT_EQ(6u, target.data->GetConvertedLength());
    }
    Value source = Make(TDW_SQL_TYPE_DATE);
    Date(2024, 2, 29)(source);
    // Five bytes are one short of the date, so nothing may be written past them and the value is
    // refused.
    Value small = Capped(TDW_SQL_VARBINARY, 5);
    EXPECT_EQ(UNPLACED, Run(cvt, source, small));
    EXPECT_FALSE(static_cast<CappedSqlData&>(*small.data).Overran());
}

// The instances over the ODBC date, time and timestamp structures: a NULL
// source is the NULL rule's success, any other value is refused.
TEST_F(SqlToSqlDateTimeTest, OdbcStructInstancesRefuseValues)
{
    const struct {
        const char* name;
        std::function<ISqlToSqlConverter*()> make;
        TDWType source;
        TDWType target;
    } cases[] = {
        {"date", CVT(DateCvt<tagTIMESTAMP_STRUCT>), TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP},
        {"time", CVT(TimeCvt<tagTIME_STRUCT>), TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIME},
        {"time to timestamp", CVT(TimeCvt<tagTIMESTAMP_STRUCT>), TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP},
        {"timestamp to date", CVT(TimestampCvt<tagDATE_STRUCT>), TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_DATE},
        {"timestamp to time", CVT(TimestampCvt<tagTIME_STRUCT>), TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIME},
        {"timestamp", CVT(TimestampCvt<tagTIMESTAMP_STRUCT>), TDW_SQL_TYPE_TIMESTAMP,
         TDW_SQL_TYPE_TIMESTAMP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        Value source = Make(c.source, 6);
        Value target = Make(c.target, 6);
        // The target starts as not NULL, so finding it NULL afterwards proves that the converter
        // set it.
        source.data->SetNull(true);
        target.data->SetNull(false);
        EXPECT_EQ(OK, Take(cvt->Convert(*source.data, *target.data)));
        EXPECT_TRUE(target.data->IsNull());

        // The same pair is now given a source that is not NULL, which leaves the value's type as
        // the only reason to refuse.
        source.data->SetNull(false);
        ExpectRefused(*cvt, *source.data, *target.data, "SqlToSqlDateTime");
    }
}

// What the converters write reads back to the same value.
TEST_F(SqlToSqlDateTimeTest, TextRoundTrips)
{
    Value text = Make(TDW_SQL_VARCHAR);
    // Both timestamps have precision 9; a smaller one would cut the nine fraction digits and the
    // values could no longer match.
    Value stamp = Make(TDW_SQL_TYPE_TIMESTAMP, 9);
    // A negative four-digit year and a full fraction give the longest text in this test, 30
    // characters.
    stamp.As<TDWTimestamp>() = TDWTimestamp(-9999, 12, 31, 23, 59, 59, 999999999);
    TimestampCvt<char*> write;
    EXPECT_EQ(OK, Take(write.Convert(*stamp.data, *text.data)));
    Value back = Make(TDW_SQL_TYPE_TIMESTAMP, 9);
    CharToTimestampCvt<char*> read;
    EXPECT_EQ(OK, Take(read.Convert(*text.data, *back.data)));
    // Looked at after the read, so this also shows that reading left its source text as it was.
    EXPECT_EQ("-9999-12-31 23:59:59.999999999", text.Bytes());
    EXPECT_TRUE(back.As<TDWTimestamp>() == stamp.As<TDWTimestamp>());
}

}  // namespace
}  // namespace sqltosql_test

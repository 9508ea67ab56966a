// Text into intervals: the accepted forms, carrying of finer fields, the
// bare number, the minute-second reading of two numbers, fractions and
// the leading precision, narrow and wide.
#include <functional>

#include "SqlToSqlIntervalKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlCharIntervalConverters.h"

namespace sqltosql_test {
namespace {



// Reads interval texts into the interval types and compares the result and the stored fields with
// a table. Reader turns the type code of a row into a converter, because the target type is a
// template argument and cannot be chosen at run time otherwise. The main test walks the table
// twice, first with narrow and then with UTF-16 text, and expects the same outcome from both. A
// second test covers a wide character that must not be narrowed to a digit.
template <typename C>
ISqlToSqlConverter* Reader(TDWType in_target)
{
    switch (in_target) {
// Each use expands to a case label and a return of a new converter for that type, which the caller
// must delete. A target without a line here falls to the default and gives a null pointer, which
// the test would then dereference, so a new target type in the table also needs a line in this
// list.
#define TALVIK_CASE(T)                                                                          \
    case T: return new CharToIntervalCvt<C, T>;
        TALVIK_CASE(TDW_SQL_INTERVAL_YEAR)
        TALVIK_CASE(TDW_SQL_INTERVAL_MONTH)
        TALVIK_CASE(TDW_SQL_INTERVAL_YEAR_TO_MONTH)
        TALVIK_CASE(TDW_SQL_INTERVAL_DAY)
        TALVIK_CASE(TDW_SQL_INTERVAL_HOUR)
        TALVIK_CASE(TDW_SQL_INTERVAL_MINUTE)
        TALVIK_CASE(TDW_SQL_INTERVAL_SECOND)
        TALVIK_CASE(TDW_SQL_INTERVAL_DAY_TO_HOUR)
        TALVIK_CASE(TDW_SQL_INTERVAL_DAY_TO_MINUTE)
        TALVIK_CASE(TDW_SQL_INTERVAL_DAY_TO_SECOND)
        TALVIK_CASE(TDW_SQL_INTERVAL_HOUR_TO_MINUTE)
        TALVIK_CASE(TDW_SQL_INTERVAL_HOUR_TO_SECOND)
        TALVIK_CASE(TDW_SQL_INTERVAL_MINUTE_TO_SECOND)
#undef TALVIK_CASE
    default: return nullptr;
    }
}

// The leading precision limits the digits of the first field, and the fraction is the number of
// digits kept after the seconds. Targets without seconds carry -1 there. Expected fields are
// joined by commas with the sign on the first one, and a fraction is counted in units of its
// precision: .5 with 6 digits is 500000, and .0123 with 3 digits is 12.
struct ReadCase {
    const char* text;
    TDWType target;
    uint32_t leading;
    int16_t fraction;
    std::string result;
    std::string fields;  // "" not checked
};

class SqlToSqlCharIntervalTest : public SqlToSqlFixture {};

TEST_F(SqlToSqlCharIntervalTest, TextsReadNarrowAndWide)
{
    // Finer fields carry upward: "1 25" is one day and 25 hours, so 2 days and 1 hour. They are
    // also folded into a coarser or finer target: "1:02:03" in seconds is 3600 + 120 + 3 = 3723,
    // and "1-6" in months is 12 + 6 = 18. "48:00" fits a day target as 2, but "36:00" is refused
    // because 12 hours would be lost. "5:30" is 5 minutes 30 seconds for a minute-to-second or
    // second target, and 5 hours 30 minutes for a minute target, hence 330 in both single-field
    // cases.
    const ReadCase cases[] = {
        {"1 02:03:04.5", TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 6, OK, "1,2,3,4,500000"},
        {"1 02:03:04.5", TDW_SQL_INTERVAL_DAY_TO_SECOND, 2, 0, CUT_DOWN, "1,2,3,4,0"},
        {"  -1 02  ", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, OK, "-1,2"},
        {"- 1 02", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, INVALID_CHAR, ""},
        {"1 25", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, OK, "2,1"},
        {"1 02:30", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, FIELD_UNKNOWN, ""},
        {"1 02:30", TDW_SQL_INTERVAL_DAY_TO_MINUTE, 2, -1, OK, "1,2,30"},
        {"48:00", TDW_SQL_INTERVAL_DAY, 2, -1, OK, "2"},
        {"36:00", TDW_SQL_INTERVAL_DAY, 2, -1, FIELD_UNKNOWN, ""},
        {"5", TDW_SQL_INTERVAL_HOUR_TO_SECOND, 2, 6, OK, "5,0,0,0"},
        {"5:30", TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 2, 0, OK, "5,30,0"},
        {"5:30", TDW_SQL_INTERVAL_SECOND, 3, 0, OK, "330,0"},
        {"5:30", TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 2, -1, OK, "5,30"},
        {"5:30", TDW_SQL_INTERVAL_MINUTE, 3, -1, OK, "330"},
        {"0 05", TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 2, 0, OK, "5,0,0"},
        {"5:30.25", TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 2, 2, OK, "5,30,25"},
        {"1:02:03", TDW_SQL_INTERVAL_SECOND, 4, 0, OK, "3723,0"},
        {".5", TDW_SQL_INTERVAL_SECOND, 2, 3, INVALID_CHAR, ""},
        {"5.5.5", TDW_SQL_INTERVAL_SECOND, 2, 3, INVALID_CHAR, ""},
        {"5.0123", TDW_SQL_INTERVAL_SECOND, 2, 3, CUT_DOWN, "5,12"},
        {"5.1200", TDW_SQL_INTERVAL_SECOND, 2, 2, CUT_DOWN, "5,12"},
        {"5.000", TDW_SQL_INTERVAL_SECOND, 2, 2, OK, "5,0"},
        {"-5.5", TDW_SQL_INTERVAL_SECOND, 2, 0, CUT_UP, "-5,0"},
        {"5.1234567891", TDW_SQL_INTERVAL_SECOND, 2, 6, FIELD_UNKNOWN, ""},
        {"123", TDW_SQL_INTERVAL_DAY, 2, -1, FIELD_ABOVE, ""},
        {"-123", TDW_SQL_INTERVAL_DAY, 2, -1, FIELD_BELOW, ""},
        {"999999999 00:00:00", TDW_SQL_INTERVAL_SECOND, 9, 0, FIELD_ABOVE, ""},
        {"1234567890", TDW_SQL_INTERVAL_DAY, 9, -1, FIELD_ABOVE, ""},
        {"1 123:00", TDW_SQL_INTERVAL_DAY_TO_MINUTE, 2, -1, INVALID_CHAR, ""},
        {"1 02:", TDW_SQL_INTERVAL_DAY_TO_HOUR, 2, -1, OK, "1,2"},
        {"5:", TDW_SQL_INTERVAL_HOUR, 2, -1, OK, "5"},
        {"5.", TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 2, 0, OK, "5,0,0"},
        {"1.5", TDW_SQL_INTERVAL_MINUTE, 2, -1, FIELD_UNKNOWN, ""},
        {"", TDW_SQL_INTERVAL_DAY, 2, -1, INVALID_CHAR, ""},
        {"INTERVAL '1' DAY", TDW_SQL_INTERVAL_DAY, 2, -1, INVALID_CHAR, ""},
        {"1-11", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, OK, "1,11"},
        {"1-12", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, INVALID_CHAR, ""},
        {"1-6", TDW_SQL_INTERVAL_MONTH, 2, -1, OK, "18"},
        {"1-6", TDW_SQL_INTERVAL_YEAR, 2, -1, FIELD_UNKNOWN, ""},
        {"1-0", TDW_SQL_INTERVAL_YEAR, 2, -1, FIELD_UNKNOWN, ""},
        {"7", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, OK, "7,0"},
        {"-7", TDW_SQL_INTERVAL_MONTH, 2, -1, OK, "-7"},
        {"1 - 6", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, INVALID_CHAR, ""},
        {"1-", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, INVALID_CHAR, ""},
        {"100-0", TDW_SQL_INTERVAL_YEAR_TO_MONTH, 2, -1, FIELD_ABOVE, ""},
    };
    for (const bool wide : {false, true}) {
        for (const ReadCase& c : cases) {
            // Many texts occur with several targets, so the trace names the text, the target code
            // and the width to tell the rows apart.
            SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.target) +
                         (wide ? " (wide)" : ""));
            // Both branches return the same interface pointer, and the smart pointer deletes the
            // converter after the row.
            std::unique_ptr<ISqlToSqlConverter> cvt(wide ? Reader<wchar_t*>(c.target)
                                                         : Reader<char*>(c.target));
            Value source = wide ? SqlToSqlFixture::Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE)
                                : SqlToSqlFixture::Make(TDW_SQL_VARCHAR);
            source.SetBytes(wide ? Widen(c.text, ENC_UTF_16LE) : std::string(c.text));
            // A new target for every row, with the fraction digits passed where the numeric types
            // take their precision.
            Value target = SqlToSqlFixture::Make(c.target, c.fraction);
            // This must be set before the conversion, as it decides the range: "5:30" gives 330
            // and needs the 3 digits its row grants, while "123" with 2 digits is refused.
            target.meta->SetLengthOrIntervalPrecision(c.leading);
            EXPECT_EQ(c.result, Run(*cvt, source, target));
            // Refused rows leave the fields empty and are checked by result alone. Rows that only
            // lose part of a fraction do list them, such as "-5.5" without fraction digits, which
            // must still store -5 and 0.
            if (!c.fields.empty()) {
                EXPECT_EQ(c.fields, Fields(target));
            }
        }
    }
}

TEST_F(SqlToSqlCharIntervalTest, WideTextBeyondLatin1IsRefused)
{
    CharToIntervalCvt<wchar_t*, TDW_SQL_INTERVAL_DAY> cvt;
    Value source = SqlToSqlFixture::Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE);
    std::string bytes = Widen("1", ENC_UTF_16LE);
    // Changes the bytes 31 00 into 31 01, the character U+0131. Its low byte is still the digit
    // "1", so dropping the high byte would read a valid interval of one day.
    bytes[1] = '\x01';
    source.SetBytes(bytes);
    Value target = SqlToSqlFixture::Make(TDW_SQL_INTERVAL_DAY);
    EXPECT_EQ(INVALID_CHAR, Run(cvt, source, target));
}

}  // namespace
}  // namespace sqltosql_test

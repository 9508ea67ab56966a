// The text PostgreSQL writes for numeric, float8, int2/int4/int8 and uuid
// values, read through the wire client by the text-to-number and
// text-to-GUID converters: the results equal what the server holds. Its
// sql_standard interval text read into every interval type of its group
// (directly and through DAY TO SECOND or YEAR TO MONTH), and the text our
// interval, date, time and timestamp converters write, cast back by the server.
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "SqlToSqlIntervalKit.h"
#include "TestEnv.h"
#include "TypedDataWrapper/Conversions/SqlToSqlCharBinaryConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlTextNumberConverters.h"
#include "RecordingWarningListener.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"
#include "WireTestUtil.h"
#include "FloatReader.h"

namespace sqltosql_test {
namespace {

using plenth_test::ConnPtr;
using plenth_test::ResultPtr;

// Uses a live PostgreSQL server as the judge of the converters. A test builds random and boundary
// literals, sends them in one query through Rows, and gets back the server's text together with a
// second form of the same value, such as raw bits or a total in microseconds. The text goes
// through a converter and the result is compared with that second form. The interval tests add a
// factory that picks the converter from the two values' metadata, and helper functions that work
// out the expected total and outcome on their own. Other tests go the opposite way and let the
// server cast text the converters wrote. SetUp must have opened the connection before Rows is
// called.
class SqlToSqlServerTest : public SqlToSqlFixture {
protected:
    // Each test opens its own connection to the shared server, so session settings and temporary
    // functions made by one test do not reach the next. If an ASSERT here fails, Google Test does
    // not run the test body.
    void SetUp() override
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        m_conn.reset(PQconnectdb(server.ConnInfo("trust_user", "sslmode=disable").c_str()));
        ASSERT_EQ(PQstatus(m_conn.get()), CONN_OK) << PQerrorMessage(m_conn.get());
    }

    // Every row of the last statement of in_sql, cell by cell.
    std::vector<std::vector<std::string>> Rows(const std::string& in_sql)
    {
        ResultPtr result(PQexec(m_conn.get(), in_sql.c_str()));
        std::vector<std::vector<std::string>> rows;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
        // query PQntuples gives 0, so the caller gets no rows and stops at its own size check.
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK)
            << PQresultErrorMessage(result.get());
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            rows.emplace_back();
            // The length comes from libpq instead of a search for the end of the string. A NULL
            // cell arrives as an empty string and cannot be told from one.
            for (int col = 0; col < PQnfields(result.get()); ++col)
                rows.back().emplace_back(PQgetvalue(result.get(), row, col),
                                         PQgetlength(result.get(), row, col));
        }
        return rows;
    }

    // A text value as the converters read it: narrow, or UTF-16 for odd rows.
    Value TextValue(const std::string& in_text, bool in_wide)
    {
        Value v = in_wide ? Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE) : Make(TDW_SQL_VARCHAR);
        v.SetBytes(in_wide ? Widen(in_text, ENC_UTF_16LE) : in_text);
        return v;
    }

    // Writes the items as a typed SQL array: {"1", "2"} with "int" gives ARRAY['1','2']::int[].
    // Items go between the quotes as they are, so they must not contain a quote. The cast at the
    // end gives even an empty list a type.
    static std::string Array(const std::vector<std::string>& in_items, const char* in_type)
    {
        std::string sql = "ARRAY[";
        for (size_t i = 0; i < in_items.size(); ++i)
            sql += (i ? ",'" : "'") + in_items[i] + "'";
        return sql + "]::" + in_type + "[]";
    }

    // The fixed seed repeats the same draws on each run; the tests of the derived interval fixture
    // draw from this generator too.
    std::mt19937_64 m_random{63};
    ConnPtr m_conn;
};

// Lets the server truncate each random number to a random scale, then expects the converter to
// give the same digits, the matching warning when something was cut, and a range error when the
// whole part does not fit the precision.
TEST_F(SqlToSqlServerTest, NumericTextIsTruncatedAsTheServerTruncates)
{
    std::vector<std::string> values;
    std::vector<std::string> scales;
    std::vector<std::string> precisions;
    for (int i = 0; i < 400; ++i) {
        const int digits = 1 + static_cast<int>(m_random() % 38);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + m_random() % 10);
        // The point goes in only strictly between two digits, so the text neither starts nor ends
        // with it: "12345" with point 2 becomes "12.345", with 0 or 5 it stays whole.
        const int point = static_cast<int>(m_random() % (digits + 1));
        if (point > 0 && point < digits)
            text.insert(static_cast<size_t>(point), ".");
        if (m_random() % 2)
            text = "-" + text;
        const int scale = static_cast<int>(m_random() % 12);
        // Gives a precision from the larger of scale and 1 up to 38, so the precision is at least
        // 1 and not below the scale. For scale 11 the range is 11 to 38.
        const int precision = std::max(scale, 1) + static_cast<int>(m_random() % (39 - std::max(scale, 1)));
        values.push_back(text);
        scales.push_back(std::to_string(scale));
        precisions.push_back(std::to_string(precision));
    }
    // Unnesting two arrays side by side pairs each value with its scale, and ordering by the
    // ordinality column keeps row i in step with element i of the vectors.
    const auto rows = Rows("SELECT x::text, trunc(x, s)::text, x <> trunc(x, s) FROM unnest(" +
                           Array(values, "numeric") + ", " + Array(scales, "int") +
                           ") WITH ORDINALITY AS t(x, s, n) ORDER BY n");
    ASSERT_EQ(values.size(), rows.size());
    CharToExactNumCvt<char*> narrow;
    CharToExactNumCvt<wchar_t*> wide;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& held = rows[i][0];
        const std::string& truncated = rows[i][1];
        const int16_t scale = static_cast<int16_t>(std::stoi(scales[i]));
        const int16_t precision = static_cast<int16_t>(std::stoi(precisions[i]));
        SCOPED_TRACE(held + " as NUMERIC(" + precisions[i] + "," + scales[i] + ")");
        // The digits before the point of the truncated value decide the fit.
        std::string integral = truncated.substr(truncated[0] == '-' ? 1 : 0);
        // Without a point, find gives npos and the whole text is kept.
        integral = integral.substr(0, integral.find('.'));
        // A lone "0" is erased completely, because find_first_not_of then gives npos. So 0.12
        // counts as having no whole digits and fits NUMERIC(2,2).
        integral.erase(0, integral.find_first_not_of('0'));
        // NUMERIC(4,2) leaves two places before the point: 12.34 fits, 123.4 does not.
        const bool fits = static_cast<int>(integral.size()) <= precision - scale;
        const bool cut = rows[i][2] == "t";
        Value source = TextValue(held, i % 2 == 1);
        Value target = Make(TDW_SQL_NUMERIC, precision, scale);
        // The two converters are different classes, so one side is cast to the shared interface to
        // give the conditional a common type.
        ISqlToSqlConverter& cvt = i % 2 == 1 ? static_cast<ISqlToSqlConverter&>(wide) : narrow;
        const std::string result = Take(cvt.Convert(*source.data, *target.data));
        // The sign is taken from the value before truncation: -0.5 cut to scale 0 is written by
        // the server as 0, which has lost it.
        const bool negative = held[0] == '-';
        if (!fits) {
            EXPECT_EQ(negative ? BELOW : ABOVE, result);
            // A refused value has no defined digits to compare, so the target is not looked at.
            continue;
        }
        // Cutting goes toward zero, which raises a negative value (-1.29 to -1.2) and lowers a
        // positive one (1.29 to 1.2), hence the two warnings.
        EXPECT_EQ(cut ? (negative ? CUT_UP : CUT_DOWN) : OK, result);
        EXPECT_EQ(truncated, target.As<TDWExactNumericType>().ToString(true));
        // DECIMAL holds the same digits without the precision test.
        Value decimal = Make(TDW_SQL_DECIMAL, 38, scale);
        // The outcome is not compared here, just the digits that end up in the target.
        Take(cvt.Convert(*source.data, *decimal.data));
        EXPECT_EQ(truncated, decimal.As<TDWExactNumericType>().ToString(true));
    }
}

TEST_F(SqlToSqlServerTest, Float8TextReadsBackBitForBit)
{
    // The driver's reader: the server's text reads back correctly rounded.
    plenth_test::FloatReader reader;
    // Special values, both zeros, the smallest subnormal, the neighbours on either side of the
    // normal range's lower end, the largest finite value and an integer with more digits than a
    // double can hold exactly.
    std::vector<std::string> values = {"NaN", "Infinity", "-Infinity", "0", "-0",
                                       "4.9406564584124654e-324", "2.2250738585072009e-308",
                                       "2.2250738585072014e-308", "1.7976931348623157e308",
                                       "-1.5e-310", "0.1", "123456789012345678"};
    for (int i = 0; i < 300; ++i) {
        // Random bits instead of random numbers, so that the exponents spread over the whole range
        // of a double, from tiny to huge.
        uint64_t bits = m_random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Bit patterns for infinity and NaN are dropped; the list above already names them.
        if (std::isfinite(d)) {
            char text[40];
            // Seventeen significant digits are enough to identify a double, so the server parses
            // exactly the drawn value.
            std::snprintf(text, sizeof text, "%.17g", d);
            values.push_back(text);
        }
    }
    // float8send gives the eight bytes with the highest first, which is the order in which %016llx
    // prints the same bits as an integer: 1.0 is 3ff0000000000000 on both sides.
    const auto rows = Rows("SELECT x::text, encode(float8send(x), 'hex') FROM unnest(" +
                           Array(values, "float8") + ") WITH ORDINALITY AS t(x, n) ORDER BY n");
    ASSERT_EQ(values.size(), rows.size());
    CharToApproxNumCvt<double> narrow;
    WCharToApproxNumCvt<double> wide;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i][0]);
        Value source = TextValue(rows[i][0], i % 2 == 1);
        Value target = Make(TDW_SQL_DOUBLE);
        ISqlToSqlConverter& cvt = i % 2 == 1 ? static_cast<ISqlToSqlConverter&>(wide) : narrow;
        EXPECT_EQ(OK, Take(cvt.Convert(*source.data, *target.data)));
        uint64_t bits;
        // Comparing bits is stricter than comparing values: 0 and -0 are equal as doubles but
        // differ in the sign bit.
        std::memcpy(&bits, target.data->GetBuffer(), sizeof bits);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        // NaN has many bit patterns, so it is enough that the result is one of them.
        if (rows[i][0] == "NaN")
            EXPECT_TRUE(std::isnan(target.As<double>()));
        else
            EXPECT_EQ(rows[i][1], hex);
    }
}

TEST_F(SqlToSqlServerTest, IntegerTextOverflowsWhereTheServerCastOverflows)
{
    // Catches the range error inside the function and returns the word 'overflow' instead. Without
    // that, the first value out of range would end the whole query. A function in pg_temp has to
    // be called with its schema and disappears with the session.
    const char* function =
        "CREATE FUNCTION pg_temp.try_int(x text, t text) RETURNS text LANGUAGE plpgsql AS $$ "
        "BEGIN IF t = 'int2' THEN RETURN x::int2::text; ELSIF t = 'int4' THEN RETURN "
        "x::int4::text; ELSE RETURN x::int8::text; END IF; EXCEPTION WHEN "
        "numeric_value_out_of_range THEN RETURN 'overflow'; END $$";
    ResultPtr created(PQexec(m_conn.get(), function));
    ASSERT_EQ(PQresultStatus(created.get()), PGRES_COMMAND_OK)
        << PQresultErrorMessage(created.get());
    // For each of the three widths, the last value that fits and the first that does not, at both
    // ends.
    std::vector<std::string> values = {"-32769", "-32768", "32767", "32768", "-2147483649",
                                       "-2147483648", "2147483647", "2147483648",
                                       "-9223372036854775809", "-9223372036854775808",
                                       "9223372036854775807", "9223372036854775808", "0", "-0"};
    for (int i = 0; i < 60; ++i) {
        // Draws the bit width first, so short and long numbers are equally likely; a plain 64-bit
        // draw would nearly always overflow int2 and int4. The shift stays between 0 and 63, since
        // shifting by 64 is undefined. At 64 bits the magnitude can exceed int8 as well.
        const int bitsWide = 1 + static_cast<int>(m_random() % 64);
        const unsigned long long magnitude = m_random() >> (64 - bitsWide);
        values.push_back((m_random() % 2 ? "-" : "") + std::to_string(magnitude));
    }
    const auto rows = Rows("SELECT x, pg_temp.try_int(x, 'int2'), pg_temp.try_int(x, 'int4'), "
                           "pg_temp.try_int(x, 'int8') FROM unnest(" + Array(values, "text") +
                           ") WITH ORDINALITY AS t(x, n) ORDER BY n");
    ASSERT_EQ(values.size(), rows.size());
    CharToNumCvt<short> int2;
    CharToNumCvt<int> int4;
    WCharToNumCvt<long long> int8;
    const TDWType types[] = {TDW_SQL_SSMALLINT, TDW_SQL_SINTEGER, TDW_SQL_SBIGINT};
    // The position k ties together the target type, the converter and, as 1 + k, the server's
    // column, so the three lists must keep the same order.
    ISqlToSqlConverter* cvts[] = {&int2, &int4, &int8};
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(rows[i][0] + " as " + std::to_string(types[k]));
            // The third converter is the one that reads wide text, so just k == 2 gets a UTF-16
            // source.
            Value source = TextValue(rows[i][0], k == 2);
            Value target = Make(types[k]);
            const std::string result = Take(cvts[k]->Convert(*source.data, *target.data));
            const std::string& server = rows[i][1 + k];
            if (server == "overflow") {
                EXPECT_EQ(rows[i][0][0] == '-' ? BELOW : ABOVE, result);
            } else {
                EXPECT_EQ(OK, result);
                // The server's text is the expected value rather than the input, because the two
                // can differ: "-0" comes back from the cast as "0".
                EXPECT_EQ(server, Render(target));
            }
        }
    }
}

TEST_F(SqlToSqlServerTest, UuidTextIsTheGuidTheServerHolds)
{
    // Asks for three spellings of each value: lower case, upper case and lower case in braces. The
    // test takes the upper-case one through UTF-16 and the other two through narrow text.
    const auto rows = Rows("SELECT u::text, upper(u::text), '{' || u::text || '}' FROM "
                           "(SELECT gen_random_uuid() AS u FROM generate_series(1, 200)) s");
    ASSERT_EQ(200u, rows.size());
    CharToGuidCvt<char*> narrow;
    CharToGuidCvt<wchar_t*> wide;
    GuidToCharCvt<char*> back;
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(rows[i][form]);
            const bool isWide = form == 1;
            Value source = TextValue(rows[i][form == 2 ? 2 : form], isWide);
            Value guid = Make(TDW_SQL_GUID);
            ISqlToSqlConverter& cvt = isWide ? static_cast<ISqlToSqlConverter&>(wide) : narrow;
            EXPECT_EQ(OK, Take(cvt.Convert(*source.data, *guid.data)));
            EXPECT_TRUE(guid.As<TDWGuid>().IsValid());
            Value text = Make(TDW_SQL_VARCHAR);
            EXPECT_EQ(OK, Take(back.Convert(*guid.data, *text.data)));
            // Whatever spelling was read, the text written back has to be the upper-case form
            // without braces.
            EXPECT_EQ(rows[i][1], text.Bytes());
        }
    }
}

}  // namespace

const long long MICROS_PER_SECOND = 1000000;

// Gives 1 for an exponent of 0 or below. The callers pass 6 minus the fraction precision, so
// precision 6 gives 1 microsecond per step and precision 3 gives 1000.
long long Pow10(int in_exponent)
{
    long long p = 1;
    while (in_exponent-- > 0)
        p *= 10;
    return p;
}

// The units of a type's fields in microseconds (months for the year-month
// kinds), the fraction marked 0.
std::vector<long long> Units(TDWType in_type)
{
    // The products are formed in long long, since a day is 86,400,000,000 microseconds and does
    // not fit in 32 bits.
    const long long d = 86400 * MICROS_PER_SECOND, h = 3600 * MICROS_PER_SECOND,
                    m = 60 * MICROS_PER_SECOND, s = MICROS_PER_SECOND;
    switch (in_type) {
    case TDW_SQL_INTERVAL_DAY: return {d};
    case TDW_SQL_INTERVAL_DAY_TO_HOUR: return {d, h};
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE: return {d, h, m};
    // The order follows the fields that Parts returns, because Total multiplies the two lists
    // position by position. The final 0 is a placeholder: the worth of a fraction step depends on
    // the precision, which the type alone does not tell.
    case TDW_SQL_INTERVAL_DAY_TO_SECOND: return {d, h, m, s, 0};
    case TDW_SQL_INTERVAL_HOUR: return {h};
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE: return {h, m};
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND: return {h, m, s, 0};
    case TDW_SQL_INTERVAL_MINUTE: return {m};
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND: return {m, s, 0};
    case TDW_SQL_INTERVAL_SECOND: return {s, 0};
    case TDW_SQL_INTERVAL_MONTH: return {1};
    case TDW_SQL_INTERVAL_YEAR: return {12};
    // YEAR TO MONTH, and also whatever type has no case above.
    default: return {12, 1};
    }
}

// Relies on the 0 marker, which the table above puts at the end of exactly those types that finish
// in seconds.
bool HasSeconds(TDWType in_type)
{
    return Units(in_type).back() == 0;
}

// The signed total of a value in the unit of its group (microseconds with the
// fraction at precision in_fraction, or months).
long long Total(Value& in_value, int in_fraction)
{
    // Example: 1 02:03:04.500 in DAY TO SECOND at precision 3 has the fields 1, 2, 3, 4 and 500.
    // The first four make 93,784 seconds, the last is 500 * 1000 microseconds, and the total is
    // 93,784,500,000. A month-based type has no 0 unit, so the fraction precision has no effect on
    // it.
    const std::vector<long long> units = Units(in_value.meta->GetTDWType());
    const IntervalParts parts = Parts(in_value);
    long long total = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const long long unit =
            units[i] ? units[i]
                     : Pow10(6 - in_fraction);
        total += static_cast<long long>(parts.fields[i]) * unit;
    }
    // The fields are added up as magnitudes and the sign is applied once at the end.
    return parts.negative ? -total : total;
}

// "-93784.500000" as microseconds.
long long EpochMicros(const std::string& in_text)
{
    // The sign is taken off first and put back at the end. Parsed together with the whole part it
    // would be lost for "-0.5", since -0 is just 0 as an integer.
    const bool negative = in_text[0] == '-';
    const std::string magnitude = in_text.substr(negative ? 1 : 0);
    const size_t point = magnitude.find('.');
    long long micros = std::stoll(magnitude.substr(0, point)) * MICROS_PER_SECOND;
    if (point != std::string::npos) {
        std::string fraction = magnitude.substr(point + 1);
        // Pads or cuts the fraction to exactly six digits, so ".5" counts as 500000 microseconds
        // and not as 5.
        fraction.resize(6, '0');
        micros += std::stoll(fraction);
    }
    return negative ? -micros : micros;
}

// Adds a factory that chooses the converter from source and target, and a session in which
// intervals are read and written in the sql_standard style.
class SqlToSqlIntervalServerTest : public SqlToSqlServerTest {
protected:
    // Declared before m_factory and therefore destroyed after it, so these flags outlive the
    // factory they are handed to.
    tdw_test::NeutralConversionFlags m_flags;
    tdw_test::RecordingWarningListener m_listener;
    SqlConverterFactory m_factory;

    void SetUp() override
    {
        SqlToSqlServerTest::SetUp();
        // A fatal failure in the base SetUp returns just from that function, so it has to be asked
        // for here before the connection is used.
        if (HasFatalFailure())
            return;
        m_factory.AssociateConversionFlagsSource(m_flags);
        // The style changes reading as well as writing: a leading minus then covers the whole
        // literal, so '-1 02:00:00' means minus 26 hours. In the default style it would mean minus
        // one day plus two hours.
        ResultPtr style(PQexec(m_conn.get(), "SET IntervalStyle = sql_standard"));
        ASSERT_EQ(PQresultStatus(style.get()), PGRES_COMMAND_OK);
    }

    // An interval value of in_type with leading precision in_leading and
    // fractional precision in_fraction.
    Value Interval(TDWType in_type, uint32_t in_leading, int16_t in_fraction)
    {
        Value v = Make(in_type, in_fraction);
        // The leading precision goes onto the metadata separately, before Convert hands the value
        // to the factory.
        v.meta->SetLengthOrIntervalPrecision(in_leading);
        return v;
    }

    // Makes a new converter for each pair of values, because the choice depends on both of them;
    // the AutoPtr owns it until the call ends. Flags and precisions must therefore be set before
    // this call.
    std::string Convert(Value& in_source, Value& io_target)
    {
        AutoPtr<ISqlToSqlConverter> converter = m_factory.CreateNewSqlToSqlConverter(
            *in_source.data, *io_target.data, &m_listener);
        return Take(converter->Convert(*in_source.data, *io_target.data));
    }

    // Gives 0 to in_below - 1; in_below must not be 0.
    uint32_t Random(uint32_t in_below) { return static_cast<uint32_t>(m_random() % in_below); }
};

// The finest unit a type holds: its last field, or the fraction at precision
// in_fraction.
long long Finest(TDWType in_type, int in_fraction)
{
    // HOUR TO MINUTE gives 60,000,000, its minute. SECOND ends in the 0 marker and gives 1000 at
    // precision 3 or 1 at precision 6.
    const long long last = Units(in_type).back();
    return last ? last : Pow10(6 - in_fraction);
}

// in_total cut toward zero to the finest unit of in_type.
long long Cut(TDWType in_type, long long in_total, int in_fraction)
{
    const long long unit = Finest(in_type, in_fraction);
    // Integer division drops the remainder toward zero for both signs: -93,784,500,000 in HOUR TO
    // MINUTE is -1563 whole minutes, or -93,780,000,000.
    return in_total / unit * unit;
}

// What reading a group total into in_type gives: its leading digits checked
// against in_leading, parts finer than its finest field refused (or, for a
// fraction precision below 6, cut with a warning). in_exactFirst: the text
// road, which refuses inexact values before it checks the leading field.
std::string Expected(TDWType in_type, long long in_total, uint32_t in_leading, int in_fraction,
                     bool in_exactFirst, bool in_negative)
{
    const long long magnitude = in_total < 0 ? -in_total : in_total;
    const bool seconds = HasSeconds(in_type);
    const bool exact = magnitude % Finest(in_type, in_fraction) == 0;
    // The leading field takes up everything above it, so 93,784.5 seconds read into HOUR has a
    // leading value of 26 and needs two digits.
    const long long leading = magnitude / Units(in_type)[0];
    // Zero still counts as one digit, which is why the callers draw leading precisions from 1 up.
    const bool fits = leading < 1000000000LL && std::to_string(leading).size() <= in_leading;
    // The two roads differ when both faults occur. 100 days and 1 hour into DAY with two leading
    // digits is FIELD_UNKNOWN from text, but FIELD_ABOVE from an interval, where the leading field
    // is judged first.
    if (!seconds && !exact && (in_exactFirst || fits))
        return FIELD_UNKNOWN;
    if (!fits)
        return in_negative ? FIELD_BELOW : FIELD_ABOVE;
    // An inexact value gets this far only for a type with seconds, since the other types have
    // already returned above.
    if (!exact)
        return in_negative ? CUT_UP : CUT_DOWN;
    return OK;
}

// Takes each value along two roads into every type in DAY_TIME: straight from the server's text,
// and from a DAY TO SECOND value read from that text. Both are checked against the server's epoch,
// cut and judged by Cut and Expected.
TEST_F(SqlToSqlIntervalServerTest, DayTimeTextReadsIntoEveryTypeOfItsGroup)
{
    std::vector<std::string> literals;
    for (int i = 0; i < 150; ++i) {
        // The finest non-zero part: day, hour, minute, second or fraction.
        const uint32_t finest = Random(5);
        // Mixes zero, small and large day counts. 99,999 days are 8,639,913,600 seconds, ten
        // digits, so the SECOND type also meets values that no allowed leading precision can hold.
        const uint32_t day = Random(3) == 0 ? 0 : (Random(2) ? Random(40) : Random(100000));
        // Parts finer than the drawn one stay zero. Otherwise hardly any value would be exact in
        // DAY or HOUR, and the successful outcome would go nearly untested there.
        const uint32_t hour = finest >= 1 ? Random(24) : 0;
        const uint32_t minute = finest >= 2 ? Random(60) : 0;
        const uint32_t second = finest >= 3 ? Random(60) : 0;
        const int digits = finest >= 4 ? 1 + static_cast<int>(Random(6)) : 0;
        char text[80];
        std::snprintf(text, sizeof text, "%s%u %02u:%02u:%02u", Random(2) ? "-" : "", day, hour,
                      minute, second);
        std::string literal = text;
        if (digits) {
            literal += ".";
            for (int d = 0; d < digits; ++d)
                literal += static_cast<char>('0' + Random(10));
        }
        literals.push_back(literal);
    }
    const auto rows = Rows(
        "SELECT (x::interval day to second)::text, extract(epoch from x::interval day to second)::text "
        "FROM unnest(" + Array(literals, "text") + ") WITH ORDINALITY AS t(x, n) ORDER BY n");
    ASSERT_EQ(literals.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& text = rows[i][0];
        const long long epoch = EpochMicros(rows[i][1]);
        // Taken from the server's text and not from the literal, because a literal such as "-0
        // 00:00:00" has a minus while its value is zero.
        const bool negative = text[0] == '-';
        SCOPED_TRACE(literals[i] + " -> " + text + " (" + rows[i][1] + ")");
        Value source = TextValue(text, i % 2 == 1);
        // Nine leading digits and six decimals hold whatever the literals above can contain, so
        // this read must succeed without a cut; the second road below starts from it.
        Value held = Interval(TDW_SQL_INTERVAL_DAY_TO_SECOND, 9, 6);
        ASSERT_EQ(OK, Convert(source, held));
        EXPECT_EQ(epoch, Total(held, 6));
        for (TDWType type : DAY_TIME) {
            for (int16_t fraction : {int16_t(6), int16_t(3)}) {
                // Without a seconds field the fraction precision changes nothing, so such a type
                // is run once.
                if (fraction != 6 && !HasSeconds(type))
                    continue;
                // Drawn from 1 to 9, so the same value fits in some rounds and is refused in
                // others.
                const uint32_t leading = 1 + Random(9);
                SCOPED_TRACE(std::to_string(type) + " (" + std::to_string(leading) + ", " +
                             std::to_string(fraction) + ")");
                const long long cut = Cut(type, epoch, fraction);
                Value read = Interval(type, leading, fraction);
                const std::string fromText = Convert(source, read);
                EXPECT_EQ(Expected(type, epoch, leading, fraction, true, negative), fromText)
                    << "from the text";
                // On this road the target is examined, its sign included, only when the outcome is
                // OK or begins with 9.
                if (fromText == OK || fromText[0] == '9') {
                    EXPECT_EQ(cut, Total(read, fraction));
                    EXPECT_EQ(negative, Parts(read).negative);
                }
                Value moved = Interval(type, leading, fraction);
                const std::string fromInterval = Convert(held, moved);
                EXPECT_EQ(Expected(type, epoch, leading, fraction, false, negative), fromInterval)
                    << "from DAY TO SECOND";
                if (fromInterval == OK || fromInterval[0] == '9') {
                    EXPECT_EQ(cut, Total(moved, fraction));
                }
                // Stands outside the condition above: on this road the sign is expected in the
                // target even when the value was refused.
                EXPECT_EQ(negative, Parts(moved).negative);
            }
        }
    }
}

// Follows the same two roads for the month-based types, with a plain count of months as the common
// measure.
TEST_F(SqlToSqlIntervalServerTest, YearMonthTextReadsIntoEveryTypeOfItsGroup)
{
    std::vector<std::string> literals;
    for (int i = 0; i < 150; ++i) {
        // Half of the years stay below 100 and half go up to 999,999, which makes 11,999,988
        // months, so the shorter leading precisions overflow in both MONTH and YEAR.
        const uint32_t year = Random(2) ? Random(100) : Random(1000000);
        const uint32_t month = Random(3) == 0 ? 0 : Random(12);
        literals.push_back((Random(2) ? "-" : "") + std::to_string(year) + "-" +
                           std::to_string(month));
    }
    // Year and month parts carry the same sign, so the sum works for negative values too: -1-6
    // gives -12 - 6 = -18 months.
    const auto rows = Rows(
        "SELECT (x::interval year to month)::text, (extract(year from x::interval year to month) * 12 "
        "+ extract(month from x::interval year to month))::text FROM unnest(" +
        Array(literals, "text") + ") WITH ORDINALITY AS t(x, n) ORDER BY n");
    ASSERT_EQ(literals.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& text = rows[i][0];
        const long long months = std::stoll(rows[i][1]);
        const bool negative = text[0] == '-';
        SCOPED_TRACE(literals[i] + " -> " + text);
        Value source = TextValue(text, i % 2 == 1);
        Value held = Interval(TDW_SQL_INTERVAL_YEAR_TO_MONTH, 9, 0);
        ASSERT_EQ(OK, Convert(source, held));
        EXPECT_EQ(months, Total(held, 0));
        for (TDWType type : YEAR_MONTH) {
            const uint32_t leading = 1 + Random(9);
            SCOPED_TRACE(std::to_string(type) + " (" + std::to_string(leading) + ")");
            Value read = Interval(type, leading, 0);
            // The server writes a year with its month part, which YEAR refuses.
            const std::string fromText = Convert(source, read);
            if (type == TDW_SQL_INTERVAL_YEAR) {
                // Expected cannot be used for this case: for 5-0 it sees 60 months, a whole number
                // of years, and would answer OK.
                EXPECT_EQ(FIELD_UNKNOWN, fromText);
            } else {
                EXPECT_EQ(Expected(type, months, leading, 0, true, negative), fromText);
            }
            if (fromText == OK) {
                EXPECT_EQ(months, Total(read, 0));
            }
            Value moved = Interval(type, leading, 0);
            const std::string fromInterval = Convert(held, moved);
            // YEAR needs no exception here, as the source is a value and not text: 60 months
            // become 5 years, while 18 months are refused for the remainder.
            EXPECT_EQ(Expected(type, months, leading, 0, false, negative), fromInterval);
            if (fromInterval == OK) {
                EXPECT_EQ(months, Total(moved, 0));
            }
        }
    }
}

// The PostgreSQL qualifier of an interval type.
const char* Qualifier(TDWType in_type)
{
    // The wording matters beyond the cast itself: the query built further down looks for "year"
    // and "month" in these strings to decide how a value is measured.
    switch (in_type) {
    case TDW_SQL_INTERVAL_DAY: return "day";
    case TDW_SQL_INTERVAL_DAY_TO_HOUR: return "day to hour";
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE: return "day to minute";
    case TDW_SQL_INTERVAL_DAY_TO_SECOND: return "day to second";
    case TDW_SQL_INTERVAL_HOUR: return "hour";
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE: return "hour to minute";
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND: return "hour to second";
    case TDW_SQL_INTERVAL_MINUTE: return "minute";
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND: return "minute to second";
    case TDW_SQL_INTERVAL_SECOND: return "second";
    case TDW_SQL_INTERVAL_MONTH: return "month";
    case TDW_SQL_INTERVAL_YEAR: return "year";
    default: return "year to month";
    }
}

// Our interval text, padded or not, narrow or UTF-16, cast by the server to
// the type's qualifier holds the value it was written from.
TEST_F(SqlToSqlIntervalServerTest, IntervalTextCastsBackToTheValue)
{
    // A flags source with one switch that the test can flip between conversions; its other answers
    // are the neutral ones.
    struct PaddingFlags : tdw_test::NeutralConversionFlags {
        bool pad = false;
        bool IsPaddingIntervalLeadingField() override { return pad; }
    } flags;
    m_factory.AssociateConversionFlagsSource(flags);
    std::vector<TDWType> types(std::begin(DAY_TIME), std::end(DAY_TIME));
    types.insert(types.end(), std::begin(YEAR_MONTH), std::end(YEAR_MONTH));
    std::vector<std::string> texts, qualifiers;
    std::vector<long long> totals;
    for (int i = 0; i < 40; ++i) {
        for (TDWType type : types) {
            // A value of the type, made from DAY TO SECOND or YEAR TO MONTH
            // with the parts finer than the type left zero.
            const bool yearMonth = Units(type)[0] <= 12;
            // Decides which parts may be non-zero below. For DAY TO MINUTE it is 60,000,000: less
            // than a day and less than an hour, so hours and minutes are drawn, but not less than
            // a minute, so seconds and fraction stay zero.
            const long long finest = Finest(type, 6);
            const bool negative = Random(2) == 1;
            Value from = Interval(yearMonth ? TDW_SQL_INTERVAL_YEAR_TO_MONTH
                                            : TDW_SQL_INTERVAL_DAY_TO_SECOND, 9, 6);
            if (yearMonth)
                from.As<TDWYearMonthInterval>() =
                    TDWYearMonthInterval(Random(100000), finest < 12 ? Random(12) : 0, negative);
            // The server reads "M:S" only below an hour: MINUTE TO SECOND
            // values stay there.
            else if (type == TDW_SQL_INTERVAL_MINUTE_TO_SECOND)
                from.As<TDWDaySecondInterval>() = TDWDaySecondInterval(
                    0, 0, Random(60), Random(60), Random(3) ? Random(1000000) : 0, negative);
            else
                from.As<TDWDaySecondInterval>() = TDWDaySecondInterval(
                    Random(2) ? Random(30) : Random(9000),
                    finest < 86400 * MICROS_PER_SECOND ? Random(24) : 0,
                    finest < 3600 * MICROS_PER_SECOND ? Random(60) : 0,
                    finest < 60 * MICROS_PER_SECOND ? Random(60) : 0,
                    finest < MICROS_PER_SECOND && Random(3) ? Random(1000000) : 0, negative);
            // Nine leading digits are enough even for SECOND: the largest value, 8999 days
            // 23:59:59, is 777,599,999 seconds.
            Value kind = Interval(type, 9, 6);
            ASSERT_EQ(OK, Convert(from, kind)) << type;
            // Set before the conversion to text, whose converter is created inside the Convert
            // call below.
            flags.pad = Random(2) == 1;
            const bool wide = Random(2) == 1;
            Value text = wide ? Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE) : Make(TDW_SQL_VARCHAR);
            ASSERT_EQ(OK, Convert(kind, text)) << type;
            std::string narrow = text.Bytes();
            if (wide) {
                std::string back;
                // In UTF-16LE the low byte comes first, so each second byte is the character
                // itself as long as the text is ASCII; the character check before the query
                // confirms the result.
                for (size_t c = 0; c < narrow.size(); c += 2)
                    back += narrow[c];
                narrow = back;
            }
            // The server reads no "D H" form: the hour is given its minutes.
            if (type == TDW_SQL_INTERVAL_DAY_TO_HOUR)
                narrow += ":00";
            texts.push_back(narrow);
            qualifiers.push_back(Qualifier(type));
            // Measured on the converted value, the one the text was written from. The three lists
            // grow together, so one index finds text, qualifier and total.
            totals.push_back(Total(kind, 6));
        }
    }
    // Microseconds of a day-time value, months of a year-month one. The
    // texts are literals: the server applies a qualifier to a value read
    // from a column only after reading it (a bare number as seconds).
    std::string values;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Admits just digits and interval punctuation. The texts are placed between quotes in the
        // query, and a stray character would otherwise show up as an SQL error far from its cause.
        ASSERT_EQ(std::string::npos, texts[i].find_first_not_of("0123456789-: .")) << texts[i];
        const std::string cast = "'" + texts[i] + "'::interval " + qualifiers[i];
        // One row looks like (0, extract(epoch from '1 02:03'::interval day to minute) * 1000000).
        // Month-based types are counted in months instead, because epoch would turn months and
        // years into a fixed length in seconds.
        values += (i ? ", (" : "(") + std::to_string(i) + ", " +
                  (qualifiers[i].find("year") != std::string::npos || qualifiers[i] == "month"
                       ? "extract(year from " + cast + ") * 12 + extract(month from " + cast + ")"
                       : "extract(epoch from " + cast + ") * 1000000") +
                  ")";
    }
    // The cast to bigint removes decimals from the text, and the number n restores the order in
    // which the texts were built.
    const auto rows = Rows("SELECT v::bigint::text FROM (VALUES " + values + ") AS t(n, v) ORDER BY n");
    ASSERT_EQ(texts.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(totals[i], std::stoll(rows[i][0])) << texts[i] << " as " << qualifiers[i];
}

// Dates, times and timestamps written by our converters (narrow and UTF-16)
// cast back by the server to the values they came from; the server's own text
// reads back into the same values.
TEST_F(SqlToSqlIntervalServerTest, DateTimeTextCastsBothWays)
{
    std::vector<std::string> ours, expected, kinds;
    std::vector<TDWTimestamp> values;
    for (int i = 0; i < 150; ++i) {
        const uint16_t month = static_cast<uint16_t>(1 + Random(12));
        // February has 28 days here, so the drawn day exists in any year.
        const uint16_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int16_t year = static_cast<int16_t>(1 + Random(9999));
        // A quarter of the values get a zero fraction, so whole seconds are covered as well.
        const uint32_t micros = Random(4) ? Random(1000000) : 0;
        // The fraction is held in nanoseconds: 999,999 microseconds become 999,999,000, which fits
        // in 32 bits. The order in which the arguments are evaluated is up to the compiler, so the
        // same seed can give different values elsewhere.
        TDWTimestamp stamp(year, month, static_cast<uint16_t>(1 + Random(days[month - 1])),
                           static_cast<uint16_t>(Random(24)), static_cast<uint16_t>(Random(60)),
                           static_cast<uint16_t>(Random(60)), micros * 1000);
        values.push_back(stamp);
        char date[32], time[32], both[64];
        // The year is padded to four digits, so year 7 is written as 0007 and cannot be taken for
        // a day or a month.
        std::snprintf(date, sizeof date, "%04d-%02u-%02u", stamp.Year, stamp.Month, stamp.Day);
        std::snprintf(time, sizeof time, "%02u:%02u:%02u.%06u", stamp.Hour, stamp.Minute,
                      stamp.Second, micros);
        std::snprintf(both, sizeof both, "%s %s", date, time);
        const std::string plain[] = {date, time, both};
        const TDWType types[] = {TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP};
        for (int k = 0; k < 3; ++k) {
            Value value = Make(types[k], 6);
            if (k == 0)
                value.As<TDWDate>() = TDWDate(stamp.Year, stamp.Month, stamp.Day);
            else if (k == 1)
                value.As<TDWTime>() = TDWTime(stamp.Hour, stamp.Minute, stamp.Second, stamp.Fraction);
            else
                value.As<TDWTimestamp>() = stamp;
            // Adding k alternates the encoding within a stamp and, for each kind, from one stamp
            // to the next, so dates, times and timestamps are each written in both.
            const bool wide = (i + k) % 2 == 1;
            Value text = wide ? Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE) : Make(TDW_SQL_VARCHAR);
            EXPECT_EQ(OK, Convert(value, text));
            std::string narrow = text.Bytes();
            if (wide) {
                std::string back;
                for (size_t c = 0; c < narrow.size(); c += 2)
                    back += narrow[c];
                narrow = back;
            }
            ours.push_back(narrow);
            expected.push_back(plain[k]);
            // Three entries are added per stamp, in the order date, time, timestamp. The reading
            // loop below depends on this: entry 7 belongs to stamp 7 / 3 = 2 and kind 7 % 3 = 1, a
            // time.
            kinds.push_back(std::to_string(k));
        }
    }
    // Both texts are cast to the type before they are compared, so differences in spelling, such
    // as trailing zeros in the fraction, do not count. The second column is the server's own text,
    // used for the way back.
    const auto rows = Rows(
        "SELECT CASE k WHEN '0' THEN x::date = e::date WHEN '1' THEN x::time(6) = e::time(6) ELSE "
        "x::timestamp(6) = e::timestamp(6) END, CASE k WHEN '0' THEN e::date::text WHEN '1' THEN "
        "e::time(6)::text ELSE e::timestamp(6)::text END FROM unnest(" + Array(ours, "text") +
        ", " + Array(expected, "text") + ", " + Array(kinds, "text") +
        ") WITH ORDINALITY AS t(x, e, k, n) ORDER BY n");
    ASSERT_EQ(ours.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(ours[i] + " for " + expected[i]);
        EXPECT_EQ("t", rows[i][0]);
        // The server's text read back: the same fields.
        const TDWTimestamp& stamp = values[i / 3];
        const int k = static_cast<int>(i % 3);
        const TDWType types[] = {TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP};
        // The text comes from the expected value and not from the converter's output, so a mistake
        // in writing cannot hide one in reading.
        Value source = TextValue(rows[i][1], i % 2 == 0);
        Value read = Make(types[k], 6);
        EXPECT_EQ(OK, Convert(source, read));
        if (k == 0) {
            const TDWDate& d = read.As<TDWDate>();
            EXPECT_EQ(stamp.Year, d.Year);
            EXPECT_EQ(stamp.Month, d.Month);
            EXPECT_EQ(stamp.Day, d.Day);
        } else if (k == 1) {
            const TDWTime& t = read.As<TDWTime>();
            EXPECT_EQ(stamp.Hour, t.Hour);
            EXPECT_EQ(stamp.Minute, t.Minute);
            EXPECT_EQ(stamp.Second, t.Second);
            // The fractions are whole microseconds, so six decimals bring them back without loss.
            EXPECT_EQ(stamp.Fraction, t.Fraction);
        } else {
            const TDWTimestamp& t = read.As<TDWTimestamp>();
            EXPECT_EQ(stamp.Year, t.Year);
            EXPECT_EQ(stamp.Day, t.Day);
            EXPECT_EQ(stamp.Second, t.Second);
            EXPECT_EQ(stamp.Fraction, t.Fraction);
        }
    }
}

}  // namespace sqltosql_test

// Against PostgreSQL 15: the text the converters make from C values (dates,
// times, timestamps, GUIDs, BIT, integers, NUMERIC structures, floats and
// doubles), sent as a parameter of a prepared statement and cast to its
// type, equals the literal the test writes for the same value.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "CToSqlTestKit.h"
#include "TestEnv.h"

using namespace ctosql_test;

namespace {

// Doubles single quotes, so it's becomes 'it''s'. Backslashes pass unchanged, which suits the
// server's default reading of plain string literals.
std::string Quoted(const std::string& in_text)
{
    std::string out = "'";
    for (char c : in_text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Each case: the converter's text, the SQL type and the test's literal.
struct ServerCase {
    std::string text;
    // A type name such as "date" for the default comparison; for IntervalCompare only the fields,
    // such as "DAY TO HOUR".
    std::string type;
    // Quoted by the default comparison, but inserted as it stands by IntervalCompare, where it is
    // an expression.
    std::string literal;
};

// in_compare makes the comparison of a case from the parameter's cast; by
// default the literal is typed the same way.
void ExpectServerAgrees(const std::vector<ServerCase>& in_cases, const std::string& in_prelude = "",
                        std::string (*in_compare)(const ServerCase&) = nullptr)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    // An ASSERT returns from this function only, which must therefore be void; the calling test
    // goes on.
    ASSERT_TRUE(server.Running()) << server.Error();
    // The cases become one script for a single psql run. A date gives PREPARE p(text) AS SELECT
    // $1::date = date '2020-01-02', then EXECUTE with the converter's text. DEALLOCATE frees the
    // name p for the next case.
    std::string sql = in_prelude;
    for (const ServerCase& c : in_cases)
        sql += "PREPARE p(text) AS SELECT " +
               (in_compare ? in_compare(c)
                           : "$1::" + c.type + " = " + c.type + " " + Quoted(c.literal)) +
               ";\nEXECUTE p(" + Quoted(c.text) + ");\nDEALLOCATE p;\n";
    std::string out;
    const int status = server.Psql(sql, &out);
    if (status != 0) {
        // The statement after the last answer is the one the server refused.
        const size_t answered = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
        ADD_FAILURE() << "psql " << status << " at "
                      << (answered < in_cases.size()
                              ? in_cases[answered].text + " as " + in_cases[answered].type + " vs " + in_cases[answered].literal
                              : std::string("the end"))
                      << "\n" << out.substr(out.size() > 300 ? out.size() - 300 : 0);
        return;
    }
    std::istringstream lines(out);
    size_t i = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        // Checked before in_cases[i] is read, since surplus output would index past the end.
        ASSERT_LT(i, in_cases.size()) << line;
        EXPECT_EQ(line, "t") << in_cases[i].text << " as " << in_cases[i].type << " vs "
                             << in_cases[i].literal;
        ++i;
    }
    // Catches missing answers, which the loop alone would not notice. Skipped empty lines do not
    // advance i, so a comparison that yields NULL also shows up here.
    EXPECT_EQ(i, in_cases.size());
}

class CToSqlServerTest : public CToSqlFixture {
protected:
    // The fixed seed makes a failure repeatable. GoogleTest builds a new fixture for each test, so
    // the draws of one test do not shift those of another.
    std::mt19937 m_random{33};

    // The text of a C value as VARCHAR(100); fails on any result.
    std::string Text(int16_t in_cType, void* in_value, int16_t in_cPrecision = -1,
                     uint32_t in_cLength = 0, int16_t in_cScale = 0)
    {
        SqlCData source(m_cFactory, in_cType);
        source.GetMetadata()->SetScale(in_cScale);
        // -1 leaves the precision of the C metadata alone; 0 is set, as the timestamp test needs
        // for zero fraction digits.
        if (in_cPrecision >= 0)
            source.GetMetadata()->SetPrecision(in_cPrecision);
        // Unlike the precision, a length of 0 means "not set".
        if (in_cLength)
            source.GetMetadata()->SetLengthOrIntervalPrecision(in_cLength);
        source.SetBuffer(in_value);
        source.SetLength(16);
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(TDW_SQL_VARCHAR, 100);
        AutoPtr<ICToSqlConverter> converter = Build(source, *meta);
        AutoPtr<SqlData> target = m_dataFactory.CreateNewSqlData(*meta);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a failure the text is still returned and compared.
        EXPECT_EQ(StateOf(converter->Convert(source, *target)), "");
        // The length bounds the copy, so the text needs no terminator.
        return std::string(static_cast<char*>(target->GetBuffer()), target->GetLength());
    }
    // Gives 0 to in_below - 1. in_below must not be 0, which would divide by zero.
    unsigned Draw(unsigned in_below) { return static_cast<unsigned>(m_random() % in_below); }
};

TEST_F(CToSqlServerTest, DatesTimesAndTimestamps)
{
    std::vector<ServerCase> cases;
    char literal[64];
    for (int i = 0; i < 200; ++i) {
        // Days stop at 28 so that they exist in any month, and years at 9999 so that they keep
        // four digits.
        SQL_DATE_STRUCT date{static_cast<SQLSMALLINT>(1 + Draw(9999)),
                             static_cast<SQLUSMALLINT>(1 + Draw(12)),
                             static_cast<SQLUSMALLINT>(1 + Draw(28))};
        std::snprintf(literal, sizeof(literal), "%04d-%02u-%02u", date.year, date.month, date.day);
        cases.push_back({Text(SQL_C_TYPE_DATE, &date), "date", literal});

        SQL_TIME_STRUCT time{static_cast<SQLUSMALLINT>(Draw(24)),
                             static_cast<SQLUSMALLINT>(Draw(60)),
                             static_cast<SQLUSMALLINT>(Draw(60))};
        std::snprintf(literal, sizeof(literal), "%02u:%02u:%02u", time.hour, time.minute,
                      time.second);
        // The drawn 0 to 3 goes into the C type's length or interval precision. The literal stays
        // hh:mm:ss for each draw, so this setting must not change the value.
        cases.push_back({Text(SQL_C_TYPE_TIME, &time, -1, Draw(4)), "time", literal});
    }
    // Every number of fraction digits from 0 to 9 (the server keeps six and
    // rounds the literal and the parameter alike).
    for (int digits = 0; digits <= 9; ++digits) {
        for (int i = 0; i < 20; ++i) {
            // step is 10^(9 - digits), because fraction counts billionths of a second. For 3
            // digits it is 1000000, and Draw(1000) * step gives values such as 123000000, with
            // zeros after the third digit. For 0 digits Draw(1) can only give 0.
            uint32_t step = 1;
            for (int k = digits; k < 9; ++k)
                step *= 10;
            SQL_TIMESTAMP_STRUCT ts{static_cast<SQLSMALLINT>(1 + Draw(9999)),
                                    static_cast<SQLUSMALLINT>(1 + Draw(12)),
                                    static_cast<SQLUSMALLINT>(1 + Draw(28)),
                                    static_cast<SQLUSMALLINT>(Draw(24)),
                                    static_cast<SQLUSMALLINT>(Draw(60)),
                                    static_cast<SQLUSMALLINT>(Draw(60)),
                                    static_cast<SQLUINTEGER>(Draw(1000000000u / step) * step)};
            int n = std::snprintf(literal, sizeof(literal), "%04d-%02u-%02u %02u:%02u:%02u",
                                  ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
            if (digits > 0)
                std::snprintf(literal + n, sizeof(literal) - n, ".%09u", ts.fraction);
            // The fraction was printed with all nine digits and is cut here. n is 19, so with 3
            // digits the end goes to index 23, after ".123"; with 0 digits it falls on the
            // terminator already at index 19.
            literal[n + (digits > 0 ? 1 + digits : 0)] = '\0';
            // The same digit count becomes the C precision, so the converter should write as many
            // fraction digits as the literal has.
            cases.push_back({Text(SQL_C_TYPE_TIMESTAMP, &ts, static_cast<int16_t>(digits)),
                             "timestamp", literal});
        }
    }
    ExpectServerAgrees(cases);
}

TEST_F(CToSqlServerTest, GuidsAndBits)
{
    std::vector<ServerCase> cases;
    char literal[64];
    for (int i = 0; i < 100; ++i) {
        SQLGUID guid;
        guid.Data1 = static_cast<uint32_t>(m_random());
        guid.Data2 = static_cast<uint16_t>(m_random());
        guid.Data3 = static_cast<uint16_t>(m_random());
        for (unsigned char& b : guid.Data4)
            b = static_cast<unsigned char>(m_random());
        // Data1 to Data3 print as integers, while Data4 prints byte by byte in memory order with a
        // dash after its second byte. The server compares uuid values, so the letter case of the
        // converter's text does not matter.
        std::snprintf(literal, sizeof(literal),
                      "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1, guid.Data2,
                      guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                      guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
        cases.push_back({Text(SQL_C_GUID, &guid), "uuid", literal});
    }
    for (unsigned char bit : {0, 1}) {
        unsigned char value = bit;
        // The cast to integer accepts "1" and "0" but would refuse a word such as "true".
        cases.push_back({Text(SQL_C_BIT, &value), "integer", bit ? "1" : "0"});
    }
    ExpectServerAgrees(cases);
}

// The decimal digits of a little-endian magnitude of 16 bytes.
std::string Digits(const SQLCHAR (&in_magnitude)[16])
{
    // Divided in place below, so the caller's magnitude is copied first.
    unsigned char bytes[16];
    std::memcpy(bytes, in_magnitude, 16);
    std::string digits;
    // Long division by 10, one digit a round, lowest digit first. 300 is the bytes 0x2C, 0x01: the
    // rounds leave 30, 3 and 0 with remainders 0, 0 and 3, giving "300". The test comes after the
    // round, so a zero magnitude still yields "0".
    for (bool zero = false; !zero;) {
        unsigned rest = 0;
        zero = true;
        for (int i = 15; i >= 0; --i) {
            // rest is at most 9, so cur is at most 9 * 256 + 255 = 2559 and the quotient, at most
            // 255, fits a byte.
            const unsigned cur = rest * 256 + bytes[i];
            bytes[i] = static_cast<unsigned char>(cur / 10);
            rest = cur % 10;
            zero = zero && bytes[i] == 0;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + rest));
    }
    return digits;
}

TEST_F(CToSqlServerTest, IntegersNumericsAndFloatingNumbers)
{
    // The driver's defaults: a zero is written as "0", without its scale's
    // zeros.
    m_metadataFlags.answers = {{"truncate", true}};
    std::vector<ServerCase> cases;
    // in_value is a copy with its own type, so &in_value points to a value as wide as the
    // argument. Its type must match in_cType; hence the explicit int8_t, uint16_t and so on.
    auto add = [&](int16_t in_cType, auto in_value, const std::string& in_literal) {
        cases.push_back({Text(in_cType, &in_value), "numeric", in_literal});
    };
    add(SQL_C_STINYINT, int8_t{-128}, "-128");
    add(SQL_C_STINYINT, int8_t{127}, "127");
    add(SQL_C_UTINYINT, uint8_t{255}, "255");
    add(SQL_C_SSHORT, int16_t{-32768}, "-32768");
    add(SQL_C_USHORT, uint16_t{65535}, "65535");
    add(SQL_C_SLONG, int32_t{INT32_MIN}, "-2147483648");
    add(SQL_C_SLONG, int32_t{INT32_MAX}, "2147483647");
    add(SQL_C_ULONG, uint32_t{UINT32_MAX}, "4294967295");
    add(SQL_C_SBIGINT, int64_t{INT64_MIN}, "-9223372036854775808");
    add(SQL_C_SBIGINT, int64_t{INT64_MAX}, "9223372036854775807");
    add(SQL_C_UBIGINT, uint64_t{UINT64_MAX}, "18446744073709551615");
    add(SQL_C_SLONG, int32_t{0}, "0");

    // SQL_NUMERIC_STRUCT of up to 38 digits at every scale from 0 to 38.
    for (int scale = 0; scale <= 38; ++scale) {
        for (int i = 0; i < 6; ++i) {
            SQL_NUMERIC_STRUCT n{};
            n.precision = 38;
            n.scale = static_cast<SQLSCHAR>(scale);
            n.sign = static_cast<SQLCHAR>(Draw(2));
            // 38 digits fit in 126 bits: the top byte stays below 0x40.
            for (int b = 0; b < 16; ++b)
                n.val[b] = static_cast<SQLCHAR>(b == 15 ? Draw(0x40) : Draw(256));
            // The first round at each scale is a zero. It may carry the negative sign, which does
            // no harm: the server reads "-0.00" as 0.
            if (i == 0)
                std::memset(n.val, 0, 16);
            std::string digits = Digits(n.val);
            if (digits.size() > 38)
                continue;
            // Ensures a digit before the point. "5" at scale 2 gets 2 + 1 - 1 = 2 zeros, becomes
            // "005" and then "0.05".
            if (static_cast<int>(digits.size()) <= scale)
                digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
            if (scale > 0)
                digits.insert(digits.size() - static_cast<size_t>(scale), ".");
            const std::string literal = (n.sign ? "" : "-") + digits;
            // The scale goes into the C metadata as well as into the structure, since the
            // converter takes the value's scale from the metadata.
            cases.push_back({Text(SQL_C_NUMERIC, &n, -1, 0, scale), "numeric", literal});
        }
    }

    // Doubles of 15 and floats of 7 significant digits read back as they were,
    // small magnitudes included (doubles 1e-300 to 1e300, floats 1e-37 to
    // 1e31).
    char literal[64];
    for (int i = 0; i < 200; ++i) {
        const double mantissa = static_cast<double>(100000000000000ull + m_random() % 900000000000000ull);
        const int exponent = static_cast<int>(Draw(600)) - 300;
        // The first value is at least 1 and below 10, so the text ends in a four-character
        // exponent such as "e+00", which the next statement relies on.
        std::snprintf(literal, sizeof(literal), "%.14e", mantissa / 1e14);
        // Replaces those four characters with the drawn exponent, turning "e+00" into, say,
        // "e-300". Editing the text keeps the 15 digits intact, where multiplying by a power of
        // ten could round them.
        std::snprintf(literal + std::strlen(literal) - 4, 8, "e%+d",
                      std::atoi(literal + std::strlen(literal) - 3) + exponent);
        double value = std::strtod(literal, nullptr);
        if (i % 2)
            value = -value;
        // Printed again to include the sign. Fifteen significant digits survive the way through a
        // double, so the literal still names exactly this value, and the server's float8
        // comparison is exact.
        std::snprintf(literal, sizeof(literal), "%.15g", value);
        cases.push_back({Text(SQL_C_DOUBLE, &value), "float8", literal});

        // Seven digits times 10^-43 to 10^24 run from 1e-37 to just under 1e31, inside the normal
        // range of a float.
        float single = static_cast<float>(static_cast<double>(1000000 + Draw(9000000)) *
                                          std::pow(10.0, static_cast<int>(Draw(68)) - 43));
        std::snprintf(literal, sizeof(literal), "%.7g", static_cast<double>(single));
        // Read back from the literal, so that the float is the one nearest to those seven digits
        // and not a neighbour left by the rounding in pow.
        single = std::strtof(literal, nullptr);
        cases.push_back({Text(SQL_C_FLOAT, &single), "float4", literal});
    }
    ExpectServerAgrees(cases);

    // With both number-text flags off a zero still reads back as zero.
    m_metadataFlags.answers = {{"truncate", false}, {"leading", false}};
    // add holds a reference to this vector, so it is emptied and filled again; otherwise the
    // earlier cases would be sent twice.
    cases.clear();
    add(SQL_C_SLONG, int32_t{0}, "0");
    SQL_NUMERIC_STRUCT zero{};
    zero.precision = 38;
    zero.sign = 1;
    cases.push_back({Text(SQL_C_NUMERIC, &zero, -1, 0, 0), "numeric", "0"});
    // At scale 2 the text is ".00" with both flags false. The numeric cast reads that as 0, so the
    // value is checked here and not the form.
    cases.push_back({Text(SQL_C_NUMERIC, &zero, -1, 0, 2), "numeric", "0"});
    ExpectServerAgrees(cases);
}

}  // namespace

namespace {

// The text cast to the interval type against the interval the test means,
// as make_interval. The text stands in the statement as a literal: the server
// reads a parameter's interval text without the type's fields ("8" as eight
// seconds) and only then applies them.
std::string IntervalCompare(const ServerCase& in_case)
{
    // An hour case gives CAST('8' AS INTERVAL HOUR) = make_interval(...). $1 does not appear, but
    // the statement still declares one parameter, so EXECUTE has to pass the text.
    return "CAST(" + Quoted(in_case.text) + " AS INTERVAL " + in_case.type + ") = " +
           in_case.literal;
}

}  // namespace

TEST_F(CToSqlServerTest, IntervalsAsText)
{
    struct Kind {
        int16_t cType;
        SQLINTERVAL code;
        const char* fields;
        // The first four flags name the day-time fields the type has. yearMonth selects the other
        // member of the intval union, and years says whether the leading field is the year or the
        // month.
        bool days, hours, minutes, seconds, yearMonth, years;
    };
    const Kind kinds[] = {
        {SQL_C_INTERVAL_YEAR, SQL_IS_YEAR, "YEAR", 0, 0, 0, 0, 1, 1},
        {SQL_C_INTERVAL_MONTH, SQL_IS_MONTH, "MONTH", 0, 0, 0, 0, 1, 0},
        {SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_IS_YEAR_TO_MONTH, "YEAR TO MONTH", 0, 0, 0, 0, 1, 1},
        {SQL_C_INTERVAL_DAY, SQL_IS_DAY, "DAY", 1, 0, 0, 0, 0, 0},
        {SQL_C_INTERVAL_HOUR, SQL_IS_HOUR, "HOUR", 0, 1, 0, 0, 0, 0},
        {SQL_C_INTERVAL_MINUTE, SQL_IS_MINUTE, "MINUTE", 0, 0, 1, 0, 0, 0},
        {SQL_C_INTERVAL_SECOND, SQL_IS_SECOND, "SECOND", 0, 0, 0, 1, 0, 0},
        {SQL_C_INTERVAL_DAY_TO_HOUR, SQL_IS_DAY_TO_HOUR, "DAY TO HOUR", 1, 1, 0, 0, 0, 0},
        {SQL_C_INTERVAL_DAY_TO_MINUTE, SQL_IS_DAY_TO_MINUTE, "DAY TO MINUTE", 1, 1, 1, 0, 0, 0},
        {SQL_C_INTERVAL_DAY_TO_SECOND, SQL_IS_DAY_TO_SECOND, "DAY TO SECOND", 1, 1, 1, 1, 0, 0},
        {SQL_C_INTERVAL_HOUR_TO_MINUTE, SQL_IS_HOUR_TO_MINUTE, "HOUR TO MINUTE", 0, 1, 1, 0, 0, 0},
        {SQL_C_INTERVAL_HOUR_TO_SECOND, SQL_IS_HOUR_TO_SECOND, "HOUR TO SECOND", 0, 1, 1, 1, 0, 0},
        {SQL_C_INTERVAL_MINUTE_TO_SECOND, SQL_IS_MINUTE_TO_SECOND, "MINUTE TO SECOND", 0, 0, 1, 1,
         0, 0},
    };
    std::vector<ServerCase> cases;
    char expr[256];
    for (const Kind& k : kinds) {
        for (int i = 0; i < 24; ++i) {
            // The round number drives the variants: padding changes each round, the sign every
            // second round, and the digit count runs through 0 to 6. Round 10 is unpadded,
            // negative and has 3 digits.
            const bool pad = i % 2;
            const bool negative = (i / 2) % 2;
            const int16_t digits = k.seconds ? static_cast<int16_t>(i % 7) : 0;  // 0 to 6
            // Set before Text, which builds the converter and runs it.
            m_metadataFlags.answers = {{"padding", pad}};
            SQL_INTERVAL_STRUCT v{};
            v.interval_type = k.code;
            // The fields of the structure are unsigned, so a negative interval is marked only here
            // and the expected expression puts its minus in front of the whole.
            v.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
            // Leading fields of at most 4 digits, the others in range; the
            // server reads "mm:ss" only with fewer than 60 minutes.
            const SQLUINTEGER leading =
                Draw(i < 4 ? 10 : k.code == SQL_IS_MINUTE_TO_SECOND ? 60 : 10000);
            uint32_t years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
            uint32_t fraction = 0;
            if (k.yearMonth) {
                years = k.years ? leading : 0;
                // YEAR TO MONTH draws 0 to 11 months beside the leading years, YEAR has none, and
                // MONTH takes the leading value itself, so it may exceed 11.
                months = k.years ? (k.code == SQL_IS_YEAR_TO_MONTH ? Draw(12) : 0) : leading;
                v.intval.year_month.year = years;
                v.intval.year_month.month = months;
            } else {
                const bool lead[4] = {k.days, k.hours, k.minutes, k.seconds};
                // The largest field the type has is the leading one: for HOUR TO SECOND first is
                // 1. It takes leading; the fields after it are drawn below their limits.
                const int first = k.days ? 0 : k.hours ? 1 : k.minutes ? 2 : 3;
                uint32_t fields[4] = {0, 0, 0, 0};
                // The 0 for days is never drawn from: when a type has days, they are the leading
                // field. Draw(0) would divide by zero.
                const uint32_t limits[4] = {0, 24, 60, 60};
                for (int f = 0; f < 4; ++f)
                    if (lead[f])
                        fields[f] = f == first ? leading : Draw(limits[f]);
                days = fields[0];
                hours = fields[1];
                minutes = fields[2];
                seconds = fields[3];
                // The fraction counts units of the C type's seconds precision.
                uint32_t units = 1;
                for (int d = 0; d < digits; ++d)
                    units *= 10;
                // With 3 digits units is 1000 and the fraction 0 to 999 thousandths; with 0 digits
                // units is 1 and the fraction is 0.
                fraction = Draw(units);
                v.intval.day_second.day = days;
                v.intval.day_second.hour = hours;
                v.intval.day_second.minute = minutes;
                v.intval.day_second.second = seconds;
                v.intval.day_second.fraction = fraction;
            }
            // The fraction is padded to the digit count, because 5 at 3 digits means .005 and not
            // .5. With 0 digits the width is 1, which prints ".0" and keeps the number well
            // formed.
            std::snprintf(expr, sizeof(expr),
                          "%smake_interval(years => %u, months => %u, days => %u, hours => %u, "
                          "mins => %u, secs => %u.%0*u)",
                          negative ? "-" : "", years, months, days, hours, minutes, seconds,
                          digits ? digits : 1, fraction);
            // digits is the seconds precision that gives the fraction its unit, and 4 is the
            // leading precision, enough for the largest leading value, 9999.
            cases.push_back({Text(k.cType, &v, digits, 4), k.fields, expr});
        }
    }
    // Under sql_standard the server applies a leading minus to all the fields, so "-1 02:03:04" is
    // negative throughout, as in the expected expression. In its default style the minus would
    // cover the days only.
    ExpectServerAgrees(cases, "SET intervalstyle = sql_standard;\n", &IntervalCompare);
}

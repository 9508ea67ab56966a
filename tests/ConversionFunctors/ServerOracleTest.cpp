// Character sources against PostgreSQL 15: generated number texts into every
// integer target agree with trunc(text::numeric) and the target's bounds,
// doubles with ::float8 bit for bit, ISO dates and timestamps with ::date
// and ::timestamp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "../Conversions/NumberTextGenerator.h"
#include "FunctorTestKit.h"
#include "TestEnv.h"
#include "FloatReader.h"

using namespace functor_test;

namespace {

// One server answer per text, in order, from a query over the texts (which
// hold no quotes).
std::vector<std::string> ServerLines(const std::string& in_setup, const std::string& in_select,
                                     const std::vector<std::string>& in_texts)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    EXPECT_TRUE(server.Running()) << server.Error();
    // The setup and the query go to the server in one call, because functions created in pg_temp
    // exist just for the session that made them.
    std::string sql = in_setup + "SELECT " + in_select + " FROM unnest(ARRAY[";
    for (size_t i = 0; i < in_texts.size(); ++i)
        sql += (i ? ",'" : "'") + in_texts[i] + "'";
    // SQL promises no row order by itself. The ordinality column numbers the texts as they stand
    // in the array, and sorting by it lets callers match answer i with text i.
    sql += "]::text[]) WITH ORDINALITY AS t(x, n) ORDER BY n;";
    std::string out;
    EXPECT_EQ(0, server.Psql(sql, &out)) << out.substr(0, 400);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Blank lines are skipped, so a query must not answer with empty text: that answer would
        // vanish and the later ones would move up. The count check below would then fail.
        if (!line.empty())
            lines.push_back(line);
    }
    // This check records a failure but does not stop the test, so callers assert the size again
    // before they index the result.
    EXPECT_EQ(in_texts.size(), lines.size()) << out.substr(0, 400);
    return lines;
}

// The value and the posts of one text through a VARCHAR functor.
std::string Ours(TDWType in_target, const std::string& in_text)
{
    // The result has the form "value|posts", the same as the server's probe function returns, so
    // the two can be compared as strings: "12|-", "12|01S07/1" or "-|22003/0".
    FunctorConfig config;
    unsigned char buffer[32] = {0};
    RecordingListener listener;
    int32_t length = static_cast<int32_t>(sizeof(buffer));
    FindPair(TDW_SQL_VARCHAR, in_target)(config, in_text.data(),
                                         static_cast<int32_t>(in_text.size()), buffer, length,
                                         listener);
    // SQLSTATE class 22 means that the conversion failed and there is no value to show. The
    // truncation warning 01S07 does not contain "22", so the cut value is still rendered beside
    // it.
    const bool failed = listener.Joined().find("22") != std::string::npos;
    return (failed ? "-" : Render(in_target, buffer, length)) + "|" + listener.Joined();
}

// A blank after the exponent mark: the server's numeric input skips it, its
// integer and float8 input refuse the text, as the functors do.
#define BLANK_AFTER_EXPONENT "IF t ~ '[eE][[:space:]]' THEN RETURN '-|22018'; END IF; "

// The range is tested on the truncated value and before the fraction. With bounds -128 and 127,
// "127.9" gives "127|01S07/1" and "128.5" gives "-|22003/0" with no truncation post. With a lower
// bound of 0, "-0.5" truncates to 0 and gives "0|01S07/0". The suffix of 01S07 is 0 for negative
// numbers and 1 for the rest, while for 22003 it is 0 above the range and 1 below.
const char* PROBE =
    "CREATE FUNCTION pg_temp.probe(t text, lo numeric, hi numeric) RETURNS text "
    "LANGUAGE plpgsql AS $$ DECLARE n numeric; w numeric; BEGIN " BLANK_AFTER_EXPONENT
    "n := t::numeric; "
    "w := trunc(n); IF w > hi THEN RETURN '-|22003/0'; END IF; "
    "IF w < lo THEN RETURN '-|22003/1'; END IF; "
    "IF n <> w THEN RETURN w::text || '|01S07/' || CASE WHEN n < 0 THEN '0' ELSE '1' END; "
    "END IF; RETURN w::text || '|-'; "
    "EXCEPTION WHEN invalid_text_representation THEN RETURN '-|22018'; END $$; ";

}  // namespace

TEST(ServerOracleTest, IntegerTargetsAgreeWithTruncatedNumeric)
{
    std::mt19937 random(2718);
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        std::string text = conv_test::NumberText(random, true, 22);
        // The server also skips tabs and other blanks at the ends; the
        // functors skip spaces only.
        if (text.find('\t') != std::string::npos)
            continue;
        texts.push_back(text);
    }
    // The bounds are kept as text because they are pasted into the SQL call, where they become
    // numeric. That also carries the largest UBIGINT without any conversion here.
    const struct {
        TDWType target;
        const char* lo;
        const char* hi;
    } targets[] = {
        {TDW_C_STINYINT, "-128", "127"},
        {TDW_C_UTINYINT, "0", "255"},
        {TDW_C_TINYINT, "-128", "127"},
        {TDW_C_SSHORT, "-32768", "32767"},
        {TDW_C_USHORT, "0", "65535"},
        {TDW_C_SHORT, "-32768", "32767"},
        {TDW_C_SLONG, "-2147483648", "2147483647"},
        {TDW_C_ULONG, "0", "4294967295"},
        {TDW_C_LONG, "-2147483648", "2147483647"},
        {TDW_C_SBIGINT, "-9223372036854775808", "9223372036854775807"},
        {TDW_C_UBIGINT, "0", "18446744073709551615"},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.target);
        // The same texts are sent again for each target, with just the bounds changed.
        const std::vector<std::string> server =
            ServerLines(PROBE, std::string("pg_temp.probe(x, ") + t.lo + ", " + t.hi + ")", texts);
        ASSERT_EQ(texts.size(), server.size());
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(server[i], Ours(t.target, texts[i])) << "'" << texts[i] << "'";
    }
}

// The decimal text of an application NUMERIC (magnitude bytes little-endian).
std::string NumericText(const SQL_NUMERIC_STRUCT& in_value)
{
    // The division below overwrites the bytes, so it works on a copy.
    unsigned char bytes[16];
    std::memcpy(bytes, in_value.val, sizeof(bytes));
    std::string digits;
    // Each pass divides the whole number by ten and yields its lowest digit. For 12345 the bytes
    // are 0x39 0x30: 48 / 10 leaves 4 with remainder 8, then (8 * 256 + 57) / 10 leaves 210 with
    // remainder 5. The digit is 5 and the bytes now hold 4 * 256 + 210 = 1234.
    for (;;) {
        bool zero = true;
        unsigned remainder = 0;
        for (int i = 15; i >= 0; --i) {
            // The remainder is at most 9, so current is at most 2559 and its tenth, 255, still
            // fits a byte.
            const unsigned current = remainder * 256 + bytes[i];
            bytes[i] = static_cast<unsigned char>(current / 10);
            remainder = current % 10;
            zero = zero && bytes[i] == 0;
        }
        // The digit is added before the test for zero, so the value 0 still gives "0".
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
        if (zero)
            break;
    }
    // There must be one digit more than the scale, so that one stands before the point: 5 with
    // scale 3 is padded to "0005" and becomes "0.005".
    while (digits.size() <= static_cast<size_t>(in_value.scale))
        digits.insert(digits.begin(), '0');
    if (in_value.scale > 0)
        digits.insert(digits.end() - in_value.scale, '.');
    // In SQL_NUMERIC_STRUCT a sign of 0 means negative. The server's numeric has no negative zero,
    // so a value such as -0.0004 cut to three places must print as "0.000" without a minus.
    const bool isZero = digits.find_first_not_of("0.") == std::string::npos;
    return (in_value.sign == 0 && !isZero ? "-" : "") + digits;
}

TEST(ServerOracleTest, NumericTargetAgreesWithTruncatedNumeric)
{
    std::mt19937 random(1414);
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        std::string text = conv_test::NumberText(random, true, 12);
        if (text.find('\t') == std::string::npos)
            texts.push_back(text);
    }
    // NUMERIC(10,3): seven whole digits at most; further fraction digits are
    // cut toward zero.
    const std::vector<std::string> server = ServerLines(
        "CREATE FUNCTION pg_temp.num(t text) RETURNS text LANGUAGE plpgsql AS $$ "
        "DECLARE n numeric; w numeric; BEGIN " BLANK_AFTER_EXPONENT "n := t::numeric; w := trunc(n, 3); "
        "IF abs(w) >= 10000000 THEN RETURN '-|22003/' || CASE WHEN n < 0 THEN '1' ELSE '0' END; "
        "END IF; IF n <> w THEN RETURN w::text || '|01S07/' || "
        "CASE WHEN n < 0 THEN '0' ELSE '1' END; END IF; RETURN w::text || '|-'; "
        "EXCEPTION WHEN invalid_text_representation THEN RETURN '-|22018'; END $$; ",
        "pg_temp.num(x)", texts);
    ASSERT_EQ(texts.size(), server.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        FunctorConfig config;
        // These settings have to agree with the server function: scale 3 matches trunc(n, 3), and
        // 10 - 3 = 7 whole digits match its limit of 10000000.
        config.precision = 10;
        config.scale = 3;
        SQL_NUMERIC_STRUCT value;
        std::memset(&value, 0, sizeof(value));
        RecordingListener listener;
        // The size of SQL_NUMERIC_STRUCT: one byte each for precision, scale and sign, and 16 for
        // the magnitude.
        int32_t length = 19;
        FindPair(TDW_SQL_VARCHAR, TDW_C_NUMERIC)(config, texts[i].data(),
                                                static_cast<int32_t>(texts[i].size()), &value,
                                                length, listener);
        const bool failed = listener.Joined().find("22") != std::string::npos;
        EXPECT_EQ(server[i], (failed ? "-" : NumericText(value)) + "|" + listener.Joined())
            << "'" << texts[i] << "'";
    }
}

TEST(ServerOracleTest, DoubleAgreesWithFloat8BitForBit)
{
    // The driver's reader: the server's float8 is correctly rounded.
    plenth_test::FloatReader reader;
    std::mt19937 random(3141);
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        std::string text = conv_test::NumberText(random, true, 20);
        if (text.find('\t') == std::string::npos)
            texts.push_back(text);
    }
    // The function catches refused syntax and nothing else. A float8 range error would end the
    // whole query, so the generated texts have to stay within the range of a double.
    const std::vector<std::string> server = ServerLines(
        "CREATE FUNCTION pg_temp.f8(t text) RETURNS text LANGUAGE plpgsql AS $$ BEGIN "
        "RETURN t::float8::text; EXCEPTION WHEN invalid_text_representation THEN "
        "RETURN '22018'; END $$; ",
        "pg_temp.f8(x)", texts);
    ASSERT_EQ(texts.size(), server.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("'" + texts[i] + "'");
        FunctorConfig config;
        double ours = 0;
        RecordingListener listener;
        int32_t length = 8;
        FindPair(TDW_SQL_VARCHAR, TDW_C_DOUBLE)(config, texts[i].data(),
                                               static_cast<int32_t>(texts[i].size()), &ours,
                                               length, listener);
        if (server[i] == "22018") {
            EXPECT_EQ("22018", listener.Joined());
            continue;
        }
        EXPECT_EQ("-", listener.Joined());
        // The server prints a float8 with enough digits to read back as the same double, so
        // passing it through text loses no bits.
        const double theirs = std::strtod(server[i].c_str(), nullptr);
        // A zero of either sign is stored as positive zero (below the
        // smallest normal magnitude everything becomes 0).
        if (theirs == 0) {
            // 0.0 equals -0.0 here, so this check accepts a zero of either sign.
            EXPECT_EQ(0.0, ours);
            continue;
        }
        EXPECT_EQ(0, std::memcmp(&theirs, &ours, sizeof(double))) << server[i];
    }
}

TEST(ServerOracleTest, DatesAndTimestampsAgree)
{
    std::mt19937 random(1618);
    // Gives a number from lo to hi with both ends included.
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        // The fixed years cover both ends of the four-digit range and the century rule: 2000 and
        // 2400 are leap years, 1900 and 2100 are not. The last slot is a new random year in each
        // pass.
        const int years[] = {1, 1900, 2000, 2020, 2100, 2400, 9999, pick(1, 9999)};
        char text[64];
        const int year = years[pick(0, 7)];
        // About one text in 21 gets month 13, so that refusals are compared as well.
        const int month = pick(0, 20) == 0 ? 13 : pick(1, 12);
        // About one day in eleven falls between 28 and 32, around the ends of the months. The
        // others are at most 28, with up to one more in February, so 29 February turns up in leap
        // and common years alike.
        const int day = pick(0, 10) == 0 ? pick(28, 32) : pick(1, 28) + (month == 2 ? pick(0, 1) : 0);
        int n = std::snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
        if (pick(0, 1)) {
            n += std::snprintf(text + n, sizeof(text) - n, " %02d:%02d:%02d", pick(0, 23),
                               pick(0, 59), pick(0, 59));
            // Six digits at most, since the server's timestamp keeps microseconds and would round
            // anything finer.
            const int digits = pick(0, 6);
            if (digits > 0) {
                text[n++] = '.';
                for (int d = 0; d < digits; ++d)
                    text[n++] = static_cast<char>('0' + pick(0, 9));
                // The '.' has overwritten the terminator that snprintf left, so a new one is
                // needed. The longest text is 10 + 9 + 1 + 6 = 26 characters, well within the 64
                // bytes.
                text[n] = '\0';
            }
        }
        texts.push_back(text);
    }
    // FM removes the padding from the date and time fields, so the answer has the form of the
    // snprintf below, and US gives six fraction digits as %06u does. Any error at all becomes
    // "refused", which keeps one bad date from ending the query.
    const std::vector<std::string> server = ServerLines(
        "SET DateStyle = 'ISO, YMD'; CREATE FUNCTION pg_temp.ts(t text) RETURNS text "
        "LANGUAGE plpgsql AS $$ BEGIN RETURN to_char(t::timestamp, 'FMYYYY-FMMM-FMDD "
        "FMHH24:FMMI:FMSS.US'); EXCEPTION WHEN OTHERS THEN RETURN 'refused'; END $$; ",
        "pg_temp.ts(x)", texts);
    ASSERT_EQ(texts.size(), server.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        FunctorConfig config;
        // The fraction field counts billionths of a second, so a precision of 9 leaves room for
        // all six generated digits and no truncation is posted.
        config.fractionalPrecision = 9;
        SQL_TIMESTAMP_STRUCT ours;
        std::memset(&ours, 0, sizeof(ours));
        RecordingListener listener;
        // The size of SQL_TIMESTAMP_STRUCT: six 2-byte fields and a 4-byte fraction. The 6 used
        // for the date below is its three 2-byte fields.
        int32_t length = 16;
        FindPair(TDW_SQL_VARCHAR, TDW_C_TYPE_TIMESTAMP)(config, texts[i].data(),
                                                       static_cast<int32_t>(texts[i].size()),
                                                       &ours, length, listener);
        if (server[i] == "refused") {
            // The server's reason is not passed on, so any post counts as agreement here,
            // whichever state it carries.
            EXPECT_NE("-", listener.Joined());
            continue;
        }
        ASSERT_EQ("-", listener.Joined());
        char text[64];
        // Dividing billionths by 1000 gives microseconds: ".5" is stored as 500000000 and prints
        // as 500000.
        std::snprintf(text, sizeof(text), "%d-%u-%u %u:%u:%u.%06u", ours.year, ours.month, ours.day,
                      ours.hour, ours.minute, ours.second,
                      static_cast<unsigned>(ours.fraction / 1000));
        EXPECT_EQ(server[i], text);

        // The date part alone agrees with ::date.
        SQL_DATE_STRUCT date;
        RecordingListener dateListener;
        int32_t dateLength = 6;
        // The date part is ten characters long in all texts, as the year is padded to four digits
        // and the month and day to two.
        const std::string dateText = texts[i].substr(0, 10);
        FindPair(TDW_SQL_VARCHAR, TDW_C_TYPE_DATE)(config, dateText.data(), 10, &date, dateLength,
                                                  dateListener);
        EXPECT_EQ("-", dateListener.Joined());
        EXPECT_EQ(ours.year, date.year);
        EXPECT_EQ(ours.month, date.month);
        EXPECT_EQ(ours.day, date.day);
    }
}

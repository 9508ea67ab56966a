// Date, time and timestamp sources against PostgreSQL 15: values from
// generate_series over years 1 to 9999 with microsecond fractions, whose
// fields the server also gives, convert to SQL_C_CHAR and UTF-16 SQL_C_WCHAR
// text equal to the server's to_char cut to p fraction digits.
#include <gtest/gtest.h>

#include <sstream>

#include "FunctorTestKit.h"
#include "TemporalSourceValues.h"
#include "TestEnv.h"

using namespace functor_test;

namespace {

// Rows of '|'-separated fields.
std::vector<std::vector<std::string>> ServerRows(const std::string& in_sql)
{
    // gtest's ASSERT macros need a function that returns void, so the checks here are EXPECTs and
    // the code runs on after a failure. The callers' lower bounds on the row count then stop the
    // test.
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    EXPECT_TRUE(server.Running()) << server.Error();
    std::string out;
    EXPECT_EQ(0, server.Psql(in_sql, &out)) << out.substr(0, 400);
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        // Empty fields between two bars are kept, but std::getline yields none after a trailing
        // bar: "a||b" gives three fields and "a|" gives one. The callers check the field count
        // before they index a row.
        for (std::string f; std::getline(ss, f, '|');)
            fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// The text of a stored value through the narrow and the UTF-16LE functor,
// which must agree; "posts" collects what they posted.
std::string Text(TDWType in_source, const std::string& in_stored, int16_t in_precision,
                 bool in_keepZero, std::string& out_posts)
{
    FunctorConfig config;
    config.sourcePrecision = in_precision;
    config.keepZeroFraction = in_keepZero;
    char narrow[64];
    // Goes in as the size of the buffer in bytes and comes back as the length of the text.
    int32_t length = sizeof(narrow);
    RecordingListener listener;
    // The source length is 16 for every type, so in_stored must hold at least 16 bytes; callers
    // with a shorter value fill it up first.
    FindPair(in_source, TDW_C_CHAR)(config, in_stored.data(), 16, narrow, length, listener);
    unsigned char wide[128];
    int32_t wideLength = sizeof(wide);
    config.targetEncoding = ENC_UTF_16LE;
    // Posts to the same listener as the narrow call, so a post made by both functors appears twice
    // in out_posts.
    FindPair(in_source, TDW_C_WCHAR)(config, in_stored.data(), 16, wide, wideLength, listener);
    std::string widened;
    // Takes the low byte of each unit, which comes first in little endian and is enough for ASCII
    // text. With a wideLength of 20, i reaches 20, the place of the terminator, and the zero there
    // ends the loop.
    for (int32_t i = 0; i + 1 < wideLength + 2 && wide[i]; i += 2)
        widened += static_cast<char>(wide[i]);
    out_posts = listener.Joined();
    // The wide length counts bytes, so a ten-character date must report 10 and 20. A mismatch is
    // returned as text, which makes the caller's comparison fail and print both versions.
    if (widened != narrow || wideLength != 2 * length)
        return std::string(narrow) + " but wide " + widened;
    return length == static_cast<int32_t>(std::strlen(narrow)) ? narrow : "bad length";
}

// The server's text with six fraction digits cut to p, and the point left
// out for p = 0 (or a zero fraction without the keep flag).
std::string Cut(const std::string& in_text, size_t in_fixed, int in_precision, bool in_keep,
                bool in_zero)
{
    // in_fixed is the length of the text before the point. Without this case p = 0 would leave a
    // bare point at the end, as in "12:34:56.".
    if (in_precision == 0 || (in_zero && !in_keep))
        return in_text.substr(0, in_fixed);
    // The digits are cut and not rounded: "12:34:56.123457" with in_fixed 8 and p 3 keeps 8 + 1 +
    // 3 = 12 characters, "12:34:56.123".
    return in_text.substr(0, in_fixed + 1 + static_cast<size_t>(in_precision));
}

}  // namespace

TEST(TemporalServerOracleTest, TimestampTextAgreesWithToChar)
{
    // The odd interval moves every field from row to row. The first row is midnight exactly, so at
    // least one value has a zero fraction and gives the keep flag something to decide.
    const auto rows = ServerRows(
        "SELECT extract(year FROM ts)::int, extract(month FROM ts)::int, extract(day FROM ts)::int, "
        "extract(hour FROM ts)::int, extract(minute FROM ts)::int, "
        "floor(extract(second FROM ts))::int, to_char(ts, 'US'), "
        "to_char(ts, 'YYYY-MM-DD HH24:MI:SS.FF6') FROM generate_series("
        "'0001-01-01 00:00:00'::timestamp, '9999-12-31 23:59:59.999999', "
        "interval '3 years 47 days 05:07:11.123457') AS g(ts)");
    // A query that returned nothing would otherwise pass, as the loop below would have no rows to
    // check.
    ASSERT_GT(rows.size(), 3000u);
    for (const auto& row : rows) {
        ASSERT_EQ(8u, row.size());
        const uint32_t micro = static_cast<uint32_t>(std::stoul(row[6]));
        // The value is built from the server's separate fields and not from its text, so the
        // expected text plays no part in the input. Microseconds times 1000 give nanoseconds, at
        // most 999999000, which fits in 32 bits.
        const TDWTimestamp value(static_cast<int16_t>(std::stoi(row[0])),
                                 static_cast<uint16_t>(std::stoi(row[1])),
                                 static_cast<uint16_t>(std::stoi(row[2])),
                                 static_cast<uint16_t>(std::stoi(row[3])),
                                 static_cast<uint16_t>(std::stoi(row[4])),
                                 static_cast<uint16_t>(std::stoi(row[5])), micro * 1000);
        for (int p = 0; p <= 6; ++p) {
            for (bool keep : {false, true}) {
                std::string posts;
                const std::string ours = Text(TDW_SQL_TYPE_TIMESTAMP, Stored(value),
                                              static_cast<int16_t>(p), keep, posts);
                ASSERT_EQ(Cut(row[7], 19, p, keep, micro == 0), ours) << row[7] << " p " << p;
                // No post is expected even where p cuts non-zero digits, in contrast to the time
                // texts in the next test.
                ASSERT_EQ("-", posts) << row[7];
            }
        }
    }
}

TEST(TemporalServerOracleTest, DateAndTimeTextAgreeWithToChar)
{
    // A step of about 1.1 years gives a little over 9000 dates, and the extra days vary the month
    // and day.
    const auto dates = ServerRows(
        "SELECT extract(year FROM d)::int, extract(month FROM d)::int, extract(day FROM d)::int, "
        "to_char(d, 'YYYY-MM-DD') FROM generate_series('0001-01-01'::timestamp, "
        "'9999-12-31', interval '1 year 37 days') AS g(t), CAST(t AS date) AS d");
    ASSERT_GT(dates.size(), 9000u);
    for (const auto& row : dates) {
        ASSERT_EQ(4u, row.size());
        const TDWDate value(static_cast<int16_t>(std::stoi(row[0])),
                            static_cast<uint16_t>(std::stoi(row[1])),
                            static_cast<uint16_t>(std::stoi(row[2])));
        std::string stored = Stored(value);
        // Text passes 16 bytes to the functor whatever the source, so the date is filled up with
        // zero bytes.
        stored.resize(16, '\0');
        std::string posts;
        ASSERT_EQ(row[3], Text(TDW_SQL_TYPE_DATE, stored, 0, false, posts));
        ASSERT_EQ("-", posts) << row[3];
    }

    // Row k has a fraction of k * 271 microseconds until that passes a full second, so early rows
    // have leading zeros in the fraction and every tenth row ends in a zero digit.
    const auto times = ServerRows(
        "SELECT extract(hour FROM t)::int, extract(minute FROM t)::int, "
        "floor(extract(second FROM t))::int, to_char(t, 'US'), to_char(t, 'HH24:MI:SS.US') "
        "FROM generate_series('2000-01-01 00:00:00'::timestamp, '2000-01-01 23:59:59.999999', "
        "interval '00:00:29.000271') AS g(ts), CAST(ts AS time) AS t");
    ASSERT_GT(times.size(), 2900u);
    for (const auto& row : times) {
        ASSERT_EQ(5u, row.size());
        const uint32_t micro = static_cast<uint32_t>(std::stoul(row[3]));
        const TDWTime value(static_cast<uint16_t>(std::stoi(row[0])),
                            static_cast<uint16_t>(std::stoi(row[1])),
                            static_cast<uint16_t>(std::stoi(row[2])), micro * 1000);
        std::string stored = Stored(value);
        stored.resize(16, '\0');
        for (int p = 0; p <= 6; ++p) {
            std::string posts;
            // The keep flag is always on here, so the first row, with a zero fraction, still shows
            // its zeros: "00:00:00.000" for p = 3.
            const std::string ours =
                Text(TDW_SQL_TYPE_TIME, stored, static_cast<int16_t>(p), true, posts);
            ASSERT_EQ(Cut(row[4], 8, p, true, micro == 0), ours) << row[4] << " p " << p;
            // A time text cut below the fraction's non-zero digits says so.
            const bool cut = p > 0 && p < 6 && row[3].find_first_not_of('0', static_cast<size_t>(p)) != std::string::npos;
            // Two posts, one from the narrow and one from the wide functor. A fraction of 000271
            // with p = 5 loses the 1 and is reported; 002710 with p = 5 loses just a zero and is
            // not. p = 0 expects no post, although it drops the whole fraction.
            ASSERT_EQ(cut ? "01004,01004" : "-", posts) << row[4] << " p " << p;
        }
    }
}

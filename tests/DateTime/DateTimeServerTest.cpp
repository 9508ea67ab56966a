// Differential against the PostgreSQL 15 peer: dates from 4713 BC to 9999 AD,
// timestamps and times as the server prints them parse, print back, and
// agree with the server's day differences, month, year and second arithmetic.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DateTimeTestUtil.h"
#include "TestEnv.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "WireTestUtil.h"

using namespace Talvik::Support;
using datetime_test::KeyOf;

namespace {

using plenth_test::ConnPtr;
using plenth_test::ResultPtr;

// Runs large generated sets of dates and timestamps through a live PostgreSQL server and holds the
// date, time and timestamp types to its answers. The fixture opens a connection for each test and
// fixes the session's date style and time zone first, because the comparisons are made on text.
// Query fetches the rows, FromServer turns the server's BC suffix into a leading minus, and
// Trimmed drops the trailing fraction zeros that the server does not print. Each row is judged as
// a whole, and a loop gives up after twenty bad rows.
class DateTimeServer : public ::testing::Test {
protected:
    // A fatal assertion in here keeps the test body from running, so the tests can use the
    // connection without checking it.
    void SetUp() override
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        m_conn.reset(PQconnectdb(server.ConnInfo("trust_user", "sslmode=disable").c_str()));
        ASSERT_EQ(PQstatus(m_conn.get()), CONN_OK) << PQerrorMessage(m_conn.get());
        // PQexec stops at the first failing statement and returns the last result, so one status
        // check covers both settings.
        ResultPtr set(PQexec(m_conn.get(), "SET DateStyle = 'ISO, YMD'; SET TimeZone = 'UTC'"));
        ASSERT_EQ(PQresultStatus(set.get()), PGRES_COMMAND_OK);
    }

    ResultPtr Query(const std::string& in_sql)
    {
        ResultPtr result(PQexec(m_conn.get(), in_sql.c_str()));
        // This is EXPECT because ASSERT cannot be used in a function that returns a value. A
        // failed query yields no rows, and the callers' row count assertions then end the test.
        EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK)
            << PQresultErrorMessage(result.get());
        return result;
    }

    ConnPtr m_conn;
};

// The server writes years before 1 as "YYYY-... BC"; the values here write
// them with a leading minus. Years of five digits stay as they are.
std::string FromServer(const std::string& in_text)
{
    const std::string suffix = " BC";
    // The size test comes first so that the subtraction cannot wrap on short text. "0044-03-15 BC"
    // becomes "-0044-03-15"; a timestamp carries the suffix after its time of day, so the same cut
    // works there.
    if (in_text.size() > suffix.size() &&
        in_text.compare(in_text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return "-" + in_text.substr(0, in_text.size() - suffix.size());
    return in_text;
}

// The search for the separator starts at index 1 so that a leading minus is not taken for it:
// "-0044-03-15" gives -44 and "10000-01-31" gives 10000.
int YearOf(const std::string& in_text)
{
    return std::stoi(in_text.substr(0, in_text.find('-', 1)));
}

// The server trims trailing fraction zeros.
std::string Trimmed(std::string in_text)
{
    // Without a point the zeros are significant; stripping them would turn 10:20:30 into 10:20:3.
    if (in_text.find('.') == std::string::npos)
        return in_text;
    // The point itself ends this loop at the latest, so the text never runs empty.
    while (in_text.back() == '0')
        in_text.pop_back();
    if (in_text.back() == '.')
        in_text.pop_back();
    return in_text;
}

// The columns are the date, its distance in days from 2000-01-01, the date a month later, 13
// months earlier, 25 years later and one day earlier. The 13-month column is null for dates before
// 4711 BC.
TEST_F(DateTimeServer, DatesFrom4713BCTo9999)
{
    // Every 17th day, the last day of every month, and each day of the years
    // around the start of the era and of the Gregorian reform.
    const std::string sql =
        "WITH d(v) AS ("
        " SELECT generate_series(date '4713-11-24 BC', date '9999-12-31', interval '17 days')::date"
        " UNION ALL SELECT (generate_series(date '4713-11-01 BC', date '9999-12-01', interval '1 month')"
        "                   + interval '1 month' - interval '1 day')::date"
        " UNION ALL SELECT generate_series(date '0004-01-01 BC', date '0004-12-31', interval '1 day')::date"
        " UNION ALL SELECT generate_series(date '1582-01-01', date '1583-12-31', interval '1 day')::date"
        " UNION ALL SELECT date '9999-12-31')"
        " SELECT v::text, (v - date '2000-01-01')::text, (v + interval '1 month')::date::text,"
        "  CASE WHEN v >= date '4711-01-01 BC' THEN (v - interval '13 months')::date::text END,"
        "  (v + interval '25 years')::date::text, (v - 1)::text"
        " FROM d WHERE v > date '4713-11-24 BC'";
    ResultPtr result = Query(sql);
    const int rows = PQntuples(result.get());
    // An empty or short result would let the loop below pass without testing much.
    ASSERT_GT(rows, 400000);
    const TDWDate y2000(2000, 1, 1);
    int overflows = 0;
    int failures = 0;
    for (int row = 0; row < rows && failures < 20; ++row) {
        const std::string text = FromServer(PQgetvalue(result.get(), row, 0));
        // Parsed with the throwing flag, so text from the server that is refused ends the test
        // with an exception.
        const TDWDate date(text, true);
        bool ok = date.IsValid() && date.ToString() == text;
        // Both sides are whole day counts, which a double holds exactly at this size, so plain
        // equality is enough.
        ok = ok && (date - y2000) == std::stod(PQgetvalue(result.get(), row, 1));
        // Month and year arithmetic: the server's date, or an overflow
        // exactly where the server's year passes 9999.
        const struct {
            // Pairs a result column with the operation that must reproduce it. The lambdas capture
            // this row's date by reference and must not outlive the iteration.
            int column;
            std::function<TDWDate()> ours;
        } shifts[] = {{2, [&] { return date.AddMonths(1); }},
                      {3, [&] { return date.SubtractMonths(13); }},
                      {4, [&] { return date.AddYears(25); }},
                      {5, [&] { return date + int64_t(-1); }}};
        for (const auto& shift : shifts) {
            if (PQgetisnull(result.get(), row, shift.column))
                continue;
            const std::string expected = FromServer(PQgetvalue(result.get(), row, shift.column));
            // The server goes on past 9999 with five-digit years, as in 10000-01-31 for 9999-12-31
            // plus a month; our types must throw for exactly these rows.
            if (YearOf(expected) > 9999) {
                ++overflows;
                ok = ok && KeyOf([&] { shift.ours(); }) == "DatetimeFieldOverflow";
            } else {
                std::string got;
                // ToString runs inside KeyOf as well, so an exception from rendering counts as a
                // bad row and does not end the test.
                const std::string key = KeyOf([&] { got = shift.ours().ToString(); });
                ok = ok && key.empty() && got == expected;
            }
        }
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "row " << row << ": " << text << " | "
                          << PQgetvalue(result.get(), row, 1) << " | "
                          << PQgetvalue(result.get(), row, 2) << " | "
                          << PQgetvalue(result.get(), row, 3) << " | "
                          << PQgetvalue(result.get(), row, 4);
        }
    }
    EXPECT_EQ(failures, 0);
    // Shows that the overflow branch was reached, which needs rows close to the end of 9999.
    EXPECT_GT(overflows, 0);
}

// The uneven step changes the time of day and the microseconds from row to row, so borrows and
// carries across all fields come up without being listed.
TEST_F(DateTimeServer, TimestampsAndTimes)
{
    const std::string sql =
        "SELECT t::text, (t + interval '1 second')::text, (t - interval '1.5 seconds')::text,"
        "  t::time::text, (t + interval '1 month')::text"
        " FROM generate_series(timestamp '4713-12-01 00:00:00 BC', timestamp '9999-12-30 00:00:00',"
        "                      interval '1234 days 1 hour 2 minutes 3.456789 seconds') AS g(t)";
    ResultPtr result = Query(sql);
    const int rows = PQntuples(result.get());
    ASSERT_GT(rows, 4000);
    int failures = 0;
    for (int row = 0; row < rows && failures < 20; ++row) {
        const std::string text = FromServer(PQgetvalue(result.get(), row, 0));
        const TDWTimestamp t(text, true);
        TDWTimestamp fast;
        // The unchecked parser gets the same text and must arrive at the same timestamp as the
        // checking one.
        fast.UncheckedSet(text.data(), static_cast<uint32_t>(text.size()));
        bool ok = t.IsValid() && fast == t && Trimmed(t.ToString(6, false)) == text;
        ok = ok && Trimmed(t.AddSeconds(1, 0).ToString(6, false)) ==
                       FromServer(PQgetvalue(result.get(), row, 1));
        // The second argument counts nanoseconds, so 1 and 500000000 make the server's 1.5
        // seconds.
        ok = ok && Trimmed(t.SubtractSeconds(1, 500000000).ToString(6, false)) ==
                       FromServer(PQgetvalue(result.get(), row, 2));
        ok = ok && Trimmed(t.AddMonths(1).ToString(6, false)) ==
                       FromServer(PQgetvalue(result.get(), row, 4));
        const std::string timeText = PQgetvalue(result.get(), row, 3);
        const TDWTime time(timeText, true);
        ok = ok && Trimmed(time.ToString(6, false)) == timeText;
        // The time parsed on its own must match the timestamp's fields, with the fraction in the
        // same unit.
        ok = ok && time.Hour == t.Hour && time.Minute == t.Minute && time.Second == t.Second &&
             time.Fraction == t.Fraction;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "row " << row << ": " << text << " -> " << t.ToString(6, false);
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace

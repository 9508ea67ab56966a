// The C CHAR text of dates, times, timestamps and GUIDs, made by the SQL-to-C
// converters, against PostgreSQL 15: each text is accepted as a literal of
// its type and equals the value the server builds from the same fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "SqlToCConverterKit.h"
#include "TestEnv.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;
using namespace tdw_test;

namespace {

class SqlToCServerTest : public ::testing::Test {
protected:
    // The C CHAR text of the source's value.
    std::string Text(Source& io_source)
    {
        Target target(m_env.m_cMeta, 0, 64);
        AutoPtr<ISqlToCConverter> c = m_table.At(io_source.meta->GetTDWType(), TDW_C_CHAR)(
            *io_source.meta, target.Meta(), nullptr);
        AutoPtr<ConversionResult> r(c->Convert(*io_source.data, target.data));
        EXPECT_EQ(CheckedState(r.Get()), "");
        return std::string(reinterpret_cast<const char*>(target.Bytes()),
                           static_cast<size_t>(target.data.GetConvertedLength()));
    }

    // Runs "SELECT count(*), count(*) FILTER (WHERE a = b) FROM (VALUES rows)
    // v(a, b)" and expects every row equal.
    void ExpectAllEqual(const std::string& in_rows, int in_count)
    {
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        std::string out;
        ASSERT_EQ(server.Psql("SELECT count(*) || ' ' || count(*) FILTER (WHERE a = b) FROM (VALUES " +
                                  in_rows + ") v(a, b)",
                              &out),
                  0)
            << out.substr(0, 600);
        EXPECT_EQ(out.substr(0, out.find_first_of("\r\n")),
                  std::to_string(in_count) + " " + std::to_string(in_count));
    }

    ConverterEnvironment m_env;
    FilledSqlToCTable m_table;
    std::mt19937 m_rng{20261217};
};

TEST_F(SqlToCServerTest, DatesTimesAndTimestampsAreLiteralsOfTheirValue)
{
    const int N = 400;
    Source date = m_env.MakeSource(62);
    Source time = m_env.MakeSource(63);
    Source stamp = m_env.MakeSource(64);
    time.meta->SetPrecision(6);
    stamp.meta->SetPrecision(6);
    std::ostringstream dates, times, stamps;
    for (int i = 0; i < N; ++i) {
        const int y = 1 + static_cast<int>(m_rng() % 9999), mo = 1 + static_cast<int>(m_rng() % 12);
        const int d = 1 + static_cast<int>(m_rng() % 28), h = static_cast<int>(m_rng() % 24);
        const int mi = static_cast<int>(m_rng() % 60), s = static_cast<int>(m_rng() % 60);
        const int us = (i % 4 == 0) ? 0 : static_cast<int>(m_rng() % 1000000);
        date.As<TDWDate>() = TDWDate(static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d));
        time.As<TDWTime>() = TDWTime(static_cast<uint16_t>(h), static_cast<uint16_t>(mi),
                                     static_cast<uint16_t>(s), static_cast<uint32_t>(us) * 1000u);
        stamp.As<TDWTimestamp>() =
            TDWTimestamp(static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                         static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s),
                         static_cast<uint32_t>(us) * 1000u);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%d.%06d", s, us);
        const char* sep = i ? "," : "";
        dates << sep << "('" << Text(date) << "'::date, make_date(" << y << "," << mo << "," << d << "))";
        times << sep << "('" << Text(time) << "'::time, make_time(" << h << "," << mi << "," << seconds
              << "))";
        stamps << sep << "('" << Text(stamp) << "'::timestamp, make_timestamp(" << y << "," << mo << ","
               << d << "," << h << "," << mi << "," << seconds << "))";
    }
    ExpectAllEqual(dates.str(), N);
    ExpectAllEqual(times.str(), N);
    ExpectAllEqual(stamps.str(), N);
}

TEST_F(SqlToCServerTest, GuidsAreLiteralsOfTheirValue)
{
    const int N = 400;
    Source guid = m_env.MakeSource(78);
    std::ostringstream rows;
    for (int i = 0; i < N; ++i) {
        unsigned char tail[8];
        for (unsigned char& b : tail)
            b = static_cast<unsigned char>(m_rng());
        const uint32_t d1 = m_rng();
        const uint16_t d2 = static_cast<uint16_t>(m_rng()), d3 = static_cast<uint16_t>(m_rng());
        guid.As<TDWGuid>() = TDWGuid(d1, d2, d3, tail);
        char original[40];
        std::snprintf(original, sizeof original, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      d1, d2, d3, tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
        rows << (i ? "," : "") << "('" << Text(guid) << "'::uuid, '" << original << "'::uuid)";
    }
    ExpectAllEqual(rows.str(), N);
}

}  // namespace

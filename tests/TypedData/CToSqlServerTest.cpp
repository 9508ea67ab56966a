// Against PostgreSQL 15: the text the converters make from C values, sent as
// a parameter of a prepared statement and cast to its type, equals the
// literal the test writes for the same value.
#include <cstdio>
#include <random>
#include <sstream>

#include "CToSqlTestKit.h"
#include "TestEnv.h"

using namespace ctosql_test;

namespace {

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
    std::string type;
    std::string literal;
};

void ExpectServerAgrees(const std::vector<ServerCase>& in_cases)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    std::string sql;
    for (const ServerCase& c : in_cases)
        sql += "PREPARE p(text) AS SELECT $1::" + c.type + " = " + c.type + " " +
               Quoted(c.literal) + ";\nEXECUTE p(" + Quoted(c.text) + ");\nDEALLOCATE p;\n";
    std::string out;
    ASSERT_EQ(0, server.Psql(sql, &out)) << out.substr(0, 400);
    std::istringstream lines(out);
    size_t i = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        ASSERT_LT(i, in_cases.size()) << line;
        EXPECT_EQ(line, "t") << in_cases[i].text << " as " << in_cases[i].type << " vs "
                             << in_cases[i].literal;
        ++i;
    }
    EXPECT_EQ(i, in_cases.size());
}

class CToSqlServerTest : public CToSqlFixture {
protected:
    std::mt19937 m_random{33};

    // The text of a C value as VARCHAR(100); fails on any result.
    std::string Text(int16_t in_cType, void* in_value, int16_t in_cPrecision = -1,
                     uint32_t in_cLength = 0)
    {
        SqlCData source(m_cFactory, in_cType);
        if (in_cPrecision >= 0)
            source.GetMetadata()->SetPrecision(in_cPrecision);
        if (in_cLength)
            source.GetMetadata()->SetLengthOrIntervalPrecision(in_cLength);
        source.SetBuffer(in_value);
        source.SetLength(16);
        AutoPtr<SqlTypeMetadata> meta = SqlMeta(TDW_SQL_VARCHAR, 100);
        AutoPtr<ICToSqlConverter> converter = Build(source, *meta);
        AutoPtr<SqlData> target = m_dataFactory.CreateNewSqlData(*meta);
        EXPECT_EQ(StateOf(converter->Convert(source, *target)), "");
        return std::string(static_cast<char*>(target->GetBuffer()), target->GetLength());
    }
    unsigned Draw(unsigned in_below) { return static_cast<unsigned>(m_random() % in_below); }
};

TEST_F(CToSqlServerTest, DatesTimesAndTimestamps)
{
    std::vector<ServerCase> cases;
    char literal[64];
    for (int i = 0; i < 200; ++i) {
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
        cases.push_back({Text(SQL_C_TYPE_TIME, &time, -1, Draw(4)), "time", literal});
    }
    // Every number of fraction digits from 0 to 9 (the server keeps six and
    // rounds the literal and the parameter alike).
    for (int digits = 0; digits <= 9; ++digits) {
        for (int i = 0; i < 20; ++i) {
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
            literal[n + (digits > 0 ? 1 + digits : 0)] = '\0';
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
        std::snprintf(literal, sizeof(literal),
                      "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1, guid.Data2,
                      guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                      guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
        cases.push_back({Text(SQL_C_GUID, &guid), "uuid", literal});
    }
    for (unsigned char bit : {0, 1}) {
        unsigned char value = bit;
        cases.push_back({Text(SQL_C_BIT, &value), "integer", bit ? "1" : "0"});
    }
    ExpectServerAgrees(cases);
}

}  // namespace

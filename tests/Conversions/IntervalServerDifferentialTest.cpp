// Interval text and timestamp text against PostgreSQL 15: the totals of
// interval texts read with a qualifier, and to_char of timestamps.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ConversionTestSupport.h"
#include "IntervalParser/IntervalParserFacade.h"
#include "ServerQuery.h"
#include "TypedDataWrapper/Conversions/CharToIntervalTypesConversion.h"
#include "TypedDataWrapper/Conversions/DateTimeTypesConversion.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

using namespace Talvik::Support;
using conv_test::RecordingConversionListener;
using conv_test::ServerValues;

namespace {

TEST(IntervalServerDifferentialTest, DayToSecondTotals)
{
    std::mt19937 random(2601);
    std::vector<std::string> values;
    std::vector<std::string> inputs;  // what the driver reads: plain or literal
    char buffer[128];
    for (int i = 0; i < 400; ++i) {
        // The declarations are evaluated from left to right, so the fixed seed gives the same
        // fields each time. Up to 99999 days stay well inside the nine digits of DAY(9).
        const unsigned d = random() % 100000, h = random() % 24, m = random() % 60,
                       s = random() % 60;
        const unsigned digits = 1 + random() % 6;
        unsigned f = random() % 1000000;
        std::string fraction = std::to_string(f);
        // The zeros have to go in before the cut: 1234 microseconds become "001234" and, at three
        // digits, "001". Without them the cut would give "123", a different fraction.
        fraction = std::string(6 - fraction.size(), '0') + fraction;
        fraction.resize(digits);
        std::snprintf(buffer, sizeof(buffer), "%u %02u:%02u:%02u.%s", d, h, m, s, fraction.c_str());
        values.push_back(buffer);
        // Odd entries are plain text and even ones full literals. The server gets the plain text
        // for both, so the two spellings have to mean the same.
        inputs.push_back(i % 2 ? std::string(buffer)
                               : "INTERVAL '" + std::string(buffer) + "' DAY(9) TO SECOND(6)");
    }
    // The server reduces each interval to whole microseconds, so one number stands for all the
    // fields.
    const std::vector<std::string> server = ServerValues(
        values, "(extract(epoch from x::interval day to second) * 1000000)::bigint");
    ASSERT_EQ(values.size(), server.size());
    // One facade serves the whole loop, so each text is parsed after the ones before it.
    IntervalParserFacade facade;
    for (size_t i = 0; i < values.size(); ++i) {
        RecordingConversionListener listener;
        TDWDaySecondInterval v;
        int32_t length = 0;
        // The 6 and the 9 repeat the precisions written in the literal, since the plain texts
        // carry none.
        CharToIntervalTypesConversion::ConvertCharToSqlInterval<TDW_SQL_INTERVAL_DAY_TO_SECOND>(
            inputs[i].data(), static_cast<uint32_t>(inputs[i].size()), v, length, 6, 9, &listener,
            &facade);
        ASSERT_TRUE(listener.Empty()) << inputs[i];
        // The cast on the first operand carries through the whole product: 99999 days are over 8.6
        // billion seconds, too many for 32 bits. Fraction is added as microseconds, so ".5" has to
        // arrive as 500000.
        const unsigned long long total =
            ((((unsigned long long)v.Day * 24 + v.Hour) * 60 + v.Minute) * 60 + v.Second) * 1000000ull +
            v.Fraction;
        EXPECT_EQ(server[i], std::to_string(total)) << inputs[i];
    }
}

TEST(IntervalServerDifferentialTest, YearToMonthTotals)
{
    std::mt19937 random(2602);
    std::vector<std::string> values;
    // The months stay between 0 and 11, the range a month field may have after a year field.
    for (int i = 0; i < 300; ++i)
        values.push_back(std::to_string(random() % 100000) + "-" + std::to_string(random() % 12));
    // Years and months are folded into one count of months, the same sum that is built from the
    // driver's fields.
    const std::vector<std::string> server = ServerValues(
        values, "(extract(year from x::interval year to month) * 12 + "
                "extract(month from x::interval year to month))::bigint");
    ASSERT_EQ(values.size(), server.size());
    for (size_t i = 0; i < values.size(); ++i) {
        RecordingConversionListener listener;
        TDWYearMonthInterval v;
        int32_t length = 0;
        // The braces make this the escape form of the literal, which the day to second test does
        // not cover.
        const std::string literal = "{INTERVAL '" + values[i] + "' YEAR(9) TO MONTH}";
        // The last argument is null where the day to second test passes a facade, so this literal
        // has to be read without one.
        CharToIntervalTypesConversion::ConvertCharToSqlInterval<TDW_SQL_INTERVAL_YEAR_TO_MONTH>(
            literal.data(), static_cast<uint32_t>(literal.size()), v, length, 0, 9, &listener,
            nullptr);
        ASSERT_TRUE(listener.Empty()) << literal;
        // "1234-5" gives 1234 * 12 + 5 = 14813 months.
        EXPECT_EQ(server[i], std::to_string((unsigned long long)v.Year * 12 + v.Month)) << literal;
    }
}

TEST(IntervalServerDifferentialTest, TimestampText)
{
    std::mt19937 random(2603);
    std::vector<std::string> values;
    struct Stamp {
        int16_t year;
        uint16_t month, day, hour, minute, second;
        uint32_t micros;
    };
    std::vector<Stamp> stamps;
    char buffer[64];
    for (int i = 0; i < 300; ++i) {
        // Days stop at 28 so that every month has them. Every fifth stamp has a zero fraction,
        // which the formatter could leave out. The initializers run from left to right, so the
        // draws keep their order.
        Stamp s = {static_cast<int16_t>(1 + random() % 9999), static_cast<uint16_t>(1 + random() % 12),
                   static_cast<uint16_t>(1 + random() % 28), static_cast<uint16_t>(random() % 24),
                   static_cast<uint16_t>(random() % 60), static_cast<uint16_t>(random() % 60),
                   static_cast<uint32_t>(i % 5 == 0 ? 0 : random() % 1000000)};
        std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02u %02u:%02u:%02u.%06u", s.year, s.month,
                      s.day, s.hour, s.minute, s.second, s.micros);
        values.push_back(buffer);
        stamps.push_back(s);
    }
    // US always gives six digits, so the server's text has 26 characters even for a zero fraction.
    const std::vector<std::string> server =
        ServerValues(values, "to_char(x::timestamp, 'YYYY-MM-DD HH24:MI:SS.US')");
    ASSERT_EQ(values.size(), server.size());
    for (size_t i = 0; i < stamps.size(); ++i) {
        for (int16_t p = 0; p <= 6; ++p) {
            const Stamp& s = stamps[i];
            char text[40];
            int32_t length = sizeof(text);
            RecordingConversionListener listener;
            // Microseconds become nanoseconds; 999999 * 1000 still fits in 32 bits. The true at
            // the end keeps a zero fraction, as the server does, or every fifth stamp would come
            // out shorter.
            DateTimeTypesConversion::ConvertTimestampToChar(s.year, s.month, s.day, s.hour,
                                                            s.minute, s.second, s.micros * 1000, p,
                                                            text, length, &listener, true);
            // Digits beyond p are dropped without a result, even when they are not zero.
            EXPECT_TRUE(listener.Empty());
            // The server's text is cut to the precision: 19 characters and a point, then p digits,
            // so 23 characters for p = 3. At p = 0 the point goes too, leaving 19.
            EXPECT_EQ(server[i].substr(0, p ? 20 + p : 19), std::string(text)) << values[i];
        }
    }
}

}  // namespace

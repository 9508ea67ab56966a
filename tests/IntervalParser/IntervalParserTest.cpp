#include <gtest/gtest.h>

#include <string>

#include "IntervalParser/IntervalParserFacade.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;

namespace {

struct LiteralCase {
    const char* text;
    bool accepted;
    int type;
    const char* value;
    bool negative;
    int leading;
    int fraction;
    bool leadingGiven;
    bool fractionGiven;
};

const LiteralCase kCases[] = {
    {"interval '1-2' year to month", true, 2, "1-2", false, 2, 0, false, false},
    {"{INTERVAL -'1 2:3:4.5' DAY(3) TO SECOND(4)}", true, 9, "1 2:3:4.5", true, 3, 4, true, true},
    {"INTERVAL '5' SECOND(3,2)", true, 6, "5", false, 3, 2, true, true},
    {"INTERVAL '5' SECOND(3)", true, 6, "5", false, 3, 6, true, false},
    {"INTERVAL '5' SECOND", true, 6, "5", false, 2, 6, false, false},
    {"INTERVAL '1' MINUTE TO SECOND(12)", true, 12, "1", false, 2, 12, false, true},
    {"INTERVAL '1' DAY TO YEAR", true, -1, "1", false, 2, 0, false, false},
    {"INTERVAL '1' MONTH TO MONTH", true, -1, "1", false, 2, 0, false, false},
    {"INTERVAL '1' DAY garbage", true, 3, "1", false, 2, 0, false, false},
    {"INTERVAL '3' SECOND TO SECOND", true, 6, "3", false, 2, 6, false, false},
    {"INTERVAL '1' DAY(2) TO HOUR(3)", true, 7, "1", false, 2, 0, true, false},
    {"INTERVAL +'7' HOUR", true, 4, "7", false, 2, 0, false, false},
    {"INTERVAL '1' HOUR}", true, 4, "1", false, 2, 0, false, false},
    {"{ interval '1' Day To Hour }", true, 7, "1", false, 2, 0, false, false},
    {"INTERVAL'1'DAY", true, 3, "1", false, 2, 0, false, false},
    {"INTERVAL 'it''s' DAY", true, 3, "it''s", false, 2, 0, false, false},
    {"INTERVAL ''DAY", true, 3, "", false, 2, 0, false, false},
    {"INTERVAL '1' YEARS", true, 1, "1", false, 2, 0, false, false},
    {"INTERVAL 'a\nb\"c' DAY", true, 3, "a\nb\"c", false, 2, 0, false, false},
    {"INTERVAL '1' DAY\nINTERVAL '2' HOUR", true, 3, "1", false, 2, 0, false, false},
    {"", true, -1, "", false, 2, 6, false, false},
    {" \t ", true, -1, "", false, 2, 6, false, false},
    {"\xC3\xA9", true, -1, "", false, 2, 6, false, false},
    // A doubled quote that is not closed leaves the shortest closed value.
    {"INTERVAL 'a'' DAY", false, -1, "a", false, 2, 6, false, false},
    {"INTERVAL '1' DAY TO SECOND(3,2)", false, -1, "1", false, 2, 0, false, false},
    {"{INTERVAL '1' HOUR", false, 4, "1", false, 2, 0, false, false},
    {"{INTERVAL '3' SECOND TO SECOND}", false, 6, "3", false, 2, 6, false, false},
    {"INTERVAL 1 DAY", false, -1, "", false, 2, 6, false, false},
    {"'1' DAY", false, -1, "", false, 2, 6, false, false},
    {"1 02:03:04", false, -1, "", false, 2, 6, false, false},
    {"INTERVAL '1'\nDAY", false, -1, "1", false, 2, 6, false, false},
    {"\nINTERVAL '1' DAY", false, -1, "", false, 2, 6, false, false},
    {"INTERVAL '1' DAY(", false, -1, "1", false, 2, 6, false, false},
    {"INTERVAL '1' DAY(x)", false, -1, "1", false, 2, 6, false, false},
    {"INTERVAL '1", false, -1, "", false, 2, 6, false, false},
    {"INTERVAL '1' DAY TO", false, -1, "1", false, 2, 0, false, false},
};

TEST(IntervalParserTest, LiteralTable)
{
    IntervalParserFacade facade;
    for (const LiteralCase& c : kCases) {
        SCOPED_TRACE(c.text);
        IntervalData data;
        EXPECT_EQ(c.accepted, facade.Parse(c.text, data));
        EXPECT_EQ(talvik_wstring(c.accepted ? "SUCCESS" : "syntax error"),
                  facade.GetLastErrorMessage());
        EXPECT_EQ(c.type, data.m_intervalType);
        EXPECT_EQ(std::string(c.value), data.m_value);
        EXPECT_EQ(c.negative, data.m_isNegative);
        // A rejected text keeps what was read before the error.
        EXPECT_EQ(c.leading, data.m_leadingPrecision);
        EXPECT_EQ(c.fraction, data.m_fractionalSecondsPrecision);
        EXPECT_EQ(c.leadingGiven, data.m_isLeadingPrecisionGiven);
        EXPECT_EQ(c.fractionGiven, data.m_isFractionalPrecisionGiven);
    }
}

// Numbers too large for their field saturate (a wrapped 65542 would read as
// a seconds precision of 6).
TEST(IntervalParserTest, PrecisionsSaturate)
{
    IntervalParserFacade facade;
    IntervalData data;
    ASSERT_TRUE(facade.Parse("INTERVAL '1' SECOND(99999999999,65542)", data));
    EXPECT_EQ(2147483647, data.m_leadingPrecision);
    EXPECT_EQ(32767, data.m_fractionalSecondsPrecision);
}

TEST(IntervalParserTest, EveryParseStartsClean)
{
    IntervalParserFacade facade;
    IntervalData data;
    EXPECT_FALSE(facade.Parse("{INTERVAL -'9' DAY(5) TO SECOND(3)", data));
    EXPECT_TRUE(data.m_isNegative);
    EXPECT_EQ(5, data.m_leadingPrecision);
    EXPECT_TRUE(facade.Parse("", data));
    EXPECT_EQ(talvik_wstring("SUCCESS"), facade.GetLastErrorMessage());
    EXPECT_EQ(-1, data.m_intervalType);
    EXPECT_FALSE(data.m_isNegative);
    EXPECT_EQ(2, data.m_leadingPrecision);
    EXPECT_EQ(6, data.m_fractionalSecondsPrecision);
    EXPECT_FALSE(data.m_isLeadingPrecisionGiven);
    EXPECT_TRUE(data.m_value.empty());
}

}  // namespace

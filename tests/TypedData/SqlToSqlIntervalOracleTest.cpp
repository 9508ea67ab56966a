// Interval to interval against a model: random valid values of every
// interval type, converted through the SQL-to-SQL table into every type of
// their group with random precisions, give the outcome, negative flag and
// fields that IntervalOracle.py computes from totals.
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "RecordingWarningListener.h"
#include "SqlToSqlIntervalKit.h"
#include "TestEnv.h"
#include "TypedDataWrapper/SqlConverterFactory.h"

namespace sqltosql_test {
namespace {

// For these kinds the last field is the fraction, whose range depends on the precision instead of
// a fixed bound.
bool HasFraction(TDWType in_type)
{
    return in_type == TDW_SQL_INTERVAL_DAY_TO_SECOND || in_type == TDW_SQL_INTERVAL_HOUR_TO_SECOND ||
           in_type == TDW_SQL_INTERVAL_MINUTE_TO_SECOND || in_type == TDW_SQL_INTERVAL_SECOND;
}

// The bound of a field below the leading one: 12 months, 24 hours after a
// day, 60 minutes or seconds.
uint32_t FieldBound(TDWType in_type, size_t in_index)
{
    // The index counts from the leading field, which is 0 and has no bound here. Day to second
    // gives 24, 60, 60 for indexes 1 to 3; RandomCase replaces the bound of the fraction.
    if (in_type == TDW_SQL_INTERVAL_YEAR_TO_MONTH)
        return 12;
    const bool dayFirst = in_type == TDW_SQL_INTERVAL_DAY_TO_HOUR ||
                          in_type == TDW_SQL_INTERVAL_DAY_TO_MINUTE ||
                          in_type == TDW_SQL_INTERVAL_DAY_TO_SECOND;
    return dayFirst && in_index == 1 ? 24 : 60;
}

// Writes the flag as 1 or 0 and separates by spaces, unlike the kit's template: minus 5 days 3
// hours is "1 5 3". The same form goes into the model's input and is compared with its answer, so
// both sides depend on it.
std::string Join(const IntervalParts& in_parts)
{
    std::string s = in_parts.negative ? "1" : "0";
    for (uint32_t f : in_parts.fields)
        s += " " + std::to_string(f);
    return s;
}

// The leading precision belongs to the target, while each side has its own fractional precision.
// RandomCase fills the members by position, so their order matters.
struct Case {
    TDWType source, target;
    uint32_t leading;
    int16_t sourceFraction, targetFraction;
    IntervalParts parts;
};

class SqlToSqlIntervalOracleTest : public SqlToSqlFixture {
protected:
    // The fixed seed repeats the same cases in each run. One more or one fewer draw in RandomCase
    // shifts all values after it.
    std::mt19937_64 m_random{108};
    tdw_test::NeutralConversionFlags m_flags;
    tdw_test::RecordingWarningListener m_listener;
    SqlConverterFactory m_factory;

    // Gives 0 to in_bound - 1; the bound must not be 0.
    uint32_t Below(uint64_t in_bound) { return static_cast<uint32_t>(m_random() % in_bound); }

    Case RandomCase(TDWType in_source, TDWType in_target)
    {
        Case c{in_source, in_target, Below(10), static_cast<int16_t>(Below(10)),
               static_cast<int16_t>(Below(10)), {}};
        const size_t count = FieldCount(in_source);
        // The finer fields are often zero, so that coarser targets take the
        // value whole; the leading field has 1 to 9 digits.
        const bool coarse = Below(2) == 1;
        uint64_t leading = 1;
        for (uint32_t digits = 1 + Below(9); digits > 0; --digits)
            leading *= 10;
        // One time in three the field may use the full drawn width, otherwise it stays below 100.
        // The target's precision plays no part in the choice, so values too wide for it occur as
        // well, such as 57 for a precision of 1.
        c.parts.fields.push_back(Below(Below(3) == 0 ? leading : 100));
        for (size_t i = 1; i < count; ++i) {
            uint64_t bound = FieldBound(in_source, i);
            // The fraction is a count of units of the source precision: with 3 digits it lies in 0
            // to 999, with 0 digits the bound stays 1 and the field is 0.
            if (HasFraction(in_source) && i == count - 1) {
                bound = 1;
                for (int k = 0; k < c.sourceFraction; ++k)
                    bound *= 10;
            }
            // In a coarse case each finer field is zeroed with a chance of three in four, so some
            // of them still carry a value.
            c.parts.fields.push_back(coarse && Below(4) != 0 ? 0 : Below(bound));
        }
        c.parts.negative = Below(2) == 1;
        return c;
    }
};

// Works in three passes: draw all cases, let one run of the model answer them all, then convert
// and compare case by case. Line i of the model's output belongs to case i.
TEST_F(SqlToSqlIntervalOracleTest, EveryPairOfEachGroupMatchesTheModel)
{
    m_factory.AssociateConversionFlagsSource(m_flags);
    std::vector<Case> cases;
    for (int round = 0; round < 40; ++round) {
        // Pairs stay within a group: 10 x 10 day-time and 3 x 3 year-month pairs make 109 a round,
        // 4360 cases in 40 rounds.
        for (const auto& group : {std::vector<TDWType>(std::begin(DAY_TIME), std::end(DAY_TIME)),
                                  std::vector<TDWType>(std::begin(YEAR_MONTH), std::end(YEAR_MONTH))})
            for (TDWType source : group)
                for (TDWType target : group)
                    cases.push_back(RandomCase(source, target));
    }
    const std::string input = plenth_test::MakeTempDir("interval_oracle") + "/cases.txt";
    {
        // The enclosing block closes the stream, and so flushes it, before the model opens the
        // file; otherwise the last lines could be absent from its input.
        std::ofstream out(input);
        for (const Case& c : cases)
            out << c.source << " " << c.target << " " << c.leading << " " << c.sourceFraction << " "
                << c.targetFraction << " " << Join(c.parts) << "\n";
    }
    // The macro must expand to a string literal, as it is joined with its neighbours at compile
    // time.
    const std::string command = "python3 " PLENTH_INTERVAL_ORACLE " < " + input;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::vector<std::string> expected;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        expected.push_back(text);
    }
    // pclose waits for the process and returns its status, so a model that ended with an error
    // stops the test before its output is used.
    ASSERT_EQ(0, pclose(pipe));
    // Guards the access to expected[i] below.
    ASSERT_EQ(cases.size(), expected.size());

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // For an interval the precision argument of Make is the number of fraction digits; the
        // leading precision is set separately, and here just for the target.
        Value source = Make(c.source, c.sourceFraction);
        SetParts(source, c.parts);
        Value target = Make(c.target, c.targetFraction);
        target.meta->SetLengthOrIntervalPrecision(c.leading);
        AutoPtr<ISqlToSqlConverter> converter =
            m_factory.CreateNewSqlToSqlConverter(*source.data, *target.data, &m_listener);
        const std::string outcome = Run(*converter, source, target);
        std::istringstream model(expected[i]);
        std::string modelOutcome;
        // A model line is the outcome, a space, then flag and fields. Success is written "-",
        // since an empty OK could not be read as a word. From "- 0 1 2" the rest is " 0 1 2", and
        // substr(1) below drops the space.
        model >> modelOutcome;
        std::string modelValue;
        std::getline(model, modelValue);
        SCOPED_TRACE(std::to_string(c.source) + " " + Join(c.parts) + " (fraction " +
                     std::to_string(c.sourceFraction) + ") into " + std::to_string(c.target) +
                     " (" + std::to_string(c.leading) + ", " + std::to_string(c.targetFraction) + ")");
        EXPECT_EQ(modelOutcome == "-" ? OK : modelOutcome, outcome);
        // After a leading-field overflow the value has no meaning.
        if (outcome != FIELD_ABOVE && outcome != FIELD_BELOW) {
            EXPECT_EQ(modelValue.substr(1), Join(Parts(target)));
        }
        // The flag takes 4 bytes with its padding, so day to second reports 5 x 4 + 4 = 24. This
        // is expected after an overflow too.
        EXPECT_EQ(FieldCount(c.target) * sizeof(uint32_t) + 4, target.data->GetConvertedLength());
    }
}

}  // namespace
}  // namespace sqltosql_test

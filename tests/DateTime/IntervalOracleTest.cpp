// Interval arithmetic against an exact oracle in Python: random values of
// every kind, factors and divisors aimed at the leading field's limit, and
// every precision; each result or error must be the oracle's.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DateTimeTestUtil.h"
#include "TestEnv.h"
#include "TypedDataWrapper/DataTypeUtilities.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

using namespace Talvik::Support;
using datetime_test::KeyOf;

namespace {

// Generates random interval operations, records what the interval types answer, and compares each
// answer with the one a Python script gives for the same line. Random, Factor and Decimal make the
// operands; AddOperatorCases and AddFractionalCases run the operations at once and store the
// outcomes beside their input lines. The test then writes the lines to a file, feeds it to the
// script and pairs the answers by position, so the script has to print one line per case in the
// same order. The draws come from one generator with a fixed seed, so adding or moving a draw
// changes the cases after it.
struct Case {
    std::string input;   // the oracle's line
    std::string result;  // what the code gave
};

// Returned by reference so that callers advance the same state; a copy would hand out the same
// numbers again.
std::mt19937_64& Rng()
{
    static std::mt19937_64 rng(20261217);
    return rng;
}

// Gives 0 to in_bound - 1. A bound of zero returns 0 without a draw, which avoids a division by
// zero. The engine's output is fixed by the standard, as that of the library's distributions is
// not, so the plain remainder gives the same cases everywhere.
uint64_t Below(uint64_t in_bound)
{
    return in_bound == 0 ? 0 : Rng()() % in_bound;
}

// Writes the sign as 1 or 0 and then the fields from the leading one down: minus 3 days 20 hours
// is "1 3 20". Operands and results share this form, so the script's answers can be compared as
// text.
template <typename K>
std::string Show(const K& in_value)
{
    std::string text = in_value.IsNegative ? "1" : "0";
    for (int i = 0; i < K::s_shape.FieldCount; ++i)
        text += " " + std::to_string(in_value.*(K::s_members[i]));
    return text;
}

// A value: mostly valid, sometimes zero, sometimes at the edges; rarely with
// a leading field beyond the limit.
template <typename K>
K Random(int16_t in_precision)
{
    K value;
    const TDWIntervalShape& shape = K::s_shape;
    // The fraction, where a kind has one, is the last field and is drawn separately below, because
    // its range depends on the precision.
    const int plain = shape.FieldCount - (shape.HasFraction ? 1 : 0);
    // Drawn once for the whole value, so an edge case applies to all of its fields: 8 puts them at
    // their limits, 9 makes them zero, and 10 pushes the leading field out of range. Below 8 the
    // leading field is kept small.
    const uint64_t pick = Below(20);
    for (int i = 0; i < plain; ++i) {
        // The limit itself is a legal value, hence the + 1, which is done in 64 bits so that it
        // cannot wrap.
        uint64_t field = Below(uint64_t(shape.Limits[i]) + 1);
        if (i == 0 && pick < 8)
            field = Below(pick < 4 ? 3 : 100000);
        if (pick == 8)
            field = shape.Limits[i];
        if (pick == 9)
            field = 0;
        if (i == 0 && pick == 10)
            field = TDW_INTERVAL_MAX_LEADING + 1 + Below(5);
        value.*(K::s_members[i]) = static_cast<uint32_t>(field);
    }
    if (shape.HasFraction) {
        // The number of fraction units in one second at this precision. Staying below it keeps the
        // fraction from amounting to a full second.
        const uint64_t perSecond = FRACTIONS_PER_SECOND_PREC[in_precision];
        value.*(K::s_members[plain]) =
            static_cast<uint32_t>(pick == 9 ? 0 : (pick == 8 ? perSecond - 1 : Below(perSecond)));
    }
    // The sign is drawn for zero values as well, so negative zeros take part as operands.
    value.IsNegative = Below(2) == 1;
    return value;
}

// The value as a count of its smallest unit apart from the fraction: 3 days 20 hours give 3 * 24 +
// 20 = 92. The sign and the fraction are left out, as the callers need just the size.
template <typename K>
uint64_t CountOf(const K& in_value)
{
    uint64_t count = 0;
    const int plain = K::s_shape.FieldCount - (K::s_shape.HasFraction ? 1 : 0);
    // Each field is widened before it is multiplied, since 999999999 days in seconds are far
    // beyond 32 bits.
    for (int i = 0; i < plain; ++i)
        count += uint64_t(in_value.*(K::s_members[i])) * K::s_shape.Units[i];
    return count;
}

// An integer factor: small, huge, or one that puts the product right at the
// leading field's limit.
template <typename K>
unsigned long long Factor(const K& in_value)
{
    // The + 1 keeps a zero interval from dividing by zero below.
    const uint64_t count = CountOf(in_value) + 1;
    // The first count that no longer fits. For days and hours this is 1000000000 * 24 =
    // 24000000000.
    const uint64_t limit = (uint64_t(TDW_INTERVAL_MAX_LEADING) + 1) * K::s_shape.Units[0];
    switch (Below(4)) {
    case 0: return Below(10);
    case 1: return Rng()();
    case 2: return Below(1000000);
    default: {
        // With a count of 92 this is 24000000000 / 93 = 258064516, and the draw moves it by one
        // either way. For a value already past the limit the edge is 0, and the minus one can wrap
        // to the largest 64-bit factor.
        const uint64_t edge = limit / count;
        return edge + Below(3) - 1;
    }
    }
}

// A decimal factor: a few fraction digits, sometimes negative or zero, or a
// value near the one that puts the product at the leading field's limit.
template <typename K>
std::string Decimal(const K& in_value)
{
    const uint64_t count = CountOf(in_value) + 1;
    const uint64_t limit = (uint64_t(TDW_INTERVAL_MAX_LEADING) + 1) * K::s_shape.Units[0];
    // About a third of the factors are negative. With a whole part of zero this can also produce
    // "-0".
    const char* sign = Below(3) == 0 ? "-" : "";
    std::string whole;
    switch (Below(4)) {
    case 0: whole = std::to_string(Below(3)); break;
    case 1: whole = std::to_string(Below(100000)); break;
    case 2: whole = "0"; break;
    default: whole = std::to_string(limit / count); break;
    }
    // Zero to three digits; with none the point is left out as well, so the text is a plain whole
    // number.
    const uint64_t digits = Below(4);
    std::string fraction;
    for (uint64_t i = 0; i < digits; ++i)
        fraction += static_cast<char>('0' + Below(10));
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

// The prefix has to match what the script prints for an error, because results and errors are
// compared as the same kind of line.
std::string Quoted(const std::string& in_key)
{
    return "ERR " + in_key;
}

// Runs one operation; an error becomes "ERR <key>".
std::string Outcome(const std::function<std::string()>& in_operation)
{
    std::string result;
    // If the operation throws, the assignment never happens and the key is used instead, so an
    // expected error is a result like any other.
    const std::string key = KeyOf([&] { result = in_operation(); });
    return key.empty() ? result : Quoted(key);
}

// A line holds the kind, the operation, the precision and the operands. These kinds have no
// fraction, so the precision is a constant 0. Each round adds nine cases, and two more with real
// factors when the value is small enough.
template <typename K>
void AddOperatorCases(const char* in_name, std::vector<Case>& out_cases, int in_count)
{
    for (int i = 0; i < in_count; ++i) {
        const K a = Random<K>(0);
        const K b = Random<K>(0);
        const std::string head = std::string(in_name) + " ";
        const std::string values = " 0 " + Show(a);
        out_cases.push_back({head + "add" + values + " " + Show(b),
                             Outcome([&] { return Show(a + b); })});
        out_cases.push_back({head + "sub" + values + " " + Show(b),
                             Outcome([&] { return Show(a - b); })});
        // += works on a copy, because a is still needed for the operations that follow.
        out_cases.push_back({head + "addeq" + values + " " + Show(b), Outcome([&] {
                                 K c(a);
                                 c += b;
                                 return Show(c);
                             })});
        const unsigned long long m = Factor(a);
        const long long k = static_cast<long long>(m) * (Below(2) ? -1 : 1);
        out_cases.push_back({head + "mulu" + values + " " + std::to_string(m),
                             Outcome([&] { return Show(a * m); })});
        out_cases.push_back({head + "muli" + values + " " + std::to_string(k),
                             Outcome([&] { return Show(a * k); })});
        // The remainder lies between -4999 and 4999 and is sometimes zero, so the refusal of a
        // zero divisor is compared too.
        out_cases.push_back({head + "divi" + values + " " + std::to_string(k % 5000),
                             Outcome([&] { return Show(a / (k % 5000)); })});
        out_cases.push_back({head + "divu" + values + " " + std::to_string(m),
                             Outcome([&] { return Show(a / m); })});
        const std::string x = Decimal(a);
        // Built outside Outcome, so a failure to parse the decimal ends the test and is not
        // recorded as a result.
        const TDWExactNumericType exact(x, true);
        out_cases.push_back({head + "mule" + values + " " + x,
                             Outcome([&] { return Show(a * exact); })});
        out_cases.push_back({head + "dive" + values + " " + x,
                             Outcome([&] { return Show(a / exact); })});
        // Quarters are exact doubles, and counts below 2^40 keep their
        // products and quotients exact enough to floor.
        if (CountOf(a) < (uint64_t(1) << 40)) {
            // Gives -64 to 64, which divided by 4 are the factors from -16 to 16 in steps of a
            // quarter, zero included.
            const long long quarters = static_cast<long long>(Below(129)) - 64;
            // Sent as a quotient of whole numbers, so the script gets exactly the value the double
            // holds.
            const std::string x = std::to_string(quarters) + "/4";
            out_cases.push_back({head + "muld" + values + " " + x,
                                 Outcome([&] { return Show(a * (quarters / 4.0)); })});
            out_cases.push_back({head + "divd" + values + " " + x,
                                 Outcome([&] { return Show(a / (quarters / 4.0)); })});
        }
    }
}

// The counterpart for kinds with seconds, where the precision goes into both the line and the
// call. Each round adds ten cases.
template <typename K>
void AddFractionalCases(const char* in_name, std::vector<Case>& out_cases, int in_count)
{
    for (int i = 0; i < in_count; ++i) {
        // Precisions 0 to 9. Both operands are drawn for the same one, because their fractions are
        // added in that unit.
        const int16_t p = static_cast<int16_t>(Below(10));
        const K a = Random<K>(p);
        const K b = Random<K>(p);
        const std::string head = std::string(in_name) + " ";
        const std::string values = " " + std::to_string(p) + " " + Show(a);
        out_cases.push_back({head + "add" + values + " " + Show(b),
                             Outcome([&] { return Show(a.Add(b, p)); })});
        out_cases.push_back({head + "sub" + values + " " + Show(b),
                             Outcome([&] { return Show(a.Subtract(b, p)); })});
        const unsigned long long m = Factor(a);
        const long long k = static_cast<long long>(m) * (Below(2) ? -1 : 1);
        // From -1000 to 1000, and an int where k is a long long, so the narrower argument type is
        // exercised under the same operation name.
        const int small = static_cast<int>(Below(2001)) - 1000;
        out_cases.push_back({head + "mulu" + values + " " + std::to_string(m),
                             Outcome([&] { return Show(a.Multiply(m, p)); })});
        out_cases.push_back({head + "muli" + values + " " + std::to_string(k),
                             Outcome([&] { return Show(a.Multiply(k, p)); })});
        out_cases.push_back({head + "muli" + values + " " + std::to_string(small),
                             Outcome([&] { return Show(a.Multiply(small, p)); })});
        // The full 64-bit divisor, without the remainder used for the operators, so many quotients
        // come down to zero and test which sign is kept.
        out_cases.push_back({head + "divi" + values + " " + std::to_string(k),
                             Outcome([&] { return Show(a.Divide(k, p)); })});
        out_cases.push_back({head + "divi" + values + " " + std::to_string(small),
                             Outcome([&] { return Show(a.Divide(small, p)); })});
        out_cases.push_back({head + "divu" + values + " " + std::to_string(m),
                             Outcome([&] { return Show(a.Divide(m, p)); })});
        // The same text goes to the script and into the exact type, so both sides start from the
        // same decimal.
        const std::string x = Decimal(a);
        const TDWExactNumericType exact(x, true);
        out_cases.push_back({head + "mule" + values + " " + x,
                             Outcome([&] { return Show(a.Multiply(exact, p)); })});
        out_cases.push_back({head + "dive" + values + " " + x,
                             Outcome([&] { return Show(a.Divide(exact, p)); })});
    }
}

TEST(IntervalOracle, ArithmeticAgreesWithExactFractions)
{
    std::vector<Case> cases;
    // Rounds per kind, which makes between 34000 and 38000 cases in all.
    const int perKind = 400;
    // The names go into the input lines, where they tell the script which fields and limits apply.
    AddOperatorCases<TDWSingleFieldInterval>("Single", cases, perKind);
    AddOperatorCases<TDWYearMonthInterval>("YearMonth", cases, perKind);
    AddOperatorCases<TDWDayHourInterval>("DayHour", cases, perKind);
    AddOperatorCases<TDWDayMinuteInterval>("DayMinute", cases, perKind);
    AddOperatorCases<TDWHourMinuteInterval>("HourMinute", cases, perKind);
    AddFractionalCases<TDWDaySecondInterval>("DaySecond", cases, perKind);
    AddFractionalCases<TDWHourSecondInterval>("HourSecond", cases, perKind);
    AddFractionalCases<TDWMinuteSecondInterval>("MinuteSecond", cases, perKind);
    AddFractionalCases<TDWSecondInterval>("Second", cases, perKind);

    const std::string dir = plenth_test::MakeTempDir("oracle");
    const std::string input = dir + "/cases.txt";
    {
        // The inner block closes the stream, so the file is complete on disk before the script
        // reads it.
        std::ofstream out(input);
        for (const Case& c : cases)
            out << c.input << "\n";
    }
    std::string output;
    // The macro is a string literal joined in at compile time, and the single quotes keep paths
    // with spaces whole in the shell. A script that fails stops the test here, before its partial
    // output is compared.
    ASSERT_EQ(plenth_test::RunCommand("python3 '" PLENTH_INTERVAL_ORACLE "' < '" + input + "'",
                                      &output),
              0);
    std::istringstream lines(output);
    std::string expected;
    size_t index = 0;
    // Counted from the script's answers, not ours. More than one case in fifty must overflow, or
    // the operands no longer reach the limit.
    size_t overflows = 0;
    size_t mismatches = 0;
    while (std::getline(lines, expected) && index < cases.size()) {
        const Case& c = cases[index++];
        if (expected == "ERR IntervalArithOverflow")
            ++overflows;
        // The increment comes after the comparison, so it counts real differences; the first
        // twenty are printed and the rest still counted.
        if (c.result != expected && ++mismatches <= 20)
            ADD_FAILURE() << c.input << "\n  code:   " << c.result << "\n  oracle: " << expected;
    }
    // If the script stopped early, the cases without an answer would otherwise go unnoticed.
    EXPECT_EQ(index, cases.size());
    EXPECT_EQ(mismatches, 0u);
    // The factors aimed at the limit must reach both sides of it.
    EXPECT_GT(overflows, cases.size() / 50);
}

}  // namespace

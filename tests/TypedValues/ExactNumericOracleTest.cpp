// TDWExactNumericType against Python's decimal module: sums, products,
// truncated quotients, SetScale, Truncate and Round of random operands.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "TestEnv.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "ValueTestUtil.h"

using namespace Talvik::Support;
using namespace value_test;

namespace {

// The form in which operands go to the oracle and results are compared: a negative value with
// magnitude 15 and exponent -1 gives "-15e-1". The exponent is part of the text, so 15e-1 and
// 150e-2 count as different results.
std::string Parts(const TDWExactNumericType& in_value)
{
    // Zero is written without a sign, so a negative zero does not count as a difference.
    const bool negative = in_value.IsNegative() && !in_value.IsZero();
    return std::string(negative ? "-" : "") + Str(in_value.GetMagnitude()) + "e" +
           std::to_string(in_value.GetExponent());
}

// Every draw advances one engine, so the cases depend on the seed and on the order of the calls;
// adding or moving a draw changes all that follow.
class Generator {
public:
    explicit Generator(uint64_t in_seed) : m_random(in_seed) {}

    // Mostly short coefficients, some at the 134-digit limit, some zero.
    TDWExactNumericType Value()
    {
        // One value in 20 (pick 0) gets 120 to 134 digits and another one in 20 (pick 1) is zero;
        // the others have 1 to 40 digits.
        const int pick = static_cast<int>(m_random() % 20);
        int digits = 1 + static_cast<int>(m_random() % 40);
        if (pick == 0)
            digits = 120 + static_cast<int>(m_random() % 15);
        std::string text;
        if (m_random() % 2)
            text += '-';
        if (pick == 1) {
            text += '0';
        } else {
            // The first digit is never 0, so the coefficient really has the chosen number of
            // digits. A third of the later ones are forced to 9 or 0, which makes long carries and
            // trailing zeros likely.
            text += static_cast<char>('1' + m_random() % 9);
            for (int i = 1; i < digits; ++i)
                text += static_cast<char>(m_random() % 3 ? '0' + m_random() % 10 : (m_random() % 2 ? '9' : '0'));
        }
        // Exponents run from -40 to 40.
        text += 'e' + std::to_string(static_cast<int>(m_random() % 81) - 40);
        return TDWExactNumericType(text, true);
    }

    // From -20 to 50, so rounding positions left of the decimal point occur as well.
    short Scale() { return static_cast<short>(static_cast<int>(m_random() % 71) - 20); }

private:
    std::mt19937_64 m_random;
};

// Performs one operation and words its outcome as the oracle does: "OK" with the parts, or "ERR"
// for any ErrorException. An operation name not tested for falls through to Round.
std::string Ours(const std::string& in_op, const TDWExactNumericType& in_a,
                 const TDWExactNumericType& in_b, short in_scale)
{
    try {
        if (in_op == "add")
            return "OK " + Parts(in_a + in_b);
        if (in_op == "mul")
            return "OK " + Parts(in_a * in_b);
        if (in_op == "div")
            return "OK " + Parts(in_a / in_b);
        // SetScale changes the object it is called on, so the work is done on a copy of the const
        // operand.
        TDWExactNumericType value(in_a);
        if (in_op == "setscale") {
            bool outOfRange = false;
            const bool lost = value.SetScale(in_scale, outOfRange);
            // SetScale reports this case through its flag, which is turned into the same "ERR"
            // that an exception gives. Its return value, whether digits were lost, is appended as
            // 1 or 0 and so is compared too.
            if (outOfRange)
                return "ERR";
            return "OK " + Parts(value) + (lost ? " 1" : " 0");
        }
        if (in_op == "truncate")
            return "OK " + Parts(value.Truncate(in_scale));
        return "OK " + Parts(value.Round(in_scale));
    } catch (const ErrorException&) {
        return "ERR";
    }
}

TEST(ExactNumericOracle, AgreesWithPythonDecimal)
{
    const std::vector<std::string> ops = {"add", "mul", "div", "setscale", "truncate", "round"};
    Generator generator(1717);
    std::vector<std::string> inputs;
    std::vector<std::string> ours;
    for (int i = 0; i < 3000; ++i) {
        for (const std::string& op : ops) {
            // Both operands and the scale are drawn for every operation, used or not. Separate
            // statements keep the order of the draws fixed, which function arguments would not.
            const TDWExactNumericType a = generator.Value();
            const TDWExactNumericType b = generator.Value();
            const short scale = generator.Scale();
            const bool binary = op == "add" || op == "mul" || op == "div";
            // A line reads "add <a> <b>" for two operands and "round <a> <scale>" for the others.
            inputs.push_back(op + " " + Parts(a) + " " +
                             (binary ? Parts(b) : std::to_string(scale)));
            ours.push_back(Ours(op, a, b, scale));
        }
    }
    const std::string dir = plenth_test::MakeTempDir("decimal");
    const std::string in = dir + "/cases.txt";
    const std::string out = dir + "/expected.txt";
    {
        // The enclosing block closes the stream, and so flushes it, before Python opens the file.
        std::ofstream file(in);
        for (const std::string& line : inputs)
            file << line << "\n";
    }
    std::string output;
    // PLENTH_DECIMAL_ORACLE must be a string literal, since it is joined to its neighbours at
    // compile time. Sending stderr into output puts a Python traceback into the failure message.
    ASSERT_EQ(plenth_test::RunCommand("python3 '" PLENTH_DECIMAL_ORACLE "' '" + in + "' '" + out +
                                          "' 2>&1",
                                      &output),
              0)
        << output;
    std::ifstream expected(out);
    std::string line;
    size_t index = 0;
    int errors = 0;
    while (std::getline(expected, line)) {
        // Stops before ours is indexed past its end if the oracle writes too many lines; the check
        // after the loop catches too few.
        ASSERT_LT(index, ours.size());
        if (line.compare(0, 3, "ERR") == 0)
            ++errors;
        EXPECT_EQ(ours[index], line) << inputs[index];
        ++index;
    }
    EXPECT_EQ(index, ours.size());
    // Both outcomes are exercised.
    EXPECT_GT(errors, 10);
    // With 3000 rounds of six operations there are 18000 cases, so fewer than 4500 may be errors.
    EXPECT_LT(errors, static_cast<int>(ours.size()) / 4);
}

}  // namespace

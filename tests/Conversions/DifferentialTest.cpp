// Differential tests: generated texts and numbers through the primitives and
// through Python's int, decimal and float (tests/Conversions/oracle.py).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ConversionTestSupport.h"
#include "NumberTextGenerator.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "FloatReader.h"

using namespace Talvik::Support;
using namespace conv_test;

namespace {

// Runs the oracle over the lines and returns its answers, one per line.
std::vector<std::string> AskOracle(const std::string& in_mode, const std::vector<std::string>& in_lines)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id and the mode keep the files of test processes that run at the same time
    // apart.
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/conv_oracle_" +
                             std::to_string(getpid()) + "_" + in_mode;
    {
        // The inner block closes the file and so flushes it before the oracle reads it. A line
        // must not contain a line break, as answers are matched to lines by position.
        std::ofstream out(base + ".in", std::ios::binary);
        for (const std::string& line : in_lines)
            out << line << '\n';
    }
    // CONVERSIONS_ORACLE is a string literal set by the build, joined to its neighbours at compile
    // time. The single quotes keep paths with spaces in one piece.
    const std::string command = "python3 '" CONVERSIONS_ORACLE "' " + in_mode + " '" + base +
                                ".in' '" + base + ".out'";
    // A failure is recorded without leaving the function: the fatal ASSERT macros need a void
    // function, and the files still have to be removed.
    EXPECT_EQ(0, std::system(command.c_str()));
    std::vector<std::string> answers;
    std::ifstream in(base + ".out");
    // If the oracle wrote no file, the loop reads nothing and the count check below fails.
    for (std::string line; std::getline(in, line);)
        answers.push_back(line);
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    EXPECT_EQ(in_lines.size(), answers.size());
    return answers;
}

// Each result against the oracle's answer; "a|b" accepts either text (a
// value next to a tie, where the formatter's binary scaling may go either way).
void ExpectOracle(const std::string& in_mode, const std::vector<std::string>& in_lines,
                  const std::vector<std::string>& in_got)
{
    const std::vector<std::string> expected = AskOracle(in_mode, in_lines);
    // Stops before expected is indexed beyond its end. It ends this function only, not the test
    // that called it. The caller has to supply one result per line in in_got.
    ASSERT_EQ(in_lines.size(), expected.size());
    for (size_t i = 0; i < in_lines.size(); ++i) {
        const std::string& e = expected[i];
        const size_t bar = e.find('|');
        if (bar == std::string::npos)
            EXPECT_EQ(e, in_got[i]) << in_lines[i];
        else
            EXPECT_TRUE(in_got[i] == e.substr(0, bar) || in_got[i] == e.substr(bar + 1))
                << in_lines[i] << " got " << in_got[i] << " oracle " << e;
    }
}

template <typename T>
std::string IntegerOutcome(const std::string& in_text)
{
    // The posted result is turned into the words the oracle uses, with the value where there is
    // one: "ok 12", "fract 12", "above".
    RecordingConversionListener listener;
    T value = 0;
    StringTypesConversion::StringToInteger<T>(in_text.data(), static_cast<uint32_t>(in_text.size()),
                                              false, value, &listener);
    const std::string post = listener.Only();
    if (post == INVALID_CHAR)
        return "invalid";
    if (post == ABOVE)
        return "above";
    if (post == BELOW)
        return "below";
    // Unsigned types need their own branch: the largest unsigned long long would print as -1
    // through the signed cast.
    const std::string digits = std::is_signed<T>::value ? std::to_string(static_cast<long long>(value))
                                                        : std::to_string(static_cast<unsigned long long>(value));
    if (post == NONE)
        return "ok " + digits;
    // Both forms of the fraction result map to one word, so this comparison does not tell them
    // apart.
    if (post == FractTrunc(0) || post == FractTrunc(1))
        return "fract " + digits;
    // Any other result keeps its text, so that a failure shows what was posted.
    return "post " + post;
}

}  // namespace

TEST(DifferentialTest, IntegerTextAgainstPythonInt)
{
    // The fixed seed repeats the same random sequence on each run, so a failing text comes up
    // again.
    std::mt19937 random(20261217);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back(NumberText(random, false, i % 3 == 0 ? 22 : 12));
    const std::vector<std::string> expected = AskOracle("integer", texts);
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // The eight outcomes form one line, in an order the oracle has to share. The text 300 is
        // above both one-byte types and fits the others, so its line starts "above above ok 300".
        const std::string got = IntegerOutcome<signed char>(texts[i]) + " " +
                                IntegerOutcome<unsigned char>(texts[i]) + " " +
                                IntegerOutcome<short>(texts[i]) + " " +
                                IntegerOutcome<unsigned short>(texts[i]) + " " +
                                IntegerOutcome<int>(texts[i]) + " " +
                                IntegerOutcome<unsigned int>(texts[i]) + " " +
                                IntegerOutcome<long long>(texts[i]) + " " +
                                IntegerOutcome<unsigned long long>(texts[i]);
        // The quotes make leading and trailing blanks visible in a failure.
        EXPECT_EQ(expected[i], got) << '"' << texts[i] << '"';
    }
}

TEST(DifferentialTest, NumericFitAgainstPythonDecimal)
{
    std::mt19937 random(7);
    std::vector<std::string> lines;
    std::vector<std::string> got;
    for (int i = 0; i < 3000; ++i) {
        // Precision runs from 1 to 20. The scale is taken modulo precision + 1, so it ranges from
        // 0 to the precision and never exceeds it.
        const int16_t precision = static_cast<int16_t>(1 + random() % 20);
        const int16_t scale = static_cast<int16_t>(random() % (precision + 1));
        const std::string text = NumberText(random, true, 14);
        // The text comes last on the line because it may contain blanks of its own.
        lines.push_back(std::to_string(precision) + " " + std::to_string(scale) + " " + text);
        RecordingConversionListener listener;
        TDWExactNumericType value;
        const bool ok = StringTypesConversion::ConvertCCharToSqlExactNumeric<TDW_SQL_NUMERIC>(
            text.data(), static_cast<uint32_t>(text.size()), precision, scale, value, &listener);
        const std::string post = listener.Only();
        // Success needs both a true return and no post. A false return without a post falls
        // through to the last branch and does not pass as ok.
        got.push_back(ok && post == NONE ? "ok " + value.ToString(true)
                      : post == INVALID_CHAR ? "invalid"
                      : post == ABOVE        ? "above"
                      : post == BELOW        ? "below"
                                             : "post " + post);
    }
    ExpectOracle("numeric", lines, got);
}

// With keep-leading-zero on and truncate-zero off the text is the plain
// decimal text of the value. Texts without exponents, as the server writes
// numbers (the decimal reader normalises trailing zeros of exponent forms).
TEST(DifferentialTest, ExactTextAgainstPythonDecimal)
{
    std::mt19937 random(99);
    std::vector<std::string> texts;
    std::vector<std::string> got;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = NumberText(random, false, 20);
        texts.push_back(text);
        // The number is built directly from the text here, without the character conversion the
        // other tests use, so the blanks around it are removed first.
        std::string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        // A text of blanks alone is empty by now, and the search then gives npos, which substr
        // would reject with an exception.
        size_t start = trimmed.find_first_not_of(' ');
        trimmed = start == std::string::npos ? "" : trimmed.substr(start);
        const TDWExactNumericType parsed(trimmed.data(), static_cast<uint32_t>(trimmed.size()), false);
        // A text without a digit, such as a lone sign or point, counts as invalid whatever the
        // constructor makes of it.
        const bool hasDigit = trimmed.find_first_of("0123456789") != std::string::npos;
        if (!parsed.IsValid() || !hasDigit) {
            // An invalid text still adds an entry, so got stays in step with texts.
            got.push_back("invalid");
            continue;
        }
        RecordingConversionListener listener;
        char buffer[256];
        int32_t length = sizeof(buffer);
        ASSERT_TRUE(NumericTypesConversion::ConvertExactNumericToChar(&parsed, 0, buffer, length,
                                                                      &listener, true, false, true));
        // The length went in as the buffer size and came back as the length of the text.
        got.push_back("ok " + std::string(buffer, static_cast<size_t>(length)));
    }
    ExpectOracle("plain", texts, got);
}

TEST(DifferentialTest, DoubleTextAgainstPythonFloat)
{
    // The driver's reader: the oracle is correctly rounded.
    plenth_test::FloatReader reader;
    std::mt19937 random(4242);
    std::vector<std::string> texts;
    std::vector<double> got;
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        // Draws again until the text has a digit and holds neither an x nor a tab.
        do {
            text = NumberText(random, true, 19);
        } while (text.find_first_of("0123456789") == std::string::npos ||
                 text.find_first_of("x\t") != std::string::npos);
        // Only well-formed texts: trim, then refuse blanks and signs inside.
        RecordingConversionListener listener;
        double value = 0;
        int32_t length = 0;
        StringTypesConversion::ConvertCharToApproxNum(text.data(), static_cast<uint32_t>(text.size()),
                                                      &value, length, &listener, true);
        if (!listener.Empty())
            continue;
        // The text is stored only after it was read without a result, so texts and got pair up by
        // index and the oracle sees accepted texts only.
        texts.push_back(text);
        got.push_back(value);
    }
    const std::vector<std::string> expected = AskOracle("double", texts);
    ASSERT_EQ(texts.size(), expected.size());
    size_t compared = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The condition below is a negated comparison so that NaN, for which every ordered
        // comparison is false, is skipped along with the infinities.
        const double want = std::strtod(expected[i].c_str(), nullptr);
        // Subnormals too: they keep their value, and zero its sign.
        if (!(std::fabs(want) <= DBL_MAX))
            continue;
        ++compared;
        // Compares the bits, because == would take 0.0 and -0.0 as equal.
        EXPECT_EQ(0, std::memcmp(&want, &got[i], sizeof(double)))
            << '"' << texts[i] << "\" python " << expected[i];
    }
    // Texts that were refused or out of range are skipped, so without this minimum the test could
    // pass with hardly anything compared.
    EXPECT_GT(compared, 1000u);
}

TEST(DifferentialTest, ApproxTextAgainstPythonDigits)
{
    // The 64-bit generator is needed below, where one draw fills all the bits of a double.
    std::mt19937_64 random(31337);
    std::vector<std::string> lines;
    std::vector<std::string> got;
    for (int i = 0; i < 4000; ++i) {
        double x;
        switch (i % 4) {
        // Random bits reach every exponent, subnormals included. Infinities and NaN are left out;
        // the continue belongs to the for loop, so nothing is added for them.
        case 0: {
            uint64_t bits = random();
            std::memcpy(&x, &bits, sizeof(x));
            if (!std::isfinite(x))
                continue;
            break;
        }
        // A whole number divided by a power of two up to 2^39: exact in binary, often with a long
        // decimal tail.
        case 1: x = std::ldexp(static_cast<double>(random() % 1000000007), -static_cast<int>(random() % 40)); break;
        // Whole numbers from -2000000000 to 1999999999. The cast to a signed type comes before the
        // subtraction, which would otherwise wrap around.
        case 2: x = static_cast<double>(static_cast<int64_t>(random() % 4000000000ULL) - 2000000000); break;
        // Up to three decimals and either sign: 12345 becomes 12.345 or -12.345.
        default: x = (static_cast<double>(random() % 100000) / 1000.0) * ((random() & 1) ? 1 : -1); break;
        }
        // Dividing by 4 first switches the width after each round of the four sources, so every
        // source is tried as float and as double. The parity of i alone would tie each source to
        // one width.
        const bool single = (i / 4) % 2 == 1;
        char text[64];
        int32_t length = sizeof(text);
        RecordingConversionListener listener;
        if (single) {
            const float f = static_cast<float>(x);
            // A finite double can be too large for a float, 1e300 for instance, and is then
            // skipped.
            if (!std::isfinite(f))
                continue;
            ApproxNumTypesConversion::ConvertToChar<TDW_SQL_REAL, true>(&f, 0, text, length, &listener);
            char exact[40];
            // 17 significant digits identify a double exactly, and a float widens to double
            // without loss, so the oracle works on the very value that was formatted.
            std::snprintf(exact, sizeof(exact), "%.17g", static_cast<double>(f));
            lines.push_back(std::string("7 ") + exact);
        } else {
            ApproxNumTypesConversion::ConvertToChar<TDW_SQL_DOUBLE, true>(&x, 0, text, length, &listener);
            char exact[40];
            std::snprintf(exact, sizeof(exact), "%.17g", x);
            // Doubles are marked with 15 where floats have 7, so the oracle can tell the two
            // widths apart.
            lines.push_back(std::string("15 ") + exact);
        }
        ASSERT_TRUE(listener.Empty());
        // The line and its result are added in the same pass, after the last continue, which keeps
        // both lists aligned.
        got.push_back(std::string(text, static_cast<size_t>(length)));
    }
    ExpectOracle("approx_text", lines, got);
}

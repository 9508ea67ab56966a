// The floating-point functors against a Python oracle built on the exact
// Decimal of each binary value (number_oracle.py): random and boundary
// doubles and floats into SQL_C_SLONG, SQL_C_UBIGINT, NUMERIC(38,10),
// NUMERIC(9,2), the DAY and SECOND intervals and the 15- and 7-digit text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "FunctorTestKit.h"

using namespace functor_test;

namespace {

// An empty part between separators is kept, but a trailing separator adds none: "a;;b" gives three
// parts and "a;b;" gives two.
std::vector<std::string> Split(const std::string& in_text, char in_separator)
{
    std::vector<std::string> parts;
    std::stringstream ss(in_text);
    for (std::string part; std::getline(ss, part, in_separator);)
        parts.push_back(part);
    return parts;
}

// One fixed-size target: the value (or "-" after an error) and the posts.
std::string Fixed(TDWType in_source, TDWType in_target, const FunctorConfig& in_config,
                  const void* in_value)
{
    unsigned char buffer[64] = {0};
    RecordingListener listener;
    int32_t length = static_cast<int32_t>(sizeof(buffer));
    FindPair(in_source, in_target)(in_config, in_value, 0, buffer, length, listener);
    // After 22003 the buffer's contents are left out of the comparison. With other posts the value
    // is still rendered and has to match.
    const bool failed = listener.Joined().find("22003") != std::string::npos;
    return (failed ? "-" : Render(in_target, buffer, length)) + "|" + listener.Joined();
}

// Builds one line of seven fields separated by semicolons. Their order has to be the script's,
// since the test compares them by index; the text comes last.
std::string Ours(TDWType in_source, const void* in_value)
{
    FunctorConfig config;
    config.leadingPrecision = 9;
    config.fractionalPrecision = 6;
    std::string out = Fixed(in_source, TDW_C_SLONG, config, in_value) + ";" +
                      Fixed(in_source, TDW_C_UBIGINT, config, in_value) + ";";
    // The same config is changed step by step, so precision 9 and scale 2, set for the second
    // NUMERIC, are still in it for the interval and text calls.
    config.precision = 38;
    config.scale = 10;
    out += Fixed(in_source, TDW_C_NUMERIC, config, in_value) + ";";
    config.precision = 9;
    config.scale = 2;
    out += Fixed(in_source, TDW_C_NUMERIC, config, in_value) + ";";
    // These do not go through Fixed: the struct is rendered even when 22003 was posted, so what
    // the functor leaves there counts too.
    for (TDWType target : {TDW_C_INTERVAL_DAY, TDW_C_INTERVAL_SECOND}) {
        unsigned char buffer[28];
        RecordingListener listener;
        int32_t length = 28;
        FindPair(in_source, target)(config, in_value, 0, buffer, length, listener);
        out += Render(target, buffer, length) + "|" + listener.Joined() + ";";
    }
    char text[64];
    RecordingListener listener;
    int32_t length = static_cast<int32_t>(sizeof(text));
    FindPair(in_source, TDW_C_CHAR)(config, in_value, 0, text, length, listener);
    // Cut by the returned length rather than at a terminator, so a wrong length shows up as a
    // mismatch. The posts of this call are not part of the line.
    return out + std::string(text, static_cast<size_t>(length));
}

// Passes the bit pattern instead of decimal digits, so the script gets exactly the same value, NaN
// and negative zero included. The double 0.5 becomes 3FE0000000000000 and the float 3F000000. V
// and Bits must have the same size.
template <typename V, typename Bits>
std::string Hex(V in_value)
{
    Bits bits;
    std::memcpy(&bits, &in_value, sizeof(bits));
    char text[24];
    std::snprintf(text, sizeof(text), sizeof(Bits) == 4 ? "%08llX" : "%016llX",
                  static_cast<unsigned long long>(bits));
    return text;
}

}  // namespace

TEST(NumberOracleTest, FloatingPointFunctorsAgreeWithExactDecimals)
{
    std::mt19937_64 random(1234);
    // 9223372036854774784 is 2^63 - 1024, the largest double below 2^63, and 18446744073709549568
    // is 2^64 - 2048, the largest below 2^64. Each stands beside the power itself, the first value
    // too big for the integer type.
    std::vector<double> doubles = {0.0, -0.0, 4.9e-324, -DBL_MIN / 2, DBL_MIN, 0.5, 2.5, -2.5,
                                   0.125, 1e15 + 0.5, 9223372036854774784.0, 0x1p63, 0x1p64,
                                   18446744073709549568.0, 2147483647.5, -2147483648.5,
                                   2147483647.0, -2147483648.0, 999999999.5, 999999999.0,
                                   1e9, 0.1, 1.0 / 3, 2.0 / 3, 1e20, -1.5e-7, 1e-300, DBL_MAX,
                                   std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL,
                                   1234567.891, 9999999.995, 0.000123456789012345678};
    std::vector<float> floats = {0.0f, -0.0f, 1e-45f, 0.5f, 2147483520.0f, 2147483648.0f,
                                 4294967040.0f, 1e9f, 3.14159274f, 16777216.0f, 1e10f, 1e-8f,
                                 123.456f, -0.1f, FLT_MAX, std::numeric_limits<float>::quiet_NaN(),
                                 HUGE_VALF, -HUGE_VALF};
    std::uniform_int_distribution<int> exponent(-40, 70);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    while (doubles.size() < 3000) {
        // Each turn adds one value, so the size modulo 3 rotates through the three sources. Raw
        // bits reach NaN, infinities and subnormals; the eighths of the last branch give exact
        // ties, as 1000001 / 8 = 125000.125 lies midway between two cents.
        if (doubles.size() % 3 == 0) {
            const uint64_t bits = random();
            double d;
            std::memcpy(&d, &bits, sizeof(d));
            doubles.push_back(d);
        } else if (doubles.size() % 3 == 1) {
            doubles.push_back(std::ldexp(unit(random), exponent(random)));
        } else {
            // Values near ties of the 15-digit text and of the cent.
            doubles.push_back(std::round(unit(random) * 1e6) / 8.0);
        }
    }
    while (floats.size() < 1500) {
        const uint32_t bits = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        // Halving the exponent gives scales from 2^-20 to 2^35, so the scaled floats lie on both
        // sides of the 32-bit limits.
        floats.push_back(floats.size() % 2 ? f : static_cast<float>(std::ldexp(unit(random), exponent(random) / 2)));
    }
    std::vector<std::string> lines;
    std::vector<std::string> ours;
    for (double d : doubles) {
        lines.push_back("D " + Hex<double, uint64_t>(d));
        ours.push_back(Ours(TDW_SQL_DOUBLE, &d));
        // Only the DOUBLE result goes to the oracle; FLOAT is covered by having to give the
        // identical line.
        EXPECT_EQ(ours.back(), Ours(TDW_SQL_FLOAT, &d));
    }
    for (float f : floats) {
        lines.push_back("R " + Hex<float, uint32_t>(f));
        ours.push_back(Ours(TDW_SQL_REAL, &f));
    }
    const std::vector<std::string> oracle = RunOracle("python3 '" FUNCTOR_NUMBER_ORACLE "'", lines);
    ASSERT_EQ(lines.size(), oracle.size());
    int mismatches = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> want = Split(oracle[i], ';');
        const std::vector<std::string> got = Split(ours[i], ';');
        ASSERT_EQ(7u, want.size()) << oracle[i];
        ASSERT_EQ(7u, got.size()) << ours[i];
        // The first six fields must match exactly. The seventh is a list of accepted texts,
        // separated by bars, and is checked after this loop.
        for (size_t f = 0; f < 6; ++f) {
            // The counter goes up only on a mismatch, and the first 39 are printed.
            if (want[f] != got[f] && ++mismatches < 40)
                ADD_FAILURE() << lines[i] << " field " << f << ": oracle " << want[f] << ", ours "
                              << got[f];
        }
        const std::vector<std::string> texts = Split(want[6], '|');
        if (std::find(texts.begin(), texts.end(), got[6]) == texts.end() && ++mismatches < 40)
            ADD_FAILURE() << lines[i] << " text: oracle " << want[6] << ", ours " << got[6];
    }
    // Reports the full count, including the mismatches that were not printed.
    EXPECT_EQ(0, mismatches);
}

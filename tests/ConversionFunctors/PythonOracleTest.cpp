// Texts that the double functors accept, narrow and UTF-16LE, against
// Python's float() bit for bit (the oracle of the conversion tests).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "../Conversions/NumberTextGenerator.h"
#include "FunctorTestKit.h"
#include "FloatReader.h"

using namespace functor_test;

namespace {

std::vector<std::string> PythonDoubles(const std::vector<std::string>& in_texts)
{
    return RunOracle("python3 '" FUNCTOR_ORACLE "' double", in_texts);
}

}  // namespace

TEST(PythonOracleTest, DoubleFunctorsAgreeWithFloat)
{
    // The driver's reader: the oracle is correctly rounded.
    plenth_test::FloatReader reader;
    // The fixed seed repeats the same sequence of random numbers, so a failing text comes up again
    // on the next run.
    std::mt19937 random(4242);
    std::vector<std::string> texts;
    std::vector<double> narrow;
    std::vector<double> wide;
    // The loop counts accepted texts. One that the narrow functor posts anything for is dropped,
    // which leaves 3000 texts that all have a value to compare.
    while (texts.size() < 3000) {
        const std::string text = conv_test::NumberText(random, true, 20);
        FunctorConfig config;
        double value = 0;
        RecordingListener listener;
        int32_t length = 8;
        FindPair(TDW_SQL_CHAR, TDW_C_DOUBLE)(config, text.data(), static_cast<int32_t>(text.size()),
                                            &value, length, listener);
        if (listener.Joined() != "-" || text.find('\t') != std::string::npos)
            continue;
        const std::string utf16 = Encode(text, ENC_UTF_16LE);
        double wideValue = 0;
        // The listener already holds "-" from the narrow call and is used again, so the check
        // below fails if the wide call posts anything for a text the narrow one accepted.
        FindPair(TDW_SQL_WVARCHAR, TDW_C_DOUBLE)(config, utf16.data(),
                                                static_cast<int32_t>(utf16.size()), &wideValue,
                                                length, listener);
        EXPECT_EQ("-", listener.Joined()) << text;
        texts.push_back(text);
        narrow.push_back(value);
        wide.push_back(wideValue);
    }
    const std::vector<std::string> python = PythonDoubles(texts);
    // The counts must match before the loop pairs answers with texts by index.
    ASSERT_EQ(texts.size(), python.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const double want = std::strtod(python[i].c_str(), nullptr);
        // Comparing bytes tells -0 from 0, which == would treat as equal.
        EXPECT_EQ(0, std::memcmp(&want, &narrow[i], sizeof(double))) << texts[i];
        EXPECT_EQ(0, std::memcmp(&want, &wide[i], sizeof(double))) << texts[i];
    }
}

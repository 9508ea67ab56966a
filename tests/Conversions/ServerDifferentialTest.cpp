// The text readers and the exact-number text against PostgreSQL 15: ::float8
// bit for bit, and numeric::text for plain decimal texts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ConversionTestSupport.h"
#include "NumberTextGenerator.h"
#include "ServerQuery.h"
#include "TestEnv.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "FloatReader.h"

using namespace Talvik::Support;
using namespace conv_test;

namespace {

// Cuts blanks from both ends, and only blanks: a tab stays. For "  12 " the first kept index is 2
// and the last 3, so two characters are returned. A text of nothing but blanks becomes empty.
std::string Trimmed(const std::string& in_text)
{
    const size_t start = in_text.find_first_not_of(' ');
    if (start == std::string::npos)
        return "";
    return in_text.substr(start, in_text.find_last_not_of(' ') - start + 1);
}

// The server's text of each value cast to in_type.
std::vector<std::string> ServerTexts(const std::vector<std::string>& in_texts, const char* in_type)
{
    // The expression is applied to each value under the name x, for example (x::float8)::text.
    return ServerValues(in_texts, "(x::" + std::string(in_type) + ")::text");
}

}  // namespace

// Generated texts that cause a notice are skipped, and so are zeros, subnormals and NaN, until
// 3000 are left. The seed is fixed, so each run draws the same texts.
TEST(ServerDifferentialTest, DoubleTextAgainstFloat8)
{
    // The driver's reader: the server's float8 is correctly rounded.
    plenth_test::FloatReader reader;
    std::mt19937 random(515);
    std::vector<std::string> texts;
    std::vector<double> ours;
    while (texts.size() < 3000) {
        const std::string text = Trimmed(NumberText(random, true, 19));
        RecordingConversionListener listener;
        double value = 0;
        int32_t length = 0;
        StringTypesConversion::ConvertCharToApproxNum(text.data(), static_cast<uint32_t>(text.size()),
                                                      &value, length, &listener, true);
        // The normal range only: the server refuses what underflows.
        if (!listener.Empty() || !(std::fabs(value) >= DBL_MIN))
            continue;
        // Text and value are appended together, so one index finds both, and the server's answer
        // as well.
        texts.push_back(text);
        ours.push_back(value);
    }
    const std::vector<std::string> server = ServerTexts(texts, "float8");
    // The loop indexes the server's list by our own, so a differing size has to end the test here.
    ASSERT_EQ(texts.size(), server.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const double theirs = std::strtod(server[i].c_str(), nullptr);
        // The bytes are compared without a tolerance, so a difference in the last bit of the
        // result fails.
        EXPECT_EQ(0, std::memcmp(&theirs, &ours[i], sizeof(double)))
            << texts[i] << " server " << server[i];
    }
}

// Numeric text keeps the zero before the point and the zeros after it, so the conversion runs with
// keepZero true and truncateZero false: 0.50 must stay "0.50".
TEST(ServerDifferentialTest, ExactTextAgainstNumericText)
{
    std::mt19937 random(616);
    std::vector<std::string> texts;
    std::vector<std::string> ours;
    while (texts.size() < 3000) {
        const std::string text = Trimmed(NumberText(random, false, 24));
        if (text.find_first_of("0123456789") == std::string::npos)
            continue;
        const TDWExactNumericType value(text.data(), static_cast<uint32_t>(text.size()), false);
        if (!value.IsValid())
            continue;
        RecordingConversionListener listener;
        // At most 24 whole digits and 7 fraction digits are generated, so 128 bytes leave ample
        // room and no text is cut.
        char buffer[128];
        int32_t length = sizeof(buffer);
        ASSERT_TRUE(NumericTypesConversion::ConvertExactNumericToChar(&value, 0, buffer, length,
                                                                      &listener, true, false, true));
        texts.push_back(text);
        ours.emplace_back(buffer, static_cast<size_t>(length));
    }
    const std::vector<std::string> server = ServerTexts(texts, "numeric");
    ASSERT_EQ(texts.size(), server.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(server[i], ours[i]) << texts[i];
}

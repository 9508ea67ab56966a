// Generated number texts into SQL integers of every width and into
// NUMERIC(p,s), narrow and UTF-16LE, against Python's decimal module (the
// oracle of the conversion tests): an error wherever a digit would be lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "../Conversions/NumberTextGenerator.h"
#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

namespace functor_test {
namespace {

std::vector<std::string> Oracle(const std::string& in_mode, const std::vector<std::string>& in_lines)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/ctosql_oracle_" +
                             std::to_string(getpid());
    {
        std::ofstream out(base + ".in", std::ios::binary);
        for (const std::string& t : in_lines)
            out << t << '\n';
    }
    const std::string command = "python3 '" FUNCTOR_ORACLE "' " + in_mode + " '" + base +
                                ".in' '" + base + ".out'";
    EXPECT_EQ(0, std::system(command.c_str()));
    std::vector<std::string> answers;
    std::ifstream in(base + ".out");
    for (std::string line; std::getline(in, line);)
        answers.push_back(line);
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return answers;
}

// The functor's outcome in the oracle's words.
template <TDWType C, TDWType S, typename T>
std::string IntegerOutcome(const std::string& in_text)
{
    CToSqlFunctor<C, S> f;
    if constexpr (C == TDW_C_WCHAR)
        f.m_sourceEncoding = ENC_UTF_16LE;
    T value = 0;
    const std::string source = C == TDW_C_WCHAR ? Encode(in_text, ENC_UTF_16LE) : in_text;
    const CToSqlOutcome o = CallCToSql(f, source, sizeof(T), &value);
    const std::string number = std::to_string(value);
    if (o.posts == "-")
        return "ok " + number;
    if (o.posts == "22001")
        return "fract " + number;
    if (o.posts == "22003/0")
        return "above";
    if (o.posts == "22003/1")
        return "below";
    if (o.posts == "22018")
        return "invalid";
    return o.posts;
}

template <TDWType C>
std::string AllIntegers(const std::string& in_text)
{
    return IntegerOutcome<C, TDW_SQL_STINYINT, signed char>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_UTINYINT, unsigned char>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_SSMALLINT, short>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_USMALLINT, unsigned short>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_SINTEGER, int>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_UINTEGER, unsigned int>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_SBIGINT, long long>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_UBIGINT, unsigned long long>(in_text);
}

TEST(CToSqlOracle, IntegersAgreeWithDecimal)
{
    std::mt19937 random(2828);
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        std::string text = conv_test::NumberText(random, random() % 4 == 0, 22);
        if (text.find_first_of("\t\n") != std::string::npos)
            continue;
        texts.push_back(text);
    }
    const std::vector<std::string> want = Oracle("integer", texts);
    ASSERT_EQ(texts.size(), want.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(want[i], AllIntegers<TDW_C_CHAR>(texts[i])) << texts[i];
        EXPECT_EQ(want[i], AllIntegers<TDW_C_WCHAR>(texts[i])) << texts[i];
    }
}

template <TDWType C>
std::string NumericOutcome(int16_t in_precision, int16_t in_scale, const std::string& in_text)
{
    CToSqlFunctor<C, TDW_SQL_NUMERIC> f;
    if constexpr (C == TDW_C_WCHAR)
        f.m_sourceEncoding = ENC_UTF_16LE;
    f.m_precision = in_precision;
    f.m_scale = in_scale;
    TDWExactNumericType value;
    const std::string source = C == TDW_C_WCHAR ? Encode(in_text, ENC_UTF_16LE) : in_text;
    const CToSqlOutcome o =
        CallCToSql(f, source, static_cast<int32_t>(sizeof(value)), &value);
    if (o.posts == "-") {
        std::string text = value.ToString(true);
        return "ok " + text;
    }
    if (o.posts == "22003/0")
        return "above";
    if (o.posts == "22003/1")
        return "below";
    if (o.posts == "22018")
        return "invalid";
    return o.posts;
}

TEST(CToSqlOracle, NumericAgreesWithDecimal)
{
    std::mt19937 random(2929);
    std::vector<std::string> lines;
    std::vector<std::pair<int16_t, int16_t>> kinds;
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        const std::string text = conv_test::NumberText(random, random() % 4 == 0, 24);
        if (text.find_first_of("\t\n") != std::string::npos)
            continue;
        const int16_t precision = static_cast<int16_t>(1 + random() % 38);
        const int16_t scale = static_cast<int16_t>(random() % (precision + 1));
        kinds.emplace_back(precision, scale);
        texts.push_back(text);
        lines.push_back(std::to_string(precision) + " " + std::to_string(scale) + " " + text);
    }
    const std::vector<std::string> want = Oracle("numeric", lines);
    ASSERT_EQ(texts.size(), want.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(want[i], NumericOutcome<TDW_C_CHAR>(kinds[i].first, kinds[i].second, texts[i]))
            << lines[i];
        EXPECT_EQ(want[i], NumericOutcome<TDW_C_WCHAR>(kinds[i].first, kinds[i].second, texts[i]))
            << lines[i];
    }
}

}  // namespace
}  // namespace functor_test

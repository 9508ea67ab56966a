/*
 * Checks which integer casts TALVIK_NUMBER_CAST refuses and what the exception then reports.
 * CastFailure runs one cast and returns the message parameters, so an empty vector means that the
 * value passed. The release form is tested in a child process, because it ends the process instead
 * of throwing.
 */
#include <gtest/gtest.h>

#include <climits>

#include "MockMessageSource.h"
#include "ErrorException.h"
#include "TalvikNumberCast.h"

using namespace Talvik::Support;

namespace {

// The parameters of the thrown failure, or empty when nothing was thrown.
template <typename T, typename S>
std::vector<std::string> CastFailure(S in_value)
{
    // The macro expands inside this helper, so the reported function is "CastFailure" whichever
    // test calls it.
    try {
        (void)TALVIK_NUMBER_CAST(T, in_value);
    } catch (const ErrorException& e) {
        // Checked here once, so that each refused cast in the tests below is also held to the same
        // state, component, key and row.
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        EXPECT_EQ("NumberCastError", U8(e.GetMessageKeyOrText()));
        EXPECT_EQ(-1, e.GetRowNumber());
        std::vector<std::string> out;
        for (const auto& p : e.GetMessageParams())
            out.push_back(U8(p));
        return out;
    }
    return {};
}

const char* kNegative = "trying to assign a negative number to an unsigned type.";
const char* kMinimum = "due to being outside the minimum bound of the new type.";
const char* kMaximum = "due to being outside the maximum bound of the new type.";
const char* kBound = "due to being outside the bound of the new type.";

}  // namespace

TEST(NumberCastTest, FailedChecks)
{
    // The order is value, source type, target type, failed check, function, line, file. The type
    // names are those of typeid under GCC and Clang: "j" is unsigned int, "i" is int, "y" is
    // unsigned long long.
    auto p = CastFailure<int>(3000000000u);
    ASSERT_EQ(7u, p.size());
    EXPECT_EQ("3000000000", p[0]);
    EXPECT_EQ("j", p[1]);
    EXPECT_EQ("i", p[2]);
    EXPECT_EQ(kMaximum, p[3]);
    EXPECT_EQ("CastFailure", p[4]);
    EXPECT_GT(std::stoi(p[5]), 0);
    EXPECT_NE(std::string::npos, p[6].find("NumberCastTest.cpp"));

    // at() throws on an empty vector, so a cast that wrongly passes fails the test instead of
    // reading out of range.
    EXPECT_EQ(kNegative, CastFailure<unsigned int>(-1).at(3));
    // The text depends on what the value turns into. 40000 becomes -25536 as a short, a changed
    // sign, so it reports the maximum; -40000 becomes 25536 and reports the minimum. -70000
    // becomes -4464, same sign but another value, and reports the plain bound.
    EXPECT_EQ(kMaximum, CastFailure<short>(40000).at(3));
    EXPECT_EQ(kMinimum, CastFailure<short>(-40000).at(3));
    EXPECT_EQ(kBound, CastFailure<short>(-70000).at(3));
    EXPECT_EQ(kBound, CastFailure<int>(4294967301ULL).at(3));
    EXPECT_EQ(kMaximum, CastFailure<int>(2147483648ULL).at(3));
    EXPECT_EQ(kBound, CastFailure<unsigned int>(4294967296ULL).at(3));
    EXPECT_EQ("y", CastFailure<unsigned int>(4294967296ULL).at(1));
    // A signed char must be printed as a number, not as a character.
    EXPECT_EQ("-1", CastFailure<unsigned short>(static_cast<signed char>(-1)).at(0));
}

TEST(NumberCastTest, SurvivingValuesPass)
{
    EXPECT_TRUE(CastFailure<unsigned long>(4294967295u).empty());
    EXPECT_TRUE(CastFailure<int>(INT_MIN).empty());
    EXPECT_TRUE(CastFailure<long long>(-5).empty());
    EXPECT_TRUE(CastFailure<unsigned char>(255).empty());
    EXPECT_EQ(-25536 + 25536, TALVIK_NUMBER_CAST(short, 0));
    EXPECT_EQ(32767, TALVIK_NUMBER_CAST(short, 32767));
    unsigned long long big = 4294967295ULL;
    EXPECT_EQ(4294967295u, TALVIK_NUMBER_CAST(unsigned int, big));
    EXPECT_EQ(7u, TALVIK_NUMBER_CAST_RELEASE(unsigned int, 7));
}

TEST(NumberCastDeathTest, ReleaseBehaviourEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)TALVIK_NUMBER_CAST_RELEASE(int, 3000000000u),
                 "The cast failed: source value: \\(3000000000\\), source type: \\(j\\), destination "
                 "type: \\(i\\)\\. Failed Check: \\(due to being outside the maximum bound of the new "
                 "type\\.\\)\\.");
}

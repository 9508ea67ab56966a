// Text at the ODBC boundary: wide into plain, plain into wide, a task's
// private copy, the information-type kinds, and random rounds of all of them
// under the sanitizers.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <random>
#include <string>
#include <vector>

#include "BoundaryTextFuzz.h"
#include "CInterfaceUtilities.h"
#include "OdbcTestUtil.h"

namespace {

using Talvik::ODBC::CInterfaceUtilities;
using Talvik::Support::AutoArrayPtr;
using Talvik::Support::ErrorException;

std::vector<SQLWCHAR> Wide(const std::string& in_text)
{
    std::vector<SQLWCHAR> out(in_text.begin(), in_text.end());
    out.push_back(0);
    return out;
}

class BoundaryTextTest : public ::testing::Test {
protected:
    void SetUp() override { plenth_test::InitUtf16Platform(); }
};

TEST_F(BoundaryTextTest, WideIntoPlainCutsTerminatesAndReportsTheFullLength)
{
    const std::vector<SQLWCHAR> abc = Wide("abc");
    struct Case {
        int32_t capacity;
        const char* text;
        bool truncated;
    } cases[] = {{3, "ab", true}, {4, "abc", false}, {1, "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::vector<SQLCHAR> out(size_t(c.capacity) + 1, '#');
        int32_t length = -1;
        bool truncated = !c.truncated;
        CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(abc.data(), SQL_NTS, out.data(), c.capacity,
                                                                  &length, false, Talvik::Support::ENC_UTF_8,
                                                                  truncated);
        EXPECT_EQ(3, length);
        EXPECT_EQ(c.truncated, truncated);
        EXPECT_STREQ(c.text, reinterpret_cast<char*>(out.data()));
        EXPECT_EQ('#', out[size_t(c.capacity)]);
    }
    // A zero unit inside the given length ends the text; a null output reports nothing.
    std::vector<SQLWCHAR> inner = Wide("abcde");
    inner[2] = 0;
    SQLCHAR out[8];
    int32_t length = -1;
    bool truncated = true;
    CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(inner.data(), 5, out, 8, &length, false,
                                                              Talvik::Support::ENC_UTF_8, truncated);
    EXPECT_EQ(2, length);
    length = -1;
    CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(abc.data(), SQL_NTS, nullptr, 8, &length, false,
                                                              Talvik::Support::ENC_UTF_8, truncated);
    EXPECT_EQ(-1, length);
}

TEST_F(BoundaryTextTest, LongTextsNeitherWrapNorOverrun)
{
    const std::vector<SQLWCHAR> text = Wide(std::string(40000, 'q'));
    std::vector<SQLCHAR> out(40001);
    int32_t length = -1;
    bool truncated = true;
    CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(text.data(), SQL_NTS, out.data(), 40001, &length,
                                                              false, Talvik::Support::ENC_UTF_8, truncated);
    EXPECT_EQ(40000, length);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(0, out[40000]);
}

TEST_F(BoundaryTextTest, PlainIntoWide)
{
    const SQLCHAR ten[] = "0123456789";
    SQLWCHAR out[5] = {9, 9, 9, 9, 9};
    bool truncated = false;
    EXPECT_EQ(3, CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(ten, 10, out, 4, false, truncated));
    EXPECT_TRUE(truncated);
    EXPECT_EQ("012", plenth_test::Narrow(out));
    EXPECT_EQ(9, out[4]);
    truncated = false;
    EXPECT_EQ(0, CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(ten, 10, out, 0, false, truncated));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(0, CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(nullptr, 10, out, 4, false, truncated));
}

TEST_F(BoundaryTextTest, PrivateCopyOfWideText)
{
    AutoArrayPtr<unsigned char> copy;
    const std::vector<SQLWCHAR> eight = Wide("abcdefgh");
    EXPECT_EQ(8, CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(eight.data(), SQL_NTS, copy));
    EXPECT_EQ(16u, copy.GetLength());
    unsigned char* array = copy.Get();
    const std::vector<SQLWCHAR> other = Wide("hgfedcba");
    EXPECT_EQ(8, CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(other.data(), 8, copy));
    EXPECT_EQ(array, copy.Get()) << "the same byte length reuses the array";
    EXPECT_EQ('h', copy.Get()[0]);
    EXPECT_EQ(0, CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(other.data(), 0, copy));
    // A null text stays null; a negative length other than SQL_NTS is refused.
    EXPECT_EQ(0, CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(nullptr, 5, copy));
    EXPECT_EQ(nullptr, copy.Get());
    try {
        CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(eight.data(), -5, copy);
        ADD_FAILURE() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_EQ(Talvik::Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, e.GetStateKey());
    }
}

TEST_F(BoundaryTextTest, InformationTypeKinds)
{
    using namespace Talvik::Support;
    EXPECT_EQ(ATTR_UINT32, CInterfaceUtilities::GetInfoSqlType(10001));
    EXPECT_EQ(ATTR_WSTRING, CInterfaceUtilities::GetInfoSqlType(171));
    EXPECT_EQ(ATTR_UINT_NATIVE, CInterfaceUtilities::GetInfoSqlType(SQL_DRIVER_HDBC));
    EXPECT_EQ(ATTR_INT16, CInterfaceUtilities::GetInfoSqlType(12));
    EXPECT_EQ(ATTR_UINT16, CInterfaceUtilities::GetInfoSqlType(10005));
    for (SQLUSMALLINT outside : {174, 9999, 10006, 10020, 10026})
        EXPECT_THROW(CInterfaceUtilities::GetInfoSqlType(outside), ErrorException) << outside;
}

// Random rounds of every copy; the sanitizers report a write outside a buffer.
TEST_F(BoundaryTextTest, RandomRoundsStayInsideTheirBuffers)
{
    std::mt19937 random(47);
    std::vector<uint8_t> data(512);
    for (int round = 0; round < 3000; ++round) {
        for (uint8_t& b : data)
            b = uint8_t(random());
        plenth_test::BoundaryTextRound(data.data(), data.size());
    }
}

}  // namespace

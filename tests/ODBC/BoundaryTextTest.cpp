// Text at the ODBC boundary: wide into plain, plain into wide, a task's
// private copy and its delivery, the information-type kinds, and random
// rounds of all of them.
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

// A task's wide result into the application's buffer (UTF-16: two bytes a
// code unit), in characters and in bytes, with and without a terminator.
TEST_F(BoundaryTextTest, TaskResultIntoTheApplicationsBuffer)
{
    AutoArrayPtr<unsigned char> copy;
    const std::vector<SQLWCHAR> hello = Wide("hello");
    // The ODBC object writes the text with its terminator into the copy.
    ASSERT_EQ(6, CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(hello.data(), 6, copy));
    struct Case {
        int32_t capacity;
        bool inBytes;
        bool terminator;
        const char* delivered;  // the text before the first zero unit
        int32_t zeroAt;         // code unit holding the terminator, -1 none
        bool truncated;
    };
    const Case cases[] = {
        {6, false, true, "hello", 5, false},
        {5, false, true, "hell", 4, true},
        {5, false, false, "hello", -1, false},
        {3, false, false, "hel", -1, true},
        {12, true, true, "hello", 5, false},
        {10, true, true, "hell", 4, true},
        {10, true, false, "hello", -1, false},
        {1, false, true, "", 0, true},
    };
    for (const Case& c : cases) {
        const int32_t length = c.inBytes ? 10 : 5;
        std::vector<SQLWCHAR> out(8, SQLWCHAR('#'));
        bool truncated = !c.truncated;
        CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(copy, length, out.data(), c.capacity,
                                                               c.inBytes, truncated, c.terminator);
        const std::string text = c.delivered;
        EXPECT_EQ(c.truncated, truncated) << c.capacity << " " << c.inBytes;
        for (size_t i = 0; i < text.size(); ++i)
            EXPECT_EQ(SQLWCHAR(text[i]), out[i]) << c.capacity << " " << c.inBytes << " unit " << i;
        const size_t end = text.size() + (c.zeroAt >= 0 ? 1 : 0);
        if (c.zeroAt >= 0) {
            EXPECT_EQ(0, out[size_t(c.zeroAt)]) << c.capacity << " " << c.inBytes;
        }
        // Nothing past what was delivered.
        for (size_t i = end; i < out.size(); ++i)
            EXPECT_EQ(SQLWCHAR('#'), out[i]) << c.capacity << " " << c.inBytes << " unit " << i;
    }
    // The bytes form cuts inside a code unit; one byte has no room for the
    // terminator and gets nothing; a null buffer only reports.
    std::vector<SQLWCHAR> out(8, SQLWCHAR('#'));
    bool truncated = false;
    CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(copy, 10, out.data(), 5, true, truncated, false);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(SQLWCHAR('h'), out[0]);
    EXPECT_EQ(SQLWCHAR('e'), out[1]);
    EXPECT_EQ(unsigned('l'), unsigned(reinterpret_cast<unsigned char*>(out.data())[4]));
    EXPECT_EQ(unsigned('#'), unsigned(reinterpret_cast<unsigned char*>(out.data())[6]));
    std::vector<SQLWCHAR> small(2, SQLWCHAR('#'));
    truncated = false;
    CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(copy, 10, small.data(), 1, true, truncated, true);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(SQLWCHAR('#'), small[0]);
    truncated = false;
    CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(copy, 5, nullptr, 6, false, truncated, true);
    EXPECT_TRUE(truncated);
}

TEST_F(BoundaryTextTest, InformationTypeKinds)
{
    using namespace Talvik::Support;
    EXPECT_EQ(ATTR_UINT32, CInterfaceUtilities::GetInfoSqlType(10001));
    EXPECT_EQ(ATTR_WSTRING, CInterfaceUtilities::GetInfoSqlType(171));
    EXPECT_EQ(ATTR_UINT_NATIVE, CInterfaceUtilities::GetInfoSqlType(SQL_DRIVER_HDBC));
    EXPECT_EQ(ATTR_INT16, CInterfaceUtilities::GetInfoSqlType(12));
    EXPECT_EQ(ATTR_UINT16, CInterfaceUtilities::GetInfoSqlType(10005));
    // Outside the table: HY096 (information type out of range), as the wide
    // form refuses it, with the key of the refusal.
    for (SQLUSMALLINT outside : {174, 9999, 10006, 10020, 10026}) {
        try {
            CInterfaceUtilities::GetInfoSqlType(outside);
            ADD_FAILURE() << outside << " was taken";
        } catch (const ErrorException& e) {
            EXPECT_EQ(DIAG_INVALID_INFO_TYPE, e.GetStateKey()) << outside;
            EXPECT_EQ("InvalidGetInfoField", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8)) << outside;
        }
    }
}

// Random rounds of every copy: each keeps to its buffer and its results.
TEST_F(BoundaryTextTest, RandomRoundsStayInsideTheirBuffers)
{
    std::mt19937 random(47);
    std::vector<uint8_t> data(512);
    for (int round = 0; round < 3000; ++round) {
        for (uint8_t& b : data)
            b = uint8_t(random());
        const std::string broken = plenth_test::BoundaryTextRound(data.data(), data.size());
        ASSERT_EQ("", broken) << "round " << round;
    }
}

}  // namespace

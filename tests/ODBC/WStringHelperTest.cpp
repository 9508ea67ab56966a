/*
 * Checks how ExtractWStringForODBCReturnValue copies a wide string into an application's buffer
 * and what it reports through the length cell, the truncation flag and the diagnostic listener.
 * The table test goes through the fixture's Copy, while the other tests call the helper directly
 * for null buffers, negative lengths and 16-bit cells. The fixture's DiagManager serves as the
 * listener, so its record count shows whether a cut was posted, and the table test has to clear it
 * before each row.
 */
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>
#include <vector>

#include "DiagManager.h"
#include "OdbcTestUtil.h"
#include "SupportException.h"
#include "TalvikWStringHelper.h"
#include "TestMessageSource.h"

using namespace Talvik::Support;
using Talvik::ODBC::DiagManager;
using Talvik::ODBC::TalvikWStringHelper;
using plenth_test::Narrow;

namespace {

class WStringHelperTest : public ::testing::Test {
protected:
    void SetUp() override { plenth_test::InitUtf16Platform(); }

    // Copies into a buffer of in_length (characters or bytes), filled with
    // 0xffff first; answers the truncation flag.
    bool Copy(const talvik_wstring& in_value, bool in_inChars, SQLINTEGER in_length,
              SQLINTEGER* out_length, std::vector<SQLWCHAR>& out_buffer)
    {
        // The 32 units are more than any length the table passes, and the helper is told
        // in_length, not 32. Units it leaves alone keep 0xffff.
        out_buffer.assign(32, 0xffff);
        // Starts as true, so an answer of false proves that the helper set the flag.
        bool truncated = true;
        TalvikWStringHelper::ExtractWStringForODBCReturnValue(
            in_value, in_inChars, out_buffer.data(), in_length, out_length, &m_diag, &truncated);
        return truncated;
    }

    // Must stay declared before m_diag, which is constructed from it; members are built in the
    // order of declaration.
    plenth_test::TestMessageSource m_source;
    DiagManager m_diag{m_source};
};

}  // namespace

TEST_F(WStringHelperTest, LengthRulesTable)
{
    struct Case {
        const char* m_name;
        const char* m_value;  // null: the NULL string
        bool m_inChars;
        SQLINTEGER m_length;
        const char* m_written;  // null: nothing written
        bool m_truncated;
        // Counted in the unit that m_inChars picks and without the terminator: "abc" is 3
        // characters or 6 bytes.
        SQLINTEGER m_fullLength;
    };
    // Five bytes hold two whole units; one goes to the terminator, so "a" is written and the full
    // length stays 6. A length of zero counts as a cut even for an empty value, because the
    // terminator has no room either.
    const Case cases[] = {
        {"room for value and terminator", "abc", true, 4, "abc", false, 3},
        {"no room for the terminator", "abc", true, 3, "ab", true, 3},
        {"zero length", "abc", true, 0, nullptr, true, 3},
        {"zero length of an empty value", "", true, 0, nullptr, true, 0},
        {"bytes: whole units only", "abc", false, 5, "a", true, 6},
        {"bytes: exact", "abc", false, 8, "abc", false, 6},
        {"NULL value", nullptr, true, 1, "", false, 0},
    };
    for (const Case& c : cases) {
        m_diag.Clear();
        // A default-constructed string is the NULL string, which differs from one built from "".
        // NULL is written as a bare terminator with length 0.
        const talvik_wstring value = c.m_value ? talvik_wstring(c.m_value) : talvik_wstring();
        std::vector<SQLWCHAR> buffer;
        // No row expects -7, so a cell that was never written shows up as a failure.
        SQLINTEGER length = -7;
        const bool truncated = Copy(value, c.m_inChars, c.m_length, &length, buffer);
        EXPECT_EQ(truncated, c.m_truncated) << c.m_name;
        EXPECT_EQ(length, c.m_fullLength) << c.m_name;
        if (c.m_written)
            EXPECT_EQ(Narrow(buffer.data()), c.m_written) << c.m_name;
        else
            EXPECT_EQ(buffer[0], 0xffff) << c.m_name;
        // A cut copy posts 01004 on the listener.
        ASSERT_EQ(m_diag.GetNumberOfRecords(), c.m_truncated ? 1 : 0) << c.m_name;
        if (c.m_truncated) {
            SQLWCHAR state[6];
            m_diag.SQLGetDiagRecW(1, state, nullptr, nullptr, 0, nullptr);
            EXPECT_EQ(Narrow(state), "01004");
        }
    }
}

TEST_F(WStringHelperTest, NullBufferOnlyGivesTheLength)
{
    for (bool inChars : {true, false}) {
        bool truncated = true;
        SQLSMALLINT length = 0;
        // The length of -1 is accepted here because there is no buffer for it to describe. "hello"
        // gives 5 characters or 10 bytes, with no cut reported.
        TalvikWStringHelper::ExtractWStringForODBCReturnValue(talvik_wstring("hello"), inChars,
                                                              nullptr, SQLSMALLINT(-1), &length,
                                                              &m_diag, &truncated);
        EXPECT_FALSE(truncated);
        EXPECT_EQ(length, inChars ? 5 : 10);
    }
    EXPECT_EQ(m_diag.GetNumberOfRecords(), 0);
}

TEST_F(WStringHelperTest, NegativeLengthWithABufferIsRefused)
{
    std::vector<SQLWCHAR> buffer(8, 0xffff);
    SQLSMALLINT length = 42;
    EXPECT_THROW(TalvikWStringHelper::ExtractWStringForODBCReturnValue(
                     talvik_wstring("x"), true, buffer.data(), SQLSMALLINT(-1), &length, &m_diag,
                     static_cast<bool*>(nullptr)),
                 InvalidArgumentException);
    // The refusal comes before anything is written: the length cell and the buffer keep the values
    // set above.
    EXPECT_EQ(length, 42);
    EXPECT_EQ(buffer[0], 0xffff);
    // Without listener or flag a cut copy is silent.
    TalvikWStringHelper::ExtractWStringForODBCReturnValue(
        talvik_wstring("xyz"), true, buffer.data(), SQLSMALLINT(2), &length, nullptr, nullptr);
    // Two characters of room leave one for the value and one for the terminator.
    EXPECT_EQ(Narrow(buffer.data()), "x");
    EXPECT_EQ(m_diag.GetNumberOfRecords(), 0);
}

// The low 16 bits of 40000 read as a negative length; the cell saturates
// instead, so a cut value never looks as if it fitted.
TEST_F(WStringHelperTest, SixteenBitLengthCellSaturates)
{
    const talvik_wstring value(std::string(40000, 'a'));
    SQLSMALLINT length = 0;
    TalvikWStringHelper::ExtractWStringForODBCReturnValue(value, true, nullptr, SQLSMALLINT(0),
                                                          &length, nullptr, nullptr);
    // 40000 - 65536 is -25536, which is what plain narrowing would store; 32767 is the largest
    // SQLSMALLINT.
    EXPECT_EQ(length, 32767);
    // The same value with a 32-bit cell reports 40000, so the cap follows the type of the cell and
    // not the string.
    SQLINTEGER wide = 0;
    TalvikWStringHelper::ExtractWStringForODBCReturnValue(value, true, nullptr, SQLINTEGER(0), &wide,
                                                          nullptr, nullptr);
    EXPECT_EQ(wide, 40000);
}

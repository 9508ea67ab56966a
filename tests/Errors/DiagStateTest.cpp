/*
 * Pins the numbering of DiagState and the five-character texts that SQLState gives for it. A table
 * indexed by state number checks the whole range. Smaller tables then tie single enumerators to
 * their texts, and the remaining tests cover building from text, clearing, and the assertions that
 * stop the process on bad input.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SQLState.h"

using namespace Talvik::Support;

namespace {

// The SQLSTATE of every state, in state order, by class.
const char* const kExpected[] = {
    "01000", "01001", "01002", "01003", "01004", "01006", "01007", "01S00", "01S01", "01S02",
    "01S05", "01S06", "01S07", "01S08", "01S09", "07001", "07002", "07005", "07006", "07009",
    "07S01", "08001", "08002", "08003", "08004", "08007", "08S01", "21000", "21S01", "21S02",
    "22001", "22002", "22003", "22007", "22008", "22012", "22015", "22018", "22019", "22025",
    "22026", "23000", "24000", "25000", "25S01", "25S02", "25S03", "28000", "34000", "3C000",
    "3D000", "3F000", "40001", "40002", "40003", "42000", "42S01", "42S02", "42S11", "42S12",
    "42S21", "42S22", "44000", "HY000", "HY001", "HY003", "HY004", "HY007", "HY008", "HY009",
    "HY010", "HY011", "HY012", "HY013", "HY014", "HY015", "HY016", "HY017", "HY018", "HY019",
    "HY020", "HY021", "HY024", "HY090", "HY091", "HY092", "HY095", "HY096", "HY097", "HY098",
    "HY099", "HY100", "HY101", "HY103", "HY104", "HY105", "HY106", "HY107", "HY109", "HY110",
    "HY111", "HYC00", "HYT00", "HYT01", "IM007", "IM008", "IM009"};

}  // namespace

TEST(DiagStateTest, EveryStateHasItsOwnSqlState)
{
    // The loop below reads kExpected at the state's own number up to LAST_ERROR, so the table and
    // the enum must grow together and in the same order.
    static_assert(sizeof(kExpected) / sizeof(kExpected[0]) == 107, "107 states");
    std::set<std::string> seen;
    for (int s = 0; s <= LAST_ERROR; ++s) {
        SQLState state(static_cast<DiagState>(s));
        EXPECT_STREQ(kExpected[s], state.c_str()) << "state " << s;
        EXPECT_TRUE(seen.insert(state.c_str()).second) << "duplicate " << state.c_str();
        // Warnings are exactly the states of class 01.
        EXPECT_EQ(s <= LAST_WARNING, !state.IsError()) << "state " << s;
    }
    // Class 01 fills table rows 0 to 14, from 01000 to 01S09; row 15 is 07001, the first error.
    EXPECT_EQ(14, LAST_WARNING);
    EXPECT_EQ(15, FIRST_ERROR);
    // Asking for the text of DIAG_INVALID yields null, while constructing an SQLState from it
    // stops the process, as the death test shows.
    EXPECT_STREQ(nullptr, SQLState::GetStateText(DIAG_INVALID));
}

// The numeric loop above would still pass if two enumerators swapped their values; naming them
// here catches that.
TEST(DiagStateTest, NamedStatesMatchTheirSqlStates)
{
    const struct {
        DiagState state;
        const char* sqlState;
    } cases[] = {
        {DIAG_WRONG_COUNT_FIELD, "07002"},           {DIAG_INVALID_DFLT_PARAM, "07S01"},
        {DIAG_STR_RIGHT_TRUNC_ERR, "22001"},         {DIAG_INVALID_ESC_SQNCE, "22025"},
        {DIAG_INVALID_CURSOR_STATE, "24000"},        {DIAG_DUPLICATE_CURSOR_NAME, "3C000"},
        {DIAG_GENERAL_ERROR, "HY000"},               {DIAG_INVALID_STR_OR_BUFFER_LENGTH, "HY090"},
        {DIAG_INVALID_ATTR_OPT_IDENT, "HY092"},      {DIAG_INVALID_CURSOR_POS, "HY109"},
        {DIAG_OPTL_FEAT_NOT_IMPLD, "HYC00"},         {DIAG_CANT_LOAD_TRANS_DLL, "IM009"},
        {DIAG_INVALID_PRECISION_OR_SCALE, "HY104"},  {DIAG_NULL_CONCAT, "HY020"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.sqlState, SQLState(c.state).c_str());
}

// Leading whitespace is skipped, text beyond five characters is cut, and short text is filled with
// zeros on the right, so "HY" becomes "HY000".
TEST(DiagStateTest, FromStringIsLenient)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  42S02\n", "42S02"}, {"HY", "HY000"}, {"", "00000"}, {"HY000xyz", "HY000"},
        {"\t\v\f\r01004 ", "01004"},
    };
    for (const auto& c : cases) {
        SQLState s = SQLState::FromString(c.in);
        EXPECT_STREQ(c.out, s.c_str()) << "input '" << c.in << "'";
        EXPECT_TRUE(s.IsSet());
    }
}

TEST(DiagStateTest, ValueOperations)
{
    EXPECT_FALSE(SQLState(std::string("01004")).IsError());
    EXPECT_FALSE(SQLState("01S07").IsError());
    EXPECT_TRUE(SQLState("HY000").IsError());
    // IsError asks only whether the class differs from 01, so even "00000" counts as an error.
    EXPECT_TRUE(SQLState("00000").IsError());

    SQLState s("HY010");
    EXPECT_EQ('Y', s[1]);
    s.Clear();
    EXPECT_FALSE(s.IsSet());
    EXPECT_STREQ("", s.c_str());
    // A cleared state also reports an error, so IsSet has to be asked first where the difference
    // matters.
    EXPECT_TRUE(s.IsError());
    EXPECT_FALSE(SQLState().IsSet());
}

TEST(DiagStateDeathTest, BrokenPreconditionsStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is a regular expression, hence the escaped brackets and bars.
    const char* range =
        "Assertion Failed: \\(\\(FIRST_WARNING <= in_diagState\\) && \\(LAST_WARNING >= "
        "in_diagState\\)\\) \\|\\| \\(\\(FIRST_ERROR <= in_diagState\\) && \\(LAST_ERROR >= "
        "in_diagState\\)\\)";
    EXPECT_DEATH(SQLState{DIAG_INVALID}, range);
    // 107 is one past the last state, 106.
    EXPECT_DEATH(SQLState{static_cast<DiagState>(107)}, range);
    // The string constructor demands exactly five characters; only FromString pads.
    EXPECT_DEATH(SQLState{std::string("HY00")}, "Assertion Failed: in_sqlState.size\\(\\) == 5");
    EXPECT_DEATH(SQLState{static_cast<const char*>(nullptr)}, "Assertion Failed: in_sqlState");
    EXPECT_DEATH(SQLState()[0], "Assertion Failed: IsSet\\(\\)");
}

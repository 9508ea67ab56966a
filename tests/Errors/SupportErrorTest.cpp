/*
 * Checks that a SupportError built from a kind gives the right SQLSTATE, message key and position.
 * The first test walks the whole kind range against the error table, the second pins chosen
 * enumerators to their keys, and the third passes a row and column. The death tests cover the
 * values just outside the range, where the constructor asserts.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SQLState.h"
#include "SupportError.h"

using namespace Talvik::Support;

TEST(SupportErrorTest, EveryKindHasItsStateAndKey)
{
    // Kind -> SQLSTATE, by the groups of the kind table.
    auto expectedState = [](int kind) -> std::string {
        // The order of these tests matters, since an upper bound counts on the smaller kinds
        // having returned already: kind 3 passes "<= 3" and gives 07006, while 1 has left with
        // 01S07. Kind 43 stands apart from its group, 28 and 29.
        if (kind == 0) return "01004";
        if (kind == 1) return "01S07";
        if (kind <= 3) return "07006";
        if (kind == 4) return "22001";
        if (kind == 5) return "22003";
        if (kind <= 22) return "22007";
        if (kind <= 24) return "22008";
        if (kind <= 27) return "22015";
        if (kind <= 29 || kind == 43) return "22018";
        if (kind == 57) return "HY004";
        if (kind == 58 || kind == 59) return "HY013";
        return "HY000";
    };
    std::set<std::string> keys;
    for (int k = SI_ERR_MIN; k <= SI_ERR_MAX; ++k) {
        SupportError e(static_cast<SupportErrorType>(k));
        EXPECT_EQ(expectedState(k), SQLState(e.GetDiagState()).c_str()) << "kind " << k;
        // The table is indexed by the kind itself, so a row added or moved out of enum order fails
        // here.
        EXPECT_EQ(k, SupportError::s_errorTable[k].m_errType);
        std::string key = e.GetMsgKey().GetAsAnsiString(ENC_UTF_8);
        EXPECT_EQ(SupportError::s_errorTable[k].m_msgKey, key);
        // insert() reports false in its second member when the key is already there, so two kinds
        // can't share a message key.
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key;
        // A kind given alone leaves both positions at -1.
        EXPECT_EQ(-1, e.GetRowNumber());
        EXPECT_EQ(-1, e.GetColNumber());
    }
    EXPECT_EQ(79u, keys.size());
}

TEST(SupportErrorTest, NamedKinds)
{
    const struct {
        SupportErrorType kind;
        const char* key;
    } cases[] = {
        {SI_ERR_STR_RIGHT_TRUNC, "StrRightTrunc"},
        {SI_ERR_INVALID_ARG, "InvalidArgument"},
        {SI_ERR_INVALID_ARG_PARAM, "InvalidArgumentParam"},
        {SI_ERR_INVALID_OPR, "InvalidOperation"},
        {SI_ERR_TDW_NUMERIC_STRING, "TDWNumericStringError"},
        {SI_ERR_PREC_EXCEEDED, "MaxPrecisionExceeded"},
        {SI_ERR_INVALID_PARAM_SQL_TYPE, "InvalidParamSqlDataType"},
        {SI_ERR_ICU, "ICUError"},
        {SI_ERR_PARSE_CONN_STR, "InvalidConnStr"},
        {SI_ERR_MAX, "ProcessHandleError"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.key, SupportError(c.kind).GetMsgKey().GetAsAnsiString(ENC_UTF_8));
    // Kinds 0 to 78 make the 79 keys counted above. A kind added at the end has to change both
    // numbers.
    EXPECT_EQ(78, SI_ERR_PROCESS_HANDLE);
    EXPECT_EQ(SI_ERR_MAX, SI_ERR_PROCESS_HANDLE);
}

TEST(SupportErrorTest, RowAndColumn)
{
    SupportError e(SI_ERR_INVALID_DATE_VALUE, 3, 2);
    EXPECT_STREQ("22007", SQLState(e.GetDiagState()).c_str());
    EXPECT_EQ("InvalidDateValue", e.GetMsgKey().GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ(3, e.GetRowNumber());
    EXPECT_EQ(2, e.GetColNumber());
}

TEST(SupportErrorDeathTest, OutOfRangeKindsStop)
{
    // The threadsafe style runs the test program afresh for the child instead of going on from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(SupportError{SI_ERR_DEFAULT}, "Assertion Failed: in_errType >= SI_ERR_MIN");
    EXPECT_DEATH(SupportError{static_cast<SupportErrorType>(79)},
                 "Assertion Failed: in_errType <= SI_ERR_MAX");
}

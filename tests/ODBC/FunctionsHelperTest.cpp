/*
 * Checks the three forms in which the driver tells which ODBC functions it supports: a table with
 * one entry per identifier, a bitmap with one bit per identifier, and an answer for a single
 * identifier. The outputs are filled beforehand with values that are no valid answer, so an entry
 * left unwritten fails. Null outputs must raise an error in all three forms.
 */
#include <gtest/gtest.h>

#include <sqlext.h>

#include <vector>

#include "ErrorException.h"
#include "ODBCFunctionsHelper.h"

using Talvik::ODBC::ODBCFunctionsHelper;

TEST(SQLGetFunctions, OdbcTwoTable)
{
    std::vector<SQLUSMALLINT> table(100, 7);
    ODBCFunctionsHelper::GetFunctionsODBC2(table.data());
    for (int i = 0; i < 100; ++i) {
        // Identifiers 68 and 69, SQLSetPos and SQLSetScrollOptions, lie in the gap between the
        // ranges; the single lookup below also answers SQL_FALSE for them.
        const bool on = (i >= 1 && i <= 23) || (i >= 40 && i <= 67) || (i >= 70 && i <= 72);
        EXPECT_EQ(table[static_cast<size_t>(i)], on ? SQL_TRUE : SQL_FALSE) << i;
    }
}

TEST(SQLGetFunctions, OdbcThreeBitmap)
{
    // One word more than the bitmap needs serves as a guard behind it.
    std::vector<SQLUSMALLINT> words(SQL_API_ODBC3_ALL_FUNCTIONS_SIZE + 1, 0x7777);
    ODBCFunctionsHelper::GetFunctionsODBC3(words.data());
    // Identifier n is bit n % 16 of word n / 16. For 1022 that is bit 14 of word 63, which is set
    // in 0x7f5f.
    std::vector<SQLUSMALLINT> expected(SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, 0);
    expected[0] = 0x3bf0;
    expected[1] = 0x3f;
    expected[2] = 0xbb00;
    expected[3] = 0xfff3;
    expected[4] = 0x1ce;
    expected[62] = 0xfa00;
    expected[63] = 0x7f5f;  // SQLCancelHandle, 1022, among them
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
    EXPECT_EQ(words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE], 0x7777);  // nothing written past it
    // The bitmap leaves out SQLAllocConnect, identifier 1, since bit 1 of 0x3bf0 is clear. The
    // single lookup below still answers SQL_TRUE for it, under ODBC 3 too.
    EXPECT_FALSE(SQL_FUNC_EXISTS(words.data(), SQL_API_SQLALLOCCONNECT));
}

TEST(SQLGetFunctions, SingleIdentifiers)
{
    struct Case {
        SQLUSMALLINT m_id;
        SQLUSMALLINT m_odbc2, m_odbc3;
    };
    const Case cases[] = {
        {SQL_API_SQLSETPOS, SQL_FALSE, SQL_FALSE},
        {SQL_API_SQLBULKOPERATIONS, SQL_FALSE, SQL_FALSE},
        {SQL_API_SQLALLOCCONNECT, SQL_TRUE, SQL_TRUE},
        {SQL_API_SQLPARAMOPTIONS, SQL_TRUE, SQL_TRUE},
        {SQL_API_SQLEXECDIRECT, SQL_TRUE, SQL_TRUE},
        {1022, SQL_TRUE, SQL_TRUE},
        {1550, SQL_FALSE, SQL_FALSE},
        {SQL_API_SQLBINDPARAM, SQL_FALSE, SQL_FALSE},
        {SQL_API_SQLALLOCHANDLESTD, SQL_FALSE, SQL_FALSE},
        {SQL_API_SQLSETSCROLLOPTIONS, SQL_FALSE, SQL_FALSE},
        {5000, SQL_FALSE, SQL_FALSE},
    };
    for (const Case& c : cases) {
        SQLUSMALLINT answer = 9;
        ODBCFunctionsHelper::FunctionIsSupported(c.m_id, &answer, SQL_OV_ODBC2);
        EXPECT_EQ(answer, c.m_odbc2) << c.m_id;
        for (uint32_t version : {static_cast<uint32_t>(SQL_OV_ODBC3), static_cast<uint32_t>(SQL_OV_ODBC3_80)}) {
            answer = 9;
            ODBCFunctionsHelper::FunctionIsSupported(c.m_id, &answer, version);
            EXPECT_EQ(answer, c.m_odbc3) << c.m_id;
        }
    }
}

TEST(SQLGetFunctions, NullResultPointerIsAnError)
{
    using Talvik::Support::ErrorException;
    for (int form = 0; form < 3; ++form) {
        try {
            if (form == 0)
                ODBCFunctionsHelper::GetFunctionsODBC2(nullptr);
            else if (form == 1)
                ODBCFunctionsHelper::GetFunctionsODBC3(nullptr);
            else
                ODBCFunctionsHelper::FunctionIsSupported(SQL_API_SQLFETCH, nullptr, SQL_OV_ODBC3);
            // Reached when a form accepts the null pointer without throwing.
            ADD_FAILURE() << form;
        } catch (const ErrorException& e) {
            EXPECT_STREQ(Talvik::Support::SQLState(e.GetStateKey()).c_str(), "HY009") << form;
        }
    }
}

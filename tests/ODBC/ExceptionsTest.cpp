/*
 * Checks how exceptions of the ODBC layer become diagnostics: their state, component, severity,
 * row and column. The first test takes an exception through a DiagManager and reads it back with
 * the calls an application would use. The others look at the exception objects directly, first the
 * ODBCInternalException family, then DataWarningOrError, which derives its state and severity from
 * a conversion result. The tests share no objects, so each can run alone.
 */
#include <gtest/gtest.h>

#include <sqlext.h>

#include "DataWarningOrError.h"
#include "DiagManager.h"
#include "ODBCInternalException.h"
#include "OdbcTestUtil.h"
#include "TestMessageSource.h"

using namespace Talvik::Support;
using namespace Talvik::ODBC;
using plenth_test::Narrow;

TEST(OdbcExceptions, InternalFailureReadsBackAsGeneralError)
{
    plenth_test::InitUtf16Platform();
    plenth_test::TestMessageSource source;
    for (uint32_t version : {static_cast<uint32_t>(SQL_OV_ODBC3), static_cast<uint32_t>(SQL_OV_ODBC2)}) {
        // A new manager for each version makes record 1 this pass's exception, not one left from
        // the pass before.
        DiagManager diag(source);
        diag.SetODBCVersion(version);
        try {
            // Thrown as the derived type and caught as its base, as a general handler would. The
            // same key must read back as S1000 for ODBC 2 and HY000 for ODBC 3.
            throw NoDataException(talvik_wstring("TooManyHandles"));
        } catch (const ODBCInternalException& e) {
            diag.PostError(e);
        }
        SQLWCHAR state[6];
        SQLINTEGER native = 0;
        // The 17 characters of the message and their terminator fit, so the call can answer
        // SQL_SUCCESS instead of reporting truncation.
        SQLWCHAR text[64];
        SQLSMALLINT length = 0;
        ASSERT_EQ(diag.SQLGetDiagRecW(1, state, &native, text, 64, &length), SQL_SUCCESS);
        EXPECT_EQ(Narrow(state), version == SQL_OV_ODBC2 ? "S1000" : "HY000");
        EXPECT_EQ(native, 1014);
        EXPECT_EQ(Narrow(text), "Too many handles.");
        // Starting from 0 shows that the calls write the -1, which is SQL_NO_ROW_NUMBER and
        // SQL_NO_COLUMN_NUMBER in the ODBC headers.
        SQLLEN row = 0;
        SQLINTEGER column = 0;
        diag.SQLGetDiagFieldW(1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
        diag.SQLGetDiagFieldW(1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
        EXPECT_EQ(row, -1);
        EXPECT_EQ(column, -1);
    }
}

TEST(OdbcExceptions, FamilyStatesAndComponents)
{
    const std::vector<talvik_wstring> params{talvik_wstring("p")};
    // The vector holds ErrorException by value, so each element is a copy of the base part alone.
    // State and component must therefore be stored there and not come from an override in a
    // derived class.
    const std::vector<ErrorException> thrown = {
        ODBCInternalException(talvik_wstring("A")), ODBCInternalException(talvik_wstring("A"), params),
        NoDataException(talvik_wstring("A")),       InvalidTypeException(talvik_wstring("A")),
        InvalidCTypeException(talvik_wstring("A")), InvalidSQLTypeException(talvik_wstring("A"), params),
    };
    for (const ErrorException& e : thrown) {
        EXPECT_EQ(e.GetStateKey(), DIAG_GENERAL_ERROR);
        EXPECT_EQ(e.GetComponentId(), ODBC_ERROR);
        EXPECT_FALSE(e.HasCustomState());
        EXPECT_EQ(e.GetRowNumber(), -1);
        EXPECT_EQ(e.GetColumnNumber(), -1);
    }
    // A diagnostic keeps its own component.
    const ODBCInternalException fromDiag(
        LocalizableDiagnostic(SUPPORT_ERROR, talvik_wstring("LibsLoadErr"), params));
    EXPECT_EQ(fromDiag.GetComponentId(), SUPPORT_ERROR);
    EXPECT_EQ(fromDiag.GetStateKey(), DIAG_GENERAL_ERROR);
    // Code that handles InvalidTypeException must also catch the SQL type variant, with its
    // message key unchanged.
    try {
        throw InvalidSQLTypeException(talvik_wstring("IllegalDescConciseType"));
    } catch (const InvalidTypeException& e) {
        EXPECT_EQ(plenth_test::Utf8(e.GetMessageKeyOrText()), "IllegalDescConciseType");
    }
}

TEST(OdbcExceptions, ConversionOutcomesGiveStateAndKind)
{
    struct Case {
        TypeConversionResult m_result;
        DiagState m_state;
        bool m_isError;
    };
    // Both datetime failures share one state. The two truncations are warnings, since data was
    // still delivered, and the other rows are errors.
    const Case cases[] = {
        {TDW_CONV_GENERAL_FAILURE, DIAG_GENERAL_ERROR, true},
        {TDW_CONV_INVALID_DATETIME, DIAG_INVALID_DATETIME_FORMAT, true},
        {TDW_CONV_INVALID_DATETIME_FORMAT, DIAG_INVALID_DATETIME_FORMAT, true},
        {TDW_CONV_INVALID_CHAR_VAL_FOR_CAST, DIAG_INVALID_CHAR_VAL_FOR_CAST, true},
        {TDW_CONV_NUMERIC_OUT_OF_RANGE, DIAG_NUMERIC_VAL_OUT_OF_RANGE, true},
        {TDW_CONV_STRING_RIGHT_TRUNC, DIAG_STR_RIGHT_TRUNC_WARNING, false},
        {TDW_CONV_FRACTIONAL_TRUNC, DIAG_FRACTIONAL_TRUNC, false},
        {TDW_CONV_OUT_OF_MEMORY, DIAG_MEM_ALLOC_ERR, true},
    };
    for (const Case& c : cases) {
        // Row 3 and column 4 differ so that a swap of the two would show.
        DataWarningOrError e(c.m_result, talvik_wstring("K"), 3, 4);
        EXPECT_EQ(e.GetStateKey(), c.m_state) << c.m_result;
        EXPECT_EQ(e.IsError(), c.m_isError) << c.m_result;
        EXPECT_EQ(e.GetComponentId(), ODBC_ERROR);
        EXPECT_EQ(e.GetRowNumber(), 3);
        EXPECT_EQ(e.GetColumnNumber(), 4);
    }
    DataWarningOrError direct(true, DIAG_INDICATOR_VAR_REQD_NOT_SUPPLIED,
                              talvik_wstring("NullIndPtrNotSupplied"));
    EXPECT_TRUE(direct.IsError());
    EXPECT_EQ(direct.GetStateKey(), DIAG_INDICATOR_VAR_REQD_NOT_SUPPLIED);
    // A later conversion result replaces the severity given to the constructor: the error becomes
    // a warning.
    direct.SetDiagStateForConversionResult(TDW_CONV_STRING_RIGHT_TRUNC);
    EXPECT_FALSE(direct.IsError());
    // A successful conversion has no diagnostic to build, so passing one stops the process. The
    // death test runs the statement in a child process, and this test goes on.
    EXPECT_DEATH(DataWarningOrError(TDW_CONV_SUCCESS, talvik_wstring("K")),
                 "TDW_CONV_SUCCESS was passed in");
    EXPECT_DEATH(DataWarningOrError(static_cast<TypeConversionResult>(9), talvik_wstring("K")),
                 "Invalid enum value 9");
}

#include <gtest/gtest.h>

#include "ConversionTestSupport.h"
#include "ErrorException.h"
#include "LocalizableString.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"

using namespace Talvik::Support;
using namespace conv_test;

namespace {

struct CheckRow {
    const ConversionResult* result;
    const char* sqlState;
    int component;
    const char* key;
    bool isWarning;
};

}  // namespace

// Every shared result reaches the listener under its SQLSTATE, component and
// key, with row and column unchanged; warnings give 0 and errors 1.
TEST(ConversionResultTest, CheckPostsEachSharedResultUnderItsState)
{
    const CheckRow rows[] = {
        {&ConversionResult::MAKE_LOGIC_ERROR(), "HY000", SUPPORT_ERROR, "ConvLogicError", false},
        {&ConversionResult::MAKE_INVALID_DATETIME_FORMAT(), "22007", SUPPORT_ERROR,
         "InvalidDatetimeFormat", false},
        {&ConversionResult::MAKE_INVALID_DATETIME_VALUE(), "22007", SUPPORT_ERROR,
         "InvalidDatetimeValue", false},
        {&ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW(), "22008", SUPPORT_ERROR,
         "DatetimeFieldOverflow", false},
        {&ConversionResult::MAKE_INVALID_DATA(), "HY000", SUPPORT_ERROR, "ConvInvalidData", false},
        {&ConversionResult::MAKE_INVALID_MULTI_FIELD_INTERVAL_CONVERSION(), "07006", SUPPORT_ERROR,
         "InvalidMultiFieldIntervalConversion", false},
        {&ConversionResult::MAKE_STRING_TRUNCATION(), "01004", SUPPORT_ERROR, "StrRightTrunc", true},
        {&ConversionResult::MAKE_STRING_TRUNCATION_ERR(), "22001", SUPPORT_ERROR,
         "StrRightTruncErr", false},
        {&ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP),
         "01S07", SUPPORT_ERROR, "FractionalTrunc", true},
        {&ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_SMALL), "22015",
         SUPPORT_ERROR, "IntervalFieldOverflow", false},
        {&ConversionResult::MAKE_INVALID_LEADING_PRECISION(), "22015", SUPPORT_ERROR,
         "InvalidLeadingPrecision", false},
        {&ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION(), "22015", SUPPORT_ERROR,
         "InvalidFractionalPrecision", false},
        {&ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST(), "22018", SUPPORT_ERROR,
         "InvalidCharValForCast", false},
        {&ConversionResult::MAKE_OUT_OF_MEMORY(), "HY013", SUPPORT_ERROR, "OutOfMemoryError", false},
        {&ConversionResult::MAKE_INDICATOR_VAR_NOT_SUPPLIED(), "22002", ODBC_ERROR,
         "NullIndPtrNotSupplied", false},
    };
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.key);
        RecordingWarningListener listener;
        EXPECT_EQ(row.isWarning ? 0 : 1, row.result->Check(&listener, 3, 7, false));
        ASSERT_EQ(1u, listener.m_records.size());
        const WarningRecord& r = listener.m_records[0];
        EXPECT_EQ(row.isWarning ? "warning" : "error", r.kind);
        EXPECT_EQ(row.sqlState, r.sqlState);
        EXPECT_EQ(row.component, r.componentId);
        EXPECT_EQ(row.key, r.key);
        EXPECT_EQ(7, r.row);
        EXPECT_EQ(3, r.column);
    }
}

TEST(ConversionResultTest, WarningsAreNeverThrownErrorsAreWithTheFlag)
{
    RecordingWarningListener listener;
    EXPECT_EQ(0, ConversionResult::MAKE_STRING_TRUNCATION().Check(&listener, 3, 7, true));
    ASSERT_EQ(1u, listener.m_records.size());
    EXPECT_EQ("01004", listener.m_records[0].sqlState);

    try {
        ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST().Check(&listener, 3, 7, true);
        FAIL() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_EQ(DIAG_INVALID_CHAR_VAL_FOR_CAST, e.GetStateKey());
        EXPECT_EQ(7, e.GetRowNumber());
        EXPECT_EQ(3, e.GetColumnNumber());
    }
    EXPECT_EQ(1u, listener.m_records.size());
}

TEST(ConversionResultTest, OutOfRangeNamesColumnAndRowOrUnknown)
{
    const ConversionResult& r = ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE);
    RecordingWarningListener listener;
    EXPECT_EQ(1, r.Check(&listener, 0, 0, false));
    EXPECT_EQ(1, r.Check(&listener, 2, 5, false));
    ASSERT_EQ(2u, listener.m_records.size());
    EXPECT_EQ("22003", listener.m_records[0].sqlState);
    EXPECT_EQ((std::vector<std::string>{"Unknown", "Unknown"}), listener.m_records[0].params);
    EXPECT_EQ((std::vector<std::string>{"2", "5"}), listener.m_records[1].params);

    try {
        r.Check(&listener, 2, 5, true);
        FAIL() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_EQ(DIAG_NUMERIC_VAL_OUT_OF_RANGE, e.GetStateKey());
        ASSERT_TRUE(e.HasMessageParams());
    }
}

TEST(ConversionResultTest, CustomStateUsesItsSqlState)
{
    ConversionResult custom(talvik_wstring("SomeKey"), false, DSI_ERROR, SQLState("42S22"));
    RecordingWarningListener listener;
    EXPECT_EQ(1, custom.Check(&listener, 1, 2, false));
    ASSERT_EQ(1u, listener.m_records.size());
    EXPECT_EQ("42S22", listener.m_records[0].sqlState);
    EXPECT_EQ("SomeKey", listener.m_records[0].key);

    ConversionResult text(talvik_wstring("finished text"), true, DSI_ERROR, SQLState("HY000"));
    EXPECT_EQ(1, text.Check(&listener, 1, 2, false));
    EXPECT_EQ("preformatted-error", listener.m_records[1].kind);
    EXPECT_EQ("finished text", listener.m_records[1].key);
    try {
        text.Check(&listener, 1, 2, true);
        FAIL() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_TRUE(e.HasCustomState());
        EXPECT_TRUE(e.HasPreformattedMessage());
    }

    // A custom out-of-range result gets the column and row parameters too.
    ConversionResult range(talvik_wstring("NumericValOutOfRange"), false, SUPPORT_ERROR,
                           SQLState("22003"));
    EXPECT_EQ(1, range.Check(&listener, 4, 0, false));
    EXPECT_EQ((std::vector<std::string>{"4", "Unknown"}), listener.m_records.back().params);
}

TEST(ConversionResultTest, PreformattedWarningKeepsItsText)
{
    ConversionResult warning(talvik_wstring("cut here"), true, SUPPORT_ERROR, CONV_STRING_TRUNCATION);
    RecordingWarningListener listener;
    EXPECT_EQ(0, warning.Check(&listener, 1, 1, true));
    ASSERT_EQ(1u, listener.m_records.size());
    EXPECT_EQ("preformatted-warning", listener.m_records[0].kind);
    EXPECT_EQ("01004", listener.m_records[0].sqlState);
    EXPECT_EQ("cut here", listener.m_records[0].key);
}

TEST(ConversionResultTest, RetrievalErrorAlwaysThrows)
{
    RecordingWarningListener listener;
    try {
        ConversionResult::MAKE_RETRIEVAL_ERROR().Check(&listener, 1, 1, false);
        FAIL() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_EQ(talvik_wstring("DataConvAlgorithmError"), e.GetMessageKeyOrText());
    }
    EXPECT_TRUE(listener.m_records.empty());
}

TEST(ConversionResultTest, SpecifiersPickInstancesAndBadOnesThrow)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
                         static_cast<TypeConversionOverflowSpecifier>(i)).m_overflowSpecifier);
        EXPECT_EQ(i, ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
                         static_cast<TypeConversionOverflowSpecifier>(i)).m_overflowSpecifier);
        EXPECT_EQ(i, ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                         static_cast<TypeConversionFractionalTruncationSpecifier>(i))
                         .m_fractionalTruncationSpecifier);
    }
    EXPECT_EQ(&ConversionResult::MAKE_STRING_TRUNCATION(), &ConversionResult::MAKE_STRING_TRUNCATION());
    try {
        ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(static_cast<TypeConversionOverflowSpecifier>(3));
        FAIL() << "no exception";
    } catch (const ErrorException& e) {
        EXPECT_EQ(talvik_wstring("InvalidArgumentParam"), e.GetMessageKeyOrText());
        ASSERT_TRUE(e.HasMessageParams());
    }
    EXPECT_THROW(ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(
                     static_cast<TypeConversionFractionalTruncationSpecifier>(-1)),
                 ErrorException);
}

TEST(ConversionResultTest, CopiesAreOwnedAndEqual)
{
    AutoPtr<ConversionResult> copy =
        ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_TOO_SMALL);
    ASSERT_TRUE(copy.Get());
    EXPECT_NE(&ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL), copy.Get());
    EXPECT_EQ(CONV_NUMERIC_OUT_OF_RANGE, copy->m_conversionState);
    EXPECT_EQ(CONV_OVERFLOW_TOO_SMALL, copy->m_overflowSpecifier);
    EXPECT_EQ(talvik_wstring("NumericValOutOfRange"), copy->m_msgKey);
    AutoPtr<ConversionResult> ind = ConversionResult::INDICATOR_VAR_NOT_SUPPLIED_CONV_RESULT();
    EXPECT_EQ(ODBC_ERROR, ind->m_componentId);
}

namespace {

class SelfChecking : public ConversionResult {
public:
    SelfChecking() : ConversionResult(talvik_wstring("k"), false, SUPPORT_ERROR, CONV_CUSTOM_CHECK) {}
    int32_t CheckCustom(IWarningListener*, int32_t in_column, int32_t, bool) const override
    {
        return 40 + in_column;
    }
};

}  // namespace

TEST(ConversionResultTest, CustomCheckDecidesAndPlainCopyStops)
{
    SelfChecking custom;
    RecordingWarningListener listener;
    EXPECT_EQ(42, custom.Check(&listener, 2, 0, true));
    ConversionResult tagged(custom, ConversionResult::AllowCustomCheck());
    EXPECT_EQ(CONV_CUSTOM_CHECK, tagged.m_conversionState);
    EXPECT_DEATH({ ConversionResult sliced(custom); }, "Slicing a ConversionResult");
    EXPECT_DEATH(tagged.Check(&listener, 1, 1, false), "did not override");
}

TEST(ConversionResultTest, CheckUnsafeThrowsErrorsAndNeedsBothPointers)
{
    RecordingWarningListener listener;
    EXPECT_EQ(0, ConversionUtilities::CheckConversionResultUnsafe(
                     &listener, &ConversionResult::MAKE_STRING_TRUNCATION(), 1, 2));
    EXPECT_THROW(ConversionUtilities::CheckConversionResultUnsafe(
                     &listener, &ConversionResult::MAKE_INVALID_DATA(), 1, 2),
                 ErrorException);
    EXPECT_DEATH(ConversionUtilities::CheckConversionResultUnsafe(nullptr,
                     &ConversionResult::MAKE_INVALID_DATA(), 1, 2), "in_warningListener");
    EXPECT_DEATH(ConversionUtilities::CheckConversionResultUnsafe(&listener, nullptr, 1, 2),
                 "in_conversionResult");
}

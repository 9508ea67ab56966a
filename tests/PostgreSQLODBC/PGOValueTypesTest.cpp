// The server-text parsers, the character-backed value types and the value and
// converter factories of the driver (no server).
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CustomDataTypes/PGOCharDataTypes.h"
#include "CustomDataTypes/PGOConverterUtilities.h"
#include "CustomDataTypes/PGOFactories.h"
#include "DSCharConverter.h"
#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "RecordingWarningListener.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWGuid.h"

using namespace Talvik::PostgreSQLODBC;
using namespace Talvik::Support;
namespace DriverSupport = Talvik::DriverSupport;

namespace {

std::string Money(const std::string& in_text)
{
    std::string text = in_text;
    uint32_t length = static_cast<uint32_t>(text.size());
    PGOConverterUtilities::ConvertCurrencyStringToDecimal(&text[0], length);
    return text.substr(0, static_cast<size_t>(length));
}

TEST(PGOConverterUtilities, MoneyKeepsDigitsSignAndMinorUnits)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"($1,234.56)", "-1234.56"}, {"-$0.99", "-0.99"},   {"1.234,56 EUR", "1234.56"},
        {"[12.00]", "-12.00"},       {"\xc2\xa5" "1,235", "1235"}, {"$12", "12"},
        {"$.12", ".12"},             {"12.3", "12.3"},     {"12 34", "12.34"},
        {"1,234,567", "1234567"},    {"abc", ""},          {"-", "-"},
        {"", ""},                    {"20-04", "-2004"},   {"-20-04", "-20.04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Money(c.first)) << c.first;

    // In place: the bytes after the new length are the old ones.
    std::string text = "$1,234.56";
    uint32_t length = static_cast<uint32_t>(text.size());
    PGOConverterUtilities::ConvertCurrencyStringToDecimal(&text[0], length);
    EXPECT_EQ(7u, length);
    EXPECT_EQ("1234.5656", text);

    const char* money = "($.12)";
    EXPECT_EQ("-0.12", PGOConverterUtilities::ConvertCurrencyStringToNumeric(money, 6, true).ToString(true));
    EXPECT_STREQ("($.12)", money);
    EXPECT_EQ("12.3", PGOConverterUtilities::ConvertCurrencyStringToNumeric("12.3", 4, true).ToString(true));
    EXPECT_THROW(PGOConverterUtilities::ConvertCurrencyStringToNumeric("none", 4, true), ErrorException);
}

struct DateCase {
    std::string text;
    const char* error;  // null: parsed
    int year, month, day;
};

TEST(PGOConverterUtilities, DatesAtFixedPositions)
{
    const std::vector<DateCase> cases = {
        {"2021-07-04", nullptr, 2021, 7, 4},
        {"0044-03-15 BC", nullptr, -44, 3, 15},
        {"2021-07-04xyz", nullptr, 2021, 7, 4},
        {"2021-13-45", nullptr, 2021, 13, 45},
        {"-0044-03-15", "InvalidDateFormat", 0, 0, 0},
        {"12345-01-01", "InvalidDateFormat", 0, 0, 0},
        {"infinity", "InvalidDateFormat", 0, 0, 0},
        {"2021-07-0", "InvalidDateFormat", 0, 0, 0},
        {"20x1-07-04", "InvalidDateValue", 0, 0, 0},
        {"2021-07-0x", "InvalidDateValue", 0, 0, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t n = static_cast<uint32_t>(c.text.size());
        TDWDate date;
        if (!c.error) {
            PGOConverterUtilities::ConvertStringToDate(c.text.data(), n, date, true);
            EXPECT_EQ(c.year, date.Year);
            EXPECT_EQ(c.month, date.Month);
            EXPECT_EQ(c.day, date.Day);
            continue;
        }
        tdw_test::ExpectThrows<SupportException>(
            [&] { PGOConverterUtilities::ConvertStringToDate(c.text.data(), n, date, true); },
            c.error, std::vector<std::string>{c.text});
        PGOConverterUtilities::ConvertStringToDate(c.text.data(), n, date, false);
        EXPECT_EQ(32767, date.Year);
        EXPECT_EQ(65535, date.Month);
        EXPECT_EQ(65535, date.Day);
    }
}

struct TimestampCase {
    std::string text;
    const char* error;  // null: parsed
    std::string param;
    int year, hour, minute, second;
    uint32_t fraction;
};

TEST(PGOConverterUtilities, TimestampsWithFractionsOffsetsAndEras)
{
    const std::vector<TimestampCase> cases = {
        {"2021-07-04 12:30:45.123+02", nullptr, "", 2021, 12, 30, 45, 123000000},
        {"0044-03-15 12:00:00+00 BC", nullptr, "", -44, 12, 0, 0, 0},
        // Offsets with minutes and seconds are dropped like whole hours.
        {"2021-07-04 12:30:45+05:30", nullptr, "", 2021, 12, 30, 45, 0},
        {"2021-07-04 12:30:45.5-03:30:15", nullptr, "", 2021, 12, 30, 45, 500000000},
        {"2021-07-04 12:30:45.123456789", nullptr, "", 2021, 12, 30, 45, 123456789},
        {"2021-07-04 ", nullptr, "", 2021, 0, 0, 0, 0},
        {"2021-07-04 12:30:45.", nullptr, "", 2021, 12, 30, 45, 0},
        {"2021-07-04 12:30:45.x", "InvalidTimestampValue", "12:30:45.x", 0, 0, 0, 0, 0},
        {"2021-07-04 25:61:61", nullptr, "", 2021, 25, 61, 61, 0},
        {"2021-07-04", "InvalidTimestampFormat", "2021-07", 0, 0, 0, 0, 0},
        {"2021-07-04 12:30:45.1234567890", "InvalidTimestampFormat", "12:30:45.1234567890", 0, 0, 0, 0, 0},
        {"2021-07-04T12:30:45", "InvalidTimestampFormat", "T12:30:45", 0, 0, 0, 0, 0},
        {"2021-07-04 12:3x:45", "InvalidTimestampValue", "2021-07-04 12:3x:45", 0, 0, 0, 0, 0},
        {"2021-07-04 12:30:45,5", "InvalidTimestampValue", "12:30:45,5", 0, 0, 0, 0, 0},
        {"2021-07-04 12-30-45", "InvalidTimestampFormat", "12-30", 0, 0, 0, 0, 0},
        {"202x-07-04 12:30:45", "InvalidTimestampValue", "202x-07-04 12:30:45", 0, 0, 0, 0, 0},
        {"2021", "InvalidTimestampFormat", "2021", 0, 0, 0, 0, 0},
    };
    for (const TimestampCase& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t n = static_cast<uint32_t>(c.text.size());
        TDWTimestamp ts;
        if (!c.error) {
            PGOConverterUtilities::ConvertStringToTimestamp(c.text.data(), n, ts, true);
            EXPECT_EQ(c.year, ts.Year);
            EXPECT_EQ((std::vector<int>{c.hour, c.minute, c.second}),
                      (std::vector<int>{ts.Hour, ts.Minute, ts.Second}));
            EXPECT_EQ(c.fraction, ts.Fraction);
            continue;
        }
        tdw_test::ExpectThrows<SupportException>(
            [&] { PGOConverterUtilities::ConvertStringToTimestamp(c.text.data(), n, ts, true); },
            c.error, std::vector<std::string>{c.param});
        PGOConverterUtilities::ConvertStringToTimestamp(c.text.data(), n, ts, false);
        EXPECT_EQ(32767, ts.Year);
        EXPECT_EQ((std::vector<int>{65535, 65535, 65535, 65535, 65535}),
                  (std::vector<int>{ts.Month, ts.Day, ts.Hour, ts.Minute, ts.Second}));
        EXPECT_EQ(4294967295u, ts.Fraction);
    }
}

class PGOValueTypesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!SingletonWrapperT<SqlDataTypeUtilities>::HasInstance())
            SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(new SqlDataTypeUtilities());
        if (!SingletonWrapperT<SqlCDataTypeUtilities>::HasInstance())
            SingletonWrapperT<SqlCDataTypeUtilities>::SetInstance(new SqlCDataTypeUtilities());
    }
    SqlTypeMetadata* Metadata(int16_t in_sqlType, int16_t in_dataSourceType = 0)
    {
        m_metadata.emplace_back(m_types.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
        m_metadata.back()->SetDataSourceType(in_dataSourceType);
        return m_metadata.back().get();
    }
    static std::string Text(DriverSupport::DSCharBaseDataType& in_value)
    {
        in_value.RefreshCharBuffer();
        return std::string(in_value.GetCharBuffer(), in_value.GetCharLength());
    }

    static void ExpectOutOfRange(const ConversionResult& in_result)
    {
        try {
            in_result.Check(nullptr, 0, 0, true);
            ADD_FAILURE() << "no error";
        } catch (const ErrorException& e) {
            EXPECT_EQ(DIAG_NUMERIC_VAL_OUT_OF_RANGE, e.GetStateKey());
        }
    }

    SqlTypeMetadataFactory m_types;
    std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
};

TEST_F(PGOValueTypesTest, DatesAndTimestampsReadTextAndWriteItBack)
{
    PGOCharDateType date(Metadata(SQL_TYPE_DATE));
    TDWDate& d = *static_cast<TDWDate*>(date.GetBuffer());
    EXPECT_EQ((std::vector<int>{1900, 1, 1}), (std::vector<int>{d.Year, d.Month, d.Day}));
    date.AttachCharBuffer("0044-03-15 BC", 13);
    EXPECT_EQ(-44, static_cast<TDWDate*>(date.GetBuffer())->Year);
    EXPECT_EQ("0044-03-15 BC", Text(date));
    d.Year = 2024;
    d.Month = 1;
    d.Day = 9;
    date.GetBuffer();
    EXPECT_EQ("2024-01-09", Text(date));

    PGOCharTimestampType ts(Metadata(SQL_TYPE_TIMESTAMP));
    TDWTimestamp& t = *static_cast<TDWTimestamp*>(ts.GetBuffer());
    t.Year = 1999;
    t.Month = 12;
    t.Day = 31;
    t.Hour = 23;
    t.Minute = 59;
    t.Second = 59;
    t.Fraction = 500;
    EXPECT_EQ("1999-12-31 23:59:59.000000", Text(ts));
    ts.GetBuffer();
    t.Fraction = 0;
    EXPECT_EQ("1999-12-31 23:59:59", Text(ts));
    ts.GetBuffer();
    t.Year = -44;
    t.Fraction = 123456789;
    EXPECT_EQ("0044-12-31 23:59:59.123456 BC", Text(ts));

    // A small buffer the value owns is replaced before it is written.
    ts.AdoptCharBuffer(new char[4], 3);
    ts.InitializeCharBuffer();
    EXPECT_EQ("0044-12-31 23:59:59.123456 BC", std::string(ts.GetCharBuffer(), ts.GetCharLength()));
    date.AdoptCharBuffer(new char[2], 1);
    date.InitializeCharBuffer();
    EXPECT_EQ("2024-01-09", std::string(date.GetCharBuffer(), date.GetCharLength()));
}

TEST_F(PGOValueTypesTest, AFailedParseStaysPendingAndThrowsAgain)
{
    PGOCharTimestampType ts(Metadata(SQL_TYPE_TIMESTAMP));
    ts.AttachCharBuffer("2021-07-04", 10);
    EXPECT_THROW(ts.GetBuffer(), SupportException);
    EXPECT_TRUE(ts.IsValueStale());
    EXPECT_THROW(ts.GetBuffer(), SupportException);
}

TEST_F(PGOValueTypesTest, DoublesAndMoney)
{
    PGOCharDoubleType dbl(Metadata(SQL_DOUBLE));
    dbl.AttachCharBuffer(PLENTH_MAX_DOUBLE, static_cast<uint32_t>(std::strlen(PLENTH_MAX_DOUBLE)));
    EXPECT_EQ(std::numeric_limits<double>::max(), *static_cast<double*>(dbl.GetBuffer()));
    // Above the largest double: only the exact text is special.
    dbl.AttachCharBuffer("-1.79769313486232e+308", 22);
    try {
        EXPECT_NE(-std::numeric_limits<double>::max(), *static_cast<double*>(dbl.GetBuffer()));
    } catch (const ErrorException&) {
    }
    dbl.AttachCharBuffer("2.5", 3);
    EXPECT_EQ(2.5, *static_cast<double*>(dbl.GetBuffer()));

    PGOCharExactNumericType money(Metadata(SQL_DECIMAL, 790));
    money.AttachCharBuffer("$1,234.56", 9);
    EXPECT_EQ("1234.56", static_cast<TDWExactNumericType*>(money.GetBuffer())->ToString(true));
    PGOCharExactNumericType numeric(Metadata(SQL_NUMERIC, 1700));
    numeric.AttachCharBuffer("$1,234.56", 9);
    EXPECT_THROW(numeric.GetBuffer(), ErrorException);
}

TEST_F(PGOValueTypesTest, DataFactoryMakesCharacterBackedValues)
{
    PGOSqlDataFactory factory;
    struct Case {
        int16_t sqlType;
        bool characterBacked;
    };
    for (const Case& c : {Case{SQL_BIT, true}, Case{SQL_NUMERIC, true}, Case{SQL_DECIMAL, true},
                          Case{SQL_SMALLINT, true}, Case{SQL_INTEGER, true}, Case{SQL_BIGINT, true},
                          Case{SQL_REAL, true}, Case{SQL_FLOAT, true}, Case{SQL_DOUBLE, true},
                          Case{SQL_TYPE_DATE, true}, Case{SQL_TYPE_TIME, true},
                          Case{SQL_TYPE_TIMESTAMP, true}, Case{SQL_INTERVAL_DAY_TO_SECOND, true},
                          Case{SQL_GUID, true}, Case{SQL_VARCHAR, false}, Case{SQL_WCHAR, false},
                          Case{SQL_VARBINARY, false}, Case{SQL_INTERVAL_YEAR, false}}) {
        SCOPED_TRACE(c.sqlType);
        std::unique_ptr<SqlData> value(factory.CreateNewSqlData(Metadata(c.sqlType)));
        EXPECT_EQ(c.characterBacked, dynamic_cast<DriverSupport::DSCharBaseDataType*>(value.get()) != nullptr);
    }
    std::unique_ptr<SqlData> date(factory.CreateNewSqlData(Metadata(SQL_TYPE_DATE)));
    EXPECT_TRUE(dynamic_cast<PGOCharDateType*>(date.get()));
    std::unique_ptr<SqlData> dbl(factory.CreateNewSqlData(Metadata(SQL_FLOAT)));
    EXPECT_TRUE(dynamic_cast<PGOCharDoubleType*>(dbl.get()));

    PGOUtilityFactory utilities;
    EXPECT_TRUE(dynamic_cast<PGOSqlDataFactory*>(utilities.CreateSqlDataFactory().Get()));
    EXPECT_TRUE(dynamic_cast<PGOSqlConverterFactory*>(utilities.CreateSqlConverterFactory().Get()));
}

TEST_F(PGOValueTypesTest, ConverterFactoryPassesTextAndGuidBytes)
{
    PGOSqlConverterFactory converters;
    PGOSqlDataFactory values;
    SqlCTypeMetadataFactory cTypes;
    struct Case {
        int16_t sqlType;
        int16_t cType;
        const char* kind;  // "char", "wchar", "guid" or "" (the tables)
    };
    for (const Case& c : {Case{SQL_INTEGER, SQL_C_CHAR, "char"}, Case{SQL_TYPE_DATE, SQL_C_WCHAR, "wchar"},
                          Case{SQL_DECIMAL, SQL_C_WCHAR, "char"},
                          Case{SQL_INTERVAL_DAY_TO_SECOND, SQL_C_CHAR, "char"},
                          Case{SQL_DOUBLE, SQL_C_DOUBLE, ""}, Case{SQL_INTEGER, SQL_C_SLONG, ""},
                          Case{SQL_GUID, SQL_C_BINARY, "guid"}, Case{SQL_GUID, SQL_C_CHAR, ""},
                          Case{SQL_BIT, SQL_C_CHAR, ""}}) {
        SCOPED_TRACE(std::to_string(c.sqlType) + " " + std::to_string(c.cType));
        std::unique_ptr<SqlData> value(values.CreateNewSqlData(Metadata(c.sqlType)));
        SqlCData cData(cTypes, c.cType);
        // Wide text in UTF-16, or in 8-bit code units for the one case that
        // takes the 8-bit converter.
        if (c.cType == SQL_C_WCHAR)
            cData.GetMetadata()->SetEncoding(std::string(c.kind) == "char" ? ENC_UTF_8 : ENC_UTF_16LE);
        AutoPtr<ISqlToCConverter> out =
            converters.CreateNewCustomSqlToCConverter(*value, cData, nullptr);
        AutoPtr<ICToSqlConverter> in = converters.CreateNewCustomCToSqlConverter(cData, *value, nullptr);
        const std::string kind = c.kind;
        EXPECT_EQ(kind == "char", dynamic_cast<DriverSupport::DSCharConverter*>(out.Get()) != nullptr);
        EXPECT_EQ(kind == "wchar", dynamic_cast<DriverSupport::DSWCharConverter*>(out.Get()) != nullptr);
        EXPECT_EQ(kind == "guid", dynamic_cast<PGOGuidBinaryConverter*>(out.Get()) != nullptr);
        EXPECT_EQ(kind.empty(), out.IsNull());
        EXPECT_EQ(kind.empty(), in.IsNull());
    }
}

TEST_F(PGOValueTypesTest, GuidToAndFromSixteenBytes)
{
    SqlCTypeMetadataFactory cTypes;
    DriverSupport::DSCharGuidType guid(Metadata(SQL_GUID));
    guid.AttachCharBuffer("01020304-0506-0708-090A-0B0C0D0E0F10", 36);
    unsigned char bytes[16] = {0};
    SqlCData binary(cTypes, SQL_C_BINARY);
    binary.SetBuffer(bytes);

    std::unique_ptr<ConversionResult> small(PGOGuidBinaryConverter(15).Convert(guid, binary));
    ASSERT_TRUE(small);
    ExpectOutOfRange(*small);
    EXPECT_EQ(16, binary.GetConvertedLength());
    EXPECT_EQ(0, bytes[0]);

    EXPECT_EQ(nullptr, PGOGuidBinaryConverter(16).Convert(guid, binary));
    uint32_t data1 = 0x01020304;
    uint16_t data2 = 0x0506;
    uint16_t data3 = 0x0708;
    unsigned char expected[16];
    std::memcpy(expected, &data1, 4);
    std::memcpy(expected + 4, &data2, 2);
    std::memcpy(expected + 6, &data3, 2);
    const unsigned char tail[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(expected + 8, tail, 8);
    EXPECT_EQ(0, std::memcmp(expected, bytes, 16));

    DriverSupport::DSCharGuidType back(Metadata(SQL_GUID));
    binary.SetLength(16);
    EXPECT_EQ(nullptr, PGOGuidBinaryConverter(16).Convert(binary, back));
    const TDWGuid& value = *static_cast<TDWGuid*>(back.GetBuffer());
    EXPECT_TRUE(value.IsValid());
    EXPECT_EQ("01020304-0506-0708-090A-0B0C0D0E0F10", value.ToString());
    binary.SetLength(15);
    std::unique_ptr<ConversionResult> wrong(PGOGuidBinaryConverter(16).Convert(binary, back));
    ASSERT_TRUE(wrong);
    ExpectOutOfRange(*wrong);

    binary.SetNull(false);
    guid.SetNull(true);
    EXPECT_EQ(nullptr, PGOGuidBinaryConverter(16).Convert(guid, binary));
    EXPECT_TRUE(binary.IsNull());
}

}  // namespace

namespace {

TEST_F(PGOValueTypesTest, IntegerTextReachesCharacterBuffersUnchanged)
{
    PGOSqlConverterFactory converters;
    tdw_test::NeutralConversionFlags flags;
    converters.AssociateConversionFlagsSource(flags);
    tdw_test::RecordingWarningListener listener;
    SqlCTypeMetadataFactory cTypes;
    PGOSqlDataFactory values;
    std::unique_ptr<SqlData> value(values.CreateNewSqlData(Metadata(SQL_INTEGER)));
    static_cast<DriverSupport::DSCharBaseDataType*>(value.get())->AttachCharBuffer("007", 3);

    char text[16] = {};
    SqlCData narrow(cTypes, SQL_C_CHAR);
    narrow.SetBuffer(text);
    narrow.GetMetadata()->SetOctetLength(sizeof(text));
    std::unique_ptr<ConversionResult> result(
        converters.CreateNewSqlToCConverter(*value, narrow, &listener)->Convert(*value, narrow));
    EXPECT_FALSE(result);
    EXPECT_STREQ("007", text);

    char16_t wide[16] = {};
    SqlCData utf16(cTypes, SQL_C_WCHAR);
    utf16.GetMetadata()->SetEncoding(ENC_UTF_16LE);
    utf16.SetBuffer(wide);
    utf16.GetMetadata()->SetOctetLength(sizeof(wide));
    result.reset(converters.CreateNewSqlToCConverter(*value, utf16, &listener)->Convert(*value, utf16));
    EXPECT_FALSE(result);
    EXPECT_EQ(std::u16string(u"007"), std::u16string(wide));

    // A number buffer takes the shared converters through the parsed value.
    int32_t number = 0;
    SqlCData binary(cTypes, SQL_C_SLONG);
    binary.SetBuffer(&number);
    result.reset(converters.CreateNewSqlToCConverter(*value, binary, &listener)->Convert(*value, binary));
    EXPECT_FALSE(result);
    EXPECT_EQ(7, number);
}

}  // namespace

// The server-text parsers, the character-backed value types and the value and
// converter factories of the driver (no server).
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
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
#include "FloatReader.h"
#include "NumberConverter.h"

using namespace Talvik::PostgreSQLODBC;
using namespace Talvik::Support;
namespace DriverSupport = Talvik::DriverSupport;

namespace {

// Works on a copy, since the parser rewrites the text in place and sets the length to what it
// kept. With empty text &text[0] is still valid: it points at the terminating NUL.
std::string Money(const std::string& in_text)
{
    std::string text = in_text;
    uint32_t length = static_cast<uint32_t>(text.size());
    PGOConverterUtilities::ConvertCurrencyStringToDecimal(&text[0], length);
    return text.substr(0, static_cast<size_t>(length));
}

TEST(PGOConverterUtilities, MoneyKeepsDigitsSignAndMinorUnits)
{
    // The digits after the last separator decide, not the character: "1,235" has three and is
    // grouping, "12 34" has two and becomes 12.34. A minus inside the text is taken as the sign,
    // so "20-04" is -2004; once there is a leading one, the second acts as a separator, so
    // "-20-04" is -20.04. The yen literal is split because its hex escape would swallow the digit
    // 1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"($1,234.56)", "-1234.56"}, {"-$0.99", "-0.99"},   {"1.234,56 EUR", "1234.56"},
        {"[12.00]", "-12.00"},       {"\xc2\xa5" "1,235", "1235"}, {"$12", "12"},
        // One or two digits right after a separator are minor units: read
        // whole, "$.12" would be twelve and "12.3" a hundred and twenty-three.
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
    // Nine bytes shrink to seven as the dollar sign and the comma go. The last two bytes still
    // read "56", so a caller that ignores the new length sees 1234.5656.
    EXPECT_EQ(7u, length);
    EXPECT_EQ("1234.5656", text);

    const char* money = "($.12)";
    // Unlike the call above, this one takes constant text and must leave it alone, which the next
    // line checks. It gives a number and not text, so ".12" comes back with its leading zero.
    EXPECT_EQ("-0.12", PGOConverterUtilities::ConvertCurrencyStringToNumeric(money, 6, true).ToString(true));
    EXPECT_STREQ("($.12)", money);
    EXPECT_EQ("12.3", PGOConverterUtilities::ConvertCurrencyStringToNumeric("12.3", 4, true).ToString(true));
    // Text without digits is an error here, while the in-place parser just returns length 0 for
    // it.
    EXPECT_THROW(PGOConverterUtilities::ConvertCurrencyStringToNumeric("none", 4, true), ErrorException);
}

// One text with either the fields it must give or the message key it must fail with; the fields
// are unused when a key is set.
struct DateCase {
    std::string text;
    const char* error;  // null: parsed
    int year, month, day;
};

TEST(PGOConverterUtilities, DatesAtFixedPositions)
{
    // The year must take four characters, with hyphens at offsets 4 and 7. A shifted hyphen or a
    // short text is a format error, a non-digit in a digit's place a value error. Text after the
    // tenth character is ignored unless it marks the era, which makes the year negative. Ranges
    // are not checked: month 13 and day 45 come through.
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
        // With the last argument true the parser throws, and the message carries the whole text as
        // its parameter.
        tdw_test::ExpectThrows<SupportException>(
            [&] { PGOConverterUtilities::ConvertStringToDate(c.text.data(), n, date, true); },
            c.error, std::vector<std::string>{c.text});
        // With false nothing is thrown: the fields are set to the largest values of their 16-bit
        // types instead, signed for the year and unsigned for month and day, and a caller has to
        // look for these.
        PGOConverterUtilities::ConvertStringToDate(c.text.data(), n, date, false);
        EXPECT_EQ(32767, date.Year);
        EXPECT_EQ(65535, date.Month);
        EXPECT_EQ(65535, date.Day);
    }
}

struct TimestampCase {
    std::string text;
    const char* error;  // null: parsed
    // The part of the text that the error message names. It is the whole text for some errors and
    // a slice for others: "2021-07-04" without a time is reported as "2021-07".
    std::string param;
    int year, hour, minute, second;
    uint32_t fraction;
};

TEST(PGOConverterUtilities, TimestampsWithFractionsOffsetsAndEras)
{
    // Fraction counts nanoseconds, so ".5" gives 500000000 and a tenth digit is refused. The blank
    // after the date is required: with it alone the time is midnight, without it the text is a
    // format error. As with dates, ranges are not checked and 25:61:61 passes.
    const std::vector<TimestampCase> cases = {
        {"2021-07-04 12:30:45.123+02", nullptr, "", 2021, 12, 30, 45, 123000000},
        {"0044-03-15 12:00:00+00 BC", nullptr, "", -44, 12, 0, 0, 0},
        // Offsets with minutes and seconds are dropped like whole hours.
        {"2021-07-04 12:30:45+05:30", nullptr, "", 2021, 12, 30, 45, 0},
        {"2021-07-04 12:30:45.5-03:30:15", nullptr, "", 2021, 12, 30, 45, 500000000},
        {"2021-07-04 12:30:45.123456789", nullptr, "", 2021, 12, 30, 45, 123456789},
        {"2021-07-04 ", nullptr, "", 2021, 0, 0, 0, 0},
        // The parser's rule of 0 to 9 fraction digits holds for the bulk road
        // too (whose description refuses a bare point): both read 0 here.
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
            // Compared as one vector so that a failure shows the three time fields together. Month
            // and day are not compared for texts that parse.
            EXPECT_EQ((std::vector<int>{c.hour, c.minute, c.second}),
                      (std::vector<int>{ts.Hour, ts.Minute, ts.Second}));
            EXPECT_EQ(c.fraction, ts.Fraction);
            continue;
        }
        tdw_test::ExpectThrows<SupportException>(
            [&] { PGOConverterUtilities::ConvertStringToTimestamp(c.text.data(), n, ts, true); },
            c.error, std::vector<std::string>{c.param});
        // As with dates, the quiet mode marks a failure by the largest value of each field, here
        // including the 32-bit fraction. Fields that could have been read, such as the year of a
        // text with a bad minute, are overwritten as well.
        PGOConverterUtilities::ConvertStringToTimestamp(c.text.data(), n, ts, false);
        EXPECT_EQ(32767, ts.Year);
        EXPECT_EQ((std::vector<int>{65535, 65535, 65535, 65535, 65535}),
                  (std::vector<int>{ts.Month, ts.Day, ts.Hour, ts.Minute, ts.Second}));
        EXPECT_EQ(4294967295u, ts.Fraction);
    }
}

// Times and timestamps with time zone lose their offset, in every form the
// server writes, in place; a " BC" after it moves up, and a text without an
// offset (one rewritten already among them) stays as it is.
TEST(PGOConverterUtilities, ZoneOffsetsDroppedInPlace)
{
    // The flag says whether a date comes first. Its hyphens must not be taken for the sign of an
    // offset: "2011-02-16" stays whole. With an era, "0044-03-15 17:53:28+05:53:28 BC" shrinks
    // from 31 to 22 characters as " BC" moves over the offset.
    const struct {
        const char* text;
        bool timestamp;
        const char* expected;
    } cases[] = {
        {"2011-02-16 23:19:18.123456+05:30", true, "2011-02-16 23:19:18.123456"},
        {"2011-02-16 17:49:18+00", true, "2011-02-16 17:49:18"},
        {"1900-01-01 05:21:10+05:21:10", true, "1900-01-01 05:21:10"},
        {"0044-03-15 17:53:28+05:53:28 BC", true, "0044-03-15 17:53:28 BC"},
        {"0044-03-15 12:00:00-08 BC", true, "0044-03-15 12:00:00 BC"},
        {"0044-03-15 12:00:00 BC", true, "0044-03-15 12:00:00 BC"},
        {"2011-02-16 23:19:18.12", true, "2011-02-16 23:19:18.12"},
        {"2011-02-16", true, "2011-02-16"},
        {"13:45:12.345678+05:30", false, "13:45:12.345678"},
        {"07:00:00-08", false, "07:00:00"},
        {"00:00:00+05:53:28", false, "00:00:00"},
        {"24:00:00+00", false, "24:00:00"},
        {"13:45:12.5", false, "13:45:12.5"},
        {"13:45", false, "13:45"},
    };
    for (const auto& c : cases) {
        std::string text(c.text);
        // The new length is the return value; the string keeps its old size, so the tail has to be
        // cut off before comparing.
        const int32_t length =
            PGOConverterUtilities::DropZoneOffset(&text[0], static_cast<int32_t>(text.size()), c.timestamp);
        EXPECT_EQ(c.expected, text.substr(0, static_cast<size_t>(length))) << c.text;
        std::string again = text.substr(0, static_cast<size_t>(length));
        // A second pass over the result must change nothing, so it does no harm when the same cell
        // is handled twice.
        EXPECT_EQ(length, PGOConverterUtilities::DropZoneOffset(&again[0], length, c.timestamp)) << c.text;
    }
}

// Gives the tests metadata that outlives their values, and helpers to read a value's text and a
// conversion's error. The values get raw metadata pointers, which the fixture owns until the test
// is over.
class PGOValueTypesTest : public ::testing::Test {
protected:
    // The type utilities are process-wide singletons that other tests may have set up already, so
    // each is created only when there is none yet.
    static void SetUpTestSuite()
    {
        if (!SingletonWrapperT<SqlDataTypeUtilities>::HasInstance())
            SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(new SqlDataTypeUtilities());
        if (!SingletonWrapperT<SqlCDataTypeUtilities>::HasInstance())
            SingletonWrapperT<SqlCDataTypeUtilities>::SetInstance(new SqlCDataTypeUtilities());
    }
    // The returned pointer stays valid when later calls grow the vector, because growth moves the
    // owning pointers and not the metadata. The data source type chooses the text parser of exact
    // numerics: the tests below use 790 for money and 1700 for plain numeric.
    SqlTypeMetadata* Metadata(int16_t in_sqlType, int16_t in_dataSourceType = 0)
    {
        m_metadata.emplace_back(m_types.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
        m_metadata.back()->SetDataSourceType(in_dataSourceType);
        return m_metadata.back().get();
    }
    // Refreshing comes first, since it may write new text of another length after the value's
    // fields were edited. The length is used instead of relying on a terminating NUL.
    static std::string Text(DriverSupport::DSCharBaseDataType& in_value)
    {
        in_value.RefreshCharBuffer();
        return std::string(in_value.GetCharBuffer(), in_value.GetCharLength());
    }

    // A failed conversion hands back a result object, and its error is thrown only by Check. The
    // converters return null for success, so callers assert that there is a result before they
    // pass it here.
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
    // Declared after the factory, so it is destroyed before it. The values of a test are locals of
    // its body and are gone before either.
    std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
};

TEST_F(PGOValueTypesTest, DatesAndTimestampsReadTextAndWriteItBack)
{
    PGOCharDateType date(Metadata(SQL_TYPE_DATE));
    // This reference is used to the end of the test, so it also relies on the value keeping its
    // fields in one place while text is attached and written.
    TDWDate& d = *static_cast<TDWDate*>(date.GetBuffer());
    EXPECT_EQ((std::vector<int>{1900, 1, 1}), (std::vector<int>{d.Year, d.Month, d.Day}));
    // Attaching text does not parse it; the GetBuffer call in the next line does, and fills the
    // fields that d refers to.
    date.AttachCharBuffer("0044-03-15 BC", 13);
    EXPECT_EQ(-44, static_cast<TDWDate*>(date.GetBuffer())->Year);
    EXPECT_EQ("0044-03-15 BC", Text(date));
    d.Year = 2024;
    d.Month = 1;
    d.Day = 9;
    // The result is dropped on purpose: asking for the buffer tells the value that its fields may
    // have changed, so that the next Text call writes them anew. It must not parse the old text
    // again, which would undo the edits above.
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
    // 500 nanoseconds are below the six digits that are written, so the text ends in ".000000". A
    // fraction of exactly 0 leaves out the point and the digits altogether.
    t.Fraction = 500;
    EXPECT_EQ("1999-12-31 23:59:59.000000", Text(ts));
    ts.GetBuffer();
    t.Fraction = 0;
    EXPECT_EQ("1999-12-31 23:59:59", Text(ts));
    ts.GetBuffer();
    t.Year = -44;
    // The digits past the microsecond are cut, not rounded: 123456789 is written as .123456, where
    // rounding would give .123457.
    t.Fraction = 123456789;
    EXPECT_EQ("0044-12-31 23:59:59.123456 BC", Text(ts));

    // A small buffer the value owns is replaced before it is written.
    ts.AdoptCharBuffer(new char[4], 3);
    // The value has taken over a block of 4 bytes, but its text needs 29 characters, so this call
    // must get a larger block before it writes. The date below needs 10 and has 2 bytes.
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
    // The value must still count as unread after the failure. If it were marked as parsed, the
    // second GetBuffer would hand out fields that no text ever gave.
    EXPECT_TRUE(ts.IsValueStale());
    EXPECT_THROW(ts.GetBuffer(), SupportException);
}

TEST_F(PGOValueTypesTest, DoublesAndMoney)
{
    PGOCharDoubleType dbl(Metadata(SQL_DOUBLE));
    dbl.AttachCharBuffer(PLENTH_MAX_DOUBLE, static_cast<uint32_t>(std::strlen(PLENTH_MAX_DOUBLE)));
    // The constant has fewer digits than the largest double needs and is rounded up past it, so
    // plain reading would overflow. It is matched as text and mapped to the maximum.
    EXPECT_EQ(std::numeric_limits<double>::max(), *static_cast<double*>(dbl.GetBuffer()));
    // Only the exact text is special: with a minus it goes to the number
    // converter, for which it is beyond the largest double and overflows.
    dbl.AttachCharBuffer("-1.79769313486232e+308", 22);
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), *static_cast<double*>(dbl.GetBuffer()));
    dbl.AttachCharBuffer("2.5", 3);
    EXPECT_EQ(2.5, *static_cast<double*>(dbl.GetBuffer()));

    // The same text is attached to two values that differ in their data source type: 790 goes
    // through the money parser, while 1700 must refuse the dollar sign and the comma.
    PGOCharExactNumericType money(Metadata(SQL_DECIMAL, 790));
    money.AttachCharBuffer("$1,234.56", 9);
    EXPECT_EQ("1234.56", static_cast<TDWExactNumericType*>(money.GetBuffer())->ToString(true));
    PGOCharExactNumericType numeric(Metadata(SQL_NUMERIC, 1700));
    numeric.AttachCharBuffer("$1,234.56", 9);
    EXPECT_THROW(numeric.GetBuffer(), ErrorException);
}

// A float8 cell reads as the number parser reads its text with the reader the
// start-up chose, bit for bit: the short road stands in for the correctly
// rounded reader only, and every text it declines (special words, long or
// extreme texts, blanks) goes the parser's way.
TEST_F(PGOValueTypesTest, DoubleCellsReadAsTheChosenReader)
{
    // Chosen for the ends of the format as well as for rounding: negative zero, a value below the
    // smallest normal double, one that underflows, one that overflows, the special words and a
    // leading blank.
    const char* const texts[] = {"2.5", "-0", "0.1", "540302.3049239498", "-0.30000000000000004",
                                 "1.2345678901234567e+300", "2.16352469420472e-309", "1e-400",
                                 "1e309", "Infinity", "-Infinity", "NaN",
                                 "123456789012345678901234567890", "0.000000000000000000000001", " 1",
                                 // atod gives another double than the nearest
                                 "754385.30415285793", "257158.068763992"};
    for (bool strtod : {true, false}) {
        // Made before the expected value is worked out, so that the parser and the cell use the
        // same reader. With atod the results may differ from the nearest double, but they must
        // differ alike.
        plenth_test::FloatReader reader(strtod);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(text) + (strtod ? " (correctly rounded reader)" : " (atod)"));
            const uint32_t length = static_cast<uint32_t>(std::strlen(text));
            const double want = NumberConverter::ConvertStringToFloatingPoint<double>(text, length, true, nullptr);
            PGOCharDoubleType dbl(Metadata(SQL_DOUBLE));
            dbl.AttachCharBuffer(text, length);
            const double got = *static_cast<double*>(dbl.GetBuffer());
            // Bits are compared because == would call -0 and 0 equal and would fail on a NaN that
            // was read correctly.
            uint64_t gotBits;
            uint64_t wantBits;
            std::memcpy(&gotBits, &got, sizeof got);
            std::memcpy(&wantBits, &want, sizeof want);
            EXPECT_EQ(gotBits, wantBits);
        }
        // A decimal comma is an error with either reader; it must not stop the reading early and
        // give 1.
        PGOCharDoubleType comma(Metadata(SQL_DOUBLE));
        comma.AttachCharBuffer("1,5", 3);
        EXPECT_THROW(comma.GetBuffer(), ErrorException);
    }
}

TEST_F(PGOValueTypesTest, DataFactoryMakesCharacterBackedValues)
{
    PGOSqlDataFactory factory;
    // Says whether the factory must make a value that keeps the server's text and parses it on
    // demand. Character and binary types do not need this, and a year interval gets an ordinary
    // value while day to second is backed by text.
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
    // Being backed by text is not enough for these two: they must be the driver's own classes,
    // which hold its date parser and its reading of doubles. SQL_FLOAT shares the class for
    // doubles.
    std::unique_ptr<SqlData> date(factory.CreateNewSqlData(Metadata(SQL_TYPE_DATE)));
    EXPECT_TRUE(dynamic_cast<PGOCharDateType*>(date.get()));
    std::unique_ptr<SqlData> dbl(factory.CreateNewSqlData(Metadata(SQL_FLOAT)));
    EXPECT_TRUE(dynamic_cast<PGOCharDoubleType*>(dbl.get()));

    // The driver's conversions take effect only if this factory hands out the driver's own two
    // factories and not the base ones.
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
    // The C type alone does not decide: wide text in 8-bit units takes the converter for narrow
    // text, as the decimal case shows. GUID and BIT get no text converter even for SQL_C_CHAR, so
    // their characters come from the tables.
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
        // No listener is passed, since these converters are only looked at and never run.
        AutoPtr<ISqlToCConverter> out =
            converters.CreateNewCustomSqlToCConverter(*value, cData, nullptr);
        AutoPtr<ICToSqlConverter> in = converters.CreateNewCustomCToSqlConverter(cData, *value, nullptr);
        const std::string kind = c.kind;
        EXPECT_EQ(kind == "char", dynamic_cast<DriverSupport::DSCharConverter*>(out.Get()) != nullptr);
        EXPECT_EQ(kind == "wchar", dynamic_cast<DriverSupport::DSWCharConverter*>(out.Get()) != nullptr);
        EXPECT_EQ(kind == "guid", dynamic_cast<PGOGuidBinaryConverter*>(out.Get()) != nullptr);
        // A null pointer means that the driver has no converter of its own and the tables are
        // used. The same cases must be null in both directions, so a type added to one direction
        // has to be added to the other.
        EXPECT_EQ(kind.empty(), out.IsNull());
        EXPECT_EQ(kind.empty(), in.IsNull());
    }
}

TEST_F(PGOValueTypesTest, GuidToAndFromSixteenBytes)
{
    SqlCTypeMetadataFactory cTypes;
    DriverSupport::DSCharGuidType guid(Metadata(SQL_GUID));
    guid.AttachCharBuffer("01020304-0506-0708-090A-0B0C0D0E0F10", 36);
    // Zeroed so that the check after the refused conversion can tell whether a byte was written.
    unsigned char bytes[16] = {0};
    SqlCData binary(cTypes, SQL_C_BINARY);
    binary.SetBuffer(bytes);

    // The constructor argument is the size of the target. With 15 nothing may be copied, yet the
    // converted length reports the 16 bytes needed. This runs before the conversion that fits,
    // which fills the same array.
    std::unique_ptr<ConversionResult> small(PGOGuidBinaryConverter(15).Convert(guid, binary));
    ASSERT_TRUE(small);
    ExpectOutOfRange(*small);
    EXPECT_EQ(16, binary.GetConvertedLength());
    EXPECT_EQ(0, bytes[0]);

    EXPECT_EQ(nullptr, PGOGuidBinaryConverter(16).Convert(guid, binary));
    // The first three parts of a GUID are integers in the machine's byte order, so the expected
    // bytes are copied from integers instead of being written out. On a little-endian machine they
    // start 04 03 02 01, 06 05, 08 07; the last eight follow the order of the text.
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
    // In this direction the length says how many bytes the application supplied. It must be
    // exactly 16, and 15 is refused below as out of range.
    binary.SetLength(16);
    EXPECT_EQ(nullptr, PGOGuidBinaryConverter(16).Convert(binary, back));
    const TDWGuid& value = *static_cast<TDWGuid*>(back.GetBuffer());
    EXPECT_TRUE(value.IsValid());
    EXPECT_EQ("01020304-0506-0708-090A-0B0C0D0E0F10", value.ToString());
    binary.SetLength(15);
    std::unique_ptr<ConversionResult> wrong(PGOGuidBinaryConverter(16).Convert(binary, back));
    ASSERT_TRUE(wrong);
    ExpectOutOfRange(*wrong);

    // The target's mark is cleared first, so that the NULL seen at the end can only come from this
    // conversion. A NULL counts as success and gives no result object.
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
    // The leading zeros are the point: parsing the text and writing it again would give "7", so
    // "007" in the buffers shows that the characters were copied.
    static_cast<DriverSupport::DSCharBaseDataType*>(value.get())->AttachCharBuffer("007", 3);

    char text[16] = {};
    SqlCData narrow(cTypes, SQL_C_CHAR);
    narrow.SetBuffer(text);
    // The octet length is the room in bytes, not characters: 16 here and 32 for the wide buffer
    // below, which also holds 16 units.
    narrow.GetMetadata()->SetOctetLength(sizeof(text));
    std::unique_ptr<ConversionResult> result(
        converters.CreateNewSqlToCConverter(*value, narrow, &listener)->Convert(*value, narrow));
    EXPECT_FALSE(result);
    EXPECT_STREQ("007", text);

    char16_t wide[16] = {};
    SqlCData utf16(cTypes, SQL_C_WCHAR);
    // Set before the converter is made, because the factory looks at the encoding to choose
    // between the narrow and the wide converter.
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

namespace {

// What one conversion into a C double left: the error it threw, or the
// result's state and state key, the bits, the length and the NULL mark.
struct DoubleOutcome {
    // State key of an error that was thrown, empty if there was none; another kind of exception is
    // kept here as "other: " and its message.
    std::string error;
    // Stays -1 when the converter returned no result object, which is plain success.
    int state = -1;
    std::string key;
    // Raw bits of the target, so that outcomes are told apart by the sign of zero and two equal
    // NaNs still match.
    uint64_t bits = 0;
    int32_t length = 0;
    bool null = false;

    bool operator==(const DoubleOutcome& in_other) const
    {
        return error == in_other.error && state == in_other.state && key == in_other.key &&
               bits == in_other.bits && length == in_other.length && null == in_other.null;
    }
};

std::ostream& operator<<(std::ostream& io_out, const DoubleOutcome& in_outcome)
{
    // Used by the test macros to print an outcome that does not match. The hex setting sticks to
    // the stream, so it is set back before the length is written.
    return io_out << "error '" << in_outcome.error << "' state " << in_outcome.state << " key '"
                  << in_outcome.key << "' bits " << std::hex << in_outcome.bits << std::dec
                  << " length " << in_outcome.length << " null " << in_outcome.null;
}

// Runs one conversion with a factory and records what a caller could observe, whether the error
// was thrown or returned. Two factories can then be compared with ==, including what they leave in
// the buffer on failure.
DoubleOutcome ConvertToDouble(SqlConverterFactory& in_factory, SqlData& in_value,
                              IWarningListener& in_listener)
{
    SqlCTypeMetadataFactory cTypes;
    SqlCData target(cTypes, SQL_C_DOUBLE);
    // A start value that makes a failed conversion visible: if the target was not written, these
    // bits remain and must remain for the other factory too. The converted length of -1 below
    // serves the same end.
    double number = -42.0;
    target.SetBuffer(&number);
    target.SetConvertedLength(-1);
    DoubleOutcome out;
    try {
        std::unique_ptr<ConversionResult> result(
            in_factory.CreateNewSqlToCConverter(in_value, target, &in_listener)->Convert(in_value, target));
        if (result) {
            out.state = static_cast<int>(result->m_conversionState);
            try {
                // A returned result may be an error or something milder; Check throws for the
                // former, and its key is kept apart from an error thrown by the conversion itself.
                result->Check(nullptr, 0, 0, true);
            } catch (const ErrorException& e) {
                out.key = e.GetStateKey();
            }
        }
    } catch (const ErrorException& e) {
        out.error = e.GetStateKey();
    } catch (const std::exception& e) {
        out.error = std::string("other: ") + e.what();
    }
    std::memcpy(&out.bits, &number, sizeof number);
    out.length = target.GetConvertedLength();
    out.null = target.IsNull();
    return out;
}

// NUMERIC text into a C double: the driver's converter (plain decimal text
// read straight into the double) against the tables' (through the exact
// value), over edge cases and many generated texts.
TEST_F(PGOValueTypesTest, NumericToDoubleMatchesTheWayThroughTheExactValue)
{
    // The driver's reader, as its start-up sets it.
    plenth_test::FloatReader reader;
    tdw_test::NeutralConversionFlags flags;
    PGOSqlConverterFactory driver;
    driver.AssociateConversionFlagsSource(flags);
    // The base factory serves as the reference. It gets the same flags as the driver's, so a
    // difference can come only from the converters.
    SqlConverterFactory tables;
    tables.AssociateConversionFlagsSource(flags);
    tdw_test::RecordingWarningListener listener;

    // Some of these sit on rounding edges: 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and 18446744073709551615 is the largest 64-bit integer. Others sit around 38 to 40
    // digits, and the malformed ones must fail in the same way on both sides.
    std::vector<std::string> texts = {
        "0", "-0", "+0", "0.000", "-0.000", "-0.0000000000000000000000000000000000001",
        "000123.4500", "-000000000000000000000000000000000000001", "1", "-1", "+5", "3.14159",
        "0.1", "0.3", "0.30000000000000004441", "9007199254740993", "-9007199254740993",
        "18446744073709551615", "18446744073709551616.5",
        "123456789012345678901234567890123456789", "1234567890123456789012345678901234567890",
        "-123456789012345678901234567890123456789", "12345678901234567890123456789012345678901",
        "99999999999999999999999999999999999999.9", "0.0000000000000000000000000000000000001",
        "0.000000000000000000000000000000000000001", "2.2250738585072014", "4.9406564584124654",
        "1.7976931348623157", "nan", "-NaN", "infinity", "+Infinity", "", "-", "+", ".",
        ".5", "5.", "-.5", "1.2.3", " 1", "1 ", "1e5", "0x10", "12a", "--1",
        "1.7976931348623157e308", "$1.00"};
    // Large and tiny magnitudes in plain text, beyond 40 characters.
    texts.push_back("1" + std::string(308, '0'));
    // With 292 zeros this is 1.7976931348623157e308 and rounds to the largest double; the next
    // text, ending in 59 before its zeros, is past the halfway point and overflows.
    texts.push_back("17976931348623157" + std::string(292, '0'));
    texts.push_back("17976931348623159" + std::string(292, '0'));
    texts.push_back("1" + std::string(309, '0'));
    texts.push_back("-1" + std::string(309, '0') + ".5");
    texts.push_back("9" + std::string(400, '9'));
    // This is the smallest normal double written out, and the next one, 5e-324, rounds to the
    // smallest of all. The one after that is too small for any double.
    texts.push_back("0." + std::string(307, '0') + "22250738585072014");
    texts.push_back("0." + std::string(323, '0') + "5");
    texts.push_back("-0." + std::string(400, '0') + "1");
    texts.push_back("0." + std::string(60, '3'));
    // Generated: up to 40 characters of digits with a sign and a point
    // anywhere, leading zeros included.
    std::mt19937 random(123);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const int pick = static_cast<int>(random() % 4);
        if (pick == 1)
            text += '-';
        const int digits = 1 + static_cast<int>(random() % 39);
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        if (random() % 3 != 0) {
            // Counts from behind the sign. With digits + 1 places the point may also land before
            // the first digit or after the last, as in ".5" and "5.".
            const size_t at = (text[0] == '-' ? 1 : 0) + random() % static_cast<unsigned>(digits + 1);
            text.insert(at, 1, '.');
        }
        // A sign, 39 digits and a point make 41 characters, so the cut drops the last one of the
        // longest texts.
        texts.push_back(text.substr(0, 40));
    }

    size_t direct = 0;
    for (const std::string& text : texts) {
        for (int16_t sqlType : {SQL_NUMERIC, SQL_DECIMAL}) {
            SCOPED_TRACE("'" + text + "' " + std::to_string(sqlType));
            // Two values over the same text, because the way through the exact value parses its
            // source. Sharing one would leave the driver an already parsed value and spoil the
            // staleness check below.
            PGOCharExactNumericType ours(Metadata(sqlType, 1700));
            PGOCharExactNumericType theirs(Metadata(sqlType, 1700));
            ours.AttachCharBuffer(text.data(), static_cast<uint32_t>(text.size()));
            theirs.AttachCharBuffer(text.data(), static_cast<uint32_t>(text.size()));
            DoubleOutcome want = ConvertToDouble(tables, theirs, listener);
            if (!want.error.empty() && text.size() > 300) {
                // More digits than the exact value holds, and beyond a
                // double's range: 22003 as for a shorter text beyond it.
                const std::string shorter = (text[0] == '-' ? "-1" : "1") + std::string(309, '0');
                PGOCharExactNumericType proxy(Metadata(sqlType, 1700));
                proxy.AttachCharBuffer(shorter.data(), static_cast<uint32_t>(shorter.size()));
                want = ConvertToDouble(tables, proxy, listener);
                EXPECT_TRUE(want.error.empty()) << want;
                EXPECT_NE(want.key, "") << want;
            }
            EXPECT_EQ(want, ConvertToDouble(driver, ours, listener));
            // The text was read directly when the value was never parsed.
            direct += ours.IsValueStale() ? 1 : 0;
        }
    }
    // There are two conversions for each text, so this asks that more than half of them took the
    // direct way. Without it the test would also pass if the driver always went through the exact
    // value.
    EXPECT_GT(direct, texts.size());
    EXPECT_TRUE(listener.posts.empty());

    // A value written through its buffer is read from that value, not from
    // the older text.
    PGOCharExactNumericType written(Metadata(SQL_NUMERIC, 1700));
    written.AttachCharBuffer("1.5", 3);
    // GetBuffer parses 1.5 first and Set then replaces it, while the attached text still says 1.5.
    // Reading that text directly would return the old number.
    static_cast<TDWExactNumericType*>(written.GetBuffer())->Set("-2.25", 5, true);
    // The bits of -2.25: sign set, exponent 0x400 for a factor of 2, and a fraction of 0.125 for
    // 1.125.
    EXPECT_EQ(static_cast<uint64_t>(0xC002000000000000ull),
              ConvertToDouble(driver, written, listener).bits);

    // NULL, and money, which keeps the tables' converter.
    PGOCharExactNumericType null(Metadata(SQL_NUMERIC, 1700));
    null.SetNull(true);
    EXPECT_EQ(ConvertToDouble(tables, null, listener), ConvertToDouble(driver, null, listener));
    EXPECT_TRUE(ConvertToDouble(driver, null, listener).null);
    PGOCharExactNumericType money(Metadata(SQL_DECIMAL, 790));
    SqlCTypeMetadataFactory cTypes;
    SqlCData target(cTypes, SQL_C_DOUBLE);
    // Only the choice of converter is checked here, so the target has no buffer. Money must not
    // get the direct converter, since its text holds a currency sign and grouping.
    EXPECT_FALSE(dynamic_cast<PGONumericFloatingConverter*>(
        driver.CreateNewSqlToCConverter(money, target, &listener).Get()));
    EXPECT_TRUE(dynamic_cast<PGONumericFloatingConverter*>(
        driver.CreateNewSqlToCConverter(written, target, &listener).Get()));
    money.AttachCharBuffer("-$1,234.56", 10);
    EXPECT_EQ(static_cast<uint64_t>(0xC0934A3D70A3D70Aull), ConvertToDouble(driver, money, listener).bits);
}

// The server's NaN and infinities of a numeric, which the exact value cannot
// hold, come as the double and float its own casts give; SQL_C_NUMERIC and
// other spellings keep the error.
TEST_F(PGOValueTypesTest, NumericNaNAndInfinitiesIntoFloatingTargets)
{
    tdw_test::NeutralConversionFlags flags;
    PGOSqlConverterFactory driver;
    driver.AssociateConversionFlagsSource(flags);
    tdw_test::RecordingWarningListener listener;
    SqlCTypeMetadataFactory cTypes;
    struct Case {
        const char* text;
        double value;  // 0: refused
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Exactly three spellings are accepted, compared with case and sign: "nan" and "+Infinity"
    // must be refused although they name the same values.
    const Case cases[] = {{"NaN", nan}, {"Infinity", inf}, {"-Infinity", -inf}, {"nan", 0},
                          {"+Infinity", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (int16_t cType : {SQL_C_DOUBLE, SQL_C_FLOAT, SQL_C_NUMERIC}) {
            PGOCharExactNumericType value(Metadata(SQL_NUMERIC, 1700));
            value.AttachCharBuffer(c.text, static_cast<uint32_t>(std::strlen(c.text)));
            SqlCData target(cTypes, cType);
            unsigned char out[32];
            // Filled with a pattern so that a write past the target shows: after a float, which
            // takes four bytes, the fifth must still be 0x5A.
            std::memset(out, 0x5A, sizeof out);
            target.SetBuffer(out);
            std::string failure;
            try {
                std::unique_ptr<ConversionResult> result(
                    driver.CreateNewSqlToCConverter(value, target, &listener)->Convert(value, target));
                if (result)
                    result->Check(nullptr, 0, 0, true);
            } catch (const ErrorException& e) {
                failure = e.GetStateKey();
            }
            // Refusal is expected for the other spellings with any target, and for SQL_C_NUMERIC
            // even with the server's own words. A non-empty state key is enough here; the next
            // test checks which state it is.
            if (c.value == 0 || cType == SQL_C_NUMERIC) {
                EXPECT_FALSE(failure.empty()) << cType;
                continue;
            }
            EXPECT_EQ("", failure) << cType;
            if (cType == SQL_C_DOUBLE) {
                double d = 0;
                std::memcpy(&d, out, sizeof d);
                EXPECT_EQ(std::isnan(c.value), std::isnan(d));
                // A NaN is not equal to itself, so values are compared only for the infinities,
                // where == also checks the sign.
                if (!std::isnan(c.value)) {
                    EXPECT_EQ(c.value, d);
                }
                EXPECT_EQ(8, target.GetConvertedLength());
            } else {
                float f = 0;
                std::memcpy(&f, out, sizeof f);
                EXPECT_EQ(std::isnan(c.value), std::isnan(f));
                if (!std::isnan(c.value)) {
                    EXPECT_EQ(static_cast<float>(c.value), f);
                }
                EXPECT_EQ(0x5A, out[4]);
                EXPECT_EQ(4, target.GetConvertedLength());
            }
        }
    }
}

// Into BIT, NUMERIC, the integers and the intervals the server's NaN and
// infinities of a numeric are out of range (22003; 22015 at the intervals),
// as a float8 column's are, never text that is no number (22018): that
// state stays for other spellings, empty text and garbage. Money keeps the
// money parser's refusal.
TEST_F(PGOValueTypesTest, NumericNaNAndInfinitiesIntoExactTargets)
{
    tdw_test::NeutralConversionFlags flags;
    PGOSqlConverterFactory driver;
    driver.AssociateConversionFlagsSource(flags);
    tdw_test::RecordingWarningListener listener;
    SqlCTypeMetadataFactory cTypes;
    const struct Target {
        // The interval targets report a field overflow instead of a number out of range, so the
        // expected state is listed with each target.
        int16_t cType;
        DiagState refusal;
    } targets[] = {
        {SQL_C_SLONG, DIAG_NUMERIC_VAL_OUT_OF_RANGE},   {SQL_C_ULONG, DIAG_NUMERIC_VAL_OUT_OF_RANGE},
        {SQL_C_SBIGINT, DIAG_NUMERIC_VAL_OUT_OF_RANGE}, {SQL_C_UBIGINT, DIAG_NUMERIC_VAL_OUT_OF_RANGE},
        {SQL_C_SSHORT, DIAG_NUMERIC_VAL_OUT_OF_RANGE},  {SQL_C_USHORT, DIAG_NUMERIC_VAL_OUT_OF_RANGE},
        {SQL_C_STINYINT, DIAG_NUMERIC_VAL_OUT_OF_RANGE}, {SQL_C_UTINYINT, DIAG_NUMERIC_VAL_OUT_OF_RANGE},
        {SQL_C_BIT, DIAG_NUMERIC_VAL_OUT_OF_RANGE},     {SQL_C_NUMERIC, DIAG_NUMERIC_VAL_OUT_OF_RANGE},
        {SQL_C_INTERVAL_DAY, DIAG_INTERVAL_FIELD_OVERFLOW},
        {SQL_C_INTERVAL_SECOND, DIAG_INTERVAL_FIELD_OVERFLOW},
        {SQL_C_INTERVAL_YEAR, DIAG_INTERVAL_FIELD_OVERFLOW},
        {SQL_C_INTERVAL_DAY_TO_SECOND, DIAG_INTERVAL_FIELD_OVERFLOW},
    };
    // The words must match exactly: the short "Inf" and "NaN" with a blank after it count as text
    // that is no number, just like empty text.
    const struct Text {
        const char* text;
        bool isWord;  // the server's NaN or an infinity
    } texts[] = {{"NaN", true},   {"Infinity", true},   {"-Infinity", true}, {"nan", false},
                 {"+Infinity", false}, {"Inf", false}, {"NaN ", false},     {"", false},
                 {"abc", false}};
    // The state a conversion leaves, DIAG_INVALID for none.
    const auto convert = [&](PGOCharExactNumericType& in_value, int16_t in_cType) {
        SqlCData target(cTypes, in_cType);
        // One buffer serves targets of different sizes, from a single byte up to the interval and
        // numeric structures, so it is larger than any of them.
        unsigned char out[64];
        std::memset(out, 0x5A, sizeof out);
        target.SetBuffer(out);
        // Thrown errors and those held in a result end up as the same kind of return value, so the
        // checks below do not depend on which way a converter reports.
        try {
            std::unique_ptr<ConversionResult> result(
                driver.CreateNewSqlToCConverter(in_value, target, &listener)->Convert(in_value, target));
            if (result)
                result->Check(nullptr, 0, 0, true);
        } catch (const ErrorException& e) {
            return e.GetStateKey();
        }
        return DIAG_INVALID;
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.cType);
        for (const Text& x : texts) {
            SCOPED_TRACE(x.text);
            // A new value for each text, so that no parsed or pending state carries over from the
            // one before.
            PGOCharExactNumericType value(Metadata(SQL_NUMERIC, 1700));
            value.AttachCharBuffer(x.text, static_cast<uint32_t>(std::strlen(x.text)));
            EXPECT_EQ(x.isWord ? t.refusal : DIAG_INVALID_CHAR_VAL_FOR_CAST, convert(value, t.cType));
        }
        // A number beside them still converts, and a money column never
        // reads the words.
        PGOCharExactNumericType one(Metadata(SQL_DECIMAL, 1700));
        one.AttachCharBuffer("1", 1);
        // In ODBC an exact number converts only to intervals of a single field, so "1" has no
        // reading as day to second and this target is left out. The words above are still checked
        // against it.
        if (t.cType != SQL_C_INTERVAL_DAY_TO_SECOND) {
            EXPECT_EQ(DIAG_INVALID, convert(one, t.cType));
        }
        PGOCharExactNumericType money(Metadata(SQL_DECIMAL, 790));
        money.AttachCharBuffer("NaN", 3);
        // The money parser finds no number in "NaN" and refuses it as bad text for each target,
        // intervals included, where a plain numeric gives an out-of-range or overflow state.
        EXPECT_EQ(DIAG_INVALID_CHAR_VAL_FOR_CAST, convert(money, t.cType));
    }
}

}  // namespace

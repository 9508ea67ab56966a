// Character-backed SQL value holders and the two text converters.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "DSCharBaseDataType.h"
#include "DSCharConverter.h"
#include "ErrorException.h"
#include "SQLState.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::DriverSupport;
using namespace Talvik::Support;

namespace {

// Keeps alive what the holders and converters refer to by raw pointer: metadata, C buffers and C
// data objects all live until the test ends. Meta and Target add to these lists and hand out
// borrowed pointers and references, which a test must not free.
class CharDataTypeTest : public ::testing::Test {
protected:
    SqlTypeMetadata* Meta(int16_t in_sqlType, bool in_unsigned = false)
    {
        // The list owns the metadata. When it grows just the owning pointers move, so a pointer
        // returned earlier stays good.
        m_metadata.emplace_back(
            m_sqlFactory.CreateNewSqlTypeMetadata(in_sqlType, in_unsigned, TDW_BUFFER_OWNED));
        return m_metadata.back().Get();
    }

    // A C buffer of in_size bytes (filled with 'x') for a C type.
    SqlCData& Target(int16_t in_cType, int32_t in_size)
    {
        // At least one byte is allocated even for size 0, so there is a real address to pass and a
        // stray write would show as a changed 'x'. Adding more buffers moves the inner vectors but
        // not their bytes, so SetBuffer's pointer stays good.
        m_buffers.emplace_back(static_cast<size_t>(in_size > 0 ? in_size : 1), 'x');
        m_cData.emplace_back(new SqlCData(m_cFactory, in_cType));
        SqlCData& c = *m_cData.back();
        c.SetBuffer(m_buffers.back().data());
        // The true size is set here, also when it is 0 and the buffer behind it has one byte.
        c.SetLength(in_size);
        return c;
    }

    // Converts the holder's text into an 8-bit buffer; the text and result.
    std::string ToChar(DSCharBaseDataType& io_holder, int32_t in_size, bool* out_truncated = nullptr,
                       int32_t* out_length = nullptr)
    {
        SqlCData& c = Target(SQL_C_CHAR, in_size);
        DSCharConverter converter(in_size);
        AutoPtr<ConversionResult> result(converter.Convert(io_holder, c));
        // A null result means full success. The helper accepts no outcome but truncation besides,
        // so tests of refused conversions call the converter themselves.
        if (!result.IsNull()) {
            EXPECT_EQ(CONV_STRING_TRUNCATION, result->m_conversionState);
        }
        if (out_truncated)
            *out_truncated = !result.IsNull();
        // The length is that of the whole text before any cut, without the terminator.
        if (out_length)
            *out_length = c.GetConvertedLength();
        // Nothing is terminated in a buffer of size 0, so the one spare byte is returned: "x"
        // shows it was not touched.
        if (in_size <= 0)
            return std::string(m_buffers.back().data(), 1);
        return std::string(m_buffers.back().data());
    }

    SqlDataTypeUtilities m_sqlUtilities;
    // The factories keep the address of the utilities objects, so these are declared first:
    // members are built in this order and destroyed in reverse.
    SqlTypeMetadataFactory m_sqlFactory{&m_sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities m_cUtilities;
    SqlCTypeMetadataFactory m_cFactory{&m_cUtilities};
    std::vector<AutoPtr<SqlTypeMetadata>> m_metadata;
    std::vector<std::vector<char>> m_buffers;
    std::vector<std::unique_ptr<SqlCData>> m_cData;
};

}  // namespace

TEST_F(CharDataTypeTest, NullCellGivesTheNullIndicatorAndWritesNothing)
{
    DSCharIntType<int> holder(Meta(SQL_INTEGER));
    // Text is attached on purpose, to show that the null flag wins over text that is present.
    holder.AttachCharBuffer("12", 2);
    holder.SetNull(true);
    for (int wide = 0; wide < 2; ++wide) {
        SqlCData& c = Target(wide ? SQL_C_WCHAR : SQL_C_CHAR, 8);
        AutoPtr<ConversionResult> result(
            wide ? DSWCharConverter(8, ENC_UTF_16LE).Convert(holder, c)
                 : DSCharConverter(8).Convert(holder, c));
        // Null is a success and not a conversion problem, so no result object comes back; the
        // indicator in the C data tells the caller.
        EXPECT_TRUE(result.IsNull());
        EXPECT_TRUE(c.IsNull());
        EXPECT_EQ(std::string(8, 'x'), std::string(m_buffers.back().data(), 8));
    }
}

TEST_F(CharDataTypeTest, TextIsCutToTheBufferWithTheFullLengthReported)
{
    static const char text[] = "12:34:56";
    DSCharTimeType holder(Meta(SQL_TYPE_TIME));
    holder.AttachCharBuffer(text, 8);
    // The text needs 8 characters and a terminator. Size 8 therefore leaves room for 7 characters,
    // size 1 for the terminator alone, and size 0 for nothing, so the fill byte stays.
    const struct {
        int32_t size;
        const char* expected;
        bool truncated;
    } cases[] = {{9, "12:34:56", false}, {8, "12:34:5", true}, {1, "", true}, {0, "x", true}};
    for (const auto& c : cases) {
        bool truncated = false;
        int32_t length = 0;
        EXPECT_EQ(c.expected, ToChar(holder, c.size, &truncated, &length)) << c.size;
        EXPECT_EQ(c.truncated, truncated) << c.size;
        EXPECT_EQ(8, length) << c.size;
    }
    // Reading text never parsed it.
    EXPECT_TRUE(holder.IsValueStale());
}

// A number's text loses fraction digits only: a buffer that cannot take
// the characters before the decimal point (sign included) and the
// terminator is refused with 22003 and left as it was, in 8-bit and in
// wide buffers (ODBC's rule for a number into a character buffer; cut, the
// text would be another number). A buffer of 0 bytes only asks for the length.
TEST_F(CharDataTypeTest, NumberTextKeepsItsWholeDigits)
{
    DSCharIntType<int> integer(Meta(SQL_INTEGER));
    DSCharIntType<long long> bigint(Meta(SQL_BIGINT));
    DSCharDoubleType dbl(Meta(SQL_DOUBLE));
    DSCharExactNumericType numeric(Meta(SQL_NUMERIC));
    const int NONE = -1;
    // "123.456" needs 4 units for "123" and the terminator, so 4 units cut it and 3 are refused.
    // The cut may drop the point or keep it, as in "0.". "-1.5e+20" has a point but is refused at
    // 8 units, because losing the last digit of the exponent would change its size. Texts without
    // a point, such as "NaN", must fit whole.
    const struct {
        DSCharBaseDataType* holder;
        const char* text;
        int32_t units;         // room in characters, terminator included
        const char* expected;  // null: the buffer stays as it was
        int state;
    } cases[] = {
        {&integer, "12345678", 4, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {&integer, "12345678", 9, "12345678", NONE},
        {&integer, "12345", 1, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {&integer, "12345", 0, nullptr, CONV_STRING_TRUNCATION},
        {&integer, "-12", 3, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {&bigint, "-9223372036854775808", 20, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {&numeric, "123.456", 3, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {&numeric, "123.456", 4, "123", CONV_STRING_TRUNCATION},
        {&numeric, "0.3333", 3, "0.", CONV_STRING_TRUNCATION},
        {&numeric, "NaN", 3, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {&numeric, "$1,234.56", 7, "$1,234", CONV_STRING_TRUNCATION},
        {&dbl, "1234.5", 3, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {&dbl, "-1.5e+20", 8, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
        {&dbl, "-Infinity", 9, nullptr, CONV_NUMERIC_OUT_OF_RANGE},
    };
    for (int wide = 0; wide < 2; ++wide) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(wide ? "wide " : "narrow ") + c.text + " into " +
                         std::to_string(c.units));
            const int32_t length = static_cast<int32_t>(std::strlen(c.text));
            // The holders are shared by the rows and by both passes, so new text is attached
            // before every conversion.
            c.holder->AttachCharBuffer(c.text, static_cast<uint32_t>(length));
            // Bytes per character: the table counts characters, while converters, buffers and
            // reported lengths count bytes.
            const int32_t unit = wide ? 2 : 1;
            SqlCData& target = Target(wide ? SQL_C_WCHAR : SQL_C_CHAR, c.units * unit);
            AutoPtr<ConversionResult> result(
                wide ? DSWCharConverter(c.units * unit, ENC_UTF_16LE).Convert(*c.holder, target)
                     : DSCharConverter(c.units * unit).Convert(*c.holder, target));
            if (c.state == NONE) {
                EXPECT_TRUE(result.IsNull());
            } else {
                // Stops the test on a null result, which the next line would otherwise
                // dereference.
                ASSERT_FALSE(result.IsNull());
                EXPECT_EQ(c.state, result->m_conversionState);
            }
            // The full length is reported even when the number is refused, so the caller can learn
            // how large a buffer to bring.
            EXPECT_EQ(length * unit, target.GetConvertedLength());
            // Begins as an untouched buffer. Just the rows with an expected text overwrite its
            // front, so a refused conversion fails the comparison if it wrote a single byte.
            std::string expected(static_cast<size_t>(c.units * unit), 'x');
            if (c.expected) {
                std::string text;
                // In UTF-16LE an ASCII character is its byte followed by a zero byte, so "12"
                // becomes 31 00 32 00 in hex, and the terminator is two zero bytes.
                for (const char* p = c.expected; *p; ++p)
                    text += wide ? std::string(1, *p) + '\0' : std::string(1, *p);
                expected.replace(0, text.size() + unit, text + std::string(unit, '\0'));
            }
            EXPECT_EQ(expected, std::string(m_buffers.back().data(), expected.size()));
        }
    }
}

TEST_F(CharDataTypeTest, ValueWrittenThroughGetBufferIsRebuiltIntoAnOwnBuffer)
{
    static const char text[] = "12345";
    DSCharIntType<int> holder(Meta(SQL_INTEGER));
    holder.AttachCharBuffer(text, 5);
    // GetBuffer parses the text and returns memory the caller may write to. The holder cannot see
    // such a write, so from this call on it treats the text as out of date and rebuilds it at the
    // next read.
    int* value = static_cast<int*>(holder.GetBuffer());
    EXPECT_EQ(12345, *value);
    *value = -7;
    int32_t length = 0;
    EXPECT_EQ("-7", ToChar(holder, 10, nullptr, &length));
    EXPECT_EQ(2, length);
    EXPECT_TRUE(holder.OwnsCharBuffer());
    // The attached text belongs to the caller. The rebuilt "-7" must go to other memory, and the
    // original has to stay as it was.
    EXPECT_NE(text, holder.GetCharBuffer());
    EXPECT_STREQ("12345", text);

    // A text adopted in place of the rebuilt one takes over; the rebuilt
    // one's room is the holder's and goes without a free.
    char* adopted = new char[3];
    // Copies the two digits and the terminator; the length passed to AdoptCharBuffer leaves the
    // terminator out. The test does not delete the array, as ownership passes to the holder.
    std::memcpy(adopted, "42", 3);
    holder.AdoptCharBuffer(adopted, 2);
    EXPECT_EQ(adopted, holder.GetCharBuffer());
    EXPECT_EQ(42, *static_cast<int*>(holder.GetBuffer()));

    // New text attached after the write is what the next read delivers.
    holder.GetBuffer();
    // The GetBuffer call just before marked the text as out of date. Attaching has to clear that
    // mark, or the read below would rebuild "42" from the old value in place of "99".
    holder.AttachCharBuffer("99", 2);
    EXPECT_FALSE(holder.OwnsCharBuffer());
    EXPECT_EQ("99", ToChar(holder, 10));
    EXPECT_EQ(99, *static_cast<int*>(holder.GetBuffer()));
}

TEST_F(CharDataTypeTest, IntegerFamilyRoundTripsItsLimits)
{
    DSCharIntType<long long> big(Meta(SQL_BIGINT));
    // The length 20 counts the sign and 19 digits. The smallest value has no positive counterpart
    // in the type, so a parse or print that negates it would overflow.
    big.AttachCharBuffer("-9223372036854775808", 20);
    EXPECT_EQ(INT64_MIN, *static_cast<long long*>(big.GetBuffer()));
    EXPECT_EQ("-9223372036854775808", ToChar(big, 32));
    // No text is attached: a holder can also be filled through its value alone, and the text is
    // then made from it.
    DSCharIntType<unsigned long long> ubig(Meta(SQL_BIGINT, true));
    *static_cast<unsigned long long*>(ubig.GetBuffer()) = UINT64_MAX;
    EXPECT_EQ("18446744073709551615", ToChar(ubig, 32));
    DSCharIntType<signed char> tiny(Meta(SQL_TINYINT));
    *static_cast<signed char*>(tiny.GetBuffer()) = -128;
    EXPECT_EQ("-128", ToChar(tiny, 32));
    DSCharIntType<unsigned short> small(Meta(SQL_SMALLINT, true));
    *static_cast<unsigned short*>(small.GetBuffer()) = 0;
    EXPECT_EQ("0", ToChar(small, 32));
    // GetLength gives the size of the value in bytes, not of its text: 2 for "0" and 8 for the 20
    // digits.
    EXPECT_EQ(2u, small.GetLength());
    EXPECT_EQ(8u, ubig.GetLength());
}

// An application's text (a value put at execution time) is read only when it
// is a number: other text is 22018, a number outside the type 22003, and the
// value read stays as before.
TEST_F(CharDataTypeTest, IntegerAndDoubleReadOnlyNumberText)
{
    // Blanks are allowed around a number but not inside it, as "1 2" shows. "32768" is a proper
    // number one above the largest short, so it gets the range state and not the one for bad text.
    const struct {
        const char* text;
        const char* state; // nullptr: read as value
        long long value;
    } cases[] = {{" -42 ", nullptr, -42}, {"+7", nullptr, 7}, {"32767", nullptr, 32767},
                 {"x1", "22018", 0},      {"abc", "22018", 0}, {"1.5", "22018", 0},
                 {"", "22018", 0},        {"-", "22018", 0},   {"1 2", "22018", 0},
                 {"32768", "22003", 0},   {"-32769", "22003", 0}};
    for (const auto& c : cases) {
        DSCharIntType<short> holder(Meta(SQL_SMALLINT));
        holder.AttachCharBuffer(c.text, static_cast<uint32_t>(std::strlen(c.text)));
        if (!c.state) {
            EXPECT_EQ(c.value, *static_cast<short*>(holder.GetBuffer())) << c.text;
            continue;
        }
        try {
            holder.GetBuffer();
            // Reached only if GetBuffer did not throw; without it, text wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << c.text << " was read";
        } catch (const ErrorException& e) {
            EXPECT_EQ(c.state, std::string(SQLState(e.GetStateKey()).c_str())) << c.text;
        }
    }
    DSCharDoubleType real(Meta(SQL_DOUBLE));
    real.AttachCharBuffer("abc", 3);
    try {
        real.GetBuffer();
        ADD_FAILURE() << "abc was read as a double";
    } catch (const ErrorException& e) {
        EXPECT_EQ("22018", std::string(SQLState(e.GetStateKey()).c_str()));
    }
}

TEST_F(CharDataTypeTest, OwnBufferGrowsWhenTheWideTextWasShort)
{
    // One character adopted from a wide buffer, then a 20-digit rebuild.
    DSCharIntType<long long> holder(Meta(SQL_BIGINT));
    // Two bytes are one UTF-16 unit, and no terminator is passed. The holder needs room for just
    // "7" at first, so the rebuild to 20 characters cannot reuse that room.
    const char16_t seven[] = u"7";
    SqlCData& source = Target(SQL_C_WCHAR, 2);
    // The newest buffer is the one Target has just made, so this fills the memory the source
    // points to.
    std::memcpy(m_buffers.back().data(), seven, 2);
    EXPECT_EQ(nullptr, DSWCharConverter(2, ENC_UTF_16LE).Convert(source, holder));
    // Wide text cannot be attached in place like 8-bit text, since its bytes differ. The converter
    // makes a narrow copy, which the holder then owns.
    EXPECT_TRUE(holder.OwnsCharBuffer());
    long long* value = static_cast<long long*>(holder.GetBuffer());
    EXPECT_EQ(7, *value);
    *value = -9223372036854775807LL;
    EXPECT_EQ("-9223372036854775807", ToChar(holder, 32));
}

TEST_F(CharDataTypeTest, BitReadsTheFirstCharacter)
{
    // Just the first character counts: '0' and empty text give 0, any other start gives 1, so
    // "0xyz" is 0 and "f" is 1.
    const struct {
        const char* text;
        unsigned char expected;
    } cases[] = {{"0", 0}, {"0xyz", 0}, {"1", 1}, {"7", 1}, {"f", 1}, {"", 0}};
    for (const auto& c : cases) {
        DSCharBitType holder(Meta(SQL_BIT));
        holder.AttachCharBuffer(c.text, static_cast<uint32_t>(std::strlen(c.text)));
        EXPECT_EQ(c.expected, *static_cast<unsigned char*>(holder.GetBuffer())) << c.text;
        // Because GetBuffer was called first, the text is rebuilt from the bit and comes out as
        // "1" or "0", not as the "7" or "0xyz" attached.
        EXPECT_EQ(c.expected ? "1" : "0", ToChar(holder, 4)) << c.text;
    }
}

// The fraction is read, a zone after it is not; the rebuilt text has the
// fraction to the metadata's precision, without trailing zeros.
TEST_F(CharDataTypeTest, TimeReadsTheFraction)
{
    DSCharTimeType holder(Meta(SQL_TYPE_TIME));
    holder.AttachCharBuffer("12:34:56.789", 12);
    const TDWTime* time = static_cast<TDWTime*>(holder.GetBuffer());
    EXPECT_EQ(12, time->Hour);
    EXPECT_EQ(34, time->Minute);
    EXPECT_EQ(56, time->Second);
    EXPECT_EQ(789000000u, time->Fraction);
    // The value holds .789, but metadata whose precision was not set gives rebuilt text without a
    // fraction.
    EXPECT_EQ("12:34:56", ToChar(holder, 16));

    SqlTypeMetadata* six = Meta(SQL_TYPE_TIME);
    six->SetPrecision(6);
    DSCharTimeType zoned(six);
    zoned.AttachCharBuffer("13:14:15.5+02", 13);
    time = static_cast<TDWTime*>(zoned.GetBuffer());
    EXPECT_EQ(15, time->Second);
    EXPECT_EQ(500000000u, time->Fraction);
    // The rebuilt text lacks the zone, which the value has no place for, and shows .5 rather than
    // .500000.
    EXPECT_EQ("13:14:15.5", ToChar(zoned, 16));
    // GetBuffer is called again for each write, because the read in between made the text current
    // and a write through an old pointer would go unseen. At precision 6 the digits 123456789 are
    // cut to .123456; rounding would give .123457.
    static_cast<TDWTime*>(zoned.GetBuffer())->Fraction = 123456789;
    EXPECT_EQ("13:14:15.123456", ToChar(zoned, 16));
    static_cast<TDWTime*>(zoned.GetBuffer())->Fraction = 0;
    EXPECT_EQ("13:14:15", ToChar(zoned, 16));
}

TEST_F(CharDataTypeTest, DaySecondIntervalText)
{
    SqlTypeMetadata* meta = Meta(SQL_INTERVAL_DAY_TO_SECOND);
    // The interval's fraction counts units of this precision, here thousandths, unlike the time
    // type's billionths: 5 prints as ".005" and ".250" reads as 250.
    meta->SetPrecision(3);
    DSCharIntervalDaySecondType holder(meta);
    TDWDaySecondInterval* value = static_cast<TDWDaySecondInterval*>(holder.GetBuffer());
    *value = TDWDaySecondInterval(1, 2, 3, 4, 0, true);
    int32_t length = 0;
    // A zero fraction is left out together with its point, and the sign stands once before the
    // days.
    EXPECT_EQ("-1 02:03:04", ToChar(holder, 32, nullptr, &length));
    EXPECT_EQ(11, length);
    // Called for its effect alone: it marks the text as out of date, so the write through the
    // earlier pointer on the next line is noticed.
    holder.GetBuffer();
    value->Fraction = 5;
    EXPECT_EQ("-1 02:03:04.005", ToChar(holder, 32, nullptr, &length));
    EXPECT_EQ(15, length);

    // Text read back keeps the fraction in units of the precision.
    DSCharIntervalDaySecondType parsed(meta);
    parsed.AttachCharBuffer("12 23:59:58.250", 15);
    const TDWDaySecondInterval* read = static_cast<TDWDaySecondInterval*>(parsed.GetBuffer());
    EXPECT_EQ(12u, read->Day);
    EXPECT_EQ(250u, read->Fraction);
    EXPECT_FALSE(read->IsNegative);
    // This text is rebuilt too. A fraction that is not zero is padded to the full precision and
    // keeps its trailing zero, where the time type would drop it.
    EXPECT_EQ("12 23:59:58.250", ToChar(parsed, 32));
}

TEST_F(CharDataTypeTest, NumbersAndGuidRoundTrip)
{
    DSCharDoubleType dbl(Meta(SQL_DOUBLE));
    dbl.AttachCharBuffer("1.5e3", 5);
    EXPECT_EQ(1500.0, *static_cast<double*>(dbl.GetBuffer()));
    // The text comes from the value once GetBuffer has run, so the exponent form "1.5e3" returns
    // as plain "1500".
    EXPECT_EQ("1500", ToChar(dbl, 32));
    DSCharRealType real(Meta(SQL_REAL));
    real.AttachCharBuffer("-0.25", 5);
    // -0.25 is exact in binary, so an exact comparison is sound here.
    EXPECT_EQ(-0.25f, *static_cast<float*>(real.GetBuffer()));
    EXPECT_EQ("-0.25", ToChar(real, 32));

    DSCharExactNumericType numeric(Meta(SQL_NUMERIC));
    numeric.AttachCharBuffer("-12.340", 7);
    // Forces a rebuild, so the next checks see text printed from the numeric value: the scale of
    // three survives, with its last zero.
    numeric.GetBuffer();
    EXPECT_EQ("-12.340", ToChar(numeric, 32));
    EXPECT_TRUE(numeric.OwnsCharBuffer());

    static const char guid[] = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    DSCharGuidType g(Meta(SQL_GUID));
    g.AttachCharBuffer(guid, 36);
    // The parse makes the next read print the 16-byte value again, with upper-case digits and
    // hyphens in place.
    g.GetBuffer();
    EXPECT_EQ(guid, ToChar(g, 40));
}

TEST_F(CharDataTypeTest, ParseFailureLeavesTheTextCurrent)
{
    DSCharDoubleType holder(Meta(SQL_DOUBLE));
    holder.AttachCharBuffer("abc", 3);
    EXPECT_THROW(holder.GetBuffer(), ErrorException);
    // A parse that throws must leave both marks as they were. If the text were marked stale, the
    // read below would print a value that was never set instead of "abc".
    EXPECT_TRUE(holder.IsValueStale());
    EXPECT_FALSE(holder.IsCharBufferStale());
    EXPECT_EQ("abc", ToChar(holder, 8));
}

TEST_F(CharDataTypeTest, ApplicationTextIsAttachedWithoutCopy)
{
    DSCharIntType<int> holder(Meta(SQL_INTEGER));
    char text[] = "42";
    SqlCData& c = Target(SQL_C_CHAR, 2);
    // Replaces the buffer Target made with the test's own array. The length 2 set there still
    // applies and leaves out the terminator.
    c.SetBuffer(text);
    EXPECT_EQ(nullptr, DSCharConverter(2).Convert(c, holder));
    // Equal addresses prove that nothing was copied, so the application's array must outlive the
    // holder's use of it.
    EXPECT_EQ(text, holder.GetCharBuffer());
    EXPECT_EQ(2u, holder.GetCharLength());
    EXPECT_EQ(42, *static_cast<int*>(holder.GetBuffer()));
    // The text is still in place, but a null indicator on the C side makes the holder null.
    c.SetNull(true);
    DSCharConverter(2).Convert(c, holder);
    EXPECT_TRUE(holder.IsNull());
}

TEST_F(CharDataTypeTest, WideTextOneCodeUnitPerByte)
{
    DSCharIntType<int> holder(Meta(SQL_INTEGER));
    const struct {
        const char* text;
        // Lengths are in bytes without the terminator. "42" takes 4 and fits into 6 with it; "4.2"
        // takes 6 and would need 8, so the last digit gives way to the terminator.
        std::vector<char16_t> expected;
        int32_t length;
        bool truncated;
    } cases[] = {{"42", {u'4', u'2', 0}, 4, false}, {"4.2", {u'4', u'.', 0}, 6, true}};
    for (const auto& c : cases) {
        holder.AttachCharBuffer(c.text, static_cast<uint32_t>(std::strlen(c.text)));
        SqlCData& target = Target(SQL_C_WCHAR, 6);
        AutoPtr<ConversionResult> result(DSWCharConverter(6, ENC_UTF_16LE).Convert(holder, target));
        EXPECT_EQ(c.truncated, !result.IsNull()) << c.text;
        if (!result.IsNull()) {
            EXPECT_EQ(CONV_STRING_TRUNCATION, result->m_conversionState);
        }
        EXPECT_EQ(c.length, target.GetConvertedLength()) << c.text;
        // The bytes are copied into real 16-bit units, as a char buffer may not be read through a
        // char16_t pointer.
        std::vector<char16_t> units(3);
        std::memcpy(units.data(), m_buffers.back().data(), 6);
        EXPECT_EQ(c.expected, units) << c.text;
    }
    // Big-endian UTF-32 keeps the byte in the last place.
    holder.AttachCharBuffer("7", 1);
    SqlCData& target = Target(SQL_C_WCHAR, 8);
    EXPECT_EQ(nullptr, DSWCharConverter(8, ENC_UTF_32BE).Convert(holder, target));
    // The literal is split because "\07" would be read as one octal escape. The explicit length 8
    // is needed since the text starts with zero bytes.
    EXPECT_EQ(std::string("\0\0\0" "7" "\0\0\0\0", 8), std::string(m_buffers.back().data(), 8));
}

TEST_F(CharDataTypeTest, WideTextOutsideAsciiIsRefused)
{
    DSCharIntType<int> holder(Meta(SQL_INTEGER));
    holder.AttachCharBuffer("5", 1);
    // The first of these fits into one byte, yet it is refused like the others: the limit is ASCII
    // and not the size of a byte.
    for (const char32_t outside : {U'\u00e9', U'\u4e2d', U'\U0001F600'}) {
        const char32_t text[] = {U'1', outside};
        SqlCData& source = Target(SQL_C_WCHAR, 8);
        std::memcpy(m_buffers.back().data(), text, 8);
        AutoPtr<ConversionResult> result(DSWCharConverter(8, ENC_UTF_32LE).Convert(source, holder));
        ASSERT_FALSE(result.IsNull());
        EXPECT_EQ(CONV_NUMERIC_OUT_OF_RANGE, result->m_conversionState);
        EXPECT_EQ(CONV_OVERFLOW_UNKNOWN, result->m_overflowSpecifier);
        // A refused conversion must leave the holder's earlier text in place, even though the '1'
        // before the bad character was acceptable.
        EXPECT_EQ("5", ToChar(holder, 4));
    }
    const char32_t ascii[] = {U'6', U'1'};
    SqlCData& source = Target(SQL_C_WCHAR, 8);
    std::memcpy(m_buffers.back().data(), ascii, 8);
    EXPECT_EQ(nullptr, DSWCharConverter(8, ENC_UTF_32LE).Convert(source, holder));
    // After the refusals the same holder still takes a good text, and the new value replaces the
    // old one.
    EXPECT_EQ(61, *static_cast<int*>(holder.GetBuffer()));
}

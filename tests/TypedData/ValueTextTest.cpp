// Value text for logs and messages.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "PlatformAbstraction/TypeConverter.h"
#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlVarLengthType.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;
using tdw_test::ExpectThrows;
using tdw_test::U8;

namespace {

// The two helpers run the same conversion in its narrow and wide form, with the argument after the
// precision fixed at 0. Wide passes its result through U8, so a null string would read "<NULL>"
// and could not be mistaken for an empty one.
class ValueTextTest : public ::testing::Test {
protected:
    SqlDataTypeUtilities u;

    std::string Narrow(const void* in_value, int16_t in_type, uint32_t in_length,
                       uint32_t in_max, int16_t in_precision = 0, bool in_unsigned = false,
                       EncodingType in_encoding = ENC_INVALID)
    {
        return TypeConverter::ConvertToString(u, in_value, in_type, in_length, in_max, in_precision,
                                              0, in_unsigned, in_encoding);
    }
    std::string Wide(const void* in_value, int16_t in_type, uint32_t in_length, uint32_t in_max,
                     int16_t in_precision = 0, bool in_unsigned = false,
                     EncodingType in_encoding = ENC_INVALID)
    {
        return U8(TypeConverter::ConvertToWString(u, in_value, in_type, in_length, in_max,
                                                  in_precision, 0, in_unsigned, in_encoding));
    }
};

TEST_F(ValueTextTest, CharacterAndBinaryAreBounded)
{
    const unsigned char binary[] = {1, 2, 3, 4, 5};
    // The limit of 4 cuts the two forms differently: the narrow one shows three of the five bytes,
    // the wide one two, which are exactly four hex digits.
    EXPECT_EQ(Narrow(binary, SQL_VARBINARY, 5, 4), "010203");
    EXPECT_EQ(Wide(binary, SQL_VARBINARY, 5, 4), "0102");
    // Here the length is the bound: two of the array's five bytes are shown although the limit
    // would allow more.
    EXPECT_EQ(Narrow(binary, SQL_BINARY, 2, 100), "0102");
    EXPECT_EQ(Wide(binary, SQL_BINARY, 2, 100), "0102");
    // At a limit of 0 the same difference remains: the narrow form still shows one byte, the wide
    // form none.
    EXPECT_EQ(Narrow(binary, SQL_LONGVARBINARY, 5, 0), "01");
    EXPECT_EQ(Wide(binary, SQL_LONGVARBINARY, 5, 0), "");

    EXPECT_EQ(Narrow("abcdef", SQL_CHAR, 6, 3), "abc");
    EXPECT_EQ(Wide("abcdef", SQL_VARCHAR, 6, 3), "abc");
    EXPECT_EQ(Narrow("ab", SQL_LONGVARCHAR, 2, 10), "ab");
    const unsigned char utf16[] = {'h', 0, 0xE9, 0, 'x', 0};
    // The limit counts bytes of the source, not of the result: 4 bytes are two UTF-16 units, "h"
    // and U+00E9, which take three bytes in UTF-8.
    EXPECT_EQ(Narrow(utf16, SQL_WVARCHAR, 6, 4, 0, false, ENC_UTF_16LE), "h\xC3\xA9");
    EXPECT_EQ(Wide(utf16, SQL_WCHAR, 6, 6, 0, false, ENC_UTF_16LE), "h\xC3\xA9x");
}

TEST_F(ValueTextTest, NullValue)
{
    // A null pointer gives empty text in the narrow form but a null string in the wide one, so
    // callers of the wide form can still tell null from empty. IsNull is asked directly because U8
    // would hide the difference behind its placeholder.
    EXPECT_EQ(Narrow(nullptr, SQL_INTEGER, 4, 4), "");
    EXPECT_TRUE(TypeConverter::ConvertToWString(u, nullptr, SQL_INTEGER, 4, 4, 0, 0, false,
                                                ENC_INVALID)
                    .IsNull());
}

TEST_F(ValueTextTest, Numbers)
{
    // The same 32 set bits read as 4294967295 when unsigned and as -1 when signed. The limit of 0
    // passed here does not shorten numbers, unlike character and binary data.
    const uint32_t allBits = 0xFFFFFFFFu;
    EXPECT_EQ(Narrow(&allBits, SQL_INTEGER, 4, 0, 0, true), "4294967295");
    EXPECT_EQ(Narrow(&allBits, SQL_INTEGER, 4, 0, 0, false), "-1");
    EXPECT_EQ(Wide(&allBits, SQL_INTEGER, 4, 0, 0, true), "4294967295");
    const int16_t small = -11;
    EXPECT_EQ(Narrow(&small, SQL_SMALLINT, 2, 0), "-11");
    // Read as signed, the byte 200 is 200 - 256 = -56.
    const uint8_t tiny = 200;
    EXPECT_EQ(Narrow(&tiny, SQL_TINYINT, 1, 0, 0, true), "200");
    EXPECT_EQ(Narrow(&tiny, SQL_TINYINT, 1, 0, 0, false), "-56");
    // Outside the 32-bit range, so a conversion that read only four bytes would give a different
    // number.
    const long long big = -9000000000LL;
    EXPECT_EQ(Narrow(&big, SQL_BIGINT, 8, 0), "-9000000000");
    const double d = 1.5;
    // The expected text comes from NumberConverter, so the test pins which routine is used for
    // each width without fixing its format.
    EXPECT_EQ(Narrow(&d, SQL_DOUBLE, 8, 0), NumberConverter::ConvertDouble64ToString(1.5));
    const float f = 0.25f;
    EXPECT_EQ(Narrow(&f, SQL_REAL, 4, 0), NumberConverter::ConvertDouble32ToString(0.25f));
    const unsigned char bit = 1;
    EXPECT_EQ(Narrow(&bit, SQL_BIT, 1, 0), "1");
    EXPECT_EQ(U8(ConvertNumberToWString(&small, SQL_SMALLINT, false)), "-11");
    // Called directly with a type that is not numeric, the number helper throws instead of falling
    // back to some other text.
    ExpectThrows<InvalidArgumentException>([&] { ConvertNumberToString(&small, SQL_CHAR, false); },
                                           "InvalidArgumentParam");
}

TEST_F(ValueTextTest, ValueTypes)
{
    TDWExactNumericType half("0.5", 3, false);
    // For these types the pointer leads to a whole value object, not to characters. The limit of 0
    // does not cut their text either.
    EXPECT_EQ(Narrow(&half, SQL_NUMERIC, sizeof half, 0), "0.5");
    EXPECT_EQ(Wide(&half, SQL_DECIMAL, sizeof half, 0), "0.5");
    TDWDate date(2024, 2, 29);
    // The two date codes, SQL_TYPE_DATE here and SQL_DATE in the next check, must lead to the same
    // text.
    EXPECT_EQ(Narrow(&date, SQL_TYPE_DATE, sizeof date, 0), "2024-02-29");
    EXPECT_EQ(Wide(&date, SQL_DATE, sizeof date, 0), "2024-02-29");
    TDWTime time;
    time.Hour = 10;
    time.Minute = 11;
    time.Second = 12;
    // Half a second in nanoseconds; at precision 3 it prints as ".500".
    time.Fraction = 500000000;
    EXPECT_EQ(Narrow(&time, SQL_TYPE_TIME, sizeof time, 0, 3), time.ToString(3, false));
    EXPECT_EQ(Narrow(&time, SQL_TYPE_TIME, sizeof time, 0, 3), "10:11:12.500");
    // The wide form drops the fraction of a time even though precision 3 is given. A timestamp
    // keeps its fraction in both forms, as the last check of this test shows.
    EXPECT_EQ(Wide(&time, SQL_TYPE_TIME, sizeof time, 0, 3), "10:11:12");
    // An unknown precision (-1) shows no fraction rather than the widest one.
    EXPECT_EQ(Narrow(&time, SQL_TYPE_TIME, sizeof time, 0, -1), "10:11:12");
    TDWTimestamp stamp;
    // A quarter of a second, so precision 2 is enough to show all of it. The other fields keep
    // their defaults, which is why the expected text is taken from ToString and not spelled out.
    stamp.Fraction = 250000000;
    EXPECT_EQ(Narrow(&stamp, SQL_TYPE_TIMESTAMP, sizeof stamp, 0, 2), stamp.ToString(2, false));
    EXPECT_EQ(Wide(&stamp, SQL_TIMESTAMP, sizeof stamp, 0, 2), stamp.ToString(2, false));
}

TEST_F(ValueTextTest, UnlistedTypesThrow)
{
    // Larger than the length of 28 passed below, so the buffer covers the stated length whatever
    // the type.
    unsigned char bytes[32] = {};
    // The casts give the list a single element type, which the range-for needs to deduce it.
    for (int16_t type : {int16_t(SQL_INTERVAL_DAY), int16_t(SQL_INTERVAL_YEAR_TO_MONTH), int16_t(0)}) {
        ExpectThrows<InvalidArgumentException>([&] { Narrow(bytes, type, 28, 10); },
                                               "InvalidArgumentParam");
        ExpectThrows<InvalidArgumentException>([&] { Wide(bytes, type, 28, 10); },
                                               "InvalidArgumentParam");
    }
    // Checked by hand because ExpectThrows compares parameters with fixed strings, and two of
    // these three are the source file and the line of the throw.
    try {
        Narrow(bytes, SQL_INTERVAL_DAY, 28, 10);
        ADD_FAILURE() << "nothing thrown";
    } catch (const InvalidArgumentException& e) {
        // Guards the indexing that follows.
        ASSERT_EQ(e.GetMessageParams().size(), 3u);
        EXPECT_EQ(U8(e.GetMessageParams()[0]), "in_sqlType");
        EXPECT_NE(std::string::npos, U8(e.GetMessageParams()[1]).find(".cpp"));
        // Only required to be a non-empty run of digits, so the test survives code moving within
        // the throwing file.
        const std::string line = U8(e.GetMessageParams()[2]);
        EXPECT_TRUE(!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) << line;
    }
}

TEST_F(ValueTextTest, Utf8OfSqlValue)
{
    // The two encodings apply to narrow and wide character columns in that order; the wide value
    // below is therefore read as UTF-16LE.
    SqlTypeMetadataFactory metadataFactory{&u, ENC_UTF_8, ENC_UTF_16LE};
    SqlDataFactory factory;
    AutoPtr<SqlTypeMetadata> wideMeta(
        metadataFactory.CreateNewSqlTypeMetadata(SQL_WVARCHAR, false, TDW_BUFFER_ATTACHED));
    AutoPtr<SqlData> wide = factory.CreateNewSqlData(*wideMeta);
    unsigned char utf16[] = {0xE9, 0, 't', 0, 0xE9, 0};
    wide->AttachBuffer(utf16, sizeof utf16);
    // Starts with other text to show that the conversion replaces the string and does not append
    // to it.
    std::string out = "old";
    TypeConverter::ConvertToUTF8String(u, wide.Get(), out);
    EXPECT_EQ(out, "\xC3\xA9t\xC3\xA9");
    // The value still has its buffer attached, but the null mark wins: out must be emptied and not
    // keep the previous text.
    wide->SetNull(true);
    TypeConverter::ConvertToUTF8String(u, wide.Get(), out);
    EXPECT_EQ(out, "");

    AutoPtr<SqlTypeMetadata> narrowMeta(
        metadataFactory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, TDW_BUFFER_ATTACHED));
    AutoPtr<SqlData> narrow = factory.CreateNewSqlData(*narrowMeta);
    // 0xFF never occurs in valid UTF-8. The column's encoding already is UTF-8, so the bytes pass
    // through as they are, neither rejected nor replaced.
    unsigned char raw[] = {'o', 0xFF, 'k'};
    narrow->AttachBuffer(raw, sizeof raw);
    TypeConverter::ConvertToUTF8String(u, narrow.Get(), out);
    EXPECT_EQ(out, std::string("o\xFFk"));

    AutoPtr<SqlTypeMetadata> binMeta(
        metadataFactory.CreateNewSqlTypeMetadata(SQL_VARBINARY, false, TDW_BUFFER_ATTACHED));
    AutoPtr<SqlData> binary = factory.CreateNewSqlData(*binMeta);
    // Five bytes become ten upper-case hex digits; this function takes no limit, so nothing is
    // cut.
    unsigned char bytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    binary->AttachBuffer(bytes, sizeof bytes);
    TypeConverter::ConvertToUTF8String(u, binary.Get(), out);
    EXPECT_EQ(out, "DEADBEEF01");

    // The true asks for an unsigned integer, without which the bits written below would read as
    // -1. The value has its own buffer, so the test writes through GetBuffer() instead of
    // attaching one.
    AutoPtr<SqlTypeMetadata> intMeta(metadataFactory.CreateNewSqlTypeMetadata(SQL_INTEGER, true,
                                                                              TDW_BUFFER_OWNED));
    AutoPtr<SqlData> number = factory.CreateNewSqlData(*intMeta);
    *static_cast<uint32_t*>(number->GetBuffer()) = 0xFFFFFFFFu;
    TypeConverter::ConvertToUTF8String(u, number.Get(), out);
    EXPECT_EQ(out, "4294967295");

    // A null pointer stops the process with a message naming in_source, whereas an existing value
    // marked null, as above, is ordinary input.
    EXPECT_DEATH(TypeConverter::ConvertToUTF8String(u, nullptr, out), "in_source");
}

}  // namespace

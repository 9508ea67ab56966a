// SQL_C_BIT and SQL_C_GUID into SQL values, through the converter shim with
// guard bytes around the SQL buffer.
#include <gtest/gtest.h>

#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CBitToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CGuidToSqlFunctor.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace functor_test {
namespace {

// The count-and-character constructor keeps a zero byte as a string of length one; built from a C
// string it would be empty.
std::string Byte(unsigned char in_value) { return std::string(1, static_cast<char>(in_value)); }

// Converts one byte with a fresh functor. in_preset is the length handed in with the target, and
// the caller owns the buffer, so several conversions can share it.
template <TDWType S>
CToSqlOutcome Bit(unsigned char in_value, GuardedBuffer& io_buf, int32_t in_preset)
{
    CToSqlFunctor<TDW_C_BIT, S> f;
    return CallCToSql(f, Byte(in_value), in_preset, io_buf.Data());
}

TEST(CToSqlBitSource, TextIsATruthValueNumbersKeepTheByte)
{
    // Larger than the widest value stored here. Each call writes from the start again, so a result
    // has to be read before the next call.
    GuardedBuffer buf(24);
    // A character target gets '1' for any nonzero byte tried here, while the BIT target below
    // keeps the 2 as it is.
    CToSqlOutcome o = Bit<TDW_SQL_CHAR>(2, buf, 1);
    EXPECT_EQ(1u, o.converted);
    EXPECT_EQ('1', buf.Data()[0]);
    o = Bit<TDW_SQL_VARCHAR>(0, buf, 1);
    EXPECT_EQ('0', buf.Data()[0]);
    o = Bit<TDW_SQL_BIT>(2, buf, 1);
    EXPECT_EQ(2, buf.Data()[0]);
    o = Bit<TDW_SQL_SINTEGER>(2, buf, 4);
    EXPECT_EQ(4u, o.converted);
    int32_t i;
    std::memcpy(&i, buf.Data(), 4);
    EXPECT_EQ(2, i);
    // The byte counts as unsigned. Read as a signed char, 255 would be -1 and widen to the largest
    // uint64_t.
    o = Bit<TDW_SQL_UBIGINT>(255, buf, 8);
    uint64_t u;
    std::memcpy(&u, buf.Data(), 8);
    EXPECT_EQ(255u, u);
    o = Bit<TDW_SQL_DOUBLE>(1, buf, 8);
    double d;
    std::memcpy(&d, buf.Data(), 8);
    EXPECT_EQ(1.0, d);
    o = Bit<TDW_SQL_REAL>(7, buf, 4);
    float r;
    std::memcpy(&r, buf.Data(), 4);
    EXPECT_EQ(7.0f, r);
    EXPECT_TRUE(buf.Intact());
    EXPECT_EQ("-", o.posts);
}

TEST(CToSqlBitSource, ExactNumberHasScaleZero)
{
    GuardedBuffer buf(sizeof(TDWExactNumericType));
    // Precision and scale are not set: one byte becomes a whole number, and the result has to
    // carry scale 0 by itself.
    CToSqlFunctor<TDW_C_BIT, TDW_SQL_DECIMAL> f;
    const CToSqlOutcome o =
        CallCToSql(f, Byte(1), static_cast<int32_t>(sizeof(TDWExactNumericType)), buf.Data());
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(sizeof(TDWExactNumericType), o.converted);
    const TDWExactNumericType& v = *reinterpret_cast<const TDWExactNumericType*>(buf.Data());
    EXPECT_EQ("1", v.ToString(true));
    EXPECT_EQ(0, v.GetScale());
    EXPECT_TRUE(buf.Intact());
}

TEST(CToSqlBitSource, WideTextIsOneCodeUnit)
{
    const struct {
        EncodingType encoding;
        // Built with explicit lengths because the expected bytes contain zeros. Where a zero
        // precedes the digit, the literal is split in two, since "\01" would be read as a single
        // octal escape.
        std::string bytes;
    } cases[] = {{ENC_UTF_16LE, std::string("1\0", 2)},
                 {ENC_UTF_16BE, std::string("\0" "1", 2)},
                 {ENC_UTF_32BE, std::string("\0\0\0" "1", 4)},
                 {ENC_UTF_32LE, std::string("1\0\0\0", 4)}};
    for (const auto& c : cases) {
        CToSqlFunctor<TDW_C_BIT, TDW_SQL_WCHAR> f;
        f.m_targetEncoding = c.encoding;
        // Exactly one code unit long, so a terminator written after the digit would hit the guard
        // bytes.
        GuardedBuffer buf(c.bytes.size());
        const CToSqlOutcome o =
            CallCToSql(f, Byte(1), static_cast<int32_t>(c.bytes.size()), buf.Data());
        EXPECT_EQ("-", o.posts);
        EXPECT_EQ(c.bytes.size(), o.converted);
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(buf.Data()), c.bytes.size()));
        EXPECT_TRUE(buf.Intact());
        // Length only.
        const CToSqlOutcome n = CallCToSql(f, Byte(1), 0, nullptr);
        // The raw return value can encode a length as a negative number, so it is decoded before
        // the comparison.
        EXPECT_EQ(c.bytes.size(), CToSqlDecodeLength(n.returned));
    }
}

TEST(CToSqlBitSource, IntervalsArePositive)
{
    GuardedBuffer buf(sizeof(TDWSecondInterval));
    // The target starts out as a negative interval with a fraction. The checks below therefore
    // fail if the functor writes the seconds and leaves the other fields as they were.
    TDWSecondInterval negative(9, 5, true);
    std::memcpy(buf.Data(), &negative, sizeof(negative));
    CToSqlFunctor<TDW_C_BIT, TDW_SQL_INTERVAL_SECOND> s;
    CToSqlOutcome o = CallCToSql(s, Byte(1), 12, buf.Data());
    EXPECT_EQ(12u, o.converted);
    const TDWSecondInterval& sec = *reinterpret_cast<const TDWSecondInterval*>(buf.Data());
    EXPECT_EQ(1u, sec.Second);
    EXPECT_EQ(0u, sec.Fraction);
    EXPECT_FALSE(sec.IsNegative);

    GuardedBuffer year(sizeof(TDWSingleFieldInterval));
    // Preloaded as negative for the same reason: the functor has to clear the sign.
    TDWSingleFieldInterval negativeYear(3, true);
    std::memcpy(year.Data(), &negativeYear, sizeof(negativeYear));
    CToSqlFunctor<TDW_C_BIT, TDW_SQL_INTERVAL_YEAR> y;
    o = CallCToSql(y, Byte(1), 8, year.Data());
    EXPECT_EQ(8u, o.converted);
    const TDWSingleFieldInterval& v = *reinterpret_cast<const TDWSingleFieldInterval*>(year.Data());
    EXPECT_EQ(1u, v.Value);
    EXPECT_FALSE(v.IsNegative);
    EXPECT_TRUE(buf.Intact());
    EXPECT_TRUE(year.Intact());
}

// Fills the structure field by field, so the first three fields lie in memory in the byte order of
// the machine, while Data4 is a plain byte sequence. The text form has to undo the first and keep
// the second.
std::string GuidBytes()
{
    SQLGUID g;
    g.Data1 = 0x12345678;
    g.Data2 = 0x9ABC;
    g.Data3 = 0xDEF0;
    const unsigned char tail[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::memcpy(g.Data4, tail, 8);
    return std::string(reinterpret_cast<const char*>(&g), sizeof(g));
}
// The last two groups both come from Data4: its first two bytes, then the other six.
const char* const GUID_TEXT = "12345678-9ABC-DEF0-0123-456789ABCDEF";

TEST(CToSqlGuidSource, GuidColumn)
{
    GuardedBuffer buf(sizeof(TDWGuid));
    CToSqlFunctor<TDW_C_GUID, TDW_SQL_GUID> f;
    const CToSqlOutcome o = CallCToSql(f, GuidBytes(), 20, buf.Data());
    EXPECT_EQ("-", o.posts);
    // The stored object is larger than the 16 bytes of the source structure, and its full size is
    // what gets reported.
    EXPECT_EQ(20u, o.converted);
    const TDWGuid& g = *reinterpret_cast<const TDWGuid*>(buf.Data());
    EXPECT_TRUE(g.IsValid());
    EXPECT_EQ(GUID_TEXT, g.ToString());
    EXPECT_TRUE(buf.Intact());
}

TEST(CToSqlGuidSource, NarrowTextNeedsTheWholeColumn)
{
    // The text needs 36 characters: an exact fit, a longer column that is capped, one character
    // short, and an empty column.
    for (uint32_t column : {36u, 100u, 35u, 0u}) {
        CToSqlFunctor<TDW_C_GUID, TDW_SQL_VARCHAR> f;
        f.m_targetLength = column < 36 ? column : 36;  // the builder's cap
        // Stays at 36 bytes for the short columns too, so that a partial write would show up in
        // the Untouched check.
        GuardedBuffer buf(36);
        const CToSqlOutcome o =
            CallCToSql(f, GuidBytes(), static_cast<int32_t>(f.m_targetLength), buf.Data());
        SCOPED_TRACE(column);
        if (column >= 36) {
            EXPECT_EQ("-", o.posts);
            EXPECT_EQ(36u, o.sqlLength);
            EXPECT_EQ(GUID_TEXT, std::string(reinterpret_cast<char*>(buf.Data()), 36));
        } else {
            // A shortened GUID is no GUID, so 35 characters are refused outright instead of being
            // stored with a warning.
            EXPECT_EQ("22003/2", o.posts);
            EXPECT_TRUE(buf.Untouched());
        }
        EXPECT_TRUE(buf.Intact());
    }
}

TEST(CToSqlGuidSource, WideTextIgnoresTheColumnLength)
{
    CToSqlFunctor<TDW_C_GUID, TDW_SQL_WVARCHAR> f;
    f.m_targetEncoding = ENC_UTF_16LE;
    f.m_targetLength = 20;  // a column of 10 characters
    GuardedBuffer buf(72);
    // The 36 characters take 72 bytes in UTF-16. They are written in full although m_targetLength
    // is 20, so the caller must provide the whole 72 bytes whatever the column says.
    const CToSqlOutcome o = CallCToSql(f, GuidBytes(), 72, buf.Data());
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(72u, o.converted);
    EXPECT_EQ(Encode(GUID_TEXT, ENC_UTF_16LE), std::string(reinterpret_cast<char*>(buf.Data()), 72));
    EXPECT_TRUE(buf.Intact());
}

}  // namespace
}  // namespace functor_test

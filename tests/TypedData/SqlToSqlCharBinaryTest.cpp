// Text re-encoding and copies, the binary layouts of fixed-length values,
// hexadecimal text both ways, BIT both ways and GUIDs both ways.
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <functional>

#include "SqlToSqlKit.h"
#include "TypedDataWrapper/Conversions/SqlToSqlCharBinaryConverters.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace sqltosql_test {
namespace {

// Drives the converters between character, binary, BIT, GUID and fixed-length SQL values and
// compares what they produce with literal bytes. A test builds a source and a target value, passes
// both with a converter to Run, then checks the returned result, the target's contents and usually
// its converted length. Targets made by Capped grant only a fixed number of bytes, which brings
// out the cut and refused outcomes. Converter objects, and some targets, are reused within a test,
// so the order of the calls decides what a target held before a conversion. The GUID test also
// sends the same texts through the application-buffer interface of the converters.
const std::string GUID_TEXT = "A1B2C3D4-E5F6-A7B8-C9DA-EBFCADBECFD0";

// Writes two uppercase digits per byte, high half first: 200 gives 200 >> 4 = 12 and 200 & 15 = 8,
// so "C8". The loop variable is unsigned because a negative char would shift to a negative index
// and read in front of the table.
std::string Hex(const std::string& in_bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in_bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Compares just the four GUID fields. It does not look at the validity state, so callers that care
// about it also check IsValid().
bool SameGroups(const TDWGuid& in_a, const TDWGuid& in_b)
{
    return in_a.Data1 == in_b.Data1 && in_a.Data2 == in_b.Data2 && in_a.Data3 == in_b.Data3 &&
           std::memcmp(in_a.Data4, in_b.Data4, 8) == 0;
}

// Adds a shortcut for sources that are filled from raw bytes. The encoding has to suit the bytes
// passed in, because they are stored as given and not re-encoded here.
class SqlToSqlCharBinaryTest : public SqlToSqlFixture {
protected:
    // Bytes of a binary, character or wide value.
    Value Text(TDWType in_type, const std::string& in_bytes, EncodingType in_encoding = ENC_INVALID)
    {
        Value v = Make(in_type, -1, -1, in_encoding);
        v.SetBytes(in_bytes);
        return v;
    }
};

TEST_F(SqlToSqlCharBinaryTest, FixedLengthValuesAsBinary)
{
    // One row per source type. The factory hides the different template instantiations behind the
    // common interface and hands over a new object that the caller must delete; the setter fills
    // the source once it exists.
    struct LayoutCase {
        const char* name;
        std::function<ISqlToSqlConverter*()> make;
        TDWType source;
        std::function<void(Value&)> set;
        std::string hex;
    };
    // The expected text lists bytes in memory order, lowest byte first. The integer -2 is
    // 0xFFFFFFFE and so reads FEFFFFFF; the year 2020 is 0x07E4 and reads E407; the fraction
    // 500000000 is 0x1DCD6500 and reads 0065CD1D. For -1.5 the first two groups are -1 and 15,
    // that is 15 times ten to the power -1, and the whole value takes 68 bytes. Any change to the
    // layout of these structures changes the expected text.
    const LayoutCase cases[] = {
        {"integer -2", [] { return new FixedToBinaryCvt<int>; }, TDW_SQL_SINTEGER, Set<int>(-2),
         "FEFFFFFF"},
        {"ubigint 1", [] { return new FixedToBinaryCvt<unsigned long long>; }, TDW_SQL_UBIGINT,
         Set<unsigned long long>(1), "0100000000000000"},
        {"utinyint 200", [] { return new FixedToBinaryCvt<unsigned char>; }, TDW_SQL_UTINYINT,
         Set<unsigned char>(200), "C8"},
        {"real 1", [] { return new FixedToBinaryCvt<float>; }, TDW_SQL_REAL, Set<float>(1.0f),
         "0000803F"},
        {"double -2", [] { return new FixedToBinaryCvt<double>; }, TDW_SQL_DOUBLE,
         Set<double>(-2.0), "00000000000000C0"},
        {"date 2020-03-15", [] { return new FixedToBinaryCvt<TDWDate>; }, TDW_SQL_TYPE_DATE,
         [](Value& v) { v.As<TDWDate>() = TDWDate(2020, 3, 15); }, "E40703000F00"},
        {"time 10:20:30.5", [] { return new FixedToBinaryCvt<TDWTime>; }, TDW_SQL_TYPE_TIME,
         [](Value& v) { v.As<TDWTime>() = TDWTime(10, 20, 30, 500000000); }, "0A0014001E000065CD1D"},
        {"timestamp", [] { return new FixedToBinaryCvt<TDWTimestamp>; }, TDW_SQL_TYPE_TIMESTAMP,
         [](Value& v) { v.As<TDWTimestamp>() = TDWTimestamp(1999, 12, 31, 23, 59, 58, 1); },
         "CF070C001F0017003B003A0001000000"},
        {"exact -1.5", [] { return new FixedToBinaryCvt<TDWExactNumericType>; }, TDW_SQL_NUMERIC,
         Exact("-1.5"),
         "FFFFFFFF0F000000" + std::string(13 * 8, '0') + "01000000" + "FF000000"},
        {"interval day 7 negative", [] { return new FixedToBinaryCvt<TDWSingleFieldInterval>; },
         TDW_SQL_INTERVAL_DAY,
         [](Value& v) {
             // The magnitude stays positive and the sign travels in its own four bytes after it:
             // 07000000, then 01000000. A negated 7 would have begun with F9 instead.
             v.As<TDWSingleFieldInterval>().Value = 7;
             v.As<TDWSingleFieldInterval>().IsNegative = true;
         },
         "0700000001000000"},
        {"interval day to second", [] { return new FixedToBinaryCvt<TDWDaySecondInterval>; },
         TDW_SQL_INTERVAL_DAY_TO_SECOND,
         [](Value& v) {
             // Five different numbers are used so that two swapped fields would show in the
             // expected bytes. The sign group comes last and is zero here, which makes 6 groups of
             // 4 bytes, 24 in all.
             TDWDaySecondInterval& i = v.As<TDWDaySecondInterval>();
             i.Day = 1;
             i.Hour = 2;
             i.Minute = 3;
             i.Second = 4;
             i.Fraction = 5;
             i.IsNegative = false;
         },
         "010000000200000003000000040000000500000000000000"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes ownership of the converter the row has just created, so it is deleted at the end
        // of each pass.
        std::unique_ptr<ISqlToSqlConverter> cvt(c.make());
        // The exact numeric source is given precision 10 and scale 1, enough for the single
        // fraction digit of -1.5. The other types need no such arguments.
        Value source = c.source == TDW_SQL_NUMERIC ? Make(c.source, 10, 1) : Make(c.source);
        c.set(source);
        Value target = Make(TDW_SQL_VARBINARY);
        EXPECT_EQ(OK, Run(*cvt, source, target));
        EXPECT_EQ(c.hex, Hex(target.Bytes()));
        // Two digits stand for one byte, so the 12 digits of the date row mean a converted length
        // of 6.
        EXPECT_EQ(c.hex.size() / 2, target.data->GetConvertedLength());
    }
    // A target that grants less keeps what fits and says so.
    FixedToBinaryCvt<int> cvt;
    // In memory the number is 04 03 02 01. Cutting it to three bytes therefore loses the 01, the
    // most significant byte, and the result cannot be read back as a smaller integer.
    Value source = Make(TDW_SQL_SINTEGER);
    source.As<int>() = 0x01020304;
    Value capped = Capped(TDW_SQL_BINARY, 3);
    EXPECT_EQ(STR_CUT, Run(cvt, source, capped));
    EXPECT_EQ("040302", Hex(capped.Bytes()));
    // The cast is not checked at run time, so it may be used only on values that came from Capped.
    EXPECT_FALSE(static_cast<CappedSqlData&>(*capped.data).Overran());
}

TEST_F(SqlToSqlCharBinaryTest, BinaryAndHexadecimalText)
{
    const std::string bytes("\x0A\xFF", 2);
    BinaryCvt<char*> toChar;
    Value binary = Text(TDW_SQL_VARBINARY, bytes);
    Value text = Make(TDW_SQL_VARCHAR);
    EXPECT_EQ(OK, Run(toChar, binary, text));
    EXPECT_EQ("0AFF", text.Bytes());
    // Two source bytes give four digits, and no terminator is counted.
    EXPECT_EQ(4u, text.data->GetConvertedLength());

    BinaryCvt<wchar_t*> toWide;
    // The same converter serves both encodings. The width of a digit has to come from the metadata
    // of the target on each call, not from the size of wchar_t on the platform.
    for (EncodingType encoding : {ENC_UTF_16LE, ENC_UTF_32LE}) {
        Value wide = Make(TDW_SQL_WVARCHAR, -1, -1, encoding);
        EXPECT_EQ(OK, Run(toWide, binary, wide));
        EXPECT_EQ(Widen("0AFF", encoding), wide.Bytes());
        // The length is in bytes, not characters: four digits take 8 bytes in UTF-16 and 16 in
        // UTF-32.
        EXPECT_EQ(4u * (encoding == ENC_UTF_16LE ? 2 : 4), wide.data->GetConvertedLength());
    }

    // Room for 5 characters: the digits of two whole bytes.
    Value three = Text(TDW_SQL_BINARY, "\x01\x02\x03");
    Value capped = Capped(TDW_SQL_CHAR, 5);
    EXPECT_EQ(STR_CUT, Run(toChar, three, capped));
    EXPECT_EQ("0102", capped.Bytes());
    // The reported length is what the full text needs, 3 bytes times 2 digits, and not the 4
    // characters that were placed. A caller can tell from it how much was lost.
    EXPECT_EQ(6u, capped.data->GetConvertedLength());
    // One source byte becomes 4 bytes of UTF-16 text. The digits of two bytes would take 8 of the
    // 9 and leave less than one UTF-16 unit over, and the expected result stops after the first
    // source byte. In the narrow case above, 4 of 5 bytes are used and a whole character stays
    // free.
    Value cappedWide = Capped(TDW_SQL_WCHAR, 9, ENC_UTF_16LE);
    EXPECT_EQ(STR_CUT, Run(toWide, three, cappedWide));
    EXPECT_EQ(Widen("01", ENC_UTF_16LE), cappedWide.Bytes());
    EXPECT_FALSE(static_cast<CappedSqlData&>(*cappedWide.data).Overran());

    // The target still holds "0AFF" from the first conversion, so an empty result shows that the
    // old text was replaced and not just left alone.
    Value empty = Text(TDW_SQL_VARBINARY, "");
    EXPECT_EQ(OK, Run(toChar, empty, text));
    EXPECT_EQ("", text.Bytes());

    // An empty result string marks success, and only then are the expected bytes compared.
    struct HexCase {
        std::string text;
        std::string result;
        std::string bytes;
    };
    // An odd digit count ("0AF") is refused rather than its last digit
    // dropped: a lone digit is no byte, and dropping it would lose data.
    const HexCase cases[] = {
        {"0aff", OK, "0AFF"},   {"0AfF10", OK, "0AFF10"}, {"", OK, ""},
        {"0AF", INVALID_CHAR, ""}, {"0G", INVALID_CHAR, ""}, {"0x0A", INVALID_CHAR, ""},
        {" 0A", INVALID_CHAR, ""},
    };
    // Both readers are kept for all rows, so a refused text is followed by further conversions on
    // the same object and must leave nothing behind that affects them.
    VarLenToBinCvt<char*> fromChar;
    VarLenToBinCvt<wchar_t*> fromWide;
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new target per row keeps the bytes of an earlier row from passing for the result of
        // this one.
        Value target = Make(TDW_SQL_VARBINARY);
        Value narrow = Text(TDW_SQL_VARCHAR, c.text);
        EXPECT_EQ(c.result, Run(fromChar, narrow, target));
        if (c.result.empty()) {
            EXPECT_EQ(c.bytes, Hex(target.Bytes()));
            EXPECT_EQ(c.bytes.size() / 2, target.data->GetConvertedLength());
        }
        // The wide form is held to the same result as the narrow one. Its bytes are not compared,
        // only the outcome.
        Value wide = Text(TDW_SQL_WVARCHAR, Widen(c.text, ENC_UTF_16LE), ENC_UTF_16LE);
        EXPECT_EQ(c.result, Run(fromWide, wide, target));
    }
    // "0aff" stands for two bytes and one fits. The first is kept, and the reported length is
    // still the full 2.
    Value cappedBinary = Capped(TDW_SQL_VARBINARY, 1);
    Value source = Text(TDW_SQL_VARCHAR, "0aff");
    EXPECT_EQ(STR_CUT, Run(fromChar, source, cappedBinary));
    EXPECT_EQ("0A", Hex(cappedBinary.Bytes()));
    EXPECT_EQ(2u, cappedBinary.data->GetConvertedLength());
}

TEST_F(SqlToSqlCharBinaryTest, BitIntoEveryKindOfTarget)
{
    // This one source feeds all the conversions of the test. It holds 1 until it is set to 0
    // further down, so the order of the blocks matters.
    Value bit = Make(TDW_SQL_BIT);
    bit.As<unsigned char>() = 1;

    BitCvt<char*> toChar;
    Value text = Make(TDW_SQL_CHAR);
    EXPECT_EQ(OK, Run(toChar, bit, text));
    EXPECT_EQ("1", text.Bytes());
    BitCvt<wchar_t*> toWide;
    Value wide = Make(TDW_SQL_WCHAR, -1, -1, ENC_UTF_16LE);
    EXPECT_EQ(OK, Run(toWide, bit, wide));
    EXPECT_EQ(Widen("1", ENC_UTF_16LE), wide.Bytes());
    // One digit is one UTF-16 unit, hence 2 bytes.
    EXPECT_EQ(2u, wide.data->GetConvertedLength());
    BitCvt<double> toDouble;
    Value real = Make(TDW_SQL_DOUBLE);
    EXPECT_EQ(OK, Run(toDouble, bit, real));
    EXPECT_EQ(1.0, real.As<double>());
    EXPECT_EQ(8u, real.data->GetConvertedLength());
    BitCvt<TDWExactNumericType> toDecimal;
    Value decimal = Make(TDW_SQL_DECIMAL, 5, 0);
    EXPECT_EQ(OK, Run(toDecimal, bit, decimal));
    EXPECT_EQ("1", decimal.As<TDWExactNumericType>().ToString(true));
    // The length is that of the whole exact numeric structure, the same 68 bytes as in the binary
    // layout test, and does not depend on the precision of 5.
    EXPECT_EQ(68u, decimal.data->GetConvertedLength());
    BitCvt<unsigned char*> toBinary;
    Value binary = Make(TDW_SQL_BINARY);
    EXPECT_EQ(OK, Run(toBinary, bit, binary));
    EXPECT_EQ("01", Hex(binary.Bytes()));
    BitCvt<unsigned char> toTiny;
    Value tiny = Make(TDW_SQL_UTINYINT);
    // From here on the source is 0. The character target is used a second time below and still
    // holds "1", so reading "0" shows that it was overwritten.
    bit.As<unsigned char>() = 0;
    EXPECT_EQ(OK, Run(toTiny, bit, tiny));
    EXPECT_EQ(0, tiny.As<unsigned char>());
    EXPECT_EQ(OK, Run(toChar, bit, text));
    EXPECT_EQ("0", text.Bytes());

    // A single digit cannot be shortened, so a lack of room is reported as a value that was not
    // placed and not as a cut string. In the wide case one byte is granted, half of a UTF-16 unit.
    Value noRoom = Capped(TDW_SQL_CHAR, 0);
    EXPECT_EQ(UNPLACED, Run(toChar, bit, noRoom));
    Value noWideRoom = Capped(TDW_SQL_WCHAR, 1, ENC_UTF_16LE);
    EXPECT_EQ(UNPLACED, Run(toWide, bit, noWideRoom));
}

TEST_F(SqlToSqlCharBinaryTest, TextIntoBit)
{
    // The row gives the outcome and the stored bit separately, because a text with a fraction
    // reports a cut and still stores a usable bit.
    struct BitCase {
        std::string text;
        std::string result;
        int bit;  // -1: not to be relied on
    };
    // A fraction is dropped, not rounded: "1.6" stores 1 and stays in range, where rounding would
    // give 2, which is refused as above the range. Blanks around a number are ignored, but a text
    // of blanks alone is not a number. Infinity and NaN words get a different result from plain
    // letters such as "abc".
    const BitCase cases[] = {
        {"1", OK, 1},           {"0", OK, 0},           {" 1 ", OK, 1},
        {"1.0", OK, 1},         {"0.4", CUT_UP, 0},     {"1.6", CUT_DOWN, 1},
        {"2", ABOVE, -1},       {"-1", BELOW, -1},      {"inf", UNPLACED, -1},
        {"INFINITY", UNPLACED, -1}, {"-Inf", UNPLACED, -1}, {"nan", UNPLACED, -1},
        {"abc", INVALID_CHAR, -1},  {"   ", UNPLACED, -1},  {"", UNPLACED, -1},
        // "-INFINITY" counts from four characters, as in every text reader:
        // "-in" is no word and no number.
        {"-in", INVALID_CHAR, -1},  {"-inf", UNPLACED, -1},
    };
    CharToBitCvt<char*> narrow;
    CharToBitCvt<wchar_t*> wide;
    for (const BitCase& c : cases) {
        SCOPED_TRACE(c.text);
        Value target = Make(TDW_SQL_BIT);
        Value source = Text(TDW_SQL_VARCHAR, c.text);
        EXPECT_EQ(c.result, Run(narrow, source, target));
        // Rows marked -1 skip this comparison, since the target's contents mean nothing after a
        // refusal.
        if (c.bit >= 0) {
            EXPECT_EQ(c.bit, target.As<unsigned char>());
        }
        // The length of 1 is expected after a refused text too, as it belongs to the type and not
        // to the outcome.
        EXPECT_EQ(1u, target.data->GetConvertedLength());
        Value wideSource = Text(TDW_SQL_WVARCHAR, Widen(c.text, ENC_UTF_32LE), ENC_UTF_32LE);
        EXPECT_EQ(c.result, Run(wide, wideSource, target));
    }
    Value target = Make(TDW_SQL_BIT);
    // The two bytes are the single character U+0131, whose low byte 0x31 is the digit "1". A
    // reader that narrowed by dropping the high byte would take it for a valid 1.
    Value notNarrow = Text(TDW_SQL_WVARCHAR, std::string("\x31\x01", 2), ENC_UTF_16LE);
    EXPECT_EQ(INVALID_CHAR, Run(wide, notNarrow, target));
}

TEST_F(SqlToSqlCharBinaryTest, GuidsAndTheirText)
{
    Value guid = Make(TDW_SQL_GUID);
    // In text the first two of these bytes form the fourth group, C9DA, and the remaining six the
    // last one, EBFCADBECFD0. The first three fields supply the groups in front of them.
    const unsigned char data4[8] = {0xC9, 0xDA, 0xEB, 0xFC, 0xAD, 0xBE, 0xCF, 0xD0};
    guid.As<TDWGuid>() = TDWGuid(0xA1B2C3D4, 0xE5F6, 0xA7B8, data4);

    GuidToCharCvt<char*> toChar;
    Value text = Make(TDW_SQL_VARCHAR);
    EXPECT_EQ(OK, Run(toChar, guid, text));
    EXPECT_EQ(GUID_TEXT, text.Bytes());
    // 32 digits and 4 hyphens make 36 characters; in UTF-32 below that is 36 * 4 = 144 bytes.
    EXPECT_EQ(36u, text.data->GetConvertedLength());
    GuidToCharCvt<wchar_t*> toWide;
    Value wide = Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_32LE);
    EXPECT_EQ(OK, Run(toWide, guid, wide));
    EXPECT_EQ(Widen(GUID_TEXT, ENC_UTF_32LE), wide.Bytes());
    EXPECT_EQ(144u, wide.data->GetConvertedLength());
    // One character short is enough to refuse the whole text. Unlike hexadecimal output, a GUID is
    // not delivered in part.
    Value capped = Capped(TDW_SQL_CHAR, 35);
    EXPECT_EQ(UNPLACED, Run(toChar, guid, capped));
    EXPECT_FALSE(static_cast<CappedSqlData&>(*capped.data).Overran());

    std::string lower = GUID_TEXT;
    // The inner cast is there because tolower is defined only for EOF and values that fit an
    // unsigned char. Digits and hyphens pass through unchanged.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct GuidCase {
        std::string text;
        std::string result;
    };
    // Accepted are the bare text in either case, the text in braces, and the {guid '...'} form
    // with blanks around it. A missing last digit or a missing closing brace refuses the text, as
    // does an empty or blank one.
    const GuidCase cases[] = {
        {GUID_TEXT, OK},
        {lower, OK},
        {"{" + GUID_TEXT + "}", OK},
        {"  {guid '" + lower + "'}  ", OK},
        {GUID_TEXT.substr(0, 35), UNPLACED},
        {"{guid '" + GUID_TEXT + "'", UNPLACED},
        {"", UNPLACED},
        {"   ", UNPLACED},
    };
    CharToGuidCvt<char*> fromChar;
    CharToGuidCvt<wchar_t*> fromWide;
    // The factory is given the address of this object, so it is declared first and destroyed last.
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory(&cUtilities);
    for (const GuidCase& c : cases) {
        SCOPED_TRACE(c.text);
        Value target = Make(TDW_SQL_GUID);
        Value source = Text(TDW_SQL_VARCHAR, c.text);
        EXPECT_EQ(c.result, Run(fromChar, source, target));
        EXPECT_EQ(20u, target.data->GetConvertedLength());
        if (c.result.empty()) {
            // The groups and the validity state are checked separately because SameGroups ignores
            // the latter.
            EXPECT_TRUE(SameGroups(target.As<TDWGuid>(), guid.As<TDWGuid>()));
            EXPECT_TRUE(target.As<TDWGuid>().IsValid());
        }
        Value wideSource = Text(TDW_SQL_WVARCHAR, Widen(c.text, ENC_UTF_16LE), ENC_UTF_16LE);
        EXPECT_EQ(c.result, Run(fromWide, wideSource, target));

        // From an application buffer every failure is an invalid character value.
        const std::string cResult = c.result.empty() ? OK : INVALID_CHAR;
        SqlCData narrowC(cFactory, SQL_C_CHAR);
        // SetBuffer is given a writable pointer, so the row's constant text is copied first.
        // Taking the address of element 0 is also allowed for the empty text, where it refers to
        // the terminating zero.
        std::string bytes = c.text;
        narrowC.SetBuffer(&bytes[0]);
        narrowC.SetLength(static_cast<int32_t>(bytes.size()));
        // The converter offers Convert through two interfaces. The cast picks the one that reads
        // an application buffer.
        EXPECT_EQ(cResult, Take(static_cast<ICToSqlConverter&>(fromChar).Convert(narrowC, *target.data)));
        SqlCData wideC(cFactory, SQL_C_WCHAR);
        wideC.GetMetadata()->SetEncoding(ENC_UTF_32LE);
        const EncodingType cEncoding = ENC_UTF_32LE;
        // The four extra zero bytes are one UTF-32 terminator. They are left out of the length set
        // below, so the empty text gives a buffer of 4 bytes with length 0.
        std::string wideBytes = Widen(c.text, cEncoding) + std::string(4, '\0');
        wideC.SetBuffer(&wideBytes[0]);
        wideC.SetLength(static_cast<int32_t>(wideBytes.size() - 4));
        EXPECT_EQ(cResult, Take(static_cast<ICToSqlConverter&>(fromWide).Convert(wideC, *target.data)));
        if (c.result.empty()) {
            EXPECT_TRUE(SameGroups(target.As<TDWGuid>(), guid.As<TDWGuid>()));
            EXPECT_TRUE(target.As<TDWGuid>().IsValid());
        }
        // The buffer still holds the text, so only the null flag can make the target null.
        wideC.SetNull(true);
        // 7 is a marker no GUID conversion here produces. Finding it again afterwards shows that
        // the null path leaves the converted length untouched.
        target.data->SetConvertedLength(7);
        EXPECT_EQ(OK, Take(static_cast<ICToSqlConverter&>(fromWide).Convert(wideC, *target.data)));
        EXPECT_TRUE(target.data->IsNull());
        EXPECT_EQ(7u, target.data->GetConvertedLength());
    }
}

TEST_F(SqlToSqlCharBinaryTest, CopiesAndReencodings)
{
    IdentVarLenCvt ident;
    // The explicit length is needed because the first byte is zero; built from the bare literal
    // the string would be empty.
    Value bytes = Text(TDW_SQL_VARBINARY, std::string("\x00\x01\xFE", 3));
    Value copy = Make(TDW_SQL_LONGVARBINARY);
    EXPECT_EQ(OK, Run(ident, bytes, copy));
    EXPECT_EQ(std::string("\x00\x01\xFE", 3), copy.Bytes());
    EXPECT_EQ(3u, copy.data->GetConvertedLength());
    Value capped = Capped(TDW_SQL_BINARY, 2);
    EXPECT_EQ(STR_CUT, Run(ident, bytes, capped));
    EXPECT_EQ(std::string("\x00\x01", 2), capped.Bytes());

    IdentFixedLenCvt<TDWGuid> guids;
    Value guid = Make(TDW_SQL_GUID);
    guid.As<TDWGuid>().Set(GUID_TEXT.c_str(), false);
    Value guidCopy = Make(TDW_SQL_GUID);
    EXPECT_EQ(OK, Run(guids, guid, guidCopy));
    EXPECT_TRUE(guidCopy.As<TDWGuid>() == guid.As<TDWGuid>());
    EXPECT_TRUE(guidCopy.As<TDWGuid>().IsValid());
    // The length of a same-type copy is the size of the structure, which is more than the 16 bytes
    // of the GUID groups.
    EXPECT_EQ(sizeof(TDWGuid), guidCopy.data->GetConvertedLength());
    IdentFixedLenCvt<TDWDate> dates;
    Value date = Make(TDW_SQL_TYPE_DATE);
    date.As<TDWDate>() = TDWDate(2001, 2, 3);
    Value dateCopy = Make(TDW_SQL_TYPE_DATE);
    EXPECT_EQ(OK, Run(dates, date, dateCopy));
    EXPECT_EQ(3, dateCopy.As<TDWDate>().Day);
    // A date is three two-byte fields, so 6 bytes.
    EXPECT_EQ(6u, dateCopy.data->GetConvertedLength());

    // One converter object over changing encoding pairs.
    CharToCharCvt<unsigned char*> narrow;
    // The last character is one byte in Latin-1 and two, C3 A9, in UTF-8. Four bytes therefore
    // become five, and the target length cannot be taken from the source length.
    Value latin1 = Text(TDW_SQL_VARCHAR, "caf\xE9", ENC_LATIN1);
    Value utf8 = Make(TDW_SQL_VARCHAR, -1, -1, ENC_UTF_8);
    EXPECT_EQ(OK, Run(narrow, latin1, utf8));
    EXPECT_EQ("caf\xC3\xA9", utf8.Bytes());
    EXPECT_EQ(5u, utf8.data->GetConvertedLength());
    Value utf16 = Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_16LE);
    EXPECT_EQ(OK, Run(narrow, utf8, utf16));
    EXPECT_EQ(std::string("c\0a\0f\0\xE9\0", 8), utf16.Bytes());
    // Returns to the first encoding pair after a different one, so a converter that kept the
    // earlier pair would use the wrong encodings here.
    EXPECT_EQ(OK, Run(narrow, latin1, utf8));
    EXPECT_EQ("caf\xC3\xA9", utf8.Bytes());

    WCharToWCharCvt<wchar_t*> wide;
    Value utf32 = Make(TDW_SQL_WVARCHAR, -1, -1, ENC_UTF_32LE);
    // The source is the output of the narrow converter, and the next step reads this output in
    // turn, so a mistake early in the chain also shows later.
    EXPECT_EQ(OK, Run(wide, utf16, utf32));
    EXPECT_EQ(std::string("c\0\0\0a\0\0\0f\0\0\0\xE9\0\0\0", 16), utf32.Bytes());
    Value back = Make(TDW_SQL_VARCHAR, -1, -1, ENC_UTF_8);
    EXPECT_EQ(OK, Run(wide, utf32, back));
    EXPECT_EQ("caf\xC3\xA9", back.Bytes());
    Value emptyText = Text(TDW_SQL_WVARCHAR, "", ENC_UTF_16LE);
    // The target still holds five bytes from the previous step, so the empty text has to reset
    // both contents and length.
    EXPECT_EQ(OK, Run(wide, emptyText, back));
    EXPECT_EQ("", back.Bytes());
    EXPECT_EQ(0u, back.data->GetConvertedLength());
    // A target that grants less is cut at whole characters.
    Value small = Capped(TDW_SQL_VARCHAR, 4, ENC_UTF_8);
    EXPECT_EQ(STR_CUT, Run(narrow, latin1, small));
    EXPECT_EQ("caf", small.Bytes());
    EXPECT_FALSE(static_cast<CappedSqlData&>(*small.data).Overran());
}

}  // namespace
}  // namespace sqltosql_test

// The encoding table: names, widths, units per code point, the ASCII-compatible
// set, lengths of NUL-terminated text and the conversion bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "ICUUtils.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;

namespace {

// Holds the expected properties of 141 encodings as literals and checks EncodingInfo against them,
// so that a changed number, name or width is noticed. The first test walks the table; later ones
// probe numbers outside it, where the width queries answer with defaults, GetEncodingName stops
// the process and CheckEncodingType throws. The length and size-bound tests rest on the same
// widths: the code unit size sets the step of the terminator search, and it is combined with the
// units per code point to bound a conversion. The tests share only constant data, so their order
// does not matter.
struct EncodingRow {
    int number;
    const char* name;
    int bytesInCodeUnit;
    int maxCodeUnitsInCodePoint;
    bool asciiCompatible;
};

// The numbers run from 0 to 140 without gaps and are cast straight to EncodingType. The fourth
// column is an upper limit in code units, not in bytes: UTF-16LE has 2 units of 2 bytes, so a code
// point takes at most 4 bytes. A new encoding needs a row here and new totals in the test below.
const EncodingRow kEncodings[] = {
    {0, "UTF-8", 1, 4, true},
    {1, "UTF-16LE", 2, 2, false},
    {2, "UTF-16BE", 2, 2, false},
    {3, "UTF-32LE", 4, 1, false},
    {4, "UTF-32BE", 4, 1, false},
    {5, "latin1", 1, 1, true},
    {6, "cp1252", 1, 1, true},
    {7, "US-ASCII", 1, 1, true},
    {8, "ISO-8859-2", 1, 1, true},
    {9, "ISO-8859-3", 1, 1, true},
    {10, "ISO-8859-4", 1, 1, true},
    {11, "ISO-8859-5", 1, 1, true},
    {12, "ISO-8859-6", 1, 1, true},
    {13, "ISO-8859-7", 1, 1, true},
    {14, "ISO-8859-8", 1, 1, true},
    {15, "ISO-8859-9", 1, 1, true},
    {16, "ISO-8859-10", 1, 2, true},
    {17, "ISO_2022,locale=ja,version=1", 1, 6, false},
    {18, "SJIS", 1, 2, false},
    {19, "EUC-JP", 1, 3, false},
    {20, "ISO_646.irv:1991", 1, 2, true},
    {21, "KS-C-5601", 1, 2, false},
    {22, "ISO_2022,locale=ko,version=0", 1, 8, false},
    {23, "EUC-KR", 1, 2, false},
    {24, "ISO_2022,locale=ja,version=0", 1, 6, false},
    {25, "ISO_2022,locale=ja,version=2", 1, 6, false},
    {26, "GB-2312", 1, 2, false},
    {27, "ISO-2022-CN", 1, 8, false},
    {28, "ISO-2022-CN-EXT", 1, 8, false},
    {29, "ISO-8859-13", 1, 1, true},
    {30, "ISO-8859-14", 1, 1, true},
    {31, "ISO-8859-15", 1, 1, true},
    {32, "GBK", 1, 2, false},
    {33, "HP-ROMAN8", 1, 2, true},
    {34, "CP850", 1, 1, true},
    {35, "IBM852", 1, 2, true},
    {36, "IBM437", 1, 1, true},
    {37, "Windows-31J", 1, 2, false},
    {38, "GB2312", 1, 2, false},
    {39, "BIG5", 1, 2, false},
    {40, "macintosh", 1, 1, true},
    {41, "IBM037", 1, 1, false},
    {42, "IBM273", 1, 1, false},
    {43, "IBM277", 1, 1, false},
    {44, "IBM278", 1, 1, false},
    {45, "IBM280", 1, 2, false},
    {46, "IBM284", 1, 1, false},
    {47, "IBM285", 1, 1, false},
    {48, "IBM290", 1, 1, false},
    {49, "IBM297", 1, 1, false},
    {50, "IBM420", 1, 1, false},
    {51, "IBM424", 1, 2, false},
    {52, "IBM500", 1, 1, false},
    {53, "IBM851", 1, 2, false},
    {54, "IBM855", 1, 2, true},
    {55, "IBM857", 1, 2, true},
    {56, "IBM860", 1, 2, true},
    {57, "IBM861", 1, 2, true},
    {58, "IBM863", 1, 2, true},
    {59, "IBM864", 1, 2, true},
    {60, "IBM865", 1, 2, true},
    {61, "IBM869", 1, 2, true},
    {62, "IBM870", 1, 1, false},
    {63, "IBM871", 1, 2, false},
    {64, "IBM918", 1, 2, false},
    {65, "IBM1026", 1, 2, false},
    {66, "KOI8-R", 1, 1, false},
    {67, "HZ-GB-2312", 1, 4, false},
    {68, "IBM866", 1, 1, true},
    {69, "IBM775", 1, 1, true},
    {70, "IBM00858", 1, 2, true},
    {71, "IBM01140", 1, 2, false},
    {72, "IBM01141", 1, 2, false},
    {73, "IBM01142", 1, 2, false},
    {74, "IBM01143", 1, 2, false},
    {75, "IBM01144", 1, 2, false},
    {76, "IBM01145", 1, 2, false},
    {77, "IBM01146", 1, 2, false},
    {78, "IBM01147", 1, 2, false},
    {79, "IBM01148", 1, 2, false},
    {80, "IBM01149", 1, 2, false},
    {81, "IBM1047", 1, 2, false},
    {82, "cp1250", 1, 1, true},
    {83, "cp1251", 1, 1, true},
    {84, "cp1253", 1, 1, false},
    {85, "cp1254", 1, 1, true},
    {86, "cp1255", 1, 1, true},
    {87, "cp1256", 1, 1, true},
    {88, "cp1257", 1, 1, true},
    {89, "cp1258", 1, 2, true},
    {90, "windows-874", 1, 2, false},
    {91, "ibm-1250", 1, 1, true},
    {92, "ibm-5346", 1, 1, true},
    {93, "ibm-1251", 1, 1, true},
    {94, "ibm-5347", 1, 1, true},
    {95, "ibm-1252", 1, 1, true},
    {96, "ibm-5348", 1, 1, true},
    {97, "ibm-1253", 1, 1, true},
    {98, "ibm-5349", 1, 1, true},
    {99, "ibm-1254", 1, 1, true},
    {100, "ibm-5350", 1, 1, true},
    {101, "ibm-9447", 1, 1, true},
    {102, "ibm-5351", 1, 1, true},
    {103, "ibm-9448", 1, 1, true},
    {104, "ibm-5352", 1, 1, true},
    {105, "ibm-9449", 1, 1, true},
    {106, "ibm-5353", 1, 1, true},
    {107, "ibm-1258", 1, 1, true},
    {108, "ibm-5354", 1, 1, true},
    {109, "MS874", 1, 2, false},
    {110, "ibm-874", 1, 2, false},
    {111, "windows-949-2000", 1, 2, false},
    {112, "ibm-1363_P11B-1998", 1, 2, false},
    {113, "windows-936-2000", 1, 2, false},
    {114, "ibm-1386", 1, 2, false},
    {115, "windows-950-2000", 1, 2, false},
    {116, "ibm-1373", 1, 2, false},
    {117, "IBM862", 1, 2, false},
    {118, "IBM868", 1, 2, false},
    {119, "td_kanjieuc_0u", 1, 3, false},
    {120, "td_kanjisjis_0s", 1, 2, false},
    {121, "td_ebcdic", 1, 2, false},
    {122, "td_ebcdic037_0e", 1, 2, false},
    {123, "td_ebcdic273_0e", 1, 2, false},
    {124, "td_ebcdic277_0e", 1, 2, false},
    {125, "td_hangulebcdic933_1ii", 1, 3, false},
    {126, "td_hangulksc5601_2r4", 1, 2, false},
    {127, "td_kanjiebcdic5026_0i", 1, 3, false},
    {128, "td_kanjiebcdic5035_0i", 1, 3, false},
    {129, "td_katakanaebcdic", 1, 3, false},
    {130, "td_latin1252_0a", 1, 2, false},
    {131, "td_latin1_0a", 1, 2, false},
    {132, "td_latin9_0a", 1, 2, false},
    {133, "td_schebcdic935_2ij", 1, 3, false},
    {134, "td_schgb2312_1t0", 1, 2, false},
    {135, "td_tchbig5_1r0", 1, 2, false},
    {136, "td_tchebcdic937_3ib", 1, 3, false},
    {137, "td_hangul949_7r0", 1, 2, false},
    {138, "td_schinese936_6r0", 1, 2, false},
    {139, "td_tchinese950_8r0", 1, 2, false},
    {140, "CESU-8", 1, 6, true},
};

} // namespace

TEST(EncodingInfo, EveryEntryOfTheTable)
{
    // Stops here when a row was added or dropped, as the totals further down would then be
    // misleading.
    ASSERT_EQ(141u, sizeof(kEncodings) / sizeof(kEncodings[0]));
    // The set compares spellings exactly, so "GB-2312" and "GB2312" count as two names.
    std::set<std::string> names;
    int asciiCount = 0;
    for (const EncodingRow& row : kEncodings) {
        const EncodingType enc = static_cast<EncodingType>(row.number);
        // Adds the encoding's name to a failure in this pass of the loop, which the plain
        // comparisons below would not show.
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.name, EncodingInfo::GetEncodingName(enc));
        // Between two C strings EXPECT_EQ compares addresses, not characters as EXPECT_STREQ does.
        // The spelling is already settled by the line above, and these two lines tie the other
        // classes' lookups to the same answer.
        EXPECT_EQ(EncodingInfo::GetEncodingName(enc), ICUUtils::GetEncoding(enc));
        EXPECT_EQ(EncodingInfo::GetEncodingName(enc), talvik_wstring::GetEncodingName(enc));
        EXPECT_EQ(row.bytesInCodeUnit, EncodingInfo::GetNumBytesInCodeUnit(enc));
        EXPECT_EQ(row.maxCodeUnitsInCodePoint, EncodingInfo::GetMaxCodeUnitsInCodePoint(enc));
        // The byte limit is the product of the two widths: UTF-8 gives 1 * 4 = 4, UTF-32LE 4 * 1 =
        // 4 and CESU-8 1 * 6 = 6.
        EXPECT_EQ(row.bytesInCodeUnit * row.maxCodeUnitsInCodePoint,
                  EncodingInfo::GetMaxBytesInCodePoint(enc));
        EXPECT_EQ(row.asciiCompatible, EncodingInfo::IsAsciiCompatible(enc));
        names.insert(row.name);
        // A bool adds 1 or 0, so this counts the compatible rows.
        asciiCount += row.asciiCompatible;
    }
    // A duplicate name would leave the set smaller than the table.
    EXPECT_EQ(141u, names.size());
    EXPECT_EQ(59, asciiCount);
    // ENC_MAX is the last valid number, not the count, so loops over the encodings must include
    // it.
    EXPECT_EQ(140, ENC_MAX);
    EXPECT_EQ(-1, ENC_INVALID);
}

// The width queries accept a number outside the table and answer as for an encoding of one-byte
// units with at most two per code point. That differs from GetEncodingName, which has no default
// to give.
TEST(EncodingInfo, ValuesOutsideTheTableGetTheDefaults)
{
    // The values just outside both ends, -1 and 141, catch an off-by-one in the range test; the
    // other two lie far outside.
    for (int value : {-1, 141, -100000, 100000}) {
        const EncodingType enc = static_cast<EncodingType>(value);
        EXPECT_EQ(1, EncodingInfo::GetNumBytesInCodeUnit(enc)) << value;
        EXPECT_EQ(2, EncodingInfo::GetMaxCodeUnitsInCodePoint(enc)) << value;
        EXPECT_EQ(2, EncodingInfo::GetMaxBytesInCodePoint(enc)) << value;
        // Not compatible is the cautious answer, since a caller may not assume ASCII bytes for an
        // unknown encoding.
        EXPECT_FALSE(EncodingInfo::IsAsciiCompatible(enc)) << value;
    }
}

TEST(EncodingInfoDeathTest, NameOutsideTheTableStops)
{
    // The threadsafe style runs the program again for each death check instead of continuing in a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 141 is one above ENC_MAX and fails the upper check.
    EXPECT_DEATH(EncodingInfo::GetEncodingName(static_cast<EncodingType>(141)),
                 "Assertion Failed: ENC_MAX >= in_encType");
    // ENC_INVALID is -1: it passes the upper check and fails the lower one. The expected text is a
    // regular expression, so the parentheses of the message are escaped.
    EXPECT_DEATH(EncodingInfo::GetEncodingName(ENC_INVALID),
                 "Assertion Failed: 0 <= static_cast<talvik_int32>\\(in_encType\\)");
}

// The length is returned in bytes without the terminator, also for wide units. The terminator is
// one whole zero code unit, looked for in steps of the unit size from the start of the text.
TEST(EncodingInfo, NullTerminatedLengths)
{
    struct Case {
        const char* bytes;
        // Needed because the texts hold zero bytes, so strlen could not measure them. It also
        // counts the zero that the compiler adds to the literal.
        size_t size;  // including the terminator
        EncodingType enc;
        uint32_t expected;
    };
    // In the UTF-16LE row the units are 61 00, 62 00 and 00 00, so the length is 4. In the row
    // with the bytes 00 01 01 00 00 00 a search at each byte would find two zeros at offset 3,
    // across two units; stepping by unit finds them at 4. The number 500 is outside the table and
    // is read with the default one-byte unit.
    const Case cases[] = {
        {"abc", 4, ENC_UTF_8, 3},
        {"a\0b\0\0", 6, ENC_UTF_16LE, 4},
        {"a\0\0\0b\0\0\0\0\0\0", 12, ENC_UTF_32LE, 8},
        // Big-endian text holds zero bytes inside its code units.
        {"\0a\0b\0\0", 6, ENC_UTF_16BE, 4},
        {"\0\0\0a\0\0\0b\0\0\0\0", 12, ENC_UTF_32BE, 8},
        // A zero byte that is half of a unit ends nothing.
        {"\0\x01\x01\0\0\0", 6, ENC_UTF_16BE, 4},
        {"\0\0\0\0", 4, ENC_UTF_16BE, 0},
        {"\0\0\0\0", 4, ENC_UTF_32BE, 0},
        {"\xC3\xA9", 3, ENC_LATIN1, 2},
        {"ab", 3, static_cast<EncodingType>(500), 2},
    };
    for (const Case& c : cases) {
        // Copy to an odd address: the text need not be aligned.
        std::string storage(1, 'x');
        // The count makes append copy the embedded zero bytes, where the form without it would
        // stop at the first.
        storage.append(c.bytes, c.size);
        EXPECT_EQ(c.expected, EncodingInfo::GetNullTerminatedStringLength(storage.data() + 1, c.enc))
            << c.enc;
    }
    // The bound is inclusive because ENC_MAX is itself an encoding.
    for (int enc = 0; enc <= ENC_MAX; ++enc) {
        // Four zero bytes cover the widest code unit in the table, so the search ends inside the
        // array for each encoding.
        const char zeros[4] = {};
        EXPECT_EQ(0u, EncodingInfo::GetNullTerminatedStringLength(
                          zeros, static_cast<EncodingType>(enc)));
    }
}

// The bounds serve to size a buffer before converting, so they must not fall short: fractions
// round up, and a result too large for 32 bits becomes 0xFFFFFFFF instead of wrapping round to a
// small number.
TEST(EncodingInfo, SizeBounds)
{
    struct Case {
        uint32_t bytes;
        EncodingType from;
        EncodingType to;
        uint32_t expected;
    };
    // The bound is the source bytes times the target's most bytes per code point, divided by the
    // source's unit size. Ten bytes of UTF-16LE are 5 units, each up to 4 bytes in UTF-8, which
    // gives 20. From UTF-8, 1073741823 * 4 = 4294967292 still fits, while one byte more gives 2 to
    // the power 32 and is held at the maximum. Dividing 0xFFFFFFFF by 4 gives 1073741823.75,
    // rounded up to 1073741824.
    const Case cases[] = {
        {10, ENC_UTF_16LE, ENC_UTF_8, 20},
        {10, ENC_UTF_8, ENC_UTF_16LE, 40},
        {10, ENC_UTF_32LE, ENC_LATIN1, 3},  // ratio 0.25, rounded up
        {10, ENC_LATIN1, ENC_LATIN1, 10},
        {0xFFFFFFFFu, ENC_UTF_8, ENC_UTF_8, 0xFFFFFFFFu},
        {1073741823u, ENC_UTF_8, ENC_UTF_16LE, 4294967292u},
        {1073741824u, ENC_UTF_8, ENC_UTF_16LE, 0xFFFFFFFFu},
        {0xFFFFFFFFu, ENC_UTF_32LE, ENC_LATIN1, 1073741824u},
        {3, ENC_UTF_8, ENC_ISO_2022_LOCALE_KO_VERSION_0, 24},
        {0, ENC_UTF_8, ENC_UTF_32BE, 0},
        {7, ENC_CP1252, ENC_IBM_5348, 7},  // one character set, two numbers
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, EncodingInfo::GetMaxBytesAfterConversion(c.bytes, c.from, c.to))
            << c.bytes << " " << c.from << " " << c.to;

    // Here the input is multiplied by the target's units per code point. For UTF-16LE 2147483647 *
    // 2 = 4294967294 fits; the next count would reach 2 to the power 32 and is held at the
    // maximum.
    EXPECT_EQ(4294967294u, EncodingInfo::GetMaxCodeUnitsAfterConversion(2147483647u, ENC_UTF_16LE));
    EXPECT_EQ(0xFFFFFFFFu, EncodingInfo::GetMaxCodeUnitsAfterConversion(2147483648u, ENC_UTF_16LE));
    EXPECT_EQ(0xFFFFFFFFu, EncodingInfo::GetMaxCodeUnitsAfterConversion(0xFFFFFFFFu, ENC_UTF_32LE));
    // With a factor of 1 the count comes back unchanged. The line above cannot show this, as its
    // product equals the maximum.
    EXPECT_EQ(12345u, EncodingInfo::GetMaxCodeUnitsAfterConversion(12345u, ENC_UTF_32LE));
    // The factor is 8: 536870912 * 8 is exactly 2 to the power 32 and is held, while 536870911 * 8
    // = 4294967288 fits.
    EXPECT_EQ(0xFFFFFFFFu, EncodingInfo::GetMaxCodeUnitsAfterConversion(536870912u,
                                                                       ENC_ISO_2022_CN));
    EXPECT_EQ(4294967288u, EncodingInfo::GetMaxCodeUnitsAfterConversion(536870911u,
                                                                       ENC_ISO_2022_CN));
}

// This check takes a raw integer and throws on a bad one, so it can run before the number is cast
// to EncodingType.
TEST(EncodingInfo, CheckEncodingType)
{
    EXPECT_NO_THROW(EncodingInfo::CheckEncodingType(0));
    EXPECT_NO_THROW(EncodingInfo::CheckEncodingType(140));
    // Both neighbours of the valid range and both ends of the integer type.
    for (int32_t bad : {141, -1, INT32_MIN, INT32_MAX}) {
        try {
            EncodingInfo::CheckEncodingType(bad);
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << bad;
        } catch (const ErrorException& err) {
            // The exception carries a message key, not finished text, so the test compares the
            // parts from which a message is looked up.
            EXPECT_EQ(DIAG_GENERAL_ERROR, err.GetStateKey());
            EXPECT_EQ(SUPPORT_ERROR, err.GetComponentId());
            EXPECT_EQ("EncodingNotRecog",
                      err.GetLocalizableDiagnostic().GetMessageKey().GetAsAnsiString(ENC_UTF_8));
            EXPECT_FALSE(err.HasMessageParams());
            EXPECT_EQ(-1, err.GetRowNumber());
            EXPECT_EQ(-1, err.GetColumnNumber());
        }
    }
}

// The lookup ignores case: the table spells the names "UTF-8" and "latin1". An unknown name
// throws, unlike an unknown number given to GetEncodingName.
TEST(EncodingInfo, NamesForwardToTheEncodingMap)
{
    EXPECT_EQ(ENC_UTF_8, EncodingInfo::GetEncodingEnum("utf-8"));
    EXPECT_EQ(ENC_LATIN1, EncodingInfo::GetEncodingEnum("LATIN1"));
    EXPECT_EQ(ENC_UTF_16LE, EncodingInfo::GetEncodingEnum("UTF-16LE"));
    EXPECT_THROW(EncodingInfo::GetEncodingEnum("no such encoding"), ErrorException);
}

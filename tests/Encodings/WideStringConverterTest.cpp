#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ErrorException.h"
#include "WideStringConverter.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;

namespace {

std::string Utf8(const talvik_wstring& s) { return s.GetAsAnsiString(ENC_UTF_8); }

const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

}  // namespace

TEST(WideStringConverter, NullEmptyAndNulTerminatedInput)
{
    WideStringConverter conv;
    talvik_wstring s("x");
    conv.ConvertToWString(nullptr, 5, ENC_UTF_8, s);
    EXPECT_TRUE(s.IsNull());
    conv.ConvertToWString(U("abc"), 0, ENC_UTF_8, s);
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(s.GetLength(), 0);
    const unsigned char ab16[] = {'A', 0, 'B', 0, 0, 0, 'C', 0};
    EXPECT_EQ(conv.GetNulTerminatedStringLength(ab16, ENC_UTF_16LE), 4);
    conv.ConvertToWString(ab16, -3, ENC_UTF_16LE, s);
    EXPECT_EQ(Utf8(s), "AB");
    // An odd last byte of UTF-16LE input is not part of the text.
    const unsigned char five[] = {'a', 0, 'b', 0, 'c'};
    conv.ConvertToWString(five, 5, ENC_UTF_16LE, s);
    EXPECT_EQ(s.GetLength(), 2);
}

TEST(WideStringConverter, RoadsGiveTheSameTextAsIcu)
{
    WideStringConverter conv;
    // "é€😀" in UTF-8, latin1, cp1252 and a code page only ICU serves.
    talvik_wstring s;
    conv.ConvertToWString(U("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 10, ENC_UTF_8, s);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(Utf8(s), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    conv.ConvertToWString(U("\xE9\x80"), 2, ENC_CP1252, s);
    EXPECT_EQ(Utf8(s), "\xC3\xA9\xE2\x82\xAC");
    conv.ConvertToWString(U("\xE9\x80"), 2, ENC_LATIN1, s);
    EXPECT_EQ(Utf8(s), "\xC3\xA9\xC2\x80");
    conv.ConvertToWString(U("\xB1"), 1, ENC_ISO_8859_2, s);  // a with ogonek
    EXPECT_EQ(Utf8(s), "\xC4\x85");
    // Seven-bit text is widened directly (a NUL inside kept); one high byte,
    // even the last, sends the whole text down the encoding's road.
    conv.ConvertToWString(U("a\0b"), 3, ENC_UTF_8, s);
    ASSERT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.CodeUnitAt(1), 0);
    EXPECT_EQ(s.CodeUnitAt(2), 'b');
    conv.ConvertToWString(U("SELECT 1"), 8, ENC_US_ASCII, s);
    EXPECT_EQ(Utf8(s), "SELECT 1");
    conv.ConvertToWString(U("abc\x80"), 4, ENC_CP1252, s);
    EXPECT_EQ(Utf8(s), "abc\xE2\x82\xAC");
    s.SetFromUTF8(std::string("name-\xC3\xA9"));
    EXPECT_EQ(Utf8(s), "name-\xC3\xA9");
    // Bad UTF-8 is replaced, never reported.
    conv.ConvertToWString(U("a\xFF" "b"), 3, ENC_UTF_8, s);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.CodeUnitAt(1), 0xFFFD);
}

TEST(WideStringConverter, ConvertFromWStringTruncation)
{
    WideStringConverter conv;
    talvik_wstring abc("abc");
    unsigned char buf[64];
    bool truncated = false;
    // UTF-16LE: 3 units into 5 bytes copy 4.
    EXPECT_EQ(conv.ConvertFromWString(abc, buf, 5, ENC_UTF_16LE, truncated), 4);
    EXPECT_TRUE(truncated);
    // UTF-8 with room for 3 bytes a unit: fast road, never truncated.
    talvik_wstring euro;
    euro.SetFromUTF8(std::string("\xE2\x82\xAC\xE2\x82\xAC"));
    EXPECT_EQ(conv.ConvertFromWString(euro, buf, 6, ENC_UTF_8, truncated), 6);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(std::memcmp(buf, "\xE2\x82\xAC\xE2\x82\xAC", 6), 0);
    // A smaller buffer that the text overflows: truncated, full length returned.
    EXPECT_EQ(conv.ConvertFromWString(euro, buf, 4, ENC_UTF_8, truncated), 6);
    EXPECT_TRUE(truncated);
    // An exact fit on the ICU road is not truncation.
    talvik_wstring ogonek;
    ogonek.SetFromUTF8(std::string("\xC4\x85\xC4\x85"));
    EXPECT_EQ(conv.ConvertFromWString(ogonek, buf, 2, ENC_ISO_8859_2, truncated), 2);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(buf[0], 0xB1);
    // The NULL string gives nothing.
    EXPECT_EQ(conv.ConvertFromWString(talvik_wstring(), buf, 8, ENC_UTF_8, truncated), 0);
    EXPECT_FALSE(truncated);
}

TEST(WideStringConverter, LengthsAndUpperBounds)
{
    WideStringConverter conv;
    talvik_wstring ten("abcdefghij");
    EXPECT_EQ(conv.GetUpperBoundLengthAsEncoding(ten, ENC_UTF_8), 30);
    EXPECT_EQ(conv.GetUpperBoundLengthAsEncoding(ten, ENC_UTF_32LE), 40);
    EXPECT_EQ(conv.GetUpperBoundLengthAsEncoding(ten, ENC_CP1252), 10);
    EXPECT_EQ(conv.GetUpperBoundLengthAsEncoding(ten, ENC_ISO_8859_2), 10);  // exact ICU length
    EXPECT_EQ(conv.GetUpperBoundLengthAsEncoding(ten, ENC_UTF_16LE), 20);
    talvik_wstring mixed;
    mixed.SetFromUTF8(std::string("a\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_EQ(conv.GetLengthAsEncoding(mixed, ENC_UTF_8), 8);
    EXPECT_EQ(conv.GetLengthAsEncoding(mixed, ENC_UTF_16LE), 8);
    EXPECT_EQ(conv.GetLengthAsEncoding(mixed, ENC_UTF_32BE), 12);
    EXPECT_EQ(conv.GetLengthAsEncoding(talvik_wstring(), ENC_UTF_8), 0);
}

TEST(WideStringConverter, AsciiHelpers)
{
    WideStringConverter conv;
    const unsigned char aE9[] = {'A', 0, 0xE9, 0};
    char out[4];
    std::memset(out, 'x', sizeof(out));
    EXPECT_TRUE(conv.ConvertToASCIIString(aE9, 4, ENC_UTF_16LE, out, 3));
    EXPECT_EQ(std::memcmp(out, "A\xE9\0", 3), 0);
    std::memset(out, 'x', sizeof(out));
    EXPECT_FALSE(conv.ConvertToASCIIString(aE9, 4, ENC_UTF_16LE, out, 2));
    EXPECT_EQ(out[0], 'x');
    const unsigned char l141[] = {0x41, 0x01};
    EXPECT_FALSE(conv.ConvertToASCIIString(l141, 2, ENC_UTF_16LE, out, 3));
    EXPECT_EQ(out[0], 0x41);

    unsigned char wide[12];
    EXPECT_TRUE(conv.ConvertFromASCIIString("ab", 2, wide, 12, ENC_UTF_32BE, true));
    const unsigned char expect[12] = {0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(wide, expect, 12), 0);
    std::memset(wide, 0x55, sizeof(wide));
    EXPECT_FALSE(conv.ConvertFromASCIIString("ab", 2, wide, 11, ENC_UTF_32BE, true));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(wide[i], 0) << i;
    EXPECT_EQ(wide[11], 0x55);
}

TEST(WideStringConverter, UnopenableConverterIsNamed)
{
    WideStringConverter conv;
    talvik_wstring s;
    // The td_ encodings have no converter in the ICU data of this platform.
    try {
        conv.ConvertToWString(U("abc"), 3, static_cast<EncodingType>(121), s);
        FAIL() << "td_ebcdic opened";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8), "ICUCreateUConverterErr");
        ASSERT_EQ(e.GetMessageParams().size(), 1u);
        EXPECT_EQ(e.GetMessageParams()[0].GetAsAnsiString(ENC_UTF_8), "td_ebcdic");
    }
}

TEST(WideStringConverter, ConcurrentConversionsEachGetAConverter)
{
    WideStringConverter conv;
    talvik_wstring text;
    text.SetFromUTF8(std::string("\xC4\x85\xC4\x87 polski tekst"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            unsigned char buf[64];
            for (int i = 0; i < 2000; ++i) {
                bool truncated = true;
                const int n = conv.ConvertFromWString(text, buf, sizeof(buf), ENC_ISO_8859_2, truncated);
                ASSERT_EQ(n, 15);
                ASSERT_FALSE(truncated);
                ASSERT_EQ(buf[0], 0xB1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_GE(conv.GetPoolSize(ENC_ISO_8859_2), 1u);
    EXPECT_LE(conv.GetPoolSize(ENC_ISO_8859_2), 4u);
}

// Where the conversions would put U+FFFD: the offset of the first byte that
// is not text in the encoding.
TEST(WideStringConverter, FindInvalidTextNamesTheFirstBadByte)
{
    struct Case {
        const char* bytes;
        EncodingType encoding;
        int offset;
    } cases[] = {
        {"plain ascii", ENC_UTF_8, -1},
        {"a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80z", ENC_UTF_8, -1},
        {"\xef\xbf\xbd is U+FFFD itself", ENC_UTF_8, -1},
        {"\xf4\x8f\xbf\xbf", ENC_UTF_8, -1},      // U+10FFFF
        {"a\xc3" "b", ENC_UTF_8, 1},              // a lead byte alone
        {"ab\xc3", ENC_UTF_8, 2},                 // cut by the end
        {"\xe6\x97", ENC_UTF_8, 0},
        {"x\x80", ENC_UTF_8, 1},                  // a stray continuation byte
        {"\xc0\xaf", ENC_UTF_8, 0},               // overlong
        {"\xe0\x9f\xbf", ENC_UTF_8, 0},           // overlong
        {"\xed\xa0\x80", ENC_UTF_8, 0},           // a surrogate
        {"\xf4\x90\x80\x80", ENC_UTF_8, 0},       // above U+10FFFF
        {"\xf5\x80\x80\x80", ENC_UTF_8, 0},
        {"ok \xff", ENC_UTF_8, 3},
        {"caf\xe9", ENC_LATIN1, -1},              // every byte is a character
        {"\x83\x65\x83\x58\x83", ENC_SJIS, 4},    // two characters and a lead byte alone
        {"caf\xe9", ENC_US_ASCII, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.offset, FindInvalidText(U(c.bytes), static_cast<int>(std::strlen(c.bytes)), c.encoding));
    }
    // An explicit length reads past a NUL and stops where it says.
    EXPECT_EQ(-1, FindInvalidText(U("a\0b\xc3"), 3, ENC_UTF_8));
    EXPECT_EQ(3, FindInvalidText(U("a\0b\xc3"), 4, ENC_UTF_8));
    EXPECT_EQ(-1, FindInvalidText(nullptr, 4, ENC_UTF_8));
}

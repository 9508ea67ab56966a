// With the platform alive the string converts through the platform's
// whole-string converter; the results match the direct road.
#include <gtest/gtest.h>

#include <string>

#include "Platform.h"
#include "StringTestUtil.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;
using StringTest::Bytes;
using StringTest::Units;

namespace {

// `length` is a byte count, or -3 to read up to the terminator of the encoding. The bytes sit in a
// std::string so that zero bytes inside a sample survive, provided the sample passes an explicit
// size.
struct Sample {
    std::string bytes;
    int length;
    EncodingType encoding;
};

// The -3 samples in UTF-16 and UTF-32 carry their own zero unit. The "ab\0cd" row has no explicit
// size, so its std::string stops at "ab" and the NUL behind data() ends the read.
const Sample kSamples[] = {
    {"caf\xC3\xA9 \xF0\x9F\x98\x80", 10, ENC_UTF_8},
    {"a\xFF" "b", 3, ENC_UTF_8},
    {"caf\xE9", 4, ENC_LATIN1},
    {"\x80\x81", 2, ENC_CP1252},
    {std::string("a\0b\0", 4), 4, ENC_UTF_16LE},
    {std::string("a\0b", 3), 3, ENC_UTF_16LE},
    {std::string("\0a\0b\0\0", 6), -3, ENC_UTF_16BE},
    {std::string("\x00\xF6\x01\x00", 4), 4, ENC_UTF_32LE},
    {std::string("\0\0\0a\0\0\0\0", 8), -3, ENC_UTF_32BE},
    {"\xC3", 1, ENC_ISO_8859_2},
    {"\x81\xC1", 2, ENC_IBM037},
    {"ab\0cd", -3, ENC_UTF_8},
    {"", 0, ENC_LATIN1},
};

class WStringPlatform : public ::testing::Test
{
protected:
    void SetUp() override { Platform::InitializePlatform(false); }
    void TearDown() override { Platform::UninitializePlatform(); }
};

} // namespace

TEST(WStringPlatformRoads, BothRoadsAgree)
{
    // The first pass has to run without a platform. With one alive, both passes would take the
    // same road and the comparison would prove nothing.
    ASSERT_EQ(nullptr, Platform::s_platform);
    std::vector<std::u16string> direct;
    for (const Sample& s : kSamples)
        direct.push_back(Units(talvik_wstring(Bytes(s.bytes.data()), s.length, s.encoding)));
    // This one object is converted before and after the platform starts. U+1F600 has no CP1252
    // byte, so the substitute character is compared as well.
    const talvik_wstring text(L"\u00E9\u20AC\U0001F600x");
    const std::string utf8 = text.GetAsAnsiString(ENC_UTF_8);
    const std::string cp1252 = text.GetAsAnsiString(ENC_CP1252);
    const std::wstring wide = text.GetAsPlatformWString();

    Platform::InitializePlatform(false);
    ASSERT_NE(nullptr, Platform::s_platform);
    // direct[i] belongs to kSamples[i], because the first loop pushed one result per sample in
    // order.
    for (size_t i = 0; i < sizeof(kSamples) / sizeof(kSamples[0]); ++i) {
        const Sample& s = kSamples[i];
        EXPECT_EQ(direct[i], Units(talvik_wstring(Bytes(s.bytes.data()), s.length, s.encoding)))
            << s.encoding;
    }
    EXPECT_EQ(utf8, text.GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ(cp1252, text.GetAsAnsiString(ENC_CP1252));
    EXPECT_EQ(wide, text.GetAsPlatformWString());
    Platform::UninitializePlatform();
}

TEST_F(WStringPlatform, NullAndEmptyRules)
{
    EXPECT_TRUE(talvik_wstring(static_cast<const char*>(nullptr)).IsNull());
    // A null pointer gives NULL whatever the length says; the 3 is not used to read anything.
    EXPECT_TRUE(talvik_wstring(static_cast<const unsigned char*>(nullptr), 3, ENC_UTF_8).IsNull());
    EXPECT_FALSE(talvik_wstring("").IsNull());
    EXPECT_FALSE(talvik_wstring(Bytes("x"), 0, ENC_UTF_16BE).IsNull());
    EXPECT_EQ("", talvik_wstring("").GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ(L"", talvik_wstring().GetAsPlatformWString());
}

TEST_F(WStringPlatform, WideTextCountsCharactersNotTheBound)
{
    const talvik_wstring s(L"x\U0001F600");
    // One unit for x plus the surrogate pair D83D DE00 makes 3. Going out, the pair becomes one
    // wchar_t, hence the size of 2 below.
    EXPECT_EQ(3, s.GetLength());
    EXPECT_EQ(L"x\U0001F600", s.GetAsPlatformWString());
    EXPECT_EQ(2u, s.GetAsPlatformWString().size());
}

TEST_F(WStringPlatform, UnsignedBytesAreReadInTheDatabaseWCharEncoding)
{
    // The setting is shared by the whole process, so it is put back at the end.
    const EncodingType saved = talvik_wstring::s_databaseWCharEncoding;
    talvik_wstring::SetDatabaseWCharEncoding(ENC_UTF_16LE);
    // No encoding is passed, so the setting decides: four bytes become two units. Read as UTF-8
    // they would become four, two of them NUL.
    EXPECT_EQ(u"ab", Units(talvik_wstring(Bytes("a\0b\0"), 4)));
    talvik_wstring::SetDatabaseWCharEncoding(saved);
}

TEST_F(WStringPlatform, ConverterThatCannotOpen)
{
    EXPECT_ANY_THROW(talvik_wstring(Bytes("abc"), 3, ENC_TD_EBCDIC));
    EXPECT_ANY_THROW(talvik_wstring("abc").GetAsAnsiString(ENC_TD_LATIN1_0A));
}

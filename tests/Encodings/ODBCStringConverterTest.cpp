/*
 * Checks the conversion between talvik_wstring and an application's SQLWCHAR buffers, first as
 * UTF-16LE, then as UTF-32LE. The SQLWCHAR form comes from a process-wide driver-manager encoding,
 * so each test sets that before it builds a converter and restores it afterwards. Lengths count
 * bytes or code units depending on a flag, and returned lengths leave out the terminator. On
 * input, -3 means that the text runs up to its terminator; as an output length it is refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "ODBCStringConverter.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;

namespace {

std::string Utf8(const talvik_wstring& s) { return s.GetAsAnsiString(ENC_UTF_8); }

talvik_wstring FromUtf8(const std::string& s)
{
    talvik_wstring w;
    w.SetFromUTF8(s);
    return w;
}

std::string KeyOf(const ErrorException& e) { return Utf8(e.GetMessageKeyOrText()); }

// A converter for a driver-manager encoding, restoring the process setting.
struct ScopedManagerEncoding
{
    // The old value is saved in the initialiser, before the body replaces it.
    explicit ScopedManagerEncoding(EncodingType in_enc) : m_old(talvik_wstring::s_driverManagerEncoding)
    {
        talvik_wstring::SetDriverManagerEncoding(in_enc);
    }
    // Runs also when an ASSERT or FAIL leaves the test early, so the setting does not leak into
    // later tests.
    ~ScopedManagerEncoding() { talvik_wstring::SetDriverManagerEncoding(m_old); }
    EncodingType m_old;
};

}  // namespace

class ODBCStringConverterUtf16 : public ::testing::Test
{
protected:
    ODBCStringConverterUtf16() : m_enc(ENC_UTF_16LE), m_conv() {}
    // Must stay declared before m_conv: members are built in this order and destroyed in reverse,
    // so the converter lives entirely under the UTF-16LE setting.
    ScopedManagerEncoding m_enc;
    ODBCStringConverter m_conv;
};

TEST_F(ODBCStringConverterUtf16, WritesWholeCharactersAndATerminator)
{
    struct Case
    {
        const char* text;
        int bufferLength;
        bool inBytes;
        int result;
        bool truncated;
        int terminatorAt;  // byte offset of the terminator, -1 for none
    };
    // Two bytes are reserved for the terminator and a character is written whole or not at all.
    // "hello" in 10 bytes leaves 8, enough for "hell". The letter a and a surrogate pair need 6
    // bytes plus 2; in 6 bytes only 4 are free, so the pair is dropped and 2 is returned. With 0
    // or 1 bytes not even the terminator fits, which counts as truncated for an empty string too.
    const Case cases[] = {
        {"hello", 10, true, 8, true, 8},
        {"hello", 12, true, 10, false, 10},
        {"hello", 6, false, 5, false, 10},
        {"hello", 11, true, 8, true, 8},
        {"a\xF0\x9F\x98\x80", 6, true, 2, true, 2},
        {"", 0, true, 0, true, -1},
        {"", 1, true, 0, true, -1},
        {"", 2, true, 0, false, 0},
        {"a\xC3\xA9\xE2\x82\xAC", 8, true, 6, false, 6},
        {"a\xF0\x9F\x98\x80", 8, true, 6, false, 6},
        {"a\xF0\x9F\x98\x80", 4, false, 3, false, 6},
    };
    for (const Case& c : cases) {
        unsigned char buf[32];
        // The fill pattern makes each byte the converter did not write recognisable.
        std::memset(buf, 0xAA, sizeof(buf));
        // Starts as the opposite of the expected value, so a call that never sets it fails.
        bool truncated = !c.truncated;
        const int n = m_conv.ConvertWStringToSQLWCHARString(FromUtf8(c.text), buf, c.bufferLength,
                                                            c.inBytes, truncated);
        SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.bufferLength));
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(truncated, c.truncated);
        if (c.terminatorAt >= 0) {
            EXPECT_EQ(buf[c.terminatorAt], 0);
            EXPECT_EQ(buf[c.terminatorAt + 1], 0);
        }
        // Nothing after the terminator is written: in an 11-byte buffer the
        // byte after hell and its terminator stays as it was.
        const int untouched = c.terminatorAt >= 0 ? c.terminatorAt + 2 : 0;
        for (int i = untouched; i < 32; ++i)
            ASSERT_EQ(buf[i], 0xAA) << "wrote past the terminator at " << i;
    }
    // After a conversion cut inside a pair the next one starts clean: no unit
    // the cut one left behind comes first.
    unsigned char buf[6];
    bool truncated = false;
    EXPECT_EQ(m_conv.ConvertWStringToSQLWCHARString(FromUtf8("a\xF0\x9F\x98\x80"), buf, 6, true,
                                                    truncated),
              2);
    EXPECT_TRUE(truncated);
    // Uses the same converter again on purpose: "xyz" in 6 bytes gives "xy" and a terminator, 4
    // bytes.
    EXPECT_EQ(m_conv.ConvertWStringToSQLWCHARString(FromUtf8("xyz"), buf, 6, true, truncated), 4);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(std::memcmp(buf, "x\0y\0\0\0", 6), 0);
    // Characters of the basic plane and a pair, whole, as their units.
    unsigned char units[10];
    EXPECT_EQ(m_conv.ConvertWStringToSQLWCHARString(FromUtf8("\xC3\xA9\xE2\x82\xAC"), units, 6, true, truncated), 4);
    EXPECT_EQ(std::memcmp(units, "\xE9\0\xAC\x20\0\0", 6), 0);
    EXPECT_EQ(m_conv.ConvertWStringToSQLWCHARString(FromUtf8("\xF0\x9F\x98\x80"), units, 6, true, truncated), 4);
    // U+1F600 as a pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give 0xD83D and lower
    // ten 0xDE00, each stored low byte first.
    EXPECT_EQ(std::memcmp(units, "\x3D\xD8\x00\xDE\0\0", 6), 0);
    // The NULL string writes a terminator.
    EXPECT_EQ(m_conv.ConvertWStringToSQLWCHARString(talvik_wstring(), buf, 4, true, truncated), 0);
    EXPECT_FALSE(truncated);
    // The OR is zero only if both terminator bytes are.
    EXPECT_EQ(buf[0] | buf[1], 0);
}

TEST_F(ODBCStringConverterUtf16, BadOutputLengthsAreRefused)
{
    unsigned char buf[8] = {0};
    bool truncated = false;
    try {
        m_conv.ConvertWStringToSQLWCHARString(FromUtf8("a"), buf, -5, true, truncated);
        FAIL();
    } catch (const ErrorException& e) {
        EXPECT_EQ(KeyOf(e), "ICUBadInputLength");
    }
    // -3 would measure what the application's output buffer holds.
    try {
        m_conv.ConvertWStringToSQLWCHARString(FromUtf8("a"), buf, -3, true, truncated);
        FAIL();
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetStateKey(), DIAG_INVALID_STR_OR_BUFFER_LENGTH);
    }
}

TEST_F(ODBCStringConverterUtf16, LengthsAndInput)
{
    // The accented letter is two bytes in UTF-8 but one unit in UTF-16, hence 5 units or 10 bytes.
    EXPECT_EQ(m_conv.GetLengthAsSQLWCHARString(FromUtf8("h\xC3\xA9llo"), false), 5);
    EXPECT_EQ(m_conv.GetLengthAsSQLWCHARString(FromUtf8("h\xC3\xA9llo"), true), 10);
    EXPECT_EQ(m_conv.GetLengthAsSQLWCHARString(talvik_wstring(), true), 0);

    // Three units with a NUL in the middle. The last argument decides whether that NUL ends the
    // text ("a") or is kept (length 3).
    const unsigned char aNulB[] = {'a', 0, 0, 0, 'b', 0};
    talvik_wstring out;
    m_conv.ConvertSQLWCHARCharsToWString(aNulB, 3, false, out, false);
    EXPECT_EQ(Utf8(out), "a");
    m_conv.ConvertSQLWCHARCharsToWString(aNulB, 3, false, out, true);
    EXPECT_EQ(out.GetLength(), 3);
    m_conv.ConvertSQLWCHARCharsToWString(aNulB, -3, false, out, false);
    EXPECT_EQ(Utf8(out), "a");
    // A null pointer gives a NULL string even with length 3, while a valid pointer with length 0
    // gives an empty string that is not NULL.
    m_conv.ConvertSQLWCHARCharsToWString(nullptr, 3, false, out, false);
    EXPECT_TRUE(out.IsNull());
    m_conv.ConvertSQLWCHARCharsToWString(aNulB, 0, false, out, false);
    EXPECT_FALSE(out.IsNull());
    EXPECT_EQ(out.GetLength(), 0);
    try {
        // Five bytes cannot be a whole number of two-byte units.
        m_conv.ConvertSQLWCHARCharsToWString(aNulB, 5, true, out, false);
        FAIL();
    } catch (const ErrorException& e) {
        EXPECT_EQ(KeyOf(e), "StrByteAlignErr");
    }
    try {
        m_conv.ConvertSQLWCHARCharsToWString(aNulB, -5, false, out, false);
        FAIL();
    } catch (const ErrorException& e) {
        EXPECT_EQ(KeyOf(e), "InvalidStrOrBuffLen");
        EXPECT_EQ(e.GetStateKey(), DIAG_INVALID_STR_OR_BUFFER_LENGTH);
    }

    const unsigned char abc[] = "abc";
    // The bound is two units per input byte: 3 bytes give 6 units, or 12 bytes. With the last
    // argument true the terminator counts as a fourth byte: 8 units, or 16 bytes.
    EXPECT_EQ(m_conv.GetSQLCHARToSQLWCHARMaxBufferLength(abc, -3, true, false), 12);
    EXPECT_EQ(m_conv.GetSQLCHARToSQLWCHARMaxBufferLength(abc, -3, false, false), 6);
    EXPECT_EQ(m_conv.GetSQLCHARToSQLWCHARMaxBufferLength(abc, -3, true, true), 16);
    EXPECT_EQ(m_conv.GetSQLCHARToSQLWCHARMaxBufferLength(abc, -3, false, true), 8);

    // -3 on SQLCHAR input stops at the first zero byte whatever the encoding.
    const unsigned char utf16ish[] = {'a', 0, 'b', 0};
    // Just the single byte before the zero is taken, which is not a whole UTF-16 unit, so the
    // result is empty.
    m_conv.ConvertSQLCHARCharsToWString(utf16ish, ENC_UTF_16LE, -3, false, out);
    EXPECT_EQ(out.GetLength(), 0);
    m_conv.ConvertSQLCHARCharsToWString(abc, -3, false, out);
    EXPECT_EQ(Utf8(out), "abc");
}

TEST(ODBCStringConverterUtf32, OneCodeUnitPerCharacter)
{
    // Has to come before the converter, as in the fixture above.
    ScopedManagerEncoding enc(ENC_UTF_32LE);
    ODBCStringConverter conv;
    const talvik_wstring grin = FromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(conv.GetLengthAsSQLWCHARString(grin, false), 1);
    EXPECT_EQ(conv.GetLengthAsSQLWCHARString(grin, true), 4);
    unsigned char buf[12];
    bool truncated = true;
    EXPECT_EQ(conv.ConvertWStringToSQLWCHARString(grin, buf, 3, false, truncated), 1);
    EXPECT_FALSE(truncated);
    // U+1F600 as one little-endian unit, followed by a four-byte terminator.
    const unsigned char expect[8] = {0x00, 0xF6, 0x01, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(buf, expect, 8), 0);
    talvik_wstring back;
    // The first byte of the text is already zero, so the search for the terminator must go by
    // whole four-byte units.
    conv.ConvertSQLWCHARCharsToWString(buf, -3, false, back, false);
    EXPECT_EQ(back, grin);
}

// talvik_wstring as data: NULL versus empty, construction in the encodings,
// conversion out, lengths and the writable buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "StringTestUtil.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;
using StringTest::Bytes;
using StringTest::Units;

namespace {

// Keeps the application encoding of a test from leaking into the next one.
class AppEncoding
{
public:
    // The initializer saves the old value before the body overwrites it.
    explicit AppEncoding(EncodingType in_encoding) : m_saved(talvik_wstring::s_appCharEncoding)
    {
        talvik_wstring::s_appCharEncoding = in_encoding;
    }
    // The destructor also runs when a failed ASSERT leaves the test early, so the old encoding
    // comes back on that path too.
    ~AppEncoding() { talvik_wstring::s_appCharEncoding = m_saved; }

private:
    EncodingType m_saved;
};

} // namespace

TEST(WString, ProcessEncodingsStartAsUtf8)
{
    // These are process-wide statics, so the checks hold only while tests that change them put the
    // old values back.
    EXPECT_EQ(ENC_UTF_8, talvik_wstring::s_appCharEncoding);
    EXPECT_EQ(ENC_UTF_8, talvik_wstring::s_driverManagerEncoding);
    EXPECT_EQ(ENC_UTF_8, talvik_wstring::s_databaseCharEncoding);
    EXPECT_EQ(ENC_UTF_8, talvik_wstring::s_databaseWCharEncoding);
    EXPECT_EQ(ENC_UTF_16LE, talvik_wstring::GetInternalEncoding());
    EXPECT_STREQ("UTF-8", talvik_wstring::GetEncodingName(ENC_UTF_8));
    EXPECT_STREQ("UTF-32LE", talvik_wstring::GetEncodingName(ENC_UTF_32LE));
}

TEST(WString, NullIsDistinctFromEmpty)
{
    // Each of these three starts with text, so they show that Clear() and assignment from a null
    // pointer return a filled string to NULL, not to empty.
    talvik_wstring cleared("abc");
    cleared.Clear();
    talvik_wstring fromNullPointer("abc");
    fromNullPointer = static_cast<const char*>(nullptr);
    talvik_wstring fromNullWide(L"abc");
    fromNullWide = static_cast<const wchar_t*>(nullptr);
    // The lengths 5 and 4 next to null pointers have no effect: the pointer alone decides, and the
    // result is NULL.
    const talvik_wstring nulls[] = {talvik_wstring(), cleared, fromNullPointer, fromNullWide,
                                    talvik_wstring(static_cast<const char*>(nullptr)),
                                    talvik_wstring(static_cast<const char*>(nullptr), 5),
                                    talvik_wstring(static_cast<const wchar_t*>(nullptr)),
                                    talvik_wstring(static_cast<const unsigned char*>(nullptr), 4,
                                                   ENC_LATIN1)};
    // Zero length with a real pointer means empty, not NULL. A repeat count below zero, such as
    // -4, is treated like 0 and does not stop the process.
    const talvik_wstring empties[] = {talvik_wstring(""), talvik_wstring(std::string()),
                                      talvik_wstring(std::wstring()), talvik_wstring(L""),
                                      talvik_wstring('x', 0), talvik_wstring('x', -4),
                                      talvik_wstring(Bytes("abc"), 0, ENC_UTF_16BE)};
    for (const talvik_wstring& n : nulls) {
        EXPECT_TRUE(n.IsNull());
        EXPECT_EQ(nullptr, n.GetConstBuffer());
        EXPECT_EQ(0, n.GetLength());
        EXPECT_EQ(0, n.GetLengthInBytes());
        EXPECT_EQ(0, n.GetLengthInCodePoints());
        EXPECT_EQ(0, n.GetBufferLength());
        // Two NULL strings compare equal here, while NULL and empty differ, as the second loop
        // checks.
        EXPECT_TRUE(n == talvik_wstring());
        // Conversion out loses the distinction: NULL and empty both give "". A caller that needs
        // it has to ask IsNull() first.
        EXPECT_EQ("", n.GetAsAnsiString(ENC_UTF_8));
        EXPECT_EQ(L"", n.GetAsPlatformWString());
    }
    for (const talvik_wstring& e : empties) {
        EXPECT_FALSE(e.IsNull());
        // An empty string still has a buffer, so a null GetConstBuffer() is not a test for zero
        // length.
        EXPECT_NE(nullptr, e.GetConstBuffer());
        EXPECT_EQ(0, e.GetLength());
        EXPECT_TRUE(e == talvik_wstring(""));
        EXPECT_FALSE(e == talvik_wstring());
        EXPECT_EQ("", e.GetAsAnsiString(ENC_LATIN1));
    }
}

TEST(WString, CopyMoveAndAssignment)
{
    talvik_wstring original("abc");
    talvik_wstring copy(original);
    // Appending to the copy must leave the original alone; a write that reached shared storage
    // would turn `original` into "abcd" too.
    copy += talvik_wstring("d");
    EXPECT_EQ(u"abc", Units(original));
    EXPECT_EQ(u"abcd", Units(copy));

    talvik_wstring moved(std::move(copy));
    EXPECT_EQ(u"abcd", Units(moved));

    // Assignment from NULL frees the storage; a value is copied.
    moved = talvik_wstring();
    EXPECT_TRUE(moved.IsNull());
    moved = original;
    EXPECT_EQ(u"abc", Units(moved));
    // The reference makes source and target the same object. An assignment that released the
    // target's storage before copying would lose the text here.
    const talvik_wstring& same = moved;
    moved = same;  // self-assignment keeps the value
    EXPECT_EQ(u"abc", Units(moved));

    talvik_wstring a("one"), b;
    // The NULL state travels with the swap: `a` takes it over from the default-constructed `b`.
    swap(a, b);
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(u"one", Units(b));

    b = std::string("xy");
    EXPECT_EQ(u"xy", Units(b));
    // One wide character above U+FFFF comes in and is stored as two UTF-16 units.
    b = std::wstring(L"\U0001F600");
    EXPECT_EQ(u"\U0001F600", Units(b));
    b = L"w";
    EXPECT_EQ(u"w", Units(b));
}

TEST(WString, CharacterConstructorSignExtends)
{
    EXPECT_EQ(u"AAA", Units(talvik_wstring('A', 3)));
    // The character is widened, not decoded. As a signed char 0xE9 is -23, which is 0xFFE9 in 16
    // bits, so the result is not U+00E9. In the same way 0x80 is -128 and gives 0xFF80, while 0x7F
    // is positive and stays as it is.
    EXPECT_EQ(std::u16string(1, char16_t(0xFFE9)),
              Units(talvik_wstring(static_cast<char>(0xE9), 1)));
    EXPECT_EQ(std::u16string(2, char16_t(0xFF80)),
              Units(talvik_wstring(static_cast<char>(0x80), 2)));
    EXPECT_EQ(std::u16string(1, char16_t(0x7F)), Units(talvik_wstring('\x7F', 1)));
}

TEST(WString, LengthsOfNonBmpText)
{
    const talvik_wstring s(L"x\U0001F600");
    // x takes one unit and U+1F600 two, so there are 3 units, 2 code points and 3 * 2 = 6 bytes.
    EXPECT_EQ(3, s.GetLength());
    EXPECT_EQ(2, s.GetLengthInCodePoints());
    EXPECT_EQ(6, s.GetLengthInBytes());
    EXPECT_EQ(L"x\U0001F600", s.GetAsPlatformWString());

    // An unpaired surrogate counts as one code point.
    talvik_wstring lone(Bytes("\x00\xD8\x61\x00"), 4, ENC_UTF_16LE);
    // The bytes are the units 0xD800 and 0x0061. A high surrogate followed by a plain letter forms
    // no pair, so both counts are 2.
    EXPECT_EQ(2, lone.GetLength());
    EXPECT_EQ(2, lone.GetLengthInCodePoints());
    // The lone surrogate is replaced by U+FFFD only on the way out; the letter after it is not
    // swallowed.
    EXPECT_EQ(std::wstring(L"\uFFFDa"), lone.GetAsPlatformWString());
}

TEST(WString, ConstructionInEncodings)
{
    // `length` counts bytes, not characters, and -3 asks for a search for the terminator.
    // `expected` holds UTF-16 units, so U+1F600 takes two of them.
    struct Case {
        std::string bytes;
        int length;
        EncodingType encoding;
        std::u16string expected;
    };
    // Incomplete input is handled differently by width: three bytes of UTF-16LE lose the odd one,
    // but the fifth byte of the UTF-32LE sample becomes U+FFFD. The bytes 00 00 11 00 read as
    // 0x110000, one past the last code point 0x10FFFF, and are replaced too.
    const Case cases[] = {
        {"caf\xC3\xA9", 5, ENC_UTF_8, u"caf\u00E9"},
        {"\xF0\x9F\x98\x80", 4, ENC_UTF_8, u"\U0001F600"},
        {"a\xFF" "b", 3, ENC_UTF_8, u"a\uFFFDb"},  // invalid input is replaced
        {"caf\xE9", 4, ENC_LATIN1, u"caf\u00E9"},
        {"\x80", 1, ENC_CP1252, u"\u20AC"},
        {std::string("a\0b\0", 4), 4, ENC_UTF_16LE, u"ab"},
        {std::string("a\0b", 3), 3, ENC_UTF_16LE, u"a"},  // odd last byte dropped
        {std::string("\0a\0b", 4), 4, ENC_UTF_16BE, u"ab"},
        {std::string("\x00\xF6\x01\x00", 4), 4, ENC_UTF_32LE, u"\U0001F600"},
        {std::string("\x00\x01\xF6\x00", 4), 4, ENC_UTF_32BE, u"\U0001F600"},
        {std::string("a\0\0\0\x01", 5), 5, ENC_UTF_32LE, u"a\uFFFD"},
        {std::string("\x00\x00\x11\x00", 4), 4, ENC_UTF_32LE, u"\uFFFD"},
        {"\xC3", 1, ENC_ISO_8859_2, u"\u0102"},
        {"\x81", 1, ENC_IBM037, u"a"},
        // NUL-terminated in the encoding: a zero byte inside a unit ends nothing.
        {std::string("\0a\0b\0\0", 6), -3, ENC_UTF_16BE, u"ab"},
        {std::string("\0\0\0a\0\0\0\0", 8), -3, ENC_UTF_32BE, u"a"},
        {std::string("ab\0cd", 5), -3, ENC_UTF_8, u"ab"},
        {std::string("x\0\0\0\0\0\0\0", 8), -3, ENC_UTF_32LE, u"x"},
    };
    for (const Case& c : cases) {
        // The pointer and length are passed separately, since several samples contain zero bytes
        // that would cut a plain C string short.
        talvik_wstring s(Bytes(c.bytes.data()), c.length, c.encoding);
        EXPECT_FALSE(s.IsNull());
        EXPECT_EQ(c.expected, Units(s)) << c.encoding << " " << c.bytes;
    }
}

TEST(WString, NarrowTextUsesTheApplicationEncoding)
{
    {
        // The guard lives only in this block, so the last check of the test runs with the previous
        // encoding again.
        AppEncoding latin1(ENC_LATIN1);
        EXPECT_EQ(u"\u00E9", Units(talvik_wstring("\xE9")));
        EXPECT_EQ(u"\u00E9", Units(talvik_wstring(std::string("\xE9"))));
        // The length limits the bytes read: E9 and x are taken, yz is left out. The next line
        // reads up to the NUL instead.
        EXPECT_EQ(u"\u00E9x", Units(talvik_wstring("\xE9xyz", 2)));
        EXPECT_EQ(u"\u00E9x", Units(talvik_wstring("\xE9x", -3)));
        EXPECT_EQ(u"\u00E9", Units(talvik_wstring(Bytes("\xE9"), 1)));
        EXPECT_EQ("\xE9", talvik_wstring(L"\u00E9").GetAsAnsiString(ENC_LATIN1));
        // SetFromUTF8 ignores the application encoding.
        talvik_wstring s;
        // Under Latin-1 these two bytes would be two characters; as UTF-8 they are one.
        s.SetFromUTF8(Bytes("\xC3\xA9"), 2);
        EXPECT_EQ(u"\u00E9", Units(s));
    }
    // Outside the block C3 A9 is a single UTF-8 character again, which also shows that the guard
    // restored the setting.
    EXPECT_EQ(u"\u00E9", Units(talvik_wstring("\xC3\xA9")));
}

TEST(WString, SetFromUtf8)
{
    talvik_wstring s("old");
    // Unlike the constructors, SetFromUTF8 turns a null pointer into an empty string, not NULL,
    // with -3 as well as with a positive length. The old text is dropped.
    s.SetFromUTF8(static_cast<const unsigned char*>(nullptr), -3);
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(0, s.GetLength());
    s.SetFromUTF8(static_cast<const char*>(nullptr), 7);
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(0, s.GetLength());
    // E2 82 is the start of a three-byte sequence that never ends. The two bytes together give one
    // U+FFFD, not two.
    s.SetFromUTF8(std::string("a\xC3\xA9\xE2\x82"));
    EXPECT_EQ(u"a\u00E9\uFFFD", Units(s));
    s.SetFromUTF8("z\xF0\x9F\x98\x80", -3);
    EXPECT_EQ(u"z\U0001F600", Units(s));
}

TEST(WString, SevenBitTextNarrowsUnitForUnit)
{
    // A NUL and DEL inside stay; one unit past seven bits anywhere takes the
    // encoding's own conversion for the whole text.
    const std::u16string units(u"a\0b\x7F", 4);
    talvik_wstring plain;
    // The std::string carries its size, so the NUL in the middle is data here and does not end the
    // text.
    plain.SetFromUTF8(std::string("a\0b\x7F", 4));
    // All four encodings map 0x00 to 0x7F to the same single byte, so one expected value serves
    // for each.
    for (EncodingType enc : {ENC_UTF_8, ENC_US_ASCII, ENC_LATIN1, ENC_CP1252})
        EXPECT_EQ(std::string("a\0b\x7F", 4), plain.GetAsAnsiString(enc)) << enc;
    EXPECT_EQ(units, Units(plain));
    talvik_wstring high;
    high.SetFromUTF8(std::string("a\0b\x7F\xC3\xA9", 6));
    // The last character needs two bytes in UTF-8 and one in the other two encodings, so the same
    // five units give 6, 5 and 5 bytes.
    EXPECT_EQ(std::string("a\0b\x7F\xC3\xA9", 6), high.GetAsAnsiString(ENC_UTF_8));
    EXPECT_EQ(std::string("a\0b\x7F\xE9", 5), high.GetAsAnsiString(ENC_LATIN1));
    EXPECT_EQ(std::string("a\0b\x7F\xE9", 5), high.GetAsAnsiString(ENC_CP1252));
}

TEST(WString, ConversionOut)
{
    const talvik_wstring s(L"\u00E9\u20AC\U0001F600");
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", s.GetAsAnsiString(ENC_UTF_8));
    // U+20AC is byte 80 in CP1252. U+1F600 has no byte there, and its surrogate pair yields a
    // single substitute 1A, not one for each unit.
    EXPECT_EQ("\xE9\x80\x1A", s.GetAsAnsiString(ENC_CP1252));
    EXPECT_EQ(L"\u00E9\u20AC\U0001F600", s.GetAsPlatformWString());
    EXPECT_EQ("\xC3", talvik_wstring(L"\u0102").GetAsAnsiString(ENC_ISO_8859_2));

    // Round trip through every 1-byte encoding ICU can open, on ASCII letters
    // where the encoding is ASCII-compatible.
    const talvik_wstring ascii("Hello, World 123");
    // These are EncodingType values written as numbers. If the enum were renumbered, the loop
    // would still compile but would test other encodings.
    for (int e : {0, 5, 6, 7, 8, 15, 31, 34, 36, 82, 83, 85, 96, 140}) {
        const EncodingType enc = static_cast<EncodingType>(e);
        const std::string bytes = ascii.GetAsAnsiString(enc);
        EXPECT_EQ("Hello, World 123", bytes) << e;
        EXPECT_TRUE(talvik_wstring(Bytes(bytes.data()), static_cast<int>(bytes.size()), enc) ==
                    ascii)
            << e;
    }
    // EBCDIC is not ASCII-compatible but round-trips.
    const std::string ebcdic = ascii.GetAsAnsiString(ENC_IBM037);
    EXPECT_NE("Hello, World 123", ebcdic);
    EXPECT_TRUE(talvik_wstring(Bytes(ebcdic.data()), static_cast<int>(ebcdic.size()), ENC_IBM037) ==
                ascii);
}

TEST(WStringDeathTest, BrokenInvariantsStop)
{
    // In this style the child runs the test program again from the start, so the lines before each
    // EXPECT_DEATH are executed in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const talvik_wstring s("abc");
    // GetAsAnsiString accepts only encodings whose code unit is one byte. UTF-8 qualifies although
    // a character may take several bytes; UTF-16 and UTF-32 stop the process.
    EXPECT_DEATH(s.GetAsAnsiString(ENC_UTF_16LE),
                 "Assertion Failed: 1 == EncodingInfo::GetNumBytesInCodeUnit\\(in_encoding\\)");
    EXPECT_DEATH(s.GetAsAnsiString(ENC_UTF_32BE), "Assertion Failed");
    // The bound is inclusive: ENC_MAX itself passes the assertion, and 141 lies beyond it.
    EXPECT_DEATH(talvik_wstring(Bytes("a"), 1, static_cast<EncodingType>(141)),
                 "Assertion Failed: ENC_MAX >= in_encType");
    // Negative lengths are not markers in general: -3 is accepted with bytes, but -2 fails the
    // check.
    EXPECT_DEATH(talvik_wstring(Bytes("a"), -2, ENC_UTF_8), "Assertion Failed: in_length >= 0");
    // A negative count of wide characters stops the process, in contrast to a negative repeat
    // count, which gives an empty string.
    EXPECT_DEATH(talvik_wstring(L"a", -1), "Assertion Failed: in_count >= 0");
}

TEST(WString, WritableBuffer)
{
    talvik_wstring s;
    // The size is in bytes, so 10 asks for room for five units. Opening a NULL string this way
    // gives it storage.
    char16_t* buffer = s.GetWritableBuffer(10);
    ASSERT_NE(nullptr, buffer);
    EXPECT_GE(s.GetBufferLength(), 10);
    EXPECT_EQ(0, s.GetLength());
    // Until the release sets a length, the new storage is not visible as content: the length is 0
    // and the const buffer is null.
    EXPECT_EQ(nullptr, s.GetConstBuffer());
    buffer[0] = u'a';
    buffer[1] = u'b';
    buffer[2] = u'c';
    // The release takes bytes as well: 6 bytes are the three units just written.
    s.ReleaseWritableBuffer(6);
    EXPECT_EQ(u"abc", Units(s));

    // Reopened, the units stay in place; -3 keeps those before the first NUL.
    buffer = s.GetWritableBuffer(10);
    EXPECT_EQ(u'a', buffer[0]);
    // Index 4 is the last of the five units asked for. The NUL there ends the search, so the old
    // "abc" and the new d remain.
    buffer[3] = u'd';
    buffer[4] = 0;
    s.ReleaseWritableBuffer(-3);
    EXPECT_EQ(u"abcd", Units(s));

    // An odd byte count is halved; a length past the capacity is cut to it.
    buffer = s.GetWritableBuffer();
    // 5 / 2 = 2 units, so c and d are cut off.
    s.ReleaseWritableBuffer(5);
    EXPECT_EQ(u"ab", Units(s));
    // GetBufferLength() is in bytes and the index below is in units, hence the division. The
    // capacity may exceed the 10 bytes asked for.
    const int capacityUnits = s.GetBufferLength() / 2;
    buffer = s.GetWritableBuffer();
    // The whole capacity is filled first, because the release below makes all of it part of the
    // text.
    for (int i = 0; i < capacityUnits; ++i)
        buffer[i] = u'z';
    s.ReleaseWritableBuffer(0x7FFFFFFF);
    EXPECT_EQ(capacityUnits, s.GetLength());

    // Growing keeps the content.
    talvik_wstring grow("xyz");
    // 2000 bytes need more room than "xyz" did, so the storage may move. Only the pointer returned
    // by this call is used afterwards.
    buffer = grow.GetWritableBuffer(2000);
    EXPECT_EQ(u'x', buffer[0]);
    EXPECT_EQ(u'z', buffer[2]);
    // The release sets the length anew: 6 bytes keep the three old units and leave the rest of the
    // 2000 bytes out of the text.
    grow.ReleaseWritableBuffer(6);
    EXPECT_EQ(u"xyz", Units(grow));

    talvik_wstring null;
    // Without a size nothing is allocated, so a NULL string hands out a null pointer. The release
    // that follows is accepted, and its 4 bytes do not turn the string into a non-NULL one.
    EXPECT_EQ(nullptr, null.GetWritableBuffer());
    null.ReleaseWritableBuffer(4);
    EXPECT_TRUE(null.IsNull());
}

TEST(WString, SecondOpenThrows)
{
    talvik_wstring s("abc");
    // This open is left pending on purpose; the calls below meet a string that is already being
    // written.
    s.GetWritableBuffer(8);
    try {
        s.GetWritableBuffer(8);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("talvik_wstring already open for writing.", e.what());
    }
    // The form without a size is refused in the same way.
    EXPECT_THROW(s.GetWritableBuffer(), std::logic_error);
    // The refused calls leave the first open in force, so it can still be closed normally: 4 bytes
    // keep "ab".
    s.ReleaseWritableBuffer(4);
    EXPECT_EQ(u"ab", Units(s));
}

TEST(WString, WideCharStringLength)
{
    EXPECT_EQ(3u, talvik_wstring::WideCharStringLength(L"abc"));
    // The second argument is an upper bound. The result is the smaller of the bound and the
    // distance to the NUL: 2 for a bound of 2, but 3 for a bound of 10.
    EXPECT_EQ(2u, talvik_wstring::WideCharStringLength(L"abc", 2));
    EXPECT_EQ(3u, talvik_wstring::WideCharStringLength(L"abc", 10));
    EXPECT_EQ(0u, talvik_wstring::WideCharStringLength(L"abc", 0));
    EXPECT_EQ(u"ab", Units(talvik_wstring(L"abc", 2)));
}

TEST(WString, ProcessEncodingSetters)
{
    // The old values are put back by hand at the end. The checks in between are EXPECT, which does
    // not leave the function, so the restoring lines are reached after a failed check.
    const EncodingType dm = talvik_wstring::s_driverManagerEncoding;
    const EncodingType dc = talvik_wstring::s_databaseCharEncoding;
    const EncodingType dw = talvik_wstring::s_databaseWCharEncoding;
    // Three different values are used, so a setter that wrote to the wrong variable would show up.
    talvik_wstring::SetDriverManagerEncoding(ENC_UTF_16LE);
    talvik_wstring::SetDatabaseCharEncoding(ENC_LATIN1);
    talvik_wstring::SetDatabaseWCharEncoding(ENC_UTF_32LE);
    EXPECT_EQ(ENC_UTF_16LE, talvik_wstring::s_driverManagerEncoding);
    EXPECT_EQ(ENC_LATIN1, talvik_wstring::s_databaseCharEncoding);
    EXPECT_EQ(ENC_UTF_32LE, talvik_wstring::s_databaseWCharEncoding);
    talvik_wstring::SetDriverManagerEncoding(dm);
    talvik_wstring::SetDatabaseCharEncoding(dc);
    talvik_wstring::SetDatabaseWCharEncoding(dw);
}

TEST(WString, ConvertersThatCannotOpenRaiseAnError)
{
    // The "td_" encodings (119 to 139) are not in ICU's data.
    for (int e = ENC_TD_KANJIEUC_0U; e <= ENC_TD_TCHINESE950_8R0; ++e) {
        const EncodingType enc = static_cast<EncodingType>(e);
        // A failure inside the loop is reported with the name of the encoding it belongs to.
        SCOPED_TRACE(talvik_wstring::GetEncodingName(enc));
        talvik_wstring target("kept");
        try {
            // The exception comes while the temporary is being built, so the assignment never
            // starts and `target` keeps its text, as checked after the handler.
            target = talvik_wstring(Bytes("abc"), 3, enc);
            FAIL() << "no exception";
        } catch (const ErrorException& err) {
            EXPECT_EQ(DIAG_GENERAL_ERROR, err.GetStateKey());
            EXPECT_EQ(SUPPORT_ERROR, err.GetComponentId());
            EXPECT_EQ(u"ICUCreateUConverterErr",
                      Units(err.GetLocalizableDiagnostic().GetMessageKey()));
            // ASSERT, not EXPECT: with an empty list the access to element 0 below would be
            // invalid.
            ASSERT_EQ(1u, err.GetMessageParams().size());
            EXPECT_EQ(talvik_wstring::GetEncodingName(enc),
                      err.GetMessageParams()[0].GetAsAnsiString(ENC_UTF_8));
        }
        EXPECT_EQ(u"kept", Units(target));
        EXPECT_THROW(target.GetAsAnsiString(enc), ErrorException);
        // Nothing to convert needs no converter.
        EXPECT_EQ(0, talvik_wstring(Bytes(""), 0, enc).GetLength());
        // The empty string skips the converter in this direction too, so an encoding that cannot
        // be opened goes unnoticed until there is text to convert.
        EXPECT_EQ("", talvik_wstring("").GetAsAnsiString(enc));
    }
}

// The small encoding converter: edge cases, fast paths against the scalar
// path, chunked input, and the same bytes as ICU on valid text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include "LocaleFixture.h"
#include "siconv.h"

namespace {

typedef std::string Bytes;

// The code rc is 0 when all input was converted, -2 when the input ends inside a character and -3
// when the output is full. consumed counts input bytes, and bytes of an unfinished character are
// not among them.
struct Outcome {
    int rc;
    Bytes out;
    uint32_t consumed;
};

// One call with an output of the given capacity.
Outcome Convert(siconv_fn fn, const Bytes& input, int flags, uint32_t capacity = 1 << 20)
{
    // The extra byte here and in storage keeps both buffers from having zero size when the input
    // or the capacity is empty.
    BUF in = BUF_INIT;
    _buf_fit(&in, (unsigned)input.size() + 1);
    memcpy(in.data, input.data(), input.size());
    in.put = (uint32_t)input.size();
    std::vector<unsigned char> storage(capacity + 1);
    // The output is laid over storage, which owns the memory, so only the input buffer is freed
    // below. It does not grow, which is how tests with a small capacity get -3.
    BUF out = {storage.data(), capacity, BUF_MAPPED, 0, 0};
    Outcome r;
    r.rc = fn(&in, &out, flags);
    r.out.assign((const char*)out.data, out.put);
    r.consumed = in.get;
    buf_free(&in);
    return r;
}

// Takes int values because bytes above 0x7F would be a narrowing error in a braced list of char.
// Unlike a C string literal, it also keeps zero bytes.
Bytes B(std::initializer_list<int> bytes)
{
    Bytes b;
    for (int x : bytes)
        b.push_back((char)x);
    return b;
}

// The position is the encoding number used throughout these tests, so the order must match what
// str2siconv returns. The names state the byte order, since ICU's plain "UTF-16" converter would
// add a byte-order mark.
const char* const kNames[7] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "ISO-8859-1",
                               "windows-1252"};

TEST(Siconv, ProcTableAndSizes)
{
    int routes = 0;
    for (unsigned s = 0; s < 9; ++s)
        for (unsigned t = 0; t < 9; ++t) {
            // No route starts from UTF-32, UTF-16 goes to neither UTF-16 nor UTF-32, and
            // windows-1252 does not go to UTF-32. That leaves 6 routes from UTF-8, 3 from each
            // UTF-16, 6 from Latin-1 and 4 from windows-1252, together 22. Numbers 7 and 8 lie
            // outside the table and must give null.
            bool expected = s < 7 && t < 7 && s != t && s != 3 && s != 4 &&
                            !((s == 1 || s == 2) && (t >= 1 && t <= 4)) && !(s == 6 && (t == 3 || t == 4));
            EXPECT_EQ(expected, siconv_proc(s, t) != nullptr) << s << "->" << t;
            routes += expected;
        }
    EXPECT_EQ(22, routes);
    // The arguments are source, target and input length in bytes, and the result is an upper bound
    // for the output: four UTF-8 bytes may be four characters of 4 bytes each. Pairs without a
    // converter, such as UTF-32 to Latin-1, get a bound too.
    EXPECT_EQ(16, siconv_size(0, 3, 4));
    EXPECT_EQ(3, siconv_size(1, 0, 2));  // (2 * 6 + 3) / 4
    EXPECT_EQ(1, siconv_size(3, 5, 1));
    EXPECT_EQ(3, siconv_size(5, 0, 1));
    EXPECT_EQ(0, siconv_size(0, 0, 0));
    EXPECT_EQ(-1, siconv_size(7, 0, 1));
    EXPECT_EQ(-1, siconv_size(0, 7, 1));
    // Large inputs: the bound is computed without overflow, or refused.
    EXPECT_EQ(0x60000000, siconv_size(0, 1, 0x30000000));
    // Four times 0x20000000 is 0x80000000, one more than the largest 32-bit signed value, so the
    // answer is -1. Twice 0x30000000 in the check before still fits.
    EXPECT_EQ(-1, siconv_size(0, 3, 0x20000000));
    EXPECT_EQ(-1, siconv_size(5, 0, -1));
}

TEST(Siconv, NamesAndSubstitutes)
{
    // Case and hyphens may vary, and a UTF-16 or UTF-32 name without a byte order means
    // little-endian.
    struct {
        const char* name;
        int type;
    } names[] = {{"UTF-8", 0},   {"utf8", 0},      {"Utf-16", 1},     {"UTF16LE", 1},  {"utf-16be", 2},
                 {"utf32", 3},   {"utf-32le", 3},  {"UTF32BE", 4},    {"Latin1", 5},   {"ISO-8859-1", 5},
                 {"iso8859-1", 5}, {"CP1252", 6},  {"ms-ansi", 6},    {"MSANSI", 6},   {"ascii", -1},
                 {"", -1}};
    for (const auto& n : names)
        EXPECT_EQ(n.type, str2siconv(n.name)) << n.name;
    EXPECT_EQ(-1, str2siconv(nullptr));

    // The Unicode targets get U+FFFD in their own byte order, and the single-byte targets, which
    // cannot hold it, get 0x1A.
    Bytes expected[7] = {B({0xEF, 0xBF, 0xBD}), B({0xFD, 0xFF}), B({0xFF, 0xFD}), B({0xFD, 0xFF, 0, 0}),
                         B({0, 0, 0xFF, 0xFD}), B({0x1A}), B({0x1A})};
    for (unsigned t = 0; t < 7; ++t) {
        BUF out = BUF_INIT;
        EXPECT_EQ(0, siconv_sub(t, &out));
        EXPECT_EQ(expected[t], Bytes((const char*)out.data, out.put)) << t;
        buf_free(&out);
    }
    BUF out = BUF_INIT;
    EXPECT_DEATH(siconv_sub(7, &out), "failed: \\(uint\\)dst < SICONV_TYPE_COUNT");
}

// Names are matched as in the "C" locale also under Turkish character types,
// where strcasecmp tells I from i.
TEST(Siconv, NamesIgnoreTheCLibraryLocale)
{
    // The locale may not be installed; the test is then skipped with the reason. The checks are
    // EXPECTs, so a failing one does not return early and RestoreCType still runs for the tests
    // that follow in this process.
    std::string why;
    if (!plenth_test::UseTurkishCType(&why))
        GTEST_SKIP() << why;
    EXPECT_EQ(5, str2siconv("LATIN1"));
    EXPECT_EQ(5, str2siconv("iso-8859-1"));
    EXPECT_EQ(5, str2siconv("ISO-8859-1"));
    EXPECT_EQ(6, str2siconv("MS-ANSI"));
    plenth_test::RestoreCType();
}

TEST(Siconv, EdgeCases)
{
    // In flags, 1 marks the last piece of input and 2 asks for strict UTF-8. For 41 E2 82, flags 0
    // converts only the 41 and returns -2 with one byte consumed, so the caller can add the
    // missing byte. With flag 1 no more can come, so the open sequence becomes one U+FFFD and all
    // three bytes are consumed.
    struct {
        siconv_fn fn;
        Bytes in;
        int flags;
        int rc;
        Bytes out;
        uint32_t consumed;
    } cases[] = {
        {utf8_utf16, "", 0, 0, "", 0},
        {utf8_latin1, B({0xC3, 0xA9}), 0, 0, B({0xE9}), 2},
        {utf8_cp1252, B({0xC3, 0xA9}), 0, 0, B({0xE9}), 2},
        {utf8_utf16, B({0xC3, 0xA9}), 0, 0, B({0xE9, 0}), 2},
        {utf8_utf16be, B({0xC3, 0xA9}), 0, 0, B({0, 0xE9}), 2},
        {utf8_utf32be, B({0xF0, 0x9F, 0x98, 0x80}), 0, 0, B({0, 1, 0xF6, 0x00}), 4},
        {cp1252_utf8, B({0x80}), 0, 0, B({0xE2, 0x82, 0xAC}), 1},
        {utf8_latin1, B({0xE2, 0x82, 0xAC}), 0, 0, B({0x1A}), 3},
        {utf8_cp1252, B({0xE2, 0x82, 0xAC}), 0, 0, B({0x80}), 3},
        {cp1252_utf16, B({0x81}), 0, 0, B({0x81, 0}), 1},
        {utf16_cp1252, B({0x81, 0}), 0, 0, B({0x81}), 2},
        {latin1_cp1252, B({0x80, 0x41, 0xA0}), 0, 0, B({0x1A, 0x41, 0xA0}), 3},
        {cp1252_latin1, B({0x80, 0x8D, 0x9F}), 0, 0, B({0x1A, 0x8D, 0x1A}), 3},
        {utf16_cp1252, B({0x78, 0x01, 0x92, 0x01, 0x22, 0x21}), 0, 0, B({0x9F, 0x83, 0x99}), 6},
        // Input that ends inside a sequence.
        {utf8_utf16, B({0x41, 0xE2, 0x82}), 0, -2, B({0x41, 0}), 1},
        {utf8_utf16, B({0x41, 0xE2, 0x82}), 1, 0, B({0x41, 0, 0xFD, 0xFF}), 3},
        {utf8_utf16, B({0x41, 0xE2, 0x82}), 2, -2, B({0x41, 0}), 1},
        {utf8_utf16, B({0x41, 0xE2, 0x82}), 3, 0, B({0x41, 0, 0xFD, 0xFF}), 3},
        // Overlong NUL, encoded surrogate, above U+10FFFF: lenient then strict.
        {utf8_utf16, B({0xC0, 0x80}), 0, 0, B({0xFD, 0xFF}), 2},
        {utf8_utf16, B({0xC0, 0x80}), 2, 0, B({0xFD, 0xFF, 0xFD, 0xFF}), 2},
        {utf8_utf16, B({0xED, 0xA0, 0x80}), 0, 0, B({0xFD, 0xFF}), 3},
        {utf8_utf16, B({0xED, 0xA0, 0x80}), 2, 0, B({0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}), 3},
        {utf8_utf16, B({0xF4, 0x90, 0x80, 0x80}), 0, 0, B({0xFD, 0xFF}), 4},
        {utf8_utf16, B({0xF4, 0x90, 0x80, 0x80}), 2, 0, B({0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}), 4},
        // Lenient: a break in a sequence replaces the bytes before it with one U+FFFD.
        {utf8_utf16, B({0xE2, 0x82, 0x41}), 0, 0, B({0xFD, 0xFF, 0x41, 0}), 3},
        {utf8_utf16, B({0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}), 0, 0, B({0xFD, 0xFF}), 7},
        {utf8_utf16, B({0x80, 0xFF}), 0, 0, B({0xFD, 0xFF, 0xFD, 0xFF}), 2},
        // Strict: lead bytes C1, F5 and a bad second byte after E0.
        {utf8_utf16, B({0xC1, 0xBF, 0xF5, 0xE0, 0x80}), 2, 0,
         B({0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}), 5},
        {utf8_utf16, B({0xF0, 0x9F, 0x98}), 2, -2, "", 0},
        {utf8_utf16, B({0xF0, 0x9F, 0x98}), 3, 0, B({0xFD, 0xFF}), 3},
        {utf8_utf16, B({0xF0, 0x9F, 0x41}), 2, 0, B({0xFD, 0xFF, 0x41, 0}), 3},
        // UTF-16: a high surrogate followed by a high surrogate as the last unit.
        {utf16_utf8, B({0x3D, 0xD8, 0x00, 0xD8}), 0, -2, B({0xEF, 0xBF, 0xBD}), 2},
        {utf16_utf8, B({0x3D, 0xD8, 0x00, 0xD8}), 1, 0, B({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}), 4},
        {utf16_utf8, B({0x3D, 0xD8, 0x00, 0xDE}), 0, 0, B({0xF0, 0x9F, 0x98, 0x80}), 4},
        {utf16_utf8, B({0x00, 0xDC, 0x41, 0x00}), 0, 0, B({0xEF, 0xBF, 0xBD, 0x41}), 4},
        {utf16_utf8, B({0x41, 0x00, 0x42}), 1, -2, B({0x41}), 2},
        {utf16_latin1, B({0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC}), 0, 0, B({0x1A, 0x1A}), 6},
        {utf16be_utf8, B({0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41}), 0, 0, B({0xF0, 0x9F, 0x98, 0x80, 0x41}), 6},
        // A lone byte left over is -2 for big-endian input too: 0 would say it was consumed.
        {utf16be_utf8, B({0x00, 0x41, 0xD8}), 1, -2, B({0x41}), 2},
        {utf16be_utf8, B({0x00, 0x41, 0xD8, 0x3D}), 0, -2, B({0x41}), 2},
        {utf16be_latin1, B({0x00, 0xE9, 0x20, 0xAC}), 0, 0, B({0xE9, 0x1A}), 4},
        {utf16be_cp1252, B({0x00, 0xE9, 0x20, 0xAC}), 0, 0, B({0xE9, 0x80}), 4},
        // No byte-order mark is written or skipped.
        {utf8_utf16, B({0xEF, 0xBB, 0xBF}), 0, 0, B({0xFF, 0xFE}), 3},
        {latin1_utf32, B({0xFF}), 0, 0, B({0xFF, 0, 0, 0}), 1},
        {latin1_utf32be, B({0xFF}), 0, 0, B({0, 0, 0, 0xFF}), 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        for (bool fast : {true, false}) {
            // This is a global switch, so every case runs through both code paths and has to give
            // the same code, bytes and position.
            siconv_fast_paths = fast;
            Outcome r = Convert(c.fn, c.in, c.flags);
            EXPECT_EQ(c.rc, r.rc) << "case " << i;
            EXPECT_EQ(c.out, r.out) << "case " << i;
            EXPECT_EQ(c.consumed, r.consumed) << "case " << i;
        }
    }
    // The inner loop ends with false, so without this line the later tests would run without the
    // fast paths.
    siconv_fast_paths = true;
}

TEST(Siconv, FullOutputStopsBeforeTheCharacter)
{
    Bytes in = B({0x61, 0x00, 0xE9, 0x00, 0xAC, 0x20});
    // The "a" takes one byte and U+00E9 two, which fills the three bytes. U+20AC would need three
    // more, so it is neither written in part nor consumed: two units, or 4 bytes, are read.
    Outcome r = Convert(utf16_utf8, in, 1, 3);
    EXPECT_EQ(-3, r.rc);
    EXPECT_EQ(B({0x61, 0xC3, 0xA9}), r.out);
    EXPECT_EQ(4u, r.consumed);
    // A fast-path block is taken only when the output can take all of it.
    Bytes ascii(40, 'a');
    // The 40 letters need 80 bytes, so each capacity falls short. A capacity of 7 holds three
    // whole units, 6 bytes, and leaves one byte unused; 33 holds 16 units. Capacity 1 holds none
    // and consumes nothing.
    for (uint32_t cap : {1u, 7u, 15u, 16u, 17u, 33u}) {
        Outcome w = Convert(utf8_utf16, ascii, 1, cap);
        EXPECT_EQ(-3, w.rc);
        EXPECT_EQ(cap / 2 * 2, w.out.size());
        EXPECT_EQ(cap / 2, w.consumed);
    }
}

TEST(Siconv, BigEndianReaderUsesAHeapCopyForLongInput)
{
    Bytes in;
    for (int i = 0; i < 5000; ++i) {
        // The zero byte comes first, as big-endian order requires. Read the other way round, "a"
        // would be U+6100 and take three UTF-8 bytes, so the size check below would fail.
        in.push_back(0);
        in.push_back((char)('a' + i % 26));
    }
    Outcome r = Convert(utf16be_utf8, in, 1);
    EXPECT_EQ(0, r.rc);
    ASSERT_EQ(5000u, r.out.size());
    EXPECT_EQ('a', r.out[0]);
    EXPECT_EQ('z', r.out[25]);
}

// Random text: mostly runs, so that the fast paths take blocks. Default-ignorable
// code points are left out: ICU drops them where a single-byte target cannot
// hold them, instead of writing its substitute byte.
std::u32string RandomText(std::mt19937& rng, size_t n, bool latin1Only = false)
{
    std::u32string text;
    while (text.size() < n) {
        int kind = (int)(rng() % 10);
        // Up to 40 characters of the same kind follow each other. The kinds are printable ASCII,
        // U+0080 to U+07FF, U+00A0 to U+00FF, the rest of the first plane, and everything above
        // it.
        size_t run = 1 + rng() % 40;
        for (size_t i = 0; i < run; ++i) {
            char32_t c;
            if (kind < 4 || latin1Only)
                c = latin1Only ? (char32_t)(rng() % 256) : (char32_t)(0x20 + rng() % 0x5F);
            else if (kind < 6)
                c = (char32_t)(0x80 + rng() % 0x780);
            else if (kind < 8)
                c = (char32_t)(0xA0 + rng() % 0x60);
            else if (kind < 9) {
                c = (char32_t)(0x800 + rng() % 0xF800);
                // Surrogates are not characters and have no valid encoding, so the euro sign takes
                // their place.
                if (c >= 0xD800 && c <= 0xDFFF)
                    c = 0x20AC;
            } else
                c = (char32_t)(0x10000 + rng() % 0x100000);
            // U+00E9 is the replacement because all seven encodings can hold it.
            if (u_hasBinaryProperty((UChar32)c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
                c = 0xE9;
            text.push_back(c);
        }
    }
    // The last run may go past n, so the surplus is cut off.
    text.resize(n);
    return text;
}

// Through ICU: text (as UTF-32) encoded in one encoding.
Bytes IcuEncode(const std::u32string& text, unsigned type)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(kNames[type], &status);
    EXPECT_TRUE(U_SUCCESS(status)) << kNames[type];
    std::u16string u16;
    for (char32_t c : text) {
        // Characters above U+FFFF are split into a surrogate pair. For U+1F600, 0xF600 >> 10 is
        // 0x3D, giving D83D, and the low ten bits are 0x200, giving DE00. The low bits can be
        // taken from c directly, as 0x10000 has none of them set.
        if (c >= 0x10000) {
            u16.push_back((char16_t)(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back((char16_t)(0xDC00 + (c & 0x3FF)));
        } else
            u16.push_back((char16_t)c);
    }
    // Four bytes per unit covers the widest case, UTF-32. If the buffer were too small, ICU would
    // report an error status and the check below would fail.
    std::vector<char> out(u16.size() * 4 + 16);
    int32_t n = ucnv_fromUChars(conv, out.data(), (int32_t)out.size(), u16.data(), (int32_t)u16.size(),
                                &status);
    EXPECT_TRUE(U_SUCCESS(status));
    ucnv_close(conv);
    return Bytes(out.data(), (size_t)n);
}

// Through ICU: bytes in the source encoding to bytes in the target encoding.
Bytes IcuConvert(const Bytes& in, unsigned source, unsigned target)
{
    UErrorCode status = U_ZERO_ERROR;
    std::vector<char> out(in.size() * 4 + 16);
    // ucnv_convert takes the target name first and the source name second.
    int32_t n = ucnv_convert(kNames[target], kNames[source], out.data(), (int32_t)out.size(), in.data(),
                             (int32_t)in.size(), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return Bytes(out.data(), (size_t)n);
}

// Feeds the input in random pieces into a small output, resuming after -2 and -3.
Bytes Chunked(siconv_fn fn, const Bytes& input, int flags, std::mt19937& rng)
{
    BUF in = BUF_INIT;
    std::vector<unsigned char> storage(64);
    Bytes result;
    size_t pos = 0;
    // The bound turns a converter that stops making progress into a failed comparison instead of
    // an endless loop.
    for (int guard = 0; guard < 1000000; ++guard) {
        if (pos < input.size()) {
            // New input is added behind what the converter has not consumed, so a character split
            // between two pieces is completed by the next one.
            size_t piece = std::min(input.size() - pos, (size_t)(1 + rng() % 48));
            buf_pack(&in);
            buf_fit(&in, (unsigned)piece);
            memcpy(in.data + in.put, input.data() + pos, piece);
            in.put += (uint32_t)piece;
            pos += piece;
        }
        // SICONV_LAST is set only once everything has been handed over. Set earlier, it would turn
        // a character cut at a piece border into a substitute.
        const bool last = pos == input.size();
        // The capacity runs from 4 to 63, within the 64 bytes of storage. At least 4 are needed
        // for the longest character; with fewer, the call could return -3 forever.
        BUF out = {storage.data(), (uint32_t)(4 + rng() % 60), BUF_MAPPED, 0, 0};
        int rc = fn(&in, &out, flags | (last ? SICONV_LAST : 0));
        result.append((const char*)out.data, out.put);
        // A 0 before the last piece means only that this piece is used up, so the loop goes on.
        if (rc == 0 && last)
            break;
        EXPECT_TRUE(rc == 0 || rc == -2 || rc == -3) << rc;
    }
    buf_free(&in);
    return result;
}

TEST(Siconv, SameBytesAsIcuOnValidTextWholeAndInPieces)
{
    std::mt19937 rng(2024);
    for (unsigned s = 0; s < 7; ++s)
        for (unsigned t = 0; t < 7; ++t) {
            // Pairs without a converter are passed over; ProcTableAndSizes checks which ones those
            // are.
            siconv_fn fn = siconv_proc(s, t);
            if (!fn)
                continue;
            for (int round = 0; round < 20; ++round) {
                std::u32string text = RandomText(rng, 1 + rng() % 300, s >= 5);
                // The expected bytes are derived from this encoded input and not from the text, so
                // a character that the source encoding cannot hold, and that ICU has already
                // substituted, does not disturb the comparison.
                Bytes input = IcuEncode(text, s);
                Bytes expected = IcuConvert(input, s, t);
                // Strict and lenient reading must agree on valid text.
                for (int flags : {1, 3}) {
                    Outcome whole = Convert(fn, input, flags);
                    ASSERT_EQ(0, whole.rc) << s << "->" << t;
                    ASSERT_EQ(expected, whole.out) << s << "->" << t;
                    // Only the strict bit is passed on, since Chunked decides itself when the
                    // input is the last.
                    EXPECT_EQ(expected, Chunked(fn, input, flags & 2, rng)) << s << "->" << t;
                }
            }
        }
}

// The strict reader replaces maximal subparts exactly as ICU does.
TEST(Siconv, StrictUtf8MatchesIcuOnBrokenInput)
{
    std::mt19937 rng(99);
    // These bytes lie at the borders of the UTF-8 rules: lead bytes that are never valid, the
    // first and last of each length, and second bytes such as 8F, 90, 9F and A0, where E0, ED, F0
    // and F4 accept only part of the range.
    const unsigned char pieces[] = {0x41, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF,
                                    0xF0, 0xF1, 0xF4, 0xF5, 0xFF, 0x8F, 0x90, 0x9F, 0xA0};
    for (int round = 0; round < 800; ++round) {
        Bytes input;
        for (size_t n = 1 + rng() % 12; n > 0; --n)
            input.push_back((char)pieces[rng() % sizeof pieces]);
        // With SICONV_LAST a sequence cut off at the end is replaced like other broken input, so
        // the code is always 0 and the whole output can be compared.
        Outcome mine = Convert(utf8_utf16, input, SICONV_LAST | SICONV_STRICT);
        ASSERT_EQ(0, mine.rc);
        ASSERT_EQ(IcuConvert(input, SICONV_UTF8, SICONV_UTF16), mine.out);
    }
}

TEST(Siconv, FastPathsGiveTheScalarResultOnAnyBytes)
{
    std::mt19937 rng(77);
    const unsigned char alphabet[] = {'a', 'b', 0x7F, 0xC2, 0xC3, 0xDF, 0x80, 0xA9, 0xBF, 0xE2, 0x82, 0xAC,
                                      0xED, 0xA0, 0xF0, 0x9F, 0x00, 0xD8, 0xDC, 0x01, 0x07, 0xFF, 0x90};
    for (unsigned s = 0; s < 7; ++s)
        for (unsigned t = 0; t < 7; ++t) {
            siconv_fn fn = siconv_proc(s, t);
            if (!fn)
                continue;
            for (int round = 0; round < 60; ++round) {
                Bytes input;
                size_t n = rng() % 200;
                while (input.size() < n) {
                    // Runs of ASCII, two-byte sequences and random bytes.
                    int kind = (int)(rng() % 4);
                    // A run of zero length adds nothing; the outer loop simply draws again until n
                    // bytes are reached.
                    for (size_t run = rng() % 24; run > 0; --run) {
                        if (kind == 0)
                            input.push_back((char)('A' + rng() % 26));
                        else if (kind == 1) {
                            input.push_back((char)(0xC2 + rng() % 30));
                            input.push_back((char)(0x80 + rng() % 64));
                        } else if (kind == 2) {
                            // A random byte followed by zero is a little-endian UTF-16 unit below
                            // U+0100, as long as the run starts at an even offset.
                            input.push_back((char)(rng() % 256));
                            input.push_back(0);
                        } else
                            input.push_back((char)alphabet[rng() % sizeof alphabet]);
                    }
                }
                for (int flags : {0, 1, 2, 3}) {
                    // The large capacity takes any output here, while 5 to 74 bytes often fill up
                    // midway, so the two paths must also stop at the same character.
                    for (uint32_t cap : {1u << 16, 5u + (uint32_t)(rng() % 70)}) {
                        siconv_fast_paths = false;
                        Outcome scalar = Convert(fn, input, flags, cap);
                        // Both conversions come before the first ASSERT, so a failure that leaves
                        // the test here has already turned the fast paths on again.
                        siconv_fast_paths = true;
                        Outcome fast = Convert(fn, input, flags, cap);
                        ASSERT_EQ(scalar.rc, fast.rc) << s << "->" << t;
                        ASSERT_EQ(scalar.out, fast.out) << s << "->" << t;
                        ASSERT_EQ(scalar.consumed, fast.consumed) << s << "->" << t;
                    }
                }
            }
        }
}

}  // namespace

// Varints, bit vectors, length vectors and printable values of the slick
// compression, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "SlickTestUtil.h"
#include "Slick/_slick.h"

namespace {

// Checks the parts that slick blocks are made of: varints, bit vectors, length vectors and the
// text form of values. Encoded forms are compared byte for byte and loaded back in two ways, by a
// plain call that is not told where its input ends and by an _n call that is, and that returns
// null on bad input. Vectors start zeroed and get room from their fit calls, which must come
// before a set or put. The tests free the vectors' memory themselves.
TEST(SlickVarint, EncodesAndDecodesTheTable)
{
    struct Case {
        uint32_t v;
        const char* hex;
    } cases[] = {{0, "00"},          {1, "01"},          {2, "05"},
                 {127, "FF"},        {128, "02 01"},     {200, "02 91"},
                 {16383, "FE FF"},   {16384, "02 00 01"}, {1000000, "7A 08 81"},
                 {4294967295u, "1E FE FE FE FF"}};
    for (const Case& c : cases) {
        byte buf[8];
        // Seven bits go out at a time, high group first, each shifted left by one; a set low bit
        // marks the last byte. 1000000 is 61 * 16384 + 4 * 128 + 64, hence 7A 08 81. A lone 01 is
        // the exception and stands for 1, not 0.
        byte* end = varint_put(buf, c.v);
        EXPECT_EQ(c.hex, Hex(buf, end - buf)) << c.v;
        EXPECT_EQ((size_t)(end - buf), varint_len(c.v));
        uint32_t back = 7;
        EXPECT_EQ(end, varint_get(buf, &back));
        EXPECT_EQ(c.v, back);
        EXPECT_EQ(end, varint_get_n(buf, end, &back));
        EXPECT_EQ(c.v, back);
        // One byte short never reads past the end.
        EXPECT_EQ(nullptr, varint_get_n(buf, end - 1, &back)) << c.v;
    }
    // Odd single bytes read as b >> 1; six even bytes are refused by the bounded form.
    uint32_t v;
    byte odd = 0x07;
    varint_get(&odd, &v);
    EXPECT_EQ(3u, v);
    // An even byte promises another one, and the largest 32-bit value already ends at its fifth
    // byte.
    byte even[6] = {2, 2, 2, 2, 2, 3};
    EXPECT_EQ(nullptr, varint_get_n(even, even + 6, &v));
}

struct BitvecCase {
    std::vector<uint32_t> bits;
    uint32_t nbits;
    const char* saved;
};

TEST(SlickBitvec, SavesWithoutTrailingZeroBytes)
{
    BitvecCase cases[] = {{{}, 40, "00"}, {{0, 2}, 64, "01 05"}, {{8}, 16, "05 00 01"},
                          {{39}, 40, "0B 00 00 00 00 80"}, {{9}, 8, "00"}};
    for (const BitvecCase& c : cases) {
        bitvec bv = {};
        bitvec_fit(&bv, 8);
        for (uint32_t b : c.bits) {
            // bitvec_set does not grow the vector, so room comes first: bit 39 needs (39 >> 3) + 1
            // = 5 bytes.
            bitvec_fit(&bv, (b >> 3) + 1);
            bitvec_set(&bv, b);
        }
        byte out[16];
        // The number of bytes kept comes first, so bits 0 and 2 give 01 05. Bit 9 lies past the 8
        // bits asked for and is left out.
        byte* end = bitvec_save(&bv, out, c.nbits);
        EXPECT_EQ(c.saved, Hex(out, end - out));
        free(bv.data);
    }
}

TEST(SlickBitvec, LoadClearsBytesBeyondTheStoredOnes)
{
    bitvec bv = {};
    bitvec_fit(&bv, 8);
    // Stale ones, to show that the load clears all three bytes that 20 bits span and not just the
    // stored one.
    memset(bv.data, 0xFF, bv.size);
    std::vector<byte> in = Bytes("01 05");
    EXPECT_EQ(in.data() + 2, bitvec_load(&bv, in.data(), 20));
    EXPECT_EQ("05 00 00", Hex(bv.data, 3));
    EXPECT_EQ(2u, bitvec_count(&bv, 20));

    // The bounded form refuses byte counts above (nbits + 7) / 8, bits past
    // nbits and data past the end.
    std::vector<byte> toomany = Bytes("07 01 00 00");
    // 07 announces 3 bytes where 16 bits allow 2.
    EXPECT_EQ(nullptr, bitvec_load_n(&bv, toomany.data(), toomany.data() + 4, 16));
    std::vector<byte> pastbits = Bytes("01 10");
    // 10 sets bit 4, the first one past a limit of 4 bits.
    EXPECT_EQ(nullptr, bitvec_load_n(&bv, pastbits.data(), pastbits.data() + 2, 4));
    EXPECT_EQ(nullptr, bitvec_load_n(&bv, in.data(), in.data() + 1, 20));
    EXPECT_EQ(in.data() + 2, bitvec_load_n(&bv, in.data(), in.data() + 2, 20));
    free(bv.data);
}

TEST(SlickBitvec, CountsEightBytesAtATime)
{
    bitvec bv = {};
    bitvec_fit(&bv, 19);
    // Room is rounded up: 19 bytes are asked for and 32 given.
    EXPECT_EQ(32u, bv.size);
    for (uint32_t b = 0; b < 150; b += 3)
        bitvec_set(&bv, b);
    // Bits 0, 3, 6 up to 147 make 50, and three of them lie below 8.
    EXPECT_EQ(50u, bitvec_count(&bv, 150));
    EXPECT_EQ(3u, bitvec_count(&bv, 8));
    EXPECT_EQ(50u, bitvec_count(&bv, 100000));  // limited by the allocated bytes
    free(bv.data);
}

// The caller frees elem.
ulenvec MakeVec(const std::vector<uint32_t>& in)
{
    ulenvec v = {};
    // An empty list still asks for room for one entry.
    ulenvec_fit(&v, (uint32_t)in.size() ? (uint32_t)in.size() : 1);
    for (uint32_t x : in)
        ulenvec_put(&v, x);
    return v;
}

TEST(SlickUlenvec, SavesTheTableAndLoadsBack)
{
    struct Case {
        std::vector<uint32_t> v;
        const char* hex;
    } cases[] = {{{5}, "01 0B 00"},
                 {{3, 5, 4}, "07 07 02 18"},
                 {{0, 0, 0}, "07 00 00"},
                 {{10, 300}, "05 15 09 00 44 02"},
                 {{}, "00"}};
    for (const Case& c : cases) {
        ulenvec v = MakeVec(c.v);
        byte out[64];
        // Count, minimum and bits per entry, then the differences packed from the low end. 3, 5, 4
        // has minimum 3 and differences 0, 2, 1 at two bits each: 0 + 8 + 16 is 18 in hex. The
        // bits per entry are a plain byte and not a varint, so 09 means nine bits, enough for 300
        // - 10 = 290.
        byte* end = ulenvec_save(&v, out);
        EXPECT_EQ(c.hex, Hex(out, end - out));
        EXPECT_EQ((size_t)(end - out), ulenvec_save_size(&v));
        // Loading stops the program on a count of 0, so the empty vector is only saved.
        if (!c.v.empty()) {
            ulenvec back = {};
            EXPECT_EQ(end, ulenvec_load(&back, out));
            ASSERT_EQ(c.v.size(), back.count);
            for (size_t i = 0; i < c.v.size(); ++i)
                EXPECT_EQ(c.v[i], back.elem[i]);
            ulenvec bounded = {};
            EXPECT_EQ(end, ulenvec_load_n(&bounded, out, end, 100));
            EXPECT_EQ(nullptr, ulenvec_load_n(&bounded, out, end - 1, 100));
            free(back.elem);
            free(bounded.elem);
        }
        free(v.elem);
    }
}

TEST(SlickUlenvec, WideSpreadsLoadBackExactly)
{
    std::mt19937 rng(7);
    for (uint w = 1; w <= 32; ++w) {
        std::vector<uint32_t> in;
        // With 32-bit spreads the base must be 0, or the sum would wrap. The w == 32 branches also
        // avoid shifting a 32-bit value by 32, which is undefined.
        uint32_t base = w == 32 ? 0 : rng() & 0xFFFF;
        for (int i = 0; i < 37; ++i) {
            uint32_t spread = w == 32 ? rng() : (rng() & ((1u << w) - 1));
            in.push_back(base + spread);
        }
        // The first two entries pin the lowest and highest value, so the packed width is exactly w
        // whatever the random ones are.
        in[0] = base;
        in[1] = base + (w == 32 ? 0xFFFFFFFFu - base : (1u << w) - 1);
        ulenvec v = MakeVec(in);
        std::vector<byte> out(ulenvec_save_size(&v));
        byte* end = ulenvec_save(&v, out.data());
        ASSERT_EQ(out.data() + out.size(), end);
        ulenvec back = {};
        EXPECT_EQ(end, ulenvec_load_n(&back, out.data(), end, 37));
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(in[i], back.elem[i]) << "w=" << w << " i=" << i;
        free(v.elem);
        free(back.elem);
    }
}

TEST(SlickUlenvec, BoundedLoadRefusesBadCounts)
{
    ulenvec v = {};
    std::vector<byte> empty = Bytes("00");
    // The bounded load answers a count of 0 with null instead of stopping.
    EXPECT_EQ(nullptr, ulenvec_load_n(&v, empty.data(), empty.data() + 1, 10));
    std::vector<byte> three = Bytes("07 07 02 18");
    // Three entries against a limit of 2.
    EXPECT_EQ(nullptr, ulenvec_load_n(&v, three.data(), three.data() + 4, 2));
    // The third byte, 21, asks for 33 bits per entry, more than a 32-bit entry holds.
    std::vector<byte> wide = Bytes("01 01 21 00 00 00 00 00");
    EXPECT_EQ(nullptr, ulenvec_load_n(&v, wide.data(), wide.data() + wide.size(), 10));
    free(v.elem);
}

TEST(SlickUlenvecDeathTest, LoadingCountZeroStops)
{
    std::vector<byte> empty = Bytes("00");
    EXPECT_DEATH(
        {
            ulenvec v = {};
            ulenvec_load(&v, empty.data());
        },
        "called from ulenvec_load\\(\\) at Slick/slick:197 for reason: Assertion Failed: my->count > 0\n");
}

// The stops name the module's fixed source and line, not this build's files.
TEST(SlickContainersDeathTest, BrokenInvariantsNameTheirSite)
{
    // None of these vectors was fitted, so the first write finds no room; bit 9 falls in byte 1 of
    // an empty vector. The expected text is a regular expression, which is why its parentheses and
    // plus sign are escaped.
    EXPECT_DEATH(
        {
            ulenvec v = {};
            ulenvec_put(&v, 1);
        },
        "called from ulenvec_put\\(\\) at Slick/_slick:234 for reason: Assertion Failed: my->limit > my->count\n");
    EXPECT_DEATH(
        {
            mem m = {};
            mem_put(&m, "x", 1);
        },
        "called from mem_put\\(\\) at Slick/_slick:186 for reason: Assertion Failed: my->size >= my->leng \\+ leng\n");
    EXPECT_DEATH(
        {
            bitvec bv = {};
            bitvec_set(&bv, 9);
        },
        "called from bitvec_set\\(\\) at Slick/_slick:145 for reason: Assertion Failed: bp->size > bytepos\n");
}

TEST(SlickUlenvec, SumAndMaxAreTheSum)
{
    ulenvec v = MakeVec({1, 5, 3});
    EXPECT_EQ(9u, ulenvec_sum(&v));
    // The total 9 again, not the largest entry 5.
    EXPECT_EQ(9u, ulenvec_max(&v));
    free(v.elem);
}

std::string DumpText(const ulenvec& v)
{
    return Captured([&](FILE* fp) { ulenvec_dump(&v, fp); });
}

TEST(SlickUlenvec, DumpBreaksLinesEverySixteenEntries)
{
    std::vector<uint32_t> twenty;
    for (uint32_t i = 0; i < 20; ++i)
        twenty.push_back(i);
    ulenvec v = MakeVec(twenty);
    // The second number is the room and not the count: asking for 20 entries gives 32, and asking
    // for 2 gives 8.
    EXPECT_EQ("\t[20 of 32] {\n\t 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n\t 16 17 18 19 }\n",
              DumpText(v));
    free(v.elem);
    ulenvec small = MakeVec({4, 2});
    EXPECT_EQ("\t[2 of 8] { 4 2 }\n", DumpText(small));
    free(small.elem);
    ulenvec none = {};
    EXPECT_EQ("\t[0 of 0] {}\n", DumpText(none));
}

std::string Aval(uint type, const void* p, int32_t len)
{
    // The returned string is allocated, so it is copied and then freed here.
    char* t = avalstr(type, val_s{p, len});
    std::string s = t ? t : "(null)";
    free(t);
    return s;
}

TEST(SlickAvalstr, GivesPrintableValues)
{
    EXPECT_EQ("\"abc\"", Aval(ETC, "abc", 3));
    byte bin[] = {0x41, 0xC3};
    // One unprintable byte turns the whole value into hex, the letter A (41) included.
    EXPECT_EQ("{41 C3}", Aval(ETC, bin, 2));
    EXPECT_EQ("\"\"", Aval(ETC, "", 0));
    // A length of -1 or a null address is enough by itself to make a NULL.
    EXPECT_EQ("NULL", Aval(I32, "abcd", -1));
    EXPECT_EQ("NULL", Aval(I32, nullptr, 4));
    double inf = std::numeric_limits<double>::infinity(), ninf = -inf,
           nan = std::numeric_limits<double>::quiet_NaN(), half = 0.5;
    EXPECT_EQ("INF", Aval(DBL, &inf, 8));
    EXPECT_EQ("-INF", Aval(DBL, &ninf, 8));
    EXPECT_EQ("NAN", Aval(DBL, &nan, 8));
    EXPECT_EQ("0.5", Aval(DBL, &half, 8));
    byte ff = 0xFF;
    // The same byte FF, read with a sign and without.
    EXPECT_EQ("-1", Aval(I08, &ff, 1));
    EXPECT_EQ("255", Aval(U08, &ff, 1));
    int64_t big = -9223372036854775807LL - 1;
    EXPECT_EQ("-9223372036854775808", Aval(I64, &big, 8));
    uint64_t ubig = 18446744073709551615ull;
    EXPECT_EQ("18446744073709551615", Aval(U64, &ubig, 8));
    float f = -1.5f;
    EXPECT_EQ("-1.5", Aval(FLT, &f, 4));
    EXPECT_EQ("<INVALID>", Aval(11, "x", 1));
}

TEST(SlickTables, NameTheElevenTypes)
{
    EXPECT_STREQ("echibdCHIBf", slick_type_codes);
    EXPECT_STREQ("FLT", slick_type_names[FLT]);
    // Eleven types take codes 0 to 10, so 11 is the first without a name.
    EXPECT_STREQ("??", slick_type_name(11));
    EXPECT_EQ(8u, slick_type_store[DBL]);
    EXPECT_EQ(4u, slick_type_store[I08]);
    EXPECT_EQ(0, slick_version);
}

}  // namespace

// The Huffman coder: stream format, canonical codes, the decline rules and a
// decoder that consumes exactly its stream.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "SlickTestUtil.h"
#include "TraceCapture.h"

namespace {

std::vector<byte> Code(const std::string& in, uint huffiness, bool* coded = nullptr)
{
    std::vector<byte> out(in.size() + 16, 0xCC);
    byte* end = enhuff(out.data(), (const byte*)in.data(), (uint)in.size(), huffiness);
    if (coded)
        *coded = end != out.data() + in.size();
    out.resize(end - out.data());
    return out;
}

// The encoder traces every byte's code and every flush of its accumulator.
TEST(SlickHuffman, EncoderTracesEachByteAndFlush)
{
    std::string in;
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i)
        in += (rng() & 1) ? 'x' : 'y';
    std::string text;
    {
        plenth_test::TraceCapture trace(4);
        bool coded = false;
        Code(in, 100, &coded);
        ASSERT_TRUE(coded);
        text = trace.Text();
    }
    auto count = [&](const std::regex& in_pattern) {
        return std::distance(std::sregex_iterator(text.begin(), text.end(), in_pattern),
                             std::sregex_iterator());
    };
    // One-bit codes: the 65th, 129th and 193rd byte each find 64 bits held.
    EXPECT_EQ(3, count(std::regex("64  [ 0-9A-F]{16} >out")));
    EXPECT_EQ(3, count(std::regex("0  [ 0-9A-F]{16} left")));
    EXPECT_EQ(200, count(std::regex("[0-9]+  [ 0-9A-F]{16} 1 0[01]\\b")));
}

TEST(SlickHuffman, OneSymbolIsFiveBytes)
{
    std::string in(20, 'A');
    std::vector<byte> out = Code(in, 80);
    EXPECT_EQ("00 00 00 00 41", Hex(out));
    std::string back(20, 0);
    EXPECT_EQ(out.data() + 5, dehuff((byte*)&back[0], out.data(), 20));
    EXPECT_EQ(in, back);
}

TEST(SlickHuffman, HuffinessZeroDeclinesAndWritesNothing)
{
    std::string in(100, 'A');
    in[5] = 'B';
    byte out[128];
    memset(out, 0xCC, sizeof out);
    EXPECT_EQ(out + 100, enhuff(out, (const byte*)in.data(), 100, 0));
    EXPECT_EQ(0xCC, out[0]);
}

TEST(SlickHuffman, CanonicCodesAreBitReversed)
{
    byte lengths[256] = {};
    uint32_t codes[256] = {};
    const byte a = 'A', b = 'B', c = 'C';
    lengths[a] = 1;
    lengths[b] = 2;
    lengths[c] = 2;
    canonic(lengths, codes, a, c);
    EXPECT_EQ(0u, codes[a]);
    EXPECT_EQ(1u, codes[b]);  // canonical 10
    EXPECT_EQ(3u, codes[c]);  // canonical 11
}

TEST(SlickHuffman, TwoSymbolsGetOneBitCodes)
{
    std::string in;
    for (int i = 0; i < 40; ++i)
        in += "AABB";
    bool coded = false;
    std::vector<byte> out = Code(in, 80, &coded);
    ASSERT_TRUE(coded);
    // mask (byte 8 of the map), presence byte 0x06, two lengths of 1, then
    // A = 0 and B = 1 in input order: 0b1100 repeating.
    EXPECT_EQ("00 01 00 00 06 01 01 CC CC", Hex(out.data(), 9));
    EXPECT_EQ(7u + 160 / 8, out.size());
}

TEST(SlickHuffman, DeepTreesDecline)
{
    // Fibonacci frequencies make a tree one level deeper per symbol.
    std::string in;
    uint64_t a = 1, b = 1;
    for (int s = 0; s < 20; ++s) {
        in += std::string((size_t)a, (char)('a' + s));
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    bool coded = true;
    Code(in, 100, &coded);
    EXPECT_FALSE(coded);
}

// The bit threshold inplen * 8 * huffiness wraps at 2^32: one byte past the
// last input that fits, the limit is a few bits and an input that halves
// declines.
TEST(SlickHuffman, ThresholdsWrapInThirtyTwoBits)
{
    struct Case {
        uint huffiness;
        uint inplen;
        bool coded;
    };
    const Case cases[] = {{80, 6710886, true},   // 6710886 * 640 = 4294967040
                          {80, 6710887, false},  // 4294967680 wraps to 384: 3 bits
                          {100, 5368709, true},  // 5368709 * 800 = 4294967200
                          {100, 5368710, false}};  // 4294968000 wraps to 704: 7 bits
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.huffiness) + "% of " + std::to_string(c.inplen));
        std::string in(c.inplen, 'A');
        for (size_t i = 1; i < in.size(); i += 2)
            in[i] = 'B';
        bool coded = !c.coded;
        std::vector<byte> out = Code(in, c.huffiness, &coded);
        EXPECT_EQ(c.coded, coded);
        if (!coded)
            continue;
        EXPECT_EQ(7u + (c.inplen + 7) / 8, out.size());
        std::string back(c.inplen, 0);
        EXPECT_EQ(out.data() + out.size(), dehuff((byte*)&back[0], out.data(), c.inplen));
        EXPECT_TRUE(in == back);
    }
}

TEST(SlickHuffman, RoundTripsAndConsumesExactlyTheStream)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        size_t len = 16 + rng() % 3000;
        uint alphabet = 2 + rng() % (round % 3 == 0 ? 3 : 60);
        std::string in(len, 0);
        for (size_t i = 0; i < len; ++i)
            in[i] = (char)(0x20 + std::min<uint>(rng() % alphabet, rng() % alphabet));
        bool coded = false;
        std::vector<byte> out = Code(in, 100, &coded);
        if (!coded)
            continue;
        // Something follows the stream in a block; the decoder must stop at its end.
        std::vector<byte> framed = out;
        framed.push_back(0x5A);
        std::string back(len, 0);
        EXPECT_EQ(framed.data() + out.size(), dehuff((byte*)&back[0], framed.data(), (uint)len));
        EXPECT_EQ(in, back);
        std::string back2(len, 0);
        EXPECT_EQ(out.data() + out.size(),
                  dehuff_n((byte*)&back2[0], out.data(), out.data() + out.size(), (uint)len));
        EXPECT_EQ(in, back2);
        // A truncated stream is refused, never read past.
        std::vector<byte> cut(out.begin(), out.end() - 1);
        EXPECT_EQ(nullptr, dehuff_n((byte*)&back2[0], cut.data(), cut.data() + cut.size(), (uint)len));
    }
}

// A stream written straight from chosen code lengths (bypassing the coder's
// decline rules), and a plain bit-by-bit decoding of it.
struct Stream {
    std::vector<byte> bytes;
    size_t header = 0;  // bytes before the code bits
    byte lengths[256] = {};
    uint32_t codes[256] = {};
};

Stream MakeStream(const std::vector<byte>& lengthOf, const std::string& symbols)
{
    Stream s;
    uint lo = 255, hi = 0;
    for (size_t v = 0; v < lengthOf.size(); ++v)
        if (lengthOf[v]) {
            s.lengths[v] = lengthOf[v];
            lo = std::min<uint>(lo, (uint)v);
            hi = std::max<uint>(hi, (uint)v);
        }
    canonic(s.lengths, s.codes, lo, hi);
    byte maskv[32] = {};
    for (uint v = lo; v <= hi; ++v)
        if (s.lengths[v])
            maskv[v >> 3] |= (byte)(1u << (v & 7));
    uint32_t mask = 0;
    for (uint j = 0; j < 32; ++j)
        if (maskv[j])
            mask |= 1u << j;
    for (int i = 0; i < 4; ++i)
        s.bytes.push_back((byte)(mask >> (8 * i)));
    for (uint j = 0; j < 32; ++j)
        if (maskv[j])
            s.bytes.push_back(maskv[j]);
    for (uint v = lo; v <= hi; ++v)
        if (s.lengths[v])
            s.bytes.push_back(s.lengths[v]);
    s.header = s.bytes.size();
    std::vector<bool> bits;
    for (char c : symbols) {
        const byte v = (byte)c;
        for (uint b = 0; b < s.lengths[v]; ++b)
            bits.push_back((s.codes[v] >> b) & 1);
    }
    for (size_t i = 0; i < bits.size(); i += 8) {
        byte x = 0;
        for (size_t b = 0; b < 8 && i + b < bits.size(); ++b)
            x |= (byte)(bits[i + b] << b);
        s.bytes.push_back(x);
    }
    return s;
}

// Reads one bit at a time until the bits read are some value's code.
std::string PlainDecode(const Stream& s, size_t header, size_t count)
{
    std::string out;
    size_t bit = header * 8;
    for (size_t n = 0; n < count; ++n) {
        uint32_t code = 0;
        for (uint len = 1; len <= MaxCodeLen; ++len) {
            code |= (uint32_t)((s.bytes[bit / 8] >> (bit % 8)) & 1) << (len - 1);
            ++bit;
            int found = -1;
            for (uint v = 0; v < 256 && found < 0; ++v)
                if (s.lengths[v] == len && s.codes[v] == code)
                    found = (int)v;
            if (found >= 0) {
                out += (char)found;
                break;
            }
        }
    }
    return out;
}

size_t Singles(const std::string& trace)
{
    size_t n = 0;
    for (size_t at = trace.find("single "); at != std::string::npos; at = trace.find("single ", at + 1))
        ++n;
    return n;
}

// Complete codes with their longest code of maxlen bits: one value per
// length 1 to maxlen - 1 and two of maxlen bits.
std::vector<byte> LadderLengths(uint maxlen)
{
    std::vector<byte> lengths(256, 0);
    if (maxlen == 1) {
        lengths['a'] = lengths['b'] = 1;
        return lengths;
    }
    for (uint L = 1; L < maxlen; ++L)
        lengths['a' + L - 1] = (byte)L;
    lengths['a' + maxlen - 1] = (byte)maxlen;
    lengths['A'] = (byte)maxlen;
    return lengths;
}

TEST(SlickHuffman, BlockDecodingAgreesWithBitByBitAroundEveryBlockWidth)
{
    const uint blocks[] = {64, 28, 19, 14, 11, 9, 8};
    std::mt19937 rng(41);
    for (uint maxlen = 1; maxlen <= 9; ++maxlen) {
        const std::vector<byte> lengths = LadderLengths(maxlen);
        std::vector<char> alphabet;
        for (uint v = 0; v < 256; ++v)
            if (lengths[v])
                alphabet.push_back((char)v);
        const char longest = maxlen == 1 ? 'b' : 'A';
        const char shortest = 'a';
        std::vector<size_t> counts;
        for (uint B : blocks)
            for (size_t k : {1, 2, 3})
                for (int d = -1; d <= 1; ++d)
                    counts.push_back(k * B + d);
        for (size_t n = 1; n <= 9; ++n)
            counts.push_back(n);
        counts.push_back(200);
        counts.push_back(1000);
        for (size_t n : counts) {
            // Random values, only the longest code (the most bits per block),
            // and only the shortest.
            for (int form = 0; form < 3; ++form) {
                std::string symbols(n, 0);
                for (size_t i = 0; i < n; ++i)
                    symbols[i] = form == 0 ? alphabet[rng() % alphabet.size()]
                                           : (form == 1 ? longest : shortest);
                const Stream s = MakeStream(lengths, symbols);
                const std::string where = "maxlen " + std::to_string(maxlen) + " n " +
                                          std::to_string(n) + " form " + std::to_string(form);
                ASSERT_EQ(symbols, PlainDecode(s, s.header, n)) << where;
                // The stream then the next field of a block.
                std::vector<byte> framed = s.bytes;
                framed.push_back(0xA5);
                std::string back(n, 0);
                EXPECT_EQ(framed.data() + s.bytes.size(), dehuff((byte*)&back[0], framed.data(), (uint)n))
                    << where;
                EXPECT_EQ(symbols, back) << where;
                std::string bounded(n, 0);
                EXPECT_EQ(s.bytes.data() + s.bytes.size(),
                          dehuff_n((byte*)&bounded[0], s.bytes.data(), s.bytes.data() + s.bytes.size(),
                                   (uint)n))
                    << where;
                EXPECT_EQ(symbols, bounded) << where;
            }
        }
    }
}

TEST(SlickHuffman, MaxlenOneDecodesBlocksOfSixtyFour)
{
    std::string in;
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i)
        in += (rng() & 1) ? 'x' : 'y';
    bool coded = false;
    std::vector<byte> out = Code(in, 100, &coded);
    ASSERT_TRUE(coded);
    // 200 one-bit codes are three blocks of 64 and one of 8: no byte is left
    // to the symbol-at-a-time path, whose trace names each byte it decodes.
    std::string back(200, 0);
    {
        plenth_test::TraceCapture trace(4);
        EXPECT_EQ(out.data() + out.size(), dehuff((byte*)&back[0], out.data(), 200));
        EXPECT_EQ(0u, Singles(trace.Text()));
    }
    EXPECT_EQ(in, back);
    std::string bounded(200, 0);
    {
        plenth_test::TraceCapture trace(4);
        EXPECT_EQ(out.data() + out.size(),
                  dehuff_n((byte*)&bounded[0], out.data(), out.data() + out.size(), 200));
        EXPECT_EQ(0u, Singles(trace.Text()));
    }
    EXPECT_EQ(in, bounded);
    // 199: after three blocks of 64 the seven left are below every block
    // width and go one at a time.
    in.resize(199);
    out = Code(in, 100, &coded);
    ASSERT_TRUE(coded);
    back.assign(199, 0);
    plenth_test::TraceCapture trace(4);
    EXPECT_EQ(out.data() + out.size(), dehuff((byte*)&back[0], out.data(), 199));
    EXPECT_EQ(7u, Singles(trace.Text()));
    EXPECT_EQ(in, back);
}

TEST(SlickHuffman, BoundedDecoderRefusesBadCodeLengths)
{
    byte out[16];
    // Two symbols, lengths 18 and 1.
    std::vector<byte> tooLong = Bytes("00 01 00 00 06 12 01 FF FF FF");
    EXPECT_EQ(nullptr, dehuff_n(out, tooLong.data(), tooLong.data() + tooLong.size(), 4));
    // Over-full: three codes of length 1.
    std::vector<byte> overFull = Bytes("00 01 00 00 0E 01 01 01 00");
    EXPECT_EQ(nullptr, dehuff_n(out, overFull.data(), overFull.data() + overFull.size(), 4));
    // Incomplete: lengths 1 and 2 only.
    std::vector<byte> incomplete = Bytes("00 01 00 00 06 01 02 00");
    EXPECT_EQ(nullptr, dehuff_n(out, incomplete.data(), incomplete.data() + incomplete.size(), 4));
    // Mask 0: one symbol, five bytes.
    std::vector<byte> one = Bytes("00 00 00 00 41 99");
    EXPECT_EQ(one.data() + 5, dehuff_n(out, one.data(), one.data() + one.size(), 16));
    EXPECT_EQ(std::string(16, 'A'), std::string((char*)out, 16));
}

TEST(SlickHuffmanDeathTest, CodeLengthAboveSeventeenStops)
{
    std::vector<byte> tooLong = Bytes("00 01 00 00 06 12 01 FF FF FF");
    byte out[4];
    EXPECT_DEATH(dehuff(out, tooLong.data(), 4), "at Slick/huff:293 for reason: Assertion Failed: maxlen <= MaxCodeLen\n");
}

TEST(SlickHuffmanDeathTest, EmptyInputStops)
{
    byte out[4];
    EXPECT_DEATH(enhuff(out, out, 0, 80), "at Slick/huff:55 for reason: Assertion Failed: inplen > 0\n");
}

}  // namespace

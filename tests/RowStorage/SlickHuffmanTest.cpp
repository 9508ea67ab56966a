// The Huffman coder: stream format, canonical codes, the decline rules and a
// decoder that consumes exactly its stream.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "SlickTestUtil.h"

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

TEST(SlickHuffman, MaxlenOneDecodesBlocksOfSixtyFour)
{
    std::string in;
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i)
        in += (rng() & 1) ? 'x' : 'y';
    bool coded = false;
    std::vector<byte> out = Code(in, 100, &coded);
    ASSERT_TRUE(coded);
    std::string back(200, 0);
    EXPECT_EQ(out.data() + out.size(), dehuff((byte*)&back[0], out.data(), 200));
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
    EXPECT_DEATH(dehuff(out, tooLong.data(), 4), "maxlen <= MaxCodeLen");
}

TEST(SlickHuffmanDeathTest, EmptyInputStops)
{
    byte out[4];
    EXPECT_DEATH(enhuff(out, out, 0, 80), "inplen > 0");
}

}  // namespace

// Round trips through one encoder over many blocks: every column type at its
// extremes, special doubles, NULL patterns and text that exercises prefixes,
// the dictionary and Huffman coding with their back-off. Then every
// truncation and single-byte change of saved blocks: the reader refuses it or
// loads values, never reading outside the block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "SlickTestUtil.h"

namespace {

// A seeded generator fills a column-by-row grid of cells, the grid is fed to an encoder, and the
// saved block is loaded and compared with the grid byte for byte. Block number and column number
// together choose the text style and the NULL pattern, so consecutive blocks move each column
// through different shapes. One encoder and one decoder serve many blocks in turn, so state left
// over from a previous block shows up as a mismatch. The damage test uses the same generator with
// few rows and loads altered copies of the saved bytes.
const uint kTypes[] = {ETC, I08, I16, I32, I64, DBL, U08, U16, U32, U64, FLT, ETC, ETC};
// ETC stands in the list three times so that one block mixes text styles: in block 0 columns 0 and
// 12 take pool words while column 11 takes the skewed letters.
const uint kCols = sizeof kTypes / sizeof kTypes[0];

// NULL has its own flag because an empty string is a value too: it is fed with length 0, NULL with
// length -1.
struct Cell {
    bool null = true;
    std::string bytes;  // the value in its natural width, or the text
};

uint64_t Extreme(std::mt19937_64& rng, uint width)
{
    // Width is in bytes. Eight needs its own branch because shifting a 64-bit value by 64 is
    // undefined. For width 2 the mask is 0xFFFF, the signed minimum 0x8000 and the signed maximum
    // 0x7FFF.
    uint64_t mask = width == 8 ? ~0ull : ((1ull << (8 * width)) - 1);
    switch (rng() % 6) {
    case 0: return 0;
    case 1: return mask;                                // all ones: -1 or the unsigned maximum
    case 2: return (1ull << (8 * width - 1)) & mask;    // the signed minimum
    case 3: return ((1ull << (8 * width - 1)) - 1) & mask;  // the signed maximum
    case 4: return rng() & mask & 0xFF;
    default: return rng() & mask;
    }
}

std::string DoubleBytes(std::mt19937_64& rng)
{
    static const double specials[] = {0.0,
                                      -0.0,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::denorm_min(),
                                      -std::numeric_limits<double>::min(),
                                      0.1,
                                      0.01,
                                      123.45,
                                      -7.5,
                                      1e308};
    double v;
    uint64_t bits;
    switch (rng() % 4) {
    case 0: v = specials[rng() % (sizeof specials / sizeof specials[0])]; break;
    // The subtraction may wrap in unsigned arithmetic; the cast to int64_t turns it back into a
    // negative number. A remainder of 0 gives -100000 and so -1000.0; the range is -1000.00 to
    // 1000.00 in steps of a hundredth.
    case 1: v = (double)(int64_t)(rng() % 200001 - 100000) / 100.0; break;
    case 2:
        // The lowest bit is set so that the mantissa is never zero, which would make the value an
        // infinity instead of a NaN.
        bits = 0x7FF0000000000001ull | (rng() & 0x000FFFFFFFFFFFFFull) | (rng() & 1) << 63;
        memcpy(&v, &bits, 8);  // NaN with a payload
        break;
    default:
        bits = rng();
        memcpy(&v, &bits, 8);
        break;
    }
    // Returned as raw bytes because comparing doubles would fail for NaN and could not tell -0.0
    // from 0.0.
    return std::string((const char*)&v, 8);
}

std::string Text(std::mt19937_64& rng, uint col, uint block)
{
    static const char* pool[] = {"", "a", "apple", "apricot", "banana", "apple"};
    switch ((col + block) % 4) {
    case 0: return pool[rng() % 6];  // repeated
    case 1: {                        // prefixed, over 16 bytes
        // The constant part is exactly 16 characters, so the values are 17 or 18 long and differ
        // only in their last one or two digits.
        std::string s = "customer-record-";
        s += std::to_string(rng() % 50);
        return s;
    }
    case 2: {  // distinct binary
        // Lengths run from 0 to 39 and zero bytes can occur inside, so these values must be
        // handled by length and not as C strings.
        std::string s(rng() % 40, 0);
        for (char& c : s)
            c = (char)rng();
        return s;
    }
    default: {  // text worth Huffman coding
        std::string s(20 + rng() % 80, 'e');
        for (char& c : s)
            c = "eeeeetaoinshr"[rng() % 13];
        return s;
    }
    }
}

bool IsNull(std::mt19937_64& rng, uint col, uint block, uint row)
{
    // Five consecutive blocks take a column through all five cases. Column 3 in block 0 gives 21 %
    // 5 = 1, all NULL; in block 7 it gives 28 % 5 = 3, and as that block has a single row in the
    // fifty-block test, the leading pattern covers the whole column there.
    switch ((col * 7 + block) % 5) {
    case 0: return false;                  // none
    case 1: return block % 2 == 0;         // all (in even blocks)
    case 2: return row % 2 == 1;           // alternating
    case 3: return row < 3;                // leading
    default: return rng() % 4 == 0;        // scattered
    }
}

std::vector<std::vector<Cell>> MakeBlock(std::mt19937_64& rng, uint block, uint nrows)
{
    // Indexed by column first, then row.
    std::vector<std::vector<Cell>> cells(kCols, std::vector<Cell>(nrows));
    for (uint c = 0; c < kCols; ++c)
        for (uint r = 0; r < nrows; ++r) {
            Cell& cell = cells[c][r];
            cell.null = IsNull(rng, c, block, r);
            if (cell.null)
                continue;
            uint t = kTypes[c];
            if (t == ETC) {
                cell.bytes = Text(rng, c, block);
            } else if (t == DBL) {
                cell.bytes = DoubleBytes(rng);
            } else if (t == FLT) {
                uint32_t bits = (uint32_t)rng();
                // About a third of the floats are quarters from 0 to 249.75; the others keep
                // random bits, which may form NaNs or infinities.
                if (rng() % 3 == 0) {
                    float f = (float)(int)(rng() % 1000) / 4.0f;
                    memcpy(&bits, &f, 4);
                }
                cell.bytes = std::string((const char*)&bits, 4);
            } else {
                uint64_t v = Extreme(rng, slick_type_width[t]);
                // Copying the first bytes of the 64-bit value takes its low end, which relies on a
                // little-endian host.
                cell.bytes = std::string((const char*)&v, slick_type_width[t]);
            }
        }
    return cells;
}

void Feed(enslick* e, const std::vector<std::vector<Cell>>& cells, uint nrows, uint block)
{
    for (uint r = 0; r < nrows; ++r) {
        // Every third block goes in as whole rows and the others value by value, so both entry
        // points feed the same encoder.
        if (block % 3 == 0) {
            std::vector<val_s> row(kCols);
            for (uint c = 0; c < kCols; ++c)
                row[c] = cells[c][r].null ? val_s{nullptr, -1}
                                          : val_s{cells[c][r].bytes.data(),
                                                  (int32_t)cells[c][r].bytes.size()};
            enslick_put(e, row.data());
        } else {
            for (uint c = 0; c < kCols; ++c) {
                const Cell& cell = cells[c][r];
                enslick_putval(e, c, cell.null ? nullptr : cell.bytes.data(),
                               cell.null ? -1 : (int32_t)cell.bytes.size());
            }
        }
    }
}

// The gtest ASSERT macros need a void function, and a failure leaves only this function: the
// calling test continues with its next block.
void Check(deslick* d, const std::vector<std::vector<Cell>>& cells, uint nrows, uint block)
{
    ASSERT_EQ(nrows, deslick_rows(d));
    std::vector<std::vector<char>> bufs(kCols);
    std::vector<val_s> row(kCols);
    for (uint r = 0; r < nrows; ++r) {
        for (uint c = 0; c < kCols; ++c) {
            // deslick_get fills buffers the caller provides, so each needs its address set
            // beforehand; deslick_map below supplies the addresses itself.
            bufs[c].assign(deslick_width(d, c) + 1, 0);
            row[c] = val_s{bufs[c].data(), 0};
        }
        deslick_get(d, r, row.data());
        for (uint c = 0; c < kCols; ++c) {
            const Cell& cell = cells[c][r];
            if (cell.null) {
                ASSERT_EQ(-1, row[c].leng) << "block " << block << " row " << r << " col " << c;
                continue;
            }
            ASSERT_EQ(cell.bytes, std::string(bufs[c].data(), row[c].leng))
                << "block " << block << " row " << r << " col " << c;
        }
    }
    std::vector<val_s> map((size_t)kCols * nrows);
    deslick_map(d, map.data());
    for (uint c = 0; c < kCols; ++c)
        for (uint r = 0; r < nrows; ++r) {
            const Cell& cell = cells[c][r];
            // The map is laid out column after column: with 5 rows, column 2 row 3 is at index 13.
            const val_s& v = map[(size_t)c * nrows + r];
            if (cell.null) {
                ASSERT_EQ(-1, v.leng);
                ASSERT_EQ(nullptr, v.addr);
            } else {
                ASSERT_EQ(cell.bytes, std::string((const char*)v.addr, v.leng))
                    << "map block " << block << " row " << r << " col " << c;
            }
        }
}

TEST(SlickRoundTrip, FiftyBlocksThroughOneEncoder)
{
    std::mt19937_64 rng(2026);
    enslick* e = enslick_create(kCols, kTypes, 0);
    deslick* d = deslick_create(kCols, kTypes, 0);
    ASSERT_NE(nullptr, e);
    ASSERT_NE(nullptr, d);
    for (uint block = 0; block < 50; ++block) {
        uint nrows = block == 7 ? 1 : 1 + (uint)(rng() % 300);
        auto cells = MakeBlock(rng, block, nrows);
        Feed(e, cells, nrows, block);
        // The bound must be asked for before saving, as it sizes the output buffer. Nothing resets
        // the encoder between rounds, so the row count check below also shows that saving leaves
        // it empty for the next block.
        size_t bound = enslick_size(e);
        std::vector<byte> out(bound);
        int64_t n = enslick_save(e, out.data());
        ASSERT_GT(n, 0);
        ASSERT_LE((size_t)n, bound) << "block " << block;
        ASSERT_EQ(nrows, deslick_preload_row_count_from_chunk(out.data(), (size_t)n));
        ASSERT_EQ(0, deslick_load(d, out.data(), (size_t)n)) << "block " << block;
        Check(d, cells, nrows, block);
    }
    enslick_destroy(e);
    deslick_destroy(d);
}

TEST(SlickRoundTrip, ColumnBatchesMatchSingleValues)
{
    uint types[] = {ETC, I16};
    enslick* a = enslick_create(2, types, 0);
    enslick* b = enslick_create(2, types, 0);
    std::string base = "xxabyyabcab";
    // The offsets cut out "xx", "ab", NULL, "abc" and "ab": the "yy" at offset 4 is skipped
    // because its length is -1, and the same text comes from two different places.
    uint32_t offs[] = {0, 2, 4, 6, 9};
    int32_t lens[] = {2, 2, -1, 3, 2};
    int16_t nums[] = {1, -2, 3, 32767, -32768};
    uint32_t noffs[] = {0, 2, 4, 6, 8};
    int32_t nlens[] = {2, 2, 2, -1, 2};
    enslick_putcol(a, 0, 5, base.data(), offs, lens);
    enslick_putcol(a, 1, 5, nums, noffs, nlens);
    for (int i = 0; i < 5; ++i) {
        // NULL arrives here with a valid address and length -1, unlike in Feed, so the length
        // alone has to mark it.
        enslick_putval(b, 0, base.data() + offs[i], lens[i]);
        enslick_putval(b, 1, (const char*)nums + noffs[i], nlens[i]);
    }
    // One encoder got whole columns and the other alternated between them, yet the saved bytes
    // must be identical.
    EXPECT_EQ(Hex(SaveBlock(b)), Hex(SaveBlock(a)));
    enslick_destroy(a);
    enslick_destroy(b);
}

// Every truncation and single-byte change of the given blocks.
void Mutate(const std::vector<byte>& block, deslick* d, uint ncols)
{
    auto tryLoad = [&](const std::vector<byte>& v) {
        // An exact-size heap copy, so that AddressSanitizer sees any read past it.
        byte* copy = (byte*)malloc(v.size() ? v.size() : 1);
        if (!v.empty())
            memcpy(copy, v.data(), v.size());
        // The values are read before the copy is freed, while any address handed out by the map
        // can still point into it.
        if (deslick_load(d, copy, v.size()) == 0) {
            ReadAllValues(d, ncols, 8);
        } else {
            // The decoder is reused, so a refused block must also clear the rows of an earlier
            // successful load.
            EXPECT_EQ(0u, deslick_rows(d));
        }
        free(copy);
    };
    for (size_t len = 0; len < block.size(); ++len)
        tryLoad(std::vector<byte>(block.begin(), block.begin() + len));
    // Each byte costs five loads, on top of one per truncation, so blocks passed here should stay
    // small. The sum wraps at 256: 0x18 becomes 0x19, 0x98, 0x17, 0x28 and 0x1A, and no delta
    // leaves a byte unchanged.
    for (size_t i = 0; i < block.size(); ++i)
        for (int delta : {1, 0x80, 0xFF, 0x10, 0x02}) {
            std::vector<byte> v = block;
            v[i] = (byte)(v[i] + delta);
            tryLoad(v);
        }
}

TEST(SlickRoundTrip, DamagedBlocksFailOrLoadWithoutStrayReads)
{
    std::mt19937_64 rng(99);
    enslick* e = enslick_create(kCols, kTypes, 0);
    deslick* d = deslick_create(kCols, kTypes, 0);
    for (uint block = 0; block < 6; ++block) {
        // With 3 to 14 rows the blocks stay short, and six of them still take each text column
        // through all four styles.
        uint nrows = 3 + (uint)(rng() % 12);
        auto cells = MakeBlock(rng, block, nrows);
        Feed(e, cells, nrows, block);
        std::vector<byte> saved = SaveBlock(e);
        ASSERT_FALSE(saved.empty());
        Mutate(saved, d, kCols);
    }
    // A Huffman-coded prefixed column on its own.
    uint etc = ETC;
    enslick* one = enslick_create(1, &etc, 0);
    deslick* rd = deslick_create(1, &etc, 0);
    for (int i = 0; i < 12; ++i) {
        std::string s = "prefix-" + std::string(10 + i, "abcab"[i % 5]);
        enslick_putval(one, 0, s.data(), (int32_t)s.size());
    }
    std::vector<byte> huff = SaveBlock(one);
    // Both bits must be set, or the encoder chose another coding and the mutations below would not
    // exercise the intended one.
    ASSERT_EQ(0x18, huff[2] & 0x18);
    Mutate(huff, rd, 1);
    enslick_destroy(one);
    deslick_destroy(rd);
    enslick_destroy(e);
    deslick_destroy(d);
}

}  // namespace

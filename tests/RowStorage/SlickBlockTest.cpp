// The encoder, the block format and the reader on small, byte-exact cases.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "SlickTestUtil.h"

namespace {

// Feeds a few values to the slick encoder, compares the saved block with exact bytes, and runs
// saved or handwritten blocks through the reader. A block is a row count, then for each column a
// type byte (E0 plus the type code), a flags byte and whatever parts the flags call for. The flags
// are 01 NULLS, 02 NON-NULLS, 04 DICT, 08 PREFIX and 10 HUFF. Columns must hold equally many
// values before a save, and a save empties the encoder for the next block. Enc and Dec release
// their handle in the destructor, so a failed ASSERT that returns early still frees it.
struct Enc {
    enslick* e;
    explicit Enc(std::vector<uint> types, int version = 0)
        : e(enslick_create((uint)types.size(), types.data(), version)) {}
    ~Enc() { enslick_destroy(e); }
};

struct Dec {
    deslick* d;
    explicit Dec(std::vector<uint> types, int version = 0)
        : d(deslick_create((uint)types.size(), types.data(), version)) {}
    ~Dec() { deslick_destroy(d); }
};

void PutI32(enslick* e, uint col, int32_t v)
{
    enslick_putval(e, col, &v, 4);
}

TEST(SlickBlock, WorkedExampleIsTwentyThreeBytes)
{
    Enc enc({I32, ETC});
    PutI32(enc.e, 0, 5);
    enslick_putval(enc.e, 1, "ab", 2);
    enslick_putval(enc.e, 0, nullptr, -1);
    // A repeated text is stored once: the column saves references 05 00 00 (two, both 0), prefix
    // length 05 for 2, one remaining width of 0, and then 61 62 a single time.
    enslick_putval(enc.e, 1, "ab", 2);
    PutI32(enc.e, 0, -3);
    enslick_putval(enc.e, 1, nullptr, -1);
    std::vector<byte> block = SaveBlock(enc.e);
    // 07 is 3 rows. In the I32 column 01 02 marks row 1 as null, and 05 07 01 01 holds two widths,
    // minimum 3 plus one bit each: 4 and 3. 5 maps to 9 (1001) and -3 to 6 (110). The width
    // implies the top bit, so only 001 and 10 are stored, packed from the low end into 11.
    EXPECT_EQ("07 E3 03 01 02 05 07 01 01 11 E0 0F 01 04 05 00 00 05 01 00 00 61 62", Hex(block));

    Dec dec({I32, ETC});
    ASSERT_EQ(0, deslick_load(dec.d, block.data(), block.size()));
    ASSERT_EQ(3u, deslick_rows(dec.d));
    EXPECT_EQ(4u, deslick_width(dec.d, 0));
    EXPECT_EQ(2u, deslick_width(dec.d, 1));
    int32_t iv;
    char tv[8];
    val_s row[2] = {{&iv, 0}, {tv, 0}};
    deslick_get(dec.d, 0, row);
    EXPECT_EQ(5, iv);
    EXPECT_EQ("ab", std::string(tv, row[1].leng));
    deslick_get(dec.d, 1, row);
    // A NULL shows in the length, so iv is not compared for this row.
    EXPECT_EQ(-1, row[0].leng);
    EXPECT_EQ(2, row[1].leng);
    deslick_get(dec.d, 2, row);
    EXPECT_EQ(-3, iv);
    EXPECT_EQ(-1, row[1].leng);
}

TEST(SlickBlock, RowCountsAndEmptyEncoders)
{
    Enc enc({U08});
    EXPECT_EQ("00", Hex(SaveBlock(enc.e)));
    byte b = 1;
    enslick_putval(enc.e, 0, &b, 1);
    EXPECT_EQ("01", Hex(SaveBlock(enc.e).data(), 1));
    for (int i = 0; i < 200; ++i)
        enslick_putval(enc.e, 0, &b, 1);
    // 200 and not 201, because the save before it emptied the encoder. 200 is 1 * 128 + 72: 02 is
    // 1 shifted left with the low bit clear for more to come, 91 is 72 shifted left with the low
    // bit set to end.
    EXPECT_EQ("02 91", Hex(SaveBlock(enc.e).data(), 2));

    // No columns (the default version allows it): 0 rows, saves 00.
    enslick* none = enslick_create(0, nullptr, -1);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, enslick_rows(none));
    EXPECT_EQ("00", Hex(SaveBlock(none)));
    enslick_destroy(none);
}

TEST(SlickBlock, CreationRefusesBadArguments)
{
    uint types[3] = {I32, ETC, 11};
    // Cleared before each call whose error is checked, so an EINVAL left by the previous refusal
    // cannot pass for a new one.
    errno = 0;
    EXPECT_EQ(nullptr, enslick_create(1, types, 1));
    EXPECT_EQ(EINVAL, errno);
    errno = 0;
    EXPECT_EQ(nullptr, enslick_create(0, types, 0));
    EXPECT_EQ(EINVAL, errno);
    errno = 0;
    EXPECT_EQ(nullptr, enslick_create(3, types, 0));
    EXPECT_EQ(EINVAL, errno);
    errno = 0;
    EXPECT_EQ(nullptr, deslick_create(1, types, 1));
    EXPECT_EQ(EINVAL, errno);
    uint bad = 11;
    EXPECT_EQ(nullptr, deslick_create(1, &bad, 0));
}

TEST(SlickBlock, IntegerWidthsAndWords)
{
    Enc enc({I32, U08, FLT});
    // The smallest value is written as a subtraction because 2147483648 does not fit an int.
    int32_t vals[] = {0, 1, -1, 2147483647, -2147483647 - 1};
    byte u = 255;
    float f = -1.0f;
    for (int32_t v : vals) {
        PutI32(enc.e, 0, v);
        enslick_putval(enc.e, 1, &u, 1);
        enslick_putval(enc.e, 2, &f, 4);
    }
    // A width of 32 needs six bits, as five stop at 31; hence the 06 that ends the checked bytes.
    std::vector<byte> block = SaveBlock(enc.e);
    // Column 0: widths 0, 1, 2, 32, 32 (count 5, minimum 0, width 6).
    EXPECT_EQ("0B E3 02 0B 00 06", Hex(block.data(), 6));
    Dec dec({I32, U08, FLT});
    ASSERT_EQ(0, deslick_load(dec.d, block.data(), block.size()));
    for (uint r = 0; r < 5; ++r) {
        int32_t iv = 0;
        byte ub = 0;
        float fv = 0;
        val_s row[3] = {{&iv, 0}, {&ub, 0}, {&fv, 0}};
        deslick_get(dec.d, r, row);
        EXPECT_EQ(vals[r], iv);
        EXPECT_EQ(1, row[1].leng);
        EXPECT_EQ(255, ub);
        EXPECT_EQ(-1.0f, fv);
    }
}

TEST(SlickBlock, SmallIntegersTakeNoStreamBytes)
{
    Enc enc({I08});
    int8_t zero = 0, m1 = -1;
    // -1 maps to b = 2, width 2 and one stream bit; 0 maps to 0.
    enslick_putval(enc.e, 0, &zero, 1);
    std::vector<byte> block = SaveBlock(enc.e);
    // Zero has width 0, so the block ends with the width vector (one entry, minimum 0, no bits)
    // and no stream follows.
    EXPECT_EQ("01 E1 02 01 00 00", Hex(block));
    enslick_putval(enc.e, 0, &m1, 1);
    enslick_putval(enc.e, 0, &zero, 1);
    block = SaveBlock(enc.e);
    EXPECT_EQ("05 E1 02 05 00 02 02 00", Hex(block));
}

// Each case is stored as five times its value, cut to its leading bytes. 0.1 becomes 0.5, whose
// bits are 3FE0000000000000, and 3F E0 is kept; the 05 among the widths is that length of 2.
TEST(SlickBlock, DoublesShortenByTheDecimalTrick)
{
    struct Case {
        double v;
        const char* saved;  // the column body after the widths
    } cases[] = {{0.1, "01 E5 02 01 05 00 3F E0"},
                 {0.0, "01 E5 02 01 00 00"},
                 // -0.0 keeps one byte (its sign) where +0.0 keeps none:
                 // stored as nothing, it would read back as +0.0.
                 {-0.0, "01 E5 02 01 01 00 80"},
                 {1.0, "01 E5 02 01 07 00 40 14 00"}};
    for (const Case& c : cases) {
        Enc enc({DBL});
        enslick_putval(enc.e, 0, &c.v, 8);
        std::vector<byte> block = SaveBlock(enc.e);
        EXPECT_EQ(c.saved, Hex(block)) << c.v;
        Dec dec({DBL});
        ASSERT_EQ(0, deslick_load(dec.d, block.data(), block.size()));
        double back = 42;
        val_s it = {&back, 0};
        deslick_get(dec.d, 0, &it);
        // Compared as bytes because == holds between 0.0 and -0.0 and would miss a lost sign.
        EXPECT_EQ(0, memcmp(&back, &c.v, 8)) << c.v;
    }
    // 1e308 (times 5 overflows) and NaN keep all 8 bytes.
    for (double v : {1e308, std::nan("")}) {
        Enc enc({DBL});
        enslick_putval(enc.e, 0, &v, 8);
        std::vector<byte> block = SaveBlock(enc.e);
        // Six bytes of row count, type, flags and widths come before the value; 11 is the varint
        // of width 8.
        EXPECT_EQ(6u + 8, block.size());
        EXPECT_EQ("01 E5 02 01 11 00", Hex(block.data(), 6));
    }
}

TEST(SlickBlock, DictionaryPrefixAndReferences)
{
    Enc enc({ETC});
    enslick_putval(enc.e, 0, "abc", 3);
    enslick_putval(enc.e, 0, "abd", 3);
    enslick_putval(enc.e, 0, "abc", 3);
    std::string dump = Captured([&](FILE* fp) { enslick_dump(enc.e, fp); });
    EXPECT_NE(std::string::npos, dump.find("type=ETC(00) version=0 nrows=3 prefix=2 redups=9\n"));
    // The dump lists whole lengths, 3 and 3, while the block saves what is left after the prefix,
    // 1 and 1.
    EXPECT_NE(std::string::npos, dump.find("\twidth\t[2 of 8] { 3 3 }\n"));
    EXPECT_NE(std::string::npos, dump.find("\toffset\t[2 of 8] { 0 3 }\n"));
    EXPECT_NE(std::string::npos, dump.find("\trefs\t[3 of 8] { 0 1 0 }\n"));
    // flags NON-NULLS DICT PREFIX; refs [0 1 0]; prefix 2; widths [1 1]; "ab" "c" "d".
    EXPECT_EQ("07 E0 0E 07 00 01 02 05 05 01 00 61 62 63 64", Hex(SaveBlock(enc.e)));
}

TEST(SlickBlock, PrefixStartsAtTheFirstValueAfterNulls)
{
    Enc enc({ETC});
    enslick_putval(enc.e, 0, nullptr, -1);
    enslick_putval(enc.e, 0, nullptr, -1);
    enslick_putval(enc.e, 0, "xyz", 3);
    // The leading nulls do not cut the prefix to nothing: xyz, the sole value, becomes the prefix
    // itself and leaves a width of 0.
    std::vector<byte> block = SaveBlock(enc.e);
    // Row count 3, flags NULLS NON-NULLS PREFIX, null map 03, prefix 3, widths [0].
    EXPECT_EQ("07 E0 0B 01 03 07 01 00 00 78 79 7A", Hex(block));
}

TEST(SlickBlock, AllDistinctValuesDropTheDictionaryForTheNextBlock)
{
    Enc enc({ETC});
    enslick_putval(enc.e, 0, "p", 1);
    enslick_putval(enc.e, 0, "q", 1);
    std::vector<byte> first = SaveBlock(enc.e);
    // Byte 2 is the first column's flags, after the row count and the type. p and q also share no
    // first letter, so PREFIX is missing too.
    EXPECT_EQ(0x02, first[2]);  // no DICT
    enslick_putval(enc.e, 0, "p", 1);
    enslick_putval(enc.e, 0, "p", 1);
    // The same two puts give 0A here and 0E in the third block: a dictionary that did not pay is
    // skipped for one block.
    std::vector<byte> second = SaveBlock(enc.e);
    EXPECT_EQ(0x0A, second[2]);  // dictionary skipped: PREFIX, no DICT
    enslick_putval(enc.e, 0, "p", 1);
    enslick_putval(enc.e, 0, "p", 1);
    std::vector<byte> third = SaveBlock(enc.e);
    EXPECT_EQ(0x0E, third[2]);  // tried again
}

TEST(SlickBlock, IncompressibleValuesDropHuffmanForTheNextBlock)
{
    Enc enc({ETC});
    std::string noise;
    // 37 is odd, so the 64 bytes all differ and Huffman codes have nothing to gain.
    for (int i = 0; i < 64; ++i)
        noise += (char)(i * 37 + 11);
    enslick_putval(enc.e, 0, noise.data(), (int32_t)noise.size());
    std::vector<byte> first = SaveBlock(enc.e);
    EXPECT_EQ(0x0A, first[2]);  // PREFIX only; HUFF cleared
    // 22 b and 42 a: two symbols need one bit each, so this text would shrink if coding were
    // tried.
    std::string text(64, 'a');
    for (int i = 0; i < 64; i += 3)
        text[i] = 'b';
    enslick_putval(enc.e, 0, text.data(), 64);
    EXPECT_EQ(0x0A, SaveBlock(enc.e)[2]);  // Huffman not tried for this block
    enslick_putval(enc.e, 0, text.data(), 64);
    EXPECT_EQ(0x1A, SaveBlock(enc.e)[2]);  // tried again and kept
}

TEST(SlickBlock, SetSwitchesHuffmanOffForEtcOnly)
{
    Enc enc({ETC, DBL});
    enslick_set(enc.e, 0, 0, 0);
    enslick_set(enc.e, 1, 0, 0);
    enslick_set(enc.e, 0, 1, 50);
    std::string text(64, 'a');
    text[7] = 'b';
    double d = 1.5;
    enslick_putval(enc.e, 0, text.data(), 64);
    enslick_putval(enc.e, 1, &d, 8);
    // No HUFF bit, although a text of two symbols is coded when Huffman is left on. The calls for
    // the DBL column and for setting 1 do not disturb this.
    EXPECT_EQ(0x0A, SaveBlock(enc.e)[2]);
}

TEST(SlickBlock, RowsNameTheFirstDifferingColumn)
{
    Enc enc({U08, U08, U08});
    byte b = 0;
    for (int i = 0; i < 5; ++i)
        enslick_putval(enc.e, 0, &b, 1);
    for (int i = 0; i < 4; ++i) {
        enslick_putval(enc.e, 1, &b, 1);
        enslick_putval(enc.e, 2, &b, 1);
    }
    // A negative result is minus the index of the first column whose count differs from column 0:
    // 5, 4 and 4 give -1. Column 0 is the measure, so a mismatch cannot look like 0 rows.
    EXPECT_EQ(-1, enslick_rows(enc.e));
    enslick_putval(enc.e, 1, &b, 1);
    EXPECT_EQ(-2, enslick_rows(enc.e));
    std::vector<byte> out(enslick_size(enc.e));
    // The save is refused while column 2 is still one value short.
    EXPECT_EQ(-1, enslick_save(enc.e, out.data()));
    enslick_putval(enc.e, 2, &b, 1);
    EXPECT_EQ(5, enslick_rows(enc.e));
}

TEST(SlickReader, ZeroRowBlocksAndNullColumns)
{
    byte zero = 0;
    deslick* none = deslick_create(0, nullptr, 0);
    EXPECT_EQ(0, deslick_load(none, &zero, 1));
    deslick_destroy(none);
    Dec dec({I32});
    // The byte that a reader without columns accepts is refused once there is a column to fill.
    EXPECT_EQ(1, deslick_load(dec.d, &zero, 1));
    EXPECT_EQ(0u, deslick_rows(dec.d));
    // Three rows of I32 with NULLS but not NON-NULLS: every row is null, so no null map, widths or
    // stream follow.
    std::vector<byte> nulls = Bytes("07 E3 01");
    ASSERT_EQ(0, deslick_load(dec.d, nulls.data(), nulls.size()));
    EXPECT_EQ(0u, deslick_width(dec.d, 0));
    val_s it = {nullptr, 0};
    deslick_get(dec.d, 2, &it);
    EXPECT_EQ(-1, it.leng);
}

TEST(SlickReader, BuildsReferencesForNullsWithoutDictionary)
{
    // Rows ab, NULL, ab stored without dictionary.
    std::vector<byte> block = Bytes("07 E0 0B 01 02 05 05 00 00 61 62");
    Dec dec({ETC});
    ASSERT_EQ(0, deslick_load(dec.d, block.data(), block.size()));
    // The loaded column shows DICT although the block's flags 0B lack it, because the reader
    // builds the references itself. The null row gets 4294967295, and the second ab gets 1 since
    // it was stored as a value of its own.
    std::string dump = Captured([&](FILE* fp) { deslick_dump(dec.d, fp); });
    EXPECT_NE(std::string::npos, dump.find("flags=0F [ NULLS NON-NULLS DICT PREFIX ]"));
    EXPECT_NE(std::string::npos, dump.find("\trefs\t[3 of 8] { 0 4294967295 1 }\n"));
    EXPECT_EQ(4u, deslick_uncompressed_size(dec.d));
}

TEST(SlickReader, MapExpandsThePrefixOnce)
{
    // Prefix 3, stored values abcX and abcYZ.
    std::vector<byte> block = Bytes("05 E0 0A 07 05 01 01 02 61 62 63 58 59 5A");
    // The widths 05 01 01 02 are two entries, minimum 1 plus one bit each: 1 for X and 2 for YZ.
    Dec dec({ETC});
    ASSERT_EQ(0, deslick_load(dec.d, block.data(), block.size()));
    char buf[8];
    val_s it = {buf, 0};
    deslick_get(dec.d, 1, &it);
    EXPECT_EQ("abcYZ", std::string(buf, it.leng));
    val_s cells[2];
    deslick_map(dec.d, cells);
    EXPECT_EQ("abcX", std::string((const char*)cells[0].addr, cells[0].leng));
    EXPECT_EQ("abcYZ", std::string((const char*)cells[1].addr, cells[1].leng));
    EXPECT_EQ((const char*)cells[0].addr + 4, (const char*)cells[1].addr);
    // Reading after the map must not put the prefix in front of an already expanded value again.
    deslick_get(dec.d, 1, &it);
    EXPECT_EQ("abcYZ", std::string(buf, it.leng));
    uint64_t stats[2];
    deslick_stats(dec.d, stats);
    EXPECT_EQ(block.size(), stats[0]);
    EXPECT_EQ(6u + 5 + 6 + 6, stats[1]);
}

TEST(SlickReader, StreamValuesFromWidths)
{
    // I32 widths 0, 1, 2, 2 and stream bits 0, 1: values 0, 1, -1, 2.
    std::vector<byte> block = Bytes("09 E3 02 09 00 02 A4 02");
    Dec dec({I32});
    // A4 is 10 10 01 00 in binary, read from the low end as widths 0, 1, 2, 2. Widths 0 and 1
    // settle the value alone; the stream bits 0 and 1 complete 10 for -1 and 11 for 2.
    ASSERT_EQ(0, deslick_load(dec.d, block.data(), block.size()));
    int32_t expect[] = {0, 1, -1, 2};
    for (uint r = 0; r < 4; ++r) {
        int32_t v = 99;
        val_s it = {&v, 0};
        deslick_get(dec.d, r, &it);
        EXPECT_EQ(expect[r], v);
    }
    // DBL width 1 with byte 3F: 0x3FFFFFFFFFFFFFFF / 5.
    std::vector<byte> dbl = Bytes("01 E5 02 01 01 00 3F");
    Dec d2({DBL});
    ASSERT_EQ(0, deslick_load(d2.d, dbl.data(), dbl.size()));
    double v = 0;
    val_s it = {&v, 0};
    deslick_get(d2.d, 0, &it);
    // Only 3F is stored; the seven missing bytes come back as ones before the division by 5.
    uint64_t g = 0x3FFFFFFFFFFFFFFFull;
    double gd;
    memcpy(&gd, &g, 8);
    EXPECT_EQ(gd / 5.0, v);
}

TEST(SlickReader, MemoryEstimate)
{
    Dec dec({I32});
    EXPECT_EQ(144u, deslick_mem(dec.d));
}

TEST(SlickReaderDeathTest, RowBeyondTheBlockStops)
{
    std::vector<byte> nulls = Bytes("07 E3 01");
    auto getBeyond = [&] {
        Dec dec({I32});
        deslick_load(dec.d, nulls.data(), nulls.size());
        val_s it = {nullptr, 0};
        deslick_get(dec.d, 3, &it);
    };
    EXPECT_DEATH(getBeyond(), "at Slick/deslick:161 for reason: Assertion Failed: row < my->nrows\n");
    EXPECT_DEATH(
        {
            Dec dec({I32});
            deslick_width(dec.d, 1);
        },
        "at Slick/deslick:153 for reason: Assertion Failed: col < my->ncols\n");
    const uint types[1] = {I32};
    // The array holds one type, so the count has to be refused before the types are read.
    EXPECT_DEATH(deslick_create(1000000, types, 0), "at Slick/deslick:56 for reason: Too many columns: 1000000\n");
}

TEST(SlickReader, RefusesStatedCountsBeyondTheBlock)
{
    // Several entries are columns of the worked example with a byte changed or cut. Its I32 widths
    // 4 and 3 need 3 + 2 = 5 stream bits, so without the closing 11 the stream is missing.
    const char* bad[] = {
        "07 E3 03 01 02 05 07 01 01",           // bit stream missing
        "07 E3 03 01 02 07 07 01 01 11",        // three widths for two non-NULL rows
        "07 E3 03 01 02 05 43 01 01 11",        // width 33 in a 32-bit column
        "07 E0 0F 01 04 05 00 00 05 01 00 00 61",  // value bytes cut
        "07 E0 0F 01 04 05 05 00 05 01 00 00 61 62",  // reference beyond the values
        "07 E0 0F 01 04 05 00 00 00 01 00 00 61 62",  // prefix 0
        "07 E0 0F 05 04 00 05 00 00 05 01 00 00 61 62",  // null map wider than the rows
        "05 E0 02 00 00 00",                      // width vector count 0
        "05 E0 02 05 00 00 00 00",                // trailing byte
        "03 E3 00",                               // flags 0
        "03 E2 01",                               // wrong type byte
    };
    for (const char* hex : bad) {
        std::vector<byte> block = Bytes(hex);
        // The reader is chosen to match the block's type byte, so an entry reaches the check it is
        // meant for. E2 gets an I32 reader and fails on the type itself.
        uint type = block[1] == 0xE0 ? ETC : I32;
        Dec dec({type});
        EXPECT_EQ(1, deslick_load(dec.d, block.data(), block.size())) << hex;
        EXPECT_EQ(0u, deslick_rows(dec.d)) << hex;
    }
}

}  // namespace

// Row store and tab files: placement, overwrite, save and load, refused
// images, header and data lines, NULLs and over-long lines.
//
// Fuzz targets for RowStore::Load and tabfile_map: tests/Tools/RowStoreFuzz.cpp
// (its head says how to build and run them by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "SlickTestUtil.h"
#include "rowstore.h"
#include "tabfile.h"

namespace {

using Talvik::RowStore;
using Talvik::Val;

// One Val comes back per cell, row by row: the cell in column c of row r is at r * columns + c.
// The count ends at the last cell written, so the final row may be incomplete.
std::vector<Val> MapAll(const RowStore& in_store)
{
    std::vector<Val> out(in_store.CellCount());
    in_store.Map(out.data());
    return out;
}

// Save has to write exactly as many bytes as SaveSize announced, since the buffer has no room
// beyond that. EXPECT is used because ASSERT cannot return from a function with a result.
std::vector<unsigned char> SaveAll(const RowStore& in_store)
{
    std::vector<unsigned char> image(in_store.SaveSize());
    EXPECT_EQ(image.size(), in_store.Save(image.data()));
    return image;
}

TEST(RowStore, AlignedPlacementAndOverwrite)
{
    RowStore store(3, {8, 1, 1});
    // The arguments after the value are column and row. "abc" goes to offset 0; the column with
    // alignment 8 then skips to offset 8, so the data ends at 16. The highest cell written is
    // number 1, which gives two cells.
    store.Put(Val{3, "abc"}, 1, 0);
    store.Put(Val{8, "12345678"}, 0, 0);
    EXPECT_EQ(2u, store.CellCount());
    EXPECT_EQ(16u, store.DataSize());
    std::vector<Val> vals = MapAll(store);
    EXPECT_EQ(8, vals[0].leng);
    EXPECT_EQ(0, memcmp("12345678", vals[0].data, 8));
    EXPECT_EQ(8u, (size_t)((const char*)vals[0].data - (const char*)vals[1].data));

    // A shorter value overwrites the old one in place, leaving "wxyz5678" and the same data size.
    // The 16-byte value does not fit there and goes to the end, at offset 16, for 32 bytes in
    // total.
    store.Put(Val{4, "wxyz"}, 0, 0);
    EXPECT_EQ(16u, store.DataSize());
    store.Put(Val{16, "0123456789abcdef"}, 0, 0);
    EXPECT_EQ(32u, store.DataSize());
    const std::vector<unsigned char> image = SaveAll(store);
    // The image has 8 bytes of header, 8 bytes for each of the two cells, and the 32 data bytes.
    EXPECT_EQ(8u + 16u + 32u, image.size());
    // The overwritten bytes stay in the image.
    EXPECT_NE(image.end(), std::search(image.begin(), image.end(), (const unsigned char*)"wxyz5678",
                                       (const unsigned char*)"wxyz5678" + 8));
    vals = MapAll(store);
    EXPECT_EQ(16, vals[0].leng);
    EXPECT_EQ(0, memcmp("0123456789abcdef", vals[0].data, 16));
    EXPECT_EQ(16, (const char*)vals[0].data - (const char*)vals[1].data);
}

TEST(RowStore, UnwrittenCellsAreNullAndSaveLoadRoundTrips)
{
    RowStore store(2, {});
    // Both values go to row 2, so the four cells of rows 0 and 1 come into being without ever
    // being written. These have a negative length, while the empty string in cell 5 keeps length
    // 0.
    store.Put(Val{2, "hi"}, 0, 2);
    store.Put(Val{0, ""}, 1, 2);
    EXPECT_EQ(6u, store.CellCount());
    const std::vector<Val> vals = MapAll(store);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(0, vals[i].leng);
    EXPECT_EQ(2, vals[4].leng);
    EXPECT_EQ(0, vals[5].leng);

    const std::vector<unsigned char> image = SaveAll(store);
    RowStore copy(2, {});
    EXPECT_EQ(image.size(), copy.Load(image.data(), (uint32_t)image.size()));
    const std::vector<Val> again = MapAll(copy);
    ASSERT_EQ(vals.size(), again.size());
    for (size_t i = 0; i < vals.size(); ++i) {
        EXPECT_EQ(vals[i].leng, again[i].leng);
        if (vals[i].leng > 0) {
            EXPECT_EQ(0, memcmp(vals[i].data, again[i].data, (size_t)vals[i].leng));
        }
    }
    // Saving the loaded copy must reproduce the image byte for byte, not just equal values.
    EXPECT_EQ(image, SaveAll(copy));
}

TEST(RowStore, TruncatedAndGarbledImagesAreRefused)
{
    RowStore store(2, {4});
    store.Put(Val{4, "abcd"}, 0, 0);
    store.Put(Val{5, "efghi"}, 1, 1);
    const std::vector<unsigned char> image = SaveAll(store);
    RowStore target(2, {4});
    // Every proper prefix of the image is tried, from no bytes to one short. The store gets a
    // value before each try, so the zero counts show that a refused Load empties it instead of
    // keeping the old contents.
    for (uint32_t length = 0; length < image.size(); ++length) {
        target.Put(Val{1, "z"}, 0, 0);
        EXPECT_EQ(0u, target.Load(image.data(), length)) << length;
        EXPECT_EQ(0u, target.CellCount());
        EXPECT_EQ(0u, target.DataSize());
    }
    // Each entry overwrites four bytes of an intact image. Offsets 0 and 4 are in the header and 8
    // starts cell 0; 4 + 8 * 4 = 36 and 4 + 8 * 3 = 28 are the second halves of cell 3 and of cell
    // 2, which was never written.
    struct Garble {
        size_t at;
        uint32_t value;
    } garbles[] = {{0, 0xFFFFFFFFu}, {0, 0x20000000u}, {4, 100}, {8, 50}, {4 + 8 * 4, 0xFFFFFFF0u}, {4 + 8 * 3, 7}};
    for (const Garble& g : garbles) {
        std::vector<unsigned char> bad = image;
        memcpy(bad.data() + g.at, &g.value, 4);
        EXPECT_EQ(0u, target.Load(bad.data(), (uint32_t)bad.size())) << g.at;
        EXPECT_EQ(0u, target.CellCount());
    }
    // After all those refusals the same store still accepts the intact image.
    EXPECT_EQ(image.size(), target.Load(image.data(), (uint32_t)image.size()));
}

TEST(RowStoreDeath, BrokenPreconditionsStop)
{
    EXPECT_DEATH(RowStore(0, {}), "failed: colCount > 0");
    EXPECT_DEATH(RowStore(1, {1, 1}), "failed: alignCount <= colCount");
    EXPECT_DEATH(RowStore(2, {3}), "failed:");
    RowStore store(2, {});
    // A null pointer is stopped only when the length is positive. The bars are escaped because the
    // message is matched as a regular expression.
    EXPECT_DEATH(store.Put(Val{2, nullptr}, 0, 0), "failed: val.leng <= 0 \\|\\| val.data != NULL");
    EXPECT_DEATH(store.Put(Val{1, "a"}, 2, 0), "failed: col < _colCount");
}

// Each test gets its own temporary directory with one file path in it; the file itself exists only
// once a test creates it.
class TabFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // string literal.
        char dir[] = "/tmp/tabfileXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
        m_path = m_dir + "/t.tab";
    }
    void TearDown() override
    {
        // The file has to go first, because rmdir removes only empty directories.
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    std::string Read() const
    {
        std::string text;
        FILE* f = fopen(m_path.c_str(), "rb");
        char buf[4096];
        size_t n;
        // Appending by length keeps zero bytes, so a stray one in the file would show up in the
        // comparison.
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        fclose(f);
        return text;
    }
    void Write(const std::string& in_text) const
    {
        FILE* f = fopen(m_path.c_str(), "wb");
        fwrite(in_text.data(), 1, in_text.size(), f);
        fclose(f);
    }

    std::string m_dir;
    std::string m_path;
};

TEST_F(TabFileTest, HeaderLinesNullsAndRoundTrip)
{
    const unsigned char formats[] = {1, 3, 0};
    tabfile* tf = tabfile_create(m_path.c_str(), 3, formats);
    ASSERT_NE(nullptr, tf);
    // The caller's buffer ends right after each value: nothing is written past it.
    std::vector<char> ab = {'a', 'b'};
    std::vector<char> withZero = {'c', 0, 'd'};
    // A negative length means NULL, which is written as the character \a. A value stops at its
    // first zero byte, so the third one is written as "c" although its length says 3.
    const val_s row[3] = {{ab.data(), 2}, {nullptr, -1}, {withZero.data(), 3}};
    const val_s sized[3] = {{"ab", 2}, {nullptr, -1}, {"c", 1}};
    // That is 2 for "ab", 1 for the NULL mark, 1 for "c", two tabs and the newline.
    EXPECT_EQ(7u, tabfile_size(tf, sized));
    tabfile_put(tf, row);
    const val_s row2[3] = {{"x", 1}, {"", 0}, {"long value", 10}};
    tabfile_put(tf, row2);
    tabfile_close(tf);
    EXPECT_EQ(std::string("1\t3\t0\nab\t\a\tc\nx\t\tlong value\n"), Read());

    tf = tabfile_open(m_path.c_str(), 0, nullptr);
    ASSERT_NE(nullptr, tf);
    EXPECT_EQ(3u, tabfile_cols(tf));
    EXPECT_EQ(0, memcmp(formats, tabfile_formats(tf), 3));
    val_s out[3];
    ASSERT_EQ(1, tabfile_map(tf, out));
    EXPECT_EQ(std::string("ab"), std::string((const char*)out[0].addr, (size_t)out[0].leng));
    EXPECT_EQ(-1, out[1].leng);
    EXPECT_EQ(1, out[2].leng);
    ASSERT_EQ(1, tabfile_map(tf, out));
    // The two tabs in a row come back as an empty value of length 0, distinct from the NULL of the
    // line before.
    EXPECT_EQ(1, out[0].leng);
    EXPECT_EQ(0, out[1].leng);
    EXPECT_EQ(10, out[2].leng);
    EXPECT_EQ(0, tabfile_map(tf, out));

    EXPECT_NE(std::string::npos, Captured([tf](FILE* out) { tabfile_dump(tf, out); }).find(" { ncols=3 1 3 0 }\n"));

    // With formats given the header is read as data.
    tabfile_rewind(tf);
    tabfile_close(tf);
    tf = tabfile_open(m_path.c_str(), 3, formats);
    ASSERT_NE(nullptr, tf);
    // The first line is now the header text "1\t3\t0", returned as three one-character values.
    ASSERT_EQ(1, tabfile_map(tf, out));
    EXPECT_EQ(std::string("1"), std::string((const char*)out[0].addr, 1));
    EXPECT_EQ(1, out[2].leng);  // "0" is a value, not NULL
    tabfile_close(tf);
}

TEST_F(TabFileTest, ShortEmptyAndOverlongLinesAreRefused)
{
    EXPECT_EQ(nullptr, tabfile_open((m_dir + "/missing").c_str(), 0, nullptr));
    Write("");
    // Without formats the columns come from the header line, and an empty file has none.
    EXPECT_EQ(nullptr, tabfile_open(m_path.c_str(), 0, nullptr));

    std::string overlong(12000, 'q');
    // The header gives two columns. The lines after it have three fields, one field, 12002
    // characters, two good fields, and 9997 + 1 + 1 characters, which with the newline makes
    // 10000.
    Write("1\t2\nab\t\a\tc\nonly\n" + overlong + "\t" + "z\nnext\tline\n" + std::string(9997, 'w') + "\tv\n");
    tabfile* tf = tabfile_open(m_path.c_str(), 0, nullptr);
    ASSERT_NE(nullptr, tf);
    val_s out[2];
    // The third field of this line is ignored; having more fields than columns is no reason to
    // refuse it.
    ASSERT_EQ(1, tabfile_map(tf, out));
    EXPECT_EQ(2, out[0].leng);
    EXPECT_EQ(-1, out[1].leng);
    // Zero stands for a refused line as well as for the end of the file, so it does not mean that
    // reading is over. Fields read before the refusal are already stored in out.
    EXPECT_EQ(0, tabfile_map(tf, out));  // "only": one field short
    EXPECT_EQ(4, out[0].leng);
    EXPECT_EQ(0, tabfile_map(tf, out));  // over-long: refused, its rest skipped
    ASSERT_EQ(1, tabfile_map(tf, out));
    EXPECT_EQ(std::string("next"), std::string((const char*)out[0].addr, (size_t)out[0].leng));
    EXPECT_EQ(0, tabfile_map(tf, out));  // 10,000 characters: refused too
    EXPECT_EQ(0, tabfile_map(tf, out));
    tabfile_close(tf);
    // Closing a null file is allowed.
    tabfile_close(nullptr);
    // A column count without formats is stopped: the two are given together or not at all.
    EXPECT_DEATH(tabfile_open(m_path.c_str(), 2, nullptr), "failed: !formats && !ncols");
}

}  // namespace

// Row forms: the worked example, narrow and wide rows, header sizes, NULL and
// empty values, and aligned placement for random alignment lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SlickTestUtil.h"
#include "rowform.h"

namespace {

std::string Dump(const rowform* in_form)
{
    return Captured([in_form](FILE* out) { rowform_dump(in_form, out); });
}

// An 8-aligned buffer for one image.
struct Image {
    explicit Image(uint32_t in_size) : bytes((in_size + 7) / 8 + 1) {}
    unsigned char* data() { return (unsigned char*)bytes.data(); }
    std::vector<uint64_t> bytes;
};

TEST(RowForm, WorkedExample)
{
    const unsigned char aligns[] = {1, 8, 4};
    Talvik::RowForm holder(rowform_create(3, aligns));
    const rowform* f = holder.Get();
    EXPECT_EQ(8u, rowform_aligned(f));
    EXPECT_EQ(3u, rowform_cols(f));
    EXPECT_EQ(4u, f->_offends_at);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0}), std::vector<uint32_t>(f->_ordered, f->_ordered + 3));
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), std::vector<uint32_t>(f->_positions, f->_positions + 3));

    const char eight[] = "12345678";
    const val_s vals[3] = {{"abc", 3}, {eight, 8}, {nullptr, -1}};
    ASSERT_EQ(19u, rowform_size(f, vals));
    Image img(19);
    const val_s dst = {img.data(), 19};
    EXPECT_EQ(19u, rowform_put(f, vals, &dst));
    const unsigned char expected[19] = {0, 0x04, 0, 0, 16, 16, 19, 0, '1', '2', '3', '4',
                                        '5', '6', '7', '8', 'a', 'b', 'c'};
    EXPECT_EQ(0, memcmp(expected, img.data(), 19));

    val_s out[3] = {};
    EXPECT_EQ(19u, rowform_map(f, out, img.data()));
    EXPECT_EQ(3, out[0].leng);
    EXPECT_EQ(0, memcmp("abc", out[0].addr, 3));
    EXPECT_EQ(8, out[1].leng);
    EXPECT_EQ(img.data() + 8, out[1].addr);
    EXPECT_EQ(-1, out[2].leng);
    for (uint32_t c = 0; c < 3; ++c) {
        const val_s one = rowform_val(f, img.data(), c);
        EXPECT_EQ(out[c].leng, one.leng);
        if (one.leng >= 0) {
            EXPECT_EQ(out[c].addr, one.addr);
        }
    }
    EXPECT_EQ(19u, rowform_leng(f, img.data(), 0));
    EXPECT_EQ(0u, rowform_leng(f, img.data(), 6));
    EXPECT_EQ(19u, rowform_leng(f, img.data(), 7));

    const std::string dump = Dump(f);
    EXPECT_EQ(0u, dump.find("ROWFORM 0x"));
    EXPECT_NE(std::string::npos, dump.find(" { ncols=3 align=8 offends_at=4 ordered=[1 2 0] }\n"));
}

TEST(RowForm, NoColumnsAllNullAndEmptyValues)
{
    Talvik::RowForm none(rowform_create(0, nullptr));
    EXPECT_EQ(4u, rowform_size(none.Get(), nullptr));
    Image img(4);
    memset(img.data(), 0xEE, 8);
    const val_s dst = {img.data(), 4};
    EXPECT_EQ(4u, rowform_put(none.Get(), nullptr, &dst));
    EXPECT_EQ(0u, *(uint32_t*)img.data());
    EXPECT_EQ(4u, rowform_map(none.Get(), nullptr, img.data()));
    EXPECT_EQ(1u, rowform_aligned(none.Get()));
    EXPECT_EQ(std::string::npos, Dump(none.Get()).find("ordered"));

    Talvik::RowForm f(rowform_create(3, nullptr));
    const val_s nulls[3] = {{nullptr, -1}, {nullptr, -1}, {nullptr, -1}};
    ASSERT_EQ(7u, rowform_size(f.Get(), nulls));
    Image img2(7);
    const val_s dst2 = {img2.data(), 7};
    rowform_put(f.Get(), nulls, &dst2);
    EXPECT_EQ(0x07, img2.data()[1]);
    EXPECT_EQ(0, memcmp("\x07\x07\x07", img2.data() + 4, 3));
    val_s out[3];
    EXPECT_EQ(7u, rowform_map(f.Get(), out, img2.data()));
    for (const val_s& v : out)
        EXPECT_EQ(-1, v.leng);

    const val_s empties[3] = {{"x", 1}, {"", 0}, {"yz", 2}};
    ASSERT_EQ(10u, rowform_size(f.Get(), empties));
    Image img3(10);
    const val_s dst3 = {img3.data(), 10};
    rowform_put(f.Get(), empties, &dst3);
    EXPECT_EQ(0, img3.data()[1]);
    EXPECT_EQ(0, memcmp("\x08\x08\x0a", img3.data() + 4, 3));
    rowform_map(f.Get(), out, img3.data());
    EXPECT_EQ(0, out[1].leng);
    EXPECT_EQ(2, out[2].leng);
    EXPECT_EQ(0, memcmp("yz", out[2].addr, 2));
}

TEST(RowForm, NarrowUpTo255BytesThenWide)
{
    Talvik::RowForm f(rowform_create(2, nullptr));
    // Header 4 + 2 entries = 6; values fill up to 255.
    std::string a(100, 'a');
    for (const uint32_t total : {255u, 256u}) {
        std::string b(total - 6 - a.size(), 'b');
        const val_s vals[2] = {{a.data(), (int32_t)a.size()}, {b.data(), (int32_t)b.size()}};
        const uint32_t size = rowform_size(f.Get(), vals);
        EXPECT_EQ(total == 255 ? 255u : 256u + 6u, size);
        Image img(size);
        const val_s dst = {img.data(), (int32_t)size};
        EXPECT_EQ(size, rowform_put(f.Get(), vals, &dst));
        EXPECT_EQ(total == 255 ? 0 : 1, img.data()[0]);
        val_s out[2];
        EXPECT_EQ(size, rowform_map(f.Get(), out, img.data()));
        EXPECT_EQ(0, memcmp(b.data(), out[1].addr, b.size()));
        EXPECT_EQ((int32_t)b.size(), rowform_val(f.Get(), img.data(), 1).leng);
        EXPECT_EQ(size, rowform_leng(f.Get(), img.data(), size));
    }
}

TEST(RowForm, HeaderSizeByColumnCount)
{
    for (const auto& c : {std::make_pair(1u, 4u), std::make_pair(24u, 4u), std::make_pair(25u, 8u),
                          std::make_pair(56u, 8u), std::make_pair(57u, 12u)}) {
        Talvik::RowForm f(rowform_create(c.first, nullptr));
        EXPECT_EQ(c.second, f.Get()->_offends_at) << c.first;
    }
    // Column 24's null bit is bit 0 of byte 4.
    Talvik::RowForm f(rowform_create(25, nullptr));
    std::vector<val_s> vals(25, val_s{"v", 1});
    vals[24] = {nullptr, -1};
    const uint32_t size = rowform_size(f.Get(), vals.data());
    Image img(size);
    const val_s dst = {img.data(), (int32_t)size};
    rowform_put(f.Get(), vals.data(), &dst);
    EXPECT_EQ(1, img.data()[4]);
    EXPECT_EQ(-1, rowform_val(f.Get(), img.data(), 24).leng);
    EXPECT_EQ(1, rowform_val(f.Get(), img.data(), 23).leng);
}

TEST(RowForm, RandomAlignmentsPlaceFixedValuesAligned)
{
    std::mt19937 rng(73);
    const unsigned char choices[] = {1, 2, 4, 8};
    for (int round = 0; round < 300; ++round) {
        const uint32_t ncols = rng() % 40;
        std::vector<unsigned char> aligns(ncols);
        std::vector<std::string> texts(ncols);
        std::vector<val_s> vals(ncols);
        for (uint32_t c = 0; c < ncols; ++c) {
            aligns[c] = choices[rng() % 4];
            const uint32_t kind = rng() % 5;
            if (kind == 0) {
                vals[c] = {nullptr, -1};
                continue;
            }
            // Fixed-size values of aligned columns are a multiple of the alignment.
            const uint32_t length = aligns[c] > 1 ? aligns[c] * (rng() % 3) : rng() % 300;
            texts[c].resize(length);
            for (char& ch : texts[c])
                ch = (char)rng();
            vals[c] = {texts[c].data(), (int32_t)length};
        }
        Talvik::RowForm f(rowform_create(ncols, aligns.data()));
        const uint32_t size = rowform_size(f.Get(), vals.data());
        Image img(size);
        const val_s dst = {img.data(), (int32_t)size};
        ASSERT_EQ(size, rowform_put(f.Get(), vals.data(), &dst));
        std::vector<val_s> out(ncols);
        ASSERT_EQ(size, rowform_map(f.Get(), out.data(), img.data()));
        for (uint32_t c = 0; c < ncols; ++c) {
            ASSERT_EQ(vals[c].leng, out[c].leng) << round << ":" << c;
            if (vals[c].leng > 0) {
                EXPECT_EQ(0, memcmp(vals[c].addr, out[c].addr, (size_t)vals[c].leng));
                EXPECT_EQ(0u, (uintptr_t)out[c].addr % aligns[c]) << round << ":" << c;
            }
        }
    }
}

TEST(RowFormDeath, BrokenPreconditionsStop)
{
    Talvik::RowForm f(rowform_create(1, nullptr));
    const val_s vals[1] = {{"abc", 3}};
    Image img(16);
    const val_s wrong = {img.data(), 9};
    EXPECT_DEATH(rowform_put(f.Get(), vals, &wrong), "failed: dstval->leng == \\(int\\)rowform_size");
    const unsigned char aligns[] = {8};
    Talvik::RowForm g(rowform_create(1, aligns));
    EXPECT_DEATH(rowform_map(g.Get(), nullptr, img.data() + 1), "failed: !__ALIGNED");
    const unsigned char bad[] = {3};
    EXPECT_DEATH(rowform_create(1, bad), "failed:");
}

}  // namespace

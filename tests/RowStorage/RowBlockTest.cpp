// Row blocks: appending, compressed and uncompressed cells read whole and in
// pieces, images handed to and taken back from a swap device, and damaged
// images.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <random>

#include "DSIException.h"
#include "RowBlock.h"
#include "RowProperties.h"
#include "RowStorageFixture.h"
#include "Slick/slick.h"
#include "SupportException.h"

namespace {

using namespace rowstorage;
using namespace Talvik;
using DSI::RowBlock;
using DSI::RowBlockProperties;

// Writes cells into row blocks and reads them back to compare. Data goes in through PrepareWrite,
// Update with the first row's number, then AppendRow and WriteData for each row. A compressed
// block needs Serialize before its image can be taken with GetBuffer; a block filled from an image
// needs Update with the row range, then PrepareRead, before RetrieveData. The helpers generate,
// store and check rows in the column order of kMixed, while the narrower tests build small layouts
// whose limits can be worked out by hand. The encoder moves between blocks with TransferSlick and
// carries the row limit along.
const std::vector<Col> kMixed = {
    {SQL_INTEGER},        {SQL_BIT},       {SQL_REAL},           {SQL_DOUBLE},
    {SQL_NUMERIC},        {SQL_TYPE_DATE}, {SQL_TYPE_TIMESTAMP}, {SQL_GUID},
    {SQL_INTERVAL_DAY_TO_SECOND}, {SQL_VARCHAR, 40}, {SQL_WVARCHAR, 10, false, Support::ENC_UTF_16LE},
    {SQL_VARBINARY, 16},  {SQL_BIGINT},    {SQL_TINYINT},        {SQL_SMALLINT},
    {SQL_TYPE_TIME}};

// The expected content of one cell; when null is set, bytes stays empty and is not compared.
struct Cell {
    bool null;
    std::string bytes;
};

// Values for every column: fixed types at their full width, variable ones of
// any length up to the capacity; NULLs, empty values and repeats included.
std::vector<std::vector<Cell>> MakeRows(const RowBlockProperties& in_layout, uint32_t in_rows,
                                        uint32_t in_seed)
{
    // A fixed seed per call keeps the rows the same from run to run.
    std::mt19937 rng(in_seed);
    const auto& cells = in_layout.GetColumnProperties();
    std::vector<std::vector<Cell>> rows(in_rows, std::vector<Cell>(cells.size()));
    for (uint32_t r = 0; r < in_rows; ++r)
        for (size_t c = 0; c < cells.size(); ++c) {
            Cell& cell = rows[r][c];
            // NULLs run diagonally: row 0 has them in columns 3 and 10, row 1 in columns 2 and 9.
            // Seven consecutive rows give each column exactly one.
            cell.null = (r + c) % 7 == 3;
            if (cell.null)
                continue;
            // A compressed layout's width is the value alone. An uncompressed one adds a 4-byte
            // indicator and, for variable types, a 4-byte length: VARCHAR(40) is 48 wide there,
            // and both branches give 40.
            uint32_t cap = in_layout.IsUsingCompression()
                               ? cells[c].m_width
                               : cells[c].m_width - (cells[c].m_hasLength ? 8 : 4);
            // The + 1 lets a value fill its cell exactly. Rows 0, 5, 10 and so on get empty
            // variable values; fixed types must have their full width.
            uint32_t len = cells[c].m_hasLength ? (r % 5 == 0 ? 0 : rng() % (cap + 1)) : cap;
            cell.bytes.resize(len);
            for (char& b : cell.bytes)
                b = (r % 3 == 0) ? (char)('a' + c) : (char)rng();
        }
    return rows;
}

// Stores in_rows as rows in_start, in_start + 1 and so on, and leaves the block in its writing
// state, so the caller still has to serialize a compressed block and prepare it for reading. A
// NULL goes in as a null pointer; an empty value keeps its string's non-null pointer, which is
// what tells the two apart.
void Fill(RowBlock& io_block, const std::vector<std::vector<Cell>>& in_rows, uint64_t in_start)
{
    io_block.PrepareWrite();
    // The count is 0 because no row has been appended yet.
    io_block.Update(in_start, 0);
    for (const auto& row : in_rows) {
        ASSERT_TRUE(io_block.AppendRow());
        for (size_t c = 0; c < row.size(); ++c)
            io_block.WriteData((uint16_t)c, row[c].null ? nullptr : row[c].bytes.data(),
                               (uint32_t)row[c].bytes.size());
    }
}

// Joins the pieces of one cell until RetrieveData reports that nothing is left. in_piece is the
// most bytes wanted per call, -1 the whole value. NULL and an empty value both return "", so
// callers must look at *out_null as well.
std::string Read(RowBlock& io_block, uint64_t in_row, uint16_t in_col, const Col& in_type,
                 bool* out_null, int32_t in_piece = -1)
{
    Holder h(in_type.sqlType, in_type.size);
    std::string all;
    int32_t offset = 0;
    for (;;) {
        bool more = io_block.RetrieveData(in_row, in_col, h.data.Get(), offset, in_piece);
        *out_null = h.data->IsNull();
        if (*out_null)
            return "";
        std::string part = h.Bytes();
        all += part;
        // Advances by the bytes delivered, not by in_piece: fixed types come whole, and a last
        // piece can be shorter.
        offset += (int32_t)part.size();
        if (!more)
            return all;
    }
}

// Takes each cell's type from kMixed by column index, so the block's layout must have been built
// from kMixed too. The NULL flags are compared first, since the bytes mean nothing for a NULL.
void ExpectRows(RowBlock& io_block, const std::vector<std::vector<Cell>>& in_rows,
                uint64_t in_start, int32_t in_piece)
{
    for (size_t r = 0; r < in_rows.size(); ++r)
        for (size_t c = 0; c < kMixed.size(); ++c) {
            bool isNull = false;
            std::string got = Read(io_block, in_start + r, (uint16_t)c, kMixed[c], &isNull, in_piece);
            ASSERT_EQ(in_rows[r][c].null, isNull) << "row " << r << " col " << c;
            if (!isNull) {
                ASSERT_EQ(in_rows[r][c].bytes, got) << "row " << r << " col " << c;
            }
        }
}

TEST(RowBlock, CompressedAndUncompressedGiveTheSameCells)
{
    auto cols = MakeColumns(kMixed);
    RowBlockProperties plainLayout(cols.Get(), nullptr, 256, 64 * 1024, false);
    RowBlockProperties packedLayout(cols.Get(), nullptr, 256, 64 * 1024, true);
    // One set of rows serves both layouts, because a column's capacity is the same in either.
    auto rows = MakeRows(plainLayout, 40, 1);

    RowBlock plain(&plainLayout);
    Fill(plain, rows, 100);
    plain.PrepareRead();
    ExpectRows(plain, rows, 100, -1);
    // In pieces of 3 a full 16-byte VARBINARY takes six calls, the last for a single byte.
    ExpectRows(plain, rows, 100, 3);

    RowBlock packed(&packedLayout);
    Fill(packed, rows, 100);
    packed.Serialize();
    // Hand the image on as a swap device would, into a fresh block.
    int64_t length = -1;
    // A length of -1 asks for the image's size, which comes back in the same variable. A size
    // passed in, as for the fresh block below, sets the image's size instead.
    unsigned char* image = packed.GetBuffer(length);
    ASSERT_GT(length, 0);
    // The copy keeps the new block from depending on memory that belongs to the old one.
    std::vector<unsigned char> saved(image, image + length);
    RowBlock back(&packedLayout);
    int64_t stored = (int64_t)saved.size();
    memcpy(back.GetBuffer(stored), saved.data(), saved.size());
    // The start row and the count have to be stated before PrepareRead; the reading block was
    // never told them otherwise.
    back.Update(100, 40);
    back.PrepareRead();
    ASSERT_TRUE(back.IsReadable());
    ExpectRows(back, rows, 100, -1);
    ExpectRows(back, rows, 100, 3);
}

TEST(RowBlock, UncompressedBlocksRefuseRowsBeyondTheirLimit)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}, {SQL_BIT}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 1000, false);
    RowBlock block(&layout);
    block.PrepareWrite();
    // A row takes 36 bytes (cells at 0, 8 and 28, rounded up), and 1000 / 36 leaves room for 27
    // rows.
    for (int i = 0; i < 27; ++i)
        ASSERT_TRUE(block.AppendRow());
    EXPECT_FALSE(block.AppendRow());
    // A refused append changes nothing, so asking again is refused again until Reset empties the
    // block.
    EXPECT_FALSE(block.AppendRow());
    block.Reset();
    EXPECT_TRUE(block.AppendRow());
}

TEST(RowBlock, StoredUncompressedRowsAreValidatedOnUpdate)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 1000, false);
    RowBlock block(&layout);
    int64_t length = 0;
    // An uncompressed block ignores the 0 passed in and reports its full size: rows of 28 bytes,
    // 35 to a block, make 980.
    unsigned char* image = block.GetBuffer(length);
    ASSERT_EQ((int64_t)layout.GetMaxBlockSize(), length);
    image[0] = 1;
    block.Update(0, 2);
    // Row 1 starts at byte 28, its VARCHAR cell 8 further on and the length word 4 into the cell,
    // so this is byte 40. Capacity is 10, hence 11 is one too many.
    image[layout.GetMaxRowSize() + layout.GetColumnProperties()[1].m_offset + 4] = 11;  // length 11
    EXPECT_THROW(block.Update(0, 2), DSI::DSIException);
    // With a count of 1 only row 0 is checked, so the bad length in row 1 goes unnoticed.
    block.Update(0, 1);
    // An indicator may be 0 or 1; any other value makes the row invalid.
    image[0] = 7;
    EXPECT_THROW(block.Update(0, 1), DSI::DSIException);
    // More rows than the block holds cannot be valid either.
    image[0] = 0;
    // The block holds 35 rows, so this asks for 36.
    EXPECT_THROW(block.Update(0, layout.GetRowsPerBlock() + 1), DSI::DSIException);
}

// An uncompressed block can be read between writes, without PrepareRead. WriteData goes to the row
// appended last, so filling row 1 must leave row 0 as it was.
TEST(RowBlock, ReadsRowZeroWhileStillWriting)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 1000, false);
    RowBlock block(&layout);
    block.PrepareWrite();
    block.Update(0, 0);
    ASSERT_TRUE(block.AppendRow());
    int32_t v = 5;
    block.WriteData(0, &v, 4);
    block.WriteData(1, "abc", 3);
    bool isNull;
    EXPECT_EQ("abc", Read(block, 0, 1, {SQL_VARCHAR, 10}, &isNull));
    ASSERT_TRUE(block.AppendRow());
    block.WriteData(1, "xyz", 3);
    EXPECT_EQ("abc", Read(block, 0, 1, {SQL_VARCHAR, 10}, &isNull));
    EXPECT_EQ("xyz", Read(block, 1, 1, {SQL_VARCHAR, 10}, &isNull));
    // Row 2 was never appended. The next two lines name a column past the last one and a value one
    // byte over the capacity, which raise a different exception type.
    EXPECT_THROW(Read(block, 2, 1, {SQL_VARCHAR, 10}, &isNull), Support::InvalidArgumentException);
    EXPECT_THROW(block.WriteData(2, &v, 4), DSI::DSIException);
    EXPECT_THROW(block.WriteData(1, "01234567890", 11), DSI::DSIException);
}

TEST(RowBlock, CompressedLimitsFollowTheLayoutAndTheEncoder)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}, {SQL_BIT}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 1000, true);
    RowBlock first(&layout);
    first.PrepareWrite();
    // Compressed rows have no indicators, lengths or padding: 4 + 10 + 1 is 15 bytes, and 1000 /
    // 15 gives 66.
    EXPECT_EQ(66u, first.GetWritableRows());
    // Here 10 / 15 would give 0, but a block must accept at least one row.
    RowBlockProperties tiny(cols.Get(), nullptr, 256, 10, true);
    RowBlock one(&tiny);
    one.PrepareWrite();
    EXPECT_EQ(1u, one.GetWritableRows());

    // A block that stopped at 40 of its 66 rows passes its limit on.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(first.AppendRow());
    first.Serialize();
    RowBlock second(&layout);
    // The encoder moves rather than being shared: the receiver is writable at once, without
    // PrepareWrite, and the giver no longer is.
    second.TransferSlick(first);
    EXPECT_TRUE(second.IsWritable());
    EXPECT_FALSE(first.IsWritable());
    EXPECT_EQ(66u, second.GetWritableRows());

    // A full block moves the limit half way towards what fills the block.
    int32_t v = 7;
    for (int i = 0; i < 66; ++i) {
        ASSERT_TRUE(second.AppendRow());
        second.WriteData(0, &v, 4);
        second.WriteData(1, "abcdefghij", 10);
    }
    EXPECT_FALSE(second.AppendRow());
    uint types[] = {I32, ETC, U08};
    // A second encoder fed with the same values gives the memory figure that the block's own
    // encoder should arrive at, so the expected limit needs no fixed number.
    enslick* twin = enslick_create(3, types, 0);
    byte bit = 0;
    for (int i = 0; i < 66; ++i) {
        enslick_putval(twin, 0, &v, 4);
        enslick_putval(twin, 1, "abcdefghij", 10);
        // The block's BIT column was never written; the twin matches that with a length of -1.
        enslick_putval(twin, 2, &bit, -1);
    }
    // Has to be read before the encoder is destroyed.
    double M = (double)enslick_mem(twin);
    enslick_destroy(twin);
    second.Serialize();
    RowBlock third(&layout);
    third.TransferSlick(second);
    // The new limit is the mean of the old one and the rows that would fill 1000 bytes at this
    // density, cut to a whole number. If M were 500, 66 rows would scale to 132 and the limit
    // would become 99.
    EXPECT_EQ((uint32_t)((66 + 66 * 1000.0 / M) / 2), third.GetWritableRows());
}

TEST(RowBlock, UnwrittenColumnsAndEmptyValuesReadBack)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}});
    // Both storage forms must give the same answers for empty, NULL and out-of-range reads.
    for (bool compressed : {false, true}) {
        RowBlockProperties layout(cols.Get(), nullptr, 256, 1000, compressed);
        RowBlock block(&layout);
        block.PrepareWrite();
        block.Update(10, 0);
        int32_t v = 3;
        ASSERT_TRUE(block.AppendRow());
        block.WriteData(0, &v, 4);
        block.WriteData(1, "", 0);
        ASSERT_TRUE(block.AppendRow());
        block.WriteData(0, &v, 4);  // column 1 not written in the last row
        // Serialize turns the unwritten cell into a NULL. The uncompressed branch writes the NULL
        // itself.
        if (compressed)
            block.Serialize();
        else
            block.WriteData(1, nullptr, 0);
        block.PrepareRead();
        // Starts as true so that the check for false proves the read has set it.
        bool isNull = true;
        EXPECT_EQ("", Read(block, 10, 1, {SQL_VARCHAR, 10}, &isNull));
        EXPECT_FALSE(isNull);
        Read(block, 11, 1, {SQL_VARCHAR, 10}, &isNull);
        EXPECT_TRUE(isNull);
        // The block holds rows 10 and 11, so 9 and 12 lie just outside on either side; a missing
        // target for the data is refused in the same way.
        EXPECT_THROW(Read(block, 9, 0, {SQL_INTEGER}, &isNull), Support::InvalidArgumentException);
        EXPECT_THROW(Read(block, 12, 0, {SQL_INTEGER}, &isNull), Support::InvalidArgumentException);
        EXPECT_THROW(block.RetrieveData(10, 0, nullptr, 0, -1), Support::InvalidArgumentException);
    }
}

TEST(RowBlock, ImagesAndPrepareReadFailures)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 1000, true);
    RowBlock empty(&layout);
    // A compressed block that was never prepared for writing has neither an encoder nor an image,
    // so both calls fail on its state.
    EXPECT_THROW(empty.PrepareRead(), Support::InvalidOperationException);
    EXPECT_THROW(empty.Serialize(), Support::InvalidOperationException);

    RowBlock block(&layout);
    block.PrepareWrite();
    int32_t v = 9;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(block.AppendRow());
        block.WriteData(0, &v, 4);
        block.WriteData(1, "hello", 5);
    }
    block.Serialize();
    int64_t length = -1;
    unsigned char* image = block.GetBuffer(length);
    std::vector<unsigned char> saved(image, image + length);
    // A length of 0 or more replaces the stored one, as the query with -1 then shows. The image
    // was copied beforehand because its size is lost here.
    int64_t seven = 7;
    EXPECT_NE(nullptr, block.GetBuffer(seven));
    length = -1;
    block.GetBuffer(length);
    EXPECT_EQ(7, length);

    // A damaged image, or one of another row count, is refused and leaves no reader.
    RowBlock back(&layout);
    int64_t n = (int64_t)saved.size();
    memcpy(back.GetBuffer(n), saved.data(), saved.size());
    back.GetBuffer(n)[saved.size() - 1] ^= 0x01;  // a value byte: still loads
    // The image holds 3 rows, so a claim of 4 must be refused.
    back.Update(0, 4);
    try {
        back.PrepareRead();
        FAIL();
    } catch (const DSI::DSIException& e) {
        EXPECT_EQ("InvalidTemporaryTableData",
                  e.GetMessageKeyOrText().GetAsAnsiString(Support::ENC_UTF_8));
    }
    EXPECT_FALSE(back.IsReadable());
    // The failure is not final: with the right count the same buffer loads, changed value byte
    // included, because a changed value alone is not detected.
    back.Update(0, 3);
    back.PrepareRead();
    EXPECT_TRUE(back.IsReadable());
}

TEST(RowBlock, DamagedImagesFailPrepareReadOrReadBack)
{
    auto cols = MakeColumns(kMixed);
    RowBlockProperties layout(cols.Get(), nullptr, 256, 64 * 1024, true);
    auto rows = MakeRows(layout, 6, 9);
    RowBlock block(&layout);
    Fill(block, rows, 0);
    block.Serialize();
    int64_t length = -1;
    unsigned char* image = block.GetBuffer(length);
    std::vector<unsigned char> saved(image, image + length);
    // Loads one damaged image and accepts two outcomes: PrepareRead throws a DSIException and
    // leaves no reader, or each cell can be read to its end. Values are not compared, since damage
    // may change them; another exception type, or one thrown while reading, fails the test.
    auto attempt = [&](const std::vector<unsigned char>& in_image) {
        RowBlock b(&layout);
        int64_t n = (int64_t)in_image.size();
        if (n == 0)
            return;
        memcpy(b.GetBuffer(n), in_image.data(), in_image.size());
        b.Update(0, 6);
        try {
            b.PrepareRead();
        } catch (const DSI::DSIException&) {
            EXPECT_FALSE(b.IsReadable());
            return;
        }
        for (uint64_t r = 0; r < 6; ++r)
            for (size_t c = 0; c < kMixed.size(); ++c) {
                bool isNull;
                Read(b, r, (uint16_t)c, kMixed[c], &isNull);
            }
    };
    // Tries each truncation, from one byte up to one byte short of the full image.
    for (size_t len = 1; len < saved.size(); ++len)
        attempt(std::vector<unsigned char>(saved.begin(), saved.begin() + len));
    for (size_t i = 0; i < saved.size(); ++i)
        for (int delta : {1, 0x80}) {
            std::vector<unsigned char> v = saved;
            v[i] = (unsigned char)(v[i] + delta);
            attempt(v);
        }
}

TEST(RowBlock, WriteRowCopiesAndRefusesOtherRows)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}});
    for (bool compressed : {false, true}) {
        RowBlockProperties layout(cols.Get(), nullptr, 256, 1000, compressed);
        RowBlock source(&layout);
        source.PrepareWrite();
        source.Update(50, 0);
        int32_t v = 12;
        ASSERT_TRUE(source.AppendRow());
        source.WriteData(0, &v, 4);
        source.WriteData(1, "copy", 4);
        if (compressed)
            source.Serialize();
        // The source has to be readable before rows can be copied out of it.
        source.PrepareRead();
        RowBlock target(&layout);
        target.PrepareWrite();
        target.Update(0, 0);
        ASSERT_TRUE(target.AppendRow());
        // Names the source row by its own number, 50, and copies it into the target's last
        // appended row, 0.
        target.WriteRow(source, 50);
        // The source ends at row 50. The refused copy must leave the row already copied intact, as
        // the read below checks.
        EXPECT_THROW(target.WriteRow(source, 51), Support::InvalidArgumentException);
        if (compressed)
            target.Serialize();
        target.PrepareRead();
        bool isNull;
        EXPECT_EQ("copy", Read(target, 0, 1, {SQL_VARCHAR, 10}, &isNull));
    }
}

}  // namespace

namespace {

// The encoder passed from block to block, as the swap manager passes it: the
// row limit settles near the rows that fill a block instead of shrinking with
// every block (the encoder keeps the capacity of its largest block).
TEST(RowBlock, RowLimitOfCompressedBlocksSettles)
{
    auto cols = MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 40}, {SQL_DOUBLE}});
    RowBlockProperties layout(cols.Get(), nullptr, 256, 256 * 1024, true);
    RowBlock carrier(&layout);
    std::vector<uint32_t> limits;
    for (int b = 0; b < 30; ++b) {
        RowBlock block(&layout);
        // In the first round the carrier has no encoder to give, so PrepareWrite has to supply
        // one; later rounds continue with the one from the block before.
        block.TransferSlick(carrier);
        block.PrepareWrite();
        block.Update(0, 0);
        uint32_t rows = 0;
        while (block.AppendRow()) {
            const int32_t n = int32_t(rows);
            // The remainder keeps the number to three digits, so each text has 20 to 22 bytes,
            // well below the capacity of 40.
            const std::string text = "value " + std::to_string(rows % 1000) + " of the block";
            const double d = rows * 0.25;
            block.WriteData(0, &n, 4);
            block.WriteData(1, text.data(), uint32_t(text.size()));
            block.WriteData(2, &d, 8);
            ++rows;
        }
        limits.push_back(rows);
        block.Serialize();
        // The block is destroyed at the end of this round, so its encoder, and the limit with it,
        // must go back to the carrier first.
        carrier.TransferSlick(block);
    }
    // The first limit comes from the row width alone: 262144 / 52 is 5041 rows. It is left out of
    // the minimum, as it is what the later ones are measured against: none may fall to 2520 or
    // below.
    const uint32_t low = *std::min_element(limits.begin() + 1, limits.end());
    EXPECT_GT(low, limits[0] / 2) << "first " << limits[0] << ", last " << limits.back();
    EXPECT_GT(limits.back(), limits[0] / 2);
}

}  // namespace

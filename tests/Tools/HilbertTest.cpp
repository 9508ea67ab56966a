// The Hilbert curve iterator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "hilbert.h"

namespace {

typedef std::vector<unsigned> Cell;

// Walks to the end, announcing each extent after the given number of cells
// (0: before the first call). Returns the cells in visiting order.
std::vector<Cell> Walk(unsigned in_ndims, const std::vector<unsigned>& in_last,
                       const std::vector<unsigned>& in_announceAfter)
{
    redidodu* it = redidodu_create((int)in_ndims);
    std::vector<Cell> cells;
    std::vector<bool> told(in_ndims, false);
    for (int guard = 0; guard < 100000; ++guard) {
        for (unsigned d = 0; d < in_ndims; ++d)
            if (!told[d] && in_announceAfter[d] <= cells.size()) {
                EXPECT_EQ(0, redidodu_limit(it, d, in_last[d]));
                told[d] = true;
            }
        unsigned point[4];
        int rc = redidodu_next_point(it, point);
        if (rc == -1)
            break;
        EXPECT_GE(rc, 0);
        cells.push_back(Cell(point, point + in_ndims));
    }
    redidodu_destroy(it);
    return cells;
}

void ExpectEachCellOnce(const std::vector<Cell>& in_cells, const std::vector<unsigned>& in_last)
{
    size_t total = 1;
    for (unsigned l : in_last)
        total *= l + 1;
    std::set<Cell> distinct(in_cells.begin(), in_cells.end());
    EXPECT_EQ(total, in_cells.size());
    EXPECT_EQ(total, distinct.size());
    for (const Cell& c : in_cells)
        for (size_t d = 0; d < c.size(); ++d)
            EXPECT_LE(c[d], in_last[d]);
}

}  // namespace

TEST(HilbertTest, IndexToCoordinates)
{
    uint64_t c[4];
    const unsigned expected[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint64_t i = 0; i < 4; ++i) {
        hilbert_i2c(2, 1, i, c);
        EXPECT_EQ(expected[i][0], c[0]) << i;
        EXPECT_EQ(expected[i][1], c[1]) << i;
    }
    // Every order and dimension count: a curve of unit steps through every cell.
    for (unsigned n = 2; n <= 4; ++n) {
        for (unsigned k = 1; k <= 4 && n * k <= 12; ++k) {
            std::set<std::vector<uint64_t>> seen;
            std::vector<uint64_t> previous;
            for (uint64_t i = 0; i < (1ull << (n * k)); ++i) {
                hilbert_i2c(n, k, i, c);
                std::vector<uint64_t> cell(c, c + n);
                if (!previous.empty()) {
                    uint64_t distance = 0;
                    for (unsigned d = 0; d < n; ++d)
                        distance += cell[d] > previous[d] ? cell[d] - previous[d] : previous[d] - cell[d];
                    EXPECT_EQ(1u, distance) << "n=" << n << " k=" << k << " i=" << i;
                }
                seen.insert(cell);
                previous = cell;
            }
            EXPECT_EQ(1ull << (n * k), seen.size()) << "n=" << n << " k=" << k;
        }
    }
}

TEST(HilbertTest, KnownExtentsGiveTheCurveOrder)
{
    std::vector<Cell> cells = Walk(2, {3, 3}, {0, 0});
    ASSERT_EQ(16u, cells.size());
    for (uint64_t i = 0; i < 16; ++i) {
        uint64_t c[2];
        hilbert_i2c(2, 2, i, c);
        EXPECT_EQ((Cell{(unsigned)c[0], (unsigned)c[1]}), cells[i]) << i;
    }
    ExpectEachCellOnce(cells, {3, 3});
}

TEST(HilbertTest, SmallGridsVisitEachCellOnce)
{
    struct Case {
        std::vector<unsigned> last;
        std::vector<unsigned> after;
    } cases[] = {
        {{2, 4}, {0, 0}},  {{4, 2}, {0, 0}},  {{0, 0}, {0, 0}},  {{1, 6}, {0, 0}},
        {{2, 4}, {0, 5}},  {{5, 1}, {0, 3}},  {{3, 3}, {0, 7}},  {{2, 2, 2}, {0, 0, 0}},
        {{1, 2, 3}, {0, 0, 0}}, {{1, 1, 1, 1}, {0, 0, 0, 0}}, {{6, 1}, {0, 0}},
        {{0, 9}, {0, 0}},  {{3, 0}, {0, 0}},  {{7, 5}, {0, 20}}, {{2, 3, 1}, {0, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.last) + " after " + ::testing::PrintToString(c.after));
        ExpectEachCellOnce(Walk((unsigned)c.last.size(), c.last, c.after), c.last);
    }
}

TEST(HilbertTest, CreateLimitAndDump)
{
    EXPECT_EQ(nullptr, redidodu_create(1));
    EXPECT_EQ(nullptr, redidodu_create(5));
    redidodu* it = redidodu_create(3);
    ASSERT_NE(nullptr, it);
    EXPECT_EQ(-1, redidodu_opendim(it));
    EXPECT_EQ(0, redidodu_limit(it, 0, 3));
    EXPECT_EQ(-1, redidodu_limit(it, 0, 3));
    EXPECT_EQ(0, redidodu_limit(it, 2, 1));
    EXPECT_EQ(1, redidodu_opendim(it));
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    redidodu_dump(it, out);
    fclose(out);
    EXPECT_EQ(0u, std::string(text).rfind("REDIDODU{ ndims=3 nbits=0 open=1:1 ", 0)) << text;
    free(text);
    redidodu_reset(it);
    EXPECT_EQ(-1, redidodu_opendim(it));
    redidodu_destroy(it);
}

// With one dimension left open the walk goes on block by block along it. The
// cell that starts a block returns what the finished block consumed along
// the open dimension: the block held that many coordinates times the cells
// of the closed dimensions, the open coordinates go on from the sum of the
// counts so far, and none comes back.
TEST(HilbertTest, BlockStartsCountWhatTheFinishedBlockConsumed)
{
    struct Case {
        std::vector<unsigned> closed;  // dimensions closed before the first call
        std::vector<unsigned> last;    // their last coordinates
        unsigned open;
        int cells;                     // cells walked
        int count;                     // every block start's count
        int starts;                    // block starts among those cells
    } cases[] = {
        {{0}, {1}, 1, 40, 2, 9},         {{0}, {2}, 1, 60, 4, 4},       {{1}, {3}, 0, 70, 4, 4},
        {{0}, {0}, 1, 10, 1, 9},         {{0, 1}, {1, 2}, 2, 60, 4, 2}, {{2, 0}, {1, 3}, 1, 70, 4, 2},
        {{0, 1, 3}, {1, 1, 1}, 2, 50, 2, 3},
    };
    for (const Case& c : cases) {
        const unsigned ndims = (unsigned)c.closed.size() + 1;
        SCOPED_TRACE(::testing::PrintToString(c.closed) + " last " + ::testing::PrintToString(c.last));
        redidodu* it = redidodu_create((int)ndims);
        unsigned width = 1;
        for (size_t i = 0; i < c.closed.size(); ++i) {
            ASSERT_EQ(0, redidodu_limit(it, c.closed[i], c.last[i]));
            width *= c.last[i] + 1;
        }
        ASSERT_EQ((int)c.open, redidodu_opendim(it));
        std::set<Cell> seen;
        unsigned consumed = 0;  // the counts so far
        unsigned highest = 0;   // the highest open coordinate returned so far
        unsigned inBlock = 0;
        int starts = 0;
        for (int i = 0; i < c.cells; ++i) {
            unsigned point[4];
            const int rc = redidodu_next_point(it, point);
            ASSERT_GE(rc, 0) << "cell " << i;
            if (rc > 0) {
                ++starts;
                EXPECT_EQ(c.count, rc) << "cell " << i;
                EXPECT_EQ((unsigned)rc * width, inBlock) << "cell " << i;
                consumed += (unsigned)rc;
                EXPECT_EQ(highest + 1, consumed) << "cell " << i;
                inBlock = 0;
            }
            EXPECT_GE(point[c.open], consumed) << "cell " << i;
            highest = std::max(highest, point[c.open]);
            EXPECT_TRUE(seen.insert(Cell(point, point + ndims)).second) << "cell " << i;
            ++inBlock;
        }
        EXPECT_EQ(c.starts, starts);
        redidodu_destroy(it);
    }
}

// Row lists: row placement, view search, empty views, growth, trim, and a
// large random run against a model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "SlickTestUtil.h"
#include "rowlist.h"
#include "trace.h"

namespace {

// Returned by rowlist_move_to_row when no view holds the wanted row. All 64 bits are set because 0
// is a valid answer: it is the first row number of view 0.
const uint64_t kNoRow = ~(uint64_t)0;

// Members are initialised in declaration order, so map has to stay above holder, which is built
// from it, and holder above list, which is given its address.
struct ListFixture {
    explicit ListFixture(uint32_t in_viewSize = 4096)
        : map(filemap_create(nullptr, 1 << 23)), holder(map), list(&holder, in_viewSize)
    {
    }
    ~ListFixture() { filemap_destroy(map); }
    rowlist* Get() { return list.Get(); }

    filemap* map;
    Talvik::FileMap holder;
    Talvik::RowList list;
};

// A failed ASSERT_NE returns from AddRow only, so the calling test records the failure and goes on
// without the row. The ASSERT macros also require the void return type.
void AddRow(rowlist* io_list, const std::string& in_text)
{
    void* p = rowlist_alloc(io_list, (uint32_t)in_text.size());
    ASSERT_NE(nullptr, p);
    memcpy(p, in_text.data(), in_text.size());
}

TEST(RowList, NewListAndRowPlacement)
{
    ListFixture f;
    rowlist* l = f.Get();
    EXPECT_EQ(1u, rowlist_count(l));
    EXPECT_EQ(0u, rowlist_rowcount(l));
    EXPECT_EQ(0u, rowlist_nonempty_count(l));
    EXPECT_EQ(0u, rowlist_rows(l));

    const char* base = (const char*)l->_currview;
    // Rows start on 8-byte boundaries behind an 8-byte view header. The 1-byte row covers 8 to 9,
    // the 9-byte row starts at 16 and ends at 25, and the 16-byte row starts at 32 and ends at 48.
    const struct {
        uint32_t length;
        ptrdiff_t offset;
    } rows[] = {{1, 8}, {9, 16}, {16, 32}};
    for (const auto& r : rows)
        EXPECT_EQ(base + r.offset, rowlist_alloc(l, r.length));
    // _addv records where each row ends, counted from behind the header: 9 - 8 = 1, 25 - 8 = 17,
    // 48 - 8 = 40.
    EXPECT_EQ(1u, l->_addv[0]);
    EXPECT_EQ(17u, l->_addv[1]);
    EXPECT_EQ(40u, l->_addv[2]);
    EXPECT_EQ(3u, rowlist_rowcount(l));
    EXPECT_EQ(1u, rowlist_nonempty_count(l));
    EXPECT_EQ(9, rowlist_val(l, 1).leng);
    EXPECT_EQ(base + 32, rowlist_data(l, 2));

    ASSERT_EQ(1, rowlist_flush(l));
    // The closed view's table follows its rows: 48 + 3 * 4 bytes.
    EXPECT_EQ(60u, rowlist_size(l, 0));
    EXPECT_EQ(60u, l->_viewv[0]);
    // The flush made a new open view current, so view 0 has to be mapped again before its rows can
    // be read.
    ASSERT_NE(nullptr, rowlist_view(l, 0));
    EXPECT_EQ(3u, rowlist_rows(l));
    EXPECT_EQ(16, rowlist_val(l, 2).leng);
    EXPECT_EQ(1, rowlist_val(l, 0).leng);

    const std::string dump = Captured([l](FILE* out) { rowlist_dump(l, out); });
    EXPECT_NE(std::string::npos, dump.find(" {nbytes:60 nrows:3}\n\t[ 1 9 16 ]\n\tFILEMAP "));
    EXPECT_NE(std::string::npos, dump.find("nviews:2"));
}

TEST(RowList, TenAndTenSearchAndEmptyViews)
{
    ListFixture f;
    rowlist* l = f.Get();
    for (int v = 0; v < 2; ++v) {
        for (int i = 0; i < 10; ++i)
            AddRow(l, "row" + std::to_string(v * 10 + i));
        ASSERT_EQ(1, rowlist_flush(l));
    }
    uint64_t last = 0;
    // Row numbers run on across views, so row 9 ends view 0 and row 10 starts view 1. The call
    // also maps the view it finds, and rowlist_val then counts within that view: its row 5 of view
    // 1 is row 15 overall.
    EXPECT_EQ(0u, rowlist_move_to_row(l, 9, &last));
    EXPECT_EQ(9u, last);
    EXPECT_EQ(0u, l->_viewno);
    EXPECT_EQ(10u, rowlist_move_to_row(l, 10, &last));
    EXPECT_EQ(19u, last);
    EXPECT_EQ(1u, l->_viewno);
    const val_s v = rowlist_val(l, 5);
    EXPECT_EQ("row15", std::string((const char*)v.addr, (size_t)v.leng));
    // A failed search must leave the last-row argument untouched, and no successful search in this
    // test stores 77.
    last = 77;
    EXPECT_EQ(kNoRow, rowlist_move_to_row(l, 20, &last));
    EXPECT_EQ(77u, last);
    EXPECT_EQ(20u, rowlist_rowcount(l));
    EXPECT_EQ(9u, rowlist_end_row(l, 0));
    EXPECT_EQ(10u, rowlist_start_row(l, 1));

    // An empty closed view is passed over by the search and still counted.
    ASSERT_NE(nullptr, rowlist_view(l, 2));
    ASSERT_EQ(1, rowlist_flush(l));
    AddRow(l, "row20");
    ASSERT_EQ(1, rowlist_flush(l));
    // There are now views 0 and 1 with ten rows each, view 2 closed and empty, view 3 holding row
    // 20, and view 4 open and empty. The nonempty count leaves out just the open one, giving 4.
    EXPECT_EQ(5u, rowlist_count(l));
    EXPECT_EQ(4u, rowlist_nonempty_count(l));
    EXPECT_EQ(20u, rowlist_move_to_row(l, 20, &last));
    EXPECT_EQ(3u, l->_viewno);
    EXPECT_EQ(20u, last);
    // An empty closed view consists of its 8-byte header, with no table entries behind it.
    EXPECT_EQ(0u, rowlist_size(l, 2) - 8);
    EXPECT_EQ(21u, rowlist_rowcount(l));

    // With a closed view mapped, the open view's rows are not counted.
    ASSERT_NE(nullptr, rowlist_view(l, 4));
    AddRow(l, "open");
    EXPECT_EQ(22u, rowlist_rowcount(l));
    ASSERT_NE(nullptr, rowlist_view(l, 0));
    EXPECT_EQ(21u, rowlist_rowcount(l));
    // Row 21 lives in the open view, which is not mapped now, so the search ends after the 21 rows
    // of the closed views.
    EXPECT_EQ(kNoRow, rowlist_move_to_row(l, 21, &last));

    ASSERT_EQ(1, rowlist_clear(l));
    EXPECT_EQ(1u, rowlist_count(l));
    EXPECT_EQ(0u, rowlist_rowcount(l));
    AddRow(l, "again");
    EXPECT_EQ(0u, rowlist_move_to_row(l, 0, &last));
    EXPECT_EQ(0u, last);
}

// Growing the open view is traced with the old size and the space the row needs.
TEST(RowListDeathTest, GrowthIsTraced)
{
    // The statement runs in a child process, so the environment and trace mode of the other tests
    // stay as they were. The first row ends at 8 + 5 = 13, the second starts at 16 and ends at
    // 5016, and two 4-byte table entries make 5024. The buffers are flushed by hand because _exit
    // does not do it.
    EXPECT_EXIT(
        {
            setenv("TR4CE", "1", 1);
            talvik_trace_mode.store(TRACE_MODE_UNREAD);
            ListFixture f(4096);
            AddRow(f.Get(), "first");
            AddRow(f.Get(), std::string(5000, 'g'));
            fflush(nullptr);
            _exit(rowlist_max_view_size(f.Get()) == VIEW_CHUNK_SIZE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "_max_view_size: 4096  newRequiredSize: 5024");
}

TEST(RowList, GrowthAndTrim)
{
    ListFixture f(4096);
    rowlist* l = f.Get();
    AddRow(l, "first");
    const std::string big(5000, 'g');
    AddRow(l, big);
    EXPECT_EQ((uint32_t)VIEW_CHUNK_SIZE, rowlist_max_view_size(l));
    // Growing may move the view, so earlier rows are fetched anew through rowlist_val instead of
    // through pointers kept from before.
    EXPECT_EQ("first", std::string((const char*)rowlist_val(l, 0).addr, 5));
    // Rows of a MiB and more grow the view to the next MiB.
    const std::string huge(3 << 20, 'h');
    AddRow(l, huge);
    // The new row starts at 5016 and ends at 3150744, which is past 3 MiB (3145728), so the view
    // becomes 4 MiB.
    EXPECT_EQ(4u << 20, rowlist_max_view_size(l));
    EXPECT_EQ(0, memcmp(big.data(), rowlist_val(l, 1).addr, big.size()));

    AddRow(l, "trimmed");
    // Trimming to the present length is allowed and changes nothing.
    rowlist_trim(l, 7);
    EXPECT_EQ(7, rowlist_val(l, 3).leng);
    rowlist_trim(l, 4);
    EXPECT_EQ(4, rowlist_val(l, 3).leng);
    const uint32_t nbytes = l->_currview->nbytes;
    AddRow(l, "x");
    // The next row starts at the trimmed end rounded up to 8, and its single byte is added to
    // that.
    EXPECT_EQ(((nbytes + 7u) & ~7u) + 1u, l->_currview->nbytes);
    // The last row is now "x" with one byte, so 2 would lengthen it; rowlist_trim can only
    // shorten.
    EXPECT_DEATH(rowlist_trim(l, 2), "failed: nbytes <= oldsize");
    ASSERT_EQ(1, rowlist_flush(l));
    ASSERT_EQ(1, rowlist_set_view_size(l, 4096));
    AddRow(l, "next");
    EXPECT_EQ(4096u, rowlist_max_view_size(l));
}

TEST(RowList, ViewPast4GiBAnswersNull)
{
    ListFixture f;
    rowlist* l = f.Get();
    AddRow(l, "kept");
    // The row would start at 16, and 16 + 0xFFFFFFF0 is exactly 2^32, which a 32-bit sum would
    // turn into 0. The refusal must also leave the existing row in place.
    EXPECT_EQ(nullptr, rowlist_alloc(l, 0xFFFFFFF0u));
    EXPECT_EQ(1u, rowlist_rows(l));
    EXPECT_EQ("kept", std::string((const char*)rowlist_val(l, 0).addr, 4));
}

TEST(RowList, FileThatCannotGrowAnswersNull)
{
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        // By default SIGXFSZ kills a process that exceeds its file size limit. Ignored, it lets
        // the system call fail instead, so that rowlist_alloc can answer null. The limit stays in
        // the forked child, whose exit code tells which step failed.
        signal(SIGXFSZ, SIG_IGN);
        ListFixture f(4096);
        rowlist* l = f.Get();
        if (!rowlist_alloc(l, 100))
            _exit(2);
        struct rlimit lim = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &lim);
        if (rowlist_alloc(l, 100000) != nullptr)
            _exit(3);
        // The earlier row is still reachable and more small rows fit.
        if (!l->_currview || rowlist_rows(l) != 1 || rowlist_val(l, 0).leng != 100)
            _exit(4);
        if (!rowlist_alloc(l, 50))
            _exit(5);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(RowListDeath, BrokenPreconditionsStop)
{
    ListFixture f;
    rowlist* l = f.Get();
    // Each EXPECT_DEATH statement runs in a child process, so the list stays usable here for the
    // next check.
    EXPECT_DEATH(rowlist_trim(l, 0), "failed: my->_currview->nrows > 0");
    AddRow(l, "a");
    ASSERT_EQ(1, rowlist_flush(l));
    ASSERT_NE(nullptr, rowlist_view(l, 0));
    // Rows can be added only while the last view is mapped; here view 0 of two is.
    EXPECT_DEATH(rowlist_alloc(l, 1), "failed: my->_viewno == my->_viewv_count - 1");
    EXPECT_DEATH(rowlist_view(l, 2), "failed: viewno < my->_viewv_count");
    EXPECT_DEATH(rowlist_val(l, 1), "failed: rowno < rowlist_rows\\(my\\)");
}

TEST(RowList, RandomRowsOverManyViewsEqualAModel)
{
    ListFixture f(256 * 1024);
    rowlist* l = f.Get();
    std::mt19937 rng(117);
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> seeds;
    const uint32_t kRows = 200000;
    for (uint32_t i = 0; i < kRows; ++i) {
        uint32_t length = rng() % 64;
        // Rows 7, 50007, 100007 and 150007 are a little over 1 MiB, more than a whole view of the
        // set size, so each forces growth.
        if (i % 50000 == 7)
            length = (1u << 20) + rng() % 4096;
        const uint32_t seed = rng();
        unsigned char* p = (unsigned char*)rowlist_alloc(l, length);
        ASSERT_NE(nullptr, p);
        for (uint32_t k = 0; k < length; ++k)
            p[k] = (unsigned char)(seed + k * 31);
        lengths.push_back(length);
        seeds.push_back(seed);
        if (rowlist_last_view_size(l) >= 256 * 1024) {
            ASSERT_EQ(1, rowlist_flush(l));
            // A view that grew for a long row would otherwise pass its larger size on, and fewer
            // views would be made.
            ASSERT_EQ(1, rowlist_set_view_size(l, 256 * 1024));
        }
    }
    ASSERT_EQ(1, rowlist_flush(l));
    // Rounded up to 8, a row averages 35 bytes, so the 200000 rows take about 7 million bytes, or
    // some 26 views of 262144 bytes, even without the long rows.
    EXPECT_GT(rowlist_count(l), 20u);
    EXPECT_EQ((uint64_t)kRows, rowlist_rowcount(l));
    for (int probe = 0; probe < 20000; ++probe) {
        const uint64_t row = rng() % kRows;
        uint64_t last = 0;
        const uint64_t first = rowlist_move_to_row(l, row, &last);
        ASSERT_NE(kNoRow, first);
        ASSERT_LE(first, row);
        ASSERT_LE(row, last);
        ASSERT_EQ(last - first + 1, rowlist_rows(l));
        const val_s v = rowlist_val(l, row - first);
        ASSERT_EQ((int32_t)lengths[row], v.leng) << row;
        ASSERT_EQ(0u, (uintptr_t)v.addr % 8);
        const unsigned char* p = (const unsigned char*)v.addr;
        // Bytes repeat every 256 positions; a step of 97 samples the long rows at varied points of
        // that cycle and keeps 20000 probes quick.
        for (uint32_t k = 0; k < lengths[row]; k += 97)
            ASSERT_EQ((unsigned char)(seeds[row] + k * 31), p[k]) << row;
    }
}

}  // namespace

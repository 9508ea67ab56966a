// Row lists over a file map.
#include "rowlist.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tool.h"
#include "trace.h"

namespace {

const uint64_t kNoRow = ~(uint64_t)0;
const uint64_t kMaxView = 0xFFFFFFFFu;

uint64_t Up8(uint64_t in_value) { return (in_value + 7) & ~(uint64_t)7; }
uint64_t Up4(uint64_t in_value) { return (in_value + 3) & ~(uint64_t)3; }

bool IsOpen(const rowlist* my, uint64_t in_viewno)
{
    return in_viewno >= my->_viewv_count - 1;
}

uint64_t ViewStart(const rowlist* my, uint64_t in_viewno)
{
    return in_viewno == 0 ? 0 : Up8(my->_viewv[in_viewno - 1]);
}

// Maps a view (the open one with _max_view_size bytes); null leaves none mapped.
rowlist_view_header* MapView(rowlist* my, uint64_t in_viewno)
{
    my->_viewno = in_viewno;
    const uint64_t start = ViewStart(my, in_viewno);
    const bool open = IsOpen(my, in_viewno);
    uint64_t length = open ? my->_max_view_size : my->_viewv[in_viewno] - start;
    if (length < sizeof(rowlist_view_header))
        length = sizeof(rowlist_view_header);
    my->_currview = (rowlist_view_header*)filemap_view(my->_filemap, start, length);
    if (!my->_currview) {
        my->_curr_addv = nullptr;
        return nullptr;
    }
    if (open) {
        my->_curr_addv = my->_addv;
    } else {
        const rowlist_view_header* h = my->_currview;
        my->_curr_addv = (uint32_t*)((char*)h + Up4(h->nbytes) - 4 * (uint64_t)h->nrows);
    }
    return my->_currview;
}

// The open view, which must be the current one; mapped again when a failed
// mapping left none mapped.
rowlist_view_header* OpenView(rowlist* my)
{
    TOOL_ASSERT(my->_viewno == my->_viewv_count - 1);
    if (my->_currview)
        return my->_currview;
    return MapView(my, my->_viewv_count - 1);
}

}  // namespace

Talvik::RowList::RowList(FileMap* in_fileMap, uint32_t in_viewSize)
{
    TOOL_ASSERT_TEXT(NULL != in_fileMap, "NULL != filemap");
    m_list = rowlist_create(in_fileMap->Get(), in_viewSize);
}

rowlist* rowlist_create(filemap* in_map, uint32_t in_viewSize)
{
    rowlist* list = (rowlist*)calloc(1, sizeof(rowlist));
    if (!list)
        return nullptr;
    list->_viewv = (uint64_t*)calloc(16, sizeof(uint64_t));
    list->_row_counts = (uint64_t*)calloc(16, sizeof(uint64_t));
    if (!list->_viewv || !list->_row_counts) {
        free(list->_viewv);
        free(list->_row_counts);
        free(list);
        errno = ENOMEM;
        return nullptr;
    }
    list->_filemap = in_map;
    list->_max_view_size = in_viewSize;
    list->_viewv_capacity = 16;
    rowlist_clear(list);
    return list;
}

void rowlist_destroy(rowlist* my)
{
    if (!my)
        return;
    free(my->_viewv);
    free(my->_row_counts);
    free(my->_addv);
    free(my);
}

int rowlist_clear(rowlist* my)
{
    my->_viewv_count = 1;
    memset(my->_viewv, 0, sizeof(uint64_t) * my->_viewv_capacity);
    memset(my->_row_counts, 0, sizeof(uint64_t) * my->_viewv_capacity);
    rowlist_view_header* h = MapView(my, 0);
    if (!h)
        return 0;
    h->nbytes = sizeof(rowlist_view_header);
    h->nrows = 0;
    return 1;
}

void* rowlist_alloc(rowlist* my, uint32_t in_length)
{
    rowlist_view_header* h = OpenView(my);
    if (!h)
        return nullptr;
    TOOL_ASSERT_TEXT(h->nrows < 0xFFFFFFFFU, "my->_currview->nrows < 0xFFFFFFFFU");
    const uint32_t r = h->nrows;
    const uint64_t required = Up8(h->nbytes) + Up4(in_length) + 4 * ((uint64_t)r + 1);
    // A row too long for a view is a refusal, not an assertion: its length
    // comes from the data being stored. The test takes the alignment and the
    // end table in as well, which a bound on nbytes alone would let wrap.
    if (required > kMaxView)
        return nullptr;
    if (r == my->_addv_capacity) {
        const uint64_t capacity = r ? 3 * (uint64_t)r : 1;
        if (capacity > 0xFFFFFFFFu)
            return nullptr;
        uint32_t* addv = (uint32_t*)realloc(my->_addv, sizeof(uint32_t) * capacity);
        if (!addv)
            return nullptr;
        my->_addv = my->_curr_addv = addv;
        my->_addv_capacity = (uint32_t)capacity;
    }
    if (my->_max_view_size < required) {
        TALVIK_TRACE(1, "_max_view_size: %d  newRequiredSize: %d", (int)my->_max_view_size,
                     (int)required);
        const uint64_t grown = (required + VIEW_CHUNK_SIZE - 1) & ~(uint64_t)(VIEW_CHUNK_SIZE - 1);
        const uint32_t old = my->_max_view_size;
        my->_max_view_size = grown > kMaxView ? (uint32_t)kMaxView : (uint32_t)grown;
        h = MapView(my, my->_viewno);
        if (!h) {
            // Keep the view as it was; its rows are still in the file.
            my->_max_view_size = old;
            MapView(my, my->_viewno);
            return nullptr;
        }
    }
    my->_addv[r] = (r > 0 ? (uint32_t)Up8(my->_addv[r - 1]) : 0) + in_length;
    h->nrows = r + 1;
    const uint32_t d = (uint32_t)Up8(h->nbytes);
    h->nbytes = d + in_length;
    return (char*)h + d;
}

void rowlist_trim(rowlist* my, uint32_t in_length)
{
    TOOL_ASSERT(my->_viewno == my->_viewv_count - 1);
    rowlist_view_header* h = my->_currview;
    TOOL_ASSERT_TEXT(h && h->nrows > 0, "my->_currview->nrows > 0");
    const uint32_t r = h->nrows - 1;
    const uint32_t oldsize = my->_addv[r] - (r > 0 ? (uint32_t)Up8(my->_addv[r - 1]) : 0);
    const uint32_t nbytes = in_length;
    TOOL_ASSERT(nbytes <= oldsize);
    my->_addv[r] -= oldsize - in_length;
    h->nbytes -= oldsize - in_length;
}

int rowlist_flush(rowlist* my)
{
    rowlist_view_header* h = OpenView(my);
    if (!h)
        return 0;
    const uint32_t r = h->nrows;
    const uint64_t tableAt = Up4(h->nbytes);
    if (tableAt + 4 * (uint64_t)r > kMaxView)
        return 0;
    // The table fits: alloc reserved room for it in the mapped view.
    if (r)
        memcpy((char*)h + tableAt, my->_addv, 4 * (size_t)r);
    h->nbytes = (uint32_t)(tableAt + 4 * (uint64_t)r);
    if (my->_max_view_size < h->nbytes)
        my->_max_view_size = h->nbytes;
    const uint64_t k = my->_viewv_count;
    if (k == my->_viewv_capacity) {
        const uint32_t capacity = 2 * my->_viewv_capacity;
        uint64_t* viewv = (uint64_t*)realloc(my->_viewv, sizeof(uint64_t) * capacity);
        if (viewv)
            my->_viewv = viewv;
        uint64_t* counts = viewv ? (uint64_t*)realloc(my->_row_counts, sizeof(uint64_t) * capacity) : nullptr;
        if (!counts)
            return 0;
        my->_row_counts = counts;
        my->_viewv_capacity = capacity;
    }
    my->_viewv[k - 1] = ViewStart(my, k - 1) + h->nbytes;
    my->_row_counts[k - 1] = (k > 1 ? my->_row_counts[k - 2] : 0) + r;
    my->_viewv_count = k + 1;
    my->_row_counts[k] = 0;
    h = MapView(my, k);
    if (!h)
        return 0;
    h->nbytes = sizeof(rowlist_view_header);
    h->nrows = 0;
    return 1;
}

void* rowlist_view(rowlist* my, uint64_t in_viewno)
{
    const uint64_t viewno = in_viewno;
    TOOL_ASSERT(viewno < my->_viewv_count);
    return MapView(my, viewno);
}

uint64_t rowlist_size(const rowlist* my, uint64_t in_viewno)
{
    TOOL_ASSERT(my->_viewv_count > 0);
    if (!IsOpen(my, in_viewno))
        return my->_viewv[in_viewno] - ViewStart(my, in_viewno);
    return rowlist_last_view_size(my);
}

val_s rowlist_val(const rowlist* my, uint64_t in_rowno)
{
    const uint64_t rowno = in_rowno;
    TOOL_ASSERT(rowno < rowlist_rows(my));
    const uint32_t start = in_rowno > 0 ? (uint32_t)Up8(my->_curr_addv[in_rowno - 1]) : 0;
    val_s v;
    v.addr = (const char*)my->_currview + 8 + start;
    v.leng = (int32_t)(my->_curr_addv[in_rowno] - start);
    return v;
}

void* rowlist_data(const rowlist* my, uint64_t in_rowno)
{
    const uint32_t start = in_rowno > 0 ? (uint32_t)Up8(my->_curr_addv[in_rowno - 1]) : 0;
    return (char*)my->_currview + 8 + start;
}

uint64_t rowlist_move_to_row(rowlist* my, uint64_t in_rowno, uint64_t* out_lastRow)
{
    // First closed view whose cumulative count passes the row.
    uint64_t lo = 0;
    uint64_t hi = my->_viewv_count - 1;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (my->_row_counts[mid] > in_rowno)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo < my->_viewv_count - 1) {
        if (lo != my->_viewno || !my->_currview) {
            if (!MapView(my, lo))
                return kNoRow;
        }
        *out_lastRow = my->_row_counts[lo] - 1;
        return lo ? my->_row_counts[lo - 1] : 0;
    }
    if (my->_viewv_count == 1) {
        if (!my->_currview && !MapView(my, 0))
            return kNoRow;
        if (in_rowno < my->_currview->nrows) {
            *out_lastRow = my->_currview->nrows - 1;
            return 0;
        }
    }
    return kNoRow;
}

uint64_t rowlist_rowcount(const rowlist* my)
{
    TOOL_ASSERT(my->_row_counts[my->_viewv_count - 1] == 0);
    const bool openMapped = IsOpen(my, my->_viewno) && my->_currview;
    const uint64_t openRows = openMapped ? my->_currview->nrows : 0;
    if (my->_viewv_count == 1)
        return openRows;
    return my->_row_counts[my->_viewv_count - 2] + openRows;
}

uint64_t rowlist_nonempty_count(const rowlist* my)
{
    const bool openMapped = IsOpen(my, my->_viewno) && my->_currview;
    if (openMapped && my->_currview->nrows > 0)
        return my->_viewv_count;
    return my->_viewv_count - 1;
}

uint64_t rowlist_start_row(const rowlist* my, uint64_t in_viewno)
{
    const uint64_t viewno = in_viewno;
    TOOL_ASSERT(viewno < my->_viewv_count);
    return viewno ? my->_row_counts[viewno - 1] : 0;
}

uint64_t rowlist_end_row(const rowlist* my, uint64_t in_viewno)
{
    const uint64_t viewno = in_viewno;
    TOOL_ASSERT(viewno < my->_viewv_count);
    if (my->_viewv_count == 1) {
        const uint32_t rows = rowlist_rows(my);
        return rows ? rows - 1 : 0;
    }
    TOOL_ASSERT(my->_row_counts[viewno] > 0);
    return my->_row_counts[viewno] - 1;
}

uint64_t rowlist_count(const rowlist* my) { return my->_viewv_count; }

uint32_t rowlist_rows(const rowlist* my)
{
    return my->_currview ? my->_currview->nrows : 0;
}

uint32_t rowlist_max_view_size(const rowlist* my) { return my->_max_view_size; }

int rowlist_set_view_size(rowlist* my, uint32_t in_size)
{
    my->_max_view_size = in_size;
    // A larger open view must be mapped at its new length before rows go in.
    if (IsOpen(my, my->_viewno) && my->_currview)
        return MapView(my, my->_viewno) != nullptr;
    return 1;
}

uint64_t rowlist_last_view_size(const rowlist* my)
{
    const rowlist_view_header* h = my->_currview;
    return h ? h->nbytes + 4 * (uint64_t)h->nrows : 0;
}

void rowlist_dump(const rowlist* my, FILE* in_stream)
{
    FILE* out = in_stream ? in_stream : stderr;
    fprintf(out, "ROWLIST %p { maxview:%u nviews:%llu _viewv:%p viewno:%llu addv:%p[%u] currview:%p",
            (const void*)my, my->_max_view_size, (unsigned long long)my->_viewv_count,
            (const void*)my->_viewv, (unsigned long long)my->_viewno,
            (const void*)my->_addv, my->_addv_capacity, (const void*)my->_currview);
    if (my->_currview) {
        const uint32_t rows = my->_currview->nrows;
        fprintf(out, " {nbytes:%u nrows:%u}\n", my->_currview->nbytes, rows);
        if (rows) {
            fputs("\t[", out);
            for (uint32_t i = 0; i < rows; ++i)
                fprintf(out, " %u", (unsigned)rowlist_val(my, i).leng);
            fputs(" ]\n", out);
        }
    }
    fputc('\t', out);
    filemap_dump(my->_filemap, out);
    fputs("}\n", out);
    fflush(out);
}

// Row lists: variable-length rows appended to views of a mapped file and found
// again by row number. No locks, no exceptions; broken preconditions stop the
// process. A view that cannot be mapped makes the operation that needs it
// answer a null address (or all bits set) and leaves no view mapped.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Slick/slick.h"
#include "filemap.h"

enum { MAXALIGN = 8, VIEW_CHUNK_SIZE = 1 << 20 };

struct rowlist_view_header {
    uint32_t nbytes;  // bytes used from the view's start, header included
    uint32_t nrows;
};

struct rowlist {
    filemap* _filemap;  // borrowed
    uint32_t _max_view_size;
    uint64_t* _viewv;  // per closed view, the file offset just past its end
    uint32_t _viewv_capacity;
    uint64_t _viewv_count;  // views, the open one included
    uint64_t _viewno;       // the mapped view
    rowlist_view_header* _currview;  // null when no view is mapped
    uint32_t* _curr_addv;
    uint32_t* _addv;  // the open view's row end table
    uint32_t _addv_capacity;
    uint64_t* _row_counts;  // cumulative rows per view; the open view's is 0
};

rowlist* rowlist_create(filemap* in_map, uint32_t in_viewSize);
void rowlist_destroy(rowlist* io_list);
// Back to one empty open view at offset 0; 0 when that view cannot be mapped.
int rowlist_clear(rowlist* io_list);
// Address of a new row of in_length bytes in the open view; null when the view
// cannot be mapped or would pass 4 GiB - 1.
void* rowlist_alloc(rowlist* io_list, uint32_t in_length);
void rowlist_trim(rowlist* io_list, uint32_t in_length);
// Closes the open view and opens the next; 0 when a view cannot be mapped.
int rowlist_flush(rowlist* io_list);
// Maps a view; its header address, or null.
void* rowlist_view(rowlist* io_list, uint64_t in_viewno);
uint64_t rowlist_size(const rowlist* in_list, uint64_t in_viewno);
val_s rowlist_val(const rowlist* in_list, uint64_t in_rowno);
void* rowlist_data(const rowlist* in_list, uint64_t in_rowno);
// First row number of the view holding in_rowno, after mapping it; all bits
// set when no view holds it or the view cannot be mapped.
uint64_t rowlist_move_to_row(rowlist* io_list, uint64_t in_rowno, uint64_t* out_lastRow);
uint64_t rowlist_rowcount(const rowlist* in_list);
uint64_t rowlist_nonempty_count(const rowlist* in_list);
uint64_t rowlist_start_row(const rowlist* in_list, uint64_t in_viewno);
uint64_t rowlist_end_row(const rowlist* in_list, uint64_t in_viewno);
uint64_t rowlist_count(const rowlist* in_list);
uint32_t rowlist_rows(const rowlist* in_list);
uint32_t rowlist_max_view_size(const rowlist* in_list);
// Sets the open view's size while it is empty; 0 when it cannot be mapped.
int rowlist_set_view_size(rowlist* io_list, uint32_t in_size);
uint64_t rowlist_last_view_size(const rowlist* in_list);
void rowlist_dump(const rowlist* in_list, FILE* in_stream);

namespace Talvik {
// Owner of one row list over a file map it borrows.
class RowList {
public:
    RowList(FileMap* in_fileMap, uint32_t in_viewSize);
    ~RowList() { rowlist_destroy(m_list); }
    RowList(const RowList&) = delete;
    RowList& operator=(const RowList&) = delete;
    rowlist* Get() const { return m_list; }

private:
    rowlist* m_list;
};

namespace Support {
inline void talvik_checked_delete(const rowlist* in_list)
{
    rowlist_destroy(const_cast<rowlist*>(in_list));
}
}  // namespace Support
}  // namespace Talvik

// Writer and reader of the row-list temporary table.
#include "RowlistRows.h"

#include <limits>

#include "DSIException.h"
#include "DiagState.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "rowform.h"
#include "rowlist.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

// Packs rows into a row list kept in a mapped file and reads them back a block at a time. The
// writer gathers one row's values column by column, then AddRow encodes them with the row form and
// closes the block once it has reached the block size. The reader decodes all rows of one block
// into m_values and serves cells from there, going back to the list only for a row outside the
// decoded range. Both hold the list and the row form as plain pointers that they never free, so
// these must outlive them.
const uint64_t NO_ROW = std::numeric_limits<uint64_t>::max();

[[noreturn]] void ThrowMemAllocError()
{
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("DSIMemAllocErr")));
}

}  // namespace

void ThrowFileMapError(const talvik_wstring& in_fileName)
{
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("FileMapCreationError"),
                              ParamVector{in_fileName}));
}

RowlistWriter::RowlistWriter(rowlist* in_rowList, rowform* in_rowForm, uint32_t in_blockSize,
                             bool in_useCallerBuffers, const talvik_wstring& in_fileName)
    : m_rowForm(in_rowForm),
      m_rowList(in_rowList),
      m_values(rowform_cols(in_rowForm), val_s{nullptr, -1}),
      m_blockSize(in_blockSize),
      m_useCallerBuffers(in_useCallerBuffers),
      m_rowCount(0),
      m_fileName(in_fileName)
{
    // Only the copying mode needs the byte buffer and the spans; with caller buffers m_values
    // points straight at the data.
    if (!m_useCallerBuffers) {
        m_buffer.reserve(128);
        m_valueSpans.assign(m_values.size(), Span{0, -1});
    }
}

void RowlistWriter::WriteDataToBuffer(uint16_t in_column, SqlData& in_data, uint32_t in_length)
{
    if (in_data.IsNull()) {
        m_values[in_column] = val_s{nullptr, -1};
        if (!m_useCallerBuffers)
            m_valueSpans[in_column] = Span{0, -1};
        return;
    }
    if (m_useCallerBuffers) {
        m_values[in_column] = val_s{in_data.GetBuffer(), int32_t(in_length)};
        return;
    }
    // An offset is kept instead of a pointer, because m_buffer may move when a later column makes
    // it grow. AddRow turns the offsets into pointers once the row is complete.
    const size_t offset = m_buffer.size();
    const unsigned char* bytes = static_cast<const unsigned char*>(in_data.GetBuffer());
    m_buffer.insert(m_buffer.end(), bytes, bytes + in_length);
    m_valueSpans[in_column] = Span{uint32_t(offset), int32_t(in_length)};
}

void RowlistWriter::WriteBytes(uint16_t in_column, const void* in_bytes, uint32_t in_length)
{
    m_values[in_column] = val_s{in_bytes, int32_t(in_length)};
    if (!m_useCallerBuffers)
        m_valueSpans[in_column] = Span{0, -2};
}

bool RowlistWriter::AddRow()
{
    if (!m_useCallerBuffers) {
        for (size_t c = 0; c < m_values.size(); ++c) {
            const Span& span = m_valueSpans[c];
            // -2: raw bytes recorded by WriteBytes, already in m_values.
            if (span.length == -2)
                continue;
            m_values[c] = span.length < 0 ? val_s{nullptr, -1}
                                          : val_s{m_buffer.data() + span.offset, span.length};
        }
    }
    // The size has to be known first: the list is asked for that much space, and rowform_put then
    // fills it.
    const uint32_t size = rowform_size(m_rowForm, m_values.data());
    void* image = rowlist_alloc(m_rowList, size);
    if (!image) {
        // The list refuses a view past 4 GiB - 1; any other refusal is a view
        // the file could not give.
        if (m_rowList->_currview && uint64_t(rowlist_last_view_size(m_rowList)) + size + 16 > 0xFFFFFFFFu)
            ThrowMemAllocError();
        ThrowFileMapError(m_fileName);
    }
    const val_s destination = {image, int32_t(size)};
    rowform_put(m_rowForm, m_values.data(), &destination);
    // Reached only when the row is stored. After a failed allocation the recorded values and the
    // row count stay as they were.
    ClearWriteBuffer();
    ++m_rowCount;
    if (rowlist_last_view_size(m_rowList) >= m_blockSize) {
        FlushDataBlock();
        return true;
    }
    return false;
}

void RowlistWriter::FlushDataBlock()
{
    if (!rowlist_flush(m_rowList) || !rowlist_set_view_size(m_rowList, m_blockSize))
        ThrowFileMapError(m_fileName);
}

void RowlistWriter::ClearWriteBuffer()
{
    // Back to null, so a column that is not written in the next row comes out as NULL. Clearing
    // m_buffer keeps its capacity for that row.
    for (val_s& v : m_values)
        v = val_s{nullptr, -1};
    for (Span& s : m_valueSpans)
        s = Span{0, -1};
    m_buffer.clear();
}

void RowlistWriter::Clear()
{
    if (!rowlist_clear(m_rowList))
        ThrowFileMapError(m_fileName);
    ClearWriteBuffer();
    m_rowCount = 0;
}

RowlistReader::RowlistReader(rowlist* in_rowList, rowform* in_rowForm, const talvik_wstring& in_fileName)
    : m_rowList(in_rowList),
      m_rowForm(in_rowForm),
      m_numColumns(rowform_cols(in_rowForm)),
      m_rowInBlock(0),
      m_firstRow(NO_ROW),
      m_lastRow(NO_ROW),
      m_fileName(in_fileName)
{
}

uint64_t RowlistReader::GetRowCount() const { return rowlist_rowcount(m_rowList); }

uint64_t RowlistReader::GetBlockCount() const { return rowlist_count(m_rowList); }

uint64_t RowlistReader::GetNonEmptyBlockCount() const { return rowlist_nonempty_count(m_rowList); }

void RowlistReader::Clear()
{
    // The decoded values refer to the mapped block, so they are dropped before the list is
    // emptied.
    Forget();
    if (!rowlist_clear(m_rowList))
        ThrowFileMapError(m_fileName);
}

void RowlistReader::Forget()
{
    m_values.clear();
    m_rowInBlock = 0;
    m_firstRow = m_lastRow = NO_ROW;
}

void RowlistReader::MapAllRows(uint64_t in_rowCount)
{
    if (!(in_rowCount <= rowlist_rows(m_rowList)))
        TALVIK_ABORT("Assertion Failed: %s", "in_rowCount <= rowlist_rows(m_rowList)");
    // One entry per cell, row after row: with 3 columns, row 2 takes entries 6 to 8.
    m_values.assign(size_t(in_rowCount) * m_numColumns, val_s{nullptr, -1});
    for (uint64_t i = 0; i < in_rowCount; ++i)
        rowform_map(m_rowForm, m_values.data() + size_t(i) * m_numColumns, rowlist_val(m_rowList, i).addr);
}

int32_t RowlistReader::MoveToBlock(uint64_t in_block)
{
    if (in_block >= rowlist_count(m_rowList))
        return -1;
    if (!rowlist_view(m_rowList, in_block)) {
        Forget();
        ThrowFileMapError(m_fileName);
    }
    const uint32_t rows = rowlist_rows(m_rowList);
    MapAllRows(rows);
    // The row numbers of a block reached by its index are not known here, so the range is emptied
    // and the next MoveToRow asks the list.
    m_firstRow = m_lastRow = NO_ROW;
    return int32_t(rows);
}

bool RowlistReader::MoveToRow(uint64_t in_row)
{
    // The row is already decoded: with rows 100 to 149 in m_values, row 120 becomes m_rowInBlock
    // 20.
    if (m_firstRow != NO_ROW && m_firstRow <= in_row && in_row <= m_lastRow) {
        m_rowInBlock = in_row - m_firstRow;
        return true;
    }
    // A local copy, so that a failed search does not alter the remembered range.
    uint64_t last = m_lastRow;
    const uint64_t first = rowlist_move_to_row(m_rowList, in_row, &last);
    if (first == NO_ROW) {
        // The list maps nothing when a view could not be had.
        if (!m_rowList->_currview) {
            Forget();
            ThrowFileMapError(m_fileName);
        }
        return false;
    }
    m_firstRow = first;
    m_lastRow = last;
    MapAllRows(m_lastRow - m_firstRow + 1);
    m_rowInBlock = in_row - m_firstRow;
    return true;
}

const val_s* RowlistReader::GetCell(uint16_t in_column) const
{
    // The column needs a test of its own: with 3 columns, column 3 of row 0 would be index 3,
    // which is the first cell of row 1.
    const size_t index = size_t(m_rowInBlock) * m_numColumns + in_column;
    return index < m_values.size() && in_column < m_numColumns ? &m_values[index] : nullptr;
}

}  // namespace DSI
}  // namespace Talvik

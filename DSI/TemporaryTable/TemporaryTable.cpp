// Temporary tables over swap managers, their description and their factory.
#include "TemporaryTable.h"

#include <limits>

#include "DSIException.h"
#include "DiagState.h"
#include "IColumn.h"
#include "IColumns.h"
#include "LongDataCacheTable.h"
#include "NumberConverter.h"
#include "RowBlock.h"
#include "SupportError.h"
#include "SupportException.h"
#include "SwapManager.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

// Puts the file name and the line, turned into text, into the exception as message parameters, so
// the report points at the check that failed.
[[noreturn]] void ThrowInvalidArgument(const char* in_file, int in_line)
{
    TALVIK_THROW(InvalidArgumentException(
        SupportError(SI_ERR_INVALID_ARG),
        std::vector<talvik_wstring>{talvik_wstring(in_file),
                                    NumberConverter::ConvertInt32ToWString(in_line)}));
}

const char* const SOURCE_FILE = "TemporaryTable/TemporaryTable";

}  // namespace

TemporaryTableInfo::TemporaryTableInfo(IColumns* in_columns)
    : m_bookmarkSize(0), m_bookmarkColumnIndex(65535), m_columns(in_columns)
{
}

TemporaryTableInfo::~TemporaryTableInfo()
{
    m_longDataTable.Reset();
    // Swapping with an empty temporary frees the vector's storage at once, which clear() does not
    // promise.
    std::vector<uint8_t>().swap(m_isLongColumn);
    m_bookmarkColumn.Reset();
    m_bookmarkData.Reset();
}

// Takes the info over from the caller's AutoPtr. The table starts without a current block, so
// RetrieveData and WriteData throw until an append or a move supplies one.
TemporaryTable::TemporaryTable(const IMemoryContext& in_memoryContext,
                               AutoPtr<TemporaryTableInfo>& in_info, uint32_t in_longColumnWidth,
                               uint32_t in_hintBlockSize, uint32_t in_minimumBlocks,
                               ISwapAssistant* in_swapAssistant, bool in_useCompression)
    : m_info(std::move(in_info)),
      m_currentBlock(nullptr),
      m_currentRow(0),
      m_lastAppendFilledBlock(false),
      m_isCursorOpen(false),
      m_canWrite(false)
{
    TALVIK_ASSERT(!m_info.IsNull());
    // A failure deletes the info with this member.
    m_swapManager.Attach(new SwapManager(in_memoryContext, in_hintBlockSize, m_info->m_columns,
                                         m_info->m_bookmarkColumn.Get(), in_longColumnWidth,
                                         in_minimumBlocks, in_swapAssistant, in_useCompression));
}

TemporaryTable::~TemporaryTable()
{
    // The swap manager was built on the bookmark column that the info holds, so it goes first; in
    // the other order it would shut down with a dangling pointer.
    m_swapManager.Reset();
    m_info.Reset();
}

uint32_t TemporaryTable::BulkFetch(uint32_t, const std::vector<IBulkProcessor*>&)
{
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("FuncNotSupported")));
}

DSIResultType TemporaryTable::GetResultType() { return RESULT_SET; }

bool TemporaryTable::GetRowCount(uint64_t& out_count)
{
    out_count = m_swapManager->GetRowCount();
    return true;
}

IColumns* TemporaryTable::GetSelectColumns() { return m_info->m_columns; }

uint64_t TemporaryTable::Size() const { return m_swapManager->GetRowCount(); }

bool TemporaryTable::RetrieveDataFromSource(uint16_t, SqlData*, int32_t, int32_t) { return false; }

void TemporaryTable::WriteDataToCacheFromSource(uint16_t, uint16_t, SqlData*, uint32_t) {}

// Columns count from zero: with 3 columns, 0 to 2 pass and 3 throws. The caller hands in its own
// __LINE__, so the error names the calling method's check.
void TemporaryTable::CheckColumn(uint16_t in_column, int in_line) const
{
    if (in_column >= m_info->m_columns->GetColumnCount())
        ThrowInvalidArgument(SOURCE_FILE, in_line);
}

void TemporaryTable::AppendRow()
{
    // Writing stays barred until the swap manager has delivered the row; if its AppendRow throws,
    // WriteData refuses instead of writing into an earlier row.
    m_canWrite = false;
    m_currentBlock = m_swapManager->AppendRow();
    m_lastAppendFilledBlock = m_currentBlock->GetNumRows() >= m_currentBlock->GetWritableRows();
    // Size() already counts the new row, so after the third append the current row is 2.
    m_currentRow = Size() - 1;
    m_canWrite = true;
    if (!m_info->m_longDataTable.IsNull())
        m_info->m_longDataTable->AppendRow();
}

// Takes an ordinary value whole and a long one in pieces by offset. Each piece of a long value
// goes to WriteDataToCacheFromSource, but the block gets data from the first piece only. A null in
// a long column takes the ordinary path, where the offset has to be 0.
bool TemporaryTable::WriteData(uint16_t in_column, SqlData* in_data, uint32_t in_offset)
{
    // A row left by a move may already have its image on the device, which
    // keeps its first image: a write there would be lost.
    if (!m_currentBlock || !m_canWrite)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("CannotAccessDataWithCursor")));
    if (!in_data)
        TALVIK_ABORT("Assertion Failed: %s", "in_sqlData");
    CheckColumn(in_column, __LINE__);
    if (m_info->IsLongColumn(in_column) && !in_data->IsNull()) {
        if (in_offset == 0) {
            // The block keeps at most s_maxCachedLOBSize of a long value, so a longer piece is cut
            // by the overload that takes a length. RetrieveData relies on the same limit.
            if (in_data->GetLength() > s_maxCachedLOBSize)
                m_currentBlock->WriteData(in_column, in_data->GetBuffer(), s_maxCachedLOBSize);
            else
                m_currentBlock->WriteData(in_column, in_data);
        }
        WriteDataToCacheFromSource(in_column, in_column, in_data, in_offset);
        return false;
    }
    if (in_offset != 0)
        ThrowInvalidArgument(SOURCE_FILE, __LINE__);
    m_currentBlock->WriteData(in_column, in_data);
    return false;
}

bool TemporaryTable::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                  int32_t in_maxSize)
{
    if (!m_currentBlock)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("CannotAccessDataWithCursor")));
    if (!io_data)
        TALVIK_ABORT("Assertion Failed: %s", "io_data");
    if (!(in_offset >= 0))
        TALVIK_ABORT("Assertion Failed: %s", "in_offset >= 0");
    CheckColumn(in_column, __LINE__);
    if (!m_info->IsLongColumn(in_column))
        return m_currentBlock->RetrieveData(m_currentRow, in_column, io_data, in_offset, in_maxSize);
    // The cast keeps the value because negative offsets were refused above. An offset equal to the
    // limit is already past the cached front and skips the block.
    if (uint32_t(in_offset) < s_maxCachedLOBSize) {
        if (m_currentBlock->RetrieveData(m_currentRow, in_column, io_data, in_offset, in_maxSize)) {
            if (!(uint64_t(in_offset) + io_data->GetLength() < s_maxCachedLOBSize))
                TALVIK_ABORT("Assertion Failed: %s",
                             "in_offset + io_data->GetLength() < s_maxCachedLOBSize");
            return true;
        }
        // A null is final. Any other false may just mean that the cached front ran out, so the
        // same piece, with the caller's offset and size, is read again from the full value below.
        if (io_data->IsNull())
            return false;
    }
    if (m_info->m_bookmarkData.IsNull()) {
        io_data->SetNull(true);
        return false;
    }
    // This buffer is reused for each lookup through the info, so a null flag left by an earlier
    // read is cleared before the block fills it.
    SqlData& bookmark = *m_info->m_bookmarkData;
    bookmark.SetNull(false);
    m_currentBlock->RetrieveData(m_currentRow, m_info->m_bookmarkColumnIndex, &bookmark, 0,
                                 m_info->m_bookmarkSize);
    if (!m_info->m_longDataTable.IsNull())
        return m_info->m_longDataTable->RetrieveByRowBookmark(bookmark, in_column, io_data, in_offset,
                                                              in_maxSize);
    return RetrieveDataFromSource(in_column, io_data, in_offset, in_maxSize);
}

// Handles the block only. Callers set m_currentRow themselves and have to fetch that same row,
// because RetrieveData uses the two as a pair.
void TemporaryTable::Fetch(uint64_t in_row)
{
    m_swapManager->MoveToRow(m_currentBlock, in_row, true);
}

bool TemporaryTable::MoveFirst()
{
    m_currentRow = 0;
    if (Size() == 0) {
        // Without a block a later RetrieveData throws, rather than reading whatever block was
        // current before.
        m_currentBlock = nullptr;
        return false;
    }
    Fetch(0);
    return true;
}

bool TemporaryTable::MoveLast()
{
    if (Size() == 0) {
        m_currentBlock = nullptr;
        return false;
    }
    m_currentRow = Size() - 1;
    Fetch(m_currentRow);
    return true;
}

bool TemporaryTable::MoveNext(int32_t in_count)
{
    if (in_count < 0)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("TempTableTraverseDirNotSupported")));
    const uint64_t count = uint64_t(in_count);
    // Tested before the addition, as the sum could wrap round to a small row number and pass for a
    // valid target.
    if (m_currentRow > std::numeric_limits<uint64_t>::max() - count)
        return false;
    const uint64_t target = m_currentRow + count;
    if (target >= Size()) {
        m_currentRow = Size() - 1;
        return false;
    }
    m_currentRow = target;
    Fetch(target);
    return true;
}

bool TemporaryTable::MovePrior(int32_t in_count)
{
    if (in_count < 0)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("TempTableTraverseDirNotSupported")));
    if (in_count == 0) {
        if (m_currentRow < Size()) {
            Fetch(m_currentRow);
            return true;
        }
        m_currentRow = Size() - 1;
        Fetch(m_currentRow);
        return false;
    }
    // From row 2, going back by 2 reaches row 0 and returns true. Going back by 3 also ends on row
    // 0 but returns false, which tells the caller that the start was hit.
    if (uint64_t(in_count) > m_currentRow) {
        m_currentRow = 0;
        Fetch(0);
        return false;
    }
    m_currentRow -= uint64_t(in_count);
    Fetch(m_currentRow);
    return true;
}

bool TemporaryTable::MoveToAbsoluteRow(uint64_t in_row)
{
    m_canWrite = false;
    // An open cursor makes a following Move go on from here: after row 4, the next row is 5 and
    // not 0.
    m_isCursorOpen = true;
    if (in_row >= Size())
        return false;
    m_currentRow = in_row;
    Fetch(in_row);
    return true;
}

// While the cursor is closed, the position counts as before the first row. A relative move by 3
// then becomes MoveNext(2) from row 0 and lands on row 2; on an open cursor at row 0 the same call
// lands on row 3.
bool TemporaryTable::Move(DSIDirection in_direction, int32_t in_offset)
{
    m_canWrite = false;
    int32_t offset = in_offset;
    if (!m_isCursorOpen) {
        m_isCursorOpen = true;
        m_currentRow = 0;
        if (in_direction == DSI_DIR_NEXT)
            return MoveFirst();
        if (in_direction == DSI_DIR_RELATIVE) {
            // From before the first row a relative move by n lands on row n - 1.
            // The most negative offset has no n - 1 in an int; it is refused as
            // the later relative move by it is (its negation is negative too).
            if (offset == std::numeric_limits<int32_t>::min())
                TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("TempTableTraverseDirNotSupported")));
            offset -= 1;
        }
    }
    switch (in_direction) {
    case DSI_DIR_FIRST: return MoveFirst();
    case DSI_DIR_LAST: return MoveLast();
    case DSI_DIR_NEXT: return MoveNext(1);
    case DSI_DIR_PRIOR: return MovePrior(1);
    case DSI_DIR_ABSOLUTE:
        if (offset < 0)
            TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("TempTableTraverseDirNotSupported")));
        // Absolute offsets are zero-based. With 5 rows, 4 is the last row, while 7 goes to row 4
        // through MoveLast and then returns false from MoveNext(1).
        if (uint64_t(offset) < Size()) {
            m_currentRow = uint64_t(offset);
            Fetch(m_currentRow);
            return true;
        }
        MoveLast();
        return MoveNext(1);
    case DSI_DIR_RELATIVE:
        if (offset < 0) {
            if (offset == std::numeric_limits<int32_t>::min())
                TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("TempTableTraverseDirNotSupported")));
            return MovePrior(-offset);
        }
        return MoveNext(offset);
    default: TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("TempTableTraverseDirNotSupported")));
    }
}

void TemporaryTable::CloseCursor()
{
    // The block came from the swap manager, so the pointer is dropped before that is reset and its
    // pool freed. The next Move starts over from before the first row.
    m_currentBlock = nullptr;
    m_currentRow = 0;
    m_isCursorOpen = false;
    m_canWrite = false;
    m_swapManager->Reset();
    m_swapManager->FreePool();
}

TemporaryTable* TemporaryTableFactory::MakeNewTemporaryTable(
    const IMemoryContext& in_memoryContext, AutoPtr<TemporaryTableInfo>& in_info,
    uint32_t in_longColumnWidth, bool in_useCompression, ISwapAssistant* in_swapAssistant,
    uint32_t in_hintBlockSize, uint32_t in_minimumBlocks)
{
    // The info is consumed on this failure too, as it is when the constructor fails, so the caller
    // has nothing left to free on either path.
    if (!in_swapAssistant) {
        in_info.Reset();
        ThrowInvalidArgument("TemporaryTable/TemporaryTableFactory", __LINE__);
    }
    return new TemporaryTable(in_memoryContext, in_info, in_longColumnWidth, in_hintBlockSize,
                              in_minimumBlocks, in_swapAssistant, in_useCompression);
}

}  // namespace DSI
}  // namespace Talvik

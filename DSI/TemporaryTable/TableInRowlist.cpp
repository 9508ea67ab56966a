// The row-list temporary table.
#include "TableInRowlist.h"

#include <limits>
#include <sys/mman.h>
#include <unistd.h>

#include "AttributeData.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "DiagState.h"
#include "IColumn.h"
#include "IColumns.h"
#include "IDriver.h"
#include "LongDataCacheTable.h"
#include "NumberConverter.h"
#include "RowlistRows.h"
#include "SupportError.h"
#include "SupportException.h"
#include "SwapFile.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "filemap.h"
#include "rowform.h"
#include "rowlist.h"
#include "tool.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

const char* const SOURCE_FILE = "TemporaryTable/TableInRowlist";
// 8u << 20 is 8,388,608; it is the frame size handed to filemap_create_with_file for either kind
// of backing file.
const uint64_t FRAME_SIZE = 8u << 20;

// The caller passes its own __LINE__, so the message names the place that rejected the argument
// and not this helper.
[[noreturn]] void ThrowInvalidArgument(int in_line)
{
    TALVIK_THROW(InvalidArgumentException(
        SupportError(SI_ERR_INVALID_ARG),
        std::vector<talvik_wstring>{talvik_wstring(SOURCE_FILE),
                                    NumberConverter::ConvertInt32ToWString(in_line)}));
}

// Only a property value of exactly 1 turns encryption on; a missing driver or a missing property
// counts as off.
bool EncryptSwapFiles()
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    AttributeData* encrypt = driver ? driver->GetProperty(DSI_DRIVER_ENCRYPT_SWAP_FILES) : nullptr;
    return encrypt && encrypt->GetUInt32Value() == 1;
}

// A row form alignment from a type's: 1, 2, 4 or 8. The form stops the process for any
// other value, so a type that reports none (a character type whose encoding did not
// open reports 0) or a wider one is rounded to the nearest the form accepts.
unsigned char FormAlignment(uint32_t in_alignment)
{
    // Tested from the widest down, so in-between values round down: 16 gives 8, 6 gives 4, 3 gives
    // 2. 0 and 1 both end as 1.
    if (in_alignment >= 8)
        return 8;
    if (in_alignment >= 4)
        return 4;
    return in_alignment >= 2 ? 2 : 1;
}

}  // namespace

// std::min takes its arguments by reference, which needs the constant to have an address, hence
// this definition outside the class.
const uint32_t TableInRowlist::s_maxCachedLOBSize;

// Takes over in_info and builds the storage from the bottom up: a file descriptor, the file map
// over it, then the row list over the map. Reader, writer and row form do not exist yet;
// InitializeColumns makes them once the columns are known.
TableInRowlist::TableInRowlist(AutoPtr<TemporaryTableInfo>& in_info, uint32_t in_blockSize,
                               bool in_useCallerBuffers)
    : m_info(std::move(in_info)),
      m_currentRow(0),
      m_lastAppendFilledBlock(false),
      m_memFd(-1),
      m_fd(-1),
      m_filemap(nullptr),
      m_isCursorOpen(false),
      m_blockSize(in_blockSize),
      m_useCallerBuffers(in_useCallerBuffers)
{
    try {
        if (EncryptSwapFiles()) {
            // Mapped bytes cannot pass the encrypting file, and a plain swap
            // file would put the rows on disk in the clear that the setting
            // asks to keep encrypted: keep them in memory instead.
            m_fileName = talvik_wstring("memfd:rowlist");
            m_memFd = memfd_create("rowlist", MFD_CLOEXEC);
            if (m_memFd == -1)
                ThrowFileMapError(m_fileName);
            // m_fd is a second name for whichever descriptor is in use. Only m_memFd is closed by
            // this class; the other branch takes its descriptor from m_memMappedFile.
            m_fd = m_memFd;
        } else {
            m_memMappedFile.Attach(new SwapFile(DSIDriverSingleton::GetRedidoduFilePath(), nullptr));
            m_fileName = m_memMappedFile->GetName();
            m_fd = m_memMappedFile->GetFD();
        }
        m_filemap = filemap_create_with_file(m_fd, FRAME_SIZE);
        if (!m_filemap)
            ThrowFileMapError(m_fileName);
        m_fileMap.Attach(new FileMap(m_filemap));
        m_rowList.Attach(new RowList(m_fileMap.Get(), m_blockSize));
        if (!m_rowList->Get())
            TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("DSIMemAllocErr")));
        // A row list can exist and still have no current view; that is reported as a mapping
        // error, apart from the allocation failure above.
        if (!m_rowList->Get()->_currview)
            ThrowFileMapError(m_fileName);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so what was built is released
        // here, users before what they use: row list, file map, then the file underneath.
        m_rowList.Reset();
        m_fileMap.Reset();
        filemap_destroy(m_filemap);
        m_memMappedFile.Reset();
        if (m_memFd != -1)
            close(m_memFd);
        throw;
    }
}

TableInRowlist::~TableInRowlist()
{
    // Order matters: writer and reader were given the row list and the form, the row list uses the
    // file map, and the map uses the file descriptor. Each goes before what it depends on, and the
    // descriptor is closed after the map is destroyed.
    m_writer.Reset();
    m_reader.Reset();
    std::vector<uint8_t>().swap(m_isPiecewiseColumn);
    m_rowList.Reset();
    m_rowForm.Reset();
    m_fileMap.Reset();
    filemap_destroy(m_filemap);
    m_memMappedFile.Reset();
    if (m_memFd != -1)
        close(m_memFd);
    m_bookmarkBuffer.Attach(nullptr, 0);
    m_info.Reset();
}

// Builds the row form from the column alignments, then the reader and writer that share it. It has
// to run before rows are appended or read, since CheckInitialized aborts without a writer.
void TableInRowlist::InitializeColumns(const std::vector<uint16_t>& in_columns)
{
    const size_t n = in_columns.empty() ? 1 : in_columns.size();
    const bool bookmark = !m_info->m_bookmarkData.IsNull();
    std::vector<unsigned char> aligns;
    aligns.reserve(n + 1);
    // Flags that already match the column count are kept as they are; otherwise they are worked
    // out again from the metadata below.
    const bool keepPiecewise = m_isPiecewiseColumn.size() == n;
    if (!keepPiecewise)
        m_isPiecewiseColumn.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const SqlTypeMetadata* metadata = m_info->m_columns->GetColumn(uint16_t(i))->GetMetadata();
        aligns.push_back(FormAlignment(metadata->GetAlignment()));
        // Character, wide character and binary values may be fetched in pieces; CopyOut ignores
        // offset and maximum size for the other types.
        if (!keepPiecewise)
            m_isPiecewiseColumn[i] = metadata->IsCharacterType() || metadata->IsWideCharacterType() ||
                                     metadata->IsBinaryType();
    }
    // The bookmark gets one extra column at the end of the form. With 3 result columns the form
    // has 4, and the bookmark is at index 3, which AppendRow and RetrieveData find as rowform_cols
    // - 1.
    if (bookmark)
        aligns.push_back(FormAlignment(m_info->m_bookmarkData->GetMetadata()->GetAlignment()));
    // The form comes first because the reader and the writer are both constructed with its
    // pointer.
    m_rowForm.Attach(new RowForm(rowform_create(unsigned(aligns.size()), aligns.data())));
    m_reader.Attach(new RowlistReader(m_rowList->Get(), m_rowForm->Get(), m_fileName));
    m_writer.Attach(new RowlistWriter(m_rowList->Get(), m_rowForm->Get(), m_blockSize,
                                      m_useCallerBuffers, m_fileName));
}

uint32_t TableInRowlist::BulkFetch(uint32_t, const std::vector<IBulkProcessor*>&)
{
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("FuncNotSupported")));
}

// Clearing m_isCursorOpen makes the next Move start over, so DSI_DIR_NEXT then gives the first row
// again. The null checks allow a call before InitializeColumns.
void TableInRowlist::CloseCursor()
{
    m_currentRow = 0;
    m_isCursorOpen = false;
    if (!m_writer.IsNull())
        m_writer->Clear();
    if (!m_reader.IsNull())
        m_reader->Clear();
}

void TableInRowlist::Reset() { CloseCursor(); }

DSIResultType TableInRowlist::GetResultType() { return RESULT_SET; }

bool TableInRowlist::GetRowCount(uint64_t& out_count)
{
    out_count = Size();
    return true;
}

IColumns* TableInRowlist::GetSelectColumns() { return m_info->m_columns; }

// Asks the row list itself and not the writer, so it can be called before InitializeColumns.
uint64_t TableInRowlist::Size() const { return rowlist_rowcount(m_rowList->Get()); }

int32_t TableInRowlist::MoveToBlock(uint64_t in_block)
{
    CheckInitialized();
    return m_reader->MoveToBlock(in_block);
}

uint64_t TableInRowlist::GetBlockCount() { return rowlist_count(m_rowList->Get()); }

uint64_t TableInRowlist::GetNonEmptyBlockCount() { return rowlist_nonempty_count(m_rowList->Get()); }

void TableInRowlist::CheckColumn(uint16_t in_column, int in_line) const
{
    if (in_column >= m_info->m_columns->GetColumnCount())
        ThrowInvalidArgument(in_line);
}

// InitializeColumns attaches the writer last, so a writer that is present means the form and the
// reader are present too.
void TableInRowlist::CheckInitialized() const
{
    if (m_writer.IsNull())
        TALVIK_ABORT("Assertion Failed: %s", "m_writer (InitializeColumns before use)");
}

// Starts a row: WriteData then fills its columns and RowDone adds it. Rows go into the last view
// only, so that view must be the mapped one before anything is written.
void TableInRowlist::AppendRow()
{
    CheckInitialized();
    m_lastAppendFilledBlock = false;
    rowlist* list = m_rowList->Get();
    if (list->_viewno != list->_viewv_count - 1 || !list->_currview) {
        // Reading moved to a closed block: map the open one again; the
        // reader's decoded block points into the view it leaves.
        m_reader->Forget();
        if (!rowlist_view(list, list->_viewv_count - 1))
            ThrowFileMapError(m_fileName);
    }
    if (!m_info->m_longDataTable.IsNull()) {
        LongDataCacheTable& longData = *m_info->m_longDataTable;
        // The long data table gets its row first, because the bookmark read next is stored in this
        // row to lead back to that one.
        longData.AppendRow();
        // A derived table may provide no buffer: one of the bookmark's size
        // is made here rather than the bookmark written through none.
        if (m_bookmarkBuffer.IsNull())
            m_bookmarkBuffer.Resize(longData.GetBookmarkSize());
        longData.GetBookmark(m_bookmarkBuffer.Get());
        // The bookmark column follows the result columns. Nothing else writes it: left
        // NULL, the row's long value past its prefix could never be found again.
        if (!m_info->m_bookmarkData.IsNull())
            m_writer->WriteBytes(uint16_t(rowform_cols(m_rowForm->Get()) - 1), m_bookmarkBuffer.Get(),
                                 longData.GetBookmarkSize());
    }
}

// A non-null long value is stored twice over: its first s_maxCachedLOBSize bytes in the row, and
// every piece in the long data cache. A NULL in a long column takes the ordinary path below.
bool TableInRowlist::WriteData(uint16_t in_column, SqlData* in_data, uint32_t in_offset)
{
    if (!in_data)
        TALVIK_ABORT("Assertion Failed: %s", "in_data");
    CheckInitialized();
    CheckColumn(in_column, __LINE__);
    if (m_info->IsLongColumn(in_column) && !in_data->IsNull()) {
        // Only the piece at offset 0 supplies the prefix kept in the row; later pieces go to the
        // cache alone.
        if (in_offset == 0)
            m_writer->WriteDataToBuffer(in_column, *in_data,
                                        std::min<uint32_t>(in_data->GetLength(), s_maxCachedLOBSize));
        WriteDataToCacheFromSource(in_column, in_column, in_data, in_offset);
        return false;
    }
    // Ordinary values are written whole, so a later piece has nothing to be joined to.
    if (in_offset != 0)
        ThrowInvalidArgument(__LINE__);
    m_writer->WriteDataToBuffer(in_column, *in_data, in_data->GetLength());
    return false;
}

bool TableInRowlist::RowDone()
{
    CheckInitialized();
    m_lastAppendFilledBlock = m_writer->AddRow();
    return m_lastAppendFilledBlock;
}

// Ends the block before it is full and sets the same flag that RowDone sets for a full one; the
// next AppendRow clears it.
void TableInRowlist::FlushDataBlock()
{
    CheckInitialized();
    m_writer->FlushDataBlock();
    m_lastAppendFilledBlock = true;
}

// Returns true when more of the value remains. For a piecewise column of 10 bytes, offset 4 and
// maximum 3 copy bytes 4 to 6 and return true; offset 7 copies the last 3 and returns false.
bool TableInRowlist::CopyOut(const void* in_address, int32_t in_length, uint16_t in_column,
                             SqlData* io_data, int32_t in_offset, int32_t in_maxSize)
{
    // No address or a negative length means NULL. A length of 0 with an address is an empty value,
    // not NULL.
    if (!in_address || in_length < 0) {
        io_data->SetNull(true);
        return false;
    }
    // An offset equal to the length is allowed and gives an empty last piece in a piecewise
    // column.
    if (in_offset < 0 || in_offset > in_length)
        ThrowInvalidArgument(__LINE__);
    const unsigned char* bytes = static_cast<const unsigned char*>(in_address);
    uint32_t n = uint32_t(in_length);
    bool more = false;
    if (in_column < m_isPiecewiseColumn.size() && m_isPiecewiseColumn[in_column]) {
        n = uint32_t(in_length - in_offset);
        // A negative maximum other than -1 counts as no limit too: taken as the
        // piece's length it would be a negative length.
        if (in_maxSize != -1 && in_maxSize >= 0 && uint32_t(in_maxSize) < n) {
            n = uint32_t(in_maxSize);
            more = true;
        }
        bytes += in_offset;
    }
    // The length is set before the copy because GetLength is passed as the room available in the
    // buffer.
    io_data->SetLength(n);
    talvik_memcpy(io_data->GetBuffer(), io_data->GetLength(), bytes, n);
    return more;
}

// Ordinary columns are answered from the decoded cell. Long columns try the prefix in the row
// first and go to the long data table, or the source, through the row's bookmark when the prefix
// cannot settle the request.
bool TableInRowlist::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                  int32_t in_maxSize)
{
    if (!io_data)
        TALVIK_ABORT("Assertion Failed: %s", "io_data");
    CheckColumn(in_column, __LINE__);
    // No row is current before the first successful move (or after CloseCursor):
    // there is no decoded cell to index, which is the cursor's error, not a read
    // past the decoded block.
    const val_s* cell = m_reader.IsNull() ? nullptr : m_reader->GetCell(in_column);
    if (!cell)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("CannotAccessDataWithCursor")));
    if (!m_info->IsLongColumn(in_column))
        return CopyOut(cell->addr, cell->leng, in_column, io_data, in_offset, in_maxSize);
    if (in_offset < 0)
        ThrowInvalidArgument(__LINE__);
    if (uint32_t(in_offset) < s_maxCachedLOBSize) {
        // True means the piece ended inside the prefix, so it is complete as copied. False only
        // says the prefix ran out, not that the value did, so the request is made again below with
        // the same offset and the full value behind it.
        if (CopyOut(cell->addr, cell->leng, in_column, io_data, in_offset, in_maxSize))
            return true;
        if (io_data->IsNull())
            return false;
    }
    if (m_info->m_bookmarkData.IsNull()) {
        io_data->SetNull(true);
        return false;
    }
    SqlData& bookmark = *m_info->m_bookmarkData;
    // One bookmark object is shared by all calls, so a NULL left by an earlier row is cleared
    // first.
    bookmark.SetNull(false);
    const val_s* mark = m_reader->GetCell(uint16_t(rowform_cols(m_rowForm->Get()) - 1));
    if (!mark || !mark->addr || mark->leng < 0) {
        bookmark.SetNull(true);
    } else {
        // The stored cell is cut to m_bookmarkSize, so no more than that is ever copied into the
        // shared bookmark.
        const uint32_t n = std::min<uint32_t>(uint32_t(mark->leng), m_info->m_bookmarkSize);
        bookmark.SetLength(n);
        talvik_memcpy(bookmark.GetBuffer(), bookmark.GetLength(), mark->addr, n);
    }
    if (!m_info->m_longDataTable.IsNull())
        return m_info->m_longDataTable->RetrieveByRowBookmark(bookmark, in_column, io_data, in_offset,
                                                              in_maxSize);
    return RetrieveDataFromSource(in_column, io_data, in_offset, in_maxSize);
}

// Decodes the row at m_currentRow for RetrieveData; before InitializeColumns there is no reader
// and the result is false.
bool TableInRowlist::Fetch() { return !m_reader.IsNull() && m_reader->MoveToRow(m_currentRow); }

bool TableInRowlist::Forward(uint64_t in_count)
{
    const uint64_t rows = m_writer.IsNull() ? 0 : m_writer->GetRowCount();
    // The sum would wrap past the largest row number. The cursor stays where it is here, while
    // running past the end moves it to the last row.
    if (m_currentRow > std::numeric_limits<uint64_t>::max() - in_count)
        return false;
    const uint64_t target = m_currentRow + in_count;
    if (target < rows) {
        m_currentRow = target;
        return Fetch();
    }
    // The last row; with no rows the cursor stays at row 0, where c - 1 would wrap to
    // the largest row number.
    m_currentRow = rows ? rows - 1 : 0;
    return false;
}

// From row 2, going back 2 reaches row 0 and fetches it; going back 3 leaves the cursor at row 0
// and returns false without a fetch.
bool TableInRowlist::Back(uint64_t in_count)
{
    if (in_count > m_currentRow) {
        m_currentRow = 0;
        return false;
    }
    m_currentRow -= in_count;
    return Fetch();
}

bool TableInRowlist::Move(DSIDirection in_direction, int32_t in_offset)
{
    const uint64_t rows = m_writer.IsNull() ? 0 : m_writer->GetRowCount();
    // Widened to 64 bits so that neither the subtraction below nor the negation for Back can
    // overflow, even for the smallest int32_t.
    int64_t offset = in_offset;
    DSIDirection direction = in_direction;
    if (!m_isCursorOpen) {
        m_isCursorOpen = true;
        m_currentRow = 0;
        // An unopened cursor stands before row 0, though m_currentRow cannot say so. NEXT
        // therefore becomes FIRST, and a relative offset loses one: 1 gives row 0, 3 gives row 2,
        // and 0 becomes -1, which Back turns down.
        if (direction == DSI_DIR_NEXT)
            direction = DSI_DIR_FIRST;
        else if (direction == DSI_DIR_RELATIVE)
            offset -= 1;
    }
    switch (direction) {
    case DSI_DIR_FIRST:
        m_currentRow = 0;
        return rows != 0 && Fetch();
    case DSI_DIR_LAST:
        if (rows == 0)
            return false;
        m_currentRow = rows - 1;
        return Fetch();
    case DSI_DIR_NEXT: return Forward(1);
    case DSI_DIR_PRIOR: return Back(1);
    // Absolute offsets count from 0. With 5 rows, 4 fetches the last row, while 5 leaves the
    // cursor on row 4 and returns false.
    case DSI_DIR_ABSOLUTE:
        if (offset < 0) {
            m_currentRow = 0;
            return false;
        }
        if (uint64_t(offset) < rows) {
            m_currentRow = uint64_t(offset);
            return Fetch();
        }
        m_currentRow = rows ? rows - 1 : 0;
        return false;
    case DSI_DIR_RELATIVE:
        return offset < 0 ? Back(uint64_t(-offset)) : Forward(uint64_t(offset));
    default: return false;
    }
}

}  // namespace DSI
}  // namespace Talvik

// The row-list temporary table: rows packed by a row form into one row list
// over a file mapped into memory, the list's views serving as blocks. A long
// column keeps a prefix of s_maxCachedLOBSize bytes in the row; the whole
// value is reached through the row's bookmark in the long-data table, or,
// without one, through RetrieveDataFromSource of the derived class.
//
// With swap-file encryption on, the mapped file is an anonymous memory file:
// mapped bytes cannot pass through the encrypting file.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "ITemporaryTable.h"
#include "TemporaryTableInfo.h"
#include "talvik_wstring.h"

struct filemap;

namespace Talvik {
class FileMap;
class RowForm;
class RowList;
namespace Support {
class SwapFile;
}
namespace DSI {

class RowlistReader;
class RowlistWriter;

class TableInRowlist : public ITemporaryTable {
public:
    // The info is taken over. The block size is the list's view size and the
    // size at which a block is closed.
    TableInRowlist(Support::AutoPtr<TemporaryTableInfo>& in_info, uint32_t in_blockSize,
                   bool in_useCallerBuffers);
    ~TableInRowlist() override;

    // Result columns 0 to n - 1 in order (an empty list stands for [0]); called
    // once before rows are written.
    void InitializeColumns(const std::vector<uint16_t>& in_columns);

    // Always "FuncNotSupported".
    uint32_t BulkFetch(uint32_t in_rowCount, const std::vector<IBulkProcessor*>& in_processors) override;
    // Drops every row; the table can be filled again.
    void CloseCursor() override;
    void SetDataNeeded(uint16_t, bool) override {}
    bool GetDataNeeded(uint16_t) override { return true; }
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    using IResult::RetrieveData;
    // IResult's MarkCell answers nothing (the interface has no result to give false in):
    // the table marks no cell.
    void MarkCell(uint16_t) override {}
    DSIResultType GetResultType() override;
    bool HasRowCount() override { return true; }
    using IResult::GetRowCount;
    bool GetRowCount(uint64_t& out_count) override;
    IColumns* GetSelectColumns() override;
    bool IsBulkFetchSupported(std::set<uint32_t>&) override { return false; }
    void SetCursorType(DSICursorType) override {}
    void SetFetchRowsetSize(uint32_t) override {}
    bool Move(DSIDirection in_direction, int32_t in_offset) override;

    void AppendRow() override;
    bool WriteData(uint16_t in_column, Support::SqlData* in_data, uint32_t in_offset) override;
    bool LastAppendFilledBlock() override { return m_lastAppendFilledBlock; }

    // The block's row count, or -1 when there is no such block.
    virtual int32_t MoveToBlock(uint64_t in_block);
    virtual uint64_t GetBlockCount();
    virtual uint64_t GetNonEmptyBlockCount();
    // Ends the row being written.
    virtual bool RowDone();
    virtual void Reset();
    // A piece of a long value when there is no long-data table.
    virtual bool RetrieveDataFromSource(uint16_t in_column, Support::SqlData* io_data,
                                        int32_t in_offset, int32_t in_maxSize) = 0;
    // Called after every write of a non-null value to a long column.
    virtual void WriteDataToCacheFromSource(uint16_t in_column, uint16_t in_sourceColumn,
                                            Support::SqlData* in_data, uint32_t in_offset) = 0;
    // Closes the current block.
    virtual void FlushDataBlock();

    uint64_t Size() const;
    static uint32_t GetMaxCachedLOBSize() { return s_maxCachedLOBSize; }

protected:
    static const uint32_t s_maxCachedLOBSize = 256;

    // The descriptor of the mapped file.
    int GetMappedFileDescriptor() const { return m_fd; }

    Support::AutoPtr<TemporaryTableInfo> m_info;
    uint64_t m_currentRow;
    bool m_lastAppendFilledBlock;
    Support::AutoArrayPtr<unsigned char> m_bookmarkBuffer;

private:
    TableInRowlist(const TableInRowlist&) = delete;
    TableInRowlist& operator=(const TableInRowlist&) = delete;

    void CheckColumn(uint16_t in_column, int in_line) const;
    void CheckInitialized() const;
    bool CopyOut(const void* in_address, int32_t in_length, uint16_t in_column,
                 Support::SqlData* io_data, int32_t in_offset, int32_t in_maxSize);
    bool Forward(uint64_t in_count);
    bool Back(uint64_t in_count);
    bool Fetch();

    Support::AutoPtr<Support::SwapFile> m_memMappedFile;
    int m_memFd;  // the anonymous memory file, -1 when a swap file is used
    int m_fd;
    Support::talvik_wstring m_fileName;
    filemap* m_filemap;
    Support::AutoPtr<FileMap> m_fileMap;
    Support::AutoPtr<RowForm> m_rowForm;
    Support::AutoPtr<RowList> m_rowList;
    bool m_isCursorOpen;
    uint32_t m_blockSize;
    std::vector<uint8_t> m_isPiecewiseColumn;
    Support::AutoPtr<RowlistReader> m_reader;
    Support::AutoPtr<RowlistWriter> m_writer;
    bool m_useCallerBuffers;
};

}  // namespace DSI
}  // namespace Talvik

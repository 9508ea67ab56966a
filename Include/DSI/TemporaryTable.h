// A temporary table over the row blocks of a swap manager of its own. A long
// column keeps a prefix of s_maxCachedLOBSize bytes in the row; reads beyond it
// go through the row's bookmark to the long-data table, or, without one, to
// RetrieveDataFromSource of a derived class.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "ITemporaryTable.h"
#include "TemporaryTableInfo.h"

namespace Talvik {
namespace DSI {

class IMemoryContext;
class ISwapAssistant;
class RowBlock;
class SwapManager;

class TemporaryTable : public ITemporaryTable {
public:
    // The info is taken over; the last five go to the swap manager, which owns
    // the assistant.
    TemporaryTable(const IMemoryContext& in_memoryContext, Support::AutoPtr<TemporaryTableInfo>& in_info,
                   uint32_t in_longColumnWidth, uint32_t in_hintBlockSize, uint32_t in_minimumBlocks,
                   ISwapAssistant* in_swapAssistant, bool in_useCompression);
    ~TemporaryTable() override;

    // Always "FuncNotSupported".
    uint32_t BulkFetch(uint32_t in_rowCount, const std::vector<IBulkProcessor*>& in_processors) override;
    // Drops every row; the cursor stands before the first row again.
    void CloseCursor() override;
    void SetDataNeeded(uint16_t, bool) override {}
    bool GetDataNeeded(uint16_t) override { return true; }
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    using IResult::RetrieveData;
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
    // Only into the row last appended, while no move has left it.
    bool WriteData(uint16_t in_column, Support::SqlData* in_data, uint32_t in_offset) override;
    bool LastAppendFilledBlock() override { return m_lastAppendFilledBlock; }

    // A piece of a long value the table cannot serve itself; false here.
    virtual bool RetrieveDataFromSource(uint16_t in_column, Support::SqlData* io_data,
                                        int32_t in_offset, int32_t in_maxSize);
    // Called after every write of a non-null value to a long column.
    virtual void WriteDataToCacheFromSource(uint16_t in_column, uint16_t in_sourceColumn,
                                            Support::SqlData* in_data, uint32_t in_offset);

    bool MoveFirst();
    bool MoveLast();
    bool MoveNext(int32_t in_count);
    bool MovePrior(int32_t in_count);
    uint64_t Size() const;
    uint32_t GetCurrentRow() const { return static_cast<uint32_t>(m_currentRow); }
    static uint32_t GetMaxCachedLOBSize() { return s_maxCachedLOBSize; }

protected:
    // Makes the row current (the cursor is then open); false beyond the last row.
    bool MoveToAbsoluteRow(uint64_t in_row);
    uint64_t GetCurrentRow64() const { return m_currentRow; }

    static const uint32_t s_maxCachedLOBSize = 256;

    Support::AutoPtr<TemporaryTableInfo> m_info;
    Support::AutoPtr<SwapManager> m_swapManager;
    RowBlock* m_currentBlock;

private:
    TemporaryTable(const TemporaryTable&) = delete;
    TemporaryTable& operator=(const TemporaryTable&) = delete;

    void Fetch(uint64_t in_row);
    void CheckColumn(uint16_t in_column, int in_line) const;

    uint64_t m_currentRow;
    bool m_lastAppendFilledBlock;
    bool m_isCursorOpen;
    // The current row is the one last appended and no move has left it.
    bool m_canWrite;
};

class TemporaryTableFactory {
public:
    // A null assistant is refused and the info released.
    static TemporaryTable* MakeNewTemporaryTable(const IMemoryContext& in_memoryContext,
                                                 Support::AutoPtr<TemporaryTableInfo>& in_info,
                                                 uint32_t in_longColumnWidth, bool in_useCompression,
                                                 ISwapAssistant* in_swapAssistant,
                                                 uint32_t in_hintBlockSize, uint32_t in_minimumBlocks);
};

}  // namespace DSI
}  // namespace Talvik

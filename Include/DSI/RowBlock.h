// A run of consecutive rows of one temporary table. Uncompressed blocks keep
// fixed-size rows in place; compressed ones feed every value to a slick
// encoder and are read back through a slick reader.
#pragma once

#include <cstdint>
#include <vector>

struct enslick;
struct deslick;
struct val_s;

namespace Talvik {
namespace Support {
class SqlData;
}
namespace DSI {

class RowBlockProperties;

class RowBlock {
public:
    explicit RowBlock(const RowBlockProperties* in_properties);
    ~RowBlock();

    bool IsWritable() const;
    bool IsReadable() const;
    bool IsFlushed() const { return m_flushed; }
    void Flushed();

    // Writing.
    void PrepareWrite();
    // Takes over the other block's encoder and re-estimates the row limit.
    void TransferSlick(RowBlock& io_other);
    bool AppendRow();
    void WriteData(uint16_t in_columnNum, const void* in_data, uint32_t in_length);
    void WriteData(uint16_t in_columnNum, Support::SqlData* in_data);
    // Copies row in_rowNum (a table row number) of the other block into the
    // current row of this one.
    void WriteRow(RowBlock& io_other, uint64_t in_rowNum);

    // The serialised image.
    void Serialize();
    unsigned char* GetBuffer(int64_t& io_length);

    void Update(uint64_t in_startRowNum, uint32_t in_numRows);
    void Validate();

    // Reading.
    void PrepareRead();
    bool RetrieveData(uint64_t in_rowNum, uint16_t in_columnNum, Support::SqlData* io_data,
                      int32_t in_offset, int32_t in_maxSize);

    void Reset();

    bool HasRow(uint64_t in_rowNum) const
    {
        return in_rowNum >= m_startRowNum && in_rowNum - m_startRowNum < m_numRows;
    }
    // Another manager's copy of the same layout (a block handed between managers).
    void SetProperties(const RowBlockProperties* in_properties) { m_properties = in_properties; }

    uint64_t GetStartRowNum() const { return m_startRowNum; }
    uint32_t GetNumRows() const { return m_numRows; }
    uint32_t GetWritableRows() const { return m_writableRows; }

private:
    // Closes a block for appending.
    friend class SwapManager;

    RowBlock(const RowBlock&) = delete;
    RowBlock& operator=(const RowBlock&) = delete;

    void CheckColumn(uint16_t in_columnNum) const;
    void CheckColumnsWritten(bool in_finishing);
    void WriteToCompressionTool(uint16_t in_columnNum, const void* in_data, int32_t in_length);
    void WriteToDataBlock(uint16_t in_columnNum, const void* in_data, uint32_t in_length);
    void InitSlickColTypes();
    void EnsureDataBlock();
    // The located cell of row r (block index): data (null for NULL) and length.
    const unsigned char* GetCellBuffer(uint32_t in_row, uint16_t in_columnNum,
                                       uint32_t& out_length);
    void CheckRow(uint64_t in_rowNum) const;

    const RowBlockProperties* m_properties;
    uint32_t m_writableRows;
    bool m_flushed;
    std::vector<bool> m_columnsWritten;
    std::vector<val_s> m_slickDataMap;
    std::vector<unsigned char> m_compSlickData;
    enslick* m_enslick;
    deslick* m_deslick;
    std::vector<unsigned char> m_dataBlock;
    std::vector<uint32_t> m_slickColTypes;
    uint64_t m_startRowNum;
    uint32_t m_numRows;
    uint64_t m_rowOffset;
    uint64_t m_rowOffsetRow;
    bool m_canAppend;
    // The most rows the encoder has held; it travels with the encoder.
    uint32_t m_encoderPeakRows;
};

}  // namespace DSI
}  // namespace Talvik

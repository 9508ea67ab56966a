// The layout of one temporary table's rows: where each cell lies in a row,
// how wide it is and whether it carries a length word; plus the operations on
// one cell of a row buffer. RowBlockProperties adds the block geometry.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class SqlData;
}
namespace DSI {

class IColumn;
class IColumns;
class DSIResultSetColumn;
class DSIResultSetColumns;

// Message key of a column number outside the row layout.
extern const char SWP_INVALID_COL_NUM[];

// One column's cell. Uncompressed: offset in the row and the cell's width
// (null indicator, length word when m_hasLength, data); compressed: offset 0
// and the column's maximum data width.
struct ColumnProperties {
    uint64_t m_offset;
    uint32_t m_width;
    bool m_hasLength;
};

class RowProperties {
public:
    // The columns are copied; the extra column, when given, comes last.
    RowProperties(const IColumns* in_columns, const IColumn* in_extraColumn,
                  uint32_t in_longColumnWidth, bool in_useCompression);
    RowProperties(const RowProperties& in_other);
    RowProperties& operator=(const RowProperties& in_other);
    ~RowProperties();

    // The most bytes one value of the column holds (64 bits: a wide column of
    // UTF-32 units can exceed 32).
    static uint64_t GetMaxColumnWidth(const IColumn* in_column, uint32_t in_longColumnWidth);

    // "catalog"."schema"."table"."name" with the parts the column has.
    Support::talvik_wstring GetQualifiedColumnName(uint16_t in_columnNum) const;

    static DSIResultSetColumn* CopyIColumn(const IColumn* in_column);

    // Uncompressed rows: writes one cell (null data writes NULL).
    void WriteData(uint16_t in_columnNum, const void* in_data, uint32_t in_length,
                   unsigned char* io_rowBuffer) const;
    // Uncompressed rows: the cell's data and length, or null for NULL.
    const unsigned char* RetrieveData(uint16_t in_columnNum, const unsigned char* in_rowBuffer,
                                      uint32_t& out_length) const;
    // Delivers located cell data (null for NULL) from in_offset on, at most
    // in_maxSize bytes (-1: all); true when more remains.
    bool WriteSqlData(uint16_t in_columnNum, const void* in_data, uint32_t in_length,
                      Support::SqlData& io_data, int32_t in_offset, int32_t in_maxSize) const;

    bool IsUsingCompression() const { return m_useCompression; }
    uint64_t GetMaxRowSize() const { return m_maxRowSize; }
    uint16_t GetColumnCount() const { return m_columnCount; }
    const DSIResultSetColumns* GetColumns() const { return m_columns.Get(); }
    const std::vector<ColumnProperties>& GetColumnProperties() const { return m_colProperties; }
    bool HasExtraColumn() const { return m_hasExtraColumn; }
    uint16_t GetExtraColumnIndex() const { return m_extraColumnIndex; }

protected:
    void FillOwnedMetadata(const IColumns* in_columns, const IColumn* in_extraColumn);
    void PrepareRowInfo(uint32_t in_longColumnWidth);
    void PrepareColumnInfo(uint16_t in_columnNum, uint32_t in_longColumnWidth);
    void CheckColumnNum(uint16_t in_columnNum) const;

    bool m_useCompression;
    uint64_t m_maxRowSize;
    uint16_t m_columnCount;
    Support::AutoPtr<DSIResultSetColumns> m_columns;
    std::vector<ColumnProperties> m_colProperties;
    uint16_t m_extraColumnIndex;
    bool m_hasExtraColumn;
};

class RowBlockProperties : public RowProperties {
public:
    RowBlockProperties(const IColumns* in_columns, const IColumn* in_extraColumn,
                       uint32_t in_longColumnWidth, uint64_t in_blockSizeHint,
                       bool in_useCompression);
    RowBlockProperties(const RowBlockProperties& in_other);
    RowBlockProperties& operator=(const RowBlockProperties& in_other);
    virtual ~RowBlockProperties();

    // Checks one stored uncompressed row; "InvalidTemporaryTableData" when a
    // null indicator or a length word is out of range.
    void Validate(const unsigned char* in_rowBuffer) const;

    uint64_t GetMaxBlockSize() const { return m_maxBlockSize; }
    uint64_t GetTotalBlockSize() const { return m_totalBlockSize; }
    uint32_t GetRowsPerBlock() const { return m_rowsPerBlock; }

protected:
    uint64_t PrepareBlockInfo(uint64_t in_blockSizeHint);

    uint64_t m_maxBlockSize;
    uint64_t m_totalBlockSize;
    uint32_t m_rowsPerBlock;
};

}  // namespace DSI
}  // namespace Talvik

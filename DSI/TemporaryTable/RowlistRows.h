// The writer and reader of the row-list temporary table: the writer collects
// one row's values and packs them into the row list, the reader maps one block
// (a view of the list) and decodes all its rows into value references.
#pragma once

#include <cstdint>
#include <vector>

#include "Slick/slick.h"
#include "talvik_wstring.h"

struct rowform;
struct rowlist;

namespace Talvik {
namespace Support {
class SqlData;
}
namespace DSI {

// Throws "FileMapCreationError" naming the mapped file.
[[noreturn]] void ThrowFileMapError(const Support::talvik_wstring& in_fileName);

class RowlistWriter {
public:
    // The file name is only named in errors.
    RowlistWriter(rowlist* in_rowList, rowform* in_rowForm, uint32_t in_blockSize,
                  bool in_useCallerBuffers, const Support::talvik_wstring& in_fileName);

    // Records the value of a column of the row being written (a null value as
    // NULL). With caller buffers the value's buffer must stay until AddRow.
    void WriteDataToBuffer(uint16_t in_column, Support::SqlData& in_data, uint32_t in_length);
    // Records raw bytes, kept by the caller until AddRow in both modes.
    void WriteBytes(uint16_t in_column, const void* in_bytes, uint32_t in_length);
    // Packs the row into the list; true when it closed its block.
    bool AddRow();
    void FlushDataBlock();
    void ClearWriteBuffer();
    void Clear();
    uint64_t GetRowCount() const { return m_rowCount; }

private:
    struct Span {
        uint32_t offset;
        int32_t length;
    };

    rowform* m_rowForm;
    rowlist* m_rowList;
    std::vector<val_s> m_values;
    uint32_t m_blockSize;
    bool m_useCallerBuffers;
    std::vector<unsigned char> m_buffer;
    std::vector<Span> m_valueSpans;
    uint64_t m_rowCount;
    Support::talvik_wstring m_fileName;
};

class RowlistReader {
public:
    RowlistReader(rowlist* in_rowList, rowform* in_rowForm, const Support::talvik_wstring& in_fileName);

    uint64_t GetRowCount() const;
    uint64_t GetBlockCount() const;
    uint64_t GetNonEmptyBlockCount() const;
    void Clear();
    // Drops the decoded block without touching the list.
    void Forget();
    void MapAllRows(uint64_t in_rowCount);
    // The block's row count, or -1 when there is no such block.
    int32_t MoveToBlock(uint64_t in_block);
    bool MoveToRow(uint64_t in_row);
    // The cell of the current row; null when no row is decoded.
    const val_s* GetCell(uint16_t in_column) const;

private:
    rowlist* m_rowList;
    rowform* m_rowForm;
    uint32_t m_numColumns;
    std::vector<val_s> m_values;
    uint64_t m_rowInBlock;
    uint64_t m_firstRow;
    uint64_t m_lastRow;
    Support::talvik_wstring m_fileName;
};

}  // namespace DSI
}  // namespace Talvik

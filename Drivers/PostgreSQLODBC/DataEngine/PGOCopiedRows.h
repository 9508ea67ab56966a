// PGOCopiedRows: the rows of a server result copied out of it (copied-rows
// mode), kept compactly: each row's texts back to back in large blocks, and
// per cell only its offset in the row and its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "WireClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOCopiedRows {
public:
    PGOCopiedRows() = default;
    PGOCopiedRows(const PGOCopiedRows&) = delete;
    PGOCopiedRows& operator=(const PGOCopiedRows&) = delete;

    // Copies every row of in_result in place of what was held.
    void CopyFrom(const pg_result* in_result);

    size_t size() const { return m_rowStarts.size(); }
    bool empty() const { return m_rowStarts.empty(); }
    size_t GetColumnCount() const { return m_columns; }

    // The cell at in_row, in_column (both in range): length -1 for NULL; the
    // text is writable and NUL-terminated, as a server row's cells are.
    pg_cell Cell(size_t in_row, size_t in_column) const
    {
        const size_t index = in_row * m_columns + in_column;
        return pg_cell{m_lengths[index], m_rowStarts[in_row] + m_offsets[index]};
    }

    // Gives a cell rewritten in place a shorter length (its text ends there).
    void ShortenCell(size_t in_row, size_t in_column, int32_t in_length);

private:
    // Room for in_size more bytes at the end of the last block.
    char* Reserve(size_t in_size);

    static const size_t BLOCK_SIZE = 1u << 20;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = 0;
    size_t m_blockSize = 0;
    size_t m_columns = 0;
    std::vector<char*> m_rowStarts;
    std::vector<uint32_t> m_offsets;
    std::vector<int32_t> m_lengths;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

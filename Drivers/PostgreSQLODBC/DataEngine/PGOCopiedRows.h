// PGOCopiedRows: the rows of a server result copied out of it (copied-rows
// mode), kept compactly: each row's texts back to back in large blocks, and
// per cell only where its text ends in the row (4 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // Copies every row of in_result behind those held, which must have as
    // many columns (or be none). False, nothing added, when a row is too
    // long to be held (its texts past 1 GiB); throws std::bad_alloc, nothing
    // added, when memory runs out.
    bool Append(const pg_result* in_result);
    void Clear();

    size_t size() const { return m_rowStarts.size(); }
    bool empty() const { return m_rowStarts.empty(); }
    size_t GetColumnCount() const { return m_columns; }

    // The cell at in_row, in_column (both in range): length -1 for NULL; the
    // text is writable and NUL-terminated, as a server row's cells are.
    pg_cell Cell(size_t in_row, size_t in_column) const
    {
        const uint32_t* ends = &m_ends[in_row * m_columns];
        const uint32_t start = in_column ? (ends[in_column - 1] & OFFSET_MASK) : 0;
        const uint32_t end = ends[in_column];
        char* text = m_rowStarts[in_row] + start;
        if (end & NULL_BIT)
            return pg_cell{-1, text};
        if (end & SHORTENED_BIT)
            return pg_cell{static_cast<int>(std::strlen(text)), text};
        return pg_cell{static_cast<int>((end & OFFSET_MASK) - start - 1), text};
    }

    // Gives a cell rewritten in place a shorter length (its text ends there).
    void ShortenCell(size_t in_row, size_t in_column, int32_t in_length);

private:
    // Room for a row of in_size bytes: at the end of the block being
    // filled, or for a long row a block of its own, so that no block is
    // left with much of it unused.
    char* Take(size_t in_size);

    static const size_t BLOCK_SIZE = 1u << 20;
    static const size_t LONG_ROW = BLOCK_SIZE / 16;
    // A cell is the offset in its row after its text's NUL, with two flags:
    // NULL (the text is empty), and shortened in place (its length is that
    // of its text: server text holds no NUL).
    static const uint32_t NULL_BIT = 0x80000000u;
    static const uint32_t SHORTENED_BIT = 0x40000000u;
    static const uint32_t OFFSET_MASK = 0x3FFFFFFFu;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    // The block being filled (one of m_blocks) and its bytes used.
    char* m_block = nullptr;
    size_t m_blockUsed = 0;
    size_t m_columns = 0;
    std::vector<char*> m_rowStarts;
    std::vector<uint32_t> m_ends;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

/*
 * Copies the rows of a server result into blocks owned here, so that they can be read after the
 * result is gone. Append first measures each row, then takes room for it with Take and records
 * where each text ends. Cell pointers lead straight into the blocks and stay good until Clear,
 * CopyFrom or destruction.
 */
#include "PGOCopiedRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include "TalvikThrow.h"

namespace Talvik {
namespace PostgreSQLODBC {

char* PGOCopiedRows::Take(size_t in_size)
{
    // m_block and m_blockUsed stay untouched here, so m_block need not be the last of m_blocks.
    if (in_size > LONG_ROW) {
        // A block of its own: the rest of the current block stays to fill.
        std::unique_ptr<char[]> block(new char[in_size]);
        m_blocks.push_back(std::move(block));
        return m_blocks.back().get();
    }
    // A row reaching this point has at most 65536 bytes, so a fresh block fits it and fewer than
    // 65536 bytes of the old one go unused.
    if (!m_block || BLOCK_SIZE - m_blockUsed < in_size) {
        std::unique_ptr<char[]> block(new char[BLOCK_SIZE]);
        m_blocks.push_back(std::move(block));
        m_block = m_blocks.back().get();
        m_blockUsed = 0;
    }
    char* start = m_block + m_blockUsed;
    m_blockUsed += in_size;
    return start;
}

void PGOCopiedRows::Clear()
{
    m_blocks.clear();
    m_block = nullptr;
    m_blockUsed = 0;
    m_columns = 0;
    m_rowStarts.clear();
    m_ends.clear();
}

void PGOCopiedRows::CopyFrom(const pg_result* in_result)
{
    Clear();
    if (!Append(in_result))
        TALVIK_THROW(std::bad_alloc());
}

bool PGOCopiedRows::Append(const pg_result* in_result)
{
    const int rows = PQntuples(in_result);
    const int fields = PQnfields(in_result);
    const size_t columns = fields > 0 ? static_cast<size_t>(fields) : 0;
    if (m_rowStarts.empty())
        m_columns = columns;
    else if (columns != m_columns)
        return false;
    if (rows <= 0)
        return true;
    pg_cell** table = PQgetRowIter(in_result);
    // Each text with its NUL; a NULL cell keeps an empty text.
    for (int r = 0; r < rows; ++r) {
        // Checked for all rows before the first is copied, so a refusal adds none; a larger offset
        // would run into the flag bits.
        uint64_t total = 0;
        for (size_t f = 0; f < m_columns; ++f)
            total += (table[r][f].length > 0 ? static_cast<uint64_t>(table[r][f].length) : 0) + 1;
        if (total > OFFSET_MASK || total > SIZE_MAX)
            return false;
    }
    const size_t heldRows = m_rowStarts.size();
    const size_t heldBlocks = m_blocks.size();
    char* const block = m_block;
    const size_t used = m_blockUsed;
    try {
        // Grown by half what is held at least, so that rows added one by one
        // cost no copy each.
        const size_t wanted = heldRows + static_cast<size_t>(rows);
        if (wanted > m_rowStarts.capacity()) {
            m_rowStarts.reserve(std::max(wanted, heldRows + heldRows / 2));
            m_ends.reserve(m_rowStarts.capacity() * m_columns);
        }
        for (int r = 0; r < rows; ++r) {
            const pg_cell* row = table[r];
            size_t bytes = 0;
            for (size_t f = 0; f < m_columns; ++f)
                bytes += (row[f].length > 0 ? static_cast<size_t>(row[f].length) : 0) + 1;
            char* start = Take(bytes);
            char* out = start;
            for (size_t f = 0; f < m_columns; ++f) {
                const int length = row[f].length;
                if (length > 0) {
                    std::memcpy(out, row[f].value, static_cast<size_t>(length));
                    out += length;
                }
                *out++ = '\0';
                // For "ab", NULL, "c" the ends are 3, 4 with NULL_BIT, and 6; the last length is 6
                // - 4 - 1 = 1.
                const uint32_t end = static_cast<uint32_t>(out - start);
                m_ends.push_back(length < 0 ? end | NULL_BIT : end);
            }
            m_rowStarts.push_back(start);
        }
    } catch (...) {
        // The rows held stay as they were.
        m_rowStarts.resize(heldRows);
        // A row that failed midway may have left ends without a row start; this cuts them off too.
        m_ends.resize(heldRows * m_columns);
        m_blocks.resize(heldBlocks);
        m_block = block;
        m_blockUsed = used;
        throw;
    }
    return true;
}

void PGOCopiedRows::ShortenCell(size_t in_row, size_t in_column, int32_t in_length)
{
    const pg_cell cell = Cell(in_row, in_column);
    if (cell.length < 0 || in_length < 0 || in_length > cell.length)
        return;
    // The stored end must not move, as the next cell starts there: "hello" ending at 6 and cut to
    // 2 reads "he", its neighbour still from 6.
    cell.value[in_length] = '\0';
    m_ends[in_row * m_columns + in_column] |= SHORTENED_BIT;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

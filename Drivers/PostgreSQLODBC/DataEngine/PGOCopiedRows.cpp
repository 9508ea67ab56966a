#include "PGOCopiedRows.h"

#include <cstdint>
#include <cstring>
#include <new>
#include "TalvikThrow.h"

namespace Talvik {
namespace PostgreSQLODBC {

char* PGOCopiedRows::Reserve(size_t in_size)
{
    if (m_blocks.empty() || m_blockSize - m_blockUsed < in_size) {
        const size_t size = in_size > BLOCK_SIZE ? in_size : BLOCK_SIZE;
        m_blocks.emplace_back(new char[size]);
        m_blockSize = size;
        m_blockUsed = 0;
    }
    return m_blocks.back().get() + m_blockUsed;
}

void PGOCopiedRows::CopyFrom(const pg_result* in_result)
{
    m_blocks.clear();
    m_blockUsed = m_blockSize = 0;
    m_rowStarts.clear();
    m_ends.clear();
    const int rows = PQntuples(in_result);
    const int fields = PQnfields(in_result);
    m_columns = fields > 0 ? static_cast<size_t>(fields) : 0;
    if (rows <= 0)
        return;
    const size_t cells = static_cast<size_t>(rows) * m_columns;
    m_rowStarts.reserve(static_cast<size_t>(rows));
    m_ends.reserve(cells);
    pg_cell** table = PQgetRowIter(in_result);
    for (int r = 0; r < rows; ++r) {
        const pg_cell* row = table[r];
        // Each text with its NUL; a NULL cell keeps an empty text.
        uint64_t total = 0;
        for (size_t f = 0; f < m_columns; ++f)
            total += (row[f].length > 0 ? static_cast<uint64_t>(row[f].length) : 0) + 1;
        if (total > OFFSET_MASK || total > SIZE_MAX)
            TALVIK_THROW(std::bad_alloc());
        const size_t bytes = static_cast<size_t>(total);
        char* start = Reserve(bytes);
        char* out = start;
        for (size_t f = 0; f < m_columns; ++f) {
            const int length = row[f].length;
            if (length > 0) {
                std::memcpy(out, row[f].value, static_cast<size_t>(length));
                out += length;
            }
            *out++ = '\0';
            const uint32_t end = static_cast<uint32_t>(out - start);
            m_ends.push_back(length < 0 ? end | NULL_BIT : end);
        }
        m_blockUsed += bytes;
        m_rowStarts.push_back(start);
    }
}

void PGOCopiedRows::ShortenCell(size_t in_row, size_t in_column, int32_t in_length)
{
    const pg_cell cell = Cell(in_row, in_column);
    if (cell.length < 0 || in_length < 0 || in_length > cell.length)
        return;
    cell.value[in_length] = '\0';
    m_ends[in_row * m_columns + in_column] |= SHORTENED_BIT;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

#include "PGOCopiedRows.h"

#include <cstring>
#include <new>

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
    m_offsets.clear();
    m_lengths.clear();
    const int rows = PQntuples(in_result);
    const int fields = PQnfields(in_result);
    m_columns = fields > 0 ? static_cast<size_t>(fields) : 0;
    if (rows <= 0)
        return;
    const size_t cells = static_cast<size_t>(rows) * m_columns;
    m_rowStarts.reserve(static_cast<size_t>(rows));
    m_offsets.reserve(cells);
    m_lengths.reserve(cells);
    pg_cell** table = PQgetRowIter(in_result);
    for (int r = 0; r < rows; ++r) {
        const pg_cell* row = table[r];
        // Each text with its NUL; a NULL cell keeps an empty text.
        size_t bytes = 0;
        for (size_t f = 0; f < m_columns; ++f)
            bytes += (row[f].length > 0 ? static_cast<size_t>(row[f].length) : 0) + 1;
        if (bytes > UINT32_MAX)
            throw std::bad_alloc();
        char* start = Reserve(bytes);
        char* out = start;
        for (size_t f = 0; f < m_columns; ++f) {
            const int length = row[f].length;
            m_offsets.push_back(static_cast<uint32_t>(out - start));
            m_lengths.push_back(length < 0 ? -1 : length);
            if (length > 0) {
                std::memcpy(out, row[f].value, static_cast<size_t>(length));
                out += length;
            }
            *out++ = '\0';
        }
        m_blockUsed += bytes;
        m_rowStarts.push_back(start);
    }
}

void PGOCopiedRows::ShortenCell(size_t in_row, size_t in_column, int32_t in_length)
{
    const size_t index = in_row * m_columns + in_column;
    if (m_lengths[index] < 0 || in_length < 0 || in_length > m_lengths[index])
        return;
    m_lengths[index] = in_length;
    m_rowStarts[in_row][m_offsets[index] + static_cast<uint32_t>(in_length)] = '\0';
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// The escape form of bytea text: a backslash pair is one backslash, a
// backslash and three octal digits one byte (modulo 256), any other
// character itself.
#pragma once

#include <cstdint>

namespace Talvik {
namespace PostgreSQLODBC {
namespace PGOByteaEscape {

inline bool IsOctal(char in_c) { return in_c >= '0' && in_c <= '7'; }

// Characters of the byte that starts at in_text[in_at] (1, 2 or 4); never
// reaches past in_length.
inline int32_t Width(const char* in_text, int32_t in_at, int32_t in_length)
{
    if (in_text[in_at] != '\\' || in_at + 1 >= in_length)
        return 1;
    if (in_text[in_at + 1] == '\\')
        return 2;
    if (in_at + 3 < in_length && IsOctal(in_text[in_at + 1]) && IsOctal(in_text[in_at + 2]) &&
        IsOctal(in_text[in_at + 3]))
        return 4;
    return 1;
}

// The byte of in_width characters at in_at.
inline unsigned char Byte(const char* in_at, int32_t in_width)
{
    if (in_width == 4)
        return static_cast<unsigned char>(
            ((in_at[1] - '0') * 64 + (in_at[2] - '0') * 8 + (in_at[3] - '0')) & 0xFF);
    return static_cast<unsigned char>(in_at[in_width == 2 ? 1 : 0]);
}

// The position after in_count bytes from in_at (at most in_length).
inline int32_t Skip(const char* in_text, int32_t in_at, int32_t in_count, int32_t in_length)
{
    for (int32_t n = 0; n < in_count && in_at < in_length; ++n)
        in_at += Width(in_text, in_at, in_length);
    return in_at;
}

// The count of bytes from in_at to in_length.
inline int64_t Count(const char* in_text, int32_t in_at, int32_t in_length)
{
    int64_t count = 0;
    while (in_at < in_length) {
        in_at += Width(in_text, in_at, in_length);
        ++count;
    }
    return count;
}

// Where the last piece read from one cell ended, so that the next piece of
// the same cell resumes there rather than walking from the cell's start, and
// the cell's byte count once counted: reading a cell in pieces stays linear.
struct Walk {
    // The cell: its text and length, the result's row and the column.
    const char* text;
    int32_t length;
    uint32_t moved;
    uint32_t rowIndex;
    uint16_t column;
    // The bytes before pos, a position Skip gave.
    int32_t offset;
    int32_t pos;
    // The cell's bytes; -1 until counted.
    int64_t total;
};

// Decodes the bytes from in_from up to in_to (a position Skip gave) into
// out_bytes; returns their count.
inline uint32_t Decode(const char* in_text, int32_t in_from, int32_t in_to, int32_t in_length,
                       unsigned char* out_bytes)
{
    uint32_t count = 0;
    for (int32_t i = in_from; i < in_to;) {
        const int32_t width = Width(in_text, i, in_length);
        out_bytes[count++] = Byte(in_text + i, width);
        i += width;
    }
    return count;
}

}  // namespace PGOByteaEscape
}  // namespace PostgreSQLODBC
}  // namespace Talvik

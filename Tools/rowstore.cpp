// Row store of cells in one byte area.
#include "rowstore.h"

#include <cstring>

#include "tool.h"
#include "trace.h"

namespace Talvik {

RowStore::RowStore(uint32_t in_colCount, const std::vector<char>& in_aligns) : _colCount(in_colCount)
{
    const uint32_t colCount = in_colCount;
    const uint32_t alignCount = (uint32_t)in_aligns.size();
    TOOL_ASSERT(colCount > 0);
    TOOL_ASSERT(alignCount <= colCount);
    uint32_t kept = alignCount;
    while (kept > 0 && in_aligns[kept - 1] == 1)
        --kept;
    if (kept != alignCount)
        TALVIK_TRACE(2, "alignCount %u > %u", alignCount, kept);
    for (uint32_t i = 0; i < kept; ++i) {
        const char* aligned = in_aligns.data();
        TOOL_ASSERT_TEXT(aligned[i] >= 0 && aligned[i] < 16 && (0x116 & (1 << aligned[i])),
                         "0x116 & (1 << aligned[i])");
        TALVIK_TRACE(2, "aligned[%u] = %d", i, aligned[i]);
        _aligns.push_back((unsigned char)aligned[i]);
    }
}

void RowStore::Put(const Val& in_val, uint32_t in_col, uint32_t in_row)
{
    const Val& val = in_val;
    const uint32_t col = in_col;
    TOOL_ASSERT(val.leng <= 0 || val.data != NULL);
    TOOL_ASSERT(col < _colCount);
    const uint64_t index = (uint64_t)in_col + (uint64_t)in_row * _colCount;
    TOOL_ASSERT(index < 0xFFFFFFFFu);
    const uint32_t x = (uint32_t)index;
    TALVIK_TRACE(2, "[%u,%u] idx %u #vals=%u #data=%u", in_row, in_col, x, (uint32_t)_vals.size(),
                 (uint32_t)_data.size());
    if (x < _vals.size() && _vals[x].leng >= val.leng) {
        _Val& cell = _vals[x];
        TALVIK_TRACE(2, "overwrite leng=%d <= %u", val.leng, (uint32_t)cell.leng);
        cell.leng = val.leng;
        if (val.leng > 0)
            bytecopy(_data.data() + cell.offset, (unsigned int)(_data.size() - cell.offset), val.data,
                     (unsigned int)val.leng);
        return;
    }
    if (x >= _vals.size())
        _vals.resize((size_t)x + 1, _Val{0, -1});
    _Val& cell = _vals[x];
    cell.leng = val.leng;
    if (val.leng <= 0)
        return;
    uint32_t offset = (uint32_t)_data.size();
    if (in_col < _aligns.size()) {
        const int a = _aligns[in_col];
        const int size = (int)_data.size();
        offset = _data.empty() ? 0 : (uint32_t)((size + a - 1) & -a);
        TALVIK_TRACE(2, "aligned pos = %d = (%d + %d - 1) & %d", (int)offset, size, a, -a);
    }
    TALVIK_TRACE(2, "resize to %d + %u", (int)offset, (uint32_t)val.leng);
    TOOL_ASSERT((uint64_t)offset + (uint64_t)val.leng <= 0xFFFFFFFFu);
    _data.resize((size_t)offset + (size_t)val.leng, 0);
    bytecopy(_data.data() + offset, (unsigned int)(_data.size() - offset), val.data, (unsigned int)val.leng);
    cell.offset = offset;
}

void RowStore::Map(Val* out_vals) const
{
    for (size_t i = 0; i < _vals.size(); ++i) {
        out_vals[i].leng = _vals[i].leng;
        out_vals[i].data = _data.data() + _vals[i].offset;
    }
}

uint32_t RowStore::Save(unsigned char* out_image) const
{
    unsigned char* out = out_image;
    const uint32_t n = CellCount();
    memcpy(out, &n, 4);
    out += 4;
    for (const _Val& cell : _vals) {
        memcpy(out, &cell.offset, 4);
        memcpy(out + 4, &cell.leng, 4);
        out += 8;
    }
    const uint32_t d = DataSize();
    memcpy(out, &d, 4);
    out += 4;
    if (d)
        memcpy(out, _data.data(), d);
    return SaveSize();
}

// An image is data that may have been read back from a file, not an invariant
// of the store: one shorter than its own counts is refused with 0, never an
// abort.
uint32_t RowStore::Load(const unsigned char* in_image, uint32_t in_length)
{
    _vals.clear();
    _data.clear();
    uint32_t n = 0;
    uint32_t d = 0;
    if (in_length < 4)
        return 0;
    memcpy(&n, in_image, 4);
    const uint64_t cellsEnd = 4 + 8 * (uint64_t)n;
    if (cellsEnd + 4 > in_length)
        return 0;
    memcpy(&d, in_image + cellsEnd, 4);
    const uint64_t total = cellsEnd + 4 + d;
    if (total > in_length)
        return 0;
    std::vector<_Val> vals(n);
    for (uint32_t i = 0; i < n; ++i) {
        memcpy(&vals[i].offset, in_image + 4 + 8 * (uint64_t)i, 4);
        memcpy(&vals[i].leng, in_image + 8 + 8 * (uint64_t)i, 4);
        // A cell outside the data would map to bytes the store does not hold.
        if (vals[i].offset > d || (vals[i].leng > 0 && (uint64_t)vals[i].offset + (uint32_t)vals[i].leng > d))
            return 0;
    }
    _vals.swap(vals);
    _data.assign(in_image + cellsEnd + 4, in_image + total);
    return (uint32_t)total;
}

}  // namespace Talvik

// Row store: a table of cells (row x column) in one growing byte area with
// per-column alignment, saved into and loaded from a flat byte image.
#pragma once

#include <cstdint>
#include <vector>

namespace Talvik {

// A value as the row store takes and gives it: negative length is NULL.
struct Val {
    int32_t leng;
    const void* data;
};

class RowStore {
public:
    // in_aligns: the alignment (1, 2, 4 or 8) of the first columns.
    RowStore(uint32_t in_colCount, const std::vector<char>& in_aligns);

    void Put(const Val& in_val, uint32_t in_col, uint32_t in_row);
    // One Val per cell, in index order.
    void Map(Val* out_vals) const;
    // Writes the image (8 + 8 * cells + data bytes); answers its length.
    uint32_t Save(unsigned char* out_image) const;
    // Replaces the contents from an image; answers the bytes consumed, or 0
    // (store empty) when the image is short or its cells lie outside its data.
    uint32_t Load(const unsigned char* in_image, uint32_t in_length);

    uint32_t CellCount() const { return (uint32_t)_vals.size(); }
    uint32_t DataSize() const { return (uint32_t)_data.size(); }
    uint32_t SaveSize() const { return 8 + 8 * CellCount() + DataSize(); }

private:
    struct _Val {
        uint32_t offset;
        int32_t leng;
    };

    uint32_t _colCount;
    std::vector<unsigned char> _aligns;
    std::vector<_Val> _vals;
    std::vector<unsigned char> _data;
};

}  // namespace Talvik

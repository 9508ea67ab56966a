// libFuzzer target of the slick block reader: any input either fails the load
// or loads values that can all be handed out. The first byte picks the column
// types; the rest is the block. Run by hand (see CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Slick/slick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const uint sets[4][4] = {
        {ETC, I32, DBL, U08}, {ETC, ETC, I64, FLT}, {I08, I16, U16, U32}, {U64, DBL, ETC, I32}};
    const uint* types = sets[data[0] & 3];
    uint ncols = 1 + ((data[0] >> 2) & 3);
    deslick* d = deslick_create(ncols, types, 0);
    if (deslick_load(d, data + 1, size - 1) == 0) {
        uint32_t n = deslick_rows(d);
        std::vector<std::vector<char>> bufs(ncols);
        std::vector<val_s> row(ncols);
        for (uint32_t r = 0; r < n && r < 64; ++r) {
            for (uint c = 0; c < ncols; ++c) {
                bufs[c].assign(deslick_width(d, c) + 1, 0);
                row[c] = val_s{bufs[c].data(), 0};
            }
            deslick_get(d, r, row.data());
        }
        if ((uint64_t)n * ncols < (1u << 22)) {
            std::vector<val_s> map((size_t)n * ncols);
            deslick_map(d, map.data());
        }
    }
    deslick_destroy(d);
    return 0;
}

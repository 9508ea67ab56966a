// libFuzzer target of the slick block reader: any input either fails the load
// or loads values that can all be handed out. The first byte picks the column
// types; the rest is the block. Run by hand (see CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SlickTestUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const uint sets[4][4] = {
        {ETC, I32, DBL, U08}, {ETC, ETC, I64, FLT}, {I08, I16, U16, U32}, {U64, DBL, ETC, I32}};
    const uint* types = sets[data[0] & 3];
    uint ncols = 1 + ((data[0] >> 2) & 3);
    deslick* d = deslick_create(ncols, types, 0);
    // Maps of more than a few million cells only cost time.
    if (deslick_load(d, data + 1, size - 1) == 0 &&
        (uint64_t)deslick_rows(d) * ncols < (1u << 22))
        ReadAllValues(d, ncols, 64);
    deslick_destroy(d);
    return 0;
}

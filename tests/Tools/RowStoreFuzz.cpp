// libFuzzer targets for RowStore::Load and tabfile_map; not part of the suite.
// Build and run by hand with clang from the source root:
//   clang++ -std=c++17 -g -fsanitize=fuzzer,address -DROWSTORE_FUZZ_LOAD -ITools -ISupport \
//     tests/Tools/RowStoreFuzz.cpp Tools/*.cpp -ldl -lpthread -o /tmp/rowstore_fuzz \
//     && /tmp/rowstore_fuzz -max_total_time=60
// Without -DROWSTORE_FUZZ_LOAD the target fuzzes tabfile_map instead.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "rowstore.h"
#include "tabfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
#ifdef ROWSTORE_FUZZ_LOAD
    Talvik::RowStore store(3, {8, 4});
    const uint32_t used = store.Load(in_data, (uint32_t)in_size);
    if (used) {
        std::vector<Talvik::Val> vals(store.CellCount());
        store.Map(vals.data());
        size_t sum = 0;
        for (const Talvik::Val& v : vals)
            for (int32_t i = 0; i < v.leng; ++i)
                sum += ((const unsigned char*)v.data)[i];
        std::vector<unsigned char> image(store.SaveSize());
        if (store.Save(image.data()) != used || sum == (size_t)-1)
            __builtin_trap();
    }
#else
    char path[] = "/tmp/tabfuzzXXXXXX";
    const int fd = mkstemp(path);
    if (fd == -1)
        return 0;
    if (write(fd, in_data, in_size) != (ssize_t)in_size) {
    }
    close(fd);
    if (tabfile* tf = tabfile_open(path, 0, nullptr)) {
        std::vector<val_s> vals(tabfile_cols(tf) + 1);
        while (tabfile_map(tf, vals.data())) {
            for (uint32_t c = 0; c < tabfile_cols(tf); ++c)
                if (vals[c].leng > 0 && memchr(vals[c].addr, '\t', (size_t)vals[c].leng))
                    __builtin_trap();
        }
        tabfile_close(tf);
    }
    unlink(path);
#endif
    return 0;
}

// libFuzzer entry over the boundary copies (see BoundaryTextFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BoundaryTextFuzz.h"
#include "OdbcTestUtil.h"

// Runs one BoundaryTextRound on each input and turns a non-empty result into a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    plenth_test::InitUtf16Platform();
    const std::string broken = plenth_test::BoundaryTextRound(in_data, in_size);
    if (!broken.empty()) {
        std::fprintf(stderr, "%s\n", broken.c_str());
        // libFuzzer saves an input only when the process dies; a plain return would count as a
        // pass.
        std::abort();
    }
    return 0;
}

// libFuzzer entry over the boundary copies (see BoundaryTextFuzz.h).
#include <cstddef>
#include <cstdint>

#include "BoundaryTextFuzz.h"
#include "OdbcTestUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    plenth_test::InitUtf16Platform();
    plenth_test::BoundaryTextRound(in_data, in_size);
    return 0;
}

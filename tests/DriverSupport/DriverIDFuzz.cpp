// Fuzz target: plain text into the driver-ID collector (the text a deciphered
// file yields). Build with -DPLENTH_BUILD_FUZZ=ON and clang, then run by hand:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_BUILD_TESTS=ON -DPLENTH_SERVER_TESTS=OFF
//   cmake --build build/fuzz -j3 --target driverid_fuzz
//   build/fuzz/tests/DriverSupport/driverid_fuzz -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <string>

#include "DriverID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    Talvik::DriverSupport::DriverID::ValueMap values;
    Talvik::DriverSupport::Impl::CollectDriverIDValues(
        std::string(reinterpret_cast<const char*>(in_data), in_size), values);
    return 0;
}

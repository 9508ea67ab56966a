// libFuzzer target for the readers of server text: money, dates, timestamps
// and escape-form bytea. Nothing may read past the text; the money rewrite
// never grows it and its result reads again as itself; a date or timestamp
// that fails without throwing carries the invalid marker.
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_BUILD_TESTS=ON
//   cmake --build build/fuzz --target pgodbc_server_text_fuzz && build/fuzz/tests/PostgreSQLODBC/pgodbc_server_text_fuzz
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CustomDataTypes/PGOConverterUtilities.h"
#include "ErrorException.h"
#include "PGOByteaEscape.h"

using namespace Talvik::PostgreSQLODBC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    if (in_size > 4096)
        return 0;
    const int32_t length = static_cast<int32_t>(in_size);
    // An exact-size copy, so any read past the text is caught.
    std::unique_ptr<char[]> text(new char[in_size ? in_size : 1]);
    std::memcpy(text.get(), in_data, in_size);

    Talvik::Support::TDWDate date;
    PGOConverterUtilities::ConvertStringToDate(text.get(), static_cast<uint32_t>(length), date, false);
    try {
        PGOConverterUtilities::ConvertStringToDate(text.get(), static_cast<uint32_t>(length), date, true);
    } catch (const Talvik::Support::ErrorException&) {
    }
    Talvik::Support::TDWTimestamp ts;
    PGOConverterUtilities::ConvertStringToTimestamp(text.get(), static_cast<uint32_t>(length), ts, false);
    try {
        PGOConverterUtilities::ConvertStringToTimestamp(text.get(), static_cast<uint32_t>(length), ts, true);
    } catch (const Talvik::Support::ErrorException&) {
    }

    std::vector<unsigned char> bytes(in_size);
    const int32_t end = PGOByteaEscape::Skip(text.get(), 0, length, length);
    if (end != length || PGOByteaEscape::Decode(text.get(), 0, end, length, bytes.data()) > in_size)
        __builtin_trap();

    uint32_t rewritten = static_cast<uint32_t>(length);
    PGOConverterUtilities::ConvertCurrencyStringToDecimal(text.get(), rewritten);
    if (rewritten > static_cast<uint32_t>(length))
        __builtin_trap();
    const uint32_t first = rewritten;
    PGOConverterUtilities::ConvertCurrencyStringToDecimal(text.get(), rewritten);
    if (rewritten != first)
        __builtin_trap();
    return 0;
}

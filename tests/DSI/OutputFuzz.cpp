// libFuzzer target: arbitrary bytes as hexadecimal text, and as text in one
// of five encodings read in pieces at arbitrary offsets and limits; every
// piece must lie within its limit and match the whole conversion. Built
// with -DPLENTH_BUILD_FUZZ=ON and clang; run by hand, for example:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DPLENTH_BUILD_FUZZ=ON \
//       -DPLENTH_BUILD_TESTS=ON -DPLENTH_SERVER_TESTS=OFF
//   cmake --build build/fuzz -j3 --target dsi_output_fuzz
//   build/fuzz/tests/DSI/dsi_output_fuzz -max_total_time=300 -max_len=4096
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "DSITypeUtilities.h"
#include "ErrorException.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using Talvik::DSI::DSITypeUtilities;

namespace {

const EncodingType ENCODINGS[] = {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_32LE, ENC_LATIN1, ENC_SJIS};

std::string Piece(EncodingType in_source, EncodingType in_target, const std::string& in_bytes,
                  int32_t in_offset, int32_t in_limit, bool& out_more)
{
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory factory(&utilities, in_target, in_target);
    AutoPtr<SqlTypeMetadata> metadata(factory.CreateNewSqlTypeMetadata(12, false, TDW_BUFFER_OWNED));
    SqlDataFactory dataFactory;
    AutoPtr<SqlData> data(dataFactory.CreateNewSqlData(*metadata));
    out_more = DSITypeUtilities::OutputConvertedStringData(in_bytes.data(), static_cast<uint32_t>(in_bytes.size()),
                                                           in_source, data.Get(), in_offset, in_limit);
    return std::string(static_cast<const char*>(data->GetBuffer()), data->GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    if (in_size < 6)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(in_data) + 6, in_size - 6);

    std::vector<unsigned char> bytes(rest.size() / 2 + 1);
    try {
        DSITypeUtilities::HexStringToBinary(rest.data(), static_cast<uint32_t>(rest.size()), bytes.data());
    } catch (const ErrorException&) {
    }

    const EncodingType source = ENCODINGS[in_data[0] % 5];
    const EncodingType target = ENCODINGS[in_data[1] % 5];
    const int32_t offset = static_cast<int32_t>((in_data[2] << 8 | in_data[3]) % (rest.size() * 4 + 8));
    const int32_t limit = static_cast<int32_t>(in_data[4] << 8 | in_data[5]) % 300 - 1;
    try {
        bool more = false;
        const std::string whole = Piece(source, target, rest, 0, -1, more);
        if (more)
            abort();
        const std::string piece = Piece(source, target, rest, offset, limit, more);
        const std::string expected = static_cast<size_t>(offset) < whole.size() ? whole.substr(static_cast<size_t>(offset)) : "";
        if ((limit >= 0 && piece.size() > static_cast<size_t>(limit)) || expected.compare(0, piece.size(), piece) != 0 ||
            more != (piece.size() < expected.size()) || (limit > 0 && more && piece.empty()))
            abort();
    } catch (const ErrorException&) {
        // Invalid source bytes may be refused by the decoder.
    }
    return 0;
}

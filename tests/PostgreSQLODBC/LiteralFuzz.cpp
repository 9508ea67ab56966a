// libFuzzer target for quoting values and inlining them into statement text:
// nothing may read out of bounds, and a text without markers comes back as it
// went in.
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_BUILD_TESTS=ON
//   cmake --build build/fuzz --target pgodbc_literal_fuzz && build/fuzz/tests/PostgreSQLODBC/pgodbc_literal_fuzz
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PGOConvertToLiteral.h"

using namespace Talvik::PostgreSQLODBC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    if (in_size < 2)
        return 0;
    // First byte: the session's quoting; then values and the text split at
    // the first 0xFF byte.
    const bool conforming = in_data[0] & 1;
    const std::string rest(reinterpret_cast<const char*>(in_data + 1), in_size - 1);
    const size_t split = rest.find('\xff');
    const std::string value = rest.substr(0, split);
    const std::string sql = split == std::string::npos ? std::string() : rest.substr(split + 1);
    const PGOConvertToLiteral convert(conforming);
    std::vector<Talvik::Support::talvik_wstring> literals;
    literals.push_back(convert.MakeStringLiteral(value.data(), value.size(), nullptr));
    literals.push_back(convert.MakeByteaLiteral(reinterpret_cast<const unsigned char*>(value.data()),
                                                value.size()));
    const std::string out = Impl::InlineParameterLiterals(sql, literals);
    if (sql.find('$') == std::string::npos) {
        // Without markers the text only passes through its UTF-8 decoding.
        Talvik::Support::talvik_wstring decoded;
        decoded.SetFromUTF8(sql);
        if (out != decoded.GetAsAnsiString(Talvik::Support::ENC_UTF_8))
            __builtin_trap();
    }
    return 0;
}

// libFuzzer target: arbitrary patterns, escapes and values through the binary
// and the Unicode LIKE matchers in UTF-8 and UTF-16LE. Only the escape errors
// may throw. Built with -DPLENTH_BUILD_FUZZ=ON and clang; run by hand, for
// example (AddressSanitizer and UBSan):
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DPLENTH_BUILD_FUZZ=ON \
//       -DPLENTH_BUILD_TESTS=ON -DPLENTH_SERVER_TESTS=OFF
//   cmake --build build/fuzz -j3 --target dsi_like_fuzz
//   build/fuzz/tests/DSI/dsi_like_fuzz -max_total_time=300 -max_len=256
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DSIBinaryCollation.h"
#include "DSIUnicodeCollation.h"
#include "ErrorException.h"

using namespace Talvik::DSI;
using namespace Talvik::Support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    if (in_size < 3)
        return 0;
    // Byte 0: options; byte 1: pattern length; the rest split into pattern,
    // escape (0 to 4 bytes) and value.
    const uint8_t options = in_data[0];
    const EncodingType encoding = (options & 1) ? ENC_UTF_16LE : ENC_UTF_8;
    std::string rest(reinterpret_cast<const char*>(in_data + 2), in_size - 2);
    size_t patternLength = in_data[1] % (rest.size() + 1);
    std::string pattern = rest.substr(0, patternLength);
    rest = rest.substr(patternLength);
    size_t escapeLength = ((options >> 1) & 7) % 5;
    if (escapeLength > rest.size())
        escapeLength = rest.size();
    std::string escape = rest.substr(0, escapeLength);
    std::string value = rest.substr(escapeLength);

    static DSIBinaryCollation* s_binary = new DSIBinaryCollation();
    static DSIUnicodeCollation* s_unicode = [] {
        DSICollatingSequence sequence;
        sequence.m_language = "und";
        sequence.m_isCaseSensitive = true;
        return new DSIUnicodeCollation(sequence);
    }();
    for (ICollation* collation : {static_cast<ICollation*>(s_binary), static_cast<ICollation*>(s_unicode)}) {
        try {
            AutoPtr<ILikeMatcher> matcher = collation->CreateLikeMatcher(
                reinterpret_cast<const unsigned char*>(pattern.data()),
                static_cast<unsigned int>(pattern.size()),
                reinterpret_cast<const unsigned char*>(escape.data()),
                static_cast<unsigned int>(escape.size()), encoding);
            matcher->Match(value.data(), static_cast<unsigned int>(value.size()));
            matcher->Match(value.c_str(), 0);
        } catch (const ErrorException& e) {
            if (e.GetStateKey() != DIAG_INVALID_ESC_CHAR && e.GetStateKey() != DIAG_INVALID_ESC_SQNCE)
                std::abort();
        }
    }
    return 0;
}

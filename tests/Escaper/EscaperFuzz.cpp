// libFuzzer target for the escape scanner: arbitrary text (UTF-8, or raw
// UTF-16 units with lone surrogates) through Apply and Scan.
//
// Build and run by hand (clang):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_SANITIZE=ON && cmake --build build/fuzz --target escaper_fuzz
//   build/fuzz/tests/Escaper/escaper_fuzz -max_total_time=300 -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ErrorException.h"
#include "RecordingReplacer.h"

using namespace Talvik::Support;

namespace {

// Answers every clause with a short text and checks what it is given.
class CheckingReplacer : public ODBCEscaper::IReplacer {
public:
    talvik_wstring operator()(ODBCEscaper::ESC_TYPE in_type,
                              std::vector<talvik_wstring>& io_args) override
    {
        if (in_type <= ODBCEscaper::UNKNOWN || in_type >= ODBCEscaper::ESC_TYPE_COUNT)
            __builtin_trap();
        if (in_type != ODBCEscaper::PARAM && in_type != ODBCEscaper::CALL &&
            in_type != ODBCEscaper::RESULT && in_type != ODBCEscaper::FN && io_args.empty())
            __builtin_trap();
        return talvik_wstring(ODBCEscaper::type_name[in_type]);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ODBCEscaper* escaper = new ODBCEscaper();
    if (size < 1)
        return 0;
    talvik_wstring text;
    if (data[0] & 1) {
        const size_t units = (size - 1) / 2;
        char16_t* buffer = text.GetWritableBuffer(static_cast<int>(units * 2 + 2));
        if (units)
            std::memcpy(buffer, data + 1, units * 2);
        text.ReleaseWritableBuffer(static_cast<int>(units * 2));
    } else {
        text.SetFromUTF8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    }
    CheckingReplacer replacer;
    try {
        escaper->Apply(replacer, text);
    } catch (const ErrorException&) {
        // a nest too deep
    }
    const char* stops[] = {"$", "?{", ",)(}?{", "{}?", "}", ""};
    const int length = text.GetLength();
    int p = 0;
    for (int turn = 0; p < length && turn < 64; ++turn) {
        const int next = escaper->Scan(text, p, stops[(data[0] >> 1) % 6]);
        if (next < p || next > length)
            __builtin_trap();
        p = next + 1;
    }
    return 0;
}

// libFuzzer target: the input's bytes as narrow text and as UTF-16LE/BE and
// UTF-32LE text through every character-source functor of the pair list, into a
// guarded buffer of a length taken from the input's first byte. How to build
// and run it is in this folder's CMakeLists.txt.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FunctorTestKit.h"

using namespace functor_test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    if (in_size == 0)
        return 0;
    const int32_t bufferLength = in_data[0] % 48;
    const std::string text(reinterpret_cast<const char*>(in_data + 1), in_size - 1);
    const EncodingType encodings[] = {ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE};
    for (const PairEntry& pair : BuiltPairs()) {
        if (pair.source > TDW_SQL_WLONGVARCHAR)
            continue;
        const bool wide = pair.source >= TDW_SQL_WCHAR;
        for (EncodingType encoding : encodings) {
            FunctorConfig config;
            config.targetLength = bufferLength;
            config.sourceEncoding = encoding;
            config.leadingPrecision = in_data[0] % 11;
            config.fractionalPrecision = static_cast<int16_t>(in_data[0] % 10);
            GuardedBuffer buffer(static_cast<size_t>(bufferLength));
            RecordingListener listener;
            int32_t length = bufferLength;
            pair.call(config, text.data(), static_cast<int32_t>(text.size()), buffer.Data(),
                      length, listener);
            int32_t nullLength = bufferLength;
            pair.call(config, text.data(), static_cast<int32_t>(text.size()), nullptr, nullLength,
                      listener);
            if (!buffer.Intact())
                __builtin_trap();
            if (!wide)
                break;
        }
    }
    // The character copies at the same length.
    CharToCharIdentEncCvtFunctor<2> copy;
    copy.m_targetLength = bufferLength;
    GuardedBuffer buffer(static_cast<size_t>(bufferLength));
    RecordingListener listener;
    int32_t length = bufferLength;
    copy(text.data(), static_cast<int32_t>(text.size()), buffer.Data(), length, listener);
    CharToFromWCharCvtFunctor transcode(ENC_UTF_8, ENC_UTF_16LE);
    length = bufferLength;
    transcode(text.data(), static_cast<int32_t>(text.size()), buffer.Data(), length, listener);
    if (!buffer.Intact())
        __builtin_trap();
    return 0;
}

// libFuzzer target: the input's bytes as narrow text and as UTF-16LE/BE and
// UTF-32LE text through every parsing C-to-SQL functor of the character
// sources, with guard bytes around the SQL buffer and a room taken from the
// input's first byte. How to build and run it is in this folder's
// CMakeLists.txt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "FunctorTestKit.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"

using namespace functor_test;

namespace {

// Large enough for every fixed-size SQL value.
constexpr size_t VALUE_ROOM = 128;

template <TDWType C, TDWType S>
void Feed(const std::string& in_text, uint8_t in_seed, EncodingType in_encoding)
{
    CToSqlFunctor<C, S> f;
    const uint32_t room = in_seed % 48;
    size_t bufferSize = VALUE_ROOM;
    if constexpr (S >= TDW_SQL_BINARY && S <= TDW_SQL_LONGVARBINARY) {
        f.m_targetLength = room;
        f.m_allowedLength = room;
        bufferSize = room;
    } else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL) {
        f.m_precision = static_cast<int16_t>(in_seed % 39);
        f.m_scale = static_cast<int16_t>(in_seed % 7);
    } else if constexpr (S >= TDW_SQL_TYPE_TIME && S <= TDW_SQL_INTERVAL_YEAR_TO_MONTH) {
        f.m_fractionalPrecision = static_cast<int16_t>(in_seed % 11);
        if constexpr (S >= TDW_SQL_INTERVAL_DAY)
            f.m_leadingPrecision = in_seed % 11;
    }
    if constexpr (C == TDW_C_WCHAR)
        f.m_sourceEncoding = in_encoding;
    GuardedBuffer buffer(bufferSize);
    RecordingListener listener;
    int32_t length = static_cast<int32_t>(bufferSize);
    f(in_text.data(), static_cast<int32_t>(in_text.size()), buffer.Data(), length, listener);
    if (!buffer.Intact())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    if (in_size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(in_data + 1), in_size - 1);
#define FEED(C, S, M, H)                                            \
    if (C == TDW_C_CHAR) {                                          \
        Feed<C, S>(text, in_data[0], ENC_UTF_8);                    \
    } else {                                                        \
        for (EncodingType e : {ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE}) \
            Feed<C, S>(text, in_data[0], e);                        \
    }
    PLENTH_CTOSQL_CHAR_PAIRS(FEED)
#undef FEED
    return 0;
}

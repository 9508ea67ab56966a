// What the C-to-SQL converter does around a functor, for the tests: the SQL
// length is preset, the functor called with a fresh recording listener, and
// the returned io_targetLength decoded (-n is n bytes, the reserved markers
// are 0); the SQL length becomes the decoded length when that is smaller
// than the preset.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>

#include "FunctorTestKit.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"

namespace functor_test {

struct CToSqlOutcome {
    int32_t returned = 0;     // io_targetLength as the functor left it
    uint32_t converted = 0;   // its decoded value
    uint32_t sqlLength = 0;   // the SQL data's length afterwards
    std::string posts;        // every result posted, in order
};

// The functors of number sources into text also take the two number-text
// flags.
template <typename F>
CToSqlOutcome CallCToSql(F& io_functor, const std::string& in_source, int32_t in_preset,
                         void* out_target, bool in_keepLeadingZero = false,
                         bool in_truncateZero = false)
{
    RecordingListener listener;
    int32_t length = in_preset;
    if constexpr (std::is_invocable<F&, const char*, int32_t, void*, int32_t&,
                                    RecordingListener&>::value) {
        (void)in_keepLeadingZero;
        (void)in_truncateZero;
        io_functor(in_source.data(), static_cast<int32_t>(in_source.size()), out_target, length,
                   listener);
    } else {
        io_functor(in_source.data(), static_cast<int32_t>(in_source.size()), out_target, length,
                   listener, in_keepLeadingZero, in_truncateZero);
    }
    CToSqlOutcome out;
    out.returned = length;
    out.converted = CToSqlDecodeLength(length);
    out.sqlLength = std::min(out.converted, CToSqlDecodeLength(in_preset));
    out.posts = listener.Joined();
    return out;
}

}  // namespace functor_test

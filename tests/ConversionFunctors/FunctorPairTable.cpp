// The call table of the functor tests: one thunk per built pair of the list,
// instantiated here only.
#include "FunctorTestKit.h"

namespace functor_test {

namespace {

template <TDWType S, TDWType T, typename M>
void CallPair(const FunctorConfig& in_config, const void* in_source, int32_t in_sourceLength,
              void* out_target, int32_t& io_targetLength, IConversionListener& in_listener)
{
    SqlToCFunctor<S, T> functor;
    Configure(static_cast<M&>(functor), in_config);
    functor(in_source, in_sourceLength, out_target, io_targetLength, in_listener);
}

}  // namespace

const std::vector<PairEntry>& BuiltPairs()
{
#define FUNCTOR_TEST_ENTRY(S, T, M, H, R) PairEntry{S, T, &CallPair<S, T, SqlToCMembers##M>},
    static const std::vector<PairEntry> s_pairs = {PLENTH_SQLTOC_BUILT_PAIRS(FUNCTOR_TEST_ENTRY)};
#undef FUNCTOR_TEST_ENTRY
    return s_pairs;
}

}  // namespace functor_test

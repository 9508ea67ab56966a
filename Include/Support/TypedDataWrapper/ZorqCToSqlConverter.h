// The single-value C-to-SQL converter over one conversion functor: null
// state, the target's first sizing, the functor call, the converted length,
// the shrink and the hand-over of the result. Which first length a pair takes
// is CToSqlInitialLength<F> (CToSqlInitialLength.h).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace Support {

// The first length L of the target for functor F; a pair whose L depends on
// the value may store it into the functor. Specialised per functor shape.
template <typename F, typename = void>
struct CToSqlInitialLength;

namespace CToSqlEntry {

// Functors with a named entry (the CToSqlFunctorHelper base) are called
// through it, the number-text ones with their own two flags after the
// listener; the others through their call operator, named so that a virtual
// one is not dispatched. All are direct calls.
template <typename F, typename = void>
struct HasNamedEntry : std::false_type {
};
template <typename F>
struct HasNamedEntry<F, decltype(std::declval<F&>().Convert(
                            std::declval<const void*>(), std::declval<int32_t>(),
                            std::declval<void*>(), std::declval<int32_t&>(),
                            std::declval<IConversionListener&>()),
                        void())> : std::true_type {
};
template <typename F, typename = void>
struct TakesTextFlags : std::false_type {
};
template <typename F>
struct TakesTextFlags<F, decltype(std::declval<F&>()(
                             std::declval<const void*>(), std::declval<int32_t>(),
                             std::declval<void*>(), std::declval<int32_t&>(),
                             std::declval<IConversionListener&>(), false, false),
                         void())> : std::true_type {
};

template <typename F>
inline void Call(F& io_functor, const void* in_source, int32_t in_sourceLength, void* out_target,
                 int32_t& io_length, IConversionListener& in_listener)
{
    if constexpr (TakesTextFlags<F>::value)
        io_functor.Convert(in_source, in_sourceLength, out_target, io_length, in_listener,
                           io_functor.m_keepLeadingZero, io_functor.m_truncateZero);
    else if constexpr (HasNamedEntry<F>::value)
        io_functor.Convert(in_source, in_sourceLength, out_target, io_length, in_listener);
    else
        io_functor.F::operator()(in_source, in_sourceLength, out_target, io_length, in_listener);
}

}  // namespace CToSqlEntry

template <typename F>
class ZorqCToSqlConverter final : public ICToSqlConverter {
public:
    // in_init fills the functor's fields; whatever it throws ends the
    // construction.
    template <typename Init>
    explicit ZorqCToSqlConverter(Init&& in_init) : m_functor()
    {
        std::forward<Init>(in_init)(m_functor);
    }

    ConversionResult* Convert(SqlCData& in_source, SqlData& io_target) override
    {
        if (in_source.IsNull()) {
            io_target.SetNull(true);
            return nullptr;
        }
        io_target.SetNull(false);
        const uint32_t initial = CToSqlInitialLength<F>::Get(m_functor, in_source);
        io_target.SetLength(initial);
        int32_t length = static_cast<int32_t>(io_target.GetLength());
        SingleRowConversionListener listener;
        void* buffer = io_target.GetBuffer();
        CToSqlEntry::Call(m_functor, in_source.GetValuePointer(), in_source.GetLength(), buffer,
                          length, listener);
        const uint32_t converted = CToSqlDecodeLength(length);
        io_target.SetConvertedLength(converted);
        if (converted < initial)
            io_target.SetLength(converted);
        return listener.TakeResult();
    }

    F& GetFunctor() { return m_functor; }
    const F& GetFunctor() const { return m_functor; }

private:
    F m_functor;
};

}  // namespace Support
}  // namespace Talvik

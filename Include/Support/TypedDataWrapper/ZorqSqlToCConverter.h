// The single-value SQL-to-C converter: one class per conversion functor. It
// owns the NULL handling, the target address and the reported length; the
// functor, held by value and called directly, does the conversion.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace Support {

// Whether a functor takes the leading-field padding flag as a last argument
// (the interval-to-text functors, which keep it as m_padLeadingField).
template <typename F, typename = void>
struct SqlToCTakesPaddingFlag : std::false_type {
};
template <typename F>
struct SqlToCTakesPaddingFlag<F, std::void_t<decltype(std::declval<F&>().m_padLeadingField)>>
    : std::true_type {
};

}  // namespace Support
}  // namespace Talvik

// F: the functor type, called as F(source, source length, target or null,
// in/out target length, listener[, padding flag]).
template <typename F>
class ZorqSqlToCConverter : public Talvik::Support::ISqlToCConverter {
public:
    template <typename... Args>
    explicit ZorqSqlToCConverter(Args&&... in_args)
        : m_functor(std::forward<Args>(in_args)...), m_initialTargetLength(0)
    {
    }

    ~ZorqSqlToCConverter() override {}

    // A NULL source only marks the target NULL (length and buffer stay).
    // Otherwise the functor gets the initial target length as the buffer
    // size and reports the C value's length, which lands in the target's
    // converted length. Returns the most severe result posted, or null.
    Talvik::Support::ConversionResult* Convert(Talvik::Support::SqlData& in_source,
                                               Talvik::Support::SqlCData& io_target) override
    {
        if (in_source.IsNull()) {
            io_target.SetNull(true);
            return nullptr;
        }
        io_target.SetNull(false);
        int32_t targetLength = m_initialTargetLength;
        Talvik::Support::SingleRowConversionListener listener;
        void* target = io_target.IsWriteData() ? io_target.GetValuePointer() : nullptr;
        const void* source = in_source.GetBuffer();
        const int32_t sourceLength = static_cast<int32_t>(in_source.GetLength());
        if constexpr (Talvik::Support::SqlToCTakesPaddingFlag<F>::value) {
            m_functor.Convert(source, sourceLength, target, targetLength, listener,
                              m_functor.m_padLeadingField);
        } else {
            m_functor(source, sourceLength, target, targetLength, listener);
        }
        io_target.SetConvertedLength(targetLength);
        return listener.TakeResult();
    }

    F& GetFunctor() { return m_functor; }
    const F& GetFunctor() const { return m_functor; }
    int32_t GetInitialTargetLength() const { return m_initialTargetLength; }
    void SetInitialTargetLength(int32_t in_length) { m_initialTargetLength = in_length; }

private:
    F m_functor;
    int32_t m_initialTargetLength;
};

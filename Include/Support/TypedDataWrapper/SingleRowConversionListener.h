// The listener of one single-value conversion: it keeps the most severe result
// posted, so that the converter can hand it to its caller.
#pragma once

#include "AutoPtr.h"
#include "TypedDataWrapper/IConversionListener.h"

namespace Talvik {
namespace Support {

// Lives on the stack of one conversion; no lock.
class SingleRowConversionListener : public IConversionListener {
public:
    SingleRowConversionListener();
    ~SingleRowConversionListener() override;

    SingleRowConversionListener(const SingleRowConversionListener&) = delete;
    SingleRowConversionListener& operator=(const SingleRowConversionListener&) = delete;

    // Keeps a copy of the result unless the one held is an error and this one
    // only a warning: a later warning never hides an earlier error. Among
    // results of the same weight the later one wins. On a failed copy the
    // result held before stays.
    void Post(const ConversionResult& in_result) override;

    // The result held (null: success without remark), still owned here.
    const ConversionResult* GetResult() const { return m_result.Get(); }
    // Hands the result to the caller and forgets it.
    ConversionResult* TakeResult() { return m_result.Detach(); }

private:
    AutoPtr<ConversionResult> m_result;
};

}  // namespace Support
}  // namespace Talvik

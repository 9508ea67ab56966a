// The ordered results of one execution, with a current position. The slot
// order is fixed.
#pragma once
#include <cstdint>

namespace Talvik {
namespace DSI {

class IResult;

class IResults {
public:
    virtual ~IResults() {}
    // Borrowed; null past the end.
    virtual IResult* GetCurrentResult() = 0;
    // The 1-based parameter set that produced the current result; the default
    // knows none and leaves out_paramSet untouched.
    virtual bool GetSourceParameterSet(uint32_t& out_paramSet) const;
    virtual uint16_t GetResultsCount() = 0;
    // True when another result became current.
    virtual bool Next() = 0;
    virtual void Reset() = 0;
};

}  // namespace DSI
}  // namespace Talvik

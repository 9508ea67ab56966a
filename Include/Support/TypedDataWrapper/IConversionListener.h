// Where conversion functors post their data problems instead of throwing.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

class ConversionResult;

class IConversionListener {
public:
    virtual ~IConversionListener() {}

    virtual void Post(const ConversionResult& in_result) = 0;
};

// The listener of a bulk converter, which converts one column over many rows
// and advances the row counter after every row.
class IBulkConversionListener : public IConversionListener {
public:
    virtual const uint32_t& GetRowNumberSource() const = 0;
    virtual void RegisterRowNumberSource(const uint32_t& in_rowNumber) = 0;
    // Forgets which rows had warnings and errors.
    virtual void Reset() = 0;
};

}  // namespace Support
}  // namespace Talvik

// The target of a bulk fetch: one bound column, fed one column segment (a
// block of consecutive cells of that column) at a time.
#pragma once
#include <cstdint>

namespace Talvik {
namespace Support {
struct AbstractColumnSegment;
}  // namespace Support
namespace DSI {

class IBulkProcessor {
public:
    virtual ~IBulkProcessor() {}
    // Zero-based.
    virtual uint16_t GetColumnIndex() = 0;
    // Returns the rows consumed.
    virtual uint32_t Process(const Support::AbstractColumnSegment& in_segment) = 0;
};

}  // namespace DSI
}  // namespace Talvik

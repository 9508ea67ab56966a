// The target of a bulk fetch: one bound column, fed one column segment (a
// block of consecutive cells of that column) at a time.
#pragma once
#include <cstdint>

namespace Talvik {
namespace DSI {

class AbstractColumnSegment;

class IBulkProcessor {
public:
    virtual ~IBulkProcessor() {}
    // Zero-based.
    virtual uint16_t GetColumnIndex() = 0;
    // Returns the rows consumed.
    virtual uint32_t Process(const AbstractColumnSegment& in_segment) = 0;
};

}  // namespace DSI
}  // namespace Talvik

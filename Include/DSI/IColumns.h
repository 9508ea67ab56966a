// IColumns: the ordered columns of a result. The slot order of the operations
// is fixed.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {
class ILogger;
}

namespace DSI {

class IColumn;

class IColumns {
public:
    IColumns() {}
    virtual ~IColumns() {}

    // Zero-based; the column stays owned by the list.
    virtual IColumn* GetColumn(uint16_t in_columnNum) const = 0;
    virtual uint16_t GetColumnCount() const = 0;
    // Writes every column's description to the log (not null).
    virtual void LogColumns(Support::ILogger* in_log) const = 0;

private:
    IColumns(const IColumns&) = delete;
    IColumns& operator=(const IColumns&) = delete;
};

}  // namespace DSI
}  // namespace Talvik

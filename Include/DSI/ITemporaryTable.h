// A result that the system fills itself, row by row, and then reads like any
// other result.
#pragma once

#include <cstdint>

#include "IResult.h"

namespace Talvik {
namespace DSI {

class ITemporaryTable : public IResult {
public:
    ~ITemporaryTable() override {}

    // Appends an empty row and makes it the current row.
    virtual void AppendRow() = 0;
    // Writes one cell of the current row; the offset is the position of this
    // piece within the whole value.
    virtual bool WriteData(uint16_t in_column, Support::SqlData* in_data, uint32_t in_offset) = 0;
    // Whether the last AppendRow filled the storage unit that received the row.
    virtual bool LastAppendFilledBlock() = 0;
};

}  // namespace DSI
}  // namespace Talvik

// The owning record lists of the descriptor kinds: element n holds record n
// or null, element 0 the bookmark record where there is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Talvik {
namespace ODBC {

// The list with in_size entries; records past it are destroyed.
template <typename TRecord>
void ResizeRecordList(std::vector<TRecord*>& io_records, size_t in_size)
{
    while (io_records.size() > in_size) {
        delete io_records.back();
        io_records.pop_back();
    }
    io_records.resize(in_size, nullptr);
}

// The highest number of 1 or more that holds a record, else 0.
template <typename TRecord>
int16_t HighestRecordNumber(const std::vector<TRecord*>& in_records)
{
    for (size_t i = in_records.size(); i > 1; --i) {
        if (in_records[i - 1])
            return static_cast<int16_t>(i - 1);
    }
    return 0;
}

// Records 1 to in_needed all exist within the count.
template <typename TRecord>
bool AreRecordsSequential(const std::vector<TRecord*>& in_records, int16_t in_count,
                          uint16_t in_needed)
{
    if (in_count < 0 || static_cast<uint16_t>(in_count) < in_needed ||
        in_records.size() <= in_needed)
        return false;
    for (uint16_t i = 1; i <= in_needed; ++i) {
        if (!in_records[i])
            return false;
    }
    return true;
}

}  // namespace ODBC
}  // namespace Talvik

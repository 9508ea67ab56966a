/*
 * Supplies default result behaviour and adapts the wide forms of data retrieval and row count to
 * 32-bit ones. The 64-bit RetrieveData() and the GetRowCount() with an out-parameter call their
 * narrow counterparts, whose defaults abort or throw, so a subclass overrides either side.
 */
#include "IResult.h"
#include "IResults.h"

#include <string>

#include "ExecutedSQLInfo.h"
#include "NumberConverter.h"
#include "Exceptions/InvalidOperation.h"
#include "TalvikAbort.h"
#include "TalvikNumberCast.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace DSI {

namespace {

// SQL_NO_TOTAL: the value continues beyond the piece.
const int64_t NO_TOTAL = -4;

}  // namespace

bool IResult::RetrieveData(uint16_t, Support::SqlData*, int32_t, int32_t)
{
    TALVIK_ABORT("Not implemented!");
}

int64_t IResult::RetrieveData(uint16_t in_column, Support::SqlData& io_data, uint64_t in_offset,
                              int32_t in_maxSize)
{
    // The 32-bit form takes signed offsets: bit 31 set is above its maximum,
    // anything in the high word is outside it altogether.
    if (in_offset & 0x80000000u) {
        Support::Impl::ThrowNumberCastException(
            "RetrieveData", __LINE__, Support::Impl::SourceToStr(in_offset), "unsigned long long",
            "int", __FILE__, Support::Impl::NUMBER_CAST_ABOVE_MAXIMUM);
    }
    // 0x7FFFFFFF passes both tests. 0x100000000 has bit 31 clear and fails here, while 0x180000000
    // was already caught above.
    if (in_offset >> 32) {
        Support::Impl::ThrowNumberCastException(
            "RetrieveData", __LINE__, Support::Impl::SourceToStr(in_offset), "unsigned long long",
            "int", __FILE__, Support::Impl::NUMBER_CAST_OUTSIDE_BOUND);
    }
    if (RetrieveData(in_column, &io_data, static_cast<int32_t>(in_offset), in_maxSize))
        return NO_TOTAL;
    // Null and empty data both come back as 0, so the caller has to test io_data.IsNull() to tell
    // them apart.
    if (io_data.IsNull())
        return 0;
    return static_cast<int64_t>(io_data.GetLength());
}

uint32_t IResult::GetRowCount()
{
    ThrowInvalidOperation(L"GetRowCount", L"IResult.cpp", L"34");
}

bool IResult::GetRowCount(uint64_t& out_count)
{
    if (!HasRowCount())
        return false;
    const uint32_t count = GetRowCount();
    // 0xFFFFFFFF marks an unknown count, so the largest count given is 4294967294; on false,
    // out_count is left as it was.
    if (count == 0xFFFFFFFFu)
        return false;
    out_count = count;
    return true;
}

const ExecutedSQLInfo& IResult::GetExecutedSQLInfo() const
{
    return ExecutedSQLInfo::UNKNOWN_STATEMENT;
}

bool IResults::GetSourceParameterSet(uint32_t&) const
{
    return false;
}

}  // namespace DSI
}  // namespace Talvik

// SQL_C_GUID into GUID columns and as the 36-character text. A narrow column
// shorter than the text is refused whole (22003): a cut GUID means nothing.
#include "TypedDataWrapper/ConversionFunctors/CGuidToSqlFunctor.h"

#include <sql.h>
#include <sqlext.h>

#include "CCommonToSqlFunctor.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWGuid.h"

namespace Talvik {
namespace Support {
namespace CGuidToSql {

constexpr uint32_t GUID_TEXT = 36;

// The branch for S is picked at compile time, so an instantiation only needs the members its own
// branch reads. The unnamed source length is ignored, as a GUID has a fixed size; in_source must
// point to a whole SQLGUID.
template <bool Wide, TDWType S, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    static_assert(!Wide, "SQL_C_GUID is no character source");
    SQLGUID guid;
    // Copied bytewise, as the application's buffer need not be aligned for a SQLGUID.
    std::memcpy(&guid, in_source, sizeof(guid));
    const TDWGuid value(guid.Data1, guid.Data2, guid.Data3, guid.Data4);
    if constexpr (S == TDW_SQL_GUID) {
        (void)in_members;
        (void)in_listener;
        // Set even with a null target, where Store writes nothing and the caller gets just the
        // length.
        io_targetLength = static_cast<int32_t>(sizeof(TDWGuid));
        CToSql::Store(value, out_target);
    } else {
        // The extra char stays here: only the 36 characters are copied or widened, so no
        // terminator reaches the column.
        char text[GUID_TEXT + 1];
        value.ToCharArray(text, true);
        if constexpr (CToSql::IsNarrowTextTarget(S)) {
            // A refused value leaves the column's length behind: a column of 20 reports 20, while
            // one of 50 goes on to report 36.
            io_targetLength = static_cast<int32_t>(in_members.m_targetLength);
            if (in_members.m_targetLength < GUID_TEXT) {
                in_listener.Post(
                    ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
                return;
            }
            io_targetLength = static_cast<int32_t>(GUID_TEXT);
            if (out_target)
                std::memcpy(out_target, text, GUID_TEXT);
        } else {
            static_assert(CToSql::IsWideTextTarget(S), "no conversion for this target");
            // Counted in bytes, not characters: 72 with two-byte code units. It is both the
            // reported length and the room given to WidenAscii.
            const uint32_t bytes =
                GUID_TEXT * EncodingInfo::GetNumBytesInCodeUnit(in_members.m_targetEncoding);
            io_targetLength = static_cast<int32_t>(bytes);
            if (out_target &&
                !CToSql::WidenAscii(text, GUID_TEXT, out_target, bytes, in_members.m_targetEncoding))
                in_listener.Post(
                    ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
        }
    }
}

}  // namespace CGuidToSql

#define PLENTH_CGUID_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE(CGuidToSql, C, S, M, H)
PLENTH_CTOSQL_GUID_PAIRS(PLENTH_CGUID_DEFINE)

}  // namespace Support
}  // namespace Talvik

// The GUID source (a stored TDWGuid: the 16 bytes of SQLGUID, a validity
// byte and padding) into application buffers. The character and binary
// targets refuse a short buffer with 22003 before anything else.
#include "TypedDataWrapper/ConversionFunctors/SqlGuidToCFunctor.h"

#include <cstring>

#include "EncodingInfo.h"
#include "SqlCommonToCFunctor.h"
#include "SqlFixedToCFunctor.h"
#include "SqlVariableToCFunctor.h"
#include "TypedDataWrapper/TDWGuid.h"

namespace Talvik {
namespace Support {
namespace GuidSourceToC {

using namespace SqlToC;

const int32_t GUID_TEXT_LENGTH = 36;
// The stored value: the groups, the validity byte, three padding bytes.
const int32_t GUID_STORED_LENGTH = 20;

template <bool Wide, TDWType T, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    static_assert(!Wide, "the GUID source is a stored value");
    const TDWGuid& guid = *static_cast<const TDWGuid*>(in_source);
    if constexpr (T == TDW_C_GUID) {
        // SQL_C_GUID has no fixed capacity, so the length is the bound
        // buffer's: a shorter one is refused like the other targets' are.
        const int32_t room = io_targetLength;
        io_targetLength = static_cast<int32_t>(sizeof(SQLGUID));
        if (room < io_targetLength) {
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
            return;
        }
        if (!out_target)
            return;
        SQLGUID value;
        value.Data1 = guid.Data1;
        value.Data2 = guid.Data2;
        value.Data3 = guid.Data3;
        std::memcpy(value.Data4, guid.Data4, sizeof(value.Data4));
        StoreValue(value, out_target);
    } else if constexpr (T == TDW_C_BINARY) {
        io_targetLength = in_members.m_targetLength;
        if (in_members.m_targetLength < GUID_STORED_LENGTH) {
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
            return;
        }
        io_targetLength = GUID_STORED_LENGTH;
        if (!out_target)
            return;
        // The groups as stored, the validity byte, and zero padding (the
        // stored padding is not part of the value).
        unsigned char image[GUID_STORED_LENGTH];
        std::memset(image, 0, sizeof(image));
        std::memcpy(image, &guid.Data1, 4);
        std::memcpy(image + 4, &guid.Data2, 2);
        std::memcpy(image + 6, &guid.Data3, 2);
        std::memcpy(image + 8, guid.Data4, 8);
        image[16] = guid.IsValid() ? 1 : 0;
        std::memcpy(out_target, image, sizeof(image));
    } else if constexpr (T == TDW_C_CHAR) {
        io_targetLength = in_members.m_targetLength;
        if (in_members.m_targetLength < GUID_TEXT_LENGTH + 1) {
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
            return;
        }
        io_targetLength = GUID_TEXT_LENGTH;
        if (out_target)
            guid.ToCharArray(static_cast<char*>(out_target), true);
    } else {
        static_assert(T == TDW_C_WCHAR, "the GUID source has four targets");
        const uint32_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_members.m_targetEncoding);
        const uint32_t room = Room(in_members.m_targetLength);
        io_targetLength = in_members.m_targetLength;
        if (room < (GUID_TEXT_LENGTH + 1) * unit) {
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
            return;
        }
        io_targetLength = static_cast<int32_t>(GUID_TEXT_LENGTH * unit);
        if (!out_target)
            return;
        char text[GUID_TEXT_LENGTH + 1];
        guid.ToCharArray(text, true);
        WriteAsciiAsWide(text, GUID_TEXT_LENGTH, out_target, room, in_members.m_targetEncoding);
    }
}

}  // namespace GuidSourceToC

#define PLENTH_SQLTOC_GUID_DEFINE(S, T, M, H, R) PLENTH_SQLTOC_DEFINE(GuidSourceToC, S, T, M)
PLENTH_SQLTOC_GUID_PAIRS(PLENTH_SQLTOC_GUID_DEFINE)
#undef PLENTH_SQLTOC_GUID_DEFINE

}  // namespace Support
}  // namespace Talvik

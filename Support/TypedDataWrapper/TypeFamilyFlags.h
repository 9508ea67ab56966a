// The type-family flags of the metadata factories' tables, as one bit mask.
#pragma once

#include "TypedDataWrapper/TypeMetadata.h"

namespace Talvik {
namespace Support {

enum TypeFamilyFlag : unsigned {
    TFF_APPROXIMATE = 1u << 0,
    TFF_BINARY = 1u << 1,
    TFF_CHARACTER = 1u << 2,
    TFF_DATETIME = 1u << 3,
    TFF_EXACT = 1u << 4,
    TFF_INTEGER = 1u << 5,
    TFF_INTERVAL = 1u << 6,
    TFF_LOB = 1u << 7,
    TFF_TIME = 1u << 8,
    TFF_WIDE = 1u << 9,
};

// Sets each of the ten flags from the mask.
inline void SetTypeFamilyFlags(TypeMetadata& io_metadata, unsigned in_flags)
{
    io_metadata.SetIsApproximateNumericType((in_flags & TFF_APPROXIMATE) != 0);
    io_metadata.SetIsBinaryType((in_flags & TFF_BINARY) != 0);
    io_metadata.SetIsCharacterType((in_flags & TFF_CHARACTER) != 0);
    io_metadata.SetIsDatetimeType((in_flags & TFF_DATETIME) != 0);
    io_metadata.SetIsExactNumericType((in_flags & TFF_EXACT) != 0);
    io_metadata.SetIsIntegerType((in_flags & TFF_INTEGER) != 0);
    io_metadata.SetIsIntervalType((in_flags & TFF_INTERVAL) != 0);
    io_metadata.SetIsLOBType((in_flags & TFF_LOB) != 0);
    io_metadata.SetIsTimeType((in_flags & TFF_TIME) != 0);
    io_metadata.SetIsWideCharacterType((in_flags & TFF_WIDE) != 0);
}

}  // namespace Support
}  // namespace Talvik

// The bulk converters over the SQL-to-C functors of the character, BIT,
// binary and interval sources: which pairs have one, and their builders.
#pragma once

#include "AutoPtr.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctorPairs.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;
class ISqlToCBulkConverter;
class SqlTypeMetadata;
class SqlCTypeMetadata;

// Whether a pair of the functor list has a bulk converter over its functor:
// the registered pairs of the character, BIT, binary and interval sources,
// except CHAR and VARCHAR into C LONG (LONGVARCHAR into C LONG has one).
constexpr bool IsGenericBulkPair(TDWType in_source, TDWType in_target, int in_registered)
{
    return in_registered == 1 &&
           !((in_source == TDW_SQL_CHAR || in_source == TDW_SQL_VARCHAR) &&
             in_target == TDW_C_LONG);
}

// The sources' part of the functor list, X(S, T, M, H, R): a pair has a bulk
// converter when IsGenericBulkPair(S, T, R).
#define PLENTH_SQLTOC_BULK_GENERIC_SOURCE_PAIRS(X) \
    PLENTH_SQLTOC_CHAR_PAIRS(X)                    \
    PLENTH_SQLTOC_BIT_PAIRS(X)                     \
    PLENTH_SQLTOC_BINARY_PAIRS(X)                  \
    PLENTH_SQLTOC_INTERVAL_SOURCE_PAIRS(X)

#define PLENTH_SQLTOC_BULK_IS_GENERIC_CELL(S, T, M, H, R) \
    || (in_source == int(S) && in_target == int(T) && IsGenericBulkPair(S, T, R))

// Whether (in_source, in_target) is a pair with such a converter.
constexpr bool IsGenericBulkCell(int in_source, int in_target)
{
    return false PLENTH_SQLTOC_BULK_GENERIC_SOURCE_PAIRS(PLENTH_SQLTOC_BULK_IS_GENERIC_CELL);
}

#undef PLENTH_SQLTOC_BULK_IS_GENERIC_CELL

// Makes the converter of one pair with its functor filled from the two
// metadata objects; the interval-text converters take the leading-field flag
// from in_flags, asked once. A throw frees everything made so far.
using SqlToCBulkGenericBuilder = AutoPtr<ISqlToCBulkConverter> (*)(
    IConversionFlagsSource& in_flags, const SqlTypeMetadata& in_source,
    const SqlCTypeMetadata& in_target);

// The builder of a pair (C type after any C DEFAULT is replaced); null for a
// pair without a generic bulk converter.
SqlToCBulkGenericBuilder GetGenericSqlToCBulkBuilder(int in_source, int in_target);

// The same per source family (character; BIT and binary; intervals).
SqlToCBulkGenericBuilder GetCharacterSqlToCBulkBuilder(int in_source, int in_target);
SqlToCBulkGenericBuilder GetBitBinarySqlToCBulkBuilder(int in_source, int in_target);
SqlToCBulkGenericBuilder GetIntervalSqlToCBulkBuilder(int in_source, int in_target);

}  // namespace Support
}  // namespace Talvik

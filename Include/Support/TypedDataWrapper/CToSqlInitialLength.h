// The first length a C-to-SQL converter gives its target, per functor shape:
// the record length of the fixed-size SQL types, and for the character and
// binary targets a length from the functor's fields (and, for character
// sources, from the value's length, stored into the functor).
#pragma once

#include <cstdint>

#include "EncodingInfo.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/TDWType.h"
#include "TypedDataWrapper/ZorqCToSqlConverter.h"

namespace Talvik {
namespace Support {

// The record length of a fixed-size SQL type; 0 for the character and binary
// types, whose length follows the value.
constexpr uint32_t CToSqlFixedLength(TDWType in_target)
{
    switch (in_target) {
    case TDW_SQL_BIT:
    case TDW_SQL_STINYINT:
    case TDW_SQL_UTINYINT:
        return 1;
    case TDW_SQL_SSMALLINT:
    case TDW_SQL_USMALLINT:
        return 2;
    case TDW_SQL_SINTEGER:
    case TDW_SQL_UINTEGER:
    case TDW_SQL_REAL:
        return 4;
    case TDW_SQL_SBIGINT:
    case TDW_SQL_UBIGINT:
    case TDW_SQL_FLOAT:
    case TDW_SQL_DOUBLE:
        return 8;
    case TDW_SQL_NUMERIC:
    case TDW_SQL_DECIMAL:
        return 68;
    case TDW_SQL_TYPE_DATE:
        return 6;
    case TDW_SQL_TYPE_TIME:
        return 12;
    case TDW_SQL_TYPE_TIMESTAMP:
        return 16;
    case TDW_SQL_INTERVAL_DAY:
    case TDW_SQL_INTERVAL_HOUR:
    case TDW_SQL_INTERVAL_MINUTE:
    case TDW_SQL_INTERVAL_MONTH:
    case TDW_SQL_INTERVAL_YEAR:
        return 8;
    case TDW_SQL_INTERVAL_DAY_TO_HOUR:
    case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
    case TDW_SQL_INTERVAL_SECOND:
    case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
        return 12;
    case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
    case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
        return 16;
    case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
    case TDW_SQL_GUID:
        return 20;
    case TDW_SQL_INTERVAL_DAY_TO_SECOND:
        return 24;
    default:
        return 0;
    }
}

constexpr bool CToSqlIsTextTarget(TDWType in_target)
{
    return in_target >= TDW_SQL_CHAR && in_target <= TDW_SQL_WLONGVARCHAR;
}
constexpr bool CToSqlIsWideTextTarget(TDWType in_target)
{
    return in_target >= TDW_SQL_WCHAR && in_target <= TDW_SQL_WLONGVARCHAR;
}
constexpr bool CToSqlIsBinaryTarget(TDWType in_target)
{
    return in_target >= TDW_SQL_BINARY && in_target <= TDW_SQL_LONGVARBINARY;
}

namespace CToSqlLength {

// The value's length in bytes, read as the functors read it.
inline uint32_t SourceLength(const SqlCData& in_source)
{
    return CToSqlDecodeLength(in_source.GetLength());
}

// A length capped by a maximum, 0 being no limit.
inline uint32_t Capped(uint32_t in_length, uint32_t in_maximum)
{
    return in_maximum != 0 && in_maximum < in_length ? in_maximum : in_length;
}

inline uint32_t CodeUnitSize(const CToSqlMembersBinary& in_members)
{
    return in_members.m_codeUnitSize;
}
inline uint32_t CodeUnitSize(const CToSqlMembersWideBinary& in_members)
{
    return EncodingInfo::GetNumBytesInCodeUnit(in_members.m_sourceEncoding);
}

}  // namespace CToSqlLength

// Text of the column's encoding, copied.
template <int N>
struct CToSqlInitialLength<CToSqlIdentEncodingFunctor<N>> {
    static uint32_t Get(CToSqlIdentEncodingFunctor<N>& io_functor, const SqlCData& in_source)
    {
        io_functor.m_allowedLength =
            CToSqlLength::Capped(CToSqlLength::SourceLength(in_source), io_functor.m_targetLength);
        return io_functor.m_allowedLength;
    }
};

// Text of another encoding: the most bytes the transcoded text can take.
template <>
struct CToSqlInitialLength<CToSqlDiffEncodingFunctor> {
    static uint32_t Get(CToSqlDiffEncodingFunctor& io_functor, const SqlCData& in_source)
    {
        io_functor.m_allowedLength = CToSqlLength::Capped(
            EncodingInfo::GetMaxBytesAfterConversion(CToSqlLength::SourceLength(in_source),
                                                     io_functor.m_sourceEncoding,
                                                     io_functor.m_targetEncoding),
            io_functor.m_targetLength);
        return io_functor.m_allowedLength;
    }
};

// The pair functors: a fixed-size target takes its record length; text and
// binary targets follow the source's family.
template <TDWType C, TDWType S>
struct CToSqlInitialLength<CToSqlFunctor<C, S, void>> {
    static uint32_t Get(CToSqlFunctor<C, S, void>& io_functor, const SqlCData& in_source)
    {
        (void)in_source;
        if constexpr (CToSqlIsBinaryTarget(S) && (C == TDW_C_CHAR || C == TDW_C_WCHAR)) {
            // Two code units of hexadecimal text make one byte.
            const uint32_t units = 2 * CToSqlLength::CodeUnitSize(io_functor);
            io_functor.m_allowedLength = CToSqlLength::Capped(
                units ? CToSqlLength::SourceLength(in_source) / units : 0,
                io_functor.m_targetLength);
            return io_functor.m_allowedLength;
        } else if constexpr (CToSqlIsTextTarget(S) && C == TDW_C_BIT) {
            // Room for one character.
            if constexpr (CToSqlIsWideTextTarget(S))
                return EncodingInfo::GetNumBytesInCodeUnit(io_functor.m_targetEncoding);
            else
                return 1;
        } else if constexpr (CToSqlIsWideTextTarget(S) && C == TDW_C_GUID) {
            return 36u * EncodingInfo::GetNumBytesInCodeUnit(io_functor.m_targetEncoding);
        } else if constexpr (CToSqlIsTextTarget(S)) {
            // The maximum length the builder fixed.
            return io_functor.m_targetLength;
        } else {
            static_assert(CToSqlFixedLength(S) != 0, "a target without a length rule");
            return CToSqlFixedLength(S);
        }
    }
};

}  // namespace Support
}  // namespace Talvik

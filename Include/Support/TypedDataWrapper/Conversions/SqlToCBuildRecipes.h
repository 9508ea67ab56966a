// The recipes of the SQL-to-C builders: per functor member set
// (SqlToCFunctor.h), which metadata field feeds which member and which
// conversion flag the pair asks. Every builder of SQL-to-C functors, row by
// row or in bulk, fills its functor through them.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
namespace SqlToCBuild {

// The size of the application buffer for a value of in_source: the fixed
// size of a fixed-size C type, also of the one SQL_C_DEFAULT stands for
// (ODBC ignores the buffer length of either), else the octet length the
// ODBC layer set from the buffer length.
int32_t TargetCapacity(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target);

// The encoding of C WCHAR text: the driver-manager encoding at build time for
// the BIT, binary, GUID and interval sources, the target metadata's for the
// others.
constexpr bool TakesDriverManagerEncoding(TDWType in_source)
{
    return in_source == TDW_SQL_BIT || in_source == TDW_SQL_BINARY ||
           in_source == TDW_SQL_VARBINARY || in_source == TDW_SQL_LONGVARBINARY ||
           in_source == TDW_SQL_GUID ||
           (in_source >= TDW_SQL_INTERVAL_DAY && in_source <= TDW_SQL_INTERVAL_YEAR_TO_MONTH);
}

template <TDWType S>
EncodingType WideEncoding(const SqlCTypeMetadata& in_target)
{
    if constexpr (TakesDriverManagerEncoding(S))
        return talvik_wstring::s_driverManagerEncoding;
    else
        return in_target.GetEncoding();
}

// The zero-fraction flag of a time or timestamp source.
template <TDWType S>
bool KeepZeroFraction(IConversionFlagsSource& in_flags)
{
    static_assert(S == TDW_SQL_TYPE_TIME || S == TDW_SQL_TYPE_TIMESTAMP,
                  "only times and timestamps keep a zero fraction");
    return S == TDW_SQL_TYPE_TIME ? in_flags.IsKeepTimeZeroFraction()
                                  : in_flags.IsKeepTimestampZeroFraction();
}

// What a builder reads: the two metadata objects, the capacity, and whether
// the pair is an interval source into the C interval of its own kind (the
// cell a C DEFAULT target reaches).
struct Inputs {
    const SqlTypeMetadata& source;
    const SqlCTypeMetadata& target;
    int32_t capacity;
    bool sameIntervalKind;
};

constexpr bool IsSameIntervalKind(TDWType in_source, TDWType in_target)
{
    return in_source >= TDW_SQL_INTERVAL_DAY && in_source <= TDW_SQL_INTERVAL_YEAR_TO_MONTH &&
           in_target == in_source - (TDW_SQL_INTERVAL_DAY - TDW_C_INTERVAL_DAY);
}

// Whether an interval source carries a fraction of seconds.
constexpr bool HasSecondsField(TDWType in_source)
{
    return in_source == TDW_SQL_INTERVAL_DAY_TO_SECOND ||
           in_source == TDW_SQL_INTERVAL_HOUR_TO_SECOND ||
           in_source == TDW_SQL_INTERVAL_MINUTE_TO_SECOND || in_source == TDW_SQL_INTERVAL_SECOND;
}

// The leading precision a C interval target gets: its own, except 2 (the C
// interval default) for a C DEFAULT target of the same-kind cell.
inline uint32_t TargetLeadingPrecision(const Inputs& in)
{
    if (in.sameIntervalKind && in.target.GetTDWType() == TDW_C_DEFAULT)
        return 2;
    return in.target.GetLengthOrIntervalPrecision();
}

// The recipes, chosen by overload on the functor's member set. Fill copies
// the metadata fields; AskFlags (only the sets with a flag) asks one flags
// source and stores its answers. A set without a recipe fails to compile.
template <TDWType S>
void Fill(SqlToCMembersNone&, const Inputs&)
{
}
template <TDWType S>
void Fill(SqlToCMembersTargetLength& io_m, const Inputs& in)
{
    io_m.m_targetLength = in.capacity;
}
template <TDWType S>
void Fill(SqlToCMembersTargetEncodingLength& io_m, const Inputs& in)
{
    io_m.m_targetEncoding = WideEncoding<S>(in.target);
    io_m.m_targetLength = in.capacity;
}
template <TDWType S>
void Fill(SqlToCMembersLengthTargetEncoding& io_m, const Inputs& in)
{
    io_m.m_targetLength = in.capacity;
    io_m.m_targetEncoding = WideEncoding<S>(in.target);
}
template <TDWType S>
void Fill(SqlToCMembersTargetEncoding& io_m, const Inputs& in)
{
    io_m.m_targetEncoding = WideEncoding<S>(in.target);
}
template <TDWType S>
void Fill(SqlToCMembersLeadingFractional& io_m, const Inputs& in)
{
    io_m.m_leadingPrecision = in.target.GetLengthOrIntervalPrecision();
    io_m.m_fractionalPrecision = in.target.GetPrecision();
}
template <TDWType S>
void Fill(SqlToCMembersLeading& io_m, const Inputs& in)
{
    io_m.m_leadingPrecision = in.target.GetLengthOrIntervalPrecision();
}
template <TDWType S>
void Fill(SqlToCMembersNumeric& io_m, const Inputs& in)
{
    io_m.m_scale = in.target.GetScale();
    io_m.m_precision = in.target.GetPrecision();
}
// The source's precision is kept beside the target's, unused by the conversion.
template <TDWType S>
void Fill(SqlToCMembersPrecisionScale& io_m, const Inputs& in)
{
    io_m.m_precision = in.target.GetPrecision();
    io_m.m_scale = in.target.GetScale();
}
template <TDWType S>
void Fill(SqlToCMembersSourceNumeric& io_m, const Inputs& in)
{
    io_m.m_sourcePrecision = in.source.GetPrecision();
    io_m.m_precision = in.target.GetPrecision();
    io_m.m_scale = in.target.GetScale();
}
template <TDWType S>
void Fill(SqlToCMembersNumericText&, const Inputs&)
{
}
template <TDWType S>
void Fill(SqlToCMembersWideNumericText& io_m, const Inputs& in)
{
    io_m.m_targetEncoding = WideEncoding<S>(in.target);
}
template <TDWType S>
void Fill(SqlToCMembersSourceFractional& io_m, const Inputs& in)
{
    io_m.m_sourcePrecision = in.source.GetPrecision();
    io_m.m_fractionalPrecision = in.target.GetPrecision();
}
template <TDWType S>
void Fill(SqlToCMembersDateTimeText& io_m, const Inputs& in)
{
    io_m.m_sourcePrecision = in.source.GetPrecision();
    io_m.m_fractionalPrecision = in.target.GetPrecision();
}
template <TDWType S>
void Fill(SqlToCMembersWideTimeText& io_m, const Inputs& in)
{
    io_m.m_sourcePrecision = in.source.GetPrecision();
    io_m.m_fractionalPrecision = in.target.GetPrecision();
    io_m.m_targetEncoding = WideEncoding<S>(in.target);
}
template <TDWType S>
void Fill(SqlToCMembersWideTimestampText& io_m, const Inputs& in)
{
    io_m.m_sourcePrecision = in.source.GetPrecision();
    io_m.m_targetEncoding = WideEncoding<S>(in.target);
}

// The character sources: the wide ones add the source encoding, by which
// their text is narrowed per value.
template <TDWType S>
void Fill(SqlToCMembersSourceEncoding& io_m, const Inputs& in)
{
    io_m.m_sourceEncoding = in.source.GetEncoding();
}
template <TDWType S>
void Fill(SqlToCMembersWideBinary& io_m, const Inputs& in)
{
    io_m.m_sourceEncoding = in.source.GetEncoding();
    io_m.m_targetLength = in.capacity;
}
template <TDWType S>
void Fill(SqlToCMembersWideNumeric& io_m, const Inputs& in)
{
    io_m.m_sourceEncoding = in.source.GetEncoding();
    io_m.m_scale = in.target.GetScale();
    io_m.m_precision = in.target.GetPrecision();
}
template <TDWType S>
void Fill(SqlToCMembersTimestamp& io_m, const Inputs& in)
{
    io_m.m_fractionalPrecision = in.target.GetPrecision();
}
template <TDWType S>
void Fill(SqlToCMembersWideTimestamp& io_m, const Inputs& in)
{
    io_m.m_sourceEncoding = in.source.GetEncoding();
    io_m.m_fractionalPrecision = in.target.GetPrecision();
}
// The parser itself is made with the functor.
template <TDWType S>
void Fill(SqlToCMembersInterval& io_m, const Inputs& in)
{
    io_m.m_leadingPrecision = in.target.GetLengthOrIntervalPrecision();
    io_m.m_fractionalPrecision = in.target.GetPrecision();
}
template <TDWType S>
void Fill(SqlToCMembersWideInterval& io_m, const Inputs& in)
{
    Fill<S>(static_cast<SqlToCMembersInterval&>(io_m), in);
    io_m.m_sourceEncoding = in.source.GetEncoding();
}

// The interval sources. Only the seconds kinds hold the source's precision.
template <TDWType S>
void Fill(SqlToCMembersIntervalText& io_m, const Inputs& in)
{
    io_m.m_sourceLeadingPrecision = static_cast<int32_t>(in.source.GetLengthOrIntervalPrecision());
    io_m.m_targetLength = in.capacity;
}
template <TDWType S>
void Fill(SqlToCMembersSecondsIntervalText& io_m, const Inputs& in)
{
    io_m.m_sourceLeadingPrecision = static_cast<int32_t>(in.source.GetLengthOrIntervalPrecision());
    io_m.m_sourcePrecision = in.source.GetPrecision();
    io_m.m_targetLength = in.capacity;
}
template <TDWType S>
void Fill(SqlToCMembersWideIntervalText& io_m, const Inputs& in)
{
    io_m.m_sourceLeadingPrecision = static_cast<int32_t>(in.source.GetLengthOrIntervalPrecision());
    io_m.m_targetLength = in.capacity;
    io_m.m_targetEncoding = WideEncoding<S>(in.target);
}
template <TDWType S>
void Fill(SqlToCMembersWideSecondsIntervalText& io_m, const Inputs& in)
{
    io_m.m_sourceLeadingPrecision = static_cast<int32_t>(in.source.GetLengthOrIntervalPrecision());
    io_m.m_sourcePrecision = in.source.GetPrecision();
    io_m.m_targetLength = in.capacity;
    io_m.m_targetEncoding = WideEncoding<S>(in.target);
}
template <TDWType S>
void Fill(SqlToCMembersIntervalNumeric& io_m, const Inputs& in)
{
    io_m.m_scale = in.target.GetScale();
    io_m.m_precision = in.target.GetPrecision();
    io_m.m_sourceLeadingPrecision = static_cast<int32_t>(in.source.GetLengthOrIntervalPrecision());
}
template <TDWType S>
void Fill(SqlToCMembersSecondNumeric& io_m, const Inputs& in)
{
    io_m.m_sourcePrecision = in.source.GetPrecision();
    io_m.m_scale = in.target.GetScale();
    io_m.m_precision = in.target.GetPrecision();
}
template <TDWType S>
void Fill(SqlToCMembersIntervalLeading& io_m, const Inputs& in)
{
    io_m.m_sourceLeadingPrecision = static_cast<int32_t>(in.source.GetLengthOrIntervalPrecision());
    io_m.m_leadingPrecision = TargetLeadingPrecision(in);
}

// No flags: the flags sources are not asked.
template <TDWType S>
void AskFlags(const void*, IConversionFlagsSource&)
{
}
template <TDWType S>
constexpr bool HasFlags(const void*)
{
    return false;
}
#define PLENTH_SQLTOC_ZERO_FRACTION_FLAGS(SET)                                  \
    template <TDWType S>                                                        \
    void AskFlags(SqlToCMembers##SET* io_m, IConversionFlagsSource& in_flags)   \
    {                                                                           \
        io_m->m_keepZeroFraction = KeepZeroFraction<S>(in_flags);               \
    }                                                                           \
    template <TDWType S>                                                        \
    constexpr bool HasFlags(const SqlToCMembers##SET*)                          \
    {                                                                           \
        return true;                                                            \
    }
// Exact-number text: keep-leading-zero asked before truncate-zero.
#define PLENTH_SQLTOC_NUMBER_TEXT_FLAGS(SET)                                      \
    template <TDWType S>                                                          \
    void AskFlags(SqlToCMembers##SET* io_m, IConversionFlagsSource& in_flags)     \
    {                                                                             \
        io_m->m_keepLeadingZero = in_flags.ShouldNumericToStringKeepLeadingZero(); \
        io_m->m_truncateZero = in_flags.ShouldNumericToStringTruncateZero();       \
    }                                                                             \
    template <TDWType S>                                                          \
    constexpr bool HasFlags(const SqlToCMembers##SET*)                            \
    {                                                                             \
        return true;                                                              \
    }
PLENTH_SQLTOC_NUMBER_TEXT_FLAGS(NumericText)
PLENTH_SQLTOC_NUMBER_TEXT_FLAGS(WideNumericText)
#undef PLENTH_SQLTOC_NUMBER_TEXT_FLAGS
PLENTH_SQLTOC_ZERO_FRACTION_FLAGS(DateTimeText)
PLENTH_SQLTOC_ZERO_FRACTION_FLAGS(WideTimeText)
PLENTH_SQLTOC_ZERO_FRACTION_FLAGS(WideTimestampText)
#undef PLENTH_SQLTOC_ZERO_FRACTION_FLAGS
// Interval text: the leading-field padding flag.
#define PLENTH_SQLTOC_PADDING_FLAGS(SET)                                        \
    template <TDWType S>                                                        \
    void AskFlags(SqlToCMembers##SET* io_m, IConversionFlagsSource& in_flags)   \
    {                                                                           \
        io_m->m_padLeadingField = in_flags.IsPaddingIntervalLeadingField();     \
    }                                                                           \
    template <TDWType S>                                                        \
    constexpr bool HasFlags(const SqlToCMembers##SET*)                          \
    {                                                                           \
        return true;                                                            \
    }
PLENTH_SQLTOC_PADDING_FLAGS(IntervalText)
PLENTH_SQLTOC_PADDING_FLAGS(SecondsIntervalText)
PLENTH_SQLTOC_PADDING_FLAGS(WideIntervalText)
PLENTH_SQLTOC_PADDING_FLAGS(WideSecondsIntervalText)
#undef PLENTH_SQLTOC_PADDING_FLAGS

}  // namespace SqlToCBuild

}  // namespace Support
}  // namespace Talvik

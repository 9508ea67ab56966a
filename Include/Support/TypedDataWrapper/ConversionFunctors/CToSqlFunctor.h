// The C-to-SQL conversion functors: one class per pair of a C source type and
// a SQL target type, each a specialisation of CToSqlFunctor made from the
// pair list (CToSqlFunctorPairs.h). Every functor has the same call:
//
//   void operator()(const void* in_source, int32_t in_sourceLength,
//                   void* out_target, int32_t& io_targetLength,
//                   IConversionListener& in_listener);
//
// in_source is the application value; out_target the SQL value's buffer;
// io_targetLength is the SQL length the converter preset on entry (the space
// available, for the functors that read it) and the SQL value's length on
// return. Lengths are encoded: -n means n bytes with truncation, and the six
// reserved markers -2147483648 to -2147483643 mean 0 (CToSqlDecodeLength).
// Problems are posted to the listener, never thrown. The functors of number
// sources into text take two more parameters after in_listener: the
// number-text flags keep-leading-zero and truncate-zero.
#pragma once

#include <cstdint>

#include "EncodingType.h"
#include "TypedDataWrapper/ConversionFunctors/SqlToCFunctor.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

class IConversionListener;

// Only the specialisations of the pair list exist; the third parameter is
// always void.
template <TDWType C, TDWType S, typename = void>
class CToSqlFunctor;

// Gives a functor the named entry Convert. Static dispatch only: there is no
// virtual slot, and functors are never deleted through this base.
template <typename F, TDWType C, TDWType S, typename = void>
class CToSqlFunctorHelper {
public:
    void Convert(const void* in_source, int32_t in_sourceLength, void* out_target,
                 int32_t& io_targetLength, IConversionListener& in_listener)
    {
        static_cast<F&>(*this)(in_source, in_sourceLength, out_target, io_targetLength,
                               in_listener);
    }
    void Convert(const void* in_source, int32_t in_sourceLength, void* out_target,
                 int32_t& io_targetLength, IConversionListener& in_listener,
                 bool in_keepLeadingZero, bool in_truncateZero)
    {
        static_cast<F&>(*this)(in_source, in_sourceLength, out_target, io_targetLength,
                               in_listener, in_keepLeadingZero, in_truncateZero);
    }

protected:
    ~CToSqlFunctorHelper() = default;
};

// The length a returned (or preset) io_targetLength stands for.
constexpr uint32_t CToSqlDecodeLength(int32_t in_length)
{
    return in_length >= 0 ? static_cast<uint32_t>(in_length)
           : in_length <= INT32_MIN + 5 ? 0u
                                        : static_cast<uint32_t>(-in_length);
}

// The member sets of the functors, by name in the pair list; a functor
// derives from its set, so the builders fill them as its own members.
struct CToSqlMembersNone {
};
struct CToSqlMembersSourceEncoding {
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
};
struct CToSqlMembersNumeric {
    int16_t m_precision = 0;
    int16_t m_scale = 0;
};
struct CToSqlMembersWideNumeric : CToSqlMembersNumeric {
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
};
// Time and timestamp columns (from text and from a C timestamp): the
// seconds precision alone. The builders' table of the character sources lists
// the column's scale beside it; the functors' own definition holds only the
// precision (a time has no scale), and the builder fills what they hold.
struct CToSqlMembersFraction {
    int16_t m_fractionalPrecision = 0;
};
struct CToSqlMembersWideFraction : CToSqlMembersFraction {
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
};
// Character text into binary columns: the converter rewrites m_allowedLength
// before each call.
struct CToSqlMembersBinary {
    uint32_t m_targetLength = 0;
    uint32_t m_allowedLength = 0;
    uint8_t m_codeUnitSize = 1;  // 1, 2 or 4
};
struct CToSqlMembersWideBinary {
    uint32_t m_targetLength = 0;
    uint32_t m_allowedLength = 0;
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
};

// Character text into intervals: the members and the cached literal parser
// are those of the SQL-to-C interval targets.
using CToSqlMembersInterval = SqlToCMembersInterval;
using CToSqlMembersWideInterval = SqlToCMembersWideInterval;

// Sources that make their own text: the column's encoding and length.
struct CToSqlMembersTargetEncoding {
    EncodingType m_targetEncoding = ENC_UTF_16LE;
};
struct CToSqlMembersTargetLength {
    uint32_t m_targetLength = 0;
};
struct CToSqlMembersTargetEncodingLength {
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    uint32_t m_targetLength = 0;
};

// Time and timestamp sources as text; the wide form holds the target
// encoding first. The fraction digits are the 16 bits the metadata holds
// them in, for the time as for the timestamp.
struct CToSqlMembersTimeText {
    int16_t m_fractionalPrecision = 0;
    uint32_t m_targetLength = 0;
    bool m_keepZeroFraction = false;
};
struct CToSqlMembersWideTimeText {
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    int16_t m_fractionalPrecision = 0;
    uint32_t m_targetLength = 0;
    bool m_keepZeroFraction = false;
};

// Number sources into text (base 2 in the pair lists).
struct CToSqlMembersNumberText {
    int16_t m_sourceScale = 0;
    int16_t m_sourcePrecision = 0;
    uint32_t m_targetLength = 0;
    // The number-text flags, read by the builder while it constructs the
    // converter (a throw from the metadata's flags source then frees the raw
    // memory, nothing else). They live here with the functor's other fields
    // rather than in the converter: the converter passes them to Convert as
    // its two last arguments, so each call receives the two values a
    // converter holding them would pass.
    bool m_keepLeadingZero = false;
    bool m_truncateZero = false;
};
struct CToSqlMembersWideNumberText {
    int16_t m_sourceScale = 0;
    int16_t m_sourcePrecision = 0;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    uint32_t m_targetLength = 0;
    bool m_keepLeadingZero = false;
    bool m_truncateZero = false;
};
// The application's scale and precision: SQL_C_NUMERIC into the targets
// that read its scale, and the helper-based pairs that carry both unread.
struct CToSqlMembersSourceScale {
    int16_t m_sourceScale = 0;
    int16_t m_sourcePrecision = 0;
};
// By the pair's base: a pair on the helper base carries the application's
// scale and precision, a plain one nothing (the pair lists paste the flag).
using CToSqlMembersHelperScale0 = CToSqlMembersNone;
using CToSqlMembersHelperScale1 = CToSqlMembersSourceScale;
// SQL_C_NUMERIC into NUMERIC and DECIMAL.
struct CToSqlMembersExactNumeric {
    int16_t m_sourcePrecision = 0;
    int16_t m_sourceScale = 0;
    int16_t m_precision = 0;
    int16_t m_scale = 0;
};
// SQL_C_NUMERIC into SECOND intervals.
struct CToSqlMembersScaledSecond {
    int16_t m_sourceScale = 0;
    int16_t m_sourcePrecision = 0;
    uint32_t m_leadingPrecision = 0;
    int16_t m_fractionalPrecision = 0;
};
// Integer sources into NUMERIC and DECIMAL: the column's precision only.
struct CToSqlMembersPrecision {
    int16_t m_precision = 0;
};
// Integer sources into DAY, HOUR, MINUTE, MONTH and YEAR intervals.
struct CToSqlMembersScaledInterval {
    int16_t m_sourceScale = 0;
    int16_t m_sourcePrecision = 0;
    uint32_t m_leadingPrecision = 0;
};
// Integer sources into SECOND intervals.
struct CToSqlMembersSecondLeading {
    int16_t m_leadingPrecision = 0;
};

// The C interval sources: as text, the application's leading and seconds
// precisions and whether to pad the leading field to its precision.
struct CToSqlMembersIntervalText {
    uint32_t m_sourceLeadingPrecision = 0;
    int16_t m_sourceFractionalPrecision = 0;
    uint32_t m_targetLength = 0;
    bool m_padLeadingField = false;
};
struct CToSqlMembersWideIntervalText {
    uint32_t m_sourceLeadingPrecision = 0;
    int16_t m_sourceFractionalPrecision = 0;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    uint32_t m_targetLength = 0;
    bool m_padLeadingField = false;
};
// Single-field C intervals but SECOND into NUMERIC and DECIMAL: the digits
// the column holds before its point.
struct CToSqlMembersMaxIntegerDigits {
    uint32_t m_maxIntegerDigits = 0;
};
// C SECOND into NUMERIC and DECIMAL.
struct CToSqlMembersIntervalSecondExact {
    int16_t m_sourceFractionalPrecision = 0;
    int16_t m_precision = 0;
    int16_t m_scale = 0;
};
// C intervals into SQL intervals of their family.
struct CToSqlMembersIntervalFields {
    int16_t m_sourceFractionalPrecision = 0;
    uint32_t m_sourceLeadingPrecision = 0;
    int16_t m_fractionalPrecision = 0;
    uint32_t m_leadingPrecision = 0;
};

// SQL_C_FLOAT and SQL_C_DOUBLE into SQL intervals.
struct CToSqlMembersApproxInterval {
    uint32_t m_leadingPrecision = 0;
    int16_t m_fractionalPrecision = 0;
};

// The base of the functors from SQL_C_FLOAT and SQL_C_DOUBLE into NUMERIC
// and DECIMAL (base 3 in the pair lists): the column's scale and precision,
// and whether to round to the scale instead of truncating (the builders
// pass false). Its one virtual slot is the conversion.
template <TDWType C, TDWType S>
class CToSqlFunctorRounding {
public:
    virtual void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                            int32_t& io_targetLength, IConversionListener& in_listener) = 0;
    // The SQL exact-numeric value's length, which the converter presets.
    static int32_t GetMaxSqlLength() { return 68; }

    int16_t m_scale = 0;
    int16_t m_precision = 0;
    bool m_round = false;

protected:
    ~CToSqlFunctorRounding() = default;
};

// The column length a number source's text functor holds: the column's
// length, capped at the longest text of the source (in characters; wide
// columns of exact sources take one more code unit); 1- and 2-byte sources
// with an application scale take SQL_C_NUMERIC's cap, since a cap made for the
// unscaled text would cut or refuse a scaled value (-327.68, 1234500) that the
// column has room for. The builder multiplies the wide cap by the code-unit
// size.
constexpr uint32_t CToSqlNumberTextCap(TDWType in_source, int16_t in_sourceScale, bool in_wide)
{
    const bool scaledSource = in_source == TDW_C_STINYINT || in_source == TDW_C_UTINYINT ||
                              in_source == TDW_C_TINYINT || in_source == TDW_C_SSHORT ||
                              in_source == TDW_C_USHORT || in_source == TDW_C_SHORT;
    if (in_source == TDW_C_FLOAT || in_source == TDW_C_DOUBLE)
        return in_source == TDW_C_FLOAT ? 14u : 24u;
    const uint32_t narrow =
        (in_source == TDW_C_NUMERIC || (scaledSource && in_sourceScale != 0)) ? 136u
        : in_source == TDW_C_STINYINT || in_source == TDW_C_TINYINT          ? 4u
        : in_source == TDW_C_UTINYINT                                         ? 3u
        : in_source == TDW_C_SSHORT || in_source == TDW_C_SHORT               ? 6u
        : in_source == TDW_C_USHORT                                           ? 5u
        : in_source == TDW_C_SLONG || in_source == TDW_C_LONG                 ? 11u
        : in_source == TDW_C_ULONG                                            ? 10u
                                                                              : 20u;
    return in_wide ? narrow + 1 : narrow;
}
constexpr uint32_t CToSqlCapNumberTextLength(uint32_t in_columnLength, TDWType in_source,
                                             int16_t in_sourceScale, bool in_wide)
{
    return in_columnLength < CToSqlNumberTextCap(in_source, in_sourceScale, in_wide)
               ? in_columnLength
               : CToSqlNumberTextCap(in_source, in_sourceScale, in_wide);
}

#define PLENTH_CTOSQL_BASE_0(C, S)
#define PLENTH_CTOSQL_BASE_1(C, S) \
    , public CToSqlFunctorHelper<CToSqlFunctor<C, S, void>, C, S, void>
#define PLENTH_CTOSQL_BASE_2(C, S) PLENTH_CTOSQL_BASE_1(C, S)
#define PLENTH_CTOSQL_BASE_3(C, S) , public CToSqlFunctorRounding<C, S>
// Base 2: the two number-text flags follow in_listener.
#define PLENTH_CTOSQL_FLAGS_0
#define PLENTH_CTOSQL_FLAGS_1
#define PLENTH_CTOSQL_FLAGS_2 , bool in_keepLeadingZero, bool in_truncateZero
#define PLENTH_CTOSQL_FLAGS_3
#define PLENTH_CTOSQL_FLAG_ARGS_0
#define PLENTH_CTOSQL_FLAG_ARGS_1
#define PLENTH_CTOSQL_FLAG_ARGS_2 , in_keepLeadingZero, in_truncateZero
#define PLENTH_CTOSQL_FLAG_ARGS_3

// Declares the specialisation of one pair of the list.
#define PLENTH_CTOSQL_DECLARE(C, S, M, H)                                                    \
    template <>                                                                               \
    class CToSqlFunctor<C, S, void> : public CToSqlMembers##M PLENTH_CTOSQL_BASE_##H(C, S) \
    {                                                                                         \
    public:                                                                                   \
        void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,     \
                        int32_t& io_targetLength,                                     \
                        IConversionListener& in_listener PLENTH_CTOSQL_FLAGS_##H);            \
    };

// Defines the operator() of one pair as a call of its group's shared
// conversion NS::Run<IsWideSource, S>(members, ...).
#define PLENTH_CTOSQL_DEFINE(NS, C, S, M, H)                                                   \
    void CToSqlFunctor<C, S, void>::operator()(                                              \
        const void* in_source, int32_t in_sourceLength, void* out_target,                    \
        int32_t& io_targetLength, IConversionListener& in_listener PLENTH_CTOSQL_FLAGS_##H)  \
    {                                                                                        \
        NS::Run<C == TDW_C_WCHAR, S>(static_cast<const CToSqlMembers##M&>(*this), in_source, \
                                     in_sourceLength, out_target, io_targetLength,           \
                                     in_listener PLENTH_CTOSQL_FLAG_ARGS_##H);               \
    }

// As PLENTH_CTOSQL_DEFINE for the groups of number and interval sources,
// whose shared conversion NS::Run<C, S> is a template over the source type
// and reads the members of the functor itself (some come through a base).
#define PLENTH_CTOSQL_DEFINE_BY_SOURCE(NS, C, S, M, H)                                         \
    void CToSqlFunctor<C, S, void>::operator()(                                              \
        const void* in_source, int32_t in_sourceLength, void* out_target,                    \
        int32_t& io_targetLength, IConversionListener& in_listener PLENTH_CTOSQL_FLAGS_##H)  \
    {                                                                                        \
        NS::Run<C, S>(*this, in_source, in_sourceLength, out_target, io_targetLength,        \
                      in_listener PLENTH_CTOSQL_FLAG_ARGS_##H);                              \
    }

}  // namespace Support
}  // namespace Talvik

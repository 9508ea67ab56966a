// The SQL-to-C conversion functors: one class per pair of a SQL source type
// and a C target type, each a specialisation of SqlToCFunctor made from the
// pair list (SqlToCFunctorPairs.h). Every functor has the same call:
//
//   void operator()(const void* in_source, int32_t in_sourceLength,
//                   void* out_target, int32_t& io_targetLength,
//                   IConversionListener& in_listener);
//
// in_source is the SQL value in its storage form; out_target the application
// buffer, or null when only the length is wanted (nothing is written then,
// but the value is still checked and the same results posted);
// io_targetLength is the buffer length on entry and the C value's length on
// return; problems are posted to the listener, never thrown.
#pragma once

#include <cstdint>

#include "EncodingType.h"
#include "IntervalParser/IntervalParserFacade.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

class IConversionListener;

// Only the specialisations of the pair list exist; the third parameter is
// always void.
template <TDWType S, TDWType T, typename = void>
class SqlToCFunctor;

// Gives a functor the named entry Convert. Static dispatch only: there is no
// virtual slot, and functors are never deleted through this base.
template <typename F, TDWType S, TDWType T>
class SqlToCFunctorHelper {
public:
    void Convert(const void* in_source, int32_t in_sourceLength, void* out_target,
                 int32_t& io_targetLength, IConversionListener& in_listener)
    {
        static_cast<F&>(*this)(in_source, in_sourceLength, out_target, io_targetLength,
                               in_listener);
    }
    // The interval text functors: the padding flag as the converter passes
    // it, in place of the functor's own copy.
    void Convert(const void* in_source, int32_t in_sourceLength, void* out_target,
                 int32_t& io_targetLength, IConversionListener& in_listener,
                 bool in_padLeadingField)
    {
        F functor(static_cast<const F&>(*this));
        functor.m_padLeadingField = in_padLeadingField;
        functor(in_source, in_sourceLength, out_target, io_targetLength, in_listener);
    }

protected:
    ~SqlToCFunctorHelper() = default;
};

// The member sets of the functors, by name in the pair list. A functor
// derives from its set, so the members are its own public members (the
// builders fill them once) and the shared conversion code, which takes the
// set, is compiled once for every source type that uses it. The members of
// a pair are those its functor's own conversion defines; where a builder's list
// of a pair's fields says otherwise (no capacity for GUID into SQL_C_GUID, the
// source precision held for SQL_C_NUMERIC of an exact number, the seconds
// precision of a bit's or an exact number's single-field intervals), the functor's
// list holds, as the builder only fills what the functor keeps; so do its names
// (m_targetEncoding, m_fractionalPrecision for m_encoding, m_secondsPrecision). Nothing reads field order.
struct SqlToCMembersNone {
};
struct SqlToCMembersSourceEncoding {
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
};
// Character text into SQL_C_NUMERIC: the target's scale and precision. The
// bulk converters' table puts a source precision before them; the functor's
// own definition holds none (the text carries its own digits) and holds.
struct SqlToCMembersNumeric {
    int16_t m_scale = 0;
    int16_t m_precision = 0;
};
// The numeric target of the integer and approximate sources: the same two
// members, precision first.
struct SqlToCMembersPrecisionScale {
    int16_t m_precision = 0;
    int16_t m_scale = 0;
};
struct SqlToCMembersWideNumeric {
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
    int16_t m_scale = 0;
    int16_t m_precision = 0;
};
struct SqlToCMembersTimestamp {
    int16_t m_fractionalPrecision = 0;
};
struct SqlToCMembersWideTimestamp {
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
    int16_t m_fractionalPrecision = 0;
};
struct SqlToCMembersTargetLength {
    int32_t m_targetLength = 0;
};
// Wide text into SQL_C_BINARY: the copy reads neither, but the functor keeps
// the source's encoding like every functor of a wide source. The bulk
// converters' table and the builders' description list the capacity alone;
// the functors' own definition holds, since one functor serves the one-value
// and the bulk fetch alike and its builder only fills what it holds.
struct SqlToCMembersWideBinary {
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
    int32_t m_targetLength = 0;
};
struct SqlToCMembersTargetEncodingLength {
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    int32_t m_targetLength = 0;
};
// The wide text of the integer sources: the same two members, length first.
struct SqlToCMembersLengthTargetEncoding {
    int32_t m_targetLength = 0;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
};
struct SqlToCMembersLeadingFractional {
    uint32_t m_leadingPrecision = 0;
    int16_t m_fractionalPrecision = 0;
};

// The number sources: text with the two number-text flags
// (ShouldNumericToStringKeepLeadingZero, ShouldNumericToStringTruncateZero),
// SQL_C_NUMERIC with the source's precision (held, not used), wide text of
// floating-point values, and the single-field intervals of integers.
struct SqlToCMembersNumericText {
    bool m_keepLeadingZero = false;
    bool m_truncateZero = false;
};
struct SqlToCMembersWideNumericText {
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    bool m_keepLeadingZero = false;
    bool m_truncateZero = false;
};
struct SqlToCMembersSourceNumeric {
    int16_t m_sourcePrecision = 0;
    int16_t m_precision = 0;
    int16_t m_scale = 0;
};
struct SqlToCMembersTargetEncoding {
    EncodingType m_targetEncoding = ENC_UTF_16LE;
};
struct SqlToCMembersLeading {
    uint32_t m_leadingPrecision = 0;
};

// The interval targets of character sources own a literal parser that every
// call reuses (a cache, so it changes under a const functor); a copy starts
// with a parser of its own.
// The bulk converters' description calls these members m_secondsPrecision
// and m_parserFacade (and a wide text's encoding m_encoding, beside
// m_sourceEncoding); the names here are the functors' own, whose definition
// holds, since one functor serves the one-value and the bulk fetch alike.
struct SqlToCMembersInterval {
    SqlToCMembersInterval() = default;
    SqlToCMembersInterval(const SqlToCMembersInterval& in_other)
        : m_leadingPrecision(in_other.m_leadingPrecision),
          m_fractionalPrecision(in_other.m_fractionalPrecision)
    {
    }
    SqlToCMembersInterval& operator=(const SqlToCMembersInterval& in_other)
    {
        m_leadingPrecision = in_other.m_leadingPrecision;
        m_fractionalPrecision = in_other.m_fractionalPrecision;
        return *this;
    }

    uint32_t m_leadingPrecision = 0;
    int16_t m_fractionalPrecision = 0;
    mutable IntervalParserFacade m_intervalParser;
};
struct SqlToCMembersWideInterval : SqlToCMembersInterval {
    EncodingType m_sourceEncoding = ENC_UTF_16LE;
};

// The date, time and timestamp sources (m_sourcePrecision: the source's
// digits of fractional seconds; their wide text takes SqlToCMembersTargetEncoding).
struct SqlToCMembersSourceFractional {
    int16_t m_sourcePrecision = 0;
    int16_t m_fractionalPrecision = 0;
};
struct SqlToCMembersDateTimeText {
    int16_t m_sourcePrecision = 0;
    int16_t m_fractionalPrecision = 0;
    bool m_keepZeroFraction = false;
};
struct SqlToCMembersWideTimeText {
    int16_t m_sourcePrecision = 0;
    int16_t m_fractionalPrecision = 0;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    bool m_keepZeroFraction = false;
};
struct SqlToCMembersWideTimestampText {
    int16_t m_sourcePrecision = 0;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    bool m_keepZeroFraction = false;
};

// The interval sources.
struct SqlToCMembersIntervalLeading {
    int32_t m_sourceLeadingPrecision = 0;
    uint32_t m_leadingPrecision = 0;
};
// Interval text: only the four kinds with seconds hold the source's seconds
// precision.
struct SqlToCMembersIntervalText {
    int32_t m_sourceLeadingPrecision = 0;
    int32_t m_targetLength = 0;
    bool m_padLeadingField = false;
};
struct SqlToCMembersSecondsIntervalText {
    int32_t m_sourceLeadingPrecision = 0;
    int16_t m_sourcePrecision = 0;
    int32_t m_targetLength = 0;
    bool m_padLeadingField = false;
};
struct SqlToCMembersWideIntervalText {
    int32_t m_sourceLeadingPrecision = 0;
    int32_t m_targetLength = 0;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    bool m_padLeadingField = false;
};
struct SqlToCMembersWideSecondsIntervalText {
    int32_t m_sourceLeadingPrecision = 0;
    int16_t m_sourcePrecision = 0;
    int32_t m_targetLength = 0;
    EncodingType m_targetEncoding = ENC_UTF_16LE;
    bool m_padLeadingField = false;
};
struct SqlToCMembersIntervalNumeric {
    int16_t m_scale = 0;
    int16_t m_precision = 0;
    int32_t m_sourceLeadingPrecision = 0;
};
struct SqlToCMembersSecondNumeric {
    int16_t m_sourcePrecision = 0;
    int16_t m_scale = 0;
    int16_t m_precision = 0;
};

#define PLENTH_SQLTOC_BASE_0(S, T)
#define PLENTH_SQLTOC_BASE_1(S, T) , public SqlToCFunctorHelper<SqlToCFunctor<S, T, void>, S, T>

// Declares the specialisation of one pair of the list.
#define PLENTH_SQLTOC_DECLARE(S, T, M, H, R)                                              \
    template <>                                                                           \
    class SqlToCFunctor<S, T, void> : public SqlToCMembers##M PLENTH_SQLTOC_BASE_##H(S, T) \
    {                                                                                     \
    public:                                                                               \
        void operator()(const void* in_source, int32_t in_sourceLength, void* out_target, \
                        int32_t& io_targetLength, IConversionListener& in_listener);      \
    };

// Defines the operator() of one pair as a call of its group's shared
// conversion NS::Run<IsWideSource, T>(members, ...), for the family's own
// translation units.
#define PLENTH_SQLTOC_DEFINE(NS, S, T, M)                                                   \
    void SqlToCFunctor<S, T, void>::operator()(const void* in_source, int32_t in_sourceLength, \
                                               void* out_target, int32_t& io_targetLength,  \
                                               IConversionListener& in_listener)            \
    {                                                                                       \
        NS::Run<SqlToCIsWideSource(S), T>(static_cast<const SqlToCMembers##M&>(*this),      \
                                          in_source, in_sourceLength, out_target,           \
                                          io_targetLength, in_listener);                    \
    }

// The same for groups whose pairs share the instantiation of another pair:
// the operator() of <S, T> runs NS::Run<RS, RT>.
#define PLENTH_SQLTOC_DEFINE_AS(NS, RS, RT, S, T, M)                                        \
    void SqlToCFunctor<S, T, void>::operator()(const void* in_source, int32_t in_sourceLength, \
                                               void* out_target, int32_t& io_targetLength,  \
                                               IConversionListener& in_listener)            \
    {                                                                                       \
        NS::Run<RS, RT>(static_cast<const SqlToCMembers##M&>(*this), in_source,             \
                        in_sourceLength, out_target, io_targetLength, in_listener);         \
    }

constexpr bool SqlToCIsWideSource(TDWType in_source)
{
    return in_source == TDW_SQL_WCHAR || in_source == TDW_SQL_WVARCHAR ||
           in_source == TDW_SQL_WLONGVARCHAR;
}

}  // namespace Support
}  // namespace Talvik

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
// Problems are posted to the listener, never thrown.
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
    uint32_t m_codeUnitSize = 1;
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

// Time and timestamp sources as text.
struct CToSqlMembersTimeText {
    int16_t m_fractionalPrecision = 0;
    uint32_t m_targetLength = 0;
    bool m_keepZeroFraction = false;
};
struct CToSqlMembersWideTimeText : CToSqlMembersTimeText {
    EncodingType m_targetEncoding = ENC_UTF_16LE;
};

#define PLENTH_CTOSQL_BASE_0(C, S)
#define PLENTH_CTOSQL_BASE_1(C, S) \
    , public CToSqlFunctorHelper<CToSqlFunctor<C, S, void>, C, S, void>

// Declares the specialisation of one pair of the list.
#define PLENTH_CTOSQL_DECLARE(C, S, M, H)                                                    \
    template <>                                                                               \
    class CToSqlFunctor<C, S, void> : public CToSqlMembers##M PLENTH_CTOSQL_BASE_##H(C, S) \
    {                                                                                         \
    public:                                                                                   \
        void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,     \
                        int32_t& io_targetLength, IConversionListener& in_listener);          \
    };

// Defines the operator() of one pair as a call of its group's shared
// conversion NS::Run<IsWideSource, S>(members, ...).
#define PLENTH_CTOSQL_DEFINE(NS, C, S, M, H)                                                   \
    void CToSqlFunctor<C, S, void>::operator()(const void* in_source, int32_t in_sourceLength,  \
                                               void* out_target, int32_t& io_targetLength,   \
                                               IConversionListener& in_listener)             \
    {                                                                                        \
        NS::Run<C == TDW_C_WCHAR, S>(static_cast<const CToSqlMembers##M&>(*this), in_source, \
                                     in_sourceLength, out_target, io_targetLength,           \
                                     in_listener);                                           \
    }

}  // namespace Support
}  // namespace Talvik

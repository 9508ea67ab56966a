// SQL_C_BIT into SQL values. The byte is read as a number 0 to 255; only the
// text targets reduce it to "1" or "0". Nothing here can be out of range.
#include "TypedDataWrapper/ConversionFunctors/CBitToSqlFunctor.h"

#include "CCommonToSqlFunctor.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"

namespace Talvik {
namespace Support {
namespace CBitToSql {

// Wide text is the one target whose code unit depends on the column, so Run reads the encoding
// through this overload pair. The body is instantiated only where that branch is compiled, so a
// members struct used for other targets needs no m_targetEncoding.
template <typename M>
EncodingType TargetEncoding(const M& in_members)
{
    return in_members.m_targetEncoding;
}
// A non-template overload wins over the template on an exact match, so this struct never has to
// supply the field.
inline EncodingType TargetEncoding(const CToSqlMembersNone&) { return ENC_UTF_8; }

// S selects one branch at compile time, and that branch sets io_targetLength itself. The source
// length is unnamed because exactly one byte is read, so in_source must point to a readable byte:
// it is not tested for null.
template <bool Wide, TDWType S, typename M>
void Run(const M& in_members, const void* in_source, int32_t, void* out_target,
         int32_t& io_targetLength, IConversionListener& in_listener)
{
    static_assert(!Wide, "SQL_C_BIT is no character source");
    const unsigned char bit = *static_cast<const unsigned char*>(in_source);
    if constexpr (CToSql::IsNarrowTextTarget(S)) {
        io_targetLength = 1;
        // Any nonzero byte counts as set: 7 becomes "1" here, while the integer branches below
        // store 7.
        CToSql::Store(static_cast<char>(bit ? '1' : '0'), out_target);
    } else if constexpr (CToSql::IsWideTextTarget(S)) {
        const EncodingType encoding = TargetEncoding(in_members);
        const uint32_t unit = EncodingInfo::GetNumBytesInCodeUnit(encoding);
        // Set ahead of the null test, so a caller without a buffer still learns the size of one
        // code unit, for instance 2 for UTF-16.
        io_targetLength = static_cast<int32_t>(unit);
        if (!out_target)
            return;
        const char digit = bit ? '1' : '0';
        if (!CToSql::WidenAscii(&digit, 1, out_target, unit, encoding))
            in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
    } else if constexpr (S == TDW_SQL_BIT || S == TDW_SQL_UTINYINT || S == TDW_SQL_STINYINT) {
        // The byte as it is (a signed tiny integer takes its bit pattern).
        io_targetLength = 1;
        // Byte 200 therefore reads back as 200 from an unsigned tiny integer and as -56 from a
        // signed one.
        CToSql::Store(bit, out_target);
    } else if constexpr (S == TDW_SQL_SSMALLINT || S == TDW_SQL_USMALLINT) {
        io_targetLength = 2;
        // Signed and unsigned columns can share a branch from here up: 0 to 255 has the same bits
        // in both once zero-extended.
        CToSql::Store(static_cast<uint16_t>(bit), out_target);
    } else if constexpr (S == TDW_SQL_SINTEGER || S == TDW_SQL_UINTEGER) {
        io_targetLength = 4;
        CToSql::Store(static_cast<uint32_t>(bit), out_target);
    } else if constexpr (S == TDW_SQL_SBIGINT || S == TDW_SQL_UBIGINT) {
        io_targetLength = 8;
        CToSql::Store(static_cast<uint64_t>(bit), out_target);
    } else if constexpr (S == TDW_SQL_REAL) {
        io_targetLength = 4;
        // A float represents every integer from 0 to 255 exactly, so no rounding has to be
        // reported.
        CToSql::Store(static_cast<float>(bit), out_target);
    } else if constexpr (S == TDW_SQL_FLOAT || S == TDW_SQL_DOUBLE) {
        io_targetLength = 8;
        CToSql::Store(static_cast<double>(bit), out_target);
    } else if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWExactNumericType));
        CToSql::Store(TDWExactNumericType(bit), out_target);
    } else if constexpr (S == TDW_SQL_INTERVAL_SECOND) {
        io_targetLength = static_cast<int32_t>(sizeof(TDWSecondInterval));
        // The byte is the count of whole seconds, with a zero fraction and the negative flag off.
        CToSql::Store(TDWSecondInterval(bit, 0, false), out_target);
    } else {
        // The condition depends on S, so a target without a branch stops the build when Run is
        // instantiated for it.
        static_assert(S == TDW_SQL_INTERVAL_DAY || S == TDW_SQL_INTERVAL_HOUR ||
                          S == TDW_SQL_INTERVAL_MINUTE || S == TDW_SQL_INTERVAL_MONTH ||
                          S == TDW_SQL_INTERVAL_YEAR,
                      "no conversion for this target");
        io_targetLength = static_cast<int32_t>(sizeof(TDWSingleFieldInterval));
        CToSql::Store(TDWSingleFieldInterval(bit, false), out_target);
    }
}

}  // namespace CBitToSql

// The pair list receives this macro by name and supplies C, S, M and H; a target added to the list
// needs a branch in Run.
#define PLENTH_CBIT_DEFINE(C, S, M, H) PLENTH_CTOSQL_DEFINE(CBitToSql, C, S, M, H)
PLENTH_CTOSQL_BIT_PAIRS(PLENTH_CBIT_DEFINE)

}  // namespace Support
}  // namespace Talvik

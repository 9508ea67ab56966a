// SQL-to-SQL converters from numbers into character (CHAR, VARCHAR,
// LONGVARCHAR) and wide-character (WCHAR, WVARCHAR, WLONGVARCHAR) values.
// Character targets get the ASCII text byte for byte, wide targets the same
// text in the target metadata's encoding; lengths count bytes, and no
// terminator is written. The members the SQL-to-SQL table uses are
// instantiated once, in the family's source file.
#pragma once

#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"

namespace Talvik {
namespace Support {

// Integers as decimal text: "-" for a negative value, no leading zeros. A
// target that cannot take the whole text is 22003 (unknown direction).
template <typename S>
TALVIK_SQLTOSQL_CONVERTER(NumToCharCvt);
template <typename S>
TALVIK_SQLTOSQL_CONVERTER(UNumToCharCvt);
template <typename S>
TALVIK_SQLTOSQL_CONVERTER(NumToWCharCvt);
template <typename S>
TALVIK_SQLTOSQL_CONVERTER(UNumToWCharCvt);

// NUMERIC and DECIMAL as plain text with all their scale digits ("1.50",
// ".5" or "0.5" by the keep-leading-zero flag; a zero is "0" with the
// truncate-zero flag, else carries its scale's zeros). A text cut at the
// target's room is 01004; the sign and the integral digits are never cut
// (22003). The converted length is left alone.
class ZORQExactNumToCharCvt final : public ISqlToSqlConverter {
public:
    explicit ZORQExactNumToCharCvt(bool in_keepLeadingZero = false, bool in_truncateZero = false)
        : m_keepLeadingZero(in_keepLeadingZero), m_truncateZero(in_truncateZero)
    {
    }
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;

    bool m_keepLeadingZero;
    bool m_truncateZero;
};

class ZORQExactNumToWCharCvt final : public ISqlToSqlConverter {
public:
    explicit ZORQExactNumToWCharCvt(bool in_keepLeadingZero = false, bool in_truncateZero = false)
        : m_keepLeadingZero(in_keepLeadingZero), m_truncateZero(in_truncateZero)
    {
    }
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;

    bool m_keepLeadingZero;
    bool m_truncateZero;
};

// REAL (7 significant digits) and FLOAT or DOUBLE (15) as text: fixed
// notation between 1e-precision and 2147483647, else an exponent of three
// digits ("1e+020"); NaN and the infinities as "NaN", "INFINITY" and
// "-INFINITY". Fraction digits that do not fit are cut with 01S07; the
// integral digits, an exponent text and the special words are written whole
// or refused with 22003. The application-value form (from an SQL_C_FLOAT or
// SQL_C_DOUBLE buffer) writes a terminator after the text.
template <typename S>
class ApproxNumToCharCvt final : public ISqlToSqlConverter, public ICToSqlConverter {
public:
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;
    ConversionResult* Convert(SqlCData& in_source, SqlData& io_target) override;
};

template <typename S>
class ApproxNumToWCharCvt final : public ISqlToSqlConverter, public ICToSqlConverter {
public:
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;
    ConversionResult* Convert(SqlCData& in_source, SqlData& io_target) override;
};

// The members used by the SQL-to-SQL table.
#define TALVIK_X(S)                                                                             \
    extern template class NumToCharCvt<S>;                                                     \
    extern template class NumToWCharCvt<S>;
TALVIK_SQLTOSQL_SIGNED_INTEGERS(TALVIK_X)
#undef TALVIK_X
#define TALVIK_X(S)                                                                             \
    extern template class UNumToCharCvt<S>;                                                    \
    extern template class UNumToWCharCvt<S>;
TALVIK_SQLTOSQL_UNSIGNED_INTEGERS(TALVIK_X)
#undef TALVIK_X
extern template class ApproxNumToCharCvt<float>;
extern template class ApproxNumToCharCvt<double>;
extern template class ApproxNumToWCharCvt<float>;
extern template class ApproxNumToWCharCvt<double>;

}  // namespace Support
}  // namespace Talvik

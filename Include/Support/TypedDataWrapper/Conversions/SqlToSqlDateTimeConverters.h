// SQL-to-SQL converters of dates, times and timestamps: between one another,
// into character and wide-character text (the canonical forms
// YYYY-MM-DD, HH:MM:SS[.f] and YYYY-MM-DD HH:MM:SS[.f]) and back from text,
// which may also be an escape clause ({d '...'}, {t '...'}, {ts '...'}).
// Template arguments are the target's value type, char* and wchar_t* for
// text; for the text readers the source's. The members the table uses are
// instantiated once, in the family's source file.
#pragma once

#include "TypedDataWrapper/ISqlToSqlConverter.h"

struct tagDATE_STRUCT;
struct tagTIME_STRUCT;
struct tagTIMESTAMP_STRUCT;

namespace Talvik {
namespace Support {

class TDWDate;
class TDWTime;
class TDWTimestamp;

// A date as text (an invalid date is 22008) or as a timestamp at midnight.
template <typename T>
TALVIK_SQLTOSQL_CONVERTER(DateCvt);

// A time as text (a zero fraction written only when asked to keep it), as a
// time of the target's fractional precision, or as a timestamp of today's
// local date.
template <typename T>
class TimeCvt final : public ISqlToSqlConverter {
public:
    explicit TimeCvt(bool in_isKeepZeroFraction = false)
        : m_isKeepZeroFraction(in_isKeepZeroFraction)
    {
    }
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;

private:
    bool m_isKeepZeroFraction;
};

// A timestamp as text, or as a date, a time or a timestamp of the target's
// fractional precision.
template <typename T>
class TimestampCvt final : public ISqlToSqlConverter {
public:
    explicit TimestampCvt(bool in_isKeepZeroFraction = false)
        : m_isKeepZeroFraction(in_isKeepZeroFraction)
    {
    }
    ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) override;

private:
    bool m_isKeepZeroFraction;
};

// Text into a date, a time or a timestamp.
template <typename C>
TALVIK_SQLTOSQL_CONVERTER(CharToDateCvt);
template <typename C>
TALVIK_SQLTOSQL_CONVERTER(CharToTimeCvt);
template <typename C>
TALVIK_SQLTOSQL_CONVERTER(CharToTimestampCvt);

// The members used by the SQL-to-SQL table.
#define TALVIK_X(C)                                                                             \
    extern template class DateCvt<C>;                                                          \
    extern template class TimeCvt<C>;                                                          \
    extern template class TimestampCvt<C>;                                                     \
    extern template class CharToDateCvt<C>;                                                    \
    extern template class CharToTimeCvt<C>;                                                    \
    extern template class CharToTimestampCvt<C>;
TALVIK_X(char*)
TALVIK_X(wchar_t*)
#undef TALVIK_X
extern template class DateCvt<TDWTimestamp>;
extern template class TimeCvt<TDWTime>;
extern template class TimeCvt<TDWTimestamp>;
extern template class TimestampCvt<TDWDate>;
extern template class TimestampCvt<TDWTime>;
extern template class TimestampCvt<TDWTimestamp>;
// Members no table cell makes: a date's six bytes into a binary value, and
// the ones over the ODBC date, time and timestamp structures, which refuse a
// value that is not NULL with InvalidOperationException.
extern template class DateCvt<unsigned char*>;
extern template class DateCvt<tagTIMESTAMP_STRUCT>;
extern template class TimeCvt<tagTIME_STRUCT>;
extern template class TimeCvt<tagTIMESTAMP_STRUCT>;
extern template class TimestampCvt<tagDATE_STRUCT>;
extern template class TimestampCvt<tagTIME_STRUCT>;
extern template class TimestampCvt<tagTIMESTAMP_STRUCT>;

}  // namespace Support
}  // namespace Talvik

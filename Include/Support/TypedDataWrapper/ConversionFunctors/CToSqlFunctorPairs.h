// The lists of the C-to-SQL pairs. PLENTH_CTOSQL_MATRIX(X) gives X(C, S) for
// every cell of the supported-pairs matrix (789 cells; SQL_C_BINARY sources
// are converted by their converters without a functor, and the character to
// character cells by CToSqlIdentEncodingFunctor or CToSqlDiffEncodingFunctor).
// The functor lists give X(C, S, M, H): the member set (CToSqlMembers<M>,
// CToSqlFunctor.h) and 1 when the pair carries the CToSqlFunctorHelper base.
// Every pair on the helper base from an integer source, and SQL_C_FLOAT into
// FLOAT and DOUBLE, carries the application's scale and precision
// (HelperScale1) even where its conversion reads neither; the plain pairs
// (HelperScale0) carry nothing.
#pragma once

#include "TypedDataWrapper/TDWType.h"

// ---- Target sets of the matrix, for one source C.
#define PLENTH_CTOSQL_TEXT_TARGETS(X, C) \
    X(C, TDW_SQL_CHAR) X(C, TDW_SQL_VARCHAR) X(C, TDW_SQL_LONGVARCHAR) \
    X(C, TDW_SQL_WCHAR) X(C, TDW_SQL_WVARCHAR) X(C, TDW_SQL_WLONGVARCHAR)
// Ten targets: the two exact numeric types and eight integers, in the order that the base digits a
// to h of PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS follow. BIT and the approximate types stay out
// because the interval sources use this set too and reach neither. An entry added here gives a new
// cell to 24 sources at once: the three with all targets, the fifteen number sources and the six
// single-field intervals. The functor lists below spell their targets out themselves, so each of
// them needs its own matching entry.
#define PLENTH_CTOSQL_EXACT_INT_TARGETS(X, C) \
    X(C, TDW_SQL_NUMERIC) X(C, TDW_SQL_DECIMAL) X(C, TDW_SQL_STINYINT) X(C, TDW_SQL_UTINYINT) \
    X(C, TDW_SQL_SSMALLINT) X(C, TDW_SQL_USMALLINT) X(C, TDW_SQL_SINTEGER)                   \
    X(C, TDW_SQL_UINTEGER) X(C, TDW_SQL_SBIGINT) X(C, TDW_SQL_UBIGINT)
// The ten day-time intervals, single-field and multi-field together. They are kept apart from the
// year-month ones because a month has no fixed number of days, so a C interval converts within its
// own family. The number sources don't use this set: they reach single-field intervals alone, and
// name those one by one.
#define PLENTH_CTOSQL_DAYTIME_TARGETS(X, C) \
    X(C, TDW_SQL_INTERVAL_DAY) X(C, TDW_SQL_INTERVAL_DAY_TO_HOUR)                          \
    X(C, TDW_SQL_INTERVAL_DAY_TO_MINUTE) X(C, TDW_SQL_INTERVAL_DAY_TO_SECOND)              \
    X(C, TDW_SQL_INTERVAL_HOUR) X(C, TDW_SQL_INTERVAL_HOUR_TO_MINUTE)                      \
    X(C, TDW_SQL_INTERVAL_HOUR_TO_SECOND) X(C, TDW_SQL_INTERVAL_MINUTE)                    \
    X(C, TDW_SQL_INTERVAL_MINUTE_TO_SECOND) X(C, TDW_SQL_INTERVAL_SECOND)
// The year-month family, which with the ten day-time types makes up the thirteen SQL intervals.
// YEAR_TO_MONTH is the multi-field member, and the reason why PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS
// names MONTH and YEAR itself instead of using this set.
#define PLENTH_CTOSQL_YEARMONTH_TARGETS(X, C) \
    X(C, TDW_SQL_INTERVAL_MONTH) X(C, TDW_SQL_INTERVAL_YEAR) X(C, TDW_SQL_INTERVAL_YEAR_TO_MONTH)
// The 26 targets of BIT, numeric and approximate sources.
#define PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, C) \
    PLENTH_CTOSQL_TEXT_TARGETS(X, C) X(C, TDW_SQL_BIT) PLENTH_CTOSQL_EXACT_INT_TARGETS(X, C) \
    X(C, TDW_SQL_REAL) X(C, TDW_SQL_FLOAT) X(C, TDW_SQL_DOUBLE)                             \
    X(C, TDW_SQL_INTERVAL_DAY) X(C, TDW_SQL_INTERVAL_HOUR) X(C, TDW_SQL_INTERVAL_MINUTE)    \
    X(C, TDW_SQL_INTERVAL_MONTH) X(C, TDW_SQL_INTERVAL_SECOND) X(C, TDW_SQL_INTERVAL_YEAR)
// The 40 targets of the character and binary sources: 6 text, 1 BIT, 3 binary, 10 exact and
// integer, 3 approximate, 3 date-time, 13 interval and 1 GUID. For SQL_C_CHAR and SQL_C_WCHAR the
// six text cells have no entry in PLENTH_CTOSQL_CHAR_PAIRS, which leaves 34 functor pairs for each
// of the two.
#define PLENTH_CTOSQL_ALL_TARGETS(X, C) \
    PLENTH_CTOSQL_TEXT_TARGETS(X, C) X(C, TDW_SQL_BIT) X(C, TDW_SQL_BINARY)                 \
    X(C, TDW_SQL_VARBINARY) X(C, TDW_SQL_LONGVARBINARY) PLENTH_CTOSQL_EXACT_INT_TARGETS(X, C) \
    X(C, TDW_SQL_REAL) X(C, TDW_SQL_FLOAT) X(C, TDW_SQL_DOUBLE) X(C, TDW_SQL_TYPE_DATE)     \
    X(C, TDW_SQL_TYPE_TIME) X(C, TDW_SQL_TYPE_TIMESTAMP) PLENTH_CTOSQL_DAYTIME_TARGETS(X, C) \
    PLENTH_CTOSQL_YEARMONTH_TARGETS(X, C) X(C, TDW_SQL_GUID)

// Single-field day-time intervals also reach the exact and integer targets;
// multi-field ones only text and day-time intervals.
#define PLENTH_CTOSQL_DAYTIME_SINGLE_MATRIX(X, C) \
    PLENTH_CTOSQL_TEXT_TARGETS(X, C) PLENTH_CTOSQL_EXACT_INT_TARGETS(X, C) \
    PLENTH_CTOSQL_DAYTIME_TARGETS(X, C)
// Sixteen cells for a source such as DAY_TO_HOUR. The exact and integer targets are missing
// because a value of two or more fields has no single number to give, as 3 days 4 hours shows.
#define PLENTH_CTOSQL_DAYTIME_MULTI_MATRIX(X, C) \
    PLENTH_CTOSQL_TEXT_TARGETS(X, C) PLENTH_CTOSQL_DAYTIME_TARGETS(X, C)

// The cells add up as 3 x 40 for the character and binary sources, 15 x 26 for the number sources,
// 8 + 8 + 9 for date, time and timestamp, 4 x 26 and 6 x 16 for the day-time intervals, 19 + 19 +
// 9 for the year-month ones and 7 for GUID: 789. X is expanded with nothing between the cells, so
// it must bring its own separator. A cell added here makes no functor: CToSqlFunctor has no
// general definition, so using a pair without an entry in the lists below fails to compile.
#define PLENTH_CTOSQL_MATRIX(X)                                                               \
    PLENTH_CTOSQL_ALL_TARGETS(X, TDW_C_CHAR) PLENTH_CTOSQL_ALL_TARGETS(X, TDW_C_WCHAR)        \
    PLENTH_CTOSQL_ALL_TARGETS(X, TDW_C_BINARY)                                                \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_BIT)                                         \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_NUMERIC)                                     \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_STINYINT)                                    \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_UTINYINT)                                    \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_TINYINT)                                     \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_SBIGINT)                                     \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_UBIGINT)                                     \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_SSHORT)                                      \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_USHORT)                                      \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_SHORT)                                       \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_SLONG)                                       \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_ULONG)                                       \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_LONG)                                        \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_FLOAT)                                       \
    PLENTH_CTOSQL_NUMBER_SOURCE_TARGETS(X, TDW_C_DOUBLE)                                      \
    PLENTH_CTOSQL_TEXT_TARGETS(X, TDW_C_TYPE_DATE) X(TDW_C_TYPE_DATE, TDW_SQL_TYPE_DATE)      \
    X(TDW_C_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP)                                                \
    PLENTH_CTOSQL_TEXT_TARGETS(X, TDW_C_TYPE_TIME) X(TDW_C_TYPE_TIME, TDW_SQL_TYPE_TIME)      \
    X(TDW_C_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP)                                                \
    PLENTH_CTOSQL_TEXT_TARGETS(X, TDW_C_TYPE_TIMESTAMP)                                       \
    X(TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_DATE) X(TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIME)     \
    X(TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP)                                           \
    PLENTH_CTOSQL_DAYTIME_SINGLE_MATRIX(X, TDW_C_INTERVAL_DAY)                                \
    PLENTH_CTOSQL_DAYTIME_SINGLE_MATRIX(X, TDW_C_INTERVAL_HOUR)                               \
    PLENTH_CTOSQL_DAYTIME_SINGLE_MATRIX(X, TDW_C_INTERVAL_MINUTE)                             \
    PLENTH_CTOSQL_DAYTIME_SINGLE_MATRIX(X, TDW_C_INTERVAL_SECOND)                             \
    PLENTH_CTOSQL_DAYTIME_MULTI_MATRIX(X, TDW_C_INTERVAL_DAY_TO_HOUR)                         \
    PLENTH_CTOSQL_DAYTIME_MULTI_MATRIX(X, TDW_C_INTERVAL_DAY_TO_MINUTE)                       \
    PLENTH_CTOSQL_DAYTIME_MULTI_MATRIX(X, TDW_C_INTERVAL_DAY_TO_SECOND)                       \
    PLENTH_CTOSQL_DAYTIME_MULTI_MATRIX(X, TDW_C_INTERVAL_HOUR_TO_MINUTE)                      \
    PLENTH_CTOSQL_DAYTIME_MULTI_MATRIX(X, TDW_C_INTERVAL_HOUR_TO_SECOND)                      \
    PLENTH_CTOSQL_DAYTIME_MULTI_MATRIX(X, TDW_C_INTERVAL_MINUTE_TO_SECOND)                    \
    PLENTH_CTOSQL_TEXT_TARGETS(X, TDW_C_INTERVAL_MONTH) PLENTH_CTOSQL_EXACT_INT_TARGETS(X, TDW_C_INTERVAL_MONTH) \
    PLENTH_CTOSQL_YEARMONTH_TARGETS(X, TDW_C_INTERVAL_MONTH)                                  \
    PLENTH_CTOSQL_TEXT_TARGETS(X, TDW_C_INTERVAL_YEAR) PLENTH_CTOSQL_EXACT_INT_TARGETS(X, TDW_C_INTERVAL_YEAR) \
    PLENTH_CTOSQL_YEARMONTH_TARGETS(X, TDW_C_INTERVAL_YEAR)                                   \
    PLENTH_CTOSQL_TEXT_TARGETS(X, TDW_C_INTERVAL_YEAR_TO_MONTH)                               \
    PLENTH_CTOSQL_YEARMONTH_TARGETS(X, TDW_C_INTERVAL_YEAR_TO_MONTH)                          \
    PLENTH_CTOSQL_TEXT_TARGETS(X, TDW_C_GUID) X(TDW_C_GUID, TDW_SQL_GUID)

// ---- Functors of the character sources, into every target but text (the
// text targets are the two encoding functors).
#define PLENTH_CTOSQL_CHAR_NUMBER_PAIRS(X, C, N, W, B)                                     \
    X(C, TDW_SQL_BIT, N, 1) X(C, TDW_SQL_NUMERIC, W, 1) X(C, TDW_SQL_DECIMAL, W, 1)        \
    X(C, TDW_SQL_STINYINT, N, 1) X(C, TDW_SQL_UTINYINT, N, 1) X(C, TDW_SQL_SSMALLINT, N, 1) \
    X(C, TDW_SQL_USMALLINT, N, 1) X(C, TDW_SQL_SINTEGER, N, 1) X(C, TDW_SQL_UINTEGER, N, 1) \
    X(C, TDW_SQL_SBIGINT, N, 1) X(C, TDW_SQL_UBIGINT, N, 1) X(C, TDW_SQL_REAL, N, 1)       \
    X(C, TDW_SQL_FLOAT, N, 1) X(C, TDW_SQL_DOUBLE, N, 1) X(C, TDW_SQL_GUID, N, 1)          \
    X(C, TDW_SQL_BINARY, B, 0) X(C, TDW_SQL_VARBINARY, B, 0) X(C, TDW_SQL_LONGVARBINARY, B, 0)
// N serves the date, which has no seconds and so no precision to hold; F serves the time and the
// timestamp, whose fraction depends on the column. All three are on the helper base, so a caller
// can use Convert, which forwards to the functor's own operator().
#define PLENTH_CTOSQL_CHAR_DATETIME_PAIRS(X, C, N, F)                                      \
    X(C, TDW_SQL_TYPE_DATE, N, 1) X(C, TDW_SQL_TYPE_TIME, F, 1) X(C, TDW_SQL_TYPE_TIMESTAMP, F, 1)

// One member set serves all thirteen targets, year-month ones included, because it is the set of
// the SQL-to-C interval targets under another name. The base is 0, so unlike the number and
// date-time pairs of the same sources these functors have no Convert and must be called through
// operator().
#define PLENTH_CTOSQL_CHAR_INTERVAL_PAIRS(X, C, M)                                          \
    X(C, TDW_SQL_INTERVAL_DAY, M, 0) X(C, TDW_SQL_INTERVAL_DAY_TO_HOUR, M, 0)               \
    X(C, TDW_SQL_INTERVAL_DAY_TO_MINUTE, M, 0) X(C, TDW_SQL_INTERVAL_DAY_TO_SECOND, M, 0)   \
    X(C, TDW_SQL_INTERVAL_HOUR, M, 0) X(C, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, M, 0)           \
    X(C, TDW_SQL_INTERVAL_HOUR_TO_SECOND, M, 0) X(C, TDW_SQL_INTERVAL_MINUTE, M, 0)         \
    X(C, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, M, 0) X(C, TDW_SQL_INTERVAL_MONTH, M, 0)        \
    X(C, TDW_SQL_INTERVAL_SECOND, M, 0) X(C, TDW_SQL_INTERVAL_YEAR, M, 0)                   \
    X(C, TDW_SQL_INTERVAL_YEAR_TO_MONTH, M, 0)

// The set names travel as bare words until PLENTH_CTOSQL_DECLARE pastes them onto CToSqlMembers,
// so that Fraction becomes CToSqlMembersFraction. On the way they are open to macro expansion: a
// macro named None, Binary or Interval that is defined before the list is expanded would change
// the pasted name and break the build. The two sources have the same 34 targets and differ in
// their sets: the wide ones add the source encoding, and WideBinary holds it in place of the
// code-unit size. A target added for one source through these shared lists is therefore added for
// the other too.
#define PLENTH_CTOSQL_CHAR_PAIRS(X)                                                     \
    PLENTH_CTOSQL_CHAR_NUMBER_PAIRS(X, TDW_C_CHAR, None, Numeric, Binary)               \
    PLENTH_CTOSQL_CHAR_NUMBER_PAIRS(X, TDW_C_WCHAR, SourceEncoding, WideNumeric, WideBinary) \
    PLENTH_CTOSQL_CHAR_DATETIME_PAIRS(X, TDW_C_CHAR, None, Fraction)                    \
    PLENTH_CTOSQL_CHAR_DATETIME_PAIRS(X, TDW_C_WCHAR, SourceEncoding, WideFraction)     \
    PLENTH_CTOSQL_CHAR_INTERVAL_PAIRS(X, TDW_C_CHAR, Interval)                          \
    PLENTH_CTOSQL_CHAR_INTERVAL_PAIRS(X, TDW_C_WCHAR, WideInterval)

// ---- SQL_C_BIT: text and BIT plain, numbers and intervals with the helper.
#define PLENTH_CTOSQL_BIT_PAIRS(X)                                                           \
    X(TDW_C_BIT, TDW_SQL_CHAR, None, 0) X(TDW_C_BIT, TDW_SQL_VARCHAR, None, 0)               \
    X(TDW_C_BIT, TDW_SQL_LONGVARCHAR, None, 0) X(TDW_C_BIT, TDW_SQL_WCHAR, TargetEncoding, 0) \
    X(TDW_C_BIT, TDW_SQL_WVARCHAR, TargetEncoding, 0)                                        \
    X(TDW_C_BIT, TDW_SQL_WLONGVARCHAR, TargetEncoding, 0) X(TDW_C_BIT, TDW_SQL_BIT, None, 0) \
    X(TDW_C_BIT, TDW_SQL_NUMERIC, None, 1) X(TDW_C_BIT, TDW_SQL_DECIMAL, None, 1)            \
    X(TDW_C_BIT, TDW_SQL_STINYINT, None, 1) X(TDW_C_BIT, TDW_SQL_UTINYINT, None, 1)          \
    X(TDW_C_BIT, TDW_SQL_SSMALLINT, None, 1) X(TDW_C_BIT, TDW_SQL_USMALLINT, None, 1)        \
    X(TDW_C_BIT, TDW_SQL_SINTEGER, None, 1) X(TDW_C_BIT, TDW_SQL_UINTEGER, None, 1)          \
    X(TDW_C_BIT, TDW_SQL_SBIGINT, None, 1) X(TDW_C_BIT, TDW_SQL_UBIGINT, None, 1)            \
    X(TDW_C_BIT, TDW_SQL_REAL, None, 1) X(TDW_C_BIT, TDW_SQL_FLOAT, None, 1)                 \
    X(TDW_C_BIT, TDW_SQL_DOUBLE, None, 1) X(TDW_C_BIT, TDW_SQL_INTERVAL_DAY, None, 1)        \
    X(TDW_C_BIT, TDW_SQL_INTERVAL_HOUR, None, 1) X(TDW_C_BIT, TDW_SQL_INTERVAL_MINUTE, None, 1) \
    X(TDW_C_BIT, TDW_SQL_INTERVAL_MONTH, None, 1) X(TDW_C_BIT, TDW_SQL_INTERVAL_SECOND, None, 1) \
    X(TDW_C_BIT, TDW_SQL_INTERVAL_YEAR, None, 1)

// ---- SQL_C_GUID: never with the helper.
#define PLENTH_CTOSQL_GUID_PAIRS(X)                                                        \
    X(TDW_C_GUID, TDW_SQL_GUID, None, 0) X(TDW_C_GUID, TDW_SQL_CHAR, TargetLength, 0)      \
    X(TDW_C_GUID, TDW_SQL_VARCHAR, TargetLength, 0)                                        \
    X(TDW_C_GUID, TDW_SQL_LONGVARCHAR, TargetLength, 0)                                    \
    X(TDW_C_GUID, TDW_SQL_WCHAR, TargetEncodingLength, 0)                                  \
    X(TDW_C_GUID, TDW_SQL_WVARCHAR, TargetEncodingLength, 0)                               \
    X(TDW_C_GUID, TDW_SQL_WLONGVARCHAR, TargetEncodingLength, 0)

// ---- SQL_C_TYPE_DATE, _TIME and _TIMESTAMP: never with the helper.
#define PLENTH_CTOSQL_DATETIME_TEXT_PAIRS(X, C, N, W)                                   \
    X(C, TDW_SQL_CHAR, N, 0) X(C, TDW_SQL_VARCHAR, N, 0) X(C, TDW_SQL_LONGVARCHAR, N, 0) \
    X(C, TDW_SQL_WCHAR, W, 0) X(C, TDW_SQL_WVARCHAR, W, 0) X(C, TDW_SQL_WLONGVARCHAR, W, 0)
// Eight pairs. The text sets carry no fraction digits, unlike those of time and timestamp, since a
// date has no seconds. The timestamp target takes None for the same reason: there is no fraction
// to fit to the column's precision. TYPE_TIME is no target because a date holds no time of day.
#define PLENTH_CTOSQL_DATE_PAIRS(X)                                                           \
    PLENTH_CTOSQL_DATETIME_TEXT_PAIRS(X, TDW_C_TYPE_DATE, TargetLength, TargetEncodingLength) \
    X(TDW_C_TYPE_DATE, TDW_SQL_TYPE_DATE, None, 0) X(TDW_C_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP, None, 0)
// Both date-time targets take None, because ODBC's C time structure holds hour, minute and second
// without a fraction, so the column's precision has nothing to cut. The text sets do carry a
// fraction precision and the keep-zero-fraction flag, which concern how the text is written and
// not what the source holds. TYPE_DATE is no target, since a time has no date to give.
#define PLENTH_CTOSQL_TIME_PAIRS(X)                                                     \
    PLENTH_CTOSQL_DATETIME_TEXT_PAIRS(X, TDW_C_TYPE_TIME, TimeText, WideTimeText)       \
    X(TDW_C_TYPE_TIME, TDW_SQL_TYPE_TIME, None, 0) X(TDW_C_TYPE_TIME, TDW_SQL_TYPE_TIMESTAMP, None, 0)
// A C timestamp has a fraction counted in billionths of a second, so the TIME and TIMESTAMP
// targets need the column's seconds precision, where the same targets take None from a C time. The
// DATE target has no seconds and needs no member. With the six text pairs this makes nine, one
// more than for a date or a time, as a timestamp can give both of its parts.
#define PLENTH_CTOSQL_TIMESTAMP_PAIRS(X)                                                \
    PLENTH_CTOSQL_DATETIME_TEXT_PAIRS(X, TDW_C_TYPE_TIMESTAMP, TimeText, WideTimeText)  \
    X(TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_DATE, None, 0)                                 \
    X(TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIME, Fraction, 0)                             \
    X(TDW_C_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, Fraction, 0)

// ---- SQL_C_NUMERIC into its 26 targets; all but SECOND carry the helper,
// the text targets with the number-text flags.
#define PLENTH_CTOSQL_NUMERIC_PAIRS(X)                                                          \
    X(TDW_C_NUMERIC, TDW_SQL_CHAR, NumberText, 2) X(TDW_C_NUMERIC, TDW_SQL_VARCHAR, NumberText, 2) \
    X(TDW_C_NUMERIC, TDW_SQL_LONGVARCHAR, NumberText, 2)                                         \
    X(TDW_C_NUMERIC, TDW_SQL_WCHAR, WideNumberText, 2)                                           \
    X(TDW_C_NUMERIC, TDW_SQL_WVARCHAR, WideNumberText, 2)                                        \
    X(TDW_C_NUMERIC, TDW_SQL_WLONGVARCHAR, WideNumberText, 2)                                    \
    X(TDW_C_NUMERIC, TDW_SQL_BIT, SourceScale, 1) X(TDW_C_NUMERIC, TDW_SQL_NUMERIC, ExactNumeric, 1) \
    X(TDW_C_NUMERIC, TDW_SQL_DECIMAL, ExactNumeric, 1)                                           \
    X(TDW_C_NUMERIC, TDW_SQL_STINYINT, SourceScale, 1) X(TDW_C_NUMERIC, TDW_SQL_UTINYINT, SourceScale, 1) \
    X(TDW_C_NUMERIC, TDW_SQL_SSMALLINT, SourceScale, 1)                                          \
    X(TDW_C_NUMERIC, TDW_SQL_USMALLINT, SourceScale, 1)                                          \
    X(TDW_C_NUMERIC, TDW_SQL_SINTEGER, SourceScale, 1) X(TDW_C_NUMERIC, TDW_SQL_UINTEGER, SourceScale, 1) \
    X(TDW_C_NUMERIC, TDW_SQL_SBIGINT, SourceScale, 1) X(TDW_C_NUMERIC, TDW_SQL_UBIGINT, SourceScale, 1) \
    X(TDW_C_NUMERIC, TDW_SQL_REAL, SourceScale, 1) X(TDW_C_NUMERIC, TDW_SQL_FLOAT, SourceScale, 1) \
    X(TDW_C_NUMERIC, TDW_SQL_DOUBLE, SourceScale, 1)                                             \
    X(TDW_C_NUMERIC, TDW_SQL_INTERVAL_DAY, ScaledInterval, 1)                                    \
    X(TDW_C_NUMERIC, TDW_SQL_INTERVAL_HOUR, ScaledInterval, 1)                                   \
    X(TDW_C_NUMERIC, TDW_SQL_INTERVAL_MINUTE, ScaledInterval, 1)                                 \
    X(TDW_C_NUMERIC, TDW_SQL_INTERVAL_MONTH, ScaledInterval, 1)                                  \
    X(TDW_C_NUMERIC, TDW_SQL_INTERVAL_YEAR, ScaledInterval, 1)                                   \
    X(TDW_C_NUMERIC, TDW_SQL_INTERVAL_SECOND, ScaledSecond, 0)

// ---- The eleven integer sources into their 26 targets. The text targets
// take the number-text flags (base 2); a...h give the base of the eight
// integer targets in TDWType order (0 for the one of the source's own width
// and kind, called without the helper).
#define PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, C, a, b, c, d, e, f, g, h)                        \
    X(C, TDW_SQL_CHAR, NumberText, 2) X(C, TDW_SQL_VARCHAR, NumberText, 2)                       \
    X(C, TDW_SQL_LONGVARCHAR, NumberText, 2) X(C, TDW_SQL_WCHAR, WideNumberText, 2)              \
    X(C, TDW_SQL_WVARCHAR, WideNumberText, 2) X(C, TDW_SQL_WLONGVARCHAR, WideNumberText, 2)      \
    X(C, TDW_SQL_BIT, SourceScale, 1) X(C, TDW_SQL_NUMERIC, Precision, 1)                        \
    X(C, TDW_SQL_DECIMAL, Precision, 1) X(C, TDW_SQL_STINYINT, HelperScale##a, a)                \
    X(C, TDW_SQL_UTINYINT, HelperScale##b, b) X(C, TDW_SQL_SSMALLINT, HelperScale##c, c)         \
    X(C, TDW_SQL_USMALLINT, HelperScale##d, d) X(C, TDW_SQL_SINTEGER, HelperScale##e, e)         \
    X(C, TDW_SQL_UINTEGER, HelperScale##f, f) X(C, TDW_SQL_SBIGINT, HelperScale##g, g)           \
    X(C, TDW_SQL_UBIGINT, HelperScale##h, h) X(C, TDW_SQL_REAL, SourceScale, 1)                  \
    X(C, TDW_SQL_FLOAT, SourceScale, 1) X(C, TDW_SQL_DOUBLE, SourceScale, 1)                     \
    X(C, TDW_SQL_INTERVAL_DAY, ScaledInterval, 1) X(C, TDW_SQL_INTERVAL_HOUR, ScaledInterval, 1) \
    X(C, TDW_SQL_INTERVAL_MINUTE, ScaledInterval, 1)                                              \
    X(C, TDW_SQL_INTERVAL_MONTH, ScaledInterval, 1)                                               \
    X(C, TDW_SQL_INTERVAL_YEAR, ScaledInterval, 1) X(C, TDW_SQL_INTERVAL_SECOND, SecondLeading, 1)
// The eight digits stand for the targets STINYINT, UTINYINT, SSMALLINT, USMALLINT, SINTEGER,
// UINTEGER, SBIGINT and UBIGINT. In the TDW_C_SLONG row the fifth is 0, which gives X(TDW_C_SLONG,
// TDW_SQL_SINTEGER, HelperScale0, 0): no members, no base and no Convert. Its seventh is 1, so
// SBIGINT gets HelperScale1, the source scale and precision, and the helper base. A digit must be
// a literal 0 or 1, because it is pasted into a name and CToSqlMembersHelperScale exists for these
// two alone. Changing one also changes how the converter may call that functor.
#define PLENTH_CTOSQL_INTEGER_PAIRS(X)                                          \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_STINYINT, 0, 1, 1, 1, 1, 1, 1, 1) \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_UTINYINT, 1, 0, 1, 1, 1, 1, 1, 1) \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_TINYINT, 1, 0, 1, 1, 1, 1, 1, 1)  \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_SSHORT, 1, 1, 0, 1, 1, 1, 1, 1)   \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_SHORT, 1, 1, 0, 1, 1, 1, 1, 1)    \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_USHORT, 1, 1, 1, 0, 1, 1, 1, 1)   \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_SLONG, 1, 1, 1, 1, 0, 1, 1, 1)    \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_LONG, 1, 1, 1, 1, 0, 1, 1, 1)     \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_ULONG, 1, 1, 1, 1, 1, 0, 1, 1)    \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_SBIGINT, 1, 1, 1, 1, 1, 1, 0, 1)  \
    PLENTH_CTOSQL_INTEGER_SOURCE_PAIRS(X, TDW_C_UBIGINT, 1, 1, 1, 1, 1, 1, 1, 0)

// ---- SQL_C_FLOAT and SQL_C_DOUBLE into their 26 targets: NUMERIC and
// DECIMAL on the rounding base (3); F gives the base of the FLOAT and DOUBLE
// targets.
#define PLENTH_CTOSQL_APPROX_SOURCE_PAIRS(X, C, F)                                           \
    X(C, TDW_SQL_CHAR, TargetLength, 0) X(C, TDW_SQL_VARCHAR, TargetLength, 0)               \
    X(C, TDW_SQL_LONGVARCHAR, TargetLength, 0) X(C, TDW_SQL_WCHAR, TargetEncodingLength, 0)  \
    X(C, TDW_SQL_WVARCHAR, TargetEncodingLength, 0)                                          \
    X(C, TDW_SQL_WLONGVARCHAR, TargetEncodingLength, 0) X(C, TDW_SQL_BIT, None, 0)           \
    X(C, TDW_SQL_NUMERIC, None, 3) X(C, TDW_SQL_DECIMAL, None, 3)                            \
    X(C, TDW_SQL_STINYINT, None, 0) X(C, TDW_SQL_UTINYINT, None, 0)                          \
    X(C, TDW_SQL_SSMALLINT, None, 0) X(C, TDW_SQL_USMALLINT, None, 0)                        \
    X(C, TDW_SQL_SINTEGER, None, 0) X(C, TDW_SQL_UINTEGER, None, 0)                          \
    X(C, TDW_SQL_SBIGINT, None, 0) X(C, TDW_SQL_UBIGINT, None, 0) X(C, TDW_SQL_REAL, None, 0) \
    X(C, TDW_SQL_FLOAT, HelperScale##F, F) X(C, TDW_SQL_DOUBLE, HelperScale##F, F)         \
    X(C, TDW_SQL_INTERVAL_DAY, ApproxInterval, 0) X(C, TDW_SQL_INTERVAL_HOUR, ApproxInterval, 0) \
    X(C, TDW_SQL_INTERVAL_MINUTE, ApproxInterval, 0)                                         \
    X(C, TDW_SQL_INTERVAL_MONTH, ApproxInterval, 0)                                          \
    X(C, TDW_SQL_INTERVAL_YEAR, ApproxInterval, 0)                                           \
    X(C, TDW_SQL_INTERVAL_SECOND, ApproxInterval, 0)
// The last argument affects just the FLOAT and DOUBLE targets. In ODBC both are double precision,
// so a C double already has their width and gets the plain form, 0, with no members. A C float has
// to be widened and gets 1: the helper base with the source scale and precision. The other 24
// pairs are the same for both sources, among them NUMERIC and DECIMAL on the rounding base.
#define PLENTH_CTOSQL_APPROX_PAIRS(X)                       \
    PLENTH_CTOSQL_APPROX_SOURCE_PAIRS(X, TDW_C_FLOAT, 1) \
    PLENTH_CTOSQL_APPROX_SOURCE_PAIRS(X, TDW_C_DOUBLE, 0)

// ---- The thirteen C interval types: text, the numbers of the single-field
// ones (E: the member set of NUMERIC and DECIMAL) and the SQL intervals of
// their family. None carries a base.
#define PLENTH_CTOSQL_INTERVAL_TEXT_PAIRS(X, C)                                              \
    X(C, TDW_SQL_CHAR, IntervalText, 0) X(C, TDW_SQL_VARCHAR, IntervalText, 0)               \
    X(C, TDW_SQL_LONGVARCHAR, IntervalText, 0) X(C, TDW_SQL_WCHAR, WideIntervalText, 0)      \
    X(C, TDW_SQL_WVARCHAR, WideIntervalText, 0) X(C, TDW_SQL_WLONGVARCHAR, WideIntervalText, 0)
// The same ten targets as PLENTH_CTOSQL_EXACT_INT_TARGETS, and the two must stay in step. The
// integer targets take None, as their range follows from the type itself. NUMERIC and DECIMAL
// depend on the column, hence E: for a whole-number field it is the count of digits before the
// point, so a column of precision 5 and scale 2 gives 3, with room for 999 but not for 1000.
#define PLENTH_CTOSQL_INTERVAL_NUMBER_PAIRS(X, C, E)                                         \
    X(C, TDW_SQL_NUMERIC, E, 0) X(C, TDW_SQL_DECIMAL, E, 0) X(C, TDW_SQL_STINYINT, None, 0)  \
    X(C, TDW_SQL_UTINYINT, None, 0) X(C, TDW_SQL_SSMALLINT, None, 0)                         \
    X(C, TDW_SQL_USMALLINT, None, 0) X(C, TDW_SQL_SINTEGER, None, 0)                         \
    X(C, TDW_SQL_UINTEGER, None, 0) X(C, TDW_SQL_SBIGINT, None, 0) X(C, TDW_SQL_UBIGINT, None, 0)
// All ten targets share IntervalFields, even those like DAY or HOUR_TO_MINUTE that have no seconds
// and so no fraction to describe. With PLENTH_CTOSQL_DEFINE_BY_SOURCE the shared conversion is one
// template that reads the functor's members by name, and a uniform set lets the same code compile
// for each target. The set holds the precisions of both sides, since source and column may differ
// in them.
#define PLENTH_CTOSQL_INTERVAL_DAYTIME_PAIRS(X, C)                                           \
    X(C, TDW_SQL_INTERVAL_DAY, IntervalFields, 0) X(C, TDW_SQL_INTERVAL_DAY_TO_HOUR, IntervalFields, 0) \
    X(C, TDW_SQL_INTERVAL_DAY_TO_MINUTE, IntervalFields, 0)                                  \
    X(C, TDW_SQL_INTERVAL_DAY_TO_SECOND, IntervalFields, 0)                                  \
    X(C, TDW_SQL_INTERVAL_HOUR, IntervalFields, 0)                                           \
    X(C, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, IntervalFields, 0)                                 \
    X(C, TDW_SQL_INTERVAL_HOUR_TO_SECOND, IntervalFields, 0)                                 \
    X(C, TDW_SQL_INTERVAL_MINUTE, IntervalFields, 0)                                         \
    X(C, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, IntervalFields, 0)                               \
    X(C, TDW_SQL_INTERVAL_SECOND, IntervalFields, 0)
// The set is the one of the day-time targets, though no year-month type has a seconds field; the
// leading precisions of source and column are the part that describes these values.
#define PLENTH_CTOSQL_INTERVAL_YEARMONTH_PAIRS(X, C)                                         \
    X(C, TDW_SQL_INTERVAL_MONTH, IntervalFields, 0) X(C, TDW_SQL_INTERVAL_YEAR, IntervalFields, 0) \
    X(C, TDW_SQL_INTERVAL_YEAR_TO_MONTH, IntervalFields, 0)
// The functor side of PLENTH_CTOSQL_DAYTIME_SINGLE_MATRIX, with the same 6 + 10 + 10 = 26 targets.
// E is handed on to the number pairs, because SECOND needs another set for NUMERIC and DECIMAL
// than DAY, HOUR and MINUTE do.
#define PLENTH_CTOSQL_INTERVAL_DAYTIME_SINGLE_PAIRS(X, C, E)                                 \
    PLENTH_CTOSQL_INTERVAL_TEXT_PAIRS(X, C) PLENTH_CTOSQL_INTERVAL_NUMBER_PAIRS(X, C, E)     \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_PAIRS(X, C)
// The functor side of PLENTH_CTOSQL_DAYTIME_MULTI_MATRIX: 6 + 10 = 16 pairs. It has no E because
// there are no number targets to pass it to.
#define PLENTH_CTOSQL_INTERVAL_DAYTIME_MULTI_PAIRS(X, C)                                     \
    PLENTH_CTOSQL_INTERVAL_TEXT_PAIRS(X, C) PLENTH_CTOSQL_INTERVAL_DAYTIME_PAIRS(X, C)
// SECOND is the one source with IntervalSecondExact: its value can have a fraction, so the
// source's seconds precision and the column's full precision and scale are needed, where a count
// of integer digits is enough for the other four single-field types. MONTH, YEAR and YEAR_TO_MONTH
// are put together from the parts directly, as the two day-time groupings would bring the wrong
// interval family. The list gives 4 x 26 + 6 x 16 + 19 + 19 + 9 = 247 pairs, equal to the interval
// cells of the matrix. A pair must not appear twice, since PLENTH_CTOSQL_DECLARE would then define
// the same specialisation again, which is an error.
#define PLENTH_CTOSQL_INTERVAL_PAIRS(X)                                                                \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_SINGLE_PAIRS(X, TDW_C_INTERVAL_DAY, MaxIntegerDigits)               \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_SINGLE_PAIRS(X, TDW_C_INTERVAL_HOUR, MaxIntegerDigits)              \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_SINGLE_PAIRS(X, TDW_C_INTERVAL_MINUTE, MaxIntegerDigits)            \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_SINGLE_PAIRS(X, TDW_C_INTERVAL_SECOND, IntervalSecondExact)         \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_MULTI_PAIRS(X, TDW_C_INTERVAL_DAY_TO_HOUR)                          \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_MULTI_PAIRS(X, TDW_C_INTERVAL_DAY_TO_MINUTE)                        \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_MULTI_PAIRS(X, TDW_C_INTERVAL_DAY_TO_SECOND)                        \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_MULTI_PAIRS(X, TDW_C_INTERVAL_HOUR_TO_MINUTE)                       \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_MULTI_PAIRS(X, TDW_C_INTERVAL_HOUR_TO_SECOND)                       \
    PLENTH_CTOSQL_INTERVAL_DAYTIME_MULTI_PAIRS(X, TDW_C_INTERVAL_MINUTE_TO_SECOND)                     \
    PLENTH_CTOSQL_INTERVAL_TEXT_PAIRS(X, TDW_C_INTERVAL_MONTH)                                         \
    PLENTH_CTOSQL_INTERVAL_NUMBER_PAIRS(X, TDW_C_INTERVAL_MONTH, MaxIntegerDigits)                     \
    PLENTH_CTOSQL_INTERVAL_YEARMONTH_PAIRS(X, TDW_C_INTERVAL_MONTH)                                    \
    PLENTH_CTOSQL_INTERVAL_TEXT_PAIRS(X, TDW_C_INTERVAL_YEAR)                                          \
    PLENTH_CTOSQL_INTERVAL_NUMBER_PAIRS(X, TDW_C_INTERVAL_YEAR, MaxIntegerDigits)                      \
    PLENTH_CTOSQL_INTERVAL_YEARMONTH_PAIRS(X, TDW_C_INTERVAL_YEAR)                                     \
    PLENTH_CTOSQL_INTERVAL_TEXT_PAIRS(X, TDW_C_INTERVAL_YEAR_TO_MONTH)                                 \
    PLENTH_CTOSQL_INTERVAL_YEARMONTH_PAIRS(X, TDW_C_INTERVAL_YEAR_TO_MONTH)

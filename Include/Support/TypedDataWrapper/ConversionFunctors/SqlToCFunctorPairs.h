// The one list of the SQL-to-C functor pairs: the classes, the builder table
// and the tests are all made from it, so a pair is added here and nowhere
// else. Each entry is X(S, T, M, H, R): the SQL source type, the C target
// type, the member set (SqlToCMembers<M>, SqlToCFunctor.h), 1 when the pair
// carries the SqlToCFunctorHelper base, and 1 when the builder table
// registers it (two pairs exist without a converter: VARCHAR into C LONG and
// INTERVAL_MINUTE into C TINYINT).
#pragma once

#include "TypedDataWrapper/TDWType.h"

// Character sources: the number and bit targets, for one narrow source S
// (L: whether SQL_C_LONG is registered for it).
#define PLENTH_SQLTOC_NARROW_NUMBER_PAIRS(X, S, L) \
    X(S, TDW_C_BIT, None, 1, 1)                    \
    X(S, TDW_C_NUMERIC, Numeric, 0, 1)             \
    X(S, TDW_C_STINYINT, None, 1, 1)               \
    X(S, TDW_C_UTINYINT, None, 1, 1)               \
    X(S, TDW_C_TINYINT, None, 1, 1)                \
    X(S, TDW_C_SBIGINT, None, 1, 1)                \
    X(S, TDW_C_UBIGINT, None, 1, 1)                \
    X(S, TDW_C_SSHORT, None, 1, 1)                 \
    X(S, TDW_C_USHORT, None, 1, 1)                 \
    X(S, TDW_C_SHORT, None, 1, 1)                  \
    X(S, TDW_C_SLONG, None, 1, 1)                  \
    X(S, TDW_C_ULONG, None, 1, 1)                  \
    X(S, TDW_C_LONG, None, 1, L)                   \
    X(S, TDW_C_FLOAT, None, 1, 1)                  \
    X(S, TDW_C_DOUBLE, None, 1, 1)

// The same for a wide source (no SQL_C_LONG).
#define PLENTH_SQLTOC_WIDE_NUMBER_PAIRS(X, S)      \
    X(S, TDW_C_BIT, SourceEncoding, 1, 1)          \
    X(S, TDW_C_NUMERIC, WideNumeric, 1, 1)         \
    X(S, TDW_C_STINYINT, SourceEncoding, 1, 1)     \
    X(S, TDW_C_UTINYINT, SourceEncoding, 1, 1)     \
    X(S, TDW_C_TINYINT, SourceEncoding, 1, 1)      \
    X(S, TDW_C_SBIGINT, SourceEncoding, 1, 1)      \
    X(S, TDW_C_UBIGINT, SourceEncoding, 1, 1)      \
    X(S, TDW_C_SSHORT, SourceEncoding, 1, 1)       \
    X(S, TDW_C_USHORT, SourceEncoding, 1, 1)       \
    X(S, TDW_C_SHORT, SourceEncoding, 1, 1)        \
    X(S, TDW_C_SLONG, SourceEncoding, 1, 1)        \
    X(S, TDW_C_ULONG, SourceEncoding, 1, 1)        \
    X(S, TDW_C_FLOAT, SourceEncoding, 1, 1)        \
    X(S, TDW_C_DOUBLE, SourceEncoding, 1, 1)

// Character sources: date, time, timestamp, binary and GUID targets.
#define PLENTH_SQLTOC_NARROW_OTHER_PAIRS(X, S)     \
    X(S, TDW_C_BINARY, TargetLength, 0, 1)         \
    X(S, TDW_C_TYPE_DATE, None, 1, 1)              \
    X(S, TDW_C_TYPE_TIME, None, 1, 1)              \
    X(S, TDW_C_TYPE_TIMESTAMP, Timestamp, 0, 1)    \
    X(S, TDW_C_GUID, None, 1, 1)
// Wide twin of the narrow list above: the same five targets in the same order with the same helper
// flags, and only the member sets differ. Where the narrow pair has None the wide one has
// SourceEncoding, and the binary and timestamp targets get their own wide sets. With S as
// TDW_SQL_WCHAR the last row becomes X(TDW_SQL_WCHAR, TDW_C_GUID, SourceEncoding, 1, 1). A target
// added to one twin is not picked up by the other. Keep notes above the macro: the backslashes
// join its lines before comments are removed, so a // inside would swallow every row after it.
#define PLENTH_SQLTOC_WIDE_OTHER_PAIRS(X, S)          \
    X(S, TDW_C_BINARY, WideBinary, 0, 1)              \
    X(S, TDW_C_TYPE_DATE, SourceEncoding, 1, 1)       \
    X(S, TDW_C_TYPE_TIME, SourceEncoding, 1, 1)       \
    X(S, TDW_C_TYPE_TIMESTAMP, WideTimestamp, 0, 1)   \
    X(S, TDW_C_GUID, SourceEncoding, 1, 1)

// Character sources: the thirteen interval targets .
#define PLENTH_SQLTOC_CHAR_INTERVAL_PAIRS(X, S, M)         \
    X(S, TDW_C_INTERVAL_DAY, M, 0, 1)               \
    X(S, TDW_C_INTERVAL_DAY_TO_HOUR, M, 0, 1)       \
    X(S, TDW_C_INTERVAL_DAY_TO_MINUTE, M, 0, 1)     \
    X(S, TDW_C_INTERVAL_DAY_TO_SECOND, M, 0, 1)     \
    X(S, TDW_C_INTERVAL_HOUR, M, 0, 1)              \
    X(S, TDW_C_INTERVAL_HOUR_TO_MINUTE, M, 0, 1)    \
    X(S, TDW_C_INTERVAL_HOUR_TO_SECOND, M, 0, 1)    \
    X(S, TDW_C_INTERVAL_MINUTE, M, 0, 1)            \
    X(S, TDW_C_INTERVAL_MINUTE_TO_SECOND, M, 0, 1)  \
    X(S, TDW_C_INTERVAL_MONTH, M, 0, 1)             \
    X(S, TDW_C_INTERVAL_SECOND, M, 0, 1)            \
    X(S, TDW_C_INTERVAL_YEAR, M, 0, 1)              \
    X(S, TDW_C_INTERVAL_YEAR_TO_MONTH, M, 0, 1)

// The character sources.
#define PLENTH_SQLTOC_CHAR_PAIRS(X)                                       \
    PLENTH_SQLTOC_NARROW_NUMBER_PAIRS(X, TDW_SQL_CHAR, 1)                 \
    PLENTH_SQLTOC_NARROW_NUMBER_PAIRS(X, TDW_SQL_VARCHAR, 0)              \
    PLENTH_SQLTOC_NARROW_NUMBER_PAIRS(X, TDW_SQL_LONGVARCHAR, 1)          \
    PLENTH_SQLTOC_WIDE_NUMBER_PAIRS(X, TDW_SQL_WCHAR)                     \
    PLENTH_SQLTOC_WIDE_NUMBER_PAIRS(X, TDW_SQL_WVARCHAR)                  \
    PLENTH_SQLTOC_WIDE_NUMBER_PAIRS(X, TDW_SQL_WLONGVARCHAR)              \
    PLENTH_SQLTOC_NARROW_OTHER_PAIRS(X, TDW_SQL_CHAR)                     \
    PLENTH_SQLTOC_NARROW_OTHER_PAIRS(X, TDW_SQL_VARCHAR)                  \
    PLENTH_SQLTOC_NARROW_OTHER_PAIRS(X, TDW_SQL_LONGVARCHAR)              \
    PLENTH_SQLTOC_WIDE_OTHER_PAIRS(X, TDW_SQL_WCHAR)                      \
    PLENTH_SQLTOC_WIDE_OTHER_PAIRS(X, TDW_SQL_WVARCHAR)                   \
    PLENTH_SQLTOC_WIDE_OTHER_PAIRS(X, TDW_SQL_WLONGVARCHAR)               \
    PLENTH_SQLTOC_CHAR_INTERVAL_PAIRS(X, TDW_SQL_CHAR, Interval)          \
    PLENTH_SQLTOC_CHAR_INTERVAL_PAIRS(X, TDW_SQL_VARCHAR, Interval)       \
    PLENTH_SQLTOC_CHAR_INTERVAL_PAIRS(X, TDW_SQL_LONGVARCHAR, Interval)   \
    PLENTH_SQLTOC_CHAR_INTERVAL_PAIRS(X, TDW_SQL_WCHAR, WideInterval)     \
    PLENTH_SQLTOC_CHAR_INTERVAL_PAIRS(X, TDW_SQL_WVARCHAR, WideInterval)  \
    PLENTH_SQLTOC_CHAR_INTERVAL_PAIRS(X, TDW_SQL_WLONGVARCHAR, WideInterval)

// The bit source.
#define PLENTH_SQLTOC_BIT_PAIRS(X)                                                   \
    X(TDW_SQL_BIT, TDW_C_CHAR, TargetLength, 1, 1)                                   \
    X(TDW_SQL_BIT, TDW_C_BIT, None, 0, 1)                                            \
    X(TDW_SQL_BIT, TDW_C_WCHAR, TargetEncodingLength, 0, 1)                          \
    X(TDW_SQL_BIT, TDW_C_BINARY, TargetLength, 1, 1)                                 \
    X(TDW_SQL_BIT, TDW_C_NUMERIC, TargetLength, 1, 1)                                \
    X(TDW_SQL_BIT, TDW_C_STINYINT, TargetLength, 1, 1)                               \
    X(TDW_SQL_BIT, TDW_C_UTINYINT, TargetLength, 1, 1)                               \
    X(TDW_SQL_BIT, TDW_C_TINYINT, TargetLength, 1, 1)                                \
    X(TDW_SQL_BIT, TDW_C_SBIGINT, TargetLength, 1, 1)                                \
    X(TDW_SQL_BIT, TDW_C_UBIGINT, TargetLength, 1, 1)                                \
    X(TDW_SQL_BIT, TDW_C_SSHORT, TargetLength, 1, 1)                                 \
    X(TDW_SQL_BIT, TDW_C_USHORT, TargetLength, 1, 1)                                 \
    X(TDW_SQL_BIT, TDW_C_SHORT, TargetLength, 1, 1)                                  \
    X(TDW_SQL_BIT, TDW_C_SLONG, TargetLength, 1, 1)                                  \
    X(TDW_SQL_BIT, TDW_C_ULONG, TargetLength, 1, 1)                                  \
    X(TDW_SQL_BIT, TDW_C_LONG, TargetLength, 1, 1)                                   \
    X(TDW_SQL_BIT, TDW_C_FLOAT, TargetLength, 1, 1)                                  \
    X(TDW_SQL_BIT, TDW_C_DOUBLE, TargetLength, 1, 1)                                 \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_DAY, LeadingFractional, 0, 1)                      \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_DAY_TO_HOUR, None, 0, 1)                           \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_DAY_TO_MINUTE, None, 0, 1)                         \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_DAY_TO_SECOND, None, 0, 1)                         \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_HOUR, LeadingFractional, 0, 1)                     \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_HOUR_TO_MINUTE, None, 0, 1)                        \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_HOUR_TO_SECOND, None, 0, 1)                        \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_MINUTE, LeadingFractional, 0, 1)                   \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_MINUTE_TO_SECOND, None, 0, 1)                      \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_MONTH, LeadingFractional, 0, 1)                    \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_SECOND, LeadingFractional, 0, 1)                   \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_YEAR, LeadingFractional, 0, 1)                     \
    X(TDW_SQL_BIT, TDW_C_INTERVAL_YEAR_TO_MONTH, None, 0, 1)

// The binary sources and the GUID source.
#define PLENTH_SQLTOC_BINARY_SOURCE_PAIRS(X, S)             \
    X(S, TDW_C_CHAR, TargetLength, 0, 1)                    \
    X(S, TDW_C_WCHAR, TargetEncodingLength, 0, 1)           \
    X(S, TDW_C_BINARY, TargetLength, 0, 1)
// Each of the three binary sources gets the same three targets, so this yields nine entries that
// differ between sources in S alone. There are no number, date, interval or GUID targets here, and
// a combination that is not listed gets no entry from any other group either, because the groups
// are split by source type. A new target for binary columns belongs in the per-source macro above,
// which gives it to all three at once; a row written directly here would reach just the one source
// it names.
#define PLENTH_SQLTOC_BINARY_PAIRS(X)                           \
    PLENTH_SQLTOC_BINARY_SOURCE_PAIRS(X, TDW_SQL_BINARY)        \
    PLENTH_SQLTOC_BINARY_SOURCE_PAIRS(X, TDW_SQL_VARBINARY)     \
    PLENTH_SQLTOC_BINARY_SOURCE_PAIRS(X, TDW_SQL_LONGVARBINARY)
// The first three rows carry the same member sets and flags as the binary per-source list, but
// they are written out here, so a change to that list does not reach the GUID source. The fourth
// row is the identity pair: source and target have the same form, and it takes neither a member
// set nor the helper base. The character sources also reach TDW_C_GUID, but with the helper flag
// at 1, so the flag belongs to the pair and cannot be copied from another row just because the
// target matches.
#define PLENTH_SQLTOC_GUID_PAIRS(X)                                 \
    X(TDW_SQL_GUID, TDW_C_CHAR, TargetLength, 0, 1)                 \
    X(TDW_SQL_GUID, TDW_C_WCHAR, TargetEncodingLength, 0, 1)        \
    X(TDW_SQL_GUID, TDW_C_BINARY, TargetLength, 0, 1)               \
    X(TDW_SQL_GUID, TDW_C_GUID, None, 0, 1)

// The single-field and multi-field interval targets of the number sources:
// SF the member set of the six single-field ones. A number has no place in
// a multi-field interval: those converters refuse every value (22015) and
// convert a NULL, as ODBC's table of numeric sources lists them, for every
// number source alike: an application meets one answer whatever the width
// of the column's integer. SINTEGER into MINUTE_TO_SECOND is registered too
// for that reason; without it an int4 NULL answered 07006 where an int2 or
// int8 NULL gives SQL_NULL_DATA.
#define PLENTH_SQLTOC_NUMBER_INTERVAL_TARGETS(X, S, SF)      \
    X(S, TDW_C_INTERVAL_DAY, SF, 0, 1)                       \
    X(S, TDW_C_INTERVAL_DAY_TO_HOUR, None, 0, 1)             \
    X(S, TDW_C_INTERVAL_DAY_TO_MINUTE, None, 0, 1)           \
    X(S, TDW_C_INTERVAL_DAY_TO_SECOND, None, 0, 1)           \
    X(S, TDW_C_INTERVAL_HOUR, SF, 0, 1)                      \
    X(S, TDW_C_INTERVAL_HOUR_TO_MINUTE, None, 0, 1)          \
    X(S, TDW_C_INTERVAL_HOUR_TO_SECOND, None, 0, 1)          \
    X(S, TDW_C_INTERVAL_MINUTE, SF, 0, 1)                    \
    X(S, TDW_C_INTERVAL_MINUTE_TO_SECOND, None, 0, 1)        \
    X(S, TDW_C_INTERVAL_MONTH, SF, 0, 1)                     \
    X(S, TDW_C_INTERVAL_SECOND, SF, 0, 1)                    \
    X(S, TDW_C_INTERVAL_YEAR, SF, 0, 1)                      \
    X(S, TDW_C_INTERVAL_YEAR_TO_MONTH, None, 0, 1)

// The number targets of the number sources, H5..H15 the helper flags of the
// integer targets 5 to 15.
#define PLENTH_SQLTOC_NUMBER_NUMBER_TARGETS(X, S, NUM, H5, H6, H7, H8, H9, H10, H11, H12, H13, \
                                            H14, H15)                                        \
    X(S, TDW_C_BIT, None, 0, 1)                                                              \
    X(S, TDW_C_NUMERIC, NUM, 0, 1)                                                           \
    X(S, TDW_C_STINYINT, None, H5, 1)                                                        \
    X(S, TDW_C_UTINYINT, None, H6, 1)                                                        \
    X(S, TDW_C_TINYINT, None, H7, 1)                                                         \
    X(S, TDW_C_SBIGINT, None, H8, 1)                                                         \
    X(S, TDW_C_UBIGINT, None, H9, 1)                                                         \
    X(S, TDW_C_SSHORT, None, H10, 1)                                                         \
    X(S, TDW_C_USHORT, None, H11, 1)                                                         \
    X(S, TDW_C_SHORT, None, H12, 1)                                                          \
    X(S, TDW_C_SLONG, None, H13, 1)                                                          \
    X(S, TDW_C_ULONG, None, H14, 1)                                                          \
    X(S, TDW_C_LONG, None, H15, 1)                                                           \
    X(S, TDW_C_FLOAT, None, 0, 1)                                                            \
    X(S, TDW_C_DOUBLE, None, 0, 1)

// The exact numeric sources.
#define PLENTH_SQLTOC_EXACT_SOURCE(X, S)                                        \
    X(S, TDW_C_CHAR, NumericText, 0, 1)                                         \
    X(S, TDW_C_WCHAR, WideNumericText, 0, 1)                                    \
    X(S, TDW_C_BINARY, TargetLength, 0, 1)                                      \
    PLENTH_SQLTOC_NUMBER_NUMBER_TARGETS(X, S, SourceNumeric, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) \
    PLENTH_SQLTOC_NUMBER_INTERVAL_TARGETS(X, S, LeadingFractional)
// NUMERIC and DECIMAL go through one per-source macro, so their rows can differ in S alone. Each
// gives 31 entries: 3 for text and binary, 15 for bit and number targets, and 13 for intervals,
// which makes 62 here. All eleven helper flags are passed as 0, and the other rows have a literal
// 0, so no exact numeric pair carries the helper base. The choices that set this group apart are
// SourceNumeric for the NUMERIC target and LeadingFractional for the single-field intervals; the
// integer sources use PrecisionScale and Leading in those places.
#define PLENTH_SQLTOC_NUMERIC_PAIRS(X)              \
    PLENTH_SQLTOC_EXACT_SOURCE(X, TDW_SQL_NUMERIC)  \
    PLENTH_SQLTOC_EXACT_SOURCE(X, TDW_SQL_DECIMAL)

// The integer sources.
#define PLENTH_SQLTOC_INTEGER_SOURCE(X, S, H5, H6, H7, H8, H9, H10, H11, H12, H13, H14, H15) \
    X(S, TDW_C_CHAR, TargetLength, 0, 1)                                                       \
    X(S, TDW_C_WCHAR, LengthTargetEncoding, 0, 1)                                              \
    X(S, TDW_C_BINARY, TargetLength, 0, 1)                                                     \
    PLENTH_SQLTOC_NUMBER_NUMBER_TARGETS(X, S, PrecisionScale, H5, H6, H7, H8, H9, H10, H11,   \
                                        H12, H13, H14, H15)                                    \
    PLENTH_SQLTOC_NUMBER_INTERVAL_TARGETS(X, S, Leading)
// The eleven flags are positional: STINYINT, UTINYINT, TINYINT, SBIGINT, UBIGINT, SSHORT, USHORT,
// SHORT, SLONG, ULONG, LONG. A flag is 1 where the source type has values outside the target's
// range, with TINYINT counted as unsigned and SHORT and LONG as signed. For UINTEGER the SLONG
// flag is 1, since 3000000000 is above 2147483647, while SBIGINT and ULONG are 0. For STINYINT the
// ULONG flag is 1 although the target is wider, because -1 does not fit. Swapping two flags still
// expands without complaint, so check a new row target by target.
#define PLENTH_SQLTOC_INTEGER_PAIRS(X)                                                 \
    PLENTH_SQLTOC_INTEGER_SOURCE(X, TDW_SQL_STINYINT, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0) \
    PLENTH_SQLTOC_INTEGER_SOURCE(X, TDW_SQL_UTINYINT, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) \
    PLENTH_SQLTOC_INTEGER_SOURCE(X, TDW_SQL_SSMALLINT, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0) \
    PLENTH_SQLTOC_INTEGER_SOURCE(X, TDW_SQL_USMALLINT, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0) \
    PLENTH_SQLTOC_INTEGER_SOURCE(X, TDW_SQL_SINTEGER, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0) \
    PLENTH_SQLTOC_INTEGER_SOURCE(X, TDW_SQL_UINTEGER, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1) \
    PLENTH_SQLTOC_INTEGER_SOURCE(X, TDW_SQL_SBIGINT, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1)  \
    PLENTH_SQLTOC_INTEGER_SOURCE(X, TDW_SQL_UBIGINT, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1)

// The approximate numeric sources.
#define PLENTH_SQLTOC_APPROX_SOURCE(X, S)                                                      \
    X(S, TDW_C_CHAR, None, 0, 1)                                                               \
    X(S, TDW_C_WCHAR, TargetEncoding, 0, 1)                                                    \
    X(S, TDW_C_BINARY, TargetLength, 0, 1)                                                     \
    PLENTH_SQLTOC_NUMBER_NUMBER_TARGETS(X, S, PrecisionScale, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) \
    PLENTH_SQLTOC_NUMBER_INTERVAL_TARGETS(X, S, LeadingFractional)
// REAL, FLOAT and DOUBLE share one per-source macro and give 31 entries each, 93 in all. The
// member sets mix the two other number groups: PrecisionScale for the NUMERIC target, as for
// integers, and LeadingFractional for single-field intervals, as for exact numerics, since these
// values can have a fraction. The helper flags are all 0 here, so the range rule seen in the
// integer rows does not carry over: a DOUBLE of 1e10 is outside a 32-bit SLONG, yet that pair is
// still marked 0. Read a 0 as "no helper base", not as "every value fits".
#define PLENTH_SQLTOC_APPROX_PAIRS(X)            \
    PLENTH_SQLTOC_APPROX_SOURCE(X, TDW_SQL_REAL)  \
    PLENTH_SQLTOC_APPROX_SOURCE(X, TDW_SQL_FLOAT) \
    PLENTH_SQLTOC_APPROX_SOURCE(X, TDW_SQL_DOUBLE)

// Joins the three number groups, so both full lists below take them as one: 62 exact, 248 integer
// and 93 approximate entries, 403 in all from thirteen sources with 31 targets each. X is handed
// down by name and is applied when the innermost rows are expanded. Nothing stands between one row
// and the next, neither comma nor semicolon, so the X a caller supplies must bring its own
// separator or terminator. A new number source goes into one of the three groups; from there it
// reaches both full lists without a change here.
#define PLENTH_SQLTOC_NUMBER_SOURCE_PAIRS(X) \
    PLENTH_SQLTOC_NUMERIC_PAIRS(X)           \
    PLENTH_SQLTOC_INTEGER_PAIRS(X)           \
    PLENTH_SQLTOC_APPROX_PAIRS(X)

// These sixteen rows are written out because the three sources do not share a pattern. DATE has no
// pair with the TIME target and TIME none with the DATE target, while both reach TIMESTAMP and
// TIMESTAMP reaches all three. SourceFractional appears where a TIME or TIMESTAMP source meets a
// date or time target; a DATE source has no fraction of a second, so its rows use None. The helper
// flag cannot be guessed by symmetry: TIME into TIME has 1, but DATE into DATE and TIMESTAMP into
// TIMESTAMP have 0, and DATE is the one source here whose CHAR pair has 1.
#define PLENTH_SQLTOC_DATETIME_SOURCE_PAIRS(X)                              \
    X(TDW_SQL_TYPE_DATE, TDW_C_CHAR, None, 1, 1)                            \
    X(TDW_SQL_TYPE_DATE, TDW_C_WCHAR, TargetEncoding, 0, 1)                 \
    X(TDW_SQL_TYPE_DATE, TDW_C_BINARY, TargetLength, 0, 1)                  \
    X(TDW_SQL_TYPE_DATE, TDW_C_TYPE_DATE, None, 0, 1)                       \
    X(TDW_SQL_TYPE_DATE, TDW_C_TYPE_TIMESTAMP, None, 1, 1)                  \
    X(TDW_SQL_TYPE_TIME, TDW_C_CHAR, DateTimeText, 0, 1)                    \
    X(TDW_SQL_TYPE_TIME, TDW_C_WCHAR, WideTimeText, 0, 1)                   \
    X(TDW_SQL_TYPE_TIME, TDW_C_BINARY, TargetLength, 0, 1)                  \
    X(TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIME, SourceFractional, 1, 1)           \
    X(TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIMESTAMP, SourceFractional, 1, 1)      \
    X(TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR, DateTimeText, 0, 1)               \
    X(TDW_SQL_TYPE_TIMESTAMP, TDW_C_WCHAR, WideTimestampText, 0, 1)         \
    X(TDW_SQL_TYPE_TIMESTAMP, TDW_C_BINARY, TargetLength, 0, 1)             \
    X(TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_DATE, SourceFractional, 1, 1)      \
    X(TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIME, SourceFractional, 1, 1)      \
    X(TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP, SourceFractional, 0, 1)

// Interval sources: every pair but SQL_C_BINARY carries the helper base (the
// text pairs' Convert also takes the padding flag).
#define PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS(X, S)   \
    X(S, TDW_C_CHAR, IntervalText, 1, 1)            \
    X(S, TDW_C_WCHAR, WideIntervalText, 1, 1)       \
    X(S, TDW_C_BINARY, TargetLength, 0, 1)
// The same for the four kinds with seconds, whose text shows the fraction.
#define PLENTH_SQLTOC_SECONDS_INTERVAL_TEXT_TARGETS(X, S) \
    X(S, TDW_C_CHAR, SecondsIntervalText, 1, 1)           \
    X(S, TDW_C_WCHAR, WideSecondsIntervalText, 1, 1)      \
    X(S, TDW_C_BINARY, TargetLength, 0, 1)
// The one-field kinds to SQL_C_NUMERIC and the integers (M: the NUMERIC
// member set; TINY: whether SQL_C_TINYINT is registered).
#define PLENTH_SQLTOC_INTERVAL_NUMBER_TARGETS(X, S, M, TINY) \
    X(S, TDW_C_NUMERIC, M, 1, 1)                             \
    X(S, TDW_C_STINYINT, TargetLength, 1, 1)                 \
    X(S, TDW_C_UTINYINT, TargetLength, 1, 1)                 \
    X(S, TDW_C_TINYINT, TargetLength, 1, TINY)               \
    X(S, TDW_C_SBIGINT, TargetLength, 1, 1)                  \
    X(S, TDW_C_UBIGINT, TargetLength, 1, 1)                  \
    X(S, TDW_C_SSHORT, TargetLength, 1, 1)                   \
    X(S, TDW_C_USHORT, TargetLength, 1, 1)                   \
    X(S, TDW_C_SHORT, TargetLength, 1, 1)                    \
    X(S, TDW_C_SLONG, TargetLength, 1, 1)                    \
    X(S, TDW_C_ULONG, TargetLength, 1, 1)                    \
    X(S, TDW_C_LONG, TargetLength, 1, 1)
// Ten of the thirteen interval targets: the kinds made of days, hours, minutes and seconds. Units
// within this family have a fixed ratio, so 2 days can be given as 48 hours, but a month has no
// fixed number of days, which is why MONTH, YEAR and YEAR_TO_MONTH are kept apart in the next
// macro. The ten day-time sources below each expand this list, giving 100 entries, among them the
// pairs whose source and target are the same kind. All rows use IntervalLeading and the helper
// base, so a row that needs something else for one source cannot be expressed here.
#define PLENTH_SQLTOC_INTERVAL_DAYTIME_TARGETS(X, S)             \
    X(S, TDW_C_INTERVAL_DAY, IntervalLeading, 1, 1)              \
    X(S, TDW_C_INTERVAL_DAY_TO_HOUR, IntervalLeading, 1, 1)      \
    X(S, TDW_C_INTERVAL_DAY_TO_MINUTE, IntervalLeading, 1, 1)    \
    X(S, TDW_C_INTERVAL_DAY_TO_SECOND, IntervalLeading, 1, 1)    \
    X(S, TDW_C_INTERVAL_HOUR, IntervalLeading, 1, 1)             \
    X(S, TDW_C_INTERVAL_HOUR_TO_MINUTE, IntervalLeading, 1, 1)   \
    X(S, TDW_C_INTERVAL_HOUR_TO_SECOND, IntervalLeading, 1, 1)   \
    X(S, TDW_C_INTERVAL_MINUTE, IntervalLeading, 1, 1)           \
    X(S, TDW_C_INTERVAL_MINUTE_TO_SECOND, IntervalLeading, 1, 1) \
    X(S, TDW_C_INTERVAL_SECOND, IntervalLeading, 1, 1)
// The other interval family, tied together by the fixed ratio of 12 months to a year. Its three
// targets and the ten day-time ones make up all thirteen without overlap, and no interval source
// expands both lists, so a cross-family pair such as DAY into MONTH has no entry. This differs
// from the character, bit and number sources, which list all thirteen. MONTH, YEAR and
// YEAR_TO_MONTH are the sources that expand this list, for nine entries. Adding it to a day-time
// source would create pairs that have no exact answer.
#define PLENTH_SQLTOC_INTERVAL_YEARMONTH_TARGETS(X, S)        \
    X(S, TDW_C_INTERVAL_MONTH, IntervalLeading, 1, 1)         \
    X(S, TDW_C_INTERVAL_YEAR, IntervalLeading, 1, 1)          \
    X(S, TDW_C_INTERVAL_YEAR_TO_MONTH, IntervalLeading, 1, 1)
// TEXT: PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS, or its seconds form for the kinds
// with seconds.
#define PLENTH_SQLTOC_INTERVAL_DAYTIME_SINGLE(X, S, M, TINY, TEXT) \
    TEXT(X, S)                                                     \
    PLENTH_SQLTOC_INTERVAL_NUMBER_TARGETS(X, S, M, TINY)           \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_TARGETS(X, S)
// For sources with more than one field, such as 3 days 4 hours. They have no number targets, so
// unlike the single-field macro this one takes no M or TINY, and each source gives 13 entries (3
// text and binary, 10 day-time) where a single-field source gives 25. TEXT must be the bare name
// of a function-like macro taking (X, S): it is substituted first and then expanded when the
// preprocessor scans the line again and finds the parentheses after it. Passing an already called
// macro, with its own arguments, would break that.
#define PLENTH_SQLTOC_INTERVAL_DAYTIME_MULTI(X, S, TEXT) \
    TEXT(X, S)                                           \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_TARGETS(X, S)
// Three choices vary by source. TEXT is the seconds form for DAY_TO_SECOND, HOUR_TO_SECOND,
// MINUTE_TO_SECOND and SECOND; M is SecondNumeric for SECOND and IntervalNumeric for the other
// one-field kinds; TINY is 0 for MINUTE alone. That 0 travels down to the row
// X(TDW_SQL_INTERVAL_MINUTE, TDW_C_TINYINT, TargetLength, 1, 0), so the pair stays in the list but
// is marked as not registered. The year-month sources spell out their parts, and YEAR_TO_MONTH
// leaves out the number targets because it has two fields. The total is 220 entries: 100 single
// day-time, 78 multi-field day-time and 42 year-month.
#define PLENTH_SQLTOC_INTERVAL_SOURCE_PAIRS(X)                                                \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_SINGLE(X, TDW_SQL_INTERVAL_DAY, IntervalNumeric, 1,       \
                                          PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS)               \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_MULTI(X, TDW_SQL_INTERVAL_DAY_TO_HOUR,                    \
                                         PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS)                \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_MULTI(X, TDW_SQL_INTERVAL_DAY_TO_MINUTE,                  \
                                         PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS)                \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_MULTI(X, TDW_SQL_INTERVAL_DAY_TO_SECOND,                  \
                                         PLENTH_SQLTOC_SECONDS_INTERVAL_TEXT_TARGETS)        \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_SINGLE(X, TDW_SQL_INTERVAL_HOUR, IntervalNumeric, 1,      \
                                          PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS)               \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_MULTI(X, TDW_SQL_INTERVAL_HOUR_TO_MINUTE,                 \
                                         PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS)                \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_MULTI(X, TDW_SQL_INTERVAL_HOUR_TO_SECOND,                 \
                                         PLENTH_SQLTOC_SECONDS_INTERVAL_TEXT_TARGETS)        \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_SINGLE(X, TDW_SQL_INTERVAL_MINUTE, IntervalNumeric, 0,    \
                                          PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS)               \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_MULTI(X, TDW_SQL_INTERVAL_MINUTE_TO_SECOND,               \
                                         PLENTH_SQLTOC_SECONDS_INTERVAL_TEXT_TARGETS)        \
    PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS(X, TDW_SQL_INTERVAL_MONTH)                           \
    PLENTH_SQLTOC_INTERVAL_NUMBER_TARGETS(X, TDW_SQL_INTERVAL_MONTH, IntervalNumeric, 1)     \
    PLENTH_SQLTOC_INTERVAL_YEARMONTH_TARGETS(X, TDW_SQL_INTERVAL_MONTH)                      \
    PLENTH_SQLTOC_INTERVAL_DAYTIME_SINGLE(X, TDW_SQL_INTERVAL_SECOND, SecondNumeric, 1,      \
                                          PLENTH_SQLTOC_SECONDS_INTERVAL_TEXT_TARGETS)       \
    PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS(X, TDW_SQL_INTERVAL_YEAR)                         \
    PLENTH_SQLTOC_INTERVAL_NUMBER_TARGETS(X, TDW_SQL_INTERVAL_YEAR, IntervalNumeric, 1)   \
    PLENTH_SQLTOC_INTERVAL_YEARMONTH_TARGETS(X, TDW_SQL_INTERVAL_YEAR)                    \
    PLENTH_SQLTOC_INTERVAL_TEXT_TARGETS(X, TDW_SQL_INTERVAL_YEAR_TO_MONTH)                \
    PLENTH_SQLTOC_INTERVAL_YEARMONTH_TARGETS(X, TDW_SQL_INTERVAL_YEAR_TO_MONTH)

// The whole matrix.
#define PLENTH_SQLTOC_ALL_PAIRS(X)            \
    PLENTH_SQLTOC_CHAR_PAIRS(X)               \
    PLENTH_SQLTOC_BIT_PAIRS(X)                \
    PLENTH_SQLTOC_BINARY_PAIRS(X)             \
    PLENTH_SQLTOC_NUMBER_SOURCE_PAIRS(X)      \
    PLENTH_SQLTOC_DATETIME_SOURCE_PAIRS(X)    \
    PLENTH_SQLTOC_INTERVAL_SOURCE_PAIRS(X)    \
    PLENTH_SQLTOC_GUID_PAIRS(X)

// The pairs whose functors are built: the whole matrix.
#define PLENTH_SQLTOC_BUILT_PAIRS(X)          \
    PLENTH_SQLTOC_CHAR_PAIRS(X)               \
    PLENTH_SQLTOC_BIT_PAIRS(X)                \
    PLENTH_SQLTOC_BINARY_PAIRS(X)             \
    PLENTH_SQLTOC_GUID_PAIRS(X)               \
    PLENTH_SQLTOC_NUMBER_SOURCE_PAIRS(X)      \
    PLENTH_SQLTOC_DATETIME_SOURCE_PAIRS(X)    \
    PLENTH_SQLTOC_INTERVAL_SOURCE_PAIRS(X)

// The twelve character-to-character cells, served by CharToCharIdentEncCvtFunctor
// and CharToFromWCharCvtFunctor (chosen by encodings); Y(S, T).
#define PLENTH_SQLTOC_CHAR_TO_CHAR_CELLS(Y)                                          \
    Y(TDW_SQL_CHAR, TDW_C_CHAR) Y(TDW_SQL_CHAR, TDW_C_WCHAR)                         \
    Y(TDW_SQL_VARCHAR, TDW_C_CHAR) Y(TDW_SQL_VARCHAR, TDW_C_WCHAR)                   \
    Y(TDW_SQL_LONGVARCHAR, TDW_C_CHAR) Y(TDW_SQL_LONGVARCHAR, TDW_C_WCHAR)           \
    Y(TDW_SQL_WCHAR, TDW_C_CHAR) Y(TDW_SQL_WCHAR, TDW_C_WCHAR)                       \
    Y(TDW_SQL_WVARCHAR, TDW_C_CHAR) Y(TDW_SQL_WVARCHAR, TDW_C_WCHAR)                 \
    Y(TDW_SQL_WLONGVARCHAR, TDW_C_CHAR) Y(TDW_SQL_WLONGVARCHAR, TDW_C_WCHAR)

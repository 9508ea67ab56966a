// The TDW type numbers beside the ODBC codes of unixODBC's headers.
#pragma once

#include <cstddef>

#include <sql.h>
#include <sqlext.h>

#include "TypedDataWrapper/TDWType.h"

namespace tdw_test {

using Talvik::Support::TDWType;

// One row per TDW type: the enumerator, its fixed number, the ODBC code it
// stands for as unixODBC defines it, and that code as a number.
struct TypeRow {
    TDWType type;
    // Written out as a literal beside the enumerator, so that inserting or moving an enumerator
    // stops the build instead of silently renumbering the types.
    int number;
    // Taken from the ODBC headers' macro, while the next field repeats the value by hand;
    // RowsMatch compares the two.
    int odbc;
    int code;
    // Needed because one ODBC code such as SQL_INTEGER serves two TDW types, 55 with true and 56
    // with false. All other rows carry true, even unsigned C types like TDW_C_UTINYINT, so the
    // flag says nothing in kCTypes.
    bool isSigned;  // SQL integer types: the signedness the number stands for
};

// Both macros qualify the enumerator and differ only in the signedness they fill in. They are
// undefined after the tables so that they don't reach the files that include this header.
#define TDW_ROW(t, n, o, c) {Talvik::Support::t, n, o, c, true}
#define TDW_ROWU(t, n, o, c) {Talvik::Support::t, n, o, c, false}

// A row's index is its TDW number, so rows must stay in this order without gaps. The ODBC codes
// follow no such order. The table is constexpr so that the checks below can read it at compile
// time.
constexpr TypeRow kCTypes[] = {
    TDW_ROW(TDW_C_CHAR, 0, SQL_C_CHAR, 1),
    TDW_ROW(TDW_C_BIT, 1, SQL_C_BIT, -7),
    TDW_ROW(TDW_C_WCHAR, 2, SQL_C_WCHAR, -8),
    TDW_ROW(TDW_C_BINARY, 3, SQL_C_BINARY, -2),
    TDW_ROW(TDW_C_NUMERIC, 4, SQL_C_NUMERIC, 2),
    TDW_ROW(TDW_C_STINYINT, 5, SQL_C_STINYINT, -26),
    TDW_ROW(TDW_C_UTINYINT, 6, SQL_C_UTINYINT, -28),
    TDW_ROW(TDW_C_TINYINT, 7, SQL_C_TINYINT, -6),
    TDW_ROW(TDW_C_SBIGINT, 8, SQL_C_SBIGINT, -25),
    TDW_ROW(TDW_C_UBIGINT, 9, SQL_C_UBIGINT, -27),
    TDW_ROW(TDW_C_SSHORT, 10, SQL_C_SSHORT, -15),
    TDW_ROW(TDW_C_USHORT, 11, SQL_C_USHORT, -17),
    TDW_ROW(TDW_C_SHORT, 12, SQL_C_SHORT, 5),
    TDW_ROW(TDW_C_SLONG, 13, SQL_C_SLONG, -16),
    TDW_ROW(TDW_C_ULONG, 14, SQL_C_ULONG, -18),
    TDW_ROW(TDW_C_LONG, 15, SQL_C_LONG, 4),
    TDW_ROW(TDW_C_FLOAT, 16, SQL_C_FLOAT, 7),
    TDW_ROW(TDW_C_DOUBLE, 17, SQL_C_DOUBLE, 8),
    TDW_ROW(TDW_C_TYPE_DATE, 18, SQL_C_TYPE_DATE, 91),
    TDW_ROW(TDW_C_TYPE_TIME, 19, SQL_C_TYPE_TIME, 92),
    TDW_ROW(TDW_C_TYPE_TIMESTAMP, 20, SQL_C_TYPE_TIMESTAMP, 93),
    TDW_ROW(TDW_C_INTERVAL_DAY, 21, SQL_C_INTERVAL_DAY, 103),
    TDW_ROW(TDW_C_INTERVAL_DAY_TO_HOUR, 22, SQL_C_INTERVAL_DAY_TO_HOUR, 108),
    TDW_ROW(TDW_C_INTERVAL_DAY_TO_MINUTE, 23, SQL_C_INTERVAL_DAY_TO_MINUTE, 109),
    TDW_ROW(TDW_C_INTERVAL_DAY_TO_SECOND, 24, SQL_C_INTERVAL_DAY_TO_SECOND, 110),
    TDW_ROW(TDW_C_INTERVAL_HOUR, 25, SQL_C_INTERVAL_HOUR, 104),
    TDW_ROW(TDW_C_INTERVAL_HOUR_TO_MINUTE, 26, SQL_C_INTERVAL_HOUR_TO_MINUTE, 111),
    TDW_ROW(TDW_C_INTERVAL_HOUR_TO_SECOND, 27, SQL_C_INTERVAL_HOUR_TO_SECOND, 112),
    TDW_ROW(TDW_C_INTERVAL_MINUTE, 28, SQL_C_INTERVAL_MINUTE, 105),
    TDW_ROW(TDW_C_INTERVAL_MINUTE_TO_SECOND, 29, SQL_C_INTERVAL_MINUTE_TO_SECOND, 113),
    TDW_ROW(TDW_C_INTERVAL_MONTH, 30, SQL_C_INTERVAL_MONTH, 102),
    TDW_ROW(TDW_C_INTERVAL_SECOND, 31, SQL_C_INTERVAL_SECOND, 106),
    TDW_ROW(TDW_C_INTERVAL_YEAR, 32, SQL_C_INTERVAL_YEAR, 101),
    TDW_ROW(TDW_C_INTERVAL_YEAR_TO_MONTH, 33, SQL_C_INTERVAL_YEAR_TO_MONTH, 107),
    TDW_ROW(TDW_C_GUID, 34, SQL_C_GUID, -11),
    TDW_ROW(TDW_C_DEFAULT, 35, SQL_C_DEFAULT, 99),
};

// Here the number is the index plus 39: TDW_SQL_BIT at index 6 is 45. The four integer codes
// appear twice in a row, signed first. The type tests also walk this table at run time, so a new
// row is tested there as well.
constexpr TypeRow kSqlTypes[] = {
    TDW_ROW(TDW_SQL_CHAR, 39, SQL_CHAR, 1),
    TDW_ROW(TDW_SQL_VARCHAR, 40, SQL_VARCHAR, 12),
    TDW_ROW(TDW_SQL_LONGVARCHAR, 41, SQL_LONGVARCHAR, -1),
    TDW_ROW(TDW_SQL_WCHAR, 42, SQL_WCHAR, -8),
    TDW_ROW(TDW_SQL_WVARCHAR, 43, SQL_WVARCHAR, -9),
    TDW_ROW(TDW_SQL_WLONGVARCHAR, 44, SQL_WLONGVARCHAR, -10),
    TDW_ROW(TDW_SQL_BIT, 45, SQL_BIT, -7),
    TDW_ROW(TDW_SQL_BINARY, 46, SQL_BINARY, -2),
    TDW_ROW(TDW_SQL_VARBINARY, 47, SQL_VARBINARY, -3),
    TDW_ROW(TDW_SQL_LONGVARBINARY, 48, SQL_LONGVARBINARY, -4),
    TDW_ROW(TDW_SQL_NUMERIC, 49, SQL_NUMERIC, 2),
    TDW_ROW(TDW_SQL_DECIMAL, 50, SQL_DECIMAL, 3),
    TDW_ROW(TDW_SQL_STINYINT, 51, SQL_TINYINT, -6),
    TDW_ROWU(TDW_SQL_UTINYINT, 52, SQL_TINYINT, -6),
    TDW_ROW(TDW_SQL_SSMALLINT, 53, SQL_SMALLINT, 5),
    TDW_ROWU(TDW_SQL_USMALLINT, 54, SQL_SMALLINT, 5),
    TDW_ROW(TDW_SQL_SINTEGER, 55, SQL_INTEGER, 4),
    TDW_ROWU(TDW_SQL_UINTEGER, 56, SQL_INTEGER, 4),
    TDW_ROW(TDW_SQL_SBIGINT, 57, SQL_BIGINT, -5),
    TDW_ROWU(TDW_SQL_UBIGINT, 58, SQL_BIGINT, -5),
    TDW_ROW(TDW_SQL_REAL, 59, SQL_REAL, 7),
    TDW_ROW(TDW_SQL_FLOAT, 60, SQL_FLOAT, 6),
    TDW_ROW(TDW_SQL_DOUBLE, 61, SQL_DOUBLE, 8),
    TDW_ROW(TDW_SQL_TYPE_DATE, 62, SQL_TYPE_DATE, 91),
    TDW_ROW(TDW_SQL_TYPE_TIME, 63, SQL_TYPE_TIME, 92),
    TDW_ROW(TDW_SQL_TYPE_TIMESTAMP, 64, SQL_TYPE_TIMESTAMP, 93),
    TDW_ROW(TDW_SQL_INTERVAL_DAY, 65, SQL_INTERVAL_DAY, 103),
    TDW_ROW(TDW_SQL_INTERVAL_DAY_TO_HOUR, 66, SQL_INTERVAL_DAY_TO_HOUR, 108),
    TDW_ROW(TDW_SQL_INTERVAL_DAY_TO_MINUTE, 67, SQL_INTERVAL_DAY_TO_MINUTE, 109),
    TDW_ROW(TDW_SQL_INTERVAL_DAY_TO_SECOND, 68, SQL_INTERVAL_DAY_TO_SECOND, 110),
    TDW_ROW(TDW_SQL_INTERVAL_HOUR, 69, SQL_INTERVAL_HOUR, 104),
    TDW_ROW(TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 70, SQL_INTERVAL_HOUR_TO_MINUTE, 111),
    TDW_ROW(TDW_SQL_INTERVAL_HOUR_TO_SECOND, 71, SQL_INTERVAL_HOUR_TO_SECOND, 112),
    TDW_ROW(TDW_SQL_INTERVAL_MINUTE, 72, SQL_INTERVAL_MINUTE, 105),
    TDW_ROW(TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 73, SQL_INTERVAL_MINUTE_TO_SECOND, 113),
    TDW_ROW(TDW_SQL_INTERVAL_MONTH, 74, SQL_INTERVAL_MONTH, 102),
    TDW_ROW(TDW_SQL_INTERVAL_SECOND, 75, SQL_INTERVAL_SECOND, 106),
    TDW_ROW(TDW_SQL_INTERVAL_YEAR, 76, SQL_INTERVAL_YEAR, 101),
    TDW_ROW(TDW_SQL_INTERVAL_YEAR_TO_MONTH, 77, SQL_INTERVAL_YEAR_TO_MONTH, 107),
    TDW_ROW(TDW_SQL_GUID, 78, SQL_GUID, -11),
};

#undef TDW_ROW
#undef TDW_ROWU

// Taking the array by reference lets N be deduced from the table, so the loop can't run past it or
// stop short.
template <size_t N>
constexpr bool RowsMatch(const TypeRow (&rows)[N], int firstNumber)
{
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<int>(rows[i].type) != rows[i].number) return false;
        // The check before this one compares each row only with itself. This one ties the row to
        // its place, so a row that is left out or swapped is found even when its own number is
        // right.
        if (rows[i].number != firstNumber + static_cast<int>(i)) return false;
        // Fails when the ODBC headers in use define a code differently from the literal in the
        // row.
        if (rows[i].odbc != rows[i].code) return false;
    }
    return true;
}

// Every number in order, none left out, and every ODBC code as unixODBC has it.
static_assert(RowsMatch(kCTypes, 0), "C type numbers or their ODBC codes");
static_assert(RowsMatch(kSqlTypes, 39), "SQL type numbers or their ODBC codes");
// RowsMatch accepts a table that merely ends too early, so the row count is checked apart: 36 rows
// cover 0 to 35, and 40 rows from 39 cover up to 78.
static_assert(sizeof(kCTypes) / sizeof(kCTypes[0]) == 36, "36 standard C types");
static_assert(sizeof(kSqlTypes) / sizeof(kSqlTypes[0]) == 40, "40 SQL types");
// These enumerators have no row in the tables, so their numbers are pinned here: 36 and 37 follow
// the last C row, 79 and 80 the last SQL row.
static_assert(Talvik::Support::TDW_C_XML == 36 && Talvik::Support::TDW_C_CUSTOM == 37, "");
static_assert(Talvik::Support::TDW_SQL_NOTYPE == 79 && Talvik::Support::TDW_SQL_CUSTOM == 80, "");
// The old datetime codes share the numbers of the new ones.
static_assert(SQL_DATE == 9 && SQL_TIME == 10 && SQL_TIMESTAMP == 11, "");
static_assert(SQL_C_DATE == 9 && SQL_C_TIME == 10 && SQL_C_TIMESTAMP == 11, "");
// Together with the lines above, this shows that 9 is both SQL_DATE and SQL_DATETIME, and 10 both
// SQL_TIME and SQL_INTERVAL. The number alone doesn't tell a concise code from a verbose one, and
// a switch can't have a case for both.
static_assert(SQL_DATETIME == 9 && SQL_INTERVAL == 10, "");
// Pins the storage size, which would otherwise be free to change with the enumeration's underlying
// type.
static_assert(sizeof(Talvik::Support::TDWType) == 4, "32-bit enumeration");

}  // namespace tdw_test

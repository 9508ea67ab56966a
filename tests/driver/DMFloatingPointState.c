/* The application's floating-point state across the fetch of doubles and
 * floats through unixODBC: values whose reading raises exceptions inside the
 * driver (inexact texts, NaN, infinities, a float8 beyond a float's range,
 * subnormals, a text beyond a double's) fetched by SQLGetData and by a bound
 * column. With FE_INVALID, FE_DIVBYZERO and FE_OVERFLOW trapped, no trap
 * fires (the process would end) and the traps stay as they were; with no
 * trap, the caller's own flags come back alone. The SSE register is compared
 * whole and, on x86, the x87 control word and flags separately, since the
 * two units keep their flags apart.
 * Usage: dm_fp_state DRIVER.so MESSAGES_DIR (under with_gateway.sh). */
#define _GNU_SOURCE
#include <fenv.h>
#include <stdint.h>

#include "DMSession.h"

#if defined(__x86_64__) || defined(__i386__)
#define HAS_X87 1
#endif

typedef struct {
    int traps;
    int flags;
#ifdef HAS_X87
    uint32_t mxcsr;
    uint16_t x87Control;
    uint16_t x87Flags;
#endif
} FpState;

static FpState ReadState(void)
{
    FpState s;
    memset(&s, 0, sizeof s);
    s.traps = fegetexcept();
    s.flags = fetestexcept(FE_ALL_EXCEPT);
#ifdef HAS_X87
    uint16_t status;
    __asm__ volatile("stmxcsr %0\n\tfnstcw %1\n\tfnstsw %2" : "=m"(s.mxcsr), "=m"(s.x87Control), "=m"(status));
    s.x87Flags = (uint16_t)(status & 0x3f);
#endif
    return s;
}

static void CheckSame(const FpState* in_before, const char* in_road)
{
    const FpState after = ReadState();
    CHECK(after.traps == in_before->traps, "%s: traps %#x, were %#x", in_road, after.traps, in_before->traps);
    CHECK(after.flags == in_before->flags, "%s: flags %#x, were %#x", in_road, after.flags, in_before->flags);
#ifdef HAS_X87
    CHECK(after.mxcsr == in_before->mxcsr, "%s: MXCSR %#x, was %#x", in_road, after.mxcsr, in_before->mxcsr);
    CHECK(after.x87Control == in_before->x87Control, "%s: x87 control %#x, was %#x", in_road, after.x87Control,
          in_before->x87Control);
    CHECK(after.x87Flags == in_before->x87Flags, "%s: x87 flags %#x, were %#x", in_road, after.x87Flags,
          in_before->x87Flags);
#endif
}

enum { ROWS = 8 };

/* Every cell of the column as in_ctype, by SQLGetData or (in_bound) by a
 * bound column: each answers a value or 22003, none anything else. */
static void ReadColumn(SQLHDBC dbc, const char* in_column, SQLSMALLINT in_ctype, int in_bound, const char* in_road)
{
    char sql[96];
    snprintf(sql, sizeof sql, "select %s from fp_values order by i", in_column);
    SQLHSTMT stmt = NewStatement(dbc);
    unsigned char buf[8];
    SQLLEN ind = 0;
    if (in_bound)
        SQLBindCol(stmt, 1, in_ctype, buf, sizeof buf, &ind);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: %s rc %d %s", in_road, sql, rc, Why(SQL_HANDLE_STMT, stmt));
    int rows = 0, values = 0;
    while (SQL_SUCCEEDED(rc)) {
        rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        ++rows;
        if (!in_bound && SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, in_ctype, buf, sizeof buf, &ind);
        if (SQL_SUCCEEDED(rc)) {
            ++values;
        } else {
            CHECK(rc == SQL_ERROR && StatementHasState(stmt, "22003"), "%s: %s row %d rc %d %s", in_road, in_column,
                  rows, rc, Why(SQL_HANDLE_STMT, stmt));
            rc = SQL_SUCCESS;
        }
    }
    CHECK(rows == ROWS, "%s: %s %d rows", in_road, in_column, rows);
    CHECK(values > 0, "%s: %s no value", in_road, in_column);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void ReadAll(SQLHDBC dbc, const char* in_case)
{
    static const char* const columns[] = {"f", "s"};
    static const SQLSMALLINT types[] = {SQL_C_DOUBLE, SQL_C_FLOAT};
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 2; ++t)
            for (int bound = 0; bound < 2; ++bound) {
                char road[96];
                snprintf(road, sizeof road, "%s, %s as %s %s", in_case, columns[c],
                         types[t] == SQL_C_DOUBLE ? "SQL_C_DOUBLE" : "SQL_C_FLOAT", bound ? "bound" : "by SQLGetData");
                const FpState before = ReadState();
                ReadColumn(dbc, columns[c], types[t], bound, road);
                CheckSame(&before, road);
            }
}

int main(int argc, char** argv)
{
    char conn[512];
    SQLHENV env = StartSession(argc, argv, conn, sizeof conn);
    if (!env)
        return 1;
    SQLHDBC dbc = ConnectTo(env, conn, "");
    SQLHSTMT stmt = NewStatement(dbc);
    const char* load =
        "create temporary table fp_values (i int primary key, f float8, s text);"
        "insert into fp_values values (1, 0.1, '0.1'), (2, 'NaN', 'NaN'), (3, 'Infinity', '-Infinity'),"
        "(4, 1e300, '1e300'), (5, 4.9e-324, '4.9e-324'), (6, 1e-310, '2.5e-320'), (7, -1e-40, '1e400'),"
        "(8, 123456.789, '-1e-400')";
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)load, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "load rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    volatile double one = 1.0, three = 3.0, tiny = 1e-300;
    volatile double sink;

    /* Traps on, the caller's inexact flag raised (by SSE alone). */
    feclearexcept(FE_ALL_EXCEPT);
    sink = one / three;
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    ReadAll(dbc, "traps");
    fedisableexcept(FE_ALL_EXCEPT);

    /* No trap: the caller's SSE underflow and x87 division by zero, which
     * the driver's own flags must not join. */
    feclearexcept(FE_ALL_EXCEPT);
    sink = tiny * tiny;
#ifdef HAS_X87
    volatile long double zero = 0.0L;
    volatile long double quotient = 1.0L / zero;
    (void)quotient;
#endif
    ReadAll(dbc, "no trap");
    feclearexcept(FE_ALL_EXCEPT);
    (void)sink;

    EndConnection(dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

/* Numbers as the server sent them, through unixODBC against PostgreSQL
 * behind the start-up gateway: the same texts in a float8, a numeric and a
 * text column, fetched as SQL_C_DOUBLE and SQL_C_FLOAT by SQLGetData and by
 * bound rowsets, against the C library's correctly rounded readers in the C
 * locale. The texts: random doubles of 9 to 25 digits, subnormals, texts
 * beside the half-way points of doubles and of floats, and the range's ends.
 * A float8 holds the nearest double (a float is that double narrowed); a
 * numeric or a text holds the decimal value itself (a float is rounded once
 * from it). Beyond the C type's range: 22003 (for a float from a numeric or
 * a text, where it rounds to infinity); below it: zero of the value's sign
 * (a numeric zero is +0).
 * Usage: dm_number_values DRIVER.so MESSAGES_DIR (under with_gateway.sh). */
#define _GNU_SOURCE
#include <float.h>
#include <locale.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];
static locale_t g_c;

enum { MAX_TEXTS = 2600, TEXT_ROOM = 420, BATCH = 100, ROWSET = 64 };

static char g_texts[MAX_TEXTS][TEXT_ROOM];
static int g_count;

static uint64_t g_state = 0x9E3779B97F4A7C15ULL;
static uint64_t Next(void)
{
    g_state ^= g_state << 13;
    g_state ^= g_state >> 7;
    g_state ^= g_state << 17;
    return g_state;
}

static void Add(const char* in_text)
{
    if (g_count < MAX_TEXTS && strlen(in_text) < TEXT_ROOM)
        strcpy(g_texts[g_count++], in_text);
}

static double FromBits(uint64_t in_bits)
{
    double d;
    memcpy(&d, &in_bits, sizeof d);
    return d;
}

static void AddPrinted(const char* in_format, int in_digits, double in_value)
{
    char text[TEXT_ROOM];
    snprintf(text, sizeof text, in_format, in_digits, in_value);
    Add(text);
}

static void MakeTexts(void)
{
    static const char* const fixed[] = {
        "0", "-0", "1", "-1", "0.1", "805044387840", "805044387840.0", "-805044387840",
        "2.16352469420472e-309", "-1.5e-320", "-2.5e-320", "4.9406564584124654e-324",
        "-4.9406564584124654e-324", "2.4703282292062328e-324", "2.2250738585072014e-308",
        "2.2250738585072011e-308", "-2.2250738585072014e-308", "1.7976931348623157e308",
        "-1.7976931348623157e308", "1e-400", "-1e-400", "-1e-50", "1e-50", "1.4e-45", "-1.4e-45",
        "7e-46", "3.4028234663852886e38", "3.4028235e38", "3.4028236e38", "-3.5e38", "1e39",
        "3.4028235677973366e38", "-3.4028235677973366e38",
        /* 2^128 - 2^103, the midpoint of FLT_MAX and 2^128 (a tie, to even:
         * 2^128), and its neighbours. */
        "340282356779733661637539395458142568447", "340282356779733661637539395458142568448",
        "-340282356779733661637539395458142568449",
        "1.1754943508222875e-38", "1.1754942e-38", "9007199254740993", "1e23", "1e308", "1e-320"};
    for (size_t i = 0; i < sizeof fixed / sizeof fixed[0]; ++i)
        Add(fixed[i]);
    /* DBL_MAX written out (309 digits), and 300 nines. */
    AddPrinted("%.*f", 0, DBL_MAX);
    char nines[302];
    memset(nines, '9', 300);
    nines[300] = 0;
    Add(nines);
    nines[0] = '-';
    Add(nines);
    while (g_count < MAX_TEXTS) {
        const int kind = (int)(Next() % 6);
        uint64_t bits = Next() & 0x7FFFFFFFFFFFFFFFULL;
        if ((bits >> 52) == 0x7FF)
            continue;
        if (kind == 1)
            bits &= 0x000FFFFFFFFFFFFFULL; /* subnormal */
        const double x = FromBits(bits);
        const double sign = Next() % 2 ? -1.0 : 1.0;
        if (kind <= 1) {
            AddPrinted("%.*e", 8 + (int)(Next() % 17), sign * x);
        } else if (kind <= 3) {
            /* Beside the half-way point above x: exact in a long double. */
            const long double mid = ((long double)x + (long double)FromBits(bits + 1)) / 2;
            char text[TEXT_ROOM];
            snprintf(text, sizeof text, "%.*Le", 16 + (int)(Next() % 4), sign * mid);
            Add(text);
        } else {
            /* A float's half-way point (exact in a double), exact or nudged. */
            uint32_t f32 = (uint32_t)(Next() & 0x7FFFFFFFu);
            if ((f32 >> 23) >= 0xFE)
                continue;
            if (kind == 5)
                f32 &= 0x007FFFFFu;
            float f, g;
            const uint32_t g32 = f32 + 1;
            memcpy(&f, &f32, sizeof f);
            memcpy(&g, &g32, sizeof g);
            const double mid = ((double)f + (double)g) / 2;
            char text[TEXT_ROOM];
            snprintf(text, sizeof text, "%.*e", 115, sign * mid);
            char* e = strchr(text, 'e');
            const int nudge = (int)(Next() % 3);
            if (nudge && e) {
                /* Just above (append a far 1) or just below (lower the
                 * last non-zero digit, append nines). */
                char tail[16];
                snprintf(tail, sizeof tail, "%s", e);
                char* last = e - 1;
                while (*last == '0')
                    --last;
                if (nudge == 1) {
                    strcpy(e, "00000000000000000001");
                } else {
                    *last = (char)(*last - 1);
                    strcpy(e, "99999999999999999999");
                }
                strcat(text, tail);
            }
            Add(text);
        }
    }
}

/* What a cell gives: "22003", "null", or the value's bits. */
typedef struct {
    int outOfRange;
    int null;
    uint64_t bits;
} Want;

static int HasNonZeroDigit(const char* in_text)
{
    for (const char* p = in_text; *p && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '1' && *p <= '9')
            return 1;
    return 0;
}

/* Whether the float8 column holds the text: the server refuses a value
 * beyond the range or one that rounds to zero. */
static int Float8Holds(const char* in_text)
{
    const double d = strtod_l(in_text, NULL, g_c);
    return !isinf(d) && !(d == 0 && HasNonZeroDigit(in_text));
}

enum { COL_FLOAT8, COL_NUMERIC, COL_TEXT };
static const char* const k_columns[] = {"f", "n", "s"};

static Want Expected(int in_column, SQLSMALLINT in_ctype, const char* in_text)
{
    Want w = {0, 0, 0};
    if (in_column == COL_FLOAT8 && !Float8Holds(in_text)) {
        w.null = 1;
        return w;
    }
    const double d = strtod_l(in_text, NULL, g_c);
    const int exactZero = !HasNonZeroDigit(in_text);
    if (in_ctype == SQL_C_DOUBLE) {
        if (isinf(d)) {
            w.outOfRange = 1;
            return w;
        }
        double v = d;
        if (in_column == COL_NUMERIC && exactZero)
            v = 0.0;
        memcpy(&w.bits, &v, sizeof v);
        return w;
    }
    /* A float8 beyond FLT_MAX is out of range whatever it rounds to; a
     * numeric or a text is where its correctly rounded float is infinite
     * (from the midpoint of FLT_MAX and 2^128 on). */
    float v = in_column == COL_FLOAT8 ? (float)d : strtof_l(in_text, NULL, g_c);
    if (in_column == COL_FLOAT8 ? fabs(d) > FLT_MAX : isinf(v)) {
        w.outOfRange = 1;
        return w;
    }
    if (in_column == COL_NUMERIC && exactZero)
        v = 0.0f;
    uint32_t b = 0;
    memcpy(&b, &v, sizeof v);
    w.bits = b;
    return w;
}

static uint64_t CellBits(SQLSMALLINT in_ctype, const void* in_buf)
{
    if (in_ctype == SQL_C_DOUBLE) {
        uint64_t b;
        memcpy(&b, in_buf, sizeof b);
        return b;
    }
    uint32_t b;
    memcpy(&b, in_buf, sizeof b);
    return b;
}

static void Exec(SQLHDBC dbc, const char* in_sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%.80s: rc %d %s", in_sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void Load(SQLHDBC dbc)
{
    Exec(dbc, "create temporary table number_values (i int primary key, f float8, n numeric, s text)");
    static char sql[BATCH * (3 * TEXT_ROOM + 64) + 128];
    for (int first = 0; first < g_count; first += BATCH) {
        size_t at = (size_t)snprintf(sql, sizeof sql, "insert into number_values values ");
        for (int i = first; i < g_count && i < first + BATCH; ++i) {
            const char* t = g_texts[i];
            if (Float8Holds(t))
                at += (size_t)snprintf(sql + at, sizeof sql - at, "%s(%d, '%s', '%s', '%s')", i == first ? "" : ",",
                                       i, t, t, t);
            else
                at += (size_t)snprintf(sql + at, sizeof sql - at, "%s(%d, null, '%s', '%s')", i == first ? "" : ",", i,
                                       t, t);
        }
        Exec(dbc, sql);
    }
}

static const char* TypeName(SQLSMALLINT in_ctype) { return in_ctype == SQL_C_DOUBLE ? "SQL_C_DOUBLE" : "SQL_C_FLOAT"; }

/* Row by row: SQLGetData on each cell. */
static void ByGetData(SQLHDBC dbc, int in_column, SQLSMALLINT in_ctype)
{
    char sql[128];
    snprintf(sql, sizeof sql, "select %s from number_values order by i", k_columns[in_column]);
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    int bad = 0;
    for (int i = 0; i < g_count && SQL_SUCCEEDED(rc = SQLFetch(stmt)); ++i) {
        const Want w = Expected(in_column, in_ctype, g_texts[i]);
        unsigned char buf[8] = {0};
        SQLLEN ind = 0;
        rc = SQLGetData(stmt, 1, in_ctype, buf, sizeof buf, &ind);
        int ok;
        if (w.null)
            ok = SQL_SUCCESS == rc && SQL_NULL_DATA == ind;
        else if (w.outOfRange)
            ok = SQL_ERROR == rc && StatementHasState(stmt, "22003");
        else
            ok = SQL_SUCCESS == rc && CellBits(in_ctype, buf) == w.bits;
        if (!ok && ++bad <= 10)
            CHECK(0, "%s as %s, \"%.60s\": rc %d bits %llx, want %s %llx", k_columns[in_column], TypeName(in_ctype),
                  g_texts[i], rc, (unsigned long long)CellBits(in_ctype, buf),
                  w.null ? "null" : w.outOfRange ? "22003" : "", (unsigned long long)w.bits);
    }
    CHECK(0 == bad, "%s as %s by SQLGetData: %d of %d cells wrong", k_columns[in_column], TypeName(in_ctype), bad,
          g_count);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* In bound rowsets: a cell beyond the range is its row's error alone. */
static void ByRowset(SQLHDBC dbc, int in_column, SQLSMALLINT in_ctype)
{
    char sql[128];
    snprintf(sql, sizeof sql, "select %s from number_values order by i", k_columns[in_column]);
    SQLHSTMT stmt = NewStatement(dbc);
    double cells[ROWSET];
    SQLLEN inds[ROWSET];
    SQLUSMALLINT status[ROWSET];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)ROWSET, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(SQLULEN)sizeof(double), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    CHECK(SQL_SUCCESS == SQLBindCol(stmt, 1, in_ctype, cells, sizeof cells[0], inds), "bind");
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    int row = 0;
    int bad = 0;
    while (row < g_count) {
        memset(cells, 0, sizeof cells);
        fetched = 0;
        rc = SQLFetch(stmt);
        if (SQL_NO_DATA == rc || 0 == fetched)
            break;
        for (SQLULEN r = 0; r < fetched && row < g_count; ++r, ++row) {
            const Want w = Expected(in_column, in_ctype, g_texts[row]);
            int ok;
            if (w.null)
                ok = SQL_ROW_SUCCESS == status[r] && SQL_NULL_DATA == inds[r];
            else if (w.outOfRange)
                ok = SQL_ROW_ERROR == status[r];
            else
                ok = SQL_ROW_SUCCESS == status[r] && CellBits(in_ctype, &cells[r]) == w.bits;
            if (!ok && ++bad <= 10)
                CHECK(0, "%s as %s in rowsets, \"%.60s\": status %u bits %llx, want %s %llx", k_columns[in_column],
                      TypeName(in_ctype), g_texts[row], status[r], (unsigned long long)CellBits(in_ctype, &cells[r]),
                      w.null ? "null" : w.outOfRange ? "22003" : "", (unsigned long long)w.bits);
        }
    }
    CHECK(g_count == row, "%s as %s in rowsets: %d rows of %d", k_columns[in_column], TypeName(in_ctype), row,
          g_count);
    CHECK(0 == bad, "%s as %s in rowsets: %d of %d cells wrong", k_columns[in_column], TypeName(in_ctype), bad,
          g_count);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (!g_env)
        return 1;
    g_c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    MakeTexts();
    SQLHDBC dbc = ConnectTo(g_env, g_conn, "");
    Load(dbc);
    for (int column = COL_FLOAT8; column <= COL_TEXT; ++column) {
        const SQLSMALLINT types[] = {SQL_C_DOUBLE, SQL_C_FLOAT};
        for (size_t t = 0; t < 2; ++t) {
            ByGetData(dbc, column, types[t]);
            ByRowset(dbc, column, types[t]);
        }
    }
    EndConnection(dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    freelocale(g_c);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

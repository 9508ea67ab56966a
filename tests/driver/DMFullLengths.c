/* The length a truncated piece reports, through unixODBC against PostgreSQL
 * behind the start-up gateway, in every fetch mode: SQLGetData as SQL_C_CHAR,
 * SQL_C_WCHAR (transcoded, multi-byte and surrogate-pair characters) and
 * SQL_C_BINARY, and a bytea as SQL_C_BINARY and as hexadecimal text, in
 * pieces of several sizes; every piece gives the exact length of what is
 * left from it on (never SQL_NO_TOTAL: the rows are in the driver's hands)
 * and the pieces join to the value. Bound columns give the whole length
 * with their first piece, row by row and in a rowset. Every bytea is read in
 * both of the server's output forms: hex from the postgres database, escape
 * from the dialect database (its fixture sets bytea_output). The oracle is
 * the server's own text of each value (a bytea's encode(t, 'hex')) and its
 * octet_length.
 * Usage: dm_full_lengths DRIVER.so MESSAGES_DIR [MODE] (under
 * with_gateway.sh and with_dialect.sh); MODE is one of default, singlerow,
 * declarefetch and multistatements, every mode when none is named. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSession.h"

static const char* g_mode;

/* The values, each the only row of its query; a bytea's text is its hex. */
static const struct {
    const char* name;
    const char* sql;
    int binary;
} VALUES[] = {
    {"5000 letters", "select repeat('x', 4999) || 'y'", 0},
    {"multi-byte text", "select 'a' || repeat('\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80', 300) || 'z'", 0},
    {"100000 letters", "select repeat('abcdefghij', 10000)", 0},
    {"18 bytes", "select '0123456789abcdef' || '\xc3\xa9'", 0},
    {"bytea of 8", "select '\\x0001fe7f80ff1020'::bytea", 1},
    {"bytea of 5000", "select decode(repeat('c3a9', 2500), 'hex')", 1},
    /* Every width of the escape form: a backslash (two characters), NUL and
     * high bytes (four) and printable ones (one). */
    {"bytea of 100", "select decode(repeat('5c00417e0aff20805c5c', 10), 'hex')", 1},
};
#define VALUE_COUNT (sizeof VALUES / sizeof VALUES[0])

/* The bytes of a value as C type in_cType: UTF-8 text, UTF-16LE text, the
 * bytea's bytes or its hex digits. Built from the server's own text. */
typedef struct {
    unsigned char* bytes;
    long length;
} Bytes;

static int HexDigit(unsigned char in_c)
{
    return in_c <= '9' ? in_c - '0' : (in_c | 0x20) - 'a' + 10;
}

static Bytes ServerText(SQLHDBC dbc, const char* in_sql, int in_binary)
{
    char sql[512];
    snprintf(sql, sizeof sql, in_binary ? "select encode(t, 'hex'), octet_length(t) from (%s) v(t)"
                                        : "select t, octet_length(t) from (%s) v(t)",
             in_sql);
    Bytes b = {NULL, 0};
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    SQLINTEGER octets = 0;
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(stmt, 2, SQL_C_SLONG, &octets, 0, NULL);
    CHECK(SQL_SUCCEEDED(rc) && octets > 0, "%s: %s: rc %d %s", g_mode, sql, rc, Why(SQL_HANDLE_STMT, stmt));
    b.bytes = calloc((size_t)octets * 2 + 2, 1);
    SQLLEN length = 0;
    rc = SQLGetData(stmt, 1, SQL_C_BINARY, b.bytes, (SQLLEN)octets * 2 + 2, &length);
    const SQLLEN want = in_binary ? 2 * (SQLLEN)octets : octets;
    CHECK(SQL_SUCCESS == rc && length == want, "%s: whole value of %s: rc %d length %ld of %ld", g_mode, in_sql, rc,
          (long)length, (long)want);
    if (in_binary)
        for (long i = 0; i < octets; ++i)
            b.bytes[i] = (unsigned char)(HexDigit(b.bytes[2 * i]) << 4 | HexDigit(b.bytes[2 * i + 1]));
    b.length = (long)octets;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return b;
}

static Bytes Utf16(const Bytes* in_utf8)
{
    Bytes out = {calloc((size_t)in_utf8->length * 2 + 2, 1), 0};
    const unsigned char* s = in_utf8->bytes;
    for (long i = 0; i < in_utf8->length;) {
        unsigned cp = s[i];
        int n = cp < 0x80 ? 1 : cp < 0xE0 ? 2 : cp < 0xF0 ? 3 : 4;
        cp &= n == 1 ? 0x7F : n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07;
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        i += n;
        unsigned units[2] = {cp, 0};
        int count = 1;
        if (cp > 0xFFFF) {
            units[0] = 0xD800 + ((cp - 0x10000) >> 10);
            units[1] = 0xDC00 + ((cp - 0x10000) & 0x3FF);
            count = 2;
        }
        for (int k = 0; k < count; ++k) {
            out.bytes[out.length++] = (unsigned char)(units[k] & 0xFF);
            out.bytes[out.length++] = (unsigned char)(units[k] >> 8);
        }
    }
    return out;
}

static Bytes Hex(const Bytes* in_bytes)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    Bytes out = {calloc((size_t)in_bytes->length * 2 + 1, 1), in_bytes->length * 2};
    for (long i = 0; i < in_bytes->length; ++i) {
        out.bytes[2 * i] = (unsigned char)DIGITS[in_bytes->bytes[i] >> 4];
        out.bytes[2 * i + 1] = (unsigned char)DIGITS[in_bytes->bytes[i] & 0x0F];
    }
    return out;
}

/* SQLGetData in pieces of in_size bytes: each truncated piece is full and
 * reports what is left from it on; the last one fits; they join to in_want. */
static void CheckPieces(SQLHDBC dbc, const char* in_name, const char* in_sql, SQLSMALLINT in_cType,
                        SQLLEN in_size, const Bytes* in_want)
{
    const int unit = SQL_C_WCHAR == in_cType ? 2 : SQL_C_CHAR == in_cType ? 1 : 0;
    unsigned char* buffer = malloc((size_t)in_size + 8);
    unsigned char* joined = calloc((size_t)in_want->length + 8, 1);
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    CHECK(SQL_SUCCEEDED(rc), "%s: %s: rc %d %s", g_mode, in_name, rc, Why(SQL_HANDLE_STMT, stmt));
    long got = 0;
    for (int piece = 0; SQL_SUCCEEDED(rc); ++piece) {
        SQLLEN length = -99;
        memset(buffer, 0xEE, (size_t)in_size + 8);
        rc = SQLGetData(stmt, 1, in_cType, buffer, in_size, &length);
        if (SQL_NO_DATA == rc)
            break;
        const long left = in_want->length - got;
        if (SQL_SUCCESS_WITH_INFO == rc) {
            /* Whole code units before the terminator; a cut UTF-16 pair or
             * UTF-8 sequence may end the piece. */
            long part = (long)in_size - unit;
            if (unit)
                part -= part % unit;
            CHECK(length == left, "%s: %s as %d in pieces of %ld: piece %d reports %ld, %ld left", g_mode, in_name,
                  in_cType, (long)in_size, piece, (long)length, left);
            if (part > left)
                part = left;
            if (unit && in_size >= unit) {
                int terminated = 1;
                for (int k = 0; k < unit; ++k)
                    terminated = terminated && buffer[part + k] == 0;
                CHECK(terminated, "%s: %s as %d in pieces of %ld: piece %d not terminated", g_mode, in_name, in_cType,
                      (long)in_size, piece);
            }
            if (part <= 0)
                break; /* a buffer without room for data: one call tells the length */
            memcpy(joined + got, buffer, (size_t)part);
            got += part;
            if (length != left)
                break;
            continue;
        }
        CHECK(SQL_SUCCESS == rc && length == left && length <= in_size - unit,
              "%s: %s as %d in pieces of %ld: last piece rc %d length %ld, %ld left %s", g_mode, in_name, in_cType,
              (long)in_size, rc, (long)length, left, Why(SQL_HANDLE_STMT, stmt));
        if (SQL_SUCCESS == rc && length == left) {
            memcpy(joined + got, buffer, (size_t)left);
            got += left;
        }
        break;
    }
    /* A buffer without room for a code unit and the terminator never moves on. */
    if (in_size - unit - (unit ? (in_size - unit) % unit : 0) > 0)
        CHECK(got == in_want->length && 0 == memcmp(joined, in_want->bytes, (size_t)got),
              "%s: %s as %d in pieces of %ld: joined %ld bytes of %ld", g_mode, in_name, in_cType, (long)in_size, got,
              in_want->length);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    free(joined);
    free(buffer);
}

/* A bound column of in_size bytes: the first piece and the whole length, by
 * a rowset of one row and by a rowset of three. */
static void CheckBound(SQLHDBC dbc, const char* in_name, const char* in_sql, SQLSMALLINT in_cType, SQLLEN in_size,
                       const Bytes* in_want)
{
    const int unit = SQL_C_WCHAR == in_cType ? 2 : SQL_C_CHAR == in_cType ? 1 : 0;
    char sql[512];
    snprintf(sql, sizeof sql, "select t from (%s) v(t), generate_series(1, 3)", in_sql);
    for (SQLULEN rows = 1; rows <= 3; rows += 2) {
        unsigned char* buffers = calloc((size_t)in_size * 3, 1);
        SQLLEN lengths[3] = {-99, -99, -99};
        SQLHSTMT stmt = NewStatement(dbc);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rows, 0);
        SQLRETURN rc = SQLBindCol(stmt, 1, in_cType, buffers, in_size, lengths);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        const long part = (long)(in_size - unit) - (unit ? (long)(in_size - unit) % unit : 0);
        CHECK(SQL_SUCCESS_WITH_INFO == rc, "%s: %s bound as %d, %lu rows: rc %d %s", g_mode, in_name, in_cType,
              (unsigned long)rows, rc, Why(SQL_HANDLE_STMT, stmt));
        for (SQLULEN r = 0; r < rows; ++r)
            CHECK(lengths[r] == in_want->length && 0 == memcmp(buffers + r * in_size, in_want->bytes, (size_t)part),
                  "%s: %s bound as %d, %lu rows: row %lu length %ld of %ld", g_mode, in_name, in_cType,
                  (unsigned long)rows, (unsigned long)r, (long)lengths[r], in_want->length);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        free(buffers);
    }
}

/* Rows whose bytea texts in the escape form have one length, their byte
 * counts differing, read as SQL_C_BINARY in pieces of 2: every piece
 * reports what is left of its own row, from the server's octet_length. */
static void CheckRowsApart(SQLHDBC in_dbc)
{
    static const char SQL[] =
        "select octet_length(decode(h, 'hex')), decode(h, 'hex') from (values (1, '5c5c5c'), (2, '414243444546'),"
        " (3, '5c5c5c'), (4, '00410a')) v(n, h) order by n";
    SQLHSTMT stmt = NewStatement(in_dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)SQL, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: rows apart: rc %d %s", g_mode, rc, Why(SQL_HANDLE_STMT, stmt));
    int row = 0;
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        row++;
        SQLINTEGER octets = 0;
        rc = SQLGetData(stmt, 1, SQL_C_SLONG, &octets, 0, NULL);
        CHECK(SQL_SUCCEEDED(rc), "%s: rows apart: row %d octet_length rc %d", g_mode, row, rc);
        for (long left = octets; SQL_SUCCEEDED(rc) && left > 0; left -= 2) {
            unsigned char piece[2];
            SQLLEN length = -99;
            rc = SQLGetData(stmt, 2, SQL_C_BINARY, piece, sizeof piece, &length);
            CHECK(SQL_SUCCEEDED(rc) && length == left, "%s: rows apart: row %d: rc %d length %ld of %ld left",
                  g_mode, row, rc, (long)length, left);
        }
    }
    CHECK(SQL_NO_DATA == rc && 4 == row, "%s: rows apart: %d rows, end rc %d %s", g_mode, row, rc,
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Every form of one value read from the connection in_dbc. */
static void CheckValue(SQLHDBC in_dbc, size_t v, const Bytes* in_raw)
{
    static const SQLLEN SIZES[] = {0, 1, 2, 3, 7, 16, 17, 100, 4096};
    struct {
        SQLSMALLINT cType;
        Bytes want;
    } forms[3];
    int formCount = 0;
    if (VALUES[v].binary) {
        forms[formCount].cType = SQL_C_BINARY;
        forms[formCount++].want = *in_raw;
        forms[formCount].cType = SQL_C_CHAR;
        forms[formCount++].want = Hex(in_raw);
    } else {
        forms[formCount].cType = SQL_C_CHAR;
        forms[formCount++].want = *in_raw;
        forms[formCount].cType = SQL_C_WCHAR;
        forms[formCount++].want = Utf16(in_raw);
        forms[formCount].cType = SQL_C_BINARY;
        forms[formCount++].want = *in_raw;
    }
    for (int f = 0; f < formCount; ++f) {
        for (size_t s = 0; s < sizeof SIZES / sizeof SIZES[0]; ++s)
            if (SIZES[s] < forms[f].want.length)
                CheckPieces(in_dbc, VALUES[v].name, VALUES[v].sql, forms[f].cType, SIZES[s], &forms[f].want);
        if (forms[f].want.length > 7)
            CheckBound(in_dbc, VALUES[v].name, VALUES[v].sql, forms[f].cType, 7, &forms[f].want);
        if (forms[f].want.length > 4096)
            CheckBound(in_dbc, VALUES[v].name, VALUES[v].sql, forms[f].cType, 4096, &forms[f].want);
        if (forms[f].want.bytes != in_raw->bytes)
            free(forms[f].want.bytes);
    }
}

static void TestLengths(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    /* The same session settings on the dialect database, whose bytea output
     * is the escape form. */
    char dialectConn[600];
    const char* database = strstr(conn, "Database=postgres");
    CHECK(database != NULL, "no database in %s", conn);
    if (!database)
        return;
    snprintf(dialectConn, sizeof dialectConn, "%.*sDatabase=dialect%s", (int)(database - conn), conn,
             database + strlen("Database=postgres"));
    SQLHDBC dialect = ConnectTo(env, dialectConn, FETCH_MODE_KEYS[mode]);
    g_mode = FETCH_MODE_NAMES[mode];
    const struct {
        SQLHDBC dbc;
        const char* output;
    } sessions[] = {{dbc, "hex"}, {dialect, "escape"}};
    for (size_t k = 0; k < sizeof sessions / sizeof sessions[0]; ++k) {
        SQLHSTMT stmt = NewStatement(sessions[k].dbc);
        char output[16] = "";
        SQLLEN length = 0;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"show bytea_output", SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, SQL_C_CHAR, output, sizeof output, &length);
        CHECK(SQL_SUCCEEDED(rc) && 0 == strcmp(output, sessions[k].output), "%s: bytea_output %s, not %s", g_mode,
              output, sessions[k].output);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    for (size_t v = 0; v < VALUE_COUNT; ++v) {
        Bytes raw = ServerText(dbc, VALUES[v].sql, VALUES[v].binary);
        CheckValue(dbc, v, &raw);
        if (VALUES[v].binary) {
            char name[64];
            snprintf(name, sizeof name, "%s, escape output", FETCH_MODE_NAMES[mode]);
            g_mode = name;
            CheckValue(dialect, v, &raw);
            g_mode = FETCH_MODE_NAMES[mode];
        }
        free(raw.bytes);
    }
    CheckRowsApart(dialect);
    EndConnection(dialect);
}

int main(int argc, char** argv)
{
    return RunInFetchModes(argc, argv, TestLengths);
}

/* Every conversion of a row of many SQL types into every C type, through
 * unixODBC against PostgreSQL behind the gateway, in every fetch mode: the
 * answer of each cell (return code, SQLSTATEs, value and length) read by
 * SQLGetData, by a bound column and by a bound column in rowsets of two rows
 * on a handle of its own must be what the same cell answers
 * - on one handle executing the same text again, the C type changed from
 *   one result to the next,
 * - on a prepared statement executed again, and
 * - on one result read with another C type on each row.
 * Converters kept for a result of the same shape, or for the next row, must
 * check the conversion as new ones do: an unsupported one is 07006 on
 * every road, never a general error.
 * Usage: dm_kept_conversions DRIVER.so MESSAGES_DIR [MODE] (under
 * with_gateway.sh). */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "DMSession.h"

static const char* g_mode;

/* One column per SQL type, on as many identical rows as the reads take. */
static const char* const COLUMNS[] = {
    "7::smallint",
    "7::int",
    "9000000000::bigint",
    "1.25::numeric(10,2)",
    "1.5::real",
    "2.5::double precision",
    "'2011-02-16'::date",
    "'13:45:12'::time",
    "'2011-02-16 13:45:12.5'::timestamp",
    "true",
    "'0e984725-c51c-4bf4-9960-e1c80e27aba0'::uuid",
    "'42'::varchar(20)",
    "'1'::text",
    "'\\x0102'::bytea",
    "'3 days'::interval",
    "null::int",
};
enum { COLUMN_COUNT = sizeof COLUMNS / sizeof COLUMNS[0] };

static const SQLSMALLINT C_TYPES[] = {
    SQL_C_CHAR,
    SQL_C_WCHAR,
    SQL_C_BINARY,
    SQL_C_DEFAULT,
    SQL_C_BIT,
    SQL_C_STINYINT,
    SQL_C_UTINYINT,
    SQL_C_SSHORT,
    SQL_C_USHORT,
    SQL_C_SLONG,
    SQL_C_ULONG,
    SQL_C_SBIGINT,
    SQL_C_UBIGINT,
    SQL_C_FLOAT,
    SQL_C_DOUBLE,
    SQL_C_NUMERIC,
    SQL_C_TYPE_DATE,
    SQL_C_TYPE_TIME,
    SQL_C_TYPE_TIMESTAMP,
    SQL_C_GUID,
    SQL_C_INTERVAL_YEAR,
    SQL_C_INTERVAL_MONTH,
    SQL_C_INTERVAL_DAY,
    SQL_C_INTERVAL_HOUR,
    SQL_C_INTERVAL_MINUTE,
    SQL_C_INTERVAL_SECOND,
    SQL_C_INTERVAL_YEAR_TO_MONTH,
    SQL_C_INTERVAL_DAY_TO_HOUR,
    SQL_C_INTERVAL_DAY_TO_MINUTE,
    SQL_C_INTERVAL_DAY_TO_SECOND,
    SQL_C_INTERVAL_HOUR_TO_MINUTE,
    SQL_C_INTERVAL_HOUR_TO_SECOND,
    SQL_C_INTERVAL_MINUTE_TO_SECOND,
};
enum { C_TYPE_COUNT = sizeof C_TYPES / sizeof C_TYPES[0] };

/* Rows enough for a row per C type and for a rowset of two per column,
 * and no more: every execution stays a small reply. */
enum { ROWS = C_TYPE_COUNT, ANSWER = 400, BUFFER = 64 };

static char g_query[2048];

typedef struct {
    char text[ANSWER];
    size_t length;
} Answer;

typedef Answer Cells[C_TYPE_COUNT][COLUMN_COUNT];

/* The ways a result is read. */
enum Read { R_GET, R_BOUND, R_ROWSET, READ_COUNT };
static const char* const READ_NAMES[READ_COUNT] = {"SQLGetData", "bound", "bound in rowsets"};

static Cells g_want[READ_COUNT], g_got;

static void Say(Answer* io_answer, const char* in_format, ...)
{
    if (io_answer->length >= sizeof io_answer->text - 1)
        return;
    va_list args;
    va_start(args, in_format);
    int n = vsnprintf(io_answer->text + io_answer->length, sizeof io_answer->text - io_answer->length, in_format,
                      args);
    va_end(args);
    if (n > 0)
        io_answer->length += (size_t)n;
    if (io_answer->length >= sizeof io_answer->text)
        io_answer->length = sizeof io_answer->text - 1;
}

/* rc, every record's SQLSTATE, and on success the bytes and length. */
static void Record(Answer* out, SQLHSTMT stmt, SQLRETURN rc, const unsigned char* in_bytes, SQLLEN in_length)
{
    out->length = 0;
    out->text[0] = '\0';
    Say(out, "rc%d", rc);
    if (SQL_SUCCESS != rc && SQL_NO_DATA != rc) {
        SQLCHAR state[6] = "", message[256];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        for (SQLSMALLINT i = 1;
             SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, i, state, &native, message, sizeof message, &length));
             ++i)
            Say(out, "/%s", state);
    }
    if (!SQL_SUCCEEDED(rc))
        return;
    if (in_length == SQL_NULL_DATA) {
        Say(out, " NULL");
        return;
    }
    Say(out, " len%ld:", (long)in_length);
    const SQLLEN shown = in_length < 0 || in_length > BUFFER ? BUFFER : in_length;
    for (SQLLEN i = 0; i < shown; ++i)
        Say(out, "%02x", in_bytes[i]);
}

static SQLRETURN Run(SQLHSTMT stmt, int in_prepared)
{
    SQLRETURN rc = in_prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)g_query, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: execution: rc %d %s", g_mode, rc, Why(SQL_HANDLE_STMT, stmt));
    return rc;
}

/* The next row of the open result, every column by SQLGetData as in_cType. */
static void GetRow(SQLHSTMT stmt, SQLSMALLINT in_cType, Answer* out_row)
{
    SQLRETURN rc = SQLFetch(stmt);
    CHECK(SQL_SUCCESS == rc, "%s: fetch for SQLGetData as %d: rc %d %s", g_mode, in_cType, rc,
          Why(SQL_HANDLE_STMT, stmt));
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        unsigned char buffer[BUFFER];
        SQLLEN length = -77;
        memset(buffer, 0xEE, sizeof buffer);
        rc = SQLGetData(stmt, (SQLUSMALLINT)(c + 1), in_cType, buffer, sizeof buffer, &length);
        Record(&out_row[c], stmt, rc, buffer, length);
    }
}

/* Each column bound alone as in_cType, one rowset of in_rowset rows (1 or
 * ROWSET) fetched for it: the fetch's answer, and each row's status, bytes
 * and length. */
enum { ROWSET = 2 };
_Static_assert(ROWS >= COLUMN_COUNT * ROWSET, "a rowset per column");
static void BindRows(SQLHSTMT stmt, SQLSMALLINT in_cType, SQLULEN in_rowset, Answer* out_row)
{
    SQLUSMALLINT statuses[ROWSET];
    SQLULEN fetched = 0;
    if (in_rowset > 1) {
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)in_rowset, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    }
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        unsigned char buffer[ROWSET][BUFFER];
        SQLLEN lengths[ROWSET] = {-77, -77};
        memset(buffer, 0xEE, sizeof buffer);
        memset(statuses, 0xEE, sizeof statuses);
        SQLFreeStmt(stmt, SQL_UNBIND);
        SQLRETURN rc = SQLBindCol(stmt, (SQLUSMALLINT)(c + 1), in_cType, buffer, BUFFER, lengths);
        CHECK(SQL_SUCCESS == rc, "%s: bind column %d as %d: rc %d %s", g_mode, c + 1, in_cType, rc,
              Why(SQL_HANDLE_STMT, stmt));
        rc = SQLFetch(stmt);
        Record(&out_row[c], stmt, rc, buffer[0], lengths[0]);
        if (in_rowset > 1 && SQL_SUCCEEDED(rc)) {
            Say(&out_row[c], " fetched%lu st%d", (unsigned long)fetched, statuses[0]);
            for (SQLULEN r = 1; r < fetched && r < ROWSET; ++r) {
                Say(&out_row[c], " st%d", statuses[r]);
                if (statuses[r] == SQL_ROW_ERROR)
                    continue;
                Say(&out_row[c], " len%ld:", (long)lengths[r]);
                const SQLLEN shown = lengths[r] < 0 || lengths[r] > BUFFER ? 0 : lengths[r];
                for (SQLLEN i = 0; i < shown; ++i)
                    Say(&out_row[c], "%02x", buffer[r][i]);
            }
        }
    }
    SQLFreeStmt(stmt, SQL_UNBIND);
    if (in_rowset > 1) {
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);
    }
}

/* One result of the open statement read the in_read way as in_cType. */
static void ReadAs(SQLHSTMT stmt, enum Read in_read, int in_type, Answer* out_row)
{
    if (R_GET == in_read)
        GetRow(stmt, C_TYPES[in_type], out_row);
    else
        BindRows(stmt, C_TYPES[in_type], R_ROWSET == in_read ? ROWSET : 1, out_row);
}

static void Compare(enum Read in_read, const char* in_road, int in_type)
{
    for (int c = 0; c < COLUMN_COUNT; ++c)
        CHECK(0 == strcmp(g_want[in_read][in_type][c].text, g_got[in_type][c].text),
              "%s: %s, %s, %s into C type %d:\n  alone %s\n  %s %s", g_mode, in_road, READ_NAMES[in_read],
              COLUMNS[c], C_TYPES[in_type], g_want[in_read][in_type][c].text, in_road, g_got[in_type][c].text);
}

/* The C types in the order a road runs them: forward, then back, so that
 * each meets both neighbours. */
static int TypeAt(int in_step) { return in_step < C_TYPE_COUNT ? in_step : 2 * C_TYPE_COUNT - 1 - in_step; }

/* Every C type on stmt, one result each (executed again, or prepared and
 * executed again), read each way in turn. */
static void RunAgain(SQLHSTMT stmt, int in_prepared, const char* in_road)
{
    for (int read = 0; read < READ_COUNT; ++read) {
        for (int step = 0; step < 2 * C_TYPE_COUNT; ++step) {
            const int t = TypeAt(step);
            if (SQL_SUCCEEDED(Run(stmt, in_prepared)))
                ReadAs(stmt, (enum Read)read, t, g_got[t]);
            SQLFreeStmt(stmt, SQL_CLOSE);
            Compare((enum Read)read, in_road, t);
        }
    }
}

static void Test(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    (void)env;
    (void)conn;
    g_mode = FETCH_MODE_NAMES[mode];
    size_t used = (size_t)snprintf(g_query, sizeof g_query, "select ");
    for (int c = 0; c < COLUMN_COUNT; ++c)
        used += (size_t)snprintf(g_query + used, sizeof g_query - used, "%s%s", c ? ", " : "", COLUMNS[c]);
    snprintf(g_query + used, sizeof g_query - used, " from generate_series(1, %d)", ROWS);

    /* The oracle: each C type and way on a handle that never ran anything else. */
    for (int read = 0; read < READ_COUNT; ++read) {
        for (int t = 0; t < C_TYPE_COUNT; ++t) {
            SQLHSTMT fresh = NewStatement(dbc);
            if (SQL_SUCCEEDED(Run(fresh, 0)))
                ReadAs(fresh, (enum Read)read, t, g_want[read][t]);
            SQLFreeHandle(SQL_HANDLE_STMT, fresh);
        }
    }
    /* The oracle itself: an unsupported conversion is 07006 (in a rowset
     * one for each row's value), a supported one gives the value, and no
     * cell answers with a general error. */
    enum { BIGINT = 2, UUID = 10, NULL_INT = COLUMN_COUNT - 1 };
    enum { GUID_TYPE = 19, SLONG_TYPE = 9 };
    CHECK(C_TYPES[GUID_TYPE] == SQL_C_GUID && C_TYPES[SLONG_TYPE] == SQL_C_SLONG, "the C type table moved");
    for (int read = 0; read < READ_COUNT; ++read) {
        const Cells* want = &g_want[read];
        CHECK(0 == strcmp((*want)[GUID_TYPE][BIGINT].text, read == R_ROWSET ? "rc-1/07006/07006" : "rc-1/07006"),
              "%s: bigint into SQL_C_GUID, %s: %s", g_mode, READ_NAMES[read], (*want)[GUID_TYPE][BIGINT].text);
        CHECK(0 == strncmp((*want)[GUID_TYPE][NULL_INT].text, "rc0 NULL", 8), "%s: NULL into SQL_C_GUID, %s: %s",
              g_mode, READ_NAMES[read], (*want)[GUID_TYPE][NULL_INT].text);
        CHECK(0 == strncmp((*want)[GUID_TYPE][UUID].text, "rc0 len16:2547980e1cc5f44b9960e1c80e27aba0", 42),
              "%s: uuid into SQL_C_GUID, %s: %s", g_mode, READ_NAMES[read], (*want)[GUID_TYPE][UUID].text);
        CHECK(0 == strncmp((*want)[SLONG_TYPE][1].text, "rc0 len4:07000000", 17), "%s: int into SQL_C_SLONG, %s: %s",
              g_mode, READ_NAMES[read], (*want)[SLONG_TYPE][1].text);
        CHECK(0 == strncmp((*want)[SLONG_TYPE][NULL_INT].text, "rc0 NULL", 8), "%s: NULL into SQL_C_SLONG, %s: %s",
              g_mode, READ_NAMES[read], (*want)[SLONG_TYPE][NULL_INT].text);
        for (int t = 0; t < C_TYPE_COUNT; ++t)
            for (int c = 0; c < COLUMN_COUNT; ++c)
                CHECK(!strstr((*want)[t][c].text, "HY000"), "%s: %s into C type %d, %s: %s", g_mode, COLUMNS[c],
                      C_TYPES[t], READ_NAMES[read], (*want)[t][c].text);
    }

    /* One handle, the same text executed again for each C type. */
    SQLHSTMT stmt = NewStatement(dbc);
    RunAgain(stmt, 0, "executed again");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* One prepared statement executed again for each C type. */
    stmt = NewStatement(dbc);
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)g_query, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: prepare: rc %d %s", g_mode, rc, Why(SQL_HANDLE_STMT, stmt));
    RunAgain(stmt, 1, "prepared, executed again");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Each row of a result read by SQLGetData as the next C type: forward
     * on one result, back on the next. */
    stmt = NewStatement(dbc);
    for (int step = 0; step < 2 * C_TYPE_COUNT; ++step) {
        if (step % C_TYPE_COUNT == 0) {
            SQLFreeStmt(stmt, SQL_CLOSE);
            if (!SQL_SUCCEEDED(Run(stmt, 0)))
                break;
        }
        const int t = TypeAt(step);
        GetRow(stmt, C_TYPES[t], g_got[t]);
        Compare(R_GET, "on the next row", t);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv) { return RunInFetchModes(argc, argv, Test); }

/* Result descriptions and values as ODBC defines them, through unixODBC
 * against PostgreSQL behind the start-up gateway (a server that does not
 * describe column origins): nullability, base names and auto-unique values
 * from the catalog, octet and column sizes, money, conversion results and
 * statement attributes and parameter-set statuses.
 * Usage: dm_descriptions_out DRIVER.so MESSAGES_DIR (under with_gateway.sh). */
#include <math.h>
#include <string.h>

#include "DMSession.h"

/* Runs five groups of checks in turn against a live server, comparing what the driver reports
   about results with fixed expectation tables. main fills the environment and the two connection
   strings once; after that the tests only read them, and each test opens and ends its own
   connections and frees its own statements. Small readers turn one ODBC call into one value, and
   CheckOrigin combines them to judge a whole column. A failed check does not stop the run: the
   later groups still execute, and g_failures decides the exit status at the end. */
static SQLHENV g_env;
static char g_conn[512];
/* The same login on the database that holds the catalog views. */
static char g_dialect[512];

/* Executes a statement whose result nobody reads. The close at the start lets a caller pass a
   handle with a cursor still open, and the one at the end leaves it ready for the next execution.
   SQL_CLOSE keeps bindings and attributes, so those stay the caller's to reset. SQL_NO_DATA passes
   because ODBC 3 returns it for an update or delete that touches no row, and a notice passes as
   SQL_SUCCESS_WITH_INFO. */
static void Run(SQLHSTMT stmt, const char* sql)
{
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
}

static SQLLEN NumberField(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field)
{
    /* A value no expectation contains, so a call that reports success without writing the number
       still fails the caller's comparison. */
    SQLLEN value = -12345;
    SQLRETURN rc = SQLColAttribute(stmt, column, field, NULL, 0, NULL, &value);
    CHECK(SQL_SUCCEEDED(rc), "column %d field %d rc %d %s", column, field, rc, Why(SQL_HANDLE_STMT, stmt));
    return value;
}

/* Returns a pointer into one of four static buffers used in rotation, so a result stays valid
   until the fourth later call overwrites it. CheckOrigin needs this, as it calls once to compare
   and again for the message. Callers must neither free the text nor keep it for long. */
static const char* TextField(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field)
{
    static char text[4][128];
    static int next;
    char* out = text[next++ % 4];
    /* A failed call leaves this text behind, which differs from the empty name expected of an
       unknown origin, so the two cannot be confused. */
    strcpy(out, "?");
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLColAttribute(stmt, column, field, out, 128, &length, NULL);
    CHECK(SQL_SUCCEEDED(rc), "column %d field %d rc %d %s", column, field, rc, Why(SQL_HANDLE_STMT, stmt));
    return out;
}

static SQLSMALLINT DescribedNullable(SQLHSTMT stmt, SQLUSMALLINT column)
{
    SQLCHAR name[64];
    /* The nullable start value of -1 is none of SQL_NO_NULLS, SQL_NULLABLE and
       SQL_NULLABLE_UNKNOWN, so an output left unwritten shows up as a mismatch. */
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = -1;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeCol(stmt, column, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
    CHECK(SQL_SUCCEEDED(rc), "describe %d rc %d", column, rc);
    return nullable;
}

/* What one result column should report. An empty table name stands for no known origin and makes
   CheckOrigin expect an empty schema too; a table that is named is expected in schema public. */
typedef struct {
    SQLSMALLINT nullable;
    const char* base;
    const char* table;
    SQLLEN autoUnique;
} Origin;

/* The unknown origin: an expression's, or any while the rows still stream. */
static const Origin kUnknown = {SQL_NULLABLE_UNKNOWN, "", "", SQL_FALSE};

/* Asks for the same facts by more than one way: nullability through SQLDescribeCol and
   SQLColAttribute, the table through both its plain and its base name. The statement needs a
   current description, either from an execution or from a prepare alone, since no row is read
   here. */
static void CheckOrigin(SQLHSTMT stmt, const char* what, SQLUSMALLINT c, const Origin* o)
{
    CHECK(DescribedNullable(stmt, c) == o->nullable, "%s column %d: SQLDescribeCol nullable %d", what, c,
          DescribedNullable(stmt, c));
    CHECK(NumberField(stmt, c, SQL_DESC_NULLABLE) == o->nullable, "%s column %d: nullable %ld", what, c,
          (long)NumberField(stmt, c, SQL_DESC_NULLABLE));
    CHECK(0 == strcmp(TextField(stmt, c, SQL_DESC_BASE_COLUMN_NAME), o->base), "%s column %d: base column '%s'",
          what, c, TextField(stmt, c, SQL_DESC_BASE_COLUMN_NAME));
    CHECK(0 == strcmp(TextField(stmt, c, SQL_DESC_TABLE_NAME), o->table), "%s column %d: table '%s'", what, c,
          TextField(stmt, c, SQL_DESC_TABLE_NAME));
    CHECK(0 == strcmp(TextField(stmt, c, SQL_DESC_BASE_TABLE_NAME), o->table), "%s column %d: base table '%s'",
          what, c, TextField(stmt, c, SQL_DESC_BASE_TABLE_NAME));
    CHECK(0 == strcmp(TextField(stmt, c, SQL_DESC_SCHEMA_NAME), o->table[0] ? "public" : ""),
          "%s column %d: schema '%s'", what, c, TextField(stmt, c, SQL_DESC_SCHEMA_NAME));
    CHECK(NumberField(stmt, c, SQL_DESC_AUTO_UNIQUE_VALUE) == o->autoUnique, "%s column %d: auto-unique %ld", what,
          c, (long)NumberField(stmt, c, SQL_DESC_AUTO_UNIQUE_VALUE));
}

/* Fetches the rest of the rows; their count, and the sum of column 1. */
static int FetchRest(SQLHSTMT stmt, SQLINTEGER* io_sum)
{
    int rows = 0;
    SQLINTEGER k = 0;
    SQLLEN ind = 0;
    /* Adds to the caller's sum instead of starting at zero, so a row read earlier can be counted
       in beforehand. The loop ends on an error just as on the end of the rows; the caller notices
       an early stop only by the count and sum. */
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLGetData(stmt, 1, SQL_C_SLONG, &k, 0, &ind);
        *io_sum += k;
        rows++;
    }
    return rows;
}

/* Nullability, base names and auto-unique values of result columns, read
 * from the catalog once the application asks, in every fetch mode; while
 * single rows still stream the session cannot ask and they stay unknown. */
static void TestColumnOrigins(void)
{
    SQLHDBC setup = ConnectTo(g_env, g_conn, "");
    SQLHSTMT stmt = NewStatement(setup);
    /* A table left by an earlier run would make the create below fail. */
    Run(stmt, "drop table if exists origin_t");
    Run(stmt, "create table origin_t (k serial primary key, v int4 not null, w text, "
              "i int8 generated always as identity)");
    Run(stmt, "insert into origin_t (v, w) values (1, 'a'), (2, NULL)");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(setup);

    /* In the order of the first select list: k, v, w, i and the expression. Later checks pick
       entries by index, with 0 for k, 1 for v and 3 for i, so a new entry belongs at the end or
       those indexes must move too. Both the serial and the identity column count as auto-unique. */
    static const Origin kSelected[] = {
        {SQL_NO_NULLS, "k", "origin_t", SQL_TRUE},  {SQL_NO_NULLS, "v", "origin_t", SQL_FALSE},
        {SQL_NULLABLE, "w", "origin_t", SQL_FALSE}, {SQL_NO_NULLS, "i", "origin_t", SQL_TRUE},
        {SQL_NULLABLE_UNKNOWN, "", "", SQL_FALSE},
    };
    static const char* const modes[] = {"", ";UseDeclareFetch=1;Fetch=1", ";SingleRowMode=1"};
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; m++) {
        /* Tied to the position of SingleRowMode in the list above; reordering the modes without
           changing this number would apply the streaming expectations to the wrong connection. */
        const int streaming = m == 2;
        char what[64];
        SQLHDBC dbc = ConnectTo(g_env, g_conn, modes[m]);
        stmt = NewStatement(dbc);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select k as kk, v, w, i, v + 1 as expr from origin_t order by k",
                                     SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "origins select (mode '%s') rc %d %s", modes[m], rc, Why(SQL_HANDLE_STMT, stmt));
        /* Stops after one of the two rows, so the descriptions below are requested while the
           result is still unfinished. */
        CHECK(SQL_SUCCEEDED(SQLFetch(stmt)), "first row (mode '%s')", modes[m]);
        snprintf(what, sizeof what, "mode '%s' at the first row", modes[m]);
        for (SQLUSMALLINT c = 1; c <= 5; c++)
            CheckOrigin(stmt, what, c, streaming ? &kUnknown : &kSelected[c - 1]);
        /* The alias belongs to the label only: this column is labelled kk while its base column
           name, checked just before, is k. */
        CHECK(0 == strcmp(TextField(stmt, 1, SQL_DESC_LABEL), "kk"), "label '%s'", TextField(stmt, 1, SQL_DESC_LABEL));
        /* The rows are all there after the lookup. */
        SQLINTEGER sum = 1;
        /* The first row was fetched above and its key is 1, so the sum starts at 1 and the count
           adds 1. The rest is one row with key 2, giving 2 rows and a sum of 3. A lookup that lost
           or repeated a row would change one of them. */
        const int rows = 1 + FetchRest(stmt, &sum);
        CHECK(rows == 2 && sum == 3, "mode '%s': %d rows, keys %d", modes[m], rows, (int)sum);
        snprintf(what, sizeof what, "mode '%s' after the rows", modes[m]);
        /* With the result read to its end, the streaming mode is held to the same known origins as
           the others. */
        for (SQLUSMALLINT c = 1; c <= 5; c++)
            CheckOrigin(stmt, what, c, &kSelected[c - 1]);
        SQLFreeStmt(stmt, SQL_CLOSE);

        /* Column numbers stay the table's after a column is dropped; a
         * literal has no origin. */
        Run(stmt, "alter table origin_t drop column w");
        /* The table was created as k, v, w, i, so i keeps column number 4 although only three
           columns remain. A lookup that counted the remaining columns instead of using the stored
           numbers would miss it. */
        rc = SQLExecDirect(stmt, (SQLCHAR*)"select i, v, 'x' as lit from origin_t", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "after drop rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
        /* No row has been fetched from this result, so in single-row mode it is still streaming
           and its origins cannot be asked for; only the execution is checked there. */
        if (!streaming) {
            snprintf(what, sizeof what, "mode '%s' after a drop", modes[m]);
            CheckOrigin(stmt, what, 1, &kSelected[3]);
            CheckOrigin(stmt, what, 2, &kSelected[1]);
            CheckOrigin(stmt, what, 3, &kUnknown);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);

        /* A column added to a table whose columns were read already has its
         * origin too: the table is read again. */
        Run(stmt, "alter table origin_t add column z int4 not null default 0");
        rc = SQLExecDirect(stmt, (SQLCHAR*)"select v, z from origin_t", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "after add rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
        if (!streaming) {
            static const Origin kAdded = {SQL_NO_NULLS, "z", "origin_t", SQL_FALSE};
            snprintf(what, sizeof what, "mode '%s' after an add", modes[m]);
            CheckOrigin(stmt, what, 1, &kSelected[1]);
            CheckOrigin(stmt, what, 2, &kAdded);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        /* One altered since it was read: its new name and nullability. */
        Run(stmt, "alter table origin_t rename column z to zz");
        Run(stmt, "alter table origin_t alter column zz drop not null");
        rc = SQLExecDirect(stmt, (SQLCHAR*)"select v, zz from origin_t", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "after alter rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
        if (!streaming) {
            static const Origin kAltered = {SQL_NULLABLE, "zz", "origin_t", SQL_FALSE};
            snprintf(what, sizeof what, "mode '%s' after an alter", modes[m]);
            CheckOrigin(stmt, what, 1, &kSelected[1]);
            CheckOrigin(stmt, what, 2, &kAltered);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        /* Puts back the column names that the next mode's first select needs. The new w comes last
           in the table and holds NULL in both rows, which does no harm because the selects name
           their columns and only k is summed. */
        Run(stmt, "alter table origin_t drop column zz");
        Run(stmt, "alter table origin_t add column w text");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        EndConnection(dbc);
    }

    /* A prepared statement's description, before it runs. */
    SQLHDBC dbc = ConnectTo(g_env, g_conn, "");
    stmt = NewStatement(dbc);
    /* The parameter stays unbound and nothing is executed, so the origins must come from the
       prepare alone. The select list has v before k, hence the swapped indexes below. */
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)"select v, k from origin_t where k = ?", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "prepare rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    CheckOrigin(stmt, "prepared", 1, &kSelected[1]);
    CheckOrigin(stmt, "prepared", 2, &kSelected[0]);
    SQLFreeStmt(stmt, SQL_CLOSE);

    /* The same row description from an outer join: the NOT NULL column may
     * be NULL there, so its nullability is unknown; the names still hold. */
    static const Origin kJoined = {SQL_NULLABLE_UNKNOWN, "v", "origin_t", SQL_FALSE};
    static const char* const joins[] = {"select b.v from origin_t a left join origin_t b on false",
                                        "select v from origin_t group by rollup (v)"};
    /* The plain select goes first on purpose of order: it makes v known as NOT NULL just before
       the query where it may be NULL, so an answer remembered by row description alone would be
       caught. The join on false never matches, leaving b.v NULL in both rows, and the rollup adds
       a total row whose v is NULL. */
    for (int j = 0; j < 2; j++) {
        rc = SQLExecDirect(stmt, (SQLCHAR*)"select v from origin_t", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "plain select rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
        CheckOrigin(stmt, "plain", 1, &kSelected[1]);
        SQLFreeStmt(stmt, SQL_CLOSE);
        rc = SQLExecDirect(stmt, (SQLCHAR*)joins[j], SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", joins[j], rc, Why(SQL_HANDLE_STMT, stmt));
        CheckOrigin(stmt, joins[j], 1, &kJoined);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* SQLSpecialColumns' BUFFER_LENGTH of a key of each type. */
static SQLLEN SpecialBufferLength(SQLHSTMT stmt, const char* table)
{
    /* Closes any open cursor first, because the catalog call opens a result of its own on the same
       handle. Only the first row is read, which suits tables whose key is a single column. */
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLRETURN rc = SQLSpecialColumns(stmt, SQL_BEST_ROWID, NULL, 0, NULL, 0, (SQLCHAR*)table, SQL_NTS, SQL_SCOPE_SESSION,
                                     SQL_NULLABLE);
    SQLINTEGER length = -1;
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        SQLGetData(stmt, 6, SQL_C_SLONG, &length, 0, &ind);
    else
        CHECK(0, "special columns of %s rc %d %s", table, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    /* A NULL length and a failed call both come back as -1, which matches none of the expected
       sizes. */
    return ind == SQL_NULL_DATA ? -1 : length;
}

/* Compares sizes from three sources: the description of a result, SQLSpecialColumns and
   SQLColumns. The tables are created without a drop beforehand, so their names must still be free
   in this database. */
static void TestSizes(void)
{
    SQLHDBC dbc = ConnectTo(g_env, g_dialect, ";ByteaAsLongVarBinary=1");
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt,
                                 (SQLCHAR*)"select 1::int8, 1::int4, 1::int2, 1::float4, 1::float8, current_date, "
                                           "localtime, localtimestamp, gen_random_uuid(), 1.5::numeric(10,2)",
                                 SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "sizes select rc %d", rc);
    /* The size of each default C value; a decimal's text has its digits, a
     * sign and a point. */
    static const SQLLEN octets[] = {8, 4, 2, 4, 8, 6, 6, 16, 16, 12};
    /* Some of the sizes worked out: a date is three 2-byte fields, 6; a timestamp is six 2-byte
       fields and a 4-byte fraction, 16; numeric(10,2) is 10 digits plus sign and point, 12. */
    for (SQLUSMALLINT c = 1; c <= 10; c++)
        CHECK(NumberField(stmt, c, SQL_DESC_OCTET_LENGTH) == octets[c - 1], "column %d octet length %ld", c,
              (long)NumberField(stmt, c, SQL_DESC_OCTET_LENGTH));
    SQLFreeStmt(stmt, SQL_CLOSE);

    static const struct {
        const char* type;
        SQLLEN length;
    } keys[] = {{"int2", 2}, {"int4", 4}, {"int8", 8}, {"float4", 4}, {"float8", 8},
                {"date", 6}, {"time", 6},  {"timestamp", 16}, {"numeric(10,2)", 12}};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; i++) {
        char sql[160], table[32];
        /* Named by index because a type such as numeric(10,2) cannot be part of a plain table
           name; that one becomes special_8. */
        snprintf(table, sizeof table, "special_%d", (int)i);
        snprintf(sql, sizeof sql, "create table %s (k %s primary key)", table, keys[i].type);
        Run(stmt, sql);
        const SQLLEN length = SpecialBufferLength(stmt, table);
        CHECK(length == keys[i].length, "special column %s BUFFER_LENGTH %ld", keys[i].type, (long)length);
    }

    Run(stmt, "create table bytes_t (b bytea)");
    rc = SQLColumns(stmt, NULL, 0, NULL, 0, (SQLCHAR*)"bytes_t", SQL_NTS, (SQLCHAR*)"b", SQL_NTS);
    /* The start value -1 is neither positive nor SQL_NO_TOTAL, which is -4, so a size that was
       never written fails the checks below. */
    SQLINTEGER size = -1, buffer = -1;
    SQLSMALLINT type = 0;
    SQLLEN sizeInd = 0, bufferInd = 0, ind = 0;
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    CHECK(SQL_SUCCEEDED(rc), "bytea columns rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    /* SQLColumns has fixed column positions: 5 is DATA_TYPE, 7 COLUMN_SIZE and 8 BUFFER_LENGTH.
       The long type is expected because this connection was opened with ByteaAsLongVarBinary=1. */
    SQLGetData(stmt, 5, SQL_C_SSHORT, &type, 0, &ind);
    SQLGetData(stmt, 7, SQL_C_SLONG, &size, 0, &sizeInd);
    SQLGetData(stmt, 8, SQL_C_SLONG, &buffer, 0, &bufferInd);
    CHECK(type == SQL_LONGVARBINARY, "bytea data type %d", type);
    /* A long varbinary column still has a size the application can size a
     * buffer by: ODBC reads a COLUMN_SIZE of 0 as a column where no byte fits. */
    CHECK(sizeInd != SQL_NULL_DATA && (size > 0 || size == SQL_NO_TOTAL), "bytea COLUMN_SIZE %d", (int)size);
    CHECK(bufferInd != SQL_NULL_DATA && (buffer > 0 || buffer == SQL_NO_TOTAL), "bytea BUFFER_LENGTH %d",
          (int)buffer);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* A money column is described as what the driver delivers. */
static void TestMoney(void)
{
    /* Both settings are held to the same expectations, so the option must not alter the
       description, the text or the number. */
    for (int asDecimal = 0; asDecimal <= 1; asDecimal++) {
        SQLHDBC dbc = ConnectTo(g_env, g_conn, asDecimal ? ";MoneyAsDecimal=1" : ";MoneyAsDecimal=0");
        SQLHSTMT stmt = NewStatement(dbc);
        /* The server reads and prints money by lc_monetary. Fixing it for this session makes the
           literal's point a decimal point with two digits after it, whatever the server's default. */
        Run(stmt, "set lc_monetary to 'C'");
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select '-1234.56'::money", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "money select rc %d", rc);
        SQLCHAR name[32];
        SQLSMALLINT nameLength = 0, type = 0, digits = -1, nullable = 0;
        SQLULEN size = 0;
        /* Money is a 64-bit count of cents, at most 92233720368547758.07: 17 digits before the
           point and 2 after, which is the size of 19 and scale of 2 expected below. */
        SQLDescribeCol(stmt, 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        char text[64] = "";
        SQLLEN ind = 0;
        SQLFetch(stmt);
        SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
        /* Either way a decimal of the money range and the cents, and its
         * plain decimal text: never the currency text "-$1,234.56". */
        CHECK(type == SQL_DECIMAL && size == 19 && digits == 2, "MoneyAsDecimal=%d: type %d size %lu scale %d",
              asDecimal, type, (unsigned long)size, digits);
        CHECK(0 == strcmp(text, "-1234.56"), "MoneyAsDecimal=%d: text '%s'", asDecimal, text);
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLDOUBLE amount = 0;
        /* Runs the query again because the column was already read to its end as text; a second
           SQLGetData on it would return SQL_NO_DATA instead of the number. */
        SQLExecDirect(stmt, (SQLCHAR*)"select '-1234.56'::money", SQL_NTS);
        SQLFetch(stmt);
        SQLGetData(stmt, 1, SQL_C_DOUBLE, &amount, 0, &ind);
        CHECK(amount == -1234.56, "MoneyAsDecimal=%d: amount %g", asDecimal, amount);
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        EndConnection(dbc);
    }
}

/* One value of each conversion case, row by row and in bulk. */
typedef struct {
    /* Must be a select without a FROM clause, since the bulk half appends one to it. */
    const char* sql;
    SQLSMALLINT cType;
    /* Zero marks a fixed-size C type. The row-by-row half then passes its whole 64-byte buffer,
       and the bulk half takes the width from the type. */
    SQLLEN bufferLength;
    const char* state; /* "" for SQL_SUCCESS */
} ConversionCase;

/* The character cases give a buffer of one byte, just enough for the terminator of an empty
   string, so they must succeed without truncation. The infinities must pass into a float without a
   range error. The remaining cases expect 22018, an invalid character value for the conversion. A
   further C type also needs its own branch in the width choice in TestConversions, or it gets the
   timestamp's size. */
static const ConversionCase kConversions[] = {
    {"select ''::text", SQL_C_CHAR, 1, ""},
    {"select ''::varchar", SQL_C_CHAR, 1, ""},
    {"select 'infinity'::float8", SQL_C_FLOAT, 0, ""},
    {"select '-infinity'::float8", SQL_C_FLOAT, 0, ""},
    {"select ''::text", SQL_C_TYPE_DATE, 0, "22018"},
    {"select ''::text", SQL_C_TYPE_TIMESTAMP, 0, "22018"},
    {"select 'not-a-guid'::text", SQL_C_GUID, 0, "22018"},
    {"select 'abc'::text", SQL_C_TYPE_DATE, 0, "22018"},
};

/* Looks at values of successful cases only; the date, timestamp and GUID cases all expect errors,
   so they have no branch here. The road text just tells the two halves apart in messages. */
static void CheckConversionValue(const ConversionCase* c, const unsigned char* buffer, SQLLEN ind, const char* road)
{
    if (c->cType == SQL_C_CHAR)
        CHECK(ind == 0 && buffer[0] == 0, "%s %s: indicator %ld", road, c->sql, (long)ind);
    if (c->cType == SQL_C_FLOAT) {
        float f;
        /* Copied out because a byte buffer need not be aligned for a float. The expected sign is
           taken from the query text: '-infinity' contains "-inf" and 'infinity' does not. */
        memcpy(&f, buffer, sizeof f);
        CHECK(isinf(f) && ((f < 0) == (strstr(c->sql, "-inf") != NULL)), "%s %s: %g", road, c->sql, (double)f);
    }
}

static void TestConversions(void)
{
    SQLHDBC dbc = ConnectTo(g_env, g_conn, "");
    SQLHSTMT stmt = NewStatement(dbc);
    for (size_t i = 0; i < sizeof kConversions / sizeof kConversions[0]; i++) {
        const ConversionCase* c = &kConversions[i];
        unsigned char buffer[64];
        /* With a nonzero fill, a zero first byte proves that the terminator was really written. */
        memset(buffer, 0x55, sizeof buffer);
        SQLLEN ind = -7;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)c->sql, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, c->cType, buffer, c->bufferLength ? c->bufferLength : (SQLLEN)sizeof buffer,
                            &ind);
        char state[6] = "";
        /* Keeps the first five characters of the diagnostic text, the SQLSTATE, from whichever of
           execute, fetch or get data failed first, as the later calls are skipped. */
        if (rc != SQL_SUCCESS)
            snprintf(state, sizeof state, "%.5s", Why(SQL_HANDLE_STMT, stmt));
        /* Both outcomes are strict: SQL_SUCCESS_WITH_INFO fails a case that should succeed and
           also one that should fail. */
        CHECK(0 == strcmp(state, c->state) && (c->state[0] ? rc == SQL_ERROR : rc == SQL_SUCCESS),
              "row by row %s as %d: rc %d state '%s'", c->sql, c->cType, rc, state);
        if (rc == SQL_SUCCESS)
            CheckConversionValue(c, buffer, ind, "row by row");
        SQLFreeStmt(stmt, SQL_CLOSE);

        /* Bound by column, three rows a rowset. */
        enum { kRows = 3 };
        static unsigned char columnBuffer[kRows * 64];
        SQLLEN inds[kRows];
        SQLUSMALLINT statuses[kRows];
        SQLULEN fetched = 0;
        memset(columnBuffer, 0x55, sizeof columnBuffer);
        /* Fixed-size targets lie at their own size apart. */
        const SQLLEN width = c->cType == SQL_C_CHAR          ? c->bufferLength
                             : c->cType == SQL_C_FLOAT       ? (SQLLEN)sizeof(SQLREAL)
                             : c->cType == SQL_C_TYPE_DATE   ? (SQLLEN)sizeof(SQL_DATE_STRUCT)
                             : c->cType == SQL_C_GUID        ? (SQLLEN)sizeof(SQLGUID)
                                                             : (SQLLEN)sizeof(SQL_TIMESTAMP_STRUCT);
        char sql[128];
        /* Turns the single value into three equal rows, for example "select ''::text from
           generate_series(1, 3)". */
        snprintf(sql, sizeof sql, "%s from generate_series(1, %d)", c->sql, kRows);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)kRows, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLBindCol(stmt, 1, c->cType, columnBuffer, width, inds);
        rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        state[0] = 0;
        if (rc != SQL_SUCCESS)
            snprintf(state, sizeof state, "%.5s", Why(SQL_HANDLE_STMT, stmt));
        /* The return code is left open here, because the outcome of each row is in its status. All
           three rows must count as fetched with the first and last marked as errors, so one bad
           row may not end the rowset early. */
        if (c->state[0]) {
            CHECK(0 == strcmp(state, c->state), "bulk %s as %d: rc %d state '%s'", c->sql, c->cType, rc, state);
            CHECK(fetched == kRows && statuses[0] == SQL_ROW_ERROR && statuses[2] == SQL_ROW_ERROR,
                  "bulk %s as %d: %lu rows, statuses %d %d", c->sql, c->cType, (unsigned long)fetched, statuses[0],
                  statuses[2]);
        } else {
            CHECK(rc == SQL_SUCCESS && fetched == kRows, "bulk %s as %d: rc %d state '%s' rows %lu", c->sql, c->cType,
                  rc, state, (unsigned long)fetched);
            for (int r = 0; r < kRows; r++) {
                CHECK(statuses[r] == SQL_ROW_SUCCESS, "bulk %s row %d status %d", c->sql, r, statuses[r]);
                /* Row r starts r times the bound width into the buffer: floats lie at bytes 0, 4
                   and 8, one-byte strings at 0, 1 and 2. */
                CheckConversionValue(c, columnBuffer + r * width, inds[r], "bulk");
            }
        }
        /* The next case begins row by row on this same handle, so rowset size and binding must go
           back to single rows first. The indicators, statuses and row count are also local to this
           pass of the loop, and the statement must not keep pointers to them. */
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* Needs room for 6 characters in out_state. The state is empty only after plain SQL_SUCCESS, so a
   warning such as 01S02 reaches the caller as well as an error. */
static SQLRETURN SetConcurrency(SQLHSTMT stmt, SQLULEN value, char* out_state)
{
    SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)value, 0);
    out_state[0] = 0;
    if (rc != SQL_SUCCESS)
        snprintf(out_state, 6, "%.5s", Why(SQL_HANDLE_STMT, stmt));
    return rc;
}

/* Concurrencies the driver stands in for; a notice marks its set. */
static void TestAttributesAndStatuses(void)
{
    SQLHDBC dbc = ConnectTo(g_env, g_conn, "");
    SQLHSTMT stmt = NewStatement(dbc);
    char state[6];
    static const SQLULEN substituted[] = {SQL_CONCUR_LOCK, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES};
    for (size_t i = 0; i < 3; i++) {
        SQLRETURN rc = SetConcurrency(stmt, substituted[i], state);
        CHECK(rc == SQL_SUCCESS_WITH_INFO && 0 == strcmp(state, "01S02"), "concurrency %lu: rc %d %s",
              (unsigned long)substituted[i], rc, state);
        /* Reads the attribute back, since the warning alone would not show which value took the
           place of the requested one. */
        SQLULEN value = 0;
        SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &value, 0, NULL);
        CHECK(value == SQL_CONCUR_READ_ONLY, "concurrency after %lu: %lu", (unsigned long)substituted[i],
              (unsigned long)value);
    }
    /* No ODBC concurrency has this value, so it must be refused with HY024 and not replaced with a
       warning like the ones above. */
    SQLRETURN rc = SetConcurrency(stmt, 77, state);
    CHECK(rc == SQL_ERROR && 0 == strcmp(state, "HY024"), "concurrency 77: rc %d %s", rc, state);

    /* Objects in pg_temp belong to this session and vanish with it, so they must be created on the
       connection that uses them. PostgreSQL does not search that schema for functions by bare
       name, hence the prefix in each call. */
    Run(stmt, "create or replace function pg_temp.noted(x int4) returns int4 language plpgsql as "
              "$$ begin if x = 2 then raise notice 'two'; end if; return x; end $$");
    Run(stmt, "create temp table noted_t (x int4)");
    Run(stmt, "create or replace function pg_temp.noted_row() returns trigger language plpgsql as "
              "$$ begin if new.x = 12 then raise notice 'twelve'; end if; return new; end $$");
    Run(stmt, "create trigger noted_trigger before insert on noted_t for each row execute function "
              "pg_temp.noted_row()");
    enum { kSets = 3 };
    static const char* const texts[] = {"select pg_temp.noted(?)", "insert into noted_t values (? + 0)"};
    for (int t = 0; t < 2; t++) {
        /* The select is given 1, 2, 3 and the insert 11, 12, 13. The function raises its notice
           for 2 and the trigger for 12, so in both rounds it is the middle set that is noted. */
        SQLINTEGER values[kSets] = {1, 2, 3};
        if (t == 1)
            for (int i = 0; i < kSets; i++)
                values[i] += 10;
        /* 99 is no parameter status, so an entry the driver leaves unwritten cannot pass for a
           result. */
        SQLUSMALLINT statuses[kSets] = {99, 99, 99};
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)kSets, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
        /* Bound as an array with one integer per set. Without an indicator array, no set is NULL. */
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, NULL);
        rc = SQLExecDirect(stmt, (SQLCHAR*)texts[t], SQL_NTS);
        CHECK(rc == SQL_SUCCESS_WITH_INFO, "%s: rc %d %s", texts[t], rc, Why(SQL_HANDLE_STMT, stmt));
        CHECK(statuses[1] == SQL_PARAM_SUCCESS_WITH_INFO, "%s: noted set status %d", texts[t], statuses[1]);
        /* One by one each set has its own status. */
        if (t == 0)
            CHECK(statuses[0] == SQL_PARAM_SUCCESS && statuses[2] == SQL_PARAM_SUCCESS, "%s: other sets %d %d",
                  texts[t], statuses[0], statuses[2]);
        SQLFreeStmt(stmt, SQL_CLOSE);
        /* Back to one set, and the pointer to the status array is dropped because that array ends
           with this pass of the loop. */
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    /* Without an environment no test can connect, so the run ends with a failing status. */
    if (g_env == SQL_NULL_HENV)
        return 1;
    const char* database = strstr(g_conn, "Database=postgres");
    /* Copies the connection string with only the database name exchanged: "A;Database=postgres;B"
       becomes "A;Database=dialect;B". It relies on g_conn containing exactly that text. The
       precision in %.*s limits the first part to what stands before the match. */
    snprintf(g_dialect, sizeof g_dialect, "%.*sDatabase=dialect%s", (int)(database - g_conn), g_conn,
             database + strlen("Database=postgres"));
    TestColumnOrigins();
    TestSizes();
    TestMoney();
    TestConversions();
    TestAttributesAndStatuses();
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s\n", g_failures ? "FAIL" : "ok");
    return g_failures ? 1 : 0;
}

/* Text the driver sends to the server besides statement text, through
 * unixODBC against PostgreSQL behind the start-up gateway, in the database of
 * the dialect and catalog fixtures, the application's encoding UTF-8: a name
 * or pattern argument of every catalog function, plain with a byte that is no
 * UTF-8 and wide with a lone surrogate, is refused with 22018 and the
 * driver's own message before anything is asked of the server (a table named
 * with U+FFFD in the byte's place stands ready to answer); so are connection
 * strings, user names and passwords, and cursor names. Valid non-ASCII names
 * find their objects by every catalog function, in both forms.
 * Usage: dm_sent_texts DRIVER.so MESSAGES_DIR (under with_gateway.sh and
 * with_dialect.sh). */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSession.h"

#define TABLE "it\xc3\xa9x"
#define FK_TABLE "r\xc3\xa9" "f"
#define PROC "pr\xc3\xa9" "c"
/* Where a bad byte would be U+FFFD. */
#define REPLACED_TABLE "it\xef\xbf\xbdx"

/* The bad plain name (a lead byte alone) and the bad wide one (a lone high
 * surrogate); the wide form is built from the plain one with the byte taken
 * as the surrogate. */
static const char BAD[] = "it\xc3x";
static const SQLWCHAR LONE_SURROGATE = 0xD800;

enum { TABLES, COLUMNS, PRIMARY_KEYS, FOREIGN_KEYS, STATISTICS, SPECIAL_COLUMNS, TABLE_PRIVILEGES,
       COLUMN_PRIVILEGES, PROCEDURES, PROCEDURE_COLUMNS };

/* Each function's name arguments in order, valid ones naming the fixture's
 * objects (NULL: a null pointer), and whether they answer rows for them
 * (statistics and column privileges answer an empty result by design). */
static const struct {
    int function;
    const char* name;
    int texts;
    const char* valid[6];
    int rows;
} FUNCTIONS[] = {
    {TABLES, "SQLTables", 4, {NULL, "public", TABLE, "TABLE"}, 1},
    {COLUMNS, "SQLColumns", 4, {NULL, "public", TABLE, "k\xc3\xa9"}, 1},
    {PRIMARY_KEYS, "SQLPrimaryKeys", 3, {NULL, "public", TABLE}, 1},
    {FOREIGN_KEYS, "SQLForeignKeys", 6, {NULL, "public", TABLE, NULL, "public", FK_TABLE}, 1},
    {STATISTICS, "SQLStatistics", 3, {NULL, "public", TABLE}, 0},
    {SPECIAL_COLUMNS, "SQLSpecialColumns", 3, {NULL, "public", TABLE}, 1},
    {TABLE_PRIVILEGES, "SQLTablePrivileges", 3, {NULL, "public", TABLE}, 1},
    {COLUMN_PRIVILEGES, "SQLColumnPrivileges", 4, {NULL, "public", TABLE, "%"}, 0},
    {PROCEDURES, "SQLProcedures", 3, {NULL, "public", PROC}, 1},
    {PROCEDURE_COLUMNS, "SQLProcedureColumns", 4, {NULL, "public", PROC, "%"}, 1},
};
#define FUNCTION_COUNT (sizeof FUNCTIONS / sizeof FUNCTIONS[0])

/* A name in both forms with its length argument. */
typedef struct {
    SQLCHAR* plain;
    SQLWCHAR* wide;
    SQLSMALLINT length;
} Name;

/* UTF-16 of UTF-8 text of the BMP; the byte 0xC3 followed by no continuation
 * byte becomes the lone surrogate. */
static void Widen(const char* in_text, SQLWCHAR* out_text)
{
    const unsigned char* s = (const unsigned char*)in_text;
    size_t n = 0;
    while (*s) {
        if (s[0] < 0x80) {
            out_text[n++] = *s++;
        } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
            out_text[n++] = (SQLWCHAR)((s[0] & 0x1F) << 6 | (s[1] & 0x3F));
            s += 2;
        } else if ((s[0] & 0xF0) == 0xE0) {
            out_text[n++] = (SQLWCHAR)((s[0] & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F));
            s += 3;
        } else {
            out_text[n++] = LONE_SURROGATE;
            s++;
        }
    }
    out_text[n] = 0;
}

static SQLRETURN Call(SQLHSTMT stmt, int in_function, int in_wide, const Name* n)
{
#define P(i) n[i].plain, n[i].length
#define W(i) n[i].wide, n[i].length
    if (in_wide) {
        switch (in_function) {
        case TABLES: return SQLTablesW(stmt, W(0), W(1), W(2), W(3));
        case COLUMNS: return SQLColumnsW(stmt, W(0), W(1), W(2), W(3));
        case PRIMARY_KEYS: return SQLPrimaryKeysW(stmt, W(0), W(1), W(2));
        case FOREIGN_KEYS: return SQLForeignKeysW(stmt, W(0), W(1), W(2), W(3), W(4), W(5));
        case STATISTICS: return SQLStatisticsW(stmt, W(0), W(1), W(2), SQL_INDEX_ALL, SQL_QUICK);
        case SPECIAL_COLUMNS:
            return SQLSpecialColumnsW(stmt, SQL_BEST_ROWID, W(0), W(1), W(2), SQL_SCOPE_SESSION, SQL_NULLABLE);
        case TABLE_PRIVILEGES: return SQLTablePrivilegesW(stmt, W(0), W(1), W(2));
        case COLUMN_PRIVILEGES: return SQLColumnPrivilegesW(stmt, W(0), W(1), W(2), W(3));
        case PROCEDURES: return SQLProceduresW(stmt, W(0), W(1), W(2));
        default: return SQLProcedureColumnsW(stmt, W(0), W(1), W(2), W(3));
        }
    }
    switch (in_function) {
    case TABLES: return SQLTables(stmt, P(0), P(1), P(2), P(3));
    case COLUMNS: return SQLColumns(stmt, P(0), P(1), P(2), P(3));
    case PRIMARY_KEYS: return SQLPrimaryKeys(stmt, P(0), P(1), P(2));
    case FOREIGN_KEYS: return SQLForeignKeys(stmt, P(0), P(1), P(2), P(3), P(4), P(5));
    case STATISTICS: return SQLStatistics(stmt, P(0), P(1), P(2), SQL_INDEX_ALL, SQL_QUICK);
    case SPECIAL_COLUMNS:
        return SQLSpecialColumns(stmt, SQL_BEST_ROWID, P(0), P(1), P(2), SQL_SCOPE_SESSION, SQL_NULLABLE);
    case TABLE_PRIVILEGES: return SQLTablePrivileges(stmt, P(0), P(1), P(2));
    case COLUMN_PRIVILEGES: return SQLColumnPrivileges(stmt, P(0), P(1), P(2), P(3));
    case PROCEDURES: return SQLProcedures(stmt, P(0), P(1), P(2));
    default: return SQLProcedureColumns(stmt, P(0), P(1), P(2), P(3));
    }
#undef P
#undef W
}

/* The refusal: SQL_ERROR, 22018 and the driver's message on the handle. */
static int Refused(SQLRETURN rc, SQLSMALLINT in_kind, SQLHANDLE in_handle)
{
    const char* why = Why(in_kind, in_handle);
    return SQL_ERROR == rc && 0 == strncmp(why, "22018", 5) && strstr(why, "not valid in its character encoding");
}

static void Exec(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static long RowCount(SQLHSTMT stmt)
{
    long rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt)))
        rows++;
    SQLCloseCursor(stmt);
    return rows;
}

/* Every function in both forms, on one statement handle: a bad text in each
 * of its name arguments in turn is refused, and the valid names that follow
 * on the same handle find the fixture's objects. */
static void TestCatalogNames(SQLHDBC dbc)
{
    SQLHSTMT stmt = NewStatement(dbc);
    static SQLWCHAR wide[6][32];
    for (size_t f = 0; f < FUNCTION_COUNT; f++) {
        for (int form = 0; form < 2; form++) {
            const char* formName = form ? "wide" : "plain";
            for (int bad = -1; bad < FUNCTIONS[f].texts; bad++) {
                Name names[6];
                for (int i = 0; i < FUNCTIONS[f].texts; i++) {
                    const char* text = i == bad ? BAD : FUNCTIONS[f].valid[i];
                    names[i].plain = (SQLCHAR*)text;
                    names[i].wide = text ? wide[i] : NULL;
                    names[i].length = SQL_NTS;
                    if (text)
                        Widen(text, wide[i]);
                }
                SQLRETURN rc = Call(stmt, FUNCTIONS[f].function, form, names);
                if (bad >= 0) {
                    CHECK(Refused(rc, SQL_HANDLE_STMT, stmt), "%s %s, bad argument %d: rc %d %s",
                          FUNCTIONS[f].name, formName, bad + 1, rc, Why(SQL_HANDLE_STMT, stmt));
                    if (SQL_SUCCEEDED(rc))
                        SQLCloseCursor(stmt);
                    continue;
                }
                CHECK(SQL_SUCCEEDED(rc), "%s %s, valid names: rc %d %s", FUNCTIONS[f].name, formName, rc,
                      Why(SQL_HANDLE_STMT, stmt));
                if (!SQL_SUCCEEDED(rc))
                    continue;
                if (TABLES == FUNCTIONS[f].function) {
                    /* The name comes back as written. */
                    char name[64] = "";
                    SQLLEN length = 0;
                    rc = SQLFetch(stmt);
                    if (SQL_SUCCEEDED(rc))
                        rc = SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, &length);
                    CHECK(SQL_SUCCEEDED(rc) && 0 == strcmp(name, TABLE), "%s %s: table name %s: rc %d",
                          FUNCTIONS[f].name, formName, name, rc);
                    SQLCloseCursor(stmt);
                } else {
                    const long rows = RowCount(stmt);
                    CHECK(FUNCTIONS[f].rows ? rows > 0 : rows == 0, "%s %s, valid names: %ld rows",
                          FUNCTIONS[f].name, formName, rows);
                }
            }
        }
    }
    /* The fixture: the table whose name the bad byte would become. */
    Name names[4] = {{NULL, NULL, 0}, {(SQLCHAR*)"public", NULL, SQL_NTS}, {(SQLCHAR*)REPLACED_TABLE, NULL, SQL_NTS},
                     {NULL, NULL, 0}};
    SQLRETURN rc = Call(stmt, TABLES, 0, names);
    CHECK(SQL_SUCCEEDED(rc) && 1 == RowCount(stmt), "the table named with U+FFFD: rc %d", rc);
    /* A length that ends the text before the bad byte: the text is "it". */
    names[2].plain = (SQLCHAR*)BAD;
    names[2].length = 2;
    rc = Call(stmt, TABLES, 0, names);
    CHECK(SQL_SUCCEEDED(rc), "plain name cut before its bad byte: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    if (SQL_SUCCEEDED(rc))
        SQLCloseCursor(stmt);
    /* The wide form ends a name at its first NUL, as its conversion does. */
    SQLWCHAR cut[] = {'i', 't', 0, LONE_SURROGATE, 'x'};
    SQLWCHAR schema[8];
    Widen("public", schema);
    Name wideNames[4] = {{NULL, NULL, 0}, {NULL, schema, SQL_NTS}, {NULL, cut, 5}, {NULL, NULL, 0}};
    rc = Call(stmt, TABLES, 1, wideNames);
    CHECK(SQL_SUCCEEDED(rc), "wide name with a NUL before its lone surrogate: rc %d %s", rc,
          Why(SQL_HANDLE_STMT, stmt));
    if (SQL_SUCCEEDED(rc))
        SQLCloseCursor(stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A cursor name with a bad byte or a lone surrogate is refused; a valid
 * non-ASCII one names the declared cursor the server runs and reads back. */
static void TestCursorNames(SQLHDBC dbc)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLSetCursorName(stmt, (SQLCHAR*)"cur\xc3x", SQL_NTS);
    CHECK(Refused(rc, SQL_HANDLE_STMT, stmt), "plain cursor name: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    SQLWCHAR wide[8];
    Widen("cur\xc3x", wide);
    rc = SQLSetCursorNameW(stmt, wide, SQL_NTS);
    CHECK(Refused(rc, SQL_HANDLE_STMT, stmt), "wide cursor name: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    rc = SQLSetCursorName(stmt, (SQLCHAR*)"cur\xc3\xa9", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "valid cursor name: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    rc = SQLExecDirect(stmt, (SQLCHAR*)"select k\xc3\xa9 from " TABLE, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "select under the cursor name: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    if (SQL_SUCCEEDED(rc))
        CHECK(1 == RowCount(stmt), "rows under the cursor name");
    char name[32] = "";
    SQLSMALLINT length = 0;
    rc = SQLGetCursorName(stmt, (SQLCHAR*)name, sizeof name, &length);
    CHECK(SQL_SUCCEEDED(rc) && 0 == strcmp(name, "cur\xc3\xa9"), "cursor name read back: %s rc %d", name, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Connection strings, user names and passwords with a bad byte or a lone
 * surrogate are refused without a connection; the connection then opens
 * with valid ones. */
static void TestConnectTexts(SQLHENV env, const char* in_conn)
{
    char text[768];
    SQLWCHAR wide[768];
    for (int way = 0; way < 5; way++) {
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLRETURN rc;
        const char* what;
        /* The password's last byte is a lead byte alone. */
        snprintf(text, sizeof text, "%s\xc3", in_conn);
        switch (way) {
        case 0:
            what = "SQLDriverConnect";
            rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
            break;
        case 1:
            what = "SQLDriverConnectW";
            Widen(text, wide);
            rc = SQLDriverConnectW(dbc, NULL, wide, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
            break;
        case 2: {
            what = "SQLBrowseConnect";
            SQLCHAR out[512];
            SQLSMALLINT outLength = 0;
            rc = SQLBrowseConnect(dbc, (SQLCHAR*)text, SQL_NTS, out, sizeof out, &outLength);
            break;
        }
        case 3:
            what = "SQLConnect user";
            rc = SQLConnect(dbc, (SQLCHAR*)"plenth", SQL_NTS, (SQLCHAR*)"scram_user\xc3", SQL_NTS,
                            (SQLCHAR*)"scram_user_pw", SQL_NTS);
            break;
        default: {
            what = "SQLConnectW password";
            SQLWCHAR dsn[8], user[16], password[16];
            Widen("plenth", dsn);
            Widen("scram_user", user);
            Widen("scram_user_pw\xc3", password);
            rc = SQLConnectW(dbc, dsn, SQL_NTS, user, SQL_NTS, password, SQL_NTS);
            break;
        }
        }
        CHECK(Refused(rc, SQL_HANDLE_DBC, dbc), "%s: rc %d %s", what, rc, Why(SQL_HANDLE_DBC, dbc));
        if (SQL_SUCCEEDED(rc) || SQL_NEED_DATA == rc)
            SQLDisconnect(dbc);
        /* Nothing opened: the same handle connects now. */
        rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
        CHECK(SQL_SUCCEEDED(rc), "%s, then a valid connection: rc %d %s", what, rc, Why(SQL_HANDLE_DBC, dbc));
        if (SQL_SUCCEEDED(rc))
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("FAIL usage: %s DRIVER.so MESSAGES_DIR\n", argv[0]);
        return 1;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    const char* port = WriteDataSources(argv[1], argv[2], "",
                                        "DRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
    char conn[512];
    snprintf(conn, sizeof conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=dialect;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw",
             port);
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLHDBC dbc = ConnectTo(env, conn, ";UseDeclareFetch=1");
    Exec(dbc, "drop table if exists " FK_TABLE ", " TABLE ", \"" REPLACED_TABLE "\"");
    Exec(dbc, "drop function if exists " PROC "(int)");
    Exec(dbc, "create table " TABLE " (k\xc3\xa9 int primary key)");
    Exec(dbc, "create table " FK_TABLE " (k\xc3\xa9 int references " TABLE ")");
    Exec(dbc, "create table \"" REPLACED_TABLE "\" (a int)");
    Exec(dbc, "create function " PROC "(a int) returns int language sql as 'select a'");
    Exec(dbc, "insert into " TABLE " values (1)");
    TestCatalogNames(dbc);
    TestCursorNames(dbc);
    EndConnection(dbc);
    TestConnectTexts(env, conn);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", argv[0], g_failures);
    return g_failures ? 1 : 0;
}

/* Which rows the catalog functions answer, and in which order, through
 * unixODBC against PostgreSQL behind the gateway with the dialect and catalog
 * fixtures: SQLSpecialColumns' best row identifier (the key) and row versions
 * (none: the service updates no column by itself) on tables with a key, a
 * composite key and no key, on kept and new statements; name arguments read
 * as identifiers with SQL_ATTR_METADATA_ID on and as patterns with it off;
 * and every catalog function's rows in the order ODBC gives for it, also
 * where the rows come from several sources (late-binding views, external
 * tables).
 * Usage: dm_catalog_rows DRIVER.so MESSAGES_DIR (under with_gateway.sh and
 * with_dialect.sh). */
#include <stdlib.h>
#include <string.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];
/* The same login on the database that holds the catalog fixtures. */
static char g_dialect[512];

enum { MAX_ROWS = 256, MAX_COLS = 20, CELL = 64 };

/* A result's rows, each cell as text ("<null>" for NULL). */
typedef struct {
    int rows, cols;
    char cell[MAX_ROWS][MAX_COLS][CELL];
} Rows;

static Rows g_rows;

/* Fetches every row of stmt's result into g_rows; -1 when a call fails. */
static int FetchAll(SQLHSTMT stmt, const char* what)
{
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    g_rows.rows = 0;
    g_rows.cols = cols < MAX_COLS ? cols : MAX_COLS;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        if (g_rows.rows == MAX_ROWS) {
            CHECK(0, "%s: more than %d rows", what, MAX_ROWS);
            return -1;
        }
        for (int c = 0; c < g_rows.cols; c++) {
            char* cell = g_rows.cell[g_rows.rows][c];
            SQLLEN ind = 0;
            rc = SQLGetData(stmt, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, cell, CELL, &ind);
            CHECK(SQL_SUCCEEDED(rc), "%s: column %d rc %d %s", what, c + 1, rc, Why(SQL_HANDLE_STMT, stmt));
            if (ind == SQL_NULL_DATA)
                strcpy(cell, "<null>");
        }
        g_rows.rows++;
    }
    CHECK(rc == SQL_NO_DATA, "%s: fetch rc %d %s", what, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    return rc == SQL_NO_DATA ? g_rows.rows : -1;
}

static void Run(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ------------------------------------------------------------------------
 * SQLSpecialColumns */

typedef struct {
    char name[CELL];
    SQLSMALLINT type;
} Described;

static const char* const SPECIAL_NAMES[] = {"SCOPE",        "COLUMN_NAME",   "DATA_TYPE",      "TYPE_NAME",
                                            "COLUMN_SIZE",  "BUFFER_LENGTH", "DECIMAL_DIGITS", "PSEUDO_COLUMN"};

/* SQLSpecialColumns of table in public: the result's description into
 * out_described (8 columns), the COLUMN_NAMEs sorted and joined by commas
 * into out_names; -1 when a call fails, else the row count. */
static int Special(SQLHSTMT stmt, SQLUSMALLINT in_type, const char* table, Described* out_described,
                   char* out_names, size_t in_size)
{
    char what[96];
    snprintf(what, sizeof what, "special columns %s of %s", in_type == SQL_ROWVER ? "ROWVER" : "BEST_ROWID", table);
    out_names[0] = 0;
    SQLRETURN rc = SQLSpecialColumns(stmt, in_type, NULL, 0, (SQLCHAR*)"public", SQL_NTS, (SQLCHAR*)table, SQL_NTS,
                                     SQL_SCOPE_SESSION, SQL_NULLABLE);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", what, rc, Why(SQL_HANDLE_STMT, stmt));
    if (!SQL_SUCCEEDED(rc))
        return -1;
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    CHECK(cols == 8, "%s: %d columns", what, cols);
    for (SQLUSMALLINT c = 1; c <= 8 && c <= cols; c++) {
        SQLSMALLINT length = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        rc = SQLDescribeCol(stmt, c, (SQLCHAR*)out_described[c - 1].name, CELL, &length, &out_described[c - 1].type,
                            &size, &digits, &nullable);
        CHECK(SQL_SUCCEEDED(rc) && 0 == strcmp(out_described[c - 1].name, SPECIAL_NAMES[c - 1]),
              "%s: column %d is %s, rc %d", what, c, out_described[c - 1].name, rc);
    }
    const int rows = FetchAll(stmt, what);
    if (rows < 0)
        return -1;
    /* COLUMN_NAME of each row, sorted (the rows carry no order of their own). */
    const char* names[MAX_ROWS];
    for (int r = 0; r < rows; r++)
        names[r] = g_rows.cell[r][1];
    for (int i = 1; i < rows; i++)
        for (int j = i; j > 0 && strcmp(names[j - 1], names[j]) > 0; j--) {
            const char* t = names[j];
            names[j] = names[j - 1];
            names[j - 1] = t;
        }
    for (int r = 0; r < rows; r++) {
        if (r)
            strncat(out_names, ",", in_size - strlen(out_names) - 1);
        strncat(out_names, names[r], in_size - strlen(out_names) - 1);
    }
    return rows;
}

static void TestSpecialColumns(void)
{
    static const struct {
        const char* table;
        const char* create;
        const char* key; /* the key's columns, sorted */
    } tables[] = {
        {"sc_key", "create table sc_key (id int primary key, name varchar(10), amount numeric)", "id"},
        {"sc_pair", "create table sc_pair (a int, b varchar(5), c int, primary key (b, a))", "a,b"},
        {"sc_nokey", "create table sc_nokey (x int, y text)", ""},
    };
    enum { TABLES = sizeof tables / sizeof tables[0] };
    SQLHDBC setup = ConnectTo(g_env, g_dialect, "");
    for (size_t t = 0; t < TABLES; t++)
        Run(setup, tables[t].create);
    EndConnection(setup);

    /* Each order of the two identifier types on a connection of its own (so
     * that neither answer is one the other prepared), on one kept statement
     * and on a new statement per call. */
    for (int rowverFirst = 0; rowverFirst < 2; rowverFirst++)
        for (int kept = 0; kept < 2; kept++) {
            SQLHDBC dbc = ConnectTo(g_env, g_dialect, "");
            SQLHSTMT stmt = NewStatement(dbc);
            for (size_t t = 0; t < TABLES; t++) {
                Described best[8], rowver[8];
                char names[256];
                memset(best, 0, sizeof best);
                memset(rowver, 0, sizeof rowver);
                for (int call = 0; call < 2; call++) {
                    const int isRowver = call == (rowverFirst ? 0 : 1);
                    if (!kept) {
                        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                        stmt = NewStatement(dbc);
                    }
                    const int rows = Special(stmt, isRowver ? SQL_ROWVER : SQL_BEST_ROWID, tables[t].table,
                                             isRowver ? rowver : best, names, sizeof names);
                    if (isRowver)
                        CHECK(rows == 0, "%s ROWVER (%s first, %s statement): %d rows %s", tables[t].table,
                              rowverFirst ? "ROWVER" : "BEST_ROWID", kept ? "kept" : "new", rows, names);
                    else
                        CHECK(0 == strcmp(names, tables[t].key), "%s BEST_ROWID (%s first, %s statement): %s",
                              tables[t].table, rowverFirst ? "ROWVER" : "BEST_ROWID", kept ? "kept" : "new", names);
                }
                for (int c = 0; c < 8; c++)
                    CHECK(0 == strcmp(best[c].name, rowver[c].name) && best[c].type == rowver[c].type,
                          "%s column %d: BEST_ROWID %s type %d, ROWVER %s type %d", tables[t].table, c + 1,
                          best[c].name, best[c].type, rowver[c].name, rowver[c].type);
            }
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            EndConnection(dbc);
        }
}

/* ------------------------------------------------------------------------
 * Row order */

/* One sort key of a catalog result: a 1-based column, compared as text
 * (bytes: the server sorts in C.UTF-8) or as a number. */
typedef struct {
    int column;
    int number;
} Key;

enum {
    F_TABLES,
    F_COLUMNS,
    F_PRIMARY_KEYS,
    F_FOREIGN_KEYS,
    F_PROCEDURES,
    F_PROCEDURE_COLUMNS,
    F_TABLE_PRIVILEGES,
};

static SQLRETURN Call(SQLHSTMT s, int in_function, const char* schema, const char* name)
{
    SQLCHAR* sc = (SQLCHAR*)schema;
    SQLCHAR* n = (SQLCHAR*)name;
    switch (in_function) {
    case F_TABLES: return SQLTables(s, NULL, 0, sc, SQL_NTS, n, SQL_NTS, NULL, 0);
    case F_COLUMNS: return SQLColumns(s, NULL, 0, sc, sc ? SQL_NTS : 0, n, SQL_NTS, (SQLCHAR*)"%", SQL_NTS);
    case F_PRIMARY_KEYS: return SQLPrimaryKeys(s, NULL, 0, sc, SQL_NTS, n, SQL_NTS);
    case F_FOREIGN_KEYS: return SQLForeignKeys(s, NULL, 0, sc, SQL_NTS, n, SQL_NTS, NULL, 0, NULL, 0, NULL, 0);
    case F_PROCEDURES: return SQLProcedures(s, NULL, 0, sc, SQL_NTS, n, SQL_NTS);
    case F_PROCEDURE_COLUMNS:
        return SQLProcedureColumns(s, NULL, 0, sc, SQL_NTS, n, SQL_NTS, (SQLCHAR*)"%", SQL_NTS);
    default: return SQLTablePrivileges(s, NULL, 0, sc, SQL_NTS, n, SQL_NTS);
    }
}

static int Compare(const char* a, const char* b, int number)
{
    if (!number)
        return strcmp(a, b);
    const long x = strtol(a, NULL, 10), y = strtol(b, NULL, 10);
    return x < y ? -1 : x > y;
}

/* The distinct values of a column in the order of their first rows, joined
 * by commas, for the messages and for the checks of which table comes when. */
static const char* Runs(int column)
{
    static char text[1024];
    text[0] = 0;
    for (int r = 0; r < g_rows.rows; r++) {
        if (r > 0 && 0 == strcmp(g_rows.cell[r][column - 1], g_rows.cell[r - 1][column - 1]))
            continue;
        if (r > 0)
            strncat(text, ",", sizeof text - strlen(text) - 1);
        strncat(text, g_rows.cell[r][column - 1], sizeof text - strlen(text) - 1);
    }
    return text;
}

/* Runs the call on stmt and checks that its rows stand in the keys' order;
 * in_runs, when given, is the sequence of the values of column in_runsColumn. */
static void CheckOrder(SQLHDBC dbc, const char* what, int in_function, const char* schema, const char* name,
                       const Key* keys, int in_runsColumn, const char* in_runs)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = Call(stmt, in_function, schema, name);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", what, rc, Why(SQL_HANDLE_STMT, stmt));
    const int rows = SQL_SUCCEEDED(rc) ? FetchAll(stmt, what) : -1;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (rows < 0)
        return;
    CHECK(rows > 1, "%s: %d rows", what, rows);
    for (int r = 1; r < rows; r++) {
        int order = 0;
        for (const Key* k = keys; k->column && order == 0; k++)
            order = Compare(g_rows.cell[r - 1][k->column - 1], g_rows.cell[r][k->column - 1], k->number);
        if (order > 0) {
            CHECK(0, "%s: row %d out of order (column %d runs %s)", what, r + 1, keys[2].column,
                  Runs(keys[2].column));
            break;
        }
    }
    if (in_runs)
        CHECK(0 == strcmp(Runs(in_runsColumn), in_runs), "%s: %s", what, Runs(in_runsColumn));
}

/* ------------------------------------------------------------------------
 * Identifier arguments */

/* With SQL_ATTR_METADATA_ID on, a name argument is an identifier: "_" and
 * "%" stand for themselves and a quoted name is the text between its
 * quotes; off, the same texts are search patterns. Each call on a kept
 * statement and on a new one. */
static void TestIdentifierArguments(void)
{
    SQLHDBC setup = ConnectTo(g_env, g_dialect, "");
    Run(setup, "create table mi_x (k int primary key, c_1 int, cx1 int)");
    Run(setup, "create table miyx (k int primary key)");
    Run(setup, "create table \"Mi Quoted\" (\"K\" int primary key)");
    EndConnection(setup);

    static const struct {
        int function; /* F_TABLES, F_COLUMNS or F_PRIMARY_KEYS */
        SQLULEN metadataId;
        const char* table;
        const char* column;
        const char* names; /* the rows' table or column names, in their order */
    } cases[] = {
        {F_TABLES, SQL_FALSE, "mi_x", NULL, "mi_x,miyx"},
        {F_TABLES, SQL_TRUE, "mi_x", NULL, "mi_x"},
        {F_TABLES, SQL_TRUE, "mi%", NULL, ""},
        {F_TABLES, SQL_TRUE, "mi_x  ", NULL, "mi_x"},
        {F_TABLES, SQL_FALSE, "\"Mi Quoted\"", NULL, ""},
        {F_TABLES, SQL_TRUE, "\"Mi Quoted\"", NULL, "Mi Quoted"},
        {F_COLUMNS, SQL_FALSE, "mi_x", "c_1", "c_1,cx1"},
        {F_COLUMNS, SQL_TRUE, "mi_x", "c_1", "c_1"},
        {F_COLUMNS, SQL_TRUE, "\"Mi Quoted\"", "\"K\"", "K"},
        {F_PRIMARY_KEYS, SQL_TRUE, "\"Mi Quoted\"", NULL, "K"},
    };
    SQLHDBC dbc = ConnectTo(g_env, g_dialect, "");
    for (int kept = 0; kept < 2; kept++) {
        SQLHSTMT stmt = NewStatement(dbc);
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
            if (!kept) {
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                stmt = NewStatement(dbc);
            }
            char what[160];
            snprintf(what, sizeof what, "%s of %s%s%s, metadata id %s, %s statement",
                     cases[i].function == F_TABLES ? "tables" : cases[i].function == F_COLUMNS ? "columns" : "keys",
                     cases[i].table, cases[i].column ? " column " : "", cases[i].column ? cases[i].column : "",
                     cases[i].metadataId ? "on" : "off", kept ? "kept" : "new");
            SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, (SQLPOINTER)cases[i].metadataId, 0);
            SQLCHAR* schema = (SQLCHAR*)"public";
            SQLCHAR* table = (SQLCHAR*)cases[i].table;
            SQLRETURN rc;
            int nameColumn;
            if (cases[i].function == F_TABLES) {
                rc = SQLTables(stmt, (SQLCHAR*)"", SQL_NTS, schema, SQL_NTS, table, SQL_NTS, NULL, 0);
                nameColumn = 3;
            } else if (cases[i].function == F_COLUMNS) {
                rc = SQLColumns(stmt, (SQLCHAR*)"", SQL_NTS, schema, SQL_NTS, table, SQL_NTS,
                                (SQLCHAR*)cases[i].column, SQL_NTS);
                nameColumn = 4;
            } else {
                rc = SQLPrimaryKeys(stmt, (SQLCHAR*)"", SQL_NTS, schema, SQL_NTS, table, SQL_NTS);
                nameColumn = 4;
            }
            CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", what, rc, Why(SQL_HANDLE_STMT, stmt));
            if (!SQL_SUCCEEDED(rc) || FetchAll(stmt, what) < 0)
                continue;
            const char* names = g_rows.rows ? Runs(nameColumn) : "";
            CHECK(0 == strcmp(names, cases[i].names), "%s: %s, not %s", what, names, cases[i].names);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    EndConnection(dbc);
}

static void TestOrder(SQLHENV env, int odbc3)
{
    /* ODBC's orders: SQLTables TABLE_TYPE, TABLE_CAT, TABLE_SCHEM,
     * TABLE_NAME; SQLColumns TABLE_CAT, TABLE_SCHEM, TABLE_NAME,
     * ORDINAL_POSITION; SQLPrimaryKeys TABLE_CAT, TABLE_SCHEM, TABLE_NAME,
     * KEY_SEQ; SQLForeignKeys of a primary-key table FKTABLE_CAT,
     * FKTABLE_SCHEM, FKTABLE_NAME, KEY_SEQ; SQLProcedures and
     * SQLProcedureColumns PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME;
     * SQLTablePrivileges TABLE_CAT, TABLE_SCHEM, TABLE_NAME, PRIVILEGE,
     * GRANTEE. */
    static const Key tables[] = {{4, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 0}};
    static const Key columns[] = {{1, 0}, {2, 0}, {3, 0}, {17, 1}, {0, 0}};
    static const Key primaryKeys[] = {{1, 0}, {2, 0}, {3, 0}, {5, 1}, {0, 0}};
    static const Key foreignKeys[] = {{5, 0}, {6, 0}, {7, 0}, {9, 1}, {0, 0}};
    static const Key procedures[] = {{1, 0}, {2, 0}, {3, 0}, {0, 0}};
    static const Key privileges[] = {{1, 0}, {2, 0}, {3, 0}, {6, 0}, {5, 0}, {0, 0}};
    const char* version = odbc3 ? "ODBC 3" : "ODBC 2";
    char conn[600];
    snprintf(conn, sizeof conn, "%s", g_dialect);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "%s connect rc %d", version, rc);
    if (odbc3) {
        /* A schema of one kind: the information schema and the late-binding
         * view's columns; a pattern of both kinds adds the external table. */
        CheckOrder(dbc, "columns of catalog_fixture", F_COLUMNS, "catalog_fixture", "%", columns, 3,
                   "item_names,items,late_items,orders");
        CheckOrder(dbc, "columns of catalog_fixture%", F_COLUMNS, "catalog_fixture%", "%", columns, 3,
                   "item_names,items,late_items,orders,sales");
        /* No schema: the schema views. */
        CheckOrder(dbc, "columns of every schema", F_COLUMNS, NULL, "%item%", columns, 0, NULL);
        CheckOrder(dbc, "tables of catalog_fixture%", F_TABLES, "catalog_fixture%", "%", tables, 3,
                   "items,orders,sales,item_counts,item_names,late_items");
        CheckOrder(dbc, "primary keys of items", F_PRIMARY_KEYS, "catalog_fixture", "items", primaryKeys, 0, NULL);
        CheckOrder(dbc, "foreign keys to items", F_FOREIGN_KEYS, "catalog_fixture", "items", foreignKeys, 0, NULL);
        CheckOrder(dbc, "procedures of catalog_fixture", F_PROCEDURES, "catalog_fixture", "%", procedures, 3,
                   "add_item,item_total");
        CheckOrder(dbc, "procedure columns of catalog_fixture", F_PROCEDURE_COLUMNS, "catalog_fixture", "%",
                   procedures, 3, "add_item,item_total");
        /* Two tables of the same privileges, one with a second grantee. */
        Run(dbc, "create table tp_a (x int)");
        Run(dbc, "create table tp_b (x int)");
        Run(dbc, "grant select on tp_a to public");
        CheckOrder(dbc, "privileges of tp_%", F_TABLE_PRIVILEGES, "public", "tp\\_%", privileges, 3, "tp_a,tp_b");
    } else {
        CheckOrder(dbc, "ODBC 2 columns of catalog_fixture%", F_COLUMNS, "catalog_fixture%", "%", columns, 3,
                   "item_names,items,late_items,orders,sales");
    }
    EndConnection(dbc);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (g_env == SQL_NULL_HENV)
        return 1;
    const char* database = strstr(g_conn, "Database=postgres");
    snprintf(g_dialect, sizeof g_dialect, "%.*sDatabase=dialect%s", (int)(database - g_conn), g_conn,
             database + strlen("Database=postgres"));
    TestSpecialColumns();
    TestIdentifierArguments();
    TestOrder(g_env, 1);
    SQLHENV odbc2 = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &odbc2);
    SQLSetEnvAttr(odbc2, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC2, 0);
    TestOrder(odbc2, 0);
    SQLFreeHandle(SQL_HANDLE_ENV, odbc2);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %d failures\n", argv[0], g_failures);
    return g_failures ? 1 : 0;
}

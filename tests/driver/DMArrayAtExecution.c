/* A parameter array with data at execution, through unixODBC in every fetch
 * mode: column-wise and row-wise, with and without a bind offset
 * (SQL_ATTR_PARAM_BIND_OFFSET_PTR, the bound addresses then relative as
 * pyodbc's fast_executemany binds them), with and without an ignored row.
 * Each data-at-execution element holds a token of its own row, as an
 * application keeps there what to send: SQLParamData must answer the address
 * of the asked row's element (bound address + bind offset + row times the
 * element size: the buffer length, the C type's size for a fixed-length
 * type, or the row-wise bind type), each cell once, and the pieces put then
 * must land in that row. Character and binary parameters (sent to the data
 * store as they come) and integer ones (converted first) at execution;
 * direct values and NULLs in the same columns. The table read back is the
 * oracle.
 * Usage: dm_array_at_execution DRIVER.so MESSAGES_DIR [MODE] (under with_gateway.sh). */
#include <sql.h>
#include <sqlext.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "DMSession.h"

enum { ROWS = 4, PARAMS = 5, TEXT = 16 };

/* Column-wise buffers; the leading member keeps every relative address
 * above 0 (ODBC adds the bind offset to pointers that are set only). */
struct Columns {
    SQLLEN pad;
    SQLINTEGER k[ROWS];
    SQLLEN kLen[ROWS];
    char t[ROWS][TEXT];
    SQLLEN tLen[ROWS];
    unsigned char b[ROWS][TEXT];
    SQLLEN bLen[ROWS];
    SQLINTEGER n[ROWS];
    SQLLEN nLen[ROWS];
    char m[ROWS][TEXT];
    SQLLEN mLen[ROWS];
};

/* One row of the row-wise buffers. */
struct Row {
    SQLLEN pad;
    SQLINTEGER k;
    SQLLEN kLen;
    char t[TEXT];
    SQLLEN tLen;
    unsigned char b[TEXT];
    SQLLEN bLen;
    SQLINTEGER n;
    SQLLEN nLen;
    char m[TEXT];
    SQLLEN mLen;
};

/* The markers: k direct; t and b sent to the data store at execution; n
 * (fixed-length, its buffer length to be ignored) and m converted first. */
static const struct Param {
    SQLSMALLINT cType, sqlType;
    SQLULEN size;
    SQLLEN bufferLength;
    size_t element; /* column-wise element size */
    size_t colData, colLen, rowData, rowLen;
} k_params[PARAMS] = {
    {SQL_C_SLONG, SQL_INTEGER, 0, 0, sizeof(SQLINTEGER), offsetof(struct Columns, k),
     offsetof(struct Columns, kLen), offsetof(struct Row, k), offsetof(struct Row, kLen)},
    {SQL_C_CHAR, SQL_VARCHAR, 30, TEXT, TEXT, offsetof(struct Columns, t), offsetof(struct Columns, tLen),
     offsetof(struct Row, t), offsetof(struct Row, tLen)},
    {SQL_C_BINARY, SQL_VARBINARY, 30, TEXT, TEXT, offsetof(struct Columns, b), offsetof(struct Columns, bLen),
     offsetof(struct Row, b), offsetof(struct Row, bLen)},
    {SQL_C_SLONG, SQL_INTEGER, 0, 64, sizeof(SQLINTEGER), offsetof(struct Columns, n),
     offsetof(struct Columns, nLen), offsetof(struct Row, n), offsetof(struct Row, nLen)},
    {SQL_C_CHAR, SQL_INTEGER, 0, TEXT, TEXT, offsetof(struct Columns, m), offsetof(struct Columns, mLen),
     offsetof(struct Row, m), offsetof(struct Row, mLen)},
};

/* What a cell holds: a direct value, NULL, or data at execution given in
 * one or two pieces (NULL put as SQL_NULL_DATA when piece is null); a
 * number in one piece, as only character and binary data come in pieces. */
enum How { DIRECT, NULLED, AT_EXEC };
struct Cell {
    enum How how;
    const char* piece[2];
    SQLLEN length[2];
};

/* Rows by parameter t, b, n, m (k is the row number). */
static const struct Cell k_cells[ROWS][PARAMS - 1] = {
    {{AT_EXEC, {"one"}, {3}}, {AT_EXEC, {"\x01\x00" "1"}, {3}}, {AT_EXEC, {"101"}}, {AT_EXEC, {"11"}, {2}}},
    {{DIRECT, {"two"}, {3}}, {NULLED}, {DIRECT, {"202"}}, {NULLED}},
    {{AT_EXEC, {"th", "ree"}, {2, 3}}, {AT_EXEC, {""}, {0}}, {AT_EXEC, {NULL}}, {AT_EXEC, {"33"}, {SQL_NTS}}},
    {{AT_EXEC, {""}, {0}}, {AT_EXEC, {"\xff", "\x04"}, {1, 1}}, {AT_EXEC, {"404"}}, {AT_EXEC, {"-44"}, {3}}},
};
static const char* const k_stored[ROWS] = {"1|one|010031|101|11", "2|two|NULL|202|NULL", "3|three||NULL|33",
                                           "4||ff04|404|-44"};

static struct Columns g_columns;
static struct Row g_rows[ROWS];

/* The real address of a parameter's data (or length) element of a row. */
static char* DataElement(int rowWise, int p, int r)
{
    if (rowWise)
        return (char*)&g_rows[r] + k_params[p].rowData;
    return (char*)&g_columns + k_params[p].colData + (size_t)r * k_params[p].element;
}

static SQLLEN* LengthElement(int rowWise, int p, int r)
{
    if (rowWise)
        return (SQLLEN*)((char*)&g_rows[r] + k_params[p].rowLen);
    return (SQLLEN*)((char*)&g_columns + k_params[p].colLen + (size_t)r * sizeof(SQLLEN));
}

/* The token of row r, parameter p: the address of the row's cell for the
 * 16-byte elements, a number for the 4-byte ones. */
static void PutToken(int rowWise, int p, int r)
{
    char* element = DataElement(rowWise, p, r);
    if (k_params[p].element == sizeof(SQLINTEGER)) {
        const SQLINTEGER token = 1000 + r;
        memcpy(element, &token, sizeof token);
    } else {
        const struct Cell* cell = &k_cells[r][p - 1];
        memcpy(element, &cell, sizeof cell);
    }
}

static int HasToken(int rowWise, int p, int r)
{
    const char* element = DataElement(rowWise, p, r);
    if (k_params[p].element == sizeof(SQLINTEGER)) {
        SQLINTEGER token = 0;
        memcpy(&token, element, sizeof token);
        return token == 1000 + r;
    }
    const struct Cell* cell = NULL;
    memcpy(&cell, element, sizeof cell);
    return cell == &k_cells[r][p - 1];
}

/* Fills the buffers for a run; rows with data at execution hold tokens. */
static void Fill(int rowWise)
{
    memset(&g_columns, 0, sizeof g_columns);
    memset(g_rows, 0, sizeof g_rows);
    for (int r = 0; r < ROWS; r++) {
        const SQLINTEGER key = r + 1;
        memcpy(DataElement(rowWise, 0, r), &key, sizeof key);
        *LengthElement(rowWise, 0, r) = sizeof key;
        for (int p = 1; p < PARAMS; p++) {
            const struct Cell* cell = &k_cells[r][p - 1];
            SQLLEN* length = LengthElement(rowWise, p, r);
            if (cell->how == NULLED) {
                *length = SQL_NULL_DATA;
            } else if (cell->how == AT_EXEC) {
                /* Half of them as SQL_LEN_DATA_AT_EXEC, half as SQL_DATA_AT_EXEC. */
                *length = (r + p) % 2 ? SQL_LEN_DATA_AT_EXEC(0) : SQL_DATA_AT_EXEC;
                PutToken(rowWise, p, r);
            } else if (k_params[p].cType == SQL_C_SLONG) {
                SQLINTEGER value = 0;
                sscanf(cell->piece[0], "%d", &value);
                memcpy(DataElement(rowWise, p, r), &value, sizeof value);
                *length = sizeof value;
            } else {
                memcpy(DataElement(rowWise, p, r), cell->piece[0], (size_t)cell->length[0]);
                *length = cell->length[0];
            }
        }
    }
}

/* Gives the pieces of the cell of row r, parameter p. */
static void PutCell(SQLHSTMT stmt, int p, int r, const char* where)
{
    const struct Cell* cell = &k_cells[r][p - 1];
    if (k_params[p].cType == SQL_C_SLONG) {
        SQLINTEGER value = 0;
        SQLRETURN rc;
        if (cell->piece[0]) {
            sscanf(cell->piece[0], "%d", &value);
            rc = SQLPutData(stmt, &value, sizeof value);
        } else {
            rc = SQLPutData(stmt, NULL, SQL_NULL_DATA);
        }
        CHECK(SQL_SUCCESS == rc, "%s: put row %d parameter %d: rc %d %s", where, r + 1, p + 1, rc,
              Why(SQL_HANDLE_STMT, stmt));
        return;
    }
    for (int i = 0; i < 2 && cell->piece[i]; i++) {
        const SQLRETURN rc = SQLPutData(stmt, (SQLPOINTER)cell->piece[i], cell->length[i]);
        CHECK(SQL_SUCCESS == rc, "%s: put row %d parameter %d piece %d: rc %d %s", where, r + 1, p + 1, i + 1,
              rc, Why(SQL_HANDLE_STMT, stmt));
    }
}

static const char SQL_INSERT[] = "insert into pa values (?, ?, ?, ?, ?)";

/* One execution: the layout, the bind offset, the ignored row (0 for none)
 * and the road (prepared or direct). */
static void RunCase(SQLHDBC dbc, int rowWise, int withOffset, int ignored, int prepared, const char* mode)
{
    char where[160];
    snprintf(where, sizeof where, "%s %s%s%s %s", mode, rowWise ? "row-wise" : "column-wise",
             withOffset ? " with bind offset" : "", ignored ? " row 3 ignored" : "", prepared ? "prepared" : "direct");
    SQLHSTMT run = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(run, (SQLCHAR*)"delete from pa", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || SQL_NO_DATA == rc, "%s: delete rc %d %s", where, rc, Why(SQL_HANDLE_STMT, run));
    SQLFreeHandle(SQL_HANDLE_STMT, run);
    Fill(rowWise);

    SQLHSTMT stmt = NewStatement(dbc);
    SQLUSMALLINT operations[ROWS] = {SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
    if (ignored)
        operations[ignored - 1] = SQL_PARAM_IGNORE;
    /* With the offset the bound addresses are relative to the buffers. */
    static SQLLEN offset;
    const uintptr_t store = rowWise ? (uintptr_t)g_rows : (uintptr_t)&g_columns;
    offset = withOffset ? (SQLLEN)store : 0;
    const uintptr_t base = withOffset ? 0 : store;
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)ROWS, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                   (SQLPOINTER)(SQLULEN)(rowWise ? sizeof(struct Row) : SQL_PARAM_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, withOffset ? &offset : NULL, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, ignored ? operations : NULL, 0);
    for (int p = 0; p < PARAMS; p++) {
        const struct Param* param = &k_params[p];
        const SQLRETURN rc = SQLBindParameter(
            stmt, (SQLUSMALLINT)(p + 1), SQL_PARAM_INPUT, param->cType, param->sqlType, param->size, 0,
            (SQLPOINTER)(base + (rowWise ? param->rowData : param->colData)), param->bufferLength,
            (SQLLEN*)(base + (rowWise ? param->rowLen : param->colLen)));
        CHECK(SQL_SUCCESS == rc, "%s: bind %d: rc %d %s", where, p + 1, rc, Why(SQL_HANDLE_STMT, stmt));
    }
    if (prepared) {
        rc = SQLPrepare(stmt, (SQLCHAR*)SQL_INSERT, SQL_NTS);
        CHECK(SQL_SUCCESS == rc, "%s: prepare rc %d %s", where, rc, Why(SQL_HANDLE_STMT, stmt));
        rc = SQLExecute(stmt);
    } else {
        rc = SQLExecDirect(stmt, (SQLCHAR*)SQL_INSERT, SQL_NTS);
    }
    CHECK(SQL_NEED_DATA == rc, "%s: execute rc %d %s", where, rc, Why(SQL_HANDLE_STMT, stmt));

    int asked[ROWS][PARAMS] = {{0}};
    for (int calls = 0; SQL_NEED_DATA == rc && calls < 32; calls++) {
        SQLPOINTER token = NULL;
        rc = SQLParamData(stmt, &token);
        if (SQL_NEED_DATA != rc)
            break;
        int row = -1, param = -1;
        for (int r = 0; r < ROWS && row < 0; r++)
            for (int p = 1; p < PARAMS; p++)
                if ((char*)token == DataElement(rowWise, p, r)) {
                    row = r;
                    param = p;
                    break;
                }
        CHECK(row >= 0, "%s: SQLParamData answered %p, no element of the arrays (%p to %p)", where, token,
              (void*)store, (void*)(store + (rowWise ? sizeof g_rows : sizeof g_columns)));
        if (row < 0) {
            SQLCancel(stmt);
            rc = SQL_ERROR;
            break;
        }
        CHECK(!asked[row][param], "%s: row %d parameter %d asked again", where, row + 1, param + 1);
        CHECK(AT_EXEC == k_cells[row][param - 1].how && row + 1 != ignored,
              "%s: row %d parameter %d asked, not at execution", where, row + 1, param + 1);
        CHECK(HasToken(rowWise, param, row), "%s: row %d parameter %d: its element lost its token", where,
              row + 1, param + 1);
        asked[row][param] = 1;
        PutCell(stmt, param, row, where);
    }
    CHECK(SQL_SUCCEEDED(rc), "%s: last SQLParamData rc %d %s", where, rc, Why(SQL_HANDLE_STMT, stmt));
    for (int r = 0; r < ROWS; r++)
        for (int p = 1; p < PARAMS; p++)
            if (AT_EXEC == k_cells[r][p - 1].how && r + 1 != ignored)
                CHECK(asked[r][p], "%s: row %d parameter %d never asked", where, r + 1, p + 1);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    char want[256] = "";
    for (int r = 0; r < ROWS; r++) {
        if (r + 1 == ignored)
            continue;
        if (want[0])
            strcat(want, ",");
        strcat(want, k_stored[r]);
    }
    const char* got =
        Column(dbc, "select k || '|' || coalesce(t, 'NULL') || '|' || coalesce(encode(b, 'hex'), 'NULL') || '|' ||"
                    " coalesce(n::text, 'NULL') || '|' || coalesce(m::text, 'NULL') from pa order by k");
    CHECK(0 == strcmp(got, want), "%s: the table holds %s, not %s", where, got, want);
}

static void Test(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    (void)env;
    (void)conn;
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"create temp table pa (k int, t varchar(30), b bytea, n int, m int)",
                                 SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "create: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    for (int rowWise = 0; rowWise < 2; rowWise++)
        for (int withOffset = 0; withOffset < 2; withOffset++)
            for (int prepared = 0; prepared < 2; prepared++) {
                RunCase(dbc, rowWise, withOffset, 0, prepared, FETCH_MODE_NAMES[mode]);
                if (withOffset)
                    RunCase(dbc, rowWise, withOffset, 3, prepared, FETCH_MODE_NAMES[mode]);
            }
}

int main(int argc, char** argv)
{
    return RunInFetchModes(argc, argv, Test);
}

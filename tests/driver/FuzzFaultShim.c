/* Preloaded between dm_call_fuzz and unixODBC, this library wraps the
 * driver manager's calls the test makes and injects one fault, chosen by
 * PLENTH_FUZZ_FAULT:
 *   1  the first byte of SQL_C_CHAR text from SQLGetData is changed;
 *   2  SQLGetData in pieces never moves on: every later piece repeats the first;
 *   3  a valid SELECT of SQLExecDirect fails with 22012 (it runs "select 1/0");
 *   4  SQLMoreResults skips a result;
 *   5  the first row of each execution is lost.
 * Each sequence (the test's child names it in PLENTH_FUZZ_SEQUENCE) that
 * met a changed call is written to the file PLENTH_FUZZ_FAULT_LOG, once per
 * kind of call changed (for 2 the C type of the pieces, "mixed" where it is
 * not the first piece's), so that a check can compare with the sequences the
 * test failed. */
#define _GNU_SOURCE
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Fault(void)
{
    const char* text = getenv("PLENTH_FUZZ_FAULT");
    return text ? atoi(text) : 0;
}

/* The kinds of changed call, as the log names them. */
enum { KIND_ANY, KIND_CHAR, KIND_WCHAR, KIND_BINARY, KIND_MIXED, KIND_OTHER, KIND_COUNT };
static const char* const KIND_NAMES[KIND_COUNT] = {"", " SQL_C_CHAR", " SQL_C_WCHAR", " SQL_C_BINARY", " mixed",
                                                   " other"};

/* The sequence met a changed call of in_kind. */
static void Changed(int in_kind)
{
    static int written[KIND_COUNT];
    const char* log = getenv("PLENTH_FUZZ_FAULT_LOG");
    const char* sequence = getenv("PLENTH_FUZZ_SEQUENCE");
    if (written[in_kind] || !log || !sequence)
        return;
    written[in_kind] = 1;
    FILE* f = fopen(log, "a");
    if (f) {
        fprintf(f, "%s%s\n", sequence, KIND_NAMES[in_kind]);
        fclose(f);
    }
}

/* The kind of a later piece of in_ctype after a first of in_first. */
static int PieceKind(SQLSMALLINT in_ctype, SQLSMALLINT in_first)
{
    if (in_ctype != in_first)
        return KIND_MIXED;
    return in_ctype == SQL_C_CHAR ? KIND_CHAR : in_ctype == SQL_C_WCHAR ? KIND_WCHAR
                                              : in_ctype == SQL_C_BINARY ? KIND_BINARY : KIND_OTHER;
}

#define REAL(name, type)                                    \
    static type real = NULL;                                \
    if (!real)                                              \
        real = (type)dlsym(RTLD_NEXT, name)

typedef SQLRETURN (*GetDataFn)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
typedef SQLRETURN (*ExecDirectFn)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
typedef SQLRETURN (*ExecuteFn)(SQLHSTMT);
typedef SQLRETURN (*MoreResultsFn)(SQLHSTMT);

/* The last SQLGetData answered SQL_SUCCESS_WITH_INFO on this column: the
 * next call on it is a later piece. */
static SQLHSTMT g_pieceStmt;
static SQLUSMALLINT g_pieceColumn;
static SQLSMALLINT g_pieceType;
static int g_inPieces;
static unsigned char g_firstPiece[1024];
static SQLLEN g_firstPieceSize, g_firstIndicator;

SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER value, SQLLEN size,
                             SQLLEN* indicator)
{
    REAL("SQLGetData", GetDataFn);
    const int later = g_inPieces && h == g_pieceStmt && col == g_pieceColumn;
    const int fault = Fault();
    if (fault == 2 && later && value && size > 0) {
        memcpy(value, g_firstPiece, (size_t)(size < g_firstPieceSize ? size : g_firstPieceSize));
        if (indicator)
            *indicator = g_firstIndicator;
        Changed(PieceKind(ctype, g_pieceType));
        return SQL_SUCCESS_WITH_INFO;
    }
    const SQLRETURN rc = real(h, col, ctype, value, size, indicator);
    if (fault == 1 && !later && ctype == SQL_C_CHAR && SQL_SUCCEEDED(rc) && value && size > 1 && indicator &&
        (*indicator > 0 || *indicator == SQL_NO_TOTAL)) {
        unsigned char* first = value;
        *first = *first == '#' ? '$' : '#';
        Changed(KIND_ANY);
    }
    if (!later && rc == SQL_SUCCESS_WITH_INFO && value && size > 0 && size <= (SQLLEN)sizeof g_firstPiece) {
        memcpy(g_firstPiece, value, (size_t)size);
        g_firstPieceSize = size;
        g_firstIndicator = indicator ? *indicator : 0;
    }
    g_inPieces = rc == SQL_SUCCESS_WITH_INFO;
    g_pieceStmt = h;
    g_pieceColumn = col;
    g_pieceType = ctype;
    return rc;
}

/* The first row of a result with columns, fetched away. */
static void LoseFirstRow(SQLHSTMT h)
{
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(h, &columns)) || columns == 0)
        return;
    SQLULEN rowset = 1;
    SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &rowset, 0, NULL);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
    if (SQL_SUCCEEDED(SQLFetch(h)))
        Changed(KIND_ANY);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0);
}

/* A SELECT that runs: not one meant to fail, nor one with parameters, nor
 * the test's own check of the connection ("select 1"), so that what
 * catches the fault is the test's knowledge of its statements. */
static int ValidSelect(const char* text)
{
    return strncmp(text, "select ", 7) == 0 && !strstr(text, "1/0") && !strstr(text, "selec ") &&
           !strchr(text, '?') && strcmp(text, "select 1") != 0;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length)
{
    REAL("SQLExecDirect", ExecDirectFn);
    const int fault = Fault();
    if (fault == 3 && text && length == SQL_NTS && ValidSelect((const char*)text)) {
        Changed(KIND_ANY);
        return real(h, (SQLCHAR*)"select 1/0", SQL_NTS);
    }
    const SQLRETURN rc = real(h, text, length);
    if (fault == 5 && SQL_SUCCEEDED(rc))
        LoseFirstRow(h);
    return rc;
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT h)
{
    REAL("SQLExecute", ExecuteFn);
    const SQLRETURN rc = real(h);
    if (Fault() == 5 && SQL_SUCCEEDED(rc))
        LoseFirstRow(h);
    return rc;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h)
{
    REAL("SQLMoreResults", MoreResultsFn);
    SQLRETURN rc = real(h);
    if (Fault() == 4 && SQL_SUCCEEDED(rc)) {
        Changed(KIND_ANY);
        rc = real(h);
    }
    return rc;
}

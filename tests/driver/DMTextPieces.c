/* Character and binary parameters as the server receives them, through a
 * driver manager loaded at run time (unixODBC's libodbc with 2-byte
 * SQLWCHAR, or iODBC's libiodbc with 4-byte SQLWCHAR), against PostgreSQL
 * behind the start-up gateway. The oracle is the server's own account of the
 * value: encode(convert_to(?::text,'UTF8'),'hex') and encode(?::bytea,'hex').
 * A text holding ASCII, a 2-, a 3- and a 4-byte character goes as SQL_C_WCHAR,
 * SQL_C_CHAR and SQL_C_BINARY, whole and at data-at-execution cut at every
 * byte, and (repeated) in pieces of 1, 2, 3, 255 and 4096 bytes; with column
 * sizes of 0, in characters, in UTF-16 units, in bytes and the driver's own
 * described sizes, each length limit the same whole and in pieces.
 * Usage: dm_text_pieces MANAGER.so WCHAR_BYTES DRIVER.so MESSAGES_DIR (under
 * with_gateway.sh). Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSetup.h"

static struct {
    SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    SQLRETURN (*FreeHandle)(SQLSMALLINT, SQLHANDLE);
    SQLRETURN (*GetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*);
    SQLRETURN (*Prepare)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    SQLRETURN (*DescribeParam)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*);
    SQLRETURN (*BindParameter)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                               SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
    SQLRETURN (*Execute)(SQLHSTMT);
    SQLRETURN (*ParamData)(SQLHSTMT, SQLPOINTER*);
    SQLRETURN (*PutData)(SQLHSTMT, SQLPOINTER, SQLLEN);
    SQLRETURN (*Fetch)(SQLHSTMT);
    SQLRETURN (*GetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
    SQLRETURN (*FreeStmt)(SQLHSTMT, SQLUSMALLINT);
} dm;

static int g_wcharBytes;

static void LoadManager(void* lib)
{
#define LOAD(member, name) *(void**)&dm.member = NeedFunction(lib, name)
    LOAD(AllocHandle, "SQLAllocHandle");
    LOAD(FreeHandle, "SQLFreeHandle");
    LOAD(GetDiagRec, "SQLGetDiagRec");
    LOAD(Prepare, "SQLPrepare");
    LOAD(DescribeParam, "SQLDescribeParam");
    LOAD(BindParameter, "SQLBindParameter");
    LOAD(Execute, "SQLExecute");
    LOAD(ParamData, "SQLParamData");
    LOAD(PutData, "SQLPutData");
    LOAD(Fetch, "SQLFetch");
    LOAD(GetData, "SQLGetData");
    LOAD(FreeStmt, "SQLFreeStmt");
#undef LOAD
}


static const char* States(SQLHSTMT stmt)
{
    return JoinStates(dm.GetDiagRec, SQL_HANDLE_STMT, stmt);
}

/* A value in the C form it is sent in. */
typedef struct {
    unsigned char* bytes;
    size_t length;
    size_t characters;
    size_t utf16Units;
    size_t utf8Bytes;
    char* hex; /* the UTF-8 (or binary) bytes in hex: what the server must hold */
} Value;

static size_t DecodeUtf8(const unsigned char* s, size_t i, unsigned* cp)
{
    if (s[i] < 0x80) {
        *cp = s[i];
        return 1;
    }
    if (s[i] < 0xE0) {
        *cp = ((s[i] & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
        return 2;
    }
    if (s[i] < 0xF0) {
        *cp = ((s[i] & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
        return 3;
    }
    *cp = ((s[i] & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
    return 4;
}

/* The UTF-8 text in_text repeated in_times, as SQL_C_WCHAR (wide) or as its
 * UTF-8 bytes. */
static Value MakeValue(const char* in_text, int in_times, int in_wide)
{
    Value v;
    memset(&v, 0, sizeof v);
    const size_t one = strlen(in_text);
    const size_t total = one * (size_t)in_times;
    unsigned char* utf8 = malloc(total + 1);
    for (int i = 0; i < in_times; ++i)
        memcpy(utf8 + one * (size_t)i, in_text, one);
    v.utf8Bytes = total;
    v.hex = malloc(2 * total + 1);
    for (size_t i = 0; i < total; ++i)
        sprintf(v.hex + 2 * i, "%02x", utf8[i]);
    v.hex[2 * total] = 0;
    v.bytes = malloc(4 * total + 4);
    for (size_t i = 0; i < total;) {
        unsigned cp = 0;
        i += DecodeUtf8(utf8, i, &cp);
        ++v.characters;
        v.utf16Units += cp > 0xFFFF ? 2 : 1;
        if (!in_wide)
            continue;
        if (4 == g_wcharBytes) {
            memcpy(v.bytes + v.length, &cp, 4);
            v.length += 4;
        } else if (cp > 0xFFFF) {
            unsigned short pair[2] = {(unsigned short)(0xD800 + ((cp - 0x10000) >> 10)),
                                      (unsigned short)(0xDC00 + ((cp - 0x10000) & 0x3FF))};
            memcpy(v.bytes + v.length, pair, 4);
            v.length += 4;
        } else {
            unsigned short unit = (unsigned short)cp;
            memcpy(v.bytes + v.length, &unit, 2);
            v.length += 2;
        }
    }
    if (!in_wide) {
        memcpy(v.bytes, utf8, total);
        v.length = total;
    }
    free(utf8);
    return v;
}

static void FreeValue(Value* v)
{
    free(v->bytes);
    free(v->hex);
}

static char g_result[1 << 20];

/* Binds the value (whole, or at data-at-execution cut at in_cuts), executes,
 * and reads the one hex column into g_result. Returns "" on success, else
 * the SQLSTATEs. */
static const char* Send(SQLHSTMT stmt, const Value* v, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                        int in_pieces, const size_t* in_cuts, size_t in_cutCount, size_t in_pieceSize)
{
    static char failure[160];
    dm.FreeStmt(stmt, SQL_CLOSE);
    dm.FreeStmt(stmt, SQL_RESET_PARAMS);
    SQLLEN indicator = in_pieces ? SQL_LEN_DATA_AT_EXEC(0) : (SQLLEN)v->length;
    SQLRETURN rc = dm.BindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, size, 0,
                                    in_pieces ? (SQLPOINTER)v : (SQLPOINTER)v->bytes,
                                    in_pieces ? 0 : (SQLLEN)v->length, &indicator);
    if (!SQL_SUCCEEDED(rc)) {
        snprintf(failure, sizeof failure, "bind rc %d %s", rc, States(stmt));
        return failure;
    }
    rc = dm.Execute(stmt);
    if (in_pieces) {
        if (SQL_NEED_DATA != rc) {
            snprintf(failure, sizeof failure, "execute rc %d %s", rc, States(stmt));
            return failure;
        }
        SQLPOINTER token = NULL;
        rc = dm.ParamData(stmt, &token);
        if (SQL_NEED_DATA != rc || token != (SQLPOINTER)v) {
            snprintf(failure, sizeof failure, "param data rc %d %s", rc, States(stmt));
            return failure;
        }
        size_t at = 0;
        size_t cut = 0;
        while (at < v->length || (0 == at && 0 == v->length)) {
            size_t end = in_pieceSize ? at + in_pieceSize : (cut < in_cutCount ? in_cuts[cut++] : v->length);
            if (end > v->length)
                end = v->length;
            rc = dm.PutData(stmt, v->bytes + at, (SQLLEN)(end - at));
            if (!SQL_SUCCEEDED(rc)) {
                snprintf(failure, sizeof failure, "%s", States(stmt));
                dm.FreeStmt(stmt, SQL_CLOSE);
                return failure;
            }
            at = end;
            if (0 == v->length)
                break;
        }
        rc = dm.ParamData(stmt, &token);
    }
    if (!SQL_SUCCEEDED(rc)) {
        snprintf(failure, sizeof failure, "%s", States(stmt));
        dm.FreeStmt(stmt, SQL_CLOSE);
        return failure;
    }
    rc = dm.Fetch(stmt);
    SQLLEN length = 0;
    g_result[0] = 0;
    if (SQL_SUCCEEDED(rc))
        rc = dm.GetData(stmt, 1, SQL_C_CHAR, g_result, sizeof g_result, &length);
    if (!SQL_SUCCEEDED(rc)) {
        snprintf(failure, sizeof failure, "read rc %d %s", rc, States(stmt));
        return failure;
    }
    return "";
}

/* The value must be stored as it was (in_expect NULL) or refused with that
 * SQLSTATE, whole and in every way of cutting it. */
static void Expect(SQLHSTMT stmt, const char* in_label, const Value* v, SQLSMALLINT cType, SQLSMALLINT sqlType,
                   SQLULEN size, const char* in_expect, int in_everyCut)
{
    /* Long values go in the larger pieces only: small ones are cut the
     * same way in the shorter values. */
    const size_t all[] = {1, 2, 3, 255, 4096};
    const size_t* sizes = v->length > 1000 ? all + 3 : all;
    const int sizeCount = v->length > 1000 ? 2 : 5;
    /* 0: whole; then every piece size; then (short values) every two-piece cut. */
    const int ways = 1 + sizeCount + (in_everyCut ? (int)v->length + 1 : 0);
    for (int way = 0; way < ways; ++way) {
        size_t cut = 0;
        size_t pieceSize = 0;
        int pieces = way > 0;
        const int sized = way >= 1 && way <= sizeCount;
        if (sized)
            pieceSize = sizes[way - 1];
        else if (way > 0)
            cut = (size_t)(way - 1 - sizeCount);
        const char* got = Send(stmt, v, cType, sqlType, size, pieces, &cut, sized ? 0 : 1, pieceSize);
        char how[64];
        if (!pieces)
            snprintf(how, sizeof how, "whole");
        else if (sized)
            snprintf(how, sizeof how, "pieces of %zu", pieceSize);
        else
            snprintf(how, sizeof how, "cut at %zu", cut);
        if (in_expect) {
            CHECK(0 == strncmp(got, in_expect, 5), "%s, c %d sql %d size %lu, %s: %s rather than %s", in_label,
                  cType, sqlType, (unsigned long)size, how, *got ? got : "stored", in_expect);
        } else {
            CHECK(!*got, "%s, c %d sql %d size %lu, %s: %s", in_label, cType, sqlType, (unsigned long)size, how, got);
            if (!*got)
                CHECK(0 == strcmp(g_result, v->hex), "%s, c %d sql %d size %lu, %s: stored %.80s%s, sent %.80s",
                      in_label, cType, sqlType, (unsigned long)size, how, g_result,
                      strlen(g_result) > 80 ? "..." : "", v->hex);
        }
    }
}

/* What the driver describes for the parameter of in_sql. */
static void Described(SQLHDBC dbc, const char* in_sql, SQLSMALLINT* out_type, SQLULEN* out_size)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    dm.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = dm.Prepare(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "prepare %s rc %d %s", in_sql, rc, States(stmt));
    SQLSMALLINT digits = 0, nullable = 0;
    rc = dm.DescribeParam(stmt, 1, out_type, out_size, &digits, &nullable);
    CHECK(SQL_SUCCEEDED(rc), "describe %s rc %d %s", in_sql, rc, States(stmt));
    dm.FreeHandle(SQL_HANDLE_STMT, stmt);
}

#define TEXT "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80z" /* a é 日 😀 z: 5 characters, 11 bytes */

static void TestText(SQLHDBC dbc)
{
    SQLSMALLINT textType = 0, varcharType = 0;
    SQLULEN textSize = 0, varcharSize = 0;
    Described(dbc, "SELECT ?::text", &textType, &textSize);
    Described(dbc, "SELECT ?::varchar", &varcharType, &varcharSize);

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    dm.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = dm.Prepare(stmt, (SQLCHAR*)"SELECT encode(convert_to(?::text,'UTF8'),'hex')", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "prepare rc %d %s", rc, States(stmt));

    const SQLSMALLINT cTypes[] = {SQL_C_WCHAR, SQL_C_CHAR, SQL_C_BINARY};
    for (size_t c = 0; c < sizeof cTypes / sizeof cTypes[0]; ++c) {
        for (int r = 0; r < 3; ++r) {
            const int times = (int[]){1, 40, 1000}[r];
            Value v = MakeValue(TEXT, times, SQL_C_WCHAR == cTypes[c]);
            const char* label = (const char*[]){"short text", "text", "long text"}[r];
            const int everyCut = 1 == times;
            const SQLULEN sizes[] = {0, v.characters, v.utf16Units, v.utf8Bytes, v.length};
            const SQLSMALLINT sqlTypes[] = {SQL_VARCHAR, SQL_WVARCHAR, SQL_LONGVARCHAR, SQL_WLONGVARCHAR};
            for (size_t t = 0; t < sizeof sqlTypes / sizeof sqlTypes[0]; ++t) {
                for (size_t s = 0; s < sizeof sizes / sizeof sizes[0]; ++s)
                    Expect(stmt, label, &v, cTypes[c], sqlTypes[t], sizes[s], NULL, everyCut);
                /* One character more than the column size: refused, except
                 * by the long types, which leave it to the server. */
                const int longType = SQL_LONGVARCHAR == sqlTypes[t] || SQL_WLONGVARCHAR == sqlTypes[t];
                Expect(stmt, label, &v, cTypes[c], sqlTypes[t], v.characters - 1, longType ? NULL : "22001",
                       everyCut);
            }
            /* The sizes the driver itself describes never refuse a value. */
            Expect(stmt, label, &v, cTypes[c], textType, textSize, NULL, everyCut);
            Expect(stmt, label, &v, cTypes[c], varcharType, varcharSize, NULL, everyCut);
            Expect(stmt, label, &v, cTypes[c], SQL_VARCHAR, varcharSize, NULL, everyCut);
            FreeValue(&v);
        }
    }

    /* Wide text whose last piece ends inside a character is refused, not
     * stored with a substitute. */
    Value v = MakeValue("a\xf0\x9f\x98\x80", 1, 1);
    v.length -= 2 == g_wcharBytes ? 2 : 1;
    size_t cut = (size_t)g_wcharBytes;
    const char* got = Send(stmt, &v, SQL_C_WCHAR, SQL_WVARCHAR, 0, 1, &cut, 1, 0);
    CHECK(0 == strncmp(got, "22018", 5), "a cut last character: %s", *got ? got : g_result);
    FreeValue(&v);
    dm.FreeHandle(SQL_HANDLE_STMT, stmt);
}

static void TestBinary(SQLHDBC dbc)
{
    SQLSMALLINT byteaType = 0;
    SQLULEN byteaSize = 0;
    Described(dbc, "SELECT ?::bytea", &byteaType, &byteaSize);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    dm.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = dm.Prepare(stmt, (SQLCHAR*)"SELECT encode(?::bytea,'hex')", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "prepare rc %d %s", rc, States(stmt));
    for (int r = 0; r < 3; ++r) {
        const int times = (int[]){1, 40, 1000}[r];
        Value v = MakeValue(TEXT, times, 0);
        const char* label = (const char*[]){"short bytes", "bytes", "long bytes"}[r];
        const int everyCut = 1 == times;
        Expect(stmt, label, &v, SQL_C_BINARY, SQL_VARBINARY, 0, NULL, everyCut);
        Expect(stmt, label, &v, SQL_C_BINARY, SQL_VARBINARY, v.length, NULL, everyCut);
        Expect(stmt, label, &v, SQL_C_BINARY, SQL_VARBINARY, v.length - 1, "22001", everyCut);
        Expect(stmt, label, &v, SQL_C_BINARY, SQL_LONGVARBINARY, v.length - 1, NULL, everyCut);
        Expect(stmt, label, &v, SQL_C_BINARY, byteaType, byteaSize, NULL, everyCut);
        FreeValue(&v);
    }
    dm.FreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    void* lib = StartManagerSession(argc, argv, "dm_text_pieces", &g_wcharBytes, &env, &dbc);
    LoadManager(lib);
    TestText(dbc);
    TestBinary(dbc);
    return EndManagerSession(lib, env, dbc);
}

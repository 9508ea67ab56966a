/* The descriptor exports through a driver manager loaded at run time
 * (unixODBC's libodbc with 2-byte SQLWCHAR, or iODBC's libiodbc with 4-byte
 * SQLWCHAR), against PostgreSQL behind the start-up gateway: explicit
 * descriptors from SQLAllocHandle, the implicit ones of a statement, plain
 * and wide string fields, lengths, cuts and refusals, and copies.
 * Usage: dm_descriptors MANAGER.so WCHAR_BYTES DRIVER.so MESSAGES_DIR (under
 * with_gateway.sh). Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSetup.h"

/* The manager's functions; wide texts travel as void*. */
static struct {
    SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    SQLRETURN (*FreeHandle)(SQLSMALLINT, SQLHANDLE);
    SQLRETURN (*GetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*);
    SQLRETURN (*GetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
    SQLRETURN (*CopyDesc)(SQLHDESC, SQLHDESC);
    SQLRETURN (*GetDescField)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
    SQLRETURN (*GetDescFieldW)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
    SQLRETURN (*SetDescField)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*SetDescFieldW)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*GetDescRec)(SQLHDESC, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLSMALLINT*,
                            SQLLEN*, SQLSMALLINT*, SQLSMALLINT*, SQLSMALLINT*);
    SQLRETURN (*GetDescRecW)(SQLHDESC, SQLSMALLINT, void*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLSMALLINT*,
                             SQLLEN*, SQLSMALLINT*, SQLSMALLINT*, SQLSMALLINT*);
    SQLRETURN (*SetDescRec)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLLEN, SQLSMALLINT, SQLSMALLINT,
                            SQLPOINTER, SQLLEN*, SQLLEN*);
} dm;

static int g_wcharBytes;

static void LoadManager(void* lib)
{
#define LOAD(member, name) *(void**)&dm.member = NeedFunction(lib, name)
    LOAD(AllocHandle, "SQLAllocHandle");
    LOAD(FreeHandle, "SQLFreeHandle");
    LOAD(GetDiagRec, "SQLGetDiagRec");
    LOAD(GetStmtAttr, "SQLGetStmtAttr");
    LOAD(CopyDesc, "SQLCopyDesc");
    LOAD(GetDescField, "SQLGetDescField");
    LOAD(GetDescFieldW, "SQLGetDescFieldW");
    LOAD(SetDescField, "SQLSetDescField");
    LOAD(SetDescFieldW, "SQLSetDescFieldW");
    LOAD(GetDescRec, "SQLGetDescRec");
    LOAD(GetDescRecW, "SQLGetDescRecW");
    LOAD(SetDescRec, "SQLSetDescRec");
#undef LOAD
}

static const char* States(SQLSMALLINT type, SQLHANDLE handle)
{
    return JoinStates(dm.GetDiagRec, type, handle);
}

/* A wide buffer's first code points as UTF-8, whatever the manager's width. */
static const char* Utf8(const void* wide, int units)
{
    static char out[256];
    size_t o = 0;
    for (int i = 0; i < units && o + 4 < sizeof out; ++i) {
        unsigned cp = 2 == g_wcharBytes ? ((const unsigned short*)wide)[i] : ((const unsigned*)wide)[i];
        if (!cp)
            break;
        if (cp < 0x80) {
            out[o++] = (char)cp;
        } else if (cp < 0x800) {
            out[o++] = (char)(0xC0 | (cp >> 6));
            out[o++] = (char)(0x80 | (cp & 0x3F));
        } else {
            out[o++] = (char)(0xE0 | (cp >> 12));
            out[o++] = (char)(0x80 | ((cp >> 6) & 0x3F));
            out[o++] = (char)(0x80 | (cp & 0x3F));
        }
    }
    out[o] = 0;
    return out;
}

#define NAME "gr\xc3\xbc\xc3\x9f" "e_col" /* 9 characters, 11 bytes */

static void TestExplicit(SQLHDBC dbc)
{
    SQLHDESC desc = SQL_NULL_HDESC;
    SQLRETURN rc = dm.AllocHandle(SQL_HANDLE_DESC, dbc, &desc);
    CHECK(SQL_SUCCESS == rc, "alloc desc rc %d", rc);

    SQLINTEGER data = 0;
    SQLLEN indicator = 0;
    rc = dm.SetDescRec(desc, 1, SQL_C_SLONG, 0, 4, 0, 0, &data, &indicator, &indicator);
    CHECK(SQL_SUCCESS == rc, "set rec rc %d: %s", rc, States(SQL_HANDLE_DESC, desc));
    SQLSMALLINT count = -1;
    rc = dm.GetDescField(desc, 0, SQL_DESC_COUNT, &count, 0, NULL);
    CHECK(SQL_SUCCESS == rc && 1 == count, "count rc %d: %d", rc, count);
    SQLSMALLINT type = -1;
    SQLLEN octets = -1;
    rc = dm.GetDescRec(desc, 1, NULL, 0, NULL, &type, NULL, &octets, NULL, NULL, NULL);
    CHECK(SQL_SUCCESS == rc && SQL_C_SLONG == type && 4 == octets, "rec rc %d: %d %ld", rc, type, (long)octets);

    /* An application descriptor holds no names; a bad length stops before it. */
    rc = dm.SetDescField(desc, 1, SQL_DESC_NAME, (SQLPOINTER)NAME, SQL_NTS);
    CHECK(SQL_ERROR == rc && 0 == strcmp("HY091", States(SQL_HANDLE_DESC, desc)), "name rc %d: %s", rc,
          States(SQL_HANDLE_DESC, desc));
    /* iODBC widens plain text itself for the driver's wide form, and sizes
     * a negative length into a failed allocation. */
    if (2 == g_wcharBytes) {
        rc = dm.SetDescField(desc, 1, SQL_DESC_NAME, (SQLPOINTER)NAME, -5);
        CHECK(SQL_ERROR == rc && 0 == strcmp("HY090", States(SQL_HANDLE_DESC, desc)), "-5 rc %d: %s", rc,
              States(SQL_HANDLE_DESC, desc));
    }

    /* No handle stops in unixODBC: -2. iODBC dereferences a missing or
     * stale descriptor handle before it checks it. */
    if (2 == g_wcharBytes) {
        rc = dm.CopyDesc(desc, SQL_NULL_HDESC);
        CHECK(SQL_INVALID_HANDLE == rc, "copy to unknown rc %d", rc);
        rc = dm.GetDescRecW(SQL_NULL_HDESC, 1, NULL, 0, NULL, &type, NULL, NULL, NULL, NULL, NULL);
        CHECK(SQL_INVALID_HANDLE == rc, "wide rec unknown rc %d", rc);
    }

    rc = dm.FreeHandle(SQL_HANDLE_DESC, desc);
    CHECK(SQL_SUCCESS == rc, "free desc rc %d", rc);
}

static void TestImplicit(SQLHDBC dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = dm.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    CHECK(SQL_SUCCESS == rc, "alloc stmt rc %d", rc);
    SQLHDESC ipd = SQL_NULL_HDESC, ard = SQL_NULL_HDESC;
    rc = dm.GetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
    CHECK(SQL_SUCCESS == rc && ipd, "ipd rc %d", rc);
    rc = dm.GetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, NULL);
    CHECK(SQL_SUCCESS == rc && ard, "ard rc %d", rc);
    if (!ipd || !ard) {
        dm.FreeHandle(SQL_HANDLE_STMT, stmt);
        return;
    }

    /* The IPD takes a name set plain and gives it back plain and wide. */
    rc = dm.SetDescField(ipd, 1, SQL_DESC_NAME, (SQLPOINTER)NAME, SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "set name rc %d: %s", rc, States(SQL_HANDLE_DESC, ipd));
    SQLINTEGER length = -1;
    SQLSMALLINT nameLength = -1;
    /* iODBC serves the plain reads itself from the driver's wide form (and
     * sizes its byte buffer by characters): the driver's plain reads are
     * checked under unixODBC. */
    if (2 == g_wcharBytes) {
        char name[64];
        rc = dm.GetDescField(ipd, 1, SQL_DESC_NAME, name, sizeof name, &length);
        CHECK(SQL_SUCCESS == rc && 0 == strcmp(NAME, name) && 11 == length, "name rc %d: %s (%d)", rc, name,
              (int)length);
        memset(name, 'X', sizeof name);
        rc = dm.GetDescField(ipd, 1, SQL_DESC_NAME, name, 5, &length);
        CHECK(SQL_SUCCESS_WITH_INFO == rc && strstr(States(SQL_HANDLE_DESC, ipd), "01004"), "cut rc %d: %s", rc,
              States(SQL_HANDLE_DESC, ipd));
        /* The length is the larger of the wide length and the bytes of what the
         * wide copy held (room for 5 characters of 4 bytes: all of it). */
        CHECK(0 == memcmp(name, "gr\xc3\xbc", 5) && 11 == length, "cut %s (%d)", name, (int)length);
        rc = dm.GetDescRec(ipd, 1, (SQLCHAR*)name, 3, &nameLength, NULL, NULL, NULL, NULL, NULL, NULL);
        CHECK(SQL_SUCCESS_WITH_INFO == rc && 0 == strcmp("gr", name) && 9 == nameLength, "rec cut rc %d: %s (%d)", rc,
              name, nameLength);
    }

    unsigned wide[16] = {0};
    rc = dm.GetDescFieldW(ipd, 1, SQL_DESC_NAME, wide, sizeof wide, &length);
    CHECK(SQL_SUCCESS == rc && 0 == strcmp(NAME, Utf8(wide, 16)) && 9 * g_wcharBytes == length,
          "wide rc %d: %s (%d)", rc, Utf8(wide, 16), (int)length);
    memset(wide, 0, sizeof wide);
    rc = dm.GetDescFieldW(ipd, 1, SQL_DESC_NAME, wide, 4 * g_wcharBytes, &length);
    CHECK(SQL_SUCCESS_WITH_INFO == rc && 0 == strcmp("gr\xc3\xbc", Utf8(wide, 16)) && 9 * g_wcharBytes == length,
          "wide cut rc %d: %s (%d)", rc, Utf8(wide, 16), (int)length);
    nameLength = -1;
    memset(wide, 0, sizeof wide);
    rc = dm.GetDescRecW(ipd, 1, wide, 16, &nameLength, NULL, NULL, NULL, NULL, NULL, NULL);
    CHECK(SQL_SUCCESS == rc && 0 == strcmp(NAME, Utf8(wide, 16)) && 9 == nameLength, "wide rec rc %d: %s (%d)", rc,
          Utf8(wide, 16), nameLength);

    /* A record of the implicit ARD copies into an explicit descriptor. */
    SQLINTEGER data = 0;
    SQLLEN indicator = 0;
    rc = dm.SetDescRec(ard, 1, SQL_C_DOUBLE, 0, 8, 0, 0, &data, &indicator, &indicator);
    CHECK(SQL_SUCCESS == rc, "ard rec rc %d: %s", rc, States(SQL_HANDLE_DESC, ard));
    SQLHDESC target = SQL_NULL_HDESC;
    rc = dm.AllocHandle(SQL_HANDLE_DESC, dbc, &target);
    CHECK(SQL_SUCCESS == rc, "alloc target rc %d", rc);
    rc = dm.CopyDesc(ard, target);
    CHECK(SQL_SUCCESS == rc, "copy rc %d: %s", rc, States(SQL_HANDLE_DESC, target));
    SQLSMALLINT type = -1;
    rc = dm.GetDescField(target, 1, SQL_DESC_CONCISE_TYPE, &type, 0, NULL);
    CHECK(SQL_SUCCESS == rc && SQL_C_DOUBLE == type, "copied type rc %d: %d", rc, type);
    dm.FreeHandle(SQL_HANDLE_DESC, target);
    rc = dm.FreeHandle(SQL_HANDLE_STMT, stmt);
    CHECK(SQL_SUCCESS == rc, "free stmt rc %d", rc);
}

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    void* lib = StartManagerSession(argc, argv, "dm_descriptors", &g_wcharBytes, &env, &dbc);
    LoadManager(lib);
    TestExplicit(dbc);
    TestImplicit(dbc);
    return EndManagerSession(lib, env, dbc);
}

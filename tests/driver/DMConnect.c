/* The connection exports through unixODBC against PostgreSQL behind the
 * start-up gateway: the plain connect forms' output lengths, truncation and
 * refused lengths, browse-connect, attributes, transactions and disconnect,
 * statements and explicit descriptors allocated and freed on a connection, the
 * catalog functions' argument checks, unixODBC's refusal of a function the
 * driver does not export, and that none of it loaded libcurl (only federated
 * logins make HTTP requests).
 * Usage: dm_connect DRIVER.so MESSAGES_DIR (under with_gateway.sh). Prints
 * "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSetup.h"

/* Runs a row of ODBC checks in one process and turns the count of failed ones into the exit code.
   Setup fills g_conn, main allocates g_env, and the connection tests then allocate their own
   handles from g_env, so no test depends on a connection another left open. Small helpers read
   back diagnostic records, which have to be read before the next call on the same handle replaces
   them. A failed check does not stop the run, so later checks in the same test still execute. The
   check of the process's mapped libraries comes last because it judges what all the earlier tests
   caused to be loaded. */
static SQLHENV g_env;
/* Written once by Setup and only read afterwards. TestRefusedLengthAndWrongPassword cuts it at
   "PWD=", so that key has to stay in it, with the user name before it. */
static char g_conn[512];

static void Setup(const char* so, const char* messages)
{
    /* The port comes back from the same call that writes the data sources, so the DRIVER= string
       below and the data source lead to the same gateway. */
    const char* port = WriteDataSources(so, messages, "UID=scram_user\n",
                                        "DRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
    /* The application name is UTF-8 with two 2-byte characters: 5 characters in 7 bytes. That
       difference of 2 is what TestDriverConnectOutput subtracts. The final "e" is written as \x65
       because a plain e straight after \x9f would be read as one more hex digit. */
    snprintf(g_conn, sizeof g_conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw;ApplicationName=gr\xc3\xbc\xc3\x9f\x65",
             port);
}

static SQLHDBC NewConnection(void)
{
    /* When the allocation fails, the failure is recorded and the caller gets SQL_NULL_HDBC back. */
    SQLHDBC dbc = SQL_NULL_HDBC;
    CHECK(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc)), "alloc dbc");
    return dbc;
}

static void EndConnection(SQLHDBC dbc)
{
    /* A connected handle cannot be freed, so the disconnect goes first. Its result is ignored,
       which lets callers also pass a handle that never connected, as TestStatementsAndDescriptors
       does after its 08003 check. */
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* A connection opened by DRIVER= string. */
static SQLHDBC ConnectedConnection(void)
{
    SQLHDBC dbc = NewConnection();
    char out[1024];
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)g_conn, SQL_NTS, (SQLCHAR*)out, sizeof out, &length,
                                    SQL_DRIVER_NOPROMPT);
    /* Plain SQL_SUCCESS is demanded: a completed string that did not fit in the 1024 bytes would
       give SQL_SUCCESS_WITH_INFO and fail here. The handle is returned even when the connect
       failed, and the caller's own checks then fail too. */
    CHECK(SQL_SUCCESS == rc, "connect rc %d", rc);
    return dbc;
}

/* The SQLSTATE and message of record n, "" when there is none. */
static SQLRETURN Record(SQLHDBC dbc, SQLSMALLINT n, char state[6], char* message, size_t size)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    /* SQLGetDiagRec leaves the buffers alone when there is no such record, so they are emptied
       first; otherwise a caller that reuses them would compare the previous record's text. */
    state[0] = 0;
    message[0] = 0;
    return SQLGetDiagRec(SQL_HANDLE_DBC, dbc, n, (SQLCHAR*)state, &native, (SQLCHAR*)message,
                         (SQLSMALLINT)size, &length);
}

/* Walks the records from number 1 until SQLGetDiagRec has no more. A message longer than 512 bytes
   is cut and answered with SQL_SUCCESS_WITH_INFO, which still counts as success, so the walk goes
   on past it. Reading records does not clear them, so several states can be looked for after one
   call. */
static int HasState(SQLHDBC dbc, const char* wanted)
{
    char state[6], message[512];
    for (SQLSMALLINT n = 1; SQL_SUCCEEDED(Record(dbc, n, state, message, sizeof message)); ++n)
        if (0 == strcmp(state, wanted))
            return 1;
    return 0;
}

/* The count is a header field, hence record number 0. A handle that cannot be read gives -1, which
   matches no expected count. */
static int CountRecords(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLINTEGER count = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagField(type, handle, 0, SQL_DIAG_NUMBER, &count, 0, NULL)))
        return -1;
    return (int)count;
}

/* The full output string, then cut ones of 0, 10 and exactly its length. */
static void TestDriverConnectOutput(void)
{
    /* 32767 is the largest length an SQLSMALLINT can pass, so this is the widest buffer a caller
       can offer. */
    char full[32767 + 1];
    SQLSMALLINT fullLength = -1;
    SQLHDBC dbc = NewConnection();
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)g_conn, SQL_NTS, (SQLCHAR*)full, 32767, &fullLength,
                                    SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCESS == rc, "rc %d", rc);
    /* Taken as the reference for the cut runs below, so the reported length must first agree with
       the bytes that really arrived. */
    CHECK(fullLength == (SQLSMALLINT)strlen(full), "length %d for %s", fullLength, full);
    CHECK(strstr(full, "gr\xc3\xbc\xc3\x9f" "e") != NULL, "non-ASCII value kept: %s", full);
    EndConnection(dbc);

    /* With a full string of 200 bytes the sizes are 0, 10, 200 and 201. A size of 200 has no room
       for the terminating null and is still a cut; 201 is the first that holds everything. */
    const SQLSMALLINT sizes[] = {0, 10, (SQLSMALLINT)(fullLength), (SQLSMALLINT)(fullLength + 1)};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        char out[32767 + 1];
        /* The fill makes an untouched buffer recognisable: with size 0 the first byte must still
           be X afterwards. */
        memset(out, 'X', sizeof out);
        SQLSMALLINT length = -1;
        /* SQLDriverConnect needs an unconnected handle, so each size gets a new one. */
        dbc = NewConnection();
        rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)g_conn, SQL_NTS, (SQLCHAR*)out, sizes[i], &length,
                              SQL_DRIVER_NOPROMPT);
        /* The larger of the wide length and the byte length of what came
         * back: the text holds two 2-byte characters, so a whole result
         * gives its byte length and a result the connection cut (or did not
         * convert, size 0) the wide length. */
        const SQLSMALLINT want = sizes[i] < 20 ? fullLength - 2 : fullLength;
        /* For a full string of 200 bytes, sizes 0 and 10 must report 198, its length in
           characters, while 200 and 201 must report 200. The limit of 20 only separates the first
           two sizes from the last two. */
        CHECK(length == want, "size %d: length %d, want %d", sizes[i], length, want);
        /* Strictly greater, since the terminating null takes one byte of the buffer. */
        if (sizes[i] > fullLength) {
            CHECK(SQL_SUCCESS == rc, "size %d: rc %d", sizes[i], rc);
            CHECK(0 == strcmp(out, full), "size %d: %s", sizes[i], out);
        } else {
            CHECK(SQL_SUCCESS_WITH_INFO == rc, "size %d: rc %d", sizes[i], rc);
            CHECK(HasState(dbc, "01004"), "size %d: 01004", sizes[i]);
            if (0 == sizes[i]) {
                CHECK('X' == out[0], "size 0 wrote into the buffer");
            } else {
                /* The length must be below the size because the null has to lie inside the buffer
                   too. The prefix check then shows that the cut dropped only the tail. */
                CHECK(strlen(out) < (size_t)sizes[i], "size %d: cut %zu", sizes[i], strlen(out));
                CHECK(0 == strncmp(out, full, strlen(out)), "size %d: prefix %s", sizes[i], out);
            }
        }
        EndConnection(dbc);
    }
}

static void TestRefusedLengthAndWrongPassword(void)
{
    /* The text and the 77 below are markers: a refused call must leave both the output buffer and
       the length as they were. */
    char out[64] = "untouched";
    SQLSMALLINT length = 77;
    SQLHDBC dbc = NewConnection();
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)g_conn, SQL_NTS, (SQLCHAR*)out, -1, &length,
                                    SQL_DRIVER_NOPROMPT);
    CHECK(SQL_ERROR == rc, "rc %d", rc);
    char state[6], message[512];
    CHECK(SQL_SUCCEEDED(Record(dbc, 1, state, message, sizeof message)), "record");
    CHECK(0 == strcmp(state, "HY090"), "state %s: %s", state, message);
    /* Exactly one record, so a refusal that is posted twice fails as well. */
    CHECK(1 == CountRecords(SQL_HANDLE_DBC, dbc), "records %d", CountRecords(SQL_HANDLE_DBC, dbc));
    CHECK(0 == strcmp(out, "untouched") && 77 == length, "buffer touched");

    char wrong[512];
    /* The precision is the byte offset of "PWD=", so everything before that key is copied,
       including the user name and its semicolon. The application name after the password is
       dropped; the other password is then appended. */
    snprintf(wrong, sizeof wrong, "%.*s", (int)(strstr(g_conn, "PWD=") - g_conn), g_conn);
    strcat(wrong, "PWD=not_the_password");
    /* The same handle is used again, since a refused connect leaves it unconnected. That is also
       why it is freed at the end without a disconnect. */
    rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)wrong, SQL_NTS, (SQLCHAR*)out, sizeof out, &length,
                          SQL_DRIVER_NOPROMPT);
    CHECK(SQL_ERROR == rc, "rc %d", rc);
    CHECK(0 == strcmp(out, "untouched"), "output written on failure: %s", out);
    CHECK(SQL_SUCCEEDED(Record(dbc, 1, state, message, sizeof message)), "record");
    /* Several forms are accepted for the state: the server's 28P01 inside the message, or 28000 or
       08001 as the SQLSTATE. The next check then pins the reason by PostgreSQL's own wording. */
    CHECK(strstr(message, "28P01") || 0 == strcmp(state, "28000") || 0 == strcmp(state, "08001"),
          "state %s: %s", state, message);
    CHECK(strstr(message, "password authentication failed") != NULL, "message %s", message);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static void TestConnectAndBrowse(void)
{
    SQLHDBC dbc = NewConnection();
    SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)"plenth", SQL_NTS, (SQLCHAR*)"scram_user", SQL_NTS,
                              (SQLCHAR*)"scram_user_pw", SQL_NTS);
    CHECK(SQL_SUCCESS == rc || SQL_SUCCESS_WITH_INFO == rc, "connect rc %d", rc);
    EndConnection(dbc);

    dbc = NewConnection();
    const char* port = getenv("PLENTH_GATEWAY_PORT");
    char in[256], out[4096];
    /* The user and password are left out on purpose: they are the keys that browsing has to ask
       for. */
    snprintf(in, sizeof in, "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable",
             port);
    SQLSMALLINT length = -1;
    rc = SQLBrowseConnect(dbc, (SQLCHAR*)in, SQL_NTS, (SQLCHAR*)out, sizeof out, &length);
    /* SQL_NEED_DATA means the browse is unfinished. The handle stays in that state, and the next
       SQLBrowseConnect calls continue on it. */
    CHECK(SQL_NEED_DATA == rc, "browse rc %d", rc);
    CHECK(strstr(out, "UID") && strstr(out, "PWD"), "missing keys %s", out);
    CHECK(length == (SQLSMALLINT)strlen(out), "length %d for %s", length, out);
    /* Cut: SQL_NEED_DATA stays, 01004 is posted. */
    char small[4];
    rc = SQLBrowseConnect(dbc, (SQLCHAR*)in, SQL_NTS, (SQLCHAR*)small, sizeof small, &length);
    CHECK(SQL_NEED_DATA == rc, "browse cut rc %d", rc);
    CHECK(HasState(dbc, "01004"), "browse cut 01004");
    /* Four bytes hold three characters and the null. */
    CHECK(3 == strlen(small), "browse cut %s", small);
    /* Only the missing keys are sent. The connect can succeed only if server, port and database
       were kept from the earlier browse calls. */
    rc = SQLBrowseConnect(dbc, (SQLCHAR*)"UID=scram_user;PWD=scram_user_pw", SQL_NTS, (SQLCHAR*)out,
                          sizeof out, &length);
    CHECK(SQL_SUCCESS == rc, "browse complete rc %d", rc);
    EndConnection(dbc);
}

static void TestAttributesAndTransactions(void)
{
    SQLHDBC dbc = ConnectedConnection();
    SQLRETURN rc;
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    CHECK(SQL_SUCCESS == rc, "autocommit off rc %d", rc);
    /* No statement has run since autocommit went off, so this commits an empty transaction, which
       must succeed as well. */
    rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    CHECK(SQL_SUCCESS == rc, "commit rc %d", rc);
    /* SQLDisconnect answers 25000 while a transaction is open. With autocommit on again, none can
       stand in the way of the disconnect checked below. */
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    CHECK(SQL_SUCCESS == rc, "autocommit on rc %d", rc);
    rc = SQLSetConnectAttr(dbc, 99999, (SQLPOINTER)1, 0);
    CHECK(SQL_ERROR == rc, "attribute 99999 rc %d", rc);
    char state[6], message[512];
    Record(dbc, 1, state, message, sizeof message);
    /* The message has to name the refused number as well as carry HY092, so that a user can tell
       which attribute was meant. */
    CHECK(0 == strcmp(state, "HY092") && strstr(message, "99999"), "state %s: %s", state, message);
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER) "postgres", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "current catalog rc %d", rc);
    rc = SQLDisconnect(dbc);
    CHECK(SQL_SUCCESS == rc, "disconnect rc %d", rc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);

    /* The driver manager answers these two before the driver; what it passes
     * on must end in the driver's answer. */
    rc = SQLEndTran(SQL_HANDLE_STMT, dbc, SQL_COMMIT);
    CHECK(SQL_INVALID_HANDLE == rc || SQL_ERROR == rc, "stmt handle rc %d", rc);
}

static void TestInformation(void)
{
    SQLHDBC dbc = ConnectedConnection();
    SQLRETURN rc;

    char name[256];
    SQLSMALLINT nameLength = -1;
    rc = SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &nameLength);
    /* More than two characters are needed because the 3-byte call below compares two of them and
       expects a cut. */
    CHECK(SQL_SUCCESS == rc && nameLength > 2 && (SQLSMALLINT)strlen(name) == nameLength, "dbms name rc %d: %s (%d)",
          rc, name, nameLength);
    char small[3] = "XY";
    SQLSMALLINT smallLength = -1;
    rc = SQLGetInfo(dbc, SQL_DBMS_NAME, small, 3, &smallLength);
    CHECK(SQL_SUCCESS_WITH_INFO == rc && HasState(dbc, "01004"), "3 bytes rc %d", rc);
    /* Three bytes give two characters and the null, while the length still reports the whole name.
       A caller can size its next buffer from it. */
    CHECK(0 == strncmp(small, name, 2) && 0 == small[2] && smallLength == nameLength, "3 bytes: %s (%d)", small,
          smallLength);
    char none[1] = {'Z'};
    smallLength = -1;
    rc = SQLGetInfo(dbc, SQL_DBMS_NAME, none, 0, &smallLength);
    /* With no room even for a null nothing may be written, so Z must survive, yet the full length
       is still reported. */
    CHECK(SQL_SUCCESS_WITH_INFO == rc && 'Z' == none[0] && smallLength == nameLength, "0 bytes rc %d (%d)", rc,
          smallLength);
    rc = SQLGetInfo(dbc, SQL_DBMS_NAME, name, -1, &smallLength);
    CHECK(SQL_ERROR == rc && HasState(dbc, "HY090"), "length -1 rc %d", rc);
    rc = SQLGetInfo(dbc, 9999, name, sizeof name, &smallLength);
    CHECK(SQL_ERROR == rc && HasState(dbc, "HY096"), "unknown type rc %d", rc);
    SQLUINTEGER bits = 0;
    /* Information of fixed size needs no length, so a null length pointer has to be accepted. */
    rc = SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &bits, sizeof bits, NULL);
    CHECK(SQL_SUCCESS == rc, "32-bit info rc %d", rc);

    /* This request fills a bitmap of 16-bit words, one bit per function. SQL_FUNC_EXISTS takes the
       word at id / 16 and the bit at id % 16: SQLGetInfo, function 45, is bit 13 of word 2. */
    SQLUSMALLINT supported[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {0};
    rc = SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, supported);
    CHECK(SQL_SUCCESS == rc && SQL_FUNC_EXISTS(supported, SQL_API_SQLGETINFO) &&
              SQL_FUNC_EXISTS(supported, SQL_API_SQLDRIVERCONNECT),
          "functions rc %d", rc);

    char catalog[64];
    SQLINTEGER catalogLength = -1;
    rc = SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &catalogLength);
    CHECK(SQL_SUCCESS == rc && 0 == strcmp(catalog, "postgres") && 8 == catalogLength, "catalog rc %d: %s (%d)", rc,
          catalog, (int)catalogLength);
    rc = SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, catalog, 8, &catalogLength);
    CHECK(SQL_SUCCESS_WITH_INFO == rc && HasState(dbc, "01004"), "catalog cut rc %d", rc);
    /* Eight bytes hold "postgre" and the null, while the length stays 8, that of the whole name.
       Nine bytes would be the first size that fits. */
    CHECK(0 == strcmp(catalog, "postgre") && 8 == catalogLength, "catalog cut %s (%d)", catalog, (int)catalogLength);
    SQLUINTEGER autocommit = 0;
    rc = SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, NULL);
    CHECK(SQL_SUCCESS == rc && SQL_AUTOCOMMIT_ON == autocommit, "autocommit rc %d: %u", rc, (unsigned)autocommit);
    rc = SQLGetConnectAttr(dbc, 99999, catalog, sizeof catalog, &catalogLength);
    char state[6], message[512];
    Record(dbc, 1, state, message, sizeof message);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "HY092") && strstr(message, "99999"), "99999 rc %d: %s %s", rc,
          state, message);
    EndConnection(dbc);
}

/* What each SQLGetInfo answer below promises the driver must keep: an
 * application acts on these (node's odbc package calls SQLSetPos for every row
 * of a rowset when SQL_GETDATA_EXTENSIONS has SQL_GD_BLOCK). The functions
 * come from SQLGetFunctions, the cursor types and concurrencies from setting
 * them on a statement. */
static SQLINTEGER InfoInteger(SQLHDBC dbc, SQLUSMALLINT type)
{
    /* The marker shows an answer that was not written or filled only half of the 32 bits. It is
       also nonzero, so a failed call cannot pass a caller's comparison with 0. */
    SQLUINTEGER value = 0xDEADBEEF;
    SQLRETURN rc = SQLGetInfo(dbc, type, &value, sizeof value, NULL);
    CHECK(SQL_SUCCESS == rc, "info %u rc %d", (unsigned)type, rc);
    return (SQLINTEGER)value;
}

/* Sets the attribute and reads it back. A driver that substitutes another value answers
   SQL_SUCCESS_WITH_INFO or returns that other value, and both count as not accepted. The statement
   keeps what was set, so the order of calls matters to a caller. */
static int Accepted(SQLHSTMT stmt, SQLINTEGER attribute, SQLULEN value)
{
    SQLRETURN rc = SQLSetStmtAttr(stmt, attribute, (SQLPOINTER)value, 0);
    /* Starts at a value none of the callers ask for, so a failed read cannot look like a match. */
    SQLULEN back = (SQLULEN)-1;
    SQLGetStmtAttr(stmt, attribute, &back, 0, NULL);
    return SQL_SUCCESS == rc && back == value;
}

static void TestInformationPromises(void)
{
    SQLHDBC dbc = ConnectedConnection();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCESS == SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "promises: alloc stmt");
    /* Starts at 1 so that a call which writes nothing fails the check below. Many later checks
       have the form "setPos || ...": they bind only while SQLSetPos is not reported. */
    SQLUSMALLINT setPos = 1;
    CHECK(SQL_SUCCESS == SQLGetFunctions(dbc, SQL_API_SQLSETPOS, &setPos), "SQLGetFunctions");
    CHECK(!setPos, "SQLSetPos is reported");

    const SQLINTEGER getData = InfoInteger(dbc, SQL_GETDATA_EXTENSIONS);
    CHECK(setPos || !(getData & SQL_GD_BLOCK), "SQL_GD_BLOCK without SQLSetPos: %ld", (long)getData);
    /* An exact comparison: any extension the driver adds to or drops from its answer has to be
       changed here too. */
    CHECK((SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND) == getData, "getdata extensions %ld",
          (long)getData);
    CHECK(setPos || 0 == InfoInteger(dbc, SQL_POS_OPERATIONS), "position operations without SQLSetPos");
    CHECK(setPos || 0 == InfoInteger(dbc, SQL_LOCK_TYPES), "lock types without SQLSetPos");
    /* This answer is 16 bits wide, so it is read directly and not through InfoInteger, which reads
       32. */
    SQLSMALLINT api = -1;
    CHECK(SQL_SUCCESS == SQLGetInfo(dbc, SQL_ODBC_API_CONFORMANCE, &api, sizeof api, NULL), "api level");
    CHECK(setPos || api < SQL_OAC_LEVEL2, "API level %d without SQLSetPos", api);

    /* A cursor type is offered exactly when a statement takes it as it is. */
    const struct {
        SQLULEN type;
        /* The bit that stands for this cursor type in SQL_SCROLL_OPTIONS. The next field is the
           information type to ask for that cursor's attributes, and the one before it the value to
           set on the statement. */
        SQLINTEGER option;
        SQLUSMALLINT attributes1;
    } cursors[] = {
        {SQL_CURSOR_FORWARD_ONLY, SQL_SO_FORWARD_ONLY, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1},
        {SQL_CURSOR_STATIC, SQL_SO_STATIC, SQL_STATIC_CURSOR_ATTRIBUTES1},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_SO_KEYSET_DRIVEN, SQL_KEYSET_CURSOR_ATTRIBUTES1},
        {SQL_CURSOR_DYNAMIC, SQL_SO_DYNAMIC, SQL_DYNAMIC_CURSOR_ATTRIBUTES1},
    };
    const SQLINTEGER scroll = InfoInteger(dbc, SQL_SCROLL_OPTIONS);
    for (size_t i = 0; i < sizeof cursors / sizeof cursors[0]; ++i) {
        const int offered = 0 != (scroll & cursors[i].option);
        /* The equality works both ways: a type that is announced but refused fails, and so does
           one that is taken without being announced. */
        CHECK(offered == Accepted(stmt, SQL_ATTR_CURSOR_TYPE, cursors[i].type), "cursor type %lu offered %d",
              (unsigned long)cursors[i].type, offered);
        const SQLINTEGER attributes = InfoInteger(dbc, cursors[i].attributes1);
        /* An offered cursor must at least fetch the next row. One that is not offered must report
           no attribute at all. */
        CHECK(offered ? 0 != (attributes & SQL_CA1_NEXT) : 0 == attributes, "cursor %lu attributes %lx",
              (unsigned long)cursors[i].type, (unsigned long)attributes);
        /* Without SQLSetPos no cursor positions, locks or updates a row. */
        CHECK(setPos || 0 == (attributes & (SQL_CA1_POS_POSITION | SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE |
                                            SQL_CA1_POS_REFRESH | SQL_CA1_LOCK_EXCLUSIVE | SQL_CA1_LOCK_NO_CHANGE |
                                            SQL_CA1_LOCK_UNLOCK)),
              "cursor %lu position attributes %lx", (unsigned long)cursors[i].type, (unsigned long)attributes);
    }
    /* The loop leaves the statement with the last type it took, so the concurrency checks below
       start again from a forward-only cursor. */
    Accepted(stmt, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
    const int scrollable = 0 != (scroll & (SQL_SO_STATIC | SQL_SO_KEYSET_DRIVEN | SQL_SO_DYNAMIC | SQL_SO_MIXED));
    CHECK(scrollable || SQL_FD_FETCH_NEXT == InfoInteger(dbc, SQL_FETCH_DIRECTION), "fetch directions");
    CHECK(scrollable || 0 == InfoInteger(dbc, SQL_STATIC_SENSITIVITY), "static sensitivity without one");
    char rowUpdates[4] = "";
    CHECK(SQL_SUCCESS == SQLGetInfo(dbc, SQL_ROW_UPDATES, rowUpdates, sizeof rowUpdates, NULL), "row updates");
    /* SQL_ROW_UPDATES speaks of row changes that a keyset or mixed cursor can detect, so without
       either of them only "N" is consistent. */
    CHECK((scroll & (SQL_SO_KEYSET_DRIVEN | SQL_SO_MIXED)) || 0 == strcmp("N", rowUpdates),
          "row updates %s without a keyset cursor", rowUpdates);

    /* A concurrency is offered exactly when a statement takes it. */
    const struct {
        SQLULEN concurrency;
        SQLINTEGER option;
    } concurrencies[] = {{SQL_CONCUR_READ_ONLY, SQL_SCCO_READ_ONLY},
                         {SQL_CONCUR_LOCK, SQL_SCCO_LOCK},
                         {SQL_CONCUR_ROWVER, SQL_SCCO_OPT_ROWVER},
                         {SQL_CONCUR_VALUES, SQL_SCCO_OPT_VALUES}};
    const SQLINTEGER offeredConcurrency = InfoInteger(dbc, SQL_SCROLL_CONCURRENCY);
    for (size_t i = 0; i < sizeof concurrencies / sizeof concurrencies[0]; ++i) {
        const int offered = 0 != (offeredConcurrency & concurrencies[i].option);
        CHECK(offered == Accepted(stmt, SQL_ATTR_CONCURRENCY, concurrencies[i].concurrency),
              "concurrency %lu offered %d", (unsigned long)concurrencies[i].concurrency, offered);
    }
    /* The two operators have equal rank and group from the left, so this compares "persistence is
       nonzero" with "bookmarks are accepted", both 0 or 1. */
    CHECK(0 != InfoInteger(dbc, SQL_BOOKMARK_PERSISTENCE) ==
              Accepted(stmt, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE),
          "bookmarks");
    /* The sensitivity is a 32-bit SQLUINTEGER: written whole, and nothing
     * beyond it, with its length. */
    SQLUINTEGER sensitivity[2] = {0xDEADBEEF, 0xDEADBEEF};
    SQLSMALLINT sensitivityLength = -1;
    SQLRETURN rc = SQLGetInfo(dbc, SQL_CURSOR_SENSITIVITY, sensitivity, sizeof sensitivity[0], &sensitivityLength);
    /* SQL_SENSITIVE is 2, the highest of the three defined values, so the upper bound also rejects
       a marker that was only partly overwritten. */
    CHECK(SQL_SUCCESS == rc && sensitivity[0] <= SQL_SENSITIVE && 0xDEADBEEF == sensitivity[1] &&
              (SQLSMALLINT)sizeof(SQLUINTEGER) == sensitivityLength,
          "cursor sensitivity rc %d: %lx %lx, length %d", rc, (unsigned long)sensitivity[0],
          (unsigned long)sensitivity[1], sensitivityLength);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* Statements and explicit descriptors on a connection: allocation before and
 * after connecting, statement attributes, an explicit descriptor attached
 * and freed under the statement, a query read back, and disconnect with a live
 * statement. */
static void TestStatementsAndDescriptors(void)
{
    SQLHDBC dbc = NewConnection();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* There is no statement handle yet to carry the error, so 08003 is looked for on the
       connection. */
    CHECK(SQL_ERROR == rc && HasState(dbc, "08003"), "statement before connecting: rc %d", rc);
    EndConnection(dbc);

    dbc = ConnectedConnection();
    rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    CHECK(SQL_SUCCESS == rc && SQL_NULL_HSTMT != stmt, "alloc stmt rc %d", rc);
    /* A second statement acts as witness: it must keep its defaults while the first is changed,
       and must still work after the first is freed. */
    SQLHSTMT other = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCESS == SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other) && other != stmt, "second stmt");

    SQLULEN value = 0;
    CHECK(SQL_SUCCESS == SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)7, 0), "set timeout");
    CHECK(SQL_SUCCESS == SQLGetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &value, 0, NULL) && 7 == value,
          "timeout %lu", (unsigned long)value);
    CHECK(SQL_SUCCESS == SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)5, 0), "set array size");
    value = 0;
    CHECK(SQL_SUCCESS == SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &value, 0, NULL) && 5 == value,
          "array size %lu", (unsigned long)value);
    /* 99 is neither the default 1 nor the 5 set on the first statement, so a read that writes
       nothing and a value shared between statements both show. */
    value = 99;
    CHECK(SQL_SUCCESS == SQLGetStmtAttr(other, SQL_ATTR_ROW_ARRAY_SIZE, &value, 0, NULL) && 1 == value,
          "other statement's array size %lu", (unsigned long)value);

    /* The statement's own descriptor is remembered here, to be compared after the explicit one is
       gone. */
    SQLHDESC ard = SQL_NULL_HDESC;
    CHECK(SQL_SUCCESS == SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, NULL) && SQL_NULL_HDESC != ard,
          "implicit ARD");
    SQLHDESC desc = SQL_NULL_HDESC;
    rc = SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc);
    CHECK(SQL_SUCCESS == rc && SQL_NULL_HDESC != desc, "alloc desc rc %d", rc);
    CHECK(SQL_SUCCESS == SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, desc, 0), "attach desc");
    SQLHDESC current = SQL_NULL_HDESC;
    CHECK(SQL_SUCCESS == SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &current, 0, NULL) && current == desc,
          "explicit ARD");
    SQLINTEGER column = 0;
    /* The binding is stored in the attached descriptor, so the descriptor is in real use when it
       is freed next. The statement must then fall back to its own one rather than keep a freed
       handle. */
    CHECK(SQL_SUCCESS == SQLBindCol(stmt, 1, SQL_C_SLONG, &column, 0, NULL), "bind into the explicit ARD");
    rc = SQLFreeHandle(SQL_HANDLE_DESC, desc);
    CHECK(SQL_SUCCESS == rc, "free desc rc %d", rc);
    current = SQL_NULL_HDESC;
    CHECK(SQL_SUCCESS == SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &current, 0, NULL) && current == ard,
          "ARD back to the implicit one");

    CHECK(SQL_SUCCESS == SQLFreeHandle(SQL_HANDLE_STMT, stmt), "free stmt");

    /* A query on the other statement, read back by SQLGetData. */
    rc = SQLExecDirect(other, (SQLCHAR*)"SELECT 41 + 1 AS n, 'abc' AS t", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "exec direct rc %d", rc);
    CHECK(SQL_SUCCESS == SQLFetch(other), "fetch");
    SQLINTEGER number = 0;
    SQLLEN indicator = 0;
    CHECK(SQL_SUCCESS == SQLGetData(other, 1, SQL_C_SLONG, &number, 0, &indicator) && 42 == number,
          "number %d", (int)number);
    char text[16] = "";
    /* The indicator counts the 3 bytes of the text without its null. */
    CHECK(SQL_SUCCESS == SQLGetData(other, 2, SQL_C_CHAR, text, sizeof text, &indicator) &&
              0 == strcmp(text, "abc") && 3 == indicator,
          "text %s (%ld)", text, (long)indicator);
    CHECK(SQL_NO_DATA == SQLFetch(other), "one row");
    /* Disconnecting frees the statement that is still allocated. */
    rc = SQLDisconnect(dbc);
    CHECK(SQL_SUCCESS == rc, "disconnect with a live statement rc %d", rc);
    /* Freed directly and not through EndConnection, because the disconnect has been done and both
       results are checked. The handle in "other" went with the disconnect and must not be used
       again. */
    CHECK(SQL_SUCCESS == SQLFreeHandle(SQL_HANDLE_DBC, dbc), "free dbc");
}

/* The SQLSTATE of the statement's first record, "" when there is none. */
static void StatementState(SQLHSTMT stmt, char state[6])
{
    SQLINTEGER native = 0;
    SQLCHAR message[256];
    SQLSMALLINT length = 0;
    /* Cleared first so that a call without a record cannot keep the state of the previous check. A
       message longer than 256 bytes is only cut and the state is still delivered. */
    state[0] = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)state, &native, message, sizeof message, &length);
}

/* The catalog functions' own argument checks, which refuse a call before any
 * catalog query runs, and a function outside the driver's exports, which the
 * driver manager refuses itself. */
static void TestCatalogChecksAndMissingFunction(void)
{
    SQLHDBC dbc = ConnectedConnection();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCESS == SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "alloc stmt");
    char state[6];
    SQLRETURN rc = SQLPrimaryKeys(stmt, NULL, 0, NULL, 0, NULL, 0);
    StatementState(stmt, state);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "HY009"), "primary keys without table rc %d %s", rc, state);
    /* The wide form is called here among the ANSI ones, so the same check is also exercised
       through a W entry point. */
    rc = SQLStatisticsW(stmt, NULL, 0, NULL, 0, NULL, 0, SQL_INDEX_ALL, SQL_QUICK);
    StatementState(stmt, state);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "HY009"), "statistics without table rc %d %s", rc, state);
    /* Either table name alone would be enough for this function, so both are left null to be
       refused. */
    rc = SQLForeignKeys(stmt, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL, 0);
    StatementState(stmt, state);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "HY009"), "foreign keys without tables rc %d %s", rc, state);
    /* SQL_NTS is -3, the one negative length that has a meaning for a name. -1 must therefore be
       refused and not taken as null-terminated. */
    rc = SQLTables(stmt, (SQLCHAR*)"x", -1, NULL, 0, NULL, 0, NULL, 0);
    StatementState(stmt, state);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "HY090"), "tables length -1 rc %d %s", rc, state);

    /* Bulk operations need an open cursor. On a statement that has run nothing, a sequence error
       could come back in place of the IM001 wanted below. */
    rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT 1", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "exec direct rc %d", rc);
    rc = SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK);
    StatementState(stmt, state);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "IM001"), "bulk operations rc %d %s", rc, state);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* The driver opens libcurl at its first HTTP request; connections, statements
 * and information calls without a federated login never make one. The
 * library, once opened, stays mapped, so this sees any load since start. */
static void TestHttpLibraryNotLoaded(void)
{
    FILE* maps = fopen("/proc/self/maps", "r");
    CHECK(maps != NULL, "open /proc/self/maps");
    if (maps == NULL)
        return;
    char line[4096];
    int found = 0;
    /* The slash ties the match to the start of a path component, so /usr/lib/libcurl.so.4 counts
       and a name that merely contains the word does not. */
    while (fgets(line, sizeof line, maps) != NULL)
        if (strstr(line, "/libcurl") != NULL)
            found = 1;
    fclose(maps);
    CHECK(!found, "libcurl was loaded without a federated login");
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("FAIL usage: dm_connect DRIVER.so MESSAGES_DIR\n");
        return 1;
    }
    /* The connection string holds UTF-8 beyond ASCII, which the default C locale does not cover. */
    setlocale(LC_ALL, "C.UTF-8");
    /* Comes before the environment is allocated, so the data sources are already written when the
       driver manager starts. */
    Setup(argv[1], argv[2]);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env))) {
        printf("FAIL no environment\n");
        return 1;
    }
    /* The version has to be set before a connection can be allocated. It also decides the
       SQLSTATEs: the checks expect the ODBC 3 forms such as HY090, where an ODBC 2 application
       would see S1090. */
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    TestDriverConnectOutput();
    TestRefusedLengthAndWrongPassword();
    TestConnectAndBrowse();
    TestAttributesAndTransactions();
    TestInformation();
    TestInformationPromises();
    TestStatementsAndDescriptors();
    TestCatalogChecksAndMissingFunction();
    TestHttpLibraryNotLoaded();
    /* An environment can be freed only when no connection is left on it, which holds because the
       tests free the ones they allocate. */
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

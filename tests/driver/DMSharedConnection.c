/* One connection shared by threads, through unixODBC against PostgreSQL
 * behind the gateway, as applications with a cursor per thread use it: 2 and
 * then 8 threads, autocommit on, each with its own statements and table,
 * each a bounded number of turns. A turn inserts a row of seven parameters
 * (prepared or direct), a long text with non-ASCII characters and a bytea
 * sent at execution in pieces, reads the row back in small narrow, wide and
 * binary pieces and compares every value with what was sent and with the
 * server's own rebuilding of the text and bytes, runs "select 1/0" (22012
 * and nothing else) and "select ?::int + 1", cancels its idle statement and,
 * by turns, lists its table and columns, walks a batch with SQLMoreResults,
 * closes a cursor whose rows still stream, or cancels an insert in the middle
 * of its data at execution. A 57014 that no thread asked for, any other
 * unexpected SQLSTATE, a wrong value or a crash fails the run. Then 4
 * threads work with autocommit off, all in the connection's one transaction
 * (no failing statements there), committed at the end and checked from a
 * second connection. Where rows stream (SingleRowMode, UseDeclareFetch) a
 * statement waits for the turn of the connection: every thread reads its
 * results to the end or closes them before its next statement; a generous
 * query timeout turns a hang into HYT00, and an alarm bounds the whole run.
 * Usage: dm_shared_connection DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh with_dialect.sh; MODE is default, singlerow, declarefetch
 * or multistatements. PLENTH_SHARED_TURNS scales the turns per thread (a
 * percentage, 100 by default). */
#include <sql.h>
#include <sqlext.h>

#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"


#define TEXT_CHARS 10240
#define BIN_BYTES 3000
/* Keys of the inserts cancelled in the middle of their data: never stored. */
#define CANCELLED_KEY 100000
/* The hang watchdog: far beyond a run on a busy machine, short of ctest's 600 s, so
 * that a hang still reports where each thread stood. */
#define RUN_SECONDS 540

static SQLHENV g_env;
static SQLHDBC g_dbc;
static char g_conn[512];
static int g_strayCancels;

/* The text's alphabet: ASCII with quote, backslash, marker and separator
 * characters, and two- and three-byte UTF-8 characters. */
static const unsigned ALPHABET[] = {97, 98, 99, 100, 101, 65, 66, 48, 49, 32, 39, 92,
                                    63, 59, 233, 252, 1078, 1103, 8364, 20013, 12354, 955};
#define ALPHABET_SIZE (sizeof ALPHABET / sizeof ALPHABET[0])
/* The same as an SQL array, for the server's rebuilding of a text. */
static char g_alphabetSql[256];

/* Where each thread is, for the report of a run that does not end; written
 * and read atomically, as the alarm reads it while the threads run. */
typedef struct {
    const char* step;
    int turn;
} Progress;
#define SET_PROGRESS(field, value) __atomic_store_n(&(field), (value), __ATOMIC_RELAXED)
#define GET_PROGRESS(field) __atomic_load_n(&(field), __ATOMIC_RELAXED)
#define MAX_THREADS 8
static Progress g_progress[MAX_THREADS];
static int g_threadCount;

static void Say(const char* in_text)
{
    ssize_t written = write(1, in_text, strlen(in_text));
    (void)written;
}

static void SayNumber(int in_number)
{
    char digits[16];
    int at = (int)sizeof digits - 1;
    digits[at] = 0;
    unsigned n = in_number < 0 ? 0u - (unsigned)in_number : (unsigned)in_number;
    do {
        digits[--at] = (char)('0' + n % 10);
        n /= 10;
    } while (n && at > 1);
    if (in_number < 0)
        digits[--at] = '-';
    Say(digits + at);
}

static void OnAlarm(int in_signal)
{
    (void)in_signal;
    Say("FAIL the run did not end within its bound (a hang or a deadlock)\n");
    for (int t = 0; t < GET_PROGRESS(g_threadCount); t++) {
        const char* step = GET_PROGRESS(g_progress[t].step);
        Say("FAIL   thread ");
        SayNumber(t);
        Say(" of ");
        SayNumber(GET_PROGRESS(g_threadCount));
        Say(" at turn ");
        SayNumber(GET_PROGRESS(g_progress[t].turn));
        Say(": ");
        Say(step ? step : "not started");
        Say("\n");
    }
    _exit(1);
}

/* A handle's records; a 57014 among them is counted as a stray cancel. */
static void ReadDiag(SQLSMALLINT in_type, SQLHANDLE in_handle, Diag* out_diag)
{
    ReadRecords(in_type, in_handle, out_diag);
    for (const char* at = out_diag->states; (at = strstr(at, "57014")) != NULL; at += 5) {
        pthread_mutex_lock(&g_lock);
        g_strayCancels++;
        pthread_mutex_unlock(&g_lock);
    }
}

/* One thread's work: its table, statements and the values it sends. */
typedef struct {
    int threads;
    int id;
    int turns;
    /* Autocommit off: every thread's work is in the connection's one
     * transaction, so no turn fails a statement or cancels one that runs. */
    int inTransaction;
    char table[32];
    char insertSql[160];
    char readSql[1200];
    SQLHSTMT insert;
    SQLHSTMT read;
    SQLHSTMT misc;
    char label[48];
    /* The turn's values. */
    SQLINTEGER key, i;
    SQLBIGINT big;
    double f;
    char v[48];
    SQLWCHAR text[TEXT_CHARS];
    char utf8[TEXT_CHARS * 3 + 1];
    size_t utf8Length;
    unsigned char bin[BIN_BYTES];
    SQLINTEGER textSeed, binSeed;
    SQLLEN keyInd, iInd, bigInd, fInd, vInd, textInd, binInd;
    /* Piece buffers of the reads. */
    SQLWCHAR wideBack[TEXT_CHARS + 1];
    char utf8Back[TEXT_CHARS * 3 + 1];
    unsigned char binBack[BIN_BYTES];
} Worker;

/* in_rc of in_what on in_stmt is a success (with no 57014 among its
 * warnings); a failure with its records otherwise. */
static int Ok(Worker* w, SQLRETURN in_rc, SQLHSTMT in_stmt, const char* in_what, int in_turn)
{
    if (in_rc == SQL_SUCCESS)
        return 1;
    Diag d;
    ReadDiag(SQL_HANDLE_STMT, in_stmt, &d);
    if (in_rc == SQL_SUCCESS_WITH_INFO && !strstr(d.states, "57014"))
        return 1;
    Fail("%s turn %d: %s: rc %d [%s] %s", w->label, in_turn, in_what, (int)in_rc, d.states, d.text);
    return 0;
}

static void SetTimeout(Worker* w, SQLHSTMT in_stmt)
{
    Ok(w, SQLSetStmtAttr(in_stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)60, 0), in_stmt, "query timeout", -1);
}

static size_t PutUtf8(char* out, unsigned in_code)
{
    if (in_code < 0x80) {
        out[0] = (char)in_code;
        return 1;
    }
    if (in_code < 0x800) {
        out[0] = (char)(0xC0 | (in_code >> 6));
        out[1] = (char)(0x80 | (in_code & 0x3F));
        return 2;
    }
    out[0] = (char)(0xE0 | (in_code >> 12));
    out[1] = (char)(0x80 | ((in_code >> 6) & 0x3F));
    out[2] = (char)(0x80 | (in_code & 0x3F));
    return 3;
}

/* The values of a turn: character j of the text is the alphabet's
 * ((7j + textSeed) mod size)th, byte j of the bytes (13j + 5 binSeed) mod 256,
 * as the read-back query rebuilds them on the server. */
static void MakeValues(Worker* w, int in_turn, SQLINTEGER in_key)
{
    w->key = in_key;
    w->i = w->id * 1000 + in_turn;
    w->big = (SQLBIGINT)(in_turn + 1) * 1000000007LL * (w->id + 1) * (in_turn % 2 ? -1 : 1);
    w->f = in_turn + w->id / 8.0 + 0.125;
    snprintf(w->v, sizeof w->v, "v%d-%d-%d;?'\\", w->threads, w->id, in_turn);
    w->textSeed = w->threads * 7 + w->id * 31 + in_turn * 3;
    w->binSeed = w->threads + w->id * 11 + in_turn;
    w->utf8Length = 0;
    for (int j = 0; j < TEXT_CHARS; j++) {
        const unsigned code = ALPHABET[((unsigned)j * 7 + (unsigned)w->textSeed) % ALPHABET_SIZE];
        w->text[j] = (SQLWCHAR)code;
        w->utf8Length += PutUtf8(w->utf8 + w->utf8Length, code);
    }
    w->utf8[w->utf8Length] = 0;
    for (int j = 0; j < BIN_BYTES; j++)
        w->bin[j] = (unsigned char)(((unsigned)j * 13 + (unsigned)w->binSeed * 5) % 256);
}

#define TOKEN_TEXT ((SQLPOINTER)6)
#define TOKEN_BIN ((SQLPOINTER)7)

static void BindInsert(Worker* w)
{
    SQLHSTMT s = w->insert;
    w->keyInd = w->iInd = w->bigInd = w->fInd = 0;
    w->vInd = SQL_NTS;
    w->textInd = SQL_LEN_DATA_AT_EXEC((SQLLEN)(TEXT_CHARS * sizeof(SQLWCHAR)));
    w->binInd = SQL_LEN_DATA_AT_EXEC((SQLLEN)BIN_BYTES);
    SQLRETURN rc = SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &w->key, 0, &w->keyInd);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &w->i, 0, &w->iInd);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &w->big, 0, &w->bigInd);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &w->f, 0, &w->fInd);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, w->v, sizeof w->v, &w->vInd);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 6, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR, TEXT_CHARS, 0, TOKEN_TEXT, 0,
                              &w->textInd);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 7, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, BIN_BYTES, 0, TOKEN_BIN, 0,
                              &w->binInd);
    Ok(w, rc, s, "bind the insert", -1);
}

/* Sends the data at execution of an insert that asked for it, in pieces of
 * the turn's sizes; stops after the first piece of the text when in_cancel,
 * and cancels the insert. The final return; a failed piece cancels the rest,
 * so that the statement's next turn starts afresh. */
static SQLRETURN SendData(Worker* w, SQLRETURN in_rc, int in_turn, int in_cancel)
{
    SQLRETURN rc = in_rc;
    const size_t textPiece = 333 + (size_t)in_turn * 17;
    const size_t binPiece = 500 + (size_t)in_turn * 29;
    int rounds = 0;
    while (rc == SQL_NEED_DATA && rounds++ < 3) {
        SQLPOINTER token = NULL;
        rc = SQLParamData(w->insert, &token);
        if (rc != SQL_NEED_DATA)
            break;
        if (token == TOKEN_TEXT) {
            for (size_t at = 0; at < TEXT_CHARS; at += textPiece) {
                const size_t n = TEXT_CHARS - at < textPiece ? TEXT_CHARS - at : textPiece;
                if (!Ok(w, SQLPutData(w->insert, w->text + at, (SQLLEN)(n * sizeof(SQLWCHAR))), w->insert,
                        "put text", in_turn)) {
                    SQLCancel(w->insert);
                    return SQL_ERROR;
                }
                if (in_cancel) {
                    rc = SQLCancel(w->insert);
                    Ok(w, rc, w->insert, "cancel in the middle of the data at execution", in_turn);
                    return rc;
                }
            }
        } else if (token == TOKEN_BIN) {
            for (size_t at = 0; at < BIN_BYTES; at += binPiece) {
                const size_t n = BIN_BYTES - at < binPiece ? BIN_BYTES - at : binPiece;
                if (!Ok(w, SQLPutData(w->insert, w->bin + at, (SQLLEN)n), w->insert, "put bytes", in_turn)) {
                    SQLCancel(w->insert);
                    return SQL_ERROR;
                }
            }
        } else {
            Fail("%s turn %d: SQLParamData token %p", w->label, in_turn, token);
            SQLCancel(w->insert);
            return SQL_ERROR;
        }
    }
    return rc;
}

/* Inserts the turn's row, prepared again on even turns and directly on odd
 * ones, like an application that alternates both. */
static int Insert(Worker* w, int in_turn)
{
    SQLRETURN rc;
    if (in_turn % 2 == 0) {
        rc = SQLPrepare(w->insert, (SQLCHAR*)w->insertSql, SQL_NTS);
        if (!Ok(w, rc, w->insert, "prepare the insert", in_turn))
            return 0;
        rc = SQLExecute(w->insert);
    } else {
        rc = SQLExecDirect(w->insert, (SQLCHAR*)w->insertSql, SQL_NTS);
    }
    if (rc != SQL_NEED_DATA) {
        Ok(w, rc == SQL_SUCCESS ? SQL_ERROR : rc, w->insert, "execute the insert (data at execution asked)", in_turn);
        return 0;
    }
    rc = SendData(w, rc, in_turn, 0);
    if (!Ok(w, rc, w->insert, "insert", in_turn))
        return 0;
    SQLLEN count = -1;
    Ok(w, SQLRowCount(w->insert, &count), w->insert, "row count", in_turn);
    if (count != 1)
        Fail("%s turn %d: insert row count %ld", w->label, in_turn, (long)count);
    return 1;
}

/* An insert cancelled after its first piece: no row, and the statement ready
 * for its next execution. */
static void CancelledInsert(Worker* w, int in_turn)
{
    MakeValues(w, in_turn, CANCELLED_KEY + in_turn);
    SQLRETURN rc = SQLPrepare(w->insert, (SQLCHAR*)w->insertSql, SQL_NTS);
    if (!Ok(w, rc, w->insert, "prepare the cancelled insert", in_turn))
        return;
    rc = SQLExecute(w->insert);
    if (rc != SQL_NEED_DATA) {
        Ok(w, rc == SQL_SUCCESS ? SQL_ERROR : rc, w->insert, "execute the cancelled insert", in_turn);
        return;
    }
    SendData(w, rc, in_turn, 1);
}

/* Reads column in_col of the current row as text in pieces of in_chars
 * characters (narrow UTF-8 or wide) into the worker's buffers; the length in
 * bytes (narrow) or characters (wide), or -1. */
static long ReadTextPieces(Worker* w, SQLUSMALLINT in_col, int in_wide, size_t in_chars, int in_turn)
{
    size_t have = 0;
    const size_t limit = in_wide ? TEXT_CHARS : sizeof w->utf8Back - 1;
    for (int calls = 0; calls < TEXT_CHARS + 2; calls++) {
        SQLWCHAR wide[128];
        char narrow[128];
        SQLLEN length = 0;
        SQLRETURN rc = in_wide ? SQLGetData(w->read, in_col, SQL_C_WCHAR, wide, (SQLLEN)(in_chars * sizeof(SQLWCHAR)),
                                            &length)
                               : SQLGetData(w->read, in_col, SQL_C_CHAR, narrow, (SQLLEN)in_chars, &length);
        if (rc == SQL_NO_DATA)
            return (long)have;
        if (!Ok(w, rc, w->read, in_wide ? "wide text piece" : "narrow text piece", in_turn))
            return -1;
        size_t n = 0;
        if (in_wide)
            while (n < in_chars - 1 && wide[n])
                n++;
        else
            n = strnlen(narrow, in_chars - 1);
        if (have + n > limit) {
            Fail("%s turn %d: text read back is longer than sent", w->label, in_turn);
            return -1;
        }
        if (in_wide)
            memcpy(w->wideBack + have, wide, n * sizeof(SQLWCHAR));
        else
            memcpy(w->utf8Back + have, narrow, n);
        have += n;
        if (rc == SQL_SUCCESS) {
            /* The last piece: the next call has nothing more. */
            rc = in_wide ? SQLGetData(w->read, in_col, SQL_C_WCHAR, wide, sizeof wide, &length)
                         : SQLGetData(w->read, in_col, SQL_C_CHAR, narrow, sizeof narrow, &length);
            if (rc != SQL_NO_DATA)
                Fail("%s turn %d: SQLGetData after the last piece rc %d", w->label, in_turn, (int)rc);
            return (long)have;
        }
    }
    Fail("%s turn %d: text pieces do not end", w->label, in_turn);
    return -1;
}

static long ReadBinPieces(Worker* w, SQLUSMALLINT in_col, size_t in_size, int in_turn)
{
    size_t have = 0;
    for (int calls = 0; calls < BIN_BYTES + 2; calls++) {
        unsigned char piece[256];
        SQLLEN length = 0;
        SQLRETURN rc = SQLGetData(w->read, in_col, SQL_C_BINARY, piece, (SQLLEN)in_size, &length);
        if (rc == SQL_NO_DATA)
            return (long)have;
        if (!Ok(w, rc, w->read, "binary piece", in_turn))
            return -1;
        const size_t n = (length == SQL_NO_TOTAL || length > (SQLLEN)in_size) ? in_size : (size_t)length;
        if (have + n > BIN_BYTES) {
            Fail("%s turn %d: bytes read back are longer than sent", w->label, in_turn);
            return -1;
        }
        memcpy(w->binBack + have, piece, n);
        have += n;
        if (rc == SQL_SUCCESS)
            return (long)have;
    }
    Fail("%s turn %d: binary pieces do not end", w->label, in_turn);
    return -1;
}

static SQLINTEGER IntColumn(Worker* w, SQLUSMALLINT in_col, int in_turn)
{
    SQLINTEGER value = -1;
    SQLLEN ind = 0;
    if (!Ok(w, SQLGetData(w->read, in_col, SQL_C_SLONG, &value, 0, &ind), w->read, "integer column", in_turn))
        return -1;
    return ind == SQL_NULL_DATA ? -2 : value;
}

/* Reads the turn's row back: each value against what was sent, and the
 * server's rebuilding of the text and bytes against what it stored. */
static void ReadBack(Worker* w, int in_turn)
{
    SQLHSTMT s = w->read;
    SQLLEN ind[3] = {0, 0, 0};
    SQLRETURN rc = SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &w->textSeed, 0, &ind[0]);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &w->binSeed, 0, &ind[1]);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &w->key, 0, &ind[2]);
    if (!Ok(w, rc, s, "bind the read", in_turn))
        return;
    if (in_turn % 3 == 0) {
        rc = SQLExecDirect(s, (SQLCHAR*)w->readSql, SQL_NTS);
    } else {
        rc = SQLPrepare(s, (SQLCHAR*)w->readSql, SQL_NTS);
        if (Ok(w, rc, s, "prepare the read", in_turn))
            rc = SQLExecute(s);
    }
    if (!Ok(w, rc, s, "execute the read", in_turn))
        goto close;
    rc = SQLFetch(s);
    if (!Ok(w, rc, s, "fetch the row", in_turn))
        goto close;
    SQLINTEGER i = IntColumn(w, 1, in_turn);
    SQLBIGINT big = 0;
    double f = 0;
    char v[64] = "";
    SQLLEN bigInd = 0, fInd = 0, vInd = 0;
    Ok(w, SQLGetData(s, 2, SQL_C_SBIGINT, &big, 0, &bigInd), s, "bigint column", in_turn);
    Ok(w, SQLGetData(s, 3, SQL_C_DOUBLE, &f, 0, &fInd), s, "double column", in_turn);
    Ok(w, SQLGetData(s, 4, SQL_C_CHAR, v, sizeof v, &vInd), s, "varchar column", in_turn);
    if (i != w->i || big != w->big || f != w->f || strcmp(v, w->v) != 0)
        Fail("%s turn %d: read back i %d big %lld f %.17g v \"%s\", sent %d %lld %.17g \"%s\"", w->label, in_turn,
             (int)i, (long long)big, f, v, (int)w->i, (long long)w->big, w->f, w->v);
    const int wide = in_turn % 2;
    const size_t chars = wide ? 17 + (size_t)(in_turn % 5) * 23 : 13 + (size_t)(in_turn % 7) * 16;
    const long textLength = ReadTextPieces(w, 5, wide, chars, in_turn);
    if (wide && textLength >= 0 &&
        (textLength != TEXT_CHARS || memcmp(w->wideBack, w->text, TEXT_CHARS * sizeof(SQLWCHAR)) != 0))
        Fail("%s turn %d: wide text read back in pieces of %zu: %ld characters, not what was sent", w->label,
             in_turn, chars, textLength);
    if (!wide && textLength >= 0 &&
        ((size_t)textLength != w->utf8Length || memcmp(w->utf8Back, w->utf8, w->utf8Length) != 0))
        Fail("%s turn %d: narrow text read back in pieces of %zu: %ld bytes of %zu, not what was sent", w->label,
             in_turn, chars, textLength, w->utf8Length);
    const size_t binPiece = 31 + (size_t)(in_turn % 4) * 64;
    const long binLength = ReadBinPieces(w, 6, binPiece, in_turn);
    if (binLength >= 0 && (binLength != BIN_BYTES || memcmp(w->binBack, w->bin, BIN_BYTES) != 0))
        Fail("%s turn %d: bytes read back in pieces of %zu: %ld, not what was sent", w->label, in_turn, binPiece,
             binLength);
    const SQLINTEGER textSame = IntColumn(w, 7, in_turn), binSame = IntColumn(w, 8, in_turn);
    const SQLINTEGER chars2 = IntColumn(w, 9, in_turn), octets = IntColumn(w, 10, in_turn),
                     binOctets = IntColumn(w, 11, in_turn);
    if (textSame != 1 || binSame != 1 || chars2 != TEXT_CHARS || octets != (SQLINTEGER)w->utf8Length ||
        binOctets != BIN_BYTES)
        Fail("%s turn %d: the server's account: text same %d, bytes same %d, %d characters, %d octets, %d bytes",
             w->label, in_turn, (int)textSame, (int)binSame, (int)chars2, (int)octets, (int)binOctets);
    rc = SQLFetch(s);
    if (rc != SQL_NO_DATA)
        Ok(w, rc == SQL_SUCCESS ? SQL_ERROR : rc, s, "one row only", in_turn);
close:
    Ok(w, SQLFreeStmt(s, SQL_CLOSE), s, "close the read", in_turn);
    SQLFreeStmt(s, SQL_RESET_PARAMS);
}

/* "select 1/0": 22012 and no other record, at the execution or (where rows
 * stream) at the first fetch. */
static void DivideByZero(Worker* w, int in_turn)
{
    SQLHSTMT s = w->misc;
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select 1/0", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(s);
    Diag d;
    ReadDiag(SQL_HANDLE_STMT, s, &d);
    if (rc != SQL_ERROR || strcmp(d.states, "22012") != 0)
        Fail("%s turn %d: select 1/0: rc %d [%s] %s", w->label, in_turn, (int)rc, d.states, d.text);
    SQLFreeStmt(s, SQL_CLOSE);
}

/* "select ?::int + 1", direct or prepared; then a cancel of the idle statement. */
static void PlusOne(Worker* w, int in_turn)
{
    SQLHSTMT s = w->misc;
    SQLINTEGER in = w->id * 100000 + in_turn * 10 + 3, out = -1;
    SQLLEN inInd = 0, outInd = 0;
    SQLRETURN rc = SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &in, 0, &inInd);
    if (Ok(w, rc, s, "bind plus one", in_turn)) {
        if (in_turn % 2) {
            rc = SQLPrepare(s, (SQLCHAR*)"select ?::int + 1", SQL_NTS);
            if (Ok(w, rc, s, "prepare plus one", in_turn))
                rc = SQLExecute(s);
        } else {
            rc = SQLExecDirect(s, (SQLCHAR*)"select ?::int + 1", SQL_NTS);
        }
        if (Ok(w, rc, s, "plus one", in_turn) && Ok(w, SQLFetch(s), s, "fetch plus one", in_turn) &&
            Ok(w, SQLGetData(s, 1, SQL_C_SLONG, &out, 0, &outInd), s, "read plus one", in_turn) && out != in + 1)
            Fail("%s turn %d: select %d + 1 gave %d", w->label, in_turn, (int)in, (int)out);
        rc = SQLFetch(s);
        if (rc != SQL_NO_DATA)
            Ok(w, rc == SQL_SUCCESS ? SQL_ERROR : rc, s, "plus one: one row only", in_turn);
        Ok(w, SQLCloseCursor(s), s, "close plus one", in_turn);
    }
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    Ok(w, SQLCancel(s), s, "cancel the idle statement", in_turn);
}

/* The catalog's account of the thread's table: one table, its seven columns in order. */
static void Catalog(Worker* w, int in_turn)
{
    SQLHSTMT s = w->misc;
    SQLRETURN rc = SQLTables(s, NULL, 0, NULL, 0, (SQLCHAR*)w->table, SQL_NTS, NULL, 0);
    int found = 0, rows = 0;
    if (Ok(w, rc, s, "SQLTables", in_turn)) {
        while ((rc = SQLFetch(s)) != SQL_NO_DATA && rows < 100) {
            if (!Ok(w, rc, s, "fetch SQLTables", in_turn))
                break;
            char name[64] = "";
            SQLLEN ind = 0;
            Ok(w, SQLGetData(s, 3, SQL_C_CHAR, name, sizeof name, &ind), s, "SQLTables name", in_turn);
            found += strcmp(name, w->table) == 0;
            rows++;
        }
        Ok(w, SQLCloseCursor(s), s, "close SQLTables", in_turn);
    }
    if (found != 1 || rows != 1)
        Fail("%s turn %d: SQLTables on %s: %d rows, %d of them the table", w->label, in_turn, w->table, rows, found);
    static const char* const columns[] = {"k", "i", "big", "f", "v", "t", "b"};
    char seen[200] = "";
    rows = 0;
    rc = SQLColumns(s, NULL, 0, NULL, 0, (SQLCHAR*)w->table, SQL_NTS, NULL, 0);
    if (Ok(w, rc, s, "SQLColumns", in_turn)) {
        while ((rc = SQLFetch(s)) != SQL_NO_DATA && rows < 100) {
            if (!Ok(w, rc, s, "fetch SQLColumns", in_turn))
                break;
            char name[64] = "";
            SQLLEN ind = 0;
            Ok(w, SQLGetData(s, 4, SQL_C_CHAR, name, sizeof name, &ind), s, "SQLColumns name", in_turn);
            if (rows < 7 && strcmp(name, columns[rows]) != 0)
                snprintf(seen + strlen(seen), sizeof seen - strlen(seen), " %d:%s", rows + 1, name);
            rows++;
        }
        SQLFreeStmt(s, SQL_CLOSE);
    }
    if (rows != 7 || seen[0])
        Fail("%s turn %d: SQLColumns on %s: %d rows, out of order:%s", w->label, in_turn, w->table, rows, seen);
}

/* A batch of three results walked with SQLMoreResults, each result's first
 * row read; the last counts the rows of the thread's table. */
static void Batch(Worker* w, int in_turn, int in_rows)
{
    SQLHSTMT s = w->misc;
    char sql[160];
    snprintf(sql, sizeof sql, "select 1 as a; select 'two'::text as b; select count(*)::int from %s", w->table);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    char got[3][16] = {"", "", ""};
    int results = 0;
    while (Ok(w, rc, s, results ? "SQLMoreResults" : "execute the batch", in_turn) && results < 3) {
        SQLLEN ind = 0;
        if (Ok(w, SQLFetch(s), s, "fetch a batch result", in_turn))
            Ok(w, SQLGetData(s, 1, SQL_C_CHAR, got[results], sizeof got[results], &ind), s, "batch value", in_turn);
        results++;
        rc = SQLMoreResults(s);
        if (rc == SQL_NO_DATA)
            break;
    }
    char count[16];
    snprintf(count, sizeof count, "%d", in_rows);
    if (results != 3 || rc != SQL_NO_DATA || strcmp(got[0], "1") != 0 || strcmp(got[1], "two") != 0 ||
        strcmp(got[2], count) != 0)
        Fail("%s turn %d: batch: %d results (last rc %d): \"%s\" \"%s\" \"%s\", expected 1 two %s", w->label, in_turn,
             results, (int)rc, got[0], got[1], got[2], count);
    SQLFreeStmt(s, SQL_CLOSE);
}

/* Rows that still stream when the cursor is closed; then a cancel of the idle
 * statement. Neither may reach another thread's statement. */
static void CloseStreaming(Worker* w, int in_turn)
{
    SQLHSTMT s = w->misc;
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select g, repeat('x', 200) from generate_series(1, 3000) g", SQL_NTS);
    if (Ok(w, rc, s, "execute the long query", in_turn)) {
        for (SQLINTEGER row = 1; row <= 5; row++) {
            SQLINTEGER g = 0;
            SQLLEN ind = 0;
            if (!Ok(w, SQLFetch(s), s, "fetch the long query", in_turn) ||
                !Ok(w, SQLGetData(s, 1, SQL_C_SLONG, &g, 0, &ind), s, "read the long query", in_turn))
                break;
            if (g != row)
                Fail("%s turn %d: long query row %d is %d", w->label, in_turn, (int)row, (int)g);
        }
        Ok(w, in_turn % 2 ? SQLCloseCursor(s) : SQLFreeStmt(s, SQL_CLOSE), s, "close the long query", in_turn);
    }
    Ok(w, SQLCancel(s), s, "cancel the closed statement", in_turn);
}

static void* Work(void* in_worker)
{
    Worker* w = (Worker*)in_worker;
    SQLHSTMT* statements[] = {&w->insert, &w->read, &w->misc};
    for (size_t n = 0; n < 3; n++) {
        *statements[n] = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, statements[n]))) {
            Fail("%s: no statement", w->label);
            return NULL;
        }
        SetTimeout(w, *statements[n]);
    }
    char sql[200];
    snprintf(sql, sizeof sql, "create table %s (k int primary key, i int4, big int8, f float8, v varchar(40), "
                              "t text, b bytea)", w->table);
    SET_PROGRESS(g_progress[w->id].step, "create the table");
    Ok(w, SQLExecDirect(w->misc, (SQLCHAR*)sql, SQL_NTS), w->misc, "create the table", -1);
    BindInsert(w);
    int rows = 0;
    Progress* at = &g_progress[w->id];
    for (int turn = 0; turn < w->turns; turn++) {
        SET_PROGRESS(at->turn, turn);
        MakeValues(w, turn, turn);
        SET_PROGRESS(at->step, "insert");
        rows += Insert(w, turn);
        SET_PROGRESS(at->step, "read back");
        ReadBack(w, turn);
        if (!w->inTransaction) {
            SET_PROGRESS(at->step, "select 1/0");
            DivideByZero(w, turn);
        }
        SET_PROGRESS(at->step, "select ?::int + 1");
        PlusOne(w, turn);
        switch (w->inTransaction ? (turn + w->id) % 2 : (turn + w->id) % 4) {
        case 0:
            SET_PROGRESS(at->step, "catalog");
            Catalog(w, turn);
            break;
        case 1:
            SET_PROGRESS(at->step, "batch");
            Batch(w, turn, rows);
            break;
        case 2:
            SET_PROGRESS(at->step, "close a streaming cursor");
            CloseStreaming(w, turn);
            break;
        default:
            SET_PROGRESS(at->step, "cancelled insert");
            CancelledInsert(w, turn);
            break;
        }
    }
    SET_PROGRESS(at->step, "done");
    for (size_t n = 0; n < 3; n++)
        SQLFreeHandle(SQL_HANDLE_STMT, *statements[n]);
    return NULL;
}

/* The server's count and sums of a thread's table after the threads ended,
 * read on in_dbc. */
static void CheckTable(SQLHDBC in_dbc, const Worker* w)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, in_dbc, &s);
    char sql[300];
    snprintf(sql, sizeof sql,
             "select count(*)::int, coalesce(sum(k), -1)::int, count(*) filter (where k >= %d)::int, "
             "count(distinct i)::int from %s",
             CANCELLED_KEY, w->table);
    SQLINTEGER values[4] = {-1, -1, -1, -1};
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(s);
    for (SQLUSMALLINT c = 1; SQL_SUCCEEDED(rc) && c <= 4; c++) {
        SQLLEN ind = 0;
        rc = SQLGetData(s, c, SQL_C_SLONG, &values[c - 1], 0, &ind);
    }
    Diag d;
    if (!SQL_SUCCEEDED(rc))
        ReadDiag(SQL_HANDLE_STMT, s, &d);
    const int keySum = w->turns * (w->turns - 1) / 2;
    if (!SQL_SUCCEEDED(rc) || values[0] != w->turns || values[1] != (w->turns ? keySum : -1) || values[2] != 0 ||
        values[3] != w->turns)
        Fail("%s: the table holds %d rows (key sum %d, %d cancelled, %d distinct), expected %d rows (key sum %d) rc %d "
             "%s",
             w->label, (int)values[0], (int)values[1], (int)values[2], (int)values[3], w->turns, keySum, (int)rc,
             SQL_SUCCEEDED(rc) ? "" : d.text);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

static Worker g_workers[MAX_THREADS];

static void RunThreads(int in_threads, int in_turns, int in_transaction)
{
    pthread_t threads[MAX_THREADS];
    memset(g_progress, 0, sizeof g_progress);
    SET_PROGRESS(g_threadCount, in_threads);
    for (int t = 0; t < in_threads; t++) {
        Worker* w = &g_workers[t];
        memset(w, 0, sizeof *w);
        w->threads = in_threads;
        w->id = t;
        w->turns = in_turns;
        w->inTransaction = in_transaction;
        char table[32];
        snprintf(table, sizeof table, "shared_%s%d_%d", in_transaction ? "tx_" : "", in_threads, t);
        memcpy(w->table, table, sizeof table);
        snprintf(w->label, sizeof w->label, "%d threads%s, thread %d", in_threads,
                 in_transaction ? " in a transaction" : "", t);
        snprintf(w->insertSql, sizeof w->insertSql, "insert into %s (k, i, big, f, v, t, b) values (?, ?, ?, ?, ?, ?, ?)",
                 table);
        /* The server rebuilds the text and the bytes from their seeds. */
        const int length = snprintf(w->readSql, sizeof w->readSql,
                 "with x as (select (select string_agg(chr((%s)[((j * 7 + ?::int) %% %d) + 1]), '' order by j) "
                 "from generate_series(0, %d) j) as t, (select string_agg(set_byte(decode('00', 'hex'), 0, "
                 "(j * 13 + ?::int * 5) %% 256), '' order by j) from generate_series(0, %d) j) as b) "
                 "select i, big, f, v, r.t, r.b, (r.t = x.t)::int, (r.b = x.b)::int, length(r.t), "
                 "octet_length(r.t), octet_length(r.b) from %s r, x where k = ?",
                 g_alphabetSql, (int)ALPHABET_SIZE, TEXT_CHARS - 1, BIN_BYTES - 1, table);
        if (length < 0 || (size_t)length >= sizeof w->readSql) {
            Fail("the read-back query does not fit");
            exit(1);
        }
    }
    for (int t = 0; t < in_threads; t++)
        if (pthread_create(&threads[t], NULL, Work, &g_workers[t]) != 0) {
            Fail("cannot start thread %d", t);
            exit(1);
        }
    for (int t = 0; t < in_threads; t++)
        pthread_join(threads[t], NULL);
    if (!in_transaction) {
        for (int t = 0; t < in_threads; t++)
            CheckTable(g_dbc, &g_workers[t]);
        return;
    }
    /* The commit makes every thread's rows visible to another session; the
     * connection itself sees them as well. */
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_COMMIT);
    if (rc != SQL_SUCCESS) {
        Diag d;
        ReadDiag(SQL_HANDLE_DBC, g_dbc, &d);
        Fail("%d threads in a transaction: commit rc %d [%s] %s", in_threads, (int)rc, d.states, d.text);
    }
    SQLHDBC other = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &other);
    rc = SQLDriverConnect(other, NULL, (SQLCHAR*)g_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Fail("a second connection: rc %d", (int)rc);
    } else {
        for (int t = 0; t < in_threads; t++) {
            CheckTable(other, &g_workers[t]);
            CheckTable(g_dbc, &g_workers[t]);
        }
        SQLDisconnect(other);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    signal(SIGALRM, OnAlarm);
    alarm(RUN_SECONDS);
    const char* port = WriteDataSources(argv[1], argv[2], "", "DRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
    LockStatementsApart();
    size_t used = (size_t)snprintf(g_alphabetSql, sizeof g_alphabetSql, "array[");
    for (size_t n = 0; n < ALPHABET_SIZE; n++)
        used += (size_t)snprintf(g_alphabetSql + used, sizeof g_alphabetSql - used, "%s%u", n ? "," : "",
                                 ALPHABET[n]);
    snprintf(g_alphabetSql + used, sizeof g_alphabetSql - used, "]");

    const char* scale = getenv("PLENTH_SHARED_TURNS");
    const int percent = scale && atoi(scale) > 0 ? atoi(scale) : 100;

    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc);
    snprintf(g_conn, sizeof g_conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=dialect;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw%s",
             port, FETCH_MODES[mode].connection);
    SQLRETURN rc = SQLDriverConnect(g_dbc, NULL, (SQLCHAR*)g_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Diag d;
        ReadDiag(SQL_HANDLE_DBC, g_dbc, &d);
        printf("FAIL connect rc %d [%s] %s\n", (int)rc, d.states, d.text);
        return 1;
    }
    RunThreads(2, 40 * percent / 100, 0);
    RunThreads(8, 15 * percent / 100, 0);
    rc = SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    if (!SQL_SUCCEEDED(rc))
        Fail("autocommit off: rc %d", (int)rc);
    else
        RunThreads(4, 8 * percent / 100, 1);
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    if (g_strayCancels)
        printf("FAIL %d statements ended with 57014 although none was cancelled while it ran\n", g_strayCancels);
    printf("%s '%s': %d failures, %d stray cancels\n", g_failures || g_strayCancels ? "FAIL" : "ok", FETCH_MODES[mode].name,
           g_failures, g_strayCancels);
    return g_failures || g_strayCancels ? 1 : 0;
}

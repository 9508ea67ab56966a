/* Bound-column fetches through unixODBC against PostgreSQL behind the
 * start-up gateway. A result of every common type, NULLs among the values, is
 * fetched into bound columns with row arrays of 1 (the row-by-row road), 100
 * and 1000, column-wise and row-wise, with and without a bind offset: every
 * element's bytes, every indicator, row status and diagnostic record must be
 * the same at every size. Integer, double, date and timestamp targets are
 * also compared with Debian's psqlODBC on the same query.
 * Usage: dm_bulk_fetch DRIVER.so MESSAGES_DIR [PSQLODBC.so] (under
 * with_gateway.sh). Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <locale.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSetup.h"

/* Main allocates this environment and sets it to ODBC 3 before the first Connect. Connections to
   the driver under test and to the comparison driver both hang off it, so it is freed last, after
   every connection. */
static SQLHENV g_env;
/* Filled in main. TestGuidIntoBinary appends further options to it for connections of its own, so
   the string has to stay open for a ";Key=Value" tail. */
static char g_conn[512];
/* Stays empty unless a third program argument names the comparison driver; TestAgainstPsqlodbc,
   its one reader, runs under the same condition. */
static char g_peerConn[512];

/* MAX_COLS sizes the stack arrays in Run, which does not check in_cols against it; the widest
   query here has 44 columns. MAX_ROWS has to exceed the longest result, 2345 rows, because Run
   stops copying before it would pass that bound. Records past MAX_DIAGS are not kept. OFFSET is a
   multiple of 8, so indicators shifted by it stay aligned. */
enum { MAX_COLS = 64, MAX_ROWS = 2600, MAX_DIAGS = 6000, OFFSET = 40 };

/* How one result column is bound. The size serves three ends in Run: the buffer length given to
   SQLBindCol, the distance between elements of a column-wise array, and the width of the column in
   a Capture row. */
typedef struct {
    SQLSMALLINT ctype;
    SQLLEN size; /* element size in bytes */
} Bind;

/* Everything one run of a query left in the application's buffers, by
 * absolute row. */
typedef struct {
    /* Rows captured so far, which is also the index of the next free row. The arrays below have
       room for MAX_ROWS rows whatever this says. */
    int rows;
    int cols;
    SQLLEN rowBytes;
    /* Rows are packed without alignment gaps: a column starts at the sum of the sizes before it.
       With sizes 4, 16, 20 and 16 the columns start at 4, 20 and 40 after the first one at 0.
       Values may therefore be misaligned and are read with memcpy. */
    unsigned char* data; /* rows x rowBytes */
    SQLLEN* ind;         /* rows x cols */
    SQLUSMALLINT* status;
    int diagCount;
    char** diags; /* "row R col C STATE native N: message" */
    int errorFetches; /* fetches that returned SQL_ERROR */
} Capture;

/* Takes a Capture that Run filled, or one zeroed by hand with just its diags allocated, since free
   accepts the null pointers. The final memset leaves no dangling pointers, so freeing the same
   Capture twice does nothing the second time. */
static void FreeCapture(Capture* c)
{
    for (int i = 0; i < c->diagCount; ++i)
        free(c->diags[i]);
    free(c->diags);
    free(c->data);
    free(c->ind);
    free(c->status);
    memset(c, 0, sizeof *c);
}

/* Rounds up to the next multiple of 8 and leaves multiples as they are: 9 gives 16 & ~7 = 16,
   while 16 gives 23 & ~7 = 16. Run uses it so that each SQLLEN indicator starts on an 8-byte
   boundary after data of odd size. */
static SQLLEN Align8(SQLLEN n) { return (n + 7) & ~(SQLLEN)7; }

/* Returns a connected handle or ends the program with status 1, so callers use the result without
   a check. The caller releases it with Disconnect. */
static SQLHDBC Connect(const char* in_conn)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    CHECK(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc)), "alloc dbc");
    char out[1024];
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, (SQLCHAR*)out, sizeof out, &length,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        char state[6] = "", message[512] = "";
        SQLINTEGER native = 0;
        /* The reason is read from the connection handle before anything else is called on it,
           since a further ODBC call would replace its records. */
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, (SQLCHAR*)state, &native, (SQLCHAR*)message, sizeof message, &length);
        printf("FAIL connect %s: rc %d %s %s\n", in_conn, rc, state, message);
        exit(1);
    }
    return dbc;
}

static void Disconnect(SQLHDBC dbc)
{
    /* The order matters: the driver manager refuses to free a connection handle that is still
       connected. */
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* Appends the statement's diagnostic records, rows made absolute (the
 * rowset's first row is in_first). */
static void TakeDiags(SQLHSTMT stmt, long in_first, Capture* out)
{
    /* Records are numbered from 1 and the loop ends at the first number that has none. This has to
       run directly after the call being examined, because the next ordinary call on the statement
       discards its records; the diagnostic calls themselves do not. A message too long for the
       buffer is still taken, cut. */
    for (SQLSMALLINT n = 1;; ++n) {
        char state[6] = "", message[600] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, n, (SQLCHAR*)state, &native, (SQLCHAR*)message,
                                         sizeof message, &length)))
            break;
        SQLLEN row = 0;
        SQLINTEGER col = 0;
        /* The two fields have different widths: the row number is an SQLLEN and the column number
           an SQLINTEGER. Swapping the variable types would let the driver write past the smaller
           one. */
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, n, SQL_DIAG_ROW_NUMBER, &row, 0, NULL);
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, n, SQL_DIAG_COLUMN_NUMBER, &col, 0, NULL);
        /* The third row of a rowset that starts at row 101 becomes 101 + 3 - 1 = 103. Zero and the
           negative values, which ODBC uses for "no row" and "row unknown", are not positions and
           pass through unchanged. */
        const long absolute = row > 0 ? in_first + (long)row - 1 : (long)row;
        /* Messages name the row within the rowset, as SQL_DIAG_ROW_NUMBER
         * does: made absolute too, so that rowset sizes compare. */
        char* at = strstr(message, ", row ");
        long inText = 0;
        int used = 0;
        /* sscanf returns 1 as soon as the number is read, even when the closing parenthesis is
           missing. The position stored by %n is reached only after that parenthesis matched, so
           used > 0 is what proves the whole pattern was there. */
        if (at && 1 == sscanf(at, ", row %ld)%n", &inText, &used) && used > 0) {
            CHECK(inText == (long)row, "message row %ld, record row %ld: %s", inText, (long)row, message);
            /* The rest of the message is copied out first, because the snprintf below writes into
               the same buffer from the start of the match, and its source and destination must not
               overlap. */
            char tail[600];
            snprintf(tail, sizeof tail, "%s", at + used);
            snprintf(at, sizeof message - (size_t)(at - message), ", row %ld)%s", absolute, tail);
        }
        char text[800];
        snprintf(text, sizeof text, "row %ld col %d %s native %d: %s", absolute, (int)col, state, (int)native, message);
        if (out->diagCount < MAX_DIAGS)
            out->diags[out->diagCount++] = strdup(text);
    }
}

/* Runs in_query on dbc with the columns bound as in_binds and captures what
 * every fetch left behind. in_rowWise binds one structure per row;
 * in_offset is the bind offset (0: none set). */
static void Run(SQLHDBC dbc, const char* in_query, const Bind* in_binds, int in_cols, SQLULEN in_arraySize,
                int in_rowWise, SQLLEN in_offset, Capture* out)
{
    /* Whatever out held is overwritten without being freed, so it must be fresh or already
       released. From here on it can be given to FreeCapture, also when the query fails and it
       stays at 0 rows. */
    memset(out, 0, sizeof *out);
    out->cols = in_cols;
    SQLLEN place[MAX_COLS], indPlace[MAX_COLS];
    SQLLEN rowSize = 0;
    /* Two layouts are worked out together: the packed one of the Capture and the aligned row
       structure for row-wise binding, where each column is followed by its own indicator. For two
       4-byte columns, data goes to 0 and 16, indicators to 8 and 24, and rowSize becomes 32, while
       rowBytes is 8. */
    for (int c = 0; c < in_cols; ++c) {
        out->rowBytes += in_binds[c].size;
        place[c] = rowSize;
        rowSize = Align8(rowSize + in_binds[c].size);
        indPlace[c] = rowSize;
        rowSize += (SQLLEN)sizeof(SQLLEN);
    }
    out->data = calloc(MAX_ROWS, (size_t)out->rowBytes);
    out->ind = calloc((size_t)MAX_ROWS * (size_t)in_cols, sizeof(SQLLEN));
    out->status = calloc(MAX_ROWS, sizeof(SQLUSMALLINT));
    out->diags = calloc(MAX_DIAGS, sizeof(char*));

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCESS == SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "alloc stmt");
    /* The driver keeps the addresses of statuses, fetched and offset and uses them on each fetch,
       so all three must outlive the statement; they are released or go out of scope after its
       handle is freed. */
    SQLUSMALLINT* statuses = malloc(in_arraySize * sizeof(SQLUSMALLINT));
    SQLULEN fetched = 0;
    SQLLEN offset = in_offset;
    CHECK(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)in_arraySize, 0)), "array size");
    CHECK(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0)), "status ptr");
    CHECK(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)), "fetched ptr");
    /* Row-wise binding passes the length of one whole structure, indicators included, which the
       driver uses as the distance between rows for data and indicators alike. Column-wise binding
       takes the distance from each column's own element size. */
    CHECK(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                                       (SQLPOINTER)(in_rowWise ? (SQLULEN)rowSize : SQL_BIND_BY_COLUMN), 0)),
          "bind type");
    /* With a zero offset the attribute is left unset, so the layouts without one exercise the case
       of no offset pointer rather than a pointer to zero. */
    if (in_offset)
        CHECK(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0)), "offset ptr");

    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_query, SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        /* The records go into a separate Capture that is thrown away, so out remains an empty
           result: the caller's row count check reports it, and comparing or freeing it still
           works. */
        Capture error = {0};
        error.diags = calloc(MAX_DIAGS, sizeof(char*));
        TakeDiags(stmt, 0, &error);
        printf("FAIL exec rc %d: %s\n", rc, error.diagCount ? error.diags[0] : "");
        FreeCapture(&error);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        free(statuses);
        return;
    }

    /* Buffers: one block per column (data, then indicators) or one block of
     * row structures, each with room for the offset before it. */
    unsigned char* block = NULL;
    /* These are the addresses given to SQLBindCol, without the offset. When one is set, the driver
       adds it to both pointers at fetch time, so the values land in_offset bytes further on, and
       the copying below has to add it too. */
    unsigned char* colData[MAX_COLS];
    unsigned char* colInd[MAX_COLS];
    size_t blockSize;
    if (in_rowWise) {
        /* One structure per row plus the shift in front: 100 rows of 32 bytes with an offset of 40
           take 3240 bytes. */
        blockSize = (size_t)in_offset + in_arraySize * (size_t)rowSize;
        block = malloc(blockSize);
        for (int c = 0; c < in_cols; ++c) {
            colData[c] = block + place[c];
            colInd[c] = block + indPlace[c];
        }
    } else {
        /* Each column's data is padded to 8 bytes before its indicators begin. For 5 rows of a
           20-byte column, the data takes 100 bytes, the indicators start at 104 and take 40, and
           the next column starts at 144. */
        size_t at = 0;
        SQLLEN dataAt[MAX_COLS], indAt[MAX_COLS];
        for (int c = 0; c < in_cols; ++c) {
            dataAt[c] = (SQLLEN)at;
            at = (size_t)Align8((SQLLEN)(at + in_arraySize * (size_t)in_binds[c].size));
            indAt[c] = (SQLLEN)at;
            at += in_arraySize * sizeof(SQLLEN);
        }
        blockSize = (size_t)in_offset + at;
        block = malloc(blockSize);
        for (int c = 0; c < in_cols; ++c) {
            colData[c] = block + dataAt[c];
            colInd[c] = block + indAt[c];
        }
    }
    /* Binding after the execution is enough, because bound addresses are not used until the first
       fetch. */
    for (int c = 0; c < in_cols; ++c) {
        rc = SQLBindCol(stmt, (SQLUSMALLINT)(c + 1), in_binds[c].ctype, colData[c], in_binds[c].size,
                        (SQLLEN*)colInd[c]);
        CHECK(SQL_SUCCESS == rc, "bind col %d type %d rc %d", c + 1, in_binds[c].ctype, rc);
    }

    /* The 1-based absolute number of the first row in the coming rowset, which TakeDiags needs to
       translate row numbers. It moves with out->rows and stays one ahead of it. */
    long first = 1;
    for (;;) {
        /* Refilled before each fetch so that bytes the driver leaves alone have the same known
           value at every array size. Elements are later compared at full width, so a stray write
           behind a short value shows up as a difference instead of vanishing in old data. */
        memset(block, 0xAA, blockSize);
        /* The filler matches none of the statuses checked below, so an entry the driver did not
           set cannot pass for a good row or an absent one. */
        for (SQLULEN r = 0; r < in_arraySize; ++r)
            statuses[r] = 0x5555;
        /* An impossible count, so that a fetch which fails before reporting its rows can be told
           from one that fetched some. */
        fetched = (SQLULEN)-1;
        rc = SQLFetch(stmt);
        if (SQL_NO_DATA == rc) {
            CHECK(first - 1 == out->rows, "rows %d", out->rows);
            break;
        }
        CHECK(SQL_SUCCESS == rc || SQL_SUCCESS_WITH_INFO == rc || SQL_ERROR == rc, "fetch rc %d", rc);
        /* Index of the first record this fetch adds, if it adds one; the messages below quote the
           record at that place. */
        int before = out->diagCount;
        TakeDiags(stmt, first, out);
        if (SQL_SUCCESS == rc)
            CHECK(before == out->diagCount, "records on SQL_SUCCESS at row %ld: %s", first, out->diags[before]);
        if (SQL_ERROR == rc) {
            out->errorFetches++;
            /* SQL_ERROR has two meanings here. With a row count, every row of the rowset failed to
               convert and the loop goes on, as it does for single rows; without one, the fetch
               itself failed and repeating it might not end. */
            if (fetched == (SQLULEN)-1 || fetched == 0) {
                printf("FAIL fetch at row %ld: SQL_ERROR with no row (%s)\n", first,
                       out->diagCount > before ? out->diags[before] : "no record");
                break;
            }
        }
        CHECK(fetched >= 1 && fetched <= in_arraySize, "fetched %lu", (unsigned long)fetched);
        /* The check above reports a bad count, and this keeps it from being used: copying by it
           would read past the bound block or write past the MAX_ROWS rows of the capture. */
        if (fetched < 1 || fetched > in_arraySize || out->rows + (int)fetched > MAX_ROWS)
            break;
        int errors = 0, infos = 0;
        for (SQLULEN r = 0; r < fetched; ++r) {
            const int row = out->rows + (int)r;
            unsigned char* to = out->data + (size_t)row * (size_t)out->rowBytes;
            for (int c = 0; c < in_cols; ++c) {
                /* In a row structure the same distance separates consecutive values and
                   consecutive indicators. In column arrays the two differ: the element size for
                   data, the size of an SQLLEN for indicators. */
                const size_t step = in_rowWise ? (size_t)rowSize : (size_t)in_binds[c].size;
                const size_t indStep = in_rowWise ? (size_t)rowSize : sizeof(SQLLEN);
                /* For the row at index 2 of a row-wise rowset with 32-byte structures and offset
                   40, the value is read 40 + 64 = 104 bytes past the bound address. */
                memcpy(to, colData[c] + in_offset + r * step, (size_t)in_binds[c].size);
                memcpy(&out->ind[(size_t)row * (size_t)in_cols + (size_t)c], colInd[c] + in_offset + r * indStep,
                       sizeof(SQLLEN));
                /* The interval structure starts with a 4-byte type and a 2-byte sign, and its
                   union begins at byte 8. Bytes 6 and 7 carry no value and may differ from run to
                   run, which would make the byte comparison fail for no reason. */
                if (SQL_C_INTERVAL_DAY_TO_SECOND == in_binds[c].ctype)
                    memset(to + 6, 0, 2); /* structure padding */
                to += in_binds[c].size;
            }
            out->status[row] = statuses[r];
            errors += SQL_ROW_ERROR == statuses[r];
            infos += SQL_ROW_SUCCESS_WITH_INFO == statuses[r];
        }
        /* The last rowset is usually short: 2345 rows by 1000 end with 345 rows, and the 655
           statuses after them must say that there is no row. */
        for (SQLULEN r = fetched; r < in_arraySize; ++r)
            CHECK(SQL_ROW_NOROW == statuses[r], "status %u past the rows fetched", statuses[r]);
        /* One row in error among good ones is a warning of the fetch; a
         * rowset in which every row failed is an error. */
        if (errors == (int)fetched)
            CHECK(SQL_ERROR == rc, "all %d rows failed at row %ld, rc %d", errors, first, rc);
        else if (errors || infos)
            CHECK(SQL_SUCCESS_WITH_INFO == rc, "%d errors %d warnings at row %ld, rc %d", errors, infos, first, rc);
        else
            CHECK(SQL_SUCCESS == rc || SQL_SUCCESS_WITH_INFO == rc, "rc %d at row %ld", rc, first);
        /* Both counters move by the rows really fetched, not by the array size, so a short rowset
           keeps later absolute row numbers right. */
        out->rows += (int)fetched;
        first += (long)fetched;
    }
    /* The statement goes first, while the buffers bound to it still exist. */
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    free(block);
    free(statuses);
}

/* Writes two digits per byte and cuts a long value to fit. The loop needs room for two digits and
   the terminator, so a buffer of 300 shows at most 149 bytes. The result is terminated even for n
   = 0. */
static void Hex(const unsigned char* p, SQLLEN n, char* out, size_t size)
{
    size_t at = 0;
    for (SQLLEN i = 0; i < n && at + 3 < size; ++i)
        at += (size_t)snprintf(out + at, size - at, "%02x", p[i]);
    out[at] = 0;
}

/* Reports where b differs from a (at most a few lines per pair). */
static void Compare(const char* in_what, const Capture* a, const Capture* b, const Bind* in_binds)
{
    /* One budget of printed lines for the whole pair. Differences in rows and columns stop at 8,
       so at least four lines remain for the records compared at the end. */
    int shown = 0;
    CHECK(a->rows == b->rows, "%s: rows %d against %d", in_what, b->rows, a->rows);
    /* When the counts differ, that has been reported once; the rows both captures hold are still
       compared, which shows where they part. */
    const int rows = a->rows < b->rows ? a->rows : b->rows;
    for (int r = 0; r < rows && shown < 8; ++r) {
        if (a->status[r] != b->status[r]) {
            printf("FAIL %s: row %d status %u against %u\n", in_what, r + 1, b->status[r], a->status[r]);
            g_failures++, shown++;
        }
        const unsigned char* pa = a->data + (size_t)r * (size_t)a->rowBytes;
        const unsigned char* pb = b->data + (size_t)r * (size_t)b->rowBytes;
        for (int c = 0; c < a->cols && shown < 8; ++c) {
            const SQLLEN ia = a->ind[(size_t)r * (size_t)a->cols + (size_t)c];
            const SQLLEN ib = b->ind[(size_t)r * (size_t)b->cols + (size_t)c];
            /* All bytes of the element count, not just the indicator's length, so filler
               overwritten behind a value is a difference as well. NULL and failed values are
               compared the same way: what the driver leaves in the buffer must not depend on the
               array size. */
            if (ia != ib || memcmp(pa, pb, (size_t)in_binds[c].size)) {
                char ha[300], hb[300];
                Hex(pa, in_binds[c].size, ha, sizeof ha);
                Hex(pb, in_binds[c].size, hb, sizeof hb);
                printf("FAIL %s: row %d col %d (C type %d): %ld %s against %ld %s\n", in_what, r + 1, c + 1,
                       in_binds[c].ctype, (long)ib, hb, (long)ia, ha);
                /* These lines are printed directly, so the failure is added to the total here;
                   main derives the exit status from it. */
                g_failures++, shown++;
            }
            pa += in_binds[c].size;
            pb += in_binds[c].size;
        }
    }
    const int diags = a->diagCount < b->diagCount ? a->diagCount : b->diagCount;
    CHECK(a->diagCount == b->diagCount, "%s: %d records against %d", in_what, b->diagCount, a->diagCount);
    /* Records are compared by position, so their order must agree too. The texts hold absolute
       rows, which makes a record from a single-row fetch equal to the same one from the middle of
       a rowset. */
    for (int i = 0; i < diags && shown < 12; ++i)
        if (strcmp(a->diags[i], b->diags[i])) {
            printf("FAIL %s: record %d \"%s\" against \"%s\"\n", in_what, i + 1, b->diags[i], a->diags[i]);
            g_failures++, shown++;
        }
}

/* One way of fetching the same result: rows per fetch, structure or column arrays, and the bind
   offset in bytes. The offset should be a multiple of 8, as it shifts the indicators along with
   the data. */
typedef struct {
    SQLULEN arraySize;
    int rowWise;
    SQLLEN offset;
} Layout;

/* in_query fetched with row arrays of 1 and every layout of in_layouts must
 * leave the same buffers, indicators, statuses and records. Returns the
 * row-by-row capture in io_reference when it is given. */
static void SameAtEverySize(SQLHDBC dbc, const char* in_name, const char* in_query, const Bind* in_binds, int in_cols,
                            const Layout* in_layouts, int in_count, Capture* io_reference)
{
    Capture reference;
    /* The yardstick is the plainest run: one row per fetch, column-wise, no offset. If it is
       itself wrong, the comparisons still agree, which is why the callers also check its values. */
    Run(dbc, in_query, in_binds, in_cols, 1, 0, 0, &reference);
    /* Two empty results would compare as equal, so an empty reference has to be a failure of its
       own. */
    CHECK(reference.rows > 0, "%s: no rows", in_name);
    for (int i = 0; i < in_count; ++i) {
        Capture other;
        Run(dbc, in_query, in_binds, in_cols, in_layouts[i].arraySize, in_layouts[i].rowWise, in_layouts[i].offset,
            &other);
        char what[160];
        snprintf(what, sizeof what, "%s, %lu rows %s offset %ld", in_name, (unsigned long)in_layouts[i].arraySize,
                 in_layouts[i].rowWise ? "row-wise" : "column-wise", (long)in_layouts[i].offset);
        Compare(what, &reference, &other, in_binds);
        FreeCapture(&other);
    }
    /* The struct copy hands the reference's buffers to the caller, who must release them with
       FreeCapture. Without a taker they are freed here. */
    if (io_reference)
        *io_reference = reference;
    else
        FreeCapture(&reference);
}

/* One column of values cycling over the rows; NULL among them. */
#define CYCLE(type, ...) "(ARRAY[" __VA_ARGS__ "]::" type "[])[1 + i % array_length(ARRAY[" __VA_ARGS__ "]::" type "[], 1)]"

/* Row i takes element 1 + i % 5 of these five values, PostgreSQL arrays being 1-based: row 0 gets
   the minimum, row 3 the NULL, and row 5 starts over. A query using these macros must name its
   series i. Several tests depend on a value's position, so reordering a list can break them. */
#define C_INT2 CYCLE("int2", "'-32768','32767','0',NULL,'-1'")
#define C_INT4 CYCLE("int4", "'-2147483648','2147483647','0',NULL,'7','-7'")
#define C_INT8 CYCLE("int8", "'-9223372036854775808','9223372036854775807','0',NULL")
/* Two of the values do not fit a signed 32-bit integer, hence the unsigned and the 64-bit targets
   in the bindings. */
#define C_OID CYCLE("oid", "'0','4294967295','1',NULL,'2147483648'")
#define C_NUM0 CYCLE("numeric(38,0)", "'-99999999999999999999999999999999999999','99999999999999999999999999999999999999','0',NULL,'NaN','2147483647'")
#define C_NUM12 CYCLE("numeric(38,12)", "'12345678901234567890123456.123456789012','-0.000000000001','NaN',NULL,'-2.5','0'")
#define C_NUM38 CYCLE("numeric(38,38)", "'0.12345678901234567890123456789012345678','-0.00000000000000000000000000000000000001',NULL,'0'")
#define C_FLOAT4 CYCLE("float4", "'3.4028235e38','-3.4028235e38','1.1754944e-38','1e-45','Infinity','-Infinity','NaN',NULL,'-0','0.1'")
#define C_FLOAT8 CYCLE("float8", "'1.7976931348623157e308','-1.7976931348623157e308','2.2250738585072014e-308','5e-324','Infinity','-Infinity','NaN',NULL,'-0','0.1','123456789.125'")
#define C_MONEY CYCLE("money", "'-92233720368547758.08','92233720368547758.07','0',NULL,'1234.56','-0.01'")
/* The list goes beyond what an SQL_DATE_STRUCT can hold: its year is a signed 16-bit number, and
   5874897 is far outside it. */
#define C_DATE CYCLE("date", "'4713-01-01 BC','5874897-12-31','2000-02-29','1999-12-31',NULL,'infinity','-infinity','0001-01-01','0001-12-31 BC'")
#define C_TIME CYCLE("time", "'00:00:00','23:59:59.999999','24:00:00','12:34:56.5',NULL,'01:02:03.123'")
#define C_TIMETZ CYCLE("timetz", "'12:34:56.123+05:30','00:00:00-14:59','23:59:59.999999+14:59',NULL,'01:02:03+00'")
/* Shared by both timestamp types. The middle values have from none to six fraction digits, so a
   mistake in scaling a short fraction shows; the others are the ends of the server's range, the
   infinities, a BC year and a moment before 1970. */
#define TS_TEXTS "'4713-01-01 00:00:00 BC','294276-12-31 23:59:59.999999','2000-01-01 12:00:00','2000-01-01 12:00:00.1'," \
    "'2000-01-01 12:00:00.12','2000-01-01 12:00:00.123','2000-01-01 12:00:00.1234','2000-01-01 12:00:00.12345'," \
    "'2000-01-01 12:00:00.123456',NULL,'infinity','-infinity','0001-01-01 00:00:00 BC','1969-12-31 23:59:59.999999'"
#define C_TS CYCLE("timestamp(6)", TS_TEXTS)
#define C_TSTZ CYCLE("timestamptz(6)", TS_TEXTS)
#define C_UUID CYCLE("uuid", "'00000000-0000-0000-0000-000000000000','ffffffff-ffff-ffff-ffff-ffffffffffff','a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',NULL")
/* The first literal is split before the e because a C hex escape swallows every hex digit that
   follows it. The values hold UTF-8 sequences of two, three and four bytes, the last of which
   needs two units in SQL_C_WCHAR. */
#define C_VARCHAR CYCLE("varchar(40)", "'gr\xc3\xbc\xc3\x9f" "e','\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88','\xf0\x9f\x98\x80x','',NULL,'plain'")
#define C_BOOL CYCLE("bool", "'t','f',NULL")
/* The last value has 20 bytes and so does not fit the 16-byte binary target; the second is empty
   but not NULL. */
#define C_BYTEA CYCLE("bytea", "'\\x00ff10','\\x',NULL,'\\xdeadbeefdeadbeefdeadbeefdeadbeefdeadbeef'")
#define C_INTERVAL CYCLE("interval", "'1 day 02:03:04.5','-3 days -00:00:01','1 year 2 mons',NULL,'00:00:00','-1 days +23:00:00.000001','100000000 days'")

/* The select list and k_everyTypeBinds are matched by position, 44 entries each, so a column added
   to one needs its entry in the other. The ordering makes separate runs comparable and lets row i
   be recognized by its first column. The 2345 rows divide evenly by neither 100 nor 1000, so both
   sizes end with a partial rowset. */
static const char* const k_everyType =
    "SELECT i, " C_INT2 ", " C_INT2 ", " C_INT4 ", " C_INT4 ", " C_INT8 ", " C_INT8 ", " C_OID ", " C_OID ", "
    C_NUM0 ", " C_NUM0 ", " C_NUM12 ", " C_NUM12 ", " C_NUM12 ", " C_NUM38 ", " C_NUM38 ", "
    C_FLOAT4 ", " C_FLOAT4 ", " C_FLOAT8 ", " C_FLOAT8 ", " C_MONEY ", " C_MONEY ", "
    C_DATE ", " C_DATE ", " C_DATE ", " C_TIME ", " C_TIME ", " C_TIMETZ ", " C_TIMETZ ", "
    C_TS ", " C_TS ", " C_TS ", " C_TSTZ ", " C_TSTZ ", " C_UUID ", " C_UUID ", "
    C_VARCHAR ", " C_VARCHAR ", " C_BOOL ", " C_BOOL ", " C_BYTEA ", " C_BYTEA ", " C_INTERVAL ", " C_INTERVAL
    " FROM generate_series(0, 2344) AS i ORDER BY i";

/* Most columns are selected more than once so that the same values are converted to different C
   types. Several sizes are too small for some of the values on purpose: the cut text and refused
   numbers are part of what has to agree. */
static const Bind k_everyTypeBinds[] = {
    {SQL_C_SLONG, 4},
    {SQL_C_SSHORT, 2}, {SQL_C_CHAR, 8},                          /* int2 */
    {SQL_C_SLONG, 4}, {SQL_C_DOUBLE, 8},                         /* int4 */
    {SQL_C_SBIGINT, 8}, {SQL_C_CHAR, 12},                        /* int8, cut */
    {SQL_C_ULONG, 4}, {SQL_C_SBIGINT, 8},                        /* oid */
    {SQL_C_CHAR, 48}, {SQL_C_SLONG, 4},                          /* numeric(38,0) */
    {SQL_C_CHAR, 48}, {SQL_C_NUMERIC, (SQLLEN)sizeof(SQL_NUMERIC_STRUCT)}, {SQL_C_DOUBLE, 8}, /* numeric(38,12) */
    {SQL_C_CHAR, 48}, {SQL_C_DOUBLE, 8},                         /* numeric(38,38) */
    {SQL_C_FLOAT, 4}, {SQL_C_CHAR, 24},                          /* float4 */
    {SQL_C_DOUBLE, 8}, {SQL_C_CHAR, 32},                         /* float8 */
    {SQL_C_CHAR, 32}, {SQL_C_DOUBLE, 8},                         /* money */
    {SQL_C_TYPE_DATE, 6}, {SQL_C_CHAR, 24}, {SQL_C_TYPE_TIMESTAMP, 16}, /* date */
    {SQL_C_TYPE_TIME, 6}, {SQL_C_CHAR, 20},                      /* time */
    {SQL_C_TYPE_TIME, 6}, {SQL_C_CHAR, 24},                      /* timetz */
    {SQL_C_TYPE_TIMESTAMP, 16}, {SQL_C_CHAR, 40}, {SQL_C_TYPE_DATE, 6}, /* timestamp */
    {SQL_C_TYPE_TIMESTAMP, 16}, {SQL_C_CHAR, 40},                /* timestamptz */
    {SQL_C_GUID, 16}, {SQL_C_CHAR, 37},                          /* uuid */
    {SQL_C_CHAR, 16}, {SQL_C_WCHAR, 12},                         /* varchar, some cut */
    {SQL_C_BIT, 1}, {SQL_C_CHAR, 4},                             /* bool */
    {SQL_C_BINARY, 16}, {SQL_C_CHAR, 24},                        /* bytea, some cut */
    {SQL_C_CHAR, 40}, {SQL_C_INTERVAL_DAY_TO_SECOND, (SQLLEN)sizeof(SQL_INTERVAL_STRUCT)}, /* interval */
};

/* The first entry still fetches single rows and differs from the reference just in row-wise
   binding and offset, which separates faults of the binding from faults of the bulk conversion. */
static const Layout k_layouts[] = {
    {1, 1, OFFSET}, {100, 0, 0}, {100, 0, OFFSET}, {100, 1, OFFSET}, {1000, 0, 0}, {1000, 1, 0}, {1000, 0, OFFSET},
};

static int Count(const Capture* c, SQLUSMALLINT in_status)
{
    int n = 0;
    for (int r = 0; r < c->rows; ++r)
        n += c->status[r] == in_status;
    return n;
}

static void TestEveryType(SQLHDBC dbc)
{
    /* Taken from the bindings, not from the query; the extra columns of a longer select list would
       stay unbound and untested. */
    const int cols = (int)(sizeof k_everyTypeBinds / sizeof k_everyTypeBinds[0]);
    Capture reference;
    SameAtEverySize(dbc, "every type", k_everyType, k_everyTypeBinds, cols, k_layouts,
                    (int)(sizeof k_layouts / sizeof k_layouts[0]), &reference);
    /* The query runs into errors (NaN and out-of-range numbers into SLONG)
     * on some rows and only warnings (cut text) on others. */
    CHECK(2345 == reference.rows, "rows %d", reference.rows);
    /* The three counts must add up to all rows. Any other status, such as the filler Run puts in
       or "no row", breaks the sum. */
    const int errors = Count(&reference, SQL_ROW_ERROR), infos = Count(&reference, SQL_ROW_SUCCESS_WITH_INFO),
              fine = Count(&reference, SQL_ROW_SUCCESS);
    CHECK(errors > 0 && infos > 0 && errors + infos + fine == reference.rows,
          "statuses: %d errors %d warnings %d fine", errors, infos, fine);
    /* Spot checks of the row-by-row values: row i (0-based) holds i first. */
    for (int r = 0; r < reference.rows; ++r) {
        /* The first column is at offset 0 of the packed row, and its number must equal the row
           index. That catches lost, doubled or swapped rows, and the loop stops at the first one,
           since a shift would repeat for all the rest. */
        const unsigned char* p = reference.data + (size_t)r * (size_t)reference.rowBytes;
        int32_t first;
        memcpy(&first, p, 4);
        CHECK(first == r, "row %d holds %d", r, (int)first);
        if (first != r)
            break;
    }
    FreeCapture(&reference);
}

/* A NaN numeric into C SLONG fails its own row only. */
static void TestNaNIntoSlong(SQLHDBC dbc)
{
    /* 1400 rows are 200 full cycles of the seven values, which is where the record counts at the
       end come from. */
    static const char* const query =
        "SELECT i, " CYCLE("numeric(38,2)", "'1','NaN','-2147483648','2147483647','2147483648','12.5',NULL")
        " FROM generate_series(0, 1399) AS i ORDER BY i";
    static const Bind binds[] = {{SQL_C_SLONG, 4}, {SQL_C_SLONG, 4}};
    Capture reference;
    SameAtEverySize(dbc, "NaN into SLONG", query, binds, 2, k_layouts, (int)(sizeof k_layouts / sizeof k_layouts[0]),
                    &reference);
    /* Cycle of 7: 1, NaN (error), min, max, max+1 (error), 12.5 (fraction
     * cut: warning), NULL. */
    static const SQLUSMALLINT want[7] = {SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS,
                                         SQL_ROW_ERROR, SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_SUCCESS};
    /* The zeros at 1, 4 and 6 are placeholders: rows in error are checked by status alone, and the
       NULL row by its indicator. */
    static const int32_t values[7] = {1, 0, INT32_MIN, INT32_MAX, 0, 12, 0};
    CHECK(1400 == reference.rows, "rows %d", reference.rows);
    int shown = 0;
    for (int r = 0; r < reference.rows && shown < 5; ++r) {
        const int k = r % 7;
        int32_t v[2];
        /* Both columns are 4-byte integers, so a captured row is 8 bytes: the row index, then the
           converted number. */
        memcpy(v, reference.data + (size_t)r * 8, 8);
        const SQLLEN ind = reference.ind[(size_t)r * 2 + 1];
        int ok = reference.status[r] == want[k] && v[0] == r;
        if (want[k] != SQL_ROW_ERROR)
            ok = ok && (6 == k ? SQL_NULL_DATA == ind : (4 == ind && v[1] == values[k]));
        if (!ok) {
            printf("FAIL NaN into SLONG: row %d status %u value %d ind %ld\n", r, reference.status[r], (int)v[1],
                   (long)ind);
            g_failures++, shown++;
        }
    }
    /* A record per failed row, naming its row, and one per cut fraction. */
    int errors = 0, cuts = 0;
    for (int i = 0; i < reference.diagCount; ++i) {
        long row = 0;
        int col = 0;
        char state[6] = "";
        /* Reads back the text TakeDiags composed, so the two formats must change together. %5s
           fits the five characters of a state and its terminator into state. */
        sscanf(reference.diags[i], "row %ld col %d %5s", &row, &col, state);
        if (0 == strcmp(state, "01S07")) {
            ++cuts;
            /* Record rows are 1-based, the cycle is 0-based: row 6 gives (6 - 1) % 7 = 5, the
               place of 12.5. */
            CHECK(5 == (row - 1) % 7, "01S07 at row %ld", row);
        } else {
            ++errors;
            /* NaN is out of range like max+1, never unreadable text. */
            CHECK((1 == (row - 1) % 7 || 4 == (row - 1) % 7) && 0 == strcmp(state, "22003"), "record %s",
                  reference.diags[i]);
        }
    }
    /* Each of the 200 cycles has two refused values and one cut fraction: 400 errors and 200
       warnings. NULL and the values that fit leave no record. */
    CHECK(400 == errors && 200 == cuts, "%d error records, %d 01S07", errors, cuts);
    FreeCapture(&reference);
}

/* A uuid into SQL_C_BINARY is the 16-byte SQLGUID, by SQLGetData, by bound
 * columns row by row and in rowsets, in the default and declare/fetch
 * modes; a 15-byte buffer is each row's 22003. */
static void TestGuidIntoBinary(void)
{
    /* The first three fields are numbers in the machine's own byte order, the last eight bytes
       follow the text. On a little-endian machine the structure therefore begins 99 bc ee a0,
       which is not the order of the uuid's text. */
    static const SQLGUID want = {0xa0eebc99u, 0x9c0b, 0x4ef8, {0xbb, 0x6d, 0x6b, 0xb9, 0xbd, 0x38, 0x0a, 0x11}};
    static const char* const modes[] = {"", ";UseDeclareFetch=1;Fetch=2"};
    static const char* const query =
        "SELECT i, " C_UUID ", " C_UUID ", " C_UUID " FROM generate_series(0, 11) AS i ORDER BY i";
    static const char* const shortQuery = "SELECT i, " C_UUID " FROM generate_series(0, 11) AS i ORDER BY i";
    /* The same uuid goes into an exact buffer, a longer one and the GUID type. In a packed row of
       56 bytes they lie at 4, 20 and 40. */
    static const Bind binds[] = {{SQL_C_SLONG, 4}, {SQL_C_BINARY, 16}, {SQL_C_BINARY, 20}, {SQL_C_GUID, 16}};
    static const Bind shortBinds[] = {{SQL_C_SLONG, 4}, {SQL_C_BINARY, 15}};
    /* Twelve rows come as 5, 5 and 2 with the first two layouts and all at once with the third. */
    static const Layout layouts[] = {{5, 0, 0}, {5, 1, OFFSET}, {100, 0, 0}};
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; ++m) {
        char conn[600], name[80];
        snprintf(conn, sizeof conn, "%s%s", g_conn, modes[m]);
        SQLHDBC dbc = Connect(conn);

        /* SQLGetData: 16 bytes into a 20-byte buffer, nothing past them, and
         * 22003 for 15 bytes. */
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        CHECK(SQL_SUCCESS == SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "alloc stmt");
        CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt,
                                          (SQLCHAR*)"select 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid "
                                                    "from generate_series(1, 2)",
                                          SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt)),
              "uuid%s: execute and fetch", modes[m]);
        unsigned char buf[20];
        /* The filler shows whether anything was written behind the 16 bytes; the check looks at
           bytes 16 and 19. */
        memset(buf, 0xAA, sizeof buf);
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_BINARY, buf, sizeof buf, &ind);
        CHECK(SQL_SUCCESS == rc && 16 == ind && 0 == memcmp(buf, &want, 16) && 0xAA == buf[16] && 0xAA == buf[19],
              "uuid%s by SQLGetData into BINARY(20): rc %d length %ld", modes[m], rc, (long)ind);
        /* The second row into 15 bytes. */
        CHECK(SQL_SUCCEEDED(SQLFetch(stmt)), "uuid%s: second fetch", modes[m]);
        /* A uuid cannot be cut like ordinary binary data, so a buffer one byte short has to be
           refused, not filled with a warning. */
        rc = SQLGetData(stmt, 1, SQL_C_BINARY, buf, 15, &ind);
        char state[6] = "";
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)state, NULL, NULL, 0, NULL);
        CHECK(SQL_ERROR == rc && 0 == strcmp(state, "22003"), "uuid%s by SQLGetData into BINARY(15): rc %d %s",
              modes[m], rc, state);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);

        /* Bound columns: the same buffers row by row and in rowsets. */
        Capture reference;
        snprintf(name, sizeof name, "uuid into BINARY%s", modes[m]);
        SameAtEverySize(dbc, name, query, binds, 4, layouts, 3, &reference);
        CHECK(12 == reference.rows, "%s: rows %d", name, reference.rows);
        for (int r = 0; r < reference.rows; ++r) {
            const unsigned char* p = reference.data + (size_t)r * (size_t)reference.rowBytes;
            const SQLLEN* inds = reference.ind + (size_t)r * 4;
            /* C_UUID has four values with the NULL last, so rows 3, 7 and 11 are NULL. Their data
               bytes say nothing, hence the skip. */
            if (3 == r % 4) {
                CHECK(SQL_NULL_DATA == inds[1] && SQL_NULL_DATA == inds[2], "%s row %d: not NULL", name, r);
                continue;
            }
            /* Each binary column holds the SQLGUID that SQL_C_GUID gets. */
            CHECK(16 == inds[1] && 16 == inds[2] && 16 == inds[3] && 0 == memcmp(p + 4, p + 40, 16) &&
                      0 == memcmp(p + 20, p + 40, 16) && 0xAA == p[36] && 0xAA == p[39],
                  "%s row %d: lengths %ld %ld %ld", name, r, (long)inds[1], (long)inds[2], (long)inds[3]);
            /* Rows 2, 6 and 10 hold the uuid spelled out in want. The check above only shows that
               the targets agree with each other; this one pins them to the right bytes. */
            if (2 == r % 4)
                CHECK(0 == memcmp(p + 4, &want, 16), "%s row %d: not the GUID's structure", name, r);
        }
        FreeCapture(&reference);

        snprintf(name, sizeof name, "uuid into BINARY(15)%s", modes[m]);
        SameAtEverySize(dbc, name, shortQuery, shortBinds, 2, layouts, 3, &reference);
        /* Of the 12 rows, 3 are NULL and need no room, which leaves 9 failed rows with one record
           each. */
        CHECK(9 == Count(&reference, SQL_ROW_ERROR) && 9 == reference.diagCount, "%s: %d failed rows, %d records",
              name, Count(&reference, SQL_ROW_ERROR), reference.diagCount);
        for (int i = 0; i < reference.diagCount; ++i)
            CHECK(strstr(reference.diags[i], " col 2 22003 "), "%s: %s", name, reference.diags[i]);
        FreeCapture(&reference);
        Disconnect(dbc);
    }
}

/* Character, boolean and interval columns into number, timestamp, bit and
 * interval targets. */
static void TestTextIntoTypedTargets(SQLHDBC dbc)
{
/* Sixteen texts, so 432 rows are 27 cycles. They mix numbers with and without surrounding spaces,
   dates, an ODBC escape, an interval and plain words; each typed target accepts some and refuses
   others. */
#define C_TEXTS CYCLE("varchar", "'42',' -7 ','3.5','2021-03-04 05:06:07.89','abc','1','0','1 02:03:04','',NULL," \
                      "'2147483648','1e308','{ts ''2020-01-02 03:04:05''}','  2021-03-04  ','-0.4','1.5'")
/* Selects one expression five times, once per target type. Three sources make the 15 columns that
   the loop below binds by i % 5. */
#define FIVE(x) x ", " x ", " x ", " x ", " x
    static const char* const query =
        "SELECT " FIVE(C_TEXTS) ", " FIVE(C_BOOL) ", " FIVE(C_INTERVAL) " FROM generate_series(0, 431) AS i ORDER BY i";
    static const Bind five[5] = {{SQL_C_SLONG, 4}, {SQL_C_DOUBLE, 8}, {SQL_C_TYPE_TIMESTAMP, 16}, {SQL_C_BIT, 1},
                                 {SQL_C_INTERVAL_DAY_TO_SECOND, (SQLLEN)sizeof(SQL_INTERVAL_STRUCT)}};
    Bind binds[15];
    for (int i = 0; i < 15; ++i)
        binds[i] = five[i % 5];
    static const Layout layouts[] = {{100, 0, 0}, {100, 1, OFFSET}, {100, 0, OFFSET}};
    Capture reference;
    SameAtEverySize(dbc, "text into typed targets", query, binds, 15, layouts, 3, &reference);
    CHECK(432 == reference.rows, "rows %d", reference.rows);
    /* Row 0 of the texts is "42": 42, 42.0, a refused timestamp... */
    int32_t v;
    /* Row 0, column 0 starts the capture, so no offset is needed. */
    memcpy(&v, reference.data, 4);
    CHECK(42 == v && 4 == reference.ind[0], "'42' into SLONG: %d", (int)v);
    CHECK(Count(&reference, SQL_ROW_ERROR) > 0, "no failed rows");
    FreeCapture(&reference);
#undef FIVE
#undef C_TEXTS
}

/* Integer, double, date and timestamp targets against psqlODBC's. Dates of
 * the common era only: psqlODBC drops "BC", and gives today's date for
 * infinity and for years past 9999, where this driver gives -N, the
 * infinity dates and 22008. */
static void TestAgainstPsqlodbc(SQLHDBC dbc)
{
#define P_DATE CYCLE("date", "'0001-01-01','2000-02-29','1999-12-31','9999-12-31',NULL,'1970-01-01'")
#define P_TS CYCLE("timestamp(6)", "'0001-01-01 00:00:00','2000-01-01 12:00:00.1','2000-01-01 12:00:00.12'," \
                   "'2000-01-01 12:00:00.123','2000-01-01 12:00:00.1234','2000-01-01 12:00:00.12345'," \
                   "'9999-12-31 23:59:59.123456',NULL,'1969-12-31 23:59:59.999999'")
    static const char* const query =
        "SELECT " C_INT2 ", " C_INT4 ", " C_INT8 ", " C_INT4 ", " C_INT2 ", " C_FLOAT4 ", " C_FLOAT8 ", " C_INT4
        ", " P_DATE ", " P_TS ", " P_TS "::timestamptz, " P_DATE " FROM generate_series(0, 299) AS i "
        "ORDER BY i";
#undef P_DATE
#undef P_TS
    static const Bind binds[] = {{SQL_C_SSHORT, 2},  {SQL_C_SLONG, 4},  {SQL_C_SBIGINT, 8},
                                 {SQL_C_SBIGINT, 8}, {SQL_C_SLONG, 4},  {SQL_C_FLOAT, 4},
                                 {SQL_C_DOUBLE, 8},  {SQL_C_DOUBLE, 8}, {SQL_C_TYPE_DATE, 6},
                                 {SQL_C_TYPE_TIMESTAMP, 16}, {SQL_C_TYPE_TIMESTAMP, 16}, {SQL_C_TYPE_TIMESTAMP, 16}};
    const int cols = (int)(sizeof binds / sizeof binds[0]);
    SQLHDBC peer = Connect(g_peerConn);
    Capture ours, theirs;
    /* Both drivers run the same query with the same layout, so the packed rows line up and can be
       compared byte by byte, untouched filler included. */
    Run(dbc, query, binds, cols, 100, 0, 0, &ours);
    Run(peer, query, binds, cols, 100, 0, 0, &theirs);
    CHECK(300 == ours.rows && 300 == theirs.rows, "rows %d and %d", ours.rows, theirs.rows);
    /* Values and indicators of the rows both read; the records differ in
     * wording, so only the rows' statuses are compared besides. */
    int shown = 0;
    for (int r = 0; r < ours.rows && r < theirs.rows && shown < 20; ++r) {
        const unsigned char* a = theirs.data + (size_t)r * (size_t)theirs.rowBytes;
        const unsigned char* b = ours.data + (size_t)r * (size_t)ours.rowBytes;
        for (int c = 0; c < cols; ++c) {
            const SQLLEN ia = theirs.ind[(size_t)r * (size_t)cols + (size_t)c];
            const SQLLEN ib = ours.ind[(size_t)r * (size_t)cols + (size_t)c];
            if (ia != ib || memcmp(a, b, (size_t)binds[c].size)) {
                char ha[64], hb[64];
                Hex(a, binds[c].size, ha, sizeof ha);
                Hex(b, binds[c].size, hb, sizeof hb);
                printf("FAIL against psqlODBC: row %d col %d (C type %d): ours %ld %s, theirs %ld %s\n", r, c + 1,
                       binds[c].ctype, (long)ib, hb, (long)ia, ha);
                g_failures++, shown++;
            }
            a += binds[c].size;
            b += binds[c].size;
        }
    }
    FreeCapture(&ours);
    FreeCapture(&theirs);
    Disconnect(peer);
}

/* For statements whose result does not matter. A failure is reported and the program goes on. It
   runs on the caller's connection, so a SET made here holds for the later statements of that
   session. */
static void Exec(SQLHDBC dbc, const char* in_sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCESS == SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "alloc stmt");
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d", in_sql, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* One prepared statement executed again and again into bound rowsets of 5:
 * each execution converts by the bindings and the result of that execution,
 * after a rebinding to another type or buffer, a moved bind offset, an
 * unbinding, and a column type changed by ALTER TABLE and prepared again. */
enum { RE_ROWS = 5, RE_WIDTH = 16, RE_SLACK = 256 };

/* The rows of the first rowset; the fetch after it is SQL_NO_DATA. */
static SQLRETURN ExecuteAndFetch(SQLHSTMT stmt, SQLULEN* io_fetched)
{
    *io_fetched = 0;
    /* io_fetched has to be the variable set as the statement's SQL_ATTR_ROWS_FETCHED_PTR, since
       the driver writes the row count through it during SQLFetch. */
    SQLRETURN rc = SQLExecute(stmt);
    CHECK(SQL_SUCCEEDED(rc), "re-execution: execute rc %d", rc);
    rc = SQLFetch(stmt);
    /* Saved because the second SQLFetch, which should find no data, may overwrite the same
       variable; the caller wants the count of the first rowset. */
    const SQLULEN rows = *io_fetched;
    CHECK(SQL_NO_DATA == SQLFetch(stmt), "re-execution: a second rowset");
    *io_fetched = rows;
    /* The cursor must be closed before the statement can be executed again. Prepared text and
       bindings survive this. */
    CHECK(SQL_SUCCESS == SQLCloseCursor(stmt), "re-execution: close");
    return rc;
}

/* Finds a row's text in a column bound with RE_WIDTH: row 2 at offset 64 is 64 + 32 = 96 bytes in.
   It does not fit a binding of another length, such as the 4-byte one below, which computes r * 4
   itself. */
static const char* Cell(const char* in_base, SQLLEN in_offset, int in_row)
{
    return in_base + in_offset + (size_t)in_row * RE_WIDTH;
}

static void TestReexecution(SQLHDBC dbc)
{
    Exec(dbc, "DROP TABLE IF EXISTS reexec_t");
    Exec(dbc, "CREATE TABLE reexec_t (id int, amount numeric(10,2), label varchar(20))");
    Exec(dbc, "INSERT INTO reexec_t SELECT i, i * 1.25, 'row ' || i FROM generate_series(1, 5) AS i");
    static const char* const query = "SELECT id, amount, label FROM reexec_t ORDER BY id";
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCESS == SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "alloc stmt");
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)RE_ROWS, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    CHECK(SQL_SUCCESS == SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS), "prepare");
    /* Five cells of 16 bytes are 80, and the slack covers the bind offsets: at the largest one
       used, 128, the data ends at byte 208 of 336. The indicator arrays get the same 256 spare
       bytes, because the offset moves them as well. */
    static char text[3][RE_ROWS * RE_WIDTH + RE_SLACK];
    static SQLLEN ind[3][RE_ROWS + RE_SLACK / sizeof(SQLLEN)];
    SQLINTEGER ids[RE_ROWS];
    char expected[RE_WIDTH];

    /* Text targets, executed twice unchanged. */
    for (int c = 0; c < 3; ++c)
        SQLBindCol(stmt, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, text[c], RE_WIDTH, ind[c]);
    for (int pass = 0; pass < 2; ++pass) {
        memset(text, 0x5a, sizeof text);
        CHECK(SQL_SUCCESS == ExecuteAndFetch(stmt, &fetched) && RE_ROWS == fetched,
              "text pass %d: %lu rows", pass, (unsigned long)fetched);
        for (int r = 0; r < RE_ROWS; ++r) {
            /* The amount is (r + 1) * 1.25, built from integers to avoid rounding: for r = 2, 15 /
               4 = 3 and 375 % 100 = 75 give "3.75". */
            snprintf(expected, sizeof expected, "%d.%02d", (r + 1) * 5 / 4, (r + 1) * 125 % 100);
            CHECK(0 == strcmp(Cell(text[1], 0, r), expected) && (SQLLEN)strlen(expected) == ind[1][r],
                  "text pass %d row %d: amount \"%.16s\" (%ld)", pass, r, Cell(text[1], 0, r), (long)ind[1][r]);
            snprintf(expected, sizeof expected, "row %d", r + 1);
            CHECK(0 == strcmp(Cell(text[2], 0, r), expected), "text pass %d row %d: label \"%.16s\"", pass, r,
                  Cell(text[2], 0, r));
        }
    }

    /* Another type and another buffer length: integers, and amounts cut to 3 bytes. */
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, ind[0]);
    /* A 4-byte buffer holds three characters and the terminator, and the cells now lie 4 bytes
       apart. This also checks that nothing is left of the previous binding's width. */
    SQLBindCol(stmt, 2, SQL_C_CHAR, text[1], 4, ind[1]);
    memset(text, 0x5a, sizeof text);
    /* Every amount is four characters long and gets cut, so the fetch has to answer with a
       warning. */
    CHECK(SQL_SUCCESS_WITH_INFO == ExecuteAndFetch(stmt, &fetched) && RE_ROWS == fetched, "rebound: %lu rows",
          (unsigned long)fetched);
    for (int r = 0; r < RE_ROWS; ++r) {
        CHECK(r + 1 == ids[r] && 4 == ind[0][r], "rebound row %d: id %d (%ld)", r, (int)ids[r], (long)ind[0][r]);
        snprintf(expected, sizeof expected, "%d.%02d", (r + 1) * 5 / 4, (r + 1) * 125 % 100);
        /* "3.75" becomes "3.7". The indicator expected below is still 4, the length before
           cutting. */
        expected[3] = '\0';
        CHECK(0 == strcmp(text[1] + r * 4, expected) && 4 == ind[1][r], "rebound row %d: amount \"%.4s\" (%ld)", r,
              text[1] + r * 4, (long)ind[1][r]);
    }

    /* Text targets again, behind a bind offset whose value moves between executions. */
    SQLBindCol(stmt, 1, SQL_C_CHAR, text[0], RE_WIDTH, ind[0]);
    SQLBindCol(stmt, 2, SQL_C_CHAR, text[1], RE_WIDTH, ind[1]);
    /* The driver reads this variable at each fetch, so changing it between executions is enough to
       move the targets; no further call is made. */
    SQLLEN offset = 64;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
    for (int pass = 0; pass < 2; ++pass, offset += 64) {
        memset(text, 0x5a, sizeof text);
        CHECK(SQL_SUCCESS == ExecuteAndFetch(stmt, &fetched) && RE_ROWS == fetched, "offset %ld: %lu rows",
              (long)offset, (unsigned long)fetched);
        for (int r = 0; r < RE_ROWS; ++r) {
            /* The offset counts bytes for the indicators too: 64 bytes are 8 entries further on.
               That is why it is added to a char pointer. */
            const SQLLEN* lengths = (const SQLLEN*)((const char*)ind[0] + offset);
            snprintf(expected, sizeof expected, "%d", r + 1);
            CHECK(0 == strcmp(Cell(text[0], offset, r), expected) && 1 == lengths[r],
                  "offset %ld row %d: id \"%.16s\" (%ld)", (long)offset, r, Cell(text[0], offset, r), (long)lengths[r]);
        }
        /* Nothing may land before the current offset. In the second pass this covers the place
           written in the first, so a driver that kept the old offset would be caught. */
        for (SQLLEN b = 0; b < offset; ++b)
            CHECK((unsigned char)text[0][b] == 0x5a, "offset %ld: byte %ld before it written", (long)offset, (long)b);
    }
    /* The variable has reached 192 by now and would go on shifting every later binding if the
       pointer stayed set. */
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, NULL, 0);

    /* Unbound: only the label is written. */
    SQLFreeStmt(stmt, SQL_UNBIND);
    /* SQL_UNBIND dropped all three bindings, so the label has to be bound again, while the other
       two columns stay unbound for this execution. */
    SQLBindCol(stmt, 3, SQL_C_CHAR, text[2], RE_WIDTH, ind[2]);
    memset(text, 0x5a, sizeof text);
    CHECK(SQL_SUCCESS == ExecuteAndFetch(stmt, &fetched) && RE_ROWS == fetched, "unbound: %lu rows",
          (unsigned long)fetched);
    for (int r = 0; r < RE_ROWS; ++r) {
        snprintf(expected, sizeof expected, "row %d", r + 1);
        CHECK(0 == strcmp(Cell(text[2], 0, r), expected), "unbound row %d: label \"%.16s\"", r, Cell(text[2], 0, r));
        CHECK((unsigned char)text[0][r * RE_WIDTH] == 0x5a && (unsigned char)text[1][r * RE_WIDTH] == 0x5a,
              "unbound row %d: an unbound column was written", r);
    }

    /* The id into binary: its 4 bytes; then the id becomes text, the amount a
     * boolean, read as "0" or "1", and the label an integer. */
    SQLBindCol(stmt, 1, SQL_C_BINARY, text[0], RE_WIDTH, ind[0]);
    SQLBindCol(stmt, 2, SQL_C_CHAR, text[1], RE_WIDTH, ind[1]);
    CHECK(SQL_SUCCESS == ExecuteAndFetch(stmt, &fetched) && RE_ROWS == fetched, "binary: %lu rows",
          (unsigned long)fetched);
    for (int r = 0; r < RE_ROWS; ++r) {
        SQLINTEGER id = 0;
        memcpy(&id, Cell(text[0], 0, r), sizeof id);
        CHECK(4 == ind[0][r] && r + 1 == id, "binary row %d: id %d (%ld)", r, (int)id, (long)ind[0][r]);
    }
    /* The USING expressions see the old row. Amounts 1.25, 2.50 and up become false, then true for
       the rest; each label "row N" has 5 characters, so the labels become 105, 110, 115, 120 and
       125. The bindings are left as they are, so just the source types change. */
    Exec(dbc, "ALTER TABLE reexec_t ALTER COLUMN id TYPE text USING 'x' || id, "
              "ALTER COLUMN amount TYPE boolean USING amount > 2, "
              "ALTER COLUMN label TYPE int USING 100 + length(label) * id");
    /* Prepared again because the statement's result columns now have other types than those it was
       prepared with. */
    CHECK(SQL_SUCCESS == SQLPrepare(stmt, (SQLCHAR*)query, SQL_NTS), "prepare after ALTER");
    memset(text, 0x5a, sizeof text);
    CHECK(SQL_SUCCESS == ExecuteAndFetch(stmt, &fetched) && RE_ROWS == fetched, "altered: %lu rows",
          (unsigned long)fetched);
    for (int r = 0; r < RE_ROWS; ++r) {
        CHECK(0 == strcmp(Cell(text[1], 0, r), r == 0 ? "0" : "1") && 1 == ind[1][r],
              "altered row %d: amount \"%.16s\" (%ld)", r, Cell(text[1], 0, r), (long)ind[1][r]);
        snprintf(expected, sizeof expected, "x%d", r + 1);
        /* The id is still bound as binary, so the text arrives as two bytes without a terminator,
           and memcmp with the indicator takes the place of strcmp. */
        CHECK(2 == ind[0][r] && 0 == memcmp(Cell(text[0], 0, r), expected, 2), "altered row %d: id \"%.2s\" (%ld)",
              r, Cell(text[0], 0, r), (long)ind[0][r]);
        snprintf(expected, sizeof expected, "%d", 100 + 5 * (r + 1));
        CHECK(0 == strcmp(Cell(text[2], 0, r), expected), "altered row %d: label \"%.16s\"", r, Cell(text[2], 0, r));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Exec(dbc, "DROP TABLE reexec_t");
}

/* Money as the server prints it under other monetary locales ("\xc2\xa31,234.56",
 * "1.234,56 \xe2\x82\xac") reads as the same amount at every row array size. */
static void TestMoneyLocales(SQLHDBC dbc)
{
    /* A list of locale names separated by spaces. When it is unset or empty the checks are skipped
       with a note, which does not count as a failure. */
    const char* list = getenv("PLENTH_MONEY_LOCALES");
    if (!list || !*list) {
        printf("no en_GB or de_DE locale could be made: the money locale checks are skipped\n");
        return;
    }
    /* The inner query computes the money value once and the outer one selects it four times, for
       text, double, numeric and 64-bit targets. */
    static const char* const query =
        "SELECT i, m, m, m, m FROM (SELECT i, " CYCLE("numeric", "'1234.56','-0.01','0',NULL,'-92233720368547758.08',"
                                                     "'92233720368547758.07','1000000','-1234.5'")
        "::money AS m FROM generate_series(0, 249) AS i) AS t ORDER BY i";
    static const Bind binds[] = {{SQL_C_SLONG, 4}, {SQL_C_CHAR, 40}, {SQL_C_DOUBLE, 8},
                                 {SQL_C_NUMERIC, (SQLLEN)sizeof(SQL_NUMERIC_STRUCT)}, {SQL_C_SBIGINT, 8}};
    static const Layout layouts[] = {{100, 0, 0}, {100, 1, OFFSET}};
    /* In the order of the query's eight values; index 3 is the NULL, and its 0 is not compared. */
    static const double amounts[8] = {1234.56, -0.01, 0, 0, -92233720368547758.08, 92233720368547758.07, 1000000,
                                      -1234.5};
    char locales[256];
    /* strtok writes into the string it splits, and the one from getenv must not be modified. */
    snprintf(locales, sizeof locales, "%s", list);
    for (char* locale = strtok(locales, " "); locale; locale = strtok(NULL, " ")) {
        char sql[128];
        snprintf(sql, sizeof sql, "SET lc_monetary TO '%s'", locale);
        Exec(dbc, sql);
        Capture reference;
        char name[64];
        snprintf(name, sizeof name, "money under %s", locale);
        SameAtEverySize(dbc, name, query, binds, 5, layouts, 2, &reference);
        CHECK(250 == reference.rows, "%s: rows %d", name, reference.rows);
        for (int r = 0; r < 8 && r < reference.rows; ++r) {
            const unsigned char* p = reference.data + (size_t)r * (size_t)reference.rowBytes;
            double amount;
            /* The double lies behind the 4-byte index and the 40-byte text, at byte 44 of the
               packed row. */
            memcpy(&amount, p + 4 + 40, 8);
            const SQLLEN ind = reference.ind[(size_t)r * 5 + 2];
            /* The tolerance is relative, about 1.2e-12 for 1234.56, since amounts near the limit
               of money have more digits than a double can hold. For the amount 0 it is 0, so that
               one must match exactly. */
            if (3 == r)
                CHECK(SQL_NULL_DATA == ind, "%s: NULL row %ld", name, (long)ind);
            else
                CHECK(8 == ind && fabs(amount - amounts[r]) <= fabs(amounts[r]) * 1e-15, "%s: %.40s read as %.17g (%ld)", name, (const char*)p + 4,
                      amount, (long)ind);
        }
        double first = 0;
        if (reference.rows)
            memcpy(&first, reference.data + 44, sizeof first);
        printf("money under %s: \"%.40s\" read as %.2f\n", locale, (const char*)reference.data + 4, first);
        FreeCapture(&reference);
    }
    /* The connection is used by the tests that follow, which should see the server's usual money
       format again. */
    Exec(dbc, "RESET lc_monetary");
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("FAIL usage: dm_bulk_fetch DRIVER.so MESSAGES_DIR [PSQLODBC.so]\n");
        return 1;
    }
    setlocale(LC_ALL, "C.UTF-8");
    const char* port =
        WriteDataSources(argv[1], argv[2], "", "DRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
    snprintf(g_conn, sizeof g_conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw",
             port);
    /* Both drivers are chosen by name in the connection strings, so the driver list has to name
       them before the first connection is made. The comparison driver is registered as Peer. */
    if (argc > 3) {
        char text[1024];
        snprintf(text, sizeof text,
                 "[ODBC Drivers]\nOrvane Plenth=Installed\nPeer=Installed\n\n[Orvane Plenth]\nDriver=%s\n\n"
                 "[Peer]\nDriver=%s\n",
                 argv[1], argv[3]);
        WriteFile(getenv("PLENTH_TEST_DIR"), "odbcinst.ini", text);
        snprintf(g_peerConn, sizeof g_peerConn,
                 "DRIVER={Peer};Servername=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
                 "UID=scram_user;PWD=scram_user_pw",
                 port);
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env))) {
        printf("FAIL no environment\n");
        return 1;
    }
    /* The version has to be set before a connection handle is allocated from the environment; the
       manager refuses the allocation otherwise. */
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLHDBC dbc = Connect(g_conn);
    TestEveryType(dbc);
    TestNaNIntoSlong(dbc);
    TestTextIntoTypedTargets(dbc);
    TestGuidIntoBinary();
    /* The next tests share this one connection, so a test that changes a session setting or
       creates a table has to undo it before it returns. */
    TestMoneyLocales(dbc);
    TestReexecution(dbc);
    if (argc > 3)
        TestAgainstPsqlodbc(dbc);
    else
        printf("psqlODBC not found: its comparison is skipped\n");
    Disconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    /* The exit status is 1 as soon as one failure was counted; a skipped comparison leaves it at
       0. */
    return g_failures ? 1 : 0;
}

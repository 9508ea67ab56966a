// The driver's own frontend/backend protocol client (3.0, with 2.0 for old servers):
// public types and operations.
// These names are internal to the driver (the shared object exports only SQL*); a
// program must never link this library together with another PostgreSQL client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "PQExpBuffer.h"

typedef unsigned int Oid;
#define InvalidOid ((Oid)0)

struct pg_conn;
struct pg_result;
struct pg_cancel;

enum ConnStatusType {
  CONN_OK = 0,
  CONN_BAD = 1,
  CONN_STARTED = 2,
  CONN_MADE = 3,
  CONN_AWAITING_RESPONSE = 4,
  CONN_AUTH_OK = 5,
  CONN_SETENV = 6,
  CONN_SSL_STARTUP = 7,
  CONN_NEEDED = 8,
  CONN_CHECK_WRITABLE = 9,
  CONN_CONSUME = 10
};

enum PostgresPollingStatusType { POLL_FAILED = 0, POLL_READING = 1, POLL_WRITING = 2, POLL_OK = 3 };

enum ExecStatusType {
  PGRES_EMPTY_QUERY = 0,
  PGRES_COMMAND_OK = 1,
  PGRES_TUPLES_OK = 2,
  PGRES_COPY_OUT = 3,
  PGRES_COPY_IN = 4,
  PGRES_BAD_RESPONSE = 5,
  PGRES_NONFATAL_ERROR = 6,
  PGRES_FATAL_ERROR = 7,
  PGRES_COPY_BOTH = 8,
  PGRES_SINGLE_TUPLE = 9
};

enum PGTransactionStatusType {
  PQTRANS_IDLE = 0,
  PQTRANS_ACTIVE = 1,
  PQTRANS_INTRANS = 2,
  PQTRANS_INERROR = 3,
  PQTRANS_UNKNOWN = 4
};

enum PGVerbosity { PQERRORS_TERSE = 0, PQERRORS_DEFAULT = 1, PQERRORS_VERBOSE = 2 };
enum PGContextVisibility { PQSHOW_CONTEXT_NEVER = 0, PQSHOW_CONTEXT_ERRORS = 1, PQSHOW_CONTEXT_ALWAYS = 2 };
enum PGPing { PQPING_OK = 0, PQPING_REJECT = 1, PQPING_NO_RESPONSE = 2, PQPING_NO_ATTEMPT = 3 };

// Error and notice field codes.
#define PG_DIAG_SEVERITY 'S'
#define PG_DIAG_SEVERITY_NONLOCALIZED 'V'
#define PG_DIAG_SQLSTATE 'C'
#define PG_DIAG_MESSAGE_PRIMARY 'M'
#define PG_DIAG_MESSAGE_DETAIL 'D'
#define PG_DIAG_MESSAGE_HINT 'H'
#define PG_DIAG_STATEMENT_POSITION 'P'
#define PG_DIAG_INTERNAL_POSITION 'p'
#define PG_DIAG_INTERNAL_QUERY 'q'
#define PG_DIAG_CONTEXT 'W'
#define PG_DIAG_SCHEMA_NAME 's'
#define PG_DIAG_TABLE_NAME 't'
#define PG_DIAG_COLUMN_NAME 'c'
#define PG_DIAG_DATATYPE_NAME 'd'
#define PG_DIAG_CONSTRAINT_NAME 'n'
#define PG_DIAG_SOURCE_FILE 'F'
#define PG_DIAG_SOURCE_LINE 'L'
#define PG_DIAG_SOURCE_FUNCTION 'R'

// PQcopyResult flags.
#define PG_COPYRES_ATTRS 0x01
#define PG_COPYRES_TUPLES 0x02
#define PG_COPYRES_EVENTS 0x04
#define PG_COPYRES_NOTICEHOOKS 0x08

// One cell of a stored row: length -1 is SQL NULL; value is always NUL-terminated.
struct pg_cell {
  int length;
  char* value;
};

// Column descriptor; the four names and flags come from the extended row description.
struct pg_column_desc {
  char* name;
  char* schemaName;
  char* tableName;
  char* columnName;
  char* catalogName;
  Oid tableOid;
  int tableColumn;
  int format;
  Oid typeOid;
  int typeSize;
  int typeModifier;
  int notNull;
  int autoIncrement;
  int readOnly;
  int searchable;
};

struct pg_notify {
  char* channel;
  int backendPid;
  char* payload;
  pg_notify* next;
};

struct pg_conninfo_option {
  const char* keyword;
  const char* envVar;
  const char* defaultValue;
  char* value;
  const char* label;
  const char* display;
  int displaySize;
};

typedef void (*PQnoticeReceiver)(void* arg, const pg_result* res);
typedef void (*PQnoticeProcessor)(void* arg, const char* message);
typedef void (*pgthreadlock_t)(int acquire);

// ---- Connection options (connection record, strings, URIs, files) ----
pg_conninfo_option* PQconndefaults();
pg_conninfo_option* PQconninfo(pg_conn* conn);
pg_conninfo_option* PQconninfoParse(const char* conninfo, char** errmsg);
void PQconninfoFree(pg_conninfo_option* options);

// ---- Connecting, lifetime and accessors (fe-connect / fe-secure) ----
pg_conn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname);
pg_conn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname);
pg_conn* PQconnectdb(const char* conninfo);
pg_conn* PQconnectStart(const char* conninfo);
pg_conn* PQsetdbLogin(const char* host, const char* port, const char* options, const char* tty,
                      const char* dbname, const char* user, const char* password);
PostgresPollingStatusType PQconnectPoll(pg_conn* conn);
int PQping(const char* conninfo);
int PQpingParams(const char* const* keywords, const char* const* values, int expand_dbname);
void PQfinish(pg_conn* conn);
void PQreset(pg_conn* conn);
int PQresetStart(pg_conn* conn);
PostgresPollingStatusType PQresetPoll(pg_conn* conn);
pg_cancel* PQgetCancel(pg_conn* conn);
void PQfreeCancel(pg_cancel* cancel);
int PQcancel(pg_cancel* cancel, char* errbuf, int errbufsize);
int PQrequestCancel(pg_conn* conn);

char* PQdb(const pg_conn* conn);
char* PQuser(const pg_conn* conn);
char* PQpass(const pg_conn* conn);
char* PQhost(const pg_conn* conn);
char* PQport(const pg_conn* conn);
char* PQtty(const pg_conn* conn);
char* PQoptions(const pg_conn* conn);
ConnStatusType PQstatus(const pg_conn* conn);
PGTransactionStatusType PQtransactionStatus(const pg_conn* conn);
const char* PQparameterStatus(const pg_conn* conn, const char* paramName);
// PQparameterStatus(conn, "standard_conforming_strings") without the search.
const char* PQstandardConformingStrings(const pg_conn* conn);
int PQprotocolVersion(const pg_conn* conn);
const char* PQextendedProtocolVersion(const pg_conn* conn);
// How often the server has changed the extension level so far: a reader
// that parsed the level at one count need not parse it again at the same.
uint32_t PQextendedProtocolChanges(const pg_conn* conn);
int PQserverVersion(const pg_conn* conn);
char* PQerrorMessage(const pg_conn* conn);
const char* PQsqlState(const pg_conn* conn);
int PQsocket(const pg_conn* conn);
int PQbackendPID(const pg_conn* conn);
int PQconnectionNeedsPassword(const pg_conn* conn);
int PQconnectionUsedPassword(const pg_conn* conn);
int PQclientEncoding(const pg_conn* conn);
int PQsetClientEncoding(pg_conn* conn, const char* encoding);
PGVerbosity PQsetErrorVerbosity(pg_conn* conn, PGVerbosity verbosity);
PGContextVisibility PQsetErrorContextVisibility(pg_conn* conn, PGContextVisibility show_context);
void PQtrace(pg_conn* conn, FILE* debug_port);
void PQuntrace(pg_conn* conn);
PQnoticeReceiver PQsetNoticeReceiver(pg_conn* conn, PQnoticeReceiver proc, void* arg);
PQnoticeProcessor PQsetNoticeProcessor(pg_conn* conn, PQnoticeProcessor proc, void* arg);
// An extension: a wait for the server's input without a deadline calls tick(arg)
// every interval_ms milliseconds (on the waiting thread) and waits on; null or an
// interval of 0 waits without ticks.
typedef void (*PQwaitTick)(void* arg);
void PQsetWaitTick(pg_conn* conn, PQwaitTick tick, void* arg, int interval_ms);
pgthreadlock_t PQregisterThreadLock(pgthreadlock_t newhandler);
void PQinitSSL(int do_init);
void PQinitOpenSSL(int do_ssl, int do_crypto);
int PQsslInUse(pg_conn* conn);

// ---- Queries and results ----
// Parameter values: a binary-format value is paramLengths[i] bytes; a
// text-format value is paramLengths[i] bytes too when lengths are given (a
// value then needs no terminating NUL), else it runs to its NUL.
int PQsendQuery(pg_conn* conn, const char* query);
int PQsendQueryParams(pg_conn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                      int resultFormat);
int PQsendPrepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes);
int PQsendQueryPrepared(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat);
// What an extended-protocol execution adds before its one Sync, with no
// round trip more: with closePortal the Close of its portal (its Execute
// reads the portal to its end; inside a transaction block the portal's
// snapshot then goes with the rows rather than at the next Bind or the
// block's end; never for a COPY, whose copy-in mode takes the Close for a
// fault), and the commands before, ahead of its statement, and after,
// behind its portal, each as the unnamed statement (null for none).
struct PQexecutionFrame {
  bool closePortal;
  const char* before;
  const char* after;
};
// PQsendQueryParams and PQsendQueryPrepared within a frame (null: none).
int PQsendQueryParamsFramed(pg_conn* conn, const PQexecutionFrame* frame, const char* command, int nParams,
                            const Oid* paramTypes, const char* const* paramValues, const int* paramLengths,
                            const int* paramFormats, int resultFormat);
int PQsendQueryPreparedFramed(pg_conn* conn, const PQexecutionFrame* frame, const char* stmtName, int nParams,
                              const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                              int resultFormat);
// Sends the execution of a prepared statement, with its own Sync, behind
// the extended-protocol command still running; its results come once
// PQstartBehind has made it current. 1 when sent.
int PQsendQueryPreparedBehind(pg_conn* conn, const char* stmtName, int nParams,
                              const char* const* paramValues, const int* paramLengths,
                              const int* paramFormats, int resultFormat);
// After the current command's last result: makes the oldest execution sent
// behind it current (1), or 0 when none is waiting.
int PQstartBehind(pg_conn* conn);
int PQsendDescribePrepared(pg_conn* conn, const char* stmt);
int PQsendDescribePortal(pg_conn* conn, const char* portal);
int PQsendClose(pg_conn* conn, char kind, const char* name);
int PQsetSingleRowMode(pg_conn* conn);
// In single-row mode: the rows the running command (every statement of its
// text) has still to send are read and dropped, none made into a result; the
// closing results come as usual. 0 when no command runs in single-row mode.
// Ends with the command.
int PQdropRows(pg_conn* conn);
pg_result* PQgetResult(pg_conn* conn);
pg_result* PQexec(pg_conn* conn, const char* query);
pg_result* PQexecParams(pg_conn* conn, const char* command, int nParams, const Oid* paramTypes,
                        const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                        int resultFormat);
pg_result* PQprepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes);
pg_result* PQexecPrepared(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                          const int* paramLengths, const int* paramFormats, int resultFormat);
pg_result* PQdescribePrepared(pg_conn* conn, const char* stmt);
pg_result* PQdescribePortal(pg_conn* conn, const char* portal);
int PQclosePrepared(pg_conn* conn, const char* stmt);
int PQconsumeInput(pg_conn* conn);
int PQisBusy(pg_conn* conn);
// 1 when a result is read and waits for PQgetResult (a notice read now came
// after it), without reading; for a notice processor.
int PQresultReady(const pg_conn* conn);
// Reads until PQgetResult would not block: 1 then (also when the connection
// failed, which PQgetResult reports), 0 when timeout_ms passed first.
int PQwaitResult(pg_conn* conn, int timeout_ms);
pg_notify* PQnotifies(pg_conn* conn);
int PQsetnonblocking(pg_conn* conn, int arg);
int PQisnonblocking(const pg_conn* conn);
int PQisthreadsafe();
int PQflush(pg_conn* conn);
void PQfreemem(void* ptr);
#define PQfreeNotify(ptr) PQfreemem(ptr)
int PQlibVersion();

const char* PQresStatus(ExecStatusType status);
ExecStatusType PQresultStatus(const pg_result* res);
const char* PQresultErrorMessage(const pg_result* res);
char* PQresultVerboseErrorMessage(const pg_result* res, PGVerbosity verbosity, PGContextVisibility show_context);
char* PQresultErrorField(const pg_result* res, int fieldcode);
int PQntuples(const pg_result* res);
int PQnfields(const pg_result* res);
int PQbinaryTuples(const pg_result* res);
char* PQfname(const pg_result* res, int field_num);
char* PQfschemaname(const pg_result* res, int field_num);
char* PQftablename(const pg_result* res, int field_num);
char* PQfcolumnname(const pg_result* res, int field_num);
char* PQfcatalogname(const pg_result* res, int field_num);
int PQfnumber(const pg_result* res, const char* field_name);
Oid PQftable(const pg_result* res, int field_num);
int PQftablecol(const pg_result* res, int field_num);
int PQfformat(const pg_result* res, int field_num);
Oid PQftype(const pg_result* res, int field_num);
int PQfsize(const pg_result* res, int field_num);
int PQfmod(const pg_result* res, int field_num);
int PQfnullable(const pg_result* res, int field_num);
int PQfincrementable(const pg_result* res, int field_num);
int PQfreadonly(const pg_result* res, int field_num);
int PQfsearchable(const pg_result* res, int field_num);
char* PQcmdStatus(pg_result* res);
char* PQoidStatus(const pg_result* res);
Oid PQoidValue(const pg_result* res);
char* PQcmdTuples(pg_result* res);
char* PQgetvalue(const pg_result* res, int tup_num, int field_num);
int PQgetlength(const pg_result* res, int tup_num, int field_num);
int PQgetisnull(const pg_result* res, int tup_num, int field_num);
pg_cell PQgetCell(const pg_result* res, int tup_num, int field_num);
pg_cell** PQgetRowIter(const pg_result* res);
int PQnparams(const pg_result* res);
Oid PQparamtype(const pg_result* res, int param_num);
void PQclear(pg_result* res);

pg_result* PQmakeEmptyPGresult(pg_conn* conn, ExecStatusType status);
pg_result* PQcopyResult(const pg_result* src, int flags);
int PQsetResultAttrs(pg_result* res, int numAttributes, pg_column_desc* attDescs);
// A row result as single-row mode makes one (PGRES_SINGLE_TUPLE): one row holding copies
// of `values` (one cell per column of `shape`), with the columns, encoding, command tag and
// notice hooks of `shape`, a row result or any result that has the columns. The shape
// keeps a packed copy of its descriptors for the next rows. Null when out of memory.
pg_result* PQmakeRowResult(pg_result* shape, const pg_cell* values);
void* PQresultAlloc(pg_result* res, size_t nBytes);
int PQsetvalue(pg_result* res, int tup_num, int field_num, char* value, int len);

// ---- Client encodings ----
int PQmblen(const char* s, int encoding);
int PQdsplen(const char* s, int encoding);
int PQenv2encoding();

// ---- COPY ----
int PQputCopyData(pg_conn* conn, const char* buffer, int nbytes);
int PQputCopyEnd(pg_conn* conn, const char* errormsg);
int PQgetCopyData(pg_conn* conn, char** buffer, int async);
int PQgetline(pg_conn* conn, char* buffer, int length);
int PQgetlineAsync(pg_conn* conn, char* buffer, int bufsize);
int PQputline(pg_conn* conn, const char* string);
int PQputnbytes(pg_conn* conn, const char* buffer, int nbytes);
int PQendcopy(pg_conn* conn);

// ---- Fast-path function calls ----
// One argument: length -1 sends a null; an integer of 2 or 4 bytes goes by value.
struct pg_fn_arg {
  int length;
  int isInteger;
  union {
    int* ptr;
    int integer;
  } value;
};
// result_buf receives the value (an int when result_is_int, else *result_len bytes:
// the caller's buffer must hold the largest value the function can return).
pg_result* PQfn(pg_conn* conn, int fnid, int* result_buf, int* result_len, int result_is_int, const pg_fn_arg* args,
                int nargs);

// ---- Escaping (results of the heap forms are freed with PQfreemem) ----
size_t PQescapeStringConn(pg_conn* conn, char* to, const char* from, size_t length, int* error);
size_t PQescapeString(char* to, const char* from, size_t length);
char* PQescapeLiteral(pg_conn* conn, const char* str, size_t len);
char* PQescapeIdentifier(pg_conn* conn, const char* str, size_t len);
unsigned char* PQescapeByteaConn(pg_conn* conn, const unsigned char* from, size_t from_length, size_t* to_length);
unsigned char* PQescapeBytea(const unsigned char* from, size_t from_length, size_t* to_length);
unsigned char* PQunescapeBytea(const unsigned char* strtext, size_t* retbuflen);

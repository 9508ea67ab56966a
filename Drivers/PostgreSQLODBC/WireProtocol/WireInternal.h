// Internal records and helpers of the wire-protocol client. Only the client's own
// sources (and its tests) include this header.
#pragma once

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "PQExpBuffer.h"
#include "WireClient.h"

#define PG_PROTOCOL(major, minor) (((major) << 16) | (minor))
#define PG_PROTOCOL_MAJOR(v) ((v) >> 16)
#define PG_PROTOCOL_MINOR(v) ((v) & 0x0000ffff)
#define DEF_PGPORT 5432
#define DEF_PGPORT_STR "5432"
#define NULL_LEN (-1)

// Asynchronous state of the query side.
enum PGAsyncStatusType {
  PGASYNC_IDLE = 0,
  PGASYNC_BUSY = 1,
  PGASYNC_READY = 2,
  PGASYNC_COPY_IN = 3,
  PGASYNC_COPY_OUT = 4,
  PGASYNC_COPY_BOTH = 5
};

// Kind of request in progress.
enum PGQueryClass { PGQUERY_SIMPLE = 0, PGQUERY_EXTENDED = 1, PGQUERY_PREPARE = 2, PGQUERY_DESCRIBE = 3 };

// Protocol 2.0 settings exchange states; 8 is idle.
enum PGSetenvStatusType {
  SETENV_STATE_CLIENT_ENCODING_SEND = 0,
  SETENV_STATE_CLIENT_ENCODING_WAIT = 1,
  SETENV_STATE_OPTION_SEND = 2,
  SETENV_STATE_OPTION_WAIT = 3,
  SETENV_STATE_QUERY1_SEND = 4,
  SETENV_STATE_QUERY1_WAIT = 5,
  SETENV_STATE_QUERY2_SEND = 6,
  SETENV_STATE_QUERY2_WAIT = 7,
  SETENV_STATE_IDLE = 8
};

struct PGNoticeHooks {
  PQnoticeReceiver noticeRec;
  void* noticeRecArg;
  PQnoticeProcessor noticeProc;
  void* noticeProcArg;
};

// Event procedures: each registered one hears of a connection's reset and its end.
enum PGEventId { PGEVT_CONNRESET = 1, PGEVT_CONNDESTROY = 2 };
struct PGEventConnReset {
  pg_conn* conn;
};
struct PGEventConnDestroy {
  pg_conn* conn;
};
// Returns non-zero when it handled the event.
typedef int (*PGEventProc)(PGEventId evtId, void* evtInfo, void* passThrough);

struct PGEvent {
  PGEventProc proc;
  char* name;
  void* passThrough;
  void* data;
  bool resultInitialized;
};

struct pg_message_field {
  pg_message_field* next;
  char code;
  char text[1];  // stored inline, NUL-terminated
};

struct SockAddr {
  struct sockaddr_storage addr;  // 128-byte address store
  int salen;
};

enum pg_host_type { CHT_HOST_NAME = 0, CHT_HOST_ADDRESS = 1, CHT_UNIX_SOCKET = 2 };

struct pg_host_entry {
  int type;
  char* host;
  char* hostaddr;
  char* port;
  char* password;
};

struct pg_param_status {
  pg_param_status* next;
  char* name;
  char* value;
};

// Environment-options row of the protocol 2.0 settings exchange.
struct PQEnvironmentOption {
  const char* envName;
  const char* pgName;
};

struct pg_result {
  int rowCount;
  int columnCount;
  pg_column_desc* columns;
  pg_cell** rows;
  int rowCapacity;
  int paramCount;
  Oid* params;
  ExecStatusType status;
  char commandStatus[64];
  int binary;
  PGNoticeHooks noticeHooks;
  int clientEncoding;
  char* errorMessage;
  pg_message_field* errorFields;
  char* errorQuery;
  char nullField[1];
  void* currentBlock;
  int currentOffset;
  int spaceLeft;
  // Single-row mode: the descriptors with their names packed behind them, in this
  // result's storage, copied into each row result (null until the first row).
  char* rowAttrs;
  int rowAttrsSize;
};

// pg_conn::singleRowMode with the rows dropped.
constexpr uint8_t kDropRows = 2;

struct pg_conn {
  // Option values (owned text or null), in the order of the option table's fields.
  char* host;
  char* hostaddr;
  char* port;
  char* tty;
  char* connect_timeout;
  char* client_encoding;
  char* options;
  char* application_name;
  char* fallback_application_name;
  char* dbname;
  char* replication;
  char* user;
  char* password;
  char* passfile;
  char* keepalives;
  char* keepalives_idle;
  char* keepalives_interval;
  char* keepalives_count;
  char* sslmode;
  char* sslcompression;
  char* sslkey;
  char* sslcert;
  char* sslrootcert;
  char* sslcrl;
  char* requirepeer;
  char* ssldefaultrootcert;
  char* proxyhost;
  char* proxyport;
  char* proxyauthtype;
  char* proxycredentials;
  char* min_tls;
  char* client_protocol_version;
  char* server_protocol_version;
  // Counts the changes of server_protocol_version that the server reported.
  uint32_t server_protocol_changes;
  char* driver_version;
  char* os_version;
  char* plugin_name;
  char* idp_type;
  char* provider_name;
  char* aad_token;
  char* target_session_attrs;

  FILE* traceFile;
  PGNoticeHooks noticeHooks;
  // PQsetWaitTick: called every waitTickMs of an unbounded wait for input.
  PQwaitTick waitTick;
  void* waitTickArg;
  int waitTickMs;
  PGEvent* events;
  int eventCount;
  int eventArraySize;

  ConnStatusType status;
  PGAsyncStatusType asyncStatus;
  PGTransactionStatusType xactStatus;
  PGQueryClass queryClass;
  // The text of the command last sent (null when it had none), for the
  // position of an error; it lies in lastQueryRoom, kept from one command to
  // the next.
  char* lastQuery;
  char* lastQueryRoom;
  size_t lastQueryRoomSize;
  // Executions sent behind the running command, each with its own Sync;
  // the parser stops at the running command's ReadyForQuery until
  // PQstartBehind makes the next one current.
  int queuedSyncs;
  char lastSqlstate[6];
  bool optionsValid;
  bool nonblocking;
  // Single-row mode: 0 off, 1 on, kDropRows on with the running command's
  // rows still to come read and dropped as they arrive (PQdropRows); one
  // value, so that a command's start clears both at once.
  uint8_t singleRowMode;
  char copyIsBinary;
  int copyAlreadyDone;
  // A COPY OUT that the readers saw end: PQendcopy still collects its result.
  bool copyOutEnded;
  pg_notify* notifyHead;
  pg_notify* notifyTail;

  int hostCount;
  int whichHost;
  pg_host_entry* hosts;

  int sock;
  SockAddr localAddr;
  SockAddr remoteAddr;
  SockAddr proxyAddr;
  unsigned int protocolVersion;
  int serverVersion;
  bool authReqReceived;
  bool passwordNeeded;
  bool sigpipeSo;
  bool sigpipeFlag;
  bool tryNextAddr;
  bool tryNextHost;
  struct addrinfo* addrCur;
  PGSetenvStatusType setenvState;
  const PQEnvironmentOption* nextEnvOption;
  bool sendAppname;

  int backendPid;
  int backendKey;
  pg_param_status* parameterStatus;
  // The value of the standard_conforming_strings entry of parameterStatus,
  // or null without one.
  const char* stdStringsStatus;
  int clientEncoding;
  bool stdStrings;
  PGVerbosity verbosity;
  PGContextVisibility showContext;
  void* lobjFuncs;

  char* inBuffer;
  int inBufSize;
  int inStart;
  int inCursor;
  int inEnd;

  char* outBuffer;
  int outBufSize;
  int outCount;
  int outMsgStart;
  int outMsgEnd;

  pg_cell* rowBuf;
  int rowBufLen;

  pg_result* result;
  pg_result* nextResult;

  void* saslState;
  // CLOCK_MONOTONIC milliseconds by which a blocking connect must end (0: none);
  // bounds the work of the authentication steps too.
  long long connectDeadlineMs;

  bool sslInUse;
  bool allowSslTry;
  bool waitSslTry;
  void* ssl;      // SSL*
  void* peerCert; // X509*
  void* engine;   // ENGINE*

  PQExpBufferData errorMessage;
  PQExpBufferData workBuffer;

  struct addrinfo* addrList;
  int addrListFamily;
};

// ======================= Connection record and options =======================
// Makes a new connection record (defaults, buffers, notice hooks); null when out of memory.
pg_conn* pqMakeEmptyConn();
// Frees the record and everything it owns (no network activity).
void pqFreeConn(pg_conn* conn);
// The command's text (null: none) as the connection's last query.
void pqSetLastQuery(pg_conn* conn, const char* query);
// Option arrays.
pg_conninfo_option* pqConninfoArrayParse(const char* const* keywords, const char* const* values,
                                         PQExpBuffer errorMessage, bool use_defaults, int expand_dbname);
pg_conninfo_option* pqParseConninfo(const char* conninfo, PQExpBuffer errorMessage, bool use_defaults);
bool pqConninfoAddDefaults(pg_conninfo_option* options, PQExpBuffer errorMessage);
pg_conninfo_option* pqConninfoFind(pg_conninfo_option* options, const char* keyword);
const char* pqConninfoGetVal(pg_conninfo_option* options, const char* keyword);
pg_conninfo_option* pqConninfoStoreValue(pg_conninfo_option* options, const char* keyword, const char* value,
                                         PQExpBuffer errorMessage, bool ignoreMissing, bool uri_decode);
bool pqRecognizedConnectionString(const char* connstr);
int pqUriPrefixLength(const char* connstr);
// Copies option values into the connection fields.
bool pqFillConnectionOptions(pg_conn* conn, pg_conninfo_option* options);
// Checks options and builds the host list; sets optionsValid.
bool pqConnectOptions2(pg_conn* conn);
int pqParseServiceInfo(pg_conninfo_option* options, PQExpBuffer errorMessage);
int pqParseServiceFile(const char* serviceFile, const char* service, pg_conninfo_option* options,
                       PQExpBuffer errorMessage, bool* group_found);
char* pqPasswordFromFile(const char* hostname, const char* port, const char* dbname, const char* username,
                         const char* pgpassfile);
void pqPgpassfileWarning(pg_conn* conn);
// The OS user name of the effective uid, or null (message in errorMessage when given).
char* pqGetUserName(PQExpBuffer errorMessage);
// Protocol extension level: server_protocol_version read like atoi.
int pqExtensionLevel(const pg_conn* conn);

// ======================= Helpers (network, platform, text) ===================
int pg_getaddrinfo_all(const char* hostname, const char* servname, const struct addrinfo* hintp,
                       struct addrinfo** result);
void pg_freeaddrinfo_all(int hint_ai_family, struct addrinfo* ai);
int pg_getnameinfo_all(const struct sockaddr_storage* addr, int salen, char* node, int nodelen, char* service,
                       int servicelen, int flags);
char* pg_inet_net_ntop(int af, const void* src, int bits, char* dst, size_t size);
bool pg_set_noblock(int sock);
bool pg_set_block(int sock);
int pqGetpeereid(int sock, uid_t* uid, gid_t* gid);
int pqGetpwuid(uid_t uid, struct passwd* resultbuf, char* buffer, size_t buflen, struct passwd** result);
bool pqGetHomeDirectory(char* buf, int bufsize);
const char* pqStrerror(int errnum, char* strerrbuf, size_t buflen);
size_t pqStrlcpy(char* dst, const char* src, size_t siz);
int pg_strcasecmp(const char* s1, const char* s2);
int pg_strncasecmp(const char* s1, const char* s2, size_t n);
unsigned char pg_toupper(unsigned char ch);
unsigned char pg_tolower(unsigned char ch);
unsigned char pg_ascii_toupper(unsigned char ch);
unsigned char pg_ascii_tolower(unsigned char ch);
int pg_get_encoding_from_locale(const char* ctype, bool write_message);
int pg_char_to_encoding(const char* name);
const char* pg_encoding_to_char(int encoding);
int pg_valid_client_encoding(const char* name);
int pg_valid_server_encoding(const char* name);
int pg_valid_server_encoding_id(int encoding);

// ======================= Client encodings ====================================
#define PG_SQL_ASCII 0
#define PG_UTF8 6
#define PG_LATIN1 8
#define PG_SJIS 35
#define PG_GB18030 39
#define PG_SHIFT_JIS_2004 41
#define PG_ENCODING_COUNT 42
#define PG_VALID_BE_ENCODING_MAX 34
int pg_encoding_mblen(int encoding, const char* mbstr);
int pg_encoding_dsplen(int encoding, const char* mbstr);
int pg_encoding_verifymb(int encoding, const char* mbstr, int len);
int pg_encoding_max_length(int encoding);
int pg_utf_mblen(const unsigned char* s);
bool pg_utf8_islegal(const unsigned char* source, int length);
uint32_t utf8_to_unicode(const unsigned char* c);
unsigned char* unicode_to_utf8(uint32_t c, unsigned char* utf8string);
int pg_encoding_mb2wchar_with_len(int encoding, const char* from, uint32_t* to, int len);
int pg_encoding_wchar2mb_with_len(int encoding, const uint32_t* from, char* to, int len);

// ======================= Message buffers and socket I/O ======================
int pqCheckOutBufferSpace(size_t bytes_needed, pg_conn* conn);
int pqCheckInBufferSpace(size_t bytes_needed, pg_conn* conn);
int pqPutc(char c, pg_conn* conn);
int pqGets(PQExpBuffer buf, pg_conn* conn);
int pqGets_append(PQExpBuffer buf, pg_conn* conn);
int pqPuts(const char* s, pg_conn* conn);
int pqGetnchar(char* s, size_t len, pg_conn* conn);
int pqSkipnchar(size_t len, pg_conn* conn);
int pqPutnchar(const char* s, size_t len, pg_conn* conn);
int pqPutMsgBytes(const void* buf, size_t len, pg_conn* conn);
int pqReadData(pg_conn* conn);
int pqFlush(pg_conn* conn);
// Milliseconds of a monotonic clock.
long long pqNowMs();
int pqWait(int forRead, int forWrite, pg_conn* conn);
int pqWaitTimed(int forRead, int forWrite, pg_conn* conn, time_t finish_time);
int pqReadReady(pg_conn* conn);
int pqWriteReady(pg_conn* conn);
int pqSocketCheck(pg_conn* conn, int forRead, int forWrite, time_t end_time);
int pqSocketPoll(int sock, int forRead, int forWrite, time_t end_time);
// Delivers an internally generated notice through the hooks.
void pqInternalNotice(const PGNoticeHooks* hooks, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ======================= Query layer and results =============================
void pqSetResultError(pg_result* res, const char* msg);
void pqCatenateResultError(pg_result* res, const char* msg);
void* pqResultAlloc(pg_result* res, size_t nBytes, bool isBinary);
char* pqResultStrdup(pg_result* res, const char* str);
void pqClearAsyncResult(pg_conn* conn);
void pqSaveErrorResult(pg_conn* conn);
pg_result* pqPrepareAsyncResult(pg_conn* conn);
void pqSaveMessageField(pg_result* res, char code, const char* value);
void pqSaveParameterStatus(pg_conn* conn, const char* name, const char* value);
int pqRowProcessor(pg_conn* conn, const char** errmsgp);
void pqHandleSendFailure(pg_conn* conn);
// Parses buffered input with the parser of the connection's protocol version.
void pqParseInput(pg_conn* conn);

// A 4-byte network-order integer at p.
inline uint32_t pqReadBE32(const char* p) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  return (static_cast<uint32_t>(u[0]) << 24) | (static_cast<uint32_t>(u[1]) << 16) |
         (static_cast<uint32_t>(u[2]) << 8) | u[3];
}

// Every message's type, length and counts pass through these: inline, with
// the rare paths (other sizes, tracing, a growing buffer) called out.
inline int pqGetc(char* result, pg_conn* conn) {
  if (conn->inCursor >= conn->inEnd) return EOF;
  *result = conn->inBuffer[conn->inCursor++];
  return 0;
}
// The notice of an integer size pqGetInt or pqPutInt does not know; EOF.
int pqIntSizeNotSupported(const char* function, size_t bytes, pg_conn* conn);
void pqTraceGetInt(size_t bytes, int value, pg_conn* conn);
void pqTracePutInt(size_t bytes, int value, pg_conn* conn);
inline int pqGetInt(int* result, size_t bytes, pg_conn* conn) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(conn->inBuffer + conn->inCursor);
  if (bytes == 4) {
    if (conn->inCursor + 4 > conn->inEnd) return EOF;
    *result = static_cast<int>(pqReadBE32(conn->inBuffer + conn->inCursor));
    conn->inCursor += 4;
  } else if (bytes == 2) {
    if (conn->inCursor + 2 > conn->inEnd) return EOF;
    *result = static_cast<uint16_t>((u[0] << 8) | u[1]);
    conn->inCursor += 2;
  } else {
    return pqIntSizeNotSupported("pqGetInt", bytes, conn);
  }
  if (conn->traceFile) pqTraceGetInt(bytes, *result, conn);
  return 0;
}
inline int pqPutInt(int value, size_t bytes, pg_conn* conn) {
  if (bytes != 2 && bytes != 4) return pqIntSizeNotSupported("pqPutInt", bytes, conn);
  const uint32_t v = static_cast<uint32_t>(value);
  char buf[4];
  if (bytes == 4) {
    buf[0] = static_cast<char>(v >> 24);
    buf[1] = static_cast<char>(v >> 16);
    buf[2] = static_cast<char>(v >> 8);
    buf[3] = static_cast<char>(v);
  } else {
    buf[0] = static_cast<char>(v >> 8);
    buf[1] = static_cast<char>(v);
  }
  const size_t end = static_cast<size_t>(conn->outMsgEnd) + bytes;
  if (end <= static_cast<size_t>(conn->outBufSize)) {
    memcpy(conn->outBuffer + conn->outMsgEnd, buf, bytes);
    conn->outMsgEnd += static_cast<int>(bytes);
  } else if (pqPutMsgBytes(buf, bytes, conn)) {
    return EOF;
  }
  if (conn->traceFile) pqTracePutInt(bytes, value, conn);
  return 0;
}

void pqTraceMsgStart(char msg_type, pg_conn* conn);
void pqTraceMsgEnd(pg_conn* conn);
// Sends the whole 8192-byte blocks of the output buffer; EOF on failure.
int pqSendFullBlocks(pg_conn* conn);
inline int pqPutMsgStart(char msg_type, bool force_len, pg_conn* conn) {
  int lenPos;
  int endPos = msg_type ? conn->outCount + 1 : conn->outCount;
  if (force_len || PG_PROTOCOL_MAJOR(conn->protocolVersion) >= 3) {
    lenPos = endPos;
    endPos += 4;
  } else {
    lenPos = -1;
  }
  if (static_cast<size_t>(endPos) > static_cast<size_t>(conn->outBufSize) &&
      pqCheckOutBufferSpace(endPos, conn))
    return EOF;
  if (msg_type) conn->outBuffer[conn->outCount] = msg_type;
  conn->outMsgStart = lenPos;
  conn->outMsgEnd = endPos;
  if (conn->traceFile) pqTraceMsgStart(msg_type, conn);
  return 0;
}
inline int pqPutMsgEnd(pg_conn* conn) {
  if (conn->traceFile) pqTraceMsgEnd(conn);
  if (conn->outMsgStart >= 0) {
    const uint32_t msgLen = static_cast<uint32_t>(conn->outMsgEnd - conn->outMsgStart);
    char* p = conn->outBuffer + conn->outMsgStart;
    p[0] = static_cast<char>(msgLen >> 24);
    p[1] = static_cast<char>(msgLen >> 16);
    p[2] = static_cast<char>(msgLen >> 8);
    p[3] = static_cast<char>(msgLen);
  }
  conn->outCount = conn->outMsgEnd;
  conn->outMsgStart = -1;
  if (conn->outCount >= 8192) return pqSendFullBlocks(conn);
  return 0;
}

// ======================= Protocol 3.0 parser =================================
void pqParseInput3(pg_conn* conn);
int pqGetErrorNotice3(pg_conn* conn, bool isError);
void pqBuildErrorMessage3(PQExpBuffer msg, const pg_result* res, PGVerbosity verbosity,
                          PGContextVisibility show_context);
void pqHandleSyncLoss(pg_conn* conn, char id, int msgLength);
// Message types that may be longer than 30000 bytes; a longer message of another type
// means the stream is out of step.
inline bool pqValidLongMessageType(char id) {
  return id == 'T' || id == 'D' || id == 'd' || id == 'V' || id == 'E' || id == 'N' || id == 'A';
}
// Readers of one message body each (cursor after the length word); 0, or EOF when short.
int pqGetNotify3(pg_conn* conn);
int pqGetParameterStatus3(pg_conn* conn);
int pqGetReadyForQuery3(pg_conn* conn);
// Process-wide values for the connection-less escape functions.
int pqStaticClientEncoding();
bool pqStaticStdStrings();

// The escaped copy of a string (quotes doubled, backslashes too unless stdStrings) in a
// target of 2 * length + 1 bytes; *error (when given) is 1 for an incomplete character.
size_t pqEscapeStringInternal(pg_conn* conn, char* to, const char* from, size_t length, int* error, int encoding,
                              bool stdStrings);

// ======================= Protocol 2.0 ========================================
// The 292-byte start-up packet (malloc'd, without the length word), or null.
char* pqBuildStartupPacket2(pg_conn* conn, int* packetlen);
// One step of the settings exchange after authentication (POLL_FAILED, _READING, _OK).
PostgresPollingStatusType pqSetenvPoll(pg_conn* conn);
void pqParseInput2(pg_conn* conn);
// Reads a 2.0 error or notice text (cursor after the type byte); 0, or EOF when short.
int pqGetErrorNotice2(pg_conn* conn, bool isError);
int pqGetCopyData2(pg_conn* conn, char** buffer, int async);
// Waits until the socket is readable and reads; false when either failed.
bool pqWaitAndRead(pg_conn* conn);
// The end of PQendcopy under either protocol, once the state is busy: takes the result;
// 0 for a command-OK result, else 1 after delivering the error text as a notice.
int pqEndcopyFinish(pg_conn* conn);
int pqGetline2(pg_conn* conn, char* s, int maxlen);
int pqGetlineAsync2(pg_conn* conn, char* buffer, int bufsize);
int pqEndcopy2(pg_conn* conn);
pg_result* pqFunctionCall2(pg_conn* conn, Oid fnid, int* result_buf, int* actual_result_len, int result_is_int,
                           const pg_fn_arg* args, int nargs);

// ======================= Provided by the connect side ========================
// Secure read/write: through TLS when sslInUse, else the raw socket. Bytes moved,
// or -1 with errno set and a message in errorMessage.
ssize_t wire_secure_read(pg_conn* conn, void* ptr, size_t len);
ssize_t wire_secure_write(pg_conn* conn, const void* ptr, size_t len);
// True when TLS holds decrypted bytes not yet read.
bool wire_secure_read_pending(pg_conn* conn);
void wire_secure_close(pg_conn* conn);
// Closes TLS and the socket (sock -1), discards unsent output and SCRAM state;
// buffered input is kept unless flushInput.
void pqDropConnection(pg_conn* conn, bool flushInput);
// Frees parameter reports, notifications, large-object table; clears server-side fields.
void pqDropServerData(pg_conn* conn);
// Default notice receiver and processor installed in a new connection record.
void defaultNoticeReceiver(void* arg, const pg_result* res);
void defaultNoticeProcessor(void* arg, const char* message);
// Thread lock around user-database lookups.
void pglock_thread();
void pgunlock_thread();

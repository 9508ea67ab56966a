// HTTP library start-up: error block, log subjects, name tables and their
// reverse maps, the HPACK static table, and the status reason phrases.
#include "zyl/http/http.h"

#include "zyl/common/hash_table.h"
#include "zyl/common/thread.h"
#include "zyl/compression/compression.h"
#include "zyl/http/private/hpack_static.h"
#include "zyl/io/io.h"

namespace {

// Brings the HTTP library up and down, and translates between protocol names and enum values.
// zyl_http_library_init() starts the libraries below, registers the error and log texts, fills the
// name arrays and builds hash maps over them; zyl_http_library_clean_up() undoes this. The string
// lookups go through FindEnum() on those maps, while the version lookup reads its array directly,
// so these need the library to be initialized first. The status phrases are plain literals and
// need no set-up.
#define HTTP_ERROR(C, ES) ZYL_DEFINE_ERROR_INFO(C, ES, "zyl-weblib")

const zyl_error_info s_errors[] = {
    HTTP_ERROR(ZYL_ERROR_HTTP_UNKNOWN, "Encountered an unknown error."),
    HTTP_ERROR(ZYL_ERROR_HTTP_HEADER_NOT_FOUND, "The specified header was not found"),
    HTTP_ERROR(ZYL_ERROR_HTTP_INVALID_HEADER_FIELD, "Invalid header field, including a forbidden header field."),
    HTTP_ERROR(ZYL_ERROR_HTTP_INVALID_HEADER_NAME, "Invalid header name."),
    HTTP_ERROR(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, "Invalid header value."),
    HTTP_ERROR(ZYL_ERROR_HTTP_INVALID_METHOD, "Method is invalid."),
    HTTP_ERROR(ZYL_ERROR_HTTP_INVALID_PATH, "Path is invalid."),
    HTTP_ERROR(ZYL_ERROR_HTTP_INVALID_STATUS_CODE, "Status code is invalid."),
    HTTP_ERROR(ZYL_ERROR_HTTP_MISSING_BODY_STREAM,
               "Given the provided headers (ex: Content-Length), a body is expected."),
    HTTP_ERROR(ZYL_ERROR_HTTP_INVALID_BODY_STREAM,
               "A body stream provided, but the message does not allow body (ex: response for HEAD Request and 304 "
               "response)"),
    HTTP_ERROR(ZYL_ERROR_HTTP_CONNECTION_CLOSED, "The connection has closed or is closing."),
    HTTP_ERROR(ZYL_ERROR_HTTP_SWITCHED_PROTOCOLS, "The connection has switched protocols."),
    HTTP_ERROR(ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL, "An unsupported protocol was encountered."),
    HTTP_ERROR(ZYL_ERROR_HTTP_REACTION_REQUIRED, "A necessary function was not invoked from a user callback."),
    HTTP_ERROR(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, "This data is not yet available."),
    HTTP_ERROR(ZYL_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT,
               "Amount of data streamed out does not match the previously declared length."),
    HTTP_ERROR(ZYL_ERROR_HTTP_CALLBACK_FAILURE, "A callback has reported failure."),
    HTTP_ERROR(ZYL_ERROR_HTTP_WEBSOCKET_UPGRADE_FAILURE, "Failed to upgrade HTTP connection to Websocket."),
    HTTP_ERROR(ZYL_ERROR_HTTP_WEBSOCKET_CLOSE_FRAME_SENT, "Websocket has sent CLOSE frame, no more data will be sent."),
    HTTP_ERROR(ZYL_ERROR_HTTP_WEBSOCKET_IS_MIDCHANNEL_HANDLER,
               "Operation cannot be performed because websocket has been converted to a midchannel handler."),
    HTTP_ERROR(ZYL_ERROR_HTTP_CONNECTION_MANAGER_INVALID_STATE_FOR_ACQUIRE,
               "Acquire called after the connection manager's ref count has reached zero"),
    HTTP_ERROR(ZYL_ERROR_HTTP_CONNECTION_MANAGER_VENDED_CONNECTION_UNDERFLOW,
               "Release called when the connection manager's vended connection count was zero"),
    HTTP_ERROR(ZYL_ERROR_HTTP_SERVER_CLOSED, "The http server is closed, no more connections will be accepted"),
    HTTP_ERROR(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED,
               "Proxy-based connection establishment failed because the CONNECT call failed"),
    HTTP_ERROR(ZYL_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN,
               "Connection acquisition failed because connection manager is shutting down"),
    HTTP_ERROR(ZYL_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE,
               "Http connection channel shut down due to failure to meet throughput minimum"),
    HTTP_ERROR(ZYL_ERROR_HTTP_PROTOCOL_ERROR, "Protocol rules violated by peer"),
    HTTP_ERROR(ZYL_ERROR_HTTP_STREAM_IDS_EXHAUSTED,
               "Connection exhausted all possible HTTP-stream IDs. Establish a new connection for new streams."),
    HTTP_ERROR(ZYL_ERROR_HTTP_GOAWAY_RECEIVED,
               "Peer sent GOAWAY to initiate connection shutdown. Establish a new connection to retry the "
               "HTTP-streams."),
    HTTP_ERROR(ZYL_ERROR_HTTP_RST_STREAM_RECEIVED, "Peer sent RST_STREAM to terminate HTTP-stream."),
    HTTP_ERROR(ZYL_ERROR_HTTP_RST_STREAM_SENT,
               "RST_STREAM has sent from local implementation and HTTP-stream has been terminated."),
    HTTP_ERROR(ZYL_ERROR_HTTP_STREAM_NOT_ACTIVATED, "HTTP-stream must be activated before use."),
    HTTP_ERROR(ZYL_ERROR_HTTP_STREAM_HAS_COMPLETED, "HTTP-stream has completed, action cannot be performed."),
    HTTP_ERROR(ZYL_ERROR_HTTP_PROXY_STRATEGY_NTLM_CHALLENGE_TOKEN_MISSING,
               "NTLM Proxy strategy was initiated without a challenge token"),
    HTTP_ERROR(ZYL_ERROR_HTTP_PROXY_STRATEGY_TOKEN_RETRIEVAL_FAILURE,
               "Failure in user code while retrieving proxy auth token"),
    HTTP_ERROR(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED_RETRYABLE,
               "Proxy connection attempt failed but the negotiation could be continued on a new connection"),
    HTTP_ERROR(ZYL_ERROR_HTTP_PROTOCOL_SWITCH_FAILURE,
               "Internal state failure prevent connection from switching protocols"),
};

// The count comes from the array, so a new entry above is registered without a change here. The
// list points at s_errors, and registering and unregistering both pass this same object.
const zyl_error_info_list s_error_list = {s_errors, static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_errors))};

const zyl_log_subject_info s_subjects[] = {
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_GENERAL, "http", "Misc HTTP logging"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_CONNECTION, "http-connection", "HTTP client or server connection"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_ENCODER, "http-encoder", "HTTP data encoder"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_DECODER, "http-decoder", "HTTP data decoder"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_SERVER, "http-server",
                                "HTTP server socket listening for incoming connections"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_STREAM, "http-stream", "HTTP request-response exchange"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_CONNECTION_MANAGER, "connection-manager", "HTTP connection manager"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_WEBSOCKET, "websocket", "Websocket"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_WEBSOCKET_SETUP, "websocket-setup", "Websocket setup"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_HTTP_PROXY_NEGOTIATION, "proxy-negotiation",
                                "Negotiating an http connection with a proxy server"),
};

const zyl_log_subject_info_list s_subject_list = {s_subjects, ZYL_ARRAY_SIZE(s_subjects)};

// Guards start-up and clean-up against repeated calls. It is a flag and not a counter: after two
// inits, a single clean-up takes the library down.
bool s_library_initialized = false;
zyl_allocator* s_library_allocator = nullptr;

// These arrays are indexed by enum value. The hash maps use the addresses of the method and header
// entries as keys, so the entries must stay put and unchanged while the maps exist.
zyl_byte_cursor s_methods[ZYL_HTTP_METHOD_COUNT];
zyl_byte_cursor s_headers[ZYL_HTTP_HEADER_COUNT];
zyl_byte_cursor s_versions[ZYL_HTTP_VERSION_COUNT];
zyl_hash_table s_method_str_to_enum;
// Two maps over the same header names: this one ignores case, the one below wants an exact match.
zyl_hash_table s_header_str_to_enum;
zyl_hash_table s_lowercase_header_str_to_enum;

// The value type of the name maps. It carries its allocator because the map's destroy callback
// receives nothing but the value pointer.
struct EnumValue {
  zyl_allocator* allocator;
  int value;
};

// Runs for the values still held when a map is cleaned up, and frees each with the allocator it
// came from.
void s_destroy_enum_value(void* value) {
  auto* enum_value = static_cast<EnumValue*>(value);
  zyl_mem_release(enum_value->allocator, enum_value);
}

bool CursorEqIgnoreCase(const void* a, const void* b) {
  return zyl_byte_cursor_eq_ignore_case(static_cast<const zyl_byte_cursor*>(a),
                                        static_cast<const zyl_byte_cursor*>(b));
}

bool CursorEq(const void* a, const void* b) {
  return zyl_byte_cursor_eq(static_cast<const zyl_byte_cursor*>(a), static_cast<const zyl_byte_cursor*>(b));
}

// Built from constants: a failure is exhausted memory or a programming error.
void InitStrToEnumTable(zyl_hash_table* table, zyl_allocator* alloc, const zyl_byte_cursor* names, int start,
                        int end, bool ignore_case) {
  // Hash and comparison must agree on case: with an exact hash under a case-blind comparison,
  // "Host" and "host" could land in different places and never be compared. Keys get no destroy
  // callback, since they belong to the name arrays.
  const int result =
      zyl_hash_table_init(table, alloc, static_cast<size_t>(end - start),
                          ignore_case ? zyl_hash_byte_cursor_ptr_ignore_case : zyl_hash_byte_cursor_ptr,
                          ignore_case ? CursorEqIgnoreCase : CursorEq, nullptr, s_destroy_enum_value);
  ZYL_FATAL_ASSERT(result == ZYL_OP_SUCCESS);
  for (int i = start; i < end; ++i) {
    // Catches an enum value in the range that was given no name: its cursor is still zeroed and
    // has length 0.
    ZYL_FATAL_ASSERT(names[i].len > 0);
    auto* value = static_cast<EnumValue*>(zyl_mem_acquire(alloc, sizeof(EnumValue)));
    ZYL_FATAL_ASSERT(value != nullptr);
    value->allocator = alloc;
    value->value = i;
    int was_created = 0;
    const int put = zyl_hash_table_put(table, &names[i], value, &was_created);
    // was_created also has to be set, so two enum values with the same name stop the program at
    // start-up instead of one silently replacing the other.
    ZYL_FATAL_ASSERT(put == ZYL_OP_SUCCESS && was_created);
  }
}

// Returns 0 for a name that is not in the map. No stored value may be 0, or a hit on it would look
// like a miss, so the maps start at the first named enum value.
int FindEnum(const zyl_hash_table* table, zyl_byte_cursor* cursor) {
  zyl_hash_element* elem = nullptr;
  if (zyl_hash_table_find(table, cursor, &elem) != ZYL_OP_SUCCESS || elem == nullptr) {
    return 0;
  }
  return static_cast<const EnumValue*>(elem->value)->value;
}

void InitNameTables(zyl_allocator* alloc) {
  s_methods[ZYL_HTTP_METHOD_GET] = zyl_byte_cursor_from_c_str("GET");
  s_methods[ZYL_HTTP_METHOD_HEAD] = zyl_byte_cursor_from_c_str("HEAD");
  s_methods[ZYL_HTTP_METHOD_CONNECT] = zyl_byte_cursor_from_c_str("CONNECT");
  // Methods are matched with exact case, as HTTP method names are case-sensitive: "GET" is found,
  // "get" gives 0.
  InitStrToEnumTable(&s_method_str_to_enum, alloc, s_methods, ZYL_HTTP_METHOD_GET, ZYL_HTTP_METHOD_COUNT, false);

  // The position of a string is its enum value, so the order here must follow
  // zyl_http_header_name. An enum value added without a string leaves a null pointer at the end of
  // this array.
  static const char* const kHeaderNames[ZYL_HTTP_HEADER_COUNT] = {
      "",       ":method",        ":scheme", ":authority",        ":path",  ":status",
      "connection", "content-length", "expect",  "transfer-encoding", "cookie", "host"};
  // Starts at 1 because entry 0 is the placeholder that stands for no known header; its cursor
  // stays empty and it enters neither map.
  for (int i = 1; i < ZYL_HTTP_HEADER_COUNT; ++i) {
    s_headers[i] = zyl_byte_cursor_from_c_str(kHeaderNames[i]);
  }
  InitStrToEnumTable(&s_header_str_to_enum, alloc, s_headers, ZYL_HTTP_HEADER_METHOD, ZYL_HTTP_HEADER_COUNT, true);
  // The stored names are in lower case already, so an exact-match map over the same array is
  // enough for input that must be in lower case, such as HTTP/2 field names.
  InitStrToEnumTable(&s_lowercase_header_str_to_enum, alloc, s_headers, ZYL_HTTP_HEADER_METHOD,
                     ZYL_HTTP_HEADER_COUNT, false);

  s_versions[ZYL_HTTP_VERSION_UNKNOWN] = zyl_byte_cursor_from_c_str("Unknown");
  s_versions[ZYL_HTTP_VERSION_1_0] = zyl_byte_cursor_from_c_str("HTTP/1.0");
  s_versions[ZYL_HTTP_VERSION_1_1] = zyl_byte_cursor_from_c_str("HTTP/1.1");
  s_versions[ZYL_HTTP_VERSION_2] = zyl_byte_cursor_from_c_str("HTTP/2");
}

}  // namespace

// A repeated call returns at once, and its allocator is ignored in favour of the first one. A null
// allocator selects the default.
void zyl_http_library_init(struct zyl_allocator* alloc) {
  if (s_library_initialized) {
    return;
  }
  s_library_initialized = true;
  s_library_allocator = alloc != nullptr ? alloc : zyl_default_allocator();
  // The lower libraries come first, since the steps after them build on what they set up; clean-up
  // takes these two down last.
  zyl_io_library_init(s_library_allocator);
  zyl_compression_library_init(s_library_allocator);
  zyl_register_error_info(&s_error_list);
  zyl_register_log_subject_info_list(&s_subject_list);
  // Both table builders stop the program on failure, so returning from this function means that
  // the maps are complete.
  InitNameTables(s_library_allocator);
  zyl_hpack_static_table_init(s_library_allocator);
}

// Does nothing if the library is not up, which also makes a second call harmless. After it,
// zyl_http_library_init() can run again and build everything anew.
void zyl_http_library_clean_up(void) {
  if (!s_library_initialized) {
    return;
  }
  s_library_initialized = false;
  // Waits for the managed threads before anything they might still use, such as the error texts or
  // the name maps, is taken away.
  zyl_thread_join_all_managed();
  zyl_unregister_error_info(&s_error_list);
  zyl_unregister_log_subject_info_list(&s_subject_list);
  // Frees the EnumValue records along with each map. The allocator has to be usable up to here,
  // because each record is released through it.
  zyl_hash_table_clean_up(&s_method_str_to_enum);
  zyl_hash_table_clean_up(&s_header_str_to_enum);
  zyl_hash_table_clean_up(&s_lowercase_header_str_to_enum);
  zyl_hpack_static_table_clean_up();
  // Reverse of the start-up order: the HTTP tables are gone by now, so compression and then I/O
  // can go.
  zyl_compression_library_clean_up();
  zyl_io_library_clean_up();
  s_library_allocator = nullptr;
}

// For entry points that cannot work without the library. It logs the reason before the assertion
// ends the program, so that the log names the missing call.
void zyl_http_fatal_assert_library_initialized(void) {
  if (!s_library_initialized) {
    ZYL_LOGF_FATAL(ZYL_LS_HTTP_GENERAL,
                   "zyl_http_library_init() must be called before using any functionality in zyl-weblib.");
    ZYL_FATAL_ASSERT(s_library_initialized);
  }
}

// An unknown method gives the enum value 0 and no error, so the caller has to check for it.
// Extension methods and names without an entry in s_methods, such as "POST", end up there as well.
enum zyl_http_method zyl_http_str_to_method(struct zyl_byte_cursor cursor) {
  return static_cast<zyl_http_method>(FindEnum(&s_method_str_to_enum, &cursor));
}

// Ignores case, as HTTP/1 header names do: "Content-Length" and "content-length" give the same
// value. An unlisted header gives 0, which means that it has no enum value, not that it is
// invalid.
enum zyl_http_header_name zyl_http_str_to_header_name(struct zyl_byte_cursor cursor) {
  return static_cast<zyl_http_header_name>(FindEnum(&s_header_str_to_enum, &cursor));
}

// Exact match: "host" is found, while "Host" gives 0 just like an unlisted name.
enum zyl_http_header_name zyl_http_lowercase_str_to_header_name(struct zyl_byte_cursor cursor) {
  return static_cast<zyl_http_header_name>(FindEnum(&s_lowercase_header_str_to_enum, &cursor));
}

struct zyl_byte_cursor zyl_http_version_to_str(enum zyl_http_version version) {
  // Tests both ends before the value is used as an index, so a number cast from elsewhere cannot
  // read outside s_versions; it yields "Unknown" instead. The cast to int keeps the lower test
  // meaningful if the enum's underlying type is unsigned.
  if (static_cast<int>(version) < 0 || version >= ZYL_HTTP_VERSION_COUNT) {
    version = ZYL_HTTP_VERSION_UNKNOWN;
  }
  return s_versions[version];
}

// Returns string literals, so the result is never null, needs no freeing and stays valid for the
// whole run.
const char* zyl_http_status_text(int status_code) {
  switch (status_code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // Unlisted codes, such as 306 or 599, get an empty phrase, so the caller can print the result
    // without a check.
    default: return "";
  }
}

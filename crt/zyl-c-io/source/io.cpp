// Start-up and clean-up of the I/O library: its error block, its log subjects
// and the TLS library's process-wide state.
#include "zyl/io/io.h"

#include "zyl/cal/cal.h"
#include "zyl/common/common_library.h"
#include "zyl/common/thread.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

// Plain flag: start-up and clean-up run on the process's start-up and
// shut-down path only. Set before the dependencies start so that a nested
// call returns at once.
bool s_io_library_initialized = false;

// Each row of the table below goes through this macro, which supplies the library name in one
// place, so a new row needs just its code and its text.
#define ZYL_DEFINE_IO_ERROR(C, ES) ZYL_DEFINE_ERROR_INFO(C, ES, "zyl-c-io")

// Rows must stand in the order of the error codes, from
// ZYL_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT up to ZYL_IO_RETRY_PERMISSION_DENIED. A code added
// in the middle of the range needs its row at the matching place here, not at the end.
const zyl_error_info s_errors[] = {
    ZYL_DEFINE_IO_ERROR(ZYL_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT, "Channel cannot accept input"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_CHANNEL_UNKNOWN_MESSAGE_TYPE, "Channel unknown message type"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_CHANNEL_READ_WOULD_EXCEED_WINDOW,
                        "A channel handler attempted to propagate a read larger than the upstream window"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_EVENT_LOOP_ALREADY_ASSIGNED,
                        "An attempt was made to assign an io handle to an event loop, but the handle was already "
                        "assigned."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_EVENT_LOOP_SHUTDOWN,
                        "Event loop has shutdown and a resource was still using it, the resource has been removed "
                        "from the loop."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE, "TLS (SSL) negotiation failed"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_ERROR_NOT_NEGOTIATED,
                        "Attempt to read/write, but TLS (SSL) hasn't been negotiated"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_ERROR_WRITE_FAILURE, "Failed to write to TLS handler"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_ERROR_ALERT_RECEIVED, "Fatal TLS Alert was received"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_CTX_ERROR, "Failed to create tls context"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_VERSION_UNSUPPORTED,
                        "A TLS version was specified that is currently not supported. Consider using "
                        "ZYL_IO_TLS_VER_SYS_DEFAULTS,  and when this lib or the operating system is updated, it "
                        "will automatically be used."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_CIPHER_PREF_UNSUPPORTED,
                        "A TLS Cipher Preference was specified that is currently not supported by the current "
                        "platform. Consider  using ZYL_IO_TLS_CIPHER_SYSTEM_DEFAULT, and when this lib or the "
                        "operating system is updated, it will automatically be used."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_MISSING_ALPN_MESSAGE, "An ALPN message was expected but not received"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE,
                        "An ALPN message was received but a handler was not created by the user"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_FILE_VALIDATION_FAILURE,
                        "A file was read and the input did not match the expected value"),
    ZYL_DEFINE_IO_ERROR(ZYL_ERROR_IO_EVENT_LOOP_THREAD_ONLY,
                        "Attempt to perform operation that must be run inside the event loop thread"),
    ZYL_DEFINE_IO_ERROR(ZYL_ERROR_IO_ALREADY_SUBSCRIBED, "Already subscribed to receive events"),
    ZYL_DEFINE_IO_ERROR(ZYL_ERROR_IO_NOT_SUBSCRIBED, "Not subscribed to receive events"),
    ZYL_DEFINE_IO_ERROR(ZYL_ERROR_IO_OPERATION_CANCELLED, "Operation cancelled before it could complete"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_READ_WOULD_BLOCK, "Read operation would block, try again later"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_BROKEN_PIPE, "Attempt to read or write to io handle that has already been closed."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_UNSUPPORTED_ADDRESS_FAMILY, "Socket, unsupported address family."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_INVALID_OPERATION_FOR_TYPE, "Invalid socket operation for socket type."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_CONNECTION_REFUSED, "socket connection refused."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_TIMEOUT, "socket operation timed out."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_NO_ROUTE_TO_HOST, "socket connect failure, no route to host."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_NETWORK_DOWN, "network is down."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_CLOSED, "socket is closed."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_NOT_CONNECTED, "socket not connected."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_INVALID_OPTIONS, "Invalid socket options."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_ADDRESS_IN_USE, "Socket address already in use."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_INVALID_ADDRESS, "Invalid socket address."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE, "Illegal operation for socket state."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SOCKET_CONNECT_ABORTED, "Incoming connection was aborted."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_DNS_QUERY_FAILED, "A query to dns failed to resolve."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_DNS_INVALID_NAME, "Host name was invalid for dns resolution."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_DNS_NO_ADDRESS_FOR_HOST, "No address was found for the supplied host name."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_DNS_HOST_REMOVED_FROM_CACHE,
                        "The entries for host name were removed from the local dns cache."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_STREAM_INVALID_SEEK_POSITION, "The seek position was outside of a stream's bounds"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_STREAM_READ_FAILED, "Stream failed to read from the underlying io source"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_INVALID_FILE_HANDLE, "Operation failed because the file handle was invalid"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SHARED_LIBRARY_LOAD_FAILURE, "System call error during attempt to load shared library"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_SHARED_LIBRARY_FIND_SYMBOL_FAILURE,
                        "System call error during attempt to find shared library symbol"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_NEGOTIATION_TIMEOUT, "Channel shutdown due to tls negotiation timeout"),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_TLS_ALERT_NOT_GRACEFUL,
                        "Channel shutdown due to tls alert. The alert was not for a graceful shutdown."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_MAX_RETRIES_EXCEEDED,
                        "Retry cannot be attempted because the maximum number of retries has been exceeded."),
    ZYL_DEFINE_IO_ERROR(ZYL_IO_RETRY_PERMISSION_DENIED,
                        "Retry cannot be attempted because the retry strategy has prevented the operation."),
};

// The distance between the first and last code, plus one, is the number of codes in the range: if
// they were 1024 and 1026, it would be 1026 - 1024 + 1 = 3 rows. This catches a forgotten or
// doubled row at compile time, but it compares counts alone, so the order stays a matter of care.
// When a code is added after the present last one, the name in this expression has to change with
// it.
static_assert(ZYL_ARRAY_SIZE(s_errors) == ZYL_IO_RETRY_PERMISSION_DENIED - ZYL_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT + 1,
              "one row per I/O error code, in code order");

// Kept at namespace scope because registration and unregistration are both given its address. The
// object and the rows it points to therefore have to exist from start-up until clean-up has run.
const zyl_error_info_list s_error_list = {s_errors, static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_errors))};

// One row for each log subject of this library, holding the id, the short name and a description.
// As with the errors, rows follow the order of the ids.
const zyl_log_subject_info s_subjects[] = {
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_GENERAL, "zyl-c-io",
                                "Subject for IO logging that doesn't belong to any particular category"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_EVENT_LOOP, "event-loop", "Subject for Event-loop specific logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_SOCKET, "socket", "Subject for Socket specific logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_SOCKET_HANDLER, "socket-handler", "Subject for a socket channel handler."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_TLS, "tls-handler", "Subject for TLS-related logging"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_ALPN, "alpn", "Subject for ALPN-related logging"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_DNS, "dns", "Subject for DNS-related logging"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_PKI, "pki-utils", "Subject for Pki utilities."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_CHANNEL, "channel", "Subject for Channels"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_CHANNEL_BOOTSTRAP, "channel-bootstrap",
                                "Subject for channel bootstrap (client and server modes)"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_FILE_UTILS, "file-utils", "Subject for file operations"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_SHARED_LIBRARY, "shared-library", "Subject for shared library operations"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_EXPONENTIAL_BACKOFF_RETRY_STRATEGY, "exp-backoff-strategy",
                                "Subject for exponential backoff retry strategy"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_IO_STANDARD_RETRY_STRATEGY, "standard-retry-strategy",
                                "Subject for standard retry strategy"),
};

// The same count check as for the errors, with ZYL_LS_IO_STANDARD_RETRY_STRATEGY as the last id. A
// subject added after it must take its place in this expression.
static_assert(ZYL_ARRAY_SIZE(s_subjects) == ZYL_LS_IO_STANDARD_RETRY_STRATEGY - ZYL_LS_IO_GENERAL + 1,
              "one row per I/O log subject, in id order");

// Has the same lifetime rule as s_error_list, since its address is handed over in the same way.
const zyl_log_subject_info_list s_subject_list = {s_subjects, ZYL_ARRAY_SIZE(s_subjects)};

}  // namespace

// Starts the dependencies, then registers the two tables, then sets up the TLS state. The flag is
// not a counter: a second call returns without looking at its allocator, and a single clean-up
// undoes any number of calls. For example, init, init, clean-up leaves the library down. After a
// clean-up the whole sequence can run again.
void zyl_io_library_init(struct zyl_allocator* allocator) {
  if (s_io_library_initialized) {
    return;
  }
  s_io_library_initialized = true;
  // Dependencies come up before anything this library adds, and the clean-up takes them down last,
  // so the steps in between can rely on them at both ends.
  zyl_common_library_init(allocator);
  zyl_cal_library_init(allocator);
  // The tables go in before the TLS set-up, so an error raised or a line logged by that step
  // already has its text and subject registered.
  zyl_register_error_info(&s_error_list);
  zyl_register_log_subject_info_list(&s_subject_list);
  zyl_tls_init_static_state(allocator);
}

// Undoes the start-up roughly in reverse. The thread join comes before every teardown step,
// because a managed thread that is still running may use the TLS state, the error texts or the log
// subjects. The caller waits here until those threads have ended.
void zyl_io_library_clean_up(void) {
  if (!s_io_library_initialized) {
    return;
  }
  // Cleared before the work starts, so a nested or repeated call returns at once. From this point
  // zyl_io_fatal_assert_library_initialized also fails, even though the rest of the clean-up has
  // yet to run.
  s_io_library_initialized = false;
  // Event-loop group clean-up threads and host-resolver threads are managed.
  zyl_thread_join_all_managed();
  // The last step of start-up is the first to be undone, while the libraries it was built on are
  // still up.
  zyl_tls_clean_up_static_state();
  // Both tables are taken back by the same addresses they were registered with, and before the
  // common library goes down.
  zyl_unregister_error_info(&s_error_list);
  zyl_unregister_log_subject_info_list(&s_subject_list);
  // Started after the common library and therefore stopped before it.
  zyl_cal_library_clean_up();
  zyl_common_library_clean_up();
}

// A guard for entry points that cannot work without start-up. It reads the same flag that init
// sets first and clean-up clears first, so it also passes while init is still in progress.
void zyl_io_fatal_assert_library_initialized(void) {
  if (!s_io_library_initialized) {
    // Logged ahead of the assertion, since the assertion is meant to end the process and the
    // message tells the caller which call was left out.
    ZYL_LOGF_FATAL(ZYL_LS_IO_GENERAL,
                   "zyl_io_library_init() must be called before using any functionality in zyl-c-io.");
    // The flag is known to be false in this branch, so the assertion fires.
    ZYL_FATAL_ASSERT(s_io_library_initialized);
  }
}

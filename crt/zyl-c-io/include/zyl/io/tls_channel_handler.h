// TLS over qtl: context options, reference-counted contexts wrapping one qtl
// configuration, per-connection options, the TLS channel handler that runs
// one qtl connection per channel, and the one-shot ALPN handler.
#pragma once

#include "zyl/common/byte_buf.h"
#include "zyl/common/ref_count.h"
#include "zyl/io/channel.h"

// Declares the path from settings to a running TLS connection. Context options are filled in and
// turned into a client or server context, connection options are initialised from that context,
// and a handler is then created from them for one channel slot. A client handler has a separate
// call that starts the negotiation. The outcome reaches the user through the callbacks in the
// connection options, and handlers further right through a tagged message that carries the
// negotiated protocol. Options have clean-up calls, while contexts are released by reference.
struct zyl_string;
struct qtl_config;

// Zero is ZYL_IO_SSLv3 and the system default is 128, so a zero-filled field does not mean
// "default"; the minimum version needs an explicit value.
enum zyl_tls_versions {
  ZYL_IO_SSLv3 = 0,
  ZYL_IO_TLSv1 = 1,
  ZYL_IO_TLSv1_1 = 2,
  ZYL_IO_TLSv1_2 = 3,
  ZYL_IO_TLSv1_3 = 4,
  ZYL_IO_TLS_VER_SYS_DEFAULTS = 128,
};

// Unlike the version enum, zero is the system default here.
enum zyl_tls_cipher_pref {
  ZYL_IO_TLS_CIPHER_SYSTEM_DEFAULT = 0,
  ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_TLSv1_0_2019_06 = 1,
  ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_SIKE_TLSv1_0_2019_11 = 2,
  ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_TLSv1_0_2020_02 = 3,
  ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_SIKE_TLSv1_0_2020_02 = 4,
  ZYL_IO_TLS_CIPHER_PREF_KMS_PQ_TLSv1_0_2020_07 = 5,
  ZYL_IO_TLS_CIPHER_PREF_END_RANGE = 0xFFFF,
};

// The message tag of the negotiated-protocol message a TLS handler sends right.
#define ZYL_TLS_NEGOTIATED_PROTOCOL_MESSAGE 1

// Holds buffers and strings of its own, which is why it has a clean-up call. Start from one of the
// init functions rather than from a zero-filled struct: zero would mean SSLv3 as the minimum
// version and verify_peer off.
struct zyl_tls_ctx_options {
  struct zyl_allocator* allocator;
  enum zyl_tls_versions minimum_tls_version;
  enum zyl_tls_cipher_pref cipher_pref;
  struct zyl_byte_buf ca_file;  // PEM text of extra trust anchors
  struct zyl_string* ca_path;
  struct zyl_string* alpn_list;  // names separated by ';'
  struct zyl_byte_buf certificate;
  struct zyl_byte_buf private_key;  // wiped when freed
  size_t max_fragment_size;
  bool verify_peer;
  void* ctx_options_extension;
};

// The reference count lets the options of many connections point to one context, and so to one qtl
// configuration, without any of them being its single owner.
struct zyl_tls_ctx {
  struct zyl_allocator* alloc;
  void* impl;
  struct zyl_ref_count ref_count;
  struct qtl_config* config;
};

typedef void(zyl_tls_on_negotiation_result_fn)(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                                int error_code, void* user_data);
typedef void(zyl_tls_on_data_read_fn)(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot,
                                      struct zyl_byte_buf* buffer, void* user_data);
typedef void(zyl_tls_on_error_fn)(struct zyl_channel_handler* handler, struct zyl_channel_slot* slot, int err,
                                  const char* message, void* user_data);

struct zyl_tls_connection_options {
  struct zyl_string* alpn_list;  // overrides the context's list
  struct zyl_string* server_name;
  zyl_tls_on_negotiation_result_fn* on_negotiation_result;
  zyl_tls_on_data_read_fn* on_data_read;
  zyl_tls_on_error_fn* on_error;  // stored, never called by this library
  void* user_data;
  // The context has to stay referenced for as long as these options or a handler made from them
  // use it.
  struct zyl_tls_ctx* ctx;
  bool advertise_alpn_message;
  uint32_t timeout_ms;  // 0: no negotiation time-out
};

struct zyl_tls_negotiated_protocol_message {
  struct zyl_byte_buf protocol;
};

// Returns the handler that is to take over for the protocol in the buffer; new_slot is the slot
// meant for it.
typedef struct zyl_channel_handler*(zyl_tls_on_protocol_negotiated)(struct zyl_channel_slot* new_slot,
                                                                     struct zyl_byte_buf* protocol, void* user_data);

// Context options. All return 0, or -1 with the error raised.
void zyl_tls_ctx_options_init_default_client(struct zyl_tls_ctx_options* options, struct zyl_allocator* allocator);
// cert and pkey are the material itself, as bytes in memory; the variant ending in _from_path
// takes file names instead.
int zyl_tls_ctx_options_init_client_mtls(struct zyl_tls_ctx_options* options, struct zyl_allocator* allocator,
                                         const struct zyl_byte_cursor* cert, const struct zyl_byte_cursor* pkey);
int zyl_tls_ctx_options_init_client_mtls_from_path(struct zyl_tls_ctx_options* options,
                                                   struct zyl_allocator* allocator, const char* cert_path,
                                                   const char* pkey_path);
int zyl_tls_ctx_options_init_default_server(struct zyl_tls_ctx_options* options, struct zyl_allocator* allocator,
                                            struct zyl_byte_cursor* cert, struct zyl_byte_cursor* pkey);
int zyl_tls_ctx_options_init_default_server_from_path(struct zyl_tls_ctx_options* options,
                                                      struct zyl_allocator* allocator, const char* cert_path,
                                                      const char* pkey_path);
int zyl_tls_ctx_options_set_alpn_list(struct zyl_tls_ctx_options* options, const char* alpn_list);
void zyl_tls_ctx_options_set_verify_peer(struct zyl_tls_ctx_options* options, bool verify_peer);
void zyl_tls_ctx_options_set_minimum_tls_version(struct zyl_tls_ctx_options* options,
                                                 enum zyl_tls_versions minimum_tls_version);
void zyl_tls_ctx_options_set_extension_data(struct zyl_tls_ctx_options* options, void* extension_data);
int zyl_tls_ctx_options_override_default_trust_store_from_path(struct zyl_tls_ctx_options* options,
                                                               const char* ca_path, const char* ca_file);
int zyl_tls_ctx_options_override_default_trust_store(struct zyl_tls_ctx_options* options,
                                                     const struct zyl_byte_cursor* ca_file);
void zyl_tls_ctx_options_clean_up(struct zyl_tls_ctx_options* options);
bool zyl_tls_options_buf_is_set(const struct zyl_byte_buf* buf);

// Contexts: one reference for the caller, or null.
struct zyl_tls_ctx* zyl_tls_client_ctx_new(struct zyl_allocator* alloc, const struct zyl_tls_ctx_options* options);
struct zyl_tls_ctx* zyl_tls_server_ctx_new(struct zyl_allocator* alloc, const struct zyl_tls_ctx_options* options);
// Pair each acquire with one zyl_tls_ctx_release; the reference returned by a new call needs its
// own release as well.
struct zyl_tls_ctx* zyl_tls_ctx_acquire(struct zyl_tls_ctx* ctx);
void zyl_tls_ctx_release(struct zyl_tls_ctx* ctx);
bool zyl_tls_is_alpn_available(void);
bool zyl_tls_is_cipher_pref_supported(enum zyl_tls_cipher_pref cipher_pref);

// Connection options.
void zyl_tls_connection_options_init_from_ctx(struct zyl_tls_connection_options* conn_options,
                                              struct zyl_tls_ctx* ctx);
void zyl_tls_connection_options_set_callbacks(struct zyl_tls_connection_options* conn_options,
                                              zyl_tls_on_negotiation_result_fn* on_negotiation_result,
                                              zyl_tls_on_data_read_fn* on_data_read, zyl_tls_on_error_fn* on_error,
                                              void* user_data);
int zyl_tls_connection_options_set_server_name(struct zyl_tls_connection_options* conn_options,
                                               struct zyl_allocator* allocator,
                                               const struct zyl_byte_cursor* server_name);
int zyl_tls_connection_options_set_alpn_list(struct zyl_tls_connection_options* conn_options,
                                             struct zyl_allocator* allocator, const char* alpn_list);
int zyl_tls_connection_options_copy(struct zyl_tls_connection_options* to,
                                    const struct zyl_tls_connection_options* from);
void zyl_tls_connection_options_clean_up(struct zyl_tls_connection_options* connection_options);

// Process-wide TLS state, started and ended by the I/O library.
void zyl_tls_init_static_state(struct zyl_allocator* alloc);
void zyl_tls_clean_up_static_state(void);
// The CA locations found at start-up, or null.
const char* zyl_tls_default_ca_dir(void);
const char* zyl_tls_default_ca_file(void);

// ALPN list parsing shared by contexts and handlers: at most 4 names of at
// most 127 bytes each. Returns the count, or -1 with ZYL_IO_TLS_CTX_ERROR.
#define ZYL_TLS_MAX_ALPN_NAMES 4
// Room for the longest name plus its terminating NUL: 127 + 1 bytes.
#define ZYL_TLS_MAX_ALPN_NAME_SIZE 128
// The function is not told how many rows names has, so the caller must supply
// ZYL_TLS_MAX_ALPN_NAMES of them, 4 * 128 = 512 bytes. For the list "h2;http/1.1" the count is 2,
// which leaves two rows unused.
int zyl_tls_parse_alpn_list(const struct zyl_string* alpn_list,
                            char (*names)[ZYL_TLS_MAX_ALPN_NAME_SIZE]);

// The TLS channel handler.
struct zyl_channel_handler* zyl_tls_client_handler_new(struct zyl_allocator* allocator,
                                                        struct zyl_tls_connection_options* options,
                                                        struct zyl_channel_slot* slot);
struct zyl_channel_handler* zyl_tls_server_handler_new(struct zyl_allocator* allocator,
                                                        struct zyl_tls_connection_options* options,
                                                        struct zyl_channel_slot* slot);
// In TLS the client speaks first, so a client handler has to be told to begin, whereas a server
// has the client's first message to react to.
int zyl_tls_client_handler_start_negotiation(struct zyl_channel_handler* handler);
struct zyl_byte_buf zyl_tls_handler_protocol(struct zyl_channel_handler* handler);
struct zyl_byte_buf zyl_tls_handler_server_name(struct zyl_channel_handler* handler);
// Takes the slot to the left of the future TLS slot, not the TLS slot itself.
int zyl_channel_setup_client_tls(struct zyl_channel_slot* right_of_slot,
                                 struct zyl_tls_connection_options* tls_options);

// The one-shot handler right of a TLS handler that replaces itself with the
// handler the callback makes for the negotiated protocol.
struct zyl_channel_handler* zyl_tls_alpn_handler_new(struct zyl_allocator* allocator,
                                                      zyl_tls_on_protocol_negotiated* on_protocol_negotiated,
                                                      void* user_data);

// Negotiation time-out and statistics shared by TLS handlers.
struct zyl_tls_channel_handler_shared {
  // Milliseconds, while channel tasks are scheduled by absolute time in nanoseconds. A time-out of
  // 10,000 ms has to be added to the channel's clock as 10,000,000,000 ns.
  uint32_t tls_timeout_ms;
  struct zyl_channel_handler* handler;
  // Embedded, not allocated. While it is pending, the channel's task list and the event loop link
  // to this memory, so the enclosing struct must neither move nor be freed until the task has run
  // or been cancelled.
  struct zyl_channel_task timeout_task;
  // Lives as long as the handler's shared part; the channel gathers statistics from its handlers
  // periodically and resets them after each report.
  struct zyl_crt_statistics_tls stats;
};

void zyl_tls_channel_handler_shared_init(struct zyl_tls_channel_handler_shared* tls_handler_shared,
                                         struct zyl_channel_handler* handler,
                                         struct zyl_tls_connection_options* options);
void zyl_tls_channel_handler_shared_clean_up(struct zyl_tls_channel_handler_shared* tls_handler_shared);
void zyl_on_drive_tls_negotiation(struct zyl_tls_channel_handler_shared* tls_handler_shared);
// Carries the result of the negotiation in error_code, while zyl_on_drive_tls_negotiation above
// takes none and so belongs to the time before the result is known.
void zyl_on_tls_negotiation_completed(struct zyl_tls_channel_handler_shared* tls_handler_shared, int error_code);

// One TLS endpoint: the bound configuration, the transport callbacks, the
// record buffers, the negotiated state and the application's accessors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/qtl_cipher.h"
#include "crypto/qtl_dh.h"
#include "crypto/qtl_ecc_evp.h"
#include "crypto/qtl_hmac.h"
#include "crypto/qtl_pkey.h"
#include "stuffer/qtl_stuffer.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_extension_list.h"
#include "tls/qtl_kem_preferences.h"
#include "tls/qtl_kex.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_signature_algorithms.h"
#include "tls/qtl_x509_validator.h"
#include "utils/qtl_safety.h"

struct qtl_handshake_hashes;
struct qtl_prf_working_space;

enum qtl_mode { QTL_SERVER = 0, QTL_CLIENT = 1 };
enum qtl_blinding { QTL_BUILT_IN_BLINDING = 0, QTL_SELF_SERVICE_BLINDING = 1 };
enum qtl_record_status { QTL_ENCRYPTED = 0, QTL_PLAINTEXT = 1 };

typedef int (*qtl_send_fn)(void* io_context, const uint8_t* buf, uint32_t len);
typedef int (*qtl_recv_fn)(void* io_context, uint8_t* buf, uint32_t len);
typedef int (*qtl_secret_cb)(void* context, qtl_connection* conn, int secret_type, uint8_t* secret,
                             uint8_t secret_size);

#define QTL_TLS_SESSION_ID_MAX_LEN 32

// The early data a client offers, as the server's early-data callback sees it.
struct qtl_offered_early_data {
  qtl_connection* conn;
};
#define QTL_TLS_SECRET_LEN 48
#define QTL_TLS_RANDOM_DATA_LEN 32
#define QTL_TLS_FINISHED_LEN 48
#define QTL_MAX_SERVER_NAME 255
#define QTL_TLS_RECORD_HEADER_LENGTH 5
#define QTL_ALERT_LENGTH 2
#define QTL_TLS12_TICKET_SIZE_IN_BYTES 105
#define QTL_LARGE_RECORD_LENGTH 17413
#define QTL_DEFAULT_FRAGMENT_LENGTH 8087
#define QTL_TLS_MAXIMUM_FRAGMENT_LENGTH 16384
#define QTL_SMALL_FRAGMENT_LENGTH 1435
#define QTL_TLS_MAX_DYNAMIC_RECORD_THRESHOLD (8 * 1024 * 1024)
#define QTL_APPLICATION_DATA_MESSAGE 19
#define QTL_ONE_WEEK_IN_SEC 604800

// Nanoseconds on the configuration's monotonic clock at start.
struct qtl_timer {
  uint64_t time;
};

struct qtl_crypto_parameters {
  qtl_cipher_suite* cipher_suite;
  qtl_session_key client_key;
  qtl_session_key server_key;
  qtl_hmac_state client_record_mac;
  qtl_hmac_state server_record_mac;
  uint8_t client_sequence_number[8];
  uint8_t server_sequence_number[8];
  uint8_t client_implicit_iv[16];
  uint8_t server_implicit_iv[16];
  // TLS 1.2: the RSA premaster secret and the master secret; TLS 1.3: the
  // key schedule's extract and derive slots between steps.
  uint8_t rsa_premaster_secret[QTL_TLS_SECRET_LEN];
  uint8_t master_secret[QTL_TLS_SECRET_LEN];
  uint8_t client_random[QTL_TLS_RANDOM_DATA_LEN];
  uint8_t server_random[QTL_TLS_RANDOM_DATA_LEN];
  uint8_t client_app_secret[QTL_TLS_SECRET_LEN];
  uint8_t server_app_secret[QTL_TLS_SECRET_LEN];
};

struct qtl_kem_params {
  const qtl_kem_algorithm* kem;
  qtl_blob public_key;
  qtl_blob private_key;
  qtl_blob shared_secret;
};

struct qtl_kem_group_params {
  const qtl_kem_group* kem_group;
  qtl_ecc_evp_params ecc_params;
  qtl_kem_params kem_params;
};

#define QTL_ECC_PREFERENCES_MAX 4

struct qtl_kex_parameters {
  // By position in our preference lists: the groups the client listed too.
  const qtl_ecc_named_curve* mutual_curves[QTL_ECC_PREFERENCES_MAX];
  const qtl_kem_group* mutual_kem_groups[QTL_MAX_KEM_GROUPS];
  qtl_dh_params server_dh_params;
  qtl_ecc_evp_params server_ecc_params;
  qtl_ecc_evp_params client_ecc_params;
  qtl_kem_group_params server_kem_group_params;
  qtl_kem_group_params client_kem_group_params;
  qtl_kem_params kem_params;
};

struct qtl_handshake_parameters {
  qtl_pkey server_public_key;
  qtl_pkey client_public_key;
  qtl_blob client_cert_chain;
  const qtl_signature_scheme* conn_sig_scheme;
  const qtl_signature_scheme* client_cert_sig_scheme;
  // The key type of the client's certificate (ours as a client, the peer's
  // as a server) and the scheme lists of ClientHello and CertificateRequest.
  qtl_pkey_type client_cert_pkey_type;
  qtl_sig_scheme_list client_sig_hash_algs;
  qtl_sig_scheme_list server_sig_hash_algs;
  qtl_cert_chain_and_key* our_chain_and_key;
  qtl_cert_chain_and_key* exact_sni_matches[QTL_PKEY_TYPE_SENTINEL];
  qtl_cert_chain_and_key* wildcard_sni_matches[QTL_PKEY_TYPE_SENTINEL];
  uint8_t exact_sni_match_exists;
  uint8_t wildcard_sni_match_exists;
};

// State of an asynchronous private-key operation of the current message.
enum qtl_async_state { QTL_ASYNC_NOT_INVOKED = 0, QTL_ASYNC_INVOKING, QTL_ASYNC_INVOKED, QTL_ASYNC_COMPLETE };

struct qtl_handshake {
  qtl_stuffer io;
  qtl_handshake_hashes* hashes;
  // Indexed by qtl_hash_algorithm: whether the transcript keeps that hash.
  uint8_t required_hash_algs[QTL_HASH_SENTINEL];
  // Verify data (TLS 1.2 and older) or finished keys (TLS 1.3).
  uint8_t client_finished[QTL_TLS_FINISHED_LEN];
  uint8_t server_finished[QTL_TLS_FINISHED_LEN];
  uint32_t handshake_type;
  int32_t message_number;
  int32_t end_of_messages;
  uint32_t async_state;
  unsigned client_hello_received : 1;
  unsigned paused : 1;
  unsigned rsa_failed : 1;
};

// The received ClientHello: a copy of its body (client random zeroed), the
// parsed extension block and views of the suites and session id into it.
struct qtl_client_hello {
  qtl_stuffer raw_message;
  qtl_parsed_extensions_list extensions;
  qtl_blob cipher_suites;
  qtl_blob session_id;
  unsigned callback_invoked : 1;
  unsigned callback_blocked : 1;
  unsigned callback_done : 1;
  // Set once the callback has returned and the server goes on with its
  // decisions: the server-name acknowledgement is only taken from inside the
  // callback, and this tells the two apart.
  unsigned processed : 1;
};

struct qtl_socket_read_io_context;
struct qtl_socket_write_io_context;

struct qtl_connection {
  qtl_config* config;
  const qtl_security_policy* security_policy_override;
  void* context;
  qtl_secret_cb secret_cb;
  void* secret_cb_ctx;
  qtl_send_fn send_cb;
  qtl_recv_fn recv_cb;
  void* send_io_ctx;
  void* recv_io_ctx;

  unsigned corked_io : 1;
  unsigned client_session_resumed : 1;
  unsigned close_notify_queued : 1;
  unsigned secure_renegotiation : 1;
  unsigned npn_negotiated : 1;
  unsigned ipv6 : 1;
  unsigned server_name_used : 1;
  unsigned write_fd_broken : 1;

  int32_t mode;
  int32_t blinding;
  qtl_timer write_timer;
  uint64_t delay;

  uint8_t session_id[QTL_TLS_SESSION_ID_MAX_LEN];
  uint8_t session_id_len;
  uint8_t client_hello_version;
  uint8_t client_protocol_version;
  uint8_t server_protocol_version;
  uint8_t actual_protocol_version;
  // Set by the ServerHello (sent or received); from then on a record's
  // version must match.
  uint8_t actual_protocol_version_established;
  // Extensions by internal id (bit id % 8 of byte id / 8): the requests we
  // sent and the peer's requests we accepted.
  uint8_t extension_requests_sent[3];
  uint8_t extension_requests_received[3];

  qtl_crypto_parameters initial;
  qtl_crypto_parameters secure;
  qtl_crypto_parameters* client;
  qtl_crypto_parameters* server;

  qtl_kex_parameters kex_params;
  qtl_handshake_parameters handshake_params;
  qtl_psk_parameters psk_params;
  qtl_prf_working_space* prf_space;

  uint8_t client_cert_auth_type_overridden;
  qtl_cert_auth_type client_cert_auth_type;

  uint8_t header_in_data[QTL_TLS_RECORD_HEADER_LENGTH];
  qtl_stuffer header_in;
  qtl_stuffer in;
  qtl_stuffer out;
  qtl_record_status in_status;

  uint8_t alert_in_data[QTL_ALERT_LENGTH];
  qtl_stuffer alert_in;
  uint8_t reader_alert_out_data[QTL_ALERT_LENGTH];
  uint8_t writer_alert_out_data[QTL_ALERT_LENGTH];
  qtl_stuffer reader_alert_out;
  qtl_stuffer writer_alert_out;

  qtl_handshake handshake;
  uint16_t max_outgoing_fragment_length;
  uint32_t dynamic_record_resize_threshold;
  uint16_t dynamic_record_timeout_threshold;
  uint8_t negotiated_mfl_code;
  // OCSP stapling and certificate transparency as negotiated: the peer's
  // request (server) or answer (client).
  qtl_status_request_type status_type;
  qtl_ct_support_level ct_level_requested;
  uint64_t wire_bytes_in;
  uint64_t wire_bytes_out;
  int32_t closed;

  char server_name[QTL_MAX_SERVER_NAME + 1];
  char application_protocol[QTL_MAX_SERVER_NAME + 1];

  qtl_blob status_response;
  qtl_blob ct_response;
  qtl_blob our_quic_transport_parameters;
  qtl_blob peer_quic_transport_parameters;
  qtl_client_hello client_hello;
  qtl_x509_validator x509_validator;
  qtl_verify_host_fn verify_host_cb;
  void* verify_host_ctx;
  uint8_t verify_host_cb_overridden;

  int32_t session_ticket_status;
  qtl_blob client_ticket;
  uint32_t ticket_lifetime_hint;
  qtl_blob session_secret;
  uint8_t ticket_ext_data[QTL_TLS12_TICKET_SIZE_IN_BYTES];
  qtl_stuffer client_ticket_to_decrypt;
  uint16_t tickets_sent;
  uint32_t ticket_age_add;

  qtl_blob application_protocols_overridden;
  qtl_stuffer cookie_stuffer;

  unsigned managed_send_io : 1;
  unsigned managed_recv_io : 1;
  unsigned handshake_flag_2 : 1;
  unsigned handshake_flag_3 : 1;
  unsigned handshake_flag_4 : 1;
  unsigned psk_mode_overridden : 1;
  unsigned close_notify_received : 1;
  unsigned ems_negotiated : 1;
  unsigned ec_point_formats_received : 1;

  uint16_t tickets_to_send;
  qtl_blob server_early_data_context;
  // TLS 1.3 secrets that outlive the handshake's key schedule.
  uint8_t resumption_master_secret[QTL_TLS_SECRET_LEN];
  // Early data: 0 unknown, 1 requested, 2 not requested, 3 accepted, 4 rejected.
  uint8_t early_data_state;
  unsigned quic_enabled : 1;
  unsigned early_data_expected : 1;
  // The client's post-quantum KEM extension as the server received it (u16
  // ids; absent while its data is NULL) and the ClientKeyExchange message
  // the hybrid master secret covers.
  qtl_blob client_pq_kem_extension;
  qtl_blob kex_client_key_message;
  uint32_t server_keying_material_lifetime;

  // Record layer: the closing flag (an alert record went into the output
  // buffer), the in-use guards of sending and receiving, a KeyUpdate due,
  // the retry and dynamic-sizing state of sending, and early data counted.
  unsigned closing : 1;
  unsigned send_in_use : 1;
  unsigned recv_in_use : 1;
  unsigned key_update_pending : 1;
  unsigned server_max_early_data_size_overridden : 1;
  int64_t current_user_data_consumed;
  uint64_t active_application_bytes_consumed;
  uint64_t last_write_elapsed;
  uint64_t early_data_bytes;
  uint32_t server_max_early_data_size;
  // Handed to the early-data callback; its connection is set while a
  // decision is pending.
  qtl_offered_early_data offered_early_data;
};

// Digest handles of the four record-MAC states, kept across a wipe.
struct qtl_connection_prf_handles {
  qtl_hmac_evp_backup initial_client;
  qtl_hmac_evp_backup initial_server;
  qtl_hmac_evp_backup secure_client;
  qtl_hmac_evp_backup secure_server;
};

qtl_connection* qtl_connection_new(qtl_mode mode);
int qtl_connection_set_config(qtl_connection* conn, qtl_config* config);
int qtl_connection_wipe(qtl_connection* conn);
int qtl_connection_free(qtl_connection* conn);
int qtl_connection_free_handshake(qtl_connection* conn);
int qtl_connection_release_buffers(qtl_connection* conn);
int qtl_connection_wipe_all_keyshares(qtl_connection* conn);
int qtl_connection_set_ctx(qtl_connection* conn, void* ctx);
void* qtl_connection_get_ctx(qtl_connection* conn);

int qtl_connection_set_recv_cb(qtl_connection* conn, qtl_recv_fn recv);
int qtl_connection_set_send_cb(qtl_connection* conn, qtl_send_fn send);
int qtl_connection_set_recv_ctx(qtl_connection* conn, void* ctx);
int qtl_connection_set_send_ctx(qtl_connection* conn, void* ctx);
int qtl_connection_set_read_fd(qtl_connection* conn, int rfd);
int qtl_connection_set_write_fd(qtl_connection* conn, int wfd);
int qtl_connection_set_fd(qtl_connection* conn, int fd);
int qtl_connection_get_read_fd(qtl_connection* conn, int* readfd);
int qtl_connection_get_write_fd(qtl_connection* conn, int* writefd);
int qtl_connection_use_corked_io(qtl_connection* conn);
bool qtl_connection_is_managed_corked(const qtl_connection* conn);
int qtl_connection_recv_stuffer(qtl_stuffer* stuffer, qtl_connection* conn, uint32_t len);
int qtl_connection_send_stuffer(qtl_stuffer* stuffer, qtl_connection* conn, uint32_t len);
uint64_t qtl_connection_get_wire_bytes_in(qtl_connection* conn);
uint64_t qtl_connection_get_wire_bytes_out(qtl_connection* conn);

int qtl_connection_set_cipher_preferences(qtl_connection* conn, const char* version);
int qtl_connection_is_valid_for_cipher_preferences(qtl_connection* conn, const char* version);
int qtl_connection_set_client_auth_type(qtl_connection* conn, qtl_cert_auth_type client_cert_auth_type);
int qtl_set_server_name(qtl_connection* conn, const char* server_name);
int qtl_connection_server_name_extension_used(qtl_connection* conn);
int qtl_connection_set_verify_host_callback(qtl_connection* conn, qtl_verify_host_fn verify_host_fn, void* data);
int qtl_connection_set_max_fragment_length(qtl_connection* conn, uint16_t max_frag_length);
int qtl_connection_prefer_throughput(qtl_connection* conn);
int qtl_connection_prefer_low_latency(qtl_connection* conn);
int qtl_connection_set_dynamic_record_threshold(qtl_connection* conn, uint32_t resize_threshold,
                                                uint16_t timeout_threshold);
int qtl_connection_save_hmac_state(qtl_connection_prf_handles* handles, qtl_connection* conn);
int qtl_connection_restore_hmac_state(qtl_connection_prf_handles* handles, qtl_connection* conn);

int qtl_connection_get_security_policy(qtl_connection* conn, const qtl_security_policy** security_policy);
int qtl_connection_get_cipher_preferences(qtl_connection* conn, const qtl_cipher_preferences** cipher_preferences);
int qtl_connection_get_kem_preferences(qtl_connection* conn, const qtl_kem_preferences** kem_preferences);
int qtl_connection_get_signature_preferences(qtl_connection* conn,
                                             const qtl_signature_preferences** signature_preferences);
int qtl_connection_get_ecc_preferences(qtl_connection* conn, const qtl_ecc_preferences** ecc_preferences);
int qtl_connection_get_protocol_preferences(qtl_connection* conn, qtl_blob** protocol_preferences);
int qtl_connection_get_client_auth_type(qtl_connection* conn, qtl_cert_auth_type* client_cert_auth_type);
int qtl_connection_is_client_auth_enabled(qtl_connection* conn);
int qtl_connection_get_client_cert_chain(qtl_connection* conn, uint8_t** der_cert_chain_out,
                                         uint32_t* cert_chain_len);
const char* qtl_connection_get_cipher(qtl_connection* conn);
int qtl_connection_get_cipher_iana_value(qtl_connection* conn, uint8_t* first, uint8_t* second);
const char* qtl_connection_get_curve(qtl_connection* conn);
const char* qtl_connection_get_kem_name(qtl_connection* conn);
const char* qtl_connection_get_kem_group_name(qtl_connection* conn);
int qtl_connection_get_client_protocol_version(qtl_connection* conn);
int qtl_connection_get_server_protocol_version(qtl_connection* conn);
int qtl_connection_get_actual_protocol_version(qtl_connection* conn);
int qtl_connection_get_client_hello_version(qtl_connection* conn);
uint8_t qtl_connection_get_protocol_version(const qtl_connection* conn);
int qtl_connection_client_cert_used(qtl_connection* conn);
int qtl_connection_get_alert(qtl_connection* conn);
const char* qtl_get_server_name(qtl_connection* conn);
const char* qtl_get_application_protocol(qtl_connection* conn);
int qtl_connection_get_session_id_length(qtl_connection* conn);
int qtl_connection_get_session_id(qtl_connection* conn, uint8_t* session_id, size_t max_length);
const uint8_t* qtl_connection_get_ocsp_response(qtl_connection* conn, uint32_t* length);
const uint8_t* qtl_connection_get_sct_list(qtl_connection* conn, uint32_t* length);
qtl_cert_chain_and_key* qtl_connection_get_selected_cert(qtl_connection* conn);
int qtl_connection_get_peer_cert_chain(const qtl_connection* conn, qtl_cert_chain_and_key* cert_chain_and_key);
int qtl_connection_get_selected_digest_algorithm(qtl_connection* conn, uint8_t* chosen_alg);
int qtl_connection_get_selected_client_cert_digest_algorithm(qtl_connection* conn, uint8_t* chosen_alg);
int qtl_connection_get_selected_signature_algorithm(qtl_connection* conn, uint8_t* chosen_alg);
int qtl_connection_get_selected_client_cert_signature_algorithm(qtl_connection* conn, uint8_t* chosen_alg);

int qtl_connection_set_protocol_preferences(qtl_connection* conn, const char* const* protocols, int protocol_count);
int qtl_connection_append_protocol_preference(qtl_connection* conn, const uint8_t* protocol, uint8_t protocol_len);

int qtl_timer_start(qtl_config* config, qtl_timer* timer);
int qtl_timer_elapsed(qtl_config* config, qtl_timer* timer, uint64_t* nanoseconds);
int qtl_timer_reset(qtl_config* config, qtl_timer* timer, uint64_t* nanoseconds);

// Key material of the KEM records.
int qtl_kem_free(qtl_kem_params* kem_params);
int qtl_kem_group_free(qtl_kem_group_params* kem_group_params);

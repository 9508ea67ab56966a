// TLS configuration: what many connections share (policy, chains, trust
// store, session-resumption settings, callbacks), the static defaults and
// the session-ticket keys.
#pragma once

#include <cstdint>

#include "crypto/qtl_dh.h"
#include "crypto/qtl_pkey.h"
#include "tls/qtl_certificate.h"
#include "tls/qtl_security_policies.h"
#include "tls/qtl_x509_validator.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_map.h"
#include "utils/qtl_set.h"

struct qtl_connection;
struct qtl_config;
struct qtl_async_pkey_op;
struct qtl_offered_psk_list;
struct qtl_session_ticket;
struct qtl_offered_early_data;

typedef int (*qtl_clock_time_nanoseconds)(void* ctx, uint64_t* nanoseconds);
typedef int (*qtl_client_hello_fn)(qtl_connection* conn, void* ctx);
typedef int (*qtl_cache_store_callback)(qtl_connection* conn, void* ctx, uint64_t ttl_in_seconds, const void* key,
                                        uint64_t key_size, const void* value, uint64_t value_size);
typedef int (*qtl_cache_retrieve_callback)(qtl_connection* conn, void* ctx, const void* key, uint64_t key_size,
                                           void* value, uint64_t* value_size);
typedef int (*qtl_cache_delete_callback)(qtl_connection* conn, void* ctx, const void* key, uint64_t key_size);
typedef uint8_t (*qtl_verify_host_fn)(const char* host_name, size_t host_name_len, void* data);
typedef qtl_cert_chain_and_key* (*qtl_cert_tiebreak_callback)(qtl_cert_chain_and_key* cert1,
                                                              qtl_cert_chain_and_key* cert2, uint8_t* name,
                                                              uint32_t name_len);
typedef int (*qtl_async_pkey_fn)(qtl_connection* conn, qtl_async_pkey_op* op);
typedef int (*qtl_psk_selection_callback)(qtl_connection* conn, void* ctx, qtl_offered_psk_list* psk_list);
typedef int (*qtl_key_log_fn)(void* ctx, qtl_connection* conn, uint8_t* logline, size_t len);
typedef int (*qtl_session_ticket_fn)(qtl_connection* conn, void* ctx, qtl_session_ticket* ticket);
typedef int (*qtl_early_data_cb)(qtl_connection* conn, qtl_offered_early_data* early_data);

enum qtl_cert_auth_type { QTL_CERT_AUTH_NONE = 0, QTL_CERT_AUTH_REQUIRED = 1, QTL_CERT_AUTH_OPTIONAL = 2 };
enum qtl_status_request_type { QTL_STATUS_REQUEST_NONE = 0, QTL_STATUS_REQUEST_OCSP = 1 };
enum qtl_ct_support_level { QTL_CT_SUPPORT_NONE = 0, QTL_CT_SUPPORT_REQUEST = 1 };
// The setters refuse values outside these enumerations; a fixed type holds
// whatever a caller passes.
enum qtl_alert_behavior : int { QTL_ALERT_FAIL_ON_WARNINGS = 0, QTL_ALERT_IGNORE_WARNINGS = 1 };
enum qtl_client_hello_cb_mode : int { QTL_CLIENT_HELLO_CB_BLOCKING = 0, QTL_CLIENT_HELLO_CB_NONBLOCKING = 1 };
enum qtl_max_frag_len { QTL_TLS_MAX_FRAG_LEN_EXT_NONE = 0, QTL_TLS_MAX_FRAG_LEN_512 = 1,
                        QTL_TLS_MAX_FRAG_LEN_1024 = 2, QTL_TLS_MAX_FRAG_LEN_2048 = 3, QTL_TLS_MAX_FRAG_LEN_4096 = 4 };
enum qtl_psk_mode { QTL_PSK_MODE_RESUMPTION = 0, QTL_PSK_MODE_EXTERNAL = 1 };
enum qtl_async_pkey_validation_mode : int { QTL_ASYNC_PKEY_VALIDATION_FAST = 0, QTL_ASYNC_PKEY_VALIDATION_STRICT = 1 };

// Extension numbers stored with a configuration's default chain.
#define QTL_EXTENSION_OCSP_STAPLING 5
#define QTL_EXTENSION_CERTIFICATE_TRANSPARENCY 18

// One chain per private-key type.
struct qtl_auth_method_cert_chains {
  qtl_cert_chain_and_key* certs[QTL_PKEY_TYPE_SENTINEL];
};

#define QTL_TICKET_KEY_NAME_LEN 16
#define QTL_AES256_GCM_KEY_LEN 32
#define QTL_TICKET_AAD_IMPLICIT_LEN 12
#define QTL_MAX_TICKET_KEYS 48
#define QTL_MAX_TICKET_KEY_HASHES 500
#define QTL_TICKET_KEY_HASH_LEN 20

struct qtl_ticket_key {
  uint8_t key_name[QTL_TICKET_KEY_NAME_LEN];
  uint8_t aes_key[QTL_AES256_GCM_KEY_LEN];
  uint8_t implicit_aad[QTL_TICKET_AAD_IMPLICIT_LEN];
  uint64_t intro_timestamp;
};

struct qtl_config {
  unsigned owns_cert_chains : 1;
  unsigned explicit_default_certs : 1;
  unsigned session_tickets_enabled : 1;
  unsigned session_cache_enabled : 1;
  unsigned accept_max_fragment_length : 1;
  unsigned check_stapled_ocsp : 1;
  unsigned x509_validation_disabled : 1;
  unsigned max_cert_chain_depth_set : 1;
  unsigned quic_enabled : 1;
  unsigned cert_req_dss_legacy_compat : 1;
  unsigned rsa_cert_configured : 1;
  unsigned cert_without_private_key : 1;

  qtl_dh_params* dh_params;
  qtl_map* cert_map_by_name;
  qtl_auth_method_cert_chains default_certs;
  qtl_blob application_protocols;
  qtl_status_request_type status_request_type;
  qtl_clock_time_nanoseconds wall_clock;
  qtl_clock_time_nanoseconds monotonic_clock;
  const qtl_security_policy* security_policy;
  void* wall_clock_ctx;
  void* monotonic_clock_ctx;
  qtl_client_hello_fn client_hello_cb;
  qtl_client_hello_cb_mode client_hello_cb_mode;
  void* client_hello_cb_ctx;
  uint64_t session_state_lifetime_ns;
  qtl_set* ticket_keys;
  qtl_set* ticket_key_hashes;
  uint64_t ticket_encrypt_decrypt_lifetime_ns;
  uint64_t ticket_decrypt_lifetime_ns;
  qtl_cache_store_callback cache_store_cb;
  void* cache_store_ctx;
  qtl_cache_retrieve_callback cache_retrieve_cb;
  void* cache_retrieve_ctx;
  qtl_cache_delete_callback cache_delete_cb;
  void* cache_delete_ctx;
  qtl_ct_support_level ct_support_level;
  qtl_cert_auth_type client_cert_auth_type;
  qtl_alert_behavior alert_behavior;
  qtl_verify_host_fn verify_host_cb;
  void* verify_host_ctx;
  qtl_cert_tiebreak_callback cert_tiebreak_cb;
  uint8_t max_fragment_length_code;
  uint8_t initial_tickets_to_send;
  qtl_x509_trust_store trust_store;
  uint16_t max_cert_chain_depth;
  qtl_async_pkey_fn async_pkey_cb;
  qtl_psk_selection_callback psk_selection_cb;
  void* psk_selection_ctx;
  qtl_key_log_fn key_log_cb;
  void* key_log_ctx;
  qtl_session_ticket_fn session_ticket_cb;
  void* session_ticket_ctx;
  qtl_early_data_cb early_data_cb;
  uint32_t server_max_early_data_size;
  qtl_psk_mode psk_mode;
  qtl_async_pkey_validation_mode async_pkey_validation_mode;

  // Every chain qtl_config_add_cert_chain_and_key made, freed at clean-up.
  qtl_array* owned_cert_chains;
};

qtl_config* qtl_config_new();
int qtl_config_free(qtl_config* config);
int qtl_config_cleanup(qtl_config* config);
int qtl_config_set_cipher_preferences(qtl_config* config, const char* version);
int qtl_config_get_client_auth_type(qtl_config* config, qtl_cert_auth_type* client_auth_type);
int qtl_config_set_client_auth_type(qtl_config* config, qtl_cert_auth_type client_auth_type);
int qtl_config_set_ct_support_level(qtl_config* config, qtl_ct_support_level level);
int qtl_config_set_alert_behavior(qtl_config* config, qtl_alert_behavior alert_behavior);
int qtl_config_set_verify_host_callback(qtl_config* config, qtl_verify_host_fn verify_host, void* data);
int qtl_config_set_check_stapled_ocsp_response(qtl_config* config, uint8_t check_ocsp);
int qtl_config_disable_x509_verification(qtl_config* config);
int qtl_config_set_max_cert_chain_depth(qtl_config* config, uint16_t max_depth);
int qtl_config_set_status_request_type(qtl_config* config, qtl_status_request_type type);
int qtl_config_wipe_trust_store(qtl_config* config);
int qtl_config_add_pem_to_trust_store(qtl_config* config, const char* pem);
int qtl_config_set_verification_ca_location(qtl_config* config, const char* ca_pem_filename, const char* ca_dir);
int qtl_config_add_cert_chain_and_key(qtl_config* config, const char* cert_chain_pem, const char* private_key_pem);
int qtl_config_add_cert_chain_and_key_to_store(qtl_config* config, qtl_cert_chain_and_key* cert_key_pair);
int qtl_config_set_async_pkey_callback(qtl_config* config, qtl_async_pkey_fn fn);
int qtl_config_clear_default_certificates(qtl_config* config);
int qtl_config_set_cert_chain_and_key_defaults(qtl_config* config, qtl_cert_chain_and_key** cert_key_pairs,
                                               uint32_t num_cert_key_pairs);
int qtl_config_add_dhparams(qtl_config* config, const char* dhparams_pem);
int qtl_config_set_wall_clock(qtl_config* config, qtl_clock_time_nanoseconds clock_fn, void* ctx);
int qtl_config_set_monotonic_clock(qtl_config* config, qtl_clock_time_nanoseconds clock_fn, void* ctx);
int qtl_config_set_cache_store_callback(qtl_config* config, qtl_cache_store_callback cache_store_callback,
                                        void* data);
int qtl_config_set_cache_retrieve_callback(qtl_config* config, qtl_cache_retrieve_callback cache_retrieve_callback,
                                           void* data);
int qtl_config_set_cache_delete_callback(qtl_config* config, qtl_cache_delete_callback cache_delete_callback,
                                         void* data);
int qtl_config_set_extension_data(qtl_config* config, uint16_t type, const uint8_t* data, uint32_t length);
int qtl_config_set_client_hello_cb(qtl_config* config, qtl_client_hello_fn client_hello_cb, void* ctx);
int qtl_config_set_client_hello_cb_mode(qtl_config* config, qtl_client_hello_cb_mode cb_mode);
int qtl_config_send_max_fragment_length(qtl_config* config, qtl_max_frag_len mfl_code);
int qtl_config_accept_max_fragment_length(qtl_config* config);
int qtl_config_set_session_state_lifetime(qtl_config* config, uint64_t lifetime_in_secs);
int qtl_config_set_session_tickets_onoff(qtl_config* config, uint8_t enabled);
int qtl_config_set_session_cache_onoff(qtl_config* config, uint8_t enabled);
int qtl_config_set_ticket_encrypt_decrypt_key_lifetime(qtl_config* config, uint64_t lifetime_in_secs);
int qtl_config_set_ticket_decrypt_key_lifetime(qtl_config* config, uint64_t lifetime_in_secs);
int qtl_config_add_ticket_crypto_key(qtl_config* config, const uint8_t* name, uint32_t name_len, uint8_t* key,
                                     uint32_t key_len, uint64_t intro_time_in_seconds_from_epoch);
int qtl_config_set_cert_tiebreak_callback(qtl_config* config, qtl_cert_tiebreak_callback cert_tiebreak_cb);
qtl_cert_chain_and_key* qtl_config_get_single_default_cert(qtl_config* config);
int qtl_config_get_num_default_certs(qtl_config* config);
int qtl_config_enable_cert_req_dss_legacy_compat(qtl_config* config);
int qtl_config_set_psk_selection_callback(qtl_config* config, qtl_psk_selection_callback cb, void* context);
int qtl_config_set_key_log_cb(qtl_config* config, qtl_key_log_fn callback, void* ctx);
int qtl_config_set_async_pkey_validation_mode(qtl_config* config, qtl_async_pkey_validation_mode mode);
int qtl_config_set_unsafe_for_testing(qtl_config* config);
qtl_config* qtl_fetch_default_config();
int qtl_config_defaults_init();
void qtl_wipe_static_configs();
int qtl_config_init_session_ticket_keys(qtl_config* config);
int qtl_config_free_session_ticket_keys(qtl_config* config);
uint8_t qtl_default_verify_host(const char* host_name, size_t len, void* data);

// Application-protocol lists in wire form.
int qtl_config_set_protocol_preferences(qtl_config* config, const char* const* protocols, int protocol_count);
int qtl_config_append_protocol_preference(qtl_config* config, const uint8_t* protocol, uint8_t protocol_len);
qtl_result qtl_protocol_preferences_set(qtl_blob* application_protocols, const char* const* protocols,
                                        int protocol_count);
qtl_result qtl_protocol_preferences_append(qtl_blob* application_protocols, const uint8_t* protocol,
                                           uint8_t protocol_len);
qtl_result qtl_protocol_preferences_read(qtl_stuffer* protocol_preferences, qtl_blob* protocol);
qtl_result qtl_protocol_preferences_contain(const qtl_blob* protocol_preferences, const qtl_blob* protocol,
                                            bool* contains);

// Ticket keys: lookup by name (an expired key found is dropped), expiry.
qtl_ticket_key* qtl_find_ticket_key(qtl_config* config, const uint8_t name[QTL_TICKET_KEY_NAME_LEN]);
int qtl_config_wipe_expired_ticket_crypto_keys(qtl_config* config, int8_t expired_key_index);
int qtl_config_store_ticket_key(qtl_config* config, qtl_ticket_key* key);
int qtl_config_wall_clock(qtl_config* config, uint64_t* output);
int qtl_config_monotonic_clock(qtl_config* config, uint64_t* output);

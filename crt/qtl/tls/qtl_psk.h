// Pre-shared keys of a connection: the records that creation, wipe and
// release of a connection look after.
#pragma once

#include <cstdint>

#include "crypto/qtl_hmac.h"
#include "crypto/qtl_tls13_key_schedule.h"
#include "utils/qtl_array.h"
#include "utils/qtl_blob.h"

struct qtl_cipher_suite;

enum qtl_psk_key_exchange_mode { QTL_PSK_KE_UNKNOWN = 0, QTL_PSK_KE = 1, QTL_PSK_DHE_KE = 2 };

struct qtl_early_data_config {
  uint32_t max_early_data_size;
  uint8_t protocol_version;
  const qtl_cipher_suite* cipher_suite;
  qtl_blob application_protocol;
  qtl_blob context;
};

struct qtl_psk {
  qtl_psk_type type;
  qtl_blob identity;
  qtl_blob secret;
  qtl_hmac_algorithm hmac_alg;
  uint32_t ticket_age_add;
  uint64_t ticket_issue_time;
  qtl_blob early_secret;
  qtl_early_data_config early_data_config;
  uint64_t keying_material_expiration;
};

struct qtl_psk_parameters {
  qtl_psk_type type;
  qtl_array psk_list;  // of qtl_psk, by value
  uint16_t binder_list_size;
  uint16_t chosen_psk_wire_index;
  qtl_psk* chosen_psk;
  qtl_psk_key_exchange_mode psk_ke_mode;
};

qtl_result qtl_psk_init(qtl_psk* psk, qtl_psk_type type);
qtl_result qtl_psk_wipe(qtl_psk* psk);
qtl_result qtl_psk_parameters_init(qtl_psk_parameters* params);
qtl_result qtl_psk_parameters_wipe(qtl_psk_parameters* params);
// Frees the secret and early secret of every key in the list.
qtl_result qtl_psk_parameters_wipe_secrets(qtl_psk_parameters* params);

struct qtl_config;
struct qtl_connection;
struct qtl_offered_psk;
struct qtl_stuffer;

enum qtl_psk_hmac { QTL_PSK_HMAC_SHA256 = 0, QTL_PSK_HMAC_SHA384 = 1 };

// PSK objects.
qtl_psk* qtl_external_psk_new();
int qtl_psk_free(qtl_psk** psk);
int qtl_psk_set_identity(qtl_psk* psk, const uint8_t* identity, uint16_t size);
int qtl_psk_set_secret(qtl_psk* psk, const uint8_t* secret, uint16_t size);
int qtl_psk_set_hmac(qtl_psk* psk, int hmac);
qtl_result qtl_psk_clone(qtl_psk* new_psk, const qtl_psk* original);

// The PSK list of a connection.
qtl_result qtl_psk_parameters_offered_psks_size(qtl_psk_parameters* params, uint32_t* size);
qtl_result qtl_connection_set_psk_type(qtl_connection* conn, qtl_psk_type type);
int qtl_connection_append_psk(qtl_connection* conn, const qtl_psk* psk);
int qtl_config_set_psk_mode(qtl_config* config, int mode);
int qtl_connection_set_psk_mode(qtl_connection* conn, int mode);
// Whether this ClientHello offers the PSK: after a HelloRetryRequest only
// those of the chosen suite's hash are offered again.
bool qtl_psk_is_offered(qtl_connection* conn, const qtl_psk* psk);

// Offered identities (server side).
qtl_offered_psk* qtl_offered_psk_new();
int qtl_offered_psk_free(qtl_offered_psk** psk);
int qtl_offered_psk_get_identity(qtl_offered_psk* psk, uint8_t** identity, uint16_t* size);

// Binders (RFC 8446 section 4.2.11.2).
int qtl_psk_calculate_binder_hash(qtl_connection* conn, qtl_hmac_algorithm alg, const qtl_blob* partial_client_hello,
                                  qtl_blob* binder_hash);
int qtl_psk_calculate_binder(qtl_psk* psk, const qtl_blob* binder_hash, qtl_blob* binder);
qtl_result qtl_psk_write_binder_list(qtl_connection* conn, const qtl_blob* partial_client_hello, qtl_stuffer* out);

// The identity the handshake settled on.
int qtl_connection_get_negotiated_psk_identity_length(qtl_connection* conn, uint16_t* length);
int qtl_connection_get_negotiated_psk_identity(qtl_connection* conn, uint8_t* identity, uint16_t max_length);

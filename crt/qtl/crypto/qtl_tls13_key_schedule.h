// The TLS 1.3 key schedule (RFC 8446 section 7.1): one record per derivation
// sequence, turned forward by one function per step.
#pragma once

#include <cstdint>

#include "crypto/qtl_hkdf.h"

#define QTL_TLS13_SECRET_MAX_LEN 48

typedef enum { QTL_TLS13_MODE_SERVER = 0, QTL_TLS13_MODE_CLIENT = 1 } qtl_tls13_mode;

// PSK types as the binder key tells them apart (the pre-shared keys' type).
enum qtl_psk_type { QTL_PSK_TYPE_RESUMPTION = 0, QTL_PSK_TYPE_EXTERNAL = 1 };
typedef qtl_psk_type qtl_tls13_psk_type;

struct qtl_tls13_keys {
  qtl_hmac_algorithm hmac_algorithm;
  qtl_hash_algorithm hash_algorithm;
  uint8_t size;
  qtl_blob extract_secret;
  qtl_blob derive_secret;
  uint8_t extract_secret_bytes[QTL_TLS13_SECRET_MAX_LEN];
  uint8_t derive_secret_bytes[QTL_TLS13_SECRET_MAX_LEN];
  qtl_hmac_state hmac;
};

int qtl_tls13_keys_init(qtl_tls13_keys* keys, qtl_hmac_algorithm alg);
int qtl_tls13_keys_free(qtl_tls13_keys* keys);

// The PSK record lives with the pre-shared keys; the schedule needs only its
// type and secret (binder key) or its stored early secret (early secret).
// The binder key and the early secret take the PSK's type and secrets rather
// than the PSK itself: the PSK record (tls/qtl_psk.h) is built on this header,
// so the key schedule cannot see it. Callers pass the fields of one PSK.
int qtl_tls13_derive_binder_key(qtl_tls13_keys* keys, qtl_tls13_psk_type psk_type, const qtl_blob* psk_secret);
int qtl_tls13_derive_early_secret(qtl_tls13_keys* keys, const qtl_blob* psk_early_secret_or_null);
int qtl_tls13_derive_early_traffic_secret(qtl_tls13_keys* keys, qtl_hash_state* client_hello_hash,
                                          qtl_blob* secret);
int qtl_tls13_extract_handshake_secret(qtl_tls13_keys* keys, const qtl_blob* shared_secret);
int qtl_tls13_derive_handshake_traffic_secret(qtl_tls13_keys* keys, qtl_hash_state* server_hello_hash,
                                              qtl_blob* secret, qtl_tls13_mode mode);
int qtl_tls13_extract_master_secret(qtl_tls13_keys* keys);
int qtl_tls13_derive_application_secret(qtl_tls13_keys* keys, qtl_hash_state* hashes, qtl_blob* secret,
                                        qtl_tls13_mode mode);
int qtl_tls13_derive_resumption_master_secret(qtl_tls13_keys* keys, qtl_hash_state* hashes, qtl_blob* secret);
int qtl_tls13_derive_traffic_keys(qtl_tls13_keys* keys, const qtl_blob* secret, qtl_blob* key, qtl_blob* iv);
int qtl_tls13_derive_finished_key(qtl_tls13_keys* keys, const qtl_blob* secret, qtl_blob* finished_key);
int qtl_tls13_calculate_finished_mac(qtl_tls13_keys* keys, const qtl_blob* finished_key, qtl_hash_state* hash_state,
                                     qtl_blob* finished_verify);
int qtl_tls13_update_application_traffic_secret(qtl_tls13_keys* keys, const qtl_blob* old_secret,
                                                qtl_blob* new_secret);
qtl_result qtl_tls13_derive_session_ticket_secret(qtl_tls13_keys* keys, const qtl_blob* resumption_secret,
                                                  const qtl_blob* ticket_nonce, qtl_blob* secret);

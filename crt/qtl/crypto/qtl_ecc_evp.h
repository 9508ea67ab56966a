// Elliptic-curve Diffie-Hellman for the handshake over libcrypto's EVP keys:
// the supported curves, ephemeral keys, shared secrets and RFC 8422 wire forms.
#pragma once

#include <openssl/types.h>

#include <cstdint>

#include "stuffer/qtl_stuffer.h"

#define QTL_ECC_CURVE_TYPE_NAMED 3

struct qtl_ecc_named_curve;
typedef int (*qtl_ecc_key_generator)(const qtl_ecc_named_curve* curve, EVP_PKEY** out);

// One constant record per curve: IANA id, libcrypto id, name, share size and
// key generator. It carries the name the TLS layer gives it (its groups,
// preference lists and key shares point at it), rather than the shorter
// qtl_ecc_curve of the key operations alone; the two describe the same
// fields in the same order, and one type for the record that the handshake,
// the preference lists and these operations all share means a curve pointer
// handed from one to another can never be read as a different layout.
struct qtl_ecc_named_curve {
  uint16_t iana_id;
  int libcrypto_nid;
  const char* name;
  uint8_t share_size;
  qtl_ecc_key_generator generate_key;
};

struct qtl_ecc_evp_params {
  const qtl_ecc_named_curve* negotiated_curve;
  EVP_PKEY* evp_pkey;
};

// Server ECDHE parameters as received; both blobs point into the message.
struct qtl_ecdhe_raw_server_params {
  qtl_blob point_blob;
  qtl_blob curve_blob;
};

extern const qtl_ecc_named_curve qtl_ecc_curve_secp256r1;
extern const qtl_ecc_named_curve qtl_ecc_curve_secp384r1;
extern const qtl_ecc_named_curve qtl_ecc_curve_x25519;
extern const qtl_ecc_named_curve qtl_ecc_curve_secp521r1;
// The library's order of preference.
extern const qtl_ecc_named_curve* const qtl_all_supported_curves_list[];
extern const uint32_t qtl_all_supported_curves_list_len;

bool qtl_is_evp_apis_supported();
int qtl_ecc_evp_generate_ephemeral_key(qtl_ecc_evp_params* params);
int qtl_ecc_evp_compute_shared_secret_from_params(qtl_ecc_evp_params* own, qtl_ecc_evp_params* peer,
                                                  qtl_blob* shared_key);
int qtl_ecc_evp_compute_shared_secret_as_server(qtl_ecc_evp_params* server, qtl_stuffer* client_key_exchange,
                                                qtl_blob* shared_key);
int qtl_ecc_evp_compute_shared_secret_as_client(qtl_ecc_evp_params* server, qtl_stuffer* client_key_exchange,
                                                qtl_blob* shared_key);
int qtl_ecc_evp_read_params(qtl_stuffer* in, qtl_blob* data_to_verify, qtl_ecdhe_raw_server_params* raw);
int qtl_ecc_evp_parse_params(qtl_ecdhe_raw_server_params* raw, qtl_ecc_evp_params* params);
int qtl_ecc_evp_read_params_point(qtl_stuffer* in, int point_size, qtl_blob* point_blob);
int qtl_ecc_evp_parse_params_point(qtl_blob* point_blob, qtl_ecc_evp_params* params);
int qtl_ecc_evp_write_params_point(qtl_ecc_evp_params* params, qtl_stuffer* out);
int qtl_ecc_evp_write_params(qtl_ecc_evp_params* params, qtl_stuffer* out, qtl_blob* written);
int qtl_ecc_evp_find_supported_curve(qtl_blob* iana_ids, const qtl_ecc_named_curve** found);
int qtl_ecc_evp_params_free(qtl_ecc_evp_params* params);

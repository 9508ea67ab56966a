// Finite-field Diffie-Hellman for TLS 1.2 DHE, over libcrypto's DH objects.
// Every group must have a prime of at least 2048 bits.
#pragma once

#include <openssl/types.h>

#include "stuffer/qtl_stuffer.h"

#define QTL_DH_MIN_P_BYTES 256

struct qtl_dh_params {
  DH* dh;
};

int qtl_pkcs3_to_dh_params(qtl_dh_params* params, qtl_blob* pkcs3);
int qtl_dh_p_g_Ys_to_dh_params(qtl_dh_params* params, qtl_blob* p, qtl_blob* g, qtl_blob* Ys);
int qtl_dh_params_to_p_g_Ys(qtl_dh_params* params, qtl_stuffer* out, qtl_blob* output);
int qtl_dh_generate_ephemeral_key(qtl_dh_params* params);
int qtl_dh_compute_shared_secret_as_client(qtl_dh_params* server_params, qtl_stuffer* Yc_out,
                                           qtl_blob* shared_key);
int qtl_dh_compute_shared_secret_as_server(qtl_dh_params* server_params, qtl_stuffer* Yc_in,
                                           qtl_blob* shared_key);
int qtl_dh_params_copy(qtl_dh_params* from, qtl_dh_params* to);
int qtl_dh_params_check(qtl_dh_params* params);
int qtl_dh_params_free(qtl_dh_params* params);

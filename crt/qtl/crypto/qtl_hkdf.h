// HKDF (RFC 5869) and the TLS 1.3 HKDF-Expand-Label over the library's HMAC.
#pragma once

#include "crypto/qtl_hmac.h"
#include "utils/qtl_blob.h"

// Longest label after the "tls13 " prefix.
#define QTL_MAX_HKDF_LABEL_LEN 12

int qtl_hkdf_extract(qtl_hmac_state* hmac, qtl_hmac_algorithm alg, const qtl_blob* salt, const qtl_blob* key,
                     qtl_blob* pseudo_rand_key);
int qtl_hkdf(qtl_hmac_state* hmac, qtl_hmac_algorithm alg, const qtl_blob* salt, const qtl_blob* key,
             const qtl_blob* info, qtl_blob* output);
int qtl_hkdf_expand_label(qtl_hmac_state* hmac, qtl_hmac_algorithm alg, const qtl_blob* secret,
                          const qtl_blob* label, const qtl_blob* context, qtl_blob* output);
// The RFC 5869 expansion alone; fills the whole output blob.
int qtl_hkdf_expand(qtl_hmac_state* hmac, qtl_hmac_algorithm alg, const qtl_blob* pseudo_rand_key,
                    const qtl_blob* info, qtl_blob* output);

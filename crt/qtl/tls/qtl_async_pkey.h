// Private-key operations of the handshake, run at once with the configured key
// or handed to the application's callback and resumed when it applies the result.
#pragma once

#include <cstdint>

#include "crypto/qtl_hash.h"
#include "crypto/qtl_pkey.h"
#include "utils/qtl_blob.h"

struct qtl_connection;
struct qtl_async_pkey_op;

enum qtl_async_pkey_op_type { QTL_ASYNC_DECRYPT = 0, QTL_ASYNC_SIGN = 1 };

typedef int (*qtl_async_pkey_decrypt_complete)(qtl_connection* conn, bool rsa_failed, qtl_blob* decrypted);
typedef int (*qtl_async_pkey_sign_complete)(qtl_connection* conn, qtl_blob* signature);

// Used by the handshake.
int qtl_async_pkey_decrypt(qtl_connection* conn, qtl_blob* encrypted, qtl_blob* init_decrypted,
                           qtl_async_pkey_decrypt_complete on_complete);
int qtl_async_pkey_sign(qtl_connection* conn, qtl_signature_algorithm sig_alg, qtl_hash_state* digest,
                        qtl_async_pkey_sign_complete on_complete);

// Offered to the application.
int qtl_async_pkey_op_perform(qtl_async_pkey_op* op, qtl_pkey* key);
int qtl_async_pkey_op_apply(qtl_async_pkey_op* op, qtl_connection* conn);
int qtl_async_pkey_op_free(qtl_async_pkey_op* op);
int qtl_async_pkey_op_set_validation_mode(qtl_async_pkey_op* op, int mode);
int qtl_async_pkey_op_get_op_type(qtl_async_pkey_op* op, qtl_async_pkey_op_type* type);
int qtl_async_pkey_op_get_input_size(qtl_async_pkey_op* op, uint32_t* data_len);
int qtl_async_pkey_op_get_input(qtl_async_pkey_op* op, uint8_t* data, uint32_t data_len);
int qtl_async_pkey_op_set_output(qtl_async_pkey_op* op, const uint8_t* data, uint32_t data_len);

// Asynchronous private-key operations: one record per decryption or
// signature, its six steps per type, and the state the handshake keeps.
#include "tls/qtl_async_pkey.h"

#include <cstring>

#include "tls/qtl_certificate.h"
#include "tls/qtl_connection.h"

namespace {

// The continuation lives with each type's data: a decryption's and a
// signature's take different arguments, so one field could hold either only
// through a cast.
struct DecryptData {
  qtl_async_pkey_decrypt_complete on_complete;
  // The operation's own copy, since the caller's buffer need not outlive the blocked handshake.
  qtl_blob encrypted;
  // Starts as a copy of the caller's init_decrypted and is then filled by perform or replaced by
  // set_output.
  qtl_blob decrypted;
  // Stays false when the application supplies the output itself, because only the perform step
  // sets it.
  bool rsa_failed;
};

struct SignData {
  qtl_async_pkey_sign_complete on_complete;
  qtl_hash_state digest;
  qtl_signature_algorithm sig_alg;
  // Empty until perform or set_output fills it.
  qtl_blob signature;
};

}  // namespace

// The type says which union member is in use, and it must not change after creation. An operation
// goes from new to complete, through perform or set_output, and then to applied.
struct qtl_async_pkey_op {
  qtl_async_pkey_op_type type;
  qtl_connection* conn;
  int validation_mode;
  unsigned complete : 1;
  unsigned applied : 1;
  union {
    DecryptData decrypt;
    SignData sign;
  } op;
};

namespace {

// The steps that differ by type. They trust the public functions below to have checked the
// operation, its state and their pointer arguments.
struct OpSteps {
  int (*perform)(qtl_async_pkey_op* op, qtl_pkey* key);
  int (*apply)(qtl_async_pkey_op* op, qtl_connection* conn);
  int (*get_input_size)(qtl_async_pkey_op* op, uint32_t* size);
  int (*get_input)(qtl_async_pkey_op* op, uint8_t* data, uint32_t len);
  int (*set_output)(qtl_async_pkey_op* op, const uint8_t* data, uint32_t len);
  int (*free)(qtl_async_pkey_op* op);
};

qtl_pkey* ChosenKey(qtl_connection* conn) {
  qtl_cert_chain_and_key* chain = conn->handshake_params.our_chain_and_key;
  return chain != nullptr ? chain->private_key : nullptr;
}

int qtl_async_pkey_decrypt_perform(qtl_async_pkey_op* op, qtl_pkey* key) {
  DecryptData& d = op->op.decrypt;
  // A failed decryption is the continuation's business, never this step's.
  d.rsa_failed = qtl_pkey_decrypt(key, &d.encrypted, &d.decrypted) != 0;
  return 0;
}

int qtl_async_pkey_decrypt_apply(qtl_async_pkey_op* op, qtl_connection* conn) {
  DecryptData& d = op->op.decrypt;
  return d.on_complete(conn, d.rsa_failed, &d.decrypted);
}

int qtl_async_pkey_get_input_size_decrypt(qtl_async_pkey_op* op, uint32_t* size) {
  *size = op->op.decrypt.encrypted.size;
  return 0;
}

int qtl_async_pkey_get_input_decrypt(qtl_async_pkey_op* op, uint8_t* data, uint32_t len) {
  const qtl_blob& in = op->op.decrypt.encrypted;
  // The buffer may be larger than the input; only the size reported by get_input_size is written.
  QTL_ENSURE(len >= in.size, QTL_ERR_SAFETY);
  // The guard matters because memcpy must not be given a null pointer, even for zero bytes, and an
  // empty blob may hold one.
  if (in.size > 0) memcpy(data, in.data, in.size);
  return 0;
}

int qtl_async_pkey_op_set_output_decrypt(qtl_async_pkey_op* op, const uint8_t* data, uint32_t len) {
  qtl_blob& out = op->op.decrypt.decrypted;
  // Replaces the initial content completely, including its length, with what the application
  // computed.
  QTL_TRY(qtl_realloc(&out, len));
  if (len > 0) memcpy(out.data, data, len);
  return 0;
}

int qtl_async_pkey_decrypt_free(qtl_async_pkey_op* op) {
  // Zeroed before release, because the decrypted data is key material for the connection.
  QTL_TRY(qtl_blob_zeroize_free(&op->op.decrypt.decrypted));
  return qtl_blob_zeroize_free(&op->op.decrypt.encrypted);
}

int qtl_async_pkey_sign_perform(qtl_async_pkey_op* op, qtl_pkey* key) {
  QTL_ENSURE_REF(op->conn);
  QTL_ENSURE_REF(op->conn->config);
  SignData& s = op->op.sign;
  uint32_t size = 0;
  QTL_TRY(qtl_pkey_size(key, &size));
  // Room for the largest signature this key can give.
  QTL_TRY(qtl_realloc(&s.signature, size));
  if (op->validation_mode == 1) {
    // The digest stays usable for the check at apply.
    qtl_hash_state copy{};
    QTL_TRY(qtl_hash_new(&copy));
    int rc = qtl_hash_copy(&copy, &s.digest);
    if (rc == 0) rc = qtl_pkey_sign(key, s.sig_alg, &copy, &s.signature);
    qtl_hash_free(&copy);
    return rc;
  }
  // Without validation, nothing needs the digest again, so the operation's own state can be used
  // up by signing.
  return qtl_pkey_sign(key, s.sig_alg, &s.digest, &s.signature);
}

int qtl_async_pkey_verify_signature(qtl_async_pkey_op* op, qtl_connection* conn) {
  // The check uses the public key from the first certificate of our own chain, the one the peer
  // will use. A signature made with a different private key therefore fails here and not at the
  // peer.
  qtl_cert_chain_and_key* chain = conn->handshake_params.our_chain_and_key;
  QTL_ENSURE_REF(chain);
  QTL_ENSURE_REF(chain->cert_chain);
  QTL_ENSURE_REF(chain->cert_chain->head);
  qtl_pkey public_key{};
  QTL_TRY(qtl_pkey_zero_init(&public_key));
  qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
  int rc = qtl_asn1der_to_public_key_and_type(&public_key, &type, &chain->cert_chain->head->raw);
  // A failed check is recorded in rc and does not return at once, so that the public key is freed
  // on both paths.
  if (rc == 0 && qtl_pkey_verify(&public_key, op->op.sign.sig_alg, &op->op.sign.digest, &op->op.sign.signature) != 0) {
    QTL_RAISE(QTL_ERR_VERIFY_SIGNATURE);
    rc = -1;
  }
  qtl_pkey_free(&public_key);
  return rc;
}

int qtl_async_pkey_sign_apply(qtl_async_pkey_op* op, qtl_connection* conn) {
  // Verified before the continuation runs, so with validation on, a wrong signature never enters
  // the handshake. On failure the operation remains unapplied.
  if (op->validation_mode == 1) QTL_TRY(qtl_async_pkey_verify_signature(op, conn));
  return op->op.sign.on_complete(conn, &op->op.sign.signature);
}

// The input of a signature is the finished digest, so its size depends on the hash alone: 32 bytes
// for SHA-256.
int qtl_async_pkey_get_input_size_sign(qtl_async_pkey_op* op, uint32_t* size) {
  uint8_t digest_size = 0;
  QTL_TRY(qtl_hash_digest_size(op->op.sign.digest.alg, &digest_size));
  *size = digest_size;
  return 0;
}

int qtl_async_pkey_get_input_sign(qtl_async_pkey_op* op, uint8_t* data, uint32_t len) {
  uint32_t size = 0;
  QTL_TRY(qtl_async_pkey_get_input_size_sign(op, &size));
  QTL_ENSURE(len >= size, QTL_ERR_SAFETY);
  // Finishing a hash uses up its state. Working on a copy lets the application fetch the input
  // repeatedly and leaves the digest for perform or for the check at apply.
  qtl_hash_state copy{};
  QTL_TRY(qtl_hash_new(&copy));
  int rc = qtl_hash_copy(&copy, &op->op.sign.digest);
  if (rc == 0) rc = qtl_hash_digest(&copy, data, size);
  qtl_hash_free(&copy);
  return rc;
}

int qtl_async_pkey_op_set_output_sign(qtl_async_pkey_op* op, const uint8_t* data, uint32_t len) {
  qtl_blob& out = op->op.sign.signature;
  QTL_TRY(qtl_realloc(&out, len));
  if (len > 0) memcpy(out.data, data, len);
  return 0;
}

int qtl_async_pkey_sign_free(qtl_async_pkey_op* op) {
  QTL_TRY(qtl_hash_free(&op->op.sign.digest));
  return qtl_blob_zeroize_free(&op->op.sign.signature);
}

// The decrypt and sign functions have the same types, so one put into the wrong table would
// compile and then read the wrong union member.
const OpSteps qtl_async_pkey_decrypt_op = {
    qtl_async_pkey_decrypt_perform,   qtl_async_pkey_decrypt_apply,         qtl_async_pkey_get_input_size_decrypt,
    qtl_async_pkey_get_input_decrypt, qtl_async_pkey_op_set_output_decrypt, qtl_async_pkey_decrypt_free};
const OpSteps qtl_async_pkey_sign_op = {
    qtl_async_pkey_sign_perform,   qtl_async_pkey_sign_apply,         qtl_async_pkey_get_input_size_sign,
    qtl_async_pkey_get_input_sign, qtl_async_pkey_op_set_output_sign, qtl_async_pkey_sign_free};

// Every public function that needs the table comes through here, which also gives it its null
// check on the operation.
int Steps(const qtl_async_pkey_op* op, const OpSteps** steps) {
  QTL_ENSURE_REF(op);
  switch (op->type) {
    case QTL_ASYNC_DECRYPT: *steps = &qtl_async_pkey_decrypt_op; return 0;
    case QTL_ASYNC_SIGN: *steps = &qtl_async_pkey_sign_op; return 0;
  }
  QTL_BAIL(QTL_ERR_NULL);
}

int NewOp(qtl_connection* conn, qtl_async_pkey_op_type type, qtl_async_pkey_op** out) {
  qtl_blob mem{};
  QTL_TRY(qtl_alloc(&mem, sizeof(qtl_async_pkey_op)));
  // Zeroing makes both flags false and all blobs empty, so the operation can be freed even if
  // creating it stops halfway.
  memset(mem.data, 0, mem.size);
  qtl_async_pkey_op* op = reinterpret_cast<qtl_async_pkey_op*>(mem.data);
  op->type = type;
  op->conn = conn;
  // The configuration gives the default; qtl_async_pkey_op_set_validation_mode can change it for
  // this one operation.
  op->validation_mode = conn->config->async_pkey_validation_mode;
  *out = op;
  return 0;
}

// Releases only the memory of the operation itself; what it holds must already have been freed by
// its type's free step.
int DeleteOp(qtl_async_pkey_op* op) {
  uint8_t* data = reinterpret_cast<uint8_t*>(op);
  return qtl_free_object(&data, sizeof(*op));
}

// Hands the operation to the application: the handshake blocks until it is
// applied.
int Invoke(qtl_connection* conn, qtl_async_pkey_op* op) {
  // While the callback runs, the state is INVOKING and qtl_async_pkey_op_apply refuses to work.
  // The callback may perform the operation at once but must leave applying it until later.
  conn->handshake.async_state = QTL_ASYNC_INVOKING;
  QTL_ENSURE(conn->config->async_pkey_cb(conn, op) == 0, QTL_ERR_ASYNC_CALLBACK_FAILED);
  conn->handshake.async_state = QTL_ASYNC_INVOKED;
  // Success also ends in an error code: QTL_ERR_ASYNC_BLOCKED tells the handshake to stop and
  // wait, even if the callback has already performed the operation.
  QTL_BAIL(QTL_ERR_ASYNC_BLOCKED);
}

}  // namespace

int qtl_async_pkey_decrypt(qtl_connection* conn, qtl_blob* encrypted, qtl_blob* init_decrypted,
                           qtl_async_pkey_decrypt_complete on_complete) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  QTL_ENSURE_REF(encrypted);
  QTL_ENSURE_REF(init_decrypted);
  QTL_ENSURE_REF(on_complete);
  // Without a callback the work is done here, and the continuation runs before this function
  // returns.
  if (conn->config->async_pkey_cb == nullptr) {
    // A failure is handed to the continuation as a flag, just as in the asynchronous path, and
    // does not end the call here.
    const bool failed = qtl_pkey_decrypt(ChosenKey(conn), encrypted, init_decrypted) != 0;
    return on_complete(conn, failed, init_decrypted);
  }
  // One operation at a time per connection. After an apply the state is COMPLETE, so it must be
  // set back before another operation can start.
  QTL_ENSURE(conn->handshake.async_state == QTL_ASYNC_NOT_INVOKED, QTL_ERR_ASYNC_MORE_THAN_ONE);
  qtl_async_pkey_op* op = nullptr;
  QTL_TRY(NewOp(conn, QTL_ASYNC_DECRYPT, &op));
  op->op.decrypt.on_complete = on_complete;
  // If either copy fails, freeing the operation also releases the other one.
  if (qtl_dup(encrypted, &op->op.decrypt.encrypted) != 0 || qtl_dup(init_decrypted, &op->op.decrypt.decrypted) != 0) {
    qtl_async_pkey_op_free(op);
    return -1;
  }
  return Invoke(conn, op);
}

int qtl_async_pkey_sign(qtl_connection* conn, qtl_signature_algorithm sig_alg, qtl_hash_state* digest,
                        qtl_async_pkey_sign_complete on_complete) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  QTL_ENSURE_REF(digest);
  QTL_ENSURE_REF(on_complete);
  if (conn->config->async_pkey_cb == nullptr) {
    qtl_pkey* key = ChosenKey(conn);
    uint32_t size = 0;
    QTL_TRY(qtl_pkey_size(key, &size));
    qtl_blob signature{};
    QTL_TRY(qtl_alloc(&signature, size));
    int rc = qtl_pkey_sign(key, sig_alg, digest, &signature);
    if (rc == 0) rc = on_complete(conn, &signature);
    // The signature is released as soon as the continuation returns, so the continuation must not
    // keep a pointer to it.
    qtl_free(&signature);
    return rc;
  }
  QTL_ENSURE(conn->handshake.async_state == QTL_ASYNC_NOT_INVOKED, QTL_ERR_ASYNC_MORE_THAN_ONE);
  qtl_async_pkey_op* op = nullptr;
  QTL_TRY(NewOp(conn, QTL_ASYNC_SIGN, &op));
  op->op.sign.on_complete = on_complete;
  op->op.sign.sig_alg = sig_alg;
  // The operation gets its own hash state, because the caller's may change or go away before the
  // application signs.
  if (qtl_hash_new(&op->op.sign.digest) != 0 || qtl_hash_copy(&op->op.sign.digest, digest) != 0) {
    qtl_async_pkey_op_free(op);
    return -1;
  }
  return Invoke(conn, op);
}

int qtl_async_pkey_op_perform(qtl_async_pkey_op* op, qtl_pkey* key) {
  const OpSteps* steps = nullptr;
  QTL_TRY(Steps(op, &steps));
  QTL_ENSURE_REF(key);
  // Also refuses an operation whose result was supplied through set_output.
  QTL_ENSURE(!op->complete, QTL_ERR_ASYNC_ALREADY_PERFORMED);
  QTL_TRY(steps->perform(op, key));
  // Set only on success, so a perform that failed can be tried again.
  op->complete = 1;
  return 0;
}

int qtl_async_pkey_op_apply(qtl_async_pkey_op* op, qtl_connection* conn) {
  const OpSteps* steps = nullptr;
  QTL_TRY(Steps(op, &steps));
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(op->complete, QTL_ERR_ASYNC_NOT_PERFORMED);
  QTL_ENSURE(!op->applied, QTL_ERR_ASYNC_ALREADY_APPLIED);
  QTL_ENSURE(op->conn == conn, QTL_ERR_ASYNC_WRONG_CONNECTION);
  // Tested before the general state check, so that applying from inside the callback gets its own
  // error and not the one for a wrong connection.
  QTL_ENSURE(conn->handshake.async_state != QTL_ASYNC_INVOKING, QTL_ERR_ASYNC_APPLY_WHILE_INVOKING);
  QTL_ENSURE(conn->handshake.async_state == QTL_ASYNC_INVOKED, QTL_ERR_ASYNC_WRONG_CONNECTION);
  // If the continuation or the signature check fails, applied stays 0 and the state stays INVOKED.
  QTL_TRY(steps->apply(op, conn));
  op->applied = 1;
  conn->handshake.async_state = QTL_ASYNC_COMPLETE;
  // The contents are released right away, but the operation itself lives on until
  // qtl_async_pkey_op_free.
  return steps->free(op);
}

int qtl_async_pkey_op_free(qtl_async_pkey_op* op) {
  const OpSteps* steps = nullptr;
  QTL_TRY(Steps(op, &steps));
  // An applied operation has already released its contents, and the test keeps them from being
  // freed twice. The connection's state is not touched, so dropping an unapplied operation does
  // not unblock the handshake.
  if (!op->applied) QTL_TRY(steps->free(op));
  return DeleteOp(op);
}

// Choose the mode before performing: the sign step looks at it to decide whether the digest is
// kept for the check at apply. Decryption ignores it.
int qtl_async_pkey_op_set_validation_mode(qtl_async_pkey_op* op, int mode) {
  QTL_ENSURE_REF(op);
  QTL_ENSURE(mode == 0 || mode == 1, QTL_ERR_INVALID_ARGUMENT);
  op->validation_mode = mode;
  return 0;
}

int qtl_async_pkey_op_get_op_type(qtl_async_pkey_op* op, qtl_async_pkey_op_type* type) {
  QTL_ENSURE_REF(op);
  QTL_ENSURE_REF(type);
  *type = op->type;
  return 0;
}

// First step for an application that does the work elsewhere: get the size, fetch the input into a
// buffer at least that large, then return the result through qtl_async_pkey_op_set_output.
int qtl_async_pkey_op_get_input_size(qtl_async_pkey_op* op, uint32_t* data_len) {
  const OpSteps* steps = nullptr;
  QTL_TRY(Steps(op, &steps));
  QTL_ENSURE_REF(data_len);
  return steps->get_input_size(op, data_len);
}

int qtl_async_pkey_op_get_input(qtl_async_pkey_op* op, uint8_t* data, uint32_t data_len) {
  const OpSteps* steps = nullptr;
  QTL_TRY(Steps(op, &steps));
  QTL_ENSURE_REF(data);
  return steps->get_input(op, data, data_len);
}

int qtl_async_pkey_op_set_output(qtl_async_pkey_op* op, const uint8_t* data, uint32_t data_len) {
  const OpSteps* steps = nullptr;
  QTL_TRY(Steps(op, &steps));
  QTL_ENSURE_REF(data);
  QTL_TRY(steps->set_output(op, data, data_len));
  // A supplied result counts as performed, so the operation can go straight to apply. If the step
  // above fails, the flag is left as it was.
  op->complete = 1;
  return 0;
}

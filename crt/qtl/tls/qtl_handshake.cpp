// Handshake headers, the required-hash flags and access to one running
// transcript state.
#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"

// Frames handshake messages and gives access to the transcript hashes in conn->handshake.hashes. A
// sender calls qtl_handshake_write_header on an empty buffer, which leaves a type byte and a zero
// length, appends the body, then calls qtl_handshake_finish_header to fill the length in. The
// buffer must start empty because everything in it beyond the four header bytes is counted as
// body.
int qtl_handshake_write_header(qtl_stuffer* out, uint8_t message_type) {
  QTL_TRY(qtl_stuffer_validate(out));
  QTL_ENSURE(qtl_stuffer_data_available(out) == 0, QTL_ERR_HANDSHAKE_STATE);
  QTL_TRY(qtl_stuffer_write_uint8(out, message_type));
  return qtl_stuffer_write_uint24(out, 0);
}

int qtl_handshake_finish_header(qtl_stuffer* out) {
  QTL_TRY(qtl_stuffer_validate(out));
  // The length is counted in 32 bits: a body beyond what a u24 holds is
  // refused rather than described wrongly.
  const uint32_t length = qtl_stuffer_data_available(out);
  // Without this check a buffer shorter than four bytes would make the unsigned subtraction wrap.
  QTL_ENSURE(length >= QTL_TLS_HANDSHAKE_HEADER_LENGTH, QTL_ERR_SIZE_MISMATCH);
  const uint32_t body = length - QTL_TLS_HANDSHAKE_HEADER_LENGTH;
  QTL_ENSURE(body <= 0xFFFFFF, QTL_ERR_SIZE_MISMATCH);
  // Both cursors go back to the start so the length can be overwritten in place. With a 50-byte
  // body the write cursor moves 0, 1, 4, 54 and ends where it began.
  QTL_TRY(qtl_stuffer_reread(out));
  QTL_TRY(qtl_stuffer_rewrite(out));
  QTL_TRY(qtl_stuffer_skip_write(out, 1));
  QTL_TRY(qtl_stuffer_write_uint24(out, body));
  return qtl_stuffer_skip_write(out, body);
}

int qtl_handshake_parse_header(qtl_connection* conn, uint8_t* message_type, uint32_t* length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(message_type);
  QTL_ENSURE_REF(length);
  // Tested before either read, so a short buffer is not partly consumed. The length is returned
  // unbounded; AssembleMessage applies the limit.
  QTL_ENSURE(qtl_stuffer_data_available(&conn->handshake.io) >= QTL_TLS_HANDSHAKE_HEADER_LENGTH,
             QTL_ERR_SIZE_MISMATCH);
  QTL_TRY(qtl_stuffer_read_uint8(&conn->handshake.io, message_type));
  return qtl_stuffer_read_uint24(&conn->handshake.io, length);
}

int qtl_handshake_reset_hash_state(qtl_connection* conn, qtl_hash_algorithm alg) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_hash_state* state = qtl_handshake_transcript_state(conn->handshake.hashes, alg);
  QTL_ENSURE(state != nullptr, QTL_ERR_HASH_INVALID_ALGORITHM);
  return qtl_hash_reset(state);
}

int qtl_handshake_get_hash_state(qtl_connection* conn, qtl_hash_algorithm alg, qtl_hash_state* hash_state) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  QTL_ENSURE_REF(hash_state);
  qtl_hash_state* state = qtl_handshake_transcript_state(conn->handshake.hashes, alg);
  QTL_ENSURE(state != nullptr, QTL_ERR_HASH_INVALID_ALGORITHM);
  *hash_state = *state;
  return 0;
}

int qtl_handshake_require_all_hashes(qtl_handshake* handshake) {
  QTL_ENSURE_REF(handshake);
  memset(handshake->required_hash_algs, 1, sizeof(handshake->required_hash_algs));
  return 0;
}

bool qtl_handshake_is_hash_required(const qtl_handshake* handshake, qtl_hash_algorithm alg) {
  // The range test comes before the array access, and a null handshake counts as not required.
  return handshake != nullptr && alg >= 0 && alg < QTL_HASH_SENTINEL && handshake->required_hash_algs[alg] == 1;
}


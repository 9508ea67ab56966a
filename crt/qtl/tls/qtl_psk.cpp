/*
 * Keeps the TLS 1.3 pre-shared keys of a connection, matches them against offered identities, and
 * computes and checks the binders that prove possession of a key. An application fills in a PSK
 * object, and appending it stores a deep copy in the connection's list, which holds a single PSK
 * type at a time. When a ClientHello is written, the binders are added last, because each one
 * covers the message up to the binder list. On the receiving side a listed PSK is chosen by
 * identity, and its binder is then recomputed and compared. Computing a binder also leaves the
 * early secret in the PSK.
 */
#include "tls/qtl_psk.h"

#include <cstring>

#include "crypto/qtl_hash.h"
#include "stuffer/qtl_stuffer.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_early_data.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_safety.h"

qtl_result qtl_psk_init(qtl_psk* psk, qtl_psk_type type) {
  QTL_ENSURE_REF_RES(psk);
  *psk = qtl_psk{};
  // SHA-256 is the hash until qtl_psk_set_hmac chooses another one.
  psk->hmac_alg = QTL_HMAC_SHA256;
  psk->type = type;
  return QTL_RESULT_OK;
}

qtl_result qtl_psk_wipe(qtl_psk* psk) {
  // Null counts as already wiped, so clean-up paths can call this without a check. The struct
  // itself is not freed.
  if (psk == nullptr) return QTL_RESULT_OK;
  QTL_TRY_RES(qtl_free(&psk->early_secret));
  QTL_TRY_RES(qtl_free(&psk->identity));
  QTL_TRY_RES(qtl_free(&psk->secret));
  QTL_TRY_RES(qtl_early_data_config_free(&psk->early_data_config));
  // Drops what the freed config still held, so that a second wipe starts from an empty one.
  psk->early_data_config = qtl_early_data_config{};
  return QTL_RESULT_OK;
}

qtl_result qtl_psk_parameters_init(qtl_psk_parameters* params) {
  QTL_ENSURE_REF_RES(params);
  *params = qtl_psk_parameters{};
  return qtl_array_init(&params->psk_list, sizeof(qtl_psk));
}

qtl_result qtl_psk_parameters_wipe(qtl_psk_parameters* params) {
  QTL_ENSURE_REF_RES(params);
  for (uint32_t i = 0; i < params->psk_list.len; ++i) {
    void* e = nullptr;
    QTL_TRY_RES(qtl_array_get(&params->psk_list, i, &e));
    QTL_TRY_RES(qtl_psk_wipe(static_cast<qtl_psk*>(e)));
  }
  if (params->psk_list.mem.data != nullptr) QTL_TRY_RES(qtl_free(&params->psk_list.mem));
  // Starting afresh also clears chosen_psk, which would otherwise point at an element of the freed
  // list.
  return qtl_psk_parameters_init(params);
}

qtl_result qtl_psk_parameters_wipe_secrets(qtl_psk_parameters* params) {
  QTL_ENSURE_REF_RES(params);
  for (uint32_t i = 0; i < params->psk_list.len; ++i) {
    void* e = nullptr;
    QTL_TRY_RES(qtl_array_get(&params->psk_list, i, &e));
    qtl_psk* psk = static_cast<qtl_psk*>(e);
    // Only the secrets go. The list and its identities stay, so chosen_psk remains valid and the
    // negotiated identity can still be read.
    QTL_TRY_RES(qtl_free(&psk->secret));
    QTL_TRY_RES(qtl_free(&psk->early_secret));
  }
  return QTL_RESULT_OK;
}

namespace {

// Slots indexed by HMAC algorithm.
constexpr int kHmacSlots = QTL_HMAC_SSLv3_SHA1 + 1;

// Wire size of one offered PSK: identity length, identity, obfuscated age,
// binder length and binder.
int PskWireSize(const qtl_psk* psk, uint32_t* size) {
  uint8_t digest_size = 0;
  QTL_TRY(qtl_hmac_digest_size(psk->hmac_alg, &digest_size));
  *size = 0;
  QTL_TRY(qtl_add_overflow(7u, psk->identity.size, size));
  return qtl_add_overflow(*size, digest_size, size);
}

qtl_psk* PskAt(qtl_psk_parameters* params, uint32_t index) {
  // Returns the list's own element, not a copy, so changes made through it stay in the list. A
  // failed lookup becomes null, which callers have to check.
  void* element = nullptr;
  if (qtl_result_is_error(qtl_array_get(&params->psk_list, index, &element))) return nullptr;
  return static_cast<qtl_psk*>(element);
}

int SetBlob(qtl_blob* to, const uint8_t* bytes, uint16_t size) {
  QTL_ENSURE_REF(bytes);
  // Identity and secret can't be set to empty: a PSK needs both, and DupIfSet takes size 0 to mean
  // "not set".
  QTL_ENSURE(size > 0, QTL_ERR_INVALID_ARGUMENT);
  QTL_TRY(qtl_realloc(to, size));
  memcpy(to->data, bytes, size);
  return 0;
}

int DupIfSet(const qtl_blob* from, qtl_blob* to) {
  *to = qtl_blob{};
  // An unset blob stays empty in the copy and is not an error; qtl_dup is called only when there
  // are bytes to copy.
  if (from->size == 0) return 0;
  return qtl_dup(const_cast<qtl_blob*>(from), to);
}

}  // namespace

qtl_psk* qtl_external_psk_new() {
  qtl_blob mem{};
  if (qtl_alloc(&mem, sizeof(qtl_psk)) != 0) return nullptr;
  qtl_psk* psk = reinterpret_cast<qtl_psk*>(mem.data);
  // qtl_alloc gives raw memory, and init assigns a whole fresh struct over it. The caller owns the
  // result and returns it through qtl_psk_free.
  if (qtl_result_is_error(qtl_psk_init(psk, QTL_PSK_TYPE_EXTERNAL))) {
    qtl_free(&mem);
    return nullptr;
  }
  return psk;
}

int qtl_psk_free(qtl_psk** psk) {
  if (psk == nullptr || *psk == nullptr) return 0;
  // The blobs are released first, since their pointers are lost once the struct is freed.
  QTL_TRY(qtl_psk_wipe(*psk));
  QTL_TRY(qtl_free_object(reinterpret_cast<uint8_t**>(psk), sizeof(qtl_psk)));
  return 0;
}

int qtl_psk_set_identity(qtl_psk* psk, const uint8_t* identity, uint16_t size) {
  QTL_ENSURE_REF(psk);
  return SetBlob(&psk->identity, identity, size);
}

int qtl_psk_set_secret(qtl_psk* psk, const uint8_t* secret, uint16_t size) {
  QTL_ENSURE_REF(psk);
  return SetBlob(&psk->secret, secret, size);
}

int qtl_psk_set_hmac(qtl_psk* psk, int hmac) {
  QTL_ENSURE_REF(psk);
  // Only these two hashes are accepted; another value is an error and leaves hmac_alg as it was.
  switch (hmac) {
    case QTL_PSK_HMAC_SHA256: psk->hmac_alg = QTL_HMAC_SHA256; return 0;
    case QTL_PSK_HMAC_SHA384: psk->hmac_alg = QTL_HMAC_SHA384; return 0;
    default: QTL_BAIL(QTL_ERR_HMAC_INVALID_ALGORITHM);
  }
}

qtl_result qtl_psk_clone(qtl_psk* new_psk, const qtl_psk* original) {
  // Without an original there is nothing to copy: the call succeeds and new_psk is left untouched.
  if (original == nullptr) return QTL_RESULT_OK;
  QTL_ENSURE_REF_RES(new_psk);
  *new_psk = *original;
  // The assignment above also copied the blob pointers. They are cleared before anything can fail,
  // or the wipe below would free memory that belongs to the original.
  new_psk->identity = qtl_blob{};
  new_psk->secret = qtl_blob{};
  new_psk->early_secret = qtl_blob{};
  new_psk->early_data_config.application_protocol = qtl_blob{};
  new_psk->early_data_config.context = qtl_blob{};
  const bool copied = DupIfSet(&original->identity, &new_psk->identity) == 0 &&
                      DupIfSet(&original->secret, &new_psk->secret) == 0 &&
                      DupIfSet(&original->early_secret, &new_psk->early_secret) == 0 &&
                      qtl_early_data_config_clone(new_psk, &original->early_data_config) == 0;
  // The copies stop at the first failure. Those already made belong to new_psk and are released by
  // the wipe.
  if (!copied) {
    qtl_psk_wipe(new_psk);
    return QTL_RESULT_ERROR;
  }
  return QTL_RESULT_OK;
}

qtl_result qtl_psk_parameters_offered_psks_size(qtl_psk_parameters* params, uint32_t* size) {
  QTL_ENSURE_REF_RES(params);
  QTL_ENSURE_REF_RES(size);
  // Two bytes for the length of the identity list and two for that of the binder list, present
  // even with no PSK. One PSK of 55 bytes makes 59.
  uint32_t total = 4;
  for (uint32_t i = 0; i < params->psk_list.len; ++i) {
    const qtl_psk* psk = PskAt(params, i);
    QTL_ENSURE_REF_RES(psk);
    uint32_t one = 0;
    QTL_TRY_RES(PskWireSize(psk, &one));
    QTL_TRY_RES(qtl_add_overflow(total, one, &total));
  }
  *size = total;
  return QTL_RESULT_OK;
}

qtl_result qtl_connection_set_psk_type(qtl_connection* conn, qtl_psk_type type) {
  QTL_ENSURE_REF_RES(conn);
  if (conn->psk_params.type == type) return QTL_RESULT_OK;
  // Resumption and external PSKs can't share a list, so the type may change only while the list is
  // empty.
  QTL_ENSURE_RES(conn->psk_params.psk_list.len == 0, QTL_ERR_PSK_MODE);
  conn->psk_params.type = type;
  return QTL_RESULT_OK;
}

int qtl_connection_append_psk(qtl_connection* conn, const qtl_psk* psk) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(psk);
  QTL_TRY(qtl_connection_set_psk_type(conn, psk->type));
  qtl_psk_parameters* params = &conn->psk_params;
  for (uint32_t i = 0; i < params->psk_list.len; ++i) {
    const qtl_psk* listed = PskAt(params, i);
    QTL_ENSURE_REF(listed);
    // Two keys under one identity could not be told apart when an identity is looked up. The sizes
    // are compared first, because the byte comparison takes a single size for both sides.
    QTL_ENSURE(listed->identity.size != psk->identity.size ||
                   !qtl_constant_time_equals(listed->identity.data, psk->identity.data, psk->identity.size),
               QTL_ERR_DUPLICATE_PSK_IDENTITIES);
  }
  // Only a client sends the list, so only there does it have to fit a 16-bit length. The sum may
  // reach 65531 with 4 to spare: as the first PSK, with SHA-256, an identity can have 65531 - 4 -
  // 7 - 32 = 65488 bytes.
  if (conn->mode == QTL_CLIENT) {
    uint32_t size = 0;
    uint32_t one = 0;
    QTL_TRY(qtl_psk_parameters_offered_psks_size(params, &size));
    QTL_TRY(PskWireSize(psk, &one));
    QTL_TRY(qtl_add_overflow(size, one, &size));
    QTL_ENSURE(size + 4u <= UINT16_MAX, QTL_ERR_OFFERED_PSKS_TOO_LONG);
  }
  // The list gets its own copy, so the caller keeps psk and may free it straight after this call.
  qtl_psk copy{};
  QTL_ENSURE(qtl_result_is_ok(qtl_psk_clone(&copy, psk)), QTL_ERR_INVALID_ARGUMENT);
  void* element = nullptr;
  if (qtl_result_is_error(qtl_array_pushback(&params->psk_list, &element))) {
    qtl_psk_wipe(&copy);
    return -1;
  }
  *static_cast<qtl_psk*>(element) = copy;
  // The element now owns the blobs of copy, which is why copy isn't wiped on success.
  return 0;
}

int qtl_config_set_psk_mode(qtl_config* config, int mode) {
  QTL_ENSURE_REF(config);
  config->psk_mode = static_cast<qtl_psk_mode>(mode);
  return 0;
}

int qtl_connection_set_psk_mode(qtl_connection* conn, int mode) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(mode == QTL_PSK_MODE_RESUMPTION || mode == QTL_PSK_MODE_EXTERNAL, QTL_ERR_INVALID_ARGUMENT);
  const qtl_psk_type type = mode == QTL_PSK_MODE_EXTERNAL ? QTL_PSK_TYPE_EXTERNAL : QTL_PSK_TYPE_RESUMPTION;
  QTL_TRY(qtl_connection_set_psk_type(conn, type));
  // Set only after the type change was accepted, so a refused mode does not count as an override.
  conn->psk_mode_overridden = 1;
  return 0;
}

bool qtl_psk_is_offered(qtl_connection* conn, const qtl_psk* psk) {
  // After a HelloRetryRequest the cipher suite is known, and only PSKs with the hash of its PRF
  // can still be used. If a retry has no suite set, none is offered.
  if (!qtl_is_hello_retry_handshake(conn)) return true;
  const qtl_cipher_suite* suite = conn->secure.cipher_suite;
  return suite != nullptr && psk->hmac_alg == suite->prf_alg;
}

qtl_offered_psk* qtl_offered_psk_new() {
  qtl_blob mem{};
  if (qtl_alloc(&mem, sizeof(qtl_offered_psk)) != 0) return nullptr;
  qtl_offered_psk* psk = reinterpret_cast<qtl_offered_psk*>(mem.data);
  *psk = qtl_offered_psk{};
  return psk;
}

int qtl_offered_psk_free(qtl_offered_psk** psk) {
  if (psk == nullptr || *psk == nullptr) return 0;
  // Frees the struct alone; the bytes its identity blob refers to are left as they are.
  return qtl_free_object(reinterpret_cast<uint8_t**>(psk), sizeof(qtl_offered_psk));
}

int qtl_offered_psk_get_identity(qtl_offered_psk* psk, uint8_t** identity, uint16_t* size) {
  QTL_ENSURE_REF(psk);
  QTL_ENSURE_REF(identity);
  QTL_ENSURE_REF(size);
  // The caller gets a pointer to the offered PSK's own bytes, not a copy, and must not free it. An
  // identity without data is an error.
  QTL_ENSURE_REF(psk->identity.data);
  *identity = psk->identity.data;
  *size = static_cast<uint16_t>(psk->identity.size);
  return 0;
}

int qtl_offered_psk_list_choose_psk(qtl_offered_psk_list* list, qtl_offered_psk* offered) {
  QTL_ENSURE_REF(list);
  qtl_connection* conn = list->conn;
  QTL_ENSURE_REF(conn);
  qtl_psk_parameters* params = &conn->psk_params;
  // Passing no PSK declines them all and is a success, not an error.
  if (offered == nullptr) {
    params->chosen_psk = nullptr;
    return 0;
  }
  QTL_ENSURE_REF(conn->config);
  // With session tickets the identity is the ticket itself, so it is decrypted before the list is
  // searched. A ticket that can't be decrypted ends the call with an error.
  if (params->type == QTL_PSK_TYPE_RESUMPTION && conn->config->session_tickets_enabled) {
    qtl_stuffer ticket{};
    QTL_TRY(qtl_stuffer_init(&ticket, &offered->identity));
    QTL_TRY(qtl_stuffer_skip_write(&ticket, offered->identity.size));
    QTL_TRY(qtl_decrypt_session_ticket(conn, &ticket));
  }
  // Every listed identity is compared; the first match wins.
  qtl_psk* match = nullptr;
  for (uint32_t i = 0; i < params->psk_list.len; ++i) {
    qtl_psk* psk = PskAt(params, i);
    QTL_ENSURE_REF(psk);
    const bool equal = psk->identity.size == offered->identity.size &&
                       qtl_constant_time_equals(psk->identity.data, offered->identity.data, psk->identity.size);
    // The loop does not stop at a match, so its length does not show which entry it was.
    if (equal && match == nullptr) match = psk;
  }
  QTL_ENSURE_REF(match);
  if (match->type == QTL_PSK_TYPE_RESUMPTION) {
    // The subtraction wraps modulo 2^32 and so undoes the masking even when the sum overflowed:
    // with a ticket_age_add of 0xFFFFFF00 and an age of 0x200, the wire carries 0x100, and 0x100 -
    // 0xFFFFFF00 gives 0x200 again, or 512 ms. The lifetime is in nanoseconds, hence the division.
    const uint32_t age_ms = offered->obfuscated_ticket_age - match->ticket_age_add;
    QTL_ENSURE(age_ms < conn->config->session_state_lifetime_ns / 1000000, QTL_ERR_INVALID_SESSION_TICKET);
  }
  params->chosen_psk = match;
  // The position in the peer's offer, which can differ from the position in psk_list.
  params->chosen_psk_wire_index = offered->wire_index;
  return 0;
}

int qtl_psk_calculate_binder_hash(qtl_connection* conn, qtl_hmac_algorithm alg, const qtl_blob* partial_client_hello,
                                  qtl_blob* binder_hash) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(partial_client_hello);
  QTL_ENSURE_REF(binder_hash);
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_hash_algorithm hash_alg = QTL_HASH_NONE;
  QTL_TRY(qtl_hmac_hash_alg(alg, &hash_alg));
  // Hashes the transcript so far followed by the partial ClientHello, in a copy, so the real
  // transcript can still take in the complete message. binder_hash->size must already be the
  // digest size of alg.
  qtl_hash_state running{};
  QTL_TRY(qtl_handshake_get_hash_state(conn, hash_alg, &running));
  qtl_hash_state* workspace = &conn->handshake.hashes->hash_workspace;
  QTL_TRY(qtl_hash_init(workspace, hash_alg));
  QTL_TRY(qtl_hash_copy(workspace, &running));
  QTL_TRY(qtl_hash_update(workspace, partial_client_hello->data, partial_client_hello->size));
  return qtl_hash_digest(workspace, binder_hash->data, binder_hash->size);
}

namespace {

// The binder of a PSK with an initialised schedule; keeps the early secret.
int Binder(qtl_tls13_keys* keys, qtl_psk* psk, const qtl_blob* binder_hash, qtl_blob* binder) {
  QTL_ENSURE_REF(binder_hash);
  QTL_ENSURE_REF(binder);
  QTL_ENSURE(binder_hash->size == keys->size && binder->size == keys->size, QTL_ERR_SAFETY);
  QTL_TRY(qtl_realloc(&psk->early_secret, keys->size));
  QTL_TRY(qtl_tls13_derive_binder_key(keys, psk->type, &psk->secret));
  // The extract secret exists only once the binder key has been derived, so the copy has to come
  // after that call.
  memcpy(psk->early_secret.data, keys->extract_secret.data, keys->size);
  uint8_t finished_key_bytes[QTL_TLS13_SECRET_MAX_LEN] = {0};
  qtl_blob finished_key{};
  QTL_ENSURE(keys->size <= sizeof(finished_key_bytes), QTL_ERR_SAFETY);
  QTL_TRY(qtl_blob_init(&finished_key, finished_key_bytes, keys->size));
  QTL_TRY(qtl_tls13_derive_finished_key(keys, &keys->derive_secret, &finished_key));
  // HKDF-Extract is an HMAC with the salt as key and the input as message, so this is the HMAC of
  // the binder hash under the finished key.
  const int result = qtl_hkdf_extract(&keys->hmac, keys->hmac_algorithm, &finished_key, binder_hash, binder);
  qtl_blob_zero(&finished_key);
  return result;
}

}  // namespace

int qtl_psk_calculate_binder(qtl_psk* psk, const qtl_blob* binder_hash, qtl_blob* binder) {
  QTL_ENSURE_REF(psk);
  qtl_tls13_keys keys{};
  QTL_TRY(qtl_tls13_keys_init(&keys, psk->hmac_alg));
  // The result is held back so that the key schedule is freed whether or not the binder could be
  // computed.
  const int result = Binder(&keys, psk, binder_hash, binder);
  QTL_TRY(qtl_tls13_keys_free(&keys));
  return result;
}

qtl_result qtl_psk_write_binder_list(qtl_connection* conn, const qtl_blob* partial_client_hello, qtl_stuffer* out) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(partial_client_hello);
  QTL_ENSURE_REF_RES(out);
  qtl_stuffer_reservation list_size{};
  // The list length is filled in at the end, since skipped PSKs and mixed hash sizes decide it.
  // Two SHA-256 binders give 2 * (1 + 32) = 66 bytes behind the 2-byte length.
  QTL_TRY_RES(qtl_stuffer_reserve_uint16(out, &list_size));
  // One binder hash per hash algorithm, not per PSK.
  uint8_t hashes[kHmacSlots][QTL_TLS13_SECRET_MAX_LEN] = {};
  bool hashed[kHmacSlots] = {};
  for (uint32_t i = 0; i < conn->psk_params.psk_list.len; ++i) {
    qtl_psk* psk = PskAt(&conn->psk_params, i);
    QTL_ENSURE_REF_RES(psk);
    if (!qtl_psk_is_offered(conn, psk)) continue;
    // hmac_alg indexes both arrays below, so it has to be in range first.
    QTL_ENSURE_RES(psk->hmac_alg >= 0 && psk->hmac_alg < kHmacSlots, QTL_ERR_HMAC_INVALID_ALGORITHM);
    uint8_t size = 0;
    QTL_TRY_RES(qtl_hmac_digest_size(psk->hmac_alg, &size));
    QTL_ENSURE_RES(size <= QTL_TLS13_SECRET_MAX_LEN, QTL_ERR_SAFETY);
    qtl_blob hash{};
    QTL_TRY_RES(qtl_blob_init(&hash, hashes[psk->hmac_alg], size));
    if (!hashed[psk->hmac_alg]) {
      QTL_TRY_RES(qtl_psk_calculate_binder_hash(conn, psk->hmac_alg, partial_client_hello, &hash));
      hashed[psk->hmac_alg] = true;
    }
    uint8_t binder_bytes[QTL_TLS13_SECRET_MAX_LEN] = {0};
    qtl_blob binder{};
    QTL_TRY_RES(qtl_blob_init(&binder, binder_bytes, size));
    QTL_TRY_RES(qtl_psk_calculate_binder(psk, &hash, &binder));
    QTL_TRY_RES(qtl_stuffer_write_uint8(out, size));
    QTL_TRY_RES(qtl_stuffer_write(out, &binder));
  }
  QTL_TRY_RES(qtl_stuffer_write_vector_size(&list_size));
  return QTL_RESULT_OK;
}

qtl_result qtl_finish_psk_extension(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  const uint16_t room = conn->psk_params.binder_list_size;
  // No room was set aside, so there are no binders to write.
  if (room == 0) return QTL_RESULT_OK;
  qtl_stuffer* io = &conn->handshake.io;
  // The header's length already counts the binders; the room they were
  // given goes, and what stays before it is what they cover.
  QTL_TRY_RES(qtl_handshake_finish_header(io));
  QTL_ENSURE_RES(io->write_cursor >= room, QTL_ERR_SAFETY);
  QTL_TRY_RES(qtl_stuffer_wipe_n(io, room));
  qtl_blob partial{};
  // The blob is a view of io's own bytes, so they must not move while the list is written behind
  // them. The room covers the list's 2-byte length too: one SHA-256 PSK needs 2 + 1 + 32 = 35
  // bytes.
  QTL_TRY_RES(qtl_blob_init(&partial, io->blob.data, io->write_cursor));
  QTL_TRY_RES(qtl_psk_write_binder_list(conn, &partial, io));
  // The written list must fill exactly the room the header counted.
  QTL_ENSURE_RES(io->write_cursor == partial.size + room, QTL_ERR_SAFETY);
  return QTL_RESULT_OK;
}

int qtl_psk_verify_binder(qtl_connection* conn, qtl_psk* psk, const qtl_blob* partial_client_hello,
                          qtl_blob* binder_to_verify) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(psk);
  QTL_ENSURE_REF(binder_to_verify);
  qtl_tls13_keys keys{};
  QTL_TRY(qtl_tls13_keys_init(&keys, psk->hmac_alg));
  // Failure is the default; only a completed comparison can replace it.
  int result = -1;
  uint8_t hash_bytes[QTL_TLS13_SECRET_MAX_LEN] = {0};
  uint8_t binder_bytes[QTL_TLS13_SECRET_MAX_LEN] = {0};
  qtl_blob hash{};
  qtl_blob binder{};
  // The received binder must have exactly the digest size, so a shortened one is refused before
  // anything is computed.
  if (binder_to_verify->size != keys.size || keys.size > QTL_TLS13_SECRET_MAX_LEN) {
    QTL_RAISE(QTL_ERR_SAFETY);
  } else if (qtl_blob_init(&hash, hash_bytes, keys.size) == 0 && qtl_blob_init(&binder, binder_bytes, keys.size) == 0 &&
             qtl_psk_calculate_binder_hash(conn, psk->hmac_alg, partial_client_hello, &hash) == 0 &&
             Binder(&keys, psk, &hash, &binder) == 0) {
    result = qtl_tls13_mac_verify(&keys, &binder, binder_to_verify);
  }
  // Reached on success and failure alike once the schedule exists. Binder has by then stored the
  // early secret in psk, not just checked the value.
  qtl_tls13_keys_free(&keys);
  return result;
}

int qtl_connection_get_negotiated_psk_identity_length(qtl_connection* conn, uint16_t* length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(length);
  const qtl_psk* chosen = conn->psk_params.chosen_psk;
  *length = chosen != nullptr ? static_cast<uint16_t>(chosen->identity.size) : 0;
  return 0;
}

int qtl_connection_get_negotiated_psk_identity(qtl_connection* conn, uint8_t* identity, uint16_t max_length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(identity);
  const qtl_psk* chosen = conn->psk_params.chosen_psk;
  // Succeeds without writing to identity, so the caller should get the length first to tell this
  // case apart.
  if (chosen == nullptr) return 0;
  QTL_ENSURE(chosen->identity.size <= max_length, QTL_ERR_INSUFFICIENT_MEM_SIZE);
  if (chosen->identity.size > 0) memcpy(identity, chosen->identity.data, chosen->identity.size);
  return 0;
}

qtl_result qtl_psk_validate_keying_material(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  const qtl_psk* chosen = conn->psk_params.chosen_psk;
  // Only resumption PSKs carry an expiry that is checked; an external one passes.
  if (chosen == nullptr || chosen->type != QTL_PSK_TYPE_RESUMPTION) return QTL_RESULT_OK;
  uint64_t now = 0;
  // The comparison below is strict and can't overflow. With an expiry at 10 s, a clock at 8.9 s
  // passes and one at exactly 9 s fails.
  QTL_TRY_RES(qtl_config_wall_clock(conn->config, &now));
  // A second of grace so the material cannot run out mid-handshake.
  QTL_ENSURE_RES(now < UINT64_MAX - 1000000000ull && now + 1000000000ull < chosen->keying_material_expiration,
                 QTL_ERR_KEYING_MATERIAL_EXPIRED);
  return QTL_RESULT_OK;
}

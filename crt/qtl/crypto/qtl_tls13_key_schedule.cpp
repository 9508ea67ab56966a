// Steps of the TLS 1.3 key schedule.
#include "crypto/qtl_tls13_key_schedule.h"

#include <cstring>

#include "utils/qtl_safety.h"

namespace {

// Labels after the "tls13 " prefix.
#define QTL_LABEL(name, text) \
  const qtl_blob name = {reinterpret_cast<uint8_t*>(const_cast<char*>(text)), sizeof(text) - 1, 0, 0}
// Each label blob points at a string literal and its size leaves out the terminating NUL, so
// "derived" counts 7 bytes. The const_cast only fits the literal to the blob's non-const data
// pointer; nothing may write through a label.
QTL_LABEL(kExtBinder, "ext binder");
QTL_LABEL(kResBinder, "res binder");
QTL_LABEL(kClientEarlyTraffic, "c e traffic");
QTL_LABEL(kDerived, "derived");
QTL_LABEL(kClientHandshakeTraffic, "c hs traffic");
QTL_LABEL(kServerHandshakeTraffic, "s hs traffic");
QTL_LABEL(kClientAppTraffic, "c ap traffic");
QTL_LABEL(kServerAppTraffic, "s ap traffic");
QTL_LABEL(kResumptionMaster, "res master");
QTL_LABEL(kKey, "key");
QTL_LABEL(kIv, "iv");
QTL_LABEL(kFinished, "finished");
QTL_LABEL(kTrafficUpdate, "traffic upd");
QTL_LABEL(kResumption, "resumption");
#undef QTL_LABEL

// Stands in wherever a step has no salt or no context: the extract from a PSK or from zeros, and
// the labels that bind no transcript.
const qtl_blob kEmpty = {nullptr, 0, 0, 0};

// Guards the steps below: the data pointers are set by qtl_tls13_keys_init, so a zeroed record
// that was never initialised is refused here. The size limit keeps later copies and zero inputs
// within the 48-byte arrays.
int CheckKeys(const qtl_tls13_keys* keys) {
  QTL_ENSURE_REF(keys);
  QTL_ENSURE(keys->size <= QTL_TLS13_SECRET_MAX_LEN, QTL_ERR_SAFETY);
  QTL_ENSURE_REF(keys->extract_secret.data);
  QTL_ENSURE_REF(keys->derive_secret.data);
  return 0;
}

// Digest of a copy of a running transcript, which stays as it was.
int TranscriptDigest(qtl_hash_algorithm alg, qtl_hash_state* transcript, uint8_t* out, uint8_t size) {
  // Taking a digest finishes a hash state, so it is done on a copy and the caller can go on adding
  // messages to the transcript. rc stays -1 unless all four calls succeed.
  qtl_hash_state copy{};
  int rc = -1;
  if (!qtl_failed(qtl_hash_new(&copy)) && !qtl_failed(qtl_hash_init(&copy, alg)) &&
      !qtl_failed(qtl_hash_copy(&copy, transcript)) && !qtl_failed(qtl_hash_digest(&copy, out, size))) {
    rc = 0;
  }
  // Reached on success and on failure alike, because the chain above records its result in rc and
  // does not return early.
  qtl_hash_free(&copy);
  return rc;
}

// Hash of zero bytes of input, the context for labels that depend on no handshake message.
int EmptyTranscriptDigest(qtl_hash_algorithm alg, uint8_t* out, uint8_t size) {
  qtl_hash_state h{};
  int rc = -1;
  if (!qtl_failed(qtl_hash_new(&h)) && !qtl_failed(qtl_hash_init(&h, alg)) &&
      !qtl_failed(qtl_hash_digest(&h, out, size))) {
    rc = 0;
  }
  qtl_hash_free(&h);
  return rc;
}

// The secret is a parameter because some callers expand the record's own extract_secret while
// others pass in a traffic or resumption secret. The length wanted is the size out already has, so
// callers must set it beforehand.
int ExpandLabel(qtl_tls13_keys* keys, const qtl_blob* secret, const qtl_blob& label, const qtl_blob& context,
                qtl_blob* out) {
  return qtl_hkdf_expand_label(&keys->hmac, keys->hmac_algorithm, secret, &label, &context, out);
}

// derive secret = Expand-Label(extract secret, "derived", Hash(""), size)
int DeriveSalt(qtl_tls13_keys* keys) {
  uint8_t empty_hash[QTL_MAX_DIGEST_LEN] = {0};
  QTL_TRY(EmptyTranscriptDigest(keys->hash_algorithm, empty_hash, keys->size));
  qtl_blob context{};
  QTL_TRY(qtl_blob_init(&context, empty_hash, keys->size));
  // Has to be set before the expand, which takes the output length from this blob.
  keys->derive_secret.size = keys->size;
  // The result is the salt for the next extract, so the chain moves on only through derive_secret.
  return ExpandLabel(keys, &keys->extract_secret, kDerived, context, &keys->derive_secret);
}

// out = Expand-Label(extract secret, label, Hash(transcript), out's size)
int DeriveFromTranscript(qtl_tls13_keys* keys, qtl_hash_state* transcript, const qtl_blob& label, qtl_blob* out) {
  // Must come first, since keys->size sets the digest length and the blob size below.
  QTL_TRY(CheckKeys(keys));
  QTL_ENSURE_REF(transcript);
  QTL_ENSURE_REF(out);
  uint8_t digest[QTL_MAX_DIGEST_LEN] = {0};
  QTL_TRY(TranscriptDigest(keys->hash_algorithm, transcript, digest, keys->size));
  qtl_blob context{};
  QTL_TRY(qtl_blob_init(&context, digest, keys->size));
  // Only reads extract_secret, so several secrets can be derived at one stage in any order. Which
  // stage they belong to depends solely on the extract that ran last.
  return ExpandLabel(keys, &keys->extract_secret, label, context, out);
}

// Dereferences keys unchecked, so callers run CheckKeys first.
int CheckTranscriptAlgorithm(const qtl_tls13_keys* keys, const qtl_hash_state* transcript) {
  QTL_ENSURE_REF(transcript);
  QTL_ENSURE(transcript->alg == keys->hash_algorithm, QTL_ERR_HASH_INVALID_ALGORITHM);
  return 0;
}

}  // namespace

// The HMAC algorithm fixes the hash, and the hash fixes the size of both secrets: SHA-256 gives 32
// bytes and SHA-384 gives 48, the most the record can hold.
int qtl_tls13_keys_init(qtl_tls13_keys* keys, qtl_hmac_algorithm alg) {
  QTL_ENSURE_REF(keys);
  keys->hmac_algorithm = alg;
  QTL_TRY(qtl_hmac_hash_alg(alg, &keys->hash_algorithm));
  QTL_TRY(qtl_hash_digest_size(keys->hash_algorithm, &keys->size));
  QTL_ENSURE(keys->size <= QTL_TLS13_SECRET_MAX_LEN, QTL_ERR_SAFETY);
  // Both blobs point into arrays inside this same record. A plain struct copy would therefore
  // still refer to the original's buffers, so the record should stay where it was initialised.
  QTL_TRY(qtl_blob_init(&keys->extract_secret, keys->extract_secret_bytes, keys->size));
  QTL_TRY(qtl_blob_init(&keys->derive_secret, keys->derive_secret_bytes, keys->size));
  return qtl_hmac_new(&keys->hmac);
}

// Ends the record's use; qtl_tls13_keys_init has to run again before another derivation.
int qtl_tls13_keys_free(qtl_tls13_keys* keys) {
  QTL_ENSURE_REF(keys);
  // The record's own buffers held secrets; they are not left behind in the caller's memory.
  memset(keys->extract_secret_bytes, 0, sizeof(keys->extract_secret_bytes));
  memset(keys->derive_secret_bytes, 0, sizeof(keys->derive_secret_bytes));
  return qtl_hmac_free(&keys->hmac);
}

// Leaves the early secret in extract_secret and the binder key in derive_secret. That binder key
// is not the salt for the handshake extract, so qtl_tls13_derive_early_secret must run before the
// schedule moves on.
int qtl_tls13_derive_binder_key(qtl_tls13_keys* keys, qtl_tls13_psk_type psk_type, const qtl_blob* psk_secret) {
  QTL_TRY(CheckKeys(keys));
  QTL_ENSURE_REF(psk_secret);
  keys->extract_secret.size = keys->size;
  QTL_TRY(qtl_hkdf_extract(&keys->hmac, keys->hmac_algorithm, &kEmpty, psk_secret, &keys->extract_secret));
  uint8_t empty_hash[QTL_MAX_DIGEST_LEN] = {0};
  QTL_TRY(EmptyTranscriptDigest(keys->hash_algorithm, empty_hash, keys->size));
  qtl_blob context{};
  QTL_TRY(qtl_blob_init(&context, empty_hash, keys->size));
  keys->derive_secret.size = keys->size;
  // Any type other than external gets the resumption label.
  const qtl_blob& label = psk_type == QTL_PSK_TYPE_EXTERNAL ? kExtBinder : kResBinder;
  return ExpandLabel(keys, &keys->extract_secret, label, context, &keys->derive_secret);
}

// First step of the chain. A stored early secret is copied in directly, which skips the extract,
// and must match the hash size: 32 bytes are refused under SHA-384, which needs 48.
int qtl_tls13_derive_early_secret(qtl_tls13_keys* keys, const qtl_blob* psk_early_secret_or_null) {
  QTL_TRY(CheckKeys(keys));
  if (psk_early_secret_or_null != nullptr) {
    QTL_ENSURE(psk_early_secret_or_null->size == keys->size, QTL_ERR_SAFETY);
    QTL_ENSURE_REF(psk_early_secret_or_null->data);
    memcpy(keys->extract_secret.data, psk_early_secret_or_null->data, keys->size);
    keys->extract_secret.size = keys->size;
  } else {
    // Without a PSK the input is a run of zero bytes as long as the hash, so the later steps are
    // the same with or without a PSK.
    uint8_t zeros[QTL_TLS13_SECRET_MAX_LEN] = {0};
    qtl_blob ikm{};
    QTL_TRY(qtl_blob_init(&ikm, zeros, keys->size));
    QTL_TRY(qtl_hkdf_extract(&keys->hmac, keys->hmac_algorithm, &kEmpty, &ikm, &keys->extract_secret));
  }
  return DeriveSalt(keys);
}

// Valid only while extract_secret holds the early secret, that is, before the handshake extract
// overwrites it.
int qtl_tls13_derive_early_traffic_secret(qtl_tls13_keys* keys, qtl_hash_state* client_hello_hash,
                                          qtl_blob* secret) {
  return DeriveFromTranscript(keys, client_hello_hash, kClientEarlyTraffic, secret);
}

// Uses derive_secret as salt, replaces extract_secret with the handshake secret, then replaces
// derive_secret with the salt for the master secret. Running it twice would chain from the wrong
// salt, so it is called once per handshake, after the early secret.
int qtl_tls13_extract_handshake_secret(qtl_tls13_keys* keys, const qtl_blob* shared_secret) {
  QTL_TRY(CheckKeys(keys));
  QTL_ENSURE_REF(shared_secret);
  QTL_TRY(qtl_hkdf_extract(&keys->hmac, keys->hmac_algorithm, &keys->derive_secret, shared_secret,
                           &keys->extract_secret));
  return DeriveSalt(keys);
}

// Call between the handshake extract and the master extract. The mode picks whose traffic secret
// is derived, so one record can yield both sides' secrets from the same transcript.
int qtl_tls13_derive_handshake_traffic_secret(qtl_tls13_keys* keys, qtl_hash_state* server_hello_hash,
                                              qtl_blob* secret, qtl_tls13_mode mode) {
  const qtl_blob& label = mode == QTL_TLS13_MODE_CLIENT ? kClientHandshakeTraffic : kServerHandshakeTraffic;
  return DeriveFromTranscript(keys, server_hello_hash, label, secret);
}

// Last extract of the chain. It overwrites the handshake secret, so handshake traffic secrets must
// be derived before it. No new salt follows because no further extract needs one.
int qtl_tls13_extract_master_secret(qtl_tls13_keys* keys) {
  QTL_TRY(CheckKeys(keys));
  uint8_t zeros[QTL_TLS13_SECRET_MAX_LEN] = {0};
  qtl_blob ikm{};
  QTL_TRY(qtl_blob_init(&ikm, zeros, keys->size));
  return qtl_hkdf_extract(&keys->hmac, keys->hmac_algorithm, &keys->derive_secret, &ikm, &keys->extract_secret);
}

int qtl_tls13_derive_application_secret(qtl_tls13_keys* keys, qtl_hash_state* hashes, qtl_blob* secret,
                                        qtl_tls13_mode mode) {
  // Needed ahead of the transcript check, which reads keys without testing it for null.
  QTL_TRY(CheckKeys(keys));
  QTL_TRY(CheckTranscriptAlgorithm(keys, hashes));
  const qtl_blob& label = mode == QTL_TLS13_MODE_CLIENT ? kClientAppTraffic : kServerAppTraffic;
  return DeriveFromTranscript(keys, hashes, label, secret);
}

// Shares the master secret with the application secrets; only the label and the point the
// transcript has reached tell them apart.
int qtl_tls13_derive_resumption_master_secret(qtl_tls13_keys* keys, qtl_hash_state* hashes, qtl_blob* secret) {
  QTL_TRY(CheckKeys(keys));
  QTL_TRY(CheckTranscriptAlgorithm(keys, hashes));
  return DeriveFromTranscript(keys, hashes, kResumptionMaster, secret);
}

// Works from the traffic secret passed in, not from the schedule's current stage. The caller's
// blob sizes select the lengths, for example 16 and 12 bytes for AES-128-GCM. If the second expand
// fails, key has already been written.
int qtl_tls13_derive_traffic_keys(qtl_tls13_keys* keys, const qtl_blob* secret, qtl_blob* key, qtl_blob* iv) {
  QTL_TRY(CheckKeys(keys));
  QTL_ENSURE_REF(secret);
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(iv);
  QTL_TRY(ExpandLabel(keys, secret, kKey, kEmpty, key));
  return ExpandLabel(keys, secret, kIv, kEmpty, iv);
}

int qtl_tls13_derive_finished_key(qtl_tls13_keys* keys, const qtl_blob* secret, qtl_blob* finished_key) {
  QTL_TRY(CheckKeys(keys));
  return ExpandLabel(keys, secret, kFinished, kEmpty, finished_key);
}

int qtl_tls13_calculate_finished_mac(qtl_tls13_keys* keys, const qtl_blob* finished_key, qtl_hash_state* hash_state,
                                     qtl_blob* finished_verify) {
  QTL_TRY(CheckKeys(keys));
  QTL_ENSURE_REF(finished_key);
  QTL_ENSURE_REF(hash_state);
  QTL_ENSURE_REF(finished_verify);
  uint8_t digest[QTL_MAX_DIGEST_LEN] = {0};
  QTL_TRY(TranscriptDigest(keys->hash_algorithm, hash_state, digest, keys->size));
  qtl_blob transcript{};
  QTL_TRY(qtl_blob_init(&transcript, digest, keys->size));
  // HKDF-Extract is HMAC with the salt as key, so passing finished_key as the salt yields
  // HMAC(finished_key, Hash(transcript)), the Finished value.
  return qtl_hkdf_extract(&keys->hmac, keys->hmac_algorithm, finished_key, &transcript, finished_verify);
}

// Each generation comes from the one before and the record's own secrets stay untouched. Key and
// IV have to be derived again from the new secret.
int qtl_tls13_update_application_traffic_secret(qtl_tls13_keys* keys, const qtl_blob* old_secret,
                                                qtl_blob* new_secret) {
  QTL_TRY(CheckKeys(keys));
  return ExpandLabel(keys, old_secret, kTrafficUpdate, kEmpty, new_secret);
}

// The nonce is the context, so tickets with different nonces get different secrets from one
// resumption secret.
qtl_result qtl_tls13_derive_session_ticket_secret(qtl_tls13_keys* keys, const qtl_blob* resumption_secret,
                                                  const qtl_blob* ticket_nonce, qtl_blob* secret) {
  QTL_TRY_RES(CheckKeys(keys));
  QTL_ENSURE_REF_RES(ticket_nonce);
  QTL_TRY_RES(ExpandLabel(keys, resumption_secret, kResumption, *ticket_nonce, secret));
  return QTL_RESULT_OK;
}

// SSLv3 key derivation, the TLS 1.0/1.1 and TLS 1.2 PRFs over two P_hash
// implementations, master secrets, finished values and key expansion.
#include "tls/qtl_prf.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"

namespace {

// sizeof counts the terminating NUL, so the 1 taken off keeps it out of the PRF input: "master
// secret" gives a label of 13 bytes. The const_cast is needed because qtl_blob holds a non-const
// pointer; the bytes are string literals and must never be written through a label.
#define QTL_PRF_LABEL(name, text) \
  const qtl_blob name = {reinterpret_cast<uint8_t*>(const_cast<char*>(text)), sizeof(text) - 1, 0, 0}
QTL_PRF_LABEL(kMasterSecret, "master secret");
QTL_PRF_LABEL(kExtendedMasterSecret, "extended master secret");
QTL_PRF_LABEL(kHybridMasterSecret, "hybrid master secret");
QTL_PRF_LABEL(kKeyExpansion, "key expansion");
QTL_PRF_LABEL(kClientFinished, "client finished");
QTL_PRF_LABEL(kServerFinished, "server finished");
#undef QTL_PRF_LABEL

// Both senders are 4 bytes with no terminator, because SslFinishedPart hashes exactly 4 bytes.
const uint8_t kSslClientSender[] = {'C', 'L', 'N', 'T'};
const uint8_t kSslServerSender[] = {'S', 'R', 'V', 'R'};

// The library's own HMAC keeps its key between resets.
// A new state starts with no algorithm and an empty key, so that it can be
// reset and wiped before the first real key arrives.
int qtl_hmac_p_hash_new(qtl_prf_working_space* ws) {
  QTL_TRY(qtl_hmac_new(&ws->p_hash.hmac));
  QTL_TRY(qtl_hmac_init(&ws->p_hash.hmac, QTL_HMAC_NONE, nullptr, 0));
  // The flag tells qtl_prf_wipe that the state can be reset, so it is set only after both calls
  // have succeeded.
  ws->p_hash.hmac_initialized = 1;
  return 0;
}
// Keys the HMAC for one derivation. Each later reset starts a new message under the same key, so
// qtl_p_hash can key it once and then reset it twice per output block.
int qtl_hmac_p_hash_init(qtl_prf_working_space* ws, qtl_hmac_algorithm alg, const qtl_blob* secret) {
  QTL_TRY(qtl_hmac_init(&ws->p_hash.hmac, alg, secret->data, secret->size));
  ws->p_hash.hmac_initialized = 1;
  return 0;
}
int qtl_hmac_p_hash_update(qtl_prf_working_space* ws, const void* data, uint32_t size) {
  return qtl_hmac_update(&ws->p_hash.hmac, data, size);
}
int qtl_hmac_p_hash_digest(qtl_prf_working_space* ws, void* out, uint32_t size) {
  return qtl_hmac_digest(&ws->p_hash.hmac, out, size);
}
int qtl_hmac_p_hash_reset(qtl_prf_working_space* ws) { return qtl_hmac_reset(&ws->p_hash.hmac); }
int qtl_hmac_p_hash_cleanup(qtl_prf_working_space* ws) { return qtl_hmac_reset(&ws->p_hash.hmac); }
int qtl_hmac_p_hash_free(qtl_prf_working_space* ws) {
  // Cleared before the free, so that qtl_prf_wipe does not try to reset a state that is already
  // gone.
  ws->p_hash.hmac_initialized = 0;
  return qtl_hmac_free(&ws->p_hash.hmac);
}

// The context is made once per workspace and reused by each derivation. Digest and key are still
// null at this point, so a reset before the first init fails in EvpStartSign.
int qtl_evp_hmac_p_hash_new(qtl_prf_working_space* ws) {
  ws->p_hash.evp_hmac.ctx = EVP_MD_CTX_new();
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.ctx);
  return 0;
}

// Starts a MAC with the digest and key stored in the workspace, which lets init and reset share
// it. All three pointers must be set: cleanup leaves the key null, so a reset after it fails here
// until a new init.
int EvpStartSign(qtl_prf_working_space* ws) {
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.evp_digest);
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.ctx);
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.mac_key);
  // The TLS 1.0/1.1 PRF needs MD5 even in FIPS mode. The permission is asked for on each start,
  // because each reset before it has emptied the context.
  if (qtl_is_in_fips_mode()) {
    qtl_hash_evp_digest digest{ws->p_hash.evp_hmac.evp_digest, ws->p_hash.evp_hmac.ctx};
    QTL_TRY(qtl_digest_allow_md5_for_fips(&digest));
  }
  QTL_ENSURE(EVP_DigestSignInit(ws->p_hash.evp_hmac.ctx, nullptr, ws->p_hash.evp_hmac.evp_digest, nullptr,
                                ws->p_hash.evp_hmac.mac_key) == 1,
             QTL_ERR_P_HASH_INIT_FAILED);
  return 0;
}

// Maps the algorithm to an EVP digest and builds a key object from the secret. The SSLv3 names
// pick the same digests as plain MD5 and SHA-1. The key object stays in the workspace so that a
// reset can start again from it.
int qtl_evp_hmac_p_hash_init(qtl_prf_working_space* ws, qtl_hmac_algorithm alg, const qtl_blob* secret) {
  const EVP_MD* md = nullptr;
  switch (alg) {
    case QTL_HMAC_MD5:
    case QTL_HMAC_SSLv3_MD5: md = EVP_md5(); break;
    case QTL_HMAC_SHA1:
    case QTL_HMAC_SSLv3_SHA1: md = EVP_sha1(); break;
    case QTL_HMAC_SHA224: md = EVP_sha224(); break;
    case QTL_HMAC_SHA256: md = EVP_sha256(); break;
    case QTL_HMAC_SHA384: md = EVP_sha384(); break;
    case QTL_HMAC_SHA512: md = EVP_sha512(); break;
    default: QTL_BAIL(QTL_ERR_P_HASH_INVALID_ALGORITHM);
  }
  ws->p_hash.evp_hmac.evp_digest = md;
  // An empty key still needs a valid pointer.
  static const uint8_t kNoKey = 0;
  const uint8_t* key = secret->size > 0 ? secret->data : &kNoKey;
  // A derivation that stopped on an error did not reach cleanup, so an older key may still be
  // here. Freeing null does nothing, which covers the first use.
  EVP_PKEY_free(ws->p_hash.evp_hmac.mac_key);
  ws->p_hash.evp_hmac.mac_key = EVP_PKEY_new_raw_private_key(EVP_PKEY_HMAC, nullptr, key, secret->size);
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.mac_key);
  return EvpStartSign(ws);
}

int qtl_evp_hmac_p_hash_update(qtl_prf_working_space* ws, const void* data, uint32_t size) {
  QTL_ENSURE(EVP_DigestSignUpdate(ws->p_hash.evp_hmac.ctx, data, size) == 1, QTL_ERR_P_HASH_UPDATE_FAILED);
  return 0;
}

// len goes in as the room in out, and libcrypto writes the length it produced back into it. That
// length is not handed on, so the caller has to ask for the digest size of the algorithm, as
// qtl_p_hash does.
int qtl_evp_hmac_p_hash_digest(qtl_prf_working_space* ws, void* out, uint32_t size) {
  size_t len = size;
  QTL_ENSURE(EVP_DigestSignFinal(ws->p_hash.evp_hmac.ctx, static_cast<uint8_t*>(out), &len) == 1,
             QTL_ERR_P_HASH_FINAL_FAILED);
  return 0;
}

// EVP_MD_CTX_reset drops the key setup together with the data, so the sign has to be started again
// from the stored key object.
int qtl_evp_hmac_p_hash_reset(qtl_prf_working_space* ws) {
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.ctx);
  QTL_ENSURE(EVP_MD_CTX_reset(ws->p_hash.evp_hmac.ctx) == 1, QTL_ERR_P_HASH_WIPE_FAILED);
  return EvpStartSign(ws);
}

// Ends a derivation: the context is emptied first, then the key it was using is freed. The context
// itself stays allocated for the next init.
int qtl_evp_hmac_p_hash_cleanup(qtl_prf_working_space* ws) {
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.ctx);
  QTL_ENSURE(EVP_MD_CTX_reset(ws->p_hash.evp_hmac.ctx) == 1, QTL_ERR_P_HASH_WIPE_FAILED);
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.mac_key);
  EVP_PKEY_free(ws->p_hash.evp_hmac.mac_key);
  ws->p_hash.evp_hmac.mac_key = nullptr;
  return 0;
}

// The context must still exist, so a second call on the same workspace reports an error instead of
// freeing twice.
int qtl_evp_hmac_p_hash_free(qtl_prf_working_space* ws) {
  QTL_ENSURE_REF(ws->p_hash.evp_hmac.ctx);
  EVP_MD_CTX_free(ws->p_hash.evp_hmac.ctx);
  ws->p_hash.evp_hmac.ctx = nullptr;
  // A derivation that failed half-way leaves its key behind.
  EVP_PKEY_free(ws->p_hash.evp_hmac.mac_key);
  ws->p_hash.evp_hmac.mac_key = nullptr;
  return 0;
}

int UpdateSeeds(const qtl_p_hash_hmac* impl, qtl_prf_working_space* ws, const qtl_blob* label, const qtl_blob* a,
                const qtl_blob* b, const qtl_blob* c) {
  // Label and seeds go in as one unbroken run of bytes, so how the input is split into parts does
  // not change the result. Null parts are left out, which is how callers pass fewer than three
  // seeds.
  for (const qtl_blob* part : {label, a, b, c}) {
    if (part != nullptr) QTL_TRY(impl->update(ws, part->data, part->size));
  }
  return 0;
}

// Checks shared by both PRFs, made before any output is written. The workspace must exist, so
// qtl_prf_new has to come before the first derivation, even for SSLv3, whose PRF hashes in the
// handshake's workspace instead.
int CheckDerivation(qtl_connection* conn, const qtl_blob* secret, const qtl_blob* seed_a, const qtl_blob* out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(secret);
  QTL_ENSURE_REF(out);
  QTL_ENSURE_REF(conn->prf_space);
  QTL_ENSURE(seed_a != nullptr, QTL_ERR_PRF_INVALID_SEED);
  return 0;
}

// Digest of a copy of the running transcript of one algorithm, made in the
// workspace state.
int TranscriptDigest(qtl_connection* conn, qtl_hash_algorithm alg, uint8_t* out, uint8_t size) {
  // Digesting ends a hash state, so working on the copy lets the transcript go on to take in later
  // messages. size has to be the digest size of alg.
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_hash_state running{};
  QTL_TRY(qtl_handshake_get_hash_state(conn, alg, &running));
  qtl_hash_state* workspace = &conn->handshake.hashes->hash_workspace;
  QTL_TRY(qtl_hash_init(workspace, alg));
  QTL_TRY(qtl_hash_copy(workspace, &running));
  return qtl_hash_digest(workspace, out, size);
}

int SslFinishedPart(qtl_connection* conn, qtl_hash_algorithm alg, const uint8_t* sender, uint32_t pad_len,
                    uint8_t* out, uint8_t size) {
  // Computes H(master + pad2 + H(transcript + sender + master + pad1)), with 0x36 bytes as pad1
  // and 0x5C bytes as pad2. pad_len may be at most 48, the size of pad. conn->handshake.hashes
  // must not be null on entry, which Finished makes sure of.
  qtl_hash_state* workspace = &conn->handshake.hashes->hash_workspace;
  qtl_hash_state running{};
  QTL_TRY(qtl_handshake_get_hash_state(conn, alg, &running));
  QTL_TRY(qtl_hash_init(workspace, alg));
  QTL_TRY(qtl_hash_copy(workspace, &running));
  uint8_t pad[48];
  uint8_t inner[QTL_MAX_DIGEST_LEN];
  memset(pad, 0x36, sizeof(pad));
  QTL_TRY(qtl_hash_update(workspace, sender, 4));
  QTL_TRY(qtl_hash_update(workspace, conn->secure.master_secret, QTL_TLS_MASTER_SECRET_LEN));
  QTL_TRY(qtl_hash_update(workspace, pad, pad_len));
  QTL_TRY(qtl_hash_digest(workspace, inner, size));
  memset(pad, 0x5C, sizeof(pad));
  // The same state now serves the outer hash, so the inner input has to be dropped; its digest is
  // already held in inner.
  QTL_TRY(qtl_hash_reset(workspace));
  QTL_TRY(qtl_hash_update(workspace, conn->secure.master_secret, QTL_TLS_MASTER_SECRET_LEN));
  QTL_TRY(qtl_hash_update(workspace, pad, pad_len));
  QTL_TRY(qtl_hash_update(workspace, inner, size));
  return qtl_hash_digest(workspace, out, size);
}

// Writes 36 bytes: the MD5 part at 0 to 15 and the SHA-1 part at 16 to 35. SSLv3 fixes the pad at
// 48 bytes for MD5 and 40 for SHA-1.
int qtl_sslv3_finished(qtl_connection* conn, const uint8_t* sender, uint8_t* out) {
  QTL_TRY(SslFinishedPart(conn, QTL_HASH_MD5, sender, 48, out, 16));
  return SslFinishedPart(conn, QTL_HASH_SHA1, sender, 40, out + 16, 20);
}

// The blob is a view of the connection's own secret, not a copy. Given to a PRF as output, it
// makes the PRF write the master secret in place.
int MasterSecretBlob(qtl_connection* conn, qtl_blob* out) {
  return qtl_blob_init(out, conn->secure.master_secret, QTL_TLS_MASTER_SECRET_LEN);
}

int RandomBlobs(qtl_connection* conn, qtl_blob* client_random, qtl_blob* server_random) {
  QTL_TRY(qtl_blob_init(client_random, conn->secure.client_random, QTL_TLS_RANDOM_DATA_LEN));
  return qtl_blob_init(server_random, conn->secure.server_random, QTL_TLS_RANDOM_DATA_LEN);
}

// Computes the verify data of one Finished message into the field of its sender. The flag names
// that sender, not the local mode, so either end can compute both its own value and the peer's.
// SSLv3 fills 36 bytes of the field, the TLS versions 12.
int Finished(qtl_connection* conn, bool client) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  uint8_t* out = client ? conn->handshake.client_finished : conn->handshake.server_finished;
  const uint8_t version = conn->actual_protocol_version;
  if (version == QTL_SSLV3) return qtl_sslv3_finished(conn, client ? kSslClientSender : kSslServerSender, out);

  qtl_blob master{}, verify{};
  QTL_TRY(MasterSecretBlob(conn, &master));
  QTL_TRY(qtl_blob_init(&verify, out, QTL_TLS_FINISHED_VERIFY_LEN));
  const qtl_blob* label = client ? &kClientFinished : &kServerFinished;
  if (version == QTL_TLS12) {
    QTL_ENSURE_REF(conn->secure.cipher_suite);
    qtl_hash_algorithm alg = QTL_HASH_NONE;
    uint8_t size = 0;
    // TLS 1.2 hashes the transcript with the hash of the suite's PRF. size must match alg, as it
    // is both the length asked of the digest and the length of the seed.
    switch (conn->secure.cipher_suite->prf_alg) {
      case QTL_HMAC_SHA256: alg = QTL_HASH_SHA256; size = 32; break;
      case QTL_HMAC_SHA384: alg = QTL_HASH_SHA384; size = 48; break;
      default: QTL_BAIL(QTL_ERR_PRF_INVALID_ALGORITHM);
    }
    uint8_t digest[QTL_MAX_DIGEST_LEN];
    QTL_TRY(TranscriptDigest(conn, alg, digest, size));
    qtl_blob seed{};
    QTL_TRY(qtl_blob_init(&seed, digest, size));
    return qtl_prf(conn, &master, label, &seed, nullptr, nullptr, &verify);
  }
  // Before TLS 1.2 the seed is the MD5 digest followed by the SHA-1 digest, 36 bytes in all.
  // Passing them as two seeds feeds the HMAC the same bytes as one joined seed would.
  uint8_t md5[16], sha1[20];
  QTL_TRY(TranscriptDigest(conn, QTL_HASH_MD5, md5, sizeof(md5)));
  QTL_TRY(TranscriptDigest(conn, QTL_HASH_SHA1, sha1, sizeof(sha1)));
  qtl_blob seed_a{}, seed_b{};
  QTL_TRY(qtl_blob_init(&seed_a, md5, sizeof(md5)));
  QTL_TRY(qtl_blob_init(&seed_b, sha1, sizeof(sha1)));
  return qtl_prf(conn, &master, label, &seed_a, &seed_b, nullptr, &verify);
}

// Gives the number of IV bytes each direction takes from the key block. Up to TLS 1.0 a CBC cipher
// gets its first IV there; from TLS 1.1 on, CBC records carry their own IV, so only an AEAD cipher
// still takes its fixed part.
uint8_t ImplicitIvSize(const qtl_cipher* cipher, uint8_t version) {
  if (version < QTL_TLS11) {
    switch (cipher->type) {
      case QTL_CBC: return cipher->io.cbc.record_iv_size;
      case QTL_AEAD: return cipher->io.aead.fixed_iv_size;
      case QTL_COMPOSITE: return cipher->io.comp.record_iv_size;
      default: return 0;
    }
  }
  return cipher->type == QTL_AEAD ? cipher->io.aead.fixed_iv_size : 0;
}

}  // namespace

// The entries must follow the member order of qtl_p_hash_hmac. Alloc, reset, cleanup and free
// share one signature, so swapping them would still compile.
const qtl_p_hash_hmac qtl_hmac = {qtl_hmac_p_hash_new,    qtl_hmac_p_hash_init,    qtl_hmac_p_hash_update,
                                   qtl_hmac_p_hash_digest, qtl_hmac_p_hash_reset,   qtl_hmac_p_hash_cleanup,
                                   qtl_hmac_p_hash_free};
const qtl_p_hash_hmac qtl_evp_hmac = {qtl_evp_hmac_p_hash_new,    qtl_evp_hmac_p_hash_init,
                                       qtl_evp_hmac_p_hash_update, qtl_evp_hmac_p_hash_digest,
                                       qtl_evp_hmac_p_hash_reset,  qtl_evp_hmac_p_hash_cleanup,
                                       qtl_evp_hmac_p_hash_free};

// The FIPS mode decides, and it has to stay the same while a workspace exists: alloc prepares the
// state of one implementation, and later derivations and the free ask here again which one to use.
const qtl_p_hash_hmac* qtl_get_hmac_implementation() { return qtl_is_in_fips_mode() ? &qtl_evp_hmac : &qtl_hmac; }

qtl_result qtl_prf_new(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  // A second workspace would overwrite the only pointer to the first, so the call is refused.
  QTL_ENSURE_RES(conn->prf_space == nullptr, QTL_ERR_SAFETY);
  qtl_blob mem{};
  QTL_TRY_RES(qtl_alloc(&mem, sizeof(qtl_prf_working_space)));
  // The zeroes are relied on: hmac_initialized starts at 0 and mac_key at null, so a wipe or a
  // first init finds nothing old to reset or free.
  memset(mem.data, 0, mem.size);
  conn->prf_space = reinterpret_cast<qtl_prf_working_space*>(mem.data);
  conn->prf_space->p_hash_hmac_impl = qtl_get_hmac_implementation();
  QTL_TRY_RES(conn->prf_space->p_hash_hmac_impl->alloc(conn->prf_space));
  return QTL_RESULT_OK;
}

qtl_result qtl_prf_wipe(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(conn->prf_space);
  // Only the library HMAC's functions set this flag. With the EVP implementation it stays 0 and
  // nothing is reset here; that one drops its key in cleanup at the end of a derivation.
  if (conn->prf_space->p_hash.hmac_initialized) QTL_TRY_RES(qtl_hmac_reset(&conn->prf_space->p_hash.hmac));
  return QTL_RESULT_OK;
}

qtl_result qtl_prf_free(qtl_connection* conn) {
  QTL_ENSURE_REF_RES(conn);
  if (conn->prf_space == nullptr) return QTL_RESULT_OK;
  conn->prf_space->p_hash_hmac_impl = qtl_get_hmac_implementation();
  // The implementation's state hangs off the workspace, so it has to be released while that memory
  // still exists.
  QTL_TRY_RES(conn->prf_space->p_hash_hmac_impl->free(conn->prf_space));
  QTL_TRY_RES(qtl_free_object(reinterpret_cast<uint8_t**>(&conn->prf_space), sizeof(qtl_prf_working_space)));
  conn->prf_space = nullptr;
  return QTL_RESULT_OK;
}

int qtl_p_hash(qtl_prf_working_space* ws, qtl_hmac_algorithm alg, const qtl_blob* secret, const qtl_blob* label,
               const qtl_blob* seed_a, const qtl_blob* seed_b, const qtl_blob* seed_c, qtl_blob* out) {
  // digest0 holds the chain value A(i), and digest1 the output block HMAC(secret, A(i) + label +
  // seeds). Blocks are XORed into out, so two calls on the same out combine, as the TLS 1.0/1.1
  // PRF needs. For 48 bytes with SHA-256 the loop takes 32 bytes from the first block and 16 from
  // the second.
  QTL_ENSURE_REF(ws);
  QTL_ENSURE_REF(secret);
  QTL_ENSURE_REF(out);
  const qtl_p_hash_hmac* impl = ws->p_hash_hmac_impl;
  QTL_ENSURE_REF(impl);
  uint8_t size = 0;
  QTL_TRY(qtl_hmac_digest_size(alg, &size));

  // A(1) = HMAC(secret, label + seeds)
  QTL_TRY(impl->init(ws, alg, secret));
  QTL_TRY(UpdateSeeds(impl, ws, label, seed_a, seed_b, seed_c));
  QTL_TRY(impl->final(ws, ws->digest0, size));

  uint8_t* output = out->data;
  uint32_t remaining = out->size;
  while (remaining > 0) {
    QTL_TRY(impl->reset(ws));
    QTL_TRY(impl->update(ws, ws->digest0, size));
    QTL_TRY(UpdateSeeds(impl, ws, label, seed_a, seed_b, seed_c));
    QTL_TRY(impl->final(ws, ws->digest1, size));
    const uint32_t n = std::min<uint32_t>(size, remaining);
    for (uint32_t i = 0; i < n; ++i) output[i] ^= ws->digest1[i];
    output += n;
    remaining -= n;
    // A(i + 1) = HMAC(secret, A(i))
    QTL_TRY(impl->reset(ws));
    // update has taken in the old chain value before final overwrites it, so digest0 can be
    // replaced in place.
    QTL_TRY(impl->update(ws, ws->digest0, size));
    QTL_TRY(impl->final(ws, ws->digest0, size));
  }
  return impl->cleanup(ws);
}

int qtl_sslv3_prf(qtl_connection* conn, const qtl_blob* secret, const qtl_blob* seed_a, const qtl_blob* seed_b,
                  const qtl_blob* seed_c, qtl_blob* out) {
  // Round i yields the 16 bytes of MD5(secret + SHA-1(letters + secret + seeds)), where letters is
  // the i-th letter repeated i times: "A", "BB", "CCC". A 48-byte master secret takes 3 rounds and
  // the 160-byte key block takes 10.
  QTL_TRY(CheckDerivation(conn, secret, seed_a, out));
  QTL_ENSURE_REF(conn->handshake.hashes);
  qtl_hash_state* workspace = &conn->handshake.hashes->hash_workspace;
  uint8_t letters[26];
  uint8_t sha1[20], md5[16];
  uint8_t* output = out->data;
  uint32_t remaining = out->size;
  for (uint32_t i = 1; remaining > 0; ++i) {
    // Up to 26 rounds ("A" to "Z"): 416 bytes, more than any caller asks.
    QTL_ENSURE(i <= sizeof(letters), QTL_ERR_SIZE_MISMATCH);
    memset(letters, 'A' + i - 1, i);
    QTL_TRY(qtl_hash_init(workspace, QTL_HASH_SHA1));
    QTL_TRY(qtl_hash_update(workspace, letters, i));
    QTL_TRY(qtl_hash_update(workspace, secret->data, secret->size));
    for (const qtl_blob* seed : {seed_a, seed_b, seed_c}) {
      if (seed != nullptr) QTL_TRY(qtl_hash_update(workspace, seed->data, seed->size));
    }
    QTL_TRY(qtl_hash_digest(workspace, sha1, sizeof(sha1)));
    QTL_TRY(qtl_hash_init(workspace, QTL_HASH_MD5));
    QTL_TRY(qtl_hash_update(workspace, secret->data, secret->size));
    QTL_TRY(qtl_hash_update(workspace, sha1, sizeof(sha1)));
    QTL_TRY(qtl_hash_digest(workspace, md5, sizeof(md5)));
    const uint32_t n = std::min<uint32_t>(sizeof(md5), remaining);
    memcpy(output, md5, n);
    output += n;
    remaining -= n;
  }
  return 0;
}

int qtl_prf(qtl_connection* conn, const qtl_blob* secret, const qtl_blob* label, const qtl_blob* seed_a,
            const qtl_blob* seed_b, const qtl_blob* seed_c, qtl_blob* out) {
  QTL_TRY(CheckDerivation(conn, secret, seed_a, out));
  // Seeds must be given without a gap: a third one without a second is an error.
  QTL_ENSURE(seed_b != nullptr || seed_c == nullptr, QTL_ERR_PRF_INVALID_SEED);
  const uint8_t version = conn->actual_protocol_version;
  // The SSLv3 derivation has no label, so the one given is dropped here.
  if (version == QTL_SSLV3) return qtl_sslv3_prf(conn, secret, seed_a, seed_b, seed_c, out);

  // qtl_p_hash XORs into out, so it has to start from zero. As this happens before the inputs are
  // read, out must not overlap the secret or a seed.
  memset(out->data, 0, out->size);
  qtl_prf_working_space* ws = conn->prf_space;
  ws->p_hash_hmac_impl = qtl_get_hmac_implementation();
  if (version == QTL_TLS12) {
    QTL_ENSURE_REF(conn->secure.cipher_suite);
    return qtl_p_hash(ws, conn->secure.cipher_suite->prf_alg, secret, label, seed_a, seed_b, seed_c, out);
  }
  // TLS 1.0 and 1.1: P_MD5 over the first half XOR P_SHA-1 over the second;
  // an odd length shares its middle byte.
  const uint32_t half = (secret->size + 1) / 2;
  qtl_blob first{}, second{};
  QTL_TRY(qtl_blob_init(&first, secret->data, half));
  QTL_TRY(qtl_blob_init(&second, secret->data + (secret->size - half), half));
  QTL_TRY(qtl_p_hash(ws, QTL_HMAC_MD5, &first, label, seed_a, seed_b, seed_c, out));
  return qtl_p_hash(ws, QTL_HMAC_SHA1, &second, label, seed_a, seed_b, seed_c, out);
}

// The seed is the client random followed by the server random, and the result goes straight into
// the connection's master secret.
int qtl_tls_prf_master_secret(qtl_connection* conn, const qtl_blob* premaster_secret) {
  QTL_ENSURE_REF(conn);
  qtl_blob client_random{}, server_random{}, master{};
  QTL_TRY(RandomBlobs(conn, &client_random, &server_random));
  QTL_TRY(MasterSecretBlob(conn, &master));
  return qtl_prf(conn, premaster_secret, &kMasterSecret, &client_random, &server_random, nullptr, &master);
}

qtl_result qtl_tls_prf_extended_master_secret(qtl_connection* conn, const qtl_blob* premaster_secret,
                                              const qtl_blob* session_hash, const qtl_blob* sha1_hash) {
  QTL_ENSURE_REF_RES(conn);
  // The session hash takes the place of the two randoms, which ties the master secret to the
  // handshake so far. sha1_hash may be null: the caller gives an MD5 and SHA-1 pair before TLS 1.2
  // and a single hash from then on.
  QTL_ENSURE_RES(session_hash != nullptr, QTL_ERR_PRF_INVALID_SEED);
  qtl_blob master{};
  QTL_TRY_RES(MasterSecretBlob(conn, &master));
  QTL_TRY_RES(qtl_prf(conn, premaster_secret, &kExtendedMasterSecret, session_hash, sha1_hash, nullptr, &master));
  return QTL_RESULT_OK;
}

int qtl_hybrid_prf_master_secret(qtl_connection* conn, qtl_blob* premaster_secret) {
  QTL_ENSURE_REF(conn);
  qtl_blob client_random{}, server_random{}, master{};
  QTL_TRY(RandomBlobs(conn, &client_random, &server_random));
  QTL_TRY(MasterSecretBlob(conn, &master));
  // The client's key exchange message is the third seed, so it has to be stored on the connection
  // before this call.
  QTL_ENSURE_REF(conn->kex_client_key_message.data);
  return qtl_prf(conn, premaster_secret, &kHybridMasterSecret, &client_random, &server_random,
                 &conn->kex_client_key_message, &master);
}

qtl_result qtl_prf_get_digest_for_ems(qtl_connection* conn, const qtl_blob* message, qtl_hash_algorithm hash_alg,
                                      qtl_blob* output) {
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(conn->handshake.hashes);
  QTL_ENSURE_REF_RES(message);
  QTL_ENSURE_REF_RES(output);
  uint8_t size = 0;
  QTL_TRY_RES(qtl_hash_digest_size(hash_alg, &size));
  // On entry output->size is the room, on return the digest length, so the blob can serve directly
  // as a seed: a larger buffer used for SHA-256 comes back with size 32. The message must not be
  // in the transcript yet, or it would count twice.
  QTL_ENSURE_RES(output->size >= size, QTL_ERR_SAFETY);
  qtl_hash_state running{};
  QTL_TRY_RES(qtl_handshake_get_hash_state(conn, hash_alg, &running));
  qtl_hash_state* workspace = &conn->handshake.hashes->hash_workspace;
  QTL_TRY_RES(qtl_hash_init(workspace, hash_alg));
  QTL_TRY_RES(qtl_hash_copy(workspace, &running));
  QTL_TRY_RES(qtl_hash_update(workspace, message->data, message->size));
  QTL_TRY_RES(qtl_hash_digest(workspace, output->data, size));
  output->size = size;
  return QTL_RESULT_OK;
}

int qtl_prf_calculate_master_secret(qtl_connection* conn, qtl_blob* premaster_secret) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(premaster_secret);
  // The extended secret is only right at this point of the handshake, while handshake.io holds the
  // ClientKeyExchange message.
  QTL_ENSURE(qtl_conn_get_current_message_type(conn) == CLIENT_KEY, QTL_ERR_SAFETY);
  if (!conn->ems_negotiated) return qtl_tls_prf_master_secret(conn, premaster_secret);

  // The session hash covers the ClientKeyExchange itself, header complete.
  if (conn->mode == QTL_CLIENT) QTL_TRY(qtl_handshake_finish_header(&conn->handshake.io));
  qtl_blob message{};
  // Runs from the start of io to the write cursor, so the handshake header is hashed along with
  // the body.
  QTL_TRY(qtl_blob_init(&message, conn->handshake.io.blob.data, conn->handshake.io.write_cursor));
  if (conn->actual_protocol_version < QTL_TLS12) {
    uint8_t md5[16], sha1[20];
    qtl_blob md5_hash{}, sha1_hash{};
    QTL_TRY(qtl_blob_init(&md5_hash, md5, sizeof(md5)));
    QTL_TRY(qtl_blob_init(&sha1_hash, sha1, sizeof(sha1)));
    QTL_TRY(qtl_prf_get_digest_for_ems(conn, &message, QTL_HASH_MD5, &md5_hash));
    QTL_TRY(qtl_prf_get_digest_for_ems(conn, &message, QTL_HASH_SHA1, &sha1_hash));
    QTL_TRY(qtl_tls_prf_extended_master_secret(conn, premaster_secret, &md5_hash, &sha1_hash));
    return 0;
  }
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  qtl_hash_algorithm alg = QTL_HASH_NONE;
  QTL_TRY(qtl_hmac_hash_alg(conn->secure.cipher_suite->prf_alg, &alg));
  uint8_t digest[QTL_MAX_DIGEST_LEN];
  qtl_blob session_hash{};
  // Has room for the largest digest; the call below cuts it to the real length, so that no unused
  // bytes reach the PRF.
  QTL_TRY(qtl_blob_init(&session_hash, digest, sizeof(digest)));
  QTL_TRY(qtl_prf_get_digest_for_ems(conn, &message, alg, &session_hash));
  QTL_TRY(qtl_tls_prf_extended_master_secret(conn, premaster_secret, &session_hash, nullptr));
  return 0;
}

int qtl_prf_client_finished(qtl_connection* conn) { return Finished(conn, true); }

int qtl_prf_server_finished(qtl_connection* conn) { return Finished(conn, false); }

// Derives the key block and deals it out in the protocol's order: client MAC, server MAC, client
// key, server key, client IV, server IV. With 20-byte MAC keys, 16-byte cipher keys and 16-byte
// IVs these start at 0, 20, 40, 56, 72 and 88, and the last ends at 104. Moving one read would
// shift each part after it away from what the peer uses.
int qtl_prf_key_expansion(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  uint8_t key_block_bytes[QTL_KEY_BLOCK_LEN];
  qtl_blob key_block{}, master{}, client_random{}, server_random{};
  QTL_TRY(qtl_blob_init(&key_block, key_block_bytes, sizeof(key_block_bytes)));
  QTL_TRY(MasterSecretBlob(conn, &master));
  QTL_TRY(RandomBlobs(conn, &client_random, &server_random));
  // The server random comes first here, the reverse of the master secret's order. Swapped, the
  // keys would not match the peer's.
  QTL_TRY(qtl_prf(conn, &master, &kKeyExpansion, &server_random, &client_random, nullptr, &key_block));

  const qtl_cipher_suite* suite = conn->secure.cipher_suite;
  QTL_ENSURE(suite != nullptr && suite->available && suite->record_alg != nullptr, QTL_ERR_PRF_INVALID_ALGORITHM);
  const qtl_record_algorithm* record_alg = suite->record_alg;
  const qtl_cipher* cipher = record_alg->cipher;
  QTL_ENSURE_REF(cipher);
  QTL_TRY(cipher->init(&conn->secure.client_key));
  QTL_TRY(cipher->init(&conn->secure.server_key));

  uint8_t mac_size = 0;
  // A composite cipher states its own MAC key size. For the others the MAC key is as long as the
  // digest of the record HMAC.
  if (cipher->type == QTL_COMPOSITE) {
    mac_size = cipher->io.comp.mac_key_size;
  } else {
    QTL_TRY(qtl_hmac_digest_size(record_alg->hmac_alg, &mac_size));
  }

  qtl_stuffer block{};
  QTL_TRY(qtl_stuffer_init(&block, &key_block));
  // Moves the write cursor over the bytes the PRF has already put there; without it the stuffer
  // would count as empty and have nothing to read.
  QTL_TRY(qtl_stuffer_skip_write(&block, key_block.size));
  // Raw reads return pointers into key_block_bytes, so that buffer has to stay intact until the
  // MAC and cipher keys have been set.
  uint8_t* client_mac = static_cast<uint8_t*>(qtl_stuffer_raw_read(&block, mac_size));
  QTL_ENSURE_REF(client_mac);
  QTL_TRY(qtl_hmac_init(&conn->secure.client_record_mac, record_alg->hmac_alg, client_mac, mac_size));
  uint8_t* server_mac = static_cast<uint8_t*>(qtl_stuffer_raw_read(&block, mac_size));
  QTL_ENSURE_REF(server_mac);
  QTL_TRY(qtl_hmac_init(&conn->secure.server_record_mac, record_alg->hmac_alg, server_mac, mac_size));

  const bool client = conn->mode == QTL_CLIENT;
  qtl_blob key{};
  uint8_t* client_key = static_cast<uint8_t*>(qtl_stuffer_raw_read(&block, cipher->key_material_size));
  QTL_ENSURE_REF(client_key);
  QTL_TRY(qtl_blob_init(&key, client_key, cipher->key_material_size));
  // client_key covers what the client sends: the client encrypts with it and the server decrypts.
  // server_key below is the reverse.
  QTL_TRY(client ? cipher->set_encryption_key(&conn->secure.client_key, &key)
                 : cipher->set_decryption_key(&conn->secure.client_key, &key));
  uint8_t* server_key = static_cast<uint8_t*>(qtl_stuffer_raw_read(&block, cipher->key_material_size));
  QTL_ENSURE_REF(server_key);
  QTL_TRY(qtl_blob_init(&key, server_key, cipher->key_material_size));
  QTL_TRY(client ? cipher->set_decryption_key(&conn->secure.server_key, &key)
                 : cipher->set_encryption_key(&conn->secure.server_key, &key));

  if (cipher->type == QTL_COMPOSITE) {
    // A composite cipher is given the MAC keys too, in addition to the record HMAC states set up
    // above.
    QTL_TRY(cipher->io.comp.set_mac_write_key(&conn->secure.server_key, server_mac, mac_size));
    QTL_TRY(cipher->io.comp.set_mac_write_key(&conn->secure.client_key, client_mac, mac_size));
  }

  const uint8_t iv_size = ImplicitIvSize(cipher, conn->actual_protocol_version);
  if (iv_size > 0) {
    QTL_ENSURE(iv_size <= sizeof(conn->secure.client_implicit_iv), QTL_ERR_SAFETY);
    // The IVs are copied out, unlike the keys above, so the connection's fields do not depend on
    // the block.
    QTL_TRY(qtl_stuffer_read_bytes(&block, conn->secure.client_implicit_iv, iv_size));
    QTL_TRY(qtl_stuffer_read_bytes(&block, conn->secure.server_implicit_iv, iv_size));
  }
  memset(key_block_bytes, 0, sizeof(key_block_bytes));
  return 0;
}

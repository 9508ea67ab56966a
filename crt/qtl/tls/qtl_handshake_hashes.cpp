// The set of transcript states: one running hash per algorithm, the TLS 1.3
// snapshots and a workspace.
#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"

namespace {

// Creates, resets and frees one heap block of ten hash states. The loops treat the struct's
// consecutive members as an array that starts at md5, so its members must all be qtl_hash_state
// and kStateCount must change with them. Only the seven running states listed here are given an
// algorithm at creation.
const qtl_hash_algorithm kTranscriptAlgs[] = {QTL_HASH_MD5,    QTL_HASH_SHA1,   QTL_HASH_SHA224, QTL_HASH_SHA256,
                                              QTL_HASH_SHA384, QTL_HASH_SHA512, QTL_HASH_MD5_SHA1};

qtl_hash_state* States(qtl_handshake_hashes* hashes) { return &hashes->md5; }
const int kStateCount = 10;

}  // namespace

qtl_result qtl_handshake_hashes_new(qtl_handshake_hashes** hashes) {
  QTL_ENSURE_REF_RES(hashes);
  // A pointer already set is refused, since overwriting it would lose the block it owns.
  QTL_ENSURE_RES(*hashes == nullptr, QTL_ERR_SAFETY);
  qtl_blob mem{};
  QTL_TRY_RES(qtl_alloc(&mem, sizeof(qtl_handshake_hashes)));
  memset(mem.data, 0, mem.size);
  *hashes = reinterpret_cast<qtl_handshake_hashes*>(mem.data);
  qtl_hash_state* states = States(*hashes);
  for (int i = 0; i < kStateCount; ++i) QTL_TRY_RES(qtl_hash_new(&states[i]));
  if (qtl_is_in_fips_mode()) {
    // MD5 is not a FIPS-approved hash, so the allowance is set before the loop below initializes
    // the states.
    QTL_TRY_RES(qtl_hash_allow_md5_for_fips(&(*hashes)->md5));
    QTL_TRY_RES(qtl_hash_allow_md5_for_fips(&(*hashes)->md5_sha1));
    QTL_TRY_RES(qtl_hash_allow_md5_for_fips(&(*hashes)->hash_workspace));
  }
  for (qtl_hash_algorithm alg : kTranscriptAlgs) QTL_TRY_RES(qtl_hash_init(qtl_handshake_transcript_state(*hashes, alg), alg));
  return QTL_RESULT_OK;
}

qtl_result qtl_handshake_hashes_wipe(qtl_handshake_hashes* hashes) {
  QTL_ENSURE_REF_RES(hashes);
  qtl_hash_state* states = States(hashes);
  for (int i = 0; i < kStateCount; ++i) QTL_TRY_RES(qtl_hash_reset(&states[i]));
  return QTL_RESULT_OK;
}

qtl_result qtl_handshake_hashes_free(qtl_handshake_hashes** hashes) {
  QTL_ENSURE_REF_RES(hashes);
  // Freeing nothing succeeds, and since the pointer is cleared at the end, a second call is
  // harmless.
  if (*hashes == nullptr) return QTL_RESULT_OK;
  qtl_hash_state* states = States(*hashes);
  for (int i = 0; i < kStateCount; ++i) QTL_TRY_RES(qtl_hash_free(&states[i]));
  QTL_TRY_RES(qtl_free_object(reinterpret_cast<uint8_t**>(hashes), sizeof(qtl_handshake_hashes)));
  *hashes = nullptr;
  return QTL_RESULT_OK;
}


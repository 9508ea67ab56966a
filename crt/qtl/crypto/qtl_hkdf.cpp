// HKDF and HKDF-Expand-Label.
#include "crypto/qtl_hkdf.h"

#include <algorithm>
#include <cstring>

#include "stuffer/qtl_stuffer.h"
#include "utils/qtl_safety.h"

namespace {
// The block counter is a single byte that starts at 1, which limits an expansion to 255 digests,
// for example 8160 bytes with SHA-256.
const uint32_t kMaxRounds = 255;
// uint16 length, then up to 255 bytes of label and 255 of context with their
// length bytes.
const uint32_t kHkdfLabelSpace = 2 + 256 + 256;
const char kLabelPrefix[] = "tls13 ";
// Leaves out the terminating NUL: the array has 7 bytes, of which 6 go into the label.
const uint32_t kLabelPrefixLen = sizeof(kLabelPrefix) - 1;
}  // namespace

int qtl_hkdf_extract(qtl_hmac_state* hmac, qtl_hmac_algorithm alg, const qtl_blob* salt, const qtl_blob* key,
                     qtl_blob* pseudo_rand_key) {
  QTL_ENSURE_REF(hmac);
  QTL_ENSURE_REF(salt);
  QTL_ENSURE_REF(key);
  QTL_ENSURE_REF(pseudo_rand_key);
  uint8_t digest_size = 0;
  QTL_TRY(qtl_hmac_digest_size(alg, &digest_size));
  QTL_ENSURE_REF(pseudo_rand_key->data);
  pseudo_rand_key->size = digest_size;
  // The salt is the HMAC key and the input key material is the message, not the other way round.
  // An empty salt works: qtl_hmac_init then pads the key with zeros.
  QTL_TRY(qtl_hmac_init(hmac, alg, salt->data, salt->size));
  QTL_TRY(qtl_hmac_update(hmac, key->data, key->size));
  QTL_TRY(qtl_hmac_digest(hmac, pseudo_rand_key->data, digest_size));
  // Leaves the HMAC state keyed with the salt and ready for another message.
  return qtl_hmac_reset(hmac);
}

int qtl_hkdf_expand(qtl_hmac_state* hmac, qtl_hmac_algorithm alg, const qtl_blob* pseudo_rand_key,
                    const qtl_blob* info, qtl_blob* output) {
  QTL_ENSURE_REF(hmac);
  QTL_ENSURE_REF(pseudo_rand_key);
  QTL_ENSURE_REF(info);
  QTL_ENSURE_REF(output);
  uint8_t hash_len = 0;
  QTL_TRY(qtl_hmac_digest_size(alg, &hash_len));
  // The digest size is a divisor below, so a zero size must be refused first.
  QTL_ENSURE(hash_len != 0, QTL_ERR_SAFETY);
  // Rounds up without the overflow that adding hash_len - 1 could cause. For 100 bytes with a
  // 32-byte digest: 100 / 32 = 3, remainder 4, so 4 rounds. An empty output gives 0 rounds and is
  // refused.
  const uint32_t rounds = output->size / hash_len + (output->size % hash_len != 0 ? 1 : 0);
  QTL_ENSURE(rounds > 0 && rounds <= kMaxRounds, QTL_ERR_HKDF_OUTPUT_SIZE);
  QTL_ENSURE_REF(output->data);

  uint8_t prev[QTL_MAX_DIGEST_LEN] = {0};
  uint32_t done = 0;
  for (uint32_t i = 1; i <= rounds; ++i) {
    QTL_TRY(qtl_hmac_init(hmac, alg, pseudo_rand_key->data, pseudo_rand_key->size));
    // Each block is HMAC(prk, previous block, info, counter). The first round has no previous
    // block, so prev is left out entirely; feeding its zero bytes would change the result.
    if (i > 1) QTL_TRY(qtl_hmac_update(hmac, prev, hash_len));
    QTL_TRY(qtl_hmac_update(hmac, info->data, info->size));
    const uint8_t counter = static_cast<uint8_t>(i);
    QTL_TRY(qtl_hmac_update(hmac, &counter, 1));
    QTL_TRY(qtl_hmac_digest(hmac, prev, hash_len));
    // The last block may be cut short: with 100 bytes wanted and 96 done, n is 4. In earlier
    // rounds it is the full digest.
    const uint32_t n = std::min<uint32_t>(hash_len, output->size - done);
    memcpy(output->data + done, prev, n);
    done += n;
    QTL_TRY(qtl_hmac_reset(hmac));
  }
  memset(prev, 0, sizeof(prev));
  return 0;
}

int qtl_hkdf(qtl_hmac_state* hmac, qtl_hmac_algorithm alg, const qtl_blob* salt, const qtl_blob* key,
             const qtl_blob* info, qtl_blob* output) {
  uint8_t prk_data[QTL_MAX_DIGEST_LEN] = {0};
  qtl_blob prk{};
  QTL_TRY(qtl_blob_init(&prk, prk_data, sizeof(prk_data)));
  // The result is held in rc instead of being returned at once, so that both a failed extract and
  // a finished expand go through the clearing below.
  const int rc = qtl_failed(qtl_hkdf_extract(hmac, alg, salt, key, &prk)) ? -1
                                                                          : qtl_hkdf_expand(hmac, alg, &prk, info, output);
  memset(prk_data, 0, sizeof(prk_data));
  return rc;
}

// Builds the HkdfLabel structure and passes it as info to qtl_hkdf_expand. A 32-byte output with
// label "finished" and a 32-byte context gives the length 0x0020, the byte 14, "tls13 finished",
// the byte 32 and the context, 50 bytes in all.
int qtl_hkdf_expand_label(qtl_hmac_state* hmac, qtl_hmac_algorithm alg, const qtl_blob* secret,
                          const qtl_blob* label, const qtl_blob* context, qtl_blob* output) {
  QTL_ENSURE_REF(label);
  QTL_ENSURE_REF(context);
  QTL_ENSURE_REF(output);
  QTL_ENSURE(label->size <= QTL_MAX_HKDF_LABEL_LEN, QTL_ERR_SAFETY);
  // A null pointer is accepted only together with a zero size, so an empty label or context needs
  // no buffer.
  QTL_ENSURE(label->data != nullptr || label->size == 0, QTL_ERR_NULL);
  QTL_ENSURE(context->data != nullptr || context->size == 0, QTL_ERR_NULL);

  uint8_t label_data[kHkdfLabelSpace] = {0};
  qtl_blob label_blob{};
  QTL_TRY(qtl_blob_init(&label_blob, label_data, sizeof(label_data)));
  qtl_stuffer hkdf_label{};
  QTL_TRY(qtl_stuffer_init(&hkdf_label, &label_blob));
  // The lengths go into 16-bit and 8-bit fields: a larger value would be cut there and label a different
  // expansion. No output above 255 digests expands anyway, so the output's refusal keeps the expansion's code.
  QTL_ENSURE(output->size <= UINT16_MAX, QTL_ERR_HKDF_OUTPUT_SIZE);
  QTL_TRY(qtl_stuffer_write_uint16(&hkdf_label, static_cast<uint16_t>(output->size)));
  // The length byte covers the prefix as well. With a label of at most 12 bytes it is at most 18,
  // so the cast loses nothing.
  QTL_TRY(qtl_stuffer_write_uint8(&hkdf_label, static_cast<uint8_t>(label->size + kLabelPrefixLen)));
  QTL_TRY(qtl_stuffer_write_bytes(&hkdf_label, reinterpret_cast<const uint8_t*>(kLabelPrefix), kLabelPrefixLen));
  QTL_TRY(qtl_stuffer_write_bytes(&hkdf_label, label->data, label->size));
  QTL_ENSURE(context->size <= UINT8_MAX, QTL_ERR_SAFETY);
  QTL_TRY(qtl_stuffer_write_uint8(&hkdf_label, static_cast<uint8_t>(context->size)));
  QTL_TRY(qtl_stuffer_write_bytes(&hkdf_label, context->data, context->size));

  // Shrinks the blob from the full 514-byte buffer to what was written. Otherwise the unused zero
  // bytes would enter the HMAC as part of info and change the output.
  label_blob.size = hkdf_label.write_cursor;
  return qtl_hkdf_expand(hmac, alg, secret, &label_blob, output);
}

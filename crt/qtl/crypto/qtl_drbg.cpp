#include "crypto/qtl_drbg.h"

#include <openssl/evp.h>

#include <cstring>

#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

uint32_t KeyLen(qtl_drbg* drbg) { return static_cast<uint32_t>(EVP_CIPHER_CTX_key_length(drbg->ctx)); }
uint32_t SeedLen(qtl_drbg* drbg) { return KeyLen(drbg) + QTL_DRBG_BLOCK_SIZE; }

// Encrypts V+1, V+2, ... into out; a partial last block costs a whole block.
// The whole blocks are laid out as counters in out and encrypted in place in
// one call (ECB encrypts each block on its own, so the result is the same).
int BlockOutput(qtl_drbg* drbg, uint8_t* out, uint32_t size) {
  qtl_blob v{};
  QTL_TRY(qtl_blob_init(&v, drbg->v, sizeof(drbg->v)));
  uint32_t whole = size - size % QTL_DRBG_BLOCK_SIZE;
  for (uint32_t off = 0; off < whole; off += QTL_DRBG_BLOCK_SIZE) {
    QTL_TRY(qtl_increment_drbg_counter(&v));
    std::memcpy(out + off, drbg->v, QTL_DRBG_BLOCK_SIZE);
  }
  if (whole > 0) {
    int len = 0;
    QTL_ENSURE(EVP_EncryptUpdate(drbg->ctx, out, &len, out, static_cast<int>(whole)) == 1, QTL_ERR_DRBG);
    QTL_ENSURE(len == static_cast<int>(whole), QTL_ERR_SAFETY);
    drbg->bytes_used += whole;
  }
  if (whole < size) {
    uint8_t block[QTL_DRBG_BLOCK_SIZE];
    QTL_TRY(qtl_increment_drbg_counter(&v));
    int len = 0;
    QTL_ENSURE(EVP_EncryptUpdate(drbg->ctx, block, &len, drbg->v, QTL_DRBG_BLOCK_SIZE) == 1, QTL_ERR_DRBG);
    QTL_ENSURE(len == QTL_DRBG_BLOCK_SIZE, QTL_ERR_SAFETY);
    std::memcpy(out + whole, block, size - whole);
    OPENSSL_cleanse(block, sizeof(block));
    drbg->bytes_used += QTL_DRBG_BLOCK_SIZE;
  }
  return 0;
}

int Update(qtl_drbg* drbg, const uint8_t* provided, uint32_t provided_len) {
  uint32_t seed_len = SeedLen(drbg);
  QTL_ENSURE(provided_len == seed_len, QTL_ERR_SAFETY);
  uint8_t temp[QTL_DRBG_MAX_SEED_SIZE];
  QTL_TRY(BlockOutput(drbg, temp, seed_len));
  for (uint32_t i = 0; i < seed_len; ++i) temp[i] ^= provided[i];
  int ok = EVP_EncryptInit_ex(drbg->ctx, nullptr, nullptr, temp, nullptr);
  std::memcpy(drbg->v, temp + KeyLen(drbg), QTL_DRBG_BLOCK_SIZE);
  OPENSSL_cleanse(temp, sizeof(temp));
  QTL_ENSURE(ok == 1, QTL_ERR_DRBG);
  return 0;
}

int MixIn(qtl_drbg* drbg, qtl_blob* entropy, const qtl_blob* extra) {
  QTL_ENSURE(entropy->size >= extra->size, QTL_ERR_SAFETY);
  for (uint32_t i = 0; i < extra->size; ++i) entropy->data[i] ^= extra->data[i];
  return Update(drbg, entropy->data, entropy->size);
}

// Draws seed-length bytes from an entropy source and mixes them in with extra.
int Reseed(qtl_drbg* drbg, int (*source)(qtl_blob*), const qtl_blob* extra) {
  uint8_t entropy[QTL_DRBG_MAX_SEED_SIZE];
  qtl_blob entropy_blob{entropy, SeedLen(drbg), 0, 0};
  int rc = source(&entropy_blob);
  if (rc == 0) rc = MixIn(drbg, &entropy_blob, extra);
  OPENSSL_cleanse(entropy, sizeof(entropy));
  return rc;
}

}  // namespace

int qtl_increment_drbg_counter(qtl_blob* counter) {
  QTL_ENSURE_REF(counter);
  for (uint32_t i = counter->size; i > 0; --i) {
    if (++counter->data[i - 1] != 0) break;
  }
  return 0;
}

int qtl_drbg_instantiate(qtl_drbg* drbg, qtl_blob* personalization_string, qtl_drbg_mode mode) {
  QTL_ENSURE_REF(drbg);
  QTL_ENSURE_REF(personalization_string);
  drbg->ctx = EVP_CIPHER_CTX_new();
  QTL_ENSURE(drbg->ctx != nullptr, QTL_ERR_DRBG);
  QTL_ENSURE(EVP_CIPHER_CTX_reset(drbg->ctx) == 1, QTL_ERR_DRBG);
  const EVP_CIPHER* cipher = nullptr;
  switch (mode) {
    case QTL_AES_128_CTR_NO_DF_PR: cipher = EVP_aes_128_ecb(); break;
    case QTL_AES_256_CTR_NO_DF_PR: cipher = EVP_aes_256_ecb(); break;
    default: QTL_BAIL(QTL_ERR_DRBG);
  }
  QTL_ENSURE(EVP_EncryptInit_ex(drbg->ctx, cipher, nullptr, nullptr, nullptr) == 1, QTL_ERR_DRBG);
  QTL_ENSURE(KeyLen(drbg) <= QTL_DRBG_MAX_KEY_SIZE, QTL_ERR_SAFETY);
  QTL_ENSURE(SeedLen(drbg) <= QTL_DRBG_MAX_SEED_SIZE, QTL_ERR_SAFETY);

  static const uint8_t kZeroKey[QTL_DRBG_MAX_KEY_SIZE] = {0};
  std::memset(drbg->v, 0, sizeof(drbg->v));
  QTL_ENSURE(EVP_EncryptInit_ex(drbg->ctx, nullptr, nullptr, kZeroKey, nullptr) == 1, QTL_ERR_DRBG);
  EVP_CIPHER_CTX_set_padding(drbg->ctx, 0);

  uint32_t seed_len = SeedLen(drbg);
  uint8_t ps[QTL_DRBG_MAX_SEED_SIZE] = {0};
  uint32_t copy = personalization_string->size < seed_len ? personalization_string->size : seed_len;
  if (copy > 0) std::memcpy(ps, personalization_string->data, copy);
  qtl_blob ps_blob{ps, seed_len, 0, 0};
  QTL_TRY(Reseed(drbg, qtl_get_seed_entropy, &ps_blob));
  drbg->bytes_used = 0;
  return 0;
}

int qtl_drbg_generate(qtl_drbg* drbg, qtl_blob* blob) {
  QTL_ENSURE_REF(drbg);
  QTL_ENSURE_REF(drbg->ctx);
  QTL_ENSURE_REF(blob);
  QTL_ENSURE(blob->size <= QTL_DRBG_GENERATE_LIMIT, QTL_ERR_DRBG_REQUEST_SIZE);
  uint32_t seed_len = SeedLen(drbg);
  uint8_t zeros[QTL_DRBG_MAX_SEED_SIZE] = {0};
  qtl_blob zero_blob{zeros, seed_len, 0, 0};
  // A reseed from the mixing source before every output: prediction resistance.
  QTL_TRY(Reseed(drbg, qtl_get_mix_entropy, &zero_blob));
  drbg->generation += 1;
  if (blob->size > 0) QTL_ENSURE_REF(blob->data);
  QTL_TRY(BlockOutput(drbg, blob->data, blob->size));
  return Update(drbg, zeros, seed_len);
}

int qtl_drbg_wipe(qtl_drbg* drbg) {
  QTL_ENSURE_REF(drbg);
  if (drbg->ctx != nullptr) {
    QTL_ENSURE(EVP_CIPHER_CTX_reset(drbg->ctx) == 1, QTL_ERR_DRBG);
    EVP_CIPHER_CTX_free(drbg->ctx);
  }
  OPENSSL_cleanse(drbg, sizeof(*drbg));
  return 0;
}

int qtl_drbg_bytes_used(qtl_drbg* drbg, uint64_t* bytes_used) {
  QTL_ENSURE_REF(drbg);
  QTL_ENSURE_REF(bytes_used);
  *bytes_used = drbg->bytes_used;
  return 0;
}

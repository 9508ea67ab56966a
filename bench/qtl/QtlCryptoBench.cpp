// Sealing and opening a 16 KB record with AES-128-GCM and a 16 KB HMAC-SHA-256
// through the TLS library's wrappers against OpenSSL's EVP cipher and EVP_MAC.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TimeKeepingReporter.h"
#include "crypto/qtl_cipher.h"
#include "crypto/qtl_hmac.h"

namespace {

// Each library gets one benchmark per primitive. Contexts and keys are set up once, then the timed
// loop works on the same buffers again and again, so the figures cover per-record work and not
// allocation. The sealing benchmarks work in place: opening restores the plaintext that the next
// pass seals. main starts the library before any benchmark runs and hands a reporter to the run;
// PrintRatio then looks up the times by benchmark function name and divides them.
const uint32_t kRecord = 16 * 1024;
// Sixteen bytes are the AES key and all 32 are the HMAC key. The 12 bytes without an initialiser
// are zero.
const unsigned char kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
unsigned char g_iv[12] = {9};
// Opening must be given the same 13 bytes as sealing, because they go into the tag and a
// difference makes the tag check fail.
unsigned char g_aad[13] = {0, 0, 0, 0, 0, 0, 0, 1, 23, 3, 3, 0x40, 0};

void BM_QtlAes128GcmSealOpen(benchmark::State& state) {
  qtl_session_key enc{}, dec{};
  // The extra 16 bytes behind the record hold the GCM tag.
  std::vector<uint8_t> key(kKey, kKey + 16), buf(kRecord + 16, 0x5a);
  // The io blob spans record and tag, 16384 + 16 = 16400 bytes, and serves as both input and
  // output below.
  qtl_blob k{key.data(), 16, 0, 0}, iv{g_iv, 12, 0, 0}, aad{g_aad, 13, 0, 0}, io{buf.data(), kRecord + 16, 0, 0};
  // A non-zero result means failure, and the chain stops at the first one, so no key is set on a
  // session key whose allocation failed.
  if (qtl_session_key_alloc(&enc) || qtl_session_key_alloc(&dec) || qtl_aes128_gcm.set_encryption_key(&enc, &k) ||
      qtl_aes128_gcm.set_decryption_key(&dec, &k)) {
    state.SkipWithError("qtl key set-up failed");
  } else {
    for (auto _ : state) {
      // The order matters: decryption consumes the ciphertext and tag that encryption has just
      // left in buf.
      if (qtl_aead_cipher_aes_gcm_encrypt(&enc, &iv, &aad, &io, &io) ||
          qtl_aead_cipher_aes_gcm_decrypt(&dec, &iv, &aad, &io, &io)) {
        state.SkipWithError("qtl seal or open failed");
        // SkipWithError only marks the run as failed; the loop has to be left by hand.
        break;
      }
      benchmark::DoNotOptimize(buf.data());
    }
  }
  // This is reached after a failed set-up too, when dec may still be in its zero-initialised
  // state.
  qtl_session_key_free(&enc);
  qtl_session_key_free(&dec);
  // A seal and an open together count as one record of 16384 bytes, here and in the EVP version,
  // so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRecord));
}

void BM_EvpAes128GcmSealOpen(benchmark::State& state) {
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  // Cipher and key are set once with no IV. The calls in the loop then pass only the IV, which
  // keeps the expanded key.
  EVP_EncryptInit_ex(enc, EVP_aes_128_gcm(), nullptr, kKey, nullptr);
  EVP_DecryptInit_ex(dec, EVP_aes_128_gcm(), nullptr, kKey, nullptr);
  std::vector<unsigned char> buf(kRecord + 16, 0x5a);
  int len = 0;
  for (auto _ : state) {
    EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, g_iv);
    // A null output pointer marks the input as additional data, which has to come before the
    // record itself.
    EVP_EncryptUpdate(enc, nullptr, &len, g_aad, 13);
    EVP_EncryptUpdate(enc, buf.data(), &len, buf.data(), kRecord);
    // For GCM this writes no bytes but completes the tag, so the tag can only be fetched
    // afterwards.
    EVP_EncryptFinal_ex(enc, buf.data() + kRecord, &len);
    EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_GCM_GET_TAG, 16, buf.data() + kRecord);
    EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, g_iv);
    // The expected tag must be in the context before EVP_DecryptFinal_ex, which compares against
    // it.
    EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_GCM_SET_TAG, 16, buf.data() + kRecord);
    EVP_DecryptUpdate(dec, nullptr, &len, g_aad, 13);
    EVP_DecryptUpdate(dec, buf.data(), &len, buf.data(), kRecord);
    // The result is 1 only when the computed tag equals the one set above.
    if (EVP_DecryptFinal_ex(dec, buf.data() + kRecord, &len) != 1) {
      state.SkipWithError("EVP open failed");
      break;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRecord));
}

void BM_QtlHmacSha256(benchmark::State& state) {
  qtl_hmac_state h{};
  std::vector<uint8_t> data(kRecord, 0x5a);
  uint8_t out[32];
  // The key is passed once here; the loop relies on qtl_hmac_reset to make the state ready for the
  // next message.
  if (qtl_hmac_new(&h) || qtl_hmac_init(&h, QTL_HMAC_SHA256, kKey, 32)) {
    state.SkipWithError("qtl HMAC set-up failed");
  } else {
    for (auto _ : state) {
      if (qtl_hmac_update(&h, data.data(), kRecord) || qtl_hmac_digest(&h, out, 32) || qtl_hmac_reset(&h)) {
        state.SkipWithError("qtl HMAC failed");
        break;
      }
      benchmark::DoNotOptimize(out);
    }
  }
  qtl_hmac_free(&h);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRecord));
}

void BM_EvpMacHmacSha256(benchmark::State& state) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  // With no MAC fetched, ctx stays null and the check below reports it. Both free calls at the end
  // accept null.
  EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  char digest[] = "SHA256";
  // Length 0 makes OpenSSL take the length of the string itself, and the end element is what stops
  // it reading the array.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  std::vector<unsigned char> data(kRecord, 0x5a);
  unsigned char out[32];
  size_t n = 0;
  if (!ctx) {
    state.SkipWithError("EVP_MAC HMAC unavailable");
  } else {
    for (auto _ : state) {
      // Re-keying per MAC is what a record MAC costs without saved key states.
      if (EVP_MAC_init(ctx, kKey, 32, params) != 1 || EVP_MAC_update(ctx, data.data(), data.size()) != 1 ||
          EVP_MAC_final(ctx, out, &n, sizeof(out)) != 1) {
        state.SkipWithError("EVP_MAC failed");
        break;
      }
      benchmark::DoNotOptimize(out);
    }
  }
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRecord));
}

// A ratio above 1 means qtl was slower: 3.0 against 2.0 prints 1.50. Both times must be positive,
// which also keeps the division away from zero.
void PrintRatio(const plenth_bench::TimeKeepingReporter& r, const char* what, const char* mine, const char* theirs) {
  double a = r.TimeOf(mine), b = r.TimeOf(theirs);
  if (a > 0 && b > 0) std::printf("%s: qtl / OpenSSL time = %.2f\n", what, a / b);
  else std::printf("%s: not measured\n", what);
}

}  // namespace

// The function names registered here are the keys main passes to PrintRatio, so a rename has to be
// made in both places.
BENCHMARK(BM_QtlAes128GcmSealOpen);
BENCHMARK(BM_EvpAes128GcmSealOpen);
BENCHMARK(BM_QtlHmacSha256);
BENCHMARK(BM_EvpMacHmacSha256);

int main(int argc, char** argv) {
  // The variable has to be in the environment before the library starts; the last argument
  // replaces a value that is already set.
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  if (qtl_mem_init() != 0) {
    std::fprintf(stderr, "qtl start-up failed: %s\n", qtl_strerror(qtl_errno, nullptr));
    return 1;
  }
  // Initialize takes the benchmark flags out of argv before the run.
  benchmark::Initialize(&argc, argv);
  plenth_bench::TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatio(reporter, "AES-128-GCM seal and open of 16 KB", "BM_QtlAes128GcmSealOpen", "BM_EvpAes128GcmSealOpen");
  PrintRatio(reporter, "HMAC-SHA-256 of 16 KB", "BM_QtlHmacSha256", "BM_EvpMacHmacSha256");
  benchmark::Shutdown();
  return 0;
}

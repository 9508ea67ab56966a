// OpenSSL start-up, error logging, digests, HMAC and random bytes.
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <istream>

#include "core/crypto/OpenSSL.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Utils {
namespace Crypto {

namespace OpenSSL {
// Covers the crypto layer's work outside the ciphers: library start-up, error logging, digests,
// HMAC-SHA-256 and random bytes. Each digest class picks an EVP digest and passes it to one of two
// shared helpers, for text or for a stream. A context is made and freed within each calculation,
// so the digest and HMAC objects keep no state between calls.
void init_static_state() {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  RAND_poll();
}

// OpenSSL releases its own state at process exit.
void cleanup_static_state() {}
}  // namespace OpenSSL

// Takes one entry off the error queue and leaves later ones for the next call. With an empty queue
// the code is 0 and a line is still logged.
void LogErrors(const char* logTag) {
  const unsigned long errorCode = ERR_get_error();
  char errStr[256];
  // Longer text is cut to fit the 256-byte buffer, and the result is null-terminated.
  ERR_error_string_n(errorCode, errStr, sizeof(errStr));
  ZYL_LOGSTREAM_ERROR(logTag, errStr);
}

namespace {

HashResult DigestText(const EVP_MD* md, bool nonFips, const std::string& str) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Asks OpenSSL to permit a digest that FIPS rules exclude, so it is set before the digest is
  // chosen below. Only MD5 passes true.
  if (nonFips) EVP_MD_CTX_set_flags(ctx, EVP_MD_CTX_FLAG_NON_FIPS_ALLOW);
  EVP_DigestInit_ex(ctx, md, nullptr);
  EVP_DigestUpdate(ctx, str.data(), str.size());
  // The digest decides the output length: 16 bytes for MD5, 20 for SHA-1 and 32 for SHA-256.
  Array<unsigned char> hash(static_cast<uint32_t>(EVP_MD_size(md)));
  EVP_DigestFinal(ctx, hash.GetData(), nullptr);
  EVP_MD_CTX_free(ctx);
  return HashResult(std::move(hash));
}

// The whole stream from its beginning; the read position is put back.
HashResult DigestStream(const EVP_MD* md, bool nonFips, std::istream& stream) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (nonFips) EVP_MD_CTX_set_flags(ctx, EVP_MD_CTX_FLAG_NON_FIPS_ALLOW);
  EVP_DigestInit_ex(ctx, md, nullptr);
  std::streampos currentPos = stream.tellg();
  // tellg gives -1 on a stream in a failed state, such as one already read past its end. Clearing
  // lets the seek below work; the old position is unknown, so 0 is restored at the end.
  if (currentPos == std::streampos(-1)) {
    currentPos = 0;
    stream.clear();
  }
  stream.seekg(0, std::ios_base::beg);
  char streamBuffer[8192];
  // A short last read sets the end and fail bits, yet gcount still counts its bytes: 10000 bytes
  // arrive as 8192 and then 1808.
  while (stream.good()) {
    stream.read(streamBuffer, sizeof(streamBuffer));
    const std::streamsize bytesRead = stream.gcount();
    if (bytesRead > 0) EVP_DigestUpdate(ctx, streamBuffer, static_cast<size_t>(bytesRead));
  }
  // seekg does nothing while the fail bit from the last read is set, so the state has to be
  // cleared first.
  stream.clear();
  stream.seekg(currentPos, std::ios_base::beg);
  Array<unsigned char> hash(static_cast<uint32_t>(EVP_MD_size(md)));
  EVP_DigestFinal(ctx, hash.GetData(), nullptr);
  EVP_MD_CTX_free(ctx);
  return HashResult(std::move(hash));
}

}  // namespace

HashResult MD5OpenSSLImpl::Calculate(const std::string& str) { return DigestText(EVP_md5(), true, str); }
HashResult MD5OpenSSLImpl::Calculate(std::istream& stream) { return DigestStream(EVP_md5(), true, stream); }
HashResult Sha1OpenSSLImpl::Calculate(const std::string& str) { return DigestText(EVP_sha1(), false, str); }
HashResult Sha1OpenSSLImpl::Calculate(std::istream& stream) { return DigestStream(EVP_sha1(), false, stream); }
HashResult Sha256OpenSSLImpl::Calculate(const std::string& str) { return DigestText(EVP_sha256(), false, str); }
HashResult Sha256OpenSSLImpl::Calculate(std::istream& stream) { return DigestStream(EVP_sha256(), false, stream); }

// Through EVP_MAC rather than HMAC_CTX: libcrypto 3 (Debian's) keeps the
// HMAC_CTX calls only as deprecated ones; the result is the same HMAC-SHA-256.
HashResult Sha256HMACOpenSSLImpl::Calculate(const Array<unsigned char>& toSign, const Array<unsigned char>& secret) {
  Array<unsigned char> digest(32);
  std::memset(digest.GetData(), 0, digest.GetSize());
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
  if (ctx != nullptr) {
    // The parameter call takes a non-const char pointer, hence the local array; its length
    // argument of 0 makes OpenSSL measure the string itself.
    char digestName[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                           OSSL_PARAM_construct_end()};
    // An empty secret is a valid HMAC key; the pointer only has to be non-null.
    static const unsigned char noKey = 0;
    const unsigned char* key = secret.GetSize() > 0 ? secret.GetData() : &noKey;
    size_t outLength = 0;
    if (EVP_MAC_init(ctx, key, secret.GetSize(), params) == 1) {
      EVP_MAC_update(ctx, toSign.GetData() != nullptr ? toSign.GetData() : &noKey, toSign.GetSize());
      EVP_MAC_final(ctx, digest.GetData(), &outLength, digest.GetSize());
    }
  }
  // Both free calls accept null, so this also covers a failed fetch.
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return HashResult(std::move(digest));
}

void SecureRandomBytes_OpenSSLImpl::GetBytes(unsigned char* buffer, size_t bufferSize) {
  if (bufferSize == 0) return;
  if (buffer == nullptr) {
    ZYL_LOGSTREAM_FATAL("OpenSSLCipher", "Secure Random Bytes generator can't generate: "
                                             << bufferSize << " bytes with nullptr buffer.");
    return;
  }
  // RAND_bytes takes an int count: a larger request is filled in pieces.
  while (bufferSize > 0) {
    // With a 64-bit size_t, a 3 GiB request takes two rounds: 2147483647 bytes, then 1073741825.
    const int chunk = bufferSize > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bufferSize);
    if (RAND_bytes(buffer, chunk) != 1) {
      // Pieces already written stay in the buffer, so the caller has to test the object before
      // using any of it.
      m_failure = true;
      return;
    }
    buffer += chunk;
    bufferSize -= static_cast<size_t>(chunk);
  }
}

}  // namespace Crypto
}  // namespace Utils
}  // namespace Zyl

// AES-256 CBC, CTR, GCM and RFC 3394 key wrap over OpenSSL EVP contexts.
#include <openssl/evp.h>

#include <cstring>

#include "core/crypto/Factories.h"
#include "core/crypto/OpenSSL.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Utils {
namespace Crypto {

namespace {
// Runs AES-256 in CBC, CTR and GCM modes and RFC 3394 key wrap on pairs of EVP contexts, and makes
// random keys and IVs. A constructor lets the base create blank contexts, then InitCipher checks
// the lengths and keys both. CBC, CTR and GCM process data as it arrives, whereas key wrap
// collects it and works in the finalize call. Failures are kept in m_failure; an empty buffer can
// also be a normal result, so the flag is what tells the two apart.
const char* const CIPHER_TAG = "Cipher";
const char* const OPENSSL_CIPHER_TAG = "OpenSSLCipher";
const char* const CBC_TAG = "AES_CBC_Cipher_OpenSSL";
const char* const CTR_TAG = "AES_CTR_Cipher_OpenSSL";
const char* const GCM_TAG = "AES_GCM_Cipher_OpenSSL";
const char* const KEY_WRAP_TAG = "AES_KeyWrap_Cipher_OpenSSL";
// Starts the integrity register of a wrap and must come out again at the end of an unwrap; with
// another value, keys wrapped before the change would fail the check.
const unsigned char INTEGRITY_VALUE[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};

// EVP calls take int lengths. The cast does not check the range, so n has to be at most INT_MAX.
int Len(size_t n) { return static_cast<int>(n); }
}  // namespace

// Returns lengthBytes bytes, or an empty buffer when the generator is missing or fails. In CTR
// mode only the first three quarters are random: 16 bytes give 3 * 16 / 4 = 12 random ones.
CryptoBuffer GenerateXRandomBytes(size_t lengthBytes, bool ctrMode) {
  std::shared_ptr<SecureRandomBytes> rng = CreateSecureRandomBytesImplementation();
  CryptoBuffer bytes(static_cast<uint32_t>(lengthBytes));
  // A zero length also returns empty, which GenerateIV and GenerateKey then report as a failure.
  if (bytes.GetSize() == 0) return bytes;
  // GetBytes does not reach the last quarter in CTR mode; this line is what sets it to zero.
  std::memset(bytes.GetData(), 0, bytes.GetSize());
  const size_t lengthToGenerate = ctrMode ? (3 * bytes.GetSize()) / 4 : bytes.GetSize();
  if (rng != nullptr) rng->GetBytes(bytes.GetData(), lengthToGenerate);
  // The driver lives inside applications: a failed generator fails the cipher
  // that asked (its key or IV is empty), it never stops the process.
  if (rng == nullptr || !*rng) {
    ZYL_LOGSTREAM_FATAL(CIPHER_TAG, "Random Number generation failed. Abort all crypto operations.");
    return CryptoBuffer();
  }
  return bytes;
}

// Adds numberOfBlocks to the last 4 bytes, read as a big-endian number. The sum wraps at 32 bits
// with no carry into the bytes before: a tail of FF FF FF FF plus 2 becomes 00 00 00 01. A counter
// shorter than 4 bytes comes back unchanged.
CryptoBuffer IncrementCTRCounter(const CryptoBuffer& counter, uint32_t numberOfBlocks) {
  CryptoBuffer incremented(counter);
  const uint32_t n = incremented.GetSize();
  if (n < 4) return incremented;
  unsigned char* tail = incremented.GetData() + n - 4;
  // Each high byte is widened to unsigned before the shift; as an int, a first byte of 0x80 or
  // more would be shifted into the sign bit.
  uint32_t value = (static_cast<uint32_t>(tail[0]) << 24) | (static_cast<uint32_t>(tail[1]) << 16) |
                   (static_cast<uint32_t>(tail[2]) << 8) | tail[3];
  value += numberOfBlocks;
  tail[0] = static_cast<unsigned char>(value >> 24);
  tail[1] = static_cast<unsigned char>(value >> 16);
  tail[2] = static_cast<unsigned char>(value >> 8);
  tail[3] = static_cast<unsigned char>(value);
  return incremented;
}

// In CTR mode the IV is a random nonce followed by a big-endian block counter that starts at 1.
CryptoBuffer SymmetricCipher::GenerateIV(size_t ivLengthBytes, bool ctrMode) {
  CryptoBuffer iv(GenerateXRandomBytes(ivLengthBytes, ctrMode));
  if (iv.GetSize() == 0) {
    ZYL_LOGSTREAM_ERROR(CIPHER_TAG, "Unable to generate iv of length " << ivLengthBytes);
    return iv;
  }
  if (ctrMode) {
    const size_t n = iv.GetSize();
    // With n = 16 this starts at 8 + 4 = 12 and stops after 14, leaving byte 15 for the 1 set
    // below.
    for (size_t i = n / 2 + n / 4; i + 1 < n; ++i) iv[static_cast<uint32_t>(i)] = 0;
    iv[static_cast<uint32_t>(n - 1)] = 1;
  }
  return iv;
}

// An empty result means failure; a cipher built with it then fails the length check in its
// InitCipher.
CryptoBuffer SymmetricCipher::GenerateKey(size_t keyLengthBytes) {
  CryptoBuffer key(GenerateXRandomBytes(keyLengthBytes, false));
  if (key.GetSize() == 0) {
    ZYL_LOGSTREAM_ERROR(CIPHER_TAG, "Unable to generate key of length " << keyLengthBytes);
  }
  return key;
}

// --- OpenSSLCipher ---------------------------------------------------------

OpenSSLCipher::OpenSSLCipher(const CryptoBuffer& key, size_t ivSize, bool ctrMode)
    : SymmetricCipher(key, ivSize, ctrMode) {
  // Only the contexts are made here. Keying waits for the derived constructor, since a virtual
  // call from this one would not reach the derived class.
  Init();
}

OpenSSLCipher::OpenSSLCipher(const CryptoBuffer& key, const CryptoBuffer& iv, const CryptoBuffer& tag)
    : SymmetricCipher(key, iv, tag) {
  Init();
}

OpenSSLCipher::OpenSSLCipher(CryptoBuffer&& key, CryptoBuffer&& iv, CryptoBuffer&& tag)
    : SymmetricCipher(std::move(key), std::move(iv), std::move(tag)) {
  Init();
}

// Copies the state of both contexts, so a message that is partly processed can go on in the new
// object.
OpenSSLCipher::OpenSSLCipher(OpenSSLCipher&& toMove) : SymmetricCipher(std::move(toMove)) {
  // Set before Init, which creates no contexts for a cipher that has already failed.
  m_failure = toMove.m_failure;
  Init();
  if (!m_failure && toMove.m_encryptor_ctx != nullptr && m_encryptor_ctx != nullptr) {
    EVP_CIPHER_CTX_copy(m_encryptor_ctx, toMove.m_encryptor_ctx);
    EVP_CIPHER_CTX_copy(m_decryptor_ctx, toMove.m_decryptor_ctx);
  }
  // The source still owns and frees its context objects, but they no longer hold a key, so it
  // cannot carry on with the message.
  if (toMove.m_encryptor_ctx != nullptr) EVP_CIPHER_CTX_reset(toMove.m_encryptor_ctx);
  if (toMove.m_decryptor_ctx != nullptr) EVP_CIPHER_CTX_reset(toMove.m_decryptor_ctx);
}

OpenSSLCipher::~OpenSSLCipher() {
  Cleanup();
  // EVP_CIPHER_CTX_free accepts null, which covers a cipher that failed before its contexts were
  // made.
  EVP_CIPHER_CTX_free(m_encryptor_ctx);
  EVP_CIPHER_CTX_free(m_decryptor_ctx);
}

// Existing contexts are cleared and used again, so Reset allocates nothing when both are present.
void OpenSSLCipher::Init() {
  if (m_failure) return;
  for (EVP_CIPHER_CTX** ctx : {&m_encryptor_ctx, &m_decryptor_ctx}) {
    if (*ctx != nullptr) {
      EVP_CIPHER_CTX_reset(*ctx);
    } else {
      *ctx = EVP_CIPHER_CTX_new();
    }
    if (*ctx == nullptr) m_failure = true;
  }
}

// Afterwards the flag is clear but the contexts are blank, so no data can be processed until Init
// and the derived InitCipher have run.
void OpenSSLCipher::Cleanup() {
  m_failure = false;
  if (m_encryptor_ctx != nullptr) EVP_CIPHER_CTX_reset(m_encryptor_ctx);
  if (m_decryptor_ctx != nullptr) EVP_CIPHER_CTX_reset(m_decryptor_ctx);
}

// A cipher that has already failed gets false without another log line. With 256 / 8 = 32 the key
// must be 32 bytes, and the IV 16, 12 or 0 depending on the mode.
bool OpenSSLCipher::CheckKeyAndIVLength(size_t expectedKeyLength, size_t expectedIVLength) {
  if (m_failure) return false;
  if (m_key.GetSize() == expectedKeyLength && m_initializationVector.GetSize() == expectedIVLength) return true;
  ZYL_LOGSTREAM_ERROR(OPENSSL_CIPHER_TAG, "Expected Key size is: " << expectedKeyLength
                                                                   << " and expected IV size is: " << expectedIVLength);
  m_failure = true;
  return false;
}

// Meant for failed OpenSSL calls, because LogErrors takes an entry off the error queue. The length
// and integrity checks set m_failure themselves instead.
void OpenSSLCipher::Fail(const char* tag) {
  m_failure = true;
  LogErrors(tag);
}

namespace {
// Cuts the oversized output down to the bytes OpenSSL wrote. Zero is normal: encrypting 5 bytes in
// CBC writes nothing until Final.
CryptoBuffer Written(const CryptoBuffer& out, int written) {
  return written > 0 ? CryptoBuffer(out.GetData(), static_cast<uint32_t>(written)) : CryptoBuffer();
}
}  // namespace

// Returns what OpenSSL can release now, which may differ in length from data. On a fresh CBC
// cipher, encrypting 20 bytes returns 16 and keeps 4 for later; decrypting 32 bytes also returns
// 16, since the last block may hold padding.
CryptoBuffer OpenSSLCipher::Update(bool encrypt, const CryptoBuffer& data) {
  if (m_failure) {
    ZYL_LOGSTREAM_FATAL(OPENSSL_CIPHER_TAG, "Cipher not properly initialized for "
                                                << (encrypt ? "encryption" : "decryption") << ". Aborting");
    return CryptoBuffer();
  }
  // Room for data plus two whole blocks: OpenSSL asks for data plus one block
  // when decrypting (a held-back block is released), more than data + B - 1.
  CryptoBuffer out(static_cast<uint32_t>(data.GetSize() + 2 * GetBlockSizeBytes()));
  int written = 0;
  const int ok = encrypt ? EVP_EncryptUpdate(m_encryptor_ctx, out.GetData(), &written, data.GetData(),
                                             Len(data.GetSize()))
                         : EVP_DecryptUpdate(m_decryptor_ctx, out.GetData(), &written, data.GetData(),
                                             Len(data.GetSize()));
  if (!ok) {
    Fail(OPENSSL_CIPHER_TAG);
    return CryptoBuffer();
  }
  return Written(out, written);
}

// Ends the message and releases what Update held back, at most one block: the 4 bytes left from a
// 20-byte CBC message are padded to 16. On decryption, bad CBC padding or a wrong GCM tag shows up
// only here, so output returned earlier must not be relied on until this succeeds.
CryptoBuffer OpenSSLCipher::Final(bool encrypt) {
  if (m_failure) {
    ZYL_LOGSTREAM_FATAL(OPENSSL_CIPHER_TAG, "Cipher not properly initialized for "
                                                << (encrypt ? "encryption" : "decryption")
                                                << " finalization. Aborting");
    return CryptoBuffer();
  }
  CryptoBuffer out(static_cast<uint32_t>(GetBlockSizeBytes()));
  int written = 0;
  const int ok = encrypt ? EVP_EncryptFinal_ex(m_encryptor_ctx, out.GetData(), &written)
                         : EVP_DecryptFinal_ex(m_decryptor_ctx, out.GetData(), &written);
  if (ok < 1) {
    Fail(OPENSSL_CIPHER_TAG);
    return CryptoBuffer();
  }
  return Written(out, written);
}

CryptoBuffer OpenSSLCipher::EncryptBuffer(const CryptoBuffer& unEncryptedData) { return Update(true, unEncryptedData); }
CryptoBuffer OpenSSLCipher::FinalizeEncryption() { return Final(true); }
CryptoBuffer OpenSSLCipher::DecryptBuffer(const CryptoBuffer& encryptedData) { return Update(false, encryptedData); }
CryptoBuffer OpenSSLCipher::FinalizeDecryption() { return Final(false); }

// Starts over with the stored key and IV. On its own it leaves the contexts without a key, so each
// derived Reset calls InitCipher after it.
void OpenSSLCipher::Reset() {
  Cleanup();
  Init();
}

// --- CBC and CTR -------------------------------------------------------------

namespace {
// Both contexts keyed with key and IV; padding off when asked.
bool InitBoth(EVP_CIPHER_CTX* enc, EVP_CIPHER_CTX* dec, const EVP_CIPHER* cipher, const CryptoBuffer& key,
              const CryptoBuffer& iv, bool noPadding) {
  if (!EVP_EncryptInit_ex(enc, cipher, nullptr, key.GetData(), iv.GetData())) return false;
  // EVP contexts pad by default, so a mode without padding has to turn it off on each context
  // separately.
  if (noPadding && !EVP_CIPHER_CTX_set_padding(enc, 0)) return false;
  if (!EVP_DecryptInit_ex(dec, cipher, nullptr, key.GetData(), iv.GetData())) return false;
  if (noPadding && !EVP_CIPHER_CTX_set_padding(dec, 0)) return false;
  return true;
}
}  // namespace

// No IV is given here: the base class gets its size, 16 bytes, and InitCipher checks the one it
// then holds.
AES_CBC_Cipher_OpenSSL::AES_CBC_Cipher_OpenSSL(const CryptoBuffer& key) : OpenSSLCipher(key, BlockSizeBytes) {
  InitCipher();
}
AES_CBC_Cipher_OpenSSL::AES_CBC_Cipher_OpenSSL(const CryptoBuffer& key, const CryptoBuffer& initializationVector)
    : OpenSSLCipher(key, initializationVector) {
  InitCipher();
}
AES_CBC_Cipher_OpenSSL::AES_CBC_Cipher_OpenSSL(CryptoBuffer&& key, CryptoBuffer&& initializationVector)
    : OpenSSLCipher(std::move(key), std::move(initializationVector)) {
  InitCipher();
}
void AES_CBC_Cipher_OpenSSL::Reset() {
  OpenSSLCipher::Reset();
  InitCipher();
}
void AES_CBC_Cipher_OpenSSL::InitCipher() {
  if (m_failure || !CheckKeyAndIVLength(KeyLengthBits / 8, BlockSizeBytes)) return;
  // Padding stays on for CBC, so the output is longer than the input even for whole blocks: 32
  // bytes become 48.
  if (!InitBoth(m_encryptor_ctx, m_decryptor_ctx, EVP_aes_256_cbc(), m_key, m_initializationVector, false)) {
    Fail(CBC_TAG);
  }
}

AES_CTR_Cipher_OpenSSL::AES_CTR_Cipher_OpenSSL(const CryptoBuffer& key) : OpenSSLCipher(key, BlockSizeBytes, true) {
  InitCipher();
}
AES_CTR_Cipher_OpenSSL::AES_CTR_Cipher_OpenSSL(const CryptoBuffer& key, const CryptoBuffer& initializationVector)
    : OpenSSLCipher(key, initializationVector) {
  InitCipher();
}
AES_CTR_Cipher_OpenSSL::AES_CTR_Cipher_OpenSSL(CryptoBuffer&& key, CryptoBuffer&& initializationVector)
    : OpenSSLCipher(std::move(key), std::move(initializationVector)) {
  InitCipher();
}
void AES_CTR_Cipher_OpenSSL::Reset() {
  OpenSSLCipher::Reset();
  InitCipher();
}
void AES_CTR_Cipher_OpenSSL::InitCipher() {
  if (m_failure || !CheckKeyAndIVLength(KeyLengthBits / 8, BlockSizeBytes)) return;
  // CTR output is as long as its input, so there is no padding. The IV is the first counter block:
  // to start at byte 64, a caller passes the original IV advanced by 64 / 16 = 4 through
  // IncrementCTRCounter.
  if (!InitBoth(m_encryptor_ctx, m_decryptor_ctx, EVP_aes_256_ctr(), m_key, m_initializationVector, true)) {
    Fail(CTR_TAG);
  }
}

// --- GCM ---------------------------------------------------------------------

AES_GCM_Cipher_OpenSSL::AES_GCM_Cipher_OpenSSL(const CryptoBuffer& key) : OpenSSLCipher(key, IVLengthBytes) {
  InitCipher();
}
AES_GCM_Cipher_OpenSSL::AES_GCM_Cipher_OpenSSL(const CryptoBuffer& key, const CryptoBuffer* aad)
    : OpenSSLCipher(key, IVLengthBytes), m_aad(aad != nullptr ? *aad : CryptoBuffer()) {
  // Has to run in this constructor's body: InitCipher reads m_aad, which is built only after the
  // base class constructor has finished.
  InitCipher();
}
AES_GCM_Cipher_OpenSSL::AES_GCM_Cipher_OpenSSL(const CryptoBuffer& key, const CryptoBuffer& initializationVector,
                                               const CryptoBuffer& tag, const CryptoBuffer& aad)
    : OpenSSLCipher(key, initializationVector, tag), m_aad(aad) {
  InitCipher();
}
AES_GCM_Cipher_OpenSSL::AES_GCM_Cipher_OpenSSL(CryptoBuffer&& key, CryptoBuffer&& initializationVector,
                                               CryptoBuffer&& tag, CryptoBuffer&& aad)
    : OpenSSLCipher(std::move(key), std::move(initializationVector), std::move(tag)), m_aad(std::move(aad)) {
  InitCipher();
}

// GCM holds no data back, so there are no last bytes to return; the call completes the tag and
// stores it in m_tag.
CryptoBuffer AES_GCM_Cipher_OpenSSL::FinalizeEncryption() {
  if (m_failure) {
    ZYL_LOGSTREAM_FATAL(GCM_TAG, "Cipher not properly initialized for encryption finalization. Aborting");
    return CryptoBuffer();
  }
  unsigned char finalBytes[16];
  int written = 0;
  // OpenSSL gives out the tag only after the final call, so this has to come before the tag is
  // read.
  EVP_EncryptFinal_ex(m_encryptor_ctx, finalBytes, &written);
  // The new tag is also input for later: after a Reset, InitCipher hands it to the decryptor, so
  // the same object can decrypt what it has just encrypted.
  m_tag = CryptoBuffer(TagLengthBytes);
  if (!EVP_CIPHER_CTX_ctrl(m_encryptor_ctx, EVP_CTRL_GCM_GET_TAG, Len(m_tag.GetSize()), m_tag.GetData())) {
    Fail(GCM_TAG);
  }
  return CryptoBuffer();
}

void AES_GCM_Cipher_OpenSSL::Reset() {
  OpenSSLCipher::Reset();
  InitCipher();
}

// The order matters: choose the cipher, set key and IV, feed the additional data, and only then
// the message. Both contexts need the same additional data, or the tag check would fail on
// decryption.
void AES_GCM_Cipher_OpenSSL::InitCipher() {
  if (m_failure || !CheckKeyAndIVLength(KeyLengthBits / 8, IVLengthBytes)) return;
  const unsigned char* key = m_key.GetData();
  const unsigned char* iv = m_initializationVector.GetData();
  // The first init call picks the cipher and the second adds key and IV. The IV length is not set,
  // because the check above has already enforced the 12-byte default.
  if (!EVP_EncryptInit_ex(m_encryptor_ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) ||
      !EVP_EncryptInit_ex(m_encryptor_ctx, nullptr, nullptr, key, iv) ||
      !EVP_CIPHER_CTX_set_padding(m_encryptor_ctx, 0) ||
      !EVP_DecryptInit_ex(m_decryptor_ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) ||
      !EVP_DecryptInit_ex(m_decryptor_ctx, nullptr, nullptr, key, iv) ||
      !EVP_CIPHER_CTX_set_padding(m_decryptor_ctx, 0)) {
    Fail(GCM_TAG);
    return;
  }
  if (m_aad.GetSize() > 0) {
    int written = 0;
    // A null output buffer tells EVP to authenticate these bytes without encrypting them; written
    // is required by the call but not used.
    if (!EVP_EncryptUpdate(m_encryptor_ctx, nullptr, &written, m_aad.GetData(), Len(m_aad.GetSize())) ||
        !EVP_DecryptUpdate(m_decryptor_ctx, nullptr, &written, m_aad.GetData(), Len(m_aad.GetSize()))) {
      Fail(GCM_TAG);
      return;
    }
  }
  // No tag is normal for a cipher that is going to encrypt. Its decryptor is keyed too, but
  // OpenSSL refuses the final decrypt call when it has no tag to compare with.
  if (m_tag.GetSize() == 0) return;
  // OpenSSL itself takes GCM tags shorter than 16 bytes, which check less. Here a 12-byte tag
  // fails the whole cipher, encryption included.
  if (m_tag.GetSize() < TagLengthBytes) {
    ZYL_LOGSTREAM_ERROR(GCM_TAG, "Illegal attempt to decrypt an AES GCM payload without a valid tag set: tag length="
                                     << m_tag.GetSize());
    m_failure = true;
    return;
  }
  if (!EVP_CIPHER_CTX_ctrl(m_decryptor_ctx, EVP_CTRL_GCM_SET_TAG, Len(m_tag.GetSize()), m_tag.GetData())) {
    Fail(GCM_TAG);
  }
}

// --- Key wrap ----------------------------------------------------------------

AES_KeyWrap_Cipher_OpenSSL::AES_KeyWrap_Cipher_OpenSSL(const CryptoBuffer& key) : OpenSSLCipher(key, 0) {
  InitCipher();
}

AES_KeyWrap_Cipher_OpenSSL::~AES_KeyWrap_Cipher_OpenSSL() = default;

// Appends to the working buffer, because the wrap needs the whole input before it can start. The
// return value is empty in any case, and input that arrives after a failure is dropped.
CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::EncryptBuffer(const CryptoBuffer& plainText) {
  if (!m_failure && plainText.GetSize() > 0) {
    CryptoBuffer joined(m_workingKeyBuffer.GetSize() + plainText.GetSize());
    if (m_workingKeyBuffer.GetSize() > 0) {
      std::memcpy(joined.GetData(), m_workingKeyBuffer.GetData(), m_workingKeyBuffer.GetSize());
    }
    std::memcpy(joined.GetData() + m_workingKeyBuffer.GetSize(), plainText.GetData(), plainText.GetSize());
    m_workingKeyBuffer = std::move(joined);
  }
  return CryptoBuffer();
}

// Collecting is the same in both directions and uses one buffer, so encrypt and decrypt calls must
// not be mixed without a Reset between them.
CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::DecryptBuffer(const CryptoBuffer& cipherText) {
  return EncryptBuffer(cipherText);
}

// Wraps m bytes into m + 8: a 32-byte key gives n = 4 and 40 bytes, the integrity register a first
// and then the n 8-byte registers. The input stays in the working buffer, so call Reset before
// wrapping another key.
CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::FinalizeEncryption() {
  if (m_failure) {
    ZYL_LOGSTREAM_FATAL(KEY_WRAP_TAG, "Cipher not properly initialized for encryption finalization. Aborting");
    return CryptoBuffer();
  }
  const uint32_t m = m_workingKeyBuffer.GetSize();
  // The wrap needs at least two 8-byte halves and adds no padding: 16, 24 and 32 pass, 8 and 20 do
  // not.
  if (m < 16 || m % 8 != 0) {
    ZYL_LOGSTREAM_ERROR(KEY_WRAP_TAG, "Incorrect input length of " << m);
    m_failure = true;
    return CryptoBuffer();
  }
  const uint32_t n = m / 8;
  CryptoBuffer c(m + 8);
  unsigned char* a = c.GetData();
  std::memcpy(a, INTEGRITY_VALUE, 8);
  std::memcpy(a + 8, m_workingKeyBuffer.GetData(), m);
  unsigned char block[16];
  unsigned char out[32];
  // Six passes over the registers. Each step encrypts a together with register i and feeds the new
  // a into the next step, so the steps cannot be reordered or run in parallel.
  for (uint64_t j = 0; j <= 5; ++j) {
    for (uint32_t i = 1; i <= n; ++i) {
      unsigned char* r = a + 8 * i;
      std::memcpy(block, a, 8);
      std::memcpy(block + 8, r, 8);
      int written = 0;
      // With padding off, one whole block in gives exactly one block out. ECB carries nothing from
      // block to block, so one context serves all the steps.
      if (!EVP_EncryptUpdate(m_encryptor_ctx, out, &written, block, 16) || written != 16) {
        Fail(KEY_WRAP_TAG);
        return CryptoBuffer();
      }
      // Numbers the steps from 1 to 6 * n: with n = 4, j = 1 and i = 2 give 6. The 64-bit j keeps
      // the product from wrapping at 32 bits.
      const uint64_t t = n * j + i;
      // Mixes t into a as a big-endian number: k = 7 takes its lowest byte, so t = 6 changes only
      // a[7].
      for (int k = 0; k < 8; ++k) a[k] = out[k] ^ static_cast<unsigned char>(t >> (8 * (7 - k)));
      std::memcpy(r, out + 8, 8);
    }
  }
  return c;
}

// Undoes the wrap from its last step to its first and returns m - 8 bytes, so 40 bytes give a
// 32-byte key. It overwrites the start of the working buffer, so a second call without Reset would
// not unwrap the same data.
CryptoBuffer AES_KeyWrap_Cipher_OpenSSL::FinalizeDecryption() {
  if (m_failure) {
    ZYL_LOGSTREAM_FATAL(KEY_WRAP_TAG, "Cipher not properly initialized for decryption finalization. Aborting");
    return CryptoBuffer();
  }
  const uint32_t m = m_workingKeyBuffer.GetSize();
  // The smallest wrapped key is 8 bytes of integrity register plus two halves, 24 bytes in all.
  if (m < BlockSizeBytes + 16 || m % 8 != 0) {
    ZYL_LOGSTREAM_ERROR(KEY_WRAP_TAG, "Incorrect input length of " << m);
    m_failure = true;
    return CryptoBuffer();
  }
  const uint32_t n = (m - 8) / 8;
  // The integrity register stays in the working buffer's first 8 bytes.
  unsigned char* a = m_workingKeyBuffer.GetData();
  CryptoBuffer r(m_workingKeyBuffer.GetData() + 8, m - 8);
  unsigned char block[16];
  unsigned char out[32];
  // j is signed so that the loop can end after 0; the unsigned i below stops at 1 and never has to
  // go negative.
  for (int64_t j = 5; j >= 0; --j) {
    for (uint32_t i = n; i >= 1; --i) {
      const uint64_t t = n * static_cast<uint64_t>(j) + i;
      // The wrap mixed t in after encrypting, so it has to come out before decrypting.
      for (int k = 0; k < 8; ++k) block[k] = a[k] ^ static_cast<unsigned char>(t >> (8 * (7 - k)));
      std::memcpy(block + 8, r.GetData() + 8 * (i - 1), 8);
      int written = 0;
      // Padding has to be off here, or OpenSSL would hold the block back and written would not be
      // 16.
      if (!EVP_DecryptUpdate(m_decryptor_ctx, out, &written, block, 16) || written != 16) {
        Fail(KEY_WRAP_TAG);
        return CryptoBuffer();
      }
      std::memcpy(a, out, 8);
      std::memcpy(r.GetData() + 8 * (i - 1), out + 8, 8);
    }
  }
  // A wrong key or altered input leaves a different value in a; the unwrapped key is returned only
  // after this check.
  if (std::memcmp(a, INTEGRITY_VALUE, 8) != 0) {
    m_failure = true;
    ZYL_LOGSTREAM_ERROR(KEY_WRAP_TAG, "Integrity check failed for key wrap decryption.");
    return CryptoBuffer();
  }
  return r;
}

void AES_KeyWrap_Cipher_OpenSSL::Reset() {
  // Input already collected is dropped too; otherwise the next key would be appended to the old
  // one.
  m_workingKeyBuffer = CryptoBuffer();
  OpenSSLCipher::Reset();
  InitCipher();
}

// ECB takes no IV, so its expected length is 0. The chaining between blocks comes from the
// finalize loops, not from the cipher mode.
void AES_KeyWrap_Cipher_OpenSSL::InitCipher() {
  if (m_failure || !CheckKeyAndIVLength(KeyLengthBits / 8, 0)) return;
  if (!EVP_EncryptInit_ex(m_encryptor_ctx, EVP_aes_256_ecb(), nullptr, m_key.GetData(), nullptr) ||
      !EVP_CIPHER_CTX_set_padding(m_encryptor_ctx, 0) ||
      !EVP_DecryptInit_ex(m_decryptor_ctx, EVP_aes_256_ecb(), nullptr, m_key.GetData(), nullptr) ||
      !EVP_CIPHER_CTX_set_padding(m_decryptor_ctx, 0)) {
    Fail(KEY_WRAP_TAG);
  }
}

}  // namespace Crypto
}  // namespace Utils
}  // namespace Zyl

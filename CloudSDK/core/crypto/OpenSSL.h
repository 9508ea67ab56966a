// The default crypto implementations over OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/crypto/Cipher.h"
#include "core/crypto/Hash.h"

// Puts libcrypto-backed digests, HMAC, random bytes and AES ciphers behind the crypto layer's
// abstract interfaces. The ciphers share a base that owns an encryptor and a decryptor context,
// and each mode adds an InitCipher that keys both. A caller feeds buffers, calls the matching
// finalize method, and calls Reset before starting another message. Failure is a flag kept in the
// cipher, so one bad step blocks the later ones until Reset.
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
// These repeat OpenSSL's own typedefs, which C++ allows, so code that includes this header needs
// no OpenSSL header for the pointers below.
typedef struct evp_cipher_st EVP_CIPHER;

namespace Zyl {
namespace Utils {
class GetTheLights;
namespace Crypto {
namespace OpenSSL {
// The room the default factories share: OpenSSL starts on the first entry.
GetTheLights& getTheLights();
void init_static_state();
void cleanup_static_state();
}  // namespace OpenSSL

// Logs the calling thread's earliest queued OpenSSL error at Error level.
void LogErrors(const char* logTag = "OpenSSLErrors");

class MD5OpenSSLImpl : public Hash {
 public:
  HashResult Calculate(const std::string& str) override;
  HashResult Calculate(std::istream& stream) override;
};

class Sha1OpenSSLImpl : public Hash {
 public:
  HashResult Calculate(const std::string& str) override;
  HashResult Calculate(std::istream& stream) override;
};

class Sha256OpenSSLImpl : public Hash {
 public:
  HashResult Calculate(const std::string& str) override;
  HashResult Calculate(std::istream& stream) override;
};

class Sha256HMACOpenSSLImpl : public HMAC {
 public:
  HashResult Calculate(const Array<unsigned char>& toSign, const Array<unsigned char>& secret) override;
};

class SecureRandomBytes_OpenSSLImpl : public SecureRandomBytes {
 public:
  void GetBytes(unsigned char* buffer, size_t bufferSize) override;
};

// An EVP encryptor and decryptor pair; once failed, every call returns empty.
class OpenSSLCipher : public SymmetricCipher {
 public:
  OpenSSLCipher(const CryptoBuffer& key, size_t ivSize, bool ctrMode = false);
  // The tag matters for authenticated decryption; the modes without one leave it empty.
  OpenSSLCipher(const CryptoBuffer& key, const CryptoBuffer& iv, const CryptoBuffer& tag = CryptoBuffer());
  OpenSSLCipher(CryptoBuffer&& key, CryptoBuffer&& iv, CryptoBuffer&& tag = CryptoBuffer());
  // Declaring a move constructor removes the implicit copy, so two objects cannot end up freeing
  // the same contexts.
  OpenSSLCipher(OpenSSLCipher&& toMove);
  ~OpenSSLCipher() override;

  CryptoBuffer EncryptBuffer(const CryptoBuffer& unEncryptedData) override;
  CryptoBuffer FinalizeEncryption() override;
  CryptoBuffer DecryptBuffer(const CryptoBuffer& encryptedData) override;
  CryptoBuffer FinalizeDecryption() override;
  void Reset() override;

  virtual size_t GetBlockSizeBytes() const = 0;
  virtual size_t GetKeyLengthBits() const = 0;

 protected:
  // Creates the contexts the first time and clears them later, but sets no key; the derived class
  // has to do that afterwards.
  void Init();
  // Clears the failure flag as well as both contexts, which is what lets Reset revive a failed
  // cipher.
  void Cleanup();
  // Lengths are in bytes. A mismatch is logged and sets the failure flag, so the caller only has
  // to return on false.
  bool CheckKeyAndIVLength(size_t expectedKeyLength, size_t expectedIVLength);
  // Sets the failure flag and logs the OpenSSL error under tag.
  void Fail(const char* tag);
  CryptoBuffer Update(bool encrypt, const CryptoBuffer& data);
  CryptoBuffer Final(bool encrypt);

  // Both contexts belong to this object and are freed in its destructor. They stay null when the
  // cipher had already failed before Init.
  EVP_CIPHER_CTX* m_encryptor_ctx = nullptr;
  EVP_CIPHER_CTX* m_decryptor_ctx = nullptr;
};

class AES_CBC_Cipher_OpenSSL : public OpenSSLCipher {
 public:
  explicit AES_CBC_Cipher_OpenSSL(const CryptoBuffer& key);
  AES_CBC_Cipher_OpenSSL(const CryptoBuffer& key, const CryptoBuffer& initializationVector);
  AES_CBC_Cipher_OpenSSL(CryptoBuffer&& key, CryptoBuffer&& initializationVector);
  void Reset() override;
  size_t GetBlockSizeBytes() const override { return BlockSizeBytes; }
  size_t GetKeyLengthBits() const override { return KeyLengthBits; }
  static const uint32_t BlockSizeBytes = 16;
  static const uint32_t KeyLengthBits = 256;

 private:
  void InitCipher();
};

class AES_CTR_Cipher_OpenSSL : public OpenSSLCipher {
 public:
  explicit AES_CTR_Cipher_OpenSSL(const CryptoBuffer& key);
  AES_CTR_Cipher_OpenSSL(const CryptoBuffer& key, const CryptoBuffer& initializationVector);
  AES_CTR_Cipher_OpenSSL(CryptoBuffer&& key, CryptoBuffer&& initializationVector);
  void Reset() override;
  size_t GetBlockSizeBytes() const override { return BlockSizeBytes; }
  size_t GetKeyLengthBits() const override { return KeyLengthBits; }
  static const uint32_t BlockSizeBytes = 16;
  static const uint32_t KeyLengthBits = 256;

 private:
  void InitCipher();
};

class AES_GCM_Cipher_OpenSSL : public OpenSSLCipher {
 public:
  explicit AES_GCM_Cipher_OpenSSL(const CryptoBuffer& key);
  // The pointer type keeps this apart from the constructor that takes an IV; null means no
  // additional data.
  AES_GCM_Cipher_OpenSSL(const CryptoBuffer& key, const CryptoBuffer* aad);
  AES_GCM_Cipher_OpenSSL(const CryptoBuffer& key, const CryptoBuffer& initializationVector,
                         const CryptoBuffer& tag = CryptoBuffer(), const CryptoBuffer& aad = CryptoBuffer());
  AES_GCM_Cipher_OpenSSL(CryptoBuffer&& key, CryptoBuffer&& initializationVector, CryptoBuffer&& tag = CryptoBuffer(),
                         CryptoBuffer&& aad = CryptoBuffer());
  // Returns an empty buffer on success too; what it produces is the 16-byte tag, left in m_tag.
  CryptoBuffer FinalizeEncryption() override;
  void Reset() override;
  size_t GetBlockSizeBytes() const override { return BlockSizeBytes; }
  size_t GetKeyLengthBits() const override { return KeyLengthBits; }
  size_t GetTagLengthBytes() const { return TagLengthBytes; }
  static const uint32_t BlockSizeBytes = 16;
  static const uint32_t KeyLengthBits = 256;
  // 12 bytes is OpenSSL's default IV length for GCM, so InitCipher sets no length; another value
  // here would need that extra step.
  static const uint32_t IVLengthBytes = 12;
  static const uint32_t TagLengthBytes = 16;

 private:
  void InitCipher();
  // Kept so that Reset can feed it again, since clearing a context also drops the additional data.
  CryptoBuffer m_aad;
};

// RFC 3394 key wrap (default initial value, no padding) over AES-256 ECB. Input
// is collected; the whole wrap or unwrap runs in the finalize call.
class AES_KeyWrap_Cipher_OpenSSL : public OpenSSLCipher {
 public:
  explicit AES_KeyWrap_Cipher_OpenSSL(const CryptoBuffer& key);
  // A declared destructor suppresses the implicit move constructor, so unlike the other modes this
  // cipher can be neither moved nor copied.
  ~AES_KeyWrap_Cipher_OpenSSL() override;
  CryptoBuffer EncryptBuffer(const CryptoBuffer& plainText) override;
  CryptoBuffer FinalizeEncryption() override;
  CryptoBuffer DecryptBuffer(const CryptoBuffer& cipherText) override;
  CryptoBuffer FinalizeDecryption() override;
  void Reset() override;
  size_t GetBlockSizeBytes() const override { return BlockSizeBytes; }
  size_t GetKeyLengthBits() const override { return KeyLengthBits; }
  // Key wrap works on 8-byte halves, so this is 8 although an AES block is 16 bytes.
  static const uint32_t BlockSizeBytes = 8;
  static const uint32_t KeyLengthBits = 256;

 private:
  void InitCipher();
  // Holds the input collected so far, plain or wrapped depending on the direction, until Reset
  // empties it.
  CryptoBuffer m_workingKeyBuffer;
};

}  // namespace Crypto
}  // namespace Utils
}  // namespace Zyl

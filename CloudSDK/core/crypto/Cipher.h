// The streaming symmetric cipher interface and its factory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/crypto/CryptoBuffer.h"

namespace Zyl {
namespace Utils {
namespace Crypto {

// A buffer of random bytes from a fresh generator; in CTR mode only the first
// three quarters are filled. Empty when the generator fails.
CryptoBuffer GenerateXRandomBytes(size_t lengthBytes, bool ctrMode);

// A copy whose last four bytes, big-endian, grow by numberOfBlocks (mod 2^32).
// A counter shorter than four bytes comes back unchanged.
CryptoBuffer IncrementCTRCounter(const CryptoBuffer& counter, uint32_t numberOfBlocks);

class SymmetricCipher {
 public:
  SymmetricCipher(const CryptoBuffer& key, size_t ivSize, bool ctrMode = false)
      : m_key(key), m_initializationVector(ivSize > 0 ? GenerateIV(ivSize, ctrMode) : CryptoBuffer()) {}
  SymmetricCipher(const CryptoBuffer& key, const CryptoBuffer& iv, const CryptoBuffer& tag = CryptoBuffer())
      : m_key(key), m_initializationVector(iv), m_tag(tag) {}
  SymmetricCipher(CryptoBuffer&& key, CryptoBuffer&& iv, CryptoBuffer&& tag = CryptoBuffer())
      : m_key(std::move(key)), m_initializationVector(std::move(iv)), m_tag(std::move(tag)) {}
  SymmetricCipher(SymmetricCipher&& other) = default;
  SymmetricCipher(const SymmetricCipher&) = delete;
  SymmetricCipher& operator=(const SymmetricCipher&) = delete;
  virtual ~SymmetricCipher() = default;

  virtual explicit operator bool() const { return !m_failure; }
  virtual CryptoBuffer EncryptBuffer(const CryptoBuffer& unEncryptedData) = 0;
  virtual CryptoBuffer FinalizeEncryption() = 0;
  virtual CryptoBuffer DecryptBuffer(const CryptoBuffer& encryptedData) = 0;
  virtual CryptoBuffer FinalizeDecryption() = 0;
  virtual void Reset() = 0;

  const CryptoBuffer& GetKey() const { return m_key; }
  const CryptoBuffer& GetIV() const { return m_initializationVector; }
  const CryptoBuffer& GetTag() const { return m_tag; }

  static CryptoBuffer GenerateIV(size_t ivLengthBytes, bool ctrMode = false);
  static CryptoBuffer GenerateKey(size_t keyLengthBytes = 32);

 protected:
  SymmetricCipher() = default;

  CryptoBuffer m_key;
  CryptoBuffer m_initializationVector;
  CryptoBuffer m_tag;
  bool m_failure = false;
};

class SymmetricCipherFactory {
 public:
  virtual ~SymmetricCipherFactory() = default;
  virtual std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key) const = 0;
  // The additional data is ignored unless a mode uses it.
  virtual std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key, const CryptoBuffer*) const {
    return CreateImplementation(key);
  }
  virtual std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key, const CryptoBuffer& iv,
                                                                const CryptoBuffer& tag,
                                                                const CryptoBuffer& aad) const = 0;
  virtual std::shared_ptr<SymmetricCipher> CreateImplementation(CryptoBuffer&& key, CryptoBuffer&& iv,
                                                                CryptoBuffer&& tag, CryptoBuffer&& aad) const = 0;
  virtual void InitStaticState() {}
  virtual void CleanupStaticState() {}
};

}  // namespace Crypto
}  // namespace Utils
}  // namespace Zyl

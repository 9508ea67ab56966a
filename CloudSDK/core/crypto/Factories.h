// The process-wide crypto factories: one slot per algorithm, filled with the
// OpenSSL defaults by InitCrypto unless an application installed its own.
// Create functions on an empty slot give an empty pointer.
#pragma once

#include <memory>

#include "core/crypto/Cipher.h"
#include "core/crypto/Hash.h"

namespace Zyl {
namespace Utils {
namespace Crypto {

void SetInitCleanupOpenSSLFlag(bool initCleanupFlag);
void InitCrypto();
void CleanupCrypto();

void SetMD5Factory(const std::shared_ptr<HashFactory>& factory);
void SetSha1Factory(const std::shared_ptr<HashFactory>& factory);
void SetSha256Factory(const std::shared_ptr<HashFactory>& factory);
void SetSha256HMACFactory(const std::shared_ptr<HMACFactory>& factory);
void SetAES_CBCFactory(const std::shared_ptr<SymmetricCipherFactory>& factory);
void SetAES_CTRFactory(const std::shared_ptr<SymmetricCipherFactory>& factory);
void SetAES_GCMFactory(const std::shared_ptr<SymmetricCipherFactory>& factory);
void SetAES_KeyWrapFactory(const std::shared_ptr<SymmetricCipherFactory>& factory);
void SetSecureRandomFactory(const std::shared_ptr<SecureRandomFactory>& factory);

// The slots themselves, which the Set and Create functions read and write.
std::shared_ptr<HashFactory>& GetMD5Factory();
std::shared_ptr<HashFactory>& GetSha1Factory();
std::shared_ptr<HashFactory>& GetSha256Factory();
std::shared_ptr<HMACFactory>& GetSha256HMACFactory();
std::shared_ptr<SymmetricCipherFactory>& GetAES_CBCFactory();
std::shared_ptr<SymmetricCipherFactory>& GetAES_CTRFactory();
std::shared_ptr<SymmetricCipherFactory>& GetAES_GCMFactory();
std::shared_ptr<SymmetricCipherFactory>& GetAES_KeyWrapFactory();
std::shared_ptr<SecureRandomFactory>& GetSecureRandomFactory();

std::shared_ptr<Hash> CreateMD5Implementation();
std::shared_ptr<Hash> CreateSha1Implementation();
std::shared_ptr<Hash> CreateSha256Implementation();
std::shared_ptr<HMAC> CreateSha256HMACImplementation();

std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(const CryptoBuffer& key);
std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(const CryptoBuffer& key, const CryptoBuffer& iv);
std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(CryptoBuffer&& key, CryptoBuffer&& iv);
std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(const CryptoBuffer& key);
std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(const CryptoBuffer& key, const CryptoBuffer& iv);
std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(CryptoBuffer&& key, CryptoBuffer&& iv);
std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& key);
std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& key, const CryptoBuffer* aad);
std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& key, const CryptoBuffer& iv,
                                                             const CryptoBuffer& tag = CryptoBuffer(),
                                                             const CryptoBuffer& aad = CryptoBuffer());
std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(CryptoBuffer&& key, CryptoBuffer&& iv,
                                                             CryptoBuffer&& tag = CryptoBuffer(),
                                                             CryptoBuffer&& aad = CryptoBuffer());
std::shared_ptr<SymmetricCipher> CreateAES_KeyWrapImplementation(const CryptoBuffer& key);
std::shared_ptr<SecureRandomBytes> CreateSecureRandomBytesImplementation();

// The front ends the hashing utilities and the signer use. Over an empty slot
// Calculate returns a failed result.
class MD5 : public Hash {
 public:
  MD5();
  HashResult Calculate(const std::string& str) override;
  HashResult Calculate(std::istream& stream) override;

 private:
  std::shared_ptr<Hash> m_hashImpl;
};

class Sha1 : public Hash {
 public:
  Sha1();
  HashResult Calculate(const std::string& str) override;
  HashResult Calculate(std::istream& stream) override;

 private:
  std::shared_ptr<Hash> m_hashImpl;
};

class Sha256 : public Hash {
 public:
  Sha256();
  HashResult Calculate(const std::string& str) override;
  HashResult Calculate(std::istream& stream) override;

 private:
  std::shared_ptr<Hash> m_hashImpl;
};

class Sha256HMAC : public HMAC {
 public:
  Sha256HMAC();
  HashResult Calculate(const Array<unsigned char>& toSign, const Array<unsigned char>& secret) override;

 private:
  std::shared_ptr<HMAC> m_hmacImpl;
};

}  // namespace Crypto
}  // namespace Utils
}  // namespace Zyl

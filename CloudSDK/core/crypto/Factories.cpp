#include "core/crypto/Factories.h"

#include "core/crypto/OpenSSL.h"
#include "core/utils/threading/Executor.h"

namespace Zyl {
namespace Utils {
namespace Crypto {

namespace {

bool s_InitCleanupOpenSSLFlag = false;
}  // namespace

namespace OpenSSL {
GetTheLights& getTheLights() {
  static GetTheLights lights;
  return lights;
}
}  // namespace OpenSSL

}  // namespace Crypto
}  // namespace Utils
}  // namespace Zyl

// The default factories are at global scope, kept to this unit: the slots
// below are the only way to reach them.
namespace {

using namespace Zyl::Utils::Crypto;
using Zyl::Utils::CryptoBuffer;

// The default factories share OpenSSL's start-up: the first entry runs it.
template <typename Base>
class SharedStateFactory : public Base {
 public:
  void InitStaticState() override {
    if (s_InitCleanupOpenSSLFlag) OpenSSL::getTheLights().EnterRoom(&OpenSSL::init_static_state);
  }
  void CleanupStaticState() override {
    if (s_InitCleanupOpenSSLFlag) OpenSSL::getTheLights().LeaveRoom(&OpenSSL::cleanup_static_state);
  }
};

template <typename Impl>
class DefaultHashFactory : public SharedStateFactory<HashFactory> {
 public:
  std::shared_ptr<Hash> CreateImplementation() const override { return std::make_shared<Impl>(); }
};

class DefaultMD5Factory : public DefaultHashFactory<MD5OpenSSLImpl> {};
class DefaultSHA1Factory : public DefaultHashFactory<Sha1OpenSSLImpl> {};
class DefaultSHA256Factory : public DefaultHashFactory<Sha256OpenSSLImpl> {};

class DefaultSHA256HmacFactory : public SharedStateFactory<HMACFactory> {
 public:
  std::shared_ptr<HMAC> CreateImplementation() const override { return std::make_shared<Sha256HMACOpenSSLImpl>(); }
};

class DefaultSecureRandFactory : public SharedStateFactory<SecureRandomFactory> {
 public:
  std::shared_ptr<SecureRandomBytes> CreateImplementation() const override {
    return std::make_shared<SecureRandomBytes_OpenSSLImpl>();
  }
};

// CBC and CTR: key and IV only; tag and additional data are ignored.
template <typename Cipher>
class DefaultKeyIVFactory : public SharedStateFactory<SymmetricCipherFactory> {
 public:
  using SymmetricCipherFactory::CreateImplementation;
  std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key) const override {
    return std::make_shared<Cipher>(key);
  }
  std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key, const CryptoBuffer& iv,
                                                        const CryptoBuffer&, const CryptoBuffer&) const override {
    return std::make_shared<Cipher>(key, iv);
  }
  std::shared_ptr<SymmetricCipher> CreateImplementation(CryptoBuffer&& key, CryptoBuffer&& iv, CryptoBuffer&&,
                                                        CryptoBuffer&&) const override {
    return std::make_shared<Cipher>(std::move(key), std::move(iv));
  }
};

class DefaultAES_CBCFactory : public DefaultKeyIVFactory<AES_CBC_Cipher_OpenSSL> {};
class DefaultAES_CTRFactory : public DefaultKeyIVFactory<AES_CTR_Cipher_OpenSSL> {};

class DefaultAES_GCMFactory : public SharedStateFactory<SymmetricCipherFactory> {
 public:
  std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key) const override {
    return std::make_shared<AES_GCM_Cipher_OpenSSL>(key);
  }
  // A null pointer means no additional data.
  std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key,
                                                        const CryptoBuffer* aad) const override {
    return std::make_shared<AES_GCM_Cipher_OpenSSL>(key, aad);
  }
  std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key, const CryptoBuffer& iv,
                                                        const CryptoBuffer& tag,
                                                        const CryptoBuffer& aad) const override {
    return std::make_shared<AES_GCM_Cipher_OpenSSL>(key, iv, tag, aad);
  }
  std::shared_ptr<SymmetricCipher> CreateImplementation(CryptoBuffer&& key, CryptoBuffer&& iv, CryptoBuffer&& tag,
                                                        CryptoBuffer&& aad) const override {
    return std::make_shared<AES_GCM_Cipher_OpenSSL>(std::move(key), std::move(iv), std::move(tag), std::move(aad));
  }
};

class DefaultAES_KeyWrapFactory : public SharedStateFactory<SymmetricCipherFactory> {
 public:
  using SymmetricCipherFactory::CreateImplementation;
  std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer& key) const override {
    return std::make_shared<AES_KeyWrap_Cipher_OpenSSL>(key);
  }
  std::shared_ptr<SymmetricCipher> CreateImplementation(const CryptoBuffer&, const CryptoBuffer&, const CryptoBuffer&,
                                                        const CryptoBuffer&) const override {
    return nullptr;
  }
  std::shared_ptr<SymmetricCipher> CreateImplementation(CryptoBuffer&&, CryptoBuffer&&, CryptoBuffer&&,
                                                        CryptoBuffer&&) const override {
    return nullptr;
  }
};

}  // namespace

namespace Zyl {
namespace Utils {
namespace Crypto {


std::shared_ptr<HashFactory>& GetMD5Factory() {
  static std::shared_ptr<HashFactory> s_MD5Factory;
  return s_MD5Factory;
}
std::shared_ptr<HashFactory>& GetSha1Factory() {
  static std::shared_ptr<HashFactory> s_Sha1Factory;
  return s_Sha1Factory;
}
std::shared_ptr<HashFactory>& GetSha256Factory() {
  static std::shared_ptr<HashFactory> s_Sha256Factory;
  return s_Sha256Factory;
}
std::shared_ptr<HMACFactory>& GetSha256HMACFactory() {
  static std::shared_ptr<HMACFactory> s_Sha256HMACFactory;
  return s_Sha256HMACFactory;
}
std::shared_ptr<SymmetricCipherFactory>& GetAES_CBCFactory() {
  static std::shared_ptr<SymmetricCipherFactory> s_AES_CBCFactory;
  return s_AES_CBCFactory;
}
std::shared_ptr<SymmetricCipherFactory>& GetAES_CTRFactory() {
  static std::shared_ptr<SymmetricCipherFactory> s_AES_CTRFactory;
  return s_AES_CTRFactory;
}
std::shared_ptr<SymmetricCipherFactory>& GetAES_GCMFactory() {
  static std::shared_ptr<SymmetricCipherFactory> s_AES_GCMFactory;
  return s_AES_GCMFactory;
}
std::shared_ptr<SymmetricCipherFactory>& GetAES_KeyWrapFactory() {
  static std::shared_ptr<SymmetricCipherFactory> s_AES_KeyWrapFactory;
  return s_AES_KeyWrapFactory;
}
std::shared_ptr<SecureRandomFactory>& GetSecureRandomFactory() {
  static std::shared_ptr<SecureRandomFactory> s_SecureRandomFactory;
  return s_SecureRandomFactory;
}

namespace {

std::shared_ptr<SecureRandomBytes>& GetSecureRandom() {
  static std::shared_ptr<SecureRandomBytes> s_SecureRandom;
  return s_SecureRandom;
}

template <typename Slot, typename Default>
void InstallAndInit(Slot& slot) {
  if (!slot) slot = std::make_shared<Default>();
  slot->InitStaticState();
}

template <typename Slot>
void CleanupSlot(Slot& slot) {
  if (!slot) return;
  slot->CleanupStaticState();
  slot.reset();
}

}  // namespace

void SetInitCleanupOpenSSLFlag(bool initCleanupFlag) { s_InitCleanupOpenSSLFlag = initCleanupFlag; }

void InitCrypto() {
  InstallAndInit<std::shared_ptr<HashFactory>, DefaultMD5Factory>(GetMD5Factory());
  InstallAndInit<std::shared_ptr<HashFactory>, DefaultSHA1Factory>(GetSha1Factory());
  InstallAndInit<std::shared_ptr<HashFactory>, DefaultSHA256Factory>(GetSha256Factory());
  InstallAndInit<std::shared_ptr<HMACFactory>, DefaultSHA256HmacFactory>(GetSha256HMACFactory());
  InstallAndInit<std::shared_ptr<SymmetricCipherFactory>, DefaultAES_CBCFactory>(GetAES_CBCFactory());
  InstallAndInit<std::shared_ptr<SymmetricCipherFactory>, DefaultAES_CTRFactory>(GetAES_CTRFactory());
  InstallAndInit<std::shared_ptr<SymmetricCipherFactory>, DefaultAES_GCMFactory>(GetAES_GCMFactory());
  InstallAndInit<std::shared_ptr<SymmetricCipherFactory>, DefaultAES_KeyWrapFactory>(GetAES_KeyWrapFactory());
  InstallAndInit<std::shared_ptr<SecureRandomFactory>, DefaultSecureRandFactory>(GetSecureRandomFactory());
  GetSecureRandom() = GetSecureRandomFactory()->CreateImplementation();
}

void CleanupCrypto() {
  CleanupSlot(GetMD5Factory());
  CleanupSlot(GetSha1Factory());
  CleanupSlot(GetSha256Factory());
  CleanupSlot(GetSha256HMACFactory());
  CleanupSlot(GetAES_CBCFactory());
  CleanupSlot(GetAES_CTRFactory());
  CleanupSlot(GetAES_GCMFactory());
  CleanupSlot(GetAES_KeyWrapFactory());
  if (GetSecureRandomFactory()) {
    GetSecureRandom().reset();
    CleanupSlot(GetSecureRandomFactory());
  }
}

void SetMD5Factory(const std::shared_ptr<HashFactory>& factory) { GetMD5Factory() = factory; }
void SetSha1Factory(const std::shared_ptr<HashFactory>& factory) { GetSha1Factory() = factory; }
void SetSha256Factory(const std::shared_ptr<HashFactory>& factory) { GetSha256Factory() = factory; }
void SetSha256HMACFactory(const std::shared_ptr<HMACFactory>& factory) { GetSha256HMACFactory() = factory; }
void SetAES_CBCFactory(const std::shared_ptr<SymmetricCipherFactory>& factory) { GetAES_CBCFactory() = factory; }
void SetAES_CTRFactory(const std::shared_ptr<SymmetricCipherFactory>& factory) { GetAES_CTRFactory() = factory; }
void SetAES_GCMFactory(const std::shared_ptr<SymmetricCipherFactory>& factory) { GetAES_GCMFactory() = factory; }
void SetAES_KeyWrapFactory(const std::shared_ptr<SymmetricCipherFactory>& factory) {
  GetAES_KeyWrapFactory() = factory;
}
void SetSecureRandomFactory(const std::shared_ptr<SecureRandomFactory>& factory) { GetSecureRandomFactory() = factory; }

namespace {
template <typename Slot>
auto CreateFrom(const Slot& slot) -> decltype(slot->CreateImplementation()) {
  return slot ? slot->CreateImplementation() : nullptr;
}
}  // namespace

std::shared_ptr<Hash> CreateMD5Implementation() { return CreateFrom(GetMD5Factory()); }
std::shared_ptr<Hash> CreateSha1Implementation() { return CreateFrom(GetSha1Factory()); }
std::shared_ptr<Hash> CreateSha256Implementation() { return CreateFrom(GetSha256Factory()); }
std::shared_ptr<HMAC> CreateSha256HMACImplementation() { return CreateFrom(GetSha256HMACFactory()); }
std::shared_ptr<SecureRandomBytes> CreateSecureRandomBytesImplementation() {
  return CreateFrom(GetSecureRandomFactory());
}

std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(const CryptoBuffer& key) {
  return GetAES_CBCFactory() ? GetAES_CBCFactory()->CreateImplementation(key) : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(const CryptoBuffer& key, const CryptoBuffer& iv) {
  return GetAES_CBCFactory() ? GetAES_CBCFactory()->CreateImplementation(key, iv, CryptoBuffer(), CryptoBuffer())
                             : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_CBCImplementation(CryptoBuffer&& key, CryptoBuffer&& iv) {
  return GetAES_CBCFactory()
             ? GetAES_CBCFactory()->CreateImplementation(std::move(key), std::move(iv), CryptoBuffer(), CryptoBuffer())
             : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(const CryptoBuffer& key) {
  return GetAES_CTRFactory() ? GetAES_CTRFactory()->CreateImplementation(key) : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(const CryptoBuffer& key, const CryptoBuffer& iv) {
  return GetAES_CTRFactory() ? GetAES_CTRFactory()->CreateImplementation(key, iv, CryptoBuffer(), CryptoBuffer())
                             : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_CTRImplementation(CryptoBuffer&& key, CryptoBuffer&& iv) {
  return GetAES_CTRFactory()
             ? GetAES_CTRFactory()->CreateImplementation(std::move(key), std::move(iv), CryptoBuffer(), CryptoBuffer())
             : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& key) {
  return GetAES_GCMFactory() ? GetAES_GCMFactory()->CreateImplementation(key) : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& key, const CryptoBuffer* aad) {
  return GetAES_GCMFactory() ? GetAES_GCMFactory()->CreateImplementation(key, aad) : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(const CryptoBuffer& key, const CryptoBuffer& iv,
                                                             const CryptoBuffer& tag, const CryptoBuffer& aad) {
  return GetAES_GCMFactory() ? GetAES_GCMFactory()->CreateImplementation(key, iv, tag, aad) : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_GCMImplementation(CryptoBuffer&& key, CryptoBuffer&& iv,
                                                             CryptoBuffer&& tag, CryptoBuffer&& aad) {
  return GetAES_GCMFactory() ? GetAES_GCMFactory()->CreateImplementation(std::move(key), std::move(iv),
                                                                         std::move(tag), std::move(aad))
                             : nullptr;
}
std::shared_ptr<SymmetricCipher> CreateAES_KeyWrapImplementation(const CryptoBuffer& key) {
  return GetAES_KeyWrapFactory() ? GetAES_KeyWrapFactory()->CreateImplementation(key) : nullptr;
}

// --- Front ends ----------------------------------------------------------------

namespace {
template <typename Impl, typename... Args>
HashResult Forward(const std::shared_ptr<Impl>& impl, Args&&... args) {
  return impl ? impl->Calculate(std::forward<Args>(args)...) : HashResult(false);
}
}  // namespace

MD5::MD5() : m_hashImpl(CreateMD5Implementation()) {}
HashResult MD5::Calculate(const std::string& str) { return Forward(m_hashImpl, str); }
HashResult MD5::Calculate(std::istream& stream) { return Forward(m_hashImpl, stream); }
Sha1::Sha1() : m_hashImpl(CreateSha1Implementation()) {}
HashResult Sha1::Calculate(const std::string& str) { return Forward(m_hashImpl, str); }
HashResult Sha1::Calculate(std::istream& stream) { return Forward(m_hashImpl, stream); }
Sha256::Sha256() : m_hashImpl(CreateSha256Implementation()) {}
HashResult Sha256::Calculate(const std::string& str) { return Forward(m_hashImpl, str); }
HashResult Sha256::Calculate(std::istream& stream) { return Forward(m_hashImpl, stream); }
Sha256HMAC::Sha256HMAC() : m_hmacImpl(CreateSha256HMACImplementation()) {}
HashResult Sha256HMAC::Calculate(const Array<unsigned char>& toSign, const Array<unsigned char>& secret) {
  return Forward(m_hmacImpl, toSign, secret);
}

}  // namespace Crypto
}  // namespace Utils
}  // namespace Zyl

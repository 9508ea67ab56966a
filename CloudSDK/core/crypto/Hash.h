// The crypto layer's digest, HMAC and random-byte interfaces and the factories
// that make them.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

#include "core/utils/Array.h"
#include "core/utils/Outcome.h"

namespace Zyl {
namespace Utils {
namespace Crypto {

using HashResult = Outcome<Array<unsigned char>, bool>;

// Lets callers hash, sign and draw random bytes without naming a crypto library. A factory hands
// out a shared_ptr to an implementation, which is then used through its abstract base class.
// Digests come back inside an Outcome, whereas the random generator reports failure through its
// bool conversion.
class Hash {
 public:
  virtual ~Hash() = default;
  virtual HashResult Calculate(const std::string& str) = 0;
  virtual HashResult Calculate(std::istream& stream) = 0;
};

class HMAC {
 public:
  virtual ~HMAC() = default;
  virtual HashResult Calculate(const Array<unsigned char>& toSign, const Array<unsigned char>& secret) = 0;
};

class SecureRandomBytes {
 public:
  virtual ~SecureRandomBytes() = default;
  // Sets the failure flag when the generator fails.
  virtual void GetBytes(unsigned char* buffer, size_t bufferSize) = 0;
  // GetBytes returns nothing, so test this after calling it; on false the buffer must not be used
  // as random data.
  explicit operator bool() const { return !m_failure; }

 protected:
  bool m_failure = false;
};

class HashFactory {
 public:
  virtual ~HashFactory() = default;
  virtual std::shared_ptr<Hash> CreateImplementation() const = 0;
  // Both hooks are empty by default, so a factory overrides them only when its library needs
  // global set-up or tear-down.
  virtual void InitStaticState() {}
  virtual void CleanupStaticState() {}
};

class HMACFactory {
 public:
  virtual ~HMACFactory() = default;
  virtual std::shared_ptr<HMAC> CreateImplementation() const = 0;
  virtual void InitStaticState() {}
  virtual void CleanupStaticState() {}
};

class SecureRandomFactory {
 public:
  virtual ~SecureRandomFactory() = default;
  virtual std::shared_ptr<SecureRandomBytes> CreateImplementation() const = 0;
  virtual void InitStaticState() {}
  virtual void CleanupStaticState() {}
};

}  // namespace Crypto
}  // namespace Utils
}  // namespace Zyl

// The abstract request signer with its clock skew, the signer that does
// nothing, and the signer names the request loop looks signers up by.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/utils/DateTime.h"

namespace Zyl {
namespace Http {
class HttpRequest;
}  // namespace Http
namespace Utils {
namespace Event {
class Message;
}  // namespace Event
}  // namespace Utils

namespace Auth {

// In ZYLAuthV4Signer the value decides both which signing path runs and which name GetName
// reports.
enum class ZYLSigningAlgorithm { SignatureV4 = 0, AsymmetricSignatureV4 = 1 };

extern const char SIGV4_SIGNER[];             // "SignatureV4"
extern const char ASYMMETRIC_SIGV4_SIGNER[];  // "AsymmetricSignatureV4"
extern const char EVENTSTREAM_SIGV4_SIGNER[];  // "EventStreamSignatureV4"
extern const char NULL_SIGNER[];              // "NullSigner"

}  // namespace Auth

namespace Client {

// A concrete signer must supply the one-argument SignRequest, the PresignRequest forms and
// GetName. The longer SignRequest forms fall back to the first one and drop their region, service
// and body flag, so a signer that depends on those must override them too.
class ZYLAuthSigner {
 public:
  ZYLAuthSigner() : m_clockSkew(0) {}
  virtual ~ZYLAuthSigner() = default;

  virtual bool SignRequest(Http::HttpRequest& request) const = 0;
  virtual bool SignRequest(Http::HttpRequest& request, bool /*signBody*/) const { return SignRequest(request); }
  virtual bool SignRequest(Http::HttpRequest& request, const char* /*region*/, bool /*signBody*/) const {
    return SignRequest(request);
  }
  virtual bool SignRequest(Http::HttpRequest& request, const char* /*region*/, const char* /*serviceName*/,
                           bool /*signBody*/) const {
    return SignRequest(request);
  }
  // By default event messages are refused: the result is false, and message and prior signature
  // stay as they were.
  virtual bool SignEventMessage(Utils::Event::Message&, std::string& /*priorSignature*/) const { return false; }
  virtual bool PresignRequest(Http::HttpRequest& request, long long expirationInSeconds) const = 0;
  virtual bool PresignRequest(Http::HttpRequest& request, const char* region, long long expirationInSeconds) const = 0;
  virtual bool PresignRequest(Http::HttpRequest& request, const char* region, const char* serviceName,
                              long long expirationInSeconds) const = 0;
  virtual const char* GetName() const = 0;

  // Replaces the earlier skew, it does not add to it.
  virtual void SetClockSkew(const std::chrono::milliseconds& clockSkew) { m_clockSkew = clockSkew.count(); }
  // The local clock moved by the skew: with a skew of 300000 ms, signatures carry a time five
  // minutes ahead of this machine.
  virtual Utils::DateTime GetSigningTimestamp() const {
    return Utils::DateTime::Now() + GetClockSkewOffset();
  }
  virtual std::chrono::milliseconds GetClockSkewOffset() const {
    return std::chrono::milliseconds(m_clockSkew.load());
  }

 private:
  // A millisecond count in an atomic, so one thread can set the skew while others are signing.
  std::atomic<int64_t> m_clockSkew;
};

// Signs nothing: requests pass unchanged, presigning fails.
class ZYLNullSigner : public ZYLAuthSigner {
 public:
  using ZYLAuthSigner::SignRequest;
  // True counts as success although nothing was added. The using-declaration above keeps the
  // longer base overloads visible, which this override would otherwise hide; they all end up here.
  bool SignRequest(Http::HttpRequest&) const override { return true; }
  bool SignEventMessage(Utils::Event::Message&, std::string&) const override { return true; }
  bool PresignRequest(Http::HttpRequest&, long long) const override { return false; }
  bool PresignRequest(Http::HttpRequest&, const char*, long long) const override { return false; }
  bool PresignRequest(Http::HttpRequest&, const char*, const char*, long long) const override { return false; }
  const char* GetName() const override { return Auth::NULL_SIGNER; }
};

}  // namespace Client
}  // namespace Zyl

// The signers of one client, found by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/auth/signer/ZYLAuthV4Signer.h"

namespace Zyl {
namespace Client {
class ZYLAuthSigner;
}  // namespace Client

namespace Auth {

class ZYLAuthSignerProvider {
 public:
  // Empty when no signer has the name.
  virtual std::shared_ptr<Client::ZYLAuthSigner> GetSigner(const std::string& signerName) const = 0;
  virtual void AddSigner(std::shared_ptr<Client::ZYLAuthSigner>& signer) = 0;
  virtual ~ZYLAuthSignerProvider() = default;
};

class DefaultAuthSignerProvider : public ZYLAuthSignerProvider {
 public:
  // The null signer, then the given one unless it is empty.
  explicit DefaultAuthSignerProvider(const std::shared_ptr<Client::ZYLAuthSigner>& signer);
  // One signer of every kind: version 4, its elliptic-curve variant, event
  // stream, null. Each version-4 signer asks the provider once for credentials.
  DefaultAuthSignerProvider(const std::shared_ptr<ZYLCredentialsProvider>& credentialsProvider,
                            const std::string& serviceName, const std::string& region,
                            Client::ZYLAuthV4Signer::PayloadSigningPolicy signingPolicy =
                                Client::ZYLAuthV4Signer::PayloadSigningPolicy::AsRequested,
                            bool urlEscapePath = true);

  std::shared_ptr<Client::ZYLAuthSigner> GetSigner(const std::string& signerName) const override;
  // Set-up only: takes no lock. A name already present is never found again.
  void AddSigner(std::shared_ptr<Client::ZYLAuthSigner>& signer) override;

 private:
  std::vector<std::shared_ptr<Client::ZYLAuthSigner>> m_signers;
};

}  // namespace Auth
}  // namespace Zyl

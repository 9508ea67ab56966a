// The signers of one client, found by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

  std::shared_ptr<Client::ZYLAuthSigner> GetSigner(const std::string& signerName) const override;
  // Set-up only: takes no lock. A name already present is never found again.
  void AddSigner(std::shared_ptr<Client::ZYLAuthSigner>& signer) override;

 private:
  std::vector<std::shared_ptr<Client::ZYLAuthSigner>> m_signers;
};

}  // namespace Auth
}  // namespace Zyl

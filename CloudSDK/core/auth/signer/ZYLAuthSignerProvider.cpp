/*
 * Builds the list of signers and finds one by comparing the wanted name with each signer's
 * GetName, in order of insertion. Both constructors add a null signer, so that name can be found
 * either way. GetSigner logs an error and returns an empty pointer when nothing matches.
 */
#include "core/auth/signer/ZYLAuthSignerProvider.h"

#include "core/auth/signer/ZYLAuthEventStreamV4Signer.h"
#include "core/auth/signer/ZYLAuthSigner.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Auth {

// A const array at namespace scope has internal linkage by default. The extern declarations in the
// included ZYLAuthSigner.h make these four visible to other translation units, so that include has
// to stay.
const char SIGV4_SIGNER[] = "SignatureV4";
const char ASYMMETRIC_SIGV4_SIGNER[] = "AsymmetricSignatureV4";
const char EVENTSTREAM_SIGV4_SIGNER[] = "EventStreamSignatureV4";
const char NULL_SIGNER[] = "NullSigner";

DefaultAuthSignerProvider::DefaultAuthSignerProvider(const std::shared_ptr<Client::ZYLAuthSigner>& signer) {
  m_signers.push_back(std::make_shared<Client::ZYLNullSigner>());
  // An empty pointer is kept out because GetSigner calls GetName on the entries without a test.
  if (signer) m_signers.push_back(signer);
}

DefaultAuthSignerProvider::DefaultAuthSignerProvider(
    const std::shared_ptr<ZYLCredentialsProvider>& credentialsProvider, const std::string& serviceName,
    const std::string& region, Client::ZYLAuthV4Signer::PayloadSigningPolicy signingPolicy, bool urlEscapePath) {
  // This signer and the next differ only in the algorithm argument, which also gives them
  // different names for GetSigner to match.
  m_signers.push_back(std::make_shared<Client::ZYLAuthV4Signer>(credentialsProvider, serviceName.c_str(), region,
                                                                signingPolicy, urlEscapePath,
                                                                ZYLSigningAlgorithm::SignatureV4));
  m_signers.push_back(std::make_shared<Client::ZYLAuthV4Signer>(credentialsProvider, serviceName.c_str(), region,
                                                                signingPolicy, urlEscapePath,
                                                                ZYLSigningAlgorithm::AsymmetricSignatureV4));
  m_signers.push_back(
      std::make_shared<Client::ZYLAuthEventStreamV4Signer>(credentialsProvider, serviceName.c_str(), region));
  m_signers.push_back(std::make_shared<Client::ZYLNullSigner>());
}

std::shared_ptr<Client::ZYLAuthSigner> DefaultAuthSignerProvider::GetSigner(const std::string& signerName) const {
  for (const auto& signer : m_signers) {
    if (signerName == signer->GetName()) return signer;
  }
  ZYL_LOGSTREAM_ERROR("AuthSignerProvider",
                      "Request's signer: '" << signerName << "' is not found in the signer's map.");
  return nullptr;
}

void DefaultAuthSignerProvider::AddSigner(std::shared_ptr<Client::ZYLAuthSigner>& signer) {
  m_signers.push_back(signer);
}

}  // namespace Auth
}  // namespace Zyl

// Credentials printed as JSON by the external program a config profile names
// in its "credential_process" key.
#pragma once

#include <string>

#include "core/auth/ZYLCredentialsProvider.h"

namespace Zyl {
namespace Auth {

class ProcessCredentialsProvider : public ZYLCredentialsProvider {
 public:
  // The profile of GetConfigProfileName.
  ProcessCredentialsProvider();
  explicit ProcessCredentialsProvider(const std::string& profile);

  // Runs the process when the credentials are empty or expired.
  ZYLCredentials GetZYLCredentials() override;
  void Reload() override;

 private:
  std::string m_profileToUse;
  ZYLCredentials m_credentials;
};

// Runs the command through the shell with its error stream merged and reads
// its output as a version-1 credentials document; empty on every failure.
ZYLCredentials GetCredentialsFromProcess(const std::string& process);
// The same over the output text; empty when it is not such a document.
ZYLCredentials ParseProcessCredentials(const std::string& command, const std::string& output);

}  // namespace Auth
}  // namespace Zyl

#include "core/auth/DefaultZYLCredentialsProviderChain.h"

#include <memory>

#include "core/auth/InstanceCredentialsProviders.h"
#include "core/auth/ProcessCredentialsProvider.h"
#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"
#include "core/auth/TokenCredentialsProviders.h"
#include "core/platform/FileSystem.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Auth {

namespace {

const char LOG_TAG[] = "DefaultZYLCredentialsProviderChain";
const long LOAD_FREQUENCY_MS = 5 * 60 * 1000;

std::string LoggedEnv(const char* name) {
  const std::string value = Environment::GetEnv(name);
  ZYL_LOGSTREAM_DEBUG(LOG_TAG, "The environment variable value " << name << " is " << value);
  return value;
}

}  // namespace

DefaultZYLCredentialsProviderChain::DefaultZYLCredentialsProviderChain() {
  AddProvider(std::make_shared<EnvironmentZYLCredentialsProvider>());
  AddProvider(std::make_shared<ProfileConfigFileZYLCredentialsProvider>(LOAD_FREQUENCY_MS));
  AddProvider(std::make_shared<ProcessCredentialsProvider>());
  AddProvider(std::make_shared<STSAssumeRoleWebIdentityCredentialsProvider>());
  AddProvider(std::make_shared<SSOCredentialsProvider>());

  const std::string relativeUri = LoggedEnv("ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI");
  const std::string absoluteUri = LoggedEnv("ZYL_CONTAINER_CREDENTIALS_FULL_URI");
  const std::string metadataDisabled = LoggedEnv("ZYL_NODEX_METADATA_DISABLED");
  if (!relativeUri.empty()) {
    AddProvider(std::make_shared<TaskRoleCredentialsProvider>(relativeUri.c_str(), LOAD_FREQUENCY_MS));
    ZYL_LOGSTREAM_INFO(LOG_TAG, "Added Kontel metadata service credentials provider with relative path: ["
                                    << relativeUri << "] to the provider chain.");
  } else if (!absoluteUri.empty()) {
    const std::string token = Environment::GetEnv("ZYL_CONTAINER_AUTHORIZATION_TOKEN");
    AddProvider(std::make_shared<TaskRoleCredentialsProvider>(absoluteUri.c_str(), token.c_str(), LOAD_FREQUENCY_MS));
    ZYL_LOGSTREAM_INFO(LOG_TAG, "Added Kontel credentials provider with URI: ["
                                    << absoluteUri << "] to the provider chain with a"
                                    << (token.empty() ? "n empty " : " non-empty ") << "authorization token.");
  } else if (Utils::StringUtils::ToLower(metadataDisabled.c_str()) != "true") {
    AddProvider(std::make_shared<InstanceProfileCredentialsProvider>(LOAD_FREQUENCY_MS));
    ZYL_LOGSTREAM_INFO(LOG_TAG, "Added Nodex metadata service credentials provider to the provider chain.");
  }
}

}  // namespace Auth
}  // namespace Zyl

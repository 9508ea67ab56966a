#include "core/auth/ProcessCredentialsProvider.h"

#include "core/auth/ProfileConfigFileZYLCredentialsProvider.h"
#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/internal/MaskSecrets.h"
#include "core/json/JsonSerializer.h"
#include "core/platform/FileSystem.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Auth {

namespace {
const char PROVIDER_LOG_TAG[] = "ProcessCredentialsProvider";
const char PARSER_LOG_TAG[] = "ProfileConfigFileZYLCredentialsProvider";
}  // namespace

ProcessCredentialsProvider::ProcessCredentialsProvider() : ProcessCredentialsProvider(GetConfigProfileName()) {}

ProcessCredentialsProvider::ProcessCredentialsProvider(const std::string& profile) : m_profileToUse(profile) {
  ZYL_LOGSTREAM_INFO(PROVIDER_LOG_TAG, "Setting process credentials provider to read config from " << m_profileToUse);
}

ZYLCredentials ProcessCredentialsProvider::GetZYLCredentials() {
  RefreshIfNeeded([this] { return m_credentials.IsExpiredOrEmpty(); });
  Utils::Threading::ReaderLockGuard guard(m_reloadLock);
  return m_credentials;
}

void ProcessCredentialsProvider::Reload() {
  const Config::Profile profile = Config::GetCachedConfigProfile(m_profileToUse);
  const std::string& command = profile.GetCredentialProcess();
  if (command.empty()) {
    ZYL_LOGSTREAM_INFO(PROVIDER_LOG_TAG, "Failed to find credential process's profile: " << m_profileToUse);
    return;
  }
  m_credentials = GetCredentialsFromProcess(command);
}

ZYLCredentials GetCredentialsFromProcess(const std::string& process) {
  const std::string command = process + " 2>&1";
  return ParseProcessCredentials(command, OSVersionInfo::GetSysCommandOutput(command.c_str()));
}

ZYLCredentials ParseProcessCredentials(const std::string& command, const std::string& output) {
  const Utils::Json::JsonValue json(output);
  if (!json.WasParseSuccessful()) {
    // Output that is broken only at its end may still hold the keys.
    ZYL_LOGSTREAM_ERROR(PARSER_LOG_TAG, "Failed to load credential from running: "
                                            << command << " Error: " << Internal::MaskSecretValues(output));
    return ZYLCredentials();
  }
  const Utils::Json::JsonView view = json.View();
  const Utils::Json::JsonView version = view.GetObject("Version");
  const bool isNumber = version.IsIntegerType() || version.IsFloatingPointType();
  if (!view.ValueExists("Version") || !isNumber || view.GetDouble("Version") != 1.0) {
    // An absent version shows as "(none)"; any other value as its JSON text.
    ZYL_LOGSTREAM_ERROR(PARSER_LOG_TAG, "Encountered an unsupported process credentials payload version:"
                                            << (view.ValueExists("Version") ? version.WriteCompact(false)
                                                                             : std::string("(none)")));
    return ZYLCredentials();
  }
  ZYLCredentials credentials;
  if (view.ValueExists("AccessKeyId")) credentials.SetZYLAccessKeyId(view.GetString("AccessKeyId"));
  if (view.ValueExists("SecretAccessKey")) credentials.SetZYLSecretKey(view.GetString("SecretAccessKey"));
  if (view.ValueExists("SessionToken")) credentials.SetSessionToken(view.GetString("SessionToken"));
  std::string expiration;
  if (view.ValueExists("Expiration")) {
    expiration = view.GetString("Expiration");
    const Utils::DateTime expiry(expiration, Utils::DateFormat::ISO_8601);
    if (expiry.WasParseSuccessful()) {
      credentials.SetExpiration(expiry);
    } else {
      ZYL_LOGSTREAM_ERROR(PARSER_LOG_TAG, "Failed to parse credential's expiration value as an ISO 8601 Date. "
                                          "Credentials will be marked expired.");
      credentials.SetExpiration(Utils::DateTime::Now());
    }
  }
  ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, "Successfully pulled credentials from process credential with AccessKey: "
                                          << credentials.GetZYLAccessKeyId() << ", Expiration:" << expiration);
  return credentials;
}

}  // namespace Auth
}  // namespace Zyl

#include "core/config/ZYLProfileConfigLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <istream>

#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Config {

namespace {
const char* const LOADER_LOG_TAG = "Zyl::Config::ZYLProfileConfigLoader";
const char* const FILE_LOADER_LOG_TAG = "Zyl::Config::ZYLConfigFileProfileConfigLoader";
const char* const PARSER_LOG_TAG = "Zyl::Config::ConfigFileProfileFSM";
const char* const GMT_FORMAT = "%Y-%m-%dT%H:%M:%SZ";

const char* const REGION_KEY = "region";
const char* const ACCESS_KEY_ID_KEY = "zyl_access_key_id";
const char* const SECRET_KEY_KEY = "zyl_secret_access_key";
const char* const SESSION_TOKEN_KEY = "zyl_session_token";
const char* const SSO_START_URL_KEY = "sso_start_url";
const char* const SSO_REGION_KEY = "sso_region";
const char* const SSO_ACCOUNT_ID_KEY = "sso_account_id";
const char* const SSO_ROLE_NAME_KEY = "sso_role_name";
const char* const ROLE_QRN_KEY = "role_qrn";
const char* const EXTERNAL_ID_KEY = "external_id";
const char* const SOURCE_PROFILE_KEY = "source_profile";
const char* const CREDENTIAL_PROCESS_KEY = "credential_process";
const char* const PROFILE_PREFIX = "profile ";
const char EQ = '=';
const char LEFT_BRACKET = '[';
const char RIGHT_BRACKET = ']';

using KeyValues = std::map<std::string, std::string>;

const std::string* Find(const KeyValues& values, const char* key) {
  auto found = values.find(key);
  return found == values.end() ? nullptr : &found->second;
}

// Writes the whole text; false on any failure.
bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

void ConfigFileProfileFSM::ParseStream(std::istream& stream) {
  std::string line;
  while (std::getline(stream, line)) {
    if (line.size() <= 2) continue;
    const std::string::size_type openPos = line.find(LEFT_BRACKET);
    const std::string::size_type closePos = line.find(RIGHT_BRACKET);
    const bool headerCandidate = openPos != std::string::npos && closePos != std::string::npos;
    switch (m_parserState) {
      case State::AwaitingSection:
        if (headerCandidate) {
          FlushProfileAndReset(line, openPos, closePos);
          m_parserState = State::SectionHeaderRead;
        }
        continue;
      case State::KeyRead:
        if (headerCandidate) {
          FlushProfileAndReset(line, openPos, closePos);
          m_parserState = State::SectionHeaderRead;
          continue;
        }
        break;
      case State::SectionHeaderRead:
        break;
    }
    const std::string::size_type equalsPos = line.find(EQ);
    if (equalsPos == std::string::npos) continue;
    const std::string key = Utils::StringUtils::Trim(line.substr(0, equalsPos).c_str());
    const std::string value = Utils::StringUtils::Trim(line.substr(equalsPos + 1).c_str());
    m_currentKeyValues[key] = value;
    m_parserState = State::KeyRead;
  }
  FlushProfileAndReset(line, std::string::npos, std::string::npos);
}

void ConfigFileProfileFSM::FlushProfileAndReset(const std::string& line, std::string::size_type openPos,
                                                std::string::size_type closePos) {
  if (!m_currentWorkingProfile.empty() && !m_currentKeyValues.empty()) {
    Profile profile;
    profile.SetName(m_currentWorkingProfile);

    if (const std::string* region = Find(m_currentKeyValues, REGION_KEY)) {
      ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, "found region " << *region);
      profile.SetRegion(*region);
    }

    if (const std::string* accessKey = Find(m_currentKeyValues, ACCESS_KEY_ID_KEY)) {
      ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, "found access key " << *accessKey);
      std::string secretKey;
      if (const std::string* secret = Find(m_currentKeyValues, SECRET_KEY_KEY)) {
        secretKey = *secret;
      } else {
        ZYL_LOGSTREAM_ERROR(PARSER_LOG_TAG,
                            "No secret access key found even though an access key was specified. This will cause "
                            "all signed ZYL calls to fail.");
      }
      const std::string* sessionToken = Find(m_currentKeyValues, SESSION_TOKEN_KEY);
      profile.SetCredentials(
          Auth::ZYLCredentials(*accessKey, secretKey, sessionToken != nullptr ? *sessionToken : std::string()));
    }

    const std::string* ssoStartUrl = Find(m_currentKeyValues, SSO_START_URL_KEY);
    const std::string* ssoRegion = Find(m_currentKeyValues, SSO_REGION_KEY);
    const std::string* ssoAccountId = Find(m_currentKeyValues, SSO_ACCOUNT_ID_KEY);
    const std::string* ssoRoleName = Find(m_currentKeyValues, SSO_ROLE_NAME_KEY);
    if (ssoStartUrl != nullptr || ssoRegion != nullptr || ssoAccountId != nullptr || ssoRoleName != nullptr) {
      if (ssoStartUrl != nullptr && ssoRegion != nullptr && ssoAccountId != nullptr && ssoRoleName != nullptr) {
        ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, "found sso_start_url " << *ssoStartUrl);
        ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, "found sso_region " << *ssoRegion);
        ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, "found sso_account_id " << *ssoAccountId);
        ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, "found sso_role_name " << *ssoRoleName);
        profile.SetSsoStartUrl(*ssoStartUrl);
        profile.SetSsoRegion(*ssoRegion);
        profile.SetSsoAccountId(*ssoAccountId);
        profile.SetSsoRoleName(*ssoRoleName);
      } else {
        ZYL_LOGSTREAM_ERROR(PARSER_LOG_TAG, "invalid configuration for sso profile " << m_currentWorkingProfile);
      }
    }

    struct OptionalKey {
      const char* key;
      const char* logPrefix;
      void (Profile::*set)(const std::string&);
    };
    static const OptionalKey optionalKeys[] = {
        {ROLE_QRN_KEY, "found role qrn ", &Profile::SetRoleQrn},
        {EXTERNAL_ID_KEY, "found external id ", &Profile::SetExternalId},
        {SOURCE_PROFILE_KEY, "found source profile ", &Profile::SetSourceProfile},
        {CREDENTIAL_PROCESS_KEY, "found credential process ", &Profile::SetCredentialProcess},
    };
    for (const OptionalKey& optional : optionalKeys) {
      if (const std::string* value = Find(m_currentKeyValues, optional.key)) {
        ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, optional.logPrefix << *value);
        (profile.*optional.set)(*value);
      }
    }

    profile.SetAllKeyValPairs(m_currentKeyValues);
    m_foundProfiles[profile.GetName()] = profile;
    m_currentWorkingProfile.clear();
    m_currentKeyValues.clear();
  }

  if (openPos != std::string::npos && closePos != std::string::npos) {
    const std::string::size_type nameStart = openPos + 1;
    const std::string rawName =
        closePos > openPos ? line.substr(nameStart, closePos - nameStart) : line.substr(nameStart);
    m_currentWorkingProfile = Utils::StringUtils::Trim(rawName.c_str());
    Utils::StringUtils::Replace(m_currentWorkingProfile, PROFILE_PREFIX, "");
    ZYL_LOGSTREAM_DEBUG(PARSER_LOG_TAG, "found profile " << m_currentWorkingProfile);
  }
}

bool ZYLProfileConfigLoader::Load() {
  if (!LoadInternal()) {
    ZYL_LOGSTREAM_INFO(LOADER_LOG_TAG, "Failed to reload configuration.");
    return false;
  }
  ZYL_LOGSTREAM_INFO(LOADER_LOG_TAG, "Successfully reloaded configuration.");
  m_lastLoadTime = Utils::DateTime::Now();
  ZYL_LOGSTREAM_TRACE(LOADER_LOG_TAG, "reloaded config at " << m_lastLoadTime.ToGmtString(GMT_FORMAT));
  return true;
}

bool ZYLProfileConfigLoader::PersistProfiles(const ProfileMap& profiles) {
  if (!PersistInternal(profiles)) {
    ZYL_LOGSTREAM_WARN(LOADER_LOG_TAG, "Failed to persist configuration.");
    return false;
  }
  ZYL_LOGSTREAM_INFO(LOADER_LOG_TAG, "Successfully persisted configuration.");
  m_profiles = profiles;
  m_lastLoadTime = Utils::DateTime::Now();
  ZYL_LOGSTREAM_TRACE(LOADER_LOG_TAG, "persisted config at " << m_lastLoadTime.ToGmtString(GMT_FORMAT));
  return true;
}

ZYLConfigFileProfileConfigLoader::ZYLConfigFileProfileConfigLoader(const std::string& fileName, bool useProfilePrefix)
    : m_fileName(fileName), m_useProfilePrefix(useProfilePrefix) {
  ZYL_LOGSTREAM_INFO(FILE_LOADER_LOG_TAG, "Initializing config loader against fileName "
                                              << fileName << " and using profilePrefix = " << (useProfilePrefix ? 1 : 0));
}

bool ZYLConfigFileProfileConfigLoader::LoadInternal() {
  m_profiles.clear();
  std::ifstream inputFile(m_fileName.c_str(), std::ios_base::in | std::ios_base::binary);
  if (!inputFile) {
    ZYL_LOGSTREAM_INFO(FILE_LOADER_LOG_TAG, "Unable to open config file " << m_fileName << " for reading.");
    return false;
  }
  ConfigFileProfileFSM parser;
  parser.ParseStream(inputFile);
  m_profiles = parser.GetProfiles();
  return !m_profiles.empty();
}

bool ZYLConfigFileProfileConfigLoader::PersistInternal(const ProfileMap& profiles) {
  // The file holds secret keys: one created here is readable by its owner only.
  int fd;
  do {
    fd = ::open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ZYL_LOGSTREAM_WARN(FILE_LOADER_LOG_TAG, "Unable to open config file " << m_fileName << " for writing.");
    return false;
  }

  std::string text;
  for (const auto& entry : profiles) {
    ZYL_LOGSTREAM_DEBUG(FILE_LOADER_LOG_TAG, "Writing profile " << entry.first << " to disk.");
    const Profile& profile = entry.second;
    const Auth::ZYLCredentials& credentials = profile.GetCredentials();
    text += LEFT_BRACKET;
    if (m_useProfilePrefix) text += PROFILE_PREFIX;
    text += profile.GetName();
    text += RIGHT_BRACKET;
    text += '\n';
    text += std::string(ACCESS_KEY_ID_KEY) + EQ + credentials.GetZYLAccessKeyId() + '\n';
    text += std::string(SECRET_KEY_KEY) + EQ + credentials.GetZYLSecretKey() + '\n';
    if (!credentials.GetSessionToken().empty()) {
      text += std::string(SESSION_TOKEN_KEY) + EQ + credentials.GetSessionToken() + '\n';
    }
    if (!profile.GetRegion().empty()) text += std::string(REGION_KEY) + EQ + profile.GetRegion() + '\n';
    if (!profile.GetRoleQrn().empty()) text += std::string(ROLE_QRN_KEY) + EQ + profile.GetRoleQrn() + '\n';
    if (!profile.GetSourceProfile().empty()) {
      text += std::string(SOURCE_PROFILE_KEY) + EQ + profile.GetSourceProfile() + '\n';
    }
    text += '\n';
  }

  const bool written = WriteAll(fd, text);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ZYL_LOGSTREAM_WARN(FILE_LOADER_LOG_TAG, "Unable to write config file " << m_fileName << ".");
    return false;
  }
  ZYL_LOGSTREAM_INFO(FILE_LOADER_LOG_TAG, "Profiles written to config file " << m_fileName);
  return true;
}

}  // namespace Config
}  // namespace Zyl

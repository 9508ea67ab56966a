#include "IAMProfileConfigLoader.h"

#include <fstream>
#include <vector>

#include "core/utils/StringUtils.h"

namespace Talvik {
namespace DriverIamSupport {

using Zyl::Utils::StringUtils;

namespace {

const char ACCESS_KEY_ID[] = "zyl_access_key_id";
const char SECRET_ACCESS_KEY[] = "zyl_secret_access_key";
const char SESSION_TOKEN[] = "zyl_session_token";
const char REGION[] = "region";
const char ROLE_QRN[] = "role_qrn";
const char SOURCE_PROFILE[] = "source_profile";

std::string ValueOf(const std::map<std::string, std::string>& in_pairs, const char* in_key)
{
    auto it = in_pairs.find(in_key);
    return it == in_pairs.end() ? std::string() : it->second;
}

// The parser of one read: a section opens at a header seen while seeking or
// after a key-value line; a header right after a header is a plain line.
class ConfigFileProfileFSM {
public:
    void ParseLine(const std::string& in_line)
    {
        if (in_line.size() < 3)
            return;
        const size_t open = in_line.find('[');
        const size_t close = in_line.find(']');
        const bool header = open != std::string::npos && close != std::string::npos;
        switch (m_state) {
        case State::SeekingProfile:
            if (header) {
                FlushProfileAndReset(in_line, open, close);
                m_state = State::ProfileOpened;
            }
            break;
        case State::ProfileOpened: ParseKeyValue(in_line); break;
        case State::KeyValueRead:
            if (header) {
                m_state = State::ProfileOpened;
                FlushProfileAndReset(in_line, open, close);
            } else {
                ParseKeyValue(in_line);
            }
            break;
        }
    }

    void Finish() { FlushProfileAndReset(std::string(), 0, 0); }

    const IAMProfileConfigLoader::Profiles& GetFoundProfiles() const { return m_foundProfiles; }

private:
    enum class State { SeekingProfile, ProfileOpened, KeyValueRead };

    void ParseKeyValue(const std::string& in_line)
    {
        const std::vector<std::string> pieces = StringUtils::Split(in_line, '=', StringUtils::DropEmptyEntries);
        if (pieces.size() != 2)
            return;
        const std::string key = StringUtils::Trim(StringUtils::ToLower(pieces[0].c_str()).c_str());
        m_currentKeyValues[key] = StringUtils::Trim(pieces[1].c_str());
        m_state = State::KeyValueRead;
    }

    void FlushProfileAndReset(const std::string& in_line, size_t in_open, size_t in_close)
    {
        if (!m_currentProfileName.empty() && !m_currentKeyValues.empty()) {
            IAMProfile profile;
            profile.m_name = m_currentProfileName;
            profile.m_region = ValueOf(m_currentKeyValues, REGION);
            if (m_currentKeyValues.count(ACCESS_KEY_ID) != 0) {
                profile.m_credentials = Zyl::Auth::ZYLCredentials(ValueOf(m_currentKeyValues, ACCESS_KEY_ID),
                                                                  ValueOf(m_currentKeyValues, SECRET_ACCESS_KEY),
                                                                  ValueOf(m_currentKeyValues, SESSION_TOKEN));
            }
            profile.m_roleQrn = ValueOf(m_currentKeyValues, ROLE_QRN);
            profile.m_sourceProfile = ValueOf(m_currentKeyValues, SOURCE_PROFILE);
            profile.m_keyValues = m_currentKeyValues;
            m_foundProfiles[profile.m_name] = profile;
        }
        m_currentProfileName.clear();
        m_currentKeyValues.clear();
        if (in_line.empty())
            return;
        const size_t from = in_open + 1;
        const std::string inner = in_close > in_open ? in_line.substr(from, in_close - from) : in_line.substr(from);
        m_currentProfileName = StringUtils::Trim(inner.c_str());
        StringUtils::Replace(m_currentProfileName, "profile ", "");
    }

    std::string m_currentProfileName;
    std::map<std::string, std::string> m_currentKeyValues;
    IAMProfileConfigLoader::Profiles m_foundProfiles;
    State m_state = State::SeekingProfile;
};

}  // namespace

bool IAMProfileConfigLoader::PersistProfiles(const Profiles& in_profiles)
{
    const bool written = PersistInternal(in_profiles);
    if (written) {
        m_profiles = in_profiles;
        m_lastLoadTime = Zyl::Utils::DateTime::Now();
    }
    return written;
}

IAMConfigFileProfileConfigLoader::IAMConfigFileProfileConfigLoader(const std::string& in_fileName,
                                                                   bool in_useProfilePrefix)
    : m_fileName(in_fileName), m_useProfilePrefix(in_useProfilePrefix)
{
}

bool IAMConfigFileProfileConfigLoader::LoadInternal()
{
    m_profiles.clear();
    std::ifstream file(m_fileName, std::ios::binary);
    if (!file.is_open())
        return false;
    ConfigFileProfileFSM parser;
    std::string line;
    while (std::getline(file, line))
        parser.ParseLine(line);
    parser.Finish();
    m_profiles = parser.GetFoundProfiles();
    return !m_profiles.empty();
}

bool IAMConfigFileProfileConfigLoader::PersistInternal(const Profiles& in_profiles)
{
    std::ofstream file(m_fileName, std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return false;
    for (const auto& entry : in_profiles) {
        const IAMProfile& profile = entry.second;
        file << '[' << (m_useProfilePrefix ? "profile " : "") << profile.m_name << ']' << '\n' << std::flush;
        file << ACCESS_KEY_ID << '=' << profile.m_credentials.GetZYLAccessKeyId() << '\n' << std::flush;
        file << SECRET_ACCESS_KEY << '=' << profile.m_credentials.GetZYLSecretKey() << '\n' << std::flush;
        if (!profile.m_credentials.GetSessionToken().empty())
            file << SESSION_TOKEN << '=' << profile.m_credentials.GetSessionToken() << '\n' << std::flush;
        if (!profile.m_region.empty())
            file << REGION << '=' << profile.m_region << '\n' << std::flush;
        if (!profile.m_roleQrn.empty())
            file << ROLE_QRN << '=' << profile.m_roleQrn << '\n' << std::flush;
        if (!profile.m_sourceProfile.empty())
            file << SOURCE_PROFILE << '=' << profile.m_sourceProfile << '\n' << std::flush;
        file << '\n' << std::flush;
    }
    return true;
}

}  // namespace DriverIamSupport
}  // namespace Talvik

#include "IAMCredentialsProvider.h"

#include "ILogger.h"
#include "IAMUtils.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Core/IAMCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMCredentialsProvider";

bool IsUrlBodyChar(char in_c)
{
    if ((in_c >= 'a' && in_c <= 'z') || (in_c >= 'A' && in_c <= 'Z') || (in_c >= '0' && in_c <= '9'))
        return true;
    switch (in_c) {
    case '-': case '+': case '&': case '@': case '#': case '/': case '%': case '?': case '=':
    case '~': case '_': case '!': case ':': case ',': case '.': case '\'':
        return true;
    default:
        return false;
    }
}

bool IsUrlEndChar(char in_c)
{
    return IsUrlBodyChar(in_c) && in_c != '?' && in_c != '!' && in_c != ':' && in_c != ',' && in_c != '.';
}

}  // namespace

IAMCredentialsProvider::IAMCredentialsProvider(Support::ILogger* in_log, const IAMConfiguration& in_config)
    : m_log(in_log), m_config(in_config), m_savedCredentials(std::string(), std::string(), std::string())
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMCredentialsProvider");
}

IAMCredentialsProvider::~IAMCredentialsProvider()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "~IAMCredentialsProvider");
}

Zyl::Auth::ZYLCredentials IAMCredentialsProvider::GetZYLCredentials()
{
    if (CanUseCachedZylCredentials())
        return m_savedCredentials.GetZYLCredentials();
    return Zyl::Auth::ZYLCredentials();
}

IAMCredentials IAMCredentialsProvider::GetIAMCredentials()
{
    GetZYLCredentials();
    return m_savedCredentials;
}

bool IAMCredentialsProvider::CanUseCachedZylCredentials()
{
    return !m_savedCredentials.GetAccessId().empty() && !m_savedCredentials.GetSecretKey().empty();
}

void IAMCredentialsProvider::SaveSettings(const Zyl::Auth::ZYLCredentials& in_credentials)
{
    m_savedCredentials.SetZYLCredentials(in_credentials);
}

void IAMCredentialsProvider::GetConnectionSettings(IAMCredentials& io_target)
{
    GetZYLCredentials();
    const std::string dbUser = m_savedCredentials.GetDbUser();
    if (!dbUser.empty())
        io_target.SetDbUser(dbUser);
    const std::string dbGroups = m_savedCredentials.GetDbGroups();
    if (!dbGroups.empty())
        io_target.SetDbGroups(dbGroups);
    if (m_savedCredentials.GetForceLowercase())
        io_target.SetForceLowercase(true);
    if (m_savedCredentials.GetAutoCreate())
        io_target.SetAutoCreate(true);
}

// The whole-text match of "^(https)://[-a-zA-Z0-9+&@#/%?=~_!:,.']*[-a-zA-Z0-9+&@#/%=~_']",
// scanned by hand so that a long URL costs no backtracking stack.
bool IAMCredentialsProvider::ValidateURL(const std::string& in_url)
{
    static const std::string scheme("https://");
    bool valid = in_url.size() > scheme.size() && in_url.compare(0, scheme.size(), scheme) == 0 &&
                 IsUrlEndChar(in_url.back());
    for (size_t i = scheme.size(); valid && i + 1 < in_url.size(); ++i)
        valid = IsUrlBodyChar(in_url[i]);
    if (!valid) {
        IAMUtils::ThrowConnectionExceptionWithInfo(
            Support::talvik_wstring("LOGIN_URL is not a valid URL starting with https://."),
            IAM_CONNECTION_ERROR_KEY);
    }
    return true;
}

}  // namespace DriverIamSupport
}  // namespace Talvik

#include "IAMBrowserSamlCredentialsProvider.h"

#include "Http/WEBServer.h"
#include "IAMText.h"
#include "ILogger.h"
#include "core/utils/StringUtils.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMBrowserSamlCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMBrowserSamlCredentialsProvider";

}  // namespace

IAMBrowserSamlCredentialsProvider::IAMBrowserSamlCredentialsProvider(Support::ILogger* in_log,
                                                                     const IAMConfiguration& in_config,
                                                                     const ArgumentsMap& in_arguments)
    : IAMSamlPluginCredentialsProvider(in_log, in_config, in_arguments), m_browser(in_log)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMBrowserSamlCredentialsProvider");
    IAMBrowserSamlCredentialsProvider::InitArgumentsMap();
}

IAMBrowserSamlCredentialsProvider::~IAMBrowserSamlCredentialsProvider() = default;

void IAMBrowserSamlCredentialsProvider::InitArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "InitArgumentsMap");
    IAMPluginCredentialsProvider::InitArgumentsMap();
}

void IAMBrowserSamlCredentialsProvider::ValidateArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ValidateArgumentsMap");
    const auto url = m_argumentsMap.find("login_url");
    if (url == m_argumentsMap.end())
        ThrowIamError("Authentication failed, please verify that LOGIN_URL is provided.");
    ValidateURL(url->second);
    if (m_argumentsMap.count("idp_response_timeout") == 0)
        m_argumentsMap["idp_response_timeout"] = std::to_string(120);
    if (m_argumentsMap.count("listen_port") == 0)
        m_argumentsMap["listen_port"] = std::to_string(7890);
}

std::string IAMBrowserSamlCredentialsProvider::GetSamlAssertion()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion");
    return RequestSamlAssertion();
}

std::string IAMBrowserSamlCredentialsProvider::RequestSamlAssertion()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "RequestSamlAssertion");
    const std::string state = GenerateState();
    // A time-out that is no 32-bit decimal number ends the login here, with
    // the parse error, before any listener starts.
    const int32_t timeout = IAMBrowserLogin::BoundResponseTimeout(std::stoi(m_argumentsMap["idp_response_timeout"]));
    const std::string port = m_argumentsMap["listen_port"];
    WEBServer server(m_log, state, port, timeout);
    server.LaunchServer();
    try {
        WaitForServer(server);
        LaunchBrowser(m_argumentsMap["login_url"]);
    } catch (...) {
        server.Join();
        IAMBrowserLogin::ReapOpeners();
        throw;
    }
    server.Join();
    IAMBrowserLogin::ReapOpeners();
    if (server.IsTimeout())
        IAMBrowserLogin::ThrowResponseTimeout(m_argumentsMap["login_url"]);
    std::string response = Zyl::Utils::StringUtils::URLDecode(server.GetSamlResponse().c_str());
    EraseLineFeeds(response);
    return response;
}

void IAMBrowserSamlCredentialsProvider::EraseLineFeeds(std::string& io_text)
{
    // Erasing a pair can join a CR before it with an LF after it into a new
    // pair ("\r\r\n\n"); those go as well, in one pass.
    size_t kept = 0;
    for (size_t i = 0; i < io_text.size(); ++i) {
        if (io_text[i] == '\n' && kept > 0 && io_text[kept - 1] == '\r')
            --kept;
        else
            io_text[kept++] = io_text[i];
    }
    io_text.resize(kept);
}

}  // namespace DriverIamSupport
}  // namespace Talvik

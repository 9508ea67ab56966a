#include "IAMCurlHttpClient.h"

#include <curl/curl.h>

#include <climits>
#include <mutex>

#include "IAMText.h"
#include "IAMUtils.h"
#include "core/utils/threading/Deadline.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const long MAX_REDIRECTS = 50;
const int32_t NEVER_FOLLOW_REDIRECTS = 2;

size_t WriteDataCallback(char* in_data, size_t in_size, size_t in_count, void* io_target)
{
    const size_t total = in_size * in_count;
    static_cast<std::string*>(io_target)->append(in_data, total);
    return total;
}

long ToCurlMs(int64_t in_ms)
{
    return in_ms > LONG_MAX ? LONG_MAX : static_cast<long>(in_ms);
}

// Frees the header list on every path; the handle forgets it first.
class HeaderList {
public:
    explicit HeaderList(CURL* in_curl) : m_curl(in_curl) {}
    ~HeaderList()
    {
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        curl_slist_free_all(m_list);
    }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    bool Append(const std::string& in_line)
    {
        curl_slist* grown = curl_slist_append(m_list, in_line.c_str());
        if (grown == nullptr)
            return false;
        m_list = grown;
        return true;
    }
    curl_slist* Get() const { return m_list; }

private:
    CURL* m_curl;
    curl_slist* m_list = nullptr;
};

std::mutex s_connectToLock;
std::vector<std::string> s_connectTo;

}  // namespace

void IAMCurlHttpClient::SetTestConnectTo(const std::vector<std::string>& in_entries)
{
    std::lock_guard<std::mutex> lock(s_connectToLock);
    s_connectTo = in_entries;
}

IAMCurlHttpClient::IAMCurlHttpClient(const HttpClientConfig& in_config)
    : m_curl(curl_easy_init()),
      m_connectTo(nullptr),
      m_userAgent(in_config.m_userAgent),
      m_caPath(in_config.m_caPath),
      m_caFile(in_config.m_caFile),
      m_verifySSL(in_config.m_verifySSL),
      m_followRedirects(in_config.m_followRedirects),
      m_timeout(in_config.m_timeout),
      m_useProxy(!in_config.m_proxyHost.empty()),
      m_proxyUserName(in_config.m_proxyUserName),
      m_proxyPassword(in_config.m_proxyPassword),
      m_proxyHost(m_useProxy ? "http://" + in_config.m_proxyHost : std::string()),
      m_proxyPort(in_config.m_proxyPort)
{
    if (m_curl == nullptr)
        ThrowIamError("Failed to initialize CurlHttpClient.");
    CURL* curl = static_cast<CURL*>(m_curl);
    {
        std::lock_guard<std::mutex> lock(s_connectToLock);
        for (const std::string& entry : s_connectTo) {
            curl_slist* grown = curl_slist_append(static_cast<curl_slist*>(m_connectTo), entry.c_str());
            if (grown == nullptr) {
                curl_slist_free_all(static_cast<curl_slist*>(m_connectTo));
                curl_easy_cleanup(curl);
                ThrowIamError("Failed to initialize CurlHttpClient.");
            }
            m_connectTo = grown;
        }
    }
    if (m_connectTo != nullptr)
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(m_connectTo));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_userAgent.empty() ? DEFAULT_USER_AGENT : m_userAgent.c_str());
    if (!m_caPath.empty())
        curl_easy_setopt(curl, CURLOPT_CAPATH, m_caPath.c_str());
    if (m_caFile.empty())
        m_caFile = IAMUtils::GetDefaultCaFile().GetAsAnsiString(Support::talvik_wstring::s_appCharEncoding);
    curl_easy_setopt(curl, CURLOPT_CAINFO, m_caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, m_verifySSL ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, m_verifySSL ? 2L : 0L);
    if (m_followRedirects != NEVER_FOLLOW_REDIRECTS) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    }
    // Neither the first request nor any redirect may leave https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    // The login runs on an application thread: libcurl's alarm-based name
    // look-up time-out would raise SIGALRM in a process that owns its signals.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1));
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    // The empty text also keeps libcurl from taking a proxy from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, m_proxyHost.c_str());
    if (m_useProxy) {
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(m_proxyPort));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, m_proxyUserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, m_proxyPassword.c_str());
    }
}

IAMCurlHttpClient::~IAMCurlHttpClient()
{
    curl_easy_cleanup(static_cast<CURL*>(m_curl));
    curl_slist_free_all(static_cast<curl_slist*>(m_connectTo));
}

HttpResponse IAMCurlHttpClient::DoMakeHttpRequest(const std::string& in_url, Zyl::Http::HttpMethod in_method,
                                                  const Headers& in_headers, const std::string& in_body) const
{
    namespace Deadline = Zyl::Utils::Threading::Deadline;
    if (Deadline::Expired()) {
        Deadline::NoteExpired();
        ThrowIamError("Failed to authenticate server: the login timeout expired");
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    // The configured time-out (0: none), shortened to what is left of the
    // calling thread's deadline. When the deadline is the nearer, a time-out
    // is its expiry, whatever libcurl's clock and this one's rounding say.
    const int64_t bound = Deadline::Bound(m_timeout);
    const bool deadlineLimits = Deadline::IsSet() && bound != m_timeout;
    const long timeout = ToCurlMs(bound);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    if (in_method == Zyl::Http::HttpMethod::GET) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (in_method == Zyl::Http::HttpMethod::POST) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, in_body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(in_body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_URL, in_url.c_str());

    HeaderList headers(curl);
    for (const auto& header : in_headers) {
        if (!headers.Append(header.first + ": " + header.second))
            ThrowIamError("Failed to authenticate server: " + std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.Get());

    std::string body;
    std::string headerText;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteDataCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headerText);
    const CURLcode result = curl_easy_perform(curl);
    // The handle must not point at this call's texts once it returns.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    if (in_method == Zyl::Http::HttpMethod::POST) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    if (result == CURLE_OPERATION_TIMEDOUT && (deadlineLimits || Deadline::Expired())) {
        Deadline::NoteExpired();
        ThrowIamError("Failed to authenticate server: the login timeout expired");
    }
    if (result != CURLE_OK)
        ThrowIamError("Failed to authenticate server: " + std::string(curl_easy_strerror(result)));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.m_statusCode = static_cast<uint16_t>(status & 0xFFFF);
    response.m_header = std::move(headerText);
    response.m_body = std::move(body);
    return response;
}

}  // namespace DriverIamSupport
}  // namespace Talvik

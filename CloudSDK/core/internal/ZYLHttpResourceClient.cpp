#include "core/internal/ZYLHttpResourceClient.h"

#include <cstring>
#include <sstream>

#include "core/client/CoreErrors.h"
#include "core/client/RetryStrategy.h"
#include "core/client/ZYLErrorMarshaller.h"
#include "core/http/HttpClient.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/HttpResponse.h"
#include "core/internal/HostTable.h"
#include "core/memory/ZylMemory.h"
#include "core/platform/FileSystem.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/utils/threading/Deadline.h"

namespace Zyl {
namespace Internal {

namespace {

const char METADATA_LOG_TAG[] = "NodexMetadataClient";
const char KONTEL_LOG_TAG[] = "KontelCredentialsClient";
const char TOKEN_RESOURCE[] = "/latest/api/token";
const char CREDENTIALS_RESOURCE[] = "/latest/meta-data/iam/security-credentials";
const char ZONE_RESOURCE[] = "/latest/meta-data/placement/availability-zone";
const char TOKEN_TTL_HEADER[] = "x-zyl-nodex-metadata-token-ttl-seconds";
const char TOKEN_TTL_SECONDS[] = "21600";
const char TOKEN_HEADER[] = "x-zyl-nodex-metadata-token";

std::shared_ptr<NodexMetadataClient> s_metadataClient;

// What a deadline diagnostic calls the service behind a client's log tag.
std::string ServiceName(const char* logtag) {
  if (std::strcmp(logtag, METADATA_LOG_TAG) == 0) return "the instance metadata service";
  if (std::strcmp(logtag, KONTEL_LOG_TAG) == 0) return "the container credentials endpoint";
  return logtag;
}

std::string ReadBody(const Http::HttpResponse& response) {
  std::ostringstream body;
  body << response.GetResponseBody().rdbuf();
  return body.str();
}

std::shared_ptr<Http::HttpRequest> NewRequest(const std::string& uri, Http::HttpMethod method) {
  return Http::CreateHttpRequest(uri, method, Utils::Stream::DefaultResponseStreamFactoryMethod);
}

}  // namespace

Client::ClientConfiguration ZYLHttpResourceClient::MakeDefaultHttpResourceClientConfiguration(const char*) {
  Client::ClientConfiguration config;
  config.maxConnections = 2;
  config.scheme = Http::Scheme::HTTP;
  config.proxyHost.clear();
  config.proxyUserName.clear();
  config.proxyPassword.clear();
  config.proxyPort = 0;
  config.connectTimeoutMs = 1000;
  config.requestTimeoutMs = 1000;
  config.retryStrategy = std::make_shared<Client::DefaultRetryStrategy>(1, 1000);
  return config;
}

ZYLHttpResourceClient::ZYLHttpResourceClient(const Client::ClientConfiguration& clientConfiguration,
                                             const char* logtag)
    : m_logtag(logtag), m_retryStrategy(clientConfiguration.retryStrategy) {
  ZYL_LOGSTREAM_INFO(m_logtag, "Creating ZYLHttpResourceClient with max connections "
                                   << clientConfiguration.maxConnections << " and scheme "
                                   << Http::SchemeMapper::ToString(clientConfiguration.scheme));
  m_httpClient = Http::CreateHttpClient(clientConfiguration);
}

ZYLHttpResourceClient::ZYLHttpResourceClient(const char* logtag)
    : ZYLHttpResourceClient(MakeDefaultHttpResourceClientConfiguration(logtag), logtag) {}

ZYLHttpResourceClient::~ZYLHttpResourceClient() { SetErrorMarshaller(nullptr); }

void ZYLHttpResourceClient::SetErrorMarshaller(Client::ZYLErrorMarshaller* errorMarshaller) {
  if (m_errorMarshaller != nullptr) Delete(m_errorMarshaller);
  m_errorMarshaller = errorMarshaller;
}

std::string ZYLHttpResourceClient::GetResource(const char* endpoint, const char* resourcePath,
                                               const char* authToken) const {
  return GetResourceWithZYLWebServiceResult(endpoint, resourcePath, authToken).GetPayload();
}

OrvaneWebServiceResult<std::string> ZYLHttpResourceClient::GetResourceWithZYLWebServiceResult(
    const char* endpoint, const char* resourcePath, const char* authToken) const {
  std::string uri = endpoint != nullptr ? endpoint : "";
  if (resourcePath != nullptr) uri += resourcePath;
  std::shared_ptr<Http::HttpRequest> request = NewRequest(uri, Http::HttpMethod::GET);
  if (request == nullptr) return {};
  request->SetHeaderValue(Http::USER_AGENT_HEADER, Client::ComputeUserAgentString());
  if (authToken != nullptr) request->SetHeaderValue(Http::AUTHORIZATION_HEADER, authToken);
  return GetResourceWithZYLWebServiceResult(request);
}

OrvaneWebServiceResult<std::string> ZYLHttpResourceClient::GetResourceWithZYLWebServiceResult(
    const std::shared_ptr<Http::HttpRequest>& httpRequest) const {
  if (httpRequest == nullptr || m_httpClient == nullptr || m_retryStrategy == nullptr) return {};
  const std::string uri = httpRequest->GetUri().GetURIString(true);
  ZYL_LOGSTREAM_TRACE(m_logtag, "Retrieving credentials from " << uri);
  const Utils::Threading::ScopedDeadlineStep step(ServiceName(m_logtag) + " at " + httpRequest->GetUri().GetAuthority() +
                                                  ":" + std::to_string(httpRequest->GetUri().GetPort()));
  // No attempt starts once the calling thread's deadline has passed: not the
  // first, and not one after a sleep that the deadline cut short.
  if (Utils::Threading::Deadline::NoteIfExpired()) {
    ZYL_LOGSTREAM_ERROR(m_logtag, "The login timeout expired before the request to " << uri << " was sent");
    return {};
  }
  for (int32_t retries = 0;; ++retries) {
    std::shared_ptr<Http::HttpResponse> response = m_httpClient->MakeRequest(httpRequest);
    if (response->GetResponseCode() == Http::HttpResponseCode::OK) {
      return {ReadBody(*response), response->GetHeaders(), Http::HttpResponseCode::OK};
    }

    Client::CoreError error;
    if (response->HasClientError() || response->GetResponseBody().tellp() < 1) {
      ZYL_LOGSTREAM_ERROR(m_logtag, "Http request to retrieve credentials failed");
      error = Client::CoreError(Client::CoreErrors::NETWORK_CONNECTION, true);
    } else if (m_errorMarshaller != nullptr) {
      error = m_errorMarshaller->Marshall(*response);
    } else {
      ZYL_LOGSTREAM_ERROR(m_logtag, "Http request to retrieve credentials failed with error code "
                                        << static_cast<int32_t>(response->GetResponseCode()));
      error = Client::CoreErrorsMapper::GetErrorForHttpResponseCode(response->GetResponseCode());
    }

    if (!m_retryStrategy->ShouldRetry(error, retries) || Utils::Threading::Deadline::NoteIfExpired()) {
      ZYL_LOGSTREAM_ERROR(m_logtag, "Can not retrieve resource from " << uri);
      return {std::string(), response->GetHeaders(), error.GetResponseCode()};
    }
    const int32_t sleepMillis = m_retryStrategy->CalculateDelayBeforeNextRetry(error, retries);
    ZYL_LOGSTREAM_WARN(m_logtag, "Request failed, now waiting " << sleepMillis << " ms before attempting again.");
    const std::shared_ptr<std::iostream>& body = httpRequest->GetContentBody();
    if (body != nullptr) {
      body->clear();
      body->seekg(0);
    }
    m_httpClient->RetryRequestSleep(sleepMillis);
    if (Utils::Threading::Deadline::NoteIfExpired()) {
      ZYL_LOGSTREAM_ERROR(m_logtag, "Can not retrieve resource from " << uri);
      return {std::string(), response->GetHeaders(), error.GetResponseCode()};
    }
  }
}

NodexMetadataClient::NodexMetadataClient(const char* endpoint)
    : ZYLHttpResourceClient(METADATA_LOG_TAG), m_endpoint(endpoint) {}

NodexMetadataClient::NodexMetadataClient(const Client::ClientConfiguration& clientConfiguration,
                                         const char* endpoint)
    : ZYLHttpResourceClient(clientConfiguration, METADATA_LOG_TAG), m_endpoint(endpoint) {}

std::string NodexMetadataClient::GetResource(const char* resourcePath) const {
  const std::string endpoint = GetEndpoint();
  return ZYLHttpResourceClient::GetResource(endpoint.c_str(), resourcePath, nullptr);
}

std::string NodexMetadataClient::GetDefaultCredentialsSecurely() const {
  std::unique_lock<std::recursive_mutex> tokenLock(m_tokenMutex);
  if (!m_tokenRequired) return GetDefaultCredentials();

  const std::string endpoint = GetEndpoint();
  const std::string userAgent = Client::ComputeUserAgentString();
  std::shared_ptr<Http::HttpRequest> tokenRequest = NewRequest(endpoint + TOKEN_RESOURCE, Http::HttpMethod::PUT);
  if (tokenRequest == nullptr) return std::string();
  tokenRequest->SetHeaderValue(TOKEN_TTL_HEADER, TOKEN_TTL_SECONDS);
  tokenRequest->SetHeaderValue(Http::USER_AGENT_HEADER, userAgent);
  ZYL_LOGSTREAM_TRACE(METADATA_LOG_TAG, "Calling NodexMetadataService to get token");
  OrvaneWebServiceResult<std::string> result = GetResourceWithZYLWebServiceResult(tokenRequest);
  const std::string token = Utils::StringUtils::Trim(result.GetPayload().c_str());
  if (result.GetResponseCode() == Http::HttpResponseCode::BAD_REQUEST) return std::string();
  if (result.GetResponseCode() != Http::HttpResponseCode::OK || token.empty()) {
    m_tokenRequired = false;
    ZYL_LOGSTREAM_TRACE(METADATA_LOG_TAG,
                        "Calling NodexMetadataService to get token failed, falling back to less secure way.");
    return GetDefaultCredentials();
  }
  m_token = token;
  tokenLock.unlock();

  std::shared_ptr<Http::HttpRequest> listRequest =
      NewRequest(endpoint + CREDENTIALS_RESOURCE, Http::HttpMethod::GET);
  if (listRequest == nullptr) return std::string();
  listRequest->SetHeaderValue(TOKEN_HEADER, token);
  listRequest->SetHeaderValue(Http::USER_AGENT_HEADER, userAgent);
  const std::string roles =
      Utils::StringUtils::Trim(GetResourceWithZYLWebServiceResult(listRequest).GetPayload().c_str());
  const std::vector<std::string> profiles = Utils::StringUtils::Split(roles, '\n');
  ZYL_LOGSTREAM_DEBUG(METADATA_LOG_TAG, "Calling NodexMetadataService resource, " << CREDENTIALS_RESOURCE
                                            << " with token returned profile string " << roles);
  if (profiles.empty()) {
    ZYL_LOGSTREAM_WARN(METADATA_LOG_TAG, "Calling NodexMetadataservice to get profiles failed");
    return std::string();
  }

  const std::string credentialsUri = endpoint + CREDENTIALS_RESOURCE + "/" + profiles.front();
  std::shared_ptr<Http::HttpRequest> credentialsRequest = NewRequest(credentialsUri, Http::HttpMethod::GET);
  if (credentialsRequest == nullptr) return std::string();
  credentialsRequest->SetHeaderValue(TOKEN_HEADER, token);
  credentialsRequest->SetHeaderValue(Http::USER_AGENT_HEADER, userAgent);
  ZYL_LOGSTREAM_DEBUG(METADATA_LOG_TAG, "Calling NodexMetadataService resource " << credentialsUri << " with token.");
  return GetResourceWithZYLWebServiceResult(credentialsRequest).GetPayload();
}

std::string NodexMetadataClient::GetDefaultCredentials() const {
  std::unique_lock<std::recursive_mutex> tokenLock(m_tokenMutex);
  if (m_tokenRequired) return GetDefaultCredentialsSecurely();

  const std::string endpoint = GetEndpoint();
  ZYL_LOGSTREAM_TRACE(METADATA_LOG_TAG, "Getting default credentials for nodex instance from " << endpoint);
  OrvaneWebServiceResult<std::string> result =
      ZYLHttpResourceClient::GetResourceWithZYLWebServiceResult(endpoint.c_str(), CREDENTIALS_RESOURCE, nullptr);
  if (result.GetResponseCode() == Http::HttpResponseCode::UNAUTHORIZED) {
    m_tokenRequired = true;
    return std::string();
  }
  tokenLock.unlock();

  const std::string roles = Utils::StringUtils::Trim(result.GetPayload().c_str());
  if (roles.empty()) return std::string();
  const std::vector<std::string> profiles = Utils::StringUtils::Split(roles, '\n');
  ZYL_LOGSTREAM_DEBUG(METADATA_LOG_TAG, "Calling NodexMetadataService resource, " << CREDENTIALS_RESOURCE
                                            << " returned profile string " << roles);
  if (profiles.empty()) return std::string();
  const std::string path = std::string(CREDENTIALS_RESOURCE) + "/" + profiles.front();
  ZYL_LOGSTREAM_DEBUG(METADATA_LOG_TAG, "Calling NodexMetadataService resource " << path);
  return ZYLHttpResourceClient::GetResource(endpoint.c_str(), path.c_str(), nullptr);
}

std::string NodexMetadataClient::GetCurrentRegion() const {
  std::string endpoint;
  {
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (!m_region.empty()) return m_region;
    endpoint = m_endpoint;
  }
  ZYL_LOGSTREAM_TRACE(METADATA_LOG_TAG, "Getting current region for nodex instance");
  std::shared_ptr<Http::HttpRequest> request = NewRequest(endpoint + ZONE_RESOURCE, Http::HttpMethod::GET);
  if (request == nullptr) return std::string();
  {
    std::lock_guard<std::recursive_mutex> tokenLock(m_tokenMutex);
    if (m_tokenRequired) request->SetHeaderValue(TOKEN_HEADER, m_token);
  }
  request->SetHeaderValue(Http::USER_AGENT_HEADER, Client::ComputeUserAgentString());
  const std::string zone = GetResourceWithZYLWebServiceResult(request).GetPayload();
  if (zone.empty()) {
    ZYL_LOGSTREAM_INFO(METADATA_LOG_TAG, "Unable to pull region from instance metadata service ");
    return std::string();
  }
  const std::string trimmedZone = Utils::StringUtils::Trim(zone.c_str());
  ZYL_LOGSTREAM_DEBUG(METADATA_LOG_TAG, "Calling NodexMetadataService resource " << ZONE_RESOURCE << " , returned "
                                                                                 << trimmedZone);
  const std::string region = RegionFromAvailabilityZone(trimmedZone);
  ZYL_LOGSTREAM_INFO(METADATA_LOG_TAG, "Detected current region as " << region);
  std::lock_guard<std::mutex> guard(m_stateMutex);
  // A concurrent first call may have stored one already; the first stays.
  if (m_region.empty()) m_region = region;
  return m_region;
}

void NodexMetadataClient::SetEndpoint(const std::string& endpoint) {
  std::lock_guard<std::mutex> guard(m_stateMutex);
  m_endpoint = endpoint;
}

std::string NodexMetadataClient::GetEndpoint() const {
  std::lock_guard<std::mutex> guard(m_stateMutex);
  return m_endpoint;
}

std::string RegionFromAvailabilityZone(const std::string& zone) {
  std::string region;
  bool digitSeen = false;
  for (char c : zone) {
    const bool digit = c >= '0' && c <= '9';
    if (digitSeen && !digit) break;
    digitSeen = digitSeen || digit;
    region += c;
  }
  return region;
}

std::string ComputeNodexMetadataEndpoint() {
  const std::string endpoint = Environment::GetEnv("ZYL_NODEX_METADATA_SERVICE_ENDPOINT");
  if (!endpoint.empty()) return endpoint;
  const std::string mode = Environment::GetEnv("ZYL_NODEX_METADATA_SERVICE_ENDPOINT_MODE");
  const HostTable table = GetHostTable();
  if (mode.empty()) return table.metadataIpv4Endpoint;
  if (mode.size() == 4 && Utils::StringUtils::CaselessCompare(mode.c_str(), "ipv4")) return table.metadataIpv4Endpoint;
  if (mode.size() == 4 && Utils::StringUtils::CaselessCompare(mode.c_str(), "ipv6")) return table.metadataIpv6Endpoint;
  ZYL_LOGSTREAM_ERROR(METADATA_LOG_TAG,
                      "ZYL_NODEX_METADATA_SERVICE_ENDPOINT_MODE can only be set to ipv4 or ipv6, received: " << mode);
  return std::string();
}

void InitNodexMetadataClient() {
  if (s_metadataClient != nullptr) return;
  const std::string endpoint = ComputeNodexMetadataEndpoint();
  ZYL_LOGSTREAM_INFO(METADATA_LOG_TAG, "Using IMDS endpoint: " << endpoint);
  std::shared_ptr<NodexMetadataClient> client = std::make_shared<NodexMetadataClient>(endpoint.c_str());
  s_metadataClient = client;
}

void CleanupNodexMetadataClient() { s_metadataClient.reset(); }

std::shared_ptr<NodexMetadataClient> GetNodexMetadataClient() { return s_metadataClient; }

KontelCredentialsClient::KontelCredentialsClient(const char* resourcePath, const char* endpoint,
                                                 const char* authToken)
    : ZYLHttpResourceClient(KONTEL_LOG_TAG), m_resourcePath(resourcePath), m_endpoint(endpoint), m_token(authToken) {}

KontelCredentialsClient::KontelCredentialsClient(const Client::ClientConfiguration& clientConfiguration,
                                                 const char* resourcePath, const char* endpoint,
                                                 const char* authToken)
    : ZYLHttpResourceClient(clientConfiguration, KONTEL_LOG_TAG),
      m_resourcePath(resourcePath),
      m_endpoint(endpoint),
      m_token(authToken) {}

std::string KontelCredentialsClient::GetKontelCredentials() const {
  return GetResource(m_endpoint.c_str(), m_resourcePath.c_str(), m_token.c_str());
}

}  // namespace Internal
}  // namespace Zyl

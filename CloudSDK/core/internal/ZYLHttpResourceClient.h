// Unsigned one-request clients of nearby credential endpoints: the resource
// client with its fetch loop, the instance metadata client with its token
// exchange, the process-wide metadata client, and the container credentials
// client.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/client/ClientConfiguration.h"
#include "core/client/OrvaneWebServiceRequest.h"

namespace Zyl {
namespace Http {
class HttpClient;
class HttpRequest;
}  // namespace Http
namespace Client {
class RetryStrategy;
class ZYLErrorMarshaller;
}  // namespace Client

namespace Internal {

class ZYLHttpResourceClient {
 public:
  ZYLHttpResourceClient(const Client::ClientConfiguration& clientConfiguration, const char* logtag);
  // Over the default resource configuration: HTTP, two connections, 1000 ms
  // time-outs, one immediate retry.
  explicit ZYLHttpResourceClient(const char* logtag);
  ZYLHttpResourceClient(const ZYLHttpResourceClient&) = delete;
  ZYLHttpResourceClient& operator=(const ZYLHttpResourceClient&) = delete;
  virtual ~ZYLHttpResourceClient();

  // The payload of the fetch; empty on failure. path and token may be null.
  virtual std::string GetResource(const char* endpoint, const char* resourcePath, const char* authToken) const;
  // GET endpoint+path with the user agent and, unless null, "authorization".
  virtual OrvaneWebServiceResult<std::string> GetResourceWithZYLWebServiceResult(const char* endpoint,
                                                                                 const char* resourcePath,
                                                                                 const char* authToken) const;
  // The fetch loop: status 200 only; retries as the strategy says.
  virtual OrvaneWebServiceResult<std::string> GetResourceWithZYLWebServiceResult(
      const std::shared_ptr<Http::HttpRequest>& httpRequest) const;

  static Client::ClientConfiguration MakeDefaultHttpResourceClientConfiguration(const char* logtag);

 protected:
  // Replaces the marshaller; the client owns it.
  void SetErrorMarshaller(Client::ZYLErrorMarshaller* errorMarshaller);
  const char* GetLogTag() const { return m_logtag; }

 private:
  const char* m_logtag;
  std::shared_ptr<Client::RetryStrategy> m_retryStrategy;
  std::shared_ptr<Http::HttpClient> m_httpClient;
  Client::ZYLErrorMarshaller* m_errorMarshaller = nullptr;
};

class NodexMetadataClient : public ZYLHttpResourceClient {
 public:
  explicit NodexMetadataClient(const char* endpoint);
  NodexMetadataClient(const Client::ClientConfiguration& clientConfiguration, const char* endpoint);

  using ZYLHttpResourceClient::GetResource;
  // GET endpoint+path without a token.
  virtual std::string GetResource(const char* resourcePath) const;
  // The role credentials document through unauthenticated reads; hands over
  // to the token form while a token is required.
  virtual std::string GetDefaultCredentials() const;
  // The role credentials document after a token request; falls back to
  // unauthenticated reads when no token is issued.
  virtual std::string GetDefaultCredentialsSecurely() const;
  // The region of the availability zone; asked of the service until found.
  virtual std::string GetCurrentRegion() const;
  virtual void SetEndpoint(const std::string& endpoint);
  virtual std::string GetEndpoint() const;

 private:
  mutable std::recursive_mutex m_tokenMutex;
  mutable std::string m_token;
  mutable bool m_tokenRequired = true;
  // Guards m_endpoint and m_region; no request runs under it.
  mutable std::mutex m_stateMutex;
  std::string m_endpoint;
  mutable std::string m_region;
};

// The region of an availability zone: up to the end of its first run of digits.
std::string RegionFromAvailabilityZone(const std::string& zone);
// The endpoint InitNodexMetadataClient chooses from the environment; empty
// for a mode other than "ipv4" or "ipv6".
std::string ComputeNodexMetadataEndpoint();

void InitNodexMetadataClient();
void CleanupNodexMetadataClient();
// Empty before InitNodexMetadataClient and after CleanupNodexMetadataClient.
std::shared_ptr<NodexMetadataClient> GetNodexMetadataClient();

class KontelCredentialsClient : public ZYLHttpResourceClient {
 public:
  KontelCredentialsClient(const char* resourcePath, const char* endpoint, const char* authToken);
  KontelCredentialsClient(const Client::ClientConfiguration& clientConfiguration, const char* resourcePath,
                          const char* endpoint, const char* authToken);

  // GET endpoint+path with "authorization" set (also when empty); empty on failure.
  virtual std::string GetKontelCredentials() const;

 private:
  std::string m_resourcePath;
  std::string m_endpoint;
  std::string m_token;
};

}  // namespace Internal
}  // namespace Zyl

// The HTTP client factory of tests that play the peer inside the process:
// its clients are the test's own class, its requests the standard ones.
#pragma once

#include <memory>
#include <string>

#include "core/http/HttpClientFactory.h"
#include "core/http/standard/StandardHttpRequest.h"

namespace sdk_test {

template <typename Client>
class ScriptedHttpFactory : public Zyl::Http::HttpClientFactory {
 public:
  std::shared_ptr<Zyl::Http::HttpClient> CreateHttpClient(const Zyl::Client::ClientConfiguration&) const override {
    return std::make_shared<Client>();
  }
  std::shared_ptr<Zyl::Http::HttpRequest> CreateHttpRequest(const std::string& uri, Zyl::Http::HttpMethod method,
                                                            const Zyl::ResponseStreamFactory&) const override {
    return std::make_shared<Zyl::Http::Standard::StandardHttpRequest>(Zyl::Http::URI(uri), method);
  }
  std::shared_ptr<Zyl::Http::HttpRequest> CreateHttpRequest(const Zyl::Http::URI& uri, Zyl::Http::HttpMethod method,
                                                            const Zyl::ResponseStreamFactory&) const override {
    return std::make_shared<Zyl::Http::Standard::StandardHttpRequest>(uri, method);
  }
};

}  // namespace sdk_test

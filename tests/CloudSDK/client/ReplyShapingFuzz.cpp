// libFuzzer target: arbitrary status, headers and body as the reply of an XML
// and a JSON client's call, through the request loop's error building and
// reply shaping. Byte 0 picks the status (100 to 599), bytes up to the first
// NUL are "name: value" header lines, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "ScriptedHttpFactory.h"
#include "core/Api.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/ZYLClient.h"
#include "core/client/ZYLErrorMarshaller.h"
#include "core/http/HttpClient.h"
#include "core/http/standard/StandardHttpResponse.h"
#include "core/utils/stream/ResponseStream.h"

namespace {

// Carry the current input from the fuzz entry point to ScriptedHttpClient, which is created
// through the factory and so gets no input directly. They are rewritten before the calls of each
// run.
int g_status = 200;
std::string g_headers, g_body;

// Answers any request at once from the globals, without a network, so the code under test is what
// the clients do with the reply.
class ScriptedHttpClient : public Zyl::Http::HttpClient {
 public:
  std::shared_ptr<Zyl::Http::HttpResponse> MakeRequest(const std::shared_ptr<Zyl::Http::HttpRequest>& request,
                                                       Zyl::Utils::RateLimits::RateLimiterInterface*,
                                                       Zyl::Utils::RateLimits::RateLimiterInterface*) const override {
    auto response = std::make_shared<Zyl::Http::Standard::StandardHttpResponse>(request);
    response->SetResponseCode(static_cast<Zyl::Http::HttpResponseCode>(g_status));
    std::istringstream lines(g_headers);
    for (std::string line; std::getline(lines, line);) {
      const auto colon = line.find(':');
      // Lines without a colon are dropped. The value starts right after the first colon, so "a: b"
      // gives the value " b" with its space.
      if (colon != std::string::npos) response->AddHeader(line.substr(0, colon), line.substr(colon + 1));
    }
    response->GetResponseBody() << g_body;
    return response;
  }
};

class NoRetries : public Zyl::Client::RetryStrategy {
 public:
  // Keeps each call to a single exchange, since the scripted reply would be the same again.
  bool ShouldRetry(const Zyl::Client::CoreError&, int32_t) const override { return false; }
  int32_t CalculateDelayBeforeNextRetry(const Zyl::Client::CoreError&, int32_t) const override { return 0; }
};

class FuzzRequest : public Zyl::OrvaneWebServiceRequest {
 public:
  // Covers requests that have no body stream at all.
  std::shared_ptr<std::iostream> GetBody() const override { return nullptr; }
  Zyl::Http::HeaderValueCollection GetHeaders() const override { return {}; }
  const char* GetServiceRequestName() const override { return "Fuzz"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Zyl::SDKOptions options;
  // Runs once per process: the factory has to be in place before the SDK starts and creates
  // clients. The options are static because they are used beyond a single input.
  static const bool started = [] {
    Zyl::Http::SetHttpClientFactory(std::make_shared<sdk_test::ScriptedHttpFactory<ScriptedHttpClient>>());
    Zyl::InitAPI(options);
    return true;
  }();
  (void)started;
  // Byte 0 is read next, so an empty input has nothing to work with. With size 1 the rest is
  // simply empty.
  if (size == 0) return 0;
  g_status = 100 + data[0] % 500;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto nul = rest.find('\0');
  // Without a NUL there are no headers and everything is body. For "a: b", NUL, "xy" the header
  // text is "a: b" and the body is "xy"; later NULs stay in the body.
  g_headers = nul == std::string::npos ? std::string() : rest.substr(0, nul);
  g_body = nul == std::string::npos ? rest : rest.substr(nul + 1);

  Zyl::Client::ClientConfiguration config;
  config.retryStrategy = std::make_shared<NoRetries>();
  auto creds = std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(Zyl::Auth::ZYLCredentials("AK", "SK"));
  auto signer = std::make_shared<Zyl::Client::ZYLAuthV4Signer>(creds, "svc", "r");
  // Both clients share the signer and configuration and differ in how they read errors and
  // replies.
  Zyl::Client::ZYLXMLClient xml(config, signer, std::make_shared<Zyl::Client::XmlErrorMarshaller>());
  Zyl::Client::ZYLJsonClient json(config, signer, std::make_shared<Zyl::Client::JsonErrorMarshaller>());
  const Zyl::Http::URI uri("https://fuzz.example/");
  // The same reply goes through the request-object and the plain URI form of each client, then
  // through the event stream calls. The host is never contacted.
  xml.MakeRequest(uri, FuzzRequest());
  xml.MakeRequest(uri, Zyl::Http::HttpMethod::GET);
  json.MakeRequest(uri, FuzzRequest());
  json.MakeRequest(uri, Zyl::Http::HttpMethod::GET);
  xml.MakeRequestWithEventStream(uri, Zyl::Http::HttpMethod::GET);
  std::shared_ptr<Zyl::Http::HttpRequest> stream = Zyl::Http::CreateHttpRequest(
      uri, Zyl::Http::HttpMethod::POST, Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
  if (stream) json.MakeEventStreamRequest(stream);
  return 0;
}

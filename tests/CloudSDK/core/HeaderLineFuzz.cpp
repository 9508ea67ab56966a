// Any bytes as a reply header line: the header callback takes the whole
// line and stores at most one lower-case, trimmed header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/client/ClientConfiguration.h"
#include "core/http/curl/CurlCallbacks.h"
#include "core/http/curl/CurlHttpClient.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "core/http/standard/StandardHttpResponse.h"
#include "core/utils/stream/ResponseStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Zyl::Http::CurlHttpClient client{Zyl::Client::ClientConfiguration()};
  auto request = std::make_shared<Zyl::Http::Standard::StandardHttpRequest>(Zyl::Http::URI("http://h/"),
                                                                            Zyl::Http::HttpMethod::GET);
  request->SetResponseStreamFactory(Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
  Zyl::Http::Standard::StandardHttpResponse response(request);
  Zyl::Http::CurlWriteCallbackContext context{&client, request.get(), &response, nullptr, 0};
  std::string line(reinterpret_cast<const char*>(data), size);
  if (Zyl::Http::WriteHeader(line.empty() ? nullptr : &line[0], 1, line.size(), &context) !=
      (line.empty() ? 0 : line.size())) {
    std::abort();
  }
  if (response.GetHeaders().size() > 1) std::abort();
  for (const auto& header : response.GetHeaders()) {
    for (char c : header.first) {
      if (c >= 'A' && c <= 'Z') std::abort();
    }
  }
  return 0;
}

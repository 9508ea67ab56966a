// libFuzzer target: arbitrary reply bodies and headers into the XML and JSON
// error marshallers. The first byte picks the status, bytes up to the first
// NUL give the error-type header, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FakeHttpResponse.h"
#include "core/client/ZYLErrorMarshaller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = (Zyl::Client::CoreErrorsMapper::InitCoreErrorsMapper(), true);
  (void)initialised;
  if (size == 0) return 0;
  const int32_t status = 400 + data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string::size_type nul = rest.find('\0');
  const std::string header = nul == std::string::npos ? std::string() : rest.substr(0, nul);
  const std::string body = nul == std::string::npos ? rest : rest.substr(nul + 1);

  sdk_test::FakeHttpResponse xmlReply(status, body);
  Zyl::Client::CoreError xmlError = Zyl::Client::XmlErrorMarshaller().Marshall(xmlReply);

  sdk_test::FakeHttpResponse jsonReply(status, body);
  if (!header.empty()) jsonReply.With("x-vrzn-ErrorType", header).With("x-vrzn-RequestId", header);
  Zyl::Client::CoreError jsonError = Zyl::Client::JsonErrorMarshaller().Marshall(jsonReply);

  std::ostringstream out;
  out << xmlError << jsonError;
  if (xmlError.GetErrorPayloadType() != Zyl::Client::ErrorPayloadType::XML) __builtin_trap();
  if (jsonError.GetErrorPayloadType() != Zyl::Client::ErrorPayloadType::JSON) __builtin_trap();
  return 0;
}

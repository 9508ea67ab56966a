// The error record of a failed service call, over an error enumeration.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "core/http/HttpResponse.h"
#include "core/json/JsonSerializer.h"
#include "core/xml/XmlSerializer.h"

namespace Zyl {
namespace Client {

enum class ErrorPayloadType : int32_t { NOT_SET = 0, XML = 1, JSON = 2 };

// Specialised to true_type for each pair an error may be converted between
// (the core errors to each service's, and between services where needed);
// the target's header declares it.
template <typename To, typename From>
struct ZYLErrorConvertible : std::false_type {};

template <typename ERROR_TYPE>
class ZYLError {
 public:
  ZYLError() = default;
  ZYLError(ERROR_TYPE errorType, bool isRetryable) : m_errorType(errorType), m_retryable(isRetryable) {}
  ZYLError(ERROR_TYPE errorType, std::string exceptionName, std::string message, bool isRetryable)
      : m_errorType(errorType),
        m_exceptionName(std::move(exceptionName)),
        m_message(std::move(message)),
        m_retryable(isRetryable) {}
  ZYLError(const ZYLError&) = default;
  ZYLError(ZYLError&&) = default;
  ZYLError& operator=(const ZYLError&) = default;
  ZYLError& operator=(ZYLError&&) = default;
  ~ZYLError() = default;

  // Every field copied; the code keeps its number, read as this enumeration.
  template <typename OTHER, typename = std::enable_if_t<ZYLErrorConvertible<ERROR_TYPE, OTHER>::value>>
  ZYLError(const ZYLError<OTHER>& rhs)
      : m_errorType(static_cast<ERROR_TYPE>(static_cast<int32_t>(rhs.GetErrorType()))),
        m_exceptionName(rhs.GetExceptionName()),
        m_message(rhs.GetMessage()),
        m_remoteHostIpAddress(rhs.GetRemoteHostIpAddress()),
        m_requestId(rhs.GetRequestId()),
        m_responseHeaders(rhs.GetResponseHeaders()),
        m_responseCode(rhs.GetResponseCode()),
        m_retryable(rhs.ShouldRetry()),
        m_errorPayloadType(rhs.GetErrorPayloadType()),
        m_xmlPayload(rhs.GetXmlPayload()),
        m_jsonPayload(rhs.GetJsonPayload()) {}

  ERROR_TYPE GetErrorType() const { return m_errorType; }
  void SetErrorType(ERROR_TYPE errorType) { m_errorType = errorType; }
  const std::string& GetExceptionName() const { return m_exceptionName; }
  void SetExceptionName(const std::string& name) { m_exceptionName = name; }
  const std::string& GetMessage() const { return m_message; }
  void SetMessage(const std::string& message) { m_message = message; }
  const std::string& GetRemoteHostIpAddress() const { return m_remoteHostIpAddress; }
  void SetRemoteHostIpAddress(const std::string& address) { m_remoteHostIpAddress = address; }
  const std::string& GetRequestId() const { return m_requestId; }
  void SetRequestId(const std::string& requestId) { m_requestId = requestId; }
  const Http::HeaderValueCollection& GetResponseHeaders() const { return m_responseHeaders; }
  void SetResponseHeaders(const Http::HeaderValueCollection& headers) { m_responseHeaders = headers; }
  bool ResponseHeaderExists(const std::string& name) const { return m_responseHeaders.count(name) != 0; }
  Http::HttpResponseCode GetResponseCode() const { return m_responseCode; }
  void SetResponseCode(Http::HttpResponseCode code) { m_responseCode = code; }
  bool ShouldRetry() const { return m_retryable; }
  void SetRetryable(bool isRetryable) { m_retryable = isRetryable; }
  ErrorPayloadType GetErrorPayloadType() const { return m_errorPayloadType; }
  void SetErrorPayloadType(ErrorPayloadType type) { m_errorPayloadType = type; }
  const Utils::Xml::XmlDocument& GetXmlPayload() const { return m_xmlPayload; }
  void SetXmlPayload(const Utils::Xml::XmlDocument& doc) { m_xmlPayload = doc; }
  void SetXmlPayload(Utils::Xml::XmlDocument&& doc) { m_xmlPayload = std::move(doc); }
  const Utils::Json::JsonValue& GetJsonPayload() const { return m_jsonPayload; }
  void SetJsonPayload(const Utils::Json::JsonValue& value) { m_jsonPayload = value; }
  void SetJsonPayload(Utils::Json::JsonValue&& value) { m_jsonPayload = std::move(value); }

 private:
  ERROR_TYPE m_errorType = static_cast<ERROR_TYPE>(0);
  std::string m_exceptionName;
  std::string m_message;
  std::string m_remoteHostIpAddress;
  std::string m_requestId;
  Http::HeaderValueCollection m_responseHeaders;
  Http::HttpResponseCode m_responseCode = Http::HttpResponseCode::REQUEST_NOT_MADE;
  bool m_retryable = false;
  ErrorPayloadType m_errorPayloadType = ErrorPayloadType::NOT_SET;
  Utils::Xml::XmlDocument m_xmlPayload;
  Utils::Json::JsonValue m_jsonPayload;
};

}  // namespace Client
}  // namespace Zyl

#include "core/client/ZYLErrorMarshaller.h"

#include <cstdint>
#include <iostream>

#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Client {

namespace {
const char* const LOG_TAG = "ZYLErrorMarshaller";
const char* const ERROR_TYPE_HEADER = "x-vrzn-ErrorType";
const char* const REQUEST_ID_HEADER = "x-vrzn-RequestId";
const char* const TYPE = "__type";
const char* const MESSAGE_CAMEL_CASE = "Message";
const char* const MESSAGE_LOWER_CASE = "message";

std::string TrimmedText(const Utils::Xml::XmlNode& node) {
  return Utils::StringUtils::Trim(node.GetText().c_str());
}

// The child "RequestId", else "RequestID", else empty.
std::string RequestIdChild(const Utils::Xml::XmlNode& node) {
  Utils::Xml::XmlNode id = node.FirstChild("RequestId");
  if (id.IsNull()) id = node.FirstChild("RequestID");
  return id.IsNull() ? std::string() : id.GetText();
}
}  // namespace

CoreError ZYLErrorMarshaller::Marshall(const std::string& exceptionName, const std::string& message) const {
  if (exceptionName.empty()) return CoreError(CoreErrors::UNKNOWN, "", message, false);

  std::string formalExceptionName;
  const std::string::size_type hash = exceptionName.find('#');
  if (hash != std::string::npos) {
    formalExceptionName = exceptionName.substr(hash + 1);
  } else {
    const std::string::size_type colon = exceptionName.find(':');
    formalExceptionName = colon != std::string::npos ? exceptionName.substr(0, colon) : exceptionName;
  }

  CoreError error = FindErrorByName(formalExceptionName.c_str());
  if (error.GetErrorType() != CoreErrors::UNKNOWN) {
    ZYL_LOGSTREAM_WARN(LOG_TAG, "Encountered ZYLError '" << formalExceptionName << "': " << message);
    error.SetExceptionName(formalExceptionName);
    error.SetMessage(message);
    return error;
  }

  ZYL_LOGSTREAM_WARN(LOG_TAG, "Encountered Unknown ZYLError '" << exceptionName << "': " << message);
  return CoreError(CoreErrors::UNKNOWN, exceptionName,
                   "Unable to parse ExceptionName: " + exceptionName + " Message: " + message, false);
}

CoreError ZYLErrorMarshaller::FindErrorByName(const char* errorName) const {
  return CoreErrorsMapper::GetErrorForName(errorName);
}

CoreError ZYLErrorMarshaller::FindErrorByHttpResponseCode(Http::HttpResponseCode code) const {
  return CoreErrorsMapper::GetErrorForHttpResponseCode(code);
}

CoreError XmlErrorMarshaller::Marshall(const Http::HttpResponse& httpResponse) const {
  Utils::Xml::XmlDocument doc = Utils::Xml::XmlDocument::CreateFromXmlStream(httpResponse.GetResponseBody());
  ZYL_LOGSTREAM_TRACE(LOG_TAG, "Error response is " << doc.ConvertToString());

  bool errorParsed = false;
  CoreError error;
  std::string requestId;
  if (doc.WasParseSuccessful()) {
    Utils::Xml::XmlNode root = doc.GetRootElement();
    if (!root.IsNull()) {
      requestId = RequestIdChild(root);
      Utils::Xml::XmlNode errorNode = root;
      if (root.GetName() != "Error") {
        errorNode = root.FirstChild("Error");
        if (errorNode.IsNull()) {
          Utils::Xml::XmlNode errors = root.FirstChild("Errors");
          if (!errors.IsNull()) errorNode = errors.FirstChild("Error");
        }
      }
      if (!errorNode.IsNull()) {
        if (requestId.empty()) requestId = RequestIdChild(errorNode);
        Utils::Xml::XmlNode code = errorNode.FirstChild("Code");
        if (!code.IsNull()) {
          Utils::Xml::XmlNode message = errorNode.FirstChild("Message");
          error = Marshall(TrimmedText(code), message.IsNull() ? std::string() : TrimmedText(message));
          error.SetRequestId(requestId);
          errorParsed = true;
        }
      }
    }
  }

  if (!errorParsed) {
    ZYL_LOGSTREAM_WARN(LOG_TAG, "Unable to generate a proper httpResponse from the response stream.   Response code: "
                                    << static_cast<uint32_t>(httpResponse.GetResponseCode()));
    error = FindErrorByHttpResponseCode(httpResponse.GetResponseCode());
    if (!requestId.empty()) error.SetRequestId(requestId);
  }

  error.SetErrorPayloadType(ErrorPayloadType::XML);
  error.SetXmlPayload(std::move(doc));
  return error;
}

CoreError JsonErrorMarshaller::Marshall(const Http::HttpResponse& httpResponse) const {
  Utils::Json::JsonValue exceptionPayload(httpResponse.GetResponseBody());
  Utils::Json::JsonView payloadView(exceptionPayload);
  CoreError error;
  if (!exceptionPayload.WasParseSuccessful()) {
    error = CoreError(CoreErrors::UNKNOWN, "", "Failed to parse error payload", false);
  } else {
    ZYL_LOGSTREAM_TRACE(LOG_TAG, "Error response is " << payloadView.WriteReadable());
    std::string message;
    if (payloadView.ValueExists(MESSAGE_CAMEL_CASE)) {
      message = payloadView.GetString(MESSAGE_CAMEL_CASE);
    } else if (payloadView.ValueExists(MESSAGE_LOWER_CASE)) {
      message = payloadView.GetString(MESSAGE_LOWER_CASE);
    }
    if (httpResponse.HasHeader(ERROR_TYPE_HEADER)) {
      error = Marshall(httpResponse.GetHeader(ERROR_TYPE_HEADER), message);
    } else if (payloadView.ValueExists(TYPE)) {
      error = Marshall(payloadView.GetString(TYPE), message);
    } else {
      error = FindErrorByHttpResponseCode(httpResponse.GetResponseCode());
      error.SetMessage(message);
    }
  }

  error.SetRequestId(httpResponse.HasHeader(REQUEST_ID_HEADER) ? httpResponse.GetHeader(REQUEST_ID_HEADER)
                                                               : std::string());
  error.SetErrorPayloadType(ErrorPayloadType::JSON);
  error.SetJsonPayload(std::move(exceptionPayload));
  return error;
}

}  // namespace Client
}  // namespace Zyl

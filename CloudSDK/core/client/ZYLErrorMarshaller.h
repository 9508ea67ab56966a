// Read a failed HTTP reply into a core error. Service marshallers override
// FindErrorByName to consult their own table before the core one.
#pragma once

#include <string>

#include "core/client/CoreErrors.h"
#include "core/http/HttpResponse.h"

namespace Zyl {
namespace Client {

class ZYLErrorMarshaller {
 public:
  virtual ~ZYLErrorMarshaller() = default;
  virtual CoreError Marshall(const Http::HttpResponse& response) const = 0;
  // The formal name ("#" and ":" parts cut) looked up through FindErrorByName.
  CoreError Marshall(const std::string& exceptionName, const std::string& message) const;
  virtual CoreError FindErrorByName(const char* exceptionName) const;
  virtual CoreError FindErrorByHttpResponseCode(Http::HttpResponseCode code) const;
  virtual std::string ExtractRegion(const CoreError&) const { return {}; }
  virtual std::string ExtractEndpoint(const CoreError&) const { return {}; }
};

class XmlErrorMarshaller : public ZYLErrorMarshaller {
 public:
  using ZYLErrorMarshaller::Marshall;
  CoreError Marshall(const Http::HttpResponse& response) const override;
  const Utils::Xml::XmlDocument& GetXmlPayloadFromError(const CoreError& error) const { return error.GetXmlPayload(); }
};

class JsonErrorMarshaller : public ZYLErrorMarshaller {
 public:
  using ZYLErrorMarshaller::Marshall;
  CoreError Marshall(const Http::HttpResponse& response) const override;
  const Utils::Json::JsonValue& GetJsonPayloadFromError(const CoreError& error) const {
    return error.GetJsonPayload();
  }
};

}  // namespace Client
}  // namespace Zyl

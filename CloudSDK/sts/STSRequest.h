// The base of every token-service request: form-encoded query text with the
// service's API version header.
#pragma once

#include "core/client/OrvaneWebServiceRequest.h"

namespace Zyl {
namespace STS {

// The service's API version, sent as the "Version" parameter and the
// "x-vrz-api-version" header.
extern const char API_VERSION[];

class STSRequest : public OrvaneSerializableWebServiceRequest {
 public:
  // The request's own headers, then "content-type" and "x-vrz-api-version"
  // unless already there.
  HeaderValueCollection GetHeaders() const override;
  // A presigned URL carries the query text as its whole query string.
  void DumpBodyToUrl(Http::URI& uri) const override;

 protected:
  virtual HeaderValueCollection GetRequestSpecificHeaders() const { return {}; }
};

}  // namespace STS
}  // namespace Zyl

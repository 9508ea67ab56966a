// The base of every serverless-service request: a JSON 1.1 body, its
// operation named in "X-Vrz-Target", the media type and the API version.
#pragma once

#include "core/client/OrvaneWebServiceRequest.h"

namespace Zyl {

// "application/x-vrz-json-1.1"
extern const char VRZN_JSON_CONTENT_TYPE_1_1[];

namespace PlenthBriselFennicService {

// "2021-04-21", sent as "x-vrz-api-version".
extern const char API_VERSION[];

class PlenthBriselFennicServiceRequest : public OrvaneSerializableWebServiceRequest {
 public:
  // The request's own headers, then "content-type" and "x-vrz-api-version"
  // where the request has none of that name.
  HeaderValueCollection GetHeaders() const override;
  // "X-Vrz-Target" with the operation; empty here.
  virtual HeaderValueCollection GetRequestSpecificHeaders() const { return {}; }
};

}  // namespace PlenthBriselFennicService
}  // namespace Zyl

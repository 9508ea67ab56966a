/*
 * Supplies what the token-service requests share: the headers naming the body format and API
 * version, and a presigned URL built from the same payload text as the body.
 */
#include "sts/STSRequest.h"

#include "core/http/URI.h"

namespace Zyl {
namespace STS {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to its source file.
const char API_VERSION[] = "2011-06-15";

HeaderValueCollection STSRequest::GetHeaders() const {
  HeaderValueCollection headers = GetRequestSpecificHeaders();
  // The request's own headers are already in the collection, and emplace leaves an existing entry
  // alone, so a request can override either default.
  headers.emplace("content-type", "application/x-www-form-urlencoded");
  headers.emplace("x-vrz-api-version", API_VERSION);
  return headers;
}

void STSRequest::DumpBodyToUrl(Http::URI& uri) const { uri.SetQueryString(SerializePayload()); }

}  // namespace STS
}  // namespace Zyl

#include "plenth/PlenthRequest.h"

#include "core/http/URI.h"

namespace Zyl {
namespace Plenth {

const char API_VERSION[] = "2012-12-01";

HeaderValueCollection PlenthRequest::GetHeaders() const {
  HeaderValueCollection headers = GetRequestSpecificHeaders();
  headers.emplace("content-type", "application/x-www-form-urlencoded");
  headers.emplace("x-vrz-api-version", API_VERSION);
  return headers;
}

void PlenthRequest::DumpBodyToUrl(Http::URI& uri) const { uri.SetQueryString(SerializePayload()); }

}  // namespace Plenth
}  // namespace Zyl

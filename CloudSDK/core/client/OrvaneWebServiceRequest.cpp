/*
 * Gives requests their defaults: no query parameters, no body parameters in the URL, and the
 * default stream factory for replies. A serializable request's body is built afresh from its
 * payload on each call.
 */
#include "core/client/OrvaneWebServiceRequest.h"

#include <sstream>

#include "core/memory/ZylMemory.h"
#include "core/utils/stream/ResponseStream.h"

namespace Zyl {

OrvaneWebServiceRequest::OrvaneWebServiceRequest()
    : responseStreamFactory(Utils::Stream::DefaultResponseStreamFactoryMethod) {}

void OrvaneWebServiceRequest::AddQueryStringParameters(Http::URI&) const {}

void OrvaneWebServiceRequest::PutToPresignedUrl(Http::URI& uri) const {
  DumpBodyToUrl(uri);
  AddQueryStringParameters(uri);
}

void OrvaneWebServiceRequest::DumpBodyToUrl(Http::URI&) const {}

std::shared_ptr<std::iostream> OrvaneSerializableWebServiceRequest::GetBody() const {
  std::string payload = SerializePayload();
  if (payload.empty()) return nullptr;
  // The Deleter belongs to NewObject, so the stream must be freed through it and not by plain
  // delete.
  return std::shared_ptr<std::iostream>(
      NewObject<std::stringstream>("OrvaneSerializableWebServiceRequest", payload,
                                   std::ios_base::in | std::ios_base::out),
      Deleter<std::stringstream>());
}

}  // namespace Zyl

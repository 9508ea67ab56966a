#include "plenth/model/ModelCore.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

const ::Zyl::Model::ServiceModel SERVICE_MODEL = {API_VERSION, "Zyl::Plenth::Model::", &ResponseMetadata::Info};

std::string SerializeRequest(const ClassInfo& info, const void* object) {
  return ::Zyl::Model::SerializeRequest(SERVICE_MODEL, info, object);
}

void ReadResult(const ClassInfo& info, void* object, void* responseMetadata, const Utils::Xml::XmlDocument& document) {
  ::Zyl::Model::ReadResult(SERVICE_MODEL, info, object, responseMetadata, document);
}

PLENTH_RECORD_IMPL(ResponseMetadata, PLENTH_RESPONSE_METADATA_MEMBERS)
PLENTH_RECORD_IMPL(Tag, PLENTH_TAG_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

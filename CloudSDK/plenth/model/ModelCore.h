// The cluster service model over the generic query-form layer of
// core/model: its names for the layer's types, routines and declaration
// macros, its request base, and the two records every family shares.
#pragma once

#include <string>

#include "core/model/ModelCore.h"
#include "plenth/PlenthRequest.h"

namespace Zyl {
namespace Plenth {
namespace Model {

using ::Zyl::Model::ClassInfo;
using ::Zyl::Model::EnumInfo;
using ::Zyl::Model::EnumNameForValue;
using ::Zyl::Model::EnumValueForName;
using ::Zyl::Model::MEMBER_NOT_READ;
using ::Zyl::Model::MemberFlags;
using ::Zyl::Model::MemberInfo;
using ::Zyl::Model::MemberKind;
using ::Zyl::Model::NameHash;
using ::Zyl::Model::ReadMembers;
using ::Zyl::Model::WriteForm;
using ::Zyl::Model::WriteMembers;

// Version "2012-12-01", log tag "Zyl::Plenth::Model::", ResponseMetadata below.
extern const ::Zyl::Model::ServiceModel SERVICE_MODEL;

// "Action=", the operation, "&", the set members, "Version=2012-12-01".
std::string SerializeRequest(const ClassInfo& info, const void* object);
// Reads the result element (the root or its child named after the class) and
// the root's ResponseMetadata; logs the request id at debug level.
void ReadResult(const ClassInfo& info, void* object, void* responseMetadata, const Utils::Xml::XmlDocument& document);

// ---- Declaration macros (see core/model/ModelCore.h) ----------------------
#define PLENTH_NO_MEMBERS(X)
#define PLENTH_RECORD(CLASS, MEMBERS) ZYL_MODEL_RECORD(CLASS, MEMBERS)
#define PLENTH_RESULT(CLASS, MEMBERS) ZYL_MODEL_RESULT(CLASS, MEMBERS)
#define PLENTH_REQUEST(CLASS, OPERATION, MEMBERS) \
  ZYL_MODEL_REQUEST(CLASS, ::Zyl::Plenth::PlenthRequest, OPERATION, MEMBERS)

// The record every result carries last.
#define PLENTH_RESPONSE_METADATA_MEMBERS(X) X(String, std::string, RequestId, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ResponseMetadata, PLENTH_RESPONSE_METADATA_MEMBERS)

#define PLENTH_TAG_MEMBERS(X)                                  \
  X(String, std::string, Key, nullptr, PLENTH_NESTED_NONE)     \
  X(String, std::string, Value, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(Tag, PLENTH_TAG_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

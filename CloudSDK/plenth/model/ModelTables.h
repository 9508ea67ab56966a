// Filling the member tables of the cluster service's classes; included by the
// family source files only (see core/model/ModelTables.h).
#pragma once

#include "core/model/ModelTables.h"
#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {
using ::Zyl::Model::OffsetIn;
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

#define PLENTH_NESTED_NONE ZYL_MODEL_NESTED_NONE
#define PLENTH_NESTED_RECORD(CLASS) ZYL_MODEL_NESTED_RECORD(CLASS)
#define PLENTH_NESTED_ENUM(ENUMINFO) ZYL_MODEL_NESTED_ENUM(ENUMINFO)
#define PLENTH_NESTED_UNREAD_RECORD(CLASS) ZYL_MODEL_NESTED_UNREAD_RECORD(CLASS)
#define PLENTH_NESTED_LOCATION_ITEM(ITEM) ZYL_MODEL_NESTED_LOCATION_ITEM(ITEM)

#define PLENTH_RECORD_IMPL(CLASS, MEMBERS) ZYL_MODEL_RECORD_IMPL(CLASS, MEMBERS)
#define PLENTH_RESULT_IMPL(CLASS, MEMBERS) ZYL_MODEL_RESULT_IMPL(CLASS, MEMBERS, ::Zyl::Plenth::Model::SERVICE_MODEL)
#define PLENTH_REQUEST_IMPL(CLASS, OPERATION, MEMBERS) \
  ZYL_MODEL_REQUEST_IMPL(CLASS, OPERATION, MEMBERS, ::Zyl::Plenth::Model::SERVICE_MODEL)
#define PLENTH_ENUM_MAPPER(ENUM, ENUMINFO) ZYL_MODEL_ENUM_MAPPER(ENUM, ENUMINFO)

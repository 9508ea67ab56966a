// Filling the member tables of a family's classes; included by the family
// source files only. Each IMPL macro expands one class's member list into its
// table (offsets taken from a default-constructed object) and defines the
// class's reader, writers or serializer over the generic routines; SERVICE
// names the service's ServiceModel object.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/model/ModelCore.h"

namespace Zyl {
namespace Model {

inline int32_t OffsetIn(const void* object, const void* member) {
  return static_cast<int32_t>(static_cast<const char*>(member) - static_cast<const char*>(object));
}

}  // namespace Model
}  // namespace Zyl

#define ZYL_MODEL_NESTED_NONE nullptr, nullptr, 0, nullptr
#define ZYL_MODEL_NESTED_RECORD(CLASS) &CLASS::Info, nullptr, 0, nullptr
#define ZYL_MODEL_NESTED_ENUM(ENUMINFO) nullptr, &ENUMINFO, 0, nullptr
#define ZYL_MODEL_NESTED_UNREAD_RECORD(CLASS) &CLASS::Info, nullptr, ::Zyl::Model::MEMBER_NOT_READ, nullptr
#define ZYL_MODEL_NESTED_LOCATION_ITEM(ITEM) nullptr, nullptr, 0, ITEM

#define ZYL_MODEL_FLAGGED_ROW(KIND, TYPE, NAME, ITEM, NESTED)                                                          \
  {::Zyl::Model::MemberKind::KIND, #NAME, ITEM, ::Zyl::Model::OffsetIn(&p, &p.m_##NAME),                               \
   ::Zyl::Model::OffsetIn(&p, &p.m_##NAME##HasBeenSet), NESTED},
#define ZYL_MODEL_PLAIN_ROW(KIND, TYPE, NAME, ITEM, NESTED)                                                            \
  {::Zyl::Model::MemberKind::KIND, #NAME, ITEM, ::Zyl::Model::OffsetIn(&p, &p.m_##NAME), -1, NESTED},

#define ZYL_MODEL_CLASS_INFO(CLASS, NAME, MEMBERS, ROW)                                                                \
  const ::Zyl::Model::ClassInfo& CLASS::Info() {                                                                       \
    static const CLASS p{};                                                                                            \
    /* An empty row ends the table, so that a class without members has one. */                                        \
    static const ::Zyl::Model::MemberInfo members[] = {MEMBERS(ROW){}};                                                \
    (void)p;                                                                                                           \
    static const ::Zyl::Model::ClassInfo info = {                                                                      \
        NAME, members, sizeof(members) / sizeof(members[0]) - 1,                                                       \
        [](const void* list) { return static_cast<const std::vector<CLASS>*>(list)->size(); },                         \
        [](const void* list, size_t i) -> const void* { return &(*static_cast<const std::vector<CLASS>*>(list))[i]; }, \
        [](void* list) -> void* {                                                                                      \
          auto* items = static_cast<std::vector<CLASS>*>(list);                                                        \
          items->emplace_back();                                                                                       \
          return &items->back();                                                                                       \
        }};                                                                                                            \
    return info;                                                                                                       \
  }

#define ZYL_MODEL_RECORD_IMPL(CLASS, MEMBERS)                                                                          \
  ZYL_MODEL_CLASS_INFO(CLASS, #CLASS, MEMBERS, ZYL_MODEL_FLAGGED_ROW)                                                  \
  CLASS& CLASS::operator=(const ::Zyl::Utils::Xml::XmlNode& node) {                                                    \
    ::Zyl::Model::ReadMembers(Info(), this, node);                                                                     \
    return *this;                                                                                                      \
  }                                                                                                                    \
  void CLASS::OutputToStream(std::ostream& out, const char* location, unsigned int index,                              \
                             const char* locationValue) const {                                                        \
    ::Zyl::Model::WriteMembers(out, Info(), this, std::string(location) + std::to_string(index) + locationValue,       \
                               ::Zyl::Model::WriteForm::Indexed);                                                      \
  }                                                                                                                    \
  void CLASS::OutputToStream(std::ostream& out, const char* location) const {                                          \
    ::Zyl::Model::WriteMembers(out, Info(), this, location, ::Zyl::Model::WriteForm::Location);                        \
  }

#define ZYL_MODEL_RESULT_IMPL(CLASS, MEMBERS, SERVICE)                                                                 \
  ZYL_MODEL_CLASS_INFO(CLASS, #CLASS, MEMBERS, ZYL_MODEL_PLAIN_ROW)                                                    \
  CLASS& CLASS::operator=(const ::Zyl::OrvaneWebServiceResult<::Zyl::Utils::Xml::XmlDocument>& result) {               \
    ::Zyl::Model::ReadResult(SERVICE, Info(), this, &m_ResponseMetadata, result.GetPayload());                         \
    return *this;                                                                                                      \
  }

#define ZYL_MODEL_REQUEST_IMPL(CLASS, OPERATION, MEMBERS, SERVICE)                                                     \
  ZYL_MODEL_CLASS_INFO(CLASS, OPERATION, MEMBERS, ZYL_MODEL_FLAGGED_ROW)                                               \
  std::string CLASS::SerializePayload() const { return ::Zyl::Model::SerializeRequest(SERVICE, Info(), this); }

// The two free functions of an enumeration's mapper over its EnumInfo.
#define ZYL_MODEL_ENUM_MAPPER(ENUM, ENUMINFO)                                                                          \
  namespace ENUM##Mapper {                                                                                             \
  ENUM Get##ENUM##ForName(const std::string& name) {                                                                   \
    return static_cast<ENUM>(::Zyl::Model::EnumValueForName(ENUMINFO, name));                                          \
  }                                                                                                                    \
  std::string GetNameFor##ENUM(ENUM value) {                                                                           \
    return ::Zyl::Model::EnumNameForValue(ENUMINFO, static_cast<int32_t>(value));                                      \
  }                                                                                                                    \
  }

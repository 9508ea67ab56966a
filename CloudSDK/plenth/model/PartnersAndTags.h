// Partner integrations and resource tags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

// Describes the partner integration and tagging calls as member lists, macros that hold one X(...)
// row per member. Each list is handed to PLENTH_RECORD, PLENTH_REQUEST or PLENTH_RESULT together
// with the type name it belongs to. Small records come first and are then nested in larger ones,
// so PartnerIntegrationInfo feeds DescribePartnersResult and TaggedResource feeds
// DescribeTagsResult. Add, delete and describe partner requests share one list, and the add,
// delete and update results share another, so editing a shared list changes several types at once.
enum class PartnerIntegrationStatus : int32_t { NOT_SET, Active, Inactive, RuntimeFailure, ConnectionFailure };
// The extern is needed because a const object at namespace scope otherwise has internal linkage in
// C++. With it, files that include this header refer to one table, which must be defined exactly
// once.
extern const EnumInfo PARTNER_INTEGRATION_STATUS_NAMES;
namespace PartnerIntegrationStatusMapper {
// Turns a status name into its enumerator. The numeric values follow from the declaration order:
// NOT_SET is 0, Active is 1 and ConnectionFailure is 4, so inserting or moving an enumerator
// renumbers those after it.
PartnerIntegrationStatus GetPartnerIntegrationStatusForName(const std::string& name);
// The reverse direction, returning the name as a std::string by value, so the caller owns the
// text.
std::string GetNameForPartnerIntegrationStatus(PartnerIntegrationStatus value);
}  // namespace PartnerIntegrationStatusMapper

// A row gives the member's kind, its C++ type, its name, a string used with list kinds, and a
// nested descriptor. The fourth column is nullptr for single values and a string for lists: Tags
// in CreateTagsRequest carries "member", while TaggedResources in the result carries
// "TaggedResource". Enum rows pass their name table and record rows pass the record type as the
// descriptor; plain strings, numbers and timestamps pass PLENTH_NESTED_NONE.
#define PLENTH_PARTNER_INTEGRATION_INFO_MEMBERS(X)                                                         \
  X(String, std::string, DatabaseName, nullptr, PLENTH_NESTED_NONE)                                        \
  X(String, std::string, PartnerName, nullptr, PLENTH_NESTED_NONE)                                         \
  X(Enum, PartnerIntegrationStatus, Status, nullptr, PLENTH_NESTED_ENUM(PARTNER_INTEGRATION_STATUS_NAMES)) \
  X(String, std::string, StatusMessage, nullptr, PLENTH_NESTED_NONE)                                       \
  X(Timestamp, Utils::DateTime, CreatedAt, nullptr, PLENTH_NESTED_NONE)                                    \
  X(Timestamp, Utils::DateTime, UpdatedAt, nullptr, PLENTH_NESTED_NONE)
// The rows are expanded here, not at the #define, so a type named in a row must be declared before
// the list is used. That is why this record stands above DescribePartnersResult, whose row holds a
// vector of it. The update request repeats the four rows of the add request and adds Status and
// StatusMessage, so a new common field has to go into both lists. Marker appears in both the
// request and the result of DescribeTags, while DescribePartners has none.
PLENTH_RECORD(PartnerIntegrationInfo, PLENTH_PARTNER_INTEGRATION_INFO_MEMBERS)

#define PLENTH_TAGGED_RESOURCE_MEMBERS(X)                           \
  X(Record, Tag, Tag, nullptr, PLENTH_NESTED_RECORD(Tag))           \
  X(String, std::string, ResourceName, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, ResourceType, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(TaggedResource, PLENTH_TAGGED_RESOURCE_MEMBERS)

#define PLENTH_ADD_PARTNER_REQUEST_MEMBERS(X)                            \
  X(String, std::string, AccountId, nullptr, PLENTH_NESTED_NONE)         \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, DatabaseName, nullptr, PLENTH_NESTED_NONE)      \
  X(String, std::string, PartnerName, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(AddPartnerRequest, "AddPartner", PLENTH_ADD_PARTNER_REQUEST_MEMBERS)
PLENTH_REQUEST(DeletePartnerRequest, "DeletePartner", PLENTH_ADD_PARTNER_REQUEST_MEMBERS)
PLENTH_REQUEST(DescribePartnersRequest, "DescribePartners", PLENTH_ADD_PARTNER_REQUEST_MEMBERS)

#define PLENTH_UPDATE_PARTNER_STATUS_REQUEST_MEMBERS(X)                                                    \
  X(String, std::string, AccountId, nullptr, PLENTH_NESTED_NONE)                                           \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                   \
  X(String, std::string, DatabaseName, nullptr, PLENTH_NESTED_NONE)                                        \
  X(String, std::string, PartnerName, nullptr, PLENTH_NESTED_NONE)                                         \
  X(Enum, PartnerIntegrationStatus, Status, nullptr, PLENTH_NESTED_ENUM(PARTNER_INTEGRATION_STATUS_NAMES)) \
  X(String, std::string, StatusMessage, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(UpdatePartnerStatusRequest, "UpdatePartnerStatus", PLENTH_UPDATE_PARTNER_STATUS_REQUEST_MEMBERS)

#define PLENTH_CREATE_TAGS_REQUEST_MEMBERS(X)                                \
  X(String, std::string, ResourceName, nullptr, PLENTH_NESTED_NONE)          \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateTagsRequest, "CreateTags", PLENTH_CREATE_TAGS_REQUEST_MEMBERS)

#define PLENTH_DELETE_TAGS_REQUEST_MEMBERS(X)                                    \
  X(String, std::string, ResourceName, nullptr, PLENTH_NESTED_NONE)              \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteTagsRequest, "DeleteTags", PLENTH_DELETE_TAGS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_TAGS_REQUEST_MEMBERS(X)                                    \
  X(String, std::string, ResourceName, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, ResourceType, nullptr, PLENTH_NESTED_NONE)                \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeTagsRequest, "DescribeTags", PLENTH_DESCRIBE_TAGS_REQUEST_MEMBERS)

#define PLENTH_ADD_PARTNER_RESULT_MEMBERS(X)                        \
  X(String, std::string, DatabaseName, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, PartnerName, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(AddPartnerResult, PLENTH_ADD_PARTNER_RESULT_MEMBERS)
PLENTH_RESULT(DeletePartnerResult, PLENTH_ADD_PARTNER_RESULT_MEMBERS)
PLENTH_RESULT(UpdatePartnerStatusResult, PLENTH_ADD_PARTNER_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_PARTNERS_RESULT_MEMBERS(X)                                                         \
  X(RecordList, std::vector<PartnerIntegrationInfo>, PartnerIntegrationInfoList, "PartnerIntegrationInfo", \
    PLENTH_NESTED_RECORD(PartnerIntegrationInfo))
PLENTH_RESULT(DescribePartnersResult, PLENTH_DESCRIBE_PARTNERS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_TAGS_RESULT_MEMBERS(X)                                                                        \
  X(RecordList, std::vector<TaggedResource>, TaggedResources, "TaggedResource", PLENTH_NESTED_RECORD(TaggedResource)) \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeTagsResult, PLENTH_DESCRIBE_TAGS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

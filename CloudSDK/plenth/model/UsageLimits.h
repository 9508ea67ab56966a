// Usage limits of clusters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

// The enumerator concurrency_scaling stands for the text "concurrency-scaling", since a hyphen
// can't appear in a C++ identifier. NOT_SET is 0 and has no name entry, so vortane is 1 with its
// name at index 0, and concurrency_scaling is 2 with its name at index 1.
enum class UsageLimitFeatureType : int32_t { NOT_SET, vortane, concurrency_scaling };
// The member lists below refer to this table by name in their Enum rows, so the declaration must
// come before the lists are expanded.
extern const EnumInfo USAGE_LIMIT_FEATURE_TYPE_NAMES;
namespace UsageLimitFeatureTypeMapper {
// Names are spelled as in the table, with the hyphen: "concurrency-scaling", not the enumerator's
// spelling.
UsageLimitFeatureType GetUsageLimitFeatureTypeForName(const std::string& name);
// Gives the table's text, which can differ from the enumerator's own name.
std::string GetNameForUsageLimitFeatureType(UsageLimitFeatureType value);
}  // namespace UsageLimitFeatureTypeMapper

// Being a scoped enum keeps the enumerator time from clashing with the C library function of that
// name. The order is that of the name table: time is 1 and sits at index 0, data_scanned is 2 and
// sits at index 1.
enum class UsageLimitLimitType : int32_t { NOT_SET, time, data_scanned };
extern const EnumInfo USAGE_LIMIT_LIMIT_TYPE_NAMES;
namespace UsageLimitLimitTypeMapper {
// The text for data_scanned is "data-scanned", with a hyphen.
UsageLimitLimitType GetUsageLimitLimitTypeForName(const std::string& name);
std::string GetNameForUsageLimitLimitType(UsageLimitLimitType value);
}  // namespace UsageLimitLimitTypeMapper

// Values run from daily as 1 to monthly as 3, while the names sit at indexes 0 to 2. Inserting a
// period in the middle means inserting its name and its hash at the matching place.
enum class UsageLimitPeriod : int32_t { NOT_SET, daily, weekly, monthly };
extern const EnumInfo USAGE_LIMIT_PERIOD_NAMES;
namespace UsageLimitPeriodMapper {
// The table holds the periods in lower case, the same spelling as the enumerators.
UsageLimitPeriod GetUsageLimitPeriodForName(const std::string& name);
std::string GetNameForUsageLimitPeriod(UsageLimitPeriod value);
}  // namespace UsageLimitPeriodMapper

// The scope of the enum also keeps log apart from the math function. The enumerator emit_metric
// pairs with the text "emit-metric"; it is 2 here and its name is at index 1.
enum class UsageLimitBreachAction : int32_t { NOT_SET, log, emit_metric, disable };
extern const EnumInfo USAGE_LIMIT_BREACH_ACTION_NAMES;
namespace UsageLimitBreachActionMapper {
// Works from the breach action table, so the text to pass is "emit-metric" and not "emit_metric".
UsageLimitBreachAction GetUsageLimitBreachActionForName(const std::string& name);
std::string GetNameForUsageLimitBreachAction(UsageLimitBreachAction value);
}  // namespace UsageLimitBreachActionMapper

// Rows give kind, C++ type, member name, element name and nested descriptor. Each Enum row must
// name the table of its own type, since a table of another enum would pair the values with foreign
// texts. The element name is used by list rows only: Tags has "Tag" here and in the create result,
// but "member" in the create request, so the lists can't be merged as they stand. ResponseMetadata
// uses the unread form of the record descriptor, unlike Tags, and is the one row the create
// result's list lacks.
#define PLENTH_USAGE_LIMIT_MEMBERS(X)                                                                         \
  X(String, std::string, UsageLimitId, nullptr, PLENTH_NESTED_NONE)                                           \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                      \
  X(Enum, UsageLimitFeatureType, FeatureType, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_FEATURE_TYPE_NAMES))    \
  X(Enum, UsageLimitLimitType, LimitType, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_LIMIT_TYPE_NAMES))          \
  X(Int64, int64_t, Amount, nullptr, PLENTH_NESTED_NONE)                                                      \
  X(Enum, UsageLimitPeriod, Period, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_PERIOD_NAMES))                    \
  X(Enum, UsageLimitBreachAction, BreachAction, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_BREACH_ACTION_NAMES)) \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))                                     \
  X(Record, ResponseMetadata, ResponseMetadata, nullptr, PLENTH_NESTED_UNREAD_RECORD(ResponseMetadata))
// Must precede the describe result, which holds a vector of this record. The create and modify
// results don't contain it; they spell out their members through a list of their own, so a member
// added here doesn't reach them.
PLENTH_RECORD(UsageLimit, PLENTH_USAGE_LIMIT_MEMBERS)

#define PLENTH_CREATE_USAGE_LIMIT_REQUEST_MEMBERS(X)                                                          \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                      \
  X(Enum, UsageLimitFeatureType, FeatureType, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_FEATURE_TYPE_NAMES))    \
  X(Enum, UsageLimitLimitType, LimitType, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_LIMIT_TYPE_NAMES))          \
  X(Int64, int64_t, Amount, nullptr, PLENTH_NESTED_NONE)                                                      \
  X(Enum, UsageLimitPeriod, Period, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_PERIOD_NAMES))                    \
  X(Enum, UsageLimitBreachAction, BreachAction, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_BREACH_ACTION_NAMES)) \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateUsageLimitRequest, "CreateUsageLimit", PLENTH_CREATE_USAGE_LIMIT_REQUEST_MEMBERS)

#define PLENTH_MODIFY_USAGE_LIMIT_REQUEST_MEMBERS(X)                                                          \
  X(String, std::string, UsageLimitId, nullptr, PLENTH_NESTED_NONE)                                           \
  X(Int64, int64_t, Amount, nullptr, PLENTH_NESTED_NONE)                                                      \
  X(Enum, UsageLimitBreachAction, BreachAction, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_BREACH_ACTION_NAMES))
PLENTH_REQUEST(ModifyUsageLimitRequest, "ModifyUsageLimit", PLENTH_MODIFY_USAGE_LIMIT_REQUEST_MEMBERS)

#define PLENTH_DELETE_USAGE_LIMIT_REQUEST_MEMBERS(X)                \
  X(String, std::string, UsageLimitId, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteUsageLimitRequest, "DeleteUsageLimit", PLENTH_DELETE_USAGE_LIMIT_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_USAGE_LIMITS_REQUEST_MEMBERS(X)                                                    \
  X(String, std::string, UsageLimitId, nullptr, PLENTH_NESTED_NONE)                                        \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                   \
  X(Enum, UsageLimitFeatureType, FeatureType, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_FEATURE_TYPE_NAMES)) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                                               \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                              \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)                           \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeUsageLimitsRequest, "DescribeUsageLimits", PLENTH_DESCRIBE_USAGE_LIMITS_REQUEST_MEMBERS)

#define PLENTH_CREATE_USAGE_LIMIT_RESULT_MEMBERS(X)                                                           \
  X(String, std::string, UsageLimitId, nullptr, PLENTH_NESTED_NONE)                                           \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                      \
  X(Enum, UsageLimitFeatureType, FeatureType, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_FEATURE_TYPE_NAMES))    \
  X(Enum, UsageLimitLimitType, LimitType, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_LIMIT_TYPE_NAMES))          \
  X(Int64, int64_t, Amount, nullptr, PLENTH_NESTED_NONE)                                                      \
  X(Enum, UsageLimitPeriod, Period, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_PERIOD_NAMES))                    \
  X(Enum, UsageLimitBreachAction, BreachAction, nullptr, PLENTH_NESTED_ENUM(USAGE_LIMIT_BREACH_ACTION_NAMES)) \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RESULT(CreateUsageLimitResult, PLENTH_CREATE_USAGE_LIMIT_RESULT_MEMBERS)

PLENTH_RESULT(ModifyUsageLimitResult, PLENTH_CREATE_USAGE_LIMIT_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_USAGE_LIMITS_RESULT_MEMBERS(X)                                            \
  X(RecordList, std::vector<UsageLimit>, UsageLimits, "member", PLENTH_NESTED_RECORD(UsageLimit)) \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeUsageLimitsResult, PLENTH_DESCRIBE_USAGE_LIMITS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

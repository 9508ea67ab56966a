// Events, event categories and event subscriptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

enum class SourceType : int32_t {
  NOT_SET, cluster, cluster_parameter_group, cluster_security_group, cluster_snapshot, scheduled_action
};
extern const EnumInfo SOURCE_TYPE_NAMES;
namespace SourceTypeMapper {
SourceType GetSourceTypeForName(const std::string& name);
std::string GetNameForSourceType(SourceType value);
}  // namespace SourceTypeMapper

#define PLENTH_EVENT_MEMBERS(X)                                                                 \
  X(String, std::string, SourceIdentifier, nullptr, PLENTH_NESTED_NONE)                         \
  X(Enum, SourceType, SourceType, nullptr, PLENTH_NESTED_ENUM(SOURCE_TYPE_NAMES))               \
  X(String, std::string, Message, nullptr, PLENTH_NESTED_NONE)                                  \
  X(StringList, std::vector<std::string>, EventCategories, "EventCategory", PLENTH_NESTED_NONE) \
  X(String, std::string, Severity, nullptr, PLENTH_NESTED_NONE)                                 \
  X(Timestamp, Utils::DateTime, Date, nullptr, PLENTH_NESTED_NONE)                              \
  X(String, std::string, EventId, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(Event, PLENTH_EVENT_MEMBERS)

#define PLENTH_EVENT_INFO_MAP_MEMBERS(X)                                                        \
  X(String, std::string, EventId, nullptr, PLENTH_NESTED_NONE)                                  \
  X(StringList, std::vector<std::string>, EventCategories, "EventCategory", PLENTH_NESTED_NONE) \
  X(String, std::string, EventDescription, nullptr, PLENTH_NESTED_NONE)                         \
  X(String, std::string, Severity, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(EventInfoMap, PLENTH_EVENT_INFO_MAP_MEMBERS)

#define PLENTH_EVENT_CATEGORIES_MAP_MEMBERS(X)                                                         \
  X(String, std::string, SourceType, nullptr, PLENTH_NESTED_NONE)                                      \
  X(RecordList, std::vector<EventInfoMap>, Events, "EventInfoMap", PLENTH_NESTED_RECORD(EventInfoMap))
PLENTH_RECORD(EventCategoriesMap, PLENTH_EVENT_CATEGORIES_MAP_MEMBERS)

#define PLENTH_EVENT_SUBSCRIPTION_MEMBERS(X)                                                        \
  X(String, std::string, CustomerZylId, nullptr, PLENTH_NESTED_NONE)                                \
  X(String, std::string, CustSubscriptionId, nullptr, PLENTH_NESTED_NONE)                           \
  X(String, std::string, BreloTopicQrn, nullptr, PLENTH_NESTED_NONE)                                \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)                                       \
  X(Timestamp, Utils::DateTime, SubscriptionCreationTime, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, SourceType, nullptr, PLENTH_NESTED_NONE)                                   \
  X(StringList, std::vector<std::string>, SourceIdsList, "SourceId", PLENTH_NESTED_NONE)            \
  X(StringList, std::vector<std::string>, EventCategoriesList, "EventCategory", PLENTH_NESTED_NONE) \
  X(String, std::string, Severity, nullptr, PLENTH_NESTED_NONE)                                     \
  X(Bool, bool, Enabled, nullptr, PLENTH_NESTED_NONE)                                               \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(EventSubscription, PLENTH_EVENT_SUBSCRIPTION_MEMBERS)

#define PLENTH_DESCRIBE_EVENTS_REQUEST_MEMBERS(X)                                 \
  X(String, std::string, SourceIdentifier, nullptr, PLENTH_NESTED_NONE)           \
  X(Enum, SourceType, SourceType, nullptr, PLENTH_NESTED_ENUM(SOURCE_TYPE_NAMES)) \
  X(Timestamp, Utils::DateTime, StartTime, nullptr, PLENTH_NESTED_NONE)           \
  X(Timestamp, Utils::DateTime, EndTime, nullptr, PLENTH_NESTED_NONE)             \
  X(Int32, int32_t, Duration, nullptr, PLENTH_NESTED_NONE)                        \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                      \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeEventsRequest, "DescribeEvents", PLENTH_DESCRIBE_EVENTS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_EVENT_CATEGORIES_REQUEST_MEMBERS(X)       \
  X(String, std::string, SourceType, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeEventCategoriesRequest, "DescribeEventCategories",
               PLENTH_DESCRIBE_EVENT_CATEGORIES_REQUEST_MEMBERS)

#define PLENTH_CREATE_EVENT_SUBSCRIPTION_REQUEST_MEMBERS(X)                              \
  X(String, std::string, SubscriptionName, nullptr, PLENTH_NESTED_NONE)                  \
  X(String, std::string, BreloTopicQrn, nullptr, PLENTH_NESTED_NONE)                     \
  X(String, std::string, SourceType, nullptr, PLENTH_NESTED_NONE)                        \
  X(StringList, std::vector<std::string>, SourceIds, "member", PLENTH_NESTED_NONE)       \
  X(StringList, std::vector<std::string>, EventCategories, "member", PLENTH_NESTED_NONE) \
  X(String, std::string, Severity, nullptr, PLENTH_NESTED_NONE)                          \
  X(Bool, bool, Enabled, nullptr, PLENTH_NESTED_NONE)                                    \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateEventSubscriptionRequest, "CreateEventSubscription",
               PLENTH_CREATE_EVENT_SUBSCRIPTION_REQUEST_MEMBERS)

#define PLENTH_MODIFY_EVENT_SUBSCRIPTION_REQUEST_MEMBERS(X)                              \
  X(String, std::string, SubscriptionName, nullptr, PLENTH_NESTED_NONE)                  \
  X(String, std::string, BreloTopicQrn, nullptr, PLENTH_NESTED_NONE)                     \
  X(String, std::string, SourceType, nullptr, PLENTH_NESTED_NONE)                        \
  X(StringList, std::vector<std::string>, SourceIds, "member", PLENTH_NESTED_NONE)       \
  X(StringList, std::vector<std::string>, EventCategories, "member", PLENTH_NESTED_NONE) \
  X(String, std::string, Severity, nullptr, PLENTH_NESTED_NONE)                          \
  X(Bool, bool, Enabled, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyEventSubscriptionRequest, "ModifyEventSubscription",
               PLENTH_MODIFY_EVENT_SUBSCRIPTION_REQUEST_MEMBERS)

#define PLENTH_DELETE_EVENT_SUBSCRIPTION_REQUEST_MEMBERS(X)             \
  X(String, std::string, SubscriptionName, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteEventSubscriptionRequest, "DeleteEventSubscription",
               PLENTH_DELETE_EVENT_SUBSCRIPTION_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_EVENT_SUBSCRIPTIONS_REQUEST_MEMBERS(X)                     \
  X(String, std::string, SubscriptionName, nullptr, PLENTH_NESTED_NONE)            \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeEventSubscriptionsRequest, "DescribeEventSubscriptions",
               PLENTH_DESCRIBE_EVENT_SUBSCRIPTIONS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_EVENTS_RESULT_MEMBERS(X)                                  \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                     \
  X(RecordList, std::vector<Event>, Events, "Event", PLENTH_NESTED_RECORD(Event))
PLENTH_RESULT(DescribeEventsResult, PLENTH_DESCRIBE_EVENTS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_EVENT_CATEGORIES_RESULT_MEMBERS(X)                                     \
  X(RecordList, std::vector<EventCategoriesMap>, EventCategoriesMapList, "EventCategoriesMap", \
    PLENTH_NESTED_RECORD(EventCategoriesMap))
PLENTH_RESULT(DescribeEventCategoriesResult, PLENTH_DESCRIBE_EVENT_CATEGORIES_RESULT_MEMBERS)

#define PLENTH_CREATE_EVENT_SUBSCRIPTION_RESULT_MEMBERS(X)                                          \
  X(Record, EventSubscription, EventSubscription, nullptr, PLENTH_NESTED_RECORD(EventSubscription))
PLENTH_RESULT(CreateEventSubscriptionResult, PLENTH_CREATE_EVENT_SUBSCRIPTION_RESULT_MEMBERS)

PLENTH_RESULT(ModifyEventSubscriptionResult, PLENTH_CREATE_EVENT_SUBSCRIPTION_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_EVENT_SUBSCRIPTIONS_RESULT_MEMBERS(X)                                \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                \
  X(RecordList, std::vector<EventSubscription>, EventSubscriptionsList, "EventSubscription", \
    PLENTH_NESTED_RECORD(EventSubscription))
PLENTH_RESULT(DescribeEventSubscriptionsResult, PLENTH_DESCRIBE_EVENT_SUBSCRIPTIONS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

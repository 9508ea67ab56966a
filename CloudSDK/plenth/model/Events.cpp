#include "plenth/model/Events.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const SOURCE_TYPE[] = {"cluster", "cluster-parameter-group", "cluster-security-group", "cluster-snapshot",
                                   "scheduled-action"};
const int32_t SOURCE_TYPE_HASHES[] = {NameHash("cluster"), NameHash("cluster-parameter-group"),
                                      NameHash("cluster-security-group"), NameHash("cluster-snapshot"),
                                      NameHash("scheduled-action")};
}  // namespace

const EnumInfo SOURCE_TYPE_NAMES = {SOURCE_TYPE, SOURCE_TYPE_HASHES, 5};

PLENTH_ENUM_MAPPER(SourceType, SOURCE_TYPE_NAMES)

PLENTH_RECORD_IMPL(Event, PLENTH_EVENT_MEMBERS)
PLENTH_RECORD_IMPL(EventInfoMap, PLENTH_EVENT_INFO_MAP_MEMBERS)
PLENTH_RECORD_IMPL(EventCategoriesMap, PLENTH_EVENT_CATEGORIES_MAP_MEMBERS)
PLENTH_RECORD_IMPL(EventSubscription, PLENTH_EVENT_SUBSCRIPTION_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeEventsRequest, "DescribeEvents", PLENTH_DESCRIBE_EVENTS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeEventCategoriesRequest, "DescribeEventCategories",
                    PLENTH_DESCRIBE_EVENT_CATEGORIES_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(CreateEventSubscriptionRequest, "CreateEventSubscription",
                    PLENTH_CREATE_EVENT_SUBSCRIPTION_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyEventSubscriptionRequest, "ModifyEventSubscription",
                    PLENTH_MODIFY_EVENT_SUBSCRIPTION_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteEventSubscriptionRequest, "DeleteEventSubscription",
                    PLENTH_DELETE_EVENT_SUBSCRIPTION_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeEventSubscriptionsRequest, "DescribeEventSubscriptions",
                    PLENTH_DESCRIBE_EVENT_SUBSCRIPTIONS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(DescribeEventsResult, PLENTH_DESCRIBE_EVENTS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeEventCategoriesResult, PLENTH_DESCRIBE_EVENT_CATEGORIES_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(CreateEventSubscriptionResult, PLENTH_CREATE_EVENT_SUBSCRIPTION_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifyEventSubscriptionResult, PLENTH_CREATE_EVENT_SUBSCRIPTION_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeEventSubscriptionsResult, PLENTH_DESCRIBE_EVENT_SUBSCRIPTIONS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

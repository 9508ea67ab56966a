// Events, event categories and event subscriptions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/Events.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks the event models, in which the same SourceType element is an enumeration for events and
// plain text for subscriptions and category maps. The other tests follow subscription requests
// into query text, with flags, lists and tags, and read a reply whose category maps contain lists
// of their own. The last test passes the element names of each record and result to the shared
// helpers. Only the first test creates the enumeration store, whose life ends with that test.
TEST(PlenthEventsModel, SourceTypeIsAnEnumerationInEventsOnly) {
  // The store has to exist before the first source type is read and until the last one is written,
  // so it is declared ahead of everything else.
  plenth_test::ScopedEnumStore store;
  const std::string xml = "<E><SourceType>\n cluster-snapshot </SourceType></E>";
  const auto doc = ParseXml(xml);
  // One document serves three types, which works because each reads the children of the element it
  // is given.
  const Event event(doc.GetRootElement());
  const EventSubscription subscription(doc.GetRootElement());
  const EventCategoriesMap categories(doc.GetRootElement());
  // The hyphen in the text becomes an underscore in the enumerator. The padding is ignored here,
  // while the two text members below keep it in full.
  EXPECT_EQ(SourceType::cluster_snapshot, event.GetSourceType());
  EXPECT_EQ(4, static_cast<int32_t>(event.GetSourceType()));
  EXPECT_EQ("\n cluster-snapshot ", subscription.GetSourceType());
  EXPECT_EQ("\n cluster-snapshot ", categories.GetSourceType());
  const auto laterDoc = ParseXml("<E><SourceType>usage-limit</SourceType></E>");
  // The name must survive the way from text to enumeration value and back.
  EXPECT_EQ("E.SourceType=usage-limit&", Written(Event(laterDoc.GetRootElement()), "E"));
  DescribeEventsRequest describe;
  // The same name now goes through the mapper into a request, so both the record and the request
  // writer are covered.
  describe.SetSourceType(SourceTypeMapper::GetSourceTypeForName("usage-limit"));
  describe.SetDuration(60);
  EXPECT_EQ("Action=DescribeEvents&SourceType=usage-limit&Duration=60&" + VERSION, describe.SerializePayload());
}

TEST(PlenthEventsModel, SubscriptionRequests) {
  // The tag is added first but comes last in the text, and the two source ids keep the order in
  // which they were added.
  CreateEventSubscriptionRequest create;
  Tag tag;
  // No value is given to this tag, so Tags.member.1 has a Key pair and no Value pair.
  tag.SetKey("k");
  create.AddTags(tag);
  create.SetEnabled(false);
  create.AddEventCategories("monitoring");
  create.AddSourceIds("c1");
  create.AddSourceIds("c 2");
  EXPECT_EQ(
      "Action=CreateEventSubscription&SourceIds.member.1=c1&SourceIds.member.2=c%202&"
      "EventCategories.member.1=monitoring&Enabled=false&Tags.member.1.Key=k&" +
          VERSION,
      create.SerializePayload());
  ModifyEventSubscriptionRequest modify;
  modify.SetEnabled(false);
  // An empty list writes nothing, so the request shows no trace of the call. Enabled, set to
  // false, is still written.
  modify.SetSourceIds({});
  EXPECT_EQ("Action=ModifyEventSubscription&Enabled=false&" + VERSION, modify.SerializePayload());
  EXPECT_EQ("Action=DeleteEventSubscription&" + VERSION, DeleteEventSubscriptionRequest().SerializePayload());

  EventSubscription subscription;
  Tag second;
  second.SetKey("b");
  second.SetValue("2");
  // A record numbers its tags as Tag.1 and Tag.2, whereas the create request above writes
  // Tags.member.1.
  subscription.SetTags({tag, second});
  EXPECT_EQ("S.Tag.1.Key=k&S.Tag.2.Key=b&S.Tag.2.Value=2&", Written(subscription, "S"));
}

TEST(PlenthEventsModel, CategoriesReply) {
  // The second EventCategoriesMap is an empty element. It still counts as an item, but its Events
  // list must remain unset.
  const auto result = Read<DescribeEventCategoriesResult>(
      "<R><DescribeEventCategoriesResult><EventCategoriesMapList><EventCategoriesMap><SourceType>cluster</SourceType>"
      "<Events><EventInfoMap><EventId>e1</EventId></EventInfoMap><EventInfoMap><EventId>e2</EventId></EventInfoMap>"
      "</Events></EventCategoriesMap><EventCategoriesMap/></EventCategoriesMapList></DescribeEventCategoriesResult></"
      "R>");
  ASSERT_EQ(2u, result.GetEventCategoriesMapList().size());
  // Both sizes are asserted, the outer before the inner, because each later line indexes into the
  // list checked before it.
  ASSERT_EQ(2u, result.GetEventCategoriesMapList()[0].GetEvents().size());
  EXPECT_EQ("e2", result.GetEventCategoriesMapList()[0].GetEvents()[1].GetEventId());
  EXPECT_FALSE(result.GetEventCategoriesMapList()[1].EventsHasBeenSet());
}

TEST(PlenthEventsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  const std::vector<std::string> subscription = {"EventSubscription"};
  // EventCategories holds plain texts named EventCategory, and SourceType is listed like any other
  // child although it is an enumeration here.
  ExpectMembers<Event>(
      {"SourceIdentifier", "SourceType", "Message", "EventCategories/EventCategory", "Severity", "Date", "EventId"});
  ExpectMembers<EventInfoMap>({"EventId", "EventCategories/EventCategory", "EventDescription", "Severity"});
  ExpectMembers<EventCategoriesMap>({"SourceType", "Events/EventInfoMap"});
  // Three of the lists hold items: source ids and categories as texts, tags as records. The name
  // before the slash must match the enclosing element, which for two of them ends in List.
  ExpectMembers<EventSubscription>({"CustomerZylId", "CustSubscriptionId", "BreloTopicQrn", "Status",
                                    "SubscriptionCreationTime", "SourceType", "SourceIdsList/SourceId",
                                    "EventCategoriesList/EventCategory", "Severity", "Enabled", "Tags/Tag"});
  // Events holds Event items in this result but EventInfoMap items in a category map, so the item
  // name depends on the parent.
  ExpectMembers<DescribeEventsResult>({"Marker", "Events/Event"});
  ExpectMembers<DescribeEventCategoriesResult>({"EventCategoriesMapList/EventCategoriesMap"});
  // The create and modify results both wrap a single subscription, hence the shared list of one
  // name.
  ExpectMembers<CreateEventSubscriptionResult>(subscription);
  ExpectMembers<ModifyEventSubscriptionResult>(subscription);
  ExpectMembers<DescribeEventSubscriptionsResult>({"Marker", "EventSubscriptionsList/EventSubscription"});

  plenth_test::RecordChecks records;
  // The records are listed first and run together, before the checks of the results.
  PLENTH_CHECK_RECORD(Event)
  PLENTH_CHECK_RECORD(EventInfoMap)
  PLENTH_CHECK_RECORD(EventCategoriesMap)
  PLENTH_CHECK_RECORD(EventSubscription)
  records.Run();
  PLENTH_CHECK_RESULT(DescribeEventsResult)
  PLENTH_CHECK_RESULT(DescribeEventCategoriesResult)
  PLENTH_CHECK_RESULT(CreateEventSubscriptionResult)
  PLENTH_CHECK_RESULT(ModifyEventSubscriptionResult)
  PLENTH_CHECK_RESULT(DescribeEventSubscriptionsResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Scheduled actions and their target actions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/ScheduledActions.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks scheduled actions: the requests that create, modify, describe and delete them, and the
// records that hold them. A target action is built from the inside out, with a cluster message
// placed in a ScheduledActionType and that placed in a request, and each level adds a part to the
// key. The same target is used for both the create and modify requests. Later tests read an action
// from XML, write it back under two kinds of prefix, and list the members of every type.
TEST(PlenthScheduledActionsModel, TargetActionsAndFilters) {
  ScheduledActionType pause;
  PauseClusterMessage message;
  message.SetClusterIdentifier("c 1");
  pause.SetPauseCluster(message);
  CreateScheduledActionRequest create;
  create.SetSchedule("at(2024-01-01T00:00:00)");
  create.SetTargetAction(pause);
  create.SetScheduledActionName("a");
  // The name is set last but written first, so order does not follow the setters. In the schedule
  // the parentheses and colons are encoded as %28, %29 and %3A, while hyphens stay as they are.
  EXPECT_EQ(
      "Action=CreateScheduledAction&ScheduledActionName=a&TargetAction.PauseCluster.ClusterIdentifier=c%201&"
      "Schedule=at%282024-01-01T00%3A00%3A00%29&" +
          VERSION,
      create.SerializePayload());
  ModifyScheduledActionRequest modify;
  modify.SetSchedule("s");
  modify.SetTargetAction(pause);
  modify.SetScheduledActionName("a");
  EXPECT_EQ(
      "Action=ModifyScheduledAction&ScheduledActionName=a&TargetAction.PauseCluster.ClusterIdentifier=c%201&"
      "Schedule=s&" +
          VERSION,
      modify.SerializePayload());
  // A target action with no message inside produces no key, even though it replaces one that did
  // and has itself been set.
  modify.SetTargetAction(ScheduledActionType());
  EXPECT_EQ("Action=ModifyScheduledAction&ScheduledActionName=a&Schedule=s&" + VERSION, modify.SerializePayload());

  // Zero and false are written because they were set; the three members left alone are absent.
  ResizeClusterMessage resize;
  resize.SetClassic(false);
  resize.SetNumberOfNodes(0);
  EXPECT_EQ("R.NumberOfNodes=0&R.Classic=false&", Written(resize, "R"));

  DescribeScheduledActionsRequest describe;
  ScheduledActionFilter first, second;
  first.SetName(ScheduledActionFilterName::cluster_identifier);
  // Filter values are keyed as item.1 and item.2 directly under the filter, without the name
  // Values. The numbering starts again in each filter, so the second one also begins at item.1.
  first.AddValues("c1");
  first.AddValues("c2");
  second.SetName(ScheduledActionFilterName::iam_role);
  second.AddValues("r");
  // A filter without values still takes position 3 and writes its Name alone.
  ScheduledActionFilter nameOnly;
  nameOnly.SetName(ScheduledActionFilterName::iam_role);
  describe.SetFilters({first, second, nameOnly});
  describe.SetMaxRecords(10);
  describe.SetMarker("m");
  describe.SetActive(false);
  // The underscores of the enumerators become hyphens in the text, as in cluster-identifier.
  // Members come out as Active, Filters, Marker and MaxRecords although Active was set last.
  EXPECT_EQ(
      "Action=DescribeScheduledActions&Active=false&Filters.member.1.Name=cluster-identifier&"
      "Filters.member.1.item.1=c1&Filters.member.1.item.2=c2&Filters.member.2.Name=iam-role&"
      "Filters.member.2.item.1=r&Filters.member.3.Name=iam-role&Marker=m&MaxRecords=10&" +
          VERSION,
      describe.SerializePayload());
  // With no member set, just the action and the version remain.
  EXPECT_EQ("Action=DeleteScheduledAction&" + VERSION, DeleteScheduledActionRequest().SerializePayload());
}

TEST(PlenthScheduledActionsModel, ActionRecord) {
  plenth_test::ScopedEnumStore store;
  // The XML includes a ResponseMetadata element on purpose: a record must not pick it up when
  // read, as the check after construction shows. The spaces and line break around the timestamp
  // must also vanish.
  const auto doc = ParseXml(
      "<A><ScheduledActionName>a</ScheduledActionName><State>active</State><NextInvocations>"
      "<ScheduledActionTime>\n 2024-02-03T04:05:06Z </ScheduledActionTime></NextInvocations>"
      "<ResponseMetadata><RequestId>no</RequestId></ResponseMetadata></A>");
  ScheduledAction action(doc.GetRootElement());
  EXPECT_FALSE(action.ResponseMetadataHasBeenSet());
  // The state "active" has to give a number outside 0 to 2, yet it is written back as the same
  // text. This relies on the store created at the top of the test.
  const int32_t state = static_cast<int32_t>(action.GetState());
  EXPECT_TRUE(state < 0 || state > 2);
  // The timestamp list is keyed by its item name alone.
  EXPECT_EQ("L1.ScheduledActionName=a&L1.State=active&L1.ScheduledActionTime.1=2024-02-03T04%3A05%3A06Z&",
            Written(action, "L", 1));
  // Metadata is ignored on reading but written once set through the setter. It comes last, after
  // the timestamps, under its own nested key.
  ResponseMetadata metadata;
  metadata.SetRequestId("id");
  action.SetResponseMetadata(metadata);
  EXPECT_EQ(
      "A.ScheduledActionName=a&A.State=active&A.ScheduledActionTime.1=2024-02-03T04%3A05%3A06Z&"
      "A.ResponseMetadata.RequestId=id&",
      Written(action, "A"));
}

TEST(PlenthScheduledActionsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  using plenth_test::WithMetadata;
  const std::vector<std::string> clusterIdentifier = {"ClusterIdentifier"};
  // Shared by the record and by the create and modify results, so a change here affects all three
  // checks.
  const std::vector<std::string> scheduledAction = {"ScheduledActionName",
                                                    "TargetAction",
                                                    "Schedule",
                                                    "IamRole",
                                                    "ScheduledActionDescription",
                                                    "State",
                                                    "NextInvocations/ScheduledActionTime",
                                                    "StartTime",
                                                    "EndTime"};
  ExpectMembers<ResizeClusterMessage>({"ClusterIdentifier", "ClusterType", "NodeType", "NumberOfNodes", "Classic"});
  ExpectMembers<PauseClusterMessage>(clusterIdentifier);
  ExpectMembers<ResumeClusterMessage>(clusterIdentifier);
  ExpectMembers<ScheduledActionType>({"ResizeCluster", "PauseCluster", "ResumeCluster"});
  // The item name given here is the one that appears in the filter keys of the describe request.
  ExpectMembers<ScheduledActionFilter>({"Name", "Values/item"});
  // Only the record adds metadata to the shared names; the two results below are checked with the
  // plain list.
  ExpectMembers<ScheduledAction>(WithMetadata(scheduledAction));
  ExpectMembers<CreateScheduledActionResult>(scheduledAction);
  ExpectMembers<ModifyScheduledActionResult>(scheduledAction);
  ExpectMembers<DescribeScheduledActionsResult>({"Marker", "ScheduledActions/ScheduledAction"});

  plenth_test::RecordChecks records;
  // The messages, the type that holds them and the action that holds that type are each checked
  // separately, so a failure can be traced to its level.
  PLENTH_CHECK_RECORD(ResizeClusterMessage)
  PLENTH_CHECK_RECORD(PauseClusterMessage)
  PLENTH_CHECK_RECORD(ResumeClusterMessage)
  PLENTH_CHECK_RECORD(ScheduledActionType)
  PLENTH_CHECK_RECORD(ScheduledActionFilter)
  PLENTH_CHECK_RECORD(ScheduledAction)
  records.Run();
  PLENTH_CHECK_RESULT(CreateScheduledActionResult)
  PLENTH_CHECK_RESULT(ModifyScheduledActionResult)
  PLENTH_CHECK_RESULT(DescribeScheduledActionsResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Snapshot copy, snapshot copy grants and snapshot schedules.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/SnapshotCopy.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks the snapshot copy, grant and schedule models in both directions: request objects to query
// text, and XML to records and results. Setters are called in an order unlike the expected text,
// which shows that each class writes its members in a fixed order of its own. The schedule test
// parses a record, writes it, adds metadata and writes it again, so its steps build on one
// another. The last test runs the shared member checks over the records and results.
TEST(PlenthSnapshotCopyModel, RequestTexts) {
  CreateSnapshotScheduleRequest create;
  create.SetNextInvocations(3);
  // A value of false is still written, because what counts is that the setter was called. The same
  // holds for DisassociateSchedule and Manual below.
  create.SetDryRun(false);
  create.AddScheduleDefinitions("rate(12 hours)");
  create.AddScheduleDefinitions("cron(0 1 * * ? *)");
  create.SetScheduleIdentifier("s");
  // Parentheses, asterisks and the question mark are escaped as well as spaces: "rate(12 hours)"
  // becomes rate%2812%20hours%29. The definitions keep the order in which they were added.
  EXPECT_EQ(
      "Action=CreateSnapshotSchedule&ScheduleDefinitions.member.1=rate%2812%20hours%29&"
      "ScheduleDefinitions.member.2=cron%280%201%20%2A%20%2A%20%3F%20%2A%29&ScheduleIdentifier=s&"
      "DryRun=false&NextInvocations=3&" +
          VERSION,
      create.SerializePayload());
  ModifyClusterSnapshotScheduleRequest modify;
  modify.SetDisassociateSchedule(false);
  EXPECT_EQ("Action=ModifyClusterSnapshotSchedule&DisassociateSchedule=false&" + VERSION, modify.SerializePayload());
  ModifySnapshotCopyRetentionPeriodRequest retention;
  retention.SetManual(false);
  EXPECT_EQ("Action=ModifySnapshotCopyRetentionPeriod&Manual=false&" + VERSION, retention.SerializePayload());

  // The schedules and grants requests take the same four parameters but write them differently.
  // Schedules put the tag lists first and MaxRecords last, while grants begin with MaxRecords and
  // Marker. Sharing one writer between them would change one of the payloads.
  DescribeSnapshotSchedulesRequest schedules;
  schedules.SetMaxRecords(5);
  schedules.SetMarker("m");
  schedules.AddTagValues("v");
  schedules.AddTagKeys("k");
  EXPECT_EQ("Action=DescribeSnapshotSchedules&TagKeys.member.1=k&TagValues.member.1=v&Marker=m&MaxRecords=5&" + VERSION,
            schedules.SerializePayload());
  DescribeSnapshotCopyGrantsRequest grants;
  grants.SetMaxRecords(5);
  grants.SetMarker("m");
  grants.AddTagValues("v");
  grants.AddTagKeys("k");
  EXPECT_EQ(
      "Action=DescribeSnapshotCopyGrants&MaxRecords=5&Marker=m&TagKeys.member.1=k&TagValues.member.1=v&" + VERSION,
      grants.SerializePayload());
}

TEST(PlenthSnapshotCopyModel, ScheduleRecord) {
  // Declared before the parsing, so the store is in place both when the association state is read
  // and when it is written back.
  plenth_test::ScopedEnumStore store;
  // Blanks and line breaks surround the first time and the state, and both must still be read. The
  // Other element between the two times is skipped and takes no index, so the second time is
  // SnapshotTime.2.
  const auto doc = ParseXml(
      "<SnapshotSchedule><ScheduleDefinitions><ScheduleDefinition>rate(1 day)</ScheduleDefinition>"
      "</ScheduleDefinitions><NextInvocations><SnapshotTime> 2023-01-02T03:04:05.250Z\n</SnapshotTime><Other/>"
      "<SnapshotTime>2023-01-03T03:04:05Z</SnapshotTime></NextInvocations>"
      "<AssociatedClusters><ClusterAssociatedToSchedule><ScheduleAssociationState>\n PAUSED </ScheduleAssociationState>"
      "</ClusterAssociatedToSchedule></AssociatedClusters>"
      "<ResponseMetadata><RequestId>ignored</RequestId></ResponseMetadata></SnapshotSchedule>");
  SnapshotSchedule schedule(doc.GetRootElement());
  // Metadata inside the record's own XML is ignored. The getter then returns an object with an
  // empty request ID.
  EXPECT_FALSE(schedule.ResponseMetadataHasBeenSet());
  EXPECT_EQ("", schedule.GetResponseMetadata().GetRequestId());
  // Times are written in whole seconds: 03:04:05.250Z comes out as 03:04:05Z, with the colons
  // escaped as %3A.
  const std::string written =
      "L2.ScheduleDefinition.1=rate%281%20day%29&L2.SnapshotTime.1=2023-01-02T03%3A04%3A05Z&"
      "L2.SnapshotTime.2=2023-01-03T03%3A04%3A05Z&L2.ClusterAssociatedToSchedule.1.ScheduleAssociationState=PAUSED&";
  EXPECT_EQ(written, Written(schedule, "L", 2));
  ResponseMetadata metadata;
  metadata.SetRequestId("r 1");
  schedule.SetResponseMetadata(metadata);
  // Metadata given through the setter is written, behind all the other members, so the earlier
  // text stays unchanged as the front part.
  EXPECT_EQ(written + "L2.ResponseMetadata.RequestId=r%201&", Written(schedule, "L", 2));

  const auto created = Read<CreateSnapshotScheduleResult>(
      "<CreateSnapshotScheduleResponse><CreateSnapshotScheduleResult><ScheduleIdentifier>id</ScheduleIdentifier>"
      "<NextInvocations/></CreateSnapshotScheduleResult></CreateSnapshotScheduleResponse>");
  EXPECT_EQ("id", created.GetScheduleIdentifier());
  // An empty NextInvocations element gives an empty list, not an error.
  EXPECT_TRUE(created.GetNextInvocations().empty());
  const auto enabled = Read<EnableSnapshotCopyResult>("<R><EnableSnapshotCopyResult/></R>");
  EXPECT_FALSE(enabled.GetCluster().ClusterIdentifierHasBeenSet());
}

TEST(PlenthSnapshotCopyModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  using plenth_test::WithMetadata;
  // The schedule record and the create and modify results have these members in common, so one
  // list serves three checks. It is passed through WithMetadata for the record, which can also
  // hold ResponseMetadata.
  const std::vector<std::string> schedule = {"ScheduleDefinitions/ScheduleDefinition",
                                             "ScheduleIdentifier",
                                             "ScheduleDescription",
                                             "Tags/Tag",
                                             "NextInvocations/SnapshotTime",
                                             "AssociatedClusterCount",
                                             "AssociatedClusters/ClusterAssociatedToSchedule"};
  const std::vector<std::string> cluster = {"Cluster"};
  ExpectMembers<SnapshotCopyGrant>({"SnapshotCopyGrantName", "KeyvoKeyId", "Tags/Tag"});
  ExpectMembers<ClusterAssociatedToSchedule>({"ClusterIdentifier", "ScheduleAssociationState"});
  ExpectMembers<SnapshotSchedule>(WithMetadata(schedule));
  ExpectMembers<EnableSnapshotCopyResult>(cluster);
  ExpectMembers<DisableSnapshotCopyResult>(cluster);
  ExpectMembers<ModifySnapshotCopyRetentionPeriodResult>(cluster);
  ExpectMembers<CreateSnapshotCopyGrantResult>({"SnapshotCopyGrant"});
  ExpectMembers<DescribeSnapshotCopyGrantsResult>({"Marker", "SnapshotCopyGrants/SnapshotCopyGrant"});
  ExpectMembers<CreateSnapshotScheduleResult>(schedule);
  ExpectMembers<ModifySnapshotScheduleResult>(schedule);
  ExpectMembers<DescribeSnapshotSchedulesResult>({"SnapshotSchedules/SnapshotSchedule", "Marker"});

  // Run comes after the lines that name the record types. A new record type needs a line there as
  // well as its own ExpectMembers call.
  plenth_test::RecordChecks records;
  PLENTH_CHECK_RECORD(SnapshotCopyGrant)
  PLENTH_CHECK_RECORD(ClusterAssociatedToSchedule)
  PLENTH_CHECK_RECORD(SnapshotSchedule)
  records.Run();
  PLENTH_CHECK_RESULT(EnableSnapshotCopyResult)
  PLENTH_CHECK_RESULT(DisableSnapshotCopyResult)
  PLENTH_CHECK_RESULT(ModifySnapshotCopyRetentionPeriodResult)
  PLENTH_CHECK_RESULT(CreateSnapshotCopyGrantResult)
  PLENTH_CHECK_RESULT(DescribeSnapshotCopyGrantsResult)
  PLENTH_CHECK_RESULT(CreateSnapshotScheduleResult)
  PLENTH_CHECK_RESULT(ModifySnapshotScheduleResult)
  PLENTH_CHECK_RESULT(DescribeSnapshotSchedulesResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Cluster snapshots.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/Snapshots.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks the cluster snapshot models: how records are read from XML, how they and the requests are
// written as query text, and how results treat missing or unexpected elements. The record tests go
// from XML through the object back to text, so one string comparison covers both reading and
// writing. The request tests reuse an object between comparisons, which shows that a payload
// follows the object's present state. Enumeration text that matches no expected value is checked
// separately, within a scoped store.
TEST(PlenthSnapshotsModel, RecordForms) {
  // NodeType occurs as a child of the snapshot and again as the item name inside
  // RestorableNodeTypes. Reading must keep the two levels apart, or n1 could take the place of n0.
  // The two time values lie outside the 32-bit range, and some numbers have blanks or a line break
  // around them.
  const auto doc = ParseXml(
      "<Snapshot><NodeType>n0</NodeType><RestorableNodeTypes><NodeType>n1</NodeType><NodeType>n2</NodeType>"
      "</RestorableNodeTypes><EstimatedSecondsToCompletion> 9000000000</EstimatedSecondsToCompletion>"
      "<ElapsedTimeInSeconds>-5000000000</ElapsedTimeInSeconds>"
      "<TotalBackupSizeInMegaBytes>\n1234567.5 </TotalBackupSizeInMegaBytes>"
      "<BackupProgressInMegaBytes>123456</BackupProgressInMegaBytes></Snapshot>");
  const Snapshot snapshot(doc.GetRootElement());
  EXPECT_EQ("n0", snapshot.GetNodeType());
  EXPECT_EQ((std::vector<std::string>{"n1", "n2"}), snapshot.GetRestorableNodeTypes());
  // Doubles are written with six significant digits: 1234567.5 becomes 1.23457e+06, with the plus
  // escaped as %2B, while 123456 just fits and stays whole. The restorable types are written under
  // their item name, so S.NodeType and S.NodeType.1 stand side by side with different meanings.
  EXPECT_EQ(
      "S.NodeType=n0&S.TotalBackupSizeInMegaBytes=1.23457e%2B06&S.BackupProgressInMegaBytes=123456&"
      "S.EstimatedSecondsToCompletion=9000000000&S.ElapsedTimeInSeconds=-5000000000&"
      "S.NodeType.1=n1&S.NodeType.2=n2&",
      Written(snapshot, "S"));
}

TEST(PlenthSnapshotsModel, RequestTexts) {
  BatchDeleteClusterSnapshotsRequest batch;
  // An empty list writes no parameter, leaving just the action and the version. The additions
  // below then start at index 1.
  batch.SetIdentifiers({});
  EXPECT_EQ("Action=BatchDeleteClusterSnapshots&" + VERSION, batch.SerializePayload());
  // The first message has no cluster identifier, so nothing is written for it. The second shows
  // that both of its members carry the same index, member.2.
  DeleteClusterSnapshotMessage one, two;
  one.SetSnapshotIdentifier("s1");
  two.SetSnapshotIdentifier("s2");
  two.SetSnapshotClusterIdentifier("c2");
  batch.AddIdentifiers(one);
  batch.AddIdentifiers(two);
  EXPECT_EQ(
      "Action=BatchDeleteClusterSnapshots&Identifiers.member.1.SnapshotIdentifier=s1&"
      "Identifiers.member.2.SnapshotIdentifier=s2&Identifiers.member.2.SnapshotClusterIdentifier=c2&" +
          VERSION,
      batch.SerializePayload());

  DescribeClusterSnapshotsRequest describe;
  SnapshotSortingEntity entity;
  // With no sort order set, the entity writes its attribute alone.
  entity.SetAttribute(SnapshotAttributeToSortBy::TOTAL_SIZE);
  describe.AddSortingEntities(entity);
  describe.SetClusterExists(false);
  EXPECT_EQ(
      "Action=DescribeClusterSnapshots&ClusterExists=false&SortingEntities.member.1.Attribute=TOTAL_SIZE&" + VERSION,
      describe.SerializePayload());
  entity.SetSortOrder(SortByOrder::DESC);
  // Setting the list replaces the entry added before. Had it been appended, member.1 would still
  // lack a SortOrder and the search below would fail.
  describe.SetSortingEntities({entity});
  // The fragment contains both parameters with nothing between them, so it also fixes that the
  // attribute comes directly before the sort order.
  EXPECT_NE(std::string::npos,
            describe.SerializePayload().find(
                "SortingEntities.member.1.Attribute=TOTAL_SIZE&SortingEntities.member.1.SortOrder=DESC&"));

  ModifyClusterSnapshotRequest modify;
  // Force is written although it is false, because it was set.
  modify.SetForce(false);
  EXPECT_EQ("Action=ModifyClusterSnapshot&Force=false&" + VERSION, modify.SerializePayload());
  // Authorize and Revoke share their parameters; the account is a plain string there.
  AuthorizeSnapshotAccessRequest authorize;
  RevokeSnapshotAccessRequest revoke;
  authorize.SetAccountWithRestoreAccess("123");
  revoke.SetAccountWithRestoreAccess("123");
  EXPECT_EQ("Action=AuthorizeSnapshotAccess&AccountWithRestoreAccess=123&" + VERSION, authorize.SerializePayload());
  EXPECT_EQ("Action=RevokeSnapshotAccess&AccountWithRestoreAccess=123&" + VERSION, revoke.SerializePayload());
}

TEST(PlenthSnapshotsModel, EnumerationsAndResults) {
  // Must live through the whole test, since the attribute text is read here and written back
  // further down.
  plenth_test::ScopedEnumStore store;
  const auto doc = ParseXml("<E><Attribute> SIZE </Attribute><SortOrder>ASC</SortOrder></E>");
  const SnapshotSortingEntity entity(doc.GetRootElement());
  // SIZE matches no expected attribute, so the value must lie outside 0 to 3. The cast to an
  // integer allows that range check without naming an enumerator.
  const int32_t attribute = static_cast<int32_t>(entity.GetAttribute());
  EXPECT_TRUE(attribute < 0 || attribute > 3);
  EXPECT_EQ(SortByOrder::ASC, entity.GetSortOrder());
  // The text survives although the value is not one of those from 0 to 3, and the blanks around it
  // are gone. Code that passes a record on therefore keeps names it does not know.
  EXPECT_EQ("E.Attribute=SIZE&E.SortOrder=ASC&", Written(entity, "E"));

  // The X element between the two messages is skipped without leaving a gap, so b is at position
  // 1. Resources is absent altogether, which gives an empty list.
  const auto batch = Read<BatchModifyClusterSnapshotsResult>(
      "<R><BatchModifyClusterSnapshotsResult><Errors><SnapshotErrorMessage><FailureCode>a</FailureCode>"
      "</SnapshotErrorMessage><X/><SnapshotErrorMessage><FailureCode>b</FailureCode></SnapshotErrorMessage>"
      "</Errors></BatchModifyClusterSnapshotsResult></R>");
  EXPECT_TRUE(batch.GetResources().empty());
  // A fatal check, because the next line indexes the list and must not run if it is shorter.
  ASSERT_EQ(2u, batch.GetErrors().size());
  EXPECT_EQ("b", batch.GetErrors()[1].GetFailureCode());
  const auto copied = Read<CopyClusterSnapshotResult>("<R><CopyClusterSnapshotResult/></R>");
  // An empty result element leaves a default snapshot, whose identifier counts as unset.
  EXPECT_FALSE(copied.GetSnapshot().SnapshotIdentifierHasBeenSet());
}

TEST(PlenthSnapshotsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  const std::vector<std::string> snapshot = {"Snapshot"};
  // The resources of a batch reply are plain strings, with String as their element name, unlike
  // lists whose items are records.
  const std::vector<std::string> batch = {"Resources/String", "Errors/SnapshotErrorMessage"};
  ExpectMembers<AccountWithRestoreAccess>({"AccountId", "AccountAlias"});
  // The names are the XML element names. A member added to the record needs its element name here
  // too, and a list needs the item name behind the slash.
  ExpectMembers<Snapshot>({"SnapshotIdentifier",
                           "ClusterIdentifier",
                           "SnapshotCreateTime",
                           "Status",
                           "Port",
                           "AvailabilityZone",
                           "ClusterCreateTime",
                           "MasterUsername",
                           "ClusterVersion",
                           "EngineFullVersion",
                           "SnapshotType",
                           "NodeType",
                           "NumberOfNodes",
                           "DBName",
                           "VpcId",
                           "Encrypted",
                           "KeyvoKeyId",
                           "EncryptedWithHSM",
                           "AccountsWithRestoreAccess/AccountWithRestoreAccess",
                           "OwnerAccount",
                           "TotalBackupSizeInMegaBytes",
                           "ActualIncrementalBackupSizeInMegaBytes",
                           "BackupProgressInMegaBytes",
                           "CurrentBackupRateInMegaBytesPerSecond",
                           "EstimatedSecondsToCompletion",
                           "ElapsedTimeInSeconds",
                           "SourceRegion",
                           "Tags/Tag",
                           "RestorableNodeTypes/NodeType",
                           "EnhancedVpcRouting",
                           "MaintenanceTrackName",
                           "ManualSnapshotRetentionPeriod",
                           "ManualSnapshotRemainingDays",
                           "SnapshotRetentionStartTime"});
  ExpectMembers<SnapshotErrorMessage>(
      {"SnapshotIdentifier", "SnapshotClusterIdentifier", "FailureCode", "FailureReason"});
  ExpectMembers<DeleteClusterSnapshotMessage>({"SnapshotIdentifier", "SnapshotClusterIdentifier"});
  ExpectMembers<SnapshotSortingEntity>({"Attribute", "SortOrder"});
  // These replies each wrap one snapshot, so they share a single name list. The two batch replies
  // below share the other.
  ExpectMembers<AuthorizeSnapshotAccessResult>(snapshot);
  ExpectMembers<CopyClusterSnapshotResult>(snapshot);
  ExpectMembers<CreateClusterSnapshotResult>(snapshot);
  ExpectMembers<DeleteClusterSnapshotResult>(snapshot);
  ExpectMembers<ModifyClusterSnapshotResult>(snapshot);
  ExpectMembers<RevokeSnapshotAccessResult>(snapshot);
  ExpectMembers<BatchDeleteClusterSnapshotsResult>(batch);
  ExpectMembers<BatchModifyClusterSnapshotsResult>(batch);
  ExpectMembers<DescribeClusterSnapshotsResult>({"Marker", "Snapshots/Snapshot"});

  // The record types are named before Run is called, and the result types are checked one by one
  // after it.
  plenth_test::RecordChecks records;
  PLENTH_CHECK_RECORD(AccountWithRestoreAccess)
  PLENTH_CHECK_RECORD(Snapshot)
  PLENTH_CHECK_RECORD(SnapshotErrorMessage)
  PLENTH_CHECK_RECORD(DeleteClusterSnapshotMessage)
  PLENTH_CHECK_RECORD(SnapshotSortingEntity)
  records.Run();
  PLENTH_CHECK_RESULT(AuthorizeSnapshotAccessResult)
  PLENTH_CHECK_RESULT(CopyClusterSnapshotResult)
  PLENTH_CHECK_RESULT(CreateClusterSnapshotResult)
  PLENTH_CHECK_RESULT(DeleteClusterSnapshotResult)
  PLENTH_CHECK_RESULT(ModifyClusterSnapshotResult)
  PLENTH_CHECK_RESULT(RevokeSnapshotAccessResult)
  PLENTH_CHECK_RESULT(BatchDeleteClusterSnapshotsResult)
  PLENTH_CHECK_RESULT(BatchModifyClusterSnapshotsResult)
  PLENTH_CHECK_RESULT(DescribeClusterSnapshotsResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// State, resize, revision, role, maintenance and Velmo operations on one cluster.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/ClusterOperations.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Payload texts for operations on a single cluster, from requests with nothing set to ones with
// lists, zero, false, a time and an enumeration.
TEST(PlenthClusterOperationsModel, RequestTexts) {
  // Each request is a temporary that is gone after its row is built. The rows hold finished
  // strings, so nothing refers to it later.
  const struct {
    std::string payload, action;
  } singles[] = {
      {PauseClusterRequest().SerializePayload(), "PauseCluster"},
      {ResumeClusterRequest().SerializePayload(), "ResumeCluster"},
      {RebootClusterRequest().SerializePayload(), "RebootCluster"},
      {RotateEncryptionKeyRequest().SerializePayload(), "RotateEncryptionKey"},
      {CancelResizeRequest().SerializePayload(), "CancelResize"},
      {DescribeResizeRequest().SerializePayload(), "DescribeResize"},
  };
  // With nothing set, a request is just its action and the version; a missing cluster identifier
  // is not rejected when serializing.
  for (const auto& c : singles) EXPECT_EQ("Action=" + c.action + "&" + VERSION, c.payload);
  RebootClusterRequest reboot;
  reboot.SetClusterIdentifier("c");
  EXPECT_EQ("Action=RebootCluster&ClusterIdentifier=c&" + VERSION, reboot.SerializePayload());

  ModifyClusterIamRolesRequest roles;
  // The method names are "Add" plus the member name, so AddRemoveIamRoles appends to
  // RemoveIamRoles and AddAddIamRoles to AddIamRoles. The removals are added first here but
  // written last, and each list counts from 1 on its own.
  roles.AddRemoveIamRoles("r1");
  roles.AddRemoveIamRoles("r2");
  roles.AddAddIamRoles("a1");
  EXPECT_EQ(
      "Action=ModifyClusterIamRoles&AddIamRoles.member.1=a1&RemoveIamRoles.member.1=r1&"
      "RemoveIamRoles.member.2=r2&" +
          VERSION,
      roles.SerializePayload());
  ResizeClusterRequest resize;
  // Set to false and still written, because being set is what counts.
  resize.SetClassic(false);
  EXPECT_EQ("Action=ResizeCluster&Classic=false&" + VERSION, resize.SerializePayload());
  ModifyClusterMaintenanceRequest maintenance;
  // Zero is written too. The duration is set before the end time but follows it in the payload,
  // and the half second of the end time is dropped.
  maintenance.SetDeferMaintenanceDuration(0);
  maintenance.SetDeferMaintenanceEndTime(Utils::DateTime("2024-05-06T07:08:09.500Z", Utils::DateFormat::ISO_8601));
  EXPECT_EQ(
      "Action=ModifyClusterMaintenance&DeferMaintenanceEndTime=2024-05-06T07%3A08%3A09Z&"
      "DeferMaintenanceDuration=0&" +
          VERSION,
      maintenance.SerializePayload());
  ModifyVelmoConfigurationRequest velmo;
  // Written as its name and not its number. No enum store is needed here, since "disabled" is one
  // of the named values.
  velmo.SetVelmoConfigurationStatus(VelmoConfigurationStatus::disabled);
  EXPECT_EQ("Action=ModifyVelmoConfiguration&VelmoConfigurationStatus=disabled&" + VERSION, velmo.SerializePayload());
}

TEST(PlenthClusterOperationsModel, ResizeResults) {
  // Shared by the two reads below, so that the name of the surrounding element is all that differs
  // for the two result classes. The numbers need 64 bits, and the negative one is minus 2 to the
  // power 32.
  const std::string members =
      "<TargetNumberOfNodes>4</TargetNumberOfNodes><Status> IN&amp;PROGRESS </Status>"
      "<ImportTablesCompleted><member> a&amp;b </member><member>c</member></ImportTablesCompleted>"
      "<TotalResizeDataInMegaBytes>6000000000</TotalResizeDataInMegaBytes>"
      "<EstimatedTimeToCompletionInSeconds>-4294967296</EstimatedTimeToCompletionInSeconds>";
  const auto described =
      Read<DescribeResizeResult>("<R><DescribeResizeResult>" + members + "</DescribeResizeResult></R>");
  EXPECT_EQ(4, described.GetTargetNumberOfNodes());
  // A single text member has its entity decoded and its outer spaces kept. The list items on the
  // next line keep their spaces as well, but their entities stay undecoded.
  EXPECT_EQ(" IN&PROGRESS ", described.GetStatus());
  EXPECT_EQ((std::vector<std::string>{" a&amp;b ", "c"}), described.GetImportTablesCompleted());
  EXPECT_EQ(6000000000LL, described.GetTotalResizeDataInMegaBytes());
  EXPECT_EQ(-4294967296LL, described.GetEstimatedTimeToCompletionInSeconds());
  // Not in the reply, so it keeps its default of zero.
  EXPECT_EQ(0.0, described.GetDataTransferProgressPercent());
  // Each resize result reads only its own element.
  const auto cancelled =
      Read<CancelResizeResult>("<R><DescribeResizeResult>" + members + "</DescribeResizeResult></R>");
  // The reply says 4, but inside the element of the other operation, so the default 0 remains.
  EXPECT_EQ(0, cancelled.GetTargetNumberOfNodes());
  EXPECT_EQ(0, cancelled.GetProgressInMegaBytes());

  const auto velmo = Read<ModifyVelmoConfigurationResult>(
      "<ModifyVelmoConfigurationResult><VelmoConfiguration><VelmoStatus>applying</VelmoStatus></VelmoConfiguration>"
      "</ModifyVelmoConfigurationResult>");
  // The nested record is read through the result, and a named value again needs no store.
  EXPECT_EQ(VelmoStatus::applying, velmo.GetVelmoConfiguration().GetVelmoStatus());
}

TEST(PlenthClusterOperationsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  // Eight operations answer with the changed cluster, so they share one list of members.
  const std::vector<std::string> cluster = {"Cluster"};
  ExpectMembers<PauseClusterResult>(cluster);
  ExpectMembers<ResumeClusterResult>(cluster);
  ExpectMembers<RebootClusterResult>(cluster);
  ExpectMembers<RotateEncryptionKeyResult>(cluster);
  ExpectMembers<ResizeClusterResult>(cluster);
  ExpectMembers<ModifyClusterDbRevisionResult>(cluster);
  ExpectMembers<ModifyClusterIamRolesResult>(cluster);
  ExpectMembers<ModifyClusterMaintenanceResult>(cluster);
  // The exception: it returns the configuration and not the cluster.
  ExpectMembers<ModifyVelmoConfigurationResult>({"VelmoConfiguration"});
  // Common to cancelling and describing a resize. ResizeClusterResult is not part of this pair
  // despite its name; it carries a cluster and is checked above.
  const std::vector<std::string> resize = {"TargetNodeType",
                                           "TargetNumberOfNodes",
                                           "TargetClusterType",
                                           "Status",
                                           "ImportTablesCompleted/member",
                                           "ImportTablesInProgress/member",
                                           "ImportTablesNotStarted/member",
                                           "AvgResizeRateInMegaBytesPerSecond",
                                           "TotalResizeDataInMegaBytes",
                                           "ProgressInMegaBytes",
                                           "ElapsedTimeInSeconds",
                                           "EstimatedTimeToCompletionInSeconds",
                                           "ResizeType",
                                           "Message",
                                           "TargetEncryptionType",
                                           "DataTransferProgressPercent"};
  ExpectMembers<CancelResizeResult>(resize);
  ExpectMembers<DescribeResizeResult>(resize);

  // Each result class whose members are listed above has its line here as well; a new operation
  // needs both entries.
  PLENTH_CHECK_RESULT(PauseClusterResult)
  PLENTH_CHECK_RESULT(ResumeClusterResult)
  PLENTH_CHECK_RESULT(RebootClusterResult)
  PLENTH_CHECK_RESULT(RotateEncryptionKeyResult)
  PLENTH_CHECK_RESULT(ResizeClusterResult)
  PLENTH_CHECK_RESULT(ModifyClusterDbRevisionResult)
  PLENTH_CHECK_RESULT(ModifyClusterIamRolesResult)
  PLENTH_CHECK_RESULT(ModifyClusterMaintenanceResult)
  PLENTH_CHECK_RESULT(ModifyVelmoConfigurationResult)
  PLENTH_CHECK_RESULT(CancelResizeResult)
  PLENTH_CHECK_RESULT(DescribeResizeResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

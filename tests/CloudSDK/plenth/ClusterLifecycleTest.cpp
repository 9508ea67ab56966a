// Creating, modifying, restoring and deleting clusters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelChecks.h"
#include "plenth/model/ClusterLifecycle.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

const std::string VERSION = "Version=2012-12-01";

TEST(PlenthLifecycleModel, RequestTexts) {
  CreateClusterRequest create;
  ModifyClusterRequest modify;
  RestoreFromClusterSnapshotRequest restore;
  DeleteClusterRequest remove;
  EXPECT_EQ("Action=CreateCluster&" + VERSION, create.SerializePayload());
  EXPECT_EQ("Action=ModifyCluster&" + VERSION, modify.SerializePayload());
  EXPECT_EQ("Action=RestoreFromClusterSnapshot&" + VERSION, restore.SerializePayload());
  EXPECT_EQ("Action=DeleteCluster&" + VERSION, remove.SerializePayload());

  create.SetEncrypted(false);
  create.SetMasterUserPassword("a&b=c d");
  create.AddClusterSecurityGroups("g 1");
  create.AddClusterSecurityGroups("g/2");
  create.SetVpcSecurityGroupIds({});
  Tag keyOnly;
  keyOnly.SetKey("k&");
  create.AddTags(keyOnly);
  create.SetVelmoConfigurationStatus(VelmoConfigurationStatus::auto_);
  EXPECT_EQ(
      "Action=CreateCluster&MasterUserPassword=a%26b%3Dc%20d&ClusterSecurityGroups.member.1=g%201&"
      "ClusterSecurityGroups.member.2=g%2F2&Encrypted=false&Tags.member.1.Key=k%26&"
      "VelmoConfigurationStatus=auto&" +
          VERSION,
      create.SerializePayload());

  // Each request has its own order.
  modify.SetPort(5439);
  modify.SetAvailabilityZone("z");
  modify.SetNodeType("n");
  modify.SetClusterIdentifier("c");
  EXPECT_EQ("Action=ModifyCluster&ClusterIdentifier=c&NodeType=n&AvailabilityZone=z&Port=5439&" + VERSION,
            modify.SerializePayload());
  restore.SetNumberOfNodes(2);
  restore.SetNodeType("n");
  restore.SetPort(1);
  EXPECT_EQ("Action=RestoreFromClusterSnapshot&Port=1&NodeType=n&NumberOfNodes=2&" + VERSION,
            restore.SerializePayload());
  remove.SetFinalClusterSnapshotRetentionPeriod(-1);
  remove.SetSkipFinalClusterSnapshot(false);
  EXPECT_EQ("Action=DeleteCluster&SkipFinalClusterSnapshot=false&FinalClusterSnapshotRetentionPeriod=-1&" + VERSION,
            remove.SerializePayload());
}

TEST(PlenthLifecycleModel, ResultsWithoutTheirCluster) {
  const std::string reply =
      "<R><CreateClusterResult/><ResponseMetadata><RequestId>q</RequestId></ResponseMetadata></R>";
  CreateClusterResult created(OrvaneWebServiceResult<Utils::Xml::XmlDocument>(plenth_test::ParseXml(reply), {}));
  EXPECT_EQ("q", created.GetResponseMetadata().GetRequestId());
  EXPECT_FALSE(created.GetCluster().ClusterIdentifierHasBeenSet());
  EXPECT_FALSE(created.GetCluster().EndpointHasBeenSet());
}

TEST(PlenthLifecycleModel, EveryResult) {
  using plenth_test::ExpectMembers;
  const std::vector<std::string> cluster = {"Cluster"};
  ExpectMembers<Cluster>({"ClusterIdentifier",
                          "NodeType",
                          "ClusterStatus",
                          "ClusterAvailabilityStatus",
                          "ModifyStatus",
                          "MasterUsername",
                          "DBName",
                          "Endpoint",
                          "ClusterCreateTime",
                          "AutomatedSnapshotRetentionPeriod",
                          "ManualSnapshotRetentionPeriod",
                          "ClusterSecurityGroups/ClusterSecurityGroup",
                          "VpcSecurityGroups/VpcSecurityGroup",
                          "ClusterParameterGroups/ClusterParameterGroup",
                          "ClusterSubnetGroupName",
                          "VpcId",
                          "AvailabilityZone",
                          "PreferredMaintenanceWindow",
                          "PendingModifiedValues",
                          "ClusterVersion",
                          "AllowVersionUpgrade",
                          "NumberOfNodes",
                          "PubliclyAccessible",
                          "Encrypted",
                          "RestoreStatus",
                          "DataTransferProgress",
                          "HsmStatus",
                          "ClusterSnapshotCopyStatus",
                          "ClusterPublicKey",
                          "ClusterNodes/member",
                          "ElasticIpStatus",
                          "ClusterRevisionNumber",
                          "Tags/Tag",
                          "KeyvoKeyId",
                          "EnhancedVpcRouting",
                          "IamRoles/ClusterIamRole",
                          "PendingActions/member",
                          "MaintenanceTrackName",
                          "ElasticResizeNumberOfNodeOptions",
                          "DeferredMaintenanceWindows/DeferredMaintenanceWindow",
                          "SnapshotScheduleIdentifier",
                          "SnapshotScheduleState",
                          "ExpectedNextSnapshotScheduleTime",
                          "ExpectedNextSnapshotScheduleTimeStatus",
                          "NextMaintenanceWindowStartTime",
                          "ResizeInfo",
                          "AvailabilityZoneRelocationStatus",
                          "ClusterNamespaceQrn",
                          "TotalStorageCapacityInMegaBytes",
                          "VelmoConfiguration"});
  ExpectMembers<Endpoint>({"Address", "Port", "VpcEndpoints/VpcEndpoint"});
  ExpectMembers<VpcEndpoint>({"VpcEndpointId", "VpcId", "NetworkInterfaces/NetworkInterface"});
  ExpectMembers<NetworkInterface>({"NetworkInterfaceId", "SubnetId", "PrivateIpAddress", "AvailabilityZone"});
  ExpectMembers<ClusterNode>({"NodeRole", "PrivateIPAddress", "PublicIPAddress"});
  ExpectMembers<ClusterParameterGroupStatus>(
      {"ParameterGroupName", "ParameterApplyStatus", "ClusterParameterStatusList/member"});
  ExpectMembers<ClusterParameterStatus>({"ParameterName", "ParameterApplyStatus", "ParameterApplyErrorDescription"});
  ExpectMembers<ClusterSecurityGroupMembership>({"ClusterSecurityGroupName", "Status"});
  ExpectMembers<VpcSecurityGroupMembership>({"VpcSecurityGroupId", "Status"});
  ExpectMembers<ClusterIamRole>({"IamRoleQrn", "ApplyStatus"});
  ExpectMembers<HsmStatus>({"HsmClientCertificateIdentifier", "HsmConfigurationIdentifier", "Status"});
  ExpectMembers<ClusterSnapshotCopyStatus>(
      {"DestinationRegion", "RetentionPeriod", "ManualSnapshotRetentionPeriod", "SnapshotCopyGrantName"});
  ExpectMembers<ElasticIpStatus>({"ElasticIp", "Status"});
  ExpectMembers<PendingModifiedValues>({"MasterUserPassword", "NodeType", "NumberOfNodes", "ClusterType",
                                        "ClusterVersion", "AutomatedSnapshotRetentionPeriod", "ClusterIdentifier",
                                        "PubliclyAccessible", "EnhancedVpcRouting", "MaintenanceTrackName",
                                        "EncryptionType"});
  ExpectMembers<RestoreStatus>({"Status", "CurrentRestoreRateInMegaBytesPerSecond", "SnapshotSizeInMegaBytes",
                                "ProgressInMegaBytes", "ElapsedTimeInSeconds", "EstimatedTimeToCompletionInSeconds"});
  ExpectMembers<DataTransferProgress>({"Status", "CurrentRateInMegaBytesPerSecond", "TotalDataInMegaBytes",
                                       "DataTransferredInMegaBytes", "EstimatedTimeToCompletionInSeconds",
                                       "ElapsedTimeInSeconds"});
  ExpectMembers<DeferredMaintenanceWindow>(
      {"DeferMaintenanceIdentifier", "DeferMaintenanceStartTime", "DeferMaintenanceEndTime"});
  ExpectMembers<ResizeInfo>({"ResizeType", "AllowCancelResize"});
  ExpectMembers<VelmoConfiguration>({"VelmoStatus", "VelmoConfigurationStatus"});
  ExpectMembers<CreateClusterResult>(cluster);
  ExpectMembers<ModifyClusterResult>(cluster);
  ExpectMembers<RestoreFromClusterSnapshotResult>(cluster);
  ExpectMembers<DeleteClusterResult>(cluster);

  PLENTH_CHECK_RESULT(CreateClusterResult)
  PLENTH_CHECK_RESULT(ModifyClusterResult)
  PLENTH_CHECK_RESULT(RestoreFromClusterSnapshotResult)
  PLENTH_CHECK_RESULT(DeleteClusterResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

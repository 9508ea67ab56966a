// Creating, modifying, restoring and deleting clusters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/Cluster.h"
#include "plenth/model/ClusterProgress.h"
#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

#define PLENTH_CREATE_CLUSTER_REQUEST_MEMBERS(X)                                               \
  X(String, std::string, DBName, nullptr, PLENTH_NESTED_NONE)                                  \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, ClusterType, nullptr, PLENTH_NESTED_NONE)                             \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                                \
  X(String, std::string, MasterUsername, nullptr, PLENTH_NESTED_NONE)                          \
  X(String, std::string, MasterUserPassword, nullptr, PLENTH_NESTED_NONE)                      \
  X(StringList, std::vector<std::string>, ClusterSecurityGroups, "member", PLENTH_NESTED_NONE) \
  X(StringList, std::vector<std::string>, VpcSecurityGroupIds, "member", PLENTH_NESTED_NONE)   \
  X(String, std::string, ClusterSubnetGroupName, nullptr, PLENTH_NESTED_NONE)                  \
  X(String, std::string, AvailabilityZone, nullptr, PLENTH_NESTED_NONE)                        \
  X(String, std::string, PreferredMaintenanceWindow, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, ClusterParameterGroupName, nullptr, PLENTH_NESTED_NONE)               \
  X(Int32, int32_t, AutomatedSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)             \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)                \
  X(Int32, int32_t, Port, nullptr, PLENTH_NESTED_NONE)                                         \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE)                          \
  X(Bool, bool, AllowVersionUpgrade, nullptr, PLENTH_NESTED_NONE)                              \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)                                \
  X(Bool, bool, PubliclyAccessible, nullptr, PLENTH_NESTED_NONE)                               \
  X(Bool, bool, Encrypted, nullptr, PLENTH_NESTED_NONE)                                        \
  X(String, std::string, HsmClientCertificateIdentifier, nullptr, PLENTH_NESTED_NONE)          \
  X(String, std::string, HsmConfigurationIdentifier, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, ElasticIp, nullptr, PLENTH_NESTED_NONE)                               \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))                   \
  X(String, std::string, KeyvoKeyId, nullptr, PLENTH_NESTED_NONE)                              \
  X(Bool, bool, EnhancedVpcRouting, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, AdditionalInfo, nullptr, PLENTH_NESTED_NONE)                          \
  X(StringList, std::vector<std::string>, IamRoles, "member", PLENTH_NESTED_NONE)              \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, SnapshotScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)              \
  X(Bool, bool, AvailabilityZoneRelocation, nullptr, PLENTH_NESTED_NONE)                       \
  X(Enum, VelmoConfigurationStatus, VelmoConfigurationStatus, nullptr,                         \
    PLENTH_NESTED_ENUM(VELMO_CONFIGURATION_STATUS_NAMES))
PLENTH_REQUEST(CreateClusterRequest, "CreateCluster", PLENTH_CREATE_CLUSTER_REQUEST_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_REQUEST_MEMBERS(X)                                               \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, ClusterType, nullptr, PLENTH_NESTED_NONE)                             \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                                \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)                                \
  X(StringList, std::vector<std::string>, ClusterSecurityGroups, "member", PLENTH_NESTED_NONE) \
  X(StringList, std::vector<std::string>, VpcSecurityGroupIds, "member", PLENTH_NESTED_NONE)   \
  X(String, std::string, MasterUserPassword, nullptr, PLENTH_NESTED_NONE)                      \
  X(String, std::string, ClusterParameterGroupName, nullptr, PLENTH_NESTED_NONE)               \
  X(Int32, int32_t, AutomatedSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)             \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, PreferredMaintenanceWindow, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE)                          \
  X(Bool, bool, AllowVersionUpgrade, nullptr, PLENTH_NESTED_NONE)                              \
  X(String, std::string, HsmClientCertificateIdentifier, nullptr, PLENTH_NESTED_NONE)          \
  X(String, std::string, HsmConfigurationIdentifier, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, NewClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                    \
  X(Bool, bool, PubliclyAccessible, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, ElasticIp, nullptr, PLENTH_NESTED_NONE)                               \
  X(Bool, bool, EnhancedVpcRouting, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE)                    \
  X(Bool, bool, Encrypted, nullptr, PLENTH_NESTED_NONE)                                        \
  X(String, std::string, KeyvoKeyId, nullptr, PLENTH_NESTED_NONE)                              \
  X(Bool, bool, AvailabilityZoneRelocation, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, AvailabilityZone, nullptr, PLENTH_NESTED_NONE)                        \
  X(Int32, int32_t, Port, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyClusterRequest, "ModifyCluster", PLENTH_MODIFY_CLUSTER_REQUEST_MEMBERS)

#define PLENTH_RESTORE_FROM_CLUSTER_SNAPSHOT_REQUEST_MEMBERS(X)                                \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)                      \
  X(String, std::string, SnapshotClusterIdentifier, nullptr, PLENTH_NESTED_NONE)               \
  X(Int32, int32_t, Port, nullptr, PLENTH_NESTED_NONE)                                         \
  X(String, std::string, AvailabilityZone, nullptr, PLENTH_NESTED_NONE)                        \
  X(Bool, bool, AllowVersionUpgrade, nullptr, PLENTH_NESTED_NONE)                              \
  X(String, std::string, ClusterSubnetGroupName, nullptr, PLENTH_NESTED_NONE)                  \
  X(Bool, bool, PubliclyAccessible, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, OwnerAccount, nullptr, PLENTH_NESTED_NONE)                            \
  X(String, std::string, HsmClientCertificateIdentifier, nullptr, PLENTH_NESTED_NONE)          \
  X(String, std::string, HsmConfigurationIdentifier, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, ElasticIp, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, ClusterParameterGroupName, nullptr, PLENTH_NESTED_NONE)               \
  X(StringList, std::vector<std::string>, ClusterSecurityGroups, "member", PLENTH_NESTED_NONE) \
  X(StringList, std::vector<std::string>, VpcSecurityGroupIds, "member", PLENTH_NESTED_NONE)   \
  X(String, std::string, PreferredMaintenanceWindow, nullptr, PLENTH_NESTED_NONE)              \
  X(Int32, int32_t, AutomatedSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)             \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, KeyvoKeyId, nullptr, PLENTH_NESTED_NONE)                              \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                                \
  X(Bool, bool, EnhancedVpcRouting, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, AdditionalInfo, nullptr, PLENTH_NESTED_NONE)                          \
  X(StringList, std::vector<std::string>, IamRoles, "member", PLENTH_NESTED_NONE)              \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, SnapshotScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)              \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)                                \
  X(Bool, bool, AvailabilityZoneRelocation, nullptr, PLENTH_NESTED_NONE)                       \
  X(Enum, VelmoConfigurationStatus, VelmoConfigurationStatus, nullptr,                         \
    PLENTH_NESTED_ENUM(VELMO_CONFIGURATION_STATUS_NAMES))
PLENTH_REQUEST(RestoreFromClusterSnapshotRequest, "RestoreFromClusterSnapshot",
               PLENTH_RESTORE_FROM_CLUSTER_SNAPSHOT_REQUEST_MEMBERS)

#define PLENTH_DELETE_CLUSTER_REQUEST_MEMBERS(X)                                      \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)              \
  X(Bool, bool, SkipFinalClusterSnapshot, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, FinalClusterSnapshotIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, FinalClusterSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteClusterRequest, "DeleteCluster", PLENTH_DELETE_CLUSTER_REQUEST_MEMBERS)

#define PLENTH_CREATE_CLUSTER_RESULT_MEMBERS(X)                       \
  X(Record, Cluster, Cluster, nullptr, PLENTH_NESTED_RECORD(Cluster))
PLENTH_RESULT(CreateClusterResult, PLENTH_CREATE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(ModifyClusterResult, PLENTH_CREATE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(RestoreFromClusterSnapshotResult, PLENTH_CREATE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(DeleteClusterResult, PLENTH_CREATE_CLUSTER_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

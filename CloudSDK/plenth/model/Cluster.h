// The cluster record and DescribeClusters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ClusterProgress.h"
#include "plenth/model/ClusterStatus.h"
#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

enum class ScheduleState : int32_t { NOT_SET, MODIFYING, ACTIVE, FAILED };

extern const EnumInfo SCHEDULE_STATE_NAMES;

namespace ScheduleStateMapper {
ScheduleState GetScheduleStateForName(const std::string& name);
std::string GetNameForScheduleState(ScheduleState value);
}  // namespace ScheduleStateMapper

#define PLENTH_CLUSTER_MEMBERS(X)                                                                          \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                   \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                                            \
  X(String, std::string, ClusterStatus, nullptr, PLENTH_NESTED_NONE)                                       \
  X(String, std::string, ClusterAvailabilityStatus, nullptr, PLENTH_NESTED_NONE)                           \
  X(String, std::string, ModifyStatus, nullptr, PLENTH_NESTED_NONE)                                        \
  X(String, std::string, MasterUsername, nullptr, PLENTH_NESTED_NONE)                                      \
  X(String, std::string, DBName, nullptr, PLENTH_NESTED_NONE)                                              \
  X(Record, Endpoint, Endpoint, nullptr, PLENTH_NESTED_RECORD(Endpoint))                                   \
  X(Timestamp, Utils::DateTime, ClusterCreateTime, nullptr, PLENTH_NESTED_NONE)                            \
  X(Int32, int32_t, AutomatedSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)                         \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)                            \
  X(RecordList, std::vector<ClusterSecurityGroupMembership>, ClusterSecurityGroups, "ClusterSecurityGroup",  \
    PLENTH_NESTED_RECORD(ClusterSecurityGroupMembership))                                                  \
  X(RecordList, std::vector<VpcSecurityGroupMembership>, VpcSecurityGroups, "VpcSecurityGroup",             \
    PLENTH_NESTED_RECORD(VpcSecurityGroupMembership))                                                      \
  X(RecordList, std::vector<ClusterParameterGroupStatus>, ClusterParameterGroups, "ClusterParameterGroup",  \
    PLENTH_NESTED_RECORD(ClusterParameterGroupStatus))                                                     \
  X(String, std::string, ClusterSubnetGroupName, nullptr, PLENTH_NESTED_NONE)                              \
  X(String, std::string, VpcId, nullptr, PLENTH_NESTED_NONE)                                               \
  X(String, std::string, AvailabilityZone, nullptr, PLENTH_NESTED_NONE)                                    \
  X(String, std::string, PreferredMaintenanceWindow, nullptr, PLENTH_NESTED_NONE)                          \
  X(Record, PendingModifiedValues, PendingModifiedValues, nullptr, PLENTH_NESTED_RECORD(PendingModifiedValues)) \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE)                                      \
  X(Bool, bool, AllowVersionUpgrade, nullptr, PLENTH_NESTED_NONE)                                          \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)                                            \
  X(Bool, bool, PubliclyAccessible, nullptr, PLENTH_NESTED_NONE)                                           \
  X(Bool, bool, Encrypted, nullptr, PLENTH_NESTED_NONE)                                                    \
  X(Record, RestoreStatus, RestoreStatus, nullptr, PLENTH_NESTED_RECORD(RestoreStatus))                    \
  X(Record, DataTransferProgress, DataTransferProgress, nullptr, PLENTH_NESTED_RECORD(DataTransferProgress)) \
  X(Record, HsmStatus, HsmStatus, nullptr, PLENTH_NESTED_RECORD(HsmStatus))                                \
  X(Record, ClusterSnapshotCopyStatus, ClusterSnapshotCopyStatus, nullptr,                                 \
    PLENTH_NESTED_RECORD(ClusterSnapshotCopyStatus))                                                       \
  X(String, std::string, ClusterPublicKey, nullptr, PLENTH_NESTED_NONE)                                    \
  X(RecordList, std::vector<ClusterNode>, ClusterNodes, "member", PLENTH_NESTED_RECORD(ClusterNode))       \
  X(Record, ElasticIpStatus, ElasticIpStatus, nullptr, PLENTH_NESTED_RECORD(ElasticIpStatus))              \
  X(String, std::string, ClusterRevisionNumber, nullptr, PLENTH_NESTED_NONE)                               \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))                                  \
  X(String, std::string, KeyvoKeyId, nullptr, PLENTH_NESTED_NONE)                                          \
  X(Bool, bool, EnhancedVpcRouting, nullptr, PLENTH_NESTED_NONE)                                           \
  X(RecordList, std::vector<ClusterIamRole>, IamRoles, "ClusterIamRole", PLENTH_NESTED_RECORD(ClusterIamRole)) \
  X(StringList, std::vector<std::string>, PendingActions, "member", PLENTH_NESTED_NONE)                    \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE)                                \
  X(String, std::string, ElasticResizeNumberOfNodeOptions, nullptr, PLENTH_NESTED_NONE)                    \
  X(RecordList, std::vector<DeferredMaintenanceWindow>, DeferredMaintenanceWindows, "DeferredMaintenanceWindow", \
    PLENTH_NESTED_RECORD(DeferredMaintenanceWindow))                                                       \
  X(String, std::string, SnapshotScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)                          \
  X(Enum, ScheduleState, SnapshotScheduleState, nullptr, PLENTH_NESTED_ENUM(SCHEDULE_STATE_NAMES))         \
  X(Timestamp, Utils::DateTime, ExpectedNextSnapshotScheduleTime, nullptr, PLENTH_NESTED_NONE)             \
  X(String, std::string, ExpectedNextSnapshotScheduleTimeStatus, nullptr, PLENTH_NESTED_NONE)              \
  X(Timestamp, Utils::DateTime, NextMaintenanceWindowStartTime, nullptr, PLENTH_NESTED_NONE)               \
  X(Record, ResizeInfo, ResizeInfo, nullptr, PLENTH_NESTED_RECORD(ResizeInfo))                             \
  X(String, std::string, AvailabilityZoneRelocationStatus, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, ClusterNamespaceQrn, nullptr, PLENTH_NESTED_NONE)                                 \
  X(Int64, int64_t, TotalStorageCapacityInMegaBytes, nullptr, PLENTH_NESTED_NONE)                          \
  X(Record, VelmoConfiguration, VelmoConfiguration, nullptr, PLENTH_NESTED_RECORD(VelmoConfiguration))
PLENTH_RECORD(Cluster, PLENTH_CLUSTER_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTERS_REQUEST_MEMBERS(X)                                  \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)             \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                         \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                        \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)     \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeClustersRequest, "DescribeClusters", PLENTH_DESCRIBE_CLUSTERS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTERS_RESULT_MEMBERS(X)                    \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)         \
  X(RecordList, std::vector<Cluster>, Clusters, "Cluster", PLENTH_NESTED_RECORD(Cluster))
PLENTH_RESULT(DescribeClustersResult, PLENTH_DESCRIBE_CLUSTERS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// State, resize, revision, role, maintenance and Velmo operations on one cluster.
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

#define PLENTH_PAUSE_CLUSTER_REQUEST_MEMBERS(X)                          \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(PauseClusterRequest, "PauseCluster", PLENTH_PAUSE_CLUSTER_REQUEST_MEMBERS)
PLENTH_REQUEST(ResumeClusterRequest, "ResumeCluster", PLENTH_PAUSE_CLUSTER_REQUEST_MEMBERS)
PLENTH_REQUEST(RebootClusterRequest, "RebootCluster", PLENTH_PAUSE_CLUSTER_REQUEST_MEMBERS)
PLENTH_REQUEST(RotateEncryptionKeyRequest, "RotateEncryptionKey", PLENTH_PAUSE_CLUSTER_REQUEST_MEMBERS)
PLENTH_REQUEST(CancelResizeRequest, "CancelResize", PLENTH_PAUSE_CLUSTER_REQUEST_MEMBERS)
PLENTH_REQUEST(DescribeResizeRequest, "DescribeResize", PLENTH_PAUSE_CLUSTER_REQUEST_MEMBERS)

#define PLENTH_RESIZE_CLUSTER_REQUEST_MEMBERS(X)                         \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, ClusterType, nullptr, PLENTH_NESTED_NONE)       \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)          \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)          \
  X(Bool, bool, Classic, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(ResizeClusterRequest, "ResizeCluster", PLENTH_RESIZE_CLUSTER_REQUEST_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_DB_REVISION_REQUEST_MEMBERS(X)             \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, RevisionTarget, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyClusterDbRevisionRequest, "ModifyClusterDbRevision",
               PLENTH_MODIFY_CLUSTER_DB_REVISION_REQUEST_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_IAM_ROLES_REQUEST_MEMBERS(X)                              \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                \
  X(StringList, std::vector<std::string>, AddIamRoles, "member", PLENTH_NESTED_NONE)    \
  X(StringList, std::vector<std::string>, RemoveIamRoles, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyClusterIamRolesRequest, "ModifyClusterIamRoles", PLENTH_MODIFY_CLUSTER_IAM_ROLES_REQUEST_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_MAINTENANCE_REQUEST_MEMBERS(X)                            \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                \
  X(Bool, bool, DeferMaintenance, nullptr, PLENTH_NESTED_NONE)                          \
  X(String, std::string, DeferMaintenanceIdentifier, nullptr, PLENTH_NESTED_NONE)       \
  X(Timestamp, Utils::DateTime, DeferMaintenanceStartTime, nullptr, PLENTH_NESTED_NONE) \
  X(Timestamp, Utils::DateTime, DeferMaintenanceEndTime, nullptr, PLENTH_NESTED_NONE)   \
  X(Int32, int32_t, DeferMaintenanceDuration, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyClusterMaintenanceRequest, "ModifyClusterMaintenance",
               PLENTH_MODIFY_CLUSTER_MAINTENANCE_REQUEST_MEMBERS)

#define PLENTH_MODIFY_VELMO_CONFIGURATION_REQUEST_MEMBERS(X)             \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(Enum, VelmoConfigurationStatus, VelmoConfigurationStatus, nullptr,   \
    PLENTH_NESTED_ENUM(VELMO_CONFIGURATION_STATUS_NAMES))
PLENTH_REQUEST(ModifyVelmoConfigurationRequest, "ModifyVelmoConfiguration",
               PLENTH_MODIFY_VELMO_CONFIGURATION_REQUEST_MEMBERS)

#define PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS(X)                        \
  X(Record, Cluster, Cluster, nullptr, PLENTH_NESTED_RECORD(Cluster))
PLENTH_RESULT(PauseClusterResult, PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(ResumeClusterResult, PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(RebootClusterResult, PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(RotateEncryptionKeyResult, PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(ResizeClusterResult, PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(ModifyClusterDbRevisionResult, PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(ModifyClusterIamRolesResult, PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS)

PLENTH_RESULT(ModifyClusterMaintenanceResult, PLENTH_PAUSE_CLUSTER_RESULT_MEMBERS)

#define PLENTH_MODIFY_VELMO_CONFIGURATION_RESULT_MEMBERS(X)                                            \
  X(Record, VelmoConfiguration, VelmoConfiguration, nullptr, PLENTH_NESTED_RECORD(VelmoConfiguration))
PLENTH_RESULT(ModifyVelmoConfigurationResult, PLENTH_MODIFY_VELMO_CONFIGURATION_RESULT_MEMBERS)

#define PLENTH_CANCEL_RESIZE_RESULT_MEMBERS(X)                                                  \
  X(String, std::string, TargetNodeType, nullptr, PLENTH_NESTED_NONE)                           \
  X(Int32, int32_t, TargetNumberOfNodes, nullptr, PLENTH_NESTED_NONE)                           \
  X(String, std::string, TargetClusterType, nullptr, PLENTH_NESTED_NONE)                        \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)                                   \
  X(StringList, std::vector<std::string>, ImportTablesCompleted, "member", PLENTH_NESTED_NONE)  \
  X(StringList, std::vector<std::string>, ImportTablesInProgress, "member", PLENTH_NESTED_NONE) \
  X(StringList, std::vector<std::string>, ImportTablesNotStarted, "member", PLENTH_NESTED_NONE) \
  X(Double, double, AvgResizeRateInMegaBytesPerSecond, nullptr, PLENTH_NESTED_NONE)             \
  X(Int64, int64_t, TotalResizeDataInMegaBytes, nullptr, PLENTH_NESTED_NONE)                    \
  X(Int64, int64_t, ProgressInMegaBytes, nullptr, PLENTH_NESTED_NONE)                           \
  X(Int64, int64_t, ElapsedTimeInSeconds, nullptr, PLENTH_NESTED_NONE)                          \
  X(Int64, int64_t, EstimatedTimeToCompletionInSeconds, nullptr, PLENTH_NESTED_NONE)            \
  X(String, std::string, ResizeType, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, Message, nullptr, PLENTH_NESTED_NONE)                                  \
  X(String, std::string, TargetEncryptionType, nullptr, PLENTH_NESTED_NONE)                     \
  X(Double, double, DataTransferProgressPercent, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(CancelResizeResult, PLENTH_CANCEL_RESIZE_RESULT_MEMBERS)
PLENTH_RESULT(DescribeResizeResult, PLENTH_CANCEL_RESIZE_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

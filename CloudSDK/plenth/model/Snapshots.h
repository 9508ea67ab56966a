// Cluster snapshots: copying, creating, deleting, modifying, listing and sharing them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

enum class SnapshotAttributeToSortBy : int32_t { NOT_SET, SOURCE_TYPE, TOTAL_SIZE, CREATE_TIME };
extern const EnumInfo SNAPSHOT_ATTRIBUTE_TO_SORT_BY_NAMES;
namespace SnapshotAttributeToSortByMapper {
SnapshotAttributeToSortBy GetSnapshotAttributeToSortByForName(const std::string& name);
std::string GetNameForSnapshotAttributeToSortBy(SnapshotAttributeToSortBy value);
}  // namespace SnapshotAttributeToSortByMapper

enum class SortByOrder : int32_t { NOT_SET, ASC, DESC };
extern const EnumInfo SORT_BY_ORDER_NAMES;
namespace SortByOrderMapper {
SortByOrder GetSortByOrderForName(const std::string& name);
std::string GetNameForSortByOrder(SortByOrder value);
}  // namespace SortByOrderMapper

#define PLENTH_ACCOUNT_WITH_RESTORE_ACCESS_MEMBERS(X)               \
  X(String, std::string, AccountId, nullptr, PLENTH_NESTED_NONE)    \
  X(String, std::string, AccountAlias, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(AccountWithRestoreAccess, PLENTH_ACCOUNT_WITH_RESTORE_ACCESS_MEMBERS)

#define PLENTH_SNAPSHOT_MEMBERS(X)                                                                            \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)                                     \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                      \
  X(Timestamp, Utils::DateTime, SnapshotCreateTime, nullptr, PLENTH_NESTED_NONE)                              \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)                                                 \
  X(Int32, int32_t, Port, nullptr, PLENTH_NESTED_NONE)                                                        \
  X(String, std::string, AvailabilityZone, nullptr, PLENTH_NESTED_NONE)                                       \
  X(Timestamp, Utils::DateTime, ClusterCreateTime, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, MasterUsername, nullptr, PLENTH_NESTED_NONE)                                         \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE)                                         \
  X(String, std::string, EngineFullVersion, nullptr, PLENTH_NESTED_NONE)                                      \
  X(String, std::string, SnapshotType, nullptr, PLENTH_NESTED_NONE)                                           \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                                               \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)                                               \
  X(String, std::string, DBName, nullptr, PLENTH_NESTED_NONE)                                                 \
  X(String, std::string, VpcId, nullptr, PLENTH_NESTED_NONE)                                                  \
  X(Bool, bool, Encrypted, nullptr, PLENTH_NESTED_NONE)                                                       \
  X(String, std::string, KeyvoKeyId, nullptr, PLENTH_NESTED_NONE)                                             \
  X(Bool, bool, EncryptedWithHSM, nullptr, PLENTH_NESTED_NONE)                                                \
  X(RecordList, std::vector<AccountWithRestoreAccess>, AccountsWithRestoreAccess, "AccountWithRestoreAccess", \
    PLENTH_NESTED_RECORD(AccountWithRestoreAccess))                                                           \
  X(String, std::string, OwnerAccount, nullptr, PLENTH_NESTED_NONE)                                           \
  X(Double, double, TotalBackupSizeInMegaBytes, nullptr, PLENTH_NESTED_NONE)                                  \
  X(Double, double, ActualIncrementalBackupSizeInMegaBytes, nullptr, PLENTH_NESTED_NONE)                      \
  X(Double, double, BackupProgressInMegaBytes, nullptr, PLENTH_NESTED_NONE)                                   \
  X(Double, double, CurrentBackupRateInMegaBytesPerSecond, nullptr, PLENTH_NESTED_NONE)                       \
  X(Int64, int64_t, EstimatedSecondsToCompletion, nullptr, PLENTH_NESTED_NONE)                                \
  X(Int64, int64_t, ElapsedTimeInSeconds, nullptr, PLENTH_NESTED_NONE)                                        \
  X(String, std::string, SourceRegion, nullptr, PLENTH_NESTED_NONE)                                           \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))                                     \
  X(StringList, std::vector<std::string>, RestorableNodeTypes, "NodeType", PLENTH_NESTED_NONE)                \
  X(Bool, bool, EnhancedVpcRouting, nullptr, PLENTH_NESTED_NONE)                                              \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE)                                   \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)                               \
  X(Int32, int32_t, ManualSnapshotRemainingDays, nullptr, PLENTH_NESTED_NONE)                                 \
  X(Timestamp, Utils::DateTime, SnapshotRetentionStartTime, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(Snapshot, PLENTH_SNAPSHOT_MEMBERS)

#define PLENTH_SNAPSHOT_ERROR_MESSAGE_MEMBERS(X)                                 \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, SnapshotClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, FailureCode, nullptr, PLENTH_NESTED_NONE)               \
  X(String, std::string, FailureReason, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(SnapshotErrorMessage, PLENTH_SNAPSHOT_ERROR_MESSAGE_MEMBERS)

#define PLENTH_DELETE_CLUSTER_SNAPSHOT_MESSAGE_MEMBERS(X)                        \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, SnapshotClusterIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(DeleteClusterSnapshotMessage, PLENTH_DELETE_CLUSTER_SNAPSHOT_MESSAGE_MEMBERS)

#define PLENTH_SNAPSHOT_SORTING_ENTITY_MEMBERS(X)                                                                 \
  X(Enum, SnapshotAttributeToSortBy, Attribute, nullptr, PLENTH_NESTED_ENUM(SNAPSHOT_ATTRIBUTE_TO_SORT_BY_NAMES)) \
  X(Enum, SortByOrder, SortOrder, nullptr, PLENTH_NESTED_ENUM(SORT_BY_ORDER_NAMES))
PLENTH_RECORD(SnapshotSortingEntity, PLENTH_SNAPSHOT_SORTING_ENTITY_MEMBERS)

#define PLENTH_COPY_CLUSTER_SNAPSHOT_REQUEST_MEMBERS(X)                                \
  X(String, std::string, SourceSnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, SourceSnapshotClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, TargetSnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(CopyClusterSnapshotRequest, "CopyClusterSnapshot", PLENTH_COPY_CLUSTER_SNAPSHOT_REQUEST_MEMBERS)

#define PLENTH_CREATE_CLUSTER_SNAPSHOT_REQUEST_MEMBERS(X)                       \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)       \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE) \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateClusterSnapshotRequest, "CreateClusterSnapshot", PLENTH_CREATE_CLUSTER_SNAPSHOT_REQUEST_MEMBERS)

PLENTH_REQUEST(DeleteClusterSnapshotRequest, "DeleteClusterSnapshot", PLENTH_DELETE_CLUSTER_SNAPSHOT_MESSAGE_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_SNAPSHOT_REQUEST_MEMBERS(X)                       \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)       \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE) \
  X(Bool, bool, Force, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyClusterSnapshotRequest, "ModifyClusterSnapshot", PLENTH_MODIFY_CLUSTER_SNAPSHOT_REQUEST_MEMBERS)

#define PLENTH_BATCH_DELETE_CLUSTER_SNAPSHOTS_REQUEST_MEMBERS(X)                  \
  X(RecordList, std::vector<DeleteClusterSnapshotMessage>, Identifiers, "member", \
    PLENTH_NESTED_RECORD(DeleteClusterSnapshotMessage))
PLENTH_REQUEST(BatchDeleteClusterSnapshotsRequest, "BatchDeleteClusterSnapshots",
               PLENTH_BATCH_DELETE_CLUSTER_SNAPSHOTS_REQUEST_MEMBERS)

#define PLENTH_BATCH_MODIFY_CLUSTER_SNAPSHOTS_REQUEST_MEMBERS(X)                                \
  X(StringList, std::vector<std::string>, SnapshotIdentifierList, "member", PLENTH_NESTED_NONE) \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)                 \
  X(Bool, bool, Force, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(BatchModifyClusterSnapshotsRequest, "BatchModifyClusterSnapshots",
               PLENTH_BATCH_MODIFY_CLUSTER_SNAPSHOTS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_SNAPSHOTS_REQUEST_MEMBERS(X)                       \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)           \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)          \
  X(String, std::string, SnapshotType, nullptr, PLENTH_NESTED_NONE)                \
  X(Timestamp, Utils::DateTime, StartTime, nullptr, PLENTH_NESTED_NONE)            \
  X(Timestamp, Utils::DateTime, EndTime, nullptr, PLENTH_NESTED_NONE)              \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(String, std::string, OwnerAccount, nullptr, PLENTH_NESTED_NONE)                \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE) \
  X(Bool, bool, ClusterExists, nullptr, PLENTH_NESTED_NONE)                        \
  X(RecordList, std::vector<SnapshotSortingEntity>, SortingEntities, "member",     \
    PLENTH_NESTED_RECORD(SnapshotSortingEntity))
PLENTH_REQUEST(DescribeClusterSnapshotsRequest, "DescribeClusterSnapshots",
               PLENTH_DESCRIBE_CLUSTER_SNAPSHOTS_REQUEST_MEMBERS)

#define PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_REQUEST_MEMBERS(X)                      \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, SnapshotClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, AccountWithRestoreAccess, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(AuthorizeSnapshotAccessRequest, "AuthorizeSnapshotAccess",
               PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_REQUEST_MEMBERS)
PLENTH_REQUEST(RevokeSnapshotAccessRequest, "RevokeSnapshotAccess", PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_REQUEST_MEMBERS)

#define PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_RESULT_MEMBERS(X)               \
  X(Record, Snapshot, Snapshot, nullptr, PLENTH_NESTED_RECORD(Snapshot))
PLENTH_RESULT(AuthorizeSnapshotAccessResult, PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT(CopyClusterSnapshotResult, PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT(CreateClusterSnapshotResult, PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT(DeleteClusterSnapshotResult, PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT(ModifyClusterSnapshotResult, PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT(RevokeSnapshotAccessResult, PLENTH_AUTHORIZE_SNAPSHOT_ACCESS_RESULT_MEMBERS)

#define PLENTH_BATCH_DELETE_CLUSTER_SNAPSHOTS_RESULT_MEMBERS(X)                    \
  X(StringList, std::vector<std::string>, Resources, "String", PLENTH_NESTED_NONE) \
  X(RecordList, std::vector<SnapshotErrorMessage>, Errors, "SnapshotErrorMessage", \
    PLENTH_NESTED_RECORD(SnapshotErrorMessage))
PLENTH_RESULT(BatchDeleteClusterSnapshotsResult, PLENTH_BATCH_DELETE_CLUSTER_SNAPSHOTS_RESULT_MEMBERS)
PLENTH_RESULT(BatchModifyClusterSnapshotsResult, PLENTH_BATCH_DELETE_CLUSTER_SNAPSHOTS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_SNAPSHOTS_RESULT_MEMBERS(X)                                   \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                 \
  X(RecordList, std::vector<Snapshot>, Snapshots, "Snapshot", PLENTH_NESTED_RECORD(Snapshot))
PLENTH_RESULT(DescribeClusterSnapshotsResult, PLENTH_DESCRIBE_CLUSTER_SNAPSHOTS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

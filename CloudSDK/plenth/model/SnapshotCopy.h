// Snapshot copy to another region, snapshot copy grants and snapshot schedules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/Cluster.h"
#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

#define PLENTH_SNAPSHOT_COPY_GRANT_MEMBERS(X)                                \
  X(String, std::string, SnapshotCopyGrantName, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, KeyvoKeyId, nullptr, PLENTH_NESTED_NONE)            \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(SnapshotCopyGrant, PLENTH_SNAPSHOT_COPY_GRANT_MEMBERS)

#define PLENTH_CLUSTER_ASSOCIATED_TO_SCHEDULE_MEMBERS(X)                                              \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                              \
  X(Enum, ScheduleState, ScheduleAssociationState, nullptr, PLENTH_NESTED_ENUM(SCHEDULE_STATE_NAMES))
PLENTH_RECORD(ClusterAssociatedToSchedule, PLENTH_CLUSTER_ASSOCIATED_TO_SCHEDULE_MEMBERS)

#define PLENTH_SNAPSHOT_SCHEDULE_MEMBERS(X)                                                                  \
  X(StringList, std::vector<std::string>, ScheduleDefinitions, "ScheduleDefinition", PLENTH_NESTED_NONE)     \
  X(String, std::string, ScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)                                    \
  X(String, std::string, ScheduleDescription, nullptr, PLENTH_NESTED_NONE)                                   \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))                                    \
  X(TimestampList, std::vector<Utils::DateTime>, NextInvocations, "SnapshotTime", PLENTH_NESTED_NONE)        \
  X(Int32, int32_t, AssociatedClusterCount, nullptr, PLENTH_NESTED_NONE)                                     \
  X(RecordList, std::vector<ClusterAssociatedToSchedule>, AssociatedClusters, "ClusterAssociatedToSchedule", \
    PLENTH_NESTED_RECORD(ClusterAssociatedToSchedule))                                                       \
  X(Record, ResponseMetadata, ResponseMetadata, nullptr, PLENTH_NESTED_UNREAD_RECORD(ResponseMetadata))
PLENTH_RECORD(SnapshotSchedule, PLENTH_SNAPSHOT_SCHEDULE_MEMBERS)

#define PLENTH_ENABLE_SNAPSHOT_COPY_REQUEST_MEMBERS(X)                          \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, DestinationRegion, nullptr, PLENTH_NESTED_NONE)        \
  X(Int32, int32_t, RetentionPeriod, nullptr, PLENTH_NESTED_NONE)               \
  X(String, std::string, SnapshotCopyGrantName, nullptr, PLENTH_NESTED_NONE)    \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(EnableSnapshotCopyRequest, "EnableSnapshotCopy", PLENTH_ENABLE_SNAPSHOT_COPY_REQUEST_MEMBERS)

#define PLENTH_DISABLE_SNAPSHOT_COPY_REQUEST_MEMBERS(X)                  \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DisableSnapshotCopyRequest, "DisableSnapshotCopy", PLENTH_DISABLE_SNAPSHOT_COPY_REQUEST_MEMBERS)

#define PLENTH_MODIFY_SNAPSHOT_COPY_RETENTION_PERIOD_REQUEST_MEMBERS(X)  \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, RetentionPeriod, nullptr, PLENTH_NESTED_NONE)        \
  X(Bool, bool, Manual, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifySnapshotCopyRetentionPeriodRequest, "ModifySnapshotCopyRetentionPeriod",
               PLENTH_MODIFY_SNAPSHOT_COPY_RETENTION_PERIOD_REQUEST_MEMBERS)

#define PLENTH_CREATE_SNAPSHOT_COPY_GRANT_REQUEST_MEMBERS(X)                 \
  X(String, std::string, SnapshotCopyGrantName, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, KeyvoKeyId, nullptr, PLENTH_NESTED_NONE)            \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateSnapshotCopyGrantRequest, "CreateSnapshotCopyGrant",
               PLENTH_CREATE_SNAPSHOT_COPY_GRANT_REQUEST_MEMBERS)

#define PLENTH_DELETE_SNAPSHOT_COPY_GRANT_REQUEST_MEMBERS(X)                 \
  X(String, std::string, SnapshotCopyGrantName, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteSnapshotCopyGrantRequest, "DeleteSnapshotCopyGrant",
               PLENTH_DELETE_SNAPSHOT_COPY_GRANT_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_SNAPSHOT_COPY_GRANTS_REQUEST_MEMBERS(X)                    \
  X(String, std::string, SnapshotCopyGrantName, nullptr, PLENTH_NESTED_NONE)       \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeSnapshotCopyGrantsRequest, "DescribeSnapshotCopyGrants",
               PLENTH_DESCRIBE_SNAPSHOT_COPY_GRANTS_REQUEST_MEMBERS)

#define PLENTH_CREATE_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS(X)                                   \
  X(StringList, std::vector<std::string>, ScheduleDefinitions, "member", PLENTH_NESTED_NONE) \
  X(String, std::string, ScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, ScheduleDescription, nullptr, PLENTH_NESTED_NONE)                   \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))                 \
  X(Bool, bool, DryRun, nullptr, PLENTH_NESTED_NONE)                                         \
  X(Int32, int32_t, NextInvocations, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(CreateSnapshotScheduleRequest, "CreateSnapshotSchedule", PLENTH_CREATE_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS)

#define PLENTH_MODIFY_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS(X)                                   \
  X(String, std::string, ScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)                    \
  X(StringList, std::vector<std::string>, ScheduleDefinitions, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifySnapshotScheduleRequest, "ModifySnapshotSchedule", PLENTH_MODIFY_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS)

#define PLENTH_DELETE_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS(X)                \
  X(String, std::string, ScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteSnapshotScheduleRequest, "DeleteSnapshotSchedule", PLENTH_DELETE_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_SNAPSHOT_SCHEDULES_REQUEST_MEMBERS(X)                      \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)           \
  X(String, std::string, ScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)          \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE) \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeSnapshotSchedulesRequest, "DescribeSnapshotSchedules",
               PLENTH_DESCRIBE_SNAPSHOT_SCHEDULES_REQUEST_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS(X)        \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)  \
  X(String, std::string, ScheduleIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(Bool, bool, DisassociateSchedule, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyClusterSnapshotScheduleRequest, "ModifyClusterSnapshotSchedule",
               PLENTH_MODIFY_CLUSTER_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS)

#define PLENTH_ENABLE_SNAPSHOT_COPY_RESULT_MEMBERS(X)                 \
  X(Record, Cluster, Cluster, nullptr, PLENTH_NESTED_RECORD(Cluster))
PLENTH_RESULT(EnableSnapshotCopyResult, PLENTH_ENABLE_SNAPSHOT_COPY_RESULT_MEMBERS)

PLENTH_RESULT(DisableSnapshotCopyResult, PLENTH_ENABLE_SNAPSHOT_COPY_RESULT_MEMBERS)

PLENTH_RESULT(ModifySnapshotCopyRetentionPeriodResult, PLENTH_ENABLE_SNAPSHOT_COPY_RESULT_MEMBERS)

#define PLENTH_CREATE_SNAPSHOT_COPY_GRANT_RESULT_MEMBERS(X)                                         \
  X(Record, SnapshotCopyGrant, SnapshotCopyGrant, nullptr, PLENTH_NESTED_RECORD(SnapshotCopyGrant))
PLENTH_RESULT(CreateSnapshotCopyGrantResult, PLENTH_CREATE_SNAPSHOT_COPY_GRANT_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_SNAPSHOT_COPY_GRANTS_RESULT_MEMBERS(X)                           \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                            \
  X(RecordList, std::vector<SnapshotCopyGrant>, SnapshotCopyGrants, "SnapshotCopyGrant", \
    PLENTH_NESTED_RECORD(SnapshotCopyGrant))
PLENTH_RESULT(DescribeSnapshotCopyGrantsResult, PLENTH_DESCRIBE_SNAPSHOT_COPY_GRANTS_RESULT_MEMBERS)

#define PLENTH_CREATE_SNAPSHOT_SCHEDULE_RESULT_MEMBERS(X)                                                    \
  X(StringList, std::vector<std::string>, ScheduleDefinitions, "ScheduleDefinition", PLENTH_NESTED_NONE)     \
  X(String, std::string, ScheduleIdentifier, nullptr, PLENTH_NESTED_NONE)                                    \
  X(String, std::string, ScheduleDescription, nullptr, PLENTH_NESTED_NONE)                                   \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))                                    \
  X(TimestampList, std::vector<Utils::DateTime>, NextInvocations, "SnapshotTime", PLENTH_NESTED_NONE)        \
  X(Int32, int32_t, AssociatedClusterCount, nullptr, PLENTH_NESTED_NONE)                                     \
  X(RecordList, std::vector<ClusterAssociatedToSchedule>, AssociatedClusters, "ClusterAssociatedToSchedule", \
    PLENTH_NESTED_RECORD(ClusterAssociatedToSchedule))
PLENTH_RESULT(CreateSnapshotScheduleResult, PLENTH_CREATE_SNAPSHOT_SCHEDULE_RESULT_MEMBERS)

PLENTH_RESULT(ModifySnapshotScheduleResult, PLENTH_CREATE_SNAPSHOT_SCHEDULE_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_SNAPSHOT_SCHEDULES_RESULT_MEMBERS(X)                          \
  X(RecordList, std::vector<SnapshotSchedule>, SnapshotSchedules, "SnapshotSchedule", \
    PLENTH_NESTED_RECORD(SnapshotSchedule))                                           \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeSnapshotSchedulesResult, PLENTH_DESCRIBE_SNAPSHOT_SCHEDULES_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

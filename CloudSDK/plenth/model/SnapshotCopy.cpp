#include "plenth/model/SnapshotCopy.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

PLENTH_RECORD_IMPL(SnapshotCopyGrant, PLENTH_SNAPSHOT_COPY_GRANT_MEMBERS)
PLENTH_RECORD_IMPL(ClusterAssociatedToSchedule, PLENTH_CLUSTER_ASSOCIATED_TO_SCHEDULE_MEMBERS)
PLENTH_RECORD_IMPL(SnapshotSchedule, PLENTH_SNAPSHOT_SCHEDULE_MEMBERS)
PLENTH_REQUEST_IMPL(EnableSnapshotCopyRequest, "EnableSnapshotCopy", PLENTH_ENABLE_SNAPSHOT_COPY_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DisableSnapshotCopyRequest, "DisableSnapshotCopy", PLENTH_DISABLE_SNAPSHOT_COPY_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifySnapshotCopyRetentionPeriodRequest, "ModifySnapshotCopyRetentionPeriod",
                    PLENTH_MODIFY_SNAPSHOT_COPY_RETENTION_PERIOD_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(CreateSnapshotCopyGrantRequest, "CreateSnapshotCopyGrant",
                    PLENTH_CREATE_SNAPSHOT_COPY_GRANT_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteSnapshotCopyGrantRequest, "DeleteSnapshotCopyGrant",
                    PLENTH_DELETE_SNAPSHOT_COPY_GRANT_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeSnapshotCopyGrantsRequest, "DescribeSnapshotCopyGrants",
                    PLENTH_DESCRIBE_SNAPSHOT_COPY_GRANTS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(CreateSnapshotScheduleRequest, "CreateSnapshotSchedule",
                    PLENTH_CREATE_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifySnapshotScheduleRequest, "ModifySnapshotSchedule",
                    PLENTH_MODIFY_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteSnapshotScheduleRequest, "DeleteSnapshotSchedule",
                    PLENTH_DELETE_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeSnapshotSchedulesRequest, "DescribeSnapshotSchedules",
                    PLENTH_DESCRIBE_SNAPSHOT_SCHEDULES_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyClusterSnapshotScheduleRequest, "ModifyClusterSnapshotSchedule",
                    PLENTH_MODIFY_CLUSTER_SNAPSHOT_SCHEDULE_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(EnableSnapshotCopyResult, PLENTH_ENABLE_SNAPSHOT_COPY_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DisableSnapshotCopyResult, PLENTH_ENABLE_SNAPSHOT_COPY_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifySnapshotCopyRetentionPeriodResult, PLENTH_ENABLE_SNAPSHOT_COPY_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(CreateSnapshotCopyGrantResult, PLENTH_CREATE_SNAPSHOT_COPY_GRANT_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeSnapshotCopyGrantsResult, PLENTH_DESCRIBE_SNAPSHOT_COPY_GRANTS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(CreateSnapshotScheduleResult, PLENTH_CREATE_SNAPSHOT_SCHEDULE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifySnapshotScheduleResult, PLENTH_CREATE_SNAPSHOT_SCHEDULE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeSnapshotSchedulesResult, PLENTH_DESCRIBE_SNAPSHOT_SCHEDULES_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

/*
 * Holds the name table of the table restore states and expands the member lists of the header into
 * the code of the status record, the two requests and the two results. Each list macro also feeds
 * the declaration in the header, so a member is added or removed there and both sides follow.
 */
#include "plenth/model/TableRestore.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const TABLE_RESTORE_STATUS_TYPE[] = {"PENDING", "IN_PROGRESS", "SUCCEEDED", "FAILED", "CANCELED"};
// Parallel to the names above: the hash at an index belongs to the name at that index, so both
// arrays change together.
const int32_t TABLE_RESTORE_STATUS_TYPE_HASHES[] = {NameHash("PENDING"), NameHash("IN_PROGRESS"), NameHash("SUCCEEDED"),
                                                    NameHash("FAILED"), NameHash("CANCELED")};
}  // namespace

// The 5 is the length of both arrays and must grow with them.
const EnumInfo TABLE_RESTORE_STATUS_TYPE_NAMES = {TABLE_RESTORE_STATUS_TYPE, TABLE_RESTORE_STATUS_TYPE_HASHES, 5};

PLENTH_ENUM_MAPPER(TableRestoreStatusType, TABLE_RESTORE_STATUS_TYPE_NAMES)

PLENTH_RECORD_IMPL(TableRestoreStatus, PLENTH_TABLE_RESTORE_STATUS_MEMBERS)
PLENTH_REQUEST_IMPL(RestoreTableFromClusterSnapshotRequest, "RestoreTableFromClusterSnapshot",
                    PLENTH_RESTORE_TABLE_FROM_CLUSTER_SNAPSHOT_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeTableRestoreStatusRequest, "DescribeTableRestoreStatus",
                    PLENTH_DESCRIBE_TABLE_RESTORE_STATUS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(RestoreTableFromClusterSnapshotResult, PLENTH_RESTORE_TABLE_FROM_CLUSTER_SNAPSHOT_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeTableRestoreStatusResult, PLENTH_DESCRIBE_TABLE_RESTORE_STATUS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

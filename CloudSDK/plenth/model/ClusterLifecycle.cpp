#include "plenth/model/ClusterLifecycle.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

PLENTH_REQUEST_IMPL(CreateClusterRequest, "CreateCluster", PLENTH_CREATE_CLUSTER_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyClusterRequest, "ModifyCluster", PLENTH_MODIFY_CLUSTER_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(RestoreFromClusterSnapshotRequest, "RestoreFromClusterSnapshot",
                    PLENTH_RESTORE_FROM_CLUSTER_SNAPSHOT_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteClusterRequest, "DeleteCluster", PLENTH_DELETE_CLUSTER_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(CreateClusterResult, PLENTH_CREATE_CLUSTER_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifyClusterResult, PLENTH_CREATE_CLUSTER_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(RestoreFromClusterSnapshotResult, PLENTH_CREATE_CLUSTER_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DeleteClusterResult, PLENTH_CREATE_CLUSTER_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

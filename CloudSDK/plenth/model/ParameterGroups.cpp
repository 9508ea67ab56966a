#include "plenth/model/ParameterGroups.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const PARAMETER_APPLY_TYPE[] = {"static", "dynamic"};
const int32_t PARAMETER_APPLY_TYPE_HASHES[] = {NameHash("static"), NameHash("dynamic")};
}  // namespace

const EnumInfo PARAMETER_APPLY_TYPE_NAMES = {PARAMETER_APPLY_TYPE, PARAMETER_APPLY_TYPE_HASHES, 2};

PLENTH_ENUM_MAPPER(ParameterApplyType, PARAMETER_APPLY_TYPE_NAMES)

PLENTH_RECORD_IMPL(Parameter, PLENTH_PARAMETER_MEMBERS)
PLENTH_RECORD_IMPL(ClusterParameterGroup, PLENTH_CLUSTER_PARAMETER_GROUP_MEMBERS)
PLENTH_RECORD_IMPL(DefaultClusterParameters, PLENTH_DEFAULT_CLUSTER_PARAMETERS_MEMBERS)
PLENTH_REQUEST_IMPL(CreateClusterParameterGroupRequest, "CreateClusterParameterGroup",
                    PLENTH_CREATE_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteClusterParameterGroupRequest, "DeleteClusterParameterGroup",
                    PLENTH_DELETE_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeClusterParameterGroupsRequest, "DescribeClusterParameterGroups",
                    PLENTH_DESCRIBE_CLUSTER_PARAMETER_GROUPS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyClusterParameterGroupRequest, "ModifyClusterParameterGroup",
                    PLENTH_MODIFY_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ResetClusterParameterGroupRequest, "ResetClusterParameterGroup",
                    PLENTH_RESET_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeClusterParametersRequest, "DescribeClusterParameters",
                    PLENTH_DESCRIBE_CLUSTER_PARAMETERS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeDefaultClusterParametersRequest, "DescribeDefaultClusterParameters",
                    PLENTH_DESCRIBE_DEFAULT_CLUSTER_PARAMETERS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(CreateClusterParameterGroupResult, PLENTH_CREATE_CLUSTER_PARAMETER_GROUP_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeClusterParameterGroupsResult, PLENTH_DESCRIBE_CLUSTER_PARAMETER_GROUPS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifyClusterParameterGroupResult, PLENTH_MODIFY_CLUSTER_PARAMETER_GROUP_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ResetClusterParameterGroupResult, PLENTH_MODIFY_CLUSTER_PARAMETER_GROUP_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeClusterParametersResult, PLENTH_DESCRIBE_CLUSTER_PARAMETERS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeDefaultClusterParametersResult, PLENTH_DESCRIBE_DEFAULT_CLUSTER_PARAMETERS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

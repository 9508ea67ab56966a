/*
 * Supplies the source-file half of the security group and subnet group model. It has no name
 * tables or mappers, since none of the member lists in the header has an Enum row; it pairs type
 * names with the lists declared there.
 */
#include "plenth/model/SecurityGroups.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

// The type, list and, for requests, the action string must agree with the matching declaration in
// the header: the action is written in both places, so a rename touches both. Several lists are
// used more than once. Authorize and revoke share a request list, and their results share a list
// with CreateClusterSecurityGroupResult, which therefore has the AUTHORIZE list on its line. The
// create and modify subnet group results also share one list, while their requests do not.
PLENTH_RECORD_IMPL(NodexSecurityGroup, PLENTH_NODEX_SECURITY_GROUP_MEMBERS)
PLENTH_RECORD_IMPL(IPRange, PLENTH_IP_RANGE_MEMBERS)
PLENTH_RECORD_IMPL(ClusterSecurityGroup, PLENTH_CLUSTER_SECURITY_GROUP_MEMBERS)
PLENTH_RECORD_IMPL(Subnet, PLENTH_SUBNET_MEMBERS)
PLENTH_RECORD_IMPL(ClusterSubnetGroup, PLENTH_CLUSTER_SUBNET_GROUP_MEMBERS)
PLENTH_REQUEST_IMPL(AuthorizeClusterSecurityGroupIngressRequest, "AuthorizeClusterSecurityGroupIngress",
                    PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(RevokeClusterSecurityGroupIngressRequest, "RevokeClusterSecurityGroupIngress",
                    PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(CreateClusterSecurityGroupRequest, "CreateClusterSecurityGroup",
                    PLENTH_CREATE_CLUSTER_SECURITY_GROUP_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteClusterSecurityGroupRequest, "DeleteClusterSecurityGroup",
                    PLENTH_DELETE_CLUSTER_SECURITY_GROUP_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeClusterSecurityGroupsRequest, "DescribeClusterSecurityGroups",
                    PLENTH_DESCRIBE_CLUSTER_SECURITY_GROUPS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(CreateClusterSubnetGroupRequest, "CreateClusterSubnetGroup",
                    PLENTH_CREATE_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteClusterSubnetGroupRequest, "DeleteClusterSubnetGroup",
                    PLENTH_DELETE_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeClusterSubnetGroupsRequest, "DescribeClusterSubnetGroups",
                    PLENTH_DESCRIBE_CLUSTER_SUBNET_GROUPS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyClusterSubnetGroupRequest, "ModifyClusterSubnetGroup",
                    PLENTH_MODIFY_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(AuthorizeClusterSecurityGroupIngressResult,
                   PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(RevokeClusterSecurityGroupIngressResult,
                   PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(CreateClusterSecurityGroupResult, PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeClusterSecurityGroupsResult, PLENTH_DESCRIBE_CLUSTER_SECURITY_GROUPS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(CreateClusterSubnetGroupResult, PLENTH_CREATE_CLUSTER_SUBNET_GROUP_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifyClusterSubnetGroupResult, PLENTH_CREATE_CLUSTER_SUBNET_GROUP_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeClusterSubnetGroupsResult, PLENTH_DESCRIBE_CLUSTER_SUBNET_GROUPS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

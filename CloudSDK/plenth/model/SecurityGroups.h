// Cluster security groups with their ingress rules, and cluster subnet groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ClusterVersions.h"
#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

// Models two families of calls, one for cluster security groups with their ingress entries and one
// for cluster subnet groups. NodexSecurityGroup and IPRange are nested as lists in
// ClusterSecurityGroup, and Subnet in ClusterSubnetGroup. Calls that create or change a group
// carry the whole group back in their result, and the describe results carry a vector of groups
// with a Marker. The delete requests have no result type in this header. Tag and AvailabilityZone
// are used in rows but come from the included headers.
#define PLENTH_NODEX_SECURITY_GROUP_MEMBERS(X)                                   \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, NodexSecurityGroupName, nullptr, PLENTH_NESTED_NONE)    \
  X(String, std::string, NodexSecurityGroupOwnerId, nullptr, PLENTH_NESTED_NONE) \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
// Stands before ClusterSecurityGroup, whose row holds a vector of it. The ingress request list
// names an address range through CIDRIP and a security group through NodexSecurityGroupName and
// NodexSecurityGroupOwnerId, the same names that IPRange and this record use. Authorize and revoke
// share that list, so they cannot drift apart. ModifyClusterSubnetGroupRequest has the rows of the
// create request except Tags, which is why it keeps its own list. In the subnet calls, requests
// send SubnetIds as plain strings, whereas ClusterSubnetGroup returns full Subnet records with
// zone and status.
PLENTH_RECORD(NodexSecurityGroup, PLENTH_NODEX_SECURITY_GROUP_MEMBERS)

#define PLENTH_IP_RANGE_MEMBERS(X)                                        \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)             \
  X(String, std::string, CIDRIP, nullptr, PLENTH_NESTED_NONE)             \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(IPRange, PLENTH_IP_RANGE_MEMBERS)

#define PLENTH_CLUSTER_SECURITY_GROUP_MEMBERS(X)                                            \
  X(String, std::string, ClusterSecurityGroupName, nullptr, PLENTH_NESTED_NONE)             \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)                          \
  X(RecordList, std::vector<NodexSecurityGroup>, NodexSecurityGroups, "NodexSecurityGroup", \
    PLENTH_NESTED_RECORD(NodexSecurityGroup))                                               \
  X(RecordList, std::vector<IPRange>, IPRanges, "IPRange", PLENTH_NESTED_RECORD(IPRange))   \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(ClusterSecurityGroup, PLENTH_CLUSTER_SECURITY_GROUP_MEMBERS)

#define PLENTH_SUBNET_MEMBERS(X)                                                                       \
  X(String, std::string, SubnetIdentifier, nullptr, PLENTH_NESTED_NONE)                                \
  X(Record, AvailabilityZone, SubnetAvailabilityZone, nullptr, PLENTH_NESTED_RECORD(AvailabilityZone)) \
  X(String, std::string, SubnetStatus, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(Subnet, PLENTH_SUBNET_MEMBERS)

#define PLENTH_CLUSTER_SUBNET_GROUP_MEMBERS(X)                                        \
  X(String, std::string, ClusterSubnetGroupName, nullptr, PLENTH_NESTED_NONE)         \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, VpcId, nullptr, PLENTH_NESTED_NONE)                          \
  X(String, std::string, SubnetGroupStatus, nullptr, PLENTH_NESTED_NONE)              \
  X(RecordList, std::vector<Subnet>, Subnets, "Subnet", PLENTH_NESTED_RECORD(Subnet)) \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(ClusterSubnetGroup, PLENTH_CLUSTER_SUBNET_GROUP_MEMBERS)

#define PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_REQUEST_MEMBERS(X)       \
  X(String, std::string, ClusterSecurityGroupName, nullptr, PLENTH_NESTED_NONE)  \
  X(String, std::string, CIDRIP, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, NodexSecurityGroupName, nullptr, PLENTH_NESTED_NONE)    \
  X(String, std::string, NodexSecurityGroupOwnerId, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(AuthorizeClusterSecurityGroupIngressRequest, "AuthorizeClusterSecurityGroupIngress",
               PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_REQUEST_MEMBERS)

PLENTH_REQUEST(RevokeClusterSecurityGroupIngressRequest, "RevokeClusterSecurityGroupIngress",
               PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_REQUEST_MEMBERS)

#define PLENTH_CREATE_CLUSTER_SECURITY_GROUP_REQUEST_MEMBERS(X)                 \
  X(String, std::string, ClusterSecurityGroupName, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)              \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateClusterSecurityGroupRequest, "CreateClusterSecurityGroup",
               PLENTH_CREATE_CLUSTER_SECURITY_GROUP_REQUEST_MEMBERS)

#define PLENTH_DELETE_CLUSTER_SECURITY_GROUP_REQUEST_MEMBERS(X)                 \
  X(String, std::string, ClusterSecurityGroupName, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteClusterSecurityGroupRequest, "DeleteClusterSecurityGroup",
               PLENTH_DELETE_CLUSTER_SECURITY_GROUP_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_SECURITY_GROUPS_REQUEST_MEMBERS(X)                 \
  X(String, std::string, ClusterSecurityGroupName, nullptr, PLENTH_NESTED_NONE)    \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeClusterSecurityGroupsRequest, "DescribeClusterSecurityGroups",
               PLENTH_DESCRIBE_CLUSTER_SECURITY_GROUPS_REQUEST_MEMBERS)

#define PLENTH_CREATE_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS(X)                      \
  X(String, std::string, ClusterSubnetGroupName, nullptr, PLENTH_NESTED_NONE)      \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)                 \
  X(StringList, std::vector<std::string>, SubnetIds, "member", PLENTH_NESTED_NONE) \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateClusterSubnetGroupRequest, "CreateClusterSubnetGroup",
               PLENTH_CREATE_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS)

#define PLENTH_DELETE_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS(X)                 \
  X(String, std::string, ClusterSubnetGroupName, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteClusterSubnetGroupRequest, "DeleteClusterSubnetGroup",
               PLENTH_DELETE_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_SUBNET_GROUPS_REQUEST_MEMBERS(X)                   \
  X(String, std::string, ClusterSubnetGroupName, nullptr, PLENTH_NESTED_NONE)      \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeClusterSubnetGroupsRequest, "DescribeClusterSubnetGroups",
               PLENTH_DESCRIBE_CLUSTER_SUBNET_GROUPS_REQUEST_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS(X)                      \
  X(String, std::string, ClusterSubnetGroupName, nullptr, PLENTH_NESTED_NONE)      \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)                 \
  X(StringList, std::vector<std::string>, SubnetIds, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyClusterSubnetGroupRequest, "ModifyClusterSubnetGroup",
               PLENTH_MODIFY_CLUSTER_SUBNET_GROUP_REQUEST_MEMBERS)

#define PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_RESULT_MEMBERS(X)                                    \
  X(Record, ClusterSecurityGroup, ClusterSecurityGroup, nullptr, PLENTH_NESTED_RECORD(ClusterSecurityGroup))
PLENTH_RESULT(AuthorizeClusterSecurityGroupIngressResult,
              PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_RESULT_MEMBERS)

PLENTH_RESULT(RevokeClusterSecurityGroupIngressResult, PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_RESULT_MEMBERS)

PLENTH_RESULT(CreateClusterSecurityGroupResult, PLENTH_AUTHORIZE_CLUSTER_SECURITY_GROUP_INGRESS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_SECURITY_GROUPS_RESULT_MEMBERS(X)                                 \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                     \
  X(RecordList, std::vector<ClusterSecurityGroup>, ClusterSecurityGroups, "ClusterSecurityGroup", \
    PLENTH_NESTED_RECORD(ClusterSecurityGroup))
PLENTH_RESULT(DescribeClusterSecurityGroupsResult, PLENTH_DESCRIBE_CLUSTER_SECURITY_GROUPS_RESULT_MEMBERS)

#define PLENTH_CREATE_CLUSTER_SUBNET_GROUP_RESULT_MEMBERS(X)                                           \
  X(Record, ClusterSubnetGroup, ClusterSubnetGroup, nullptr, PLENTH_NESTED_RECORD(ClusterSubnetGroup))
PLENTH_RESULT(CreateClusterSubnetGroupResult, PLENTH_CREATE_CLUSTER_SUBNET_GROUP_RESULT_MEMBERS)

PLENTH_RESULT(ModifyClusterSubnetGroupResult, PLENTH_CREATE_CLUSTER_SUBNET_GROUP_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_SUBNET_GROUPS_RESULT_MEMBERS(X)                             \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                               \
  X(RecordList, std::vector<ClusterSubnetGroup>, ClusterSubnetGroups, "ClusterSubnetGroup", \
    PLENTH_NESTED_RECORD(ClusterSubnetGroup))
PLENTH_RESULT(DescribeClusterSubnetGroupsResult, PLENTH_DESCRIBE_CLUSTER_SUBNET_GROUPS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// The parts of a cluster description: endpoint, network interfaces, nodes,
// parameter-group status, memberships, roles and HSM and copy status.
#pragma once

#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

#define PLENTH_NETWORK_INTERFACE_MEMBERS(X)                                  \
  X(String, std::string, NetworkInterfaceId, nullptr, PLENTH_NESTED_NONE)    \
  X(String, std::string, SubnetId, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, PrivateIpAddress, nullptr, PLENTH_NESTED_NONE)      \
  X(String, std::string, AvailabilityZone, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(NetworkInterface, PLENTH_NETWORK_INTERFACE_MEMBERS)

#define PLENTH_VPC_ENDPOINT_MEMBERS(X)                                 \
  X(String, std::string, VpcEndpointId, nullptr, PLENTH_NESTED_NONE)   \
  X(String, std::string, VpcId, nullptr, PLENTH_NESTED_NONE)           \
  X(RecordList, std::vector<NetworkInterface>, NetworkInterfaces, "NetworkInterface", PLENTH_NESTED_RECORD(NetworkInterface))
PLENTH_RECORD(VpcEndpoint, PLENTH_VPC_ENDPOINT_MEMBERS)

#define PLENTH_ENDPOINT_MEMBERS(X)                               \
  X(String, std::string, Address, nullptr, PLENTH_NESTED_NONE)   \
  X(Int32, int32_t, Port, nullptr, PLENTH_NESTED_NONE)           \
  X(RecordList, std::vector<VpcEndpoint>, VpcEndpoints, "VpcEndpoint", PLENTH_NESTED_RECORD(VpcEndpoint))
PLENTH_RECORD(Endpoint, PLENTH_ENDPOINT_MEMBERS)

#define PLENTH_CLUSTER_NODE_MEMBERS(X)                                   \
  X(String, std::string, NodeRole, nullptr, PLENTH_NESTED_NONE)          \
  X(String, std::string, PrivateIPAddress, nullptr, PLENTH_NESTED_NONE)  \
  X(String, std::string, PublicIPAddress, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ClusterNode, PLENTH_CLUSTER_NODE_MEMBERS)

#define PLENTH_CLUSTER_PARAMETER_STATUS_MEMBERS(X)                                     \
  X(String, std::string, ParameterName, nullptr, PLENTH_NESTED_NONE)                   \
  X(String, std::string, ParameterApplyStatus, nullptr, PLENTH_NESTED_NONE)            \
  X(String, std::string, ParameterApplyErrorDescription, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ClusterParameterStatus, PLENTH_CLUSTER_PARAMETER_STATUS_MEMBERS)

#define PLENTH_CLUSTER_PARAMETER_GROUP_STATUS_MEMBERS(X)                        \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE)       \
  X(String, std::string, ParameterApplyStatus, nullptr, PLENTH_NESTED_NONE)     \
  X(RecordList, std::vector<ClusterParameterStatus>, ClusterParameterStatusList, "member", \
    PLENTH_NESTED_RECORD(ClusterParameterStatus))
PLENTH_RECORD(ClusterParameterGroupStatus, PLENTH_CLUSTER_PARAMETER_GROUP_STATUS_MEMBERS)

#define PLENTH_CLUSTER_SECURITY_GROUP_MEMBERSHIP_MEMBERS(X)                         \
  X(String, std::string, ClusterSecurityGroupName, nullptr, PLENTH_NESTED_NONE)     \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ClusterSecurityGroupMembership, PLENTH_CLUSTER_SECURITY_GROUP_MEMBERSHIP_MEMBERS)

#define PLENTH_VPC_SECURITY_GROUP_MEMBERSHIP_MEMBERS(X)                       \
  X(String, std::string, VpcSecurityGroupId, nullptr, PLENTH_NESTED_NONE)     \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(VpcSecurityGroupMembership, PLENTH_VPC_SECURITY_GROUP_MEMBERSHIP_MEMBERS)

#define PLENTH_CLUSTER_IAM_ROLE_MEMBERS(X)                               \
  X(String, std::string, IamRoleQrn, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, ApplyStatus, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ClusterIamRole, PLENTH_CLUSTER_IAM_ROLE_MEMBERS)

#define PLENTH_ELASTIC_IP_STATUS_MEMBERS(X)                              \
  X(String, std::string, ElasticIp, nullptr, PLENTH_NESTED_NONE)         \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ElasticIpStatus, PLENTH_ELASTIC_IP_STATUS_MEMBERS)

#define PLENTH_HSM_STATUS_MEMBERS(X)                                                  \
  X(String, std::string, HsmClientCertificateIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, HsmConfigurationIdentifier, nullptr, PLENTH_NESTED_NONE)     \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(HsmStatus, PLENTH_HSM_STATUS_MEMBERS)

#define PLENTH_CLUSTER_SNAPSHOT_COPY_STATUS_MEMBERS(X)                           \
  X(String, std::string, DestinationRegion, nullptr, PLENTH_NESTED_NONE)         \
  X(Int64, int64_t, RetentionPeriod, nullptr, PLENTH_NESTED_NONE)                \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE)  \
  X(String, std::string, SnapshotCopyGrantName, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ClusterSnapshotCopyStatus, PLENTH_CLUSTER_SNAPSHOT_COPY_STATUS_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

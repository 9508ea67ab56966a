// Named cluster endpoints and the authorisations to reach a cluster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ClusterStatus.h"
#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

enum class AuthorizationStatus : int32_t { NOT_SET, Authorized, Revoking };
extern const EnumInfo AUTHORIZATION_STATUS_NAMES;
namespace AuthorizationStatusMapper {
AuthorizationStatus GetAuthorizationStatusForName(const std::string& name);
std::string GetNameForAuthorizationStatus(AuthorizationStatus value);
}  // namespace AuthorizationStatusMapper

#define PLENTH_ENDPOINT_ACCESS_MEMBERS(X)                                                               \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                \
  X(String, std::string, ResourceOwner, nullptr, PLENTH_NESTED_NONE)                                    \
  X(String, std::string, SubnetGroupName, nullptr, PLENTH_NESTED_NONE)                                  \
  X(String, std::string, EndpointStatus, nullptr, PLENTH_NESTED_NONE)                                   \
  X(String, std::string, EndpointName, nullptr, PLENTH_NESTED_NONE)                                     \
  X(Timestamp, Utils::DateTime, EndpointCreateTime, nullptr, PLENTH_NESTED_NONE)                        \
  X(Int32, int32_t, Port, nullptr, PLENTH_NESTED_NONE)                                                  \
  X(String, std::string, Address, nullptr, PLENTH_NESTED_NONE)                                          \
  X(RecordList, std::vector<VpcSecurityGroupMembership>, VpcSecurityGroups, "VpcSecurityGroup",         \
    PLENTH_NESTED_RECORD(VpcSecurityGroupMembership))                                                   \
  X(Record, VpcEndpoint, VpcEndpoint, nullptr, PLENTH_NESTED_RECORD(VpcEndpoint))                       \
  X(Record, ResponseMetadata, ResponseMetadata, nullptr, PLENTH_NESTED_UNREAD_RECORD(ResponseMetadata))
PLENTH_RECORD(EndpointAccess, PLENTH_ENDPOINT_ACCESS_MEMBERS)

#define PLENTH_ENDPOINT_AUTHORIZATION_MEMBERS(X)                                                        \
  X(String, std::string, Grantor, nullptr, PLENTH_NESTED_NONE)                                          \
  X(String, std::string, Grantee, nullptr, PLENTH_NESTED_NONE)                                          \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                \
  X(Timestamp, Utils::DateTime, AuthorizeTime, nullptr, PLENTH_NESTED_NONE)                             \
  X(String, std::string, ClusterStatus, nullptr, PLENTH_NESTED_NONE)                                    \
  X(Enum, AuthorizationStatus, Status, nullptr, PLENTH_NESTED_ENUM(AUTHORIZATION_STATUS_NAMES))         \
  X(Bool, bool, AllowedAllVPCs, nullptr, PLENTH_NESTED_NONE)                                            \
  X(StringList, std::vector<std::string>, AllowedVPCs, "VpcIdentifier", PLENTH_NESTED_NONE)             \
  X(Int32, int32_t, EndpointCount, nullptr, PLENTH_NESTED_NONE)                                         \
  X(Record, ResponseMetadata, ResponseMetadata, nullptr, PLENTH_NESTED_UNREAD_RECORD(ResponseMetadata))
PLENTH_RECORD(EndpointAuthorization, PLENTH_ENDPOINT_AUTHORIZATION_MEMBERS)

#define PLENTH_CREATE_ENDPOINT_ACCESS_REQUEST_MEMBERS(X)                                     \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                     \
  X(String, std::string, ResourceOwner, nullptr, PLENTH_NESTED_NONE)                         \
  X(String, std::string, EndpointName, nullptr, PLENTH_NESTED_NONE)                          \
  X(String, std::string, SubnetGroupName, nullptr, PLENTH_NESTED_NONE)                       \
  X(StringList, std::vector<std::string>, VpcSecurityGroupIds, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(CreateEndpointAccessRequest, "CreateEndpointAccess", PLENTH_CREATE_ENDPOINT_ACCESS_REQUEST_MEMBERS)

#define PLENTH_MODIFY_ENDPOINT_ACCESS_REQUEST_MEMBERS(X)                                     \
  X(String, std::string, EndpointName, nullptr, PLENTH_NESTED_NONE)                          \
  X(StringList, std::vector<std::string>, VpcSecurityGroupIds, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(ModifyEndpointAccessRequest, "ModifyEndpointAccess", PLENTH_MODIFY_ENDPOINT_ACCESS_REQUEST_MEMBERS)

#define PLENTH_DELETE_ENDPOINT_ACCESS_REQUEST_MEMBERS(X)            \
  X(String, std::string, EndpointName, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteEndpointAccessRequest, "DeleteEndpointAccess", PLENTH_DELETE_ENDPOINT_ACCESS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_ENDPOINT_ACCESS_REQUEST_MEMBERS(X)               \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, ResourceOwner, nullptr, PLENTH_NESTED_NONE)     \
  X(String, std::string, EndpointName, nullptr, PLENTH_NESTED_NONE)      \
  X(String, std::string, VpcId, nullptr, PLENTH_NESTED_NONE)             \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)             \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeEndpointAccessRequest, "DescribeEndpointAccess", PLENTH_DESCRIBE_ENDPOINT_ACCESS_REQUEST_MEMBERS)

#define PLENTH_AUTHORIZE_ENDPOINT_ACCESS_REQUEST_MEMBERS(X)                     \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, Account, nullptr, PLENTH_NESTED_NONE)                  \
  X(StringList, std::vector<std::string>, VpcIds, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(AuthorizeEndpointAccessRequest, "AuthorizeEndpointAccess",
               PLENTH_AUTHORIZE_ENDPOINT_ACCESS_REQUEST_MEMBERS)

#define PLENTH_REVOKE_ENDPOINT_ACCESS_REQUEST_MEMBERS(X)                        \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, Account, nullptr, PLENTH_NESTED_NONE)                  \
  X(StringList, std::vector<std::string>, VpcIds, "member", PLENTH_NESTED_NONE) \
  X(Bool, bool, Force, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(RevokeEndpointAccessRequest, "RevokeEndpointAccess", PLENTH_REVOKE_ENDPOINT_ACCESS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_ENDPOINT_AUTHORIZATION_REQUEST_MEMBERS(X)        \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, Account, nullptr, PLENTH_NESTED_NONE)           \
  X(Bool, bool, Grantee, nullptr, PLENTH_NESTED_NONE)                    \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)             \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeEndpointAuthorizationRequest, "DescribeEndpointAuthorization",
               PLENTH_DESCRIBE_ENDPOINT_AUTHORIZATION_REQUEST_MEMBERS)

#define PLENTH_CREATE_ENDPOINT_ACCESS_RESULT_MEMBERS(X)                                         \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                        \
  X(String, std::string, ResourceOwner, nullptr, PLENTH_NESTED_NONE)                            \
  X(String, std::string, SubnetGroupName, nullptr, PLENTH_NESTED_NONE)                          \
  X(String, std::string, EndpointStatus, nullptr, PLENTH_NESTED_NONE)                           \
  X(String, std::string, EndpointName, nullptr, PLENTH_NESTED_NONE)                             \
  X(Timestamp, Utils::DateTime, EndpointCreateTime, nullptr, PLENTH_NESTED_NONE)                \
  X(Int32, int32_t, Port, nullptr, PLENTH_NESTED_NONE)                                          \
  X(String, std::string, Address, nullptr, PLENTH_NESTED_NONE)                                  \
  X(RecordList, std::vector<VpcSecurityGroupMembership>, VpcSecurityGroups, "VpcSecurityGroup", \
    PLENTH_NESTED_RECORD(VpcSecurityGroupMembership))                                           \
  X(Record, VpcEndpoint, VpcEndpoint, nullptr, PLENTH_NESTED_RECORD(VpcEndpoint))
PLENTH_RESULT(CreateEndpointAccessResult, PLENTH_CREATE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT(ModifyEndpointAccessResult, PLENTH_CREATE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT(DeleteEndpointAccessResult, PLENTH_CREATE_ENDPOINT_ACCESS_RESULT_MEMBERS)

#define PLENTH_AUTHORIZE_ENDPOINT_ACCESS_RESULT_MEMBERS(X)                                      \
  X(String, std::string, Grantor, nullptr, PLENTH_NESTED_NONE)                                  \
  X(String, std::string, Grantee, nullptr, PLENTH_NESTED_NONE)                                  \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                        \
  X(Timestamp, Utils::DateTime, AuthorizeTime, nullptr, PLENTH_NESTED_NONE)                     \
  X(String, std::string, ClusterStatus, nullptr, PLENTH_NESTED_NONE)                            \
  X(Enum, AuthorizationStatus, Status, nullptr, PLENTH_NESTED_ENUM(AUTHORIZATION_STATUS_NAMES)) \
  X(Bool, bool, AllowedAllVPCs, nullptr, PLENTH_NESTED_NONE)                                    \
  X(StringList, std::vector<std::string>, AllowedVPCs, "VpcIdentifier", PLENTH_NESTED_NONE)     \
  X(Int32, int32_t, EndpointCount, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(AuthorizeEndpointAccessResult, PLENTH_AUTHORIZE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT(RevokeEndpointAccessResult, PLENTH_AUTHORIZE_ENDPOINT_ACCESS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_ENDPOINT_ACCESS_RESULT_MEMBERS(X)                                                        \
  X(RecordList, std::vector<EndpointAccess>, EndpointAccessList, "member", PLENTH_NESTED_RECORD(EndpointAccess)) \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeEndpointAccessResult, PLENTH_DESCRIBE_ENDPOINT_ACCESS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_ENDPOINT_AUTHORIZATION_RESULT_MEMBERS(X)                         \
  X(RecordList, std::vector<EndpointAuthorization>, EndpointAuthorizationList, "member", \
    PLENTH_NESTED_RECORD(EndpointAuthorization))                                         \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeEndpointAuthorizationResult, PLENTH_DESCRIBE_ENDPOINT_AUTHORIZATION_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

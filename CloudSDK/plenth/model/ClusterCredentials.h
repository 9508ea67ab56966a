// Temporary database credentials and the authentication-profile operations.
#pragma once

#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

#define PLENTH_AUTHENTICATION_PROFILE_MEMBERS(X)                                   \
  X(String, std::string, AuthenticationProfileName, nullptr, PLENTH_NESTED_NONE)   \
  X(String, std::string, AuthenticationProfileContent, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(AuthenticationProfile, PLENTH_AUTHENTICATION_PROFILE_MEMBERS)

#define PLENTH_GET_CLUSTER_CREDENTIALS_REQUEST_MEMBERS(X)                       \
  X(String, std::string, DbUser, nullptr, PLENTH_NESTED_NONE)                   \
  X(String, std::string, DbName, nullptr, PLENTH_NESTED_NONE)                   \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)        \
  X(Int32, int32_t, DurationSeconds, nullptr, PLENTH_NESTED_NONE)               \
  X(Bool, bool, AutoCreate, nullptr, PLENTH_NESTED_NONE)                        \
  X(StringList, std::vector<std::string>, DbGroups, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(GetClusterCredentialsRequest, "GetClusterCredentials", PLENTH_GET_CLUSTER_CREDENTIALS_REQUEST_MEMBERS)

#define PLENTH_GET_CLUSTER_CREDENTIALS_RESULT_MEMBERS(X)         \
  X(String, std::string, DbUser, nullptr, PLENTH_NESTED_NONE)    \
  X(String, std::string, DbPassword, nullptr, PLENTH_NESTED_NONE) \
  X(Timestamp, Utils::DateTime, Expiration, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(GetClusterCredentialsResult, PLENTH_GET_CLUSTER_CREDENTIALS_RESULT_MEMBERS)

// Create and Modify share their request and result members.
#define PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS(X) PLENTH_AUTHENTICATION_PROFILE_MEMBERS(X)
#define PLENTH_PROFILE_NAME_MEMBERS(X) \
  X(String, std::string, AuthenticationProfileName, nullptr, PLENTH_NESTED_NONE)

PLENTH_REQUEST(CreateAuthenticationProfileRequest, "CreateAuthenticationProfile",
               PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS)
PLENTH_RESULT(CreateAuthenticationProfileResult, PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS)
PLENTH_REQUEST(ModifyAuthenticationProfileRequest, "ModifyAuthenticationProfile",
               PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS)
PLENTH_RESULT(ModifyAuthenticationProfileResult, PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS)
PLENTH_REQUEST(DeleteAuthenticationProfileRequest, "DeleteAuthenticationProfile", PLENTH_PROFILE_NAME_MEMBERS)
PLENTH_RESULT(DeleteAuthenticationProfileResult, PLENTH_PROFILE_NAME_MEMBERS)
PLENTH_REQUEST(DescribeAuthenticationProfilesRequest, "DescribeAuthenticationProfiles", PLENTH_PROFILE_NAME_MEMBERS)

#define PLENTH_DESCRIBE_AUTHENTICATION_PROFILES_RESULT_MEMBERS(X) \
  X(RecordList, std::vector<AuthenticationProfile>, AuthenticationProfiles, "member", PLENTH_NESTED_RECORD(AuthenticationProfile))
PLENTH_RESULT(DescribeAuthenticationProfilesResult, PLENTH_DESCRIBE_AUTHENTICATION_PROFILES_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

#include "plenth/model/ClusterCredentials.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

PLENTH_RECORD_IMPL(AuthenticationProfile, PLENTH_AUTHENTICATION_PROFILE_MEMBERS)
PLENTH_REQUEST_IMPL(GetClusterCredentialsRequest, "GetClusterCredentials",
                    PLENTH_GET_CLUSTER_CREDENTIALS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(GetClusterCredentialsResult, PLENTH_GET_CLUSTER_CREDENTIALS_RESULT_MEMBERS)
PLENTH_REQUEST_IMPL(CreateAuthenticationProfileRequest, "CreateAuthenticationProfile",
                    PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS)
PLENTH_RESULT_IMPL(CreateAuthenticationProfileResult, PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyAuthenticationProfileRequest, "ModifyAuthenticationProfile",
                    PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS)
PLENTH_RESULT_IMPL(ModifyAuthenticationProfileResult, PLENTH_PROFILE_NAME_AND_CONTENT_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteAuthenticationProfileRequest, "DeleteAuthenticationProfile", PLENTH_PROFILE_NAME_MEMBERS)
PLENTH_RESULT_IMPL(DeleteAuthenticationProfileResult, PLENTH_PROFILE_NAME_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeAuthenticationProfilesRequest, "DescribeAuthenticationProfiles",
                    PLENTH_PROFILE_NAME_MEMBERS)
PLENTH_RESULT_IMPL(DescribeAuthenticationProfilesResult, PLENTH_DESCRIBE_AUTHENTICATION_PROFILES_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

#include "plenth/model/EndpointAccess.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const AUTHORIZATION_STATUS[] = {"Authorized", "Revoking"};
const int32_t AUTHORIZATION_STATUS_HASHES[] = {NameHash("Authorized"), NameHash("Revoking")};
}  // namespace

const EnumInfo AUTHORIZATION_STATUS_NAMES = {AUTHORIZATION_STATUS, AUTHORIZATION_STATUS_HASHES, 2};

PLENTH_ENUM_MAPPER(AuthorizationStatus, AUTHORIZATION_STATUS_NAMES)

PLENTH_RECORD_IMPL(EndpointAccess, PLENTH_ENDPOINT_ACCESS_MEMBERS)
PLENTH_RECORD_IMPL(EndpointAuthorization, PLENTH_ENDPOINT_AUTHORIZATION_MEMBERS)
PLENTH_REQUEST_IMPL(CreateEndpointAccessRequest, "CreateEndpointAccess", PLENTH_CREATE_ENDPOINT_ACCESS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyEndpointAccessRequest, "ModifyEndpointAccess", PLENTH_MODIFY_ENDPOINT_ACCESS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteEndpointAccessRequest, "DeleteEndpointAccess", PLENTH_DELETE_ENDPOINT_ACCESS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeEndpointAccessRequest, "DescribeEndpointAccess",
                    PLENTH_DESCRIBE_ENDPOINT_ACCESS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(AuthorizeEndpointAccessRequest, "AuthorizeEndpointAccess",
                    PLENTH_AUTHORIZE_ENDPOINT_ACCESS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(RevokeEndpointAccessRequest, "RevokeEndpointAccess", PLENTH_REVOKE_ENDPOINT_ACCESS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeEndpointAuthorizationRequest, "DescribeEndpointAuthorization",
                    PLENTH_DESCRIBE_ENDPOINT_AUTHORIZATION_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(CreateEndpointAccessResult, PLENTH_CREATE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifyEndpointAccessResult, PLENTH_CREATE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DeleteEndpointAccessResult, PLENTH_CREATE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(AuthorizeEndpointAccessResult, PLENTH_AUTHORIZE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(RevokeEndpointAccessResult, PLENTH_AUTHORIZE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeEndpointAccessResult, PLENTH_DESCRIBE_ENDPOINT_ACCESS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeEndpointAuthorizationResult, PLENTH_DESCRIBE_ENDPOINT_AUTHORIZATION_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

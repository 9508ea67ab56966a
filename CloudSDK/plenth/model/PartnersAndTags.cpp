#include "plenth/model/PartnersAndTags.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const PARTNER_INTEGRATION_STATUS[] = {"Active", "Inactive", "RuntimeFailure", "ConnectionFailure"};
const int32_t PARTNER_INTEGRATION_STATUS_HASHES[] = {NameHash("Active"), NameHash("Inactive"),
                                                     NameHash("RuntimeFailure"), NameHash("ConnectionFailure")};
}  // namespace

const EnumInfo PARTNER_INTEGRATION_STATUS_NAMES = {PARTNER_INTEGRATION_STATUS, PARTNER_INTEGRATION_STATUS_HASHES, 4};

PLENTH_ENUM_MAPPER(PartnerIntegrationStatus, PARTNER_INTEGRATION_STATUS_NAMES)

PLENTH_RECORD_IMPL(PartnerIntegrationInfo, PLENTH_PARTNER_INTEGRATION_INFO_MEMBERS)
PLENTH_RECORD_IMPL(TaggedResource, PLENTH_TAGGED_RESOURCE_MEMBERS)
PLENTH_REQUEST_IMPL(AddPartnerRequest, "AddPartner", PLENTH_ADD_PARTNER_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeletePartnerRequest, "DeletePartner", PLENTH_ADD_PARTNER_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribePartnersRequest, "DescribePartners", PLENTH_ADD_PARTNER_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(UpdatePartnerStatusRequest, "UpdatePartnerStatus", PLENTH_UPDATE_PARTNER_STATUS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(CreateTagsRequest, "CreateTags", PLENTH_CREATE_TAGS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteTagsRequest, "DeleteTags", PLENTH_DELETE_TAGS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeTagsRequest, "DescribeTags", PLENTH_DESCRIBE_TAGS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(AddPartnerResult, PLENTH_ADD_PARTNER_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DeletePartnerResult, PLENTH_ADD_PARTNER_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(UpdatePartnerStatusResult, PLENTH_ADD_PARTNER_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribePartnersResult, PLENTH_DESCRIBE_PARTNERS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeTagsResult, PLENTH_DESCRIBE_TAGS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

#include "plenth/model/DataShares.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const DATA_SHARE_STATUS[] = {"ACTIVE",   "PENDING_AUTHORIZATION", "AUTHORIZED", "DEAUTHORIZED", "REJECTED",
                                         "AVAILABLE"};
const int32_t DATA_SHARE_STATUS_HASHES[] = {NameHash("ACTIVE"),     NameHash("PENDING_AUTHORIZATION"),
                                            NameHash("AUTHORIZED"), NameHash("DEAUTHORIZED"),
                                            NameHash("REJECTED"),   NameHash("AVAILABLE")};
const char* const DATA_SHARE_STATUS_FOR_CONSUMER[] = {"ACTIVE", "AVAILABLE"};
const int32_t DATA_SHARE_STATUS_FOR_CONSUMER_HASHES[] = {NameHash("ACTIVE"), NameHash("AVAILABLE")};
const char* const DATA_SHARE_STATUS_FOR_PRODUCER[] = {"ACTIVE", "AUTHORIZED", "PENDING_AUTHORIZATION", "DEAUTHORIZED",
                                                      "REJECTED"};
const int32_t DATA_SHARE_STATUS_FOR_PRODUCER_HASHES[] = {NameHash("ACTIVE"), NameHash("AUTHORIZED"),
                                                         NameHash("PENDING_AUTHORIZATION"), NameHash("DEAUTHORIZED"),
                                                         NameHash("REJECTED")};
}  // namespace

const EnumInfo DATA_SHARE_STATUS_NAMES = {DATA_SHARE_STATUS, DATA_SHARE_STATUS_HASHES, 6};
const EnumInfo DATA_SHARE_STATUS_FOR_CONSUMER_NAMES = {DATA_SHARE_STATUS_FOR_CONSUMER,
                                                       DATA_SHARE_STATUS_FOR_CONSUMER_HASHES, 2};
const EnumInfo DATA_SHARE_STATUS_FOR_PRODUCER_NAMES = {DATA_SHARE_STATUS_FOR_PRODUCER,
                                                       DATA_SHARE_STATUS_FOR_PRODUCER_HASHES, 5};

PLENTH_ENUM_MAPPER(DataShareStatus, DATA_SHARE_STATUS_NAMES)
PLENTH_ENUM_MAPPER(DataShareStatusForConsumer, DATA_SHARE_STATUS_FOR_CONSUMER_NAMES)
PLENTH_ENUM_MAPPER(DataShareStatusForProducer, DATA_SHARE_STATUS_FOR_PRODUCER_NAMES)

PLENTH_RECORD_IMPL(DataShareAssociation, PLENTH_DATA_SHARE_ASSOCIATION_MEMBERS)
PLENTH_RECORD_IMPL(DataShare, PLENTH_DATA_SHARE_MEMBERS)
PLENTH_REQUEST_IMPL(AuthorizeDataShareRequest, "AuthorizeDataShare", PLENTH_AUTHORIZE_DATA_SHARE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeauthorizeDataShareRequest, "DeauthorizeDataShare", PLENTH_AUTHORIZE_DATA_SHARE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(AssociateDataShareConsumerRequest, "AssociateDataShareConsumer",
                    PLENTH_ASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DisassociateDataShareConsumerRequest, "DisassociateDataShareConsumer",
                    PLENTH_DISASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(RejectDataShareRequest, "RejectDataShare", PLENTH_REJECT_DATA_SHARE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeDataSharesRequest, "DescribeDataShares", PLENTH_DESCRIBE_DATA_SHARES_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeDataSharesForConsumerRequest, "DescribeDataSharesForConsumer",
                    PLENTH_DESCRIBE_DATA_SHARES_FOR_CONSUMER_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeDataSharesForProducerRequest, "DescribeDataSharesForProducer",
                    PLENTH_DESCRIBE_DATA_SHARES_FOR_PRODUCER_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(AuthorizeDataShareResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DeauthorizeDataShareResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(AssociateDataShareConsumerResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DisassociateDataShareConsumerResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(RejectDataShareResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeDataSharesResult, PLENTH_DESCRIBE_DATA_SHARES_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeDataSharesForConsumerResult, PLENTH_DESCRIBE_DATA_SHARES_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeDataSharesForProducerResult, PLENTH_DESCRIBE_DATA_SHARES_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

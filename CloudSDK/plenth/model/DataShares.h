// Data shares and their consumers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

enum class DataShareStatus : int32_t {
  NOT_SET, ACTIVE, PENDING_AUTHORIZATION, AUTHORIZED, DEAUTHORIZED, REJECTED, AVAILABLE
};
extern const EnumInfo DATA_SHARE_STATUS_NAMES;
namespace DataShareStatusMapper {
DataShareStatus GetDataShareStatusForName(const std::string& name);
std::string GetNameForDataShareStatus(DataShareStatus value);
}  // namespace DataShareStatusMapper

enum class DataShareStatusForConsumer : int32_t { NOT_SET, ACTIVE, AVAILABLE };
extern const EnumInfo DATA_SHARE_STATUS_FOR_CONSUMER_NAMES;
namespace DataShareStatusForConsumerMapper {
DataShareStatusForConsumer GetDataShareStatusForConsumerForName(const std::string& name);
std::string GetNameForDataShareStatusForConsumer(DataShareStatusForConsumer value);
}  // namespace DataShareStatusForConsumerMapper

enum class DataShareStatusForProducer : int32_t {
  NOT_SET, ACTIVE, AUTHORIZED, PENDING_AUTHORIZATION, DEAUTHORIZED, REJECTED
};
extern const EnumInfo DATA_SHARE_STATUS_FOR_PRODUCER_NAMES;
namespace DataShareStatusForProducerMapper {
DataShareStatusForProducer GetDataShareStatusForProducerForName(const std::string& name);
std::string GetNameForDataShareStatusForProducer(DataShareStatusForProducer value);
}  // namespace DataShareStatusForProducerMapper

#define PLENTH_DATA_SHARE_ASSOCIATION_MEMBERS(X)                                         \
  X(String, std::string, ConsumerIdentifier, nullptr, PLENTH_NESTED_NONE)                \
  X(Enum, DataShareStatus, Status, nullptr, PLENTH_NESTED_ENUM(DATA_SHARE_STATUS_NAMES)) \
  X(Timestamp, Utils::DateTime, CreatedDate, nullptr, PLENTH_NESTED_NONE)                \
  X(Timestamp, Utils::DateTime, StatusChangeDate, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(DataShareAssociation, PLENTH_DATA_SHARE_ASSOCIATION_MEMBERS)

#define PLENTH_DATA_SHARE_MEMBERS(X)                                                                    \
  X(String, std::string, DataShareQrn, nullptr, PLENTH_NESTED_NONE)                                     \
  X(String, std::string, ProducerQrn, nullptr, PLENTH_NESTED_NONE)                                      \
  X(Bool, bool, AllowPubliclyAccessibleConsumers, nullptr, PLENTH_NESTED_NONE)                          \
  X(RecordList, std::vector<DataShareAssociation>, DataShareAssociations, "member",                     \
    PLENTH_NESTED_RECORD(DataShareAssociation))                                                         \
  X(Record, ResponseMetadata, ResponseMetadata, nullptr, PLENTH_NESTED_UNREAD_RECORD(ResponseMetadata))
PLENTH_RECORD(DataShare, PLENTH_DATA_SHARE_MEMBERS)

#define PLENTH_AUTHORIZE_DATA_SHARE_REQUEST_MEMBERS(X)                    \
  X(String, std::string, DataShareQrn, nullptr, PLENTH_NESTED_NONE)       \
  X(String, std::string, ConsumerIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(AuthorizeDataShareRequest, "AuthorizeDataShare", PLENTH_AUTHORIZE_DATA_SHARE_REQUEST_MEMBERS)

PLENTH_REQUEST(DeauthorizeDataShareRequest, "DeauthorizeDataShare", PLENTH_AUTHORIZE_DATA_SHARE_REQUEST_MEMBERS)

#define PLENTH_ASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS(X)      \
  X(String, std::string, DataShareQrn, nullptr, PLENTH_NESTED_NONE)  \
  X(Bool, bool, AssociateEntireAccount, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, ConsumerQrn, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(AssociateDataShareConsumerRequest, "AssociateDataShareConsumer",
               PLENTH_ASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)

#define PLENTH_DISASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS(X)      \
  X(String, std::string, DataShareQrn, nullptr, PLENTH_NESTED_NONE)     \
  X(Bool, bool, DisassociateEntireAccount, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, ConsumerQrn, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DisassociateDataShareConsumerRequest, "DisassociateDataShareConsumer",
               PLENTH_DISASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)

#define PLENTH_REJECT_DATA_SHARE_REQUEST_MEMBERS(X)                 \
  X(String, std::string, DataShareQrn, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(RejectDataShareRequest, "RejectDataShare", PLENTH_REJECT_DATA_SHARE_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_DATA_SHARES_REQUEST_MEMBERS(X)              \
  X(String, std::string, DataShareQrn, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeDataSharesRequest, "DescribeDataShares", PLENTH_DESCRIBE_DATA_SHARES_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_DATA_SHARES_FOR_CONSUMER_REQUEST_MEMBERS(X)                                              \
  X(String, std::string, ConsumerQrn, nullptr, PLENTH_NESTED_NONE)                                               \
  X(Enum, DataShareStatusForConsumer, Status, nullptr, PLENTH_NESTED_ENUM(DATA_SHARE_STATUS_FOR_CONSUMER_NAMES)) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                                                     \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeDataSharesForConsumerRequest, "DescribeDataSharesForConsumer",
               PLENTH_DESCRIBE_DATA_SHARES_FOR_CONSUMER_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_DATA_SHARES_FOR_PRODUCER_REQUEST_MEMBERS(X)                                              \
  X(String, std::string, ProducerQrn, nullptr, PLENTH_NESTED_NONE)                                               \
  X(Enum, DataShareStatusForProducer, Status, nullptr, PLENTH_NESTED_ENUM(DATA_SHARE_STATUS_FOR_PRODUCER_NAMES)) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                                                     \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeDataSharesForProducerRequest, "DescribeDataSharesForProducer",
               PLENTH_DESCRIBE_DATA_SHARES_FOR_PRODUCER_REQUEST_MEMBERS)

#define PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS(X)                               \
  X(String, std::string, DataShareQrn, nullptr, PLENTH_NESTED_NONE)                 \
  X(String, std::string, ProducerQrn, nullptr, PLENTH_NESTED_NONE)                  \
  X(Bool, bool, AllowPubliclyAccessibleConsumers, nullptr, PLENTH_NESTED_NONE)      \
  X(RecordList, std::vector<DataShareAssociation>, DataShareAssociations, "member", \
    PLENTH_NESTED_RECORD(DataShareAssociation))
PLENTH_RESULT(AuthorizeDataShareResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)

PLENTH_RESULT(DeauthorizeDataShareResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)

PLENTH_RESULT(AssociateDataShareConsumerResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)

PLENTH_RESULT(DisassociateDataShareConsumerResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)

PLENTH_RESULT(RejectDataShareResult, PLENTH_AUTHORIZE_DATA_SHARE_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_DATA_SHARES_RESULT_MEMBERS(X)                                          \
  X(RecordList, std::vector<DataShare>, DataShares, "member", PLENTH_NESTED_RECORD(DataShare)) \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeDataSharesResult, PLENTH_DESCRIBE_DATA_SHARES_RESULT_MEMBERS)

PLENTH_RESULT(DescribeDataSharesForConsumerResult, PLENTH_DESCRIBE_DATA_SHARES_RESULT_MEMBERS)

PLENTH_RESULT(DescribeDataSharesForProducerResult, PLENTH_DESCRIBE_DATA_SHARES_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

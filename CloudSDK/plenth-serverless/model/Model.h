// The serverless service's model: its nine enumerations with their mappers,
// thirteen records, eighteen results and nineteen requests. Members are
// declared in the order of their JSON keys, which is also the order in which
// they are read and written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth-serverless/PlenthBriselFennicServiceRequest.h"
#include "plenth-serverless/model/ModelCore.h"

namespace Zyl {
namespace PlenthBriselFennicService {
namespace Model {

// ---- Enumerations ---------------------------------------------------------
// 0 is "not set"; modelled values count from 1; any other value is the hash
// of a wire name the model does not list.

enum class ConfigStatusString : int32_t { NOT_SET, AVAILABLE, MODIFYING };
namespace ConfigStatusStringMapper {
ConfigStatusString GetConfigStatusStringForName(const std::string& name);
std::string GetNameForConfigStatusString(ConfigStatusString value);
}  // namespace ConfigStatusStringMapper

enum class DataShareStatus : int32_t {
  NOT_SET,
  ACTIVE,
  PENDING_AUTHORIZATION,
  DEAUTHORIZED,
  REJECTED,
  AVAILABLE,
  AUTHORIZED
};
namespace DataShareStatusMapper {
DataShareStatus GetDataShareStatusForName(const std::string& name);
std::string GetNameForDataShareStatus(DataShareStatus value);
}  // namespace DataShareStatusMapper

enum class IamRoleApplyStatusString : int32_t { NOT_SET, IN_SYNC, ADDING, REMOVING };
namespace IamRoleApplyStatusStringMapper {
IamRoleApplyStatusString GetIamRoleApplyStatusStringForName(const std::string& name);
std::string GetNameForIamRoleApplyStatusString(IamRoleApplyStatusString value);
}  // namespace IamRoleApplyStatusStringMapper

enum class SnapshotAttributeToSortBy : int32_t { NOT_SET, SOURCE_TYPE, TOTAL_SIZE, CREATE_TIME };
namespace SnapshotAttributeToSortByMapper {
SnapshotAttributeToSortBy GetSnapshotAttributeToSortByForName(const std::string& name);
std::string GetNameForSnapshotAttributeToSortBy(SnapshotAttributeToSortBy value);
}  // namespace SnapshotAttributeToSortByMapper

enum class SortByOrder : int32_t { NOT_SET, ASCENDING, DESCENDING };
namespace SortByOrderMapper {
SortByOrder GetSortByOrderForName(const std::string& name);
std::string GetNameForSortByOrder(SortByOrder value);
}  // namespace SortByOrderMapper

enum class UsageLimitBreachAction : int32_t { NOT_SET, log, emit_metric, disable };
namespace UsageLimitBreachActionMapper {
UsageLimitBreachAction GetUsageLimitBreachActionForName(const std::string& name);
std::string GetNameForUsageLimitBreachAction(UsageLimitBreachAction value);
}  // namespace UsageLimitBreachActionMapper

enum class UsageLimitFeatureType : int32_t { NOT_SET, serverless_compute, cross_region_datasharing };
namespace UsageLimitFeatureTypeMapper {
UsageLimitFeatureType GetUsageLimitFeatureTypeForName(const std::string& name);
std::string GetNameForUsageLimitFeatureType(UsageLimitFeatureType value);
}  // namespace UsageLimitFeatureTypeMapper

enum class UsageLimitLimitType : int32_t { NOT_SET, compute_used, data_scanned };
namespace UsageLimitLimitTypeMapper {
UsageLimitLimitType GetUsageLimitLimitTypeForName(const std::string& name);
std::string GetNameForUsageLimitLimitType(UsageLimitLimitType value);
}  // namespace UsageLimitLimitTypeMapper

enum class UsageLimitPeriod : int32_t { NOT_SET, daily, weekly, monthly };
namespace UsageLimitPeriodMapper {
UsageLimitPeriod GetUsageLimitPeriodForName(const std::string& name);
std::string GetNameForUsageLimitPeriod(UsageLimitPeriod value);
}  // namespace UsageLimitPeriodMapper

// ---- Records --------------------------------------------------------------

#define ZYL_PBF_NETWORK_INTERFACE_MEMBERS(X)                                            \
  X(String, std::string, AvailabilityZone, "availabilityZone", ZYL_PBF_NESTED_NONE)     \
  X(String, std::string, NetworkInterfaceId, "networkInterfaceId", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, PrivateIpAddress, "privateIpAddress", ZYL_PBF_NESTED_NONE)     \
  X(String, std::string, SubnetId, "subnetId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(NetworkInterface, ZYL_PBF_NETWORK_INTERFACE_MEMBERS)

#define ZYL_PBF_VPC_ENDPOINT_MEMBERS(X)                                                \
  X(RecordList, std::vector<NetworkInterface>, NetworkInterfaces, "networkInterfaces", \
    ZYL_PBF_NESTED_RECORD(NetworkInterface))                                           \
  X(String, std::string, VpcEndpointId, "vpcEndpointId", ZYL_PBF_NESTED_NONE)          \
  X(String, std::string, VpcId, "vpcId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(VpcEndpoint, ZYL_PBF_VPC_ENDPOINT_MEMBERS)

#define ZYL_PBF_ENDPOINT_MEMBERS(X)                               \
  X(String, std::string, Address, "address", ZYL_PBF_NESTED_NONE) \
  X(Int32, int32_t, Port, "port", ZYL_PBF_NESTED_NONE)            \
  X(RecordList, std::vector<VpcEndpoint>, VpcEndpoints, "vpcEndpoints", ZYL_PBF_NESTED_RECORD(VpcEndpoint))
ZYL_PBF_RECORD(Endpoint, ZYL_PBF_ENDPOINT_MEMBERS)

#define ZYL_PBF_CONFIG_PARAMETER_MEMBERS(X)                                 \
  X(String, std::string, ParameterKey, "parameterKey", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, ParameterValue, "parameterValue", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(ConfigParameter, ZYL_PBF_CONFIG_PARAMETER_MEMBERS)

#define ZYL_PBF_IAM_ROLE_MEMBERS(X)                                                                                \
  X(Enum, IamRoleApplyStatusString, ApplyStatus, "applyStatus", ZYL_PBF_NESTED_ENUM(IAM_ROLE_APPLY_STATUS_STRING)) \
  X(String, std::string, IamRoleQrn, "iamRoleQrn", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(IamRole, ZYL_PBF_IAM_ROLE_MEMBERS)

#define ZYL_PBF_VPC_CONFIG_MEMBERS(X)                                                                \
  X(StringList, std::vector<std::string>, SecurityGroupIds, "securityGroupIds", ZYL_PBF_NESTED_NONE) \
  X(StringList, std::vector<std::string>, SubnetIds, "subnetIds", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(VpcConfig, ZYL_PBF_VPC_CONFIG_MEMBERS)

#define ZYL_PBF_DATA_SHARE_ASSOCIATION_MEMBERS(X)                                       \
  X(String, std::string, ConsumerIdentifier, "consumerIdentifier", ZYL_PBF_NESTED_NONE) \
  X(Time, Utils::DateTime, CreatedDate, "createdDate", ZYL_PBF_NESTED_NONE)             \
  X(Enum, DataShareStatus, Status, "status", ZYL_PBF_NESTED_ENUM(DATA_SHARE_STATUS))    \
  X(Time, Utils::DateTime, StatusChangeDate, "statusChangeDate", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(DataShareAssociation, ZYL_PBF_DATA_SHARE_ASSOCIATION_MEMBERS)

#define ZYL_PBF_DATA_SHARE_MEMBERS(X)                                                                      \
  X(Bool, bool, AllowPubliclyAccessibleConsumers, "allowPubliclyAccessibleConsumers", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, DataShareQrn, "dataShareQrn", ZYL_PBF_NESTED_NONE)                                \
  X(RecordList, std::vector<DataShareAssociation>, DataShareAssociations, "dataShareAssociations",         \
    ZYL_PBF_NESTED_RECORD(DataShareAssociation))                                                           \
  X(String, std::string, ProducerQrn, "producerQrn", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(DataShare, ZYL_PBF_DATA_SHARE_MEMBERS)

#define ZYL_PBF_SNAPSHOT_MEMBERS(X)                                                                       \
  X(Double, double, ActualIncrementalBackupSizeInMegaBytes, "actualIncrementalBackupSizeInMegaBytes",     \
    ZYL_PBF_NESTED_NONE)                                                                                  \
  X(Double, double, BackupProgressInMegaBytes, "backupProgressInMegaBytes", ZYL_PBF_NESTED_NONE)          \
  X(Double, double, CurrentBackupRateInMegaBytesPerSecond, "currentBackupRateInMegaBytesPerSecond",       \
    ZYL_PBF_NESTED_NONE)                                                                                  \
  X(String, std::string, DbName, "dbName", ZYL_PBF_NESTED_NONE)                                           \
  X(Int64, int64_t, ElapsedTimeInSeconds, "elapsedTimeInSeconds", ZYL_PBF_NESTED_NONE)                    \
  X(Bool, bool, Encrypted, "encrypted", ZYL_PBF_NESTED_NONE)                                              \
  X(Int64, int64_t, EstimatedSecondsToCompletion, "estimatedSecondsToCompletion", ZYL_PBF_NESTED_NONE)    \
  X(String, std::string, KeyvoKeyId, "keyvoKeyId", ZYL_PBF_NESTED_NONE)                                   \
  X(Int32, int32_t, ManualSnapshotRemainingDays, "manualSnapshotRemainingDays", ZYL_PBF_NESTED_NONE)      \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, "manualSnapshotRetentionPeriod", ZYL_PBF_NESTED_NONE)  \
  X(String, std::string, MasterUsername, "masterUsername", ZYL_PBF_NESTED_NONE)                           \
  X(String, std::string, OwnerAccount, "ownerAccount", ZYL_PBF_NESTED_NONE)                               \
  X(Time, Utils::DateTime, SnapshotCreateTime, "snapshotCreateTime", ZYL_PBF_NESTED_NONE)                 \
  X(String, std::string, SnapshotIdentifier, "snapshotIdentifier", ZYL_PBF_NESTED_NONE)                   \
  X(Time, Utils::DateTime, SnapshotRetentionStartTime, "snapshotRetentionStartTime", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, SourceRegion, "sourceRegion", ZYL_PBF_NESTED_NONE)                               \
  X(String, std::string, Status, "status", ZYL_PBF_NESTED_NONE)                                           \
  X(Double, double, TotalBackupSizeInMegaBytes, "totalBackupSizeInMegaBytes", ZYL_PBF_NESTED_NONE)        \
  X(String, std::string, VpcId, "vpcId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(Snapshot, ZYL_PBF_SNAPSHOT_MEMBERS)

#define ZYL_PBF_SNAPSHOT_MESSAGE_MEMBERS(X)                     \
  X(String, std::string, Marker, "marker", ZYL_PBF_NESTED_NONE) \
  X(RecordList, std::vector<Snapshot>, Snapshots, "snapshots", ZYL_PBF_NESTED_RECORD(Snapshot))
ZYL_PBF_RECORD(SnapshotMessage, ZYL_PBF_SNAPSHOT_MESSAGE_MEMBERS)

#define ZYL_PBF_SNAPSHOT_SORTING_ENTITY_MEMBERS(X)                                                               \
  X(Enum, SnapshotAttributeToSortBy, Attribute, "attribute", ZYL_PBF_NESTED_ENUM(SNAPSHOT_ATTRIBUTE_TO_SORT_BY)) \
  X(Enum, SortByOrder, SortOrder, "sortOrder", ZYL_PBF_NESTED_ENUM(SORT_BY_ORDER))
ZYL_PBF_RECORD(SnapshotSortingEntity, ZYL_PBF_SNAPSHOT_SORTING_ENTITY_MEMBERS)

#define ZYL_PBF_TAG_MEMBERS(X)                            \
  X(String, std::string, Key, "key", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, Value, "value", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(Tag, ZYL_PBF_TAG_MEMBERS)

#define ZYL_PBF_USAGE_LIMIT_MEMBERS(X)                                                                          \
  X(Int64, int64_t, Amount, "amount", ZYL_PBF_NESTED_NONE)                                                      \
  X(Enum, UsageLimitBreachAction, BreachAction, "breachAction", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_BREACH_ACTION)) \
  X(Enum, UsageLimitFeatureType, FeatureType, "featureType", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_FEATURE_TYPE))     \
  X(Enum, UsageLimitLimitType, LimitType, "limitType", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_LIMIT_TYPE))             \
  X(Enum, UsageLimitPeriod, Period, "period", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_PERIOD))                          \
  X(String, std::string, UsageLimitId, "usageLimitId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RECORD(UsageLimit, ZYL_PBF_USAGE_LIMIT_MEMBERS)

// ---- Results --------------------------------------------------------------

#define ZYL_PBF_DATA_SHARE_RESULT_MEMBERS(X) \
  X(Record, DataShare, DataShare, "dataShare", ZYL_PBF_NESTED_RECORD(DataShare))
ZYL_PBF_RESULT(AssociateDataShareConsumerResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT(AuthorizeDataShareResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT(DeauthorizeDataShareResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT(DisassociateDataShareConsumerResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT(RejectDataShareResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)

#define ZYL_PBF_SNAPSHOT_RESULT_MEMBERS(X) X(Record, Snapshot, Snapshot, "snapshot", ZYL_PBF_NESTED_RECORD(Snapshot))
ZYL_PBF_RESULT(CreateSnapshotResult, ZYL_PBF_SNAPSHOT_RESULT_MEMBERS)
ZYL_PBF_RESULT(DeleteSnapshotResult, ZYL_PBF_SNAPSHOT_RESULT_MEMBERS)

#define ZYL_PBF_USAGE_LIMIT_RESULT_MEMBERS(X) \
  X(Record, UsageLimit, UsageLimit, "usageLimit", ZYL_PBF_NESTED_RECORD(UsageLimit))
ZYL_PBF_RESULT(CreateUsageLimitResult, ZYL_PBF_USAGE_LIMIT_RESULT_MEMBERS)
ZYL_PBF_RESULT(ModifyUsageLimitResult, ZYL_PBF_USAGE_LIMIT_RESULT_MEMBERS)

#define ZYL_PBF_CONFIGURATION_RESULT_MEMBERS(X)                                                        \
  X(Int32, int32_t, BaseCapacity, "baseCapacity", ZYL_PBF_NESTED_NONE)                                 \
  X(RecordList, std::vector<ConfigParameter>, ConfigParameters, "configParameters",                    \
    ZYL_PBF_NESTED_RECORD(ConfigParameter))                                                            \
  X(Enum, ConfigStatusString, ConfigStatus, "configStatus", ZYL_PBF_NESTED_ENUM(CONFIG_STATUS_STRING)) \
  X(Time, Utils::DateTime, CreatedDate, "createdDate", ZYL_PBF_NESTED_NONE)                            \
  X(String, std::string, DbName, "dbName", ZYL_PBF_NESTED_NONE)                                        \
  X(String, std::string, DefaultIamRoleQrn, "defaultIamRoleQrn", ZYL_PBF_NESTED_NONE)                  \
  X(Record, Endpoint, Endpoint, "endpoint", ZYL_PBF_NESTED_RECORD(Endpoint))                           \
  X(StringList, std::vector<std::string>, ExportedLogs, "exportedLogs", ZYL_PBF_NESTED_NONE)           \
  X(RecordList, std::vector<IamRole>, IamRoles, "iamRoles", ZYL_PBF_NESTED_RECORD(IamRole))            \
  X(String, std::string, KeyvoKeyId, "keyvoKeyId", ZYL_PBF_NESTED_NONE)                                \
  X(String, std::string, MasterUsername, "masterUsername", ZYL_PBF_NESTED_NONE)                        \
  X(String, std::string, NamespaceQrn, "namespaceQrn", ZYL_PBF_NESTED_NONE)                            \
  X(Record, VpcConfig, VpcConfig, "vpcConfig", ZYL_PBF_NESTED_RECORD(VpcConfig))
ZYL_PBF_RESULT(DescribeConfigurationResult, ZYL_PBF_CONFIGURATION_RESULT_MEMBERS)
ZYL_PBF_RESULT(SetConfigurationResult, ZYL_PBF_CONFIGURATION_RESULT_MEMBERS)

#define ZYL_PBF_DATA_SHARES_RESULT_MEMBERS(X)                                                       \
  X(RecordList, std::vector<DataShare>, DataShares, "dataShares", ZYL_PBF_NESTED_RECORD(DataShare)) \
  X(String, std::string, Marker, "marker", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RESULT(DescribeDataSharesResult, ZYL_PBF_DATA_SHARES_RESULT_MEMBERS)
ZYL_PBF_RESULT(DescribeDataSharesForConsumerResult, ZYL_PBF_DATA_SHARES_RESULT_MEMBERS)
ZYL_PBF_RESULT(DescribeDataSharesForProducerResult, ZYL_PBF_DATA_SHARES_RESULT_MEMBERS)

#define ZYL_PBF_DESCRIBE_SNAPSHOTS_RESULT_MEMBERS(X) \
  X(Record, SnapshotMessage, SnapshotMessage, "snapshotMessage", ZYL_PBF_NESTED_RECORD(SnapshotMessage))
ZYL_PBF_RESULT(DescribeSnapshotsResult, ZYL_PBF_DESCRIBE_SNAPSHOTS_RESULT_MEMBERS)

#define ZYL_PBF_DESCRIBE_USAGE_LIMIT_RESULT_MEMBERS(X)          \
  X(String, std::string, Marker, "marker", ZYL_PBF_NESTED_NONE) \
  X(RecordList, std::vector<UsageLimit>, UsageLimits, "usageLimits", ZYL_PBF_NESTED_RECORD(UsageLimit))
ZYL_PBF_RESULT(DescribeUsageLimitResult, ZYL_PBF_DESCRIBE_USAGE_LIMIT_RESULT_MEMBERS)

#define ZYL_PBF_GET_CREDENTIALS_RESULT_MEMBERS(X)                         \
  X(String, std::string, DbPassword, "dbPassword", ZYL_PBF_NESTED_NONE)   \
  X(String, std::string, DbUser, "dbUser", ZYL_PBF_NESTED_NONE)           \
  X(Time, Utils::DateTime, Expiration, "expiration", ZYL_PBF_NESTED_NONE) \
  X(Time, Utils::DateTime, NextRefreshTime, "nextRefreshTime", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RESULT(GetCredentialsResult, ZYL_PBF_GET_CREDENTIALS_RESULT_MEMBERS)

#define ZYL_PBF_RESTORE_FROM_SNAPSHOT_RESULT_MEMBERS(X) \
  X(String, std::string, SnapshotId, "snapshotId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_RESULT(RestoreFromSnapshotResult, ZYL_PBF_RESTORE_FROM_SNAPSHOT_RESULT_MEMBERS)

// ---- Requests -------------------------------------------------------------

#define ZYL_PBF_ASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS(X)                       \
  X(Bool, bool, AssociateEntireAccount, "associateEntireAccount", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, ConsumerQrn, "consumerQrn", ZYL_PBF_NESTED_NONE)              \
  X(String, std::string, ConsumerRegion, "consumerRegion", ZYL_PBF_NESTED_NONE)        \
  X(String, std::string, DataShareQrn, "dataShareQrn", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(AssociateDataShareConsumerRequest, "AssociateDataShareConsumer",
                ZYL_PBF_ASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)

#define ZYL_PBF_DATA_SHARE_CONSUMER_REQUEST_MEMBERS(X)                                  \
  X(String, std::string, ConsumerIdentifier, "consumerIdentifier", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, DataShareQrn, "dataShareQrn", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(AuthorizeDataShareRequest, "AuthorizeDataShare", ZYL_PBF_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)

#define ZYL_PBF_CREATE_SNAPSHOT_REQUEST_MEMBERS(X)                                                       \
  X(String, std::string, DbName, "dbName", ZYL_PBF_NESTED_NONE)                                          \
  X(Int32, int32_t, ManualSnapshotRetentionPeriod, "manualSnapshotRetentionPeriod", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, SnapshotIdentifier, "snapshotIdentifier", ZYL_PBF_NESTED_NONE)                  \
  X(RecordList, std::vector<Tag>, Tags, "tags", ZYL_PBF_NESTED_RECORD(Tag))
ZYL_PBF_REQUEST(CreateSnapshotRequest, "CreateSnapshot", ZYL_PBF_CREATE_SNAPSHOT_REQUEST_MEMBERS)

#define ZYL_PBF_CREATE_USAGE_LIMIT_REQUEST_MEMBERS(X)                                                           \
  X(Int64, int64_t, Amount, "amount", ZYL_PBF_NESTED_NONE)                                                      \
  X(Enum, UsageLimitBreachAction, BreachAction, "breachAction", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_BREACH_ACTION)) \
  X(Enum, UsageLimitFeatureType, FeatureType, "featureType", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_FEATURE_TYPE))     \
  X(Enum, UsageLimitLimitType, LimitType, "limitType", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_LIMIT_TYPE))             \
  X(Enum, UsageLimitPeriod, Period, "period", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_PERIOD))
ZYL_PBF_REQUEST(CreateUsageLimitRequest, "CreateUsageLimit", ZYL_PBF_CREATE_USAGE_LIMIT_REQUEST_MEMBERS)

ZYL_PBF_REQUEST(DeauthorizeDataShareRequest, "DeauthorizeDataShare", ZYL_PBF_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)

#define ZYL_PBF_SNAPSHOT_IDENTIFIER_REQUEST_MEMBERS(X) \
  X(String, std::string, SnapshotIdentifier, "snapshotIdentifier", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(DeleteSnapshotRequest, "DeleteSnapshot", ZYL_PBF_SNAPSHOT_IDENTIFIER_REQUEST_MEMBERS)

#define ZYL_PBF_USAGE_LIMIT_ID_REQUEST_MEMBERS(X) \
  X(String, std::string, UsageLimitId, "usageLimitId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(DeleteUsageLimitRequest, "DeleteUsageLimit", ZYL_PBF_USAGE_LIMIT_ID_REQUEST_MEMBERS)

ZYL_PBF_REQUEST(DescribeConfigurationRequest, "DescribeConfiguration", ZYL_PBF_NO_MEMBERS)

#define ZYL_PBF_DESCRIBE_DATA_SHARES_REQUEST_MEMBERS(X)                     \
  X(String, std::string, DataShareQrn, "dataShareQrn", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, Marker, "marker", ZYL_PBF_NESTED_NONE)             \
  X(Int32, int32_t, MaxRecords, "maxRecords", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(DescribeDataSharesRequest, "DescribeDataShares", ZYL_PBF_DESCRIBE_DATA_SHARES_REQUEST_MEMBERS)

#define ZYL_PBF_DESCRIBE_DATA_SHARES_FOR_CONSUMER_REQUEST_MEMBERS(X)      \
  X(String, std::string, ConsumerQrn, "consumerQrn", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, Marker, "marker", ZYL_PBF_NESTED_NONE)           \
  X(Int32, int32_t, MaxRecords, "maxRecords", ZYL_PBF_NESTED_NONE)        \
  X(Enum, DataShareStatus, Status, "status", ZYL_PBF_NESTED_ENUM(DATA_SHARE_STATUS))
ZYL_PBF_REQUEST(DescribeDataSharesForConsumerRequest, "DescribeDataSharesForConsumer",
                ZYL_PBF_DESCRIBE_DATA_SHARES_FOR_CONSUMER_REQUEST_MEMBERS)

#define ZYL_PBF_DESCRIBE_DATA_SHARES_FOR_PRODUCER_REQUEST_MEMBERS(X)      \
  X(String, std::string, Marker, "marker", ZYL_PBF_NESTED_NONE)           \
  X(Int32, int32_t, MaxRecords, "maxRecords", ZYL_PBF_NESTED_NONE)        \
  X(String, std::string, ProducerQrn, "producerQrn", ZYL_PBF_NESTED_NONE) \
  X(Enum, DataShareStatus, Status, "status", ZYL_PBF_NESTED_ENUM(DATA_SHARE_STATUS))
ZYL_PBF_REQUEST(DescribeDataSharesForProducerRequest, "DescribeDataSharesForProducer",
                ZYL_PBF_DESCRIBE_DATA_SHARES_FOR_PRODUCER_REQUEST_MEMBERS)

#define ZYL_PBF_DESCRIBE_SNAPSHOTS_REQUEST_MEMBERS(X)                                   \
  X(String, std::string, DbName, "dbName", ZYL_PBF_NESTED_NONE)                         \
  X(Time, Utils::DateTime, EndTime, "endTime", ZYL_PBF_NESTED_NONE)                     \
  X(String, std::string, Marker, "marker", ZYL_PBF_NESTED_NONE)                         \
  X(Int32, int32_t, MaxRecords, "maxRecords", ZYL_PBF_NESTED_NONE)                      \
  X(String, std::string, OwnerAccount, "ownerAccount", ZYL_PBF_NESTED_NONE)             \
  X(String, std::string, SnapshotIdentifier, "snapshotIdentifier", ZYL_PBF_NESTED_NONE) \
  X(RecordList, std::vector<SnapshotSortingEntity>, SortingEntities, "sortingEntities", \
    ZYL_PBF_NESTED_RECORD(SnapshotSortingEntity))                                       \
  X(Time, Utils::DateTime, StartTime, "startTime", ZYL_PBF_NESTED_NONE)                 \
  X(StringList, std::vector<std::string>, TagKeys, "tagKeys", ZYL_PBF_NESTED_NONE)      \
  X(StringList, std::vector<std::string>, TagValues, "tagValues", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(DescribeSnapshotsRequest, "DescribeSnapshots", ZYL_PBF_DESCRIBE_SNAPSHOTS_REQUEST_MEMBERS)

#define ZYL_PBF_DESCRIBE_USAGE_LIMIT_REQUEST_MEMBERS(X)                                                     \
  X(Enum, UsageLimitFeatureType, FeatureType, "featureType", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_FEATURE_TYPE)) \
  X(String, std::string, Marker, "marker", ZYL_PBF_NESTED_NONE)                                             \
  X(Int32, int32_t, MaxRecords, "maxRecords", ZYL_PBF_NESTED_NONE)                                          \
  X(String, std::string, UsageLimitId, "usageLimitId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(DescribeUsageLimitRequest, "DescribeUsageLimit", ZYL_PBF_DESCRIBE_USAGE_LIMIT_REQUEST_MEMBERS)

#define ZYL_PBF_DISASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS(X)             \
  X(String, std::string, ConsumerQrn, "consumerQrn", ZYL_PBF_NESTED_NONE)       \
  X(String, std::string, ConsumerRegion, "consumerRegion", ZYL_PBF_NESTED_NONE) \
  X(String, std::string, DataShareQrn, "dataShareQrn", ZYL_PBF_NESTED_NONE)     \
  X(Bool, bool, DisassociateEntireAccount, "disassociateEntireAccount", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(DisassociateDataShareConsumerRequest, "DisassociateDataShareConsumer",
                ZYL_PBF_DISASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)

#define ZYL_PBF_GET_CREDENTIALS_REQUEST_MEMBERS(X)              \
  X(String, std::string, DbName, "dbName", ZYL_PBF_NESTED_NONE) \
  X(Int32, int32_t, DurationSeconds, "durationSeconds", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(GetCredentialsRequest, "GetCredentials", ZYL_PBF_GET_CREDENTIALS_REQUEST_MEMBERS)

#define ZYL_PBF_MODIFY_USAGE_LIMIT_REQUEST_MEMBERS(X)                                                           \
  X(Int64, int64_t, Amount, "amount", ZYL_PBF_NESTED_NONE)                                                      \
  X(Enum, UsageLimitBreachAction, BreachAction, "breachAction", ZYL_PBF_NESTED_ENUM(USAGE_LIMIT_BREACH_ACTION)) \
  X(String, std::string, UsageLimitId, "usageLimitId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(ModifyUsageLimitRequest, "ModifyUsageLimit", ZYL_PBF_MODIFY_USAGE_LIMIT_REQUEST_MEMBERS)

#define ZYL_PBF_DATA_SHARE_QRN_REQUEST_MEMBERS(X) \
  X(String, std::string, DataShareQrn, "dataShareQrn", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(RejectDataShareRequest, "RejectDataShare", ZYL_PBF_DATA_SHARE_QRN_REQUEST_MEMBERS)

#define ZYL_PBF_RESTORE_FROM_SNAPSHOT_REQUEST_MEMBERS(X) \
  X(String, std::string, SnapshotId, "snapshotId", ZYL_PBF_NESTED_NONE)
ZYL_PBF_REQUEST(RestoreFromSnapshotRequest, "RestoreFromSnapshot", ZYL_PBF_RESTORE_FROM_SNAPSHOT_REQUEST_MEMBERS)

#define ZYL_PBF_SET_CONFIGURATION_REQUEST_MEMBERS(X)                                         \
  X(Int32, int32_t, BaseCapacity, "baseCapacity", ZYL_PBF_NESTED_NONE)                       \
  X(RecordList, std::vector<ConfigParameter>, ConfigParameters, "configParameters",          \
    ZYL_PBF_NESTED_RECORD(ConfigParameter))                                                  \
  X(String, std::string, DbName, "dbName", ZYL_PBF_NESTED_NONE)                              \
  X(String, std::string, DefaultIamRoleQrn, "defaultIamRoleQrn", ZYL_PBF_NESTED_NONE)        \
  X(StringList, std::vector<std::string>, ExportedLogs, "exportedLogs", ZYL_PBF_NESTED_NONE) \
  X(StringList, std::vector<std::string>, IamRoles, "iamRoles", ZYL_PBF_NESTED_NONE)         \
  X(String, std::string, KeyvoKeyId, "keyvoKeyId", ZYL_PBF_NESTED_NONE)                      \
  X(String, std::string, MasterUserPassword, "masterUserPassword", ZYL_PBF_NESTED_NONE)      \
  X(String, std::string, MasterUsername, "masterUsername", ZYL_PBF_NESTED_NONE)              \
  X(Record, VpcConfig, VpcConfig, "vpcConfig", ZYL_PBF_NESTED_RECORD(VpcConfig))
ZYL_PBF_REQUEST(SetConfigurationRequest, "SetConfiguration", ZYL_PBF_SET_CONFIGURATION_REQUEST_MEMBERS)

}  // namespace Model
}  // namespace PlenthBriselFennicService
}  // namespace Zyl

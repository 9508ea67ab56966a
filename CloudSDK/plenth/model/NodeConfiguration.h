// Node configuration options, account attributes, storage and logging.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

enum class ActionType : int32_t { NOT_SET, restore_cluster, recommend_node_config, resize_cluster };
extern const EnumInfo ACTION_TYPE_NAMES;
namespace ActionTypeMapper {
ActionType GetActionTypeForName(const std::string& name);
std::string GetNameForActionType(ActionType value);
}  // namespace ActionTypeMapper

enum class Mode : int32_t { NOT_SET, standard, high_performance };
extern const EnumInfo MODE_NAMES;
namespace ModeMapper {
Mode GetModeForName(const std::string& name);
std::string GetNameForMode(Mode value);
}  // namespace ModeMapper

enum class NodeConfigurationOptionsFilterName : int32_t {
  NOT_SET, NodeType, NumberOfNodes, EstimatedDiskUtilizationPercent, Mode
};
extern const EnumInfo NODE_CONFIGURATION_OPTIONS_FILTER_NAME_NAMES;
namespace NodeConfigurationOptionsFilterNameMapper {
NodeConfigurationOptionsFilterName GetNodeConfigurationOptionsFilterNameForName(const std::string& name);
std::string GetNameForNodeConfigurationOptionsFilterName(NodeConfigurationOptionsFilterName value);
}  // namespace NodeConfigurationOptionsFilterNameMapper

enum class OperatorType : int32_t { NOT_SET, eq, lt, gt, le, ge, in, between };
extern const EnumInfo OPERATOR_TYPE_NAMES;
namespace OperatorTypeMapper {
OperatorType GetOperatorTypeForName(const std::string& name);
std::string GetNameForOperatorType(OperatorType value);
}  // namespace OperatorTypeMapper

#define PLENTH_NODE_CONFIGURATION_OPTION_MEMBERS(X)                               \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                   \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)                   \
  X(Double, double, EstimatedDiskUtilizationPercent, nullptr, PLENTH_NESTED_NONE) \
  X(Enum, Mode, Mode, nullptr, PLENTH_NESTED_ENUM(MODE_NAMES))
PLENTH_RECORD(NodeConfigurationOption, PLENTH_NODE_CONFIGURATION_OPTION_MEMBERS)

#define PLENTH_NODE_CONFIGURATION_OPTIONS_FILTER_MEMBERS(X)                                    \
  X(Enum, NodeConfigurationOptionsFilterName, Name, nullptr,                                   \
    PLENTH_NESTED_ENUM(NODE_CONFIGURATION_OPTIONS_FILTER_NAME_NAMES))                          \
  X(Enum, OperatorType, Operator, nullptr, PLENTH_NESTED_ENUM(OPERATOR_TYPE_NAMES))            \
  X(StringList, std::vector<std::string>, Value, "item", PLENTH_NESTED_LOCATION_ITEM("Value"))
PLENTH_RECORD(NodeConfigurationOptionsFilter, PLENTH_NODE_CONFIGURATION_OPTIONS_FILTER_MEMBERS)

#define PLENTH_ATTRIBUTE_VALUE_TARGET_MEMBERS(X)                      \
  X(String, std::string, AttributeValue, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(AttributeValueTarget, PLENTH_ATTRIBUTE_VALUE_TARGET_MEMBERS)

#define PLENTH_ACCOUNT_ATTRIBUTE_MEMBERS(X)                                                 \
  X(String, std::string, AttributeName, nullptr, PLENTH_NESTED_NONE)                        \
  X(RecordList, std::vector<AttributeValueTarget>, AttributeValues, "AttributeValueTarget", \
    PLENTH_NESTED_RECORD(AttributeValueTarget))
PLENTH_RECORD(AccountAttribute, PLENTH_ACCOUNT_ATTRIBUTE_MEMBERS)

#define PLENTH_DESCRIBE_NODE_CONFIGURATION_OPTIONS_REQUEST_MEMBERS(X)             \
  X(Enum, ActionType, ActionType, nullptr, PLENTH_NESTED_ENUM(ACTION_TYPE_NAMES)) \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)          \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)         \
  X(String, std::string, OwnerAccount, nullptr, PLENTH_NESTED_NONE)               \
  X(RecordList, std::vector<NodeConfigurationOptionsFilter>, Filter, "Filter",    \
    PLENTH_NESTED_RECORD(NodeConfigurationOptionsFilter))                         \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                     \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeNodeConfigurationOptionsRequest, "DescribeNodeConfigurationOptions",
               PLENTH_DESCRIBE_NODE_CONFIGURATION_OPTIONS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_ACCOUNT_ATTRIBUTES_REQUEST_MEMBERS(X)                           \
  X(StringList, std::vector<std::string>, AttributeNames, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeAccountAttributesRequest, "DescribeAccountAttributes",
               PLENTH_DESCRIBE_ACCOUNT_ATTRIBUTES_REQUEST_MEMBERS)

#define PLENTH_ENABLE_LOGGING_REQUEST_MEMBERS(X)                         \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, BucketName, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, VeskKeyPrefix, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(EnableLoggingRequest, "EnableLogging", PLENTH_ENABLE_LOGGING_REQUEST_MEMBERS)

#define PLENTH_DISABLE_LOGGING_REQUEST_MEMBERS(X)                        \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DisableLoggingRequest, "DisableLogging", PLENTH_DISABLE_LOGGING_REQUEST_MEMBERS)

PLENTH_REQUEST(DescribeLoggingStatusRequest, "DescribeLoggingStatus", PLENTH_DISABLE_LOGGING_REQUEST_MEMBERS)

PLENTH_REQUEST(DescribeStorageRequest, "DescribeStorage", PLENTH_NO_MEMBERS)

#define PLENTH_DESCRIBE_NODE_CONFIGURATION_OPTIONS_RESULT_MEMBERS(X)                                          \
  X(RecordList, std::vector<NodeConfigurationOption>, NodeConfigurationOptionList, "NodeConfigurationOption", \
    PLENTH_NESTED_RECORD(NodeConfigurationOption))                                                            \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeNodeConfigurationOptionsResult, PLENTH_DESCRIBE_NODE_CONFIGURATION_OPTIONS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_ACCOUNT_ATTRIBUTES_RESULT_MEMBERS(X)                          \
  X(RecordList, std::vector<AccountAttribute>, AccountAttributes, "AccountAttribute", \
    PLENTH_NESTED_RECORD(AccountAttribute))
PLENTH_RESULT(DescribeAccountAttributesResult, PLENTH_DESCRIBE_ACCOUNT_ATTRIBUTES_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_STORAGE_RESULT_MEMBERS(X)                                    \
  X(Double, double, TotalBackupSizeInMegaBytes, nullptr, PLENTH_NESTED_NONE)         \
  X(Double, double, TotalProvisionedStorageInMegaBytes, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeStorageResult, PLENTH_DESCRIBE_STORAGE_RESULT_MEMBERS)

#define PLENTH_ENABLE_LOGGING_RESULT_MEMBERS(X)                                          \
  X(Bool, bool, LoggingEnabled, nullptr, PLENTH_NESTED_NONE)                             \
  X(String, std::string, BucketName, nullptr, PLENTH_NESTED_NONE)                        \
  X(String, std::string, VeskKeyPrefix, nullptr, PLENTH_NESTED_NONE)                     \
  X(Timestamp, Utils::DateTime, LastSuccessfulDeliveryTime, nullptr, PLENTH_NESTED_NONE) \
  X(Timestamp, Utils::DateTime, LastFailureTime, nullptr, PLENTH_NESTED_NONE)            \
  X(String, std::string, LastFailureMessage, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(EnableLoggingResult, PLENTH_ENABLE_LOGGING_RESULT_MEMBERS)
PLENTH_RESULT(DisableLoggingResult, PLENTH_ENABLE_LOGGING_RESULT_MEMBERS)
PLENTH_RESULT(DescribeLoggingStatusResult, PLENTH_ENABLE_LOGGING_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

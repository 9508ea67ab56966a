#include "plenth/model/NodeConfiguration.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const ACTION_TYPE[] = {"restore-cluster", "recommend-node-config", "resize-cluster"};
const int32_t ACTION_TYPE_HASHES[] = {NameHash("restore-cluster"), NameHash("recommend-node-config"),
                                      NameHash("resize-cluster")};
const char* const MODE[] = {"standard", "high-performance"};
const int32_t MODE_HASHES[] = {NameHash("standard"), NameHash("high-performance")};
const char* const NODE_CONFIGURATION_OPTIONS_FILTER_NAME[] = {"NodeType", "NumberOfNodes",
                                                              "EstimatedDiskUtilizationPercent", "Mode"};
const int32_t NODE_CONFIGURATION_OPTIONS_FILTER_NAME_HASHES[] = {
    NameHash("NodeType"), NameHash("NumberOfNodes"), NameHash("EstimatedDiskUtilizationPercent"), NameHash("Mode")};
const char* const OPERATOR_TYPE[] = {"eq", "lt", "gt", "le", "ge", "in", "between"};
const int32_t OPERATOR_TYPE_HASHES[] = {NameHash("eq"), NameHash("lt"), NameHash("gt"),     NameHash("le"),
                                        NameHash("ge"), NameHash("in"), NameHash("between")};
}  // namespace

const EnumInfo ACTION_TYPE_NAMES = {ACTION_TYPE, ACTION_TYPE_HASHES, 3};
const EnumInfo MODE_NAMES = {MODE, MODE_HASHES, 2};
const EnumInfo NODE_CONFIGURATION_OPTIONS_FILTER_NAME_NAMES = {NODE_CONFIGURATION_OPTIONS_FILTER_NAME,
                                                               NODE_CONFIGURATION_OPTIONS_FILTER_NAME_HASHES, 4};
const EnumInfo OPERATOR_TYPE_NAMES = {OPERATOR_TYPE, OPERATOR_TYPE_HASHES, 7};

PLENTH_ENUM_MAPPER(ActionType, ACTION_TYPE_NAMES)
PLENTH_ENUM_MAPPER(Mode, MODE_NAMES)
PLENTH_ENUM_MAPPER(NodeConfigurationOptionsFilterName, NODE_CONFIGURATION_OPTIONS_FILTER_NAME_NAMES)
PLENTH_ENUM_MAPPER(OperatorType, OPERATOR_TYPE_NAMES)

PLENTH_RECORD_IMPL(NodeConfigurationOption, PLENTH_NODE_CONFIGURATION_OPTION_MEMBERS)
PLENTH_RECORD_IMPL(NodeConfigurationOptionsFilter, PLENTH_NODE_CONFIGURATION_OPTIONS_FILTER_MEMBERS)
PLENTH_RECORD_IMPL(AttributeValueTarget, PLENTH_ATTRIBUTE_VALUE_TARGET_MEMBERS)
PLENTH_RECORD_IMPL(AccountAttribute, PLENTH_ACCOUNT_ATTRIBUTE_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeNodeConfigurationOptionsRequest, "DescribeNodeConfigurationOptions",
                    PLENTH_DESCRIBE_NODE_CONFIGURATION_OPTIONS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeAccountAttributesRequest, "DescribeAccountAttributes",
                    PLENTH_DESCRIBE_ACCOUNT_ATTRIBUTES_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(EnableLoggingRequest, "EnableLogging", PLENTH_ENABLE_LOGGING_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DisableLoggingRequest, "DisableLogging", PLENTH_DISABLE_LOGGING_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeLoggingStatusRequest, "DescribeLoggingStatus", PLENTH_DISABLE_LOGGING_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeStorageRequest, "DescribeStorage", PLENTH_NO_MEMBERS)
PLENTH_RESULT_IMPL(DescribeNodeConfigurationOptionsResult, PLENTH_DESCRIBE_NODE_CONFIGURATION_OPTIONS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeAccountAttributesResult, PLENTH_DESCRIBE_ACCOUNT_ATTRIBUTES_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeStorageResult, PLENTH_DESCRIBE_STORAGE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(EnableLoggingResult, PLENTH_ENABLE_LOGGING_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DisableLoggingResult, PLENTH_ENABLE_LOGGING_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeLoggingStatusResult, PLENTH_ENABLE_LOGGING_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

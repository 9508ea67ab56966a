// Node configuration options, account attributes, storage and logging.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/NodeConfiguration.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

TEST(PlenthNodeConfigurationModel, FilterNumbering) {
  DescribeNodeConfigurationOptionsRequest request;
  EXPECT_EQ("Action=DescribeNodeConfigurationOptions&" + VERSION, request.SerializePayload());
  request.SetActionType(ActionType::recommend_node_config);
  NodeConfigurationOptionsFilter first;
  first.SetName(NodeConfigurationOptionsFilterName::NumberOfNodes);
  first.SetOperator(OperatorType::between);
  first.AddValue("2");
  first.AddValue("1 0");
  NodeConfigurationOptionsFilter second;
  second.SetName(NodeConfigurationOptionsFilterName::Mode);
  second.SetOperator(OperatorType::eq);
  second.SetValue({});
  NodeConfigurationOptionsFilter third;
  third.SetOperator(OperatorType::in);
  third.AddValue("x");
  request.AddFilter(first);
  request.AddFilter(second);
  request.AddFilter(third);
  request.SetMaxRecords(0);
  EXPECT_EQ(
      "Action=DescribeNodeConfigurationOptions&ActionType=recommend-node-config&"
      "Filter.1.Name=NumberOfNodes&Filter.1.Operator=between&Filter.1.item.1=2&Filter.1.item.2=1%200&"
      "Filter.2.Name=Mode&Filter.2.Operator=eq&Filter.3.Operator=in&Filter.3.item.1=x&MaxRecords=0&" +
          VERSION,
      request.SerializePayload());
  // The two writers of the filter name its values differently.
  EXPECT_EQ("F.Name=NumberOfNodes&F.Operator=between&F.Value.1=2&F.Value.2=1%200&", Written(first, "F"));
  EXPECT_EQ("F4.Name=NumberOfNodes&F4.Operator=between&F4.item.1=2&F4.item.2=1%200&", Written(first, "F", 4));
  const auto doc = ParseXml("<F><Name>Mode</Name><Value><item>a</item><Value>b</Value><item>c</item></Value></F>");
  const NodeConfigurationOptionsFilter read(doc.GetRootElement());
  EXPECT_EQ(NodeConfigurationOptionsFilterName::Mode, read.GetName());
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), read.GetValue());
}

TEST(PlenthNodeConfigurationModel, OtherRequestsAndEnumerations) {
  EXPECT_EQ("Action=DescribeStorage&" + VERSION, DescribeStorageRequest().SerializePayload());
  EXPECT_STREQ("DescribeStorage", DescribeStorageRequest().GetServiceRequestName());
  DescribeAccountAttributesRequest attributes;
  attributes.AddAttributeNames("max-nodes");
  EXPECT_EQ("Action=DescribeAccountAttributes&AttributeNames.member.1=max-nodes&" + VERSION,
            attributes.SerializePayload());
  EnableLoggingRequest enable;
  enable.SetVeskKeyPrefix("logs/");
  enable.SetClusterIdentifier("c");
  EXPECT_EQ("Action=EnableLogging&ClusterIdentifier=c&VeskKeyPrefix=logs%2F&" + VERSION, enable.SerializePayload());
  DisableLoggingRequest disable;
  DescribeLoggingStatusRequest status;
  status.SetClusterIdentifier("c");
  EXPECT_EQ("Action=DisableLogging&" + VERSION, disable.SerializePayload());
  EXPECT_EQ("Action=DescribeLoggingStatus&ClusterIdentifier=c&" + VERSION, status.SerializePayload());

  plenth_test::ScopedEnumStore store;
  const auto doc = ParseXml(
      "<O><EstimatedDiskUtilizationPercent>12.3456789</EstimatedDiskUtilizationPercent>"
      "<Mode>\n high-performance </Mode></O>");
  NodeConfigurationOption option(doc.GetRootElement());
  EXPECT_EQ(Mode::high_performance, option.GetMode());
  EXPECT_EQ("O.EstimatedDiskUtilizationPercent=12.3457&O.Mode=high-performance&", Written(option, "O"));
  option.SetEstimatedDiskUtilizationPercent(0.00001);
  EXPECT_EQ("O.EstimatedDiskUtilizationPercent=1e-05&O.Mode=high-performance&", Written(option, "O"));
  const OperatorType unknown = OperatorTypeMapper::GetOperatorTypeForName("ne");
  EXPECT_EQ(Utils::HashingUtils::HashString("ne"), static_cast<int32_t>(unknown));
  EXPECT_EQ("ne", OperatorTypeMapper::GetNameForOperatorType(unknown));
  const char* const operators[] = {"eq", "lt", "gt", "le", "ge", "in", "between"};
  for (int32_t i = 0; i < 7; ++i)
    EXPECT_EQ(i + 1, static_cast<int32_t>(OperatorTypeMapper::GetOperatorTypeForName(operators[i])));
  EXPECT_EQ("resize-cluster", ActionTypeMapper::GetNameForActionType(ActionType::resize_cluster));
}

TEST(PlenthNodeConfigurationModel, Results) {
  const auto logging = Read<DescribeLoggingStatusResult>(
      "<DescribeLoggingStatusResponse><DescribeLoggingStatusResult><LoggingEnabled> true\n</LoggingEnabled>"
      "</DescribeLoggingStatusResult></DescribeLoggingStatusResponse>");
  EXPECT_TRUE(logging.GetLoggingEnabled());
  EXPECT_EQ(0, logging.GetLastFailureTime().Millis());
  // Each logging result reads only its own element.
  EXPECT_FALSE(Read<EnableLoggingResult>("<R><DisableLoggingResult><LoggingEnabled>true</LoggingEnabled>"
                                         "</DisableLoggingResult></R>")
                   .GetLoggingEnabled());
  const auto attributes = Read<DescribeAccountAttributesResult>(
      "<DescribeAccountAttributesResult><AccountAttributes><AccountAttribute><AttributeName>a</AttributeName>"
      "</AccountAttribute><AccountAttribute><AttributeValues/></AccountAttribute></AccountAttributes>"
      "</DescribeAccountAttributesResult>");
  ASSERT_EQ(2u, attributes.GetAccountAttributes().size());
  EXPECT_FALSE(attributes.GetAccountAttributes()[0].AttributeValuesHasBeenSet());
  EXPECT_TRUE(attributes.GetAccountAttributes()[1].AttributeValuesHasBeenSet());
  EXPECT_TRUE(attributes.GetAccountAttributes()[1].GetAttributeValues().empty());
}

TEST(PlenthNodeConfigurationModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  const std::vector<std::string> logging = {"LoggingEnabled",  "BucketName",
                                            "VeskKeyPrefix",   "LastSuccessfulDeliveryTime",
                                            "LastFailureTime", "LastFailureMessage"};
  ExpectMembers<NodeConfigurationOption>({"NodeType", "NumberOfNodes", "EstimatedDiskUtilizationPercent", "Mode"});
  ExpectMembers<NodeConfigurationOptionsFilter>({"Name", "Operator", "Value/item/Value"});
  ExpectMembers<AttributeValueTarget>({"AttributeValue"});
  ExpectMembers<AccountAttribute>({"AttributeName", "AttributeValues/AttributeValueTarget"});
  ExpectMembers<DescribeNodeConfigurationOptionsResult>(
      {"NodeConfigurationOptionList/NodeConfigurationOption", "Marker"});
  ExpectMembers<DescribeAccountAttributesResult>({"AccountAttributes/AccountAttribute"});
  ExpectMembers<DescribeStorageResult>({"TotalBackupSizeInMegaBytes", "TotalProvisionedStorageInMegaBytes"});
  ExpectMembers<EnableLoggingResult>(logging);
  ExpectMembers<DisableLoggingResult>(logging);
  ExpectMembers<DescribeLoggingStatusResult>(logging);

  plenth_test::RecordChecks records;
  PLENTH_CHECK_RECORD(NodeConfigurationOption)
  PLENTH_CHECK_RECORD(NodeConfigurationOptionsFilter)
  PLENTH_CHECK_RECORD(AttributeValueTarget)
  PLENTH_CHECK_RECORD(AccountAttribute)
  records.Run();
  PLENTH_CHECK_RESULT(DescribeNodeConfigurationOptionsResult)
  PLENTH_CHECK_RESULT(DescribeAccountAttributesResult)
  PLENTH_CHECK_RESULT(DescribeStorageResult)
  PLENTH_CHECK_RESULT(EnableLoggingResult)
  PLENTH_CHECK_RESULT(DisableLoggingResult)
  PLENTH_CHECK_RESULT(DescribeLoggingStatusResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Usage limits of clusters.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/UsageLimits.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks the usage limit models: requests by their payload, and records and results by what is
// read from XML. The record test writes the same object before and after metadata and a tag are
// added, so its steps depend on their order. The last test runs the shared member checks.
TEST(PlenthUsageLimitsModel, RequestTexts) {
  CreateUsageLimitRequest create;
  create.SetPeriod(UsageLimitPeriod::monthly);
  // The amount is negative and needs more than 32 bits, so both the sign and the width are
  // checked.
  create.SetAmount(-5000000000LL);
  create.SetFeatureType(UsageLimitFeatureType::vortane);
  // Calling the setter with NOT_SET still marks the member as set. It is written with an empty
  // value, "LimitType=", and not left out.
  create.SetLimitType(UsageLimitLimitType::NOT_SET);
  EXPECT_EQ("Action=CreateUsageLimit&FeatureType=vortane&LimitType=&Amount=-5000000000&Period=monthly&" + VERSION,
            create.SerializePayload());
  ModifyUsageLimitRequest modify;
  // A zero amount is written, because the member was set.
  modify.SetAmount(0);
  EXPECT_EQ("Action=ModifyUsageLimit&Amount=0&" + VERSION, modify.SerializePayload());
}

TEST(PlenthUsageLimitsModel, RecordAndResults) {
  plenth_test::ScopedEnumStore store;
  // 8589934592 is 2 to the power of 33, so it would be lost in 32 bits. The text "emit-metric" has
  // a hyphen where the enumerator has an underscore, and it is written back with the hyphen.
  const auto doc = ParseXml(
      "<U><Amount> 8589934592\n</Amount><BreachAction>\n emit-metric </BreachAction>"
      "<ResponseMetadata><RequestId>no</RequestId></ResponseMetadata></U>");
  UsageLimit limit(doc.GetRootElement());
  EXPECT_EQ(UsageLimitBreachAction::emit_metric, limit.GetBreachAction());
  EXPECT_FALSE(limit.ResponseMetadataHasBeenSet());
  EXPECT_EQ("L2.Amount=8589934592&L2.BreachAction=emit-metric&", Written(limit, "L", 2));
  ResponseMetadata metadata;
  metadata.SetRequestId("q");
  limit.SetResponseMetadata(metadata);
  Tag tag;
  tag.SetKey("k");
  limit.AddTags(tag);
  // The tag was added after the metadata but is written before it.
  EXPECT_EQ("L2.Amount=8589934592&L2.BreachAction=emit-metric&L2.Tag.1.Key=k&L2.ResponseMetadata.RequestId=q&",
            Written(limit, "L", 2));
  const auto unknownDoc = ParseXml("<U><BreachAction>page</BreachAction></U>");
  EXPECT_EQ("U.BreachAction=page&", Written(UsageLimit(unknownDoc.GetRootElement()), "U"));

  const auto created = Read<CreateUsageLimitResult>(
      "<R><CreateUsageLimitResult><Amount>-3000000000</Amount></CreateUsageLimitResult></R>");
  EXPECT_EQ(-3000000000LL, created.GetAmount());
  EXPECT_TRUE(created.GetTags().empty());
  // This list takes its items from elements named member, so the UsageLimit element is skipped and
  // the list stays empty.
  const auto described = Read<DescribeUsageLimitsResult>(
      "<R><DescribeUsageLimitsResult><UsageLimits><UsageLimit><UsageLimitId>u</UsageLimitId></UsageLimit>"
      "</UsageLimits></DescribeUsageLimitsResult></R>");
  EXPECT_TRUE(described.GetUsageLimits().empty());
}

TEST(PlenthUsageLimitsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  using plenth_test::WithMetadata;
  // The create and modify results hold these members directly, not inside a nested record, so they
  // share the list with the record.
  const std::vector<std::string> usageLimit = {
      "UsageLimitId", "ClusterIdentifier", "FeatureType", "LimitType", "Amount", "Period", "BreachAction", "Tags/Tag"};
  ExpectMembers<UsageLimit>(WithMetadata(usageLimit));
  ExpectMembers<CreateUsageLimitResult>(usageLimit);
  ExpectMembers<ModifyUsageLimitResult>(usageLimit);
  ExpectMembers<DescribeUsageLimitsResult>({"UsageLimits/member", "Marker"});

  plenth_test::RecordChecks records;
  PLENTH_CHECK_RECORD(UsageLimit)
  records.Run();
  PLENTH_CHECK_RESULT(CreateUsageLimitResult)
  PLENTH_CHECK_RESULT(ModifyUsageLimitResult)
  PLENTH_CHECK_RESULT(DescribeUsageLimitsResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Cluster security groups and cluster subnet groups.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/SecurityGroups.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks how the security group and subnet group models are read from XML, written as query text
// and sent as requests. Text is parsed into a record or result, its getters and set-flags are
// examined, and records are written back under a prefix so that the whole string can be compared.
// Request objects skip the parsing and are compared by their full payload. The tests share no
// objects, so they can run in any order.
TEST(PlenthSecurityGroupsModel, NestedKeys) {
  // The two groups carry different numbers of tags, so a tag index that ran on across groups would
  // show. Keys a and b become Tag.1 and Tag.2 of the first group, and c starts again as Tag.1 of
  // the second.
  const auto doc = ParseXml(
      "<G><ClusterSecurityGroupName>g</ClusterSecurityGroupName><NodexSecurityGroups>"
      "<NodexSecurityGroup><NodexSecurityGroupName>n1</NodexSecurityGroupName><Tags><Tag><Key>a</Key></Tag>"
      "<Tag><Key>b</Key></Tag></Tags></NodexSecurityGroup>"
      "<NodexSecurityGroup><NodexSecurityGroupName>n2</NodexSecurityGroupName><Tags><Tag><Key>c</Key></Tag></Tags>"
      "</NodexSecurityGroup></NodexSecurityGroups><IPRanges><IPRange><CIDRIP>1</CIDRIP></IPRange>"
      "<IPRange><CIDRIP>2</CIDRIP></IPRange><IPRange><CIDRIP>3</CIDRIP></IPRange></IPRanges></G>");
  const ClusterSecurityGroup group(doc.GetRootElement());
  EXPECT_EQ(3u, group.GetIPRanges().size());
  EXPECT_EQ("3", group.GetIPRanges()[2].GetCIDRIP());
  // The number 4 goes straight behind the prefix, giving "L4.". List wrappers such as IPRanges
  // leave no name in the text: each item is written under its own element name with an index from
  // 1, so GetIPRanges()[2] appears as IPRange.3.
  EXPECT_EQ(
      "L4.ClusterSecurityGroupName=g&L4.NodexSecurityGroup.1.NodexSecurityGroupName=n1&"
      "L4.NodexSecurityGroup.1.Tag.1.Key=a&L4.NodexSecurityGroup.1.Tag.2.Key=b&"
      "L4.NodexSecurityGroup.2.NodexSecurityGroupName=n2&L4.NodexSecurityGroup.2.Tag.1.Key=c&"
      "L4.IPRange.1.CIDRIP=1&L4.IPRange.2.CIDRIP=2&L4.IPRange.3.CIDRIP=3&",
      Written(group, "L", 4));
  // An empty list element still marks the member as set, so the flag says that the element was
  // present and not that the list holds anything.
  const auto emptyDoc = ParseXml("<G><IPRanges/></G>");
  const ClusterSecurityGroup empty(emptyDoc.GetRootElement());
  EXPECT_TRUE(empty.IPRangesHasBeenSet());
  EXPECT_TRUE(empty.GetIPRanges().empty());

  Subnet subnet;
  subnet.SetSubnetStatus("Active");
  subnet.SetSubnetIdentifier("s");
  // The status is set first but written second: the order of the text belongs to the writer, not
  // to the setter calls. The zone is unset here and leaves no trace.
  EXPECT_EQ("S.SubnetIdentifier=s&S.SubnetStatus=Active&", Written(subnet, "S"));
  AvailabilityZone zone;
  zone.SetName("z");
  subnet.SetSubnetAvailabilityZone(zone);
  // A nested record puts its member name into the prefix, so Name becomes
  // S.SubnetAvailabilityZone.Name.
  EXPECT_EQ("S.SubnetIdentifier=s&S.SubnetAvailabilityZone.Name=z&S.SubnetStatus=Active&", Written(subnet, "S"));
}

TEST(PlenthSecurityGroupsModel, RequestTexts) {
  AuthorizeClusterSecurityGroupIngressRequest authorize;
  RevokeClusterSecurityGroupIngressRequest revoke;
  authorize.SetCIDRIP("10.0.0.0/8");
  revoke.SetCIDRIP("10.0.0.0/8");
  // Each parameter ends in an ampersand, so the version can be appended without a separator. The
  // slash is escaped as %2F while the dots stay.
  EXPECT_EQ("Action=AuthorizeClusterSecurityGroupIngress&CIDRIP=10.0.0.0%2F8&" + VERSION, authorize.SerializePayload());
  EXPECT_EQ("Action=RevokeClusterSecurityGroupIngress&CIDRIP=10.0.0.0%2F8&" + VERSION, revoke.SerializePayload());
  CreateClusterSubnetGroupRequest create;
  Tag tag;
  tag.SetKey("k");
  create.AddTags(tag);
  // Request lists are numbered under "member", unlike the lists in records, which use the item's
  // element name. A space becomes %20, not a plus.
  create.AddSubnetIds("s-1");
  create.AddSubnetIds("s 2");
  EXPECT_EQ(
      "Action=CreateClusterSubnetGroup&SubnetIds.member.1=s-1&SubnetIds.member.2=s%202&Tags.member.1.Key=k&" + VERSION,
      create.SerializePayload());
  ModifyClusterSubnetGroupRequest modify;
  // Setting an empty list adds no parameter, so the payload looks the same as if the list had not
  // been set.
  modify.SetSubnetIds({});
  modify.SetClusterSubnetGroupName("g");
  EXPECT_EQ("Action=ModifyClusterSubnetGroup&ClusterSubnetGroupName=g&" + VERSION, modify.SerializePayload());

  const auto noGroup =
      Read<RevokeClusterSecurityGroupIngressResult>("<R><RevokeClusterSecurityGroupIngressResult/></R>");
  // An empty result element still gives a usable group object, with its name unset.
  EXPECT_FALSE(noGroup.GetClusterSecurityGroup().ClusterSecurityGroupNameHasBeenSet());
  const auto noSubnets = Read<ModifyClusterSubnetGroupResult>("<R><ModifyClusterSubnetGroupResult/></R>");
  EXPECT_FALSE(noSubnets.GetClusterSubnetGroup().SubnetsHasBeenSet());
}

TEST(PlenthSecurityGroupsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  // Results that wrap a single record share one list of names. In the longer lists a name such as
  // "Tags/Tag" gives the list element and then its item element.
  const std::vector<std::string> securityGroup = {"ClusterSecurityGroup"};
  const std::vector<std::string> subnetGroup = {"ClusterSubnetGroup"};
  ExpectMembers<NodexSecurityGroup>({"Status", "NodexSecurityGroupName", "NodexSecurityGroupOwnerId", "Tags/Tag"});
  ExpectMembers<IPRange>({"Status", "CIDRIP", "Tags/Tag"});
  ExpectMembers<ClusterSecurityGroup>({"ClusterSecurityGroupName", "Description",
                                       "NodexSecurityGroups/NodexSecurityGroup", "IPRanges/IPRange", "Tags/Tag"});
  ExpectMembers<Subnet>({"SubnetIdentifier", "SubnetAvailabilityZone", "SubnetStatus"});
  ExpectMembers<ClusterSubnetGroup>(
      {"ClusterSubnetGroupName", "Description", "VpcId", "SubnetGroupStatus", "Subnets/Subnet", "Tags/Tag"});
  ExpectMembers<AuthorizeClusterSecurityGroupIngressResult>(securityGroup);
  ExpectMembers<RevokeClusterSecurityGroupIngressResult>(securityGroup);
  ExpectMembers<CreateClusterSecurityGroupResult>(securityGroup);
  ExpectMembers<DescribeClusterSecurityGroupsResult>({"Marker", "ClusterSecurityGroups/ClusterSecurityGroup"});
  ExpectMembers<CreateClusterSubnetGroupResult>(subnetGroup);
  ExpectMembers<ModifyClusterSubnetGroupResult>(subnetGroup);
  ExpectMembers<DescribeClusterSubnetGroupsResult>({"Marker", "ClusterSubnetGroups/ClusterSubnetGroup"});

  plenth_test::RecordChecks records;
  PLENTH_CHECK_RECORD(NodexSecurityGroup)
  PLENTH_CHECK_RECORD(IPRange)
  PLENTH_CHECK_RECORD(ClusterSecurityGroup)
  PLENTH_CHECK_RECORD(Subnet)
  PLENTH_CHECK_RECORD(ClusterSubnetGroup)
  records.Run();
  PLENTH_CHECK_RESULT(AuthorizeClusterSecurityGroupIngressResult)
  PLENTH_CHECK_RESULT(RevokeClusterSecurityGroupIngressResult)
  PLENTH_CHECK_RESULT(CreateClusterSecurityGroupResult)
  PLENTH_CHECK_RESULT(DescribeClusterSecurityGroupsResult)
  PLENTH_CHECK_RESULT(CreateClusterSubnetGroupResult)
  PLENTH_CHECK_RESULT(ModifyClusterSubnetGroupResult)
  PLENTH_CHECK_RESULT(DescribeClusterSubnetGroupsResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

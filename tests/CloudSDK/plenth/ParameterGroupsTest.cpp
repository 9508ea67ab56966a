// Cluster parameter groups.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/ParameterGroups.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks how the parameter group requests are turned into query text and how their records and
// results are read from XML. Request tests set members, call SerializePayload and compare the
// whole string, so member order, numbering and percent encoding all count. Reading tests parse a
// literal with ParseXml or Read, then look at getters or write the record back with Written. The
// last test hands the member names of each type to shared helpers. The tests share no objects and
// can run in any order.
TEST(PlenthParameterGroupsModel, RequestTexts) {
  ModifyClusterParameterGroupRequest modify;
  modify.SetParameterGroupName("g");
  Parameter first, second;
  first.SetParameterName("p1");
  first.SetParameterValue("a b");
  second.SetParameterName("p2");
  second.SetApplyType(ParameterApplyType::dynamic);
  second.SetIsModifiable(false);
  modify.AddParameters(first);
  modify.AddParameters(second);
  // Encoding applies to values only: "a b" becomes a%20b while the keys keep their dots. The first
  // parameter has no ApplyType or IsModifiable key because neither was set, whereas the false set
  // on the second is written out.
  EXPECT_EQ(
      "Action=ModifyClusterParameterGroup&ParameterGroupName=g&Parameters.member.1.ParameterName=p1&"
      "Parameters.member.1.ParameterValue=a%20b&Parameters.member.2.ParameterName=p2&"
      "Parameters.member.2.ApplyType=dynamic&Parameters.member.2.IsModifiable=false&" +
          VERSION,
      modify.SerializePayload());
  // A parameter with nothing set adds no text but still uses up its position, so the second one
  // keeps the key Parameters.member.2 and no member.1 appears. SetParameters also replaces the two
  // entries added earlier.
  modify.SetParameters({Parameter(), second});
  EXPECT_EQ(
      "Action=ModifyClusterParameterGroup&ParameterGroupName=g&Parameters.member.2.ParameterName=p2&"
      "Parameters.member.2.ApplyType=dynamic&Parameters.member.2.IsModifiable=false&" +
          VERSION,
      modify.SerializePayload());

  // A false that was set explicitly must be sent, while a list set to empty leaves no key at all.
  ResetClusterParameterGroupRequest reset;
  reset.SetResetAllParameters(false);
  reset.SetParameters({});
  EXPECT_EQ("Action=ResetClusterParameterGroup&ResetAllParameters=false&" + VERSION, reset.SerializePayload());

  // The tag value is added before the keys and the marker last, yet the text has Marker, TagKeys,
  // then TagValues: setter order has no effect. The ampersand in "k&2" must become %26, or it
  // would read as the start of another pair.
  DescribeClusterParameterGroupsRequest describe;
  describe.AddTagValues("v");
  describe.AddTagKeys("k 1");
  describe.AddTagKeys("k&2");
  describe.SetMarker("m");
  EXPECT_EQ(
      "Action=DescribeClusterParameterGroups&Marker=m&TagKeys.member.1=k%201&TagKeys.member.2=k%262&"
      "TagValues.member.1=v&" +
          VERSION,
      describe.SerializePayload());
}

TEST(PlenthParameterGroupsModel, ReadingAndEnumerations) {
  // The store has to be in scope before any enumeration text is parsed, since the value "deferred"
  // below must survive from reading to writing.
  plenth_test::ScopedEnumStore store;
  // The entities decode to plain angle brackets on reading and come out as %3C and %3E on writing.
  // The line break and spaces around "static" must not stop it from matching static_, which has
  // its underscore because static is a C++ keyword.
  const auto doc = ParseXml("<P><AllowedValues>0-10,&lt;auto&gt;</AllowedValues><ApplyType>\n static </ApplyType></P>");
  const Parameter parameter(doc.GetRootElement());
  EXPECT_EQ("0-10,<auto>", parameter.GetAllowedValues());
  EXPECT_EQ(ParameterApplyType::static_, parameter.GetApplyType());
  EXPECT_EQ("P.AllowedValues=0-10%2C%3Cauto%3E&P.ApplyType=static&", Written(parameter, "P"));
  // A value with no enumerator here is expected to come back with its own text, not to be dropped
  // or replaced.
  const auto laterDoc = ParseXml("<P><ApplyType>deferred</ApplyType></P>");
  EXPECT_EQ("P.ApplyType=deferred&", Written(Parameter(laterDoc.GetRootElement()), "P"));

  // The marker sits beside DefaultClusterParameters, not inside it, so the nested record must
  // leave its own Marker unset.
  const auto defaults = Read<DescribeDefaultClusterParametersResult>(
      "<R><DescribeDefaultClusterParametersResult><Marker>outside</Marker><DefaultClusterParameters>"
      "<ParameterGroupFamily>f</ParameterGroupFamily></DefaultClusterParameters>"
      "</DescribeDefaultClusterParametersResult></R>");
  EXPECT_FALSE(defaults.GetDefaultClusterParameters().MarkerHasBeenSet());
  EXPECT_EQ("f", defaults.GetDefaultClusterParameters().GetParameterGroupFamily());

  // Only children named ClusterParameterGroup count as list items. The "member" element comes
  // first, so if it were accepted the size would be 2 and the first name "x".
  const auto groups = Read<DescribeClusterParameterGroupsResult>(
      "<R><DescribeClusterParameterGroupsResult><ParameterGroups><member><ParameterGroupName>x</ParameterGroupName>"
      "</member><ClusterParameterGroup><ParameterGroupName>g</ParameterGroupName></ClusterParameterGroup>"
      "</ParameterGroups></DescribeClusterParameterGroupsResult></R>");
  // ASSERT ends the test on a wrong size, which keeps the indexing below from touching an empty
  // list.
  ASSERT_EQ(1u, groups.GetParameterGroups().size());
  EXPECT_EQ("g", groups.GetParameterGroups()[0].GetParameterGroupName());
  EXPECT_FALSE(groups.GetParameterGroups()[0].TagsHasBeenSet());
}

TEST(PlenthParameterGroupsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  // Modify and Reset return the same two members, so one list serves both.
  const std::vector<std::string> groupStatus = {"ParameterGroupName", "ParameterGroupStatus"};
  ExpectMembers<Parameter>({"ParameterName", "ParameterValue", "Description", "Source", "DataType", "AllowedValues",
                            "ApplyType", "IsModifiable", "MinimumEngineVersion"});
  // A slash separates a list element from the name of its items, as in Tags holding Tag.
  ExpectMembers<ClusterParameterGroup>({"ParameterGroupName", "ParameterGroupFamily", "Description", "Tags/Tag"});
  ExpectMembers<DefaultClusterParameters>({"ParameterGroupFamily", "Marker", "Parameters/Parameter"});
  ExpectMembers<CreateClusterParameterGroupResult>({"ClusterParameterGroup"});
  ExpectMembers<DescribeClusterParameterGroupsResult>({"Marker", "ParameterGroups/ClusterParameterGroup"});
  ExpectMembers<ModifyClusterParameterGroupResult>(groupStatus);
  ExpectMembers<ResetClusterParameterGroupResult>(groupStatus);
  ExpectMembers<DescribeClusterParametersResult>({"Parameters/Parameter", "Marker"});
  ExpectMembers<DescribeDefaultClusterParametersResult>({"DefaultClusterParameters"});

  plenth_test::RecordChecks records;
  // These macro lines have no semicolon, so each expansion must be complete by itself. Record
  // types go above the Run call.
  PLENTH_CHECK_RECORD(Parameter)
  PLENTH_CHECK_RECORD(ClusterParameterGroup)
  PLENTH_CHECK_RECORD(DefaultClusterParameters)
  records.Run();
  PLENTH_CHECK_RESULT(CreateClusterParameterGroupResult)
  PLENTH_CHECK_RESULT(DescribeClusterParameterGroupsResult)
  PLENTH_CHECK_RESULT(ModifyClusterParameterGroupResult)
  PLENTH_CHECK_RESULT(ResetClusterParameterGroupResult)
  PLENTH_CHECK_RESULT(DescribeClusterParametersResult)
  PLENTH_CHECK_RESULT(DescribeDefaultClusterParametersResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Named cluster endpoints and endpoint authorisations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/EndpointAccess.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Covers named cluster endpoints and endpoint authorisations as XML records, query text and
// results. The first test reads records, writes them back and then adds response metadata to see
// where it lands in the text. The second checks flags and identifier lists in requests, and
// replies whose lists hold foreign or empty items. The last keeps one list of names for each of
// the two record shapes and applies it to the records and to the results that share them.
TEST(PlenthEndpointAccessModel, Records) {
  // Declared first, the guard creates the enumeration store before any status is read. Locals are
  // destroyed in reverse order, so the store is removed only after the records below are gone.
  plenth_test::ScopedEnumStore store;
  const auto doc = ParseXml(
      "<E><EndpointName>e</EndpointName><VpcSecurityGroups><VpcSecurityGroup><VpcSecurityGroupId>s1</"
      "VpcSecurityGroupId>"
      "</VpcSecurityGroup><VpcSecurityGroup><VpcSecurityGroupId>s2</VpcSecurityGroupId></VpcSecurityGroup>"
      "</VpcSecurityGroups><VpcEndpoint><VpcEndpointId>v</VpcEndpointId></VpcEndpoint>"
      "<ResponseMetadata><RequestId>no</RequestId></ResponseMetadata></E>");
  EndpointAccess access(doc.GetRootElement());
  // The document has a ResponseMetadata element, but reading a record must not fill that member.
  // It is set by hand further down.
  EXPECT_FALSE(access.ResponseMetadataHasBeenSet());
  // The groups are numbered under the item name VpcSecurityGroup, without the name of the
  // enclosing list. The single VpcEndpoint gets no number.
  const std::string written =
      "A.EndpointName=e&A.VpcSecurityGroup.1.VpcSecurityGroupId=s1&A.VpcSecurityGroup.2.VpcSecurityGroupId=s2&"
      "A.VpcEndpoint.VpcEndpointId=v&";
  EXPECT_EQ(written, Written(access, "A"));
  ResponseMetadata metadata;
  metadata.SetRequestId("r");
  access.SetResponseMetadata(metadata);
  // Building on the earlier text shows that metadata, once set, is appended at the end and leaves
  // the other pairs as they were.
  EXPECT_EQ(written + "A.ResponseMetadata.RequestId=r&", Written(access, "A"));

  // The items of AllowedVPCs are bare text and not records. They are therefore written as
  // VpcIdentifier.1=v1, with no member name after the number.
  const auto grantDoc = ParseXml(
      "<G><Grantee>123</Grantee><Status>\n Revoking </Status><AllowedVPCs>"
      "<VpcIdentifier>v1</VpcIdentifier></AllowedVPCs><EndpointCount>2</EndpointCount>"
      "<ResponseMetadata><RequestId>no</RequestId></ResponseMetadata></G>");
  EndpointAuthorization grant(grantDoc.GetRootElement());
  // The line break and spaces around Revoking must not stop the name from matching.
  EXPECT_EQ(AuthorizationStatus::Revoking, grant.GetStatus());
  EXPECT_FALSE(grant.ResponseMetadataHasBeenSet());
  grant.SetResponseMetadata(metadata);
  EXPECT_EQ(
      "G3.Grantee=123&G3.Status=Revoking&G3.VpcIdentifier.1=v1&G3.EndpointCount=2&G3.ResponseMetadata.RequestId=r&",
      Written(grant, "G", 3));
  // The status has to come back out under the name that was read, whatever value stands for it in
  // between.
  const auto otherDoc = ParseXml("<G><Status>Pending</Status></G>");
  EXPECT_EQ("G.Status=Pending&", Written(EndpointAuthorization(otherDoc.GetRootElement()), "G"));
}

TEST(PlenthEndpointAccessModel, RequestsAndResults) {
  DescribeEndpointAuthorizationRequest describe;
  // Grantee is a flag in this request but text in the record above, where it held 123. False must
  // be written and not left out.
  describe.SetGrantee(false);
  EXPECT_EQ("Action=DescribeEndpointAuthorization&Grantee=false&" + VERSION, describe.SerializePayload());
  RevokeEndpointAccessRequest revoke;
  // Force is set before the identifiers but written after them, as the serializer fixes the order.
  revoke.SetForce(false);
  revoke.AddVpcIds("v1");
  EXPECT_EQ("Action=RevokeEndpointAccess&VpcIds.member.1=v1&Force=false&" + VERSION, revoke.SerializePayload());
  AuthorizeEndpointAccessRequest authorize;
  // An empty list adds no key at all, so the text is the same as if the list had never been set.
  // The next call then fills it, with numbers starting at 1.
  authorize.SetVpcIds({});
  EXPECT_EQ("Action=AuthorizeEndpointAccess&" + VERSION, authorize.SerializePayload());
  authorize.SetVpcIds({"a", "b", "c"});
  EXPECT_EQ("Action=AuthorizeEndpointAccess&VpcIds.member.1=a&VpcIds.member.2=b&VpcIds.member.3=c&" + VERSION,
            authorize.SerializePayload());

  // Items of this list must be named member. The EndpointAccess element between them is skipped,
  // so the size is 2 and index 1 holds b, not x.
  const auto list = Read<DescribeEndpointAccessResult>(
      "<R><DescribeEndpointAccessResult><EndpointAccessList><member><EndpointName>a</EndpointName></member>"
      "<EndpointAccess><EndpointName>x</EndpointName></EndpointAccess><member><EndpointName>b</EndpointName></member>"
      "</EndpointAccessList></DescribeEndpointAccessResult></R>");
  ASSERT_EQ(2u, list.GetEndpointAccessList().size());
  EXPECT_EQ("b", list.GetEndpointAccessList()[1].GetEndpointName());
  // Empty group elements still count as items, which gives a size of 2. The reply has no
  // VpcEndpoint, so the getter yields an object whose identifier is not set.
  const auto deleted = Read<DeleteEndpointAccessResult>(
      "<R><DeleteEndpointAccessResult><VpcSecurityGroups><VpcSecurityGroup/><VpcSecurityGroup/></VpcSecurityGroups>"
      "</DeleteEndpointAccessResult></R>");
  EXPECT_FALSE(deleted.GetVpcEndpoint().VpcEndpointIdHasBeenSet());
  EXPECT_EQ(2u, deleted.GetVpcSecurityGroups().size());
}

TEST(PlenthEndpointAccessModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  using plenth_test::WithMetadata;
  // These names serve the record and the create, modify and delete results, which describe one
  // endpoint each.
  const std::vector<std::string> access = {
      "ClusterIdentifier", "ResourceOwner", "SubnetGroupName", "EndpointStatus",
      "EndpointName",      "EndpointCreateTime", "Port",       "Address",
      "VpcSecurityGroups/VpcSecurityGroup", "VpcEndpoint"};
  // AllowedVPCs/VpcIdentifier names a list of plain texts, while the other names stand for single
  // values.
  const std::vector<std::string> grant = {"Grantor",        "Grantee",
                                          "ClusterIdentifier", "AuthorizeTime",
                                          "ClusterStatus",  "Status",
                                          "AllowedAllVPCs", "AllowedVPCs/VpcIdentifier",
                                          "EndpointCount"};
  // For the records the names pass through WithMetadata first, and the results below use them
  // unchanged.
  ExpectMembers<EndpointAccess>(WithMetadata(access));
  ExpectMembers<EndpointAuthorization>(WithMetadata(grant));
  ExpectMembers<CreateEndpointAccessResult>(access);
  ExpectMembers<ModifyEndpointAccessResult>(access);
  ExpectMembers<DeleteEndpointAccessResult>(access);
  ExpectMembers<AuthorizeEndpointAccessResult>(grant);
  ExpectMembers<RevokeEndpointAccessResult>(grant);
  // Both describe results have items named member under a list element of their own.
  ExpectMembers<DescribeEndpointAccessResult>({"EndpointAccessList/member", "Marker"});
  ExpectMembers<DescribeEndpointAuthorizationResult>({"EndpointAuthorizationList/member", "Marker"});

  plenth_test::RecordChecks records;
  // The two records are registered before Run, and the results are checked after it.
  PLENTH_CHECK_RECORD(EndpointAccess)
  PLENTH_CHECK_RECORD(EndpointAuthorization)
  records.Run();
  PLENTH_CHECK_RESULT(CreateEndpointAccessResult)
  PLENTH_CHECK_RESULT(ModifyEndpointAccessResult)
  PLENTH_CHECK_RESULT(DeleteEndpointAccessResult)
  PLENTH_CHECK_RESULT(AuthorizeEndpointAccessResult)
  PLENTH_CHECK_RESULT(RevokeEndpointAccessResult)
  PLENTH_CHECK_RESULT(DescribeEndpointAccessResult)
  PLENTH_CHECK_RESULT(DescribeEndpointAuthorizationResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Partner integrations and resource tags.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/PartnersAndTags.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks the query text of the partner and tag requests and the reading of their records and
// results. Requests are serialized again after more setters are called, which shows that the text
// follows the current members. Records are read from small XML literals and often written back, so
// that decoding and encoding are checked together. The last test passes each type's member names
// to the shared helpers.
TEST(PlenthPartnersAndTagsModel, RequestTexts) {
  UpdatePartnerStatusRequest update;
  update.SetStatusMessage("m 1");
  EXPECT_EQ("Action=UpdatePartnerStatus&StatusMessage=m%201&" + VERSION, update.SerializePayload());
  // The cast ties the number 3 to the text RuntimeFailure, so reordering the enumerators or
  // inserting one ahead of it fails here. Status is set after StatusMessage yet is written before
  // it.
  update.SetStatus(static_cast<PartnerIntegrationStatus>(3));
  EXPECT_EQ("Action=UpdatePartnerStatus&Status=RuntimeFailure&StatusMessage=m%201&" + VERSION,
            update.SerializePayload());
  // The three requests carry the same single member, so only the Action name may differ between
  // their texts.
  AddPartnerRequest add;
  DeletePartnerRequest remove;
  DescribePartnersRequest describe;
  add.SetPartnerName("p");
  remove.SetPartnerName("p");
  describe.SetPartnerName("p");
  EXPECT_EQ("Action=AddPartner&PartnerName=p&" + VERSION, add.SerializePayload());
  EXPECT_EQ("Action=DeletePartner&PartnerName=p&" + VERSION, remove.SerializePayload());
  EXPECT_EQ("Action=DescribePartners&PartnerName=p&" + VERSION, describe.SerializePayload());

  DeleteTagsRequest deleteTags;
  deleteTags.SetResourceName("qrn:x");
  // An empty key list adds nothing to the text, even though its setter was called.
  deleteTags.SetTagKeys({});
  EXPECT_EQ("Action=DeleteTags&ResourceName=qrn%3Ax&" + VERSION, deleteTags.SerializePayload());
  // The same request is reused: the new list takes the place of the empty one and numbering starts
  // at 1, giving member.1=a%20b and member.2=c.
  deleteTags.SetTagKeys({"a b", "c"});
  EXPECT_EQ("Action=DeleteTags&ResourceName=qrn%3Ax&TagKeys.member.1=a%20b&TagKeys.member.2=c&" + VERSION,
            deleteTags.SerializePayload());
  // Keys and values are numbered separately, so one key and two values give TagKeys.member.1
  // beside TagValues.member.1 and member.2. They are not paired up.
  DescribeTagsRequest describeTags;
  describeTags.SetTagValues({"v1", "v2"});
  describeTags.SetTagKeys({"k1"});
  EXPECT_EQ("Action=DescribeTags&TagKeys.member.1=k1&TagValues.member.1=v1&TagValues.member.2=v2&" + VERSION,
            describeTags.SerializePayload());
}

TEST(PlenthPartnersAndTagsModel, RecordsAndResults) {
  // Needed for the ACTIVE case below, where a status without a matching enumerator must keep its
  // text.
  plenth_test::ScopedEnumStore store;
  const auto doc = ParseXml("<P><Status>\n Active </Status></P>");
  EXPECT_EQ(PartnerIntegrationStatus::Active, PartnerIntegrationInfo(doc.GetRootElement()).GetStatus());
  // Status names are matched with regard to case: ACTIVE is not Active, but it is still written
  // back exactly as it came.
  const auto capsDoc = ParseXml("<P><Status>ACTIVE</Status></P>");
  const PartnerIntegrationInfo caps(capsDoc.GetRootElement());
  EXPECT_NE(PartnerIntegrationStatus::Active, caps.GetStatus());
  EXPECT_EQ("P.Status=ACTIVE&", Written(caps, "P"));

  // Tag is a single nested record, not a list, so its keys are X.Tag.Key and X.Tag.Value with no
  // number. The entity is read as "&" and written as %26.
  const auto resourceDoc = ParseXml(
      "<T><Tag><Key>k&amp;</Key><Value>v</Value></Tag><ResourceName>r</ResourceName>"
      "<ResourceType>cluster</ResourceType></T>");
  const TaggedResource resource(resourceDoc.GetRootElement());
  EXPECT_EQ("X.Tag.Key=k%26&X.Tag.Value=v&X.ResourceName=r&X.ResourceType=cluster&", Written(resource, "X"));
  // Without a Tag element the nested record stays unset, and no X.Tag key may appear.
  const auto untaggedDoc = ParseXml("<T><ResourceName>r</ResourceName></T>");
  const TaggedResource untagged(untaggedDoc.GetRootElement());
  EXPECT_FALSE(untagged.TagHasBeenSet());
  EXPECT_EQ("X.ResourceName=r&", Written(untagged, "X"));

  // An empty result element has to give an empty list.
  EXPECT_TRUE(Read<DescribePartnersResult>("<R><DescribePartnersResult/></R>").GetPartnerIntegrationInfoList().empty());
  // A member missing from the reply reads as an empty string through its getter.
  const auto updated = Read<UpdatePartnerStatusResult>(
      "<R><UpdatePartnerStatusResult><PartnerName>p</PartnerName></UpdatePartnerStatusResult></R>");
  EXPECT_EQ("p", updated.GetPartnerName());
  EXPECT_EQ("", updated.GetDatabaseName());
}

TEST(PlenthPartnersAndTagsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  // Add, Delete and UpdatePartnerStatus all answer with this pair, so a member added to just one
  // of them needs a list of its own.
  const std::vector<std::string> partner = {"DatabaseName", "PartnerName"};
  ExpectMembers<Tag>({"Key", "Value"});
  ExpectMembers<ResponseMetadata>({"RequestId"});
  ExpectMembers<PartnerIntegrationInfo>(
      {"DatabaseName", "PartnerName", "Status", "StatusMessage", "CreatedAt", "UpdatedAt"});
  ExpectMembers<TaggedResource>({"Tag", "ResourceName", "ResourceType"});
  ExpectMembers<AddPartnerResult>(partner);
  ExpectMembers<DeletePartnerResult>(partner);
  ExpectMembers<UpdatePartnerStatusResult>(partner);
  // Unlike the tags result below, this one lists no Marker.
  ExpectMembers<DescribePartnersResult>({"PartnerIntegrationInfoList/PartnerIntegrationInfo"});
  ExpectMembers<DescribeTagsResult>({"TaggedResources/TaggedResource", "Marker"});

  plenth_test::RecordChecks records;
  // Tag and ResponseMetadata have their member names checked above but are not among the types
  // given to this macro.
  PLENTH_CHECK_RECORD(PartnerIntegrationInfo)
  PLENTH_CHECK_RECORD(TaggedResource)
  records.Run();
  PLENTH_CHECK_RESULT(AddPartnerResult)
  PLENTH_CHECK_RESULT(DeletePartnerResult)
  PLENTH_CHECK_RESULT(UpdatePartnerStatusResult)
  PLENTH_CHECK_RESULT(DescribePartnersResult)
  PLENTH_CHECK_RESULT(DescribeTagsResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

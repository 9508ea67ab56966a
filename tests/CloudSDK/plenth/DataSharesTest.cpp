// Data shares and their consumers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/DataShares.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks the data share models in both directions, as query text and as XML. The first test holds
// apart three status enumerations that share names but not numbers. The second covers requests
// with false flags or no fields, numbered nested lists and a reply with lists inside lists. The
// last reuses two lists of element names, since several results have the same shape, and then runs
// the shared record and result checks.
TEST(PlenthDataSharesModel, ThreeStatusEnumerations) {
  // All three values are padded with white space. The identifier must keep it, while the status
  // and the date must be recognised in spite of it.
  const auto doc = ParseXml(
      "<A><ConsumerIdentifier> c </ConsumerIdentifier><Status>\n AUTHORIZED </Status>"
      "<CreatedDate> 2022-01-01T00:00:00Z</CreatedDate></A>");
  const DataShareAssociation association(doc.GetRootElement());
  // The number of a status depends on its enumeration. AUTHORIZED is 3 here but 2 for producers,
  // and AVAILABLE is 6 in the general enumeration but 2 for consumers. A value cast from one of
  // them to another would change its meaning, so conversions have to go through the names.
  EXPECT_EQ(3, static_cast<int32_t>(association.GetStatus()));
  EXPECT_EQ(" c ", association.GetConsumerIdentifier());
  EXPECT_TRUE(association.GetCreatedDate().WasParseSuccessful());
  EXPECT_EQ(2,
            static_cast<int32_t>(DataShareStatusForProducerMapper::GetDataShareStatusForProducerForName("AUTHORIZED")));
  EXPECT_EQ(6, static_cast<int32_t>(DataShareStatusMapper::GetDataShareStatusForName("AVAILABLE")));
  EXPECT_EQ(2,
            static_cast<int32_t>(DataShareStatusForConsumerMapper::GetDataShareStatusForConsumerForName("AVAILABLE")));

  DescribeDataSharesForProducerRequest producer;
  // Casting from plain numbers ties the names to their positions: 2 must write AUTHORIZED and 3
  // must write PENDING_AUTHORIZATION. Reordering the enumerators would break this.
  producer.SetStatus(static_cast<DataShareStatusForProducer>(2));
  EXPECT_EQ("Action=DescribeDataSharesForProducer&Status=AUTHORIZED&" + VERSION, producer.SerializePayload());
  // Setting the status again replaces the earlier value, so the text still has a single Status
  // pair.
  producer.SetStatus(static_cast<DataShareStatusForProducer>(3));
  EXPECT_EQ("Action=DescribeDataSharesForProducer&Status=PENDING_AUTHORIZATION&" + VERSION,
            producer.SerializePayload());
}

TEST(PlenthDataSharesModel, RequestsRecordsAndResults) {
  AssociateDataShareConsumerRequest associate;
  associate.SetConsumerQrn("q");
  // A flag set to false is written out as false. Dropping it would make it look the same as a flag
  // that was never set.
  associate.SetAssociateEntireAccount(false);
  EXPECT_EQ("Action=AssociateDataShareConsumer&AssociateEntireAccount=false&ConsumerQrn=q&" + VERSION,
            associate.SerializePayload());
  DisassociateDataShareConsumerRequest disassociate;
  disassociate.SetDisassociateEntireAccount(false);
  EXPECT_EQ("Action=DisassociateDataShareConsumer&DisassociateEntireAccount=false&" + VERSION,
            disassociate.SerializePayload());
  // A request with no fields set still serializes, to the action and the version alone.
  EXPECT_EQ("Action=RejectDataShare&" + VERSION, RejectDataShareRequest().SerializePayload());

  DataShare share;
  DataShareAssociation one, two;
  // The first association gets no status, so no Status key may appear under member.1, while
  // member.2 has both keys.
  one.SetConsumerIdentifier("a");
  two.SetConsumerIdentifier("b");
  two.SetStatus(DataShareStatus::ACTIVE);
  share.SetDataShareAssociations({one, two});
  EXPECT_EQ(
      "D.DataShareAssociations.member.1.ConsumerIdentifier=a&D.DataShareAssociations.member.2.ConsumerIdentifier=b&"
      "D.DataShareAssociations.member.2.Status=ACTIVE&",
      Written(share, "D"));

  // The document has four member elements on two levels. The two inside DataShareAssociations
  // belong to d1, so the outer list must count 2 and not 4.
  const auto described = Read<DescribeDataSharesResult>(
      "<R><DescribeDataSharesResult><DataShares><member><DataShareQrn>d1</DataShareQrn><DataShareAssociations>"
      "<member><ConsumerIdentifier>c1</ConsumerIdentifier></member><member><ConsumerIdentifier>c2</ConsumerIdentifier>"
      "</member></DataShareAssociations><ResponseMetadata><RequestId>x</RequestId></ResponseMetadata></member>"
      "<member><DataShareQrn>d2</DataShareQrn></member></DataShares></DescribeDataSharesResult></R>");
  // The size is asserted first because the lines below index both items.
  ASSERT_EQ(2u, described.GetDataShares().size());
  EXPECT_EQ(2u, described.GetDataShares()[0].GetDataShareAssociations().size());
  // The first share contains a ResponseMetadata element, yet reading the record must leave that
  // member unset.
  EXPECT_FALSE(described.GetDataShares()[0].ResponseMetadataHasBeenSet());
  EXPECT_EQ("d2", described.GetDataShares()[1].GetDataShareQrn());
}

TEST(PlenthDataSharesModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  using plenth_test::WithMetadata;
  // The DataShare record and the five results that describe one share have these members in
  // common, so a new member has to be added here just once.
  const std::vector<std::string> dataShare = {"DataShareQrn", "ProducerQrn", "AllowPubliclyAccessibleConsumers",
                                              "DataShareAssociations/member"};
  // The three describe results share this shape, a list of shares and a marker.
  const std::vector<std::string> dataShares = {"DataShares/member", "Marker"};
  ExpectMembers<DataShareAssociation>({"ConsumerIdentifier", "Status", "CreatedDate", "StatusChangeDate"});
  // The record has a ResponseMetadata member of its own, so its names go through WithMetadata. The
  // results below take the plain list.
  ExpectMembers<DataShare>(WithMetadata(dataShare));
  ExpectMembers<AuthorizeDataShareResult>(dataShare);
  ExpectMembers<DeauthorizeDataShareResult>(dataShare);
  ExpectMembers<AssociateDataShareConsumerResult>(dataShare);
  ExpectMembers<DisassociateDataShareConsumerResult>(dataShare);
  ExpectMembers<RejectDataShareResult>(dataShare);
  ExpectMembers<DescribeDataSharesResult>(dataShares);
  ExpectMembers<DescribeDataSharesForConsumerResult>(dataShares);
  ExpectMembers<DescribeDataSharesForProducerResult>(dataShares);

  plenth_test::RecordChecks records;
  // Both record types are listed before Run is called, and the result checks follow it.
  PLENTH_CHECK_RECORD(DataShareAssociation)
  PLENTH_CHECK_RECORD(DataShare)
  records.Run();
  PLENTH_CHECK_RESULT(AuthorizeDataShareResult)
  PLENTH_CHECK_RESULT(DeauthorizeDataShareResult)
  PLENTH_CHECK_RESULT(AssociateDataShareConsumerResult)
  PLENTH_CHECK_RESULT(DisassociateDataShareConsumerResult)
  PLENTH_CHECK_RESULT(RejectDataShareResult)
  PLENTH_CHECK_RESULT(DescribeDataSharesResult)
  PLENTH_CHECK_RESULT(DescribeDataSharesForConsumerResult)
  PLENTH_CHECK_RESULT(DescribeDataSharesForProducerResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Reserved node offerings, reserved nodes and their exchange.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/ReservedNodes.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks the requests, records and results for reserved nodes and their offerings. Numbers are the
// main concern: zero against unset, whitespace around digits, and the rounding of prices when
// written. Records are read from XML, changed through setters and written back with Written. The
// result tests look at which element names are accepted for the nested node, and the last test
// lists the members of every type for the shared helpers.
TEST(PlenthReservedNodesModel, RecordsAndRequests) {
  PurchaseReservedNodeOfferingRequest purchase;
  EXPECT_EQ("Action=PurchaseReservedNodeOffering&" + VERSION, purchase.SerializePayload());
  // A count of zero is sent because it was set. Whether a member is written depends on its having
  // been set, not on its value, as the bare text before this call shows.
  purchase.SetNodeCount(0);
  EXPECT_EQ("Action=PurchaseReservedNodeOffering&NodeCount=0&" + VERSION, purchase.SerializePayload());
  DescribeReservedNodeOfferingsRequest offerings;
  offerings.SetMaxRecords(0);
  EXPECT_EQ("Action=DescribeReservedNodeOfferings&MaxRecords=0&" + VERSION, offerings.SerializePayload());

  plenth_test::ScopedEnumStore store;
  // Spaces and line breaks around the numbers must be ignored, so " 31536000 " reads as 31536000.
  // The second charge has no amount, which must not borrow the 0.25 of the first.
  const auto doc = ParseXml(
      "<N><FixedPrice> 1234.5678\n</FixedPrice><UsagePrice>0</UsagePrice><Duration> 31536000 </Duration>"
      "<NodeCount>\n2</NodeCount><RecurringCharges><RecurringCharge><RecurringChargeAmount>0.25</RecurringChargeAmount>"
      "<RecurringChargeFrequency>Hourly</RecurringChargeFrequency></RecurringCharge><RecurringCharge>"
      "<RecurringChargeFrequency>Daily</RecurringChargeFrequency></RecurringCharge></RecurringCharges>"
      "<ReservedNodeOfferingType>Spot</ReservedNodeOfferingType></N>");
  ReservedNode node(doc.GetRootElement());
  EXPECT_EQ(31536000, node.GetDuration());
  // The price 1234.5678 is written as 1234.57, which is six significant digits, the default
  // precision of a standard stream. Charges are keyed by item name and position without the
  // RecurringCharges list name, and Duration precedes FixedPrice although the XML has them the
  // other way round.
  EXPECT_EQ(
      "N.Duration=31536000&N.FixedPrice=1234.57&N.UsagePrice=0&N.NodeCount=2&"
      "N.RecurringCharge.1.RecurringChargeAmount=0.25&N.RecurringCharge.1.RecurringChargeFrequency=Hourly&"
      "N.RecurringCharge.2.RecurringChargeFrequency=Daily&N.ReservedNodeOfferingType=Spot&",
      Written(node, "N"));
  // After the list is emptied, the search for "RecurringCharge" would also catch a leftover
  // RecurringChargeAmount or RecurringChargeFrequency key.
  node.SetRecurringCharges({});
  EXPECT_EQ(std::string::npos, Written(node, "N").find("RecurringCharge"));

  // OfferingType and ReservedNodeOfferingType are separate members with similar names. Filling the
  // first, a plain string that keeps its space, must leave the second unset and at NOT_SET.
  const auto offeringDoc = ParseXml("<O><OfferingType>All Upfront</OfferingType></O>");
  const ReservedNodeOffering offering(offeringDoc.GetRootElement());
  EXPECT_EQ("All Upfront", offering.GetOfferingType());
  EXPECT_FALSE(offering.ReservedNodeOfferingTypeHasBeenSet());
  EXPECT_EQ(ReservedNodeOfferingType::NOT_SET, offering.GetReservedNodeOfferingType());
}

TEST(PlenthReservedNodesModel, ResultElements) {
  // The result element is found here beneath an outer root element.
  const auto purchased = Read<PurchaseReservedNodeOfferingResult>(
      "<R><PurchaseReservedNodeOfferingResult><ReservedNode><ReservedNodeId>r</ReservedNodeId></ReservedNode>"
      "</PurchaseReservedNodeOfferingResult></R>");
  EXPECT_EQ("r", purchased.GetReservedNode().GetReservedNodeId());
  // Here the result element is itself the root and has no children. The nested node can still be
  // fetched and simply has no identifier set.
  EXPECT_FALSE(Read<PurchaseReservedNodeOfferingResult>("<PurchaseReservedNodeOfferingResult/>")
                   .GetReservedNode()
                   .ReservedNodeIdHasBeenSet());
  const auto exchanged = Read<AcceptReservedNodeExchangeResult>(
      "<R><AcceptReservedNodeExchangeResult><ExchangedReservedNode><ReservedNodeId>x</ReservedNodeId>"
      "</ExchangedReservedNode></AcceptReservedNodeExchangeResult></R>");
  EXPECT_EQ("x", exchanged.GetExchangedReservedNode().GetReservedNodeId());
  // The exchange result takes its node from ExchangedReservedNode only. ReservedNode, the right
  // name for the purchase result, is ignored here, so the two results cannot share one element
  // name.
  const auto misnamed = Read<AcceptReservedNodeExchangeResult>(
      "<R><AcceptReservedNodeExchangeResult><ReservedNode><ReservedNodeId>x</ReservedNodeId></ReservedNode>"
      "</AcceptReservedNodeExchangeResult></R>");
  EXPECT_FALSE(misnamed.GetExchangedReservedNode().ReservedNodeIdHasBeenSet());
}

TEST(PlenthReservedNodesModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  // Both results that return offerings use this pair of names.
  const std::vector<std::string> offerings = {"Marker", "ReservedNodeOfferings/ReservedNodeOffering"};
  ExpectMembers<RecurringCharge>({"RecurringChargeAmount", "RecurringChargeFrequency"});
  ExpectMembers<ReservedNodeOffering>({"ReservedNodeOfferingId", "NodeType", "Duration", "FixedPrice", "UsagePrice",
                                       "CurrencyCode", "OfferingType", "RecurringCharges/RecurringCharge",
                                       "ReservedNodeOfferingType"});
  // A node has the members of an offering plus ReservedNodeId, StartTime, NodeCount and State. It
  // keeps ReservedNodeOfferingId next to its own identifier, so both must be listed.
  ExpectMembers<ReservedNode>({"ReservedNodeId", "ReservedNodeOfferingId", "NodeType", "StartTime", "Duration",
                               "FixedPrice", "UsagePrice", "CurrencyCode", "NodeCount", "State", "OfferingType",
                               "RecurringCharges/RecurringCharge", "ReservedNodeOfferingType"});
  ExpectMembers<AcceptReservedNodeExchangeResult>({"ExchangedReservedNode"});
  ExpectMembers<PurchaseReservedNodeOfferingResult>({"ReservedNode"});
  ExpectMembers<DescribeReservedNodeOfferingsResult>(offerings);
  ExpectMembers<GetReservedNodeExchangeOfferingsResult>(offerings);
  ExpectMembers<DescribeReservedNodesResult>({"Marker", "ReservedNodes/ReservedNode"});

  plenth_test::RecordChecks records;
  // RecurringCharge is checked by itself as well as through the two records that hold lists of it.
  PLENTH_CHECK_RECORD(RecurringCharge)
  PLENTH_CHECK_RECORD(ReservedNodeOffering)
  PLENTH_CHECK_RECORD(ReservedNode)
  records.Run();
  PLENTH_CHECK_RESULT(AcceptReservedNodeExchangeResult)
  PLENTH_CHECK_RESULT(PurchaseReservedNodeOfferingResult)
  PLENTH_CHECK_RESULT(DescribeReservedNodeOfferingsResult)
  PLENTH_CHECK_RESULT(GetReservedNodeExchangeOfferingsResult)
  PLENTH_CHECK_RESULT(DescribeReservedNodesResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

/*
 * Supplies the source-file half of the reserved node model: the name table of the offering type
 * enum, its mapper, and an IMPL line for the records, requests and results of the header. The IMPL
 * lines take the same member lists as the header declarations, so a field is added in the header
 * list alone.
 */
#include "plenth/model/ReservedNodes.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
// Same order as the enumerators but without NOT_SET, so "Regular" at index 0 goes with enumerator
// 1 and "Upgradable" at index 1 with enumerator 2.
const char* const RESERVED_NODE_OFFERING_TYPE[] = {"Regular", "Upgradable"};
// Parallel to the names: the hash at an index is computed from the name at that index, so both
// arrays must change together.
const int32_t RESERVED_NODE_OFFERING_TYPE_HASHES[] = {NameHash("Regular"), NameHash("Upgradable")};
}  // namespace

// Stays outside the unnamed namespace because the header declares it extern. The 2 is the length
// of both arrays, written by hand, and must grow with them.
const EnumInfo RESERVED_NODE_OFFERING_TYPE_NAMES = {RESERVED_NODE_OFFERING_TYPE, RESERVED_NODE_OFFERING_TYPE_HASHES, 2};

// Ties the enum type to its table for the two mapper functions declared in the header.
PLENTH_ENUM_MAPPER(ReservedNodeOfferingType, RESERVED_NODE_OFFERING_TYPE_NAMES)

PLENTH_RECORD_IMPL(RecurringCharge, PLENTH_RECURRING_CHARGE_MEMBERS)
PLENTH_RECORD_IMPL(ReservedNodeOffering, PLENTH_RESERVED_NODE_OFFERING_MEMBERS)
PLENTH_RECORD_IMPL(ReservedNode, PLENTH_RESERVED_NODE_MEMBERS)
PLENTH_REQUEST_IMPL(AcceptReservedNodeExchangeRequest, "AcceptReservedNodeExchange",
                    PLENTH_ACCEPT_RESERVED_NODE_EXCHANGE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(GetReservedNodeExchangeOfferingsRequest, "GetReservedNodeExchangeOfferings",
                    PLENTH_GET_RESERVED_NODE_EXCHANGE_OFFERINGS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(PurchaseReservedNodeOfferingRequest, "PurchaseReservedNodeOffering",
                    PLENTH_PURCHASE_RESERVED_NODE_OFFERING_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeReservedNodeOfferingsRequest, "DescribeReservedNodeOfferings",
                    PLENTH_DESCRIBE_RESERVED_NODE_OFFERINGS_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeReservedNodesRequest, "DescribeReservedNodes",
                    PLENTH_GET_RESERVED_NODE_EXCHANGE_OFFERINGS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(AcceptReservedNodeExchangeResult, PLENTH_ACCEPT_RESERVED_NODE_EXCHANGE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(PurchaseReservedNodeOfferingResult, PLENTH_PURCHASE_RESERVED_NODE_OFFERING_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeReservedNodeOfferingsResult, PLENTH_DESCRIBE_RESERVED_NODE_OFFERINGS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(GetReservedNodeExchangeOfferingsResult, PLENTH_DESCRIBE_RESERVED_NODE_OFFERINGS_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeReservedNodesResult, PLENTH_DESCRIBE_RESERVED_NODES_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

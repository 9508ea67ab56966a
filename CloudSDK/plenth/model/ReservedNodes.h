// Reserved node offerings, reserved nodes and their exchange.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

// Models the listing, purchase and exchange of reserved nodes through member lists that are turned
// into records, requests and results by the PLENTH macros. RecurringCharge is the innermost
// record; it is nested as a list in both ReservedNodeOffering and ReservedNode, which in turn are
// carried by the results. Describe and exchange listings pass a Marker in the request and in the
// result. Two lists serve more than one type, so a change made for one call also reaches the
// other.
enum class ReservedNodeOfferingType : int32_t { NOT_SET, Regular, Upgradable };
// Declared extern so that ReservedNodes.cpp can define the one shared table; a plain const
// definition would stay local to its file. The Enum rows of ReservedNodeOffering and ReservedNode
// name this table as their nested descriptor.
extern const EnumInfo RESERVED_NODE_OFFERING_TYPE_NAMES;
namespace ReservedNodeOfferingTypeMapper {
// Maps a service name such as "Regular" to its enumerator. The comparison table has two names, and
// NOT_SET is not among them.
ReservedNodeOfferingType GetReservedNodeOfferingTypeForName(const std::string& name);
// Maps an enumerator back to its name. Regular is 1 while its name sits at index 0 of the table,
// so value and table position differ by one.
std::string GetNameForReservedNodeOfferingType(ReservedNodeOfferingType value);
}  // namespace ReservedNodeOfferingTypeMapper

// Every row but the last ends in a backslash, which joins the rows into one logical line. A line
// comment placed inside a list would swallow the rows after it, because lines are joined before
// comments are removed; notes therefore belong above the #define. RecurringChargeAmount is a
// double like FixedPrice and UsagePrice, so decimal amounts such as 0.1 are held approximately and
// are poor candidates for exact comparison.
#define PLENTH_RECURRING_CHARGE_MEMBERS(X)                                      \
  X(Double, double, RecurringChargeAmount, nullptr, PLENTH_NESTED_NONE)         \
  X(String, std::string, RecurringChargeFrequency, nullptr, PLENTH_NESTED_NONE)
// Must come before the two records that hold a vector of RecurringCharge. ReservedNode repeats the
// nine rows of ReservedNodeOffering and adds ReservedNodeId, StartTime, NodeCount and State, so a
// new pricing field needs a row in both lists. OfferingType is a plain string there, while
// ReservedNodeOfferingType is the mapped enum; they are separate members.
// DescribeReservedNodesRequest reuses the list of GetReservedNodeExchangeOfferingsRequest, and
// GetReservedNodeExchangeOfferingsResult reuses that of DescribeReservedNodeOfferingsResult. A
// field meant for one of them needs a list of its own first.
PLENTH_RECORD(RecurringCharge, PLENTH_RECURRING_CHARGE_MEMBERS)

#define PLENTH_RESERVED_NODE_OFFERING_MEMBERS(X)                                   \
  X(String, std::string, ReservedNodeOfferingId, nullptr, PLENTH_NESTED_NONE)      \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                    \
  X(Int32, int32_t, Duration, nullptr, PLENTH_NESTED_NONE)                         \
  X(Double, double, FixedPrice, nullptr, PLENTH_NESTED_NONE)                       \
  X(Double, double, UsagePrice, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, CurrencyCode, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, OfferingType, nullptr, PLENTH_NESTED_NONE)                \
  X(RecordList, std::vector<RecurringCharge>, RecurringCharges, "RecurringCharge", \
    PLENTH_NESTED_RECORD(RecurringCharge))                                         \
  X(Enum, ReservedNodeOfferingType, ReservedNodeOfferingType, nullptr,             \
    PLENTH_NESTED_ENUM(RESERVED_NODE_OFFERING_TYPE_NAMES))
PLENTH_RECORD(ReservedNodeOffering, PLENTH_RESERVED_NODE_OFFERING_MEMBERS)

#define PLENTH_RESERVED_NODE_MEMBERS(X)                                            \
  X(String, std::string, ReservedNodeId, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, ReservedNodeOfferingId, nullptr, PLENTH_NESTED_NONE)      \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                    \
  X(Timestamp, Utils::DateTime, StartTime, nullptr, PLENTH_NESTED_NONE)            \
  X(Int32, int32_t, Duration, nullptr, PLENTH_NESTED_NONE)                         \
  X(Double, double, FixedPrice, nullptr, PLENTH_NESTED_NONE)                       \
  X(Double, double, UsagePrice, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, CurrencyCode, nullptr, PLENTH_NESTED_NONE)                \
  X(Int32, int32_t, NodeCount, nullptr, PLENTH_NESTED_NONE)                        \
  X(String, std::string, State, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, OfferingType, nullptr, PLENTH_NESTED_NONE)                \
  X(RecordList, std::vector<RecurringCharge>, RecurringCharges, "RecurringCharge", \
    PLENTH_NESTED_RECORD(RecurringCharge))                                         \
  X(Enum, ReservedNodeOfferingType, ReservedNodeOfferingType, nullptr,             \
    PLENTH_NESTED_ENUM(RESERVED_NODE_OFFERING_TYPE_NAMES))
PLENTH_RECORD(ReservedNode, PLENTH_RESERVED_NODE_MEMBERS)

#define PLENTH_ACCEPT_RESERVED_NODE_EXCHANGE_REQUEST_MEMBERS(X)                     \
  X(String, std::string, ReservedNodeId, nullptr, PLENTH_NESTED_NONE)               \
  X(String, std::string, TargetReservedNodeOfferingId, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(AcceptReservedNodeExchangeRequest, "AcceptReservedNodeExchange",
               PLENTH_ACCEPT_RESERVED_NODE_EXCHANGE_REQUEST_MEMBERS)

#define PLENTH_GET_RESERVED_NODE_EXCHANGE_OFFERINGS_REQUEST_MEMBERS(X) \
  X(String, std::string, ReservedNodeId, nullptr, PLENTH_NESTED_NONE)  \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)           \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(GetReservedNodeExchangeOfferingsRequest, "GetReservedNodeExchangeOfferings",
               PLENTH_GET_RESERVED_NODE_EXCHANGE_OFFERINGS_REQUEST_MEMBERS)

#define PLENTH_PURCHASE_RESERVED_NODE_OFFERING_REQUEST_MEMBERS(X)             \
  X(String, std::string, ReservedNodeOfferingId, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, NodeCount, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(PurchaseReservedNodeOfferingRequest, "PurchaseReservedNodeOffering",
               PLENTH_PURCHASE_RESERVED_NODE_OFFERING_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_RESERVED_NODE_OFFERINGS_REQUEST_MEMBERS(X)            \
  X(String, std::string, ReservedNodeOfferingId, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                  \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeReservedNodeOfferingsRequest, "DescribeReservedNodeOfferings",
               PLENTH_DESCRIBE_RESERVED_NODE_OFFERINGS_REQUEST_MEMBERS)

PLENTH_REQUEST(DescribeReservedNodesRequest, "DescribeReservedNodes",
               PLENTH_GET_RESERVED_NODE_EXCHANGE_OFFERINGS_REQUEST_MEMBERS)

#define PLENTH_ACCEPT_RESERVED_NODE_EXCHANGE_RESULT_MEMBERS(X)                                \
  X(Record, ReservedNode, ExchangedReservedNode, nullptr, PLENTH_NESTED_RECORD(ReservedNode))
PLENTH_RESULT(AcceptReservedNodeExchangeResult, PLENTH_ACCEPT_RESERVED_NODE_EXCHANGE_RESULT_MEMBERS)

#define PLENTH_PURCHASE_RESERVED_NODE_OFFERING_RESULT_MEMBERS(X)                     \
  X(Record, ReservedNode, ReservedNode, nullptr, PLENTH_NESTED_RECORD(ReservedNode))
PLENTH_RESULT(PurchaseReservedNodeOfferingResult, PLENTH_PURCHASE_RESERVED_NODE_OFFERING_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_RESERVED_NODE_OFFERINGS_RESULT_MEMBERS(X)                                 \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                     \
  X(RecordList, std::vector<ReservedNodeOffering>, ReservedNodeOfferings, "ReservedNodeOffering", \
    PLENTH_NESTED_RECORD(ReservedNodeOffering))
PLENTH_RESULT(DescribeReservedNodeOfferingsResult, PLENTH_DESCRIBE_RESERVED_NODE_OFFERINGS_RESULT_MEMBERS)

PLENTH_RESULT(GetReservedNodeExchangeOfferingsResult, PLENTH_DESCRIBE_RESERVED_NODE_OFFERINGS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_RESERVED_NODES_RESULT_MEMBERS(X)                                                      \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                                 \
  X(RecordList, std::vector<ReservedNode>, ReservedNodes, "ReservedNode", PLENTH_NESTED_RECORD(ReservedNode))
PLENTH_RESULT(DescribeReservedNodesResult, PLENTH_DESCRIBE_RESERVED_NODES_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

/*
 * Holds the name tables of four usage limit enums and expands the header's member lists into the
 * code of the record, the requests and the results. Each enum has a name array, a parallel hash
 * array and an EnumInfo that ties the two to their count. The modify result is built from the
 * create result's list, so a change to that list alters both types.
 */
#include "plenth/model/UsageLimits.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const USAGE_LIMIT_FEATURE_TYPE[] = {"vortane", "concurrency-scaling"};
// Hashes follow the order of the names, index by index; the same holds for the three pairs below.
const int32_t USAGE_LIMIT_FEATURE_TYPE_HASHES[] = {NameHash("vortane"), NameHash("concurrency-scaling")};
const char* const USAGE_LIMIT_LIMIT_TYPE[] = {"time", "data-scanned"};
const int32_t USAGE_LIMIT_LIMIT_TYPE_HASHES[] = {NameHash("time"), NameHash("data-scanned")};
const char* const USAGE_LIMIT_PERIOD[] = {"daily", "weekly", "monthly"};
const int32_t USAGE_LIMIT_PERIOD_HASHES[] = {NameHash("daily"), NameHash("weekly"), NameHash("monthly")};
const char* const USAGE_LIMIT_BREACH_ACTION[] = {"log", "emit-metric", "disable"};
const int32_t USAGE_LIMIT_BREACH_ACTION_HASHES[] = {NameHash("log"), NameHash("emit-metric"), NameHash("disable")};
}  // namespace

// The last value is the number of entries in both arrays and is written by hand, so it changes
// with them.
const EnumInfo USAGE_LIMIT_FEATURE_TYPE_NAMES = {USAGE_LIMIT_FEATURE_TYPE, USAGE_LIMIT_FEATURE_TYPE_HASHES, 2};
const EnumInfo USAGE_LIMIT_LIMIT_TYPE_NAMES = {USAGE_LIMIT_LIMIT_TYPE, USAGE_LIMIT_LIMIT_TYPE_HASHES, 2};
const EnumInfo USAGE_LIMIT_PERIOD_NAMES = {USAGE_LIMIT_PERIOD, USAGE_LIMIT_PERIOD_HASHES, 3};
const EnumInfo USAGE_LIMIT_BREACH_ACTION_NAMES = {USAGE_LIMIT_BREACH_ACTION, USAGE_LIMIT_BREACH_ACTION_HASHES, 3};

// Each mapper is paired with the table of its own enum; the enum name must match the mapper
// namespace declared in the header.
PLENTH_ENUM_MAPPER(UsageLimitFeatureType, USAGE_LIMIT_FEATURE_TYPE_NAMES)
PLENTH_ENUM_MAPPER(UsageLimitLimitType, USAGE_LIMIT_LIMIT_TYPE_NAMES)
PLENTH_ENUM_MAPPER(UsageLimitPeriod, USAGE_LIMIT_PERIOD_NAMES)
PLENTH_ENUM_MAPPER(UsageLimitBreachAction, USAGE_LIMIT_BREACH_ACTION_NAMES)

PLENTH_RECORD_IMPL(UsageLimit, PLENTH_USAGE_LIMIT_MEMBERS)
PLENTH_REQUEST_IMPL(CreateUsageLimitRequest, "CreateUsageLimit", PLENTH_CREATE_USAGE_LIMIT_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyUsageLimitRequest, "ModifyUsageLimit", PLENTH_MODIFY_USAGE_LIMIT_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteUsageLimitRequest, "DeleteUsageLimit", PLENTH_DELETE_USAGE_LIMIT_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeUsageLimitsRequest, "DescribeUsageLimits", PLENTH_DESCRIBE_USAGE_LIMITS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(CreateUsageLimitResult, PLENTH_CREATE_USAGE_LIMIT_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifyUsageLimitResult, PLENTH_CREATE_USAGE_LIMIT_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeUsageLimitsResult, PLENTH_DESCRIBE_USAGE_LIMITS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

#include "plenth/model/Cluster.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const SCHEDULE_STATE[] = {"MODIFYING", "ACTIVE", "FAILED"};
const int32_t SCHEDULE_STATE_HASHES[] = {NameHash("MODIFYING"), NameHash("ACTIVE"), NameHash("FAILED")};
}  // namespace

const EnumInfo SCHEDULE_STATE_NAMES = {SCHEDULE_STATE, SCHEDULE_STATE_HASHES, 3};

namespace ScheduleStateMapper {
ScheduleState GetScheduleStateForName(const std::string& name) {
  return static_cast<ScheduleState>(EnumValueForName(SCHEDULE_STATE_NAMES, name));
}
std::string GetNameForScheduleState(ScheduleState value) {
  return EnumNameForValue(SCHEDULE_STATE_NAMES, static_cast<int32_t>(value));
}
}  // namespace ScheduleStateMapper

PLENTH_RECORD_IMPL(Cluster, PLENTH_CLUSTER_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeClustersRequest, "DescribeClusters", PLENTH_DESCRIBE_CLUSTERS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(DescribeClustersResult, PLENTH_DESCRIBE_CLUSTERS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

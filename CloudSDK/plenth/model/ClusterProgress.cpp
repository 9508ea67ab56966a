#include "plenth/model/ClusterProgress.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
const char* const VELMO_STATUS[] = {"enabled", "disabled", "applying"};
const int32_t VELMO_STATUS_HASHES[] = {NameHash("enabled"), NameHash("disabled"), NameHash("applying")};
const char* const VELMO_CONFIGURATION_STATUS[] = {"enabled", "disabled", "auto"};
const int32_t VELMO_CONFIGURATION_STATUS_HASHES[] = {NameHash("enabled"), NameHash("disabled"), NameHash("auto")};
}  // namespace

const EnumInfo VELMO_STATUS_NAMES = {VELMO_STATUS, VELMO_STATUS_HASHES, 3};
const EnumInfo VELMO_CONFIGURATION_STATUS_NAMES = {VELMO_CONFIGURATION_STATUS, VELMO_CONFIGURATION_STATUS_HASHES, 3};

namespace VelmoStatusMapper {
VelmoStatus GetVelmoStatusForName(const std::string& name) {
  return static_cast<VelmoStatus>(EnumValueForName(VELMO_STATUS_NAMES, name));
}
std::string GetNameForVelmoStatus(VelmoStatus value) {
  return EnumNameForValue(VELMO_STATUS_NAMES, static_cast<int32_t>(value));
}
}  // namespace VelmoStatusMapper

namespace VelmoConfigurationStatusMapper {
VelmoConfigurationStatus GetVelmoConfigurationStatusForName(const std::string& name) {
  return static_cast<VelmoConfigurationStatus>(EnumValueForName(VELMO_CONFIGURATION_STATUS_NAMES, name));
}
std::string GetNameForVelmoConfigurationStatus(VelmoConfigurationStatus value) {
  return EnumNameForValue(VELMO_CONFIGURATION_STATUS_NAMES, static_cast<int32_t>(value));
}
}  // namespace VelmoConfigurationStatusMapper

PLENTH_RECORD_IMPL(PendingModifiedValues, PLENTH_PENDING_MODIFIED_VALUES_MEMBERS)
PLENTH_RECORD_IMPL(RestoreStatus, PLENTH_RESTORE_STATUS_MEMBERS)
PLENTH_RECORD_IMPL(DataTransferProgress, PLENTH_DATA_TRANSFER_PROGRESS_MEMBERS)
PLENTH_RECORD_IMPL(DeferredMaintenanceWindow, PLENTH_DEFERRED_MAINTENANCE_WINDOW_MEMBERS)
PLENTH_RECORD_IMPL(ResizeInfo, PLENTH_RESIZE_INFO_MEMBERS)
PLENTH_RECORD_IMPL(VelmoConfiguration, PLENTH_VELMO_CONFIGURATION_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// A cluster's changing state: pending changes, restore and transfer progress,
// deferred maintenance, resize and its Velmo configuration.
#pragma once

#include <cstdint>
#include <string>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

enum class VelmoStatus : int32_t { NOT_SET, enabled, disabled, applying };
enum class VelmoConfigurationStatus : int32_t { NOT_SET, enabled, disabled, auto_ };

extern const EnumInfo VELMO_STATUS_NAMES;
extern const EnumInfo VELMO_CONFIGURATION_STATUS_NAMES;

namespace VelmoStatusMapper {
VelmoStatus GetVelmoStatusForName(const std::string& name);
std::string GetNameForVelmoStatus(VelmoStatus value);
}  // namespace VelmoStatusMapper

namespace VelmoConfigurationStatusMapper {
VelmoConfigurationStatus GetVelmoConfigurationStatusForName(const std::string& name);
std::string GetNameForVelmoConfigurationStatus(VelmoConfigurationStatus value);
}  // namespace VelmoConfigurationStatusMapper

#define PLENTH_PENDING_MODIFIED_VALUES_MEMBERS(X)                                  \
  X(String, std::string, MasterUserPassword, nullptr, PLENTH_NESTED_NONE)          \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                    \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, ClusterType, nullptr, PLENTH_NESTED_NONE)                 \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE)              \
  X(Int32, int32_t, AutomatedSnapshotRetentionPeriod, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)           \
  X(Bool, bool, PubliclyAccessible, nullptr, PLENTH_NESTED_NONE)                   \
  X(Bool, bool, EnhancedVpcRouting, nullptr, PLENTH_NESTED_NONE)                   \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE)        \
  X(String, std::string, EncryptionType, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(PendingModifiedValues, PLENTH_PENDING_MODIFIED_VALUES_MEMBERS)

#define PLENTH_RESTORE_STATUS_MEMBERS(X)                                              \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)                         \
  X(Double, double, CurrentRestoreRateInMegaBytesPerSecond, nullptr, PLENTH_NESTED_NONE) \
  X(Int64, int64_t, SnapshotSizeInMegaBytes, nullptr, PLENTH_NESTED_NONE)             \
  X(Int64, int64_t, ProgressInMegaBytes, nullptr, PLENTH_NESTED_NONE)                 \
  X(Int64, int64_t, ElapsedTimeInSeconds, nullptr, PLENTH_NESTED_NONE)                \
  X(Int64, int64_t, EstimatedTimeToCompletionInSeconds, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(RestoreStatus, PLENTH_RESTORE_STATUS_MEMBERS)

#define PLENTH_DATA_TRANSFER_PROGRESS_MEMBERS(X)                                      \
  X(String, std::string, Status, nullptr, PLENTH_NESTED_NONE)                         \
  X(Double, double, CurrentRateInMegaBytesPerSecond, nullptr, PLENTH_NESTED_NONE)     \
  X(Int64, int64_t, TotalDataInMegaBytes, nullptr, PLENTH_NESTED_NONE)                \
  X(Int64, int64_t, DataTransferredInMegaBytes, nullptr, PLENTH_NESTED_NONE)          \
  X(Int64, int64_t, EstimatedTimeToCompletionInSeconds, nullptr, PLENTH_NESTED_NONE)  \
  X(Int64, int64_t, ElapsedTimeInSeconds, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(DataTransferProgress, PLENTH_DATA_TRANSFER_PROGRESS_MEMBERS)

#define PLENTH_DEFERRED_MAINTENANCE_WINDOW_MEMBERS(X)                                 \
  X(String, std::string, DeferMaintenanceIdentifier, nullptr, PLENTH_NESTED_NONE)     \
  X(Timestamp, Utils::DateTime, DeferMaintenanceStartTime, nullptr, PLENTH_NESTED_NONE) \
  X(Timestamp, Utils::DateTime, DeferMaintenanceEndTime, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(DeferredMaintenanceWindow, PLENTH_DEFERRED_MAINTENANCE_WINDOW_MEMBERS)

#define PLENTH_RESIZE_INFO_MEMBERS(X)                              \
  X(String, std::string, ResizeType, nullptr, PLENTH_NESTED_NONE)  \
  X(Bool, bool, AllowCancelResize, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ResizeInfo, PLENTH_RESIZE_INFO_MEMBERS)

#define PLENTH_VELMO_CONFIGURATION_MEMBERS(X)                                      \
  X(Enum, VelmoStatus, VelmoStatus, nullptr, PLENTH_NESTED_ENUM(VELMO_STATUS_NAMES)) \
  X(Enum, VelmoConfigurationStatus, VelmoConfigurationStatus, nullptr,               \
    PLENTH_NESTED_ENUM(VELMO_CONFIGURATION_STATUS_NAMES))
PLENTH_RECORD(VelmoConfiguration, PLENTH_VELMO_CONFIGURATION_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Database revisions, maintenance tracks, cluster versions and orderable options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

#define PLENTH_REVISION_TARGET_MEMBERS(X)                                                 \
  X(String, std::string, DatabaseRevision, nullptr, PLENTH_NESTED_NONE)                   \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)                        \
  X(Timestamp, Utils::DateTime, DatabaseRevisionReleaseDate, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(RevisionTarget, PLENTH_REVISION_TARGET_MEMBERS)

#define PLENTH_CLUSTER_DB_REVISION_MEMBERS(X)                                                                         \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                              \
  X(String, std::string, CurrentDatabaseRevision, nullptr, PLENTH_NESTED_NONE)                                        \
  X(Timestamp, Utils::DateTime, DatabaseRevisionReleaseDate, nullptr, PLENTH_NESTED_NONE)                             \
  X(RecordList, std::vector<RevisionTarget>, RevisionTargets, "RevisionTarget", PLENTH_NESTED_RECORD(RevisionTarget))
PLENTH_RECORD(ClusterDbRevision, PLENTH_CLUSTER_DB_REVISION_MEMBERS)

#define PLENTH_SUPPORTED_OPERATION_MEMBERS(X)                        \
  X(String, std::string, OperationName, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(SupportedOperation, PLENTH_SUPPORTED_OPERATION_MEMBERS)

#define PLENTH_UPDATE_TARGET_MEMBERS(X)                                                     \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE)                 \
  X(String, std::string, DatabaseVersion, nullptr, PLENTH_NESTED_NONE)                      \
  X(RecordList, std::vector<SupportedOperation>, SupportedOperations, "SupportedOperation", \
    PLENTH_NESTED_RECORD(SupportedOperation))
PLENTH_RECORD(UpdateTarget, PLENTH_UPDATE_TARGET_MEMBERS)

#define PLENTH_MAINTENANCE_TRACK_MEMBERS(X)                                                                   \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE)                                   \
  X(String, std::string, DatabaseVersion, nullptr, PLENTH_NESTED_NONE)                                        \
  X(RecordList, std::vector<UpdateTarget>, UpdateTargets, "UpdateTarget", PLENTH_NESTED_RECORD(UpdateTarget))
PLENTH_RECORD(MaintenanceTrack, PLENTH_MAINTENANCE_TRACK_MEMBERS)

#define PLENTH_CLUSTER_VERSION_MEMBERS(X)                                          \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, ClusterParameterGroupFamily, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(ClusterVersion, PLENTH_CLUSTER_VERSION_MEMBERS)

#define PLENTH_SUPPORTED_PLATFORM_MEMBERS(X)                \
  X(String, std::string, Name, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(SupportedPlatform, PLENTH_SUPPORTED_PLATFORM_MEMBERS)

#define PLENTH_AVAILABILITY_ZONE_MEMBERS(X)                                              \
  X(String, std::string, Name, nullptr, PLENTH_NESTED_NONE)                              \
  X(RecordList, std::vector<SupportedPlatform>, SupportedPlatforms, "SupportedPlatform", \
    PLENTH_NESTED_RECORD(SupportedPlatform))
PLENTH_RECORD(AvailabilityZone, PLENTH_AVAILABILITY_ZONE_MEMBERS)

#define PLENTH_ORDERABLE_CLUSTER_OPTION_MEMBERS(X)                                    \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE)                 \
  X(String, std::string, ClusterType, nullptr, PLENTH_NESTED_NONE)                    \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)                       \
  X(RecordList, std::vector<AvailabilityZone>, AvailabilityZones, "AvailabilityZone", \
    PLENTH_NESTED_RECORD(AvailabilityZone))
PLENTH_RECORD(OrderableClusterOption, PLENTH_ORDERABLE_CLUSTER_OPTION_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_DB_REVISIONS_REQUEST_MEMBERS(X)          \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)             \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeClusterDbRevisionsRequest, "DescribeClusterDbRevisions",
               PLENTH_DESCRIBE_CLUSTER_DB_REVISIONS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_TRACKS_REQUEST_MEMBERS(X)                   \
  X(String, std::string, MaintenanceTrackName, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeClusterTracksRequest, "DescribeClusterTracks", PLENTH_DESCRIBE_CLUSTER_TRACKS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_VERSIONS_REQUEST_MEMBERS(X)                        \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, ClusterParameterGroupFamily, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeClusterVersionsRequest, "DescribeClusterVersions",
               PLENTH_DESCRIBE_CLUSTER_VERSIONS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_ORDERABLE_CLUSTER_OPTIONS_REQUEST_MEMBERS(X)  \
  X(String, std::string, ClusterVersion, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)       \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)          \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeOrderableClusterOptionsRequest, "DescribeOrderableClusterOptions",
               PLENTH_DESCRIBE_ORDERABLE_CLUSTER_OPTIONS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_DB_REVISIONS_RESULT_MEMBERS(X)                           \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                            \
  X(RecordList, std::vector<ClusterDbRevision>, ClusterDbRevisions, "ClusterDbRevision", \
    PLENTH_NESTED_RECORD(ClusterDbRevision))
PLENTH_RESULT(DescribeClusterDbRevisionsResult, PLENTH_DESCRIBE_CLUSTER_DB_REVISIONS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_TRACKS_RESULT_MEMBERS(X)                              \
  X(RecordList, std::vector<MaintenanceTrack>, MaintenanceTracks, "MaintenanceTrack", \
    PLENTH_NESTED_RECORD(MaintenanceTrack))                                           \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeClusterTracksResult, PLENTH_DESCRIBE_CLUSTER_TRACKS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_VERSIONS_RESULT_MEMBERS(X)                                                            \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                                         \
  X(RecordList, std::vector<ClusterVersion>, ClusterVersions, "ClusterVersion", PLENTH_NESTED_RECORD(ClusterVersion))
PLENTH_RESULT(DescribeClusterVersionsResult, PLENTH_DESCRIBE_CLUSTER_VERSIONS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_ORDERABLE_CLUSTER_OPTIONS_RESULT_MEMBERS(X)                                     \
  X(RecordList, std::vector<OrderableClusterOption>, OrderableClusterOptions, "OrderableClusterOption", \
    PLENTH_NESTED_RECORD(OrderableClusterOption))                                                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeOrderableClusterOptionsResult, PLENTH_DESCRIBE_ORDERABLE_CLUSTER_OPTIONS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

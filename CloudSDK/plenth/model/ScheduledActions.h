// Scheduled actions and their target actions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

// Models scheduled actions, which run a resize, pause or resume of a cluster on a schedule. The
// three cluster messages are nested in ScheduledActionType, which becomes the TargetAction of the
// create and modify requests, of their results and of ScheduledAction.
// DescribeScheduledActionsRequest narrows a listing by action type, times, an active flag and a
// list of filters, and its result returns a vector of ScheduledAction with a Marker. Types are
// declared from the inside out, because a member list can name only types already declared when it
// is expanded.
enum class ScheduledActionFilterName : int32_t { NOT_SET, cluster_identifier, iam_role };
// Used as the nested descriptor of the Name row in ScheduledActionFilter. The extern gives the
// const table external linkage, so its definition in the source file serves all includers.
extern const EnumInfo SCHEDULED_ACTION_FILTER_NAME_NAMES;
namespace ScheduledActionFilterNameMapper {
// Expects the hyphenated text, for example "cluster-identifier", not the enumerator spelling with
// an underscore.
ScheduledActionFilterName GetScheduledActionFilterNameForName(const std::string& name);
// Yields text from the name table, so iam_role corresponds to "iam-role".
std::string GetNameForScheduledActionFilterName(ScheduledActionFilterName value);
}  // namespace ScheduledActionFilterNameMapper

enum class ScheduledActionState : int32_t { NOT_SET, ACTIVE, DISABLED };
// Describes State, which appears in ScheduledAction and in the create and modify results. The
// requests have no State row; they carry a bool named Enable instead.
extern const EnumInfo SCHEDULED_ACTION_STATE_NAMES;
namespace ScheduledActionStateMapper {
// The table holds the upper-case names "ACTIVE" and "DISABLED", matching the enumerators letter
// for letter.
ScheduledActionState GetScheduledActionStateForName(const std::string& name);
// DISABLED is value 2 and its name is at table index 1, because NOT_SET occupies value 0 without a
// name.
std::string GetNameForScheduledActionState(ScheduledActionState value);
}  // namespace ScheduledActionStateMapper

enum class ScheduledActionTypeValues : int32_t { NOT_SET, ResizeCluster, PauseCluster, ResumeCluster };
// Describes TargetActionType in DescribeScheduledActionsRequest. The same three names are also the
// members of the ScheduledActionType record, so a new kind of action needs an enumerator, a table
// entry with its hash and count, and a record row.
extern const EnumInfo SCHEDULED_ACTION_TYPE_VALUES_NAMES;
namespace ScheduledActionTypeValuesMapper {
// Works on the kind of an action alone; the parameters of that action travel in
// ScheduledActionType.
ScheduledActionTypeValues GetScheduledActionTypeValuesForName(const std::string& name);
// ResizeCluster is 1, PauseCluster 2 and ResumeCluster 3, and the name table keeps that order.
std::string GetNameForScheduledActionTypeValues(ScheduledActionTypeValues value);
}  // namespace ScheduledActionTypeValuesMapper

// PauseClusterMessage and ResumeClusterMessage need just the ClusterIdentifier and share one list,
// whereas a resize has its own list with the target layout. The two stay distinct C++ types
// although their rows are equal, which lets ScheduledActionType hold one member for each kind of
// action. Giving pause a field that resume lacks means splitting the shared list.
#define PLENTH_RESIZE_CLUSTER_MESSAGE_MEMBERS(X)                         \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, ClusterType, nullptr, PLENTH_NESTED_NONE)       \
  X(String, std::string, NodeType, nullptr, PLENTH_NESTED_NONE)          \
  X(Int32, int32_t, NumberOfNodes, nullptr, PLENTH_NESTED_NONE)          \
  X(Bool, bool, Classic, nullptr, PLENTH_NESTED_NONE)
// Declared ahead of ScheduledActionType, which nests it by type. Further down, ScheduledAction and
// the create result repeat nine rows; the record adds a tenth, ResponseMetadata, which uses
// PLENTH_NESTED_UNREAD_RECORD where other record rows use PLENTH_NESTED_RECORD. Keep the nine in
// step when adding a field. The list strings differ by row: Values carries "item", Filters
// "member", NextInvocations "ScheduledActionTime" and ScheduledActions "ScheduledAction", so one
// cannot be copied from a neighbouring row without checking.
PLENTH_RECORD(ResizeClusterMessage, PLENTH_RESIZE_CLUSTER_MESSAGE_MEMBERS)

#define PLENTH_PAUSE_CLUSTER_MESSAGE_MEMBERS(X)                          \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(PauseClusterMessage, PLENTH_PAUSE_CLUSTER_MESSAGE_MEMBERS)

PLENTH_RECORD(ResumeClusterMessage, PLENTH_PAUSE_CLUSTER_MESSAGE_MEMBERS)

#define PLENTH_SCHEDULED_ACTION_TYPE_MEMBERS(X)                                                       \
  X(Record, ResizeClusterMessage, ResizeCluster, nullptr, PLENTH_NESTED_RECORD(ResizeClusterMessage)) \
  X(Record, PauseClusterMessage, PauseCluster, nullptr, PLENTH_NESTED_RECORD(PauseClusterMessage))    \
  X(Record, ResumeClusterMessage, ResumeCluster, nullptr, PLENTH_NESTED_RECORD(ResumeClusterMessage))
PLENTH_RECORD(ScheduledActionType, PLENTH_SCHEDULED_ACTION_TYPE_MEMBERS)

#define PLENTH_SCHEDULED_ACTION_FILTER_MEMBERS(X)                                                           \
  X(Enum, ScheduledActionFilterName, Name, nullptr, PLENTH_NESTED_ENUM(SCHEDULED_ACTION_FILTER_NAME_NAMES)) \
  X(StringList, std::vector<std::string>, Values, "item", PLENTH_NESTED_NONE)
PLENTH_RECORD(ScheduledActionFilter, PLENTH_SCHEDULED_ACTION_FILTER_MEMBERS)

#define PLENTH_SCHEDULED_ACTION_MEMBERS(X)                                                                   \
  X(String, std::string, ScheduledActionName, nullptr, PLENTH_NESTED_NONE)                                   \
  X(Record, ScheduledActionType, TargetAction, nullptr, PLENTH_NESTED_RECORD(ScheduledActionType))           \
  X(String, std::string, Schedule, nullptr, PLENTH_NESTED_NONE)                                              \
  X(String, std::string, IamRole, nullptr, PLENTH_NESTED_NONE)                                               \
  X(String, std::string, ScheduledActionDescription, nullptr, PLENTH_NESTED_NONE)                            \
  X(Enum, ScheduledActionState, State, nullptr, PLENTH_NESTED_ENUM(SCHEDULED_ACTION_STATE_NAMES))            \
  X(TimestampList, std::vector<Utils::DateTime>, NextInvocations, "ScheduledActionTime", PLENTH_NESTED_NONE) \
  X(Timestamp, Utils::DateTime, StartTime, nullptr, PLENTH_NESTED_NONE)                                      \
  X(Timestamp, Utils::DateTime, EndTime, nullptr, PLENTH_NESTED_NONE)                                        \
  X(Record, ResponseMetadata, ResponseMetadata, nullptr, PLENTH_NESTED_UNREAD_RECORD(ResponseMetadata))
PLENTH_RECORD(ScheduledAction, PLENTH_SCHEDULED_ACTION_MEMBERS)

#define PLENTH_CREATE_SCHEDULED_ACTION_REQUEST_MEMBERS(X)                                          \
  X(String, std::string, ScheduledActionName, nullptr, PLENTH_NESTED_NONE)                         \
  X(Record, ScheduledActionType, TargetAction, nullptr, PLENTH_NESTED_RECORD(ScheduledActionType)) \
  X(String, std::string, Schedule, nullptr, PLENTH_NESTED_NONE)                                    \
  X(String, std::string, IamRole, nullptr, PLENTH_NESTED_NONE)                                     \
  X(String, std::string, ScheduledActionDescription, nullptr, PLENTH_NESTED_NONE)                  \
  X(Timestamp, Utils::DateTime, StartTime, nullptr, PLENTH_NESTED_NONE)                            \
  X(Timestamp, Utils::DateTime, EndTime, nullptr, PLENTH_NESTED_NONE)                              \
  X(Bool, bool, Enable, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(CreateScheduledActionRequest, "CreateScheduledAction", PLENTH_CREATE_SCHEDULED_ACTION_REQUEST_MEMBERS)

PLENTH_REQUEST(ModifyScheduledActionRequest, "ModifyScheduledAction", PLENTH_CREATE_SCHEDULED_ACTION_REQUEST_MEMBERS)

#define PLENTH_DELETE_SCHEDULED_ACTION_REQUEST_MEMBERS(X)                  \
  X(String, std::string, ScheduledActionName, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteScheduledActionRequest, "DeleteScheduledAction", PLENTH_DELETE_SCHEDULED_ACTION_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_SCHEDULED_ACTIONS_REQUEST_MEMBERS(X)                                                        \
  X(String, std::string, ScheduledActionName, nullptr, PLENTH_NESTED_NONE)                                          \
  X(Enum, ScheduledActionTypeValues, TargetActionType, nullptr,                                                     \
    PLENTH_NESTED_ENUM(SCHEDULED_ACTION_TYPE_VALUES_NAMES))                                                         \
  X(Timestamp, Utils::DateTime, StartTime, nullptr, PLENTH_NESTED_NONE)                                             \
  X(Timestamp, Utils::DateTime, EndTime, nullptr, PLENTH_NESTED_NONE)                                               \
  X(Bool, bool, Active, nullptr, PLENTH_NESTED_NONE)                                                                \
  X(RecordList, std::vector<ScheduledActionFilter>, Filters, "member", PLENTH_NESTED_RECORD(ScheduledActionFilter)) \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                                       \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeScheduledActionsRequest, "DescribeScheduledActions",
               PLENTH_DESCRIBE_SCHEDULED_ACTIONS_REQUEST_MEMBERS)

#define PLENTH_CREATE_SCHEDULED_ACTION_RESULT_MEMBERS(X)                                                     \
  X(String, std::string, ScheduledActionName, nullptr, PLENTH_NESTED_NONE)                                   \
  X(Record, ScheduledActionType, TargetAction, nullptr, PLENTH_NESTED_RECORD(ScheduledActionType))           \
  X(String, std::string, Schedule, nullptr, PLENTH_NESTED_NONE)                                              \
  X(String, std::string, IamRole, nullptr, PLENTH_NESTED_NONE)                                               \
  X(String, std::string, ScheduledActionDescription, nullptr, PLENTH_NESTED_NONE)                            \
  X(Enum, ScheduledActionState, State, nullptr, PLENTH_NESTED_ENUM(SCHEDULED_ACTION_STATE_NAMES))            \
  X(TimestampList, std::vector<Utils::DateTime>, NextInvocations, "ScheduledActionTime", PLENTH_NESTED_NONE) \
  X(Timestamp, Utils::DateTime, StartTime, nullptr, PLENTH_NESTED_NONE)                                      \
  X(Timestamp, Utils::DateTime, EndTime, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(CreateScheduledActionResult, PLENTH_CREATE_SCHEDULED_ACTION_RESULT_MEMBERS)

PLENTH_RESULT(ModifyScheduledActionResult, PLENTH_CREATE_SCHEDULED_ACTION_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_SCHEDULED_ACTIONS_RESULT_MEMBERS(X)                        \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(RecordList, std::vector<ScheduledAction>, ScheduledActions, "ScheduledAction", \
    PLENTH_NESTED_RECORD(ScheduledAction))
PLENTH_RESULT(DescribeScheduledActionsResult, PLENTH_DESCRIBE_SCHEDULED_ACTIONS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

/*
 * Provides the name tables and mappers for the three scheduled action enums, then the IMPL lines
 * that pair the types of the header with their member lists. Create and modify share lists for
 * both request and result, as do the pause and resume messages.
 */
#include "plenth/model/ScheduledActions.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

namespace {
// The names contain hyphens, which C++ identifiers cannot, so the enumerators are spelled
// cluster_identifier and iam_role and the text has to come from this table.
const char* const SCHEDULED_ACTION_FILTER_NAME[] = {"cluster-identifier", "iam-role"};
// Hashes the same literals in the same order; a name changed above must be changed here too.
const int32_t SCHEDULED_ACTION_FILTER_NAME_HASHES[] = {NameHash("cluster-identifier"), NameHash("iam-role")};
// "ACTIVE" at index 0 belongs to enumerator 1, since NOT_SET takes 0 and has no entry.
const char* const SCHEDULED_ACTION_STATE[] = {"ACTIVE", "DISABLED"};
const int32_t SCHEDULED_ACTION_STATE_HASHES[] = {NameHash("ACTIVE"), NameHash("DISABLED")};
// Follows the enumerator order, so "ResumeCluster" at index 2 goes with value 3.
const char* const SCHEDULED_ACTION_TYPE_VALUES[] = {"ResizeCluster", "PauseCluster", "ResumeCluster"};
const int32_t SCHEDULED_ACTION_TYPE_VALUES_HASHES[] = {NameHash("ResizeCluster"), NameHash("PauseCluster"),
                                                       NameHash("ResumeCluster")};
}  // namespace

// Names, hashes and their common length, kept in step by hand.
const EnumInfo SCHEDULED_ACTION_FILTER_NAME_NAMES = {SCHEDULED_ACTION_FILTER_NAME, SCHEDULED_ACTION_FILTER_NAME_HASHES,
                                                     2};
const EnumInfo SCHEDULED_ACTION_STATE_NAMES = {SCHEDULED_ACTION_STATE, SCHEDULED_ACTION_STATE_HASHES, 2};
// The count is 3 here, against 2 for the other tables in this file.
const EnumInfo SCHEDULED_ACTION_TYPE_VALUES_NAMES = {SCHEDULED_ACTION_TYPE_VALUES, SCHEDULED_ACTION_TYPE_VALUES_HASHES,
                                                     3};

// The enum name given here must match the header, where the mapper functions carry it in their own
// names.
PLENTH_ENUM_MAPPER(ScheduledActionFilterName, SCHEDULED_ACTION_FILTER_NAME_NAMES)
PLENTH_ENUM_MAPPER(ScheduledActionState, SCHEDULED_ACTION_STATE_NAMES)
PLENTH_ENUM_MAPPER(ScheduledActionTypeValues, SCHEDULED_ACTION_TYPE_VALUES_NAMES)

PLENTH_RECORD_IMPL(ResizeClusterMessage, PLENTH_RESIZE_CLUSTER_MESSAGE_MEMBERS)
PLENTH_RECORD_IMPL(PauseClusterMessage, PLENTH_PAUSE_CLUSTER_MESSAGE_MEMBERS)
PLENTH_RECORD_IMPL(ResumeClusterMessage, PLENTH_PAUSE_CLUSTER_MESSAGE_MEMBERS)
PLENTH_RECORD_IMPL(ScheduledActionType, PLENTH_SCHEDULED_ACTION_TYPE_MEMBERS)
PLENTH_RECORD_IMPL(ScheduledActionFilter, PLENTH_SCHEDULED_ACTION_FILTER_MEMBERS)
PLENTH_RECORD_IMPL(ScheduledAction, PLENTH_SCHEDULED_ACTION_MEMBERS)
PLENTH_REQUEST_IMPL(CreateScheduledActionRequest, "CreateScheduledAction",
                    PLENTH_CREATE_SCHEDULED_ACTION_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(ModifyScheduledActionRequest, "ModifyScheduledAction",
                    PLENTH_CREATE_SCHEDULED_ACTION_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteScheduledActionRequest, "DeleteScheduledAction",
                    PLENTH_DELETE_SCHEDULED_ACTION_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeScheduledActionsRequest, "DescribeScheduledActions",
                    PLENTH_DESCRIBE_SCHEDULED_ACTIONS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(CreateScheduledActionResult, PLENTH_CREATE_SCHEDULED_ACTION_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(ModifyScheduledActionResult, PLENTH_CREATE_SCHEDULED_ACTION_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeScheduledActionsResult, PLENTH_DESCRIBE_SCHEDULED_ACTIONS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

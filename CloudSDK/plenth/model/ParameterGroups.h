// Cluster parameter groups and their parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

enum class ParameterApplyType : int32_t { NOT_SET, static_, dynamic };
extern const EnumInfo PARAMETER_APPLY_TYPE_NAMES;
namespace ParameterApplyTypeMapper {
ParameterApplyType GetParameterApplyTypeForName(const std::string& name);
std::string GetNameForParameterApplyType(ParameterApplyType value);
}  // namespace ParameterApplyTypeMapper

#define PLENTH_PARAMETER_MEMBERS(X)                                                               \
  X(String, std::string, ParameterName, nullptr, PLENTH_NESTED_NONE)                              \
  X(String, std::string, ParameterValue, nullptr, PLENTH_NESTED_NONE)                             \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)                                \
  X(String, std::string, Source, nullptr, PLENTH_NESTED_NONE)                                     \
  X(String, std::string, DataType, nullptr, PLENTH_NESTED_NONE)                                   \
  X(String, std::string, AllowedValues, nullptr, PLENTH_NESTED_NONE)                              \
  X(Enum, ParameterApplyType, ApplyType, nullptr, PLENTH_NESTED_ENUM(PARAMETER_APPLY_TYPE_NAMES)) \
  X(Bool, bool, IsModifiable, nullptr, PLENTH_NESTED_NONE)                                        \
  X(String, std::string, MinimumEngineVersion, nullptr, PLENTH_NESTED_NONE)
PLENTH_RECORD(Parameter, PLENTH_PARAMETER_MEMBERS)

#define PLENTH_CLUSTER_PARAMETER_GROUP_MEMBERS(X)                           \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE)   \
  X(String, std::string, ParameterGroupFamily, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)          \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(ClusterParameterGroup, PLENTH_CLUSTER_PARAMETER_GROUP_MEMBERS)

#define PLENTH_DEFAULT_CLUSTER_PARAMETERS_MEMBERS(X)                                              \
  X(String, std::string, ParameterGroupFamily, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                     \
  X(RecordList, std::vector<Parameter>, Parameters, "Parameter", PLENTH_NESTED_RECORD(Parameter))
PLENTH_RECORD(DefaultClusterParameters, PLENTH_DEFAULT_CLUSTER_PARAMETERS_MEMBERS)

#define PLENTH_CREATE_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS(X)             \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE)    \
  X(String, std::string, ParameterGroupFamily, nullptr, PLENTH_NESTED_NONE)  \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)           \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateClusterParameterGroupRequest, "CreateClusterParameterGroup",
               PLENTH_CREATE_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS)

#define PLENTH_DELETE_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS(X)          \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteClusterParameterGroupRequest, "DeleteClusterParameterGroup",
               PLENTH_DELETE_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_PARAMETER_GROUPS_REQUEST_MEMBERS(X)                \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE)          \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeClusterParameterGroupsRequest, "DescribeClusterParameterGroups",
               PLENTH_DESCRIBE_CLUSTER_PARAMETER_GROUPS_REQUEST_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS(X)                               \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE)                      \
  X(RecordList, std::vector<Parameter>, Parameters, "member", PLENTH_NESTED_RECORD(Parameter))
PLENTH_REQUEST(ModifyClusterParameterGroupRequest, "ModifyClusterParameterGroup",
               PLENTH_MODIFY_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS)

#define PLENTH_RESET_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS(X)                                \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE)                      \
  X(Bool, bool, ResetAllParameters, nullptr, PLENTH_NESTED_NONE)                               \
  X(RecordList, std::vector<Parameter>, Parameters, "member", PLENTH_NESTED_RECORD(Parameter))
PLENTH_REQUEST(ResetClusterParameterGroupRequest, "ResetClusterParameterGroup",
               PLENTH_RESET_CLUSTER_PARAMETER_GROUP_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_PARAMETERS_REQUEST_MEMBERS(X)             \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, Source, nullptr, PLENTH_NESTED_NONE)             \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)              \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeClusterParametersRequest, "DescribeClusterParameters",
               PLENTH_DESCRIBE_CLUSTER_PARAMETERS_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_DEFAULT_CLUSTER_PARAMETERS_REQUEST_MEMBERS(X)       \
  X(String, std::string, ParameterGroupFamily, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeDefaultClusterParametersRequest, "DescribeDefaultClusterParameters",
               PLENTH_DESCRIBE_DEFAULT_CLUSTER_PARAMETERS_REQUEST_MEMBERS)

#define PLENTH_CREATE_CLUSTER_PARAMETER_GROUP_RESULT_MEMBERS(X)                                                 \
  X(Record, ClusterParameterGroup, ClusterParameterGroup, nullptr, PLENTH_NESTED_RECORD(ClusterParameterGroup))
PLENTH_RESULT(CreateClusterParameterGroupResult, PLENTH_CREATE_CLUSTER_PARAMETER_GROUP_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_PARAMETER_GROUPS_RESULT_MEMBERS(X)                            \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                 \
  X(RecordList, std::vector<ClusterParameterGroup>, ParameterGroups, "ClusterParameterGroup", \
    PLENTH_NESTED_RECORD(ClusterParameterGroup))
PLENTH_RESULT(DescribeClusterParameterGroupsResult, PLENTH_DESCRIBE_CLUSTER_PARAMETER_GROUPS_RESULT_MEMBERS)

#define PLENTH_MODIFY_CLUSTER_PARAMETER_GROUP_RESULT_MEMBERS(X)             \
  X(String, std::string, ParameterGroupName, nullptr, PLENTH_NESTED_NONE)   \
  X(String, std::string, ParameterGroupStatus, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(ModifyClusterParameterGroupResult, PLENTH_MODIFY_CLUSTER_PARAMETER_GROUP_RESULT_MEMBERS)

PLENTH_RESULT(ResetClusterParameterGroupResult, PLENTH_MODIFY_CLUSTER_PARAMETER_GROUP_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_CLUSTER_PARAMETERS_RESULT_MEMBERS(X)                                      \
  X(RecordList, std::vector<Parameter>, Parameters, "Parameter", PLENTH_NESTED_RECORD(Parameter)) \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeClusterParametersResult, PLENTH_DESCRIBE_CLUSTER_PARAMETERS_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_DEFAULT_CLUSTER_PARAMETERS_RESULT_MEMBERS(X)     \
  X(Record, DefaultClusterParameters, DefaultClusterParameters, nullptr, \
    PLENTH_NESTED_RECORD(DefaultClusterParameters))
PLENTH_RESULT(DescribeDefaultClusterParametersResult, PLENTH_DESCRIBE_DEFAULT_CLUSTER_PARAMETERS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Restoring a table from a snapshot and the status of table restores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

// NOT_SET takes 0 and has no entry in the name table, so the table runs one behind the
// enumerators: SUCCEEDED is 3 here and its name sits at index 2. A new state goes at the same
// place in this list, in the names and in the hashes, or later states pair with the wrong name.
enum class TableRestoreStatusType : int32_t { NOT_SET, PENDING, IN_PROGRESS, SUCCEEDED, FAILED, CANCELED };
// A const object at namespace scope is local to its source file by default. This extern
// declaration, seen by the source file through its include, is what lets other files link to the
// table.
extern const EnumInfo TABLE_RESTORE_STATUS_TYPE_NAMES;
namespace TableRestoreStatusTypeMapper {
// The mapper macro in the source file is given the name table, whose spellings are in capitals
// with underscores, such as "IN_PROGRESS".
TableRestoreStatusType GetTableRestoreStatusTypeForName(const std::string& name);
// The reverse direction, working from the same table; NOT_SET has no text of its own there.
std::string GetNameForTableRestoreStatusType(TableRestoreStatusType value);
}  // namespace TableRestoreStatusTypeMapper

// Each row gives the kind, the C++ type, the member's name, an element name and a nested
// descriptor. Kind and type have to agree, as Int64 with int64_t. The element name is nullptr here
// because no row is a list; the list in the describe result below passes "TableRestoreStatus". The
// Enum row names its table so that the value can be tied to its text. Eight of these members also
// stand in the restore request, under the same names.
#define PLENTH_TABLE_RESTORE_STATUS_MEMBERS(X)                                                          \
  X(String, std::string, TableRestoreRequestId, nullptr, PLENTH_NESTED_NONE)                            \
  X(Enum, TableRestoreStatusType, Status, nullptr, PLENTH_NESTED_ENUM(TABLE_RESTORE_STATUS_TYPE_NAMES)) \
  X(String, std::string, Message, nullptr, PLENTH_NESTED_NONE)                                          \
  X(Timestamp, Utils::DateTime, RequestTime, nullptr, PLENTH_NESTED_NONE)                               \
  X(Int64, int64_t, ProgressInMegaBytes, nullptr, PLENTH_NESTED_NONE)                                   \
  X(Int64, int64_t, TotalDataInMegaBytes, nullptr, PLENTH_NESTED_NONE)                                  \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)                                \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, SourceDatabaseName, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, SourceSchemaName, nullptr, PLENTH_NESTED_NONE)                                 \
  X(String, std::string, SourceTableName, nullptr, PLENTH_NESTED_NONE)                                  \
  X(String, std::string, TargetDatabaseName, nullptr, PLENTH_NESTED_NONE)                               \
  X(String, std::string, TargetSchemaName, nullptr, PLENTH_NESTED_NONE)                                 \
  X(String, std::string, NewTableName, nullptr, PLENTH_NESTED_NONE)
// Has to come before the two result types further down: one holds this record by value and the
// other holds a vector of them, so the complete type must be known there.
PLENTH_RECORD(TableRestoreStatus, PLENTH_TABLE_RESTORE_STATUS_MEMBERS)

#define PLENTH_RESTORE_TABLE_FROM_CLUSTER_SNAPSHOT_REQUEST_MEMBERS(X)       \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)    \
  X(String, std::string, SnapshotIdentifier, nullptr, PLENTH_NESTED_NONE)   \
  X(String, std::string, SourceDatabaseName, nullptr, PLENTH_NESTED_NONE)   \
  X(String, std::string, SourceSchemaName, nullptr, PLENTH_NESTED_NONE)     \
  X(String, std::string, SourceTableName, nullptr, PLENTH_NESTED_NONE)      \
  X(String, std::string, TargetDatabaseName, nullptr, PLENTH_NESTED_NONE)   \
  X(String, std::string, TargetSchemaName, nullptr, PLENTH_NESTED_NONE)     \
  X(String, std::string, NewTableName, nullptr, PLENTH_NESTED_NONE)         \
  X(Bool, bool, EnableCaseSensitiveIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(RestoreTableFromClusterSnapshotRequest, "RestoreTableFromClusterSnapshot",
               PLENTH_RESTORE_TABLE_FROM_CLUSTER_SNAPSHOT_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_TABLE_RESTORE_STATUS_REQUEST_MEMBERS(X)              \
  X(String, std::string, ClusterIdentifier, nullptr, PLENTH_NESTED_NONE)     \
  X(String, std::string, TableRestoreRequestId, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                 \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeTableRestoreStatusRequest, "DescribeTableRestoreStatus",
               PLENTH_DESCRIBE_TABLE_RESTORE_STATUS_REQUEST_MEMBERS)

#define PLENTH_RESTORE_TABLE_FROM_CLUSTER_SNAPSHOT_RESULT_MEMBERS(X)                                   \
  X(Record, TableRestoreStatus, TableRestoreStatus, nullptr, PLENTH_NESTED_RECORD(TableRestoreStatus))
PLENTH_RESULT(RestoreTableFromClusterSnapshotResult, PLENTH_RESTORE_TABLE_FROM_CLUSTER_SNAPSHOT_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_TABLE_RESTORE_STATUS_RESULT_MEMBERS(X)                                    \
  X(RecordList, std::vector<TableRestoreStatus>, TableRestoreStatusDetails, "TableRestoreStatus", \
    PLENTH_NESTED_RECORD(TableRestoreStatus))                                                     \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)
PLENTH_RESULT(DescribeTableRestoreStatusResult, PLENTH_DESCRIBE_TABLE_RESTORE_STATUS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

// Restoring a table from a snapshot.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/TableRestore.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks the table restore models: a status record is read from XML and written back, requests are
// compared by full payload, and results are read with and without content. Expected strings are
// complete, so an extra, missing or reordered parameter fails the comparison. The tests share no
// objects and can run in any order.
TEST(PlenthTableRestoreModel, StatusRecordAndRequests) {
  plenth_test::ScopedEnumStore store;
  // The status is read without the blanks and line break around it, while the message keeps its
  // blanks because it is free text. 4294967297 is one more than 2 to the power of 32, so a value
  // cut to 32 bits would come out as 1.
  const auto doc = ParseXml(
      "<T><Status> SUCCEEDED\n</Status><Message> done </Message>"
      "<ProgressInMegaBytes>4294967297</ProgressInMegaBytes>"
      "<TotalDataInMegaBytes>9999999999</TotalDataInMegaBytes></T>");
  const TableRestoreStatus status(doc.GetRootElement());
  EXPECT_EQ(TableRestoreStatusType::SUCCEEDED, status.GetStatus());
  EXPECT_EQ(" done ", status.GetMessage());
  EXPECT_EQ(
      "T.Status=SUCCEEDED&T.Message=%20done%20&T.ProgressInMegaBytes=4294967297&"
      "T.TotalDataInMegaBytes=9999999999&",
      Written(status, "T"));
  // Only the text is compared here: QUEUED must come out as it went in, whatever value the
  // enumeration gives it.
  const auto otherDoc = ParseXml("<T><Status>QUEUED</Status></T>");
  EXPECT_EQ("T.Status=QUEUED&", Written(TableRestoreStatus(otherDoc.GetRootElement()), "T"));

  RestoreTableFromClusterSnapshotRequest restore;
  restore.SetEnableCaseSensitiveIdentifier(false);
  restore.SetNewTableName("t 2");
  EXPECT_EQ("Action=RestoreTableFromClusterSnapshot&NewTableName=t%202&EnableCaseSensitiveIdentifier=false&" + VERSION,
            restore.SerializePayload());
  DescribeTableRestoreStatusRequest describe;
  EXPECT_EQ("Action=DescribeTableRestoreStatus&" + VERSION, describe.SerializePayload());
  // Without this call the parameter is missing; with it a zero is written. Zero therefore does not
  // stand for "not set".
  describe.SetMaxRecords(0);
  EXPECT_EQ("Action=DescribeTableRestoreStatus&MaxRecords=0&" + VERSION, describe.SerializePayload());
}

TEST(PlenthTableRestoreModel, Results) {
  // The member element between the two statuses has the wrong name for this list and is skipped,
  // so b follows a directly.
  const auto two = Read<DescribeTableRestoreStatusResult>(
      "<R><DescribeTableRestoreStatusResult><TableRestoreStatusDetails><TableRestoreStatus><TableRestoreRequestId>a"
      "</TableRestoreRequestId></TableRestoreStatus><member/><TableRestoreStatus><TableRestoreRequestId>b"
      "</TableRestoreRequestId></TableRestoreStatus></TableRestoreStatusDetails></DescribeTableRestoreStatusResult></"
      "R>");
  ASSERT_EQ(2u, two.GetTableRestoreStatusDetails().size());
  EXPECT_EQ("b", two.GetTableRestoreStatusDetails()[1].GetTableRestoreRequestId());
  // Here the result element is the root itself, with no response element around it, and reading
  // still works.
  EXPECT_TRUE(Read<DescribeTableRestoreStatusResult>("<DescribeTableRestoreStatusResult/>")
                  .GetTableRestoreStatusDetails()
                  .empty());
  // An empty result gives a default status object, with its Status unset.
  const auto none = Read<RestoreTableFromClusterSnapshotResult>("<R><RestoreTableFromClusterSnapshotResult/></R>");
  EXPECT_FALSE(none.GetTableRestoreStatus().StatusHasBeenSet());
}

TEST(PlenthTableRestoreModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  ExpectMembers<TableRestoreStatus>({"TableRestoreRequestId", "Status", "Message", "RequestTime", "ProgressInMegaBytes",
                                     "TotalDataInMegaBytes", "ClusterIdentifier", "SnapshotIdentifier",
                                     "SourceDatabaseName", "SourceSchemaName", "SourceTableName", "TargetDatabaseName",
                                     "TargetSchemaName", "NewTableName"});
  ExpectMembers<RestoreTableFromClusterSnapshotResult>({"TableRestoreStatus"});
  // The path holds the list's element name and the item name that the test above relies on.
  ExpectMembers<DescribeTableRestoreStatusResult>({"TableRestoreStatusDetails/TableRestoreStatus", "Marker"});

  plenth_test::RecordChecks records;
  PLENTH_CHECK_RECORD(TableRestoreStatus)
  records.Run();
  PLENTH_CHECK_RESULT(RestoreTableFromClusterSnapshotResult)
  PLENTH_CHECK_RESULT(DescribeTableRestoreStatusResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

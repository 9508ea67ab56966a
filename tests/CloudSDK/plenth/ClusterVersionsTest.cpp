// Database revisions, maintenance tracks, cluster versions and orderable options.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ModelChecks.h"
#include "plenth/model/ClusterVersions.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

// Fixes the query text and XML reading of the models for database revisions, tracks, cluster
// versions and orderable options. The first test compares whole request strings. The second parses
// small documents with repeated, foreign, empty and absent elements, then writes some of the
// records back out. The last hands the element names of each record and result to the shared
// helpers and then runs the check macros over the same types. No state passes between the tests,
// so they can run in any order.
TEST(PlenthVersionsModel, RequestTexts) {
  DescribeClusterTracksRequest tracks;
  EXPECT_EQ("Action=DescribeClusterTracks&Version=2012-12-01", tracks.SerializePayload());
  // Zero is a value, not a sign of absence: MaxRecords is missing from the first payload and
  // appears as MaxRecords=0 once the setter has been called.
  tracks.SetMaxRecords(0);
  EXPECT_EQ("Action=DescribeClusterTracks&MaxRecords=0&Version=2012-12-01", tracks.SerializePayload());

  DescribeOrderableClusterOptionsRequest options;
  // The calls run Marker, NodeType, ClusterVersion, but the text runs the other way, so the order
  // comes from the serializer and not from the caller. The space in the marker is written as %20,
  // not as a plus sign.
  options.SetMarker("m 1");
  options.SetNodeType("n");
  options.SetClusterVersion("1.0");
  EXPECT_EQ("Action=DescribeOrderableClusterOptions&ClusterVersion=1.0&NodeType=n&Marker=m%201&Version=2012-12-01",
            options.SerializePayload());
  DescribeClusterDbRevisionsRequest revisions;
  revisions.SetClusterIdentifier("c");
  DescribeClusterVersionsRequest versions;
  versions.SetClusterParameterGroupFamily("f");
  EXPECT_EQ("Action=DescribeClusterDbRevisions&ClusterIdentifier=c&Version=2012-12-01", revisions.SerializePayload());
  EXPECT_EQ("Action=DescribeClusterVersions&ClusterParameterGroupFamily=f&Version=2012-12-01",
            versions.SerializePayload());
}

TEST(PlenthVersionsModel, NestedListsAndDirectChildren) {
  // The foreign Other element stands between two zones. It must neither end the list nor use up a
  // number, so z2 is still item 2.
  const auto doc = ParseXml(
      "<O><AvailabilityZones><AvailabilityZone><Name>z1</Name></AvailabilityZone><Other/>"
      "<AvailabilityZone><Name>z2</Name><SupportedPlatforms><SupportedPlatform><Name>p&amp;1</Name>"
      "</SupportedPlatform></SupportedPlatforms></AvailabilityZone></AvailabilityZones></O>");
  const OrderableClusterOption option(doc.GetRootElement());
  std::ostringstream out;
  // The location L and the index 3 join into the prefix L3. Items are then numbered from 1 under
  // the name of the item element, so the platform in the second zone gets the key
  // L3.AvailabilityZone.2.SupportedPlatform.1.Name.
  option.OutputToStream(out, "L", 3, "");
  // Parsing turns p&amp;amp;1 into p&1, and writing turns the ampersand into %26. The result p%261
  // is therefore %26 followed by the digit 1.
  EXPECT_EQ(
      "L3.AvailabilityZone.1.Name=z1&L3.AvailabilityZone.2.Name=z2&L3.AvailabilityZone.2.SupportedPlatform.1.Name=p%"
      "261&",
      out.str());

  const auto trackDoc = ParseXml(
      "<T><UpdateTargets><UpdateTarget><DatabaseVersion>9</DatabaseVersion></UpdateTarget></UpdateTargets></T>");
  const MaintenanceTrack track(trackDoc.GetRootElement());
  // DatabaseVersion occurs here only inside the UpdateTarget. The track must look at its direct
  // children alone, or it would take the 9 that belongs to the nested target.
  EXPECT_FALSE(track.DatabaseVersionHasBeenSet());
  // ASSERT ends the test on a wrong size, so the index below never reaches into an empty vector.
  ASSERT_EQ(1u, track.GetUpdateTargets().size());
  EXPECT_EQ("9", track.GetUpdateTargets()[0].GetDatabaseVersion());

  const auto revisionDoc = ParseXml(
      "<R><CurrentDatabaseRevision> r1\n</CurrentDatabaseRevision><DatabaseRevisionReleaseDate>\n 2020-01-02T03:04:05Z "
      "</DatabaseRevisionReleaseDate><RevisionTargets/></R>");
  const ClusterDbRevision revision(revisionDoc.GetRootElement());
  // Text members keep their surrounding white space, which is why the written form has %20 before
  // r1 and %0A after it. The date is padded in the same way but must still parse.
  EXPECT_EQ(" r1\n", revision.GetCurrentDatabaseRevision());
  EXPECT_TRUE(revision.GetDatabaseRevisionReleaseDate().WasParseSuccessful());
  // An empty list element counts as set although it holds no items, and it adds nothing to the
  // written text below. With no such element, as in the bare document at the end, the flag stays
  // false.
  EXPECT_TRUE(revision.RevisionTargetsHasBeenSet());
  std::ostringstream written;
  revision.OutputToStream(written, "R");
  EXPECT_EQ("R.CurrentDatabaseRevision=%20r1%0A&R.DatabaseRevisionReleaseDate=2020-01-02T03%3A04%3A05Z&",
            written.str());
  const auto bareDoc = ParseXml("<R/>");
  EXPECT_FALSE(ClusterDbRevision(bareDoc.GetRootElement()).RevisionTargetsHasBeenSet());
}

TEST(PlenthVersionsModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  // Each string names a child element of the type. A name with a slash gives the list element and
  // then the element of one item.
  ExpectMembers<RevisionTarget>({"DatabaseRevision", "Description", "DatabaseRevisionReleaseDate"});
  ExpectMembers<ClusterDbRevision>({"ClusterIdentifier", "CurrentDatabaseRevision", "DatabaseRevisionReleaseDate",
                                    "RevisionTargets/RevisionTarget"});
  ExpectMembers<SupportedOperation>({"OperationName"});
  ExpectMembers<UpdateTarget>({"MaintenanceTrackName", "DatabaseVersion", "SupportedOperations/SupportedOperation"});
  ExpectMembers<MaintenanceTrack>({"MaintenanceTrackName", "DatabaseVersion", "UpdateTargets/UpdateTarget"});
  // The quoted ClusterVersion is a child element that shares its name with the record type.
  ExpectMembers<ClusterVersion>({"ClusterVersion", "ClusterParameterGroupFamily", "Description"});
  ExpectMembers<SupportedPlatform>({"Name"});
  ExpectMembers<AvailabilityZone>({"Name", "SupportedPlatforms/SupportedPlatform"});
  ExpectMembers<OrderableClusterOption>(
      {"ClusterVersion", "ClusterType", "NodeType", "AvailabilityZones/AvailabilityZone"});
  ExpectMembers<DescribeClusterDbRevisionsResult>({"Marker", "ClusterDbRevisions/ClusterDbRevision"});
  ExpectMembers<DescribeClusterTracksResult>({"MaintenanceTracks/MaintenanceTrack", "Marker"});
  ExpectMembers<DescribeClusterVersionsResult>({"Marker", "ClusterVersions/ClusterVersion"});
  ExpectMembers<DescribeOrderableClusterOptionsResult>({"OrderableClusterOptions/OrderableClusterOption", "Marker"});

  plenth_test::RecordChecks records;
  // The macro lines have no semicolons, so each expansion has to be complete in itself. Run comes
  // after the last record line.
  PLENTH_CHECK_RECORD(RevisionTarget)
  PLENTH_CHECK_RECORD(ClusterDbRevision)
  PLENTH_CHECK_RECORD(SupportedOperation)
  PLENTH_CHECK_RECORD(UpdateTarget)
  PLENTH_CHECK_RECORD(MaintenanceTrack)
  PLENTH_CHECK_RECORD(ClusterVersion)
  PLENTH_CHECK_RECORD(SupportedPlatform)
  PLENTH_CHECK_RECORD(AvailabilityZone)
  PLENTH_CHECK_RECORD(OrderableClusterOption)
  records.Run();
  PLENTH_CHECK_RESULT(DescribeClusterDbRevisionsResult)
  PLENTH_CHECK_RESULT(DescribeClusterTracksResult)
  PLENTH_CHECK_RESULT(DescribeClusterVersionsResult)
  PLENTH_CHECK_RESULT(DescribeOrderableClusterOptionsResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

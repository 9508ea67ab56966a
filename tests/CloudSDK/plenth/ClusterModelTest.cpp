// The credentials, authentication-profile, cluster status, progress and
// cluster description classes over their wire forms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/Cluster.h"
#include "plenth/model/ClusterCredentials.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

// Closes the payloads expected in this part. It has no leading or trailing ampersand, because the
// parameter before it already ends in one. It is a plain char array, so a literal has to become a
// std::string before it can be joined to it.
const char VERSION[] = "Version=2012-12-01";

// Parses a test document and hands it back even when parsing failed. The failure is recorded with
// the XML text, and the test runs on to its own checks.
Utils::Xml::XmlDocument Parse(const std::string& xml) {
  Utils::Xml::XmlDocument doc = Utils::Xml::XmlDocument::CreateFromXmlString(xml);
  // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and so
  // compile only in functions returning void.
  EXPECT_TRUE(doc.WasParseSuccessful()) << xml;
  return doc;
}

// Wraps XML in the type that the result classes are built from. The second argument stays empty,
// so whatever a result holds in these tests was read from the XML.
Zyl::OrvaneWebServiceResult<Utils::Xml::XmlDocument> Reply(const std::string& xml) {
  return Zyl::OrvaneWebServiceResult<Utils::Xml::XmlDocument>(Parse(xml), {});
}

// Renders a record at a fixed location. The record puts the dot between location and member name
// itself, so "P" gives "P.NumberOfNodes=4&". Every pair ends in an ampersand, and a record with
// nothing set gives an empty string.
template <typename Record>
std::string Written(const Record& r, const char* location) {
  std::ostringstream out;
  r.OutputToStream(out, location);
  return out.str();
}

// Renders a record as one item of a list. Here the location must bring its own final dot, since
// the index follows it directly: "Clusters.member." with index 1 gives
// "Clusters.member.1.NumberOfNodes=0&". The last argument, text that would follow the index, is
// left empty.
template <typename Record>
std::string Written(const Record& r, const char* location, unsigned index) {
  std::ostringstream out;
  r.OutputToStream(out, location, index, "");
  return out.str();
}

TEST(PlenthCredentialsModel, RequestParameters) {
  // AutoCreate is set before DbName yet comes after it in the payload, so the order is fixed by
  // the class and not by the calls. AutoCreate=false is written because a member counts as present
  // once set, whatever its value. The members left alone, such as DbUser, do not appear at all.
  GetClusterCredentialsRequest request;
  request.SetAutoCreate(false);
  request.SetDbName("dev");
  // List items are numbered from 1 in the order added. Their values are percent-encoded one by
  // one, so the space becomes %20 and the comma %2C, and "a,b" stays a single item.
  request.AddDbGroups("g 1");
  request.AddDbGroups("a,b");
  EXPECT_EQ(std::string("Action=GetClusterCredentials&DbName=dev&AutoCreate=false&DbGroups.member.1=g%201&"
                        "DbGroups.member.2=a%2Cb&") + VERSION,
            request.SerializePayload());
  // The same request is changed and serialized a second time: serializing does not use it up, and
  // the late member still takes its fixed place ahead of AutoCreate.
  request.SetDurationSeconds(900);
  // The ampersands at both ends of the fragment pin whole key names and show the two parameters to
  // be neighbours.
  EXPECT_NE(std::string::npos, request.SerializePayload().find("&DurationSeconds=900&AutoCreate=false&"));

  // The four profile operations: names, and their parameters in table order.
  CreateAuthenticationProfileRequest create;
  // Content is set before the name here, while the expected payload has the name first. The JSON
  // text also exercises the encoding of braces, quotes and the colon.
  create.SetAuthenticationProfileContent("{\"a\":1}");
  create.SetAuthenticationProfileName("p1");
  ModifyAuthenticationProfileRequest modify;
  modify.SetAuthenticationProfileName("p1");
  DeleteAuthenticationProfileRequest remove;
  remove.SetAuthenticationProfileName("p 2");
  DescribeAuthenticationProfilesRequest describe;
  describe.SetAuthenticationProfileName("p3");
  // The cases refer to the requests by reference, so the request objects have to be declared
  // before the table and outlive it. Calls through the base type must still reach each operation's
  // own name and parameters.
  struct Case {
    const PlenthRequest& request;
    const char* name;
    // Holds the text up to and including the last ampersand, so that the version can be appended
    // directly in the loop.
    std::string payload;
  } const cases[] = {
      {create, "CreateAuthenticationProfile",
       "Action=CreateAuthenticationProfile&AuthenticationProfileName=p1&"
       "AuthenticationProfileContent=%7B%22a%22%3A1%7D&"},
      {modify, "ModifyAuthenticationProfile", "Action=ModifyAuthenticationProfile&AuthenticationProfileName=p1&"},
      {remove, "DeleteAuthenticationProfile", "Action=DeleteAuthenticationProfile&AuthenticationProfileName=p%202&"},
      {describe, "DescribeAuthenticationProfiles",
       "Action=DescribeAuthenticationProfiles&AuthenticationProfileName=p3&"},
  };
  for (const Case& c : cases) {
    // Both sides are C strings, so the texts are compared and not the pointers.
    EXPECT_STREQ(c.name, c.request.GetServiceRequestName());
    EXPECT_EQ(c.payload + VERSION, c.request.SerializePayload());
  }
}

TEST(PlenthCredentialsModel, Results) {
  // The result element sits inside a response element here, as in a full reply. The password
  // carries an escaped character and outer white space, while the expiration has spaces around it,
  // to show that text and time members are treated differently.
  GetClusterCredentialsResult credentials(
      Reply("<GetClusterCredentialsResponse><GetClusterCredentialsResult><DbUser>IAM:alice</DbUser>"
            "<DbPassword>\n  s3cr&lt;t \n</DbPassword><Expiration> 2024-02-29T23:59:58.999Z </Expiration>"
            "</GetClusterCredentialsResult></GetClusterCredentialsResponse>"));
  EXPECT_EQ("IAM:alice", credentials.GetDbUser());
  // The entity is decoded, but line breaks and spaces are kept as part of the value. Trimming here
  // would change a password.
  EXPECT_EQ("\n  s3cr<t \n", credentials.GetDbPassword());
  EXPECT_TRUE(credentials.GetExpiration().WasParseSuccessful());
  // The time is read after its outer spaces are dropped, and the fraction is cut off, not rounded.
  // 23:59:58.999 on 29 February is two whole seconds before 1709251200, the start of 1 March,
  // which gives 1709251198 seconds and 000 milliseconds.
  EXPECT_EQ(1709251198000LL, credentials.GetExpiration().Millis());

  // Here the result element is itself the root, so a reply without the outer response element is
  // read as well.
  GetClusterCredentialsResult badTime(Reply(
      "<GetClusterCredentialsResult><Expiration>soon</Expiration></GetClusterCredentialsResult>"));
  // A time that cannot be read does not stop the result from being built. Zero milliseconds is
  // also a valid moment, the epoch, so callers need the success flag to tell the two apart.
  EXPECT_FALSE(badTime.GetExpiration().WasParseSuccessful());
  EXPECT_EQ(0, badTime.GetExpiration().Millis());

  // The second profile has no content element, which must leave that member unset without
  // disturbing the first profile or the order of the list.
  DescribeAuthenticationProfilesResult two(Reply(
      "<DescribeAuthenticationProfilesResponse><DescribeAuthenticationProfilesResult><AuthenticationProfiles>"
      "<member><AuthenticationProfileName>p1</AuthenticationProfileName>"
      "<AuthenticationProfileContent>{&quot;host&quot;:&quot;h&quot;}</AuthenticationProfileContent></member>"
      "<member><AuthenticationProfileName>p2</AuthenticationProfileName></member>"
      "</AuthenticationProfiles></DescribeAuthenticationProfilesResult></DescribeAuthenticationProfilesResponse>"));
  // Fatal, because the lines below index into the list and would run past its end if it were
  // shorter.
  ASSERT_EQ(2u, two.GetAuthenticationProfiles().size());
  EXPECT_EQ("p1", two.GetAuthenticationProfiles()[0].GetAuthenticationProfileName());
  // The quote entities are decoded, so the caller gets JSON text that is ready to parse.
  EXPECT_EQ("{\"host\":\"h\"}", two.GetAuthenticationProfiles()[0].GetAuthenticationProfileContent());
  EXPECT_EQ("p2", two.GetAuthenticationProfiles()[1].GetAuthenticationProfileName());
  EXPECT_FALSE(two.GetAuthenticationProfiles()[1].AuthenticationProfileContentHasBeenSet());

  // An empty result element is a normal answer for no profiles and gives an empty list.
  DescribeAuthenticationProfilesResult none(
      Reply("<DescribeAuthenticationProfilesResponse><DescribeAuthenticationProfilesResult/>"
            "</DescribeAuthenticationProfilesResponse>"));
  EXPECT_TRUE(none.GetAuthenticationProfiles().empty());

  CreateAuthenticationProfileResult created(Reply(
      "<CreateAuthenticationProfileResponse><CreateAuthenticationProfileResult><AuthenticationProfileName>c"
      "</AuthenticationProfileName><AuthenticationProfileContent>{}</AuthenticationProfileContent>"
      "</CreateAuthenticationProfileResult></CreateAuthenticationProfileResponse>"));
  // Again without a response element, while the create and delete replies around it have one.
  ModifyAuthenticationProfileResult modified(Reply(
      "<ModifyAuthenticationProfileResult><AuthenticationProfileName>m</AuthenticationProfileName>"
      "</ModifyAuthenticationProfileResult>"));
  DeleteAuthenticationProfileResult deleted(Reply(
      "<DeleteAuthenticationProfileResponse><DeleteAuthenticationProfileResult><AuthenticationProfileName>d"
      "</AuthenticationProfileName></DeleteAuthenticationProfileResult></DeleteAuthenticationProfileResponse>"));
  EXPECT_EQ("c", created.GetAuthenticationProfileName());
  EXPECT_EQ("{}", created.GetAuthenticationProfileContent());
  EXPECT_EQ("m", modified.GetAuthenticationProfileName());
  EXPECT_EQ("d", deleted.GetAuthenticationProfileName());
  // The result element is found by its own class name only.
  DeleteAuthenticationProfileResult wrong(Reply(
      "<R><CreateAuthenticationProfileResult><AuthenticationProfileName>x</AuthenticationProfileName>"
      "</CreateAuthenticationProfileResult></R>"));
  // The name "x" is in the reply, but under the create operation's result element. With no element
  // of its own to read, the delete result keeps its default empty string and raises no error.
  EXPECT_EQ("", wrong.GetAuthenticationProfileName());
}

TEST(PlenthStatusModel, EndpointNumbering) {
  // Two endpoints with two interfaces each are the smallest input that shows both levels of
  // numbering. The inner count has to start again at 1 for the second endpoint, so n21 is written
  // as VpcEndpoint.2.NetworkInterface.1.
  Endpoint endpoint(Parse(
      "<Endpoint><Address>h.example</Address><Port> 5439\n</Port><VpcEndpoints>"
      "<VpcEndpoint><VpcEndpointId>e1</VpcEndpointId><NetworkInterfaces>"
      "<NetworkInterface><NetworkInterfaceId>n11</NetworkInterfaceId></NetworkInterface>"
      "<NetworkInterface><NetworkInterfaceId>n12</NetworkInterfaceId></NetworkInterface></NetworkInterfaces>"
      "</VpcEndpoint><VpcEndpoint><VpcEndpointId>e2</VpcEndpointId><NetworkInterfaces>"
      "<NetworkInterface><NetworkInterfaceId>n21</NetworkInterfaceId><PrivateIpAddress> 10.0.0.1 </PrivateIpAddress>"
      "</NetworkInterface><NetworkInterface><NetworkInterfaceId>n22</NetworkInterfaceId></NetworkInterface>"
      "</NetworkInterfaces></VpcEndpoint></VpcEndpoints></Endpoint>")
                        .GetRootElement());
  // Numbers are read with outer white space ignored: " 5439\n" gives 5439.
  EXPECT_EQ(5439, endpoint.GetPort());
  ASSERT_EQ(2u, endpoint.GetVpcEndpoints().size());
  // Text members keep their outer spaces, and these come out as %20 when the record is written.
  EXPECT_EQ(" 10.0.0.1 ", endpoint.GetVpcEndpoints()[1].GetNetworkInterfaces()[0].GetPrivateIpAddress());
  // A list whose items have a name of their own is written under the item name alone. The wrapping
  // elements VpcEndpoints and NetworkInterfaces are therefore part of the XML being read but not
  // of the keys.
  EXPECT_EQ(
      "Endpoint.Address=h.example&Endpoint.Port=5439&Endpoint.VpcEndpoint.1.VpcEndpointId=e1&"
      "Endpoint.VpcEndpoint.1.NetworkInterface.1.NetworkInterfaceId=n11&"
      "Endpoint.VpcEndpoint.1.NetworkInterface.2.NetworkInterfaceId=n12&"
      "Endpoint.VpcEndpoint.2.VpcEndpointId=e2&"
      "Endpoint.VpcEndpoint.2.NetworkInterface.1.NetworkInterfaceId=n21&"
      "Endpoint.VpcEndpoint.2.NetworkInterface.1.PrivateIpAddress=%2010.0.0.1%20&"
      "Endpoint.VpcEndpoint.2.NetworkInterface.2.NetworkInterfaceId=n22&",
      Written(endpoint, "Endpoint"));

  // An empty list element marks the list as set, yet writes nothing because there are no items. A
  // missing element leaves the list unset. The written text is the same for both, so the flag
  // alone tells them apart.
  Endpoint empty(Parse("<Endpoint><VpcEndpoints/></Endpoint>").GetRootElement());
  EXPECT_TRUE(empty.VpcEndpointsHasBeenSet());
  EXPECT_EQ("", Written(empty, "Endpoint"));
  Endpoint missing(Parse("<Endpoint><Address>a</Address></Endpoint>").GetRootElement());
  EXPECT_FALSE(missing.VpcEndpointsHasBeenSet());
  EXPECT_FALSE(missing.PortHasBeenSet());
  // An unset port reads as 0, so the getter by itself cannot say whether the reply carried a port.
  EXPECT_EQ(0, missing.GetPort());
}

TEST(PlenthStatusModel, RecordsOfTheStatusFamily) {
  // The root is simply called G: a record reads the children of the node it is given and does not
  // check that node's own name. The short root names in the other tests rely on this too.
  ClusterParameterGroupStatus group(Parse(
      "<G><ParameterGroupName>pg</ParameterGroupName><ClusterParameterStatusList>"
      "<member><ParameterName>a</ParameterName></member><member><ParameterName>b</ParameterName>"
      "<ParameterApplyErrorDescription>e</ParameterApplyErrorDescription></member>"
      "</ClusterParameterStatusList></G>")
                                        .GetRootElement());
  // The index 2 comes from the caller, while the items of the inner list are counted from 1. Items
  // named "member" keep the list name in their key, as in ClusterParameterStatusList.member.1,
  // unlike the endpoint lists above.
  EXPECT_EQ(
      "ClusterParameterGroups.member.2.ParameterGroupName=pg&"
      "ClusterParameterGroups.member.2.ClusterParameterStatusList.member.1.ParameterName=a&"
      "ClusterParameterGroups.member.2.ClusterParameterStatusList.member.2.ParameterName=b&"
      "ClusterParameterGroups.member.2.ClusterParameterStatusList.member.2.ParameterApplyErrorDescription=e&",
      Written(group, "ClusterParameterGroups.member.", 2));

  // 8589934592 is 2 to the power 33, so this period has to be held in 64 bits. The manual period
  // must be signed, since -1 has to come through unchanged.
  ClusterSnapshotCopyStatus copy(Parse("<C><RetentionPeriod>8589934592</RetentionPeriod>"
                                       "<ManualSnapshotRetentionPeriod>-1</ManualSnapshotRetentionPeriod></C>")
                                     .GetRootElement());
  EXPECT_EQ(8589934592LL, copy.GetRetentionPeriod());
  EXPECT_EQ("S.RetentionPeriod=8589934592&S.ManualSnapshotRetentionPeriod=-1&", Written(copy, "S"));

  // "IP" in the node, "Ip" in the network interface: each reads only its own.
  ClusterNode node(Parse("<N><NodeRole>LEADER</NodeRole><PrivateIpAddress>1</PrivateIpAddress>"
                         "<PublicIpAddress>2</PublicIpAddress></N>")
                       .GetRootElement());
  // Element names are matched with their case, so the near miss is skipped like any unknown
  // element and leaves the member unset.
  EXPECT_FALSE(node.PrivateIPAddressHasBeenSet());
  EXPECT_FALSE(node.PublicIPAddressHasBeenSet());
  // The value set by hand is written under the "IP" spelling, the same one the node reads. The
  // ignored elements leave no trace in the output.
  node.SetPrivateIPAddress("10.1.1.1");
  EXPECT_EQ("N.NodeRole=LEADER&N.PrivateIPAddress=10.1.1.1&", Written(node, "N"));
  // The same near miss in the other direction.
  NetworkInterface nic(Parse("<I><PrivateIPAddress>1</PrivateIPAddress></I>").GetRootElement());
  EXPECT_FALSE(nic.PrivateIpAddressHasBeenSet());

  // The two-member records, each with its own keys.
  ClusterSecurityGroupMembership csg;
  // Filled through setters, while the records after it are read from XML; both ways must lead to
  // the same kind of output.
  csg.SetClusterSecurityGroupName("c");
  csg.SetStatus("active");
  VpcSecurityGroupMembership vsg(Parse("<V><VpcSecurityGroupId>sg-1</VpcSecurityGroupId><Status>s</Status></V>")
                                     .GetRootElement());
  ClusterIamRole role(Parse("<R><IamRoleQrn>q</IamRoleQrn><ApplyStatus>in-sync</ApplyStatus></R>").GetRootElement());
  // No status in the input, so the expected text below has no Status pair.
  ElasticIpStatus eip(Parse("<E><ElasticIp>1.2.3.4</ElasticIp></E>").GetRootElement());
  HsmStatus hsm(Parse("<H><HsmClientCertificateIdentifier>c</HsmClientCertificateIdentifier>"
                      "<HsmConfigurationIdentifier>f</HsmConfigurationIdentifier><Status>ok</Status></H>")
                    .GetRootElement());
  // The same location is used for all five, so the expected texts differ just in each record's own
  // keys. The role's state goes under ApplyStatus, where the other records with a state use
  // Status.
  EXPECT_EQ("X.ClusterSecurityGroupName=c&X.Status=active&", Written(csg, "X"));
  EXPECT_EQ("X.VpcSecurityGroupId=sg-1&X.Status=s&", Written(vsg, "X"));
  EXPECT_EQ("X.IamRoleQrn=q&X.ApplyStatus=in-sync&", Written(role, "X"));
  EXPECT_EQ("X.ElasticIp=1.2.3.4&", Written(eip, "X"));
  EXPECT_EQ("X.HsmClientCertificateIdentifier=c&X.HsmConfigurationIdentifier=f&X.Status=ok&", Written(hsm, "X"));
}

TEST(PlenthProgressModel, VelmoEnumerations) {
  // Has to live through the whole test: names outside an enumeration are carried as a hash, and a
  // hash alone cannot be turned back into its name.
  plenth_test::ScopedEnumStore store;
  // Both members get the same word with white space around it. "applying" is a value of the first
  // enumeration but not of the second, so one read ends in a named value and the other in a hash.
  VelmoConfiguration config(Parse("<V><VelmoStatus>\n applying </VelmoStatus>"
                                  "<VelmoConfigurationStatus> applying\n</VelmoConfigurationStatus></V>")
                                .GetRootElement());
  EXPECT_EQ(VelmoStatus::applying, config.GetVelmoStatus());
  const int32_t unknown = static_cast<int32_t>(config.GetVelmoConfigurationStatus());
  // The range 0 to 3 covers the named values of this enumeration, which the table below numbers 1
  // to 3. A number outside it shows that the unknown word was not mistaken for one of them.
  EXPECT_TRUE(unknown < 0 || unknown > 3);
  // Both come back as the trimmed word, the second by way of its hash, so a value the enumeration
  // does not know survives being read and written.
  EXPECT_EQ("V.VelmoStatus=applying&V.VelmoConfigurationStatus=applying&", Written(config, "V"));

  // In this table -1 is a marker for "not a name of this enumeration", not an expected number. The
  // two enumerations agree on 1 and 2 but part at 3, which is "applying" in one and "auto" in the
  // other, so their numbers must not be exchanged.
  struct Case {
    const char* name;
    int32_t status, configuration;
  } const cases[] = {{"enabled", 1, 1}, {"disabled", 2, 2}, {"applying", 3, -1}, {"auto", -1, 3}};
  for (const Case& c : cases) {
    const int32_t s = static_cast<int32_t>(VelmoStatusMapper::GetVelmoStatusForName(c.name));
    const int32_t k = static_cast<int32_t>(VelmoConfigurationStatusMapper::GetVelmoConfigurationStatusForName(c.name));
    // For "auto" the status side expects the hash of the name, while the configuration side on the
    // next line expects 3. For "applying" it is the other way round.
    EXPECT_EQ(c.status == -1 ? Utils::HashingUtils::HashString(c.name) : c.status, s) << c.name;
    EXPECT_EQ(c.configuration == -1 ? Utils::HashingUtils::HashString(c.name) : c.configuration, k) << c.name;
    // The way back must give the original word for named values and for hashes alike.
    EXPECT_EQ(c.name, VelmoStatusMapper::GetNameForVelmoStatus(static_cast<VelmoStatus>(s)));
    EXPECT_EQ(c.name, VelmoConfigurationStatusMapper::GetNameForVelmoConfigurationStatus(
                          static_cast<VelmoConfigurationStatus>(k)));
  }
  // The unset value has an empty name and not a word such as "NOT_SET".
  EXPECT_EQ("", VelmoStatusMapper::GetNameForVelmoStatus(VelmoStatus::NOT_SET));
}

TEST(PlenthProgressModel, ProgressRecords) {
  // Presence is tracked member by member: one element sets one flag and leaves the others alone.
  PendingModifiedValues pending(Parse("<P><NumberOfNodes>4</NumberOfNodes></P>").GetRootElement());
  EXPECT_TRUE(pending.NumberOfNodesHasBeenSet());
  EXPECT_FALSE(pending.NodeTypeHasBeenSet());
  EXPECT_EQ("P.NumberOfNodes=4&", Written(pending, "P"));
  // The value false is still written once it has been set, so a pending change to false is not
  // lost.
  pending.SetPubliclyAccessible(false);
  EXPECT_EQ("P.NumberOfNodes=4&P.PubliclyAccessible=false&", Written(pending, "P"));

  // The rate has more than six significant digits, and several of the counts do not fit in a
  // signed 32-bit integer; 4294967296 is 2 to the power 32.
  RestoreStatus restore(Parse("<R><CurrentRestoreRateInMegaBytesPerSecond>12345678.9"
                              "</CurrentRestoreRateInMegaBytesPerSecond><SnapshotSizeInMegaBytes>5000000000"
                              "</SnapshotSizeInMegaBytes><ProgressInMegaBytes>4294967296</ProgressInMegaBytes>"
                              "<EstimatedTimeToCompletionInSeconds>3000000000</EstimatedTimeToCompletionInSeconds>"
                              "<ElapsedTimeInSeconds>7</ElapsedTimeInSeconds></R>")
                            .GetRootElement());
  // The rate is written with six significant digits, so 12345678.9 becomes 1.23457e+07 and the
  // plus sign is then encoded as %2B. Writing a rate back therefore loses digits, while the whole
  // numbers stay exact. Elapsed time comes before the estimate although the XML has them the other
  // way round.
  EXPECT_EQ(
      "R.CurrentRestoreRateInMegaBytesPerSecond=1.23457e%2B07&R.SnapshotSizeInMegaBytes=5000000000&"
      "R.ProgressInMegaBytes=4294967296&R.ElapsedTimeInSeconds=7&R.EstimatedTimeToCompletionInSeconds=3000000000&",
      Written(restore, "R"));
  DataTransferProgress transfer(Parse("<D><Status>s</Status><CurrentRateInMegaBytesPerSecond>2.5"
                                      "</CurrentRateInMegaBytesPerSecond><TotalDataInMegaBytes>9999999999"
                                      "</TotalDataInMegaBytes><DataTransferredInMegaBytes>1</DataTransferredInMegaBytes>"
                                      "<ElapsedTimeInSeconds>8</ElapsedTimeInSeconds>"
                                      "<EstimatedTimeToCompletionInSeconds>6000000000</EstimatedTimeToCompletionInSeconds>"
                                      "</D>")
                                    .GetRootElement());
  // Here the estimate comes before the elapsed time, the reverse of the restore record. The two
  // classes look alike but their member order differs, and each expected text holds its own class
  // to it. The rate 2.5 is short enough to be written without an exponent.
  EXPECT_EQ(
      "D.Status=s&D.CurrentRateInMegaBytesPerSecond=2.5&D.TotalDataInMegaBytes=9999999999&"
      "D.DataTransferredInMegaBytes=1&D.EstimatedTimeToCompletionInSeconds=6000000000&D.ElapsedTimeInSeconds=8&",
      Written(transfer, "D"));

  // One text member and two times, all with white space at an edge: the identifier has to keep it
  // and the times have to ignore it.
  DeferredMaintenanceWindow window(Parse("<W><DeferMaintenanceIdentifier> id </DeferMaintenanceIdentifier>"
                                         "<DeferMaintenanceStartTime>\n2022-03-04T05:06:07Z </DeferMaintenanceStartTime>"
                                         "<DeferMaintenanceEndTime> 2022-03-05T05:06:07.500Z</DeferMaintenanceEndTime></W>")
                                       .GetRootElement());
  EXPECT_EQ(" id ", window.GetDeferMaintenanceIdentifier());
  EXPECT_TRUE(window.GetDeferMaintenanceStartTime().WasParseSuccessful());
  // Times are written in whole seconds, so 05:06:07.500Z comes out as 05:06:07Z, with each colon
  // encoded as %3A.
  EXPECT_EQ(
      "W.DeferMaintenanceIdentifier=%20id%20&W.DeferMaintenanceStartTime=2022-03-04T05%3A06%3A07Z&"
      "W.DeferMaintenanceEndTime=2022-03-05T05%3A06%3A07Z&",
      Written(window, "W"));

  ResizeInfo resize;
  resize.SetAllowCancelResize(false);
  EXPECT_EQ("Z.AllowCancelResize=false&", Written(resize, "Z"));
  // A freshly built record has nothing set and writes nothing, so the line above owes its output
  // to the setter alone.
  EXPECT_EQ("", Written(ResizeInfo(), "Z"));
}

TEST(PlenthClusterModel, ClusterKeysUnderAListLocation) {
  // The index is given even though the cluster is empty, and still no bare "Clusters.member.1."
  // prefix may appear.
  Cluster cluster;
  EXPECT_EQ("", Written(cluster, "Clusters.member.", 1));
  // Zero is a value like any other once set; leaving it out would confuse it with a member that
  // was never set.
  cluster.SetNumberOfNodes(0);
  EXPECT_EQ("Clusters.member.1.NumberOfNodes=0&", Written(cluster, "Clusters.member.", 1));

  // Nested records, lists with their own item names and lists of "member" items are mixed in one
  // cluster. The elements are partly out of the class's order, such as Tags ahead of ClusterNodes.
  Cluster full(Parse(
      "<Cluster><ClusterIdentifier>c1</ClusterIdentifier><Endpoint><Address>h</Address><Port>5439</Port></Endpoint>"
      "<ClusterSecurityGroups><ClusterSecurityGroup><ClusterSecurityGroupName>default</ClusterSecurityGroupName>"
      "</ClusterSecurityGroup></ClusterSecurityGroups><Tags><Tag><Key>env</Key><Value>prod</Value></Tag></Tags>"
      "<PendingActions><member>a&amp;b</member></PendingActions>"
      "<ClusterNodes><member><NodeRole>LEADER</NodeRole></member></ClusterNodes>"
      "<IamRoles><ClusterIamRole><IamRoleQrn>r</IamRoleQrn></ClusterIamRole></IamRoles>"
      "<TotalStorageCapacityInMegaBytes>6000000000</TotalStorageCapacityInMegaBytes>"
      "<VelmoConfiguration><VelmoStatus>enabled</VelmoStatus></VelmoConfiguration></Cluster>")
                   .GetRootElement());
  // Items of a list of plain strings keep their entities as they stand in the XML, whereas single
  // text members are decoded, as the password above shows. Code that uses these items gets
  // "a&amp;b", five characters of it being the entity.
  EXPECT_EQ("a&amp;b", full.GetPendingActions()[0]);
  EXPECT_EQ(6000000000LL, full.GetTotalStorageCapacityInMegaBytes());
  // The location grows with each level: the cluster's own prefix, then the member name, then the
  // nested record's keys. Since the pending action was not decoded, its ampersand and semicolon
  // are each encoded, which gives a%26amp%3Bb.
  EXPECT_EQ(
      "Clusters.member.1.ClusterIdentifier=c1&Clusters.member.1.Endpoint.Address=h&Clusters.member.1.Endpoint.Port=5439&"
      "Clusters.member.1.ClusterSecurityGroup.1.ClusterSecurityGroupName=default&"
      "Clusters.member.1.ClusterNodes.member.1.NodeRole=LEADER&"
      "Clusters.member.1.Tag.1.Key=env&Clusters.member.1.Tag.1.Value=prod&"
      "Clusters.member.1.ClusterIamRole.1.IamRoleQrn=r&"
      "Clusters.member.1.PendingActions.member.1=a%26amp%3Bb&"
      "Clusters.member.1.TotalStorageCapacityInMegaBytes=6000000000&"
      "Clusters.member.1.VelmoConfiguration.VelmoStatus=enabled&",
      Written(full, "Clusters.member.", 1));
}

TEST(PlenthClusterModel, ScheduleStateThroughTheStore) {
  // One text is read twice, with the store and without it, so the difference between the two
  // outcomes is due to the store alone.
  const std::string xml = "<Cluster><SnapshotScheduleState>PAUSED</SnapshotScheduleState></Cluster>";
  {
    // The inner block ends the store's life before the second read below.
    plenth_test::ScopedEnumStore store;
    Cluster c(Parse(xml).GetRootElement());
    EXPECT_EQ("X.SnapshotScheduleState=PAUSED&", Written(c, "X"));
    // Named values are looked up in both directions while the store is present.
    EXPECT_EQ(ScheduleState::ACTIVE, ScheduleStateMapper::GetScheduleStateForName("ACTIVE"));
    EXPECT_EQ("FAILED", ScheduleStateMapper::GetNameForScheduleState(ScheduleState::FAILED));
  }
  Cluster c(Parse(xml).GetRootElement());
  // Without the store the same word reads as NOT_SET, so the text of the reply is lost at this
  // point. Tests that expect such a word to survive need a store in scope first.
  EXPECT_EQ(ScheduleState::NOT_SET, c.GetSnapshotScheduleState());
}

TEST(PlenthClusterModel, DescribeClusters) {
  DescribeClustersRequest request;
  EXPECT_STREQ("DescribeClusters", request.GetServiceRequestName());
  request.SetMaxRecords(20);
  request.AddTagKeys("k1");
  request.AddTagKeys("k2");
  // The version is spelled out here instead of taken from the constant, so the whole payload can
  // be seen in one piece.
  EXPECT_EQ("Action=DescribeClusters&MaxRecords=20&TagKeys.member.1=k1&TagKeys.member.2=k2&Version=2012-12-01",
            request.SerializePayload());
  // A second request covers the members that the first one left out, and neither payload may
  // mention what was set in the other.
  DescribeClustersRequest byId;
  byId.SetClusterIdentifier("c 1");
  byId.SetMarker("m");
  byId.AddTagValues("v");
  EXPECT_EQ("Action=DescribeClusters&ClusterIdentifier=c%201&Marker=m&TagValues.member.1=v&Version=2012-12-01",
            byId.SerializePayload());

  // The Note element stands between two clusters: items are picked by name, so a stranger is
  // passed over and must neither end the list nor add an item. The request id is outside the
  // result element, in a sibling of it.
  DescribeClustersResult two(Reply(
      "<DescribeClustersResponse><DescribeClustersResult><Marker>next</Marker><Clusters>"
      "<Cluster><ClusterIdentifier>a</ClusterIdentifier><Endpoint><Address>ha</Address><Port>1</Port></Endpoint>"
      "</Cluster><Note>x</Note><Cluster><ClusterIdentifier>b</ClusterIdentifier></Cluster></Clusters>"
      "</DescribeClustersResult><ResponseMetadata><RequestId>rid</RequestId></ResponseMetadata>"
      "</DescribeClustersResponse>"));
  ASSERT_EQ(2u, two.GetClusters().size());
  EXPECT_EQ("next", two.GetMarker());
  EXPECT_EQ("ha", two.GetClusters()[0].GetEndpoint().GetAddress());
  EXPECT_EQ(1, two.GetClusters()[0].GetEndpoint().GetPort());
  EXPECT_EQ("b", two.GetClusters()[1].GetClusterIdentifier());
  // The first cluster has an endpoint and the second has none, so nothing may carry over from one
  // item to the next.
  EXPECT_FALSE(two.GetClusters()[1].EndpointHasBeenSet());
  EXPECT_EQ("rid", two.GetResponseMetadata().GetRequestId());

  DescribeClustersResult none(Reply("<DescribeClustersResponse><DescribeClustersResult/></DescribeClustersResponse>"));
  EXPECT_TRUE(none.GetClusters().empty());
  // No marker in the reply reads as an empty string.
  EXPECT_EQ("", none.GetMarker());
}

// The member names and list items of every class here, written out apart
// from the classes' tables, and every record and result read and written back
// through the checks the other families run.
TEST(PlenthClusterModel, MembersAndRoundTrips) {
  using plenth_test::ExpectMembers;
  // A list is entered as its own name, a slash and the name of its items. A spelling changed in a
  // class has to be changed here by hand as well.
  ExpectMembers<ResponseMetadata>({"RequestId"});
  ExpectMembers<Tag>({"Key", "Value"});
  // Most lists here have a named item, but ClusterNodes and PendingActions use "member". The item
  // name does not always follow from the list name either: IamRoles holds ClusterIamRole items.
  ExpectMembers<Cluster>({"ClusterIdentifier", "NodeType", "ClusterStatus", "ClusterAvailabilityStatus",
      "ModifyStatus", "MasterUsername", "DBName", "Endpoint", "ClusterCreateTime",
      "AutomatedSnapshotRetentionPeriod", "ManualSnapshotRetentionPeriod",
      "ClusterSecurityGroups/ClusterSecurityGroup", "VpcSecurityGroups/VpcSecurityGroup",
      "ClusterParameterGroups/ClusterParameterGroup", "ClusterSubnetGroupName", "VpcId", "AvailabilityZone",
      "PreferredMaintenanceWindow", "PendingModifiedValues", "ClusterVersion", "AllowVersionUpgrade",
      "NumberOfNodes", "PubliclyAccessible", "Encrypted", "RestoreStatus", "DataTransferProgress",
      "HsmStatus", "ClusterSnapshotCopyStatus", "ClusterPublicKey", "ClusterNodes/member", "ElasticIpStatus",
      "ClusterRevisionNumber", "Tags/Tag", "KeyvoKeyId", "EnhancedVpcRouting", "IamRoles/ClusterIamRole",
      "PendingActions/member", "MaintenanceTrackName", "ElasticResizeNumberOfNodeOptions",
      "DeferredMaintenanceWindows/DeferredMaintenanceWindow", "SnapshotScheduleIdentifier",
      "SnapshotScheduleState", "ExpectedNextSnapshotScheduleTime", "ExpectedNextSnapshotScheduleTimeStatus",
      "NextMaintenanceWindowStartTime", "ResizeInfo", "AvailabilityZoneRelocationStatus",
      "ClusterNamespaceQrn", "TotalStorageCapacityInMegaBytes", "VelmoConfiguration"});
  ExpectMembers<DescribeClustersRequest>({"ClusterIdentifier", "MaxRecords", "Marker", "TagKeys/member",
      "TagValues/member"});
  // The response metadata is not a member in this sense, although the result has a getter for it,
  // because it is read from beside the result element.
  ExpectMembers<DescribeClustersResult>({"Marker", "Clusters/Cluster"});
  ExpectMembers<NetworkInterface>({"NetworkInterfaceId", "SubnetId", "PrivateIpAddress", "AvailabilityZone"});
  ExpectMembers<VpcEndpoint>({"VpcEndpointId", "VpcId", "NetworkInterfaces/NetworkInterface"});
  ExpectMembers<Endpoint>({"Address", "Port", "VpcEndpoints/VpcEndpoint"});
  // Spelled "IP" here and "Ip" in the network interface above; making the two alike would stop one
  // of them from reading its element.
  ExpectMembers<ClusterNode>({"NodeRole", "PrivateIPAddress", "PublicIPAddress"});
  ExpectMembers<ClusterParameterStatus>({"ParameterName", "ParameterApplyStatus",
      "ParameterApplyErrorDescription"});
  ExpectMembers<ClusterParameterGroupStatus>({"ParameterGroupName", "ParameterApplyStatus",
      "ClusterParameterStatusList/member"});
  ExpectMembers<ClusterSecurityGroupMembership>({"ClusterSecurityGroupName", "Status"});
  ExpectMembers<VpcSecurityGroupMembership>({"VpcSecurityGroupId", "Status"});
  ExpectMembers<ClusterIamRole>({"IamRoleQrn", "ApplyStatus"});
  ExpectMembers<ElasticIpStatus>({"ElasticIp", "Status"});
  ExpectMembers<HsmStatus>({"HsmClientCertificateIdentifier", "HsmConfigurationIdentifier", "Status"});
  ExpectMembers<ClusterSnapshotCopyStatus>({"DestinationRegion", "RetentionPeriod",
      "ManualSnapshotRetentionPeriod", "SnapshotCopyGrantName"});
  ExpectMembers<PendingModifiedValues>({"MasterUserPassword", "NodeType", "NumberOfNodes", "ClusterType",
      "ClusterVersion", "AutomatedSnapshotRetentionPeriod", "ClusterIdentifier", "PubliclyAccessible",
      "EnhancedVpcRouting", "MaintenanceTrackName", "EncryptionType"});
  // Elapsed time before the estimate here, and the reverse in the transfer record that follows,
  // matching the texts expected in the progress test.
  ExpectMembers<RestoreStatus>({"Status", "CurrentRestoreRateInMegaBytesPerSecond", "SnapshotSizeInMegaBytes",
      "ProgressInMegaBytes", "ElapsedTimeInSeconds", "EstimatedTimeToCompletionInSeconds"});
  ExpectMembers<DataTransferProgress>({"Status", "CurrentRateInMegaBytesPerSecond", "TotalDataInMegaBytes",
      "DataTransferredInMegaBytes", "EstimatedTimeToCompletionInSeconds", "ElapsedTimeInSeconds"});
  ExpectMembers<DeferredMaintenanceWindow>({"DeferMaintenanceIdentifier", "DeferMaintenanceStartTime",
      "DeferMaintenanceEndTime"});
  ExpectMembers<ResizeInfo>({"ResizeType", "AllowCancelResize"});
  ExpectMembers<VelmoConfiguration>({"VelmoStatus", "VelmoConfigurationStatus"});
  ExpectMembers<AuthenticationProfile>({"AuthenticationProfileName", "AuthenticationProfileContent"});
  ExpectMembers<GetClusterCredentialsRequest>({"DbUser", "DbName", "ClusterIdentifier", "DurationSeconds",
      "AutoCreate", "DbGroups/member"});
  ExpectMembers<GetClusterCredentialsResult>({"DbUser", "DbPassword", "Expiration"});
  ExpectMembers<CreateAuthenticationProfileRequest>({"AuthenticationProfileName",
      "AuthenticationProfileContent"});
  ExpectMembers<CreateAuthenticationProfileResult>({"AuthenticationProfileName",
      "AuthenticationProfileContent"});
  // Modify takes and returns the same two members as create, while delete works with the name
  // alone.
  ExpectMembers<ModifyAuthenticationProfileRequest>({"AuthenticationProfileName",
      "AuthenticationProfileContent"});
  ExpectMembers<ModifyAuthenticationProfileResult>({"AuthenticationProfileName",
      "AuthenticationProfileContent"});
  ExpectMembers<DeleteAuthenticationProfileRequest>({"AuthenticationProfileName"});
  ExpectMembers<DeleteAuthenticationProfileResult>({"AuthenticationProfileName"});
  ExpectMembers<DescribeAuthenticationProfilesRequest>({"AuthenticationProfileName"});
  ExpectMembers<DescribeAuthenticationProfilesResult>({"AuthenticationProfiles/member"});

  // Declared ahead of the record checks and run once after the last of them, so a new record type
  // belongs between these two points. Requests are not among them; their output is compared as
  // whole payloads in the tests above.
  plenth_test::RecordChecks records;
  PLENTH_CHECK_RECORD(ResponseMetadata)
  PLENTH_CHECK_RECORD(Tag)
  PLENTH_CHECK_RECORD(Cluster)
  PLENTH_CHECK_RECORD(NetworkInterface)
  PLENTH_CHECK_RECORD(VpcEndpoint)
  PLENTH_CHECK_RECORD(Endpoint)
  PLENTH_CHECK_RECORD(ClusterNode)
  PLENTH_CHECK_RECORD(ClusterParameterStatus)
  PLENTH_CHECK_RECORD(ClusterParameterGroupStatus)
  PLENTH_CHECK_RECORD(ClusterSecurityGroupMembership)
  PLENTH_CHECK_RECORD(VpcSecurityGroupMembership)
  PLENTH_CHECK_RECORD(ClusterIamRole)
  PLENTH_CHECK_RECORD(ElasticIpStatus)
  PLENTH_CHECK_RECORD(HsmStatus)
  PLENTH_CHECK_RECORD(ClusterSnapshotCopyStatus)
  PLENTH_CHECK_RECORD(PendingModifiedValues)
  PLENTH_CHECK_RECORD(RestoreStatus)
  PLENTH_CHECK_RECORD(DataTransferProgress)
  PLENTH_CHECK_RECORD(DeferredMaintenanceWindow)
  PLENTH_CHECK_RECORD(ResizeInfo)
  PLENTH_CHECK_RECORD(VelmoConfiguration)
  PLENTH_CHECK_RECORD(AuthenticationProfile)
  records.Run();
  // The result checks do not depend on the records object: the cluster operations test uses the
  // same macro without one.
  PLENTH_CHECK_RESULT(DescribeClustersResult)
  PLENTH_CHECK_RESULT(GetClusterCredentialsResult)
  PLENTH_CHECK_RESULT(CreateAuthenticationProfileResult)
  PLENTH_CHECK_RESULT(ModifyAuthenticationProfileResult)
  PLENTH_CHECK_RESULT(DeleteAuthenticationProfileResult)
  PLENTH_CHECK_RESULT(DescribeAuthenticationProfilesResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

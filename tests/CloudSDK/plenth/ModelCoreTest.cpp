// The model's generic layer: query writer, record writers, readers and
// enumeration mappers, over the credentials request and a record of every kind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CapturingLog.h"
#include "EnumStore.h"
#include "core/http/URI.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/ClusterCredentials.h"
#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace model_test {

const char* const SHADE_NAMES[] = {"LIGHT", "DARK"};
const int32_t SHADE_HASHES[] = {NameHash("LIGHT"), NameHash("DARK")};
const EnumInfo SHADE = {SHADE_NAMES, SHADE_HASHES, 2};
enum class Shade : int32_t { NOT_SET, LIGHT, DARK };

// Every member kind, as the family files declare them.
#define KINDS_MEMBERS(X)                                                                   \
  X(String, std::string, Text, nullptr, PLENTH_NESTED_NONE)                                \
  X(Int32, int32_t, Small, nullptr, PLENTH_NESTED_NONE)                                    \
  X(Int64, int64_t, Large, nullptr, PLENTH_NESTED_NONE)                                    \
  X(Double, double, Rate, nullptr, PLENTH_NESTED_NONE)                                     \
  X(Bool, bool, Flag, nullptr, PLENTH_NESTED_NONE)                                         \
  X(Timestamp, Utils::DateTime, When, nullptr, PLENTH_NESTED_NONE)                         \
  X(Enum, Shade, Colour, nullptr, PLENTH_NESTED_ENUM(SHADE))                               \
  X(Record, Tag, Label, nullptr, PLENTH_NESTED_RECORD(Tag))                                \
  X(StringList, std::vector<std::string>, Names, "member", PLENTH_NESTED_NONE)             \
  X(TimestampList, std::vector<Utils::DateTime>, Times, "Time", PLENTH_NESTED_NONE)        \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(Kinds, KINDS_MEMBERS)
PLENTH_RECORD_IMPL(Kinds, KINDS_MEMBERS)

// The member attributes: a record the reader leaves alone, a list keyed by
// another item name in the location form; a request of such records and one
// without members.
#define ATTRIBUTES_MEMBERS(X)                                                                \
  X(StringList, std::vector<std::string>, Values, "item", PLENTH_NESTED_LOCATION_ITEM("Value")) \
  X(Record, ResponseMetadata, Metadata, nullptr, PLENTH_NESTED_UNREAD_RECORD(ResponseMetadata))
PLENTH_RECORD(Attributes, ATTRIBUTES_MEMBERS)
PLENTH_RECORD_IMPL(Attributes, ATTRIBUTES_MEMBERS)
#define ATTRIBUTES_REQUEST_MEMBERS(X) \
  X(RecordList, std::vector<Attributes>, Items, "Item", PLENTH_NESTED_RECORD(Attributes))
PLENTH_REQUEST(AttributesRequest, "Attributes", ATTRIBUTES_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(AttributesRequest, "Attributes", ATTRIBUTES_REQUEST_MEMBERS)
PLENTH_REQUEST(BareRequest, "Bare", PLENTH_NO_MEMBERS)
PLENTH_REQUEST_IMPL(BareRequest, "Bare", PLENTH_NO_MEMBERS)

}  // namespace model_test

namespace {
using model_test::Kinds;
using model_test::Shade;

Utils::Xml::XmlDocument Parse(const std::string& xml) {
  Utils::Xml::XmlDocument doc = Utils::Xml::XmlDocument::CreateFromXmlString(xml);
  EXPECT_TRUE(doc.WasParseSuccessful()) << xml;
  return doc;
}

std::string Written(const Kinds& k, const char* location = "K") {
  std::ostringstream out;
  k.OutputToStream(out, location);
  return out.str();
}

Zyl::OrvaneWebServiceResult<Utils::Xml::XmlDocument> Reply(const std::string& xml) {
  return Zyl::OrvaneWebServiceResult<Utils::Xml::XmlDocument>(Parse(xml), {});
}

TEST(PlenthModel, WorkedCaseAndUnsetMembers) {
  GetClusterCredentialsRequest request;
  EXPECT_EQ("Action=GetClusterCredentials&Version=2012-12-01", request.SerializePayload());
  request.SetDbUser("u1");
  request.SetClusterIdentifier("c1");
  request.SetAutoCreate(true);
  request.AddDbGroups("g1");
  request.AddDbGroups("g2");
  EXPECT_EQ(
      "Action=GetClusterCredentials&DbUser=u1&ClusterIdentifier=c1&AutoCreate=true&DbGroups.member.1=g1&"
      "DbGroups.member.2=g2&Version=2012-12-01",
      request.SerializePayload());
  EXPECT_FALSE(request.DbNameHasBeenSet());
  EXPECT_FALSE(request.DurationSecondsHasBeenSet());
  EXPECT_STREQ("GetClusterCredentials", request.GetServiceRequestName());

  // A copy writes the same; a flagged empty list writes nothing, not even its key.
  GetClusterCredentialsRequest copy(request);
  EXPECT_EQ(request.SerializePayload(), copy.SerializePayload());
  GetClusterCredentialsRequest empty;
  empty.SetDbGroups({});
  EXPECT_TRUE(empty.DbGroupsHasBeenSet());
  EXPECT_EQ("Action=GetClusterCredentials&Version=2012-12-01", empty.SerializePayload());
}

TEST(PlenthModel, HeadersAndBody) {
  DescribeAuthenticationProfilesRequest request;
  const HeaderValueCollection headers = request.GetHeaders();
  EXPECT_EQ("application/x-www-form-urlencoded", headers.at("content-type"));
  EXPECT_EQ("2012-12-01", headers.at("x-vrz-api-version"));
  EXPECT_EQ(2u, headers.size());
  std::shared_ptr<std::iostream> body = request.GetBody();
  ASSERT_NE(nullptr, body);
  std::string text((std::istreambuf_iterator<char>(*body)), {});
  EXPECT_EQ("Action=DescribeAuthenticationProfiles&Version=2012-12-01", text);
}

TEST(PlenthModel, PresignedUrlTakesTheQueryTextAsItsWholeQuery) {
  GetClusterCredentialsRequest request;
  request.SetDbUser("a b&c");
  request.SetClusterIdentifier("c1");
  Http::URI uri("https://cluster.example.com/path?old=1&DbUser=x");
  request.PutToPresignedUrl(uri);
  EXPECT_EQ("?" + request.SerializePayload(), uri.GetQueryString());
  EXPECT_EQ("?Action=GetClusterCredentials&DbUser=a%20b%26c&ClusterIdentifier=c1&Version=2012-12-01",
            uri.GetQueryString());
  EXPECT_EQ("/path", uri.GetPath());
  EXPECT_EQ("cluster.example.com", uri.GetAuthority());
}

TEST(PlenthModel, TextIsPercentEncodedAndReadBackFromEntities) {
  Kinds k;
  k.SetText("a&b c\xC3\xA9~");
  EXPECT_EQ("K.Text=a%26b%20c%C3%A9~&", Written(k));
  Kinds read(Parse("<K><Text>a&amp;b c\xC3\xA9~</Text></K>").GetRootElement());
  EXPECT_EQ("a&b c\xC3\xA9~", read.GetText());
  EXPECT_TRUE(read.TextHasBeenSet());
}

TEST(PlenthModel, NumberAndTimeForms) {
  struct Case {
    double rate;
    const char* text;
  } const cases[] = {{1000000.0, "1e%2B06"}, {0.5, "0.5"}, {-2.25, "-2.25"}, {1234567.0, "1.23457e%2B06"}};
  for (const Case& c : cases) {
    Kinds k;
    k.SetRate(c.rate);
    EXPECT_EQ(std::string("K.Rate=") + c.text + "&", Written(k));
  }
  Kinds k(Parse("<K><Small> -7\n</Small><Large>9000000000</Large><Flag> TRUE </Flag>"
                "<When>2020-05-06T07:08:09.987Z</When></K>")
              .GetRootElement());
  EXPECT_EQ(-7, k.GetSmall());
  EXPECT_EQ(9000000000LL, k.GetLarge());
  EXPECT_TRUE(k.GetFlag());
  EXPECT_EQ("K.Small=-7&K.Large=9000000000&K.Flag=true&K.When=2020-05-06T07%3A08%3A09Z&", Written(k));

  Kinds bad(Parse("<K><Small>12abc</Small><Rate>x</Rate><When>yesterday</When><Flag>yes</Flag></K>").GetRootElement());
  EXPECT_EQ(12, bad.GetSmall());
  EXPECT_EQ(0.0, bad.GetRate());
  EXPECT_FALSE(bad.GetWhen().WasParseSuccessful());
  EXPECT_FALSE(bad.GetFlag());
  EXPECT_EQ("K.Small=12&K.Rate=0&K.Flag=false&K.When=1970-01-01T00%3A00%3A00Z&", Written(bad));
}

TEST(PlenthModel, UnknownEnumerationNamesLiveInTheStore) {
  const std::string xml = "<K><Colour> DARK </Colour></K>";
  EXPECT_EQ(Shade::DARK, Kinds(Parse(xml).GetRootElement()).GetColour());
  {
    plenth_test::ScopedEnumStore store;
    Kinds k(Parse("<K><Colour>PURPLE</Colour></K>").GetRootElement());
    EXPECT_EQ(Utils::HashingUtils::HashString("PURPLE"), static_cast<int32_t>(k.GetColour()));
    EXPECT_EQ("K.Colour=PURPLE&", Written(k));
    Kinds empty(Parse("<K><Colour/></K>").GetRootElement());
    EXPECT_EQ(Shade::NOT_SET, empty.GetColour());
  }
  Kinds k(Parse("<K><Colour>PURPLE</Colour></K>").GetRootElement());
  EXPECT_EQ(Shade::NOT_SET, k.GetColour());
  EXPECT_TRUE(k.ColourHasBeenSet());
  EXPECT_EQ("K.Colour=&", Written(k));
}

TEST(PlenthModel, ListsAndNestedRecords) {
  const std::string xml =
      "<K><Names><member>a&amp;b</member><x>skip</x><member> c </member></Names>"
      "<Times><Time> 2021-01-02T03:04:05Z\n</Time></Times>"
      "<Label><Key>k0</Key></Label>"
      "<Tags><Tag><Key>k1</Key><Value>v 1</Value></Tag><Other/><Tag><Key>k2</Key></Tag></Tags></K>";
  Kinds k(Parse(xml).GetRootElement());
  EXPECT_EQ((std::vector<std::string>{"a&amp;b", " c "}), k.GetNames());
  ASSERT_EQ(1u, k.GetTimes().size());
  EXPECT_TRUE(k.GetTimes()[0].WasParseSuccessful());
  ASSERT_EQ(2u, k.GetTags().size());
  EXPECT_FALSE(k.GetTags()[1].ValueHasBeenSet());
  EXPECT_FALSE(k.TextHasBeenSet());
  EXPECT_EQ(
      "K.Label.Key=k0&K.Names.member.1=a%26amp%3Bb&K.Names.member.2=%20c%20&K.Time.1=2021-01-02T03%3A04%3A05Z&"
      "K.Tag.1.Key=k1&K.Tag.1.Value=v%201&K.Tag.2.Key=k2&",
      Written(k));

  // A second read appends to the lists, replaces scalars and keeps what it lacks.
  k = Parse("<K><Label><Value>v0</Value></Label><Tags><Tag><Key>k3</Key></Tag></Tags></K>").GetRootElement();
  EXPECT_EQ(3u, k.GetTags().size());
  EXPECT_EQ("k0", k.GetLabel().GetKey());
  EXPECT_EQ("v0", k.GetLabel().GetValue());
  EXPECT_EQ(2u, k.GetNames().size());

  // An empty list element sets the flag and writes nothing.
  Kinds emptyList(Parse("<K><Tags/></K>").GetRootElement());
  EXPECT_TRUE(emptyList.TagsHasBeenSet());
  EXPECT_EQ("", Written(emptyList));

  Tag tag;
  tag.SetKey("k");
  tag.SetValue("v=1");
  std::ostringstream out;
  tag.OutputToStream(out, "Tags.member.", 2, "");
  EXPECT_EQ("Tags.member.2.Key=k&Tags.member.2.Value=v%3D1&", out.str());
}

TEST(PlenthModel, ResultElementResponseMetadataAndLog) {
  sdk_test::ScopedCapture capture(Utils::Logging::LogLevel::Debug);
  GetClusterCredentialsResult nested(
      Reply("<GetClusterCredentialsResponse><GetClusterCredentialsResult><DbUser>IAM:u1</DbUser>"
            "<DbPassword> p&amp;w\n</DbPassword><Expiration>2030-01-02T03:04:05.678Z</Expiration>"
            "</GetClusterCredentialsResult><ResponseMetadata><RequestId>r-1</RequestId></ResponseMetadata>"
            "</GetClusterCredentialsResponse>"));
  EXPECT_EQ("IAM:u1", nested.GetDbUser());
  EXPECT_EQ(" p&w\n", nested.GetDbPassword());
  EXPECT_EQ(1893553445000LL, nested.GetExpiration().Millis());
  EXPECT_EQ("r-1", nested.GetResponseMetadata().GetRequestId());
  EXPECT_EQ(1u, capture.log->Count("Zyl::Plenth::Model::GetClusterCredentialsResult"));
  EXPECT_EQ(1u, capture.log->Count("x-vrzn-request-id: r-1"));

  // The root itself as result element; metadata among its own children.
  GetClusterCredentialsResult root(Reply(
      "<GetClusterCredentialsResult><DbUser>u2</DbUser><ResponseMetadata><RequestId>r-2</RequestId>"
      "</ResponseMetadata></GetClusterCredentialsResult>"));
  EXPECT_EQ("u2", root.GetDbUser());
  EXPECT_EQ("r-2", root.GetResponseMetadata().GetRequestId());

  // No result element: members stay, metadata is still read; no root: nothing.
  GetClusterCredentialsResult none(Reply("<Other><ResponseMetadata><RequestId>r-3</RequestId></ResponseMetadata></Other>"));
  EXPECT_EQ("", none.GetDbUser());
  EXPECT_EQ("r-3", none.GetResponseMetadata().GetRequestId());
  const size_t lines = capture.log->Lines().size();
  GetClusterCredentialsResult empty(Zyl::OrvaneWebServiceResult<Utils::Xml::XmlDocument>{});
  EXPECT_EQ("", empty.GetResponseMetadata().GetRequestId());
  EXPECT_EQ(lines, capture.log->Lines().size());
}

TEST(PlenthModel, MemberAttributes) {
  model_test::Attributes a(Parse("<A><Values><item>1</item><Value>2</Value><item>3</item></Values>"
                                 "<Metadata><RequestId>r</RequestId></Metadata></A>")
                               .GetRootElement());
  EXPECT_EQ((std::vector<std::string>{"1", "3"}), a.GetValues());
  EXPECT_FALSE(a.MetadataHasBeenSet());
  EXPECT_EQ("", a.GetMetadata().GetRequestId());
  std::ostringstream location, indexed;
  a.OutputToStream(location, "A");
  a.OutputToStream(indexed, "A", 2, "x");
  EXPECT_EQ("A.Value.1=1&A.Value.2=3&", location.str());
  EXPECT_EQ("A2x.item.1=1&A2x.item.2=3&", indexed.str());

  // Set by a caller, the unread record is written like any nested record; list
  // items of a request take the indexed form, nested records the location form.
  ResponseMetadata metadata;
  metadata.SetRequestId("q");
  a.SetMetadata(metadata);
  model_test::AttributesRequest request;
  request.AddItems(a);
  request.AddItems(model_test::Attributes());
  EXPECT_EQ("Action=Attributes&Item.1.item.1=1&Item.1.item.2=3&Item.1.Metadata.RequestId=q&Version=2012-12-01",
            request.SerializePayload());
  EXPECT_EQ(0u, model_test::BareRequest::Info().count);
  EXPECT_EQ("Action=Bare&Version=2012-12-01", model_test::BareRequest().SerializePayload());
}

TEST(PlenthModel, ConstantHashesMatchTheSdkHash) {
  for (const char* name : {"", "a", "MODIFYING", "applying", "a much longer wire name to wrap around 32 bits"})
    EXPECT_EQ(Utils::HashingUtils::HashString(name), NameHash(name)) << name;
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl

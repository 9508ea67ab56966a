// The token service's model: query-form bodies and headers of the eight
// requests, the record writers, and the XML readers of records and results.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "CapturingLog.h"
#include "core/http/URI.h"
#include "sts/model/STSModel.h"

namespace {

using namespace Zyl::STS::Model;  // NOLINT
using Zyl::Utils::DateTime;
using Zyl::Utils::Xml::XmlDocument;

// Every expected body ends with this pair, so the text in front of it has to carry its own
// trailing ampersand.
const std::string VERSION = "Version=2011-06-15";

// Gives a result constructor the same input type a service call yields, here with an empty header
// collection. Bad XML is reported with EXPECT rather than ASSERT, because the ASSERT macros return
// without a value and cannot be used in a function that returns one.
Zyl::OrvaneWebServiceResult<XmlDocument> Reply(const std::string& xml) {
  XmlDocument doc = XmlDocument::CreateFromXmlString(xml);
  EXPECT_TRUE(doc.WasParseSuccessful()) << xml;
  return Zyl::OrvaneWebServiceResult<XmlDocument>(std::move(doc), {});
}

// The document comes back by value. Where a caller takes the root straight from the call, the
// temporary document still lives until the end of that full statement, so the node is read while
// its document exists.
XmlDocument Element(const std::string& xml) {
  XmlDocument doc = XmlDocument::CreateFromXmlString(xml);
  EXPECT_TRUE(doc.WasParseSuccessful()) << xml;
  return doc;
}

// A null value pointer means SetValue is not called, so the tag keeps its Value unset and the
// writers emit the Key pair alone. That differs from setting an empty string.
Tag MakeTag(const std::string& key, const std::string* value = nullptr) {
  Tag tag;
  tag.SetKey(key);
  if (value != nullptr) tag.SetValue(*value);
  return tag;
}

// The member is spelled in lower case, and the form key follows that spelling, as in
// PolicyQrns.member.1.qrn.
PolicyDescriptorType Policy(const std::string& qrn) {
  PolicyDescriptorType p;
  p.Setqrn(qrn);
  return p;
}

std::string BodyOf(const Zyl::OrvaneSerializableWebServiceRequest& request) {
  std::shared_ptr<std::iostream> body = request.GetBody();
  // A request without a body yields an empty string, so a comparison fails with a message instead
  // of dereferencing null.
  if (!body) return std::string();
  // istreambuf_iterator copies raw characters, whitespace included, where istream_iterator would
  // skip spaces. The empty braces are the end-of-stream iterator.
  return std::string(std::istreambuf_iterator<char>(*body), {});
}

// With no field set, nothing may stand between the Action and Version pairs. Constructing the
// requests as const also shows that naming, serializing and reading headers need no mutable
// access.
TEST(StsRequests, NewRequestsWriteOnlyActionAndVersion) {
  const AssumeRoleRequest assumeRole;
  const AssumeRoleWithSAMLRequest saml;
  const AssumeRoleWithWebIdentityRequest webIdentity;
  const DecodeAuthorizationMessageRequest decode;
  const GetAccessKeyInfoRequest keyInfo;
  const GetCallerIdentityRequest callerIdentity;
  const GetFederationTokenRequest federation;
  const GetSessionTokenRequest session;
  // Paired with names by index in the loop below, so both lists must keep the same order and
  // length. The pointers refer to the locals above, which outlive the loop.
  const std::vector<const Zyl::OrvaneSerializableWebServiceRequest*> all = {
      &assumeRole, &saml, &webIdentity, &decode, &keyInfo, &callerIdentity, &federation, &session};
  const std::vector<std::string> names = {"AssumeRole",       "AssumeRoleWithSAML", "AssumeRoleWithWebIdentity",
                                          "DecodeAuthorizationMessage", "GetAccessKeyInfo", "GetCallerIdentity",
                                          "GetFederationToken", "GetSessionToken"};
  for (size_t i = 0; i < all.size(); ++i) {
    // The name comes back as a C string, so STREQ compares the characters; EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(names[i].c_str(), all[i]->GetServiceRequestName());
    EXPECT_EQ("Action=" + names[i] + "&" + VERSION, all[i]->SerializePayload());
    // The stream that is sent has to carry exactly the serialized payload, with nothing added or
    // lost.
    EXPECT_EQ(all[i]->SerializePayload(), BodyOf(*all[i]));
    const Zyl::HeaderValueCollection headers = all[i]->GetHeaders();
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the initializer would otherwise split the macro's arguments. Comparing whole
    // collections also catches an unexpected extra header.
    EXPECT_EQ((Zyl::HeaderValueCollection{{"content-type", "application/x-www-form-urlencoded"},
                                          {"x-vrz-api-version", "2011-06-15"}}),
              headers)
        << names[i];
  }
}

// A request whose own headers already name a content type keeps it.
class TypedRequest : public GetCallerIdentityRequest {
 protected:
  // GetHeaders builds on what this hook returns. Both names that the defaults would supply are
  // given other values, so an overwrite of either one shows up.
  Zyl::HeaderValueCollection GetRequestSpecificHeaders() const override {
    return {{"content-type", "text/plain"}, {"x-vrz-api-version", "mine"}};
  }
};

// Exactly two entries are expected: the defaults neither overwrite the request's values nor appear
// beside them.
TEST(StsRequests, HeadersNeverReplaceTheRequestsOwn) {
  EXPECT_EQ((Zyl::HeaderValueCollection{{"content-type", "text/plain"}, {"x-vrz-api-version", "mine"}}),
            TypedRequest().GetHeaders());
}

TEST(StsRequests, WorkedExampleAndEncoding) {
  AssumeRoleRequest request;
  // This value holds the two reserved characters of the example: each colon turns into %3A and the
  // slash into %2F.
  request.SetRoleQrn("qrn:zyl:access::123456789012:role/Reader");
  request.SetRoleSessionName("my session");
  request.SetDurationSeconds(900);
  // A space is written as %20, not as a plus sign, and the number 900 goes out as decimal digits.
  // Only values are encoded here; the key names and the separators between pairs stay as they are.
  EXPECT_EQ(
      "Action=AssumeRole&RoleQrn=qrn%3Azyl%3Aaccess%3A%3A123456789012%3Arole%2FReader&RoleSessionName=my%20session&"
      "DurationSeconds=900&" + VERSION,
      request.SerializePayload());
  // Serializing must not turn on the flag of a field that was never set.
  EXPECT_FALSE(request.PolicyHasBeenSet());

  // A copy (what the Callable and Async forms hand on) writes the same.
  const AssumeRoleRequest copy(request);
  // The set flags have to be copied together with the values. A copy that lost a flag would
  // silently drop that pair from its body.
  EXPECT_EQ(request.SerializePayload(), copy.SerializePayload());

  // Unreserved characters stay, every other byte (UTF-8 included) is encoded.
  GetFederationTokenRequest federation;
  // The accented letter is two UTF-8 bytes, C3 A9, and becomes %C3%A9. The last three characters
  // must be encoded because & and = delimit form pairs and a bare + is read back as a space.
  federation.SetName("A-z.0_9~ é+&=");
  EXPECT_EQ("Action=GetFederationToken&Name=A-z.0_9~%20%C3%A9%2B%26%3D&" + VERSION, federation.SerializePayload());
}

TEST(StsRequests, FlagsListsAndIndexes) {
  // Each case stores the finished body rather than the request, which lets one loop check
  // different request types. The first member labels the case in a failure message.
  struct Case {
    const char* what;
    std::string body;
    std::string expected;
  };
  std::vector<Case> cases;

  // The set flag, not the content, decides whether a text field is written: an empty string that
  // was set still gives "RoleQrn=".
  AssumeRoleRequest emptyText;
  emptyText.SetRoleQrn("");
  emptyText.SetExternalId("");
  cases.push_back(
      {"set empty text", emptyText.SerializePayload(), "Action=AssumeRole&RoleQrn=&ExternalId=&" + VERSION});

  // List pairs are written per element, so a list that was set but is empty writes nothing at all.
  // In the body it cannot be told apart from a list that was never set.
  AssumeRoleRequest emptyLists;
  emptyLists.SetTags({});
  emptyLists.SetPolicyQrns({});
  emptyLists.SetTransitiveTagKeys({});
  cases.push_back({"set empty lists", emptyLists.SerializePayload(), "Action=AssumeRole&" + VERSION});

  // Member indexes start at 1. The first tag has no value and so contributes one pair, while the
  // second contributes two under the same index 2.
  AssumeRoleRequest tags;
  const std::string v2 = "v 2";
  tags.AddTags(MakeTag("k1"));
  tags.AddTags(MakeTag("k2", &v2));
  cases.push_back({"tags", tags.SerializePayload(),
                   "Action=AssumeRole&Tags.member.1.Key=k1&Tags.member.2.Key=k2&Tags.member.2.Value=v%202&" + VERSION});

  // The index counts positions in the list, not records written. The first descriptor has nothing
  // set and writes no pair, yet the second is still member.2 rather than moving up to member.1.
  AssumeRoleRequest policies;
  policies.AddPolicyQrns(PolicyDescriptorType());
  policies.AddPolicyQrns(Policy("qrn:p/2"));
  cases.push_back({"unset policy keeps its index", policies.SerializePayload(),
                   "Action=AssumeRole&PolicyQrns.member.2.qrn=qrn%3Ap%2F2&" + VERSION});

  // Base64 text may contain +, / and =, and each must be encoded: they come out as %2B, %2F and
  // %3D. Left bare, a plus would reach a form decoder as a space and spoil the assertion.
  AssumeRoleWithSAMLRequest saml;
  saml.SetSAMLAssertion("PD94bWw+/z8+Cg==");
  cases.push_back({"SAML Base64", saml.SerializePayload(),
                   "Action=AssumeRoleWithSAML&SAMLAssertion=PD94bWw%2B%2Fz8%2BCg%3D%3D&" + VERSION});

  // Serialization does no range check; the sign is written as it stands.
  GetSessionTokenRequest negative;
  negative.SetDurationSeconds(-900);
  cases.push_back({"negative duration", negative.SerializePayload(),
                   "Action=GetSessionToken&DurationSeconds=-900&" + VERSION});
  // Zero is also what an unset number could hold, so only the flag separates the two: a new
  // request writes no DurationSeconds, this one writes DurationSeconds=0.
  GetSessionTokenRequest zero;
  zero.SetDurationSeconds(0);
  cases.push_back({"zero when set", zero.SerializePayload(), "Action=GetSessionToken&DurationSeconds=0&" + VERSION});

  for (const Case& c : cases) EXPECT_EQ(c.expected, c.body) << c.what;
}

// Every field of every request, written in member order.
TEST(StsRequests, EveryFieldInMemberOrder) {
  // The setters run from the last member to the first, so a body in member order can only come
  // from the serializer and not from the order of the calls.
  AssumeRoleRequest a;
  a.SetSourceIdentity("src");
  a.SetTokenCode("123456");
  a.SetSerialNumber("sn");
  a.SetExternalId("ext");
  // Within a list the order of the Add calls does count: t1 becomes member.1 and t2 member.2.
  a.AddTransitiveTagKeys("t1");
  a.AddTransitiveTagKeys("t2");
  const std::string value = "v";
  a.AddTags(MakeTag("k", &value));
  a.SetDurationSeconds(3600);
  // Braces, quotes and the colon are all reserved, so this JSON text becomes %7B%22x%22%3A1%7D.
  a.SetPolicy("{\"x\":1}");
  a.AddPolicyQrns(Policy("p1"));
  a.SetRoleSessionName("s");
  a.SetRoleQrn("r");
  EXPECT_EQ(
      "Action=AssumeRole&RoleQrn=r&RoleSessionName=s&PolicyQrns.member.1.qrn=p1&Policy=%7B%22x%22%3A1%7D&"
      "DurationSeconds=3600&Tags.member.1.Key=k&Tags.member.1.Value=v&TransitiveTagKeys.member.1=t1&"
      "TransitiveTagKeys.member.2=t2&ExternalId=ext&SerialNumber=sn&TokenCode=123456&SourceIdentity=src&" + VERSION,
      a.SerializePayload());

  // Again set back to front. Here the policy descriptors are written before the inline policy, as
  // they are for AssumeRole.
  AssumeRoleWithSAMLRequest s;
  s.SetDurationSeconds(1);
  s.SetPolicy("p");
  s.AddPolicyQrns(Policy("q"));
  s.SetSAMLAssertion("a");
  s.SetPrincipalQrn("pr");
  s.SetRoleQrn("r");
  EXPECT_EQ("Action=AssumeRoleWithSAML&RoleQrn=r&PrincipalQrn=pr&SAMLAssertion=a&PolicyQrns.member.1.qrn=q&Policy=p&"
            "DurationSeconds=1&" + VERSION,
            s.SerializePayload());

  // The optional provider is written between the token and the policy descriptors, although it is
  // set after them here.
  AssumeRoleWithWebIdentityRequest w;
  w.SetDurationSeconds(2);
  w.SetPolicy("p");
  w.AddPolicyQrns(Policy("q"));
  w.SetProviderId("idp");
  w.SetWebIdentityToken("tok");
  w.SetRoleSessionName("s");
  w.SetRoleQrn("r");
  EXPECT_EQ("Action=AssumeRoleWithWebIdentity&RoleQrn=r&RoleSessionName=s&WebIdentityToken=tok&ProviderId=idp&"
            "PolicyQrns.member.1.qrn=q&Policy=p&DurationSeconds=2&" + VERSION,
            w.SerializePayload());

  DecodeAuthorizationMessageRequest d;
  d.SetEncodedMessage("m");
  EXPECT_EQ("Action=DecodeAuthorizationMessage&EncodedMessage=m&" + VERSION, d.SerializePayload());

  GetAccessKeyInfoRequest k;
  k.SetAccessKeyId("AKID");
  EXPECT_EQ("Action=GetAccessKeyInfo&AccessKeyId=AKID&" + VERSION, k.SerializePayload());

  // Member order belongs to each request and is not shared: this one writes Policy before
  // PolicyQrns, the reverse of the three role requests above.
  GetFederationTokenRequest f;
  f.AddTags(MakeTag("k"));
  f.SetDurationSeconds(3);
  f.AddPolicyQrns(Policy("q"));
  f.SetPolicy("p");
  f.SetName("n");
  EXPECT_EQ("Action=GetFederationToken&Name=n&Policy=p&PolicyQrns.member.1.qrn=q&DurationSeconds=3&"
            "Tags.member.1.Key=k&" + VERSION,
            f.SerializePayload());

  // The duration is set last but written first.
  GetSessionTokenRequest t;
  t.SetTokenCode("c");
  t.SetSerialNumber("sn");
  t.SetDurationSeconds(4);
  EXPECT_EQ("Action=GetSessionToken&DurationSeconds=4&SerialNumber=sn&TokenCode=c&" + VERSION, t.SerializePayload());
}

TEST(StsRequests, DumpBodyToUrlReplacesTheQuery) {
  AssumeRoleRequest request;
  request.SetRoleQrn("r:1");
  // The old query already has a RoleQrn parameter, which tells replacing apart from merging: a
  // merge would leave old=1 or the value x behind.
  Zyl::Http::URI uri("https://tokens.example/path?old=1&RoleQrn=x");
  request.DumpBodyToUrl(uri);
  // GetQueryString includes the leading question mark. The value appears encoded once, as r%3A1;
  // putting the body through the encoder again would give %253A.
  EXPECT_EQ("?Action=AssumeRole&RoleQrn=r%3A1&" + VERSION, uri.GetQueryString());
  EXPECT_EQ("/path", uri.GetPath());
}

TEST(StsRecords, WritersIndexedAndPlain) {
  Credentials c;
  // A record with no field set writes nothing in either form, not even its prefix. That is what
  // leaves the gap in the list indexes of a request body.
  std::ostringstream none;
  c.OutputToStream(none, "P", 2, "");
  c.OutputToStream(none, "P");
  EXPECT_EQ("", none.str());

  c.SetAccessKeyId("AKID");
  c.SetSessionToken("a/b");
  // SecretAccessKey stays unset on purpose, so the outputs below must go straight from AccessKeyId
  // to SessionToken.
  c.SetExpiration(DateTime("2026-01-02T03:04:05Z", Zyl::Utils::DateFormat::ISO_8601));
  std::ostringstream indexed, plain, suffixed;
  // The indexed form joins prefix, index and suffix, then a dot and the field name: "P", 2 and ""
  // give P2.AccessKeyId. The plain form has no index and gives P.AccessKeyId.
  c.OutputToStream(indexed, "P", 2, "");
  c.OutputToStream(plain, "P");
  c.OutputToStream(suffixed, "L.member.", 3, ".S");
  // Every pair ends in an ampersand, the last one too, so the next record or field can be appended
  // without a separator check. The date goes out in ISO 8601 form with its colons encoded.
  EXPECT_EQ("P2.AccessKeyId=AKID&P2.SessionToken=a%2Fb&P2.Expiration=2026-01-02T03%3A04%3A05Z&", indexed.str());
  EXPECT_EQ("P.AccessKeyId=AKID&P.SessionToken=a%2Fb&P.Expiration=2026-01-02T03%3A04%3A05Z&", plain.str());
  // A find result of 0 means the output begins with this text; if it were missing, npos would fail
  // the comparison.
  EXPECT_EQ(0u, suffixed.str().find("L.member.3.S.AccessKeyId=AKID&"));

  struct Case {
    std::string written, expected;
  };
  AssumedRoleUser user;
  user.SetAssumedRoleId("id");
  user.SetQrn("q");
  FederatedUser federated;
  federated.SetFederatedUserId("f");
  federated.SetQrn("q");
  ResponseMetadata metadata;
  metadata.SetRequestId("r");
  const std::string value = "v";
  // Generic, because the records are different types; it needs only a two-argument OutputToStream.
  auto plainOf = [](const auto& record) {
    std::ostringstream out;
    record.OutputToStream(out, "X");
    return out.str();
  };
  // Only the policy descriptor writes its key as lower-case qrn; the two user records write Qrn.
  const Case cases[] = {
      {plainOf(user), "X.AssumedRoleId=id&X.Qrn=q&"},
      {plainOf(federated), "X.FederatedUserId=f&X.Qrn=q&"},
      {plainOf(Policy("p")), "X.qrn=p&"},
      {plainOf(metadata), "X.RequestId=r&"},
      {plainOf(MakeTag("k", &value)), "X.Key=k&X.Value=v&"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.written);
}

TEST(StsRecords, ReaderMatchesNamesExactlyAndDecodes) {
  // One element gathers the awkward inputs: a child with an unrelated lower-case name, a repeated
  // field, padded text, an entity, a date surrounded by line breaks and an unknown child.
  const XmlDocument doc = Element(
      "<Credentials><credentials>x</credentials><AccessKeyId>AKID</AccessKeyId><AccessKeyId>second</AccessKeyId>"
      "<SecretAccessKey> s p </SecretAccessKey><SessionToken>a&amp;b</SessionToken>"
      "<Expiration>\n  2026-01-02T03:04:05Z \n</Expiration><Other>o</Other></Credentials>");
  Credentials c(doc.GetRootElement());
  // Of two elements with the same name, the first one wins.
  EXPECT_EQ("AKID", c.GetAccessKeyId());
  // Plain text keeps its surrounding spaces, since trimming could change a secret. The date below
  // is accepted despite the whitespace around it.
  EXPECT_EQ(" s p ", c.GetSecretAccessKey());
  EXPECT_EQ("a&b", c.GetSessionToken());
  EXPECT_TRUE(c.ExpirationHasBeenSet());
  EXPECT_EQ("2026-01-02T03:04:05Z", c.GetExpiration().ToGmtString(Zyl::Utils::DateFormat::ISO_8601));

  // A moved record keeps its texts, flags and expiration.
  Credentials moved(std::move(c));
  // Only the new object is read from here on; the source of a move should not be relied on for its
  // old contents.
  EXPECT_EQ("a&b", moved.GetSessionToken());
  EXPECT_TRUE(moved.SessionTokenHasBeenSet());
  EXPECT_EQ("2026-01-02T03:04:05Z", moved.GetExpiration().ToGmtString(Zyl::Utils::DateFormat::ISO_8601));

  // An expiration that does not parse is invalid, with its flag on; a
  // missing element leaves the field and its flag alone.
  Credentials bad;
  // Set before the assignment, to show that assigning from a node updates the fields it finds and
  // does not reset the rest.
  bad.SetAccessKeyId("kept");
  bad = Element("<C><Expiration>yesterday</Expiration></C>").GetRootElement();
  // The flag records that the element was present, not that its text was a date. Code that uses
  // the expiration has to check WasParseSuccessful as well.
  EXPECT_TRUE(bad.ExpirationHasBeenSet());
  EXPECT_FALSE(bad.GetExpiration().WasParseSuccessful());
  EXPECT_EQ("kept", bad.GetAccessKeyId());
  EXPECT_TRUE(bad.AccessKeyIdHasBeenSet());
  EXPECT_FALSE(bad.SessionTokenHasBeenSet());

  // "qrn" is read by the policy descriptor only, "Qrn" by the others.
  const XmlDocument both = Element("<E><qrn>lower</qrn><Qrn>upper</Qrn></E>");
  // Both spellings sit in one element with different texts, so a reader that ignored case or took
  // the wrong name would return the other value.
  EXPECT_EQ("lower", PolicyDescriptorType(both.GetRootElement()).Getqrn());
  EXPECT_EQ("upper", AssumedRoleUser(both.GetRootElement()).GetQrn());
  EXPECT_EQ("upper", FederatedUser(both.GetRootElement()).GetQrn());
  const XmlDocument upperOnly = Element("<E><Qrn>upper</Qrn></E>");
  // There is no fallback to the other spelling: with only Qrn present, the descriptor stays unset.
  EXPECT_FALSE(PolicyDescriptorType(upperOnly.GetRootElement()).qrnHasBeenSet());

  // A null element changes nothing.
  Tag tag;
  // A default-constructed document has no root, so the reader gets a null node and must return
  // without touching fields or flags.
  tag = XmlDocument().GetRootElement();
  EXPECT_FALSE(tag.KeyHasBeenSet());
}

// The root declares a default namespace, yet its children are still found by their plain names.
// The members are not in the order in which the result lists them, and the policy size is padded
// with spaces.
const char kAssumeRoleReply[] =
    "<AssumeRoleResponse xmlns=\"https://tokens.example/doc/2011-06-15/\"><AssumeRoleResult>"
    "<SourceIdentity>src</SourceIdentity>"
    "<AssumedRoleUser><Qrn>qrn:zyl:tokens::1:assumed-role/R/s</Qrn><AssumedRoleId>AROA:s</AssumedRoleId>"
    "</AssumedRoleUser>"
    "<Credentials><AccessKeyId>ASIA1</AccessKeyId><SecretAccessKey>secret</SecretAccessKey>"
    "<SessionToken>tok&amp;en</SessionToken><Expiration>2026-01-02T03:04:05Z</Expiration></Credentials>"
    "<PackedPolicySize> 6 </PackedPolicySize></AssumeRoleResult>"
    "<ResponseMetadata><RequestId>r-1</RequestId></ResponseMetadata></AssumeRoleResponse>";

TEST(StsResults, AssumeRoleReplyUnderItsResponseElement) {
  // Must be created before the result, because the request id is logged while the result is being
  // constructed. The Debug level is needed for that line to be captured.
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Debug);
  const AssumeRoleResult r(Reply(kAssumeRoleReply));
  EXPECT_EQ("ASIA1", r.GetCredentials().GetAccessKeyId());
  EXPECT_EQ("secret", r.GetCredentials().GetSecretAccessKey());
  EXPECT_EQ("tok&en", r.GetCredentials().GetSessionToken());
  EXPECT_EQ("2026-01-02T03:04:05Z", r.GetCredentials().GetExpiration().ToGmtString(Zyl::Utils::DateFormat::ISO_8601));
  EXPECT_EQ("qrn:zyl:tokens::1:assumed-role/R/s", r.GetAssumedRoleUser().GetQrn());
  EXPECT_EQ("AROA:s", r.GetAssumedRoleUser().GetAssumedRoleId());
  // The element text is " 6 ", so the number is read despite the padding.
  EXPECT_EQ(6, r.GetPackedPolicySize());
  EXPECT_EQ("src", r.GetSourceIdentity());
  EXPECT_EQ("r-1", r.GetResponseMetadata().GetRequestId());
  EXPECT_EQ(1u, capture.log->CountTagged("Zyl::STS::Model::AssumeRoleResult", "x-vrzn-request-id: r-1"));

  // The failed call's empty document: defaults, and no debug line.
  const AssumeRoleResult empty{Zyl::OrvaneWebServiceResult<XmlDocument>()};
  EXPECT_FALSE(empty.GetCredentials().AccessKeyIdHasBeenSet());
  EXPECT_EQ(0, empty.GetPackedPolicySize());
  EXPECT_EQ("", empty.GetResponseMetadata().GetRequestId());
  // The total is still one, the line from the first result, which shows that building the empty
  // result logged nothing.
  EXPECT_EQ(1u, capture.log->Count("x-vrzn-request-id"));
}

TEST(StsResults, RootMayBeTheResultElement) {
  // The root is the result element itself, so it is read directly instead of being searched for a
  // child of that name. The metadata is a child of the root here too, and is therefore found.
  const AssumeRoleResult r(Reply(
      "<AssumeRoleResult><Credentials><AccessKeyId>A</AccessKeyId></Credentials>"
      "<ResponseMetadata><RequestId>inner</RequestId></ResponseMetadata></AssumeRoleResult>"));
  EXPECT_EQ("A", r.GetCredentials().GetAccessKeyId());
  EXPECT_EQ("inner", r.GetResponseMetadata().GetRequestId());
  // An absent number stays at its default of zero.
  EXPECT_EQ(0, r.GetPackedPolicySize());

  // Names are exact; the metadata is looked up under the root only; a
  // foreign document leaves everything at its defaults.
  const AssumeRoleResult lower(Reply(
      "<AssumeRoleResponse><AssumeRoleResult><credentials><AccessKeyId>A</AccessKeyId></credentials>"
      "<ResponseMetadata><RequestId>misplaced</RequestId></ResponseMetadata></AssumeRoleResult>"
      "</AssumeRoleResponse>"));
  // The child is spelled in lower case, so no credentials are read even though the key inside it
  // is named correctly.
  EXPECT_FALSE(lower.GetCredentials().AccessKeyIdHasBeenSet());
  // The root is the response element this time, and the metadata sits one level too deep, inside
  // the result. The lookup does not descend, so the id stays empty.
  EXPECT_EQ("", lower.GetResponseMetadata().GetRequestId());
  // The reply has no element for this operation's result, so the credentials stay unset. The
  // metadata does not depend on the operation's name and is still read from under the root.
  const GetSessionTokenResult foreign(Reply(kAssumeRoleReply));
  EXPECT_FALSE(foreign.GetCredentials().AccessKeyIdHasBeenSet());
  EXPECT_EQ("r-1", foreign.GetResponseMetadata().GetRequestId());
}

TEST(StsResults, EveryResultReadsItsMembers) {
  const std::string creds =
      "<Credentials><AccessKeyId>K</AccessKeyId><SecretAccessKey>S</SecretAccessKey>"
      "<SessionToken>T</SessionToken><Expiration>2030-05-06T07:08:09Z</Expiration></Credentials>";
  const std::string user = "<AssumedRoleUser><AssumedRoleId>I</AssumedRoleId><Qrn>Q</Qrn></AssumedRoleUser>";
  // For the name "X" this builds an XResponse root holding XResult and, beside it, metadata with
  // the id "id-X". The inner text is inserted as it is, so it must already be well-formed, escaped
  // XML.
  auto wrap = [](const std::string& name, const std::string& inner) {
    return "<" + name + "Response><" + name + "Result>" + inner + "</" + name +
           "Result><ResponseMetadata><RequestId>id-" + name + "</RequestId></ResponseMetadata></" + name + "Response>";
  };

  const AssumeRoleWithSAMLResult saml(Reply(wrap(
      "AssumeRoleWithSAML", creds + user +
                                "<PackedPolicySize>abc</PackedPolicySize><Subject>sub</Subject>"
                                "<SubjectType>persistent</SubjectType><Issuer>iss</Issuer><Audience>aud</Audience>"
                                "<NameQualifier>nq</NameQualifier><SourceIdentity>si</SourceIdentity>")));
  EXPECT_EQ("T", saml.GetCredentials().GetSessionToken());
  EXPECT_EQ("I", saml.GetAssumedRoleUser().GetAssumedRoleId());
  // The text "abc" is not a number and reads as zero, with no error raised. A caller cannot tell
  // this from a real zero.
  EXPECT_EQ(0, saml.GetPackedPolicySize());
  // Joining the fields with a separator checks them all in one comparison and shows at once if two
  // were swapped.
  EXPECT_EQ("sub|persistent|iss|aud|nq|si", saml.GetSubject() + "|" + saml.GetSubjectType() + "|" + saml.GetIssuer() +
                                                "|" + saml.GetAudience() + "|" + saml.GetNameQualifier() + "|" +
                                                saml.GetSourceIdentity());
  EXPECT_EQ("id-AssumeRoleWithSAML", saml.GetResponseMetadata().GetRequestId());

  const AssumeRoleWithWebIdentityResult web(Reply(wrap(
      "AssumeRoleWithWebIdentity", creds + "<SubjectFromWebIdentityToken>swi</SubjectFromWebIdentityToken>" + user +
                                       "<PackedPolicySize>-3</PackedPolicySize><Provider>p</Provider>"
                                       "<Audience>a</Audience><SourceIdentity>s</SourceIdentity>")));
  EXPECT_EQ("K", web.GetCredentials().GetAccessKeyId());
  // The user element follows the subject here, so members are found by name and not by position.
  // The size of -3 passes through without a range check.
  EXPECT_EQ("swi|Q|-3|p|a|s", web.GetSubjectFromWebIdentityToken() + "|" + web.GetAssumedRoleUser().GetQrn() + "|" +
                                  std::to_string(web.GetPackedPolicySize()) + "|" + web.GetProvider() + "|" +
                                  web.GetAudience() + "|" + web.GetSourceIdentity());

  const DecodeAuthorizationMessageResult decoded(
      Reply(wrap("DecodeAuthorizationMessage", "<DecodedMessage>{&quot;allowed&quot;:false}</DecodedMessage>")));
  // The &quot; entities come back as plain quotes, giving JSON that can be parsed directly.
  EXPECT_EQ("{\"allowed\":false}", decoded.GetDecodedMessage());

  const GetAccessKeyInfoResult keyInfo(Reply(wrap("GetAccessKeyInfo", "<Account>123</Account>")));
  EXPECT_EQ("123", keyInfo.GetAccount());

  const GetCallerIdentityResult caller(
      Reply(wrap("GetCallerIdentity", "<UserId>u</UserId><Account>1</Account><Qrn>q</Qrn><qrn>lower</qrn>")));
  // The extra lower-case qrn element must not replace the value of Qrn.
  EXPECT_EQ("u|1|q", caller.GetUserId() + "|" + caller.GetAccount() + "|" + caller.GetQrn());

  const GetFederationTokenResult federation(Reply(wrap(
      "GetFederationToken",
      creds + "<FederatedUser><FederatedUserId>f</FederatedUserId><Qrn>fq</Qrn></FederatedUser>"
              "<PackedPolicySize>2147483647</PackedPolicySize>")));
  EXPECT_EQ("S", federation.GetCredentials().GetSecretAccessKey());
  EXPECT_EQ("f|fq", federation.GetFederatedUser().GetFederatedUserId() + "|" + federation.GetFederatedUser().GetQrn());
  // The largest 32-bit signed value, read without overflow or clipping.
  EXPECT_EQ(2147483647, federation.GetPackedPolicySize());

  const GetSessionTokenResult session(Reply(wrap("GetSessionToken", creds)));
  // Parsing the date and formatting it again has to return the same text.
  EXPECT_EQ("2030-05-06T07:08:09Z", session.GetCredentials().GetExpiration().ToGmtString(
                                        Zyl::Utils::DateFormat::ISO_8601));
  EXPECT_EQ("id-GetSessionToken", session.GetResponseMetadata().GetRequestId());
}

}  // namespace

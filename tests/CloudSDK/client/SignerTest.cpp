// Signers, the signer provider and version-4 signing, each signature checked
// against tests/peers/cloud/sigv4.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "CapturingLog.h"
#include "TestEnv.h"
#include "core/Api.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthSignerProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/StringUtils.h"

namespace {

using Zyl::Auth::SimpleZYLCredentialsProvider;
using Zyl::Client::ZYLAuthV4Signer;
using Zyl::Http::HttpMethod;
using Zyl::Http::Standard::StandardHttpRequest;
using Policy = ZYLAuthV4Signer::PayloadSigningPolicy;

const char kEmptyHash[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char kSecret[] = "s3cr3t/K+ey";
const char kToken[] = "tok+en/with=odd&chars";

struct Reference {
  std::string canonicalRequest, stringToSign, signature;
};

// Runs sigv4.py over a description of the request as it goes on the wire.
Reference RunSigV4(const Zyl::Utils::Json::JsonValue& desc) {
  const std::string dir = plenth_test::MakeTempDir("sigv4");
  { std::ofstream(dir + "/in.json") << desc.View().WriteCompact(); }
  const std::string cmd = "python3 " PLENTH_PEERS_DIR "/cloud/sigv4.py < " + dir + "/in.json";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  Zyl::Utils::Json::JsonValue result(out);
  if (!result.WasParseSuccessful()) return {};
  auto view = result.View();
  return {view.GetString("canonical_request"), view.GetString("string_to_sign"), view.GetString("signature")};
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); !what.empty() && at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The message of the last captured Debug line beginning with prefix.
std::string Traced(sdk_test::CapturingLogSystem& log, const std::string& prefix) {
  std::string found;
  for (const std::string& line : log.Lines()) {
    const size_t at = line.find("] " + prefix);
    if (at == std::string::npos) continue;
    found = line.substr(at + 2 + prefix.size());
    if (!found.empty() && found.back() == '\n') found.pop_back();
  }
  return found;
}

class V4Signing : public ::testing::Test {
 protected:
  void SetUp() override { Zyl::InitAPI(options); }
  void TearDown() override { Zyl::ShutdownAPI(options); }

  Zyl::SDKOptions options;
  std::shared_ptr<ZYLAuthV4Signer> MakeSigner(Policy policy = Policy::AsRequested, bool doubleEncode = true,
                                              const std::string& token = "", const std::string& secret = kSecret) {
    auto creds = std::make_shared<SimpleZYLCredentialsProvider>(Zyl::Auth::ZYLCredentials("AKIDEXAMPLE", secret, token));
    return std::make_shared<ZYLAuthV4Signer>(creds, "svc", "test-region-1", policy, doubleEncode);
  }

  // Compares what the signer traced and put on the request with sigv4.py's
  // result for the request as sent.
  void ExpectMatchesReference(StandardHttpRequest& request, const std::string& service, bool doubleEncode,
                              const std::string& token = "") {
    const std::string auth = request.GetHeaderValue("authorization");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(auth, m,
                                 std::regex("ZYL4-HMAC-SHA256 Credential=AKIDEXAMPLE/(\\d{8})/test-region-1/" + service +
                                            "/zyl4_request, SignedHeaders=([a-z0-9;-]*), Signature=([0-9a-f]{64})")))
        << auth;
    Zyl::Utils::Json::JsonValue headers;
    for (const auto& h : request.GetHeaders()) headers.WithString(h.first, h.second);
    Zyl::Utils::Json::JsonValue desc;
    const std::string& query = request.GetUri().GetQueryString();
    desc.WithString("method", Zyl::Http::HttpMethodMapper::GetNameForHttpMethod(request.GetMethod()))
        .WithString("path", request.GetUri().GetURLEncodedPathRFC3986())
        .WithString("query", query.empty() ? "" : query.substr(1))
        .WithObject("headers", headers)
        .WithString("signed_headers", m[2].str())
        .WithString("payload_hash", request.GetHeaderValue("x-vrz-content-sha256"))
        .WithString("secret", kSecret)
        .WithString("date", request.GetHeaderValue("x-vrz-date"))
        .WithString("region", "test-region-1")
        .WithString("service", service)
        .WithBool("double_encode", doubleEncode);
    const Reference ref = RunSigV4(desc);
    ASSERT_FALSE(ref.signature.empty());
    EXPECT_EQ(Replace(ref.canonicalRequest, token, "*****"), Traced(*capture.log, "Canonical Request String: "));
    EXPECT_EQ(ref.stringToSign, Traced(*capture.log, "Final String to sign: "));
    EXPECT_EQ(ref.signature, m[3].str());
    EXPECT_EQ(ref.signature, Zyl::Client::GetAuthorizationHeader(request));
  }

  std::string CanonicalLine(int index) {
    std::istringstream in(Traced(*capture.log, "Canonical Request String: "));
    std::string line;
    for (int i = 0; i <= index && std::getline(in, line);) ++i;
    return line;
  }

  sdk_test::ScopedCapture capture{Zyl::Utils::Logging::LogLevel::Debug};
};

std::shared_ptr<std::iostream> Body(const std::string& text) {
  auto body = std::make_shared<std::stringstream>();
  *body << text;
  return body;
}

TEST_F(V4Signing, EmptySecretLeavesRequestUntouched) {
  auto signer = MakeSigner(Policy::Always, true, "", "");
  StandardHttpRequest request("https://svc.example/a?x=1", HttpMethod::GET);
  const auto before = request.GetHeaders();
  EXPECT_TRUE(signer->SignRequest(request));
  EXPECT_EQ(before, request.GetHeaders());
  EXPECT_TRUE(signer->PresignRequest(request, 60));
  EXPECT_EQ("?x=1", request.GetUri().GetQueryString());
}

struct HeaderCase {
  const char* name;
  const char* uri;
  Policy policy;
  bool signBody;
  bool doubleEncode;
  const char* body;    // null: no body stream
  const char* token;   // empty: none
  const char* expectPayload;  // null: SHA-256 of the body
  const char* expectPath;
  const char* expectQueryLine;
  const char* expectSentQuery;
  const char* setPath = nullptr;  // a decoded path set after parsing
};

const HeaderCase kHeaderCases[] = {
    {"UnsignedPayloadOnHttps", "https://svc.example/p", Policy::AsRequested, false, true, "{\"a\":1}", "",
     "UNSIGNED-PAYLOAD", "/p", "", ""},
    {"BodyHashedOnHttp", "http://svc.example/p", Policy::AsRequested, false, true, "{\"a\":1}", "", nullptr, "/p",
     "", ""},
    {"AlwaysWithoutBody", "https://svc.example/", Policy::Always, false, true, nullptr, "", kEmptyHash, "/", "", ""},
    {"NeverOverHttps", "https://svc.example/p", Policy::Never, true, true, "x", kToken, "UNSIGNED-PAYLOAD", "/p", "",
     ""},
    {"LoneKeyAcl", "https://svc.example/b?acl", Policy::AsRequested, true, true, nullptr, "", kEmptyHash, "/b",
     "acl=", "?acl"},
    {"SortedQuery", "https://svc.example/b?b=2&a=1&a=0", Policy::AsRequested, true, true, nullptr, kToken, kEmptyHash,
     "/b", "a=0&a=1&b=2", "?a=0&a=1&b=2"},
    {"SingleEncodedSpace", "https://svc.example", Policy::AsRequested, true, false, nullptr, "", kEmptyHash,
     "/a%20b", "", "", "/a b"},
    {"DoubleEncodedSpace", "https://svc.example", Policy::AsRequested, true, true, nullptr, "", kEmptyHash,
     "/a%2520b", "", "", "/a b"},
    {"DollarSingle", "https://svc.example/a$b", Policy::AsRequested, true, false, nullptr, "", kEmptyHash, "/a%24b",
     "", ""},
    {"DollarDouble", "https://svc.example/a$b", Policy::AsRequested, true, true, nullptr, "", kEmptyHash, "/a%24b",
     "", ""},
    {"EmptySegmentsDropped", "https://svc.example//x//", Policy::AsRequested, true, true, nullptr, "", kEmptyHash,
     "/x/", "", ""},
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class V4HeaderSigning : public V4Signing, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(V4HeaderSigning, MatchesReference) {
  const HeaderCase& c = GetParam();
  auto signer = MakeSigner(c.policy, c.doubleEncode, c.token);
  StandardHttpRequest request(c.uri, c.body ? HttpMethod::POST : HttpMethod::GET);
  if (c.setPath) request.GetUri().SetPath(c.setPath);
  request.SetHeaderValue("user-agent", "test-agent/1.0");
  request.SetHeaderValue("x-vrzn-trace-id", "Root=1");
  request.SetHeaderValue("x-folded", "one  two\n   three\tfour    five");
  if (c.body) request.AddContentBody(Body(c.body));
  ASSERT_TRUE(signer->SignRequest(request, nullptr, nullptr, c.signBody));

  const std::string payload = request.GetHeaderValue("x-vrz-content-sha256");
  if (c.expectPayload) {
    EXPECT_EQ(c.expectPayload, payload);
  } else {
    EXPECT_EQ(Zyl::Utils::HashingUtils::HexEncode(Zyl::Utils::HashingUtils::CalculateSHA256(c.body)), payload);
  }
  EXPECT_EQ(c.expectPath, CanonicalLine(1));
  EXPECT_EQ(c.expectQueryLine, CanonicalLine(2));
  EXPECT_EQ(c.expectSentQuery, request.GetUri().GetQueryString());
  EXPECT_NE(std::string::npos, Traced(*capture.log, "Canonical Header String: ").find("x-folded:one two three\tfour five\n"));
  const std::string authorization = request.GetHeaderValue("authorization");
  EXPECT_EQ(std::string::npos, authorization.find("user-agent"));
  EXPECT_EQ(std::string::npos, authorization.find("x-vrzn-trace-id"));
  std::string expectSigned = "host;x-folded;x-vrz-content-sha256;x-vrz-date";
  if (*c.token) expectSigned += ";x-vrz-security-token";
  EXPECT_NE(std::string::npos, authorization.find("SignedHeaders=" + expectSigned + ","));
  if (*c.token) {
    EXPECT_EQ(c.token, request.GetHeaderValue("x-vrz-security-token"));
  }
  if (c.body) {
    std::string rest((std::istreambuf_iterator<char>(*request.GetContentBody())), std::istreambuf_iterator<char>());
    EXPECT_EQ(c.body, rest) << "the body is rewound for sending";
  }
  ExpectMatchesReference(request, "svc", c.doubleEncode, c.token);
  for (const std::string& line : capture.log->Lines()) {
    EXPECT_EQ(std::string::npos, line.find(kSecret)) << line;
    if (*c.token) {
      EXPECT_EQ(std::string::npos, line.find(c.token)) << line;
      EXPECT_EQ(std::string::npos, line.find(Zyl::Utils::StringUtils::URLEncode(c.token))) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, V4HeaderSigning, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

}  // namespace

namespace {

struct PresignCase {
  const char* name;
  const char* service;
  const char* token;
  const char* expectPayload;
};

void PrintTo(const PresignCase& c, std::ostream* os) { *os << c.name; }

class V4Presigning : public V4Signing, public ::testing::WithParamInterface<PresignCase> {};

TEST_P(V4Presigning, MatchesReference) {
  const PresignCase& c = GetParam();
  auto creds = std::make_shared<SimpleZYLCredentialsProvider>(Zyl::Auth::ZYLCredentials("AKIDEXAMPLE", kSecret, c.token));
  ZYLAuthV4Signer signer(creds, "svc", "test-region-1");
  StandardHttpRequest request("https://svc.example/obj?b=2&Action=Get", HttpMethod::GET);
  request.AddContentBody(Body("ignored body"));
  ASSERT_TRUE(signer.PresignRequest(request, "test-region-1", c.service, 900));
  EXPECT_EQ(c.expectPayload, CanonicalLine(6));  // after the "host" line, the empty line and the list
  const std::string query = request.GetUri().GetQueryString();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(query, m, std::regex("&X-Vrz-Signature=([0-9a-f]{64})$"))) << query;
  EXPECT_NE(std::string::npos, query.find("X-Vrz-Credential=AKIDEXAMPLE%2F"));
  EXPECT_EQ(0u, query.find("?Action=Get&X-Vrz-Algorithm=")) << "upper-case names sort first";
  EXPECT_FALSE(request.HasHeader("authorization"));

  // The query without the signature is what was signed.
  const std::string signedQuery = query.substr(1, query.size() - 1 - m[0].length());
  std::string date = std::regex_search(query, m, std::regex("X-Vrz-Date=(\\d{8}T\\d{6}Z)")) ? m[1].str() : "";
  Zyl::Utils::Json::JsonValue headers;
  headers.WithString("host", "svc.example");
  Zyl::Utils::Json::JsonValue desc;
  desc.WithString("method", "GET").WithString("path", "/obj").WithString("query", signedQuery)
      .WithObject("headers", headers).WithString("signed_headers", "host").WithString("payload_hash", c.expectPayload)
      .WithString("secret", kSecret).WithString("date", date).WithString("region", "test-region-1")
      .WithString("service", c.service);
  const Reference ref = RunSigV4(desc);
  EXPECT_EQ(Replace(ref.canonicalRequest, Zyl::Utils::StringUtils::URLEncode(c.token), "*****"),
            Traced(*capture.log, "Canonical Request String: "));
  std::regex_search(query, m, std::regex("&X-Vrz-Signature=([0-9a-f]{64})$"));
  EXPECT_EQ(ref.signature, m[1].str());
  for (const std::string& line : capture.log->Lines()) {
    EXPECT_EQ(std::string::npos, line.find(kSecret)) << line;
    if (*c.token) {
      EXPECT_EQ(std::string::npos, line.find(Zyl::Utils::StringUtils::URLEncode(c.token))) << line;
    }
  }
}

const PresignCase kPresignCases[] = {
    {"VeskUnsignedPayload", "vesk", "", "UNSIGNED-PAYLOAD"},
    {"OtherServiceEmptyHash", "svc", kToken, kEmptyHash},
};

INSTANTIATE_TEST_SUITE_P(Cases, V4Presigning, ::testing::ValuesIn(kPresignCases),
                         [](const ::testing::TestParamInfo<PresignCase>& info) { return info.param.name; });

TEST_F(V4Signing, AuthorizationHeaderNeedsA64CharacterSignature) {
  StandardHttpRequest request("https://svc.example/", HttpMethod::GET);
  const std::string prefix = "ZYL4-HMAC-SHA256 Credential=A/20260101/r/s/zyl4_request, SignedHeaders=host, Signature=";
  request.SetHeaderValue("authorization", prefix + std::string(64, 'a'));
  EXPECT_EQ(std::string(64, 'a'), Zyl::Client::GetAuthorizationHeader(request));
  request.SetHeaderValue("authorization", prefix + std::string(63, 'a'));
  EXPECT_EQ("", Zyl::Client::GetAuthorizationHeader(request));
  EXPECT_EQ(1u, capture.log->CountTagged("ZYLClient", "Failed to extract signature from authorization header."));
}

TEST_F(V4Signing, ClockSkewMovesTheSigningDate) {
  for (int64_t skew : {300000, -300000}) {
    auto signer = MakeSigner();
    signer->SetClockSkew(std::chrono::milliseconds(skew));
    EXPECT_EQ(skew, signer->GetClockSkewOffset().count());
    StandardHttpRequest request("https://svc.example/", HttpMethod::GET);
    const int64_t before = Zyl::Utils::DateTime::CurrentTimeMillis() / 1000 * 1000;
    ASSERT_TRUE(signer->SignRequest(request));
    const int64_t after = Zyl::Utils::DateTime::CurrentTimeMillis();
    const Zyl::Utils::DateTime signedAt(request.GetHeaderValue("x-vrz-date"), Zyl::Utils::DateFormat::ISO_8601Basic);
    EXPECT_GE(signedAt.Millis(), before + skew);
    EXPECT_LE(signedAt.Millis(), after + skew);
    ExpectMatchesReference(request, "svc", true);
  }
}

TEST_F(V4Signing, ProviderFindsSignersByExactName) {
  Zyl::Auth::DefaultAuthSignerProvider empty(nullptr);
  EXPECT_STREQ("NullSigner", empty.GetSigner("NullSigner")->GetName());
  EXPECT_EQ(nullptr, empty.GetSigner("SignatureV4"));
  EXPECT_EQ(1u, capture.log->CountTagged("AuthSignerProvider",
                                         "Request's signer: 'SignatureV4' is not found in the signer's map."));
  std::shared_ptr<Zyl::Client::ZYLAuthSigner> v4 = MakeSigner();
  Zyl::Auth::DefaultAuthSignerProvider provider(v4);
  EXPECT_EQ(v4, provider.GetSigner("SignatureV4"));
  EXPECT_EQ(nullptr, provider.GetSigner("signaturev4"));
  std::shared_ptr<Zyl::Client::ZYLAuthSigner> second = MakeSigner();
  provider.AddSigner(second);
  EXPECT_EQ(v4, provider.GetSigner("SignatureV4")) << "the first signer of a name wins";
}

TEST_F(V4Signing, NullSignerSignsNothingAndCannotPresign) {
  Zyl::Client::ZYLNullSigner signer;
  StandardHttpRequest request("https://svc.example/?a=1", HttpMethod::GET);
  const auto before = request.GetHeaders();
  EXPECT_TRUE(signer.SignRequest(request));
  EXPECT_TRUE(signer.SignRequest(request, "r", "s", true));
  EXPECT_EQ(before, request.GetHeaders());
  EXPECT_FALSE(signer.PresignRequest(request, 60));
  EXPECT_FALSE(signer.PresignRequest(request, "r", "s", 60));
  EXPECT_EQ("?a=1", request.GetUri().GetQueryString());
}

}  // namespace

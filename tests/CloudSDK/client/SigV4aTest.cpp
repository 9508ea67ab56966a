// The elliptic-curve variant of the version-4 signer: what it hands to the
// runtime's request signer and what it copies back, through a runtime that
// records the hand-over and answers as each test says.
#include <gtest/gtest.h>

#include <sstream>

#include "CapturingLog.h"
#include "core/Api.h"
#include "core/RuntimeServices.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/http/standard/StandardHttpRequest.h"

namespace {

using Zyl::RuntimeSignatureType;
using Zyl::Client::ZYLAuthV4Signer;
using Zyl::Http::HttpMethod;
using Zyl::Http::Standard::StandardHttpRequest;

// Expected body value for the table rows that send no body and do not get the unsigned marker.
const char kEmptyHash[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char kSecret[] = "v4a/secret+key";
const char kToken[] = "v4a-session-token";

// The record that really sits behind the opaque request pointer the signer passes around. It
// shares the body stream instead of copying it, so a test can compare stream pointers.
struct RuntimeRequest {
  std::string path, method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<std::iostream> body;
};

// Plays the runtime for the signer. CreateHttpRequest stores what the signer converted,
// SignHttpRequest records the configuration and answers at once from the fields a test has set,
// and ErrorString supplies the text for a failure code. The networking factories return null
// because nothing is sent.
class SigningRuntime : public Zyl::RuntimeServices {
 public:
  Zyl::Crt::ApiHandle* CreateApiHandle(zyl_allocator*) override { return nullptr; }
  void DestroyApiHandle(Zyl::Crt::ApiHandle*) override {}
  zyl_allocator* GetRuntimeAllocator() override { return nullptr; }
  std::shared_ptr<Zyl::Crt::Io::ClientBootstrap> CreateDefaultClientBootstrap(zyl_allocator*, uint16_t, size_t,
                                                                              size_t) override {
    return nullptr;
  }
  std::shared_ptr<Zyl::Crt::Io::TlsConnectionOptions> CreateDefaultTlsConnectionOptions(zyl_allocator*) override {
    return nullptr;
  }
  std::shared_ptr<Zyl::Crt::Http::HttpRequest> CreateHttpRequest(
      zyl_allocator*, const std::shared_ptr<std::iostream>& body,
      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
      const std::string& method) override {
    converted = std::make_shared<RuntimeRequest>(RuntimeRequest{path, method, headers, body});
    // The cast pointer is never used as a real HttpRequest, only cast back in SignHttpRequest. The
    // aliasing constructor gives it shared ownership of the record, so the record lives as long as
    // either pointer does.
    auto* opaque = reinterpret_cast<Zyl::Crt::Http::HttpRequest*>(converted.get());
    return std::shared_ptr<Zyl::Crt::Http::HttpRequest>(converted, opaque);
  }
  bool SignHttpRequest(const std::shared_ptr<Zyl::Crt::Http::HttpRequest>& request,
                       const Zyl::RuntimeSigningConfig& cfg, const Zyl::RuntimeSigningCallback& onComplete) override {
    // Counted before any early return, so a refused start still counts as a call that reached the
    // runtime.
    ++signCalls;
    config = cfg;
    // Compares addresses: true only when the signer hands over the very object made by the latest
    // CreateHttpRequest call.
    handedConverted = reinterpret_cast<RuntimeRequest*>(request.get()) == converted.get();
    // The predicate is asked here, while the signer's call is still running, and only the answers
    // are kept. Tests then need neither the predicate nor its user data afterwards.
    for (const char* name : {"User-Agent", "x-vrzn-trace-id", "host", "X-Vrz-Date"}) {
      signs[name] = cfg.shouldSignHeader(name, cfg.shouldSignHeaderUserData);
    }
    // Two kinds of failure are kept apart. A refused start returns false and never calls back,
    // while an error code returns true and arrives through the callback.
    if (!start) return false;
    // Runs on the calling thread before this method returns, so a test can check the outcome as
    // soon as the signer is back.
    onComplete(reply, errorCode);
    return true;
  }
  std::string ErrorString(int code) override { return "runtime text " + std::to_string(code); }

  // The first three fields are set by a test before signing, and the rest are filled in during the
  // call. Left alone, they describe a successful signing with an empty reply.
  bool start = true;
  int errorCode = 0;
  Zyl::RuntimeSignedRequest reply;
  int signCalls = 0;
  Zyl::RuntimeSigningConfig config;
  std::shared_ptr<RuntimeRequest> converted;
  bool handedConverted = false;
  std::map<std::string, bool> signs;
};

class SigV4a : public ::testing::Test {
 protected:
  // The services are registered before InitAPI, and TearDown undoes the steps in reverse. The
  // runtime is a member of the fixture, so the pointer has to be cleared before the fixture is
  // destroyed.
  void SetUp() override {
    Zyl::SetRuntimeServices(&runtime);
    Zyl::InitAPI(options);
  }
  void TearDown() override {
    Zyl::ShutdownAPI(options);
    Zyl::SetRuntimeServices(nullptr);
  }
  // An empty secret gives the anonymous case, although the access key and token stay filled in.
  // The doubleEncode flag should come out unchanged as useDoubleUriEncode.
  std::shared_ptr<ZYLAuthV4Signer> Signer(const std::string& secret = kSecret, bool doubleEncode = false) {
    auto creds = std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
        Zyl::Auth::ZYLCredentials("AKIDV4A", secret, kToken));
    return std::make_shared<ZYLAuthV4Signer>(creds, "svc", "test-region-1",
                                             ZYLAuthV4Signer::PayloadSigningPolicy::AsRequested, doubleEncode,
                                             Zyl::Auth::ZYLSigningAlgorithm::AsymmetricSignatureV4);
  }

  SigningRuntime runtime;
  Zyl::SDKOptions options;
  // Captures from Debug level up, so the search for leaked secrets also covers the signer's debug
  // messages.
  sdk_test::ScopedCapture capture{Zyl::Utils::Logging::LogLevel::Debug};
};

std::shared_ptr<std::iostream> Body(const std::string& text) {
  auto body = std::make_shared<std::stringstream>();
  *body << text;
  return body;
}

struct HandOverCase {
  const char* name;
  const char* uri;
  bool presign;
  const char* service;  // presigning only
  bool signBody;
  bool withBody;
  const char* expectBodyValue;
  // Compared with the configuration's signedBodyHeader: 1 in the header-signing rows, 0 in the
  // presigning rows.
  int expectBodyHeader;
};

// Signing a body over plain http expects the same value as https with signBody set, although the
// http row leaves the flag false. Https without the flag expects the unsigned marker. The two
// presign rows differ in both service name and body.
const HandOverCase kCases[] = {
    {"HttpWithBody", "http://svc.example/p", false, nullptr, false, true, "", 1},
    {"HttpWithoutBody", "http://svc.example/p", false, nullptr, false, false, kEmptyHash, 1},
    {"HttpsUnsignedPayload", "https://svc.example/p", false, nullptr, false, true, "UNSIGNED-PAYLOAD", 1},
    {"HttpsSignedBody", "https://svc.example/p", false, nullptr, true, true, "", 1},
    {"PresignVesk", "https://svc.example/obj?b=1", true, "vesk", false, true, "UNSIGNED-PAYLOAD", 0},
    {"PresignOther", "https://svc.example/obj?b=1", true, "other", false, false, kEmptyHash, 0},
};

// GoogleTest picks this up by argument-dependent lookup and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class SigV4aHandOver : public SigV4a, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(SigV4aHandOver, ConfigurationAndCopyBack) {
  const HandOverCase& c = GetParam();
  // Tying double encoding to presign runs the flag through both values, which the
  // useDoubleUriEncode check relies on.
  auto signer = Signer(kSecret, c.presign);
  // Five minutes, far longer than the call takes, so a signing time read from the unskewed clock
  // would fail the lower bound below.
  signer->SetClockSkew(std::chrono::milliseconds(300000));
  StandardHttpRequest request(c.uri, c.withBody ? HttpMethod::POST : HttpMethod::GET);
  request.SetHeaderValue("user-agent", "agent/1");
  if (c.withBody) request.AddContentBody(Body("{\"a\":1}"));
  if (c.presign) {
    runtime.reply.path = "https://svc.example/obj?X-Vrz-Algorithm=ZYL4-ECDSA-P256-SHA256&b=1&X-Vrz-Signature=3045";
  } else {
    // The mixed-case names and the padded Authorization value are deliberate input: the checks
    // below look the headers up in lower case and expect the surrounding spaces to be gone.
    runtime.reply.headers = {{"X-Vrz-Date", "20260102T030405Z"}, {"Authorization", "  ZYL4-ECDSA-P256-SHA256 x  "},
                             {"X-Vrz-Region-Set", "test-region-1"}};
  }
  // Clock readings on both sides of the call bracket the signing time, so the test needs no fixed
  // clock.
  const int64_t before = Zyl::Utils::DateTime::Now().Millis();
  ASSERT_TRUE(c.presign ? signer->PresignRequest(request, "test-region-1", c.service, 900)
                        : signer->SignRequest(request, nullptr, nullptr, c.signBody));
  const int64_t after = Zyl::Utils::DateTime::Now().Millis();

  ASSERT_EQ(1, runtime.signCalls);
  const Zyl::RuntimeSigningConfig& cfg = runtime.config;
  EXPECT_EQ(1, cfg.signingAlgorithm);
  EXPECT_EQ(c.presign ? RuntimeSignatureType::HttpRequestViaQueryParams : RuntimeSignatureType::HttpRequestViaHeaders,
            cfg.signatureType);
  EXPECT_EQ("test-region-1", cfg.region);
  EXPECT_EQ(c.presign ? c.service : "svc", cfg.service);
  EXPECT_GE(cfg.signingTimeMs, before + 300000) << "the signer's clock, skew included";
  EXPECT_LE(cfg.signingTimeMs, after + 300000);
  EXPECT_EQ(c.presign, cfg.useDoubleUriEncode);
  EXPECT_TRUE(cfg.shouldNormalizeUriPath);
  EXPECT_FALSE(cfg.omitSessionToken);
  EXPECT_FALSE(runtime.signs["User-Agent"]);
  EXPECT_FALSE(runtime.signs["x-vrzn-trace-id"]);
  EXPECT_TRUE(runtime.signs["host"]);
  EXPECT_TRUE(runtime.signs["X-Vrz-Date"]);
  EXPECT_EQ(c.expectBodyValue, cfg.signedBodyValue);
  EXPECT_EQ(c.expectBodyHeader, cfg.signedBodyHeader);
  EXPECT_EQ(c.presign ? 900u : 0u, cfg.expirationInSeconds);
  EXPECT_EQ("AKIDV4A", cfg.accessKeyId);
  EXPECT_EQ(kSecret, cfg.secretKey);
  EXPECT_EQ(kToken, cfg.sessionToken);

  ASSERT_TRUE(runtime.handedConverted) << "the request made by ToCrtHttpRequest is signed";
  EXPECT_EQ(c.withBody ? "POST" : "GET", runtime.converted->method);
  // Compares pointers, so the converted request must share the caller's stream, not a copy of it.
  EXPECT_EQ(request.GetContentBody(), runtime.converted->body);
  // Header signing records the signing key and region before handing over; presigning hands over first.
  EXPECT_EQ(c.presign ? "" : "AKIDV4A", request.GetSigningAccessKey());
  if (c.presign) {
    EXPECT_EQ("https://svc.example/obj?b=1", runtime.converted->path);
    // The query is taken whole from the reply's path and not merged into the old one, which is why
    // b=1 appears once.
    EXPECT_EQ("?X-Vrz-Algorithm=ZYL4-ECDSA-P256-SHA256&b=1&X-Vrz-Signature=3045", request.GetUri().GetQueryString());
    EXPECT_FALSE(request.HasHeader("authorization"));
  } else {
    EXPECT_EQ("20260102T030405Z", request.GetHeaderValue("x-vrz-date"));
    EXPECT_EQ("ZYL4-ECDSA-P256-SHA256 x", request.GetHeaderValue("authorization"));
    EXPECT_EQ("test-region-1", request.GetHeaderValue("x-vrz-region-set"));
    EXPECT_EQ("agent/1", request.GetHeaderValue("user-agent"));
  }
  for (const std::string& line : capture.log->Lines()) {
    EXPECT_EQ(std::string::npos, line.find(kSecret)) << line;
    EXPECT_EQ(std::string::npos, line.find(kToken)) << line;
  }
}

// The row name becomes the test's suffix, as in ConfigurationAndCopyBack/HttpWithBody. GoogleTest
// requires such names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SigV4aHandOver, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) { return info.param.name; });

// Failures leave the request exactly as it was.
TEST_F(SigV4a, FailuresChangeNothing) {
  auto signer = Signer();
  auto fresh = [] {
    auto r = std::make_shared<StandardHttpRequest>("https://svc.example/p?q=1", HttpMethod::GET);
    r->SetHeaderValue("x-keep", "1");
    return r;
  };
  // The reply stays filled in throughout the failures, so copying anything back before checking
  // the result would show up in the request.
  runtime.reply.headers = {{"authorization", "must not appear"}};
  runtime.reply.path = "https://svc.example/p?X-Vrz-Signature=bad";

  // The runtime reports an error code.
  runtime.errorCode = 7;
  for (bool presign : {false, true}) {
    auto request = fresh();
    const auto headers = request->GetHeaders();
    EXPECT_FALSE(presign ? signer->PresignRequest(*request, 60) : signer->SignRequest(*request));
    EXPECT_EQ(headers, request->GetHeaders());
    EXPECT_EQ("?q=1", request->GetUri().GetQueryString());
  }
  // One message for each pass of the loop, made of the signer's prefix and the text ErrorString
  // returns for code 7.
  EXPECT_EQ(2u, capture.log->CountTagged("ZYLAuthSymmetricV4Signer",
                                         "Encountered internal error during signing process with ZYL signature "
                                         "version 4 (Asymmetric):runtime text 7"));

  // The runtime cannot start signing.
  runtime.errorCode = 0;
  runtime.start = false;
  auto refused = fresh();
  // Reused for the requests further down, which is valid because fresh() builds the same headers
  // each time.
  const auto before = refused->GetHeaders();
  EXPECT_FALSE(signer->SignRequest(*refused));
  EXPECT_EQ(before, refused->GetHeaders());

  // A signature type other than headers or query parameters never reaches the runtime.
  runtime.start = true;
  const int calls = runtime.signCalls;
  // Neither number is one of the two accepted types. The inner method is called directly because
  // SignRequest and PresignRequest take no signature type from the caller.
  for (int type : {2, -1}) {
    auto request = fresh();
    EXPECT_FALSE(signer->SignRequestWithSigV4a(*request, "r", "s", true, 0, static_cast<RuntimeSignatureType>(type)));
    EXPECT_EQ(before, request->GetHeaders());
    EXPECT_EQ("?q=1", request->GetUri().GetQueryString());
  }
  EXPECT_EQ(calls, runtime.signCalls);
  EXPECT_EQ(2u, capture.log->CountTagged("ZYLAuthSymmetricV4Signer",
                                         "The signature type should be either \"HttpRequestViaHeaders\" or "
                                         "\"HttpRequestViaQueryParams\""));

  // Empty credentials: anonymous, nothing handed over.
  auto anonymous = Signer("");
  auto request = fresh();
  // Anonymous signing counts as success, so both calls return true while the runtime's call count
  // stays where it was.
  EXPECT_TRUE(anonymous->SignRequest(*request));
  EXPECT_TRUE(anonymous->PresignRequest(*request, 60));
  EXPECT_EQ(calls, runtime.signCalls);
  EXPECT_EQ("?q=1", request->GetUri().GetQueryString());
}

// A plain TEST without the fixture, so no runtime services are registered here. It depends on the
// other tests resetting the pointer to null when they finish.
TEST(SigV4aWithoutRuntime, SigningFails) {
  Zyl::SDKOptions options;
  Zyl::InitAPI(options);
  {
    sdk_test::ScopedCapture capture{Zyl::Utils::Logging::LogLevel::Error};
    auto creds = std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
        Zyl::Auth::ZYLCredentials("AKIDV4A", kSecret, ""));
    ZYLAuthV4Signer signer(creds, "svc", "r", ZYLAuthV4Signer::PayloadSigningPolicy::AsRequested, true,
                           Zyl::Auth::ZYLSigningAlgorithm::AsymmetricSignatureV4);
    StandardHttpRequest request("https://svc.example/", HttpMethod::GET);
    const auto before = request.GetHeaders();
    EXPECT_FALSE(signer.SignRequest(request));
    EXPECT_EQ(before, request.GetHeaders());
    // Signing could not start: the signer itself logs nothing.
    EXPECT_EQ(0u, capture.log->CountTagged("ZYLAuthSymmetricV4Signer", ""));
  }
  Zyl::ShutdownAPI(options);
}

}  // namespace

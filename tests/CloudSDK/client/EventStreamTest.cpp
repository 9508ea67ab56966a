// Event-stream signing: the opening request checked with sigv4.py, the
// chained message signatures with eventstream_sig.py, the signing-key cache,
// the full signer provider and the event-stream calls of the client base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

#include "CapturingLog.h"
#include "PeerScript.h"
#include "SdkFixture.h"
#include "TestEnv.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthEventStreamV4Signer.h"
#include "core/auth/signer/ZYLAuthSignerProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/ZYLClient.h"
#include "core/client/ZYLErrorMarshaller.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/event/EventMessage.h"
#include "core/utils/stream/ResponseStream.h"

namespace {

using Zyl::Client::ZYLAuthEventStreamV4Signer;
using Zyl::Http::HttpMethod;
using Zyl::Http::Standard::StandardHttpRequest;
using Zyl::Utils::Event::EventHeaderValue;
using Zyl::Utils::Event::Message;
using Zyl::Utils::Json::JsonValue;

const char kKeyId[] = "AKIDSTREAM";
const char kSecret[] = "stream/secret+key";
const char kToken[] = "stream-session-token";
const char kMarker[] = "STREAMING-ZYL4-HMAC-SHA256-EVENTS";
const int64_t kJan2 = 1767322245123;  // 2026-01-02T02:50:45.123Z
const int64_t kDay = 86400000;

JsonValue RunPeer(const std::string& script, const JsonValue& desc) { return sdk_test::RunPeerScript(script, desc); }

// The message of the last captured line beginning with prefix.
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

// A signer with a settable clock that counts its key derivations.
class ClockedSigner : public ZYLAuthEventStreamV4Signer {
 public:
  explicit ClockedSigner(const std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider>& creds)
      : ZYLAuthEventStreamV4Signer(creds, "svc", "test-region-1") {}
  Zyl::Utils::DateTime GetSigningTimestamp() const override { return Zyl::Utils::DateTime(nowMs); }

  int64_t nowMs = kJan2;
  mutable int derivations = 0;

 protected:
  Zyl::Utils::ByteBuffer ComputeHash(const std::string& secretKey, const std::string& simpleDate,
                                     const std::string& region, const std::string& serviceName) const override {
    ++derivations;
    return ZYLAuthEventStreamV4Signer::ComputeHash(secretKey, simpleDate, region, serviceName);
  }
};

std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider> Creds(const std::string& secret = kSecret,
                                                         const std::string& token = kToken) {
  return std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
      Zyl::Auth::ZYLCredentials(kKeyId, secret, token));
}

std::string Hex(const std::vector<unsigned char>& bytes) {
  return Zyl::Utils::HashingUtils::HexEncode(
      Zyl::Utils::ByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

std::string Line(const std::string& text, int index) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i <= index && std::getline(in, line);) ++i;
  return line;
}

class EventStreamSigning : public ::testing::Test {
 protected:
  void SetUp() override { Zyl::InitAPI(options); }
  void TearDown() override { Zyl::ShutdownAPI(options); }

  // Python's chain from seed over (date, payload) pairs.
  JsonValue Chain(const std::string& seed, const std::vector<std::pair<int64_t, std::string>>& messages,
                  const std::string& region = "test-region-1") {
    Zyl::Utils::Array<JsonValue> list(static_cast<uint32_t>(messages.size()));
    for (size_t i = 0; i < messages.size(); ++i) {
      const std::string& p = messages[i].second;
      list[static_cast<uint32_t>(i)]
          .WithInt64("date_ms", messages[i].first)
          .WithString("payload_hex", Hex(std::vector<unsigned char>(p.begin(), p.end())));
    }
    JsonValue desc;
    desc.WithString("secret", kSecret).WithString("region", region).WithString("service", "svc")
        .WithString("seed", seed).WithArray("messages", list);
    return RunPeer("eventstream_sig.py", desc);
  }

  Zyl::SDKOptions options;
  sdk_test::ScopedCapture capture{Zyl::Utils::Logging::LogLevel::Debug};
};

TEST_F(EventStreamSigning, EmptySecretSignsNothingAndPresigningFails) {
  ClockedSigner signer(Creds("", ""));
  StandardHttpRequest request("https://svc.example/s", HttpMethod::POST);
  const auto before = request.GetHeaders();
  EXPECT_TRUE(signer.SignRequest(request, "r", "s", true));
  EXPECT_EQ(before, request.GetHeaders());
  ClockedSigner keyed(Creds());
  EXPECT_FALSE(keyed.PresignRequest(request, 60));
  EXPECT_FALSE(keyed.PresignRequest(request, "r", 60));
  EXPECT_FALSE(keyed.PresignRequest(request, "r", "s", 60));
  EXPECT_EQ("", request.GetUri().GetQueryString());
  EXPECT_STREQ("EventStreamSignatureV4", keyed.GetName());
}

// The opening request, then two messages chained to it: one key for the date.
TEST_F(EventStreamSigning, OpeningRequestAndTwoChainedMessages) {
  ClockedSigner signer(Creds());
  StandardHttpRequest request("https://svc.example/stream?b=2&a=1", HttpMethod::POST);
  request.GetUri().SetPath("/a b");
  request.SetHeaderValue("user-agent", "agent/1");
  request.SetHeaderValue("x-vrzn-trace-id", "Root=1");
  ASSERT_TRUE(signer.SignRequest(request, false));
  EXPECT_EQ(kMarker, request.GetHeaderValue("x-vrz-content-sha256"));
  EXPECT_EQ(kToken, request.GetHeaderValue("x-vrz-security-token"));
  EXPECT_EQ("20260102T025045Z", request.GetHeaderValue("x-vrz-date"));
  EXPECT_EQ("?a=1&b=2", request.GetUri().GetQueryString());
  EXPECT_EQ(kKeyId, request.GetSigningAccessKey());
  EXPECT_EQ("test-region-1", request.GetSigningRegion());

  const std::string canonical = Traced(*capture.log, "Canonical Request String: ");
  EXPECT_EQ("/a%2520b", Line(canonical, 1)) << "the path is always encoded twice";
  EXPECT_EQ(kMarker, canonical.substr(canonical.rfind('\n') + 1));
  const std::string signedHeaders = "host;x-vrz-content-sha256;x-vrz-date;x-vrz-security-token";
  EXPECT_NE(std::string::npos, request.GetHeaderValue("authorization").find("SignedHeaders=" + signedHeaders + ","));

  JsonValue headers;
  for (const auto& h : request.GetHeaders()) headers.WithString(h.first, h.second);
  JsonValue desc;
  desc.WithString("method", "POST").WithString("path", "/a%20b").WithString("query", "a=1&b=2")
      .WithObject("headers", headers).WithString("signed_headers", signedHeaders).WithString("payload_hash", kMarker)
      .WithString("secret", kSecret).WithString("date", "20260102T025045Z").WithString("region", "test-region-1")
      .WithString("service", "svc");
  const JsonValue opening = RunPeer("sigv4.py", desc);
  ASSERT_TRUE(opening.WasParseSuccessful());
  std::string reference = opening.View().GetString("canonical_request");
  reference.replace(reference.find(kToken), sizeof(kToken) - 1, "*****");
  EXPECT_EQ(reference, canonical) << "the trace masks the token";
  const std::string seed = Zyl::Client::GetAuthorizationHeader(request);
  ASSERT_EQ(opening.View().GetString("signature"), seed);

  std::string prior = seed;
  Message first, second;
  first.WriteEventPayload("{\"event\":1}");
  ASSERT_TRUE(signer.SignEventMessage(first, prior));
  const std::string firstSignature = prior;
  const std::string firstStringToSign = Traced(*capture.log, "Final String to sign: ");
  signer.nowMs = kJan2 + 1500;
  second.WriteEventPayload(std::string("\x00\x01\xff", 3));
  ASSERT_TRUE(signer.SignEventMessage(second, prior));
  const std::string secondStringToSign = Traced(*capture.log, "Final String to sign: ");

  const JsonValue chain = Chain(seed, {{kJan2, "{\"event\":1}"}, {kJan2 + 1500, std::string("\x00\x01\xff", 3)}});
  ASSERT_TRUE(chain.WasParseSuccessful());
  const auto expected = chain.View().GetArray("messages");
  ASSERT_EQ(2u, expected.GetSize());
  EXPECT_EQ(expected[0].GetString("string_to_sign"), firstStringToSign);
  EXPECT_EQ(expected[0].GetString("signature"), firstSignature);
  EXPECT_EQ(expected[1].GetString("string_to_sign"), secondStringToSign);
  EXPECT_EQ(expected[1].GetString("signature"), prior);
  EXPECT_EQ(firstSignature, Line(secondStringToSign, 3)) << "the fourth line is the signature before";

  int index = 0;
  for (const Message* m : {&first, &second}) {
    const auto& h = m->GetEventHeaders();
    ASSERT_EQ(2u, h.size());
    EXPECT_EQ(EventHeaderValue::EventHeaderType::TIMESTAMP, h.at(":date").GetType());
    EXPECT_EQ(kJan2 + 1500 * index, h.at(":date").GetEventHeaderValueAsTimestamp());
    EXPECT_EQ(EventHeaderValue::EventHeaderType::BYTE_BUF, h.at(":chunk-signature").GetType());
    EXPECT_EQ(expected[index].GetString("signature"),
              Zyl::Utils::HashingUtils::HexEncode(h.at(":chunk-signature").GetEventHeaderValueAsBytebuf()));
    ++index;
  }
  EXPECT_EQ(1, signer.derivations) << "one key for the date";
  EXPECT_EQ(1u, capture.log->CountTagged("ZYLAuthEventStreamV4Signer", "Event chunk final signature - " + prior));
  for (const std::string& line : capture.log->Lines()) {
    EXPECT_EQ(std::string::npos, line.find(kSecret)) << line;
    EXPECT_EQ(std::string::npos, line.find(kToken)) << line;
  }
}

TEST_F(EventStreamSigning, OneKeyPerDateAndScope) {
  ClockedSigner signer(Creds());
  std::string prior(64, '0');
  Message m1, m2, m3;
  m1.WriteEventPayload("a");
  m2.WriteEventPayload("b");
  m3.WriteEventPayload("c");
  ASSERT_TRUE(signer.SignEventMessage(m1, prior));
  EXPECT_EQ(1, signer.derivations);
  signer.nowMs = kJan2 + kDay;
  ASSERT_TRUE(signer.SignEventMessage(m2, prior));
  EXPECT_EQ(2, signer.derivations) << "a new UTC date derives a new key";
  const std::string afterSecond = prior;
  signer.nowMs += 60000;
  ASSERT_TRUE(signer.SignEventMessage(m3, prior));
  EXPECT_EQ(2, signer.derivations);
  const JsonValue chain = Chain(afterSecond, {{kJan2 + kDay + 60000, "c"}});
  EXPECT_EQ(chain.View().GetArray("messages")[0].GetString("signature"), prior);

  // A request signed for another region on the same date needs that region's key.
  StandardHttpRequest request("https://svc.example/s", HttpMethod::POST);
  ASSERT_TRUE(signer.SignRequest(request, "other-region", true));
  EXPECT_EQ(3, signer.derivations);
  JsonValue headers;
  for (const auto& h : request.GetHeaders()) headers.WithString(h.first, h.second);
  JsonValue desc;
  desc.WithString("method", "POST").WithString("path", "/s").WithObject("headers", headers)
      .WithString("signed_headers", "host;x-vrz-content-sha256;x-vrz-date;x-vrz-security-token")
      .WithString("payload_hash", kMarker).WithString("secret", kSecret)
      .WithString("date", request.GetHeaderValue("x-vrz-date")).WithString("region", "other-region")
      .WithString("service", "svc");
  EXPECT_EQ(RunPeer("sigv4.py", desc).View().GetString("signature"),
            Zyl::Client::GetAuthorizationHeader(request));
  Message m4;
  m4.WriteEventPayload("d");
  const std::string beforeFourth = prior;
  ASSERT_TRUE(signer.SignEventMessage(m4, prior));
  EXPECT_EQ(4, signer.derivations) << "the messages go back to the signer's own region";
  EXPECT_EQ(Chain(beforeFourth, {{kJan2 + kDay + 60000, "d"}}).View().GetArray("messages")[0].GetString("signature"),
            prior);
}

TEST_F(EventStreamSigning, DateHeaderBytesAndEmptyPayload) {
  ClockedSigner signer(Creds());
  signer.nowMs = 1;
  std::string prior(64, 'a');
  Message empty;
  ASSERT_TRUE(signer.SignEventMessage(empty, prior));
  const JsonValue chain = Chain(std::string(64, 'a'), {{1, ""}});
  const auto expected = chain.View().GetArray("messages")[0];
  EXPECT_EQ("053a64617465080000000000000001", expected.GetString("date_header_hex"));
  const unsigned char bytes[] = {0x05, 0x3A, 0x64, 0x61, 0x74, 0x65, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x01};
  const std::string dateHash = Zyl::Utils::HashingUtils::HexEncode(
      Zyl::Utils::HashingUtils::CalculateSHA256(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)));
  // Without a payload the string to sign stops after the date header's hash.
  const std::string reference = expected.GetString("string_to_sign");
  const std::string fiveLines = reference.substr(0, reference.rfind('\n') + 1);
  EXPECT_EQ(fiveLines, Traced(*capture.log, "Final String to sign: "));
  EXPECT_EQ(dateHash, Line(fiveLines, 4));
  EXPECT_EQ(1u, capture.log->CountTagged("ZYLAuthEventStreamV4Signer",
                                         "Attempting to sign an empty message (no payload and no headers). It is "
                                         "unlikely that this is the intended behavior."));
}

TEST_F(EventStreamSigning, PresentDateHeaderIsKeptButNotSigned) {
  ClockedSigner signer(Creds());
  std::string prior(64, 'b');
  Message message;
  message.InsertEventHeader(":date", EventHeaderValue::Timestamp(42));
  message.WriteEventPayload("payload");
  ASSERT_TRUE(signer.SignEventMessage(message, prior));
  EXPECT_EQ(42, message.GetEventHeaders().at(":date").GetEventHeaderValueAsTimestamp());
  EXPECT_EQ(Chain(std::string(64, 'b'), {{kJan2, "payload"}}).View().GetArray("messages")[0].GetString("signature"),
            prior);
}

// Counts the credentials asked for.
class CountingProvider : public Zyl::Auth::ZYLCredentialsProvider {
 public:
  Zyl::Auth::ZYLCredentials GetZYLCredentials() override {
    ++asked;
    return Zyl::Auth::ZYLCredentials(kKeyId, kSecret);
  }
  int asked = 0;
};

TEST_F(EventStreamSigning, FullProviderHoldsEveryKind) {
  auto creds = std::make_shared<CountingProvider>();
  Zyl::Auth::DefaultAuthSignerProvider provider(creds, "svc", "test-region-1");
  EXPECT_EQ(2, creds->asked) << "each version-4 signer asks once";
  for (const char* name : {"SignatureV4", "AsymmetricSignatureV4", "EventStreamSignatureV4", "NullSigner"}) {
    auto signer = provider.GetSigner(name);
    ASSERT_NE(nullptr, signer) << name;
    EXPECT_STREQ(name, signer->GetName());
  }
  EXPECT_NE(nullptr, dynamic_cast<Zyl::Client::ZYLAuthV4Signer*>(provider.GetSigner("AsymmetricSignatureV4").get()));
  EXPECT_NE(nullptr,
            dynamic_cast<ZYLAuthEventStreamV4Signer*>(provider.GetSigner("EventStreamSignatureV4").get()));

  // The version-4 signer does not sign messages.
  Message message;
  message.WriteEventPayload("x");
  std::string prior = "unchanged";
  EXPECT_FALSE(provider.GetSigner("SignatureV4")->SignEventMessage(message, prior));
  EXPECT_EQ("unchanged", prior);
  EXPECT_TRUE(message.GetEventHeaders().empty());
}

// A stream its writer has closed: once read, readsome reports the end
// instead of waiting for more events.
class ClosedStream : public std::iostream {
 public:
  explicit ClosedStream(const std::string& text) : std::iostream(nullptr) {
    m_buf.str(text);
    rdbuf(&m_buf);
  }

 private:
  struct Buf : std::stringbuf {
    std::streamsize showmanyc() override {
      const std::streamsize n = std::stringbuf::showmanyc();
      return n > 0 ? n : -1;
    }
  } m_buf;
};

// An event-stream service request: its body goes out as it is.
class StreamRequest : public Zyl::OrvaneWebServiceRequest {
 public:
  std::shared_ptr<std::iostream> GetBody() const override { return std::make_shared<ClosedStream>("framed-events"); }
  Zyl::Http::HeaderValueCollection GetHeaders() const override {
    // Over HTTP/1.1 the stream's frames go out in chunks.
    return {{"content-type", "application/vnd.zyl.eventstream"}, {"transfer-encoding", "chunked"}};
  }
  const char* GetServiceRequestName() const override { return "StreamCall"; }
  bool IsEventStreamRequest() const override { return true; }
};

class EventStreamCalls : public sdk_test::StartedSdk {
 protected:
  void StartService(const std::string& errorFormat) {
    const std::string dir = plenth_test::MakeTempDir("secrets");
    sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kKeyId + "\": \"" + kSecret + "\"}");
    ASSERT_TRUE(fake.Start("127.0.0.1", true, false, true,
                           "--sigv4-secrets " + dir + "/secrets.json --error-format " + errorFormat));
  }
  Zyl::Client::ClientConfiguration Config() {
    Zyl::Client::ClientConfiguration config;
    config.region = "test-region-1";
    config.caFile = sdk_test::TestCerts().ca;
    config.connectTimeoutMs = 60000;
    config.requestTimeoutMs = 60000;
    return config;
  }
  std::shared_ptr<Zyl::Auth::ZYLAuthSignerProvider> Provider() {
    return std::make_shared<Zyl::Auth::DefaultAuthSignerProvider>(Creds(), "svc", "test-region-1");
  }
};

TEST_F(EventStreamCalls, XmlEventStreamGivesAnEmptyDocumentWhateverTheBody) {
  StartService("xml");
  fake.SetScript(R"({"POST /stream": [{"status": 202, "body": "<not xml"}]})");
  Zyl::Client::ZYLXMLClient client(Config(), Provider(), std::make_shared<Zyl::Client::XmlErrorMarshaller>());
  auto outcome = client.MakeRequestWithEventStream(Zyl::Http::URI(fake.Url("/stream")), StreamRequest(),
                                                   HttpMethod::POST, "EventStreamSignatureV4");
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  EXPECT_TRUE(outcome.GetResultRef().GetPayload().GetRootElement().IsNull());
  EXPECT_EQ(Zyl::Http::HttpResponseCode::OK, outcome.GetResultRef().GetResponseCode());
  const auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("framed-events", records[0].body);
  std::string sent = records[0].headers;
  std::transform(sent.begin(), sent.end(), sent.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(std::string::npos, sent.find("content-md5"));
  EXPECT_EQ(std::string::npos, sent.find("content-length")) << "the body goes out unchanged, unmeasured";
  EXPECT_NE(std::string::npos, records[0].headers.find(kMarker)) << "signed as the opening of a stream";

  // An error reply stays an error.
  fake.SetScript(R"({"POST /stream": [{"status": 400,
      "body": "<ErrorResponse><Error><Code>Bad</Code><Message>no</Message></Error></ErrorResponse>"}]})");
  auto failed = client.MakeRequestWithEventStream(Zyl::Http::URI(fake.Url("/stream")), HttpMethod::POST,
                                                  "EventStreamSignatureV4", "StreamCall");
  ASSERT_FALSE(failed.Succeeded());
  EXPECT_EQ("Bad", failed.GetErrorRef().GetExceptionName());
}

TEST_F(EventStreamCalls, JsonEventStreamRequestIsSentOnceAsSigned) {
  StartService("json");
  Zyl::Client::ZYLJsonClient client(Config(), Provider(), std::make_shared<Zyl::Client::JsonErrorMarshaller>());
  auto build = [&] {
    std::shared_ptr<Zyl::Http::HttpRequest> request =
        Zyl::Http::CreateHttpRequest(Zyl::Http::URI(fake.Url("/events")), HttpMethod::POST,
                                     Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
    auto body = std::make_shared<std::stringstream>();
    *body << "framed";
    request->AddContentBody(body);
    request->SetHeaderValue("content-length", "6");
    EXPECT_TRUE(client.GetSignerByName("EventStreamSignatureV4")->SignRequest(*request));
    return request;
  };
  struct Row {
    const char* script;
    bool succeeds;
    const char* exceptionName;
  } rows[] = {
      {R"({"POST /events": [{"status": 200, "body": "{\"Stream\": \"open\"}"}]})", true, ""},
      {R"({"POST /events": [{"status": 200, "body": "{broken"}]})", false, "Json Parser Error"},
      {R"({"POST /events": [{"status": 503, "body": "{\"__type\": \"Throttling\", \"message\": \"slow\"}"}]})",
       false, "Throttling"},
  };
  for (const Row& r : rows) {
    fake.SetScript(r.script);
    fake.ClearRecords();
    auto request = build();
    auto outcome = client.MakeEventStreamRequest(request);
    EXPECT_EQ(r.succeeds, outcome.Succeeded()) << r.script;
    if (r.succeeds) {
      EXPECT_EQ("open", outcome.GetResultRef().GetPayload().View().GetString("Stream"));
    } else {
      EXPECT_EQ(r.exceptionName, outcome.GetErrorRef().GetExceptionName()) << r.script;
    }
    EXPECT_EQ(1u, fake.Records().size()) << "never retried";
  }
}

}  // namespace

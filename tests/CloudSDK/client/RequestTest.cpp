/*
 * Checks the request and result base types on objects alone, with no service behind them. A small
 * request subclass hands its constructor string to the base class through SerializePayload, and
 * the tests look at what the base makes of it: the body streams, the default flags and the
 * handlers that a copy takes along. The last test follows a result's response code, payload and
 * headers from construction through a move.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

#include "core/client/OrvaneWebServiceRequest.h"
#include "core/json/JsonSerializer.h"

namespace {

class EchoRequest : public Zyl::OrvaneSerializableWebServiceRequest {
 public:
  explicit EchoRequest(std::string payload) : m_payload(std::move(payload)) {}
  std::string SerializePayload() const override { return m_payload; }
  Zyl::HeaderValueCollection GetHeaders() const override { return {}; }
  const char* GetServiceRequestName() const override { return "Echo"; }

 private:
  std::string m_payload;
};

// Reads from the current position to the end and leaves the stream there, so a second read of the
// same stream would give nothing.
std::string ReadAll(std::iostream& s) { return std::string(std::istreambuf_iterator<char>(s), {}); }

TEST(SdkRequest, BodyIsANewStreamOverThePayloadOnEveryCall) {
  EchoRequest request("Action=AssumeRole&Version=2011-06-15");
  std::shared_ptr<std::iostream> first = request.GetBody();
  std::shared_ptr<std::iostream> second = request.GetBody();
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  // If both calls shared one stream, reading the first would leave the second at its end and the
  // comparison of its text below would fail.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ("Action=AssumeRole&Version=2011-06-15", ReadAll(*first));
  EXPECT_EQ("Action=AssumeRole&Version=2011-06-15", ReadAll(*second));
  EXPECT_EQ(nullptr, EchoRequest("").GetBody());
}

TEST(SdkRequest, DefaultsAndCopiedHandlers) {
  EchoRequest request("x");
  EXPECT_FALSE(request.IsStreaming());
  EXPECT_FALSE(request.IsEventStreamRequest());
  EXPECT_TRUE(request.SignBody());
  EXPECT_FALSE(request.IsChunked());
  EXPECT_FALSE(request.ShouldComputeContentMd5());
  EXPECT_FALSE(request.GetDataReceivedEventHandler());
  EXPECT_FALSE(request.GetContinueRequestHandler());
  EXPECT_FALSE(request.GetRequestSignedHandler());
  ASSERT_TRUE(request.GetResponseStreamFactory());
  // The factory hands over a raw pointer that the caller must free, here through Zyl::Delete and
  // not through the plain delete of a default unique_ptr.
  std::unique_ptr<std::iostream, void (*)(std::iostream*)> made(request.GetResponseStreamFactory()(),
                                                                [](std::iostream* s) { Zyl::Delete(s); });
  EXPECT_NE(nullptr, made);

  int sent = 0, retried = 0;
  request.SetDataSentEventHandler([&](const Zyl::Http::HttpRequest*, long long n) { sent += static_cast<int>(n); });
  request.SetRequestRetryHandler([&](const Zyl::OrvaneWebServiceRequest&) { ++retried; });
  Zyl::RequestSignedHandler onSigned = [](const Zyl::Http::HttpRequest&) {};
  request.SetRequestSignedHandler(onSigned);
  request.SetContinueRequestHandler([](const Zyl::Http::HttpRequest*) { return false; });

  // The lambdas hold references to the two counters, so calls made through the copy show up here:
  // one call with 5 bytes makes sent 5, one retry makes retried 1.
  EchoRequest copy(request);
  copy.GetDataSentEventHandler()(nullptr, 5);
  copy.GetRequestRetryHandler()(copy);
  EXPECT_TRUE(copy.GetRequestSignedHandler());
  EXPECT_FALSE(copy.GetContinueRequestHandler()(nullptr));
  EXPECT_EQ(5, sent);
  EXPECT_EQ(1, retried);
}

TEST(SdkRequest, ResultCodes) {
  Zyl::OrvaneWebServiceResult<Zyl::Utils::Json::JsonValue> none;
  // A result that was never filled reports REQUEST_NOT_MADE, while one built from a payload and
  // headers without a code reports OK.
  EXPECT_EQ(Zyl::Http::HttpResponseCode::REQUEST_NOT_MADE, none.GetResponseCode());
  Zyl::OrvaneWebServiceResult<Zyl::Utils::Json::JsonValue> made(
      Zyl::Utils::Json::JsonValue(std::string(R"({"a":1})")), {{"x-vrzn-requestid", "r"}});
  EXPECT_EQ(Zyl::Http::HttpResponseCode::OK, made.GetResponseCode());
  Zyl::OrvaneWebServiceResult<Zyl::Utils::Json::JsonValue> moved(std::move(made));
  EXPECT_EQ(1, moved.GetPayload().View().GetInteger("a"));
  EXPECT_EQ("r", moved.GetHeaderValueCollection().at("x-vrzn-requestid"));
  EXPECT_EQ(Zyl::Http::HttpResponseCode::OK, moved.GetResponseCode());
}

}  // namespace

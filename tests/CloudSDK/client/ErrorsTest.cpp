/*
 * Checks how failed replies become error objects: from an exception name, an XML or JSON body, or
 * the bare HTTP status when no name is found. The tests feed fake replies to the marshallers and
 * compare type, retry flag, name, message, request id and response code with tables of expected
 * values. Name lookups depend on a global table that has to be initialised first, which the
 * fixture does around each of its tests; one test runs outside the fixture to see what happens
 * without it. Others cover the printed form of an error and its conversion to a service's own
 * enumeration.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>

#include "CapturingLog.h"
#include "FakeHttpResponse.h"
#include "core/client/ZYLErrorMarshaller.h"

namespace {

using Zyl::Client::CoreError;
using Zyl::Client::CoreErrors;
using Zyl::Client::ErrorPayloadType;
using Zyl::Http::HttpResponseCode;
using sdk_test::FakeHttpResponse;
namespace Mapper = Zyl::Client::CoreErrorsMapper;

// Conversion carries the number across, so THROTTLING needs the value it has in CoreErrors.
// SERVICE_FAULT has the number that the service marshaller test below returns.
enum class TestServiceErrors : int32_t { THROTTLING = 13, UNKNOWN = 100, SERVICE_FAULT = 129 };

}  // namespace

namespace Zyl {
namespace Client {
// A specialization has to sit in the namespace of its primary template and come before the first
// use that depends on it. That is why the unnamed namespace is closed above and opened again
// before the assertions.
template <>
struct ZYLErrorConvertible<TestServiceErrors, CoreErrors> : std::true_type {};
}  // namespace Client
}  // namespace Zyl

namespace {

// Checked at compile time: a broken conversion rule stops the build instead of failing a test.
static_assert(std::is_constructible<Zyl::Client::ZYLError<TestServiceErrors>, CoreError>::value,
              "core errors convert to a declared service enumeration");
// The declaration works in one direction only: core to service was declared, service to core was
// not.
static_assert(!std::is_constructible<CoreError, Zyl::Client::ZYLError<TestServiceErrors>>::value,
              "no conversion without a declaration");

// Name lookups read a global table, filled before each test and emptied after it. Without SetUp,
// each name would come back as UNKNOWN.
class SdkErrors : public ::testing::Test {
 protected:
  void SetUp() override { Mapper::InitCoreErrorsMapper(); }
  void TearDown() override { Mapper::CleanupCoreErrorsMapper(); }
};

struct Expected {
  CoreErrors code;
  bool retryable;
  const char* name;
  const char* message;
};

// The expected name and message are compared with strings by content, so neither may be null; use
// "" for nothing.
void ExpectError(const CoreError& e, const Expected& x) {
  EXPECT_EQ(x.code, e.GetErrorType());
  EXPECT_EQ(x.retryable, e.ShouldRetry());
  EXPECT_EQ(x.name, e.GetExceptionName());
  EXPECT_EQ(x.message, e.GetMessage());
}

// Either the part after '#' or the part before ':' is looked up, never both cuts on one name:
// "com.example#Throttling:detail" stays whole and is unknown. An unknown name is kept as received
// and also put in front of the message, so that no detail is lost. An empty name is unknown too
// but leaves the message as it was. Matching is case-sensitive, so "throttling" fails.
TEST_F(SdkErrors, NamesAreCutAtHashOrColonAndMatchedExactly) {
  struct Case {
    const char* name;
    Expected expected;
  } cases[] = {
      {"ThrottlingException", {CoreErrors::THROTTLING, true, "ThrottlingException", "m"}},
      {"com.example.v1#ThrottlingException", {CoreErrors::THROTTLING, true, "ThrottlingException", "m"}},
      {"Throttling:http://detail/x", {CoreErrors::THROTTLING, true, "Throttling", "m"}},
      {"com.example#Throttling:detail",
       {CoreErrors::UNKNOWN, false, "com.example#Throttling:detail",
        "Unable to parse ExceptionName: com.example#Throttling:detail Message: m"}},
      {"", {CoreErrors::UNKNOWN, false, "", "m"}},
      {"throttling", {CoreErrors::UNKNOWN, false, "throttling", "Unable to parse ExceptionName: throttling Message: m"}},
      {"OptInRequired", {CoreErrors::OPT_IN_REQUIRED, false, "OptInRequired", "m"}},
      {"RequestTimeout", {CoreErrors::REQUEST_TIMEOUT, true, "RequestTimeout", "m"}},
      {"InternalError", {CoreErrors::INTERNAL_FAILURE, true, "InternalError", "m"}},
  };
  Zyl::Client::XmlErrorMarshaller marshaller;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError(marshaller.Marshall(std::string(c.name), std::string("m")), c.expected);
  }
}

// The log shows the name after the cut, "SlowDown" and not "x#SlowDown". An unmatched name gets
// the Unknown wording instead.
TEST_F(SdkErrors, MarshallingLogsTheEncounteredError) {
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Warn);
  Zyl::Client::JsonErrorMarshaller marshaller;
  marshaller.Marshall(std::string("x#SlowDown"), std::string("too fast"));
  marshaller.Marshall(std::string("Nope"), std::string("what"));
  EXPECT_EQ(1u, capture.log->Count("Encountered ZYLError 'SlowDown': too fast"));
  EXPECT_EQ(1u, capture.log->Count("Encountered Unknown ZYLError 'Nope': what"));
}

// A Code element decides the type by name, wherever the reply nests its Error, and space around
// Code and Message is trimmed. Without a Code the HTTP status decides, and name and message stay
// empty even if the body has a Message, as in the 503 row. The request id is accepted in either
// spelling, inside or beside the Error. Malformed and empty bodies take the status path as well.
TEST_F(SdkErrors, XmlReplies) {
  struct Case {
    const char* body;
    int32_t status;
    Expected expected;
    const char* requestId;
    // Stays -1 when a Code was found, even if the name is unknown; it holds the real status only
    // when the type came from the status. So 403 with AccessDenied gives -1, while 404 without a
    // Code gives 404.
    int32_t responseCode;
  } cases[] = {
      {"<ErrorResponse><Error><Type>Sender</Type><Code>InvalidClientTokenId</Code><Message>bad token</Message>"
       "</Error><RequestId>r-1</RequestId></ErrorResponse>",
       403, {CoreErrors::INVALID_CLIENT_TOKEN_ID, false, "InvalidClientTokenId", "bad token"}, "r-1", -1},
      {"<Response><Errors><Error><Code> Throttling </Code><Message>\n slow down \n</Message></Error></Errors>"
       "<RequestID>r-2</RequestID></Response>",
       400, {CoreErrors::THROTTLING, true, "Throttling", "slow down"}, "r-2", -1},
      {"<Error><Code>AccessDenied</Code><RequestId>r-3</RequestId></Error>", 403,
       {CoreErrors::ACCESS_DENIED, false, "AccessDenied", ""}, "r-3", -1},
      {"<ErrorResponse><Error><Message>no code</Message></Error><RequestId>r-4</RequestId></ErrorResponse>", 503,
       {CoreErrors::SERVICE_UNAVAILABLE, true, "", ""}, "r-4", 503},
      {"<Other><RequestId>r-5</RequestId><Detail/></Other>", 404, {CoreErrors::RESOURCE_NOT_FOUND, false, "", ""},
       "r-5", 404},
      {"<ErrorResponse><Error><Code>X</Code><RequestID>r-6</RequestID></Error></ErrorResponse>", 400,
       {CoreErrors::UNKNOWN, false, "X", "Unable to parse ExceptionName: X Message: "}, "r-6", -1},
      {"this is not <xml", 500, {CoreErrors::INTERNAL_FAILURE, true, "", ""}, "", 500},
      {"", 502, {CoreErrors::UNKNOWN, true, "", ""}, "", 502},
  };
  Zyl::Client::XmlErrorMarshaller marshaller;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    FakeHttpResponse reply(c.status, c.body);
    CoreError e = marshaller.Marshall(reply);
    ExpectError(e, c.expected);
    EXPECT_EQ(c.requestId, e.GetRequestId());
    EXPECT_EQ(c.responseCode, static_cast<int32_t>(e.GetResponseCode()));
    EXPECT_EQ(ErrorPayloadType::XML, e.GetErrorPayloadType());
  }
}

// The parsed document travels with the error, so callers can read elements that the marshaller
// itself doesn't use.
TEST_F(SdkErrors, XmlPayloadIsKeptOnTheError) {
  FakeHttpResponse reply(400, "<Error><Code>MissingAction</Code></Error>");
  Zyl::Client::XmlErrorMarshaller marshaller;
  CoreError e = marshaller.Marshall(reply);
  EXPECT_EQ("Error", marshaller.GetXmlPayloadFromError(e).GetRootElement().GetName());
  EXPECT_EQ("MissingAction", e.GetXmlPayload().GetRootElement().FirstChild("Code").GetText());
}

// The body is well-formed XML but has no Code, so the type comes from the status and a warning
// records that status.
TEST_F(SdkErrors, ImproperXmlReplyLogsTheStatus) {
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Warn);
  FakeHttpResponse reply(503, "<a/>");
  Zyl::Client::XmlErrorMarshaller().Marshall(reply);
  EXPECT_EQ(1u, capture.log->Count(
                    "Unable to generate a proper httpResponse from the response stream.   Response code: 503"));
}

// The error type header beats "__type" in the body, and "Message" beats "message" unless it is
// null. A JSON body that names no type falls back to the status: 429 becomes SLOW_DOWN. A body
// that isn't JSON does not: status 500 with an HTML page gives UNKNOWN, not retryable, with
// response code -1, where the XML marshaller would have gone by the status.
TEST_F(SdkErrors, JsonReplies) {
  struct Case {
    const char* body;
    int32_t status;
    const char* errorTypeHeader;
    const char* requestIdHeader;
    Expected expected;
    int32_t responseCode;
  } cases[] = {
      {R"({"__type":"com.example#ThrottlingException","Message":"Upper","message":"lower"})", 400, nullptr, "rid-1",
       {CoreErrors::THROTTLING, true, "ThrottlingException", "Upper"}, -1},
      {R"({"__type":"ThrottlingException","message":"lower"})", 400, "AccessDeniedException", nullptr,
       {CoreErrors::ACCESS_DENIED, false, "AccessDeniedException", "lower"}, -1},
      {R"({"Message":null,"message":"fallback"})", 429, nullptr, nullptr,
       {CoreErrors::SLOW_DOWN, true, "", "fallback"}, 429},
      {"<html>Internal Server Error</html>", 500, nullptr, "rid-4",
       {CoreErrors::UNKNOWN, false, "", "Failed to parse error payload"}, -1},
      {R"({"__type":"NoSuchThing"})", 400, nullptr, nullptr,
       {CoreErrors::UNKNOWN, false, "NoSuchThing", "Unable to parse ExceptionName: NoSuchThing Message: "}, -1},
  };
  Zyl::Client::JsonErrorMarshaller marshaller;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    FakeHttpResponse reply(c.status, c.body);
    // The two header names are written in different letter case, and both must be found. Null
    // leaves the header out.
    if (c.errorTypeHeader != nullptr) reply.With("X-Vrzn-ErrorType", c.errorTypeHeader);
    if (c.requestIdHeader != nullptr) reply.With("x-vrzn-requestid", c.requestIdHeader);
    CoreError e = marshaller.Marshall(reply);
    ExpectError(e, c.expected);
    EXPECT_EQ(c.requestIdHeader != nullptr ? c.requestIdHeader : "", e.GetRequestId());
    EXPECT_EQ(c.responseCode, static_cast<int32_t>(e.GetResponseCode()));
    EXPECT_EQ(ErrorPayloadType::JSON, e.GetErrorPayloadType());
  }
  // "extra" means nothing to the marshaller but remains readable through the payload.
  FakeHttpResponse reply(400, R"({"__type":"Throttling","extra":7})");
  CoreError e = marshaller.Marshall(reply);
  EXPECT_EQ(7, marshaller.GetJsonPayloadFromError(e).View().GetInteger("extra"));
}

// Type and retry flag are separate answers: 502 has no type of its own and is UNKNOWN, yet it may
// be retried, whereas the UNKNOWN of 400, 600 or 200 may not.
TEST_F(SdkErrors, HttpStatusMap) {
  struct Case {
    int32_t status;
    CoreErrors code;
    bool retryable;
  } cases[] = {
      {400, CoreErrors::UNKNOWN, false},           {401, CoreErrors::ACCESS_DENIED, false},
      {403, CoreErrors::ACCESS_DENIED, false},     {404, CoreErrors::RESOURCE_NOT_FOUND, false},
      {408, CoreErrors::REQUEST_TIMEOUT, true},    {419, CoreErrors::REQUEST_TIMEOUT, true},
      {429, CoreErrors::SLOW_DOWN, true},          {440, CoreErrors::REQUEST_TIMEOUT, true},
      {500, CoreErrors::INTERNAL_FAILURE, true},   {502, CoreErrors::UNKNOWN, true},
      {503, CoreErrors::SERVICE_UNAVAILABLE, true}, {504, CoreErrors::REQUEST_TIMEOUT, true},
      {509, CoreErrors::THROTTLING, true},         {598, CoreErrors::REQUEST_TIMEOUT, true},
      {599, CoreErrors::REQUEST_TIMEOUT, true},    {600, CoreErrors::UNKNOWN, false},
      {200, CoreErrors::UNKNOWN, false},           {-1, CoreErrors::UNKNOWN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The cast lets plain numbers in, such as 600 or -1, and the status must come back unchanged
    // even when no type fits it.
    CoreError e = Mapper::GetErrorForHttpResponseCode(static_cast<HttpResponseCode>(c.status));
    EXPECT_EQ(c.code, e.GetErrorType());
    EXPECT_EQ(c.retryable, e.ShouldRetry());
    EXPECT_EQ(c.status, static_cast<int32_t>(e.GetResponseCode()));
    EXPECT_TRUE(e.GetExceptionName().empty());
  }
}

// A service adds its names by overriding the lookup and passing the rest to the base; without that
// last step, common names such as SlowDown would be unknown. The override gets the name after the
// cut, so it compares with "ServiceFault" although the reply said "a#ServiceFault".
TEST_F(SdkErrors, ServiceMarshallerConsultsItsOwnTableFirst) {
  struct ServiceMarshaller : Zyl::Client::JsonErrorMarshaller {
    CoreError FindErrorByName(const char* name) const override {
      // The core enumeration only carries the service's number here; converting to the service's
      // own enumeration gives it back its name.
      if (std::string(name) == "ServiceFault") return CoreError(static_cast<CoreErrors>(129), false);
      return JsonErrorMarshaller::FindErrorByName(name);
    }
  } marshaller;
  EXPECT_EQ(129, static_cast<int32_t>(marshaller.Marshall(std::string("a#ServiceFault"), std::string()).GetErrorType()));
  EXPECT_EQ(CoreErrors::SLOW_DOWN, marshaller.Marshall(std::string("SlowDown"), std::string()).GetErrorType());
}

// Pins the exact text, including the missing line break at the end. With no headers, the text
// stops right after the colon.
TEST_F(SdkErrors, StreamTextByteForByte) {
  CoreError e(CoreErrors::THROTTLING, "Throttling", "Rate exceeded", true);
  e.SetResponseCode(HttpResponseCode::BAD_REQUEST);
  e.SetRemoteHostIpAddress("192.0.2.7");
  e.SetRequestId("r-9");
  std::ostringstream none;
  none << e;
  EXPECT_EQ(
      "HTTP response code: 400\nResolved remote host IP address: 192.0.2.7\nRequest ID: r-9\n"
      "Exception name: Throttling\nError message: Rate exceeded\n0 response headers:",
      none.str());
  // Headers print in order of their names, not of insertion: "content-type" comes before "x-b".
  e.SetResponseHeaders({{"x-b", "2"}, {"content-type", "text/xml"}});
  e.SetResponseCode(HttpResponseCode::REQUEST_NOT_MADE);
  std::ostringstream two;
  two << e;
  EXPECT_EQ(
      "HTTP response code: -1\nResolved remote host IP address: 192.0.2.7\nRequest ID: r-9\n"
      "Exception name: Throttling\nError message: Rate exceeded\n2 response headers:\n"
      "content-type : text/xml\nx-b : 2",
      two.str());
}

// Fills the core error from several sides and then compares it field by field with the service
// error built from it, so a field left out of the conversion shows up. The response code is set by
// hand because a reply with a known Code leaves it at -1.
TEST_F(SdkErrors, ConversionKeepsEveryField) {
  FakeHttpResponse reply(400, "<Error><Code>Throttling</Code><Message>m</Message></Error>");
  CoreError core = Zyl::Client::XmlErrorMarshaller().Marshall(reply);
  core.SetRemoteHostIpAddress("198.51.100.1");
  core.SetResponseHeaders({{"h", "v"}});
  core.SetResponseCode(HttpResponseCode::BAD_REQUEST);
  // Adding a JSON payload doesn't change the payload type, which is still XML after the
  // conversion; both payloads are carried over.
  core.SetJsonPayload(Zyl::Utils::Json::JsonValue(std::string(R"({"k":"v"})")));

  Zyl::Client::ZYLError<TestServiceErrors> service(core);
  EXPECT_EQ(TestServiceErrors::THROTTLING, service.GetErrorType());
  EXPECT_EQ("Throttling", service.GetExceptionName());
  EXPECT_EQ("m", service.GetMessage());
  EXPECT_EQ("198.51.100.1", service.GetRemoteHostIpAddress());
  EXPECT_EQ(core.GetRequestId(), service.GetRequestId());
  EXPECT_EQ(core.GetResponseHeaders(), service.GetResponseHeaders());
  EXPECT_EQ(HttpResponseCode::BAD_REQUEST, service.GetResponseCode());
  EXPECT_TRUE(service.ShouldRetry());
  EXPECT_EQ(ErrorPayloadType::XML, service.GetErrorPayloadType());
  EXPECT_EQ(core.GetXmlPayload().ConvertToString(), service.GetXmlPayload().ConvertToString());
  EXPECT_EQ("v", service.GetJsonPayload().View().GetString("k"));
}

// Uses no fixture, so the table is not filled when the first lookup runs. That lookup must answer
// UNKNOWN and not fail.
TEST(SdkErrorsOutsideInit, NameLookupsAnswerUnknown) {
  EXPECT_EQ(CoreErrors::UNKNOWN, Mapper::GetErrorForName("Throttling").GetErrorType());
  Mapper::InitCoreErrorsMapper();
  // A repeated init must leave the table usable, and after the matching pair of cleanups it is
  // empty again.
  Mapper::InitCoreErrorsMapper();
  EXPECT_EQ(CoreErrors::THROTTLING, Mapper::GetErrorForName("Throttling").GetErrorType());
  // A null name is a permitted argument, even with the table filled, and answers UNKNOWN.
  EXPECT_EQ(CoreErrors::UNKNOWN, Mapper::GetErrorForName(nullptr).GetErrorType());
  Mapper::CleanupCoreErrorsMapper();
  Mapper::CleanupCoreErrorsMapper();
  // "Throttling" is retryable while the table is filled. After cleanup the marshaller no longer
  // knows it, so the caller is told not to retry.
  CoreError e = Zyl::Client::XmlErrorMarshaller().Marshall(std::string("Throttling"), std::string("m"));
  EXPECT_EQ(CoreErrors::UNKNOWN, e.GetErrorType());
  EXPECT_FALSE(e.ShouldRetry());
}

// A default error has type number 0 and response code -1, the value that stands for a request not
// made. Asking for its XML payload is allowed and gives a document whose root is null.
TEST(SdkErrorsDefault, DefaultErrorFields) {
  CoreError e;
  EXPECT_EQ(0, static_cast<int32_t>(e.GetErrorType()));
  EXPECT_EQ(-1, static_cast<int32_t>(e.GetResponseCode()));
  EXPECT_FALSE(e.ShouldRetry());
  EXPECT_EQ(ErrorPayloadType::NOT_SET, e.GetErrorPayloadType());
  EXPECT_TRUE(e.GetXmlPayload().GetRootElement().IsNull());
}

}  // namespace

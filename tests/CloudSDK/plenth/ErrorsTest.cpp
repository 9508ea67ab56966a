// The cluster service's error replies read through its marshaller into its
// error type.
#include <gtest/gtest.h>

#include "FakeHttpResponse.h"
#include "plenth/PlenthErrors.h"

namespace {

using Zyl::Plenth::PlenthError;
using Zyl::Plenth::PlenthErrors;

// Feeds made-up HTTP replies to the service's error marshaller and checks the resulting type,
// name, message, request id and retry flag. Each marshalling test first creates a CoreTable, which
// sets up the core error table and clears it again when the test ends, so that shared names can be
// looked up meanwhile. The last test uses no reply and converts an error of another service
// directly.
struct CoreTable {
  CoreTable() { Zyl::Client::CoreErrorsMapper::InitCoreErrorsMapper(); }
  ~CoreTable() { Zyl::Client::CoreErrorsMapper::CleanupCoreErrorsMapper(); }
};

// Code and message are inserted without escaping, so callers must pass text that is valid inside
// an element.
std::string ErrorReply(const char* code, const char* message) {
  return std::string("<ErrorResponse><Error><Type>Sender</Type><Code>") + code + "</Code><Message>" + message +
         "</Message></Error><RequestId>rq-9</RequestId></ErrorResponse>";
}

TEST(PlenthErrors, ServiceErrorsKeepTheirNameAndMessage) {
  CoreTable table;
  Zyl::Client::PlenthErrorMarshaller marshaller;
  sdk_test::FakeHttpResponse reply(404, ErrorReply("ClusterNotFound", "Cluster c9 not found."));
  PlenthError error(marshaller.Marshall(reply));
  // The service's own code is not mapped to a type, so the type is UNKNOWN and callers have to go
  // by the name. The 404 does not turn it into RESOURCE_NOT_FOUND, as it does below for a reply
  // without a code.
  EXPECT_EQ(PlenthErrors::UNKNOWN, error.GetErrorType());
  EXPECT_EQ("ClusterNotFound", error.GetExceptionName());
  // A search instead of an equality check allows other text around the message.
  EXPECT_NE(std::string::npos, error.GetMessage().find("Cluster c9 not found."));
  EXPECT_EQ("rq-9", error.GetRequestId());
  EXPECT_FALSE(error.ShouldRetry());
  EXPECT_EQ(Zyl::Client::ErrorPayloadType::XML, error.GetErrorPayloadType());
  EXPECT_EQ("ErrorResponse", error.GetXmlPayload().GetRootElement().GetName());
}

TEST(PlenthErrors, SharedNamesAndStatusesMapThroughTheCoreTable) {
  CoreTable table;
  Zyl::Client::PlenthErrorMarshaller marshaller;
  // The first two cases are decided by the code in the body. The last two have no error element,
  // one not even being XML, so the status decides: 503 may be retried and 404 may not.
  struct Case {
    int32_t status;
    std::string body;
    PlenthErrors type;
    bool retryable;
  } const cases[] = {
      {400, ErrorReply("Throttling", "slow"), PlenthErrors::THROTTLING, true},
      {403, ErrorReply("SignatureDoesNotMatch", "bad"), PlenthErrors::SIGNATURE_DOES_NOT_MATCH, false},
      {503, "not xml", PlenthErrors::SERVICE_UNAVAILABLE, true},
      {404, "<Other/>", PlenthErrors::RESOURCE_NOT_FOUND, false},
  };
  for (const Case& c : cases) {
    sdk_test::FakeHttpResponse reply(c.status, c.body);
    PlenthError error = marshaller.Marshall(reply);
    EXPECT_EQ(c.type, error.GetErrorType()) << c.body;
    EXPECT_EQ(c.retryable, error.ShouldRetry()) << c.body;
    // A reply without an error element is judged by its status, which it keeps.
    if (c.body.find("<Code>") == std::string::npos) {
      EXPECT_EQ(static_cast<Zyl::Http::HttpResponseCode>(c.status), error.GetResponseCode()) << c.body;
    }
  }
}

// Another service's errors convert once that service declares the pair
// convertible, as the serverless client does for its own.
enum class OtherServiceErrors : int32_t { UNKNOWN = 100, OWN_FAULT = 129 };
class OtherServiceError : public Zyl::Client::ZYLError<OtherServiceErrors> {
 public:
  using Zyl::Client::ZYLError<OtherServiceErrors>::ZYLError;
};

}  // namespace

namespace Zyl {
namespace Client {
// The specialization has to stand in the namespace of the primary template and ahead of the
// conversion that relies on it. That is why the unnamed namespace is closed and then opened again.
template <>
struct ZYLErrorConvertible<Plenth::PlenthErrors, OtherServiceErrors> : std::true_type {};
}  // namespace Client
}  // namespace Zyl

namespace {

TEST(PlenthErrors, OtherServicesErrorsKeepTheirNameAndMessage) {
  OtherServiceError other(OtherServiceErrors::OWN_FAULT, "ConflictException", "busy", false);
  // The constructor call above carries no status, so it is set separately to show that the
  // conversion keeps it.
  other.SetResponseCode(Zyl::Http::HttpResponseCode::BAD_REQUEST);
  const PlenthError error(other);
  EXPECT_EQ("ConflictException", error.GetExceptionName());
  EXPECT_EQ("busy", error.GetMessage());
  EXPECT_EQ(Zyl::Http::HttpResponseCode::BAD_REQUEST, error.GetResponseCode());
  // The number crosses over unchanged. OWN_FAULT stays 129 and is not turned into UNKNOWN.
  EXPECT_EQ(129, static_cast<int32_t>(error.GetErrorType()));
}

}  // namespace

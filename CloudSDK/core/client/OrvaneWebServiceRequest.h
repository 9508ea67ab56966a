// The base of every service operation's request, the serializable request
// whose body is its payload text, and the result of a successful reply.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/http/HttpRequest.h"
#include "core/http/HttpResponse.h"

namespace Zyl {
using HeaderValueCollection = std::map<std::string, std::string>;

// Declared ahead because RequestRetryHandler below names the class before its definition.
class OrvaneWebServiceRequest;

using RequestSignedHandler = std::function<void(const Http::HttpRequest&)>;
using RequestRetryHandler = std::function<void(const OrvaneWebServiceRequest&)>;

// A derived operation has to supply its body, headers and name; the other virtuals have defaults
// it may override. The client calls these getters again for each attempt, so a retry is built from
// whatever they answer at that moment.
class OrvaneWebServiceRequest {
 public:
  OrvaneWebServiceRequest();
  OrvaneWebServiceRequest(const OrvaneWebServiceRequest&) = default;
  OrvaneWebServiceRequest& operator=(const OrvaneWebServiceRequest&) = default;
  virtual ~OrvaneWebServiceRequest() = default;

  // The body stream, none when the request has no body.
  virtual std::shared_ptr<std::iostream> GetBody() const = 0;
  virtual HeaderValueCollection GetHeaders() const = 0;
  virtual void AddQueryStringParameters(Http::URI& uri) const;
  // Moves what would be sent in the body into the query for a presigned URL, then adds the
  // ordinary query parameters; uri is changed in place.
  virtual void PutToPresignedUrl(Http::URI& uri) const;
  // Only a request that is both streaming and chunked, sent by an HTTP client that supports it,
  // goes out with chunked transfer encoding.
  virtual bool IsStreaming() const { return false; }
  // When true, the client attaches the body without working out a content length or an MD5.
  virtual bool IsEventStreamRequest() const { return false; }
  virtual bool SignBody() const { return true; }
  virtual bool IsChunked() const { return false; }

  // Called with the HTTP request after signing succeeds and before it is sent, once per attempt;
  // an empty handler is skipped.
  virtual void SetRequestSignedHandler(const RequestSignedHandler& handler) { requestSignedHandler = handler; }
  virtual const RequestSignedHandler& GetRequestSignedHandler() const { return requestSignedHandler; }
  virtual void SetDataReceivedEventHandler(const DataReceivedEventHandler& handler) {
    dataReceivedEventHandler = handler;
  }
  virtual void SetDataSentEventHandler(const DataSentEventHandler& handler) { dataSentEventHandler = handler; }
  virtual void SetContinueRequestHandler(const ContinueRequestHandler& handler) { continueRequestHandler = handler; }
  virtual void SetDataReceivedEventHandler(DataReceivedEventHandler&& handler) {
    dataReceivedEventHandler = std::move(handler);
  }
  virtual void SetDataSentEventHandler(DataSentEventHandler&& handler) { dataSentEventHandler = std::move(handler); }
  virtual void SetContinueRequestHandler(ContinueRequestHandler&& handler) {
    continueRequestHandler = std::move(handler);
  }
  // Runs once a retry has been decided, before the wait and before the new HTTP request is
  // created.
  virtual void SetRequestRetryHandler(const RequestRetryHandler& handler) { requestRetryHandler = handler; }
  virtual void SetRequestRetryHandler(RequestRetryHandler&& handler) { requestRetryHandler = std::move(handler); }
  virtual const DataReceivedEventHandler& GetDataReceivedEventHandler() const { return dataReceivedEventHandler; }
  virtual const DataSentEventHandler& GetDataSentEventHandler() const { return dataSentEventHandler; }
  virtual const ContinueRequestHandler& GetContinueRequestHandler() const { return continueRequestHandler; }
  virtual const RequestRetryHandler& GetRequestRetryHandler() const { return requestRetryHandler; }
  // When true, an MD5 of the body is sent unless the request's headers already hold content-md5.
  virtual bool ShouldComputeContentMd5() const { return false; }
  // The operation's name, for example "AssumeRole".
  virtual const char* GetServiceRequestName() const = 0;

  // Requests that can be presigned put their body parameters into the query.
  virtual void DumpBodyToUrl(Http::URI& uri) const;

  const ResponseStreamFactory& GetResponseStreamFactory() const { return responseStreamFactory; }
  // An empty factory is allowed: the client then falls back to the default one.
  void SetResponseStreamFactory(const ResponseStreamFactory& factory) { responseStreamFactory = factory; }

 private:
  ResponseStreamFactory responseStreamFactory;
  DataReceivedEventHandler dataReceivedEventHandler;
  DataSentEventHandler dataSentEventHandler;
  ContinueRequestHandler continueRequestHandler;
  RequestSignedHandler requestSignedHandler;
  RequestRetryHandler requestRetryHandler;
};

// Derived requests supply text through SerializePayload and GetBody wraps it, so a retry gets an
// unread stream without any rewinding.
class OrvaneSerializableWebServiceRequest : public OrvaneWebServiceRequest {
 public:
  // A new stream over the payload on every call; none for an empty payload.
  std::shared_ptr<std::iostream> GetBody() const override;
  virtual std::string SerializePayload() const = 0;
};

// Pairs a parsed or streamed payload with the reply's headers and status code. Declaring its own
// move operations makes it move-only, so a payload that cannot be copied still fits.
template <typename PayloadType>
class OrvaneWebServiceResult {
 public:
  // REQUEST_NOT_MADE tells a default result apart from one built from a reply.
  OrvaneWebServiceResult() : responseCode(Http::HttpResponseCode::REQUEST_NOT_MADE) {}
  // Takes over the payload but copies the headers; without a code the result reports OK.
  OrvaneWebServiceResult(PayloadType&& in_payload, const HeaderValueCollection& in_headers,
                         Http::HttpResponseCode in_responseCode = Http::HttpResponseCode::OK)
      : payload(std::move(in_payload)), responseHeaders(in_headers), responseCode(in_responseCode) {}
  OrvaneWebServiceResult(const PayloadType& in_payload, const HeaderValueCollection& in_headers,
                         Http::HttpResponseCode in_responseCode = Http::HttpResponseCode::OK)
      : payload(in_payload), responseHeaders(in_headers), responseCode(in_responseCode) {}
  OrvaneWebServiceResult(OrvaneWebServiceResult&& other) noexcept
      : payload(std::move(other.payload)),
        responseHeaders(std::move(other.responseHeaders)),
        responseCode(other.responseCode) {}
  OrvaneWebServiceResult& operator=(OrvaneWebServiceResult&& other) noexcept {
    // Self-assignment would move the members into themselves and could lose their contents.
    if (this != &other) {
      payload = std::move(other.payload);
      responseHeaders = std::move(other.responseHeaders);
      responseCode = other.responseCode;
    }
    return *this;
  }

  const PayloadType& GetPayload() const { return payload; }
  PayloadType& GetPayload() { return payload; }
  const HeaderValueCollection& GetHeaderValueCollection() const { return responseHeaders; }
  Http::HttpResponseCode GetResponseCode() const { return responseCode; }

 private:
  PayloadType payload;
  HeaderValueCollection responseHeaders;
  Http::HttpResponseCode responseCode;
};

}  // namespace Zyl

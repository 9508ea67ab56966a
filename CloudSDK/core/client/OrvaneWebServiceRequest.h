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

class OrvaneWebServiceRequest;

using RequestSignedHandler = std::function<void(const Http::HttpRequest&)>;
using RequestRetryHandler = std::function<void(const OrvaneWebServiceRequest&)>;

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
  virtual void PutToPresignedUrl(Http::URI& uri) const;
  virtual bool IsStreaming() const { return false; }
  virtual bool IsEventStreamRequest() const { return false; }
  virtual bool SignBody() const { return true; }
  virtual bool IsChunked() const { return false; }

  virtual void SetRequestSignedHandler(const RequestSignedHandler& handler) { m_requestSignedHandler = handler; }
  virtual const RequestSignedHandler& GetRequestSignedHandler() const { return m_requestSignedHandler; }
  virtual void SetDataReceivedEventHandler(const DataReceivedEventHandler& handler) {
    m_dataReceivedEventHandler = handler;
  }
  virtual void SetDataSentEventHandler(const DataSentEventHandler& handler) { m_dataSentEventHandler = handler; }
  virtual void SetContinueRequestHandler(const ContinueRequestHandler& handler) { m_continueRequestHandler = handler; }
  virtual void SetDataReceivedEventHandler(DataReceivedEventHandler&& handler) {
    m_dataReceivedEventHandler = std::move(handler);
  }
  virtual void SetDataSentEventHandler(DataSentEventHandler&& handler) { m_dataSentEventHandler = std::move(handler); }
  virtual void SetContinueRequestHandler(ContinueRequestHandler&& handler) {
    m_continueRequestHandler = std::move(handler);
  }
  virtual void SetRequestRetryHandler(const RequestRetryHandler& handler) { m_requestRetryHandler = handler; }
  virtual void SetRequestRetryHandler(RequestRetryHandler&& handler) { m_requestRetryHandler = std::move(handler); }
  virtual const DataReceivedEventHandler& GetDataReceivedEventHandler() const { return m_dataReceivedEventHandler; }
  virtual const DataSentEventHandler& GetDataSentEventHandler() const { return m_dataSentEventHandler; }
  virtual const ContinueRequestHandler& GetContinueRequestHandler() const { return m_continueRequestHandler; }
  virtual const RequestRetryHandler& GetRequestRetryHandler() const { return m_requestRetryHandler; }
  virtual bool ShouldComputeContentMd5() const { return false; }
  // The operation's name, for example "AssumeRole".
  virtual const char* GetServiceRequestName() const = 0;

  // Requests that can be presigned put their body parameters into the query.
  virtual void DumpBodyToUrl(Http::URI& uri) const;

  const ResponseStreamFactory& GetResponseStreamFactory() const { return m_responseStreamFactory; }
  void SetResponseStreamFactory(const ResponseStreamFactory& factory) { m_responseStreamFactory = factory; }

 private:
  ResponseStreamFactory m_responseStreamFactory;
  DataReceivedEventHandler m_dataReceivedEventHandler;
  DataSentEventHandler m_dataSentEventHandler;
  ContinueRequestHandler m_continueRequestHandler;
  RequestSignedHandler m_requestSignedHandler;
  RequestRetryHandler m_requestRetryHandler;
};

class OrvaneSerializableWebServiceRequest : public OrvaneWebServiceRequest {
 public:
  // A new stream over the payload on every call; none for an empty payload.
  std::shared_ptr<std::iostream> GetBody() const override;
  virtual std::string SerializePayload() const = 0;
};

template <typename PayloadType>
class OrvaneWebServiceResult {
 public:
  OrvaneWebServiceResult() : m_responseCode(Http::HttpResponseCode::REQUEST_NOT_MADE) {}
  OrvaneWebServiceResult(PayloadType&& payload, const HeaderValueCollection& headers,
                         Http::HttpResponseCode responseCode = Http::HttpResponseCode::OK)
      : m_payload(std::move(payload)), m_responseHeaders(headers), m_responseCode(responseCode) {}
  OrvaneWebServiceResult(const PayloadType& payload, const HeaderValueCollection& headers,
                         Http::HttpResponseCode responseCode = Http::HttpResponseCode::OK)
      : m_payload(payload), m_responseHeaders(headers), m_responseCode(responseCode) {}
  OrvaneWebServiceResult(OrvaneWebServiceResult&& other) noexcept
      : m_payload(std::move(other.m_payload)),
        m_responseHeaders(std::move(other.m_responseHeaders)),
        m_responseCode(other.m_responseCode) {}
  OrvaneWebServiceResult& operator=(OrvaneWebServiceResult&& other) noexcept {
    if (this != &other) {
      m_payload = std::move(other.m_payload);
      m_responseHeaders = std::move(other.m_responseHeaders);
      m_responseCode = other.m_responseCode;
    }
    return *this;
  }

  const PayloadType& GetPayload() const { return m_payload; }
  PayloadType& GetPayload() { return m_payload; }
  const HeaderValueCollection& GetHeaderValueCollection() const { return m_responseHeaders; }
  Http::HttpResponseCode GetResponseCode() const { return m_responseCode; }

 private:
  PayloadType m_payload;
  HeaderValueCollection m_responseHeaders;
  Http::HttpResponseCode m_responseCode;
};

}  // namespace Zyl

/*
 * Sends service requests over HTTP, signs them, retries failures and turns replies into outcomes.
 * The typed MakeRequest methods go through AttemptExhaustively into RunLoop, which builds, signs
 * and sends one HTTP request per attempt and consults the retry strategy, error marshaller and
 * signer after a failure. Errors come from BuildZYLError, which the XML and JSON clients supply,
 * so the shared loop can judge them without knowing the format. Presigning takes a separate path
 * that signs a URL and sends nothing. Clock skew found in a failed reply is set on the signer for
 * the attempts that follow.
 */
#include "core/client/ZYLClient.h"

#include <sstream>
#include <vector>

#include "core/auth/signer/ZYLAuthSigner.h"
#include "core/auth/signer/ZYLAuthSignerProvider.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/ZYLErrorMarshaller.h"
#include "core/crypto/Factories.h"
#include "core/http/HttpClient.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/HttpRequest.h"
#include "core/http/HttpResponse.h"
#include "core/monitoring/MonitoringManager.h"
#include "core/net/SimpleUDP.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/UUID.h"
#include "core/utils/logging/ZylLogging.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/utils/threading/Deadline.h"

namespace Zyl {
namespace Client {

namespace {

const char TAG[] = "ZYLClient";
const char INVOCATION_ID_HEADER[] = "vrz-sdk-invocation-id";
const char REQUEST_INFO_HEADER[] = "vrz-sdk-request";
const int64_t SKEW_THRESHOLD_MS = 240000;

// A time that failed to parse and one at exactly zero both count as no time given, so callers
// leave out the ttl or the skew correction.
bool IsEpochOrInvalid(const Utils::DateTime& t) { return !t.WasParseSuccessful() || t.Millis() == 0; }

// Consulted only for error replies without a body; when there is a body, the marshaller's error
// carries its own retry flag.
bool IsRetryableWithoutBody(int code) {
  switch (code) {
    case 408: case 419: case 429: case 440: case 500: case 503: case 504: case 509: case 598: case 599:
      return true;
    default:
      return false;
  }
}

// These codes only make RunLoop ask the marshaller for a region. When it names none, the failure
// is handled like any other.
bool IsRegionRedirectCode(int code) { return code == 301 || code == 307 || code == 400 || code == 403; }

}  // namespace

std::string RequestInfo::ToString() const {
  std::string text;
  // Absent parts are left out altogether: with no ttl, attempt 2 and max 3 the text is "attempt=2;
  // max=3", and a max of 0 drops the last part.
  if (!IsEpochOrInvalid(ttl)) text += "ttl=" + ttl.ToGmtString("%Y%m%dT%H%M%SZ") + "; ";
  text += "attempt=" + std::to_string(attempt);
  if (max > 0) text += "; max=" + std::to_string(max);
  return text;
}

AsyncCallerContext::AsyncCallerContext() : m_uuid(Utils::UUID::RandomUUID()) {}

Utils::DateTime GetServerTimeFromError(const CoreError& error) {
  const Http::HeaderValueCollection& headers = error.GetResponseHeaders();
  // The service's own date header wins over the general one. Names are looked up in lower case,
  // and with neither present callers get a default time, which they test with IsEpochOrInvalid
  // before relying on it.
  auto found = headers.find("x-vrz-date");
  if (found == headers.end()) found = headers.find("date");
  if (found == headers.end()) return Utils::DateTime();
  return Utils::DateTime(found->second, Utils::DateFormat::Auto);
}

ZYLClient::ZYLClient(const ClientConfiguration& configuration, const std::shared_ptr<ZYLAuthSigner>& signer,
                     const std::shared_ptr<ZYLErrorMarshaller>& errorMarshaller)
    : ZYLClient(configuration, std::make_shared<Auth::DefaultAuthSignerProvider>(signer), errorMarshaller) {}

ZYLClient::ZYLClient(const ClientConfiguration& configuration,
                     const std::shared_ptr<Auth::ZYLAuthSignerProvider>& signerProvider,
                     const std::shared_ptr<ZYLErrorMarshaller>& errorMarshaller)
    : m_region(configuration.region),
      m_httpClient(Http::CreateHttpClient(configuration)),
      m_signerProvider(signerProvider),
      m_errorMarshaller(errorMarshaller),
      m_retryStrategy(configuration.retryStrategy),
      m_writeRateLimiter(configuration.writeRateLimiter),
      m_readRateLimiter(configuration.readRateLimiter),
      m_userAgent(configuration.userAgent),
      m_customizedUserAgent(!configuration.userAgent.empty()),
      m_hash(Utils::Crypto::CreateMD5Implementation()),
      m_requestTimeoutMs(configuration.requestTimeoutMs),
      m_enableClockSkewAdjustment(configuration.enableClockSkewAdjustment) {
  // Comes after the initializers because it reads m_customizedUserAgent to decide whether the
  // agent string must be computed.
  SetServiceClientName("ZYLBaseClient");
}

ZYLClient::~ZYLClient() = default;

void ZYLClient::SetServiceClientName(const std::string& name) {
  m_serviceClientName = name;
  // A user agent given in the configuration is kept; otherwise the string is computed again
  // whenever the name is set.
  if (!m_customizedUserAgent) m_userAgent = ComputeUserAgentString();
}

// RunLoop checks this switch after each failed attempt, so turning it off also ends a running
// call's retries.
void ZYLClient::DisableRequestProcessing() {
  if (m_httpClient) m_httpClient->DisableRequestProcessing();
}

void ZYLClient::EnableRequestProcessing() {
  if (m_httpClient) m_httpClient->EnableRequestProcessing();
}

// Null means there is no signer to use, and callers handle it: an attempt becomes a signing
// failure, presigning gives an empty string, and the skew correction is skipped.
ZYLAuthSigner* ZYLClient::GetSignerByName(const char* name) const {
  if (!m_signerProvider || name == nullptr) return nullptr;
  return m_signerProvider->GetSigner(name).get();
}

HttpReplyOutcome ZYLClient::AttemptExhaustively(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                                                Http::HttpMethod method, const char* signerName,
                                                const char* signerRegionOverride,
                                                const char* signerServiceNameOverride) const {
  return RunLoop(uri, &request, method, signerName, request.GetServiceRequestName(), signerRegionOverride,
                 signerServiceNameOverride);
}

HttpReplyOutcome ZYLClient::AttemptExhaustively(const Http::URI& uri, Http::HttpMethod method,
                                                const char* signerName, const char* requestName,
                                                const char* signerRegionOverride,
                                                const char* signerServiceNameOverride) const {
  // A null request selects the attempt without body, handlers or request headers.
  return RunLoop(uri, nullptr, method, signerName, requestName, signerRegionOverride, signerServiceNameOverride);
}

// Repeats attempts until one succeeds or a check refuses another, and returns the last outcome.
// The order after a failure matters: look for cancellation, look for a new region, correct the
// clock, ask the retry strategy, check the deadline, wait, then build a fresh request. The loop is
// left only by break, so monitoring gets its OnFinish.
HttpReplyOutcome ZYLClient::RunLoop(const Http::URI& uri, const OrvaneWebServiceRequest* request,
                                    Http::HttpMethod method, const char* signerName, const char* requestName,
                                    const char* signerRegionOverride,
                                    const char* signerServiceNameOverride) const {
  if (!Utils::IsValidHost(uri.GetAuthority())) {
    return HttpReplyOutcome(CoreError(CoreErrors::VALIDATION, "", "Invalid DNS Label found in URI host", false));
  }
  const ResponseStreamFactory streamFactory =
      request && request->GetResponseStreamFactory() ? request->GetResponseStreamFactory()
                                                     : ResponseStreamFactory(Utils::Stream::DefaultResponseStreamFactoryMethod);
  std::shared_ptr<Http::HttpRequest> httpRequest = Http::CreateHttpRequest(uri, method, streamFactory);
  // Without the SDK's start-up there is no request factory, HTTP client or
  // retry strategy to run the loop with: an error, never a null call.
  if (!httpRequest || !m_httpClient || !m_retryStrategy) {
    return HttpReplyOutcome(CoreError(CoreErrors::INTERNAL_FAILURE, "", "The SDK is not started", false));
  }

  const std::string serviceName = GetServiceClientName();
  const std::string operation = requestName ? requestName : "";
  // Held in a named local so that the step lasts until the function returns and covers the waits
  // between attempts as well.
  const Utils::Threading::ScopedDeadlineStep step(serviceName + " " + operation + " at " + uri.GetAuthority() + ":" +
                                                  std::to_string(uri.GetPort()));
  // No attempt starts once the calling thread's deadline has passed: not the
  // first, and not one after a sleep that the deadline cut short.
  if (Utils::Threading::Deadline::NoteIfExpired()) {
    return HttpReplyOutcome(CoreError(CoreErrors::REQUEST_TIMEOUT, "",
                                      "The login timeout expired before the request to " + uri.GetAuthority() +
                                          " was sent",
                                      false));
  }
  // The early returns above come before this call, so they owe monitoring no finish event. The
  // contexts are handed back with each later event of this call.
  const std::vector<void*> contexts = Monitoring::OnRequestStarted(serviceName, operation, httpRequest);
  Monitoring::CoreMetricsCollection metrics;

  // One id serves the whole call and is set again on each new request, so all attempts of a call
  // share it while the attempt number changes.
  const std::string invocationId = Utils::UUID::RandomUUID();
  RequestInfo requestInfo;
  httpRequest->SetHeaderValue(INVOCATION_ID_HEADER, invocationId);
  httpRequest->SetHeaderValue(REQUEST_INFO_HEADER, requestInfo.ToString());

  HttpReplyOutcome outcome;
  CoreError lastError;
  // The region is copied because a reply may replace it. The flag keeps "no override" apart from
  // an empty region.
  std::string signerRegion = signerRegionOverride ? signerRegionOverride : "";
  bool haveSignerRegion = signerRegionOverride != nullptr;
  for (int32_t retries = 0;; ++retries) {
    m_retryStrategy->GetSendToken();
    if (request) httpRequest->SetEventStreamRequest(request->IsEventStreamRequest());
    // Taken anew on each pass, since assigning signerRegion below can invalidate an earlier
    // pointer.
    const char* region = haveSignerRegion ? signerRegion.c_str() : nullptr;
    outcome = request ? AttemptOneRequest(httpRequest, *request, signerName, region, signerServiceNameOverride)
                      : AttemptOneRequest(httpRequest, signerName, "", region, signerServiceNameOverride);
    // The first attempt has no earlier error to pass. Later ones hand over the error that caused
    // the retry, from which the default quota container works out how many tokens to return when
    // the retry succeeds: 10 after a time-out, 5 after another error.
    if (retries == 0) {
      m_retryStrategy->RequestBookkeeping(outcome);
    } else {
      m_retryStrategy->RequestBookkeeping(outcome, lastError);
    }
    metrics.httpClientMetrics = httpRequest->GetRequestMetrics();
    if (outcome.Succeeded()) {
      Monitoring::OnRequestSucceeded(serviceName, operation, httpRequest, outcome, metrics, contexts);
      ZYL_LOGSTREAM_TRACE(TAG, "Request successful returning.");
      break;
    }
    lastError = outcome.GetErrorRef();
    const Utils::DateTime serverTime = GetServerTimeFromError(outcome.GetErrorRef());
    // Measured before any wait. serverTime stays fixed while the local clock runs on, so a later
    // measurement would count the wait as skew.
    const int64_t serverSkewMs = serverTime.Millis() - Utils::DateTime::Now().Millis();
    Monitoring::OnRequestFailed(serviceName, operation, httpRequest, outcome, metrics, contexts);

    // Comes before ShouldRetry, so a cancelled call spends no retry quota.
    if (!m_httpClient->IsRequestProcessingEnabled()) {
      ZYL_LOGSTREAM_TRACE(TAG, "Request was cancelled externally.");
      break;
    }

    bool regionRetry = false;
    if (IsRegionRedirectCode(static_cast<int>(outcome.GetErrorRef().GetResponseCode())) && m_errorMarshaller) {
      const std::string named = m_errorMarshaller->ExtractRegion(outcome.GetErrorRef());
      // Only a client whose region is "zyl-global" follows a region named in the error. A name
      // equal to the region just used is no region retry, so a repeated answer falls under the
      // ordinary retry rules.
      if (m_region == "zyl-global" && !named.empty() && (!haveSignerRegion || named != signerRegion)) {
        signerRegion = named;
        haveSignerRegion = true;
        regionRetry = true;
      }
    }

    // Here retries counts those already made, so after the first failure it is 0 and the default
    // strategy asks for no wait.
    const int32_t delay = m_retryStrategy->CalculateDelayBeforeNextRetry(outcome.GetErrorRef(), retries);
    // AdjustClockSkew has to run before ShouldRetry, because it can replace the error with a
    // retryable one, and it stands first in the condition so that it runs for a region change too.
    // After a corrected clock or a new region the cause of the failure has been dealt with, so the
    // sleep is skipped.
    const bool shouldSleep = !AdjustClockSkew(outcome, signerName) && !regionRetry;
    // The short circuit matters: for a region change ShouldRetry is not called, so neither its
    // limit nor the quota applies to that step.
    if (!regionRetry && !m_retryStrategy->ShouldRetry(outcome.GetErrorRef(), retries)) break;
    if (Utils::Threading::Deadline::NoteIfExpired()) break;

    ZYL_LOGSTREAM_WARN(TAG, "Request failed, now waiting " << delay << " ms before attempting again.");
    // A request may hand out the same stream each time, already read to its end by the failed
    // attempt. clear must come first, since seekg does nothing while the fail flag is set.
    if (request && request->GetBody()) {
      request->GetBody()->clear();
      request->GetBody()->seekg(0);
    }
    if (request && request->GetRequestRetryHandler()) request->GetRequestRetryHandler()(*request);
    if (shouldSleep) m_httpClient->RetryRequestSleep(delay);
    // The sleep may have used up the remaining time. Leaving here returns the last real failure.
    if (Utils::Threading::Deadline::NoteIfExpired()) break;

    // Starts from the caller's address each time, so an endpoint named by an earlier error is not
    // carried over unless this error names it again.
    Http::URI nextUri = uri;
    const std::string endpoint =
        m_errorMarshaller ? m_errorMarshaller->ExtractEndpoint(outcome.GetErrorRef()) : std::string();
    if (!endpoint.empty()) nextUri.SetAuthority(endpoint);
    // A new object per attempt keeps headers and query parameters of the previous one from piling
    // up. It is assigned to httpRequest only after the null check, so OnFinish still gets a valid
    // request when creation fails.
    std::shared_ptr<Http::HttpRequest> next = Http::CreateHttpRequest(nextUri, method, streamFactory);
    if (!next) break;  // the SDK was shut down under the call
    httpRequest = next;
    httpRequest->SetHeaderValue(INVOCATION_ID_HEADER, invocationId);
    // The ttl is written in server time: with the server 5000 ms ahead and a time-out of 3000 ms,
    // it is the local clock plus 8000 ms. Without a server time the earlier value stays.
    if (!IsEpochOrInvalid(serverTime)) {
      requestInfo.ttl = Utils::DateTime::Now() + std::chrono::milliseconds(serverSkewMs + m_requestTimeoutMs);
    }
    requestInfo.attempt++;
    requestInfo.max = m_retryStrategy->GetMaxAttempts();
    httpRequest->SetHeaderValue(REQUEST_INFO_HEADER, requestInfo.ToString());
    Monitoring::OnRequestRetry(serviceName, operation, httpRequest, contexts);
  }
  Monitoring::OnFinish(serviceName, operation, httpRequest, contexts);
  return outcome;
}

HttpReplyOutcome ZYLClient::AttemptOneRequest(const std::shared_ptr<Http::HttpRequest>& httpRequest,
                                              const OrvaneWebServiceRequest& request, const char* signerName,
                                              const char* signerRegionOverride,
                                              const char* signerServiceNameOverride) const {
  // Headers, body and query parameters must be in place before signing, so that the signer works
  // on the finished request.
  BuildHttpRequest(request, httpRequest);
  ZYLAuthSigner* signer = GetSignerByName(signerName);
  if (!signer ||
      !signer->SignRequest(*httpRequest, signerRegionOverride, signerServiceNameOverride, request.SignBody())) {
    ZYL_LOGSTREAM_ERROR(TAG, "Request signing failed. Returning error.");
    return HttpReplyOutcome(CoreError(CoreErrors::CLIENT_SIGNING_FAILURE, "", "SDK failed to sign the request", false));
  }
  if (request.GetRequestSignedHandler()) request.GetRequestSignedHandler()(*httpRequest);
  ZYL_LOGSTREAM_DEBUG(TAG, "Request Successfully signed");
  return SendSigned(httpRequest);
}

HttpReplyOutcome ZYLClient::AttemptOneRequest(const std::shared_ptr<Http::HttpRequest>& httpRequest,
                                              const char* signerName, const char* /*requestName*/,
                                              const char* signerRegionOverride,
                                              const char* signerServiceNameOverride) const {
  ZYLAuthSigner* signer = GetSignerByName(signerName);
  // There is no request object to ask, so body signing is always on here.
  if (!signer || !signer->SignRequest(*httpRequest, signerRegionOverride, signerServiceNameOverride, true)) {
    ZYL_LOGSTREAM_ERROR(TAG, "Request signing failed. Returning error.");
    return HttpReplyOutcome(CoreError(CoreErrors::CLIENT_SIGNING_FAILURE, "", "SDK failed to sign the request", false));
  }
  ZYL_LOGSTREAM_DEBUG(TAG, "Request Successfully signed");
  // Set after signing, so the signer does not see this header on this path, unlike the one with a
  // request object.
  AddCommonHeaders(*httpRequest);
  return SendSigned(httpRequest);
}

HttpReplyOutcome ZYLClient::SendSigned(std::shared_ptr<Http::HttpRequest> httpRequest) const {
  std::shared_ptr<Http::HttpResponse> response = MakeHttpRequest(httpRequest);
  // Code 0 stands for no response and falls outside 200 to 299 as well. A client-side error counts
  // as failure even beside a success code, and so does a redirect such as 301.
  const int code = response ? static_cast<int>(response->GetResponseCode()) : 0;
  if (!response || response->HasClientError() || code < 200 || code > 299) {
    ZYL_LOGSTREAM_DEBUG(TAG, "Request returned error. Attempting to generate appropriate error codes from response");
    return HttpReplyOutcome(BuildZYLError(response));
  }
  ZYL_LOGSTREAM_DEBUG(TAG, "Request returned successful response.");
  return HttpReplyOutcome(response);
}

// form: 1 presign with expiry only, 2 with region, 3 with region and service name.
std::string ZYLClient::PresignBuilt(const std::shared_ptr<Http::HttpRequest>& request, const char* signerName,
                                    int form, const char* region, const char* serviceName,
                                    long long expirationInSeconds) const {
  // The request is null when creating it failed, which is reported in the same way as a missing
  // signer or a refused signature: an empty string.
  ZYLAuthSigner* signer = GetSignerByName(signerName);
  if (!signer || !request) return std::string();
  bool signedOk = false;
  if (form == 1) {
    signedOk = signer->PresignRequest(*request, expirationInSeconds);
  } else if (form == 2) {
    signedOk = signer->PresignRequest(*request, region, expirationInSeconds);
  } else {
    signedOk = signer->PresignRequest(*request, region, serviceName, expirationInSeconds);
  }
  return signedOk ? request->GetUri().GetURIString(true) : std::string();
}

std::string ZYLClient::Presign(Http::URI& uri, Http::HttpMethod method, const Http::HeaderValueCollection* headers,
                               const char* signerName, int form, const char* region, const char* serviceName,
                               long long expirationInSeconds) const {
  std::shared_ptr<Http::HttpRequest> request =
      Http::CreateHttpRequest(uri, method, Utils::Stream::DefaultResponseStreamFactoryMethod);
  if (!request) return std::string();
  if (headers) {
    for (const auto& header : *headers) request->SetHeaderValue(header.first, header.second);
  }
  return PresignBuilt(request, signerName, form, region, serviceName, expirationInSeconds);
}

// The overloads differ in three choices: which form of PresignRequest is used, whether custom
// headers are added, and which signer does the work. Form 1 ignores region and service name, so
// null is passed for both.
std::string ZYLClient::GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, long long expirationInSeconds) const {
  return Presign(uri, method, nullptr, Auth::SIGV4_SIGNER, 1, nullptr, nullptr, expirationInSeconds);
}

std::string ZYLClient::GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method,
                                            const Http::HeaderValueCollection& customizedHeaders,
                                            long long expirationInSeconds) const {
  return Presign(uri, method, &customizedHeaders, Auth::SIGV4_SIGNER, 1, nullptr, nullptr, expirationInSeconds);
}

std::string ZYLClient::GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                            long long expirationInSeconds) const {
  return Presign(uri, method, nullptr, Auth::SIGV4_SIGNER, 2, region, nullptr, expirationInSeconds);
}

std::string ZYLClient::GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                            const Http::HeaderValueCollection& customizedHeaders,
                                            long long expirationInSeconds) const {
  return Presign(uri, method, &customizedHeaders, Auth::SIGV4_SIGNER, 2, region, nullptr, expirationInSeconds);
}

std::string ZYLClient::GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                            const char* serviceName, long long expirationInSeconds) const {
  return Presign(uri, method, nullptr, Auth::SIGV4_SIGNER, 3, region, serviceName, expirationInSeconds);
}

std::string ZYLClient::GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                            const char* serviceName,
                                            const Http::HeaderValueCollection& customizedHeaders,
                                            long long expirationInSeconds) const {
  return Presign(uri, method, &customizedHeaders, Auth::SIGV4_SIGNER, 3, region, serviceName, expirationInSeconds);
}

// This overload and the next let the caller choose the signer by name, where the others fix it to
// SIGV4_SIGNER; a null name gives an empty string.
std::string ZYLClient::GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                            const char* serviceName, const char* signerName,
                                            long long expirationInSeconds) const {
  return Presign(uri, method, nullptr, signerName, 3, region, serviceName, expirationInSeconds);
}

std::string ZYLClient::GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                            const char* serviceName, const char* signerName,
                                            const Http::HeaderValueCollection& customizedHeaders,
                                            long long expirationInSeconds) const {
  return Presign(uri, method, &customizedHeaders, signerName, 3, region, serviceName, expirationInSeconds);
}

std::shared_ptr<Http::HttpRequest> ZYLClient::ConvertToRequestForPresigning(
    const OrvaneWebServiceRequest& request, Http::URI& uri, Http::HttpMethod method,
    const Http::QueryStringParameterCollection& extraParams) const {
  // Changes the caller's uri as well: the request first writes its body and query parameters into
  // it, and the HTTP request is then created from the result. Doing this later would leave those
  // parameters out of the signed URL.
  request.PutToPresignedUrl(uri);
  std::shared_ptr<Http::HttpRequest> httpRequest =
      Http::CreateHttpRequest(uri, method, Utils::Stream::DefaultResponseStreamFactoryMethod);
  if (!httpRequest) return nullptr;
  // Added to the HTTP request's URI once it exists, but still before the caller presigns it, so
  // the signer sees these parameters too.
  for (const auto& param : extraParams) httpRequest->GetUri().AddQueryStringParameter(param.first.c_str(), param.second);
  return httpRequest;
}

std::string ZYLClient::GeneratePresignedUrl(const OrvaneWebServiceRequest& request, Http::URI& uri,
                                            Http::HttpMethod method, const char* region,
                                            const Http::QueryStringParameterCollection& extraParams,
                                            long long expirationInSeconds) const {
  return PresignBuilt(ConvertToRequestForPresigning(request, uri, method, extraParams), Auth::SIGV4_SIGNER, 2,
                      region, nullptr, expirationInSeconds);
}

std::string ZYLClient::GeneratePresignedUrl(const OrvaneWebServiceRequest& request, Http::URI& uri,
                                            Http::HttpMethod method, const char* region, const char* serviceName,
                                            const Http::QueryStringParameterCollection& extraParams,
                                            long long expirationInSeconds) const {
  return PresignBuilt(ConvertToRequestForPresigning(request, uri, method, extraParams), Auth::SIGV4_SIGNER, 3,
                      region, serviceName, expirationInSeconds);
}

std::string ZYLClient::GeneratePresignedUrl(const OrvaneWebServiceRequest& request, Http::URI& uri,
                                            Http::HttpMethod method,
                                            const Http::QueryStringParameterCollection& extraParams,
                                            long long expirationInSeconds) const {
  return PresignBuilt(ConvertToRequestForPresigning(request, uri, method, extraParams), Auth::SIGV4_SIGNER, 1,
                      nullptr, nullptr, expirationInSeconds);
}

namespace {

// Wraps the reply without reading it. The stream is taken out of the response, so the caller can
// read the body after the response object is gone, and a failure keeps its error unchanged.
StreamReplyOutcome TakeStream(HttpReplyOutcome&& outcome) {
  if (!outcome.Succeeded()) return StreamReplyOutcome(std::move(outcome.GetErrorRef()));
  Http::HttpResponse& response = *outcome.GetResultRef();
  return StreamReplyOutcome(OrvaneWebServiceResult<Utils::Stream::ResponseStream>(
      std::move(response.SwapResponseStreamOwnership()), response.GetHeaders(), response.GetResponseCode()));
}

}  // namespace

StreamReplyOutcome ZYLClient::MakeRequestWithUnparsedResponse(const Http::URI& uri,
                                                              const OrvaneWebServiceRequest& request,
                                                              Http::HttpMethod method, const char* signerName,
                                                              const char* signerRegionOverride,
                                                              const char* signerServiceNameOverride) const {
  return TakeStream(
      AttemptExhaustively(uri, request, method, signerName, signerRegionOverride, signerServiceNameOverride));
}

StreamReplyOutcome ZYLClient::MakeRequestWithUnparsedResponse(const Http::URI& uri, Http::HttpMethod method,
                                                              const char* signerName, const char* requestName,
                                                              const char* signerRegionOverride,
                                                              const char* signerServiceNameOverride) const {
  return TakeStream(
      AttemptExhaustively(uri, method, signerName, requestName, signerRegionOverride, signerServiceNameOverride));
}

// Null for a missing client or request, which SendSigned reports as an error without a response. A
// rate limiter that was not configured is passed as null.
std::shared_ptr<Http::HttpResponse> ZYLClient::MakeHttpRequest(std::shared_ptr<Http::HttpRequest>& request) const {
  if (!m_httpClient || !request) return nullptr;
  return m_httpClient->MakeRequest(request, m_readRateLimiter.get(), m_writeRateLimiter.get());
}

// Returns true when the signer was corrected, which tells RunLoop to skip the wait. It also
// changes the outcome: the error is replaced by a retryable copy. A missing signer or server time,
// or a small gap, leaves both untouched.
bool ZYLClient::AdjustClockSkew(HttpReplyOutcome& outcome, const char* signerName) const {
  if (!m_enableClockSkewAdjustment) return false;
  ZYLAuthSigner* signer = GetSignerByName(signerName);
  if (!signer) return false;
  ZYL_LOGSTREAM_WARN(TAG, "If the signature check failed. This could be because of a time skew. Attempting to "
                          "adjust the signer.");
  const Utils::DateTime serverTime = GetServerTimeFromError(outcome.GetErrorRef());
  const Utils::DateTime signingTime = signer->GetSigningTimestamp();
  if (IsEpochOrInvalid(serverTime)) {
    ZYL_LOGSTREAM_DEBUG(TAG, "Date header was not found in the response, can't attempt to detect clock skew");
    return false;
  }
  ZYL_LOGSTREAM_DEBUG(TAG, "Server time is " << serverTime.ToGmtString(Utils::DateFormat::RFC822)
                                             << ", while client time is "
                                             << Utils::DateTime::Now().ToGmtString(Utils::DateFormat::RFC822));
  // Compared with the signer's timestamp, as that is the time the server was shown. A gap of
  // 239999 ms is left alone and one of exactly 240000 ms is corrected, whichever side is ahead.
  const int64_t difference = serverTime.Millis() - signingTime.Millis();
  if (difference > -SKEW_THRESHOLD_MS && difference < SKEW_THRESHOLD_MS) return false;

  // The correction itself is measured from the current clock: a server 300000 ms ahead of it gives
  // a skew of 300000.
  const int64_t skew = serverTime.Millis() - Utils::DateTime::Now().Millis();
  ZYL_LOGSTREAM_INFO(TAG, "Computed time difference as " << skew << " milliseconds. Adjusting signer with the skew.");
  signer->SetClockSkew(std::chrono::milliseconds(skew));
  // A reference into outcome, so everything needed must be copied into the new error before
  // outcome is assigned.
  const CoreError& old = outcome.GetErrorRef();
  // The retry flag is forced to true; the strategy's limit on attempts still applies. Headers and
  // response code are carried over because the loop still looks for an endpoint in this error.
  CoreError retryable(old.GetErrorType(), old.GetExceptionName(), old.GetMessage(), true);
  retryable.SetResponseHeaders(old.GetResponseHeaders());
  retryable.SetResponseCode(old.GetResponseCode());
  outcome = HttpReplyOutcome(std::move(retryable));
  return true;
}

// Chooses the error by how far the exchange got: no response, an error in the HTTP client, a reply
// without body, or a body for the marshaller. rewindBody matters only in the last case.
CoreError ZYLClient::BuildZYLErrorCommon(const std::shared_ptr<Http::HttpResponse>& response, bool rewindBody) const {
  CoreError error;
  if (!response) {
    error = CoreError(CoreErrors::UNKNOWN, "", "No response.", false);
  } else if (response->HasClientError()) {
    // Of the client-side errors just a failed network connection is marked retryable; a cancelled
    // request, for one, is not.
    error = CoreError(response->GetClientErrorType(), "", response->GetClientErrorMessage(),
                      response->GetClientErrorType() == CoreErrors::NETWORK_CONNECTION);
  } else {
    std::iostream& body = response->GetResponseBody();
    const int code = static_cast<int>(response->GetResponseCode());
    // tellp gives the number of bytes written to the body, so below 1 means empty; it gives -1 on
    // a failed stream.
    if (body.fail() || body.tellp() < 1) {
      // Without a body the status code is all there is to go on: 403 becomes ACCESS_DENIED and is
      // not retryable, 503 stays UNKNOWN but is retryable.
      CoreErrors type = CoreErrors::UNKNOWN;
      if (code == 401 || code == 403) type = CoreErrors::ACCESS_DENIED;
      if (code == 404) type = CoreErrors::RESOURCE_NOT_FOUND;
      error = CoreError(type, "", "No response body.", IsRetryableWithoutBody(code));
    } else {
      // If something has already read from the body, the marshaller would otherwise start in the
      // middle.
      if (rewindBody && body.tellp() > 0 && body.tellg() > 0) body.seekg(0);
      error = m_errorMarshaller ? m_errorMarshaller->Marshall(*response)
                                : CoreError(CoreErrors::UNKNOWN, "", "No error marshaller.", false);
    }
  }
  // Attached last, because each branch above assigns a whole new error. RunLoop needs the headers
  // for the server's date and the code to recognise a region redirect.
  if (response) {
    error.SetResponseHeaders(response->GetHeaders());
    error.SetResponseCode(response->GetResponseCode());
    error.SetRemoteHostIpAddress(response->GetOriginatingRequest().GetResolvedRemoteHost());
  }
  ZYL_LOGSTREAM_ERROR(TAG, error);
  return error;
}

void ZYLClient::BuildHttpRequest(const OrvaneWebServiceRequest& request,
                                 const std::shared_ptr<Http::HttpRequest>& httpRequest) const {
  // The request's own headers go in first, since AddContentBodyToRequest keeps a content-length or
  // content-md5 it finds there.
  AddHeadersToRequest(httpRequest, request.GetHeaders());
  if (request.IsEventStreamRequest()) {
    httpRequest->AddContentBody(request.GetBody());
  } else {
    // m_httpClient is used without a null check because RunLoop has already refused to start
    // without one.
    AddContentBodyToRequest(httpRequest, request.GetBody(), request.ShouldComputeContentMd5(),
                            request.IsStreaming() && request.IsChunked() &&
                                m_httpClient->SupportsChunkedTransferEncoding());
  }
  httpRequest->SetDataReceivedEventHandler(request.GetDataReceivedEventHandler());
  httpRequest->SetDataSentEventHandler(request.GetDataSentEventHandler());
  httpRequest->SetContinueRequestHandle(request.GetContinueRequestHandler());
  request.AddQueryStringParameters(httpRequest->GetUri());
}

void ZYLClient::AddHeadersToRequest(const std::shared_ptr<Http::HttpRequest>& httpRequest,
                                    const Http::HeaderValueCollection& headerValues) const {
  for (const auto& header : headerValues) httpRequest->SetHeaderValue(header.first, header.second);
  AddCommonHeaders(*httpRequest);
}

void ZYLClient::AddCommonHeaders(Http::HttpRequest& httpRequest) const {
  httpRequest.SetHeaderValue("user-agent", m_userAgent);
}

void ZYLClient::AddContentBodyToRequest(const std::shared_ptr<Http::HttpRequest>& httpRequest,
                                        const std::shared_ptr<std::iostream>& body, bool needsContentMd5,
                                        bool isChunked) const {
  httpRequest->AddContentBody(body);
  if (!body) {
    ZYL_LOGSTREAM_TRACE(TAG, "No content body, content-length headers");
    const Http::HttpMethod method = httpRequest->GetMethod();
    // POST and PUT state a length of zero; for other methods a content-length set by the request's
    // headers is removed, as there is no body to match it.
    if (method == Http::HttpMethod::POST || method == Http::HttpMethod::PUT) {
      httpRequest->SetHeaderValue("content-length", "0");
    } else {
      httpRequest->DeleteHeader("content-length");
    }
  } else if (isChunked && !httpRequest->HasHeader("content-length")) {
    // A content-length given by the request wins over chunked encoding; HTTP does not allow the
    // two headers together.
    httpRequest->SetHeaderValue("transfer-encoding", "chunked");
  } else if (!httpRequest->HasHeader("content-length")) {
    if (!m_httpClient->SupportsChunkedTransferEncoding()) {
      ZYL_LOGSTREAM_WARN(TAG, "This http client doesn't support transfer-encoding:chunked. "
                                  << "The request may fail if it's not a seekable stream.");
    }
    ZYL_LOGSTREAM_TRACE(TAG, "Found body, but content-length has not been set, attempting to compute content-length");
    // The length is the distance to the end, and the stream is put back to its start so that it is
    // sent whole: for 11 bytes of payload the header is "11".
    body->seekg(0, std::ios_base::end);
    const std::streamoff size = body->tellg();
    body->seekg(0, std::ios_base::beg);
    // A body that cannot seek answers -1; a negative length is no HTTP.
    httpRequest->SetHeaderValue("content-length", std::to_string(size < 0 ? 0 : size));
  }
  if (needsContentMd5 && body && !httpRequest->HasHeader("content-md5")) {
    ZYL_LOGSTREAM_TRACE(TAG, "Found body, and content-md5 needs to be set" << ", attempting to compute content-md5");
    // Without a hash object, or when hashing fails, the request goes out without content-md5; it
    // is not stopped.
    Utils::Crypto::HashResult md5 = m_hash ? m_hash->Calculate(*body) : Utils::Crypto::HashResult(false);
    // Hashing can leave the end-of-file flag set, which would stop the body from being read for
    // sending.
    body->clear();
    if (md5.Succeeded()) {
      httpRequest->SetHeaderValue("content-md5", Utils::HashingUtils::Base64Encode(md5.GetResultRef()));
    }
  }
}

// SendSigned reaches this override for each failed reply; the rewind is asked for in case the body
// has already been read.
CoreError ZYLXMLClient::BuildZYLError(const std::shared_ptr<Http::HttpResponse>& response) const {
  return BuildZYLErrorCommon(response, true);
}

// No rewind: the marshaller gets the body at its current read position.
CoreError ZYLJsonClient::BuildZYLError(const std::shared_ptr<Http::HttpResponse>& response) const {
  return BuildZYLErrorCommon(response, false);
}

namespace {

// Asks the write position, so nothing is consumed; a failed stream answers -1 and counts as empty.
bool HasBody(const Http::HttpResponse& response) { return response.GetResponseBody().tellp() > 0; }

}  // namespace

XmlReplyOutcome ZYLXMLClient::MakeRequest(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                                          Http::HttpMethod method, const char* signerName,
                                          const char* signerRegionOverride,
                                          const char* signerServiceNameOverride) const {
  HttpReplyOutcome outcome =
      AttemptExhaustively(uri, request, method, signerName, signerRegionOverride, signerServiceNameOverride);
  if (!outcome.Succeeded()) return XmlReplyOutcome(std::move(outcome.GetErrorRef()));
  const Http::HttpResponse& response = *outcome.GetResultRef();
  // An empty body is a valid answer: the parser is not called, and success carries an empty
  // document with the headers.
  if (!HasBody(response)) {
    return XmlReplyOutcome(
        OrvaneWebServiceResult<Utils::Xml::XmlDocument>(Utils::Xml::XmlDocument(), response.GetHeaders()));
  }
  Utils::Xml::XmlDocument document = Utils::Xml::XmlDocument::CreateFromXmlStream(response.GetResponseBody());
  // The retry loop has already ended, so a reply that arrived well but does not parse becomes a
  // failure without another attempt.
  if (!document.WasParseSuccessful()) {
    ZYL_LOGSTREAM_ERROR(TAG, "Xml parsing for error failed with message " << document.GetErrorMessage());
    return XmlReplyOutcome(CoreError(CoreErrors::UNKNOWN, "Xml Parse Error", document.GetErrorMessage(), false));
  }
  return XmlReplyOutcome(OrvaneWebServiceResult<Utils::Xml::XmlDocument>(std::move(document), response.GetHeaders(),
                                                                         response.GetResponseCode()));
}

XmlReplyOutcome ZYLXMLClient::MakeRequest(const Http::URI& uri, Http::HttpMethod method, const char* signerName,
                                          const char* requestName, const char* signerRegionOverride,
                                          const char* signerServiceNameOverride) const {
  // With no request object, the operation's name comes from the caller; the loop uses it for
  // monitoring and for the deadline step.
  HttpReplyOutcome outcome =
      AttemptExhaustively(uri, method, signerName, requestName, signerRegionOverride, signerServiceNameOverride);
  if (!outcome.Succeeded()) return XmlReplyOutcome(std::move(outcome.GetErrorRef()));
  const Http::HttpResponse& response = *outcome.GetResultRef();
  if (!HasBody(response)) {
    return XmlReplyOutcome(
        OrvaneWebServiceResult<Utils::Xml::XmlDocument>(Utils::Xml::XmlDocument(), response.GetHeaders()));
  }
  return XmlReplyOutcome(OrvaneWebServiceResult<Utils::Xml::XmlDocument>(
      Utils::Xml::XmlDocument::CreateFromXmlStream(response.GetResponseBody()), response.GetHeaders(),
      response.GetResponseCode()));
}

JsonReplyOutcome ZYLJsonClient::MakeRequest(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                                            Http::HttpMethod method, const char* signerName,
                                            const char* signerRegionOverride,
                                            const char* signerServiceNameOverride) const {
  HttpReplyOutcome outcome =
      AttemptExhaustively(uri, request, method, signerName, signerRegionOverride, signerServiceNameOverride);
  if (!outcome.Succeeded()) return JsonReplyOutcome(std::move(outcome.GetErrorRef()));
  const Http::HttpResponse& response = *outcome.GetResultRef();
  if (!HasBody(response)) {
    return JsonReplyOutcome(
        OrvaneWebServiceResult<Utils::Json::JsonValue>(Utils::Json::JsonValue(), response.GetHeaders()));
  }
  return JsonReplyOutcome(OrvaneWebServiceResult<Utils::Json::JsonValue>(
      Utils::Json::JsonValue(response.GetResponseBody()), response.GetHeaders(), response.GetResponseCode()));
}

namespace {

// Never looks at the body, even if one arrived: on success only the headers are handed on.
XmlReplyOutcome EmptyDocument(HttpReplyOutcome&& outcome) {
  if (!outcome.Succeeded()) return XmlReplyOutcome(std::move(outcome.GetErrorRef()));
  return XmlReplyOutcome(OrvaneWebServiceResult<Utils::Xml::XmlDocument>(Utils::Xml::XmlDocument(),
                                                                         outcome.GetResultRef()->GetHeaders()));
}

// A body that does not parse is a failure.
JsonReplyOutcome ParsedJson(HttpReplyOutcome&& outcome) {
  if (!outcome.Succeeded()) return JsonReplyOutcome(std::move(outcome.GetErrorRef()));
  const Http::HttpResponse& response = *outcome.GetResultRef();
  // Checked before parsing, so an empty reply counts as success and not as a parse error.
  if (!HasBody(response)) {
    return JsonReplyOutcome(
        OrvaneWebServiceResult<Utils::Json::JsonValue>(Utils::Json::JsonValue(), response.GetHeaders()));
  }
  Utils::Json::JsonValue value(response.GetResponseBody());
  if (!value.WasParseSuccessful()) {
    return JsonReplyOutcome(CoreError(CoreErrors::UNKNOWN, "Json Parser Error", value.GetErrorMessage(), false));
  }
  return JsonReplyOutcome(
      OrvaneWebServiceResult<Utils::Json::JsonValue>(std::move(value), response.GetHeaders(), response.GetResponseCode()));
}

}  // namespace

// Retries work as for MakeRequest; the difference is in the answer, which has an empty document in
// place of the body.
XmlReplyOutcome ZYLXMLClient::MakeRequestWithEventStream(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                                                         Http::HttpMethod method, const char* signerName,
                                                         const char* signerRegionOverride,
                                                         const char* signerServiceNameOverride) const {
  return EmptyDocument(
      AttemptExhaustively(uri, request, method, signerName, signerRegionOverride, signerServiceNameOverride));
}

XmlReplyOutcome ZYLXMLClient::MakeRequestWithEventStream(const Http::URI& uri, Http::HttpMethod method,
                                                         const char* signerName, const char* requestName,
                                                         const char* signerRegionOverride,
                                                         const char* signerServiceNameOverride) const {
  return EmptyDocument(
      AttemptExhaustively(uri, method, signerName, requestName, signerRegionOverride, signerServiceNameOverride));
}

JsonReplyOutcome ZYLJsonClient::MakeRequest(const Http::URI& uri, Http::HttpMethod method, const char* signerName,
                                            const char* requestName, const char* signerRegionOverride,
                                            const char* signerServiceNameOverride) const {
  return ParsedJson(
      AttemptExhaustively(uri, method, signerName, requestName, signerRegionOverride, signerServiceNameOverride));
}

// Sends the given request once, with no signing, retries or deadline check here, so the caller
// must have built and signed it already. A null request ends as a "No response." error.
JsonReplyOutcome ZYLJsonClient::MakeEventStreamRequest(std::shared_ptr<Http::HttpRequest>& request) const {
  return ParsedJson(SendSigned(request));
}

}  // namespace Client
}  // namespace Zyl

// The curl client: libcurl's global state, one transfer per MakeRequest with
// a pooled handle, the transfer callbacks, and redirects followed only where
// no credential can leak.
#include "core/http/curl/CurlHttpClient.h"

#include <curl/curl.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "core/client/ClientConfiguration.h"
#include "core/client/CoreErrors.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/HttpRequest.h"
#include "core/http/curl/CurlCallbacks.h"
#include "core/http/standard/StandardHttpResponse.h"
#include "core/monitoring/MonitoringInterface.h"
#include "core/utils/DateTime.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"
#include "core/utils/ratelimiter/RateLimiterInterface.h"
#include "core/utils/threading/Deadline.h"

namespace Zyl {
namespace Http {

namespace {

const char CURL_HTTP_CLIENT_TAG[] = "CurlHttpClient";
const char CURL_LOG_TAG[] = "CURL";

using Utils::StringUtils;

// Asked by WriteData, ReadBody and SeekBody in the middle of a transfer, so that a cancelled
// request or a client with processing switched off ends it early instead of at its end.
bool ClientMayContinue(const CurlHttpClient* client, const HttpRequest* request) {
  return client->ContinueRequest(*request) && client->IsRequestProcessingEnabled();
}

bool HasLength(const HttpRequest& request) {
  return request.HasHeader(CONTENT_LENGTH_HEADER) && request.GetHeaderValue(CONTENT_LENGTH_HEADER) != "0";
}

// Chooses how libcurl sends the method, which also decides whether it asks ReadBody for a body.
// Where no body is due, CURLOPT_CUSTOMREQUEST just changes the method's name and leaves the upload
// machinery off.
void SetMethodOptions(CURL* handle, const HttpRequest& request, HttpMethod method) {
  const bool lengthOrChunked = HasLength(request) || request.HasHeader(TRANSFER_ENCODING_HEADER);
  switch (method) {
    case HttpMethod::GET:
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::POST:
      if (request.HasHeader(CONTENT_LENGTH_HEADER) && request.GetHeaderValue(CONTENT_LENGTH_HEADER) == "0") {
        // A POST of length "0" has nothing to read, so it goes out as a renamed bodyless request;
        // any other POST, even one without a length header, takes the CURLOPT_POST way.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "POST");
      } else {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
      }
      break;
    case HttpMethod::DELETE:
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
    case HttpMethod::PUT:
      if (lengthOrChunked) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);  // what the deprecated CURLOPT_PUT sets
      } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
      }
      break;
    case HttpMethod::HEAD:
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      // Must follow CURLOPT_HTTPGET, which switches CURLOPT_NOBODY off again. Without it libcurl
      // would wait for a body that a HEAD response does not carry.
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::PATCH:
      // CURLOPT_POST turns on the sending of a body and the custom request then replaces the word
      // POST, so a PATCH with neither a length nor a transfer encoding goes out without a body.
      if (lengthOrChunked) curl_easy_setopt(handle, CURLOPT_POST, 1L);
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PATCH");
      break;
    default:
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
      break;
  }
}

std::string MetricName(Monitoring::HttpClientMetricsType type) {
  return Monitoring::GetHttpClientMetricNameByType(type);
}

// Other 3xx codes, such as 300 and 304, end the loop in MakeRequest and reach the caller as they
// are.
bool IsRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

uint16_t EffectivePort(const URI& uri) { return uri.GetPort(); }

// Whether a redirect from `from` to `target` may be followed: never from https
// to http; with credentials only to the same scheme, host and port.
bool MayFollow(const URI& from, const std::string& target, bool carriesCredentials) {
  URI to;
  // An address the URI constructor rejects by throwing counts as one not to follow, so the
  // redirect response itself is returned.
  try {
    to = URI(target);
  } catch (const std::exception&) {
    return false;
  }
  const std::string lowerTarget = StringUtils::ToLower(target.c_str());
  const bool targetHttps = lowerTarget.compare(0, 8, "https://") == 0;
  const bool targetHttp = lowerTarget.compare(0, 7, "http://") == 0;
  if (!targetHttps && !(targetHttp && from.GetScheme() == Scheme::HTTP)) return false;
  if (!carriesCredentials) return true;
  return to.GetScheme() == from.GetScheme() &&
         StringUtils::ToLower(to.GetAuthority().c_str()) == StringUtils::ToLower(from.GetAuthority().c_str()) &&
         EffectivePort(to) == EffectivePort(from);
}

// The port is left out just when it is the default of its own scheme: http on 80 gives "a", but
// http on 443 gives "a:443".
std::string HostHeaderFor(const URI& uri) {
  const bool defaultPort = (uri.GetScheme() == Scheme::HTTP && uri.GetPort() == 80) ||
                           (uri.GetScheme() == Scheme::HTTPS && uri.GetPort() == 443);
  return defaultPort ? uri.GetAuthority() : uri.GetAuthority() + ":" + std::to_string(uri.GetPort());
}

// Owns a curl_slist and frees it at scope exit. libcurl keeps the pointer given to
// CURLOPT_HTTPHEADER and not a copy, so the list must live until the transfer is over; copying is
// deleted because two owners would free it twice.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { Clear(); }
  void Clear() {
    if (list != nullptr) curl_slist_free_all(list);
    list = nullptr;
  }
  // curl_slist_append copies the text, so the line may be a temporary. It returns the head of the
  // list, which is new for the first entry.
  void Append(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// Headers whose values are tokens, logged without them.
const char METADATA_TOKEN_HEADER[] = "x-zyl-nodex-metadata-token";
const char SSO_BEARER_TOKEN_HEADER[] = "x-vrz-sso_bearer_token";

// The request's headers (the "host" value replaced by hostOverride when it is
// not empty; without the body's headers when withoutBody), then the empty
// headers that keep libcurl from adding its own.
void BuildHeaderList(const HttpRequest& request, const std::string& hostOverride, bool withoutBody,
                     bool disableExpect, bool logThem, HeaderList& out) {
  // Lower-cased to match the header names of the request, which the comparisons below treat as
  // lower-case.
  const std::string securityTokenHeader = StringUtils::ToLower(ZYL_SECURITY_TOKEN);
  if (logThem) ZYL_LOGSTREAM_TRACE(CURL_HTTP_CLIENT_TAG, "Including headers:");
  for (const auto& header : request.GetHeaders()) {
    // After a redirect has dropped the body, headers that describe it would announce content that
    // is not sent. A leftover content-length, for example, would make the server wait for bytes.
    if (withoutBody && (header.first == CONTENT_LENGTH_HEADER || header.first == CONTENT_TYPE_HEADER ||
                        header.first == TRANSFER_ENCODING_HEADER || header.first == CONTENT_MD5_HEADER)) {
      continue;
    }
    const std::string& value = header.first == HOST_HEADER && !hostOverride.empty() ? hostOverride : header.second;
    const std::string line = header.first + ": " + value;
    if (logThem) {
      // Affects the log line alone: the list still receives the name with its value.
      const bool secret = header.first == AUTHORIZATION_HEADER || header.first == securityTokenHeader ||
                          header.first == METADATA_TOKEN_HEADER || header.first == SSO_BEARER_TOKEN_HEADER;
      ZYL_LOGSTREAM_TRACE(CURL_HTTP_CLIENT_TAG, (secret ? header.first + ": " : line));
    }
    // "name:" alone would drop the header; "name;" sends it empty.
    out.Append(value.empty() ? header.first + ";" : line);
  }
  // A name with a bare colon tells libcurl to leave its own header of that name out. With
  // withoutBody set this is needed even when the request has the header, as the loop above skipped
  // it.
  if (withoutBody || !request.HasHeader(TRANSFER_ENCODING_HEADER)) out.Append("transfer-encoding:");
  if (withoutBody || !request.HasHeader(CONTENT_LENGTH_HEADER)) out.Append("content-length:");
  if (withoutBody || !request.HasHeader(CONTENT_TYPE_HEADER)) out.Append("content-type:");
  // Keeps libcurl from sending "Expect: 100-continue" and waiting for the server's go-ahead before
  // a larger body.
  if (disableExpect) out.Append("Expect:");
}

}  // namespace

std::atomic<bool> CurlHttpClient::isInit{false};

void SetOptCodeForHttpMethod(CURL* requestHandle, const std::shared_ptr<HttpRequest>& request) {
  SetMethodOptions(requestHandle, *request, request->GetMethod());
}

// Passes the pool the time-outs that serve as defaults for its handles; requestTimeoutMs becomes
// the low-speed time, which libcurl takes in whole seconds. The same values are kept here too, for
// the deadline bounds and the millisecond stall check of MakeRequest.
CurlHttpClient::CurlHttpClient(const Client::ClientConfiguration& clientConfig)
    : m_curlHandleContainer(clientConfig.maxConnections, clientConfig.httpRequestTimeoutMs,
                            clientConfig.connectTimeoutMs, clientConfig.tcpKeepAlive,
                            clientConfig.tcpKeepAliveIntervalMs, clientConfig.requestTimeoutMs,
                            clientConfig.lowSpeedLimit),
      m_isUsingProxy(!clientConfig.proxyHost.empty()),
      m_proxyUserName(clientConfig.proxyUserName),
      m_proxyPassword(clientConfig.proxyPassword),
      m_proxyScheme(SchemeMapper::ToString(clientConfig.proxyScheme)),
      m_proxyHost(clientConfig.proxyHost),
      m_proxyPort(clientConfig.proxyPort),
      m_verifySSL(clientConfig.verifySSL),
      m_caPath(clientConfig.caPath),
      m_caFile(clientConfig.caFile),
      m_disableExpectHeader(clientConfig.disableExpectHeader),
      m_allowRedirects(true),
      m_httpRequestTimeoutMs(clientConfig.httpRequestTimeoutMs),
      m_connectTimeoutMs(clientConfig.connectTimeoutMs),
      m_requestTimeoutMs(clientConfig.requestTimeoutMs),
      m_lowSpeedLimit(clientConfig.lowSpeedLimit) {
  for (uint32_t i = 0; i < clientConfig.nonProxyHosts.GetSize(); ++i) {
    // CURLOPT_NOPROXY takes one comma-separated text: the hosts "a" and "b" become "a,b".
    if (i > 0) m_nonProxyHosts += ',';
    m_nonProxyHosts += clientConfig.nonProxyHosts[i];
  }
  switch (clientConfig.redirectPolicy) {
    case Client::FollowRedirectsPolicy::NEVER: m_allowRedirects = false; break;
    case Client::FollowRedirectsPolicy::ALWAYS: m_allowRedirects = true; break;
    // Any policy other than NEVER and ALWAYS follows redirects unless the region is "zyl-global".
    default: m_allowRedirects = clientConfig.region != "zyl-global"; break;
  }
}

void CurlHttpClient::InitGlobalState() {
  // The exchange returns the old value, so repeated calls do nothing until CleanupGlobalState has
  // cleared the flag.
  if (isInit.exchange(true)) return;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ZYL_LOGSTREAM_INFO(CURL_HTTP_CLIENT_TAG, "Initializing Curl library with version: "
                                               << info->version << ", ssl version: "
                                               << (info->ssl_version != nullptr ? info->ssl_version : ""));
  curl_global_init(CURL_GLOBAL_ALL);
}

// libcurl's state is gone after the clean-up: a later start-up in the same
// process (the driver starts the SDK again for a later connection) must set
// it up again instead of leaving it to curl_easy_init's implicit,
// thread-unsafe start-up.
void CurlHttpClient::CleanupGlobalState() {
  if (isInit.exchange(false)) curl_global_cleanup();
}

// Runs the request on one pooled handle, looping once per redirect hop, and reports failures
// through the error type of the response instead of throwing them. The handle goes back to the
// pool on the single path after the loop, so a new early return behind AcquireCurlHandle would
// have to give it back as well, or the destructor of the pool would wait forever.
std::shared_ptr<HttpResponse> CurlHttpClient::MakeRequest(const std::shared_ptr<HttpRequest>& request,
                                                          Utils::RateLimits::RateLimiterInterface* readLimiter,
                                                          Utils::RateLimits::RateLimiterInterface* writeLimiter) const {
  LogSwallowedSignals();
  const URI& uri = request->GetUri();
  std::string url = uri.GetURIString(true);
  std::shared_ptr<HttpResponse> response = std::make_shared<Standard::StandardHttpResponse>(request);
  ZYL_LOGSTREAM_TRACE(CURL_HTTP_CLIENT_TAG, "Making request to " << url);
  if (writeLimiter != nullptr) writeLimiter->ApplyAndPayForCost(request->GetSize());

  // Tested before a handle is taken, so this return has nothing to give back.
  if (Utils::Threading::Deadline::Expired()) {
    Utils::Threading::Deadline::NoteExpired();
    response->SetClientErrorType(Client::CoreErrors::REQUEST_TIMEOUT);
    response->SetClientErrorMessage("The login timeout expired before the request to " + uri.GetAuthority() +
                                    " was sent");
    return response;
  }

  HeaderList headers;
  BuildHeaderList(*request, std::string(), false, m_disableExpectHeader, true, headers);

  CURL* handle = m_curlHandleContainer.AcquireCurlHandle();
  if (handle == nullptr) {
    // Nothing was sent: a response without code and without error would read
    // as neither success nor failure, so it carries a network error.
    response->SetClientErrorType(Client::CoreErrors::NETWORK_CONNECTION);
    response->SetClientErrorMessage("No curl handle available");
    ZYL_LOGSTREAM_ERROR(CURL_HTTP_CLIENT_TAG, "No curl handle available");
    return response;
  }
  ZYL_LOGSTREAM_DEBUG(CURL_HTTP_CLIENT_TAG, "Obtained connection handle " << handle);

  const std::shared_ptr<std::iostream>& body = request->GetContentBody();
  // The body may not stand at its beginning, so the position is kept; a redirect that repeats the
  // body goes back to this place.
  const std::streampos bodyStart = body ? body->tellg() : std::streampos(-1);
  const bool carriesCredentials =
      request->HasHeader(AUTHORIZATION_HEADER) || request->HasHeader(ZYL_SECURITY_TOKEN);
  HttpMethod method = request->GetMethod();
  bool sendBody = static_cast<bool>(body);
  bool bodyDropped = false;
  // The address of the current hop. Each redirect is judged against it and not against the first
  // address; as a request with credentials must keep scheme, host and port at each step, it stays
  // with the first ones.
  URI hopUri = uri;

  // Both contexts live on this stack frame and libcurl holds their addresses, which is sound
  // because curl_easy_perform returns only when the transfer is over and giving the handle back
  // drops them.
  CurlWriteCallbackContext writeContext{this, request.get(), response.get(), readLimiter, 0};
  CurlReadCallbackContext readContext{this, handle, writeLimiter, request.get()};
  const int64_t start = Utils::DateTime::CurrentTimeMillis();
  CURLcode result = CURLE_OK;
  bool goOn = true;
  // Both of libcurl's time-outs are the deadline's: a time-out is then its
  // expiry, whatever libcurl's clock and this one's rounding say.
  bool deadlineLimits = false;
  // Below 1 byte a second for the request time-out: the transfer stalls.
  CurlTransferWatch watch{nullptr, m_lowSpeedLimit > 0 && m_requestTimeoutMs > 0 ? m_requestTimeoutMs : 0, -1, start,
                          false, false};

  for (int hop = 0;; ++hop) {
    if (headers.list != nullptr) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
    // Every redirect creates a new response, so the context has to be pointed at it before the
    // callbacks run again. The byte count restarts with it, as it is later compared with the
    // content-length of the last response alone.
    writeContext.m_response = response.get();
    writeContext.m_numBytesResponseReceived = 0;
    SetMethodOptions(handle, *request, method);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &writeContext);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &writeContext);
    // When no path is configured, libcurl keeps the certificate locations it was built with.
    if (!m_caPath.empty()) curl_easy_setopt(handle, CURLOPT_CAPATH, m_caPath.c_str());
    if (!m_caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, m_caFile.c_str());
    if (m_verifySSL) {
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
      // The value 2 asks for a certificate that matches the host name; VERIFYPEER alone checks
      // just the chain.
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
      curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1));
    } else {
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    // libcurl never follows by itself; the loop below decides every hop.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, uri.GetScheme() == Scheme::HTTP ? "http,https" : "https");
    // libcurl calls the debug callback only in verbose mode, so switching this off would silence
    // CurlDebugCallback.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, CurlDebugCallback);
    if (m_isUsingProxy) {
      // libcurl copies string options, so this local may end before the transfer starts.
      const std::string proxy = m_proxyScheme + "://" + m_proxyHost;
      curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
      curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(m_proxyPort));
      if (!m_proxyUserName.empty() || !m_proxyPassword.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, m_proxyUserName.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, m_proxyPassword.c_str());
      }
      curl_easy_setopt(handle, CURLOPT_NOPROXY, m_nonProxyHosts.c_str());
    } else {
      curl_easy_setopt(handle, CURLOPT_PROXY, "");
    }
    if (sendBody) {
      curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadBody);
      curl_easy_setopt(handle, CURLOPT_READDATA, &readContext);
      // Lets libcurl rewind the body when it has to send it again, for instance after a reused
      // connection turned out to be closed.
      curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, SeekBody);
      curl_easy_setopt(handle, CURLOPT_SEEKDATA, &readContext);
      if (request->IsEventStreamRequest()) watch.m_eventStream = &readContext;
    }
    // Every transfer is watched: for the login deadline and the millisecond
    // stall limit, and (event streams) to resume a paused upload.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CurlTransferWatchCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
    // Worked out anew for each hop, since earlier hops have used up part of the time. Without a
    // deadline the time-outs set by the pool stay in force, and each hop gets them in full.
    deadlineLimits = false;
    if (Utils::Threading::Deadline::IsSet()) {
      const int64_t requestMs = Utils::Threading::Deadline::Bound(m_httpRequestTimeoutMs);
      const int64_t connectMs = Utils::Threading::Deadline::Bound(m_connectTimeoutMs);
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(requestMs));
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
      deadlineLimits = requestMs != m_httpRequestTimeoutMs && connectMs != m_connectTimeoutMs;
    }
    // Called after the options above, so anything it sets on the handle wins for this hop.
    OverrideOptionsOnConnectionHandle(handle);

    // Blocks until the hop is done; the callbacks run on this thread meanwhile, so the contexts
    // need no lock.
    result = curl_easy_perform(handle);
    goOn = ContinueRequest(*request);
    // hop counts from 0, so up to MAX_REDIRECTS redirects are followed; one more is handed to the
    // caller as the response. A cancelled request stops here even if its transfer succeeded.
    if (result != CURLE_OK || !goOn || !m_allowRedirects || hop >= MAX_REDIRECTS) break;
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    // With following switched off, CURLINFO_REDIRECT_URL gives the address libcurl would have gone
    // to, already made absolute from a relative Location header.
    char* location = nullptr;
    if (!IsRedirect(code) || curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        location == nullptr || !MayFollow(hopUri, location, carriesCredentials)) {
      break;
    }
    ZYL_LOGSTREAM_DEBUG(CURL_HTTP_CLIENT_TAG, "Following redirect " << code << " to " << location);
    // The text belongs to the handle and may go away with the next transfer, so it is copied now.
    url = location;
    hopUri = URI(url);
    // 303, and 301 or 302 after a POST, continue as a GET without body, as
    // browsers and libcurl do; the others repeat the request from its body's
    // beginning.
    if ((code == 303 && method != HttpMethod::HEAD) ||
        ((code == 301 || code == 302) && method == HttpMethod::POST)) {
      method = HttpMethod::GET;
      sendBody = false;
      bodyDropped = true;
    } else if (sendBody) {
      // Reading to the end leaves the stream with its fail bit set, and seekg does nothing in that
      // state; the clear has to come first.
      body->clear();
      body->seekg(bodyStart);
    }
    // Options stay on a handle between transfers. A PUT turned into a GET by a 303 would otherwise
    // keep its old method name or upload mode; the three calls return to a plain GET, and
    // SetMethodOptions then applies the method of the next hop.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Append adds to what is there, so without this the next hop would send the old headers, with
    // the old host, as well.
    headers.Clear();
    BuildHeaderList(*request, HostHeaderFor(hopUri), bodyDropped, m_disableExpectHeader, false,
                    headers);
    // Drops the headers and body of the redirect, so the caller sees those of the last hop alone.
    response = std::make_shared<Standard::StandardHttpResponse>(request);
  }

  if (result == CURLE_OK && goOn) {
    long code = -1;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    response->SetResponseCode(static_cast<HttpResponseCode>(code));
    ZYL_LOGSTREAM_DEBUG(CURL_HTTP_CLIENT_TAG, "Returned http response code " << code);
    char* contentType = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr) {
      response->SetContentType(contentType);
      ZYL_LOGSTREAM_DEBUG(CURL_HTTP_CLIENT_TAG, "Returned content type " << contentType);
    }
    // A HEAD response may name the length of a body it does not send, so comparing would report a
    // false mismatch.
    if (method != HttpMethod::HEAD && IsRequestProcessingEnabled() &&
        response->HasHeader(CONTENT_LENGTH_HEADER)) {
      const std::string& contentLength = response->GetHeader(CONTENT_LENGTH_HEADER);
      ZYL_LOGSTREAM_TRACE(CURL_HTTP_CLIENT_TAG, "Response content-length header: " << contentLength);
      ZYL_LOGSTREAM_TRACE(CURL_HTTP_CLIENT_TAG,
                          "Response body length: " << writeContext.m_numBytesResponseReceived);
      if (StringUtils::ConvertToInt64(contentLength.c_str()) != writeContext.m_numBytesResponseReceived) {
        // The response keeps its code, but the error type marks the body as cut short or too long:
        // a content-length of 100 with 60 bytes received ends here.
        response->SetClientErrorType(Client::CoreErrors::NETWORK_CONNECTION);
        response->SetClientErrorMessage("Response body length doesn't match the content-length header.");
        ZYL_LOGSTREAM_ERROR(CURL_HTTP_CLIENT_TAG, "Response body length doesn't match the content-length header.");
      }
    }
    ZYL_LOGSTREAM_DEBUG(CURL_HTTP_CLIENT_TAG, "Releasing curl handle " << handle);
  } else if (goOn && (watch.m_deadlineHit ||
                      (result == CURLE_OPERATION_TIMEDOUT &&
                       (deadlineLimits || Utils::Threading::Deadline::Expired())))) {
    // Comes before the general curl error, because a deadline stop seen by the watch callback
    // reaches libcurl as a mere abort. Here it becomes REQUEST_TIMEOUT, and the deadline is told
    // that it ended a request.
    Utils::Threading::Deadline::NoteExpired();
    response->SetClientErrorType(Client::CoreErrors::REQUEST_TIMEOUT);
    response->SetClientErrorMessage("The login timeout expired waiting for " + uri.GetAuthority());
    ZYL_LOGSTREAM_ERROR(CURL_HTTP_CLIENT_TAG, "The login timeout expired waiting for " << uri.GetAuthority());
  } else if (goOn) {
    // A stall is the time-out libcurl's own low-speed check would report.
    if (watch.m_stalled) result = CURLE_OPERATION_TIMEDOUT;
    // Also reached when request processing was switched off during the transfer: the callbacks
    // abort it, while ContinueRequest still says yes. For a stall the message begins with
    // "curlCode: 28".
    response->SetClientErrorType(Client::CoreErrors::NETWORK_CONNECTION);
    response->SetClientErrorMessage("curlCode: " + std::to_string(static_cast<int>(result)) + ", " +
                                    curl_easy_strerror(result));
    ZYL_LOGSTREAM_ERROR(CURL_HTTP_CLIENT_TAG, "Curl returned error code " << static_cast<int>(result) << " - "
                                                                          << curl_easy_strerror(result));
  } else {
    // Chosen whatever libcurl returned, since an abort by a callback shows up there as a write or
    // read error.
    response->SetClientErrorType(Client::CoreErrors::USER_CANCELLED);
    response->SetClientErrorMessage("Request cancelled by user's continuation handler");
  }

  // libcurl measures these times in seconds from the start of the transfer, so later phases
  // include earlier ones, and after redirects they cover the last hop. A value of 0.0125 is stored
  // as 12 ms. They must be read before the handle is given back.
  double seconds = 0;
  if (curl_easy_getinfo(handle, CURLINFO_NAMELOOKUP_TIME, &seconds) == CURLE_OK) {
    request->AddRequestMetric(MetricName(Monitoring::HttpClientMetricsType::DnsLatency), static_cast<int64_t>(seconds * 1000));
  }
  if (curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME, &seconds) == CURLE_OK) {
    request->AddRequestMetric(MetricName(Monitoring::HttpClientMetricsType::ConnectLatency), static_cast<int64_t>(seconds * 1000));
  }
  if (curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME, &seconds) == CURLE_OK) {
    request->AddRequestMetric(MetricName(Monitoring::HttpClientMetricsType::SslLatency), static_cast<int64_t>(seconds * 1000));
  }
  char* ip = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip != nullptr) {
    request->SetResolvedRemoteHost(ip);
  }
  // A failed transfer may leave its connection in an unknown state, so the handle is replaced
  // together with its cached connections; a good one returns to the pool with them.
  if (result != CURLE_OK) {
    m_curlHandleContainer.DestroyCurlHandle(handle);
  } else {
    m_curlHandleContainer.ReleaseCurlHandle(handle);
  }
  response->GetResponseBody().flush();
  // Measured from before the first hop, so it covers all redirects, unlike the libcurl times
  // above.
  request->AddRequestMetric(MetricName(Monitoring::HttpClientMetricsType::RequestLatency), Utils::DateTime::CurrentTimeMillis() - start);
  return response;
}

// Stores a piece of the response body. libcurl takes any return value other than the offered size
// as an error, so returning 0 for a non-empty piece ends the transfer, and MakeRequest then
// decides between cancellation and network error.
size_t WriteData(char* ptr, size_t size, size_t nmemb, void* userdata) {
  if (ptr == nullptr) return 0;
  auto* context = static_cast<CurlWriteCallbackContext*>(userdata);
  if (!ClientMayContinue(context->m_client, context->m_request)) return 0;
  const size_t n = size * nmemb;
  if (context->m_rateLimiter != nullptr) context->m_rateLimiter->ApplyAndPayForCost(static_cast<int64_t>(n));
  std::iostream& bodyStream = context->m_response->GetResponseBody();
  bodyStream.write(ptr, static_cast<std::streamsize>(n));
  // Events must reach the reader of the stream as they arrive and not when a buffer happens to
  // fill.
  if (context->m_request->IsEventStreamRequest()) bodyStream.flush();
  const DataReceivedEventHandler& received = context->m_request->GetDataReceivedEventHandler();
  if (received) received(context->m_request, context->m_response, static_cast<long long>(n));
  ZYL_LOGSTREAM_TRACE(CURL_HTTP_CLIENT_TAG, n << " bytes written to response.");
  context->m_numBytesResponseReceived += static_cast<int64_t>(n);
  return n;
}

// Receives one header line per call, not null-terminated, hence the explicit length. Lines without
// a colon, such as "HTTP/1.1 200 OK" and the blank line at the end, are accepted but add no
// header; returning less than the full size would abort the transfer.
size_t WriteHeader(char* ptr, size_t size, size_t nmemb, void* userdata) {
  if (ptr == nullptr) return 0;
  auto* context = static_cast<CurlWriteCallbackContext*>(userdata);
  const std::string line(ptr, size * nmemb);
  ZYL_LOGSTREAM_TRACE(CURL_HTTP_CLIENT_TAG, line);
  const std::vector<std::string> parts = StringUtils::Split(line, ':', 2);
  if (parts.size() == 2) {
    context->m_response->AddHeader(StringUtils::Trim(parts[0].c_str()), StringUtils::Trim(parts[1].c_str()));
  }
  return size * nmemb;
}

// Hands libcurl the next piece of the body. 0 means the upload is complete, so "nothing yet" and
// "cancelled" need their own codes, PAUSE and ABORT.
size_t ReadBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* context = static_cast<CurlReadCallbackContext*>(userdata);
  if (context == nullptr) return 0;
  if (!ClientMayContinue(context->m_client, context->m_request)) return CURL_READFUNC_ABORT;
  const std::shared_ptr<std::iostream>& body = context->m_request->GetContentBody();
  const size_t wanted = size * nmemb;
  if (!body || wanted == 0) return 0;
  size_t got;
  if (context->m_request->IsEventStreamRequest()) {
    // readsome takes only what is already buffered and does not wait. 0 without end of file means
    // that more events may come, so the upload pauses until CurlProgressCallback finds data and
    // resumes it.
    got = static_cast<size_t>(body->readsome(ptr, static_cast<std::streamsize>(wanted)));
    if (got == 0 && !body->eof()) return CURL_READFUNC_PAUSE;
  } else {
    body->read(ptr, static_cast<std::streamsize>(wanted));
    // The last piece is usually short and read then sets the fail bit; gcount still gives the true
    // number. With 10 bytes left and 16 wanted it is 10, and the next call returns 0.
    got = static_cast<size_t>(body->gcount());
  }
  const DataSentEventHandler& sent = context->m_request->GetDataSentEventHandler();
  // Also called with 0 at the end of the body, so a handler must not expect a positive count.
  if (sent) sent(context->m_request, static_cast<long long>(got));
  if (context->m_rateLimiter != nullptr) context->m_rateLimiter->ApplyAndPayForCost(static_cast<int64_t>(got));
  return got;
}

// Moves the body for a resend. FAIL makes libcurl give up on the transfer, while CANTSEEK lets it
// try to get by without the seek.
int SeekBody(void* userdata, int64_t offset, int origin) {
  auto* context = static_cast<CurlReadCallbackContext*>(userdata);
  if (context == nullptr) return CURL_SEEKFUNC_FAIL;
  if (!ClientMayContinue(context->m_client, context->m_request)) return CURL_SEEKFUNC_FAIL;
  std::ios_base::seekdir dir;
  switch (origin) {
    case SEEK_SET: dir = std::ios_base::beg; break;
    case SEEK_CUR: dir = std::ios_base::cur; break;
    case SEEK_END: dir = std::ios_base::end; break;
    default: return CURL_SEEKFUNC_FAIL;
  }
  const std::shared_ptr<std::iostream>& body = context->m_request->GetContentBody();
  if (!body) return CURL_SEEKFUNC_CANTSEEK;
  // A body read to its end has its fail bit set, which would make seekg fail; the test below is
  // then about this seek alone.
  body->clear();
  body->seekg(static_cast<std::streamoff>(offset), dir);
  return body->fail() ? CURL_SEEKFUNC_CANTSEEK : CURL_SEEKFUNC_OK;
}

// Resumes an event-stream upload that ReadBody paused. It probes for one character and puts it
// back, so ReadBody still finds it; with nothing buffered the upload stays paused. If the probe
// itself meets the end of the stream, the next call sees eof and resumes, which lets ReadBody
// return 0 and finish the upload.
int CurlProgressCallback(void* userdata, int64_t, int64_t, int64_t, int64_t) {
  auto* context = static_cast<CurlReadCallbackContext*>(userdata);
  const std::shared_ptr<std::iostream>& body = context->m_request->GetContentBody();
  if (body && !body->eof()) {
    char one;
    if (body->readsome(&one, 1) == 0) return 0;
    body->unget();
    if (!body->good()) ZYL_LOGSTREAM_WARN(CURL_HTTP_CLIENT_TAG, "Input stream failed to perform unget().");
  }
  curl_easy_pause(context->m_curlHandle, CURLPAUSE_CONT);
  return 0;
}

// libcurl calls this regularly, even while no bytes move, which is what makes a stall noticeable.
// A non-zero return looks like a plain abort to libcurl, so the two flags tell MakeRequest the
// reason. The deadline is tested first and wins over a stall.
int CurlTransferWatchCallback(void* userdata, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow) {
  auto* watch = static_cast<CurlTransferWatch*>(userdata);
  if (watch == nullptr) return 0;
  if (Utils::Threading::Deadline::Expired()) {
    watch->m_deadlineHit = true;
    return 1;
  }
  const int64_t now = Utils::DateTime::CurrentTimeMillis();
  const int64_t bytes = dlnow + ulnow;
  // m_lastBytes starts at -1, so the first call with 0 bytes counts as a change and starts the
  // clock. With a limit of 3000 ms and the last change at 10000, a call at 12999 goes on and one
  // at 13000 stops the transfer. MakeRequest keeps one watch for all hops.
  if (bytes != watch->m_lastBytes) {
    watch->m_lastBytes = bytes;
    watch->m_lastChangeMs = now;
  } else if (watch->m_stallMs > 0 && now - watch->m_lastChangeMs >= watch->m_stallMs) {
    watch->m_stalled = true;
    return 1;
  }
  return watch->m_eventStream != nullptr ? CurlProgressCallback(watch->m_eventStream, dltotal, dlnow, ultotal, ulnow)
                                         : 0;
}

const char* CurlInfoTypeToString(int type) {
  switch (type) {
    case CURLINFO_TEXT: return "Text";
    case CURLINFO_HEADER_IN: return "HeaderIn";
    case CURLINFO_HEADER_OUT: return "HeaderOut";
    case CURLINFO_DATA_IN: return "DataIn";
    case CURLINFO_DATA_OUT: return "DataOut";
    case CURLINFO_SSL_DATA_IN: return "SSLDataIn";
    case CURLINFO_SSL_DATA_OUT: return "SSLDataOut";
    default: return "Unknown";
  }
}

// Writes text just for libcurl's messages and incoming headers. For the other types, among them
// outgoing headers with their authorization value and body data, it logs the size alone.
int CurlDebugCallback(CURL*, int type, char* data, size_t size, void*) {
  if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN) {
    ZYL_LOGSTREAM_DEBUG(CURL_LOG_TAG, "(" << CurlInfoTypeToString(type) << ") " << std::string(data, size));
  } else {
    ZYL_LOGSTREAM_DEBUG(CURL_LOG_TAG, "(" << CurlInfoTypeToString(type) << ") " << size << "bytes");
  }
  return 0;
}

}  // namespace Http
}  // namespace Zyl

// Method and scheme names, header-name constants, the standard request and
// response, and the conversion into the runtime's request.
#include <istream>

#include "core/RuntimeServices.h"
#include "core/http/HttpRequest.h"
#include "core/http/HttpResponse.h"
#include "core/http/HttpTypes.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "core/http/standard/StandardHttpResponse.h"
#include "core/utils/StringUtils.h"

namespace Zyl {
namespace Http {

const char DATE_HEADER[] = "date";
// StandardHttpRequest and StandardHttpResponse lower-case each name they store or look up, so this
// one sits in their maps as "x-vrz-date". Code that walks GetHeaders must compare with the
// lower-case form.
const char ZYL_DATE_HEADER[] = "X-Vrz-Date";
const char ZYL_SECURITY_TOKEN[] = "X-Vrz-Security-Token";
const char ACCEPT_HEADER[] = "accept";
const char ACCEPT_CHAR_SET_HEADER[] = "accept-charset";
const char ACCEPT_ENCODING_HEADER[] = "accept-encoding";
const char AUTHORIZATION_HEADER[] = "authorization";
// Same text as AUTHORIZATION_HEADER, so setting a header through either constant overwrites the
// other's value.
const char ZYL_AUTHORIZATION_HEADER[] = "authorization";
const char COOKIE_HEADER[] = "cookie";
const char CONTENT_LENGTH_HEADER[] = "content-length";
const char CONTENT_TYPE_HEADER[] = "content-type";
const char TRANSFER_ENCODING_HEADER[] = "transfer-encoding";
const char USER_AGENT_HEADER[] = "user-agent";
const char VIA_HEADER[] = "via";
const char HOST_HEADER[] = "host";
const char VRZ_TARGET_HEADER[] = "x-vrz-target";
const char X_VRZ_EXPIRES_HEADER[] = "X-Vrz-Expires";
const char CONTENT_MD5_HEADER[] = "content-md5";
const char API_VERSION_HEADER[] = "x-vrz-api-version";
const char SDK_INVOCATION_ID_HEADER[] = "vrz-sdk-invocation-id";
const char SDK_REQUEST_HEADER[] = "vrz-sdk-request";
const char CHUNKED_VALUE[] = "chunked";

namespace {
// The getters return references, so an absent header needs an empty string that outlives the call.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// The port must match its own scheme: HTTP on 443 is not a default and is written out as ":443".
bool IsDefaultPort(const URI& uri) {
  return (uri.GetScheme() == Scheme::HTTP && uri.GetPort() == 80) ||
         (uri.GetScheme() == Scheme::HTTPS && uri.GetPort() == 443);
}
}  // namespace

namespace HttpMethodMapper {
const char* GetNameForHttpMethod(HttpMethod httpMethod) {
  switch (httpMethod) {
    case HttpMethod::GET: return "GET";
    case HttpMethod::POST: return "POST";
    case HttpMethod::DELETE: return "DELETE";
    case HttpMethod::PUT: return "PUT";
    case HttpMethod::HEAD: return "HEAD";
    case HttpMethod::PATCH: return "PATCH";
  }
  return "GET";
}
}  // namespace HttpMethodMapper

namespace SchemeMapper {
const char* ToString(Scheme scheme) { return scheme == Scheme::HTTPS ? "https" : "http"; }

Scheme FromString(const char* name) {
  const std::string trimmed = Utils::StringUtils::ToLower(Utils::StringUtils::Trim(name).c_str());
  // There is no failure result: "ftp" or an empty name also gives HTTPS.
  return trimmed == "http" ? Scheme::HTTP : Scheme::HTTPS;
}
}  // namespace SchemeMapper

// Rebuilds the address from its parts instead of using GetURIString. HTTPS with authority "host",
// port 8443, path "/a/b" and query "?x=1" gives an address ending in "host:8443/a/b?x=1".
std::shared_ptr<Crt::Http::HttpRequest> HttpRequest::ToCrtHttpRequest() {
  RuntimeServices* runtime = GetRuntimeServices();
  if (runtime == nullptr) return nullptr;
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& header : GetHeaders()) headers.emplace_back(header.first, header.second);
  const URI& uri = GetUri();
  std::string address = std::string(SchemeMapper::ToString(uri.GetScheme())) + SEPARATOR + uri.GetAuthority();
  if (!IsDefaultPort(uri)) address += ":" + std::to_string(uri.GetPort());
  const std::string path = uri.GetPath();
  // A bare "/" is left out, so the query or the end of the address follows the authority directly.
  if (path != "/") address += URI::URLEncodePath(path);
  // The query text carries its own leading "?" and is passed on as stored, without further
  // encoding.
  address += uri.GetQueryString();
  return runtime->CreateHttpRequest(runtime->GetRuntimeAllocator(), GetContentBody(), headers, address,
                                    HttpMethodMapper::GetNameForHttpMethod(GetMethod()));
}

// The reference comes from GetHeader, which in the standard reply is the shared empty text when
// the header is absent.
const std::string& HttpResponse::GetContentType() const { return GetHeader(CONTENT_TYPE_HEADER); }

void HttpResponse::SetContentType(const std::string& contentType) { AddHeader(CONTENT_TYPE_HEADER, contentType); }

namespace Standard {

// The host header is derived once, here: "host" for HTTPS on 443, "host:8443" for HTTPS on 8443. A
// later SetUri or an edit through GetUri does not refresh it, so whoever changes the address must
// set the header too.
StandardHttpRequest::StandardHttpRequest(const URI& uri, HttpMethod method) : HttpRequest(uri, method) {
  std::string host = uri.GetAuthority();
  if (!IsDefaultPort(uri)) host += ":" + std::to_string(uri.GetPort());
  SetHeaderValue(HOST_HEADER, host);
}

// The reference points into the header map: setting the same header again changes the text behind
// it, and deleting that header leaves it dangling.
const std::string& StandardHttpRequest::GetHeaderValue(const char* headerName) const {
  auto found = m_headerMap.find(Utils::StringUtils::ToLower(headerName));
  return found == m_headerMap.end() ? EmptyText() : found->second;
}

void StandardHttpRequest::SetHeaderValue(const char* headerName, const std::string& headerValue) {
  // One value is kept per name, so a second call replaces the first whatever the case of the name.
  // Surrounding white space is trimmed here, while StandardHttpResponse::AddHeader keeps the value
  // as given.
  m_headerMap[Utils::StringUtils::ToLower(headerName)] = Utils::StringUtils::Trim(headerValue.c_str());
}

void StandardHttpRequest::SetHeaderValue(const std::string& headerName, const std::string& headerValue) {
  SetHeaderValue(headerName.c_str(), headerValue);
}

void StandardHttpRequest::DeleteHeader(const char* headerName) {
  m_headerMap.erase(Utils::StringUtils::ToLower(headerName));
}

bool StandardHttpRequest::HasHeader(const char* name) const {
  // A header set to an empty value still counts as present; GetHeaderValue alone cannot tell that
  // from an absent one.
  return m_headerMap.count(Utils::StringUtils::ToLower(name)) != 0;
}

int64_t StandardHttpRequest::GetSize() const {
  int64_t size = 0;
  // Only the stored text counts, not the colon, space or line ends of the wire form: "host" with
  // value "example" adds 4 + 7 = 11.
  for (const auto& header : m_headerMap) size += static_cast<int64_t>(header.first.size() + header.second.size());
  return size;
}

// The reply's body stream is built from the request's stream factory, or from the default one when
// there is no request or its factory is empty. The explicit ResponseStreamFactory gives both
// branches of the conditional the same type.
StandardHttpResponse::StandardHttpResponse(const std::shared_ptr<const HttpRequest>& originatingRequest)
    : HttpResponse(originatingRequest),
      m_bodyStream(originatingRequest && originatingRequest->GetResponseStreamFactory()
                       ? originatingRequest->GetResponseStreamFactory()
                       : ResponseStreamFactory(&Utils::Stream::DefaultResponseStreamFactoryMethod)) {}

bool StandardHttpResponse::HasHeader(const char* headerName) const {
  return m_headerMap.count(Utils::StringUtils::ToLower(headerName)) != 0;
}

const std::string& StandardHttpResponse::GetHeader(const std::string& headerName) const {
  auto found = m_headerMap.find(Utils::StringUtils::ToLower(headerName.c_str()));
  return found == m_headerMap.end() ? EmptyText() : found->second;
}

void StandardHttpResponse::AddHeader(const std::string& headerName, const std::string& headerValue) {
  // A name that arrives twice keeps the later value, since the map holds one entry per name.
  m_headerMap[Utils::StringUtils::ToLower(headerName.c_str())] = headerValue;
}

}  // namespace Standard
}  // namespace Http
}  // namespace Zyl

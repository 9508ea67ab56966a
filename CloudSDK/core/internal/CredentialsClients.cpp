#include "core/internal/CredentialsClients.h"

#include <sstream>

#include "core/client/ZYLErrorMarshaller.h"
#include "core/http/HttpClientFactory.h"
#include "core/internal/HostTable.h"
#include "core/internal/MaskSecrets.h"
#include "core/json/JsonSerializer.h"
#include "core/memory/ZylMemory.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/xml/XmlSerializer.h"

namespace Zyl {
namespace Internal {

namespace {

const char STS_LOG_TAG[] = "STSResourceClient";
const char SSO_LOG_TAG[] = "SSOResourceClient";
const char SSO_PATH[] = "/federation/credentials";
const char SSO_TOKEN_HEADER[] = "x-vrz-sso_bearer_token";

std::string SchemeText(const Client::ClientConfiguration& config) {
  return config.scheme == Http::Scheme::HTTP ? "http://" : "https://";
}

std::string ElementText(const Utils::Xml::XmlNode& parent, const char* name) {
  const Utils::Xml::XmlNode node = parent.FirstChild(name);
  return node.IsNull() ? std::string() : Utils::Xml::DecodeEscapedXmlText(node.GetText());
}

}  // namespace

STSCredentialsClient::STSCredentialsClient(const Client::ClientConfiguration& clientConfiguration)
    : ZYLHttpResourceClient(clientConfiguration, STS_LOG_TAG) {
  SetErrorMarshaller(NewObject<Client::XmlErrorMarshaller>(STS_LOG_TAG));
  m_endpoint = SchemeText(clientConfiguration) +
               ComposeRegionalHost(GetHostTable().tokenServiceLabel, clientConfiguration.region);
  ZYL_LOGSTREAM_INFO(STS_LOG_TAG, "Creating STS ResourceClient with endpoint: " << m_endpoint);
}

std::string STSCredentialsClient::FormBody(const STSAssumeRoleWithWebIdentityRequest& request) {
  using Utils::StringUtils;
  return "Action=AssumeRoleWithWebIdentity&Version=2011-06-15&RoleSessionName=" +
         StringUtils::URLEncode(request.roleSessionName.c_str()) +
         "&RoleQrn=" + StringUtils::URLEncode(request.roleQrn.c_str()) +
         "&WebIdentityToken=" + StringUtils::URLEncode(request.webIdentityToken.c_str());
}

Auth::ZYLCredentials STSCredentialsClient::ParseReply(const std::string& payload) {
  Auth::ZYLCredentials credentials;
  const Utils::Xml::XmlDocument document = Utils::Xml::XmlDocument::CreateFromXmlString(payload);
  const Utils::Xml::XmlNode root = document.GetRootElement();
  if (root.IsNull()) return credentials;
  const Utils::Xml::XmlNode result =
      root.GetName() == "AssumeRoleWithWebIdentityResult" ? root : root.FirstChild("AssumeRoleWithWebIdentityResult");
  if (result.IsNull()) return credentials;
  const Utils::Xml::XmlNode node = result.FirstChild("Credentials");
  if (node.IsNull()) return credentials;
  if (!node.FirstChild("AccessKeyId").IsNull()) credentials.SetZYLAccessKeyId(ElementText(node, "AccessKeyId"));
  if (!node.FirstChild("SecretAccessKey").IsNull()) credentials.SetZYLSecretKey(ElementText(node, "SecretAccessKey"));
  if (!node.FirstChild("SessionToken").IsNull()) credentials.SetSessionToken(ElementText(node, "SessionToken"));
  if (!node.FirstChild("Expiration").IsNull()) {
    const std::string expiration = Utils::StringUtils::Trim(ElementText(node, "Expiration").c_str());
    credentials.SetExpiration(Utils::DateTime(expiration, Utils::DateFormat::ISO_8601));
  }
  return credentials;
}

STSCredentialsClient::STSWebIdentityCredentialsResult STSCredentialsClient::GetAssumeRoleWithWebIdentityCredentials(
    const STSAssumeRoleWithWebIdentityRequest& request) const {
  STSWebIdentityCredentialsResult result;
  std::shared_ptr<Http::HttpRequest> httpRequest = Http::CreateHttpRequest(
      m_endpoint, Http::HttpMethod::POST, Utils::Stream::DefaultResponseStreamFactoryMethod);
  if (httpRequest == nullptr) return result;
  httpRequest->SetHeaderValue(Http::USER_AGENT_HEADER, Client::ComputeUserAgentString());
  auto body = std::make_shared<std::stringstream>(FormBody(request));
  body->seekg(0, std::ios_base::end);
  const std::streamoff length = body->tellg();
  body->seekg(0, std::ios_base::beg);
  httpRequest->AddContentBody(body);
  httpRequest->SetHeaderValue(Http::CONTENT_LENGTH_HEADER, std::to_string(length));
  httpRequest->SetHeaderValue(Http::CONTENT_TYPE_HEADER, "application/x-www-form-urlencoded");

  const std::string payload = GetResourceWithZYLWebServiceResult(httpRequest).GetPayload();
  if (payload.empty()) {
    ZYL_LOGSTREAM_WARN(STS_LOG_TAG, "Get an empty credential from sts");
    return result;
  }
  result.creds = ParseReply(payload);
  return result;
}

SSOCredentialsClient::SSOCredentialsClient(const Client::ClientConfiguration& clientConfiguration)
    : ZYLHttpResourceClient(clientConfiguration, SSO_LOG_TAG) {
  SetErrorMarshaller(NewObject<Client::JsonErrorMarshaller>(SSO_LOG_TAG));
  ZYL_LOGSTREAM_DEBUG(SSO_LOG_TAG, "Preparing SSO client for region: " << clientConfiguration.region);
  m_endpoint = SchemeText(clientConfiguration) +
               ComposeRegionalHost(GetHostTable().portalLabel, clientConfiguration.region) + SSO_PATH;
  ZYL_LOGSTREAM_INFO(SSO_LOG_TAG, "Creating SSO ResourceClient with endpoint: " << m_endpoint);
}

Auth::ZYLCredentials SSOCredentialsClient::ParseReply(const std::string& payload) {
  const Utils::Json::JsonValue json(payload);
  if (!json.WasParseSuccessful()) {
    // The reply may carry the keys when only its tail is broken.
    ZYL_LOGSTREAM_ERROR(SSO_LOG_TAG,
                        "Failed to load credential from running. Error: " << MaskSecretValues(payload));
    return Auth::ZYLCredentials();
  }
  const Utils::Json::JsonView role = json.View().GetObject("roleCredentials");
  Auth::ZYLCredentials credentials(role.GetString("accessKeyId"), role.GetString("secretAccessKey"),
                                   role.GetString("sessionToken"));
  // Without an expiration the credentials count as expired at once, so the
  // next call asks again.
  credentials.SetExpiration(Utils::DateTime(static_cast<int64_t>(role.GetInt64("expiration"))));
  return credentials;
}

SSOCredentialsClient::SSORoleCredentialsResult SSOCredentialsClient::GetSSOCredentials(
    const SSOGetRoleCredentialsRequest& request) const {
  SSORoleCredentialsResult result;
  std::shared_ptr<Http::HttpRequest> httpRequest = Http::CreateHttpRequest(
      m_endpoint, Http::HttpMethod::GET, Utils::Stream::DefaultResponseStreamFactoryMethod);
  if (httpRequest == nullptr) return result;
  httpRequest->SetHeaderValue(SSO_TOKEN_HEADER, request.m_accessToken);
  httpRequest->SetHeaderValue(Http::USER_AGENT_HEADER, Client::ComputeUserAgentString());
  httpRequest->GetUri().AddQueryStringParameter("account_id", request.m_ssoAccountId);
  httpRequest->GetUri().AddQueryStringParameter("role_name", request.m_ssoRoleName);
  result.creds = ParseReply(GetResourceWithZYLWebServiceResult(httpRequest).GetPayload());
  return result;
}

}  // namespace Internal
}  // namespace Zyl

#include "core/runtimeauth/RuntimeAuthServices.h"

#include <istream>
#include <sstream>

#include "core/memory/ZylMemory.h"
#include "zyl/auth/auth.h"
#include "zyl/common/error.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/auth/Credentials.h"
#include "zyl/crt/auth/Sigv4Signing.h"
#include "zyl/crt/http/HttpRequestResponse.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/crt/io/HostResolver.h"
#include "zyl/crt/io/TlsOptions.h"

namespace Zyl {
namespace Internal {

namespace {

zyl_byte_cursor Cursor(const std::string& text) {
  zyl_byte_cursor cursor = {};
  cursor.ptr = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
  cursor.len = text.size();
  return cursor;
}

std::string Text(const zyl_byte_cursor& cursor) {
  return cursor.len == 0 ? std::string() : std::string(reinterpret_cast<const char*>(cursor.ptr), cursor.len);
}

const char API_HANDLE_TAG[] = "GlobalEnumOverflowContainer";

Crt::String WrapperString(const std::string& text) { return Crt::String(text.data(), text.size()); }

bool ShouldSign(const zyl_byte_cursor* name, void* userData) {
  const auto& config = *static_cast<const RuntimeSigningConfig*>(userData);
  return config.shouldSignHeader(Text(*name), config.shouldSignHeaderUserData);
}

}  // namespace

Crt::ApiHandle* RuntimeAuthServices::CreateApiHandle(zyl_allocator* allocator) {
  if (m_handle != nullptr || allocator == nullptr) return nullptr;
  // The handle's constructor brings every runtime library up over the
  // allocator and makes it the wrapper's process-wide one.
  m_handle = NewObject<Crt::ApiHandle>(API_HANDLE_TAG, allocator);
  if (m_handle != nullptr) m_allocator = allocator;
  return m_handle;
}

void RuntimeAuthServices::DestroyApiHandle(Crt::ApiHandle* apiHandle) {
  if (apiHandle == nullptr || apiHandle != m_handle) return;
  // Joins every runtime thread, then cleans the libraries up.
  Delete(apiHandle);
  m_handle = nullptr;
  m_allocator = nullptr;
}

std::shared_ptr<Crt::Io::ClientBootstrap> RuntimeAuthServices::CreateDefaultClientBootstrap(zyl_allocator* allocator,
                                                                                           uint16_t threadCount,
                                                                                           size_t maxHosts,
                                                                                           size_t maxTtlSeconds) {
  if (m_handle == nullptr) return nullptr;
  // The bootstrap holds the group and the resolver; the wrappers here go.
  Crt::Io::EventLoopGroup group(threadCount, allocator);
  Crt::Io::DefaultHostResolver resolver(group, maxHosts, maxTtlSeconds, allocator);
  auto bootstrap = std::make_shared<Crt::Io::ClientBootstrap>(group, resolver, allocator);
  bootstrap->EnableBlockingShutdown();
  return bootstrap;
}

std::shared_ptr<Crt::Io::TlsConnectionOptions> RuntimeAuthServices::CreateDefaultTlsConnectionOptions(
    zyl_allocator* allocator) {
  if (m_handle == nullptr) return nullptr;
  auto contextOptions = Crt::Io::TlsContextOptions::InitDefaultClient(allocator);
  Crt::Io::TlsContext context(contextOptions, Crt::Io::TlsMode::CLIENT, allocator);
  // An invalid context logs and gives empty options.
  return std::make_shared<Crt::Io::TlsConnectionOptions>(context.NewConnectionOptions());
}

std::shared_ptr<Crt::Http::HttpRequest> RuntimeAuthServices::CreateHttpRequest(
    zyl_allocator* allocator, const std::shared_ptr<std::iostream>& body,
    const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
    const std::string& method) {
  if (m_handle == nullptr) return nullptr;
  auto request = std::make_shared<Crt::Http::HttpRequest>(allocator != nullptr ? allocator : m_allocator);
  if (!*request || !request->SetMethod(Cursor(method)) || !request->SetPath(Cursor(path))) return nullptr;
  for (const auto& pair : headers) {
    Crt::Http::HttpHeader header = {};
    header.name = Cursor(pair.first);
    header.value = Cursor(pair.second);
    if (!request->AddHeader(header)) return nullptr;
  }
  if (body) {
    // The runtime reads a copy, so the caller's read position stays put.
    const std::streampos at = body->tellg();
    body->clear();
    body->seekg(0);
    auto copy = std::make_shared<std::istringstream>(
        std::string(std::istreambuf_iterator<char>(*body), std::istreambuf_iterator<char>()));
    body->clear();
    body->seekg(at < 0 ? std::streampos(0) : at);
    if (!request->SetBody(std::shared_ptr<std::istream>(copy))) return nullptr;
  }
  return request;
}

bool RuntimeAuthServices::SignHttpRequest(const std::shared_ptr<Crt::Http::HttpRequest>& request,
                                          const RuntimeSigningConfig& config,
                                          const RuntimeSigningCallback& onComplete) {
  if (m_handle == nullptr || request == nullptr || !*request || !onComplete) return false;
  zyl_allocator* allocator = m_allocator;
  auto credentials = std::make_shared<Crt::Auth::Credentials>(Cursor(config.accessKeyId), Cursor(config.secretKey),
                                                              Cursor(config.sessionToken),
                                                              config.credentialsExpirationSeconds, allocator);
  if (!*credentials) return false;

  Crt::Auth::ZylSigningConfig signing(allocator);
  signing.SetSigningAlgorithm(static_cast<Crt::Auth::SigningAlgorithm>(config.signingAlgorithm));
  signing.SetSignatureType(static_cast<Crt::Auth::SignatureType>(static_cast<int>(config.signatureType)));
  signing.SetRegion(WrapperString(config.region));
  signing.SetService(WrapperString(config.service));
  signing.SetSigningTimepoint(Crt::DateTime(static_cast<uint64_t>(config.signingTimeMs)));
  if (config.shouldSignHeader) {
    signing.SetShouldSignHeaderCallback(ShouldSign);
    signing.SetShouldSignHeaderUserData(const_cast<RuntimeSigningConfig*>(&config));
  }
  signing.SetUseDoubleUriEncode(config.useDoubleUriEncode);
  signing.SetShouldNormalizeUriPath(config.shouldNormalizeUriPath);
  signing.SetOmitSessionToken(config.omitSessionToken);
  signing.SetSignedBodyValue(WrapperString(config.signedBodyValue));
  signing.SetSignedBodyHeader(static_cast<Crt::Auth::SignedBodyHeaderType>(config.signedBodyHeader));
  signing.SetExpirationInSeconds(config.expirationInSeconds);
  signing.SetCredentials(credentials);

  // With credentials set, the runtime signs before SignRequest returns.
  Crt::Auth::Sigv4HttpRequestSigner signer(allocator);
  return signer.SignRequest(request, signing,
                            [&onComplete](const std::shared_ptr<Crt::Http::HttpRequest>& signedRequest, int errorCode) {
                              RuntimeSignedRequest result;
                              if (auto path = signedRequest->GetPath()) result.path = Text(*path);
                              const size_t count = signedRequest->GetHeaderCount();
                              for (size_t i = 0; i < count; ++i) {
                                if (auto header = signedRequest->GetHeader(i)) {
                                  result.headers.emplace_back(Text(header->name), Text(header->value));
                                }
                              }
                              onComplete(result, errorCode);
                            });
}

std::string RuntimeAuthServices::ErrorString(int errorCode) { return zyl_error_str(errorCode); }

}  // namespace Internal
}  // namespace Zyl

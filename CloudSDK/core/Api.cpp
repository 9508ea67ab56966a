#include "core/Api.h"

#include "core/RuntimeServices.h"
#include "core/Version.h"
#include "core/client/CoreErrors.h"
#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/crypto/Factories.h"
#include "core/http/HttpClientFactory.h"
#include "core/internal/ZYLHttpResourceClient.h"
#include "core/memory/ZylMemory.h"
#include "core/monitoring/MonitoringManager.h"
#include "core/utils/EnumParseOverflowContainer.h"
#include "core/utils/logging/CRTLogSystem.h"
#include "core/utils/logging/DefaultLogSystem.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {

namespace {

const char INIT_CLEANUP_TAG[] = "Zyl_Init_Cleanup";
const char GLOBAL_ALLOC_TAG[] = "GlobalEnumOverflowContainer";

RuntimeServices* s_runtimeServices = nullptr;
bool s_started = false;
Crt::ApiHandle* g_apiHandle = nullptr;
std::shared_ptr<Crt::Io::ClientBootstrap> g_defaultClientBootstrap;
std::shared_ptr<Crt::Io::TlsConnectionOptions> g_defaultTlsConnectionOptions;
Utils::EnumParseOverflowContainer* g_enumOverflow = nullptr;

template <typename Factory, typename Setter>
void InstallIfSet(const std::function<std::shared_ptr<Factory>()>& creator, Setter setter) {
  if (creator) setter(creator());
}

}  // namespace

void SetRuntimeServices(RuntimeServices* services) { s_runtimeServices = services; }
RuntimeServices* GetRuntimeServices() { return s_runtimeServices; }

namespace Version {
const char* GetVersionString() { return "1.9.136"; }
unsigned GetVersionMajor() { return 1; }
unsigned GetVersionMinor() { return 9; }
unsigned GetVersionPatch() { return 136; }
const char* GetCompilerVersionString() { return "GCC/5.5.0"; }
}  // namespace Version

namespace Net {
void InitNetwork() {}
void CleanupNetwork() {}
bool IsNetworkInitiated() { return true; }
}  // namespace Net

void InitializeCrt() {
  if (s_runtimeServices == nullptr) return;
  g_apiHandle = s_runtimeServices->CreateApiHandle(get_zyl_allocator());
}

void CleanupCrt() {
  SetDefaultClientBootstrap(nullptr);
  SetDefaultTlsConnectionOptions(nullptr);
  if (g_apiHandle != nullptr && s_runtimeServices != nullptr) s_runtimeServices->DestroyApiHandle(g_apiHandle);
  g_apiHandle = nullptr;
}

Crt::ApiHandle* GetApiHandle() { return g_apiHandle; }

void SetDefaultClientBootstrap(const std::shared_ptr<Crt::Io::ClientBootstrap>& clientBootstrap) {
  g_defaultClientBootstrap = clientBootstrap;
}
Crt::Io::ClientBootstrap* GetDefaultClientBootstrap() { return g_defaultClientBootstrap.get(); }

void SetDefaultTlsConnectionOptions(const std::shared_ptr<Crt::Io::TlsConnectionOptions>& tlsConnectionOptions) {
  g_defaultTlsConnectionOptions = tlsConnectionOptions;
}
Crt::Io::TlsConnectionOptions* GetDefaultTlsConnectionOptions() { return g_defaultTlsConnectionOptions.get(); }

void InitializeEnumOverflowContainer() {
  if (g_enumOverflow == nullptr) g_enumOverflow = NewObject<Utils::EnumParseOverflowContainer>(GLOBAL_ALLOC_TAG);
}

void CleanupEnumOverflowContainer() {
  Delete(g_enumOverflow);
  g_enumOverflow = nullptr;
}

Utils::EnumParseOverflowContainer* GetEnumOverflowContainer() { return g_enumOverflow; }

void InitAPI(const SDKOptions& options) {
  using namespace Utils::Logging;
  // A second start-up without a shut-down between would leak and re-install
  // every global; it does nothing instead.
  if (s_started) return;
  s_started = true;

  InitializeCrt();
  Client::CoreErrorsMapper::InitCoreErrorsMapper();

  if (options.logLevel != LogLevel::Off) {
    if (options.logSystemCreator) {
      InitializeZYLLogging(options.logSystemCreator());
    } else {
      // A null prefix (the field is a plain pointer) names the file by the
      // hour alone instead of reading through null.
      InitializeZYLLogging(std::make_shared<DefaultLogSystem>(
          options.logLevel, options.logFilePrefix != nullptr ? options.logFilePrefix : ""));
    }
    if (options.runtimeLogSystemCreator) {
      InitializeCRTLogging(options.runtimeLogSystemCreator());
    } else {
      InitializeCRTLogging(std::make_shared<DefaultCRTLogSystem>(options.logLevel));
    }
    LogSystemInterface* logSystem = GetLogSystem();
    if (logSystem != nullptr && logSystem->GetLogLevel() >= LogLevel::Info) {
      ZYL_LOGSTREAM_INFO(INIT_CLEANUP_TAG,
                         "Initiate ZYL SDK for C++ with Version:" << Version::GetVersionString());
    }
  }

  Config::InitConfigAndCredentialsCacheManager();

  if (options.clientBootstrapCreator) {
    SetDefaultClientBootstrap(options.clientBootstrapCreator());
  } else if (s_runtimeServices != nullptr && g_apiHandle != nullptr) {
    SetDefaultClientBootstrap(
        s_runtimeServices->CreateDefaultClientBootstrap(s_runtimeServices->GetRuntimeAllocator(), 0, 8, 30));
  }
  if (options.tlsConnectionOptionsCreator) {
    SetDefaultTlsConnectionOptions(options.tlsConnectionOptionsCreator());
  } else if (s_runtimeServices != nullptr && g_apiHandle != nullptr) {
    SetDefaultTlsConnectionOptions(
        s_runtimeServices->CreateDefaultTlsConnectionOptions(s_runtimeServices->GetRuntimeAllocator()));
  }

  InstallIfSet(options.aesCbcFactoryCreator, Utils::Crypto::SetAES_CBCFactory);
  InstallIfSet(options.aesCtrFactoryCreator, Utils::Crypto::SetAES_CTRFactory);
  InstallIfSet(options.aesGcmFactoryCreator, Utils::Crypto::SetAES_GCMFactory);
  InstallIfSet(options.md5FactoryCreator, Utils::Crypto::SetMD5Factory);
  InstallIfSet(options.sha1FactoryCreator, Utils::Crypto::SetSha1Factory);
  InstallIfSet(options.sha256FactoryCreator, Utils::Crypto::SetSha256Factory);
  InstallIfSet(options.sha256HmacFactoryCreator, Utils::Crypto::SetSha256HMACFactory);
  InstallIfSet(options.aesKeyWrapFactoryCreator, Utils::Crypto::SetAES_KeyWrapFactory);
  InstallIfSet(options.secureRandomFactoryCreator, Utils::Crypto::SetSecureRandomFactory);
  Utils::Crypto::SetInitCleanupOpenSSLFlag(options.initCleanupOpenSSL);
  Utils::Crypto::InitCrypto();

  if (options.httpClientFactoryCreator) Http::SetHttpClientFactory(options.httpClientFactoryCreator());
  Http::SetInitCleanupCurlFlag(options.initCleanupCurl);
  Http::SetInstallSigPipeHandlerFlag(options.installSigPipeHandler);
  Http::InitHttp();

  InitializeEnumOverflowContainer();
  // cJSON's allocation hooks stay the C library's: libcjson is shared with the
  // host application, and Malloc is malloc here.
  Net::InitNetwork();
  Internal::InitNodexMetadataClient();
  Monitoring::InitMonitoring(options.monitoringFactoryCreators);
}

void ShutdownAPI(const SDKOptions& options) {
  using namespace Utils::Logging;
  if (!s_started) return;
  s_started = false;

  Monitoring::CleanupMonitoring();
  Internal::CleanupNodexMetadataClient();
  Net::CleanupNetwork();
  CleanupEnumOverflowContainer();
  Http::CleanupHttp();
  Utils::Crypto::CleanupCrypto();
  Config::CleanupConfigAndCredentialsCacheManager();
  if (options.logLevel != LogLevel::Off) {
    ShutdownCRTLogging();
    ShutdownZYLLogging();
  }
  Client::CoreErrorsMapper::CleanupCoreErrorsMapper();
  CleanupCrt();
}

}  // namespace Zyl

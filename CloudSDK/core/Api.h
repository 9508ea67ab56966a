// SDK start-up and shut-down, driven by one options record in which any
// default component may be replaced by a function that creates it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/RuntimeServices.h"
#include "core/utils/logging/LogLevel.h"

namespace Zyl {
namespace Utils {
class EnumParseOverflowContainer;
namespace Logging {
class LogSystemInterface;
class CRTLogSystemInterface;
}  // namespace Logging
namespace Memory {
class MemorySystemInterface;
}  // namespace Memory
namespace Crypto {
class HashFactory;
class HMACFactory;
class SymmetricCipherFactory;
class SecureRandomFactory;
}  // namespace Crypto
}  // namespace Utils
namespace Http {
class HttpClientFactory;
}  // namespace Http
namespace Monitoring {
class MonitoringFactory;
}  // namespace Monitoring

struct SDKOptions {
  std::function<std::shared_ptr<Crt::Io::ClientBootstrap>()> clientBootstrapCreator;
  std::function<std::shared_ptr<Crt::Io::TlsConnectionOptions>()> tlsConnectionOptionsCreator;
  Utils::Logging::LogLevel logLevel = Utils::Logging::LogLevel::Off;
  // Borrowed.
  const char* logFilePrefix = "zyl_sdk_";
  std::function<std::shared_ptr<Utils::Logging::LogSystemInterface>()> logSystemCreator;
  std::function<std::shared_ptr<Utils::Logging::CRTLogSystemInterface>()> runtimeLogSystemCreator;
  // Never read: no custom memory system is supported.
  Utils::Memory::MemorySystemInterface* memorySystem = nullptr;
  std::function<std::shared_ptr<Http::HttpClientFactory>()> httpClientFactoryCreator;
  bool initCleanupCurl = true;
  bool installSigPipeHandler = false;
  std::function<std::shared_ptr<Utils::Crypto::HashFactory>()> md5FactoryCreator;
  std::function<std::shared_ptr<Utils::Crypto::HashFactory>()> sha1FactoryCreator;
  std::function<std::shared_ptr<Utils::Crypto::HashFactory>()> sha256FactoryCreator;
  std::function<std::shared_ptr<Utils::Crypto::HMACFactory>()> sha256HmacFactoryCreator;
  std::function<std::shared_ptr<Utils::Crypto::SymmetricCipherFactory>()> aesCbcFactoryCreator;
  std::function<std::shared_ptr<Utils::Crypto::SymmetricCipherFactory>()> aesCtrFactoryCreator;
  std::function<std::shared_ptr<Utils::Crypto::SymmetricCipherFactory>()> aesGcmFactoryCreator;
  std::function<std::shared_ptr<Utils::Crypto::SymmetricCipherFactory>()> aesKeyWrapFactoryCreator;
  std::function<std::shared_ptr<Utils::Crypto::SecureRandomFactory>()> secureRandomFactoryCreator;
  bool initCleanupOpenSSL = true;
  // Monitors made at start-up before the default one (core/monitoring).
  std::vector<std::function<std::unique_ptr<Monitoring::MonitoringFactory>()>> monitoringFactoryCreators;
};

// A second InitAPI while started, or ShutdownAPI while not, does nothing.
void InitAPI(const SDKOptions& options);
// Reads only logLevel of the options.
void ShutdownAPI(const SDKOptions& options);

// Create and destroy the runtime handle; called only by the two above.
void InitializeCrt();
void CleanupCrt();
// Null while the SDK is not started or no cloud runtime is installed.
Crt::ApiHandle* GetApiHandle();

void SetDefaultClientBootstrap(const std::shared_ptr<Crt::Io::ClientBootstrap>& clientBootstrap);
Crt::Io::ClientBootstrap* GetDefaultClientBootstrap();
void SetDefaultTlsConnectionOptions(const std::shared_ptr<Crt::Io::TlsConnectionOptions>& tlsConnectionOptions);
Crt::Io::TlsConnectionOptions* GetDefaultTlsConnectionOptions();

void InitializeEnumOverflowContainer();
void CleanupEnumOverflowContainer();
Utils::EnumParseOverflowContainer* GetEnumOverflowContainer();

namespace Net {
// Nothing to do on this platform.
void InitNetwork();
void CleanupNetwork();
bool IsNetworkInitiated();
}  // namespace Net

}  // namespace Zyl

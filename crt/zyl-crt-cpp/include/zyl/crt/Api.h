// Process-wide state of the object wrapper: the runtime handle that brings
// the runtime libraries up and down, the allocator every wrapper uses when
// none is passed, and the error functions.
#pragma once

#include <stdio.h>

#include <functional>
#include <memory>

#include "zyl/common/logging.h"
#include "zyl/crt/Types.h"

struct zyl_channel_slot;

namespace Zyl {
namespace Crt {

namespace Crypto {
class ByoHash;
class ByoHMAC;
}  // namespace Crypto

namespace Io {
class ClientTlsChannelHandler;
class TlsContextOptions;
class TlsConnectionOptions;
enum class TlsMode;
}  // namespace Io

// The runtime default allocator from load time; the runtime handle replaces
// it with its own and clears it when destroyed.
extern Allocator* g_allocator;

using LogLevel = zyl_log_level;

enum class ApiHandleShutdownBehavior {
  Blocking = 0,
  NonBlocking = 1,
};

using NewByoHashCallback = std::function<std::shared_ptr<Crypto::ByoHash>(size_t digestSize, Allocator*)>;
using NewByoHmacCallback =
    std::function<std::shared_ptr<Crypto::ByoHMAC>(size_t digestSize, const ByteCursor& secret, Allocator*)>;
using NewClientTlsHandlerCallback = std::function<std::shared_ptr<Io::ClientTlsChannelHandler>(
    zyl_channel_slot* slot, const Io::TlsConnectionOptions& options, Allocator* allocator)>;
using NewTlsContextImplCallback = std::function<void*(Io::TlsContextOptions&, Io::TlsMode, Allocator*)>;
using DeleteTlsContextImplCallback = std::function<void(void*)>;
using IsTlsAlpnSupportedCallback = std::function<bool()>;

// Brings up every runtime library over one allocator (which it does not own)
// and takes them down again; the process has one.
class ApiHandle {
 public:
  explicit ApiHandle(Allocator* allocator) noexcept;
  ApiHandle() noexcept;
  ~ApiHandle();
  ApiHandle(const ApiHandle&) = delete;
  ApiHandle(ApiHandle&&) = delete;
  ApiHandle& operator=(const ApiHandle&) = delete;
  ApiHandle& operator=(ApiHandle&&) = delete;

  // Installs the runtime's standard logger as the process logger; level 0
  // removes the handle's logger. Call before any runtime thread starts.
  void InitializeLogging(LogLevel level, const char* filename);
  void InitializeLogging(LogLevel level, FILE* file);

  // Read only by the destructor: Blocking joins every managed thread first.
  void SetShutdownBehavior(ApiHandleShutdownBehavior behavior) { m_shutdownBehavior = behavior; }

  // Outside crypto is not built in: these only warn.
  void SetBYOCryptoNewMD5Callback(NewByoHashCallback&& callback);
  void SetBYOCryptoNewSHA256Callback(NewByoHashCallback&& callback);
  void SetBYOCryptoNewSHA256HMACCallback(NewByoHmacCallback&& callback);
  void SetBYOCryptoClientTlsCallback(NewClientTlsHandlerCallback&& callback);
  void SetBYOCryptoTlsContextCallbacks(NewTlsContextImplCallback&& newCallback,
                                       DeleteTlsContextImplCallback&& deleteCallback,
                                       IsTlsAlpnSupportedCallback&& alpnCallback);

  static const NewTlsContextImplCallback& GetBYOCryptoNewTlsContextImplCallback();
  static const DeleteTlsContextImplCallback& GetBYOCryptoDeleteTlsContextImplCallback();
  static const IsTlsAlpnSupportedCallback& GetBYOCryptoIsTlsAlpnSupportedCallback();

 private:
  void InitializeLoggingCommon(zyl_logger_standard_options& options);

  zyl_logger m_logger;
  ApiHandleShutdownBehavior m_shutdownBehavior;
};

Allocator* DefaultAllocator() noexcept;
// The calling thread's last runtime error.
int LastError() noexcept;
// The same, but ZYL_ERROR_UNKNOWN when no error was raised, so that a
// recorded failure is never 0.
int LastErrorOrUnknown() noexcept;
const char* ErrorDebugString(int error) noexcept;

}  // namespace Crt
}  // namespace Zyl

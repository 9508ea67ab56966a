// A client bootstrap wrapper with a shut-down that can be waited for.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "zyl/crt/Types.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/crt/io/HostResolver.h"
#include "zyl/io/channel_bootstrap.h"

namespace Zyl {
namespace Crt {
namespace Io {

using OnClientBootstrapShutdownComplete = std::function<void()>;

// One per bootstrap; the runtime's shut-down callback frees it once the
// runtime bootstrap exists.
class ClientBootstrapCallbackData {
 public:
  explicit ClientBootstrapCallbackData(Zyl::Crt::Allocator* allocator) noexcept : Allocator(allocator) {}

  static void OnShutdownComplete(void* userData);
  // Destroys and frees a record made by New.
  static void Delete(ClientBootstrapCallbackData* data);
  static ClientBootstrapCallbackData* New(Zyl::Crt::Allocator* allocator);

  Zyl::Crt::Allocator* Allocator;
  std::promise<void> ShutdownPromise;
  OnClientBootstrapShutdownComplete ShutdownCallback;
};

class ClientBootstrap final {
 public:
  // A null allocator is g_allocator.
  ClientBootstrap(EventLoopGroup& elGroup, HostResolver& resolver, Allocator* allocator = nullptr) noexcept;
  ~ClientBootstrap();
  ClientBootstrap(const ClientBootstrap&) = delete;
  ClientBootstrap& operator=(const ClientBootstrap&) = delete;
  ClientBootstrap(ClientBootstrap&&) = delete;
  ClientBootstrap& operator=(ClientBootstrap&&) = delete;

  explicit operator bool() const noexcept { return m_lastError == 0; }
  int LastError() const noexcept { return m_lastError; }
  zyl_client_bootstrap* GetUnderlyingHandle() const noexcept;

  // Runs on a runtime thread after the shut-down has completed.
  void SetShutdownCompleteCallback(OnClientBootstrapShutdownComplete callback);
  // The destructor then waits, without a time-out, for the shut-down.
  void EnableBlockingShutdown() noexcept { m_enableBlockingShutdown = true; }

 private:
  zyl_client_bootstrap* m_bootstrap;
  int m_lastError;
  ClientBootstrapCallbackData* m_callbackData;
  std::future<void> m_shutdownFuture;
  bool m_enableBlockingShutdown;
};

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl

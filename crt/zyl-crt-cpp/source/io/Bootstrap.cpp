// The client bootstrap wrapper.
#include "zyl/crt/io/Bootstrap.h"

#include <new>

#include "zyl/common/error.h"
#include "zyl/crt/Api.h"

namespace Zyl {
namespace Crt {
namespace Io {

// Creates a C client bootstrap and ties its asynchronous shut-down to a heap record holding a
// promise and an optional user callback. The record has to outlive the wrapper, since shut-down
// may finish after the destructor returns; OnShutdownComplete then frees it. If no bootstrap was
// created, that callback never comes and the destructor frees the record itself. Construction
// errors are kept in m_lastError.
ClientBootstrapCallbackData* ClientBootstrapCallbackData::New(Zyl::Crt::Allocator* allocator) {
  void* block = zyl_mem_acquire(allocator, sizeof(ClientBootstrapCallbackData));
  return block != nullptr ? new (block) ClientBootstrapCallbackData(allocator) : nullptr;
}

void ClientBootstrapCallbackData::Delete(ClientBootstrapCallbackData* data) {
  Zyl::Crt::Allocator* allocator = data->Allocator;
  data->~ClientBootstrapCallbackData();
  zyl_mem_release(allocator, data);
}

void ClientBootstrapCallbackData::OnShutdownComplete(void* userData) {
  auto* data = static_cast<ClientBootstrapCallbackData*>(userData);
  // The promise is fulfilled before the user callback runs, so a destructor waiting on the future
  // may return while the callback is still running.
  data->ShutdownPromise.set_value();
  if (data->ShutdownCallback) {
    data->ShutdownCallback();
  }
  Delete(data);
}

ClientBootstrap::ClientBootstrap(EventLoopGroup& elGroup, HostResolver& resolver, Allocator* allocator) noexcept
    : m_bootstrap(nullptr), m_lastError(0), m_callbackData(nullptr), m_enableBlockingShutdown(false) {
  Allocator* used = allocator != nullptr ? allocator : g_allocator;
  m_callbackData = ClientBootstrapCallbackData::New(used);
  if (m_callbackData == nullptr) {
    m_lastError = LastErrorOrUnknown();
    return;
  }
  // The future is taken now because the record may already be freed when the destructor waits; the
  // shared state behind the future survives the promise.
  m_shutdownFuture = m_callbackData->ShutdownPromise.get_future();

  zyl_client_bootstrap_options options = {};
  options.event_loop_group = elGroup.GetUnderlyingHandle();
  options.host_resolver = resolver.GetUnderlyingHandle();
  options.host_resolution_config = resolver.GetConfig();
  options.on_shutdown_complete = ClientBootstrapCallbackData::OnShutdownComplete;
  options.user_data = m_callbackData;
  m_bootstrap = zyl_client_bootstrap_new(used, &options);
  if (m_bootstrap == nullptr) {
    m_lastError = zyl_last_error();
  }
}

ClientBootstrap::~ClientBootstrap() {
  if (m_bootstrap != nullptr) {
    // The shut-down callback frees the callback data from here on.
    m_callbackData = nullptr;
    zyl_client_bootstrap_release(m_bootstrap);
    // Without this flag the destructor returns at once and shut-down goes on in the background.
    if (m_enableBlockingShutdown) {
      m_shutdownFuture.wait();
    }
  } else if (m_callbackData != nullptr) {
    ClientBootstrapCallbackData::Delete(m_callbackData);
  }
}

zyl_client_bootstrap* ClientBootstrap::GetUnderlyingHandle() const noexcept {
  return m_lastError == 0 ? m_bootstrap : nullptr;
}

void ClientBootstrap::SetShutdownCompleteCallback(OnClientBootstrapShutdownComplete callback) {
  if (m_callbackData != nullptr) {
    m_callbackData->ShutdownCallback = std::move(callback);
  }
}

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl

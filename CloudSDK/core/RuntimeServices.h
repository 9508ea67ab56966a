// What the SDK calls of the cloud runtime's C++ wrapper (the runtime handle,
// the default client bootstrap and TLS connection options, the runtime HTTP
// request). The wrapper library implements this interface and installs it
// with SetRuntimeServices before InitAPI; until one is installed the SDK makes
// no runtime objects: GetApiHandle, the default bootstrap and TLS options and
// ToCrtHttpRequest stay null, and InitAPI says so in the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct zyl_allocator;

namespace Zyl {
namespace Crt {
class ApiHandle;
namespace Io {
class ClientBootstrap;
class TlsConnectionOptions;
}  // namespace Io
namespace Http {
class HttpRequest;
}  // namespace Http
}  // namespace Crt

class RuntimeServices {
 public:
  virtual ~RuntimeServices() = default;

  // A new runtime handle over the allocator (it becomes the runtime's
  // process-wide allocator and initialises the runtime libraries with the TLS
  // library beneath them).
  virtual Crt::ApiHandle* CreateApiHandle(zyl_allocator* allocator) = 0;
  // Joins every runtime thread, cleans the libraries up and frees the handle.
  virtual void DestroyApiHandle(Crt::ApiHandle* apiHandle) = 0;
  // The allocator the handle recorded; null while there is no handle.
  virtual zyl_allocator* GetRuntimeAllocator() = 0;

  // An event-loop group of threadCount threads (0: the runtime's default), a
  // default host resolver on it, and a client bootstrap over both with
  // blocking shut-down switched on. The local group and resolver are released
  // before returning; the bootstrap holds what it needs.
  virtual std::shared_ptr<Crt::Io::ClientBootstrap> CreateDefaultClientBootstrap(zyl_allocator* allocator,
                                                                                 uint16_t threadCount,
                                                                                 size_t maxHosts,
                                                                                 size_t maxTtlSeconds) = 0;
  // Connection options of a client TLS context made from the default client
  // context options; empty options when the context is invalid.
  virtual std::shared_ptr<Crt::Io::TlsConnectionOptions> CreateDefaultTlsConnectionOptions(
      zyl_allocator* allocator) = 0;

  // A runtime HTTP request on the allocator: its body read from the stream
  // (none when null), the headers appended in the given order, path and
  // method set from the texts.
  virtual std::shared_ptr<Crt::Http::HttpRequest> CreateHttpRequest(
      zyl_allocator* allocator, const std::shared_ptr<std::iostream>& body,
      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
      const std::string& method) = 0;
};

// Borrowed: the implementation outlives every SDK start-up that uses it.
// Installed and removed only while the SDK is shut down.
void SetRuntimeServices(RuntimeServices* services);
RuntimeServices* GetRuntimeServices();

}  // namespace Zyl

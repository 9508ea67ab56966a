// Runtime services over the runtime's object wrapper: the runtime handle that
// SDK start-up makes and shut-down destroys, the default client bootstrap and
// TLS connection options, and for the elliptic-curve signer runtime HTTP
// requests and their signing. Requests and signing need a live handle.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/RuntimeServices.h"

namespace Zyl {
namespace Internal {

class RuntimeAuthServices : public RuntimeServices {
 public:
  RuntimeAuthServices() = default;
  ~RuntimeAuthServices() override = default;
  RuntimeAuthServices(const RuntimeAuthServices&) = delete;
  RuntimeAuthServices& operator=(const RuntimeAuthServices&) = delete;

  // One handle at a time: null while one exists.
  Crt::ApiHandle* CreateApiHandle(zyl_allocator* allocator) override;
  void DestroyApiHandle(Crt::ApiHandle* apiHandle) override;
  zyl_allocator* GetRuntimeAllocator() override { return m_allocator; }
  std::shared_ptr<Crt::Io::ClientBootstrap> CreateDefaultClientBootstrap(zyl_allocator* allocator,
                                                                         uint16_t threadCount, size_t maxHosts,
                                                                         size_t maxTtlSeconds) override;
  std::shared_ptr<Crt::Io::TlsConnectionOptions> CreateDefaultTlsConnectionOptions(zyl_allocator* allocator) override;

  // The body is read whole (its read position is restored) and hashed by the
  // runtime when the signer asks it to.
  std::shared_ptr<Crt::Http::HttpRequest> CreateHttpRequest(
      zyl_allocator* allocator, const std::shared_ptr<std::iostream>& body,
      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
      const std::string& method) override;
  bool SignHttpRequest(const std::shared_ptr<Crt::Http::HttpRequest>& request, const RuntimeSigningConfig& config,
                       const RuntimeSigningCallback& onComplete) override;
  std::string ErrorString(int errorCode) override;

 private:
  Crt::ApiHandle* m_handle = nullptr;
  zyl_allocator* m_allocator = nullptr;
};

}  // namespace Internal
}  // namespace Zyl

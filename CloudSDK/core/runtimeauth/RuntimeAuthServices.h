// Runtime services over the cloud runtime's C libraries alone, for the
// elliptic-curve signer: runtime HTTP requests and their signing with the
// runtime's auth library. The runtime handle, the client bootstrap and the
// TLS options belong to the runtime's object wrapper and stay null here.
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
  // Starts the runtime's auth library (and the libraries beneath it).
  RuntimeAuthServices();
  ~RuntimeAuthServices() override;
  RuntimeAuthServices(const RuntimeAuthServices&) = delete;
  RuntimeAuthServices& operator=(const RuntimeAuthServices&) = delete;

  Crt::ApiHandle* CreateApiHandle(zyl_allocator*) override { return nullptr; }
  void DestroyApiHandle(Crt::ApiHandle*) override {}
  zyl_allocator* GetRuntimeAllocator() override { return nullptr; }
  std::shared_ptr<Crt::Io::ClientBootstrap> CreateDefaultClientBootstrap(zyl_allocator*, uint16_t, size_t,
                                                                         size_t) override {
    return nullptr;
  }
  std::shared_ptr<Crt::Io::TlsConnectionOptions> CreateDefaultTlsConnectionOptions(zyl_allocator*) override {
    return nullptr;
  }

  // The body is read whole (its read position is restored) and hashed by the
  // runtime when the signer asks it to.
  std::shared_ptr<Crt::Http::HttpRequest> CreateHttpRequest(
      zyl_allocator* allocator, const std::shared_ptr<std::iostream>& body,
      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
      const std::string& method) override;
  // Only requests made by this object's CreateHttpRequest.
  bool SignHttpRequest(const std::shared_ptr<Crt::Http::HttpRequest>& request, const RuntimeSigningConfig& config,
                       const RuntimeSigningCallback& onComplete) override;
  std::string ErrorString(int errorCode) override;
};

}  // namespace Internal
}  // namespace Zyl

// Host resolver wrappers: the abstract face the bootstrap takes and the
// runtime's default resolver behind it.
#pragma once

#include <functional>

#include "zyl/crt/Types.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/io/host_resolver.h"

namespace Zyl {
namespace Crt {
namespace Io {

class HostResolver;
using HostAddress = zyl_host_address;
// Runs on a resolver thread; the addresses are copies of the runtime records.
using OnHostResolved = std::function<void(HostResolver& resolver, const Vector<HostAddress>& addresses, int errorCode)>;

class HostResolver {
 public:
  virtual ~HostResolver();
  virtual bool ResolveHost(const String& host, const OnHostResolved& onResolved) noexcept = 0;
  virtual zyl_host_resolver* GetUnderlyingHandle() noexcept = 0;
  virtual zyl_host_resolution_config* GetConfig() noexcept = 0;
};

class DefaultHostResolver final : public HostResolver {
 public:
  // maxTTL in seconds; a null allocator is g_allocator.
  DefaultHostResolver(EventLoopGroup& elGroup, size_t maxHosts, size_t maxTTL, Allocator* allocator = nullptr) noexcept;
  ~DefaultHostResolver() override;
  DefaultHostResolver(const DefaultHostResolver&) = delete;
  DefaultHostResolver& operator=(const DefaultHostResolver&) = delete;

  explicit operator bool() const noexcept { return m_initialized; }

  // True when a resolution was started; an empty callback is refused with
  // ZYL_ERROR_INVALID_ARGUMENT.
  bool ResolveHost(const String& host, const OnHostResolved& onResolved) noexcept override;
  zyl_host_resolver* GetUnderlyingHandle() noexcept override { return m_resolver; }
  zyl_host_resolution_config* GetConfig() noexcept override { return &m_config; }

 private:
  static void OnHostResolvedCallback(zyl_host_resolver* resolver, const zyl_string* hostName, int errCode,
                                     const zyl_array_list* hostAddresses, void* userData);

  zyl_host_resolver* m_resolver;
  zyl_host_resolution_config m_config;
  Allocator* m_allocator;
  bool m_initialized;
};

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl

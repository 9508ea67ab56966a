// The host resolver wrappers.
#include "zyl/crt/io/HostResolver.h"

#include <new>

#include "zyl/common/array_list.h"
#include "zyl/common/error.h"
#include "zyl/common/string.h"
#include "zyl/crt/Api.h"

namespace Zyl {
namespace Crt {
namespace Io {

namespace {

// One per ResolveHost call, made with the resolver's allocator.
struct ResolveRequest {
  Allocator* allocator;
  HostResolver* resolver;
  OnHostResolved onResolved;
  zyl_string* host;
};

void DeleteRequest(ResolveRequest* request) {
  Allocator* allocator = request->allocator;
  request->~ResolveRequest();
  zyl_mem_release(allocator, request);
}

}  // namespace

HostResolver::~HostResolver() = default;

DefaultHostResolver::DefaultHostResolver(EventLoopGroup& elGroup, size_t maxHosts, size_t maxTTL,
                                         Allocator* allocator) noexcept
    : m_resolver(nullptr),
      m_config{zyl_default_dns_resolve, maxTTL, nullptr},
      m_allocator(allocator != nullptr ? allocator : g_allocator),
      m_initialized(false) {
  zyl_host_resolver_default_options options = {};
  options.max_entries = maxHosts;
  options.el_group = elGroup.GetUnderlyingHandle();
  m_resolver = zyl_host_resolver_new_default(m_allocator, &options);
  m_initialized = m_resolver != nullptr;
}

DefaultHostResolver::~DefaultHostResolver() {
  zyl_host_resolver_release(m_resolver);
  m_initialized = false;
}

bool DefaultHostResolver::ResolveHost(const String& host, const OnHostResolved& onResolved) noexcept {
  // The resolved callback calls it on a resolver thread, where an empty one
  // could only end the process: refused here, before anything starts.
  if (!onResolved) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return false;
  }
  void* block = zyl_mem_calloc(m_allocator, 1, sizeof(ResolveRequest));
  if (block == nullptr) {
    return false;
  }
  auto* request = new (block) ResolveRequest{m_allocator, this, onResolved, nullptr};
  request->host = zyl_string_new_from_array(m_allocator, reinterpret_cast<const uint8_t*>(host.data()), host.size());
  if (request->host != nullptr && zyl_host_resolver_resolve_host(m_resolver, request->host, OnHostResolvedCallback,
                                                                 &m_config, request) == ZYL_OP_SUCCESS) {
    return true;
  }
  zyl_string_destroy(request->host);
  DeleteRequest(request);
  return false;
}

void DefaultHostResolver::OnHostResolvedCallback(zyl_host_resolver*, const zyl_string*, int errCode,
                                                 const zyl_array_list* hostAddresses, void* userData) {
  auto* request = static_cast<ResolveRequest*>(userData);
  Vector<HostAddress> addresses;
  const size_t count = hostAddresses != nullptr ? zyl_array_list_length(hostAddresses) : 0;
  addresses.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    HostAddress* address = nullptr;
    zyl_array_list_get_at_ptr(hostAddresses, reinterpret_cast<void**>(&address), i);
    addresses.push_back(*address);
  }
  // The callback is given no host name, so no wrapper copy of it is made.
  request->onResolved(*request->resolver, addresses, errCode);
  zyl_string_destroy(request->host);
  DeleteRequest(request);
}

}  // namespace Io
}  // namespace Crt
}  // namespace Zyl

// The metadata provider: the attached role's name, then its credentials.
#include "zyl/auth/imds_provider.h"

#include "zyl/auth/auth.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"

namespace {

struct ImdsImpl {
  zyl_imds_client* client;
};

struct Request {
  zyl_allocator* allocator;
  zyl_credentials_provider* provider;
  zyl_on_get_credentials_complete_fn* callback;
  zyl_byte_buf role;
  void* user_data;
};

void DestroyRequest(Request* r) {
  zyl_byte_buf_clean_up_secure(&r->role);
  zyl_credentials_provider_release(r->provider);
  zyl_mem_release(r->allocator, r);
}

void OnCredentials(const zyl_credentials* credentials, int error_code, void* user_data) {
  auto* r = static_cast<Request*>(user_data);
  if (credentials == nullptr && error_code == 0) error_code = ZYL_AUTH_CREDENTIALS_PROVIDER_IMDS_SOURCE_FAILURE;
  r->callback(const_cast<zyl_credentials*>(credentials), error_code, r->user_data);
  DestroyRequest(r);
}

void OnRole(const zyl_byte_buf* resource, int error_code, void* user_data) {
  auto* r = static_cast<Request*>(user_data);
  auto* impl = static_cast<ImdsImpl*>(r->provider->impl);
  if (resource != nullptr && error_code == 0 && resource->len > 0) {
    zyl_byte_cursor role = zyl_byte_cursor_from_buf(resource);
    if (zyl_byte_buf_append_dynamic(&r->role, &role) == ZYL_OP_SUCCESS &&
        zyl_imds_client_get_credentials(impl->client, zyl_byte_cursor_from_buf(&r->role), OnCredentials, r) ==
            ZYL_OP_SUCCESS) {
      return;
    }
  }
  // Logged: the callback's code is the same for either request, so the log
  // is what tells that the role, not its credentials, could not be had.
  ZYL_LOGF_WARN(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p) IMDS provider failed to get the attached role",
                static_cast<void*>(r->provider));
  r->callback(nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_IMDS_SOURCE_FAILURE, r->user_data);
  DestroyRequest(r);
}

int ImdsGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                       void* user_data) {
  auto* impl = static_cast<ImdsImpl*>(provider->impl);
  auto* r = static_cast<Request*>(zyl_mem_calloc(provider->allocator, 1, sizeof(Request)));
  if (r == nullptr) return ZYL_OP_ERR;
  r->allocator = provider->allocator;
  if (zyl_byte_buf_init(&r->role, provider->allocator, 100) != ZYL_OP_SUCCESS) {
    zyl_mem_release(r->allocator, r);
    return ZYL_OP_ERR;
  }
  r->provider = zyl_credentials_provider_acquire(provider);
  r->callback = callback;
  r->user_data = user_data;
  if (zyl_imds_client_get_attached_iam_role(impl->client, OnRole, r) != ZYL_OP_SUCCESS) {
    DestroyRequest(r);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

void ImdsDestroy(zyl_credentials_provider* provider) {
  auto* impl = static_cast<ImdsImpl*>(provider->impl);
  if (impl->client == nullptr) {
    zyl_credentials_provider_invoke_shutdown_callback(provider);
    zyl_mem_release(provider->allocator, provider);
    return;
  }
  // The client's shutdown callback finishes the provider.
  zyl_imds_client_release(impl->client);
}

void OnClientShutdown(void* user_data) {
  auto* provider = static_cast<zyl_credentials_provider*>(user_data);
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  zyl_mem_release(provider->allocator, provider);
}

zyl_credentials_provider_vtable s_imds_vtable = {ImdsGetCredentials, ImdsDestroy};

}  // namespace

zyl_credentials_provider* zyl_credentials_provider_new_imds(zyl_allocator* allocator,
                                                            const zyl_credentials_provider_imds_options* options) {
  // Checked here, not left to the client, so that the refusal is logged on
  // the provider's own subject.
  if (options == nullptr || options->bootstrap == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "Client bootstrap is required for querying IMDS");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  zyl_credentials_provider* provider = nullptr;
  ImdsImpl* impl = nullptr;
  if (zyl_mem_acquire_many(allocator, 2, &provider, sizeof(zyl_credentials_provider), &impl, sizeof(ImdsImpl)) ==
      nullptr) {
    return nullptr;
  }
  *provider = zyl_credentials_provider{};
  *impl = ImdsImpl{nullptr};
  zyl_credentials_provider_init_base(provider, allocator, &s_imds_vtable, impl);
  zyl_imds_client_options client_options = {};
  client_options.shutdown_options.shutdown_callback = OnClientShutdown;
  client_options.shutdown_options.shutdown_user_data = provider;
  client_options.bootstrap = options->bootstrap;
  client_options.imds_version = options->imds_version;
  client_options.function_table = options->function_table;
  impl->client = zyl_imds_client_new(allocator, &client_options);
  if (impl->client == nullptr) {
    zyl_mem_release(allocator, provider);
    return nullptr;
  }
  provider->shutdown_options = options->shutdown_options;
  return provider;
}

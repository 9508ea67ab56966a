// Credentials from a named profile of the merged config and credentials files.
#include "zyl/auth/profile_provider.h"

#include "sts_document.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/imds_provider.h"
#include "zyl/auth/profile.h"
#include "zyl/auth/sts_provider.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

struct ProfileImpl {
  zyl_string* config_file_path;
  zyl_string* credentials_file_path;
  zyl_string* profile_name;
};

// An empty override counts as none: it names no file or profile, and a client
// that builds its cursors from empty strings would otherwise fail every lookup.
const zyl_byte_cursor* OverrideOf(const zyl_byte_cursor& cursor) {
  return cursor.ptr != nullptr && cursor.len > 0 ? &cursor : nullptr;
}

zyl_profile_collection* Merged(zyl_credentials_provider* provider, const ProfileImpl* impl) {
  zyl_allocator* allocator = provider->allocator;
  zyl_profile_collection* config =
      zyl_profile_collection_new_from_file(allocator, impl->config_file_path, ZYL_PST_CONFIG);
  if (config != nullptr) {
    ZYL_LOGF_DEBUG(
        ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
        "(id=%p) Profile credentials provider successfully built config profile collection from file at (%s)",
        static_cast<void*>(provider), zyl_string_c_str(impl->config_file_path));
  } else {
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Profile credentials provider failed to build config profile collection from file at (%s)",
                   static_cast<void*>(provider), zyl_string_c_str(impl->config_file_path));
  }
  zyl_profile_collection* credentials =
      zyl_profile_collection_new_from_file(allocator, impl->credentials_file_path, ZYL_PST_CREDENTIALS);
  if (credentials != nullptr) {
    ZYL_LOGF_DEBUG(
        ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
        "(id=%p) Profile credentials provider successfully built credentials profile collection from file at (%s)",
        static_cast<void*>(provider), zyl_string_c_str(impl->credentials_file_path));
  } else {
    ZYL_LOGF_DEBUG(
        ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
        "(id=%p) Profile credentials provider failed to build credentials profile collection from file at (%s)",
        static_cast<void*>(provider), zyl_string_c_str(impl->credentials_file_path));
  }
  zyl_profile_collection* merged = zyl_profile_collection_new_from_merge(allocator, config, credentials);
  if (merged == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p) Profile credentials provider failed to merge config and credentials profile collections",
                   static_cast<void*>(provider));
  }
  zyl_profile_collection_destroy(config);
  zyl_profile_collection_destroy(credentials);
  return merged;
}

int ProfileGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                          void* user_data) {
  auto* impl = static_cast<ProfileImpl*>(provider->impl);
  zyl_raise_error(ZYL_ERROR_SUCCESS);
  zyl_profile_collection* merged = Merged(provider, impl);
  zyl_credentials* credentials = nullptr;
  if (merged != nullptr) {
    const zyl_profile* profile = zyl_profile_collection_get_profile(merged, impl->profile_name);
    if (profile == nullptr) {
      ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                    "(id=%p) Profile credentials provider could not find a profile named \"%s\"",
                    static_cast<void*>(provider), zyl_string_c_str(impl->profile_name));
    } else {
      ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                    "(id=%p) Profile credentials provider attempting to pull credentials from profile \"%s\"",
                    static_cast<void*>(provider), zyl_string_c_str(impl->profile_name));
      credentials = zyl_credentials_new_from_profile(provider->allocator, profile);
    }
  }
  int error_code = 0;
  if (credentials == nullptr) {
    error_code = zyl_last_error();
    if (error_code == 0) error_code = ZYL_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE;
  }
  callback(credentials, error_code, user_data);
  zyl_credentials_release(credentials);
  zyl_profile_collection_destroy(merged);
  return ZYL_OP_SUCCESS;
}

void ProfileDestroy(zyl_credentials_provider* provider) {
  auto* impl = static_cast<ProfileImpl*>(provider->impl);
  zyl_string_destroy(impl->config_file_path);
  zyl_string_destroy(impl->credentials_file_path);
  zyl_string_destroy(impl->profile_name);
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  zyl_mem_release(provider->allocator, provider);
}

zyl_credentials_provider_vtable s_profile_vtable = {ProfileGetCredentials, ProfileDestroy};

// Takes the three strings; frees them on failure.
zyl_credentials_provider* s_create_profile_based_provider(zyl_allocator* allocator, zyl_string* config_path,
                                                          zyl_string* credentials_path, zyl_string* profile_name) {
  zyl_credentials_provider* provider = nullptr;
  ProfileImpl* impl = nullptr;
  if (zyl_mem_acquire_many(allocator, 2, &provider, sizeof(zyl_credentials_provider), &impl, sizeof(ProfileImpl)) ==
      nullptr) {
    zyl_string_destroy(config_path);
    zyl_string_destroy(credentials_path);
    zyl_string_destroy(profile_name);
    return nullptr;
  }
  *provider = zyl_credentials_provider{};
  *impl = ProfileImpl{config_path, credentials_path, profile_name};
  zyl_credentials_provider_init_base(provider, allocator, &s_profile_vtable, impl);
  return provider;
}

// The source that signs a role's AssumeRole requests: another profile's keys
// (a role named there is not followed), the environment or the metadata service.
zyl_credentials_provider* NewRoleSource(zyl_allocator* allocator,
                                        const zyl_credentials_provider_profile_options* options,
                                        const zyl_profile* profile, const zyl_string* config_path,
                                        const zyl_string* credentials_path, bool* out_has_source_profile) {
  ZYL_STATIC_STRING_FROM_LITERAL(source_profile_name, "source_profile");
  ZYL_STATIC_STRING_FROM_LITERAL(credential_source_name, "credential_source");
  const zyl_profile_property* source_profile = zyl_profile_get_property(profile, source_profile_name);
  const zyl_profile_property* credential_source = zyl_profile_get_property(profile, credential_source_name);
  *out_has_source_profile = source_profile != nullptr;
  if (source_profile != nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "static: source_profile set to %s",
                   zyl_string_c_str(source_profile->value));
    zyl_string* config_copy = zyl_string_new_from_string(allocator, config_path);
    zyl_string* credentials_copy = zyl_string_new_from_string(allocator, credentials_path);
    zyl_string* name = zyl_string_new_from_string(allocator, source_profile->value);
    if (config_copy == nullptr || credentials_copy == nullptr || name == nullptr) {
      zyl_string_destroy(config_copy);
      zyl_string_destroy(credentials_copy);
      zyl_string_destroy(name);
      return nullptr;
    }
    return s_create_profile_based_provider(allocator, config_copy, credentials_copy, name);
  }
  if (credential_source == nullptr) {
    // Without a source the role cannot be assumed: say so rather than return
    // no provider without a word.
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "static: role_qrn needs a source_profile or a credential_source property");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "static: credential_source property set to %s",
                zyl_string_c_str(credential_source->value));
  zyl_byte_cursor value = zyl_byte_cursor_from_string(credential_source->value);
  if (zyl_byte_cursor_eq_c_str_ignore_case(&value, "NodexInstanceMetadata")) {
    zyl_credentials_provider_imds_options imds = {};
    imds.bootstrap = options->bootstrap;
    imds.function_table = options->function_table;
    return zyl_credentials_provider_new_imds(allocator, &imds);
  }
  if (zyl_byte_cursor_eq_c_str_ignore_case(&value, "Environment")) {
    zyl_credentials_provider_environment_options environment = {};
    return zyl_credentials_provider_new_environment(allocator, &environment);
  }
  ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "static: invalid credential_source property: %s",
                 zyl_string_c_str(credential_source->value));
  zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  return nullptr;
}

// A token-service provider for the profile's role over its source.
zyl_credentials_provider* NewRoleProvider(zyl_allocator* allocator,
                                          const zyl_credentials_provider_profile_options* options,
                                          const zyl_profile* profile, const zyl_profile_property* role,
                                          const zyl_string* config_path, const zyl_string* credentials_path,
                                          const zyl_string* profile_name) {
  ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                "static: profile %s has role_qrn property is set to %s, attempting to create an STS credentials "
                "provider.",
                zyl_string_c_str(profile_name), zyl_string_c_str(role->value));
  ZYL_STATIC_STRING_FROM_LITERAL(session_name_name, "role_session_name");
  const zyl_profile_property* session_property = zyl_profile_get_property(profile, session_name_name);
  zyl_string* session_name =
      zyl_sts_session_name_from_profile(allocator, session_property == nullptr ? nullptr : session_property->value);
  if (session_name == nullptr) return nullptr;

  zyl_tls_ctx* tls_ctx = nullptr;
  if (options->tls_ctx != nullptr) {
    tls_ctx = zyl_tls_ctx_acquire(options->tls_ctx);
  } else {
    ZYL_LOGF_INFO(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                  "TLS context not provided, initializing a new one for querying STS");
    zyl_tls_ctx_options tls_options;
    zyl_tls_ctx_options_init_default_client(&tls_options, allocator);
    tls_ctx = zyl_tls_client_ctx_new(allocator, &tls_options);
    zyl_tls_ctx_options_clean_up(&tls_options);
    if (tls_ctx == nullptr) {
      zyl_string_destroy(session_name);
      return nullptr;
    }
  }

  zyl_credentials_provider* provider = nullptr;
  bool has_source_profile = false;
  zyl_credentials_provider* source =
      NewRoleSource(allocator, options, profile, config_path, credentials_path, &has_source_profile);
  if (source != nullptr) {
    zyl_credentials_provider_sts_options sts = {};
    sts.bootstrap = options->bootstrap;
    sts.tls_ctx = tls_ctx;
    sts.creds_provider = source;
    sts.role_qrn = zyl_byte_cursor_from_string(role->value);
    sts.session_name = zyl_byte_cursor_from_string(session_name);
    sts.duration_seconds = 0;
    sts.function_table = options->function_table;
    provider = zyl_credentials_provider_new_sts(allocator, &sts);
    if (provider == nullptr && has_source_profile) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "static: failed to load STS credentials provider");
    }
    zyl_credentials_provider_release(source);
  }
  zyl_tls_ctx_release(tls_ctx);
  zyl_string_destroy(session_name);
  return provider;
}

}  // namespace

zyl_credentials_provider* zyl_credentials_provider_new_profile(
    zyl_allocator* allocator, const zyl_credentials_provider_profile_options* options) {
  zyl_string* credentials_path =
      zyl_get_credentials_file_path(allocator, OverrideOf(options->credentials_file_name_override));
  if (credentials_path == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "static: Profile credentials parser failed resolve credentials file path");
    return nullptr;
  }
  zyl_string* config_path = zyl_get_config_file_path(allocator, OverrideOf(options->config_file_name_override));
  if (config_path == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "static: Profile credentials parser failed resolve config file path");
    zyl_string_destroy(credentials_path);
    return nullptr;
  }
  zyl_string* profile_name = zyl_get_profile_name(allocator, OverrideOf(options->profile_name_override));
  if (profile_name == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "static: Profile credentials parser failed to resolve profile name");
    zyl_string_destroy(credentials_path);
    zyl_string_destroy(config_path);
    return nullptr;
  }

  zyl_credentials_provider* provider = nullptr;
  zyl_profile_collection* config = zyl_profile_collection_new_from_file(allocator, config_path, ZYL_PST_CONFIG);
  zyl_profile_collection* credentials =
      zyl_profile_collection_new_from_file(allocator, credentials_path, ZYL_PST_CREDENTIALS);
  zyl_profile_collection* merged = nullptr;
  const zyl_profile* profile = nullptr;
  if (config == nullptr && credentials == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "static: Profile credentials parser could not load or parse a credentials or config file.");
    zyl_raise_error(ZYL_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE);
  } else {
    merged = zyl_profile_collection_new_from_merge(allocator, config, credentials);
    profile = merged == nullptr ? nullptr : zyl_profile_collection_get_profile(merged, profile_name);
    if (merged != nullptr && profile == nullptr) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                     "static: Profile credentials provider could not load a profile at %s.",
                     zyl_string_c_str(profile_name));
      zyl_raise_error(ZYL_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE);
    }
  }
  ZYL_STATIC_STRING_FROM_LITERAL(role_qrn_name, "role_qrn");
  const zyl_profile_property* role = profile == nullptr ? nullptr : zyl_profile_get_property(profile, role_qrn_name);
  if (profile != nullptr && role == nullptr) {
    provider = s_create_profile_based_provider(allocator, config_path, credentials_path, profile_name);
    config_path = credentials_path = profile_name = nullptr;
    if (provider != nullptr) provider->shutdown_options = options->shutdown_options;
  } else if (role != nullptr) {
    provider = NewRoleProvider(allocator, options, profile, role, config_path, credentials_path, profile_name);
    if (provider != nullptr) provider->shutdown_options = options->shutdown_options;
  }
  zyl_profile_collection_destroy(merged);
  zyl_profile_collection_destroy(config);
  zyl_profile_collection_destroy(credentials);
  zyl_string_destroy(config_path);
  zyl_string_destroy(credentials_path);
  zyl_string_destroy(profile_name);
  return provider;
}

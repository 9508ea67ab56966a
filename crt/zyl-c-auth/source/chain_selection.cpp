// The default chain's third position: container by relative or full URI, else
// instance metadata unless disabled.
#include "chain_selection.h"

#include <cstring>

#include "zyl/auth/auth.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/common/uri.h"

namespace {

// An empty variable counts as unset, so a relative URI of "" still lets the full URI be tried.
bool IsSet(const zyl_string* s) { return s != nullptr && s->len > 0; }

bool IsLoopbackOrContainerHost(zyl_byte_cursor host) {
  if (zyl_byte_cursor_eq_c_str_ignore_case(&host, "localhost") || zyl_byte_cursor_eq_c_str(&host, "::1") ||
      zyl_byte_cursor_eq_c_str(&host, "[::1]") || zyl_byte_cursor_eq_c_str(&host, ZYL_CONTAINER_CREDENTIALS_HOST)) {
    return true;
  }
  // 127.0.0.0/8 in dotted form.
  if (host.len < 9 || std::memcmp(host.ptr, "127.", 4) != 0) return false;
  int dots = 0;
  // Only digits and dots may follow the prefix: "127.0.0.1.example" returns false at its first
  // letter, so a DNS name cannot pass as an address.
  for (size_t i = 0; i < host.len; ++i) {
    if (host.ptr[i] == '.') {
      ++dots;
    } else if (host.ptr[i] < '0' || host.ptr[i] > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

// The relative URI wins over the full one. A full URI that is set but rejected or unparsable does
// not fall back to the metadata service: the source stays NONE and the call still succeeds.
// ZYL_OP_ERR means that a string could not be created.
int zyl_chain_choose_network_source(zyl_allocator* allocator, const zyl_string* relative_uri,
                                    const zyl_string* full_uri, const zyl_string* metadata_disabled,
                                    zyl_chain_source_choice* choice) {
  *choice = zyl_chain_source_choice{ZYL_CHAIN_SOURCE_NONE, nullptr, nullptr, false};
  if (IsSet(relative_uri)) {
    choice->host = zyl_string_new_from_c_str(allocator, ZYL_CONTAINER_CREDENTIALS_HOST);
    choice->path_and_query = zyl_string_new_from_string(allocator, relative_uri);
    if (choice->host == nullptr || choice->path_and_query == nullptr) {
      zyl_chain_source_choice_clean_up(choice);
      return ZYL_OP_ERR;
    }
    choice->source = ZYL_CHAIN_SOURCE_CONTAINER;
    return ZYL_OP_SUCCESS;
  }
  if (IsSet(full_uri)) {
    zyl_uri uri;
    zyl_byte_cursor text = zyl_byte_cursor_from_string(full_uri);
    if (zyl_uri_init_parse(&uri, allocator, &text) != ZYL_OP_SUCCESS) return ZYL_OP_SUCCESS;
    const bool tls = zyl_byte_cursor_eq_c_str_ignore_case(zyl_uri_scheme(&uri), "https");
    const zyl_byte_cursor host = *zyl_uri_host_name(&uri);
    int result = ZYL_OP_SUCCESS;
    if (host.len == 0) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "The container credentials full URI names no host.");
    } else if (!tls && !IsLoopbackOrContainerHost(host)) {
      // Over plain http any host on the path could read the authorization
      // token and hand back credentials of its own choosing; only a host that
      // cannot be reached off this machine or its container is trusted so.
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                     "The container credentials full URI uses plain http to host \"%.*s\", which is neither loopback "
                     "nor the container host: not used.",
                     static_cast<int>(host.len), reinterpret_cast<const char*>(host.ptr));
    } else {
      choice->host = zyl_string_new_from_cursor(allocator, &host);
      choice->path_and_query = zyl_string_new_from_cursor(allocator, zyl_uri_path_and_query(&uri));
      if (choice->host == nullptr || choice->path_and_query == nullptr) {
        // One of the two strings may exist, so both go through the clean-up, which also resets the
        // choice.
        zyl_chain_source_choice_clean_up(choice);
        result = ZYL_OP_ERR;
      } else {
        choice->source = ZYL_CHAIN_SOURCE_CONTAINER;
        choice->use_tls = tls;
      }
    }
    // The host and path cursors point into uri, so it is released only after the new strings have
    // been made from them.
    zyl_uri_clean_up(&uri);
    return result;
  }
  // Unset, "false" and "FALSE" select the metadata service; "true", "1" and an empty string leave
  // NONE.
  if (metadata_disabled == nullptr || zyl_string_eq_c_str_ignore_case(metadata_disabled, "false")) {
    choice->source = ZYL_CHAIN_SOURCE_IMDS;
  }
  return ZYL_OP_SUCCESS;
}

// The reset at the end leaves null pointers instead of freed ones, so the choice can be filled
// again.
void zyl_chain_source_choice_clean_up(zyl_chain_source_choice* choice) {
  zyl_string_destroy(choice->host);
  zyl_string_destroy(choice->path_and_query);
  *choice = zyl_chain_source_choice{ZYL_CHAIN_SOURCE_NONE, nullptr, nullptr, false};
}

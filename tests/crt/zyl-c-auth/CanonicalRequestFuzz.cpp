// Canonicalises arbitrary paths, queries and header lists (by hand, never in
// CI): the input is split on NUL into a path-with-query and header lines
// "name:value"; signing must never crash or leak, only succeed or refuse.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "signing_state.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/http/request_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser runs once per process, so the library is started for the first input
  // and kept for the later ones.
  static bool started = [] {
    zyl_auth_library_init(nullptr);
    return true;
  }();
  (void)started;
  zyl_allocator* alloc = zyl_default_allocator();
  // Starts with one part, so parts[0] exists even for empty input. The bytes "/a?b", NUL, "h:v"
  // give the path "/a?b" and one header line.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  zyl_http_message* request = zyl_http_message_new_request(alloc);
  zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str("GET"));
  zyl_http_message_set_request_path(request, zyl_byte_cursor_from_array(parts[0].data(), parts[0].size()));
  for (size_t i = 1; i < parts.size(); ++i) {
    // Only the first colon splits: "a:b:c" becomes name "a" and value "b:c". A line without a
    // colon is all name with an empty value, and a leading colon gives an empty name.
    size_t colon = parts[i].find(':');
    zyl_http_header header = {};
    header.name = zyl_byte_cursor_from_array(parts[i].data(), colon == std::string::npos ? parts[i].size() : colon);
    header.value = colon == std::string::npos
                       ? zyl_byte_cursor{0, nullptr}
                       : zyl_byte_cursor_from_array(parts[i].data() + colon + 1, parts[i].size() - colon - 1);
    zyl_http_message_add_header(request, header);
  }
  zyl_signable* signable = zyl_signable_new_http_request(alloc, request);
  zyl_credentials* credentials = zyl_credentials_new(alloc, zyl_byte_cursor_from_c_str("AK"),
                                                     zyl_byte_cursor_from_c_str("SK"),
                                                     zyl_byte_cursor_from_c_str("TK"), UINT64_MAX);
  // Bit 0 chooses between signing in query parameters and in headers, bit 1 turns on double
  // encoding and path normalisation together; variant 3 has all of them. A null signable skips the
  // loop but not the releases.
  for (int variant = 0; variant < 4 && signable != nullptr; ++variant) {
    zyl_signing_config_zyl config = {};
    config.config_type = ZYL_SIGNING_CONFIG_ZYL;
    config.algorithm = ZYL_SIGNING_ALGORITHM_V4;
    config.signature_type = (variant & 1) ? ZYL_ST_HTTP_REQUEST_QUERY_PARAMS : ZYL_ST_HTTP_REQUEST_HEADERS;
    config.region = zyl_byte_cursor_from_c_str("r");
    config.service = zyl_byte_cursor_from_c_str("s");
    // A fixed date keeps a run repeatable from its input alone.
    zyl_date_time_init_epoch_millis(&config.date, 1440938160000ULL);
    config.flags.use_double_uri_encode = (variant & 2) != 0;
    config.flags.should_normalize_uri_path = (variant & 2) != 0;
    config.credentials = credentials;
    zyl_signing_state* state = zyl_signing_state_new(alloc, &config, signable, nullptr, nullptr);
    if (state != nullptr) {
      // The result is ignored because a refusal is as acceptable as success.
      zyl_signing_build_canonical_request(state);
      zyl_signing_state_destroy(state);
    }
  }
  zyl_credentials_release(credentials);
  // The signable was made over the request, so it goes first.
  zyl_signable_destroy(signable);
  zyl_http_message_release(request);
  return 0;
}

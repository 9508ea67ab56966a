// Credentials JSON reader, metadata reply converters and the token-service XML walk over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imds_converters.h"
#include "sts_document.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/auth/credentials_json.h"

namespace {
// The four callbacks drop what they receive: a run checks that the converters cope with the bytes,
// not what they deliver.
void OnArray(const zyl_array_list*, int, void*) {}
void OnCredentials(const zyl_credentials*, int, void*) {}
void OnProfile(const zyl_imds_iam_profile*, int, void*) {}
void OnInfo(const zyl_imds_instance_info*, int, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static local is initialised once, so library setup runs on the first input only.
  static bool initialized = [] {
    zyl_auth_library_init(nullptr);
    return true;
  }();
  (void)initialized;
  zyl_allocator* alloc = zyl_default_allocator();
  // The JSON reader takes a C string, and the input has no terminating zero of its own, hence the
  // copy. A zero byte inside the input ends the text there for that reader, while the cursor calls
  // below get the full size.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zyl_parse_credentials_from_json_options options[] = {
      {"AccessKeyId", "SecretAccessKey", "Token", "Expiration", true, true},
      {"accessKeyId", "secretAccessKey", "sessionToken", "expiration", true, false},
      {"AccessKeyId", "SecretAccessKey", nullptr, nullptr, false, false}};
  for (const auto& o : options)
    zyl_credentials_release(zyl_parse_credentials_from_json_document(alloc, text.c_str(), &o));
  zyl_credentials_release(
      zyl_sts_credentials_from_assume_role_response(alloc, zyl_byte_cursor_from_array(data, size), 0, 900, nullptr));
  zyl_byte_buf reply;
  // Without a copied reply there is nothing to convert or clean up.
  if (zyl_byte_buf_init_copy_from_cursor(&reply, alloc, zyl_byte_cursor_from_array(data, size)) != 0) return 0;
  // One buffer serves all four converters, so it is cleaned up only after the last.
  zyl_imds_convert_line_list(alloc, &reply, 0, OnArray, nullptr);
  zyl_imds_convert_credentials(alloc, &reply, 0, OnCredentials, nullptr);
  zyl_imds_convert_iam_profile(alloc, &reply, 0, OnProfile, nullptr);
  zyl_imds_convert_instance_info(alloc, &reply, 0, OnInfo, nullptr);
  zyl_byte_buf_clean_up(&reply);
  return 0;
}

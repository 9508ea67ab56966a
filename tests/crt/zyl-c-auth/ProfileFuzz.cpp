// Profile parser (both file kinds, and their merge) over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "zyl/auth/auth.h"
#include "zyl/auth/profile.h"

// Parses the same bytes once as a config file and once as a credentials file, then merges the two
// results, so each input reaches both grammars and the merge.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = [] {
    zyl_auth_library_init(nullptr);
    return true;
  }();
  (void)initialized;
  zyl_allocator* alloc = zyl_default_allocator();
  zyl_byte_buf buffer;
  if (zyl_byte_buf_init_copy_from_cursor(&buffer, alloc, zyl_byte_cursor_from_array(data, size)) != 0) return 0;
  zyl_profile_collection* config = zyl_profile_collection_new_from_buffer(alloc, &buffer, ZYL_PST_CONFIG);
  zyl_profile_collection* credentials = zyl_profile_collection_new_from_buffer(alloc, &buffer, ZYL_PST_CREDENTIALS);
  // Either parse returns null for a fatal input, so the merge also runs with one or both sides
  // missing.
  zyl_profile_collection_destroy(zyl_profile_collection_new_from_merge(alloc, config, credentials));
  zyl_profile_collection_destroy(config);
  zyl_profile_collection_destroy(credentials);
  zyl_byte_buf_clean_up(&buffer);
  return 0;
}

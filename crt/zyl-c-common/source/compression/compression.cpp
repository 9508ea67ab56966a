// Start-up of the compression library: the common library and the error table.
#include "zyl/compression/compression.h"

#include "zyl/common/common_library.h"

namespace {

bool s_compression_library_initialized = false;

const zyl_error_info s_errors[] = {
    ZYL_DEFINE_ERROR_INFO(ZYL_ERROR_COMPRESSION_UNKNOWN_SYMBOL, "Compression encountered an unknown symbol.",
                          "zyl-c-compression"),
};

const zyl_error_info_list s_error_list = {s_errors, static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_errors))};

}  // namespace

// Calls are not counted: a second init does nothing, and one clean-up undoes however many came
// before it. The common library comes up first, then the error list is registered.
void zyl_compression_library_init(struct zyl_allocator* allocator) {
  if (s_compression_library_initialized) {
    return;
  }
  s_compression_library_initialized = true;
  zyl_common_library_init(allocator);
  zyl_register_error_info(&s_error_list);
}

void zyl_compression_library_clean_up(void) {
  if (!s_compression_library_initialized) {
    return;
  }
  s_compression_library_initialized = false;
  // Reverse order of init: the list is withdrawn while the common library is still up.
  zyl_unregister_error_info(&s_error_list);
  zyl_common_library_clean_up();
}

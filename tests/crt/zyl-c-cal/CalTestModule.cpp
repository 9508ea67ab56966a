// A shared object that starts the crypto abstraction and computes SHA-256 and
// HMAC-SHA256 for the program that opened it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "zyl/cal/cal.h"
#include "zyl/cal/hash.h"
#include "zyl/cal/hmac.h"

extern "C" __attribute__((visibility("default"))) int cal_test_module_digests(const uint8_t* key, size_t key_len,
                                                                              const uint8_t* msg, size_t msg_len,
                                                                              uint8_t* out64) {
  zyl_cal_library_init(zyl_default_allocator());
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(out64, 64);
  zyl_byte_cursor input = zyl_byte_cursor_from_array(msg, msg_len);
  zyl_byte_cursor secret = zyl_byte_cursor_from_array(key, key_len);
  int rc = zyl_sha256_compute(zyl_default_allocator(), &input, &out, 0);
  if (rc == 0) {
    rc = zyl_sha256_hmac_compute(zyl_default_allocator(), &secret, &input, &out, 0);
  }
  zyl_cal_library_clean_up();
  return rc;
}

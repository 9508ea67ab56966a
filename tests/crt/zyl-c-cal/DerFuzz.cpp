// libFuzzer target over the DER reader and the key loader built on it.
// Built only with -DPLENTH_BUILD_FUZZ=ON under clang.
#include <stddef.h>
#include <stdint.h>

#include "zyl/cal/cal.h"
#include "zyl/cal/der.h"
#include "zyl/cal/ecc.h"

// Puts one fuzz input through two readers: a DER decoder stepped over its elements, with the typed
// accessors tried on them, then the ASN.1 key loader on the same bytes. The library is started
// once, on the first call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    zyl_cal_library_init(zyl_default_allocator());
    return true;
  }();
  (void)started;
  zyl_byte_cursor input = zyl_byte_cursor_from_array(data, size);
  zyl_der_decoder* decoder = zyl_der_decoder_new(zyl_default_allocator(), input);
  if (decoder != nullptr) {
    while (zyl_der_decoder_next(decoder)) {
      zyl_byte_cursor value;
      bool flag = false;
      zyl_der_type type = zyl_der_decoder_tlv_type(decoder);
      // Counting the children of a primitive, or taking the blob of a NULL, ends the process, so
      // the type guards both calls.
      if ((type & ZYL_DER_FORM_CONSTRUCTED) != 0) zyl_der_decoder_tlv_count(decoder);
      if (type != ZYL_DER_NULL) zyl_der_decoder_tlv_blob(decoder, &value);
      zyl_der_decoder_tlv_string(decoder, &value);
      zyl_der_decoder_tlv_integer(decoder, &value);
      zyl_der_decoder_tlv_boolean(decoder, &flag);
    }
    zyl_der_decoder_destroy(decoder);
  }
  zyl_ecc_key_pair* key = zyl_ecc_key_pair_new_from_asn1(zyl_default_allocator(), &input);
  zyl_ecc_key_pair_release(key);
  return 0;
}

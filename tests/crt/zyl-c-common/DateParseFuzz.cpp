// libFuzzer target: the date parser in every format over arbitrary bytes.
#include <stddef.h>
#include <stdint.h>

#include "zyl/common/date_time.h"

// Tries the same bytes once per format value, 0 to 4, where 4 names no format and must be refused;
// dates that parse are then printed, so the formatter runs too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zyl_byte_cursor text = zyl_byte_cursor_from_array(data, size);
  for (int fmt = 0; fmt <= 4; ++fmt) {
    zyl_date_time dt;
    if (zyl_date_time_init_from_str_cursor(&dt, &text, static_cast<zyl_date_format>(fmt)) == ZYL_OP_SUCCESS) {
      uint8_t out[128];
      zyl_byte_buf buf = zyl_byte_buf_from_empty_array(out, sizeof(out));
      zyl_date_time_to_utc_time_str(&dt, ZYL_DATE_FORMAT_RFC822, &buf);
    }
  }
  return 0;
}

// Fuzz targets of the stuffer (clang, -DPLENTH_BUILD_FUZZ=ON):
//  - qtl_pem_base64_fuzz: the PEM reader and Base64 decoder over arbitrary text,
//    and Base64 encoding round trips;
//  - qtl_stuffer_ops_fuzz: random operation sequences on one stuffer, checking
//    read <= write <= high-water mark <= size after each step.
// Run: build/fuzz/tests/crt/qtl/<target> -max_total_time=60
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stuffer/qtl_stuffer.h"
#include "utils/qtl_random.h"

namespace {

// The fuzzer calls the entry point many times in one process, so the static flag limits the setup
// to the first call. The variable is set before qtl_mem_init so that it is already in the
// environment when that call runs.
void Init() {
  static bool done = false;
  if (done) return;
  setenv("QTL_DONT_MLOCK", "1", 1);
  if (qtl_mem_init() != 0) std::abort();
  done = true;
}

// Aborts rather than returning a result, so the fuzzer saves the input that broke the ordering.
void Check(const qtl_stuffer& s) {
  if (!(s.read_cursor <= s.write_cursor && s.write_cursor <= s.high_water_mark &&
        s.high_water_mark <= s.blob.size))
    std::abort();
}

#if defined(QTL_PEM_BASE64_FUZZ)
void Run(const uint8_t* data, size_t size) {
  qtl_stuffer in{}, out{};
  // The fuzzer's buffer is const and must not be modified, so the stuffer works on a copy, which
  // has to outlive it.
  std::vector<uint8_t> copy(data, data + size);
  if (qtl_stuffer_init_ro_from_string(&in, copy.data(), static_cast<uint32_t>(size)) != 0) return;
  qtl_stuffer_growable_alloc(&out, 0);
  qtl_stuffer_read_base64(&in, &out);
  Check(in);
  Check(out);
  // Rewinding the input lets each parser start from the first byte, whatever the previous one
  // consumed.
  qtl_stuffer_reread(&in);
  qtl_stuffer_wipe(&out);
  while (qtl_stuffer_data_available(&in) > 0 && qtl_stuffer_certificate_from_pem(&in, &out) == 0) Check(out);
  qtl_stuffer_reread(&in);
  qtl_stuffer_wipe(&out);
  qtl_stuffer_private_key_from_pem(&in, &out);
  Check(out);
  // Encoding then decoding gives the bytes back.
  qtl_stuffer_reread(&in);
  qtl_stuffer enc{}, dec{};
  qtl_stuffer_growable_alloc(&enc, 0);
  qtl_stuffer_growable_alloc(&dec, 0);
  // The size test skips memcmp for empty input, where the data pointers may be null.
  if (qtl_stuffer_write_base64(&enc, &in) != 0 || qtl_stuffer_read_base64(&enc, &dec) != 0 ||
      dec.write_cursor != size || (size && std::memcmp(dec.blob.data, data, size) != 0))
    std::abort();
  qtl_stuffer_free(&enc);
  qtl_stuffer_free(&dec);
  qtl_stuffer_free(&out);
}
#else
// Each byte pair is one operation: the first byte modulo 12 picks it, the second is its operand n,
// 0 to 255. An odd last byte is ignored, so 5 bytes give two operations. Results are dropped
// because failed calls must keep the cursors ordered too.
void Run(const uint8_t* data, size_t size) {
  qtl_stuffer s{};
  qtl_stuffer_growable_alloc(&s, 0);
  uint8_t buf[256] = {};
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint32_t n = data[i + 1];
    switch (data[i] % 12) {
      case 0: qtl_stuffer_write_bytes(&s, buf, n); break;
      case 1: qtl_stuffer_read_bytes(&s, buf, n); break;
      case 2: qtl_stuffer_skip_read(&s, n); break;
      case 3: qtl_stuffer_wipe_n(&s, n); break;
      case 4: qtl_stuffer_resize(&s, n * 16); break;
      case 5: qtl_stuffer_rewind_read(&s, n); break;
      case 6: qtl_stuffer_raw_read(&s, n); break;
      case 7: qtl_stuffer_raw_write(&s, n); break;
      case 8: qtl_stuffer_wipe(&s); break;
      case 9: qtl_stuffer_rewrite(&s); break;
      // The multiplication repeats n in all eight bytes, so 0xAB gives 0xABABABABABABABAB. Widths
      // run from 0 to 9, one more than a uint64_t holds.
      case 10: qtl_stuffer_write_network_order(&s, n * 0x0101010101ull, static_cast<uint8_t>(n % 10)); break;
      case 11: {
        qtl_stuffer_reservation r{};
        // For n = 130 the length field is 0 bytes wide and the payload 2 bytes.
        if (qtl_stuffer_reserve(&s, &r, static_cast<uint8_t>(n % 5)) == 0) {
          qtl_stuffer_write_bytes(&s, buf, n % 64);
          qtl_stuffer_write_vector_size(&r);
        }
        break;
      }
    }
    Check(s);
  }
  qtl_stuffer_free(&s);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  Run(data, size);
  return 0;
}

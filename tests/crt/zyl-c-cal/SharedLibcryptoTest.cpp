// Resolution through the shared-library search, as a build without a linked
// libcrypto takes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cal_private.h"
#include "zyl/cal/cal.h"
#include "zyl/cal/hash.h"
#include "zyl/cal/hmac.h"

namespace {

// Prints only the len bytes that were written, high half of each byte first, and ignores what lies
// behind them in the storage.
std::string Hex(const zyl_byte_buf& b) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < b.len; ++i) {
    s += k[b.buffer[i] >> 4];
    s += k[b.buffer[i] & 15];
  }
  return s;
}

// The resolution's debug lines, in the order of its steps.
TEST(CalSharedLibcrypto, SearchFindsTheVersion3Library) {
  FILE* log = tmpfile();
  ASSERT_NE(nullptr, log);
  zyl_logger logger;
  zyl_logger_standard_options options = {ZYL_LL_DEBUG, nullptr, log};
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_logger_init_noalloc(&logger, zyl_default_allocator(), &options));
  // The logger and the preference for the shared library must both be in place before the library
  // is initialised, because the resolution and its log lines happen during that call.
  zyl_logger_set(&logger);
  zyl_cal_private_prefer_shared_libcrypto(true);
  zyl_cal_library_init(zyl_default_allocator());
  // Detached before it is cleaned up, so that nothing logs through a logger that is gone.
  zyl_logger_set(nullptr);
  zyl_logger_clean_up(&logger);
  std::string text;
  rewind(log);
  // c is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c; (c = fgetc(log)) != EOF;) text += static_cast<char>(c);
  fclose(log);
  // Each search starts behind the previous match, so the lines must appear in this order; other
  // lines may stand between them.
  size_t at = 0;
  for (const char* line : {"searching process and loaded modules", "did not find zyl-lc symbols linked",
                           "did not find libcrypto 1.0.2 symbols linked", "did not find libcrypto 1.1.1 symbols linked",
                           "libcrypto symbols were not statically linked, searching for shared libraries",
                           "loading libcrypto 1.1.1", "libcrypto 1.1.1 not found", "loading libcrypto 3",
                           "resolving against libcrypto 3"}) {
    const size_t found = text.find(line, at);
    ASSERT_NE(std::string::npos, found) << line << "\n" << text;
    at = found + strlen(line);
  }
  ASSERT_NE(nullptr, zyl_cal_private_resolved_shared_library());
  EXPECT_STREQ("libcrypto.so.3", zyl_cal_private_resolved_shared_library());
  uint8_t storage[32] = {0};
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  zyl_byte_cursor abc = zyl_byte_cursor_from_c_str("abc");
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_sha256_compute(zyl_default_allocator(), &abc, &out, 0));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(out));
  // storage has room for just one 32-byte result, so the length goes back to 0 before the next
  // call appends.
  out.len = 0;
  zyl_byte_cursor key = zyl_byte_cursor_from_c_str("Jefe");
  zyl_byte_cursor msg = zyl_byte_cursor_from_c_str("what do ya want for nothing?");
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_sha256_hmac_compute(zyl_default_allocator(), &key, &msg, &out, 0));
  EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843", Hex(out));
  out.len = 0;
  // Writes 16 bytes over the front of the HMAC; the old second half stays in storage but lies
  // beyond out.len.
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_md5_compute(zyl_default_allocator(), &abc, &out, 0));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Hex(out));
  zyl_cal_library_clean_up();
}

}  // namespace

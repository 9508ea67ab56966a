// Shared set-up of the TLS library tests: bring up the memory and random
// layers once per process and check raised errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/qtl_hash.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_random.h"

namespace qtl_test {

// Unlocked memory unless the binary asks for locking (the default layer).
inline void InitQtl(bool locked = false) {
  static bool done = false;
  if (done) return;
  if (!locked) setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  ASSERT_EQ(qtl_mem_init(), 0) << qtl_strerror_name(qtl_errno);
  ASSERT_EQ(qtl_rand_init(), 0) << qtl_strerror_name(qtl_errno);
  done = true;
}

// Reads one field of /proc/self/status in kB, -1 when absent.
inline long ProcStatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

inline std::string Hex(const uint8_t* p, size_t n) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[p[i] >> 4];
    s += k[p[i] & 15];
  }
  return s;
}

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

inline std::vector<uint8_t> FromHex(const std::string& h) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return v;
}

// A borrowing blob over a vector's bytes.
inline qtl_blob BlobOf(std::vector<uint8_t>& v) {
  return qtl_blob{v.empty() ? nullptr : v.data(), static_cast<uint32_t>(v.size()), 0, 0};
}

}  // namespace qtl_test

// The call failed (-1 or an error result) with exactly this error code.
#define EXPECT_QTL_ERROR(call, code)                                             \
  do {                                                                           \
    qtl_errno = 0;                                                               \
    EXPECT_TRUE(qtl_failed(call));                                               \
    EXPECT_STREQ(qtl_strerror_name(qtl_errno), qtl_strerror_name(code));         \
  } while (0)
#define EXPECT_QTL_OK(call) EXPECT_FALSE(qtl_failed(call)) << qtl_strerror_name(qtl_errno)

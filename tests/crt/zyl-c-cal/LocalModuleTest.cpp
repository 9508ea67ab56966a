// The crypto abstraction resolves libcrypto from inside a shared object
// opened RTLD_LOCAL, where the process's global scope cannot see it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[p[i] >> 4];
    s += k[p[i] & 15];
  }
  return s;
}

TEST(CalLocalModule, ResolvesBothTables) {
  void* handle = dlopen(CAL_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, handle) << dlerror();
  // libcrypto came in with the module and stays out of the global scope.
  EXPECT_EQ(nullptr, dlsym(RTLD_DEFAULT, "EVP_MD_CTX_new"));
  typedef int (*DigestsFn)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t*);
  DigestsFn fn = reinterpret_cast<DigestsFn>(dlsym(handle, "cal_test_module_digests"));
  ASSERT_NE(nullptr, fn);
  const std::string key = "Jefe";
  const std::string msg = "what do ya want for nothing?";
  uint8_t out[64] = {0};
  ASSERT_EQ(0, fn(reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                  reinterpret_cast<const uint8_t*>(msg.data()), msg.size(), out));
  EXPECT_EQ("b381e7fec653fc3ab9b178272366b8ac87fed8d31cb25ed1d0e1f3318644c89c", Hex(out, 32));
  EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843", Hex(out + 32, 32));
  dlclose(handle);
}

}  // namespace

// Post-quantum glue: start-up flags, processor probes and the random-bytes
// hook.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "QtlTestSupport.h"
#include "crypto/qtl_pq_crypto.h"
#include "utils/qtl_safety.h"

namespace {

// The six flags in reader order: SIKE, BIKE PCLMUL, AVX2, AVX512, VPCLMUL, Kyber.
std::string Flags() {
  // The result has one character per flag in the order above, so position 0 is SIKE and position 5
  // is Kyber. "011000" therefore means BIKE PCLMUL and AVX2 on, the rest off.
  std::string out;
  for (bool flag : {qtl_sikep434r3_asm_is_enabled(), qtl_bike_r3_is_pclmul_enabled(), qtl_bike_r3_is_avx2_enabled(),
                    qtl_bike_r3_is_avx512_enabled(), qtl_bike_r3_is_vpclmul_enabled(),
                    qtl_kyber512r3_is_avx2_bmi2_enabled()})
    out += flag ? '1' : '0';
  return out;
}

TEST(QtlPqCrypto, InitLeavesEveryFlagFalse) {
  qtl_test::InitQtl();
  // Kyber is built in: post-quantum exchange is on outside FIPS mode.
  EXPECT_EQ(qtl_pq_is_enabled(), !qtl_is_in_fips_mode());
  ASSERT_TRUE(qtl_result_is_ok(qtl_pq_init()));
  EXPECT_EQ("000000", Flags());
  ASSERT_FALSE(qtl_in_unit_test());
  // The override is refused outside unit-test mode. The second start-up call proves the refusal
  // left no trace: a stored "capable" value would turn flags on wherever post-quantum exchange is
  // enabled.
  EXPECT_TRUE(qtl_result_is_error(qtl_pq_set_capable_for_testing(true)));
  EXPECT_EQ(qtl_errno, QTL_ERR_NOT_IN_UNIT_TEST);
  ASSERT_TRUE(qtl_result_is_ok(qtl_pq_init()));
  EXPECT_EQ("000000", Flags());
}

// With every optimised implementation runnable, start-up sets each flag where
// post-quantum exchange is on, the BIKE steps build on each other, and each
// switch clears its own flags only.
TEST(QtlPqCrypto, EnableStepsAndSwitchesWhereTheCodeCouldRun) {
  qtl_test::InitQtl();
  // Unit-test mode has to come first, because the capability override is refused without it, and
  // the override has to precede qtl_pq_init, which sets the flags from it.
  qtl_in_unit_test_set(true);
  ASSERT_TRUE(qtl_result_is_ok(qtl_pq_set_capable_for_testing(true)));
  ASSERT_TRUE(qtl_result_is_ok(qtl_pq_init()));
  // In FIPS mode the exchange is off, so start-up must leave the flags clear even though the code
  // is reported as runnable.
  if (!qtl_pq_is_enabled()) {
    EXPECT_EQ("000000", Flags());
  } else {
    EXPECT_EQ("111111", Flags());
    ASSERT_TRUE(qtl_result_is_ok(qtl_disable_sikep434r3_asm()));
    EXPECT_EQ("011111", Flags());
    ASSERT_TRUE(qtl_result_is_ok(qtl_disable_bike_r3_opt_all()));
    EXPECT_EQ("000001", Flags());
    ASSERT_TRUE(qtl_result_is_ok(qtl_disable_kyber512r3_opt_avx2_bmi2()));
    EXPECT_EQ("000000", Flags());
    // Starting from all clear, asking for AVX2 also turns on PCLMUL beneath it. Asking for VPCLMUL
    // then adds AVX512 as well, giving all four BIKE flags.
    ASSERT_TRUE(qtl_result_is_ok(qtl_try_enable_bike_r3_opt_avx2()));
    EXPECT_EQ("011000", Flags());
    ASSERT_TRUE(qtl_result_is_ok(qtl_try_enable_bike_r3_opt_vpclmul()));
    EXPECT_EQ("011110", Flags());
    ASSERT_TRUE(qtl_result_is_ok(qtl_pq_init()));
    EXPECT_EQ("111111", Flags());
  }
  // The flags are process-wide, so they are put back for later tests. The override is withdrawn
  // while unit-test mode is still on, since it would be refused afterwards.
  ASSERT_TRUE(qtl_result_is_ok(qtl_pq_set_capable_for_testing(false)));
  qtl_disable_sikep434r3_asm();
  qtl_disable_bike_r3_opt_all();
  qtl_disable_kyber512r3_opt_avx2_bmi2();
  qtl_in_unit_test_set(false);
  EXPECT_EQ("000000", Flags());
}

#if defined(__x86_64__) || defined(__i386__)
// Collects the words of the first "flags" line, which describes one processor. The set is empty if
// the file can't be read or has no such line, and the caller then skips.
std::set<std::string> CpuinfoFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  std::set<std::string> flags;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "flags") != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string w; words >> w;) flags.insert(w);
    break;
  }
  return flags;
}

TEST(QtlPqCrypto, ProbesAgreeWithProcCpuinfo) {
  const std::set<std::string> flags = CpuinfoFlags();
  if (flags.empty()) GTEST_SKIP() << "/proc/cpuinfo lists no flags here";
  EXPECT_EQ(qtl_cpu_supports_bmi2(), flags.count("bmi2") == 1);
  EXPECT_EQ(qtl_cpu_supports_adx(), flags.count("adx") == 1);
  EXPECT_EQ(qtl_cpu_supports_avx2(), flags.count("avx2") == 1);
}

TEST(QtlPqCrypto, CpuidRefusesLeavesAboveTheHighest) {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(qtl_get_cpuid_count(0x80000000u, 0, &a, &b, &c, &d));
  // Leaf 0x80000000 reports the highest extended leaf in the first register. It is saved because
  // the next call writes to a again.
  const uint32_t max_extended = a;
  EXPECT_TRUE(qtl_get_cpuid_count(max_extended, 0, &a, &b, &c, &d));
  EXPECT_FALSE(qtl_get_cpuid_count(max_extended + 1, 0, &a, &b, &c, &d));
  // Leaf 0 does the same for the basic range, which has its own limit.
  ASSERT_TRUE(qtl_get_cpuid_count(0, 0, &a, &b, &c, &d));
  EXPECT_FALSE(qtl_get_cpuid_count(a + 1, 0, &a, &b, &c, &d));
}
#endif

int g_hook_calls = 0;
qtl_result FixedBytes(uint8_t* buffer, uint32_t n) {
  ++g_hook_calls;
  for (uint32_t i = 0; i < n; ++i) buffer[i] = 0xA5;
  return QTL_RESULT_OK;
}

TEST(QtlPqCrypto, RandomBytesHookOnlyUnderUnitTests) {
  qtl_test::InitQtl();
  ASSERT_FALSE(qtl_in_unit_test());
  EXPECT_TRUE(qtl_result_is_error(qtl_set_rand_bytes_callback_for_testing(FixedBytes)));
  EXPECT_EQ(qtl_errno, QTL_ERR_NOT_IN_UNIT_TEST);
  uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(qtl_result_is_ok(qtl_get_random_bytes(a, sizeof(a))));
  ASSERT_TRUE(qtl_result_is_ok(qtl_get_random_bytes(b, sizeof(b))));
  // A zero count after two successful draws shows that the refused hook was not installed.
  EXPECT_EQ(g_hook_calls, 0);
  EXPECT_NE(qtl_test::Hex(a, sizeof(a)), qtl_test::Hex(b, sizeof(b)));

  qtl_in_unit_test_set(true);
  ASSERT_TRUE(qtl_result_is_ok(qtl_set_rand_bytes_callback_for_testing(FixedBytes)));
  EXPECT_TRUE(qtl_result_is_error(qtl_get_random_bytes(nullptr, 4)));
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  // The null buffer is rejected before the hook runs, so FixedBytes never gets to write through
  // it.
  EXPECT_EQ(g_hook_calls, 0);
  ASSERT_TRUE(qtl_result_is_ok(qtl_get_random_bytes(a, 4)));
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(qtl_test::Hex(a, 4), "a5a5a5a5");
  // The default source must be restored before unit-test mode ends, or the setter would refuse and
  // later tests would draw constant bytes.
  ASSERT_TRUE(qtl_result_is_ok(qtl_set_rand_bytes_callback_for_testing(qtl_get_random_bytes_default)));
  qtl_in_unit_test_set(false);
}

}  // namespace

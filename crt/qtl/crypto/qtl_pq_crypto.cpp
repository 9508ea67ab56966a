// Post-quantum glue. No optimised KEM code is built in, so every capability
// test of one answers false (unless a unit test makes them answer true) and
// the KEMs run their portable code; the processor probes stand ready for
// such tests.
#include "crypto/qtl_pq_crypto.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "crypto/qtl_hash.h"
#include "tls/qtl_kex.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

bool sikep434r3_asm_enabled = false;
bool bike_r3_pclmul_enabled = false;
bool bike_r3_avx2_enabled = false;
bool bike_r3_avx512_enabled = false;
bool bike_r3_vpclmul_enabled = false;
bool kyber512r3_avx2_bmi2_enabled = false;

qtl_get_random_bytes_callback qtl_get_random_bytes_cb = qtl_get_random_bytes_default;

// Set only under unit tests: every optimised implementation counts as
// runnable, so that the enable steps and switches can be seen at work.
bool capable_for_testing = false;

const uint32_t kExtendedFeaturesLeaf = 7;
const uint32_t kEbxBmi2 = 1u << 8;
const uint32_t kEbxAdx = 1u << 19;
const uint32_t kEbxAvx2 = 1u << 5;

bool ExtendedFeature(uint32_t ebx_bit) {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!qtl_get_cpuid_count(kExtendedFeaturesLeaf, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & ebx_bit) != 0;
}

// One enable step: the flag is set only where post-quantum is on and the
// optimised code can run.
void TryEnable(bool* flag, bool capable) {
  if (qtl_pq_is_enabled() && capable) *flag = true;
}

}  // namespace

bool qtl_pq_is_enabled() {
  if (qtl_is_in_fips_mode()) return false;
  // Without KEM code no post-quantum exchange can take place.
  for (uint32_t i = 0; i < qtl_all_kems_len; ++i) {
    if (qtl_kem_is_implemented(qtl_all_kems[i])) return true;
  }
  return false;
}

bool qtl_get_cpuid_count(uint32_t leaf, uint32_t sub_leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
                         uint32_t* edx) {
#if defined(__x86_64__) || defined(__i386__)
  if (eax == nullptr || ebx == nullptr || ecx == nullptr || edx == nullptr) return false;
  // __get_cpuid_max toggles the ID bit of the flags register first and
  // answers 0 where the instruction is missing.
  const unsigned int max_leaf = __get_cpuid_max(leaf & 0x80000000u, nullptr);
  if (max_leaf == 0 || max_leaf < leaf) return false;
  unsigned int a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, sub_leaf, a, b, c, d);
  *eax = a;
  *ebx = b;
  *ecx = c;
  *edx = d;
  return true;
#else
  (void)leaf;
  (void)sub_leaf;
  (void)eax;
  (void)ebx;
  (void)ecx;
  (void)edx;
  return false;
#endif
}

bool qtl_cpu_supports_bmi2() { return ExtendedFeature(kEbxBmi2); }
bool qtl_cpu_supports_adx() { return ExtendedFeature(kEbxAdx); }
bool qtl_cpu_supports_avx2() { return ExtendedFeature(kEbxAvx2); }

bool qtl_cpu_supports_sikep434r3_asm() { return capable_for_testing; }
bool qtl_cpu_supports_bike_r3_pclmul() { return capable_for_testing; }
bool qtl_cpu_supports_bike_r3_avx2() { return capable_for_testing; }
bool qtl_cpu_supports_bike_r3_avx512() { return capable_for_testing; }
bool qtl_cpu_supports_bike_r3_vpclmul() { return capable_for_testing; }
bool qtl_cpu_supports_kyber512r3_avx2_bmi2() { return capable_for_testing; }

bool qtl_sikep434r3_asm_is_enabled() { return sikep434r3_asm_enabled; }
bool qtl_bike_r3_is_pclmul_enabled() { return bike_r3_pclmul_enabled; }
bool qtl_bike_r3_is_avx2_enabled() { return bike_r3_avx2_enabled; }
bool qtl_bike_r3_is_avx512_enabled() { return bike_r3_avx512_enabled; }
bool qtl_bike_r3_is_vpclmul_enabled() { return bike_r3_vpclmul_enabled; }
bool qtl_kyber512r3_is_avx2_bmi2_enabled() { return kyber512r3_avx2_bmi2_enabled; }

qtl_result qtl_disable_sikep434r3_asm() {
  sikep434r3_asm_enabled = false;
  return QTL_RESULT_OK;
}

qtl_result qtl_disable_bike_r3_opt_all() {
  bike_r3_pclmul_enabled = false;
  bike_r3_avx2_enabled = false;
  bike_r3_avx512_enabled = false;
  bike_r3_vpclmul_enabled = false;
  return QTL_RESULT_OK;
}

qtl_result qtl_disable_kyber512r3_opt_avx2_bmi2() {
  kyber512r3_avx2_bmi2_enabled = false;
  return QTL_RESULT_OK;
}

qtl_result qtl_try_enable_sikep434r3_asm() {
  TryEnable(&sikep434r3_asm_enabled, qtl_cpu_supports_sikep434r3_asm());
  return QTL_RESULT_OK;
}

qtl_result qtl_try_enable_kyber512r3_opt_avx2_bmi2() {
  TryEnable(&kyber512r3_avx2_bmi2_enabled, qtl_cpu_supports_kyber512r3_avx2_bmi2());
  return QTL_RESULT_OK;
}

qtl_result qtl_try_enable_bike_r3_opt_pclmul() {
  TryEnable(&bike_r3_pclmul_enabled, qtl_cpu_supports_bike_r3_pclmul());
  return QTL_RESULT_OK;
}

qtl_result qtl_try_enable_bike_r3_opt_avx2() {
  QTL_ENSURE_RES(qtl_result_is_ok(qtl_try_enable_bike_r3_opt_pclmul()), QTL_ERR_SAFETY);
  TryEnable(&bike_r3_avx2_enabled, qtl_cpu_supports_bike_r3_avx2());
  return QTL_RESULT_OK;
}

qtl_result qtl_try_enable_bike_r3_opt_avx512() {
  QTL_ENSURE_RES(qtl_result_is_ok(qtl_try_enable_bike_r3_opt_avx2()), QTL_ERR_SAFETY);
  TryEnable(&bike_r3_avx512_enabled, qtl_cpu_supports_bike_r3_avx512());
  return QTL_RESULT_OK;
}

qtl_result qtl_try_enable_bike_r3_opt_vpclmul() {
  QTL_ENSURE_RES(qtl_result_is_ok(qtl_try_enable_bike_r3_opt_avx512()), QTL_ERR_SAFETY);
  TryEnable(&bike_r3_vpclmul_enabled, qtl_cpu_supports_bike_r3_vpclmul());
  return QTL_RESULT_OK;
}

qtl_result qtl_bike_r3_x86_64_opt_init() {
  QTL_ENSURE_RES(qtl_result_is_ok(qtl_try_enable_bike_r3_opt_vpclmul()), QTL_ERR_SAFETY);
  return QTL_RESULT_OK;
}

qtl_result qtl_pq_init() {
  QTL_ENSURE_RES(qtl_result_is_ok(qtl_try_enable_sikep434r3_asm()), QTL_ERR_SAFETY);
  QTL_ENSURE_RES(qtl_result_is_ok(qtl_bike_r3_x86_64_opt_init()), QTL_ERR_SAFETY);
  QTL_ENSURE_RES(qtl_result_is_ok(qtl_try_enable_kyber512r3_opt_avx2_bmi2()), QTL_ERR_SAFETY);
  return QTL_RESULT_OK;
}

qtl_result qtl_get_random_bytes(uint8_t* buffer, uint32_t num_bytes) {
  QTL_ENSURE_REF_RES(buffer);
  return qtl_get_random_bytes_cb(buffer, num_bytes);
}

qtl_result qtl_get_random_bytes_default(uint8_t* buffer, uint32_t num_bytes) {
  qtl_blob out = {};
  if (qtl_blob_init(&out, buffer, num_bytes) < 0) return QTL_RESULT_ERROR;
  if (qtl_get_private_random_data(&out) < 0) return QTL_RESULT_ERROR;
  return QTL_RESULT_OK;
}

qtl_result qtl_pq_set_capable_for_testing(bool capable) {
  QTL_ENSURE_RES(qtl_in_unit_test(), QTL_ERR_NOT_IN_UNIT_TEST);
  capable_for_testing = capable;
  return QTL_RESULT_OK;
}

qtl_result qtl_set_rand_bytes_callback_for_testing(qtl_get_random_bytes_callback callback) {
  QTL_ENSURE_RES(qtl_in_unit_test(), QTL_ERR_NOT_IN_UNIT_TEST);
  // A missing hook would crash the KEM code at its next draw.
  QTL_ENSURE_REF_RES(callback);
  qtl_get_random_bytes_cb = callback;
  return QTL_RESULT_OK;
}

// Processor feature probes for the vector fast paths of the coders.
#include <stdlib.h>

#include "zyl/common/common.h"

// Fills abcd with eax, ebx, ecx and edx in that order. Other processors get four zeros, so a
// feature test on them finds no bits set.
void zyl_run_cpuid(uint32_t function, uint32_t subfunction, uint32_t* abcd) {
#if defined(__i386__) || defined(__x86_64__)
  uint32_t ebx = 0;
  uint32_t edx = 0;
#if defined(__i386__) && defined(__PIC__)
  // ebx holds the GOT pointer in 32-bit position-independent code.
  __asm__ __volatile__("xchgl %%ebx, %k1\n\tcpuid\n\txchgl %%ebx, %k1"
                       : "=a"(abcd[0]), "=&r"(ebx), "=c"(abcd[2]), "=d"(edx)
                       : "a"(function), "c"(subfunction));
#else
  __asm__ __volatile__("cpuid"
                       : "=a"(abcd[0]), "=b"(ebx), "=c"(abcd[2]), "=d"(edx)
                       : "a"(function), "c"(subfunction));
#endif
  abcd[1] = ebx;
  abcd[3] = edx;
#else
  (void)function;
  (void)subfunction;
  abcd[0] = abcd[1] = abcd[2] = abcd[3] = 0;
#endif
}

namespace {

// reg is the index into abcd. The whole mask must be present: 0x128 is bits 3, 5 and 8, and a
// processor with two of the three gets false.
bool CpuidBit(uint32_t function, int reg, uint32_t mask) {
  uint32_t abcd[4];
  zyl_run_cpuid(function, 0, abcd);
  return (abcd[reg] & mask) == mask;
}

bool HasClmul() { return CpuidBit(1, 2, 1u << 1); }
bool HasSse41() { return CpuidBit(1, 2, 1u << 19); }
bool HasSse42() { return CpuidBit(1, 2, 1u << 20); }
// BMI1, AVX2 and BMI2 together.
bool HasAvx2() { return CpuidBit(7, 1, 0x128); }

typedef bool (*FeatureProbe)();

// Indexed by the feature enum, so the order must follow it. A null entry is a feature without a
// probe and reads as absent.
const FeatureProbe s_probes[ZYL_CPU_FEATURE_COUNT] = {HasClmul, HasSse41, HasSse42, HasAvx2, nullptr};

// 0 use AVX2, 1 do not, 2 not yet decided.
int s_avx2_state = 2;

}  // namespace

bool zyl_cpu_has_feature(enum zyl_cpu_feature_name feature_name) {
  if (feature_name < 0 || feature_name >= ZYL_CPU_FEATURE_COUNT || s_probes[feature_name] == nullptr) {
    return false;
  }
  return s_probes[feature_name]();
}

bool zyl_common_private_has_avx2(void) {
  if (s_avx2_state != 2) {
    return s_avx2_state == 0;
  }
  bool use = false;
  // The environment variable outranks the probe in both directions. Text that does not start with
  // a number parses as 0 and so turns AVX2 off. The answer is kept until the reset below.
  const char* env = getenv("ZYL_COMMON_AVX2");
  if (env != nullptr) {
    use = strtol(env, nullptr, 10) != 0;
  } else {
    use = zyl_cpu_has_feature(ZYL_CPU_FEATURE_AVX2);
  }
  s_avx2_state = use ? 0 : 1;
  return use;
}

void zyl_common_private_reset_avx2_decision(void) { s_avx2_state = 2; }

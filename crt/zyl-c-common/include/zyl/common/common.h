// Base definitions of the runtime's common library: operation results and the
// fatal assertion that every runtime library uses for broken preconditions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define ZYL_OP_SUCCESS 0
#define ZYL_OP_ERR (-1)

// Ends the process after writing the failed condition and the call stack to
// standard error. Only for broken internal invariants, never for bad input.
[[noreturn]] void zyl_fatal_assert(const char* cond_str, const char* file, int line);

#define ZYL_FATAL_ASSERT(cond) \
  do { \
    if (!(cond)) { \
      zyl_fatal_assert(#cond, __FILE__, __LINE__); \
    } \
  } while (0)

#define ZYL_PRECONDITION(cond) ZYL_FATAL_ASSERT(cond)

#define ZYL_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))

// Processor features probed through the identification instruction.
enum zyl_cpu_feature_name : int {
  ZYL_CPU_FEATURE_CLMUL = 0,
  ZYL_CPU_FEATURE_SSE_4_1 = 1,
  ZYL_CPU_FEATURE_SSE_4_2 = 2,
  ZYL_CPU_FEATURE_AVX2 = 3,
  ZYL_CPU_FEATURE_ARM_CRC = 4,
  ZYL_CPU_FEATURE_COUNT
};

// Runs the identification instruction; abcd receives eax, ebx, ecx, edx.
void zyl_run_cpuid(uint32_t function, uint32_t subfunction, uint32_t* abcd);
bool zyl_cpu_has_feature(enum zyl_cpu_feature_name feature_name);
// The process-wide AVX2 decision (environment "ZYL_COMMON_AVX2" first, read once).
bool zyl_common_private_has_avx2(void);
// Forgets the cached AVX2 decision so the next call decides again (tests).
void zyl_common_private_reset_avx2_decision(void);

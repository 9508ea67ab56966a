// State shared inside the common library: the NUMA functions found at start-up.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "zyl/common/logging.h"

extern long (*g_set_mempolicy_ptr)(int mode, const unsigned long* nodemask, unsigned long maxnode);
extern int (*g_numa_available_ptr)(void);
extern int (*g_numa_num_configured_nodes_ptr)(void);
extern int (*g_numa_num_possible_cpus_ptr)(void);
extern int (*g_numa_node_of_cpu_ptr)(int cpu);

// The registered name of a log subject, or null when it has none.
const char* zyl_log_subject_name_or_null(uint32_t subject);

// The standard line for a registered subject (or none) into buffer; the
// length written goes to *written.
int zyl_format_log_line_into(char* buffer, size_t capacity, enum zyl_log_level level, zyl_log_subject_t subject,
                             const char* format, enum zyl_date_format date_format, struct zyl_allocator* allocator,
                             va_list args, size_t* written);

// Blocks of the runtime are at most 32 bits long in every build: true (and
// *out untouched) when a times b has a non-zero high word in its 64-bit
// product, whatever size_t could hold.
inline bool zyl_mul_overflows_32(size_t a, size_t b, size_t* out) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(a), static_cast<uint64_t>(b), &product) || (product >> 32) != 0) {
    return true;
  }
  *out = static_cast<size_t>(product);
  return false;
}

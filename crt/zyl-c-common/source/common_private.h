// State shared inside the common library: the NUMA functions found at start-up.
#pragma once

#include <stdarg.h>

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

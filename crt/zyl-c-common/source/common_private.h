// State shared inside the common library: the NUMA functions found at start-up.
#pragma once

#include "zyl/common/common.h"

extern long (*g_set_mempolicy_ptr)(int mode, const unsigned long* nodemask, unsigned long maxnode);
extern int (*g_numa_available_ptr)(void);
extern int (*g_numa_num_configured_nodes_ptr)(void);
extern int (*g_numa_num_possible_cpus_ptr)(void);
extern int (*g_numa_node_of_cpu_ptr)(int cpu);

// The registered name of a log subject, or null when it has none.
const char* zyl_log_subject_name_or_null(uint32_t subject);

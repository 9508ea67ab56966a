// Common library start-up: error table, log subjects, managed-thread joining
// and the optional NUMA library.
#include "zyl/common/common_library.h"

#include <dlfcn.h>
#include <stdio.h>

#include "common_private.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/thread.h"

// Sets up and tears down process-wide state: error and log registrations, thread management and
// function pointers into an optional libnuma. Init and clean-up are paired by one flag, not a
// counter. These pointers are null before init, after clean-up, and whenever the library or a
// symbol is absent, so users must test them before calling.
long (*g_set_mempolicy_ptr)(int mode, const unsigned long* nodemask, unsigned long maxnode) = nullptr;
int (*g_numa_available_ptr)(void) = nullptr;
int (*g_numa_num_configured_nodes_ptr)(void) = nullptr;
int (*g_numa_num_possible_cpus_ptr)(void) = nullptr;
int (*g_numa_node_of_cpu_ptr)(int cpu) = nullptr;

namespace {

bool s_common_library_initialized = false;
void* s_libnuma = nullptr;

// Fn is deduced from the target pointer, which gives the untyped symbol its signature; nothing
// checks that the two agree. A missing symbol leaves that pointer null and is only logged.
template <typename Fn>
void LoadSymbol(const char* name, Fn** out) {
  void* symbol = dlsym(s_libnuma, name);
  *out = reinterpret_cast<Fn*>(symbol);
  if (symbol != nullptr) {
    ZYL_LOGF_INFO(ZYL_LS_COMMON_GENERAL, "static: %s() loaded", name);
  } else {
    ZYL_LOGF_INFO(ZYL_LS_COMMON_GENERAL, "static: %s() failed to load", name);
  }
}

void LoadNuma() {
  static const char* const kNames[] = {"libnuma.so", "libnuma.so.1", "libnuma.so.2"};
  // Tries the names in order and keeps the first that loads.
  for (const char* name : kNames) {
    // Immediate binding, local symbols: nothing of it leaks to the host.
    s_libnuma = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (s_libnuma != nullptr) {
      break;
    }
  }
  if (s_libnuma == nullptr) {
    ZYL_LOGF_INFO(ZYL_LS_COMMON_GENERAL, "static: libnuma.so failed to load");
    return;
  }
  ZYL_LOGF_INFO(ZYL_LS_COMMON_GENERAL, "static: libnuma.so loaded");
  LoadSymbol("set_mempolicy", &g_set_mempolicy_ptr);
  LoadSymbol("numa_available", &g_numa_available_ptr);
  LoadSymbol("numa_num_configured_nodes", &g_numa_num_configured_nodes_ptr);
  LoadSymbol("numa_num_possible_cpus", &g_numa_num_possible_cpus_ptr);
  LoadSymbol("numa_node_of_cpu", &g_numa_node_of_cpu_ptr);
}

}  // namespace

void zyl_common_library_init(struct zyl_allocator* allocator) {
  (void)allocator;
  // Repeated calls do nothing, so a single clean-up undoes any number of inits.
  if (s_common_library_initialized) {
    return;
  }
  s_common_library_initialized = true;
  zyl_register_error_info(zyl_common_error_info_list());
  zyl_register_log_subject_info_list(zyl_common_log_subject_list());
  zyl_thread_initialize_thread_management();
  // Runs after the log subjects are registered, because it logs under one of them.
  LoadNuma();
}

void zyl_common_library_clean_up(void) {
  if (!s_common_library_initialized) {
    return;
  }
  s_common_library_initialized = false;
  // Managed threads are joined first, while the registrations and NUMA pointers they might use
  // still exist.
  zyl_thread_join_all_managed();
  zyl_unregister_error_info(zyl_common_error_info_list());
  zyl_unregister_log_subject_info_list(zyl_common_log_subject_list());
  if (s_libnuma != nullptr) {
    dlclose(s_libnuma);
    s_libnuma = nullptr;
  }
  // Once the library is closed these addresses may be unmapped. Clearing them also lets a later
  // init start afresh.
  g_set_mempolicy_ptr = nullptr;
  g_numa_available_ptr = nullptr;
  g_numa_num_configured_nodes_ptr = nullptr;
  g_numa_num_possible_cpus_ptr = nullptr;
  g_numa_node_of_cpu_ptr = nullptr;
}

void zyl_common_fatal_assert_library_initialized(void) {
  if (!s_common_library_initialized) {
    // Writes straight to stderr, since log subjects are registered only by init.
    fprintf(stderr, "%s",
            "zyl_common_library_init() must be called before using any functionality in zyl-c-common.\n");
    ZYL_FATAL_ASSERT(s_common_library_initialized);
  }
}

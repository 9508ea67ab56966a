// Processor and group queries, handle limits, process id, environment, files
// and debugger detection on Linux.
#include "zyl/common/system_info.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common_private.h"
#include "zyl/common/error.h"
#include "zyl/common/string.h"

enum zyl_platform_os zyl_get_platform_build_os(void) { return ZYL_PLATFORM_OS_UNIX; }

size_t zyl_system_info_processor_count(void) {
  const long nprocs = sysconf(_SC_NPROCESSORS_ONLN);
  ZYL_FATAL_ASSERT(nprocs >= 0);
  return static_cast<size_t>(nprocs);
}

uint16_t zyl_get_cpu_group_count(void) {
  if (g_numa_num_configured_nodes_ptr != nullptr) {
    return static_cast<uint16_t>(g_numa_num_configured_nodes_ptr());
  }
  return 1;
}

size_t zyl_get_cpu_count_for_group(uint16_t group_idx) {
  const size_t count = zyl_system_info_processor_count();
  if (g_numa_node_of_cpu_ptr == nullptr) {
    return count;
  }
  size_t in_group = 0;
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<uint16_t>(g_numa_node_of_cpu_ptr(static_cast<int>(i))) == group_idx) {
      ++in_group;
    }
  }
  return in_group;
}

void zyl_get_cpu_ids_for_group(uint16_t group_idx, struct zyl_cpu_info* cpu_ids_array, size_t cpu_ids_array_length) {
  for (size_t i = 0; i < cpu_ids_array_length; ++i) {
    cpu_ids_array[i].cpu_id = -1;
    cpu_ids_array[i].suspected_hyper_thread = false;
  }
  if (g_numa_node_of_cpu_ptr != nullptr) {
    const size_t count = zyl_system_info_processor_count();
    size_t next = 0;
    for (size_t cpu = 0; cpu < count && next < cpu_ids_array_length; ++cpu) {
      if (static_cast<uint16_t>(g_numa_node_of_cpu_ptr(static_cast<int>(cpu))) != group_idx) {
        continue;
      }
      zyl_cpu_info* entry = &cpu_ids_array[next];
      entry->cpu_id = static_cast<int32_t>(cpu);
      if (next > 0) {
        const zyl_cpu_info* previous = &cpu_ids_array[next - 1];
        // After a gap in the numbering the siblings of the first half follow.
        entry->suspected_hyper_thread =
            previous->suspected_hyper_thread || previous->cpu_id < static_cast<int32_t>(cpu) - 1;
      }
      ++next;
    }
    return;
  }
  for (size_t i = 0; i < cpu_ids_array_length; ++i) {
    cpu_ids_array[i].cpu_id = static_cast<int32_t>(i);
    cpu_ids_array[i].suspected_hyper_thread = i > cpu_ids_array_length / 2 - 1;
  }
}

namespace {

struct rlimit ReadNoFileLimit() {
  struct rlimit rlimit;
  memset(&rlimit, 0, sizeof(rlimit));
  ZYL_FATAL_ASSERT(!getrlimit(RLIMIT_NOFILE, &rlimit) &&
                   "getrlimit() should never fail for RLIMIT_NOFILE regardless of user permissions");
  return rlimit;
}

}  // namespace

size_t zyl_get_soft_limit_io_handles(void) { return static_cast<size_t>(ReadNoFileLimit().rlim_cur); }

size_t zyl_get_hard_limit_io_handles(void) { return static_cast<size_t>(ReadNoFileLimit().rlim_max); }

int zyl_set_soft_limit_io_handles(size_t max_handles) {
  struct rlimit rlimit = ReadNoFileLimit();
  if (static_cast<rlim_t>(max_handles) > rlimit.rlim_max) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  rlimit.rlim_cur = static_cast<rlim_t>(max_handles);
  if (setrlimit(RLIMIT_NOFILE, &rlimit) != 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  return ZYL_OP_SUCCESS;
}

int zyl_get_pid(void) { return static_cast<int>(getpid()); }

int zyl_get_environment_value(struct zyl_allocator* allocator, const struct zyl_string* variable_name,
                              struct zyl_string** value_out) {
  const char* value = getenv(zyl_string_c_str(variable_name));
  if (value == nullptr) {
    *value_out = nullptr;
    return ZYL_OP_SUCCESS;
  }
  *value_out = zyl_string_new_from_c_str(allocator, value);
  if (*value_out == nullptr) {
    return zyl_raise_error(ZYL_ERROR_ENVIRONMENT_GET);
  }
  return ZYL_OP_SUCCESS;
}

int zyl_set_environment_value(const struct zyl_string* variable_name, const struct zyl_string* value) {
  if (setenv(zyl_string_c_str(variable_name), zyl_string_c_str(value), 1) != 0) {
    return zyl_raise_error(ZYL_ERROR_ENVIRONMENT_SET);
  }
  return ZYL_OP_SUCCESS;
}

int zyl_unset_environment_value(const struct zyl_string* variable_name) {
  if (unsetenv(zyl_string_c_str(variable_name)) != 0) {
    return zyl_raise_error(ZYL_ERROR_ENVIRONMENT_UNSET);
  }
  return ZYL_OP_SUCCESS;
}

FILE* zyl_fopen(const char* file_path, const char* mode) {
  // _FILE_OFFSET_BITS=64 in the i386 build makes fopen large-file capable.
  return fopen(file_path, mode);
}

bool zyl_status_text_shows_tracer(const char* status_text) {
  const char* field = strstr(status_text, "TracerPid:");
  if (field == nullptr) {
    return false;
  }
  const char* p = field + strlen("TracerPid:");
  while (*p == ' ' || *p == '\t') {
    ++p;
  }
  return *p >= '1' && *p <= '9';
}

bool zyl_is_debugger_present(void) {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char text[4096];
  const ssize_t n = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (n <= 0) {
    return false;
  }
  text[n] = '\0';
  return zyl_status_text_shows_tracer(text);
}

void zyl_debug_break(void) {}

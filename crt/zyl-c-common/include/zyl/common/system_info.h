// Operating-system queries: processors and groups, handle limits, process id,
// environment, files, kernel random bytes, debugger detection, call stacks.
#pragma once

#include <stdio.h>

#include "zyl/common/byte_buf.h"
#include "zyl/common/logging.h"

struct zyl_string;

struct zyl_cpu_info {
  int32_t cpu_id;
  bool suspected_hyper_thread;
};

enum zyl_platform_os {
  ZYL_PLATFORM_OS_WINDOWS = 0,
  ZYL_PLATFORM_OS_MAC = 1,
  ZYL_PLATFORM_OS_UNIX = 2,
};

enum zyl_platform_os zyl_get_platform_build_os(void);
size_t zyl_system_info_processor_count(void);
uint16_t zyl_get_cpu_group_count(void);
size_t zyl_get_cpu_count_for_group(uint16_t group_idx);
void zyl_get_cpu_ids_for_group(uint16_t group_idx, struct zyl_cpu_info* cpu_ids_array, size_t cpu_ids_array_length);

size_t zyl_get_soft_limit_io_handles(void);
size_t zyl_get_hard_limit_io_handles(void);
int zyl_set_soft_limit_io_handles(size_t max_handles);
int zyl_get_pid(void);

int zyl_get_environment_value(struct zyl_allocator* allocator, const struct zyl_string* variable_name,
                              struct zyl_string** value_out);
int zyl_set_environment_value(const struct zyl_string* variable_name, const struct zyl_string* value);
int zyl_unset_environment_value(const struct zyl_string* variable_name);

FILE* zyl_fopen(const char* file_path, const char* mode);

int zyl_device_random_buffer(struct zyl_byte_buf* output);
int zyl_device_random_u8(uint8_t* output);
int zyl_device_random_u16(uint16_t* output);
int zyl_device_random_u32(uint32_t* output);
int zyl_device_random_u64(uint64_t* output);

bool zyl_is_debugger_present(void);
// The TracerPid test over the text of a status file (exposed for tests).
bool zyl_status_text_shows_tracer(const char* status_text);
void zyl_debug_break(void);

size_t zyl_backtrace(void** stack_frames, size_t num_frames);
char** zyl_backtrace_symbols(void* const* stack_frames, size_t stack_depth);
char** zyl_backtrace_addr2line(void* const* stack_frames, size_t stack_depth);
// Prints the call stack; call_site_data is a siginfo_t* or null.
void zyl_backtrace_print(FILE* fp, void* call_site_data);
void zyl_backtrace_log(int log_level);

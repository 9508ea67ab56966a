// Throughput monitoring of client connections: a channel statistics handler
// that closes a channel whose throughput stays below a minimum for too long.
#pragma once

#include <stdbool.h>
#include <stdint.h>

struct zyl_allocator;
struct zyl_array_list;
struct zyl_channel;
struct zyl_crt_statistics_handler;

typedef void(zyl_http_statistics_observer_fn)(struct zyl_channel* channel, const struct zyl_array_list* stats_list,
                                              void* user_data);

struct zyl_http_connection_monitoring_options {
  uint64_t minimum_throughput_bytes_per_second;
  uint32_t allowable_throughput_failure_interval_seconds;
  zyl_http_statistics_observer_fn* statistics_observer_fn;  // optional, at every sample
  void* statistics_observer_user_data;
};

// Given, with a non-zero minimum throughput and a non-zero interval.
bool zyl_http_connection_monitoring_options_is_valid(const struct zyl_http_connection_monitoring_options* options);

// The monitor, reporting once a second; null with the error raised.
struct zyl_crt_statistics_handler* zyl_crt_statistics_handler_new_http_connection_monitor(
    struct zyl_allocator* allocator, const struct zyl_http_connection_monitoring_options* options);

// The monitor's state, for tests that feed it samples.
struct zyl_http_connection_monitor_state {
  uint64_t consecutive_failure_time_ms;
  uint32_t last_incoming_stream_id;
  uint32_t last_outgoing_stream_id;
  uint64_t last_measured_throughput;
};
const struct zyl_http_connection_monitor_state* zyl_http_connection_monitor_get_state(
    const struct zyl_crt_statistics_handler* monitor);

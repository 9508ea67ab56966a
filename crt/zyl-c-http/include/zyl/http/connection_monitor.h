// Throughput monitoring options of client connections.
#pragma once

#include <stdbool.h>
#include <stdint.h>

struct zyl_array_list;
struct zyl_channel;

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

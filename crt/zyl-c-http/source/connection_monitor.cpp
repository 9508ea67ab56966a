// Throughput monitoring of client connections.
#include "zyl/http/connection_monitor.h"

bool zyl_http_connection_monitoring_options_is_valid(const struct zyl_http_connection_monitoring_options* options) {
  return options != nullptr && options->minimum_throughput_bytes_per_second > 0 &&
         options->allowable_throughput_failure_interval_seconds > 0;
}

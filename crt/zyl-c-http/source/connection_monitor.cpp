// Throughput monitoring of client connections.
#include "zyl/http/connection_monitor.h"


#include "zyl/common/array_list.h"
#include "zyl/common/logging.h"
#include "zyl/common/ref_count.h"
#include "zyl/http/http.h"
#include "zyl/http/statistics.h"
#include "zyl/io/channel.h"
#include "zyl/io/message_pool.h"

namespace {

// Turns periodic channel statistics into one throughput figure and shuts the channel down when
// that figure stays under the configured minimum for too long. Each sample is reduced to bytes
// moved and milliseconds pending, and the streak of slow time is carried from sample to sample in
// state. The creator hands out a pointer to base, whose impl points back at the enclosing Monitor,
// and both the sampling callback and the state getter find their data through impl. Handler,
// options and state share one allocation, so a single release frees them together.
struct Monitor {
  zyl_crt_statistics_handler base;
  zyl_http_connection_monitoring_options options;
  zyl_http_connection_monitor_state state;
};

// bytes * 1000 / ms in double precision, the 64-bit maximum when it does not fit.
uint64_t Rate(uint64_t bytes, uint64_t ms) {
  // Working in double keeps bytes * 1000 from wrapping in 64 bits. 500 bytes in 250 ms gives 2000
  // bytes per second. Callers must pass a non-zero ms.
  const double rate = static_cast<double>(bytes) * 1000.0 / static_cast<double>(ms);
  // As a double the literal rounds up to 2^64, so >= catches each value too large for the cast,
  // which would otherwise be undefined.
  return rate >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(rate);
}

uint64_t AddSaturating(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

void s_process_statistics(zyl_crt_statistics_handler* handler, zyl_crt_statistics_sample_interval*,
                          zyl_array_list* stats_list, void* context) {
  auto* monitor = static_cast<Monitor*>(handler->impl);
  auto* channel = static_cast<zyl_channel*>(context);
  const zyl_http_connection_monitoring_options& options = monitor->options;
  zyl_http_connection_monitor_state& state = monitor->state;
  // With a zero minimum or a zero interval the monitor stays idle, and the observer below is not
  // called either.
  if (!zyl_http_connection_monitoring_options_is_valid(&options)) {
    return;
  }
  uint64_t bytes_read = 0;
  uint64_t bytes_written = 0;
  uint64_t pending_read_ms = 0;
  uint64_t pending_write_ms = 0;
  uint32_t current_incoming_id = 0;
  uint32_t current_outgoing_id = 0;
  const size_t count = zyl_array_list_length(stats_list);
  for (size_t i = 0; i < count; ++i) {
    void* record = nullptr;
    if (zyl_array_list_get_at(stats_list, &record, i) || record == nullptr) {
      continue;
    }
    // The category is read before the record's type is known, so a record must begin with a 32-bit
    // category field.
    const uint32_t category = *static_cast<const uint32_t*>(record);
    if (category == ZYL_CRT_STAT_CAT_SOCKET) {
      const auto* socket_stats = static_cast<const zyl_crt_statistics_socket*>(record);
      // Values are assigned, not summed: if a list holds two socket records, the later one wins.
      bytes_read = socket_stats->bytes_read;
      bytes_written = socket_stats->bytes_written;
    } else if (category == ZYL_CRT_STAT_CAT_HTTP1_CHANNEL) {
      const auto* http_stats = static_cast<const zyl_crt_statistics_http1_channel*>(record);
      pending_read_ms = http_stats->pending_incoming_stream_ms;
      pending_write_ms = http_stats->pending_outgoing_stream_ms;
      current_incoming_id = http_stats->current_incoming_stream_id;
      current_outgoing_id = http_stats->current_outgoing_stream_id;
    }
  }
  // The observer sees every sample that reaches this point, including those the check below skips.
  if (options.statistics_observer_fn != nullptr) {
    options.statistics_observer_fn(channel, stats_list, options.statistics_observer_user_data);
  }

  // Each direction is rated over its own pending time and the rates are added: 1000 bytes written
  // in 500 ms and 300 read in 100 ms give 2000 + 3000 = 5000. A direction with no pending time
  // adds nothing, which also avoids dividing by zero.
  uint64_t throughput = 0;
  if (pending_write_ms > 0) {
    throughput = Rate(bytes_written, pending_write_ms);
  }
  if (pending_read_ms > 0) {
    throughput = AddSaturating(throughput, Rate(bytes_read, pending_read_ms));
  }
  // Both directions can be pending at the same moment, so the longer time counts, not the sum: 700
  // ms and 400 ms add 700 ms.
  const uint64_t failure_increment = pending_write_ms > pending_read_ms ? pending_write_ms : pending_read_ms;
  ZYL_LOGF_DEBUG(ZYL_LS_IO_CHANNEL, "id=%p: channel throughput - %llu bytes per second", static_cast<void*>(channel),
                 static_cast<unsigned long long>(throughput));

  // Throughput is judged only when a stream was already current at the previous sample. Id 0 means
  // no stream and never matches.
  const bool check = (current_incoming_id != 0 && current_incoming_id == state.last_incoming_stream_id) ||
                     (current_outgoing_id != 0 && current_outgoing_id == state.last_outgoing_stream_id);
  state.last_incoming_stream_id = current_incoming_id;
  state.last_outgoing_stream_id = current_outgoing_id;
  state.last_measured_throughput = throughput;
  if (!check) {
    ZYL_LOGF_TRACE(ZYL_LS_IO_CHANNEL, "id=%p: channel throughput does not need to be checked",
                   static_cast<void*>(channel));
    state.consecutive_failure_time_ms = 0;
    return;
  }
  if (throughput >= options.minimum_throughput_bytes_per_second) {
    state.consecutive_failure_time_ms = 0;
    return;
  }
  state.consecutive_failure_time_ms = AddSaturating(state.consecutive_failure_time_ms, failure_increment);
  ZYL_LOGF_INFO(ZYL_LS_IO_CHANNEL,
                "id=%p: Channel low throughput warning.  Currently %llu milliseconds of consecutive failure time",
                static_cast<void*>(channel), static_cast<unsigned long long>(state.consecutive_failure_time_ms));
  // Widening before the multiplication keeps a large number of seconds from wrapping in 32 bits.
  const uint64_t allowed_ms = static_cast<uint64_t>(options.allowable_throughput_failure_interval_seconds) * 1000;
  // The limit must be exceeded, not just reached. With 3 seconds allowed and 1000 ms added per
  // sample, the third slow sample reaches 3000 and the fourth triggers the shutdown.
  if (state.consecutive_failure_time_ms > allowed_ms) {
    ZYL_LOGF_INFO(ZYL_LS_IO_CHANNEL,
                  "id=%p: Channel low throughput threshold exceeded (< %llu bytes per second for more than %u "
                  "seconds).  Shutting down.",
                  static_cast<void*>(channel),
                  static_cast<unsigned long long>(options.minimum_throughput_bytes_per_second),
                  options.allowable_throughput_failure_interval_seconds);
    if (channel != nullptr) {
      zyl_channel_shutdown(channel, ZYL_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE);
    }
  }
}

void Destroy(zyl_crt_statistics_handler* handler) { zyl_mem_release(handler->allocator, handler->impl); }

uint64_t ReportIntervalMs(zyl_crt_statistics_handler*) { return 1000; }

zyl_crt_statistics_handler_vtable s_monitor_vtable = {s_process_statistics, Destroy, ReportIntervalMs};

}  // namespace

bool zyl_http_connection_monitoring_options_is_valid(const struct zyl_http_connection_monitoring_options* options) {
  return options != nullptr && options->minimum_throughput_bytes_per_second > 0 &&
         options->allowable_throughput_failure_interval_seconds > 0;
}

struct zyl_crt_statistics_handler* zyl_crt_statistics_handler_new_http_connection_monitor(
    struct zyl_allocator* allocator, const struct zyl_http_connection_monitoring_options* options) {
  if (options == nullptr) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  auto* monitor = static_cast<Monitor*>(zyl_mem_calloc(allocator, 1, sizeof(Monitor)));
  if (monitor == nullptr) {
    return nullptr;
  }
  monitor->base.vtable = &s_monitor_vtable;
  monitor->base.allocator = allocator;
  monitor->base.impl = monitor;
  // The options are copied but checked only for null here. The zeroed state has last stream ids of
  // 0, so the first sample is never judged.
  monitor->options = *options;
  return &monitor->base;
}

const struct zyl_http_connection_monitor_state* zyl_http_connection_monitor_get_state(
    const struct zyl_crt_statistics_handler* monitor) {
  return &static_cast<const Monitor*>(monitor->impl)->state;
}

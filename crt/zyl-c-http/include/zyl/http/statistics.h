// The statistics record that an HTTP/1.1 connection reports to its channel.
#pragma once

#include <stdint.h>

// Declares the record that carries a channel's pending stream times and current stream ids under a
// category tag, along with the init, cleanup and reset calls that take it by pointer.
#define ZYL_CRT_STAT_CAT_HTTP1_CHANNEL 0x200

struct zyl_crt_statistics_http1_channel {
  uint32_t category;
  uint64_t pending_outgoing_stream_ms;
  uint64_t pending_incoming_stream_ms;
  uint32_t current_outgoing_stream_id;
  uint32_t current_incoming_stream_id;
};

int zyl_crt_statistics_http1_channel_init(struct zyl_crt_statistics_http1_channel* stats);
void zyl_crt_statistics_http1_channel_cleanup(struct zyl_crt_statistics_http1_channel* stats);
void zyl_crt_statistics_http1_channel_reset(struct zyl_crt_statistics_http1_channel* stats);

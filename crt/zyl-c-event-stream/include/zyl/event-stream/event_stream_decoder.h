// The streaming decoder: reads event-stream messages from pieces of any
// size without buffering whole messages, reporting the prelude, each header,
// the payload pieces and errors through callbacks.
#pragma once

#include "zyl/event-stream/event_stream.h"

// Declared ahead because the callback types below take a pointer to the decoder, while the decoder
// struct in turn holds pointers to those callbacks.
struct zyl_event_stream_streaming_decoder;

// One message's payload can be handed over in several calls, so a receiver that needs it whole has
// to gather the pieces itself.
typedef void(zyl_event_stream_process_on_payload_segment_fn)(struct zyl_event_stream_streaming_decoder* decoder,
                                                             struct zyl_byte_buf* payload, int8_t final_segment,
                                                             void* user_data);
typedef void(zyl_event_stream_prelude_received_fn)(struct zyl_event_stream_streaming_decoder* decoder,
                                                   struct zyl_event_stream_message_prelude* prelude,
                                                   void* user_data);
// The header's string and byte-buffer bytes are valid only during the call.
typedef void(zyl_event_stream_header_received_fn)(struct zyl_event_stream_streaming_decoder* decoder,
                                                  struct zyl_event_stream_message_prelude* prelude,
                                                  struct zyl_event_stream_header_value_pair* header,
                                                  void* user_data);
// Carries the details of a failure; the pump's caller learns of it separately through the -1
// result.
typedef void(zyl_event_stream_on_error_fn)(struct zyl_event_stream_streaming_decoder* decoder,
                                           struct zyl_event_stream_message_prelude* prelude, int error_code,
                                           const char* message, void* user_data);

// One parsing step: it is given the bytes at hand and their count, and tells through processed how
// many of them it used, so that the next step can start behind them.
typedef int(zyl_event_stream_state_fn)(struct zyl_event_stream_streaming_decoder* decoder, const uint8_t* data,
                                       size_t len, size_t* processed);

struct zyl_event_stream_streaming_decoder {
  struct zyl_allocator* alloc;
  // Holds no more than one prelude, so the decoder's own memory does not grow with the size of the
  // message.
  uint8_t working_buffer[ZYL_EVENT_STREAM_PRELUDE_LENGTH];
  size_t message_pos;
  uint32_t running_crc;
  size_t current_header_name_offset;
  size_t current_header_value_offset;
  // Kept here and not in a local variable because a header may begin in one pumped piece and end
  // in a later one.
  struct zyl_event_stream_header_value_pair current_header;
  struct zyl_event_stream_message_prelude prelude;
  // The parsing step in force. Being part of the struct, it survives between pump calls, which
  // lets a message stop and resume at an arbitrary byte.
  zyl_event_stream_state_fn* state;
  zyl_event_stream_process_on_payload_segment_fn* on_payload;
  zyl_event_stream_prelude_received_fn* on_prelude;
  zyl_event_stream_header_received_fn* on_header;
  zyl_event_stream_on_error_fn* on_error;
  void* user_context;
};

void zyl_event_stream_streaming_decoder_init(struct zyl_event_stream_streaming_decoder* decoder,
                                             struct zyl_allocator* alloc,
                                             zyl_event_stream_process_on_payload_segment_fn* on_payload_segment,
                                             zyl_event_stream_prelude_received_fn* on_prelude,
                                             zyl_event_stream_header_received_fn* on_header,
                                             zyl_event_stream_on_error_fn* on_error, void* user_data);
void zyl_event_stream_streaming_decoder_clean_up(struct zyl_event_stream_streaming_decoder* decoder);
// 0, or -1 at the first failure; the decoder is then unusable for the stream.
int zyl_event_stream_streaming_decoder_pump(struct zyl_event_stream_streaming_decoder* decoder,
                                            const struct zyl_byte_buf* data);

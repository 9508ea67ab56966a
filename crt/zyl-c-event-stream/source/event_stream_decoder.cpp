// The streaming decoder: a state machine over the bytes of one message after
// another. Every header part is checked against the end of the headers
// region before it is read, so a header can never run into the payload.
#include "zyl/event-stream/event_stream_decoder.h"

#include <stdio.h>
#include <string.h>

#include "zyl/checksums/crc.h"

namespace {

using Decoder = zyl_event_stream_streaming_decoder;

// Decodes a stream of framed binary messages that arrive through
// zyl_event_stream_streaming_decoder_pump in pieces of any size. The decoder's state field points
// at the function that handles the next bytes; a function takes what it can, advances message_pos
// and stores its successor once its part is complete. Prelude, headers, payload and trailer follow
// in that order, then the decoder starts over with the next message. message_pos and running_crc
// persist between pumps, so a part may be split at any byte. Decoded parts reach the caller
// through the callbacks, and init must run before the first pump.
int StartState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);
int HeadersState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);
int ReadNameLenState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);
int ReadNameState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);
int ReadTypeState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);
int ReadValueLenState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);
int ReadValueState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);
int PayloadState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);
int TrailerState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed);

// The upper bytes are widened to uint32_t before the shift because 0x80 or more, shifted by 24 as
// an int, would run into the sign bit. Bytes 00 00 01 2C give 300.
uint32_t ReadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Consumes n bytes that belong to the checksummed part of the message.
void Consume(Decoder* decoder, const uint8_t* bytes, size_t n, size_t* processed) {
  // The previous checksum is the seed, so a message fed in pieces ends with the same value as one
  // summed in a single pass.
  decoder->running_crc = zyl_checksums_crc32(bytes, static_cast<int>(n), decoder->running_crc);
  decoder->message_pos += n;
  *processed += n;
}

// Counted from the start of the message, as message_pos is, so the two compare directly: a 12-byte
// prelude and a headers_len of 20 put the end at 32.
size_t HeadersEnd(const Decoder* decoder) { return ZYL_EVENT_STREAM_PRELUDE_LENGTH + decoder->prelude.headers_len; }

// Selects where the value lives: behind the variable_len_val pointer for these two types, inline
// in static_val for the others.
bool IsVariable(const zyl_event_stream_header_value_pair& header) {
  return header.header_value_type == ZYL_EVENT_STREAM_HEADER_BYTE_BUF ||
         header.header_value_type == ZYL_EVENT_STREAM_HEADER_STRING;
}

// Fails the pump when the next n bytes of the current header would pass the
// end of the headers region.
int CheckFits(const Decoder* decoder, size_t n) {
  // The first test keeps the unsigned subtraction from wrapping. With the region ending at 32 and
  // message_pos at 30, two more bytes pass and three fail.
  if (decoder->message_pos > HeadersEnd(decoder) || HeadersEnd(decoder) - decoder->message_pos < n) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE);
  }
  return ZYL_OP_SUCCESS;
}

// Common end of every header, whatever its type. An owned value is released as soon as on_header
// returns, and a view points into the pump's input, so a callback that needs the value later has
// to copy it.
void ReportHeader(Decoder* decoder) {
  zyl_event_stream_header_value_pair& header = decoder->current_header;
  if (decoder->on_header != nullptr) {
    decoder->on_header(decoder, &decoder->prelude, &header, decoder->user_context);
  }
  if (header.value_owned) {
    zyl_mem_release(decoder->alloc, header.header_value.variable_len_val);
  }
  // Also clears value_owned and the value pointer, so clean_up cannot release the same buffer
  // again.
  memset(&header, 0, sizeof(header));
  decoder->state = HeadersState;
}

// Used for prelude and checksum errors; the remaining states raise their error without calling
// on_error. The text may sit in the caller's stack frame and is good only during the callback.
int Fail(Decoder* decoder, int error_code, const char* text) {
  zyl_raise_error(error_code);
  if (decoder->on_error != nullptr) {
    decoder->on_error(decoder, &decoder->prelude, error_code, text, decoder->user_context);
  }
  return ZYL_OP_ERR;
}

// Runs once all prelude bytes are in working_buffer: two lengths, then the checksum of those first
// eight bytes.
int VerifyPrelude(Decoder* decoder) {
  const uint8_t* prelude = decoder->working_buffer;
  decoder->prelude.total_len = ReadBe32(prelude);
  decoder->prelude.headers_len = ReadBe32(prelude + 4);
  decoder->prelude.prelude_crc = ReadBe32(prelude + 8);
  decoder->running_crc = zyl_checksums_crc32(prelude, 8, 0);
  if (decoder->running_crc != decoder->prelude.prelude_crc) {
    // Both values as eight hex digits after "0x": a "0x08" prefix glued to an
    // unpadded value would misstate the checksum.
    char text[71];
    // The finished text is 65 characters, which with its terminator fits the 71-byte buffer.
    snprintf(text, sizeof(text), "CRC Mismatch. prelude_crc was 0x%08X, but computed 0x%08X",
             decoder->prelude.prelude_crc, decoder->running_crc);
    return Fail(decoder, ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE, text);
  }
  // The limits are tested after the checksum, so a length damaged in transit is reported as a
  // checksum failure and not as an oversized field.
  if (decoder->prelude.headers_len > ZYL_EVENT_STREAM_MAX_HEADERS_SIZE ||
      decoder->prelude.total_len > ZYL_EVENT_STREAM_MAX_MESSAGE_SIZE) {
    return Fail(decoder, ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, "Maximum message field size exceeded");
  }
  // The 64-bit sum cannot wrap for a large headers_len. Without headers or payload the smallest
  // total_len accepted is 16: 12 for the prelude and 4 for the trailer. PayloadState and
  // TrailerState rely on this when they subtract the trailer length from total_len.
  if (decoder->prelude.total_len <
      static_cast<uint64_t>(decoder->prelude.headers_len) + ZYL_EVENT_STREAM_PRELUDE_LENGTH +
          ZYL_EVENT_STREAM_TRAILER_LENGTH) {
    return Fail(decoder, ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
                "Headers length leaves no room for the prelude, headers and checksum");
  }
  if (decoder->on_prelude != nullptr) {
    decoder->on_prelude(decoder, &decoder->prelude, decoder->user_context);
  }
  // The message checksum covers the prelude's own checksum bytes too. This has to happen before
  // the next line, since prelude points into working_buffer.
  decoder->running_crc = zyl_checksums_crc32(prelude + 8, 4, decoder->running_crc);
  memset(decoder->working_buffer, 0, sizeof(decoder->working_buffer));
  decoder->state = decoder->prelude.headers_len > 0 ? HeadersState : PayloadState;
  return ZYL_OP_SUCCESS;
}

// Gathers the prelude across pumps, with message_pos doubling as the fill level of working_buffer.
// Pumps of 5 and then 20 bytes take 5 and 7, leaving 13 for the states that follow. The checksum
// is left to VerifyPrelude, which needs the bytes together.
int StartState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed) {
  const size_t take = ZYL_EVENT_STREAM_PRELUDE_LENGTH - decoder->message_pos < len
                          ? ZYL_EVENT_STREAM_PRELUDE_LENGTH - decoder->message_pos
                          : len;
  memcpy(decoder->working_buffer + decoder->message_pos, data, take);
  decoder->message_pos += take;
  *processed += take;
  if (decoder->message_pos == ZYL_EVENT_STREAM_PRELUDE_LENGTH) {
    return VerifyPrelude(decoder);
  }
  return ZYL_OP_SUCCESS;
}

// Consumes nothing; it only decides whether another header starts here or the region is used up,
// and the pump then calls the new state with the same bytes.
int HeadersState(Decoder* decoder, const uint8_t*, size_t, size_t*) {
  if (decoder->message_pos < HeadersEnd(decoder)) {
    decoder->current_header_name_offset = decoder->message_pos;
    decoder->state = ReadNameLenState;
  } else if (decoder->message_pos == HeadersEnd(decoder)) {
    decoder->state = PayloadState;
  } else {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE);
  }
  return ZYL_OP_SUCCESS;
}

// Reading data[0] needs no length test because the pump calls a state only while at least one byte
// is left. The check below covers name and type byte as well, so the next two states need none of
// their own.
int ReadNameLenState(Decoder* decoder, const uint8_t* data, size_t, size_t* processed) {
  const uint8_t name_len = data[0];
  if (name_len > ZYL_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
  }
  // The length byte, the name and the type byte.
  if (CheckFits(decoder, 1u + name_len + 1u) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  decoder->current_header.header_name_len = name_len;
  Consume(decoder, data, 1, processed);
  decoder->state = ReadNameState;
  return ZYL_OP_SUCCESS;
}

int ReadNameState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed) {
  zyl_event_stream_header_value_pair& header = decoder->current_header;
  // The extra 1 is the length byte. With the header starting at 12 and message_pos at 16, three
  // name bytes are already stored and the copy resumes at index 3.
  const size_t done = decoder->message_pos - decoder->current_header_name_offset - 1;
  const size_t want = header.header_name_len - done;
  const size_t take = want < len ? want : len;
  memcpy(header.header_name + done, data, take);
  Consume(decoder, data, take, processed);
  if (take == want) {
    decoder->current_header_value_offset = decoder->message_pos;
    decoder->state = ReadTypeState;
  }
  return ZYL_OP_SUCCESS;
}

int ReadTypeState(Decoder* decoder, const uint8_t* data, size_t, size_t* processed) {
  // Indexed by the type byte; -1 marks the two types whose value is preceded by a two-byte length.
  static const int kFixedLens[] = {0, 0, 1, 2, 4, 8, -1, -1, 8, 16};
  const uint8_t type = data[0];
  if (type > ZYL_EVENT_STREAM_HEADER_UUID) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE);
  }
  zyl_event_stream_header_value_pair& header = decoder->current_header;
  header.header_value_type = static_cast<zyl_event_stream_header_value_type>(type);
  Consume(decoder, data, 1, processed);
  // A boolean has no value bytes: the type itself is the value, so the header is reported at once.
  if (type == ZYL_EVENT_STREAM_HEADER_BOOL_TRUE || type == ZYL_EVENT_STREAM_HEADER_BOOL_FALSE) {
    header.header_value_len = 0;
    header.header_value.static_val[0] = type == ZYL_EVENT_STREAM_HEADER_BOOL_TRUE ? 1 : 0;
    ReportHeader(decoder);
    return ZYL_OP_SUCCESS;
  }
  // For the variable types only the two length bytes are checked here; ReadValueLenState checks
  // the value itself once its length is known.
  const size_t fixed_len = kFixedLens[type] < 0 ? 2 : static_cast<size_t>(kFixedLens[type]);
  if (CheckFits(decoder, fixed_len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  decoder->current_header_value_offset = decoder->message_pos;
  if (kFixedLens[type] < 0) {
    decoder->state = ReadValueLenState;
  } else {
    header.header_value_len = static_cast<uint16_t>(fixed_len);
    decoder->state = ReadValueState;
  }
  return ZYL_OP_SUCCESS;
}

// The two length bytes can arrive in separate pumps, so they are collected in working_buffer,
// which is free between prelude and trailer. Bytes 01 2C give a length of 300.
int ReadValueLenState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed) {
  const size_t done = decoder->message_pos - decoder->current_header_value_offset;
  const size_t take = 2 - done < len ? 2 - done : len;
  memcpy(decoder->working_buffer + done, data, take);
  Consume(decoder, data, take, processed);
  if (done + take < 2) {
    return ZYL_OP_SUCCESS;
  }
  const uint16_t value_len =
      static_cast<uint16_t>((static_cast<uint16_t>(decoder->working_buffer[0]) << 8) | decoder->working_buffer[1]);
  memset(decoder->working_buffer, 0, 2);
  if (CheckFits(decoder, value_len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  decoder->current_header.header_value_len = value_len;
  decoder->current_header_value_offset = decoder->message_pos;
  decoder->state = ReadValueState;
  return ZYL_OP_SUCCESS;
}

// Takes one of three routes: a view for a variable value that is whole in this input, an owned
// copy for one that is split, and inline storage for fixed sizes. A variable value of length 0
// takes the view route.
int ReadValueState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed) {
  zyl_event_stream_header_value_pair& header = decoder->current_header;
  const size_t done = decoder->message_pos - decoder->current_header_value_offset;
  const size_t want = header.header_value_len - done;
  if (IsVariable(header)) {
    if (done == 0 && len >= want) {
      // Whole in this input: a view, valid during on_header.
      header.header_value.variable_len_val = const_cast<uint8_t*>(data);
      Consume(decoder, data, want, processed);
      ReportHeader(decoder);
      return ZYL_OP_SUCCESS;
    }
    // Reached only when the input is too short, so at least one byte is copied below and done is
    // non-zero next time; the buffer is therefore acquired once per value. For 300 bytes with 100
    // at hand, 300 are acquired and 100 copied, and the next call wants 200.
    if (done == 0) {
      header.header_value.variable_len_val = static_cast<uint8_t*>(zyl_mem_acquire(decoder->alloc, want));
      if (header.header_value.variable_len_val == nullptr) {
        return ZYL_OP_ERR;
      }
      header.value_owned = 1;
    }
    const size_t take = want < len ? want : len;
    memcpy(header.header_value.variable_len_val + done, data, take);
    Consume(decoder, data, take, processed);
    if (take == want) {
      ReportHeader(decoder);
    }
    return ZYL_OP_SUCCESS;
  }
  const size_t take = want < len ? want : len;
  memcpy(header.header_value.static_val + done, data, take);
  Consume(decoder, data, take, processed);
  if (take == want) {
    ReportHeader(decoder);
  }
  return ZYL_OP_SUCCESS;
}

// Passes the payload on without buffering it; a segment is a view of the pump's input. Segments go
// out before the trailer is compared, so a receiver learns of a checksum mismatch only after it
// has had the payload.
int PayloadState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed) {
  const size_t payload_end = decoder->prelude.total_len - ZYL_EVENT_STREAM_TRAILER_LENGTH;
  if (decoder->message_pos > payload_end) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE);
  }
  const size_t want = payload_end - decoder->message_pos;
  // An empty payload produces no on_payload call, hence no final segment either.
  if (want == 0) {
    decoder->state = TrailerState;
    return ZYL_OP_SUCCESS;
  }
  const size_t take = want < len ? want : len;
  zyl_byte_buf piece = zyl_byte_buf_from_array(data, take);
  Consume(decoder, data, take, processed);
  // A 10-byte payload arriving as 6 and 4 bytes is reported with 0 and then 1.
  const int8_t final_segment = take == want ? 1 : 0;
  if (decoder->on_payload != nullptr) {
    decoder->on_payload(decoder, &piece, final_segment, decoder->user_context);
  }
  if (final_segment) {
    decoder->state = TrailerState;
  }
  return ZYL_OP_SUCCESS;
}

// Collects the trailer over as many pumps as it takes. Its bytes bypass Consume because the
// checksum cannot cover itself.
int TrailerState(Decoder* decoder, const uint8_t* data, size_t len, size_t* processed) {
  const size_t done = decoder->message_pos - (decoder->prelude.total_len - ZYL_EVENT_STREAM_TRAILER_LENGTH);
  const size_t want = ZYL_EVENT_STREAM_TRAILER_LENGTH - done;
  const size_t take = want < len ? want : len;
  memcpy(decoder->working_buffer + done, data, take);
  decoder->message_pos += take;
  *processed += take;
  if (take < want) {
    return ZYL_OP_SUCCESS;
  }
  const uint32_t message_crc = ReadBe32(decoder->working_buffer);
  if (message_crc != decoder->running_crc) {
    char text[71];
    snprintf(text, sizeof(text), "CRC Mismatch. message_crc was 0x%08X, but computed 0x%08X", message_crc,
             decoder->running_crc);
    return Fail(decoder, ZYL_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE, text);
  }
  // Readies the decoder for a message that may follow in the same input. current_header is already
  // clear, since ReportHeader wipes it after each header.
  decoder->message_pos = 0;
  decoder->running_crc = 0;
  memset(decoder->working_buffer, 0, sizeof(decoder->working_buffer));
  memset(&decoder->prelude, 0, sizeof(decoder->prelude));
  decoder->state = StartState;
  return ZYL_OP_SUCCESS;
}

// Leaves the allocator and the callbacks alone and releases nothing, so a held value must be
// released before the call.
void Reset(Decoder* decoder) {
  decoder->message_pos = 0;
  decoder->running_crc = 0;
  decoder->current_header_name_offset = 0;
  decoder->current_header_value_offset = 0;
  memset(decoder->working_buffer, 0, sizeof(decoder->working_buffer));
  memset(&decoder->current_header, 0, sizeof(decoder->current_header));
  memset(&decoder->prelude, 0, sizeof(decoder->prelude));
  decoder->state = StartState;
}

}  // namespace

// Reads nothing from the record beforehand, so it may be uninitialised memory; on a decoder in
// use, clean_up has to come first or a held value is lost.
void zyl_event_stream_streaming_decoder_init(struct zyl_event_stream_streaming_decoder* decoder,
                                             struct zyl_allocator* alloc,
                                             zyl_event_stream_process_on_payload_segment_fn* on_payload_segment,
                                             zyl_event_stream_prelude_received_fn* on_prelude,
                                             zyl_event_stream_header_received_fn* on_header,
                                             zyl_event_stream_on_error_fn* on_error, void* user_data) {
  decoder->alloc = alloc;
  Reset(decoder);
  decoder->on_payload = on_payload_segment;
  decoder->on_prelude = on_prelude;
  decoder->on_header = on_header;
  decoder->on_error = on_error;
  decoder->user_context = user_data;
}

void zyl_event_stream_streaming_decoder_clean_up(struct zyl_event_stream_streaming_decoder* decoder) {
  // A value split across pumps may still be held.
  if (decoder->current_header.value_owned) {
    zyl_mem_release(decoder->alloc, decoder->current_header.header_value.variable_len_val);
  }
  // Must follow the release, because it wipes both the pointer and value_owned. A second clean_up
  // then finds nothing to release.
  Reset(decoder);
  decoder->on_payload = nullptr;
  decoder->on_prelude = nullptr;
  decoder->on_header = nullptr;
  decoder->on_error = nullptr;
  decoder->user_context = nullptr;
}

int zyl_event_stream_streaming_decoder_pump(struct zyl_event_stream_streaming_decoder* decoder,
                                            const struct zyl_byte_buf* data) {
  if (data == nullptr || data->buffer == nullptr || data->len == 0) {
    return ZYL_OP_SUCCESS;
  }
  size_t processed = 0;
  // Some calls consume nothing, but those move on to another state, so the loop still advances.
  // The state pointer is read afresh each round, which lets one input span several messages.
  while (processed < data->len) {
    if (decoder->state(decoder, data->buffer + processed, data->len - processed, &processed) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

// HTTP/2 names, settings bounds, the outgoing frame records and the frame
// encoder.
#include "zyl/http/private/h2_frames.h"

#include <string.h>

#include "zyl/io/stream.h"

namespace {

// Indexed by the frame type's numeric value, so the order must follow the HTTP/2 type codes, from
// DATA at 0 to CONTINUATION at 9. zyl_h2_frame_type_to_str guards the index.
const char* kFrameTypeNames[] = {"DATA", "HEADERS", "PRIORITY", "RST_STREAM", "SETTINGS",
                                 "PUSH_PROMISE", "PING", "GOAWAY", "WINDOW_UPDATE", "CONTINUATION"};
// Indexed by HTTP/2 error code. Each code below ZYL_HTTP2_ERR_COUNT needs an entry here, because
// that count is the only bound zyl_http2_error_code_to_str checks.
const char* kErrorNames[] = {"NO_ERROR",          "PROTOCOL_ERROR",  "INTERNAL_ERROR",      "FLOW_CONTROL_ERROR",
                             "SETTINGS_TIMEOUT",  "STREAM_CLOSED",   "FRAME_SIZE_ERROR",    "REFUSED_STREAM",
                             "CANCEL",            "COMPRESSION_ERROR", "CONNECT_ERROR",     "ENHANCE_YOUR_CALM",
                             "INADEQUATE_SECURITY", "HTTP_1_1_REQUIRED"};

// A setting takes 6 bytes on the wire, a 2-byte id and a 4-byte value. 16384 is the lowest max
// frame size a peer may announce, so a frame within it fits any peer's limit. The division gives
// 2730 settings, or 16380 bytes.
constexpr size_t kMaxSettingsInFrame = 16384 / 6;
// The 8 bytes taken off hold the last stream id and the error code that precede the debug data in
// a GOAWAY payload.
constexpr size_t kMaxGoawayDebugData = 16384 - 8;

const char* ErrName() { return zyl_error_name(zyl_last_error()); }

}  // namespace

// Each row is the inclusive {min, max} for the setting whose id is the row index. HTTP/2 setting
// ids start at 1, so row 0 is only a filler that keeps the index equal to the id.
const uint32_t zyl_h2_settings_bounds[ZYL_H2_SETTINGS_COUNT][2] = {
    {0, 0},          {0, UINT32_MAX},     {0, 1},          {0, UINT32_MAX},
    {0, INT32_MAX},  {16384, 16777215},   {0, UINT32_MAX},
};

// Values in force until a SETTINGS frame changes them, indexed by setting id like the bounds
// table. UINT32_MAX stands for settings that start without a limit.
const uint32_t zyl_h2_settings_initial[ZYL_H2_SETTINGS_COUNT] = {0, 4096, 1, UINT32_MAX, 65535, 16384, UINT32_MAX};

// The cursor below covers 24 bytes: sizeof counts the terminating NUL, which must not go on the
// wire. The const_cast only satisfies the cursor's pointer type, so nothing may write through it.
static const char kPreface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
const struct zyl_byte_cursor zyl_h2_connection_preface_client_string = {
    sizeof(kPreface) - 1, reinterpret_cast<uint8_t*>(const_cast<char*>(kPreface))};

// The zyl code is set whatever the argument, so the result counts as failed even for an h2 code of
// 0.
struct zyl_h2err zyl_h2err_from_h2_code(enum zyl_http2_error_code h2_error_code) {
  return zyl_h2err{static_cast<uint32_t>(h2_error_code), ZYL_ERROR_HTTP_PROTOCOL_ERROR};
}

// A local failure has no HTTP/2 code of its own, so the peer-facing half becomes INTERNAL_ERROR
// while the exact cause stays in zyl_code.
struct zyl_h2err zyl_h2err_from_zyl_code(int zyl_error_code) {
  return zyl_h2err{ZYL_HTTP2_ERR_INTERNAL_ERROR, zyl_error_code};
}

struct zyl_h2err zyl_h2err_from_last_error(void) { return zyl_h2err_from_zyl_code(zyl_last_error()); }

// Both halves must be zero. A value with just one of them set is a failure, which keeps this the
// exact opposite of zyl_h2err_failed.
bool zyl_h2err_success(struct zyl_h2err err) { return err.h2_code == 0 && err.zyl_code == 0; }
bool zyl_h2err_failed(struct zyl_h2err err) { return err.h2_code != 0 || err.zyl_code != 0; }

const char* zyl_h2_frame_type_to_str(enum zyl_h2_frame_type type) {
  // The cast to unsigned turns a negative value into a large one, so a single comparison covers
  // both ends of the table.
  return static_cast<unsigned>(type) < 10 ? kFrameTypeNames[type] : "**UNKNOWN**";
}

const char* zyl_http2_error_code_to_str(uint32_t h2_error_code) {
  return h2_error_code < ZYL_HTTP2_ERR_COUNT ? kErrorNames[h2_error_code] : "UNKNOWN_ERROR";
}

// Accepts 1 to ZYL_H2_STREAM_ID_MAX and raises the error itself, so callers just return on a
// nonzero result. Stream 0 means the connection as a whole, so frames that may address it do not
// use this check.
int zyl_h2_validate_stream_id(uint32_t stream_id) {
  if (stream_id == 0 || stream_id > ZYL_H2_STREAM_ID_MAX) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  return ZYL_OP_SUCCESS;
}

void zyl_h2_frame_destroy(struct zyl_h2_frame* frame) {
  if (frame != nullptr) {
    frame->vtable->destroy(frame);
  }
}

namespace {

// A frame whose bytes are all known at creation. The struct and its encoded bytes share one
// allocation, with the bytes right after the struct. base must stay the first member, because the
// vtable functions cast zyl_h2_frame* back to this type.
struct PrebuiltFrame {
  zyl_h2_frame base;
  zyl_byte_buf encoded;
  // The part of encoded not yet copied out. It shrinks from the front as output space allows, and
  // length zero means the frame is done.
  zyl_byte_cursor cursor;
};

// A HEADERS or PUSH_PROMISE frame, which may go out as several frames. It cannot be prebuilt,
// since the HPACK result depends on the encoder's state at sending time and the split depends on
// the output space and frame size limit. base must stay first for the casts in the vtable
// functions.
struct HeadersFrame {
  zyl_h2_frame base;
  zyl_http_headers* headers;
  uint8_t pad_length;
  bool end_stream;
  bool has_priority;
  zyl_h2_frame_priority_settings priority;
  // Written only for PUSH_PROMISE; HEADERS frames carry 0 here.
  uint32_t promised_stream_id;
  int state;  // 0 not encoded, 1 first frame next, 2 CONTINUATION next, 3 complete
  zyl_byte_buf whole_encoded_header_block;
  // Points into whole_encoded_header_block at the first byte not yet sent, so that buffer must not
  // change or be freed while encoding is under way.
  zyl_byte_cursor header_block_cursor;
};

// Writes the 9-byte frame prefix: 3 bytes of length, 1 of type, 1 of flags and 4 of stream id. The
// length covers the payload only. Write results are not looked at, so the caller must have made
// sure there is room.
void WritePrefix(zyl_byte_buf* out, uint32_t length, zyl_h2_frame_type type, uint8_t flags, uint32_t stream_id) {
  zyl_byte_buf_write_be24(out, length);
  zyl_byte_buf_write_u8(out, static_cast<uint8_t>(type));
  zyl_byte_buf_write_u8(out, flags);
  zyl_byte_buf_write_be32(out, stream_id);
}

// One release is enough, because the encoded bytes live in the same block as the struct.
void s_frame_prebuilt_destroy(zyl_h2_frame* frame) { zyl_mem_release(frame->alloc, frame); }

int s_frame_prebuilt_encode(zyl_h2_frame* frame, zyl_h2_frame_encoder* encoder, zyl_byte_buf* output, bool* complete) {
  auto* f = reinterpret_cast<PrebuiltFrame*>(frame);
  const char* type = zyl_h2_frame_type_to_str(frame->type);
  // A full cursor means nothing has been sent yet. This affects only the log text, as first and
  // later calls copy in the same way.
  if (f->cursor.len == f->encoded.len) {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_ENCODER, "id=%p Encoding frame type=%s stream_id=%u", encoder->logging_id, type,
                   frame->stream_id);
  } else {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_ENCODER, "id=%p Resume encoding frame type=%s stream_id=%u", encoder->logging_id,
                   type, frame->stream_id);
  }
  // Copies as much as fits and moves the cursor past it. A 17-byte PING with 10 bytes free sends
  // 10 now and the other 7 on a later call. Splitting at any byte is fine, since the peer sees one
  // continuous byte stream.
  zyl_byte_buf_write_to_capacity(output, &f->cursor);
  *complete = f->cursor.len == 0;
  if (!*complete) {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_ENCODER, "id=%p Incomplete encoding of frame type=%s stream_id=%u, will resume later...",
                   encoder->logging_id, type, frame->stream_id);
  }
  return ZYL_OP_SUCCESS;
}

const zyl_h2_frame_vtable s_frame_prebuilt_vtable = {s_frame_prebuilt_destroy, s_frame_prebuilt_encode};

// Allocates the frame and writes its prefix, leaving encoded with room for exactly payload_len
// more bytes. The caller must append that many and then call Finish, or the length in the prefix
// will not match the payload.
PrebuiltFrame* s_h2_frame_new_prebuilt(zyl_allocator* alloc, zyl_h2_frame_type type, uint32_t stream_id,
                                       size_t payload_len, uint8_t flags) {
  const size_t encoded_len = ZYL_H2_FRAME_PREFIX_SIZE + payload_len;
  auto* f = static_cast<PrebuiltFrame*>(zyl_mem_acquire(alloc, sizeof(PrebuiltFrame) + encoded_len));
  if (f == nullptr) {
    return nullptr;
  }
  // Only the struct is cleared. The bytes after it are filled by the prefix and payload writes.
  memset(f, 0, sizeof(PrebuiltFrame));
  f->base.vtable = &s_frame_prebuilt_vtable;
  f->base.alloc = alloc;
  f->base.type = type;
  f->base.stream_id = stream_id;
  f->encoded = zyl_byte_buf_from_empty_array(reinterpret_cast<uint8_t*>(f) + sizeof(PrebuiltFrame), encoded_len);
  WritePrefix(&f->encoded, static_cast<uint32_t>(payload_len), type, flags, stream_id);
  return f;
}

// Must run after the last payload write, because the cursor takes the length that encoded has at
// this moment.
zyl_h2_frame* Finish(PrebuiltFrame* f) {
  f->cursor = zyl_byte_cursor_from_buf(&f->encoded);
  return &f->base;
}

void s_frame_headers_destroy(zyl_h2_frame* frame) {
  auto* f = reinterpret_cast<HeadersFrame*>(frame);
  zyl_http_headers_release(f->headers);
  zyl_byte_buf_clean_up(&f->whole_encoded_header_block);
  zyl_mem_release(frame->alloc, f);
}

// Sends as many frames as the output can hold and picks up at the saved state on the next call.
// Running out of space is not an error: the function succeeds with *complete false, and frames
// already written stay in the output.
int s_frame_headers_encode(zyl_h2_frame* frame, zyl_h2_frame_encoder* encoder, zyl_byte_buf* output, bool* complete) {
  auto* f = reinterpret_cast<HeadersFrame*>(frame);
  *complete = false;
  if (f->state == 0) {
    // Done once per frame, on the first call. HPACK encoding updates a table that later header
    // blocks depend on, so running it again on resume would put this encoder out of step with the
    // peer's decoder.
    if (zyl_hpack_encode_header_block(encoder->hpack, f->headers, &f->whole_encoded_header_block)) {
      ZYL_LOGF_ERROR(ZYL_LS_HTTP_ENCODER, "id=%p Error doing HPACK encoding on %s of stream %u: %s",
                     encoder->logging_id, zyl_h2_frame_type_to_str(frame->type), frame->stream_id, ErrName());
      return ZYL_OP_ERR;
    }
    f->header_block_cursor = zyl_byte_cursor_from_buf(&f->whole_encoded_header_block);
    f->state = 1;
  }
  bool waiting = false;
  while ((f->state == 1 || f->state == 2) && !waiting) {
    zyl_h2_frame_type type = ZYL_H2_FRAME_T_CONTINUATION;
    uint8_t flags = 0;
    size_t overhead = 0;
    bool padded = false;
    // Padding, priority, the promised id and END_STREAM belong to the first frame only.
    // CONTINUATION frames keep zero overhead and can gain no flag but END_HEADERS.
    if (f->state == 1) {
      type = frame->type;
      if (f->pad_length > 0) {
        flags |= ZYL_H2_FRAME_F_PADDED;
        // One byte for the pad length field plus the padding itself.
        overhead += 1 + f->pad_length;
        padded = true;
      }
      if (f->has_priority) {
        flags |= ZYL_H2_FRAME_F_PRIORITY;
        overhead += 5;
      }
      if (type == ZYL_H2_FRAME_T_PUSH_PROMISE) {
        overhead += 4;
      }
      if (f->end_stream) {
        flags |= ZYL_H2_FRAME_F_END_STREAM;
      }
    }
    const size_t space = output->capacity - output->len;
    if (space < ZYL_H2_FRAME_PREFIX_SIZE) {
      waiting = true;
      break;
    }
    size_t max_payload = space - ZYL_H2_FRAME_PREFIX_SIZE;
    // The peer's frame size limit applies to each frame, so a large block is split even when the
    // output has plenty of room.
    if (max_payload > encoder->settings.max_frame_size) max_payload = encoder->settings.max_frame_size;
    if (max_payload < overhead) {
      waiting = true;
      break;
    }
    // With padding 10 and priority, overhead is 1 + 10 + 5 = 16. Under a 16384 limit and with
    // ample output, the first frame carries 16368 header bytes, and a 20000-byte block leaves 3632
    // for one CONTINUATION.
    size_t fragment = max_payload - overhead;
    // An exact fit counts as the end, which avoids an empty CONTINUATION. An empty header block
    // also ends here, in the first frame.
    if (fragment >= f->header_block_cursor.len) {
      fragment = f->header_block_cursor.len;
      flags |= ZYL_H2_FRAME_F_END_HEADERS;
    } else if (fragment < ZYL_H2_FRAME_PREFIX_SIZE + overhead) {
      waiting = true;
      break;
    }
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_ENCODER, "id=%p Encoding frame type=%s stream_id=%u%s%s", encoder->logging_id,
                   zyl_h2_frame_type_to_str(type), frame->stream_id,
                   (flags & ZYL_H2_FRAME_F_END_HEADERS) ? " END_HEADERS" : "",
                   (flags & ZYL_H2_FRAME_F_END_STREAM) && type != ZYL_H2_FRAME_T_CONTINUATION ? " END_STREAM" : "");
    // The fields that follow must come in this order: pad length, priority, promised id, header
    // fragment, padding. Together they make up exactly overhead + fragment bytes.
    WritePrefix(output, static_cast<uint32_t>(overhead + fragment), type, flags, frame->stream_id);
    if (padded) {
      zyl_byte_buf_write_u8(output, f->pad_length);
    }
    if (f->state == 1 && f->has_priority) {
      // The top bit is the exclusive flag and the lower 31 bits the stream id. An exclusive
      // dependency on stream 3 is written as 0x80000003.
      zyl_byte_buf_write_be32(output, (f->priority.stream_dependency_exclusive ? 0x80000000u : 0) |
                                          f->priority.stream_dependency);
      zyl_byte_buf_write_u8(output, f->priority.weight);
    }
    if (type == ZYL_H2_FRAME_T_PUSH_PROMISE) {
      zyl_byte_buf_write_be32(output, f->promised_stream_id);
    }
    zyl_byte_cursor piece = zyl_byte_cursor_advance(&f->header_block_cursor, fragment);
    zyl_byte_buf_write_from_whole_cursor(output, piece);
    if (padded) {
      zyl_byte_buf_write_u8_n(output, 0, f->pad_length);
    }
    f->state = (flags & ZYL_H2_FRAME_F_END_HEADERS) ? 3 : 2;
  }
  if (waiting) {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_ENCODER, "id=%p Insufficient space to encode %s for stream %u right now",
                   encoder->logging_id, zyl_h2_frame_type_to_str(frame->type), frame->stream_id);
  }
  *complete = f->state == 3;
  return ZYL_OP_SUCCESS;
}

const zyl_h2_frame_vtable s_frame_headers_vtable = {s_frame_headers_destroy, s_frame_headers_encode};

zyl_h2_frame* NewHeadersFrame(zyl_allocator* alloc, zyl_h2_frame_type type, uint32_t stream_id,
                              zyl_http_headers* headers, uint8_t pad_length, bool end_stream,
                              const zyl_h2_frame_priority_settings* priority, uint32_t promised_stream_id) {
  // All ids are checked before anything is allocated, so these exits have nothing to free.
  if (zyl_h2_validate_stream_id(stream_id)) {
    return nullptr;
  }
  if (priority != nullptr && zyl_h2_validate_stream_id(priority->stream_dependency)) {
    return nullptr;
  }
  if (type == ZYL_H2_FRAME_T_PUSH_PROMISE && zyl_h2_validate_stream_id(promised_stream_id)) {
    return nullptr;
  }
  // Zeroed memory gives state 0, meaning not encoded yet, and has_priority false.
  auto* f = static_cast<HeadersFrame*>(zyl_mem_calloc(alloc, 1, sizeof(HeadersFrame)));
  if (f == nullptr) {
    return nullptr;
  }
  if (zyl_byte_buf_init(&f->whole_encoded_header_block, alloc, 128)) {
    zyl_mem_release(alloc, f);
    return nullptr;
  }
  f->base.vtable = &s_frame_headers_vtable;
  f->base.alloc = alloc;
  f->base.type = type;
  f->base.stream_id = stream_id;
  // The reference is taken after the last step that can fail, so no error path has to release it.
  // s_frame_headers_destroy gives it back.
  f->headers = zyl_http_headers_acquire(headers);
  f->pad_length = pad_length;
  f->end_stream = end_stream;
  if (priority != nullptr) {
    f->has_priority = true;
    f->priority = *priority;
  }
  f->promised_stream_id = promised_stream_id;
  return &f->base;
}

}  // namespace

struct zyl_h2_frame* zyl_h2_frame_new_headers(struct zyl_allocator* allocator, uint32_t stream_id,
                                              struct zyl_http_headers* headers, bool end_stream, uint8_t pad_length,
                                              const struct zyl_h2_frame_priority_settings* optional_priority) {
  return NewHeadersFrame(allocator, ZYL_H2_FRAME_T_HEADERS, stream_id, headers, pad_length, end_stream,
                         optional_priority, 0);
}

// PUSH_PROMISE has neither an END_STREAM flag nor a priority block, hence the fixed false and
// nullptr.
struct zyl_h2_frame* zyl_h2_frame_new_push_promise(struct zyl_allocator* allocator, uint32_t stream_id,
                                                   uint32_t promised_stream_id, struct zyl_http_headers* headers,
                                                   uint8_t pad_length) {
  return NewHeadersFrame(allocator, ZYL_H2_FRAME_T_PUSH_PROMISE, stream_id, headers, pad_length, false, nullptr,
                         promised_stream_id);
}

struct zyl_h2_frame* zyl_h2_frame_new_priority(struct zyl_allocator* allocator, uint32_t stream_id,
                                               const struct zyl_h2_frame_priority_settings* priority) {
  if (zyl_h2_validate_stream_id(stream_id) || zyl_h2_validate_stream_id(priority->stream_dependency)) {
    return nullptr;
  }
  PrebuiltFrame* f = s_h2_frame_new_prebuilt(allocator, ZYL_H2_FRAME_T_PRIORITY, stream_id, 5, 0);
  if (f == nullptr) {
    return nullptr;
  }
  zyl_byte_buf_write_be32(&f->encoded,
                          (priority->stream_dependency_exclusive ? 0x80000000u : 0) | priority->stream_dependency);
  zyl_byte_buf_write_u8(&f->encoded, priority->weight);
  return Finish(f);
}

struct zyl_h2_frame* zyl_h2_frame_new_rst_stream(struct zyl_allocator* allocator, uint32_t stream_id,
                                                 uint32_t error_code) {
  if (zyl_h2_validate_stream_id(stream_id)) {
    return nullptr;
  }
  PrebuiltFrame* f = s_h2_frame_new_prebuilt(allocator, ZYL_H2_FRAME_T_RST_STREAM, stream_id, 4, 0);
  if (f == nullptr) {
    return nullptr;
  }
  zyl_byte_buf_write_be32(&f->encoded, error_code);
  return Finish(f);
}

struct zyl_h2_frame* zyl_h2_frame_new_settings(struct zyl_allocator* allocator,
                                               const struct zyl_http2_setting* settings_array, size_t num_settings,
                                               bool ack) {
  // An acknowledgement must have an empty payload.
  if (ack && num_settings != 0) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  // This limit also keeps num_settings * 6 below from overflowing.
  if (num_settings > kMaxSettingsInFrame) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_ENCODER, "Cannot create SETTINGS frame with %zu settings, the limit is %zu.",
                   num_settings, kMaxSettingsInFrame);
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  PrebuiltFrame* f =
      s_h2_frame_new_prebuilt(allocator, ZYL_H2_FRAME_T_SETTINGS, 0, num_settings * 6, ack ? ZYL_H2_FRAME_F_ACK : 0);
  if (f == nullptr) {
    return nullptr;
  }
  for (size_t i = 0; i < num_settings; ++i) {
    zyl_byte_buf_write_be16(&f->encoded, static_cast<uint16_t>(settings_array[i].id));
    zyl_byte_buf_write_be32(&f->encoded, settings_array[i].value);
  }
  return Finish(f);
}

struct zyl_h2_frame* zyl_h2_frame_new_ping(struct zyl_allocator* allocator, bool ack, const uint8_t opaque_data[8]) {
  PrebuiltFrame* f = s_h2_frame_new_prebuilt(allocator, ZYL_H2_FRAME_T_PING, 0, 8, ack ? ZYL_H2_FRAME_F_ACK : 0);
  if (f == nullptr) {
    return nullptr;
  }
  zyl_byte_buf_write(&f->encoded, opaque_data, 8);
  // An ack answers the peer's PING, which may be using it to measure round-trip time, so it is
  // marked high priority. PINGs started here are not.
  f->base.high_priority = ack;
  return Finish(f);
}

struct zyl_h2_frame* zyl_h2_frame_new_goaway(struct zyl_allocator* allocator, uint32_t last_stream_id,
                                             uint32_t error_code, struct zyl_byte_cursor debug_data) {
  // Debug data is optional, so oversized data is dropped whole rather than failing the GOAWAY.
  // 16376 bytes are kept and give a 16384-byte payload; 16377 bytes are all left out. The cursor
  // is passed by value, so the caller's copy keeps its length.
  if (debug_data.len > kMaxGoawayDebugData) {
    ZYL_LOGF_WARN(ZYL_LS_HTTP_ENCODER,
                  "Sending GOAWAY without debug-data. Debug-data size %zu exceeds internal limit of %zu",
                  debug_data.len, kMaxGoawayDebugData);
    debug_data.len = 0;
  }
  PrebuiltFrame* f = s_h2_frame_new_prebuilt(allocator, ZYL_H2_FRAME_T_GOAWAY, 0, 8 + debug_data.len, 0);
  if (f == nullptr) {
    return nullptr;
  }
  zyl_byte_buf_write_be32(&f->encoded, last_stream_id);
  zyl_byte_buf_write_be32(&f->encoded, error_code);
  if (debug_data.len > 0) {
    zyl_byte_buf_write_from_whole_cursor(&f->encoded, debug_data);
  }
  return Finish(f);
}

struct zyl_h2_frame* zyl_h2_frame_new_window_update(struct zyl_allocator* allocator, uint32_t stream_id,
                                                    uint32_t window_size_increment) {
  // Stream 0 is valid here and addresses the connection window, so only the upper bound is
  // checked.
  if (stream_id > ZYL_H2_STREAM_ID_MAX) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  if (window_size_increment > ZYL_H2_WINDOW_UPDATE_MAX) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_ENCODER, "Window increment size %u exceeds HTTP/2 max %u", window_size_increment,
                   static_cast<uint32_t>(ZYL_H2_WINDOW_UPDATE_MAX));
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  PrebuiltFrame* f = s_h2_frame_new_prebuilt(allocator, ZYL_H2_FRAME_T_WINDOW_UPDATE, stream_id, 4, 0);
  if (f == nullptr) {
    return nullptr;
  }
  zyl_byte_buf_write_be32(&f->encoded, window_size_increment);
  return Finish(f);
}

int zyl_h2_frame_encoder_init(struct zyl_h2_frame_encoder* encoder, struct zyl_allocator* allocator,
                              const void* logging_id) {
  *encoder = zyl_h2_frame_encoder{};
  encoder->allocator = allocator;
  encoder->logging_id = logging_id;
  encoder->hpack = zyl_hpack_context_new(allocator, ZYL_LS_HTTP_ENCODER, logging_id);
  if (encoder->hpack == nullptr) {
    return ZYL_OP_ERR;
  }
  // Both the header and DATA encoders cap payloads with this value, so it must be set before the
  // first frame.
  encoder->settings.max_frame_size = zyl_h2_settings_initial[ZYL_HTTP2_SETTINGS_MAX_FRAME_SIZE];
  return ZYL_OP_SUCCESS;
}

void zyl_h2_frame_encoder_clean_up(struct zyl_h2_frame_encoder* encoder) {
  zyl_hpack_context_destroy(encoder->hpack);
  encoder->hpack = nullptr;
}

// Encodes one frame, possibly over several calls. While *frame_complete comes back false, the
// caller must keep the frame alive and pass the same one again with more output space.
int zyl_h2_encode_frame(struct zyl_h2_frame_encoder* encoder, struct zyl_h2_frame* frame, struct zyl_byte_buf* output,
                        bool* frame_complete) {
  *frame_complete = false;
  // An error is permanent. A failure can leave the HPACK state out of step with the peer, after
  // which later header blocks could not be decoded.
  if (encoder->has_errored) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_ENCODER, "id=%p %s", encoder->logging_id, "Encoder cannot be used again after an error");
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  // Frames may not be interleaved: bytes of another frame inside a half-written one would corrupt
  // the connection, and HTTP/2 allows nothing between HEADERS and its CONTINUATIONs.
  if (encoder->current_frame != nullptr && encoder->current_frame != frame) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_ENCODER, "id=%p %s", encoder->logging_id,
                   "Cannot encode new frame until previous frame completes");
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  if (frame->vtable->encode(frame, encoder, output, frame_complete)) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_ENCODER, "id=%p Failed to encode frame type=%s stream_id=%u, %s", encoder->logging_id,
                   zyl_h2_frame_type_to_str(frame->type), frame->stream_id, ErrName());
    encoder->has_errored = true;
    return ZYL_OP_ERR;
  }
  // Remembers an unfinished frame so that only it is accepted next, and clears the slot once it is
  // done.
  encoder->current_frame = *frame_complete ? nullptr : frame;
  return ZYL_OP_SUCCESS;
}

// Reads body bytes straight into the output and wraps them in one DATA frame. Success without a
// frame is possible: when space or window is short, or when the body has nothing ready. The caller
// tells progress by whether output grew.
int zyl_h2_encode_data_frame(struct zyl_h2_frame_encoder* encoder, uint32_t stream_id,
                             struct zyl_input_stream* body_stream, bool body_ends_stream, uint8_t pad_length,
                             int32_t* stream_window_size_peer, size_t* connection_window_size_peer,
                             struct zyl_byte_buf* output, bool* body_complete, bool* body_stalled) {
  if (zyl_h2_validate_stream_id(stream_id)) {
    return ZYL_OP_ERR;
  }
  *body_complete = false;
  *body_stalled = false;
  uint8_t flags = 0;
  size_t overhead = 0;
  // Where the body starts relative to output->len: after the 9-byte prefix, plus one byte when a
  // pad length field is present.
  size_t body_offset = ZYL_H2_FRAME_PREFIX_SIZE;
  if (pad_length > 0) {
    flags |= ZYL_H2_FRAME_F_PADDED;
    overhead = 1 + static_cast<size_t>(pad_length);
    body_offset += 1;
  }
  const size_t space = output->capacity - output->len;
  if (space < ZYL_H2_FRAME_PREFIX_SIZE) {
    goto wait;
  }
  {
    size_t max_payload = space - ZYL_H2_FRAME_PREFIX_SIZE;
    if (max_payload > encoder->settings.max_frame_size) max_payload = encoder->settings.max_frame_size;
    if (max_payload > *connection_window_size_peer) max_payload = *connection_window_size_peer;
    const size_t stream_window = static_cast<size_t>(static_cast<uint32_t>(*stream_window_size_peer));
    if (max_payload > stream_window) max_payload = stream_window;
    // At least one body byte must fit beyond the padding. Otherwise nothing is read, so no body
    // data is taken that could not be sent.
    if (max_payload <= overhead) {
      goto wait;
    }
    const size_t max_body = max_payload - overhead;
    // A view over the output's free space, leaving a gap for the prefix, whose length and
    // END_STREAM flag are known only after the read. With 1000 bytes free and padding 10, overhead
    // is 11, max_payload 991 and max_body 980, starting at offset 10. output->len has not moved,
    // so leaving early adds nothing to the output.
    zyl_byte_buf body = zyl_byte_buf_from_empty_array(output->buffer + output->len + body_offset, max_body);
    if (zyl_input_stream_read(body_stream, &body)) {
      return ZYL_OP_ERR;
    }
    zyl_stream_status status = {};
    if (zyl_input_stream_get_status(body_stream, &status)) {
      return ZYL_OP_ERR;
    }
    // The end may come with zero bytes read. A frame is still written then, so that END_STREAM can
    // be delivered.
    if (status.is_end_of_stream) {
      *body_complete = true;
      if (body_ends_stream) flags |= ZYL_H2_FRAME_F_END_STREAM;
    } else {
      // The stream gave less than it was offered without ending, so the caller may wait for more
      // data instead of asking again at once.
      if (body.len < max_body) *body_stalled = true;
      if (body.len == 0) {
        ZYL_LOGF_INFO(ZYL_LS_HTTP_ENCODER, "id=%p Stream %u produced 0 bytes of body data", encoder->logging_id,
                      stream_id);
        // An empty frame would waste bytes, so none is written and both windows stay as they were.
        // *body_stalled is already true here.
        return ZYL_OP_SUCCESS;
      }
    }
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_ENCODER, "id=%p Encoding frame type=DATA stream_id=%u data_len=%zu stalled=%d%s",
                   encoder->logging_id, stream_id, body.len, *body_stalled ? 1 : 0,
                   (flags & ZYL_H2_FRAME_F_END_STREAM) ? " END_STREAM" : "");
    // Padding and its length byte count against both flow-control windows, while the 9-byte prefix
    // does not.
    const size_t payload_len = body.len + overhead;
    WritePrefix(output, static_cast<uint32_t>(payload_len), ZYL_H2_FRAME_T_DATA, flags, stream_id);
    if (pad_length > 0) {
      zyl_byte_buf_write_u8(output, pad_length);
    }
    // The body is already in place. The prefix and pad length writes have moved len exactly to
    // body_offset, so this only takes the body into account, and the trailing padding lands right
    // after it.
    output->len += body.len;
    if (pad_length > 0) {
      zyl_byte_buf_write_u8_n(output, 0, pad_length);
    }
    *stream_window_size_peer -= static_cast<int32_t>(payload_len);
    *connection_window_size_peer -= payload_len;
    return ZYL_OP_SUCCESS;
  }
wait:
  ZYL_LOGF_TRACE(ZYL_LS_HTTP_ENCODER, "id=%p Insufficient space to encode DATA for stream %u right now",
                 encoder->logging_id, stream_id);
  return ZYL_OP_SUCCESS;
}

void zyl_h2_frame_encoder_set_setting_header_table_size(struct zyl_h2_frame_encoder* encoder, uint32_t data) {
  zyl_hpack_set_max_table_size(encoder->hpack, data);
  zyl_hpack_set_protocol_max_size_setting(encoder->hpack, data);
}

// Takes effect with the next frame written, including the remaining CONTINUATIONs of a header
// block already under way. Prebuilt frames do not look at it.
void zyl_h2_frame_encoder_set_setting_max_frame_size(struct zyl_h2_frame_encoder* encoder, uint32_t data) {
  encoder->settings.max_frame_size = data;
}

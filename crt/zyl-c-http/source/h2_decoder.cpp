// The HTTP/2 frame decoder's state machine.
#include "zyl/http/private/h2_decoder.h"

#include <string.h>

#include "zyl/common/string.h"
#include "zyl/http/private/strutil.h"

namespace {

// Turns a stream of HTTP/2 bytes, cut at arbitrary points, into typed callbacks on a vtable.
// zyl_h2_decode runs the current state function, each of which takes bytes from the input, lowers
// the payload count of the frame in progress and picks the next state. Each frame starts in the
// prefix state, goes through optional padding-length and priority states to the state for its
// type, and ends by resetting to the prefix state. Header blocks can span several frames, so their
// progress lives apart from the per-frame fields and survives that reset. The first failed result
// is final, since the decoder then refuses further calls.
constexpr auto kLs = ZYL_LS_HTTP_DECODER;
// Must be at least the largest bytes_required of the states below, which is the 9-byte frame
// prefix. A state that needs more would overrun the scratch space allocated behind the decoder.
constexpr size_t kScratchSize = 9;
constexpr size_t kCookiesInitialSize = 512;

// The order is relied on three times: it indexes kPseudoNames, it is added to
// ZYL_HTTP_HEADER_METHOD to get the header name, and it is the order in which pseudo-headers are
// delivered.
enum PseudoHeader { kMethod = 0, kScheme, kAuthority, kPath, kStatus, kPseudoCount };
const char* const kPseudoNames[kPseudoCount] = {":method", ":scheme", ":authority", ":path", ":status"};

zyl_byte_cursor s_pseudoheader_name_to_cursor(int pseudoheader) {
  return zyl_byte_cursor_from_c_str(kPseudoNames[pseudoheader]);
}

// Works by offset, so the zyl_http_header_name values from ZYL_HTTP_HEADER_METHOD on must run in
// the same order as PseudoHeader. For kPath (3) the result is ZYL_HTTP_HEADER_METHOD + 3.
zyl_http_header_name s_pseudoheader_to_header_name(int pseudoheader) {
  return static_cast<zyl_http_header_name>(ZYL_HTTP_HEADER_METHOD + pseudoheader);
}

struct Decoder;
typedef zyl_h2err(StateFn)(Decoder* decoder, zyl_byte_cursor* input);

// One step of the machine. bytes_required is both the number of contiguous bytes fn is promised in
// its input and the least payload that must remain when the state is entered through
// s_decoder_switch_state. With 0, fn runs even on empty input and must cope with that.
struct State {
  StateFn* fn;
  uint32_t bytes_required;
  const char* name;
};

}  // namespace

// Owns the HPACK context, the settings list, the cookie and debug-data buffers and the stored
// pseudo-header strings, all released in zyl_h2_decoder_destroy. The vtable and userdata are
// borrowed and must outlive the decoder. The scratch buffer points into the same allocation as the
// struct.
struct zyl_h2_decoder {
  zyl_allocator* alloc;
  const void* logging_id;
  zyl_hpack_context* hpack;
  bool is_server;
  // Gathers bytes for a state whose required input is split between calls. It is emptied on each
  // state switch, so its content belongs to the current state only.
  zyl_byte_buf scratch;
  const State* state;
  // Tells the loop in zyl_h2_decode whether to go round again. A state function that returns
  // success without setting it is asking for more input.
  bool state_changed;
  bool connection_preface_complete;
  // The part of the client preface string still to be matched; it shrinks as bytes arrive.
  zyl_byte_cursor connection_preface_cursor;
  // Zeroed after each frame. payload_len counts the bytes still unread, and once the padding
  // length is known it leaves the padding out, which padding_len then tracks alone.
  struct {
    zyl_h2_frame_type type;
    uint32_t stream_id;
    uint32_t payload_len;
    uint8_t padding_len;
    bool ack, end_stream, end_headers, priority, padded;
  } frame_in_progress;
  struct {
    uint32_t last_stream;
    uint32_t error_code;
    zyl_byte_buf debug_data;
  } goaway_in_progress;
  // Lives from a HEADERS or PUSH_PROMISE frame to the end of its block, across any CONTINUATION
  // frames. A non-zero stream_id means that a block is open, and StatePrefix uses this to decide
  // which frames may come next.
  struct {
    uint32_t stream_id;
    zyl_http_header_block block_type;
    // Pseudo-headers are held back until the first regular field or the end of the block, because
    // the block type must be known before any of them is delivered.
    zyl_string* pseudoheader_values[kPseudoCount];
    zyl_http_header_compression pseudoheader_compression[kPseudoCount];
    bool pseudoheaders_done;
    bool is_push_promise;
    bool ends_stream;
    // Marks a block that breaks header rules without breaking the connection. Its entries are
    // still decoded but no longer delivered, and the end callback reports the flag.
    bool malformed;
    zyl_byte_buf cookies;
    zyl_http_header_compression cookie_compression;
    uint64_t total_size;  // RFC 7541 section 4.1 sizes of the fields so far
  } header_block_in_progress;
  // Limits that this decoder applies to incoming frames. They change only through the setters at
  // the end; values in received SETTINGS frames are just passed to on_settings.
  struct {
    bool enable_push;
    uint32_t max_frame_size;
    uint32_t max_header_list_size;
  } settings;
  zyl_array_list settings_buffer_list;
  const zyl_h2_decoder_vtable* vtable;
  void* userdata;
  bool has_errored;
};

namespace {

// Adds no members. It gives the functions in this unnamed namespace a local type for their
// parameters, and the public pointer can be cast to it because zyl_h2_decoder_new allocates a
// Decoder.
struct Decoder : zyl_h2_decoder {};

zyl_h2err Fail(zyl_http2_error_code code) { return zyl_h2err_from_h2_code(code); }

#define DECODER_LOG(level, d, text) ZYL_LOGF_##level(kLs, "id=%p %s", (d)->logging_id, text)
#define DECODER_LOGF(level, d, fmt, ...) ZYL_LOGF_##level(kLs, "id=%p " fmt, (d)->logging_id, __VA_ARGS__)

// Callback invocation with the logging every call gets.
#define DECODER_CALL_VTABLE(d, fn)                                                                               \
  do {                                                                                                           \
    if ((d)->vtable->fn) {                                                                                       \
      DECODER_LOG(TRACE, d, "Invoking callback " #fn);                                                           \
      zyl_h2err vtable_err = (d)->vtable->fn((d)->userdata);                                                     \
      if (zyl_h2err_failed(vtable_err)) {                                                                        \
        DECODER_LOGF(ERROR, d, "Error from callback " #fn ", %s->%s", zyl_http2_error_code_to_str(vtable_err.h2_code), \
                     zyl_error_name(vtable_err.zyl_code));                                                       \
        return vtable_err;                                                                                       \
      }                                                                                                          \
    }                                                                                                            \
  } while (0)
// As above, but with arguments, and userdata appended last. Both macros contain a return, so a
// failing callback leaves the calling function at once and any cleanup after the call is skipped.
// Callbacks are optional: a null entry is passed over.
#define DECODER_CALL_VTABLE_ARGS(d, fn, ...)                                                                     \
  do {                                                                                                           \
    if ((d)->vtable->fn) {                                                                                       \
      DECODER_LOG(TRACE, d, "Invoking callback " #fn);                                                           \
      zyl_h2err vtable_err = (d)->vtable->fn(__VA_ARGS__, (d)->userdata);                                        \
      if (zyl_h2err_failed(vtable_err)) {                                                                        \
        DECODER_LOGF(ERROR, d, "Error from callback " #fn ", %s->%s", zyl_http2_error_code_to_str(vtable_err.h2_code), \
                     zyl_error_name(vtable_err.zyl_code));                                                       \
        return vtable_err;                                                                                       \
      }                                                                                                          \
    }                                                                                                            \
  } while (0)

StateFn StatePrefix, StatePaddingLen, StatePadding, StatePriorityBlock, StateHeaderBlockLoop, StateHeaderBlockEntry,
    StateFrameData, StateFrameHeaders, StateFramePriority, StateFrameRstStream, StateFrameSettingsBegin,
    StateFrameSettingsLoop, StateFrameSettingsI, StateFramePushPromise, StateFramePing, StateFrameGoaway,
    StateFrameGoawayDebugData, StateFrameWindowUpdate, StateFrameContinuation, StateFrameUnknown,
    StateConnectionPrefaceString;

// The tables of states pair each function with its byte need. Those with 0 either take whatever is
// there, such as frame data, or only decide where to go next.
const State kPrefix = {StatePrefix, 9, "prefix"};
const State kPaddingLen = {StatePaddingLen, 1, "padding_len"};
const State kPadding = {StatePadding, 0, "padding"};
const State kPriorityBlock = {StatePriorityBlock, 5, "priority_block"};
const State kHeaderBlockLoop = {StateHeaderBlockLoop, 0, "header_block_loop"};
const State kHeaderBlockEntry = {StateHeaderBlockEntry, 1, "header_block_entry"};
const State kFrameData = {StateFrameData, 0, "frame_data"};
const State kFrameHeaders = {StateFrameHeaders, 0, "frame_headers"};
const State kFramePriority = {StateFramePriority, 0, "frame_priority"};
const State kFrameRstStream = {StateFrameRstStream, 4, "frame_rst_stream"};
const State kFrameSettingsBegin = {StateFrameSettingsBegin, 0, "frame_settings_begin"};
const State kFrameSettingsLoop = {StateFrameSettingsLoop, 0, "frame_settings_loop"};
const State kFrameSettingsI = {StateFrameSettingsI, 6, "frame_settings_i"};
const State kFramePushPromise = {StateFramePushPromise, 4, "frame_push_promise"};
const State kFramePing = {StateFramePing, 8, "frame_ping"};
const State kFrameGoaway = {StateFrameGoaway, 8, "frame_goaway"};
const State kFrameGoawayDebugData = {StateFrameGoawayDebugData, 0, "frame_goaway_debug_data"};
const State kFrameWindowUpdate = {StateFrameWindowUpdate, 4, "frame_window_update"};
const State kFrameContinuation = {StateFrameContinuation, 0, "frame_continuation"};
const State kFrameUnknown = {StateFrameUnknown, 0, "frame_unknown"};
const State kConnectionPrefaceString = {StateConnectionPrefaceString, 1, "connection_preface_string"};

// Indexed by frame type, as are the two tables below, so all three must follow the order of
// zyl_h2_frame_type, with the unknown type last.
const State* const s_state_frames[ZYL_H2_FRAME_TYPE_COUNT] = {
    &kFrameData, &kFrameHeaders, &kFramePriority,     &kFrameRstStream,    &kFrameSettingsBegin, &kFramePushPromise,
    &kFramePing, &kFrameGoaway,  &kFrameWindowUpdate, &kFrameContinuation, &kFrameUnknown,
};

// Flags outside a type's mask are dropped before they are interpreted, as HTTP/2 requires
// undefined flags to be ignored. A PING with the PADDED bit set, for example, is read as unpadded.
const uint8_t s_acceptable_flags_for_frame[ZYL_H2_FRAME_TYPE_COUNT] = {
    ZYL_H2_FRAME_F_END_STREAM | ZYL_H2_FRAME_F_PADDED,
    ZYL_H2_FRAME_F_END_STREAM | ZYL_H2_FRAME_F_END_HEADERS | ZYL_H2_FRAME_F_PADDED | ZYL_H2_FRAME_F_PRIORITY,
    0,
    0,
    ZYL_H2_FRAME_F_ACK,
    ZYL_H2_FRAME_F_END_HEADERS | ZYL_H2_FRAME_F_PADDED,
    ZYL_H2_FRAME_F_ACK,
    0,
    0,
    ZYL_H2_FRAME_F_END_HEADERS,
    0,
};

// Stream 0 stands for the connection as a whole. WINDOW_UPDATE may address either the connection
// or a stream, and unknown types are not judged.
enum StreamIdRule { kMustNotBeZero = 0, kMustBeZero = 1, kEither = 2 };
const StreamIdRule s_stream_id_rules_for_frame[ZYL_H2_FRAME_TYPE_COUNT] = {
    kMustNotBeZero, kMustNotBeZero, kMustNotBeZero, kMustNotBeZero, kMustBeZero, kMustNotBeZero,
    kMustBeZero,    kMustBeZero,    kEither,        kMustNotBeZero, kEither,
};

const char* TypeName(Decoder* d) { return zyl_h2_frame_type_to_str(d->frame_in_progress.type); }

// Refuses a state whose needs exceed the rest of the payload, so state functions can read their
// fixed-size fields without checking lengths. A RST_STREAM frame with 3 payload bytes fails here,
// because its state needs 4. The payload count must therefore be brought up to date before the
// call.
zyl_h2err s_decoder_switch_state(Decoder* d, const State* state) {
  if (d->frame_in_progress.payload_len < state->bytes_required) {
    DECODER_LOGF(ERROR, d, "%s payload is too small", TypeName(d));
    return Fail(ZYL_HTTP2_ERR_FRAME_SIZE_ERROR);
  }
  DECODER_LOGF(TRACE, d, "Moving from state '%s' to '%s'", d->state->name, state->name);
  d->scratch.len = 0;
  d->state = state;
  d->state_changed = true;
  return ZYL_H2ERR_SUCCESS;
}

// Ends a frame and requires that its payload and padding are used up. This is where overlong
// fixed-size frames are caught: a PING of 10 bytes has 2 left after its 8 are read and gives
// FRAME_SIZE_ERROR.
zyl_h2err s_decoder_reset_state(Decoder* d) {
  if (d->frame_in_progress.payload_len > 0 || d->frame_in_progress.padding_len > 0) {
    DECODER_LOGF(ERROR, d, "%s frame payload is too large", TypeName(d));
    return Fail(ZYL_HTTP2_ERR_FRAME_SIZE_ERROR);
  }
  DECODER_LOGF(TRACE, d, "%s frame complete", TypeName(d));
  d->scratch.len = 0;
  // The state is set directly, because s_decoder_switch_state would compare the 9 prefix bytes
  // with a payload that is now 0 and fail.
  d->state = &kPrefix;
  d->state_changed = true;
  memset(&d->frame_in_progress, 0, sizeof(d->frame_in_progress));
  return ZYL_H2ERR_SUCCESS;
}

const State* TypeState(Decoder* d) { return s_state_frames[d->frame_in_progress.type]; }

// Compares as many bytes as are present and keeps the rest for later calls, so a mismatch is
// reported at the first piece that differs instead of after the whole string has arrived.
zyl_h2err StateConnectionPrefaceString(Decoder* d, zyl_byte_cursor* input) {
  size_t n = d->connection_preface_cursor.len < input->len ? d->connection_preface_cursor.len : input->len;
  zyl_byte_cursor expected = zyl_byte_cursor_advance(&d->connection_preface_cursor, n);
  zyl_byte_cursor got = zyl_byte_cursor_advance(input, n);
  if (!zyl_byte_cursor_eq(&expected, &got)) {
    DECODER_LOG(ERROR, d, "Client connection preface is invalid");
    return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  if (d->connection_preface_cursor.len == 0) {
    DECODER_LOGF(TRACE, d, "Moving from state '%s' to '%s'", d->state->name, kPrefix.name);
    // Set directly, since no frame is in progress and the payload check in s_decoder_switch_state
    // would reject the prefix state.
    d->state = &kPrefix;
    d->state_changed = true;
  }
  return ZYL_H2ERR_SUCCESS;
}

// Reads the 9-byte frame header and does the checks that need no payload: flags, first frame,
// stream ID, header-block continuity and size. All of them come before the first callback, so a
// rejected frame is not announced.
zyl_h2err StatePrefix(Decoder* d, zyl_byte_cursor* input) {
  uint32_t payload_len = 0;
  uint8_t type = 0;
  uint8_t flags = 0;
  uint32_t stream_id = 0;
  zyl_byte_cursor_read_be24(input, &payload_len);
  zyl_byte_cursor_read_u8(input, &type);
  zyl_byte_cursor_read_u8(input, &flags);
  zyl_byte_cursor_read_be32(input, &stream_id);
  auto& f = d->frame_in_progress;
  // Types above CONTINUATION share one unknown type, whose payload is skipped. They still go
  // through the checks below, so an unknown frame in the middle of a header block is an error.
  f.type = type > ZYL_H2_FRAME_T_CONTINUATION ? ZYL_H2_FRAME_T_UNKNOWN : static_cast<zyl_h2_frame_type>(type);
  flags &= s_acceptable_flags_for_frame[f.type];
  f.payload_len = payload_len;
  // ACK and END_STREAM are the same bit (0x1) in HTTP/2, so one bit sets both fields. Only the one
  // that fits the frame type means anything: ack for SETTINGS and PING, end_stream for DATA and
  // HEADERS.
  f.ack = (flags & ZYL_H2_FRAME_F_ACK) != 0;
  f.end_stream = (flags & ZYL_H2_FRAME_F_END_STREAM) != 0;
  f.end_headers = (flags & ZYL_H2_FRAME_F_END_HEADERS) != 0;
  // A PRIORITY frame has no flag for its priority block, as the block is its whole payload.
  // Forcing the field lets it share the state used by HEADERS.
  f.priority = (flags & ZYL_H2_FRAME_F_PRIORITY) != 0 || f.type == ZYL_H2_FRAME_T_PRIORITY;
  f.padded = (flags & ZYL_H2_FRAME_F_PADDED) != 0;
  if (!d->connection_preface_complete) {
    // Both sides must open with a SETTINGS frame, and an acknowledgement does not count, since
    // nothing has been received that it could open the connection with.
    if (f.type != ZYL_H2_FRAME_T_SETTINGS || f.ack) {
      DECODER_LOG(ERROR, d, "First frame must be SETTINGS");
      return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
    }
    DECODER_LOG(TRACE, d, "Connection preface satisfied.");
    d->connection_preface_complete = true;
  }
  // The mask drops the reserved top bit, which receivers must ignore, so the comparisons below see
  // only the 31-bit ID.
  f.stream_id = stream_id & ZYL_H2_STREAM_ID_MAX;
  const StreamIdRule rule = s_stream_id_rules_for_frame[f.type];
  if (rule == kMustBeZero && f.stream_id != 0) {
    DECODER_LOGF(ERROR, d, "Stream ID for %s frame must be 0.", TypeName(d));
    return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  if (rule == kMustNotBeZero && f.stream_id == 0) {
    DECODER_LOGF(ERROR, d, "Stream ID for %s frame cannot be 0.", TypeName(d));
    return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  const uint32_t block_stream = d->header_block_in_progress.stream_id;
  if (f.type == ZYL_H2_FRAME_T_CONTINUATION) {
    // Also covers a CONTINUATION with no open block: block_stream is then 0, while the rule above
    // has already ensured that the frame's own stream ID is not.
    if (block_stream != f.stream_id) {
      DECODER_LOG(ERROR, d, "Unexpected CONTINUATION frame.");
      return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
    }
  } else if (block_stream != 0) {
    DECODER_LOG(ERROR, d, "Expected CONTINUATION frame.");
    return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  if (f.payload_len > d->settings.max_frame_size) {
    DECODER_LOGF(ERROR, d, "Decoder's max frame size is %u, but frame of size %u was received.",
                 d->settings.max_frame_size, f.payload_len);
    return Fail(ZYL_HTTP2_ERR_FRAME_SIZE_ERROR);
  }
  DECODER_LOGF(TRACE, d, "Done decoding frame prefix (type=%s stream-id=%u payload-len=%u), moving on to payload",
               TypeName(d), f.stream_id, f.payload_len);
  if (f.type == ZYL_H2_FRAME_T_DATA) {
    // Sent before the padding length is read, so the payload length given here includes padding
    // and its length byte. That is the amount that counts against flow control.
    DECODER_CALL_VTABLE_ARGS(d, on_data_begin, f.stream_id, f.payload_len, f.end_stream);
  }
  if (f.padded) {
    return s_decoder_switch_state(d, &kPaddingLen);
  }
  if (f.priority) {
    return s_decoder_switch_state(d, &kPriorityBlock);
  }
  return s_decoder_switch_state(d, TypeState(d));
}

// Takes the padding and its length byte out of payload_len. With a payload of 10 and a padding
// length of 4, 10 - 5 leaves 5 bytes of content, and padding_len stays 4 for StatePadding. With a
// payload of 5 the content is empty, which is allowed; with 4 the frame is rejected.
zyl_h2err StatePaddingLen(Decoder* d, zyl_byte_cursor* input) {
  auto& f = d->frame_in_progress;
  zyl_byte_cursor_read_u8(input, &f.padding_len);
  if (f.payload_len < static_cast<uint32_t>(f.padding_len) + 1) {
    DECODER_LOG(ERROR, d, "Padding length exceeds payload length");
    return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  f.payload_len -= f.padding_len + 1u;
  DECODER_LOGF(TRACE, d, "Padding length of frame: %u", f.padding_len);
  return s_decoder_switch_state(d, f.priority ? &kPriorityBlock : TypeState(d));
}

// Skips the stream dependency and weight without reporting them. The bytes must still be counted
// so that the next state starts at the right place.
zyl_h2err StatePriorityBlock(Decoder* d, zyl_byte_cursor* input) {
  zyl_byte_cursor_advance(input, 5);
  d->frame_in_progress.payload_len -= 5;
  return s_decoder_switch_state(d, TypeState(d));
}

// The common end of the DATA, HEADERS, PUSH_PROMISE and CONTINUATION states. It is entered for
// unpadded frames too: with padding_len 0 it consumes nothing and resets at once, even on empty
// input. Padding split over several calls is skipped piece by piece.
zyl_h2err StatePadding(Decoder* d, zyl_byte_cursor* input) {
  auto& f = d->frame_in_progress;
  const size_t n = f.padding_len < input->len ? f.padding_len : input->len;
  zyl_byte_cursor_advance(input, n);
  f.padding_len = static_cast<uint8_t>(f.padding_len - n);
  if (f.padding_len == 0) {
    return s_decoder_reset_state(d);
  }
  return ZYL_H2ERR_SUCCESS;
}

// StatePriorityBlock has already taken the 5 bytes, so all that remains is the check in
// s_decoder_reset_state that nothing follows them.
zyl_h2err StateFramePriority(Decoder* d, zyl_byte_cursor* /*input*/) { return s_decoder_reset_state(d); }

zyl_h2err StateFrameUnknown(Decoder* d, zyl_byte_cursor* input) {
  auto& f = d->frame_in_progress;
  const size_t n = f.payload_len < input->len ? f.payload_len : input->len;
  zyl_byte_cursor_advance(input, n);
  f.payload_len -= static_cast<uint32_t>(n);
  if (f.payload_len == 0) {
    return s_decoder_reset_state(d);
  }
  return ZYL_H2ERR_SUCCESS;
}

// Passes body bytes on as they arrive, without buffering, so one frame can give several on_data_i
// calls. Each body cursor points into the input and holds only for the duration of the callback.
// An empty frame skips on_data_i but still gets on_data_end.
zyl_h2err StateFrameData(Decoder* d, zyl_byte_cursor* input) {
  auto& f = d->frame_in_progress;
  const size_t n = f.payload_len < input->len ? f.payload_len : input->len;
  zyl_byte_cursor body = zyl_byte_cursor_advance(input, n);
  f.payload_len -= static_cast<uint32_t>(n);
  if (body.len > 0) {
    DECODER_CALL_VTABLE_ARGS(d, on_data_i, f.stream_id, body);
  }
  if (f.payload_len > 0) {
    return ZYL_H2ERR_SUCCESS;
  }
  DECODER_CALL_VTABLE_ARGS(d, on_data_end, f.stream_id);
  if (f.end_stream) {
    DECODER_CALL_VTABLE_ARGS(d, on_end_stream, f.stream_id);
  }
  return s_decoder_switch_state(d, &kPadding);
}

// Resets the per-block fields except the pseudo-header strings and the cookie buffer, which
// StateHeaderBlockLoop empties when the previous block ends. For PUSH_PROMISE the stream recorded
// is the one that carried the frame, not the promised one.
void StartHeaderBlock(Decoder* d, bool push_promise, bool ends_stream) {
  auto& h = d->header_block_in_progress;
  h.stream_id = d->frame_in_progress.stream_id;
  h.is_push_promise = push_promise;
  h.ends_stream = ends_stream;
  h.block_type = ZYL_HTTP_HEADER_BLOCK_MAIN;
  h.pseudoheaders_done = false;
  h.malformed = false;
  h.cookie_compression = ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE;
  h.total_size = 0;
}

zyl_h2err StateFrameHeaders(Decoder* d, zyl_byte_cursor* /*input*/) {
  // END_STREAM is copied into the block because it appears on the HEADERS frame, while the block
  // may end in a later CONTINUATION whose own frame fields lack it.
  StartHeaderBlock(d, false, d->frame_in_progress.end_stream);
  DECODER_CALL_VTABLE_ARGS(d, on_headers_begin, d->frame_in_progress.stream_id);
  return s_decoder_switch_state(d, &kHeaderBlockLoop);
}

zyl_h2err StateFramePushPromise(Decoder* d, zyl_byte_cursor* input) {
  if (!d->settings.enable_push) {
    DECODER_LOG(ERROR, d, "PUSH_PROMISE is invalid, the seting for enable push is 0");
    return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  uint32_t promised = 0;
  zyl_byte_cursor_read_be32(input, &promised);
  promised &= ZYL_H2_STREAM_ID_MAX;
  d->frame_in_progress.payload_len -= 4;
  // Pushed streams are opened by the server and so have even, non-zero IDs: 2 is accepted, 0 and 3
  // are not.
  if (promised == 0 || (promised % 2) == 1) {
    DECODER_LOGF(ERROR, d, "PUSH_PROMISE is promising invalid stream ID %u", promised);
    return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  if (d->is_server) {
    DECODER_LOG(ERROR, d, "Server cannot receive PUSH_PROMISE frames");
    return Fail(ZYL_HTTP2_ERR_PROTOCOL_ERROR);
  }
  StartHeaderBlock(d, true, false);
  DECODER_CALL_VTABLE_ARGS(d, on_push_promise_begin, d->frame_in_progress.stream_id, promised);
  return s_decoder_switch_state(d, &kHeaderBlockLoop);
}

// Leaves the header-block fields as they are, so decoding goes on where the previous fragment
// stopped, even in the middle of an entry.
zyl_h2err StateFrameContinuation(Decoder* d, zyl_byte_cursor* /*input*/) {
  return s_decoder_switch_state(d, &kHeaderBlockLoop);
}

zyl_h2err DeliverHeader(Decoder* d, const zyl_http_header* header, zyl_http_header_name name) {
  auto& h = d->header_block_in_progress;
  if (h.is_push_promise) {
    DECODER_CALL_VTABLE_ARGS(d, on_push_promise_i, h.stream_id, header, name);
  } else {
    DECODER_CALL_VTABLE_ARGS(d, on_headers_i, h.stream_id, header, name, h.block_type);
  }
  return ZYL_H2ERR_SUCCESS;
}

void Malformed(Decoder* d) { d->header_block_in_progress.malformed = true; }

// Works out the block type from the stored pseudo-headers and then delivers them. Any request
// pseudo-header makes it a main block; :status makes it informational or main; none at all makes
// it trailing. It runs once per block, and a block found malformed here returns success with
// nothing delivered.
zyl_h2err s_flush_pseudoheaders(Decoder* d) {
  auto& h = d->header_block_in_progress;
  h.pseudoheaders_done = true;
  const bool has_request = h.pseudoheader_values[kMethod] || h.pseudoheader_values[kScheme] ||
                           h.pseudoheader_values[kAuthority] || h.pseudoheader_values[kPath];
  if (!has_request) {
    if (h.is_push_promise) {
      DECODER_LOG(ERROR, d, "PUSH_PROMISE is missing :method");
      Malformed(d);
      return ZYL_H2ERR_SUCCESS;
    }
    if (h.pseudoheader_values[kStatus] != nullptr) {
      zyl_byte_cursor status = zyl_byte_cursor_from_string(h.pseudoheader_values[kStatus]);
      uint64_t code = 0;
      // The length is tested as well as the number, so that values such as 0200 or 99 fail
      // although they parse.
      if (status.len != 3 || zyl_strutil_read_unsigned_num(status, &code)) {
        DECODER_LOG(ERROR, d, ":status header has invalid value");
        DECODER_LOGF(DEBUG, d, "Bad :status value is '%.*s'", static_cast<int>(status.len),
                     reinterpret_cast<const char*>(status.ptr));
        Malformed(d);
        return ZYL_H2ERR_SUCCESS;
      }
      // A 1xx response is always followed by a final one, so it cannot end the stream: 103 with
      // END_STREAM makes the block malformed, while 200 with END_STREAM is an ordinary response
      // without a body.
      if (code >= 100 && code < 200) {
        h.block_type = ZYL_HTTP_HEADER_BLOCK_INFORMATIONAL;
        if (h.ends_stream) {
          DECODER_LOG(ERROR, d, "Informational (1xx) response cannot END_STREAM");
          Malformed(d);
          return ZYL_H2ERR_SUCCESS;
        }
      } else {
        h.block_type = ZYL_HTTP_HEADER_BLOCK_MAIN;
      }
    } else if (h.ends_stream) {
      h.block_type = ZYL_HTTP_HEADER_BLOCK_TRAILING;
    } else {
      // Trailers close the message, so a block without pseudo-headers and without END_STREAM
      // cannot be valid. The type is still set, because on_headers_end reports it.
      h.block_type = ZYL_HTTP_HEADER_BLOCK_TRAILING;
      DECODER_LOG(ERROR, d, "HEADERS appear to be trailer, but lack END_STREAM");
      Malformed(d);
      return ZYL_H2ERR_SUCCESS;
    }
  } else {
    h.block_type = ZYL_HTTP_HEADER_BLOCK_MAIN;
  }
  // Delivers in PseudoHeader order whatever the order of arrival. The strings stay owned by the
  // block and are destroyed when it ends.
  for (int i = 0; i < kPseudoCount; ++i) {
    if (h.pseudoheader_values[i] == nullptr) {
      continue;
    }
    zyl_http_header header = {s_pseudoheader_name_to_cursor(i), zyl_byte_cursor_from_string(h.pseudoheader_values[i]),
                              h.pseudoheader_compression[i]};
    zyl_h2err err = DeliverHeader(d, &header, s_pseudoheader_to_header_name(i));
    if (zyl_h2err_failed(err)) {
      return err;
    }
  }
  return ZYL_H2ERR_SUCCESS;
}

// Trace logs may be shared, so credentials in header values are masked.
bool IsSecretHeader(zyl_byte_cursor name) {
  static const char* const kSecret[] = {"authorization",        "proxy-authorization",
                                        "cookie",               "set-cookie",
                                        "x-vrz-security-token", "x-zyl-nodex-metadata-token",
                                        "x-zyl-nodex-metadata-token-ttl-seconds"};
  for (const char* secret : kSecret) {
    if (zyl_array_eq_c_str_ignore_case(name.ptr, name.len, secret)) {
      return true;
    }
  }
  return false;
}

// Logs a field with its secret parts masked. A listed name has its whole value replaced by 5
// asterisks, which is why the precision is 5. For :path only the query is hidden, so /a?b=c is
// logged as /a?*****.
void TraceHeader(Decoder* d, const zyl_http_header* header) {
  const bool secret = IsSecretHeader(header->name);
  size_t value_len = header->value.len;
  const char* suffix = "";
  if (zyl_byte_cursor_eq_c_str(&header->name, ":path")) {
    // The query may carry presigned credentials.
    size_t n = 0;
    while (n < value_len && header->value.ptr[n] != '?') ++n;
    if (n < value_len) suffix = "?*****";
    value_len = n;
  }
  DECODER_LOGF(TRACE, d, "Decoded header field: \"%.*s: %.*s%s\"", static_cast<int>(header->name.len),
               reinterpret_cast<const char*>(header->name.ptr), secret ? 5 : static_cast<int>(value_len),
               secret ? "*****" : reinterpret_cast<const char*>(header->value.ptr), suffix);
}

// Checks one decoded field, then stores, merges or delivers it. Broken header rules mark the block
// malformed and return success, so that decoding continues; an error is returned only when memory
// runs out or a callback fails.
zyl_h2err ProcessHeaderField(Decoder* d, const zyl_http_header* header) {
  auto& h = d->header_block_in_progress;
  if (header->name.len == 0) {
    DECODER_LOG(ERROR, d, "Header name is blank");
    Malformed(d);
    return ZYL_H2ERR_SUCCESS;
  }
  const zyl_http_header_name name = zyl_http_lowercase_str_to_header_name(header->name);
  if (header->name.ptr[0] == ':') {
    const int len = static_cast<int>(header->name.len);
    const char* text = reinterpret_cast<const char*>(header->name.ptr);
    // The flag is set by the first regular field, so a pseudo-header after it is out of order. It
    // also keeps late values from being stored after the flush.
    if (h.pseudoheaders_done) {
      DECODER_LOG(ERROR, d, "Pseudo-headers must appear before regular fields.");
      DECODER_LOGF(DEBUG, d, "Misplaced pseudo-header is '%.*s'", len, text);
      Malformed(d);
      return ZYL_H2ERR_SUCCESS;
    }
    int which = -1;
    for (int i = 0; i < kPseudoCount; ++i) {
      if (zyl_byte_cursor_eq_c_str(&header->name, kPseudoNames[i])) which = i;
    }
    if (which < 0) {
      DECODER_LOG(ERROR, d, "Unrecognized pseudo-header");
      DECODER_LOGF(DEBUG, d, "Unrecognized pseudo-header is '%.*s'", len, text);
      Malformed(d);
      return ZYL_H2ERR_SUCCESS;
    }
    const bool request_side = d->is_server || h.is_push_promise;
    // Requests may not hold :status, and responses may hold nothing else. A server that gets
    // :status compares true with true and rejects it; a client that gets :path in HEADERS compares
    // false with false and rejects it too. A PUSH_PROMISE carries a request, so it counts as the
    // request side on a client.
    if ((which == kStatus) == request_side) {
      DECODER_LOGF(ERROR, d, "'%.*s' pseudo-header cannot be in %s header-block to %s", len, text,
                   h.is_push_promise ? "PUSH_PROMISE" : "HEADERS", d->is_server ? "server" : "client");
      Malformed(d);
      return ZYL_H2ERR_SUCCESS;
    }
    if (h.pseudoheader_values[which] != nullptr) {
      DECODER_LOGF(ERROR, d, "'%.*s' pseudo-header occurred multiple times", len, text);
      Malformed(d);
      return ZYL_H2ERR_SUCCESS;
    }
    h.pseudoheader_values[which] = zyl_string_new_from_cursor(d->alloc, &header->value);
    if (h.pseudoheader_values[which] == nullptr) {
      return zyl_h2err_from_last_error();
    }
    h.pseudoheader_compression[which] = header->compression;
    return ZYL_H2ERR_SUCCESS;
  }
  // The first regular field proves that the pseudo-headers are complete. They must be delivered
  // before it, and the block type that DeliverHeader passes on is settled only by this call.
  if (!h.pseudoheaders_done) {
    zyl_h2err err = s_flush_pseudoheaders(d);
    if (zyl_h2err_failed(err) || h.malformed) {
      return err;
    }
  }
  // Only unrecognized names need the token check, as a recognized one has already matched a known
  // lowercase name.
  if (name == ZYL_HTTP_HEADER_UNKNOWN && !zyl_strutil_is_lowercase_http_token(header->name)) {
    DECODER_LOG(ERROR, d, "Header name contains invalid characters");
    DECODER_LOGF(DEBUG, d, "Bad header name is '%.*s'", static_cast<int>(header->name.len),
                 reinterpret_cast<const char*>(header->name.ptr));
    Malformed(d);
    return ZYL_H2ERR_SUCCESS;
  }
  // HTTP/2 lets a sender split cookies over several fields to compress better. They are joined
  // here, so a=1 and b=2 become "a=1; b=2", and delivered as one field at the end of the block.
  if (name == ZYL_HTTP_HEADER_COOKIE) {
    static const zyl_byte_cursor kSep = zyl_byte_cursor_from_c_str("; ");
    if ((h.cookies.len > 0 && zyl_byte_buf_append_dynamic(&h.cookies, &kSep)) ||
        zyl_byte_buf_append_dynamic(&h.cookies, &header->value)) {
      return zyl_h2err_from_last_error();
    }
    // The joined field takes the greatest compression value of its parts, so a stricter setting on
    // one cookie covers them all.
    if (header->compression > h.cookie_compression) h.cookie_compression = header->compression;
    return ZYL_H2ERR_SUCCESS;
  }
  return DeliverHeader(d, header, name);
}

// Runs between entries and needs no input. It goes to the next entry while payload remains, waits
// for a CONTINUATION if the block is unfinished, or else closes the block: pending pseudo-headers,
// the joined cookie, the end callback, then on_end_stream.
zyl_h2err StateHeaderBlockLoop(Decoder* d, zyl_byte_cursor* /*input*/) {
  auto& f = d->frame_in_progress;
  auto& h = d->header_block_in_progress;
  if (f.payload_len > 0) {
    DECODER_LOGF(TRACE, d, "Decoding header-block entry, %u bytes remaining in payload", f.payload_len);
    return s_decoder_switch_state(d, &kHeaderBlockEntry);
  }
  if (!f.end_headers) {
    DECODER_LOG(TRACE, d, "Done decoding header-block fragment, expecting CONTINUATION frames");
    // The stream ID of the block stays set, which makes StatePrefix insist on a CONTINUATION as
    // the next frame.
    return s_decoder_switch_state(d, &kPadding);
  }
  // Reached when the block had no regular field, such as a response with only :status, or was
  // empty. Without this the pseudo-headers would be lost and the block type would stay at its
  // default.
  if (!h.malformed && !h.pseudoheaders_done) {
    zyl_h2err err = s_flush_pseudoheaders(d);
    if (zyl_h2err_failed(err)) return err;
  }
  if (!h.malformed && h.cookies.len > 0) {
    zyl_http_header cookie = {zyl_byte_cursor_from_c_str("cookie"), zyl_byte_cursor_from_buf(&h.cookies),
                              h.cookie_compression};
    zyl_h2err err = DeliverHeader(d, &cookie, ZYL_HTTP_HEADER_COOKIE);
    if (zyl_h2err_failed(err)) return err;
  }
  DECODER_LOGF(TRACE, d, "Done decoding header-block, malformed=%d", h.malformed ? 1 : 0);
  if (h.is_push_promise) {
    DECODER_CALL_VTABLE_ARGS(d, on_push_promise_end, h.stream_id, h.malformed);
  } else {
    DECODER_CALL_VTABLE_ARGS(d, on_headers_end, h.stream_id, h.malformed, h.block_type);
  }
  if (h.ends_stream) {
    DECODER_CALL_VTABLE_ARGS(d, on_end_stream, h.stream_id);
  }
  for (auto& value : h.pseudoheader_values) {
    zyl_string_destroy(value);
    value = nullptr;
  }
  // Closes the block, so that other frames are accepted again. This comes after the callbacks,
  // which still need the stream ID. Setting the cookie length to 0 keeps the buffer's memory for
  // the next block.
  h.stream_id = 0;
  h.cookies.len = 0;
  h.total_size = 0;
  return s_decoder_switch_state(d, &kPadding);
}

zyl_h2err EnhanceYourCalm(Decoder* d) {
  DECODER_LOGF(ERROR, d, "Header block exceeds the limit of %u bytes", d->settings.max_header_list_size);
  return Fail(ZYL_HTTP2_ERR_ENHANCE_YOUR_CALM);
}

// Decodes at most one HPACK entry per run. Entries are decoded even when the block is malformed,
// because each one may change the dynamic table, and skipping one would garble later blocks on the
// connection.
zyl_h2err StateHeaderBlockEntry(Decoder* d, zyl_byte_cursor* input) {
  auto& f = d->frame_in_progress;
  auto& h = d->header_block_in_progress;
  // Limits the decoder to this frame's payload, as the input may go on with padding or with the
  // next frame.
  const size_t limit = f.payload_len < input->len ? f.payload_len : input->len;
  zyl_byte_cursor fragment = zyl_byte_cursor_from_array(input->ptr, limit);
  const size_t before = fragment.len;
  // A literal may not announce more than what is left of the block's budget.
  const uint64_t budget = d->settings.max_header_list_size > h.total_size ? d->settings.max_header_list_size - h.total_size : 0;
  // The budget is what the block has left: with a limit of 100 and 70 already counted, a literal
  // may be at most 30 bytes long. This stops a huge string before it is buffered, not after. A
  // budget of 0 is passed as 1, so the field is always given a positive limit.
  d->hpack->max_string_length = budget > 0 ? budget : 1;
  d->hpack->string_length_exceeded = false;
  zyl_hpack_decode_result result;
  const int rc = zyl_hpack_decode(d->hpack, &fragment, &result);
  const size_t consumed = before - fragment.len;
  zyl_byte_cursor_advance(input, consumed);
  f.payload_len -= static_cast<uint32_t>(consumed);
  if (rc) {
    if (d->hpack->string_length_exceeded) {
      return EnhanceYourCalm(d);
    }
    DECODER_LOGF(ERROR, d, "Error decoding header-block fragment: %s", zyl_error_name(zyl_last_error()));
    // Kept apart from the compression error because running out of memory is a local failure and
    // says nothing about the peer's data.
    if (zyl_last_error() == ZYL_ERROR_OOM) {
      return zyl_h2err_from_zyl_code(ZYL_ERROR_OOM);
    }
    return Fail(ZYL_HTTP2_ERR_COMPRESSION_ERROR);
  }
  // The HPACK context keeps the partial entry. If this frame has more payload, the state stays as
  // it is and resumes with the next input. If the payload is used up, the entry can only go on in
  // a CONTINUATION, so END_HEADERS here means that the block was cut short.
  if (result.type == ZYL_HPACK_DECODE_T_ONGOING) {
    if (f.payload_len > 0) {
      DECODER_LOG(TRACE, d, "Header-block entry partially decoded, waiting for more data.");
      return ZYL_H2ERR_SUCCESS;
    }
    if (f.end_headers) {
      DECODER_LOG(ERROR, d, "Compression error: incomplete entry at end of header-block");
      return Fail(ZYL_HTTP2_ERR_COMPRESSION_ERROR);
    }
    DECODER_LOG(TRACE, d, "Header-block entry partially decoded, resumes in CONTINUATION frame");
    return s_decoder_switch_state(d, &kHeaderBlockLoop);
  }
  if (result.type == ZYL_HPACK_DECODE_T_HEADER_FIELD) {
    const zyl_http_header* header = &result.data.header_field;
    // Counts the decoded size, 32 bytes of overhead per field included: a 10-byte name with a
    // 20-byte value adds 62. The string limit above cannot replace this check, since an indexed
    // entry of a byte or so can expand into a large field. Fields of malformed blocks count as
    // well.
    h.total_size += zyl_hpack_get_header_size(header);
    if (h.total_size > d->settings.max_header_list_size) {
      return EnhanceYourCalm(d);
    }
    TraceHeader(d, header);
    if (!h.malformed) {
      zyl_h2err err = ProcessHeaderField(d, header);
      if (zyl_h2err_failed(err)) return err;
    }
  }
  return s_decoder_switch_state(d, &kHeaderBlockLoop);
}

// An acknowledgement must be empty and finishes at once. Otherwise the length must be a multiple
// of 6, the size of one setting, so the loop that follows ends exactly at 0.
zyl_h2err StateFrameSettingsBegin(Decoder* d, zyl_byte_cursor* /*input*/) {
  auto& f = d->frame_in_progress;
  if (f.ack) {
    if (f.payload_len != 0) {
      DECODER_LOGF(ERROR, d, "SETTINGS ACK frame received, but it has non-0 payload length %u", f.payload_len);
      return Fail(ZYL_HTTP2_ERR_FRAME_SIZE_ERROR);
    }
    DECODER_CALL_VTABLE(d, on_settings_ack);
    return s_decoder_reset_state(d);
  }
  if (f.payload_len % 6 != 0) {
    DECODER_LOGF(ERROR, d, "Settings frame payload length is %u, but it must be divisible by %u", f.payload_len, 6u);
    return Fail(ZYL_HTTP2_ERR_FRAME_SIZE_ERROR);
  }
  return s_decoder_switch_state(d, &kFrameSettingsLoop);
}

// Collects the whole frame before calling on_settings once, so the receiver gets all values
// together and in the order sent, repeats included. An empty frame gives a call with a count of 0.
zyl_h2err StateFrameSettingsLoop(Decoder* d, zyl_byte_cursor* /*input*/) {
  if (d->frame_in_progress.payload_len > 0) {
    return s_decoder_switch_state(d, &kFrameSettingsI);
  }
  const size_t count = zyl_array_list_length(&d->settings_buffer_list);
  DECODER_CALL_VTABLE_ARGS(d, on_settings, static_cast<const zyl_http2_setting*>(d->settings_buffer_list.data), count);
  zyl_array_list_clear(&d->settings_buffer_list);
  return s_decoder_reset_state(d);
}

zyl_h2err StateFrameSettingsI(Decoder* d, zyl_byte_cursor* input) {
  uint16_t id = 0;
  uint32_t value = 0;
  zyl_byte_cursor_read_be16(input, &id);
  zyl_byte_cursor_read_be32(input, &value);
  d->frame_in_progress.payload_len -= 6;
  // Unknown identifiers are skipped, as HTTP/2 requires. The range test also guards the index into
  // zyl_h2_settings_bounds.
  if (id >= ZYL_HTTP2_SETTINGS_BEGIN_RANGE && id < ZYL_HTTP2_SETTINGS_END_RANGE) {
    if (value < zyl_h2_settings_bounds[id][0] || value > zyl_h2_settings_bounds[id][1]) {
      DECODER_LOGF(ERROR, d, "A value of SETTING frame is invalid, id: %u, value: %u", id, value);
      // HTTP/2 assigns a bad initial window size its own error code; other values out of bounds
      // are protocol errors.
      return Fail(id == ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE ? ZYL_HTTP2_ERR_FLOW_CONTROL_ERROR
                                                               : ZYL_HTTP2_ERR_PROTOCOL_ERROR);
    }
    zyl_http2_setting setting = {static_cast<zyl_http2_settings_id>(id), value};
    if (zyl_array_list_push_back(&d->settings_buffer_list, &setting)) {
      DECODER_LOGF(ERROR, d, "Writing setting to buffer failed, %s", zyl_error_name(zyl_last_error()));
      return zyl_h2err_from_last_error();
    }
  }
  return s_decoder_switch_state(d, &kFrameSettingsLoop);
}

zyl_h2err StateFrameRstStream(Decoder* d, zyl_byte_cursor* input) {
  uint32_t code = 0;
  zyl_byte_cursor_read_be32(input, &code);
  d->frame_in_progress.payload_len -= 4;
  DECODER_CALL_VTABLE_ARGS(d, on_rst_stream, d->frame_in_progress.stream_id, code);
  return s_decoder_reset_state(d);
}

zyl_h2err StateFramePing(Decoder* d, zyl_byte_cursor* input) {
  // A local copy, so the pointer given to the callback is valid only until it returns.
  uint8_t data[8];
  zyl_byte_cursor_read(input, data, 8);
  d->frame_in_progress.payload_len -= 8;
  if (d->frame_in_progress.ack) {
    DECODER_CALL_VTABLE_ARGS(d, on_ping_ack, data);
  } else {
    DECODER_CALL_VTABLE_ARGS(d, on_ping, data);
  }
  return s_decoder_reset_state(d);
}

zyl_h2err StateFrameWindowUpdate(Decoder* d, zyl_byte_cursor* input) {
  uint32_t increment = 0;
  zyl_byte_cursor_read_be32(input, &increment);
  // Removes the reserved top bit, as is done for stream IDs.
  increment &= ZYL_H2_WINDOW_UPDATE_MAX;
  d->frame_in_progress.payload_len -= 4;
  DECODER_CALL_VTABLE_ARGS(d, on_window_update, d->frame_in_progress.stream_id, increment);
  return s_decoder_reset_state(d);
}

// Reads the fixed 8 bytes and sizes the debug buffer to the rest of the payload, so the next
// state's writes fit exactly. StatePrefix has already held that length to max_frame_size.
zyl_h2err StateFrameGoaway(Decoder* d, zyl_byte_cursor* input) {
  auto& g = d->goaway_in_progress;
  zyl_byte_cursor_read_be32(input, &g.last_stream);
  g.last_stream &= ZYL_H2_STREAM_ID_MAX;
  zyl_byte_cursor_read_be32(input, &g.error_code);
  d->frame_in_progress.payload_len -= 8;
  zyl_byte_buf_clean_up(&g.debug_data);
  if (zyl_byte_buf_init(&g.debug_data, d->alloc, d->frame_in_progress.payload_len)) {
    return zyl_h2err_from_last_error();
  }
  return s_decoder_switch_state(d, &kFrameGoawayDebugData);
}

// Gathers the debug data over as many calls as it takes, then reports the frame once. With no
// debug data it completes on its first run with an empty cursor. The buffer is released after
// on_goaway, so a callback that wants the data later must copy it.
zyl_h2err StateFrameGoawayDebugData(Decoder* d, zyl_byte_cursor* input) {
  auto& f = d->frame_in_progress;
  auto& g = d->goaway_in_progress;
  const size_t n = f.payload_len < input->len ? f.payload_len : input->len;
  zyl_byte_cursor piece = zyl_byte_cursor_advance(input, n);
  zyl_byte_buf_write_from_whole_cursor(&g.debug_data, piece);
  f.payload_len -= static_cast<uint32_t>(n);
  if (f.payload_len > 0) {
    return ZYL_H2ERR_SUCCESS;
  }
  zyl_byte_cursor debug = zyl_byte_cursor_from_buf(&g.debug_data);
  DECODER_CALL_VTABLE_ARGS(d, on_goaway, g.last_stream, g.error_code, debug);
  zyl_byte_buf_clean_up(&g.debug_data);
  return s_decoder_reset_state(d);
}

}  // namespace

struct zyl_h2_decoder* zyl_h2_decoder_new(struct zyl_h2_decoder_params* params) {
  // One zeroed block holds the decoder and, behind it, the scratch bytes, so a single release
  // frees both. The zeroing also gives every field a defined value if a later step fails and
  // zyl_h2_decoder_destroy runs on a half-built decoder.
  auto* d = static_cast<Decoder*>(zyl_mem_calloc(params->alloc, 1, sizeof(Decoder) + kScratchSize));
  if (d == nullptr) {
    return nullptr;
  }
  d->alloc = params->alloc;
  d->vtable = params->vtable;
  d->userdata = params->userdata;
  d->logging_id = params->logging_id;
  d->is_server = params->is_server;
  d->connection_preface_complete = params->skip_connection_preface;
  d->scratch = zyl_byte_buf_from_empty_array(reinterpret_cast<uint8_t*>(d) + sizeof(Decoder), kScratchSize);
  // Only a server waits for the client's preface string. A client starts at the frame prefix,
  // where the rule that SETTINGS comes first still holds unless the preface is skipped.
  d->state = (d->is_server && !params->skip_connection_preface) ? &kConnectionPrefaceString : &kPrefix;
  d->connection_preface_cursor = zyl_h2_connection_preface_client_string;
  d->settings.enable_push = true;
  d->settings.max_frame_size = zyl_h2_settings_initial[ZYL_HTTP2_SETTINGS_MAX_FRAME_SIZE];
  d->settings.max_header_list_size = ZYL_H2_DEFAULT_MAX_HEADER_LIST_SIZE;
  d->hpack = zyl_hpack_context_new(params->alloc, ZYL_LS_HTTP_DECODER, d);
  if (d->hpack == nullptr ||
      zyl_byte_buf_init(&d->header_block_in_progress.cookies, params->alloc, kCookiesInitialSize) ||
      zyl_array_list_init_dynamic(&d->settings_buffer_list, params->alloc, 0, sizeof(zyl_http2_setting))) {
    zyl_h2_decoder_destroy(d);
    return nullptr;
  }
  return d;
}

void zyl_h2_decoder_destroy(struct zyl_h2_decoder* decoder) {
  if (decoder == nullptr) {
    return;
  }
  zyl_array_list_clean_up(&decoder->settings_buffer_list);
  zyl_hpack_context_destroy(decoder->hpack);
  for (auto& value : decoder->header_block_in_progress.pseudoheader_values) {
    zyl_string_destroy(value);
  }
  zyl_byte_buf_clean_up(&decoder->header_block_in_progress.cookies);
  zyl_byte_buf_clean_up(&decoder->goaway_in_progress.debug_data);
  zyl_mem_release(decoder->alloc, decoder);
}

// Runs states until one needs more input. On success all of data has been consumed, with any
// incomplete piece kept in the decoder. After an error the decoder must not be used to decode
// again: the assertion ends the process.
struct zyl_h2err zyl_h2_decode(struct zyl_h2_decoder* decoder, struct zyl_byte_cursor* data) {
  auto* d = static_cast<Decoder*>(decoder);
  ZYL_FATAL_ASSERT(!d->has_errored);
  do {
    d->state_changed = false;
    const uint32_t required = d->state->bytes_required;
    zyl_h2err err = ZYL_H2ERR_SUCCESS;
    // The direct path, used when enough bytes lie together in the input. It is barred once scratch
    // holds something, because the earlier bytes of the same field are there.
    if (d->scratch.len == 0 && data->len >= required) {
      DECODER_LOGF(TRACE, d, "Running state '%s' with %zu bytes available", d->state->name, data->len);
      err = d->state->fn(d, data);
    } else {
      // Takes only what completes the field. If a prefix arrives as 4 bytes and then 20, the first
      // call stores 4, and the second adds 5, runs the state from scratch and leaves 15 in data
      // for the payload.
      size_t want = required - d->scratch.len;
      if (want > data->len) want = data->len;
      zyl_byte_cursor piece = zyl_byte_cursor_advance(data, want);
      zyl_byte_buf_write_from_whole_cursor(&d->scratch, piece);
      if (d->scratch.len == required) {
        DECODER_LOGF(TRACE, d, "Running state '%s' (using scratch)", d->state->name);
        zyl_byte_cursor scratch = zyl_byte_cursor_from_buf(&d->scratch);
        err = d->state->fn(d, &scratch);
      } else {
        DECODER_LOGF(TRACE, d, "State '%s' requires %u bytes, but only %zu available, trying again later",
                     d->state->name, required, d->scratch.len);
      }
    }
    if (zyl_h2err_failed(err)) {
      d->has_errored = true;
      return err;
    }
  } while (d->state_changed);
  return ZYL_H2ERR_SUCCESS;
}

void zyl_h2_decoder_set_setting_header_table_size(struct zyl_h2_decoder* decoder, uint32_t data) {
  zyl_hpack_set_protocol_max_size_setting(decoder->hpack, data);
}

void zyl_h2_decoder_set_setting_enable_push(struct zyl_h2_decoder* decoder, uint32_t data) {
  decoder->settings.enable_push = data != 0;
}

// Takes effect at the next frame prefix, as the size is checked only there.
void zyl_h2_decoder_set_setting_max_frame_size(struct zyl_h2_decoder* decoder, uint32_t data) {
  decoder->settings.max_frame_size = data;
}

// Read for each header entry, so a change in the middle of a block applies to the rest of it,
// measured against the size already counted.
void zyl_h2_decoder_set_setting_max_header_list_size(struct zyl_h2_decoder* decoder, uint32_t data) {
  decoder->settings.max_header_list_size = data;
}

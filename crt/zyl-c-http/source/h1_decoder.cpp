// The HTTP/1.1 decoder.
#include "zyl/http/private/h1_decoder.h"

#include "zyl/common/allocator.h"
#include "zyl/common/common.h"
#include "zyl/http/private/strutil.h"

namespace {

// Incremental HTTP/1.1 parser: zyl_h1_decode consumes input of any size and reports start lines,
// headers, body pieces and the end of the message through the vtable callbacks. Two nested states
// drive it: the run state picks the reader for the next bytes and, while lines are read, the line
// state picks the parser for the next line. EndOfHeaders decides from the framing fields gathered
// on the way how the body is delimited, or that there is none. Per-message state lives until
// Reset, which runs after on_done, so the getters still describe the message inside the callbacks.
// Flags about the request, set from outside, are cleared there too and must be set again for each
// response.
constexpr zyl_log_subject_t kSubject = ZYL_LS_HTTP_STREAM;

// Chosen by the line handlers and read by the loop in zyl_h1_decode. The three body states take
// raw bytes without looking for line ends.
enum class RunState { kGetLine, kUnchunkedBody, kChunk, kBodyUntilClose };
// Meaningful only while the run state is kGetLine. A chunked body alternates between both enums:
// kChunkSize line, kChunk bytes, kChunkTerminator line, then kChunkSize again.
enum class LineState { kRequest, kResponse, kHeader, kChunkSize, kChunkTerminator };

}  // namespace

// Holds the settings fixed at creation together with the state of the message being parsed. A new
// per-message field also has to be cleared in Reset, or its value leaks into the next message on
// the connection.
struct zyl_h1_decoder {
  zyl_allocator* alloc;
  // Carries the beginning of a line whose CRLF has not arrived yet from one decode call to the
  // next. It stays empty while lines arrive whole.
  zyl_byte_buf scratch_space;
  RunState run_state;
  LineState line_state;
  // Bitwise OR of the ZYL_HTTP_TRANSFER_ENCODING_ flags seen so far; 0 means no coding was listed.
  int transfer_encoding;
  uint64_t content_processed;
  uint64_t content_length;
  uint64_t chunk_processed;
  uint64_t chunk_size;
  // Set after the zero-size chunk, so that the next blank line ends the message instead of
  // starting the body again.
  bool doing_trailers;
  bool is_done;
  bool body_headers_ignored_by_request;  // HEAD, from the connection
  bool body_headers_ignored_by_status;   // 304
  // Set for 1xx and 204. Unlike the two ignored flags, which let body headers pass without a body
  // following, this one makes a transfer-encoding or a non-zero content-length a protocol error.
  bool body_headers_forbidden;
  // Tells "Content-Length: 0" from no header at all, as content_length is 0 in both cases. A
  // response with the first ends at once, while one with neither length nor chunked coding may run
  // until the connection closes.
  bool has_content_length;
  bool response_to_connect;  // from the connection
  int status_code;
  zyl_http_header_block header_block;
  // Counts two bytes of CRLF per line and starts again from 0 for the trailers.
  size_t head_bytes;  // of the start line and header lines so far
  const void* logging_id;
  zyl_h1_decoder_vtable vtable;
  bool is_decoding_requests;
  // Handed back to each callback; the decoder does not free it.
  void* user_data;
  size_t max_line_size;
  size_t max_head_size;
};

namespace {

// The "%.*s" format takes its precision as an int, and cursors carry a length instead of a
// terminating zero, so the log calls need this cast.
inline int Len(zyl_byte_cursor c) { return static_cast<int>(c.len); }
inline const char* Str(zyl_byte_cursor c) { return reinterpret_cast<const char*>(c.ptr); }

int ProtocolError() { return zyl_raise_error(ZYL_ERROR_HTTP_PROTOCOL_ERROR); }

// Prepares for the next message on the same connection. The scratch buffer keeps its memory and
// loses only its contents; the limits, vtable, user data and logging id stay.
void Reset(zyl_h1_decoder* d) {
  d->scratch_space.len = 0;
  d->run_state = RunState::kGetLine;
  d->line_state = d->is_decoding_requests ? LineState::kRequest : LineState::kResponse;
  d->transfer_encoding = 0;
  d->content_processed = 0;
  d->content_length = 0;
  d->chunk_processed = 0;
  d->chunk_size = 0;
  d->doing_trailers = false;
  d->is_done = false;
  d->body_headers_ignored_by_request = false;
  d->body_headers_ignored_by_status = false;
  d->body_headers_forbidden = false;
  d->has_content_length = false;
  d->response_to_connect = false;
  d->status_code = 0;
  d->header_block = ZYL_HTTP_HEADER_BLOCK_MAIN;
  d->head_bytes = 0;
}

// True for messages whose headers may describe a body that is not sent. The two causes are
// separate fields, so a status other than 304 does not wipe out what the connection said about the
// request.
bool BodyIgnored(const zyl_h1_decoder* d) { return d->body_headers_ignored_by_request || d->body_headers_ignored_by_status; }

// Setting is_done stops the loop in zyl_h1_decode, so bytes after this message stay in the input.
// The reset is left to the callers further up, which lets on_done still query the message.
int MarkDone(zyl_h1_decoder* d) {
  d->is_done = true;
  return d->vtable.on_done(d->user_data);
}

int s_linestate_request(zyl_h1_decoder* d, zyl_byte_cursor line) {
  const void* id = d->logging_id;
  zyl_byte_cursor parts[4] = {};
  size_t count = 0;
  zyl_byte_cursor split = {};
  // Counting goes on past the array while storing stops at its end, so a line with many spaces is
  // rejected below without writing out of bounds. "GET / HTTP/1.1" gives a count of 3.
  while (zyl_byte_cursor_next_split(&line, ' ', &split)) {
    if (count < 4) {
      parts[count] = split;
    }
    ++count;
  }
  const char* reason = nullptr;
  if (count != 3) {
    reason = "Incoming request line has wrong number of spaces.";
  } else if (parts[0].len == 0 || parts[1].len == 0 || parts[2].len == 0) {
    reason = "Incoming request line has empty values.";
  } else if (!zyl_strutil_is_http_token(parts[0])) {
    reason = "Incoming request has invalid method.";
  } else if (!zyl_strutil_is_http_request_target(parts[1])) {
    reason = "Incoming request has invalid path.";
  }
  if (reason != nullptr) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: %s", id, reason);
    ZYL_LOGF_DEBUG(kSubject, "id=%p: Bad request line is: '%.*s'", id, Len(line), Str(line));
    return ProtocolError();
  }
  if (!zyl_array_eq_c_str(parts[2].ptr, parts[2].len, "HTTP/1.1")) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming request uses unsupported HTTP version.", id);
    ZYL_LOGF_DEBUG(kSubject, "id=%p: Unsupported version is: '%.*s'", id, Len(parts[2]), Str(parts[2]));
    return ProtocolError();
  }
  if (d->vtable.on_request(zyl_http_str_to_method(parts[0]), &parts[0], &parts[1], d->user_data)) {
    return ZYL_OP_ERR;
  }
  // The state moves on only after on_request has succeeded.
  d->line_state = LineState::kHeader;
  return ZYL_OP_SUCCESS;
}

int s_linestate_response(zyl_h1_decoder* d, zyl_byte_cursor line) {
  const void* id = d->logging_id;
  zyl_byte_cursor rest = line;
  zyl_byte_cursor parts[3] = {};
  bool ok = true;
  // Cuts at the first two spaces only, as a reason phrase may contain spaces: "HTTP/1.1 404 Not
  // Found" gives "HTTP/1.1", "404" and "Not Found". The second space is required, so "HTTP/1.1
  // 200" is rejected.
  for (int i = 0; i < 2 && ok; ++i) {
    size_t pos = 0;
    while (pos < rest.len && rest.ptr[pos] != ' ') {
      ++pos;
    }
    if (pos == rest.len) {
      ok = false;
      break;
    }
    parts[i] = zyl_byte_cursor_advance(&rest, pos);
    zyl_byte_cursor_advance(&rest, 1);
  }
  parts[2] = rest;
  if (!ok) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming response status line is invalid.", id);
    ZYL_LOGF_DEBUG(kSubject, "id=%p: Bad status line is: '%.*s'", id, Len(line), Str(line));
    return ProtocolError();
  }
  // Responses may be HTTP/1.0 as well, whereas the request parser takes HTTP/1.1 alone.
  if (!zyl_array_eq_c_str(parts[0].ptr, parts[0].len, "HTTP/1.1") &&
      !zyl_array_eq_c_str(parts[0].ptr, parts[0].len, "HTTP/1.0")) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming response uses unsupported HTTP version.", id);
    ZYL_LOGF_DEBUG(kSubject, "id=%p: Unsupported version is: '%.*s'", id, Len(parts[0]), Str(parts[0]));
    return ProtocolError();
  }
  if (!zyl_strutil_is_http_reason_phrase(parts[2])) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming response has invalid reason phrase.", id);
    return ProtocolError();
  }
  uint64_t status = 0;
  // The length test comes in addition to the number parser, which by itself would not fix the
  // count of digits: "0200" is turned away for having four characters.
  if (parts[1].len != 3 || zyl_strutil_read_unsigned_num(parts[1], &status)) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming response has invalid status code.", id);
    ZYL_LOGF_DEBUG(kSubject, "id=%p: Bad status code is: '%.*s'", id, Len(parts[1]), Str(parts[1]));
    return ProtocolError();
  }
  // A 304 may state the content-length of the body it leaves out, so the header is accepted and
  // EndOfHeaders then skips the body.
  if (status == 304) {
    d->body_headers_ignored_by_status = true;
  }
  const bool informational = status >= 100 && status <= 199;
  if (informational || status == 204) {
    d->body_headers_forbidden = true;
  }
  if (informational) {
    d->header_block = ZYL_HTTP_HEADER_BLOCK_INFORMATIONAL;
  }
  // The status and the flags above are stored before on_response runs, so the getters already give
  // the right answers inside that callback.
  d->status_code = static_cast<int>(status);
  if (d->vtable.on_response(static_cast<int>(status), d->user_data)) {
    return ZYL_OP_ERR;
  }
  d->line_state = LineState::kHeader;
  return ZYL_OP_SUCCESS;
}

// Runs on the blank line after the headers and again on the one after the trailers. For trailers
// the chunked flag is still set, so without the doing_trailers test the decoder would wait for
// another chunk size.
int EndOfHeaders(zyl_h1_decoder* d) {
  if (!d->doing_trailers && !BodyIgnored(d)) {
    if (d->transfer_encoding & ZYL_HTTP_TRANSFER_ENCODING_CHUNKED) {
      d->line_state = LineState::kChunkSize;
      return ZYL_OP_SUCCESS;
    }
    // The run state leaves kGetLine here, so the next input byte is taken as body even if it looks
    // like a line.
    if (d->content_length > 0) {
      d->run_state = RunState::kUnchunkedBody;
      return ZYL_OP_SUCCESS;
    }
    // A response with neither a length nor chunked coding ends where the
    // connection does (RFC 7230 3.3.3), unless it has no body at all: 1xx,
    // 204, or a 2xx to CONNECT, after which the connection is a tunnel.
    const bool tunnel = d->response_to_connect && d->status_code >= 200 && d->status_code <= 299;
    if (!d->is_decoding_requests && !d->has_content_length && !d->body_headers_forbidden && !tunnel) {
      d->run_state = RunState::kBodyUntilClose;
      return ZYL_OP_SUCCESS;
    }
  }
  return MarkDone(d);
}

// Adds the codings of one header line to the flags; several such headers accumulate, because
// nothing is cleared between them. An unknown coding fails the message.
int TransferEncodingHeader(zyl_h1_decoder* d, zyl_byte_cursor value) {
  const void* id = d->logging_id;
  if (d->content_length > 0) {
    ZYL_LOGF_ERROR(kSubject,
                   "id=%p: Incoming headers for both content-length and transfer-encoding received. This is illegal.",
                   id);
    return ProtocolError();
  }
  if (d->body_headers_forbidden) {
    ZYL_LOGF_ERROR(kSubject,
                   "id=%p: Incoming headers for transfer-encoding received, but it is illegal for this message to "
                   "have a body",
                   id);
    return ProtocolError();
  }
  zyl_byte_cursor split = {};
  while (zyl_byte_cursor_next_split(&value, ',', &split)) {
    const zyl_byte_cursor coding = zyl_strutil_trim_http_whitespace(split);
    // Empty list elements are skipped, so "gzip,,chunked" reads like "gzip,chunked".
    if (coding.len == 0) {
      continue;
    }
    int flag = 0;
    if (zyl_array_eq_c_str_ignore_case(coding.ptr, coding.len, "chunked")) {
      flag = ZYL_HTTP_TRANSFER_ENCODING_CHUNKED;
    } else if (zyl_array_eq_c_str_ignore_case(coding.ptr, coding.len, "gzip") ||
               zyl_array_eq_c_str_ignore_case(coding.ptr, coding.len, "x-gzip")) {
      flag = ZYL_HTTP_TRANSFER_ENCODING_GZIP;
    } else if (zyl_array_eq_c_str_ignore_case(coding.ptr, coding.len, "deflate")) {
      flag = ZYL_HTTP_TRANSFER_ENCODING_DEFLATE;
    } else if (zyl_array_eq_c_str_ignore_case(coding.ptr, coding.len, "compress") ||
               zyl_array_eq_c_str_ignore_case(coding.ptr, coding.len, "x-compress")) {
      flag = ZYL_HTTP_TRANSFER_ENCODING_DEPRECATED_COMPRESS;
    } else {
      ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming transfer-encoding header lists unrecognized coding.", id);
      ZYL_LOGF_DEBUG(kSubject, "id=%p: Unrecognized coding is: '%.*s'", id, Len(coding), Str(coding));
      return ProtocolError();
    }
    if ((d->transfer_encoding & ZYL_HTTP_TRANSFER_ENCODING_CHUNKED) && !(d->transfer_encoding & flag)) {
      ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming transfer-encoding header lists a coding after 'chunked', this is illegal.",
                     id);
      ZYL_LOGF_DEBUG(kSubject, "id=%p: Misplaced coding is '%.*s'", id, Len(coding), Str(coding));
      return ProtocolError();
    }
    d->transfer_encoding |= flag;
  }
  return ZYL_OP_SUCCESS;
}

// Parses one header or trailer line. Headers that affect framing update the decoder first and then
// go to on_header like the others, so the callback sees the new state.
int s_linestate_header(zyl_h1_decoder* d, zyl_byte_cursor line) {
  const void* id = d->logging_id;
  if (line.len == 0) {
    return EndOfHeaders(d);
  }
  // The first colon is the separator and later ones belong to the value: "Host: a:80" gives the
  // name "Host" and the value "a:80".
  size_t colon = 0;
  while (colon < line.len && line.ptr[colon] != ':') {
    ++colon;
  }
  const char* reason = nullptr;
  zyl_h1_decoded_header header = {};
  header.data = line;
  if (colon == line.len) {
    reason = "Invalid incoming header, missing colon.";
  } else {
    // The name is not trimmed, unlike the value, so a space before the colon stays in it and meets
    // the token check below.
    header.name_data = zyl_byte_cursor_from_array(line.ptr, colon);
    header.value_data = zyl_strutil_trim_http_whitespace(zyl_byte_cursor_from_array(line.ptr + colon + 1,
                                                                                     line.len - colon - 1));
    if (!zyl_strutil_is_http_token(header.name_data)) {
      reason = "Invalid incoming header, bad name.";
    } else if (!zyl_strutil_is_http_field_value(header.value_data)) {
      reason = "Invalid incoming header, bad value.";
    }
  }
  if (reason != nullptr) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: %s", id, reason);
    ZYL_LOGF_DEBUG(kSubject, "id=%p: Bad header is: '%.*s'", id, Len(line), Str(line));
    return ProtocolError();
  }
  header.name = zyl_http_str_to_header_name(header.name_data);
  if (header.name == ZYL_HTTP_HEADER_CONTENT_LENGTH) {
    if (d->transfer_encoding != 0) {
      ZYL_LOGF_ERROR(kSubject,
                     "id=%p: Incoming headers for both content-length and transfer-encoding received. This is "
                     "illegal.",
                     id);
      return ProtocolError();
    }
    uint64_t length = 0;
    if (zyl_strutil_read_unsigned_num(header.value_data, &length)) {
      ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming content-length header has invalid value.", id);
      ZYL_LOGF_DEBUG(kSubject, "id=%p: Bad content-length value is: '%.*s'", id, Len(header.value_data),
                     Str(header.value_data));
      return ProtocolError();
    }
    // Two different lengths would let two parties read different bodies.
    if (d->has_content_length && length != d->content_length) {
      ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming headers have conflicting content-length values.", id);
      return ProtocolError();
    }
    // A zero length is let through, so a 204 with "Content-Length: 0" is accepted while one with
    // "Content-Length: 5" fails.
    if (length > 0 && d->body_headers_forbidden) {
      ZYL_LOGF_ERROR(kSubject,
                     "id=%p: Incoming headers for content-length received, but it is illegal for this message to "
                     "have a body",
                     id);
      return ProtocolError();
    }
    d->has_content_length = true;
    d->content_length = length;
  } else if (header.name == ZYL_HTTP_HEADER_TRANSFER_ENCODING) {
    if (TransferEncodingHeader(d, header.value_data)) {
      return ZYL_OP_ERR;
    }
  }
  return d->vtable.on_header(&header, d->user_data);
}

// Reads the hexadecimal size and drops a chunk extension after ';': "1A;x=y" gives 26 bytes. A
// size of 0 ends the body and turns to the trailers.
int s_linestate_chunk_size(zyl_h1_decoder* d, zyl_byte_cursor line) {
  zyl_byte_cursor size_text = line;
  for (size_t i = 0; i < line.len; ++i) {
    if (line.ptr[i] == ';') {
      size_text.len = i;
      break;
    }
  }
  if (zyl_strutil_read_unsigned_hex(size_text, &d->chunk_size)) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Failed to parse size of incoming chunk.", d->logging_id);
    ZYL_LOGF_DEBUG(kSubject, "id=%p: Bad chunk size is: '%.*s'", d->logging_id, Len(line), Str(line));
    return ProtocolError();
  }
  d->chunk_processed = 0;
  if (d->chunk_size == 0) {
    // Pieces of chunked data are reported as not final, since the end is unknown until the
    // zero-size chunk. This empty piece carries the final flag.
    const zyl_byte_cursor empty = {};
    if (d->vtable.on_body(&empty, true, d->user_data)) {
      return ZYL_OP_ERR;
    }
    d->doing_trailers = true;
    // The trailers get a fresh max_head_size budget, independent of what the main headers used.
    d->head_bytes = 0;
    d->line_state = LineState::kHeader;
    return ZYL_OP_SUCCESS;
  }
  d->run_state = RunState::kChunk;
  return ZYL_OP_SUCCESS;
}

// Expects the bare CRLF that follows chunk data. Any byte before it means that the announced size
// and the data disagree.
int ChunkTerminatorLine(zyl_h1_decoder* d, zyl_byte_cursor line) {
  if (line.len != 0) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming chunk is invalid, does not end with CRLF.", d->logging_id);
    return ProtocolError();
  }
  d->line_state = LineState::kChunkSize;
  return ZYL_OP_SUCCESS;
}

// Common entry for complete lines, passed without their CRLF. The length check matters for lines
// taken directly from the input, which skip the check made when buffering.
int HandleLine(zyl_h1_decoder* d, zyl_byte_cursor line) {
  if (line.len > d->max_line_size) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming line exceeds the limit of %zu bytes.", d->logging_id,
                   d->max_line_size);
    return ProtocolError();
  }
  if (d->line_state == LineState::kRequest || d->line_state == LineState::kResponse ||
      d->line_state == LineState::kHeader) {
    // The 2 stands for the stripped CRLF: "GET / HTTP/1.1" adds 14 + 2 = 16. Chunk size and
    // terminator lines are not counted, so a long chunked body cannot use up the head limit.
    d->head_bytes += line.len + 2;
    if (d->head_bytes > d->max_head_size) {
      ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming message head exceeds the limit of %zu bytes.", d->logging_id,
                     d->max_head_size);
      return ProtocolError();
    }
  }
  switch (d->line_state) {
    case LineState::kRequest:
      return s_linestate_request(d, line);
    case LineState::kResponse:
      return s_linestate_response(d, line);
    case LineState::kHeader:
      return s_linestate_header(d, line);
    case LineState::kChunkSize:
      return s_linestate_chunk_size(d, line);
    case LineState::kChunkTerminator:
      return ChunkTerminatorLine(d, line);
  }
  return ZYL_OP_SUCCESS;
}

// Doubles the capacity until it fits, so that a line arriving in tiny pieces does not reallocate
// each time. From 128 bytes, a need of 300 goes through 256 to 512.
int GrowScratch(zyl_h1_decoder* d, size_t needed) {
  size_t capacity = d->scratch_space.capacity == 0 ? 128 : d->scratch_space.capacity;
  while (capacity < needed) {
    // Stops before the doubling would wrap around, which could otherwise keep the loop from
    // ending.
    if (capacity > SIZE_MAX / 2) {
      return zyl_raise_error(ZYL_ERROR_OOM);
    }
    capacity *= 2;
  }
  if (zyl_byte_buf_reserve(&d->scratch_space, capacity)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kSubject, "id=%p: Internal buffer write failed with error code %d (%s)", d->logging_id, err,
                   zyl_error_name(err));
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Looks for CRLF and handles at most one line per call. An incomplete line is moved to the scratch
// buffer and counts as success, leaving the input empty.
int s_state_getline(zyl_h1_decoder* d, zyl_byte_cursor* input) {
  size_t line_end = 0;  // bytes of the input up to and including LF; 0 when none
  // Covers a CRLF split between two calls: '\\r' is the last buffered byte and '\\n' the first new
  // one. The search below looks back within the input only and would miss it.
  if (d->scratch_space.len > 0 && input->len > 0 && input->ptr[0] == '\n' &&
      d->scratch_space.buffer[d->scratch_space.len - 1] == '\r') {
    line_end = 1;
  } else {
    for (size_t i = 1; i < input->len; ++i) {
      if (input->ptr[i] == '\n' && input->ptr[i - 1] == '\r') {
        line_end = i + 1;
        break;
      }
    }
  }
  // Fast path without copying: the line points into the caller's input. For "Host: a\r\n" line_end
  // is 9, so 7 bytes form the line and 2 are skipped.
  if (line_end > 0 && d->scratch_space.len == 0) {
    const zyl_byte_cursor line = zyl_byte_cursor_advance(input, line_end - 2);
    zyl_byte_cursor_advance(input, 2);
    return HandleLine(d, line);
  }
  const size_t take = line_end > 0 ? line_end : input->len;
  const size_t needed = d->scratch_space.len + take;
  // The limit counts the line's CRLF as well, so a line may not hide behind a split.
  if (needed > d->max_line_size + 2) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Incoming line exceeds the limit of %zu bytes.", d->logging_id,
                   d->max_line_size);
    return ProtocolError();
  }
  // The capacity is secured before the input is advanced, so the write below has room for the
  // whole part.
  if (needed > d->scratch_space.capacity && GrowScratch(d, needed)) {
    return ZYL_OP_ERR;
  }
  zyl_byte_cursor part = zyl_byte_cursor_advance(input, take);
  zyl_byte_buf_write_from_whole_cursor(&d->scratch_space, part);
  if (line_end == 0) {
    return ZYL_OP_SUCCESS;
  }
  zyl_byte_cursor line = zyl_byte_cursor_from_buf(&d->scratch_space);
  // line_end was non-zero, so the buffer now ends with CRLF, and the subtraction cannot wrap.
  line.len -= 2;
  const int result = HandleLine(d, line);
  // Cleared only after HandleLine, since the cursors given to the callbacks point into this
  // buffer. A callback that needs the bytes later has to copy them.
  d->scratch_space.len = 0;
  return result;
}

// Delivers body bytes up to the content-length and leaves the rest. With a length of 10 and inputs
// of 4 and 8 bytes, it passes on 4, then 6 marked as final, and 2 remain for the next message.
int s_state_unchunked_body(zyl_h1_decoder* d, zyl_byte_cursor* input) {
  const uint64_t left = d->content_length - d->content_processed;
  // EndOfHeaders enters this state only for a length above 0, and reaching the length ends the
  // message, so there is always something left here.
  ZYL_FATAL_ASSERT(left > 0);
  // The comparison is done in 64 bits. The cast is reached only when left is no larger than
  // input->len, so it cannot truncate even where size_t is 32 bits.
  const size_t n = input->len < left ? input->len : static_cast<size_t>(left);
  const zyl_byte_cursor body = zyl_byte_cursor_advance(input, n);
  d->content_processed += n;
  const bool finished = d->content_processed == d->content_length;
  if (d->vtable.on_body(&body, finished, d->user_data)) {
    return ZYL_OP_ERR;
  }
  return finished ? MarkDone(d) : ZYL_OP_SUCCESS;
}

int s_state_chunk(zyl_h1_decoder* d, zyl_byte_cursor* input) {
  const uint64_t left = d->chunk_size - d->chunk_processed;
  const size_t n = input->len < left ? input->len : static_cast<size_t>(left);
  const zyl_byte_cursor body = zyl_byte_cursor_advance(input, n);
  d->chunk_processed += n;
  if (n > 0 && d->vtable.on_body(&body, false, d->user_data)) {
    return ZYL_OP_ERR;
  }
  // Having all the data does not finish the chunk: the line reader must still see its CRLF before
  // the next size.
  if (d->chunk_processed == d->chunk_size) {
    d->run_state = RunState::kGetLine;
    d->line_state = LineState::kChunkTerminator;
  }
  return ZYL_OP_SUCCESS;
}

// Takes all the input and never marks a piece as final, because the end is not visible in the
// data. zyl_h1_decoder_finish_at_close supplies it.
int BodyUntilClose(zyl_h1_decoder* d, zyl_byte_cursor* input) {
  const zyl_byte_cursor body = zyl_byte_cursor_advance(input, input->len);
  d->content_processed += body.len;
  return d->vtable.on_body(&body, false, d->user_data);
}

}  // namespace

// Returns null if either allocation fails, releasing the decoder when its buffer could not be set
// up. A limit of 0 in the parameters selects the default.
struct zyl_h1_decoder* zyl_h1_decoder_new(const struct zyl_h1_decoder_params* params) {
  auto* d = static_cast<zyl_h1_decoder*>(zyl_mem_calloc(params->alloc, 1, sizeof(zyl_h1_decoder)));
  if (d == nullptr) {
    return nullptr;
  }
  d->alloc = params->alloc;
  if (zyl_byte_buf_init(&d->scratch_space, params->alloc, params->scratch_space_initial_size)) {
    zyl_mem_release(params->alloc, d);
    return nullptr;
  }
  d->is_decoding_requests = params->is_decoding_requests;
  d->user_data = params->user_data;
  d->vtable = params->vtable;
  d->max_line_size = params->max_line_size != 0 ? params->max_line_size : ZYL_H1_DECODER_DEFAULT_MAX_LINE_SIZE;
  d->max_head_size = params->max_head_size != 0 ? params->max_head_size : ZYL_H1_DECODER_DEFAULT_MAX_HEAD_SIZE;
  // Has to come after is_decoding_requests is stored, which decides whether the first line is
  // parsed as a request or a response.
  Reset(d);
  return d;
}

void zyl_h1_decoder_destroy(struct zyl_h1_decoder* decoder) {
  if (decoder == nullptr) {
    return;
  }
  zyl_byte_buf_clean_up(&decoder->scratch_space);
  zyl_mem_release(decoder->alloc, decoder);
}

// Decodes at most one message per call and advances the cursor past what it used. Bytes left after
// a finished message belong to the next one, so the caller calls again while data remains. Success
// with an empty cursor may also mean that the message is still incomplete.
int zyl_h1_decode(struct zyl_h1_decoder* decoder, struct zyl_byte_cursor* data) {
  const zyl_byte_cursor backup = *data;
  while (data->len > 0 && !decoder->is_done) {
    int result = ZYL_OP_SUCCESS;
    switch (decoder->run_state) {
      case RunState::kGetLine:
        result = s_state_getline(decoder, data);
        break;
      case RunState::kUnchunkedBody:
        result = s_state_unchunked_body(decoder, data);
        break;
      case RunState::kChunk:
        result = s_state_chunk(decoder, data);
        break;
      case RunState::kBodyUntilClose:
        result = BodyUntilClose(decoder, data);
        break;
    }
    // On failure the caller's cursor goes back to where it was at the start of the call. Callbacks
    // already made and the decoder's own fields are not rolled back.
    if (result != ZYL_OP_SUCCESS) {
      *data = backup;
      return ZYL_OP_ERR;
    }
  }
  if (decoder->is_done) {
    Reset(decoder);
  }
  return ZYL_OP_SUCCESS;
}

// Lets the owner of the connection tell, when it closes, whether that is the regular end of a
// response.
bool zyl_h1_decoder_is_reading_until_close(const struct zyl_h1_decoder* decoder) {
  return decoder->run_state == RunState::kBodyUntilClose;
}

// Ends a body delimited by the close: an empty final piece, then on_done, then the reset. In any
// other run state it raises ZYL_ERROR_INVALID_STATE and calls nothing.
int zyl_h1_decoder_finish_at_close(struct zyl_h1_decoder* decoder) {
  if (decoder->run_state != RunState::kBodyUntilClose) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  const zyl_byte_cursor empty = {};
  if (decoder->vtable.on_body(&empty, true, decoder->user_data) || MarkDone(decoder)) {
    return ZYL_OP_ERR;
  }
  Reset(decoder);
  return ZYL_OP_SUCCESS;
}

// Complete only once the headers have been parsed, and back to 0 after the message is done.
int zyl_h1_decoder_get_encoding_flags(const struct zyl_h1_decoder* decoder) { return decoder->transfer_encoding; }

uint64_t zyl_h1_decoder_get_content_length(const struct zyl_h1_decoder* decoder) { return decoder->content_length; }

bool zyl_h1_decoder_get_body_headers_ignored(const struct zyl_h1_decoder* decoder) { return BodyIgnored(decoder); }

enum zyl_http_header_block zyl_h1_decoder_get_header_block(const struct zyl_h1_decoder* decoder) {
  return decoder->header_block;
}

void zyl_h1_decoder_set_logging_id(struct zyl_h1_decoder* decoder, const void* id) { decoder->logging_id = id; }

// Must be set before the blank line that ends the headers, where the choice of body is made.
void zyl_h1_decoder_set_body_headers_ignored(struct zyl_h1_decoder* decoder, bool body_headers_ignored) {
  decoder->body_headers_ignored_by_request = body_headers_ignored;
}

// With this set, a 2xx response without length or chunked coding ends at its headers instead of
// reading until close, so the bytes after it stay in the input.
void zyl_h1_decoder_set_response_to_connect(struct zyl_h1_decoder* decoder, bool response_to_connect) {
  decoder->response_to_connect = response_to_connect;
}

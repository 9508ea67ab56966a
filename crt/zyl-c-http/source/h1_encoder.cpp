// The HTTP/1.1 encoder: head preparation, chunk records and the write state
// machine.
#include "zyl/http/private/h1_encoder.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "zyl/common/allocator.h"
#include "zyl/common/common.h"
#include "zyl/http/private/strutil.h"
#include "zyl/io/stream.h"

namespace {

// Turns an outgoing request or response into HTTP/1.1 bytes. The two message init functions
// validate the headers and render the whole head into one exactly sized buffer, so a bad header
// fails before anything is sent. zyl_h1_encoder_start_message then attaches a message, and
// repeated zyl_h1_encoder_process calls drive RunState until the output is full, input is lacking
// or the message ends. progress_bytes counts within the current state, which lets a part resume in
// the next buffer. Chunks come from a list that the message merely points to, and leave it through
// FinishChunk.
constexpr zyl_log_subject_t kSubject = ZYL_LS_HTTP_STREAM;

// Returns false on wraparound and leaves *out untouched. The test subtracts instead of adding, so
// it cannot wrap itself: with b = 4, a may be at most SIZE_MAX - 4.
bool AddChecked(size_t a, size_t b, size_t* out) {
  if (a > SIZE_MAX - b) {
    return false;
  }
  *out = a + b;
  return true;
}

// Fills the framing fields of message in one pass and reports the bytes the header lines need,
// without the blank line after them. message must arrive zeroed, because content_length and
// has_chunked_encoding_header are read even when no header sets them. After a failure it may be
// half filled; both callers reset it.
int s_scan_outgoing_headers(zyl_h1_encoder_message* message, const zyl_http_message* source,
                            size_t* out_header_lines_len, bool body_headers_ignored, bool body_headers_forbidden) {
  size_t total = 0;
  bool has_body_stream = zyl_http_message_get_body_stream(source) != nullptr;
  bool has_content_length = false;
  bool has_transfer_encoding = false;
  const size_t count = zyl_http_message_get_header_count(source);
  for (size_t i = 0; i < count; ++i) {
    zyl_http_header header;
    zyl_http_message_get_header(source, &header, i);
    if (!zyl_strutil_is_http_token(header.name)) {
      ZYL_LOGF_ERROR(kSubject, "id=static: Header name is invalid");
      return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_NAME);
    }
    const zyl_byte_cursor value = zyl_strutil_trim_http_whitespace(header.value);
    if (!zyl_strutil_is_http_field_value(value)) {
      ZYL_LOGF_ERROR(kSubject, "id=static: Header '%.*s' has invalid value", static_cast<int>(header.name.len),
                     reinterpret_cast<const char*>(header.name.ptr));
      return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE);
    }
    switch (zyl_http_str_to_header_name(header.name)) {
      case ZYL_HTTP_HEADER_CONTENT_LENGTH: {
        uint64_t length = 0;
        if (zyl_strutil_read_unsigned_num(value, &length)) {
          ZYL_LOGF_ERROR(kSubject, "id=static: Invalid Content-Length");
          return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE);
        }
        // Two different lengths would let two parties read different bodies.
        if (has_content_length && length != message->content_length) {
          ZYL_LOGF_ERROR(kSubject, "id=static: Conflicting Content-Length headers");
          return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE);
        }
        // A repeat of the same length passes: 10 and 10 is accepted, 10 and 11 is not. This flag
        // is separate from content_length so that an explicit 0 still counts as present.
        has_content_length = true;
        message->content_length = length;
        break;
      }
      case ZYL_HTTP_HEADER_TRANSFER_ENCODING: {
        has_transfer_encoding = true;
        if (value.len == 0) {
          ZYL_LOGF_ERROR(kSubject, "id=static: Transfer-Encoding must include a valid value");
          return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE);
        }
        zyl_byte_cursor split = {};
        while (zyl_byte_cursor_next_split(&value, ',', &split)) {
          const zyl_byte_cursor coding = zyl_strutil_trim_http_whitespace(split);
          if (coding.len == 0) {
            ZYL_LOGF_ERROR(kSubject, "id=static: Transfer-Encoding header whitespace only comma delimited header value");
            return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE);
          }
          // The flag lives in message, so the rule spans repeated Transfer-Encoding headers as
          // well as one list. "gzip, chunked" passes, while "chunked, gzip" fails at gzip because
          // chunked was already seen.
          if (message->has_chunked_encoding_header) {
            ZYL_LOGF_ERROR(kSubject, "id=static: Transfer-Encoding header must end with \"chunked\"");
            return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE);
          }
          if (zyl_array_eq_c_str(coding.ptr, coding.len, "chunked")) {
            message->has_chunked_encoding_header = true;
          }
        }
        break;
      }
      case ZYL_HTTP_HEADER_CONNECTION:
        if (zyl_array_eq_c_str(value.ptr, value.len, "close")) {
          message->has_connection_close_header = true;
        }
        break;
      default:
        break;
    }
    // A line costs the name, the untrimmed value and 4 bytes for ": " and CRLF, so "Host: a" takes
    // 4 + 1 + 4 = 9. The sum becomes part of the head buffer's capacity, hence the overflow
    // checks.
    size_t line = 0;
    if (!AddChecked(header.name.len, header.value.len, &line) || !AddChecked(line, 4, &line) ||
        !AddChecked(total, line, &total)) {
      return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    }
  }
  if (message->has_chunked_encoding_header && has_content_length) {
    ZYL_LOGF_ERROR(kSubject, "id=static: Both Content-Length and Transfer-Encoding are set. Only one may be used");
    return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE);
  }
  if (has_transfer_encoding && !message->has_chunked_encoding_header) {
    ZYL_LOGF_ERROR(kSubject, "id=static: Transfer-Encoding header must include \"chunked\"");
    return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_VALUE);
  }
  if (message->has_chunked_encoding_header && has_body_stream) {
    ZYL_LOGF_ERROR(kSubject,
                   "id=static: Both Transfer-Encoding chunked header and body stream is set. chunked data must use "
                   "the chunk API to write the body stream.");
    return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_BODY_STREAM);
  }
  if (body_headers_forbidden && (message->content_length > 0 || has_transfer_encoding)) {
    ZYL_LOGF_ERROR(kSubject,
                   "id=static: Transfer-Encoding or Content-Length headers may not be present in such a message");
    return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_FIELD);
  }
  // The header lines still go out as given, for instance Content-Length: 500 in reply to HEAD, but
  // with both fields cleared the encoder goes from the head straight to DONE. The missing-stream
  // test is skipped, since such a response need not carry a body.
  if (body_headers_ignored) {
    message->content_length = 0;
    message->has_chunked_encoding_header = false;
  } else if (message->content_length > 0 && !has_body_stream) {
    return zyl_raise_error(ZYL_ERROR_HTTP_MISSING_BODY_STREAM);
  }
  *out_header_lines_len = total;
  return ZYL_OP_SUCCESS;
}

// Must emit exactly what s_scan_outgoing_headers counted, plus the blank line that closes the
// head. The write results are not looked at, so a change to the separators needs the same change
// in that count.
void WriteHeaderLines(zyl_byte_buf* buf, const zyl_http_message* source) {
  const size_t count = zyl_http_message_get_header_count(source);
  for (size_t i = 0; i < count; ++i) {
    zyl_http_header header;
    zyl_http_message_get_header(source, &header, i);
    zyl_byte_buf_write_from_whole_cursor(buf, header.name);
    zyl_byte_buf_write(buf, reinterpret_cast<const uint8_t*>(": "), 2);
    zyl_byte_buf_write_from_whole_cursor(buf, header.value);
    zyl_byte_buf_write(buf, reinterpret_cast<const uint8_t*>("\r\n"), 2);
  }
  zyl_byte_buf_write(buf, reinterpret_cast<const uint8_t*>("\r\n"), 2);
}

const char* StateName(zyl_h1_encoder_state state) {
  static const char* const kNames[] = {"INIT",       "HEAD",       "BODY",          "CHUNK_NEXT", "CHUNK_LINE",
                                       "CHUNK_BODY", "CHUNK_END",  "CHUNK_TRAILER", "DONE"};
  return kNames[state];
}

// progress_bytes means bytes of the current part, so it is reset together with the state. A stale
// count would make CopyPart skip the start of the next part.
void SetState(zyl_h1_encoder* encoder, zyl_h1_encoder_state state) {
  encoder->state = state;
  encoder->progress_bytes = 0;
}

// Copies what fits of src from the progress offset; true when all of it is out.
bool CopyPart(zyl_h1_encoder* encoder, zyl_byte_cursor src, zyl_byte_buf* dst) {
  // src starts at the beginning on each call, and progress_bytes says how much to skip. For a 100
  // byte head and 60 free bytes, the first call writes 60 and returns false; the next, given room,
  // writes the other 40 and returns true.
  zyl_byte_cursor rest = src;
  zyl_byte_cursor_advance(&rest, static_cast<size_t>(encoder->progress_bytes));
  const zyl_byte_cursor written = zyl_byte_buf_write_to_capacity(dst, &rest);
  encoder->progress_bytes += written.len;
  return rest.len == 0;
}

// Writes both bytes or none, so no progress count is needed. With 1 byte free it returns false,
// and the caller stays in its state until a later buffer has room.
bool WriteCrlf(zyl_byte_buf* dst) {
  if (dst->capacity - dst->len < 2) {
    return false;
  }
  zyl_byte_buf_write(dst, reinterpret_cast<const uint8_t*>("\r\n"), 2);
  return true;
}

// Reads a body stream into dst. *done is set when exactly `total` bytes have gone out.
int ReadBody(zyl_h1_encoder* encoder, zyl_input_stream* body, uint64_t total, zyl_byte_buf* dst, bool* done) {
  *done = false;
  const void* id = encoder->current_stream;
  if (dst->len == dst->capacity) {
    return ZYL_OP_SUCCESS;
  }
  ZYL_LOGF_TRACE(kSubject, "id=%p: Reading from body stream.", id);
  const size_t prev_len = dst->len;
  if (zyl_input_stream_read(body, dst)) {
    const int err = zyl_last_error();
    ZYL_LOGF_ERROR(kSubject, "id=%p: Failed to read body stream, error %d (%s)", id, err, zyl_error_name(err));
    return ZYL_OP_ERR;
  }
  const size_t amount = dst->len - prev_len;
  if (encoder->progress_bytes > UINT64_MAX - amount) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  encoder->progress_bytes += amount;
  // The check follows the read, so on this error dst already holds the surplus bytes.
  if (encoder->progress_bytes > total) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: Body stream has exceeded expected length: %llu", id,
                   static_cast<unsigned long long>(total));
    return zyl_raise_error(ZYL_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);
  }
  ZYL_LOGF_TRACE(kSubject, "id=%p: Sending %zu bytes of body, progress: %llu/%llu", id, amount,
                 static_cast<unsigned long long>(encoder->progress_bytes), static_cast<unsigned long long>(total));
  if (encoder->progress_bytes == total) {
    *done = true;
    return ZYL_OP_SUCCESS;
  }
  // An empty read with room left may just mean that no data is ready, so the stream's status
  // decides. At the end of the stream the declared length can no longer be met, which is an error;
  // otherwise done stays false and a later call reads again.
  if (amount == 0) {
    zyl_stream_status status = {};
    if (zyl_input_stream_get_status(body, &status)) {
      const int err = zyl_last_error();
      ZYL_LOGF_TRACE(kSubject, "id=%p: Failed to query body stream status, error %d (%s)", id, err,
                     zyl_error_name(err));
      return ZYL_OP_ERR;
    }
    if (status.is_end_of_stream) {
      ZYL_LOGF_ERROR(kSubject, "id=%p: Reached end of body stream but sent less than declared length %llu/%llu", id,
                     static_cast<unsigned long long>(encoder->progress_bytes), static_cast<unsigned long long>(total));
      return zyl_raise_error(ZYL_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);
    }
  }
  return ZYL_OP_SUCCESS;
}

// Ends the current chunk, which must be set. The pointer is cleared and the node unlinked first,
// because the last call frees the chunk and may run a user callback.
void FinishChunk(zyl_h1_encoder* encoder, int error_code) {
  zyl_h1_chunk* chunk = encoder->current_chunk;
  encoder->current_chunk = nullptr;
  zyl_linked_list_remove(&chunk->node);
  zyl_h1_chunk_complete_and_destroy(chunk, const_cast<zyl_http_stream*>(encoder->current_stream), error_code);
}

// Does one step of the state machine. A state that has finished its part calls SetState; one that
// lacks room or input returns success with the state unchanged, which zyl_h1_encoder_process takes
// as the signal to stop.
int RunState(zyl_h1_encoder* encoder, zyl_byte_buf* dst) {
  zyl_h1_encoder_message* message = encoder->message;
  const void* id = encoder->current_stream;
  switch (encoder->state) {
    case ZYL_H1_ENCODER_STATE_INIT:
      ZYL_LOGF_TRACE(kSubject, "id=%p: Starting to send data.", id);
      SetState(encoder, ZYL_H1_ENCODER_STATE_HEAD);
      return ZYL_OP_SUCCESS;
    case ZYL_H1_ENCODER_STATE_HEAD:
      if (CopyPart(encoder, zyl_byte_cursor_from_buf(&message->outgoing_head_buf), dst)) {
        zyl_byte_buf_clean_up_secure(&message->outgoing_head_buf);
        // content_length selects the body path. A body stream without a Content-Length, or with a
        // length of 0, is not read, and the message ends after its head.
        if (message->body != nullptr && message->content_length > 0) {
          SetState(encoder, ZYL_H1_ENCODER_STATE_UNCHUNKED_BODY);
        } else if (message->has_chunked_encoding_header) {
          SetState(encoder, ZYL_H1_ENCODER_STATE_CHUNK_NEXT);
        } else {
          SetState(encoder, ZYL_H1_ENCODER_STATE_DONE);
        }
      }
      return ZYL_OP_SUCCESS;
    case ZYL_H1_ENCODER_STATE_UNCHUNKED_BODY: {
      bool done = false;
      if (ReadBody(encoder, message->body, message->content_length, dst, &done)) {
        return ZYL_OP_ERR;
      }
      if (done) {
        SetState(encoder, ZYL_H1_ENCODER_STATE_DONE);
      }
      return ZYL_OP_SUCCESS;
    }
    case ZYL_H1_ENCODER_STATE_CHUNK_NEXT: {
      if (zyl_linked_list_empty(message->pending_chunk_list)) {
        ZYL_LOGF_TRACE(kSubject, "id=%p: No chunks ready to send, waiting for more...", id);
        return ZYL_OP_SUCCESS;
      }
      // The chunk is looked at, not popped. It stays linked while its bytes go out, until
      // FinishChunk removes it.
      encoder->current_chunk = ZYL_CONTAINER_OF(zyl_linked_list_front(message->pending_chunk_list), zyl_h1_chunk,
                                                node);
      ++encoder->chunk_count;
      ZYL_LOGF_TRACE(kSubject, "id=%p: Begin sending chunk %zu with size %llu", id, encoder->chunk_count,
                     static_cast<unsigned long long>(encoder->current_chunk->data_size));
      SetState(encoder, ZYL_H1_ENCODER_STATE_CHUNK_LINE);
      return ZYL_OP_SUCCESS;
    }
    case ZYL_H1_ENCODER_STATE_CHUNK_LINE:
      if (CopyPart(encoder, zyl_byte_cursor_from_buf(&encoder->current_chunk->chunk_line), dst)) {
        // A size of 0 marks the last chunk, which has a line but no data. It leads to
        // CHUNK_TRAILER, where one more CRLF closes the body, so chunks queued behind it are not
        // sent.
        if (encoder->current_chunk->data_size > 0) {
          SetState(encoder, ZYL_H1_ENCODER_STATE_CHUNK_BODY);
        } else {
          ZYL_LOGF_TRACE(kSubject, "id=%p: Final chunk complete", id);
          FinishChunk(encoder, ZYL_ERROR_SUCCESS);
          SetState(encoder, ZYL_H1_ENCODER_STATE_CHUNK_TRAILER);
        }
      }
      return ZYL_OP_SUCCESS;
    case ZYL_H1_ENCODER_STATE_CHUNK_BODY: {
      bool done = false;
      if (ReadBody(encoder, encoder->current_chunk->data, encoder->current_chunk->data_size, dst, &done)) {
        // The callback run by FinishChunk may change the last error, so the code is saved first
        // and raised again afterwards.
        const int err = zyl_last_error();
        FinishChunk(encoder, err);
        return zyl_raise_error(err);
      }
      if (done) {
        SetState(encoder, ZYL_H1_ENCODER_STATE_CHUNK_END);
      }
      return ZYL_OP_SUCCESS;
    }
    case ZYL_H1_ENCODER_STATE_CHUNK_END:
      if (WriteCrlf(dst)) {
        ZYL_LOGF_TRACE(kSubject, "id=%p: Chunk complete", id);
        // Success is reported once the chunk's closing CRLF is in dst, which does not yet mean
        // that the bytes have reached the peer.
        FinishChunk(encoder, ZYL_ERROR_SUCCESS);
        SetState(encoder, ZYL_H1_ENCODER_STATE_CHUNK_NEXT);
      }
      return ZYL_OP_SUCCESS;
    case ZYL_H1_ENCODER_STATE_CHUNK_TRAILER:
      if (WriteCrlf(dst)) {
        SetState(encoder, ZYL_H1_ENCODER_STATE_DONE);
      }
      return ZYL_OP_SUCCESS;
    case ZYL_H1_ENCODER_STATE_DONE:
      ZYL_LOGF_TRACE(kSubject, "id=%p: Done sending data.", id);
      // Clearing message is what permits the next zyl_h1_encoder_start_message. current_stream is
      // kept, so later log lines can still name the finished stream.
      encoder->message = nullptr;
      SetState(encoder, ZYL_H1_ENCODER_STATE_INIT);
      return ZYL_OP_SUCCESS;
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

// Checks method, path and headers, then sizes and writes the head. The body stream and
// pending_chunk_list are kept as pointers that the message's clean-up does not release, so both
// must stay valid while encoding. Allocation is the last step that can fail, so the error path has
// no buffer to free.
int zyl_h1_encoder_message_init_from_request(struct zyl_h1_encoder_message* message, struct zyl_allocator* allocator,
                                             const struct zyl_http_message* request,
                                             struct zyl_linked_list* pending_chunk_list) {
  *message = {};
  message->body = zyl_http_message_get_body_stream(request);
  message->pending_chunk_list = pending_chunk_list;
  zyl_byte_cursor method = {};
  zyl_byte_cursor path = {};
  size_t header_lines_len = 0;
  size_t size = 0;
  if (zyl_http_message_get_request_method(request, &method)) {
    ZYL_LOGF_ERROR(kSubject, "id=static: Request method not set");
    zyl_raise_error(ZYL_ERROR_HTTP_INVALID_METHOD);
    goto error;
  }
  if (!zyl_strutil_is_http_token(method)) {
    ZYL_LOGF_ERROR(kSubject, "id=static: Request method is invalid");
    zyl_raise_error(ZYL_ERROR_HTTP_INVALID_METHOD);
    goto error;
  }
  if (zyl_http_message_get_request_path(request, &path)) {
    ZYL_LOGF_ERROR(kSubject, "id=static: Request path not set");
    zyl_raise_error(ZYL_ERROR_HTTP_INVALID_PATH);
    goto error;
  }
  if (!zyl_strutil_is_http_request_target(path)) {
    ZYL_LOGF_ERROR(kSubject, "id=static: Request path is invalid");
    zyl_raise_error(ZYL_ERROR_HTTP_INVALID_PATH);
    goto error;
  }
  if (s_scan_outgoing_headers(message, request, &header_lines_len, false, false)) {
    goto error;
  }
  // The 14 fixed bytes are two spaces, "HTTP/1.1", the CRLF of the request line and the CRLF of
  // the blank line. GET with path /a and no headers needs 3 + 2 + 14 = 19.
  if (!AddChecked(method.len, path.len, &size) || !AddChecked(size, 1 + 1 + 8 + 2 + 2, &size) ||
      !AddChecked(size, header_lines_len, &size)) {
    zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    goto error;
  }
  if (zyl_byte_buf_init(&message->outgoing_head_buf, allocator, size)) {
    goto error;
  }
  {
    // The enclosing block ends the scope of buf before the error label, as C++ forbids a goto past
    // an initialised variable that is still in scope.
    zyl_byte_buf* buf = &message->outgoing_head_buf;
    zyl_byte_buf_write_from_whole_cursor(buf, method);
    zyl_byte_buf_write_u8(buf, ' ');
    zyl_byte_buf_write_from_whole_cursor(buf, path);
    zyl_byte_buf_write(buf, reinterpret_cast<const uint8_t*>(" HTTP/1.1\r\n"), 11);
    WriteHeaderLines(buf, request);
  }
  return ZYL_OP_SUCCESS;
error:
  *message = {};
  return ZYL_OP_ERR;
}

// Works like the request form, with a status line in front. message is zeroed again on failure,
// since zyl_h1_stream_send_response still passes it to zyl_h1_encoder_message_clean_up afterwards.
int zyl_h1_encoder_message_init_from_response(struct zyl_h1_encoder_message* message,
                                              struct zyl_allocator* allocator,
                                              const struct zyl_http_message* response, bool body_headers_ignored,
                                              struct zyl_linked_list* pending_chunk_list) {
  *message = {};
  message->body = zyl_http_message_get_body_stream(response);
  message->pending_chunk_list = pending_chunk_list;
  int status = 0;
  if (zyl_http_message_get_response_status(response, &status)) {
    *message = {};
    return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_STATUS_CODE);
  }
  char digits[4];
  snprintf(digits, sizeof(digits), "%03d", status);
  const char* reason = zyl_http_status_text(status);
  const size_t reason_len = strlen(reason);
  size_t header_lines_len = 0;
  size_t size = 0;
  // Ignored keeps the length headers but sends no body; forbidden turns a nonzero length or a
  // Transfer-Encoding into an error. 304 belongs to the first group, 204 and 100 to 199 to the
  // second.
  const bool ignored = body_headers_ignored || status == 304;
  const bool forbidden = status == 204 || (status >= 100 && status <= 199);
  // The scan runs first, so header_lines_len is set before the sums use it. The conditional then
  // either raises the overflow or allocates, and both arms yield nonzero on failure. The fixed
  // part is 17 bytes, so 200 with "OK" and no headers takes 19.
  if (s_scan_outgoing_headers(message, response, &header_lines_len, ignored, forbidden) ||
      (!AddChecked(8 + 1 + 3 + 1 + 2 + 2, reason_len, &size) || !AddChecked(size, header_lines_len, &size)
           ? zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED)
           : zyl_byte_buf_init(&message->outgoing_head_buf, allocator, size))) {
    *message = {};
    return ZYL_OP_ERR;
  }
  zyl_byte_buf* buf = &message->outgoing_head_buf;
  zyl_byte_buf_write(buf, reinterpret_cast<const uint8_t*>("HTTP/1.1 "), 9);
  zyl_byte_buf_write(buf, reinterpret_cast<const uint8_t*>(digits), 3);
  zyl_byte_buf_write_u8(buf, ' ');
  zyl_byte_buf_write(buf, reinterpret_cast<const uint8_t*>(reason), reason_len);
  zyl_byte_buf_write(buf, reinterpret_cast<const uint8_t*>("\r\n"), 2);
  WriteHeaderLines(buf, response);
  return ZYL_OP_SUCCESS;
}

void zyl_h1_encoder_message_clean_up(struct zyl_h1_encoder_message* message) {
  zyl_byte_buf_clean_up_secure(&message->outgoing_head_buf);
  *message = {};
}

void zyl_h1_encoder_init(struct zyl_h1_encoder* encoder, struct zyl_allocator* allocator) {
  *encoder = {};
  encoder->allocator = allocator;
}

void zyl_h1_encoder_clean_up(struct zyl_h1_encoder* encoder) { *encoder = {}; }

// Takes one message at a time, since the encoder has a single state and progress count. The
// message is borrowed and must stay valid until encoding ends. Neither state nor progress is reset
// here, because DONE has already returned them to INIT and 0.
int zyl_h1_encoder_start_message(struct zyl_h1_encoder* encoder, struct zyl_h1_encoder_message* message,
                                 struct zyl_http_stream* stream) {
  if (encoder->message != nullptr) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: %s", static_cast<const void*>(stream),
                   "Attempting to start new request while previous request is in progress.");
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  encoder->current_stream = stream;
  encoder->message = message;
  encoder->chunk_count = 0;
  return ZYL_OP_SUCCESS;
}

int zyl_h1_encoder_process(struct zyl_h1_encoder* encoder, struct zyl_byte_buf* out_buf) {
  if (encoder->message == nullptr) {
    ZYL_LOGF_ERROR(kSubject, "id=%p: No message is currently set for encoding.",
                   static_cast<const void*>(encoder->current_stream));
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  for (;;) {
    // The loop goes on while the state changes, so a small chunk can pass its line, data and CRLF
    // in one call. A read that leaves the body incomplete keeps the state and ends the call, even
    // when out_buf has room left.
    const zyl_h1_encoder_state before = encoder->state;
    if (RunState(encoder, out_buf)) {
      return ZYL_OP_ERR;
    }
    if (encoder->state == before) {
      return ZYL_OP_SUCCESS;
    }
    ZYL_LOGF_TRACE(kSubject, "id=%p: Encoder state %s", static_cast<const void*>(encoder->current_stream),
                   StateName(encoder->state));
    // A step can enter INIT only from DONE. Without this return, the next pass would move on to
    // HEAD with message already null.
    if (encoder->state == ZYL_H1_ENCODER_STATE_INIT) {
      return ZYL_OP_SUCCESS;  // the message is done
    }
  }
}

bool zyl_h1_encoder_is_message_in_progress(const struct zyl_h1_encoder* encoder) {
  return encoder->message != nullptr;
}

// The state test comes first and guards the pointer: a message is set during CHUNK_NEXT, whereas
// an idle encoder has none.
bool zyl_h1_encoder_is_waiting_for_chunks(const struct zyl_h1_encoder* encoder) {
  return encoder->state == ZYL_H1_ENCODER_STATE_CHUNK_NEXT &&
         zyl_linked_list_empty(encoder->message->pending_chunk_list);
}

// Builds a chunk with its line already rendered, such as 1A;name=value and CRLF for 26 bytes of
// data. The data stream is not read here, so a wrong size first shows up in ReadBody. The caller
// owns the result until it is queued.
struct zyl_h1_chunk* zyl_h1_chunk_new(struct zyl_allocator* allocator, const struct zyl_http1_chunk_options* options) {
  // A 64-bit size has at most 16 hex digits, and 2 bytes are for the CRLF. Smaller sizes leave
  // spare capacity.
  size_t line_size = 16 + 2;
  for (size_t i = 0; i < options->num_extensions; ++i) {
    const zyl_http1_chunk_extension& ext = options->extensions[i];
    if (!AddChecked(line_size, ext.key.len, &line_size) || !AddChecked(line_size, ext.value.len, &line_size) ||
        !AddChecked(line_size, 2, &line_size)) {
      zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
      return nullptr;
    }
  }
  zyl_h1_chunk* chunk = nullptr;
  void* line_storage = nullptr;
  // The struct and its line buffer share one allocation, so zyl_h1_chunk_destroy needs a single
  // release and no clean-up of chunk_line.
  if (zyl_mem_acquire_many(allocator, 2, &chunk, sizeof(zyl_h1_chunk), &line_storage, line_size) == nullptr) {
    return nullptr;
  }
  *chunk = {};
  chunk->allocator = allocator;
  chunk->data = options->chunk_data;
  chunk->data_size = options->chunk_data_size;
  chunk->on_complete = options->on_complete;
  chunk->user_data = options->user_data;
  chunk->chunk_line = zyl_byte_buf_from_empty_array(line_storage, line_size);
  char hex[17];
  const int hex_len = snprintf(hex, sizeof(hex), "%" PRIX64, options->chunk_data_size);
  zyl_byte_buf_write(&chunk->chunk_line, reinterpret_cast<const uint8_t*>(hex), static_cast<size_t>(hex_len));
  for (size_t i = 0; i < options->num_extensions; ++i) {
    zyl_byte_buf_write_u8(&chunk->chunk_line, ';');
    zyl_byte_buf_write_from_whole_cursor(&chunk->chunk_line, options->extensions[i].key);
    zyl_byte_buf_write_u8(&chunk->chunk_line, '=');
    zyl_byte_buf_write_from_whole_cursor(&chunk->chunk_line, options->extensions[i].value);
  }
  zyl_byte_buf_write(&chunk->chunk_line, reinterpret_cast<const uint8_t*>("\r\n"), 2);
  return chunk;
}

void zyl_h1_chunk_destroy(struct zyl_h1_chunk* chunk) { zyl_mem_release(chunk->allocator, chunk); }

// Copies the callback and its argument first, because the chunk is freed before the call. By the
// time the user is told, the encoder has let go of the chunk.
void zyl_h1_chunk_complete_and_destroy(struct zyl_h1_chunk* chunk, struct zyl_http_stream* stream, int error_code) {
  zyl_http1_stream_write_chunk_complete_fn* on_complete = chunk->on_complete;
  void* user_data = chunk->user_data;
  zyl_h1_chunk_destroy(chunk);
  if (on_complete != nullptr) {
    on_complete(stream, error_code, user_data);
  }
}

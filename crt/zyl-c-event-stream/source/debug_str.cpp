// The debug printer: a message as JSON text, one item per line.
#include <inttypes.h>

#include "zyl/common/encoding.h"
#include "zyl/event-stream/event_stream.h"

namespace {

// Quotes and backslashes escaped, control bytes as \u00XX, so the text stays
// JSON for any name.
void PrintQuoted(FILE* fd, const char* bytes, size_t len) {
  fputc('"', fd);
  for (size_t i = 0; i < len; ++i) {
    // The cast must come before the range test: where char is signed, a byte of 0x80 or more would
    // be negative, pass as below 0x20 and be printed as a control escape.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      fprintf(fd, "\\%c", c);
    } else if (c < 0x20) {
      fprintf(fd, "\\u%04x", c);
    } else {
      fputc(c, fd);
    }
  }
  fputc('"', fd);
}

// Writes the base64 text of the bytes in quotes; the text's memory is the
// message's allocator's and is released at once.
int PrintBase64(FILE* fd, zyl_allocator* alloc, const uint8_t* bytes, size_t len) {
  size_t encoded_len = 0;
  if (zyl_base64_compute_encoded_len(len, &encoded_len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  zyl_byte_buf encoded;
  if (zyl_byte_buf_init(&encoded, alloc, encoded_len) != ZYL_OP_SUCCESS) {
    return zyl_raise_error(ZYL_ERROR_OOM);
  }
  const zyl_byte_cursor input = zyl_byte_cursor_from_array(bytes, len);
  if (zyl_base64_encode(&input, &encoded) != ZYL_OP_SUCCESS) {
    zyl_byte_buf_clean_up(&encoded);
    return ZYL_OP_ERR;
  }
  // The precision limits the print to the encoded bytes, so the text needs no terminating zero.
  fprintf(fd, "\"%.*s\"", static_cast<int>(encoded.len), reinterpret_cast<const char*>(encoded.buffer));
  zyl_byte_buf_clean_up(&encoded);
  return ZYL_OP_SUCCESS;
}

}  // namespace

// Parses the headers into a temporary list before printing, so a message with bad headers yields
// no text. A later base64 failure returns an error with the text printed so far left in the file.
int zyl_event_stream_message_to_debug_str(FILE* fd, const struct zyl_event_stream_message* message) {
  zyl_allocator* alloc = message->alloc != nullptr ? message->alloc : zyl_default_allocator();
  zyl_array_list headers;
  if (zyl_event_stream_headers_list_init(&headers, alloc) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Byte-buffer and string values in the list point into the message's buffer, so the message must
  // stay alive until the loop below ends. The list needs cleaning even on failure, since headers
  // read before the bad one remain in it.
  if (zyl_event_stream_message_headers(message, &headers) != ZYL_OP_SUCCESS) {
    zyl_event_stream_headers_list_cleanup(&headers);
    return ZYL_OP_ERR;
  }
  fprintf(fd, "{\n");
  fprintf(fd, "  \"total_length\": %d,\n", static_cast<int32_t>(zyl_event_stream_message_total_length(message)));
  fprintf(fd, "  \"headers_length\": %d,\n", static_cast<int32_t>(zyl_event_stream_message_headers_len(message)));
  // Printed as a signed number: a checksum with its top bit set comes out negative, so 0xFFFFFFFF
  // reads -1.
  fprintf(fd, "  \"prelude_crc\": %d,\n", static_cast<int32_t>(zyl_event_stream_message_prelude_crc(message)));
  fprintf(fd, "  \"headers\": [");
  // A failed value stops the loop through this variable instead of a return, so the list is still
  // released below.
  int result = ZYL_OP_SUCCESS;
  const size_t count = zyl_array_list_length(&headers);
  for (size_t i = 0; i < count && result == ZYL_OP_SUCCESS; ++i) {
    void* ptr = nullptr;
    zyl_array_list_get_at_ptr(&headers, &ptr, i);
    auto* header = static_cast<zyl_event_stream_header_value_pair*>(ptr);
    fprintf(fd, "    {\n      \"name\": ");
    PrintQuoted(fd, header->header_name, header->header_name_len);
    fprintf(fd, ",\n      \"type\": %d,\n      \"value\": ", static_cast<int>(header->header_value_type));
    switch (header->header_value_type) {
      case ZYL_EVENT_STREAM_HEADER_BOOL_TRUE:
        fprintf(fd, "true");
        break;
      case ZYL_EVENT_STREAM_HEADER_BOOL_FALSE:
        fprintf(fd, "false");
        break;
      case ZYL_EVENT_STREAM_HEADER_BYTE:
        fprintf(fd, "%d", zyl_event_stream_header_value_as_byte(header));
        break;
      case ZYL_EVENT_STREAM_HEADER_INT16:
        fprintf(fd, "%d", zyl_event_stream_header_value_as_int16(header));
        break;
      case ZYL_EVENT_STREAM_HEADER_INT32:
        fprintf(fd, "%d", zyl_event_stream_header_value_as_int32(header));
        break;
      case ZYL_EVENT_STREAM_HEADER_INT64:
      case ZYL_EVENT_STREAM_HEADER_TIMESTAMP:
        // PRId64 picks the right length modifier, since int64_t is long on some platforms and long
        // long on others.
        fprintf(fd, "%" PRId64, zyl_event_stream_header_value_as_int64(header));
        break;
      case ZYL_EVENT_STREAM_HEADER_UUID:
        // A UUID lies inside the header itself, unlike the two types below, whose bytes are
        // reached through a pointer. Its 16 bytes give 24 base64 characters.
        result = PrintBase64(fd, alloc, header->header_value.static_val, 16);
        break;
      case ZYL_EVENT_STREAM_HEADER_BYTE_BUF:
      case ZYL_EVENT_STREAM_HEADER_STRING:
        result = PrintBase64(fd, alloc, header->header_value.variable_len_val, header->header_value_len);
        break;
    }
    // JSON allows no comma after the last item: with three headers, those at index 0 and 1 get one
    // and index 2 does not.
    fprintf(fd, "\n    }%s\n", i + 1 < count ? "," : "");
  }
  // Released before the result is looked at, so the success and failure paths share this one
  // clean-up.
  zyl_event_stream_headers_list_cleanup(&headers);
  if (result != ZYL_OP_SUCCESS) {
    return result;
  }
  fprintf(fd, "  ],\n  \"payload\": ");
  result = PrintBase64(fd, alloc, zyl_event_stream_message_payload(message),
                       zyl_event_stream_message_payload_len(message));
  if (result != ZYL_OP_SUCCESS) {
    return result;
  }
  fprintf(fd, ",\n  \"message_crc\": %d\n}\n", static_cast<int32_t>(zyl_event_stream_message_message_crc(message)));
  return ZYL_OP_SUCCESS;
}

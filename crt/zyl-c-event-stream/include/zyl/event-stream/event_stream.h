// Event-stream messages: a 12-byte big-endian prelude (total length, headers
// length, prelude CRC-32), typed headers, an opaque payload and a CRC-32 of
// everything before it. Library start-up (error block slot 4, four log
// subjects), header lists, whole-message encoding and validation.
#pragma once

#include <stdio.h>

#include "zyl/common/array_list.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"

#define ZYL_C_EVENT_STREAM_PACKAGE_ID 4

enum zyl_event_stream_errors {
  ZYL_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH = ZYL_ERROR_ENUM_BEGIN_RANGE(ZYL_C_EVENT_STREAM_PACKAGE_ID),
  ZYL_ERROR_EVENT_STREAM_INSUFFICIENT_BUFFER_LEN,
  ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED,
  ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE,
  ZYL_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE,
  ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
  ZYL_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE,
  ZYL_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE,
  ZYL_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED,
  ZYL_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR,
  ZYL_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED,
  ZYL_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED,
  ZYL_ERROR_EVENT_STREAM_END_RANGE = ZYL_ERROR_ENUM_END_RANGE(ZYL_C_EVENT_STREAM_PACKAGE_ID),
};

enum zyl_event_stream_log_subject {
  ZYL_LS_EVENT_STREAM_GENERAL = ZYL_LOG_SUBJECT_BEGIN_RANGE(ZYL_C_EVENT_STREAM_PACKAGE_ID),
  ZYL_LS_EVENT_STREAM_CHANNEL_HANDLER,
  ZYL_LS_EVENT_STREAM_RPC_SERVER,
  ZYL_LS_EVENT_STREAM_RPC_CLIENT,
  ZYL_LS_EVENT_STREAM_LAST = ZYL_LOG_SUBJECT_END_RANGE(ZYL_C_EVENT_STREAM_PACKAGE_ID),
};

#define ZYL_EVENT_STREAM_PRELUDE_LENGTH 12
#define ZYL_EVENT_STREAM_TRAILER_LENGTH 4
#define ZYL_EVENT_STREAM_MAX_MESSAGE_SIZE (16 * 1024 * 1024)
#define ZYL_EVENT_STREAM_MAX_HEADERS_SIZE (128 * 1024)
#define ZYL_EVENT_STREAM_HEADER_NAME_LEN_MAX 127
#define ZYL_EVENT_STREAM_HEADER_VALUE_LEN_MAX 65535

enum zyl_event_stream_header_value_type {
  ZYL_EVENT_STREAM_HEADER_BOOL_TRUE = 0,
  ZYL_EVENT_STREAM_HEADER_BOOL_FALSE,
  ZYL_EVENT_STREAM_HEADER_BYTE,
  ZYL_EVENT_STREAM_HEADER_INT16,
  ZYL_EVENT_STREAM_HEADER_INT32,
  ZYL_EVENT_STREAM_HEADER_INT64,
  ZYL_EVENT_STREAM_HEADER_BYTE_BUF,
  ZYL_EVENT_STREAM_HEADER_STRING,
  ZYL_EVENT_STREAM_HEADER_TIMESTAMP,
  ZYL_EVENT_STREAM_HEADER_UUID,
};

struct zyl_event_stream_header_value_pair {
  uint8_t header_name_len;
  char header_name[ZYL_EVENT_STREAM_HEADER_NAME_LEN_MAX];
  enum zyl_event_stream_header_value_type header_value_type;
  union {
    uint8_t* variable_len_val;  // types 6 and 7
    uint8_t static_val[16];     // the wire bytes of the fixed types
  } header_value;
  uint16_t header_value_len;
  int8_t value_owned;  // 1: variable_len_val is freed with the list
};

struct zyl_event_stream_message {
  struct zyl_allocator* alloc;
  struct zyl_byte_buf message_buffer;
  uint8_t owns_buffer;
};

struct zyl_event_stream_message_prelude {
  uint32_t total_len;
  uint32_t headers_len;
  uint32_t prelude_crc;
};

// Guarded by a plain flag: the first clean-up tears the library down.
void zyl_event_stream_library_init(struct zyl_allocator* allocator);
void zyl_event_stream_library_clean_up(void);

// Header lists: array lists of zyl_event_stream_header_value_pair.
int zyl_event_stream_headers_list_init(struct zyl_array_list* headers, struct zyl_allocator* allocator);
void zyl_event_stream_headers_list_cleanup(struct zyl_array_list* headers);

// Adders copy the name (at most 127 bytes) and append the header.
int zyl_event_stream_add_bool_header(struct zyl_array_list* headers, const char* name, uint8_t name_len, int8_t value);
int zyl_event_stream_add_byte_header(struct zyl_array_list* headers, const char* name, uint8_t name_len, int8_t value);
int zyl_event_stream_add_int16_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                      int16_t value);
int zyl_event_stream_add_int32_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                      int32_t value);
int zyl_event_stream_add_int64_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                      int64_t value);
int zyl_event_stream_add_timestamp_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                          int64_t value);
int zyl_event_stream_add_uuid_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                     const uint8_t* value);
// copy: the list owns a copy of the value; otherwise it keeps the caller's
// pointer, and the caller keeps the bytes alive.
int zyl_event_stream_add_string_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                       const char* value, uint16_t value_len, int8_t copy);
int zyl_event_stream_add_bytebuf_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                        uint8_t* value, uint16_t value_len, int8_t copy);

// By value, nothing allocated or owned; -1 for a name over 127 or a value
// over 65535 bytes.
int zyl_event_stream_create_string_header(struct zyl_event_stream_header_value_pair* out_header,
                                          struct zyl_byte_cursor name, struct zyl_byte_cursor value);
int zyl_event_stream_create_int32_header(struct zyl_event_stream_header_value_pair* out_header,
                                         struct zyl_byte_cursor name, int32_t value);

struct zyl_byte_buf zyl_event_stream_header_name(struct zyl_event_stream_header_value_pair* header);
int8_t zyl_event_stream_header_value_as_byte(struct zyl_event_stream_header_value_pair* header);
int8_t zyl_event_stream_header_value_as_bool(struct zyl_event_stream_header_value_pair* header);
int16_t zyl_event_stream_header_value_as_int16(struct zyl_event_stream_header_value_pair* header);
int32_t zyl_event_stream_header_value_as_int32(struct zyl_event_stream_header_value_pair* header);
int64_t zyl_event_stream_header_value_as_int64(struct zyl_event_stream_header_value_pair* header);
int64_t zyl_event_stream_header_value_as_timestamp(struct zyl_event_stream_header_value_pair* header);
struct zyl_byte_buf zyl_event_stream_header_value_as_bytebuf(struct zyl_event_stream_header_value_pair* header);
struct zyl_byte_buf zyl_event_stream_header_value_as_string(struct zyl_event_stream_header_value_pair* header);
struct zyl_byte_buf zyl_event_stream_header_value_as_uuid(struct zyl_event_stream_header_value_pair* header);
uint16_t zyl_event_stream_header_value_length(struct zyl_event_stream_header_value_pair* header);

size_t zyl_event_stream_compute_headers_required_buffer_len(const struct zyl_array_list* headers);
// The buffer must hold the computed length; returns the bytes written.
size_t zyl_event_stream_write_headers_to_buffer(const struct zyl_array_list* headers, uint8_t* buffer);
// Appends one record per encoded header; string and byte-buffer values point
// into buffer, so the list must not outlive it.
int zyl_event_stream_read_headers_from_buffer(struct zyl_array_list* headers, const uint8_t* buffer,
                                              size_t headers_len);

int zyl_event_stream_message_init(struct zyl_event_stream_message* message, struct zyl_allocator* alloc,
                                  const struct zyl_array_list* headers, const struct zyl_byte_buf* payload);
// Validates and uses the bytes in place.
int zyl_event_stream_message_from_buffer(struct zyl_event_stream_message* message, struct zyl_allocator* alloc,
                                         struct zyl_byte_buf* buffer);
// Validates and keeps a private copy.
int zyl_event_stream_message_from_buffer_copy(struct zyl_event_stream_message* message, struct zyl_allocator* alloc,
                                              const struct zyl_byte_buf* buffer);
void zyl_event_stream_message_clean_up(struct zyl_event_stream_message* message);

uint32_t zyl_event_stream_message_total_length(const struct zyl_event_stream_message* message);
uint32_t zyl_event_stream_message_headers_len(const struct zyl_event_stream_message* message);
uint32_t zyl_event_stream_message_prelude_crc(const struct zyl_event_stream_message* message);
uint32_t zyl_event_stream_message_message_crc(const struct zyl_event_stream_message* message);
int zyl_event_stream_message_headers(const struct zyl_event_stream_message* message, struct zyl_array_list* headers);
const uint8_t* zyl_event_stream_message_payload(const struct zyl_event_stream_message* message);
uint32_t zyl_event_stream_message_payload_len(const struct zyl_event_stream_message* message);
const uint8_t* zyl_event_stream_message_buffer(const struct zyl_event_stream_message* message);

// Writes the message as JSON text, one item per line.
int zyl_event_stream_message_to_debug_str(FILE* fd, const struct zyl_event_stream_message* message);

// Event-stream library start-up, header lists and whole messages.
#include "zyl/event-stream/event_stream.h"

#include <inttypes.h>
#include <string.h>

#include "zyl/checksums/crc.h"
#include "zyl/common/encoding.h"
#include "zyl/io/io.h"

namespace {

#define EVENT_STREAM_ERROR(C, ES) ZYL_DEFINE_ERROR_INFO(C, ES, "libzyl-eventlib")

const zyl_error_info s_errors[] = {
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH, "Buffer length mismatch"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_INSUFFICIENT_BUFFER_LEN, "insufficient buffer length"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, "a field for the message was too large"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE, "prelude checksum was incorrect"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE, "message checksum was incorrect"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN, "message headers length was incorrect"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE, "An unknown header type was encountered"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE,
                       "message parser encountered an illegal state"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_RPC_CONNECTION_CLOSED, "event stream rpc connection has been closed"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_RPC_PROTOCOL_ERROR,
                       "event stream rpc connection has encountered a protocol error"),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_RPC_STREAM_CLOSED, "event stream rpc connection stream is closed."),
    EVENT_STREAM_ERROR(ZYL_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED,
                       "event stream rpc stream continuation was not successfully activated before use. Call "
                       "zyl_event_stream_rpc_client_continuation_activate() before using a stream continuation "
                       "token."),
};

// The count is taken from the array, so a new entry above is registered without a change here.
const zyl_error_info_list s_error_list = {s_errors, static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_errors))};

const zyl_log_subject_info s_subjects[] = {
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_EVENT_STREAM_GENERAL, "event-stream-general",
                                "Subject for zyl-eventlib logging that defies categorization."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_EVENT_STREAM_CHANNEL_HANDLER, "event-stream-channel-handler",
                                "Subject for event-stream channel handler related logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_EVENT_STREAM_RPC_SERVER, "event-stream-rpc-server",
                                "Subject for event-stream rpc server."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_EVENT_STREAM_RPC_CLIENT, "event-stream-rpc-client",
                                "Subject for event-stream rpc client."),
};

const zyl_log_subject_info_list s_subject_list = {s_subjects, ZYL_ARRAY_SIZE(s_subjects)};

// Makes repeated init and clean-up calls harmless: each of the two does its work only when this
// flag shows the opposite state.
uint8_t s_event_stream_library_initialized = 0;

using Header = zyl_event_stream_header_value_pair;

// Value bytes on the wire of the fixed types; -1 for the two variable ones.
int FixedValueLen(uint8_t type) {
  // Indexed by the type byte, so the type must be 0 to 9; callers with a type from the wire check
  // that first. The -1 entries must not reach a length cast, where they would turn into a huge
  // size.
  static const int kLens[] = {0, 0, 1, 2, 4, 8, -1, -1, 8, 16};
  return kLens[type];
}

bool IsVariable(zyl_event_stream_header_value_type type) {
  return type == ZYL_EVENT_STREAM_HEADER_BYTE_BUF || type == ZYL_EVENT_STREAM_HEADER_STRING;
}

uint32_t ReadBe32(const uint8_t* p) {
  // Each high byte is widened before its shift; otherwise it would be promoted to int, and 0x80 or
  // more shifted by 24 would run into the sign bit. The bytes 00 00 01 02 give 258.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void WriteBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint64_t ReadBeN(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    // Each step moves the earlier bytes up by eight bits, so 01 02 gives 1, then 258. More than
    // eight bytes would push the first ones out.
    v = (v << 8) | p[i];
  }
  return v;
}

void WriteBeN(uint8_t* p, uint64_t v, size_t n) {
  // Fills from the last byte backwards, taking the low byte each time: 0x0102 with n = 2 stores 02
  // in p[1], then 01 in p[0]. With n = 0 nothing is written, which the bool headers depend on.
  for (size_t i = n; i > 0; --i) {
    p[i - 1] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// Passing an earlier result as previous continues that checksum over further bytes; 0 starts a new
// one.
uint32_t Crc(const uint8_t* p, size_t len, uint32_t previous) {
  // The checksum takes int lengths; messages are at most 16 MiB.
  return zyl_checksums_crc32(p, static_cast<int>(len), previous);
}

// Common start of the headers built from caller values. It sets the name and type and leaves the
// value for the caller to fill in.
int StartHeader(Header* header, const char* name, uint8_t name_len, zyl_event_stream_header_value_type type) {
  // Zeroing clears value_owned, so a header counts as borrowing its value until AddVariable marks
  // a copy as its own.
  memset(header, 0, sizeof(*header));
  if (name_len > ZYL_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
  }
  header->header_name_len = name_len;
  // The guard lets a null name through when its length is 0, as memcpy must not be given a null
  // pointer.
  if (name_len > 0) {
    memcpy(header->header_name, name, name_len);
  }
  header->header_value_type = type;
  return ZYL_OP_SUCCESS;
}

// Adds a header whose value fits in an integer. The value comes as raw unsigned bits and is stored
// big-endian, already in wire form, so writing the header later is a plain copy.
int AddFixed(zyl_array_list* headers, const char* name, uint8_t name_len, zyl_event_stream_header_value_type type,
             uint64_t value) {
  Header header;
  if (StartHeader(&header, name, name_len, type) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  header.header_value_len = static_cast<uint16_t>(FixedValueLen(type));
  // Only the low bytes of the value are stored: an int16 of -2 arrives as 0xFFFE and becomes FF
  // FE.
  WriteBeN(header.header_value.static_val, value, header.header_value_len);
  return zyl_array_list_push_back(headers, &header);
}

// With copy set, the bytes are duplicated and belong to the header. Without it the header keeps
// the caller's pointer, so those bytes must outlive the list's use.
int AddVariable(zyl_array_list* headers, const char* name, uint8_t name_len, zyl_event_stream_header_value_type type,
                const uint8_t* value, uint16_t value_len, int8_t copy) {
  Header header;
  if (StartHeader(&header, name, name_len, type) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  header.header_value_len = value_len;
  if (copy && value_len > 0) {
    // Taken from the list's own allocator because the list clean-up releases it through that same
    // allocator.
    header.header_value.variable_len_val = static_cast<uint8_t*>(zyl_mem_acquire(headers->alloc, value_len));
    if (header.header_value.variable_len_val == nullptr) {
      return ZYL_OP_ERR;
    }
    memcpy(header.header_value.variable_len_val, value, value_len);
    // Set only once a copy exists. An empty copied value keeps a null pointer and is not owned, so
    // there is nothing to release for it.
    header.value_owned = 1;
  } else if (!copy) {
    header.header_value.variable_len_val = const_cast<uint8_t*>(value);
  }
  if (zyl_array_list_push_back(headers, &header) != ZYL_OP_SUCCESS) {
    // The header did not get into the list, so the list clean-up would not find this copy and it
    // has to be released here.
    if (header.value_owned) {
      zyl_mem_release(headers->alloc, header.header_value.variable_len_val);
    }
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

int CreateByValue(Header* out, zyl_byte_cursor name, zyl_event_stream_header_value_type type) {
  // Checked at full width before the cast to eight bits below; a name of 261 bytes would otherwise
  // be cut to 5 and accepted.
  if (name.len > ZYL_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
  }
  return StartHeader(out, reinterpret_cast<const char*>(name.ptr), static_cast<uint8_t>(name.len), type);
}

// Checks a whole serialized message, after which the message accessors can read at the offsets it
// contains without checks of their own.
int Validate(const zyl_byte_buf* buffer) {
  // The size test comes first so that the length field is read only from a buffer long enough to
  // hold it. The declared length must match exactly, so trailing bytes are refused too.
  if (buffer->len < ZYL_EVENT_STREAM_PRELUDE_LENGTH + ZYL_EVENT_STREAM_TRAILER_LENGTH ||
      buffer->len != ReadBe32(buffer->buffer)) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH);
  }
  const size_t total = buffer->len;
  if (total > ZYL_EVENT_STREAM_MAX_MESSAGE_SIZE) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
  }
  // Covers the two length fields, bytes 0 to 7, and is stored right behind them.
  const uint32_t prelude_crc = Crc(buffer->buffer, 8, 0);
  if (prelude_crc != ReadBe32(buffer->buffer + 8)) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE);
  }
  // Continues from the prelude checksum, so the result covers everything before the trailer,
  // including the stored prelude checksum. For a total of 29 it runs over 17 bytes, 8 to 24, and
  // the trailer sits at 25.
  const uint32_t message_crc = Crc(buffer->buffer + 8, total - 12, prelude_crc);
  if (message_crc != ReadBe32(buffer->buffer + total - 4)) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE);
  }
  // The 16 bytes are the 12-byte prelude and the 4-byte trailer. The first test keeps this
  // subtraction from wrapping, and this one keeps the payload length from doing so.
  if (ReadBe32(buffer->buffer + 4) > total - 16) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

void zyl_event_stream_library_init(struct zyl_allocator* allocator) {
  // Calls are not counted: after several inits, a single clean-up shuts the library down.
  if (s_event_stream_library_initialized) {
    return;
  }
  s_event_stream_library_initialized = 1;
  zyl_io_library_init(allocator);
  zyl_register_error_info(&s_error_list);
  zyl_register_log_subject_info_list(&s_subject_list);
}

void zyl_event_stream_library_clean_up(void) {
  if (!s_event_stream_library_initialized) {
    return;
  }
  s_event_stream_library_initialized = 0;
  // Undoes init in reverse order, so the io library goes last, after this library's lists have
  // been unregistered.
  zyl_unregister_log_subject_info_list(&s_subject_list);
  zyl_unregister_error_info(&s_error_list);
  zyl_io_library_clean_up();
}

int zyl_event_stream_headers_list_init(struct zyl_array_list* headers, struct zyl_allocator* allocator) {
  // Room for four headers to begin with; the list is dynamic and grows beyond that.
  return zyl_array_list_init_dynamic(headers, allocator, 4, sizeof(Header));
}

// Releases the values the headers own, then the list itself. Values borrowed from a caller or a
// message buffer are left alone.
void zyl_event_stream_headers_list_cleanup(struct zyl_array_list* headers) {
  if (headers == nullptr || !zyl_array_list_is_valid(headers)) {
    return;
  }
  const size_t count = zyl_array_list_length(headers);
  for (size_t i = 0; i < count; ++i) {
    void* ptr = nullptr;
    zyl_array_list_get_at_ptr(headers, &ptr, i);
    auto* header = static_cast<Header*>(ptr);
    // The type is checked as well because only the two variable types keep their value behind a
    // pointer.
    if (header->value_owned && IsVariable(header->header_value_type)) {
      zyl_mem_release(headers->alloc, header->header_value.variable_len_val);
    }
  }
  zyl_array_list_clean_up(headers);
  memset(headers, 0, sizeof(*headers));
}

int zyl_event_stream_add_bool_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                     int8_t value) {
  // The truth value lives in the type itself, so the header has no value bytes and the 0 passed
  // here is not stored.
  return AddFixed(headers, name, name_len, value ? ZYL_EVENT_STREAM_HEADER_BOOL_TRUE : ZYL_EVENT_STREAM_HEADER_BOOL_FALSE,
                  0);
}

int zyl_event_stream_add_byte_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                     int8_t value) {
  // The cast keeps the bit pattern, so -1 is stored as FF and reads back as -1.
  return AddFixed(headers, name, name_len, ZYL_EVENT_STREAM_HEADER_BYTE, static_cast<uint8_t>(value));
}

int zyl_event_stream_add_int16_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                      int16_t value) {
  return AddFixed(headers, name, name_len, ZYL_EVENT_STREAM_HEADER_INT16, static_cast<uint16_t>(value));
}

int zyl_event_stream_add_int32_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                      int32_t value) {
  return AddFixed(headers, name, name_len, ZYL_EVENT_STREAM_HEADER_INT32, static_cast<uint32_t>(value));
}

int zyl_event_stream_add_int64_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                      int64_t value) {
  return AddFixed(headers, name, name_len, ZYL_EVENT_STREAM_HEADER_INT64, static_cast<uint64_t>(value));
}

int zyl_event_stream_add_timestamp_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                          int64_t value) {
  // Stored in the same eight bytes as an int64 header, with just the type telling them apart; the
  // number is neither checked nor converted.
  return AddFixed(headers, name, name_len, ZYL_EVENT_STREAM_HEADER_TIMESTAMP, static_cast<uint64_t>(value));
}

int zyl_event_stream_add_uuid_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                     const uint8_t* value) {
  Header header;
  if (StartHeader(&header, name, name_len, ZYL_EVENT_STREAM_HEADER_UUID) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Sixteen bytes do not fit the integer that AddFixed takes, so they are copied in the order
  // given. The value must point to at least 16 readable bytes.
  header.header_value_len = 16;
  memcpy(header.header_value.static_val, value, 16);
  return zyl_array_list_push_back(headers, &header);
}

int zyl_event_stream_add_string_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                       const char* value, uint16_t value_len, int8_t copy) {
  return AddVariable(headers, name, name_len, ZYL_EVENT_STREAM_HEADER_STRING, reinterpret_cast<const uint8_t*>(value),
                     value_len, copy);
}

int zyl_event_stream_add_bytebuf_header(struct zyl_array_list* headers, const char* name, uint8_t name_len,
                                        uint8_t* value, uint16_t value_len, int8_t copy) {
  return AddVariable(headers, name, name_len, ZYL_EVENT_STREAM_HEADER_BYTE_BUF, value, value_len, copy);
}

// Fills a single header outside a list. The value is borrowed, so its bytes must stay valid as
// long as the header is used.
int zyl_event_stream_create_string_header(struct zyl_event_stream_header_value_pair* out_header,
                                          struct zyl_byte_cursor name, struct zyl_byte_cursor value) {
  // The 16-bit length field would cut a longer value.
  if (value.len > ZYL_EVENT_STREAM_HEADER_VALUE_LEN_MAX) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
  }
  if (CreateByValue(out_header, name, ZYL_EVENT_STREAM_HEADER_STRING) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  out_header->header_value.variable_len_val = value.ptr;
  out_header->header_value_len = static_cast<uint16_t>(value.len);
  return ZYL_OP_SUCCESS;
}

// Fills a single header outside a list; the number is stored within it, so nothing outside has to
// be kept alive for the value.
int zyl_event_stream_create_int32_header(struct zyl_event_stream_header_value_pair* out_header,
                                         struct zyl_byte_cursor name, int32_t value) {
  if (CreateByValue(out_header, name, ZYL_EVENT_STREAM_HEADER_INT32) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  out_header->header_value_len = 4;
  WriteBe32(out_header->header_value.static_val, static_cast<uint32_t>(value));
  return ZYL_OP_SUCCESS;
}

// The result refers to the name inside the header, so it must not be used after the header is
// gone. The name has a length and no promised terminating zero.
struct zyl_byte_buf zyl_event_stream_header_name(struct zyl_event_stream_header_value_pair* header) {
  return zyl_byte_buf_from_array(header->header_name, header->header_name_len);
}

// Like the other value readers below, it does not check the header's type; the caller must have
// looked at it first.
int8_t zyl_event_stream_header_value_as_byte(struct zyl_event_stream_header_value_pair* header) {
  return static_cast<int8_t>(header->header_value.static_val[0]);
}

int8_t zyl_event_stream_header_value_as_bool(struct zyl_event_stream_header_value_pair* header) {
  // Decided by the type and not by the value bytes, since a true header made by the add function
  // has a zero value while one read from a buffer has a 1 there.
  return header->header_value_type == ZYL_EVENT_STREAM_HEADER_BOOL_TRUE ? 1 : 0;
}

int16_t zyl_event_stream_header_value_as_int16(struct zyl_event_stream_header_value_pair* header) {
  // Narrowing the unsigned result restores the sign: FF FE reads as 65534 and becomes -2.
  return static_cast<int16_t>(ReadBeN(header->header_value.static_val, 2));
}

int32_t zyl_event_stream_header_value_as_int32(struct zyl_event_stream_header_value_pair* header) {
  return static_cast<int32_t>(ReadBeN(header->header_value.static_val, 4));
}

int64_t zyl_event_stream_header_value_as_int64(struct zyl_event_stream_header_value_pair* header) {
  return static_cast<int64_t>(ReadBeN(header->header_value.static_val, 8));
}

int64_t zyl_event_stream_header_value_as_timestamp(struct zyl_event_stream_header_value_pair* header) {
  return zyl_event_stream_header_value_as_int64(header);
}

struct zyl_byte_buf zyl_event_stream_header_value_as_bytebuf(struct zyl_event_stream_header_value_pair* header) {
  // Refers to the bytes the header points to, which may belong to the caller or to a message
  // buffer. Meant for the variable types, as the fixed ones keep their bytes in static_val.
  return zyl_byte_buf_from_array(header->header_value.variable_len_val, header->header_value_len);
}

struct zyl_byte_buf zyl_event_stream_header_value_as_string(struct zyl_event_stream_header_value_pair* header) {
  return zyl_byte_buf_from_array(header->header_value.variable_len_val, header->header_value_len);
}

struct zyl_byte_buf zyl_event_stream_header_value_as_uuid(struct zyl_event_stream_header_value_pair* header) {
  return zyl_byte_buf_from_array(header->header_value.static_val, 16);
}

uint16_t zyl_event_stream_header_value_length(struct zyl_event_stream_header_value_pair* header) {
  // Counts value bytes without the two-byte length field of the variable types; it is 0 for bool
  // headers.
  return header->header_value_len;
}

// Must agree byte for byte with the writer below, because message init sizes its buffer by this
// sum. A null list means no headers.
size_t zyl_event_stream_compute_headers_required_buffer_len(const struct zyl_array_list* headers) {
  if (headers == nullptr) {
    return 0;
  }
  size_t total = 0;
  const size_t count = zyl_array_list_length(headers);
  for (size_t i = 0; i < count; ++i) {
    void* ptr = nullptr;
    zyl_array_list_get_at_ptr(headers, &ptr, i);
    const auto* header = static_cast<const Header*>(ptr);
    // The two extra bytes are the name length and the type. A string header with name "a" and
    // value "xyz" takes 1 + 2 + 3, plus 2 for its value length, so 8 in total.
    total += header->header_name_len + 2u;
    if (header->header_value_type != ZYL_EVENT_STREAM_HEADER_BOOL_TRUE &&
        header->header_value_type != ZYL_EVENT_STREAM_HEADER_BOOL_FALSE) {
      total += header->header_value_len;
    }
    if (IsVariable(header->header_value_type)) {
      total += 2;
    }
  }
  return total;
}

// Does no bounds checks: the buffer must have the room computed by the function above. Returns the
// number of bytes written, 0 for a null list.
size_t zyl_event_stream_write_headers_to_buffer(const struct zyl_array_list* headers, uint8_t* buffer) {
  if (headers == nullptr) {
    return 0;
  }
  uint8_t* out = buffer;
  const size_t count = zyl_array_list_length(headers);
  for (size_t i = 0; i < count; ++i) {
    void* ptr = nullptr;
    zyl_array_list_get_at_ptr(headers, &ptr, i);
    const auto* header = static_cast<const Header*>(ptr);
    *out++ = header->header_name_len;
    memcpy(out, header->header_name, header->header_name_len);
    out += header->header_name_len;
    *out++ = static_cast<uint8_t>(header->header_value_type);
    if (IsVariable(header->header_value_type)) {
      // Only the variable types carry a length on the wire; for the others a reader derives it
      // from the type.
      WriteBeN(out, header->header_value_len, 2);
      out += 2;
      // An empty value may have a null pointer, which memcpy must not be given.
      if (header->header_value_len > 0) {
        memcpy(out, header->header_value.variable_len_val, header->header_value_len);
      }
      out += header->header_value_len;
    } else if (header->header_value_type != ZYL_EVENT_STREAM_HEADER_BOOL_TRUE &&
               header->header_value_type != ZYL_EVENT_STREAM_HEADER_BOOL_FALSE) {
      // Already big-endian in the header, so no conversion is needed here.
      memcpy(out, header->header_value.static_val, header->header_value_len);
      out += header->header_value_len;
    }
  }
  return static_cast<size_t>(out - buffer);
}

// Appends to a list that has been initialised. On failure the headers read so far stay in it, so
// the caller must clean it up in both cases. A length of 0 succeeds and adds none.
int zyl_event_stream_read_headers_from_buffer(struct zyl_array_list* headers, const uint8_t* buffer,
                                              size_t headers_len) {
  if (headers_len > ZYL_EVENT_STREAM_MAX_HEADERS_SIZE) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
  }
  size_t pos = 0;
  // Every part is checked against the region before it is read.
  while (pos < headers_len) {
    Header header;
    memset(&header, 0, sizeof(header));
    const size_t name_len = buffer[pos++];
    if (name_len > ZYL_EVENT_STREAM_HEADER_NAME_LEN_MAX) {
      return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
    }
    // The extra byte is the type that follows the name. Since pos never passes headers_len,
    // subtracting cannot wrap. With a region of 5 bytes and a name length of 4, 4 bytes remain
    // where 5 are needed, so it fails.
    if (headers_len - pos < name_len + 1) {
      return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
    }
    header.header_name_len = static_cast<uint8_t>(name_len);
    memcpy(header.header_name, buffer + pos, name_len);
    pos += name_len;
    const uint8_t type = buffer[pos++];
    // Must come before the cast and the length lookup, which would otherwise read past the end of
    // its table.
    if (type > ZYL_EVENT_STREAM_HEADER_UUID) {
      return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE);
    }
    header.header_value_type = static_cast<zyl_event_stream_header_value_type>(type);
    if (IsVariable(header.header_value_type)) {
      if (headers_len - pos < 2) {
        return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
      }
      const size_t value_len = ReadBeN(buffer + pos, 2);
      pos += 2;
      if (headers_len - pos < value_len) {
        return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
      }
      header.header_value_len = static_cast<uint16_t>(value_len);
      // Points into the buffer instead of copying, so the buffer must outlive the list.
      // value_owned stays 0, which keeps the clean-up from releasing these bytes.
      header.header_value.variable_len_val = const_cast<uint8_t*>(buffer + pos);
      pos += value_len;
    } else if (type == ZYL_EVENT_STREAM_HEADER_BOOL_TRUE || type == ZYL_EVENT_STREAM_HEADER_BOOL_FALSE) {
      header.header_value.static_val[0] = type == ZYL_EVENT_STREAM_HEADER_BOOL_TRUE ? 1 : 0;
    } else {
      // Cannot be -1 here, as the variable types were handled above.
      const size_t value_len = static_cast<size_t>(FixedValueLen(type));
      if (headers_len - pos < value_len) {
        return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN);
      }
      header.header_value_len = static_cast<uint16_t>(value_len);
      memcpy(header.header_value.static_val, buffer + pos, value_len);
      pos += value_len;
    }
    if (zyl_array_list_push_back(headers, &header) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

// Builds the whole message in one new buffer: two lengths, prelude checksum, headers, payload,
// message checksum. With 8 header bytes and 5 payload bytes the total is 29, with headers at 12,
// payload at 20 and trailer at 25.
int zyl_event_stream_message_init(struct zyl_event_stream_message* message, struct zyl_allocator* alloc,
                                  const struct zyl_array_list* headers, const struct zyl_byte_buf* payload) {
  // Done before the checks, so after a failed init the message owns nothing and can still be
  // passed to clean-up.
  memset(message, 0, sizeof(*message));
  const size_t headers_len = zyl_event_stream_compute_headers_required_buffer_len(headers);
  if (headers_len > ZYL_EVENT_STREAM_MAX_HEADERS_SIZE) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
  }
  const size_t payload_len = payload != nullptr ? payload->len : 0;
  size_t total = 0;
  // headers_len was limited above, so adding 16 to it is harmless; the payload length comes from
  // the caller and could wrap the sum.
  if (__builtin_add_overflow(payload_len, headers_len + 16, &total)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  if (total > ZYL_EVENT_STREAM_MAX_MESSAGE_SIZE) {
    return zyl_raise_error(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
  }
  if (zyl_byte_buf_init(&message->message_buffer, alloc, total) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  message->alloc = alloc;
  message->owns_buffer = 1;
  uint8_t* out = message->message_buffer.buffer;
  WriteBe32(out, static_cast<uint32_t>(total));
  WriteBe32(out + 4, static_cast<uint32_t>(headers_len));
  // Needs both length fields in place, and has to precede the message checksum, which starts from
  // it.
  const uint32_t prelude_crc = Crc(out, 8, 0);
  WriteBe32(out + 8, prelude_crc);
  zyl_event_stream_write_headers_to_buffer(headers, out + 12);
  if (payload_len > 0) {
    memcpy(out + 12 + headers_len, payload->buffer, payload_len);
  }
  WriteBe32(out + total - 4, Crc(out + 8, total - 12, prelude_crc));
  // The bytes were written through a raw pointer, so the buffer's length has to be set by hand.
  message->message_buffer.len = total;
  return ZYL_OP_SUCCESS;
}

// Borrows the caller's bytes after checking them: they must stay valid and unchanged while the
// message is in use, and clean-up leaves them alone.
int zyl_event_stream_message_from_buffer(struct zyl_event_stream_message* message, struct zyl_allocator* alloc,
                                         struct zyl_byte_buf* buffer) {
  memset(message, 0, sizeof(*message));
  if (Validate(buffer) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  message->alloc = alloc;
  message->message_buffer = zyl_byte_buf_from_array(buffer->buffer, buffer->len);
  message->owns_buffer = 0;
  return ZYL_OP_SUCCESS;
}

int zyl_event_stream_message_from_buffer_copy(struct zyl_event_stream_message* message, struct zyl_allocator* alloc,
                                              const struct zyl_byte_buf* buffer) {
  memset(message, 0, sizeof(*message));
  // Checked before copying, so a bad message costs no allocation.
  if (Validate(buffer) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (zyl_byte_buf_init_copy(&message->message_buffer, alloc, buffer) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  message->alloc = alloc;
  message->owns_buffer = 1;
  return ZYL_OP_SUCCESS;
}

// Zeroing at the end clears owns_buffer, so a second call releases nothing. The message must have
// been through one of the functions above, as the flag is read first.
void zyl_event_stream_message_clean_up(struct zyl_event_stream_message* message) {
  if (message->owns_buffer) {
    zyl_byte_buf_clean_up(&message->message_buffer);
  }
  memset(message, 0, sizeof(*message));
}

uint32_t zyl_event_stream_message_total_length(const struct zyl_event_stream_message* message) {
  // Read from the message bytes each time, like the fields below; this needs a message that was
  // set up successfully and not yet cleaned up.
  return ReadBe32(message->message_buffer.buffer);
}

uint32_t zyl_event_stream_message_headers_len(const struct zyl_event_stream_message* message) {
  return ReadBe32(message->message_buffer.buffer + 4);
}

uint32_t zyl_event_stream_message_prelude_crc(const struct zyl_event_stream_message* message) {
  return ReadBe32(message->message_buffer.buffer + 8);
}

uint32_t zyl_event_stream_message_message_crc(const struct zyl_event_stream_message* message) {
  // The trailer is the last four bytes, so its place follows from the total length.
  return ReadBe32(message->message_buffer.buffer + zyl_event_stream_message_total_length(message) - 4);
}

int zyl_event_stream_message_headers(const struct zyl_event_stream_message* message, struct zyl_array_list* headers) {
  // Parsed anew on each call and appended to the given list, so passing the same list twice adds
  // the headers twice. Variable values point into this message's buffer.
  return zyl_event_stream_read_headers_from_buffer(headers, message->message_buffer.buffer + 12,
                                                   zyl_event_stream_message_headers_len(message));
}

const uint8_t* zyl_event_stream_message_payload(const struct zyl_event_stream_message* message) {
  // For an empty payload this is the address of the trailer, so the pointer must be used together
  // with the payload length.
  return message->message_buffer.buffer + 12 + zyl_event_stream_message_headers_len(message);
}

uint32_t zyl_event_stream_message_payload_len(const struct zyl_event_stream_message* message) {
  // Cannot wrap for a message that was built or checked above: a total of 29 with 8 header bytes
  // leaves 5.
  return zyl_event_stream_message_total_length(message) - zyl_event_stream_message_headers_len(message) - 16;
}

const uint8_t* zyl_event_stream_message_buffer(const struct zyl_event_stream_message* message) {
  return message->message_buffer.buffer;
}

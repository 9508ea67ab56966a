// Header lists, messages, and the stream operations, which dispatch to the
// protocol's table.
#include "zyl/http/request_response.h"

#include <string.h>

#include "zyl/common/string.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/private/request_response_impl.h"
#include "zyl/http/statistics.h"

// Keeps HTTP headers and messages as reference-counted objects, and checks connection and stream
// calls before handing them to a protocol's vtable. Each header is copied into one allocation,
// name first and value right behind it, which the list owns. A message holds a reference to its
// header list, so several messages can share one list and see each other's changes. Cursors handed
// out point into this memory and last only until the entry or string is replaced or freed.
// Reference counts are atomic, but nothing here locks the lists or messages themselves.
struct zyl_http_headers {
  struct zyl_allocator* alloc;
  struct zyl_array_list array_list;  // of zyl_http_header
  struct zyl_atomic_var refcount;
};

// Both strings are owned by the message. They are null until set, and setting an empty value makes
// them null again.
struct zyl_http_message_request_data {
  struct zyl_string* method;
  struct zyl_string* path;
};

struct zyl_http_message_response_data {
  int status;  // -1 until set
};

struct zyl_http_message {
  struct zyl_allocator* allocator;
  struct zyl_http_headers* headers;
  // Borrowed: releasing the message does not release the stream, so whoever set it has to keep it
  // alive.
  struct zyl_input_stream* body_stream;
  struct zyl_atomic_var refcount;
  union {
    struct zyl_http_message_request_data request;
    struct zyl_http_message_response_data response;
  } subclass_data;
  // Just one of these two pointers is set, and it points into the union above. Which one it is
  // tells a request from a response, so the union must not be read without testing them.
  struct zyl_http_message_request_data* request_data;
  struct zyl_http_message_response_data* response_data;
};

namespace {

// The index has to be in range; callers check it or derive it from the count. The result points
// into the array's storage, so adding or erasing an entry can make it stale.
const zyl_http_header* HeaderAt(const zyl_http_headers* headers, size_t index) {
  void* ptr = nullptr;
  zyl_array_list_get_at_ptr(&headers->array_list, &ptr, index);
  return static_cast<const zyl_http_header*>(ptr);
}

// The name cursor's pointer is the start of the header's one allocation.
void RemoveAt(zyl_http_headers* headers, size_t index) {
  const zyl_http_header* header = HeaderAt(headers, index);
  // Free before the erase, which drops the entry and with it the only pointer to the block. The
  // value shares that block and goes too.
  zyl_mem_release(headers->alloc, header->name.ptr);
  zyl_array_list_erase(&headers->array_list, index);
}

// Copies the text into a new owned string, replacing the old one; an empty
// cursor leaves none.
int ReplaceString(zyl_allocator* alloc, zyl_string** dst, zyl_byte_cursor src) {
  // The copy is made before the old string is destroyed, for two reasons: src may be a cursor into
  // that old string, and a failed allocation then leaves the old value in place.
  zyl_string* copy = nullptr;
  if (src.len > 0) {
    copy = zyl_string_new_from_cursor(alloc, &src);
    if (copy == nullptr) {
      return ZYL_OP_ERR;
    }
  }
  zyl_string_destroy(*dst);
  *dst = copy;
  return ZYL_OP_SUCCESS;
}

// The cursor borrows the string's bytes. When there is no string, out is emptied as well as the
// error being raised, so it does not keep an earlier value.
int GetString(const zyl_string* str, zyl_byte_cursor* out) {
  if (str == nullptr) {
    *out = zyl_byte_cursor{0, nullptr};
    return zyl_raise_error(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE);
  }
  *out = zyl_byte_cursor_from_string(str);
  return ZYL_OP_SUCCESS;
}

// Given a header list, the message takes a reference of its own and the caller keeps theirs; given
// null, it starts with a new empty list.
zyl_http_message* MessageNew(zyl_allocator* alloc, zyl_http_headers* existing_headers, bool is_request) {
  auto* message = static_cast<zyl_http_message*>(zyl_mem_calloc(alloc, 1, sizeof(zyl_http_message)));
  if (message == nullptr) {
    return nullptr;
  }
  message->allocator = alloc;
  zyl_atomic_init_int(&message->refcount, 1);
  if (existing_headers != nullptr) {
    message->headers = zyl_http_headers_acquire(existing_headers);
  } else {
    message->headers = zyl_http_headers_new(alloc);
    if (message->headers == nullptr) {
      zyl_mem_release(alloc, message);
      return nullptr;
    }
  }
  if (is_request) {
    message->request_data = &message->subclass_data.request;
  } else {
    message->response_data = &message->subclass_data.response;
    // The calloc left 0 here, which the setter accepts as a status, so unset needs a value outside
    // its range of 0 to 999.
    message->response_data->status = -1;
  }
  return message;
}

// Shared refusal for calls that a stream's protocol lacks. The flag names the protocol of the
// called function, not of the stream, and only changes the log text; the result is an error either
// way.
int OtherProtocolOnly(const zyl_http_stream* stream, bool http1_function) {
  if (http1_function) {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_STREAM, "id=%p: HTTP/1 stream only function invoked on other stream, ignoring call.",
                   static_cast<const void*>(stream));
  } else {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_STREAM, "id=%p: HTTP/2 stream only function invoked on other stream, ignoring call.",
                   static_cast<const void*>(stream));
  }
  return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
}

}  // namespace

struct zyl_http_headers* zyl_http_headers_new(struct zyl_allocator* allocator) {
  auto* headers = static_cast<zyl_http_headers*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_http_headers)));
  if (headers == nullptr) {
    return nullptr;
  }
  headers->alloc = allocator;
  zyl_atomic_init_int(&headers->refcount, 1);
  if (zyl_array_list_init_dynamic(&headers->array_list, allocator, 16, sizeof(zyl_http_header)) != ZYL_OP_SUCCESS) {
    // No reference has been given out yet, so the struct is freed directly and not through the
    // release function.
    zyl_mem_release(allocator, headers);
    return nullptr;
  }
  return headers;
}

// Does not accept null, unlike the release function. The same pointer is returned so that a caller
// can store it in one expression.
struct zyl_http_headers* zyl_http_headers_acquire(struct zyl_http_headers* headers) {
  zyl_atomic_fetch_add(&headers->refcount, 1);
  return headers;
}

void zyl_http_headers_release(struct zyl_http_headers* headers) {
  if (headers == nullptr) {
    return;
  }
  // prev is the count before the subtraction: 1 means this was the last reference, and 0 means one
  // release too many, which stops the program.
  const size_t prev = zyl_atomic_fetch_sub(&headers->refcount, 1);
  ZYL_FATAL_ASSERT(prev != 0);
  if (prev == 1) {
    // Has to come before the array's clean-up, since the array holds only the header structs and
    // the list itself must free the text they point to.
    zyl_http_headers_clear(headers);
    zyl_array_list_clean_up(&headers->array_list);
    zyl_mem_release(headers->alloc, headers);
  }
}

// Copies the text, so the caller's cursors need not outlive the call. Duplicate names are kept as
// separate entries in the order they were added.
int zyl_http_headers_add_header(struct zyl_http_headers* headers, const struct zyl_http_header* header) {
  // A name of at least one byte also means the allocation below is never of size zero and the name
  // pointer can stand for the block.
  if (header->name.len == 0) {
    return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_HEADER_NAME);
  }
  // Tests by subtraction, because the sum itself could wrap: with a name of 4 bytes, a value
  // longer than SIZE_MAX - 4 is refused.
  if (header->value.len > SIZE_MAX - header->name.len) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  const size_t total = header->name.len + header->value.len;
  auto* storage = static_cast<uint8_t*>(zyl_mem_acquire(headers->alloc, total));
  if (storage == nullptr) {
    return ZYL_OP_ERR;
  }
  memcpy(storage, header->name.ptr, header->name.len);
  // An empty value may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (header->value.len > 0) {
    memcpy(storage + header->name.len, header->value.ptr, header->value.len);
  }
  // Starts from the caller's struct to keep its compression setting, then points both cursors at
  // the copy. For Host and a.b the block has 7 bytes: the name is 4 bytes at offset 0, the value 3
  // bytes at offset 4.
  zyl_http_header stored = *header;
  stored.name = zyl_byte_cursor{header->name.len, storage};
  stored.value = zyl_byte_cursor{header->value.len, storage + header->name.len};
  if (zyl_array_list_push_back(&headers->array_list, &stored) != ZYL_OP_SUCCESS) {
    // The list did not take the entry, so the block still belongs to this function.
    zyl_mem_release(headers->alloc, storage);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_http_headers_add(struct zyl_http_headers* headers, struct zyl_byte_cursor name, struct zyl_byte_cursor value) {
  const zyl_http_header header = {name, value, ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  return zyl_http_headers_add_header(headers, &header);
}

// Adds all headers or none. If the list had 3 entries and the third new one fails, the two already
// added are removed and the count is 3 again.
int zyl_http_headers_add_array(struct zyl_http_headers* headers, const struct zyl_http_header* array, size_t count) {
  const size_t before = zyl_http_headers_count(headers);
  for (size_t i = 0; i < count; ++i) {
    if (zyl_http_headers_add_header(headers, &array[i]) != ZYL_OP_SUCCESS) {
      // Kept because removing entries might set another error before this one is raised again.
      const int error = zyl_last_error();
      while (zyl_http_headers_count(headers) > before) {
        RemoveAt(headers, zyl_http_headers_count(headers) - 1);
      }
      return zyl_raise_error(error);
    }
  }
  return ZYL_OP_SUCCESS;
}

int zyl_http_headers_set(struct zyl_http_headers* headers, struct zyl_byte_cursor name, struct zyl_byte_cursor value) {
  // Add first: name or value may point into a header that is replaced.
  const size_t count_before = zyl_http_headers_count(headers);
  if (zyl_http_headers_add(headers, name, value) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // The new entry is at the old count. Its name is used from here on because the caller's name may
  // point into an entry that the loop frees, and the cursor is copied because removals shift the
  // array.
  const zyl_byte_cursor stored_name = HeaderAt(headers, count_before)->name;
  // Covers only the entries that were there before, so the new one survives. Setting A on the list
  // A, B, a adds index 3, then removes 2 and 0, leaving B and the new A; a replaced header thus
  // moves to the end.
  for (size_t i = count_before; i > 0; --i) {
    if (zyl_http_header_name_eq(HeaderAt(headers, i - 1)->name, stored_name)) {
      RemoveAt(headers, i - 1);
    }
  }
  return ZYL_OP_SUCCESS;
}

size_t zyl_http_headers_count(const struct zyl_http_headers* headers) {
  return zyl_array_list_length(&headers->array_list);
}

// The struct is copied out, but its cursors still point into the list's memory.
int zyl_http_headers_get_index(const struct zyl_http_headers* headers, size_t index,
                               struct zyl_http_header* out_header) {
  if (index >= zyl_http_headers_count(headers)) {
    return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
  }
  *out_header = *HeaderAt(headers, index);
  return ZYL_OP_SUCCESS;
}

// Returns the first match in insertion order. If there is none, out_value is left untouched.
int zyl_http_headers_get(const struct zyl_http_headers* headers, struct zyl_byte_cursor name,
                         struct zyl_byte_cursor* out_value) {
  const size_t count = zyl_http_headers_count(headers);
  for (size_t i = 0; i < count; ++i) {
    const zyl_http_header* header = HeaderAt(headers, i);
    if (zyl_http_header_name_eq(header->name, name)) {
      *out_value = header->value;
      return ZYL_OP_SUCCESS;
    }
  }
  return zyl_raise_error(ZYL_ERROR_HTTP_HEADER_NOT_FOUND);
}

// Built on the getter, so an absent name also raises the not-found error, which replaces the last
// error even though the caller only asked a question.
bool zyl_http_headers_has(const struct zyl_http_headers* headers, struct zyl_byte_cursor name) {
  zyl_byte_cursor value;
  return zyl_http_headers_get(headers, name, &value) == ZYL_OP_SUCCESS;
}

int zyl_http_headers_erase(struct zyl_http_headers* headers, struct zyl_byte_cursor name) {
  bool erased = false;
  // Runs backwards because each removal shifts later entries down; going forwards, the entry after
  // a removed one would be skipped.
  for (size_t i = zyl_http_headers_count(headers); i > 0; --i) {
    if (zyl_http_header_name_eq(HeaderAt(headers, i - 1)->name, name)) {
      RemoveAt(headers, i - 1);
      erased = true;
    }
  }
  return erased ? ZYL_OP_SUCCESS : zyl_raise_error(ZYL_ERROR_HTTP_HEADER_NOT_FOUND);
}

// Removes at most one entry, the first whose name matches without regard to case and whose value
// matches exactly.
int zyl_http_headers_erase_value(struct zyl_http_headers* headers, struct zyl_byte_cursor name,
                                 struct zyl_byte_cursor value) {
  const size_t count = zyl_http_headers_count(headers);
  for (size_t i = 0; i < count; ++i) {
    const zyl_http_header* header = HeaderAt(headers, i);
    if (zyl_http_header_name_eq(header->name, name) && zyl_byte_cursor_eq(&header->value, &value)) {
      RemoveAt(headers, i);
      // Returning at once is what makes the forward loop valid, as the removal has changed the
      // indexes and count is out of date.
      return ZYL_OP_SUCCESS;
    }
  }
  return zyl_raise_error(ZYL_ERROR_HTTP_HEADER_NOT_FOUND);
}

int zyl_http_headers_erase_index(struct zyl_http_headers* headers, size_t index) {
  if (index >= zyl_http_headers_count(headers)) {
    return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
  }
  RemoveAt(headers, index);
  return ZYL_OP_SUCCESS;
}

// Goes from the end so that no entry has to be shifted. The list stays usable afterwards.
void zyl_http_headers_clear(struct zyl_http_headers* headers) {
  for (size_t i = zyl_http_headers_count(headers); i > 0; --i) {
    RemoveAt(headers, i - 1);
  }
}

// HTTP field names ignore case, so Host and host are the same header. The lookups, set and both
// erasures by name use this one rule.
bool zyl_http_header_name_eq(struct zyl_byte_cursor name_a, struct zyl_byte_cursor name_b) {
  return zyl_byte_cursor_eq_ignore_case(&name_a, &name_b);
}

struct zyl_http_message* zyl_http_message_new_request(struct zyl_allocator* allocator) {
  return MessageNew(allocator, nullptr, true);
}

// A null list is accepted and gives the same result as zyl_http_message_new_request.
struct zyl_http_message* zyl_http_message_new_request_with_headers(struct zyl_allocator* allocator,
                                                                    struct zyl_http_headers* existing_headers) {
  return MessageNew(allocator, existing_headers, true);
}

struct zyl_http_message* zyl_http_message_new_response(struct zyl_allocator* allocator) {
  return MessageNew(allocator, nullptr, false);
}

struct zyl_http_message* zyl_http_message_acquire(struct zyl_http_message* message) {
  zyl_atomic_fetch_add(&message->refcount, 1);
  return message;
}

void zyl_http_message_release(struct zyl_http_message* message) {
  if (message == nullptr) {
    return;
  }
  const size_t prev = zyl_atomic_fetch_sub(&message->refcount, 1);
  ZYL_FATAL_ASSERT(prev != 0);
  if (prev != 1) {
    return;
  }
  // Only a request has strings to free; for a response the union holds an int, and reading it as
  // pointers would be wrong.
  if (message->request_data != nullptr) {
    zyl_string_destroy(message->request_data->method);
    zyl_string_destroy(message->request_data->path);
  }
  // Drops this message's reference only. A list shared with another message or held by a caller
  // lives on.
  zyl_http_headers_release(message->headers);
  zyl_mem_release(message->allocator, message);
}

// The same as a release: the message stays alive while other references exist.
void zyl_http_message_destroy(struct zyl_http_message* message) { zyl_http_message_release(message); }

bool zyl_http_message_is_request(const struct zyl_http_message* message) { return message->request_data != nullptr; }

bool zyl_http_message_is_response(const struct zyl_http_message* message) {
  return message->response_data != nullptr;
}

// A response is refused with an invalid state. An empty method clears the stored one, after which
// the getter reports no data.
int zyl_http_message_set_request_method(struct zyl_http_message* request_message, struct zyl_byte_cursor method) {
  if (request_message->request_data == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  return ReplaceString(request_message->allocator, &request_message->request_data->method, method);
}

int zyl_http_message_get_request_method(const struct zyl_http_message* request_message,
                                        struct zyl_byte_cursor* out_method) {
  // A response is treated like a request with no method set, so both give an empty cursor and the
  // same error.
  return GetString(request_message->request_data != nullptr ? request_message->request_data->method : nullptr,
                   out_method);
}

int zyl_http_message_set_request_path(struct zyl_http_message* request_message, struct zyl_byte_cursor path) {
  if (request_message->request_data == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  return ReplaceString(request_message->allocator, &request_message->request_data->path, path);
}

int zyl_http_message_get_request_path(const struct zyl_http_message* request_message,
                                      struct zyl_byte_cursor* out_path) {
  return GetString(request_message->request_data != nullptr ? request_message->request_data->path : nullptr,
                   out_path);
}

int zyl_http_message_set_response_status(struct zyl_http_message* response_message, int status_code) {
  if (response_message->response_data == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  // Any number from 0 to 999 passes, which leaves -1 free as the mark for unset.
  if (status_code < 0 || status_code > 999) {
    return zyl_raise_error(ZYL_ERROR_HTTP_INVALID_STATUS_CODE);
  }
  response_message->response_data->status = status_code;
  return ZYL_OP_SUCCESS;
}

// The output is set to -1 first, so it has a defined value on the error paths too.
int zyl_http_message_get_response_status(const struct zyl_http_message* response_message, int* out_status_code) {
  *out_status_code = -1;
  if (response_message->response_data == nullptr || response_message->response_data->status == -1) {
    return zyl_raise_error(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE);
  }
  *out_status_code = response_message->response_data->status;
  return ZYL_OP_SUCCESS;
}

// Replaces the pointer without releasing the former stream; null removes the body.
void zyl_http_message_set_body_stream(struct zyl_http_message* message, struct zyl_input_stream* body_stream) {
  message->body_stream = body_stream;
}

struct zyl_input_stream* zyl_http_message_get_body_stream(const struct zyl_http_message* message) {
  return message->body_stream;
}

// No reference is added, so the list is sure to last only as long as the message. A caller that
// needs it longer has to acquire it.
struct zyl_http_headers* zyl_http_message_get_headers(const struct zyl_http_message* message) {
  return message->headers;
}

const struct zyl_http_headers* zyl_http_message_get_const_headers(const struct zyl_http_message* message) {
  return message->headers;
}

// The list copies the text, so the caller may free or wipe its buffers after the call.
int zyl_http_message_add_header(struct zyl_http_message* message, struct zyl_http_header header) {
  return zyl_http_headers_add_header(message->headers, &header);
}

int zyl_http_message_add_header_array(struct zyl_http_message* message, const struct zyl_http_header* headers,
                                      size_t num_headers) {
  return zyl_http_headers_add_array(message->headers, headers, num_headers);
}

int zyl_http_message_erase_header(struct zyl_http_message* message, size_t index) {
  return zyl_http_headers_erase_index(message->headers, index);
}

size_t zyl_http_message_get_header_count(const struct zyl_http_message* message) {
  return zyl_http_headers_count(message->headers);
}

int zyl_http_message_get_header(const struct zyl_http_message* message, struct zyl_http_header* out_header,
                                size_t index) {
  return zyl_http_headers_get_index(message->headers, index, out_header);
}

struct zyl_http_stream* zyl_http_connection_make_request(struct zyl_http_connection* client_connection,
                                                         const struct zyl_http_make_request_options* options) {
  // A self_size of 0 is taken as a sign that the options were not initialised. The request test
  // keeps a response message from reaching the protocol code.
  if (options == nullptr || options->self_size == 0 || options->request == nullptr ||
      !zyl_http_message_is_request(options->request)) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "id=%p: Cannot create client request, options are invalid.",
                   static_cast<void*>(client_connection));
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  // The stream keeps this reference; a failed creation drops it again.
  zyl_http_connection_acquire(client_connection);
  zyl_http_stream* stream = client_connection->vtable->make_request(client_connection, options);
  if (stream == nullptr) {
    // No stream exists to give the reference back later, so it is returned here.
    zyl_http_connection_release(client_connection);
  }
  return stream;
}

struct zyl_http_stream* zyl_http_stream_new_server_request_handler(
    const struct zyl_http_request_handler_options* options) {
  // The order matters: server_connection is tested for null before its server_data and vtable are
  // read. A connection without server_data, or whose protocol has no handler function, is refused.
  if (options == nullptr || options->self_size == 0 || options->server_connection == nullptr ||
      options->server_connection->server_data == nullptr ||
      options->server_connection->vtable->new_server_request_handler_stream == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_CONNECTION, "id=%p: Cannot create server request handler stream, options are invalid.",
                   options != nullptr ? static_cast<void*>(options->server_connection) : nullptr);
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  return options->server_connection->vtable->new_server_request_handler_stream(options);
}

// The protocol's own table does the work, and the slot is not tested, so each stream vtable has to
// fill it.
int zyl_http_stream_activate(struct zyl_http_stream* stream) { return stream->vtable->activate(stream); }

int zyl_http_stream_send_response(struct zyl_http_stream* stream, struct zyl_http_message* response) {
  // This operation is in the connection's table, not the stream's. A protocol that leaves it empty
  // is answered with an invalid state.
  if (stream->owning_connection->vtable->stream_send_response == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  return stream->owning_connection->vtable->stream_send_response(stream, response);
}

void zyl_http_stream_release(struct zyl_http_stream* stream) {
  if (stream == nullptr) {
    return;
  }
  const size_t prev = zyl_atomic_fetch_sub(&stream->refcount, 1);
  ZYL_FATAL_ASSERT(prev != 0);
  if (prev == 1) {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_STREAM, "id=%p: Final stream refcount released.", static_cast<void*>(stream));
    // Read before the destroy call, after which the stream must not be touched. The connection is
    // released last, so it still exists while the stream is being torn down.
    zyl_http_connection* owning_connection = stream->owning_connection;
    stream->vtable->destroy(stream);
    zyl_http_connection_release(owning_connection);
  } else {
    ZYL_LOGF_TRACE(ZYL_LS_HTTP_STREAM, "id=%p: Stream refcount released, %zu remaining.", static_cast<void*>(stream),
                   prev - 1);
  }
}

struct zyl_http_connection* zyl_http_stream_get_connection(const struct zyl_http_stream* stream) {
  return stream->owning_connection;
}

uint32_t zyl_http_stream_get_id(const struct zyl_http_stream* stream) { return stream->id; }

// A stream without client data gets the same error as one whose response has not come yet.
// out_status is written only on success.
int zyl_http_stream_get_incoming_response_status(const struct zyl_http_stream* stream, int* out_status) {
  if (stream->client_data == nullptr || stream->client_data->response_status == -1) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_STREAM, "id=%p: Status code not yet received.", static_cast<const void*>(stream));
    return zyl_raise_error(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE);
  }
  *out_status = stream->client_data->response_status;
  return ZYL_OP_SUCCESS;
}

// The cursor borrows the stream's memory, so it must not be used after the stream is gone. Streams
// without server data report that no data is available.
int zyl_http_stream_get_incoming_request_method(const struct zyl_http_stream* stream,
                                                struct zyl_byte_cursor* out_method) {
  if (stream->server_data == nullptr || stream->server_data->request_method_str.ptr == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_STREAM, "id=%p: Request method not yet received.", static_cast<const void*>(stream));
    return zyl_raise_error(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE);
  }
  *out_method = stream->server_data->request_method_str;
  return ZYL_OP_SUCCESS;
}

int zyl_http_stream_get_incoming_request_uri(const struct zyl_http_stream* stream, struct zyl_byte_cursor* out_uri) {
  if (stream->server_data == nullptr || stream->server_data->request_path.ptr == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_STREAM, "id=%p: Request URI not yet received.", static_cast<const void*>(stream));
    return zyl_raise_error(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE);
  }
  *out_uri = stream->server_data->request_path;
  return ZYL_OP_SUCCESS;
}

void zyl_http_stream_update_window(struct zyl_http_stream* stream, size_t increment_size) {
  stream->vtable->update_window(stream, increment_size);
}

// An empty slot in the stream's vtable is how a protocol says that it lacks an operation. The
// HTTP/2 functions below use the same test.
int zyl_http1_stream_write_chunk(struct zyl_http_stream* http1_stream, const struct zyl_http1_chunk_options* options) {
  if (http1_stream->vtable->http1_write_chunk == nullptr) {
    return OtherProtocolOnly(http1_stream, true);
  }
  return http1_stream->vtable->http1_write_chunk(http1_stream, options);
}

int zyl_http2_stream_reset(struct zyl_http_stream* http2_stream, uint32_t http2_error) {
  // Tested before the call, so an HTTP/1 stream yields an error and not a jump through a null
  // pointer.
  if (http2_stream->vtable->http2_reset_stream == nullptr) {
    return OtherProtocolOnly(http2_stream, false);
  }
  return http2_stream->vtable->http2_reset_stream(http2_stream, http2_error);
}

int zyl_http2_stream_get_received_reset_error_code(struct zyl_http_stream* http2_stream, uint32_t* out_http2_error) {
  // When the protocol lacks the operation, out_http2_error is left unwritten, so the return value
  // has to be checked first.
  if (http2_stream->vtable->http2_get_received_error_code == nullptr) {
    return OtherProtocolOnly(http2_stream, false);
  }
  return http2_stream->vtable->http2_get_received_error_code(http2_stream, out_http2_error);
}

int zyl_http2_stream_get_sent_reset_error_code(struct zyl_http_stream* http2_stream, uint32_t* out_http2_error) {
  if (http2_stream->vtable->http2_get_sent_error_code == nullptr) {
    return OtherProtocolOnly(http2_stream, false);
  }
  return http2_stream->vtable->http2_get_sent_error_code(http2_stream, out_http2_error);
}

int zyl_crt_statistics_http1_channel_init(struct zyl_crt_statistics_http1_channel* stats) {
  // Clears everything, then sets the category, which has to follow the memset or it would be lost.
  // The struct may hold any bytes on entry.
  memset(stats, 0, sizeof(*stats));
  stats->category = ZYL_CRT_STAT_CAT_HTTP1_CHANNEL;
  return ZYL_OP_SUCCESS;
}

void zyl_crt_statistics_http1_channel_cleanup(struct zyl_crt_statistics_http1_channel* stats) { (void)stats; }

// Clears the times and stream ids but keeps the category, so the struct can be filled again
// without another init.
void zyl_crt_statistics_http1_channel_reset(struct zyl_crt_statistics_http1_channel* stats) {
  stats->pending_outgoing_stream_ms = 0;
  stats->pending_incoming_stream_ms = 0;
  stats->current_outgoing_stream_id = 0;
  stats->current_incoming_stream_id = 0;
}

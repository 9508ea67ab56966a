// The HPACK compression context: dynamic table, integers, strings and whole
// header blocks.
#include "zyl/http/private/hpack.h"

#include <string.h>

#include "zyl/http/private/hpack_static.h"

namespace {

constexpr size_t s_hpack_dynamic_table_initial_elements = 512;
constexpr size_t s_hpack_dynamic_table_initial_size = 4096;
constexpr size_t s_hpack_dynamic_table_max_size = 16 * 1024 * 1024;
constexpr double s_hpack_dynamic_table_buffer_growth_rate = 1.5;
constexpr size_t s_hpack_decoder_scratch_initial_size = 512;
constexpr size_t kStaticEntries = ZYL_HPACK_STATIC_TABLE_SIZE;

enum EntryState : uint8_t {
  kEntryInit = 0,
  kEntryIndexed,
  kEntryLiteralNameIndex,
  kEntryLiteralNameString,
  kEntryLiteralValueString,
  kEntrySizeUpdate,
};

bool CursorEq(const void* a, const void* b) {
  return zyl_byte_cursor_eq(static_cast<const zyl_byte_cursor*>(a), static_cast<const zyl_byte_cursor*>(b));
}

const char* ErrName() { return zyl_error_name(zyl_last_error()); }

// Ring slot of an index >= 62.
size_t SlotOf(const zyl_hpack_context* c, size_t index) {
  return (index - kStaticEntries - 1 + c->dynamic_table.index_0) % c->dynamic_table.buffer_capacity;
}

size_t IndexOfSlot(const zyl_hpack_context* c, size_t slot) {
  const size_t cap = c->dynamic_table.buffer_capacity;
  return (slot + cap - c->dynamic_table.index_0) % cap + kStaticEntries + 1;
}

int s_dynamic_table_shrink(zyl_hpack_context* c, size_t target) {
  auto& t = c->dynamic_table;
  while (t.num_elements > 0 && t.size > target) {
    const size_t slot = (t.num_elements + t.index_0 - 1) % t.buffer_capacity;
    zyl_http_header* back = &t.buffer[slot];
    t.num_elements--;
    t.size -= zyl_hpack_get_header_size(back);
    if (zyl_hash_table_remove(&t.reverse_lookup, back, nullptr, nullptr)) {
      ZYL_LOGF_ERROR(c->log_subject, "id=%p [HPACK]: %s", c->log_id,
                     "Failed to remove header from the reverse lookup table");
      return ZYL_OP_ERR;
    }
    zyl_hash_element* elem = nullptr;
    zyl_hash_table_find(&t.reverse_lookup_name_only, &back->name, &elem);
    if (elem != nullptr && elem->key == &back->name) {
      if (zyl_hash_table_remove_element(&t.reverse_lookup_name_only, elem)) {
        ZYL_LOGF_ERROR(c->log_subject, "id=%p [HPACK]: %s", c->log_id,
                       "Failed to remove header from the reverse lookup (name-only) table");
        return ZYL_OP_ERR;
      }
    }
    zyl_mem_release(c->allocator, back->name.ptr != nullptr ? back->name.ptr : back->value.ptr);
    *back = zyl_http_header{};
  }
  return ZYL_OP_SUCCESS;
}

int s_dynamic_table_resize_buffer(zyl_hpack_context* c, size_t new_capacity) {
  auto& t = c->dynamic_table;
  zyl_hash_table_clear(&t.reverse_lookup);
  zyl_hash_table_clear(&t.reverse_lookup_name_only);
  zyl_http_header* fresh = nullptr;
  if (new_capacity > 0) {
    fresh = static_cast<zyl_http_header*>(zyl_mem_calloc(c->allocator, new_capacity, sizeof(zyl_http_header)));
    if (fresh == nullptr) {
      return ZYL_OP_ERR;
    }
    const size_t keep = t.num_elements < new_capacity ? t.num_elements : new_capacity;
    for (size_t i = 0; i < keep; ++i) {
      fresh[i] = t.buffer[(t.index_0 + i) % t.buffer_capacity];
    }
  }
  zyl_mem_release(c->allocator, t.buffer);
  t.buffer = fresh;
  t.buffer_capacity = new_capacity;
  t.index_0 = 0;
  if (t.num_elements > new_capacity) {
    t.num_elements = new_capacity;
  }
  for (size_t i = 0; i < t.num_elements; ++i) {
    if (zyl_hash_table_put(&t.reverse_lookup, &t.buffer[i], reinterpret_cast<void*>(i), nullptr) ||
        zyl_hash_table_put(&t.reverse_lookup_name_only, &t.buffer[i].name, reinterpret_cast<void*>(i), nullptr)) {
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

struct zyl_hpack_context* zyl_hpack_context_new(struct zyl_allocator* allocator, zyl_log_subject_t log_subject,
                                                const void* log_id) {
  auto* c = static_cast<zyl_hpack_context*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_hpack_context)));
  if (c == nullptr) {
    return nullptr;
  }
  c->allocator = allocator;
  c->huffman_mode = ZYL_HPACK_HUFFMAN_SMALLEST;
  c->log_subject = log_subject;
  c->log_id = log_id;
  zyl_huffman_encoder_init(&c->encoder, hpack_get_coder());
  zyl_huffman_decoder_init(&c->decoder, hpack_get_coder());
  zyl_huffman_decoder_allow_growth(&c->decoder, true);
  c->dynamic_table_size_update.latest_value = SIZE_MAX;
  c->dynamic_table_size_update.smallest_value = SIZE_MAX;
  auto& t = c->dynamic_table;
  t.max_size = s_hpack_dynamic_table_initial_size;
  t.protocol_max_size_setting = s_hpack_dynamic_table_initial_size;
  t.buffer_capacity = s_hpack_dynamic_table_initial_elements;
  t.buffer = static_cast<zyl_http_header*>(zyl_mem_calloc(allocator, t.buffer_capacity, sizeof(zyl_http_header)));
  if (t.buffer == nullptr) {
    goto failed;
  }
  if (zyl_hash_table_init(&t.reverse_lookup, allocator, s_hpack_dynamic_table_initial_elements, zyl_hpack_header_hash,
                          zyl_hpack_header_eq, nullptr, nullptr)) {
    goto failed;
  }
  if (zyl_hash_table_init(&t.reverse_lookup_name_only, allocator, s_hpack_dynamic_table_initial_elements,
                          zyl_hash_byte_cursor_ptr, CursorEq, nullptr, nullptr)) {
    goto failed;
  }
  if (zyl_byte_buf_init(&c->decode_scratch, allocator, s_hpack_decoder_scratch_initial_size)) {
    goto failed;
  }
  return c;
failed:
  zyl_hpack_context_destroy(c);
  return nullptr;
}

void zyl_hpack_context_destroy(struct zyl_hpack_context* context) {
  if (context == nullptr) {
    return;
  }
  auto& t = context->dynamic_table;
  if (t.buffer != nullptr) {
    for (size_t i = t.num_elements; i > 0; --i) {
      zyl_http_header* h = &t.buffer[(t.index_0 + i - 1) % t.buffer_capacity];
      zyl_mem_release(context->allocator, h->name.ptr != nullptr ? h->name.ptr : h->value.ptr);
    }
  }
  zyl_mem_release(context->allocator, t.buffer);
  zyl_hash_table_clean_up(&t.reverse_lookup);
  zyl_hash_table_clean_up(&t.reverse_lookup_name_only);
  zyl_byte_buf_clean_up(&context->decode_scratch);
  zyl_mem_release(context->allocator, context);
}

void zyl_hpack_set_huffman_mode(struct zyl_hpack_context* context, enum zyl_hpack_huffman_mode mode) {
  context->huffman_mode = mode;
}

size_t zyl_hpack_get_header_size(const struct zyl_http_header* header) {
  return header->name.len + header->value.len + 32;
}

size_t zyl_hpack_get_dynamic_table_num_elements(const struct zyl_hpack_context* context) {
  return context->dynamic_table.num_elements;
}

size_t zyl_hpack_get_dynamic_table_size(const struct zyl_hpack_context* context) {
  return context->dynamic_table.size;
}

const struct zyl_http_header* zyl_hpack_get_header(const struct zyl_hpack_context* context, size_t index) {
  if (index == 0 || index >= kStaticEntries + 1 + context->dynamic_table.num_elements) {
    zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
    return nullptr;
  }
  if (index <= kStaticEntries) {
    return zyl_hpack_static_table_get(index);
  }
  return &context->dynamic_table.buffer[SlotOf(context, index)];
}

size_t zyl_hpack_find_index(const struct zyl_hpack_context* context, const struct zyl_http_header* header,
                            bool search_value, bool* found_value) {
  *found_value = false;
  zyl_hash_element* elem = nullptr;
  if (search_value) {
    const size_t s = zyl_hpack_static_table_find(header);
    if (s != 0) {
      *found_value = zyl_hpack_static_table_get(s)->value.len > 0;
      return s;
    }
    zyl_hash_table_find(&context->dynamic_table.reverse_lookup, header, &elem);
    if (elem != nullptr) {
      *found_value = static_cast<const zyl_http_header*>(elem->key)->value.len > 0;
      return IndexOfSlot(context, reinterpret_cast<size_t>(elem->value));
    }
  }
  const size_t s = zyl_hpack_static_table_find_name(header->name);
  if (s != 0) {
    return s;
  }
  elem = nullptr;
  zyl_hash_table_find(&context->dynamic_table.reverse_lookup_name_only, &header->name, &elem);
  if (elem != nullptr) {
    return IndexOfSlot(context, reinterpret_cast<size_t>(elem->value));
  }
  return 0;
}

int zyl_hpack_insert_header(struct zyl_hpack_context* context, const struct zyl_http_header* header) {
  auto& t = context->dynamic_table;
  if (t.max_size == 0) {
    return ZYL_OP_SUCCESS;
  }
  const size_t header_size = zyl_hpack_get_header_size(header);
  if (header_size > t.max_size) {
    return s_dynamic_table_shrink(context, 0);
  }
  if (s_dynamic_table_shrink(context, t.max_size - header_size)) {
    return ZYL_OP_ERR;
  }
  if (t.num_elements == t.buffer_capacity) {
    size_t grown =
        static_cast<size_t>(static_cast<double>(t.buffer_capacity) * s_hpack_dynamic_table_buffer_growth_rate);
    if (grown == 0) {
      grown = s_hpack_dynamic_table_initial_elements;
    } else if (grown <= t.buffer_capacity) {
      // 1 * 1.5 truncates to 1: a full ring must still gain a slot.
      grown = t.buffer_capacity + 1;
    }
    if (s_dynamic_table_resize_buffer(context, grown)) {
      return ZYL_OP_ERR;
    }
  }
  uint8_t* bytes = nullptr;
  const size_t len = header->name.len + header->value.len;
  if (len > 0) {
    bytes = static_cast<uint8_t*>(zyl_mem_acquire(context->allocator, len));
    if (bytes == nullptr) {
      return ZYL_OP_ERR;
    }
    if (header->name.len > 0) memcpy(bytes, header->name.ptr, header->name.len);
    if (header->value.len > 0) memcpy(bytes + header->name.len, header->value.ptr, header->value.len);
  }
  t.index_0 = t.index_0 == 0 ? t.buffer_capacity - 1 : t.index_0 - 1;
  zyl_http_header* entry = &t.buffer[t.index_0];
  entry->name = zyl_byte_cursor_from_array(header->name.len > 0 ? bytes : nullptr, header->name.len);
  entry->value = zyl_byte_cursor_from_array(header->value.len > 0 ? bytes + header->name.len : nullptr,
                                            header->value.len);
  entry->compression = header->compression;
  t.num_elements++;
  t.size += header_size;
  const auto slot = reinterpret_cast<void*>(t.index_0);
  if (zyl_hash_table_put(&t.reverse_lookup, entry, slot, nullptr) ||
      zyl_hash_table_put(&t.reverse_lookup_name_only, &entry->name, slot, nullptr)) {
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_hpack_resize_dynamic_table(struct zyl_hpack_context* context, size_t new_max_size) {
  auto& t = context->dynamic_table;
  if (new_max_size == t.max_size) {
    return ZYL_OP_SUCCESS;
  }
  if (new_max_size > s_hpack_dynamic_table_max_size) {
    ZYL_LOGF_ERROR(context->log_subject,
                   "id=%p [HPACK]: New dynamic table max size %zu is greater than the supported max size (%zu)",
                   context->log_id, new_max_size, s_hpack_dynamic_table_max_size);
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  if (s_dynamic_table_shrink(context, new_max_size) || s_dynamic_table_resize_buffer(context, t.num_elements)) {
    return ZYL_OP_ERR;
  }
  t.max_size = new_max_size;
  return ZYL_OP_SUCCESS;
}

void zyl_hpack_set_max_table_size(struct zyl_hpack_context* context, uint32_t new_max_size) {
  auto& u = context->dynamic_table_size_update;
  u.pending = true;
  u.latest_value = new_max_size;
  if (new_max_size < u.smallest_value) {
    u.smallest_value = new_max_size;
  }
}

void zyl_hpack_set_protocol_max_size_setting(struct zyl_hpack_context* context, uint32_t setting) {
  context->dynamic_table.protocol_max_size_setting = setting;
}

int zyl_hpack_encode_integer(uint64_t integer, uint8_t starting_bits, uint8_t prefix_size,
                             struct zyl_byte_buf* output) {
  const size_t original_len = output->len;
  const uint8_t mask = static_cast<uint8_t>(UINT8_MAX >> (8 - prefix_size));
  if (integer < mask) {
    if (zyl_byte_buf_append_byte_dynamic(output, static_cast<uint8_t>(starting_bits | integer))) {
      goto error;
    }
    return ZYL_OP_SUCCESS;
  }
  if (zyl_byte_buf_append_byte_dynamic(output, static_cast<uint8_t>(starting_bits | mask))) {
    goto error;
  }
  integer -= mask;
  while (integer >= 128) {
    if (zyl_byte_buf_append_byte_dynamic(output, static_cast<uint8_t>((integer & 127) | 128))) {
      goto error;
    }
    integer >>= 7;
  }
  if (zyl_byte_buf_append_byte_dynamic(output, static_cast<uint8_t>(integer))) {
    goto error;
  }
  return ZYL_OP_SUCCESS;
error:
  output->len = original_len;
  return ZYL_OP_ERR;
}

int zyl_hpack_decode_integer(struct zyl_hpack_context* context, struct zyl_byte_cursor* to_decode,
                             uint8_t prefix_size, uint64_t* integer, bool* complete) {
  *complete = false;
  auto& p = context->progress_integer;
  while (to_decode->len > 0) {
    uint8_t byte = 0;
    zyl_byte_cursor_read_u8(to_decode, &byte);
    if (p.state == 0) {
      const uint8_t mask = static_cast<uint8_t>(UINT8_MAX >> (8 - prefix_size));
      *integer = byte & mask;
      if (*integer < mask) {
        *complete = true;
        break;
      }
      p.state = 1;
      p.bit_count = 0;
      continue;
    }
    const uint64_t addend = static_cast<uint64_t>(byte & 127) << p.bit_count;
    if ((addend >> p.bit_count) != static_cast<uint64_t>(byte & 127) || *integer + addend < *integer) {
      return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    }
    *integer += addend;
    if ((byte & 128) == 0) {
      *complete = true;
      break;
    }
    p.bit_count = static_cast<uint8_t>(p.bit_count + 7);
    if (p.bit_count > 57) {
      return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    }
  }
  if (*complete) {
    p.state = 0;
    p.bit_count = 0;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_hpack_encode_string(struct zyl_hpack_context* context, struct zyl_byte_cursor to_encode,
                            struct zyl_byte_buf* output) {
  const size_t original_len = output->len;
  bool use_huffman = false;
  size_t length = to_encode.len;
  switch (context->huffman_mode) {
    case ZYL_HPACK_HUFFMAN_NEVER:
      break;
    case ZYL_HPACK_HUFFMAN_ALWAYS:
      use_huffman = true;
      length = zyl_huffman_get_encoded_length(&context->encoder, to_encode);
      break;
    case ZYL_HPACK_HUFFMAN_SMALLEST: {
      const size_t encoded = zyl_huffman_get_encoded_length(&context->encoder, to_encode);
      if (encoded < to_encode.len) {
        use_huffman = true;
        length = encoded;
      }
      break;
    }
    default:
      zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
      goto error;
  }
  if (zyl_hpack_encode_integer(length, use_huffman ? 128 : 0, 7, output)) {
    ZYL_LOGF_ERROR(context->log_subject, "id=%p [HPACK]: Error encoding HPACK integer: %s", context->log_id,
                   ErrName());
    goto error;
  }
  if (length == 0) {
    return ZYL_OP_SUCCESS;
  }
  if (use_huffman) {
    if (output->capacity - output->len < length) {
      const size_t needed = output->len + length;
      if (needed < output->len) {
        zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
        goto error;
      }
      size_t doubled = output->capacity * 2;
      if (doubled / 2 != output->capacity) doubled = SIZE_MAX;
      if (zyl_byte_buf_reserve(output, needed > doubled ? needed : doubled)) {
        goto error;
      }
    }
    if (zyl_huffman_encode(&context->encoder, &to_encode, output)) {
      ZYL_LOGF_ERROR(context->log_subject, "id=%p [HPACK]: Error from Huffman encoder: %s", context->log_id,
                     ErrName());
      goto error;
    }
  } else if (zyl_byte_buf_append_dynamic(output, &to_encode)) {
    goto error;
  }
  return ZYL_OP_SUCCESS;
error:
  output->len = original_len;
  zyl_huffman_encoder_reset(&context->encoder);
  return ZYL_OP_ERR;
}

int zyl_hpack_decode_string(struct zyl_hpack_context* context, struct zyl_byte_cursor* to_decode,
                            struct zyl_byte_buf* output, bool* complete) {
  *complete = false;
  auto& p = context->progress_string;
  while (to_decode->len > 0) {
    switch (p.state) {
      case 0:
        p.use_huffman = (*to_decode->ptr & 128) != 0;
        zyl_huffman_decoder_reset(&context->decoder);
        p.state = 1;
        p.length = 0;
        [[fallthrough]];
      case 1: {
        bool length_complete = false;
        if (zyl_hpack_decode_integer(context, to_decode, 7, &p.length, &length_complete)) {
          return ZYL_OP_ERR;
        }
        if (!length_complete) {
          return ZYL_OP_SUCCESS;
        }
        if (p.length == 0) {
          *complete = true;
          p = {};
          return ZYL_OP_SUCCESS;
        }
        if (p.length > UINT32_MAX) {
          return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
        }
        if (context->max_string_length != 0 && p.length > context->max_string_length) {
          context->string_length_exceeded = true;
          return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
        }
        p.state = 2;
        break;
      }
      case 2: {
        const size_t take = p.length < to_decode->len ? static_cast<size_t>(p.length) : to_decode->len;
        zyl_byte_cursor chunk = zyl_byte_cursor_advance(to_decode, take);
        p.length -= take;
        if (p.use_huffman) {
          if (zyl_huffman_decode(&context->decoder, &chunk, output)) {
            ZYL_LOGF_ERROR(context->log_subject, "id=%p [HPACK]: Error from Huffman decoder: %s", context->log_id,
                           ErrName());
            return ZYL_OP_ERR;
          }
          if (chunk.len > 0) {
            ZYL_LOGF_ERROR(context->log_subject, "id=%p [HPACK]: %s", context->log_id,
                           "Huffman encoded end-of-string symbol is illegal");
            return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
          }
          if (p.length == 0) {
            // What is left must be padding: at most 7 bits, all ones. RFC 7541
            // section 5.2 makes any other tail a decoding error, so a peer's
            // corrupt string is refused here rather than decoded short.
            const uint8_t n = context->decoder.num_bits;
            const uint64_t bits = context->decoder.working_bits;
            const uint64_t ones = n == 0 ? 0 : (~uint64_t{0} << (64 - n));
            if (n > 7 || (bits & ones) != ones) {
              ZYL_LOGF_ERROR(context->log_subject, "id=%p [HPACK]: %s", context->log_id,
                             "Huffman string padding is invalid");
              return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
            }
          }
        } else if (zyl_byte_buf_append_dynamic(output, &chunk)) {
          return ZYL_OP_ERR;
        }
        if (p.length == 0) {
          *complete = true;
          p = {};
          return ZYL_OP_SUCCESS;
        }
        break;
      }
      default:
        return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    }
  }
  return ZYL_OP_SUCCESS;
}

int zyl_hpack_decode(struct zyl_hpack_context* context, struct zyl_byte_cursor* to_decode,
                     struct zyl_hpack_decode_result* result) {
  *result = zyl_hpack_decode_result{};
  auto& e = context->progress_entry;
  while (to_decode->len > 0) {
    switch (e.state) {
      case kEntryInit: {
        e = {};
        zyl_byte_buf_reset(&context->decode_scratch, false);
        const uint8_t byte = *to_decode->ptr;
        if (byte & 0x80) {
          e.state = kEntryIndexed;
        } else if (byte & 0x40) {
          e.u.literal.prefix_size = 6;
          e.u.literal.compression = ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE;
          e.state = kEntryLiteralNameIndex;
        } else if (byte & 0x20) {
          e.state = kEntrySizeUpdate;
        } else if (byte & 0x10) {
          e.u.literal.prefix_size = 4;
          e.u.literal.compression = ZYL_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE;
          e.state = kEntryLiteralNameIndex;
        } else {
          e.u.literal.prefix_size = 4;
          e.u.literal.compression = ZYL_HTTP_HEADER_COMPRESSION_NO_CACHE;
          e.state = kEntryLiteralNameIndex;
        }
        break;
      }
      case kEntryIndexed: {
        bool complete = false;
        if (zyl_hpack_decode_integer(context, to_decode, 7, &e.u.index, &complete)) {
          return ZYL_OP_ERR;
        }
        if (!complete) {
          return ZYL_OP_SUCCESS;
        }
        if (e.u.index > UINT32_MAX) {
          ZYL_LOGF_ERROR(context->log_subject, "id=%p [HPACK]: %s", context->log_id, "Header index is absurdly large");
          return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
        }
        const zyl_http_header* h = zyl_hpack_get_header(context, static_cast<size_t>(e.u.index));
        if (h == nullptr) {
          return ZYL_OP_ERR;
        }
        result->type = ZYL_HPACK_DECODE_T_HEADER_FIELD;
        result->data.header_field = *h;
        e.state = kEntryInit;
        return ZYL_OP_SUCCESS;
      }
      case kEntryLiteralNameIndex: {
        bool complete = false;
        if (zyl_hpack_decode_integer(context, to_decode, e.u.literal.prefix_size, &e.literal_name_index,
                                     &complete)) {
          return ZYL_OP_ERR;
        }
        if (!complete) {
          return ZYL_OP_SUCCESS;
        }
        if (e.literal_name_index == 0) {
          e.state = kEntryLiteralNameString;
          break;
        }
        if (e.literal_name_index > UINT32_MAX) {
          ZYL_LOGF_ERROR(context->log_subject, "id=%p [HPACK]: %s", context->log_id, "Header index is absurdly large");
          return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
        }
        const zyl_http_header* h = zyl_hpack_get_header(context, static_cast<size_t>(e.literal_name_index));
        if (h == nullptr) {
          return ZYL_OP_ERR;
        }
        if (zyl_byte_buf_append_dynamic(&context->decode_scratch, &h->name)) {
          return ZYL_OP_ERR;
        }
        e.scratch_name_length = h->name.len;
        e.state = kEntryLiteralValueString;
        break;
      }
      case kEntryLiteralNameString: {
        bool complete = false;
        if (zyl_hpack_decode_string(context, to_decode, &context->decode_scratch, &complete)) {
          return ZYL_OP_ERR;
        }
        if (!complete) {
          return ZYL_OP_SUCCESS;
        }
        e.scratch_name_length = context->decode_scratch.len;
        e.state = kEntryLiteralValueString;
        break;
      }
      case kEntryLiteralValueString: {
        bool complete = false;
        if (zyl_hpack_decode_string(context, to_decode, &context->decode_scratch, &complete)) {
          return ZYL_OP_ERR;
        }
        if (!complete) {
          return ZYL_OP_SUCCESS;
        }
        zyl_http_header header = {};
        header.name = zyl_byte_cursor_from_array(context->decode_scratch.buffer, e.scratch_name_length);
        header.value = zyl_byte_cursor_from_array(context->decode_scratch.buffer + e.scratch_name_length,
                                                  context->decode_scratch.len - e.scratch_name_length);
        header.compression = e.u.literal.compression;
        if (header.compression == ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE &&
            zyl_hpack_insert_header(context, &header)) {
          return ZYL_OP_ERR;
        }
        result->type = ZYL_HPACK_DECODE_T_HEADER_FIELD;
        result->data.header_field = header;
        e.state = kEntryInit;
        return ZYL_OP_SUCCESS;
      }
      case kEntrySizeUpdate: {
        uint64_t size = 0;
        bool complete = false;
        if (zyl_hpack_decode_integer(context, to_decode, 5, &e.u.index, &complete)) {
          return ZYL_OP_ERR;
        }
        if (!complete) {
          return ZYL_OP_SUCCESS;
        }
        size = e.u.index;
        if (size > UINT32_MAX || size > context->dynamic_table.protocol_max_size_setting) {
          ZYL_LOGF_ERROR(context->log_subject, "id=%p [HPACK]: %s", context->log_id,
                         "Dynamic table update size is larger than the protocal setting");
          return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
        }
        ZYL_LOGF_TRACE(context->log_subject, "id=%p [HPACK]: Dynamic table size update %zu", context->log_id,
                       static_cast<size_t>(size));
        if (zyl_hpack_resize_dynamic_table(context, static_cast<size_t>(size))) {
          return ZYL_OP_ERR;
        }
        result->type = ZYL_HPACK_DECODE_T_DYNAMIC_TABLE_RESIZE;
        result->data.dynamic_table_resize = static_cast<size_t>(size);
        e.state = kEntryInit;
        return ZYL_OP_SUCCESS;
      }
      default:
        return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    }
  }
  return ZYL_OP_SUCCESS;
}

namespace {

int EncodeSizeUpdate(zyl_hpack_context* c, size_t size, const char* what, zyl_byte_buf* output) {
  ZYL_LOGF_TRACE(c->log_subject, "id=%p [HPACK]: Encoding %s dynamic table size update entry size: %zu", c->log_id,
                 what, size);
  if (zyl_hpack_resize_dynamic_table(c, size)) {
    ZYL_LOGF_ERROR(c->log_subject, "id=%p [HPACK]: Dynamic table resize failed, size: %zu", c->log_id, size);
    return ZYL_OP_ERR;
  }
  if (zyl_hpack_encode_integer(size, 32, 5, output)) {
    ZYL_LOGF_ERROR(c->log_subject, "id=%p [HPACK]: Integer encoding failed for table size update entry, integer: %zu",
                   c->log_id, size);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

int EncodeHeader(zyl_hpack_context* c, const zyl_http_header* header, zyl_byte_buf* output) {
  bool found_value = false;
  const size_t index = zyl_hpack_find_index(c, header, true, &found_value);
  uint8_t starting_bits = 0;
  uint8_t prefix = 0;
  switch (header->compression) {
    case ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE:
      if (index != 0 && found_value) {
        return zyl_hpack_encode_integer(index, 128, 7, output);
      }
      starting_bits = 64;
      prefix = 6;
      break;
    case ZYL_HTTP_HEADER_COMPRESSION_NO_CACHE:
      starting_bits = 0;
      prefix = 4;
      break;
    case ZYL_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE:
      starting_bits = 16;
      prefix = 4;
      break;
    default:
      return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  if (zyl_hpack_encode_integer(index, starting_bits, prefix, output)) {
    return ZYL_OP_ERR;
  }
  if (index == 0 && zyl_hpack_encode_string(c, header->name, output)) {
    return ZYL_OP_ERR;
  }
  if (zyl_hpack_encode_string(c, header->value, output)) {
    return ZYL_OP_ERR;
  }
  if (header->compression == ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE) {
    return zyl_hpack_insert_header(c, header);
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

int zyl_hpack_encode_header_block(struct zyl_hpack_context* context, const struct zyl_http_headers* headers,
                                  struct zyl_byte_buf* output) {
  auto& u = context->dynamic_table_size_update;
  if (u.pending) {
    if (u.smallest_value != u.latest_value && EncodeSizeUpdate(context, u.smallest_value, "smallest", output)) {
      return ZYL_OP_ERR;
    }
    if (EncodeSizeUpdate(context, u.latest_value, "last", output)) {
      return ZYL_OP_ERR;
    }
    u.pending = false;
    u.latest_value = SIZE_MAX;
    u.smallest_value = SIZE_MAX;
  }
  const size_t count = zyl_http_headers_count(headers);
  for (size_t i = 0; i < count; ++i) {
    zyl_http_header header = {};
    zyl_http_headers_get_index(headers, i, &header);
    const size_t start = output->len;
    if (EncodeHeader(context, &header, output)) {
      output->len = start;
      return ZYL_OP_ERR;
    }
  }
  return ZYL_OP_SUCCESS;
}

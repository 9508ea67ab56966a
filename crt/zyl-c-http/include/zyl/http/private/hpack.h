// HPACK header compression (RFC 7541): the compression context with its
// dynamic table, the integer and string representations, and whole header
// blocks. A context belongs to one connection's thread.
#pragma once

#include "zyl/common/hash_table.h"
#include "zyl/compression/huffman.h"
#include "zyl/http/request_response.h"

struct zyl_http_headers;

enum zyl_hpack_huffman_mode {
  ZYL_HPACK_HUFFMAN_SMALLEST = 0,
  ZYL_HPACK_HUFFMAN_NEVER = 1,
  ZYL_HPACK_HUFFMAN_ALWAYS = 2,
};

enum zyl_hpack_decode_type {
  ZYL_HPACK_DECODE_T_ONGOING = 0,
  ZYL_HPACK_DECODE_T_HEADER_FIELD = 1,
  ZYL_HPACK_DECODE_T_DYNAMIC_TABLE_RESIZE = 2,
};

struct zyl_hpack_decode_result {
  enum zyl_hpack_decode_type type;
  union {
    // Points into the dynamic table or the scratch buffer; valid until the
    // next decode call on the same context.
    struct zyl_http_header header_field;
    size_t dynamic_table_resize;
  } data;
};

struct zyl_hpack_context {
  struct zyl_allocator* allocator;
  enum zyl_hpack_huffman_mode huffman_mode;
  zyl_log_subject_t log_subject;
  const void* log_id;
  struct zyl_huffman_encoder encoder;
  struct zyl_huffman_decoder decoder;
  struct {
    size_t latest_value;
    size_t smallest_value;
    bool pending;
  } dynamic_table_size_update;
  struct {
    struct zyl_http_header* buffer;
    size_t buffer_capacity;
    size_t num_elements;
    size_t index_0;
    size_t size;
    size_t max_size;
    size_t protocol_max_size_setting;
    struct zyl_hash_table reverse_lookup;
    struct zyl_hash_table reverse_lookup_name_only;
  } dynamic_table;
  struct {
    uint8_t state;
    uint8_t bit_count;
  } progress_integer;
  struct {
    uint8_t state;
    bool use_huffman;
    uint64_t length;
  } progress_string;
  struct {
    uint8_t state;
    union {
      uint64_t index;
      struct {
        uint8_t prefix_size;
        enum zyl_http_header_compression compression;
      } literal;
    } u;
    uint64_t literal_name_index;
    size_t scratch_name_length;
  } progress_entry;
  struct zyl_byte_buf decode_scratch;
  // Refuses string literals announced longer than this (0: no bound) and
  // sets the flag, so that the owner can tell an over-long field from a
  // malformed one.
  uint64_t max_string_length;
  bool string_length_exceeded;
};

struct zyl_hpack_context* zyl_hpack_context_new(struct zyl_allocator* allocator, zyl_log_subject_t log_subject,
                                                const void* log_id);
void zyl_hpack_context_destroy(struct zyl_hpack_context* context);
void zyl_hpack_set_huffman_mode(struct zyl_hpack_context* context, enum zyl_hpack_huffman_mode mode);

// Index 1 to 61 static, 62 the newest dynamic entry; null with
// ZYL_ERROR_INVALID_INDEX outside.
const struct zyl_http_header* zyl_hpack_get_header(const struct zyl_hpack_context* context, size_t index);
size_t zyl_hpack_find_index(const struct zyl_hpack_context* context, const struct zyl_http_header* header,
                            bool search_value, bool* found_value);
int zyl_hpack_insert_header(struct zyl_hpack_context* context, const struct zyl_http_header* header);
int zyl_hpack_resize_dynamic_table(struct zyl_hpack_context* context, size_t new_max_size);
void zyl_hpack_set_max_table_size(struct zyl_hpack_context* context, uint32_t new_max_size);
void zyl_hpack_set_protocol_max_size_setting(struct zyl_hpack_context* context, uint32_t setting);
size_t zyl_hpack_get_dynamic_table_num_elements(const struct zyl_hpack_context* context);
size_t zyl_hpack_get_dynamic_table_size(const struct zyl_hpack_context* context);
size_t zyl_hpack_get_header_size(const struct zyl_http_header* header);

int zyl_hpack_encode_integer(uint64_t integer, uint8_t starting_bits, uint8_t prefix_size,
                             struct zyl_byte_buf* output);
int zyl_hpack_decode_integer(struct zyl_hpack_context* context, struct zyl_byte_cursor* to_decode,
                             uint8_t prefix_size, uint64_t* integer, bool* complete);
int zyl_hpack_encode_string(struct zyl_hpack_context* context, struct zyl_byte_cursor to_encode,
                            struct zyl_byte_buf* output);
int zyl_hpack_decode_string(struct zyl_hpack_context* context, struct zyl_byte_cursor* to_decode,
                            struct zyl_byte_buf* output, bool* complete);

// At most one entry per call; call again while input remains.
int zyl_hpack_decode(struct zyl_hpack_context* context, struct zyl_byte_cursor* to_decode,
                     struct zyl_hpack_decode_result* result);
int zyl_hpack_encode_header_block(struct zyl_hpack_context* context, const struct zyl_http_headers* headers,
                                  struct zyl_byte_buf* output);

// The HPACK Huffman code of RFC 7541 Appendix B as a symbol coder.
struct zyl_huffman_symbol_coder* hpack_get_coder(void);

// A minimal ASN.1 DER reader (a flat list of elements walked in document
// order, each container before its contents) and writer.
#pragma once

#include "zyl/common/byte_buf.h"

// A fixed underlying type: every tag byte read from input is a valid value.
enum zyl_der_type : uint8_t {
  ZYL_DER_BOOLEAN = 0x01,
  ZYL_DER_INTEGER = 0x02,
  ZYL_DER_BIT_STRING = 0x03,
  ZYL_DER_OCTET_STRING = 0x04,
  ZYL_DER_NULL = 0x05,
  ZYL_DER_OBJECT_IDENTIFIER = 0x06,
  ZYL_DER_UTF8_STRING = 0x0C,
  ZYL_DER_PRINTABLE_STRING = 0x13,
  ZYL_DER_IA5_STRING = 0x16,
  ZYL_DER_BMP_STRING = 0x1E,
  ZYL_DER_SEQUENCE = 0x30,
  ZYL_DER_SET = 0x31,
};

#define ZYL_DER_FORM_CONSTRUCTED 0x20

struct zyl_der_decoder;
struct zyl_der_encoder;

// The input is not copied: it must outlive the decoder. Null on malformed input.
struct zyl_der_decoder* zyl_der_decoder_new(struct zyl_allocator* allocator, struct zyl_byte_cursor input);
void zyl_der_decoder_destroy(struct zyl_der_decoder* decoder);
// Selects the next element; false past the last one. The accessors below
// need a selected element.
bool zyl_der_decoder_next(struct zyl_der_decoder* decoder);
enum zyl_der_type zyl_der_decoder_tlv_type(struct zyl_der_decoder* decoder);
size_t zyl_der_decoder_tlv_length(struct zyl_der_decoder* decoder);
// Direct children of a constructed element.
size_t zyl_der_decoder_tlv_count(struct zyl_der_decoder* decoder);
// A bit string's bytes after the unused-bits byte, or an octet string's.
int zyl_der_decoder_tlv_string(struct zyl_der_decoder* decoder, struct zyl_byte_cursor* string);
// An integer's bytes without a leading zero byte.
int zyl_der_decoder_tlv_integer(struct zyl_der_decoder* decoder, struct zyl_byte_cursor* integer);
int zyl_der_decoder_tlv_boolean(struct zyl_der_decoder* decoder, bool* boolean);
// The value of any element but NULL.
int zyl_der_decoder_tlv_blob(struct zyl_der_decoder* decoder, struct zyl_byte_cursor* blob);

// Writes into storage of a fixed capacity; a write that does not fit fails
// with ZYL_ERROR_INVALID_BUFFER_SIZE.
struct zyl_der_encoder* zyl_der_encoder_new(struct zyl_allocator* allocator, size_t capacity);
void zyl_der_encoder_destroy(struct zyl_der_encoder* encoder);
int zyl_der_encoder_write_integer(struct zyl_der_encoder* encoder, struct zyl_byte_cursor integer);
int zyl_der_encoder_write_boolean(struct zyl_der_encoder* encoder, bool boolean);
int zyl_der_encoder_write_null(struct zyl_der_encoder* encoder);
int zyl_der_encoder_write_bit_string(struct zyl_der_encoder* encoder, struct zyl_byte_cursor bit_string);
int zyl_der_encoder_write_octet_string(struct zyl_der_encoder* encoder, struct zyl_byte_cursor octet_string);
int zyl_der_encoder_begin_sequence(struct zyl_der_encoder* encoder);
int zyl_der_encoder_end_sequence(struct zyl_der_encoder* encoder);
int zyl_der_encoder_begin_set(struct zyl_der_encoder* encoder);
int zyl_der_encoder_end_set(struct zyl_der_encoder* encoder);
// The encoding, once something was written and every container is closed.
int zyl_der_encoder_get_contents(struct zyl_der_encoder* encoder, struct zyl_byte_cursor* contents);

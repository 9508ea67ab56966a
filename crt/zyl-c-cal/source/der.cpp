// DER reading into a flat element list, and writing with nested containers
// kept on a stack of content buffers.
#include "zyl/cal/der.h"

#include <string.h>

#include "zyl/cal/cal.h"
#include "zyl/common/array_list.h"
#include "zyl/common/error.h"

namespace {

// Reads and writes DER. Reading parses the whole input at construction into a flat list in
// document order, a container followed by its children, and an index then walks that list, so bad
// structure makes construction fail instead of a later read. The list entries point into the
// caller's input, which must outlive the decoder and the cursors it hands out. Writing goes to the
// buffer of the innermost open container; ending that container writes it as one element into the
// enclosing buffer, and the result can be fetched once no container is open.
const uint32_t kMaxDepth = 16;

// Here length and value describe the content after Parse has trimmed it, so they can be one byte
// short of the encoded content. The count covers direct children and stays 0 for primitive
// elements.
struct DerTlv {
  uint8_t tag;
  uint32_t length;
  uint32_t count;
  uint8_t* value;
};

// The stack entry owns content: EndContainer frees it, or zyl_der_encoder_destroy for a container
// that was never ended.
struct OpenContainer {
  uint8_t tag;
  zyl_byte_buf* content;
};

}  // namespace

struct zyl_der_decoder {
  zyl_allocator* allocator;
  zyl_array_list tlvs;
  // Position of the walk: -1 before the first zyl_der_decoder_next, the list length once the walk
  // is over.
  int tlv_idx;
  zyl_byte_cursor input;
  uint32_t depth;
  // Index of the container being filled, -1 at the top level.
  int container;
};

struct zyl_der_encoder {
  zyl_allocator* allocator;
  zyl_byte_buf storage;
  // Where the next element goes: storage at the top level, otherwise the content of the last stack
  // entry. It is only borrowed and never freed through this pointer.
  zyl_byte_buf* buffer;
  zyl_array_list stack;
};

namespace {

int Malformed() { return zyl_raise_error(ZYL_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED); }

// Reads the short form, one byte up to 127, or the long form, whose first byte gives the number of
// big-endian length bytes. For example 82 01 00 gives count 2 and the length 256. A failure can
// leave the cursor partly advanced, so the caller has to give up.
int ReadLength(zyl_byte_cursor* cur, uint32_t* length) {
  uint8_t first = 0;
  if (!zyl_byte_cursor_read_u8(cur, &first)) {
    return Malformed();
  }
  if ((first & 0x80) == 0) {
    *length = first;
    return ZYL_OP_SUCCESS;
  }
  uint8_t count = first & 0x7F;
  // Refuses 80, the indefinite form, which gives count 0, as well as three-byte lengths. With four
  // bytes at most, the value below cannot overflow its 32 bits.
  if (count != 1 && count != 2 && count != 4) {
    return Malformed();
  }
  uint32_t value = 0;
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t b = 0;
    if (!zyl_byte_cursor_read_u8(cur, &b)) {
      return Malformed();
    }
    value = (value << 8) | b;
  }
  *length = value;
  return ZYL_OP_SUCCESS;
}

// Appends the elements of one level and recurses into the content of constructed ones. On failure
// depth and container are not restored, since zyl_der_decoder_new then throws the decoder away.
int Parse(zyl_der_decoder* decoder, zyl_byte_cursor cur) {
  // Bounds the recursion on hostile nesting. The top level itself counts as depth 1, so containers
  // can nest 15 deep; entering the content of a sixteenth makes depth 17 and fails, even when that
  // content is empty.
  if (++decoder->depth > kMaxDepth) {
    return Malformed();
  }
  while (cur.len > 0) {
    uint8_t tag = 0;
    uint32_t length = 0;
    if (!zyl_byte_cursor_read_u8(&cur, &tag) || ReadLength(&cur, &length) != ZYL_OP_SUCCESS) {
      return Malformed();
    }
    // Must precede the reads of the content and the advance below: the length comes from the input
    // and may claim more than is left.
    if (length > cur.len) {
      return Malformed();
    }
    // The cursor now stands on the first content byte, so the entry aliases the input. NULL gets
    // no pointer, which is why zyl_der_decoder_tlv_blob refuses it.
    DerTlv tlv = {tag, length, 0, tag == ZYL_DER_NULL ? nullptr : cur.ptr};
    if (tag == ZYL_DER_INTEGER) {
      // An empty INTEGER has no value byte to look at.
      if (length == 0) {
        return Malformed();
      }
      // Drops one leading zero, such as the one that keeps a number positive: 02 02 00 80 is kept
      // as the single byte 80. The number zero, 02 01 00, ends up with length 0.
      if (tlv.value[0] == 0) {
        ++tlv.value;
        --tlv.length;
      }
    } else if (tag == ZYL_DER_BIT_STRING) {
      // The unused-bits byte is required.
      if (length == 0) {
        return Malformed();
      }
      // Steps over the unused-bits byte, whose value is not kept.
      ++tlv.value;
      --tlv.length;
    }
    // Advances by the encoded length, not by tlv.length, which may have been reduced by one above.
    zyl_byte_cursor content = zyl_byte_cursor_advance(&cur, length);
    while (cur.len > 0 && cur.ptr[0] == 0x0A) {
      zyl_byte_cursor_advance(&cur, 1);
    }
    // The container goes into the list before its children, which gives the document order and the
    // index that the children use to find it.
    if (zyl_array_list_push_back(&decoder->tlvs, &tlv) != ZYL_OP_SUCCESS) {
      return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
    }
    int index = static_cast<int>(zyl_array_list_length(&decoder->tlvs)) - 1;
    if (decoder->container >= 0) {
      // Looked up by index after the push, because a growing list may move its entries and a kept
      // pointer would dangle.
      DerTlv* parent = nullptr;
      zyl_array_list_get_at_ptr(&decoder->tlvs, reinterpret_cast<void**>(&parent),
                                static_cast<size_t>(decoder->container));
      ++parent->count;
    }
    if ((tag & ZYL_DER_FORM_CONSTRUCTED) != 0) {
      // Remembered so that siblings after this container are counted for the right parent. In a
      // sequence holding a set and an integer, the integer belongs to the sequence again.
      int previous = decoder->container;
      decoder->container = index;
      if (Parse(decoder, content) != ZYL_OP_SUCCESS) {
        return Malformed();
      }
      decoder->container = previous;
    }
  }
  --decoder->depth;
  return ZYL_OP_SUCCESS;
}

// The entry under the walk, used by all the tlv readers below; it ends the process when there is
// none. The pointer stays valid because the list does not grow after construction.
DerTlv* Current(zyl_der_decoder* decoder) {
  // Before the first zyl_der_decoder_next the index is -1, which is outside
  // the list too; the message names the bound that a finished walk passes.
  if (decoder->tlv_idx < 0 || decoder->tlv_idx >= (int)decoder->tlvs.length) {
    zyl_fatal_assert("decoder->tlv_idx < (int)decoder->tlvs.length", __FILE__, __LINE__);
  }
  DerTlv* tlv = nullptr;
  zyl_array_list_get_at_ptr(&decoder->tlvs, reinterpret_cast<void**>(&tlv), static_cast<size_t>(decoder->tlv_idx));
  return tlv;
}

// Bytes of the length field for a content length.
size_t LengthBytes(size_t len) {
  // Includes the leading form byte: 127 takes 1, 128 takes 2 (81 80), 256 takes 3 (82 01 00) and
  // 65536 takes 5. The limits must match the branches in WriteTlv, whose room check relies on
  // them.
  if (len <= 127) {
    return 1;
  }
  if (len <= 255) {
    return 2;
  }
  if (len <= 65535) {
    return 3;
  }
  return 5;
}

int WriteTlv(zyl_byte_buf* out, uint8_t tag, const uint8_t* bytes, size_t len, bool lead_zero) {
  size_t content_len = len + (lead_zero ? 1 : 0);
  if (content_len > 0xFFFFFFFFu) {
    return zyl_raise_error(ZYL_ERROR_INVALID_BUFFER_SIZE);
  }
  size_t total = 1 + LengthBytes(content_len) + content_len;
  // Checks room for the whole element before the first byte is written, so a failure leaves the
  // buffer as it was and the writes below need no checks. With 200 content bytes the total is 1 +
  // 2 + 200 = 203.
  if (out->capacity - out->len < total) {
    return zyl_raise_error(ZYL_ERROR_INVALID_BUFFER_SIZE);
  }
  zyl_byte_buf_write_u8(out, tag);
  if (content_len <= 127) {
    zyl_byte_buf_write_u8(out, static_cast<uint8_t>(content_len));
  } else if (content_len <= 255) {
    zyl_byte_buf_write_u8(out, 0x81);
    zyl_byte_buf_write_u8(out, static_cast<uint8_t>(content_len));
  } else if (content_len <= 65535) {
    zyl_byte_buf_write_u8(out, 0x82);
    zyl_byte_buf_write_be16(out, static_cast<uint16_t>(content_len));
  } else {
    zyl_byte_buf_write_u8(out, 0x84);
    zyl_byte_buf_write_be32(out, static_cast<uint32_t>(content_len));
  }
  if (lead_zero) {
    zyl_byte_buf_write_u8(out, 0);
  }
  zyl_byte_buf_write(out, bytes, len);
  return ZYL_OP_SUCCESS;
}

// The one writer of every tag: boolean, integer and bit string get their
// extra byte, the others their bytes as given.
int WriteElement(zyl_byte_buf* out, uint8_t tag, const uint8_t* bytes, size_t len) {
  switch (tag) {
    case ZYL_DER_BOOLEAN: {
      // DER encodes true as FF, so any nonzero first byte becomes that; empty input counts as
      // false.
      uint8_t value = len > 0 && bytes[0] != 0 ? 0xFF : 0x00;
      return WriteTlv(out, tag, &value, 1, false);
    }
    case ZYL_DER_INTEGER:
      // A set top bit would make the number negative, so 80 is written as 02 02 00 80. Parse takes
      // that zero off again.
      return WriteTlv(out, tag, bytes, len, len > 0 && (bytes[0] & 0x80) != 0);
    case ZYL_DER_BIT_STRING:
      // The extra byte is the unused-bits count, 0 because the input is whole bytes.
      return WriteTlv(out, tag, bytes, len, true);
    case ZYL_DER_NULL:
      return WriteTlv(out, tag, nullptr, 0, false);
    case ZYL_DER_OCTET_STRING:
    case ZYL_DER_OBJECT_IDENTIFIER:
    case ZYL_DER_UTF8_STRING:
    case ZYL_DER_PRINTABLE_STRING:
    case ZYL_DER_IA5_STRING:
    case ZYL_DER_BMP_STRING:
    case ZYL_DER_SEQUENCE:
    case ZYL_DER_SET:
      return WriteTlv(out, tag, bytes, len, false);
    default:
      return zyl_raise_error(ZYL_ERROR_CAL_MISMATCHED_DER_TYPE);
  }
}

void FreeContent(zyl_allocator* allocator, zyl_byte_buf* content) {
  zyl_byte_buf_clean_up_secure(content);
  zyl_mem_release(allocator, content);
}

// Opens a container by redirecting later writes to a fresh buffer. Nothing reaches the enclosing
// buffer yet, since the length field comes before the content and is not known until the end.
int BeginContainer(zyl_der_encoder* encoder, uint8_t tag) {
  zyl_byte_buf* seq_buf = static_cast<zyl_byte_buf*>(zyl_mem_acquire(encoder->allocator, sizeof(zyl_byte_buf)));
  ZYL_FATAL_ASSERT(seq_buf);
  // The content has to fit into storage in the end, so storage's capacity is enough room at any
  // nesting level.
  if (zyl_byte_buf_init(seq_buf, encoder->allocator, encoder->storage.capacity) != ZYL_OP_SUCCESS) {
    zyl_mem_release(encoder->allocator, seq_buf);
    return ZYL_OP_ERR;
  }
  OpenContainer open = {tag, seq_buf};
  if (zyl_array_list_push_back(&encoder->stack, &open) != ZYL_OP_SUCCESS) {
    FreeContent(encoder->allocator, seq_buf);
    return ZYL_OP_ERR;
  }
  // Switched only after the push succeeded; until then the encoder keeps writing where it did.
  encoder->buffer = seq_buf;
  return ZYL_OP_SUCCESS;
}

// Closes the innermost container and writes it, with the tag recorded when it was opened, into the
// buffer that encloses it.
int EndContainer(zyl_der_encoder* encoder) {
  OpenContainer open;
  if (zyl_array_list_back(&encoder->stack, &open) != ZYL_OP_SUCCESS) {
    return zyl_raise_error(ZYL_ERROR_LIST_EMPTY);
  }
  zyl_array_list_pop_back(&encoder->stack);
  OpenContainer enclosing;
  // After the pop the new last entry is the enclosing container; an empty stack means that the top
  // level, storage, encloses it.
  encoder->buffer = zyl_array_list_back(&encoder->stack, &enclosing) == ZYL_OP_SUCCESS ? enclosing.content
                                                                                       : &encoder->storage;
  int result = WriteElement(encoder->buffer, open.tag, open.content->buffer, open.content->len);
  // Freed whether or not the write succeeded. When the enclosing buffer has no room the container
  // is gone from the stack and its content is lost.
  FreeContent(encoder->allocator, open.content);
  return result;
}

}  // namespace

// Returns null when the list cannot be set up or the input does not parse. Only the cursor is
// stored, so the input bytes stay the caller's.
struct zyl_der_decoder* zyl_der_decoder_new(struct zyl_allocator* allocator, struct zyl_byte_cursor input) {
  zyl_der_decoder* decoder = static_cast<zyl_der_decoder*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_der_decoder)));
  ZYL_FATAL_ASSERT(decoder);
  decoder->allocator = allocator;
  decoder->input = input;
  decoder->tlv_idx = -1;
  decoder->container = -1;
  if (zyl_array_list_init_dynamic(&decoder->tlvs, allocator, 16, sizeof(DerTlv)) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, decoder);
    return nullptr;
  }
  if (Parse(decoder, input) != ZYL_OP_SUCCESS) {
    zyl_der_decoder_destroy(decoder);
    return nullptr;
  }
  return decoder;
}

void zyl_der_decoder_destroy(struct zyl_der_decoder* decoder) {
  if (decoder == nullptr) {
    return;
  }
  zyl_array_list_clean_up(&decoder->tlvs);
  zyl_mem_release(decoder->allocator, decoder);
}

// Has to be called once before the first read. With three elements it returns true for indexes 0,
// 1 and 2, then false at 3, where further calls leave it.
bool zyl_der_decoder_next(struct zyl_der_decoder* decoder) {
  if (decoder->tlv_idx < (int)decoder->tlvs.length) {
    ++decoder->tlv_idx;
  }
  return decoder->tlv_idx < (int)decoder->tlvs.length;
}

enum zyl_der_type zyl_der_decoder_tlv_type(struct zyl_der_decoder* decoder) {
  return static_cast<zyl_der_type>(Current(decoder)->tag);
}

// The length after trimming: an INTEGER encoded as 02 02 00 80 reports 1.
size_t zyl_der_decoder_tlv_length(struct zyl_der_decoder* decoder) { return Current(decoder)->length; }

// Counts direct children only. A sequence holding one set of three integers reports 1. Asking this
// of a primitive element ends the process.
size_t zyl_der_decoder_tlv_count(struct zyl_der_decoder* decoder) {
  const DerTlv& tlv = *Current(decoder);
  ZYL_FATAL_ASSERT(tlv.tag & ZYL_DER_FORM_CONSTRUCTED);
  return tlv.count;
}

// For a BIT STRING the cursor starts after the unused-bits byte.
int zyl_der_decoder_tlv_string(struct zyl_der_decoder* decoder, struct zyl_byte_cursor* string) {
  DerTlv* tlv = Current(decoder);
  if (tlv->tag != ZYL_DER_OCTET_STRING && tlv->tag != ZYL_DER_BIT_STRING) {
    return zyl_raise_error(ZYL_ERROR_CAL_MISMATCHED_DER_TYPE);
  }
  *string = zyl_byte_cursor_from_array(tlv->value, tlv->length);
  return ZYL_OP_SUCCESS;
}

int zyl_der_decoder_tlv_integer(struct zyl_der_decoder* decoder, struct zyl_byte_cursor* integer) {
  DerTlv* tlv = Current(decoder);
  if (tlv->tag != ZYL_DER_INTEGER) {
    return zyl_raise_error(ZYL_ERROR_CAL_MISMATCHED_DER_TYPE);
  }
  *integer = zyl_byte_cursor_from_array(tlv->value, tlv->length);
  return ZYL_OP_SUCCESS;
}

int zyl_der_decoder_tlv_boolean(struct zyl_der_decoder* decoder, bool* boolean) {
  DerTlv* tlv = Current(decoder);
  if (tlv->tag != ZYL_DER_BOOLEAN) {
    return zyl_raise_error(ZYL_ERROR_CAL_MISMATCHED_DER_TYPE);
  }
  // An empty BOOLEAN has no byte to read.
  if (tlv->length == 0) {
    return zyl_raise_error(ZYL_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED);
  }
  *boolean = tlv->value[0] != 0;
  return ZYL_OP_SUCCESS;
}

// Content of an element of any type except NULL, with the same trimming of integers and bit
// strings as in the typed readers.
int zyl_der_decoder_tlv_blob(struct zyl_der_decoder* decoder, struct zyl_byte_cursor* blob) {
  DerTlv* tlv = Current(decoder);
  ZYL_FATAL_ASSERT(tlv->tag != ZYL_DER_NULL);
  *blob = zyl_byte_cursor_from_array(tlv->value, tlv->length);
  return ZYL_OP_SUCCESS;
}

// The capacity is final: WriteTlv fails on a full buffer and does not grow it, so it must cover
// the tags and lengths as well as the content.
struct zyl_der_encoder* zyl_der_encoder_new(struct zyl_allocator* allocator, size_t capacity) {
  zyl_der_encoder* encoder = static_cast<zyl_der_encoder*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_der_encoder)));
  ZYL_FATAL_ASSERT(encoder);
  encoder->allocator = allocator;
  if (zyl_byte_buf_init(&encoder->storage, allocator, capacity) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, encoder);
    return nullptr;
  }
  if (zyl_array_list_init_dynamic(&encoder->stack, allocator, 4, sizeof(OpenContainer)) != ZYL_OP_SUCCESS) {
    zyl_byte_buf_clean_up_secure(&encoder->storage);
    zyl_mem_release(allocator, encoder);
    return nullptr;
  }
  encoder->buffer = &encoder->storage;
  return encoder;
}

void zyl_der_encoder_destroy(struct zyl_der_encoder* encoder) {
  if (encoder == nullptr) {
    return;
  }
  OpenContainer open;
  // Containers that were begun but never ended still own their buffers, so the stack is emptied
  // before its own memory goes.
  while (zyl_array_list_back(&encoder->stack, &open) == ZYL_OP_SUCCESS) {
    FreeContent(encoder->allocator, open.content);
    zyl_array_list_pop_back(&encoder->stack);
  }
  zyl_byte_buf_clean_up_secure(&encoder->storage);
  zyl_array_list_clean_up(&encoder->stack);
  zyl_mem_release(encoder->allocator, encoder);
}

int zyl_der_encoder_write_integer(struct zyl_der_encoder* encoder, struct zyl_byte_cursor integer) {
  return WriteElement(encoder->buffer, ZYL_DER_INTEGER, integer.ptr, integer.len);
}

int zyl_der_encoder_write_boolean(struct zyl_der_encoder* encoder, bool boolean) {
  uint8_t value = boolean ? 1 : 0;
  return WriteElement(encoder->buffer, ZYL_DER_BOOLEAN, &value, 1);
}

int zyl_der_encoder_write_null(struct zyl_der_encoder* encoder) {
  return WriteElement(encoder->buffer, ZYL_DER_NULL, nullptr, 0);
}

int zyl_der_encoder_write_bit_string(struct zyl_der_encoder* encoder, struct zyl_byte_cursor bit_string) {
  return WriteElement(encoder->buffer, ZYL_DER_BIT_STRING, bit_string.ptr, bit_string.len);
}

int zyl_der_encoder_write_octet_string(struct zyl_der_encoder* encoder, struct zyl_byte_cursor octet_string) {
  return WriteElement(encoder->buffer, ZYL_DER_OCTET_STRING, octet_string.ptr, octet_string.len);
}

int zyl_der_encoder_begin_sequence(struct zyl_der_encoder* encoder) { return BeginContainer(encoder, ZYL_DER_SEQUENCE); }
int zyl_der_encoder_end_sequence(struct zyl_der_encoder* encoder) { return EndContainer(encoder); }
int zyl_der_encoder_begin_set(struct zyl_der_encoder* encoder) { return BeginContainer(encoder, ZYL_DER_SET); }
int zyl_der_encoder_end_set(struct zyl_der_encoder* encoder) { return EndContainer(encoder); }

// Lends a view of storage that ends with the encoder. It fails while a container is open, because
// that content has not reached storage yet, and also when nothing has been written.
int zyl_der_encoder_get_contents(struct zyl_der_encoder* encoder, struct zyl_byte_cursor* contents) {
  if (encoder->storage.len == 0 || zyl_array_list_length(&encoder->stack) > 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  *contents = zyl_byte_cursor_from_buf(&encoder->storage);
  return ZYL_OP_SUCCESS;
}

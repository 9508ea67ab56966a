// Byte buffer and cursor helpers and Base64 of the object wrapper.
#include "zyl/crt/Types.h"

#include <string.h>

#include "zyl/common/encoding.h"

namespace Zyl {
namespace Crt {

ByteBuf ByteBufFromCString(const char* str) noexcept { return zyl_byte_buf_from_c_str(str); }

ByteBuf ByteBufFromEmptyArray(const uint8_t* array, size_t len) noexcept {
  return zyl_byte_buf_from_empty_array(const_cast<uint8_t*>(array), len);
}

ByteBuf ByteBufFromArray(const uint8_t* array, size_t capacity) noexcept {
  return zyl_byte_buf_from_array(array, capacity);
}

ByteBuf ByteBufNewCopy(Allocator* alloc, const uint8_t* array, size_t len) {
  ByteBuf buf = {};
  ByteBuf src = zyl_byte_buf_from_array(array, len);
  zyl_byte_buf_init_copy(&buf, alloc, &src);
  return buf;
}

void ByteBufDelete(ByteBuf& buf) { zyl_byte_buf_clean_up(&buf); }

ByteCursor ByteCursorFromCString(const char* str) noexcept { return zyl_byte_cursor_from_c_str(str); }

ByteCursor ByteCursorFromString(const String& str) noexcept {
  return zyl_byte_cursor_from_array(str.data(), str.size());
}

ByteCursor ByteCursorFromByteBuf(const ByteBuf& buf) noexcept { return zyl_byte_cursor_from_buf(&buf); }

ByteCursor ByteCursorFromArray(const uint8_t* array, size_t len) noexcept {
  return zyl_byte_cursor_from_array(array, len);
}

String Base64Encode(const Vector<uint8_t>& encode) noexcept {
  ByteCursor to_encode = zyl_byte_cursor_from_array(encode.data(), encode.size());
  size_t encoded_length = 0;
  if (zyl_base64_compute_encoded_len(encode.size(), &encoded_length) != ZYL_OP_SUCCESS) {
    return {};
  }
  String output(encoded_length, '\0');
  ByteBuf buf = zyl_byte_buf_from_empty_array(&output[0], encoded_length);
  if (zyl_base64_encode(&to_encode, &buf) != ZYL_OP_SUCCESS) {
    return {};
  }
  if (!output.empty() && output.back() == '\0') {
    output.pop_back();
  }
  return output;
}

Vector<uint8_t> Base64Decode(const String& decode) noexcept {
  ByteCursor to_decode = zyl_byte_cursor_from_array(decode.data(), decode.size());
  size_t decoded_length = 0;
  if (zyl_base64_compute_decoded_len(&to_decode, &decoded_length) != ZYL_OP_SUCCESS) {
    return {};
  }
  Vector<uint8_t> output(decoded_length, 0x00);
  ByteBuf buf = zyl_byte_buf_from_empty_array(output.data(), decoded_length);
  if (zyl_base64_decode(&to_decode, &buf) != ZYL_OP_SUCCESS) {
    return {};
  }
  return output;
}

}  // namespace Crt
}  // namespace Zyl

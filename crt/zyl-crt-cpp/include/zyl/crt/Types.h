// Basic types of the object wrapper: strings and vectors over the wrapper's
// allocator, byte buffer and cursor helpers, and Base64.
#pragma once

#include <string>
#include <vector>

#include "zyl/common/allocator.h"
#include "zyl/common/byte_buf.h"
#include "zyl/crt/StlAllocator.h"

namespace Zyl {
namespace Crt {

using Allocator = zyl_allocator;
using ByteBuf = zyl_byte_buf;
using ByteCursor = zyl_byte_cursor;
using String = std::basic_string<char, std::char_traits<char>, StlAllocator<char>>;
template <typename T>
using Vector = std::vector<T, StlAllocator<T>>;

// Records over the caller's memory unless said otherwise.
ByteBuf ByteBufFromCString(const char* str) noexcept;
ByteBuf ByteBufFromEmptyArray(const uint8_t* array, size_t len) noexcept;
ByteBuf ByteBufFromArray(const uint8_t* array, size_t capacity) noexcept;
// A new buffer owning a copy of the bytes; free it with ByteBufDelete.
ByteBuf ByteBufNewCopy(Allocator* alloc, const uint8_t* array, size_t len);
void ByteBufDelete(ByteBuf& buf);
ByteCursor ByteCursorFromCString(const char* str) noexcept;
ByteCursor ByteCursorFromString(const String& str) noexcept;
ByteCursor ByteCursorFromByteBuf(const ByteBuf& buf) noexcept;
ByteCursor ByteCursorFromArray(const uint8_t* array, size_t len) noexcept;

// Empty results on failure, with the reason in the thread's last error.
String Base64Encode(const Vector<uint8_t>& encode) noexcept;
Vector<uint8_t> Base64Decode(const String& decode) noexcept;

}  // namespace Crt
}  // namespace Zyl

// The wrapper's strings, vectors, byte helpers and Base64.
#include <gtest/gtest.h>
#include <string.h>

#include "zyl/common/error.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/Types.h"

using namespace Zyl::Crt;

namespace {

// An allocator that counts what it hands out, over the default one.
struct CountingAllocator {
  zyl_allocator base;
  // Blocks acquired minus blocks released; back at zero once every container using the allocator
  // is gone.
  int live = 0;
};

void* CountingAcquire(zyl_allocator* allocator, size_t size) {
  // The callback receives only the base allocator, so impl must point back to the enclosing struct
  // for the counter to be reached.
  auto* self = static_cast<CountingAllocator*>(allocator->impl);
  ++self->live;
  return zyl_mem_acquire(zyl_default_allocator(), size);
}

void CountingRelease(zyl_allocator* allocator, void* ptr) {
  auto* self = static_cast<CountingAllocator*>(allocator->impl);
  --self->live;
  zyl_mem_release(zyl_default_allocator(), ptr);
}

TEST(TypesTest, Base64EncodesWithoutTheTrailingNulAndDecodesBack) {
  Vector<uint8_t> abc = {'a', 'b', 'c'};
  String encoded = Base64Encode(abc);
  // Three bytes fill four characters exactly, with no padding, so a counted terminator would show
  // up as 5.
  EXPECT_EQ(4u, encoded.size());
  EXPECT_STREQ("YWJj", encoded.c_str());
  EXPECT_EQ(abc, Base64Decode(encoded));

  Vector<uint8_t> two = {'h', 'i'};
  // Two bytes are 16 bits, which take three characters, and one '=' pads the group to four.
  EXPECT_STREQ("aGk=", Base64Encode(two).c_str());
  EXPECT_EQ(two, Base64Decode(String("aGk=")));

  EXPECT_TRUE(Base64Encode(Vector<uint8_t>()).empty());
}

TEST(TypesTest, Base64DecodeOfABadLengthIsEmptyWithTheReasonRecorded) {
  // Clears any earlier error, so the nonzero code below can only come from this decode.
  zyl_reset_error();
  EXPECT_TRUE(Base64Decode(String("YWJ")).empty());
  EXPECT_NE(0, LastError());
}

TEST(TypesTest, CursorFromStringKeepsEmbeddedNulsAndFromCStringStopsThere) {
  // The explicit length carries the text past its NUL at index 2; a plain C string would end
  // there.
  String text("ab\0cd", 5);
  ByteCursor whole = ByteCursorFromString(text);
  EXPECT_EQ(5u, whole.len);
  EXPECT_EQ(0, memcmp(whole.ptr, "ab\0cd", 5));
  ByteCursor c_string = ByteCursorFromCString(text.c_str());
  EXPECT_EQ(2u, c_string.len);
}

TEST(TypesTest, BufferHelpersRecordTheCallersMemoryOrOwnACopy) {
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ByteBuf empty = ByteBufFromEmptyArray(bytes, sizeof(bytes));
  EXPECT_EQ(0u, empty.len);
  EXPECT_EQ(8u, empty.capacity);
  EXPECT_EQ(bytes, empty.buffer);
  ByteBuf full = ByteBufFromArray(bytes, sizeof(bytes));
  EXPECT_EQ(8u, full.len);
  EXPECT_EQ(8u, ByteCursorFromByteBuf(full).len);
  EXPECT_EQ(3u, ByteBufFromCString("xyz").len);
  EXPECT_EQ(4u, ByteCursorFromArray(bytes, 4).len);

  ByteBuf copy = ByteBufNewCopy(DefaultAllocator(), bytes, sizeof(bytes));
  // Stops the test on a short copy, before memcmp reads eight bytes from it.
  ASSERT_EQ(8u, copy.len);
  EXPECT_NE(bytes, copy.buffer);
  EXPECT_EQ(0, memcmp(bytes, copy.buffer, sizeof(bytes)));
  ByteBufDelete(copy);
  EXPECT_EQ(nullptr, copy.buffer);
}

TEST(TypesTest, StringsAndVectorsUseTheirAllocator) {
  CountingAllocator counting;
  counting.base = *zyl_default_allocator();
  counting.base.mem_acquire = CountingAcquire;
  counting.base.mem_release = CountingRelease;
  // The struct copy brought the default's entries along; left in place, they could hand out memory
  // the counter misses.
  counting.base.mem_realloc = nullptr;
  counting.base.mem_calloc = nullptr;
  counting.base.impl = &counting;
  {
    Vector<int> numbers{StlAllocator<int>(&counting.base)};
    for (int i = 0; i < 100; ++i) {
      numbers.push_back(i);
    }
    // 200 characters exceed the usual small-string buffer, which forces a heap allocation.
    String long_text(200, 'x', StlAllocator<char>(&counting.base));
    EXPECT_GT(counting.live, 0);
  }
  // Checked after the inner block, because the destructors there give the memory back.
  EXPECT_EQ(0, counting.live);
  EXPECT_EQ(g_allocator, Vector<int>().get_allocator().m_allocator);
}

}  // namespace

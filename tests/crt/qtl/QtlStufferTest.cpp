#include <gtest/gtest.h>

#include <sys/uio.h>

#include <cstring>
#include <vector>

#include "QtlTestSupport.h"
#include "stuffer/qtl_stuffer.h"

namespace {

class QtlStuffer : public ::testing::Test {
 protected:
  void SetUp() override { qtl_test::InitQtl(); }
};

void ExpectInvariant(const qtl_stuffer& s) {
  EXPECT_LE(s.read_cursor, s.write_cursor);
  EXPECT_LE(s.write_cursor, s.high_water_mark);
  EXPECT_LE(s.high_water_mark, s.blob.size);
}

TEST_F(QtlStuffer, FixedStufferLimits) {
  uint8_t mem[4];
  qtl_blob b{mem, 4, 0, 0};
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_init(&s, &b), 0);
  const uint8_t three[3] = {1, 2, 3};
  EXPECT_QTL_OK(qtl_stuffer_write_bytes(&s, three, 3));
  EXPECT_QTL_ERROR(qtl_stuffer_write_uint16(&s, 7), QTL_ERR_STUFFER_IS_FULL);
  EXPECT_EQ(s.write_cursor, 3u);
  EXPECT_QTL_ERROR(qtl_stuffer_resize(&s, 10), QTL_ERR_RESIZE_STATIC_STUFFER);
  EXPECT_QTL_OK(qtl_stuffer_free(&s));  // borrowed memory stays
  qtl_stuffer zero{};
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof(s)), 0);
  EXPECT_EQ(mem[0], 1);
  EXPECT_QTL_ERROR(qtl_stuffer_init(&s, nullptr), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_stuffer_validate(nullptr), QTL_ERR_NULL);
}

TEST_F(QtlStuffer, ReadsWritesAndIntegers) {
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 0), 0);
  uint8_t out[8];
  EXPECT_QTL_OK(qtl_stuffer_read_bytes(&s, out, 0));
  EXPECT_QTL_ERROR(qtl_stuffer_read_bytes(&s, out, 1), QTL_ERR_STUFFER_OUT_OF_DATA);
  EXPECT_EQ(s.read_cursor, 0u);
  EXPECT_QTL_OK(qtl_stuffer_write_bytes(&s, nullptr, 0));
  EXPECT_QTL_ERROR(qtl_stuffer_write_bytes(&s, nullptr, 1), QTL_ERR_SAFETY);
  EXPECT_EQ(s.write_cursor, 0u);

  EXPECT_QTL_OK(qtl_stuffer_write_uint8(&s, 0x01));
  EXPECT_QTL_OK(qtl_stuffer_write_uint16(&s, 0x0203));
  EXPECT_QTL_OK(qtl_stuffer_write_uint24(&s, 0xFF040506));  // top byte dropped
  EXPECT_QTL_OK(qtl_stuffer_write_uint32(&s, 0x0708090A));
  EXPECT_QTL_OK(qtl_stuffer_write_uint64(&s, 0x0B0C0D0E0F101112ull));
  EXPECT_QTL_OK(qtl_stuffer_write_network_order(&s, 0xAABBCC, 2));
  EXPECT_QTL_OK(qtl_stuffer_write_network_order(&s, 0xAABBCC, 0));
  EXPECT_QTL_ERROR(qtl_stuffer_write_network_order(&s, 1, 9), QTL_ERR_SAFETY);
  EXPECT_EQ(s.blob.size, 1024u);  // first growth step
  const uint8_t want[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xBB, 0xCC};
  ASSERT_EQ(s.write_cursor, sizeof(want));
  EXPECT_EQ(std::memcmp(s.blob.data, want, sizeof(want)), 0);

  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u24 = 0, u32 = 0;
  uint64_t u64 = 0;
  EXPECT_QTL_OK(qtl_stuffer_read_uint8(&s, &u8));
  EXPECT_QTL_OK(qtl_stuffer_read_uint16(&s, &u16));
  EXPECT_QTL_OK(qtl_stuffer_read_uint24(&s, &u24));
  EXPECT_QTL_OK(qtl_stuffer_read_uint32(&s, &u32));
  EXPECT_QTL_OK(qtl_stuffer_read_uint64(&s, &u64));
  EXPECT_EQ(u8, 1);
  EXPECT_EQ(u16, 0x0203);
  EXPECT_EQ(u24, 0x040506u);
  EXPECT_EQ(u32, 0x0708090Au);
  EXPECT_EQ(u64, 0x0B0C0D0E0F101112ull);
  EXPECT_QTL_ERROR(qtl_stuffer_read_uint16(&s, nullptr), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_stuffer_read_uint32(&s, &u32), QTL_ERR_STUFFER_OUT_OF_DATA);
  EXPECT_QTL_OK(qtl_stuffer_erase_and_read_bytes(&s, out, 2));
  EXPECT_EQ(s.blob.data[18] | s.blob.data[19], 0);
  EXPECT_TRUE(qtl_stuffer_is_consumed(&s));
  EXPECT_FALSE(qtl_stuffer_is_consumed(nullptr));
  EXPECT_QTL_ERROR(qtl_stuffer_rewind_read(&s, 21), QTL_ERR_STUFFER_OUT_OF_DATA);
  EXPECT_QTL_OK(qtl_stuffer_rewind_read(&s, 20));
  qtl_blob ext{};
  EXPECT_QTL_OK(qtl_stuffer_extract_blob(&s, &ext));
  EXPECT_EQ(ext.size, 20u);
  EXPECT_EQ(s.read_cursor, 0u);
  qtl_free(&ext);
  ExpectInvariant(s);
  qtl_stuffer_free(&s);
}

TEST_F(QtlStuffer, GrowthSteps) {
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 1024), 0);
  std::vector<uint8_t> d(2000, 0x11);
  ASSERT_EQ(qtl_stuffer_skip_write(&s, 1024), 0);
  EXPECT_QTL_OK(qtl_stuffer_write_bytes(&s, d.data(), 10));
  EXPECT_EQ(s.blob.size, 2048u);
  qtl_stuffer t{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&t, 1024), 0);
  ASSERT_EQ(qtl_stuffer_skip_write(&t, 1024), 0);
  EXPECT_QTL_OK(qtl_stuffer_write_bytes(&t, d.data(), 2000));
  EXPECT_EQ(t.blob.size, 3024u);
  qtl_stuffer_free(&s);
  qtl_stuffer_free(&t);
}

TEST_F(QtlStuffer, TaintBlocksGrowthUntilWipe) {
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 16), 0);
  ASSERT_EQ(qtl_stuffer_write_uint32(&s, 1), 0);
  EXPECT_NE(qtl_stuffer_raw_read(&s, 2), nullptr);
  EXPECT_TRUE(s.tainted);
  EXPECT_QTL_OK(qtl_stuffer_write_uint32(&s, 2));  // fits
  std::vector<uint8_t> d(100, 1);
  EXPECT_QTL_ERROR(qtl_stuffer_write_bytes(&s, d.data(), 100), QTL_ERR_RESIZE_TAINTED_STUFFER);
  EXPECT_QTL_ERROR(qtl_stuffer_resize(&s, s.blob.size), QTL_ERR_RESIZE_TAINTED_STUFFER);
  EXPECT_QTL_OK(qtl_stuffer_wipe(&s));
  EXPECT_FALSE(s.tainted);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.blob.data[i], QTL_WIPE_PATTERN);
  EXPECT_QTL_OK(qtl_stuffer_write_bytes(&s, d.data(), 100));
  uint8_t* w = static_cast<uint8_t*>(qtl_stuffer_raw_write(&s, 4));
  ASSERT_NE(w, nullptr);
  std::memcpy(w, "abcd", 4);
  EXPECT_QTL_OK(qtl_stuffer_write_bytes(&s, w, 0));
  EXPECT_EQ(qtl_stuffer_raw_read(&s, 1000), nullptr);
  EXPECT_EQ(qtl_errno, QTL_ERR_STUFFER_OUT_OF_DATA);
  qtl_stuffer_free(&s);
}

TEST_F(QtlStuffer, WipeNAndResize) {
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 100), 0);
  std::vector<uint8_t> d(80, 0x33);
  ASSERT_EQ(qtl_stuffer_write_bytes(&s, d.data(), 80), 0);
  ASSERT_EQ(qtl_stuffer_skip_read(&s, 70), 0);
  EXPECT_QTL_OK(qtl_stuffer_wipe_n(&s, 20));
  EXPECT_EQ(s.write_cursor, 60u);
  EXPECT_EQ(s.read_cursor, 60u);
  EXPECT_EQ(s.high_water_mark, 80u);
  for (int i = 60; i < 80; ++i) EXPECT_EQ(s.blob.data[i], QTL_WIPE_PATTERN);
  EXPECT_QTL_OK(qtl_stuffer_wipe_n(&s, 60));
  EXPECT_EQ(s.high_water_mark, 0u);

  ASSERT_EQ(qtl_stuffer_write_bytes(&s, d.data(), 80), 0);
  s.read_cursor = 50;
  EXPECT_QTL_OK(qtl_stuffer_resize(&s, 60));
  EXPECT_EQ(s.write_cursor, 60u);
  EXPECT_EQ(s.read_cursor, 50u);
  EXPECT_EQ(s.high_water_mark, 60u);
  EXPECT_EQ(s.blob.size, 60u);
  for (int i = 60; i < 100; ++i) EXPECT_EQ(s.blob.data[i], QTL_WIPE_PATTERN) << i;
  EXPECT_QTL_OK(qtl_stuffer_resize(&s, 60));
  EXPECT_QTL_OK(qtl_stuffer_resize(&s, 0));
  EXPECT_EQ(s.blob.data, nullptr);
  EXPECT_QTL_OK(qtl_stuffer_resize_if_empty(&s, 32));
  EXPECT_EQ(s.blob.size, 32u);
  uint8_t* before = s.blob.data;
  EXPECT_QTL_OK(qtl_stuffer_resize_if_empty(&s, 64));
  EXPECT_EQ(s.blob.data, before);
  qtl_stuffer_free(&s);
}

TEST_F(QtlStuffer, Reservations) {
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 8), 0);
  qtl_stuffer_reservation r{};
  EXPECT_QTL_OK(qtl_stuffer_reserve_uint16(&s, &r));
  EXPECT_EQ(s.blob.data[0], QTL_WIPE_PATTERN);
  std::vector<uint8_t> d(300, 0x44);
  ASSERT_EQ(qtl_stuffer_write_bytes(&s, d.data(), 300), 0);
  EXPECT_QTL_OK(qtl_stuffer_write_vector_size(&r));
  EXPECT_EQ(s.blob.data[0], 0x01);
  EXPECT_EQ(s.blob.data[1], 0x2C);
  EXPECT_EQ(s.write_cursor, 302u);

  qtl_stuffer_reservation r1{};
  EXPECT_QTL_OK(qtl_stuffer_reserve_uint8(&s, &r1));
  ASSERT_EQ(qtl_stuffer_write_uint8(&s, 0), 0);
  EXPECT_QTL_ERROR(qtl_stuffer_write_reservation(&r1, 256), QTL_ERR_SIZE_MISMATCH);
  EXPECT_EQ(s.write_cursor, 304u);
  EXPECT_QTL_OK(qtl_stuffer_write_reservation(&r1, 255));
  qtl_stuffer_reservation r4{};
  EXPECT_QTL_OK(qtl_stuffer_reserve(&s, &r4, 4));
  ASSERT_EQ(qtl_stuffer_write_uint8(&s, 0), 0);
  EXPECT_QTL_OK(qtl_stuffer_write_reservation(&r4, 0xFFFFFFFFu));
  qtl_stuffer_reservation r24{};
  EXPECT_QTL_OK(qtl_stuffer_reserve_uint24(&s, &r24));
  EXPECT_QTL_OK(qtl_stuffer_write_reservation(&r24, 0x123456));
  EXPECT_EQ(s.blob.data[s.write_cursor - 3], 0x12);
  r24.write_cursor = s.write_cursor + 10;
  EXPECT_QTL_ERROR(qtl_stuffer_write_vector_size(&r24), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_stuffer_reservation_validate(nullptr), QTL_ERR_NULL);
  qtl_stuffer_free(&s);
}

TEST_F(QtlStuffer, CopyAndWritev) {
  qtl_stuffer from{}, to{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&from, 0), 0);
  ASSERT_EQ(qtl_stuffer_growable_alloc(&to, 0), 0);
  ASSERT_EQ(qtl_stuffer_write_bytes(&from, reinterpret_cast<const uint8_t*>("hello"), 5), 0);
  ASSERT_EQ(qtl_stuffer_skip_read(&from, 1), 0);
  EXPECT_QTL_ERROR(qtl_stuffer_copy(&from, &to, 5), QTL_ERR_STUFFER_OUT_OF_DATA);
  EXPECT_EQ(from.read_cursor, 1u);
  EXPECT_EQ(to.write_cursor, 0u);
  EXPECT_QTL_OK(qtl_stuffer_copy(&from, &to, 4));
  EXPECT_EQ(std::memcmp(to.blob.data, "ello", 4), 0);
  EXPECT_FALSE(to.tainted);
  uint8_t fixed_mem[2];
  qtl_blob fb{fixed_mem, 2, 0, 0};
  qtl_stuffer fixed{};
  qtl_stuffer_init(&fixed, &fb);
  qtl_stuffer_reread(&from);
  EXPECT_QTL_ERROR(qtl_stuffer_copy(&from, &fixed, 3), QTL_ERR_STUFFER_IS_FULL);
  EXPECT_EQ(from.read_cursor, 0u);

  char a[] = "abc", b[] = "defg", c[] = "hi";
  struct iovec iov[3] = {{a, 3}, {b, 4}, {c, 2}};
  qtl_stuffer v{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&v, 0), 0);
  EXPECT_QTL_OK(qtl_stuffer_writev_bytes(&v, iov, 3, 3, 5));  // offs = first entry's length
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v.blob.data), v.write_cursor), "defgh");
  EXPECT_TRUE(v.tainted);
  EXPECT_QTL_OK(qtl_stuffer_wipe(&v));
  EXPECT_QTL_OK(qtl_stuffer_writev_bytes(&v, iov, 3, 2, 6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v.blob.data), v.write_cursor), "cdefgh");
  EXPECT_QTL_ERROR(qtl_stuffer_writev_bytes(&v, nullptr, 0, 0, 1), QTL_ERR_NULL);
  qtl_stuffer_free(&v);
  qtl_stuffer_free(&from);
  qtl_stuffer_free(&to);
}

TEST_F(QtlStuffer, RandomOperationSequencesKeepTheInvariant) {
  std::vector<uint8_t> ops = qtl_test::Pattern(4000, 77);
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 0), 0);
  uint8_t buf[300] = {};
  for (size_t i = 0; i + 1 < ops.size(); i += 2) {
    uint32_t n = ops[i + 1];
    switch (ops[i] % 9) {
      case 0: qtl_stuffer_write_bytes(&s, buf, n); break;
      case 1: qtl_stuffer_read_bytes(&s, buf, n % 64); break;
      case 2: qtl_stuffer_skip_read(&s, n % 32); break;
      case 3: qtl_stuffer_wipe_n(&s, n % 40); break;
      case 4: qtl_stuffer_resize(&s, n * 4); break;
      case 5: qtl_stuffer_rewind_read(&s, n % 16); break;
      case 6: qtl_stuffer_raw_read(&s, n % 8); break;
      case 7: if (n % 5 == 0) qtl_stuffer_wipe(&s); else qtl_stuffer_rewrite(&s); break;
      case 8: qtl_stuffer_write_uint24(&s, n * 65793u); break;
    }
    ExpectInvariant(s);
    if (::testing::Test::HasFailure()) break;
  }
  qtl_stuffer_free(&s);
}

}  // namespace

// Byte buffers, cursors and strings.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "TestAllocator.h"
#include "zyl/common/array_list.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"
#include "zyl/common/string.h"

using crt_test::FailingAllocator;

namespace {

// Makes test input short to write. A cursor is a length and a pointer, so the functions under test
// can narrow or move it without touching the text.
zyl_byte_cursor Cur(const char* text) { return zyl_byte_cursor_from_c_str(text); }

// Copies exactly c.len bytes instead of reading up to a NUL. A cursor that covers "abcd" inside a
// longer run of bytes therefore compares as "abcd", and bytes after its end never leak into the
// expectation.
std::string Str(const zyl_byte_cursor& c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// Collects the pieces that zyl_byte_cursor_next_split yields until it returns false. The input is
// const, so the position between calls lives in piece. It has to start as {0, nullptr} and be
// handed back unmodified each round, or the walk would lose its place.
std::vector<std::string> Pieces(const char* input, char split) {
  std::vector<std::string> out;
  const zyl_byte_cursor in = Cur(input);
  zyl_byte_cursor piece = {0, nullptr};
  while (zyl_byte_cursor_next_split(&in, split, &piece)) {
    out.push_back(Str(piece));
  }
  return out;
}

}  // namespace

// Pins down how a dynamic append picks a new capacity: the larger of twice the old capacity and
// the exact length needed, and no change when the data already fits.
TEST(ByteBuf, DynamicAppendGrowthRule) {
  const uint8_t kFill[64] = {0};
  // Each case starts from 13 bytes used in a capacity of 20. Adding 27 needs 40, which equals the
  // doubled size; adding 28 needs 41, so the exact need wins over 40; adding 6 needs 19 and the
  // capacity stays 20.
  const struct {
    size_t second_append;
    size_t capacity_after;
  } cases[] = {{27, 40}, {28, 41}, {6, 20}};
  for (const auto& c : cases) {
    FailingAllocator alloc;
    zyl_byte_buf buf;
    ASSERT_EQ(0, zyl_byte_buf_init(&buf, &alloc.base, 10));
    zyl_byte_cursor ten = zyl_byte_cursor_from_array(kFill, 10);
    // Fills the buffer to its last byte, so the next append has to grow. It needs 13 bytes, and
    // doubling 10 gives the larger value, 20.
    ASSERT_EQ(0, zyl_byte_buf_append(&buf, &ten));
    zyl_byte_cursor three = zyl_byte_cursor_from_array("abc", 3);
    ASSERT_EQ(0, zyl_byte_buf_append_dynamic(&buf, &three));
    EXPECT_EQ(20u, buf.capacity);
    EXPECT_EQ(13u, buf.len);
    zyl_byte_cursor more = zyl_byte_cursor_from_array(kFill, c.second_append);
    // The secure variant must follow the same growth rule as the plain one, so the expected
    // capacities make no distinction between them.
    ASSERT_EQ(0, zyl_byte_buf_append_dynamic_secure(&buf, &more));
    EXPECT_EQ(c.capacity_after, buf.capacity) << c.second_append;
    EXPECT_EQ(13 + c.second_append, buf.len);
    // The three bytes at offset 10 were written before the second append. Finding them intact
    // shows that growth carried the old contents into the new storage.
    EXPECT_EQ(0, memcmp(buf.buffer + 10, "abc", 3));
    zyl_byte_buf_clean_up_secure(&buf);
    EXPECT_EQ(0u, alloc.live);
  }
}

// Operations on caller-owned storage must either succeed in full or leave both length and bytes as
// they were. The 9s in storage are markers that reveal a stray write.
TEST(ByteBuf, FixedOperationsRefuseWithoutWriting) {
  uint8_t storage[4] = {9, 9, 9, 9};
  zyl_byte_buf buf = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  // 0x1000000 is one more than 0xFFFFFF, the largest value three bytes can hold. It is refused for
  // its size, since four bytes are still free.
  EXPECT_FALSE(zyl_byte_buf_write_be24(&buf, 0x1000000));
  EXPECT_EQ(0u, buf.len);
  EXPECT_TRUE(zyl_byte_buf_write_be24(&buf, 0x0A0B0C));
  // One byte is left and two are needed. The high byte must not be written on its own, so
  // storage[3] still holds its marker.
  EXPECT_FALSE(zyl_byte_buf_write_be16(&buf, 0x1234));
  EXPECT_EQ(3u, buf.len);
  EXPECT_EQ(9, storage[3]);
  EXPECT_TRUE(zyl_byte_buf_write_u8(&buf, 0xFF));
  EXPECT_EQ(0, memcmp(storage, "\x0A\x0B\x0C\xFF", 4));

  zyl_byte_cursor five = Cur("12345");
  // The buffer is full and has no allocator. The fixed append reports lack of room, while the
  // dynamic append and reserve fail because there is nothing to grow with.
  EXPECT_EQ(-1, zyl_byte_buf_append(&buf, &five));
  EXPECT_EQ(ZYL_ERROR_DEST_COPY_TOO_SMALL, zyl_last_error());
  EXPECT_EQ(-1, zyl_byte_buf_append_dynamic(&buf, &five));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());  // no allocator
  EXPECT_EQ(-1, zyl_byte_buf_reserve(&buf, 100));
  EXPECT_EQ(4u, buf.len);

  // Passing true also zeroes the contents, which is why storage[0] goes from 0x0A to 0. The
  // capacity of four stays available for the next write.
  zyl_byte_buf_reset(&buf, true);
  EXPECT_EQ(0u, buf.len);
  EXPECT_EQ(0, storage[0]);
  zyl_byte_cursor src = Cur("abcdef");
  // Unlike append, this call accepts a partial copy. Four of the six bytes fit; the returned
  // cursor covers those four and src is moved on to the remaining "ef", so a caller can continue
  // from there.
  zyl_byte_cursor written = zyl_byte_buf_write_to_capacity(&buf, &src);
  EXPECT_EQ("abcd", Str(written));
  EXPECT_EQ("ef", Str(src));

  uint8_t raw[16];
  zyl_byte_buf big = zyl_byte_buf_from_empty_array(raw, sizeof(raw));
  zyl_byte_buf part;
  // Advance hands out a window of 10 bytes as an empty buffer of its own and counts those bytes as
  // used in big, although nothing has been written to them yet.
  EXPECT_TRUE(zyl_byte_buf_advance(&big, &part, 10));
  EXPECT_EQ(10u, big.len);
  EXPECT_EQ(10u, part.capacity);
  EXPECT_EQ(0u, part.len);
  // Only 6 of the 16 bytes remain. On refusal the output buffer is blanked, so a caller that
  // ignores the result holds a null pointer and not the earlier window.
  EXPECT_FALSE(zyl_byte_buf_advance(&big, &part, 7));
  EXPECT_EQ(nullptr, part.buffer);
  EXPECT_EQ(10u, big.len);
}

// Writes one value of each width, checks the raw byte order, then reads everything back in the
// same order. The reads must mirror the writes, because the bytes carry no type information.
TEST(ByteBuf, BigEndianRoundTrip) {
  uint8_t raw[32];
  zyl_byte_buf buf = zyl_byte_buf_from_empty_array(raw, sizeof(raw));
  ASSERT_TRUE(zyl_byte_buf_write_be16(&buf, 0x0102));
  ASSERT_TRUE(zyl_byte_buf_write_be32(&buf, 0x03040506));
  ASSERT_TRUE(zyl_byte_buf_write_be64(&buf, 0x0708090A0B0C0D0EULL));
  ASSERT_TRUE(zyl_byte_buf_write_float_be32(&buf, 1.5f));
  ASSERT_TRUE(zyl_byte_buf_write_float_be64(&buf, -2.25));
  // Two 'f' characters are text, not a number: the hex read at the end takes both and combines
  // them into 0xFF.
  ASSERT_TRUE(zyl_byte_buf_write_u8_n(&buf, 'f', 2));
  // The first 14 bytes are the three integers, most significant byte first. The last four are
  // 1.5f, whose IEEE 754 pattern is 0x3FC00000.
  EXPECT_EQ(0, memcmp(raw, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x3F\xC0\x00\x00", 18));
  // The cursor spans the 28 bytes written (2 + 4 + 8 + 4 + 8 + 2), not the 32 of storage, so
  // reading all six values must end at length 0.
  zyl_byte_cursor cur = zyl_byte_cursor_from_buf(&buf);
  uint16_t v16 = 0;
  uint32_t v32 = 0;
  uint64_t v64 = 0;
  float f = 0;
  double d = 0;
  uint8_t hex = 0;
  EXPECT_TRUE(zyl_byte_cursor_read_be16(&cur, &v16));
  EXPECT_EQ(0x0102, v16);
  EXPECT_TRUE(zyl_byte_cursor_read_be32(&cur, &v32));
  EXPECT_EQ(0x03040506u, v32);
  EXPECT_TRUE(zyl_byte_cursor_read_be64(&cur, &v64));
  EXPECT_EQ(0x0708090A0B0C0D0EULL, v64);
  EXPECT_TRUE(zyl_byte_cursor_read_float_be32(&cur, &f));
  // Exact comparison works here because 1.5 and -2.25 have exact binary representations.
  EXPECT_EQ(1.5f, f);
  EXPECT_TRUE(zyl_byte_cursor_read_float_be64(&cur, &d));
  EXPECT_EQ(-2.25, d);
  EXPECT_TRUE(zyl_byte_cursor_read_hex_u8(&cur, &hex));
  EXPECT_EQ(0xFF, hex);
  EXPECT_EQ(0u, cur.len);
}

TEST(ByteCursor, ReadsLeaveCursorOnFailure) {
  zyl_byte_cursor cur = zyl_byte_cursor_from_array("\x01\x02\x03", 3);
  // The 7 is a marker: a failed read must leave the output variable alone as well as the cursor.
  uint32_t v = 7;
  EXPECT_FALSE(zyl_byte_cursor_read_be32(&cur, &v));
  EXPECT_EQ(3u, cur.len);
  EXPECT_EQ(7u, v);
  EXPECT_TRUE(zyl_byte_cursor_read_be24(&cur, &v));
  EXPECT_EQ(0x010203u, v);
  EXPECT_EQ(0u, cur.len);

  zyl_byte_cursor text = Cur("aF9x");
  uint8_t byte = 0;
  // Hex digits are accepted in either case, even mixed within one byte.
  EXPECT_TRUE(zyl_byte_cursor_read_hex_u8(&text, &byte));
  EXPECT_EQ(0xAF, byte);
  // The 9 is a valid digit but the x is not. Both characters stay in the cursor, so a failed read
  // does not consume the half that was good.
  EXPECT_FALSE(zyl_byte_cursor_read_hex_u8(&text, &byte));
  EXPECT_EQ("9x", Str(text));

  zyl_byte_cursor big = Cur("abc");
  // Asking for more than is left returns a null cursor and takes nothing. The nospec variant below
  // keeps to the same contract, also for a request as large as SIZE_MAX.
  zyl_byte_cursor none = zyl_byte_cursor_advance(&big, 4);
  EXPECT_EQ(nullptr, none.ptr);
  EXPECT_EQ(3u, big.len);
  none = zyl_byte_cursor_advance_nospec(&big, SIZE_MAX);
  EXPECT_EQ(nullptr, none.ptr);
  EXPECT_EQ(3u, big.len);
  EXPECT_EQ("ab", Str(zyl_byte_cursor_advance_nospec(&big, 2)));
  EXPECT_EQ("c", Str(big));
}

TEST(ByteCursor, SplitTrimFind) {
  // Every separator ends a piece and starts another, so n separators give n + 1 pieces. Leading,
  // trailing and doubled separators show up as empty strings, and empty input gives one empty
  // piece.
  EXPECT_EQ((std::vector<std::string>{"a", "b", ""}), Pieces("a,b,", ','));
  EXPECT_EQ((std::vector<std::string>{""}), Pieces("", ','));
  EXPECT_EQ((std::vector<std::string>{"", "", "x"}), Pieces(",,x", ','));
  zyl_byte_cursor null_input = {0, nullptr};
  zyl_byte_cursor piece = {0, nullptr};
  // A null cursor behaves like empty text: one empty piece, then the end. The second call must be
  // able to tell the finished state from a fresh one although both have length 0.
  EXPECT_TRUE(zyl_byte_cursor_next_split(&null_input, ',', &piece));
  EXPECT_EQ(0u, piece.len);
  EXPECT_FALSE(zyl_byte_cursor_next_split(&null_input, ',', &piece));

  zyl_array_list list;
  ASSERT_EQ(0, zyl_array_list_init_dynamic(&list, zyl_default_allocator(), 1, sizeof(zyl_byte_cursor)));
  zyl_byte_cursor abc = Cur("a,b,c");
  // The 1 limits the number of splits, not of pieces: one cut is made and the rest, "b,c", stays
  // whole as the second item.
  ASSERT_EQ(0, zyl_byte_cursor_split_on_char_n(&abc, ',', 1, &list));
  ASSERT_EQ(2u, zyl_array_list_length(&list));
  zyl_byte_cursor got;
  zyl_array_list_get_at(&list, &got, 0);
  EXPECT_EQ("a", Str(got));
  zyl_array_list_get_at(&list, &got, 1);
  EXPECT_EQ("b,c", Str(got));
  zyl_array_list_clear(&list);
  ASSERT_EQ(0, zyl_byte_cursor_split_on_char(&abc, ',', &list));
  EXPECT_EQ(3u, zyl_array_list_length(&list));
  zyl_array_list_clean_up(&list);

  zyl_byte_cursor storage[1];
  zyl_array_list fixed;
  zyl_array_list_init_static(&fixed, storage, 1, sizeof(zyl_byte_cursor));
  // Three pieces cannot fit in a list with a single fixed slot. The list's own error reaches the
  // caller through the split.
  EXPECT_EQ(-1, zyl_byte_cursor_split_on_char(&abc, ',', &fixed));
  EXPECT_EQ(ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE, zyl_last_error());

  zyl_byte_cursor padded = Cur(" \t x y \n");
  // The trims return a new cursor and leave padded as it is, so all three start from the same
  // text. Only the ends are affected; the space between x and y stays.
  EXPECT_EQ("x y \n", Str(zyl_byte_cursor_left_trim_pred(&padded, zyl_isspace)));
  EXPECT_EQ(" \t x y", Str(zyl_byte_cursor_right_trim_pred(&padded, zyl_isspace)));
  EXPECT_EQ("x y", Str(zyl_byte_cursor_trim_pred(&padded, zyl_isspace)));
  zyl_byte_cursor digits = Cur("0123");
  EXPECT_TRUE(zyl_byte_cursor_satisfies_pred(&digits, zyl_isdigit));
  EXPECT_FALSE(zyl_byte_cursor_satisfies_pred(&padded, zyl_isdigit));

  zyl_byte_cursor hay = Cur("haystack needle rest");
  zyl_byte_cursor needle = Cur("needle");
  zyl_byte_cursor found;
  // The result runs from the start of the match to the end of the haystack, not just over the
  // needle.
  ASSERT_EQ(0, zyl_byte_cursor_find_exact(&hay, &needle, &found));
  EXPECT_EQ("needle rest", Str(found));
  zyl_byte_cursor empty = Cur("");
  // An empty needle is an error with its own code and does not count as a match at position 0.
  EXPECT_EQ(-1, zyl_byte_cursor_find_exact(&hay, &empty, &found));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
  // This differs from the text only in its last character, so a search that stops at a matching
  // prefix would wrongly succeed.
  zyl_byte_cursor nearly = Cur("needlf");
  EXPECT_EQ(-1, zyl_byte_cursor_find_exact(&hay, &nearly, &found));
  EXPECT_EQ(ZYL_ERROR_STRING_MATCH_NOT_FOUND, zyl_last_error());
  // The match ends exactly at the last byte of the haystack, which a search bound that is one too
  // small would miss.
  zyl_byte_cursor tail = Cur("rest");
  ASSERT_EQ(0, zyl_byte_cursor_find_exact(&hay, &tail, &found));
  EXPECT_EQ("rest", Str(found));
}

TEST(ByteCursor, ComparisonAndHashes) {
  zyl_byte_cursor ab = Cur("ab"), abc = Cur("abc"), ABC = Cur("ABC"), abd = Cur("abd"), none = Cur("");
  // When one text is a prefix of the other, the shorter sorts first and the result is exactly -1
  // or 1. For texts that differ in a byte, only the sign is checked.
  EXPECT_EQ(-1, zyl_byte_cursor_compare_lexical(&ab, &abc));
  EXPECT_EQ(1, zyl_byte_cursor_compare_lexical(&abc, &ab));
  EXPECT_LT(zyl_byte_cursor_compare_lexical(&abc, &abd), 0);
  EXPECT_EQ(0, zyl_byte_cursor_compare_lexical(&abc, &abc));
  const uint8_t* lower = zyl_lookup_table_to_lower_get();
  // The table maps each byte before comparing, so ABC is ordered as abc and comes before abd.
  EXPECT_EQ(-1, zyl_byte_cursor_compare_lookup(&ABC, &abd, lower));
  EXPECT_EQ(0, zyl_byte_cursor_compare_lookup(&ABC, &abc, lower));
  EXPECT_EQ(-1, zyl_byte_cursor_compare_lookup(&none, &abc, lower));
  EXPECT_EQ(1, zyl_byte_cursor_compare_lookup(&abc, &none, lower));
  EXPECT_EQ(0, zyl_byte_cursor_compare_lookup(&none, &none, lower));

  EXPECT_FALSE(zyl_array_eq_c_str("abc", 3, "abcd"));
  EXPECT_TRUE(zyl_array_eq_c_str("", 0, ""));
  // The NUL counts as a normal byte in the sized array but ends the C string, so the lengths are 2
  // and 1.
  EXPECT_FALSE(zyl_array_eq_c_str("a\0", 2, "a"));
  EXPECT_TRUE(zyl_byte_cursor_eq_c_str_ignore_case(&ABC, "abc"));
  EXPECT_FALSE(zyl_byte_cursor_eq_c_str(&ABC, "abc"));
  EXPECT_TRUE(zyl_byte_cursor_eq_ignore_case(&ABC, &abc));
  // Two empty ranges are equal whatever their pointers are, null included.
  EXPECT_TRUE(zyl_array_eq(nullptr, 0, "", 0));

  // Keys that are equal without regard to case must also hash alike, or a hash table that pairs
  // the two functions would look in the wrong place.
  EXPECT_EQ(zyl_hash_byte_cursor_ptr_ignore_case(&ABC), zyl_hash_byte_cursor_ptr_ignore_case(&abc));
  // A null array is skipped whatever length is given, so the result is the FNV-1a 64-bit starting
  // value.
  EXPECT_EQ(0xcbf29ce484222325ULL, zyl_hash_array_ignore_case(nullptr, 5));
  EXPECT_EQ(0xaf63dc4c8601ec8cULL, zyl_hash_array_ignore_case("A", 1));  // FNV-1a of "a"

  const uint8_t* hex = zyl_lookup_table_hex_to_num_get();
  EXPECT_EQ(11, hex[uint8_t{'b'}]);
  EXPECT_EQ(11, hex[uint8_t{'B'}]);
  // 255 marks a character that is not a hex digit; it cannot be confused with a real value, which
  // is at most 15.
  EXPECT_EQ(255, hex[uint8_t{'g'}]);
  EXPECT_TRUE(zyl_isspace('\v'));
  // Classification is limited to ASCII. 0xA0 and 0xE9 are a space and a letter in Latin-1, yet
  // neither is accepted.
  EXPECT_FALSE(zyl_isspace(0xA0));
  EXPECT_FALSE(zyl_isalpha(0xE9));
}

TEST(ByteBuf, InitCopiesAndReserve) {
  FailingAllocator alloc;
  uint8_t raw[8] = {'h', 'e', 'l', 'l', 'o'};
  zyl_byte_buf src = zyl_byte_buf_from_empty_array(raw, sizeof(raw));
  // The helper describes the storage as empty, so the length is set by hand to expose the five
  // letters already there.
  src.len = 5;
  zyl_byte_buf copy;
  ASSERT_EQ(0, zyl_byte_buf_init_copy(&copy, &alloc.base, &src));
  EXPECT_EQ(8u, copy.capacity);  // the source's capacity, not its length
  EXPECT_TRUE(zyl_byte_buf_eq(&copy, &src));
  zyl_byte_buf_clean_up(&copy);
  // A length of 3 with no storage and no capacity contradicts itself, and the copy rejects it
  // before using the pointer.
  zyl_byte_buf bad = {3, nullptr, 0, nullptr};
  EXPECT_EQ(-1, zyl_byte_buf_init_copy(&copy, &alloc.base, &bad));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());

  zyl_byte_buf empty;
  ASSERT_EQ(0, zyl_byte_buf_init(&empty, &alloc.base, 0));
  EXPECT_EQ(nullptr, empty.buffer);
  ASSERT_EQ(0, zyl_byte_buf_reserve(&empty, 32));  // fresh storage, no reallocation
  EXPECT_EQ(32u, empty.capacity);
  // The relative form counts from the current length, not the capacity. The length is 0, so the
  // target is 40 and not 72.
  ASSERT_EQ(0, zyl_byte_buf_reserve_relative(&empty, 40));
  EXPECT_EQ(40u, empty.capacity);
  // A length of 1 makes 1 + SIZE_MAX wrap around; with length 0 the sum would still be
  // representable.
  empty.len = 1;
  EXPECT_EQ(-1, zyl_byte_buf_reserve_relative(&empty, SIZE_MAX));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  ASSERT_EQ(0, zyl_byte_buf_append_null_terminator(&empty));
  EXPECT_EQ(2u, empty.len);  // the NUL counts
  zyl_byte_buf_clean_up(&empty);

  zyl_byte_cursor a = Cur("one"), b = Cur("two");
  const uint8_t* a_before = a.ptr;
  zyl_byte_buf cache;
  // Packs both texts into one allocation and repoints the cursors at the copies. The null ends the
  // variable argument list. From here on the cursors depend on cache and must not be used once it
  // is cleaned up.
  ASSERT_EQ(0, zyl_byte_buf_init_cache_and_update_cursors(&cache, &alloc.base, &a, &b, nullptr));
  EXPECT_EQ(6u, cache.len);
  EXPECT_NE(a_before, a.ptr);
  EXPECT_EQ(cache.buffer, a.ptr);
  EXPECT_EQ("two", Str(b));
  zyl_byte_buf_clean_up(&cache);

  zyl_byte_buf x = zyl_byte_buf_from_c_str("ab");
  zyl_byte_buf y = zyl_byte_buf_from_c_str("cd");
  uint8_t out_raw[3];
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(out_raw, sizeof(out_raw));
  // The 2 must match the number of buffers that follow. The first fills two of three bytes and the
  // second does not fit; what was already appended is kept.
  EXPECT_EQ(-1, zyl_byte_buf_cat(&out, 2, &x, &y));
  EXPECT_EQ(2u, out.len);  // stopped at the first failure
  zyl_byte_buf nul = zyl_byte_buf_from_c_str(nullptr);
  EXPECT_EQ(0u, nul.len);
  EXPECT_EQ(nullptr, nul.buffer);
  EXPECT_EQ(0u, alloc.live);
}

TEST(String, CreationComparisonAndEquality) {
  FailingAllocator alloc;
  // The explicit length keeps the embedded NUL as data. Index 3 then holds the terminator added
  // after the three bytes.
  zyl_string* nul_inside = zyl_string_new_from_array(&alloc.base, reinterpret_cast<const uint8_t*>("a\0b"), 3);
  ASSERT_NE(nullptr, nul_inside);
  EXPECT_EQ(3u, nul_inside->len);
  EXPECT_FALSE(zyl_string_eq_c_str(nul_inside, "a"));
  EXPECT_EQ('\0', zyl_string_c_str(nul_inside)[3]);

  zyl_string* abc = zyl_string_new_from_c_str(&alloc.base, "abc");
  zyl_string* abd = zyl_string_new_from_c_str(&alloc.base, "abd");
  zyl_string* ab = zyl_string_new_from_c_str(&alloc.base, "ab");
  zyl_string* ABC = zyl_string_new_from_c_str(&alloc.base, "ABC");
  EXPECT_LT(zyl_string_compare(abc, abd), 0);
  EXPECT_EQ(-1, zyl_string_compare(ab, abc));
  // A null string sorts before any real one and equals only another null. The sort below relies on
  // that to put the null entry first.
  EXPECT_EQ(-1, zyl_string_compare(nullptr, ab));
  EXPECT_EQ(1, zyl_string_compare(ab, nullptr));
  EXPECT_TRUE(zyl_string_eq_c_str(nullptr, nullptr));
  EXPECT_TRUE(zyl_string_eq(nullptr, nullptr));
  EXPECT_FALSE(zyl_string_eq(abc, nullptr));
  EXPECT_TRUE(zyl_string_eq_ignore_case(abc, ABC));
  EXPECT_FALSE(zyl_string_eq(abc, ABC));
  zyl_byte_cursor cur = Cur("ABC");
  EXPECT_TRUE(zyl_string_eq_byte_cursor_ignore_case(abc, &cur));
  EXPECT_FALSE(zyl_string_eq_byte_cursor(abc, nullptr));
  EXPECT_TRUE(zyl_string_eq_byte_cursor(nullptr, nullptr));
  zyl_byte_buf buf = zyl_byte_buf_from_c_str("abc");
  EXPECT_TRUE(zyl_string_eq_byte_buf(abc, &buf));

  const zyl_string* list[] = {abd, nullptr, ab, abc};
  // qsort passes pointers to the array elements, so the comparator receives pointers to string
  // pointers.
  qsort(list, 4, sizeof(list[0]), zyl_array_list_comparator_string);
  EXPECT_EQ(nullptr, list[0]);
  EXPECT_EQ(ab, list[1]);
  EXPECT_EQ(abc, list[2]);
  EXPECT_EQ(abd, list[3]);

  ZYL_STATIC_STRING_FROM_LITERAL(s_static, "static text");
  // Taken just before the call to show that reusing a static string acquires no memory. A string
  // with an allocator is really copied, since its owner may destroy it.
  const size_t acquires = alloc.acquires;
  EXPECT_EQ(s_static, zyl_string_clone_or_reuse(&alloc.base, s_static));
  EXPECT_EQ(acquires, alloc.acquires);
  zyl_string* clone = zyl_string_clone_or_reuse(&alloc.base, abc);
  EXPECT_NE(abc, clone);
  EXPECT_TRUE(zyl_string_eq(abc, clone));
  zyl_string_destroy(const_cast<zyl_string*>(s_static));  // left alone

  uint8_t raw[3];
  zyl_byte_buf small = zyl_byte_buf_from_empty_array(raw, sizeof(raw));
  // The three characters fill the buffer exactly; no terminator is written. The next string is
  // refused whole, not cut short.
  EXPECT_TRUE(zyl_byte_buf_write_from_whole_string(&small, abc));
  EXPECT_FALSE(zyl_byte_buf_write_from_whole_string(&small, ab));
  EXPECT_FALSE(zyl_byte_buf_write_from_whole_string(nullptr, ab));

  size_t len = 0;
  // The second argument limits how many bytes may be read. Three bytes of "abc" contain no
  // terminator, while the fourth is the NUL.
  EXPECT_EQ(-1, zyl_secure_strlen("abc", 3, &len));
  EXPECT_EQ(ZYL_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED, zyl_last_error());
  EXPECT_EQ(0, zyl_secure_strlen("abc", 4, &len));
  EXPECT_EQ(3u, len);
  EXPECT_EQ(-1, zyl_secure_strlen(nullptr, 4, &len));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());

  // Adding the string header and the terminator to this length wraps around. It must be rejected
  // before any copying, as the source holds a single character.
  EXPECT_EQ(nullptr, zyl_string_new_from_array(&alloc.base, reinterpret_cast<const uint8_t*>("x"), SIZE_MAX - 4));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());

  for (zyl_string* s : {nul_inside, abc, abd, ab, ABC, clone}) {
    zyl_string_destroy_secure(s);
  }
  EXPECT_EQ(0u, alloc.live);
}

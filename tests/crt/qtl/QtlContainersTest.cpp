/*
 * Checks the growable array, the hash map and the sorted set through their public calls, and looks
 * into their fields where growth or clearing cannot be seen otherwise. The array hands out slots
 * in its own memory. The map moves between a state for changes and a state for lookups, and each
 * state refuses the other's calls. The set relies on a comparison function for both order and
 * equality. Two helpers turn strings into blobs and lookups into printable results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QtlTestSupport.h"
#include "utils/qtl_array.h"
#include "utils/qtl_map.h"
#include "utils/qtl_set.h"

namespace {

class QtlContainers : public ::testing::Test {
 protected:
  void SetUp() override { qtl_test::InitQtl(); }
};

TEST_F(QtlContainers, ArrayGrowsInDoublingSteps) {
  qtl_array* a = qtl_array_new(4);
  ASSERT_NE(a, nullptr);
  uint32_t cap = 0, len = 1;
  EXPECT_QTL_OK(qtl_array_capacity(a, &cap));
  EXPECT_QTL_OK(qtl_array_num_elements(a, &len));
  EXPECT_EQ(cap, 16u);
  EXPECT_EQ(len, 0u);
  // The first insertion reserves 16 slots, so 17 elements are the fewest that force a second
  // allocation, to 32.
  for (uint32_t i = 0; i < 17; ++i) {
    void* slot = nullptr;
    ASSERT_TRUE(qtl_result_is_ok(qtl_array_pushback(a, &slot)));
    EXPECT_EQ(*static_cast<uint32_t*>(slot), 0u);  // new space is zeroed
    *static_cast<uint32_t*>(slot) = i * 10;
  }
  EXPECT_QTL_OK(qtl_array_capacity(a, &cap));
  EXPECT_EQ(cap, 32u);
  // Bytes 68 to 127 belong to slots 17 to 31, which are not handed out yet and must already be
  // zero.
  for (uint32_t i = 17 * 4; i < 32 * 4; ++i) EXPECT_EQ(a->mem.data[i], 0) << i;
  void* got = nullptr;
  EXPECT_QTL_OK(qtl_array_get(a, 16, &got));
  EXPECT_EQ(*static_cast<uint32_t*>(got), 160u);
  // Freeing sets the caller's pointer to null, so a second call is refused instead of freeing
  // twice.
  EXPECT_TRUE(qtl_result_is_ok(qtl_array_free_p(&a)));
  EXPECT_EQ(a, nullptr);
  EXPECT_QTL_ERROR(qtl_array_free_p(&a), QTL_ERR_NULL);
  EXPECT_EQ(qtl_array_new(0), nullptr);
}

TEST_F(QtlContainers, ArrayInsertGetRemoveBounds) {
  qtl_array arr;
  EXPECT_QTL_OK(qtl_array_init(&arr, 2));
  EXPECT_QTL_ERROR(qtl_array_init(&arr, 0), QTL_ERR_SAFETY);
  // Set up again so that the rest does not depend on what the refused call left behind.
  EXPECT_QTL_OK(qtl_array_init(&arr, 2));
  uint16_t v = 7;
  EXPECT_QTL_OK(qtl_array_insert_and_copy(&arr, 0, &v));  // first insertion allocates 16
  // Sixteen elements of two bytes each.
  EXPECT_EQ(arr.mem.size, 32u);
  v = 5;
  EXPECT_QTL_OK(qtl_array_insert_and_copy(&arr, 0, &v));
  v = 9;
  EXPECT_QTL_OK(qtl_array_insert_and_copy(&arr, 2, &v));  // at len: appends
  void* slot = nullptr;
  // Three elements are stored. Index 3 would still append on insertion, so 4 is the first bad one
  // there, while reading already fails at 3.
  EXPECT_QTL_ERROR(qtl_array_insert(&arr, 4, &slot), QTL_ERR_ARRAY_INDEX_OOB);
  EXPECT_QTL_ERROR(qtl_array_get(&arr, 3, &slot), QTL_ERR_ARRAY_INDEX_OOB);
  EXPECT_QTL_ERROR(qtl_array_insert(&arr, 0, nullptr), QTL_ERR_NULL);
  uint16_t want[] = {5, 7, 9};
  EXPECT_EQ(std::memcmp(arr.mem.data, want, 6), 0);
  EXPECT_QTL_OK(qtl_array_remove(&arr, 1));
  // Removing the 7 moves the 9 down one place and zeroes the slot it left.
  uint16_t want2[] = {5, 9, 0};
  EXPECT_EQ(std::memcmp(arr.mem.data, want2, 6), 0);
  EXPECT_QTL_OK(qtl_array_remove(&arr, 0));
  EXPECT_QTL_OK(qtl_array_remove(&arr, 0));
  EXPECT_EQ(arr.len, 0u);
  EXPECT_EQ(arr.mem.data[0] | arr.mem.data[1], 0);
  EXPECT_QTL_ERROR(qtl_array_remove(&arr, 0), QTL_ERR_ARRAY_INDEX_OOB);
  arr.len = 100;  // a broken record is refused
  // 100 elements of two bytes would need 200 bytes, but 32 are allocated.
  EXPECT_QTL_ERROR(qtl_array_validate(&arr), QTL_ERR_SAFETY);
  arr.len = 0;
  qtl_free(&arr.mem);
}

// The blob borrows the string's bytes, so the string has to outlive it. Callers therefore pass
// named strings, not temporaries.
qtl_blob Text(const std::string& s) {
  return qtl_blob{reinterpret_cast<uint8_t*>(const_cast<char*>(s.data())), static_cast<uint32_t>(s.size()), 0, 0};
}

// Folds the three outcomes into one string, so that a refused lookup reads differently from an
// absent key.
std::string Lookup(qtl_map* m, const std::string& key) {
  std::string k = key;
  qtl_blob kb = Text(k), vb{};
  bool found = false;
  if (qtl_failed(qtl_map_lookup(m, &kb, &vb, &found))) return "<error>";
  return found ? std::string(reinterpret_cast<char*>(vb.data), vb.size) : "<missing>";
}

TEST_F(QtlContainers, MapStatesDuplicatesAndPut) {
  qtl_map* m = qtl_map_new();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->capacity, 1024u);
  std::string k = "example.com", v1 = "one", v2 = "two";
  qtl_blob kb = Text(k), vb1 = Text(v1), vb2 = Text(v2), out{};
  bool found = true;
  EXPECT_QTL_OK(qtl_map_add(m, &kb, &vb1));
  EXPECT_QTL_ERROR(qtl_map_lookup(m, &kb, &out, &found), QTL_ERR_MAP_MUTABLE);
  EXPECT_QTL_ERROR(qtl_map_add(m, &kb, &vb2), QTL_ERR_MAP_DUPLICATE);
  // Add refuses an existing key, while put replaces its value, so the size stays 1.
  EXPECT_QTL_OK(qtl_map_put(m, &kb, &vb2));
  EXPECT_EQ(m->size, 1u);
  EXPECT_QTL_OK(qtl_map_complete(m));
  EXPECT_QTL_ERROR(qtl_map_add(m, &vb1, &vb1), QTL_ERR_MAP_IMMUTABLE);
  EXPECT_QTL_ERROR(qtl_map_put(m, &vb1, &vb1), QTL_ERR_MAP_IMMUTABLE);
  EXPECT_EQ(Lookup(m, k), "two");
  EXPECT_EQ(Lookup(m, "other"), "<missing>");
  // Unlocking makes a completed map accept changes again.
  EXPECT_QTL_OK(qtl_map_unlock(m));
  EXPECT_QTL_OK(qtl_map_add(m, &vb1, &vb1));
  EXPECT_QTL_OK(qtl_map_free(m));
  EXPECT_EQ(qtl_map_new_with_initial_capacity(0), nullptr);
  EXPECT_EQ(qtl_errno, QTL_ERR_MAP_INVALID_MAP_SIZE);
}

TEST_F(QtlContainers, MapGrowsAndKeepsEveryKey) {
  qtl_map* m = qtl_map_new_with_initial_capacity(1);
  ASSERT_NE(m, nullptr);
  std::vector<std::string> keys;
  // Starting from one slot, the table doubles before an insertion whenever it is less than twice
  // the entries already held: 1, then 2 for the second key, 4 for the third.
  uint32_t caps[] = {1, 2, 4};
  for (int i = 0; i < 40; ++i) {
    keys.push_back("key-" + std::to_string(i));
    qtl_blob kb = Text(keys.back()), vb = Text(keys.back());
    ASSERT_TRUE(qtl_result_is_ok(qtl_map_add(m, &kb, &vb)));
    if (i < 3) { EXPECT_EQ(m->capacity, caps[i]) << i; }
    // size - 1 is the count before this insertion, which is what the growth rule looks at.
    EXPECT_GE(m->capacity, 2 * (m->size - 1));
  }
  EXPECT_EQ(m->size, 40u);
  qtl_map_complete(m);
  for (auto& k : keys) EXPECT_EQ(Lookup(m, k), k);
  // A full table still answers a miss.
  qtl_map* full = qtl_map_new_with_initial_capacity(1);
  std::string a = "a";
  qtl_blob ab = Text(a);
  qtl_map_add(full, &ab, &ab);
  qtl_map_complete(full);
  // No slot is empty, so the probe has to stop after one full round. Waiting for an empty slot
  // would never end.
  EXPECT_EQ(Lookup(full, "b"), "<missing>");
  EXPECT_EQ(Lookup(full, "a"), "a");
  qtl_map_free(full);
  qtl_map_free(m);
}

int CompareInts(const void* a, const void* b) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  // Gives -1, 0 or 1. Returning x - y could overflow for values far apart.
  return (x > y) - (x < y);
}

TEST_F(QtlContainers, SetKeepsOrderAndRefusesDuplicates) {
  EXPECT_EQ(qtl_set_new(4, nullptr), nullptr);
  qtl_set* s = qtl_set_new(sizeof(int), CompareInts);
  ASSERT_NE(s, nullptr);
  // Added out of order on purpose. Position comes from the comparison, not from the time of
  // insertion.
  for (int v : {5, 1, 3, 9, -2}) EXPECT_QTL_OK(qtl_set_add(s, &v));
  int three = 3;
  EXPECT_QTL_ERROR(qtl_set_add(s, &three), QTL_ERR_SET_DUPLICATE_VALUE);
  uint32_t len = 0;
  EXPECT_QTL_OK(qtl_set_len(s, &len));
  ASSERT_EQ(len, 5u);
  int want[] = {-2, 1, 3, 5, 9};
  for (uint32_t i = 0; i < len; ++i) {
    void* e = nullptr;
    EXPECT_QTL_OK(qtl_set_get(s, i, &e));
    EXPECT_EQ(*static_cast<int*>(e), want[i]);
  }
  EXPECT_QTL_OK(qtl_set_remove(s, 0));
  // Four elements remain, so index 4 is out of range too. The null error shows that the output
  // pointer is checked first.
  EXPECT_QTL_ERROR(qtl_set_get(s, 4, nullptr), QTL_ERR_NULL);
  EXPECT_QTL_OK(qtl_set_free_p(&s));
  EXPECT_EQ(s, nullptr);
  EXPECT_QTL_ERROR(qtl_set_add(nullptr, &three), QTL_ERR_NULL);
}

}  // namespace

// The hash table against std::unordered_map, and its edge cases.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "TestAllocator.h"
#include "zyl/common/error.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/string.h"

using crt_test::FailingAllocator;

namespace {

// Keys are pointers into a fixed pool, so equal keys are often different
// pointers; index 0 stands for the null key.
struct KeyPool {
  // The table stores pointers into these strings, so neither vector may change once the
  // constructor has finished, and the pool must outlive the use of its keys.
  std::vector<std::string> texts;
  std::vector<std::string> copies;
  KeyPool() {
    for (int i = 0; i < 300; ++i) {
      texts.push_back("key" + std::to_string(i));
    }
    // Copied only after texts is full; each copy has its own storage, so Key(i, true) and Key(i,
    // false) differ as pointers but compare equal as text.
    copies = texts;
  }
  const char* Key(int i, bool copy) { return i == 0 ? nullptr : (copy ? copies[i] : texts[i]).c_str(); }
};

uint64_t HashText(const void* key) { return zyl_hash_c_string(key); }
// Leaves only the values 0 to 6 for 300 keys: a hash of 9 becomes 0, a hash of 10 becomes 3. Equal
// texts still get equal results, which a hash table depends on.
uint64_t HashZeroOrText(const void* key) {
  // A hash of 0 for a third of the keys, and heavy collisions.
  const uint64_t h = zyl_hash_c_string(key);
  return h % 3 == 0 ? 0 : h % 7;
}
// strcmp must not be given null, so the tests that store a null key also check that the table
// settles null keys without calling this.
bool TextEq(const void* a, const void* b) { return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0; }

// Copies the table into an ordered map that can be compared with ModelContents. The emplace check
// fails if the iterator yields a key twice, and "<null>" cannot clash with a pool text, as those
// begin with "key".
std::map<std::string, void*> Contents(const zyl_hash_table& table) {
  std::map<std::string, void*> out;
  for (zyl_hash_iter it = zyl_hash_iter_begin(&table); !zyl_hash_iter_done(&it); zyl_hash_iter_next(&it)) {
    EXPECT_TRUE(zyl_hash_iter_is_valid(&it));
    const char* key = static_cast<const char*>(it.element.key);
    EXPECT_TRUE(out.emplace(key == nullptr ? std::string("<null>") : std::string(key), it.element.value).second);
  }
  return out;
}

// Translates the model's integer keys into the texts the table uses, with 0 as "<null>", so that
// both maps have the same form.
std::map<std::string, void*> ModelContents(const std::unordered_map<int, void*>& model, KeyPool& pool) {
  std::map<std::string, void*> out;
  for (const auto& kv : model) {
    out[kv.first == 0 ? "<null>" : pool.texts[kv.first]] = kv.second;
  }
  return out;
}

// Applies one random sequence to the table and to a std::unordered_map and compares them after
// each step. Half the steps put, three in ten remove, one in ten finds and one in ten sweeps. The
// fixed seed makes a failing step repeatable.
void RunAgainstModel(zyl_hash_fn* hash, unsigned seed) {
  KeyPool pool;
  FailingAllocator alloc;
  zyl_hash_table table;
  // Starts at size 0 so that the table has to grow during the run, and without destroy callbacks,
  // because the pool owns the keys and the values are mere numbers.
  ASSERT_EQ(0, zyl_hash_table_init(&table, &alloc.base, 0, hash, TextEq, nullptr, nullptr));
  std::unordered_map<int, void*> model;
  std::mt19937 rng(seed);
  for (int step = 0; step < 6000; ++step) {
    const int k = static_cast<int>(rng() % 300);
    const bool copy = rng() % 2 == 0;
    const int op = static_cast<int>(rng() % 10);
    // step + 1 is never null and never repeats, so a stale value cannot pass for the current one,
    // and its parity picks what the sweep deletes.
    void* value = reinterpret_cast<void*>(static_cast<uintptr_t>(step + 1));
    if (op < 5) {
      int created = -1;
      ASSERT_EQ(0, zyl_hash_table_put(&table, pool.Key(k, copy), value, &created));
      // Must come before the model is updated; after that the key would count as present every
      // time.
      EXPECT_EQ(model.count(k) == 0, created != 0);
      model[k] = value;
    } else if (op < 8) {
      int present = -1;
      zyl_hash_element removed = {nullptr, nullptr};
      // Removing a missing key still returns 0; only present tells the two outcomes apart.
      ASSERT_EQ(0, zyl_hash_table_remove(&table, pool.Key(k, copy), &removed, &present));
      EXPECT_EQ(model.count(k) != 0, present != 0);
      if (present) {
        EXPECT_EQ(model[k], removed.value);
      }
      model.erase(k);
    } else if (op < 9) {
      zyl_hash_element* found = nullptr;
      // A miss is also a success: the return value stays 0 and found is null.
      ASSERT_EQ(0, zyl_hash_table_find(&table, pool.Key(k, copy), &found));
      ASSERT_EQ(model.count(k) != 0, found != nullptr) << step;
      if (found != nullptr) {
        EXPECT_EQ(model[k], found->value);
      }
    } else {
      // Delete every entry whose value is odd while iterating.
      for (zyl_hash_iter it = zyl_hash_iter_begin(&table); !zyl_hash_iter_done(&it); zyl_hash_iter_next(&it)) {
        if (reinterpret_cast<uintptr_t>(it.element.value) % 2 == 1) {
          // false skips the destroy callbacks. The iterator stays usable, and zyl_hash_iter_next
          // must neither skip nor repeat an entry afterwards; the model drops its odd values next,
          // so a skipped entry shows in the count below.
          zyl_hash_iter_delete(&it, false);
          EXPECT_TRUE(zyl_hash_iter_is_valid(&it));
        }
      }
      for (auto it = model.begin(); it != model.end();) {
        it = reinterpret_cast<uintptr_t>(it->second) % 2 == 1 ? model.erase(it) : std::next(it);
      }
    }
    // Checked after each step, so a broken table stops the run at the operation that broke it and
    // not at some later symptom.
    ASSERT_TRUE(zyl_hash_table_is_valid(&table)) << step;
    ASSERT_EQ(model.size(), zyl_hash_table_get_entry_count(&table)) << step;
  }
  // The steps compare counts and single entries; this compares all keys and values once at the
  // end.
  EXPECT_EQ(ModelContents(model, pool), Contents(table));
  zyl_hash_table_clean_up(&table);
  EXPECT_EQ(nullptr, table.p_impl);
  // The blocks taken while growing, and the last one, must all have gone back to the allocator.
  EXPECT_EQ(0u, alloc.live);
}

// Global because a destroy callback receives just the pointer and no context. They keep their
// contents between tests, so each test that reads them clears them first.
std::vector<std::string> g_destroyed_keys;
std::vector<std::string> g_destroyed_values;
void DestroyKey(void* k) { g_destroyed_keys.push_back(static_cast<const char*>(k)); }
void DestroyValue(void* v) { g_destroyed_values.push_back(static_cast<const char*>(v)); }

}  // namespace

TEST(HashTable, MatchesUnorderedMapUnderRandomOperations) { RunAgainstModel(HashText, 7); }

TEST(HashTable, MatchesUnorderedMapWithZeroAndCollidingHashes) { RunAgainstModel(HashZeroOrText, 11); }

TEST(HashTable, GrowthPoints) {
  // Shows the rounding of sizes: 10 and 16 both take 15 entries before growing, 17 takes 30, and
  // 0, 1 and 2 take a single one.
  const struct {
    size_t initial;
    int grows_on;  // the insertion that makes the table grow
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {10, 16}, {16, 16}, {17, 31}};
  KeyPool pool;
  for (const auto& c : cases) {
    FailingAllocator alloc;
    zyl_hash_table table;
    ASSERT_EQ(0, zyl_hash_table_init(&table, &alloc.base, c.initial, HashText, TextEq, nullptr, nullptr));
    // Read after init, so that only acquires caused by insertions count below.
    const size_t base_acquires = alloc.acquires;
    for (int i = 1; i <= c.grows_on; ++i) {
      ASSERT_EQ(0, zyl_hash_table_put(&table, pool.Key(i, false), nullptr, nullptr));
      // Growing costs exactly one acquire, and no insertion before that point may allocate at all.
      EXPECT_EQ(i == c.grows_on ? base_acquires + 1 : base_acquires, alloc.acquires) << c.initial << " " << i;
    }
    zyl_hash_table_clean_up(&table);
  }
}

TEST(HashTable, InitLimits) {
  // Refuses the first acquire: a table that wrongly asks for its huge block
  // is counted and fails, and never gets it.
  FailingAllocator alloc(1);
  zyl_hash_table table;
  EXPECT_EQ(-1, zyl_hash_table_init(&table, &alloc.base, SIZE_MAX, HashText, TextEq, nullptr, nullptr));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  // The table was uninitialized, so the failed init itself must have written this null; a later
  // clean-up then has nothing to release.
  EXPECT_EQ(nullptr, table.p_impl);
  // This count fits in size_t but the bytes do not: on a 64-bit build, nearly 2^61 slots with two
  // pointers each need about 2^65 bytes.
  EXPECT_EQ(-1, zyl_hash_table_init(&table, &alloc.base, SIZE_MAX / 8, HashText, TextEq, nullptr, nullptr));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  // 2^28 slots and an initial size above 2^31 are beyond the limits in
  // either build, refused before an allocator is asked.
  const size_t big = static_cast<size_t>(1) << 28;
  for (size_t size : {big, big + 1, (static_cast<size_t>(1) << 31) + 1}) {
    // The previous round left the same error code behind, which would hide a refusal that sets
    // none.
    zyl_reset_error();
    EXPECT_EQ(-1, zyl_hash_table_init(&table, &alloc.base, size, HashText, TextEq, nullptr, nullptr)) << size;
    // Stops at the first miss: only the first acquire is refused.
    ASSERT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error()) << size;
    EXPECT_EQ(nullptr, table.p_impl);
  }
  EXPECT_EQ(0u, alloc.acquires);
}

TEST(HashTable, NullKeysAndZeroHashes) {
  zyl_hash_table table;
  // With a constant hash, the null key and "x" collide, so nothing but the key comparison can tell
  // them apart.
  ASSERT_EQ(0, zyl_hash_table_init(&table, zyl_default_allocator(), 4, [](const void*) -> uint64_t { return 0; },
                                   TextEq, nullptr, nullptr));
  int v1 = 1, v2 = 2;
  ASSERT_EQ(0, zyl_hash_table_put(&table, nullptr, &v1, nullptr));
  ASSERT_EQ(0, zyl_hash_table_put(&table, "x", &v2, nullptr));
  zyl_hash_element* e = nullptr;
  zyl_hash_table_find(&table, nullptr, &e);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(&v1, e->value);
  zyl_hash_table_find(&table, "x", &e);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(&v2, e->value);
  // e still points at the entry for "x", so a null afterwards proves that a miss writes the result
  // too.
  zyl_hash_table_find(&table, "y", &e);
  EXPECT_EQ(nullptr, e);
  EXPECT_EQ(2u, zyl_hash_table_get_entry_count(&table));
  zyl_hash_table_clean_up(&table);
}

TEST(HashTable, PutDestroysReplacedKeyAndValue) {
  g_destroyed_keys.clear();
  g_destroyed_values.clear();
  zyl_hash_table table;
  ASSERT_EQ(0, zyl_hash_table_init(&table, zyl_default_allocator(), 8, HashText, TextEq, DestroyKey, DestroyValue));
  // k1 and k2 hold the same text at different addresses: equal to TextEq, yet distinct as
  // pointers, which decides whether the old key is destroyed.
  char k1[] = "k", k2[] = "k", v1[] = "v1", v2[] = "v2", v3[] = "v3";
  ASSERT_EQ(0, zyl_hash_table_put(&table, k1, v1, nullptr));
  ASSERT_EQ(0, zyl_hash_table_put(&table, k1, v2, nullptr));  // same key pointer: only the value
  EXPECT_TRUE(g_destroyed_keys.empty());
  EXPECT_EQ((std::vector<std::string>{"v1"}), g_destroyed_values);
  ASSERT_EQ(0, zyl_hash_table_put(&table, k2, v3, nullptr));  // other pointer: key and value
  EXPECT_EQ((std::vector<std::string>{"k"}), g_destroyed_keys);
  EXPECT_EQ((std::vector<std::string>{"v1", "v2"}), g_destroyed_values);
  zyl_hash_element* e = nullptr;
  zyl_hash_table_find(&table, "k", &e);
  // Compares pointers: the entry now holds the new key, as the old one has been handed to
  // DestroyKey.
  EXPECT_EQ(k2, e->key);
  zyl_hash_element out = {nullptr, nullptr};
  int present = 0;
  ASSERT_EQ(0, zyl_hash_table_remove(&table, "k", &out, &present));  // copied out, not destroyed
  EXPECT_EQ(v3, out.value);
  EXPECT_EQ(2u, g_destroyed_values.size());
  // k1 and v1 can go back in because the callbacks only record the text and free nothing.
  ASSERT_EQ(0, zyl_hash_table_put(&table, k1, v1, nullptr));
  ASSERT_EQ(0, zyl_hash_table_remove(&table, "k", nullptr, &present));  // destroyed
  EXPECT_EQ(3u, g_destroyed_values.size());
  ASSERT_EQ(0, zyl_hash_table_put(&table, k1, v1, nullptr));
  zyl_hash_table_clean_up(&table);
  // The last entry was still in the table, so cleaning up destroys it and adds the fourth value.
  EXPECT_EQ(4u, g_destroyed_values.size());
}

namespace {

// The flags combine: CONTINUE keeps the walk going and DELETE drops the current entry. Without
// CONTINUE the walk would end after the first one.
int DeleteAll(void* context, zyl_hash_element*) {
  ++*static_cast<int*>(context);
  return ZYL_COMMON_HASH_TABLE_ITER_CONTINUE | ZYL_COMMON_HASH_TABLE_ITER_DELETE;
}

int StopWithError(void* context, zyl_hash_element*) {
  ++*static_cast<int*>(context);
  return ZYL_COMMON_HASH_TABLE_ITER_ERROR;
}

}  // namespace

TEST(HashTable, ForeachAndIteratorDeletion) {
  KeyPool pool;
  g_destroyed_values.clear();
  zyl_hash_table table;
  // Starts at size 2 with colliding hashes, so the 100 insertions force repeated growth. There is
  // no key callback because the pool owns the keys.
  ASSERT_EQ(0, zyl_hash_table_init(&table, zyl_default_allocator(), 2, HashZeroOrText, TextEq, nullptr, DestroyValue));
  char value[] = "v";
  for (int i = 1; i <= 100; ++i) {
    ASSERT_EQ(0, zyl_hash_table_put(&table, pool.Key(i, false), value, nullptr));
  }
  // Deleting every entry in one pass visits each once.
  std::set<std::string> seen;
  for (zyl_hash_iter it = zyl_hash_iter_begin(&table); !zyl_hash_iter_done(&it); zyl_hash_iter_next(&it)) {
    // The key is read before the deletion below; insert reports false if an entry comes round a
    // second time.
    EXPECT_TRUE(seen.insert(static_cast<const char*>(it.element.key)).second);
    zyl_hash_iter_delete(&it, true);
  }
  EXPECT_EQ(100u, seen.size());
  EXPECT_EQ(100u, g_destroyed_values.size());
  EXPECT_EQ(0u, zyl_hash_table_get_entry_count(&table));

  for (int i = 1; i <= 50; ++i) {
    ASSERT_EQ(0, zyl_hash_table_put(&table, pool.Key(i, false), value, nullptr));
  }
  int visits = 0;
  // StopWithError raises no error of its own, so with the slate clean the ZYL_ERROR_UNKNOWN below
  // must come from foreach.
  zyl_reset_error();
  EXPECT_EQ(-1, zyl_hash_table_foreach(&table, StopWithError, &visits));
  EXPECT_EQ(1, visits);
  EXPECT_EQ(ZYL_ERROR_UNKNOWN, zyl_last_error());
  visits = 0;
  g_destroyed_values.clear();
  EXPECT_EQ(0, zyl_hash_table_foreach(&table, DeleteAll, &visits));
  EXPECT_EQ(50, visits);
  EXPECT_EQ(0u, zyl_hash_table_get_entry_count(&table));
  EXPECT_TRUE(g_destroyed_values.empty());  // foreach deletion destroys nothing
  EXPECT_TRUE(zyl_hash_table_is_valid(&table));
  zyl_hash_table_clean_up(&table);
}

TEST(HashTable, EqualitySwapMoveAndHelpers) {
  zyl_hash_table a, b;
  ASSERT_EQ(0, zyl_hash_table_init(&a, zyl_default_allocator(), 4, zyl_hash_ptr, zyl_ptr_eq, nullptr, nullptr));
  // Different initial sizes on purpose: equality has to depend on the entries and not on how the
  // slots are laid out.
  ASSERT_EQ(0, zyl_hash_table_init(&b, zyl_default_allocator(), 64, zyl_hash_ptr, zyl_ptr_eq, nullptr, nullptr));
  int keys[3];
  // Equal text at two addresses, so TextEq finds the tables equal and zyl_ptr_eq does not.
  char v1[] = "same", v2[] = "same";
  zyl_hash_table_put(&a, &keys[0], v1, nullptr);
  zyl_hash_table_put(&b, &keys[0], v2, nullptr);
  EXPECT_TRUE(zyl_hash_table_eq(&a, &b, TextEq));
  EXPECT_FALSE(zyl_hash_table_eq(&a, &b, zyl_ptr_eq));
  zyl_hash_table_put(&b, &keys[1], nullptr, nullptr);
  EXPECT_FALSE(zyl_hash_table_eq(&a, &b, TextEq));
  zyl_hash_table_swap(&a, &b);
  // The entry count follows the contents: a now has the two entries that were put into b.
  EXPECT_EQ(2u, zyl_hash_table_get_entry_count(&a));
  zyl_hash_table moved;
  zyl_hash_table_move(&moved, &a);
  EXPECT_EQ(nullptr, a.p_impl);
  EXPECT_EQ(2u, zyl_hash_table_get_entry_count(&moved));
  zyl_hash_table_clear(&moved);
  EXPECT_EQ(0u, zyl_hash_table_get_entry_count(&moved));
  zyl_hash_table_clean_up(&moved);
  zyl_hash_table_clean_up(&b);
  zyl_hash_table_clean_up(&a);  // a state-less table is left alone

  // lookup3 reference values (hashlittle2 with both seeds 0).
  uint32_t c = 0, bb = 0;
  // c and bb carry the two seeds in and the two hashes out, so both have to be set again before
  // each call.
  zyl_hash_lookup3_hashlittle2("", 0, &c, &bb);
  EXPECT_EQ(0xdeadbeefu, c);
  EXPECT_EQ(0xdeadbeefu, bb);
  c = 0;
  bb = 0;
  // 30 is the length of the text without its terminator.
  zyl_hash_lookup3_hashlittle2("Four score and seven years ago", 30, &c, &bb);
  EXPECT_EQ(0x17770551u, c);
  EXPECT_EQ(0xce7226e6u, bb);
  c = 0;
  // Only the second seed differs from the call above, yet both results change.
  bb = 1;
  zyl_hash_lookup3_hashlittle2("Four score and seven years ago", 30, &c, &bb);
  EXPECT_EQ(0xe3607caeu, c);
  EXPECT_EQ(0xbd371de4u, bb);

  ZYL_STATIC_STRING_FROM_LITERAL(s_text, "text");
  zyl_byte_cursor cur = zyl_byte_cursor_from_c_str("text");
  // The same characters hash alike as a C string, a zyl_string or a cursor, so a key stored in one
  // form can be looked up through another.
  EXPECT_EQ(zyl_hash_c_string("text"), zyl_hash_string(s_text));
  EXPECT_EQ(zyl_hash_c_string("text"), zyl_hash_byte_cursor_ptr(&cur));
  // Combining depends on the order, so a pair and its reverse get different hashes.
  EXPECT_NE(zyl_hash_combine(1, 2), zyl_hash_combine(2, 1));
  EXPECT_TRUE(zyl_hash_callback_string_eq(s_text, s_text));
}

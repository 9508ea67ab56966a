// Array list, linked list, atomics, linked hash table, caches, reference
// counts and statistics handlers.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "TestAllocator.h"
#include "zyl/common/array_list.h"
#include "zyl/common/atomics.h"
#include "zyl/common/cache.h"
#include "zyl/common/error.h"
#include "zyl/common/linked_hash_table.h"
#include "zyl/common/linked_list.h"
#include "zyl/common/ref_count.h"

using crt_test::FailingAllocator;

namespace {

// Reads the list through its public getter, so the tests compare contents in index order. It fits
// only lists whose item size is that of int, because each item is copied into a local int.
std::vector<int> Items(const zyl_array_list& list) {
  std::vector<int> out;
  for (size_t i = 0; i < zyl_array_list_length(&list); ++i) {
    int v = 0;
    zyl_array_list_get_at(&list, &v, i);
    out.push_back(v);
  }
  return out;
}

// Compares instead of subtracting, since x - y can overflow, for example with INT_MIN and 1.
int CompareInts(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a);
  const int y = *static_cast<const int*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

// Follows one list through growth, removal, sorting and copying. Each step builds on the contents
// left by the one before, so reordering them changes the expected values.
TEST(ArrayList, DynamicGrowthEraseAndErrors) {
  FailingAllocator alloc;
  zyl_array_list list;
  ASSERT_EQ(0, zyl_array_list_init_dynamic(&list, &alloc.base, 2, sizeof(int)));
  for (int v : {5, 3, 9, 1, 7}) {
    ASSERT_EQ(0, zyl_array_list_push_back(&list, &v));
  }
  // current_size measures storage in bytes, not items in use: five items occupy room for eight.
  EXPECT_EQ(8 * sizeof(int), list.current_size);  // 2 -> 4 -> 8 items
  EXPECT_EQ((std::vector<int>{5, 3, 9, 1, 7}), Items(list));
  // Later items move down to close the gap. The length becomes 4, so index 4 below is one past the
  // end and is refused.
  ASSERT_EQ(0, zyl_array_list_erase(&list, 1));
  EXPECT_EQ((std::vector<int>{5, 9, 1, 7}), Items(list));
  EXPECT_EQ(-1, zyl_array_list_erase(&list, 4));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  zyl_array_list_swap(&list, 0, 3);
  EXPECT_EQ((std::vector<int>{7, 9, 1, 5}), Items(list));
  zyl_array_list_sort(&list, CompareInts);
  EXPECT_EQ((std::vector<int>{1, 5, 7, 9}), Items(list));
  int v = 0;
  EXPECT_EQ(-1, zyl_array_list_get_at(&list, &v, 4));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  const int at = 42;
  // Writing beyond the end extends the list: index 6 makes the length 7, although only four items
  // were there.
  ASSERT_EQ(0, zyl_array_list_set_at(&list, &at, 6));
  EXPECT_EQ(7u, zyl_array_list_length(&list));
  ASSERT_EQ(0, zyl_array_list_back(&list, &v));
  EXPECT_EQ(42, v);
  ASSERT_EQ(0, zyl_array_list_pop_back(&list));
  EXPECT_EQ(6u, zyl_array_list_length(&list));
  int* slot = nullptr;
  // This yields the address of the item inside the list's storage, not a copy, so it should not be
  // kept across calls that may move or free that storage. Index 3 is still the 9 from the sorted
  // items.
  ASSERT_EQ(0, zyl_array_list_get_at_ptr(&list, reinterpret_cast<void**>(&slot), 3));
  EXPECT_EQ(9, *slot);

  zyl_array_list other;
  // Starting with no storage makes the size chosen by the copy visible: six items, where growth by
  // doubling had given the source eight.
  ASSERT_EQ(0, zyl_array_list_init_dynamic(&other, &alloc.base, 0, sizeof(int)));
  ASSERT_EQ(0, zyl_array_list_copy(&list, &other));
  EXPECT_EQ(Items(list), Items(other));
  EXPECT_EQ(6 * sizeof(int), other.current_size);  // exactly the needed size
  // Exchanges storage as well as contents. The list called other now owns the eight-slot block,
  // which is the one cleared and shrunk below.
  zyl_array_list_swap_contents(&list, &other);
  zyl_array_list_clear(&other);
  EXPECT_EQ(-1, zyl_array_list_back(&other, &v));
  EXPECT_EQ(ZYL_ERROR_LIST_EMPTY, zyl_last_error());
  EXPECT_EQ(-1, zyl_array_list_pop_back(&other));
  EXPECT_EQ(-1, zyl_array_list_erase(&other, 0));
  EXPECT_EQ(ZYL_ERROR_LIST_EMPTY, zyl_last_error());
  // Clearing only resets the length. Shrinking an empty list is what gives the block back and
  // leaves a null data pointer.
  ASSERT_EQ(0, zyl_array_list_shrink_to_fit(&other));
  EXPECT_EQ(nullptr, other.data);
  EXPECT_EQ(0u, other.current_size);

  size_t bytes = 0;
  // The argument is an index, so the size needed is (index + 1) * item size. Here the addition
  // itself wraps to 0.
  EXPECT_EQ(-1, zyl_array_list_calc_necessary_size(&list, SIZE_MAX, &bytes));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  // The addition is fine this time, but multiplying by the item size goes past the range of
  // size_t.
  EXPECT_EQ(-1, zyl_array_list_calc_necessary_size(&list, SIZE_MAX / 2, &bytes));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  EXPECT_EQ(-1, zyl_array_list_ensure_capacity(&list, SIZE_MAX / sizeof(int)));
  // The refused request must leave the list usable, with its six items.
  EXPECT_EQ(6u, zyl_array_list_length(&list));
  // Byte counts of 2^32 or more overflow in either build: index 2^30 - 1 of
  // 4-byte items needs 2^32 bytes, so the last index that fits is 2^30 - 2
  // (0xFFFFFFFC bytes). The list's allocator refuses every acquire, so a
  // wrong growth asks and fails.
  {
    FailingAllocator refusing(1);
    zyl_array_list big;
    ASSERT_EQ(0, zyl_array_list_init_dynamic(&big, &refusing.base, 0, sizeof(int)));
    const size_t quarter = static_cast<size_t>(1) << 30;
    // Clears the error left by the checks above. They set the same code, so a call that failed
    // without reporting it would otherwise go unnoticed.
    zyl_reset_error();
    EXPECT_EQ(-1, zyl_array_list_calc_necessary_size(&big, quarter, &bytes));
    EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
    EXPECT_EQ(-1, zyl_array_list_calc_necessary_size(&big, quarter - 1, &bytes));
    EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
    ASSERT_EQ(0, zyl_array_list_calc_necessary_size(&big, quarter - 2, &bytes));
    EXPECT_EQ(0xFFFFFFFCu, bytes);
    zyl_reset_error();
    EXPECT_EQ(-1, zyl_array_list_ensure_capacity(&big, quarter));
    EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
    EXPECT_EQ(0u, refusing.acquires);
    zyl_array_list_clean_up(&big);
  }

  zyl_array_list_clean_up(&list);
  zyl_array_list_clean_up(&other);
  EXPECT_EQ(0u, alloc.live);
}

// A list on caller storage has no allocator, so each request for more room must fail and leave the
// two stored items alone.
TEST(ArrayList, StaticListNeverGrows) {
  int storage[2];
  zyl_array_list list;
  zyl_array_list_init_static(&list, storage, 2, sizeof(int));
  const int a = 1, b = 2, c = 3;
  ASSERT_EQ(0, zyl_array_list_push_back(&list, &a));
  ASSERT_EQ(0, zyl_array_list_push_back(&list, &b));
  // A push past the end reports that the list is full, while the index-based calls below report a
  // bad index for the same shortage.
  EXPECT_EQ(-1, zyl_array_list_push_back(&list, &c));
  EXPECT_EQ(ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE, zyl_last_error());
  // The argument is an index, not a count: index 2 would need a third slot.
  EXPECT_EQ(-1, zyl_array_list_ensure_capacity(&list, 2));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  EXPECT_EQ(-1, zyl_array_list_set_at(&list, &c, 5));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  EXPECT_EQ(-1, zyl_array_list_shrink_to_fit(&list));
  EXPECT_EQ(ZYL_ERROR_LIST_STATIC_MODE_CANT_SHRINK, zyl_last_error());
  int big_storage[4];
  zyl_array_list big;
  zyl_array_list_init_static(&big, big_storage, 4, sizeof(int));
  ASSERT_EQ(0, zyl_array_list_push_back(&big, &a));
  ASSERT_EQ(0, zyl_array_list_push_back(&big, &b));
  ASSERT_EQ(0, zyl_array_list_push_back(&big, &c));
  // Three items do not fit in two slots. The copy is refused as a whole, so the destination keeps
  // 1 and 2.
  EXPECT_EQ(-1, zyl_array_list_copy(&big, &list));
  EXPECT_EQ(ZYL_ERROR_DEST_COPY_TOO_SMALL, zyl_last_error());
  EXPECT_EQ((std::vector<int>{1, 2}), Items(list));
}

// Each statement runs in a child process, so an abort there does not end the test run. The pattern
// is matched against the child's error output; the backslashes keep the parentheses and the star
// literal.
TEST(ArrayListDeathTest, BrokenInvariantsAreFatal) {
  zyl_array_list list;
  EXPECT_DEATH(zyl_array_list_init_dynamic(&list, nullptr, 1, 4), "alloc != \\(\\(void \\*\\)0\\)");
  EXPECT_DEATH(zyl_array_list_init_static(nullptr, &list, 1, 4), "list != \\(\\(void \\*\\)0\\)");
  int storage[1];
  // Runs in the parent, so the child inherits a valid list. Being static it has no allocator, and
  // that is the condition the swap names when it stops.
  zyl_array_list_init_static(&list, storage, 1, sizeof(int));
  EXPECT_DEATH(zyl_array_list_swap_contents(&list, &list), "list_a->alloc");
}

namespace {

// The links live inside the element, so the list allocates nothing and does not own its items. An
// Item must stay in place for as long as it is linked.
struct Item {
  zyl_linked_list_node node;
  int value;
};

// Walks the nodes and steps back from each node to the Item around it. The end marker is compared
// but never converted, because no Item surrounds it.
std::vector<int> Values(const zyl_linked_list& list) {
  std::vector<int> out;
  for (zyl_linked_list_node* n = zyl_linked_list_begin(&list); n != zyl_linked_list_end(&list);
       n = zyl_linked_list_next(n)) {
    out.push_back(ZYL_CONTAINER_OF(n, Item, node)->value);
  }
  return out;
}

}  // namespace

TEST(LinkedList, PushPopRemoveSwapMove) {
  Item items[5];
  zyl_linked_list a, b;
  zyl_linked_list_init(&a);
  zyl_linked_list_init(&b);
  EXPECT_TRUE(zyl_linked_list_empty(&a));
  for (int i = 0; i < 5; ++i) {
    items[i].value = i;
    // Items 0 to 2 go to the first list and 3 and 4 to the second.
    zyl_linked_list_push_back(i < 3 ? &a : &b, &items[i].node);
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2}), Values(a));
  // Removal needs only the node, as its neighbours are reached through its own links.
  zyl_linked_list_remove(&items[1].node);
  EXPECT_EQ((std::vector<int>{0, 2}), Values(a));
  zyl_linked_list_swap_contents(&a, &b);
  EXPECT_EQ((std::vector<int>{3, 4}), Values(a));
  EXPECT_EQ((std::vector<int>{0, 2}), Values(b));
  // Appends all nodes of the second list in order and leaves that list empty but still valid for
  // further use.
  zyl_linked_list_move_all_back(&a, &b);
  EXPECT_EQ((std::vector<int>{3, 4, 0, 2}), Values(a));
  EXPECT_TRUE(zyl_linked_list_empty(&b));
  EXPECT_TRUE(zyl_linked_list_is_valid(&a));
  EXPECT_TRUE(zyl_linked_list_is_valid(&b));
  EXPECT_EQ(&items[3].node, zyl_linked_list_pop_front(&a));
  zyl_linked_list empty;
  zyl_linked_list_init(&empty);
  // An empty list has no nodes to relink, so a swap must reset one side and attach all nodes to
  // the other.
  zyl_linked_list_swap_contents(&a, &empty);  // with one side empty
  EXPECT_TRUE(zyl_linked_list_empty(&a));
  EXPECT_EQ((std::vector<int>{4, 0, 2}), Values(empty));
  EXPECT_TRUE(zyl_linked_list_is_valid(&empty));
}

// Each of the 4 threads adds 3 and takes away 1, 10000 times: 4 * 10000 * 2 = 80000. A lost update
// would change that total.
TEST(Atomics, SequentiallyConsistentCounters) {
  zyl_atomic_var counter;
  zyl_atomic_init_int(&counter, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        zyl_atomic_fetch_add(&counter, 3);
        zyl_atomic_fetch_sub(&counter, 1);
      }
    });
  }
  // All threads must finish before the total is read and before the counter they captured by
  // reference goes out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(80000u, zyl_atomic_load_int(&counter));
  size_t expected = 1;
  // A failed exchange stores the value it found in expected. The second attempt succeeds because
  // expected now holds 80000.
  EXPECT_FALSE(zyl_atomic_compare_exchange_int(&counter, &expected, 5));
  EXPECT_EQ(80000u, expected);
  EXPECT_TRUE(zyl_atomic_compare_exchange_int(&counter, &expected, 5));
  // Returns the value before the exchange, so 5 is expected and not 6.
  EXPECT_EQ(5u, zyl_atomic_exchange_int(&counter, 6));
  int x = 0;
  zyl_atomic_var ptr;
  zyl_atomic_init_ptr(&ptr, nullptr);
  zyl_atomic_store_ptr(&ptr, &x);
  EXPECT_EQ(&x, zyl_atomic_load_ptr(&ptr));
}

namespace {

// Records destroyed values in order. It is shared by the table and cache tests, so each clears it
// before use.
std::vector<std::string> g_destroyed;

void DestroyValue(void* v) { g_destroyed.push_back(static_cast<const char*>(v)); }

// Lists the keys from front to back of the iteration list, casting each to a C string. The order
// checks of both the table and the cache tests rest on this walk.
std::vector<std::string> Order(const zyl_linked_hash_table& table) {
  std::vector<std::string> out;
  const zyl_linked_list* list = zyl_linked_hash_table_get_iteration_list(&table);
  for (zyl_linked_list_node* n = zyl_linked_list_begin(list); n != zyl_linked_list_end(list);
       n = zyl_linked_list_next(n)) {
    out.push_back(static_cast<const char*>(ZYL_CONTAINER_OF(n, zyl_linked_hash_table_node, node)->key));
  }
  return out;
}

}  // namespace

TEST(LinkedHashTable, OrderReplaceAndRemove) {
  FailingAllocator alloc;
  g_destroyed.clear();
  zyl_linked_hash_table table;
  // The null means that keys get no destructor; they are string literals here. The 2 is a starting
  // size and not a limit, as three entries go in.
  ASSERT_EQ(0, zyl_linked_hash_table_init(&table, &alloc.base, zyl_hash_c_string, zyl_hash_callback_c_str_eq, nullptr,
                                          DestroyValue, 2));
  // The table stores these pointers, so the arrays have to outlive it.
  char va[] = "va", vb[] = "vb", vc[] = "vc", vd[] = "vd";
  ASSERT_EQ(0, zyl_linked_hash_table_put(&table, "a", va));
  ASSERT_EQ(0, zyl_linked_hash_table_put(&table, "b", vb));
  ASSERT_EQ(0, zyl_linked_hash_table_put(&table, "c", vc));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Order(table));
  ASSERT_EQ(0, zyl_linked_hash_table_put(&table, "a", vd));  // replace: to the back, old value destroyed
  EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), Order(table));
  EXPECT_EQ((std::vector<std::string>{"va"}), g_destroyed);
  void* found = nullptr;
  // Looks up and reorders in one step: b leaves the front and becomes the last entry, while its
  // value is not destroyed.
  ASSERT_EQ(0, zyl_linked_hash_table_find_and_move_to_back(&table, "b", &found));
  EXPECT_EQ(vb, found);
  EXPECT_EQ((std::vector<std::string>{"c", "a", "b"}), Order(table));
  // A missing key is not an error. The call succeeds and sets the output to null, so callers must
  // check the pointer and not just the result.
  ASSERT_EQ(0, zyl_linked_hash_table_find(&table, "zz", &found));
  EXPECT_EQ(nullptr, found);
  ASSERT_EQ(0, zyl_linked_hash_table_remove(&table, "c"));
  EXPECT_EQ(2u, zyl_linked_hash_table_get_element_count(&table));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Order(table));
  zyl_linked_hash_table_clean_up(&table);
  // Sorted so that the check does not depend on the order of cleanup. Each of the four values must
  // appear exactly once, whether it was replaced, removed or still present.
  std::sort(g_destroyed.begin(), g_destroyed.end());
  EXPECT_EQ((std::vector<std::string>{"va", "vb", "vc", "vd"}), g_destroyed);
  EXPECT_EQ(0u, alloc.live);
}

namespace {

// The front of this order is the entry that is evicted next.
std::vector<std::string> CacheKeys(zyl_cache* cache) { return Order(cache->table); }

}  // namespace

// Runs the same steps on both kinds of cache, each limited to two entries. They differ only in
// whether a lookup changes the order.
TEST(Cache, FifoAndLruEviction) {
  char va[] = "va", vb[] = "vb", vc[] = "vc";
  for (bool lru : {false, true}) {
    FailingAllocator alloc;
    g_destroyed.clear();
    zyl_cache* cache = lru ? zyl_cache_new_lru(&alloc.base, zyl_hash_c_string, zyl_hash_callback_c_str_eq, nullptr,
                                               DestroyValue, 2)
                           : zyl_cache_new_fifo(&alloc.base, zyl_hash_c_string, zyl_hash_callback_c_str_eq, nullptr,
                                                DestroyValue, 2);
    ASSERT_NE(nullptr, cache);
    ASSERT_EQ(0, zyl_cache_put(cache, "a", va));
    ASSERT_EQ(0, zyl_cache_put(cache, "b", vb));
    void* found = nullptr;
    // This lookup decides who is evicted. With LRU it moves a to the back, so adding c drops b;
    // with FIFO it changes nothing and a, the oldest, is dropped.
    ASSERT_EQ(0, zyl_cache_find(cache, "a", &found));
    EXPECT_EQ(va, found);
    ASSERT_EQ(0, zyl_cache_put(cache, "c", vc));
    EXPECT_EQ(2u, zyl_cache_get_element_count(cache));
    if (lru) {
      EXPECT_EQ((std::vector<std::string>{"a", "c"}), CacheKeys(cache));
      // Reading the most recent element leaves the order alone. Using the least recent one returns
      // it and moves it to the back, turning a, c into c, a.
      EXPECT_EQ(vc, zyl_lru_cache_get_mru_element(cache));
      EXPECT_EQ(va, zyl_lru_cache_use_lru_element(cache));
      EXPECT_EQ((std::vector<std::string>{"c", "a"}), CacheKeys(cache));
    } else {
      EXPECT_EQ((std::vector<std::string>{"b", "c"}), CacheKeys(cache));
    }
    // Replacing a present key evicts nothing.
    g_destroyed.clear();
    // vc + 1 points into the same array but is a different value. The log then shows "vc", the old
    // value, which proves that the new one was not destroyed.
    ASSERT_EQ(0, zyl_cache_put(cache, "c", vc + 1));
    EXPECT_EQ(2u, zyl_cache_get_element_count(cache));
    EXPECT_EQ((std::vector<std::string>{"vc"}), g_destroyed);
    ASSERT_EQ(0, zyl_cache_remove(cache, "c"));
    EXPECT_EQ(1u, zyl_cache_get_element_count(cache));
    zyl_cache_clear(cache);
    EXPECT_EQ(0u, zyl_cache_get_element_count(cache));
    if (lru) {
      // With nothing stored there is no entry to return or to move, and both calls give null.
      EXPECT_EQ(nullptr, zyl_lru_cache_use_lru_element(cache));
      EXPECT_EQ(nullptr, zyl_lru_cache_get_mru_element(cache));
    }
    zyl_cache_destroy(cache);
    EXPECT_EQ(0u, alloc.live);
  }
}

namespace {

// Serves both as the call counter and as the counted object, so the callback can verify that it
// receives the pointer given at init.
int g_on_zero_calls = 0;
void OnZero(void* object) {
  ++g_on_zero_calls;
  EXPECT_EQ(&g_on_zero_calls, object);
}

int g_destroyed_handlers = 0;
void DestroyHandler(zyl_crt_statistics_handler*) { ++g_destroyed_handlers; }
uint64_t Interval(zyl_crt_statistics_handler*) { return 1234; }
// Writes the length of the interval through context, which shows that both arguments arrive
// unchanged. The list is ignored, so the test can pass null for it.
void Process(zyl_crt_statistics_handler*, zyl_crt_statistics_sample_interval* interval, zyl_array_list*,
             void* context) {
  *static_cast<uint64_t*>(context) = interval->end_time_ms - interval->begin_time_ms;
}

}  // namespace

TEST(RefCount, OnZeroRunsOnceOnTheLastRelease) {
  zyl_ref_count rc;
  // The count starts at 1 for the creator. One acquire makes it 2, and each release returns what
  // is left: 1, then 0, and only the latter runs the callback.
  zyl_ref_count_init(&rc, &g_on_zero_calls, OnZero);
  EXPECT_EQ(&g_on_zero_calls, zyl_ref_count_acquire(&rc));
  EXPECT_EQ(1u, zyl_ref_count_release(&rc));
  EXPECT_EQ(0, g_on_zero_calls);
  EXPECT_EQ(0u, zyl_ref_count_release(&rc));
  EXPECT_EQ(1, g_on_zero_calls);

  // Many threads: exactly one release sees zero.
  g_on_zero_calls = 0;
  zyl_ref_count_init(&rc, &g_on_zero_calls, OnZero);
  // Seven acquires on top of the initial reference give 8, one for each releasing thread. With
  // fewer releases the callback would not run at all.
  for (int i = 0; i < 7; ++i) zyl_ref_count_acquire(&rc);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { zyl_ref_count_release(&rc); });
  for (auto& t : threads) t.join();
  // Read only after the join, so the plain int counter is not accessed while threads are still
  // running.
  EXPECT_EQ(1, g_on_zero_calls);
}

TEST(RefCount, StatisticsHandlerDispatch) {
  // Destroying a null handler is accepted and must not reach the vtable.
  zyl_crt_statistics_handler_destroy(nullptr);
  zyl_crt_statistics_handler_vtable vtable = {Process, DestroyHandler, Interval};
  // The handler lives on the stack, which works because its destroy callback only counts and frees
  // nothing.
  zyl_crt_statistics_handler handler = {&vtable, zyl_default_allocator(), nullptr};
  EXPECT_EQ(1234u, zyl_crt_statistics_handler_get_report_interval_ms(&handler));
  zyl_crt_statistics_sample_interval interval = {100, 350};
  uint64_t span = 0;
  zyl_crt_statistics_handler_process_statistics(&handler, &interval, nullptr, &span);
  // 350 - 100 = 250, computed in the callback and passed back through the context pointer.
  EXPECT_EQ(250u, span);
  zyl_crt_statistics_handler_destroy(&handler);
  EXPECT_EQ(1, g_destroyed_handlers);
}

// Out of memory at every acquire of every init, append, put and push: the
// call fails with ZYL_ERROR_OOM, the caller's data is unchanged and nothing
// leaks.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "TestAllocator.h"
#include "zyl/common/array_list.h"
#include "zyl/common/cache.h"
#include "zyl/common/error.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/common/thread.h"

using crt_test::FailingAllocator;

namespace {

// Runs scenario with the n-th acquire failing, for n = 1, 2, ... until a run
// makes fewer than n acquires. The scenario returns true when it ran to the
// end; it checks its own data after a failure.
void EveryFailurePoint(const char* name, const std::function<bool(FailingAllocator&)>& scenario) {
  for (size_t n = 1; n < 10000; ++n) {
    FailingAllocator alloc(n);
    zyl_reset_error();
    const bool completed = scenario(alloc);
    EXPECT_EQ(0u, alloc.live) << name << ": leak with acquire " << n << " failing";
    if (alloc.acquires < n) {
      EXPECT_TRUE(completed) << name << " failed with no acquire failing";
      return;
    }
    // A run may also complete after a failed acquire when the operation has a
    // fallback (a dynamic append that cannot double takes the exact size).
    if (!completed) {
      EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error()) << name << " at acquire " << n;
    }
  }
  ADD_FAILURE() << name << " never completed";
}

bool Same(const zyl_byte_buf& buf, const std::string& text) {
  return buf.len == text.size() && memcmp(buf.buffer, text.data(), text.size()) == 0;
}

}  // namespace

TEST(OutOfMemory, ByteBuffers) {
  EveryFailurePoint("byte buffers", [](FailingAllocator& alloc) {
    zyl_byte_buf buf;
    if (zyl_byte_buf_init(&buf, &alloc.base, 4) != 0) {
      EXPECT_EQ(nullptr, buf.buffer);
      EXPECT_EQ(0u, buf.capacity);
      return false;
    }
    std::string expect;
    const char* parts[] = {"abc", "defghij", "klmnopqrstuvwxyz0123456789", "!"};
    for (const char* part : parts) {
      zyl_byte_cursor cur = zyl_byte_cursor_from_c_str(part);
      const size_t capacity = buf.capacity;
      if (zyl_byte_buf_append_dynamic(&buf, &cur) != 0) {
        EXPECT_TRUE(Same(buf, expect));
        EXPECT_EQ(capacity, buf.capacity);
        zyl_byte_buf_clean_up(&buf);
        return false;
      }
      expect += part;
    }
    for (int i = 0; i < 40; ++i) {
      if (zyl_byte_buf_append_byte_dynamic_secure(&buf, 'x') != 0) {
        EXPECT_TRUE(Same(buf, expect));
        zyl_byte_buf_clean_up(&buf);
        return false;
      }
      expect += 'x';
    }
    const size_t capacity = buf.capacity;
    if (zyl_byte_buf_reserve(&buf, capacity * 4) != 0) {
      EXPECT_TRUE(Same(buf, expect));
      EXPECT_EQ(capacity, buf.capacity);
      zyl_byte_buf_clean_up(&buf);
      return false;
    }
    zyl_byte_buf copy;
    if (zyl_byte_buf_init_copy(&copy, &alloc.base, &buf) != 0) {
      EXPECT_EQ(nullptr, copy.buffer);
      zyl_byte_buf_clean_up(&buf);
      return false;
    }
    zyl_byte_buf from_cursor;
    if (zyl_byte_buf_init_copy_from_cursor(&from_cursor, &alloc.base, zyl_byte_cursor_from_buf(&buf)) != 0) {
      zyl_byte_buf_clean_up(&copy);
      zyl_byte_buf_clean_up(&buf);
      return false;
    }
    zyl_byte_cursor a = zyl_byte_cursor_from_c_str("one");
    zyl_byte_cursor b = zyl_byte_cursor_from_c_str("two");
    const zyl_byte_cursor a_before = a;
    zyl_byte_buf cache;
    const bool cached = zyl_byte_buf_init_cache_and_update_cursors(&cache, &alloc.base, &a, &b, nullptr) == 0;
    if (!cached) {
      EXPECT_EQ(a_before.ptr, a.ptr);
    } else {
      zyl_byte_buf_clean_up(&cache);
    }
    zyl_byte_buf_clean_up(&from_cursor);
    zyl_byte_buf_clean_up(&copy);
    zyl_byte_buf_clean_up(&buf);
    return cached;
  });
}

TEST(OutOfMemory, ReserveThroughReallocatingAllocator) {
  FailingAllocator alloc(0, true);
  zyl_byte_buf buf;
  ASSERT_EQ(0, zyl_byte_buf_init(&buf, &alloc.base, 8));
  zyl_byte_cursor cur = zyl_byte_cursor_from_c_str("12345");
  ASSERT_EQ(0, zyl_byte_buf_append(&buf, &cur));
  uint8_t* before = buf.buffer;
  alloc.fail_at = alloc.acquires + 1;
  EXPECT_EQ(-1, zyl_byte_buf_reserve(&buf, 64));
  EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error());
  EXPECT_EQ(before, buf.buffer);
  EXPECT_EQ(8u, buf.capacity);
  EXPECT_TRUE(Same(buf, "12345"));
  alloc.fail_at = 0;
  ASSERT_EQ(0, zyl_byte_buf_reserve(&buf, 64));
  EXPECT_EQ(64u, buf.capacity);
  EXPECT_TRUE(Same(buf, "12345"));
  zyl_byte_buf_clean_up(&buf);
  EXPECT_EQ(0u, alloc.live);
}

// A buffer with no storage yet keeps its allocator when the first reserve fails,
// so a later append or reserve on it still works.
TEST(OutOfMemory, FailedFirstReserveKeepsTheAllocator) {
  FailingAllocator alloc(1);
  zyl_byte_buf buf;
  ASSERT_EQ(0, zyl_byte_buf_init(&buf, &alloc.base, 0));
  EXPECT_EQ(-1, zyl_byte_buf_reserve(&buf, 16));
  EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error());
  EXPECT_EQ(&alloc.base, buf.allocator);
  EXPECT_EQ(nullptr, buf.buffer);
  EXPECT_EQ(0u, buf.capacity);
  ASSERT_EQ(0, zyl_byte_buf_reserve(&buf, 16));
  EXPECT_EQ(16u, buf.capacity);
  zyl_byte_buf_clean_up(&buf);
  EXPECT_EQ(0u, alloc.live);
}

TEST(OutOfMemory, StringsListsAndTables) {
  EveryFailurePoint("strings", [](FailingAllocator& alloc) {
    zyl_string* s = zyl_string_new_from_c_str(&alloc.base, "text");
    if (s == nullptr) {
      return false;
    }
    zyl_string* copy = zyl_string_new_from_string(&alloc.base, s);
    zyl_string_destroy(s);
    if (copy == nullptr) {
      return false;
    }
    zyl_string_destroy(copy);
    return true;
  });

  EveryFailurePoint("array list", [](FailingAllocator& alloc) {
    zyl_array_list list;
    if (zyl_array_list_init_dynamic(&list, &alloc.base, 1, sizeof(int)) != 0) {
      EXPECT_EQ(nullptr, list.data);
      return false;
    }
    for (int i = 0; i < 50; ++i) {
      const size_t size = list.current_size;
      if (zyl_array_list_push_back(&list, &i) != 0) {
        EXPECT_EQ(static_cast<size_t>(i), list.length);
        EXPECT_EQ(size, list.current_size);
        for (int j = 0; j < i; ++j) {
          int v = -1;
          zyl_array_list_get_at(&list, &v, static_cast<size_t>(j));
          EXPECT_EQ(j, v);
        }
        zyl_array_list_clean_up(&list);
        return false;
      }
    }
    zyl_array_list other;
    if (zyl_array_list_init_dynamic(&other, &alloc.base, 0, sizeof(int)) != 0 ||
        zyl_array_list_copy(&list, &other) != 0) {
      EXPECT_EQ(0u, other.length);
      zyl_array_list_clean_up(&other);
      zyl_array_list_clean_up(&list);
      return false;
    }
    const bool shrunk = zyl_array_list_shrink_to_fit(&list) == 0;
    EXPECT_EQ(50u, list.length);
    zyl_array_list_clean_up(&other);
    zyl_array_list_clean_up(&list);
    return shrunk;
  });

  static const char* const kKeys[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"};
  EveryFailurePoint("hash table", [](FailingAllocator& alloc) {
    zyl_hash_table table;
    if (zyl_hash_table_init(&table, &alloc.base, 1, zyl_hash_c_string, zyl_hash_callback_c_str_eq, nullptr,
                            nullptr) != 0) {
      EXPECT_EQ(nullptr, table.p_impl);
      return false;
    }
    for (size_t i = 0; i < ZYL_ARRAY_SIZE(kKeys); ++i) {
      if (zyl_hash_table_put(&table, kKeys[i], nullptr, nullptr) != 0) {
        EXPECT_EQ(i, zyl_hash_table_get_entry_count(&table));
        EXPECT_TRUE(zyl_hash_table_is_valid(&table));
        for (size_t j = 0; j < i; ++j) {
          zyl_hash_element* e = nullptr;
          zyl_hash_table_find(&table, kKeys[j], &e);
          EXPECT_NE(nullptr, e);
        }
        zyl_hash_table_clean_up(&table);
        return false;
      }
    }
    zyl_hash_table_clean_up(&table);
    return true;
  });

  EveryFailurePoint("caches", [](FailingAllocator& alloc) {
    zyl_cache* fifo = zyl_cache_new_fifo(&alloc.base, zyl_hash_c_string, zyl_hash_callback_c_str_eq, nullptr, nullptr, 4);
    if (fifo == nullptr) {
      return false;
    }
    zyl_cache* lru = zyl_cache_new_lru(&alloc.base, zyl_hash_c_string, zyl_hash_callback_c_str_eq, nullptr, nullptr, 4);
    if (lru == nullptr) {
      zyl_cache_destroy(fifo);
      return false;
    }
    for (size_t i = 0; i < ZYL_ARRAY_SIZE(kKeys); ++i) {
      for (zyl_cache* cache : {fifo, lru}) {
        const size_t count = zyl_cache_get_element_count(cache);
        if (zyl_cache_put(cache, kKeys[i], nullptr) != 0) {
          EXPECT_EQ(count, zyl_cache_get_element_count(cache));
          zyl_cache_destroy(lru);
          zyl_cache_destroy(fifo);
          return false;
        }
      }
    }
    zyl_cache_destroy(lru);
    zyl_cache_destroy(fifo);
    return true;
  });
}

namespace {

void Noop(void*) {}
void AtExitInThread(void* arg) {
  int* rv = static_cast<int*>(arg);
  *rv = zyl_thread_current_at_exit(Noop, nullptr);
  if (*rv != 0) {
    rv[1] = zyl_last_error();
  }
}

}  // namespace

TEST(OutOfMemory, ThreadsAndLoggers) {
  EveryFailurePoint("thread launch", [](FailingAllocator& alloc) {
    zyl_thread thread;
    zyl_thread_init(&thread, &alloc.base);
    int result[2] = {0, 0};
    if (zyl_thread_launch(&thread, AtExitInThread, result, nullptr) != 0) {
      EXPECT_EQ(ZYL_THREAD_NOT_CREATED, zyl_thread_get_detach_state(&thread));
      return false;
    }
    zyl_thread_join(&thread);
    zyl_thread_clean_up(&thread);
    if (result[0] != 0) {
      zyl_restore_error(result[1]);  // the failure happened on the launched thread
      return false;
    }
    return true;
  });

  EveryFailurePoint("standard logger", [](FailingAllocator& alloc) {
    zyl_logger logger;
    memset(&logger, 0, sizeof(logger));
    FILE* sink = tmpfile();
    zyl_logger_standard_options options = {ZYL_LL_TRACE, nullptr, sink};
    if (zyl_logger_init_standard(&logger, &alloc.base, &options) != 0) {
      EXPECT_EQ(nullptr, logger.p_impl);
      fclose(sink);
      return false;
    }
    const int rv = logger.vtable->log(&logger, ZYL_LL_TRACE, 0, "out-of-memory test line %d", 1);
    const int err = zyl_last_error();
    zyl_logger_clean_up(&logger);
    fclose(sink);
    zyl_restore_error(err);
    return rv == 0;
  });
}

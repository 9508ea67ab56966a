// Allocators, CPU features, the last error, handlers and the error registry.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>

#include "TestAllocator.h"
#include "zyl/common/allocator.h"
#include "zyl/common/common_library.h"
#include "zyl/common/error.h"

using crt_test::FailingAllocator;

namespace {

// base has to stay the first member: the callbacks receive a pointer to it and cast that back to
// the whole struct. calls counts requests through acquire and calloc together, whether served or
// refused.
struct CountingAllocator {
  zyl_allocator base;
  int calls;
};

// Large requests are refused rather than served, so that a front end which
// wrongly lets an overflowing product through asks, fails and is counted,
// without the machine's memory going into it.
const size_t kLargestServed = 1 << 20;

// Counts before it looks at the size, so a refused request still shows that the allocator was
// asked.
void* CountAcquire(zyl_allocator* a, size_t size) {
  ++reinterpret_cast<CountingAllocator*>(a)->calls;
  return size <= kLargestServed ? malloc(size) : nullptr;
}
void CountRelease(zyl_allocator*, void* p) { free(p); }
// Divides instead of multiplying, so the test itself can't overflow: for 3 x 5, 1048576 / 5 =
// 209715 is at least 3 and the request is served; for 65535 x 65537 the quotient is 15 and it is
// refused. s must not be 0, which zyl_mem_calloc rules out beforehand.
void* CountCalloc(zyl_allocator* a, size_t n, size_t s) {
  ++reinterpret_cast<CountingAllocator*>(a)->calls;
  return n <= kLargestServed / s ? calloc(n, s) : nullptr;
}

}  // namespace

TEST(Allocator, CallocOverflowCallsNoAllocator) {
  // A product of 2^32 or more overflows in every build, whether size_t
  // could hold it or not; with or without a calloc member nothing is called.
  const size_t big = static_cast<size_t>(1) << 16;
  // The first pair is exactly 2^32, the smallest product that must be refused. The fourth, 3 times
  // half the size_t range, wraps to a large value that isn't 0, so a check for a zero product
  // would miss it.
  const struct {
    size_t num, size;
  } overflows[] = {{big, big}, {big + 1, big}, {big, big * 2}, {3, (SIZE_MAX >> 1) + 1}, {SIZE_MAX, SIZE_MAX}};
  for (bool with_calloc : {true, false}) {
    // The fourth slot is the calloc member. Leaving it null sends zyl_mem_calloc through
    // CountAcquire instead, so both of its paths are covered.
    CountingAllocator counting = {{CountAcquire, CountRelease, nullptr, with_calloc ? CountCalloc : nullptr, nullptr},
                                  0};
    for (const auto& o : overflows) {
      // Clears the error left by the previous pair, which would otherwise satisfy the check below
      // by itself.
      zyl_reset_error();
      EXPECT_EQ(nullptr, zyl_mem_calloc(&counting.base, o.num, o.size)) << o.num << " x " << o.size;
      EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error()) << o.num << " x " << o.size;
    }
    EXPECT_EQ(0, counting.calls);
    // An ordinary 15-byte request shows that the counter works and that each path asks the
    // allocator exactly once.
    void* ok = zyl_mem_calloc(&counting.base, 3, 5);
    ASSERT_NE(nullptr, ok);
    EXPECT_EQ(1, counting.calls);
    zyl_mem_release(&counting.base, ok);
  }
}

TEST(Allocator, CallocBelowTwoToTheThirtySecondAsksTheAllocator) {
  // Products up to 2^32 - 1 are not overflows: the allocator is asked (and,
  // here, refuses them as too large), so a limit set lower shows.
  const size_t big = static_cast<size_t>(1) << 16;
  // 0xFFFF x 0x10001 is 65535 x 65537 = 2^32 - 1, the largest product allowed, and 1 x 0xFFFFFFFF
  // reaches it with one factor alone. The pairs around 2^31 would catch a limit set at the signed
  // 32-bit range. All lie above kLargestServed, so none gets memory.
  const struct {
    size_t num, size;
  } fitting[] = {{0xFFFF, 0x10001}, {big - 1, big}, {big, big / 2}, {big, big / 2 + 1}, {1, 0xFFFFFFFFu}};
  for (bool with_calloc : {true, false}) {
    CountingAllocator counting = {{CountAcquire, CountRelease, nullptr, with_calloc ? CountCalloc : nullptr, nullptr},
                                  0};
    int asked = 0;
    for (const auto& f : fitting) {
      zyl_reset_error();
      EXPECT_EQ(nullptr, zyl_mem_calloc(&counting.base, f.num, f.size)) << f.num << " x " << f.size;
      // Out of memory, not overflow, is what tells a refusal by the allocator from one by the
      // front end.
      EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error()) << f.num << " x " << f.size;
      // calls keeps growing across the pairs, so it is compared with a running count: one request
      // for each pair.
      EXPECT_EQ(++asked, counting.calls) << f.num << " x " << f.size;
    }
  }
}

TEST(Allocator, CallocWithoutCallocMemberZeroFills) {
  FailingAllocator alloc;
  uint8_t* p = static_cast<uint8_t*>(zyl_mem_calloc(&alloc.base, 7, 9));
  ASSERT_NE(nullptr, p);
  // 7 x 9 = 63, so every byte asked for is checked.
  for (int i = 0; i < 63; ++i) {
    EXPECT_EQ(0, p[i]);
  }
  zyl_mem_release(&alloc.base, p);
  // live is back to 0 once each acquired block has been released.
  EXPECT_EQ(0u, alloc.live);
}

TEST(Allocator, AcquireManyCarvesRoundedPieces) {
  FailingAllocator alloc;
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  // The sizes are variadic arguments, which the compiler doesn't convert, so each needs the cast
  // to size_t. Pieces are rounded up to 8 bytes: 1 takes 8 and 0 takes none, which puts b and c at
  // the same offset, 8.
  void* block = zyl_mem_acquire_many(&alloc.base, 3, &a, static_cast<size_t>(1), &b, static_cast<size_t>(0), &c,
                                     static_cast<size_t>(9));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(block, a);
  EXPECT_EQ(static_cast<uint8_t*>(a) + 8, b);
  EXPECT_EQ(static_cast<uint8_t*>(a) + 8, c);
  // The pieces share one block, so a single release of its start frees them all.
  zyl_mem_release(&alloc.base, block);
  EXPECT_EQ(0u, alloc.live);

  // A recognisable value in place of null, to show that a request for 0 bytes in total leaves the
  // output pointer alone. Such a request returns null without raising an error.
  void* untouched = &alloc;
  zyl_reset_error();
  EXPECT_EQ(nullptr, zyl_mem_acquire_many(&alloc.base, 1, &untouched, static_cast<size_t>(0)));
  EXPECT_EQ(static_cast<void*>(&alloc), untouched);
  EXPECT_EQ(0, zyl_last_error());

  // Set to fail at its first acquire, so here null does come with an error, unlike the empty
  // request above.
  FailingAllocator failing(1);
  EXPECT_EQ(nullptr, zyl_mem_acquire_many(&failing.base, 1, &a, static_cast<size_t>(16)));
  EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error());

  // Any number of pieces: twenty of 1 to 20 bytes, each at the rounded sum
  // of those before it.
  void* p[20] = {};
  // Piece i has i + 1 bytes. Returning size_t gives the variadic call below the type it needs.
  const auto s = [](int i) { return static_cast<size_t>(i + 1); };
  void* many = zyl_mem_acquire_many(&alloc.base, 20, &p[0], s(0), &p[1], s(1), &p[2], s(2), &p[3], s(3), &p[4], s(4),
                                    &p[5], s(5), &p[6], s(6), &p[7], s(7), &p[8], s(8), &p[9], s(9), &p[10], s(10),
                                    &p[11], s(11), &p[12], s(12), &p[13], s(13), &p[14], s(14), &p[15], s(15),
                                    &p[16], s(16), &p[17], s(17), &p[18], s(18), &p[19], s(19));
  ASSERT_NE(nullptr, many);
  size_t offset = 0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(static_cast<uint8_t*>(many) + offset, p[i]) << i;
    memset(p[i], 0xEE, s(i));  // within the block, as AddressSanitizer checks
    // Rounds up to a multiple of 8: 8 stays 8 and 9 becomes 16. The first eight pieces take 8
    // bytes each, so p[8] lies at 64 and p[9] at 80.
    offset += (s(i) + 7) & ~static_cast<size_t>(7);
  }
  zyl_mem_release(&alloc.base, many);
  EXPECT_EQ(0u, alloc.live);
}

TEST(Allocator, ReallocPaths) {
  FailingAllocator alloc;  // no mem_realloc
  void* p = zyl_mem_acquire(&alloc.base, 4);
  memset(p, 0xAB, 4);
  ASSERT_EQ(0, zyl_mem_realloc(&alloc.base, &p, 4, 2));  // shrink keeps the block
  // The old size is still 4, because the shrink above kept the block as it was. Without a realloc
  // member, growing has to acquire memory and carry the 4 old bytes over.
  ASSERT_EQ(0, zyl_mem_realloc(&alloc.base, &p, 4, 12));
  const uint8_t* bytes = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0xAB, bytes[i]);
  for (int i = 4; i < 12; ++i) EXPECT_EQ(0, bytes[i]) << i;  // grown tail zeroed
  void* before = p;
  // Makes just the next acquire fail. The failed call must leave p and its block untouched, so the
  // caller still owns it and can release it.
  alloc.fail_at = alloc.acquires + 1;
  EXPECT_EQ(-1, zyl_mem_realloc(&alloc.base, &p, 12, 64));
  EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error());
  EXPECT_EQ(before, p);
  // A new size of 0 releases the block and sets the pointer to null, so no separate release
  // follows.
  ASSERT_EQ(0, zyl_mem_realloc(&alloc.base, &p, 12, 0));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(0u, alloc.live);
}

TEST(Allocator, DefaultAlignmentAndRealloc) {
  zyl_allocator* def = zyl_default_allocator();
  EXPECT_TRUE(zyl_allocator_is_valid(def));
  EXPECT_FALSE(zyl_allocator_is_valid(nullptr));
  // The alignment changes between 4096 and 4097 bytes, from 8 to 32. Several pairs are tried
  // because a single block could be aligned to 32 by chance.
  for (int i = 0; i < 8; ++i) {
    void* small = zyl_mem_acquire(def, 4096);
    void* big = zyl_mem_acquire(def, 4097);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(small) % 8);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(big) % 32);
    zyl_mem_release(def, small);
    zyl_mem_release(def, big);
  }
  void* p = zyl_mem_acquire(def, 16);
  memset(p, 1, 16);
  ASSERT_EQ(0, zyl_mem_realloc(def, &p, 16, 8));  // never shrunk: same block
  // Grows past 4096 bytes, so the result must have the 32-byte alignment as well as the old
  // contents; byte 15 is the last of those.
  ASSERT_EQ(0, zyl_mem_realloc(def, &p, 16, 5000));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 32);
  EXPECT_EQ(1, static_cast<uint8_t*>(p)[15]);
  zyl_mem_release(def, p);
}

TEST(CpuFeatures, EnvironmentDecidesAvx2Once) {
  EXPECT_FALSE(zyl_cpu_has_feature(ZYL_CPU_FEATURE_ARM_CRC));
  // A value outside the enumeration must answer false.
  EXPECT_FALSE(zyl_cpu_has_feature(static_cast<zyl_cpu_feature_name>(99)));
  uint32_t abcd[4] = {0, 0, 0, 0};
  // CPUID leaf 0 returns the highest supported leaf in EAX, which lands in abcd[0].
  zyl_run_cpuid(0, 0, abcd);
  EXPECT_GT(abcd[0], 0u);  // highest standard function

  setenv("ZYL_COMMON_AVX2", "0", 1);
  // The decision is cached, so a changed variable has no effect until the cache is reset.
  zyl_common_private_reset_avx2_decision();
  EXPECT_FALSE(zyl_common_private_has_avx2());
  setenv("ZYL_COMMON_AVX2", "1", 1);
  EXPECT_FALSE(zyl_common_private_has_avx2());  // read once per process
  zyl_common_private_reset_avx2_decision();
  // The variable decides here, so the answer is true whatever the processor supports.
  EXPECT_TRUE(zyl_common_private_has_avx2());
  // Removes the override and resets once more, so later code in this process gets the processor's
  // own answer.
  unsetenv("ZYL_COMMON_AVX2");
  zyl_common_private_reset_avx2_decision();
  EXPECT_EQ(zyl_cpu_has_feature(ZYL_CPU_FEATURE_AVX2), zyl_common_private_has_avx2());
}

TEST(AllocatorDeathTest, BrokenPreconditionsAreFatal) {
  // The runtime's own texts: its source path and the expression as its C
  // sources write it.
  const std::string where = "Fatal error condition occurred in zyl-c-common/source/allocator:[0-9]+: ";
  EXPECT_DEATH(zyl_mem_acquire(nullptr, 8), where + "allocator != \\(\\(void \\*\\)0\\)\nExiting Application");
  EXPECT_DEATH(zyl_mem_acquire(zyl_default_allocator(), 0), where + "size != 0\nExiting Application");
  // Lacks only mem_acquire, so each fatal check below can be traced to that one member. no_release
  // does the same for mem_release.
  zyl_allocator no_acquire = {nullptr, zyl_default_allocator()->mem_release, nullptr, nullptr, nullptr};
  EXPECT_DEATH(zyl_mem_acquire(&no_acquire, 8), where + "allocator->mem_acquire != \\(\\(void \\*\\)0\\)");
  EXPECT_DEATH(zyl_mem_calloc(zyl_default_allocator(), 0, 8), where + "num != 0 && size != 0");
  EXPECT_DEATH(zyl_mem_calloc(&no_acquire, 1, 8), where + "allocator->mem_calloc \\|\\| allocator->mem_acquire");
  zyl_allocator no_release = {zyl_default_allocator()->mem_acquire, nullptr, nullptr, nullptr, nullptr};
  EXPECT_DEATH(zyl_mem_release(&no_release, &no_release), where + "allocator->mem_release != \\(\\(void \\*\\)0\\)");
  void* block = nullptr;
  // The block is null and its old size 0, so there would be nothing to release, yet the missing
  // mem_release is still fatal.
  EXPECT_DEATH(zyl_mem_realloc(&no_release, &block, 0, 8), where + "allocator->mem_release\nExiting");
}

TEST(Errors, TablesAndNames) {
  zyl_common_library_init(zyl_default_allocator());
  EXPECT_STREQ("zyl-c-common: ZYL_ERROR_OOM, Out of memory.", zyl_error_debug_str(ZYL_ERROR_OOM));
  // The bare numbers here and below pin the numeric codes, which a test written with the constants
  // alone would not notice changing.
  EXPECT_STREQ("ZYL_ERROR_DIVIDE_BY_ZERO", zyl_error_name(49));
  EXPECT_STREQ("Attempt to divide a number by zero.", zyl_error_str(49));
  EXPECT_STREQ("zyl-c-common", zyl_error_lib_name(ZYL_ERROR_SYS_CALL_FAILURE));
  EXPECT_STREQ("A call to the random number generator failed. Retry later.", zyl_error_str(35));
  EXPECT_STREQ("Empty list.", zyl_error_str(ZYL_ERROR_LIST_EMPTY));
  EXPECT_STREQ("Stream does not support seek operations", zyl_error_str(42));
  // Every row sits at its own code and ends its message in a full stop,
  // apart from the two the table gives without one.
  const zyl_error_info_list* list = zyl_common_error_info_list();
  ASSERT_EQ(50, list->count);
  for (int i = 0; i < list->count; ++i) {
    EXPECT_EQ(i, list->error_list[i].error_code);
    const char* msg = list->error_list[i].error_str;
    if (i != ZYL_ERROR_STREAM_UNSEEKABLE && i != ZYL_ERROR_SYS_CALL_FAILURE) {
      EXPECT_EQ('.', msg[strlen(msg) - 1]) << i;
    }
  }
  const char* unknown = "Unknown Error Code";
  // Each slot covers 1024 codes, so 16384 = 16 x 1024 is the first code past the last slot. 0x3FF
  // lies inside slot 0 but behind its 50 rows, and -1 lies below the range; all three must give
  // the fallback text.
  EXPECT_STREQ(unknown, zyl_error_name(16384));
  EXPECT_STREQ(unknown, zyl_error_str(0x3FF));
  EXPECT_STREQ(unknown, zyl_error_str(-1));
  EXPECT_STREQ(unknown, zyl_error_debug_str(0x400));  // empty slot
}

namespace {

int g_thread_calls = 0;
int g_global_calls = 0;
// Starts at -1, a value the test never raises, so a handler that did not run can't pass for one
// that did.
int g_seen_last_error = -1;

// Reads the last error from inside the handler, which is the only place where the order of setting
// it and calling the handler can be seen.
void ThreadHandler(int err, void*) {
  ++g_thread_calls;
  g_seen_last_error = zyl_last_error();
  (void)err;
}
void GlobalHandler(int, void*) { ++g_global_calls; }

}  // namespace

TEST(Errors, HandlersAndLastError) {
  zyl_set_global_error_handler_fn(GlobalHandler, nullptr);
  zyl_raise_error_private(ZYL_ERROR_UNKNOWN);
  EXPECT_EQ(1, g_global_calls);
  // Installing returns the previous handler; null shows that this thread had none. From here on
  // this thread's errors go to ThreadHandler instead of the global one, so g_global_calls stays at
  // 1.
  EXPECT_EQ(nullptr, zyl_set_thread_local_error_handler_fn(ThreadHandler, nullptr));
  zyl_raise_error_private(ZYL_ERROR_SHORT_BUFFER);
  EXPECT_EQ(1, g_global_calls);
  EXPECT_EQ(1, g_thread_calls);
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, g_seen_last_error);  // set before the handler runs
  // Another thread has its own last error and no thread handler.
  int other_last = -1;
  // The join comes before the checks, so the other thread's writes to other_last and
  // g_global_calls are finished when they are read.
  std::thread([&] {
    other_last = zyl_last_error();
    zyl_raise_error_private(ZYL_ERROR_OOM);
  }).join();
  EXPECT_EQ(0, other_last);
  // The new thread has no handler of its own, so its error falls through to the global one and
  // makes the second call.
  EXPECT_EQ(2, g_global_calls);
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
  // Passing null uninstalls a handler and returns it. Both must go, or the errors raised by later
  // tests would still reach them.
  EXPECT_EQ(ThreadHandler, zyl_set_thread_local_error_handler_fn(nullptr, nullptr));
  EXPECT_EQ(GlobalHandler, zyl_set_global_error_handler_fn(nullptr, nullptr));
  zyl_restore_error(ZYL_ERROR_INVALID_STATE);
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  EXPECT_EQ(2, g_global_calls);
  zyl_reset_error();
  EXPECT_EQ(0, zyl_last_error());
}

TEST(Errors, ErrnoTranslation) {
  // Several errno values may share one error: ENOENT, EISDIR and ENAMETOOLONG all become
  // ZYL_ERROR_FILE_INVALID_PATH.
  const struct {
    int error_no;
    int raised;
  } cases[] = {
      {EPERM, ZYL_ERROR_NO_PERMISSION},         {EACCES, ZYL_ERROR_NO_PERMISSION},
      {ENOENT, ZYL_ERROR_FILE_INVALID_PATH},    {EISDIR, ZYL_ERROR_FILE_INVALID_PATH},
      {ENAMETOOLONG, ZYL_ERROR_FILE_INVALID_PATH}, {ENOMEM, ZYL_ERROR_OOM},
      {EINVAL, ZYL_ERROR_INVALID_ARGUMENT},     {ENFILE, ZYL_ERROR_MAX_FDS_EXCEEDED},
      {EMFILE, ZYL_ERROR_SYS_CALL_FAILURE},     {ENOSPC, ZYL_ERROR_NO_SPACE},
      {ESPIPE, ZYL_ERROR_STREAM_UNSEEKABLE},    {EIO, ZYL_ERROR_SYS_CALL_FAILURE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(-1, zyl_translate_and_raise_io_error(c.error_no));
    EXPECT_EQ(c.raised, zyl_last_error()) << c.error_no;
  }
}

TEST(Errors, RegistrySlots) {
  // 0x1C00 is 7168 = 7 x 1024, the start of slot 7, which is clear of the common library's codes
  // in slot 0. A row's position must equal its code's offset in the slot, so 0x1C01 comes second.
  static const zyl_error_info rows[] = {
      ZYL_DEFINE_ERROR_INFO(0x1C00, "First test code.", "test-lib"),
      ZYL_DEFINE_ERROR_INFO(0x1C01, "Second test code.", "test-lib"),
  };
  static const zyl_error_info_list list = {rows, 2};
  zyl_register_error_info(&list);
  EXPECT_STREQ("Second test code.", zyl_error_str(0x1C01));
  // The name in the debug text is the first macro argument as written, here the literal 0x1C01.
  EXPECT_STREQ("test-lib: 0x1C01, Second test code.", zyl_error_debug_str(0x1C01));
  // The slot is filled, but offset 2 lies behind the list's two rows.
  EXPECT_STREQ("Unknown Error Code", zyl_error_str(0x1C02));
  // Empties the slot again, so that its codes go back to the fallback text and later tests find it
  // free.
  zyl_unregister_error_info(&list);
  EXPECT_STREQ("Unknown Error Code", zyl_error_str(0x1C01));
  zyl_raise_error_private(0x1C01);  // raising an unregistered code still works
  EXPECT_EQ(0x1C01, zyl_last_error());
}

TEST(ErrorsDeathTest, BadSlotIsFatal) {
  // 16384 / 1024 = 16, one past the last slot, 15. Registration runs only in the death test's
  // child process, so the parent's registry doesn't change.
  static const zyl_error_info rows[] = {ZYL_DEFINE_ERROR_INFO(16384, "Out of range.", "test-lib")};
  static const zyl_error_info_list list = {rows, 1};
  EXPECT_DEATH(zyl_register_error_info(&list), "Bad error slot index 16\n");
  // A list with no rows is refused too, before its slot comes into question.
  static const zyl_error_info_list empty = {rows, 0};
  EXPECT_DEATH(zyl_register_error_info(&empty), "error_info->count");
}

TEST(Errors, CommonTableNamesInOrder) {
  zyl_common_library_init(zyl_default_allocator());
  // The position in this array is the numeric code, so moving or inserting a name shifts all those
  // after it and fails the test.
  static const char* const kNames[] = {
      "ZYL_ERROR_SUCCESS",
      "ZYL_ERROR_OOM",
      "ZYL_ERROR_NO_SPACE",
      "ZYL_ERROR_UNKNOWN",
      "ZYL_ERROR_SHORT_BUFFER",
      "ZYL_ERROR_OVERFLOW_DETECTED",
      "ZYL_ERROR_UNSUPPORTED_OPERATION",
      "ZYL_ERROR_INVALID_BUFFER_SIZE",
      "ZYL_ERROR_INVALID_HEX_STR",
      "ZYL_ERROR_INVALID_BASE64_STR",
      "ZYL_ERROR_INVALID_INDEX",
      "ZYL_ERROR_THREAD_INVALID_SETTINGS",
      "ZYL_ERROR_THREAD_INSUFFICIENT_RESOURCE",
      "ZYL_ERROR_THREAD_NO_PERMISSIONS",
      "ZYL_ERROR_THREAD_NOT_JOINABLE",
      "ZYL_ERROR_THREAD_NO_SUCH_THREAD_ID",
      "ZYL_ERROR_THREAD_DEADLOCK_DETECTED",
      "ZYL_ERROR_MUTEX_NOT_INIT",
      "ZYL_ERROR_MUTEX_TIMEOUT",
      "ZYL_ERROR_MUTEX_CALLER_NOT_OWNER",
      "ZYL_ERROR_MUTEX_FAILED",
      "ZYL_ERROR_COND_VARIABLE_INIT_FAILED",
      "ZYL_ERROR_COND_VARIABLE_TIMED_OUT",
      "ZYL_ERROR_COND_VARIABLE_ERROR_UNKNOWN",
      "ZYL_ERROR_CLOCK_FAILURE",
      "ZYL_ERROR_LIST_EMPTY",
      "ZYL_ERROR_DEST_COPY_TOO_SMALL",
      "ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE",
      "ZYL_ERROR_LIST_STATIC_MODE_CANT_SHRINK",
      "ZYL_ERROR_PRIORITY_QUEUE_FULL",
      "ZYL_ERROR_PRIORITY_QUEUE_EMPTY",
      "ZYL_ERROR_PRIORITY_QUEUE_BAD_NODE",
      "ZYL_ERROR_HASHTBL_ITEM_NOT_FOUND",
      "ZYL_ERROR_INVALID_DATE_STR",
      "ZYL_ERROR_INVALID_ARGUMENT",
      "ZYL_ERROR_RANDOM_GEN_FAILED",
      "ZYL_ERROR_MALFORMED_INPUT_STRING",
      "ZYL_ERROR_UNIMPLEMENTED",
      "ZYL_ERROR_INVALID_STATE",
      "ZYL_ERROR_ENVIRONMENT_GET",
      "ZYL_ERROR_ENVIRONMENT_SET",
      "ZYL_ERROR_ENVIRONMENT_UNSET",
      "ZYL_ERROR_STREAM_UNSEEKABLE",
      "ZYL_ERROR_NO_PERMISSION",
      "ZYL_ERROR_FILE_INVALID_PATH",
      "ZYL_ERROR_MAX_FDS_EXCEEDED",
      "ZYL_ERROR_SYS_CALL_FAILURE",
      "ZYL_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED",
      "ZYL_ERROR_STRING_MATCH_NOT_FOUND",
      "ZYL_ERROR_DIVIDE_BY_ZERO"};
  for (int code = 0; code < 50; ++code) {
    EXPECT_STREQ(kNames[code], zyl_error_name(code)) << code;
    // Builds the debug text from its parts and so ties the lookups together; code 1 gives
    // "zyl-c-common: ZYL_ERROR_OOM, Out of memory."
    EXPECT_EQ(std::string("zyl-c-common: ") + kNames[code] + ", " + zyl_error_str(code), zyl_error_debug_str(code));
  }
  EXPECT_STREQ("Unknown Error Code", zyl_error_name(50));
  // Exact texts for a selection of codes, compared character by character, so the table's own
  // spelling, as in "Insufficent", has to be kept.
  const struct {
    int code;
    const char* message;
  } kMessages[] = {
      {0, "Success."},
      {2, "Out of space on disk."},
      {3, "Unknown error."},
      {4, "Buffer is not large enough to hold result."},
      {5, "Fixed size value overflow was detected."},
      {8, "Invalid hex string."},
      {9, "Invalid base64 string."},
      {10, "Invalid index for list access."},
      {12, "Insufficent resources for thread."},
      {22, "Condition variable wait timed out."},
      {26, "Destination of copy is too small."},
      {27, "A requested operation on a list would exceed it's max size."},
      {32, "Item not found in hash table."},
      {33, "Date string is invalid and cannot be parsed."},
      {34, "An invalid argument was passed to a function."},
      {36, "An input string was passed to a parser and the string was incorrectly formatted."},
      {39, "System call failure when getting an environment variable."},
      {46, "System call failure"},
      {47, "A c-string like buffer was passed but a null terminator was not found within the bounds of the buffer."},
      {48, "The specified substring was not present in the input string."},
  };
  for (const auto& m : kMessages) {
    EXPECT_STREQ(m.message, zyl_error_str(m.code)) << m.code;
  }
}

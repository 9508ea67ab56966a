/*
 * Checks how blobs are allocated, resized, wiped, duplicated, sliced, lower-cased and filled from
 * hex, by looking at their fields and bytes after each call. Memory comes either from qtl_alloc or
 * from stack arrays wrapped in a blob, and the two are released differently. The tests share the
 * library state set up by the fixture. The last one has to tear that state down to swap the memory
 * callbacks, so it works in a child process, where recording callbacks count releases and look for
 * bytes left unwiped.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <vector>

#include "QtlTestSupport.h"

namespace {

class QtlBlob : public ::testing::Test {
 protected:
  void SetUp() override { qtl_test::InitQtl(); }
};

TEST_F(QtlBlob, UnlockedAllocationsAreExactAndUnlocked) {
  // The expectations on exact sizes and unlocked memory are for a process started with
  // QTL_DONT_MLOCK set, so the test stops here without it.
  ASSERT_NE(std::getenv("QTL_DONT_MLOCK"), nullptr);
  qtl_blob b{};
  EXPECT_QTL_OK(qtl_alloc(&b, 1));
  EXPECT_EQ(b.size, 1u);
  EXPECT_EQ(b.allocated, 1u);
  EXPECT_TRUE(b.growable);
  qtl_blob big{};
  EXPECT_QTL_OK(qtl_alloc(&big, 200000));
  EXPECT_EQ(big.allocated, 200000u);
  // VmLck is the kernel's count of locked memory for the process; it is read while both blobs are
  // still allocated, since afterwards it would show nothing.
  EXPECT_EQ(qtl_test::ProcStatusKb("VmLck"), 0);
  EXPECT_QTL_OK(qtl_free(&b));
  EXPECT_QTL_OK(qtl_free(&big));
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.size + b.allocated, 0u);
}

TEST_F(QtlBlob, AllocReallocAndFree) {
  qtl_blob b{};
  // Size 0 succeeds without allocating and leaves all fields zero, growable included.
  EXPECT_QTL_OK(qtl_alloc(&b, 0));
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.size + b.allocated + b.growable, 0u);

  EXPECT_QTL_OK(qtl_alloc(&b, 10));
  std::memset(b.data, 0xEE, 10);
  // Shrinking keeps the memory: size drops to 4 while allocated stays 10. Growing back to 10 then
  // fits in place, and bytes 4 to 9 read as zero, which shows that the cut-off part was wiped.
  EXPECT_QTL_OK(qtl_realloc(&b, 4));
  EXPECT_EQ(b.size, 4u);
  EXPECT_EQ(b.allocated, 10u);
  EXPECT_QTL_OK(qtl_realloc(&b, 10));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.data[i], i < 4 ? 0xEE : 0x00) << i;
  EXPECT_QTL_OK(qtl_realloc(&b, 3000));  // grows: contents kept
  EXPECT_EQ(b.data[0], 0xEE);
  EXPECT_EQ(b.allocated, 3000u);
  // Resizing to 0 releases the memory, so no qtl_free follows.
  EXPECT_QTL_OK(qtl_realloc(&b, 0));
  EXPECT_EQ(b.data, nullptr);

  qtl_blob empty{};
  EXPECT_QTL_OK(qtl_free(&empty));
  EXPECT_TRUE(qtl_blob_is_growable(&empty));
  EXPECT_FALSE(qtl_blob_is_growable(nullptr));
}

TEST_F(QtlBlob, StaticBlobsAreNeverFreedOrResized) {
  uint8_t bytes[16];
  std::memset(bytes, 0x5A, sizeof(bytes));
  qtl_blob b{};
  EXPECT_QTL_OK(qtl_blob_init(&b, bytes, 16));
  EXPECT_FALSE(qtl_blob_is_growable(&b));
  EXPECT_QTL_ERROR(qtl_realloc(&b, 32), QTL_ERR_RESIZE_STATIC_BLOB);
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(b.data, bytes);
  // The call reports an error because the blob doesn't own the array, yet it has already zeroed
  // all 16 bytes. Callers can't expect the contents to survive a refused free.
  EXPECT_QTL_ERROR(qtl_free(&b), QTL_ERR_FREE_STATIC_BLOB);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), std::vector<uint8_t>(16, 0));
  EXPECT_QTL_ERROR(qtl_blob_init(&b, nullptr, 1), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_blob_init(nullptr, bytes, 1), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_blob_validate(nullptr), QTL_ERR_NULL);
}

TEST_F(QtlBlob, DupZeroizeAndFreeObject) {
  uint8_t src_bytes[3] = {1, 2, 3};
  qtl_blob from{src_bytes, 3, 0, 0}, to{};
  EXPECT_QTL_OK(qtl_dup(&from, &to));
  EXPECT_EQ(std::memcmp(to.data, src_bytes, 3), 0);
  // The target must be empty: it still holds the first copy, which overwriting would leak.
  EXPECT_QTL_ERROR(qtl_dup(&from, &to), QTL_ERR_SAFETY);
  qtl_blob none{}, other{};
  EXPECT_QTL_ERROR(qtl_dup(&none, &other), QTL_ERR_SAFETY);
  EXPECT_QTL_OK(qtl_blob_zeroize_free(&to));
  EXPECT_EQ(to.data, nullptr);

  uint8_t stack[4] = {9, 9, 9, 9};
  qtl_blob s{stack, 4, 0, 0};
  // For a wrapped array this only wipes and succeeds, where qtl_free would report
  // QTL_ERR_FREE_STATIC_BLOB.
  EXPECT_QTL_OK(qtl_blob_zeroize_free(&s));
  EXPECT_EQ(stack[0] + stack[3], 0);

  qtl_blob obj{};
  ASSERT_EQ(qtl_alloc(&obj, 24), 0);
  // Only this copy of the pointer is cleared by qtl_free_object; obj.data keeps the old address,
  // so obj must not be used or freed afterwards.
  uint8_t* p = obj.data;
  EXPECT_QTL_OK(qtl_free_object(&p, 24));
  EXPECT_EQ(p, nullptr);
  // Freeing an already null pointer is fine; only a null address of the pointer is refused.
  EXPECT_QTL_OK(qtl_free_object(&p, 24));
  EXPECT_QTL_ERROR(qtl_free_object(nullptr, 24), QTL_ERR_NULL);
}

TEST_F(QtlBlob, SliceAndLowerCase) {
  uint8_t bytes[5] = {'A', 'b', 'C', 0xC4, 'Z'};
  qtl_blob b{bytes, 5, 0, 0}, slice{};
  EXPECT_QTL_OK(qtl_blob_slice(&b, &slice, 2, 3));
  // The slice points into the same bytes and owns nothing, so it is valid only as long as they
  // are.
  EXPECT_EQ(slice.data, bytes + 2);
  EXPECT_EQ(slice.size, 3u);
  EXPECT_QTL_ERROR(qtl_blob_slice(&b, &slice, 2, 4), QTL_ERR_SIZE_MISMATCH);
  // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would pass a plain comparison with the size of 5,
  // so the sum itself has to be checked.
  EXPECT_QTL_ERROR(qtl_blob_slice(&b, &slice, 0xFFFFFFFFu, 2), QTL_ERR_INTEGER_OVERFLOW);

  // ASCII only, also under a locale that maps more (where one is installed).
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // Kept as a copy, since a later setlocale call may overwrite the returned string.
  std::string saved = old ? old : "C";
  // If the locale is missing, the call changes nothing and the check still holds. Under it 0xC4 is
  // a capital letter, yet it must stay as it is.
  std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9");
  EXPECT_QTL_OK(qtl_blob_char_to_lower(&b));
  std::setlocale(LC_CTYPE, saved.c_str());
  uint8_t want[5] = {'a', 'b', 'c', 0xC4, 'z'};
  EXPECT_EQ(std::memcmp(bytes, want, 5), 0);
  uint8_t i_upper[1] = {'I'};
  qtl_blob ib{i_upper, 1, 0, 0};
  EXPECT_QTL_OK(qtl_blob_char_to_lower(&ib));
  EXPECT_EQ(i_upper[0], 'i');
}

TEST_F(QtlBlob, HexStringToBytes) {
  uint8_t out[4];
  // Spaces may stand around pairs but not inside one, and a tab is refused. Pairs are written as
  // they are read: "abc" stores 0xAB and then fails on the lone c, and "0a0b" with room for 1
  // stores 0x0A before running out.
  struct Case {
    const char* text;
    uint32_t room;
    bool ok;
    std::vector<uint8_t> want;  // bytes written (also on failure)
  } cases[] = {
      {"0a 1B", 2, true, {0x0A, 0x1B}},
      {" 0a1b ff ", 4, true, {0x0A, 0x1B, 0xFF}},
      {"", 4, true, {}},
      {"abc", 4, false, {0xAB}},
      {"0 a", 4, false, {}},
      {"0a0b", 1, false, {0x0A}},
      {"0g", 4, false, {}},
      {"\t0a", 4, false, {}},
  };
  for (const Case& c : cases) {
    std::memset(out, 0xEE, sizeof(out));
    qtl_blob b{out, c.room, 0, 0};
    int rc = qtl_hex_string_to_bytes(reinterpret_cast<const uint8_t*>(c.text), &b);
    EXPECT_EQ(rc == 0, c.ok) << c.text;
    if (c.ok) { EXPECT_EQ(b.size, c.want.size()) << c.text; }
    else {
      EXPECT_EQ(qtl_errno, QTL_ERR_INVALID_HEX) << c.text;
      // On failure the size stays at the room given, so it doesn't tell how many bytes were
      // written.
      EXPECT_EQ(b.size, c.room) << c.text;
    }
    EXPECT_EQ(std::vector<uint8_t>(out, out + c.want.size()), c.want) << c.text;
  }
}

// Checks, at release, that the layer wiped what it gives back.
int g_frees = 0, g_dirty_frees = 0;
int RecordingInit() { return 0; }
int RecordingCleanup() { return qtl_mem_cleanup_impl(); }
int RecordingMalloc(void** p, uint32_t n, uint32_t* got) { return qtl_mem_malloc_no_mlock_impl(p, n, got); }
// Scans the n bytes before they go back, while they may still be read. The break makes a block
// count as dirty once, however many bytes are left in it.
int RecordingFree(void* p, uint32_t n) {
  ++g_frees;
  for (uint32_t i = 0; i < n; ++i)
    if (static_cast<uint8_t*>(p)[i] != 0) {
      ++g_dirty_frees;
      break;
    }
  return qtl_mem_free_no_mlock_impl(p, n);
}

// The child's exit code names the step that failed. Two releases are expected at the end: the
// 100-byte block given up by the resize to 5000, and the 5000-byte block itself. Both were filled
// with nonzero bytes, so a skipped wipe shows up as a dirty free.
TEST_F(QtlBlob, CallbacksAndWipedReleases) {
  EXPECT_QTL_ERROR(qtl_mem_set_callbacks(RecordingInit, RecordingCleanup, RecordingMalloc, RecordingFree),
                   QTL_ERR_INITIALIZED);
  // In a child: clean up, replace the callbacks, and check every release.
  EXPECT_EXIT(
      {
        if (qtl_mem_cleanup() != 0) std::_Exit(10);
        qtl_blob b{};
        if (qtl_alloc(&b, 4) == 0 || qtl_errno != QTL_ERR_NOT_INITIALIZED) std::_Exit(11);
        if (qtl_mem_set_callbacks(RecordingInit, nullptr, RecordingMalloc, RecordingFree) == 0 ||
            qtl_errno != QTL_ERR_NULL)
          std::_Exit(12);
        // The refused call kept the old four: nothing reaches the recording free.
        if (qtl_mem_init() != 0) std::_Exit(18);
        if (qtl_alloc(&b, 8) != 0 || qtl_free(&b) != 0 || g_frees != 0) std::_Exit(19);
        if (qtl_mem_cleanup() != 0) std::_Exit(21);
        if (qtl_mem_set_callbacks(RecordingInit, RecordingCleanup, RecordingMalloc, RecordingFree) != 0) std::_Exit(13);
        if (qtl_mem_init() != 0) std::_Exit(14);
        if (qtl_alloc(&b, 100) != 0) std::_Exit(15);
        std::memset(b.data, 0x41, 100);
        if (qtl_realloc(&b, 5000) != 0) std::_Exit(16);  // the old memory is released
        std::memset(b.data, 0x42, 5000);
        if (qtl_free(&b) != 0) std::_Exit(17);
        std::_Exit(g_frees == 2 && g_dirty_frees == 0 ? 0 : 20);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The default memory layer locks whole pages.
#include <gtest/gtest.h>

#include <unistd.h>

#include "QtlTestSupport.h"

namespace {

TEST(QtlMlock, AllocationsArePageRoundedAndLocked) {
  // The locked checks have to come first, because the clean-up further down gives up page locking
  // and no later allocation in this test gets it back.
  ASSERT_EQ(std::getenv("QTL_DONT_MLOCK"), nullptr);
  qtl_test::InitQtl(/*locked=*/true);
  ASSERT_EQ(qtl_mem_get_page_size(), static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
  long before = qtl_test::ProcStatusKb("VmLck");
  qtl_blob b{};
  ASSERT_EQ(qtl_alloc(&b, 1), 0) << qtl_strerror(qtl_errno, nullptr);
  EXPECT_EQ(b.size, 1u);
  EXPECT_EQ(b.allocated, qtl_mem_get_page_size());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % qtl_mem_get_page_size(), 0u);
  qtl_blob more{};
  ASSERT_EQ(qtl_alloc(&more, 64 * 1024 + 1), 0);
  EXPECT_EQ(more.allocated, 64u * 1024 + qtl_mem_get_page_size());
  long during = qtl_test::ProcStatusKb("VmLck");
  // With 4096-byte pages, 65537 bytes round up to 69632, which is 68 KB, and the one-byte blob
  // adds 4 KB, so the expected growth of 72 KB clears the bound.
  EXPECT_GE(during - before, 68);
  EXPECT_EQ(qtl_free(&more), 0);
  EXPECT_EQ(qtl_free(&b), 0);
  EXPECT_LT(qtl_test::ProcStatusKb("VmLck"), during);

  // Clean-up switches to unlocked memory for good.
  ASSERT_EQ(qtl_mem_cleanup(), 0);
  EXPECT_EQ(qtl_mem_get_page_size(), 4096u);
  ASSERT_EQ(qtl_mem_init(), 0);
  ASSERT_EQ(qtl_alloc(&b, 1), 0);
  // The same one-byte request took a whole page before the clean-up.
  EXPECT_EQ(b.allocated, 1u);
  EXPECT_EQ(qtl_free(&b), 0);
}

}  // namespace

// An allocator that fails the n-th acquire and counts live blocks, for the
// out-of-memory cases. Blocks come from the default allocator, so
// AddressSanitizer still sees every leak.
#pragma once

#include <stddef.h>

#include "zyl/common/allocator.h"

namespace crt_test {

struct FailingAllocator {
  zyl_allocator base;     // first: the runtime passes &base around
  size_t fail_at;         // 1-based acquire number that fails; 0 never
  size_t acquires;
  size_t live;
  bool with_realloc;

  explicit FailingAllocator(size_t in_fail_at = 0, bool in_with_realloc = false);
};

}  // namespace crt_test

/*
 * Forwards acquire, release and realloc calls to the default allocator and counts them on the way.
 * The constructor puts the functions into base, and each casts the zyl_allocator pointer back to
 * its owner, which works only while base is the first member. Acquires and reallocs share one
 * running number, compared with fail_at.
 */
#include "TestAllocator.h"

namespace crt_test {

namespace {

FailingAllocator* Self(zyl_allocator* a) { return reinterpret_cast<FailingAllocator*>(a); }

void* Acquire(zyl_allocator* a, size_t size) {
  FailingAllocator* self = Self(a);
  ++self->acquires;
  if (self->fail_at != 0 && self->acquires == self->fail_at) {
    return nullptr;
  }
  void* block = zyl_default_allocator()->mem_acquire(zyl_default_allocator(), size);
  if (block != nullptr) {
    ++self->live;
  }
  return block;
}

void Release(zyl_allocator* a, void* p) {
  --Self(a)->live;
  zyl_default_allocator()->mem_release(zyl_default_allocator(), p);
}

// A successful realloc exchanges one block for another, so live stays unchanged.
void* Realloc(zyl_allocator* a, void* p, size_t oldsize, size_t newsize) {
  FailingAllocator* self = Self(a);
  ++self->acquires;
  if (self->fail_at != 0 && self->acquires == self->fail_at) {
    return nullptr;
  }
  return zyl_default_allocator()->mem_realloc(zyl_default_allocator(), p, oldsize, newsize);
}

}  // namespace

FailingAllocator::FailingAllocator(size_t in_fail_at, bool in_with_realloc)
    : base{Acquire, Release, in_with_realloc ? Realloc : nullptr, nullptr, nullptr},
      fail_at(in_fail_at),
      acquires(0),
      live(0),
      with_realloc(in_with_realloc) {}

}  // namespace crt_test

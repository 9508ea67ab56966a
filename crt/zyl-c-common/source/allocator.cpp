// The default allocator over the C heap and the checked front-end operations.
#include "zyl/common/allocator.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "common_private.h"
#include "zyl/common/error.h"

namespace {

// Large blocks are 32-aligned so vector code may use aligned loads on them.
size_t AlignmentFor(size_t size) { return size > 4096 ? 32 : 8; }

void* DefaultAcquire(zyl_allocator*, size_t size) {
  void* block = nullptr;
  if (posix_memalign(&block, AlignmentFor(size), size) != 0) {
    return nullptr;
  }
  return block;
}

void DefaultRelease(zyl_allocator*, void* ptr) { free(ptr); }

void* DefaultRealloc(zyl_allocator* allocator, void* ptr, size_t oldsize, size_t newsize) {
  if (newsize == 0 || ptr == nullptr) {
    free(ptr);
    return nullptr;
  }
  if (newsize <= oldsize) {
    return ptr;  // never shrunk
  }
  void* grown = DefaultAcquire(allocator, newsize);
  if (grown == nullptr) {
    return nullptr;
  }
  memcpy(grown, ptr, oldsize);
  free(ptr);
  return grown;
}

void* DefaultCalloc(zyl_allocator* allocator, size_t num, size_t size) {
  // The front end has checked the product for overflow.
  const size_t total = num * size;
  void* block = DefaultAcquire(allocator, total);
  if (block != nullptr) {
    memset(block, 0, total);
  }
  return block;
}

zyl_allocator s_default_allocator = {DefaultAcquire, DefaultRelease, DefaultRealloc, DefaultCalloc,
                                     nullptr};

// The broken preconditions of this file name it "zyl-c-common/source/allocator"
// and spell each expression in C (a null pointer as ((void *)0)), so the fatal
// texts do not depend on where the tree was built.
#define ALLOCATOR_ASSERT(cond, text) \
  do { \
    if (!(cond)) { \
      zyl_fatal_assert(text, "zyl-c-common/source/allocator", __LINE__); \
    } \
  } while (0)

}  // namespace

struct zyl_allocator* zyl_default_allocator(void) { return &s_default_allocator; }

bool zyl_allocator_is_valid(const struct zyl_allocator* alloc) {
  return alloc != nullptr && alloc->mem_acquire != nullptr && alloc->mem_release != nullptr;
}

void* zyl_mem_acquire(struct zyl_allocator* allocator, size_t size) {
  ALLOCATOR_ASSERT(allocator != nullptr, "allocator != ((void *)0)");
  ALLOCATOR_ASSERT(allocator->mem_acquire != nullptr, "allocator->mem_acquire != ((void *)0)");
  ALLOCATOR_ASSERT(size != 0, "size != 0");
  void* block = allocator->mem_acquire(allocator, size);
  if (block == nullptr) {
    zyl_raise_error(ZYL_ERROR_OOM);
  }
  return block;
}

void* zyl_mem_calloc(struct zyl_allocator* allocator, size_t num, size_t size) {
  ALLOCATOR_ASSERT(allocator != nullptr, "allocator != ((void *)0)");
  ALLOCATOR_ASSERT(allocator->mem_calloc || allocator->mem_acquire, "allocator->mem_calloc || allocator->mem_acquire");
  ALLOCATOR_ASSERT(num != 0 && size != 0, "num != 0 && size != 0");
  size_t total = 0;
  if (zyl_mul_overflows_32(num, size, &total)) {
    zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    return nullptr;
  }
  void* block = nullptr;
  if (allocator->mem_calloc != nullptr) {
    block = allocator->mem_calloc(allocator, num, size);
  } else {
    block = allocator->mem_acquire(allocator, total);
    if (block != nullptr) {
      memset(block, 0, total);
    }
  }
  if (block == nullptr) {
    zyl_raise_error(ZYL_ERROR_OOM);
  }
  return block;
}

void* zyl_mem_acquire_many(struct zyl_allocator* allocator, size_t count, ...) {
  // Two walks over the arguments, so any number of pieces is carved: the
  // first sums the rounded sizes, the second hands out the pieces.
  size_t total = 0;
  va_list args;
  va_start(args, count);
  for (size_t i = 0; i < count; ++i) {
    (void)va_arg(args, void**);
    const size_t size = va_arg(args, size_t);
    const size_t rounded = (size + 7) & ~static_cast<size_t>(7);
    // A wrapped sum would carve pieces out of a block too short for them.
    if (rounded < size || total + rounded < total) {
      va_end(args);
      zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
      return nullptr;
    }
    total += rounded;
  }
  va_end(args);
  if (total == 0) {
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(zyl_mem_acquire(allocator, total));
  if (block == nullptr) {
    return nullptr;
  }
  size_t offset = 0;
  va_start(args, count);
  for (size_t i = 0; i < count; ++i) {
    void** out = va_arg(args, void**);
    const size_t size = va_arg(args, size_t);
    *out = block + offset;
    offset += (size + 7) & ~static_cast<size_t>(7);
  }
  va_end(args);
  return block;
}

void zyl_mem_release(struct zyl_allocator* allocator, void* ptr) {
  ALLOCATOR_ASSERT(allocator != nullptr, "allocator != ((void *)0)");
  ALLOCATOR_ASSERT(allocator->mem_release != nullptr, "allocator->mem_release != ((void *)0)");
  if (ptr != nullptr) {
    allocator->mem_release(allocator, ptr);
  }
}

int zyl_mem_realloc(struct zyl_allocator* allocator, void** ptr, size_t oldsize, size_t newsize) {
  ALLOCATOR_ASSERT(allocator != nullptr, "allocator != ((void *)0)");
  ALLOCATOR_ASSERT(allocator->mem_realloc || allocator->mem_acquire, "allocator->mem_realloc || allocator->mem_acquire");
  ALLOCATOR_ASSERT(allocator->mem_release, "allocator->mem_release");
  if (newsize == 0) {
    zyl_mem_release(allocator, *ptr);
    *ptr = nullptr;
    return ZYL_OP_SUCCESS;
  }
  if (allocator->mem_realloc != nullptr) {
    void* grown = allocator->mem_realloc(allocator, *ptr, oldsize, newsize);
    if (grown == nullptr) {
      return zyl_raise_error(ZYL_ERROR_OOM);
    }
    *ptr = grown;
    return ZYL_OP_SUCCESS;
  }
  if (oldsize >= newsize) {
    return ZYL_OP_SUCCESS;
  }
  uint8_t* grown = static_cast<uint8_t*>(zyl_mem_acquire(allocator, newsize));
  if (grown == nullptr) {
    return ZYL_OP_ERR;
  }
  if (*ptr != nullptr) {
    memcpy(grown, *ptr, oldsize);
  }
  memset(grown + oldsize, 0, newsize - oldsize);
  zyl_mem_release(allocator, *ptr);
  *ptr = grown;
  return ZYL_OP_SUCCESS;
}

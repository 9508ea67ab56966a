// Explicit allocators: every runtime object is made through one of these.
#pragma once

#include "zyl/common/common.h"

struct zyl_allocator {
  void* (*mem_acquire)(struct zyl_allocator* allocator, size_t size);
  void (*mem_release)(struct zyl_allocator* allocator, void* ptr);
  // Optional: grows or shrinks a block.
  void* (*mem_realloc)(struct zyl_allocator* allocator, void* oldptr, size_t oldsize, size_t newsize);
  // Optional: must return zero-filled memory.
  void* (*mem_calloc)(struct zyl_allocator* allocator, size_t num, size_t size);
  void* impl;
};

bool zyl_allocator_is_valid(const struct zyl_allocator* alloc);
struct zyl_allocator* zyl_default_allocator(void);

void* zyl_mem_acquire(struct zyl_allocator* allocator, size_t size);
void* zyl_mem_calloc(struct zyl_allocator* allocator, size_t num, size_t size);
// One block carved into count pieces: count pairs of (void** out, size_t size).
void* zyl_mem_acquire_many(struct zyl_allocator* allocator, size_t count, ...);
void zyl_mem_release(struct zyl_allocator* allocator, void* ptr);
int zyl_mem_realloc(struct zyl_allocator* allocator, void** ptr, size_t oldsize, size_t newsize);

// An allocator that keeps what each block held when it was released, so that
// a test can look for secrets left in the clear. Thread-safe: the providers
// release blocks on event-loop threads.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zyl/common/allocator.h"

namespace auth_test {

class ScanningAllocator {
 public:
  ScanningAllocator() : base_{Acquire, Release, Realloc, nullptr, this} {}
  zyl_allocator* get() { return &base_; }
  // Released blocks that held the text.
  int Hits(const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& block : released_) n += block.find(needle) != std::string::npos;
    return n;
  }
  size_t Live() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
  }
  size_t Released() {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_.size();
  }

 private:
  static ScanningAllocator* Self(zyl_allocator* a) { return static_cast<ScanningAllocator*>(a->impl); }
  static void* Acquire(zyl_allocator* a, size_t size) {
    void* block = malloc(size);
    std::lock_guard<std::mutex> lock(Self(a)->mutex_);
    Self(a)->blocks_[block] = size;
    return block;
  }
  static void Release(zyl_allocator* a, void* ptr) {
    ScanningAllocator* self = Self(a);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      auto it = self->blocks_.find(ptr);
      if (it != self->blocks_.end()) {
        self->released_.emplace_back(static_cast<const char*>(ptr), it->second);
        self->blocks_.erase(it);
      }
    }
    free(ptr);
  }
  // Always moves to a fresh block, so that the old one is kept too.
  static void* Realloc(zyl_allocator* a, void* ptr, size_t old_size, size_t new_size) {
    void* block = Acquire(a, new_size);
    if (ptr != nullptr) {
      memcpy(block, ptr, old_size < new_size ? old_size : new_size);
      Release(a, ptr);
    }
    return block;
  }

  zyl_allocator base_;
  std::mutex mutex_;
  std::map<void*, size_t> blocks_;
  std::vector<std::string> released_;
};

}  // namespace auth_test

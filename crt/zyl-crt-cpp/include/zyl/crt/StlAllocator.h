// A standard-library allocator over a runtime allocator, g_allocator unless
// one is given.
#pragma once

#include <cstddef>
#include <new>

#include "zyl/common/allocator.h"

namespace Zyl {
namespace Crt {

extern zyl_allocator* g_allocator;

template <typename T>
class StlAllocator {
 public:
  using value_type = T;

  StlAllocator() noexcept : m_allocator(g_allocator) {}
  explicit StlAllocator(zyl_allocator* allocator) noexcept : m_allocator(allocator) {}
  template <typename U>
  StlAllocator(const StlAllocator<U>& other) noexcept : m_allocator(other.m_allocator) {}

  T* allocate(std::size_t n) {
    void* block = zyl_mem_acquire(m_allocator, n * sizeof(T));
    if (block == nullptr) {
      // Untraced: the runtime uses none of the driver's code, its trace
      // included; the failed acquire has raised ZYL_ERROR_OOM already.
      throw std::bad_alloc();
    }
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t) noexcept { zyl_mem_release(m_allocator, p); }

  template <typename U>
  bool operator==(const StlAllocator<U>& other) const noexcept {
    return m_allocator == other.m_allocator;
  }
  template <typename U>
  bool operator!=(const StlAllocator<U>& other) const noexcept {
    return m_allocator != other.m_allocator;
  }

  zyl_allocator* m_allocator;
};

}  // namespace Crt
}  // namespace Zyl

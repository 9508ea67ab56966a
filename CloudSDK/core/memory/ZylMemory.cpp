#include "core/memory/ZylMemory.h"

#include <cstdlib>

#include "zyl/common/allocator.h"

namespace Zyl {
namespace Utils {
namespace Memory {

void InitializeZYLMemorySystem(MemorySystemInterface&) {}
void ShutdownZYLMemorySystem() {}
MemorySystemInterface* GetMemorySystem() { return nullptr; }

}  // namespace Memory
}  // namespace Utils

void* Malloc(const char* allocationTag, size_t allocationSize) {
  (void)allocationTag;
  return std::malloc(allocationSize);
}

void Free(void* memoryPtr) {
  if (memoryPtr == nullptr) return;
  std::free(memoryPtr);
}

namespace {

void* MemAcquire(zyl_allocator*, size_t size) { return Malloc("MemAcquire", size); }
void MemRelease(zyl_allocator*, void* ptr) { Free(ptr); }

}  // namespace

zyl_allocator* get_zyl_allocator() {
  static zyl_allocator wrapper{&MemAcquire, &MemRelease, nullptr, nullptr, nullptr};
  return &wrapper;
}

}  // namespace Zyl

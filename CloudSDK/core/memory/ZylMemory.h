// Every SDK heap object goes through Malloc and Free, tagged by the site that
// allocates it. No custom memory system is ever active here, so both are the
// C library's malloc and free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

struct zyl_allocator;

namespace Zyl {
namespace Utils {
namespace Memory {

class MemorySystemInterface {
 public:
  virtual ~MemorySystemInterface() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
  virtual void* Allocate(uint32_t blockSize, uint32_t alignment, const char* allocationTag) = 0;
  virtual void Release(void* memoryPtr) = 0;
};

// Installing a memory system has no effect; GetMemorySystem is always null.
void InitializeZYLMemorySystem(MemorySystemInterface& memorySystem);
void ShutdownZYLMemorySystem();
MemorySystemInterface* GetMemorySystem();

}  // namespace Memory
}  // namespace Utils

// At least allocationSize bytes, or null when the allocation fails.
void* Malloc(const char* allocationTag, size_t allocationSize);
// Null is ignored.
void Free(void* memoryPtr);

// Null (and no constructor run) when Malloc fails. A constructor that throws
// leaves nothing allocated behind.
template <typename T, typename... ArgTypes>
T* NewObject(const char* allocationTag, ArgTypes&&... args) {
  void* raw = Malloc(allocationTag, sizeof(T));
  if (raw == nullptr) return nullptr;
  try {
    return new (raw) T(std::forward<ArgTypes>(args)...);
  } catch (...) {
    Free(raw);
    throw;
  }
}

// Frees the block of the complete object, so a polymorphic object may be
// deleted through a pointer to any of its bases.
template <typename T>
void Delete(T* pointerToT) {
  if (pointerToT == nullptr) return;
  void* block;
  if constexpr (std::is_polymorphic<T>::value) {
    block = const_cast<void*>(dynamic_cast<const volatile void*>(pointerToT));
  } else {
    block = const_cast<void*>(static_cast<const volatile void*>(pointerToT));
  }
  pointerToT->~T();
  Free(block);
}

template <typename T>
struct Deleter {
  Deleter() = default;
  template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  Deleter(const Deleter<U>&) {}
  void operator()(T* pointerToT) const { Delete(pointerToT); }
};

template <typename T>
using UniquePtr = std::unique_ptr<T, Deleter<T>>;

namespace Detail {
// Element types with a destructor carry their count in a header in front of
// the elements; the header keeps the elements aligned.
template <typename T>
constexpr size_t ArrayHeaderSize() {
  return alignof(T) > sizeof(uint32_t) ? alignof(T) : sizeof(uint32_t);
}

// Default-constructs the elements in index order. When a constructor throws,
// the elements already made are destroyed (last first) and the block is
// freed before the exception goes on, so nothing is left behind.
template <typename T>
void ConstructElements(T* first, size_t amount, void* block) {
  size_t built = 0;
  try {
    for (; built < amount; ++built) new (first + built) T();
  } catch (...) {
    while (built > 0) first[--built].~T();
    Free(block);
    throw;
  }
}
}  // namespace Detail

// Null for a count of 0 or when the allocation fails. Class elements are
// default-constructed in index order; plain ones are left uninitialised. An
// element constructor that throws leaves nothing allocated behind.
template <typename T>
T* NewArray(size_t amount, const char* allocationTag) {
  if (amount == 0) return nullptr;
  if (amount > SIZE_MAX / sizeof(T)) return nullptr;
  if constexpr (std::is_trivially_destructible<T>::value) {
    void* raw = Malloc(allocationTag, amount * sizeof(T));
    if (raw == nullptr) return nullptr;
    T* first = static_cast<T*>(raw);
    if constexpr (!std::is_trivially_default_constructible<T>::value) {
      Detail::ConstructElements(first, amount, raw);
    }
    return first;
  } else {
    constexpr size_t header = Detail::ArrayHeaderSize<T>();
    if (amount > UINT32_MAX || amount * sizeof(T) > SIZE_MAX - header) return nullptr;
    char* raw = static_cast<char*>(Malloc(allocationTag, header + amount * sizeof(T)));
    if (raw == nullptr) return nullptr;
    *reinterpret_cast<uint32_t*>(raw) = static_cast<uint32_t>(amount);
    T* first = reinterpret_cast<T*>(raw + header);
    Detail::ConstructElements(first, amount, raw);
    return first;
  }
}

// Destroys the elements from the last to the first and frees the block.
template <typename T>
void DeleteArray(T* pointerToTArray) {
  if (pointerToTArray == nullptr) return;
  if constexpr (std::is_trivially_destructible<T>::value) {
    Free(const_cast<typename std::remove_cv<T>::type*>(pointerToTArray));
  } else {
    constexpr size_t header = Detail::ArrayHeaderSize<T>();
    char* raw = reinterpret_cast<char*>(const_cast<typename std::remove_cv<T>::type*>(pointerToTArray)) - header;
    uint32_t amount = *reinterpret_cast<uint32_t*>(raw);
    for (uint32_t i = amount; i > 0; --i) pointerToTArray[i - 1].~T();
    Free(raw);
  }
}

// The runtime allocator whose operations call Malloc and Free; the same record
// on every call.
zyl_allocator* get_zyl_allocator();

}  // namespace Zyl

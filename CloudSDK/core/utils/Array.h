// Owning fixed-length array; storage from the SDK memory system under the tag
// "Zyl::Array". Data is null exactly when the length is 0.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/memory/ZylMemory.h"

namespace Zyl {
namespace Utils {

static const char* const ARRAY_ALLOCATION_TAG = "Zyl::Array";

template <typename T>
class Array {
 public:
  explicit Array(uint32_t arraySize = 0) { Allocate(arraySize); }

  // Empty when arrayToCopy is null or arraySize is 0.
  Array(const T* arrayToCopy, uint32_t arraySize) {
    if (arrayToCopy != nullptr && arraySize > 0) {
      Allocate(arraySize);
      CopyFrom(arrayToCopy);
    }
  }

  Array(const Array& other) {
    if (other.m_length > 0) {
      Allocate(other.m_length);
      CopyFrom(other.m_data);
    }
  }

  Array(Array&& other) noexcept : m_length(other.m_length), m_data(other.m_data) {
    other.m_length = 0;
    other.m_data = nullptr;
  }

  Array& operator=(const Array& other) {
    if (this != &other) {
      Array copy(other);
      Swap(copy);
    }
    return *this;
  }

  Array& operator=(Array&& other) noexcept {
    if (this != &other) {
      Release();
      m_length = other.m_length;
      m_data = other.m_data;
      other.m_length = 0;
      other.m_data = nullptr;
    }
    return *this;
  }

  virtual ~Array() { Release(); }

  uint32_t GetSize() const { return m_length; }
  T* GetData() const { return m_data; }
  T& operator[](uint32_t index) const { return m_data[index]; }

 protected:
  void Swap(Array& other) noexcept {
    std::swap(m_length, other.m_length);
    std::swap(m_data, other.m_data);
  }

 private:
  void Allocate(uint32_t arraySize) {
    m_data = arraySize > 0 ? NewArray<T>(arraySize, ARRAY_ALLOCATION_TAG) : nullptr;
    // A failed allocation leaves an empty array rather than a length without storage.
    m_length = m_data != nullptr ? arraySize : 0;
  }

  // Runs only in constructors: an element copy that throws releases the
  // storage, since no destructor runs for an array that was never made.
  void CopyFrom(const T* source) {
    if (m_data == nullptr) return;
    if constexpr (std::is_trivially_copyable<T>::value) {
      std::memmove(m_data, source, sizeof(T) * m_length);
    } else {
      try {
        for (uint32_t i = 0; i < m_length; ++i) m_data[i] = source[i];
      } catch (...) {
        Release();
        throw;
      }
    }
  }

  void Release() {
    DeleteArray<T>(m_data);
    m_data = nullptr;
    m_length = 0;
  }

  uint32_t m_length = 0;
  T* m_data = nullptr;
};

typedef Array<unsigned char> ByteBuffer;

}  // namespace Utils
}  // namespace Zyl

// A byte buffer that wipes its bytes before its storage is released.
#pragma once

#include <cstdint>

#include "core/utils/Array.h"

namespace Zyl {
namespace Utils {

class CryptoBuffer : public Array<unsigned char> {
 public:
  explicit CryptoBuffer(uint32_t arraySize = 0) : Array(arraySize) {}
  CryptoBuffer(const unsigned char* arrayToCopy, uint32_t arraySize) : Array(arrayToCopy, arraySize) {}
  CryptoBuffer(const Array<unsigned char>& other) : Array(other) {}
  CryptoBuffer(Array<unsigned char>&& other) : Array(std::move(other)) {}
  CryptoBuffer(const CryptoBuffer& other) : Array(other) {}
  CryptoBuffer(CryptoBuffer&& other) noexcept : Array(std::move(other)) {}
  CryptoBuffer& operator=(const CryptoBuffer& other);
  CryptoBuffer& operator=(CryptoBuffer&& other) noexcept;
  ~CryptoBuffer() override;

  // Overwrites every byte with zero; the length stays.
  void Zero();
  // XORs the other's bytes into this one over the shorter length.
  CryptoBuffer& operator^(const CryptoBuffer& other);
  // Pieces of sliceLength bytes, the last one holding the rest. Empty for an
  // empty buffer or a slice length of 0.
  Array<CryptoBuffer> Slice(uint32_t sliceLength) const;
};

}  // namespace Utils
}  // namespace Zyl

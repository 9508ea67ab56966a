#include "core/crypto/CryptoBuffer.h"

#include "core/platform/FileSystem.h"

namespace Zyl {
namespace Utils {

CryptoBuffer& CryptoBuffer::operator=(const CryptoBuffer& other) {
  if (this != &other) {
    CryptoBuffer copy(other);
    Zero();
    Swap(copy);
  }
  return *this;
}

CryptoBuffer& CryptoBuffer::operator=(CryptoBuffer&& other) noexcept {
  if (this != &other) {
    Zero();
    Array::operator=(std::move(other));
  }
  return *this;
}

CryptoBuffer::~CryptoBuffer() { Zero(); }

void CryptoBuffer::Zero() {
  if (GetData() != nullptr) Security::SecureMemClear(GetData(), GetSize());
}

CryptoBuffer& CryptoBuffer::operator^(const CryptoBuffer& other) {
  const uint32_t n = GetSize() < other.GetSize() ? GetSize() : other.GetSize();
  for (uint32_t i = 0; i < n; ++i) (*this)[i] ^= other[i];
  return *this;
}

Array<CryptoBuffer> CryptoBuffer::Slice(uint32_t sliceLength) const {
  if (GetSize() == 0 || sliceLength == 0) return Array<CryptoBuffer>();
  const uint32_t count = GetSize() / sliceLength + (GetSize() % sliceLength != 0 ? 1 : 0);
  Array<CryptoBuffer> slices(count);
  for (uint32_t i = 0; i < slices.GetSize(); ++i) {
    const uint32_t start = i * sliceLength;
    const uint32_t left = GetSize() - start;
    slices[i] = CryptoBuffer(GetData() + start, left < sliceLength ? left : sliceLength);
  }
  return slices;
}

}  // namespace Utils
}  // namespace Zyl

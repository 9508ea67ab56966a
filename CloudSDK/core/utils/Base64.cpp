#include "core/utils/Base64.h"

#include <cstring>

namespace Zyl {
namespace Utils {
namespace Base64 {

namespace {
const char STANDARD_TABLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const unsigned char PAD_MARK = 255;
}  // namespace

Base64::Base64(const char* encodingTable) {
  if (encodingTable == nullptr || std::strlen(encodingTable) != 64) encodingTable = STANDARD_TABLE;
  std::memcpy(m_mimeBase64EncodingTable, encodingTable, 64);
  std::memset(m_mimeBase64DecodingTable, 0, sizeof(m_mimeBase64DecodingTable));
  for (unsigned i = 0; i < 64; ++i) {
    m_mimeBase64DecodingTable[static_cast<unsigned char>(m_mimeBase64EncodingTable[i])] =
        static_cast<unsigned char>(i);
  }
  m_mimeBase64DecodingTable[static_cast<unsigned char>('=')] = PAD_MARK;
}

std::string Base64::Encode(const Array<unsigned char>& buffer) const {
  const size_t n = buffer.GetSize();
  std::string out;
  out.reserve(CalculateBase64EncodedLength(buffer));
  const unsigned char* data = buffer.GetData();
  for (size_t i = 0; i < n; i += 3) {
    uint32_t block = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < n) block |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < n) block |= data[i + 2];
    out.push_back(m_mimeBase64EncodingTable[(block >> 18) & 0x3F]);
    out.push_back(m_mimeBase64EncodingTable[(block >> 12) & 0x3F]);
    out.push_back(m_mimeBase64EncodingTable[(block >> 6) & 0x3F]);
    out.push_back(m_mimeBase64EncodingTable[block & 0x3F]);
  }
  if (n % 3 == 2) {
    out[out.size() - 1] = '=';
  } else if (n % 3 == 1) {
    out[out.size() - 1] = '=';
    out[out.size() - 2] = '=';
  }
  return out;
}

Array<unsigned char> Base64::Decode(const std::string& str) const {
  const size_t decodedLength = CalculateBase64DecodedLength(str);
  Array<unsigned char> out(static_cast<uint32_t>(decodedLength));
  if (out.GetSize() == 0) return out;
  unsigned char* dst = out.GetData();
  std::memset(dst, 0, out.GetSize());
  auto value = [this](char c) -> unsigned {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 ? 0u : m_mimeBase64DecodingTable[u];
  };
  // Every write is checked against the result's size: a padding mark in the
  // middle of the text would otherwise write past a result sized for it.
  const size_t size = out.GetSize();
  const size_t groups = str.size() / 4;
  for (size_t g = 0; g < groups; ++g) {
    // A padding mark in the first two places goes in with its table value
    // (255), like any character: only the third and fourth end the group.
    const unsigned a = value(str[4 * g]), b = value(str[4 * g + 1]);
    const unsigned c = value(str[4 * g + 2]), d = value(str[4 * g + 3]);
    const size_t at = 3 * g;
    if (at < size) dst[at] = static_cast<unsigned char>((a << 2) | (b >> 4));
    if (c == PAD_MARK) continue;
    if (at + 1 < size) dst[at + 1] = static_cast<unsigned char>((b << 4) | (c >> 2));
    if (d == PAD_MARK) continue;
    if (at + 2 < size) dst[at + 2] = static_cast<unsigned char>((c << 6) | d);
  }
  return out;
}

size_t Base64::CalculateBase64EncodedLength(const Array<unsigned char>& buffer) {
  return 4 * ((static_cast<size_t>(buffer.GetSize()) + 2) / 3);
}

size_t Base64::CalculateBase64DecodedLength(const std::string& b64input) {
  const size_t len = b64input.size();
  if (len < 2) return 0;
  size_t padding = 0;
  if (b64input[len - 1] == '=' && b64input[len - 2] == '=') {
    padding = 2;
  } else if (b64input[len - 1] == '=') {
    padding = 1;
  }
  const size_t full = (3 * len) / 4;
  return full > padding ? full - padding : 0;
}

}  // namespace Base64
}  // namespace Utils
}  // namespace Zyl

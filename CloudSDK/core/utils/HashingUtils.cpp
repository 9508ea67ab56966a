#include "core/utils/HashingUtils.h"

#include <iostream>
#include <list>

#include "core/crypto/Factories.h"
#include "core/utils/Base64.h"

namespace Zyl {
namespace Utils {

using Crypto::HashResult;

namespace {
const Base64::Base64 s_base64;
const size_t TREE_HASH_ONE_MB = 1024 * 1024;
const char HEX_CHARS[] = "0123456789abcdef";

ByteBuffer ResultBytes(HashResult&& result) { return result.TakeResult(); }

ByteBuffer Concat(const ByteBuffer& first, const ByteBuffer& second) {
  ByteBuffer both(first.GetSize() + second.GetSize());
  if (first.GetSize() > 0) std::memcpy(both.GetData(), first.GetData(), first.GetSize());
  if (second.GetSize() > 0) std::memcpy(both.GetData() + first.GetSize(), second.GetData(), second.GetSize());
  return both;
}

std::string AsText(const ByteBuffer& bytes) {
  return bytes.GetSize() > 0 ? std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize())
                             : std::string();
}

// Pairs left to right at every level; an odd hash rises unchanged.
ByteBuffer TreeHashFinalCompute(std::list<ByteBuffer>& input) {
  Crypto::Sha256 hash;
  while (input.size() > 1) {
    auto it = input.begin();
    while (it != input.end()) {
      auto next = std::next(it);
      if (next == input.end()) break;
      *it = ResultBytes(hash.Calculate(AsText(Concat(*it, *next))));
      it = input.erase(next);
    }
  }
  return input.empty() ? ByteBuffer() : std::move(input.front());
}
}  // namespace

std::string HashingUtils::Base64Encode(const ByteBuffer& byteBuffer) { return s_base64.Encode(byteBuffer); }
ByteBuffer HashingUtils::Base64Decode(const std::string& str) { return s_base64.Decode(str); }

std::string HashingUtils::HexEncode(const ByteBuffer& byteBuffer) {
  std::string hex;
  hex.reserve(2 * static_cast<size_t>(byteBuffer.GetSize()));
  for (uint32_t i = 0; i < byteBuffer.GetSize(); ++i) {
    hex.push_back(HEX_CHARS[byteBuffer[i] >> 4]);
    hex.push_back(HEX_CHARS[byteBuffer[i] & 0x0F]);
  }
  return hex;
}

ByteBuffer HashingUtils::HexDecode(const std::string& str) {
  if (str.size() < 2 || str.size() % 2 != 0) return ByteBuffer();
  size_t start = 0;
  if (str[0] == '0' && (str[1] == 'x' || str[1] == 'X')) start = 2;
  ByteBuffer out(static_cast<uint32_t>((str.size() - start) / 2));
  // Bytes are classified as unsigned ASCII: a high byte is never a letter.
  auto digit = [](char ch) -> int {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return (c & ~0x20) - 55;
    return static_cast<int>(c) - 48;
  };
  for (uint32_t i = 0; i < out.GetSize(); ++i) {
    const int high = digit(str[start + 2 * i]);
    const int low = digit(str[start + 2 * i + 1]);
    out[i] = static_cast<unsigned char>((static_cast<unsigned>(high) << 4) + static_cast<unsigned>(low));
  }
  return out;
}

ByteBuffer HashingUtils::CalculateSHA256HMAC(const ByteBuffer& toSign, const ByteBuffer& secret) {
  Crypto::Sha256HMAC hmac;
  return ResultBytes(hmac.Calculate(toSign, secret));
}
ByteBuffer HashingUtils::CalculateSHA256(const std::string& str) {
  Crypto::Sha256 hash;
  return ResultBytes(hash.Calculate(str));
}
ByteBuffer HashingUtils::CalculateSHA256(std::iostream& stream) {
  Crypto::Sha256 hash;
  return ResultBytes(hash.Calculate(stream));
}
ByteBuffer HashingUtils::CalculateSHA1(const std::string& str) {
  Crypto::Sha1 hash;
  return ResultBytes(hash.Calculate(str));
}
ByteBuffer HashingUtils::CalculateSHA1(std::iostream& stream) {
  Crypto::Sha1 hash;
  return ResultBytes(hash.Calculate(stream));
}
ByteBuffer HashingUtils::CalculateMD5(const std::string& str) {
  Crypto::MD5 hash;
  return ResultBytes(hash.Calculate(str));
}
ByteBuffer HashingUtils::CalculateMD5(std::iostream& stream) {
  Crypto::MD5 hash;
  return ResultBytes(hash.Calculate(stream));
}

ByteBuffer HashingUtils::CalculateSHA256TreeHash(const std::string& str) {
  if (str.empty()) return CalculateSHA256(str);
  std::list<ByteBuffer> input;
  for (size_t pos = 0; pos < str.size(); pos += TREE_HASH_ONE_MB) {
    input.push_back(CalculateSHA256(str.substr(pos, TREE_HASH_ONE_MB)));
  }
  return TreeHashFinalCompute(input);
}

ByteBuffer HashingUtils::CalculateSHA256TreeHash(std::iostream& stream) {
  std::streampos currentPos = stream.tellg();
  if (currentPos == std::streampos(-1)) {
    currentPos = 0;
    stream.clear();
  }
  stream.seekg(0, std::ios_base::beg);
  std::list<ByteBuffer> input;
  std::string chunk(TREE_HASH_ONE_MB, '\0');
  while (stream.good()) {
    stream.read(&chunk[0], static_cast<std::streamsize>(chunk.size()));
    const std::streamsize bytesRead = stream.gcount();
    if (bytesRead > 0) input.push_back(CalculateSHA256(chunk.substr(0, static_cast<size_t>(bytesRead))));
  }
  stream.clear();
  stream.seekg(currentPos, std::ios_base::beg);
  if (input.empty()) return CalculateSHA256("");
  return TreeHashFinalCompute(input);
}

int HashingUtils::HashString(const char* strToHash) {
  if (strToHash == nullptr) return 0;
  uint32_t hash = 0;
  for (const char* p = strToHash; *p != '\0'; ++p) {
    hash = 31 * hash + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  }
  return static_cast<int>(static_cast<int32_t>(hash));
}

}  // namespace Utils
}  // namespace Zyl

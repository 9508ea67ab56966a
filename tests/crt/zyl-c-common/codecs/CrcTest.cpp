// CRC-32 against Python's zlib.crc32 over random data fed in random pieces;
// the check values of both CRCs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "PeerTools.h"
#include "zyl/checksums/crc.h"

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Crc, CheckValuesAndRunningValues) {
  const std::string check = "123456789";
  EXPECT_EQ(0xCBF43926u, zyl_checksums_crc32(Bytes(check), 9, 0));
  EXPECT_EQ(0xE3069283u, zyl_checksums_crc32c(Bytes(check), 9, 0));
  EXPECT_EQ(0xCBF43926u, zyl_checksums_crc32(Bytes(check) + 4, 5, zyl_checksums_crc32(Bytes(check), 4, 0)));
  EXPECT_EQ(0xE3069283u, zyl_checksums_crc32c(Bytes(check) + 4, 5, zyl_checksums_crc32c(Bytes(check), 4, 0)));
  EXPECT_EQ(0x1234u, zyl_checksums_crc32(Bytes(check), 0, 0x1234u));
  EXPECT_EQ(0x1234u, zyl_checksums_crc32c(Bytes(check), -5, 0x1234u));
  EXPECT_EQ(zyl_checksums_crc32_sw(Bytes(check), 9, 0), zyl_checksums_crc32_hw(Bytes(check), 9, 0));
  EXPECT_EQ(zyl_checksums_crc32c_sw(Bytes(check), 9, 0), zyl_checksums_crc32c_hw(Bytes(check), 9, 0));
}

// Every length class (bytes, 4, 8, 16-byte steps), misaligned starts and
// random splits give Python's value.
TEST(Crc, Crc32EqualsZlibWhateverTheSplit) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (size_t n : {255u, 256u, 1000u, 4099u}) lengths.push_back(n);
  std::vector<std::string> inputs = crt_peer::RandomInputs(lengths, 5);
  std::vector<std::string> expected = crt_peer::PythonPerLine("import zlib\nemit(zlib.crc32(data))", inputs);
  ASSERT_EQ(inputs.size(), expected.size());
  std::mt19937 rng(9);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& in = inputs[i];
    uint32_t want = static_cast<uint32_t>(std::stoul(expected[i]));
    EXPECT_EQ(want, zyl_checksums_crc32(Bytes(in), static_cast<int>(in.size()), 0)) << in.size();
    // A copy one byte off the original alignment.
    std::string shifted = " " + in;
    EXPECT_EQ(want, zyl_checksums_crc32(Bytes(shifted) + 1, static_cast<int>(in.size()), 0));
    for (int split = 0; split < 4; ++split) {
      uint32_t crc = 0;
      size_t pos = 0;
      while (pos < in.size()) {
        size_t piece = std::min(in.size() - pos, static_cast<size_t>(rng() % 40));
        crc = zyl_checksums_crc32(Bytes(in) + pos, static_cast<int>(piece), crc);
        pos += piece;
      }
      EXPECT_EQ(want, crc) << in.size();
    }
  }
}

TEST(Crc, Crc32cDoesNotDependOnTheSplit) {
  std::string in = crt_peer::RandomInputs({3001}, 2)[0];
  uint32_t whole = zyl_checksums_crc32c(Bytes(in), static_cast<int>(in.size()), 0);
  std::mt19937 rng(4);
  for (int split = 0; split < 10; ++split) {
    uint32_t crc = 0;
    size_t pos = 0;
    while (pos < in.size()) {
      size_t piece = std::min(in.size() - pos, static_cast<size_t>(rng() % 70));
      crc = zyl_checksums_crc32c(Bytes(in) + pos, static_cast<int>(piece), crc);
      pos += piece;
    }
    EXPECT_EQ(whole, crc);
  }
}

}  // namespace

// CRC-32 against Python's zlib.crc32 and CRC-32C against the published
// iSCSI vectors and a bit-at-a-time reference run by Python, over random data
// fed in random pieces; every entry point (the dispatch, software, hardware)
// against the same reference.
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
}

typedef uint32_t (*CrcFn)(const uint8_t*, int, uint32_t);

struct Entry {
  const char* name;
  CrcFn fn;
};

const Entry kCrc32Entries[] = {{"crc32", zyl_checksums_crc32},
                               {"crc32_sw", zyl_checksums_crc32_sw},
                               {"crc32_hw", zyl_checksums_crc32_hw}};
const Entry kCrc32cEntries[] = {{"crc32c", zyl_checksums_crc32c},
                                {"crc32c_sw", zyl_checksums_crc32c_sw},
                                {"crc32c_hw", zyl_checksums_crc32c_hw}};

// The reference value of every input, whole, one byte off its alignment and
// in random pieces, through each entry point.
void ExpectEveryEntryGives(const Entry (&entries)[3], const std::vector<std::string>& inputs,
                           const std::vector<std::string>& expected) {
  ASSERT_EQ(inputs.size(), expected.size());
  for (const Entry& e : entries) {
    std::mt19937 rng(9);
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string& in = inputs[i];
      const uint32_t want = static_cast<uint32_t>(std::stoul(expected[i]));
      EXPECT_EQ(want, e.fn(Bytes(in), static_cast<int>(in.size()), 0)) << e.name << " " << in.size();
      const std::string shifted = " " + in;
      EXPECT_EQ(want, e.fn(Bytes(shifted) + 1, static_cast<int>(in.size()), 0)) << e.name;
      for (int split = 0; split < 4; ++split) {
        uint32_t crc = 0;
        size_t pos = 0;
        while (pos < in.size()) {
          size_t piece = std::min(in.size() - pos, static_cast<size_t>(rng() % 40));
          crc = e.fn(Bytes(in) + pos, static_cast<int>(piece), crc);
          pos += piece;
        }
        EXPECT_EQ(want, crc) << e.name << " " << in.size();
      }
    }
  }
}

std::vector<std::string> Inputs() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (size_t n : {255u, 256u, 1000u, 4099u}) lengths.push_back(n);
  return crt_peer::RandomInputs(lengths, 5);
}

// The CRC-32C vectors of RFC 3720 (B.4), 32 bytes each.
TEST(Crc, Crc32cPublishedVectors) {
  std::string ascending, descending;
  for (int i = 0; i < 32; ++i) {
    ascending.push_back(static_cast<char>(i));
    descending.push_back(static_cast<char>(31 - i));
  }
  const struct {
    std::string data;
    uint32_t crc;
  } vectors[] = {{std::string(32, '\0'), 0x8A9136AAu},
                 {std::string(32, '\xFF'), 0x62A8AB43u},
                 {ascending, 0x46DD794Eu},
                 {descending, 0x113FDB5Cu}};
  for (const Entry& e : kCrc32cEntries) {
    for (const auto& v : vectors) {
      EXPECT_EQ(v.crc, e.fn(Bytes(v.data), 32, 0)) << e.name << " " << std::hex << v.crc;
    }
  }
}

// Every length class (bytes, 4, 8, 16-byte steps), misaligned starts and
// random splits give Python's value.
TEST(Crc, Crc32EqualsZlibWhateverTheSplit) {
  const std::vector<std::string> inputs = Inputs();
  ExpectEveryEntryGives(kCrc32Entries, inputs,
                        crt_peer::PythonPerLine("import zlib\nemit(zlib.crc32(data))", inputs));
}

// The same against CRC-32C computed one bit at a time from its polynomial.
TEST(Crc, Crc32cEqualsBitwiseReferenceWhateverTheSplit) {
  const std::vector<std::string> inputs = Inputs();
  const char* reference =
      "c = 0xFFFFFFFF\n"
      "for b in data:\n"
      "    c ^= b\n"
      "    for _ in range(8):\n"
      "        c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1\n"
      "emit(c ^ 0xFFFFFFFF)";
  ExpectEveryEntryGives(kCrc32cEntries, inputs, crt_peer::PythonPerLine(reference, inputs));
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

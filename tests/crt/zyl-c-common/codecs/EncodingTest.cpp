// Hex and Base64: the fixed cases, Python's base64 as the reference on both
// Base64 paths, and the scalar and AVX2 paths agreeing on every input.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "PeerTools.h"
#include "zyl/common/common_library.h"
#include "zyl/common/encoding.h"
#include "zyl/common/error.h"

namespace {

// Forces the AVX2 decision for the duration of a scope.
class Avx2Setting {
 public:
  // The library remembers its AVX2 decision, so the variable takes effect only once that decision
  // is reset. The order matters: set first, then reset.
  explicit Avx2Setting(bool on) {
    setenv("ZYL_COMMON_AVX2", on ? "1" : "0", 1);
    zyl_common_private_reset_avx2_decision();
  }
  // Removes the override and resets again, so that later code decides afresh and not by this
  // scope's choice.
  ~Avx2Setting() {
    unsetenv("ZYL_COMMON_AVX2");
    zyl_common_private_reset_avx2_decision();
  }
};

bool CpuHasAvx2() { return zyl_cpu_has_feature(ZYL_CPU_FEATURE_AVX2); }

// The cursor refers to the string's own bytes, so the string must stay alive and unchanged while
// the cursor is in use.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }

// Encodes into a fresh buffer; the text without the NUL.
std::string Base64Encode(const std::string& in) {
  // The computed length includes the terminating NUL, but buf.len after encoding does not: "abc"
  // needs 5 bytes and leaves len at 4, with the NUL at index 4.
  size_t len = 0;
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_base64_compute_encoded_len(in.size(), &len));
  zyl_byte_buf buf;
  zyl_byte_buf_init(&buf, zyl_default_allocator(), len);
  zyl_byte_cursor c = Cur(in);
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_base64_encode(&c, &buf));
  EXPECT_EQ(0, buf.buffer[buf.len]);
  std::string out(reinterpret_cast<char*>(buf.buffer), buf.len);
  zyl_byte_buf_clean_up(&buf);
  return out;
}

// Decodes; returns false with the error in *error on failure.
bool Base64Decode(const std::string& in, std::string* out, int* error = nullptr) {
  // A bad text can be refused by the length computation or by the decoder itself, and both report
  // through *error. On failure *out keeps its old value.
  zyl_byte_cursor c = Cur(in);
  size_t len = 0;
  if (zyl_base64_compute_decoded_len(&c, &len) != ZYL_OP_SUCCESS) {
    if (error != nullptr) *error = zyl_last_error();
    return false;
  }
  zyl_byte_buf buf;
  // The extra byte keeps the capacity above zero when the text decodes to nothing.
  zyl_byte_buf_init(&buf, zyl_default_allocator(), len + 1);
  bool ok = zyl_base64_decode(&c, &buf) == ZYL_OP_SUCCESS;
  // Read before the clean-up, so that no later library call can replace the error.
  if (!ok && error != nullptr) *error = zyl_last_error();
  if (ok) *out = std::string(reinterpret_cast<char*>(buf.buffer), buf.len);
  zyl_byte_buf_clean_up(&buf);
  return ok;
}

TEST(Hex, EncodeWritesFromTheStartWithACountedNul) {
  uint8_t storage[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  zyl_byte_buf buf = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  // A length set in advance shows that hex encoding ignores it: the result is 5, from four digits
  // and the NUL, not 3 + 5.
  buf.len = 3;
  const uint8_t bytes[] = {0x01, 0xAB};
  zyl_byte_cursor c = zyl_byte_cursor_from_array(bytes, 2);
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_hex_encode(&c, &buf));
  EXPECT_EQ(5u, buf.len);
  EXPECT_STREQ("01ab", reinterpret_cast<char*>(storage));

  // Four digits would fit in these 4 bytes, but the NUL would not.
  zyl_byte_buf small = zyl_byte_buf_from_empty_array(storage, 4);
  EXPECT_EQ(ZYL_OP_ERR, zyl_hex_encode(&c, &small));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());

  size_t len = 0;
  // Doubling SIZE_MAX / 2 + 1 exceeds size_t by one. In the decoding direction, rounding SIZE_MAX
  // up to a whole pair of digits overflows too.
  EXPECT_EQ(ZYL_OP_ERR, zyl_hex_compute_encoded_len(SIZE_MAX / 2 + 1, &len));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  EXPECT_EQ(ZYL_OP_ERR, zyl_hex_compute_decoded_len(SIZE_MAX, &len));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
}

TEST(Hex, AppendDynamicGrowsAndAddsNoNul) {
  zyl_byte_buf buf;
  // The capacity of 2 is used up by "ab", so the six digits fit only if the buffer grows.
  zyl_byte_buf_init(&buf, zyl_default_allocator(), 2);
  zyl_byte_buf_write(&buf, reinterpret_cast<const uint8_t*>("ab"), 2);
  // The explicit length is needed because the first byte is a NUL, which would otherwise end the
  // string at once.
  std::string bytes("\x00\xff\x10", 3);
  zyl_byte_cursor c = Cur(bytes);
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_hex_encode_append_dynamic(&c, &buf));
  EXPECT_EQ("ab00ff10", std::string(reinterpret_cast<char*>(buf.buffer), buf.len));
  zyl_byte_buf_clean_up(&buf);
}

// With an odd number of digits the first stands alone: "abc" is read as 0a bc. Both letter cases
// are accepted, while a space counts as an invalid digit.
TEST(Hex, DecodeCases) {
  struct Case {
    const char* in;
    bool ok;
    std::string out;
  } cases[] = {
      {"abc", true, std::string("\x0a\xbc", 2)},
      {"ABcd", true, std::string("\xab\xcd", 2)},
      {"0", true, std::string("\x00", 1)},
      {"", true, ""},
      {"0g", false, ""},
      {"g", false, ""},
      {"12 4", false, ""},
  };
  for (const Case& k : cases) {
    std::string in = k.in;
    uint8_t storage[8] = {0};
    zyl_byte_buf buf = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
    // A stale length, to show that decoding starts at the beginning and sets the length itself.
    buf.len = 5;
    zyl_byte_cursor c = Cur(in);
    int rc = zyl_hex_decode(&c, &buf);
    if (k.ok) {
      ASSERT_EQ(ZYL_OP_SUCCESS, rc) << in;
      EXPECT_EQ(k.out, std::string(reinterpret_cast<char*>(storage), buf.len)) << in;
    } else {
      EXPECT_EQ(ZYL_OP_ERR, rc) << in;
      EXPECT_EQ(ZYL_ERROR_INVALID_HEX_STR, zyl_last_error()) << in;
    }
  }
  std::string four = "abcd";
  zyl_byte_cursor c = Cur(four);
  uint8_t one[1];
  zyl_byte_buf small = zyl_byte_buf_from_empty_array(one, 1);
  EXPECT_EQ(ZYL_OP_ERR, zyl_hex_decode(&c, &small));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
}

TEST(Base64, FixedCasesOnBothPaths) {
  for (bool avx2 : {false, true}) {
    if (avx2 && !CpuHasAvx2()) continue;
    Avx2Setting setting(avx2);
    EXPECT_EQ("YWJj", Base64Encode("abc"));
    EXPECT_EQ("YQ==", Base64Encode("a"));
    EXPECT_EQ("YWI=", Base64Encode("ab"));
    EXPECT_EQ("", Base64Encode(""));
    std::string out;
    EXPECT_TRUE(Base64Decode("YQ==", &out));
    EXPECT_EQ("a", out);
    // The scalar rule ignores bits past the last byte: both paths take "AB==".
    EXPECT_TRUE(Base64Decode("AB==", &out));
    // A is 0 and B is 1, so the twelve bits are 000000 000001. The first eight make the zero byte
    // and the remaining 0001 is dropped.
    EXPECT_EQ(std::string("\x00", 1), out);
    // The short texts cover a wrong length, misplaced padding and a foreign character. The last
    // two are longer than a 32-byte AVX2 register, so a bad byte also meets the vector path.
    for (const char* bad : {"YQ", "Y===", "Y=Q=", "YQ==YQ==", "Y!==", "====",
                            "YWJjYWJjYWJjYWJjYWJjYWJjYWJjYWJjYWJj=WJj", "YWJjYWJjYWJjYWJjYWJjYWJjYWJjYWJ\x80YWJj"}) {
      int error = 0;
      EXPECT_FALSE(Base64Decode(bad, &out, &error)) << bad;
      EXPECT_EQ(ZYL_ERROR_INVALID_BASE64_STR, error) << bad;
    }
  }
}

TEST(Base64, EncodeAppendsDecodeOverwrites) {
  uint8_t storage[16] = {0};
  zyl_byte_buf buf = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  zyl_byte_buf_write(&buf, reinterpret_cast<const uint8_t*>("xy"), 2);
  std::string abc = "abc";
  zyl_byte_cursor c = Cur(abc);
  // Base64 encoding appends, unlike hex encoding: "xy" stays in front and the length becomes 6.
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_base64_encode(&c, &buf));
  EXPECT_EQ("xyYWJj", std::string(reinterpret_cast<char*>(storage), buf.len));

  // Four bytes are free after the first two, enough for "YWJj" but not for its NUL.
  zyl_byte_buf tight = zyl_byte_buf_from_empty_array(storage, 6);
  tight.len = 2;
  EXPECT_EQ(ZYL_OP_ERR, zyl_base64_encode(&c, &tight));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());

  std::string text = "YWJj";
  zyl_byte_cursor d = Cur(text);
  // The buffer still holds 6 bytes here; decoding replaces them and leaves a length of 3.
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_base64_decode(&d, &buf));
  EXPECT_EQ("abc", std::string(reinterpret_cast<char*>(storage), buf.len));
}

TEST(Base64, EqualsPythonForLengthsUpTo100OnBothPaths) {
  // Lengths 0 to 100 cover every remainder modulo 3, and so every padding form, on both sides of
  // the vector block size. The random lengths add longer inputs, and the fixed seeds make each run
  // repeat them.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 100; ++n) lengths.push_back(n);
  std::mt19937 rng(7);
  for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 1000);
  std::vector<std::string> inputs = crt_peer::RandomInputs(lengths, 11);
  std::vector<std::string> expected =
      crt_peer::PythonPerLine("import base64\nemit(base64.b64encode(data).decode())", inputs);
  ASSERT_EQ(inputs.size(), expected.size());
  for (bool avx2 : {false, true}) {
    if (avx2 && !CpuHasAvx2()) continue;
    Avx2Setting setting(avx2);
    for (size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(expected[i], Base64Encode(inputs[i])) << "length " << inputs[i].size() << " avx2 " << avx2;
      std::string decoded;
      ASSERT_TRUE(Base64Decode(expected[i], &decoded)) << expected[i];
      EXPECT_EQ(inputs[i], decoded);
    }
  }
}

// Valid texts with one byte replaced by any value: both decoders give the
// same verdict and bytes.
TEST(Base64, VectorDecoderGivesTheScalarAnswerForEveryInput) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(3);
  for (int round = 0; round < 3000; ++round) {
    std::string text = Base64Encode(crt_peer::RandomInputs({rng() % 200}, rng())[0]);
    // Every fourth round keeps the valid text, so agreement is tested on successes as well as on
    // damaged input.
    if (!text.empty() && round % 4 != 0) {
      text[rng() % text.size()] = static_cast<char>(rng() & 0xFF);
    }
    std::string scalar_out;
    std::string vector_out;
    int scalar_error = 0;
    int vector_error = 0;
    bool scalar_ok;
    bool vector_ok;
    {
      // Each setting has its own block, so the first is undone before the second begins.
      // Overlapping them would let one destructor cancel the other's choice.
      Avx2Setting setting(false);
      scalar_ok = Base64Decode(text, &scalar_out, &scalar_error);
    }
    {
      Avx2Setting setting(true);
      vector_ok = Base64Decode(text, &vector_out, &vector_error);
    }
    // On failure both outputs stay empty and on success both errors stay 0, so all three
    // comparisons hold for either verdict.
    ASSERT_EQ(scalar_ok, vector_ok) << text;
    EXPECT_EQ(scalar_out, vector_out) << text;
    EXPECT_EQ(scalar_error, vector_error) << text;
  }
}

TEST(Base64, LengthRules) {
  size_t len = 0;
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_base64_compute_encoded_len(0, &len));
  // Empty input still needs room for the NUL. Four bytes make two groups of four characters, so 2
  // * 4 + 1 gives 9.
  EXPECT_EQ(1u, len);
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_base64_compute_encoded_len(4, &len));
  EXPECT_EQ(9u, len);
  EXPECT_EQ(ZYL_OP_ERR, zyl_base64_compute_encoded_len(SIZE_MAX, &len));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  std::string ab = "YWI=";
  zyl_byte_cursor c = Cur(ab);
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_base64_compute_decoded_len(&c, &len));
  // One group of four characters stands for 3 bytes, less 1 for the single '='. The one-byte
  // buffer below is therefore too small.
  EXPECT_EQ(2u, len);
  uint8_t one[1];
  zyl_byte_buf small = zyl_byte_buf_from_empty_array(one, 1);
  EXPECT_EQ(ZYL_OP_ERR, zyl_base64_decode(&c, &small));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
}

}  // namespace

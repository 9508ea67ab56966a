// Huffman coding over test coders: a fixed 5-bit code and a canonical code
// built from random symbol weights; resuming across one-byte outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "zyl/common/common_library.h"
#include "zyl/common/error.h"
#include "zyl/compression/compression.h"
#include "zyl/compression/huffman.h"

namespace {

// Codes of the symbols 'a' to 'z' only: symbol - 'a' in 5 bits.
zyl_huffman_code FiveBitEncode(uint8_t symbol, void*) {
  // Zero num_bits marks a symbol without a code; the encoder turns it into
  // ZYL_ERROR_COMPRESSION_UNKNOWN_SYMBOL, as the "aB" input below shows.
  if (symbol < 'a' || symbol > 'z') return {0, 0};
  // The pattern sits in the low bits of its word, so 'c' is the value 2 with length 5, written as
  // 00010.
  return {static_cast<uint32_t>(symbol - 'a'), 5};
}

// The next unread bit is bit 31 of the window, so shifting right by 27 leaves the first five bits.
// The return value is the number of bits used.
uint8_t FiveBitDecode(uint32_t bits, uint8_t* symbol, void*) {
  uint32_t v = bits >> 27;
  // Five bits can hold 26 to 31, which stand for no letter; returning 0 reports that no symbol was
  // found and leaves *symbol unset.
  if (v > 25) return 0;
  *symbol = static_cast<uint8_t>('a' + v);
  return 5;
}

// A canonical prefix code over all 256 symbols from random weights.
struct CanonicalCode {
  // Indexed by symbol value; each pattern is right-aligned in its num_bits low bits.
  zyl_huffman_code codes[256];

  // Merges the two lightest nodes until one tree is left, which gives the code lengths, then hands
  // out patterns by length and symbol. The tree shape matters only through the lengths.
  explicit CanonicalCode(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int> lengths(256, 0);
    typedef std::pair<uint64_t, std::vector<int>> Node;
    // std::priority_queue puts the greatest element on top, so the comparison is reversed to make
    // top() the lightest node.
    auto cmp = [](const Node& a, const Node& b) { return a.first > b.first; };
    std::priority_queue<Node, std::vector<Node>, decltype(cmp)> heap(cmp);
    // Weights run from 1 to 5000, so no symbol has weight zero and all 256 get a code. Their sum
    // is at most 1,280,000, too little for a code longer than 32 bits.
    for (int s = 0; s < 256; ++s) heap.push({1 + rng() % 5000, {s}});
    while (heap.size() > 1) {
      Node a = heap.top();
      heap.pop();
      Node b = heap.top();
      heap.pop();
      // A merge puts both subtrees under a new parent, so each symbol in them moves one level
      // deeper and its code grows by one bit.
      for (int s : a.second) ++lengths[s];
      for (int s : b.second) ++lengths[s];
      a.second.insert(a.second.end(), b.second.begin(), b.second.end());
      heap.push({a.first + b.first, a.second});
    }
    std::vector<int> order(256);
    for (int s = 0; s < 256; ++s) order[s] = s;
    // Patterns must be given out from the shortest length up; the symbol breaks ties so that the
    // order does not depend on how the sort treats equal lengths.
    std::sort(order.begin(), order.end(),
              [&](int x, int y) { return lengths[x] != lengths[y] ? lengths[x] < lengths[y] : x < y; });
    uint32_t code = 0;
    int len = lengths[order[0]];
    for (size_t i = 0; i < order.size(); ++i) {
      int s = order[i];
      // Moving to a longer length appends zero bits to the next free pattern. Lengths 1, 2, 2 give
      // 0, then 1 shifted to 10, then 11, and none is a prefix of another.
      code <<= (lengths[s] - len);
      len = lengths[s];
      codes[s] = {code, static_cast<uint8_t>(len)};
      ++code;
    }
  }

  // The coder's third field comes back as self, so it must point to a CanonicalCode that outlives
  // the coder's use.
  static zyl_huffman_code Encode(uint8_t symbol, void* self) { return static_cast<CanonicalCode*>(self)->codes[symbol]; }

  static uint8_t Decode(uint32_t bits, uint8_t* symbol, void* self) {
    const CanonicalCode* c = static_cast<CanonicalCode*>(self);
    // A linear scan is enough because the code is prefix-free: at most one entry matches the top
    // bits. Lengths are at least 1, so the shift stays below 32.
    for (int s = 0; s < 256; ++s) {
      const zyl_huffman_code& k = c->codes[s];
      if ((bits >> (32 - k.num_bits)) == k.pattern) {
        *symbol = static_cast<uint8_t>(s);
        return k.num_bits;
      }
    }
    // The merged tree is complete, so some code matches any window and this return serves as the
    // fallback of the coder contract.
    return 0;
  }
};

class Huffman : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zyl_compression_library_init(zyl_default_allocator()); }
  static void TearDownTestSuite() { zyl_compression_library_clean_up(); }
};

TEST_F(Huffman, FiveBitCodesArePaddedWithOnes) {
  zyl_huffman_symbol_coder coder = {FiveBitEncode, FiveBitDecode, nullptr};
  zyl_huffman_encoder encoder;
  zyl_huffman_encoder_init(&encoder, &coder);
  zyl_byte_cursor in = zyl_byte_cursor_from_c_str("abc");
  // Three symbols of five bits make 15 bits, rounded up to 2 bytes. The call leaves the cursor as
  // it was, so the same one is encoded next.
  EXPECT_EQ(2u, zyl_huffman_get_encoded_length(&encoder, in));
  uint8_t storage[4];
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_huffman_encode(&encoder, &in, &out));
  ASSERT_EQ(2u, out.len);
  // 00000 00001 00010 and one padding bit.
  EXPECT_EQ(0x00, storage[0]);
  // The second byte holds the last two bits of 'b' (01), the five of 'c' (00010) and the padding
  // 1: 01000101 is 0x45.
  EXPECT_EQ(0x45, storage[1]);

  zyl_byte_cursor bad = zyl_byte_cursor_from_c_str("aB");
  // Emptying the buffer leaves all four bytes free, so the failure can come from 'B' alone and not
  // from lack of space.
  out.len = 0;
  EXPECT_EQ(ZYL_OP_ERR, zyl_huffman_encode(&encoder, &bad, &out));
  EXPECT_EQ(ZYL_ERROR_COMPRESSION_UNKNOWN_SYMBOL, zyl_last_error());
  EXPECT_STREQ("Compression encountered an unknown symbol.", zyl_error_str(ZYL_ERROR_COMPRESSION_UNKNOWN_SYMBOL));
}

TEST_F(Huffman, RoundTripsAndResumesAcrossOneByteOutputs) {
  CanonicalCode code(42);
  zyl_huffman_symbol_coder coder = {CanonicalCode::Encode, CanonicalCode::Decode, &code};
  std::mt19937 rng(1);
  for (int round = 0; round < 30; ++round) {
    // Lengths run from 0 to 299, and the bytes take any value, so the table needs a code for all
    // 256 symbols.
    std::string text(rng() % 300, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 256);
    zyl_huffman_encoder encoder;
    zyl_huffman_encoder_init(&encoder, &coder);
    zyl_byte_cursor in = zyl_byte_cursor_from_array(text.data(), text.size());
    size_t encoded_len = zyl_huffman_get_encoded_length(&encoder, in);
    // The spare byte gives an encoding that is too long room to show up in out.len, and keeps the
    // storage non-empty when the text is empty.
    std::vector<uint8_t> whole(encoded_len + 1);
    zyl_byte_buf out = zyl_byte_buf_from_empty_array(whole.data(), whole.size());
    ASSERT_EQ(ZYL_OP_SUCCESS, zyl_huffman_encode(&encoder, &in, &out));
    ASSERT_EQ(encoded_len, out.len);

    // The same bytes through one-byte outputs.
    zyl_huffman_encoder_init(&encoder, &coder);
    in = zyl_byte_cursor_from_array(text.data(), text.size());
    std::vector<uint8_t> pieces;
    while (true) {
      uint8_t one;
      zyl_byte_buf small = zyl_byte_buf_from_empty_array(&one, 1);
      // The encoder advances the cursor and keeps the bits that did not fit, so the next call goes
      // on with the same encoder and cursor and a fresh one-byte buffer.
      int rc = zyl_huffman_encode(&encoder, &in, &small);
      // The byte is stored before the result is looked at, since a call that ends with a short
      // buffer has also filled its byte.
      if (small.len == 1) pieces.push_back(one);
      if (rc == ZYL_OP_SUCCESS) break;
      ASSERT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
      // Ends the loop if the pieces outgrow the encoding made in one call.
      ASSERT_LT(pieces.size(), encoded_len + 1);
    }
    EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(out.len)), pieces);

    // Decoding one input byte at a time into a growing buffer.
    zyl_huffman_decoder decoder;
    zyl_huffman_decoder_init(&decoder, &coder);
    // The output starts with capacity 0, so decoding depends on the permission to grow.
    zyl_huffman_decoder_allow_growth(&decoder, true);
    zyl_byte_buf decoded;
    zyl_byte_buf_init(&decoded, zyl_default_allocator(), 0);
    // Codes cross byte borders, so the decoder has to carry the unfinished bits of one piece over
    // to the next; it is therefore initialised once, before the loop.
    for (size_t i = 0; i < out.len; ++i) {
      zyl_byte_cursor piece = zyl_byte_cursor_from_array(whole.data() + i, 1);
      ASSERT_EQ(ZYL_OP_SUCCESS, zyl_huffman_decode(&decoder, &piece, &decoded));
    }
    // The padding cannot add a character: the single all-ones code is the longest one, and with
    // 256 symbols it has at least eight bits, while padding has at most seven.
    EXPECT_EQ(text, std::string(reinterpret_cast<char*>(decoded.buffer), decoded.len));
    zyl_byte_buf_clean_up(&decoded);
  }
}

TEST_F(Huffman, DecodingIntoAFullBuffer) {
  zyl_huffman_symbol_coder coder = {FiveBitEncode, FiveBitDecode, nullptr};
  const uint8_t encoded[] = {0x00, 0x45};
  zyl_huffman_decoder decoder;
  zyl_huffman_decoder_init(&decoder, &coder);
  uint8_t one[1];
  zyl_byte_buf full = zyl_byte_buf_from_empty_array(one, 1);
  // Setting len to the capacity leaves no room, so the first decoded symbol already fails.
  full.len = 1;
  zyl_byte_cursor in = zyl_byte_cursor_from_array(encoded, 2);
  EXPECT_EQ(ZYL_OP_ERR, zyl_huffman_decode(&decoder, &in, &full));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());

  // The failed call may leave bits of the first attempt in the decoder; they have to go before the
  // same input is decoded from its start.
  zyl_huffman_decoder_reset(&decoder);
  zyl_huffman_decoder_allow_growth(&decoder, true);
  zyl_byte_buf grow;
  // "xy" fills the two bytes exactly, so the first decoded letter forces the buffer to grow.
  zyl_byte_buf_init(&grow, zyl_default_allocator(), 2);
  zyl_byte_buf_write(&grow, reinterpret_cast<const uint8_t*>("xy"), 2);
  in = zyl_byte_cursor_from_array(encoded, 2);
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_huffman_decode(&decoder, &in, &grow));
  // Decoded symbols are appended after the existing content, and the one padding bit left at the
  // end yields no symbol.
  EXPECT_EQ("xyabc", std::string(reinterpret_cast<char*>(grow.buffer), grow.len));
  EXPECT_GE(grow.capacity, 5u);
  zyl_byte_buf_clean_up(&grow);
}

}  // namespace

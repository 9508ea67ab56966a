// HPACK: RFC 7541 Appendix C decoded at every split point and re-encoded
// byte for byte, the Huffman code, integers, indexes, size updates and
// eviction.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zyl/http/private/hpack.h"
#include "zyl/http/private/hpack_static.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Copies by length rather than up to a NUL, so binary values stay whole and the result no longer
// depends on the cursor's memory.
std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }
// The cursor only borrows the bytes of s, so s must outlive it and must not be changed while the
// cursor is in use.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }

// Only hex digits are collected before pairing, so spaces may stand anywhere: "0a 1f" and "0a1f"
// both give two bytes. A last digit without a partner is dropped.
std::string Hex(const std::string& text) {
  std::string out;
  std::string digits;
  for (char ch : text) {
    if (isxdigit(static_cast<unsigned char>(ch))) digits += ch;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Writes lower-case digits without spaces, the form the expected strings have once their spaces
// are removed, so the two can be compared as text.
std::string ToHex(const zyl_byte_buf& buf) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < buf.len; ++i) {
    out += kDigits[buf.buffer[i] >> 4];
    out += kDigits[buf.buffer[i] & 15];
  }
  return out;
}

class HpackTest : public ::testing::Test {
 protected:
  // The contexts below rely on the library being set up, so this runs before each test and is
  // paired with the clean-up in TearDown.
  void SetUp() override { zyl_http_library_init(zyl_default_allocator()); }
  void TearDown() override { zyl_http_library_clean_up(); }

  static zyl_hpack_context* NewContext() {
    return zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_DECODER, nullptr);
  }

  // Decodes the block into fields, feeding it in two pieces split at `split`.
  static bool Decode(zyl_hpack_context* ctx, const std::string& block, size_t split, Fields* out) {
    // substr throws if split is greater than the block's size, so callers must keep it within
    // range. A split of 0 or of the full size makes one piece empty, and the loop below skips that
    // piece.
    std::vector<std::string> pieces = {block.substr(0, split), block.substr(split)};
    for (const std::string& piece : pieces) {
      zyl_byte_cursor cur = Cur(piece);
      // One call may stop at the end of a field or run out of input in the middle of one.
      // Unfinished state stays in ctx, so the next piece carries on from there.
      while (cur.len > 0) {
        zyl_hpack_decode_result result;
        if (zyl_hpack_decode(ctx, &cur, &result)) return false;
        // Size updates and calls that end inside a field deliver no header, so only this result
        // type adds to the output.
        if (result.type == ZYL_HPACK_DECODE_T_HEADER_FIELD) {
          // The strings are copied before the next decode call, so the collected fields do not
          // depend on how long the result's cursors stay valid.
          out->emplace_back(Str(result.data.header_field.name), Str(result.data.header_field.value));
        }
      }
    }
    return true;
  }

  // Reads the dynamic table through the public index space. The static table takes indexes 1 to
  // 61, so 62 is the newest dynamic entry and higher indexes are older, which gives newest-first
  // order.
  static Fields Table(zyl_hpack_context* ctx) {
    Fields out;
    for (size_t i = 0; i < zyl_hpack_get_dynamic_table_num_elements(ctx); ++i) {
      const zyl_http_header* h = zyl_hpack_get_header(ctx, 62 + i);
      out.emplace_back(Str(h->name), Str(h->value));
    }
    return out;
  }
};

// One header block, the fields it must produce, and the state of the dynamic table after it has
// been processed.
struct Step {
  const char* hex;
  Fields fields;
  Fields table;  // newest first
  // HPACK counts name length plus value length plus 32 for each entry. For custom-key:
  // custom-header that is 10 + 13 + 32 = 55.
  size_t table_size;
};

// The steps of a sequence run in order on one context, because later blocks refer by index to
// entries that earlier blocks added.
struct Sequence {
  const char* name;
  size_t max_table;
  std::vector<Step> steps;
};

const Fields kReq1 = {{":method", "GET"}, {":scheme", "http"}, {":path", "/"}, {":authority", "www.example.com"}};
const Fields kReq2 = {{":method", "GET"},
                      {":scheme", "http"},
                      {":path", "/"},
                      {":authority", "www.example.com"},
                      {"cache-control", "no-cache"}};
const Fields kReq3 = {{":method", "GET"},
                      {":scheme", "https"},
                      {":path", "/index.html"},
                      {":authority", "www.example.com"},
                      {"custom-key", "custom-value"}};
// The first three fields of kReq1 are full matches in the static table, so only the authority
// enters the dynamic one, at 10 + 15 + 32 = 57 bytes.
const Fields kT1 = {{":authority", "www.example.com"}};
const Fields kT2 = {{"cache-control", "no-cache"}, {":authority", "www.example.com"}};
const Fields kT3 = {{"custom-key", "custom-value"}, {"cache-control", "no-cache"}, {":authority", "www.example.com"}};

const std::string kDate1 = "Mon, 21 Oct 2013 20:13:21 GMT";
const std::string kDate2 = "Mon, 21 Oct 2013 20:13:22 GMT";
const std::string kLoc = "https://www.example.com";
const std::string kCookie = "foo=ASDJKHQKBZXOQWEOPIUAXQWEOIU; max-age=3600; version=1";
const Fields kResp1 = {{":status", "302"}, {"cache-control", "private"}, {"date", kDate1}, {"location", kLoc}};
const Fields kResp2 = {{":status", "307"}, {"cache-control", "private"}, {"date", kDate1}, {"location", kLoc}};
const Fields kResp3 = {{":status", "200"}, {"cache-control", "private"}, {"date", kDate2},
                       {"location", kLoc}, {"content-encoding", "gzip"}, {"set-cookie", kCookie}};
// The four entries cost 63 + 65 + 52 + 42 = 222 bytes, which fits under the 256-byte limit used by
// C.5 and C.6.
const Fields kRT1 = {{"location", kLoc}, {"date", kDate1}, {"cache-control", "private"}, {":status", "302"}};
// Adding the new 42-byte status to 222 would pass 256, so the oldest entry, status 302, is evicted
// and the total is 222 again.
const Fields kRT2 = {{":status", "307"}, {"location", kLoc}, {"date", kDate1}, {"cache-control", "private"}};
// The three insertions push out all four older entries. What remains costs 98 + 52 + 65 = 215
// bytes.
const Fields kRT3 = {{"set-cookie", kCookie}, {"content-encoding", "gzip"}, {"date", kDate2}};

// The order of this list matters: the encoding test picks C.3 and C.4 by their positions, 4 and 5.
// An entry inserted before them would shift those positions.
const std::vector<Sequence>& Sequences() {
  static const std::vector<Sequence> kSequences = {
      {"C.2.1", 4096,
       {{"400a 6375 7374 6f6d 2d6b 6579 0d63 7573 746f 6d2d 6865 6164 6572",
         {{"custom-key", "custom-header"}},
         {{"custom-key", "custom-header"}},
         55}}},
      {"C.2.2", 4096, {{"040c 2f73 616d 706c 652f 7061 7468", {{":path", "/sample/path"}}, {}, 0}}},
      {"C.2.3", 4096, {{"1008 7061 7373 776f 7264 0673 6563 7265 74", {{"password", "secret"}}, {}, 0}}},
      {"C.2.4", 4096, {{"82", {{":method", "GET"}}, {}, 0}}},
      {"C.3",
       4096,
       {{"8286 8441 0f77 7777 2e65 7861 6d70 6c65 2e63 6f6d", kReq1, kT1, 57},
        {"8286 84be 5808 6e6f 2d63 6163 6865", kReq2, kT2, 110},
        {"8287 85bf 400a 6375 7374 6f6d 2d6b 6579 0c63 7573 746f 6d2d 7661 6c75 65", kReq3, kT3, 164}}},
      {"C.4",
       4096,
       {{"8286 8441 8cf1 e3c2 e5f2 3a6b a0ab 90f4 ff", kReq1, kT1, 57},
        {"8286 84be 5886 a8eb 1064 9cbf", kReq2, kT2, 110},
        {"8287 85bf 4088 25a8 49e9 5ba9 7d7f 8925 a849 e95b b8e8 b4bf", kReq3, kT3, 164}}},
      {"C.5",
       256,
       {{"4803 3330 3258 0770 7269 7661 7465 611d 4d6f 6e2c 2032 3120 4f63 7420 3230 3133 2032 303a 3133 3a32 3120 "
         "474d 546e 1768 7474 7073 3a2f 2f77 7777 2e65 7861 6d70 6c65 2e63 6f6d",
         kResp1, kRT1, 222},
        {"4803 3330 37c1 c0bf", kResp2, kRT2, 222},
        {"88c1 611d 4d6f 6e2c 2032 3120 4f63 7420 3230 3133 2032 303a 3133 3a32 3220 474d 54c0 5a04 677a 6970 7738 "
         "666f 6f3d 4153 444a 4b48 514b 425a 584f 5157 454f 5049 5541 5851 5745 4f49 553b 206d 6178 2d61 6765 3d33 "
         "3630 303b 2076 6572 7369 6f6e 3d31",
         kResp3, kRT3, 215}}},
      {"C.6",
       256,
       {{"4882 6402 5885 aec3 771a 4b61 96d0 7abe 9410 54d4 44a8 2005 9504 0b81 66e0 82a6 2d1b ff6e 919d 29ad 1718 "
         "63c7 8f0b 97c8 e9ae 82ae 43d3",
         kResp1, kRT1, 222},
        {"4883 640e ffc1 c0bf", kResp2, kRT2, 222},
        {"88c1 6196 d07a be94 1054 d444 a820 0595 040b 8166 e084 a62d 1bff c05a 839b d9ab 77ad 94e7 821d d7f2 e6c7 "
         "b335 dfdf cd5b 3960 d5af 2708 7f36 72c1 ab27 0fb5 291f 9587 3160 65c0 03ed 4ee5 b106 3d50 07",
         kResp3, kRT3, 215}}},
  };
  return kSequences;
}

TEST_F(HpackTest, AppendixCDecodesAtEverySplitPoint) {
  for (const Sequence& seq : Sequences()) {
    const size_t longest = Hex(seq.steps[0].hex).size();
    for (size_t split = 0; split <= longest; ++split) {
      // Decoding changes the table, so each split starts with a fresh context. Entries left from
      // the previous split would alter both the indexes and the expected table.
      zyl_hpack_context* ctx = NewContext();
      ASSERT_NE(nullptr, ctx);
      // C.5 and C.6 depend on this limit: with 256 bytes their later steps must evict, while the
      // other sequences have room for everything.
      ASSERT_EQ(0, zyl_hpack_resize_dynamic_table(ctx, seq.max_table));
      for (const Step& step : seq.steps) {
        const std::string block = Hex(step.hex);
        Fields fields;
        // The split is clamped because blocks in a sequence differ in length. With a split of 20,
        // the 8-byte second block of C.5 goes in whole and the second piece is empty.
        ASSERT_TRUE(Decode(ctx, block, split < block.size() ? split : block.size(), &fields))
            << seq.name << " split " << split << ": " << zyl_error_name(zyl_last_error());
        EXPECT_EQ(step.fields, fields) << seq.name << " split " << split;
        EXPECT_EQ(step.table, Table(ctx)) << seq.name << " split " << split;
        EXPECT_EQ(step.table_size, zyl_hpack_get_dynamic_table_size(ctx)) << seq.name;
      }
      zyl_hpack_context_destroy(ctx);
    }
  }
}

TEST_F(HpackTest, EncodingRequestsReproducesTheRfcBytes) {
  // C.3 without Huffman, C.4 with Huffman throughout.
  for (const auto& seq_mode : {std::make_pair(4, ZYL_HPACK_HUFFMAN_NEVER), std::make_pair(5, ZYL_HPACK_HUFFMAN_ALWAYS)}) {
    const Sequence& seq = Sequences()[static_cast<size_t>(seq_mode.first)];
    // One encoder serves all steps of a sequence. The second request can send its authority as the
    // single byte be, 0x80 plus index 62, only because the first request put that entry in the
    // table.
    zyl_hpack_context* ctx = zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_ENCODER, nullptr);
    zyl_hpack_set_huffman_mode(ctx, seq_mode.second);
    for (const Step& step : seq.steps) {
      zyl_http_headers* headers = zyl_http_headers_new(zyl_default_allocator());
      for (const auto& f : step.fields) ASSERT_EQ(0, zyl_http_headers_add(headers, Cur(f.first), Cur(f.second)));
      zyl_byte_buf out;
      // Four bytes is less than any of these blocks needs, so the encoder also has to grow the
      // buffer.
      zyl_byte_buf_init(&out, zyl_default_allocator(), 4);
      ASSERT_EQ(0, zyl_hpack_encode_header_block(ctx, headers, &out));
      std::string expected;
      for (char ch : std::string(step.hex)) {
        if (ch != ' ') expected += ch;
      }
      EXPECT_EQ(expected, ToHex(out)) << seq.name;
      // The encoder must keep the same table as a decoder would; if the two drifted apart, later
      // indexes would name the wrong entries.
      EXPECT_EQ(step.table, Table(ctx));
      zyl_byte_buf_clean_up(&out);
      zyl_http_headers_release(headers);
    }
    zyl_hpack_context_destroy(ctx);
  }
}

// Checks the code table as a whole through its total, then each symbol through an encode and
// decode round trip.
TEST_F(HpackTest, HuffmanCodeIsCompleteAndPrefixFree) {
  // Kraft's sum of a complete prefix code is exactly 1: sum of 2^(30-len) == 2^30.
  zyl_huffman_symbol_coder* coder = hpack_get_coder();
  uint64_t sum = 0;
  for (int s = 0; s < 256; ++s) {
    zyl_huffman_code code = coder->encode(static_cast<uint8_t>(s), nullptr);
    // These bounds also keep the shifts below in range: 30 - num_bits is never negative, and 32 -
    // num_bits is at most 27.
    ASSERT_GE(code.num_bits, 5);
    ASSERT_LE(code.num_bits, 30);
    sum += uint64_t{1} << (30 - code.num_bits);
    uint8_t symbol = 0;
    // The decoder reads from the top bit of a 32-bit window, so the pattern is moved to the left
    // edge. The 5-bit code 00011 for "a" becomes 0x18000000, and the return value is the number of
    // bits used.
    EXPECT_EQ(code.num_bits, coder->decode(code.pattern << (32 - code.num_bits), &symbol, nullptr));
    EXPECT_EQ(s, symbol);
  }
  EXPECT_EQ((uint64_t{1} << 30) - 1, sum);  // the 30-bit end-of-string code fills the rest
  uint8_t symbol = 0;
  // Thirty ones followed by two zero bits. A return of 0 means no symbol was decoded, so
  // end-of-string never comes out as a byte.
  EXPECT_EQ(0, coder->decode(0xfffffffcu, &symbol, nullptr));  // EOS, left-aligned
  // Two fixed codes are pinned here, one of 13 bits and one of 30, since the round trip alone
  // would also pass for a different code with the same lengths.
  EXPECT_EQ(0x1ff8u, coder->encode(0, nullptr).pattern);
  EXPECT_EQ(0x3ffffffcu, coder->encode(10, nullptr).pattern);
}

// The decoder also checks the padding after the last symbol, which RFC 7541
// section 5.2 requires of every HPACK peer.
TEST_F(HpackTest, HuffmanPaddingMustBeShortAndAllOnes) {
  struct Case {
    // The first byte holds the Huffman flag 0x80 and the length in bytes: 81 announces one coded
    // byte, 84 announces four.
    const char* hex;
    bool ok;
  } cases[] = {
      {"81 1f", true},     // "a" = 00011, padded with 111
      {"81 18", false},    // padding 000
      {"82 1f ff", false}, // "a" then 11 bits of ones
      {"84 ff ff ff ff", false},  // the end-of-string code itself
  };
  for (const Case& c : cases) {
    zyl_hpack_context* ctx = NewContext();
    zyl_byte_buf out;
    zyl_byte_buf_init(&out, zyl_default_allocator(), 8);
    std::string in = Hex(c.hex);
    zyl_byte_cursor cur = Cur(in);
    bool complete = false;
    const int rc = zyl_hpack_decode_string(ctx, &cur, &out, &complete);
    // Success needs both a zero return and a finished string, so a decoder that merely waits for
    // more input does not count as accepting the case.
    EXPECT_EQ(c.ok, rc == 0 && complete) << c.hex;
    if (c.ok) {
      // The padding bits must not add a symbol of their own to the output.
      EXPECT_EQ("a", Str(zyl_byte_cursor_from_buf(&out)));
    }
    zyl_byte_buf_clean_up(&out);
    zyl_hpack_context_destroy(ctx);
  }
}

// Encodes each value, compares the bytes, then decodes them one at a time. With a 5-bit prefix,
// 1337 fills the prefix with 31 and leaves 1306 = 10 * 128 + 26, which gives 1f, 9a (26 with the
// continuation bit) and 0a. The value 31 also fills the prefix, so it needs a 00 byte after it,
// while 30 fits in the prefix alone.
TEST_F(HpackTest, Integers) {
  struct Case {
    uint64_t value;
    uint8_t prefix;
    const char* hex;
  } cases[] = {
      {10, 5, "0a"}, {1337, 5, "1f 9a 0a"}, {42, 8, "2a"}, {30, 5, "1e"}, {31, 5, "1f 00"},
      {uint64_t{1} << 62, 7, "7f 81 ff ff ff ff ff ff ff 3f"},
  };
  for (const Case& c : cases) {
    zyl_byte_buf out;
    // A capacity of one byte forces growth for every encoding that has continuation bytes.
    zyl_byte_buf_init(&out, zyl_default_allocator(), 1);
    ASSERT_EQ(0, zyl_hpack_encode_integer(c.value, 0, c.prefix, &out));
    EXPECT_EQ(Hex(c.hex), Str(zyl_byte_cursor_from_buf(&out)));
    zyl_hpack_context* ctx = NewContext();
    // Byte by byte: the decoder resumes.
    uint64_t value = 0;
    bool complete = false;
    for (size_t i = 0; i < out.len; ++i) {
      zyl_byte_cursor one = zyl_byte_cursor_from_array(out.buffer + i, 1);
      ASSERT_EQ(0, zyl_hpack_decode_integer(ctx, &one, c.prefix, &value, &complete));
      // The integer must be reported complete at its last byte and not before, so value is
      // compared only after the loop.
      EXPECT_EQ(i + 1 == out.len, complete);
    }
    EXPECT_EQ(c.value, value);
    zyl_hpack_context_destroy(ctx);
    zyl_byte_buf_clean_up(&out);
  }
  // A ninth continuation byte that does not end the integer.
  for (const char* bad : {"7f 80 80 80 80 80 80 80 80 80 01", "7f 81 ff ff ff ff ff ff ff ff 01"}) {
    // The decoder keeps a partly read integer in the context, so each bad input gets a new one.
    zyl_hpack_context* ctx = NewContext();
    std::string in = Hex(bad);
    zyl_byte_cursor cur = Cur(in);
    uint64_t value = 0;
    bool complete = false;
    EXPECT_EQ(-1, zyl_hpack_decode_integer(ctx, &cur, 7, &value, &complete)) << bad;
    // The first input would amount to 127 + 2^63, which a uint64_t can hold, yet it must still be
    // refused as an overflow.
    EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
    zyl_hpack_context_destroy(ctx);
  }
}

// Each case checks the leading bits that tell the peer how to treat a field. A full match sent as
// an index has 0x80 set, so entry 16 becomes 90. A literal to be stored has 0x40, one not stored
// has no flag, and one never to be indexed has 0x10; the name index fills the remaining bits, as
// in 42, 02 and 12 for entry 2. Index 16 overflows a 4-bit prefix and so becomes 0f 01.
TEST_F(HpackTest, EncoderChoosesRepresentationsByHint) {
  struct Case {
    const char* name;
    const char* value;
    zyl_http_header_compression hint;
    const char* hex;
    // Only the 0x40 form inserts an entry, so this count shows that the encoder's own table
    // follows the representation it sent.
    size_t table_entries;
  } cases[] = {
      // Static entry 16 is "gzip, deflate" with its space, as every HPACK peer's
      // table holds it; "gzip,deflate" matches that entry by name only.
      {"accept-encoding", "gzip, deflate", ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE, "90", 0},
      {"accept-encoding", "gzip,deflate", ZYL_HTTP_HEADER_COMPRESSION_NO_CACHE, "0f 01 0c 677a69702c6465666c617465", 0},
      {":method", "PUT", ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE, "42 03 505554", 1},
      {"accept-charset", "", ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE, "4f 00", 1},
      {":method", "GET", ZYL_HTTP_HEADER_COMPRESSION_NO_CACHE, "02 03 474554", 0},
      {":method", "GET", ZYL_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE, "12 03 474554", 0},
      {"x", "y", ZYL_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE, "10 01 78 01 79", 0},
  };
  for (const Case& c : cases) {
    zyl_hpack_context* ctx = zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_ENCODER, nullptr);
    // With Huffman off, names and values appear as a length followed by their raw bytes, which
    // keeps the expected hex readable.
    zyl_hpack_set_huffman_mode(ctx, ZYL_HPACK_HUFFMAN_NEVER);
    zyl_http_headers* headers = zyl_http_headers_new(zyl_default_allocator());
    zyl_http_header h = {zyl_byte_cursor_from_c_str(c.name), zyl_byte_cursor_from_c_str(c.value), c.hint};
    ASSERT_EQ(0, zyl_http_headers_add_header(headers, &h));
    zyl_byte_buf out;
    zyl_byte_buf_init(&out, zyl_default_allocator(), 4);
    ASSERT_EQ(0, zyl_hpack_encode_header_block(ctx, headers, &out));
    EXPECT_EQ(Hex(c.hex), Str(zyl_byte_cursor_from_buf(&out))) << c.name << " " << c.hint;
    EXPECT_EQ(c.table_entries, zyl_hpack_get_dynamic_table_num_elements(ctx)) << c.name;
    zyl_byte_buf_clean_up(&out);
    zyl_http_headers_release(headers);
    zyl_hpack_context_destroy(ctx);
  }
}

TEST_F(HpackTest, SmallestModeKeepsTiesRaw) {
  // No Huffman mode is set on this context, so the choice between raw and coded text comes from
  // the mode it has after creation.
  zyl_hpack_context* ctx = NewContext();
  zyl_huffman_encoder enc;
  zyl_huffman_encoder_init(&enc, hpack_get_coder());
  // "aaaaaaaa" Huffman-codes to 5 bytes; "&&&&" (8-bit codes) to exactly 4.
  for (const std::string& s : {std::string("aaaaaaaa"), std::string("&&&&")}) {
    zyl_byte_buf out;
    zyl_byte_buf_init(&out, zyl_default_allocator(), 4);
    ASSERT_EQ(0, zyl_hpack_encode_string(ctx, Cur(s), &out));
    // The top bit of the first byte marks a Huffman string; the other seven bits begin the length.
    const bool huffman = (out.buffer[0] & 0x80) != 0;
    // Coding must be strictly shorter to be chosen: 8 * 5 bits make 5 bytes against 8 raw, while 4
    // * 8 bits make 4 against 4, so the second string stays raw.
    EXPECT_EQ(s[0] == 'a', huffman) << s;
    EXPECT_EQ(s[0] == 'a' ? 5u : 4u, zyl_huffman_get_encoded_length(&enc, Cur(s)));
    zyl_byte_buf_clean_up(&out);
  }
  zyl_hpack_context_destroy(ctx);
}

TEST_F(HpackTest, IndexesSizeUpdatesAndEviction) {
  zyl_hpack_context* ctx = NewContext();
  zyl_http_header h = {zyl_byte_cursor_from_c_str("k"), zyl_byte_cursor_from_c_str("v"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  ASSERT_EQ(0, zyl_hpack_insert_header(ctx, &h));
  // Index 0 names no entry in HPACK. With one insertion, 62 is the only valid dynamic index, and
  // 63 is the first one past the end.
  EXPECT_EQ(nullptr, zyl_hpack_get_header(ctx, 0));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  EXPECT_NE(nullptr, zyl_hpack_get_header(ctx, 62));
  EXPECT_EQ(nullptr, zyl_hpack_get_header(ctx, 63));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  // Indexed field 63 is beyond the table.
  std::string bad = Hex("bf 00");
  // The byte bf is 0x80 plus 63, an indexed field one place beyond the single entry.
  zyl_byte_cursor cur = Cur(bad);
  zyl_hpack_decode_result r;
  EXPECT_EQ(-1, zyl_hpack_decode(ctx, &cur, &r));
  zyl_hpack_context_destroy(ctx);

  // A size update to 0 empties the table and nothing enters; back to 4096 the
  // ring grows from 0 slots to 512.
  ctx = NewContext();
  ASSERT_EQ(0, zyl_hpack_insert_header(ctx, &h));
  // The byte 20 sets the size to 0 and evicts k: v. The literal a: b needs 34 bytes, so it is
  // decoded but not stored. Then 3f e1 1f gives 31 + 97 + 31 * 128 = 4096, and c: d finds room.
  std::string block = Hex("20 40 01 61 01 62 3f e1 1f 40 01 63 01 64");
  Fields fields;
  ASSERT_TRUE(Decode(ctx, block, 1, &fields));
  EXPECT_EQ((Fields{{"a", "b"}, {"c", "d"}}), fields);
  EXPECT_EQ((Fields{{"c", "d"}}), Table(ctx));
  EXPECT_EQ(512u, ctx->dynamic_table.buffer_capacity);
  // Above the protocol setting: refused.
  std::string too_big = Hex("3f e2 1f");
  // These bytes decode to 31 + 98 + 31 * 128 = 4097, just one more than the setting allows.
  cur = Cur(too_big);
  EXPECT_EQ(-1, zyl_hpack_decode(ctx, &cur, &r));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  zyl_hpack_context_destroy(ctx);

  // An entry larger than the table empties it and is not added.
  ctx = NewContext();
  ASSERT_EQ(0, zyl_hpack_resize_dynamic_table(ctx, 40));
  // This entry costs 1 + 1 + 32 = 34 bytes and fits in 40, so there is something to evict when the
  // larger one arrives.
  ASSERT_EQ(0, zyl_hpack_insert_header(ctx, &h));
  std::string big(20, 'x');
  zyl_http_header large = {zyl_byte_cursor_from_c_str("name"), Cur(big), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  // The large entry would cost 4 + 20 + 32 = 56 bytes. HPACK does not treat that as an error, so
  // the call must return 0 even though nothing is stored.
  ASSERT_EQ(0, zyl_hpack_insert_header(ctx, &large));
  EXPECT_EQ(0u, zyl_hpack_get_dynamic_table_num_elements(ctx));
  // The requested size is 2^24 + 1, and it must fail with an overflow error rather than be cut
  // down to a smaller size.
  EXPECT_EQ(-1, zyl_hpack_resize_dynamic_table(ctx, 16777217));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
  zyl_hpack_context_destroy(ctx);
}

TEST_F(HpackTest, RingCompactedToOneSlotStillGrows) {
  zyl_hpack_context* ctx = NewContext();
  zyl_http_header a = {zyl_byte_cursor_from_c_str("a"), zyl_byte_cursor_from_c_str("b"),
                       ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  zyl_http_header c = {zyl_byte_cursor_from_c_str("c"), zyl_byte_cursor_from_c_str("d"),
                       ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  ASSERT_EQ(0, zyl_hpack_insert_header(ctx, &a));
  ASSERT_EQ(0, zyl_hpack_resize_dynamic_table(ctx, 100));  // one entry, one slot
  // Two 34-byte entries fit in 100 bytes, so this insertion must enlarge the ring instead of
  // evicting the first entry.
  ASSERT_EQ(0, zyl_hpack_insert_header(ctx, &c));
  // Growing must keep both entries readable in newest-first order, since indexes are counted from
  // the newest.
  EXPECT_EQ((Fields{{"c", "d"}, {"a", "b"}}), Table(ctx));
  zyl_hpack_context_destroy(ctx);
}

TEST_F(HpackTest, PendingSizeChangesAreAnnounced) {
  struct Case {
    uint32_t first, second;
    // A drop followed by a rise needs both updates, so that the peer also evicts down to the
    // smallest size reached: 3f45 is 31 + 69 = 100, and 3fe11f is 4096. When the last change is
    // itself the smallest, that one update is enough.
    const char* hex;
  } cases[] = {{100, 4096, "3f45 3fe11f"}, {4096, 100, "3f45"}};
  for (const Case& c : cases) {
    zyl_hpack_context* ctx = zyl_hpack_context_new(zyl_default_allocator(), ZYL_LS_HTTP_ENCODER, nullptr);
    zyl_hpack_set_max_table_size(ctx, c.first);
    // Both changes are made before any block is encoded, so they are pending together when the
    // next block starts.
    zyl_hpack_set_max_table_size(ctx, c.second);
    // The list stays empty, so whatever the encoder writes consists of size updates alone.
    zyl_http_headers* headers = zyl_http_headers_new(zyl_default_allocator());
    zyl_byte_buf out;
    zyl_byte_buf_init(&out, zyl_default_allocator(), 4);
    ASSERT_EQ(0, zyl_hpack_encode_header_block(ctx, headers, &out));
    EXPECT_EQ(Hex(c.hex), Str(zyl_byte_cursor_from_buf(&out)));
    // Resetting the length keeps the buffer's memory but discards the first block, so the check
    // below sees only what the second call wrote.
    out.len = 0;
    ASSERT_EQ(0, zyl_hpack_encode_header_block(ctx, headers, &out));
    EXPECT_EQ(0u, out.len);  // announced once
    zyl_byte_buf_clean_up(&out);
    zyl_http_headers_release(headers);
    zyl_hpack_context_destroy(ctx);
  }
}

}  // namespace

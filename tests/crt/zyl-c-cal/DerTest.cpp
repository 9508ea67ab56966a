// The DER reader and writer on hand-made encodings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeerTools.h"
#include "TestAllocator.h"
#include "zyl/cal/cal.h"
#include "zyl/cal/der.h"

namespace {

using crt_peer::FromHex;
using crt_peer::ToHex;

// Drives the DER decoder and encoder with short hex encodings and checks values, error codes and
// fatal assertion texts. Malformed input is refused when the decoder is created; after that, next
// must step onto an element before an accessor can read it. The encoder works as a stack of open
// containers and hands out its bytes once they are closed. The helpers near the end break these
// rules on purpose, for the death tests that close the file.
class CalDer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zyl_cal_library_init(zyl_default_allocator()); }
  static void TearDownTestSuite() { zyl_cal_library_clean_up(); }
};

// The string must outlive the returned decoder, so callers keep it in a named variable instead of
// passing a temporary.
zyl_der_decoder* Decode(const std::string& bytes) {
  return zyl_der_decoder_new(zyl_default_allocator(), zyl_byte_cursor_from_array(bytes.data(), bytes.size()));
}

std::string S(const zyl_byte_cursor& c) { return ToHex(c.ptr, c.len); }

TEST_F(CalDer, DecodesElementsInDocumentOrder) {
  // A sequence header with six content bytes, then the integer 02 01 05 and the octet string 04 01
  // aa.
  std::string in = FromHex("3006020105040" "1aa");
  zyl_der_decoder* d = Decode(in);
  ASSERT_NE(nullptr, d);
  ASSERT_TRUE(zyl_der_decoder_next(d));
  EXPECT_EQ(ZYL_DER_SEQUENCE, zyl_der_decoder_tlv_type(d));
  // Counting children does not move the decoder: the following next still lands on the first
  // child.
  EXPECT_EQ(2u, zyl_der_decoder_tlv_count(d));
  ASSERT_TRUE(zyl_der_decoder_next(d));
  zyl_byte_cursor v;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_decoder_tlv_integer(d, &v));
  EXPECT_EQ("05", S(v));
  // A read of the wrong type reports an error and leaves the decoder in place, so the following
  // next reaches the octet string.
  EXPECT_EQ(ZYL_OP_ERR, zyl_der_decoder_tlv_string(d, &v));
  EXPECT_EQ(ZYL_ERROR_CAL_MISMATCHED_DER_TYPE, zyl_last_error());
  ASSERT_TRUE(zyl_der_decoder_next(d));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_decoder_tlv_string(d, &v));
  EXPECT_EQ("aa", S(v));
  EXPECT_FALSE(zyl_der_decoder_next(d));
  zyl_der_decoder_destroy(d);
}

TEST_F(CalDer, ValueRules) {
  // The value can be shorter than the encoded content: integer 00 ff loses its leading zero and
  // becomes ff, and bit string 00 ab cd loses its unused-bits byte and becomes abcd.
  struct Case {
    const char* hex;
    uint8_t tag;
    const char* value;
  } cases[] = {
      {"020200ff", ZYL_DER_INTEGER, "ff"},
      {"030300abcd", ZYL_DER_BIT_STRING, "abcd"},
      {"0101ff", ZYL_DER_BOOLEAN, "ff"},
      // Line feeds between top-level elements are skipped.
      {"0401aa0a0a", ZYL_DER_OCTET_STRING, "aa"},
  };
  for (const Case& k : cases) {
    // The decoder keeps pointers into its input.
    const std::string in = FromHex(k.hex);
    zyl_der_decoder* d = Decode(in);
    ASSERT_NE(nullptr, d) << k.hex;
    ASSERT_TRUE(zyl_der_decoder_next(d));
    EXPECT_EQ(k.tag, zyl_der_decoder_tlv_type(d));
    zyl_byte_cursor v;
    zyl_der_decoder_tlv_blob(d, &v);
    EXPECT_EQ(k.value, S(v)) << k.hex;
    EXPECT_FALSE(zyl_der_decoder_next(d));
    zyl_der_decoder_destroy(d);
  }
  // 81 announces one length byte and 80 gives 128, the smallest length that no longer fits the
  // short form.
  std::string long_form = FromHex("0481") + std::string(1, '\x80') + std::string(128, 'x');
  zyl_der_decoder* d = Decode(long_form);
  ASSERT_NE(nullptr, d);
  ASSERT_TRUE(zyl_der_decoder_next(d));
  EXPECT_EQ(128u, zyl_der_decoder_tlv_length(d));
  zyl_der_decoder_destroy(d);
  // One line feed sits between two octet strings, so two elements must be counted, not three.
  std::string sep = FromHex("0401aa0a0401bb");
  d = Decode(sep);
  ASSERT_NE(nullptr, d);
  int n = 0;
  while (zyl_der_decoder_next(d)) ++n;
  EXPECT_EQ(2, n);
  zyl_der_decoder_destroy(d);
  bool b = false;
  std::string f = FromHex("010100");
  d = Decode(f);
  ASSERT_TRUE(zyl_der_decoder_next(d));
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_der_decoder_tlv_boolean(d, &b));
  EXPECT_FALSE(b);
  zyl_der_decoder_destroy(d);
}

TEST_F(CalDer, MalformedInputs) {
  // The last entry nests the empty bit string in a sequence, which shows that the contents of
  // containers are checked at creation too.
  std::vector<std::string> bad = {
      FromHex("0483000001aa"),  // three length bytes
      FromHex("0480"),          // indefinite length
      FromHex("0402aa"),        // longer than the input
      FromHex("04"),            // no length
      FromHex("0300"),          // a bit string without its unused-bits byte
      FromHex("0200"),          // an empty integer
      FromHex("3003" "0300" "05"),
  };
  std::string sixteen;
  // Builds from the inside out, wrapping the previous bytes in a new header: 3000, then 30023000,
  // and so on. Sixteen rounds give 32 bytes, so the outermost length is 30 and the short form is
  // enough.
  for (int i = 0; i < 16; ++i) sixteen = FromHex("30") + std::string(1, static_cast<char>(sixteen.size())) + sixteen;
  bad.push_back(sixteen);
  for (const std::string& in : bad) {
    EXPECT_EQ(nullptr, Decode(in)) << ToHex(in);
    EXPECT_EQ(ZYL_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED, zyl_last_error()) << ToHex(in);
  }
  std::string fifteen;
  // One level fewer is accepted, which fixes the nesting limit at fifteen.
  for (int i = 0; i < 15; ++i) fifteen = FromHex("30") + std::string(1, static_cast<char>(fifteen.size())) + fifteen;
  zyl_der_decoder* d = Decode(fifteen);
  EXPECT_NE(nullptr, d);
  zyl_der_decoder_destroy(d);
  // Empty siblings do not add up to a depth.
  std::string siblings = FromHex("3028");
  // Twenty empty sequences of two bytes fill the 0x28, or 40, content bytes the outer header
  // promises.
  for (int i = 0; i < 20; ++i) siblings += FromHex("3000");
  d = Decode(siblings);
  EXPECT_NE(nullptr, d);
  zyl_der_decoder_destroy(d);
}

TEST_F(CalDer, EncoderWritesNestedContainers) {
  zyl_der_encoder* e = zyl_der_encoder_new(zyl_default_allocator(), 512);
  ASSERT_NE(nullptr, e);
  zyl_byte_cursor out;
  // A fresh encoder has no contents to give, and closing a container when none is open fails with
  // a different error.
  EXPECT_EQ(ZYL_OP_ERR, zyl_der_encoder_get_contents(e, &out));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  EXPECT_EQ(ZYL_OP_ERR, zyl_der_encoder_end_sequence(e));
  EXPECT_EQ(ZYL_ERROR_LIST_EMPTY, zyl_last_error());
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_begin_sequence(e));
  // 80 has its top bit set and would read as negative, so the encoder must put a zero byte before
  // it: 02 02 00 80.
  std::string eighty = FromHex("80");
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_write_integer(e, zyl_byte_cursor_from_array(eighty.data(), 1)));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_write_boolean(e, true));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_begin_set(e));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_write_null(e));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_write_bit_string(e, zyl_byte_cursor_from_c_str("\x01")));
  // The set and the sequence are still open here and their lengths are not final, so contents are
  // refused.
  EXPECT_EQ(ZYL_OP_ERR, zyl_der_encoder_get_contents(e, &out));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_end_set(e));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_end_sequence(e));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_get_contents(e, &out));
  // The set holds 2 + 4 = 6 bytes. The sequence holds 4 for the integer, 3 for the boolean and 8
  // for the set with its header, which makes 15, or 0f.
  EXPECT_EQ("300f" "02020080" "0101ff" "3106" "0500" "03020001", S(out));
  zyl_der_encoder_destroy(e);

  e = zyl_der_encoder_new(zyl_default_allocator(), 300);
  // The header 04 81 c8 plus 200 bytes takes 203 of the 300, leaving 97 for the second write.
  std::string two_hundred(200, 'z');
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_write_octet_string(e, zyl_byte_cursor_from_array(two_hundred.data(), 200)));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_get_contents(e, &out));
  EXPECT_EQ("0481c8", S(out).substr(0, 6));
  EXPECT_EQ(203u, out.len);
  // No room for a second one.
  EXPECT_EQ(ZYL_OP_ERR, zyl_der_encoder_write_octet_string(e, zyl_byte_cursor_from_array(two_hundred.data(), 200)));
  EXPECT_EQ(ZYL_ERROR_INVALID_BUFFER_SIZE, zyl_last_error());
  zyl_der_encoder_destroy(e);

  // What the writer makes, the reader reads back.
  e = zyl_der_encoder_new(zyl_default_allocator(), 70000);
  // 66000 is above 65535, so two length bytes are not enough. The encoder goes straight to four,
  // since the decoder refuses three.
  std::string big(66000, 'q');
  zyl_der_encoder_begin_sequence(e);
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_write_octet_string(e, zyl_byte_cursor_from_array(big.data(), big.size())));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_end_sequence(e));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_encoder_get_contents(e, &out));
  EXPECT_EQ("3084", S(out).substr(0, 4));
  // The cursor is only a view of the encoder's output, so the encoder is destroyed after the
  // decoder.
  zyl_der_decoder* d = zyl_der_decoder_new(zyl_default_allocator(), out);
  ASSERT_NE(nullptr, d);
  ASSERT_TRUE(zyl_der_decoder_next(d));
  ASSERT_TRUE(zyl_der_decoder_next(d));
  EXPECT_EQ(66000u, zyl_der_decoder_tlv_length(d));
  zyl_der_decoder_destroy(d);
  zyl_der_encoder_destroy(e);
}

// Broken preconditions end the process with these exact texts.
void NextlessAccess() {
  // A new decoder stands before the first element, so asking for a type without calling next is
  // fatal.
  std::string in = FromHex("0500");
  zyl_der_decoder_tlv_type(Decode(in));
}
void WalkedPastTheEnd() {
  std::string in = FromHex("0500");
  zyl_der_decoder* d = Decode(in);
  // The first next lands on the only element and the second steps beyond it.
  zyl_der_decoder_next(d);
  zyl_der_decoder_next(d);
  zyl_der_decoder_tlv_length(d);
}
void CountOfPrimitive() {
  std::string in = FromHex("020105");
  zyl_der_decoder* d = Decode(in);
  zyl_der_decoder_next(d);
  zyl_der_decoder_tlv_count(d);
}
void BlobOfNull() {
  std::string in = FromHex("0500");
  zyl_der_decoder* d = Decode(in);
  zyl_der_decoder_next(d);
  zyl_byte_cursor blob;
  zyl_der_decoder_tlv_blob(d, &blob);
}
void DecoderWithoutMemory() {
  crt_test::FailingAllocator alloc(1);
  std::string in = FromHex("0500");
  zyl_der_decoder_new(&alloc.base, zyl_byte_cursor_from_array(in.data(), in.size()));
}
void EncoderWithoutMemory() {
  crt_test::FailingAllocator alloc(1);
  zyl_der_encoder_new(&alloc.base, 16);
}
void SequenceWithoutMemory() {
  crt_test::FailingAllocator alloc;
  zyl_der_encoder* e = zyl_der_encoder_new(&alloc.base, 16);
  // Creating the encoder must succeed first; the failure is then aimed at the next acquisition,
  // the one made for the sequence.
  alloc.fail_at = alloc.acquires + 1;
  zyl_der_encoder_begin_sequence(e);
}

TEST_F(CalDer, FatalAssertionTexts) {
  // The patterns are regular expressions, hence the escaped brackets and dots, and they accept any
  // source line number. The leading newline pins the end of the condition, so the short "decoder"
  // cannot match a longer condition that starts with the same word.
  const char* const tail = "\nExiting Application";
  EXPECT_DEATH(NextlessAccess(), std::string(":[0-9]+: decoder->tlv_idx < \\(int\\)decoder->tlvs.length") + tail);
  EXPECT_DEATH(WalkedPastTheEnd(), std::string(":[0-9]+: decoder->tlv_idx < \\(int\\)decoder->tlvs.length") + tail);
  EXPECT_DEATH(CountOfPrimitive(), std::string(":[0-9]+: tlv\\.tag & ZYL_DER_FORM_CONSTRUCTED") + tail);
  EXPECT_DEATH(BlobOfNull(), std::string(":[0-9]+: tlv->tag != ZYL_DER_NULL") + tail);
  EXPECT_DEATH(DecoderWithoutMemory(), std::string(":[0-9]+: decoder") + tail);
  EXPECT_DEATH(EncoderWithoutMemory(), std::string(":[0-9]+: encoder") + tail);
  EXPECT_DEATH(SequenceWithoutMemory(), std::string(":[0-9]+: seq_buf") + tail);
}

}  // namespace

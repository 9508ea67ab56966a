// Event-stream start-up, header lists, whole messages and the streaming
// decoder's failures.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "EventStreamTestSupport.h"
#include "TestAllocator.h"
#include "zyl/checksums/crc.h"

using es_test::Describe;
using es_test::Hex;
using es_test::Recorder;

namespace {

// Takes ints so that a braced list can hold 128 or 255, which would be narrowing errors in a list
// of signed chars; the cast keeps the low eight bits.
std::string Bytes(const std::vector<int>& v) {
  std::string out;
  for (int b : v) out += static_cast<char>(b);
  return out;
}

// Overwrites four bytes in place, most significant first, so the string must already reach at + 4.
// For 0x01020304 the shifts are 24, 16, 8 and 0, giving 01 02 03 04.
void PutBe32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Checksums the half-open range [from, to). prev is the running value of an earlier range; 0
// starts a new checksum.
uint32_t Crc(const std::string& s, size_t from, size_t to, uint32_t prev) {
  return zyl_checksums_crc32(reinterpret_cast<const uint8_t*>(s.data()) + from, static_cast<int>(to - from), prev);
}

// A message around a raw headers region and payload, both checksums right.
std::string Frame(const std::string& headers, const std::string& payload) {
  // The prelude is 12 bytes: total length at 0, headers length at 4, prelude checksum at 8.
  std::string m(12, '\0');
  // The 16 bytes of overhead are the prelude plus the 4-byte checksum at the end, so an empty
  // message has a total of 16.
  PutBe32(&m, 0, static_cast<uint32_t>(16 + headers.size() + payload.size()));
  PutBe32(&m, 4, static_cast<uint32_t>(headers.size()));
  // Covers only the two length fields, so both must be written first.
  PutBe32(&m, 8, Crc(m, 0, 8, 0));
  m += headers + payload + std::string(4, '\0');
  // Covers everything before the last four bytes, the prelude checksum included, which is why it
  // is computed last.
  PutBe32(&m, m.size() - 4, Crc(m, 0, m.size() - 4, 0));
  return m;
}

// Fixes both checksums after a change of the prelude or body.
void Reseal(std::string* m) {
  // The order matters: the message checksum covers bytes 8 to 11, so a prelude checksum written
  // afterwards would make it wrong.
  PutBe32(m, 8, Crc(*m, 0, 8, 0));
  PutBe32(m, m->size() - 4, Crc(*m, 0, m->size() - 4, 0));
}

// Borrows the string's bytes without copying them, so the string has to outlive the buffer and
// whatever is built in place on it. Callers therefore pass a named string, not a temporary.
zyl_byte_buf Buf(const std::string& s) { return zyl_byte_buf_from_array(s.data(), s.size()); }

// Copies the encoded bytes out, so the result stays usable after the message has been cleaned up.
std::string Encoded(zyl_event_stream_message* m) {
  return std::string(reinterpret_cast<const char*>(zyl_event_stream_message_buffer(m)),
                     zyl_event_stream_message_total_length(m));
}

// Gives each test a registered library and an empty header list. Teardown runs in reverse,
// releasing the list before the library goes. A test that cleans the list up midway initialises it
// again before adding more.
class EventStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zyl_event_stream_library_init(zyl_default_allocator());
    ASSERT_EQ(0, zyl_event_stream_headers_list_init(&list_, zyl_default_allocator()));
  }
  void TearDown() override {
    zyl_event_stream_headers_list_cleanup(&list_);
    zyl_event_stream_library_clean_up();
  }
  zyl_array_list list_;
};

TEST(EventStreamLibraryTest, InitRegistersAndCleanUpRemoves) {
  zyl_event_stream_library_init(zyl_default_allocator());
  // The second init has to be harmless, and it is not counted: the single clean-up below already
  // removes every name.
  zyl_event_stream_library_init(zyl_default_allocator());
  for (int code = ZYL_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH; code <= ZYL_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED;
       ++code) {
    EXPECT_STRNE("Unknown Error Code", zyl_error_name(code)) << code;
  }
  EXPECT_STREQ("libzyl-eventlib: ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE, prelude checksum was incorrect",
               zyl_error_debug_str(0x1003));
  EXPECT_STREQ("message parser encountered an illegal state", zyl_error_str(0x1007));
  // One past the last registered code, so the table must end at 0x100b.
  EXPECT_STREQ("Unknown Error Code", zyl_error_name(0x100c));
  const char* names[] = {"event-stream-general", "event-stream-channel-handler", "event-stream-rpc-server",
                         "event-stream-rpc-client"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(names[i], zyl_log_subject_name(0x1000 + i));
  zyl_event_stream_library_clean_up();
  for (int code = 0x1000; code <= 0x100b; ++code) EXPECT_STREQ("Unknown Error Code", zyl_error_name(code));
  EXPECT_STREQ("Unknown", zyl_log_subject_name(0x1000));
  EXPECT_STREQ("Unknown Error Code", zyl_error_name(0x400));  // the I/O library went with it
  // Cleaning up twice is allowed as well, and a later init must register everything again.
  zyl_event_stream_library_clean_up();
  zyl_event_stream_library_init(zyl_default_allocator());
  EXPECT_STREQ("ZYL_ERROR_EVENT_STREAM_RPC_STREAM_NOT_ACTIVATED", zyl_error_name(0x100b));
  EXPECT_STREQ("event-stream-rpc-client", zyl_log_subject_name(0x1003));
  zyl_event_stream_library_clean_up();
}

TEST_F(EventStreamTest, KnownEncodings) {
  zyl_event_stream_message m;
  ASSERT_EQ(0, zyl_event_stream_message_init(&m, zyl_default_allocator(), nullptr, nullptr));
  const std::string empty = Encoded(&m);
  ASSERT_EQ(16u, empty.size());
  std::string expected(12, '\0');
  // Only the total is set; the headers length at offset 4 stays zero because the message has
  // neither headers nor payload.
  PutBe32(&expected, 0, 16);
  PutBe32(&expected, 8, Crc(expected, 0, 8, 0));
  expected += std::string(4, '\0');
  PutBe32(&expected, 12, Crc(expected, 0, 12, 0));
  EXPECT_EQ(Hex(expected), Hex(empty));
  EXPECT_EQ(0u, zyl_event_stream_message_payload_len(&m));
  zyl_event_stream_message_clean_up(&m);

  ASSERT_EQ(0, zyl_event_stream_add_int32_header(&list_, "x", 1, 1));
  // Seven bytes: 1 for the name length, 1 for the name, 1 for the type and 4 for the value. In the
  // hex below these are 01, 78, 04 and 00000001.
  EXPECT_EQ(7u, zyl_event_stream_compute_headers_required_buffer_len(&list_));
  uint8_t out[8];
  EXPECT_EQ(7u, zyl_event_stream_write_headers_to_buffer(&list_, out));
  EXPECT_EQ("01780400000001", Hex(std::string(reinterpret_cast<char*>(out), 7)));
  zyl_event_stream_headers_list_cleanup(&list_);
  // The list was just released, so it needs a new init before the next header is added; teardown
  // then releases this second one.
  ASSERT_EQ(0, zyl_event_stream_headers_list_init(&list_, zyl_default_allocator()));
  ASSERT_EQ(0, zyl_event_stream_add_string_header(&list_, "s", 1, "", 0, 1));
  ASSERT_EQ(0, zyl_event_stream_add_bool_header(&list_, "t", 1, 1));
  // The empty string takes 5 bytes (name length, name, type, two-byte value length) and the bool
  // takes 3. A bool has no value bytes, since its type byte alone says true (0) or false (1).
  EXPECT_EQ(8u, zyl_event_stream_compute_headers_required_buffer_len(&list_));
  EXPECT_EQ(8u, zyl_event_stream_write_headers_to_buffer(&list_, out));
  EXPECT_EQ("0173070000" "017400", Hex(std::string(reinterpret_cast<char*>(out), 8)));
  // A null list counts as an empty one: no bytes are needed and none are written.
  EXPECT_EQ(0u, zyl_event_stream_compute_headers_required_buffer_len(nullptr));
  EXPECT_EQ(0u, zyl_event_stream_write_headers_to_buffer(nullptr, out));
}

TEST_F(EventStreamTest, AddersStoreTypesAndReadersReadThemBack) {
  const uint8_t uuid[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  uint8_t bytes[] = {0xde, 0xad};
  ASSERT_EQ(0, zyl_event_stream_add_bool_header(&list_, "t", 1, 1));
  ASSERT_EQ(0, zyl_event_stream_add_bool_header(&list_, "f", 1, 0));
  ASSERT_EQ(0, zyl_event_stream_add_byte_header(&list_, "b", 1, -128));
  ASSERT_EQ(0, zyl_event_stream_add_int16_header(&list_, "s", 1, -2));
  ASSERT_EQ(0, zyl_event_stream_add_int32_header(&list_, "i", 1, INT32_MIN));
  ASSERT_EQ(0, zyl_event_stream_add_int64_header(&list_, "l", 1, INT64_MAX));
  // The last argument chooses ownership: 0 keeps a pointer to the caller's bytes, which must then
  // outlive the list, and 1 makes a copy.
  ASSERT_EQ(0, zyl_event_stream_add_bytebuf_header(&list_, "y", 1, bytes, 2, 0));
  ASSERT_EQ(0, zyl_event_stream_add_string_header(&list_, "str", 3, "abc", 3, 0));
  ASSERT_EQ(0, zyl_event_stream_add_timestamp_header(&list_, "ts", 2, -1));
  ASSERT_EQ(0, zyl_event_stream_add_uuid_header(&list_, "u", 1, uuid));
  // Each entry reads name, wire type number, value. Strings and byte buffers show their value in
  // hex, so "abc" becomes 616263. Both bools come from one adder but get different types.
  const char* expected[] = {"t|0|true",
                            "f|1|false",
                            "b|2|-128",
                            "s|3|-2",
                            "i|4|-2147483648",
                            "l|5|9223372036854775807",
                            "y|6|dead",
                            "str|7|616263",
                            "ts|8|-1",
                            "u|9|000102030405060708090a0b0c0d0e0f"};
  ASSERT_EQ(10u, zyl_array_list_length(&list_));
  for (size_t i = 0; i < 10; ++i) {
    void* p = nullptr;
    zyl_array_list_get_at_ptr(&list_, &p, i);
    EXPECT_EQ(expected[i], Describe(static_cast<zyl_event_stream_header_value_pair*>(p)));
  }
  // Borrowed values point at the caller's bytes.
  void* p = nullptr;
  // Index 6 is the byte buffer header "y", added with the copy flag at 0.
  zyl_array_list_get_at_ptr(&list_, &p, 6);
  EXPECT_EQ(bytes, static_cast<zyl_event_stream_header_value_pair*>(p)->header_value.variable_len_val);
}


TEST(EventStreamHeadersTest, CleanUpFreesCopiesOnlyAndFailuresLeaveTheListAlone) {
  crt_test::FailingAllocator alloc;
  zyl_array_list list;
  ASSERT_EQ(0, zyl_event_stream_headers_list_init(&list, &alloc.base));
  // The baseline is taken after init, so the list's own storage is not mistaken for a copied
  // value.
  const size_t list_blocks = alloc.live;
  std::string borrowed = "borrowed";
  ASSERT_EQ(0, zyl_event_stream_add_string_header(&list, "a", 1, borrowed.data(), 8, 0));
  EXPECT_EQ(list_blocks, alloc.live);
  ASSERT_EQ(0, zyl_event_stream_add_string_header(&list, "b", 1, "copied", 6, 1));
  // A copied value costs exactly one block, which the list's clean-up has to release.
  EXPECT_EQ(list_blocks + 1, alloc.live);
  // A failing copy leaves the list as it was.
  alloc.fail_at = alloc.acquires + 1;
  // The failure is armed for the very next acquire, which is the copy of these three bytes. The
  // length must still be 2 afterwards, or clean-up would walk over a half-built header.
  EXPECT_EQ(-1, zyl_event_stream_add_bytebuf_header(&list, "c", 1, reinterpret_cast<uint8_t*>(&borrowed[0]), 3, 1));
  EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error());
  EXPECT_EQ(2u, zyl_array_list_length(&list));
  // Names over 127 bytes do not fit the record.
  const std::string long_name(128, 'n');
  EXPECT_EQ(-1, zyl_event_stream_add_int32_header(&list, long_name.data(), 128, 1));
  EXPECT_EQ(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, zyl_last_error());
  // 127 is the longest name accepted; the 128 bytes tried above are one too many.
  EXPECT_EQ(0, zyl_event_stream_add_int32_header(&list, long_name.data(), 127, 1));
  zyl_event_stream_headers_list_cleanup(&list);
  // Zero live blocks shows that the copy of "copied" and the list storage were released. The
  // borrowed string belongs to the test and was never counted.
  EXPECT_EQ(0u, alloc.live);
  EXPECT_EQ(nullptr, list.data);
  zyl_event_stream_headers_list_cleanup(nullptr);
}

// The builders fill a single record from cursors, with no list and no allocator. The value stays
// borrowed, so the record needs no clean-up but depends on the caller's bytes.
TEST(EventStreamHeadersTest, ByValueBuilders) {
  zyl_event_stream_header_value_pair h;
  // The longest value a two-byte length can carry. One byte more, as in too_long below, would wrap
  // to 0 if the length were simply cut to 16 bits, so it has to be refused.
  const std::string value(65535, 'v');
  ASSERT_EQ(0, zyl_event_stream_create_string_header(&h, zyl_byte_cursor_from_c_str("name"),
                                                     zyl_byte_cursor_from_array(value.data(), value.size())));
  EXPECT_EQ(ZYL_EVENT_STREAM_HEADER_STRING, h.header_value_type);
  EXPECT_EQ(65535, h.header_value_len);
  EXPECT_EQ(0, h.value_owned);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(value.data()), h.header_value.variable_len_val);
  const std::string too_long(65536, 'v');
  EXPECT_EQ(-1, zyl_event_stream_create_string_header(&h, zyl_byte_cursor_from_c_str("name"),
                                                      zyl_byte_cursor_from_array(too_long.data(), too_long.size())));
  EXPECT_EQ(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, zyl_last_error());
  ASSERT_EQ(0, zyl_event_stream_create_int32_header(&h, zyl_byte_cursor_from_c_str("n"), -7));
  EXPECT_EQ("n|4|-7", Describe(&h));
  const std::string long_name(128, 'n');
  EXPECT_EQ(-1, zyl_event_stream_create_int32_header(&h, zyl_byte_cursor_from_array(long_name.data(), 128), 1));
  EXPECT_EQ(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, zyl_last_error());
  // The value is short here, so the refusal can only come from the 128-byte name.
  EXPECT_EQ(-1, zyl_event_stream_create_string_header(&h, zyl_byte_cursor_from_array(long_name.data(), 128),
                                                      zyl_byte_cursor_from_c_str("v")));
}

TEST_F(EventStreamTest, EncodingLimits) {
  // Two string headers of 65543 and 65530 bytes: one byte over the region's limit.
  const std::string big(65535, 'a');
  ASSERT_EQ(0, zyl_event_stream_add_string_header(&list_, "big1", 4, big.data(), 65535, 0));
  ASSERT_EQ(0, zyl_event_stream_add_string_header(&list_, "big2", 4, big.data(), 65522, 0));
  // Each header adds 8 bytes around its value: name length 1, name 4, type 1, value length 2. So
  // 65535 + 8 + 65522 + 8 = 131073, against a limit of 131072. Computing the size still succeeds;
  // it is building the message that refuses it.
  EXPECT_EQ(131073u, zyl_event_stream_compute_headers_required_buffer_len(&list_));
  zyl_event_stream_message m;
  EXPECT_EQ(-1, zyl_event_stream_message_init(&m, zyl_default_allocator(), &list_, nullptr));
  EXPECT_EQ(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, zyl_last_error());
  // A failed init leaves a null buffer, so there is nothing to clean up and m can be used again
  // below.
  EXPECT_EQ(nullptr, m.message_buffer.buffer);

  const std::string payload(16777201, 'p');  // total one over 16 MiB
  const zyl_byte_buf payload_buf = Buf(payload);
  // 16777201 payload bytes plus 16 of overhead make 16777217. The payload alone is under the
  // limit, so the check must be on the total.
  EXPECT_EQ(-1, zyl_event_stream_message_init(&m, zyl_default_allocator(), nullptr, &payload_buf));
  EXPECT_EQ(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, zyl_last_error());
  // Adding 16 to SIZE_MAX - 8 wraps round to 7, which would pass the size limit. The overflow must
  // be caught before any payload byte is read, because the pointer leads only to the small message
  // struct.
  const zyl_byte_buf huge = {SIZE_MAX - 8, reinterpret_cast<uint8_t*>(&m), SIZE_MAX - 8, nullptr};
  EXPECT_EQ(-1, zyl_event_stream_message_init(&m, zyl_default_allocator(), nullptr, &huge));
  EXPECT_EQ(ZYL_ERROR_OVERFLOW_DETECTED, zyl_last_error());
}

// Each case breaks one thing and expects the error of the first check that should notice it. The
// order is buffer length, prelude checksum, message checksum, headers length.
TEST_F(EventStreamTest, ValidationChecksInOrder) {
  ASSERT_EQ(0, zyl_event_stream_add_int32_header(&list_, "x", 1, 1));
  zyl_event_stream_message built;
  const std::string payload_text = "payload";
  const zyl_byte_buf payload = Buf(payload_text);
  ASSERT_EQ(0, zyl_event_stream_message_init(&built, zyl_default_allocator(), &list_, &payload));
  const std::string good = Encoded(&built);
  zyl_event_stream_message_clean_up(&built);

  struct Case {
    const char* what;
    std::string bytes;
    int error;
  };
  std::vector<Case> cases;
  // One byte short of the 16 that the smallest message needs, so there is not even room for the
  // prelude and final checksum.
  cases.push_back({"15 bytes", good.substr(0, 15), ZYL_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH});
  cases.push_back({"one byte more", good + "x", ZYL_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH});
  cases.push_back({"one byte less", good.substr(0, good.size() - 1), ZYL_ERROR_EVENT_STREAM_BUFFER_LENGTH_MISMATCH});
  std::string prelude_flip = good;
  // Byte 5 lies in the headers length, turning 7 into 65543. The expected error is still the
  // prelude checksum, which shows that the length is not trusted before its checksum has matched.
  prelude_flip[5] ^= 1;
  cases.push_back({"prelude byte", prelude_flip, ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE});
  std::string crc_flip = good;
  // Byte 9 belongs to the stored prelude checksum itself; the lengths it covers are intact.
  crc_flip[9] ^= 1;
  cases.push_back({"prelude crc", crc_flip, ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE});
  // Walks over the headers, the payload and the final checksum, flipping one bit at a time. A
  // CRC-32 detects every single-bit change, so no position may slip through.
  for (size_t i = 12; i < good.size(); ++i) {
    std::string flip = good;
    flip[i] ^= 0x80;
    cases.push_back({"body byte", flip, ZYL_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE});
  }
  std::string long_headers = good;
  // The message is 30 bytes, so at most 30 - 16 = 14 can be headers; this claims 15. Without
  // resealing, the prelude checksum would fail first and the length check would not be reached.
  PutBe32(&long_headers, 4, static_cast<uint32_t>(good.size() - 15));
  Reseal(&long_headers);
  cases.push_back({"headers length", long_headers, ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN});
  for (const Case& c : cases) {
    zyl_byte_buf buf = Buf(c.bytes);
    zyl_event_stream_message m;
    EXPECT_EQ(-1, zyl_event_stream_message_from_buffer(&m, zyl_default_allocator(), &buf)) << c.what;
    EXPECT_EQ(c.error, zyl_last_error()) << c.what;
    // A refused message must not keep pointing at the input.
    EXPECT_EQ(nullptr, m.message_buffer.buffer) << c.what;
    EXPECT_EQ(-1, zyl_event_stream_message_from_buffer_copy(&m, zyl_default_allocator(), &buf)) << c.what;
  }

  // In place and as a copy.
  std::string bytes = good;
  zyl_byte_buf buf = Buf(bytes);
  zyl_event_stream_message in_place, copy;
  ASSERT_EQ(0, zyl_event_stream_message_from_buffer(&in_place, zyl_default_allocator(), &buf));
  ASSERT_EQ(0, zyl_event_stream_message_from_buffer_copy(&copy, zyl_default_allocator(), &buf));
  // The in-place message uses the string's own bytes, so it is valid only while they are; the copy
  // has its own storage.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(bytes.data()), zyl_event_stream_message_buffer(&in_place));
  EXPECT_NE(reinterpret_cast<const uint8_t*>(bytes.data()), zyl_event_stream_message_buffer(&copy));
  EXPECT_EQ(good, Encoded(&copy));
  EXPECT_EQ(7u, zyl_event_stream_message_headers_len(&copy));
  EXPECT_EQ(payload_text, std::string(reinterpret_cast<const char*>(zyl_event_stream_message_payload(&copy)),
                                      zyl_event_stream_message_payload_len(&copy)));
  zyl_event_stream_message_clean_up(&in_place);
  zyl_event_stream_message_clean_up(&copy);
}

TEST_F(EventStreamTest, HeaderRegionBoundsAreCheckedBeforeReading) {
  // Regions are laid out as name length, name, type, value. An empty name is legal: {0, 0} is a
  // nameless true. The 128-byte name is complete and fails only for its length, whereas the cut
  // cases promise more bytes than the region has.
  const struct {
    const char* what;
    std::string region;
    int error;  // 0: decodes
  } cases[] = {
      {"whole", Bytes({1, 'x', 4, 0, 0, 0, 1}), 0},
      {"empty name", Bytes({0, 0}), 0},
      {"name past the end", Bytes({5, 'a', 'b'}), ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
      {"no type byte", Bytes({1, 'x'}), ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
      {"int32 cut", Bytes({1, 'x', 4, 0, 0}), ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
      {"uuid cut", Bytes({1, 'u', 9, 1, 2, 3}), ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
      {"string length cut", Bytes({1, 's', 7, 0}), ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
      {"string value cut", Bytes({1, 's', 7, 0, 3, 'a', 'b'}), ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
      {"unknown type", Bytes({1, 'x', 10}), ZYL_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE},
      {"type 255", Bytes({1, 'x', 255}), ZYL_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE},
      {"name of 128", Bytes({128}) + std::string(128, 'n') + Bytes({0}),
       ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED},
  };
  for (const auto& c : cases) {
    // Heap copies of exactly the region's size, so a read past it is seen.
    std::vector<uint8_t> region(c.region.begin(), c.region.end());
    // A new list for each region keeps headers read in one case out of the next.
    zyl_array_list list;
    ASSERT_EQ(0, zyl_event_stream_headers_list_init(&list, zyl_default_allocator()));
    const int rc = zyl_event_stream_read_headers_from_buffer(&list, region.data(), region.size());
    if (c.error == 0) {
      EXPECT_EQ(0, rc) << c.what;
    } else {
      EXPECT_EQ(-1, rc) << c.what;
      EXPECT_EQ(c.error, zyl_last_error()) << c.what;
    }
    zyl_event_stream_headers_list_cleanup(&list);
  }
  // The same through a whole message, and the region's limit.
  std::string m = Frame(Bytes({1, 's', 7, 0, 9, 'a'}), "payload!!");
  zyl_byte_buf buf = Buf(m);
  zyl_event_stream_message message;
  // Accepted, because lengths and checksums are right and the headers are not decoded yet. The
  // header claims 9 value bytes while its region holds 1, so decoding must stop there and not take
  // the other 8 from the payload behind it.
  ASSERT_EQ(0, zyl_event_stream_message_from_buffer(&message, zyl_default_allocator(), &buf));
  EXPECT_EQ(-1, zyl_event_stream_message_headers(&message, &list_));
  EXPECT_EQ(ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN, zyl_last_error());
  std::vector<uint8_t> region(131073, 0);
  // The region is one byte over 128 KiB. Its zeros would read as nameless bools with an odd byte
  // left over, so a size error, and not a bad length, shows that the limit is tested first.
  EXPECT_EQ(-1, zyl_event_stream_read_headers_from_buffer(&list_, region.data(), region.size()));
  EXPECT_EQ(ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED, zyl_last_error());
}

TEST_F(EventStreamTest, DecoderReportsPreludeFailuresThroughOnError) {
  std::string bad_crc = Frame("", "abc");
  bad_crc[8] ^= 1;
  // Rebuilds the damaged checksum as it stands in the message. Going through uint8_t keeps a byte
  // of 0x80 or more from being sign-extended over the higher bits where char is signed.
  const uint32_t stored = (static_cast<uint32_t>(static_cast<uint8_t>(bad_crc[8])) << 24) |
                          (static_cast<uint32_t>(static_cast<uint8_t>(bad_crc[9])) << 16) |
                          (static_cast<uint32_t>(static_cast<uint8_t>(bad_crc[10])) << 8) |
                          static_cast<uint8_t>(bad_crc[11]);
  char text[80];
  snprintf(text, sizeof(text), "CRC Mismatch. prelude_crc was 0x%08X, but computed 0x%08X", stored,
           Crc(bad_crc, 0, 8, 0));
  std::string twelve(12, '\0');
  // A total of 12 is below the minimum of 16. The checksum is made valid here and in the preludes
  // below, so that the length checks are reached.
  PutBe32(&twelve, 0, 12);
  PutBe32(&twelve, 8, Crc(twelve, 0, 8, 0));
  std::string big_headers(12, '\0');
  // 200000 leaves ample room for 131073 header bytes, so the only rule broken is the limit on the
  // headers.
  PutBe32(&big_headers, 0, 200000);
  PutBe32(&big_headers, 4, 131073);
  PutBe32(&big_headers, 8, Crc(big_headers, 0, 8, 0));
  std::string big_total(12, '\0');
  PutBe32(&big_total, 0, 16777217);
  PutBe32(&big_total, 8, Crc(big_total, 0, 8, 0));
  std::string headers_over_total(12, '\0');
  // A total of 20 leaves 20 - 16 = 4 bytes for headers, one fewer than the 5 claimed.
  PutBe32(&headers_over_total, 0, 20);
  PutBe32(&headers_over_total, 4, 5);
  PutBe32(&headers_over_total, 8, Crc(headers_over_total, 0, 8, 0));

  const struct {
    const char* what;
    std::string bytes;
    int error;
    std::string event;
  } cases[] = {
      {"prelude crc", bad_crc, ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE,
       std::string("error ZYL_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE ") + text},
      {"total 12", twelve, ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
       "error ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN"},
      {"headers over total", headers_over_total, ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN,
       "error ZYL_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN"},
      {"headers 128 KiB + 1", big_headers, ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED,
       "error ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED Maximum message field size exceeded"},
      {"total 16 MiB + 1", big_total, ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED,
       "error ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED Maximum message field size exceeded"},
  };
  for (const auto& c : cases) {
    Recorder r;
    // Most inputs are a bare 12-byte prelude, so the decoder has to refuse as soon as the prelude
    // is complete, without waiting for a body.
    EXPECT_EQ(-1, r.Pump(c.bytes)) << c.what;
    EXPECT_EQ(c.error, zyl_last_error()) << c.what;
    ASSERT_EQ(1u, r.events.size()) << c.what;
    // rfind with position 0 can match only at the start, so this is a prefix test; any text after
    // the expected part is left open. The single event also means that no prelude was reported.
    EXPECT_EQ(0u, r.events[0].rfind(c.event, 0)) << r.events[0];
  }
}

TEST_F(EventStreamTest, DecoderRefusesHeadersThatLeaveTheirRegion) {
  // A string header whose value would swallow the payload and the checksum.
  const std::string swallow = Frame(Bytes({1, 's', 7, 0, 20, 'a'}), std::string(19, 'p'));
  const std::string name_past = Frame(Bytes({9, 'a'}), "payload");
  // Type 5 is an int64 and needs 8 value bytes, but its region has 2 left.
  const std::string fixed_past = Frame(Bytes({1, 'x', 5, 0, 0}), "payload");
  const std::string long_name = Frame(Bytes({128}) + std::string(128, 'n') + Bytes({0}), "");
  const std::string unknown = Frame(Bytes({1, 'x', 10}), "");
  // All frames have correct checksums, so only the header parsing can fail. A header that leaves
  // its region is an illegal parser state here, unlike in the whole-buffer reader, which reports
  // an invalid headers length.
  const struct {
    const char* what;
    std::string bytes;
    int error;
  } cases[] = {
      {"value past region", swallow, ZYL_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE},
      {"name past region", name_past, ZYL_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE},
      {"int64 past region", fixed_past, ZYL_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE},
      {"name over 127", long_name, ZYL_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED},
      {"unknown type", unknown, ZYL_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE},
  };
  for (const auto& c : cases) {
    // Runs each message in one piece and then byte by byte, since the bounds must hold however the
    // input is cut.
    for (size_t step : {c.bytes.size(), size_t{1}}) {
      Recorder r;
      int rc = 0;
      // Stops at the first failing pump, so rc and the last error belong to that call.
      for (size_t at = 0; at < c.bytes.size() && rc == 0; at += step) {
        rc = r.Pump(reinterpret_cast<const uint8_t*>(c.bytes.data()) + at, std::min(step, c.bytes.size() - at));
      }
      EXPECT_EQ(-1, rc) << c.what;
      EXPECT_EQ(c.error, zyl_last_error()) << c.what;
      // The prelude only: no header, no payload, no on_error.
      ASSERT_EQ(1u, r.events.size()) << c.what;
      EXPECT_EQ(0u, r.events[0].rfind("prelude", 0)) << c.what;
      EXPECT_EQ(0u, r.payload_calls) << c.what;
    }
  }
}

TEST_F(EventStreamTest, DecoderDeliversACorruptPayloadThenFailsTheChecksum) {
  std::string m = Frame("", "abcdef");
  // With no headers the payload starts at offset 12, so byte 14 is its third byte, the "c".
  m[14] ^= 1;
  Recorder r;
  EXPECT_EQ(-1, r.Pump(m));
  EXPECT_EQ(ZYL_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE, zyl_last_error());
  std::string corrupted = "abcdef";
  corrupted[2] ^= 1;
  // Payload is handed on as it arrives, before the final checksum can be compared. A receiver must
  // treat it as unverified until the message is complete.
  EXPECT_EQ(corrupted, r.payload);
  ASSERT_EQ(3u, r.events.size());
  EXPECT_EQ(0u, r.events[2].rfind("error ZYL_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE CRC Mismatch. message_crc "
                                  "was 0x", 0))
      << r.events[2];
  // The stored and computed values, in full.
  char expected[80];
  // The damage left the trailer alone, so the stored value equals the checksum of the undamaged
  // frame. The computed one comes from the changed bytes.
  const uint32_t stored = Crc(Frame("", "abcdef"), 0, m.size() - 4, 0);
  snprintf(expected, sizeof(expected), "CRC Mismatch. message_crc was 0x%08X, but computed 0x%08X", stored,
           Crc(m, 0, m.size() - 4, 0));
  EXPECT_EQ(std::string("error ZYL_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE ") + expected, r.events[2]);
}

TEST_F(EventStreamTest, DecoderOwnsASplitStringAndFreesIt) {
  const std::string m = Frame(Bytes({1, 's', 7, 0, 5, 'h', 'e', 'l', 'l', 'o', 1, 't', 0}), "");
  // Tries every cut that leaves both parts non-empty. Events must come out the same whether the
  // cut falls in the prelude, a name, a value or the final checksum.
  for (size_t split = 1; split < m.size(); ++split) {
    crt_test::FailingAllocator alloc;
    Recorder r(&alloc.base);
    ASSERT_EQ(0, r.Pump(m.substr(0, split)));
    ASSERT_EQ(0, r.Pump(m.substr(split)));
    ASSERT_EQ(3u, r.events.size()) << split;
    EXPECT_EQ("header s|7|68656c6c6f", r.events[1]) << split;
    EXPECT_EQ("header t|0|true", r.events[2]) << split;
    EXPECT_EQ(0u, r.payload_calls);
    // Checked while the recorder still exists, so the copy must be freed once its header is
    // delivered and not only when the decoder is cleaned up.
    EXPECT_EQ(0u, alloc.live) << split;
    // A split inside the value needs the copy; out of memory fails the pump.
    if (split > 17 && split < 22) {
      crt_test::FailingAllocator failing(1);
      Recorder f(&failing.base);
      EXPECT_EQ(-1, f.Pump(m.substr(0, split)));
      EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error());
    }
  }
  // Cleaned up halfway through a split value: the copy is freed.
  crt_test::FailingAllocator alloc;
  {
    Recorder r(&alloc.base);
    // Nineteen bytes end after "he", and the next pump adds one "l". The value is still
    // incomplete, so exactly one block is held until the recorder goes out of scope.
    ASSERT_EQ(0, r.Pump(m.substr(0, 19)));
    ASSERT_EQ(0, r.Pump(m.substr(19, 1)));
    EXPECT_EQ(1u, alloc.live);
  }
  EXPECT_EQ(0u, alloc.live);
}

TEST_F(EventStreamTest, DecoderEmptyInputAndTwoMessagesInOnePump) {
  Recorder r;
  EXPECT_EQ(0, r.Pump(nullptr, 0));
  // A size of 5 with no data pointer must count as no input, not be read.
  const zyl_byte_buf nothing = {5, nullptr, 0, nullptr};
  EXPECT_EQ(0, zyl_event_stream_streaming_decoder_pump(&r.decoder, &nothing));
  EXPECT_EQ(0, zyl_event_stream_streaming_decoder_pump(&r.decoder, nullptr));
  const std::string two = Frame(Bytes({1, 'x', 4, 0, 0, 0, 1}), "one") + Frame("", "");
  ASSERT_EQ(0, r.Pump(two));
  // The totals are 16 + 7 + 3 = 26 and 16. The decoder has to start afresh after the first
  // checksum to see the second prelude in the same pump. An empty payload causes no payload call,
  // hence the count of 1.
  EXPECT_EQ((std::vector<std::string>{"prelude 26 7", "header x|4|1", "payload end 3", "prelude 16 0"}), r.events);
  EXPECT_EQ(1u, r.payload_calls);
}

TEST_F(EventStreamTest, DebugPrinterRunningOutOfMemoryFailsWithOom) {
  ASSERT_EQ(0, zyl_event_stream_add_string_header(&list_, "s", 1, "value", 5, 0));
  ASSERT_EQ(0, zyl_event_stream_add_int32_header(&list_, "i", 1, 3));
  const std::string payload_text = "payload";
  const zyl_byte_buf payload = Buf(payload_text);
  zyl_event_stream_message built;
  ASSERT_EQ(0, zyl_event_stream_message_init(&built, zyl_default_allocator(), &list_, &payload));
  std::string bytes = Encoded(&built);
  zyl_event_stream_message_clean_up(&built);
  bool succeeded = false;
  // Fails the first allocation, then the second, and so on, until a run gets through without
  // hitting the failure. This covers each allocation the printer makes without fixing their
  // number; the bound only stops an endless loop.
  for (size_t fail_at = 1; !succeeded && fail_at < 10; ++fail_at) {
    crt_test::FailingAllocator alloc(fail_at);
    zyl_byte_buf buf = Buf(bytes);
    zyl_event_stream_message m;
    // Succeeds even when the first allocation is set to fail, because it works in place. The
    // message carries the failing allocator on to the printer.
    ASSERT_EQ(0, zyl_event_stream_message_from_buffer(&m, &alloc.base, &buf));
    FILE* f = tmpfile();
    ASSERT_NE(nullptr, f);
    const int rc = zyl_event_stream_message_to_debug_str(f, &m);
    fclose(f);
    if (rc == 0) {
      succeeded = true;
    } else {
      EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error()) << fail_at;
    }
    // The message itself only borrows bytes, so any block alive at this point was left behind by
    // the printer, whether it succeeded or failed.
    EXPECT_EQ(0u, alloc.live) << fail_at;
    zyl_event_stream_message_clean_up(&m);
  }
  // Makes sure the loop ended with a full run and not by reaching its bound, which would leave
  // later allocations untested.
  EXPECT_TRUE(succeeded);
}

}  // namespace

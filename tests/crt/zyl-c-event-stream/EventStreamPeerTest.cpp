// Messages encoded by the Python reference (struct, zlib.crc32) against the
// code's encoding, whole decoding, the streaming decoder at every split and
// one byte per pump, and the debug printer read back by Python's json.
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EventStreamTestSupport.h"
#include "TestEnv.h"

using es_test::Describe;
using es_test::HeaderSpec;
using es_test::Hex;
using es_test::Recorder;

namespace {

// One message to encode. The name also serves as the file name of its .bin and .json files, so it
// must be unique.
struct Case {
  std::string name;
  std::vector<HeaderSpec> headers;
  size_t payload_len;  // the pattern bytes
};

// Sixteen distinct bytes, from 0xf0 down to 0xe1, so a swapped or shifted byte shows.
std::string Uuid() {
  std::string u;
  for (int i = 0; i < 16; ++i) u += static_cast<char>(0xf0 - i);
  return u;
}

// The order matters: the last case takes its headers from cases[4], so inserting a case before
// "headers_128k" would change which headers it gets.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"empty", {}, 0});
  cases.push_back({"all_types",
                   {{"true", 0, 0, ""},
                    {"false", 1, 0, ""},
                    {"byte", 2, -5, ""},
                    {"int16", 3, 12345, ""},
                    {"int32", 4, -123456789, ""},
                    {"int64", 5, 1234567890123456789LL, ""},
                    {"bytes", 6, 0, std::string("\x00\xff\x10", 3)},
                    {":content-type", 7, 0, "application/json"},
                    {"time", 8, 1700000000123LL, ""},
                    {"id", 9, 0, Uuid()}},
                   5});
  // The smallest and largest integers, an empty and a 127-byte name, empty string and byte values,
  // and a name with a quote and a backslash that the debug printer must escape.
  cases.push_back({"extremes",
                   {{"", 2, -128, ""},
                    {std::string(127, 'n'), 3, -32768, ""},
                    {"i32", 4, INT32_MAX, ""},
                    {"min", 5, INT64_MIN, ""},
                    {"max", 8, INT64_MAX, ""},
                    {"es", 7, 0, ""},
                    {"eb", 6, 0, ""},
                    {"quote\"and\\", 7, 0, "v"}},
                   0});
  cases.push_back({"payload_only", {}, 1000});
  // Exactly 131072 bytes of headers: 65543 + 65529.
  const std::string big(65535, 'x');
  // Each header takes one byte for the name length, four for the name, one for the type and two
  // for the value length, so 8 + 65535 is 65543 and 8 + 65521 is 65529.
  cases.push_back({"headers_128k", {{"big1", 7, 0, big}, {"big2", 6, 0, big.substr(0, 65521)}}, 10});
  // The 16 bytes taken off are the 12-byte prelude and the 4-byte checksum at the end, so the
  // whole message is exactly 16777216 bytes.
  cases.push_back({"max_total_no_headers", {}, 16777216 - 16});
  const std::vector<HeaderSpec> headers_128k = cases[4].headers;
  cases.push_back({"max_total_with_headers", headers_128k, 16777216 - 16 - 131072});
  return cases;
}

// A file that cannot be opened yields an empty string, so callers see a missing reference as empty
// content.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string PeerScript() { return std::string(PLENTH_PEERS_DIR) + "/event_stream_ref.py"; }

// Writes a description of every case and runs the reference encoder over it.
std::string EncodeWithPython(const std::vector<Case>& cases) {
  const std::string dir = plenth_test::MakeTempDir("event_stream");
  {
    // The inner block closes the file before the script reads it.
    std::ofstream file(dir + "/cases.txt");
    for (const Case& c : cases) {
      file << "message " << c.name << "\n";
      for (const HeaderSpec& h : c.headers) {
        // A dash stands for an empty name or value, so a header line always has the same number of
        // fields.
        file << "header " << (h.name.empty() ? "-" : Hex(h.name)) << " " << h.type << " ";
        // Types 0 and 1 are the two booleans: the type itself is the value, so there is nothing to
        // write after it.
        if (h.type == 0 || h.type == 1) {
          file << "-";
        } else if (h.type == 6 || h.type == 7 || h.type == 9) {
          file << (h.bytes.empty() ? "-" : Hex(h.bytes));
        } else {
          file << h.number;
        }
        file << "\n";
      }
      // Just the length is passed on; the script has to produce the same bytes as
      // es_test::Pattern, which saves writing up to 16 MiB as text.
      file << "payload_pattern " << c.payload_len << "\nend\n";
    }
  }
  std::string out;
  EXPECT_EQ(0, plenth_test::RunCommand("python3 " + PeerScript() + " encode " + dir + "/cases.txt " + dir, &out))
      << out;
  return dir;
}

// The callbacks a decoder should make, in order: prelude, headers, payload. The payload counts as
// one event however many pieces it arrives in, and an empty payload has none, so one list fits all
// ways of splitting.
std::vector<std::string> ExpectedEvents(const Case& c, size_t total, size_t headers_len) {
  std::vector<std::string> events = {"prelude " + std::to_string(total) + " " + std::to_string(headers_len)};
  for (const HeaderSpec& h : c.headers) events.push_back("header " + Describe(h));
  if (c.payload_len > 0) events.push_back("payload end " + std::to_string(c.payload_len));
  return events;
}

class EventStreamPeerTest : public ::testing::Test {
 protected:
  // Runs the reference encoder once for all tests. The cases must exist before the encoding, which
  // reads them.
  static void SetUpTestSuite() {
    zyl_event_stream_library_init(zyl_default_allocator());
    cases_ = new std::vector<Case>(Cases());
    dir_ = new std::string(EncodeWithPython(*cases_));
  }
  static void TearDownTestSuite() {
    delete cases_;
    delete dir_;
    zyl_event_stream_library_clean_up();
  }
  static std::vector<Case>* cases_;
  static std::string* dir_;
};

std::vector<Case>* EventStreamPeerTest::cases_ = nullptr;
std::string* EventStreamPeerTest::dir_ = nullptr;

TEST_F(EventStreamPeerTest, EncodingMatchesTheReferenceAndDecodesBack) {
  for (const Case& c : *cases_) {
    SCOPED_TRACE(c.name);
    const std::string reference = ReadFile(*dir_ + "/" + c.name + ".bin");
    // Stops here if the script wrote no file for this case, before the sizes are compared.
    ASSERT_FALSE(reference.empty());
    zyl_array_list list;
    ASSERT_EQ(0, zyl_event_stream_headers_list_init(&list, zyl_default_allocator()));
    for (const HeaderSpec& h : c.headers) es_test::AddHeader(&list, h);
    const std::string payload = es_test::Pattern(c.payload_len);
    const zyl_byte_buf payload_buf = zyl_byte_buf_from_array(payload.data(), payload.size());
    zyl_event_stream_message m;
    ASSERT_EQ(0, zyl_event_stream_message_init(&m, zyl_default_allocator(), &list, &payload_buf));
    // The list is released before the message is read, so the encoded message must not depend on
    // it.
    zyl_event_stream_headers_list_cleanup(&list);
    // Copies the bytes out, because the message is released before they are compared.
    const std::string encoded(reinterpret_cast<const char*>(zyl_event_stream_message_buffer(&m)),
                              zyl_event_stream_message_total_length(&m));
    zyl_event_stream_message_clean_up(&m);
    ASSERT_EQ(reference.size(), encoded.size());
    // Compared as a boolean, so a mismatch does not print messages of up to 16 MiB.
    EXPECT_TRUE(reference == encoded);

    // Whole-buffer decoding of the reference bytes.
    zyl_byte_buf buf = zyl_byte_buf_from_array(reference.data(), reference.size());
    ASSERT_EQ(0, zyl_event_stream_message_from_buffer(&m, zyl_default_allocator(), &buf));
    ASSERT_EQ(0, zyl_event_stream_headers_list_init(&list, zyl_default_allocator()));
    ASSERT_EQ(0, zyl_event_stream_message_headers(&m, &list));
    ASSERT_EQ(c.headers.size(), zyl_array_list_length(&list));
    for (size_t i = 0; i < c.headers.size(); ++i) {
      void* p = nullptr;
      zyl_array_list_get_at_ptr(&list, &p, i);
      // Describe renders the specification and the decoded header in the same form, so name, type
      // and value are compared as one string. The pointer leads into the list and is used before
      // its cleanup.
      EXPECT_EQ(Describe(c.headers[i]), Describe(static_cast<zyl_event_stream_header_value_pair*>(p)));
    }
    zyl_event_stream_headers_list_cleanup(&list);
    // Must hold before the next check, which reads payload_len bytes from the message.
    ASSERT_EQ(c.payload_len, zyl_event_stream_message_payload_len(&m));
    EXPECT_TRUE(payload == std::string(reinterpret_cast<const char*>(zyl_event_stream_message_payload(&m)),
                                       c.payload_len));
    zyl_event_stream_message_clean_up(&m);
  }
}

TEST_F(EventStreamPeerTest, StreamingDecoderAtEverySplitAndOneBytePerPump) {
  for (const Case& c : *cases_) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ReadFile(*dir_ + "/" + c.name + ".bin");
    // The headers length is stored big-endian in bytes 4 to 7: 00 02 00 00 is 131072. The casts to
    // uint8_t keep bytes above 0x7f from being sign-extended.
    const size_t headers_len = (static_cast<uint8_t>(bytes[4]) << 24 | static_cast<uint8_t>(bytes[5]) << 16 |
                                static_cast<uint8_t>(bytes[6]) << 8 | static_cast<uint8_t>(bytes[7]));
    const std::vector<std::string> expected = ExpectedEvents(c, bytes.size(), headers_len);
    const std::string payload = es_test::Pattern(c.payload_len);
    // Every split of the small messages; for the large ones, splits in the
    // prelude, the headers, at the payload's edges and in the trailer.
    std::vector<size_t> splits;
    if (bytes.size() < 4096) {
      // Includes 0 and the full size, so one of the two pumps gets no bytes at all.
      for (size_t i = 0; i <= bytes.size(); ++i) splits.push_back(i);
    } else {
      // 11 falls one byte short of the 12-byte prelude, and size - 2 falls in the middle of the
      // 4-byte trailer. Without headers the second and third split are both 12.
      for (size_t i : {size_t{11}, 12 + headers_len / 2, 12 + headers_len, bytes.size() / 2, bytes.size() - 2}) {
        splits.push_back(i);
      }
    }
    for (size_t split : splits) {
      // A new recorder for each split, so the decoder and the recorded events start empty.
      Recorder r;
      ASSERT_EQ(0, r.Pump(reinterpret_cast<const uint8_t*>(bytes.data()), split)) << split;
      ASSERT_EQ(0, r.Pump(reinterpret_cast<const uint8_t*>(bytes.data()) + split, bytes.size() - split)) << split;
      ASSERT_EQ(expected, r.events) << split;
      ASSERT_TRUE(payload == r.payload) << split;
      // The final flag has to come exactly once when there is a payload, and not at all for an
      // empty one.
      ASSERT_EQ(c.payload_len > 0 ? 1u : 0u, r.final_flags);
    }
    Recorder r;
    for (size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(0, r.Pump(reinterpret_cast<const uint8_t*>(bytes.data()) + i, 1)) << i;
    }
    EXPECT_EQ(expected, r.events);
    // With one byte per pump, each payload byte gets its own callback, which shows that the
    // decoder passes payload on at once instead of collecting it.
    EXPECT_EQ(c.payload_len, r.payload_calls);
    EXPECT_TRUE(payload == r.payload);
  }
}

TEST_F(EventStreamPeerTest, DebugTextParsesAsJsonAndMatchesTheMessage) {
  // The small cases are enough here: they cover the header types, names that need escaping, an
  // empty message and a payload without headers.
  for (const char* name : {"all_types", "extremes", "empty", "payload_only"}) {
    SCOPED_TRACE(name);
    const std::string bin = *dir_ + "/" + name + ".bin";
    const std::string bytes = ReadFile(bin);
    zyl_byte_buf buf = zyl_byte_buf_from_array(bytes.data(), bytes.size());
    zyl_event_stream_message m;
    ASSERT_EQ(0, zyl_event_stream_message_from_buffer(&m, zyl_default_allocator(), &buf));
    const std::string json = *dir_ + "/" + name + ".json";
    FILE* f = fopen(json.c_str(), "w");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, zyl_event_stream_message_to_debug_str(f, &m));
    // Closing writes out the buffered text before the script opens the file.
    fclose(f);
    zyl_event_stream_message_clean_up(&m);
    std::string out;
    EXPECT_EQ(0, plenth_test::RunCommand("python3 " + PeerScript() + " check " + bin + " " + json, &out)) << out;
    EXPECT_EQ("ok\n", out);
  }
  // The layout: one item per line, the first header on the bracket's line.
  const std::string text = ReadFile(*dir_ + "/all_types.json");
  // Position 0 means the text begins with this piece; the two checks below accept theirs anywhere.
  // The file was written by the loop above.
  EXPECT_EQ(0u, text.find("{\n  \"total_length\": ")) << text;
  EXPECT_NE(std::string::npos, text.find("  \"headers\": [    {\n      \"name\": \"true\",\n      \"type\": 0,\n"
                                         "      \"value\": true\n    },\n    {\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("    }\n  ],\n  \"payload\": \"")) << text;
}

}  // namespace

// HTTP/2 frame encoder byte for byte, and the frame decoder's rules over
// scripted byte streams fed whole and split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "zyl/http/private/h2_decoder.h"
#include "zyl/io/stream.h"

namespace {

std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }

// Builds the 9-byte HTTP/2 header by hand, 24-bit length, type, flags and 32-bit stream id in
// network order, then appends the payload. The length is a separate argument so that it need not
// match the payload: callers pass "" to get only a header for comparison, or announce 16000 bytes
// and deliver 7. The stream id is written with all 32 bits, the reserved top bit included.
std::string Frame(uint32_t len, uint8_t type, uint8_t flags, uint32_t stream, const std::string& payload) {
  std::string out;
  out += static_cast<char>(len >> 16);
  out += static_cast<char>(len >> 8);
  out += static_cast<char>(len);
  out += static_cast<char>(type);
  out += static_cast<char>(flags);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(stream >> shift);
  return out + payload;
}
// Takes the length from the payload, for frames whose header and body agree. The number of
// arguments alone picks the overload: four here, five when the length is explicit.
std::string Frame(uint8_t type, uint8_t flags, uint32_t stream, const std::string& payload) {
  return Frame(static_cast<uint32_t>(payload.size()), type, flags, stream, payload);
}
// Network byte order, most significant byte first: 70000 is 0x00011170 and becomes 00 01 11 70.
std::string Be32(uint32_t v) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
  return out;
}
// One SETTINGS entry is 6 bytes, a 16-bit id and a 32-bit value: Setting(4, 1) gives 00 04 00 00
// 00 01.
std::string Setting(uint16_t id, uint32_t value) {
  // The braces matter: they make a string of these two characters, while parentheses would pick
  // the constructor taking a repeat count and a character.
  return std::string{static_cast<char>(id >> 8), static_cast<char>(id)} + Be32(value);
}
// An empty SETTINGS frame, 9 bytes. The decoder demands SETTINGS as the first frame, so the
// scripted streams begin with this one unless they test that rule or bring their own SETTINGS
// frame.
const std::string kSettings = Frame(4, 0, 0, "");

class H2FramesTest : public ::testing::Test {
 protected:
  // Library set-up and clean-up surround each test, so whatever a test creates has to be destroyed
  // in its own body, before TearDown runs.
  void SetUp() override { zyl_http_library_init(zyl_default_allocator()); }
  void TearDown() override { zyl_http_library_clean_up(); }
};

// Encodes one frame to the end by calling the encoder again with a fresh buffer of `space` bytes
// until it reports completion, and returns the joined bytes. A frame that was already begun on
// this encoder is continued.
std::string EncodeWhole(zyl_h2_frame_encoder* enc, zyl_h2_frame* frame, size_t space) {
  std::string wire;
  bool complete = false;
  // The cap of 100 rounds turns a frame that makes no progress, for example because `space` is too
  // small for it, into a failed expectation instead of an endless loop.
  for (int i = 0; i < 100 && !complete; ++i) {
    zyl_byte_buf out;
    zyl_byte_buf_init(&out, zyl_default_allocator(), space);
    EXPECT_EQ(0, zyl_h2_encode_frame(enc, frame, &out, &complete));
    wire += Str(zyl_byte_cursor_from_buf(&out));
    zyl_byte_buf_clean_up(&out);
  }
  EXPECT_TRUE(complete);
  return wire;
}

TEST_F(H2FramesTest, PrebuiltFramesByteForByte) {
  zyl_h2_frame_encoder enc;
  ASSERT_EQ(0, zyl_h2_frame_encoder_init(&enc, zyl_default_allocator(), nullptr));
  zyl_allocator* a = zyl_default_allocator();
  const uint8_t opaque[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  zyl_http2_setting settings[] = {{ZYL_HTTP2_SETTINGS_ENABLE_PUSH, 0}, {ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 1}};
  // Dependency 3, exclusive, weight 16. On the wire the exclusive flag is the top bit of the
  // dependency, giving 0x80000003, and the weight goes out as given, 0x10, with nothing
  // subtracted.
  zyl_h2_frame_priority_settings prio = {3, true, 16};
  // Pairs a frame with the exact bytes it must encode to. The frames are created while the array
  // is initialised, so the loop checks for null before use and destroys them. The ping payload
  // ends in \x08 because 8 is not an octal digit.
  struct Case {
    zyl_h2_frame* frame;
    std::string wire;
  } cases[] = {
      {zyl_h2_frame_new_ping(a, false, opaque), Frame(6, 0, 0, "\1\2\3\4\5\6\7\x08")},
      {zyl_h2_frame_new_ping(a, true, opaque), Frame(6, 1, 0, "\1\2\3\4\5\6\7\x08")},
      {zyl_h2_frame_new_settings(a, settings, 2, false), Frame(4, 0, 0, Setting(2, 0) + Setting(4, 1))},
      {zyl_h2_frame_new_settings(a, nullptr, 0, true), Frame(4, 1, 0, "")},
      {zyl_h2_frame_new_rst_stream(a, 5, 8), Frame(3, 0, 5, Be32(8))},
      {zyl_h2_frame_new_window_update(a, 0, 70000), Frame(8, 0, 0, Be32(70000))},
      {zyl_h2_frame_new_goaway(a, 7, 2, zyl_byte_cursor_from_c_str("bye")), Frame(7, 0, 0, Be32(7) + Be32(2) + "bye")},
      {zyl_h2_frame_new_priority(a, 5, &prio), Frame(2, 0, 5, Be32(0x80000003u) + "\x10")},
  };
  for (const Case& c : cases) {
    ASSERT_NE(nullptr, c.frame);
    // One encoder serves all cases in turn, which works because 100 bytes hold any of these frames
    // whole and none is left half written.
    EXPECT_EQ(c.wire, EncodeWhole(&enc, c.frame, 100));
    // Byte 4 of the wire is the flags byte. Only a PING with ACK is expected to be high priority;
    // the SETTINGS ACK carries the same flag value 1 and is not.
    EXPECT_EQ(c.frame->type == ZYL_H2_FRAME_T_PING && c.wire[4] == 1, c.frame->high_priority);
    zyl_h2_frame_destroy(c.frame);
  }
  // A PING split over messages of 10 free bytes: 10 then 7.
  zyl_h2_frame* ping = zyl_h2_frame_new_ping(a, false, opaque);
  zyl_byte_buf out;
  zyl_byte_buf_init(&out, a, 10);
  // Starts as true so that the check below proves the encoder stored false.
  bool complete = true;
  ASSERT_EQ(0, zyl_h2_encode_frame(&enc, ping, &out, &complete));
  EXPECT_FALSE(complete);
  EXPECT_EQ(10u, out.len);
  // Nothing else may start before it completes.
  zyl_h2_frame* other = zyl_h2_frame_new_ping(a, false, opaque);
  // Emptying the buffer gives the second PING room, so its refusal can only come from the
  // unfinished first one.
  out.len = 0;
  EXPECT_EQ(-1, zyl_h2_encode_frame(&enc, other, &out, &complete));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  // The refusal did not harm the encoder: the first PING resumes at its eleventh byte and writes
  // the remaining 17 - 10 = 7.
  ASSERT_EQ(0, zyl_h2_encode_frame(&enc, ping, &out, &complete));
  EXPECT_TRUE(complete);
  EXPECT_EQ(7u, out.len);
  zyl_byte_buf_clean_up(&out);
  zyl_h2_frame_destroy(ping);
  zyl_h2_frame_destroy(other);
  zyl_h2_frame_encoder_clean_up(&enc);
}

TEST_F(H2FramesTest, ConstructorsRefuseBadArguments) {
  zyl_allocator* a = zyl_default_allocator();
  // At 6 bytes an entry, 2731 settings make 16386 bytes, over the 16384 byte frame payload limit,
  // while 2730 make 16380 and fit.
  std::vector<zyl_http2_setting> many(2731, zyl_http2_setting{ZYL_HTTP2_SETTINGS_ENABLE_PUSH, 0});
  EXPECT_EQ(nullptr, zyl_h2_frame_new_settings(a, many.data(), 2731, false));
  zyl_h2_frame* ok = zyl_h2_frame_new_settings(a, many.data(), 2730, false);
  EXPECT_NE(nullptr, ok);
  zyl_h2_frame_destroy(ok);
  // An acknowledgement has to be empty, so even one setting is refused.
  EXPECT_EQ(nullptr, zyl_h2_frame_new_settings(a, many.data(), 1, true));
  // Window increments and stream ids are 31-bit values; 0x80000000 is the first number past the
  // range of either.
  EXPECT_EQ(nullptr, zyl_h2_frame_new_window_update(a, 1, 0x80000000u));
  EXPECT_EQ(nullptr, zyl_h2_frame_new_window_update(a, 0x80000000u, 1));
  // RST_STREAM ends a particular stream, so stream 0, the connection itself, is refused.
  EXPECT_EQ(nullptr, zyl_h2_frame_new_rst_stream(a, 0, 1));
  zyl_h2_frame_priority_settings prio = {0, false, 1};
  EXPECT_EQ(nullptr, zyl_h2_frame_new_priority(a, 1, &prio));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  // Oversized GOAWAY debug data is dropped, not refused.
  std::string big(16377, 'x');
  // The last stream id and error code take 8 bytes, so 16377 bytes of text make 16385, one more
  // than a frame may hold.
  zyl_h2_frame* g = zyl_h2_frame_new_goaway(a, 1, 0, Cur(big));
  ASSERT_NE(nullptr, g);
  zyl_h2_frame_encoder enc;
  zyl_h2_frame_encoder_init(&enc, a, nullptr);
  // What remains is the 9-byte header plus two 32-bit fields, 17 bytes.
  EXPECT_EQ(17u, EncodeWhole(&enc, g, 100).size());
  zyl_h2_frame_destroy(g);
  zyl_h2_frame_encoder_clean_up(&enc);
}

TEST_F(H2FramesTest, HeaderBlockSplitsIntoContinuations) {
  zyl_allocator* a = zyl_default_allocator();
  zyl_h2_frame_encoder enc;
  zyl_h2_frame_encoder_init(&enc, a, nullptr);
  // Without Huffman coding each string takes its plain length, which makes the block size below
  // computable by hand.
  zyl_hpack_set_huffman_mode(enc.hpack, ZYL_HPACK_HUFFMAN_NEVER);
  zyl_http_headers* headers = zyl_http_headers_new(a);
  // "x-big" (not in the static table) with hint 1: 1 + (1 + 5) + (4 + 39989) = 40000 bytes of block.
  std::string value(39989, 'v');
  // The value length needs 4 bytes: the 7-bit prefix holds 127, and the remaining 39862 takes
  // three groups of 7 bits.
  zyl_http_header h = {zyl_byte_cursor_from_c_str("x-big"), Cur(value), ZYL_HTTP_HEADER_COMPRESSION_NO_CACHE};
  zyl_http_headers_add_header(headers, &h);
  zyl_h2_frame* frame = zyl_h2_frame_new_headers(a, 1, headers, true, 0, nullptr);
  std::string wire = EncodeWhole(&enc, frame, 100000);
  // Three frames carry the block, 16384 + 16384 + 7232 = 40000 bytes, with 3 * 9 = 27 bytes of
  // headers.
  ASSERT_EQ(40000u + 27, wire.size());
  // END_STREAM (0x1) belongs on the HEADERS frame even though CONTINUATION frames follow;
  // END_HEADERS (0x4) appears only on the last fragment.
  EXPECT_EQ(Frame(16384, 1, 0x1, 1, ""), wire.substr(0, 9));
  EXPECT_EQ(Frame(16384, 9, 0, 1, ""), wire.substr(9 + 16384, 9));
  EXPECT_EQ(Frame(7232, 9, 0x4, 1, ""), wire.substr(18 + 2 * 16384, 9));
  // Destroying the frame leaves the caller's headers usable, and the next frame is built from the
  // same list. They are released after both frames are gone.
  zyl_h2_frame_destroy(frame);

  // A next fragment shorter than 9 bytes waits for a fresh message, unless it
  // completes the block. Padding and priority add their overhead.
  zyl_h2_frame_priority_settings prio = {3, false, 7};
  frame = zyl_h2_frame_new_headers(a, 3, headers, false, 3, &prio);
  zyl_byte_buf out;
  // Header, pad length byte, priority fields and padding take 9 + 1 + 5 + 3 = 18 of the 26 bytes,
  // leaving 8 for the fragment, one short of the minimum.
  zyl_byte_buf_init(&out, a, 9 + 1 + 5 + 3 + 8);
  bool complete = true;
  // Lack of room is not an error: the call succeeds, writes nothing and reports the frame as
  // incomplete, so the caller comes back with another buffer.
  ASSERT_EQ(0, zyl_h2_encode_frame(&enc, frame, &out, &complete));
  EXPECT_FALSE(complete);
  EXPECT_EQ(0u, out.len);
  zyl_byte_buf_clean_up(&out);
  std::string padded = EncodeWhole(&enc, frame, 20000);
  // The frame length of 16384 includes the pad length, priority and padding. The 15 bytes compared
  // are the header, pad length 3, dependency 3 without the exclusive bit, and weight 7. Neither
  // END_STREAM, which was not asked for, nor END_HEADERS is set, as more fragments follow.
  EXPECT_EQ(Frame(16384, 1, 0x8 | 0x20, 3, "") + "\x03" + Be32(3) + "\x07", padded.substr(0, 15));
  zyl_h2_frame_destroy(frame);
  zyl_http_headers_release(headers);
  zyl_h2_frame_encoder_clean_up(&enc);
}

// HPACK coding depends on state shared with the peer over the whole connection, so an encoder that
// failed within a header block must not go on producing frames.
TEST_F(H2FramesTest, EncoderRefusesEverythingAfterAFailure) {
  zyl_allocator* a = zyl_default_allocator();
  zyl_h2_frame_encoder enc;
  zyl_h2_frame_encoder_init(&enc, a, nullptr);
  zyl_http_headers* headers = zyl_http_headers_new(a);
  // The cast makes a compression hint that encoding rejects. The failure therefore shows up in
  // zyl_h2_encode_frame and not when the frame is built.
  zyl_http_header h = {zyl_byte_cursor_from_c_str("a"), zyl_byte_cursor_from_c_str("b"),
                       static_cast<zyl_http_header_compression>(3)};
  zyl_http_headers_add_header(headers, &h);
  zyl_h2_frame* bad = zyl_h2_frame_new_headers(a, 1, headers, true, 0, nullptr);
  zyl_byte_buf out;
  zyl_byte_buf_init(&out, a, 100);
  bool complete = false;
  EXPECT_EQ(-1, zyl_h2_encode_frame(&enc, bad, &out, &complete));
  const uint8_t opaque[8] = {};
  zyl_h2_frame* ping = zyl_h2_frame_new_ping(a, false, opaque);
  // This PING is valid in itself; INVALID_STATE shows that it is turned down because of the
  // earlier failure.
  EXPECT_EQ(-1, zyl_h2_encode_frame(&enc, ping, &out, &complete));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  zyl_h2_frame_destroy(bad);
  zyl_h2_frame_destroy(ping);
  zyl_byte_buf_clean_up(&out);
  zyl_http_headers_release(headers);
  zyl_h2_frame_encoder_clean_up(&enc);
}

// Data frames are cut to fit the stream window, the connection window and the buffer. The call
// lowers both windows through the pointers it is given.
TEST_F(H2FramesTest, DataFramesWithinWindowsAndPadding) {
  zyl_allocator* a = zyl_default_allocator();
  zyl_h2_frame_encoder enc;
  zyl_h2_frame_encoder_init(&enc, a, nullptr);
  std::string body(100, 'b');
  zyl_byte_cursor body_cur = Cur(body);
  zyl_input_stream* stream = zyl_input_stream_new_from_cursor(a, &body_cur);
  // Signed, unlike the connection window, because HTTP/2 lets a lowered initial window size push a
  // stream's window below zero.
  int32_t stream_window = 1000;
  size_t conn_window = 1000;
  zyl_byte_buf out;
  zyl_byte_buf_init(&out, a, 1000);
  bool complete = false, stalled = false;
  ASSERT_EQ(0, zyl_h2_encode_data_frame(&enc, 1, stream, true, 3, &stream_window, &conn_window, &out, &complete,
                                        &stalled));
  EXPECT_TRUE(complete);
  EXPECT_EQ(Frame(0, 0x1 | 0x8, 1, "\x03" + body + std::string(3, '\0')), Str(zyl_byte_cursor_from_buf(&out)));
  // Flow control charges the whole payload: 1 pad length byte + 100 body bytes + 3 bytes of
  // padding = 104.
  EXPECT_EQ(1000 - 104, stream_window);
  EXPECT_EQ(1000u - 104, conn_window);
  zyl_input_stream_destroy(stream);

  // The window cuts the body; an empty body is one DATA frame with END_STREAM.
  body_cur = Cur(body);
  stream = zyl_input_stream_new_from_cursor(a, &body_cur);
  // Now the stream window is the tightest limit: 60 bytes against 896 left on the connection and
  // 1000 in the buffer. END_STREAM was requested but has to stay off, since 40 body bytes remain.
  stream_window = 60;
  out.len = 0;
  ASSERT_EQ(0, zyl_h2_encode_data_frame(&enc, 1, stream, true, 0, &stream_window, &conn_window, &out, &complete,
                                        &stalled));
  EXPECT_FALSE(complete);
  EXPECT_EQ(Frame(0, 0, 1, body.substr(0, 60)), Str(zyl_byte_cursor_from_buf(&out)));
  EXPECT_EQ(0, stream_window);
  // The stream can be dropped with its body unfinished and the encoder still accepts the next one,
  // unlike a PING cut in half, which blocks other frames.
  zyl_input_stream_destroy(stream);
  zyl_byte_cursor empty = {};
  stream = zyl_input_stream_new_from_cursor(a, &empty);
  // The previous call used the window up, so it is refilled; the last connection window carries
  // over.
  stream_window = 1000;
  out.len = 0;
  ASSERT_EQ(0, zyl_h2_encode_data_frame(&enc, 1, stream, true, 0, &stream_window, &conn_window, &out, &complete,
                                        &stalled));
  EXPECT_TRUE(complete);
  EXPECT_EQ(Frame(0, 1, 1, ""), Str(zyl_byte_cursor_from_buf(&out)));
  zyl_input_stream_destroy(stream);
  zyl_byte_buf_clean_up(&out);
  zyl_h2_frame_encoder_clean_up(&enc);
}

// Records every decoder callback as a line of text.
struct Recorder {
  // In order of arrival. Decode compares this list between runs, so a line must not depend on how
  // the input was split.
  std::vector<std::string> events;
  // Recovers the recorder from the user data pointer given in zyl_h2_decoder_params.
  static Recorder* Of(void* ud) { return static_cast<Recorder*>(ud); }
};

zyl_h2err OnHeadersBegin(uint32_t id, void* ud) {
  Recorder::Of(ud)->events.push_back("headers_begin " + std::to_string(id));
  return ZYL_H2ERR_SUCCESS;
}
// The block kind is printed as a number; in the cases below 0 is a main block, 1 an informational
// one and 2 a trailer. A pseudo-header keeps its own colon, as in "header 1 0 :status: 200".
zyl_h2err OnHeadersI(uint32_t id, const zyl_http_header* h, zyl_http_header_name, zyl_http_header_block block,
                     void* ud) {
  Recorder::Of(ud)->events.push_back("header " + std::to_string(id) + " " + std::to_string(block) + " " +
                                     Str(h->name) + ": " + Str(h->value));
  return ZYL_H2ERR_SUCCESS;
}
// A malformed block is reported here through a flag while decoding goes on. It concerns one stream
// and does not make zyl_h2_decode fail.
zyl_h2err OnHeadersEnd(uint32_t id, bool malformed, zyl_http_header_block block, void* ud) {
  Recorder::Of(ud)->events.push_back("headers_end " + std::to_string(id) + (malformed ? " malformed" : "") + " " +
                                     std::to_string(block));
  return ZYL_H2ERR_SUCCESS;
}
// Body pieces follow the message boundaries; consecutive ones are joined.
zyl_h2err OnData(uint32_t id, zyl_byte_cursor data, void* ud) {
  auto& events = Recorder::Of(ud)->events;
  // The trailing space keeps stream 1 from matching "data 10 ..." and the word itself from
  // matching "data_begin". Pieces "a" and "b" on stream 1 thus become "data 1 ab", while a new
  // DATA frame starts a new line because its data_begin comes between.
  const std::string head = "data " + std::to_string(id) + " ";
  if (!events.empty() && events.back().compare(0, head.size(), head) == 0) {
    events.back() += Str(data);
    return ZYL_H2ERR_SUCCESS;
  }
  events.push_back(head + Str(data));
  return ZYL_H2ERR_SUCCESS;
}
// The length is that of the whole frame payload: 2 body bytes with 2 bytes of padding are reported
// as 5, counting the pad length byte.
zyl_h2err OnDataBegin(uint32_t id, uint32_t len, bool end, void* ud) {
  Recorder::Of(ud)->events.push_back("data_begin " + std::to_string(id) + " " + std::to_string(len) +
                                     (end ? " end" : ""));
  return ZYL_H2ERR_SUCCESS;
}
zyl_h2err OnEndStream(uint32_t id, void* ud) {
  Recorder::Of(ud)->events.push_back("end_stream " + std::to_string(id));
  return ZYL_H2ERR_SUCCESS;
}
zyl_h2err OnRst(uint32_t id, uint32_t code, void* ud) {
  Recorder::Of(ud)->events.push_back("rst " + std::to_string(id) + " " + std::to_string(code));
  return ZYL_H2ERR_SUCCESS;
}
zyl_h2err OnPing(uint8_t data[8], void* ud) {
  // The explicit length of 8 is needed because the payload is raw bytes without a terminator and
  // may contain zeros.
  Recorder::Of(ud)->events.push_back("ping " + std::string(reinterpret_cast<char*>(data), 8));
  return ZYL_H2ERR_SUCCESS;
}
// The decoder drops settings with unknown ids before this call, so the line may list fewer entries
// than the frame had.
zyl_h2err OnSettings(const zyl_http2_setting* s, size_t n, void* ud) {
  std::string line = "settings";
  for (size_t i = 0; i < n; ++i) line += " " + std::to_string(s[i].id) + "=" + std::to_string(s[i].value);
  Recorder::Of(ud)->events.push_back(line);
  return ZYL_H2ERR_SUCCESS;
}
// The last stream id arrives without its reserved top bit: 0x80000003 on the wire is recorded as
// 3.
zyl_h2err OnGoaway(uint32_t last, uint32_t code, zyl_byte_cursor debug, void* ud) {
  Recorder::Of(ud)->events.push_back("goaway " + std::to_string(last) + " " + std::to_string(code) + " " +
                                     Str(debug));
  return ZYL_H2ERR_SUCCESS;
}
// An increment of 0 is passed on too, leaving the judgement to the receiver of the callback.
zyl_h2err OnWindowUpdate(uint32_t id, uint32_t inc, void* ud) {
  Recorder::Of(ud)->events.push_back("window " + std::to_string(id) + " " + std::to_string(inc));
  return ZYL_H2ERR_SUCCESS;
}

// Slots are filled by position, so the order has to follow the vtable's declaration. Events with a
// null slot leave no line: a valid PRIORITY frame is decoded and adds nothing to the list.
const zyl_h2_decoder_vtable kRecorderVtable = {
    OnHeadersBegin, OnHeadersI, OnHeadersEnd, nullptr, nullptr, nullptr, OnDataBegin, OnData, nullptr,
    OnEndStream,    OnRst,      nullptr,      OnPing,  nullptr, OnSettings, OnGoaway, OnWindowUpdate,
};

struct DecodeResult {
  // 0 means success. Otherwise it is an HTTP/2 error code: in these tests 1 is a protocol error, 3
  // flow control, 6 frame size, 9 compression and 11 enhance your calm.
  uint32_t h2_code = 0;
  std::vector<std::string> events;
};

// Feeds the bytes as one piece and split at every point; all must agree.
DecodeResult Decode(const std::string& wire, bool is_server = false) {
  DecodeResult first;
  // Both ends are included, so a stream of n bytes is decoded n + 1 times, with an empty first
  // piece at 0 and an empty second piece at n. The cost grows with the square of the length, which
  // matters when adding long cases.
  for (size_t split = 0; split <= wire.size(); ++split) {
    // A new recorder and decoder for each split keep state from leaking between runs.
    Recorder rec;
    zyl_h2_decoder_params params = {zyl_default_allocator(), &kRecorderVtable, &rec, nullptr, is_server, false};
    zyl_h2_decoder* d = zyl_h2_decoder_new(&params);
    zyl_h2err err = ZYL_H2ERR_SUCCESS;
    // The two strings live until the loop ends, so the cursor into a piece stays valid during the
    // call.
    for (const std::string& piece : {wire.substr(0, split), wire.substr(split)}) {
      zyl_byte_cursor cur = Cur(piece);
      err = zyl_h2_decode(d, &cur);
      // A decoder that has failed is not fed again.
      if (zyl_h2err_failed(err)) break;
    }
    zyl_h2_decoder_destroy(d);
    if (split == 0) {
      first.h2_code = err.h2_code;
      first.events = rec.events;
    } else if (err.h2_code != first.h2_code || (err.h2_code == 0 && rec.events != first.events)) {
      // Events are compared only on success, because how much was delivered before an error may
      // depend on the split. Stopping at the first difference keeps one defect from filling the
      // log.
      ADD_FAILURE() << "split " << split << " of " << wire.size() << " differs: " << err.h2_code;
      break;
    }
  }
  return first;
}

// Header blocks without Huffman, built by hand from literal fields.
std::string Lit(const std::string& name, const std::string& value) {
  // The leading zero byte marks a literal with a new name that is not added to the dynamic table;
  // its length of 1 is explicit because a C string would end there. Each length is one byte, which
  // holds for up to 126 characters. Lit("x", "y") is 00 01 78 01 79.
  return std::string("\x00", 1) + static_cast<char>(name.size()) + name + static_cast<char>(value.size()) + value;
}

TEST_F(H2FramesTest, DecoderCases) {
  // An indexed field: 0x80 marks it and 8 is the static table entry ":status: 200".
  const std::string status200 = "\x88";
  struct Case {
    const char* what;
    std::string wire;
    uint32_t h2_code;
    // Looked at only when h2_code is 0. Cookie fields come out as one header at the end of the
    // block, so "a=1", x, "b=2" is recorded as x followed by "a=1; b=2".
    std::vector<std::string> events;
  } cases[] = {
      {"ping before settings", Frame(6, 0, 0, std::string(8, 'p')), 1, {}},
      {"settings then ping", kSettings + Frame(6, 0, 0, "12345678"), 0, {"settings", "ping 12345678"}},
      {"unknown settings id skipped", Frame(4, 0, 0, Setting(9, 1) + Setting(3, 100)), 0, {"settings 3=100"}},
      {"enable push 2", Frame(4, 0, 0, Setting(2, 2)), 1, {}},
      {"max frame size 16383", Frame(4, 0, 0, Setting(5, 16383)), 1, {}},
      {"initial window too big", Frame(4, 0, 0, Setting(4, 0x80000000u)), 3, {}},
      {"settings length not /6", Frame(4, 0, 0, "12345"), 6, {}},
      {"settings ack with payload", kSettings + Frame(4, 1, 0, Setting(1, 1)), 6, {"settings"}},
      {"settings on stream 1", Frame(4, 0, 1, ""), 1, {}},
      {"priority of 4", kSettings + Frame(2, 0, 1, "1234"), 6, {"settings"}},
      {"priority of 6", kSettings + Frame(2, 0, 1, "123456"), 6, {"settings"}},
      {"priority of 5", kSettings + Frame(2, 0, 1, "12345"), 0, {"settings"}},
      {"rst of 5", kSettings + Frame(3, 0, 1, "12345"), 6, {"settings"}},
      {"rst", kSettings + Frame(3, 0, 1, Be32(8)), 0, {"settings", "rst 1 8"}},
      {"unknown type skipped", kSettings + Frame(0x20, 0xff, 0, std::string(100, 'u')), 0, {"settings"}},
      {"goaway", kSettings + Frame(7, 0, 0, Be32(0x80000003u) + Be32(2) + "dbg"), 0,
       {"settings", "goaway 3 2 dbg"}},
      {"window update 0 passed on", kSettings + Frame(8, 0, 5, Be32(0)), 0, {"settings", "window 5 0"}},
      {"frame too large", kSettings + Frame(16385, 0, 0, 1, std::string(16385, 'x')), 6, {"settings"}},
      {"data padded", kSettings + Frame(0, 0x9, 1, std::string("\x02") + "ab" + std::string(2, '\0')), 0,
       {"settings", "data_begin 1 5 end", "data 1 ab", "end_stream 1"}},
      {"data padding = payload - 1", kSettings + Frame(0, 0x8, 1, std::string("\x02") + std::string(2, '\0')), 0,
       {"settings", "data_begin 1 3"}},
      {"data padding = payload", kSettings + Frame(0, 0x8, 1, std::string("\x03") + std::string(2, '\0')), 1,
       {"settings", "data_begin 1 3"}},
      {"headers padded with priority",
       kSettings + Frame(1, 0x4 | 0x8 | 0x20, 1, std::string("\x03") + Be32(0) + "\x10" + status200 +
                                                    std::string(3, '\0')),
       0, {"settings", "headers_begin 1", "header 1 0 :status: 200", "headers_end 1 0"}},
      {"cookies joined at the end",
       kSettings + Frame(1, 0x4, 1, status200 + Lit("cookie", "a=1") + Lit("x", "y") + Lit("cookie", "b=2")), 0,
       {"settings", "headers_begin 1", "header 1 0 :status: 200", "header 1 0 x: y", "header 1 0 cookie: a=1; b=2",
        "headers_end 1 0"}},
      {"103 informational", kSettings + Frame(1, 0x4, 1, Lit(":status", "103")), 0,
       {"settings", "headers_begin 1", "header 1 1 :status: 103", "headers_end 1 1"}},
      {"103 with end stream", kSettings + Frame(1, 0x5, 1, Lit(":status", "103")), 0,
       {"settings", "headers_begin 1", "headers_end 1 malformed 1", "end_stream 1"}},
      {"trailer", kSettings + Frame(1, 0x5, 1, Lit("x", "y")), 0,
       {"settings", "headers_begin 1", "header 1 2 x: y", "headers_end 1 2", "end_stream 1"}},
      {"trailer without end stream", kSettings + Frame(1, 0x4, 1, Lit("x", "y")), 0,
       {"settings", "headers_begin 1", "headers_end 1 malformed 2"}},
      {":path to a client, then a good block",
       kSettings + Frame(1, 0x4, 1, Lit(":path", "/") + status200) + Frame(1, 0x4, 3, status200), 0,
       {"settings", "headers_begin 1", "headers_end 1 malformed 0", "headers_begin 3", "header 3 0 :status: 200",
        "headers_end 3 0"}},
      {"entry split into continuation",
       kSettings + Frame(1, 0, 1, status200 + Lit("ab", "cd").substr(0, 3)) +
           Frame(9, 0x4, 1, Lit("ab", "cd").substr(3)),
       0, {"settings", "headers_begin 1", "header 1 0 :status: 200", "header 1 0 ab: cd", "headers_end 1 0"}},
      {"other frame amid a header block", kSettings + Frame(1, 0, 1, status200) + Frame(6, 0, 0, "12345678"), 1,
       {"settings", "headers_begin 1"}},
      {"continuation on another stream", kSettings + Frame(1, 0, 1, status200) + Frame(9, 0x4, 3, ""), 1,
       {"settings", "headers_begin 1"}},
      {"incomplete entry at end of block", kSettings + Frame(1, 0x4, 1, std::string("\x00\x05", 2)), 9,
       {"settings", "headers_begin 1"}},
      {"bad uppercase name", kSettings + Frame(1, 0x4, 1, status200 + Lit("X", "y")), 0,
       {"settings", "headers_begin 1", "header 1 0 :status: 200", "headers_end 1 malformed 0"}},
      {"push promise to a server-bound decoder with push", kSettings + Frame(5, 0x4, 1, Be32(3) + "\x82"), 1,
       {"settings"}},
  };
  for (const Case& c : cases) {
    DecodeResult r = Decode(c.wire);
    EXPECT_EQ(c.h2_code, r.h2_code) << c.what;
    // For failing cases the code alone counts; the events listed there are not checked.
    if (c.h2_code == 0) {
      EXPECT_EQ(c.events, r.events) << c.what;
    }
  }
}

TEST_F(H2FramesTest, ServerDecoderChecksThePreface) {
  const std::string preface = Str(zyl_h2_connection_preface_client_string);
  // Decode also splits inside the preface, so this covers matching it across calls.
  EXPECT_EQ(0u, Decode(preface + kSettings, true).h2_code);
  std::string bad = preface;
  // One wrong byte in the middle is enough for a protocol error.
  bad[3] = 'X';
  EXPECT_EQ(1u, Decode(bad + kSettings, true).h2_code);
  // Request pseudo-headers reach a server.
  DecodeResult r = Decode(preface + kSettings + Frame(1, 0x5, 1, "\x82\x84"), true);
  // 0x82 and 0x84 are static table entries 2 and 4, ":method: GET" and ":path: /". The block holds
  // no other pseudo-header, and the decoder still reports it as well formed.
  EXPECT_EQ(0u, r.h2_code);
  EXPECT_EQ((std::vector<std::string>{"settings", "headers_begin 1", "header 1 0 :method: GET",
                                      "header 1 0 :path: /", "headers_end 1 0", "end_stream 1"}),
            r.events);
}

TEST_F(H2FramesTest, OverLimitHeaderBlocksEnhanceYourCalm) {
  // The decoder is driven directly because Decode has no way to set a header list limit.
  Recorder rec;
  zyl_h2_decoder_params params = {zyl_default_allocator(), &kRecorderVtable, &rec, nullptr, false, false};
  zyl_h2_decoder* d = zyl_h2_decoder_new(&params);
  zyl_h2_decoder_set_setting_max_header_list_size(d, 100);
  // Fields of 32 + 2 + 30 = 64 each: the second passes the bound.
  std::string field = Lit("ab", std::string(30, 'v'));
  std::string wire = kSettings + Frame(1, 0x4, 1, "\x88" + field + field);
  zyl_byte_cursor cur = Cur(wire);
  EXPECT_EQ(11u, zyl_h2_decode(d, &cur).h2_code);
  zyl_h2_decoder_destroy(d);

  // A literal announcing more than the bound fails before its bytes arrive.
  rec.events.clear();
  // The first decoder ended in an error, so a new one is needed, and the limit belongs to the
  // decoder and has to be set again.
  d = zyl_h2_decoder_new(&params);
  zyl_h2_decoder_set_setting_max_header_list_size(d, 100);
  // The value length 7f e1 7c decodes to 127 + 97 + 124 * 128 = 16096, far over 100, and none of
  // those bytes is supplied. The frame length of 16000 is within the frame limit, so it is not
  // what fails. The string literal is in two parts because "\x02ab" would be read as one long hex
  // escape.
  wire = kSettings + Frame(16000, 1, 0x4, 1, std::string("\x00\x02" "ab\x7f\xe1\x7c", 7));
  cur = Cur(wire);
  EXPECT_EQ(11u, zyl_h2_decode(d, &cur).h2_code);
  zyl_h2_decoder_destroy(d);
}

TEST_F(H2FramesTest, TraceMasksCredentialHeadersAndQueries) {
  // A temporary file that disappears when closed; the logger writes to it and the test reads it
  // back.
  FILE* log = tmpfile();
  ASSERT_NE(nullptr, log);
  zyl_logger logger;
  zyl_logger_standard_options options = {ZYL_LL_TRACE, nullptr, log};
  ASSERT_EQ(0, zyl_logger_init_noalloc(&logger, zyl_default_allocator(), &options));
  // The logger is global to the library, so it has to be unset again before this local object is
  // cleaned up.
  zyl_logger_set(&logger);
  const std::string preface = Str(zyl_h2_connection_preface_client_string);
  Recorder rec;
  zyl_h2_decoder_params params = {zyl_default_allocator(), &kRecorderVtable, &rec, nullptr, true, false};
  zyl_h2_decoder* d = zyl_h2_decoder_new(&params);
  // The request mixes a path with a query, a credential header and an ordinary header, to tell
  // masked from unmasked output.
  std::string wire = preface + kSettings +
                     Frame(1, 0x5, 1, "\x82" + Lit(":path", "/q?X-Sig=abc123") + Lit("authorization", "Bearer tok987") +
                                          Lit("x-plain", "visible"));
  zyl_byte_cursor cur = Cur(wire);
  EXPECT_EQ(0u, zyl_h2_decode(d, &cur).h2_code);
  zyl_h2_decoder_destroy(d);
  // Unset first, then cleaned up, so that no later call logs through a dead logger. The file stays
  // open through the clean-up and is closed by the test.
  zyl_logger_set(nullptr);
  zyl_logger_clean_up(&logger);
  // Flushing and rewinding are required when a stream opened for update turns from writing to
  // reading.
  fflush(log);
  rewind(log);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), log)) > 0) text.append(buf, n);
  fclose(log);
  // Proves that headers were traced at all; with an empty log the two absence checks below would
  // pass without meaning.
  EXPECT_NE(std::string::npos, text.find("visible"));
  // Only the part after the question mark is masked, so the path remains readable in the log.
  EXPECT_NE(std::string::npos, text.find("/q?*****"));
  EXPECT_EQ(std::string::npos, text.find("abc123"));
  EXPECT_EQ(std::string::npos, text.find("tok987"));
  // The application still gets the values.
  EXPECT_NE(rec.events.end(), std::find(rec.events.begin(), rec.events.end(), "header 1 0 authorization: Bearer tok987"));
}

}  // namespace

// The HTTP/1.1 decoder: a table of requests and responses, each decoded in
// one piece, split at every point and fed byte by byte, with the events and
// errors they must give, and for some the peer's close after them; the line
// and head limits; pipelining; answers to CONNECT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zyl/common/allocator.h"
#include "zyl/http/http.h"
#include "zyl/http/private/h1_decoder.h"

namespace {

// Builds the text from pointer and length, so zero bytes are kept and no terminator is needed. The
// result is a copy, so a recorded event does not depend on the decoder's buffers after the
// callback returns.
std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// Events as text; consecutive body pieces are merged so that every split of
// the input gives the same list.
struct Recorder {
  // Kept in callback order, which the tests compare exactly. Close adds its own markers to the
  // same list, so the order of the close and the decoder's events is checked too.
  std::vector<std::string> events;
  // Needed by the done callback, which asks the decoder for its encoding flags. It must be set
  // after the decoder exists and before the first decode, as New does.
  zyl_h1_decoder* decoder = nullptr;
  void Add(const std::string& e) {
    // rfind with position 0 is a prefix test: it matches only at the start of the text. "body hel"
    // followed by "body lo" becomes "body hello", since substr(5) drops the second "body ". Any
    // event in between, such as "finished" or "close", starts a new entry. Chunk borders vanish in
    // the same way, so chunks of 5 and 10 bytes show up as one body event.
    if (e.rfind("body ", 0) == 0 && !events.empty() && events.back().rfind("body ", 0) == 0) {
      events.back() += e.substr(5);
    } else {
      events.push_back(e);
    }
  }
};

// The entries are positional: header, body, request, response, done. The lambdas capture nothing,
// so they convert to plain function pointers and reach their Recorder only through the user data
// pointer. Each returns 0 so that decoding goes on.
const zyl_h1_decoder_vtable kVtable = {
    [](const zyl_h1_decoded_header* h, void* ud) {
      // The header name is written twice, as its enum number and as the bytes received. The
      // expected lists spell out the numbers, for example 7 for Content-Length and 0 for X-Y, so
      // renumbering the enum means changing the table.
      static_cast<Recorder*>(ud)->Add("header " + std::to_string(h->name) + " " + Str(h->name_data) + "=" +
                                      Str(h->value_data));
      return 0;
    },
    [](const zyl_byte_cursor* data, bool finished, void* ud) {
      auto* r = static_cast<Recorder*>(ud);
      // One call may carry data, the end of the body, or both. Data is recorded first, and an
      // empty piece leaves no "body " entry, so an end reported together with the last bytes or in
      // a call of its own gives the same list.
      if (data->len > 0) r->Add("body " + Str(*data));
      if (finished) r->Add("finished");
      return 0;
    },
    [](zyl_http_method method, const zyl_byte_cursor* method_str, const zyl_byte_cursor* uri, void* ud) {
      static_cast<Recorder*>(ud)->Add("request " + std::to_string(method) + " " + Str(*method_str) + " " +
                                      Str(*uri));
      return 0;
    },
    [](int status, void* ud) {
      static_cast<Recorder*>(ud)->Add("response " + std::to_string(status));
      return 0;
    },
    [](void* ud) {
      auto* r = static_cast<Recorder*>(ud);
      // Read inside the callback, while the flags still belong to the message that is ending. In
      // the table, chunked alone gives 1, gzip alone 2 and both together 3.
      r->Add("done flags=" + std::to_string(zyl_h1_decoder_get_encoding_flags(r->decoder)));
      return 0;
    },
};

class H1DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { zyl_http_library_init(zyl_default_allocator()); }
  void TearDown() override {
    // The decoder goes before the library is cleaned up, and while recorder_, which it points to,
    // is still alive.
    zyl_h1_decoder_destroy(decoder_);
    zyl_http_library_clean_up();
  }

  // Can be called many times in one test: each call drops the old decoder and its events, so
  // nothing carries over from one input to the next. It returns void because ASSERT_NE can only be
  // used in such a function.
  void New(bool requests, bool head = false, size_t max_line = 0, size_t max_head = 0, bool connect = false) {
    zyl_h1_decoder_destroy(decoder_);
    // Assigned in place, so the address handed over as user_data below stays that of the member.
    // This also clears the recorder's decoder pointer, which is why it is set again once the new
    // decoder exists.
    recorder_ = Recorder();
    zyl_h1_decoder_params params = {};
    params.alloc = zyl_default_allocator();
    params.scratch_space_initial_size = 256;
    params.is_decoding_requests = requests;
    params.user_data = &recorder_;
    params.vtable = kVtable;
    // The default arguments pass 0 for both limits, and the long header test relies on that to get
    // the decoder's own defaults.
    params.max_line_size = max_line;
    params.max_head_size = max_head;
    decoder_ = zyl_h1_decoder_new(&params);
    ASSERT_NE(nullptr, decoder_);
    recorder_.decoder = decoder_;
    // Only stored here. Feed hands both settings to the decoder before every decode call.
    head_ = head;
    connect_ = connect;
  }

  // Feeds the pieces as a connection does: each piece is decoded until it is
  // used up. Returns 0, or the error of the first failure.
  int Feed(const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
      zyl_byte_cursor cursor = zyl_byte_cursor_from_array(piece.data(), piece.size());
      // One decode call can stop at the end of a message with bytes left over. A piece holding a
      // 100 response and the final one therefore needs another round, while an empty piece is
      // never passed to the decoder.
      while (cursor.len > 0) {
        // Repeated for each call and not once per piece, because a new message can begin in the
        // middle of a piece and must be decoded under the same settings.
        zyl_h1_decoder_set_body_headers_ignored(decoder_, head_);
        zyl_h1_decoder_set_response_to_connect(decoder_, connect_);
        // A failing call must leave the cursor where that call found it, even if it had already
        // reported events. With a space before the colon, "response 200" is recorded, then the
        // header fails and the cursor is back at its old place. Messages consumed by earlier calls
        // stay consumed.
        const zyl_byte_cursor before = cursor;
        if (zyl_h1_decode(decoder_, &cursor) != 0) {
          EXPECT_EQ(before.ptr, cursor.ptr);
          EXPECT_EQ(before.len, cursor.len);
          // Must be read before any other library call that could raise an error of its own.
          return zyl_last_error();
        }
      }
    }
    return 0;
  }

  // The peer closes: "close", then the events of a body that ends there, or
  // "close refused" when the close cuts a message short.
  void Close() {
    // Recorded before the decoder is told, so that "finished" and "done" caused by the close come
    // after it in the list.
    recorder_.Add("close");
    // Asked before finishing, because a successful finish ends this state, as the last check below
    // confirms. The answer must predict the outcome: finishing succeeds exactly when the decoder
    // said it was reading until the close.
    const bool until_close = zyl_h1_decoder_is_reading_until_close(decoder_);
    if (zyl_h1_decoder_finish_at_close(decoder_) != 0) {
      EXPECT_FALSE(until_close);
      EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
      recorder_.Add("close refused");
    } else {
      EXPECT_TRUE(until_close);
      EXPECT_FALSE(zyl_h1_decoder_is_reading_until_close(decoder_));
    }
  }

  // Owned by the fixture: replaced in New and destroyed in TearDown. A test that creates its own
  // decoder stores it here to have it released.
  zyl_h1_decoder* decoder_ = nullptr;
  Recorder recorder_;
  bool head_ = false;
  bool connect_ = false;
};

// One row of the table. The text in what names the row in failure output, and head says that the
// response answers a HEAD request, so its length headers announce no body.
struct Case {
  const char* what;
  bool requests;
  bool head;
  std::string input;
  std::vector<std::string> events;  // expected, before any error
  // 0 when the whole input is accepted, otherwise the code that Feed must return.
  int error;
  // Only meaningful with error 0, and the last member so that rows without a close can leave it
  // out.
  bool closes = false;  // the peer closes after the input
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<Case>& Cases() {
  const int kProto = ZYL_ERROR_HTTP_PROTOCOL_ERROR;
  // "finished" ends a body and "done" ends the message. A head that rules out a body, such as
  // length 0, 204 or HEAD, gives "done" alone, while a zero chunk gives "finished", then any
  // trailer headers, then "done". Chunk sizes are hexadecimal, so "A" announces the ten bytes
  // 0123456789. The oversized chunk size is a 1 with sixteen zeros, which is 2^64, the first value
  // that no longer fits in 64 bits. A header that is refused leaves no event of its own, so those
  // lists stop at the one before it.
  static const std::vector<Case> cases = {
      // Neither a length nor chunked coding: the body runs until the peer closes.
      {"status line", false, false, "HTTP/1.1 200 OK\r\n\r\n", {"response 200", "close", "finished", "done flags=0"},
       0, true},
      {"status line, no close yet", false, false, "HTTP/1.1 200 OK\r\n\r\n", {"response 200"}, 0},
      {"empty reason", false, false, "HTTP/1.1 200 \r\n\r\n", {"response 200", "close", "finished", "done flags=0"},
       0, true},
      {"reason with spaces", false, false, "HTTP/1.0 404 Not  Found\r\n\r\n",
       {"response 404", "close", "finished", "done flags=0"}, 0, true},
      {"HTTP/1.0 page ended by close", false, false,
       "HTTP/1.0 200 ok\r\nContent-type: text/html\r\n\r\n<pre>\r\nHTTP/1.1 200 OK\r\n\r\n</pre>",
       {"response 200", "header 0 Content-type=text/html", "body <pre>\r\nHTTP/1.1 200 OK\r\n\r\n</pre>", "close",
        "finished", "done flags=0"},
       0, true},
      {"gzip without chunked runs until close", false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzz",
       {"response 200", "header 9 Transfer-Encoding=gzip", "body zz", "close", "finished", "done flags=2"}, 0, true},
      {"length 0 ends at the head", false, false, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       {"response 200", "header 7 Content-Length=0", "done flags=0", "close", "close refused"}, 0, true},
      {"204 without length", false, false, "HTTP/1.1 204 No Content\r\n\r\n", {"response 204", "done flags=0"}, 0},
      {"304 without length", false, false, "HTTP/1.1 304 Not Modified\r\n\r\n", {"response 304", "done flags=0"}, 0},
      {"HEAD without length", false, true, "HTTP/1.1 200 OK\r\n\r\n", {"response 200", "done flags=0"}, 0},
      {"100 then final without length", false, false, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nab",
       {"response 100", "done flags=0", "response 200", "body ab", "close", "finished", "done flags=0"}, 0, true},
      {"close inside the head", false, false, "HTTP/1.1 200 OK\r\nA: b\r\n",
       {"response 200", "header 0 A=b", "close", "close refused"}, 0, true},
      {"close inside a fixed-length body", false, false, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel",
       {"response 200", "header 7 Content-Length=5", "body hel", "close", "close refused"}, 0, true},
      {"close inside a chunk", false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
       {"response 200", "header 9 Transfer-Encoding=chunked", "body hel", "close", "close refused"}, 0, true},
      {"no second space", false, false, "HTTP/1.1 200\r\n\r\n", {}, kProto},
      {"HTTP/2.0", false, false, "HTTP/2.0 200 OK\r\n\r\n", {}, kProto},
      {"two digits", false, false, "HTTP/1.1 20 OK\r\n\r\n", {}, kProto},
      {"four digits", false, false, "HTTP/1.1 2000 OK\r\n\r\n", {}, kProto},
      {"bad reason", false, false, std::string("HTTP/1.1 200 O\x01K\r\n\r\n"), {}, kProto},
      {"lone LF is not a line end", false, false, "HTTP/1.1 200 OK\n\r\n", {}, kProto},
      {"headers trimmed", false, false, "HTTP/1.1 200 OK\r\nHost:  a b \t\r\nX-Y:\r\nContent-Length: 0\r\n\r\n",
       {"response 200", "header 11 Host=a b", "header 0 X-Y=", "header 7 Content-Length=0", "done flags=0"}, 0},
      {"space before colon", false, false, "HTTP/1.1 200 OK\r\nHost : a\r\n\r\n", {"response 200"}, kProto},
      {"missing colon", false, false, "HTTP/1.1 200 OK\r\nHost\r\n\r\n", {"response 200"}, kProto},
      {"bad value", false, false, std::string("HTTP/1.1 200 OK\r\nA: x\x7fy\r\n\r\n"), {"response 200"}, kProto},
      {"content length", false, false, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
       {"response 200", "header 7 Content-Length=5", "body hello", "finished", "done flags=0"}, 0},
      {"bad content length", false, false, "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", {"response 200"},
       kProto},
      {"equal content lengths", false, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nhi",
       {"response 200", "header 7 Content-Length=2", "header 7 Content-Length=2", "body hi", "finished",
        "done flags=0"},
       0},
      // Refused rather than the second length replacing the first: a proxy and
      // this reader could otherwise split the stream into different messages.
      {"conflicting content lengths", false, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nhi!",
       {"response 200", "header 7 Content-Length=2"}, kProto},
      {"length 0 then chunked", false, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       {"response 200", "header 7 Content-Length=0", "header 9 Transfer-Encoding=chunked", "finished",
        "done flags=1"},
       0},
      {"chunked then length", false, false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 0\r\n\r\n",
       {"response 200", "header 9 Transfer-Encoding=chunked"}, kProto},
      {"gzip, chunked", false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, CHUNKED\r\n\r\n0\r\n\r\n",
       {"response 200", "header 9 Transfer-Encoding=gzip, CHUNKED", "finished", "done flags=3"}, 0},
      {"chunked, gzip", false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
       {"response 200"}, kProto},
      {"chunked, chunked", false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked,,chunked\r\n\r\n0\r\n\r\n",
       {"response 200", "header 9 Transfer-Encoding=chunked,,chunked", "finished", "done flags=1"}, 0},
      {"br", false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: br\r\n\r\n", {"response 200"}, kProto},
      {"204 length 0", false, false, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n",
       {"response 204", "header 7 Content-Length=0", "done flags=0"}, 0},
      {"204 length 10", false, false, "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", {"response 204"},
       kProto},
      {"204 chunked", false, false, "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n",
       {"response 204"}, kProto},
      {"HEAD with length", false, true, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
       {"response 200", "header 7 Content-Length=100", "done flags=0"}, 0},
      {"304 with length", false, false, "HTTP/1.1 304 Not Modified\r\nContent-Length: 100\r\n\r\n",
       {"response 304", "header 7 Content-Length=100", "done flags=0"}, 0},
      {"100 then final", false, false, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
       {"response 100", "done flags=0", "response 200", "header 7 Content-Length=1", "body x", "finished",
        "done flags=0"},
       0},
      {"chunked body with extension and trailer", false, false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;a=b\r\nhello\r\nA\r\n0123456789\r\n0\r\nT: v\r\n\r\n",
       {"response 200", "header 9 Transfer-Encoding=chunked", "body hello0123456789", "finished", "header 0 T=v",
        "done flags=1"},
       0},
      {"chunk size with trailing space", false, false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5 \r\nhello\r\n0\r\n\r\n",
       {"response 200", "header 9 Transfer-Encoding=chunked"}, kProto},
      {"chunk size not hex", false, false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       {"response 200", "header 9 Transfer-Encoding=chunked"}, kProto},
      {"chunk size over 64 bits", false, false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n",
       {"response 200", "header 9 Transfer-Encoding=chunked"}, kProto},
      {"chunk without CRLF", false, false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhiX\r\n0\r\n\r\n",
       {"response 200", "header 9 Transfer-Encoding=chunked", "body hi"}, kProto},
      {"request", true, false, "GET /index?x=1 HTTP/1.1\r\nHost: h\r\n\r\n",
       {"request 1 GET /index?x=1", "header 11 Host=h", "done flags=0"}, 0},
      {"unknown method", true, false, "BREW /pot HTTP/1.1\r\n\r\n", {"request 0 BREW /pot", "done flags=0"}, 0},
      {"request with body", true, false, "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
       {"request 0 POST /", "header 7 Content-Length=3", "body abc", "finished", "done flags=0"}, 0},
      // A request without a length has no body, and never runs until a close.
      {"request without length", true, false, "POST / HTTP/1.1\r\n\r\n",
       {"request 0 POST /", "done flags=0", "close", "close refused"}, 0, true},
      {"HTTP/1.0 request", true, false, "GET / HTTP/1.0\r\n\r\n", {}, kProto},
      {"two spaces", true, false, "GET  / HTTP/1.1\r\n\r\n", {}, kProto},
      {"trailing space", true, false, "GET / HTTP/1.1 \r\n\r\n", {}, kProto},
      {"missing part", true, false, "GET /\r\n\r\n", {}, kProto},
      {"bad method", true, false, "G@T / HTTP/1.1\r\n\r\n", {}, kProto},
      {"bad target", true, false, std::string("GET /\x01 HTTP/1.1\r\n\r\n"), {}, kProto},
  };
  return cases;
}

TEST_F(H1DecoderTest, EveryCaseGivesItsEventsWholeSplitAndByteByByte) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // Starts with a single feed of one piece, the whole input.
    std::vector<std::vector<std::string>> feeds = {{c.input}};
    // Runs from 1 to size - 1, so neither half is empty. The 19 bytes of "HTTP/1.1 200 OK" with
    // its two line ends give 18 splits, and with the whole and the bytewise feed 20 decoders. This
    // catches a CRLF, a chunk size or a header name cut at any place.
    for (size_t i = 1; i < c.input.size(); ++i) feeds.push_back({c.input.substr(0, i), c.input.substr(i)});
    std::vector<std::string> bytes;
    // The arguments are a count and a character: each piece is a string of one byte.
    for (char ch : c.input) bytes.emplace_back(1, ch);
    feeds.push_back(bytes);
    for (const auto& feed : feeds) {
      // Every feed needs a new decoder, since the one before may have failed or stopped in the
      // middle of a message.
      New(c.requests, c.head);
      // The number printed is the length of the first piece: the full size means the whole input,
      // and 1 means either the split after the first byte or the bytewise feed.
      EXPECT_EQ(c.error, Feed(feed)) << "split " << feed[0].size();
      if (c.closes) Close();
      EXPECT_EQ(c.events, recorder_.events) << "split " << feed[0].size();
    }
  }
}

// Calls the decoder directly, because Feed would loop on to the second message and hide where the
// first call stopped.
TEST_F(H1DecoderTest, PipelinedResponsesStopAfterEachMessage) {
  New(false);
  const std::string two = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 204 No Content\r\n\r\n";
  zyl_byte_cursor cursor = zyl_byte_cursor_from_array(two.data(), two.size());
  // Content-Length is 1, so the message ends after "a". The call must return there and leave the
  // cursor on the next status line, although more input is at hand.
  ASSERT_EQ(0, zyl_h1_decode(decoder_, &cursor));
  EXPECT_EQ("HTTP/1.1 204 No Content\r\n\r\n", Str(cursor));
  EXPECT_EQ("done flags=0", recorder_.events.back());
  ASSERT_EQ(0, zyl_h1_decode(decoder_, &cursor));
  EXPECT_EQ(0u, cursor.len);
  // Both messages land in one list with one "done" each. The 204 has no "finished", since it has
  // no body.
  EXPECT_EQ((std::vector<std::string>{"response 200", "header 7 Content-Length=1", "body a", "finished",
                                      "done flags=0", "response 204", "done flags=0"}),
            recorder_.events);
}

TEST_F(H1DecoderTest, LongHeaderAcrossReadsPassesAndLimitsRefuse) {
  // Several hundred kilobytes in many reads: accepted under the default limits.
  New(false);
  // 307200 bytes of value. With the status line, the name and the line ends the input is 307234
  // bytes, cut into 308 pieces, so the decoder must gather one header line over hundreds of calls.
  const std::string big(300 * 1024, 'v');
  const std::string input = "HTTP/1.1 204 No Content\r\nBig: " + big + "\r\n\r\n";
  std::vector<std::string> pieces;
  // substr stops at the end of the string, so the last piece is just the remaining 234 bytes.
  for (size_t i = 0; i < input.size(); i += 1000) pieces.push_back(input.substr(i, 1000));
  EXPECT_EQ(0, Feed(pieces));
  // The response, the header and "done". This is an ASSERT because the next line indexes the list.
  ASSERT_EQ(3u, recorder_.events.size());
  EXPECT_EQ("header 0 Big=" + big, recorder_.events[1]);

  // The line limit leaves out the CRLF: "A: " and twelve digits make 15 and pass, one digit more
  // makes 16 and fails. The head limit counts everything up to and including the blank line: 17 +
  // 6 + 6 + 2 = 31 passes, and one more byte in B fails. The unended line has 20 bytes and no
  // CRLF, so it must be refused without waiting for its end.
  struct Limit {
    const char* what;
    // Each row tests one limit and sets the other to 0, so that only the one under test can refuse
    // the input.
    size_t max_line, max_head;
    std::string input;
    int error;
  } limits[] = {
      {"line at the limit", 15, 0, "HTTP/1.1 200 OK\r\nA: 123456789012\r\n\r\n", 0},
      {"line over the limit", 15, 0, "HTTP/1.1 200 OK\r\nA: 1234567890123\r\n\r\n",
       ZYL_ERROR_HTTP_PROTOCOL_ERROR},
      {"unended line over the limit", 15, 0, "HTTP/1.1 200 OK\r\nA: 12345678901234567",
       ZYL_ERROR_HTTP_PROTOCOL_ERROR},
      {"head at the limit", 0, 31, "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\n\r\n", 0},
      {"head over the limit", 0, 31, "HTTP/1.1 200 OK\r\nA: 1\r\nB: 23\r\n\r\n", ZYL_ERROR_HTTP_PROTOCOL_ERROR},
  };
  for (const Limit& l : limits) {
    // 0 stands for no split. The status line takes 17 bytes, so 20 cuts right after "A: " and 21
    // one byte into the value. The bytes held over from the first piece must count towards the
    // limits. Every input is longer than 21 bytes, so the second piece is never empty.
    for (size_t split : {size_t{0}, size_t{20}, size_t{21}}) {
      New(false, false, l.max_line, l.max_head);
      std::vector<std::string> feed = {l.input};
      if (split != 0) feed = {l.input.substr(0, split), l.input.substr(split)};
      EXPECT_EQ(l.error, Feed(feed)) << l.what << " split " << split;
    }
  }
}

TEST_F(H1DecoderTest, HeadIndicationDoesNotClearA304) {
  New(false);
  const std::string input = "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n";
  // The status line with its CRLF is 27 bytes, so 28 also takes the "C" of Content-Length. The
  // decoder has then seen the 304 but not the length.
  zyl_byte_cursor first = zyl_byte_cursor_from_array(input.data(), 28);
  ASSERT_EQ(0, zyl_h1_decode(decoder_, &first));
  // Feed makes this same call with false before each decode for ordinary responses, so it must not
  // undo what the 304 status has already settled.
  zyl_h1_decoder_set_body_headers_ignored(decoder_, false);
  EXPECT_TRUE(zyl_h1_decoder_get_body_headers_ignored(decoder_));
  zyl_byte_cursor rest = zyl_byte_cursor_from_array(input.data() + 28, input.size() - 28);
  ASSERT_EQ(0, zyl_h1_decode(decoder_, &rest));
  // The message ends with its head. If the length of 5 were obeyed, the decoder would wait for a
  // body and the header would be the last event.
  EXPECT_EQ("done flags=0", recorder_.events.back());
}

// A 2xx answer to CONNECT turns the connection into a tunnel after its head;
// any other answer to it without a length runs until the close.
TEST_F(H1DecoderTest, ResponseToConnect) {
  // The 200 row is the one that depends on the CONNECT setting: without it the body would run
  // until the close and "done" would be absent. A 204 has no body in any case. The 407 row has
  // neither "finished" nor "done", because this test never closes the connection.
  struct {
    std::string input;
    std::vector<std::string> events;
  } cases[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", {"response 200", "done flags=0"}},
      {"HTTP/1.1 204 OK\r\n\r\n", {"response 204", "done flags=0"}},
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\nno", {"response 407", "body no"}},
  };
  for (const auto& c : cases) {
    New(false, false, 0, 0, true);
    EXPECT_EQ(0, Feed({c.input}));
    EXPECT_EQ(c.events, recorder_.events) << c.input;
  }
}

// Sets up its own parameters instead of calling New, since one callback has to differ. Everything
// not set stays zero, so the decoder reads responses.
TEST_F(H1DecoderTest, CallbackFailureKeepsItsError) {
  zyl_h1_decoder_params params = {};
  params.alloc = zyl_default_allocator();
  params.vtable = kVtable;
  params.user_data = &recorder_;
  // Changes only this copy of the table, not kVtable. The callback raises its own error and
  // returns the failure, and the decoder must pass that code on and not replace it with a protocol
  // error.
  params.vtable.on_response = [](int, void*) { return zyl_raise_error(ZYL_ERROR_HTTP_CALLBACK_FAILURE); };
  // New was not called in this test, so decoder_ is still nullptr and nothing is lost by assigning
  // it. TearDown destroys this decoder like any other.
  decoder_ = zyl_h1_decoder_new(&params);
  recorder_.decoder = decoder_;
  EXPECT_EQ(ZYL_ERROR_HTTP_CALLBACK_FAILURE, Feed({"HTTP/1.1 200 OK\r\n\r\n"}));
}

}  // namespace

// The HTTP/1.1 encoder: head preparation and its refusals, body framing,
// chunks and the write state machine over small output buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zyl/common/allocator.h"
#include "zyl/common/linked_list.h"
#include "zyl/http/http.h"
#include "zyl/http/private/h1_encoder.h"
#include "zyl/io/stream.h"

namespace {

// Drives the encoder directly, with no connection under it. A test builds a request or response
// through the fixture, turns it into an encoder message, starts that message and collects the
// output through buffers of a chosen size, then compares the result as text. Body bytes come from
// ScriptedStream or a cursor stream, chunks from the fixture's list. The encoder, both message
// objects and the list are shared by these steps, so a test that loops over cases resets what it
// used before the next one. Initialise, start, process is the required order: processing with no
// message started is an error.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }
std::string Str(const zyl_byte_buf& b) { return std::string(reinterpret_cast<const char*>(b.buffer), b.len); }

using Headers = std::vector<std::pair<std::string, std::string>>;

// A stream that delivers its data then reports end of stream, or (with
// never_ends) reports "not yet" forever after its data.
struct ScriptedStream {
  // The vtable functions receive a pointer to this member and find the whole object through
  // base.impl, not through its address.
  zyl_input_stream base;
  std::string data;
  // Index of the next byte to hand out. Reads add at most what is left, so it stops at data.size()
  // and the subtraction in the read function can't wrap.
  size_t pos = 0;
  bool never_ends = false;
};

// Entries are matched by position. The last one does nothing because the fixture owns the streams
// and deletes them itself; freeing here would delete them twice.
const zyl_input_stream_vtable kScriptedVtable = {
    nullptr,
    [](zyl_input_stream* s, zyl_byte_buf* dest) {
      auto* self = static_cast<ScriptedStream*>(s->impl);
      // Takes the smaller of what is left and what fits: with "hello", pos 3 and 64 bytes of room
      // it copies 2. A drained stream or a full buffer gives 0 bytes and still returns success, so
      // the caller must ask for the status to tell an end from a pause.
      const size_t n = std::min(self->data.size() - self->pos, dest->capacity - dest->len);
      zyl_byte_buf_write(dest, reinterpret_cast<const uint8_t*>(self->data.data() + self->pos), n);
      self->pos += n;
      return 0;
    },
    [](zyl_input_stream* s, zyl_stream_status* st) {
      auto* self = static_cast<ScriptedStream*>(s->impl);
      // End of stream is reported once the last byte is handed out, without another read. Empty
      // data is therefore at its end from the start, unless never_ends is set.
      st->is_end_of_stream = !self->never_ends && self->pos == self->data.size();
      st->is_valid = true;
      return 0;
    },
    nullptr, [](zyl_input_stream*) {}};

ScriptedStream* NewScripted(std::string data) {
  auto* s = new ScriptedStream();
  s->base.allocator = zyl_default_allocator();
  // Points the stream back at its own object, so the object must stay where it is: a copy would
  // still work on the original's data and pos. The caller owns the result.
  s->base.impl = s;
  s->base.vtable = &kScriptedVtable;
  s->data = std::move(data);
  return s;
}

class H1EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zyl_http_library_init(zyl_default_allocator());
    // Must come before a message is initialised, since each init is given this list's address.
    zyl_linked_list_init(&chunks_);
    zyl_h1_encoder_init(&encoder_, zyl_default_allocator());
  }
  // Cleans up from the user to the used: the encoder message, then the http message it was made
  // from, then the streams that message may point to, the library last. After a looping test
  // http_message_ is null and message_ has already been cleaned once.
  void TearDown() override {
    zyl_h1_encoder_message_clean_up(&message_);
    zyl_http_message_release(http_message_);
    for (ScriptedStream* s : streams_) delete s;
    zyl_http_library_clean_up();
  }

  zyl_http_message* Request(const std::string& method, const std::string& path, const Headers& headers) {
    http_message_ = zyl_http_message_new_request(zyl_default_allocator());
    // An empty string leaves the method unset instead of setting an empty one, which is how
    // RequestLineRefusals gets a request without a method or path. The cursors borrow the caller's
    // strings, often temporaries that are gone before the head is encoded.
    if (!method.empty()) zyl_http_message_set_request_method(http_message_, Cur(method));
    if (!path.empty()) zyl_http_message_set_request_path(http_message_, Cur(path));
    AddHeaders(headers);
    return http_message_;
  }
  zyl_http_message* Response(int status, const Headers& headers) {
    http_message_ = zyl_http_message_new_response(zyl_default_allocator());
    // Status 0 stands for "not set", so a test can ask for a response with no status at all.
    if (status != 0) zyl_http_message_set_response_status(http_message_, status);
    AddHeaders(headers);
    return http_message_;
  }
  void AddHeaders(const Headers& headers) {
    for (const auto& h : headers) {
      zyl_http_header header = {Cur(h.first), Cur(h.second), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
      // ASSERT_EQ needs a function returning void and leaves just this one; Request and Response
      // carry on after a failure here, with the test already marked as failed.
      ASSERT_EQ(0, zyl_http_message_add_header(http_message_, header));
    }
  }
  ScriptedStream* Body(std::string data, bool never_ends = false) {
    ScriptedStream* s = NewScripted(std::move(data));
    s->never_ends = never_ends;
    // The fixture keeps ownership until TearDown, so the raw pointers given to messages and chunks
    // stay valid for the whole test.
    streams_.push_back(s);
    return s;
  }
  // Runs the encoder with buffers of `chunk` bytes until it stops making
  // progress; returns the bytes written. *calls counts process calls.
  std::string Drain(size_t chunk, int* result, int* calls = nullptr) {
    // Each call gets a new empty view of the same storage, so buf.len is what that call alone
    // produced. Output is appended before the result is checked, which keeps the bytes a failing
    // call wrote. If no message is in progress the loop is skipped, with result 0 and 0 calls.
    std::string out;
    std::vector<uint8_t> storage(chunk);
    int n = 0;
    *result = 0;
    while (zyl_h1_encoder_is_message_in_progress(&encoder_)) {
      zyl_byte_buf buf = zyl_byte_buf_from_empty_array(storage.data(), chunk);
      ++n;
      *result = zyl_h1_encoder_process(&encoder_, &buf);
      out += Str(buf);
      // An encoder waiting for body data or chunks returns success with nothing written. Stopping
      // on an empty buffer keeps that state from looping forever.
      if (*result != 0 || buf.len == 0) break;
    }
    if (calls != nullptr) *calls = n;
    return out;
  }

  // Holds the current message until it is finished. A failed or waiting message stays current, and
  // a new start is then refused until the encoder is initialised again.
  zyl_h1_encoder encoder_ = {};
  zyl_h1_encoder_message message_ = {};
  // Chunks queued for the current message. Tests push nodes straight onto it, and the encoder
  // unlinks them as they complete or fail.
  zyl_linked_list chunks_ = {};
  // Set by Request and Response without releasing the previous one, so loops release it and set it
  // to null before building the next.
  zyl_http_message* http_message_ = nullptr;
  std::vector<ScriptedStream*> streams_;
};

TEST_F(H1EncoderTest, RequestHeadIsExactAndSizedExactly) {
  Request("GET", "/index", {{"Host", "example.com"}, {"Accept", " */* "}});
  ASSERT_EQ(0, zyl_h1_encoder_message_init_from_request(&message_, zyl_default_allocator(), http_message_, &chunks_));
  const std::string expected = "GET /index HTTP/1.1\r\nHost: example.com\r\nAccept:  */* \r\n\r\n";
  EXPECT_EQ(expected, Str(message_.outgoing_head_buf));
  EXPECT_EQ(expected.size(), message_.outgoing_head_buf.capacity);
  ASSERT_EQ(0, zyl_h1_encoder_start_message(&encoder_, &message_, nullptr));
  // A second start is refused while the first message is current, and leaves it untouched: the
  // drain below still yields the whole head.
  EXPECT_EQ(-1, zyl_h1_encoder_start_message(&encoder_, &message_, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  int result = 0;
  int calls = 0;
  EXPECT_EQ(expected, Drain(5, &result, &calls));
  EXPECT_EQ(0, result);
  // The head has 57 bytes, so 5-byte buffers need (57 + 4) / 5 = 12 calls: eleven full and one
  // with 2 bytes. An equal count also shows that the call writing the last byte ends the message,
  // with no empty call after it.
  EXPECT_EQ(static_cast<int>((expected.size() + 4) / 5), calls);
  EXPECT_FALSE(zyl_h1_encoder_is_message_in_progress(&encoder_));
  zyl_byte_buf empty = {};
  // With no message an encoder reports an error, unlike one that waits for data, which returns 0.
  EXPECT_EQ(-1, zyl_h1_encoder_process(&encoder_, &empty));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
}

// Status 7 is padded to 007, and a code without a reason phrase keeps the space after it. A
// response whose status was not set is refused.
TEST_F(H1EncoderTest, ResponseHeadsPrintThreeDigitsAndTheReason) {
  struct Case {
    int status;
    std::string line;
  } cases[] = {{200, "HTTP/1.1 200 OK\r\n"}, {7, "HTTP/1.1 007 \r\n"}, {404, "HTTP/1.1 404 Not Found\r\n"}};
  for (const Case& c : cases) {
    Response(c.status, {{"Content-Length", "0"}});
    ASSERT_EQ(0, zyl_h1_encoder_message_init_from_response(&message_, zyl_default_allocator(), http_message_, false,
                                                           &chunks_));
    EXPECT_EQ(c.line + "Content-Length: 0\r\n\r\n", Str(message_.outgoing_head_buf));
    EXPECT_EQ(message_.outgoing_head_buf.len, message_.outgoing_head_buf.capacity);
    // Frees the head before the next init writes to message_ again.
    zyl_h1_encoder_message_clean_up(&message_);
    zyl_http_message_release(http_message_);
    http_message_ = nullptr;
  }
  Response(0, {});
  EXPECT_EQ(-1, zyl_h1_encoder_message_init_from_response(&message_, zyl_default_allocator(), http_message_, false,
                                                          &chunks_));
  EXPECT_EQ(ZYL_ERROR_HTTP_INVALID_STATUS_CODE, zyl_last_error());
}

// Each row is one set of headers with either the refusal it must cause or the values the scan must
// record. Names match in any case and values are trimmed for the scan, so "3" and " 3" count as
// equal lengths.
TEST_F(H1EncoderTest, HeaderScanTable) {
  struct Case {
    const char* what;
    bool response;
    int status;
    // Marks the response as the answer to a HEAD request; passed on for responses and unused for
    // requests.
    bool head;
    // Attaches a stream holding "abc". A nonzero length needs one, chunked encoding refuses one,
    // and a stream without either header is accepted with length 0.
    bool body;
    Headers headers;
    int error;  // 0: accepted
    // The length recorded, not always the one in the header: a 304 or an answer to HEAD with
    // Content-Length 5 records 0, because no body follows. A 204 accepts length 0 but refuses 5.
    uint64_t length;
    // True when "chunked" is the last coding, as in "gzip, chunked". The match is case-sensitive,
    // and a coding after it is refused even when it comes in a second header. For a HEAD answer
    // the header is accepted but the flag stays false.
    bool chunked;
    // Set when the whole trimmed value is "close": " close " counts, "keep-alive, close" doesn't.
    bool close;
  } cases[] = {
      {"bad name", false, 0, false, false, {{"Bad Name", "x"}}, ZYL_ERROR_HTTP_INVALID_HEADER_NAME, 0, false, false},
      {"bad value", false, 0, false, false, {{"A", "x\ny"}}, ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0, false, false},
      {"bad length", false, 0, false, true, {{"Content-Length", "1x"}}, ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0, false,
       false},
      {"equal lengths", false, 0, false, true, {{"Content-Length", "3"}, {"content-length", " 3"}}, 0, 3, false,
       false},
      // Refused rather than the last length winning: two readers of the message
      // could otherwise take different bodies from it.
      {"conflicting lengths", false, 0, false, true, {{"Content-Length", "3"}, {"Content-Length", "4"}},
       ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0, false, false},
      {"length without body", false, 0, false, false, {{"Content-Length", "3"}}, ZYL_ERROR_HTTP_MISSING_BODY_STREAM,
       0, false, false},
      {"gzip, chunked", false, 0, false, false, {{"Transfer-Encoding", "gzip, chunked"}}, 0, 0, true, false},
      {"chunked, gzip", false, 0, false, false, {{"Transfer-Encoding", "chunked, gzip"}},
       ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0, false, false},
      {"chunked then gzip header", false, 0, false, false,
       {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}}, ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0,
       false, false},
      {"gzip alone", false, 0, false, false, {{"Transfer-Encoding", "gzip"}}, ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0,
       false, false},
      {"lone comma", false, 0, false, false, {{"Transfer-Encoding", ","}}, ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0,
       false, false},
      {"empty coding", false, 0, false, false, {{"Transfer-Encoding", "  "}}, ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0,
       false, false},
      {"Chunked is not chunked", false, 0, false, false, {{"Transfer-Encoding", "Chunked"}},
       ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0, false, false},
      {"chunked and length", false, 0, false, false, {{"Transfer-Encoding", "chunked"}, {"Content-Length", "0"}},
       ZYL_ERROR_HTTP_INVALID_HEADER_VALUE, 0, false, false},
      {"chunked and body stream", false, 0, false, true, {{"Transfer-Encoding", "chunked"}},
       ZYL_ERROR_HTTP_INVALID_BODY_STREAM, 0, false, false},
      {"close", false, 0, false, false, {{"Connection", " close "}}, 0, 0, false, true},
      {"close in a list", false, 0, false, false, {{"Connection", "keep-alive, close"}}, 0, 0, false, false},
      {"body stream without framing", false, 0, false, true, {}, 0, 0, false, false},
      {"204 length 0", true, 204, false, false, {{"Content-Length", "0"}}, 0, 0, false, false},
      {"204 length 5", true, 204, false, false, {{"Content-Length", "5"}}, ZYL_ERROR_HTTP_INVALID_HEADER_FIELD, 0,
       false, false},
      {"101 chunked", true, 101, false, false, {{"Transfer-Encoding", "chunked"}},
       ZYL_ERROR_HTTP_INVALID_HEADER_FIELD, 0, false, false},
      {"304 length 5 no body", true, 304, false, false, {{"Content-Length", "5"}}, 0, 0, false, false},
      {"HEAD length 5 no body", true, 200, true, false, {{"Content-Length", "5"}}, 0, 0, false, false},
      {"HEAD chunked", true, 200, true, false, {{"Transfer-Encoding", "chunked"}}, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.response) {
      Response(c.status, c.headers);
    } else {
      // Method and path are valid in every request row, so a refusal can come from the headers or
      // body alone.
      Request("PUT", "/", c.headers);
    }
    if (c.body) zyl_http_message_set_body_stream(http_message_, &Body("abc")->base);
    const int rc = c.response ? zyl_h1_encoder_message_init_from_response(&message_, zyl_default_allocator(),
                                                                          http_message_, c.head, &chunks_)
                              : zyl_h1_encoder_message_init_from_request(&message_, zyl_default_allocator(),
                                                                         http_message_, &chunks_);
    if (c.error != 0) {
      EXPECT_EQ(-1, rc);
      EXPECT_EQ(c.error, zyl_last_error());
      // A refused init must leave no half-built head behind; the clean-up below then runs on a
      // message without a buffer.
      EXPECT_EQ(nullptr, message_.outgoing_head_buf.buffer);
    } else {
      ASSERT_EQ(0, rc);
      EXPECT_EQ(c.length, message_.content_length);
      EXPECT_EQ(c.chunked, message_.has_chunked_encoding_header);
      EXPECT_EQ(c.close, message_.has_connection_close_header);
      // Ignored body headers are still written.
      for (const auto& h : c.headers) {
        EXPECT_NE(std::string::npos, Str(message_.outgoing_head_buf).find(h.first + ": " + h.second + "\r\n"));
      }
    }
    zyl_h1_encoder_message_clean_up(&message_);
    zyl_http_message_release(http_message_);
    http_message_ = nullptr;
  }
}

// No headers are added, so the error comes from the request line. A missing method or path and one
// containing a space give the same error code.
TEST_F(H1EncoderTest, RequestLineRefusals) {
  struct Case {
    std::string method, path;
    int error;
  } cases[] = {{"", "/", ZYL_ERROR_HTTP_INVALID_METHOD},
               {"G T", "/", ZYL_ERROR_HTTP_INVALID_METHOD},
               {"GET", "", ZYL_ERROR_HTTP_INVALID_PATH},
               {"GET", "/a b", ZYL_ERROR_HTTP_INVALID_PATH}};
  for (const Case& c : cases) {
    Request(c.method, c.path, {});
    EXPECT_EQ(-1, zyl_h1_encoder_message_init_from_request(&message_, zyl_default_allocator(), http_message_,
                                                           &chunks_));
    EXPECT_EQ(c.error, zyl_last_error()) << c.method << " " << c.path;
    zyl_http_message_release(http_message_);
    http_message_ = nullptr;
  }
}

// The length is 5 in every row and the stream has fewer, as many or more bytes. Too many bytes are
// noticed after they were written: all 7 of "hello!!" are in the output before the error.
TEST_F(H1EncoderTest, FixedLengthBodyExactShortAndLong) {
  struct Case {
    std::string data;
    bool never_ends;
    // 0 or the expected last error. Processing itself returns -1 in every failing row.
    int result;
    std::string body;
  } cases[] = {
      {"hello", false, 0, "hello"},
      {"hel", false, ZYL_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT, "hel"},
      {"hello!!", false, ZYL_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT, "hello!!"},
      {"hel", true, 0, "hel"},  // waits for more
  };
  for (const Case& c : cases) {
    Request("POST", "/p", {{"Content-Length", "5"}});
    zyl_http_message_set_body_stream(http_message_, &Body(c.data, c.never_ends)->base);
    ASSERT_EQ(0, zyl_h1_encoder_message_init_from_request(&message_, zyl_default_allocator(), http_message_,
                                                          &chunks_));
    ASSERT_EQ(0, zyl_h1_encoder_start_message(&encoder_, &message_, nullptr));
    int result = 0;
    // The head takes 39 bytes, which leaves 25 in the first buffer, enough for the whole body in
    // each row.
    const std::string out = Drain(64, &result);
    EXPECT_EQ("POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\n" + c.body, out) << c.data;
    EXPECT_EQ(c.result == 0 ? 0 : -1, result);
    if (c.result != 0) {
      EXPECT_EQ(c.result, zyl_last_error());
    }
    // A failed message stays current: the connection fails the stream and closes.
    EXPECT_EQ(c.never_ends || c.result != 0, zyl_h1_encoder_is_message_in_progress(&encoder_));
    // The failing and waiting rows leave their message current, so the next start would be refused
    // without this. The encoder is reset before the message it points to is cleaned.
    zyl_h1_encoder_clean_up(&encoder_);
    zyl_h1_encoder_init(&encoder_, zyl_default_allocator());
    zyl_h1_encoder_message_clean_up(&message_);
    zyl_http_message_release(http_message_);
    http_message_ = nullptr;
  }
}

// The chunk line is made when the chunk is created: the size in hex, so 10 becomes A, then the
// extensions as ;name=value.
TEST_F(H1EncoderTest, ChunkLinesAndChunkedBodyWithCompletions) {
  std::vector<int> completions;
  auto on_complete = [](zyl_http_stream*, int error, void* ud) {
    static_cast<std::vector<int>*>(ud)->push_back(error);
  };
  zyl_http1_chunk_extension ext = {zyl_byte_cursor_from_c_str("a"), zyl_byte_cursor_from_c_str("b")};
  const zyl_byte_cursor digits = zyl_byte_cursor_from_c_str("0123456789");
  zyl_input_stream* digits_stream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &digits);
  zyl_http1_chunk_options ten = {digits_stream, 10, &ext, 1, on_complete, &completions};
  zyl_h1_chunk* chunk = zyl_h1_chunk_new(zyl_default_allocator(), &ten);
  ASSERT_NE(nullptr, chunk);
  EXPECT_EQ("A;a=b\r\n", Str(chunk->chunk_line));

  Request("POST", "/c", {{"Transfer-Encoding", "chunked"}});
  ASSERT_EQ(0, zyl_h1_encoder_message_init_from_request(&message_, zyl_default_allocator(), http_message_, &chunks_));
  ASSERT_EQ(0, zyl_h1_encoder_start_message(&encoder_, &message_, nullptr));
  int result = 0;
  // The list is still empty here, so the encoder writes the head and then waits. That is not an
  // error, and the message stays in progress.
  std::string out = Drain(7, &result);
  EXPECT_EQ("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", out);
  EXPECT_TRUE(zyl_h1_encoder_is_waiting_for_chunks(&encoder_));

  zyl_linked_list_push_back(&chunks_, &chunk->node);
  // Size 0 marks the last chunk. It needs no stream, and after its "0\r\n" line the encoder adds
  // the closing empty line and ends the message.
  zyl_http1_chunk_options last = {nullptr, 0, nullptr, 0, on_complete, &completions};
  zyl_h1_chunk* final_chunk = zyl_h1_chunk_new(zyl_default_allocator(), &last);
  ASSERT_NE(nullptr, final_chunk);
  EXPECT_EQ("0\r\n", Str(final_chunk->chunk_line));
  zyl_linked_list_push_back(&chunks_, &final_chunk->node);
  // The 24 bytes pass through 3-byte buffers, so the encoder must resume in the middle of a chunk
  // line, of the data and of the line endings.
  out = Drain(3, &result);
  EXPECT_EQ(0, result);
  EXPECT_EQ("A;a=b\r\n0123456789\r\n0\r\n\r\n", out);
  EXPECT_EQ((std::vector<int>{0, 0}), completions);
  EXPECT_TRUE(zyl_linked_list_empty(&chunks_));
  EXPECT_FALSE(zyl_h1_encoder_is_message_in_progress(&encoder_));
  // Destroyed after the chunk that reads from it has completed.
  zyl_input_stream_destroy(digits_stream);
}

// The chunk declares 10 bytes and its stream ends after 3. The failed chunk is unlinked as well,
// and its callback runs once with the same error that processing reports.
TEST_F(H1EncoderTest, ShortChunkFailsAndCompletesWithTheError) {
  std::vector<int> completions;
  zyl_http1_chunk_options opts = {&Body("abc")->base, 10, nullptr, 0,
                                  [](zyl_http_stream*, int error, void* ud) {
                                    static_cast<std::vector<int>*>(ud)->push_back(error);
                                  },
                                  &completions};
  Request("POST", "/c", {{"Transfer-Encoding", "chunked"}});
  ASSERT_EQ(0, zyl_h1_encoder_message_init_from_request(&message_, zyl_default_allocator(), http_message_, &chunks_));
  // Queued before the start, so the encoder goes from the head to the chunk without waiting.
  zyl_linked_list_push_back(&chunks_, &zyl_h1_chunk_new(zyl_default_allocator(), &opts)->node);
  ASSERT_EQ(0, zyl_h1_encoder_start_message(&encoder_, &message_, nullptr));
  int result = 0;
  Drain(256, &result);
  EXPECT_EQ(-1, result);
  EXPECT_EQ(ZYL_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT, zyl_last_error());
  EXPECT_EQ((std::vector<int>{ZYL_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT}), completions);
  EXPECT_TRUE(zyl_linked_list_empty(&chunks_));
}

}  // namespace

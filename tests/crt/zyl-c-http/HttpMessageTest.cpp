// Header lists, messages, the number readers and validators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestAllocator.h"
#include "zyl/http/private/strutil.h"
#include "zyl/http/request_response.h"
#include "zyl/http/statistics.h"

namespace {

// Exercises the header list, the request and response messages built on it, the number readers,
// the character validators and the channel statistics. Cursors made by Cur borrow their text, so
// the tests alter the source string afterwards to prove that lists and messages keep copies. Dump
// turns a list into strings, which lets one comparison cover content, spelling and order. Lists
// and messages are reference counted, and the tests drop what they hold. Where memory matters, a
// failing allocator refuses a chosen request and counts the blocks still in use.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }
zyl_byte_cursor Cur(const char* s) { return zyl_byte_cursor_from_c_str(s); }

std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// "name: value" of every header, in order.
std::vector<std::string> Dump(const zyl_http_headers* headers) {
  std::vector<std::string> out;
  for (size_t i = 0; i < zyl_http_headers_count(headers); ++i) {
    zyl_http_header h;
    // The cursors in h are turned into strings at once, so the result stays valid when the list
    // changes later.
    EXPECT_EQ(0, zyl_http_headers_get_index(headers, i, &h));
    out.push_back(Str(h.name) + ": " + Str(h.value));
  }
  return out;
}

// Starts every test with "A: 1", "a: 2" and "B: 3". The first two carry the same header name in
// different case, which is what the get, erase and set tests depend on.
class HeadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headers_ = zyl_http_headers_new(zyl_default_allocator());
    ASSERT_NE(nullptr, headers_);
    ASSERT_EQ(0, zyl_http_headers_add(headers_, Cur("A"), Cur("1")));
    ASSERT_EQ(0, zyl_http_headers_add(headers_, Cur("a"), Cur("2")));
    ASSERT_EQ(0, zyl_http_headers_add(headers_, Cur("B"), Cur("3")));
  }
  // Runs even if SetUp stopped early. headers_ is then still null, which release accepts.
  void TearDown() override { zyl_http_headers_release(headers_); }
  zyl_http_headers* headers_ = nullptr;
};

TEST_F(HeadersTest, GetEraseAndSetFollowNamesInAnyCase) {
  zyl_byte_cursor value;
  // Two headers match "a" and the first one added wins, so the value is "1" although "a: 2" has
  // the closer spelling.
  ASSERT_EQ(0, zyl_http_headers_get(headers_, Cur("a"), &value));
  EXPECT_EQ("1", Str(value));
  EXPECT_TRUE(zyl_http_headers_has(headers_, Cur("b")));
  EXPECT_EQ(-1, zyl_http_headers_get(headers_, Cur("c"), &value));
  EXPECT_EQ(ZYL_ERROR_HTTP_HEADER_NOT_FOUND, zyl_last_error());
  EXPECT_FALSE(zyl_http_headers_has(headers_, Cur("c")));

  // Asks for "A" with value "2" and so removes "a: 2": the name is compared in any case and the
  // value decides between the two. The same call again finds nothing, although "A: 1" is still
  // there.
  EXPECT_EQ(0, zyl_http_headers_erase_value(headers_, Cur("A"), Cur("2")));
  EXPECT_EQ((std::vector<std::string>{"A: 1", "B: 3"}), Dump(headers_));
  EXPECT_EQ(-1, zyl_http_headers_erase_value(headers_, Cur("A"), Cur("2")));
  EXPECT_EQ(ZYL_ERROR_HTTP_HEADER_NOT_FOUND, zyl_last_error());
}

TEST_F(HeadersTest, EraseRemovesEveryMatchAndSetReplacesAtTheEnd) {
  // Erasing by name takes out both "A: 1" and "a: 2" in one call.
  EXPECT_EQ(0, zyl_http_headers_erase(headers_, Cur("A")));
  EXPECT_EQ((std::vector<std::string>{"B: 3"}), Dump(headers_));
  EXPECT_EQ(-1, zyl_http_headers_erase(headers_, Cur("A")));
  EXPECT_EQ(ZYL_ERROR_HTTP_HEADER_NOT_FOUND, zyl_last_error());
}

TEST_F(HeadersTest, SetAddsFirstSoAValueFromAReplacedHeaderSurvives) {
  // Both old entries go and the new one lands at the end, in the spelling given to this call.
  ASSERT_EQ(0, zyl_http_headers_set(headers_, Cur("a"), Cur("4")));
  EXPECT_EQ((std::vector<std::string>{"B: 3", "a: 4"}), Dump(headers_));
  // Name and value point into the header that is replaced.
  zyl_http_header h;
  ASSERT_EQ(0, zyl_http_headers_get_index(headers_, 1, &h));
  // Setting a header to its own name and value. If the old entry were freed before the new one was
  // copied, the two cursors would point at freed memory. The result looks unchanged because the
  // entry was already last.
  ASSERT_EQ(0, zyl_http_headers_set(headers_, h.name, h.value));
  EXPECT_EQ((std::vector<std::string>{"B: 3", "a: 4"}), Dump(headers_));
  // With no older entry to replace, set simply adds, and an empty value is allowed.
  ASSERT_EQ(0, zyl_http_headers_set(headers_, Cur("new"), Cur("")));
  EXPECT_EQ((std::vector<std::string>{"B: 3", "a: 4", "new: "}), Dump(headers_));
}

TEST_F(HeadersTest, AddArrayIsAllOrNothingAndIndexesAreChecked) {
  const zyl_http_header array[] = {{Cur("x"), Cur("1"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE},
                                   {Cur("y"), Cur(""), ZYL_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE},
                                   {Cur(""), Cur("3"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE}};
  // The first two entries are valid and the third has an empty name. The failure must take the
  // first two out again, so the list still shows its three original headers.
  EXPECT_EQ(-1, zyl_http_headers_add_array(headers_, array, 3));
  EXPECT_EQ(ZYL_ERROR_HTTP_INVALID_HEADER_NAME, zyl_last_error());
  EXPECT_EQ((std::vector<std::string>{"A: 1", "a: 2", "B: 3"}), Dump(headers_));

  // A count of 2 leaves the bad entry out. The list then holds five headers, so index 4 is "y" and
  // index 5 is the first one out of range.
  ASSERT_EQ(0, zyl_http_headers_add_array(headers_, array, 2));
  zyl_http_header h;
  ASSERT_EQ(0, zyl_http_headers_get_index(headers_, 4, &h));
  EXPECT_EQ(ZYL_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE, h.compression);  // the hint is copied
  EXPECT_EQ(-1, zyl_http_headers_get_index(headers_, 5, &h));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  EXPECT_EQ(-1, zyl_http_headers_erase_index(headers_, 5));
  EXPECT_EQ(ZYL_ERROR_INVALID_INDEX, zyl_last_error());
  // Removing the first entry moves the others down and keeps their order.
  ASSERT_EQ(0, zyl_http_headers_erase_index(headers_, 0));
  EXPECT_EQ((std::vector<std::string>{"a: 2", "B: 3", "x: 1", "y: "}), Dump(headers_));
  zyl_http_headers_clear(headers_);
  EXPECT_EQ(0u, zyl_http_headers_count(headers_));
}

// Uses its own allocator to check copying, failure in the middle of an add, and that the last
// release gives everything back.
TEST(HttpHeadersTest, CopiesAndOutOfMemoryLeaveTheListAsItWas) {
  crt_test::FailingAllocator alloc;
  zyl_http_headers* headers = zyl_http_headers_new(&alloc.base);
  ASSERT_NE(nullptr, headers);
  std::string name = "Name";
  std::string value = "value";
  ASSERT_EQ(0, zyl_http_headers_add(headers, Cur(name), Cur(value)));
  // Changes the source after the add; the list must still show "Name: value".
  name[0] = 'X';
  value[0] = 'X';
  EXPECT_EQ((std::vector<std::string>{"Name: value"}), Dump(headers));
  EXPECT_EQ(-1, zyl_http_headers_add(headers, Cur(""), Cur("v")));
  EXPECT_EQ(ZYL_ERROR_HTTP_INVALID_HEADER_NAME, zyl_last_error());
  // Picks the very next request to fail, whatever number of them has been made so far.
  alloc.fail_at = alloc.acquires + 1;
  EXPECT_EQ(-1, zyl_http_headers_add(headers, Cur("n"), Cur("v")));
  EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error());
  // The failed add must not leave a half-built entry behind.
  EXPECT_EQ(1u, zyl_http_headers_count(headers));
  EXPECT_TRUE(zyl_http_header_name_eq(Cur("CoNtEnT"), Cur("content")));
  // One name is the beginning of the other, so a comparison over the shorter length alone would
  // wrongly accept them.
  EXPECT_FALSE(zyl_http_header_name_eq(Cur("content"), Cur("contents")));

  // The list lives while a reference is held.
  zyl_http_headers_acquire(headers);
  zyl_http_headers_release(headers);
  EXPECT_EQ(1u, zyl_http_headers_count(headers));
  zyl_http_headers_release(headers);
  zyl_http_headers_release(nullptr);
  // Both references are gone, so no block may remain. The release of null before this must not
  // count as one.
  EXPECT_EQ(0u, alloc.live);
}

// Follows one request through unset, set, replaced and cleared fields, then shares its header list
// with a second request that outlives it.
TEST(HttpMessageTest, RequestMethodPathAndSharedHeaders) {
  zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
  ASSERT_NE(nullptr, request);
  EXPECT_TRUE(zyl_http_message_is_request(request));
  EXPECT_FALSE(zyl_http_message_is_response(request));
  // Filled beforehand to show that a failed getter empties the cursor rather than leaving the old
  // text in it.
  zyl_byte_cursor out = Cur("junk");
  EXPECT_EQ(-1, zyl_http_message_get_request_method(request, &out));
  EXPECT_EQ(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, zyl_last_error());
  EXPECT_EQ(0u, out.len);
  EXPECT_EQ(nullptr, out.ptr);
  EXPECT_EQ(-1, zyl_http_message_get_request_path(request, &out));

  std::string method = "POST";
  ASSERT_EQ(0, zyl_http_message_set_request_method(request, Cur(method)));
  // The message must have taken its own copy, so "POST" is still read back below.
  method[0] = 'X';
  ASSERT_EQ(0, zyl_http_message_set_request_path(request, Cur("/a?b=c")));
  ASSERT_EQ(0, zyl_http_message_get_request_method(request, &out));
  EXPECT_EQ("POST", Str(out));
  ASSERT_EQ(0, zyl_http_message_set_request_method(request, Cur("GET")));
  ASSERT_EQ(0, zyl_http_message_get_request_method(request, &out));
  EXPECT_EQ("GET", Str(out));
  ASSERT_EQ(0, zyl_http_message_get_request_path(request, &out));
  EXPECT_EQ("/a?b=c", Str(out));
  ASSERT_EQ(0, zyl_http_message_set_request_path(request, Cur("")));  // clears
  EXPECT_EQ(-1, zyl_http_message_get_request_path(request, &out));

  int status = 0;
  // A request has no status: setting one is a wrong-state error, and the getter fails and writes
  // -1 over the 0.
  EXPECT_EQ(-1, zyl_http_message_set_response_status(request, 200));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  EXPECT_EQ(-1, zyl_http_message_get_response_status(request, &status));
  EXPECT_EQ(-1, status);

  // A second request shares the list and keeps it alive.
  zyl_http_headers* shared = zyl_http_message_get_headers(request);
  zyl_http_message* second = zyl_http_message_new_request_with_headers(zyl_default_allocator(), shared);
  ASSERT_NE(nullptr, second);
  const zyl_http_header host = {Cur("Host"), Cur("example"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  ASSERT_EQ(0, zyl_http_message_add_header(second, host));
  // The header was added through the second message and is visible in the first, so there is one
  // list and not two.
  EXPECT_EQ(1u, zyl_http_message_get_header_count(request));
  // The first message gives up its hold on the list here. What follows reads the list through the
  // second one, which must hold a reference of its own.
  zyl_http_message_release(request);
  zyl_http_header h;
  ASSERT_EQ(0, zyl_http_message_get_header(second, &h, 0));
  EXPECT_EQ("example", Str(h.value));
  EXPECT_EQ(-1, zyl_http_message_get_header(second, &h, 1));
  EXPECT_EQ(0, zyl_http_message_add_header_array(second, &host, 1));
  EXPECT_EQ(0, zyl_http_message_erase_header(second, 0));
  EXPECT_EQ(1u, zyl_http_headers_count(zyl_http_message_get_const_headers(second)));
  EXPECT_EQ(nullptr, zyl_http_message_get_body_stream(second));
  // The address of an unrelated local, used just for comparing. This works as long as the message
  // stores the pointer without touching the stream, and the field is set back to null before the
  // message is released.
  auto* fake_stream = reinterpret_cast<zyl_input_stream*>(&h);
  zyl_http_message_set_body_stream(second, fake_stream);
  EXPECT_EQ(fake_stream, zyl_http_message_get_body_stream(second));
  zyl_http_message_set_body_stream(second, nullptr);
  // The count goes to two, release brings it back to one and destroy drops the last reference, so
  // destroy takes the place of a release here.
  zyl_http_message_acquire(second);
  zyl_http_message_release(second);
  zyl_http_message_destroy(second);
  zyl_http_message_release(nullptr);

  // Passing no list is allowed and gives a message without headers.
  zyl_http_message* with_null = zyl_http_message_new_request_with_headers(zyl_default_allocator(), nullptr);
  ASSERT_NE(nullptr, with_null);
  EXPECT_EQ(0u, zyl_http_message_get_header_count(with_null));
  zyl_http_message_release(with_null);
}

TEST(HttpMessageTest, ResponseStatusRange) {
  zyl_http_message* response = zyl_http_message_new_response(zyl_default_allocator());
  ASSERT_NE(nullptr, response);
  int status = 7;
  EXPECT_EQ(-1, zyl_http_message_get_response_status(response, &status));
  EXPECT_EQ(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, zyl_last_error());
  EXPECT_EQ(-1, status);
  // Both ends of the accepted range, 0 and 999, plus a usual code. An explicit 0 counts as set,
  // unlike the fresh response above, whose getter fails.
  for (int ok : {0, 200, 999}) {
    ASSERT_EQ(0, zyl_http_message_set_response_status(response, ok));
    ASSERT_EQ(0, zyl_http_message_get_response_status(response, &status));
    EXPECT_EQ(ok, status);
  }
  for (int bad : {1000, -1}) {
    EXPECT_EQ(-1, zyl_http_message_set_response_status(response, bad));
    EXPECT_EQ(ZYL_ERROR_HTTP_INVALID_STATUS_CODE, zyl_last_error());
  }
  // The mirror of the request case: a response has no method or path to set, and asking for the
  // method reports that there is no data.
  EXPECT_EQ(-1, zyl_http_message_set_request_method(response, Cur("GET")));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  EXPECT_EQ(-1, zyl_http_message_set_request_path(response, Cur("/")));
  zyl_byte_cursor out;
  EXPECT_EQ(-1, zyl_http_message_get_request_method(response, &out));
  EXPECT_EQ(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, zyl_last_error());
  zyl_http_message_release(response);
}

// Lets the first, second or third allocation fail. Either the message itself cannot be built and
// null comes back, or it is built and copying the method fails. In both cases no block may stay in
// use.
TEST(HttpMessageTest, OutOfMemoryWhileBuildingFreesEverything) {
  for (size_t fail_at = 1; fail_at <= 3; ++fail_at) {
    crt_test::FailingAllocator alloc(fail_at);
    zyl_http_message* request = zyl_http_message_new_request(&alloc.base);
    if (request != nullptr) {
      EXPECT_EQ(-1, zyl_http_message_set_request_method(request, Cur("GET")));
      EXPECT_EQ(ZYL_ERROR_OOM, zyl_last_error());
      zyl_http_message_release(request);
    }
    EXPECT_EQ(0u, alloc.live) << fail_at;
  }
}

// Overflow is judged by value, not by length: twenty hex digits that amount to 1 are fine, while
// 18446744073709551616, one above the 64-bit maximum, is refused. Signs, blanks, a "0x" prefix,
// trailing letters and empty text are invalid arguments.
TEST(HttpStrutilTest, DecimalAndHexReaders) {
  const struct {
    const char* text;
    bool hex;
    int error;  // 0 for success
    uint64_t value;
  } cases[] = {
      {"0", false, 0, 0},
      {"18446744073709551615", false, 0, UINT64_MAX},
      {"18446744073709551616", false, ZYL_ERROR_OVERFLOW_DETECTED, 0},
      {"99999999999999999999", false, ZYL_ERROR_OVERFLOW_DETECTED, 0},
      {"", false, ZYL_ERROR_INVALID_ARGUMENT, 0},
      {"+1", false, ZYL_ERROR_INVALID_ARGUMENT, 0},
      {" 1", false, ZYL_ERROR_INVALID_ARGUMENT, 0},
      {"12a", false, ZYL_ERROR_INVALID_ARGUMENT, 0},
      {"-1", false, ZYL_ERROR_INVALID_ARGUMENT, 0},
      {"ffffffffffffffff", true, 0, UINT64_MAX},
      {"1fffffffffffffffF", true, ZYL_ERROR_OVERFLOW_DETECTED, 0},
      {"0x1f", true, ZYL_ERROR_INVALID_ARGUMENT, 0},
      {"DeadBeef", true, 0, 0xDEADBEEF},
      {"00000000000000000001", true, 0, 1},
      {"g", true, ZYL_ERROR_INVALID_ARGUMENT, 0},
      {"", true, ZYL_ERROR_INVALID_ARGUMENT, 0},
  };
  for (const auto& c : cases) {
    // An arbitrary starting value: success must replace it, and failure must set it to 0, so a
    // caller who ignores the return code does not go on with a leftover number.
    uint64_t value = 12345;
    const int rc = c.hex ? zyl_strutil_read_unsigned_hex(zyl_byte_cursor_from_c_str(c.text), &value)
                         : zyl_strutil_read_unsigned_num(zyl_byte_cursor_from_c_str(c.text), &value);
    if (c.error == 0) {
      EXPECT_EQ(0, rc) << c.text;
      EXPECT_EQ(c.value, value) << c.text;
    } else {
      EXPECT_EQ(-1, rc) << c.text;
      EXPECT_EQ(c.error, zyl_last_error()) << c.text;
      EXPECT_EQ(0u, value) << c.text;
    }
  }
}

TEST(HttpStrutilTest, Validators) {
  // Strips spaces and tabs at both ends but keeps the one in the middle. Text made of nothing else
  // shrinks to length 0.
  EXPECT_EQ("a b", Str(zyl_strutil_trim_http_whitespace(Cur(" \ta b\t "))));
  EXPECT_EQ(0u, zyl_strutil_trim_http_whitespace(Cur(" \t ")).len);

  const struct {
    std::string text;
    // The rules differ mostly on blanks. A field value may be empty or have a space inside but not
    // at either end. A reason phrase accepts blanks anywhere. A token and a request target refuse
    // them and may not be empty.
    bool token, lower_token, field_value, reason, target;
  } cases[] = {
      {"", false, false, true, true, false},
      {"Content-Type", true, false, true, true, true},
      {"content-type", true, true, true, true, true},
      {"!#$%&'*+-.^_`|~09az", true, true, true, true, true},
      {"a b", false, false, true, true, false},
      {" a", false, false, false, true, false},
      {"a\t", false, false, false, true, false},
      {"a\x7f", false, false, false, false, true},
      {"a\nb", false, false, false, false, false},
      {"a\x80\xff", false, false, true, true, true},
      {"a\x01", false, false, false, false, false},
      {"*", true, true, true, true, true},
      {"/path?query=1", false, false, true, true, true},
      {"(x)", false, false, true, true, true},
      {"a:b", false, false, true, true, true},
  };
  for (const auto& c : cases) {
    // Made from the string with its length, and it borrows c.text, which lives as long as the
    // table.
    const zyl_byte_cursor cur = Cur(c.text);
    EXPECT_EQ(c.token, zyl_strutil_is_http_token(cur)) << c.text;
    EXPECT_EQ(c.lower_token, zyl_strutil_is_lowercase_http_token(cur)) << c.text;
    EXPECT_EQ(c.field_value, zyl_strutil_is_http_field_value(cur)) << c.text;
    EXPECT_EQ(c.reason, zyl_strutil_is_http_reason_phrase(cur)) << c.text;
    EXPECT_EQ(c.target, zyl_strutil_is_http_request_target(cur)) << c.text;
  }
}

TEST(HttpStatisticsTest, InitAndResetKeepTheCategory) {
  zyl_crt_statistics_http1_channel stats;
  // Fills the struct with a pattern first, so the zeros checked below must come from init and not
  // from memory that happened to be clear.
  memset(&stats, 0xab, sizeof(stats));
  ASSERT_EQ(0, zyl_crt_statistics_http1_channel_init(&stats));
  EXPECT_EQ(0x200u, stats.category);
  EXPECT_EQ(0u, stats.pending_outgoing_stream_ms);
  EXPECT_EQ(0u, stats.current_incoming_stream_id);
  stats.pending_incoming_stream_ms = 5;
  stats.current_outgoing_stream_id = 3;
  // Clears the two fields changed above but keeps the category, which says what kind of statistics
  // this is and is needed after a reset as well.
  zyl_crt_statistics_http1_channel_reset(&stats);
  EXPECT_EQ(0x200u, stats.category);
  EXPECT_EQ(0u, stats.pending_incoming_stream_ms);
  EXPECT_EQ(0u, stats.current_outgoing_stream_id);
  zyl_crt_statistics_http1_channel_cleanup(&stats);
}

}  // namespace

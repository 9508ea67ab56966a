// URI parsing, building, query parameters and percent-coding; the encoders
// against Python's urllib.parse.quote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeerTools.h"
#include "zyl/common/array_list.h"
#include "zyl/common/error.h"
#include "zyl/common/uri.h"

namespace {

std::string S(const zyl_byte_cursor& c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }
// The cursor points into s, so the string must outlive it. Callers therefore name their string
// before making a cursor from it.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }

// Owned copies of the parts of a URI, in the field order that the table below and Parse fill in by
// position.
struct Parsed {
  std::string scheme, authority, userinfo, user, password, host, path, query, path_and_query;
  uint16_t port;
};

// Copies the parts out before the URI is cleaned up. On failure it returns false and leaves *p as
// it was.
bool Parse(const std::string& text, Parsed* p) {
  zyl_uri uri;
  zyl_byte_cursor c = Cur(text);
  if (zyl_uri_init_parse(&uri, zyl_default_allocator(), &c) != ZYL_OP_SUCCESS) {
    return false;
  }
  *p = {S(uri.scheme), S(uri.authority), S(uri.userinfo), S(uri.user),           S(uri.password),
        S(uri.host_name), S(uri.path),  S(uri.query_string), S(uri.path_and_query), uri.port};
  zyl_uri_clean_up(&uri);
  return true;
}

TEST(Uri, ParseTable) {
  struct Case {
    const char* text;
    Parsed want;
  } cases[] = {
      {"https://host", {"https", "host", "", "", "", "host", "/", "", "/", 0}},
      {"https://u@host:8443/a/b?x=1&y", {"https", "u@host:8443", "u", "u", "", "host", "/a/b", "x=1&y", "/a/b?x=1&y", 8443}},
      {"http://me:pw:x@h/", {"http", "me:pw:x@h", "me:pw:x", "me", "pw:x", "h", "/", "", "/", 0}},
      {"host:443/path", {"", "host:443", "", "", "", "host", "/path", "", "/path", 443}},
      {"https://host?q", {"https", "host", "", "", "", "host", "", "q", "?q", 0}},
      {"/just/a/path?z=1", {"", "", "", "", "", "", "/just/a/path", "z=1", "/just/a/path?z=1", 0}},
      {"http://h:/p", {"http", "h:", "", "", "", "h", "/p", "", "/p", 0}},
      {"http://h:65535/", {"http", "h:65535", "", "", "", "h", "/", "", "/", 65535}},
  };
  for (const Case& k : cases) {
    Parsed got;
    // A failed parse leaves got without a usable port, so the test stops here rather than compare
    // it.
    ASSERT_TRUE(Parse(k.text, &got)) << k.text;
    EXPECT_EQ(k.want.scheme, got.scheme) << k.text;
    EXPECT_EQ(k.want.authority, got.authority) << k.text;
    EXPECT_EQ(k.want.userinfo, got.userinfo) << k.text;
    EXPECT_EQ(k.want.user, got.user) << k.text;
    EXPECT_EQ(k.want.password, got.password) << k.text;
    EXPECT_EQ(k.want.host, got.host) << k.text;
    EXPECT_EQ(k.want.port, got.port) << k.text;
    EXPECT_EQ(k.want.path, got.path) << k.text;
    EXPECT_EQ(k.want.query, got.query) << k.text;
    EXPECT_EQ(k.want.path_and_query, got.path_and_query) << k.text;
  }
  // One above the largest 16-bit port, a port of six digits, a single slash after the scheme, a
  // letter in the port, a scheme without a host, and empty text.
  for (const char* bad : {"http://h:65536/", "http://h:123456/", "http:/x", "http://h:8o/", "https://", ""}) {
    Parsed got;
    EXPECT_FALSE(Parse(bad, &got)) << bad;
    EXPECT_EQ(ZYL_ERROR_MALFORMED_INPUT_STRING, zyl_last_error()) << bad;
  }
}

// "a&&b=2&" splits into "a", "", "b=2" and "". The two empty pieces are dropped, which leaves two
// parameters.
TEST(Uri, QueryParametersSkipEmptyPieces) {
  zyl_uri uri;
  std::string text = "https://h/p?a&&b=2&";
  zyl_byte_cursor c = Cur(text);
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_uri_init_parse(&uri, zyl_default_allocator(), &c));
  zyl_array_list params;
  // Room for one item at first, so the second parameter makes the list grow.
  zyl_array_list_init_dynamic(&params, zyl_default_allocator(), 1, sizeof(zyl_uri_param));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_uri_query_string_params(&uri, &params));
  ASSERT_EQ(2u, zyl_array_list_length(&params));
  zyl_uri_param p;
  zyl_array_list_get_at(&params, &p, 0);
  EXPECT_EQ("a", S(p.key));
  // A key without "=" is kept and has an empty value.
  EXPECT_EQ("", S(p.value));
  zyl_array_list_get_at(&params, &p, 1);
  EXPECT_EQ("b", S(p.key));
  EXPECT_EQ("2", S(p.value));
  zyl_array_list_clean_up(&params);
  zyl_uri_clean_up(&uri);
}

TEST(Uri, BuildThenParse) {
  zyl_array_list params;
  zyl_array_list_init_dynamic(&params, zyl_default_allocator(), 2, sizeof(zyl_uri_param));
  zyl_uri_param p1 = {zyl_byte_cursor_from_c_str("Action"), zyl_byte_cursor_from_c_str("Get")};
  // An empty value still gets its equals sign when the query is built, giving "v=" at the end.
  zyl_uri_param p2 = {zyl_byte_cursor_from_c_str("v"), zyl_byte_cursor_from_c_str("")};
  zyl_array_list_push_back(&params, &p1);
  zyl_array_list_push_back(&params, &p2);
  zyl_uri_builder_options options = {};
  options.scheme = zyl_byte_cursor_from_c_str("https");
  options.host_name = zyl_byte_cursor_from_c_str("example.com");
  options.port = 8443;
  options.path = zyl_byte_cursor_from_c_str("/x/y");
  options.query_params = &params;
  zyl_uri uri;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_uri_init_from_builder_options(&uri, zyl_default_allocator(), &options));
  EXPECT_EQ("https://example.com:8443/x/y?Action=Get&v=", S(zyl_byte_cursor_from_buf(&uri.uri_str)));
  EXPECT_EQ(8443, zyl_uri_port(&uri));
  EXPECT_EQ("/x/y?Action=Get&v=", S(*zyl_uri_path_and_query(&uri)));
  zyl_uri_clean_up(&uri);

  // query_params is still set here. Giving both forms of the query at once is refused as an
  // invalid argument, so the next attempt clears the list first.
  options.query_string = zyl_byte_cursor_from_c_str("a=b");
  EXPECT_EQ(ZYL_OP_ERR, zyl_uri_init_from_builder_options(&uri, zyl_default_allocator(), &options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  options.query_params = nullptr;
  // Port 0 means none, and the built text then has no ":port" part.
  options.port = 0;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_uri_init_from_builder_options(&uri, zyl_default_allocator(), &options));
  EXPECT_EQ("https://example.com/x/y?a=b", S(zyl_byte_cursor_from_buf(&uri.uri_str)));
  zyl_uri_clean_up(&uri);
  // The options point at this list, so it is released after the last build.
  zyl_array_list_clean_up(&params);
}

// Starts with a capacity of one byte, so longer results need the append functions to grow the
// buffer. With path true a slash is kept; otherwise it becomes %2F.
std::string Encode(const std::string& in, bool path) {
  zyl_byte_buf buf;
  zyl_byte_buf_init(&buf, zyl_default_allocator(), 1);
  zyl_byte_cursor c = Cur(in);
  EXPECT_EQ(ZYL_OP_SUCCESS, path ? zyl_byte_buf_append_encoding_uri_path(&buf, &c)
                                 : zyl_byte_buf_append_encoding_uri_param(&buf, &c));
  std::string out = S(zyl_byte_cursor_from_buf(&buf));
  zyl_byte_buf_clean_up(&buf);
  return out;
}

TEST(Uri, EncodingEqualsPythonQuote) {
  EXPECT_EQ("a%20b/c~", Encode("a b/c~", true));
  EXPECT_EQ("a%20b%2Fc~", Encode("a b/c~", false));
  // Fixed seed, so a failure can be repeated. The zero-length input checks that nothing in gives
  // nothing out; it comes back from Python as an empty line.
  std::vector<std::string> inputs = crt_peer::RandomInputs({0, 1, 5, 40, 300}, 21);
  // Random bytes may miss the borders of the unescaped set, so this input lists the ends of the
  // letter and digit ranges and the punctuation around them.
  inputs.push_back("AZaz09-._~/ !*'()");
  std::vector<std::string> path = crt_peer::PythonPerLine(
      "from urllib.parse import quote\nemit(quote(data, safe='/~'))", inputs);
  std::vector<std::string> param = crt_peer::PythonPerLine(
      "from urllib.parse import quote\nemit(quote(data, safe='~'))", inputs);
  // Both sizes are checked first because the loop indexes the Python results by input number.
  ASSERT_EQ(inputs.size(), path.size());
  ASSERT_EQ(inputs.size(), param.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(path[i], Encode(inputs[i], true));
    EXPECT_EQ(param[i], Encode(inputs[i], false));
  }
}

TEST(Uri, Decoding) {
  zyl_byte_buf buf;
  zyl_byte_buf_init(&buf, zyl_default_allocator(), 1);
  std::string text = "%41%2f+";
  zyl_byte_cursor c = Cur(text);
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_byte_buf_append_decoding_uri(&buf, &c));
  // %41 is "A", the lower-case %2f is accepted as "/", and a plus sign stays a plus instead of
  // turning into a space.
  EXPECT_EQ("A/+", S(zyl_byte_cursor_from_buf(&buf)));
  // An escape with one digit, one with none, and one whose first digit is not hexadecimal.
  struct Bad {
    const char* text;
    const char* kept;
  } bads[] = {{"%4", ""}, {"x%", "x"}, {"ab%G1", "ab"}};
  for (const Bad& bad : bads) {
    // Decoding appends, so the length is reset to keep one case's bytes out of the next
    // comparison.
    buf.len = 0;
    std::string b = bad.text;
    zyl_byte_cursor bc = Cur(b);
    EXPECT_EQ(ZYL_OP_ERR, zyl_byte_buf_append_decoding_uri(&buf, &bc)) << bad.text;
    EXPECT_EQ(ZYL_ERROR_MALFORMED_INPUT_STRING, zyl_last_error()) << bad.text;
    // Bytes decoded before the bad escape stay.
    EXPECT_EQ(bad.kept, S(zyl_byte_cursor_from_buf(&buf)));
  }
  zyl_byte_buf_clean_up(&buf);
}

}  // namespace

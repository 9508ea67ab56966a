// The URI: parsing, both path encodings (against Python's urllib.parse.quote),
// query strings and the canonical query form.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "CapturingLog.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "core/http/URI.h"

using Zyl::Http::Scheme;
using Zyl::Http::URI;

namespace {

// A missing scheme reads as HTTP and an unknown one such as ftp as HTTPS. The port is kept in 16
// bits, so 65617 becomes 65617 - 65536 = 81. A colon in the query does not start a port, and a
// fragment is treated as part of the path.
TEST(SdkUri, ParsesTheTableOfAddresses) {
  struct Row {
    const char* text;
    Scheme scheme;
    const char* authority;
    uint16_t port;
    const char* path;
    const char* query;
    const char* rendered;  // GetURIString with the query
  } rows[] = {
      {"https://srv:8443/a//b/?x=1", Scheme::HTTPS, "srv", 8443, "/a/b/", "?x=1", "https://srv:8443/a/b/?x=1"},
      {"http://srv", Scheme::HTTP, "srv", 80, "/", "", "http://srv"},
      {"https://srv/", Scheme::HTTPS, "srv", 443, "/", "", "https://srv"},
      {"srv/p", Scheme::HTTP, "srv", 80, "/p", "", "http://srv/p"},
      {"http://[::1]:8080/p", Scheme::HTTP, "[::1]", 8080, "/p", "", "http://[::1]:8080/p"},
      {"HTTPS://h:0/", Scheme::HTTPS, "h", 0, "/", "", "https://h:0"},
      {"http://h:/x", Scheme::HTTP, "h", 0, "/x", "", "http://h:0/x"},
      {"http://h:65617/", Scheme::HTTP, "h", 81, "/", "", "http://h:81"},
      {"http://h/p?q=a:1", Scheme::HTTP, "h", 80, "/p", "?q=a:1", "http://h/p?q=a:1"},
      {"ftp://u@h/#frag", Scheme::HTTPS, "u@h", 443, "/#frag", "", "https://u@h/%23frag"},
      {"http://h/a b?c d", Scheme::HTTP, "h", 80, "/a b", "?c d", "http://h/a%20b?c d"},
  };
  for (const Row& r : rows) {
    URI uri(r.text);
    EXPECT_EQ(r.scheme, uri.GetScheme()) << r.text;
    EXPECT_EQ(r.authority, uri.GetAuthority()) << r.text;
    EXPECT_EQ(r.port, uri.GetPort()) << r.text;
    EXPECT_EQ(r.path, uri.GetPath()) << r.text;
    EXPECT_EQ(r.query, uri.GetQueryString()) << r.text;
    // Rendering omits a port that is the scheme's default and a path that is only a slash, but
    // writes port 0. The path is percent-encoded at this point, while the query goes out as it was
    // given.
    EXPECT_EQ(r.rendered, uri.GetURIString()) << r.text;
  }
  URI segments("https://srv:8443/a//b/?x=1");
  // Doubled and trailing slashes give no empty segments, yet the rendered text below still ends in
  // its slash.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), segments.GetPathSegments());
  EXPECT_EQ("https://srv:8443/a/b/", segments.GetURIString(false));
}

TEST(SdkUri, UnclosedBracketIsLoggedTwiceAndParsingGoesOn) {
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Error);
  URI uri("http://[::1/p");
  EXPECT_EQ("[::1/p", uri.GetAuthority());
  EXPECT_EQ(0, uri.GetPort());
  EXPECT_EQ("/p", uri.GetPath());
  EXPECT_EQ(2u, capture.log->CountTagged("Uri", "] Malformed uri: http://[::1/p"));
}

TEST(SdkUri, EmptyAuthorityAndNullTextThrow) {
  EXPECT_THROW(URI(""), std::out_of_range);
  EXPECT_THROW(URI("https://"), std::out_of_range);
  // std::out_of_range derives from std::logic_error, so this check would accept either of them.
  EXPECT_THROW(URI(static_cast<const char*>(nullptr)), std::logic_error);
}

TEST(SdkUri, SchemeMovesOnlyDefaultPortsAndAssignmentKeepsWhatTheTextLacks) {
  URI uri;
  // 80 is the HTTP default and therefore follows the scheme to 443 and back, whereas 8080 is no
  // default and stays.
  uri.SetPort(80);
  uri.SetScheme(Scheme::HTTPS);
  EXPECT_EQ(443, uri.GetPort());
  uri.SetScheme(Scheme::HTTP);
  EXPECT_EQ(80, uri.GetPort());
  uri.SetPort(8080);
  uri.SetScheme(Scheme::HTTPS);
  EXPECT_EQ(8080, uri.GetPort());
  uri.SetScheme(static_cast<Scheme>(7));
  EXPECT_EQ(Scheme::HTTPS, uri.GetScheme());

  URI kept("http://a:8080/x?keep=1");
  kept = "https://b/y";
  EXPECT_EQ("b", kept.GetAuthority());
  EXPECT_EQ(8080, kept.GetPort());
  EXPECT_EQ("?keep=1", kept.GetQueryString());
  EXPECT_EQ("/y", kept.GetPath());
  // The port takes no part in equality.
  EXPECT_TRUE(URI("http://a:1/p?q") == "http://a:2/p?q");
  EXPECT_TRUE(URI("http://a/p") != "http://a/p/");
}

TEST(SdkUri, PathRulesOnSegmentsAndTexts) {
  URI uri("http://h");
  uri.SetPath("/a b+c/x=1&y/\xC3\xA9/%2F/");
  // The path is taken as plain text, so the percent sign in %2F is itself encoded and gives %252F.
  // The two rules differ on = and &, which only the RFC 3986 form leaves as they are.
  EXPECT_EQ("/a%20b%2Bc/x%3D1%26y/%C3%A9/%252F/", uri.GetURLEncodedPath());
  EXPECT_EQ("/a%20b%2Bc/x=1&y/%C3%A9/%252F/", uri.GetURLEncodedPathRFC3986());
  uri.AddPathSegments("more");
  // The path already ended in a slash, so no second one is added before the new segment.
  EXPECT_EQ("/a b+c/x=1&y/\xC3\xA9/%2F/more", uri.GetPath());

  EXPECT_EQ("", URI::URLEncodePath(""));
  EXPECT_EQ("/", URI::URLEncodePath("/"));
  EXPECT_EQ("a/b/", URI::URLEncodePath("a/b/"));
  EXPECT_EQ("/a/b", URI::URLEncodePath("/a/b"));
  // The RFC 3986 form puts a slash in front when there is none and folds repeated ones, but an
  // empty text stays empty. The other form keeps a/b/ without a leading slash.
  EXPECT_EQ("/a", URI::URLEncodePathRFC3986("a"));
  EXPECT_EQ("/", URI::URLEncodePathRFC3986("///"));
  EXPECT_EQ("", URI::URLEncodePathRFC3986(""));
}

// Every byte, one per segment, by both rules against Python's quote with the
// same safe sets.
TEST(SdkUri, PathRulesEqualPythonQuote) {
  const std::string dir = plenth_test::MakeTempDir("uri");
  std::string all;
  for (int b = 1; b < 256; ++b) {
    // A slash would end the segment, so 254 of the 255 nonzero byte values remain.
    if (b != '/') all += static_cast<char>(b);
  }
  // Handed over in a file, because quotes and line feeds among these bytes would not survive on a
  // command line.
  sdk_test::WriteFile(dir + "/bytes", all);
  std::string expected;
  ASSERT_EQ(0, plenth_test::RunCommand(
                   "python3 -c 'import sys,urllib.parse as u; d=open(sys.argv[1],\"rb\").read()\n"
                   "for safe in (\"$&,:=@\", \"\"): print(\"\".join(\"/\"+u.quote(bytes([c]), safe=safe) for c in d))' " +
                       dir + "/bytes",
                   &expected));
  std::string path;
  for (char c : all) path += std::string("/") + c;
  // Python prints one line per safe set, first the one with $&,:=@ and then the empty one, so the
  // two results must be joined in that order.
  EXPECT_EQ(expected, URI::URLEncodePathRFC3986(path) + "\n" + URI::URLEncodePath(path) + "\n");
}

TEST(SdkUri, QueryStringsAndTheirCanonicalForm) {
  struct Row {
    const char* query;
    const char* canonical;
  } rows[] = {
      {"?b=2&a=3&a=1&c", "?a=1&a=3&b=2&c="},
      {"?flag", "?flag"},
      {"?a=1&&b", "?=&a=1&b="},
      {"", ""},
      {"?B=1&a=2&a=10&~=0&_=9", "?B=1&_=9&a=10&a=2&~=0"},
      {"?k=v%20w&k=v+w&", "?k=v%20w&k=v+w"},
  };
  // Parameters are sorted by name and then by value, both as text: a=10 comes before a=2, and B
  // before _ before a before ~. A name without a value gains an equals sign when sorted among
  // others, though ?flag alone stays as it is. Escapes are not decoded, so v%20w and v+w remain
  // different values.
  for (const Row& r : rows) {
    URI uri("http://h/p");
    uri.SetQueryString(r.query);
    uri.CanonicalizeQueryString();
    EXPECT_EQ(r.canonical, uri.GetQueryString()) << r.query;
  }
  URI uri("http://h");
  uri.AddQueryStringParameter("k y", "v/w");
  // Name and value are both encoded as they are added.
  EXPECT_EQ("?k%20y=v%2Fw", uri.GetQueryString());
  uri.AddQueryStringParameter(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}});
  // The map hands over its entries in key order, and they go after what is already there; nothing
  // is sorted again.
  EXPECT_EQ("?k%20y=v%2Fw&a=1&b=2", uri.GetQueryString());
  EXPECT_EQ("k%20y=v%2Fw&a=1&b=2", uri.GetFormParameters());
  auto decoded = uri.GetQueryStringParameters(true);
  EXPECT_EQ("v/w", decoded.find("k y")->second);
  // Without decoding, the collection is keyed by the encoded name.
  EXPECT_EQ(1u, uri.GetQueryStringParameters(false).count("k%20y"));
  uri.SetQueryString("x=1");
  // The missing question mark is added, but an empty text stays empty.
  EXPECT_EQ("?x=1", uri.GetQueryString());
  uri.SetQueryString("");
  EXPECT_EQ("", uri.GetFormParameters());

  Zyl::Http::QueryStringParameterCollection params;
  for (const char* v : {"b", "a", "b", "c"}) Zyl::Http::InsertValueOrderedParameter(params, "n", v);
  std::string order;
  for (const auto& p : params) order += p.second;
  // The collection may hold a name more than once, and the helper puts each value in its sorted
  // place: b, a, b, c comes out as a, b, b, c, with the repeated b kept.
  EXPECT_EQ("abbc", order);
}

}  // namespace

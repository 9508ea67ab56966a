// HTTP and messaging-protocol start-up: registration and its undoing, the
// name tables, status texts, the HPACK static table and the init guards.
#include <gtest/gtest.h>

#include <string>

#include "zyl/common/logging.h"
#include "zyl/http/http.h"
#include "zyl/http/private/hpack_static.h"
#include "zyl/mqtt/mqtt.h"

namespace {

// Checks the process-wide state that library start-up creates and clean-up removes: error codes,
// log subjects and the lookup tables for methods, header names and HPACK rows. Since that state is
// shared, a test that starts a library also cleans it up, either by hand or through the
// HttpTablesTest fixture. The helpers recognise an unregistered code or subject by the fallback
// text its name lookup returns. The remaining tests cover topic validation, which runs without
// start-up, and the guards that end the process when start-up was skipped.
zyl_byte_cursor Cur(const char* s) { return zyl_byte_cursor_from_c_str(s); }

// Copies by pointer and length, since a cursor need not end in a terminator.
std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

bool CodeKnown(int code) { return std::string(zyl_error_name(code)) != "Unknown Error Code"; }

bool SubjectKnown(zyl_log_subject_t subject) { return std::string(zyl_log_subject_name(subject)) != "Unknown"; }

// After the messaging-protocol init, every code of both blocks and every
// subject resolves; the caller checks the opposite after clean-up.
void ExpectRegistered(bool registered) {
  // Runs from the first to the last code inclusive and so relies on the numbers having no gaps. A
  // code without a registered text inside the block fails here with its number.
  for (int code = ZYL_ERROR_HTTP_UNKNOWN; code <= ZYL_ERROR_HTTP_PROTOCOL_SWITCH_FAILURE; ++code) {
    EXPECT_EQ(registered, CodeKnown(code)) << code;
  }
  for (int code = ZYL_ERROR_MQTT_INVALID_RESERVED_BITS; code <= ZYL_ERROR_MQTT_QUEUE_FULL; ++code) {
    EXPECT_EQ(registered, CodeKnown(code)) << code;
  }
  for (zyl_log_subject_t s = ZYL_LS_HTTP_GENERAL; s <= ZYL_LS_HTTP_PROXY_NEGOTIATION; ++s) {
    EXPECT_EQ(registered, SubjectKnown(s)) << s;
  }
  for (zyl_log_subject_t s = ZYL_LS_MQTT_GENERAL; s <= ZYL_LS_MQTT_TOPIC_TREE; ++s) {
    EXPECT_EQ(registered, SubjectKnown(s)) << s;
  }
}

// Only the messaging library is started, yet the HTTP codes and subjects must resolve as well, so
// its start-up has to bring up HTTP too and its clean-up has to take both down.
TEST(HttpLibraryTest, MessagingInitRegistersBothBlocksAndCleanUpRemovesThem) {
  zyl_mqtt_library_init(zyl_default_allocator());
  zyl_mqtt_library_init(zyl_default_allocator());
  ExpectRegistered(true);
  // Written as numbers rather than enumerators, so that inserting a code in the middle of a block,
  // which would shift the later ones, is caught.
  EXPECT_STREQ("ZYL_ERROR_HTTP_UNKNOWN", zyl_error_name(0x800));
  EXPECT_STREQ("Internal state failure prevent connection from switching protocols", zyl_error_str(0x824));
  // The debug text is put together as library name, colon, code name, comma, message.
  EXPECT_STREQ("zyl-weblib: ZYL_ERROR_HTTP_HEADER_NOT_FOUND, The specified header was not found",
               zyl_error_debug_str(0x801));
  EXPECT_STREQ("zyl-weblib", zyl_error_lib_name(0x81c));
  EXPECT_STREQ("ZYL_ERROR_MQTT_QUEUE_FULL", zyl_error_name(0x1413));
  EXPECT_STREQ("libzyl-msglib: ZYL_ERROR_MQTT_INVALID_TOPIC, Topic or filter is invalid.",
               zyl_error_debug_str(0x1408));
  EXPECT_STREQ("[MQTT-1.5.3] Encoded UTF-8 buffers may be no bigger than 65535 bytes.", zyl_error_str(0x1401));
  EXPECT_STREQ("proxy-negotiation", zyl_log_subject_name(0x809));
  EXPECT_STREQ("connection-manager", zyl_log_subject_name(0x806));
  EXPECT_STREQ("mqtt-topic-tree", zyl_log_subject_name(0x1402));
  // One past the end of each block: the last codes are 0x824 and 0x1413.
  EXPECT_FALSE(CodeKnown(0x825));
  EXPECT_FALSE(CodeKnown(0x1414));

  // Two inits, one clean-up: the flag, not a count.
  zyl_mqtt_library_clean_up();
  ExpectRegistered(false);
  // A second clean-up with nothing left to undo must be harmless and must not spoil the start-up
  // that follows.
  zyl_mqtt_library_clean_up();

  // Clean-up, then init, resolves again.
  zyl_mqtt_library_init(zyl_default_allocator());
  ExpectRegistered(true);
  zyl_mqtt_library_clean_up();
}

// The same flag behaviour for HTTP on its own: the second init adds nothing that would need a
// second clean-up.
TEST(HttpLibraryTest, HttpInitTwiceThenOneCleanUpTearsDown) {
  zyl_http_library_clean_up();  // without start-up: nothing
  zyl_http_library_init(zyl_default_allocator());
  zyl_http_library_init(zyl_default_allocator());
  EXPECT_EQ(ZYL_HTTP_METHOD_GET, zyl_http_str_to_method(Cur("GET")));
  zyl_http_library_clean_up();
  EXPECT_FALSE(CodeKnown(ZYL_ERROR_HTTP_UNKNOWN));
  EXPECT_FALSE(SubjectKnown(ZYL_LS_HTTP_GENERAL));
  EXPECT_EQ(nullptr, zyl_hpack_static_table_get(0));
}

// Starts and stops the library around each test, because the name lookups depend on what start-up
// builds.
class HttpTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { zyl_http_library_init(zyl_default_allocator()); }
  void TearDown() override { zyl_http_library_clean_up(); }
};

TEST_F(HttpTablesTest, MethodsHeaderNamesAndVersions) {
  // Matching is by exact case and full length: "get" and "GETX" are both unknown. "POST" is
  // unknown as well, since an ordinary method need not have an enumerator and is then handled as
  // text.
  const struct {
    const char* text;
    zyl_http_method method;
  } methods[] = {{"GET", ZYL_HTTP_METHOD_GET},         {"HEAD", ZYL_HTTP_METHOD_HEAD},
                 {"CONNECT", ZYL_HTTP_METHOD_CONNECT}, {"get", ZYL_HTTP_METHOD_UNKNOWN},
                 {"POST", ZYL_HTTP_METHOD_UNKNOWN},    {"", ZYL_HTTP_METHOD_UNKNOWN},
                 {"GETX", ZYL_HTTP_METHOD_UNKNOWN}};
  for (const auto& m : methods) {
    EXPECT_EQ(m.method, zyl_http_str_to_method(Cur(m.text))) << m.text;
  }

  // Two lookups over the same names. The first ignores case; the second accepts lower case alone,
  // the form HTTP/2 requires on the wire. So "HOST" is found by the first and unknown to the
  // second, while "cookie" is found by both.
  const struct {
    const char* text;
    zyl_http_header_name any_case;
    zyl_http_header_name lower_case;
  } names[] = {
      {"Content-Length", ZYL_HTTP_HEADER_CONTENT_LENGTH, ZYL_HTTP_HEADER_UNKNOWN},
      {"content-length", ZYL_HTTP_HEADER_CONTENT_LENGTH, ZYL_HTTP_HEADER_CONTENT_LENGTH},
      {":method", ZYL_HTTP_HEADER_METHOD, ZYL_HTTP_HEADER_METHOD},
      {":STATUS", ZYL_HTTP_HEADER_STATUS, ZYL_HTTP_HEADER_UNKNOWN},
      {"HOST", ZYL_HTTP_HEADER_HOST, ZYL_HTTP_HEADER_UNKNOWN},
      {"transfer-encoding", ZYL_HTTP_HEADER_TRANSFER_ENCODING, ZYL_HTTP_HEADER_TRANSFER_ENCODING},
      {"cookie", ZYL_HTTP_HEADER_COOKIE, ZYL_HTTP_HEADER_COOKIE},
      {"x-custom", ZYL_HTTP_HEADER_UNKNOWN, ZYL_HTTP_HEADER_UNKNOWN},
      {"", ZYL_HTTP_HEADER_UNKNOWN, ZYL_HTTP_HEADER_UNKNOWN},
  };
  for (const auto& n : names) {
    EXPECT_EQ(n.any_case, zyl_http_str_to_header_name(Cur(n.text))) << n.text;
    EXPECT_EQ(n.lower_case, zyl_http_lowercase_str_to_header_name(Cur(n.text))) << n.text;
  }

  EXPECT_EQ("HTTP/2", Str(zyl_http_version_to_str(ZYL_HTTP_VERSION_2)));
  EXPECT_EQ("HTTP/1.1", Str(zyl_http_version_to_str(ZYL_HTTP_VERSION_1_1)));
  EXPECT_EQ("HTTP/1.0", Str(zyl_http_version_to_str(ZYL_HTTP_VERSION_1_0)));
  EXPECT_EQ("Unknown", Str(zyl_http_version_to_str(ZYL_HTTP_VERSION_UNKNOWN)));
  // Values without a version name must give the fallback text too, instead of being used as an
  // unchecked table index.
  EXPECT_EQ("Unknown", Str(zyl_http_version_to_str(static_cast<zyl_http_version>(4))));
  EXPECT_EQ("Unknown", Str(zyl_http_version_to_str(static_cast<zyl_http_version>(7))));
}

// Mixes known codes with gaps inside the range (306, 418, 509) and numbers outside it (99, 600,
// -1). Those give an empty string.
TEST_F(HttpTablesTest, StatusTexts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{100, "Continue"},
               {103, "Early Hints"},
               {200, "OK"},
               {226, "IM Used"},
               {305, "Use Proxy"},
               {306, ""},
               {307, "Temporary Redirect"},
               {308, "Permanent Redirect"},
               {404, "Not Found"},
               {417, "Expectation Failed"},
               {418, ""},
               {425, "Too Early"},
               {426, "Upgrade Required"},
               {431, "Request Header Fields Too Large"},
               {451, "Unavailable For Legal Reasons"},
               {505, "HTTP Version Not Supported"},
               {509, ""},
               {511, "Network Authentication Required"},
               {99, ""},
               {600, ""},
               {-1, ""}};
  for (const auto& c : cases) {
    // The result is never expected to be null, so callers can print it without a check of their
    // own.
    ASSERT_NE(nullptr, zyl_http_status_text(c.code));
    EXPECT_STREQ(c.text, zyl_http_status_text(c.code)) << c.code;
  }
}

// HPACK counts its rows from 1 to 61, which leaves 0 free to mean "not found" in the reverse
// lookups.
TEST_F(HttpTablesTest, HpackStaticTableAndReverseMaps) {
  const zyl_http_header* first = zyl_hpack_static_table_get(1);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(":authority", Str(first->name));
  EXPECT_EQ("www-authenticate", Str(zyl_hpack_static_table_get(61)->name));
  // Both neighbours of the valid range, 62 and 0, give null rather than a row.
  EXPECT_EQ(nullptr, zyl_hpack_static_table_get(62));
  EXPECT_EQ(nullptr, zyl_hpack_static_table_get(0));

  // A name in several rows maps to its lowest index.
  const struct {
    const char* name;
    size_t index;
  } names[] = {{":method", 2}, {":path", 4}, {":scheme", 6}, {":status", 8},       {"accept-charset", 15},
               {"cookie", 32}, {"host", 38}, {"via", 60},    {"x-not-there", 0}, {":Method", 0}};
  // ":method" stands in rows 2 and 3 and gives 2. ":Method" gives 0, because this lookup respects
  // case.
  for (const auto& n : names) {
    EXPECT_EQ(n.index, zyl_hpack_static_table_find_name(Cur(n.name))) << n.name;
  }
  // Here name and value must both match. "host" alone is found at 38, but with the value "x" the
  // answer is 0, so a caller wanting the name's index has to ask for it separately.
  const struct {
    const char* name;
    const char* value;
    size_t index;
  } full[] = {{":method", "GET", 2},        {":method", "POST", 3},           {":path", "/index.html", 5},
              {":status", "500", 14},       {"accept-encoding", "gzip, deflate", 16},
              {":method", "PUT", 0},        {"accept-charset", "", 15},       {"host", "x", 0}};
  for (const auto& f : full) {
    const zyl_http_header h = {Cur(f.name), Cur(f.value), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
    EXPECT_EQ(f.index, zyl_hpack_static_table_find(&h)) << f.name << " " << f.value;
  }
  // Every row finds itself.
  for (size_t i = 1; i <= ZYL_HPACK_STATIC_TABLE_SIZE; ++i) {
    // Holds because no two rows of the static table share both name and value; a lookup by name
    // alone would return 2 for row 3.
    EXPECT_EQ(i, zyl_hpack_static_table_find(zyl_hpack_static_table_get(i)));
  }
}

TEST(MqttTopicTest, TopicsAndFilters) {
  // MQTT stores a string's length in two bytes, so 65535 is the longest that fits and 65536 is one
  // too many.
  const std::string big(65536, 'a');
  const std::string max(65535, 'a');
  // The explicit length keeps the zero byte and the "b" behind it. Without it the string would end
  // after "a".
  const std::string with_nul("a\0b", 3);
  // A topic may not contain wildcards at all. In a filter, "+" must fill a whole level, so "a/+/b"
  // passes and "a+/b" fails; "#" must fill the last level, so "a/#" passes and "a/#/" fails. Empty
  // levels, as in "a//b", are fine in both.
  const struct {
    std::string text;
    bool topic;
    bool filter;
  } cases[] = {
      {"a/b", true, true},  {"/", true, true},      {"", false, false},     {"a/+/b", false, true},
      {"+", false, true},   {"#", false, true},     {"a/#", false, true},   {"/#", false, true},
      {"a/b#", false, false}, {"a+/b", false, false}, {"#/a", false, false}, {"a/#/", false, false},
      {"a//b", true, true}, {"a/", true, true},     {big, false, false},    {max, true, true},
      {with_nul, false, false},
  };
  for (const auto& c : cases) {
    const zyl_byte_cursor cur = zyl_byte_cursor_from_array(c.text.data(), c.text.size());
    // The message is cut to 16 characters, as two of the rows are over 65000 long.
    EXPECT_EQ(c.topic, zyl_mqtt_is_valid_topic(&cur)) << c.text.substr(0, 16);
    EXPECT_EQ(c.filter, zyl_mqtt_is_valid_topic_filter(&cur)) << c.text.substr(0, 16);
  }
  // Claims three bytes but has no memory behind them, so it must be refused before any byte is
  // read.
  const zyl_byte_cursor null_cursor = {3, nullptr};
  EXPECT_FALSE(zyl_mqtt_is_valid_topic(&null_cursor));
  EXPECT_FALSE(zyl_mqtt_is_valid_topic_filter(&null_cursor));
}

// A synchronous logger to standard error, so the fatal line is written before the process ends.
void AssertWithStderrLogger(void (*assert_fn)()) {
  // Static because it remains the installed logger after this function has returned.
  static zyl_logger logger;
  zyl_logger_standard_options options = {ZYL_LL_FATAL, nullptr, stderr};
  zyl_logger_init_noalloc(&logger, zyl_default_allocator(), &options);
  zyl_logger_set(&logger);
  assert_fn();
}

// EXPECT_DEATH runs its statement in a child process and matches the pattern against that child's
// standard error. The logger and the crash therefore stay out of this process. The parentheses are
// escaped since the text is a regular expression.
TEST(HttpLibraryDeathTest, FatalAssertBeforeInitEndsTheProcess) {
  EXPECT_DEATH(AssertWithStderrLogger(zyl_http_fatal_assert_library_initialized),
               "zyl_http_library_init\\(\\) must be called before using any functionality in zyl-weblib\\.");
  EXPECT_DEATH(AssertWithStderrLogger(zyl_mqtt_fatal_assert_library_initialized),
               "zyl_mqtt_library_init\\(\\) must be called before using any functionality in zyl-msglib\\.");
  zyl_mqtt_library_init(zyl_default_allocator());
  // Messaging start-up satisfies both guards. There is nothing to compare: a guard that fired
  // would end the whole test program.
  zyl_http_fatal_assert_library_initialized();
  zyl_mqtt_fatal_assert_library_initialized();
  zyl_mqtt_library_clean_up();
}

}  // namespace

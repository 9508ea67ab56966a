// Signables, signing results, and version-4 / 4a signing: the canonical
// request, string to sign and additions against the Python reference,
// version-4a signatures checked by openssl and by the verifier, and the
// validation and refusal tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zyl/io/stream.h"
#include "AuthTestSupport.h"
#include "TestAllocator.h"
#include "signing_state.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/cal/ecc.h"
#include "zyl/common/encoding.h"
#include "zyl/common/error.h"
#include "zyl/common/string.h"
#include "zyl/http/request_response.h"

namespace {

using auth_test::Cur;
using auth_test::Str;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The scope strings and credential lines spelled out in the tests start from the first eight
// characters, 20150830, so a new date means editing those literals as well.
const char* kDate = "20150830T123600Z";
const char* kAkid = "AKIDEXAMPLE";
// CaseJson hands this pair to the reference and Config hands it to the signer. Both sides must
// start from the same key, or the signatures cannot match.
const char* kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

// One row of a signing test, read by MakeRequest for the request, by Config for the signer and by
// CaseJson for the reference. A new field has to reach both the signer and the reference, or the
// two sign different things. The chained setters return a reference to the row, so a row built
// from a temporary must be copied within the same expression, as push_back and the array
// initialisers do.
struct SignCase {
  SignCase(const char* in_name, const char* in_method, const char* in_path, Pairs in_headers = {})
      : name(in_name), method(in_method), path(in_path), headers(std::move(in_headers)) {}
  // An expiry of 0 is passed on unchanged to both sides; the "presigned, no expiry" case relies on
  // that.
  SignCase& Query(uint64_t expires = 0) {
    query_signing = true;
    expiration = expires;
    return *this;
  }
  // With omit set, the token still goes into the credentials and only the omit_session_token flag
  // changes. The case therefore tests how a token that is present gets left out, not how a missing
  // one is treated.
  SignCase& Token(const char* t, bool omit = false) {
    token = t;
    omit_token = omit;
    return *this;
  }
  // Both path steps are on by default; this switches them off together, so the path is signed
  // without double encoding or normalisation.
  SignCase& Plain() {
    double_encode = false;
    normalize = false;
    return *this;
  }
  SignCase& ContentHeader() {
    content_header = true;
    return *this;
  }

  // The text pointers are borrowed, not copied, so they must outlive the row. String literals and
  // the tests' own tables do.
  const char* name;
  const char* method;
  const char* path;
  Pairs headers;
  const char* body = nullptr;  // null: no body stream
  bool query_signing = false;
  bool double_encode = true;
  bool normalize = true;
  bool omit_token = false;
  bool content_header = false;
  const char* token = nullptr;
  // Null leaves the key out of the reference's input and gives the signer an empty cursor.
  const char* signed_body_value = nullptr;
  // Names for which ShouldSign answers false, in any letter case. While the list is empty, Config
  // installs no predicate at all, so the signer also runs without one.
  std::vector<std::string> unsigned_headers;
  uint64_t expiration = 0;
};

// ShouldSign ignores its user data and reads this list instead. Config overwrites it on each call,
// so a configuration has to be used before Config runs for another case.
std::vector<std::string> s_unsigned;

// Returns false when the name matches an entry of s_unsigned without regard to case: the entry
// "x-drop" drops the header "X-Drop". Names not listed are signed.
bool ShouldSign(const zyl_byte_cursor* name, void*) {
  for (const std::string& u : s_unsigned) {
    zyl_byte_cursor c = Cur(u);
    if (zyl_byte_cursor_eq_ignore_case(&c, name)) {
      return false;
    }
  }
  return true;
}

// Copies a named list out of a signing result into strings of its own, so the pairs stay usable
// after the result is gone. Order is kept, which makes the comparisons in the tests sensitive to
// order. A result without that list leaves the pointer null and gives an empty vector.
Pairs ListOf(const zyl_signing_result* result, const zyl_string* name) {
  Pairs out;
  zyl_array_list* list = nullptr;
  zyl_signing_result_get_property_list(result, name, &list);
  for (size_t i = 0; list != nullptr && i < zyl_array_list_length(list); ++i) {
    zyl_signing_result_property p = {};
    zyl_array_list_get_at(list, &p, i);
    out.emplace_back(zyl_string_c_str(p.name), zyl_string_c_str(p.value));
  }
  return out;
}

// Turns the reference's array of [name, value] arrays into pairs. A key missing from the answer
// arrives as null and gives an empty vector, but an item that is present must hold two strings,
// since both are read unchecked.
Pairs PairsOf(const cJSON* array) {
  Pairs out;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, array) {
    out.emplace_back(cJSON_GetArrayItem(item, 0)->valuestring, cJSON_GetArrayItem(item, 1)->valuestring);
  }
  return out;
}

// Describes a case to the reference in the terms Config uses for the signer. Region, service, date
// and keys are written in both places and have to stay equal. The caller owns the returned tree
// and deletes it.
cJSON* CaseJson(const SignCase& k, bool v4a) {
  cJSON* j = cJSON_CreateObject();
  cJSON_AddStringToObject(j, "method", k.method);
  cJSON_AddStringToObject(j, "path", k.path);
  cJSON* headers = cJSON_AddArrayToObject(j, "headers");
  for (const auto& h : k.headers) {
    // Each header is a two-element array rather than an object key, so that order and repeated
    // names such as "X-A" and "x-a" survive. The parent takes ownership of each item added, so
    // deleting the root frees them all.
    cJSON* pair = cJSON_CreateArray();
    cJSON_AddItemToArray(pair, cJSON_CreateString(h.first.c_str()));
    cJSON_AddItemToArray(pair, cJSON_CreateString(h.second.c_str()));
    cJSON_AddItemToArray(headers, pair);
  }
  // The key is left out when there is no body stream, which keeps "no body" distinct from an empty
  // body.
  if (k.body != nullptr) {
    cJSON_AddStringToObject(j, "body", k.body);
  }
  cJSON_AddStringToObject(j, "region", "us-east-1");
  cJSON_AddStringToObject(j, "service", "service");
  cJSON_AddStringToObject(j, "date", kDate);
  cJSON_AddBoolToObject(j, "v4a", v4a);
  cJSON_AddBoolToObject(j, "query_signing", k.query_signing);
  cJSON_AddBoolToObject(j, "double_encode", k.double_encode);
  cJSON_AddBoolToObject(j, "normalize", k.normalize);
  cJSON_AddBoolToObject(j, "omit_token", k.omit_token);
  cJSON_AddBoolToObject(j, "content_header", k.content_header);
  cJSON_AddStringToObject(j, "access_key_id", kAkid);
  cJSON_AddStringToObject(j, "secret", kSecret);
  if (k.token != nullptr) {
    cJSON_AddStringToObject(j, "token", k.token);
  }
  if (k.signed_body_value != nullptr) {
    cJSON_AddStringToObject(j, "signed_body_value", k.signed_body_value);
  }
  cJSON* unsigned_headers = cJSON_AddArrayToObject(j, "unsigned_headers");
  for (const std::string& u : k.unsigned_headers) {
    cJSON_AddItemToArray(unsigned_headers, cJSON_CreateString(u.c_str()));
  }
  // cJSON stores numbers as doubles, which hold whole numbers exactly up to 2^53; the expiries
  // used here are at most 3600.
  cJSON_AddNumberToObject(j, "expiration", static_cast<double>(k.expiration));
  return j;
}

// Holds what a signing run borrows: credentials, request, body stream and parsed date. Tests that
// build several requests release request_ before replacing it, and the last one is left to
// TearDown.
class SigningTest : public ::testing::Test {
 protected:
  // Member initialisers have already set date_text_ by now, so the date is parsed once per test
  // and copied into each configuration.
  void SetUp() override {
    zyl_auth_library_init(nullptr);
    zyl_date_time_init_from_str_cursor(&date_, &date_text_, ZYL_DATE_FORMAT_ISO_8601_BASIC);
  }

  // Also runs after a failed ASSERT has left the test body early, which is why these objects are
  // members and not locals.
  void TearDown() override {
    zyl_credentials_release(credentials_);
    zyl_input_stream_destroy(body_);
    zyl_http_message_release(request_);
  }

  // Builds a request the caller owns. Headers are added in row order, and the tests later look up
  // appended headers by index after them.
  zyl_http_message* MakeRequest(const SignCase& k) {
    zyl_http_message* request = zyl_http_message_new_request(alloc_);
    zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str(k.method));
    zyl_http_message_set_request_path(request, zyl_byte_cursor_from_c_str(k.path));
    for (const auto& h : k.headers) {
      zyl_http_header header = {};
      header.name = Cur(h.first);
      header.value = Cur(h.second);
      zyl_http_message_add_header(request, header);
    }
    if (k.body != nullptr) {
      // The cursor is a member because the stream is made from its address and is read after this
      // method returns. There is room for one stream, so a test should build at most one request
      // with a body; in Cases() only "streamed body" has one.
      body_text_ = zyl_byte_cursor_from_c_str(k.body);
      body_ = zyl_input_stream_new_from_cursor(alloc_, &body_text_);
      zyl_http_message_set_body_stream(request, body_);
    }
    return request;
  }

  // Makes the signer's configuration for a case. The returned struct points at credentials_
  // without owning it, and each call releases the previous credentials first. A configuration from
  // an earlier call must therefore not be used after Config has been called again.
  zyl_signing_config_zyl Config(const SignCase& k, bool v4a) {
    zyl_credentials_release(credentials_);
    credentials_ = zyl_credentials_new(alloc_, zyl_byte_cursor_from_c_str(kAkid), zyl_byte_cursor_from_c_str(kSecret),
                                       zyl_byte_cursor_from_c_str(k.token != nullptr ? k.token : ""), UINT64_MAX);
    zyl_signing_config_zyl config = {};
    config.config_type = ZYL_SIGNING_CONFIG_ZYL;
    config.algorithm = v4a ? ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC : ZYL_SIGNING_ALGORITHM_V4;
    config.signature_type = k.query_signing ? ZYL_ST_HTTP_REQUEST_QUERY_PARAMS : ZYL_ST_HTTP_REQUEST_HEADERS;
    config.region = zyl_byte_cursor_from_c_str("us-east-1");
    config.service = zyl_byte_cursor_from_c_str("service");
    config.date = date_;
    // The predicate and its list are set together: ShouldSign would otherwise filter by the names
    // of an earlier case.
    s_unsigned = k.unsigned_headers;
    config.should_sign_header = k.unsigned_headers.empty() ? nullptr : ShouldSign;
    config.flags.use_double_uri_encode = k.double_encode;
    config.flags.should_normalize_uri_path = k.normalize;
    config.flags.omit_session_token = k.omit_token;
    config.signed_body_value = zyl_byte_cursor_from_c_str(k.signed_body_value != nullptr ? k.signed_body_value : "");
    config.signed_body_header = k.content_header ? ZYL_SBHT_X_VRZ_CONTENT_SHA256 : ZYL_SBHT_NONE;
    config.credentials = credentials_;
    config.expiration_in_seconds = k.expiration;
    return config;
  }

  zyl_allocator* alloc_ = zyl_default_allocator();
  zyl_byte_cursor date_text_ = zyl_byte_cursor_from_c_str(kDate);
  zyl_date_time date_ = {};
  zyl_credentials* credentials_ = nullptr;
  zyl_http_message* request_ = nullptr;
  zyl_input_stream* body_ = nullptr;
  zyl_byte_cursor body_text_ = {};
};

// What a run reported, copied out of the callback. The error starts at -1, so a callback that
// never came cannot be mistaken for success, which is 0.
struct Completion {
  bool called = false;
  int error = -1;
  Pairs headers;
  Pairs params;
  std::string signature;
};

// Completion callback shared by the tests. It writes through the user data without checking it, so
// null user data is only for signing states that are stepped by hand and destroyed without being
// run to completion.
void OnComplete(zyl_signing_result* result, int error_code, void* userdata) {
  auto* c = static_cast<Completion*>(userdata);
  c->called = true;
  c->error = error_code;
  // A run that ends in an error may bring no result; the lists and the signature then stay empty,
  // and the refusal test expects exactly that for the headers.
  if (result != nullptr) {
    c->headers = ListOf(result, g_zyl_http_headers_property_list_name);
    c->params = ListOf(result, g_zyl_http_query_params_property_list_name);
    zyl_string* signature = nullptr;
    zyl_signing_result_get_property(result, g_zyl_signature_property_name, &signature);
    if (signature != nullptr) {
      c->signature = zyl_string_c_str(signature);
    }
  }
}

// The version-4 cases, built once on the first call and returned by reference for the rest of the
// program. Expected values are not stored here: the reference works them out for each row, so
// adding a row is enough to test it.
const std::vector<SignCase>& Cases() {
  static const std::vector<SignCase> cases = [] {
    std::vector<SignCase> v;
    v.push_back(SignCase("plain get", "GET", "/", {{"Host", "example.amazonaws.com"}}));
    // "X-A" and "x-a" are the same header under case-insensitive names, with another header
    // between them. The values carry leading, trailing and repeated spaces and a tab, so merging,
    // ordering and trimming are all compared.
    v.push_back(SignCase("repeated and whitespace headers", "GET", "/p",
                         {{"Host", "h"}, {"X-A", "1"}, {"My-Header", "  a   b \t c "}, {"x-a", "  2  3 "}}));
    SignCase skipped("skipped and predicate-dropped headers", "GET", "/",
                     {{"Host", "h"}, {"User-Agent", "ua"}, {"upgrade", "x"}, {"connection", "close"},
                      {"x-vrzn-trace-id", "t"}, {"X-Drop", "d"}, {"X-Keep", "k"}});
    // The names are in lower case while the request has "X-Drop" and "User-Agent", so the
    // predicate has to match without regard to case. "X-Keep" is not listed and stays signed.
    skipped.unsigned_headers = {"x-drop", "user-agent"};
    v.push_back(skipped);
    v.push_back(SignCase("session token signed", "POST", "/a/b", {{"Host", "h"}}).Token("TOKEN/+=="));
    v.push_back(SignCase("session token omitted", "POST", "/a/b", {{"Host", "h"}}).Token("TOKEN/+==", true));
    // One path covers an empty segment, a dot, a double dot, an existing escape, a raw space and a
    // trailing slash. The next row signs nearly the same path with both steps off.
    v.push_back(SignCase("double encoding and normalisation on", "GET", "//a/./b/../c%20d/e f/", {{"Host", "h"}}));
    v.push_back(SignCase("double encoding and normalisation off", "GET", "//a/./b/../c%20d/", {{"Host", "h"}}).Plain());
    // The query has names out of order, "a" twice with its values out of order, a flag without a
    // value, a space as %20 next to a plus sign, an empty parameter between two ampersands, and
    // escapes for a slash and a tilde.
    v.push_back(SignCase("unsorted and encoded query", "GET", "/?b=2&a=3&a=1&flag&sp=a%20b&plus=a+b&&e=%2F%7E",
                         {{"Host", "h"}}));
    // A named variable is needed because signed_body_value has no chained setter; push_back then
    // copies the finished row.
    SignCase unsigned_payload("unsigned payload and content header", "PUT", "/obj", {{"Host", "h"}});
    unsigned_payload.ContentHeader().signed_body_value = "UNSIGNED-PAYLOAD";
    v.push_back(unsigned_payload);
    v.push_back(SignCase("presigned, no expiry", "GET", "/x?z=1", {{"Host", "h"}}).Query());
    v.push_back(SignCase("presigned, 3600 s with token", "GET", "/x?z=1", {{"Host", "h"}}).Query(3600).Token("tok en"));
    v.push_back(SignCase("presigned, token omitted", "GET", "/x", {{"Host", "h"}}).Query(3600).Token("tok", true));
    SignCase streamed("streamed body", "POST", "/", {{"Host", "h"}, {"Content-Type", "text/plain"}});
    streamed.body = "Action=ListUsers&Version=2010-05-08";
    v.push_back(streamed.ContentHeader());
    return v;
  }();
  return cases;
}

// Builds the canonical request and string to sign through a signing state,
// then runs the whole signer and applies its result.
TEST_F(SigningTest, Version4MatchesReferenceForEveryCase) {
  for (const SignCase& k : Cases()) {
    SCOPED_TRACE(k.name);
    // Frees the request of the previous pass; on the first pass request_ is still null.
    zyl_http_message_release(request_);
    request_ = MakeRequest(k);
    zyl_signable* signable = zyl_signable_new_http_request(alloc_, request_);
    ASSERT_NE(nullptr, signable);
    zyl_signing_config_zyl config = Config(k, false);
    // The input tree is deleted before the answer is checked, so it is not left behind when the
    // reference gives no answer and the ASSERT ends the test.
    cJSON* input = CaseJson(k, false);
    cJSON* expected = auth_test::RunReference(input);
    cJSON_Delete(input);
    ASSERT_NE(nullptr, expected);

    // The finished result does not carry the canonical request or the string to sign, so a
    // separate state is stepped by hand to compare them. If a signature is wrong, these two checks
    // show at which stage the runs parted.
    zyl_signing_state* state = zyl_signing_state_new(alloc_, &config, signable, OnComplete, nullptr);
    ASSERT_NE(nullptr, state);
    ASSERT_EQ(0, zyl_signing_build_canonical_request(state)) << zyl_error_name(zyl_last_error());
    // Must follow the canonical request, because the string to sign contains that request's hash.
    ASSERT_EQ(0, zyl_signing_build_string_to_sign(state));
    EXPECT_EQ(auth_test::JsonString(expected, "canonical_request"),
              Str(zyl_byte_cursor_from_buf(&state->canonical_request)));
    EXPECT_EQ(auth_test::JsonString(expected, "string_to_sign"), Str(zyl_byte_cursor_from_buf(&state->string_to_sign)));
    zyl_signing_state_destroy(state);

    Completion done;
    // A return of 0 only says that the run was accepted. Its outcome comes through the callback,
    // so done.error is checked as well.
    ASSERT_EQ(0, zyl_sign_request_zyl(alloc_, signable, &config, OnComplete, &done));
    ASSERT_TRUE(done.called);  // explicit credentials: before the call returns
    ASSERT_EQ(0, done.error);
    Pairs want_headers = PairsOf(cJSON_GetObjectItem(expected, "headers"));
    Pairs want_params = PairsOf(cJSON_GetObjectItem(expected, "params"));
    EXPECT_EQ(want_headers, done.headers);
    EXPECT_EQ(want_params, done.params);
    EXPECT_EQ(auth_test::JsonString(expected, "signature"), done.signature);
    // A presigned request carries its signature in the query, so no Authorization header may be
    // added beside it.
    if (k.query_signing) {
      for (const auto& h : done.headers) {
        EXPECT_NE("Authorization", h.first);
      }
    }

    // The expected path is worked out before the result is applied, since applying it changes the
    // request. The first addition takes "?" only if the path has no query yet: "/x" grows to
    // "/x?name=value&...", while "/x?z=1" grows to "/x?z=1&name=value&...".
    zyl_byte_cursor path_before = {};
    zyl_http_message_get_request_path(request_, &path_before);
    std::string expected_path = Str(path_before);
    for (size_t i = 0; i < want_params.size(); ++i) {
      expected_path += (i == 0 && expected_path.find('?') == std::string::npos) ? "?" : "&";
      expected_path += want_params[i].first + "=" + want_params[i].second;
    }
    // Taken before applying: added headers are expected after the existing ones, so the addition
    // numbered i sits at header_count + i.
    size_t header_count = zyl_http_message_get_header_count(request_);
    // This result is filled from the reference's lists instead of the signer's, so the check of
    // applying a result does not depend on what the signer produced.
    zyl_signing_result result = {};
    ASSERT_EQ(0, zyl_signing_result_init(&result, alloc_));
    for (const auto& h : want_headers) {
      zyl_byte_cursor n = Cur(h.first), v = Cur(h.second);
      zyl_signing_result_append_property_list(&result, g_zyl_http_headers_property_list_name, &n, &v);
    }
    for (const auto& p : want_params) {
      zyl_byte_cursor n = Cur(p.first), v = Cur(p.second);
      zyl_signing_result_append_property_list(&result, g_zyl_http_query_params_property_list_name, &n, &v);
    }
    // The signable was made over request_, so it is destroyed before the request is changed.
    zyl_signable_destroy(signable);
    ASSERT_EQ(0, zyl_apply_signing_result_to_http_request(request_, alloc_, &result));
    zyl_signing_result_clean_up(&result);
    zyl_byte_cursor path_after = {};
    zyl_http_message_get_request_path(request_, &path_after);
    if (want_params.empty()) {
      EXPECT_EQ(k.path, Str(path_after));
    } else {
      // The parser re-splits existing parameters, so compare against the
      // reference's encoded additions after the original query.
      EXPECT_EQ(expected_path, Str(path_after));
    }
    // An ASSERT and not an EXPECT, because the loop below reads headers by index and relies on the
    // count.
    ASSERT_EQ(header_count + want_headers.size(), zyl_http_message_get_header_count(request_));
    for (size_t i = 0; i < want_headers.size(); ++i) {
      zyl_http_header h = {};
      zyl_http_message_get_header(request_, &h, header_count + i);
      EXPECT_EQ(want_headers[i].first, Str(h.name));
      EXPECT_EQ(want_headers[i].second, Str(h.value));
    }
    cJSON_Delete(expected);
  }
}

// Writes two lower-case digits per byte, high half first, so the byte 10 becomes "0a" and keeps
// its leading zero. No bytes give an empty string.
std::string HexOf(zyl_byte_cursor bytes) {
  std::string out;
  static const char* digits = "0123456789abcdef";
  for (size_t i = 0; i < bytes.len; ++i) {
    out += digits[bytes.ptr[i] >> 4];
    out += digits[bytes.ptr[i] & 15];
  }
  return out;
}

// Pads a coordinate with leading zeros to 64 hex digits, which is 32 bytes, the size of a P-256
// coordinate. 62 digits get "00" in front. The input must not be longer than 64 digits, or the
// unsigned subtraction wraps round.
std::string Pad32(const std::string& hex) { return std::string(64 - hex.size(), '0') + hex; }

// Asks the reference to check a signature instead of making one. The public key goes in as two hex
// coordinates. No answer, or an answer without a true "verified", counts as a failed check.
bool OpensslVerifies(const std::string& x, const std::string& y, const std::string& string_to_sign,
                     const std::string& signature) {
  cJSON* j = cJSON_CreateObject();
  cJSON_AddBoolToObject(j, "verify", true);
  cJSON_AddStringToObject(j, "x", x.c_str());
  cJSON_AddStringToObject(j, "y", y.c_str());
  cJSON_AddStringToObject(j, "string_to_sign", string_to_sign.c_str());
  cJSON_AddStringToObject(j, "signature", signature.c_str());
  cJSON* answer = auth_test::RunReference(j);
  cJSON_Delete(j);
  bool ok = answer != nullptr && cJSON_IsTrue(cJSON_GetObjectItem(answer, "verified"));
  cJSON_Delete(answer);
  return ok;
}

// An ECDSA signature cannot be compared with a stored value the way an HMAC can. The reference
// therefore supplies everything except the signature, and the signature is checked by verifying it
// with the public key.
TEST_F(SigningTest, Version4aHeaderAndQuerySignaturesVerifyWithOpensslAndVerifier) {
  const SignCase cases[] = {
      SignCase("v4a headers", "GET", "/a?b=1", {{"Host", "h"}}).Token("tok").ContentHeader(),
      SignCase("v4a query", "GET", "/a?b=1", {{"Host", "h"}}).Token("tok").Query(900),
  };
  for (const SignCase& k : cases) {
    SCOPED_TRACE(k.name);
    zyl_http_message_release(request_);
    request_ = MakeRequest(k);
    zyl_signable* signable = zyl_signable_new_http_request(alloc_, request_);
    zyl_signing_config_zyl config = Config(k, true);
    cJSON* input = CaseJson(k, true);
    cJSON* expected = auth_test::RunReference(input);
    cJSON_Delete(input);
    ASSERT_NE(nullptr, expected);
    std::string canonical = auth_test::JsonString(expected, "canonical_request");
    std::string string_to_sign = auth_test::JsonString(expected, "string_to_sign");
    // The version-4a scope has no region: date, service and terminator only. The region travels in
    // X-Vrz-Region-Set instead.
    EXPECT_NE(std::string::npos, string_to_sign.find("\n20150830/service/zyl4_request\n"));

    Completion done;
    ASSERT_EQ(0, zyl_sign_request_zyl(alloc_, signable, &config, OnComplete, &done));
    ASSERT_TRUE(done.called);
    ASSERT_EQ(0, done.error);
    Pairs want_headers = PairsOf(cJSON_GetObjectItem(expected, "headers"));
    Pairs want_params = PairsOf(cJSON_GetObjectItem(expected, "params"));
    if (k.query_signing) {
      // The signature is the one entry the reference leaves out, and it must come last. Everything
      // before it has to match in content and in order.
      ASSERT_EQ(want_params.size() + 1, done.params.size());
      EXPECT_EQ(want_params, Pairs(done.params.begin(), done.params.end() - 1));
      EXPECT_EQ("X-Vrz-Signature", done.params.back().first);
      EXPECT_EQ(done.signature, done.params.back().second);
    } else {
      ASSERT_EQ(want_headers.size() + 1, done.headers.size());
      EXPECT_EQ(want_headers, Pairs(done.headers.begin(), done.headers.end() - 1));
      // Index 2 holds for this row, which sets both a token and the content header; a row with
      // other options could move it.
      EXPECT_EQ("X-Vrz-Region-Set", done.headers[2].first);
      EXPECT_EQ("Authorization", done.headers.back().first);
      // The expected line is put together from the reference's list of signed headers and the
      // run's own signature, so it checks the layout and leaves the signature's validity to the
      // checks below.
      EXPECT_EQ("ZYL4-ECDSA-P256-SHA256 Credential=AKIDEXAMPLE/20150830/service/zyl4_request, SignedHeaders=" +
                    auth_test::JsonString(expected, "signed_headers") + ", Signature=" + done.signature,
                done.headers.back().second);
    }

    // Derives the key pair again from the same access key and secret. The derivation has to give
    // the same key each time, or the public key taken here would not fit the signature made by the
    // signer.
    zyl_credentials* ecc = zyl_credentials_new_ecc_from_zyl_credentials(alloc_, credentials_);
    zyl_byte_cursor x = {}, y = {};
    zyl_ecc_key_pair_get_public_key(zyl_credentials_get_ecc_key_pair(ecc), &x, &y);
    // The coordinates are turned into strings because the verifier and the reference both take hex
    // text. The key pair itself is used once more further down, so ecc is released only at the end
    // of the pass.
    std::string xs = Pad32(HexOf(x)), ys = Pad32(HexOf(y));
    EXPECT_TRUE(OpensslVerifies(xs, ys, string_to_sign, done.signature));
    EXPECT_EQ(0, zyl_verify_sigv4a_signing(alloc_, signable, &config, Cur(canonical), Cur(done.signature), Cur(xs),
                                           Cur(ys)));
    // "GET" becomes "PET" while the signature stays valid for the real request. The verifier has
    // to notice that the given text differs from the one it builds, which is a different error
    // from a bad signature.
    std::string changed_request = canonical;
    changed_request[0] = 'P';
    EXPECT_EQ(-1, zyl_verify_sigv4a_signing(alloc_, signable, &config, Cur(changed_request), Cur(done.signature),
                                            Cur(xs), Cur(ys)));
    EXPECT_EQ(ZYL_AUTH_CANONICAL_REQUEST_MISMATCH, zyl_last_error());
    std::string changed_signature = done.signature;
    // A digit near the end lies within the last integer of the DER encoding. The structure still
    // parses and the text is still hex, so what fails is the signature check and not the decoding.
    char& digit = changed_signature[changed_signature.size() - 3];
    // Picks a digit that is certain to differ: "0" turns into "1" and anything else into "0".
    digit = digit == '0' ? '1' : '0';
    EXPECT_EQ(-1, zyl_verify_sigv4a_signing(alloc_, signable, &config, Cur(canonical), Cur(changed_signature),
                                            Cur(xs), Cur(ys)));
    EXPECT_EQ(ZYL_AUTH_SIGV4A_SIGNATURE_VALIDATION_FAILURE, zyl_last_error());
    // Padding is allowed in the checked value.
    EXPECT_EQ(0, zyl_validate_v4a_authorization_value(alloc_, zyl_credentials_get_ecc_key_pair(ecc),
                                                      Cur(string_to_sign), Cur(done.signature + "****")));
    zyl_credentials_release(ecc);
    zyl_signable_destroy(signable);
    cJSON_Delete(expected);
  }
}

// A chunk is signed over the signature before it. The previous signature here ends in three stars,
// and the expected string to sign holds it without them, so trimming is tested even in the
// version-4 pass.
TEST_F(SigningTest, ChunkSignaturesChainOnTrimmedPreviousSignatureAndPadOnlyForV4a) {
  const std::string previous = "abcdef0123***";
  std::string chunk_hash = "bf6f0d8bd5b4c7e4e8a4d8f3fa4ea1a3ab7e54d2bd7c9f2a3e9a7c5d0f1e2d3c";
  for (bool v4a : {false, true}) {
    SCOPED_TRACE(v4a ? "v4a" : "v4");
    // Method and path stay empty because no request is built; the row only serves to get a
    // configuration.
    SignCase k("chunk", "", "");
    zyl_signing_config_zyl config = Config(k, v4a);
    config.signature_type = ZYL_ST_HTTP_REQUEST_CHUNK;
    // The chunk's own hash stands in for its bytes.
    config.signed_body_value = Cur(chunk_hash);
    zyl_signable* chunk = zyl_signable_new_chunk(alloc_, nullptr, Cur(previous));
    Completion done;
    ASSERT_EQ(0, zyl_sign_request_zyl(alloc_, chunk, &config, OnComplete, &done));
    ASSERT_EQ(0, done.error);
    EXPECT_TRUE(done.headers.empty());
    EXPECT_TRUE(done.params.empty());
    // Lines in order: algorithm, date, scope, trimmed previous signature, hash of the empty
    // string, hash of the chunk. Only the version-4 scope names the region.
    std::string string_to_sign = std::string(v4a ? "ZYL4-ECDSA-P256-SHA256-PAYLOAD" : "ZYL4-HMAC-SHA256-PAYLOAD") +
                                 "\n" + kDate + "\n" + (v4a ? "20150830/service/zyl4_request" :
                                                              "20150830/us-east-1/service/zyl4_request") +
                                 "\nabcdef0123\n" + Str(g_zyl_signed_body_value_empty_sha256) + "\n" + chunk_hash;
    if (v4a) {
      // DER signatures vary in length; all but the longest (72 bytes) are padded.
      ASSERT_EQ(144u, done.signature.size());
      // The padded length is 144 because 72 bytes take two hex digits each. A signature of 70
      // bytes has 140 digits and is followed by four stars; trimming and padding again must give
      // back the same text.
      std::string bare = Str(zyl_trim_padded_sigv4a_signature(Cur(done.signature)));
      EXPECT_EQ(0u, bare.size() % 2);
      EXPECT_EQ(bare + std::string(144 - bare.size(), '*'), done.signature);
      zyl_credentials* ecc = zyl_credentials_new_ecc_from_zyl_credentials(alloc_, credentials_);
      zyl_byte_cursor x = {}, y = {};
      zyl_ecc_key_pair_get_public_key(zyl_credentials_get_ecc_key_pair(ecc), &x, &y);
      EXPECT_TRUE(OpensslVerifies(Pad32(HexOf(x)), Pad32(HexOf(y)), string_to_sign, done.signature));
      // A chunk has no canonical request of its own.
      EXPECT_EQ(0, zyl_verify_sigv4a_signing(alloc_, chunk, &config, Cur(""), Cur(done.signature),
                                             Cur(Pad32(HexOf(x))), Cur(Pad32(HexOf(y)))));
      zyl_credentials_release(ecc);
    } else {
      // An HMAC-SHA256 is always 32 bytes, so 64 digits, and needs no padding.
      ASSERT_EQ(64u, done.signature.size());
      cJSON* request = cJSON_CreateObject();
      // In this mode the reference derives the key from secret, date, region and service and signs
      // the string it is given, so the expected signature does not depend on the signer's own
      // string.
      cJSON_AddBoolToObject(request, "hmac", true);
      cJSON_AddStringToObject(request, "secret", kSecret);
      cJSON_AddStringToObject(request, "date", kDate);
      cJSON_AddStringToObject(request, "region", "us-east-1");
      cJSON_AddStringToObject(request, "service", "service");
      cJSON_AddStringToObject(request, "string_to_sign", string_to_sign.c_str());
      cJSON* expected = auth_test::RunReference(request);
      cJSON_Delete(request);
      ASSERT_NE(nullptr, expected);
      EXPECT_EQ(auth_test::JsonString(expected, "signature"), done.signature);
      cJSON_Delete(expected);
      // Same key and string to sign through the reference's HMAC chain.
      zyl_signing_state* state = zyl_signing_state_new(alloc_, &config, chunk, OnComplete, nullptr);
      // This step still comes before the string to sign although a chunk has no canonical request;
      // the length check below confirms that it leaves the buffer empty.
      ASSERT_EQ(0, zyl_signing_build_canonical_request(state));
      ASSERT_EQ(0, zyl_signing_build_string_to_sign(state));
      EXPECT_EQ(string_to_sign, Str(zyl_byte_cursor_from_buf(&state->string_to_sign)));
      EXPECT_EQ(0u, state->canonical_request.len);
      zyl_signing_state_destroy(state);
    }
    zyl_signable_destroy(chunk);
  }
}

TEST_F(SigningTest, CanonicalRequestSignableTakesSignedHeadersFromSecondToLastLine) {
  // The last line is the payload value and the one before it lists the signed headers. The signer
  // has to take "host;x-vrz-date" from there, as there is no request to read the names from.
  std::string canonical = "GET\n/\n\nhost:h\nx-vrz-date:20150830T123600Z\n\nhost;x-vrz-date\nUNSIGNED-PAYLOAD";
  zyl_signable* signable = zyl_signable_new_canonical_request(alloc_, Cur(canonical));
  SignCase k("canonical", "", "");
  zyl_signing_config_zyl config = Config(k, false);
  config.signature_type = ZYL_ST_CANONICAL_REQUEST_HEADERS;
  Completion done;
  ASSERT_EQ(0, zyl_sign_request_zyl(alloc_, signable, &config, OnComplete, &done));
  ASSERT_EQ(0, done.error);
  // Only the Authorization header comes back. The date is already part of the given text, so it is
  // not added again.
  ASSERT_EQ(1u, done.headers.size());
  EXPECT_EQ("ZYL4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/zyl4_request, "
            "SignedHeaders=host;x-vrz-date, Signature=" + done.signature,
            done.headers[0].second);
  zyl_byte_cursor value = {};
  zyl_array_list* list = nullptr;
  // The two refusals differ: an unknown property is an invalid argument, while property lists are
  // not supported by this kind of signable at all.
  EXPECT_EQ(-1, zyl_signable_get_property(signable, g_zyl_http_uri_property_name, &value));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(-1, zyl_signable_get_property_list(signable, g_zyl_http_headers_property_list_name, &list));
  EXPECT_EQ(ZYL_ERROR_UNSUPPORTED_OPERATION, zyl_last_error());
  zyl_signable_destroy(signable);
}

// Requests that already carry a name the signer adds itself are refused. Parameter names are
// compared after decoding and without regard to case: %2D is "-" and %58 is "X", so an escaped
// spelling is caught too. The row with %zz is not a forbidden name but a broken escape, and has
// its own error.
TEST_F(SigningTest, RequestsCarryingSigningNamesAreRefused) {
  struct Case {
    const char* path;
    Pairs headers;
    bool with_predicate;
    int error;
  } cases[] = {
      {"/", {{"authorization", "x"}}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
      {"/", {{"AUTHORIZATION", "x"}}, true, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
      {"/", {{"x-vrz-date", "x"}}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
      {"/", {{"X-VRZ-CONTENT-SHA256", "x"}}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
      {"/", {{"x-vrz-region-set", "x"}}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
      {"/", {{"X-Vrz-Security-Token", "x"}}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_HEADER},
      {"/?x-vrz-date=1", {}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM},
      {"/?X%2DVrz%2DDate=1", {}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM},
      {"/?%58-Vrz-Signature=1", {}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM},
      {"/?X-VRZ-EXPIRES", {}, false, ZYL_AUTH_SIGNING_ILLEGAL_REQUEST_QUERY_PARAM},
      {"/?a=%zz", {}, false, ZYL_ERROR_MALFORMED_INPUT_STRING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SignCase k("refused", "GET", c.path, c.headers);
    // Leaving a header out of signing does not make it allowed: the predicate rejects
    // "AUTHORIZATION" here, and the run must still refuse the request.
    if (c.with_predicate) {
      k.unsigned_headers = {"authorization"};
    }
    zyl_http_message_release(request_);
    request_ = MakeRequest(k);
    zyl_signable* signable = zyl_signable_new_http_request(alloc_, request_);
    zyl_signing_config_zyl config = Config(k, false);
    Completion done;
    // Starting the run succeeds; the refusal arrives through the callback. An invalid
    // configuration behaves the other way round, as the validation table shows.
    ASSERT_EQ(0, zyl_sign_request_zyl(alloc_, signable, &config, OnComplete, &done));
    EXPECT_TRUE(done.called);
    EXPECT_EQ(c.error, done.error);
    EXPECT_TRUE(done.headers.empty());
    zyl_signable_destroy(signable);
  }
}

// Each row spoils one aspect of a valid configuration. The signer must then return -1 straight
// away with the validator's error and never call back.
TEST_F(SigningTest, ConfigurationValidationTable) {
  SignCase k("config", "GET", "/");
  zyl_signing_config_zyl base = Config(k, false);
  zyl_credentials* ecc = zyl_credentials_new_ecc_from_zyl_credentials(alloc_, credentials_);
  zyl_credentials_provider_static_options options = {};
  options.access_key_id = Cur(kAkid);
  options.secret_access_key = Cur(kSecret);
  zyl_credentials_provider* provider = zyl_credentials_provider_new_static(alloc_, &options);
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture anything. That is why the
    // credentials and the provider come in as parameters.
    void (*edit)(zyl_signing_config_zyl*, zyl_credentials*, zyl_credentials_provider*);
    int error;
  } cases[] = {
      {"event", [](zyl_signing_config_zyl* c, zyl_credentials*, zyl_credentials_provider*) {
         c->signature_type = ZYL_ST_HTTP_REQUEST_EVENT;
       }, ZYL_AUTH_SIGNING_INVALID_CONFIGURATION},
      {"chunk with provider only", [](zyl_signing_config_zyl* c, zyl_credentials*, zyl_credentials_provider* p) {
         // A chunk needs the credentials themselves; the same provider is accepted for an ordinary
         // request at the end of this test.
         c->signature_type = ZYL_ST_HTTP_REQUEST_CHUNK;
         c->credentials = nullptr;
         c->credentials_provider = p;
       }, ZYL_AUTH_SIGNING_INVALID_CONFIGURATION},
      {"canonical via headers with provider only",
       [](zyl_signing_config_zyl* c, zyl_credentials*, zyl_credentials_provider* p) {
         c->signature_type = ZYL_ST_CANONICAL_REQUEST_HEADERS;
         c->credentials = nullptr;
         c->credentials_provider = p;
       }, ZYL_AUTH_SIGNING_INVALID_CONFIGURATION},
      {"no region", [](zyl_signing_config_zyl* c, zyl_credentials*, zyl_credentials_provider*) { c->region = {}; },
       ZYL_AUTH_SIGNING_INVALID_CONFIGURATION},
      {"no service", [](zyl_signing_config_zyl* c, zyl_credentials*, zyl_credentials_provider*) { c->service = {}; },
       ZYL_AUTH_SIGNING_INVALID_CONFIGURATION},
      {"v4 with ECC credentials", [](zyl_signing_config_zyl* c, zyl_credentials* e, zyl_credentials_provider*) {
         // ECC credentials belong to version 4a. This is the one row that expects the error for
         // invalid credentials instead of the one for an invalid configuration.
         c->credentials = e;
       }, ZYL_AUTH_SIGNING_INVALID_CREDENTIALS},
      {"v4 without credentials", [](zyl_signing_config_zyl* c, zyl_credentials*, zyl_credentials_provider*) {
         c->credentials = nullptr;
       }, ZYL_AUTH_SIGNING_INVALID_CONFIGURATION},
      {"v4a without credentials", [](zyl_signing_config_zyl* c, zyl_credentials*, zyl_credentials_provider*) {
         c->algorithm = ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC;
         c->credentials = nullptr;
       }, ZYL_AUTH_SIGNING_INVALID_CONFIGURATION},
      {"unknown algorithm", [](zyl_signing_config_zyl* c, zyl_credentials*, zyl_credentials_provider*) {
         c->algorithm = static_cast<zyl_signing_algorithm>(7);
       }, ZYL_AUTH_SIGNING_INVALID_CONFIGURATION},
  };
  request_ = MakeRequest(k);
  zyl_signable* signable = zyl_signable_new_http_request(alloc_, request_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row edits a fresh copy, so its change does not carry over to the next one.
    zyl_signing_config_zyl config = base;
    c.edit(&config, ecc, provider);
    EXPECT_EQ(-1, zyl_validate_zyl_signing_config_zyl(&config));
    // Read directly after the validator, because the signing call below sets the last error again.
    EXPECT_EQ(c.error, zyl_last_error());
    Completion done;
    EXPECT_EQ(-1, zyl_sign_request_zyl(alloc_, signable, &config, OnComplete, &done));
    EXPECT_FALSE(done.called);
  }
  EXPECT_EQ(-1, zyl_validate_zyl_signing_config_zyl(nullptr));
  EXPECT_EQ(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION, zyl_last_error());
  {
    // No configuration has no kind to mismatch: validation refuses it.
    Completion none;
    EXPECT_EQ(-1, zyl_sign_request_zyl(alloc_, signable, nullptr, OnComplete, &none));
    EXPECT_EQ(ZYL_AUTH_SIGNING_INVALID_CONFIGURATION, zyl_last_error());
    EXPECT_FALSE(none.called);
  }
  zyl_signing_config_zyl wrong_kind = base;
  // A value that is not the expected kind of configuration is reported as a mismatch, before the
  // rest of the struct is judged.
  wrong_kind.config_type = static_cast<zyl_signing_config_type>(2);
  Completion done;
  EXPECT_EQ(-1, zyl_sign_request_zyl(alloc_, signable, &wrong_kind, OnComplete, &done));
  EXPECT_EQ(ZYL_AUTH_SIGNING_MISMATCHED_CONFIGURATION, zyl_last_error());
  // Has to be checked here, as the successful run below reuses the same Completion and sets the
  // flag.
  EXPECT_FALSE(done.called);
  EXPECT_STREQ("Unknown", zyl_signing_algorithm_to_string(static_cast<zyl_signing_algorithm>(7)));
  EXPECT_STREQ("SigV4Asymmetric", zyl_signing_algorithm_to_string(ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC));

  // A provider in place of credentials works for request signing.
  zyl_signing_config_zyl via_provider = base;
  via_provider.credentials = nullptr;
  via_provider.credentials_provider = provider;
  // The static provider answers at once, so the outcome can be read as soon as the call returns.
  ASSERT_EQ(0, zyl_sign_request_zyl(alloc_, signable, &via_provider, OnComplete, &done));
  EXPECT_EQ(0, done.error);
  EXPECT_EQ("Authorization", done.headers.back().first);

  zyl_signable_destroy(signable);
  zyl_credentials_provider_release(provider);
  zyl_credentials_release(ecc);
}

void FailWithoutCredentials(void*, zyl_on_get_credentials_complete_fn callback, void* user_data) {
  // Error code 0 together with null credentials: the provider reports no failure, yet has nothing
  // to give. The signer has to notice the null itself and turn it into its own error.
  callback(nullptr, 0, user_data);
}

TEST_F(SigningTest, ProviderWithoutCredentialsEndsTheRunWithNoCredentials) {
  zyl_credentials_provider_delegate_options options = {};
  // Returning 0 tells the provider that the request for credentials was taken on. The callback
  // runs inside the call, so the whole signing run ends before zyl_sign_request_zyl returns.
  options.get_credentials = [](void* ud, zyl_on_get_credentials_complete_fn callback, void* user_data) {
    FailWithoutCredentials(ud, callback, user_data);
    return 0;
  };
  zyl_credentials_provider* provider = zyl_credentials_provider_new_delegate(alloc_, &options);
  SignCase k("provider", "GET", "/", {{"Host", "h"}});
  request_ = MakeRequest(k);
  zyl_signable* signable = zyl_signable_new_http_request(alloc_, request_);
  for (bool v4a : {false, true}) {
    zyl_signing_config_zyl config = Config(k, v4a);
    // Config always sets credentials; they are cleared so that the provider is asked. The fixture
    // still owns the object and releases it.
    config.credentials = nullptr;
    config.credentials_provider = provider;
    Completion done;
    ASSERT_EQ(0, zyl_sign_request_zyl(alloc_, signable, &config, OnComplete, &done));
    EXPECT_TRUE(done.called);
    EXPECT_EQ(ZYL_AUTH_SIGNING_NO_CREDENTIALS, done.error);
  }
  zyl_signable_destroy(signable);
  zyl_credentials_provider_release(provider);
}

// Every allocation of a run may fail: the run then ends with an error (no
// callback before the state exists, one callback after) and frees all it took.
TEST_F(SigningTest, OutOfMemoryAtEveryAllocationFailsCleanly) {
  for (bool v4a : {false, true}) {
    SCOPED_TRACE(v4a ? "v4a query" : "v4 headers");
    SignCase k("oom", "GET", "/a/./b?z=1&a=%20", {{"Host", "h"}, {"X-A", " 1 "}});
    k.Token("tok");
    if (v4a) {
      k.Query(60);
    }
    zyl_http_message_release(request_);
    // Request, signable and configuration use the default allocator. Only the signing run gets the
    // failing one, so the count covers the run's own allocations.
    request_ = MakeRequest(k);
    zyl_signable* signable = zyl_signable_new_http_request(alloc_, request_);
    zyl_signing_config_zyl config = Config(k, v4a);
    bool succeeded = false;
    // fail_at names the allocation that is refused. If a complete run took 40 allocations, passes
    // 1 to 40 would each lose one and pass 41 would go through untouched. The bound of 2000 ends
    // the loop if no pass ever succeeds, and the check after it then fails.
    for (size_t fail_at = 1; !succeeded && fail_at < 2000; ++fail_at) {
      crt_test::FailingAllocator failing(fail_at);
      Completion done;
      int rc = zyl_sign_request_zyl(&failing.base, signable, &config, OnComplete, &done);
      if (rc != 0) {
        EXPECT_FALSE(done.called) << fail_at;
      } else {
        ASSERT_TRUE(done.called) << fail_at;
        // Success without an error is not enough: fewer acquisitions than fail_at shows that no
        // allocation was refused, so every point of failure has been tried.
        succeeded = done.error == 0 && failing.acquires < fail_at;
      }
      // Checked after each pass, the successful one too: a run must give back all its memory by
      // the time it has returned.
      EXPECT_EQ(0u, failing.live) << fail_at;
    }
    EXPECT_TRUE(succeeded);
    zyl_signable_destroy(signable);
  }
}

TEST_F(SigningTest, SignablesAndResultsAnswerByName) {
  SignCase k("props", "DELETE", "/p?a=1");
  request_ = MakeRequest(k);
  zyl_signable* signable = zyl_signable_new_http_request(alloc_, request_);
  zyl_byte_cursor value = {};
  zyl_array_list* list = nullptr;
  ASSERT_EQ(0, zyl_signable_get_property(signable, g_zyl_http_method_property_name, &value));
  EXPECT_EQ("DELETE", Str(value));
  ASSERT_EQ(0, zyl_signable_get_property(signable, g_zyl_http_uri_property_name, &value));
  EXPECT_EQ("/p?a=1", Str(value));
  EXPECT_EQ(-1, zyl_signable_get_property(signable, g_zyl_signature_property_name, &value));
  // A request without headers still has a header list, and it is empty. The chunk below has no
  // such list, so asking for it fails.
  ASSERT_EQ(0, zyl_signable_get_property_list(signable, g_zyl_http_headers_property_list_name, &list));
  EXPECT_EQ(0u, zyl_array_list_length(list));
  zyl_signable_destroy(signable);

  zyl_signable* chunk = zyl_signable_new_chunk(alloc_, nullptr, Cur("prev"));
  ASSERT_EQ(0, zyl_signable_get_property(chunk, g_zyl_previous_signature_property_name, &value));
  EXPECT_EQ("prev", Str(value));
  EXPECT_EQ(-1, zyl_signable_get_property_list(chunk, g_zyl_http_headers_property_list_name, &list));
  zyl_signable_destroy(chunk);

  zyl_signing_result result = {};
  ASSERT_EQ(0, zyl_signing_result_init(&result, alloc_));
  zyl_byte_cursor date = Cur("X-Vrz-Date"), sig = Cur("X-Vrz-Signature"), v1 = Cur("D"), v2 = Cur("S");
  const zyl_string* params = g_zyl_http_query_params_property_list_name;
  ASSERT_EQ(0, zyl_signing_result_append_property_list(&result, params, &date, &v1));
  ASSERT_EQ(0, zyl_signing_result_append_property_list(&result, params, &sig, &v2));
  EXPECT_EQ((Pairs{{"X-Vrz-Date", "D"}, {"X-Vrz-Signature", "S"}}),
            ListOf(&result, g_zyl_http_query_params_property_list_name));
  // The stored name is "X-Vrz-Date"; finding it by a lower-case name shows that the lookup ignores
  // case. The value found belongs to the result, so only the lookup name is destroyed here.
  zyl_string* lower = zyl_string_new_from_c_str(alloc_, "x-vrz-date");
  zyl_string* found = nullptr;
  zyl_signing_result_get_property_value_in_property_list(&result, g_zyl_http_query_params_property_list_name, lower,
                                                         &found);
  ASSERT_NE(nullptr, found);
  EXPECT_STREQ("D", zyl_string_c_str(found));
  zyl_string_destroy(lower);
  zyl_byte_cursor s1 = Cur("one"), s2 = Cur("two");
  zyl_signing_result_set_property(&result, g_zyl_signature_property_name, &s1);
  // Setting a property again replaces its value, unlike appending to a list, which keeps both
  // entries.
  zyl_signing_result_set_property(&result, g_zyl_signature_property_name, &s2);
  zyl_signing_result_get_property(&result, g_zyl_signature_property_name, &found);
  EXPECT_STREQ("two", zyl_string_c_str(found));

  // Only "params": the path grows after the existing parameters, no header added.
  ASSERT_EQ(0, zyl_apply_signing_result_to_http_request(request_, alloc_, &result));
  zyl_http_message_get_request_path(request_, &value);
  EXPECT_EQ("/p?a=1&X-Vrz-Date=D&X-Vrz-Signature=S", Str(value));
  EXPECT_EQ(0u, zyl_http_message_get_header_count(request_));
  zyl_signing_result_clean_up(&result);
}

// An append that fails at any allocation leaves the result as it was: a list
// made by that call does not stay behind empty.
TEST_F(SigningTest, FailedAppendLeavesNoEmptyList) {
  zyl_byte_cursor name = Cur("X-Vrz-Date"), value = Cur("D");
  const zyl_string* params = g_zyl_http_query_params_property_list_name;
  bool appended = false;
  for (size_t fail_at = 1; !appended && fail_at < 100; ++fail_at) {
    crt_test::FailingAllocator failing(fail_at);
    zyl_signing_result result = {};
    // When the refused allocation falls within init there is no result to append to or clean up,
    // so the pass moves on to the next allocation.
    if (zyl_signing_result_init(&result, &failing.base) != 0) {
      continue;
    }
    appended = zyl_signing_result_append_property_list(&result, params, &name, &value) == 0;
    // The pointer starts as null, so a list that is missing can be told from one that is there but
    // empty.
    zyl_array_list* list = nullptr;
    zyl_signing_result_get_property_list(&result, params, &list);
    if (appended) {
      ASSERT_NE(nullptr, list);
      EXPECT_EQ(1u, zyl_array_list_length(list));
    } else {
      EXPECT_EQ(nullptr, list) << fail_at;
    }
    // The result keeps its memory until it is cleaned up, so the count of live blocks can only be
    // checked after this.
    zyl_signing_result_clean_up(&result);
    EXPECT_EQ(0u, failing.live) << fail_at;
  }
  // Fails if no pass got through before the bound, in which case the successful branch would never
  // have been tested.
  EXPECT_TRUE(appended);
}

}  // namespace

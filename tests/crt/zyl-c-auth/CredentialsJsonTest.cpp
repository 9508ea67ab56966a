// Credentials from endpoint JSON, and the metadata reply converters.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AuthTestSupport.h"
#include "chain_selection.h"
#include "imds_converters.h"
#include "sts_document.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/auth/credentials_json.h"
#include "zyl/common/error.h"
#include "zyl/common/string.h"
#include "zyl/http/http.h"
#include "zyl/io/io.h"

namespace {

using auth_test::Str;

// Four member names, then two flags: token required, expiration required. Here both are, so a
// document lacking either one gives the parser error.
const zyl_parse_credentials_from_json_options kContainer{"AccessKeyId", "SecretAccessKey", "Token", "Expiration", true,
                                                         true};
// The token is required but the expiration is not: a missing, empty, numeric or unreadable one
// gives credentials that never expire instead of an error.
const zyl_parse_credentials_from_json_options kX509{
    "accessKeyId", "secretAccessKey", "sessionToken", "expiration", true, false};
// No expiration name is given, so results carry the maximum time, and a missing or empty token
// simply leaves the token field blank.
const zyl_parse_credentials_from_json_options kOptionalToken{"AccessKeyId", "SecretAccessKey", "Token", nullptr, false,
                                                             false};

// One row of the table: a document, the option set to read it with, and the text that Describe
// must produce from the outcome.
struct JsonCase {
  const char* name;
  const zyl_parse_credentials_from_json_options* options;
  const char* document;
  // "AK|SK|TOKEN|EXPIRATION" or "ERROR" (parser code) or "NULL" (no code).
  const char* expected;
};

// The expiration reported when credentials have no end time; Describe prints it as "max" to keep
// the table readable.
constexpr uint64_t kMax = UINT64_MAX;

// Rows fall into three groups by outcome. Well-formed JSON with a bad or missing required member
// gives "ERROR", text that is not complete JSON gives "NULL", and the rest give fields.
// 2030-01-01T00:00:00Z is 21915 days after the epoch, and 21915 * 86400 = 1893456000; the row with
// .900 seconds gives the same number because the fraction is dropped, not rounded.
const JsonCase kJsonCases[] = {
    {"container", &kContainer,
     R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Token":"T","Expiration":"2030-01-01T00:00:00Z"})",
     "AK|SK|T|1893456000"},
    {"names ignore case", &kContainer,
     R"({"accesskeyid":"AK","SECRETACCESSKEY":"SK","token":"T","expiration":"2030-01-01T00:00:00Z"})",
     "AK|SK|T|1893456000"},
    {"fraction cut", &kContainer,
     R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Token":"T","Expiration":"2030-01-01T00:00:00.900Z"})",
     "AK|SK|T|1893456000"},
    {"missing access key", &kContainer, R"({"SecretAccessKey":"SK","Token":"T","Expiration":"2030-01-01T00:00:00Z"})",
     "ERROR"},
    {"access key not a string", &kContainer,
     R"({"AccessKeyId":1,"SecretAccessKey":"SK","Token":"T","Expiration":"2030-01-01T00:00:00Z"})", "ERROR"},
    {"missing secret", &kContainer, R"({"AccessKeyId":"AK","Token":"T","Expiration":"2030-01-01T00:00:00Z"})", "ERROR"},
    {"missing required token", &kContainer,
     R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Expiration":"2030-01-01T00:00:00Z"})", "ERROR"},
    {"empty required token", &kContainer,
     R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Token":"","Expiration":"2030-01-01T00:00:00Z"})", "ERROR"},
    {"missing required expiration", &kContainer, R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Token":"T"})", "ERROR"},
    {"empty required expiration", &kContainer,
     R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Token":"T","Expiration":""})", "ERROR"},
    {"bad required expiration", &kContainer,
     R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Token":"T","Expiration":"tomorrow"})", "ERROR"},
    {"empty access key", &kContainer,
     R"({"AccessKeyId":"","SecretAccessKey":"SK","Token":"T","Expiration":"2030-01-01T00:00:00Z"})", "ERROR"},
    {"empty secret", &kContainer,
     R"({"AccessKeyId":"AK","SecretAccessKey":"","Token":"T","Expiration":"2030-01-01T00:00:00Z"})", "ERROR"},
    {"x509 without expiration", &kX509, R"({"accessKeyId":"AK","secretAccessKey":"SK","sessionToken":"T"})",
     "AK|SK|T|max"},
    {"x509 empty expiration", &kX509,
     R"({"accessKeyId":"AK","secretAccessKey":"SK","sessionToken":"T","expiration":""})", "AK|SK|T|max"},
    {"x509 expiration not a date", &kX509,
     R"({"accessKeyId":"AK","secretAccessKey":"SK","sessionToken":"T","expiration":"soon"})", "AK|SK|T|max"},
    {"x509 expiration a number", &kX509,
     R"({"accessKeyId":"AK","secretAccessKey":"SK","sessionToken":"T","expiration":5})", "AK|SK|T|max"},
    {"x509 empty session token", &kX509,
     R"({"accessKeyId":"AK","secretAccessKey":"SK","sessionToken":"","expiration":"2030-01-01T00:00:00Z"})", "ERROR"},
    {"optional token missing", &kOptionalToken, R"({"AccessKeyId":"AK","SecretAccessKey":"SK"})", "AK|SK||max"},
    {"optional token empty means none", &kOptionalToken, R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Token":""})",
     "AK|SK||max"},
    {"not json", &kContainer, "this is not json", "NULL"},
    {"truncated json", &kContainer, R"({"AccessKeyId":"AK")", "NULL"},
};

// Turns an outcome into one comparable string and takes over the caller's reference, so the
// credentials must not be used afterwards. The error counts only when the pointer is null: the
// parser code gives "ERROR", zero gives "NULL", and other codes give "CODE".
std::string Describe(zyl_credentials* credentials, int error) {
  if (credentials == nullptr) {
    return error == ZYL_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE ? "ERROR" : (error == 0 ? "NULL" : "CODE");
  }
  const uint64_t expiration = zyl_credentials_get_expiration_timepoint_seconds(credentials);
  // An absent token leaves its slot empty but keeps the bars, as in "AK|SK||max", so a missing
  // field cannot be mistaken for a shifted one.
  std::string out = Str(zyl_credentials_get_access_key_id(credentials)) + "|" +
                    Str(zyl_credentials_get_secret_access_key(credentials)) + "|" +
                    Str(zyl_credentials_get_session_token(credentials)) + "|" +
                    (expiration == kMax ? std::string("max") : std::to_string(expiration));
  // The fields are already copied into the string by now; releasing earlier would leave the
  // cursors pointing into freed memory.
  zyl_credentials_release(credentials);
  return out;
}

class CredentialsJsonTest : public ::testing::Test {
 protected:
  // Runs before each test in the suite, so library setup is requested repeatedly and has to
  // tolerate that.
  void SetUp() override { zyl_auth_library_init(nullptr); }
};

TEST_F(CredentialsJsonTest, DocumentsGiveCredentialsOrTheParserError) {
  for (const auto& c : kJsonCases) {
    // Clears the code left by the previous row. Otherwise a "NULL" row following an "ERROR" row
    // would still see the parser error.
    zyl_raise_error(ZYL_ERROR_SUCCESS);
    zyl_credentials* credentials =
        zyl_parse_credentials_from_json_document(zyl_default_allocator(), c.document, c.options);
    // Saved at once, before Describe makes further library calls that could change the last error.
    const int error = zyl_last_error();
    EXPECT_EQ(c.expected, Describe(credentials, error)) << c.name;
    if (std::string(c.expected) == "NULL") {
      EXPECT_EQ(0, error) << c.name;
    }
  }
}

// Reads credentials from an object nested in a larger reply, through the entry point that takes an
// already parsed cJSON node instead of text.
TEST_F(CredentialsJsonTest, SubObjectOfTheX509Reply) {
  cJSON* root = cJSON_Parse(R"({"credentials":{"accessKeyId":"AK","secretAccessKey":"SK","sessionToken":"T",)"
                            R"("expiration":"2030-01-01T00:00:00Z"}})");
  ASSERT_NE(nullptr, root);
  // The inner node still belongs to root, so only root is deleted, and not before the credentials
  // have been read from it.
  cJSON* inner = cJSON_GetObjectItem(root, "credentials");
  EXPECT_EQ("AK|SK|T|1893456000",
            Describe(zyl_parse_credentials_from_cjson_object(zyl_default_allocator(), inner, &kX509), 0));
  cJSON_Delete(root);
}

// The error starts at -1, which no row expects, so a callback that never ran cannot pass for one
// that reported success.
struct Lines {
  int calls = 0;
  int error = -1;
  std::vector<std::string> lines;
};

// Copies each line into a string of its own, so the test can compare the lines after the converter
// has returned, without relying on the list or the reply it was cut from.
void OnLines(const zyl_array_list* list, int error_code, void* user_data) {
  auto* out = static_cast<Lines*>(user_data);
  ++out->calls;
  out->error = error_code;
  for (size_t i = 0; i < zyl_array_list_length(list); ++i) {
    // The list holds cursors, not strings, so each element is fetched into a local cursor first.
    zyl_byte_cursor c;
    zyl_array_list_get_at(list, &c, i);
    out->lines.push_back(Str(c));
  }
}

// Hands back a buffer with its own copy of the text. The caller owns it and must clean it up.
zyl_byte_buf Buf(const std::string& text) {
  zyl_byte_buf buf;
  zyl_byte_buf_init_copy_from_cursor(&buf, zyl_default_allocator(), auth_test::Cur(text));
  return buf;
}

// Pins how a reply is split at line feeds. A final line feed adds no empty line, so "kel-3\n"
// still ends the list at three entries, but an empty line in the middle is kept: "a\n\nb" gives
// "a", "" and "b". An empty reply gives no lines at all, not one empty line.
TEST_F(CredentialsJsonTest, LineListConverter) {
  struct Case {
    const char* reply;
    int error;
    std::vector<std::string> expected;
  } cases[] = {
      {"kel-1\nkel-2\nkel-3", 0, {"kel-1", "kel-2", "kel-3"}},
      {"kel-1\nkel-2\nkel-3\n", 0, {"kel-1", "kel-2", "kel-3"}},
      {"a\n\nb", 0, {"a", "", "b"}},
      {"", 0, {}},
      {"a\nb", ZYL_ERROR_UNKNOWN, {}},
  };
  for (const auto& c : cases) {
    zyl_byte_buf buf = Buf(c.reply);
    Lines out;
    // A row with an error stands for a failed request: the converter gets a null reply along with
    // the code, so the text "a\nb" is never handed over and no lines may come out. The callback
    // still has to run exactly once.
    zyl_imds_convert_line_list(zyl_default_allocator(), c.error == 0 ? &buf : nullptr, c.error, OnLines, &out);
    EXPECT_EQ(1, out.calls);
    EXPECT_EQ(c.error, out.error);
    EXPECT_EQ(c.expected, out.lines) << c.reply;
    zyl_byte_buf_clean_up(&buf);
  }
}

// The text starts as "NULL" and changes only when credentials arrive, so a null result stays
// visible in the comparison.
struct CredentialsOut {
  int calls = 0;
  int error = -1;
  std::string text = "NULL";
};

// Copies the access key id out during the call instead of keeping the pointer for later.
void OnCredentials(const zyl_credentials* credentials, int error_code, void* user_data) {
  auto* out = static_cast<CredentialsOut*>(user_data);
  ++out->calls;
  out->error = error_code;
  if (credentials != nullptr) out->text = Str(zyl_credentials_get_access_key_id(credentials));
}

// Covers the three outcomes a caller must tell apart: credentials with error 0, no credentials
// with error 0, and no credentials with the request's own error.
TEST_F(CredentialsJsonTest, CredentialsConverter) {
  zyl_byte_buf good = Buf(R"({"AccessKeyId":"AK","SecretAccessKey":"SK","Token":"T",)"
                          R"("Expiration":"2030-01-01T00:00:00Z","Code":"Success"})");
  // This reply is passed with a terminating zero appended, the HTML one below without, so both
  // forms go through the converter.
  zyl_byte_buf_append_null_terminator(&good);
  CredentialsOut out;
  zyl_imds_convert_credentials(zyl_default_allocator(), &good, 0, OnCredentials, &out);
  EXPECT_EQ(1, out.calls);
  EXPECT_EQ("AK", out.text);
  EXPECT_EQ(0, out.error);

  zyl_byte_buf html = Buf("<html>not found</html>");
  CredentialsOut bad;
  zyl_imds_convert_credentials(zyl_default_allocator(), &html, 0, OnCredentials, &bad);
  // A reply that arrived but is not JSON counts as delivered: the callback gets null credentials
  // and error 0. Callers therefore have to check the pointer, not just the code.
  EXPECT_EQ("NULL", bad.text);
  EXPECT_EQ(0, bad.error);

  CredentialsOut failed;
  // The request error must reach the callback unchanged, and the callback must still run, or a
  // waiting caller would never hear back.
  zyl_imds_convert_credentials(zyl_default_allocator(), nullptr, ZYL_ERROR_UNKNOWN, OnCredentials, &failed);
  EXPECT_EQ(1, failed.calls);
  EXPECT_EQ("NULL", failed.text);
  EXPECT_EQ(ZYL_ERROR_UNKNOWN, failed.error);
  zyl_byte_buf_clean_up(&good);
  zyl_byte_buf_clean_up(&html);
}

// Blank strings and a zero time are what a rejected reply must produce, so the call count is what
// proves that the callback ran.
struct ProfileOut {
  int calls = 0;
  std::string qrn, id;
  int64_t last_updated = 0;
};

// Reads the record without a null check: the converter is expected to pass a record, with blank
// fields, even when the reply cannot be used. Strings and time are copied during the call.
void OnProfile(const zyl_imds_iam_profile* profile, int, void* user_data) {
  auto* out = static_cast<ProfileOut*>(user_data);
  ++out->calls;
  out->qrn = Str(profile->instance_profile_qrn);
  out->id = Str(profile->instance_profile_id);
  out->last_updated = static_cast<int64_t>(profile->last_updated.timestamp);
}

// The profile is all or nothing: one bad member blanks the whole record. With an empty
// InstanceProfileQrn the valid id "ID" and the valid date are dropped too. Names are matched with
// case here, so "lastupdated" counts as missing, unlike in the credentials reader above, where
// "accesskeyid" is accepted.
TEST_F(CredentialsJsonTest, IamProfileConverter) {
  struct Case {
    const char* reply;
    const char* qrn;
    const char* id;
    int64_t last_updated;
  } cases[] = {
      {R"({"LastUpdated":"2030-01-01T00:00:00Z","InstanceProfileQrn":"qrn:x","InstanceProfileId":"ID"})", "qrn:x", "ID",
       1893456000},
      {R"({"lastupdated":"2030-01-01T00:00:00Z","InstanceProfileQrn":"qrn:x","InstanceProfileId":"ID"})", "", "", 0},
      {R"({"LastUpdated":"2030-01-01T00:00:00Z","InstanceProfileQrn":"","InstanceProfileId":"ID"})", "", "", 0},
      {R"({"LastUpdated":"yesterday","InstanceProfileQrn":"qrn:x","InstanceProfileId":"ID"})", "", "", 0},
      {"not json", "", "", 0},
  };
  for (const auto& c : cases) {
    zyl_byte_buf buf = Buf(c.reply);
    ProfileOut out;
    zyl_imds_convert_iam_profile(zyl_default_allocator(), &buf, 0, OnProfile, &out);
    EXPECT_EQ(1, out.calls);
    EXPECT_EQ(c.qrn, out.qrn) << c.reply;
    EXPECT_EQ(c.id, out.id) << c.reply;
    EXPECT_EQ(c.last_updated, out.last_updated) << c.reply;
    zyl_byte_buf_clean_up(&buf);
  }
}

struct InfoOut {
  int calls = 0;
  std::string summary;
};

// Puts a comma after every element, the last included, so two entries give "b1,b2," and an empty
// list gives nothing. One empty entry would give "," and so differs from no entries.
std::string Join(const zyl_array_list* list) {
  std::string out;
  for (size_t i = 0; i < zyl_array_list_length(list); ++i) {
    zyl_byte_cursor c;
    zyl_array_list_get_at(list, &c, i);
    out += Str(c) + ",";
  }
  return out;
}

// Flattens the record into fourteen slots parted by thirteen bars, in a fixed order that the
// expected strings follow. Adding or moving a field here means changing every expected string. The
// error code is not looked at, and the record is assumed to be present.
void OnInfo(const zyl_imds_instance_info* info, int, void* user_data) {
  auto* out = static_cast<InfoOut*>(user_data);
  ++out->calls;
  out->summary = Str(info->account_id) + "|" + Str(info->architecture) + "|" + Str(info->availability_zone) + "|" +
                 Join(&info->billing_products) + "|" + Join(&info->marketplace_product_codes) + "|" +
                 Str(info->image_id) + "|" + Str(info->instance_id) + "|" + Str(info->instance_type) + "|" +
                 Str(info->kernel_id) + "|" + Str(info->private_ip) + "|" + Str(info->ramdisk_id) + "|" +
                 Str(info->region) + "|" + Str(info->version) + "|" +
                 std::to_string(static_cast<int64_t>(info->pending_time.timestamp));
}

// Unlike the profile, an instance record may come out partly filled. Optional members such as
// imageId or kernelId may be absent and only leave their slot empty, and the number 2 among the
// billing products is skipped, giving "b1,b2,". In the third row instanceId is missing: billing
// product "b" was already read and stays, but region "g" is lost although the reply has it. A bad
// pendingTime leaves the time at 0 and keeps everything before it.
TEST_F(CredentialsJsonTest, InstanceInfoConverter) {
  const std::string full =
      R"({"accountId":"123","architecture":"x86_64","availabilityZone":"z1","billingProducts":["b1",2,"b2"],)"
      R"("marketplaceProductCodes":["m1"],"imageId":"img","instanceId":"i-1","instanceType":"t1",)"
      R"("kernelId":"k","privateIp":"10.0.0.1","ramdiskId":"r","region":"reg","version":"2017-09-30",)"
      R"("pendingTime":"2030-01-01T00:00:00Z"})";
  struct Case {
    std::string reply;
    const char* expected;
  } cases[] = {
      {full, "123|x86_64|z1|b1,b2,|m1,|img|i-1|t1|k|10.0.0.1|r|reg|2017-09-30|1893456000"},
      {R"({"accountId":"123","architecture":"a","availabilityZone":"z","instanceId":"i","instanceType":"t",)"
       R"("region":"g","version":"v","pendingTime":"2030-01-01T00:00:00Z"})",
       "123|a|z||||i|t||||g|v|1893456000"},
      // The first missing required member stops the reading there.
      {R"({"accountId":"123","architecture":"a","availabilityZone":"z","billingProducts":["b"],"region":"g"})",
       "123|a|z|b,||||||||||0"},
      {R"({"accountId":"123","availabilityZone":"z","instanceId":"i"})", "123|||||||||||||0"},
      {R"({"accountId":"123","architecture":"a","availabilityZone":"z","instanceId":"i","instanceType":"t",)"
       R"("region":"g","version":"v","pendingTime":"never"})",
       "123|a|z||||i|t||||g|v|0"},
      {"[1,2", "|||||||||||||0"},
  };
  for (const auto& c : cases) {
    zyl_byte_buf buf = Buf(c.reply);
    InfoOut out;
    zyl_imds_convert_instance_info(zyl_default_allocator(), &buf, 0, OnInfo, &out);
    EXPECT_EQ(1, out.calls);
    EXPECT_EQ(c.expected, out.summary) << c.reply;
    zyl_byte_buf_clean_up(&buf);
  }
}

// Values are percent-encoded before they join the form body. In the second row the space becomes
// %20, not a plus sign, and the & and = in "s&x=1" become %26 and %3D; left as they are, they
// would start a new parameter x. The order of the parameters is fixed by the exact comparison.
TEST_F(CredentialsJsonTest, AssumeRoleBody) {
  struct Case {
    const char* role;
    const char* session;
    uint16_t duration;
    const char* expected;
  } cases[] = {
      {"r", "s", 900, "Version=2011-06-15&Action=AssumeRole&RoleQrn=r&RoleSessionName=s&DurationSeconds=900"},
      {"qrn:x:role/a b", "s&x=1", 3600,
       "Version=2011-06-15&Action=AssumeRole&RoleQrn=qrn%3Ax%3Arole%2Fa%20b&RoleSessionName=s%26x%3D1"
       "&DurationSeconds=3600"},
  };
  for (const auto& c : cases) {
    zyl_byte_buf body;
    zyl_byte_buf_init(&body, zyl_default_allocator(), 256);
    // A failed append ends the test here, as the body would not be worth comparing.
    ASSERT_EQ(0, zyl_sts_append_assume_role_body(&body, auth_test::Cur(c.role), auth_test::Cur(c.session), c.duration));
    // The cursor only points into the body, so it is compared before the buffer is cleaned up.
    EXPECT_EQ(c.expected, Str(zyl_byte_cursor_from_buf(&body)));
    zyl_byte_buf_clean_up(&body);
  }
}

// A name from the profile is cut to 64 characters, shown by 100 going in and 64 coming out.
// Without one, the name is a fixed prefix plus the process id, which is why the expected text is
// built with getpid at run time.
TEST_F(CredentialsJsonTest, SessionNameFromProfile) {
  const std::string long_name(100, 'n');
  zyl_string* value = zyl_string_new_from_c_str(zyl_default_allocator(), long_name.c_str());
  zyl_string* name = zyl_sts_session_name_from_profile(zyl_default_allocator(), value);
  EXPECT_EQ(std::string(64, 'n'), std::string(zyl_string_c_str(name)));
  // The result is a separate string that the caller destroys, apart from the input value.
  zyl_string_destroy(name);
  zyl_string_destroy(value);
  name = zyl_sts_session_name_from_profile(zyl_default_allocator(), nullptr);
  EXPECT_EQ("zyl-common-runtime-profile-config-" + std::to_string(getpid()), std::string(zyl_string_c_str(name)));
  zyl_string_destroy(name);
}

// The expiration comes from the arguments, not the document: the time passed in is 1000 and the
// duration 900, so 1900 is expected even though the first document says 2000-01-01. The second row
// has no Expiration element and gives the same 1900. Element names match in any case, and a
// missing session token is a parser error.
TEST_F(CredentialsJsonTest, AssumeRoleResponse) {
  const std::string ok =
      "<?xml version=\"1.0\"?><AssumeRoleResponse xmlns=\"x\"><AssumeRoleResult><AssumedRoleUser><Arn>a</Arn>"
      "</AssumedRoleUser><Credentials><AccessKeyId>AK</AccessKeyId><SecretAccessKey>SK</SecretAccessKey>"
      "<SessionToken>TOK</SessionToken><Expiration>2000-01-01T00:00:00Z</Expiration></Credentials>"
      "</AssumeRoleResult></AssumeRoleResponse>";
  struct Case {
    std::string document;
    const char* expected;
  } cases[] = {
      {ok, "AK|SK|TOK|1900"},
      {"<assumeroleresponse><ASSUMEROLERESULT><credentials><accesskeyid>AK</accesskeyid><secretaccesskey>SK"
       "</secretaccesskey><sessiontoken>T</sessiontoken></credentials></ASSUMEROLERESULT></assumeroleresponse>",
       "AK|SK|T|1900"},
      {"<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>AK</AccessKeyId><SecretAccessKey>SK"
       "</SecretAccessKey></Credentials></AssumeRoleResult></AssumeRoleResponse>",
       "ERROR"},
      // Keys outside the Credentials element are not taken.
      {"<AssumeRoleResponse><AccessKeyId>AK</AccessKeyId><Other><SecretAccessKey>SK</SecretAccessKey>"
       "<SessionToken>T</SessionToken></Other></AssumeRoleResponse>",
       "ERROR"},
      {"not xml at all", "NULLCODE"},
      {"<AssumeRoleResponse><AssumeRoleResult>", "NULLCODE"},
  };
  for (const auto& c : cases) {
    // Starts each row from error 0, so the code read after the call belongs to this document.
    zyl_raise_error(ZYL_ERROR_SUCCESS);
    zyl_credentials* credentials =
        zyl_sts_credentials_from_assume_role_response(zyl_default_allocator(), auth_test::Cur(c.document), 1000, 900, nullptr);
    const int error = zyl_last_error();
    std::string got = Describe(credentials, error);
    // Text that is not complete XML must fail with some code other than the parser one, without
    // fixing which. A null result with no code at all would stay "NULL" and fail these rows.
    if (got == "CODE") got = "NULLCODE";
    EXPECT_EQ(c.expected, got) << c.document;
  }
}

// Sorts failures for the retry logic. The HTTP status decides when there is one: 403 and 500 come
// with the same error code, yet give a client and a server error. 429 and 408 are taken out of the
// 4xx range first, as throttling and transient. With status 0 the error code decides, so
// connection and TLS timeouts are transient and an unknown error counts as a server error.
TEST_F(CredentialsJsonTest, FailureClasses) {
  struct Case {
    int status;
    int error;
    zyl_retry_error_type expected;
  } cases[] = {
      {429, 0, ZYL_RETRY_ERROR_TYPE_THROTTLING},
      {408, 0, ZYL_RETRY_ERROR_TYPE_TRANSIENT},
      {0, ZYL_IO_SOCKET_CONNECTION_REFUSED, ZYL_RETRY_ERROR_TYPE_TRANSIENT},
      {0, ZYL_ERROR_HTTP_SERVER_CLOSED, ZYL_RETRY_ERROR_TYPE_TRANSIENT},
      {0, ZYL_IO_TLS_NEGOTIATION_TIMEOUT, ZYL_RETRY_ERROR_TYPE_TRANSIENT},
      {403, ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR},
      {400, 0, ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR},
      {499, 0, ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR},
      {500, ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, ZYL_RETRY_ERROR_TYPE_SERVER_ERROR},
      {0, ZYL_ERROR_UNKNOWN, ZYL_RETRY_ERROR_TYPE_SERVER_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, zyl_sts_classify_failure(c.status, c.error)) << c.status << " " << c.error;
  }
}

// Pins the order of choice: a relative path wins, then a full address, then the metadata service.
// The first container row shows that the relative path beats both a full address and the "true" in
// the disabled setting. An empty string counts as not set for the two addresses, but not for the
// disabled setting: there "" and "0" switch the metadata service off, and of the values tried only
// "false", in either case, leaves it on.
TEST_F(CredentialsJsonTest, DefaultChainNetworkSource) {
  struct Case {
    const char* relative;
    const char* full;
    const char* disabled;
    const char* expected;  // "none", "imds" or "container host path tls"
  } cases[] = {
      {nullptr, nullptr, nullptr, "imds"},
      {nullptr, nullptr, "FALSE", "imds"},
      {nullptr, nullptr, "false", "imds"},
      {nullptr, nullptr, "true", "none"},
      {nullptr, nullptr, "", "none"},
      {nullptr, nullptr, "0", "none"},
      {"/v2/creds?id=1", "https://example.com/x", "true", "container 169.254.42.2 /v2/creds?id=1 0"},
      {"", "https://example.com:8443/x?a=b", nullptr, "container example.com /x?a=b 1"},
      {nullptr, "HTTPS://Example.com/x", nullptr, "container Example.com /x 1"},
      {nullptr, "http://127.0.0.1:9000/creds", nullptr, "container 127.0.0.1 /creds 0"},
      {nullptr, "http://localhost/creds", nullptr, "container localhost /creds 0"},
      {nullptr, "http://169.254.42.2/creds", nullptr, "container 169.254.42.2 /creds 0"},
      // The token would travel in clear to an arbitrary host.
      {nullptr, "http://example.com/creds", nullptr, "none"},
      {nullptr, "http://127.0.0.1.example.com/creds", nullptr, "none"},
      {nullptr, "://", nullptr, "none"},
      {nullptr, "", "true", "none"},
  };
  // Keeps null as null, so the rows can tell a setting that is absent from one that is empty.
  auto str = [](const char* s) {
    return s == nullptr ? nullptr : zyl_string_new_from_c_str(zyl_default_allocator(), s);
  };
  for (const auto& c : cases) {
    zyl_string* relative = str(c.relative);
    zyl_string* full = str(c.full);
    zyl_string* disabled = str(c.disabled);
    zyl_chain_source_choice choice;
    ASSERT_EQ(0, zyl_chain_choose_network_source(zyl_default_allocator(), relative, full, disabled, &choice));
    // Host and path are read only for a container choice. The host is expected without its port,
    // so "example.com:8443" yields "example.com", and it keeps its letter case even though the
    // scheme is matched without regard to case.
    std::string got = choice.source == ZYL_CHAIN_SOURCE_NONE ? "none"
                      : choice.source == ZYL_CHAIN_SOURCE_IMDS
                          ? "imds"
                          : std::string("container ") + zyl_string_c_str(choice.host) + " " +
                                zyl_string_c_str(choice.path_and_query) + " " + (choice.use_tls ? "1" : "0");
    EXPECT_EQ(c.expected, got) << (c.full == nullptr ? "" : c.full);
    // Done for every row, "none" included, as the choice is a fresh local each time round.
    zyl_chain_source_choice_clean_up(&choice);
    zyl_string_destroy(relative);
    zyl_string_destroy(full);
    zyl_string_destroy(disabled);
  }
}

}  // namespace

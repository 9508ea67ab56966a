// Credentials, providers, HTTP messages, the signing configuration and the
// request signer of the object wrapper, over a running runtime handle.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QtlDouble.h"
#include "zyl/auth/auth.h"
#include "zyl/cal/ecc.h"
#include "zyl/cal/hash.h"
#include "zyl/common/encoding.h"
#include "zyl/common/error.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/auth/Credentials.h"
#include "zyl/crt/auth/Sigv4Signing.h"
#include "zyl/crt/http/HttpRequestResponse.h"
#include "zyl/crt/io/Stream.h"

using namespace Zyl::Crt;
using namespace Zyl::Crt::Auth;
using Zyl::Crt::Http::HttpRequest;
using Zyl::Crt::Http::HttpResponse;

namespace {

// The cursor only points at the text, so the text must outlive it; the literals used in these
// tests do.
ByteCursor Cur(const char* text) { return ByteCursorFromCString(text); }
std::string Str(const ByteCursor& cursor) {
  // An empty cursor may hold a null pointer, which std::string must not be given.
  return cursor.len == 0 ? std::string() : std::string(reinterpret_cast<const char*>(cursor.ptr), cursor.len);
}

// Gives each test a runtime of its own. The locals of a test body are destroyed before TearDown
// runs, so wrappers, providers and configurations are gone before the handle is deleted.
class AuthWrappersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_double::Reset();
    m_handle = new ApiHandle();
  }
  void TearDown() override {
    delete m_handle;
    // Deleting the handle leaves no global allocator, so the default one is put back for whatever
    // runs next.
    g_allocator = DefaultAllocator();
  }
  ApiHandle* m_handle = nullptr;
};

std::shared_ptr<Credentials> StaticCredentials(const char* id, const char* secret, const char* token) {
  // The expiry is the largest value the type can hold, so it plays no part in the tests.
  return std::make_shared<Credentials>(Cur(id), Cur(secret), Cur(token), UINT64_MAX);
}

TEST_F(AuthWrappersTest, CredentialsFromCursorsAndFromNothing) {
  Credentials made(Cur("AKID"), Cur("secret"), Cur(""), 1234);
  ASSERT_TRUE(made);
  EXPECT_EQ("AKID", Str(made.GetAccessKeyId()));
  EXPECT_EQ("secret", Str(made.GetSecretAccessKey()));
  // An empty token is accepted and reads back as length 0; only the id and the secret are
  // required, as the end of the test shows.
  EXPECT_EQ(0u, made.GetSessionToken().len);
  EXPECT_EQ(1234u, made.GetExpirationTimepointInSeconds());

  // A second wrapper shares the record and keeps it alive on its own.
  auto shared = std::make_unique<Credentials>(made.GetUnderlyingHandle());
  EXPECT_EQ(made.GetUnderlyingHandle(), shared->GetUnderlyingHandle());

  // A wrapper around null is legal: it tests false, and its getters return empty cursors and 0
  // instead of failing.
  Credentials none(nullptr);
  EXPECT_FALSE(none);
  for (const ByteCursor& cursor : {none.GetAccessKeyId(), none.GetSecretAccessKey(), none.GetSessionToken()}) {
    EXPECT_EQ(0u, cursor.len);
    EXPECT_EQ(nullptr, cursor.ptr);
  }
  EXPECT_EQ(0u, none.GetExpirationTimepointInSeconds());

  zyl_reset_error();
  // A missing secret or a missing id each makes the wrapper empty, even with a token present.
  Credentials noSecret(Cur("AKID"), Cur(""), Cur("token"), 0);
  EXPECT_FALSE(noSecret);
  Credentials noId(Cur(""), Cur("secret"), Cur("token"), 0);
  EXPECT_FALSE(noId);
}

TEST_F(AuthWrappersTest, StaticProviderAnswersBeforeGetCredentialsReturns) {
  CredentialsProviderStaticConfig config;
  config.AccessKeyId = Cur("AKID");
  config.SecretAccessKey = Cur("secret");
  config.SessionToken = Cur("token");
  auto provider = CredentialsProvider::CreateCredentialsProviderStatic(config);
  ASSERT_NE(nullptr, provider);
  EXPECT_TRUE(provider->IsValid());
  int calls = 0;
  std::shared_ptr<Credentials> got;
  // The callback runs inside this call, which is why it may capture locals by reference and why
  // `calls` can be checked right after.
  ASSERT_TRUE(provider->GetCredentials([&](std::shared_ptr<Credentials> credentials, int error) {
    ++calls;
    EXPECT_EQ(0, error);
    got = credentials;
  }));
  ASSERT_EQ(1, calls);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ("token", Str(got->GetSessionToken()));

  // The request keeps the provider alive: dropping it in the callback is safe.
  ASSERT_TRUE(provider->GetCredentials([&](std::shared_ptr<Credentials>, int) { provider.reset(); }));
  EXPECT_EQ(nullptr, provider);
}

TEST_F(AuthWrappersTest, ProviderNotOwnedBySharedPointerThrowsAndStartsNothing) {
  CredentialsProviderStaticConfig config;
  config.AccessKeyId = Cur("AKID");
  config.SecretAccessKey = Cur("secret");
  // Built from the C provider directly and not through a factory, so no shared pointer owns the
  // wrapper. The options are static because the lambda returns their address, which must stay
  // valid until the provider has been made.
  CredentialsProvider provider(zyl_credentials_provider_new_static(g_allocator, [&] {
    static zyl_credentials_provider_static_options options{};
    options.access_key_id = config.AccessKeyId;
    options.secret_access_key = config.SecretAccessKey;
    return &options;
  }()));
  ASSERT_TRUE(provider.IsValid());
  bool called = false;
  // GetCredentials needs a shared pointer to its own object to keep it alive during the request.
  // Without an owner that throws, before any callback is made.
  EXPECT_THROW(provider.GetCredentials([&](std::shared_ptr<Credentials>, int) { called = true; }), std::bad_weak_ptr);
  EXPECT_FALSE(called);

  CredentialsProvider empty(nullptr);
  EXPECT_FALSE(empty.IsValid());
  // An empty provider is turned down with false before ownership matters, so nothing is thrown
  // although no shared pointer owns this one either.
  EXPECT_FALSE(empty.GetCredentials([&](std::shared_ptr<Credentials>, int) { called = true; }));
  EXPECT_FALSE(called);
}

// Nests three providers, chain over cache over delegate, so one query passes through all of them
// and the handler's call count shows whether the cache answered.
TEST_F(AuthWrappersTest, DelegateChainAndCachedProviders) {
  int handlerCalls = 0;
  CredentialsProviderDelegateConfig delegateConfig;
  delegateConfig.Handler = [&] {
    ++handlerCalls;
    return StaticCredentials("DELEGATE", "s", "");
  };
  auto delegate = CredentialsProvider::CreateCredentialsProviderDelegate(delegateConfig);
  ASSERT_NE(nullptr, delegate);

  CredentialsProviderCachedConfig cachedConfig;
  cachedConfig.Provider = delegate;
  // One hour, so the second query, made moments later, falls well inside the lifetime of the
  // cached entry.
  cachedConfig.CachedCredentialTTL = std::chrono::milliseconds(3600000);
  auto cached = CredentialsProvider::CreateCredentialsProviderCached(cachedConfig);
  ASSERT_NE(nullptr, cached);

  // A list with the cached provider as its only element; a null entry is added to it further down.
  CredentialsProviderChainConfig chainConfig({Vector<std::shared_ptr<ICredentialsProvider>>(
      1, cached, StlAllocator<std::shared_ptr<ICredentialsProvider>>())});
  auto chain = CredentialsProvider::CreateCredentialsProviderChain(chainConfig);
  ASSERT_NE(nullptr, chain);
  for (int i = 0; i < 2; ++i) {
    std::string id;
    ASSERT_TRUE(chain->GetCredentials([&](std::shared_ptr<Credentials> credentials, int error) {
      EXPECT_EQ(0, error);
      id = Str(credentials->GetAccessKeyId());
    }));
    EXPECT_EQ("DELEGATE", id);
  }
  // The cache answered the second time.
  EXPECT_EQ(1, handlerCalls);

  // A handler returning nothing is an error, not empty success.
  delegateConfig.Handler = [] { return std::shared_ptr<Credentials>(); };
  auto broken = CredentialsProvider::CreateCredentialsProviderDelegate(delegateConfig);
  ASSERT_NE(nullptr, broken);
  // Both start with the values of a success, so the checks pass only if the callback has
  // overwritten them.
  int error = 0;
  bool valid = true;
  // True only means that the query was started; the handler's failure arrives through the
  // callback's error code.
  ASSERT_TRUE(broken->GetCredentials([&](std::shared_ptr<Credentials> credentials, int code) {
    error = code;
    valid = credentials && *credentials;
  }));
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_DELEGATE, error);
  EXPECT_FALSE(valid);

  // Refused configurations give empty providers.
  EXPECT_EQ(nullptr, CredentialsProvider::CreateCredentialsProviderChain(CredentialsProviderChainConfig()));
  // Clears the error left by earlier calls, so the code checked next must come from this one.
  zyl_reset_error();
  EXPECT_EQ(nullptr, CredentialsProvider::CreateCredentialsProviderCached(CredentialsProviderCachedConfig()));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, LastError());
  // The list now holds a good provider and a null one; a single null entry is enough to refuse the
  // whole chain.
  chainConfig.Providers.push_back(nullptr);
  zyl_reset_error();
  EXPECT_EQ(nullptr, CredentialsProvider::CreateCredentialsProviderChain(chainConfig));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, LastError());
  EXPECT_EQ(nullptr, CredentialsProvider::CreateCredentialsProviderDelegate(CredentialsProviderDelegateConfig()));
}

TEST_F(AuthWrappersTest, EnvironmentProviderReadsTheProcessEnvironment) {
  auto provider = CredentialsProvider::CreateCredentialsProviderEnvironment();
  ASSERT_NE(nullptr, provider);
  // Only validity is checked, since the credentials found would depend on the environment the test
  // runs in.
  EXPECT_TRUE(provider->IsValid());
}

// A stream without data whose validity is fixed at construction. It lets the test see whether
// SetBody attaches a stream to the message, with no reading involved.
class SharedStream : public Io::InputStream {
 public:
  explicit SharedStream(bool valid) : m_valid(valid) {}
  bool IsValid() const noexcept override { return m_valid; }

 protected:
  bool ReadImpl(ByteBuf&) noexcept override { return true; }
  Io::StreamStatus GetStatusImpl() const noexcept override { return Io::StreamStatus{true, true}; }
  int64_t GetLengthImpl() const noexcept override { return 0; }
  bool SeekImpl(int64_t, Io::StreamSeekBasis) noexcept override { return true; }

 private:
  bool m_valid;
};

TEST_F(AuthWrappersTest, MessagesHeadersFieldsAndBodies) {
  HttpRequest request;
  ASSERT_TRUE(request);
  // Unset fields come back as empty optionals, not as empty text.
  EXPECT_FALSE(request.GetMethod());
  EXPECT_FALSE(request.GetPath());
  ASSERT_TRUE(request.SetMethod(Cur("PUT")));
  ASSERT_TRUE(request.SetPath(Cur("/a?b=1")));
  EXPECT_EQ("PUT", Str(*request.GetMethod()));
  EXPECT_EQ("/a?b=1", Str(*request.GetPath()));

  ASSERT_TRUE(request.AddHeader({Cur("Host"), Cur("example"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE}));
  ASSERT_TRUE(request.AddHeader({Cur("X-A"), Cur("1"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE}));
  ASSERT_EQ(2u, request.GetHeaderCount());
  EXPECT_EQ("X-A", Str(request.GetHeader(1)->name));
  // An index equal to the count is one past the end and gives an empty optional.
  EXPECT_FALSE(request.GetHeader(request.GetHeaderCount()));
  // Removing the first header moves "X-A" from index 1 to index 0, where it is read again below.
  EXPECT_TRUE(request.EraseHeader(0));
  // An index out of range fails and leaves the count at 1.
  EXPECT_FALSE(request.EraseHeader(5));
  ASSERT_EQ(1u, request.GetHeaderCount());
  EXPECT_EQ("1", Str(request.GetHeader(0)->value));

  auto text = std::make_shared<std::istringstream>("body");
  ASSERT_TRUE(request.SetBody(std::static_pointer_cast<std::istream>(text)));
  ASSERT_NE(nullptr, request.GetBody());
  // The C message must point at the same stream that the wrapper holds, as that is the one the C
  // library reads.
  EXPECT_EQ(request.GetBody()->GetUnderlyingStream(), zyl_http_message_get_body_stream(request.GetUnderlyingMessage()));
  int64_t length = -1;
  // The length starts at -1, so a 4 here, the size of "body", must come from the stream.
  EXPECT_EQ(0, zyl_input_stream_get_length(zyl_http_message_get_body_stream(request.GetUnderlyingMessage()), &length));
  EXPECT_EQ(4, length);
  // A typed empty pointer, because a bare nullptr would fit both overloads of SetBody. It removes
  // the body from the wrapper and from the message.
  ASSERT_TRUE(request.SetBody(std::shared_ptr<std::istream>()));
  EXPECT_EQ(nullptr, request.GetBody());
  EXPECT_EQ(nullptr, zyl_http_message_get_body_stream(request.GetUnderlyingMessage()));

  auto invalid = std::make_shared<SharedStream>(false);
  ASSERT_TRUE(request.SetBody(std::static_pointer_cast<Io::InputStream>(invalid)));
  EXPECT_EQ(invalid, request.GetBody());
  // An invalid stream is accepted and kept by the wrapper, but the message is given no body.
  EXPECT_EQ(nullptr, zyl_http_message_get_body_stream(request.GetUnderlyingMessage()));
  auto valid = std::make_shared<SharedStream>(true);
  ASSERT_TRUE(request.SetBody(std::static_pointer_cast<Io::InputStream>(valid)));
  EXPECT_EQ(valid->GetUnderlyingStream(), zyl_http_message_get_body_stream(request.GetUnderlyingMessage()));

  // A second wrapper over the same message shares it.
  {
    // Destroyed at the end of the block; the message must survive that, as the first wrapper still
    // uses it.
    HttpRequest other(nullptr, request.GetUnderlyingMessage());
    EXPECT_EQ("PUT", Str(*other.GetMethod()));
  }
  EXPECT_EQ("PUT", Str(*request.GetMethod()));

  HttpResponse response;
  EXPECT_FALSE(response.GetResponseCode());
  ASSERT_TRUE(response.SetResponseCode(404));
  EXPECT_EQ(404, *response.GetResponseCode());
}

TEST_F(AuthWrappersTest, SigningConfigDefaultsAndSetters) {
  // Taken before the configuration is built, to bracket its default signing time from below.
  const uint64_t before = DateTime::Now().Millis();
  ZylSigningConfig config;
  EXPECT_EQ(SigningConfigType::Zyl, config.GetType());
  EXPECT_EQ(SigningAlgorithm::SigV4, config.GetSigningAlgorithm());
  EXPECT_EQ(SignatureType::HttpRequestViaHeaders, config.GetSignatureType());
  EXPECT_TRUE(config.GetUseDoubleUriEncode());
  EXPECT_TRUE(config.GetShouldNormalizeUriPath());
  EXPECT_FALSE(config.GetOmitSessionToken());
  EXPECT_EQ(SignedBodyHeaderType::None, config.GetSignedBodyHeader());
  EXPECT_EQ(0u, config.GetExpirationInSeconds());
  EXPECT_EQ(nullptr, config.GetShouldSignHeaderCallback());
  const uint64_t at = config.GetSigningTimepoint().Millis();
  // Compared in whole seconds, so a time cut to the second still passes: 5900 before and 5000
  // after both give 5.
  EXPECT_LE(before / 1000, at / 1000);
  EXPECT_LE(at, DateTime::Now().Millis());
  // Points at the configuration's own record, so the effect of each later setter can be read
  // through it.
  const zyl_signing_config_zyl* record = config.GetUnderlyingHandle();
  EXPECT_EQ(0u, record->region.len);

  // The flags are separate bits.
  config.SetUseDoubleUriEncode(false);
  EXPECT_FALSE(config.GetUseDoubleUriEncode());
  EXPECT_TRUE(config.GetShouldNormalizeUriPath());
  config.SetOmitSessionToken(true);
  EXPECT_TRUE(config.GetOmitSessionToken());
  // Setting the session-token flag must not bring back the encoding flag cleared above.
  EXPECT_FALSE(config.GetUseDoubleUriEncode());

  // The array has 10 bytes: 4 letters, a zero, 4 letters and the terminating zero. Taking one off
  // its size gives a string of 9 bytes with a zero in the middle.
  const char withNul[] = "east\0west";
  config.SetRegion(String(withNul, sizeof(withNul) - 1));
  EXPECT_EQ(9u, config.GetRegion().size());
  // The wrapper keeps all 9 bytes, but the record's cursor stops at the zero, after 4.
  EXPECT_EQ("east", Str(record->region));
  config.SetRegion(String());
  EXPECT_EQ(0u, record->region.len);
  config.SetService("svc");
  EXPECT_EQ("svc", Str(record->service));
  config.SetSignedBodyValue(String(withNul, sizeof(withNul) - 1));
  // Unlike the region, the signed body value keeps its full length in the record, embedded zero
  // included.
  EXPECT_EQ(9u, record->signed_body_value.len);
  config.SetSigningTimepoint(DateTime(static_cast<uint64_t>(1767323045123ULL)));
  // The final 123 shows that milliseconds survive, both in the wrapper and in the record.
  EXPECT_EQ(1767323045123ULL, config.GetSigningTimepoint().Millis());
  EXPECT_EQ(1767323045123ULL, zyl_date_time_as_millis(&record->date));

  auto credentials = StaticCredentials("AKID", "secret", "");
  config.SetCredentials(credentials);
  EXPECT_EQ(credentials->GetUnderlyingHandle(), record->credentials);
}

// Everything but the credentials is set, so the refusal can be put down to them. It is reported by
// the return value and the last error alone; a caller must not wait for the callback.
TEST_F(AuthWrappersTest, SignRequestWithoutCredentialsIsRefusedWithoutCallback) {
  ZylSigningConfig config;
  config.SetRegion("r");
  config.SetService("s");
  Sigv4HttpRequestSigner signer;
  EXPECT_TRUE(signer.IsValid());
  auto request = std::make_shared<HttpRequest>();
  request->SetMethod(Cur("GET"));
  request->SetPath(Cur("/"));
  bool called = false;
  zyl_reset_error();
  EXPECT_FALSE(signer.SignRequest(request, config, [&](const std::shared_ptr<HttpRequest>&, int) { called = true; }));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, LastError());
  EXPECT_FALSE(called);
}

std::string Hex(const uint8_t* bytes, size_t len) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    // High half first: 0xa7 gives 10, then 7, and so "a7".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::vector<uint8_t> Sha256(const std::string& text) {
  uint8_t digest[32];
  // Starts with length 0 over the whole array, so the hash is appended from the first byte and has
  // exactly 32 bytes of room.
  zyl_byte_buf out = zyl_byte_buf_from_empty_array(digest, sizeof(digest));
  zyl_byte_cursor in = zyl_byte_cursor_from_array(text.data(), text.size());
  EXPECT_EQ(0, zyl_sha256_compute(zyl_default_allocator(), &in, &out, 0));
  return std::vector<uint8_t>(digest, digest + 32);
}

// Returns the first header whose name matches exactly, case included, or an empty string if there
// is none.
std::string HeaderValue(const HttpRequest& request, const std::string& name) {
  for (size_t i = 0; i < request.GetHeaderCount(); ++i) {
    auto header = request.GetHeader(i);
    if (header && Str(header->name) == name) {
      return Str(header->value);
    }
  }
  return std::string();
}

std::string RunSigv4Script(const std::string& dir, const std::string& json) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the script reads it.
  std::ofstream(dir + "/in.json") << json;
  const std::string cmd = "python3 " PLENTH_PEERS_DIR "/cloud/sigv4.py < " + dir + "/in.json";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  char chunk[1024];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.append(chunk, n);
  // The exit status of the script is only known here; anything but 0 fails the test, though the
  // output is still returned.
  EXPECT_EQ(0, pclose(pipe));
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Turns each pair of digits into a byte, so "0aff" gives 10 and 255. A last digit without a
// partner is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// A P-256 public key as DER SubjectPublicKeyInfo.
std::vector<uint8_t> PublicKeyDer(zyl_ecc_key_pair* key) {
  zyl_byte_cursor x{}, y{};
  // The cursors point into the key pair, so it must stay alive until the coordinates have been
  // copied below.
  zyl_ecc_key_pair_get_public_key(key, &x, &y);
  std::vector<uint8_t> der = FromHex("3059301306072a8648ce3d020106082a8648ce3d03010703420004");
  for (const zyl_byte_cursor& c : {x, y}) {
    // Each coordinate has to fill 32 bytes, so a shorter one gets zeros in front: 31 bytes get
    // one.
    der.insert(der.end(), 32 - c.len, 0);
    der.insert(der.end(), c.ptr, c.ptr + c.len);
  }
  return der;
}

// ECDSA signatures can differ from run to run, so there is no fixed text to compare with. The test
// instead has a script build the canonical request, forms the string to sign from it, and lets
// openssl check the signature against the public key derived from the same credentials.
TEST_F(AuthWrappersTest, SigV4aSignatureVerifiesWithOpensslAgainstTheDerivedKey) {
  const char* tmp = getenv("TMPDIR");
  std::string dirPattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/crt_sigv4a_XXXXXX";
  // mkdtemp replaces the trailing X characters in place, so it needs a writable copy ending in a
  // zero.
  std::vector<char> pattern(dirPattern.begin(), dirPattern.end());
  pattern.push_back('\0');
  ASSERT_NE(nullptr, mkdtemp(pattern.data()));
  const std::string dir(pattern.data());

  const char kSecret[] = "v4a/secret+key";
  auto credentials = StaticCredentials("AKIDV4A", kSecret, "");
  ZylSigningConfig config;
  config.SetSigningAlgorithm(SigningAlgorithm::SigV4A);
  config.SetRegion("test-region-1");
  config.SetService("svc");
  config.SetSigningTimepoint(DateTime(static_cast<uint64_t>(1767323045000ULL)));
  config.SetCredentials(credentials);

  auto request = std::make_shared<HttpRequest>();
  request->SetMethod(Cur("GET"));
  request->SetPath(Cur("/a%20b?z=2&a=1"));
  request->AddHeader({Cur("host"), Cur("svc.example"), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE});
  // Kept to show that signing adds headers to this same request object.
  const size_t headersBefore = request->GetHeaderCount();

  Sigv4HttpRequestSigner signer;
  int calls = 0;
  int result = -1;
  ASSERT_TRUE(signer.SignRequest(request, config, [&](const std::shared_ptr<HttpRequest>& signedRequest, int error) {
    ++calls;
    result = error;
    EXPECT_EQ(request, signedRequest);
  }));
  ASSERT_EQ(1, calls);
  ASSERT_EQ(0, result);
  EXPECT_GT(request->GetHeaderCount(), headersBefore);

  const std::string date = HeaderValue(*request, "X-Vrz-Date");
  // Eight digits for the day, a "T", six for the time and a "Z" make 16. The first eight are used
  // again in the credential scope.
  ASSERT_EQ(16u, date.size()) << date;
  EXPECT_EQ("test-region-1", HeaderValue(*request, "X-Vrz-Region-Set"));
  const std::string authorization = HeaderValue(*request, "Authorization");
  // The scope names no region; with this algorithm the region travels in the region-set header
  // checked above.
  const std::string prefix = "ZYL4-ECDSA-P256-SHA256 Credential=AKIDV4A/" + date.substr(0, 8) + "/svc/zyl4_request, ";
  ASSERT_EQ(0u, authorization.find(prefix)) << authorization;
  const size_t signedAt = authorization.find("SignedHeaders=");
  const size_t signatureAt = authorization.find(", Signature=");
  ASSERT_NE(std::string::npos, signedAt);
  ASSERT_NE(std::string::npos, signatureAt);
  // "SignedHeaders=" has 14 characters and ", Signature=" has 12, so the offsets step over the
  // labels and leave just the values.
  const std::string signedHeaders = authorization.substr(signedAt + 14, signatureAt - signedAt - 14);
  std::string signature = authorization.substr(signatureAt + 12);
  // Drops everything from the first "*" on, as only the hex digits before it belong to the
  // signature. Without a "*" the text stays whole.
  signature = signature.substr(0, signature.find('*'));

  cJSON* headers = cJSON_CreateObject();
  // Runs after signing, so the Authorization header is in this list too; `signed_headers` tells
  // the script which ones were covered.
  for (size_t i = 0; i < request->GetHeaderCount(); ++i) {
    auto header = request->GetHeader(i);
    std::string name = Str(header->name);
    // The cast keeps tolower within its domain, as a negative char would be undefined behaviour.
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    cJSON_AddStringToObject(headers, name.c_str(), Str(header->value).c_str());
  }
  cJSON* desc = cJSON_CreateObject();
  cJSON_AddStringToObject(desc, "method", "GET");
  // The path and query of the request above are handed over as separate fields.
  cJSON_AddStringToObject(desc, "path", "/a%20b");
  cJSON_AddStringToObject(desc, "query", "z=2&a=1");
  // `desc` takes ownership of `headers`, so the one delete below frees both.
  cJSON_AddItemToObject(desc, "headers", headers);
  cJSON_AddStringToObject(desc, "signed_headers", signedHeaders.c_str());
  cJSON_AddStringToObject(desc, "payload_hash", Hex(Sha256("").data(), 32).c_str());
  cJSON_AddStringToObject(desc, "secret", kSecret);
  cJSON_AddStringToObject(desc, "date", date.c_str());
  cJSON_AddStringToObject(desc, "region", "test-region-1");
  cJSON_AddStringToObject(desc, "service", "svc");
  char* descText = cJSON_PrintUnformatted(desc);
  const std::string out = RunSigv4Script(dir, descText);
  // The printed text is a separate allocation made by cJSON and has to be released through it,
  // apart from the tree.
  cJSON_free(descText);
  cJSON_Delete(desc);
  cJSON* reply = cJSON_Parse(out.c_str());
  ASSERT_NE(nullptr, reply) << out;
  // Copied into a string before the reply, which owns the text, is deleted.
  const std::string canonical = cJSON_GetStringValue(cJSON_GetObjectItem(reply, "canonical_request"));
  cJSON_Delete(reply);
  const std::vector<uint8_t> canonicalHash = Sha256(canonical);
  // Four lines: algorithm, time, scope, and the hash of the canonical request in hex. The
  // signature covers the SHA-256 of this text.
  const std::string stringToSign = "ZYL4-ECDSA-P256-SHA256\n" + date + "\n" + date.substr(0, 8) +
                                   "/svc/zyl4_request\n" + Hex(canonicalHash.data(), 32);

  // Derived from the same credentials the signer was given, so its public half must match the
  // signature.
  zyl_ecc_key_pair* key =
      zyl_ecc_key_pair_new_ecdsa_p256_key_from_zyl_credentials(g_allocator, credentials->GetUnderlyingHandle());
  ASSERT_NE(nullptr, key);
  WriteFile(dir + "/pub.der", PublicKeyDer(key));
  // The encoded key is already in its file, so the pair is no longer needed.
  zyl_ecc_key_pair_release(key);
  WriteFile(dir + "/sig.der", FromHex(signature));
  WriteFile(dir + "/digest.bin", Sha256(stringToSign));
  // The hash of the same text with one more newline. It must fail, which proves that the check can
  // tell a wrong digest from the right one.
  WriteFile(dir + "/other.bin", Sha256(stringToSign + "\n"));
  // Ends with the directory so that each call below can append its own input file. pkeyutl works
  // on a digest, not on the message, which is why hashes were written out.
  const std::string verify =
      "openssl pkeyutl -verify -pubin -keyform DER -inkey " + dir + "/pub.der -sigfile " + dir + "/sig.der -in " + dir;
  EXPECT_EQ(0, system((verify + "/digest.bin > /dev/null 2>&1").c_str())) << stringToSign << "\n" << canonical;
  EXPECT_NE(0, system((verify + "/other.bin > /dev/null 2>&1").c_str()));
  EXPECT_EQ(0, system(("rm -rf " + dir).c_str()));
}

}  // namespace

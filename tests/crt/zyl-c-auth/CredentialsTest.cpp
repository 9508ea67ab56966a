// Credentials records, the constant-time helpers and the version-4a key
// derivation against the Python reference and openssl.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "AuthTestSupport.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/auth/signing.h"
#include "zyl/cal/ecc.h"
#include "zyl/common/encoding.h"
#include "zyl/common/error.h"

namespace {

using auth_test::Cur;
using auth_test::Str;

// Shares the default allocator among the tests; the wipe test at the end uses its own allocator
// instead, so it can watch blocks being released.
class CredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override { zyl_auth_library_init(nullptr); }
  zyl_allocator* alloc_ = zyl_default_allocator();
};

// Two digits are needed for each byte, and the extra one keeps the capacity above zero for empty
// input. The digits are copied into the string before the buffer goes away.
std::string Hex(zyl_byte_cursor bytes) {
  zyl_byte_buf out = {};
  zyl_byte_buf_init(&out, zyl_default_allocator(), 2 * bytes.len + 1);
  zyl_hex_encode_append_dynamic(&bytes, &out);
  std::string s(reinterpret_cast<char*>(out.buffer), out.len);
  zyl_byte_buf_clean_up(&out);
  return s;
}

// Left-pads a big-endian value to 32 bytes of hex.
std::string Hex32(zyl_byte_cursor bytes) {
  // Leading zero bytes may be missing from a key value: 31 bytes give 62 digits, and two zeros are
  // put in front. The input must be at most 32 bytes, because 64 - h.size() is unsigned and would
  // wrap to a huge count.
  std::string h = Hex(bytes);
  return std::string(64 - h.size(), '0') + h;
}

// Also pins the reference counting: each acquire needs a matching release, and releasing null is
// accepted.
TEST_F(CredentialsTest, CreationCopiesFieldsAndRefusesEmptyKeyOrSecret) {
  std::string akid = "AKIDEXAMPLE";
  std::string secret = "wJalrXUtnFEMI";
  zyl_credentials* c = zyl_credentials_new(alloc_, Cur(akid), Cur(secret), Cur(""), 1234);
  ASSERT_NE(nullptr, c);
  // Overwrites the caller's strings in place. If the credentials only pointed at them, the checks
  // below would read a row of x.
  akid.assign(akid.size(), 'x');
  secret.assign(secret.size(), 'x');
  EXPECT_EQ("AKIDEXAMPLE", Str(zyl_credentials_get_access_key_id(c)));
  EXPECT_EQ("wJalrXUtnFEMI", Str(zyl_credentials_get_secret_access_key(c)));
  EXPECT_EQ(0u, zyl_credentials_get_session_token(c).len);
  EXPECT_EQ(1234u, zyl_credentials_get_expiration_timepoint_seconds(c));
  EXPECT_EQ(nullptr, zyl_credentials_get_ecc_key_pair(c));
  // Acquire returns the same pointer and adds a second reference, which is why two releases
  // follow.
  EXPECT_EQ(c, zyl_credentials_acquire(c));
  zyl_credentials_release(c);
  zyl_credentials_release(c);
  zyl_credentials_release(nullptr);

  struct Case {
    const char* akid;
    const char* secret;
  } refused[] = {{"", "s"}, {"a", ""}, {"", ""}};
  for (const Case& k : refused) {
    zyl_reset_error();
    EXPECT_EQ(nullptr, zyl_credentials_new(alloc_, Cur(k.akid), Cur(k.secret), Cur("t"), 0)) << k.akid;
    EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  }
  zyl_reset_error();
  // A missing key pair gives null without raising an error, unlike an empty id or secret above, so
  // callers cannot rely on the last error here.
  EXPECT_EQ(nullptr, zyl_credentials_new_ecc(alloc_, Cur("a"), nullptr, Cur(""), 0));
  EXPECT_EQ(0, zyl_last_error());
}

// Values are big-endian, so the first differing byte decides: 01 00 is greater than 00 ff. Bytes
// compare as unsigned, or ff 00 against 80 ff could come out wrong.
TEST_F(CredentialsTest, ConstantTimeCompareAndIncrementTables) {
  struct CompareCase {
    std::vector<uint8_t> lhs, rhs;
    int expected;
  } compares[] = {
      {{0x00, 0x01}, {0x00, 0x02}, -1}, {{0x00, 0x02}, {0x00, 0x01}, 1},  {{0x12, 0x34}, {0x12, 0x34}, 0},
      {{0x01, 0x00}, {0x00, 0xff}, 1},  {{0x00, 0xff}, {0x01, 0x00}, -1}, {{0xff, 0x00}, {0x80, 0xff}, 1},
      {{}, {}, 0},
  };
  for (const CompareCase& k : compares) {
    zyl_byte_buf l = zyl_byte_buf_from_array(k.lhs.data(), k.lhs.size());
    zyl_byte_buf r = zyl_byte_buf_from_array(k.rhs.data(), k.rhs.size());
    // 42 is none of the possible results, so a call that succeeds without writing the result is
    // caught.
    int result = 42;
    ASSERT_EQ(0, zyl_be_bytes_compare_constant_time(&l, &r, &result));
    EXPECT_EQ(k.expected, result);
  }
  // Both arrays hold the number 1, but their lengths differ. The compare refuses them instead of
  // treating the shorter one as padded.
  uint8_t two[2] = {0, 1};
  uint8_t three[3] = {0, 0, 1};
  zyl_byte_buf a = zyl_byte_buf_from_array(two, 2);
  zyl_byte_buf b = zyl_byte_buf_from_array(three, 3);
  int result = 0;
  EXPECT_EQ(-1, zyl_be_bytes_compare_constant_time(&a, &b, &result));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());

  struct AddCase {
    std::vector<uint8_t> in, out;
  } adds[] = {{{0x00, 0xff}, {0x01, 0x00}}, {{0xff, 0xff}, {0x00, 0x00}}, {{0x12, 0x34}, {0x12, 0x35}},
              {{0x00, 0xff, 0xff}, {0x01, 0x00, 0x00}}};
  // The increment works in place on k.in, so the loop needs a non-const reference. A carry runs
  // leftwards, 00 ff to 01 00, and past the top byte it is dropped: ff ff becomes 00 00 and the
  // length stays the same.
  for (AddCase& k : adds) {
    zyl_byte_buf buf = zyl_byte_buf_from_array(k.in.data(), k.in.size());
    zyl_be_bytes_add_one_constant_time(&buf);
    EXPECT_EQ(k.out, k.in);
  }
}

// The cases include a non-ASCII id and a secret with a space and a tab, so the derivation has to
// work on the raw bytes.
TEST_F(CredentialsTest, DerivedKeyMatchesReferenceScalarAndOpensslPublicPoint) {
  struct Case {
    const char* akid;
    const char* secret;
  } cases[] = {{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"}, {"A", "s"}, {"akid-\xc3\xa9", "x y\tz"}};
  for (const Case& k : cases) {
    zyl_credentials* c = zyl_credentials_new(alloc_, Cur(k.akid), Cur(k.secret), Cur("tok"), 99);
    ASSERT_NE(nullptr, c);
    cJSON* request = cJSON_CreateObject();
    cJSON_AddBoolToObject(request, "derive", true);
    cJSON_AddStringToObject(request, "access_key_id", k.akid);
    cJSON_AddStringToObject(request, "secret", k.secret);
    // The reference works out the scalar and the public point from the same id and secret,
    // independently of the library under test.
    cJSON* expected = auth_test::RunReference(request);
    cJSON_Delete(request);
    ASSERT_NE(nullptr, expected);
    zyl_ecc_key_pair* key = zyl_ecc_key_pair_new_ecdsa_p256_key_from_zyl_credentials(alloc_, c);
    ASSERT_NE(nullptr, key);
    // The cursors are filled from the key pair and compared again further down, so key is released
    // only at the end of the loop.
    zyl_byte_cursor d = {}, x = {}, y = {};
    zyl_ecc_key_pair_get_private_key(key, &d);
    zyl_ecc_key_pair_get_public_key(key, &x, &y);
    EXPECT_EQ(auth_test::JsonString(expected, "d"), Hex32(d)) << k.akid;
    EXPECT_EQ(auth_test::JsonString(expected, "x"), Hex32(x)) << k.akid;
    EXPECT_EQ(auth_test::JsonString(expected, "y"), Hex32(y)) << k.akid;

    // Deterministic, and the ECC credentials keep id, token and expiry but no secret.
    zyl_credentials* ecc = zyl_credentials_new_ecc_from_zyl_credentials(alloc_, c);
    ASSERT_NE(nullptr, ecc);
    zyl_byte_cursor d2 = {};
    zyl_ecc_key_pair_get_private_key(zyl_credentials_get_ecc_key_pair(ecc), &d2);
    EXPECT_EQ(Hex32(d), Hex32(d2));
    EXPECT_EQ(k.akid, Str(zyl_credentials_get_access_key_id(ecc)));
    EXPECT_EQ("tok", Str(zyl_credentials_get_session_token(ecc)));
    EXPECT_EQ(99u, zyl_credentials_get_expiration_timepoint_seconds(ecc));
    EXPECT_EQ(0u, zyl_credentials_get_secret_access_key(ecc).len);
    // The credentials hold their own reference: the key outlives this release.
    zyl_ecc_key_pair* held = zyl_credentials_get_ecc_key_pair(ecc);
    // The getter adds no reference: the count is 1, held by the credentials alone, so held must
    // not be released here. It is a separate pair from key, derived a second time.
    EXPECT_EQ(1u, zyl_atomic_load_int(&held->ref_count));
    zyl_credentials_release(ecc);
    zyl_ecc_key_pair_release(key);
    zyl_credentials_release(c);
    cJSON_Delete(expected);
  }
  zyl_reset_error();
  EXPECT_EQ(nullptr, zyl_ecc_key_pair_new_ecdsa_p256_key_from_zyl_credentials(alloc_, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
}

}  // namespace

namespace {

// Looks into every block when it is released for a secret left in the clear.
struct ScanningAllocator {
  // Must stay the first member: the hooks receive a pointer to it and cast that back to the whole
  // struct.
  zyl_allocator base;
  std::string needle;
  // Address and requested size of each live block, needed because the release hook is given only
  // the pointer.
  std::vector<std::pair<void*, size_t>> blocks;
  int hits = 0;

  explicit ScanningAllocator(std::string secret)
      : base{Acquire, Release, nullptr, nullptr, nullptr}, needle(std::move(secret)) {}

  // Records the block so that Release later knows how many bytes to scan.
  static void* Acquire(zyl_allocator* a, size_t size) {
    auto* self = reinterpret_cast<ScanningAllocator*>(a);
    void* block = malloc(size);
    self->blocks.emplace_back(block, size);
    return block;
  }

  static void Release(zyl_allocator* a, void* ptr) {
    auto* self = reinterpret_cast<ScanningAllocator*>(a);
    for (size_t i = 0; i < self->blocks.size(); ++i) {
      if (self->blocks[i].first == ptr) {
        // Built with an explicit length, so zero bytes in the block do not cut the search short.
        // It has to happen before free, after which the bytes may no longer be read.
        std::string contents(static_cast<char*>(ptr), self->blocks[i].second);
        if (contents.find(self->needle) != std::string::npos) {
          ++self->hits;
        }
        // The entry must go, because malloc may hand out the same address again with another size
        // and a stale entry would be found first.
        self->blocks.erase(self->blocks.begin() + static_cast<long>(i));
        break;
      }
    }
    free(ptr);
  }
};

// The signatures do not matter to the wipe test, only the memory used to make them.
void Ignore(zyl_signing_result*, int, void*) {}

// Runs the secret through creation, key derivation, signing and the environment provider, all on
// the scanning allocator, and expects no released block to still contain it.
TEST_F(CredentialsTest, SecretsAreWipedBeforeTheirBlocksAreReleased) {
  const std::string secret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
  ScanningAllocator scanning(secret);
  zyl_credentials* c = zyl_credentials_new(&scanning.base, Cur("AKID"), Cur(secret), Cur("TOKEN"), 0);
  ASSERT_NE(nullptr, c);

  // Derivation and both signing algorithms through the scanning allocator.
  zyl_ecc_key_pair* key = zyl_ecc_key_pair_new_ecdsa_p256_key_from_zyl_credentials(&scanning.base, c);
  ASSERT_NE(nullptr, key);
  zyl_ecc_key_pair_release(key);
  zyl_signable* signable = zyl_signable_new_canonical_request(&scanning.base, Cur("GET\n/\n\nhost:h\n\nhost\nx"));
  // The two algorithms handle the secret in different ways, so each gets its own pass over the
  // same signable and credentials.
  for (zyl_signing_algorithm algorithm : {ZYL_SIGNING_ALGORITHM_V4, ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC}) {
    zyl_signing_config_zyl config = {};
    config.config_type = ZYL_SIGNING_CONFIG_ZYL;
    config.algorithm = algorithm;
    config.signature_type = ZYL_ST_CANONICAL_REQUEST_HEADERS;
    config.region = Cur("r");
    config.service = Cur("s");
    config.credentials = c;
    ASSERT_EQ(0, zyl_sign_request_zyl(&scanning.base, signable, &config, Ignore, nullptr));
  }
  zyl_signable_destroy(signable);
  // The main copy of the secret is scanned only when this last reference goes.
  zyl_credentials_release(c);

  // The environment provider's copies of the variables.
  setenv("ZYL_ACCESS_KEY_ID", "AKID", 1);
  setenv("ZYL_SECRET_ACCESS_KEY", secret.c_str(), 1);
  zyl_credentials_provider_environment_options options = {};
  zyl_credentials_provider* provider = zyl_credentials_provider_new_environment(&scanning.base, &options);
  bool got = false;
  // The flag is checked right after the call, so the test relies on the callback having run before
  // it returns.
  zyl_credentials_provider_get_credentials(
      provider, [](zyl_credentials* creds, int, void* ud) { *static_cast<bool*>(ud) = creds != nullptr; }, &got);
  EXPECT_TRUE(got);
  zyl_credentials_provider_release(provider);
  // The environment belongs to the whole process; left set, the variables could change what later
  // tests see.
  unsetenv("ZYL_ACCESS_KEY_ID");
  unsetenv("ZYL_SECRET_ACCESS_KEY");

  // Blocks are scanned only on release, so zero hits alone would not cover a leaked block. The
  // empty list shows that every block was released and therefore scanned.
  EXPECT_EQ(0, scanning.hits);
  EXPECT_TRUE(scanning.blocks.empty());
}

}  // namespace

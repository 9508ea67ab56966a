// Elliptic-curve keys against the openssl tools: keys they make load with
// their coordinates, signatures cross-verify both ways; the edge cases.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "PeerTools.h"
#include "TestEnv.h"
#include "zyl/cal/cal.h"
#include "zyl/cal/der.h"
#include "zyl/cal/ecc.h"
#include "zyl/cal/hash.h"

namespace {

using crt_peer::FromHex;
using crt_peer::ToHex;

// Loads elliptic-curve keys from DER, coordinates, private scalars and the random generator, and
// checks that the forms agree with each other and with the openssl command line. The helpers run
// openssl in a temporary directory and turn its text output into hex for comparison. Cursors are
// views, so the strings and keys behind them stay alive while they are in use, and keys are
// reference counted and released by hand. Later tests cover length and range errors, short
// coordinates, key parts in raw DER, curve identifiers and keys without operations.
class CalEcc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zyl_cal_library_init(zyl_default_allocator()); }
  static void TearDownTestSuite() { zyl_cal_library_clean_up(); }
};

std::string S(const zyl_byte_cursor& c) { return ToHex(c.ptr, c.len); }
// Only a view of the string is returned, so the argument must be a named string that outlives the
// cursor.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }

// A file that cannot be opened gives an empty string, which shows up as a failure in the caller's
// later checks.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

// Error output is merged into the result so that it appears in the failure message. A non-zero
// exit marks the test as failed but does not stop it.
std::string Sh(const std::string& cmd) {
  std::string out;
  EXPECT_EQ(0, plenth_test::RunCommand(cmd + " 2>&1", &out)) << cmd << "\n" << out;
  return out;
}

// The hex block after "label:" in `openssl ec -text` output.
std::string TextBlock(const std::string& text, const std::string& label) {
  // A missing label gives an empty string, which the caller's size check on the public key
  // catches.
  size_t at = text.find(label + ":");
  std::string hex;
  if (at == std::string::npos) return hex;
  std::istringstream lines(text.substr(at + label.size() + 1));
  std::string line;
  // Drops the rest of the label's own line; the hex starts on the next one.
  std::getline(lines, line);
  // The block ends at the first line that is not indented, which is the next label. Colons between
  // bytes are skipped, so "    04:ab" gives "04ab".
  while (std::getline(lines, line) && !line.empty() && line[0] == ' ') {
    for (char c : line) {
      if (isxdigit(static_cast<unsigned char>(c))) hex += c;
    }
  }
  return hex;
}

// Removes whole leading zero bytes but keeps the last one: 0011 becomes 11 and 0000 becomes 00.
// Numbers can then be compared when their encodings are padded differently.
std::string StripZeros(std::string hex) {
  while (hex.size() > 2 && hex.compare(0, 2, "00") == 0) hex.erase(0, 2);
  return hex;
}

// Both sizes are in bytes, so hex offsets into openssl's text use twice the coordinate. The
// coordinate also serves as the digest length.
struct CurveCase {
  const char* openssl_name;
  zyl_ecc_curve_name curve;
  size_t coordinate;
  size_t signature_length;
};

// The signature length is the largest DER form. For P-256 each integer takes up to 33 content
// bytes and 2 of header, so 2 * 35 + 2 = 72; for P-384 it is 2 * 51 + 2 = 104.
const CurveCase kCurves[] = {{"prime256v1", ZYL_CAL_ECDSA_P256, 32, 72}, {"secp384r1", ZYL_CAL_ECDSA_P384, 48, 104}};

TEST_F(CalEcc, OpensslKeysLoadAndSignaturesCrossVerify) {
  // The fixed seed repeats the digests and the changed positions from run to run, while openssl
  // makes new keys each time.
  std::mt19937 rng(8);
  for (const CurveCase& k : kCurves) {
    std::string dir = plenth_test::MakeTempDir("ecc");
    Sh("openssl ecparam -name " + std::string(k.openssl_name) + " -genkey -noout -out " + dir + "/k.pem");
    Sh("openssl ec -in " + dir + "/k.pem -outform DER -out " + dir + "/k.der");
    Sh("openssl ec -in " + dir + "/k.pem -pubout -out " + dir + "/pub.pem");
    Sh("openssl ec -in " + dir + "/k.pem -pubout -outform DER -out " + dir + "/pub.der");
    std::string text = Sh("openssl ec -in " + dir + "/k.pem -text -noout");
    std::string priv = TextBlock(text, "priv");
    std::string pub = TextBlock(text, "pub");
    // The public point is one form byte followed by x and y, with two hex digits to a byte: 2 + 4
    // * 32 = 130 digits for P-256. The substr calls below depend on this size.
    ASSERT_EQ(2 + 4 * k.coordinate, pub.size()) << text;

    std::string der = ReadFile(dir + "/k.der");
    zyl_byte_cursor der_cursor = Cur(der);
    zyl_ecc_key_pair* key = zyl_ecc_key_pair_new_from_asn1(zyl_default_allocator(), &der_cursor);
    ASSERT_NE(nullptr, key) << k.openssl_name;
    EXPECT_EQ(k.curve, key->curve_name);
    zyl_byte_cursor x, y, d;
    zyl_ecc_key_pair_get_public_key(key, &x, &y);
    zyl_ecc_key_pair_get_private_key(key, &d);
    // The first two digits are the form byte. For P-256, x is digits 2 to 65 and y starts at 66.
    EXPECT_EQ(pub.substr(2, 2 * k.coordinate), S(x));
    EXPECT_EQ(pub.substr(2 + 2 * k.coordinate), S(y));
    // Only the numeric value is compared here, because the two sides may carry different leading
    // zeros.
    EXPECT_EQ(StripZeros(priv), StripZeros(S(d)));
    EXPECT_EQ(k.signature_length, zyl_ecc_key_pair_signature_length(key));

    // Signed here, verified by openssl.
    std::string digest = crt_peer::RandomInputs({k.coordinate}, rng())[0];
    WriteFile(dir + "/digest.bin", digest);
    std::vector<uint8_t> sig_storage(k.signature_length);
    zyl_byte_buf sig = zyl_byte_buf_from_empty_array(sig_storage.data(), sig_storage.size());
    zyl_byte_cursor digest_cursor = Cur(digest);
    ASSERT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_sign_message(key, &digest_cursor, &sig));
    // DER signatures vary in length, so only the sig.len bytes written are saved, not the whole
    // buffer.
    WriteFile(dir + "/sig.der", std::string(reinterpret_cast<char*>(sig.buffer), sig.len));
    // Without a digest option pkeyutl takes its input as the finished digest, which matches what
    // sign_message is given.
    std::string verdict = Sh("openssl pkeyutl -verify -pubin -inkey " + dir + "/pub.pem -in " + dir +
                             "/digest.bin -sigfile " + dir + "/sig.der");
    EXPECT_NE(std::string::npos, verdict.find("Signature Verified Successfully")) << verdict;

    // Signed by openssl, verified here with the public key from its DER, from
    // binary and from hex coordinates.
    Sh("openssl pkeyutl -sign -inkey " + dir + "/k.pem -in " + dir + "/digest.bin -out " + dir + "/osig.der");
    std::string osig = ReadFile(dir + "/osig.der");
    zyl_byte_cursor osig_cursor = Cur(osig);
    std::string pub_der = ReadFile(dir + "/pub.der");
    zyl_byte_cursor pub_der_cursor = Cur(pub_der);
    zyl_ecc_key_pair* from_der = zyl_ecc_key_pair_new_from_asn1(zyl_default_allocator(), &pub_der_cursor);
    // x and y point into the loaded key, so that key has to stay alive until the end of the loop
    // body.
    zyl_ecc_key_pair* from_xy = zyl_ecc_key_pair_new_from_public_key(zyl_default_allocator(), k.curve, &x, &y);
    zyl_ecc_key_pair* from_hex = zyl_ecc_key_new_from_hex_coordinates(
        zyl_default_allocator(), k.curve, zyl_byte_cursor_from_c_str(pub.substr(2, 2 * k.coordinate).c_str()),
        zyl_byte_cursor_from_c_str(pub.substr(2 + 2 * k.coordinate).c_str()));
    // The signing key and the three public-only keys must give the same verdicts on both
    // signatures.
    for (zyl_ecc_key_pair* verifier : {key, from_der, from_xy, from_hex}) {
      ASSERT_NE(nullptr, verifier);
      EXPECT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_verify_signature(verifier, &digest_cursor, &osig_cursor));
      zyl_byte_cursor mine = zyl_byte_cursor_from_buf(&sig);
      EXPECT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_verify_signature(verifier, &digest_cursor, &mine));
      std::string changed = digest;
      // Flipping one bit ensures the digest really differs, which assigning a random byte would
      // not.
      changed[rng() % changed.size()] ^= 0x01;
      zyl_byte_cursor changed_cursor = Cur(changed);
      EXPECT_EQ(ZYL_OP_ERR, zyl_ecc_key_pair_verify_signature(verifier, &changed_cursor, &osig_cursor));
      EXPECT_EQ(ZYL_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, zyl_last_error());
    }
    // A public key cannot sign.
    uint8_t spare[128] = {0};
    zyl_byte_buf spare_buf = zyl_byte_buf_from_empty_array(spare, sizeof(spare));
    EXPECT_EQ(ZYL_OP_ERR, zyl_ecc_key_pair_sign_message(from_xy, &digest_cursor, &spare_buf));
    // A failed signing must leave the output buffer empty.
    EXPECT_EQ(0u, spare_buf.len);
    zyl_ecc_key_pair_release(from_der);
    zyl_ecc_key_pair_release(from_xy);
    zyl_ecc_key_pair_release(from_hex);

    // The private scalar alone derives the same public key, once.
    zyl_ecc_key_pair* from_d = zyl_ecc_key_pair_new_from_private_key(zyl_default_allocator(), k.curve, &d);
    ASSERT_NE(nullptr, from_d);
    zyl_byte_cursor dx, dy;
    zyl_ecc_key_pair_get_public_key(from_d, &dx, &dy);
    // A key made from a scalar has empty coordinates until derive_public_key is called.
    EXPECT_EQ(0u, dx.len);
    EXPECT_EQ(0u, dy.len);
    ASSERT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_derive_public_key(from_d));
    zyl_ecc_key_pair_get_public_key(from_d, &dx, &dy);
    // Derived coordinates come without leading zeros while the loaded ones may have them, so only
    // the expected side is stripped.
    EXPECT_EQ(StripZeros(S(x)), S(dx));
    EXPECT_EQ(StripZeros(S(y)), S(dy));
    const uint8_t* before = dx.ptr;
    ASSERT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_derive_public_key(from_d));
    zyl_ecc_key_pair_get_public_key(from_d, &dx, &dy);
    // An unchanged pointer shows that a second derive keeps the existing coordinates, so cursors
    // taken earlier stay valid.
    EXPECT_EQ(before, dx.ptr);
    // The buffer still holds the first signature; resetting the length makes its full capacity
    // available again.
    sig.len = 0;
    ASSERT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_sign_message(from_d, &digest_cursor, &sig));
    zyl_byte_cursor from_d_sig = zyl_byte_cursor_from_buf(&sig);
    EXPECT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_verify_signature(key, &digest_cursor, &from_d_sig));
    zyl_ecc_key_pair_release(from_d);

    // The extra reference means the first release must leave the key alive and the second one
    // frees it.
    zyl_ecc_key_pair_acquire(key);
    zyl_ecc_key_pair_release(key);
    zyl_ecc_key_pair_release(key);
  }
}

TEST_F(CalEcc, PrivateKeyLengthAndRange) {
  // One byte too short and one too long for P-256, which takes exactly 32.
  for (size_t len : {31u, 33u}) {
    std::string d(len, '\x11');
    zyl_byte_cursor c = Cur(d);
    EXPECT_EQ(nullptr, zyl_ecc_key_pair_new_from_private_key(zyl_default_allocator(), ZYL_CAL_ECDSA_P256, &c));
    EXPECT_EQ(ZYL_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM, zyl_last_error());
  }
  std::string ok(32, '\x11');
  zyl_byte_cursor c = Cur(ok);
  zyl_ecc_key_pair* key = zyl_ecc_key_pair_new_from_private_key(zyl_default_allocator(), ZYL_CAL_ECDSA_P256, &c);
  ASSERT_NE(nullptr, key);
  zyl_ecc_key_pair_release(key);
  // Zero and the group order itself are no private keys.
  for (const std::string& d : {std::string(32, '\0'),
                               FromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551")}) {
    zyl_byte_cursor dc = Cur(d);
    EXPECT_EQ(nullptr, zyl_ecc_key_pair_new_from_private_key(zyl_default_allocator(), ZYL_CAL_ECDSA_P256, &dc));
    // These scalars have the right length, so the error is about their value and differs from the
    // length error above.
    EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  }
  // A point off the curve raises no error of its own and leaves libcrypto's
  // queue empty; coordinates that are not hex are a hex error.
  std::string x(32, '\x01');
  std::string y(32, '\x02');
  zyl_byte_cursor xc = Cur(x);
  zyl_byte_cursor yc = Cur(y);
  // An unrelated error is planted first. Finding it still in place after the failed call proves
  // that the call raised none of its own.
  zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  EXPECT_EQ(nullptr, zyl_ecc_key_pair_new_from_public_key(zyl_default_allocator(), ZYL_CAL_ECDSA_P256, &xc, &yc));
  EXPECT_EQ(ZYL_ERROR_SHORT_BUFFER, zyl_last_error());
  EXPECT_EQ(0UL, ERR_peek_error());
  EXPECT_EQ(nullptr, zyl_ecc_key_new_from_hex_coordinates(zyl_default_allocator(), ZYL_CAL_ECDSA_P256,
                                                          zyl_byte_cursor_from_c_str("zz"),
                                                          zyl_byte_cursor_from_c_str("00")));
  EXPECT_EQ(ZYL_ERROR_INVALID_HEX_STR, zyl_last_error());
  // Deriving needs the scalar.
  zyl_ecc_key_pair* random = zyl_ecc_key_pair_new_generate_random(zyl_default_allocator(), ZYL_CAL_ECDSA_P256);
  ASSERT_NE(nullptr, random);
  zyl_byte_cursor rx, ry;
  zyl_ecc_key_pair_get_public_key(random, &rx, &ry);
  zyl_ecc_key_pair* public_only =
      zyl_ecc_key_pair_new_from_public_key(zyl_default_allocator(), ZYL_CAL_ECDSA_P256, &rx, &ry);
  ASSERT_NE(nullptr, public_only);
  EXPECT_EQ(ZYL_OP_ERR, zyl_ecc_key_pair_derive_public_key(public_only));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  zyl_ecc_key_pair_release(public_only);
  zyl_ecc_key_pair_release(random);
}

// Generated keys drop leading zero bytes. About one x in 256 starts with a zero byte, so 4000
// tries miss a 31-byte x with a chance well under one in a million.
TEST_F(CalEcc, RandomKeyCoordinatesAreMinimal) {
  bool short_x_seen = false;
  for (int i = 0; i < 4000 && !short_x_seen; ++i) {
    zyl_ecc_key_pair* key = zyl_ecc_key_pair_new_generate_random(zyl_default_allocator(), ZYL_CAL_ECDSA_P256);
    ASSERT_NE(nullptr, key);
    zyl_byte_cursor x, y, d;
    zyl_ecc_key_pair_get_public_key(key, &x, &y);
    zyl_ecc_key_pair_get_private_key(key, &d);
    // An empty x would make the read of its first byte below invalid, so the test stops here in
    // that case.
    ASSERT_GT(x.len, 0u);
    EXPECT_NE(0, x.ptr[0]);
    EXPECT_NE(0, d.ptr[0]);
    // A short coordinate must still work from end to end: the key signs, and a verifier built from
    // the 31-byte x accepts the signature.
    if (x.len == 31) {
      short_x_seen = true;
      std::string digest(32, '\x5a');
      zyl_byte_cursor dc = Cur(digest);
      uint8_t storage[72] = {0};
      zyl_byte_buf sig = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
      ASSERT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_sign_message(key, &dc, &sig));
      zyl_ecc_key_pair* verifier =
          zyl_ecc_key_pair_new_from_public_key(zyl_default_allocator(), ZYL_CAL_ECDSA_P256, &x, &y);
      ASSERT_NE(nullptr, verifier);
      zyl_byte_cursor sc = zyl_byte_cursor_from_buf(&sig);
      EXPECT_EQ(ZYL_OP_SUCCESS, zyl_ecc_key_pair_verify_signature(verifier, &dc, &sc));
      zyl_ecc_key_pair_release(verifier);
    }
    zyl_ecc_key_pair_release(key);
  }
  // Without this check the short case could go untested unnoticed.
  EXPECT_TRUE(short_x_seen);
}

TEST_F(CalEcc, KeyPartsFromDerData) {
  // The repeated bytes are filler. This step sorts the parts by type and size, and it succeeds
  // without a matching key pair.
  std::string d(48, '\x0d');
  std::string point = std::string(1, '\x04') + std::string(48, '\x0a') + std::string(48, '\x0b');
  std::string body = FromHex("06052b81040022") + FromHex("0430") + d + FromHex("036200") + point;
  // The body is 7 bytes of identifier, 50 of private part and 100 of public part. That makes 157,
  // above the short form's limit of 127, so the length needs the 81 prefix.
  std::string with_oid = FromHex("3081") + std::string(1, static_cast<char>(body.size())) + body;
  zyl_der_decoder* decoder =
      zyl_der_decoder_new(zyl_default_allocator(), zyl_byte_cursor_from_array(with_oid.data(), with_oid.size()));
  ASSERT_NE(nullptr, decoder);
  zyl_byte_cursor x, y, dc;
  // Starts as the other curve, so the P-384 result can only come from the loader.
  zyl_ecc_curve_name curve = ZYL_CAL_ECDSA_P256;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_der_decoder_load_ecc_key_pair(decoder, &x, &y, &dc, &curve));
  EXPECT_EQ(ZYL_CAL_ECDSA_P384, curve);
  EXPECT_EQ(ToHex(d), S(dc));
  EXPECT_EQ(ToHex(std::string(48, '\x0a')), S(x));
  EXPECT_EQ(ToHex(std::string(48, '\x0b')), S(y));
  zyl_der_decoder_destroy(decoder);

  // The private part alone has the right size for P-384, but size does not select a curve; without
  // an identifier the load fails.
  std::string no_oid_body = FromHex("0430") + d;
  decoder = zyl_der_decoder_new(zyl_default_allocator(), zyl_byte_cursor_from_array(no_oid_body.data(), no_oid_body.size()));
  ASSERT_NE(nullptr, decoder);
  EXPECT_EQ(ZYL_OP_ERR, zyl_der_decoder_load_ecc_key_pair(decoder, &x, &y, &dc, &curve));
  EXPECT_EQ(ZYL_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER, zyl_last_error());
  zyl_der_decoder_destroy(decoder);

  // A curve but no part of a key's size.
  std::string no_parts = FromHex("06052b810400220401aa");
  // The identifier and a one-byte octet string stand side by side with no enclosing sequence. The
  // missing-component error shows that the decoder itself accepts this.
  zyl_byte_cursor np = Cur(no_parts);
  EXPECT_EQ(nullptr, zyl_ecc_key_pair_new_from_asn1(zyl_default_allocator(), &np));
  EXPECT_EQ(ZYL_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT, zyl_last_error());
  // A private part that is no RFC 5915 structure.
  zyl_byte_cursor wo = Cur(with_oid);
  EXPECT_EQ(nullptr, zyl_ecc_key_pair_new_from_asn1(zyl_default_allocator(), &wo));
  EXPECT_EQ(ZYL_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT, zyl_last_error());
}

TEST_F(CalEcc, CurveIdentifiers) {
  zyl_byte_cursor oid;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_ecc_oid_from_curve_name(ZYL_CAL_ECDSA_P256, &oid));
  // The cursor holds the identifier's content only, without the DER tag and length.
  EXPECT_EQ("2a8648ce3d030107", S(oid));
  zyl_ecc_curve_name curve = ZYL_CAL_ECDSA_P256;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_ecc_oid_from_curve_name(ZYL_CAL_ECDSA_P384, &oid));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_ecc_curve_name_from_oid(&oid, &curve));
  EXPECT_EQ(ZYL_CAL_ECDSA_P384, curve);
  // The value 2 is cast in because it names neither supported curve; the lookup must return an
  // error for it.
  EXPECT_EQ(ZYL_OP_ERR, zyl_ecc_oid_from_curve_name(static_cast<zyl_ecc_curve_name>(2), &oid));
  EXPECT_EQ(ZYL_ERROR_CAL_UNSUPPORTED_ALGORITHM, zyl_last_error());
  // Shares its first five bytes with the P-256 identifier, so a match on a prefix would wrongly
  // accept it.
  std::string other = FromHex("2a8648ce3d0201");
  zyl_byte_cursor oc = Cur(other);
  EXPECT_EQ(ZYL_OP_ERR, zyl_ecc_curve_name_from_oid(&oc, &curve));
  EXPECT_EQ(ZYL_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER, zyl_last_error());
  // This lookup returns a size and not a status, so zero is its answer for an unknown curve.
  EXPECT_EQ(0u, zyl_ecc_key_coordinate_byte_size_from_curve_name(static_cast<zyl_ecc_curve_name>(7)));
}

// A key whose table lacks an operation ends the process with that
// operation's own text.
TEST_F(CalEcc, MissingOperationTexts) {
  // Zero initialisation leaves every operation pointer null.
  static zyl_ecc_key_pair_vtable empty = {};
  zyl_ecc_key_pair key = {};
  key.vtable = &empty;
  // With a count of one, a single release reaches the destroy step; a higher count would only be
  // lowered. Death tests run their statement in a child process, so the count here is still one
  // for the checks that follow.
  zyl_atomic_init_int(&key.ref_count, 1);
  zyl_byte_cursor message = zyl_byte_cursor_from_c_str("m");
  zyl_byte_buf signature = {};
  const std::string tail = "\nExiting Application";
  EXPECT_DEATH(zyl_ecc_key_pair_release(&key),
               ":[0-9]+: ECC KEY PAIR destroy function must be included on the vtable" + tail);
  EXPECT_DEATH(zyl_ecc_key_pair_derive_public_key(&key),
               ":[0-9]+: ECC KEY PAIR derive function must be included on the vtable" + tail);
  EXPECT_DEATH(zyl_ecc_key_pair_sign_message(&key, &message, &signature),
               ":[0-9]+: ECC KEY PAIR sign message must be included on the vtable" + tail);
  EXPECT_DEATH(zyl_ecc_key_pair_verify_signature(&key, &message, &message),
               ":[0-9]+: ECC KEY PAIR verify signature must be included on the vtable" + tail);
  EXPECT_DEATH(zyl_ecc_key_pair_signature_length(&key),
               ":[0-9]+: ECC KEY PAIR signature length must be included on the vtable" + tail);
}

}  // namespace

/*
 * Checks qtl_pkey against the openssl command line: keys, certificates and signatures made by one
 * side must be accepted by the other. The suite setup runs one shell script that leaves each key
 * in g_dir in several encodings, and the tests load private keys from the .der files and public
 * keys from the .crt files. Signing and verifying take a hash state that already holds the
 * message, so Hash runs first and qtl_hash_free last. Buffers reach the library as blobs over
 * vectors, which must stay alive and keep their storage while a blob is in use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "QtlTestSupport.h"
#include "TestEnv.h"
#include "crypto/qtl_pkey.h"

namespace {

// The blob refers to the vector's own bytes: tests change a vector later and pass the same blob
// again. Resizing the vector after this call would leave the blob pointing at old storage.
qtl_blob B(std::vector<uint8_t>& v) { return qtl_test::BlobOf(v); }
// Gives an empty vector when the file cannot be opened, so a missing key shows up as a decode
// failure in the caller.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The temporary stream closes at the end of the statement, so the bytes are written before an
// openssl command reads the file.
void WriteFile(const std::string& path, const uint8_t* p, size_t n) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
}

// One key to generate and the way to sign with it. The sig and sigopt fields must describe the
// same padding, or the signatures of one side will not verify on the other.
struct KeyKind {
  const char* name;
  const char* genpkey;  // arguments of openssl genpkey
  qtl_pkey_type type;
  qtl_signature_algorithm sig;
  const char* sigopt;  // openssl dgst options for the signature scheme
};
// rsa3072 signs with PSS although its key is a plain RSA one, so openssl must be told the padding
// mode. The pss rows leave that out because an RSA-PSS key implies it. A salt of digest length is
// 32 bytes for sha256.
const KeyKind kKinds[] = {
    {"rsa2048", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", QTL_PKEY_TYPE_RSA, QTL_SIGNATURE_RSA, ""},
    {"rsa3072", "-algorithm RSA -pkeyopt rsa_keygen_bits:3072", QTL_PKEY_TYPE_RSA, QTL_SIGNATURE_RSA_PSS_RSAE,
     "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest"},
    {"rsa4096", "-algorithm RSA -pkeyopt rsa_keygen_bits:4096", QTL_PKEY_TYPE_RSA, QTL_SIGNATURE_RSA, ""},
    {"pss2048", "-algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048", QTL_PKEY_TYPE_RSA_PSS, QTL_SIGNATURE_RSA_PSS_PSS,
     "-sigopt rsa_pss_saltlen:digest"},
    {"pss3072", "-algorithm RSA-PSS -pkeyopt rsa_keygen_bits:3072", QTL_PKEY_TYPE_RSA_PSS, QTL_SIGNATURE_RSA_PSS_PSS,
     "-sigopt rsa_pss_saltlen:digest"},
    {"p256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", QTL_PKEY_TYPE_ECDSA, QTL_SIGNATURE_ECDSA, ""},
    {"p384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", QTL_PKEY_TYPE_ECDSA, QTL_SIGNATURE_ECDSA, ""},
    {"p521", "-algorithm EC -pkeyopt ec_paramgen_curve:P-521", QTL_PKEY_TYPE_ECDSA, QTL_SIGNATURE_ECDSA, ""},
};
// Both fields must name the same digest, since our side hashes by alg and openssl by its option.
struct HashKind {
  qtl_hash_algorithm alg;
  const char* openssl;
};
const HashKind kHashes[] = {{QTL_HASH_SHA1, "sha1"},     {QTL_HASH_SHA224, "sha224"}, {QTL_HASH_SHA256, "sha256"},
                            {QTL_HASH_SHA384, "sha384"}, {QTL_HASH_SHA512, "sha512"}};

// Set once in SetUpTestSuite; the static loaders and the tests find the generated files through
// it.
std::string* g_dir = nullptr;

class QtlPkeyTest : public ::testing::Test {
 protected:
  // Runs once for the suite because key generation is slow, above all for 4096-bit RSA. The tests
  // share these files and must treat them as read-only.
  static void SetUpTestSuite() {
    g_dir = new std::string(plenth_test::MakeTempDir("pkey"));
    // With set -e the first openssl command that fails ends the script with a nonzero status,
    // which the assertion on RunCommand then reports.
    std::string script = "set -e; cd " + *g_dir + "\n";
    for (const KeyKind& k : kKinds) {
      const std::string n = k.name;
      // For p256 these four lines leave p256.pem and p256.der with the private key, p256.pub.pem
      // with the public key, and p256.crt, a self-signed certificate in DER.
      script += "openssl genpkey " + std::string(k.genpkey) + " -out " + n + ".pem 2>/dev/null\n";
      script += "openssl pkey -in " + n + ".pem -outform DER -out " + n + ".der\n";
      script += "openssl pkey -in " + n + ".pem -pubout -out " + n + ".pub.pem\n";
      script += "openssl req -x509 -new -key " + n + ".pem -subj /CN=" + n + " -days 2 -outform DER -out " + n + ".crt\n";
    }
    // DSA needs a parameter file before the key. The key and certificate are there for
    // DerDecoding, which expects both to be refused.
    script += "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsap.pem\n"
              "openssl genpkey -paramfile dsap.pem -out dsa.pem\n"
              "openssl pkey -in dsa.pem -outform DER -out dsa.der\n"
              "openssl req -x509 -new -key dsa.pem -subj /CN=dsa -days 2 -outform DER -out dsa.crt\n";
    std::ofstream(*g_dir + "/gen.sh") << script;
    ASSERT_EQ(plenth_test::RunCommand("sh " + *g_dir + "/gen.sh"), 0);
  }
  void SetUp() override { qtl_test::InitQtl(); }

  // A failed ASSERT returns from this helper alone, so the calling test runs on with the failure
  // recorded. The caller releases the key with qtl_pkey_free.
  static void LoadPrivate(const char* name, qtl_pkey* key) {
    std::vector<uint8_t> der = ReadFile(*g_dir + "/" + name + ".der");
    qtl_blob b = B(der);
    ASSERT_EQ(qtl_pkey_zero_init(key), 0);
    ASSERT_EQ(qtl_asn1der_to_private_key(key, &b), 0) << name << " " << qtl_strerror_name(qtl_errno);
  }
  // Takes the key out of the certificate, not out of the .pub.pem file, because the function under
  // test parses certificates. The type is an output read from the key itself.
  static void LoadPublic(const char* name, qtl_pkey* key, qtl_pkey_type* type) {
    std::vector<uint8_t> der = ReadFile(*g_dir + "/" + name + ".crt");
    qtl_blob b = B(der);
    ASSERT_EQ(qtl_pkey_zero_init(key), 0);
    ASSERT_EQ(qtl_asn1der_to_public_key_and_type(key, type, &b), 0) << name << " " << qtl_strerror_name(qtl_errno);
  }
  // Leaves the state open, with the data absorbed and no digest taken, which is the form that sign
  // and verify expect. The caller frees the state before passing it here again.
  static void Hash(qtl_hash_state* h, qtl_hash_algorithm alg, const std::vector<uint8_t>& data) {
    ASSERT_EQ(qtl_hash_new(h), 0);
    ASSERT_EQ(qtl_hash_init(h, alg), 0);
    ASSERT_EQ(qtl_hash_update(h, data.data(), static_cast<uint32_t>(data.size())), 0);
  }
};

// Signatures made here verify with `openssl dgst -verify`, and theirs here.
TEST_F(QtlPkeyTest, SignaturesInteroperateWithOpenssl) {
  // openssl reads the same 300 bytes from data.bin, so both sides hash one message.
  const std::vector<uint8_t> data = qtl_test::Pattern(300, 11);
  WriteFile(*g_dir + "/data.bin", data.data(), data.size());
  for (const KeyKind& k : kKinds) {
    SCOPED_TRACE(k.name);
    qtl_pkey priv{}, pub{};
    qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
    LoadPrivate(k.name, &priv);
    LoadPublic(k.name, &pub, &type);
    EXPECT_EQ(type, k.type);
    EXPECT_QTL_OK(qtl_pkey_check_key_exists(&priv));
    // pss3072 matches too: the match probe's signature buffer follows the key's
    // size, since a 256-byte one would refuse every valid pair above 2048 bits.
    EXPECT_QTL_OK(qtl_pkey_match(&pub, &priv));
    uint32_t max = 0;
    // Upper bound for a signature by this key. ECDSA signatures are DER and vary in length, so the
    // buffer gets the maximum and sb.size holds the real length after signing.
    ASSERT_TRUE(qtl_result_is_ok(qtl_pkey_size(&priv, &max)));
    const std::string n = *g_dir + "/" + k.name;
    for (const HashKind& h : kHashes) {
      SCOPED_TRACE(h.openssl);
      qtl_hash_state st{};
      Hash(&st, h.alg, data);
      std::vector<uint8_t> sig(max);
      qtl_blob sb = B(sig);
      ASSERT_EQ(qtl_pkey_sign(&priv, k.sig, &st, &sb), 0) << qtl_strerror_name(qtl_errno);
      qtl_hash_free(&st);
      WriteFile(n + ".sig", sig.data(), sb.size);
      // For pss3072 with sha256 this is " -sha256 -sigopt rsa_pss_saltlen:digest ", used for
      // verifying our signature and for making openssl's.
      const std::string opts = std::string(" -") + h.openssl + " " + k.sigopt + " ";
      EXPECT_EQ(plenth_test::RunCommand("openssl dgst" + opts + "-verify " + n + ".pub.pem -signature " + n + ".sig " +
                                        *g_dir + "/data.bin"),
                0);
      ASSERT_EQ(plenth_test::RunCommand("openssl dgst" + opts + "-sign " + n + ".pem -out " + n + ".osig " + *g_dir +
                                        "/data.bin"),
                0);
      std::vector<uint8_t> theirs = ReadFile(n + ".osig");
      qtl_blob tb = B(theirs);
      Hash(&st, h.alg, data);
      EXPECT_QTL_OK(qtl_pkey_verify(&pub, k.sig, &st, &tb));
      qtl_hash_free(&st);
      // Flips one bit in the middle byte. The blob tb still covers theirs, so the next verify sees
      // the change, and the message is hashed anew so that the signature is the sole difference.
      theirs[theirs.size() / 2] ^= 4;
      Hash(&st, h.alg, data);
      EXPECT_QTL_ERROR(qtl_pkey_verify(&pub, k.sig, &st, &tb), QTL_ERR_VERIFY_SIGNATURE);
      qtl_hash_free(&st);
    }
    EXPECT_EQ(qtl_pkey_free(&priv), 0);
    EXPECT_EQ(qtl_pkey_free(&pub), 0);
  }
}

// A signer may choose its PSS salt length, so verification must accept more than one. With SHA-256
// the two cases are salts of 0 and 32 bytes.
TEST_F(QtlPkeyTest, PssVerifyAcceptsSaltZeroAndDigestLength) {
  const std::vector<uint8_t> data = qtl_test::Pattern(77, 5);
  WriteFile(*g_dir + "/pss.bin", data.data(), data.size());
  qtl_pkey pub{};
  qtl_pkey_type type;
  LoadPublic("rsa2048", &pub, &type);
  for (const char* salt : {"0", "digest"}) {
    const std::string sig = *g_dir + "/pss-" + salt + ".sig";
    ASSERT_EQ(plenth_test::RunCommand(std::string("openssl dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:") +
                                      salt + " -sign " + *g_dir + "/rsa2048.pem -out " + sig + " " + *g_dir + "/pss.bin"),
              0);
    std::vector<uint8_t> s = ReadFile(sig);
    qtl_blob sb = B(s);
    qtl_hash_state st{};
    Hash(&st, QTL_HASH_SHA256, data);
    EXPECT_QTL_OK(qtl_pkey_verify(&pub, QTL_SIGNATURE_RSA_PSS_RSAE, &st, &sb)) << salt;
    qtl_hash_free(&st);
  }
  qtl_pkey_free(&pub);
}

TEST_F(QtlPkeyTest, RsaKeyExchange) {
  qtl_pkey priv{}, pub{};
  qtl_pkey_type type;
  LoadPrivate("rsa2048", &priv);
  LoadPublic("rsa2048", &pub, &type);
  // 48 bytes is the size of a TLS premaster secret. 256 bytes is the length of a 2048-bit modulus,
  // and so of a ciphertext under this key.
  std::vector<uint8_t> premaster = qtl_test::Pattern(48, 1), ct(256), out(48);
  qtl_blob pm = B(premaster), cb = B(ct), ob = B(out);
  ASSERT_EQ(qtl_pkey_encrypt(&pub, &pm, &cb), 0);
  ASSERT_EQ(qtl_pkey_decrypt(&priv, &cb, &ob), 0);
  EXPECT_EQ(out, premaster);

  // openssl's ciphertext decrypts here.
  WriteFile(*g_dir + "/pm.bin", premaster.data(), premaster.size());
  // pkeyutl pads with PKCS #1 v1.5 by default, which is the padding of the TLS RSA key exchange.
  ASSERT_EQ(plenth_test::RunCommand("openssl pkeyutl -encrypt -pubin -inkey " + *g_dir + "/rsa2048.pub.pem -in " +
                                    *g_dir + "/pm.bin -out " + *g_dir + "/pm.enc"),
            0);
  std::vector<uint8_t> theirs = ReadFile(*g_dir + "/pm.enc");
  qtl_blob tb = B(theirs);
  // Clears the result of the first decryption, or the comparison below could pass on old bytes.
  std::fill(out.begin(), out.end(), 0);
  ASSERT_EQ(qtl_pkey_decrypt(&priv, &tb, &ob), 0);
  EXPECT_EQ(out, premaster);

  // A broken padding decrypts "successfully" to fresh random bytes each time.
  std::vector<uint8_t> broken(256, 0);
  // Read as a big-endian number the ciphertext is 2: the right length and below the modulus, so
  // the RSA step itself works and just the padding is wrong.
  broken[255] = 2;
  qtl_blob bb = B(broken);
  std::vector<uint8_t> r1(48), r2(48);
  qtl_blob r1b = B(r1), r2b = B(r2);
  EXPECT_QTL_OK(qtl_pkey_decrypt(&priv, &bb, &r1b));
  EXPECT_QTL_OK(qtl_pkey_decrypt(&priv, &bb, &r2b));
  // Both calls reported success, so the caller learns nothing of the bad padding here; it holds a
  // premaster that simply will not match the peer's.
  EXPECT_NE(r1, r2);
  EXPECT_NE(r1, std::vector<uint8_t>(48, 0));

  // Sizes just outside the accepted ones: an output of 4097 bytes is refused, and of the
  // ciphertext buffers 257 and 255 bytes fail with different errors where 256 worked.
  std::vector<uint8_t> big(4097), c257(257), c255(255);
  qtl_blob bigb = B(big), c257b = B(c257), c255b = B(c255);
  EXPECT_QTL_ERROR(qtl_pkey_decrypt(&priv, &cb, &bigb), QTL_ERR_NOMEM);
  EXPECT_QTL_ERROR(qtl_pkey_encrypt(&pub, &pm, &c257b), QTL_ERR_SIZE_MISMATCH);
  EXPECT_QTL_ERROR(qtl_pkey_encrypt(&pub, &pm, &c255b), QTL_ERR_NOMEM);
  qtl_pkey_free(&priv);
  qtl_pkey_free(&pub);
}

TEST_F(QtlPkeyTest, MatchingAndRefusals) {
  qtl_pkey rsa_pub{}, rsa_priv{}, other_rsa{}, ec_priv{}, ec_pub{}, ec_other{}, pss_priv{}, pss_pub{}, p384{};
  qtl_pkey_type type;
  LoadPublic("rsa2048", &rsa_pub, &type);
  LoadPrivate("rsa2048", &rsa_priv);
  LoadPrivate("rsa4096", &other_rsa);
  LoadPrivate("p256", &ec_priv);
  LoadPublic("p256", &ec_pub, &type);
  LoadPrivate("p384", &p384);
  LoadPrivate("pss2048", &pss_priv);
  LoadPublic("pss2048", &pss_pub, &type);

  // A different RSA size or another key type gives KEY_MISMATCH. EC pairs that do not belong
  // together fail in the probe signature, hence the other error code.
  EXPECT_QTL_ERROR(qtl_pkey_match(&rsa_pub, &other_rsa), QTL_ERR_KEY_MISMATCH);
  EXPECT_QTL_ERROR(qtl_pkey_match(&rsa_pub, &ec_priv), QTL_ERR_KEY_MISMATCH);
  EXPECT_QTL_ERROR(qtl_pkey_match(&ec_pub, &p384), QTL_ERR_VERIFY_SIGNATURE);
  EXPECT_QTL_OK(qtl_pkey_match(&pss_pub, &pss_priv));
  {
    // Another P-256 pair.
    ASSERT_EQ(plenth_test::RunCommand("cd " + *g_dir +
                                      " && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -outform DER"
                                      " -out p256b.der"),
              0);
    LoadPrivate("p256b", &ec_other);
    EXPECT_QTL_ERROR(qtl_pkey_match(&ec_pub, &ec_other), QTL_ERR_VERIFY_SIGNATURE);
    EXPECT_QTL_OK(qtl_pkey_match(&ec_pub, &ec_priv));
  }

  EXPECT_QTL_OK(qtl_ecdsa_pkey_matches_curve(&ec_priv, &qtl_ecc_curve_secp256r1));
  EXPECT_QTL_ERROR(qtl_ecdsa_pkey_matches_curve(&p384, &qtl_ecc_curve_secp256r1), QTL_ERR_SAFETY);

  qtl_hash_state st{};
  std::vector<uint8_t> sig(600), data(10, 1);
  qtl_blob sb = B(sig);
  Hash(&st, QTL_HASH_SHA256, data);
  // These three calls are refused because the scheme does not suit the key type, whatever the
  // signature bytes are, so they can share one hash state.
  EXPECT_QTL_ERROR(qtl_pkey_verify(&ec_pub, QTL_SIGNATURE_RSA, &st, &sb), QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_pkey_sign(&pss_priv, QTL_SIGNATURE_RSA_PSS_RSAE, &st, &sb), QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_pkey_sign(&rsa_priv, QTL_SIGNATURE_RSA_PSS_PSS, &st, &sb), QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  qtl_hash_free(&st);
  Hash(&st, QTL_HASH_MD5, data);
  EXPECT_QTL_ERROR(qtl_pkey_sign(&rsa_priv, QTL_SIGNATURE_RSA, &st, &sb), QTL_ERR_HASH_INVALID_ALGORITHM);
  qtl_hash_free(&st);

  // MD5+SHA-1: the TLS 1.0 signature over the bare 36-byte digest.
  Hash(&st, QTL_HASH_MD5_SHA1, data);
  // The buffer holds 600 bytes; signing cuts sb.size to the 256 bytes of a 2048-bit key, and the
  // verify below relies on that exact length.
  ASSERT_EQ(qtl_pkey_sign(&rsa_priv, QTL_SIGNATURE_RSA, &st, &sb), 0) << qtl_strerror_name(qtl_errno);
  qtl_hash_free(&st);
  EXPECT_EQ(sb.size, 256u);
  Hash(&st, QTL_HASH_MD5_SHA1, data);
  EXPECT_QTL_OK(qtl_pkey_verify(&rsa_pub, QTL_SIGNATURE_RSA, &st, &sb));
  qtl_hash_free(&st);

  std::vector<uint8_t> in(48), out(600);
  qtl_blob ib = B(in), ob = B(out);
  // Neither an RSA-PSS nor an EC key can encrypt, even with enough room in the output.
  EXPECT_QTL_ERROR(qtl_pkey_encrypt(&pss_pub, &ib, &ob), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_pkey_encrypt(&ec_pub, &ib, &ob), QTL_ERR_NULL);

  qtl_pkey fresh{};
  ASSERT_EQ(qtl_pkey_zero_init(&fresh), 0);
  EXPECT_QTL_ERROR(qtl_pkey_setup_for_type(&fresh, QTL_PKEY_TYPE_SENTINEL), QTL_ERR_CERT_TYPE_UNSUPPORTED);
  EXPECT_QTL_ERROR(qtl_pkey_setup_for_type(&fresh, QTL_PKEY_TYPE_UNKNOWN), QTL_ERR_CERT_TYPE_UNSUPPORTED);
  EXPECT_EQ(qtl_pkey_free(&fresh), 0);

  for (qtl_pkey* k : {&rsa_pub, &rsa_priv, &other_rsa, &ec_priv, &ec_pub, &ec_other, &pss_priv, &pss_pub, &p384}) {
    EXPECT_EQ(qtl_pkey_free(k), 0);
  }
}

TEST_F(QtlPkeyTest, DerDecoding) {
  struct {
    const char* file;
    int extra;
    bool cert;
    int want;  // 0 ok, else error code
  } cases[] = {
      {"p256.crt", 3, true, 0},
      {"p256.crt", 4, true, QTL_ERR_DECODE_CERTIFICATE},
      {"dsa.crt", 0, true, QTL_ERR_DECODE_CERTIFICATE},
      {"rsa2048.der", 1, false, QTL_ERR_DECODE_PRIVATE_KEY},
      {"dsa.der", 0, false, QTL_ERR_DECODE_PRIVATE_KEY},
      {"rsa2048.crt", 0, false, QTL_ERR_DECODE_PRIVATE_KEY},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + "+" + std::to_string(c.extra));
    std::vector<uint8_t> der = ReadFile(*g_dir + "/" + c.file);
    // Appends zero bytes after the DER structure. This must come before the blob is made, because
    // resizing may move the vector's storage. The table tolerates three extra bytes after a
    // certificate but not four, and not even one after a private key.
    der.resize(der.size() + c.extra, 0);
    qtl_blob b = B(der);
    qtl_pkey key{};
    ASSERT_EQ(qtl_pkey_zero_init(&key), 0);
    qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
    if (c.want == 0) {
      EXPECT_QTL_OK(c.cert ? qtl_asn1der_to_public_key_and_type(&key, &type, &b) : qtl_asn1der_to_private_key(&key, &b));
    } else if (c.cert) {
      EXPECT_QTL_ERROR(qtl_asn1der_to_public_key_and_type(&key, &type, &b), c.want);
      // A refused input must leave no key object behind; the qtl_pkey_free below still has to
      // succeed.
      EXPECT_EQ(key.pkey, nullptr);
    } else {
      EXPECT_QTL_ERROR(qtl_asn1der_to_private_key(&key, &b), c.want);
      EXPECT_EQ(key.pkey, nullptr);
    }
    EXPECT_EQ(qtl_pkey_free(&key), 0);
  }
  // Freeing a stack that was never created counts as success, so cleanup code needs no null test.
  STACK_OF(X509)* none = nullptr;
  EXPECT_EQ(qtl_openssl_x509_stack_pop_free(&none), 0);
}

}  // namespace

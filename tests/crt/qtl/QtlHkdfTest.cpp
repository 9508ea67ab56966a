/*
 * Checks HKDF and the TLS 1.3 key schedule against fixed vectors and against a second computation
 * in Python. The fixture lends each test one HMAC state, which the direct HKDF calls share, while
 * the schedule tests carry their progress in a qtl_tls13_keys object. The long SHA-256 test walks
 * that object from early to handshake to master secret and extends a running transcript between
 * the steps, so its calls depend on their order. Results are compared as lowercase hex text, which
 * checks length as well as content.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "QtlTestSupport.h"
#include "TestEnv.h"
#include "crypto/qtl_hkdf.h"
#include "crypto/qtl_tls13_key_schedule.h"

namespace {

using qtl_test::FromHex;
// Takes a non-const reference, so a temporary vector does not compile; callers keep the bytes in a
// named variable while the blob is in use.
qtl_blob Blob(std::vector<uint8_t>& v) { return qtl_test::BlobOf(v); }
// Both ends are included: Range(0, 12) gives 13 bytes. The counter is an int because a uint8_t
// could never exceed 0xff, and Range(0xb0, 0xff) would not end.
std::vector<uint8_t> Range(int from, int to) {
  std::vector<uint8_t> v;
  for (int i = from; i <= to; ++i) v.push_back(static_cast<uint8_t>(i));
  return v;
}
// The size leaves out the terminating NUL. The const is cast away only to fit the blob type, so
// use this for inputs alone: writing to a string literal is undefined.
qtl_blob Text(const char* s) { return qtl_blob{reinterpret_cast<uint8_t*>(const_cast<char*>(s)), static_cast<uint32_t>(strlen(s)), 0, 0}; }
std::string Hex(const qtl_blob& b) { return qtl_test::Hex(b.data, b.size); }

// Owns the HMAC state for one test. It is created in SetUp and released in TearDown, so calls
// within a test reuse it one after another.
class QtlHkdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitQtl();
    ASSERT_EQ(qtl_hmac_new(&hmac_), 0);
  }
  void TearDown() override { EXPECT_EQ(qtl_hmac_free(&hmac_), 0); }
  qtl_hmac_state hmac_{};
};

TEST_F(QtlHkdfTest, Rfc5869Sha256Cases) {
  struct Vector {
    std::vector<uint8_t> ikm, salt, info;
    const char* prk;
    const char* okm;
  } vectors[] = {
      {std::vector<uint8_t>(22, 0x0b), Range(0, 12), Range(0xf0, 0xf9),
       "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {Range(0, 0x4f), Range(0x60, 0xaf), Range(0xb0, 0xff),
       "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f"
       "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::vector<uint8_t>(22, 0x0b), {}, {},
       "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  // Each case checks the extract step by itself and then extract and expand together.
  for (Vector& v : vectors) {
    qtl_blob ikm = Blob(v.ikm), salt = Blob(v.salt), info = Blob(v.info);
    // The longest expected output is 82 bytes, the second case; a longer vector needs a larger
    // okm_data.
    uint8_t prk_data[64], okm_data[82];
    // Offers 64 bytes although SHA-256 yields 32. Hex prints prk.size bytes, so the comparison
    // passes only if the extract call lowers the size to 32.
    qtl_blob prk{prk_data, sizeof(prk_data), 0, 0};
    ASSERT_EQ(qtl_hkdf_extract(&hmac_, QTL_HMAC_SHA256, &salt, &ikm, &prk), 0);
    EXPECT_EQ(Hex(prk), v.prk);
    // The requested length comes from the expected text: 84 hex digits ask for 42 bytes, which
    // takes two SHA-256 blocks, the second one cut to 10 bytes.
    qtl_blob okm{okm_data, static_cast<uint32_t>(strlen(v.okm) / 2), 0, 0};
    // Starts again from salt and ikm; the prk computed above is not passed in.
    ASSERT_EQ(qtl_hkdf(&hmac_, QTL_HMAC_SHA256, &salt, &ikm, &info, &okm), 0);
    EXPECT_EQ(Hex(okm), v.okm);
  }
}

// HKDF numbers its blocks with one byte, so SHA-256 can give at most 255 * 32 = 8160 bytes. The
// test tries zero, that limit and one byte more.
TEST_F(QtlHkdfTest, ExpandAndLabelLimits) {
  // The buffer really holds 8161 bytes, so the size field never claims more memory than there is,
  // even for the call that must be refused.
  std::vector<uint8_t> prk_v(32, 7), out_v(8161);
  qtl_blob prk = Blob(prk_v), info = Text("");
  qtl_blob out{out_v.data(), 0, 0, 0};
  EXPECT_QTL_ERROR(qtl_hkdf_expand(&hmac_, QTL_HMAC_SHA256, &prk, &info, &out), QTL_ERR_HKDF_OUTPUT_SIZE);
  out.size = 8160;
  EXPECT_QTL_OK(qtl_hkdf_expand(&hmac_, QTL_HMAC_SHA256, &prk, &info, &out));
  out.size = 8161;
  EXPECT_QTL_ERROR(qtl_hkdf_expand(&hmac_, QTL_HMAC_SHA256, &prk, &info, &out), QTL_ERR_HKDF_OUTPUT_SIZE);
  // Back to a valid size, so that the missing algorithm is the only reason for the next call to
  // fail. The label checks below use this size too.
  out.size = 32;
  EXPECT_QTL_ERROR(qtl_hkdf_expand(&hmac_, QTL_HMAC_NONE, &prk, &info, &out), QTL_ERR_SAFETY);

  // The two labels sit on either side of the length limit: 12 characters pass and 13 are refused.
  qtl_blob ok = Text("c hs traffic"), too_long = Text("c hs traffic!"), ctx = Text("");
  EXPECT_QTL_OK(qtl_hkdf_expand_label(&hmac_, QTL_HMAC_SHA256, &prk, &ok, &ctx, &out));
  EXPECT_QTL_ERROR(qtl_hkdf_expand_label(&hmac_, QTL_HMAC_SHA256, &prk, &too_long, &ctx, &out), QTL_ERR_SAFETY);
}

// Python's reference schedule (RFC 8446 section 7.1 over hashlib and hmac).
const char kPySchedule[] = R"PY(
import hashlib, hmac, sys
H = hashlib.sha256
def ext(salt, ikm): return hmac.new(salt, ikm, H).digest()
def exp(prk, info, n):
    out, t, i = b'', b'', 1
    while len(out) < n:
        t = hmac.new(prk, t + info + bytes([i]), H).digest(); out += t; i += 1
    return out[:n]
def label(secret, l, ctx, n):
    l = b'tls13 ' + l
    return exp(secret, n.to_bytes(2, 'big') + bytes([len(l)]) + l + bytes([len(ctx)]) + ctx, n)
def derive(secret, l, msgs): return label(secret, l, H(msgs).digest(), 32)
shared = bytes.fromhex(sys.argv[1]); ch, sh, sf, cf = [bytes.fromhex(a) for a in sys.argv[2:6]]
early = ext(b'', b'\0' * 32)
hs = ext(derive(early, b'derived', b''), shared)
ms = ext(derive(hs, b'derived', b''), b'\0' * 32)
def keys(s): return [label(s, b'key', b'', 16), label(s, b'iv', b'', 12), label(s, b'finished', b'', 32)]
c_hs = derive(hs, b'c hs traffic', ch + sh); s_hs = derive(hs, b's hs traffic', ch + sh)
c_ap = derive(ms, b'c ap traffic', ch + sh + sf); s_ap = derive(ms, b's ap traffic', ch + sh + sf)
res = derive(ms, b'res master', ch + sh + sf + cf)
fin = hmac.new(keys(s_hs)[2], H(ch + sh + sf).digest(), H).digest()
for v in [early, derive(early, b'derived', b''), hs, ms, c_hs, s_hs, c_ap, s_ap, res,
          *keys(c_hs), *keys(s_hs), *keys(c_ap), *keys(s_ap), fin,
          label(c_ap, b'traffic upd', b'', 32), label(res, b'resumption', b'\0\1', 32),
          derive(early, b'c e traffic', ch)]:
    print(v.hex())
)PY";

// Every derivation reads the stage that keys is in and the messages hashed so far. Moving a call
// past an extract or a transcript update changes its result and breaks the match with Python.
TEST_F(QtlHkdfTest, Tls13ScheduleSha256) {
  // RFC 8448 simple 1-RTT: the (EC)DHE shared secret and the secrets that do
  // not depend on the transcript.
  const std::string shared_hex = "8bd4054fb55b9d63fdfbacf9f04b9f0d35e6d63f537563efd46272900f89492d";
  std::vector<uint8_t> shared_v = FromHex(shared_hex);
  // Patterns stand in for the handshake messages. The schedule only hashes them, so they need not
  // parse, but both sides must get the same bytes.
  std::vector<uint8_t> ch = qtl_test::Pattern(196, 1), sh = qtl_test::Pattern(90, 2), sf = qtl_test::Pattern(600, 3),
                       cf = qtl_test::Pattern(36, 4);

  // The unnamed ofstream below is destroyed at the end of its statement, which flushes and closes
  // the script before python3 opens it.
  const std::string dir = plenth_test::MakeTempDir("tls13");
  std::ofstream(dir + "/sched.py") << kPySchedule;
  std::string out;
  ASSERT_EQ(plenth_test::RunCommand("python3 " + dir + "/sched.py " + shared_hex + " " + qtl_test::Hex(ch.data(), ch.size()) +
                                        " " + qtl_test::Hex(sh.data(), sh.size()) + " " + qtl_test::Hex(sf.data(), sf.size()) +
                                        " " + qtl_test::Hex(cf.data(), cf.size()),
                                    &out),
            0);
  std::vector<std::string> py;
  std::istringstream in(out);
  for (std::string l; in >> l;) py.push_back(l);
  // The indices below follow the script's print order: 0-8 secrets, 9-20 key, IV and finished key
  // for four traffic secrets, 21 the finished MAC, 22 the updated secret, 23 the ticket secret, 24
  // the early traffic secret. New values belong at the end of that list.
  ASSERT_EQ(py.size(), 25u);

  qtl_tls13_keys keys{};
  ASSERT_EQ(qtl_tls13_keys_init(&keys, QTL_HMAC_SHA256), 0);
  ASSERT_EQ(keys.size, 32);
  // Without a PSK the early secret is extracted from 32 zero bytes, as in the script's first step.
  ASSERT_EQ(qtl_tls13_derive_early_secret(&keys, nullptr), 0);
  EXPECT_EQ(Hex(keys.extract_secret), "33ab8fdebe2bde2377d006321373a2e8941cd3ed2b2017eee1d84434338dfa86");
  EXPECT_EQ(Hex(keys.derive_secret), "6f2cff1269cdcfe8b6f36d5e1f6f04d775e2b218d78de32e7e4bff857618b673");
  EXPECT_EQ(Hex(keys.extract_secret), py[0]);
  EXPECT_EQ(Hex(keys.derive_secret), py[1]);

  qtl_hash_state transcript{};
  ASSERT_EQ(qtl_hash_new(&transcript), 0);
  ASSERT_EQ(qtl_hash_init(&transcript, QTL_HASH_SHA256), 0);
  ASSERT_EQ(qtl_hash_update(&transcript, ch.data(), static_cast<uint32_t>(ch.size())), 0);
  uint8_t early_traffic[32];
  qtl_blob et{early_traffic, 32, 0, 0};
  // Has to run here, while the transcript holds only ch and keys is still at the early stage.
  ASSERT_EQ(qtl_tls13_derive_early_traffic_secret(&keys, &transcript, &et), 0);
  EXPECT_EQ(Hex(et), py[24]);

  qtl_blob shared = Blob(shared_v);
  ASSERT_EQ(qtl_tls13_extract_handshake_secret(&keys, &shared), 0);
  EXPECT_EQ(Hex(keys.extract_secret), "1dc5e52bcb060486164940bdc47d66a9be4c19b60d299f366ce82b5904c87aca");
  EXPECT_EQ(Hex(keys.extract_secret), py[2]);

  ASSERT_EQ(qtl_hash_update(&transcript, sh.data(), static_cast<uint32_t>(sh.size())), 0);
  uint8_t c_hs[32], s_hs[32], c_ap[32], s_ap[32], res[32];
  qtl_blob c_hs_b{c_hs, 32, 0, 0}, s_hs_b{s_hs, 32, 0, 0}, c_ap_b{c_ap, 32, 0, 0}, s_ap_b{s_ap, 32, 0, 0}, res_b{res, 32, 0, 0};
  // Both handshake secrets cover ch and sh, and are taken before the master secret replaces the
  // handshake secret in keys.
  ASSERT_EQ(qtl_tls13_derive_handshake_traffic_secret(&keys, &transcript, &c_hs_b, QTL_TLS13_MODE_CLIENT), 0);
  ASSERT_EQ(qtl_tls13_derive_handshake_traffic_secret(&keys, &transcript, &s_hs_b, QTL_TLS13_MODE_SERVER), 0);
  EXPECT_EQ(Hex(c_hs_b), py[4]);
  EXPECT_EQ(Hex(s_hs_b), py[5]);

  ASSERT_EQ(qtl_tls13_extract_master_secret(&keys), 0);
  EXPECT_EQ(Hex(keys.extract_secret), py[3]);
  ASSERT_EQ(qtl_hash_update(&transcript, sf.data(), static_cast<uint32_t>(sf.size())), 0);
  ASSERT_EQ(qtl_tls13_derive_application_secret(&keys, &transcript, &c_ap_b, QTL_TLS13_MODE_CLIENT), 0);
  ASSERT_EQ(qtl_tls13_derive_application_secret(&keys, &transcript, &s_ap_b, QTL_TLS13_MODE_SERVER), 0);
  EXPECT_EQ(Hex(c_ap_b), py[6]);
  EXPECT_EQ(Hex(s_ap_b), py[7]);

  // Traffic keys, IVs and finished keys of the four traffic secrets.
  const qtl_blob* secrets[] = {&c_hs_b, &s_hs_b, &c_ap_b, &s_ap_b};
  // Row i starts at 9 + 3 * i: for i = 2, the client application secret, the key, IV and finished
  // key are py[15], py[16] and py[17].
  for (int i = 0; i < 4; ++i) {
    uint8_t k[16], iv[12], fk[32];
    qtl_blob kb{k, 16, 0, 0}, ivb{iv, 12, 0, 0}, fkb{fk, 32, 0, 0};
    ASSERT_EQ(qtl_tls13_derive_traffic_keys(&keys, secrets[i], &kb, &ivb), 0);
    ASSERT_EQ(qtl_tls13_derive_finished_key(&keys, secrets[i], &fkb), 0);
    EXPECT_EQ(Hex(kb), py[9 + 3 * i]);
    EXPECT_EQ(Hex(ivb), py[10 + 3 * i]);
    EXPECT_EQ(Hex(fkb), py[11 + 3 * i]);
    // Index 1 is the server handshake secret. Its finished MAC covers ch, sh and sf, exactly what
    // the transcript holds until cf is added after the loop.
    if (i == 1) {
      uint8_t mac[64];
      qtl_blob macb{mac, sizeof(mac), 0, 0};
      ASSERT_EQ(qtl_tls13_calculate_finished_mac(&keys, &fkb, &transcript, &macb), 0);
      EXPECT_EQ(macb.size, 32u);
      EXPECT_EQ(Hex(macb), py[21]);
    }
  }

  // Only the resumption secret covers cf, so it is added after all other transcript-based values
  // are done.
  ASSERT_EQ(qtl_hash_update(&transcript, cf.data(), static_cast<uint32_t>(cf.size())), 0);
  ASSERT_EQ(qtl_tls13_derive_resumption_master_secret(&keys, &transcript, &res_b), 0);
  EXPECT_EQ(Hex(res_b), py[8]);

  // The nonce bytes 0, 1 match the context b'\0\1' in the script.
  uint8_t upd[32], ticket[32], nonce_d[2] = {0, 1};
  qtl_blob upd_b{upd, 32, 0, 0}, ticket_b{ticket, 32, 0, 0}, nonce{nonce_d, 2, 0, 0};
  ASSERT_EQ(qtl_tls13_update_application_traffic_secret(&keys, &c_ap_b, &upd_b), 0);
  EXPECT_EQ(Hex(upd_b), py[22]);
  ASSERT_TRUE(qtl_result_is_ok(qtl_tls13_derive_session_ticket_secret(&keys, &res_b, &nonce, &ticket_b)));
  EXPECT_EQ(Hex(ticket_b), py[23]);

  // The transcript stays usable after every step.
  uint8_t digest[32];
  EXPECT_EQ(qtl_hash_update(&transcript, "x", 1), 0);
  EXPECT_EQ(qtl_hash_digest(&transcript, digest, 32), 0);

  // Refusals: another transcript algorithm, an early secret of the wrong size.
  qtl_hash_state sha384{};
  // keys was set up for SHA-256, so a SHA-384 transcript does not fit it.
  ASSERT_EQ(qtl_hash_new(&sha384), 0);
  ASSERT_EQ(qtl_hash_init(&sha384, QTL_HASH_SHA384), 0);
  EXPECT_QTL_ERROR(qtl_tls13_derive_application_secret(&keys, &sha384, &c_ap_b, QTL_TLS13_MODE_CLIENT),
                   QTL_ERR_HASH_INVALID_ALGORITHM);
  std::vector<uint8_t> early48(48, 1);
  qtl_blob e48 = Blob(early48);
  EXPECT_QTL_ERROR(qtl_tls13_derive_early_secret(&keys, &e48), QTL_ERR_SAFETY);
  EXPECT_QTL_ERROR(qtl_tls13_derive_early_secret(nullptr, nullptr), QTL_ERR_NULL);

  EXPECT_EQ(qtl_hash_free(&sha384), 0);
  EXPECT_EQ(qtl_hash_free(&transcript), 0);
  EXPECT_EQ(qtl_tls13_keys_free(&keys), 0);
}

// Repeats the early stage with SHA-384, where secrets are 48 bytes, and a PSK. The binder call
// leaves the early secret in extract_secret and the binder key in derive_secret.
TEST_F(QtlHkdfTest, BinderKeyAndPskEarlySecret) {
  qtl_tls13_keys keys{};
  ASSERT_EQ(qtl_tls13_keys_init(&keys, QTL_HMAC_SHA384), 0);
  ASSERT_EQ(keys.size, 48);
  std::vector<uint8_t> psk_v = qtl_test::Pattern(48, 5);
  qtl_blob psk = Blob(psk_v);
  ASSERT_EQ(qtl_tls13_derive_binder_key(&keys, QTL_PSK_TYPE_EXTERNAL, &psk), 0);
  const std::string ext = Hex(keys.derive_secret);
  // Copies the bytes out, because the next call works on the same keys object.
  std::vector<uint8_t> early(keys.extract_secret.data, keys.extract_secret.data + 48);
  ASSERT_EQ(qtl_tls13_derive_binder_key(&keys, QTL_PSK_TYPE_RESUMPTION, &psk), 0);
  // The PSK is the same in both calls, so the difference comes from the PSK type alone.
  EXPECT_NE(Hex(keys.derive_secret), ext);

  std::string out;
  // One HMAC with counter byte 1 is the whole expansion here, since 48 bytes are exactly one
  // SHA-384 block. The doubled backslash lets Python, not C++, read the \x01 escape.
  ASSERT_EQ(plenth_test::RunCommand(
                "python3 -c \"import hmac,hashlib;H=hashlib.sha384;e=hmac.new(b'',bytes.fromhex('" +
                    qtl_test::Hex(psk_v.data(), 48) +
                    "'),H).digest();l=b'tls13 ext binder';c=H(b'').digest();"
                    "print(e.hex(), hmac.new(e,(48).to_bytes(2,'big')+bytes([len(l)])+l+bytes([48])+c+b'\\x01',H).digest().hex())\"",
                &out),
            0);
  std::istringstream in(out);
  std::string py_early, py_binder;
  in >> py_early >> py_binder;
  EXPECT_EQ(qtl_test::Hex(early.data(), 48), py_early);
  EXPECT_EQ(ext, py_binder);

  // A PSK's stored early secret is taken as it is.
  qtl_blob early_b = Blob(early);
  ASSERT_EQ(qtl_tls13_derive_early_secret(&keys, &early_b), 0);
  EXPECT_EQ(Hex(keys.extract_secret), py_early);
  EXPECT_EQ(qtl_tls13_keys_free(&keys), 0);
}

}  // namespace

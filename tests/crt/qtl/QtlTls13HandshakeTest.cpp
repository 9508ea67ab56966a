// The TLS 1.3 key schedule as a client and a server run it message by
// message, against a Python model of RFC 8446 section 7 and the
// transcript-free secrets of RFC 8448's simple 1-RTT trace.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "TestEnv.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

using qtl_test::FromHex;
using qtl_test::Hex;
using qtl_test::Pattern;
using Bytes = std::vector<uint8_t>;

// RFC 8448 section 3: the x25519 keys of both sides and what follows from
// them alone.
const char kClientPrivate[] = "49af42ba7f7994852d713ef2784bcbcaa7911de26adc5642cb634540e7ea5005";
const char kServerPrivate[] = "b1580eeadf6dd589b8ef4f2d5652578cc810e9980191ec8d058308cea216a21e";
const char kSharedSecret[] = "8bd9d4e44b70e354a3942f8208004029a4efab25ea5b33ea3e6e0fd2087652f8";
// Both secrets depend on the shared secret alone, since the "derived" steps hash an empty
// transcript. That is why they can be held to fixed values even though the tests feed made-up
// messages.
const char kHandshakeSecret[] = "1dc5e52bcb060486164940bdc47d66a9be4c19b60d299f366ce82b5904c87aca";
const char kMasterSecret[] = "18db1a5f662e4b5596f1c8aa5c2255d93cab033c884b66108ec42da368962069";

// Takes eight hex arguments in the order shared secret, ClientHello, ServerHello,
// EncryptedExtensions, certificate, CertificateVerify, server Finished, client Finished. It prints
// 15 values, one per line, which the test reads by position: py[0] is the handshake secret, py[6]
// and py[7] the client and server application secrets, py[10] the resumption master secret, py[14]
// the IV after two key updates. Add new outputs at the end, or renumber every py index.
const char kModel[] = R"PY(
import hashlib, hmac, sys
H = hashlib.sha256
def ext(salt, ikm): return hmac.new(salt, ikm, H).digest()
def label(secret, lab, ctx, n):
    full = b'tls13 ' + lab
    info = n.to_bytes(2, 'big') + bytes([len(full)]) + full + bytes([len(ctx)]) + ctx
    out, t, i = b'', b'', 1
    while len(out) < n:
        t = hmac.new(secret, t + info + bytes([i]), H).digest(); out += t; i += 1
    return out[:n]
def derive(s, lab, msgs): return label(s, lab, H(msgs).digest(), 32)
shared, ch, sh, ee, cert, cv, sf, cf = (bytes.fromhex(a) for a in sys.argv[1:9])
early = ext(b'', b'\0' * 32)
hs = ext(derive(early, b'derived', b''), shared)
c_hs, s_hs = derive(hs, b'c hs traffic', ch + sh), derive(hs, b's hs traffic', ch + sh)
ms = ext(derive(hs, b'derived', b''), b'\0' * 32)
upto_sf = ch + sh + ee + cert + cv + sf
c_ap, s_ap = derive(ms, b'c ap traffic', upto_sf), derive(ms, b's ap traffic', upto_sf)
res = derive(ms, b'res master', upto_sf + cf)
upd1 = label(c_ap, b'traffic upd', b'', 32)
upd2 = label(upd1, b'traffic upd', b'', 32)
for v in [hs, ms, label(c_hs, b'finished', b'', 32), label(s_hs, b'finished', b'', 32),
          label(c_hs, b'iv', b'', 12), label(s_hs, b'iv', b'', 12), c_ap, s_ap,
          label(c_ap, b'iv', b'', 12), label(s_ap, b'iv', b'', 12), res,
          label(res, b'resumption', b'\0\0', 32), upd1, upd2, label(upd2, b'iv', b'', 12)]:
    print(v.hex())
)PY";

// Each call makes a new key object that the caller owns. OpenSSL copies the 32 raw bytes, so the
// local buffer may go away on return.
EVP_PKEY* X25519(const char* hex) {
  Bytes raw = FromHex(hex);
  return EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size());
}

// Holds a server at index 0 and a client at index 1 that share no I/O. Tests move both through the
// schedule by setting message numbers and feeding the transcript by hand, so nothing here is
// negotiated.
class QtlTls13Schedule : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    for (int i = 0; i < 2; ++i) {
      conn_[i] = qtl_connection_new(i == 0 ? QTL_SERVER : QTL_CLIENT);
      ASSERT_NE(conn_[i], nullptr);
      qtl_connection* c = conn_[i];
      // Version and suite are set directly because no hello is parsed. The suite comes before the
      // call that updates the required handshake hashes.
      c->actual_protocol_version = QTL_TLS13;
      c->secure.cipher_suite = &qtl_tls13_aes_128_gcm_sha256;
      ASSERT_EQ(qtl_connection_set_cipher_preferences(c, "default_tls13"), 0);
      ASSERT_EQ(qtl_conn_update_required_handshake_hashes(c), 0);
      // Together with message_number, this type decides which message a connection is at; the same
      // number means another message under another type.
      c->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
    }
  }
  void TearDown() override {
    // Connections go before the config, because one of them may still refer to it.
    for (qtl_connection* c : conn_) qtl_connection_free(c);
    if (config_ != nullptr) qtl_config_free(config_);
  }
  // Gives a connection both private keys, so either role can compute the same shared secret. Call
  // it once for each connection: the keys are released once the secret is computed, so the two
  // sides must not hold the same key object.
  void SetShares(qtl_connection* c) {
    c->kex_params.client_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
    c->kex_params.client_ecc_params.evp_pkey = X25519(kClientPrivate);
    c->kex_params.server_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
    c->kex_params.server_ecc_params.evp_pkey = X25519(kServerPrivate);
  }
  // What the state machine does after a message: transcript, then secrets.
  void Handle(int message_number, const Bytes& message) {
    // Both sides get identical bytes, so any difference between them comes from their role. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    for (qtl_connection* c : conn_) {
      // The number must be set before the hash update, which looks at the current message, for
      // example to take the snapshot at the server Finished. The secrets come last because they
      // cover the message just hashed.
      c->handshake.message_number = message_number;
      qtl_blob b{};
      qtl_blob_init(&b, const_cast<uint8_t*>(message.data()), static_cast<uint32_t>(message.size()));
      ASSERT_EQ(qtl_conn_update_handshake_hashes(c, &b), 0);
      ASSERT_EQ(qtl_tls13_handle_secrets(c), 0) << qtl_strerror_name(qtl_errno);
    }
  }
  // A record sealed under one side's key opens under the other's.
  void ExpectKeysAgree(int writer_mode, int side) {
    // writer_mode doubles as an array index and 1 - writer_mode as its peer, which relies on
    // QTL_SERVER being 0 and QTL_CLIENT being 1. side picks whose traffic key is tested, and the
    // same field is read from both connections.
    qtl_connection* w = conn_[writer_mode];
    qtl_connection* r = conn_[1 - writer_mode];
    qtl_session_key* wk = side == QTL_CLIENT ? &w->secure.client_key : &w->secure.server_key;
    qtl_session_key* rk = side == QTL_CLIENT ? &r->secure.client_key : &r->secure.server_key;
    uint8_t* wiv = side == QTL_CLIENT ? w->secure.client_implicit_iv : w->secure.server_implicit_iv;
    uint8_t* riv = side == QTL_CLIENT ? r->secure.client_implicit_iv : r->secure.server_implicit_iv;
    const qtl_cipher* cipher = qtl_tls13_aes_128_gcm_sha256.record_alg->cipher;
    uint8_t buf[32] = "sealed by one, opened by other";
    // Shaped as a TLS record header: type 23 (application data), version 3.3, length 0x0020 = 32,
    // the size of buf. Both directions must pass the same bytes or the tag check fails.
    uint8_t aad[5] = {23, 3, 3, 0, 32};
    qtl_blob io{}, ivb{}, aadb{};
    qtl_blob_init(&io, buf, sizeof(buf));
    qtl_blob_init(&aadb, aad, sizeof(aad));
    // The implicit IV serves directly as the nonce, which equals the TLS 1.3 nonce for sequence
    // number 0, as XOR with zero changes nothing.
    qtl_blob_init(&ivb, wiv, 12);
    ASSERT_EQ(cipher->io.aead.encrypt(wk, &ivb, &aadb, &io, &io), 0);
    // The nonce now comes from the reader's own IV, so opening proves that key and IV both agree.
    qtl_blob_init(&ivb, riv, 12);
    ASSERT_EQ(cipher->io.aead.decrypt(rk, &ivb, &aadb, &io, &io), 0) << "side " << side;
    // Sealing is in place and the last 16 of the 32 bytes hold the GCM tag, so only the first 16
    // bytes of text survive to be compared.
    EXPECT_EQ(memcmp(buf, "sealed by one, o", 16), 0);
  }
  qtl_connection* conn_[2] = {nullptr, nullptr};  // server, client
  // Stays null unless a test creates a config; TearDown then frees it.
  qtl_config* config_ = nullptr;
};

// Collects key log lines. The object itself is passed as the callback context, so it must outlive
// every derivation on that connection. Each line is copied using its length, without relying on a
// terminating NUL.
struct KeyLog {
  std::vector<std::string> lines;
  static int Cb(void* ctx, qtl_connection*, uint8_t* line, size_t len) {
    static_cast<KeyLog*>(ctx)->lines.emplace_back(reinterpret_cast<char*>(line), len);
    return 0;
  }
};

TEST_F(QtlTls13Schedule, FullHandshakeSecretsKeysAndKeyUpdate) {
  // The library has to compute the shared secret from these keys, while the model is handed the
  // known value, so a match also covers the X25519 step.
  for (qtl_connection* c : conn_) SetShares(c);
  // The contents matter only as transcript bytes. Different seeds keep the two 36-byte Finished
  // messages distinct, so mixing them up would change the hashes.
  const Bytes ch = Pattern(196, 1), sh = Pattern(90, 2), ee = Pattern(40, 3), cert = Pattern(445, 4),
              cv = Pattern(136, 5), sf = Pattern(36, 6), cf = Pattern(36, 7);
  const std::string dir = plenth_test::MakeTempDir("tls13-sched");
  std::ofstream(dir + "/model.py") << kModel;
  std::string cmd = "python3 " + dir + "/model.py " + kSharedSecret;
  for (const Bytes* m : {&ch, &sh, &ee, &cert, &cv, &sf, &cf}) cmd += " " + Hex(m->data(), m->size());
  std::string out;
  ASSERT_EQ(plenth_test::RunCommand(cmd, &out), 0);
  std::vector<std::string> py;
  std::istringstream in(out);
  for (std::string l; in >> l;) py.push_back(l);
  ASSERT_EQ(py.size(), 15u);
  // The model is checked against the known secrets first, so that its other outputs can serve as a
  // reference.
  EXPECT_EQ(py[0], kHandshakeSecret);
  EXPECT_EQ(py[1], kMasterSecret);

  // The client logs each traffic secret as it is derived.
  KeyLog log;
  config_ = qtl_config_new();
  ASSERT_NE(config_, nullptr);
  ASSERT_EQ(qtl_config_set_key_log_cb(config_, KeyLog::Cb, &log), 0);
  ASSERT_EQ(qtl_connection_set_config(conn_[1], config_), 0);
  ASSERT_EQ(qtl_connection_set_cipher_preferences(conn_[1], "default_tls13"), 0);
  // Set before the first secret is derived, because each log line carries the client random.
  memcpy(conn_[1]->secure.client_random, Pattern(32, 9).data(), 32);
  const std::string random = Hex(conn_[1]->secure.client_random, 32);

  // The sequence of type 0x03: CLIENT_HELLO, SERVER_HELLO,
  // ENCRYPTED_EXTENSIONS, SERVER_CERT, SERVER_CERT_VERIFY, SERVER_FINISHED,
  // CLIENT_FINISHED.
  Handle(0, ch);
  Handle(1, sh);
  for (qtl_connection* c : conn_) {
    // rsa_premaster_secret holds the schedule's current secret: the handshake secret at this
    // point, the master secret after the last message.
    EXPECT_EQ(Hex(c->secure.rsa_premaster_secret, 32), kHandshakeSecret);
    EXPECT_EQ(Hex(c->handshake.client_finished, 32), py[2]);
    EXPECT_EQ(Hex(c->handshake.server_finished, 32), py[3]);
    EXPECT_EQ(Hex(c->secure.client_implicit_iv, 12), py[4]);
    EXPECT_EQ(Hex(c->secure.server_implicit_iv, 12), py[5]);
    EXPECT_EQ(c->client, &c->secure);
    EXPECT_EQ(c->server, &c->secure);
    // The shares are gone once the secret is computed.
    EXPECT_EQ(c->kex_params.client_ecc_params.evp_pkey, nullptr);
  }
  // Each side seals under its own handshake key and the peer opens, which covers both directions.
  ExpectKeysAgree(QTL_SERVER, QTL_SERVER);
  ExpectKeysAgree(QTL_CLIENT, QTL_CLIENT);

  Handle(2, ee);
  Handle(3, cert);
  Handle(4, cv);
  Handle(5, sf);
  // The server has its application secret now, the client after its Finished.
  EXPECT_EQ(Hex(conn_[0]->secure.server_app_secret, 32), py[7]);
  // The client still has its handshake IV, because its own Finished must go out under the
  // handshake keys.
  EXPECT_EQ(Hex(conn_[1]->secure.client_implicit_iv, 12), py[4]);
  Handle(6, cf);
  for (qtl_connection* c : conn_) {
    EXPECT_EQ(Hex(c->secure.rsa_premaster_secret, 32), kMasterSecret);
    // The model hashes only up to the server Finished for both application secrets. The client
    // derives them after its own Finished is in the transcript, so it has to use the earlier
    // snapshot; only the resumption master secret covers the client Finished.
    EXPECT_EQ(Hex(c->secure.client_app_secret, 32), py[6]);
    EXPECT_EQ(Hex(c->secure.server_app_secret, 32), py[7]);
    EXPECT_EQ(Hex(c->secure.client_implicit_iv, 12), py[8]);
    EXPECT_EQ(Hex(c->secure.server_implicit_iv, 12), py[9]);
    EXPECT_EQ(Hex(c->resumption_master_secret, 32), py[10]);
  }
  ExpectKeysAgree(QTL_SERVER, QTL_SERVER);
  ExpectKeysAgree(QTL_CLIENT, QTL_CLIENT);
  ASSERT_EQ(log.lines.size(), 4u);
  // Compares the label and its space (32 characters), then the random as 64 hex digits and a space
  // (65). The secret that follows is left out because the model prints no handshake traffic
  // secrets; the two lines after these are compared whole.
  EXPECT_EQ(log.lines[0].compare(0, 32 + 65, "SERVER_HANDSHAKE_TRAFFIC_SECRET " + random + " "), 0);
  EXPECT_EQ(log.lines[1].compare(0, 32 + 65, "CLIENT_HANDSHAKE_TRAFFIC_SECRET " + random + " "), 0);
  EXPECT_EQ(log.lines[2], "SERVER_TRAFFIC_SECRET_0 " + random + " " + py[7]);
  EXPECT_EQ(log.lines[3], "CLIENT_TRAFFIC_SECRET_0 " + random + " " + py[6]);

  // The ticket PSK from the resumption master secret and a nonce.
  qtl_tls13_keys keys{};
  ASSERT_EQ(qtl_tls13_keys_from_conn(&keys, conn_[1]), 0);
  // The two zero bytes match the nonce the model uses for py[11].
  uint8_t nonce_bytes[2] = {0, 0}, psk_bytes[32];
  qtl_blob res{}, nonce{}, psk{};
  qtl_blob_init(&res, conn_[1]->resumption_master_secret, 32);
  qtl_blob_init(&nonce, nonce_bytes, 2);
  qtl_blob_init(&psk, psk_bytes, 32);
  ASSERT_FALSE(qtl_failed(qtl_tls13_derive_session_ticket_secret(&keys, &res, &nonce, &psk)));
  EXPECT_EQ(Hex(psk_bytes, 32), py[11]);

  // Finished MACs: a short one is refused before any compare, a wrong one
  // after it.
  uint8_t a[32], b[32];
  memset(a, 1, sizeof(a));
  memcpy(b, a, sizeof(b));
  qtl_blob expected{}, got{};
  qtl_blob_init(&expected, a, 32);
  // The bytes are equal and only the length differs, 31 against 32, so the refusal can come from
  // nothing but the size.
  qtl_blob_init(&got, b, 31);
  EXPECT_QTL_ERROR(qtl_tls13_mac_verify(&keys, &expected, &got), QTL_ERR_SAFETY);
  qtl_blob_init(&got, b, 32);
  EXPECT_EQ(qtl_tls13_mac_verify(&keys, &expected, &got), 0);
  // Changes one bit of the last byte, so a compare that stopped early would miss it.
  b[31] ^= 1;
  EXPECT_QTL_ERROR(qtl_tls13_mac_verify(&keys, &expected, &got), QTL_ERR_BAD_MESSAGE);
  qtl_tls13_keys_free(&keys);

  // Two KeyUpdates from the client: secrets N+1 and N+2, sequence reset.
  for (int i = 0; i < 2; ++i) {
    // A nonzero low byte makes the reset visible; without it the check for 0 below could pass with
    // no reset at all.
    conn_[1]->secure.client_sequence_number[7] = 9;
    ASSERT_EQ(qtl_update_application_traffic_keys(conn_[1], QTL_CLIENT, QTL_SENDING), 0);
    // The receiver must take the same step as the sender, or its key stays one generation behind
    // and the record below fails to open.
    ASSERT_EQ(qtl_update_application_traffic_keys(conn_[0], QTL_CLIENT, QTL_RECEIVING), 0);
    // The first round expects py[12], the second py[13], which is derived from the first.
    EXPECT_EQ(Hex(conn_[1]->secure.client_app_secret, 32), py[12 + i]);
    EXPECT_EQ(conn_[1]->secure.client_sequence_number[7], 0);
    ExpectKeysAgree(QTL_CLIENT, QTL_CLIENT);
  }
  EXPECT_EQ(Hex(conn_[0]->secure.client_implicit_iv, 12), py[14]);
}

std::vector<int> g_secret_types;
// The context acts as a switch: null accepts the secret, anything else refuses it. The type is
// recorded in both cases, so clear the list before use.
int RecordSecret(void* ctx, qtl_connection*, int type, uint8_t*, uint8_t size) {
  g_secret_types.push_back(type);
  EXPECT_EQ(size, 32);
  return ctx == nullptr ? 0 : -1;
}

TEST_F(QtlTls13Schedule, QuicSecretCallback) {
  // Over QUIC each traffic secret goes to the callback; a refusal fails the step.
  qtl_connection* c = conn_[1];
  SetShares(c);
  c->quic_enabled = 1;
  c->secret_cb = RecordSecret;
  g_secret_types.clear();
  const Bytes ch = Pattern(100, 1), sh = Pattern(90, 2);
  for (int i = 0; i < 2; ++i) {
    c->handshake.message_number = i;
    qtl_blob b{};
    qtl_blob_init(&b, const_cast<uint8_t*>((i == 0 ? ch : sh).data()), static_cast<uint32_t>((i == 0 ? ch : sh).size()));
    ASSERT_EQ(qtl_conn_update_handshake_hashes(c, &b), 0);
    ASSERT_EQ(qtl_tls13_handle_secrets(c), 0);
  }
  // The ClientHello step reports nothing; the ServerHello step reports the server's secret first,
  // then the client's.
  EXPECT_EQ(g_secret_types, (std::vector<int>{QTL_SERVER_HANDSHAKE_TRAFFIC_SECRET, QTL_CLIENT_HANDSHAKE_TRAFFIC_SECRET}));
  int refuse = 1;
  c->secret_cb_ctx = &refuse;
  EXPECT_QTL_ERROR(qtl_tls13_handle_handshake_traffic_secret(c, QTL_CLIENT), QTL_ERR_CANCELLED);
  // refuse is a local variable while the connection lives until TearDown, so the pointer is
  // dropped here.
  c->secret_cb_ctx = nullptr;
}

TEST_F(QtlTls13Schedule, RetryEarlyDataAndSharedSecrets) {
  // A HelloRetryRequest puts the client side back on plaintext.
  conn_[1]->handshake.handshake_type = NEGOTIATED | HELLO_RETRY_REQUEST;
  // Starts the client on the secure parameters so that the switch back can be seen. No shares are
  // set yet, so the step succeeds only if it computes no shared secret.
  conn_[1]->client = &conn_[1]->secure;
  conn_[1]->handshake.message_number = 1;
  ASSERT_EQ(qtl_tls13_handle_secrets(conn_[1]), 0);
  EXPECT_EQ(conn_[1]->client, &conn_[1]->initial);

  // Server with early data accepted: after the ServerHello only its own
  // handshake keys; the client's come with the EndOfEarlyData.
  qtl_connection* s = conn_[0];
  SetShares(s);
  s->early_data_state = EARLY_DATA_ACCEPTED;
  s->handshake.handshake_type = NEGOTIATED | WITH_EARLY_DATA;
  s->handshake.message_number = 1;
  // Zeroed so that a client Finished key derived too early would show up as nonzero bytes.
  memset(s->handshake.client_finished, 0, 48);
  ASSERT_EQ(qtl_tls13_handle_secrets(s), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_debug_str;
  EXPECT_EQ(s->server, &s->secure);
  EXPECT_EQ(s->client, &s->initial);
  EXPECT_EQ(Hex(s->handshake.client_finished, 32), std::string(64, '0'));
  s->handshake.message_number = 3;  // SERVER_FINISHED: the snapshot, no secrets yet
  Bytes sf = Pattern(36, 8);
  qtl_blob sfb{};
  qtl_blob_init(&sfb, sf.data(), 36);
  ASSERT_EQ(qtl_conn_update_handshake_hashes(s, &sfb), 0);
  // Kept for comparison: the secret must be unchanged after the server Finished and different
  // after EndOfEarlyData.
  const std::string app_before = Hex(s->secure.server_app_secret, 32);
  ASSERT_EQ(qtl_tls13_handle_secrets(s), 0);
  EXPECT_EQ(Hex(s->secure.server_app_secret, 32), app_before);
  s->handshake.message_number = 4;  // END_OF_EARLY_DATA
  ASSERT_EQ(qtl_tls13_handle_secrets(s), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_NE(Hex(s->secure.server_app_secret, 32), app_before);
  EXPECT_EQ(s->client, &s->secure);
  EXPECT_NE(Hex(s->handshake.client_finished, 32), std::string(64, '0'));

  // Curves must match; a hybrid secret is the ECDHE bytes, then the KEM's.
  qtl_connection* c = conn_[1];
  qtl_blob secret{};
  EXPECT_QTL_ERROR(qtl_tls13_compute_ecc_shared_secret(c, &secret), QTL_ERR_NULL);
  SetShares(c);
  // Both keys are still X25519, so the curve pointer is the only mismatch.
  c->kex_params.server_ecc_params.negotiated_curve = &qtl_ecc_curve_secp256r1;
  EXPECT_QTL_ERROR(qtl_tls13_compute_ecc_shared_secret(c, &secret), QTL_ERR_SAFETY);
  ASSERT_EQ(qtl_connection_wipe_all_keyshares(c), 0);
  // With the plain curves cleared as well, only the hybrid groups set below remain for the shared
  // secret.
  c->kex_params.server_ecc_params.negotiated_curve = nullptr;
  c->kex_params.client_ecc_params.negotiated_curve = nullptr;

  qtl_kem_group_params* server = &c->kex_params.server_kem_group_params;
  qtl_kem_group_params* client = &c->kex_params.client_kem_group_params;
  server->kem_group = &qtl_x25519_kyber_512_r3;
  client->kem_group = &qtl_x25519_kyber_512_r3;
  client->ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
  client->ecc_params.evp_pkey = X25519(kClientPrivate);
  server->ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
  server->ecc_params.evp_pkey = X25519(kServerPrivate);
  // The ECDHE half is complete, but the KEM secret has not been allocated.
  EXPECT_QTL_ERROR(qtl_tls13_compute_shared_secret(c, &secret), QTL_ERR_NULL);
  // One byte short of the 32 this KEM group needs, so it is rejected for its size. The ECDHE keys
  // outlive both failures, as the later success uses them again.
  ASSERT_EQ(qtl_alloc(&client->kem_params.shared_secret, 31), 0);
  EXPECT_QTL_ERROR(qtl_tls13_compute_shared_secret(c, &secret), QTL_ERR_SAFETY);
  ASSERT_EQ(qtl_realloc(&client->kem_params.shared_secret, 32), 0);
  memset(client->kem_params.shared_secret.data, 0xAB, 32);
  ASSERT_EQ(qtl_tls13_compute_shared_secret(c, &secret), 0);
  // 32 bytes of X25519 output followed by 32 bytes of KEM secret.
  ASSERT_EQ(secret.size, 64u);
  std::string kem_hex;
  for (int i = 0; i < 32; ++i) kem_hex += "ab";
  EXPECT_EQ(Hex(secret.data, 64), kSharedSecret + kem_hex);
  // Success consumes the inputs: the KEM secret and the ECDHE keys are released, while the
  // combined secret belongs to the caller, who frees it.
  EXPECT_EQ(client->kem_params.shared_secret.data, nullptr);
  EXPECT_EQ(server->ecc_params.evp_pkey, nullptr);
  ASSERT_EQ(qtl_free(&secret), 0);
  EXPECT_QTL_ERROR(qtl_tls13_handle_secrets(nullptr), QTL_ERR_NULL);

  // A client that asks for early data needs an offered key to send it under.
  qtl_connection* fresh = qtl_connection_new(QTL_CLIENT);
  ASSERT_NE(fresh, nullptr);
  fresh->actual_protocol_version = QTL_TLS13;
  fresh->secure.cipher_suite = &qtl_tls13_aes_128_gcm_sha256;
  // Version and suite are in place and no key has been offered, so the missing key is what makes
  // the early secret fail.
  fresh->early_data_state = EARLY_DATA_REQUESTED;
  EXPECT_QTL_ERROR(qtl_tls13_handle_early_secret(fresh), QTL_ERR_NULL);
  // This connection is not in conn_, so TearDown would not free it.
  qtl_connection_free(fresh);
}

}  // namespace

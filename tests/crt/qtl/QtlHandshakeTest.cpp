// The handshake's sequence and state tables, type flags and names, headers
// and transcript hashes.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "TestEnv.h"
#include "tls/qtl_handshake.h"

namespace {

using Seq = std::vector<uint32_t>;

// TLS 1.2 sequences by the rules of the handshake type flags; empty for an
// invalid type.
Seq Tls12Sequence(uint32_t t) {
  if (t == 0) return {CLIENT_HELLO, SERVER_HELLO};
  if (!(t & NEGOTIATED) || (t & 0x80)) return {};
  const bool full = t & FULL_HANDSHAKE, auth = t & CLIENT_AUTH, no_cert = t & NO_CLIENT_CERT;
  if (!full && (t & ~(NEGOTIATED | WITH_SESSION_TICKET))) return {};
  if (no_cert && !auth) return {};
  Seq s = {CLIENT_HELLO, SERVER_HELLO};
  if (!full) {
    if (t & WITH_SESSION_TICKET) s.push_back(SERVER_NEW_SESSION_TICKET);
    s.insert(s.end(), {SERVER_CHANGE_CIPHER_SPEC, SERVER_FINISHED, CLIENT_CHANGE_CIPHER_SPEC, CLIENT_FINISHED});
  } else {
    s.push_back(SERVER_CERT);
    if (t & OCSP_STATUS) s.push_back(SERVER_CERT_STATUS);
    if (t & TLS12_PERFECT_FORWARD_SECRECY) s.push_back(SERVER_KEY);
    if (auth) s.push_back(SERVER_CERT_REQ);
    s.push_back(SERVER_HELLO_DONE);
    if (auth) s.push_back(CLIENT_CERT);
    s.push_back(CLIENT_KEY);
    if (auth && !no_cert) s.push_back(CLIENT_CERT_VERIFY);
    s.insert(s.end(), {CLIENT_CHANGE_CIPHER_SPEC, CLIENT_FINISHED});
    if (t & WITH_SESSION_TICKET) s.push_back(SERVER_NEW_SESSION_TICKET);
    s.insert(s.end(), {SERVER_CHANGE_CIPHER_SPEC, SERVER_FINISHED});
  }
  s.push_back(APPLICATION_DATA);
  return s;
}

Seq Tls13Sequence(uint32_t t) {
  const bool full = t & FULL_HANDSHAKE, auth = t & CLIENT_AUTH, no_cert = t & NO_CLIENT_CERT,
             hrr = t & HELLO_RETRY_REQUEST, mb = t & MIDDLEBOX_COMPAT, early = t & WITH_EARLY_DATA,
             early_ccs = t & EARLY_CLIENT_CCS;
  if (early_ccs && !mb) return {};
  if (!(t & NEGOTIATED)) {
    // Provisional rows before the real type is known.
    if (t & ~(HELLO_RETRY_REQUEST | MIDDLEBOX_COMPAT | EARLY_CLIENT_CCS)) return {};
    if (mb != early_ccs) return {};
    Seq s = {CLIENT_HELLO};
    if (early_ccs) s.push_back(CLIENT_CHANGE_CIPHER_SPEC);
    s.push_back(hrr ? HELLO_RETRY_MSG : SERVER_HELLO);
    return s;
  }
  if ((auth && !full) || (no_cert && !auth) || (early && (full || hrr))) return {};
  Seq s = {CLIENT_HELLO};
  if (early_ccs) s.push_back(CLIENT_CHANGE_CIPHER_SPEC);
  if (hrr) {
    s.push_back(HELLO_RETRY_MSG);
    if (mb) s.push_back(SERVER_CHANGE_CIPHER_SPEC);
    if (mb && !early_ccs) s.push_back(CLIENT_CHANGE_CIPHER_SPEC);
    s.push_back(CLIENT_HELLO);
  }
  s.push_back(SERVER_HELLO);
  if (mb && !hrr) s.push_back(SERVER_CHANGE_CIPHER_SPEC);
  s.push_back(ENCRYPTED_EXTENSIONS);
  if (auth) s.push_back(SERVER_CERT_REQ);
  if (full) s.insert(s.end(), {SERVER_CERT, SERVER_CERT_VERIFY});
  s.push_back(SERVER_FINISHED);
  if (mb && !hrr && !early_ccs) s.push_back(CLIENT_CHANGE_CIPHER_SPEC);
  if (early) s.push_back(END_OF_EARLY_DATA);
  if (auth) s.push_back(CLIENT_CERT);
  if (auth && !no_cert) s.push_back(CLIENT_CERT_VERIFY);
  s.insert(s.end(), {CLIENT_FINISHED, APPLICATION_DATA});
  return s;
}

void ExpectTable(const uint32_t (&table)[256][QTL_MAX_HANDSHAKE_MESSAGES], Seq (*rule)(uint32_t), int valid_rows) {
  int valid = 0;
  for (uint32_t t = 0; t < 256; ++t) {
    Seq want = rule(t);
    if (!want.empty()) ++valid;
    want.resize(QTL_MAX_HANDSHAKE_MESSAGES, 0);
    EXPECT_EQ(Seq(table[t], table[t] + QTL_MAX_HANDSHAKE_MESSAGES), want) << "type " << t;
  }
  EXPECT_EQ(valid, valid_rows);
}

TEST(QtlHandshakeTables, SequencesFollowTheFlags) {
  ExpectTable(handshakes, Tls12Sequence, 27);
  ExpectTable(tls13_handshakes, Tls13Sequence, 31);
}

TEST(QtlHandshakeTables, StateRows) {
  struct Want {
    uint32_t id;
    uint8_t record, message;
    char writer;
  };
  // TLS 1.2, then the rows TLS 1.3 has its own or leaves out.
  const Want tls12[] = {{CLIENT_HELLO, 22, 1, 'C'},        {SERVER_HELLO, 22, 2, 'S'},
                        {SERVER_CERT, 22, 11, 'S'},        {SERVER_NEW_SESSION_TICKET, 22, 4, 'S'},
                        {SERVER_CERT_STATUS, 22, 22, 'S'}, {SERVER_KEY, 22, 12, 'S'},
                        {SERVER_CERT_REQ, 22, 13, 'S'},    {SERVER_HELLO_DONE, 22, 14, 'S'},
                        {CLIENT_CERT, 22, 11, 'C'},        {CLIENT_KEY, 22, 16, 'C'},
                        {CLIENT_CERT_VERIFY, 22, 15, 'C'}, {CLIENT_CHANGE_CIPHER_SPEC, 20, 0, 'C'},
                        {CLIENT_FINISHED, 22, 20, 'C'},    {SERVER_CHANGE_CIPHER_SPEC, 20, 0, 'S'},
                        {SERVER_FINISHED, 22, 20, 'S'},    {ENCRYPTED_EXTENSIONS, 0, 0, 0},
                        {SERVER_CERT_VERIFY, 0, 0, 0},     {HELLO_RETRY_MSG, 0, 0, 0},
                        {END_OF_EARLY_DATA, 0, 0, 0},      {APPLICATION_DATA, 23, 0, 'B'}};
  for (const Want& w : tls12) {
    const qtl_handshake_state_row& row = state_machine[w.id];
    EXPECT_EQ(row.record_type, w.record) << message_names[w.id];
    EXPECT_EQ(row.message_type, w.message) << message_names[w.id];
    EXPECT_EQ(row.writer, w.writer) << message_names[w.id];
    Want w13 = w;
    switch (w.id) {
      case SERVER_NEW_SESSION_TICKET: case SERVER_CERT_STATUS: case SERVER_KEY: case SERVER_HELLO_DONE:
      case CLIENT_KEY: w13 = {w.id, 0, 0, 0}; break;
      case ENCRYPTED_EXTENSIONS: w13 = {w.id, 22, 8, 'S'}; break;
      case SERVER_CERT_VERIFY: w13 = {w.id, 22, 15, 'S'}; break;
      case HELLO_RETRY_MSG: w13 = {w.id, 22, 2, 'S'}; break;
      case END_OF_EARLY_DATA: w13 = {w.id, 22, 5, 'C'}; break;
      default: break;
    }
    const qtl_handshake_state_row& row13 = tls13_state_machine[w.id];
    EXPECT_EQ(row13.record_type, w13.record) << message_names[w.id];
    EXPECT_EQ(row13.message_type, w13.message) << message_names[w.id];
    EXPECT_EQ(row13.writer, w13.writer) << message_names[w.id];
  }
  EXPECT_STREQ(message_names[SERVER_NEW_SESSION_TICKET], "SERVER_NEW_SESSION_TICKET");
  EXPECT_STREQ(message_names[APPLICATION_DATA], "APPLICATION_DATA");
  qtl_test::InitTls();
  EXPECT_QTL_ERROR(qtl_always_fail_send(nullptr), QTL_ERR_HANDSHAKE_UNREACHABLE);
  EXPECT_QTL_ERROR(qtl_always_fail_recv(nullptr), QTL_ERR_HANDSHAKE_UNREACHABLE);
}

class QtlHandshakeConn : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    conn_ = qtl_connection_new(QTL_CLIENT);
    ASSERT_NE(conn_, nullptr);
  }
  void TearDown() override { qtl_connection_free(conn_); }
  qtl_connection* conn_ = nullptr;
};

TEST_F(QtlHandshakeConn, FlagsAreGuardedPerFamily) {
  conn_->actual_protocol_version = QTL_TLS12;
  EXPECT_QTL_ERROR(qtl_handshake_type_set_tls13_flag(conn_, HELLO_RETRY_REQUEST), QTL_ERR_HANDSHAKE_STATE);
  EXPECT_EQ(conn_->handshake.handshake_type, 0u);
  EXPECT_QTL_OK(qtl_handshake_type_set_tls12_flag(conn_, NEGOTIATED | OCSP_STATUS));
  EXPECT_TRUE(qtl_handshake_type_check_tls12_flag(conn_, OCSP_STATUS));
  EXPECT_FALSE(qtl_handshake_type_check_tls13_flag(conn_, MIDDLEBOX_COMPAT));
  EXPECT_QTL_OK(qtl_handshake_type_unset_tls12_flag(conn_, OCSP_STATUS));
  EXPECT_EQ(conn_->handshake.handshake_type, uint32_t(NEGOTIATED));
  conn_->handshake.handshake_type = 0xFF;
  EXPECT_FALSE(qtl_is_hello_retry_handshake(conn_));

  conn_->actual_protocol_version = QTL_TLS13;
  conn_->handshake.handshake_type = NEGOTIATED;
  EXPECT_QTL_ERROR(qtl_handshake_type_set_tls12_flag(conn_, OCSP_STATUS), QTL_ERR_HANDSHAKE_STATE);
  EXPECT_QTL_ERROR(qtl_handshake_type_unset_tls12_flag(conn_, NEGOTIATED), QTL_ERR_HANDSHAKE_STATE);
  EXPECT_EQ(conn_->handshake.handshake_type, uint32_t(NEGOTIATED));
  EXPECT_QTL_OK(qtl_handshake_type_set_tls13_flag(conn_, HELLO_RETRY_REQUEST));
  EXPECT_FALSE(qtl_handshake_type_check_tls12_flag(conn_, TLS12_PERFECT_FORWARD_SECRECY));
  EXPECT_TRUE(qtl_is_hello_retry_handshake(conn_));
  EXPECT_TRUE(qtl_handshake_type_check_flag(conn_, HELLO_RETRY_REQUEST));
  EXPECT_QTL_OK(qtl_handshake_type_reset(conn_));
  EXPECT_EQ(conn_->handshake.handshake_type, 0u);

  EXPECT_QTL_ERROR(qtl_handshake_type_set_flag(nullptr, 1), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_handshake_type_set_tls12_flag(nullptr, 1), QTL_ERR_NULL);
  EXPECT_QTL_ERROR(qtl_handshake_type_set_tls13_flag(nullptr, 1), QTL_ERR_NULL);
  EXPECT_FALSE(qtl_handshake_type_check_flag(nullptr, 1));
  EXPECT_FALSE(qtl_is_hello_retry_handshake(nullptr));
}

TEST_F(QtlHandshakeConn, TypeNamesPerFamily) {
  EXPECT_STREQ(qtl_connection_get_handshake_type_name(conn_), "INITIAL");
  conn_->actual_protocol_version = QTL_TLS13;
  conn_->handshake.handshake_type = 0xFF;
  const std::string all13 =
      "NEGOTIATED|FULL_HANDSHAKE|CLIENT_AUTH|NO_CLIENT_CERT|HELLO_RETRY_REQUEST|MIDDLEBOX_COMPAT|WITH_EARLY_DATA|"
      "EARLY_CLIENT_CCS";
  EXPECT_EQ(all13.size(), 122u);
  EXPECT_EQ(qtl_connection_get_handshake_type_name(conn_), all13);
  conn_->handshake.handshake_type = 0x13;
  EXPECT_STREQ(qtl_connection_get_handshake_type_name(conn_), "NEGOTIATED|FULL_HANDSHAKE|HELLO_RETRY_REQUEST");
  conn_->actual_protocol_version = QTL_TLS12;
  EXPECT_STREQ(qtl_connection_get_handshake_type_name(conn_), "NEGOTIATED|FULL_HANDSHAKE|TLS12_PERFECT_FORWARD_SECRECY");
  conn_->handshake.handshake_type = 0x7F;
  EXPECT_STREQ(qtl_connection_get_handshake_type_name(conn_),
               "NEGOTIATED|FULL_HANDSHAKE|CLIENT_AUTH|NO_CLIENT_CERT|TLS12_PERFECT_FORWARD_SECRECY|OCSP_STATUS|"
               "WITH_SESSION_TICKET");
  // The cached entry comes back the same.
  const char* first = qtl_connection_get_handshake_type_name(conn_);
  EXPECT_EQ(qtl_connection_get_handshake_type_name(conn_), first);
  EXPECT_EQ(qtl_connection_get_handshake_type_name(nullptr), nullptr);
}

TEST(QtlHandshakeHeader, WriteFinishParse) {
  qtl_test::InitTls();
  qtl_stuffer s{};
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 0), 0);
  ASSERT_EQ(qtl_stuffer_write_bytes(&s, reinterpret_cast<const uint8_t*>("abc"), 3), 0);
  EXPECT_QTL_ERROR(qtl_handshake_write_header(&s, 1), QTL_ERR_HANDSHAKE_STATE);
  EXPECT_QTL_ERROR(qtl_handshake_finish_header(&s), QTL_ERR_SIZE_MISMATCH);
  ASSERT_EQ(qtl_stuffer_wipe(&s), 0);
  ASSERT_EQ(qtl_handshake_write_header(&s, 20), 0);
  ASSERT_EQ(qtl_handshake_finish_header(&s), 0);
  EXPECT_EQ(qtl_test::Hex(s.blob.data, s.write_cursor), "14000000");
  ASSERT_EQ(qtl_stuffer_write_bytes(&s, reinterpret_cast<const uint8_t*>("body!"), 5), 0);
  ASSERT_EQ(qtl_handshake_finish_header(&s), 0);
  EXPECT_EQ(qtl_test::Hex(s.blob.data, s.write_cursor), "14000005626f647921");
  // A body a u24 cannot describe is refused.
  ASSERT_EQ(qtl_stuffer_wipe(&s), 0);
  ASSERT_EQ(qtl_handshake_write_header(&s, 11), 0);
  ASSERT_EQ(qtl_stuffer_skip_write(&s, 0xFFFFFF), 0);
  EXPECT_QTL_OK(qtl_handshake_finish_header(&s));
  EXPECT_EQ(qtl_test::Hex(s.blob.data, 4), "0bffffff");
  ASSERT_EQ(qtl_stuffer_write_uint8(&s, 0), 0);
  EXPECT_QTL_ERROR(qtl_handshake_finish_header(&s), QTL_ERR_SIZE_MISMATCH);
  ASSERT_EQ(qtl_stuffer_free(&s), 0);

  qtl_connection* conn = qtl_connection_new(QTL_SERVER);
  ASSERT_NE(conn, nullptr);
  uint8_t type = 0;
  uint32_t length = 0;
  const uint8_t hdr[] = {2, 0x01, 0x02, 0x03};
  ASSERT_EQ(qtl_stuffer_write_bytes(&conn->handshake.io, hdr, 3), 0);
  EXPECT_QTL_ERROR(qtl_handshake_parse_header(conn, &type, &length), QTL_ERR_SIZE_MISMATCH);
  ASSERT_EQ(qtl_stuffer_write_bytes(&conn->handshake.io, hdr + 3, 1), 0);
  ASSERT_EQ(qtl_handshake_parse_header(conn, &type, &length), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(length, 0x010203u);
  qtl_connection_free(conn);
}

std::string Digest(qtl_connection* conn, qtl_hash_algorithm alg) {
  qtl_hash_state running{}, copy{};
  uint8_t size = 0, out[QTL_MAX_DIGEST_LEN];
  EXPECT_EQ(qtl_handshake_get_hash_state(conn, alg, &running), 0);
  EXPECT_EQ(qtl_hash_digest_size(alg, &size), 0);
  EXPECT_EQ(qtl_hash_new(&copy), 0);
  EXPECT_EQ(qtl_hash_init(&copy, alg), 0);
  EXPECT_EQ(qtl_hash_copy(&copy, &running), 0);
  EXPECT_EQ(qtl_hash_digest(&copy, out, size), 0);
  qtl_hash_free(&copy);
  return qtl_test::Hex(out, size);
}

int Feed(qtl_connection* conn, const std::vector<uint8_t>& bytes) {
  qtl_blob b{};
  qtl_blob_init(&b, const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return qtl_conn_update_handshake_hashes(conn, &b);
}

// Evaluates Python expressions over hashlib in one interpreter run.
std::vector<std::string> Python(const std::vector<std::string>& exprs) {
  std::string script = "import hashlib";
  for (const std::string& e : exprs) script += "; print(" + e + ")";
  std::string out;
  EXPECT_EQ(plenth_test::RunCommand("python3 -c \"" + script + "\"", &out), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines.size(), exprs.size());
  lines.resize(exprs.size());
  return lines;
}

TEST_F(QtlHandshakeConn, RequiredHashesFollowVersionAndClientAuth) {
  const std::vector<uint8_t> msg = qtl_test::Pattern(77, 3);
  const std::string bytes = "bytes.fromhex('" + qtl_test::Hex(msg.data(), msg.size()) + "')";
  const std::vector<std::string> py =
      Python({"hashlib.md5(" + bytes + ").hexdigest()",
              "hashlib.md5(" + bytes + ").hexdigest() + hashlib.sha1(" + bytes + ").hexdigest()",
              "hashlib.sha256(b'').hexdigest()", "hashlib.sha384(" + bytes + ").hexdigest()",
              "hashlib.md5(b'').hexdigest()"});

  // TLS 1.0 without client authentication: MD5, SHA-1 and MD5+SHA-1 only.
  conn_->actual_protocol_version = QTL_TLS10;
  conn_->secure.cipher_suite = &qtl_rsa_with_aes_128_cbc_sha;
  ASSERT_EQ(qtl_conn_update_required_handshake_hashes(conn_), 0);
  EXPECT_TRUE(qtl_handshake_is_hash_required(&conn_->handshake, QTL_HASH_MD5));
  EXPECT_FALSE(qtl_handshake_is_hash_required(&conn_->handshake, QTL_HASH_SHA256));
  ASSERT_EQ(Feed(conn_, msg), 0);
  EXPECT_EQ(Digest(conn_, QTL_HASH_MD5), py[0]);
  EXPECT_EQ(Digest(conn_, QTL_HASH_MD5_SHA1), py[1]);
  EXPECT_EQ(Digest(conn_, QTL_HASH_SHA256), py[2]);

  // TLS 1.2 with client authentication possible: every hash until the
  // client's CertificateVerify, then only the suite's.
  ASSERT_EQ(qtl_handshake_hashes_wipe(conn_->handshake.hashes).value, 0);
  conn_->actual_protocol_version = QTL_TLS12;
  conn_->secure.cipher_suite = &qtl_ecdhe_rsa_with_aes_256_gcm_sha384;
  ASSERT_EQ(qtl_connection_set_client_auth_type(conn_, QTL_CERT_AUTH_OPTIONAL), 0);
  conn_->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE | CLIENT_AUTH;
  conn_->handshake.message_number = 6;  // CLIENT_KEY
  ASSERT_EQ(qtl_conn_update_required_handshake_hashes(conn_), 0);
  for (int alg = 0; alg < QTL_HASH_SENTINEL; ++alg) {
    EXPECT_TRUE(qtl_handshake_is_hash_required(&conn_->handshake, static_cast<qtl_hash_algorithm>(alg)));
  }
  conn_->handshake.message_number = 8;  // CLIENT_CHANGE_CIPHER_SPEC
  ASSERT_EQ(qtl_conn_update_required_handshake_hashes(conn_), 0);
  ASSERT_EQ(Feed(conn_, msg), 0);
  EXPECT_EQ(Digest(conn_, QTL_HASH_SHA384), py[3]);
  EXPECT_EQ(Digest(conn_, QTL_HASH_SHA256), py[2]);
  EXPECT_EQ(Digest(conn_, QTL_HASH_MD5), py[4]);

  qtl_hash_state out{};
  EXPECT_QTL_ERROR(qtl_handshake_get_hash_state(conn_, QTL_HASH_NONE, &out), QTL_ERR_HASH_INVALID_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_handshake_get_hash_state(conn_, QTL_HASH_SENTINEL, &out), QTL_ERR_HASH_INVALID_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_handshake_reset_hash_state(conn_, QTL_HASH_SENTINEL), QTL_ERR_HASH_INVALID_ALGORITHM);
  EXPECT_QTL_ERROR(qtl_conn_update_handshake_hashes(conn_, nullptr), QTL_ERR_NULL);
  qtl_handshake_hashes* none = nullptr;
  EXPECT_QTL_OK(qtl_handshake_hashes_free(&none));
  EXPECT_QTL_ERROR(qtl_handshake_hashes_new(&conn_->handshake.hashes), QTL_ERR_SAFETY);
}

TEST_F(QtlHandshakeConn, HelloRetryTranscriptAndSnapshots) {
  conn_->actual_protocol_version = QTL_TLS13;
  conn_->secure.cipher_suite = &qtl_tls13_aes_128_gcm_sha256;
  ASSERT_EQ(qtl_conn_update_required_handshake_hashes(conn_), 0);
  const std::vector<uint8_t> ch1 = qtl_test::Pattern(212, 1), hrr = qtl_test::Pattern(88, 2),
                             ch2 = qtl_test::Pattern(240, 3), sh = qtl_test::Pattern(90, 4);
  auto B = [](const std::vector<uint8_t>& v) { return "bytes.fromhex('" + qtl_test::Hex(v.data(), v.size()) + "')"; };

  conn_->handshake.handshake_type = NEGOTIATED | HELLO_RETRY_REQUEST;
  ASSERT_EQ(Feed(conn_, ch1), 0);
  conn_->handshake.message_number = 1;  // HELLO_RETRY_MSG
  ASSERT_EQ(qtl_server_hello_retry_recreate_transcript(conn_), 0);
  ASSERT_EQ(Feed(conn_, hrr), 0);
  conn_->handshake.message_number = 2;
  ASSERT_EQ(Feed(conn_, ch2), 0);
  const std::string synthetic = "b'\\\\xfe\\\\x00\\\\x00\\\\x20' + hashlib.sha256(" + B(ch1) + ").digest()";
  const std::vector<std::string> py =
      Python({"hashlib.sha256(" + synthetic + " + " + B(hrr) + " + " + B(ch2) + ").hexdigest()",
              "hashlib.sha256(" + synthetic + " + " + B(hrr) + " + " + B(ch2) + " + " + B(sh) + ").hexdigest()"});
  EXPECT_EQ(Digest(conn_, QTL_HASH_SHA256), py[0]);

  // The server-hello snapshot follows the ServerHello, however many
  // fragments it comes in.
  conn_->handshake.message_number = 3;  // SERVER_HELLO
  ASSERT_EQ(Feed(conn_, std::vector<uint8_t>(sh.begin(), sh.begin() + 40)), 0);
  ASSERT_EQ(Feed(conn_, std::vector<uint8_t>(sh.begin() + 40, sh.end())), 0);
  conn_->handshake.message_number = 4;
  ASSERT_EQ(Feed(conn_, hrr), 0);
  uint8_t snap[32];
  qtl_hash_state copy{};
  ASSERT_EQ(qtl_hash_new(&copy), 0);
  ASSERT_EQ(qtl_hash_init(&copy, QTL_HASH_SHA256), 0);
  ASSERT_EQ(qtl_hash_copy(&copy, &conn_->handshake.hashes->server_hello_copy), 0);
  ASSERT_EQ(qtl_hash_digest(&copy, snap, 32), 0);
  qtl_hash_free(&copy);
  EXPECT_EQ(qtl_test::Hex(snap, 32), py[1]);
  EXPECT_QTL_ERROR(qtl_server_hello_retry_recreate_transcript(nullptr), QTL_ERR_NULL);
}

}  // namespace

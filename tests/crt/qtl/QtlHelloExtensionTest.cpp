// The hello extension records (names, ALPN, fragment length, signature
// algorithms, groups and point formats) on crafted extension bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QtlTlsTestSupport.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "crypto/qtl_pq_crypto.h"
#include "tls/qtl_signature_algorithms.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives single extension records without a handshake. One connection and one stuffer are shared
// by the helpers: Conn frees the previous connection, and both In and Sent wipe the stuffer.
class QtlNameExtension : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
    // Growable, since a crafted body can exceed the first 64 bytes; the longest name used here
    // makes one of 261.
    ASSERT_EQ(qtl_stuffer_growable_alloc(&io_, 64), 0);
  }
  void TearDown() override {
    qtl_stuffer_free(&io_);
    if (conn_ != nullptr) qtl_connection_free(conn_);
    qtl_config_free(config_);
  }
  // The policy decides which groups and signature algorithms the connection offers, and the
  // version is set by hand because nothing is negotiated. Settings in config_ are changed by the
  // tests before they call this.
  qtl_connection* Conn(qtl_mode mode, const char* policy = "default_tls13", uint8_t version = QTL_TLS12) {
    if (conn_ != nullptr) qtl_connection_free(conn_);
    conn_ = qtl_connection_new(mode);
    EXPECT_NE(conn_, nullptr);
    EXPECT_EQ(qtl_connection_set_config(conn_, config_), 0);
    EXPECT_EQ(qtl_connection_set_cipher_preferences(conn_, policy), 0);
    conn_->actual_protocol_version = version;
    return conn_;
  }
  // Puts the bytes into the shared stuffer as a received extension body. The returned pointer is
  // good for one recv, as the next In or Sent replaces its content.
  qtl_stuffer* In(const Bytes& bytes) {
    EXPECT_EQ(qtl_stuffer_wipe(&io_), 0);
    // An empty vector may have a null data pointer, so nothing is written and the stuffer stays
    // empty.
    if (!bytes.empty()) {
      EXPECT_EQ(qtl_stuffer_write_bytes(&io_, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
    return &io_;
  }
  // Sends for conn_, the connection made last, and not for one passed in. The result is a copy of
  // the body alone, without the extension's type and length, and stays valid when the stuffer is
  // used again.
  Bytes Sent(const qtl_extension_type& ext) {
    EXPECT_EQ(qtl_stuffer_wipe(&io_), 0);
    EXPECT_EQ(ext.send(conn_, &io_), 0);
    return Bytes(io_.blob.data, io_.blob.data + io_.write_cursor);
  }
  // Sets the connection's own ALPN list in order of preference. It returns void so that ASSERT can
  // be used.
  static void SetProtocols(qtl_connection* conn, std::initializer_list<const char*> names) {
    std::vector<const char*> list(names);
    ASSERT_EQ(qtl_connection_set_protocol_preferences(conn, list.data(), static_cast<int>(list.size())), 0);
  }

  qtl_config* config_ = nullptr;
  qtl_connection* conn_ = nullptr;
  qtl_stuffer io_{};
};

TEST_F(QtlNameExtension, ServerNameIsSentAndMalformedOnesAreNotUsed) {
  qtl_connection* client = Conn(QTL_CLIENT);
  EXPECT_FALSE(qtl_client_server_name_extension.should_send(client));
  ASSERT_EQ(qtl_set_server_name(client, "db.example"), 0);
  EXPECT_TRUE(qtl_client_server_name_extension.should_send(client));
  const Bytes body = Sent(qtl_client_server_name_extension);
  // The list length 13 covers the type byte 0, the two length bytes and the 10 letters of the
  // name.
  EXPECT_EQ(body, (Bytes{0, 13, 0, 0, 10, 'd', 'b', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e'}));

  Bytes long_name = {1, 4, 0, 1, 0};
  long_name.resize(long_name.size() + 256, 'a');
  struct Case {
    Bytes in;
    std::string name;
  };
  const Case cases[] = {
      {body, "db.example"},
      {{0, 13, 1, 0, 10, 'd', 'b', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e'}, ""},  // not host_name
      {long_name, ""},
      {{0, 20, 0, 0, 2, 'a', 'b'}, ""},  // list past the data
      {{0, 5, 0, 0, 9, 'a', 'b'}, ""},   // name past the data
      {{0}, ""},
  };
  // recv reports success for the malformed bodies too. They leave the name empty, and the
  // handshake can go on as if none had been sent.
  for (const Case& c : cases) {
    // Each case needs a new server, because a name that is already set is not replaced.
    qtl_connection* server = Conn(QTL_SERVER);
    EXPECT_QTL_OK(qtl_client_server_name_extension.recv(server, In(c.in)));
    EXPECT_EQ(std::string(server->server_name), c.name) << c.in.size();
  }
  // A name already chosen stays.
  qtl_connection* server = Conn(QTL_SERVER);
  snprintf(server->server_name, sizeof(server->server_name), "%s", "first");
  EXPECT_QTL_OK(qtl_client_server_name_extension.recv(server, In(body)));
  EXPECT_STREQ(server->server_name, "first");
}

// The acknowledgement needs two things: a server name that was used, and a handshake that is full
// or not yet negotiated.
TEST_F(QtlNameExtension, ServerNameAcknowledgedOnlyInFullHandshakes) {
  qtl_connection* server = Conn(QTL_SERVER);
  const std::pair<uint32_t, bool> cases[] = {
      {INITIAL, true}, {NEGOTIATED | FULL_HANDSHAKE, true}, {NEGOTIATED, false}};
  server->server_name_used = 1;
  for (const auto& c : cases) {
    server->handshake.handshake_type = c.first;
    EXPECT_EQ(qtl_server_server_name_extension.should_send(server), c.second) << c.first;
  }
  server->server_name_used = 0;
  server->handshake.handshake_type = INITIAL;
  // INITIAL was accepted in the loop above, so the cleared server_name_used is what stops the
  // extension here.
  EXPECT_FALSE(qtl_server_server_name_extension.should_send(server));
  EXPECT_TRUE(Sent(qtl_server_server_name_extension).empty());

  qtl_connection* client = Conn(QTL_CLIENT);
  // The body is empty by design. Its arrival alone tells the client that the name was used.
  EXPECT_QTL_OK(qtl_server_server_name_extension.recv(client, In({})));
  EXPECT_TRUE(client->server_name_used);
}

// Follows ALPN from the client's offer through the server's choice to the answer, with malformed
// lists along the way.
TEST_F(QtlNameExtension, AlpnChoiceFollowsTheServersOrder) {
  qtl_connection* client = Conn(QTL_CLIENT);
  EXPECT_FALSE(qtl_client_alpn_extension.should_send(client));
  SetProtocols(client, {"h2", "pg"});
  EXPECT_TRUE(qtl_client_alpn_extension.should_send(client));
  const Bytes offer = Sent(qtl_client_alpn_extension);
  // The list length 6 counts both entries, each a length byte and two letters.
  EXPECT_EQ(offer, (Bytes{0, 6, 2, 'h', '2', 2, 'p', 'g'}));

  struct Case {
    std::initializer_list<const char*> server_list;
    Bytes in;
    std::string chosen;
  };
  // In the first row the client names h2 first, yet pg wins because it heads the server's list. In
  // the third nothing matches, which leaves the choice empty and is not an error.
  const Case cases[] = {
      {{"pg", "h2"}, offer, "pg"},
      {{"x", "h2"}, offer, "h2"},
      {{"x"}, offer, ""},
      {{"pg"}, {0, 2, 1, 'p'}, ""},        // too short: ignored
      {{"pg"}, {0, 9, 2, 'p', 'g'}, ""},   // past the data: ignored
  };
  for (const Case& c : cases) {
    qtl_connection* server = Conn(QTL_SERVER);
    SetProtocols(server, c.server_list);
    EXPECT_QTL_OK(qtl_client_alpn_extension.recv(server, In(c.in)));
    EXPECT_EQ(std::string(server->application_protocol), c.chosen) << c.in.size();
  }
  qtl_connection* server = Conn(QTL_SERVER);
  SetProtocols(server, {"pg"});
  // The list length 4 agrees with the data, but the second entry claims 9 bytes that are not
  // there. Unlike a wrong list length, which is ignored, a broken entry fails.
  EXPECT_QTL_ERROR(qtl_client_alpn_extension.recv(server, In({0, 4, 2, 'h', '2', 9})), QTL_ERR_BAD_MESSAGE);
  // No list of its own: the offer is ignored.
  server = Conn(QTL_SERVER);
  EXPECT_QTL_OK(qtl_client_alpn_extension.recv(server, In(offer)));
  EXPECT_STREQ(server->application_protocol, "");

  // The answer and its receipt.
  snprintf(server->application_protocol, sizeof(server->application_protocol), "%s", "pg");
  EXPECT_TRUE(qtl_server_alpn_extension.should_send(server));
  const Bytes answer = Sent(qtl_server_alpn_extension);
  EXPECT_EQ(answer, (Bytes{0, 3, 2, 'p', 'g'}));
  client = Conn(QTL_CLIENT);
  // Too short an answer is ignored and leaves the protocol empty, so the next call can still set
  // it.
  EXPECT_QTL_OK(qtl_server_alpn_extension.recv(client, In({0, 2, 1, 'p'})));
  EXPECT_STREQ(client->application_protocol, "");
  EXPECT_QTL_OK(qtl_server_alpn_extension.recv(client, In(answer)));
  EXPECT_STREQ(client->application_protocol, "pg");
  // The entry claims 5 bytes where 2 are left. The failed read surfaces as a null error, not as a
  // bad message.
  EXPECT_QTL_ERROR(qtl_server_alpn_extension.recv(client, In({0, 3, 5, 'p', 'g'})), QTL_ERR_NULL);
}

// The codes stand for powers of two: 2 is 1024 bytes and 4 is 4096. The server takes a code only
// when its configuration accepts the extension, and the client takes only an echo of its own.
TEST_F(QtlNameExtension, MaxFragmentLength) {
  struct Case {
    bool accept;
    uint8_t code;
    uint8_t negotiated;
    uint16_t fragment;  // 0: unchanged
  };
  // The unknown code 5 changes nothing. Code 0 does change the outgoing fragment length, yet it
  // leaves no negotiated code, so the server sends no answer for it.
  const Case cases[] = {
      {false, 2, 0, 0}, {true, 2, 2, 1024}, {true, 4, 4, 4096}, {true, 5, 0, 0}, {true, 0, 0, 8087}};
  for (const Case& c : cases) {
    config_->accept_max_fragment_length = c.accept;
    qtl_connection* server = Conn(QTL_SERVER);
    // Read from the new connection before recv, to compare against in the cases where the length
    // must stay as it was.
    const uint16_t before = server->max_outgoing_fragment_length;
    EXPECT_QTL_OK(qtl_client_max_frag_len_extension.recv(server, In({c.code})));
    EXPECT_EQ(server->negotiated_mfl_code, c.negotiated) << int(c.code);
    EXPECT_EQ(server->max_outgoing_fragment_length, c.fragment ? c.fragment : before) << int(c.code);
    EXPECT_EQ(qtl_server_max_fragment_length_extension.should_send(server), c.negotiated != 0);
  }
  config_->max_fragment_length_code = 2;
  qtl_connection* client = Conn(QTL_CLIENT);
  EXPECT_TRUE(qtl_client_max_frag_len_extension.should_send(client));
  EXPECT_EQ(Sent(qtl_client_max_frag_len_extension), (Bytes{2}));
  // The client asked for code 2, so an answer of 3 is refused.
  EXPECT_QTL_ERROR(qtl_server_max_fragment_length_extension.recv(client, In({3})), QTL_ERR_MAX_FRAG_LEN_MISMATCH);
  // Raised to the maximum first, so that the 1024 below can only come from the accepted answer.
  client->max_outgoing_fragment_length = QTL_TLS_MAXIMUM_FRAGMENT_LENGTH;
  EXPECT_QTL_OK(qtl_server_max_fragment_length_extension.recv(client, In({2})));
  EXPECT_EQ(client->negotiated_mfl_code, 2);
  EXPECT_EQ(client->max_outgoing_fragment_length, 1024);
}

// The extension belongs to TLS 1.2 and later, which is why the same client declines to send it
// under TLS 1.1.
TEST_F(QtlNameExtension, SignatureAlgorithms) {
  qtl_connection* client = Conn(QTL_CLIENT);
  client->actual_protocol_version = QTL_TLS11;
  EXPECT_FALSE(qtl_client_signature_algorithms_extension.should_send(client));
  client->actual_protocol_version = QTL_TLS12;
  EXPECT_TRUE(qtl_client_signature_algorithms_extension.should_send(client));
  // The size function includes the extension's header of 4 bytes, two for the type and two for the
  // length, while Sent returns the body alone.
  EXPECT_EQ(qtl_extensions_client_signature_algorithms_size(client),
            static_cast<int>(Sent(qtl_client_signature_algorithms_extension).size()) + 4);

  qtl_connection* server = Conn(QTL_SERVER);
  EXPECT_QTL_OK(qtl_client_signature_algorithms_extension.recv(server, In({0, 4, 8, 4, 4, 3})));
  EXPECT_EQ(server->handshake_params.client_sig_hash_algs.len, 2);
  // The body holds a length of 4 and the schemes 0x0804 and 0x0403, both kept in the order
  // received.
  EXPECT_EQ(server->handshake_params.client_sig_hash_algs.iana_list[1], 0x0403);

  client = Conn(QTL_CLIENT);
  // What a server sends goes into server_sig_hash_algs. The client list stays empty, so the two
  // directions are not mixed up.
  EXPECT_QTL_OK(qtl_server_signature_algorithms_extension.recv(client, In({0, 2, 8, 4})));
  EXPECT_EQ(client->handshake_params.server_sig_hash_algs.len, 1);
  EXPECT_EQ(client->handshake_params.client_sig_hash_algs.len, 0);
  // The record from the server is mandatory: leaving it out is an error.
  EXPECT_QTL_ERROR(qtl_server_signature_algorithms_extension.if_missing(client), QTL_ERR_MISSING_EXTENSION);
}

// Builds a group list body: two bytes of length, then each id with the high byte first. Ids({29,
// 23}) gives 0, 4, 0, 29, 0, 23. The high length byte is fixed at 0, so a list must stay below 128
// ids.
Bytes Ids(std::initializer_list<uint16_t> ids) {
  Bytes out = {0, static_cast<uint8_t>(ids.size() * 2)};
  for (uint16_t id : ids) out.insert(out.end(), {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
  return out;
}

TEST_F(QtlNameExtension, ClientListsHybridGroupsBeforeCurves) {
  const uint16_t kyber_x25519 = qtl_x25519_kyber_512_r3.iana_id, kyber_p256 = qtl_secp256r1_kyber_512_r3.iana_id;
  qtl_connection* client = Conn(QTL_CLIENT, "default_tls13", QTL_TLS13);
  EXPECT_TRUE(qtl_client_supported_groups_extension.should_send(client));
  // 29, 23 and 24 are x25519, secp256r1 and secp384r1, in the order of the policy's preference.
  EXPECT_EQ(Sent(qtl_client_supported_groups_extension), Ids({29, 23, 24}));

  client = Conn(QTL_CLIENT, "PQ-TLS-1-0-2021-05-24", QTL_TLS13);
  const Bytes hybrid = Sent(qtl_client_supported_groups_extension);
  // Whether hybrid groups are offered depends on the build and the machine, so both outcomes are
  // covered.
  if (qtl_pq_is_enabled()) {
    ASSERT_GE(hybrid.size(), 10u);
    // Built with Ids and then compared without its first two bytes, since the real list is longer
    // and has another length there.
    const Bytes first = Ids({kyber_x25519, kyber_p256});
    EXPECT_EQ(Bytes(hybrid.begin() + 2, hybrid.begin() + 6), Bytes(first.begin() + 2, first.end()));
    // The last six bytes are the three plain curves, so a peer that knows no hybrid group still
    // finds them.
    EXPECT_EQ(Bytes(hybrid.end() - 6, hybrid.end()), (Bytes{0, 29, 0, 23, 0, 24}));
    // A group whose KEM has no operations is not offered.
    if (qtl_secp256r1_bike_l1_r3.kem->generate_keypair == nullptr) {
      const uint16_t bike = qtl_secp256r1_bike_l1_r3.iana_id;
      // Starts behind the length field and joins each pair of bytes into one id.
      for (size_t i = 2; i < hybrid.size(); i += 2) EXPECT_NE((hybrid[i] << 8) | hybrid[i + 1], bike);
    }
  } else {
    EXPECT_EQ(hybrid, Ids({29, 23, 24}));
  }
  // Hybrid groups are for TLS 1.3. Under TLS 1.2 the same policy falls back to the curves.
  client = Conn(QTL_CLIENT, "PQ-TLS-1-0-2021-05-24", QTL_TLS12);
  EXPECT_EQ(Sent(qtl_client_supported_groups_extension), Ids({29, 23, 24}));
}

// Gives a server crafted group lists and checks both results, the curve and the hybrid group. None
// of the cases sets the two together.
TEST_F(QtlNameExtension, ServerChoosesByItsOwnOrder) {
  const uint16_t kyber_p256 = qtl_secp256r1_kyber_512_r3.iana_id;
  struct Case {
    const char* policy;
    uint8_t version;
    Bytes in;
    const qtl_ecc_named_curve* curve;
    const qtl_kem_group* group;
  };
  const bool pq = qtl_pq_is_enabled();
  // The first client prefers 23, but the server's order puts x25519 in front. In the second, 25 is
  // not in the policy, so 24 is taken. The unknown 99 gives no choice and no error, leaving it to
  // a later step to deal with the lack of a common group.
  const Case cases[] = {
      {"default_tls13", QTL_TLS13, Ids({23, 29}), &qtl_ecc_curve_x25519, nullptr},
      {"default_tls13", QTL_TLS13, Ids({25, 24}), &qtl_ecc_curve_secp384r1, nullptr},
      {"default_tls13", QTL_TLS13, Ids({99}), nullptr, nullptr},
      {"default_tls13", QTL_TLS13, {0, 3, 0, 23, 0}, nullptr, nullptr},  // odd: ignored
      {"default_tls13", QTL_TLS13, {0, 6, 0, 23}, nullptr, nullptr},     // past the data: ignored
      // A hybrid group beats the server's first curve; TLS 1.2 ignores it.
      {"PQ-TLS-1-0-2021-05-24", QTL_TLS13, Ids({29, kyber_p256}), pq ? nullptr : &qtl_ecc_curve_x25519,
       pq ? &qtl_secp256r1_kyber_512_r3 : nullptr},
      {"PQ-TLS-1-0-2021-05-24", QTL_TLS12, Ids({kyber_p256, 23}), &qtl_ecc_curve_secp256r1, nullptr},
  };
  for (const Case& c : cases) {
    qtl_connection* server = Conn(QTL_SERVER, c.policy, c.version);
    EXPECT_QTL_OK(qtl_client_supported_groups_extension.recv(server, In(c.in)));
    EXPECT_EQ(server->kex_params.server_ecc_params.negotiated_curve, c.curve) << c.policy << " " << c.in.size();
    EXPECT_EQ(server->kex_params.server_kem_group_params.kem_group, c.group) << c.policy;
    if (c.group != nullptr) {
      // Choosing a hybrid group also fills in its two halves, the curve and the KEM, each in its
      // own parameter field.
      EXPECT_EQ(server->kex_params.server_kem_group_params.ecc_params.negotiated_curve, c.group->curve);
      EXPECT_EQ(server->kex_params.server_kem_group_params.kem_params.kem, c.group->kem);
    }
  }
  qtl_connection* server = Conn(QTL_SERVER);
  // One byte cannot even hold the list length, and that is an error. A length that can be read but
  // does not fit the data is ignored, as in the cases above.
  EXPECT_QTL_ERROR(qtl_client_supported_groups_extension.recv(server, In({0})), QTL_ERR_STUFFER_OUT_OF_DATA);
  EXPECT_QTL_ERROR(qtl_client_supported_groups_extension.recv(nullptr, In(Ids({23}))), QTL_ERR_NULL);
}

TEST_F(QtlNameExtension, EcPointFormats) {
  qtl_connection* server = Conn(QTL_SERVER);
  // One format follows, and 0 is the uncompressed form.
  EXPECT_EQ(Sent(qtl_server_ec_point_format_extension), (Bytes{1, 0}));
  server->secure.cipher_suite = &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
  EXPECT_TRUE(qtl_server_ec_point_format_extension.should_send(server));
  // Sending depends on the cipher suite alone, while the size also needs the client's own
  // extension to have arrived. Until then it counts as 0.
  EXPECT_EQ(qtl_server_ecc_point_format_extension_size(server), 0);
  EXPECT_QTL_OK(qtl_client_ec_point_format_extension.recv(server, In({1, 0})));
  EXPECT_TRUE(server->ec_point_formats_received);
  // Four bytes of header and the two of the body.
  EXPECT_EQ(qtl_server_ecc_point_format_extension_size(server), 6);
  server->secure.cipher_suite = &qtl_rsa_with_aes_128_gcm_sha256;
  // Plain RSA key exchange uses no curve, so the point formats are dropped even though the client
  // sent its own.
  EXPECT_FALSE(qtl_server_ec_point_format_extension.should_send(server));
  EXPECT_EQ(qtl_server_ecc_point_format_extension_size(server), 0);
}

// Covers both forms of stapling. In TLS 1.2 the server's extension is an empty promise and the
// response travels elsewhere; in TLS 1.3 the extension contains the response.
TEST_F(QtlNameExtension, StatusRequestAndSct) {
  // A client body of 4 bytes is ignored; 5 with type 1 asks for stapling.
  const std::pair<Bytes, qtl_status_request_type> cases[] = {
      {{1, 0, 0, 0}, QTL_STATUS_REQUEST_NONE}, {{1, 0, 0, 0, 0}, QTL_STATUS_REQUEST_OCSP}, {{2, 0, 0, 0, 0}, QTL_STATUS_REQUEST_NONE}};
  for (const auto& c : cases) {
    qtl_connection* server = Conn(QTL_SERVER);
    EXPECT_QTL_OK(qtl_client_status_request_extension.recv(server, In(c.first)));
    EXPECT_EQ(server->status_type, c.second) << c.first.size();
  }
  config_->status_request_type = QTL_STATUS_REQUEST_OCSP;
  qtl_connection* client = Conn(QTL_CLIENT);
  EXPECT_TRUE(qtl_client_status_request_extension.should_send(client));
  // Type 1 for OCSP, then two empty lists with two length bytes each, which makes the 5 bytes
  // required above.
  EXPECT_EQ(Sent(qtl_client_status_request_extension), (Bytes{1, 0, 0, 0, 0}));
  // An empty body from the server is the sign that a response will follow.
  EXPECT_QTL_OK(qtl_server_status_request_extension.recv(client, In({})));
  EXPECT_EQ(client->status_type, QTL_STATUS_REQUEST_OCSP);

  // The server staples only with a response for its chain; likewise SCTs.
  qtl_connection* server = Conn(QTL_SERVER);
  qtl_cert_chain_and_key chain{};
  // The same three bytes serve as OCSP response and as SCT list, as neither record looks inside
  // them.
  uint8_t data[3] = {0, 1, 9};
  server->status_type = QTL_STATUS_REQUEST_OCSP;
  server->handshake_params.our_chain_and_key = &chain;
  EXPECT_FALSE(qtl_server_status_request_extension.should_send(server));
  EXPECT_EQ(qtl_server_extensions_status_request_send_size(server), 0);
  ASSERT_EQ(qtl_blob_init(&chain.ocsp_status, data, 3), 0);
  EXPECT_TRUE(qtl_server_status_request_extension.should_send(server));
  // The header alone, since the body is empty.
  EXPECT_EQ(qtl_server_extensions_status_request_send_size(server), 4);

  // The client's request is an empty body. It is not enough by itself: the server also waits for
  // its chain to have a list.
  EXPECT_QTL_OK(qtl_client_sct_list_extension.recv(server, In({})));
  EXPECT_FALSE(qtl_server_sct_list_extension.should_send(server));
  ASSERT_EQ(qtl_blob_init(&chain.sct_list, data, 3), 0);
  EXPECT_TRUE(qtl_server_sct_list_extension.should_send(server));
  const Bytes scts = Sent(qtl_server_sct_list_extension);
  EXPECT_EQ(scts, (Bytes{0, 1, 9}));
  // The TLS 1.3 Certificate entry carries the response itself.
  EXPECT_TRUE(qtl_tls13_server_status_request_extension.should_send(server));
  const Bytes stapled = Sent(qtl_tls13_server_status_request_extension);
  // The type, a length of 3 in three bytes, then the response.
  EXPECT_EQ(stapled, (Bytes{1, 0, 0, 3, 0, 1, 9}));

  client = Conn(QTL_CLIENT);
  EXPECT_QTL_OK(qtl_server_sct_list_extension.recv(client, In(scts)));
  uint32_t len = 0;
  const uint8_t* got = qtl_connection_get_sct_list(client, &len);
  // The length is asserted before the pointer is read, so a missing list cannot lead to a read
  // past its end.
  ASSERT_EQ(len, 3u);
  EXPECT_EQ(Bytes(got, got + len), scts);

  client = Conn(QTL_CLIENT);
  // A status type other than OCSP is skipped without an error and leaves the client's setting
  // alone.
  EXPECT_QTL_OK(qtl_tls13_server_status_request_extension.recv(client, In({2, 0, 0, 1, 7})));
  EXPECT_EQ(client->status_type, QTL_STATUS_REQUEST_NONE);
  // The length field claims 9 bytes and one is there.
  EXPECT_QTL_ERROR(qtl_tls13_server_status_request_extension.recv(client, In({1, 0, 0, 9, 1})), QTL_ERR_SAFETY);
  qtl_x509_validator_wipe(&client->x509_validator);
  // With certificate checks off, the validator takes a staple of any content, so the raw bytes can
  // be read back below.
  ASSERT_EQ(qtl_x509_validator_init_no_x509_validation(&client->x509_validator), 0);
  EXPECT_QTL_OK(qtl_tls13_server_status_request_extension.recv(client, In(stapled)));
  const uint8_t* response = qtl_connection_get_ocsp_response(client, &len);
  ASSERT_EQ(len, 3u);
  EXPECT_EQ(Bytes(response, response + len), (Bytes{0, 1, 9}));
  // A validator checking staples refuses a response for an unchecked chain.
  qtl_x509_validator_wipe(&client->x509_validator);
  ASSERT_EQ(qtl_x509_validator_init(&client->x509_validator, &config_->trust_store, 1), 0);
  EXPECT_QTL_ERROR(qtl_tls13_server_status_request_extension.recv(client, In(stapled)), QTL_ERR_CERT_UNTRUSTED);
}

// Extended master secret depends on whether the client is resuming and how that earlier session
// was made. The renegotiation record accepts just one body on a first handshake.
TEST_F(QtlNameExtension, ExtendedMasterSecretAndRenegotiationInfo) {
  qtl_connection* client = Conn(QTL_CLIENT);
  EXPECT_TRUE(qtl_client_ems_extension.should_send(client));
  uint8_t ticket[4] = {1, 2, 3, 4};
  // A ticket on the client means that it is resuming. A session made without the extended master
  // secret must be resumed without it, so the extension is held back until ems_negotiated is set.
  ASSERT_EQ(qtl_blob_init(&client->client_ticket, ticket, 4), 0);
  EXPECT_FALSE(qtl_client_ems_extension.should_send(client));  // resuming a session without it
  client->ems_negotiated = 1;
  EXPECT_TRUE(qtl_client_ems_extension.should_send(client));
  // A resumed EMS session whose ServerHello drops it.
  EXPECT_QTL_ERROR(qtl_server_ems_extension.if_missing(client), QTL_ERR_MISSING_EXTENSION);
  // Without a ticket the handshake is a new one, and a server that leaves the extension out is
  // tolerated. Clearing the blob also drops the reference to the local array before the connection
  // is freed.
  client->client_ticket = qtl_blob{};
  client->ems_negotiated = 0;
  EXPECT_QTL_OK(qtl_server_ems_extension.if_missing(client));
  EXPECT_QTL_OK(qtl_server_ems_extension.recv(client, In({})));
  EXPECT_TRUE(client->ems_negotiated);

  // The one good body is a single length byte of 0. The others have a byte too many, a non-empty
  // value, or no length byte at all.
  const std::pair<Bytes, bool> bodies[] = {{{0}, true}, {{0, 0}, false}, {{1, 7}, false}, {{}, false}};
  for (const auto& b : bodies) {
    for (const qtl_extension_type* record :
         {&qtl_client_renegotiation_info_extension, &qtl_server_renegotiation_info_extension}) {
      // Each record is received by the opposite side: the client's by a server and the server's by
      // a client.
      qtl_connection* conn = Conn(record == &qtl_client_renegotiation_info_extension ? QTL_SERVER : QTL_CLIENT);
      const int rc = record->recv(conn, In(b.first));
      EXPECT_EQ(rc == 0, b.second) << b.first.size();
      EXPECT_EQ(conn->secure_renegotiation, b.second);
      // An empty body fails while the length byte is read, before its value can be judged, so the
      // specific error is not expected for it.
      if (!b.second && !b.first.empty()) {
        EXPECT_EQ(qtl_errno, QTL_ERR_NON_EMPTY_RENEGOTIATION_INFO);
      }
    }
  }
  qtl_connection* server = Conn(QTL_SERVER);
  EXPECT_FALSE(qtl_client_renegotiation_info_extension.should_send(server));
  server->secure_renegotiation = 1;
  EXPECT_EQ(Sent(qtl_server_renegotiation_info_extension), (Bytes{0}));
  // Four bytes of header and one for the zero length. TLS 1.3 has no renegotiation, so there the
  // size falls to 0 although the flag is still set.
  EXPECT_EQ(qtl_server_renegotiation_info_ext_size(server), 5);
  server->actual_protocol_version = QTL_TLS13;
  EXPECT_EQ(qtl_server_renegotiation_info_ext_size(server), 0);
}

}  // namespace

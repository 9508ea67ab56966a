// The hellos between our own client and server over a socketpair, and
// crafted ClientHello, ServerHello, HelloRetryRequest and EncryptedExtensions
// messages against one side.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "crypto/qtl_ecc_evp.h"
#include "crypto/qtl_pq_crypto.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_hellos.h"
#include "tls/qtl_tls13.h"
#include "tls/qtl_tls13_handshake.h"

namespace {

using qtl_test::Bytes;

// An empty subclass that gives these tests their own suite name. Pair, Pump, New, FinishedKeys and
// the client_ and server_ connections are inherited from HelloFixture.
class QtlHello : public qtl_test::HelloFixture {};

// The KEM group is checked first because a hybrid handshake records its choice there and leaves
// negotiated_curve null. With neither set the result is 0, so a missing choice shows up as a
// failed comparison instead of a null dereference.
uint16_t ChosenGroup(qtl_connection* conn) {
  const qtl_kex_parameters& kex = conn->kex_params;
  if (kex.server_kem_group_params.kem_group != nullptr) return kex.server_kem_group_params.kem_group->iana_id;
  return kex.server_ecc_params.negotiated_curve ? kex.server_ecc_params.negotiated_curve->iana_id : 0;
}

// The client answers a retry that named the hybrid group (at `index` of the
// server's KEM preferences); the server takes its share and selects the group.
void ShareHybridGroup(qtl_connection* client, qtl_connection* server, const qtl_kem_group* group, uint8_t index,
                      qtl_stuffer* wire) {
  // No hellos are exchanged in this helper, so the state that negotiation would leave behind is
  // written by hand, beginning with the version.
  for (qtl_connection* c : {client, server}) c->actual_protocol_version = QTL_TLS13;
  // The retry flag goes on the client only. It makes the client build its share for the group
  // recorded in server_kem_group_params instead of for its own first choice.
  client->handshake.handshake_type |= HELLO_RETRY_REQUEST;
  client->kex_params.server_kem_group_params.kem_group = group;
  ASSERT_EQ(qtl_client_key_share_extension.send(client, wire), 0) << qtl_strerror_name(qtl_errno);
  // Two bytes of list length, then two of group id and two of share length, then the share: 6 +
  // 869 = 875 bytes for secp256r1 with Kyber-512.
  EXPECT_EQ(wire->write_cursor, 2u + 4 + group->client_share_size);
  // The server has parsed no supported groups, so the mutual entry is filled in directly. The slot
  // must be the group's own place in the server's preferences, which is why callers look up
  // `index` first.
  server->kex_params.mutual_kem_groups[index] = group;
  server->kex_params.server_kem_group_params.kem_group = group;
  ASSERT_EQ(qtl_client_key_share_extension.recv(server, wire), 0) << qtl_strerror_name(qtl_errno);
  ASSERT_EQ(qtl_extensions_server_key_share_select(server), 0) << qtl_strerror_name(qtl_errno);
  // Selection succeeds both when it accepts a share and when it asks for a retry. This line tells
  // the two apart and proves that the share just received was usable.
  EXPECT_FALSE(qtl_is_hello_retry_handshake(server));
}

// Each row pairs two policies, runs both ends until SERVER_CERT and then compares what each side
// recorded. Agreement is checked on both connections, because one side alone could hold the
// expected values while the other differs.
TEST_F(QtlHello, OurClientAndServerAgreeUpToTheCertificate) {
  struct Case {
    const char* client_policy;
    const char* server_policy;
    uint8_t version;
    uint16_t group;  // TLS 1.3 only
    bool retry;
  };
  // Groups are IANA ids: 29 is x25519 and 23 is secp256r1. The 0 in the TLS 1.2 rows is never
  // compared.
  const Case cases[] = {
      {"default_tls13", "default_tls13", QTL_TLS13, 29, false},
      {"test_all", "test_all", QTL_TLS13, 29, false},
      // The client's first share is x25519; a server without it asks for another.
      {"test_all", "KEYVO-FIPS-TLS-1-2-2021-08", QTL_TLS13, 23, true},
      {"default_tls13", "20170210", QTL_TLS12, 0, false},
      {"20170210", "default_tls13", QTL_TLS12, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client_policy) + " / " + c.server_policy);
    Pair(c.client_policy, c.server_policy);
    // Fatal on purpose: the checks below read negotiated state that exists only if the hellos went
    // through. A failure here also ends the remaining rows.
    ASSERT_EQ(Pump(SERVER_CERT), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
    EXPECT_EQ(client_->actual_protocol_version, c.version);
    EXPECT_EQ(server_->actual_protocol_version, c.version);
    ASSERT_NE(client_->secure.cipher_suite, nullptr);
    // Suites are compared by address, so both sides must point at the same suite object, not
    // merely at equal values.
    EXPECT_EQ(client_->secure.cipher_suite, server_->secure.cipher_suite);
    EXPECT_EQ(0, memcmp(client_->secure.server_random, server_->secure.server_random, 32));
    EXPECT_EQ(0, memcmp(client_->secure.client_random, server_->secure.client_random, 32));
    if (c.version == QTL_TLS13) {
      EXPECT_EQ(ChosenGroup(client_), c.group);
      EXPECT_EQ(ChosenGroup(server_), c.group);
      EXPECT_EQ(qtl_is_hello_retry_handshake(client_), c.retry);
      EXPECT_EQ(qtl_is_hello_retry_handshake(server_), c.retry);
      const Bytes keys = FinishedKeys(client_);
      // Two untouched zero buffers would also be equal, so the keys must be shown to be non-zero
      // before the comparison with the server means anything.
      EXPECT_NE(keys, Bytes(keys.size(), 0));
      EXPECT_EQ(keys, FinishedKeys(server_));
      // The session id is echoed (middlebox compatibility).
      EXPECT_EQ(client_->session_id_len, 32);
      EXPECT_EQ(0, memcmp(client_->session_id, server_->session_id, 32));
    } else {
      // A TLS 1.3 server that settles on TLS 1.2 marks its random.
      const bool marked = server_->server_protocol_version > QTL_TLS12;
      // The marker takes the last 8 of the 32 random bytes, hence the offset of 24. Comparing two
      // booleans checks both directions: the marker must be present when the server supports more
      // than TLS 1.2 and absent when it does not.
      EXPECT_EQ(0 == memcmp(server_->secure.server_random + 24, tls12_downgrade_protection_bytes, 8), marked);
      EXPECT_EQ(server_->session_id_len, 32);
      EXPECT_EQ(0, memcmp(client_->session_id, server_->session_id, 32));
    }
  }
}

TEST_F(QtlHello, HybridGroups) {
  if (!qtl_pq_is_enabled()) GTEST_SKIP() << "post-quantum cryptography is off";
  Pair("PQ-TLS-1-0-2021-05-24", "PQ-TLS-1-0-2021-05-24");
  ASSERT_EQ(Pump(SERVER_CERT), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
  ASSERT_EQ(client_->actual_protocol_version, QTL_TLS13);
  const qtl_kem_group* group = client_->kex_params.server_kem_group_params.kem_group;
  // A null group here would mean that the peers fell back to a plain curve, which the policy may
  // still allow but which this test does not accept.
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group, server_->kex_params.server_kem_group_params.kem_group);
  // The elliptic half of a hybrid share is kept inside the KEM group parameters, so the plain
  // curve choice has to stay empty. ChosenGroup relies on the same split.
  EXPECT_EQ(server_->kex_params.server_ecc_params.negotiated_curve, nullptr);
  const Bytes keys = FinishedKeys(client_);
  EXPECT_NE(keys, Bytes(keys.size(), 0));
  EXPECT_EQ(keys, FinishedKeys(server_));
  if (group == &qtl_secp256r1_kyber_512_r3) {
    // The 32 bytes between the two sizes are the difference between an 800-byte Kyber-512 public
    // key, sent by the client, and a 768-byte ciphertext, sent by the server.
    EXPECT_EQ(group->client_share_size, 869);
    EXPECT_EQ(group->server_share_size, 837);
  }
}

// Every hybrid group with KEM operations, share by share: the client's
// share for the group the server asked for, the server's choice and answer,
// and the client's decapsulation.
TEST_F(QtlHello, EveryHybridGroupAgrees) {
  if (!qtl_pq_is_enabled()) GTEST_SKIP() << "post-quantum cryptography is off";
  const char* policy = "PQ-TLS-1-0-2021-05-24";
  int tested = 0;
  for (uint32_t g = 0; g < qtl_all_kem_groups_len; ++g) {
    const qtl_kem_group* group = qtl_all_kem_groups[g];
    // The table also lists groups whose KEM has no operations in this build; they could not
    // produce a share at all.
    if (!qtl_kem_is_implemented(group->kem)) continue;
    SCOPED_TRACE(group->name);
    // Each group gets new connections, since the key material and the mutual group entry of the
    // previous one would otherwise still be in kex_params.
    qtl_connection* client = New(QTL_CLIENT, policy);
    qtl_connection* server = New(QTL_SERVER, policy);
    const qtl_kem_preferences* kem = nullptr;
    ASSERT_EQ(qtl_connection_get_kem_preferences(server, &kem), 0);
    // Signed so that -1 can mean "not in this policy". A found index comes from a uint8_t counter,
    // so the cast further down loses nothing.
    int index = -1;
    for (uint8_t i = 0; i < kem->tls13_kem_group_count; ++i) {
      if (kem->tls13_kem_groups[i] == group) index = i;
    }
    // Leaving the round here is possible without cleanup because the stuffer is allocated only
    // afterwards.
    if (index < 0) continue;
    qtl_stuffer wire{};
    ASSERT_EQ(qtl_stuffer_growable_alloc(&wire, 0), 0);
    // A fatal assertion inside a helper returns from the helper only. The wrapper is what stops
    // this test from going on with a half-finished exchange.
    ASSERT_NO_FATAL_FAILURE(ShareHybridGroup(client, server, group, static_cast<uint8_t>(index), &wire));
    // Drops the client's share, so that the write cursor checked below counts the server's bytes
    // alone.
    ASSERT_EQ(qtl_stuffer_wipe(&wire), 0);
    ASSERT_EQ(qtl_server_key_share_extension.send(server, &wire), 0) << qtl_strerror_name(qtl_errno);
    // A server answers with a single entry and no list length in front: 2 bytes of group id, 2 of
    // length and the share. For 837 bytes that makes 841.
    EXPECT_EQ(wire.write_cursor, 4u + group->server_share_size);
    ASSERT_EQ(qtl_server_key_share_extension.recv(client, &wire), 0) << qtl_strerror_name(qtl_errno);
    // Both ends keep the secret under client_kem_group_params, because the KEM key pair is the
    // client's. The server stores the encapsulated secret beside the public key it received, the
    // client the one it decapsulated.
    const qtl_blob& a = client->kex_params.client_kem_group_params.kem_params.shared_secret;
    const qtl_blob& b = server->kex_params.client_kem_group_params.kem_params.shared_secret;
    // Checked before the vectors are built from these pointers, and also so that two missing
    // secrets cannot pass as equal ones.
    ASSERT_NE(a.data, nullptr);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(Bytes(a.data, a.data + a.size), Bytes(b.data, b.data + b.size));
    // The KEM secret is only half of the exchange; this shows that the client also took the
    // server's elliptic curve key out of the answer.
    EXPECT_NE(client->kex_params.server_kem_group_params.ecc_params.evp_pkey, nullptr);
    if (group == &qtl_secp256r1_kyber_512_r3) {
      EXPECT_EQ(group->client_share_size, 869);
      EXPECT_EQ(group->server_share_size, 837);
    }
    qtl_stuffer_free(&wire);
    tested++;
  }
  // Two `continue` paths can pass over a group, so without a minimum the test could succeed having
  // exercised nothing.
  EXPECT_GE(tested, 2);
}

// The server's share answers the client's share for the chosen group, or
// nothing is written.
TEST_F(QtlHello, ServerShareAnswersTheClientsShare) {
  // One row is one change to an otherwise valid exchange. `spoil` is a plain function pointer, so
  // the lambdas in the tables cannot capture anything and work on the parameters they are handed.
  struct Case {
    const char* what;
    void (*spoil)(qtl_kex_parameters&);
    int32_t error;  // 0: the share is written
  };
  const Case ecdhe[] = {
      {"matching share", [](qtl_kex_parameters&) {}, 0},
      {"chosen curve differs",
       [](qtl_kex_parameters& k) { k.server_ecc_params.negotiated_curve = &qtl_ecc_curve_secp384r1; },
       QTL_ERR_BAD_KEY_SHARE},
      {"client key missing",
       [](qtl_kex_parameters& k) {
         // Freeing the parameters removes the key. The curve is then set again, so that this row
         // differs from the valid one in the key alone and is not refused for a curve mismatch
         // instead.
         ASSERT_EQ(qtl_ecc_evp_params_free(&k.client_ecc_params), 0);
         k.client_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
       },
       QTL_ERR_BAD_KEY_SHARE},
      {"no curve chosen", [](qtl_kex_parameters& k) { k.server_ecc_params.negotiated_curve = nullptr; },
       QTL_ERR_ECDHE_UNSUPPORTED_CURVE},
  };
  for (const Case& c : ecdhe) {
    SCOPED_TRACE(c.what);
    qtl_connection* server = New(QTL_SERVER, "test_all");
    server->actual_protocol_version = QTL_TLS13;
    qtl_kex_parameters& kex = server->kex_params;
    // A key generated locally takes the place of a received client share, which spares this table
    // a ClientHello.
    kex.client_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
    ASSERT_EQ(qtl_ecc_evp_generate_ephemeral_key(&kex.client_ecc_params), 0);
    kex.server_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
    // Applied last, on top of a state that would succeed, so the error of a row can only come from
    // its own change.
    c.spoil(kex);
    qtl_stuffer wire{};
    ASSERT_EQ(qtl_stuffer_growable_alloc(&wire, 0), 0);
    const int rc = qtl_server_key_share_extension.send(server, &wire);
    if (c.error == 0) {
      EXPECT_EQ(rc, 0) << qtl_strerror_name(qtl_errno);
      // For x25519 this is 4 + 32 = 36 bytes.
      EXPECT_EQ(wire.write_cursor, 4u + qtl_ecc_curve_x25519.share_size);
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(qtl_errno, c.error) << qtl_strerror_name(qtl_errno);
      // A refusal has to come before the first write. A group id left in the buffer without its
      // share would corrupt the extension block being assembled.
      EXPECT_EQ(wire.write_cursor, 0u);
    }
    qtl_stuffer_free(&wire);
  }

  // A plain return instead of GTEST_SKIP, because the ECDHE half above has already run and should
  // count as a pass.
  if (!qtl_pq_is_enabled()) return;
  const char* policy = "PQ-TLS-1-0-2021-05-24";
  const qtl_kem_preferences* kem = nullptr;
  // This connection serves only to reach the policy's preferences; the rows below make their own.
  ASSERT_EQ(qtl_connection_get_kem_preferences(New(QTL_SERVER, policy), &kem), 0);
  const qtl_kem_group* group = nullptr;
  uint8_t index = 0;
  // Takes the first group in the server's order whose KEM can actually run, and remembers its slot
  // for ShareHybridGroup.
  for (uint8_t i = 0; i < kem->tls13_kem_group_count && group == nullptr; ++i) {
    if (qtl_kem_is_implemented(kem->tls13_kem_groups[i]->kem)) {
      group = kem->tls13_kem_groups[i];
      index = i;
    }
  }
  ASSERT_NE(group, nullptr);
  // The second row shortens only the recorded size of the public key, not its buffer. The third
  // alters the curve of the client's elliptic half, and the last removes the KEM that the server
  // would encapsulate with.
  const Case hybrid[] = {
      {"matching share", [](qtl_kex_parameters&) {}, 0},
      {"public key of another length",
       [](qtl_kex_parameters& k) { k.client_kem_group_params.kem_params.public_key.size--; }, QTL_ERR_BAD_KEY_SHARE},
      {"client share for another curve",
       [](qtl_kex_parameters& k) { k.client_kem_group_params.ecc_params.negotiated_curve = &qtl_ecc_curve_secp521r1; },
       QTL_ERR_BAD_KEY_SHARE},
      {"no KEM chosen", [](qtl_kex_parameters& k) { k.server_kem_group_params.kem_params.kem = nullptr; },
       QTL_ERR_NULL},
  };
  for (const Case& c : hybrid) {
    SCOPED_TRACE(c.what);
    qtl_connection* client = New(QTL_CLIENT, policy);
    qtl_connection* server = New(QTL_SERVER, policy);
    qtl_stuffer wire{};
    ASSERT_EQ(qtl_stuffer_growable_alloc(&wire, 0), 0);
    ASSERT_NO_FATAL_FAILURE(ShareHybridGroup(client, server, group, index, &wire));
    // Read before `spoil` runs, since one row decrements it.
    const uint32_t key_size = server->kex_params.client_kem_group_params.kem_params.public_key.size;
    c.spoil(server->kex_params);
    // The buffer still holds the client's share; wiping it makes a cursor of 0 mean that the
    // server wrote nothing.
    ASSERT_EQ(qtl_stuffer_wipe(&wire), 0);
    const int rc = qtl_server_key_share_extension.send(server, &wire);
    if (c.error == 0) {
      EXPECT_EQ(rc, 0) << qtl_strerror_name(qtl_errno);
      EXPECT_EQ(wire.write_cursor, 4u + group->server_share_size);
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(qtl_errno, c.error) << qtl_strerror_name(qtl_errno);
      EXPECT_EQ(wire.write_cursor, 0u);
    }
    // The key blob is freed by its own size.
    server->kex_params.client_kem_group_params.kem_params.public_key.size = key_size;
    qtl_stuffer_free(&wire);
  }
}

TEST_F(QtlHello, EncryptedExtensionsAnswerNameAlpnAndFragmentLength) {
  Pair("default_tls13", "default_tls13");
  ASSERT_EQ(qtl_set_server_name(client_, "localhost"), 0);
  // Both lists hold the same two protocols in opposite order. The client's preference would give
  // h2 and the server's http/1.1, so the result shows whose order counts.
  const char* client_protocols[] = {"h2", "http/1.1"};
  const char* server_protocols[] = {"http/1.1", "h2"};
  ASSERT_EQ(qtl_connection_set_protocol_preferences(client_, client_protocols, 2), 0);
  ASSERT_EQ(qtl_connection_set_protocol_preferences(server_, server_protocols, 2), 0);
  // The 2 is the extension's wire code, which stands for fragments of 1024 bytes. Both ends must
  // opt in: the client by sending it, the server by the accept call that follows.
  ASSERT_EQ(qtl_config_send_max_fragment_length(client_config_, static_cast<qtl_max_frag_len>(2)), 0);
  ASSERT_EQ(qtl_config_accept_max_fragment_length(server_config_), 0);
  // This is the flag that a positive result from the ClientHello callback sets. No callback is
  // installed here, so the test sets it itself to have the server acknowledge the name.
  server_->server_name_used = 1;
  ASSERT_EQ(Pump(SERVER_CERT), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_STREQ(qtl_get_server_name(server_), "localhost");
  // The server's order decides.
  EXPECT_STREQ(qtl_get_application_protocol(client_), "http/1.1");
  EXPECT_STREQ(qtl_get_application_protocol(server_), "http/1.1");
  EXPECT_EQ(client_->negotiated_mfl_code, 2);
  EXPECT_EQ(server_->negotiated_mfl_code, 2);
  // Once the server's hello messages are out it is too late to announce that the name was used,
  // and the call is refused although the flag is already 1.
  EXPECT_EQ(qtl_connection_server_name_extension_used(server_), -1);
}

// ClientHello bodies built field by field.
struct ClientHelloFields {
  // The field stays at 3,3 for TLS 1.3 as well; there the supported_versions extension carries the
  // real version.
  Bytes version = {3, 3};
  Bytes random = Bytes(32, 0xA5);
  Bytes session_id = Bytes(32, 0x11);
  // One TLS 1.3 suite, one TLS 1.2 suite and the renegotiation SCSV, so the same default can be
  // negotiated in either version.
  Bytes suites = {0x13, 0x01, 0xC0, 0x2F, 0x00, 0xFF};
  Bytes compression = {0};
  Bytes extensions;  // the block without its length; empty: a zero-length block
  bool has_extensions = true;
  // Every length is computed from its vector, so a test can change one field and the rest still
  // frames correctly. The result has no handshake header. With the defaults and
  // kSignatureAlgorithms it is 2 + 32 + 1 + 32 + 2 + 6 + 1 + 1 + 2 + 10 = 89 bytes.
  Bytes Body() const {
    Bytes b = version;
    b.insert(b.end(), random.begin(), random.end());
    // A single length byte, so an id of 33 is announced truthfully and is refused for breaking the
    // limit of 32, not for bad framing.
    b.push_back(static_cast<uint8_t>(session_id.size()));
    b.insert(b.end(), session_id.begin(), session_id.end());
    b.push_back(static_cast<uint8_t>(suites.size() >> 8));
    b.push_back(static_cast<uint8_t>(suites.size()));
    b.insert(b.end(), suites.begin(), suites.end());
    b.push_back(static_cast<uint8_t>(compression.size()));
    b.insert(b.end(), compression.begin(), compression.end());
    // Without the flag even the two length bytes are left out. An empty `extensions` with the flag
    // set writes 0, 0 instead, which is a different message.
    if (has_extensions) {
      b.push_back(static_cast<uint8_t>(extensions.size() >> 8));
      b.push_back(static_cast<uint8_t>(extensions.size()));
      b.insert(b.end(), extensions.begin(), extensions.end());
    }
    return b;
  }
};

// Two bytes of type, two of length, then the body: Ext(43, {2, 3, 4}) gives 0, 43, 0, 3, 2, 3, 4.
// A body must stay below 65536 bytes for its length to fit.
Bytes Ext(uint16_t type, const Bytes& body) {
  Bytes e = {uint8_t(type >> 8), uint8_t(type), uint8_t(body.size() >> 8), uint8_t(body.size())};
  e.insert(e.end(), body.begin(), body.end());
  return e;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A public share of a fresh key on the curve.
Bytes Point(const qtl_ecc_named_curve* curve) {
  // The params start with a curve and no key; the generate call fills in the key. The checks here
  // are EXPECT because a fatal assertion cannot be used in a function that returns a value.
  qtl_ecc_evp_params params{curve, nullptr};
  EXPECT_EQ(qtl_ecc_evp_generate_ephemeral_key(&params), 0);
  qtl_stuffer out{};
  EXPECT_EQ(qtl_stuffer_growable_alloc(&out, 0), 0);
  EXPECT_EQ(qtl_ecc_evp_write_params_point(&params, &out), 0);
  // The bytes are copied out before the stuffer is freed. The private key goes away with the
  // params, so nobody can compute the shared secret on behalf of this peer.
  Bytes b(out.blob.data, out.blob.data + out.write_cursor);
  qtl_stuffer_free(&out);
  qtl_ecc_evp_params_free(&params);
  return b;
}

// Group id, share length and share: an x25519 entry is 4 + 32 = 36 bytes. A ClientHello wraps such
// entries in a list, while a ServerHello uses a single one as its whole key_share body.
Bytes Entry(uint16_t group, const Bytes& share) {
  Bytes e = {uint8_t(group >> 8), uint8_t(group), uint8_t(share.size() >> 8), uint8_t(share.size())};
  e.insert(e.end(), share.begin(), share.end());
  return e;
}

// Puts a two-byte list length before the entries and wraps it as key_share, type 51. One x25519
// entry gives a list of 36, a body of 38 and an extension of 42 bytes. No entries give the body 0,
// 0, a valid empty list.
Bytes KeyShares(std::initializer_list<Bytes> entries) {
  Bytes list = Concat(entries);
  Bytes body = {uint8_t(list.size() >> 8), uint8_t(list.size())};
  body.insert(body.end(), list.begin(), list.end());
  return Ext(51, body);
}

// Builds supported_groups, type 10: Groups({29, 24}) has the body 0, 4, 0, 29, 0, 24. The high
// length byte is fixed at 0, which limits the list to 127 ids.
Bytes Groups(std::initializer_list<uint16_t> ids) {
  Bytes body = {0, uint8_t(ids.size() * 2)};
  for (uint16_t id : ids) body.insert(body.end(), {uint8_t(id >> 8), uint8_t(id)});
  return Ext(10, body);
}

// The client's form of supported_versions: one byte of list length, then the single version 3,4. A
// ServerHello carries the two version bytes without the length.
const Bytes kTls13Versions = Ext(43, {2, 3, 4});
// A two-byte list length of 4, then two RSA schemes with SHA-256, first PSS and then PKCS#1 v1.5.
const Bytes kSignatureAlgorithms = Ext(13, {0, 4, 0x08, 0x04, 0x04, 0x01});

class QtlClientHello : public qtl_test::HelloFixture {
 protected:
  // Replaces server_ with a new connection. Tests call it before each new case, because a received
  // hello leaves its results on the connection.
  qtl_connection* Server(const char* policy = "test_all") {
    server_ = New(QTL_SERVER, policy);
    return server_;
  }
  // Puts a bare message body where the handshake code expects a message it has already read, and
  // resumes the handshake from there. No record or handshake header is involved, so an error comes
  // from handling the message itself.
  int Receive(const Bytes& body) {
    EXPECT_EQ(qtl_stuffer_wipe(&server_->handshake.io), 0);
    // An empty vector may have a null data pointer, so the write is left out and the server sees a
    // message of zero bytes.
    if (!body.empty()) {
      EXPECT_EQ(qtl_stuffer_write_bytes(&server_->handshake.io, body.data(), static_cast<uint32_t>(body.size())), 0);
    }
    return qtl_establish_session(server_);
  }
};

TEST_F(QtlClientHello, ParseErrorsAndVersions) {
  struct Case {
    const char* what;
    ClientHelloFields fields;
    int32_t error;
    uint8_t version;
  };
  // The smallest hello that the table accepts as TLS 1.2. Each variant below copies it and changes
  // one thing, so that its result can be put down to that change.
  ClientHelloFields tls12;
  tls12.extensions = kSignatureAlgorithms;
  ClientHelloFields v34 = tls12;
  v34.version = {3, 4};
  ClientHelloFields id33 = tls12;
  id33.session_id = Bytes(33, 1);
  ClientHelloFields no_suites = tls12;
  no_suites.suites = {};
  ClientHelloFields odd_suites = tls12;
  odd_suites.suites = {0xC0, 0x2F, 0x00};
  ClientHelloFields no_null = tls12;
  // Two methods, neither of them 0. The list is well formed, and the table expects the server to
  // go on regardless.
  no_null.compression = {1, 64};
  ClientHelloFields no_block = tls12;
  no_block.has_extensions = false;
  ClientHelloFields tls13 = tls12;
  tls13.extensions = Concat({kTls13Versions, Groups({29}), KeyShares({Entry(29, Point(&qtl_ecc_curve_x25519))}),
                             kSignatureAlgorithms});
  ClientHelloFields short_suites = tls12;
  // The last column is not compared for rows that fail.
  const Case cases[] = {
      {"TLS 1.2", tls12, 0, QTL_TLS12},
      {"version field 3,4 alone is TLS 1.2", v34, 0, QTL_TLS12},
      {"session id of 33", id33, QTL_ERR_BAD_MESSAGE, 0},
      {"no cipher suites", no_suites, QTL_ERR_BAD_MESSAGE, 0},
      {"three bytes of suites", odd_suites, QTL_ERR_BAD_MESSAGE, 0},
      {"no null compression", no_null, 0, QTL_TLS12},
      {"no extension block", no_block, 0, QTL_TLS12},
      {"supported_versions raises to TLS 1.3", tls13, 0, QTL_TLS13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server();
    const int rc = Receive(c.fields.Body());
    if (c.error != 0) {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(qtl_errno, c.error) << qtl_strerror_name(qtl_errno);
      continue;
    }
    ASSERT_EQ(rc, 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
    EXPECT_EQ(server_->actual_protocol_version, c.version);
    // Holds for every accepted row: for the one that sends 3,4, which is capped, and for the TLS
    // 1.3 one, whose real version comes from the extension.
    EXPECT_EQ(server_->client_hello_version, QTL_TLS12);
  }
  // Suites announced beyond the message.
  Server();
  Bytes cut = tls12.Body();
  // Keeps 72 bytes: everything up to the suites' length, which still announces 6, and then only 3
  // bytes of suites.
  cut.resize(2 + 32 + 1 + 32 + 2 + 3);
  EXPECT_EQ(Receive(cut), -1);
  // Running out of data inside a field is reported as QTL_ERR_NULL, whereas lengths that break a
  // rule give QTL_ERR_BAD_MESSAGE.
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  // Fields are taken in order, so the session id that precedes the cut is already on the
  // connection when the parse fails.
  EXPECT_EQ(server_->session_id_len, 32);
  EXPECT_EQ(Receive({}), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
}

TEST_F(QtlClientHello, CurveBeforeSupportedGroups) {
  // secp256r1 when the server has it, else its first curve.
  const struct {
    const char* policy;
    uint16_t curve;
  } cases[] = {{"test_all", 23}, {"default_tls13", 23}, {"20210816", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy);
    Server(c.policy);
    ClientHelloFields f;
    // Only ECDHE suites for TLS 1.2 and no supported_groups extension: the server needs a curve
    // but has no list from the client to choose from.
    f.suites = {0xC0, 0x2F, 0xC0, 0x30, 0x00, 0xFF};
    f.extensions = kSignatureAlgorithms;
    ASSERT_EQ(Receive(f.Body()), 0) << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(ChosenGroup(server_), c.curve);
  }
}

TEST_F(QtlClientHello, AccessorsSeeTheRawMessageWithoutTheRandom) {
  Server();
  ClientHelloFields f;
  // The name extension has a 14-byte body: list length 12, then type 0, a name length of 9 and the
  // 9 letters. Type 0x7777 is there to be unknown to the library.
  f.extensions = Concat({Ext(0, {0, 12, 0, 0, 9, 'l', 'o', 'c', 'a', 'l', 'h', 'o', 's', 't'}), kSignatureAlgorithms,
                         Ext(0x7777, {1, 2})});
  const Bytes body = f.Body();
  EXPECT_EQ(qtl_connection_get_client_hello(server_), nullptr);
  ASSERT_EQ(Receive(body), 0) << qtl_strerror_name(qtl_errno);
  qtl_client_hello* ch = qtl_connection_get_client_hello(server_);
  ASSERT_NE(ch, nullptr);
  Bytes expected = body;
  // The random follows the two version bytes, so it fills offsets 2 to 33. The stored message has
  // zeros there, and the real value is kept in secure.client_random, as checked below.
  std::fill(expected.begin() + 2, expected.begin() + 34, 0);
  ASSERT_EQ(qtl_client_hello_get_raw_message_length(ch), static_cast<int64_t>(body.size()));
  // Ten bytes larger than needed, to show that the return value is the number of bytes copied and
  // not the size of the buffer.
  Bytes raw(body.size() + 10);
  EXPECT_EQ(qtl_client_hello_get_raw_message(ch, raw.data(), static_cast<uint32_t>(raw.size())),
            static_cast<int64_t>(body.size()));
  raw.resize(body.size());
  EXPECT_EQ(raw, expected);
  EXPECT_EQ(0, memcmp(server_->secure.client_random, f.random.data(), 32));

  Bytes buf(64);
  EXPECT_EQ(qtl_client_hello_get_cipher_suites_length(ch), 6);
  // A limit below the real length is no error: the copy stops at 4 of the 6 bytes and the result
  // says so.
  EXPECT_EQ(qtl_client_hello_get_cipher_suites(ch, buf.data(), 4), 4);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), (Bytes{0x13, 0x01, 0xC0, 0x2F}));
  EXPECT_EQ(qtl_client_hello_get_extensions_length(ch), static_cast<int64_t>(f.extensions.size()));
  EXPECT_EQ(qtl_client_hello_get_extension_length(ch, 0), 14);
  EXPECT_EQ(qtl_client_hello_get_extension_by_id(ch, 0, buf.data(), 64), 14);
  // Offset 4 is the low byte of the name length, which shows that the body is returned without its
  // type and length header.
  EXPECT_EQ(buf[4], 9);
  // Not sent, and not one the library knows: 0 with the reason recorded.
  EXPECT_EQ(qtl_client_hello_get_extension_length(ch, 16), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  EXPECT_EQ(qtl_client_hello_get_extension_length(ch, 0x7777), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_UNRECOGNIZED_EXTENSION);
  uint32_t n = 0;
  EXPECT_EQ(qtl_client_hello_get_session_id_length(ch, &n), 0);
  EXPECT_EQ(n, 32u);
  // The id has 32 bytes, but the limit of 8 wins, and `n` is overwritten with the number copied.
  EXPECT_EQ(qtl_client_hello_get_session_id(ch, buf.data(), &n, 8), 0);
  EXPECT_EQ(n, 8u);
  // A null hello gives -1, so it can be told from the 0 that an absent extension gives.
  EXPECT_EQ(qtl_client_hello_get_raw_message_length(nullptr), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_NULL);
  // The server name is read from the stored extension.
  EXPECT_STREQ(qtl_get_server_name(server_), "localhost");
}

struct CallbackState {
  int calls = 0;
  int result = 0;
  bool done_inside = false;
};

// Counts its calls and returns whatever the test has put in `state`. With done_inside it also
// reports completion before returning, which spares a non-blocking server the wait.
int Callback(qtl_connection* conn, void* ctx) {
  CallbackState* state = static_cast<CallbackState*>(ctx);
  state->calls++;
  if (state->done_inside) {
    EXPECT_EQ(qtl_client_hello_cb_done(conn), 0);
  }
  return state->result;
}

TEST_F(QtlClientHello, Callback) {
  ClientHelloFields f;
  f.extensions = kSignatureAlgorithms;
  CallbackState state;
  // The config keeps the address of this local. Later steps assign a new value to the same object
  // instead of declaring another, so the registered pointer stays good.
  ASSERT_EQ(qtl_config_set_client_hello_cb(server_config_, Callback, &state), 0);

  // Non-blocking: blocked until done, then on without parsing again.
  ASSERT_EQ(qtl_config_set_client_hello_cb_mode(server_config_, QTL_CLIENT_HELLO_CB_NONBLOCKING), 0);
  Server();
  EXPECT_EQ(Receive(f.Body()), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_ASYNC_BLOCKED);
  // Asking again without cb_done stays blocked and must not run the callback a second time; the
  // call count below confirms it.
  EXPECT_EQ(qtl_establish_session(server_), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_ASYNC_BLOCKED);
  ASSERT_EQ(qtl_client_hello_cb_done(server_), 0);
  ASSERT_EQ(qtl_stuffer_wipe(&server_->handshake.io), 0);  // nothing left to parse
  EXPECT_EQ(qtl_establish_session(server_), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(state.calls, 1);
  EXPECT_NE(server_->secure.cipher_suite, nullptr);

  // Done from inside the callback: no block.
  state = CallbackState{0, 0, true};
  Server();
  EXPECT_EQ(Receive(f.Body()), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(state.calls, 1);

  // Blocking: a positive result acknowledges the name, a negative one cancels.
  ASSERT_EQ(qtl_config_set_client_hello_cb_mode(server_config_, QTL_CLIENT_HELLO_CB_BLOCKING), 0);
  state = CallbackState{0, 1, false};
  Server();
  EXPECT_EQ(Receive(f.Body()), 0);
  EXPECT_EQ(server_->server_name_used, 1u);
  // In blocking mode the return value has already settled the matter, so there is nothing left to
  // complete.
  EXPECT_QTL_ERROR(qtl_client_hello_cb_done(server_), QTL_ERR_INVALID_STATE);
  state = CallbackState{0, -1, false};
  Server();
  EXPECT_EQ(Receive(f.Body()), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_CANCELLED);
  // The pending alert is fatal, level 2, with the description handshake_failure, 40.
  EXPECT_EQ(Bytes(server_->reader_alert_out.blob.data, server_->reader_alert_out.blob.data + 2), (Bytes{2, 40}));
}

TEST_F(QtlClientHello, Sslv2ClientHello) {
  Server("test_all");
  // An SSLv2 hello carries its versions ahead of the part that Receive supplies, so they are set
  // directly.
  server_->client_protocol_version = QTL_TLS10;
  server_->client_hello_version = QTL_SSLV2;
  // Three 2-byte lengths, cipher specs (3 bytes each), session id, challenge.
  Bytes body = {0, 6, 0, 0, 0, 16, 0x00, 0x00, 0x2F, 0x00, 0x00, 0x35};
  for (uint8_t i = 1; i <= 16; ++i) body.push_back(i);
  ASSERT_EQ(Receive(body), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
  // A challenge shorter than 32 bytes is aligned to the end of the client random: 16 zeros first,
  // then the bytes 1 to 16.
  Bytes expected(16, 0);
  for (uint8_t i = 1; i <= 16; ++i) expected.push_back(i);
  EXPECT_EQ(Bytes(server_->secure.client_random, server_->secure.client_random + 32), expected);
  EXPECT_EQ(server_->actual_protocol_version, QTL_TLS10);
  ASSERT_NE(server_->secure.cipher_suite, nullptr);
  // Each three-byte spec with a leading zero maps to the two-byte suite that follows it, so 0, 0,
  // 0x2F is suite 0x00, 0x2F.
  EXPECT_EQ(server_->secure.cipher_suite->iana_value[1], 0x2F);

  // As with a normal hello, data that ends inside the specs gives QTL_ERR_NULL, while a length
  // that breaks a rule gives QTL_ERR_BAD_MESSAGE. The last row announces an id of 40 bytes with 2
  // left.
  const struct {
    Bytes body;
    int32_t error;
  } refused[] = {
      {{0, 4, 0, 0, 0, 16, 0, 0, 0x2F, 0}, QTL_ERR_BAD_MESSAGE},        // specs not a multiple of 3
      {{0, 0, 0, 0, 0, 16}, QTL_ERR_BAD_MESSAGE},                       // no specs
      {{0, 3, 0, 0, 0, 33, 0, 0, 0x2F}, QTL_ERR_BAD_MESSAGE},           // challenge above 32
      {{0, 6, 0, 0, 0, 16, 0, 0, 0x2F}, QTL_ERR_NULL},                  // specs cut short
      {{0, 3, 0, 40, 0, 16, 0x00, 0x00, 0x2F, 1, 2}, QTL_ERR_BAD_MESSAGE},  // session id beyond the data
  };
  for (const auto& r : refused) {
    Server("test_all");
    server_->client_protocol_version = QTL_TLS10;
    server_->client_hello_version = QTL_SSLV2;
    EXPECT_EQ(Receive(r.body), -1);
    EXPECT_EQ(qtl_errno, r.error) << qtl_strerror_name(qtl_errno);
  }
}

TEST_F(QtlClientHello, ServerKeyShareChoice) {
  const Bytes x25519 = Entry(29, Point(&qtl_ecc_curve_x25519));
  const Bytes p384 = Entry(24, Point(&qtl_ecc_curve_secp384r1));
  const Bytes p256 = Entry(23, Point(&qtl_ecc_curve_secp256r1));
  // An uncompressed secp256r1 point has 65 bytes, so this share is one byte short while its entry
  // is framed correctly.
  const Bytes short_p256 = Entry(23, Bytes(64, 4));
  struct Case {
    const char* what;
    Bytes groups;
    Bytes shares;
    uint16_t chosen;
    bool retry;
  };
  // The first two rows swap the client's order and still give x25519, so the server's preference
  // decides. The third offers an x25519 share without listing the group, and the share is ignored.
  // In the fourth the malformed share counts as absent and leads to a retry, not to an error.
  const Case cases[] = {
      {"x25519 then secp384r1", Groups({29, 24}), KeyShares({x25519, p384}), 29, false},
      {"secp384r1 then x25519", Groups({24, 29}), KeyShares({p384, x25519}), 29, false},
      {"share for an unlisted curve", Groups({24}), KeyShares({x25519, p384}), 24, false},
      {"secp256r1 share of 64 bytes", Groups({23, 24}), KeyShares({short_p256}), 23, true},
      {"no usable share", Groups({23, 24}), KeyShares({x25519}), 23, true},
      {"empty list", Groups({24}), KeyShares({}), 24, true},
      {"a share the server keeps", Groups({23}), KeyShares({p256}), 23, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server("test_all");
    ClientHelloFields f;
    f.extensions = Concat({kTls13Versions, c.groups, c.shares, kSignatureAlgorithms});
    ASSERT_EQ(Receive(f.Body()), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
    EXPECT_EQ(ChosenGroup(server_), c.chosen);
    EXPECT_EQ(qtl_is_hello_retry_handshake(server_), c.retry);
    if (c.retry) {
      // Choosing a retry does not advance the handshake by itself, so the current message is still
      // the ClientHello.
      EXPECT_EQ(qtl_conn_get_current_message_type(server_), CLIENT_HELLO);
      // A retry names only the group: two bytes.
      server_->handshake.message_number = 1;
      ASSERT_EQ(qtl_conn_get_current_message_type(server_), HELLO_RETRY_MSG);
      qtl_stuffer out{};
      ASSERT_EQ(qtl_stuffer_growable_alloc(&out, 0), 0);
      EXPECT_EQ(qtl_extensions_server_key_share_send(server_, &out), 0);
      // Extension type 51, a length of 2 and the group id; a full ServerHello would add the share
      // length and the share.
      EXPECT_EQ(Bytes(out.blob.data, out.blob.data + out.write_cursor),
                (Bytes{0, 51, 0, 2, uint8_t(c.chosen >> 8), uint8_t(c.chosen)}));
      // Four bytes of extension header plus the two of the group id.
      EXPECT_EQ(qtl_extensions_server_key_share_send_size(server_), 6);
      qtl_stuffer_free(&out);
    }
  }
  // No mutual group at all ends the handshake without a retry.
  Server("test_all");
  ClientHelloFields none;
  // The only group offered is not one of the server's curves, so a retry would have nothing to
  // name.
  none.extensions = Concat({kTls13Versions, Groups({0x0100}), KeyShares({}), kSignatureAlgorithms});
  EXPECT_EQ(Receive(none.Body()), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  // A bad list length is a framing error.
  Server("test_all");
  ClientHelloFields framing;
  // The list claims 40 bytes and only 4 follow. Unlike a share of the wrong size inside a sound
  // list, this leaves no way to find the entries, so it is an error.
  framing.extensions = Concat({kTls13Versions, Groups({29}), Ext(51, {0, 40, 0, 29, 0, 32}), kSignatureAlgorithms});
  EXPECT_EQ(Receive(framing.Body()), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
}

TEST_F(QtlClientHello, RetriedClientHelloCarriesOneShare) {
  Server("test_all");
  // Puts the server in the state it has after sending a retry, without running the first round.
  server_->handshake.handshake_type |= HELLO_RETRY_REQUEST;
  server_->actual_protocol_version = QTL_TLS13;
  ClientHelloFields f;
  // Both shares are valid and both groups are listed. In a first hello that would be accepted;
  // after a retry a second entry alone is enough to be refused.
  f.extensions = Concat({kTls13Versions, Groups({29, 23}),
                         KeyShares({Entry(29, Point(&qtl_ecc_curve_x25519)),
                                    Entry(23, Point(&qtl_ecc_curve_secp256r1))}),
                         kSignatureAlgorithms});
  EXPECT_EQ(Receive(f.Body()), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
}

// ServerHello bodies for a client that sent its ClientHello.
class QtlServerHello : public qtl_test::HelloFixture {
 protected:
  // A client whose ClientHello went out.
  void Client(const char* policy = "test_all") {
    // A real ClientHello is produced so that the client has a session id and key share to check
    // the answer against. The bytes themselves are discarded, and moving message_number to 1 makes
    // the ServerHello the next message.
    client_ = New(QTL_CLIENT, policy);
    ASSERT_EQ(qtl_client_hello_send(client_), 0) << qtl_strerror_name(qtl_errno);
    ASSERT_EQ(qtl_stuffer_wipe(&client_->handshake.io), 0);
    client_->handshake.message_number = 1;
  }
  // Writes the fields as given and checks nothing, so that invalid combinations can be built. With
  // an empty echo and an empty extension block the body is 2 + 32 + 1 + 2 + 1 + 2 = 40 bytes.
  // Passing false for `block` omits the block together with its length.
  static Bytes Hello(const Bytes& version, const Bytes& random, const Bytes& echo, Bytes suite, uint8_t compression,
                     const Bytes& extensions, bool block = true) {
    Bytes b = version;
    b.insert(b.end(), random.begin(), random.end());
    b.push_back(static_cast<uint8_t>(echo.size()));
    b.insert(b.end(), echo.begin(), echo.end());
    b.insert(b.end(), suite.begin(), suite.end());
    b.push_back(compression);
    if (block) {
      b.push_back(static_cast<uint8_t>(extensions.size() >> 8));
      b.push_back(static_cast<uint8_t>(extensions.size()));
      b.insert(b.end(), extensions.begin(), extensions.end());
    }
    return b;
  }
  // Valid only after Client(), as each client has its own id, and a TLS 1.3 answer has to repeat
  // it exactly.
  Bytes SessionId() const { return Bytes(client_->session_id, client_->session_id + client_->session_id_len); }
  // Calls the message handler directly instead of running the state machine, so consecutive
  // messages can be fed to one client without adjusting its position.
  int Receive(const Bytes& body) {
    EXPECT_EQ(qtl_stuffer_wipe(&client_->handshake.io), 0);
    EXPECT_EQ(qtl_stuffer_write_bytes(&client_->handshake.io, body.data(), static_cast<uint32_t>(body.size())), 0);
    return qtl_server_hello_recv(client_);
  }
  // The filler carries no marker. A given tail of 8 bytes replaces offsets 24 to 31, where
  // downgrade markers are placed.
  static Bytes Random(const uint8_t* tail = nullptr) {
    Bytes r(32, 0x5A);
    if (tail != nullptr) std::copy(tail, tail + 8, r.begin() + 24);
    return r;
  }
};

TEST_F(QtlServerHello, VersionsMarkersAndSessionIds) {
  const Bytes tls13_suite = {0x13, 0x01};
  const Bytes tls12_suite = {0xC0, 0x2F};
  // A HelloRetryRequest has the layout of a ServerHello and is recognised by this fixed random
  // alone.
  const Bytes hrr(hello_retry_req_random, hello_retry_req_random + 32);
  struct Case {
    const char* what;
    const char* policy;
    int32_t error;
  };
  // TLS 1.3 ServerHello with our x25519 share answered.
  Client();
  EXPECT_EQ(client_->actual_protocol_version_established, 0);
  const Bytes share = Ext(51, Entry(29, Point(&qtl_ecc_curve_x25519)));
  EXPECT_EQ(Receive(Hello({3, 3}, Random(), SessionId(), tls13_suite, 0, Concat({Ext(43, {3, 4}), share}))), 0)
      << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
  EXPECT_EQ(client_->actual_protocol_version, QTL_TLS13);
  // From now on every record must carry the negotiated version.
  EXPECT_EQ(client_->actual_protocol_version_established, 1);
  EXPECT_EQ(ChosenGroup(client_), 29);

  // Session id echo differs.
  Client();
  Bytes other = SessionId();
  // One flipped bit keeps the length right, so the contents of the id must be compared and not
  // just its size.
  other[0] ^= 1;
  EXPECT_EQ(Receive(Hello({3, 3}, Random(), other, tls13_suite, 0, Concat({Ext(43, {3, 4}), share}))), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);

  // A share for a curve we sent none for.
  Client();
  EXPECT_EQ(Receive(Hello({3, 3}, Random(), SessionId(), tls13_suite, 0,
                          Concat({Ext(43, {3, 4}), Ext(51, Entry(24, Point(&qtl_ecc_curve_secp384r1)))}))),
            -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_KEY_SHARE);

  // Downgrade markers: refused by a TLS 1.3 client, accepted by a TLS 1.2 one.
  Client();
  EXPECT_EQ(Receive(Hello({3, 3}, Random(tls12_downgrade_protection_bytes), {}, tls12_suite, 0, {})), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_PROTOCOL_DOWNGRADE_DETECTED);
  Client();
  EXPECT_EQ(Receive(Hello({3, 2}, Random(tls11_downgrade_protection_bytes), {}, {0xC0, 0x13}, 0, {})), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_PROTOCOL_DOWNGRADE_DETECTED);
  Client("20170210");
  EXPECT_EQ(Receive(Hello({3, 3}, Random(tls12_downgrade_protection_bytes), {}, tls12_suite, 0, {}, false)), 0)
      << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
  EXPECT_EQ(client_->actual_protocol_version, QTL_TLS12);

  // Compression other than null; a session id of 33.
  Client("20170210");
  EXPECT_EQ(Receive(Hello({3, 3}, Random(), {}, tls12_suite, 1, {})), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
  Client("20170210");
  EXPECT_EQ(Receive(Hello({3, 3}, Random(), Bytes(33, 1), tls12_suite, 0, {})), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
  // A version above ours.
  Client("20170210");
  EXPECT_EQ(Receive(Hello({3, 4}, Random(), {}, tls12_suite, 0, {})), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);

  // TLS 1.2 resumption by session id: the cached suite must match.
  Client("20170210");
  const Bytes cached = Bytes(32, 0x42);
  // Imitates a cached session: id, version and suite are set as if loaded from an earlier
  // connection. An echo of the same id then means that the server is resuming.
  memcpy(client_->session_id, cached.data(), 32);
  client_->session_id_len = 32;
  client_->actual_protocol_version = QTL_TLS12;
  ASSERT_EQ(qtl_cipher_suite_from_iana(tls12_suite.data(), &client_->secure.cipher_suite), 0);
  // The id matches, but the server names 0xC0, 0x30 where the cached session used 0xC0, 0x2F.
  EXPECT_EQ(Receive(Hello({3, 3}, Random(), cached, {0xC0, 0x30}, 0, {})), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_BAD_MESSAGE);
  // Another id: a full handshake that forgets the cached secret and ticket.
  Client("20170210");
  memcpy(client_->session_id, cached.data(), 32);
  client_->session_id_len = 32;
  // A non-zero filler, and a ticket allocated next, so that the checks below can see both being
  // cleared.
  memset(client_->secure.master_secret, 7, sizeof(client_->secure.master_secret));
  ASSERT_EQ(qtl_alloc(&client_->client_ticket, 8), 0);
  EXPECT_EQ(Receive(Hello({3, 3}, Random(), Bytes(32, 0x43), tls12_suite, 0, {})), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(client_->session_id[0], 0x43);
  EXPECT_EQ(client_->secure.master_secret[0], 0);
  EXPECT_EQ(client_->client_ticket.data, nullptr);
  EXPECT_FALSE(client_->client_session_resumed);

  // HelloRetryRequest: once, and only when it changes something.
  Client();
  // A retry names a group and brings no share. The client had sent only x25519, so a request for
  // 24 does change something.
  EXPECT_EQ(Receive(Hello({3, 3}, hrr, SessionId(), tls13_suite, 0, Concat({Ext(43, {3, 4}), Ext(51, {0, 24})}))), 0)
      << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
  EXPECT_TRUE(qtl_is_hello_retry_handshake(client_));
  EXPECT_EQ(ChosenGroup(client_), 24);
  EXPECT_EQ(Receive(Hello({3, 3}, hrr, SessionId(), tls13_suite, 0, Concat({Ext(43, {3, 4}), Ext(51, {0, 24})}))), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_INVALID_HELLO_RETRY);
  Client();
  // Group 29 is the one the client already sent a share for, so a second hello would be no
  // different.
  EXPECT_EQ(Receive(Hello({3, 3}, hrr, SessionId(), tls13_suite, 0, Concat({Ext(43, {3, 4}), Ext(51, {0, 29})}))), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_INVALID_HELLO_RETRY);
}

TEST_F(QtlServerHello, ServerWritesMarkersAndLegacyVersion) {
  struct Case {
    const char* policy;
    uint8_t server_highest;
    uint8_t negotiated;
    const uint8_t* marker;
  };
  // The marker depends on both columns: it appears only when a server capable of TLS 1.3
  // negotiates less. Its value then tells TLS 1.2 from TLS 1.1.
  const Case cases[] = {
      {"test_all", QTL_TLS13, QTL_TLS12, tls12_downgrade_protection_bytes},
      {"test_all", QTL_TLS13, QTL_TLS11, tls11_downgrade_protection_bytes},
      {"test_all", QTL_TLS12, QTL_TLS11, nullptr},
      {"test_all", QTL_TLS13, QTL_TLS13, nullptr},
  };
  for (const Case& c : cases) {
    server_ = New(QTL_SERVER, c.policy);
    server_->server_protocol_version = c.server_highest;
    server_->actual_protocol_version = c.negotiated;
    static const uint8_t kTls13Suite[2] = {0x13, 0x01};
    static const uint8_t kTls12Suite[2] = {0xC0, 0x13};
    ASSERT_EQ(qtl_cipher_suite_from_iana(c.negotiated == QTL_TLS13 ? kTls13Suite : kTls12Suite,
                                         &server_->secure.cipher_suite),
              0);
    // A TLS 1.3 ServerHello includes the server's key share, which can be written only with a
    // chosen curve and a client share on that same curve.
    if (c.negotiated == QTL_TLS13) {
      server_->kex_params.server_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
      server_->kex_params.client_ecc_params.negotiated_curve = &qtl_ecc_curve_x25519;
      ASSERT_EQ(qtl_ecc_evp_generate_ephemeral_key(&server_->kex_params.client_ecc_params), 0);
    }
    // Cleared so that the check after sending proves that the send itself sets it.
    server_->actual_protocol_version_established = 0;
    ASSERT_EQ(qtl_server_hello_send(server_), 0)
        << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
    EXPECT_EQ(server_->actual_protocol_version_established, 1);
    const uint8_t* body = server_->handshake.io.blob.data;
    // The version on the wire never exceeds TLS 1.2. The constants hold major and minor as decimal
    // digits, so TLS 1.1 goes out as 3, 2 and TLS 1.3 as 3, 3.
    const uint8_t legacy = c.negotiated < QTL_TLS12 ? c.negotiated : QTL_TLS12;
    EXPECT_EQ(body[0], legacy / 10);
    EXPECT_EQ(body[1], legacy % 10);
    if (c.marker != nullptr) {
      EXPECT_EQ(0, memcmp(body + 2 + 24, c.marker, 8));
    } else {
      // The two markers differ only in their last byte, so comparing 7 bytes rules out both at
      // once.
      EXPECT_NE(0, memcmp(body + 2 + 24, tls12_downgrade_protection_bytes, 7));
    }
  }
}

TEST_F(QtlServerHello, EncryptedExtensionsNeedTls13) {
  Client("20170210");
  client_->actual_protocol_version = QTL_TLS12;
  // Neither direction may handle this message once an earlier version has been negotiated.
  EXPECT_QTL_ERROR(qtl_encrypted_extensions_recv(client_), QTL_ERR_BAD_MESSAGE);
  EXPECT_QTL_ERROR(qtl_encrypted_extensions_send(client_), QTL_ERR_BAD_MESSAGE);
  // An ALPN answer we never asked for.
  Client();
  client_->actual_protocol_version = QTL_TLS13;
  // A block of 9 bytes with one extension: type 16 (ALPN), length 5, list length 3, name length 2
  // and "h2". It is well formed, so the refusal can only be due to the client never having offered
  // ALPN.
  const Bytes ee = {0, 9, 0, 16, 0, 5, 0, 3, 2, 'h', '2'};
  ASSERT_EQ(qtl_stuffer_write_bytes(&client_->handshake.io, ee.data(), static_cast<uint32_t>(ee.size())), 0);
  EXPECT_QTL_ERROR(qtl_encrypted_extensions_recv(client_), QTL_ERR_UNSUPPORTED_EXTENSION);
}

TEST_F(QtlServerHello, ClientHelloOfASelfDowngradedClient) {
  // A TLS 1.2 policy: SCSV last, no TLS 1.3 suite, no supported_versions.
  client_ = New(QTL_CLIENT, "20170210");
  ASSERT_EQ(qtl_client_hello_send(client_), 0);
  const uint8_t* b = client_->handshake.io.blob.data;
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 3);
  // Offset 34 follows the 2 version and 32 random bytes. `suites` then points at the two-byte
  // suite length right after the id, which is why the entries start at suites + 2.
  const uint8_t id_len = b[34];
  const uint8_t* suites = b + 35 + id_len;
  const uint16_t suites_len = static_cast<uint16_t>(suites[0] << 8 | suites[1]);
  ASSERT_GE(suites_len, 4);
  EXPECT_EQ(suites[2 + suites_len - 2], 0x00);
  EXPECT_EQ(suites[2 + suites_len - 1], 0xFF);
  // Steps over the first byte of each two-byte suite; the TLS 1.3 suites are the ones beginning
  // with 0x13.
  for (uint16_t i = 0; i < suites_len; i += 2) EXPECT_NE(suites[2 + i], 0x13) << i;
  EXPECT_EQ(client_->early_data_state, EARLY_DATA_NOT_REQUESTED);
}

TEST_F(QtlClientHello, SessionTicketExtension) {
  ASSERT_EQ(qtl_config_set_session_tickets_onoff(server_config_, 1), 0);
  // A ticket key usable now.
  uint8_t material[32];
  memset(material, 0x6B, sizeof(material));
  // An introduction time a minute in the past makes the key active at once.
  ASSERT_EQ(qtl_config_add_ticket_crypto_key(server_config_, reinterpret_cast<const uint8_t*>("key"), 3, material, 32,
                                             static_cast<uint64_t>(time(nullptr)) - 60), 0);
  struct Case {
    size_t size;
    uint8_t version;
    int32_t status;  // 1 decrypt, 2 new ticket
  };
  // Only a ticket of exactly 105 bytes is taken up for decryption; one byte more or less counts as
  // a request for a new ticket, as does an empty extension. In the TLS 1.3 row the extension is
  // ignored and the status stays 0.
  const Case cases[] = {{105, QTL_TLS12, 1}, {104, QTL_TLS12, 2}, {106, QTL_TLS12, 2}, {0, QTL_TLS12, 2},
                        {105, QTL_TLS13, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Server("test_all");
    server_->actual_protocol_version = c.version;
    qtl_stuffer in{};
    ASSERT_EQ(qtl_stuffer_growable_alloc(&in, 0), 0);
    // The contents are mere filler: the status is decided by size and version before any
    // decryption is tried.
    const Bytes body(c.size, 9);
    if (!body.empty()) {
      ASSERT_EQ(qtl_stuffer_write_bytes(&in, body.data(), static_cast<uint32_t>(body.size())), 0);
    }
    // Succeeds in every row, since a ticket of the wrong size is no error and only leads to a new
    // one being issued.
    EXPECT_EQ(qtl_recv_client_session_ticket_ext(server_, &in), 0) << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(server_->session_ticket_status, c.status);
    qtl_stuffer_free(&in);
    // The server promises a ticket in a TLS 1.2 ServerHello only.
    EXPECT_EQ(qtl_server_session_ticket_ext_size(server_), c.status == 2 ? 4 : 0);
  }
}

}  // namespace

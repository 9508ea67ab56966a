// Full handshakes between our own client and server over a socketpair:
// TLS 1.3 and TLS 1.2 with each key exchange, certificate type and client
// authentication mode, application data both ways, asynchronous signing and
// decryption, and the failures the Finished and certificate checks catch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "crypto/qtl_pq_crypto.h"
#include "tls/qtl_async_pkey.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_record.h"
#include "tls/qtl_security_policies.h"
#include "tls/qtl_tls13.h"

namespace {

using qtl_test::ReadText;

// Extends the hello fixture with certificates that can be swapped for each case and with an
// exchange of application data. A test calls UseServerCert first, then changes settings on the
// configurations, then calls PairTo, and then drives the handshake.
class QtlFullHandshake : public qtl_test::HelloFixture {
 protected:
  void SetUp() override {
    HelloFixture::SetUp();
    qtl_test::InstallCcsRows(nullptr);
    // The client checks the chain against the test root.
    qtl_config_free(client_config_);
    client_config_ = qtl_config_new();
    ASSERT_NE(client_config_, nullptr);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(client_config_, ReadText("root.pem").c_str()), 0);
  }
  void TearDown() override {
    HelloFixture::TearDown();
    // The replaced configurations go last, so they outlive whatever the base class tears down.
    for (qtl_config* c : spare_configs_) qtl_config_free(c);
  }
  // A fresh server configuration with one chain: chains answer by name too,
  // so an earlier one would still be chosen for "localhost".
  void UseServerCert(const std::string& name) {
    // The old configuration is parked rather than freed, because connections of an earlier pair
    // may still refer to it.
    spare_configs_.push_back(server_config_);
    server_config_ = qtl_config_new();
    ASSERT_NE(server_config_, nullptr);
    // The DHE suites need these parameters; the other key exchanges leave them unused.
    ASSERT_EQ(qtl_config_add_dhparams(server_config_, ReadText("dh.pem").c_str()), 0);
    // The leaf comes first and the intermediate after it. The root is not sent: the client has it
    // in its own trust store.
    const std::string chain = ReadText(name + ".pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(server_config_, chain.c_str(), ReadText(name + ".key").c_str()), 0)
        << qtl_strerror_name(qtl_errno);
  }
  void GiveClientCert() {
    // Adds to both configurations: the client gets an ECDSA chain, and the server the root to
    // check it against. Call it after UseServerCert, which would otherwise replace the server
    // configuration and lose the root.
    const std::string chain = ReadText("leafec.pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(client_config_, chain.c_str(), ReadText("leafec.key").c_str()), 0);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(server_config_, ReadText("root.pem").c_str()), 0);
  }
  void PairTo(const char* client_policy, const char* server_policy) {
    Pair(client_policy, server_policy);
    // The name has a double use: the server picks its chain by it, and the client has a host name
    // to check in the certificate.
    ASSERT_EQ(qtl_set_server_name(client_, "localhost"), 0);
  }
  // Sends text one way and reads it on the other side.
  static std::string Echo(qtl_connection* from, qtl_connection* to, const std::string& text) {
    int blocked = 0;
    EXPECT_EQ(qtl_send(from, text.data(), static_cast<ssize_t>(text.size()), &blocked),
              static_cast<ssize_t>(text.size()))
        << qtl_strerror_name(qtl_errno);
    std::string got;
    char buf[256];
    // One receive may block or deliver just a part, so reading goes on until the whole text has
    // arrived, with a limit that keeps a stuck connection from hanging the test. On another error
    // the partial text is returned and the caller's comparison fails.
    for (int i = 0; i < 100 && got.size() < text.size(); ++i) {
      const ssize_t n = qtl_recv(to, buf, sizeof(buf), &blocked);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      if (n < 0 && qtl_errno != QTL_ERR_IO_BLOCKED) break;
    }
    return got;
  }
  std::vector<qtl_config*> spare_configs_;

  void ExpectDataBothWays() {
    EXPECT_EQ(Echo(client_, server_, "ping from the client"), "ping from the client");
    EXPECT_EQ(Echo(server_, client_, "pong from the server"), "pong from the server");
  }
};

struct Case {
  const char* name;
  const char* client_policy;
  const char* server_policy;
  // The base name of the certificate and key files given to UseServerCert.
  const char* cert;
  int version;
  // Null where the table leaves the suite open; then the two sides just have to agree on one.
  const char* cipher;
};

TEST_F(QtlFullHandshake, EachKeyExchangeAndCertificateCompletesWithData) {
  const Case cases[] = {
      {"tls13 rsa", "default_tls13", "default_tls13", "leaf", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls13 ecdsa", "default_tls13", "default_tls13", "leafec", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls13 rsa-pss", "default_tls13", "default_tls13", "leafpss", QTL_TLS13, "TLS_AES_128_GCM_SHA256"},
      {"tls12 ecdhe-rsa", "20190214_gcm", "20190214_gcm", "leaf", QTL_TLS12, "ECDHE-RSA-AES128-GCM-SHA256"},
      {"tls12 ecdhe-ecdsa", "20190214_gcm", "20190214_gcm", "leafec", QTL_TLS12, "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {"tls12 rsa kex", "test_all_rsa_kex", "test_all_rsa_kex", "leaf", QTL_TLS12, nullptr},
      {"tls12 dhe", "20150214", "20150214", "leaf", QTL_TLS12, "DHE-RSA-AES128-GCM-SHA256"},
      {"tls12 hybrid ecdhe+kyber", "PQ-TLS-1-0-2020-12", "PQ-TLS-1-0-2020-12", "leaf", QTL_TLS12,
       "ECDHE-KYBER-RSA-AES256-GCM-SHA384"},
      {"tls13 hybrid group", "PQ-TLS-1-0-2020-12", "PQ-TLS-1-0-2020-12", "leaf", QTL_TLS13, nullptr},

  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseServerCert(c.cert);
    // Both sides would agree on TLS 1.3 otherwise.
    if (c.version == QTL_TLS12) {
      // The switch is not tied to a connection, so it has to be set before the pair is made and
      // undone after the handshake.
      ASSERT_EQ(qtl_disable_tls13(), 0);
    }
    PairTo(c.client_policy, c.server_policy);
    // The result is kept and not asserted at once: an ASSERT leaves the test, and TLS 1.3 would
    // then stay disabled for the tests after this one.
    const int32_t pumped = Pump(APPLICATION_DATA);
    ASSERT_EQ(qtl_reset_tls13(), 0);
    ASSERT_EQ(pumped, 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN");
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), c.version);
    if (c.cipher != nullptr) {
      EXPECT_STREQ(qtl_connection_get_cipher(client_), c.cipher);
    }
    EXPECT_STREQ(qtl_connection_get_cipher(client_), qtl_connection_get_cipher(server_));
    ExpectDataBothWays();
  }
}

// No peer program here speaks SSLv3: our client, capped at it, with our
// server for each SSLv3 suite of test_all that libcrypto has here; the client
// offers that suite alone.
TEST_F(QtlFullHandshake, Sslv3CompletesBetweenOurPeersForEachSuite) {
  const qtl_cipher_preferences* all = security_policy_test_all.cipher_preferences;
  int ran = 0;
  for (uint8_t i = 0; i < all->count; ++i) {
    qtl_cipher_suite* suite = all->suites[i];
    // Skips suites that need a newer protocol or that libcrypto does not provide. The next line
    // drops those without a key exchange of their own, as in TLS 1.3, and the hybrid ones.
    if (suite->minimum_required_tls_version > QTL_SSLV3 || !suite->available) continue;
    if (suite->key_exchange_alg == nullptr || suite->key_exchange_alg->hybrid[0] != nullptr) continue;
    SCOPED_TRACE(suite->name);
    // An ECDSA suite can be used only with an EC key; the other suites get the RSA certificate.
    UseServerCert(suite->auth_method == QTL_AUTHENTICATION_ECDSA ? "leafec" : "leaf");
    PairTo("test_all", "test_all");
    qtl_cipher_preferences one = {1, &suite};
    // A copy, so that the shared policy table stays as it is. The connection is given a pointer to
    // it, and it points to the local list above, so both must live as long as the handshake and
    // the data exchange.
    qtl_security_policy policy = security_policy_test_all;
    policy.cipher_preferences = &one;
    client_->security_policy_override = &policy;
    // Both fields are lowered, so the client offers SSLv3 and also starts out with it.
    client_->client_protocol_version = QTL_SSLV3;
    client_->actual_protocol_version = QTL_SSLV3;
    ASSERT_EQ(Pump(APPLICATION_DATA), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN")
                                         << " at " << qtl_connection_get_last_message_name(server_);
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), QTL_SSLV3);
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(server_), QTL_SSLV3);
    EXPECT_STREQ(qtl_connection_get_cipher(server_), suite->name);
    ExpectDataBothWays();
    ++ran;
  }
  // Guards against a run in which the filters drop nearly every suite and the loop passes without
  // testing anything.
  EXPECT_GE(ran, 4);
}

// No peer program here speaks the hybrid suites and groups: each KEM of the
// PQ rows' TLS 1.2 lists and each TLS 1.3 hybrid group, from the policy
// tables, between our own client and server, both offering only that one.
// BIKE and SIKE have sizes and ids only and are left out with a message.
TEST_F(QtlFullHandshake, EachHybridSuiteKemAndGroupOfThePqRowsCompletes) {
  if (!qtl_pq_is_enabled()) GTEST_SKIP() << "post-quantum KEMs are disabled in this build";
  // One handshake to run. Exactly one of kem and group is set, and the check after the handshake
  // uses that to know which protocol version to expect.
  struct HybridCase {
    std::string name;
    const qtl_security_policy* base;
    qtl_cipher_suite* suite;  // TLS 1.2: the hybrid suite
    const qtl_kem_algorithm* kem;
    const qtl_kem_group* group;  // TLS 1.3
  };
  std::vector<HybridCase> cases;
  // Many rows share the same suites and groups. The names kept here make each combination run
  // once, under the first row that has it, and also print its message just once when it is left
  // out.
  std::set<std::string> seen;
  for (const qtl_security_policy_selection* row = security_policy_selection; row->version != nullptr; ++row) {
    if (std::strstr(row->version, "PQ") == nullptr) continue;
    const qtl_security_policy* policy = row->security_policy;
    const qtl_cipher_preferences* prefs = policy->cipher_preferences;
    const qtl_kem_preferences* kems = policy->kem_preferences;
    for (uint8_t i = 0; i < prefs->count; ++i) {
      qtl_cipher_suite* suite = prefs->suites[i];
      const qtl_iana_to_kem* mapping = nullptr;
      if (suite->key_exchange_alg == nullptr || suite->key_exchange_alg->hybrid[0] == nullptr ||
          qtl_cipher_suite_to_kem(suite->iana_value, &mapping) != 0) {
        continue;
      }
      // A KEM fits when both the suite's own mapping and the policy's preferences contain it. The
      // test for fitting comes before the insert, so a pair that does not fit is not recorded as
      // seen.
      for (uint8_t k = 0; k < kems->kem_count; ++k) {
        bool fits = false;
        for (uint8_t m = 0; m < mapping->kem_count; ++m) fits = fits || mapping->kems[m] == kems->kems[k];
        const std::string name = std::string(suite->name) + " with " + kems->kems[k]->name;
        if (!fits || !seen.insert(name).second) continue;
        if (!qtl_kem_is_implemented(kems->kems[k])) {
          std::printf("[hybrid] %s left out: the KEM has no implementation here\n", name.c_str());
          continue;
        }
        cases.push_back({name + " (" + row->version + ")", policy, suite, kems->kems[k], nullptr});
      }
    }
    // A hybrid group needs some TLS 1.3 suite to go with it. The policy's first one is taken, and
    // a policy without one contributes no groups.
    qtl_cipher_suite* tls13 = nullptr;
    for (uint8_t i = 0; i < prefs->count && tls13 == nullptr; ++i) {
      if (prefs->suites[i]->minimum_required_tls_version >= QTL_TLS13) tls13 = prefs->suites[i];
    }
    for (uint8_t g = 0; g < kems->tls13_kem_group_count && tls13 != nullptr; ++g) {
      const qtl_kem_group* group = kems->tls13_kem_groups[g];
      if (!seen.insert(group->name).second) continue;
      if (!qtl_kem_is_implemented(group->kem)) {
        std::printf("[hybrid] group %s left out: the KEM has no implementation here\n", group->name);
        continue;
      }
      cases.push_back({std::string("group ") + group->name + " (" + row->version + ")", policy, tls13, nullptr, group});
    }
  }
  ASSERT_GE(cases.size(), 4u);
  for (const HybridCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseServerCert("leaf");
    PairTo("default_tls13", "default_tls13");
    // The preference lists hold arrays of pointers. A local variable with its address taken serves
    // as an array of one element, here and for the KEM and the group.
    qtl_cipher_suite* suite = c.suite;
    const qtl_cipher_preferences one_suite = {1, &suite};
    const qtl_kem_algorithm* kem = c.kem;
    const qtl_kem_group* group = c.group;
    // A KEM case gives the list {1, &kem, 0, nullptr} and a group case {0, nullptr, 1, &group}, so
    // neither side can fall back to another hybrid choice.
    const qtl_kem_preferences one_kem = {static_cast<uint8_t>(kem != nullptr), kem != nullptr ? &kem : nullptr,
                                         static_cast<uint8_t>(group != nullptr), group != nullptr ? &group : nullptr};
    qtl_security_policy policy = *c.base;
    policy.cipher_preferences = &one_suite;
    policy.kem_preferences = &one_kem;
    client_->security_policy_override = &policy;
    // Both sides get the narrowed policy, in place of the one the pair was made with.
    server_->security_policy_override = &policy;
    ASSERT_EQ(Pump(APPLICATION_DATA), 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN")
                                         << " at " << qtl_connection_get_last_message_name(server_);
    EXPECT_STREQ(qtl_connection_get_cipher(client_), suite->name);
    if (kem != nullptr) {
      EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), QTL_TLS12);
      EXPECT_STREQ(qtl_connection_get_kem_name(client_), kem->name);
      EXPECT_STREQ(qtl_connection_get_kem_name(server_), kem->name);
    } else {
      EXPECT_EQ(qtl_connection_get_actual_protocol_version(client_), QTL_TLS13);
      EXPECT_STREQ(qtl_connection_get_kem_group_name(client_), group->name);
      EXPECT_STREQ(qtl_connection_get_kem_group_name(server_), group->name);
    }
    ExpectDataBothWays();
  }
}

TEST_F(QtlFullHandshake, RsaPremasterWithTheWrongVersionFailsOnlyAtTheClientFinished) {
  UseServerCert("leaf");
  PairTo("test_all_rsa_kex", "test_all_rsa_kex");
  // Stops where the client is about to send its key exchange, so the ClientHello is out but the
  // premaster has not been built yet.
  ASSERT_EQ(Pump(CLIENT_KEY), 0);
  // The client puts this version into its premaster; the server expects the
  // one of the ClientHello.
  client_->client_hello_version = QTL_TLS11;
  int blocked = 0;
  int32_t server_error = 0;
  // The client may go on, being merely blocked, while the server fails. The server's first real
  // error is kept, and the round limit ends the test if none comes.
  for (int round = 0; round < 64 && server_error == 0; ++round) {
    if (qtl_negotiate(client_, &blocked) != 0 && qtl_errno != QTL_ERR_IO_BLOCKED) break;
    if (qtl_negotiate(server_, &blocked) != 0 && qtl_errno != QTL_ERR_IO_BLOCKED) server_error = qtl_errno;
  }
  EXPECT_EQ(server_error, QTL_ERR_BAD_MESSAGE);
  // The wrong version is not reported when the key message arrives. The server notes it in
  // rsa_failed and continues with keys that do not match the client's, so the first thing to fail
  // is reading the client's Finished.
  EXPECT_EQ(qtl_conn_get_current_message_type(server_), CLIENT_FINISHED);
  EXPECT_EQ(server_->handshake.rsa_failed, 1u);
}

// The application's side of asynchronous key operations: the callback only
// keeps the operation; the test performs and applies it later.
struct PendingOps {
  // Each operation is held here until the test frees it, together with the connection it was
  // started for.
  std::vector<std::pair<qtl_connection*, qtl_async_pkey_op*>> ops;
  int calls = 0;
};
// The callback is a plain function without a context argument, so it reaches the current case
// through this pointer. It refers to a local object and is set back to null before that object
// ends.
PendingOps* g_pending = nullptr;

int KeepOp(qtl_connection* conn, qtl_async_pkey_op* op) {
  g_pending->ops.emplace_back(conn, op);
  g_pending->calls++;
  return 0;
}

TEST_F(QtlFullHandshake, AsynchronousSigningAndDecryptionResumeWithoutRepeating) {
  struct AsyncCase {
    const char* name;
    const char* policy;
    const char* cert;
    bool client_auth;
    // Counts the callbacks of both sides together, so a signature started twice after a resume
    // would exceed it.
    int expected_ops;  // per handshake: server signatures or decryptions, client signatures
    qtl_async_pkey_op_type server_op;
  };
  const AsyncCase cases[] = {
      {"tls13 CertificateVerify both sides", "default_tls13", "leaf", true, 2, QTL_ASYNC_SIGN},
      {"tls12 ServerKeyExchange and client CertificateVerify", "20190214_gcm", "leafec", true, 2, QTL_ASYNC_SIGN},
      {"tls12 RSA premaster decryption", "test_all_rsa_kex", "leaf", false, 1, QTL_ASYNC_DECRYPT},
  };
  for (const AsyncCase& c : cases) {
    SCOPED_TRACE(c.name);
    PendingOps pending;
    g_pending = &pending;
    UseServerCert(c.cert);
    ASSERT_EQ(qtl_config_set_async_pkey_callback(server_config_, KeepOp), 0);
    // The client configuration is shared by the cases. The callback and the authentication type
    // are therefore set again each time, or the last case would inherit client authentication from
    // the one before.
    ASSERT_EQ(qtl_config_set_async_pkey_callback(client_config_, c.client_auth ? KeepOp : nullptr), 0);
    ASSERT_EQ(qtl_config_set_client_auth_type(client_config_, QTL_CERT_AUTH_NONE), 0);
    if (c.client_auth) {
      GiveClientCert();
      ASSERT_EQ(qtl_config_set_client_auth_type(server_config_, QTL_CERT_AUTH_REQUIRED), 0);
      ASSERT_EQ(qtl_config_set_client_auth_type(client_config_, QTL_CERT_AUTH_REQUIRED), 0);
    }
    PairTo(c.policy, c.policy);
    bool done[2] = {false, false};
    qtl_connection* sides[2] = {client_, server_};
    bool server_op_seen = false;
    for (int round = 0; round < 200 && !(done[0] && done[1]); ++round) {
      for (int i = 0; i < 2; ++i) {
        // A side that is done is not driven again, while the other may still need several rounds.
        if (done[i]) continue;
        int blocked = 0;
        if (qtl_negotiate(sides[i], &blocked) == 0) {
          done[i] = true;
          continue;
        }
        if (qtl_errno == QTL_ERR_IO_BLOCKED) continue;
        ASSERT_EQ(qtl_errno, QTL_ERR_ASYNC_BLOCKED) << qtl_strerror_name(qtl_errno) << " "
                                                    << qtl_strerror_debug(qtl_errno, "EN") << " side " << i << " "
                                                    << qtl_connection_get_last_message_name(sides[i]) << " "
                                                    << qtl_connection_get_handshake_type_name(sides[i]) << " "
                                                    << qtl_connection_get_handshake_type_name(sides[1 - i]);
        EXPECT_EQ(blocked, QTL_BLOCKED_ON_APPLICATION_INPUT);
        // Blocked again until the result is applied.
        EXPECT_NE(qtl_negotiate(sides[i], &blocked), 0);
        EXPECT_EQ(qtl_errno, QTL_ERR_ASYNC_BLOCKED);
        // The second negotiate has not called the callback again: the one operation started before
        // is still the only one waiting.
        ASSERT_EQ(pending.ops.size(), 1u);
        auto [conn, op] = pending.ops.back();
        pending.ops.pop_back();
        EXPECT_EQ(conn, sides[i]);
        qtl_async_pkey_op_type type{};
        ASSERT_EQ(qtl_async_pkey_op_get_op_type(op, &type), 0);
        if (conn == server_) {
          EXPECT_EQ(type, c.server_op);
          server_op_seen = true;
        }
        // The application performs the operation with the private key of the chain that this
        // connection selected, which holds for client and server alike.
        ASSERT_EQ(qtl_async_pkey_op_perform(op, qtl_connection_get_selected_cert(conn)->private_key), 0);
        ASSERT_EQ(qtl_async_pkey_op_apply(op, conn), 0) << qtl_strerror_name(qtl_errno);
        // A result can be applied once. The refusal leaves the operation intact, and the
        // application still has to free it.
        EXPECT_EQ(qtl_async_pkey_op_apply(op, conn), -1);
        EXPECT_EQ(qtl_errno, QTL_ERR_ASYNC_ALREADY_APPLIED);
        ASSERT_EQ(qtl_async_pkey_op_free(op), 0);
      }
    }
    ASSERT_TRUE(done[0] && done[1]);
    EXPECT_TRUE(server_op_seen);
    EXPECT_EQ(pending.calls, c.expected_ops);
    EXPECT_EQ(qtl_connection_client_cert_used(server_), c.client_auth ? 1 : 0);
    ExpectDataBothWays();
    g_pending = nullptr;
  }
}

// The application's misuses and the results that are not errors, on the
// server connection of a pair before any handshake, its chain chosen by hand.
struct AsyncSeen {
  int sign_calls = 0;
  std::string signature;
  int decrypt_calls = 0;
  bool decrypt_failed = false;
  std::string plaintext;
  // 0 when that apply succeeded or was not tried.
  int inside_apply = 0;  // the error of an apply from inside the callback
};
AsyncSeen* g_seen = nullptr;

int SignDone(qtl_connection*, qtl_blob* signature) {
  g_seen->sign_calls++;
  // Copied, because the checks run after the continuation has returned.
  g_seen->signature.assign(reinterpret_cast<const char*>(signature->data), signature->size);
  return 0;
}

int DecryptDone(qtl_connection*, bool rsa_failed, qtl_blob* decrypted) {
  g_seen->decrypt_calls++;
  // A decryption that failed arrives here as a flag, not as an error of the apply call, and the
  // buffer is still handed over at its full size.
  g_seen->decrypt_failed = rsa_failed;
  g_seen->plaintext.assign(reinterpret_cast<const char*>(decrypted->data), decrypted->size);
  return 0;
}

// Performs and applies at once, from inside the callback.
int ApplyInside(qtl_connection* conn, qtl_async_pkey_op* op) {
  // The operation is kept although it is applied here: the apply is expected to fail, and the case
  // uses the same operation again later.
  g_pending->ops.emplace_back(conn, op);
  EXPECT_EQ(qtl_async_pkey_op_perform(op, qtl_connection_get_selected_cert(conn)->private_key), 0);
  // The error number is stored at once, before another call can change it. The callback then
  // returns success, so the refused apply does not fail the operation itself.
  g_seen->inside_apply = qtl_async_pkey_op_apply(op, conn) == 0 ? 0 : qtl_errno;
  return 0;
}

TEST_F(QtlFullHandshake, AsynchronousOperationMisusesAndOutcomes) {
  // SHA-256 of "abc" (FIPS 180-2).
  const std::string abc_sha256(
      "\xba\x78\x16\xbf\x8f\x01\xcf\xea\x41\x41\x40\xde\x5d\xae\x22\x23"
      "\xb0\x03\x61\xa3\x96\x17\x7a\x9c\xb4\x10\xff\x61\xf2\x00\x15\xad",
      32);
  // Set up once and signed from by several cases without being started again, so beginning a
  // signature must leave this state usable.
  qtl_hash_state digest{};
  ASSERT_EQ(qtl_hash_new(&digest), 0);
  ASSERT_EQ(qtl_hash_init(&digest, QTL_HASH_SHA256), 0);
  ASSERT_EQ(qtl_hash_update(&digest, "abc", 3), 0);
  // Starts a signature or a decryption that the callback keeps; the kept
  // operation, or null when it did not block.
  auto start_sign = [&](qtl_connection* conn) -> qtl_async_pkey_op* {
    // The count before the call shows whether the callback really kept something; otherwise an
    // older operation could be taken for the new one.
    const size_t before = g_pending->ops.size();
    EXPECT_EQ(qtl_async_pkey_sign(conn, QTL_SIGNATURE_RSA, &digest, SignDone), -1);
    EXPECT_EQ(qtl_errno, QTL_ERR_ASYNC_BLOCKED) << qtl_strerror_name(qtl_errno);
    return g_pending->ops.size() > before ? g_pending->ops.back().second : nullptr;
  };
  auto start_decrypt = [&](qtl_connection* conn, const std::string& ciphertext,
                           const std::string& initial) -> qtl_async_pkey_op* {
    const size_t before = g_pending->ops.size();
    // These strings end with the lambda, while the operation is performed after it. The operation
    // must therefore work on copies of the ciphertext and of the initial buffer.
    std::string in = ciphertext, out = initial;
    qtl_blob in_blob{}, out_blob{};
    EXPECT_EQ(qtl_blob_init(&in_blob, reinterpret_cast<uint8_t*>(&in[0]), static_cast<uint32_t>(in.size())), 0);
    EXPECT_EQ(qtl_blob_init(&out_blob, reinterpret_cast<uint8_t*>(&out[0]), static_cast<uint32_t>(out.size())), 0);
    EXPECT_EQ(qtl_async_pkey_decrypt(conn, &in_blob, &out_blob, DecryptDone), -1);
    EXPECT_EQ(qtl_errno, QTL_ERR_ASYNC_BLOCKED) << qtl_strerror_name(qtl_errno);
    return g_pending->ops.size() > before ? g_pending->ops.back().second : nullptr;
  };
  // Looked up at each use, because the server connection is a different one in every case.
  auto key = [&] { return qtl_connection_get_selected_cert(server_)->private_key; };
  // A signature of the key's size that the key never made, set as the result.
  const std::string forged(256, '\x5a');
  // Setting the output takes the place of performing the operation, as an application would do
  // whose key lives elsewhere.
  auto start_forged_sign = [&]() -> qtl_async_pkey_op* {
    qtl_async_pkey_op* op = start_sign(server_);
    if (op != nullptr) {
      EXPECT_EQ(qtl_async_pkey_op_set_output(op, reinterpret_cast<const uint8_t*>(forged.data()),
                                             static_cast<uint32_t>(forged.size())),
                0);
    }
    return op;
  };
  // The continuation gets the flag and the buffer as the decryption left it:
  // its size, random bytes; neither perform nor apply fails.
  auto expect_random_plaintext = [&](const std::string& ciphertext, bool failed) {
    // 48 bytes is the length of a TLS premaster secret. It starts as zeros, so any other content
    // was put there by the decryption.
    const std::string initial(48, '\0');
    qtl_async_pkey_op* op = start_decrypt(server_, ciphertext, initial);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(qtl_async_pkey_op_perform(op, key()), 0);
    EXPECT_EQ(qtl_async_pkey_op_apply(op, server_), 0) << qtl_strerror_name(qtl_errno);
    EXPECT_EQ(g_seen->decrypt_calls, 1);
    EXPECT_EQ(g_seen->decrypt_failed, failed);
    EXPECT_EQ(g_seen->plaintext.size(), initial.size());
    EXPECT_NE(g_seen->plaintext, initial);
  };
  // The call under test is evaluated as an argument before the body runs, so qtl_errno still holds
  // its error.
  auto expect_fails = [](int rc, int error) {
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(qtl_errno, error) << qtl_strerror_name(qtl_errno);
  };

  const struct {
    const char* name;
    // Given to the server configuration before the pair is made. A case can still change the mode
    // for a single operation.
    qtl_async_pkey_validation_mode mode;
    qtl_async_pkey_fn callback;
    std::function<void()> run;
  } cases[] = {
      {"a second operation while one is pending", QTL_ASYNC_PKEY_VALIDATION_FAST, KeepOp,
       [&] {
         ASSERT_NE(start_sign(server_), nullptr);
         expect_fails(qtl_async_pkey_sign(server_, QTL_SIGNATURE_RSA, &digest, SignDone), QTL_ERR_ASYNC_MORE_THAN_ONE);
         // A single byte is enough for both blobs, because the call is refused for the pending
         // operation before the sizes matter.
         qtl_blob in{}, out{};
         uint8_t byte = 0;
         ASSERT_EQ(qtl_blob_init(&in, &byte, 1), 0);
         ASSERT_EQ(qtl_blob_init(&out, &byte, 1), 0);
         expect_fails(qtl_async_pkey_decrypt(server_, &in, &out, DecryptDone), QTL_ERR_ASYNC_MORE_THAN_ONE);
         EXPECT_EQ(g_pending->ops.size(), 1u);
       }},
      {"apply inside the callback", QTL_ASYNC_PKEY_VALIDATION_FAST, ApplyInside,
       [&] {
         qtl_async_pkey_op* op = start_sign(server_);
         ASSERT_NE(op, nullptr);
         EXPECT_EQ(g_seen->inside_apply, QTL_ERR_ASYNC_APPLY_WHILE_INVOKING);
         EXPECT_EQ(g_seen->sign_calls, 0);
         // Once the callback has returned, the same operation applies.
         EXPECT_EQ(qtl_async_pkey_op_apply(op, server_), 0) << qtl_strerror_name(qtl_errno);
         EXPECT_EQ(g_seen->sign_calls, 1);
       }},
      {"apply to another connection", QTL_ASYNC_PKEY_VALIDATION_FAST, KeepOp,
       [&] {
         qtl_async_pkey_op* op = start_sign(server_);
         ASSERT_NE(op, nullptr);
         ASSERT_EQ(qtl_async_pkey_op_perform(op, key()), 0);
         expect_fails(qtl_async_pkey_op_apply(op, client_), QTL_ERR_ASYNC_WRONG_CONNECTION);
         EXPECT_EQ(g_seen->sign_calls, 0);
         // The refusal has used nothing up: the same result still applies to the connection it
         // belongs to.
         EXPECT_EQ(qtl_async_pkey_op_apply(op, server_), 0) << qtl_strerror_name(qtl_errno);
         EXPECT_EQ(server_->handshake.async_state, static_cast<uint32_t>(QTL_ASYNC_COMPLETE));
       }},
      {"strict mode refuses a signature that does not verify", QTL_ASYNC_PKEY_VALIDATION_STRICT, KeepOp,
       [&] {
         qtl_async_pkey_op* op = start_forged_sign();
         ASSERT_NE(op, nullptr);
         expect_fails(qtl_async_pkey_op_apply(op, server_), QTL_ERR_VERIFY_SIGNATURE);
         // Nothing was marked: not applied, the connection still waiting.
         expect_fails(qtl_async_pkey_op_apply(op, server_), QTL_ERR_VERIFY_SIGNATURE);
         // The connection is still marked as having a callback out, so a correct signature could
         // yet be supplied.
         EXPECT_EQ(server_->handshake.async_state, static_cast<uint32_t>(QTL_ASYNC_INVOKED));
         EXPECT_EQ(g_seen->sign_calls, 0);
       }},
      {"strict mode passes a signature made with the key", QTL_ASYNC_PKEY_VALIDATION_STRICT, KeepOp,
       [&] {
         qtl_async_pkey_op* op = start_sign(server_);
         ASSERT_NE(op, nullptr);
         ASSERT_EQ(qtl_async_pkey_op_perform(op, key()), 0);
         EXPECT_EQ(qtl_async_pkey_op_apply(op, server_), 0) << qtl_strerror_name(qtl_errno);
         EXPECT_EQ(g_seen->sign_calls, 1);
         EXPECT_EQ(g_seen->signature.size(), 256u);
       }},
      {"fast mode passes the same signature on unchecked", QTL_ASYNC_PKEY_VALIDATION_FAST, KeepOp,
       [&] {
         qtl_async_pkey_op* op = start_forged_sign();
         ASSERT_NE(op, nullptr);
         EXPECT_EQ(qtl_async_pkey_op_apply(op, server_), 0) << qtl_strerror_name(qtl_errno);
         EXPECT_EQ(g_seen->signature, forged);
       }},
      // Key-sized text above the modulus: nothing can be decrypted.
      {"a failed decryption is the continuation's flag", QTL_ASYNC_PKEY_VALIDATION_FAST, KeepOp,
       [&] { expect_random_plaintext(std::string(256, '\xff'), true); }},
      // Below the modulus, but no PKCS #1 encryption of anything: the result
      // must not tell a bad padding from a good one.
      {"a bad padding is no failure, only random bytes", QTL_ASYNC_PKEY_VALIDATION_FAST, KeepOp,
       [&] { expect_random_plaintext(std::string(256, '\x01'), false); }},
      {"a good decryption clears the flag", QTL_ASYNC_PKEY_VALIDATION_FAST, KeepOp,
       [&] {
         std::string secret(48, '\0');
         // A fixed pattern of 3, 10, 17 and so on, wrapping at 256. It contains no zero byte in
         // these 48, so it cannot be mistaken for the cleared output buffer.
         for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<char>(i * 7 + 3);
         qtl_blob plain{}, cipher{};
         ASSERT_EQ(qtl_blob_init(&plain, reinterpret_cast<uint8_t*>(&secret[0]), 48), 0);
         ASSERT_EQ(qtl_alloc(&cipher, 256), 0);
         ASSERT_EQ(qtl_pkey_encrypt(key(), &plain, &cipher), 0) << qtl_strerror_name(qtl_errno);
         const std::string ciphertext(reinterpret_cast<const char*>(cipher.data), cipher.size);
         qtl_free(&cipher);
         qtl_async_pkey_op* op = start_decrypt(server_, ciphertext, std::string(48, '\0'));
         ASSERT_NE(op, nullptr);
         uint32_t size = 0;
         ASSERT_EQ(qtl_async_pkey_op_get_input_size(op, &size), 0);
         // For a decryption the input is the ciphertext, as long as the key; for the SHA-256
         // signature below it is the 32-byte digest.
         EXPECT_EQ(size, 256u);
         EXPECT_EQ(qtl_async_pkey_op_perform(op, key()), 0);
         EXPECT_EQ(qtl_async_pkey_op_apply(op, server_), 0) << qtl_strerror_name(qtl_errno);
         EXPECT_FALSE(g_seen->decrypt_failed);
         EXPECT_EQ(g_seen->plaintext, secret);
       }},
      {"the digest read twice", QTL_ASYNC_PKEY_VALIDATION_FAST, KeepOp,
       [&] {
         qtl_async_pkey_op* op = start_sign(server_);
         ASSERT_NE(op, nullptr);
         uint32_t size = 0;
         ASSERT_EQ(qtl_async_pkey_op_get_input_size(op, &size), 0);
         ASSERT_EQ(size, 32u);
         for (int read = 0; read < 2; ++read) {
           std::string got(32, '\0');
           ASSERT_EQ(qtl_async_pkey_op_get_input(op, reinterpret_cast<uint8_t*>(&got[0]), 32), 0);
           EXPECT_EQ(got, abc_sha256) << "read " << read;
         }
         // One byte too small for the digest, so the copy must be refused and not cut short.
         uint8_t short_buffer[31];
         expect_fails(qtl_async_pkey_op_get_input(op, short_buffer, sizeof(short_buffer)), QTL_ERR_SAFETY);
         // The kept digest still signs and verifies.
         ASSERT_EQ(qtl_async_pkey_op_set_validation_mode(op, QTL_ASYNC_PKEY_VALIDATION_STRICT), 0);
         ASSERT_EQ(qtl_async_pkey_op_perform(op, key()), 0);
         EXPECT_EQ(qtl_async_pkey_op_apply(op, server_), 0) << qtl_strerror_name(qtl_errno);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PendingOps pending;
    AsyncSeen seen;
    g_pending = &pending;
    g_seen = &seen;
    UseServerCert("leaf");
    ASSERT_EQ(qtl_config_set_async_pkey_callback(server_config_, c.callback), 0);
    ASSERT_EQ(qtl_config_set_async_pkey_validation_mode(server_config_, c.mode), 0);
    PairTo("default_tls13", "default_tls13");
    // No handshake has run to choose a chain, so it is put in place by hand. Without it, the sign
    // and decrypt calls and the key lookup would have no certificate to work with.
    server_->handshake_params.our_chain_and_key = qtl_config_get_single_default_cert(server_config_);
    ASSERT_NE(server_->handshake_params.our_chain_and_key, nullptr);
    c.run();
    // Frees the kept operations whether or not they were applied; some cases end with one still
    // pending.
    for (auto& kept : pending.ops) EXPECT_EQ(qtl_async_pkey_op_free(kept.second), 0);
    g_pending = nullptr;
    g_seen = nullptr;
  }
  // After the loop, since the cases sign from this state until the last one has run.
  qtl_hash_free(&digest);
}

}  // namespace

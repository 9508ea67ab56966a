// The connection object over socketpairs and loopback TCP: binding, wipe,
// transport I/O, socket tuning, settings and getters, and the choice of
// chains, suites and schemes by certificate type.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_auth_selection.h"
#include "utils/qtl_socket.h"

namespace {

using qtl_test::ReadText;

// Shared fixture for the connection tests. It records the connections, descriptors and chains that
// its helpers make, so a test that stops at a failed assertion still releases them. Release runs
// from user to used: connections, then descriptors, then config_ in TearDown, and the chains last
// in the destructor, which gtest runs after TearDown. Freeing a chain earlier would leave config_
// holding a dead pointer.
class QtlConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_test::InitTls();
    // Without this, writing to a socket whose peer has closed would kill the test process.
    // TransportIo needs such a write to come back with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);
    config_ = qtl_config_new();
    ASSERT_NE(config_, nullptr);
  }
  void TearDown() override {
    // Connections go first, while the sockets and the configuration they point to still exist.
    for (auto* c : conns_) {
      EXPECT_EQ(qtl_connection_free(c), 0) << qtl_strerror_name(qtl_errno);
    }
    for (int fd : fds_) close(fd);
    EXPECT_EQ(qtl_config_free(config_), 0);
  }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. The fixture owns
  // the returned connection, so tests must not free it themselves.
  qtl_connection* New(qtl_mode mode) {
    qtl_connection* c = qtl_connection_new(mode);
    EXPECT_NE(c, nullptr) << qtl_strerror_name(qtl_errno);
    conns_.push_back(c);
    return c;
  }
  // A failed ASSERT here leaves the helper but not the calling test. The order of registration
  // matters: sv[1] is the last entry, and TransportIo relies on that when it drops the end it has
  // closed itself.
  void SocketPair(int sv[2]) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    fds_.push_back(sv[0]);
    fds_.push_back(sv[1]);
  }
  // A connected loopback TCP pair: client end, server end.
  void TcpPair(int* client, int* server) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one. getsockname then writes the chosen port
    // back into addr, and connect uses it.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // The kernel completes the handshake for a queued connection, so connect returns before accept
    // is called and one thread can play both ends.
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof(addr);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    *client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(*client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    *server = accept(listener, nullptr, nullptr);
    // Closing the listener does not touch the accepted connection.
    close(listener);
    fds_.push_back(*client);
    fds_.push_back(*server);
  }
  // Loads name.pem together with name.key. The fixture keeps the chain until its destructor, so a
  // configuration may refer to it for the whole test.
  qtl_cert_chain_and_key* Chain(const std::string& name) {
    qtl_cert_chain_and_key* ck = qtl_cert_chain_and_key_new();
    EXPECT_EQ(qtl_cert_chain_and_key_load_pem(ck, ReadText(name + ".pem").c_str(), ReadText(name + ".key").c_str()), 0);
    chains_.push_back(ck);
    return ck;
  }
  ~QtlConnection() override {
    for (auto* ck : chains_) qtl_cert_chain_and_key_free(ck);
  }

  qtl_config* config_ = nullptr;
  std::vector<qtl_connection*> conns_;
  std::vector<int> fds_;
  std::vector<qtl_cert_chain_and_key*> chains_;
};

// Binding checks the configuration against the role of the connection. A refused binding must
// leave the earlier configuration in place.
TEST_F(QtlConnection, BindingRules) {
  qtl_cert_chain_and_key* rsa = Chain("leaf");
  qtl_cert_chain_and_key* ec = Chain("leafec");
  qtl_cert_chain_and_key* pair[] = {rsa, ec};
  ASSERT_EQ(qtl_config_set_cert_chain_and_key_defaults(config_, pair, 2), 0);
  qtl_connection* client = New(QTL_CLIENT);
  qtl_config* before = client->config;
  EXPECT_EQ(before, qtl_fetch_default_config());
  // config_ holds two default chains, one RSA and one ECDSA. That is too many for a client, while
  // the server below accepts the same configuration.
  EXPECT_QTL_ERROR(qtl_connection_set_config(client, config_), QTL_ERR_TOO_MANY_CERTIFICATES);
  EXPECT_EQ(client->config, before);
  qtl_connection* server = New(QTL_SERVER);
  EXPECT_QTL_OK(qtl_connection_set_config(server, config_));
  // No client authentication: nothing is validated although the store is full.
  EXPECT_EQ(server->x509_validator.skip_cert_validation, 1);
  qtl_connection* auth = New(QTL_SERVER);
  // The authentication type is set before the binding, so the binding already sees that client
  // certificates are required. It then points the validator at the trust store of config_ and
  // turns validation on.
  ASSERT_EQ(qtl_connection_set_client_auth_type(auth, QTL_CERT_AUTH_REQUIRED), 0);
  EXPECT_QTL_OK(qtl_connection_set_config(auth, config_));
  EXPECT_EQ(auth->x509_validator.skip_cert_validation, 0);
  EXPECT_EQ(auth->x509_validator.trust_store, &config_->trust_store);
  EXPECT_EQ(auth->verify_host_cb, qtl_default_verify_host);
  EXPECT_EQ(qtl_connection_is_client_auth_enabled(auth), 1);
  EXPECT_EQ(qtl_connection_is_client_auth_enabled(server), 0);
  // A chain without a key needs an asynchronous signer.
  qtl_config* keyless = qtl_config_new();
  qtl_cert_chain_and_key* pub = qtl_cert_chain_and_key_new();
  std::string pem = ReadText("leaf.pem");
  ASSERT_EQ(qtl_cert_chain_and_key_load_public_pem_bytes(pub, reinterpret_cast<uint8_t*>(&pem[0]),
                                                         static_cast<uint32_t>(pem.size())),
            0);
  // Handing pub to the fixture keeps it alive until after keyless, which refers to it, has been
  // freed at the end of this test.
  chains_.push_back(pub);
  ASSERT_EQ(qtl_config_add_cert_chain_and_key_to_store(keyless, pub), 0);
  // Made without New because keyless is freed inside this test. The connection has to be freed
  // before it, not later in TearDown.
  qtl_connection* s2 = qtl_connection_new(QTL_SERVER);
  EXPECT_QTL_ERROR(qtl_connection_set_config(s2, keyless), QTL_ERR_NO_PRIVATE_KEY);
  qtl_connection_free(s2);
  qtl_config_free(keyless);
}

// Changes application settings, contexts, state flags and overrides, then checks that one wipe
// brings back the values of a new connection while config and mode stay as they were.
TEST_F(QtlConnection, WipeResetsAllButModeAndConfiguration) {
  qtl_connection* conn = New(QTL_CLIENT);
  ASSERT_EQ(qtl_connection_set_config(conn, config_), 0);
  int marker = 0;
  ASSERT_EQ(qtl_set_server_name(conn, "localhost"), 0);
  ASSERT_EQ(qtl_connection_set_ctx(conn, &marker), 0);
  ASSERT_EQ(qtl_connection_set_send_ctx(conn, &marker), 0);
  conn->blinding = QTL_SELF_SERVICE_BLINDING;
  conn->closed = 1;
  ASSERT_EQ(qtl_connection_set_cipher_preferences(conn, "test_all"), 0);
  const char* alpn[] = {"h2"};
  ASSERT_EQ(qtl_connection_set_protocol_preferences(conn, alpn, 1), 0);
  // Dropping the handshake state first means the wipe cannot just reset the hashes. It has to
  // allocate them again, which the later check for a non-null pointer confirms.
  ASSERT_EQ(qtl_connection_free_handshake(conn), 0);
  EXPECT_EQ(conn->handshake.hashes, nullptr);
  ASSERT_EQ(qtl_connection_wipe(conn), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(qtl_get_server_name(conn), nullptr);
  EXPECT_EQ(qtl_connection_get_ctx(conn), nullptr);
  EXPECT_EQ(conn->send_io_ctx, nullptr);
  EXPECT_EQ(conn->blinding, QTL_BUILT_IN_BLINDING);
  EXPECT_EQ(conn->closed, 0);
  EXPECT_EQ(conn->security_policy_override, nullptr);
  EXPECT_EQ(conn->application_protocols_overridden.size, 0u);
  EXPECT_EQ(conn->config, config_);
  EXPECT_EQ(conn->mode, QTL_CLIENT);
  // The two roles start differently. A client begins with TLS 1.3 as its actual version and 0 for
  // the server's version, and a new server has these two the other way round.
  EXPECT_EQ(conn->actual_protocol_version, QTL_TLS13);
  EXPECT_EQ(conn->server_protocol_version, 0);
  EXPECT_NE(conn->handshake.hashes, nullptr);
  EXPECT_NE(conn->prf_space, nullptr);
  EXPECT_EQ(conn->handshake.io.blob.size, static_cast<uint32_t>(QTL_LARGE_RECORD_LENGTH));
  EXPECT_EQ(conn->max_outgoing_fragment_length, QTL_DEFAULT_FRAGMENT_LENGTH);
  EXPECT_EQ(conn->server_keying_material_lifetime, static_cast<uint32_t>(QTL_ONE_WEEK_IN_SEC));
  EXPECT_EQ(conn->verify_host_ctx, conn);
  qtl_connection* server = New(QTL_SERVER);
  EXPECT_EQ(server->server_protocol_version, QTL_TLS13);
  EXPECT_EQ(server->actual_protocol_version, 0);
  // The getter still reports TLS 1.3 although actual_protocol_version is 0 at this point.
  EXPECT_EQ(qtl_connection_get_protocol_version(server), QTL_TLS13);
}

// Runs through the setters and getters on one client and one server. Steps share the client, so a
// field that is forced to a value for one check is put back where a later check depends on it.
TEST_F(QtlConnection, SettingsAndGetters) {
  qtl_connection* client = New(QTL_CLIENT);
  // The longest accepted name has 255 characters: 256 is refused, and the same string cut by one
  // character passes.
  std::string name(256, 'a');
  EXPECT_QTL_ERROR(qtl_set_server_name(client, name.c_str()), QTL_ERR_SERVER_NAME_TOO_LONG);
  name.resize(255);
  EXPECT_QTL_OK(qtl_set_server_name(client, name.c_str()));
  EXPECT_QTL_OK(qtl_set_server_name(client, "short.test"));
  EXPECT_STREQ(qtl_get_server_name(client), "short.test");
  // An empty name is accepted but changes nothing, so the earlier name is still returned.
  EXPECT_QTL_OK(qtl_set_server_name(client, ""));
  EXPECT_STREQ(qtl_get_server_name(client), "short.test");
  qtl_connection* server = New(QTL_SERVER);
  EXPECT_QTL_ERROR(qtl_set_server_name(server, "x"), QTL_ERR_SERVER_MODE);
  // A server reads the name from the client hello once one arrived.
  EXPECT_EQ(qtl_get_server_name(server), nullptr);
  // Set by hand in place of a real handshake. Before this flag is set the server returns no name.
  server->handshake.client_hello_received = 1;
  // server_name (id 2): list length, host_name entry of 15 bytes.
  static const uint8_t sni[] = {0, 18, 0, 0, 15, 'f', 'r', 'o', 'm', '.', 'h', 'e', 'l', 'l', 'o', '.', 't', 'e', 's', 't'};
  // Index 2 is the slot in the parsed table, while extension_type 0 is the number server_name has
  // on the wire. The list length of 18 covers one type byte, two length bytes and the 15 bytes of
  // the name.
  qtl_parsed_extension& slot = server->client_hello.extensions.parsed_extensions[2];
  slot.extension_type = 0;
  slot.extension.data = const_cast<uint8_t*>(sni);
  slot.extension.size = sizeof(sni);
  EXPECT_STREQ(qtl_get_server_name(server), "from.hello.test");
  EXPECT_QTL_ERROR(qtl_connection_server_name_extension_used(client), QTL_ERR_INVALID_STATE);
  // The server is refused until callback_invoked is set. After that the call succeeds and records
  // the use in server_name_used.
  EXPECT_QTL_ERROR(qtl_connection_server_name_extension_used(server), QTL_ERR_INVALID_STATE);
  server->client_hello.callback_invoked = 1;
  EXPECT_QTL_OK(qtl_connection_server_name_extension_used(server));
  EXPECT_EQ(server->server_name_used, 1u);

  // Session ids: none at TLS 1.3, else into a buffer long enough.
  uint8_t id[32];
  client->actual_protocol_version = QTL_TLS12;
  client->session_id_len = 32;
  memset(client->session_id, 9, 32);
  // A buffer of 31 bytes is one short for the 32-byte id and is refused rather than filled in
  // part.
  EXPECT_QTL_ERROR(qtl_connection_get_session_id(client, id, 31), QTL_ERR_SESSION_ID_TOO_LONG);
  EXPECT_EQ(qtl_connection_get_session_id(client, id, 32), 32);
  // session_id_len is still 32 here, so the result of 0 comes from the version. That is also why a
  // buffer size of 0 is no error.
  client->actual_protocol_version = QTL_TLS13;
  EXPECT_EQ(qtl_connection_get_session_id(client, id, 0), 0);

  uint8_t a = 0, b = 0;
  // No suite has been negotiated yet. The numeric getter reports an error, while the name getters
  // return fixed placeholder strings that a caller can print.
  EXPECT_QTL_ERROR(qtl_connection_get_cipher_iana_value(client, &a, &b), QTL_ERR_INVALID_STATE);
  EXPECT_STREQ(qtl_connection_get_cipher(client), "TLS_NULL_WITH_NULL_NULL");
  EXPECT_STREQ(qtl_connection_get_curve(client), "NONE");
  EXPECT_STREQ(qtl_connection_get_kem_name(client), "NONE");
  EXPECT_STREQ(qtl_connection_get_kem_group_name(client), "NONE");
  EXPECT_EQ(qtl_get_application_protocol(client), nullptr);

  // Fragment lengths are capped by a negotiated code; out grows, never shrinks.
  client->negotiated_mfl_code = 2;
  // Code 2 means 1024 bytes, so a request for 16384 succeeds but ends at 1024. A caller who needs
  // the real limit has to read it back.
  EXPECT_QTL_OK(qtl_connection_set_max_fragment_length(client, 16384));
  EXPECT_EQ(client->max_outgoing_fragment_length, 1024);
  client->negotiated_mfl_code = 0;
  // The output buffer is cut to 100 bytes so that the next call has to enlarge it. It must reach
  // 16384 + 1029 = 17413 bytes, room for a full fragment and its overhead.
  ASSERT_EQ(qtl_stuffer_resize(&client->out, 100), 0);
  EXPECT_QTL_OK(qtl_connection_prefer_throughput(client));
  EXPECT_EQ(client->max_outgoing_fragment_length, 16384);
  EXPECT_EQ(client->out.blob.size, 16384u + 1029u);
  // The fragment length drops to 1435, but the buffer keeps its 17413 bytes.
  EXPECT_QTL_OK(qtl_connection_prefer_low_latency(client));
  EXPECT_EQ(client->max_outgoing_fragment_length, 1435);
  EXPECT_EQ(client->out.blob.size, 16384u + 1029u);
  // Code 7 maps to no fragment length, so the setter fails instead of ignoring the cap. The code
  // is cleared afterwards to keep it out of the steps below.
  client->negotiated_mfl_code = 7;
  EXPECT_QTL_ERROR(qtl_connection_set_max_fragment_length(client, 100), QTL_ERR_SAFETY);
  client->negotiated_mfl_code = 0;

  // The upper limit is inclusive: 8388608, which is 2 to the power of 23, passes and one more is
  // refused.
  EXPECT_QTL_ERROR(qtl_connection_set_dynamic_record_threshold(client, 8388609, 1), QTL_ERR_INVALID_DYNAMIC_THRESHOLD);
  EXPECT_QTL_OK(qtl_connection_set_dynamic_record_threshold(client, 8388608, 1));

  // An alert is read once.
  ASSERT_EQ(qtl_stuffer_write_uint8(&client->alert_in, 2), 0);
  ASSERT_EQ(qtl_stuffer_write_uint8(&client->alert_in, 40), 0);
  // The two bytes are the level, 2, and the description, 40. The getter returns the description
  // and consumes both, so a second call finds no alert.
  EXPECT_EQ(qtl_connection_get_alert(client), 40);
  EXPECT_QTL_ERROR(qtl_connection_get_alert(client), QTL_ERR_NO_ALERT);

  // Policies: the connection's own before the configuration's.
  const qtl_security_policy* policy = nullptr;
  // Without an override the policy comes from the bound configuration. The checks compare
  // pointers, so they also show that no copy is handed out.
  ASSERT_EQ(qtl_connection_get_security_policy(client, &policy), 0);
  EXPECT_EQ(policy, client->config->security_policy);
  ASSERT_EQ(qtl_connection_set_cipher_preferences(client, "ZYL-CRT-SDK-TLSv1.2"), 0);
  ASSERT_EQ(qtl_connection_get_security_policy(client, &policy), 0);
  EXPECT_EQ(policy, client->security_policy_override);
  const qtl_cipher_preferences* ciphers = nullptr;
  EXPECT_QTL_OK(qtl_connection_get_cipher_preferences(client, &ciphers));
  EXPECT_EQ(ciphers, policy->cipher_preferences);
  // An unknown policy name fails and leaves the earlier override in force.
  EXPECT_QTL_ERROR(qtl_connection_set_cipher_preferences(client, "nope"), QTL_ERR_INVALID_SECURITY_POLICY);
  EXPECT_EQ(client->security_policy_override, policy);

  // Suite and version against a named policy.
  client->secure.cipher_suite = &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
  client->actual_protocol_version = QTL_TLS12;
  // Suite and version must both fit the policy. The same suite passes at TLS 1.2 and fails at TLS
  // 1.1 under the same policy, so the version counts on its own. An unknown policy name is an
  // error, not a plain 0.
  EXPECT_EQ(qtl_connection_is_valid_for_cipher_preferences(client, "ZYL-CRT-SDK-TLSv1.2"), 1);
  EXPECT_EQ(qtl_connection_is_valid_for_cipher_preferences(client, "test_all_tls13"), 0);
  client->actual_protocol_version = QTL_TLS11;
  EXPECT_EQ(qtl_connection_is_valid_for_cipher_preferences(client, "ZYL-CRT-SDK-TLSv1.2"), 0);
  EXPECT_QTL_ERROR(qtl_connection_is_valid_for_cipher_preferences(client, "nope"), QTL_ERR_INVALID_SECURITY_POLICY);
  EXPECT_QTL_OK(qtl_connection_get_cipher_iana_value(client, &a, &b));
  // 0xC0 0x2F is the registered number of the ECDHE-RSA suite with AES-128-GCM and SHA-256, high
  // byte first.
  EXPECT_EQ(a, 0xC0);
  EXPECT_EQ(b, 0x2F);
  client->secure.cipher_suite = &qtl_null_cipher_suite;

  // ALPN: the connection's list when it has one.
  const char* cfg_list[] = {"http/1.1"};
  // The client was never given a configuration, so this changes the shared default one. The list
  // has to be removed at the end of the test, or later users of the default would inherit it.
  ASSERT_EQ(qtl_config_set_protocol_preferences(client->config, cfg_list, 1), 0);
  qtl_blob* prefs = nullptr;
  ASSERT_EQ(qtl_connection_get_protocol_preferences(client, &prefs), 0);
  EXPECT_EQ(prefs, &client->config->application_protocols);
  // Appending to an empty override gives the connection a list of its own, and from then on the
  // getter returns that list instead of the configuration's.
  ASSERT_EQ(qtl_connection_append_protocol_preference(client, reinterpret_cast<const uint8_t*>("h2"), 2), 0);
  ASSERT_EQ(qtl_connection_get_protocol_preferences(client, &prefs), 0);
  EXPECT_EQ(prefs, &client->application_protocols_overridden);
  qtl_config_set_protocol_preferences(client->config, nullptr, 0);
}

// Receive callback that is interrupted on its first call and fills the whole buffer on later ones.
// The context is a call counter, so a test can tell a retry inside the library from a single call.
int FailOnceWithEintr(void* ctx, uint8_t* buf, uint32_t len) {
  int* calls = static_cast<int*>(ctx);
  if ((*calls)++ == 0) {
    errno = EINTR;
    return -1;
  }
  memset(buf, 'r', len);
  return static_cast<int>(len);
}

// Send callback that fails with an errno which must not be retried and must still be readable by
// the caller.
int FailWithEio(void*, const uint8_t*, uint32_t) {
  errno = EIO;
  return -1;
}

// Moves the same four bytes first through application callbacks and then through library-managed
// descriptors, and ends by going back to an application context.
TEST_F(QtlConnection, TransportIo) {
  qtl_connection* conn = New(QTL_CLIENT);
  qtl_stuffer s{};
  // Growable from size 0, so receiving can extend it to whatever length is asked for.
  ASSERT_EQ(qtl_stuffer_growable_alloc(&s, 0), 0);
  // No receive callback is set yet, which is reported as a null error instead of being called
  // through.
  EXPECT_QTL_ERROR(qtl_connection_recv_stuffer(&s, conn, 4), QTL_ERR_NULL);
  int calls = 0;
  ASSERT_EQ(qtl_connection_set_recv_cb(conn, FailOnceWithEintr), 0);
  ASSERT_EQ(qtl_connection_set_recv_ctx(conn, &calls), 0);
  // The EINTR never reaches the caller: the read is repeated inside, so the counter stands at 2
  // and the four bytes arrive.
  EXPECT_EQ(qtl_connection_recv_stuffer(&s, conn, 4), 4);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(qtl_stuffer_data_available(&s), 4u);
  ASSERT_EQ(qtl_connection_set_send_cb(conn, FailWithEio), 0);
  // A failed send keeps its data. The four bytes are still in the stuffer, so asking for 5 runs
  // short and the later send of 4 over the socket succeeds.
  EXPECT_QTL_ERROR(qtl_connection_send_stuffer(&s, conn, 4), QTL_ERR_SEND_STUFFER_TO_CONN);
  EXPECT_EQ(errno, EIO);
  EXPECT_QTL_ERROR(qtl_connection_send_stuffer(&s, conn, 5), QTL_ERR_STUFFER_OUT_OF_DATA);
  // Corking acts on a socket that the library manages. With the application's own callbacks there
  // is none, and for the same reason there is no read descriptor to return.
  EXPECT_QTL_ERROR(qtl_connection_use_corked_io(conn), QTL_ERR_CORK_SET_ON_UNMANAGED);
  int fd = -1;
  EXPECT_QTL_ERROR(qtl_connection_get_read_fd(conn, &fd), QTL_ERR_INVALID_STATE);

  // Descriptors over a socketpair; a closed peer breaks the pipe for good.
  int sv[2];
  SocketPair(sv);
  // Installs the library's own socket callbacks for both directions in place of the test callbacks
  // above.
  ASSERT_EQ(qtl_connection_set_fd(conn, sv[0]), 0);
  EXPECT_EQ(qtl_connection_get_read_fd(conn, &fd), 0);
  EXPECT_EQ(fd, sv[0]);
  EXPECT_EQ(qtl_connection_send_stuffer(&s, conn, 4), 4);
  char got[8] = {0};
  EXPECT_EQ(read(sv[1], got, sizeof(got)), 4);
  EXPECT_EQ(write(sv[1], "pong", 4), 4);
  qtl_stuffer_wipe(&s);
  // Sixteen bytes are requested but four are waiting. The short count is returned instead of
  // blocking for the rest.
  EXPECT_EQ(qtl_connection_recv_stuffer(&s, conn, 16), 4);
  close(sv[1]);
  // sv[1] has just been closed by hand. Leaving it in the list would make TearDown close the same
  // number again, which could by then belong to another descriptor.
  fds_.pop_back();
  // Zero reports the end of the stream and is not an error.
  EXPECT_EQ(qtl_connection_recv_stuffer(&s, conn, 16), 0);
  EXPECT_QTL_ERROR(qtl_connection_send_stuffer(&s, conn, 4), QTL_ERR_SEND_STUFFER_TO_CONN);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(conn->write_fd_broken, 1u);
  // Clearing errno shows whether the second send touches the socket. It stays 0, so
  // write_fd_broken stops the call before any write is attempted.
  errno = 0;
  EXPECT_QTL_ERROR(qtl_connection_send_stuffer(&s, conn, 4), QTL_ERR_SEND_STUFFER_TO_CONN);
  EXPECT_EQ(errno, 0);
  int sv2[2];
  SocketPair(sv2);
  // A new write descriptor clears the broken mark. The four bytes of "pong" survived both failed
  // sends and go out now, while reading still uses the old descriptor.
  ASSERT_EQ(qtl_connection_set_write_fd(conn, sv2[0]), 0);
  EXPECT_EQ(conn->write_fd_broken, 0u);
  EXPECT_EQ(qtl_connection_send_stuffer(&s, conn, 4), 4);

  // The application's context replaces the library's: no callback is left.
  EXPECT_EQ(conn->managed_recv_io, 1u);
  ASSERT_EQ(qtl_connection_set_recv_ctx(conn, &calls), 0);
  EXPECT_EQ(conn->managed_recv_io, 0u);
  EXPECT_EQ(conn->recv_cb, nullptr);
  EXPECT_EQ(qtl_socket_was_corked(conn), 0);
  qtl_stuffer_free(&s);
}

// Uses a real TCP socket because cork, quick acknowledgement and the address family check do not
// apply to a Unix socketpair. The options are read back from the kernel, not from the connection's
// own records.
TEST_F(QtlConnection, SocketTuningOverLoopbackTcp) {
  int client = -1, server = -1;
  TcpPair(&client, &server);
  int one = 1;
  // Cork and low-water mark are set before the connection gets the descriptor, so the values it
  // finds are the application's: 1 and 7. These are what the wipe has to restore.
  ASSERT_EQ(setsockopt(client, IPPROTO_TCP, TCP_CORK, &one, sizeof(one)), 0);
  int lowat = 7;
  ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_RCVLOWAT, &lowat, sizeof(lowat)), 0);
  qtl_connection* conn = New(QTL_CLIENT);
  ASSERT_EQ(qtl_connection_set_fd(conn, client), 0);
  EXPECT_EQ(conn->ipv6, 0u);
  EXPECT_NE(qtl_socket_was_corked(conn), 0);
  ASSERT_EQ(qtl_connection_use_corked_io(conn), 0);
  EXPECT_TRUE(qtl_connection_is_managed_corked(conn));

  // Starts from -1, so a failed getsockopt cannot be mistaken for an option that is off.
  auto get = [](int fd, int level, int opt) {
    int v = -1;
    socklen_t len = sizeof(v);
    getsockopt(fd, level, opt, &v, &len);
    return v;
  };
  ASSERT_EQ(qtl_socket_write_uncork(conn), 0);
  EXPECT_EQ(get(client, IPPROTO_TCP, TCP_CORK), 0);
  ASSERT_EQ(qtl_socket_set_read_size(conn, 100), 0);
  EXPECT_EQ(get(client, SOL_SOCKET, SO_RCVLOWAT), 100);

  // Quick acknowledgement is asked for once per read.
  auto* rctx = static_cast<qtl_socket_read_io_context*>(conn->recv_io_ctx);
  ASSERT_EQ(qtl_socket_quickack(conn), 0);
  EXPECT_EQ(rctx->tcp_quickack_set, 1u);
  EXPECT_EQ(get(client, IPPROTO_TCP, TCP_QUICKACK), 1);
  int off = 0;
  // Turned off behind the library's back to make the next call visible. As tcp_quickack_set is
  // still 1, that call does nothing and the option stays 0.
  setsockopt(client, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof(off));
  ASSERT_EQ(qtl_socket_quickack(conn), 0);
  EXPECT_EQ(get(client, IPPROTO_TCP, TCP_QUICKACK), 0);
  ASSERT_EQ(qtl_socket_set_read_size(conn, 1), 0);
  ASSERT_EQ(write(server, "x", 1), 1);
  uint8_t c = 0;
  // A read clears the mark, so the next quickack request reaches the kernel again and the option
  // goes from 0 to 1.
  EXPECT_EQ(qtl_socket_read(rctx, &c, 1), 1);
  EXPECT_EQ(rctx->tcp_quickack_set, 0u);
  ASSERT_EQ(qtl_socket_quickack(conn), 0);
  EXPECT_EQ(get(client, IPPROTO_TCP, TCP_QUICKACK), 1);

  // The wipe puts back the application's cork and low-water mark.
  ASSERT_EQ(qtl_connection_wipe(conn), 0) << qtl_strerror_name(qtl_errno);
  EXPECT_EQ(get(client, IPPROTO_TCP, TCP_CORK), 1);
  EXPECT_EQ(get(client, SOL_SOCKET, SO_RCVLOWAT), 7);
  EXPECT_EQ(conn->managed_send_io, 0u);

  // The 9 is a marker. An unconnected socket makes the check fail, and the output must then keep
  // its old value.
  uint8_t flag = 9;
  int lone = socket(AF_INET6, SOCK_STREAM, 0);
  EXPECT_EQ(qtl_socket_is_ipv6(lone, &flag), -1);
  EXPECT_EQ(flag, 9);
  close(lone);
  EXPECT_EQ(qtl_socket_is_ipv6(client, &flag), 0);
  EXPECT_EQ(flag, 0);

  qtl_socket_read_io_context bad{};
  bad.fd = -1;
  // Cleared so that the EBADF seen below can come from this call alone and not from an earlier
  // failure.
  errno = 0;
  EXPECT_QTL_ERROR(qtl_socket_read(&bad, &c, 1), QTL_ERR_BAD_FD);
  EXPECT_EQ(errno, EBADF);
  qtl_socket_write_io_context badw{};
  badw.fd = -1;
  EXPECT_QTL_ERROR(qtl_socket_write(&badw, &c, 1), QTL_ERR_BAD_FD);
}

// Fills the connection's fields directly instead of running a handshake, then reads them back
// through the getters.
TEST_F(QtlConnection, ReceivedDataGetters) {
  qtl_connection* conn = New(QTL_CLIENT);
  uint8_t* chain = nullptr;
  uint32_t len = 0;
  // A chain that was never received is an error here, unlike the list getter further down, which
  // returns null and leaves qtl_errno at 0.
  EXPECT_QTL_ERROR(qtl_connection_get_client_cert_chain(conn, &chain, &len), QTL_ERR_NULL);
  ASSERT_EQ(qtl_alloc(&conn->handshake_params.client_cert_chain, 3), 0);
  EXPECT_QTL_OK(qtl_connection_get_client_cert_chain(conn, &chain, &len));
  EXPECT_EQ(len, 3u);
  ASSERT_EQ(qtl_alloc(&conn->status_response, 5), 0);
  EXPECT_EQ(qtl_connection_get_ocsp_response(conn, &len), conn->status_response.data);
  EXPECT_EQ(len, 5u);
  // The response is present, but without a place for its length the getter returns null.
  EXPECT_EQ(qtl_connection_get_ocsp_response(conn, nullptr), nullptr);
  qtl_errno = 0;
  EXPECT_EQ(qtl_connection_get_sct_list(conn, nullptr), nullptr);
  EXPECT_EQ(qtl_errno, 0);
  // A client certificate counts once asked for, sent and the handshake done.
  conn->actual_protocol_version = QTL_TLS12;
  // handshake_type selects a sequence of messages and message_number is the position in it, so the
  // two have to be set together.
  conn->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE | CLIENT_AUTH;
  conn->handshake.message_number = 12;  // APPLICATION_DATA
  EXPECT_EQ(qtl_connection_client_cert_used(conn), 1);
  conn->handshake.handshake_type |= NO_CLIENT_CERT;
  // Without a client certificate there is no certificate verify message, so the sequence is one
  // shorter and ends at 11. The handshake is complete, yet the answer is 0 because no certificate
  // came.
  conn->handshake.message_number = 11;
  EXPECT_EQ(qtl_connection_client_cert_used(conn), 0);
  conn->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE | CLIENT_AUTH;
  // Position 0 is the start of the handshake. The type alone would allow a 1, but nothing has been
  // received yet.
  conn->handshake.message_number = 0;
  EXPECT_EQ(qtl_connection_client_cert_used(conn), 0);
  EXPECT_EQ(qtl_connection_get_wire_bytes_in(conn), 0u);
  EXPECT_EQ(qtl_connection_get_protocol_version(nullptr), 0);
}

// Buffers may be given up once their contents have been read. One unread byte is placed in each
// direction to show that both are checked.
TEST_F(QtlConnection, ReleaseBuffersNeedsConsumedData) {
  qtl_connection* conn = New(QTL_CLIENT);
  ASSERT_EQ(qtl_stuffer_write_uint8(&conn->out, 1), 0);
  ASSERT_EQ(qtl_stuffer_write_uint8(&conn->in, 1), 0);
  EXPECT_QTL_ERROR(qtl_connection_release_buffers(conn), QTL_ERR_STUFFER_HAS_UNPROCESSED_DATA);
  uint8_t v = 0;
  ASSERT_EQ(qtl_stuffer_read_uint8(&conn->out, &v), 0);
  EXPECT_QTL_ERROR(qtl_connection_release_buffers(conn), QTL_ERR_STUFFER_HAS_UNPROCESSED_DATA);
  // The output buffer is released before the input buffer is checked, so the failed call has
  // already done half of its work. Calling again after reading the input is fine.
  EXPECT_EQ(conn->out.blob.size, 0u);
  ASSERT_EQ(qtl_stuffer_read_uint8(&conn->in, &v), 0);
  EXPECT_QTL_OK(qtl_connection_release_buffers(conn));
  EXPECT_EQ(conn->in.blob.size, 0u);
}

// Follows the choice from broad to narrow: certificate type to authentication method, then suites,
// schemes and certificate types against the loaded chains, and last the chain picked for a server
// name.
TEST_F(QtlConnection, SelectionByCertificateType) {
  qtl_cert_chain_and_key* rsa = Chain("leaf");
  qtl_cert_chain_and_key* pss = Chain("leafpss");
  qtl_cert_chain_and_key* ec = Chain("leafec");
  // Starts as ECDSA so that the change to RSA is visible. RSA-PSS keys share the RSA method.
  qtl_authentication_method method = QTL_AUTHENTICATION_ECDSA;
  EXPECT_QTL_OK(qtl_get_auth_method_for_cert_type(QTL_PKEY_TYPE_RSA_PSS, &method));
  EXPECT_EQ(method, QTL_AUTHENTICATION_RSA);
  EXPECT_QTL_ERROR(qtl_get_auth_method_for_cert_type(QTL_PKEY_TYPE_SENTINEL, &method), QTL_ERR_CERT_TYPE_UNSUPPORTED);
  EXPECT_QTL_ERROR(qtl_get_auth_method_for_cert_type(QTL_PKEY_TYPE_UNKNOWN, &method), QTL_ERR_CERT_TYPE_UNSUPPORTED);

  // Only an RSA-PSS chain: RSA suites pass, ECDSA suites and TLS 1.3 differ.
  qtl_cert_chain_and_key* only_pss[] = {pss};
  ASSERT_EQ(qtl_config_set_cert_chain_and_key_defaults(config_, only_pss, 1), 0);
  qtl_connection* server = New(QTL_SERVER);
  ASSERT_EQ(qtl_connection_set_config(server, config_), 0);
  EXPECT_QTL_OK(qtl_is_cipher_suite_valid_for_auth(server, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256));
  EXPECT_QTL_ERROR(qtl_is_cipher_suite_valid_for_auth(server, &qtl_ecdhe_ecdsa_with_aes_128_gcm_sha256),
                   QTL_ERR_CERT_TYPE_UNSUPPORTED);
  // TLS 1.3 suites do not name an authentication method, so a PSS chain is enough.
  EXPECT_QTL_OK(qtl_is_cipher_suite_valid_for_auth(server, &qtl_tls13_aes_128_gcm_sha256));

  qtl_cert_chain_and_key* both[] = {rsa, ec};
  // The server holds a pointer to config_, so replacing the default chains changes its choices
  // without binding it again.
  ASSERT_EQ(qtl_config_set_cert_chain_and_key_defaults(config_, both, 2), 0);
  // RSA key transport cannot use a PSS key's scheme; an RSA key's PSS is fine.
  server->secure.cipher_suite = &qtl_rsa_with_aes_128_gcm_sha256;
  qtl_cert_chain_and_key* pss_too[] = {rsa, ec, pss};
  ASSERT_EQ(qtl_config_set_cert_chain_and_key_defaults(config_, pss_too, 3), 0);
  // Key transport needs a key that can decrypt, and an RSA-PSS key is limited to signing. The
  // chain pss is loaded, so the refusal comes from the suite and not from a missing certificate.
  EXPECT_QTL_ERROR(qtl_is_sig_scheme_valid_for_auth(server, &qtl_rsa_pss_pss_sha256), QTL_ERR_SAFETY);
  EXPECT_QTL_OK(qtl_is_sig_scheme_valid_for_auth(server, &qtl_rsa_pss_rsae_sha256));
  EXPECT_QTL_ERROR(qtl_is_sig_scheme_valid_for_auth(server, &qtl_ecdsa_sha256), QTL_ERR_SAFETY);
  // A curve-bound scheme needs a chain on that curve, on either side.
  server->secure.cipher_suite = &qtl_tls13_aes_128_gcm_sha256;
  EXPECT_QTL_OK(qtl_is_sig_scheme_valid_for_auth(server, &qtl_ecdsa_secp256r1_sha256));
  EXPECT_QTL_ERROR(qtl_is_sig_scheme_valid_for_auth(server, &qtl_ecdsa_secp384r1_sha384), QTL_ERR_SAFETY);
  for (qtl_pkey_type t : {QTL_PKEY_TYPE_RSA, QTL_PKEY_TYPE_ECDSA, QTL_PKEY_TYPE_RSA_PSS})
    EXPECT_QTL_OK(qtl_is_cert_type_valid_for_auth(server, t));
  // The RSA chain is still loaded, but this suite asks for ECDSA authentication and so rules the
  // type out.
  server->secure.cipher_suite = &qtl_ecdhe_ecdsa_with_aes_128_gcm_sha256;
  EXPECT_QTL_ERROR(qtl_is_cert_type_valid_for_auth(server, QTL_PKEY_TYPE_RSA), QTL_ERR_CERT_TYPE_UNSUPPORTED);
  EXPECT_QTL_OK(qtl_is_cert_type_valid_for_auth(server, QTL_PKEY_TYPE_ECDSA));

  qtl_connection* client = New(QTL_CLIENT);
  // Assigned directly because qtl_connection_set_config would refuse three chains on a client. The
  // default configuration is put back below, before TearDown frees both objects.
  client->config = config_;
  client->secure.cipher_suite = &qtl_ecdhe_ecdsa_with_aes_128_gcm_sha256;
  // The suite describes how the server authenticates, so it does not limit the client's own
  // scheme: RSA passes under an ECDSA suite. The curve must still match a loaded chain.
  EXPECT_QTL_OK(qtl_is_sig_scheme_valid_for_auth(client, &qtl_rsa_pkcs1_sha256));
  EXPECT_QTL_ERROR(qtl_is_sig_scheme_valid_for_auth(client, &qtl_ecdsa_secp384r1_sha384), QTL_ERR_SAFETY);
  client->config = qtl_fetch_default_config();

  // Exact matches before wildcard matches before defaults.
  qtl_cert_chain_and_key* chosen = nullptr;
  server->handshake_params.conn_sig_scheme = &qtl_ecdsa_sha256;
  EXPECT_QTL_OK(qtl_select_certs_for_server_auth(server, &chosen));
  EXPECT_EQ(chosen, ec);
  qtl_cert_chain_and_key* wild = Chain("wild");
  // Once a wildcard match is flagged, the defaults are out of play. The table holds just an RSA
  // chain, so the ECDSA scheme finds nothing, although ec is still a default, and the earlier
  // choice is cleared.
  server->handshake_params.wildcard_sni_match_exists = 1;
  server->handshake_params.wildcard_sni_matches[QTL_PKEY_TYPE_RSA] = wild;
  EXPECT_EQ(qtl_get_compatible_cert_chain_and_key(server, QTL_PKEY_TYPE_RSA), wild);
  EXPECT_QTL_ERROR(qtl_select_certs_for_server_auth(server, &chosen), QTL_ERR_CERT_TYPE_UNSUPPORTED);
  EXPECT_EQ(server->handshake_params.our_chain_and_key, nullptr);
  // A scheme without a key type (anonymous) names no chain at all.
  qtl_signature_scheme anonymous = qtl_ecdsa_sha256;
  anonymous.sig_alg = static_cast<qtl_signature_algorithm>(0);
  server->handshake_params.conn_sig_scheme = &anonymous;
  // Set by hand so that the check below can show the failed selection clearing it.
  server->handshake_params.our_chain_and_key = ec;
  EXPECT_QTL_ERROR(qtl_select_certs_for_server_auth(server, &chosen), QTL_ERR_INVALID_SIGNATURE_ALGORITHM);
  EXPECT_EQ(server->handshake_params.our_chain_and_key, nullptr);
  server->handshake_params.conn_sig_scheme = &qtl_ecdsa_sha256;
  // The wildcard match is still flagged and would fail for ECDSA as before. Success with ec shows
  // that the exact table is consulted first.
  server->handshake_params.exact_sni_match_exists = 1;
  server->handshake_params.exact_sni_matches[QTL_PKEY_TYPE_ECDSA] = ec;
  EXPECT_QTL_OK(qtl_select_certs_for_server_auth(server, &chosen));
  EXPECT_EQ(qtl_connection_get_selected_cert(server), ec);
  uint8_t alg = 0;
  EXPECT_QTL_OK(qtl_connection_get_selected_signature_algorithm(server, &alg));
  // These are the TLS registry values: 3 is ECDSA, and the 4 below is SHA-256. The client
  // certificate digest reads 0 because no scheme was chosen for the client.
  EXPECT_EQ(alg, 3);
  EXPECT_QTL_OK(qtl_connection_get_selected_digest_algorithm(server, &alg));
  EXPECT_EQ(alg, 4);
  EXPECT_QTL_OK(qtl_connection_get_selected_client_cert_digest_algorithm(server, &alg));
  EXPECT_EQ(alg, 0);
}

}  // namespace

// The interoperability matrix: every suite and group of the named policies
// (test_all, default_tls13, the ZYL-CRT-SDK rows and the PQ rows), taken
// from the policy tables, in full handshakes with application data against
// openssl s_server/s_client and gnutls-serv/gnutls-cli, with RSA, RSA-PSS
// and ECDSA chains. Our side offers exactly one suite (and, for the group
// cases, one group) of the policy it comes from; the peer allows all it has.
// What a peer lacks is reported and left out; each run prints which suite ran
// against which peer. One peer program serves all cases of a server group.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "QtlHelloTestSupport.h"
#include "QtlPeerProcess.h"
#include "tls/qtl_record.h"
#include "tls/qtl_security_policies.h"

namespace {

using qtl_test::PkiPath;
using qtl_test::ReadUpTo;
using qtl_test::ReadText;
using namespace qtl_test::peers;  // NOLINT

// The two servers are tested against our client and the two clients against our server;
// PeerIsServer makes that split.
enum class PeerKind { kSServer, kGnutlsServ, kSClient, kGnutlsCli };
enum class CertKind { kRsa, kRsaPss, kEcdsa };

// One instance of the suite. The name becomes part of the gtest test name through ParamName, so it
// must be unique and made of letters, digits or underscores.
struct MatrixParam {
  PeerKind peer;
  CertKind cert;
  const char* name;
};

// gtest finds this overload by argument-dependent lookup and prints the name where it would
// otherwise dump the struct's raw bytes.
void PrintTo(const MatrixParam& param, std::ostream* os) { *os << param.name; }

// The stem of a file in the test PKI; callers append .pem for the certificate and .key for its
// private key.
const char* CertFile(CertKind cert) {
  switch (cert) {
    case CertKind::kRsa:
      return "leaf";
    case CertKind::kRsaPss:
      return "leafpss";
    case CertKind::kEcdsa:
      return "leafec";
  }
  return "";
}

const char* PeerName(PeerKind peer) {
  switch (peer) {
    case PeerKind::kSServer:
      return "openssl s_server";
    case PeerKind::kGnutlsServ:
      return "gnutls-serv";
    case PeerKind::kSClient:
      return "openssl s_client";
    case PeerKind::kGnutlsCli:
      return "gnutls-cli";
  }
  return "";
}

bool IsOpenssl(PeerKind peer) { return peer == PeerKind::kSServer || peer == PeerKind::kSClient; }
bool PeerIsServer(PeerKind peer) { return peer == PeerKind::kSServer || peer == PeerKind::kGnutlsServ; }

// Everything each peer program has, old suites and all groups included.
const char kOpensslCiphers[] = "ALL:@SECLEVEL=0";
// openssl takes TLS 1.3 suites through -ciphersuites, apart from the -cipher list, so they need a
// string of their own.
const char kOpensslTls13[] = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
const char kOpensslGroups[] = "X25519:P-256:P-384:P-521";
// The suite listing and the matrix peers use this same string, so what PeerSuites reads is what
// the peer will offer.
const char kGnutlsPriority[] =
    "NORMAL:+VERS-TLS1.3:+VERS-TLS1.2:+CIPHER-ALL:+MAC-ALL:+SHA256:+SHA384:+3DES-CBC:+ARCFOUR-128:+KX-ALL:"
    "+GROUP-ALL:+SIGN-ALL";

// The IANA values of the suites a peer offers with the settings above, read
// from its own listing ("0xC0,0x2F" from openssl, "0xc0, 0x2f" from gnutls).
std::set<uint16_t> PeerSuites(PeerKind peer) {
  const std::string command =
      IsOpenssl(peer) ? std::string("openssl ciphers -V '") + kOpensslCiphers + "' 2>/dev/null"
                      : std::string("gnutls-cli --list --priority '") + kGnutlsPriority + "' 2>/dev/null";
  const std::string listing = CommandOutput(command);
  std::set<uint16_t> out;
  // Tries each "0x" in the listing as the start of a two-byte suite value and ignores the
  // surrounding text, so it needs no knowledge of either tool's columns.
  for (size_t at = listing.find("0x"); at != std::string::npos; at = listing.find("0x", at + 2)) {
    unsigned hi = 0, lo = 0;
    // The first format needs at least one space after the comma, as gnutls prints it; the second
    // takes openssl's form without one. The skipped spaces do not count as a conversion, so a full
    // match is 2 in both.
    if (std::sscanf(listing.c_str() + at, "0x%2x,%*[ ]0x%2x", &hi, &lo) == 2 ||
        std::sscanf(listing.c_str() + at, "0x%2x,0x%2x", &hi, &lo) == 2) {
      // "0xC0,0x2F" gives 0xC0 << 8 | 0x2F = 0xC02F, the same form that Iana builds.
      out.insert(static_cast<uint16_t>(hi << 8 | lo));
      // The second "0x" stands 5 or 6 characters after the first, and with this step the search
      // resumes 8 characters on. Otherwise the low byte would be tried as the start of another
      // pair.
      at += 6;
    }
  }
  return out;
}

// Puts the high byte first, as on the wire, so that the result can be looked up in the set from
// PeerSuites.
uint16_t Iana(const qtl_cipher_suite* suite) {
  return static_cast<uint16_t>(suite->iana_value[0] << 8 | suite->iana_value[1]);
}
bool IsTls13(const qtl_cipher_suite* suite) { return suite->minimum_required_tls_version >= QTL_TLS13; }
// The null check comes first because a suite may carry no key exchange. One entry in the hybrid
// array is enough to count as hybrid.
bool IsHybrid(const qtl_cipher_suite* suite) {
  return suite->key_exchange_alg != nullptr && suite->key_exchange_alg->hybrid[0] != nullptr;
}
bool IsEcdhe(const qtl_cipher_suite* suite) { return suite->key_exchange_alg == &qtl_ecdhe; }

// The 12 is the length of "ZYL-CRT-SDK-", which makes that test a prefix match, while "PQ" may
// stand anywhere in the name.
bool NamedPolicy(const char* name) {
  return std::strcmp(name, "test_all") == 0 || std::strcmp(name, "default_tls13") == 0 ||
         std::strncmp(name, "ZYL-CRT-SDK-", 12) == 0 || std::strstr(name, "PQ") != nullptr;
}

// Whether a suite can be served with a certificate: TLS 1.3 suites with any,
// TLS 1.2 ones with their authentication method; an RSA-PSS key can sign but
// cannot decrypt an RSA key transport.
bool SuiteFits(const qtl_cipher_suite* suite, CertKind cert) {
  if (IsTls13(suite)) return true;
  // After this line an ECDSA chain has no suites left, and what remains authenticates in some
  // other way. An ECDHE suite with RSA authentication thus passes for both RSA chains, but RSA key
  // transport passes for kRsa alone.
  if (suite->auth_method == QTL_AUTHENTICATION_ECDSA) return cert == CertKind::kEcdsa;
  if (cert == CertKind::kEcdsa) return false;
  return !(cert == CertKind::kRsaPss && suite->key_exchange_alg == &qtl_rsa);
}

// Whether the policy's signature list can sign with the certificate's key.
bool PolicySignsWith(const qtl_security_policy* policy, CertKind cert) {
  // One matching scheme is enough. The hash and curve of a scheme play no part, so this says that
  // signing is possible in principle, not which scheme will be picked.
  const qtl_signature_preferences* sigs = policy->signature_preferences;
  for (uint8_t i = 0; i < sigs->count; ++i) {
    const qtl_signature_algorithm alg = sigs->signature_schemes[i]->sig_alg;
    if (cert == CertKind::kRsaPss && alg == QTL_SIGNATURE_RSA_PSS_PSS) return true;
    if (cert == CertKind::kEcdsa && alg == QTL_SIGNATURE_ECDSA) return true;
    if (cert == CertKind::kRsa && (alg == QTL_SIGNATURE_RSA || alg == QTL_SIGNATURE_RSA_PSS_RSAE)) return true;
  }
  return false;
}

// One handshake to attempt. The pointers lead into the library's policy tables. The suite is null
// for hybrid groups, which are never run, and for cases that use a whole policy. Initializers are
// positional, so the order of the fields matters.
struct MatrixCase {
  std::string label;
  const char* policy_name;
  const qtl_security_policy* policy;
  const qtl_cipher_suite* suite;
  const qtl_ecc_named_curve* curve;  // the one group offered, or null: the policy's own list
  std::string skip;            // why the case cannot run against this peer
};

// The cases of one peer and certificate, in table order: each suite once,
// from the first named policy that holds it and signs with the key; with the
// RSA chain also each group once, in TLS 1.3 and over TLS 1.2 ECDHE.
std::vector<MatrixCase> Cases(const MatrixParam& param) {
  // Asks the peer program once per call, before the tables are walked.
  const std::set<uint16_t> offered = PeerSuites(param.peer);
  const std::string lacks = std::string(PeerName(param.peer)) + " does not offer it";
  std::vector<MatrixCase> cases;
  // Keyed by IANA value across all rows, so a suite shared by several policies runs once, under
  // the first that qualifies.
  std::set<uint16_t> seen_suites;
  // The flag is true for TLS 1.3. The same group is therefore tried twice, once per version,
  // because the two carry it in different messages.
  std::set<std::pair<uint16_t, bool>> seen_groups;
  auto peer_has = [&](const qtl_cipher_suite* s) { return s->available && offered.count(Iana(s)) > 0; };
  // The table ends with a row whose version is null.
  for (const qtl_security_policy_selection* row = security_policy_selection; row->version != nullptr; ++row) {
    if (!NamedPolicy(row->version)) continue;
    const qtl_security_policy* policy = row->security_policy;
    const qtl_cipher_preferences* prefs = policy->cipher_preferences;
    // Comes before any insertion, so a policy that cannot sign with this key does not use up its
    // suites: a later policy that can sign still gets to run them.
    if (!PolicySignsWith(policy, param.cert)) continue;
    for (uint8_t i = 0; i < prefs->count; ++i) {
      const qtl_cipher_suite* suite = prefs->suites[i];
      // insert reports false in second when an earlier policy already supplied the suite.
      // SuiteFits is asked first, so suites that do not fit the chain are left out without a
      // report.
      if (!SuiteFits(suite, param.cert) || !seen_suites.insert(Iana(suite)).second) continue;
      MatrixCase c{std::string(suite->name) + " (" + row->version + ")", row->version, policy, suite, nullptr, ""};
      // The first reason that applies is kept. A suite with any reason still enters the list, so
      // the run can report what was not covered.
      if (IsHybrid(suite)) {
        c.skip = "hybrid suite, no peer here speaks it (runs between our own peers)";
      } else if (!suite->available) {
        c.skip = "libcrypto here lacks its record algorithm";
      } else if (offered.count(Iana(suite)) == 0) {
        c.skip = lacks;
      }
      cases.push_back(c);
    }
    // A group's key exchange does not depend on the certificate, so one chain is enough to cover
    // the groups.
    if (param.cert != CertKind::kRsa) continue;
    const qtl_cipher_suite* tls13 = nullptr;
    const qtl_cipher_suite* ecdhe = nullptr;
    for (uint8_t i = 0; i < prefs->count; ++i) {
      const qtl_cipher_suite* s = prefs->suites[i];
      // The first usable suite of each kind in this policy carries its group cases. Either pointer
      // stays null when the policy and the peer share no such suite.
      if (tls13 == nullptr && IsTls13(s) && peer_has(s)) tls13 = s;
      if (ecdhe == nullptr && IsEcdhe(s) && SuiteFits(s, param.cert) && peer_has(s)) ecdhe = s;
    }
    const qtl_ecc_preferences* curves = policy->ecc_preferences;
    for (uint8_t i = 0; i < curves->count; ++i) {
      for (const qtl_cipher_suite* suite : {tls13, ecdhe}) {
        // The null test must precede the insertion: a policy without a usable suite for that
        // version then leaves the group free for a later row.
        if (suite == nullptr || !seen_groups.insert({curves->ecc_curves[i]->iana_id, IsTls13(suite)}).second) continue;
        cases.push_back({std::string("group ") + curves->ecc_curves[i]->name + " with " + suite->name + " (" +
                             row->version + ")",
                         row->version, policy, suite, curves->ecc_curves[i], ""});
      }
    }
    const qtl_kem_preferences* kems = policy->kem_preferences;
    for (uint8_t i = 0; i < kems->tls13_kem_group_count; ++i) {
      const qtl_kem_group* group = kems->tls13_kem_groups[i];
      // Hybrid groups are recorded under TLS 1.3 and listed once. Their suite is null, which is
      // harmless because the skip text keeps them away from OneSuitePolicy.
      if (!seen_groups.insert({group->iana_id, true}).second) continue;
      cases.push_back({std::string("group ") + group->name + " (" + row->version + ")", row->version, policy, nullptr,
                       nullptr, "hybrid group, no peer here speaks it (runs between our own peers)"});
    }
  }
  return cases;
}

// A policy of one suite and at most one group, the rest from a named one.
struct OneSuitePolicy {
  // The preference list stores pointers to non-const suites, hence the cast; nothing here writes
  // to the suite.
  explicit OneSuitePolicy(const MatrixCase& c) : suite(const_cast<qtl_cipher_suite*>(c.suite)), curve(c.curve) {
    // Copies the whole policy before the lists are replaced. In the opposite order the copy would
    // bring the full lists back. Without a curve the copied ECC list stays.
    policy = *c.policy;
    ciphers = {1, &suite};
    policy.cipher_preferences = &ciphers;
    if (curve != nullptr) {
      curves = {1, &curve};
      policy.ecc_preferences = &curves;
    }
  }
  // The lists point into the object itself.
  OneSuitePolicy(const OneSuitePolicy&) = delete;
  OneSuitePolicy& operator=(const OneSuitePolicy&) = delete;
  qtl_cipher_suite* suite;
  const qtl_ecc_named_curve* curve;
  qtl_cipher_preferences ciphers{};
  qtl_ecc_preferences curves{};
  qtl_security_policy policy{};
};

// Runs the handshakes of one peer and one certificate chain. The matrix test uses RunClient and
// RunServer with a narrowed policy, the whole-policy test uses RunWholeClient and RunWholeServer.
// Connections are made from client_config_ and server_config_, which SetUp replaces.
class QtlPolicyPeers : public qtl_test::HelloFixture, public ::testing::WithParamInterface<MatrixParam> {
 protected:
  void SetUp() override {
    const MatrixParam& p = GetParam();
    const char* tool = IsOpenssl(p.peer) ? "openssl" : PeerIsServer(p.peer) ? "gnutls-serv" : "gnutls-cli";
    // A skip in SetUp keeps the test body from running, so a machine without the tool reports a
    // skip and not a failure.
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
    HelloFixture::SetUp();
    qtl_test::InstallCcsRows(nullptr);
    // A peer may close its end while we still write. The default action of SIGPIPE would end the
    // whole test process; ignored, the write returns an error that the test can report.
    signal(SIGPIPE, SIG_IGN);
    // The inherited configuration gives way to one whose added trust is root.pem, the root that
    // the chains below lead to.
    qtl_config_free(client_config_);
    client_config_ = qtl_config_new();
    ASSERT_NE(client_config_, nullptr);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(client_config_, ReadText("root.pem").c_str()), 0);
    FreshServerConfig();
  }
  // Frees the current configuration first, so it can be called again to drop settings left by an
  // earlier case. No connection that still uses the old one may be in play.
  void FreshServerConfig() {
    qtl_config_free(server_config_);
    server_config_ = qtl_config_new();
    ASSERT_NE(server_config_, nullptr);
    const std::string cert = CertFile(GetParam().cert);
    // Finite-field DHE suites need these parameters on the server side.
    ASSERT_EQ(qtl_config_add_dhparams(server_config_, ReadText("dh.pem").c_str()), 0);
    // The leaf comes first and the intermediate after it, the order in which a chain is sent. The
    // root is left out because the peer gets it as its own trust anchor.
    const std::string chain = ReadText(cert + ".pem") + ReadText("inter.pem");
    ASSERT_EQ(qtl_config_add_cert_chain_and_key(server_config_, chain.c_str(), ReadText(cert + ".key").c_str()), 0)
        << qtl_strerror_name(qtl_errno);
  }

  // Our client through one handshake and a line of data with the peer
  // server listening on `port`.
  void RunClient(const MatrixCase& c, OneSuitePolicy* policy, uint16_t port, const std::string& expected_echo) {
    const int fd = ConnectWhenListening(port);
    ASSERT_GE(fd, 0);
    // Recorded before the assertions that follow, since each of them may return early and would
    // otherwise lose the descriptor.
    fds_.push_back(fd);
    qtl_connection* conn = New(QTL_CLIENT, c.policy_name, fd);
    // Must be set before the negotiation, so that the ClientHello is built from the single suite.
    // The connection keeps a bare pointer, so the caller's policy has to outlive this call.
    conn->security_policy_override = &policy->policy;
    ASSERT_EQ(qtl_set_server_name(conn, "localhost"), 0);
    int blocked = 0;
    ASSERT_EQ(qtl_negotiate(conn, &blocked), 0)
        << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << " at "
        << qtl_connection_get_last_message_name(conn);
    ExpectNegotiated(c, conn);
    const std::string line = "matrix line\n";
    ASSERT_EQ(qtl_send(conn, line.data(), static_cast<ssize_t>(line.size()), &blocked),
              static_cast<ssize_t>(line.size()));
    // The answer has as many bytes as the line sent, either unchanged or reversed, so its size
    // tells ReadUpTo when to stop.
    EXPECT_EQ(ReadUpTo(conn, expected_echo.size()), expected_echo);
    EXPECT_EQ(qtl_shutdown(conn, &blocked), 0) << qtl_strerror_name(qtl_errno);
    // The peer server goes on to its next connection once this one ends.
    fds_.pop_back();
    // The entry left fds_ just before this close, because the kernel may hand the same number to
    // the next connection.
    close(fd);
  }

  // One peer client program through one handshake with our server.
  void RunServer(const MatrixCase& c, OneSuitePolicy* policy) {
    uint16_t port = 0;
    // The socket listens before the peer starts, so the peer cannot be refused for being early.
    // The port that was picked comes back through the pointer and goes into the arguments.
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    std::vector<std::string> argv;
    const std::string p = std::to_string(port);
    if (GetParam().peer == PeerKind::kSClient) {
      // With -brief s_client prints the "Verification: OK" line checked below. With -ign_eof it
      // stays connected after its input file ends, so it can still receive the pong. With
      // -verify_return_error a bad chain breaks the handshake.
      argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + p, "-CAfile", PkiPath("root.pem"),
              "-verify_return_error", "-servername", "localhost", "-brief", "-ign_eof", "-cipher", kOpensslCiphers,
              "-ciphersuites", kOpensslTls13, "-groups", kOpensslGroups};
    } else {
      argv = {"gnutls-cli", "--port", p, "--x509cafile", PkiPath("root.pem"), "--priority", kGnutlsPriority,
              "--verify-hostname", "localhost", "--sni-hostname", "localhost", "127.0.0.1"};
    }
    const std::string input = Scratch("matrix.in");
    std::ofstream(input) << "ping\n";
    Peer client(argv, Scratch("matrix-client.out"), input);
    const int fd = AcceptFrom(listener, client);
    // The peer connects once, so the listener has done its work whether or not the accept
    // succeeded.
    close(listener);
    ASSERT_GE(fd, 0) << "the peer client never connected: " << client.Output();
    fds_.push_back(fd);
    qtl_connection* conn = New(QTL_SERVER, c.policy_name, fd);
    conn->security_policy_override = &policy->policy;
    int blocked = 0;
    // Kept for later instead of asserted here: the client has to be stopped first, and its output
    // then helps to explain the failure.
    const int negotiated = qtl_negotiate(conn, &blocked);
    if (negotiated == 0) {
      ExpectNegotiated(c, conn);
      EXPECT_EQ(ReadUpTo(conn, 5), "ping\n");
      const std::string pong = "pong\n";
      EXPECT_EQ(qtl_send(conn, pong.data(), static_cast<ssize_t>(pong.size()), &blocked),
                static_cast<ssize_t>(pong.size()));
      qtl_shutdown(conn, &blocked);
    }
    // Shows the client the end of the connection, so that it exits and Wait can return. The same
    // happens after a failed handshake.
    shutdown(fd, SHUT_RDWR);
    client.Wait();
    ASSERT_EQ(negotiated, 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << " at "
                             << qtl_connection_get_last_message_name(conn) << "\n"
                             << client.Output();
    const std::string out = client.Output();
    // The client must have verified our chain as well as connected, and each program has its own
    // phrase for a good result.
    EXPECT_NE(out.find(GetParam().peer == PeerKind::kSClient ? "Verification: OK" : "Handshake was completed"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("pong"), std::string::npos) << out;
  }

  // Uses the policy under its own name with no override, so its full lists are offered. A case
  // with skip text is still run here, but its handshake has to fail. Such a case carries no suite,
  // so the agreed parameters are returned for the report and not compared.
  void RunWholeClient(const MatrixCase& c, uint16_t port, const std::string& echo, std::string* negotiated) {
    const int fd = ConnectWhenListening(port);
    ASSERT_GE(fd, 0);
    fds_.push_back(fd);
    qtl_connection* conn = New(QTL_CLIENT, c.policy_name, fd);
    ASSERT_EQ(qtl_set_server_name(conn, "localhost"), 0);
    int blocked = 0;
    if (!c.skip.empty()) {
      // If the handshake succeeds after all, the message shows what the two sides agreed on.
      EXPECT_NE(qtl_negotiate(conn, &blocked), 0) << Negotiated(conn);
      *negotiated = std::string("fails as it should: ") + qtl_strerror_name(qtl_errno);
      fds_.pop_back();
      close(fd);
      return;
    }
    ASSERT_EQ(qtl_negotiate(conn, &blocked), 0)
        << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << " at "
        << qtl_connection_get_last_message_name(conn);
    *negotiated = Negotiated(conn);
    const std::string line = "matrix line\n";
    ASSERT_EQ(qtl_send(conn, line.data(), static_cast<ssize_t>(line.size()), &blocked),
              static_cast<ssize_t>(line.size()));
    EXPECT_EQ(ReadUpTo(conn, echo.size()), echo);
    EXPECT_EQ(qtl_shutdown(conn, &blocked), 0) << qtl_strerror_name(qtl_errno);
    fds_.pop_back();
    close(fd);
  }
  // The server side of the same check. The peer is given no suite or group lists, so its defaults
  // meet the whole policy.
  void RunWholeServer(const MatrixCase& c, std::string* negotiated) {
    uint16_t port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    const std::string p = std::to_string(port);
    std::vector<std::string> argv;
    if (GetParam().peer == PeerKind::kSClient) {
      argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + p, "-CAfile", PkiPath("root.pem"),
              "-verify_return_error", "-servername", "localhost", "-brief", "-ign_eof"};
    } else {
      argv = {"gnutls-cli", "--port", p, "--x509cafile", PkiPath("root.pem"), "--verify-hostname", "localhost",
              "--sni-hostname", "localhost", "127.0.0.1"};
    }
    const std::string input = Scratch("whole.in");
    std::ofstream(input) << "ping\n";
    Peer client(argv, Scratch("whole-client.out"), input);
    const int fd = AcceptFrom(listener, client);
    close(listener);
    ASSERT_GE(fd, 0) << "the peer client never connected: " << client.Output();
    fds_.push_back(fd);
    qtl_connection* conn = New(QTL_SERVER, c.policy_name, fd);
    int blocked = 0;
    const int result = qtl_negotiate(conn, &blocked);
    if (!c.skip.empty()) {
      EXPECT_NE(result, 0) << Negotiated(conn);
      *negotiated = std::string("fails as it should: ") + qtl_strerror_name(qtl_errno);
      // A refused handshake also needs the connection ended, or the client could be left waiting
      // for more.
      shutdown(fd, SHUT_RDWR);
      client.Wait();
      return;
    }
    if (result == 0) {
      *negotiated = Negotiated(conn);
      EXPECT_EQ(ReadUpTo(conn, 5), "ping\n");
      EXPECT_EQ(qtl_send(conn, "pong\n", 5, &blocked), 5);
      qtl_shutdown(conn, &blocked);
    }
    // Comes before the assertion on the result, so the client has finished and its output is
    // complete when it goes into the message.
    shutdown(fd, SHUT_RDWR);
    client.Wait();
    const std::string out = client.Output();
    ASSERT_EQ(result, 0) << qtl_strerror_name(qtl_errno) << " " << qtl_strerror_debug(qtl_errno, "EN") << " at "
                         << qtl_connection_get_last_message_name(conn) << "\n"
                         << out;
    EXPECT_NE(out.find("pong"), std::string::npos) << out;
  }
  // The failures of the running test so far.
  static int FailedParts() {
    // Passing expectations leave no part in the result, so a higher count after a case than before
    // it means that the case failed. The tests use it to label each printed line.
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  }
  // Builds a line such as "TLS1.3 <suite> <curve>" for the report.
  static std::string Negotiated(qtl_connection* conn) {
    return std::string(qtl_connection_get_actual_protocol_version(conn) == QTL_TLS13 ? "TLS1.3 " : "TLS1.2 ") +
           qtl_connection_get_cipher(conn) + " " + qtl_connection_get_curve(conn);
  }

  static void ExpectNegotiated(const MatrixCase& c, qtl_connection* conn) {
    // A suite that is not a TLS 1.3 one is expected to run under TLS 1.2, even if it was defined
    // for an older version, since both sides support 1.2.
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(conn), IsTls13(c.suite) ? QTL_TLS13 : QTL_TLS12);
    EXPECT_STREQ(qtl_connection_get_cipher(conn), c.suite->name);
    // With no curve in the case the group is left to the two sides and not checked.
    if (c.curve != nullptr) {
      EXPECT_STREQ(qtl_connection_get_curve(conn), c.curve->name);
    }
  }

};

// Splits the cases into those to run and those to report, starts one server if the peer is a
// server, and then makes one connection per runnable case. A failed case is recorded and the loop
// goes on to the next.
TEST_P(QtlPolicyPeers, EverySuiteAndGroupOfTheNamedPoliciesCompletesWithData) {
  const MatrixParam& param = GetParam();
  const std::vector<MatrixCase> cases = Cases(param);
  // Points into cases, which must not change from here on.
  std::vector<const MatrixCase*> runnable;
  for (const MatrixCase& c : cases) {
    if (c.skip.empty()) {
      runnable.push_back(&c);
    } else {
      std::printf("[interop] %s, %s chain: %s left out: %s\n", PeerName(param.peer), CertFile(param.cert),
                  c.label.c_str(), c.skip.c_str());
    }
  }
  if (runnable.empty()) GTEST_SKIP() << PeerName(param.peer) << " offers none of these suites";

  const std::string cert = CertFile(param.cert);
  // Stays null when the peer is a client. The loop below tests it to choose the direction, and
  // RunServer then starts a new client for each case.
  std::unique_ptr<Peer> server;
  uint16_t port = 0;
  std::string echo = "matrix line\n";
  if (param.peer == PeerKind::kSServer) {
    port = FreePort();
    // With -naccept the server leaves after that many connections, so the number has to equal the
    // count of runnable cases, each of which connects once. The -rev option makes it send each
    // line back reversed.
    server.reset(new Peer({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                           PkiPath(cert + ".pem"), "-key", PkiPath(cert + ".key"), "-cert_chain", PkiPath("inter.pem"),
                           "-dhparam", PkiPath("dh.pem"), "-cipher", kOpensslCiphers, "-ciphersuites", kOpensslTls13,
                           "-groups", kOpensslGroups, "-rev", "-quiet", "-naccept",
                           std::to_string(runnable.size())},
                          Scratch("matrix-s_server.out")));
    // "matrix line" read backwards, with the newline still at the end.
    echo = "enil xirtam\n";
  } else if (param.peer == PeerKind::kGnutlsServ) {
    port = FreePort();
    // gnutls-serv takes the chain as one file with the leaf first, where openssl has a separate
    // option for the intermediate.
    const std::string chain = Scratch(cert + "-matrix-chain.pem");
    std::ofstream(chain) << ReadText(cert + ".pem") << ReadText("inter.pem");
    server.reset(new Peer({"gnutls-serv", "--port", std::to_string(port), "--x509certfile", chain, "--x509keyfile",
                           PkiPath(cert + ".key"), "--dhparams", PkiPath("dh.pem"), "--echo", "--disable-client-cert",
                           "--priority", kGnutlsPriority},
                          Scratch("matrix-gnutls-serv.out")));
  }
  for (const MatrixCase* c : runnable) {
    SCOPED_TRACE(c->label);
    // Lives on the stack for one pass, long enough for the handshake that reads it through the
    // override pointer.
    OneSuitePolicy policy(*c);
    const int failed_before = FailedParts();
    if (server) {
      RunClient(*c, &policy, port, echo);
    } else {
      RunServer(*c, &policy);
    }
    const bool failed = FailedParts() > failed_before;
    std::printf("[interop] %s, %s chain: %s %s\n", PeerName(param.peer), cert.c_str(), c->label.c_str(),
                failed ? "FAILED" : "ran");
    // Written out at once, so the progress line is not lost in the buffer if a later case ends the
    // process.
    std::fflush(stdout);
    // The server's output is shared by the cases so far, so it is attached just when one fails. In
    // the other direction RunServer adds the client's output itself.
    if (server && failed) ADD_FAILURE() << server->Output();
  }
}

std::string ParamName(const ::testing::TestParamInfo<MatrixParam>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Matrix, QtlPolicyPeers,
    ::testing::Values(MatrixParam{PeerKind::kSServer, CertKind::kRsa, "OurClientWithSServerRsa"},
                      MatrixParam{PeerKind::kSServer, CertKind::kRsaPss, "OurClientWithSServerRsaPss"},
                      MatrixParam{PeerKind::kSServer, CertKind::kEcdsa, "OurClientWithSServerEcdsa"},
                      MatrixParam{PeerKind::kGnutlsServ, CertKind::kRsa, "OurClientWithGnutlsServRsa"},
                      MatrixParam{PeerKind::kGnutlsServ, CertKind::kRsaPss, "OurClientWithGnutlsServRsaPss"},
                      MatrixParam{PeerKind::kGnutlsServ, CertKind::kEcdsa, "OurClientWithGnutlsServEcdsa"},
                      MatrixParam{PeerKind::kSClient, CertKind::kRsa, "OurServerWithSClientRsa"},
                      MatrixParam{PeerKind::kSClient, CertKind::kRsaPss, "OurServerWithSClientRsaPss"},
                      MatrixParam{PeerKind::kSClient, CertKind::kEcdsa, "OurServerWithSClientEcdsa"},
                      MatrixParam{PeerKind::kGnutlsCli, CertKind::kRsa, "OurServerWithGnutlsCliRsa"},
                      MatrixParam{PeerKind::kGnutlsCli, CertKind::kRsaPss, "OurServerWithGnutlsCliRsaPss"},
                      MatrixParam{PeerKind::kGnutlsCli, CertKind::kEcdsa, "OurServerWithGnutlsCliEcdsa"}),
    ParamName);

// Each named policy whole, its full suite, group and KEM lists on the wire,
// with each peer's own defaults: whatever the two agree on completes.
TEST_P(QtlPolicyPeers, EachNamedPolicyWholeCompletesWithData) {
  // Each selected policy becomes one case, even if it cannot work with the chain. Such a case gets
  // skip text, which RunWholeClient and RunWholeServer take as an expected failure.
  const MatrixParam& param = GetParam();
  std::vector<MatrixCase> cases;
  for (const qtl_security_policy_selection* row = security_policy_selection; row->version != nullptr; ++row) {
    if (!NamedPolicy(row->version)) continue;
    // With no suite for the chain the handshake must fail.
    bool fits = false;
    const qtl_cipher_preferences* prefs = row->security_policy->cipher_preferences;
    for (uint8_t i = 0; i < prefs->count; ++i) {
      const qtl_cipher_suite* s = prefs->suites[i];
      // Hybrid suites do not count, since no peer here speaks them. For the ECDSA chain a policy
      // with RSA-authenticated TLS 1.2 suites alone stays false.
      fits = fits || (SuiteFits(s, param.cert) && s->available && !IsHybrid(s));
    }
    // A suitable suite is not enough: without a signature scheme for the key the chain cannot be
    // used either.
    fits = fits && PolicySignsWith(row->security_policy, param.cert);
    cases.push_back({row->version, row->version, row->security_policy, nullptr, nullptr,
                     fits ? "" : "no suite of the policy serves this chain"});
  }
  const std::string cert = CertFile(param.cert);
  std::unique_ptr<Peer> server;
  uint16_t port = 0;
  std::string echo = "matrix line\n";
  if (param.peer == PeerKind::kSServer) {
    port = FreePort();
    // The count is that of all cases, because the ones expected to fail also open a connection. No
    // suite or group options are passed, which leaves the server at its defaults.
    server.reset(new Peer({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                           PkiPath(cert + ".pem"), "-key", PkiPath(cert + ".key"), "-cert_chain", PkiPath("inter.pem"),
                           "-dhparam", PkiPath("dh.pem"), "-rev", "-quiet", "-naccept", std::to_string(cases.size())},
                          Scratch("whole-s_server.out")));
    echo = "enil xirtam\n";
  } else if (param.peer == PeerKind::kGnutlsServ) {
    port = FreePort();
    const std::string chain = Scratch(cert + "-whole-chain.pem");
    std::ofstream(chain) << ReadText(cert + ".pem") << ReadText("inter.pem");
    // No priority string here, in contrast to the matrix test.
    server.reset(new Peer({"gnutls-serv", "--port", std::to_string(port), "--x509certfile", chain, "--x509keyfile",
                           PkiPath(cert + ".key"), "--dhparams", PkiPath("dh.pem"), "--echo", "--disable-client-cert"},
                          Scratch("whole-gnutls-serv.out")));
  }
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.label);
    const int failed_before = FailedParts();
    std::string negotiated;
    if (server) {
      RunWholeClient(c, port, echo, &negotiated);
    } else {
      RunWholeServer(c, &negotiated);
    }
    const bool failed = FailedParts() > failed_before;
    std::printf("[interop] %s, %s chain: policy %s %s\n", PeerName(param.peer), cert.c_str(), c.label.c_str(),
                failed ? "FAILED" : negotiated.c_str());
    std::fflush(stdout);
    if (server && failed) ADD_FAILURE() << server->Output();
  }
}

// Client authentication (required, optional with an empty client chain, none)
// and stapled OCSP with each peer, both versions and both ways.
enum class Auth { kRequired, kOptionalEmpty, kNone, kOcsp };

// The version is enforced by an option on the peer; our side keeps a policy that allows both. The
// client_cert default serves the rows that leave it out and matters just for kRequired.
struct AuthCase {
  const char* name;
  int version;
  Auth auth;
  const char* client_cert = "leafec";
};

// The scenarios come in pairs, TLS 1.3 and TLS 1.2, because client certificates and stapled
// responses travel in different messages in the two versions.
const AuthCase kAuthCases[] = {
    {"tls13 client auth required, ecdsa chain", QTL_TLS13, Auth::kRequired},
    {"tls12 client auth required, ecdsa chain", QTL_TLS12, Auth::kRequired},
    {"tls13 client auth required, rsa chain", QTL_TLS13, Auth::kRequired, "leaf"},
    {"tls12 client auth required, rsa chain", QTL_TLS12, Auth::kRequired, "leaf"},
    {"tls13 client auth required, rsa-pss chain", QTL_TLS13, Auth::kRequired, "leafpss"},
    {"tls12 client auth required, rsa-pss chain", QTL_TLS12, Auth::kRequired, "leafpss"},
    {"tls13 client auth optional, empty client chain", QTL_TLS13, Auth::kOptionalEmpty},
    {"tls12 client auth optional, empty client chain", QTL_TLS12, Auth::kOptionalEmpty},
    {"tls13 no client auth", QTL_TLS13, Auth::kNone},
    {"tls12 no client auth", QTL_TLS12, Auth::kNone},
    {"tls13 ocsp in Certificate", QTL_TLS13, Auth::kOcsp},
    {"tls12 ocsp in CertificateStatus", QTL_TLS12, Auth::kOcsp},
};

// Reuses the parameter, SetUp and reporting helpers of QtlPolicyPeers. Each case first adapts a
// configuration and then runs RunOurClient or RunOurServer.
class QtlAuthPeers : public QtlPolicyPeers {
 protected:
  // A client configuration for the case: the trust store, and the ECDSA
  // chain where the server requires one.
  void ClientConfigFor(const AuthCase& c) {
    // Starts from a new configuration, so that a chain or an OCSP request from the case before
    // does not carry over.
    qtl_config_free(client_config_);
    client_config_ = qtl_config_new();
    ASSERT_NE(client_config_, nullptr);
    ASSERT_EQ(qtl_config_add_pem_to_trust_store(client_config_, ReadText("root.pem").c_str()), 0);
    // In the other cases the client is ready to be asked but has no chain loaded, so its answer to
    // a request is an empty one.
    ASSERT_EQ(qtl_config_set_client_auth_type(client_config_, c.auth == Auth::kRequired ? QTL_CERT_AUTH_REQUIRED
                                                                                        : QTL_CERT_AUTH_OPTIONAL),
              0);
    if (c.auth == Auth::kRequired) {
      // For "leafpss" this loads leafpss.pem followed by inter.pem, with the key from leafpss.key.
      const std::string cert = c.client_cert;
      const std::string chain = ReadText(cert + ".pem") + ReadText("inter.pem");
      ASSERT_EQ(qtl_config_add_cert_chain_and_key(client_config_, chain.c_str(), ReadText(cert + ".key").c_str()), 0);
    }
    if (c.auth == Auth::kOcsp) {
      ASSERT_EQ(qtl_config_set_status_request_type(client_config_, QTL_STATUS_REQUEST_OCSP), 0);
    }
  }
  // Adds to the configuration that FreshServerConfig has just built, so the chain and DH
  // parameters are already there.
  void ServerConfigFor(const AuthCase& c) {
    const qtl_cert_auth_type type = c.auth == Auth::kRequired        ? QTL_CERT_AUTH_REQUIRED
                                    : c.auth == Auth::kOptionalEmpty ? QTL_CERT_AUTH_OPTIONAL
                                                                     : QTL_CERT_AUTH_NONE;
    ASSERT_EQ(qtl_config_set_client_auth_type(server_config_, type), 0);
    // Checking a client chain needs a trust anchor. The optional case gets one too, since a client
    // is free to send a chain.
    if (c.auth == Auth::kRequired || c.auth == Auth::kOptionalEmpty) {
      ASSERT_EQ(qtl_config_add_pem_to_trust_store(server_config_, ReadText("root.pem").c_str()), 0);
    }
    if (c.auth == Auth::kOcsp) {
      // The response is attached as ready-made DER bytes, and the client side later compares or
      // parses what arrives.
      const std::vector<uint8_t> ocsp = qtl_test::ReadBytes("ocsp_good.der");
      ASSERT_EQ(qtl_config_set_extension_data(server_config_, QTL_EXTENSION_OCSP_STAPLING, ocsp.data(),
                                              static_cast<uint32_t>(ocsp.size())),
                0);
    }
  }
  // Removes all versions from NORMAL before adding one back, so the peer cannot settle on another
  // version.
  std::string GnutlsVersion(int version) {
    return std::string("NORMAL:-VERS-ALL:") + (version == QTL_TLS13 ? "+VERS-TLS1.3" : "+VERS-TLS1.2");
  }
  const char* OpensslVersion(int version) { return version == QTL_TLS13 ? "-tls1_3" : "-tls1_2"; }

  // Our client with the peer server.
  void RunOurClient(const AuthCase& c) {
    ClientConfigFor(c);
    const uint16_t port = FreePort();
    const std::string ocsp = PkiPath("ocsp_good.der");
    std::vector<std::string> argv;
    std::string echo = "auth line\n";
    if (GetParam().peer == PeerKind::kSServer) {
      argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", PkiPath("leaf.pem"),
              "-key", PkiPath("leaf.key"), "-cert_chain", PkiPath("inter.pem"), "-rev", "-quiet", "-naccept", "1",
              OpensslVersion(c.version)};
      // The capital -Verify makes a client certificate mandatory, while -verify asks for one and
      // accepts none. The 3 is the permitted chain depth.
      if (c.auth == Auth::kRequired) argv.insert(argv.end(), {"-Verify", "3", "-CAfile", PkiPath("root.pem")});
      if (c.auth == Auth::kOptionalEmpty) argv.insert(argv.end(), {"-verify", "3", "-CAfile", PkiPath("root.pem")});
      if (c.auth == Auth::kOcsp) argv.insert(argv.end(), {"-status_file", ocsp});
      // "auth line" reversed by -rev; gnutls-serv returns it unchanged.
      echo = "enil htua\n";
    } else {
      const std::string chain = Scratch("auth-chain.pem");
      std::ofstream(chain) << ReadText("leaf.pem") << ReadText("inter.pem");
      argv = {"gnutls-serv", "--port", std::to_string(port), "--x509certfile", chain, "--x509keyfile",
              PkiPath("leaf.key"), "--echo", "--priority", GnutlsVersion(c.version)};
      // Leaving out --require-client-cert makes the request optional. Where no client
      // authentication is wanted the request has to be switched off by an option of its own.
      if (c.auth == Auth::kRequired) {
        argv.insert(argv.end(), {"--require-client-cert", "--verify-client-cert", "--x509cafile", PkiPath("root.pem")});
      } else if (c.auth == Auth::kOptionalEmpty) {
        argv.insert(argv.end(), {"--verify-client-cert", "--x509cafile", PkiPath("root.pem")});
      } else {
        argv.push_back("--disable-client-cert");
      }
      if (c.auth == Auth::kOcsp) argv.insert(argv.end(), {"--ocsp-response", ocsp});
    }
    Peer server(argv, Scratch("auth-server.out"));
    const int fd = ConnectWhenListening(port, &server);
    ASSERT_GE(fd, 0) << server.Output();
    fds_.push_back(fd);
    // One policy serves both versions, so the version checked below comes from the peer's
    // restriction.
    qtl_connection* conn = New(QTL_CLIENT, "default_tls13", fd);
    ASSERT_EQ(qtl_set_server_name(conn, "localhost"), 0);
    int blocked = 0;
    ASSERT_EQ(qtl_negotiate(conn, &blocked), 0)
        << qtl_strerror_name(qtl_errno) << " at " << qtl_connection_get_last_message_name(conn) << "\n"
        << server.Output();
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(conn), c.version);
    // An empty client chain completes the handshake but does not count as a used certificate, so
    // the optional case expects 0.
    EXPECT_EQ(qtl_connection_client_cert_used(conn), c.auth == Auth::kRequired ? 1 : 0);
    uint32_t length = 0;
    const uint8_t* response = qtl_connection_get_ocsp_response(conn, &length);
    if (c.auth == Auth::kOcsp) {
      ASSERT_NE(response, nullptr);
      // The staple must reach the client byte for byte as the server was given it.
      EXPECT_EQ(std::vector<uint8_t>(response, response + length), qtl_test::ReadBytes("ocsp_good.der"));
    } else {
      EXPECT_EQ(length, 0u);
    }
    const std::string line = "auth line\n";
    ASSERT_EQ(qtl_send(conn, line.data(), static_cast<ssize_t>(line.size()), &blocked),
              static_cast<ssize_t>(line.size()));
    EXPECT_EQ(ReadUpTo(conn, echo.size()), echo);
  }

  // The peer client with our server.
  void RunOurServer(const AuthCase& c) {
    ServerConfigFor(c);
    uint16_t port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    const std::string p = std::to_string(port);
    const std::string saved_ocsp = Scratch("auth-saved.ocsp");
    // Two cases save an OCSP response under this name. Without the removal the file from the first
    // could satisfy the check of the second.
    unlink(saved_ocsp.c_str());
    std::vector<std::string> argv;
    if (GetParam().peer == PeerKind::kSClient) {
      argv = {"openssl", "s_client", "-connect", "127.0.0.1:" + p, "-CAfile", PkiPath("root.pem"),
              "-verify_return_error", "-servername", "localhost", "-ign_eof", OpensslVersion(c.version)};
      if (c.auth == Auth::kRequired) {
        const std::string cert = c.client_cert;
        argv.insert(argv.end(), {"-cert", PkiPath(cert + ".pem"), "-key", PkiPath(cert + ".key"), "-cert_chain",
                                 PkiPath("inter.pem")});
      }
      if (c.auth == Auth::kOcsp) argv.push_back("-status");
    } else {
      argv = {"gnutls-cli", "--port", p, "--x509cafile", PkiPath("root.pem"), "--priority", GnutlsVersion(c.version),
              "--verify-hostname", "localhost", "--sni-hostname", "localhost"};
      if (c.auth == Auth::kRequired) {
        const std::string cert = c.client_cert;
        const std::string chain = Scratch("auth-client-chain.pem");
        std::ofstream(chain) << ReadText(cert + ".pem") << ReadText("inter.pem");
        argv.insert(argv.end(), {"--x509certfile", chain, "--x509keyfile", PkiPath(cert + ".key")});
      }
      if (c.auth == Auth::kOcsp) argv.push_back("--save-ocsp=" + saved_ocsp);
      // The host is the positional argument and goes after the options added above.
      argv.push_back("127.0.0.1");
    }
    const std::string input = Scratch("auth.in");
    std::ofstream(input) << "ping\n";
    Peer client(argv, Scratch("auth-client.out"), input);
    const int fd = AcceptFrom(listener, client);
    close(listener);
    ASSERT_GE(fd, 0) << "the peer client never connected: " << client.Output();
    fds_.push_back(fd);
    qtl_connection* conn = New(QTL_SERVER, "default_tls13", fd);
    int blocked = 0;
    // As in RunServer, the result is asserted after the client has finished, so that the message
    // can hold its output.
    const int negotiated = qtl_negotiate(conn, &blocked);
    if (negotiated == 0) {
      EXPECT_EQ(ReadUpTo(conn, 5), "ping\n");
      EXPECT_EQ(qtl_send(conn, "pong\n", 5, &blocked), 5);
      qtl_shutdown(conn, &blocked);
    }
    shutdown(fd, SHUT_RDWR);
    client.Wait();
    const std::string out = client.Output();
    ASSERT_EQ(negotiated, 0) << qtl_strerror_name(qtl_errno) << " at " << qtl_connection_get_last_message_name(conn)
                             << "\n"
                             << out;
    EXPECT_EQ(qtl_connection_get_actual_protocol_version(conn), c.version);
    EXPECT_EQ(qtl_connection_client_cert_used(conn), c.auth == Auth::kRequired ? 1 : 0);
    uint8_t* der = nullptr;
    uint32_t der_length = 0;
    if (c.auth == Auth::kRequired) {
      // The client's chain must be available to the application after the handshake, and not
      // empty.
      EXPECT_EQ(qtl_connection_get_client_cert_chain(conn, &der, &der_length), 0);
      EXPECT_GT(der_length, 0u);
    }
    EXPECT_NE(out.find("pong"), std::string::npos) << out;
    // s_client prints a decoded form of the response, so the check looks for its text. gnutls-cli
    // saves the raw bytes, which can be compared with the original file.
    if (c.auth == Auth::kOcsp && GetParam().peer == PeerKind::kSClient) {
      EXPECT_NE(out.find("OCSP Response Status: successful"), std::string::npos) << out;
      EXPECT_NE(out.find("Cert Status: good"), std::string::npos) << out;
    } else if (c.auth == Auth::kOcsp) {
      std::ifstream saved(saved_ocsp, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
      const std::vector<uint8_t> expected = qtl_test::ReadBytes("ocsp_good.der");
      EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected) << out;
    }
  }
};

TEST_P(QtlAuthPeers, ClientAuthenticationAndStapledOcspComplete) {
  for (const AuthCase& c : kAuthCases) {
    SCOPED_TRACE(c.name);
    const int failed_before = FailedParts();
    // Each case begins with a clean server configuration; a trust store, an authentication type or
    // a staple from the previous one would otherwise change its result.
    FreshServerConfig();
    if (PeerIsServer(GetParam().peer)) {
      RunOurClient(c);
    } else {
      RunOurServer(c);
    }
    // Freed at the end of each pass, so that no connection outlives the configurations that the
    // next pass frees. The list is then cleared, or the pointers would be freed twice.
    for (qtl_connection* conn : conns_) qtl_connection_free(conn);
    conns_.clear();
    std::printf("[interop] %s: %s %s\n", PeerName(GetParam().peer), c.name,
                FailedParts() > failed_before ? "FAILED" : "ran");
    std::fflush(stdout);
  }
}

// One instance per peer with the RSA chain for the server. The client chains vary inside the test
// through kAuthCases instead of through the parameter.
INSTANTIATE_TEST_SUITE_P(Auth, QtlAuthPeers,
                         ::testing::Values(MatrixParam{PeerKind::kSServer, CertKind::kRsa, "OurClientWithSServer"},
                                           MatrixParam{PeerKind::kGnutlsServ, CertKind::kRsa,
                                                       "OurClientWithGnutlsServ"},
                                           MatrixParam{PeerKind::kSClient, CertKind::kRsa, "OurServerWithSClient"},
                                           MatrixParam{PeerKind::kGnutlsCli, CertKind::kRsa,
                                                       "OurServerWithGnutlsCli"}),
                         ParamName);

}  // namespace

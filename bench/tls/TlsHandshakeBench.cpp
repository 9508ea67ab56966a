// Full and resumed handshakes between the TLS library's own client and
// server, and between OpenSSL's libssl client and server, each pair over a
// fresh non-blocking socketpair driven from one thread: TLS 1.2
// ECDHE-RSA-AES128-GCM-SHA256 and TLS 1.3 x25519 TLS_AES_128_GCM_SHA256,
// the same RSA-2048 chain, the client checking it and the name. Resumption
// uses session tickets on both sides (no server cache, one ticket per
// connection). Every connection ends with one byte from the server, which
// also brings the TLS 1.3 ticket. Prints the suites that ran and the ratios.
#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "TimeKeepingReporter.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_init.h"
#include "tls/qtl_record.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_session_state.h"
#include "utils/qtl_errors.h"

namespace {

// The values double as the benchmark's first argument and as the index into kVersionNames, so they
// must stay 0 and 1.
enum Version { kTls12 = 0, kTls13 = 1 };

// The chain both stacks serve: a root and a "localhost" leaf under it.
struct Pki {
  // The same credentials in two forms: PEM text for the library's configuration calls and OpenSSL
  // objects for libssl. The root's private key is not kept, as it is needed only for signing.
  std::string root_pem, leaf_pem, leaf_key_pem;
  X509* root = nullptr;
  X509* leaf = nullptr;
  EVP_PKEY* leaf_key = nullptr;
};

// Builds the extension from its text form, such as "DNS:localhost", and appends it. X509_add_ext
// stores a copy, so the local one is freed on every path; freeing null is harmless. It must run
// before the certificate is signed, because the signature covers the extensions.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  const bool ok = ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Returns a certificate with key, subject and validity but no issuer, extensions or signature,
// which MakePki adds. The caller owns it.
X509* NewCert(EVP_PKEY* key, const char* cn, long serial) {
  X509* cert = X509_new();
  if (cert == nullptr) return nullptr;
  // The field counts from zero, so 2 stands for X.509 version 3, the version that allows
  // extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starting a minute in the past keeps the certificate from being not yet valid when it is
  // checked; it expires 24 hours after it was made.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  return cert;
}

// Writes whichever of the two arguments is not null, the key without encryption.
std::string Pem(X509* cert, EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (cert != nullptr) PEM_write_bio_X509(bio, cert);
  if (key != nullptr) PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The data pointer refers to memory inside the BIO, so the text has to be copied before
  // BIO_free.
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

bool MakePki(Pki* pki) {
  EVP_PKEY* root_key = EVP_RSA_gen(2048);
  pki->leaf_key = EVP_RSA_gen(2048);
  if (root_key == nullptr || pki->leaf_key == nullptr) return false;
  pki->root = NewCert(root_key, "Bench Root", 1);
  pki->leaf = NewCert(pki->leaf_key, "localhost", 2);
  // The chain of && keeps the order and stops at the first failure. Each certificate gets its
  // issuer and extensions before X509_sign, since a later change would invalidate the signature.
  // The root names itself as issuer, and the leaf names the root and is signed with the root's
  // key. X509_sign returns the signature's length, 256 bytes for RSA-2048, hence the test for > 0.
  bool ok = pki->root != nullptr && pki->leaf != nullptr &&
            X509_set_issuer_name(pki->root, X509_get_subject_name(pki->root)) == 1 &&
            AddExtension(pki->root, pki->root, NID_basic_constraints, "critical,CA:TRUE") &&
            AddExtension(pki->root, pki->root, NID_key_usage, "critical,keyCertSign,cRLSign") &&
            X509_sign(pki->root, root_key, EVP_sha256()) > 0 &&
            X509_set_issuer_name(pki->leaf, X509_get_subject_name(pki->root)) == 1 &&
            AddExtension(pki->leaf, pki->root, NID_basic_constraints, "critical,CA:FALSE") &&
            AddExtension(pki->leaf, pki->root, NID_subject_alt_name, "DNS:localhost") &&
            X509_sign(pki->leaf, root_key, EVP_sha256()) > 0;
  EVP_PKEY_free(root_key);
  if (!ok) return false;
  pki->root_pem = Pem(pki->root, nullptr);
  pki->leaf_pem = Pem(pki->leaf, nullptr);
  pki->leaf_key_pem = Pem(nullptr, pki->leaf_key);
  return true;
}

// Generates the keys and certificates on the first call only, so both stacks serve the same chain.
// After a failure the message appears on each call and the returned Pki is incomplete, which the
// Init methods then run into.
Pki& SharedPki() {
  static Pki pki;
  static const bool made = MakePki(&pki);
  if (!made) std::fprintf(stderr, "could not make the benchmark certificates\n");
  return pki;
}

// Both ends must be non-blocking because one thread plays both sides: a blocking read in the
// client would wait for a server that never gets to run. The existing flags are read first so that
// only O_NONBLOCK is added.
bool NonBlockingPair(int fds[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK) != 0) return false;
  }
  return true;
}

// What one handshake negotiated, printed once per benchmark.
struct Outcome {
  std::string cipher, group;
  bool resumed = false;
};

// The library's side: one client and one server configuration per version.
class QtlPair {
 public:
  // The policy string is what selects the TLS version; Setup applies it to both ends of every
  // connection.
  explicit QtlPair(Version v) : policy_(v == kTls13 ? "default_tls13" : "default") {}
  ~QtlPair() {
    qtl_config_free(client_config_);
    qtl_config_free(server_config_);
  }
  bool Init() {
    const Pki& pki = SharedPki();
    client_config_ = qtl_config_new();
    server_config_ = qtl_config_new();
    if (client_config_ == nullptr || server_config_ == nullptr) return false;
    uint8_t ticket_key[32];
    // A fixed pattern: 1, 8, 15 and so on up to 218, so each value fits in a byte and every pair
    // uses the same key.
    for (size_t i = 0; i < sizeof(ticket_key); ++i) ticket_key[i] = static_cast<uint8_t>(i * 7 + 1);
    return qtl_config_add_pem_to_trust_store(client_config_, pki.root_pem.c_str()) == 0 &&
           qtl_config_add_cert_chain_and_key(server_config_, pki.leaf_pem.c_str(), pki.leaf_key_pem.c_str()) == 0 &&
           qtl_config_set_session_tickets_onoff(client_config_, 1) == 0 &&
           qtl_config_set_session_tickets_onoff(server_config_, 1) == 0 &&
           qtl_config_add_ticket_crypto_key(server_config_, reinterpret_cast<const uint8_t*>("bench"), 5, ticket_key,
                                            sizeof(ticket_key), static_cast<uint64_t>(std::time(nullptr))) == 0;
  }
  // One connection; with `resume`, offering the session the previous one
  // left. False on any failure.
  bool Connect(bool resume, Outcome* outcome) {
    int fds[2];
    if (!NonBlockingPair(fds)) return false;
    qtl_connection* c = qtl_connection_new(QTL_CLIENT);
    qtl_connection* s = qtl_connection_new(QTL_SERVER);
    // Each step runs only if the ones before it succeeded, and all paths reach the clean-up below.
    // The server name is set on the client, and matches the leaf's alternative name.
    bool ok = c != nullptr && s != nullptr && Setup(c, client_config_, fds[0]) && Setup(s, server_config_, fds[1]) &&
              qtl_set_server_name(c, "localhost") == 0;
    // Resuming needs a session saved by an earlier successful Connect; with none saved, this fails
    // instead of quietly doing a full handshake.
    if (ok && resume) ok = !session_.empty() && qtl_connection_set_session(c, session_.data(), session_.size()) == 0;
    // The byte has to be read before the session is taken, because a TLS 1.3 ticket arrives only
    // after the handshake. Each success then replaces the saved session, so the next connection
    // offers the newest one.
    ok = ok && Handshake(c, s) && OneByte(c, s);
    if (ok) {
      const int length = qtl_connection_get_session_length(c);
      // A zero or negative length is clamped to 0, as a negative one cast to size_t would ask for
      // an enormous buffer. The next line then reports the failure.
      session_.resize(static_cast<size_t>(length > 0 ? length : 0));
      ok = length > 0 && qtl_connection_get_session(c, session_.data(), session_.size()) == length;
    }
    // A server may turn a ticket down and carry on with a full handshake. Counting that as a
    // failure keeps full handshakes out of the resumed timings.
    if (ok && resume) ok = qtl_connection_is_session_resumed(c) == 1;
    if (ok && outcome != nullptr) {
      // The names are copied into strings here, before the connection they were asked of is freed.
      outcome->cipher = qtl_connection_get_cipher(c);
      outcome->group = qtl_connection_get_curve(c);
      outcome->resumed = qtl_connection_is_session_resumed(c) == 1;
    }
    qtl_connection_free(c);
    qtl_connection_free(s);
    close(fds[0]);
    close(fds[1]);
    return ok;
  }

 private:
  bool Setup(qtl_connection* conn, qtl_config* config, int fd) {
    return qtl_connection_set_config(conn, config) == 0 && qtl_connection_set_cipher_preferences(conn, policy_) == 0 &&
           qtl_connection_set_fd(conn, fd) == 0;
  }
  // Lets client and server take turns, each going as far as it can before it needs the other. By
  // the protocol, a full TLS 1.3 handshake takes two rounds: the client's hello and the server's
  // flight, then the two finishes. The limit of 64 turns a stalled handshake into a failure
  // instead of an endless loop.
  static bool Handshake(qtl_connection* c, qtl_connection* s) {
    bool client_done = false, server_done = false;
    for (int round = 0; round < 64 && !(client_done && server_done); ++round) {
      for (qtl_connection* conn : {c, s}) {
        bool& done = conn == c ? client_done : server_done;
        // An end that has finished is not negotiated again while the other catches up.
        if (done) continue;
        int blocked = 0;
        if (qtl_negotiate(conn, &blocked) == 0) {
          // Being blocked is the normal case and means that it is the other end's turn; any other
          // error ends the attempt.
          done = true;
        } else if (qtl_errno != QTL_ERR_IO_BLOCKED) {
          return false;
        }
      }
    }
    return client_done && server_done;
  }
  static bool OneByte(qtl_connection* c, qtl_connection* s) {
    int blocked = 0;
    const char byte = 'x';
    if (qtl_send(s, &byte, 1, &blocked) != 1) return false;
    char got = 0;
    // A read may consume only the ticket and then report that it is blocked, so it is tried again.
    // A result of 0 or any other error is a failure.
    for (int i = 0; i < 64; ++i) {
      const ssize_t n = qtl_recv(c, &got, 1, &blocked);
      if (n == 1) return got == byte;
      if (n == 0 || qtl_errno != QTL_ERR_IO_BLOCKED) return false;
    }
    return false;
  }

  const char* policy_;
  qtl_config* client_config_ = nullptr;
  qtl_config* server_config_ = nullptr;
  // The serialized session of the latest connection, empty until one has succeeded.
  std::vector<uint8_t> session_;
};

// OpenSSL's side with the same suite, group, chain and checks.
class OpenSslPair {
 public:
  explicit OpenSslPair(Version v) : version_(v) {}
  ~OpenSslPair() {
    SSL_SESSION_free(session_);
    SSL_CTX_free(cctx_);
    SSL_CTX_free(sctx_);
  }
  // The group argument matters only for TLS 1.2; for TLS 1.3 the group is always X25519.
  bool Init(const std::string& tls12_group) {
    const Pki& pki = SharedPki();
    sctx_ = SSL_CTX_new(TLS_server_method());
    cctx_ = SSL_CTX_new(TLS_client_method());
    if (sctx_ == nullptr || cctx_ == nullptr || pki.leaf == nullptr) return false;
    const int proto = version_ == kTls13 ? TLS1_3_VERSION : TLS1_2_VERSION;
    const std::string group = version_ == kTls13 ? "X25519" : tls12_group;
    for (SSL_CTX* ctx : {sctx_, cctx_}) {
      // Setting the minimum and the maximum to the same version leaves nothing to negotiate, and a
      // single group does the same for the key exchange.
      if (SSL_CTX_set_min_proto_version(ctx, proto) != 1 || SSL_CTX_set_max_proto_version(ctx, proto) != 1 ||
          SSL_CTX_set1_groups_list(ctx, group.c_str()) != 1) {
        return false;
      }
      // OpenSSL configures TLS 1.3 suites separately from those of older versions, so each version
      // needs its own call.
      if (version_ == kTls13 ? SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256") != 1
                             : SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES128-GCM-SHA256") != 1) {
        return false;
      }
    }
    SSL_CTX_set_session_cache_mode(sctx_, SSL_SESS_CACHE_OFF);
    // OpenSSL sends two tickets per full TLS 1.3 handshake by default, which would add work to
    // each connection.
    SSL_CTX_set_num_tickets(sctx_, 1);
    // An OpenSSL client does not insist on a valid chain by default. This makes a failed check end
    // the handshake.
    SSL_CTX_set_verify(cctx_, SSL_VERIFY_PEER, nullptr);
    // The contexts take their own references to the certificates and the key, so freeing a context
    // leaves the shared Pki intact.
    return SSL_CTX_use_certificate(sctx_, pki.leaf) == 1 && SSL_CTX_use_PrivateKey(sctx_, pki.leaf_key) == 1 &&
           X509_STORE_add_cert(SSL_CTX_get_cert_store(cctx_), pki.root) == 1;
  }
  bool Connect(bool resume, Outcome* outcome) {
    int fds[2];
    if (!NonBlockingPair(fds)) return false;
    SSL* c = SSL_new(cctx_);
    SSL* s = SSL_new(sctx_);
    // Two separate settings: the first sends the name to the server, the second is the name the
    // client checks the leaf against.
    bool ok = c != nullptr && s != nullptr && SSL_set_fd(c, fds[0]) == 1 && SSL_set_fd(s, fds[1]) == 1 &&
              SSL_set_tlsext_host_name(c, "localhost") == 1 && SSL_set1_host(c, "localhost") == 1;
    if (ok && resume) ok = session_ != nullptr && SSL_set_session(c, session_) == 1;
    if (ok) {
      SSL_set_connect_state(c);
      SSL_set_accept_state(s);
      ok = Handshake(c, s) && OneByte(c, s);
    }
    if (ok && resume) ok = SSL_session_reused(c) == 1;
    if (ok) {
      // SSL_get1_session returns a reference of its own, so the session outlives the connection
      // freed below. The previous one is released first, which is fine even when it is null. As in
      // the other pair, this comes after OneByte so that the TLS 1.3 ticket is included.
      SSL_SESSION_free(session_);
      session_ = SSL_get1_session(c);
      ok = session_ != nullptr;
    }
    if (ok && outcome != nullptr) {
      outcome->cipher = SSL_get_cipher_name(c);
      const int group = SSL_get_negotiated_group(c);
      // Only a positive value is a NID with a short name to look up, such as "X25519".
      outcome->group = group > 0 ? OBJ_nid2sn(group) : "none";
      outcome->resumed = SSL_session_reused(c) == 1;
    }
    // Both ends count as shut down (no close_notify, as on the library's
    // side), which keeps the session resumable.
    for (SSL* ssl : {c, s}) {
      // SSL_free accepts null but SSL_set_shutdown does not, so only the latter is guarded.
      if (ssl != nullptr) SSL_set_shutdown(ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
      SSL_free(ssl);
    }
    // SSL_set_fd leaves the descriptors with the caller, so SSL_free does not close them.
    close(fds[0]);
    close(fds[1]);
    return ok;
  }

 private:
  // The same turn-taking as in the other pair. A full TLS 1.2 handshake takes three rounds,
  // because the server finishes last in the second and the client reads that in the third.
  static bool Handshake(SSL* c, SSL* s) {
    bool client_done = false, server_done = false;
    for (int round = 0; round < 64 && !(client_done && server_done); ++round) {
      for (SSL* ssl : {c, s}) {
        bool& done = ssl == c ? client_done : server_done;
        if (done) continue;
        const int r = SSL_do_handshake(ssl);
        if (r == 1) {
          done = true;
        } else {
          // SSL_get_error looks at the thread's error queue as well as at r, so it must directly
          // follow the call on the same connection. Wanting to read or write only means waiting
          // for the other end.
          const int e = SSL_get_error(ssl, r);
          if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
        }
      }
    }
    return client_done && server_done;
  }
  static bool OneByte(SSL* c, SSL* s) {
    const char byte = 'x';
    if (SSL_write(s, &byte, 1) != 1) return false;
    char got = 0;
    for (int i = 0; i < 64; ++i) {
      const int n = SSL_read(c, &got, 1);
      if (n == 1) return got == byte;
      if (SSL_get_error(c, n) != SSL_ERROR_WANT_READ) return false;
    }
    return false;
  }

  Version version_;
  SSL_CTX* sctx_ = nullptr;
  SSL_CTX* cctx_ = nullptr;
  // An owned reference, null until the first successful Connect.
  SSL_SESSION* session_ = nullptr;
};

const char* const kVersionNames[] = {"TLS 1.2", "TLS 1.3"};

// The group the library's TLS 1.2 pair agrees on; OpenSSL's pair uses it too.
std::string& Tls12Group() {
  static std::string group = "P-256";
  return group;
}

// Works with either pair, as both offer the same Connect. The two connections before the loop are
// not timed: one leaves a session, the other runs the measured kind and fills the label, for
// example "OpenSSL TLS 1.3 TLS_AES_128_GCM_SHA256 X25519 full".
template <class Pair>
void RunHandshakes(benchmark::State& state, Pair& pair, const char* stack) {
  const Version v = static_cast<Version>(state.range(0));
  const bool resume = state.range(1) != 0;
  Outcome outcome;
  // A full handshake first, so that a resumed run has a session to offer.
  if (!pair.Connect(false, nullptr) || !pair.Connect(resume, &outcome)) {
    state.SkipWithError("handshake failed");
    return;
  }
  state.SetLabel(std::string(stack) + " " + kVersionNames[v] + " " + outcome.cipher + " " + outcome.group +
                 (outcome.resumed ? " resumed" : " full"));
  for (auto _ : state) {
    // One iteration covers the whole connection: socket pair, connection objects, handshake, the
    // byte, saving the session and clean-up. In a resumed run each iteration offers the session
    // the previous one saved.
    if (!pair.Connect(resume, nullptr)) {
      state.SkipWithError("handshake failed");
      return;
    }
  }
}

void BM_QtlHandshake(benchmark::State& state) {
  // The pair and its configuration are made outside the timed loop, so loading certificates and
  // keys does not count.
  QtlPair pair(static_cast<Version>(state.range(0)));
  if (!pair.Init()) {
    state.SkipWithError("qtl set-up failed");
    return;
  }
  RunHandshakes(state, pair, "qtl");
}

void BM_OpenSslHandshake(benchmark::State& state) {
  OpenSslPair pair(static_cast<Version>(state.range(0)));
  if (!pair.Init(Tls12Group())) {
    state.SkipWithError("OpenSSL set-up failed");
    return;
  }
  RunHandshakes(state, pair, "OpenSSL");
}

// Arguments: version (0 = TLS 1.2, 1 = TLS 1.3), resumed (0 or 1).
void Cases(benchmark::internal::Benchmark* b) {
  // These names become part of the benchmark's name, as in
  // "BM_QtlHandshake/tls13:0/resumed:1/real_time", which main uses to find the results.
  // UseRealTime adds the last part.
  b->ArgNames({"tls13", "resumed"});
  for (int v = 0; v < 2; ++v) {
    for (int r = 0; r < 2; ++r) b->Args({v, r});
  }
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_QtlHandshake)->Apply(Cases);
BENCHMARK(BM_OpenSslHandshake)->Apply(Cases);

int main(int argc, char** argv) {
  // Set before qtl_init so that it is already in the environment at start-up; the last argument
  // replaces an existing value.
  setenv("QTL_DONT_MLOCK", "1", 1);
  if (qtl_init() != 0) {
    std::fprintf(stderr, "qtl start-up failed: %s\n", qtl_strerror_name(qtl_errno));
    return 1;
  }
  {
    // OpenSSL's TLS 1.2 pair uses the group the library's pair agrees on.
    QtlPair probe(kTls12);
    Outcome outcome;
    // The probe makes one full TLS 1.2 connection and translates the group's name into OpenSSL's.
    // Any other group, or a failed probe, leaves P-256 in place. The enclosing block frees the
    // probe before the benchmarks start.
    if (probe.Init() && probe.Connect(false, &outcome)) {
      if (outcome.group == "secp384r1") Tls12Group() = "P-384";
      if (outcome.group == "x25519") Tls12Group() = "X25519";
    }
  }
  benchmark::Initialize(&argc, argv);
  plenth_bench::TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The two arrays run in parallel: entry i of the first is the name to look up, entry i of the
  // second the title to print for it.
  const char* const names[] = {"tls13:0/resumed:0", "tls13:0/resumed:1", "tls13:1/resumed:0", "tls13:1/resumed:1"};
  const char* const titles[] = {"TLS 1.2 full", "TLS 1.2 resumed", "TLS 1.3 full", "TLS 1.3 resumed"};
  for (int i = 0; i < 4; ++i) {
    const double ours = reporter.TimeOf(std::string("BM_QtlHandshake/") + names[i] + "/real_time");
    const double theirs = reporter.TimeOf(std::string("BM_OpenSslHandshake/") + names[i] + "/real_time");
    // A ratio needs both times, so a case left out by a filter is reported as not measured. With
    // 800 against 1000 microseconds it prints 0.80, so values below 1 mean the library was faster
    // than OpenSSL.
    if (ours > 0 && theirs > 0) {
      std::printf("%-16s handshake, qtl / OpenSSL time = %.2f\n", titles[i], ours / theirs);
    } else {
      std::printf("%-16s handshake: not measured\n", titles[i]);
    }
  }
  benchmark::Shutdown();
  return 0;
}

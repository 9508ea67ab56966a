// 64 MB through qtl_send and qtl_recv over a socketpair (AES-128-GCM at
// TLS 1.2, keys installed) against OpenSSL's SSL_write and SSL_read with the
// same suite after an in-process handshake, in one run that prints the ratio.
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "TimeKeepingReporter.h"
#include "crypto/qtl_record_algorithm.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_random.h"

namespace {

// Both benchmarks push the same amount one way, from a client on fds[0] to a server on fds[1],
// with a reader thread draining while the main thread writes. The qtl side skips the handshake:
// InstallKeys writes the negotiated state and keys straight into each connection. The OpenSSL side
// makes a certificate and does a real handshake before timing starts. An iteration ends when the
// reader has been joined, so its time covers decryption of the last byte as well.
const size_t kTotal = 64u << 20;
// kTotal is an exact multiple of this, 67108864 / 16384 = 4096 chunks.
const size_t kChunk = 16384;

// Puts a connection into the state a finished handshake would leave, and must be called on both
// ends. Returns -1 at the first failing step, otherwise the result of
// qtl_connection_prefer_throughput.
int InstallKeys(qtl_connection* conn) {
  const qtl_record_algorithm* alg = &qtl_record_alg_aes128_gcm;
  qtl_crypto_parameters* p = &conn->secure;
  conn->actual_protocol_version = QTL_TLS12;
  conn->server_protocol_version = QTL_TLS12;
  conn->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
  p->cipher_suite = &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
  // Both ends build the same key bytes, so that what one encrypts the other can decrypt.
  uint8_t key_bytes[16] = {7};
  qtl_blob key{key_bytes, 16, 0, 0};
  const bool client = conn->mode == QTL_CLIENT;
  // Both session keys are initialised before either is given key bytes.
  for (qtl_session_key* k : {&p->client_key, &p->server_key}) {
    if (alg->cipher->init(k) != 0) return -1;
  }
  // client_key protects what the client sends: the client encrypts with it and the server decrypts
  // with it. In this benchmark the bulk data goes that way.
  if ((client ? alg->cipher->set_encryption_key(&p->client_key, &key)
              : alg->cipher->set_decryption_key(&p->client_key, &key)) != 0) {
    return -1;
  }
  // server_key is the mirror image, decrypting on the client and encrypting on the server.
  if ((client ? alg->cipher->set_decryption_key(&p->server_key, &key)
              : alg->cipher->set_encryption_key(&p->server_key, &key)) != 0) {
    return -1;
  }
  // GCM authenticates the record itself, so the separate record MACs are set to none and need no
  // key.
  if (qtl_hmac_init(&p->client_record_mac, QTL_HMAC_NONE, nullptr, 0) != 0 ||
      qtl_hmac_init(&p->server_record_mac, QTL_HMAC_NONE, nullptr, 0) != 0) {
    return -1;
  }
  // Both directions point at the secure parameters filled in above, which live inside conn.
  conn->client = p;
  conn->server = p;
  return qtl_connection_prefer_throughput(conn);
}

void BM_QtlSendRecv(benchmark::State& state) {
  int fds[2];
  // Nothing else has been created yet, so a failure here can return without any clean-up.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  qtl_connection* c = qtl_connection_new(QTL_CLIENT);
  qtl_connection* s = qtl_connection_new(QTL_SERVER);
  // The null checks come first, so neither connection is used before it is known to exist.
  if (c == nullptr || s == nullptr || qtl_connection_set_fd(c, fds[0]) != 0 || qtl_connection_set_fd(s, fds[1]) != 0 ||
      InstallKeys(c) != 0 || InstallKeys(s) != 0) {
    state.SkipWithError("qtl set-up failed");
  } else {
    std::vector<uint8_t> out(kChunk, 0x5a), in(kChunk);
    for (auto _ : state) {
      bool ok = true;
      // The reader needs its own thread because the socket buffers cannot hold 64 MB, and a lone
      // writer would block for good. It uses ok and in by reference, so it must be joined before
      // the iteration ends.
      std::thread reader([&] {
        size_t got = 0;
        int blocked = 0;
        while (got < kTotal) {
          // A call may deliver less than a full chunk, so the loop adds up what really arrived.
          const ssize_t r = qtl_recv(s, in.data(), static_cast<ssize_t>(in.size()), &blocked);
          // Zero means the stream ended before kTotal bytes came, which counts as a failure just
          // like a negative result.
          if (r <= 0) {
            ok = false;
            return;
          }
          got += static_cast<size_t>(r);
        }
      });
      int blocked = 0;
      // The count grows by what qtl_send accepted, so short writes are fine. Each call starts at
      // the front of out again, which makes no difference as its bytes are all equal.
      for (size_t sent = 0; sent < kTotal && ok;) {
        const ssize_t w = qtl_send(c, out.data(), static_cast<ssize_t>(out.size()), &blocked);
        if (w <= 0) {
          ok = false;
          // Shutting the socket down wakes a reader blocked in qtl_recv; without it the join below
          // would never return.
          shutdown(fds[0], SHUT_RDWR);
          break;
        }
        sent += static_cast<size_t>(w);
      }
      reader.join();
      if (!ok) {
        state.SkipWithError("qtl transfer failed");
        break;
      }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTotal));
  }
  qtl_connection_free(c);
  qtl_connection_free(s);
  close(fds[0]);
  close(fds[1]);
}

// A self-signed RSA certificate for the OpenSSL server.
bool MakeCert(EVP_PKEY** key, X509** cert) {
  *key = EVP_RSA_gen(2048);
  *cert = X509_new();
  // The caller owns both objects and frees them whatever the result, so nothing is released here.
  if (*key == nullptr || *cert == nullptr) return false;
  ASN1_INTEGER_set(X509_get_serialNumber(*cert), 1);
  // The certificate is valid from now for 3600 seconds.
  X509_gmtime_adj(X509_getm_notBefore(*cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(*cert), 3600);
  X509_set_pubkey(*cert, *key);
  // This name belongs to the certificate and must not be freed.
  X509_NAME* name = X509_get_subject_name(*cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                             0);
  // Issuer equal to subject is what makes it self-signed. It is set before signing because the
  // signature covers it.
  X509_set_issuer_name(*cert, name);
  // X509_sign returns the signature's size, not 1, hence the comparison with zero.
  return X509_sign(*cert, *key, EVP_sha256()) > 0;
}

void BM_OpenSslWriteRead(benchmark::State& state) {
  int fds[2];
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  SSL_CTX* sctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX* cctx = SSL_CTX_new(TLS_client_method());
  SSL *server = nullptr, *client = nullptr;
  // The chain stops at the first failure, and the certificate goes in before the key so that
  // OpenSSL can check that they match.
  bool ready = socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0 && MakeCert(&key, &cert) && sctx && cctx &&
               SSL_CTX_use_certificate(sctx, cert) == 1 && SSL_CTX_use_PrivateKey(sctx, key) == 1;
  // Equal minimum and maximum versions and a single suite leave nothing to negotiate, so the
  // session matches what InstallKeys sets.
  for (SSL_CTX* ctx : {sctx, cctx}) {
    if (ready) {
      ready = SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_cipher_list(ctx, "ECDHE-RSA-AES128-GCM-SHA256") == 1;
    }
  }
  if (ready) {
    // The client keeps OpenSSL's default of not verifying the peer, so the self-signed certificate
    // does not stop the handshake.
    server = SSL_new(sctx);
    client = SSL_new(cctx);
    ready = server && client && SSL_set_fd(server, fds[1]) == 1 && SSL_set_fd(client, fds[0]) == 1;
  }
  if (ready) {
    // Accept and connect each wait for the other's messages, so on blocking sockets they need two
    // threads.
    std::thread accept([&] { SSL_accept(server); });
    ready = SSL_connect(client) == 1;
    accept.join();
  }
  if (!ready) {
    state.SkipWithError("OpenSSL set-up failed");
  } else {
    std::vector<uint8_t> out(kChunk, 0x5a), in(kChunk);
    for (auto _ : state) {
      bool ok = true;
      std::thread reader([&] {
        size_t got = 0;
        while (got < kTotal) {
          const int r = SSL_read(server, in.data(), static_cast<int>(in.size()));
          if (r <= 0) {
            ok = false;
            return;
          }
          got += static_cast<size_t>(r);
        }
      });
      // On a blocking socket in the default mode SSL_write returns success only after the whole
      // buffer is written, so a full kChunk can be added each time.
      for (size_t sent = 0; sent < kTotal && ok; sent += kChunk) {
        if (SSL_write(client, out.data(), static_cast<int>(out.size())) <= 0) {
          ok = false;
          // This releases a reader waiting in SSL_read; the loop then ends because ok is false.
          shutdown(fds[0], SHUT_RDWR);
        }
      }
      reader.join();
      if (!ok) {
        state.SkipWithError("OpenSSL transfer failed");
        break;
      }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTotal));
  }
  // The free calls accept null, which matters when set-up stopped early. SSL_set_fd does not pass
  // on ownership of the descriptors, so they are closed separately.
  SSL_free(client);
  SSL_free(server);
  SSL_CTX_free(cctx);
  SSL_CTX_free(sctx);
  X509_free(cert);
  EVP_PKEY_free(key);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

// Real time is used because the work is spread over two threads, and the main thread's CPU time
// would miss the reader's share. Both settings become part of the reported name.
BENCHMARK(BM_QtlSendRecv)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslWriteRead)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  // The chain stops at the first start-up call that fails, and the message is taken from qtl_errno
  // straight after.
  if (qtl_mem_init() != 0 || qtl_rand_init() != 0 || qtl_cipher_suites_init() != 0 ||
      qtl_security_policies_init() != 0 || qtl_config_defaults_init() != 0) {
    std::fprintf(stderr, "qtl start-up failed: %s\n", qtl_strerror(qtl_errno, nullptr));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  plenth_bench::TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The suffix comes from Iterations(3) and UseRealTime() above; changing either there means
  // changing these two names.
  const double a = reporter.TimeOf("BM_QtlSendRecv/iterations:3/real_time");
  const double b = reporter.TimeOf("BM_OpenSslWriteRead/iterations:3/real_time");
  if (a > 0 && b > 0) {
    std::printf("64 MB over a socketpair, AES-128-GCM: qtl / OpenSSL time = %.2f\n", a / b);
  } else {
    std::printf("64 MB over a socketpair: not measured\n");
  }
  benchmark::Shutdown();
  return 0;
}

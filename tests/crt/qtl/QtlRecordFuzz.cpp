// Fuzz targets of the record layer (clang, -DPLENTH_BUILD_FUZZ=ON):
//  - qtl_record_open_fuzz: arbitrary headers and fragments opened under a
//    record algorithm of each cipher kind with fixed keys; the first byte
//    chooses the algorithm, the second the version and the mode;
//  - qtl_alert_fuzz: alert fragments split into records at the input's
//    first byte, at each version and alert behaviour;
//  - qtl_post_handshake_fuzz: post-handshake messages of a finished TLS 1.2
//    or TLS 1.3 connection.
// Run: build/fuzz/tests/crt/qtl/<target> -max_total_time=60
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/qtl_record_algorithm.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_random.h"

namespace {

// Runs for each input but does its work once. The environment variable is set before qtl_mem_init
// so that it is there when memory is set up. A failed start aborts, since fuzzing a half-started
// library would tell nothing.
void Init() {
  static bool done = false;
  if (done) return;
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  if (qtl_mem_init() != 0 || qtl_rand_init() != 0 || qtl_cipher_suites_init() != 0 ||
      qtl_security_policies_init() != 0 || qtl_config_defaults_init() != 0)
    std::abort();
  done = true;
}

// Self-service blinding makes the library report its delay instead of sleeping through it; with
// built-in blinding a refused record could hold the fuzzer for ten seconds or more. The caller
// frees the connection.
qtl_connection* NewConn(qtl_mode mode) {
  qtl_connection* conn = qtl_connection_new(mode);
  if (conn == nullptr) std::abort();
  qtl_connection_set_blinding(conn, QTL_SELF_SERVICE_BLINDING);
  return conn;
}

#if !defined(QTL_ALERT_FUZZ)
// Fixed keys for both directions of alg at version.
void Install(qtl_connection* conn, qtl_cipher_suite* suite, uint8_t version) {
  const qtl_record_algorithm* alg = suite->record_alg;
  conn->actual_protocol_version = version;
  conn->server_protocol_version = version;
  conn->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
  conn->actual_protocol_version_established = 1;
  qtl_crypto_parameters* p = &conn->secure;
  p->cipher_suite = suite;
  // 64 bytes of MAC key serve as a common source; below, each use takes as many as its algorithm
  // needs.
  std::vector<uint8_t> key(alg->cipher->key_material_size, 0x11), mac(64, 0x22);
  qtl_blob kb{key.data(), static_cast<uint32_t>(key.size()), 0, 0};
  for (qtl_session_key* k : {&p->client_key, &p->server_key}) {
    alg->cipher->init(k);
    // True for the key this side writes with. On a client that is client_key, on a server
    // server_key, where false == false gives true; the other key is set for decryption.
    const bool ours = (k == &p->client_key) == (conn->mode == QTL_CLIENT);
    if (ours) {
      alg->cipher->set_encryption_key(k, &kb);
    } else {
      alg->cipher->set_decryption_key(k, &kb);
    }
    // A composite cipher holds the MAC key within its session key, so it is set there as well as
    // in the record MAC states below.
    if (alg->cipher->type == QTL_COMPOSITE) {
      alg->cipher->io.comp.set_mac_write_key(k, mac.data(), alg->cipher->io.comp.mac_key_size);
    }
  }
  uint8_t mac_size = 0;
  qtl_hmac_digest_size(alg->hmac_alg, &mac_size);
  qtl_hmac_init(&p->client_record_mac, alg->hmac_alg, mac.data(), mac_size);
  qtl_hmac_init(&p->server_record_mac, alg->hmac_alg, mac.data(), mac_size);
  // Both directions use the secure parameters, so the installed keys take effect at once.
  conn->client = p;
  conn->server = p;
}
#endif

#if defined(QTL_RECORD_OPEN_FUZZ)
struct Choice {
  // A copy of the library's suite, so its record_alg can be changed without touching the shared
  // one.
  qtl_cipher_suite suite;
  uint8_t version;
};

// Built at the first call and not changed in size later, which matters because Install stores a
// pointer to a suite inside this vector. Unavailable ciphers are left out, so the same first byte
// may choose another case on another machine.
std::vector<Choice>& Choices() {
  static std::vector<Choice> choices;
  if (!choices.empty()) return choices;
  const qtl_record_algorithm* algs[] = {&qtl_record_alg_null,          &qtl_record_alg_rc4_sha,
                                        &qtl_record_alg_aes128_sha,    &qtl_record_alg_aes128_sslv3_sha,
                                        &qtl_record_alg_aes128_gcm,    &qtl_record_alg_chacha20_poly1305,
                                        &qtl_record_alg_aes128_sha_composite, &qtl_tls13_record_alg_aes128_gcm};
  for (const qtl_record_algorithm* a : algs) {
    if (!a->cipher->is_available()) continue;
    // Each algorithm meets all four versions, also those it would not be negotiated with.
    for (uint8_t v : {QTL_SSLV3, QTL_TLS10, QTL_TLS12, QTL_TLS13}) {
      Choice c{qtl_rsa_with_aes_128_cbc_sha, v};
      c.suite.record_alg = a;
      choices.push_back(c);
    }
  }
  return choices;
}

void Run(const uint8_t* data, size_t size) {
  // Two choice bytes and the 5-byte header are the minimum; the fragment after them may be empty,
  // and its size need not agree with the length in the header.
  if (size < 2 + QTL_TLS_RECORD_HEADER_LENGTH) return;
  Choice& choice = Choices()[data[0] % Choices().size()];
  qtl_connection* conn = NewConn((data[1] & 1) ? QTL_CLIENT : QTL_SERVER);
  Install(conn, &choice.suite, choice.version);
  qtl_stuffer_write_bytes(&conn->header_in, data + 2, QTL_TLS_RECORD_HEADER_LENGTH);
  qtl_stuffer_resize_if_empty(&conn->in, QTL_TLS_RECORD_INPUT_SIZE);
  const size_t rest = size - 2 - QTL_TLS_RECORD_HEADER_LENGTH;
  qtl_stuffer_write_bytes(&conn->in, data + 2 + QTL_TLS_RECORD_HEADER_LENGTH, static_cast<uint32_t>(rest));
  // The inner content type of TLS 1.3 is inside the protected data, so it is read only after the
  // record has opened.
  if (qtl_record_parse(conn) == 0 && choice.version == QTL_TLS13) {
    uint8_t type = 0;
    qtl_tls13_parse_record_type(&conn->in, &type);
  }
  // A parse error is a normal result, but freeing must work whatever state the input left behind.
  if (qtl_connection_free(conn) != 0) std::abort();
}
#endif

#if defined(QTL_ALERT_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 2) return;
  static qtl_config* config = qtl_config_new();
  if (config == nullptr) std::abort();
  // The config is shared by all inputs, so its behaviour is set anew each time. Bit 0 of the first
  // byte chooses it, bit 1 the version.
  config->alert_behavior = (data[0] & 1) ? QTL_ALERT_IGNORE_WARNINGS : QTL_ALERT_FAIL_ON_WARNINGS;
  qtl_connection* conn = NewConn(QTL_CLIENT);
  qtl_connection_set_config(conn, config);
  conn->actual_protocol_version = (data[0] & 2) ? QTL_TLS13 : QTL_TLS12;
  // Pieces of 1 to 4 bytes: a second byte of 5 gives 1 + 5 % 4 = 2. An alert is two bytes long, so
  // pieces of 1 cut it in half.
  const size_t split = 1 + (data[1] % 4);
  for (size_t at = 2; at < size && !conn->closed; at += split) {
    // The last piece may be shorter: nine bytes in all with a split of 4 give pieces of 4 and 3.
    const size_t n = size - at < split ? size - at : split;
    qtl_stuffer_wipe(&conn->in);
    qtl_stuffer_write_bytes(&conn->in, data + at, static_cast<uint32_t>(n));
    if (qtl_process_alert_fragment(conn) != 0) break;
  }
  if (qtl_connection_free(conn) != 0) std::abort();
}
#endif

#if defined(QTL_POST_HANDSHAKE_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  qtl_connection* conn = NewConn((data[0] & 1) ? QTL_CLIENT : QTL_SERVER);
  // Bit 0 of the first byte picks the side and bit 1 the version; the suite must match it, as its
  // record algorithm decides the keys.
  const bool tls13 = (data[0] & 2) != 0;
  Install(conn, tls13 ? &qtl_tls13_aes_128_gcm_sha256 : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256,
          tls13 ? QTL_TLS13 : QTL_TLS12);
  qtl_stuffer_resize_if_empty(&conn->in, QTL_TLS_RECORD_INPUT_SIZE);
  qtl_stuffer_write_bytes(&conn->in, data + 1, static_cast<uint32_t>(size - 1));
  // The result is ignored, since arbitrary messages are mostly refused; a crash or a failing free
  // is what counts.
  qtl_post_handshake_recv(conn);
  if (qtl_connection_free(conn) != 0) std::abort();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  Run(data, size);
  return 0;
}

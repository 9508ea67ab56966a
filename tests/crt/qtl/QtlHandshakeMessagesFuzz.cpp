// Fuzz targets of the certificate, key-exchange and Finished messages (clang,
// -DPLENTH_BUILD_FUZZ=ON); the first byte chooses version, side or method:
//  - qtl_certificate_fuzz: a Certificate body, TLS 1.2 or 1.3, to the client
//    (server's chain) or the server (client's chain), chains unvalidated;
//  - qtl_certificate_status_fuzz: a CertificateStatus body to a client;
//  - qtl_certificate_request_fuzz: a CertificateRequest body, both forms;
//  - qtl_server_key_exchange_fuzz: a ServerKeyExchange body for the ECDHE,
//    DHE, KEM or hybrid method, through the handler and through each
//    method's reader and applier without the signature;
//  - qtl_client_key_exchange_fuzz: a ClientKeyExchange body to a server for
//    the RSA, DHE (ffdhe2048), ECDHE or hybrid (ECDHE and KEM) method;
//  - qtl_finished_fuzz: a ChangeCipherSpec or Finished body, TLS 1.2 and 1.3.
// Run: build/fuzz/tests/crt/qtl/<target> -max_total_time=60
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/qtl_dh.h"
#include "tls/qtl_certificate.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_extension_type.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_init.h"
#include "tls/qtl_security_policies.h"
#include "tls/qtl_signature_scheme.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

qtl_config* Config() {
  static qtl_config* config = nullptr;
  if (config != nullptr) return config;
  setenv("QTL_DONT_MLOCK", "1", 1);
  if (qtl_init() != 0) std::abort();
  config = qtl_config_new();
  if (config == nullptr || qtl_config_disable_x509_verification(config) != 0) std::abort();
  qtl_config_set_client_auth_type(config, QTL_CERT_AUTH_OPTIONAL);
#if defined(QTL_CLIENT_KEY_EXCHANGE_FUZZ)
  // The named ffdhe2048 group, as PEM parameters (no prime search).
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  EVP_PKEY* dh = nullptr;
  BIO* bio = BIO_new(BIO_s_mem());
  if (ctx == nullptr || bio == nullptr || EVP_PKEY_paramgen_init(ctx) != 1 ||
      EVP_PKEY_CTX_set_group_name(ctx, "ffdhe2048") != 1 || EVP_PKEY_paramgen(ctx, &dh) != 1 ||
      PEM_write_bio_Parameters(bio, dh) != 1)
    std::abort();
  BIO_write(bio, "", 1);
  char* pem = nullptr;
  BIO_get_mem_data(bio, &pem);
  if (qtl_config_add_dhparams(config, pem) != 0) std::abort();
  BIO_free(bio);
  EVP_PKEY_free(dh);
  EVP_PKEY_CTX_free(ctx);
#endif
  return config;
}

qtl_connection* New(qtl_mode mode, uint8_t version, qtl_cipher_suite* suite) {
  qtl_config* config = Config();
  qtl_connection* conn = qtl_connection_new(mode);
  if (conn == nullptr || qtl_connection_set_config(conn, config) != 0) std::abort();
  qtl_connection_set_cipher_preferences(conn, "PQ-TLS-1-0-2020-12");
  conn->actual_protocol_version = version;
  conn->client_hello_version = version;
  conn->secure.cipher_suite = suite;
  return conn;
}

void Feed(qtl_connection* conn, const uint8_t* data, size_t size) {
  qtl_stuffer_wipe(&conn->handshake.io);
  if (size > 0) qtl_stuffer_write_bytes(&conn->handshake.io, data, static_cast<uint32_t>(size));
}

void Free(qtl_connection* conn) {
  conn->handshake_params.our_chain_and_key = nullptr;
  if (qtl_connection_free(conn) != 0) std::abort();
}

// One RSA key for the whole run, as the server's chosen chain holds it.
[[maybe_unused]] qtl_cert_chain_and_key* RsaChain() {
  static qtl_cert_chain_and_key* chain = nullptr;
  if (chain != nullptr) return chain;
  Config();
  chain = qtl_cert_chain_and_key_new();
  EVP_PKEY* evp = EVP_RSA_gen(2048);
  if (chain == nullptr || chain->private_key == nullptr || evp == nullptr ||
      qtl_rsa_pkey_init(chain->private_key) != 0 || qtl_evp_pkey_to_rsa_private_key(chain->private_key, evp) != 0)
    std::abort();
  chain->private_key->pkey = evp;
  return chain;
}

#if defined(QTL_CERTIFICATE_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const bool tls13 = data[0] & 1;
  const qtl_mode mode = (data[0] & 2) ? QTL_SERVER : QTL_CLIENT;
  qtl_connection* conn = New(mode, tls13 ? QTL_TLS13 : QTL_TLS12,
                             tls13 ? &qtl_tls13_aes_128_gcm_sha256 : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  Feed(conn, data + 1, size - 1);
  if (mode == QTL_CLIENT) {
    qtl_server_cert_recv(conn);
  } else {
    qtl_client_cert_recv(conn);
  }
  Free(conn);
}
#elif defined(QTL_CERTIFICATE_STATUS_FUZZ)
void Run(const uint8_t* data, size_t size) {
  qtl_connection* conn = New(QTL_CLIENT, QTL_TLS12, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  conn->status_type = QTL_STATUS_REQUEST_OCSP;
  Feed(conn, data, size);
  qtl_server_status_recv(conn);
  Free(conn);
}
#elif defined(QTL_CERTIFICATE_REQUEST_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const uint8_t versions[] = {QTL_TLS11, QTL_TLS12, QTL_TLS13};
  const uint8_t version = versions[data[0] % 3];
  qtl_connection* conn = New(QTL_CLIENT, version, version == QTL_TLS13 ? &qtl_tls13_aes_128_gcm_sha256
                                                                       : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  Feed(conn, data + 1, size - 1);
  if (version == QTL_TLS13) {
    qtl_tls13_cert_req_recv(conn);
  } else {
    qtl_cert_req_recv(conn);
  }
  Free(conn);
}
#elif defined(QTL_SERVER_KEY_EXCHANGE_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  qtl_cipher_suite* suites[] = {&qtl_ecdhe_rsa_with_aes_128_gcm_sha256, &qtl_dhe_rsa_with_aes_128_gcm_sha256,
                                &qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384};
  qtl_cipher_suite* suite = suites[data[0] % 3];
  qtl_connection* conn = New(QTL_CLIENT, QTL_TLS12, suite);
  conn->handshake_params.conn_sig_scheme = &qtl_rsa_pkcs1_sha256;
  Feed(conn, data + 1, size - 1);
  qtl_server_key_recv(conn);
  // The readers and appliers on their own, as if the signature had held.
  const qtl_kex* kex = (data[0] & 4) && suite->key_exchange_alg->hybrid[1] != nullptr
                           ? suite->key_exchange_alg->hybrid[data[0] >> 3 & 1]
                           : suite->key_exchange_alg;
  Feed(conn, data + 1, size - 1);
  qtl_blob data_to_verify{};
  qtl_kex_raw_server_data raw{};
  if (!qtl_failed(qtl_kex_server_key_recv_read_data(kex, conn, &data_to_verify, &raw))) {
    qtl_result_ignore(qtl_kex_server_key_recv_parse_data(kex, conn, &raw));
  }
  Free(conn);
}
#elif defined(QTL_CLIENT_KEY_EXCHANGE_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  qtl_cipher_suite* suites[] = {&qtl_rsa_with_aes_128_gcm_sha256, &qtl_ecdhe_rsa_with_aes_128_gcm_sha256,
                                &qtl_ecdhe_kyber_rsa_with_aes_256_gcm_sha384, &qtl_dhe_rsa_with_aes_128_gcm_sha256};
  qtl_cipher_suite* suite = suites[data[0] % 4];
  qtl_connection* conn = New(QTL_SERVER, (data[0] & 4) ? QTL_SSLV3 : QTL_TLS12, suite);
  conn->handshake_params.our_chain_and_key = RsaChain();
  conn->kex_params.server_ecc_params.negotiated_curve = &qtl_ecc_curve_secp256r1;
  qtl_ecc_evp_generate_ephemeral_key(&conn->kex_params.server_ecc_params);
  if (suite == suites[3]) {
    // The server's half of the DH exchange, as its ServerKeyExchange left it.
    if (qtl_dh_params_copy(Config()->dh_params, &conn->kex_params.server_dh_params) != 0 ||
        qtl_dh_generate_ephemeral_key(&conn->kex_params.server_dh_params) != 0)
      std::abort();
  }
  if (suite == suites[2]) {
    conn->kex_params.kem_params.kem = &qtl_kyber_512_r3;
    qtl_result_ignore(qtl_kem_generate_keypair(&conn->kex_params.kem_params));
  }
  Feed(conn, data + 1, size - 1);
  // The handler reads the body at the state of the ClientKeyExchange.
  conn->handshake.handshake_type = NEGOTIATED | FULL_HANDSHAKE;
  conn->handshake.message_number = 4;
  qtl_client_key_recv(conn);
  Free(conn);
}
#elif defined(QTL_FINISHED_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const bool tls13 = data[0] & 1;
  qtl_connection* conn = New((data[0] & 2) ? QTL_SERVER : QTL_CLIENT, tls13 ? QTL_TLS13 : QTL_TLS12,
                             tls13 ? &qtl_tls13_aes_256_gcm_sha384 : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256);
  Feed(conn, data + 1, size - 1);
  switch ((data[0] >> 2) % 4) {
    case 0: conn->mode == QTL_CLIENT ? qtl_server_ccs_recv(conn) : qtl_client_ccs_recv(conn); break;
    case 1: qtl_basic_ccs_recv(conn); break;
    case 2: conn->mode == QTL_CLIENT ? qtl_server_finished_recv(conn) : qtl_client_finished_recv(conn); break;
    default:
      conn->mode == QTL_CLIENT ? qtl_tls13_server_finished_recv(conn) : qtl_tls13_client_finished_recv(conn);
      break;
  }
  Free(conn);
}
#endif

}  // namespace

// The library and the key are made before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Config();
#if defined(QTL_CLIENT_KEY_EXCHANGE_FUZZ)
  RsaChain();
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  return 0;
}

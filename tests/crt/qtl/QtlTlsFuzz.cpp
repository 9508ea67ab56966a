// Fuzz targets of the TLS configuration and validation code (clang,
// -DPLENTH_BUILD_FUZZ=ON; the handshake calls are the recording stand-ins):
//  - qtl_wire_chain_fuzz: the peer's certificate list, validated (first byte
//    even) or with validation off;
//  - qtl_pem_chain_fuzz: the PEM chain and private-key loaders;
//  - qtl_asn1_time_fuzz: ASN.1 GeneralizedTime texts;
//  - qtl_suite_choice_fuzz: the server's suite choice over arbitrary client
//    lists, TLS and SSLv2 entry forms, every version;
//  - qtl_handshake_io_fuzz: arbitrary records fed to a handshake in progress;
//    the first four bytes choose version, mode, handshake type and message
//    number, recording handlers take the messages, records go through the
//    record layer in the clear.
// Run: build/fuzz/tests/crt/qtl/<target> -max_total_time=60
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tls/qtl_certificate.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_extension_type.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_asn1_time.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

void Init() {
  static bool done = false;
  if (done) return;
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  if (qtl_mem_init() != 0 || qtl_rand_init() != 0 || qtl_cipher_suites_init() != 0 ||
      qtl_security_policies_init() != 0 || qtl_config_defaults_init() != 0 || qtl_extension_type_init() != 0)
    std::abort();
  done = true;
}

#if defined(QTL_WIRE_CHAIN_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 2) return;
  static qtl_config* config = qtl_config_new();
  if (config == nullptr) std::abort();
  qtl_connection* conn = qtl_connection_new(QTL_CLIENT);
  if (conn == nullptr) std::abort();
  qtl_set_server_name(conn, "localhost");
  if (data[0] & 1) config->x509_validation_disabled = 1;
  qtl_connection_set_config(conn, config);
  config->x509_validation_disabled = 0;
  conn->actual_protocol_version = (data[0] & 2) ? QTL_TLS13 : QTL_TLS12;
  std::vector<uint8_t> wire(data + 1, data + size);
  qtl_pkey key{};
  qtl_pkey_zero_init(&key);
  qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
  if (qtl_x509_validator_validate_cert_chain(&conn->x509_validator, conn, wire.data(),
                                             static_cast<uint32_t>(wire.size()), &type, &key) == 0)
    qtl_pkey_free(&key);
  qtl_x509_validator_validate_cert_stapled_ocsp_response(&conn->x509_validator, conn, wire.data(),
                                                         static_cast<uint32_t>(wire.size()));
  if (qtl_connection_free(conn) != 0) std::abort();
}
#elif defined(QTL_PEM_CHAIN_FUZZ)
void Run(const uint8_t* data, size_t size) {
  // The input splits at its first NUL into chain text and key text.
  std::vector<uint8_t> copy(data, data + size);
  size_t split = 0;
  while (split < size && copy[split] != 0) ++split;
  qtl_cert_chain_and_key* ck = qtl_cert_chain_and_key_new();
  if (ck == nullptr) std::abort();
  uint8_t* key = split < size ? copy.data() + split + 1 : copy.data() + split;
  const uint32_t key_len = split < size ? static_cast<uint32_t>(size - split - 1) : 0;
  if (qtl_cert_chain_and_key_load_pem_bytes(ck, copy.data(), static_cast<uint32_t>(split), key, key_len) == 0) {
    uint32_t n = 0;
    if (qtl_cert_chain_get_length(ck, &n) != 0 || n == 0) std::abort();
  }
  if (qtl_cert_chain_and_key_free(ck) != 0) std::abort();
}
#elif defined(QTL_ASN1_TIME_FUZZ)
void Run(const uint8_t* data, size_t size) {
  uint64_t out = 0;
  qtl_asn1_time_to_nano_since_epoch_ticks(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), &out);
}
#elif defined(QTL_SUITE_CHOICE_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 2) return;
  static const char* policies[] = {"default", "default_tls13", "test_all", "ZYL-CRT-SDK-TLSv1.2", "null"};
  qtl_connection* conn = qtl_connection_new(QTL_SERVER);
  if (conn == nullptr) std::abort();
  qtl_connection_set_cipher_preferences(conn, policies[data[0] % 5]);
  conn->actual_protocol_version = static_cast<uint8_t>(30 + (data[1] % 5));
  conn->client_protocol_version = static_cast<uint8_t>(30 + ((data[1] / 5) % 5));
  const bool sslv2 = (data[0] & 0x80) != 0;
  const uint8_t width = sslv2 ? 3 : 2;
  std::vector<uint8_t> list(data + 2, data + size);
  const uint32_t count = static_cast<uint32_t>(list.size() / width);
  const int rc = sslv2 ? qtl_set_cipher_as_sslv2_server(conn, list.data(), count)
                       : qtl_set_cipher_as_tls_server(conn, list.data(), count);
  if (rc == 0 && (conn->secure.cipher_suite == nullptr || !conn->secure.cipher_suite->available)) std::abort();
  if (qtl_connection_free(conn) != 0) std::abort();
}
#elif defined(QTL_HANDSHAKE_IO_FUZZ)
struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int Recv(void* ctx, uint8_t* buf, uint32_t len) {
  Input* in = static_cast<Input*>(ctx);
  const size_t left = in->size - in->pos;
  if (left == 0) {
    errno = EAGAIN;
    return -1;
  }
  const size_t n = len < left ? len : left;
  memcpy(buf, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

int Send(void*, const uint8_t*, uint32_t len) { return static_cast<int>(len); }

// Writers send a short body; readers take whatever arrived.
int Handler(qtl_connection* conn) {
  const qtl_handshake_state_row* state = qtl_handshake_current_state(conn);
  if (state->writer == (conn->mode == QTL_CLIENT ? 'C' : 'S')) {
    if (state->record_type == QTL_TLS_CHANGE_CIPHER_SPEC) return qtl_stuffer_write_uint8(&conn->handshake.io, 1);
    const uint8_t body[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return qtl_stuffer_write_bytes(&conn->handshake.io, body, sizeof(body));
  }
  return qtl_stuffer_skip_read(&conn->handshake.io, qtl_stuffer_data_available(&conn->handshake.io));
}

void Run(const uint8_t* data, size_t size) {
  static bool handlers = false;
  if (!handlers) {
    qtl_in_unit_test_set(true);
    for (int m = 0; m < QTL_MESSAGE_TYPE_COUNT; ++m) {
      for (int mode = 0; mode < 2; ++mode) {
        if (qtl_failed(qtl_handshake_set_test_handler(static_cast<qtl_message_type>(m), mode, Handler))) std::abort();
      }
    }
    handlers = true;
  }
  if (size < 4) return;
  qtl_connection* conn = qtl_connection_new((data[1] & 1) ? QTL_CLIENT : QTL_SERVER);
  if (conn == nullptr) std::abort();
  Input in{data + 4, size - 4, 0};
  qtl_connection_set_recv_cb(conn, Recv);
  qtl_connection_set_send_cb(conn, Send);
  qtl_connection_set_recv_ctx(conn, &in);
  // Failed reads close the connection without the library's sleep.
  qtl_connection_set_blinding(conn, QTL_SELF_SERVICE_BLINDING);
  conn->actual_protocol_version = (data[0] & 1) ? QTL_TLS13 : QTL_TLS12;
  conn->secure.cipher_suite =
      (data[0] & 1) ? &qtl_tls13_aes_128_gcm_sha256 : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
  qtl_conn_update_required_handshake_hashes(conn);
  conn->handshake.handshake_type = data[2];
  conn->handshake.message_number = data[3] % QTL_MAX_HANDSHAKE_MESSAGES;
  conn->max_outgoing_fragment_length = static_cast<uint16_t>(1 + (data[1] >> 1) * 64);
  // Stop once the input is used up or the handshake fails.
  for (int i = 0; i < 64; ++i) {
    int blocked = 0;
    if (qtl_negotiate(conn, &blocked) == 0) break;
    if (qtl_errno != QTL_ERR_IO_BLOCKED && qtl_errno != QTL_ERR_ASYNC_BLOCKED) break;
    if (in.pos == in.size && blocked == QTL_BLOCKED_ON_READ) break;
  }
  if (qtl_connection_free(conn) != 0) std::abort();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  Run(data, size);
  return 0;
}

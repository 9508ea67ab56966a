// Fuzz targets of the hellos (clang, -DPLENTH_BUILD_FUZZ=ON; records are the
// plaintext stand-in's):
//  - qtl_client_hello_fuzz: a ClientHello body to a server, TLS form or (first
//    byte odd) SSLv2 form, first byte also choosing the policy;
//  - qtl_server_hello_fuzz: a ServerHello or HelloRetryRequest body to a
//    client that sent its ClientHello (first byte: policy, retry already seen);
//  - qtl_encrypted_extensions_fuzz: an EncryptedExtensions body to a TLS 1.3
//    client that sent its ClientHello;
//  - qtl_extension_block_fuzz: an extension block parsed and processed as
//    each message's list by either side;
//  - qtl_extension_recv_fuzz: one extension body to one record's receive
//    operation (first byte: record, second: side and version).
// Run: build/fuzz/tests/crt/qtl/<target> -max_total_time=60
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_extension_list.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_hellos.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

const char* const kPolicies[] = {"default_tls13", "test_all", "20170210", "PQ-TLS-1-0-2021-05-24"};

qtl_config* Config() {
  static qtl_config* config = nullptr;
  if (config != nullptr) return config;
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  if (qtl_mem_init() != 0 || qtl_rand_init() != 0 || qtl_cipher_suites_init() != 0 ||
      qtl_security_policies_init() != 0 || qtl_config_defaults_init() != 0 || qtl_extension_type_init() != 0)
    std::abort();
  config = qtl_config_new();
  if (config == nullptr) std::abort();
  qtl_config_set_session_tickets_onoff(config, 1);
  return config;
}

qtl_connection* New(qtl_mode mode, uint8_t selector) {
  qtl_config* config = Config();
  qtl_connection* conn = qtl_connection_new(mode);
  if (conn == nullptr || qtl_connection_set_config(conn, config) != 0) std::abort();
  qtl_connection_set_cipher_preferences(conn, kPolicies[selector % 4]);
  return conn;
}

void Feed(qtl_connection* conn, const uint8_t* data, size_t size) {
  qtl_stuffer_wipe(&conn->handshake.io);
  if (size > 0) qtl_stuffer_write_bytes(&conn->handshake.io, data, static_cast<uint32_t>(size));
}

void Free(qtl_connection* conn) {
  if (qtl_connection_free(conn) != 0) std::abort();
}

// A client whose ClientHello went out, waiting for the ServerHello.
[[maybe_unused]] qtl_connection* SentClient(uint8_t selector) {
  qtl_connection* conn = New(QTL_CLIENT, selector);
  if (qtl_client_hello_send(conn) != 0) std::abort();
  qtl_stuffer_wipe(&conn->handshake.io);
  conn->handshake.message_number = 1;
  return conn;
}

#if defined(QTL_CLIENT_HELLO_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  qtl_connection* conn = New(QTL_SERVER, data[0] >> 1);
  if (data[0] & 1) {
    conn->client_hello_version = QTL_SSLV2;
    conn->client_protocol_version = QTL_TLS10 + (data[0] >> 3) % 3;
  }
  Feed(conn, data + 1, size - 1);
  qtl_establish_session(conn);
  // The accessors over whatever was kept.
  if (qtl_client_hello* ch = qtl_connection_get_client_hello(conn)) {
    uint8_t buf[64];
    uint32_t n = 0;
    qtl_client_hello_get_raw_message(ch, buf, sizeof(buf));
    qtl_client_hello_get_cipher_suites(ch, buf, sizeof(buf));
    qtl_client_hello_get_extensions(ch, buf, sizeof(buf));
    qtl_client_hello_get_extension_by_id(ch, 0, buf, sizeof(buf));
    qtl_client_hello_get_session_id(ch, buf, &n, sizeof(buf));
    qtl_get_server_name(conn);
  }
  Free(conn);
}
#elif defined(QTL_SERVER_HELLO_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  qtl_connection* conn = SentClient(data[0]);
  if (data[0] & 4) conn->handshake.handshake_type |= HELLO_RETRY_REQUEST;
  Feed(conn, data + 1, size - 1);
  qtl_server_hello_recv(conn);
  Free(conn);
}
#elif defined(QTL_ENCRYPTED_EXTENSIONS_FUZZ)
void Run(const uint8_t* data, size_t size) {
  qtl_connection* conn = SentClient(0);
  conn->actual_protocol_version = QTL_TLS13;
  Feed(conn, data, size);
  qtl_encrypted_extensions_recv(conn);
  Free(conn);
}
#elif defined(QTL_EXTENSION_BLOCK_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const bool server = data[0] & 1;
  qtl_connection* conn = server ? New(QTL_SERVER, data[0] >> 1) : SentClient(data[0] >> 1);
  if (data[0] & 8) conn->actual_protocol_version = QTL_TLS13;
  const qtl_extension_list_id list = static_cast<qtl_extension_list_id>((data[0] >> 4) % QTL_EXTENSION_LIST_IDS_COUNT);
  Feed(conn, data + 1, size - 1);
  if (server || list == QTL_EXTENSION_LIST_CLIENT_HELLO) {
    qtl_extension_list_recv(list, conn, &conn->handshake.io);
  } else {
    qtl_server_extensions_recv(conn, &conn->handshake.io);
  }
  Free(conn);
}
#elif defined(QTL_EXTENSION_RECV_FUZZ)
const qtl_extension_type* const kRecords[] = {
    &qtl_client_supported_versions_extension, &qtl_server_supported_versions_extension,
    &qtl_server_cookie_extension,             &qtl_client_server_name_extension,
    &qtl_server_server_name_extension,        &qtl_client_max_frag_len_extension,
    &qtl_server_max_fragment_length_extension, &qtl_client_signature_algorithms_extension,
    &qtl_server_signature_algorithms_extension, &qtl_client_alpn_extension,
    &qtl_server_alpn_extension,               &qtl_client_supported_groups_extension,
    &qtl_client_ec_point_format_extension,    &qtl_client_status_request_extension,
    &qtl_server_status_request_extension,     &qtl_client_sct_list_extension,
    &qtl_server_sct_list_extension,           &qtl_client_ems_extension,
    &qtl_server_ems_extension,                &qtl_client_renegotiation_info_extension,
    &qtl_server_renegotiation_info_extension, &qtl_client_key_share_extension,
    &qtl_server_key_share_extension,          &qtl_client_session_ticket_extension,
    &qtl_server_session_ticket_extension,
};

void Run(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const qtl_extension_type* record = kRecords[data[0] % (sizeof(kRecords) / sizeof(kRecords[0]))];
  const bool server = data[1] & 1;
  qtl_connection* conn = server ? New(QTL_SERVER, data[1] >> 2) : SentClient(data[1] >> 2);
  if (data[1] & 2) conn->actual_protocol_version = QTL_TLS13;
  // Every request counts as sent, so responses are read too.
  memset(conn->extension_requests_sent, 0xFF, sizeof(conn->extension_requests_sent));
  Feed(conn, data + 2, size - 2);
  qtl_extension_recv(record, conn, &conn->handshake.io);
  Free(conn);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  return 0;
}

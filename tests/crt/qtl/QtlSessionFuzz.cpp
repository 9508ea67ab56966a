// Fuzz targets of session resumption and QUIC framing (clang,
// -DPLENTH_BUILD_FUZZ=ON):
//  - qtl_client_session_blob_fuzz: a saved session blob restored on a client,
//    then saved again;
//  - qtl_server_ticket_fuzz: a ticket opened by a server under a fixed ticket
//    key (first byte: version and mode; mode 1 seals the rest under the key
//    first, so the state reader sees the bytes);
//  - qtl_offered_psk_list_fuzz: the identities of a pre_shared_key
//    extension walked and matched by a server holding a ticket key and an
//    external PSK;
//  - qtl_quic_message_fuzz: bare QUIC handshake messages read from the
//    receive callback until the bytes run out.
// Run: build/fuzz/tests/crt/qtl/<target> -max_total_time=60
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crypto/qtl_cipher.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_extension_type.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_psk.h"
#include "tls/qtl_quic.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_security_policies.h"
#include "tls/qtl_session_state.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

constexpr uint64_t kNow = 5000000000000000000ULL;
const uint8_t kKeyName[] = {'f', 'u', 'z', 'z'};

int WallClock(void*, uint64_t* now) {
  *now = kNow;
  return 0;
}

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
  qtl_config_set_wall_clock(config, WallClock, nullptr);
  if (qtl_config_set_session_tickets_onoff(config, 1) != 0) std::abort();
  uint8_t material[32];
  memset(material, 0x42, sizeof(material));
  if (qtl_config_add_ticket_crypto_key(config, kKeyName, sizeof(kKeyName), material, 32, kNow / 1000000000ULL - 60) !=
      0)
    std::abort();
  return config;
}

qtl_connection* New(qtl_mode mode, uint8_t version) {
  qtl_config* config = Config();
  qtl_connection* conn = qtl_connection_new(mode);
  if (conn == nullptr || qtl_connection_set_config(conn, config) != 0) {
    fprintf(stderr, "%s\n", qtl_debug_str);
    std::abort();
  }
  qtl_connection_set_cipher_preferences(conn, "default_tls13");
  conn->actual_protocol_version = version;
  conn->secure.cipher_suite = version >= QTL_TLS13 ? &qtl_tls13_aes_128_gcm_sha256
                                                   : &qtl_ecdhe_rsa_with_aes_128_gcm_sha256;
  return conn;
}

void Free(qtl_connection* conn) {
  if (qtl_connection_free(conn) != 0) std::abort();
}

#if defined(QTL_CLIENT_SESSION_BLOB_FUZZ)
void Run(const uint8_t* data, size_t size) {
  qtl_connection* conn = New(QTL_CLIENT, QTL_TLS12);
  if (qtl_connection_set_session(conn, data, size) == 0) {
    const int length = qtl_connection_get_session_length(conn);
    if (length > 0) {
      uint8_t* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
      if (out == nullptr) std::abort();
      qtl_connection_get_session(conn, out, static_cast<size_t>(length));
      free(out);
    }
  }
  Free(conn);
}
#elif defined(QTL_SERVER_TICKET_FUZZ)
// Seals the bytes as a ticket under the configuration's key: name, IV,
// AES-256-GCM of the bytes with the name and implicit AAD authenticated.
bool Seal(const uint8_t* state, size_t size, qtl_stuffer* out) {
  qtl_ticket_key* key = qtl_get_ticket_encrypt_decrypt_key(Config());
  if (key == nullptr) std::abort();
  uint8_t iv_bytes[12] = {7};
  uint8_t aad_bytes[QTL_TICKET_AAD_IMPLICIT_LEN + QTL_TICKET_KEY_NAME_LEN];
  memcpy(aad_bytes, key->implicit_aad, QTL_TICKET_AAD_IMPLICIT_LEN);
  memcpy(aad_bytes + QTL_TICKET_AAD_IMPLICIT_LEN, key->key_name, QTL_TICKET_KEY_NAME_LEN);
  qtl_blob iv{iv_bytes, sizeof(iv_bytes), 0, 0};
  qtl_blob aad{aad_bytes, sizeof(aad_bytes), 0, 0};
  qtl_blob aes{key->aes_key, QTL_AES256_GCM_KEY_LEN, 0, 0};
  if (qtl_stuffer_write_bytes(out, key->key_name, QTL_TICKET_KEY_NAME_LEN) != 0 ||
      qtl_stuffer_write_bytes(out, iv_bytes, sizeof(iv_bytes)) != 0) {
    return false;
  }
  const uint32_t start = out->write_cursor;
  if ((size > 0 && qtl_stuffer_write_bytes(out, state, static_cast<uint32_t>(size)) != 0) ||
      qtl_stuffer_skip_write(out, 16) != 0) {
    return false;
  }
  qtl_blob sealed{out->blob.data + start, out->write_cursor - start, 0, 0};
  qtl_session_key session{};
  bool ok = qtl_session_key_alloc(&session) == 0 && qtl_aes256_gcm.init(&session) == 0 &&
            qtl_aes256_gcm.set_encryption_key(&session, &aes) == 0 &&
            qtl_aes256_gcm.io.aead.encrypt(&session, &iv, &aad, &sealed, &sealed) == 0;
  if (session.evp_cipher_ctx != nullptr) qtl_aes256_gcm.destroy_key(&session);
  qtl_session_key_free(&session);
  return ok;
}

void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const uint8_t flags = data[0];
  qtl_connection* conn = New(QTL_SERVER, (flags & 1) ? QTL_TLS13 : QTL_TLS12);
  qtl_stuffer in{};
  if (qtl_stuffer_growable_alloc(&in, 128) != 0) std::abort();
  if (flags & 2) {
    // A ticket that opens: the state reader sees the bytes.
    if (!Seal(data + 1, size - 1, &in)) std::abort();
    qtl_decrypt_session_ticket(conn, &in);
  } else {
    if (size > 1) qtl_stuffer_write_bytes(&in, data + 1, static_cast<uint32_t>(size - 1));
    qtl_decrypt_session_ticket(conn, &in);
  }
  qtl_stuffer_free(&in);
  Free(conn);
}
#elif defined(QTL_OFFERED_PSK_LIST_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  qtl_connection* conn = New(QTL_SERVER, QTL_TLS13);
  if (data[0] & 1) {
    qtl_psk* psk = qtl_external_psk_new();
    if (psk == nullptr) std::abort();
    qtl_psk_set_identity(psk, reinterpret_cast<const uint8_t*>("id"), 2);
    qtl_psk_set_secret(psk, reinterpret_cast<const uint8_t*>("secret"), 6);
    qtl_connection_append_psk(conn, psk);
    qtl_psk_free(&psk);
  }
  qtl_offered_psk_list list{};
  list.conn = conn;
  qtl_blob wire{const_cast<uint8_t*>(data + 1), static_cast<uint32_t>(size - 1), 0, 0};
  if (qtl_stuffer_init(&list.wire_data, &wire) != 0 || qtl_stuffer_skip_write(&list.wire_data, wire.size) != 0) {
    std::abort();
  }
  qtl_offered_psk offered{};
  for (int i = 0; i < 64 && qtl_offered_psk_list_has_next(&list); ++i) {
    if (qtl_offered_psk_list_next(&list, &offered) != 0) break;
    if (qtl_offered_psk_list_choose_psk(&list, &offered) == 0) break;
  }
  qtl_offered_psk_list_reread(&list);
  Free(conn);
}
#elif defined(QTL_QUIC_MESSAGE_FUZZ)
struct Input {
  const uint8_t* data;
  size_t size, at;
};

// Hands out the bytes in pieces of up to 7, then reports a closed stream.
int Recv(void* ctx, uint8_t* buf, uint32_t len) {
  Input* in = static_cast<Input*>(ctx);
  size_t n = in->size - in->at;
  if (n > len) n = len;
  if (n > 7) n = 7;
  memcpy(buf, in->data + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

void Run(const uint8_t* data, size_t size) {
  qtl_connection* conn = New(QTL_SERVER, QTL_TLS13);
  qtl_connection_enable_quic(conn);
  Input input{data, size, 0};
  qtl_connection_set_recv_cb(conn, Recv);
  qtl_connection_set_recv_ctx(conn, &input);
  for (int i = 0; i < 64; ++i) {
    uint8_t type = 0;
    if (qtl_failed(qtl_quic_read_handshake_message(conn, &type))) break;
    qtl_stuffer_wipe(&conn->handshake.io);
    qtl_stuffer_wipe(&conn->in);
  }
  Free(conn);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  return 0;
}

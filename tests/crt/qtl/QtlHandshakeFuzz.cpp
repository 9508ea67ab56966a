// Fuzz target of the negotiate loop (clang, -DPLENTH_BUILD_FUZZ=ON):
// qtl_handshake_io_fuzz feeds arbitrary records to a handshake in progress.
// The first four bytes choose version, mode, handshake type and message
// number; the rest arrives as the peer's bytes. Message handlers are
// recording ones; records are the plaintext stand-in's.
// Run: build/fuzz/tests/crt/qtl/qtl_handshake_io_fuzz -max_total_time=60
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_extension_type.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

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

void Init() {
  static bool done = false;
  if (done) return;
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  if (qtl_mem_init() != 0 || qtl_rand_init() != 0 || qtl_cipher_suites_init() != 0 ||
      qtl_security_policies_init() != 0 || qtl_config_defaults_init() != 0 || qtl_extension_type_init() != 0)
    std::abort();
  qtl_in_unit_test_set(true);
  for (int m = 0; m < QTL_MESSAGE_TYPE_COUNT; ++m) {
    for (int mode = 0; mode < 2; ++mode) {
      if (qtl_failed(qtl_handshake_set_test_handler(static_cast<qtl_message_type>(m), mode, Handler))) std::abort();
    }
  }
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  if (size < 4) return 0;
  qtl_connection* conn = qtl_connection_new((data[1] & 1) ? QTL_CLIENT : QTL_SERVER);
  if (conn == nullptr) std::abort();
  Input in{data + 4, size - 4, 0};
  qtl_connection_set_recv_cb(conn, Recv);
  qtl_connection_set_send_cb(conn, Send);
  qtl_connection_set_recv_ctx(conn, &in);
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
  return 0;
}

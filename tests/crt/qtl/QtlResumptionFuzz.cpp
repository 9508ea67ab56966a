// Fuzz targets of the resumption messages and extensions (clang,
// -DPLENTH_BUILD_FUZZ=ON):
//  - qtl_tls12_nst_fuzz: a TLS 1.2 NewSessionTicket body to a client;
//  - qtl_tls13_nst_fuzz: a TLS 1.3 NewSessionTicket body to a client (first
//    byte: suite, session-ticket callback);
//  - qtl_resumption_extension_recv_fuzz: one body to the receive operation of
//    pre_shared_key (as the last extension of a ClientHello block), the
//    server's pre_shared_key, psk_key_exchange_modes, the three early_data
//    records, quic_transport_parameters or the PQ KEM list (first byte:
//    record, second: side, PSK kind, retry and QUIC switches).
// Run: build/fuzz/tests/crt/qtl/<target> -max_total_time=60
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_extension_list.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_new_session_ticket.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_security_policies.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_random.h"
#include "utils/qtl_safety.h"

namespace {

// Hands one fuzzer input to a resumption parser on a fresh connection and leaves a crash or an
// abort to report trouble; the receivers' own errors are ignored, since rejecting an input is a
// normal outcome. A macro set by the build picks which Run is compiled, and LLVMFuzzerTestOneInput
// calls it. Run takes a connection from New, which attaches the one config shared by the whole
// process, places the input in a buffer, calls the receiver and frees the connection. The clock
// returns a constant, so results do not depend on when an input is replayed.
int WallClock(void*, uint64_t* now) {
  *now = 5000000000000ULL;
  return 0;
}

// Fails for ticket data of two bytes or fewer, so an input can reach both the success and the
// failure path behind the callback.
[[maybe_unused]] int TicketCb(qtl_connection*, void*, qtl_session_ticket* ticket) { return ticket->ticket_data.size > 2 ? 0 : -1; }

// Built on the first call and kept for later inputs, which run in the same process. A field
// changed here by one input is therefore still changed for the next.
qtl_config* Config() {
  static qtl_config* config = nullptr;
  if (config != nullptr) return config;
  // Set ahead of qtl_mem_init, so that the variable is in place before the library starts up.
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  if (qtl_mem_init() != 0 || qtl_rand_init() != 0 || qtl_cipher_suites_init() != 0 ||
      qtl_security_policies_init() != 0 || qtl_config_defaults_init() != 0 || qtl_extension_type_init() != 0)
    std::abort();
  config = qtl_config_new();
  if (config == nullptr) std::abort();
  qtl_config_set_session_tickets_onoff(config, 1);
  qtl_config_set_wall_clock(config, WallClock, nullptr);
  return config;
}

// Set-up failures abort, so they cannot pass for a rejected input. Version and suite are written
// straight into the connection because no handshake runs to negotiate them.
qtl_connection* New(qtl_mode mode, uint8_t version) {
  qtl_config* config = Config();
  qtl_connection* conn = qtl_connection_new(mode);
  if (conn == nullptr || qtl_connection_set_config(conn, config) != 0) {
    fprintf(stderr, "%s\n", qtl_debug_str);
    std::abort();
  }
  qtl_connection_set_cipher_preferences(conn, "default_tls13");
  conn->actual_protocol_version = version;
  conn->secure.cipher_suite = &qtl_tls13_aes_128_gcm_sha256;
  return conn;
}

// Wiping first leaves exactly the input in the buffer; with size 0 the data pointer is not used.
void Feed(qtl_stuffer* to, const uint8_t* data, size_t size) {
  qtl_stuffer_wipe(to);
  if (size > 0) qtl_stuffer_write_bytes(to, data, static_cast<uint32_t>(size));
}

void Free(qtl_connection* conn) {
  if (qtl_connection_free(conn) != 0) std::abort();
}

// Fills the new array slot in place. The identity is stored without its terminating zero, so
// "alpha" takes 5 bytes.
[[maybe_unused]] void AddPsk(qtl_connection* conn, const char* identity, qtl_psk_type type) {
  void* e = nullptr;
  if (qtl_failed(qtl_array_pushback(&conn->psk_params.psk_list, &e))) std::abort();
  qtl_psk* psk = static_cast<qtl_psk*>(e);
  if (qtl_failed(qtl_psk_init(psk, type))) std::abort();
  const uint32_t len = static_cast<uint32_t>(strlen(identity));
  if (qtl_alloc(&psk->identity, len) != 0) std::abort();
  memcpy(psk->identity.data, identity, len);
  conn->psk_params.type = type;
}

#if defined(QTL_TLS12_NST_FUZZ)
void Run(const uint8_t* data, size_t size) {
  qtl_connection* conn = New(QTL_CLIENT, QTL_TLS12);
  // qtl_server_nst_recv gets no buffer argument, so the body goes into the handshake buffer,
  // without a message header.
  Feed(&conn->handshake.io, data, size);
  qtl_server_nst_recv(conn);
  Free(conn);
}
#elif defined(QTL_TLS13_NST_FUZZ)
void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  qtl_connection* conn = New(QTL_CLIENT, QTL_TLS13);
  if (data[0] & 1) conn->secure.cipher_suite = &qtl_tls13_aes_256_gcm_sha384;
  // Assigned on each run, also to null: the config is shared, and a callback left from an earlier
  // input would make the result depend on input order.
  Config()->session_ticket_cb = (data[0] & 2) ? TicketCb : nullptr;
  qtl_stuffer in{};
  if (qtl_stuffer_growable_alloc(&in, 64) != 0) std::abort();
  Feed(&in, data + 1, size - 1);
  qtl_tls13_server_nst_recv(conn, &in);
  qtl_stuffer_free(&in);
  Free(conn);
}
#elif defined(QTL_RESUMPTION_EXTENSION_RECV_FUZZ)
// Index 0 must stay the client PSK record, because Run sends that index to ClientPsk. Reordering
// or resizing the table changes what a saved input selects.
const qtl_extension_type* const kRecords[] = {
    &qtl_client_psk_extension,
    &qtl_server_psk_extension,
    &qtl_psk_key_exchange_modes_extension,
    &qtl_client_early_data_indication_extension,
    &qtl_server_early_data_indication_extension,
    &qtl_nst_early_data_indication_extension,
    &qtl_quic_transport_parameters_extension,
    &qtl_client_pq_kem_extension,
};

void MarkReceived(qtl_connection* conn, uint16_t iana) {
  const qtl_extension_type_id id = qtl_extension_iana_value_to_id(iana);
  // One bit per extension id: id 10 sets bit 2 of byte 1.
  conn->extension_requests_received[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
}

// The body is a whole ClientHello extension block in the handshake buffer.
void ClientPsk(qtl_connection* conn, const uint8_t* data, size_t size) {
  // Takes the place of the four-byte handshake header: type 1 is ClientHello, and the length is
  // left at zero.
  const uint8_t header[4] = {1, 0, 0, 0};
  qtl_stuffer* io = &conn->handshake.io;
  qtl_stuffer_wipe(io);
  qtl_stuffer_write_bytes(io, header, sizeof(header));
  if (size > 0) qtl_stuffer_write_bytes(io, data, static_cast<uint32_t>(size));
  // A shallow copy with its own read cursor over the same memory, so skipping the header does not
  // move the cursor of io. It must not be freed separately.
  qtl_stuffer in = *io;
  qtl_stuffer_skip_read(&in, sizeof(header));
  if (qtl_extension_list_parse(&in, &conn->client_hello.extensions) != 0) return;
  qtl_parsed_extensions_list copy = conn->client_hello.extensions;
  MarkReceived(conn, 51);
  if (qtl_extension_process(&qtl_psk_key_exchange_modes_extension, conn, &copy) != 0) return;
  qtl_extension_process(&qtl_client_psk_extension, conn, &copy);
}

void Run(const uint8_t* data, size_t size) {
  if (size < 2) return;
  // With eight records, a first byte of 10 selects index 2, psk_key_exchange_modes.
  const size_t index = data[0] % (sizeof(kRecords) / sizeof(kRecords[0]));
  // Flags of 37 (1 + 4 + 32) give a TLS 1.3 server with resumption PSKs and early data requested.
  const uint8_t flags = data[1];
  qtl_connection* conn = New((flags & 1) ? QTL_SERVER : QTL_CLIENT, (flags & 2) ? QTL_TLS12 : QTL_TLS13);
  const qtl_psk_type type = (flags & 4) ? QTL_PSK_TYPE_RESUMPTION : QTL_PSK_TYPE_EXTERNAL;
  AddPsk(conn, "alpha", type);
  AddPsk(conn, "beta", type);
  if (flags & 8) conn->handshake.handshake_type |= HELLO_RETRY_REQUEST;
  if (flags & 16) conn->quic_enabled = 1;
  if (flags & 32) conn->early_data_state = EARLY_DATA_REQUESTED;
  conn->handshake.message_number = (flags & 64) ? 2 : 0;
  // Every request counts as sent, so responses are read too.
  memset(conn->extension_requests_sent, 0xFF, sizeof(conn->extension_requests_sent));
  if (index == 0) {
    ClientPsk(conn, data + 2, size - 2);
  } else {
    if (flags & 128) MarkReceived(conn, 51);
    qtl_stuffer in{};
    if (qtl_stuffer_growable_alloc(&in, 64) != 0) std::abort();
    Feed(&in, data + 2, size - 2);
    qtl_extension_recv(kRecords[index], conn, &in);
    qtl_stuffer_free(&in);
  }
  Free(conn);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  return 0;
}

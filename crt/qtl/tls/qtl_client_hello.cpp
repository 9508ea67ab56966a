// ClientHello: the client's message, and on a server the parse of either
// form, the application's callback and the first decisions (version,
// extensions, key share, suite, signature scheme and chain).
#include <cstring>

#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_auth_selection.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_early_data.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_hellos.h"
#include "tls/qtl_record.h"
#include "tls/qtl_record_calls.h"
#include "tls/qtl_security_policies.h"
#include "tls/qtl_resumption_calls.h"
#include "tls/qtl_tls13.h"
#include "tls/qtl_tls13_handshake.h"
#include "utils/qtl_random.h"
#include "utils/qtl_result.h"

namespace {

constexpr uint8_t kEmptyRenegotiationScsv[2] = {0x00, 0xFF};
constexpr uint8_t kSecp256r1 = 23;

// Null means that no policy could be found. The send and receive paths fail on it, while
// CapAtTls12 takes it as a reason to stay at TLS 1.2.
const qtl_security_policy* Policy(qtl_connection* conn) {
  const qtl_security_policy* policy = nullptr;
  if (qtl_connection_get_security_policy(conn, &policy) != 0) return nullptr;
  return policy;
}

// Either flag is enough, so a configuration that the application's callback switches in can still
// turn QUIC on before the version is checked.
bool IsQuic(const qtl_connection* conn) {
  return conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled);
}

// Queues the alert before it fails, so that the peer can learn the reason. Both forms of the hello
// end here when the client's version is below the policy minimum, and the result is a failure on
// every path.
int FailUnsupportedVersion(qtl_connection* conn) {
  QTL_TRY(qtl_queue_reader_unsupported_protocol_version_alert(conn));
  QTL_BAIL(QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
}

uint8_t Min(uint8_t a, uint8_t b) { return a < b ? a : b; }

// True when negotiation has to stop at TLS 1.2. Sending and processing both ask this before any
// work that depends on the version, because the suite list, the session id and the extensions go
// by the lowered fields.
bool CapAtTls12(qtl_connection* conn) {
  const qtl_security_policy* policy = Policy(conn);
  return qtl_is_tls_12_self_downgrade_required(conn) || policy == nullptr ||
         !qtl_security_policy_supports_tls13(policy);
}

// The two-byte length is reserved first and filled in last, since the number of skipped suites is
// known only after the loop. Three suites and the signalling value give 3 * 2 + 2 = 8.
int WriteCipherSuites(qtl_connection* conn, const qtl_cipher_preferences* prefs, qtl_stuffer* out) {
  qtl_stuffer_reservation length{};
  QTL_TRY(qtl_stuffer_reserve_uint16(out, &length));
  for (uint8_t i = 0; i < prefs->count; i++) {
    const qtl_cipher_suite* suite = prefs->suites[i];
    if (suite == nullptr || !suite->available) continue;
    // Relies on qtl_client_hello_send having applied the cap already: a client held to TLS 1.2
    // then leaves out the suites that need TLS 1.3.
    if (suite->minimum_required_tls_version > conn->client_protocol_version) continue;
    QTL_TRY(qtl_stuffer_write_bytes(out, suite->iana_value, QTL_TLS_CIPHER_SUITE_LEN));
  }
  // Signals support for secure renegotiation and is no suite a server could pick. It is written
  // even when the loop skipped every suite.
  QTL_TRY(qtl_stuffer_write_bytes(out, kEmptyRenegotiationScsv, sizeof(kEmptyRenegotiationScsv)));
  return qtl_stuffer_write_vector_size(&length);
}

// The fallback before supported_groups: secp256r1 when we have it, else our
// first curve.
int SetCurveFallback(qtl_connection* conn) {
  const qtl_ecc_preferences* ecc = nullptr;
  if (qtl_connection_get_ecc_preferences(conn, &ecc) != 0 || ecc == nullptr) QTL_BAIL(QTL_ERR_NULL);
  // Entry 0 is read next as the default, so an empty list has to fail first.
  QTL_ENSURE(ecc->count > 0, QTL_ERR_SAFETY);
  const qtl_ecc_named_curve* chosen = ecc->ecc_curves[0];
  for (uint8_t i = 0; i < ecc->count; i++) {
    if (ecc->ecc_curves[i] != nullptr && ecc->ecc_curves[i]->iana_id == kSecp256r1) chosen = ecc->ecc_curves[i];
  }
  conn->kex_params.server_ecc_params.negotiated_curve = chosen;
  return 0;
}

// The TLS form, read from the raw copy; the client random is erased from it.
int ParseTlsClientHello(qtl_connection* conn) {
  qtl_client_hello* ch = &conn->client_hello;
  qtl_stuffer* in = &ch->raw_message;
  uint8_t version[2] = {0, 0};
  QTL_TRY(qtl_stuffer_read_bytes(in, version, sizeof(version)));
  qtl_blob random{};
  // The blob is a view of the connection's own field, so the read below fills client_random
  // directly while it wipes the same bytes in raw_message. The application's raw message accessor
  // therefore hands out a message without the random.
  QTL_TRY(qtl_blob_init(&random, conn->secure.client_random, QTL_TLS_RANDOM_DATA_LEN));
  QTL_TRY(qtl_stuffer_erase_and_read(in, &random));
  // Major and minor byte become one number: 3 and 3 give 33. The sum stays an int until it is
  // capped, because bytes such as 25 and 10 give 260, which a uint8_t would turn into 4.
  const int wire_version = version[0] * 10 + version[1];
  conn->client_hello_version = static_cast<uint8_t>(wire_version < QTL_TLS12 ? wire_version : QTL_TLS12);
  // A starting value only. The legacy field stops at TLS 1.2, so a higher version can come only
  // from the extensions, which are processed later.
  conn->client_protocol_version = conn->client_hello_version;

  uint8_t session_id_len = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &session_id_len));
  conn->session_id_len = session_id_len;
  // The first bound protects the copy into conn->session_id below, the second the read from the
  // message.
  QTL_ENSURE(session_id_len <= QTL_TLS_SESSION_ID_MAX_LEN && session_id_len <= qtl_stuffer_data_available(in),
             QTL_ERR_BAD_MESSAGE);
  uint8_t* session_id = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, session_id_len));
  QTL_ENSURE(session_id_len == 0 || session_id != nullptr, QTL_ERR_BAD_MESSAGE);
  // A view into raw_message, not a copy, as cipher_suites is below. Both last only as long as that
  // buffer does, which is why qtl_client_hello_free resets them without freeing them.
  QTL_TRY(qtl_blob_init(&ch->session_id, session_id_len ? session_id : nullptr, session_id_len));
  if (session_id_len > 0) memcpy(conn->session_id, session_id, session_id_len);

  uint16_t suites_len = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &suites_len));
  // A suite takes two bytes, so an odd length cannot be a list. qtl_process_client_hello divides
  // the size by the suite length and relies on this check.
  QTL_ENSURE(suites_len > 0 && suites_len % 2 == 0, QTL_ERR_BAD_MESSAGE);
  QTL_ENSURE(suites_len <= qtl_stuffer_data_available(in), QTL_ERR_NULL);
  uint8_t* suites = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, suites_len));
  QTL_ENSURE_REF(suites);
  QTL_TRY(qtl_blob_init(&ch->cipher_suites, suites, suites_len));

  uint8_t compression_len = 0;
  QTL_TRY(qtl_stuffer_read_uint8(in, &compression_len));
  QTL_TRY(qtl_stuffer_skip_read(in, compression_len));

  // Set before any extension is processed, so that a hello without supported_groups still has a
  // curve.
  QTL_TRY(SetCurveFallback(conn));
  return qtl_extension_list_parse(in, &ch->extensions);
}

// Calls the application at most once while callback_invoked stays set, so a handshake that comes
// back after blocking passes straight through. The flag is raised before the call because
// qtl_connection_get_client_hello and qtl_client_hello_cb_done both demand it, and the callback
// may use either.
int RunCallback(qtl_connection* conn) {
  qtl_client_hello* ch = &conn->client_hello;
  if (ch->callback_invoked) return 0;
  ch->callback_invoked = 1;
  qtl_config* config = conn->config;
  if (config->client_hello_cb == nullptr) return 0;
  const int rc = config->client_hello_cb(conn, config->client_hello_cb_ctx);
  // The callback may have switched the configuration or its mode.
  config = conn->config;
  const bool blocking = config->client_hello_cb_mode == QTL_CLIENT_HELLO_CB_BLOCKING;
  const bool nonblocking = config->client_hello_cb_mode == QTL_CLIENT_HELLO_CB_NONBLOCKING;
  // A negative result cancels the handshake in both modes.
  if (rc < 0 || (!blocking && !nonblocking)) {
    QTL_TRY(qtl_queue_reader_handshake_failure_alert(conn));
    QTL_BAIL(QTL_ERR_CANCELLED);
  }
  if (blocking) {
    // Only blocking mode gives a positive result a meaning: the callback made use of the server
    // name. Nonblocking mode ignores it.
    if (rc != 0) conn->server_name_used = 1;
    return 0;
  }
  // The callback may call qtl_client_hello_cb_done itself, in which case the handshake goes on at
  // once. Otherwise callback_blocked stops each further receive until that call is made.
  if (!ch->callback_done) {
    ch->callback_blocked = 1;
    QTL_BAIL(QTL_ERR_ASYNC_BLOCKED);
  }
  return 0;
}

// Copies min(max_length, size) bytes; the count copied.
int64_t CopyOut(const uint8_t* data, uint32_t size, uint8_t* out, uint32_t max_length) {
  // Truncation is no error: 300 bytes into a buffer of 128 copies 128 and returns 128. A caller
  // who needs everything asks for the length first.
  const uint32_t n = size < max_length ? size : max_length;
  // An empty session id has null data, which must not reach memcpy.
  if (n > 0) memcpy(out, data, n);
  return n;
}

// The parsed slot of a supported extension the client sent; null with the
// reason recorded otherwise.
const qtl_parsed_extension* ExtensionSlot(qtl_client_hello* ch, uint16_t extension_type) {
  qtl_extension_type_id id = 0;
  if (qtl_extension_supported_iana_value_to_id(extension_type, &id) != 0) return nullptr;
  // The table is indexed by the internal id, not by the wire number. Null data marks an extension
  // the client did not send, and the type stored in the slot must agree with the one asked for.
  const qtl_parsed_extension* slot = &ch->extensions.parsed_extensions[id];
  QTL_ENSURE_PTR(slot->extension.data != nullptr, QTL_ERR_NULL);
  QTL_ENSURE_PTR(slot->extension_type == extension_type, QTL_ERR_INVALID_PARSED_EXTENSIONS);
  return slot;
}

}  // namespace

// Where TLS 1.3 is not fully supported, a client is capped in every case, a server only with an
// RSA certificate configured or client authentication on. A failed lookup of the authentication
// type counts as none.
bool qtl_is_tls_12_self_downgrade_required(qtl_connection* conn) {
  if (conn == nullptr || qtl_is_tls13_fully_supported()) return false;
  if (conn->mode == QTL_CLIENT) return true;
  if (conn->config != nullptr && conn->config->rsa_cert_configured) return true;
  qtl_cert_auth_type auth = QTL_CERT_AUTH_NONE;
  return qtl_connection_get_client_auth_type(conn, &auth) == 0 && auth != QTL_CERT_AUTH_NONE;
}

int qtl_client_hello_send(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const qtl_security_policy* policy = Policy(conn);
  QTL_ENSURE_REF(policy);
  const qtl_cipher_preferences* prefs = policy->cipher_preferences;
  QTL_ENSURE_REF(prefs);
  if (CapAtTls12(conn)) {
    conn->client_protocol_version = Min(conn->client_protocol_version, QTL_TLS12);
    conn->actual_protocol_version = Min(conn->actual_protocol_version, QTL_TLS12);
  }
  qtl_stuffer* out = &conn->handshake.io;
  qtl_blob random{};
  QTL_TRY(qtl_blob_init(&random, conn->secure.client_random, QTL_TLS_RANDOM_DATA_LEN));
  QTL_TRY(qtl_get_public_random_data(&random));

  // In TLS 1.3 this field still says 1.2 and the real offer travels in an extension. The division
  // undoes the parser's arithmetic: 33 becomes the bytes 3 and 3.
  const uint8_t legacy = Min(conn->client_protocol_version, QTL_TLS12);
  conn->client_hello_version = legacy;
  const uint8_t version[2] = {static_cast<uint8_t>(legacy / 10), static_cast<uint8_t>(legacy % 10)};
  QTL_TRY(qtl_stuffer_write_bytes(out, version, sizeof(version)));
  QTL_TRY(qtl_stuffer_write_bytes(out, conn->secure.client_random, QTL_TLS_RANDOM_DATA_LEN));

  QTL_ENSURE_REF(conn->config);
  // An id that is already set is sent as it is; a random one is made only when there is none.
  if (conn->session_id_len == 0) {
    // A client that presents a TLS 1.2 ticket learns of the resumption from
    // the echo of its session id (RFC 5077 section 3.4), also when it
    // offers TLS 1.3.
    const bool tickets = conn->config->session_tickets_enabled &&
                         (conn->client_protocol_version <= QTL_TLS12 || conn->client_ticket.size > 0);
    const bool compat = conn->client_protocol_version >= QTL_TLS13 && qtl_is_middlebox_compat_enabled(conn);
    if (tickets || compat) {
      qtl_blob id{};
      QTL_TRY(qtl_blob_init(&id, conn->session_id, QTL_TLS_SESSION_ID_MAX_LEN));
      QTL_TRY(qtl_get_public_random_data(&id));
      conn->session_id_len = QTL_TLS_SESSION_ID_MAX_LEN;
    }
  }
  QTL_TRY(qtl_stuffer_write_uint8(out, conn->session_id_len));
  if (conn->session_id_len > 0) QTL_TRY(qtl_stuffer_write_bytes(out, conn->session_id, conn->session_id_len));

  QTL_TRY(WriteCipherSuites(conn, prefs, out));
  // One compression method: null.
  QTL_TRY(qtl_stuffer_write_uint8(out, 1));
  QTL_TRY(qtl_stuffer_write_uint8(out, 0));
  QTL_TRY(qtl_extension_list_send(QTL_EXTENSION_LIST_CLIENT_HELLO, conn, out));
  // PSK binders cover the hello that precedes them, so this step has to follow the complete
  // extension list.
  QTL_TRY(qtl_finish_psk_extension(conn));
  // Still unknown after the extensions were written means that none of them asked for early data.
  if (conn->early_data_state == EARLY_DATA_UNKNOWN) conn->early_data_state = EARLY_DATA_NOT_REQUESTED;
  return 0;
}

// May be entered again after a later step has stopped the handshake: client_hello_received keeps
// the hello from being received twice, while the early data decision and the handshake type are
// worked out again.
int qtl_establish_session(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  if (!conn->handshake.client_hello_received) {
    QTL_TRY(qtl_client_hello_recv(conn));
    conn->handshake.client_hello_received = 1;
  }
  QTL_TRY(qtl_early_data_accept_or_reject(conn));
  QTL_TRY(qtl_conn_set_handshake_type(conn));
  if (conn->client_hello_version != QTL_SSLV2) QTL_TRY(qtl_conn_update_required_handshake_hashes(conn));
  return 0;
}

// Gives the hello a buffer of its own, apart from the handshake buffer, so the views and the
// accessors can outlast the reuse of that buffer. Memory is allocated only on first use; an empty
// message is refused.
int qtl_collect_client_hello(qtl_connection* conn, qtl_stuffer* source) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(source);
  const uint32_t size = qtl_stuffer_data_available(source);
  QTL_ENSURE(size > 0, QTL_ERR_BAD_MESSAGE);
  qtl_stuffer* raw = &conn->client_hello.raw_message;
  QTL_TRY(qtl_stuffer_wipe(raw));
  if (raw->blob.data == nullptr && !raw->growable) QTL_TRY(qtl_stuffer_growable_alloc(raw, size));
  return qtl_stuffer_copy(source, raw, size);
}

// Collects and parses the hello, runs the callback, then processes the result. After a nonblocking
// callback has finished, the caller enters here again and the first two steps are skipped, since
// the raw copy has already been read.
int qtl_client_hello_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  qtl_client_hello* ch = &conn->client_hello;
  QTL_ENSURE(!ch->callback_blocked, QTL_ERR_ASYNC_BLOCKED);
  const bool resumed = conn->config->client_hello_cb_mode == QTL_CLIENT_HELLO_CB_NONBLOCKING && ch->callback_done;
  if (!resumed) {
    QTL_TRY(qtl_collect_client_hello(conn, &conn->handshake.io));
    if (conn->client_hello_version == QTL_SSLV2) {
      // This form picks its suite and certificates while it is parsed, so before the callback. The
      // TLS form does so afterwards and sees what the callback changed.
      QTL_TRY(qtl_sslv2_client_hello_recv(conn));
    } else {
      QTL_TRY(ParseTlsClientHello(conn));
    }
  }
  QTL_TRY(RunCallback(conn));
  ch->processed = 1;
  if (conn->client_hello_version != QTL_SSLV2) QTL_TRY(qtl_process_client_hello(conn));
  return 0;
}

// Turns the parsed hello into decisions, each resting on the one before: version cap, extensions,
// key share, final version, certificates for the server name, suite, then signature scheme and
// chain.
int qtl_process_client_hello(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const qtl_security_policy* policy = Policy(conn);
  QTL_ENSURE_REF(policy);
  if (CapAtTls12(conn)) {
    conn->server_protocol_version = Min(conn->server_protocol_version, QTL_TLS12);
    conn->actual_protocol_version = conn->server_protocol_version;
  }
  // The stored list stays unprocessed for the application's accessors.
  qtl_parsed_extensions_list copy = conn->client_hello.extensions;
  QTL_TRY(qtl_extension_list_process(QTL_EXTENSION_LIST_CLIENT_HELLO, conn, &copy));
  // Waits for the whole list, because the choice needs the client's groups as well as its shares,
  // and these may come in either order.
  if (conn->actual_protocol_version == QTL_TLS13) QTL_TRY(qtl_extensions_server_key_share_select(conn));
  // Unless TLS 1.3 was settled by now, the lower of the two sides' versions wins: client 32 and
  // server 33 give 32.
  if (conn->actual_protocol_version != QTL_TLS13) {
    conn->actual_protocol_version = Min(conn->client_protocol_version, conn->server_protocol_version);
  }
  if (conn->client_protocol_version < policy->minimum_protocol_version) return FailUnsupportedVersion(conn);
  QTL_ENSURE(!IsQuic(conn) || conn->actual_protocol_version >= QTL_TLS13, QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
  QTL_TRY(qtl_conn_find_name_matching_certs(conn));
  const qtl_blob& suites = conn->client_hello.cipher_suites;
  QTL_TRY(qtl_set_cipher_as_tls_server(conn, suites.data, suites.size / QTL_TLS_CIPHER_SUITE_LEN));
  // A chosen PSK authenticates the server, so neither a signature scheme nor a certificate chain
  // is needed.
  if (conn->psk_params.chosen_psk != nullptr) return 0;
  qtl_handshake_parameters& params = conn->handshake_params;
  QTL_TRY(qtl_choose_sig_scheme_from_peer_preference_list(conn, &params.client_sig_hash_algs, &params.conn_sig_scheme));
  return qtl_select_certs_for_server_auth(conn, &params.our_chain_and_key);
}

// Expects client_protocol_version to be set already and raw_message to start at the three lengths.
// The bodies follow in the same order: cipher specs, session id, challenge.
int qtl_sslv2_client_hello_recv(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const qtl_security_policy* policy = Policy(conn);
  QTL_ENSURE_REF(policy);
  if (conn->client_protocol_version < policy->minimum_protocol_version) return FailUnsupportedVersion(conn);
  conn->actual_protocol_version = Min(conn->client_protocol_version, conn->server_protocol_version);
  qtl_client_hello* ch = &conn->client_hello;
  qtl_stuffer* in = &ch->raw_message;
  uint16_t specs_len = 0;
  uint16_t session_id_len = 0;
  uint16_t challenge_len = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &specs_len));
  QTL_TRY(qtl_stuffer_read_uint16(in, &session_id_len));
  QTL_TRY(qtl_stuffer_read_uint16(in, &challenge_len));
  // These specs take three bytes each, so 9 bytes make 3 specs. The bound on the challenge below
  // keeps the later pointer inside client_random.
  QTL_ENSURE(specs_len > 0 && specs_len % QTL_SSLV2_CIPHER_SUITE_LEN == 0, QTL_ERR_BAD_MESSAGE);
  QTL_ENSURE(challenge_len <= QTL_TLS_RANDOM_DATA_LEN, QTL_ERR_BAD_MESSAGE);
  QTL_ENSURE(specs_len <= qtl_stuffer_data_available(in), QTL_ERR_NULL);
  uint8_t* specs = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, specs_len));
  QTL_ENSURE_REF(specs);
  QTL_TRY(qtl_blob_init(&ch->cipher_suites, specs, specs_len));

  QTL_TRY(qtl_conn_find_name_matching_certs(conn));
  QTL_TRY(qtl_set_cipher_as_sslv2_server(conn, specs, specs_len / QTL_SSLV2_CIPHER_SUITE_LEN));
  qtl_handshake_parameters& params = conn->handshake_params;
  QTL_TRY(qtl_choose_default_sig_scheme(conn, &params.conn_sig_scheme, QTL_SERVER));
  QTL_TRY(qtl_select_certs_for_server_auth(conn, &params.our_chain_and_key));

  QTL_ENSURE(session_id_len <= qtl_stuffer_data_available(in), QTL_ERR_BAD_MESSAGE);
  uint8_t* session_id = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, session_id_len));
  QTL_ENSURE(session_id_len == 0 || session_id != nullptr, QTL_ERR_BAD_MESSAGE);
  QTL_TRY(qtl_blob_init(&ch->session_id, session_id_len ? session_id : nullptr, session_id_len));
  // A longer id stays visible through the accessors but is not copied, as the connection has no
  // room for it.
  if (session_id_len > 0 && session_id_len <= QTL_TLS_SESSION_ID_MAX_LEN) {
    memcpy(conn->session_id, session_id, session_id_len);
    conn->session_id_len = static_cast<uint8_t>(session_id_len);
  }
  // The challenge fills the end of the client random.
  uint8_t* challenge = conn->secure.client_random + QTL_TLS_RANDOM_DATA_LEN - challenge_len;
  return qtl_stuffer_read_bytes(in, challenge, challenge_len);
}

// Clearing callback_done matters in nonblocking mode: left set, the next receive would skip
// parsing. callback_invoked is not touched here.
int qtl_client_hello_free(qtl_client_hello* client_hello) {
  QTL_ENSURE_REF(client_hello);
  QTL_TRY(qtl_stuffer_free(&client_hello->raw_message));
  client_hello->callback_blocked = 0;
  client_hello->callback_done = 0;
  client_hello->processed = 0;
  client_hello->cipher_suites = qtl_blob{};
  client_hello->session_id = qtl_blob{};
  client_hello->extensions = qtl_parsed_extensions_list{};
  return 0;
}

int qtl_client_hello_process_server_name(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return qtl_extension_process(&qtl_client_server_name_extension, conn, &conn->client_hello.extensions);
}

// Null until the callback step has been reached, so the application cannot get at a hello that is
// not parsed yet.
qtl_client_hello* qtl_connection_get_client_hello(qtl_connection* conn) {
  if (conn == nullptr || !conn->client_hello.callback_invoked) return nullptr;
  return &conn->client_hello;
}

int qtl_client_hello_cb_done(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->config);
  QTL_ENSURE(conn->config->client_hello_cb_mode == QTL_CLIENT_HELLO_CB_NONBLOCKING, QTL_ERR_INVALID_STATE);
  QTL_ENSURE(conn->client_hello.callback_invoked, QTL_ERR_ASYNC_NOT_PERFORMED);
  conn->client_hello.callback_blocked = 0;
  conn->client_hello.callback_done = 1;
  return 0;
}

int64_t qtl_client_hello_get_raw_message_length(qtl_client_hello* ch) {
  QTL_ENSURE_REF(ch);
  // The write cursor counts the whole message, however much of it the parser has read.
  return ch->raw_message.write_cursor;
}

int64_t qtl_client_hello_get_raw_message(qtl_client_hello* ch, uint8_t* out, uint32_t max_length) {
  QTL_ENSURE_REF(ch);
  QTL_ENSURE_REF(out);
  // Parsing has moved the read cursor forward; without the rewind only the unread rest would count
  // as available.
  QTL_TRY(qtl_stuffer_reread(&ch->raw_message));
  return CopyOut(ch->raw_message.blob.data, qtl_stuffer_data_available(&ch->raw_message), out, max_length);
}

int64_t qtl_client_hello_get_cipher_suites_length(qtl_client_hello* ch) {
  QTL_ENSURE_REF(ch);
  return ch->cipher_suites.size;
}

int64_t qtl_client_hello_get_cipher_suites(qtl_client_hello* ch, uint8_t* out, uint32_t max_length) {
  QTL_ENSURE_REF(ch);
  QTL_ENSURE_REF(out);
  QTL_ENSURE_REF(ch->cipher_suites.data);
  return CopyOut(ch->cipher_suites.data, ch->cipher_suites.size, out, max_length);
}

int64_t qtl_client_hello_get_extensions_length(qtl_client_hello* ch) {
  QTL_ENSURE_REF(ch);
  return ch->extensions.raw.size;
}

int64_t qtl_client_hello_get_extensions(qtl_client_hello* ch, uint8_t* out, uint32_t max_length) {
  QTL_ENSURE_REF(ch);
  QTL_ENSURE_REF(out);
  QTL_ENSURE_REF(ch->extensions.raw.data);
  return CopyOut(ch->extensions.raw.data, ch->extensions.raw.size, out, max_length);
}

int64_t qtl_client_hello_get_extension_length(qtl_client_hello* ch, uint16_t extension_type) {
  QTL_ENSURE_REF(ch);
  const qtl_parsed_extension* slot = ExtensionSlot(ch, extension_type);
  // Zero can also mean an extension that was sent with an empty body, so it does not prove
  // absence.
  return slot == nullptr ? 0 : slot->extension.size;
}

int64_t qtl_client_hello_get_extension_by_id(qtl_client_hello* ch, uint16_t extension_type, uint8_t* out,
                                             uint32_t max_length) {
  QTL_ENSURE_REF(ch);
  QTL_ENSURE_REF(out);
  const qtl_parsed_extension* slot = ExtensionSlot(ch, extension_type);
  if (slot == nullptr) return 0;
  return CopyOut(slot->extension.data, slot->extension.size, out, max_length);
}

int qtl_client_hello_get_session_id_length(qtl_client_hello* ch, uint32_t* out_length) {
  QTL_ENSURE_REF(ch);
  QTL_ENSURE_REF(out_length);
  *out_length = ch->session_id.size;
  return 0;
}

int qtl_client_hello_get_session_id(qtl_client_hello* ch, uint8_t* out, uint32_t* out_length, uint32_t max_length) {
  QTL_ENSURE_REF(ch);
  QTL_ENSURE_REF(out);
  QTL_ENSURE_REF(out_length);
  *out_length = static_cast<uint32_t>(CopyOut(ch->session_id.data, ch->session_id.size, out, max_length));
  return 0;
}

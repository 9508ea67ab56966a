/*
 * Builds, resets, configures, drives and destroys a TLS connection object, and answers questions
 * about its state. Creation allocates the long-lived parts and then runs the wipe, so new and
 * reused connections get their defaults from the same code. The wipe zeroes the whole struct but
 * carries the stuffers, session keys, MAC states, hash set and PRF space across, then binds the
 * same config again. Binding copies or derives per-connection settings from the config, and most
 * policy getters look for a connection override before falling back to the config. Record I/O goes
 * through one receive and one send callback, whose contexts the library owns only when they were
 * set from a descriptor.
 */
#include "tls/qtl_connection.h"

#include <openssl/x509.h>

#include <cerrno>
#include <cstring>

#include "tls/qtl_handshake_calls.h"
#include "tls/qtl_tls13.h"
#include "utils/qtl_socket.h"

namespace {

// Indexed by the negotiated fragment-length code, so code 2 gives 1024. Slot 0 only keeps the
// index aligned: qtl_connection_set_max_fragment_length skips the lookup when the code is 0.
const uint16_t kMflCodeToLength[] = {QTL_DEFAULT_FRAGMENT_LENGTH, 512, 1024, 2048, 4096};

// Lets the init, reset and free loops treat the four record-MAC states as indexes 0 to 3. The
// default branch catches 3 and any other value, so a loop that ran further would visit the last
// state again instead of failing.
qtl_hmac_state* MacStates(qtl_connection* conn, int i) {
  switch (i) {
    case 0: return &conn->initial.client_record_mac;
    case 1: return &conn->initial.server_record_mac;
    case 2: return &conn->secure.client_record_mac;
    default: return &conn->secure.server_record_mac;
  }
}

// The same indexing for the four session keys, but with the secure pair first, unlike MacStates.
// The wipe saves and restores keys through this function alone, so the order matters only in that
// both loops must share it.
qtl_session_key* SessionKeys(qtl_connection* conn, int i) {
  switch (i) {
    case 0: return &conn->secure.client_key;
    case 1: return &conn->secure.server_key;
    case 2: return &conn->initial.client_key;
    default: return &conn->initial.server_key;
  }
}

// Gives the four states a defined "no algorithm" setting with no key. ResetMacStates and
// qtl_connection_free test for exactly that setting before they call reset.
int InitMacStates(qtl_connection* conn) {
  for (int i = 0; i < 4; ++i) QTL_TRY(qtl_hmac_init(MacStates(conn, i), QTL_HMAC_NONE, nullptr, 0));
  return 0;
}

// States without an algorithm have nothing to reset.
int ResetMacStates(qtl_connection* conn) {
  for (int i = 0; i < 4; ++i) {
    qtl_hmac_state* s = MacStates(conn, i);
    if (s->alg != QTL_HMAC_NONE) QTL_TRY(qtl_hmac_reset(s));
  }
  return 0;
}

// Releases one direction's socket context, and only if the library created it; a context supplied
// by the application is left alone. The callback is cleared too, because qtl_socket_read or
// qtl_socket_write would otherwise run without its context. Calling it again does nothing, since
// the managed flag is already 0.
int FreeManagedIo(qtl_connection* conn, bool recv_side) {
  if (recv_side && conn->managed_recv_io) {
    QTL_TRY(QTL_FREE_OBJECT(&conn->recv_io_ctx, qtl_socket_read_io_context));
    conn->managed_recv_io = 0;
    conn->recv_cb = nullptr;
  }
  if (!recv_side && conn->managed_send_io) {
    QTL_TRY(QTL_FREE_OBJECT(&conn->send_io_ctx, qtl_socket_write_io_context));
    conn->managed_send_io = 0;
    conn->send_cb = nullptr;
  }
  return 0;
}

// Shared by the wipe and the free, so it must cope with a connection that was only partly built as
// well as one that finished a handshake.
int WipeKeys(qtl_connection* conn) {
  const qtl_cipher_suite* suite = conn->secure.cipher_suite;
  // A connection that failed early in qtl_connection_new still has a null cipher suite, and a
  // suite may have no record algorithm or no destroy hook. Each link is tested before the next is
  // followed.
  if (suite != nullptr && suite->record_alg != nullptr && suite->record_alg->cipher != nullptr &&
      suite->record_alg->cipher->destroy_key != nullptr) {
    QTL_TRY(suite->record_alg->cipher->destroy_key(&conn->secure.client_key));
    QTL_TRY(suite->record_alg->cipher->destroy_key(&conn->secure.server_key));
  }
  // Each public key is freed and then zero-initialised, so the struct is ready for the next
  // handshake and can go through this function again when the connection is finally freed.
  QTL_TRY(qtl_pkey_free(&conn->handshake_params.server_public_key));
  QTL_TRY(qtl_pkey_zero_init(&conn->handshake_params.server_public_key));
  QTL_TRY(qtl_pkey_free(&conn->handshake_params.client_public_key));
  QTL_TRY(qtl_pkey_zero_init(&conn->handshake_params.client_public_key));
  qtl_x509_validator_wipe(&conn->x509_validator);
  QTL_TRY(qtl_dh_params_free(&conn->kex_params.server_dh_params));
  QTL_TRY(qtl_connection_wipe_all_keyshares(conn));
  QTL_TRY(qtl_kem_free(&conn->kex_params.kem_params));
  QTL_TRY(qtl_free(&conn->handshake_params.client_cert_chain));
  QTL_TRY(qtl_free(&conn->ct_response));
  return 0;
}

// Wraps storage that lives elsewhere, here arrays inside the connection itself. Such stuffers own
// no heap memory, which is why qtl_connection_free does not free them.
int InitFixedStuffer(qtl_stuffer* s, uint8_t* data, uint32_t size) {
  qtl_blob b{};
  QTL_TRY(qtl_blob_init(&b, data, size));
  return qtl_stuffer_init(s, &b);
}

// Binds without the already-bound shortcut; used by the wipe, which has no
// configuration at that point.
int BindConfig(qtl_connection* conn, qtl_config* config) {
  // A client may have no default certificate or one; a config with two is refused. Servers are not
  // limited here.
  if (conn->mode == QTL_CLIENT) {
    QTL_ENSURE(qtl_config_get_num_default_certs(config) < 2, QTL_ERR_TOO_MANY_CERTIFICATES);
  }
  qtl_x509_validator_wipe(&conn->x509_validator);
  // The connection's own client-auth setting wins over the config's. During a wipe the override
  // flag has already been zeroed, so the config's value is used.
  const qtl_cert_auth_type auth =
      conn->client_cert_auth_type_overridden ? conn->client_cert_auth_type : config->client_cert_auth_type;
  // Peer certificates go unchecked in two cases: validation is disabled in the config, or this is
  // a server that does not ask for client certificates. A client whose auth type is
  // QTL_CERT_AUTH_NONE still gets a validating setup, because that setting concerns only the
  // client's certificate.
  if (config->x509_validation_disabled || (conn->mode == QTL_SERVER && auth == QTL_CERT_AUTH_NONE)) {
    QTL_TRY(qtl_x509_validator_init_no_x509_validation(&conn->x509_validator));
  } else {
    QTL_TRY(qtl_x509_validator_init(&conn->x509_validator, &config->trust_store, config->check_stapled_ocsp));
    // A callback set directly on the connection survives a change of config. Otherwise the
    // config's callback and context are taken together, and the built-in check is the fallback,
    // with the connection itself as its context.
    if (!conn->verify_host_cb_overridden) {
      if (config->verify_host_cb != nullptr) {
        conn->verify_host_cb = config->verify_host_cb;
        conn->verify_host_ctx = config->verify_host_ctx;
      } else {
        conn->verify_host_cb = qtl_default_verify_host;
        conn->verify_host_ctx = conn;
      }
    }
    if (config->max_cert_chain_depth_set) {
      QTL_TRY(qtl_x509_validator_set_max_chain_depth(&conn->x509_validator, config->max_cert_chain_depth));
    }
  }
  conn->tickets_to_send = config->initial_tickets_to_send;
  // The PSK type follows the config only while the list is empty and no mode was chosen on the
  // connection. Once PSKs have been added, changing the type would contradict the entries already
  // there.
  if (conn->psk_params.psk_list.len == 0 && !conn->psk_mode_overridden) {
    conn->psk_params.type = config->psk_mode == QTL_PSK_MODE_EXTERNAL ? QTL_PSK_TYPE_EXTERNAL : QTL_PSK_TYPE_RESUMPTION;
    conn->psk_mode_overridden = 0;
  }
  // A certificate loaded without its private key is usable only if the application supplies a
  // callback to carry out the key operations.
  QTL_ENSURE(!config->cert_without_private_key || config->async_pkey_cb != nullptr, QTL_ERR_NO_PRIVATE_KEY);
  // The pointer is stored last, after every check has passed, so a refused config never becomes
  // conn->config.
  conn->config = config;
  return 0;
}

// A zeroed socket context over the descriptor.
template <typename Ctx>
int NewIoContext(Ctx** out, int fd) {
  // The caller takes ownership of the context, and FreeManagedIo later releases it. Zeroing makes
  // every field other than the descriptor start from a known value before the snapshot calls run.
  qtl_blob mem{};
  QTL_TRY(qtl_alloc(&mem, sizeof(Ctx)));
  memset(mem.data, 0, mem.size);
  *out = reinterpret_cast<Ctx*>(mem.data);
  (*out)->fd = fd;
  return 0;
}

}  // namespace

// Returns null on failure, with qtl_errno describing the first step that failed. Each step runs
// only if all earlier ones succeeded, and one cleanup path at the end handles every failure.
qtl_connection* qtl_connection_new(qtl_mode mode) {
  qtl_blob mem{};
  QTL_TRY_PTR(qtl_alloc(&mem, sizeof(qtl_connection)));
  memset(mem.data, 0, mem.size);
  qtl_connection* conn = reinterpret_cast<qtl_connection*>(mem.data);
  // Binding needs the mode.
  conn->mode = mode;
  // A config must be bound before the wipe below, which refuses a connection without one. If no
  // default config can be fetched, the null is rejected here and creation fails.
  bool ok = qtl_connection_set_config(conn, qtl_fetch_default_config()) == 0;
  if (ok) {
    ok = InitFixedStuffer(&conn->alert_in, conn->alert_in_data, QTL_ALERT_LENGTH) == 0 &&
         InitFixedStuffer(&conn->reader_alert_out, conn->reader_alert_out_data, QTL_ALERT_LENGTH) == 0 &&
         InitFixedStuffer(&conn->writer_alert_out, conn->writer_alert_out_data, QTL_ALERT_LENGTH) == 0 &&
         InitFixedStuffer(&conn->client_ticket_to_decrypt, conn->ticket_ext_data, QTL_TLS12_TICKET_SIZE_IN_BYTES) == 0;
  }
  // These allocations happen once per connection. Later wipes save and restore the keys and MAC
  // states instead of allocating them again.
  for (int i = 0; ok && i < 4; ++i) ok = qtl_session_key_alloc(SessionKeys(conn, i)) == 0;
  if (ok) ok = !qtl_failed(qtl_prf_new(conn));
  if (ok) ok = !qtl_failed(qtl_handshake_hashes_new(&conn->handshake.hashes));
  for (int i = 0; ok && i < 4; ++i) ok = qtl_hmac_new(MacStates(conn, i)) == 0;
  if (ok) ok = InitMacStates(conn) == 0;
  if (ok) {
    // Growable stuffers start with size 0 and get memory on demand; the record header has a fixed
    // length, so it uses an array inside the connection.
    ok = InitFixedStuffer(&conn->header_in, conn->header_in_data, QTL_TLS_RECORD_HEADER_LENGTH) == 0 &&
         qtl_stuffer_growable_alloc(&conn->out, 0) == 0 && qtl_stuffer_growable_alloc(&conn->in, 0) == 0 &&
         qtl_stuffer_growable_alloc(&conn->handshake.io, 0) == 0 &&
         qtl_stuffer_growable_alloc(&conn->client_hello.raw_message, 0) == 0;
  }
  if (ok) ok = qtl_failed(qtl_psk_parameters_init(&conn->psk_params)) == false;
  // The wipe fills in the protocol versions, cipher suites, fragment length and other defaults. It
  // needs the hashes, PRF space, MAC states, stuffers and PSK parameters prepared above.
  if (ok) ok = qtl_connection_wipe(conn) == 0;
  // The timer and the cookie stuffer come after the wipe because neither is among the fields it
  // carries across its memset; set up earlier, they would be zeroed.
  if (ok) ok = qtl_timer_start(conn->config, &conn->write_timer) == 0;
  if (ok) ok = qtl_stuffer_growable_alloc(&conn->cookie_stuffer, 0) == 0;
  if (!ok) {
    // Freeing runs many calls that can set qtl_errno, so the original cause is saved and put back
    // for the caller.
    const int32_t err = qtl_errno;
    qtl_connection_free(conn);
    qtl_errno = err;
    return nullptr;
  }
  return conn;
}

int qtl_connection_set_config(qtl_connection* conn, qtl_config* config) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(config);
  // Binding the current config again is a no-op. This keeps values such as tickets_to_send from
  // being overwritten, but it also means that changes made to the config since it was bound are
  // not picked up here.
  if (conn->config == config) return 0;
  return BindConfig(conn, config);
}

// Frees the ECC and KEM-group shares of both sides. WipeKeys calls it on every wipe and on the
// final free, including when no key exchange took place.
int qtl_connection_wipe_all_keyshares(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(qtl_ecc_evp_params_free(&conn->kex_params.server_ecc_params));
  QTL_TRY(qtl_ecc_evp_params_free(&conn->kex_params.client_ecc_params));
  QTL_TRY(qtl_kem_group_free(&conn->kex_params.server_kem_group_params));
  QTL_TRY(qtl_kem_group_free(&conn->kex_params.client_kem_group_params));
  return 0;
}

// Copies the hash handles out of the four MAC states so that they outlive the memset in the wipe.
// The field pairing must match qtl_connection_restore_hmac_state exactly, or a state would come
// back with another state's handles.
int qtl_connection_save_hmac_state(qtl_connection_prf_handles* handles, qtl_connection* conn) {
  QTL_ENSURE_REF(handles);
  QTL_ENSURE_REF(conn);
  QTL_TRY(qtl_hmac_save_evp_hash_state(&handles->initial_client, &conn->initial.client_record_mac));
  QTL_TRY(qtl_hmac_save_evp_hash_state(&handles->initial_server, &conn->initial.server_record_mac));
  QTL_TRY(qtl_hmac_save_evp_hash_state(&handles->secure_client, &conn->secure.client_record_mac));
  return qtl_hmac_save_evp_hash_state(&handles->secure_server, &conn->secure.server_record_mac);
}

int qtl_connection_restore_hmac_state(qtl_connection_prf_handles* handles, qtl_connection* conn) {
  QTL_ENSURE_REF(handles);
  QTL_ENSURE_REF(conn);
  QTL_TRY(qtl_hmac_restore_evp_hash_state(&handles->initial_client, &conn->initial.client_record_mac));
  QTL_TRY(qtl_hmac_restore_evp_hash_state(&handles->initial_server, &conn->initial.server_record_mac));
  QTL_TRY(qtl_hmac_restore_evp_hash_state(&handles->secure_client, &conn->secure.client_record_mac));
  return qtl_hmac_restore_evp_hash_state(&handles->secure_server, &conn->secure.server_record_mac);
}

// Returns the connection to its initial state for reuse, keeping its mode and config but dropping
// per-connection overrides and callbacks. The order is: clean the contents, release what is not
// kept, save the kept structs, zero everything, put them back, then rebuild the defaults.
int qtl_connection_wipe(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const int32_t mode = conn->mode;
  qtl_config* config = conn->config;
  QTL_ENSURE_REF(config);

  // qtl_connection_free_handshake may have released the hashes and the PRF space, so they are
  // recreated when absent. That is what allows a connection to be wiped and reused after its
  // handshake memory was given up.
  if (conn->handshake.hashes == nullptr) QTL_TRY(qtl_handshake_hashes_new(&conn->handshake.hashes));
  QTL_TRY(qtl_handshake_hashes_wipe(conn->handshake.hashes));
  if (conn->prf_space == nullptr) QTL_TRY(qtl_prf_new(conn));
  QTL_TRY(qtl_prf_wipe(conn));

  // This must precede the memset, since it reaches key material and heap memory through pointers
  // held in the connection.
  QTL_TRY(WipeKeys(conn));
  QTL_TRY(ResetMacStates(conn));

  // The stuffers that survive the wipe. The entries point into the connection, which never moves,
  // so they stay valid across the memset. The size of saved and both copy loops use the literal 9,
  // so a change to this list must change those as well.
  qtl_stuffer* kept[] = {&conn->alert_in, &conn->reader_alert_out, &conn->writer_alert_out,
                         &conn->client_ticket_to_decrypt, &conn->handshake.io, &conn->client_hello.raw_message,
                         &conn->header_in, &conn->in, &conn->out};
  for (qtl_stuffer* s : kept) QTL_TRY(qtl_stuffer_wipe(s));
  QTL_TRY(qtl_psk_parameters_wipe(&conn->psk_params));

  // Socket options changed for corking are put back while the socket contexts still exist; the
  // FreeManagedIo calls below delete them.
  if (conn->managed_send_io && conn->corked_io) {
    // The read side is restored only when its context is the library's own
    // socket context: an application's receive context is no such record.
    if (conn->recv_cb != nullptr && conn->managed_recv_io) QTL_TRY(qtl_socket_read_restore(conn));
    if (conn->send_cb != nullptr) QTL_TRY(qtl_socket_write_restore(conn));
  }
  QTL_TRY(FreeManagedIo(conn, true));
  QTL_TRY(FreeManagedIo(conn, false));

  // These blobs are not carried over, so they must be freed now; the memset would otherwise erase
  // the only pointers to them.
  QTL_TRY(qtl_free(&conn->client_ticket));
  QTL_TRY(qtl_free(&conn->status_response));
  QTL_TRY(qtl_free(&conn->application_protocols_overridden));
  QTL_TRY(qtl_free(&conn->our_quic_transport_parameters));
  QTL_TRY(qtl_free(&conn->peer_quic_transport_parameters));
  QTL_TRY(qtl_free(&conn->server_early_data_context));
  QTL_TRY(qtl_free(&conn->session_secret));

  // Handshake I/O is given room in advance for the next handshake, while the other three drop to
  // size 0 so that an idle connection holds little memory.
  QTL_TRY(qtl_stuffer_resize(&conn->handshake.io, QTL_LARGE_RECORD_LENGTH));
  QTL_TRY(qtl_stuffer_resize(&conn->client_hello.raw_message, 0));
  QTL_TRY(qtl_stuffer_resize(&conn->in, 0));
  QTL_TRY(qtl_stuffer_resize(&conn->out, 0));

  conn->context = nullptr;
  conn->verify_host_cb_overridden = 0;
  conn->verify_host_cb = nullptr;
  conn->verify_host_ctx = nullptr;

  // The copies are taken after the resizes above, because a resize can replace a stuffer's buffer
  // and an earlier copy would hold the old pointer.
  qtl_stuffer saved[9];
  for (int i = 0; i < 9; ++i) saved[i] = *kept[i];
  qtl_session_key keys[4];
  for (int i = 0; i < 4; ++i) keys[i] = *SessionKeys(conn, i);
  qtl_connection_prf_handles handles{};
  QTL_TRY(qtl_connection_save_hmac_state(&handles, conn));
  qtl_handshake_hashes* hashes = conn->handshake.hashes;
  qtl_prf_working_space* prf = conn->prf_space;

  // Clears everything not saved above, including overrides, negotiated values, byte counters and
  // the write_fd_broken flag. A new field that owns memory must be freed before this point or
  // added to the saved set.
  memset(conn, 0, sizeof(*conn));

  conn->handshake.end_of_messages = QTL_APPLICATION_DATA_MESSAGE;
  conn->mode = mode;
  conn->initial.cipher_suite = &qtl_null_cipher_suite;
  conn->secure.cipher_suite = &qtl_null_cipher_suite;
  // Both directions start on the initial parameters, which use the null suite.
  conn->client = &conn->initial;
  conn->server = &conn->initial;
  conn->max_outgoing_fragment_length = QTL_DEFAULT_FRAGMENT_LENGTH;
  QTL_TRY(qtl_psk_parameters_init(&conn->psk_params));

  // The record-MAC states are put back before binding, so that a failed
  // binding leaves a connection that can still be freed.
  for (int i = 0; i < 9; ++i) *kept[i] = saved[i];
  for (int i = 0; i < 4; ++i) *SessionKeys(conn, i) = keys[i];
  QTL_TRY(qtl_connection_restore_hmac_state(&handles, conn));
  conn->handshake.hashes = hashes;
  conn->prf_space = prf;
  // Restoring brings back only the hash handles; the rest of each MAC state was zeroed, so the
  // states are initialised to "no algorithm" again.
  QTL_TRY(InitMacStates(conn));

  QTL_TRY(BindConfig(conn, config));

  conn->server_keying_material_lifetime = QTL_ONE_WEEK_IN_SEC;
  QTL_TRY(qtl_handshake_require_all_hashes(&conn->handshake));
  // Each side records its own highest version and marks the peer's as unknown. The server also
  // leaves the actual version unknown, while a client starts by assuming its highest.
  // qtl_connection_get_protocol_version relies on this split.
  if (conn->mode == QTL_SERVER) {
    conn->server_protocol_version = qtl_highest_protocol_version;
    conn->client_protocol_version = qtl_unknown_protocol_version;
    conn->actual_protocol_version = qtl_unknown_protocol_version;
  } else {
    conn->client_protocol_version = qtl_highest_protocol_version;
    conn->actual_protocol_version = qtl_highest_protocol_version;
    conn->server_protocol_version = qtl_unknown_protocol_version;
  }
  return 0;
}

// Also serves as the cleanup path of qtl_connection_new, so pointers and stuffers that may not
// have been set up are tested before they are freed.
int qtl_connection_free(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Keys are destroyed through the cipher first, while the session key structs still exist; the
  // next loop then frees those structs.
  QTL_TRY(WipeKeys(conn));
  for (int i = 0; i < 4; ++i) QTL_TRY(qtl_session_key_free(SessionKeys(conn, i)));
  QTL_TRY(qtl_psk_parameters_wipe(&conn->psk_params));
  if (conn->psk_params.psk_list.mem.data != nullptr) QTL_TRY(qtl_free(&conn->psk_params.psk_list.mem));
  if (conn->prf_space != nullptr) QTL_TRY(qtl_prf_free(conn));
  if (conn->handshake.hashes != nullptr) QTL_TRY(qtl_handshake_hashes_free(&conn->handshake.hashes));
  for (int i = 0; i < 4; ++i) {
    qtl_hmac_state* s = MacStates(conn, i);
    // A state still in use is reset before it is freed; one without an algorithm has nothing to
    // reset.
    if (s->alg != QTL_HMAC_NONE) QTL_TRY(qtl_hmac_reset(s));
    QTL_TRY(qtl_hmac_free(s));
  }
  QTL_TRY(FreeManagedIo(conn, true));
  QTL_TRY(FreeManagedIo(conn, false));
  QTL_TRY(qtl_free(&conn->client_ticket));
  QTL_TRY(qtl_free(&conn->status_response));
  QTL_TRY(qtl_free(&conn->our_quic_transport_parameters));
  QTL_TRY(qtl_free(&conn->peer_quic_transport_parameters));
  QTL_TRY(qtl_free(&conn->server_early_data_context));
  QTL_TRY(qtl_free(&conn->session_secret));
  if (conn->in.alloced) QTL_TRY(qtl_stuffer_free(&conn->in));
  if (conn->out.alloced) QTL_TRY(qtl_stuffer_free(&conn->out));
  if (conn->handshake.io.alloced) QTL_TRY(qtl_stuffer_free(&conn->handshake.io));
  qtl_x509_validator_wipe(&conn->x509_validator);
  QTL_TRY(qtl_client_hello_free(&conn->client_hello));
  QTL_TRY(qtl_free(&conn->application_protocols_overridden));
  if (conn->cookie_stuffer.alloced) QTL_TRY(qtl_stuffer_free(&conn->cookie_stuffer));
  // This clears only the local parameter. The caller's pointer still holds the old address and
  // must not be used again.
  return QTL_FREE_OBJECT(&conn, qtl_connection);
}

// Gives back memory needed only during the handshake while the connection stays open for data. The
// handshake stuffers are emptied and shrunk rather than freed, so a later wipe can grow them
// again. Data read from the freed blobs, such as the OCSP response, must be fetched before this
// call.
int qtl_connection_free_handshake(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  if (conn->handshake.hashes != nullptr) QTL_TRY(qtl_handshake_hashes_free(&conn->handshake.hashes));
  if (conn->prf_space != nullptr) QTL_TRY(qtl_prf_free(conn));
  QTL_TRY(qtl_stuffer_wipe(&conn->handshake.io));
  QTL_TRY(qtl_stuffer_resize(&conn->handshake.io, 0));
  QTL_TRY(qtl_stuffer_wipe(&conn->client_hello.raw_message));
  QTL_TRY(qtl_stuffer_resize(&conn->client_hello.raw_message, 0));
  QTL_TRY(qtl_free(&conn->client_ticket));
  QTL_TRY(qtl_free(&conn->status_response));
  QTL_TRY(qtl_free(&conn->our_quic_transport_parameters));
  QTL_TRY(qtl_free(&conn->application_protocols_overridden));
  if (conn->cookie_stuffer.alloced) QTL_TRY(qtl_stuffer_free(&conn->cookie_stuffer));
  return 0;
}

// Shrinks the record buffers of an idle connection, refusing while either still holds unread or
// unsent bytes. The output side goes first, so an error about input data can be returned after the
// output buffer has already been released.
int qtl_connection_release_buffers(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(qtl_stuffer_is_consumed(&conn->out), QTL_ERR_STUFFER_HAS_UNPROCESSED_DATA);
  QTL_TRY(qtl_stuffer_resize(&conn->out, 0));
  QTL_ENSURE(qtl_stuffer_is_consumed(&conn->in), QTL_ERR_STUFFER_HAS_UNPROCESSED_DATA);
  return qtl_stuffer_resize(&conn->in, 0);
}

int qtl_connection_set_ctx(qtl_connection* conn, void* ctx) {
  QTL_ENSURE_REF(conn);
  conn->context = ctx;
  return 0;
}

void* qtl_connection_get_ctx(qtl_connection* conn) { return conn == nullptr ? nullptr : conn->context; }

// Switching from a descriptor to an application callback frees the library's socket context, so
// the application must supply its own context if its callback needs one.
int qtl_connection_set_recv_cb(qtl_connection* conn, qtl_recv_fn recv) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(FreeManagedIo(conn, true));
  conn->recv_cb = recv;
  return 0;
}

int qtl_connection_set_send_cb(qtl_connection* conn, qtl_send_fn send) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(FreeManagedIo(conn, false));
  conn->send_cb = send;
  return 0;
}

// If a descriptor was in use, FreeManagedIo clears the callback as well, and receiving fails until
// one is set. Setting the callback first and the context second also works: by then the managed
// flag is 0 and the callback is kept.
int qtl_connection_set_recv_ctx(qtl_connection* conn, void* ctx) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(FreeManagedIo(conn, true));
  conn->recv_io_ctx = ctx;
  return 0;
}

int qtl_connection_set_send_ctx(qtl_connection* conn, void* ctx) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(FreeManagedIo(conn, false));
  conn->send_io_ctx = ctx;
  return 0;
}

// Setting a descriptor twice would otherwise leak the first socket context.
int qtl_connection_set_read_fd(qtl_connection* conn, int rfd) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(FreeManagedIo(conn, true));
  qtl_socket_read_io_context* ctx = nullptr;
  QTL_TRY(NewIoContext(&ctx, rfd));
  // The callback, context and managed flag must change together: the callback expects this context
  // type, and the flag is what later allows FreeManagedIo to free it.
  conn->recv_cb = qtl_socket_read;
  conn->recv_io_ctx = ctx;
  conn->managed_recv_io = 1;
  // A descriptor that is not a socket has no low-water mark to keep.
  qtl_socket_read_snapshot(conn);
  return 0;
}

int qtl_connection_set_write_fd(qtl_connection* conn, int wfd) {
  QTL_ENSURE_REF(conn);
  QTL_TRY(FreeManagedIo(conn, false));
  qtl_socket_write_io_context* ctx = nullptr;
  QTL_TRY(NewIoContext(&ctx, wfd));
  conn->send_cb = qtl_socket_write;
  conn->send_io_ctx = ctx;
  conn->managed_send_io = 1;
  // Likewise a descriptor that is not a TCP socket has no cork setting.
  qtl_socket_write_snapshot(conn);
  uint8_t ipv6 = 0;
  // If the address family cannot be determined, the earlier ipv6 value stays and the call still
  // succeeds.
  if (qtl_socket_is_ipv6(wfd, &ipv6) == 0) conn->ipv6 = ipv6 ? 1 : 0;
  // A new descriptor gets a fresh start, so a broken pipe seen on the previous one no longer
  // blocks sending.
  conn->write_fd_broken = 0;
  return 0;
}

// The two sides get separate contexts over the same descriptor. If the write side fails, the read
// side stays set.
int qtl_connection_set_fd(qtl_connection* conn, int fd) {
  QTL_TRY(qtl_connection_set_read_fd(conn, fd));
  return qtl_connection_set_write_fd(conn, fd);
}

int qtl_connection_get_read_fd(qtl_connection* conn, int* readfd) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(readfd);
  // Once the application has installed its own callback or context there is no library-owned
  // descriptor, and the cast below would misread foreign memory.
  QTL_ENSURE(conn->managed_recv_io && conn->recv_io_ctx != nullptr, QTL_ERR_INVALID_STATE);
  *readfd = static_cast<qtl_socket_read_io_context*>(conn->recv_io_ctx)->fd;
  return 0;
}

int qtl_connection_get_write_fd(qtl_connection* conn, int* writefd) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(writefd);
  QTL_ENSURE(conn->managed_send_io && conn->send_io_ctx != nullptr, QTL_ERR_INVALID_STATE);
  *writefd = static_cast<qtl_socket_write_io_context*>(conn->send_io_ctx)->fd;
  return 0;
}

int qtl_connection_use_corked_io(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Corking is done through the library's socket context, so a write descriptor must be set before
  // this call.
  QTL_ENSURE(conn->managed_send_io, QTL_ERR_CORK_SET_ON_UNMANAGED);
  conn->corked_io = 1;
  return 0;
}

bool qtl_connection_is_managed_corked(const qtl_connection* conn) {
  // Both flags are needed: corked_io stays set when the application later replaces the send side,
  // and the library must not touch a socket it no longer manages.
  return conn != nullptr && conn->managed_send_io && conn->corked_io;
}

// Makes one successful read of up to len bytes and returns its count, which may be smaller. A
// result of 0 is returned as it is, with the write position unchanged, so the caller decides what
// it means.
int qtl_connection_recv_stuffer(qtl_stuffer* stuffer, qtl_connection* conn, uint32_t len) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->recv_cb);
  QTL_TRY(qtl_stuffer_reserve_space(stuffer, len));
  for (;;) {
    // Cleared before each attempt so that a callback that fails without setting errno is not
    // judged by a stale EINTR, which would make the loop repeat.
    errno = 0;
    const int r = conn->recv_cb(conn->recv_io_ctx, stuffer->blob.data + stuffer->write_cursor, len);
    if (r >= 0) {
      // A callback that claims more bytes than it was given room for would
      // move the write position past the reserved space.
      QTL_ENSURE(static_cast<uint32_t>(r) <= len, QTL_ERR_SAFETY);
      stuffer->write_cursor += static_cast<uint32_t>(r);
      return r;
    }
    if (errno == EINTR) continue;
    QTL_BAIL(QTL_ERR_RECV_STUFFER_FROM_CONN);
  }
}

// Offers len bytes from the read position and returns how many were taken. With 100 offered and 60
// accepted, the read position moves by 60 and the caller must send the other 40 itself.
int qtl_connection_send_stuffer(qtl_stuffer* stuffer, qtl_connection* conn, uint32_t len) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->send_cb);
  QTL_ENSURE_REF(stuffer);
  // After one EPIPE every later send fails here without reaching the callback, until a new write
  // descriptor is set or the connection is wiped.
  QTL_ENSURE(!conn->write_fd_broken, QTL_ERR_SEND_STUFFER_TO_CONN);
  QTL_ENSURE(qtl_stuffer_data_available(stuffer) >= len, QTL_ERR_STUFFER_OUT_OF_DATA);
  for (;;) {
    errno = 0;
    const int w = conn->send_cb(conn->send_io_ctx, stuffer->blob.data + stuffer->read_cursor, len);
    if (w >= 0) {
      // Likewise a count past the bytes offered would skip unsent data.
      QTL_ENSURE(static_cast<uint32_t>(w) <= len, QTL_ERR_SAFETY);
      stuffer->read_cursor += static_cast<uint32_t>(w);
      return w;
    }
    if (errno == EPIPE) {
      conn->write_fd_broken = 1;
      QTL_BAIL(QTL_ERR_SEND_STUFFER_TO_CONN);
    }
    if (errno == EINTR) continue;
    QTL_BAIL(QTL_ERR_SEND_STUFFER_TO_CONN);
  }
}

uint64_t qtl_connection_get_wire_bytes_in(qtl_connection* conn) { return conn == nullptr ? 0 : conn->wire_bytes_in; }

uint64_t qtl_connection_get_wire_bytes_out(qtl_connection* conn) {
  return conn == nullptr ? 0 : conn->wire_bytes_out;
}

// Stores a policy that takes precedence over the config's in all the preference getters. An
// unknown name leaves the earlier override in place, and a wipe drops it.
int qtl_connection_set_cipher_preferences(qtl_connection* conn, const char* version) {
  QTL_ENSURE_REF(conn);
  const qtl_security_policy* policy = nullptr;
  QTL_TRY(qtl_security_policy_find_for_setting(version, &policy));
  conn->security_policy_override = policy;
  return 0;
}

// Has three outcomes: 1 if the negotiated version and suite fit the named policy, 0 if they do
// not, and an error for bad arguments or an unknown policy.
int qtl_connection_is_valid_for_cipher_preferences(qtl_connection* conn, const char* version) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(version);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  const qtl_security_policy* policy = nullptr;
  QTL_TRY(qtl_find_security_policy_from_version(version, &policy));
  QTL_ENSURE_REF(policy);
  // A connection below the policy's minimum version is ruled out before its suite is looked at.
  if (conn->actual_protocol_version < policy->minimum_protocol_version) return 0;
  const qtl_cipher_preferences* prefs = policy->cipher_preferences;
  QTL_ENSURE_REF(prefs);
  for (uint8_t i = 0; i < prefs->count; ++i) {
    const qtl_cipher_suite* s = prefs->suites[i];
    if (s != nullptr && memcmp(s->iana_value, conn->secure.cipher_suite->iana_value, QTL_TLS_CIPHER_SUITE_LEN) == 0)
      return 1;
  }
  return 0;
}

int qtl_connection_set_client_auth_type(qtl_connection* conn, qtl_cert_auth_type type) {
  QTL_ENSURE_REF(conn);
  conn->client_cert_auth_type_overridden = 1;
  conn->client_cert_auth_type = type;
  return 0;
}

int qtl_set_server_name(qtl_connection* conn, const char* server_name) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(server_name);
  QTL_ENSURE(conn->mode == QTL_CLIENT, QTL_ERR_SERVER_MODE);
  const size_t len = strlen(server_name);
  QTL_ENSURE(len <= QTL_MAX_SERVER_NAME, QTL_ERR_SERVER_NAME_TOO_LONG);
  // An empty name succeeds without changing anything, so it cannot be used to remove a name set
  // earlier.
  if (len == 0) return 0;
  // The copy brings no terminator, so the string ends at these zeroes. They also remove the tail
  // of a longer name set before.
  memset(conn->server_name, 0, sizeof(conn->server_name));
  memcpy(conn->server_name, server_name, len);
  return 0;
}

// Returns the stored name if there is one; otherwise, once a ClientHello has arrived, parses it on
// demand and looks again. Null therefore means no name, no ClientHello yet, or a parsing error.
const char* qtl_get_server_name(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  if (conn->server_name[0] != '\0') return conn->server_name;
  if (!conn->handshake.client_hello_received) return nullptr;
  QTL_TRY_PTR(qtl_client_hello_process_server_name(conn));
  return conn->server_name[0] != '\0' ? conn->server_name : nullptr;
}

int qtl_connection_server_name_extension_used(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE(conn->mode == QTL_SERVER, QTL_ERR_INVALID_STATE);
  // Only from within the client-hello callback.
  QTL_ENSURE(conn->client_hello.callback_invoked && !conn->client_hello.processed, QTL_ERR_INVALID_STATE);
  conn->server_name_used = 1;
  return 0;
}

int qtl_connection_set_verify_host_callback(qtl_connection* conn, qtl_verify_host_fn verify_host_fn, void* data) {
  QTL_ENSURE_REF(conn);
  conn->verify_host_cb = verify_host_fn;
  conn->verify_host_ctx = data;
  // Keeps BindConfig from replacing the callback when another config is set. A wipe clears the
  // flag, so the callback must be set again on a reused connection.
  conn->verify_host_cb_overridden = 1;
  return 0;
}

// Wire size to reserve for one record of that fragment: a negotiated TLS 1.3
// record adds at most 261 bytes, any other at most 1029.
namespace {
uint32_t MaxWireRecord(const qtl_connection* conn, uint16_t fragment) {
  const bool negotiated = (conn->handshake.handshake_type & 1) != 0;
  // For a 1024-byte fragment this gives 1285 for negotiated TLS 1.3 and 2053 otherwise. The sum is
  // 32-bit, so even a fragment of 65535 does not wrap.
  return fragment + (negotiated && conn->actual_protocol_version >= QTL_TLS13 ? 261u : 1029u);
}
}  // namespace

// A limit negotiated with the peer caps the request. Asking for 4000 with negotiated code 2 gives
// 1024, while asking for 800 with the same code stays at 800.
int qtl_connection_set_max_fragment_length(qtl_connection* conn, uint16_t max_frag_length) {
  QTL_ENSURE_REF(conn);
  uint16_t length = max_frag_length;
  if (conn->negotiated_mfl_code != 0) {
    QTL_ENSURE(conn->negotiated_mfl_code >= 1 && conn->negotiated_mfl_code <= 4, QTL_ERR_SAFETY);
    const uint16_t agreed = kMflCodeToLength[conn->negotiated_mfl_code];
    if (agreed < length) length = agreed;
  }
  conn->max_outgoing_fragment_length = length;
  // An output buffer that has no memory yet is left alone. One in use is only enlarged, never
  // shrunk, so bytes waiting in it are not cut off.
  if (conn->out.blob.allocated > 0) {
    const uint32_t wanted = MaxWireRecord(conn, length);
    if (conn->out.blob.size < wanted) QTL_TRY(qtl_stuffer_resize(&conn->out, wanted));
  }
  return 0;
}

// This is still subject to the negotiated limit: with code 1 the result cannot exceed 512.
int qtl_connection_prefer_throughput(qtl_connection* conn) {
  return qtl_connection_set_max_fragment_length(conn, QTL_TLS_MAXIMUM_FRAGMENT_LENGTH);
}

int qtl_connection_prefer_low_latency(qtl_connection* conn) {
  return qtl_connection_set_max_fragment_length(conn, QTL_SMALL_FRAGMENT_LENGTH);
}

int qtl_connection_set_dynamic_record_threshold(qtl_connection* conn, uint32_t resize_threshold,
                                                uint16_t timeout_threshold) {
  QTL_ENSURE_REF(conn);
  // Only the size threshold has an upper bound; any 16-bit timeout value is accepted.
  QTL_ENSURE(resize_threshold <= QTL_TLS_MAX_DYNAMIC_RECORD_THRESHOLD, QTL_ERR_INVALID_DYNAMIC_THRESHOLD);
  conn->dynamic_record_resize_threshold = resize_threshold;
  conn->dynamic_record_timeout_threshold = timeout_threshold;
  return 0;
}

int qtl_connection_get_security_policy(qtl_connection* conn, const qtl_security_policy** security_policy) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(security_policy);
  if (conn->security_policy_override != nullptr) {
    *security_policy = conn->security_policy_override;
    return 0;
  }
  QTL_ENSURE_REF(conn->config);
  QTL_ENSURE(conn->config->security_policy != nullptr, QTL_ERR_INVALID_SECURITY_POLICY);
  *security_policy = conn->config->security_policy;
  return 0;
}

namespace {
template <typename T>
int PolicyList(qtl_connection* conn, const T** out, const T* qtl_security_policy::*member, qtl_error missing) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  const qtl_security_policy* policy = conn->security_policy_override;
  if (policy == nullptr && conn->config != nullptr) policy = conn->config->security_policy;
  QTL_ENSURE(policy != nullptr, missing);
  *out = policy->*member;
  QTL_ENSURE_REF(*out);
  return 0;
}
}  // namespace

int qtl_connection_get_cipher_preferences(qtl_connection* conn, const qtl_cipher_preferences** out) {
  return PolicyList(conn, out, &qtl_security_policy::cipher_preferences, QTL_ERR_INVALID_CIPHER_PREFERENCES);
}

int qtl_connection_get_kem_preferences(qtl_connection* conn, const qtl_kem_preferences** out) {
  return PolicyList(conn, out, &qtl_security_policy::kem_preferences, QTL_ERR_INVALID_KEM_PREFERENCES);
}

int qtl_connection_get_signature_preferences(qtl_connection* conn, const qtl_signature_preferences** out) {
  return PolicyList(conn, out, &qtl_security_policy::signature_preferences,
                    QTL_ERR_INVALID_SIGNATURE_ALGORITHMS_PREFERENCES);
}

int qtl_connection_get_ecc_preferences(qtl_connection* conn, const qtl_ecc_preferences** out) {
  return PolicyList(conn, out, &qtl_security_policy::ecc_preferences, QTL_ERR_INVALID_ECC_PREFERENCES);
}

int qtl_connection_get_protocol_preferences(qtl_connection* conn, qtl_blob** protocol_preferences) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(protocol_preferences);
  // An override with size 0 counts as not set. The result points at the live blob in the
  // connection or the config, so changes made through it affect that owner.
  if (conn->application_protocols_overridden.size > 0) {
    *protocol_preferences = &conn->application_protocols_overridden;
    return 0;
  }
  QTL_ENSURE_REF(conn->config);
  *protocol_preferences = &conn->config->application_protocols;
  return 0;
}

int qtl_connection_get_client_auth_type(qtl_connection* conn, qtl_cert_auth_type* type) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(type);
  if (conn->client_cert_auth_type_overridden) {
    *type = conn->client_cert_auth_type;
    return 0;
  }
  QTL_ENSURE_REF(conn->config);
  *type = conn->config->client_cert_auth_type;
  return 0;
}

// Gives 1 or 0, or a negative error, so callers must not treat every nonzero result as yes.
// Optional client auth counts as enabled, as does any type other than QTL_CERT_AUTH_NONE.
int qtl_connection_is_client_auth_enabled(qtl_connection* conn) {
  qtl_cert_auth_type type = QTL_CERT_AUTH_NONE;
  QTL_TRY(qtl_connection_get_client_auth_type(conn, &type));
  return type != QTL_CERT_AUTH_NONE ? 1 : 0;
}

int qtl_connection_get_client_cert_chain(qtl_connection* conn, uint8_t** der_cert_chain_out, uint32_t* len) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(der_cert_chain_out);
  QTL_ENSURE_REF(len);
  // No stored chain is an error rather than an empty result. The pointer handed out belongs to the
  // connection and becomes invalid once the connection is wiped or freed.
  QTL_ENSURE_REF(conn->handshake_params.client_cert_chain.data);
  *der_cert_chain_out = conn->handshake_params.client_cert_chain.data;
  *len = conn->handshake_params.client_cert_chain.size;
  return 0;
}

const char* qtl_connection_get_cipher(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  QTL_ENSURE_REF_PTR(conn->secure.cipher_suite);
  return conn->secure.cipher_suite->name;
}

int qtl_connection_get_cipher_iana_value(qtl_connection* conn, uint8_t* first, uint8_t* second) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(first);
  QTL_ENSURE_REF(second);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  const uint8_t* iana = conn->secure.cipher_suite->iana_value;
  // Two zero bytes are taken to mean that no suite has been chosen. One zero byte is fine: 0x00,
  // 0x9C passes.
  QTL_ENSURE(iana[0] != 0 || iana[1] != 0, QTL_ERR_INVALID_STATE);
  *first = iana[0];
  *second = iana[1];
  return 0;
}

const char* qtl_connection_get_curve(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  const qtl_ecc_named_curve* curve = conn->kex_params.server_ecc_params.negotiated_curve;
  if (curve == nullptr) return "NONE";
  // TLS 1.3 suites do not name a key exchange, so the curve alone decides. In earlier versions a
  // curve may be recorded although the suite does not use it, so its name is given only if the
  // suite's key exchange includes ECDHE.
  if (conn->actual_protocol_version >= QTL_TLS13) return curve->name;
  const qtl_cipher_suite* suite = conn->secure.cipher_suite;
  if (suite != nullptr && suite->key_exchange_alg != nullptr && qtl_kex_includes(suite->key_exchange_alg, &qtl_ecdhe))
    return curve->name;
  return "NONE";
}

const char* qtl_connection_get_kem_name(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  const qtl_kem_algorithm* kem = conn->kex_params.kem_params.kem;
  return kem == nullptr ? "NONE" : kem->name;
}

const char* qtl_connection_get_kem_group_name(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  const qtl_kem_group* group = conn->kex_params.client_kem_group_params.kem_group;
  // KEM groups exist only in TLS 1.3, so a group recorded on an older connection is not reported.
  if (conn->actual_protocol_version < QTL_TLS13 || group == nullptr) return "NONE";
  return group->name;
}

int qtl_connection_get_client_protocol_version(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return conn->client_protocol_version;
}

int qtl_connection_get_server_protocol_version(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return conn->server_protocol_version;
}

int qtl_connection_get_actual_protocol_version(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return conn->actual_protocol_version;
}

int qtl_connection_get_client_hello_version(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  return conn->client_hello_version;
}

// Gives the best version known so far: the actual one if set, otherwise this side's own maximum.
// On a fresh server that is its highest supported version, not a negotiated one.
uint8_t qtl_connection_get_protocol_version(const qtl_connection* conn) {
  if (conn == nullptr) return qtl_unknown_protocol_version;
  if (conn->actual_protocol_version != qtl_unknown_protocol_version) return conn->actual_protocol_version;
  return conn->mode == QTL_CLIENT ? conn->client_protocol_version : conn->server_protocol_version;
}

// Handshake-type flags read here.
#define QTL_HANDSHAKE_CLIENT_AUTH 4
#define QTL_HANDSHAKE_NO_CLIENT_CERT 8

int qtl_connection_client_cert_used(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Three conditions must hold: client auth was part of the handshake, the handshake has reached
  // application data, and the client did not answer without a certificate. Flags 4 alone give 1,
  // while 4 and 8 together give 0.
  if (qtl_handshake_type_check_flag(conn, QTL_HANDSHAKE_CLIENT_AUTH) &&
      qtl_conn_get_current_message_type(conn) == QTL_APPLICATION_DATA_MESSAGE &&
      !qtl_handshake_type_check_flag(conn, QTL_HANDSHAKE_NO_CLIENT_CERT))
    return 1;
  return 0;
}

int qtl_connection_get_alert(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // An alert is exactly two bytes, level and description. Reading consumes them, so a second call
  // fails with QTL_ERR_NO_ALERT unless another alert has arrived; only the description is
  // returned.
  QTL_ENSURE(qtl_stuffer_data_available(&conn->alert_in) == 2, QTL_ERR_NO_ALERT);
  uint8_t level = 0, description = 0;
  QTL_TRY(qtl_stuffer_read_uint8(&conn->alert_in, &level));
  QTL_TRY(qtl_stuffer_read_uint8(&conn->alert_in, &description));
  return description;
}

const char* qtl_get_application_protocol(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  return conn->application_protocol[0] == '\0' ? nullptr : conn->application_protocol;
}

int qtl_connection_get_session_id_length(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // TLS 1.3 reports no session ID. Because the version falls back to this side's maximum, a server
  // that has not negotiated yet can also report 0 here.
  if (qtl_connection_get_protocol_version(conn) >= QTL_TLS13) return 0;
  return conn->session_id_len;
}

int qtl_connection_get_session_id(qtl_connection* conn, uint8_t* session_id, size_t max_length) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(session_id);
  const int len = qtl_connection_get_session_id_length(conn);
  QTL_TRY(len);
  // The buffer is checked before anything is copied, so a short one is left untouched. With a
  // 32-byte ID, max_length must be at least 32.
  QTL_ENSURE(static_cast<size_t>(len) <= max_length, QTL_ERR_SESSION_ID_TOO_LONG);
  memcpy(session_id, conn->session_id, static_cast<size_t>(len));
  return len;
}

const uint8_t* qtl_connection_get_ocsp_response(qtl_connection* conn, uint32_t* length) {
  QTL_ENSURE_REF_PTR(conn);
  QTL_ENSURE_REF_PTR(length);
  *length = conn->status_response.size;
  return conn->status_response.data;
}

const uint8_t* qtl_connection_get_sct_list(qtl_connection* conn, uint32_t* length) {
  // A missing length pointer yields null without raising an error, unlike a null connection.
  if (length == nullptr) return nullptr;
  QTL_ENSURE_REF_PTR(conn);
  *length = conn->ct_response.size;
  return conn->ct_response.data;
}

// The certificate is borrowed, not copied, and is null if none has been selected.
qtl_cert_chain_and_key* qtl_connection_get_selected_cert(qtl_connection* conn) {
  QTL_ENSURE_REF_PTR(conn);
  return conn->handshake_params.our_chain_and_key;
}

int qtl_connection_get_peer_cert_chain(const qtl_connection* conn, qtl_cert_chain_and_key* ck) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(ck->cert_chain);
  // The caller must pass an empty chain, because certificates are linked from its head and an
  // existing list would be lost.
  QTL_ENSURE(ck->cert_chain->head == nullptr, QTL_ERR_INVALID_ARGUMENT);
  QTL_ENSURE(qtl_x509_validator_is_cert_chain_validated(&conn->x509_validator), QTL_ERR_CERT_NOT_VALIDATED);
  // OpenSSL returns a new stack holding its own references, so both the stack and its certificates
  // must be released below on every path.
  STACK_OF(X509)* chain = X509_STORE_CTX_get1_chain(conn->x509_validator.store_ctx);
  QTL_ENSURE_REF(chain);
  int rc = 0;
  // Points at the link to fill next, first the head and then each node's next field, so the chain
  // keeps its order without a special case for the first certificate.
  qtl_cert** tail = &ck->cert_chain->head;
  for (int i = 0; i < sk_X509_num(chain) && rc == 0; ++i) {
    X509* x = sk_X509_value(chain, i);
    unsigned char* der = nullptr;
    const int len = i2d_X509(x, &der);
    if (len <= 0) {
      QTL_RAISE(QTL_ERR_SAFETY);
      rc = -1;
      break;
    }
    qtl_blob mem{};
    rc = qtl_alloc(&mem, sizeof(qtl_cert));
    if (rc == 0) {
      memset(mem.data, 0, mem.size);
      qtl_cert* cert = reinterpret_cast<qtl_cert*>(mem.data);
      qtl_pkey_zero_init(&cert->public_key);
      cert->pkey_type = QTL_PKEY_TYPE_UNKNOWN;
      *tail = cert;
      // The node is linked before its DER buffer is allocated, so if that allocation fails the
      // cleanup below still finds it through the list.
      tail = &cert->next;
      rc = qtl_alloc(&cert->raw, static_cast<uint32_t>(len));
      if (rc == 0) {
        memcpy(cert->raw.data, der, static_cast<size_t>(len));
        // Each certificate counts three extra bytes for the length prefix it has in a TLS
        // Certificate message. Certificates of 1000 and 800 bytes give 1806.
        ck->cert_chain->chain_size += static_cast<uint32_t>(len) + 3;
      }
    }
    OPENSSL_free(der);
  }
  sk_X509_pop_free(chain, X509_free);
  // A partial chain is never handed back. The error code is saved because freeing the nodes can
  // overwrite it.
  if (rc != 0) {
    const int32_t err = qtl_errno;
    qtl_cert_chain_free(ck->cert_chain);
    qtl_errno = err;
    return -1;
  }
  return 0;
}

namespace {

// Translates internal hash identifiers into the numbers of the public API. No scheme and an
// unlisted hash both give 0, so the getters succeed even before a scheme is chosen.
uint8_t PublicHash(const qtl_signature_scheme* scheme) {
  if (scheme == nullptr) return 0;
  switch (scheme->hash_alg) {
    case QTL_HASH_MD5: return 1;
    case QTL_HASH_SHA1: return 2;
    case QTL_HASH_SHA224: return 3;
    case QTL_HASH_SHA256: return 4;
    case QTL_HASH_SHA384: return 5;
    case QTL_HASH_SHA512: return 6;
    case QTL_HASH_MD5_SHA1: return 224;
    default: return 0;
  }
}

// Works like PublicHash for signatures. The two RSA-PSS variants have separate values, so a caller
// can tell which key type was used.
uint8_t PublicSignature(const qtl_signature_scheme* scheme) {
  if (scheme == nullptr) return 0;
  switch (scheme->sig_alg) {
    case QTL_SIGNATURE_RSA: return 1;
    case QTL_SIGNATURE_ECDSA: return 3;
    case QTL_SIGNATURE_RSA_PSS_RSAE: return 224;
    case QTL_SIGNATURE_RSA_PSS_PSS: return 225;
    default: return 0;
  }
}

}  // namespace

int qtl_connection_get_selected_digest_algorithm(qtl_connection* conn, uint8_t* chosen_alg) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(chosen_alg);
  *chosen_alg = PublicHash(conn->handshake_params.conn_sig_scheme);
  return 0;
}

// Reads the scheme used with the client's certificate, whereas the getter above reads
// conn_sig_scheme. The two can differ within one connection.
int qtl_connection_get_selected_client_cert_digest_algorithm(qtl_connection* conn, uint8_t* chosen_alg) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(chosen_alg);
  *chosen_alg = PublicHash(conn->handshake_params.client_cert_sig_scheme);
  return 0;
}

int qtl_connection_get_selected_signature_algorithm(qtl_connection* conn, uint8_t* chosen_alg) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(chosen_alg);
  *chosen_alg = PublicSignature(conn->handshake_params.conn_sig_scheme);
  return 0;
}

int qtl_connection_get_selected_client_cert_signature_algorithm(qtl_connection* conn, uint8_t* chosen_alg) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(chosen_alg);
  *chosen_alg = PublicSignature(conn->handshake_params.client_cert_sig_scheme);
  return 0;
}

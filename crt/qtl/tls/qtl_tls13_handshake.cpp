// Which TLS 1.3 secrets each message brings, per side, and the record keys
// they install.
#include "tls/qtl_tls13_handshake.h"

#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_record.h"

namespace {

// Nonce length of the TLS 1.3 AEAD ciphers; it sizes the IV blob that InstallTrafficKeys derives
// into.
const uint8_t kTls13IvLen = 12;

// Frees the key-schedule state of a step whatever its outcome.
struct Keys {
  qtl_tls13_keys keys{};
  ~Keys() { qtl_tls13_keys_free(&keys); }
};

bool IsQuic(const qtl_connection* conn) {
  return conn->quic_enabled || (conn->config != nullptr && conn->config->quic_enabled);
}

// Hands a new traffic secret to the application's secret callback (QUIC),
// whose failure fails the step, and to the key log, whose failure does not.
int SecretReady(qtl_connection* conn, qtl_secret_type type, const qtl_blob& secret) {
  if (IsQuic(conn) && conn->secret_cb != nullptr) {
    // A negative return from the callback cancels the step. The callback is skipped when QUIC is
    // off, even if one is set.
    QTL_ENSURE(conn->secret_cb(conn->secret_cb_ctx, conn, type, secret.data, static_cast<uint8_t>(secret.size)) >= 0,
               QTL_ERR_CANCELLED);
  }
  qtl_result_ignore(qtl_key_log_tls13_secret(conn, &secret, type));
  return 0;
}

// Here and in the next three helpers, side names whose traffic is meant, not which end we are: a
// server passes QTL_CLIENT to reach the keys it reads with.
qtl_session_key* SessionKey(qtl_connection* conn, int side) {
  return side == QTL_CLIENT ? &conn->secure.client_key : &conn->secure.server_key;
}
uint8_t* ImplicitIv(qtl_connection* conn, int side) {
  return side == QTL_CLIENT ? conn->secure.client_implicit_iv : conn->secure.server_implicit_iv;
}
uint8_t* SequenceNumber(qtl_connection* conn, int side) {
  return side == QTL_CLIENT ? conn->secure.client_sequence_number : conn->secure.server_sequence_number;
}
uint8_t* AppSecret(qtl_connection* conn, int side) {
  return side == QTL_CLIENT ? conn->secure.client_app_secret : conn->secure.server_app_secret;
}

int Cipher(qtl_connection* conn, const qtl_cipher** cipher) {
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  QTL_ENSURE_REF(conn->secure.cipher_suite->record_alg);
  *cipher = conn->secure.cipher_suite->record_alg->cipher;
  QTL_ENSURE_REF(*cipher);
  // InstallTrafficKeys derives into a stack buffer of QTL_TLS13_SECRET_MAX_LEN bytes, so a larger
  // key has to be refused here.
  QTL_ENSURE((*cipher)->key_material_size <= QTL_TLS13_SECRET_MAX_LEN, QTL_ERR_SAFETY);
  return 0;
}

// Derives key and IV from a traffic secret and installs the key on the
// side's session key: encryption for our own side, decryption for the peer's.
int InstallTrafficKeys(qtl_tls13_keys* keys, qtl_connection* conn, const qtl_blob* secret, int side, bool init,
                       int direction) {
  const qtl_cipher* cipher = nullptr;
  QTL_TRY(Cipher(conn, &cipher));
  uint8_t key_bytes[QTL_TLS13_SECRET_MAX_LEN] = {0};
  qtl_blob key{}, iv{};
  QTL_TRY(qtl_blob_init(&key, key_bytes, cipher->key_material_size));
  // The IV is derived straight into the connection, unlike the key, which passes through a local
  // buffer.
  QTL_TRY(qtl_blob_init(&iv, ImplicitIv(conn, side), kTls13IvLen));
  int rc = qtl_tls13_derive_traffic_keys(keys, secret, &key, &iv);
  qtl_session_key* session_key = SessionKey(conn, side);
  // init is true for the early and handshake keys and false for application keys and key updates,
  // which set a new key on a session key already initialised.
  if (rc == 0 && init) rc = cipher->init(session_key);
  if (rc == 0) {
    rc = direction == QTL_SENDING ? cipher->set_encryption_key(session_key, &key)
                                  : cipher->set_decryption_key(session_key, &key);
  }
  // Cleared before rc is checked, so the key bytes do not stay on the stack when a step failed.
  memset(key_bytes, 0, sizeof(key_bytes));
  QTL_TRY(rc);
  // The record nonce combines the IV with the sequence number, and TLS 1.3 restarts the count at
  // zero with each new key. A peer that kept counting would fail to decrypt the first record.
  memset(SequenceNumber(conn, side), 0, 8);
  return 0;
}

// Our own side sends and the other receives: on a server, QTL_CLIENT gives QTL_RECEIVING.
int OwnDirection(const qtl_connection* conn, int side) { return side == conn->mode ? QTL_SENDING : QTL_RECEIVING; }

// The running transcript of the suite's hash.
int RunningTranscript(qtl_connection* conn, const qtl_tls13_keys& keys, qtl_hash_state* out) {
  return qtl_handshake_get_hash_state(conn, keys.hash_algorithm, out);
}

}  // namespace

int qtl_tls13_keys_from_conn(qtl_tls13_keys* keys, qtl_connection* conn) {
  QTL_ENSURE_REF(keys);
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->secure.cipher_suite);
  // Has to come first, since it sets keys->size, which sizes the two blobs below.
  QTL_TRY(qtl_tls13_keys_init(keys, conn->secure.cipher_suite->prf_alg));
  // The running secrets live in the connection between steps.
  QTL_TRY(qtl_blob_init(&keys->extract_secret, conn->secure.rsa_premaster_secret, keys->size));
  // Both blobs refer to connection memory, so an extract step updates the running secrets in
  // place. The steps therefore depend on their order: early secret, handshake secret, master
  // secret.
  return qtl_blob_init(&keys->derive_secret, conn->secure.master_secret, keys->size);
}

int qtl_tls13_handle_early_secret(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  qtl_psk* psk = conn->psk_params.chosen_psk;
  if (conn->mode == QTL_CLIENT && conn->early_data_state == EARLY_DATA_REQUESTED) {
    // Early data goes under the first offered key and its suite.
    void* first = nullptr;
    // An empty list fails here, before entry 0 is fetched.
    QTL_ENSURE(conn->psk_params.psk_list.len > 0, QTL_ERR_NULL);
    QTL_TRY(qtl_array_get(&conn->psk_params.psk_list, 0, &first));
    psk = static_cast<qtl_psk*>(first);
    QTL_ENSURE_REF(psk);
    QTL_ENSURE_REF(psk->early_data_config.cipher_suite);
    // Set before qtl_tls13_keys_from_conn runs, because that call takes its hash from the
    // connection's suite.
    conn->secure.cipher_suite = const_cast<qtl_cipher_suite*>(psk->early_data_config.cipher_suite);
  }
  Keys k;
  QTL_TRY(qtl_tls13_keys_from_conn(&k.keys, conn));
  // Without a chosen key a null goes in; the schedule still has an early secret then, as in a full
  // handshake.
  return qtl_tls13_derive_early_secret(&k.keys, psk != nullptr ? &psk->early_secret : nullptr);
}

int qtl_tls13_handle_early_traffic_secret(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  Keys k;
  QTL_TRY(qtl_tls13_keys_from_conn(&k.keys, conn));
  // Guards the stack buffer below, which the blob treats as keys.size bytes long.
  QTL_ENSURE(k.keys.size <= QTL_TLS13_SECRET_MAX_LEN, QTL_ERR_SAFETY);
  uint8_t secret_bytes[QTL_TLS13_SECRET_MAX_LEN] = {0};
  qtl_blob secret{};
  QTL_TRY(qtl_blob_init(&secret, secret_bytes, k.keys.size));
  qtl_hash_state transcript{};
  // Uses the transcript as it stands now, so the step has to run while ClientHello is the last
  // message hashed; the early traffic secret is bound to that point.
  QTL_TRY(RunningTranscript(conn, k.keys, &transcript));
  QTL_TRY(qtl_tls13_derive_early_traffic_secret(&k.keys, &transcript, &secret));
  // Comes before the keys are installed, so a refusing callback leaves the record keys untouched.
  QTL_TRY(SecretReady(conn, QTL_CLIENT_EARLY_TRAFFIC_SECRET, secret));
  // Early data flows from the client, so its side alone gets a key: for sending on a client, for
  // receiving on a server.
  QTL_TRY(InstallTrafficKeys(&k.keys, conn, &secret, QTL_CLIENT, true, OwnDirection(conn, QTL_CLIENT)));
  // Switches the client direction to the secured parameters; a HelloRetryRequest switches it back
  // to the initial ones.
  conn->client = &conn->secure;
  return 0;
}

int qtl_tls13_handle_handshake_master_secret(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const qtl_ecc_preferences* ecc = nullptr;
  QTL_TRY(qtl_connection_get_ecc_preferences(conn, &ecc));
  QTL_ENSURE_REF(ecc);
  Keys k;
  QTL_TRY(qtl_tls13_keys_from_conn(&k.keys, conn));
  qtl_blob shared{};
  // Computing the shared secret also wipes the key shares and PSK secrets, so the step cannot be
  // repeated and the early secret must already be extracted. A failure is kept in rc so that
  // shared is freed first.
  int rc = qtl_tls13_compute_shared_secret(conn, &shared);
  if (rc == 0) rc = qtl_tls13_extract_handshake_secret(&k.keys, &shared);
  QTL_TRY(qtl_free(&shared));
  return rc;
}

int qtl_tls13_handle_handshake_traffic_secret(qtl_connection* conn, int side) {
  QTL_ENSURE_REF(conn);
  Keys k;
  QTL_TRY(qtl_tls13_keys_from_conn(&k.keys, conn));
  QTL_ENSURE(k.keys.size <= QTL_TLS13_SECRET_MAX_LEN, QTL_ERR_SAFETY);
  uint8_t* finished = nullptr;
  qtl_secret_type type = QTL_CLIENT_HANDSHAKE_TRAFFIC_SECRET;
  if (side == QTL_CLIENT) {
    // The client key may still hold the early-data key.
    const qtl_cipher* cipher = nullptr;
    QTL_TRY(Cipher(conn, &cipher));
    conn->client = &conn->secure;
    // InstallTrafficKeys initialises the session key again below, so the old one is destroyed
    // first. The server key carries no early data and needs no such step.
    QTL_TRY(cipher->destroy_key(&conn->secure.client_key));
    finished = conn->handshake.client_finished;
  } else {
    conn->server = &conn->secure;
    finished = conn->handshake.server_finished;
    type = QTL_SERVER_HANDSHAKE_TRAFFIC_SECRET;
  }
  QTL_ENSURE_REF(conn->handshake.hashes);
  uint8_t secret_bytes[QTL_TLS13_SECRET_MAX_LEN] = {0};
  qtl_blob secret{};
  QTL_TRY(qtl_blob_init(&secret, secret_bytes, k.keys.size));
  // Reads the transcript saved at ServerHello instead of the running one. With early data the
  // client key is installed later, after EncryptedExtensions or EndOfEarlyData, when the running
  // transcript has moved past the point both ends must use.
  QTL_TRY(qtl_tls13_derive_handshake_traffic_secret(&k.keys, &conn->handshake.hashes->server_hello_copy, &secret,
                                                    static_cast<qtl_tls13_mode>(side)));
  QTL_TRY(SecretReady(conn, type, secret));
  QTL_TRY(InstallTrafficKeys(&k.keys, conn, &secret, side, true, OwnDirection(conn, side)));
  qtl_blob finished_key{};
  // The finished key is kept in the connection, in the buffer of the side it belongs to, because
  // the traffic secret it comes from is cleared below.
  QTL_TRY(qtl_blob_init(&finished_key, finished, k.keys.size));
  QTL_TRY(qtl_tls13_derive_finished_key(&k.keys, &secret, &finished_key));
  memset(secret_bytes, 0, sizeof(secret_bytes));
  return 0;
}

// Replaces the running handshake secret with the master secret. Anything still to be derived from
// the handshake secret, such as a client traffic key held back by early data, has to come first.
int qtl_tls13_handle_master_secret(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  Keys k;
  QTL_TRY(qtl_tls13_keys_from_conn(&k.keys, conn));
  return qtl_tls13_extract_master_secret(&k.keys);
}

int qtl_tls13_handle_application_secret(qtl_connection* conn, int side) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(conn->handshake.hashes);
  Keys k;
  QTL_TRY(qtl_tls13_keys_from_conn(&k.keys, conn));
  QTL_ENSURE(k.keys.size <= QTL_TLS13_SECRET_MAX_LEN, QTL_ERR_SAFETY);
  qtl_blob secret{};
  // The secret is derived straight into the connection, where qtl_update_application_traffic_keys
  // later finds it as the starting point for the next one.
  QTL_TRY(qtl_blob_init(&secret, AppSecret(conn, side), k.keys.size));
  // The saved transcript ends at the server's Finished, so both ends get the same secret even
  // though they run this at different messages.
  QTL_TRY(qtl_tls13_derive_application_secret(&k.keys, &conn->handshake.hashes->server_finished_copy, &secret,
                                              static_cast<qtl_tls13_mode>(side)));
  QTL_TRY(SecretReady(conn, side == QTL_CLIENT ? QTL_CLIENT_APPLICATION_TRAFFIC_SECRET
                                                : QTL_SERVER_APPLICATION_TRAFFIC_SECRET,
                      secret));
  // No init: the handshake step has initialised this session key, and the new key replaces the
  // handshake key on it.
  return InstallTrafficKeys(&k.keys, conn, &secret, side, false, OwnDirection(conn, side));
}

int qtl_tls13_handle_resumption_master_secret(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  Keys k;
  QTL_TRY(qtl_tls13_keys_from_conn(&k.keys, conn));
  qtl_hash_state transcript{};
  // The resumption secret covers the transcript through the client's Finished, so this has to run
  // once that message is hashed; an earlier call would give the two ends different secrets.
  QTL_TRY(RunningTranscript(conn, k.keys, &transcript));
  qtl_blob secret{};
  QTL_TRY(qtl_blob_init(&secret, conn->resumption_master_secret, k.keys.size));
  return qtl_tls13_derive_resumption_master_secret(&k.keys, &transcript, &secret);
}

int qtl_tls13_compute_ecc_shared_secret(qtl_connection* conn, qtl_blob* shared_secret) {
  QTL_ENSURE_REF(conn);
  const qtl_ecc_preferences* ecc = nullptr;
  QTL_TRY(qtl_connection_get_ecc_preferences(conn, &ecc));
  QTL_ENSURE_REF(ecc);
  qtl_ecc_evp_params* server = &conn->kex_params.server_ecc_params;
  qtl_ecc_evp_params* client = &conn->kex_params.client_ecc_params;
  QTL_ENSURE_REF(server->negotiated_curve);
  QTL_ENSURE_REF(client->negotiated_curve);
  // Compares the curve records by address, so both sides must refer to the same record, not to
  // equal copies.
  QTL_ENSURE(server->negotiated_curve == client->negotiated_curve, QTL_ERR_SAFETY);
  // Our own parameters go first and the peer's second, so the order flips with the mode.
  if (conn->mode == QTL_CLIENT) return qtl_ecc_evp_compute_shared_secret_from_params(client, server, shared_secret);
  return qtl_ecc_evp_compute_shared_secret_from_params(server, client, shared_secret);
}

int qtl_tls13_compute_pq_hybrid_shared_secret(qtl_connection* conn, qtl_blob* shared_secret) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(shared_secret);
  // In a hybrid exchange the classical share lives in the group parameters.
  QTL_ENSURE(conn->kex_params.server_ecc_params.negotiated_curve == nullptr, QTL_ERR_SAFETY);
  QTL_ENSURE(conn->kex_params.server_ecc_params.evp_pkey == nullptr, QTL_ERR_SAFETY);
  qtl_kem_group_params* server = &conn->kex_params.server_kem_group_params;
  qtl_kem_group_params* client = &conn->kex_params.client_kem_group_params;
  qtl_ecc_evp_params* own = conn->mode == QTL_CLIENT ? &client->ecc_params : &server->ecc_params;
  qtl_ecc_evp_params* peer = conn->mode == QTL_CLIENT ? &server->ecc_params : &client->ecc_params;

  // The KEM secret: decapsulated by the client, encapsulated by the server,
  // both into the chosen client share's parameters.
  const qtl_blob* kem_secret = &client->kem_params.shared_secret;
  QTL_ENSURE_REF(kem_secret->data);
  QTL_ENSURE_REF(server->kem_group);
  QTL_ENSURE_REF(server->kem_group->kem);
  // The length must match the KEM's exactly, since it decides where the combined secret ends.
  QTL_ENSURE(kem_secret->size == server->kem_group->kem->shared_secret_key_length, QTL_ERR_SAFETY);

  qtl_blob ecdhe{};
  QTL_TRY(qtl_ecc_evp_compute_shared_secret_from_params(own, peer, &ecdhe));
  // The ECDHE secret comes first and the KEM secret directly after it: with 32 bytes each the
  // result has 64 bytes and the KEM part starts at offset 32. Both ends must join them in this
  // order or their handshake secrets differ.
  int rc = qtl_alloc(shared_secret, ecdhe.size + kem_secret->size);
  if (rc == 0) {
    memcpy(shared_secret->data, ecdhe.data, ecdhe.size);
    memcpy(shared_secret->data + ecdhe.size, kem_secret->data, kem_secret->size);
  }
  // Runs even when the allocation failed, so the classical secret is erased before rc is returned.
  QTL_TRY(qtl_blob_zeroize_free(&ecdhe));
  return rc;
}

int qtl_tls13_compute_shared_secret(qtl_connection* conn, qtl_blob* shared_secret) {
  QTL_ENSURE_REF(conn);
  // A KEM group on the server's side marks a hybrid exchange; otherwise the plain ECC parameters
  // are used.
  if (conn->kex_params.server_kem_group_params.kem_group != nullptr) {
    QTL_ENSURE_REF(shared_secret);
    QTL_TRY(qtl_tls13_compute_pq_hybrid_shared_secret(conn, shared_secret));
  } else {
    QTL_TRY(qtl_tls13_compute_ecc_shared_secret(conn, shared_secret));
  }
  // The private shares have served their purpose once the secret exists, and wiping them keeps
  // forward secrecy. Nothing after this point may read them or the PSK secrets.
  QTL_TRY(qtl_connection_wipe_all_keyshares(conn));
  QTL_TRY(qtl_psk_parameters_wipe_secrets(&conn->psk_params));
  return 0;
}

int qtl_tls13_mac_verify(qtl_tls13_keys* keys, const qtl_blob* finished_verify, const qtl_blob* wire_verify) {
  QTL_ENSURE_REF(keys);
  QTL_ENSURE_REF(finished_verify);
  QTL_ENSURE_REF(wire_verify);
  QTL_ENSURE_REF(wire_verify->data);
  // Both lengths are pinned to the hash size before the comparison, which reads keys->size bytes
  // from each buffer.
  QTL_ENSURE(wire_verify->size == keys->size, QTL_ERR_SAFETY);
  QTL_ENSURE(finished_verify->size == keys->size, QTL_ERR_SAFETY);
  // Constant time, so that the duration does not tell how many leading bytes of a forged MAC were
  // right.
  QTL_ENSURE(qtl_constant_time_equals(finished_verify->data, wire_verify->data, keys->size), QTL_ERR_BAD_MESSAGE);
  return 0;
}

int qtl_update_application_traffic_keys(qtl_connection* conn, int side, int direction) {
  QTL_ENSURE_REF(conn);
  Keys k;
  QTL_TRY(qtl_tls13_keys_from_conn(&k.keys, conn));
  QTL_ENSURE(k.keys.size <= QTL_TLS13_SECRET_MAX_LEN, QTL_ERR_SAFETY);
  uint8_t* stored = AppSecret(conn, side);
  qtl_blob old_secret{}, new_secret{};
  uint8_t new_bytes[QTL_TLS13_SECRET_MAX_LEN] = {0};
  QTL_TRY(qtl_blob_init(&old_secret, stored, k.keys.size));
  QTL_TRY(qtl_blob_init(&new_secret, new_bytes, k.keys.size));
  // Derives the next secret into a local buffer, because the old one is both the input and the
  // stored value.
  QTL_TRY(qtl_tls13_update_application_traffic_secret(&k.keys, &old_secret, &new_secret));
  QTL_TRY(InstallTrafficKeys(&k.keys, conn, &new_secret, side, false, direction));
  // Stored after the new key is installed, so a failed derivation or install leaves the old secret
  // in place. The next update starts from this value.
  memcpy(stored, new_bytes, k.keys.size);
  memset(new_bytes, 0, sizeof(new_bytes));
  return 0;
}

int qtl_tls13_client_handle_secrets(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  switch (qtl_conn_get_current_message_type(conn)) {
    case CLIENT_HELLO:
      // Early data follows the ClientHello directly, so its key is needed before any answer from
      // the server.
      if (conn->early_data_state == EARLY_DATA_REQUESTED) {
        QTL_TRY(qtl_tls13_handle_early_secret(conn));
        QTL_TRY(qtl_tls13_handle_early_traffic_secret(conn));
      }
      break;
    case HELLO_RETRY_MSG:
      // Early data may have moved the client direction to the secured parameters; the second
      // ClientHello goes out in the clear, so it is moved back.
      conn->client = &conn->initial;
      break;
    case SERVER_HELLO:
      QTL_TRY(qtl_tls13_handle_early_secret(conn));
      QTL_TRY(qtl_tls13_handle_handshake_master_secret(conn));
      QTL_TRY(qtl_tls13_handle_handshake_traffic_secret(conn, QTL_SERVER));
      // While the request is still open the client side keeps its early-data key. Its handshake
      // key comes at EncryptedExtensions if the data was rejected, or at EndOfEarlyData, which is
      // itself sent under the early key.
      if (conn->early_data_state != EARLY_DATA_REQUESTED) {
        QTL_TRY(qtl_tls13_handle_handshake_traffic_secret(conn, QTL_CLIENT));
      }
      break;
    case ENCRYPTED_EXTENSIONS:
      if (conn->early_data_state == EARLY_DATA_REJECTED) {
        QTL_TRY(qtl_tls13_handle_handshake_traffic_secret(conn, QTL_CLIENT));
      }
      break;
    case END_OF_EARLY_DATA:
      QTL_TRY(qtl_tls13_handle_handshake_traffic_secret(conn, QTL_CLIENT));
      break;
    case CLIENT_FINISHED:
      // The client waits until its own Finished, which still goes out under the handshake key. The
      // master secret has to precede the two application secrets, and the resumption secret is
      // derived from it as well.
      QTL_TRY(qtl_tls13_handle_master_secret(conn));
      QTL_TRY(qtl_tls13_handle_application_secret(conn, QTL_SERVER));
      QTL_TRY(qtl_tls13_handle_application_secret(conn, QTL_CLIENT));
      QTL_TRY(qtl_tls13_handle_resumption_master_secret(conn));
      break;
    default:
      break;
  }
  return 0;
}

namespace {

int ServerHandleSecrets(qtl_connection* conn) {
  const bool accepted = conn->early_data_state == EARLY_DATA_ACCEPTED;
  switch (qtl_conn_get_current_message_type(conn)) {
    case CLIENT_HELLO:
      QTL_TRY(qtl_tls13_handle_early_secret(conn));
      if (accepted) QTL_TRY(qtl_tls13_handle_early_traffic_secret(conn));
      break;
    case HELLO_RETRY_MSG:
      conn->client = &conn->initial;
      break;
    case SERVER_HELLO:
      QTL_TRY(qtl_tls13_handle_handshake_master_secret(conn));
      QTL_TRY(qtl_tls13_handle_handshake_traffic_secret(conn, QTL_SERVER));
      // With accepted early data the server still reads under the early key, so the client's
      // handshake key waits for EndOfEarlyData.
      if (!accepted) QTL_TRY(qtl_tls13_handle_handshake_traffic_secret(conn, QTL_CLIENT));
      break;
    case SERVER_FINISHED:
      // With accepted early data the client's handshake traffic secret is not derived yet, and
      // extracting the master secret now would overwrite the running secret it needs. Both steps
      // then move to EndOfEarlyData.
      if (!accepted) {
        QTL_TRY(qtl_tls13_handle_master_secret(conn));
        QTL_TRY(qtl_tls13_handle_application_secret(conn, QTL_SERVER));
      }
      break;
    case END_OF_EARLY_DATA:
      // Must stay ahead of the master secret, which replaces the handshake secret this line
      // derives from.
      QTL_TRY(qtl_tls13_handle_handshake_traffic_secret(conn, QTL_CLIENT));
      QTL_TRY(qtl_tls13_handle_master_secret(conn));
      QTL_TRY(qtl_tls13_handle_application_secret(conn, QTL_SERVER));
      break;
    case CLIENT_FINISHED:
      // The client's Finished is read under its handshake key, so the client's application key
      // replaces that key here and not together with the server's.
      QTL_TRY(qtl_tls13_handle_application_secret(conn, QTL_CLIENT));
      QTL_TRY(qtl_tls13_handle_resumption_master_secret(conn));
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

int qtl_tls13_handle_secrets(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Earlier versions have a different key schedule, so the call succeeds without touching any
  // secret.
  if (conn->actual_protocol_version < QTL_TLS13) return 0;
  if (conn->mode == QTL_CLIENT) return qtl_tls13_client_handle_secrets(conn);
  return ServerHandleSecrets(conn);
}

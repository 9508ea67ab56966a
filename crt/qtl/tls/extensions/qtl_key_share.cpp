// key_share: the client's shares (most preferred hybrid group, then most
// preferred curve; after a HelloRetryRequest only the group asked for), the
// server's pick of one received share, and the server's share or the
// HelloRetryRequest's selected group.
#include "crypto/qtl_pq_crypto.h"
#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_ecc_preferences.h"
#include "tls/qtl_handshake.h"
#include "tls/qtl_handshake_type_selection.h"
#include "tls/qtl_kem_preferences.h"
#include "utils/qtl_result.h"

namespace {

// Builds and parses the key_share extension for both ends, with results kept in conn->kex_params:
// the client_ members hold the client's keys, the server_ members the server's pick and keys. The
// server stores the best usable share it receives, qtl_extensions_server_key_share_select turns it
// into the pick or asks for a retry, and the send handler answers it. Received shares count only
// for groups already matched from supported_groups, so that extension must be read first. A hybrid
// share joins an EC point with KEM data, and the KEM ciphertext is handled through the client's
// KEM parameters on both ends.
int Preferences(qtl_connection* conn, const qtl_ecc_preferences** ecc, const qtl_kem_preferences** kem) {
  *ecc = nullptr;
  *kem = nullptr;
  if (qtl_connection_get_ecc_preferences(conn, ecc) != 0 || *ecc == nullptr) QTL_BAIL(QTL_ERR_NULL);
  if (qtl_connection_get_kem_preferences(conn, kem) != 0 || *kem == nullptr) QTL_BAIL(QTL_ERR_NULL);
  return 0;
}

bool KemUsable(const qtl_kem_group* group) { return group != nullptr && qtl_kem_is_implemented(group->kem); }

// The first hybrid group the client offers, if any: a group whose KEM has
// no implementation here cannot make a share and is passed over.
const qtl_kem_group* FirstUsableGroup(const qtl_kem_preferences* kem) {
  for (uint8_t i = 0; i < kem->tls13_kem_group_count; i++) {
    if (KemUsable(kem->tls13_kem_groups[i])) return kem->tls13_kem_groups[i];
  }
  return nullptr;
}

// ClientSendHybrid relies on this test: it makes sure FirstUsableGroup cannot return null there.
bool HybridEnabled(const qtl_kem_preferences* kem) { return qtl_pq_is_enabled() && FirstUsableGroup(kem) != nullptr; }

int ClientSendHybrid(qtl_connection* conn, const qtl_kem_preferences* kem, qtl_stuffer* out) {
  qtl_kex_parameters& kex = conn->kex_params;
  const qtl_kem_group* group = nullptr;
  if (qtl_is_hello_retry_handshake(conn)) {
    // After a retry request the group is the one RecvServerHybrid recorded. Null means the server
    // did not ask for a hybrid group, so no entry is written and ClientSendEcc supplies the only
    // share.
    group = kex.server_kem_group_params.kem_group;
    if (group == nullptr) return 0;
    // A key left from another group must go, because qtl_ecdhe_send_public_key keeps any key it
    // finds. When the group is unchanged, the existing EC key is used again.
    if (kex.client_kem_group_params.kem_group != group) QTL_TRY(qtl_kem_group_free(&kex.client_kem_group_params));
  } else {
    group = FirstUsableGroup(kem);
  }
  qtl_kem_group_params& params = kex.client_kem_group_params;
  params.kem_group = group;
  QTL_TRY(qtl_stuffer_write_uint16(out, group->iana_id));
  qtl_stuffer_reservation length{};
  QTL_TRY(qtl_stuffer_reserve_uint16(out, &length));
  params.ecc_params.negotiated_curve = group->curve;
  QTL_TRY(qtl_ecdhe_send_public_key(&params.ecc_params, out));
  params.kem_params.kem = group->kem;
  QTL_TRY(qtl_kem_send_public_key(out, &params.kem_params));
  return qtl_stuffer_write_vector_size(&length);
}

int ClientSendEcc(qtl_connection* conn, const qtl_ecc_preferences* ecc, qtl_stuffer* out) {
  qtl_kex_parameters& kex = conn->kex_params;
  const qtl_ecc_named_curve* curve = nullptr;
  if (qtl_is_hello_retry_handshake(conn)) {
    curve = kex.server_ecc_params.negotiated_curve;
    // Null here means the retry request named a hybrid group, which ClientSendHybrid has already
    // answered.
    if (curve == nullptr) return 0;
    if (kex.client_ecc_params.negotiated_curve != curve) {
      QTL_TRY(qtl_ecc_evp_params_free(&kex.client_ecc_params));
    }
  } else {
    // A first ClientHello offers one curve, the first in the list, so an empty list cannot be
    // served.
    QTL_ENSURE(ecc->count > 0, QTL_ERR_NULL);
    curve = ecc->ecc_curves[0];
  }
  kex.client_ecc_params.negotiated_curve = curve;
  return qtl_ecdhe_parameters_send(&kex.client_ecc_params, out);
}

int qtl_client_key_share_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  const qtl_ecc_preferences* ecc = nullptr;
  const qtl_kem_preferences* kem = nullptr;
  qtl_stuffer_reservation list{};
  // The list length covers both entries. With one curve of share size 32 and no hybrid entry it
  // becomes 2 + 2 + 32 = 36.
  QTL_TRY(qtl_stuffer_reserve_uint16(out, &list));
  QTL_TRY(Preferences(conn, &ecc, &kem));
  if (HybridEnabled(kem)) QTL_TRY(ClientSendHybrid(conn, kem, out));
  QTL_TRY(ClientSendEcc(conn, ecc, out));
  return qtl_stuffer_write_vector_size(&list);
}

// Whether the entry's curve is usable and more preferred than the share held.
const qtl_ecc_named_curve* EccCandidate(qtl_connection* conn, const qtl_ecc_preferences* ecc, uint16_t group) {
  const qtl_kex_parameters& kex = conn->kex_params;
  for (uint8_t i = 0; i < ecc->count && i < QTL_ECC_PREFERENCES_MAX; i++) {
    const qtl_ecc_named_curve* curve = ecc->ecc_curves[i];
    if (curve == nullptr) return nullptr;
    // Reaching the held curve ends the search, since everything after it is less preferred. With
    // preferences A, B, C and a share for B held, a share for A replaces it, while one for C or a
    // second B is ignored.
    if (curve == kex.client_ecc_params.negotiated_curve) return nullptr;
    // The client must also have listed the curve in supported_groups; a share for one it did not
    // list is passed over.
    if (kex.mutual_curves[i] == nullptr) continue;
    if (curve->iana_id == group) return curve;
  }
  return nullptr;
}

int RecvEccShare(qtl_connection* conn, const qtl_ecc_preferences* ecc, uint16_t group, qtl_stuffer* share,
                 bool* accepted) {
  // A null entry in the preferences is a setup error and fails the handshake, unlike an unparsable
  // point below, which is merely not accepted.
  for (uint8_t i = 0; i < ecc->count; i++) QTL_ENSURE_REF(ecc->ecc_curves[i]);
  const qtl_ecc_named_curve* curve = EccCandidate(conn, ecc, group);
  if (curve == nullptr || qtl_stuffer_data_available(share) != curve->share_size) return 0;
  qtl_blob point{};
  QTL_TRY(qtl_ecc_evp_read_params_point(share, curve->share_size, &point));
  // Parsing goes into a local, so a bad point leaves the held share untouched. On success the old
  // key is freed and ownership of the new one passes to the connection with the struct copy.
  qtl_ecc_evp_params candidate{curve, nullptr};
  if (qtl_ecc_evp_parse_params_point(&point, &candidate) != 0) return 0;
  QTL_TRY(qtl_ecc_evp_params_free(&conn->kex_params.client_ecc_params));
  conn->kex_params.client_ecc_params = candidate;
  *accepted = true;
  return 0;
}

// The same walk as EccCandidate, but a null preference entry is reported through bad, because a
// null return already means no match.
const qtl_kem_group* KemCandidate(qtl_connection* conn, const qtl_kem_preferences* kem, uint16_t group, bool* bad) {
  const qtl_kex_parameters& kex = conn->kex_params;
  for (uint8_t i = 0; i < kem->tls13_kem_group_count && i < QTL_MAX_KEM_GROUPS; i++) {
    const qtl_kem_group* candidate = kem->tls13_kem_groups[i];
    if (candidate == nullptr) {
      *bad = true;
      return nullptr;
    }
    if (candidate == kex.client_kem_group_params.kem_group) return nullptr;
    if (kex.mutual_kem_groups[i] == nullptr) continue;
    if (candidate->iana_id == group) return candidate;
  }
  return nullptr;
}

int RecvHybridShare(qtl_connection* conn, const qtl_kem_preferences* kem, uint16_t group, qtl_stuffer* share,
                    bool* accepted) {
  if (!HybridEnabled(kem)) return 0;
  bool bad = false;
  const qtl_kem_group* candidate = KemCandidate(conn, kem, group, &bad);
  QTL_ENSURE(!bad, QTL_ERR_NULL);
  if (candidate == nullptr || !KemUsable(candidate)) return 0;
  // The share must have exactly the size this group fixes, and the inner EC length must equal the
  // curve's, before any key is parsed.
  if (qtl_stuffer_data_available(share) != candidate->client_share_size) return 0;
  uint16_t ec_length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(share, &ec_length));
  if (ec_length != candidate->curve->share_size) return 0;
  qtl_blob point{};
  QTL_TRY(qtl_ecc_evp_read_params_point(share, ec_length, &point));
  qtl_kem_group_params params{};
  params.kem_group = candidate;
  params.ecc_params.negotiated_curve = candidate->curve;
  params.kem_params.kem = candidate->kem;
  if (qtl_ecc_evp_parse_params_point(&point, &params.ecc_params) != 0 ||
      qtl_kem_recv_public_key(share, &params.kem_params) != 0) {
    // Either half may already own memory when the other fails, so the whole local is released; the
    // share held before stays in place.
    qtl_kem_group_free(&params);
    return 0;
  }
  // Only a fully parsed share gets this far. The old one is freed first because the copy
  // overwrites its pointers, and params must not be freed afterwards.
  QTL_TRY(qtl_kem_group_free(&conn->kex_params.client_kem_group_params));
  conn->kex_params.client_kem_group_params = params;
  *accepted = true;
  return 0;
}

int qtl_client_key_share_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(in);
  uint16_t list_length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &list_length));
  // The list must fill the extension exactly, so missing and trailing bytes both fail.
  QTL_ENSURE(list_length == qtl_stuffer_data_available(in), QTL_ERR_BAD_MESSAGE);
  const qtl_ecc_preferences* ecc = nullptr;
  const qtl_kem_preferences* kem = nullptr;
  QTL_TRY(Preferences(conn, &ecc, &kem));
  uint32_t entries = 0;
  bool ecc_accepted = false;
  bool hybrid_accepted = false;
  while (qtl_stuffer_data_available(in) > 0) {
    uint16_t group = 0;
    uint16_t length = 0;
    if (qtl_stuffer_read_uint16(in, &group) != 0 || qtl_stuffer_read_uint16(in, &length) != 0) {
      QTL_BAIL(QTL_ERR_BAD_MESSAGE);
    }
    QTL_ENSURE(length <= qtl_stuffer_data_available(in), QTL_ERR_BAD_MESSAGE);
    uint8_t* body = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, length));
    QTL_ENSURE(length == 0 || body != nullptr, QTL_ERR_BAD_MESSAGE);
    // Counts entries for unknown groups too, since the retry check below is about what the client
    // sent, not what was accepted.
    entries++;
    // Each parser reads its own view of the entry.
    qtl_blob blob{};
    qtl_stuffer share{};
    QTL_TRY(qtl_blob_init(&blob, length ? body : nullptr, length));
    QTL_TRY(qtl_stuffer_init(&share, &blob));
    QTL_TRY(qtl_stuffer_skip_write(&share, length));
    QTL_TRY(RecvEccShare(conn, ecc, group, &share, &ecc_accepted));
    // The EC parser may have consumed part of the entry, so the view is rewound before the hybrid
    // parser sees it.
    QTL_TRY(qtl_stuffer_reread(&share));
    QTL_TRY(RecvHybridShare(conn, kem, group, &share, &hybrid_accepted));
  }
  // A ClientHello that answers our HelloRetryRequest carries one share.
  if (qtl_is_hello_retry_handshake(conn)) QTL_ENSURE(entries == 1, QTL_ERR_BAD_MESSAGE);
  // Shares skipped as unsupported or unparsable are not errors in themselves; only when none was
  // accepted does the server ask for a new ClientHello.
  if (!ecc_accepted && !hybrid_accepted) QTL_TRY(qtl_set_hello_retry_required(conn));
  return 0;
}

// The server's EC share answers the client's share for the chosen curve.
int qtl_server_key_share_send_check_ecdhe(qtl_connection* conn) {
  const qtl_ecc_preferences* ecc = nullptr;
  if (qtl_connection_get_ecc_preferences(conn, &ecc) != 0 || ecc == nullptr) QTL_BAIL(QTL_ERR_NULL);
  const qtl_kex_parameters& kex = conn->kex_params;
  const qtl_ecc_named_curve* chosen = kex.server_ecc_params.negotiated_curve;
  QTL_ENSURE_REF(chosen);
  // Curves are compared by pointer, so both sides must refer to the same curve object. The
  // client's key must be present too, as a matching curve alone gives nothing to exchange with.
  QTL_ENSURE(chosen == kex.client_ecc_params.negotiated_curve && kex.client_ecc_params.evp_pkey != nullptr,
             QTL_ERR_BAD_KEY_SHARE);
  return 0;
}

int ServerSendEcc(qtl_connection* conn, qtl_stuffer* out) {
  QTL_TRY(qtl_server_key_share_send_check_ecdhe(conn));
  return qtl_ecdhe_parameters_send(&conn->kex_params.server_ecc_params, out);
}

// The server's hybrid share answers the client's share for the chosen group:
// same group and curve, the client's EC key and a KEM public key of the
// KEM's length.
int qtl_server_key_share_send_check_pq_hybrid(qtl_connection* conn) {
  QTL_ENSURE(qtl_pq_is_enabled(), QTL_ERR_PQ_DISABLED);
  const qtl_kex_parameters& kex = conn->kex_params;
  const qtl_kem_group_params& server = kex.server_kem_group_params;
  const qtl_kem_group_params& client = kex.client_kem_group_params;
  const qtl_kem_group* group = server.kem_group;
  QTL_ENSURE_REF(group);
  QTL_ENSURE_REF(server.kem_params.kem);
  QTL_ENSURE_REF(server.ecc_params.negotiated_curve);
  const qtl_kem_preferences* kem = nullptr;
  if (qtl_connection_get_kem_preferences(conn, &kem) != 0 || kem == nullptr) QTL_BAIL(QTL_ERR_NULL);
  QTL_ENSURE(qtl_kem_preferences_includes_tls13_kem_group(kem, group->iana_id), QTL_ERR_KEM_UNSUPPORTED_PARAMS);
  QTL_ENSURE(client.kem_group == group, QTL_ERR_BAD_KEY_SHARE);
  QTL_ENSURE(client.ecc_params.negotiated_curve == server.ecc_params.negotiated_curve, QTL_ERR_BAD_KEY_SHARE);
  QTL_ENSURE(client.ecc_params.evp_pkey != nullptr, QTL_ERR_BAD_KEY_SHARE);
  QTL_ENSURE(client.kem_params.kem == group->kem, QTL_ERR_BAD_KEY_SHARE);
  // qtl_kem_send_ciphertext works from this public key, so it has to be there at full length
  // before the share is begun.
  QTL_ENSURE(client.kem_params.public_key.data != nullptr &&
                 client.kem_params.public_key.size == group->kem->public_key_length,
             QTL_ERR_BAD_KEY_SHARE);
  return 0;
}

int ServerSendHybrid(qtl_connection* conn, qtl_stuffer* out) {
  QTL_TRY(qtl_server_key_share_send_check_pq_hybrid(conn));
  qtl_kem_group_params& server = conn->kex_params.server_kem_group_params;
  qtl_kem_group_params& client = conn->kex_params.client_kem_group_params;
  QTL_TRY(qtl_stuffer_write_uint16(out, server.kem_group->iana_id));
  qtl_stuffer_reservation length{};
  QTL_TRY(qtl_stuffer_reserve_uint16(out, &length));
  QTL_TRY(qtl_ecdhe_send_public_key(&server.ecc_params, out));
  // The ciphertext is made for the client's public key, so it comes from the client parameters,
  // while the EC point above is the server's own.
  QTL_TRY(qtl_kem_send_ciphertext(out, &client.kem_params));
  return qtl_stuffer_write_vector_size(&length);
}

int qtl_server_key_share_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  const qtl_kex_parameters& kex = conn->kex_params;
  const qtl_ecc_named_curve* curve = kex.server_ecc_params.negotiated_curve;
  const qtl_kem_group* group = kex.server_kem_group_params.kem_group;
  // Exactly one of curve and group must be set; both null or both set fails. The code below
  // depends on it when it takes group as non-null whenever curve is null.
  QTL_ENSURE((curve == nullptr) != (group == nullptr), QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  // A retry request carries just the two-byte group id and no key.
  if (qtl_is_hello_retry_message(conn)) return qtl_stuffer_write_uint16(out, curve ? curve->iana_id : group->iana_id);
  if (curve != nullptr) return ServerSendEcc(conn, out);
  return ServerSendHybrid(conn, out);
}

const qtl_ecc_named_curve* FindCurve(const qtl_ecc_preferences* ecc, uint16_t id) {
  for (uint8_t i = 0; i < ecc->count; i++) {
    if (ecc->ecc_curves[i] != nullptr && ecc->ecc_curves[i]->iana_id == id) return ecc->ecc_curves[i];
  }
  return nullptr;
}

const qtl_kem_group* FindGroup(const qtl_kem_preferences* kem, uint16_t id) {
  for (uint8_t i = 0; i < kem->tls13_kem_group_count; i++) {
    if (kem->tls13_kem_groups[i] != nullptr && kem->tls13_kem_groups[i]->iana_id == id) return kem->tls13_kem_groups[i];
  }
  return nullptr;
}

int RecvServerEcc(qtl_connection* conn, const qtl_ecc_named_curve* curve, qtl_stuffer* in) {
  qtl_kex_parameters& kex = conn->kex_params;
  // Recorded before the retry test because ClientSendEcc reads it to build the second ClientHello.
  kex.server_ecc_params.negotiated_curve = curve;
  if (qtl_is_hello_retry_message(conn)) return 0;
  // The client can only finish with a curve it sent a share for and still holds the key to.
  QTL_ENSURE(curve == kex.client_ecc_params.negotiated_curve && kex.client_ecc_params.evp_pkey != nullptr,
             QTL_ERR_BAD_KEY_SHARE);
  uint16_t length = 0;
  QTL_ENSURE(qtl_stuffer_read_uint16(in, &length) == 0, QTL_ERR_BAD_KEY_SHARE);
  QTL_ENSURE(length <= qtl_stuffer_data_available(in), QTL_ERR_BAD_KEY_SHARE);
  qtl_blob point{};
  QTL_ENSURE(qtl_ecc_evp_read_params_point(in, length, &point) == 0, QTL_ERR_BAD_KEY_SHARE);
  QTL_TRY(qtl_ecc_evp_params_free(&kex.server_ecc_params));
  QTL_ENSURE(qtl_ecc_evp_parse_params_point(&point, &kex.server_ecc_params) == 0, QTL_ERR_BAD_KEY_SHARE);
  QTL_ENSURE(kex.server_ecc_params.evp_pkey != nullptr, QTL_ERR_BAD_KEY_SHARE);
  return 0;
}

int RecvServerHybrid(qtl_connection* conn, const qtl_kem_group* group, qtl_stuffer* in) {
  QTL_ENSURE(qtl_pq_is_enabled(), QTL_ERR_PQ_DISABLED);
  qtl_kex_parameters& kex = conn->kex_params;
  qtl_kem_group_params& server = kex.server_kem_group_params;
  qtl_kem_group_params& client = kex.client_kem_group_params;
  server.kem_group = group;
  server.kem_params.kem = group->kem;
  server.ecc_params.negotiated_curve = group->curve;
  if (qtl_is_hello_retry_message(conn)) return 0;
  QTL_ENSURE(client.kem_params.private_key.data != nullptr && client.ecc_params.evp_pkey != nullptr,
             QTL_ERR_BAD_KEY_SHARE);
  QTL_ENSURE(client.kem_group == group, QTL_ERR_BAD_KEY_SHARE);
  uint16_t length = 0;
  QTL_ENSURE(qtl_stuffer_read_uint16(in, &length) == 0, QTL_ERR_BAD_KEY_SHARE);
  // The share must be exactly the group's size and also the last thing in the extension.
  QTL_ENSURE(length == group->server_share_size && length == qtl_stuffer_data_available(in), QTL_ERR_BAD_KEY_SHARE);
  uint16_t ec_length = 0;
  QTL_ENSURE(qtl_stuffer_read_uint16(in, &ec_length) == 0, QTL_ERR_BAD_KEY_SHARE);
  QTL_ENSURE(ec_length == group->curve->share_size, QTL_ERR_BAD_KEY_SHARE);
  qtl_blob point{};
  QTL_ENSURE(qtl_ecc_evp_read_params_point(in, ec_length, &point) == 0, QTL_ERR_BAD_KEY_SHARE);
  QTL_TRY(qtl_ecc_evp_params_free(&server.ecc_params));
  QTL_ENSURE(qtl_ecc_evp_parse_params_point(&point, &server.ecc_params) == 0, QTL_ERR_BAD_KEY_SHARE);
  QTL_ENSURE(server.ecc_params.evp_pkey != nullptr, QTL_ERR_BAD_KEY_SHARE);
  // The ciphertext goes to the client parameters because they hold the private key that opens it.
  QTL_ENSURE(qtl_kem_recv_ciphertext(in, &client.kem_params) == 0, QTL_ERR_BAD_KEY_SHARE);
  return 0;
}

int qtl_server_key_share_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(in);
  uint16_t group = 0;
  QTL_ENSURE(qtl_stuffer_read_uint16(in, &group) == 0, QTL_ERR_BAD_KEY_SHARE);
  const qtl_ecc_preferences* ecc = nullptr;
  const qtl_kem_preferences* kem = nullptr;
  QTL_TRY(Preferences(conn, &ecc, &kem));
  // Curves are tried first; an id found in neither list, or a hybrid group whose KEM has no
  // implementation, is refused even in a retry request.
  const qtl_ecc_named_curve* curve = FindCurve(ecc, group);
  if (curve != nullptr) return RecvServerEcc(conn, curve, in);
  const qtl_kem_group* kem_group = FindGroup(kem, group);
  QTL_ENSURE(kem_group != nullptr && KemUsable(kem_group), QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  return RecvServerHybrid(conn, kem_group, in);
}

}  // namespace

int qtl_ecdhe_send_public_key(qtl_ecc_evp_params* params, qtl_stuffer* out) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(params->negotiated_curve);
  QTL_TRY(qtl_stuffer_write_uint16(out, params->negotiated_curve->share_size));
  // A key is made only when none exists, so a repeated call sends the same one. That is why the
  // client's senders free the old key when the group or curve changes.
  if (params->evp_pkey == nullptr) QTL_TRY(qtl_ecc_evp_generate_ephemeral_key(params));
  return qtl_ecc_evp_write_params_point(params, out);
}

int qtl_ecdhe_parameters_send(qtl_ecc_evp_params* params, qtl_stuffer* out) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(params->negotiated_curve);
  QTL_TRY(qtl_stuffer_write_uint16(out, params->negotiated_curve->iana_id));
  return qtl_ecdhe_send_public_key(params, out);
}

const qtl_extension_type qtl_client_key_share_extension = {
    51, 0, QTL_TLS13, qtl_client_key_share_send, qtl_client_key_share_recv, qtl_extension_always_send,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_key_share_extension = {
    51, 0, QTL_TLS13, qtl_server_key_share_send, qtl_server_key_share_recv, qtl_extension_always_send,
    qtl_extension_noop_if_missing};

int qtl_extensions_server_key_share_select(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const qtl_ecc_preferences* ecc = nullptr;
  const qtl_kem_preferences* kem = nullptr;
  QTL_TRY(Preferences(conn, &ecc, &kem));
  qtl_kex_parameters& kex = conn->kex_params;
  qtl_kem_group_params& server = kex.server_kem_group_params;
  const qtl_kem_group_params& client = kex.client_kem_group_params;
  // ChooseGroup must have found one common group by now; with none, a retry request would have
  // nothing to name.
  QTL_ENSURE((kex.server_ecc_params.negotiated_curve == nullptr) != (server.kem_group == nullptr),
             QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  // A received share outranks ChooseGroup's pick: if that was curve A but only a share for common
  // curve B was accepted, the server moves to B and needs no retry. Hybrid shares are looked at
  // first.
  if (client.kem_group != nullptr && client.kem_params.public_key.data != nullptr) {
    QTL_ENSURE_REF(client.ecc_params.negotiated_curve);
    QTL_ENSURE_REF(client.kem_params.kem);
    server.kem_group = client.kem_group;
    server.ecc_params.negotiated_curve = client.ecc_params.negotiated_curve;
    server.kem_params.kem = client.kem_params.kem;
    // Clearing the other kind keeps exactly one pick set, as qtl_server_key_share_send demands.
    kex.server_ecc_params.negotiated_curve = nullptr;
    return 0;
  }
  if (kex.client_ecc_params.negotiated_curve != nullptr && kex.client_ecc_params.evp_pkey != nullptr) {
    kex.server_ecc_params.negotiated_curve = kex.client_ecc_params.negotiated_curve;
    server.kem_group = nullptr;
    server.ecc_params.negotiated_curve = nullptr;
    server.kem_params.kem = nullptr;
    return 0;
  }
  // The pick made from supported_groups stays in place, and the retry request names it.
  return qtl_set_hello_retry_required(conn);
}

int qtl_extensions_client_key_share_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_client_key_share_extension, conn, out);
}
int qtl_extensions_client_key_share_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_key_share_extension, conn, in);
}
int qtl_extensions_server_key_share_send(qtl_connection* conn, qtl_stuffer* out) {
  return qtl_extension_send(&qtl_server_key_share_extension, conn, out);
}
int qtl_extensions_server_key_share_recv(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_server_key_share_extension, conn, in);
}

int qtl_extensions_server_key_share_send_size(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Type, length and group id, two bytes each.
  if (qtl_is_hello_retry_message(conn)) return 6;
  const qtl_ecc_named_curve* curve = conn->kex_params.server_ecc_params.negotiated_curve;
  // Type, extension length, group id and point length make 8 bytes; a 32-byte share gives 40.
  return curve == nullptr ? 0 : curve->share_size + 8;
}

int qtl_extensions_client_key_share_size(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  const qtl_ecc_preferences* ecc = nullptr;
  if (qtl_connection_get_ecc_preferences(conn, &ecc) != 0 || ecc == nullptr || ecc->count == 0) QTL_BAIL(QTL_ERR_NULL);
  // The list length adds two bytes to the server's 8, so a share size of 32 gives 42. The first
  // curve is the one ClientSendEcc offers in a first ClientHello.
  return ecc->ecc_curves[0]->share_size + 10;
}

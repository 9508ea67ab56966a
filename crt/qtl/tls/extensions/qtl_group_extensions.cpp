// supported_groups and ec_point_formats.
#include "crypto/qtl_pq_crypto.h"
#include "stuffer/qtl_stuffer.h"
#include "tls/extensions/qtl_extension_records.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_ecc_preferences.h"
#include "tls/qtl_kem_preferences.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_result.h"

namespace {

// Offers the client's curves and hybrid groups, and on the server matches that offer against its
// own preferences to pick one group. Matches go into mutual_curves and mutual_kem_groups at the
// server's preference index, and ChooseGroup scans those arrays from the front, so the result does
// not depend on the client's order. The pick lands in kex_params, where the key share code reads
// it, so supported_groups has to be processed before key_share. The point format handlers need
// little: one fixed body, and a flag noting that the client sent it.
constexpr uint8_t kUncompressed = 0;

// Callers dereference both results unchecked, so a lookup that succeeds with a null pointer is
// turned into an error here.
int Preferences(qtl_connection* conn, const qtl_ecc_preferences** ecc, const qtl_kem_preferences** kem) {
  *ecc = nullptr;
  *kem = nullptr;
  if (qtl_connection_get_ecc_preferences(conn, ecc) != 0 || *ecc == nullptr) QTL_BAIL(QTL_ERR_NULL);
  if (qtl_connection_get_kem_preferences(conn, kem) != 0 || *kem == nullptr) QTL_BAIL(QTL_ERR_NULL);
  return 0;
}

bool HybridGroupsApply(qtl_connection* conn) {
  return qtl_connection_get_protocol_version(conn) >= QTL_TLS13 && qtl_pq_is_enabled();
}

// Hybrid groups whose KEM has no operations are neither offered nor chosen:
// their KEM code is not in this build (see qtl_kex.cpp), and a group offered
// or taken here would be picked for a key exchange nobody can compute.
bool Usable(const qtl_kem_group* group) {
  const qtl_kem_algorithm* kem = group->kem;
  return kem != nullptr && kem->generate_keypair != nullptr && kem->encapsulate != nullptr &&
         kem->decapsulate != nullptr;
}

// Must count with the same test as the write loop in qtl_client_supported_groups_send, since the
// list length is written from this count before the ids.
uint16_t UsableGroupCount(const qtl_kem_preferences* kem) {
  uint16_t count = 0;
  for (uint8_t i = 0; i < kem->tls13_kem_group_count; i++) count = static_cast<uint16_t>(count + Usable(kem->tls13_kem_groups[i]));
  return count;
}

int qtl_client_supported_groups_send(qtl_connection* conn, qtl_stuffer* out) {
  const qtl_ecc_preferences* ecc = nullptr;
  const qtl_kem_preferences* kem = nullptr;
  QTL_TRY(Preferences(conn, &ecc, &kem));
  uint16_t count = ecc->count;
  const bool hybrid = HybridGroupsApply(conn);
  if (hybrid) count = static_cast<uint16_t>(count + UsableGroupCount(kem));
  // Two usable hybrid groups and three curves give count 5 and a length of 10. Hybrid ids then go
  // first, which puts them ahead in the client's preference.
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(count * 2)));
  if (hybrid) {
    for (uint8_t i = 0; i < kem->tls13_kem_group_count; i++) {
      if (Usable(kem->tls13_kem_groups[i])) QTL_TRY(qtl_stuffer_write_uint16(out, kem->tls13_kem_groups[i]->iana_id));
    }
  }
  for (uint8_t i = 0; i < ecc->count; i++) QTL_TRY(qtl_stuffer_write_uint16(out, ecc->ecc_curves[i]->iana_id));
  return 0;
}

// The server's order decides; a hybrid group beats any curve.
int ChooseGroup(qtl_connection* conn) {
  const qtl_ecc_preferences* ecc = nullptr;
  const qtl_kem_preferences* kem = nullptr;
  QTL_TRY(Preferences(conn, &ecc, &kem));
  qtl_kex_parameters& kex = conn->kex_params;
  // Clears any earlier pick, so that at most one of the hybrid group and the curve is set
  // afterwards.
  kex.server_kem_group_params.kem_group = nullptr;
  kex.server_kem_group_params.ecc_params.negotiated_curve = nullptr;
  kex.server_kem_group_params.kem_params.kem = nullptr;
  kex.server_ecc_params.negotiated_curve = nullptr;
  for (const qtl_kem_group* group : kex.mutual_kem_groups) {
    if (group == nullptr) continue;
    kex.server_kem_group_params.kem_group = group;
    kex.server_kem_group_params.ecc_params.negotiated_curve = group->curve;
    kex.server_kem_group_params.kem_params.kem = group->kem;
    return 0;
  }
  for (const qtl_ecc_named_curve* curve : kex.mutual_curves) {
    if (curve == nullptr) continue;
    kex.server_ecc_params.negotiated_curve = curve;
    return 0;
  }
  // Having no common group is not an error here; both picks stay null, and the key share code
  // rejects that state when it needs a group.
  return 0;
}

int qtl_client_supported_groups_recv(qtl_connection* conn, qtl_stuffer* in) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(in);
  uint16_t len = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &len));
  // An odd length, or one past the end, makes the extension be ignored: the function succeeds
  // before ChooseGroup runs, and no pick is made.
  if (len > qtl_stuffer_data_available(in) || len % 2 != 0) return 0;
  const qtl_ecc_preferences* ecc = nullptr;
  const qtl_kem_preferences* kem = nullptr;
  QTL_TRY(Preferences(conn, &ecc, &kem));
  const bool hybrid = HybridGroupsApply(conn);
  qtl_kex_parameters& kex = conn->kex_params;
  for (uint16_t n = 0; n < len / 2; n++) {
    uint16_t id = 0;
    QTL_TRY(qtl_stuffer_read_uint16(in, &id));
    bool matched = false;
    for (uint8_t i = 0; i < ecc->count && i < QTL_ECC_PREFERENCES_MAX; i++) {
      if (ecc->ecc_curves[i]->iana_id == id) {
        // The slot is the server's index, not the client's. With server curves A, B, C and a
        // client sending C, A, slots 2 and 0 are filled and A is chosen.
        kex.mutual_curves[i] = ecc->ecc_curves[i];
        matched = true;
        break;
      }
    }
    if (matched || !hybrid) continue;
    for (uint8_t i = 0; i < kem->tls13_kem_group_count && i < QTL_MAX_KEM_GROUPS; i++) {
      // A known id is not enough; a group whose KEM cannot run here must not reach ChooseGroup,
      // which does not test again.
      if (kem->tls13_kem_groups[i]->iana_id == id && Usable(kem->tls13_kem_groups[i])) {
        kex.mutual_kem_groups[i] = kem->tls13_kem_groups[i];
        break;
      }
    }
  }
  return ChooseGroup(conn);
}

int qtl_ec_point_format_recv(qtl_connection* conn, qtl_stuffer*) {
  conn->ec_point_formats_received = 1;
  return 0;
}

bool qtl_server_ec_point_format_should_send(qtl_connection* conn) {
  const qtl_cipher_suite* suite = conn->secure.cipher_suite;
  return suite != nullptr && suite->key_exchange_alg != nullptr && qtl_kex_includes(suite->key_exchange_alg, &qtl_ecdhe);
}

}  // namespace

bool qtl_extension_should_send_if_ecc_enabled(qtl_connection* conn) {
  const qtl_security_policy* policy = nullptr;
  // A failed policy lookup leaves the extension out and raises no error.
  if (qtl_connection_get_security_policy(conn, &policy) != 0 || policy == nullptr) return false;
  return qtl_ecc_is_extension_required(policy);
}

int qtl_ec_point_format_send(qtl_connection*, qtl_stuffer* out) {
  // The body is a one-byte list length and one format, 01 00.
  QTL_TRY(qtl_stuffer_write_uint8(out, 1));
  return qtl_stuffer_write_uint8(out, kUncompressed);
}

const qtl_extension_type qtl_client_supported_groups_extension = {
    10, 0, 0, qtl_client_supported_groups_send, qtl_client_supported_groups_recv,
    qtl_extension_should_send_if_ecc_enabled, qtl_extension_noop_if_missing};
const qtl_extension_type qtl_client_ec_point_format_extension = {
    11, 0, 0, qtl_ec_point_format_send, qtl_ec_point_format_recv, qtl_extension_should_send_if_ecc_enabled,
    qtl_extension_noop_if_missing};
const qtl_extension_type qtl_server_ec_point_format_extension = {
    11, 1, 0, qtl_ec_point_format_send, qtl_extension_recv_noop, qtl_server_ec_point_format_should_send,
    qtl_extension_noop_if_missing};

int qtl_server_ecc_point_format_extension_size(qtl_connection* conn) {
  QTL_ENSURE_REF(conn);
  // Two bytes each for type, length and body, 6 in all, and 0 unless the client sent its own point
  // formats.
  return qtl_server_ec_point_format_should_send(conn) && conn->ec_point_formats_received ? 6 : 0;
}

int qtl_extensions_client_supported_groups_send(qtl_connection* conn, qtl_stuffer* out) {
  QTL_TRY(qtl_extension_send(&qtl_client_supported_groups_extension, conn, out));
  return qtl_extension_send(&qtl_client_ec_point_format_extension, conn, out);
}

int qtl_recv_client_ec_point_formats(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_ec_point_format_extension, conn, in);
}
int qtl_recv_client_supported_groups(qtl_connection* conn, qtl_stuffer* in) {
  return qtl_extension_recv(&qtl_client_supported_groups_extension, conn, in);
}

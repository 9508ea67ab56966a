// The five key-exchange methods, dispatch through them, the KEM records and
// the hybrid groups.
#include "tls/qtl_kex.h"

#include "tls/qtl_cipher_suites.h"

#include "crypto/qtl_kyber.h"
#include "crypto/qtl_pq_crypto.h"
#include "tls/qtl_auth_selection.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_messages.h"
#include "tls/qtl_prf.h"

// Slots: support check, configuration, ServerKeyExchange read, apply and
// write, ClientKeyExchange receive and send, master secret.
const qtl_kex qtl_rsa = {false, {nullptr, nullptr}, qtl_check_rsa_key, qtl_no_op_configure, nullptr, nullptr,
                         nullptr, qtl_rsa_client_key_recv, qtl_rsa_client_key_send, qtl_prf_calculate_master_secret};
// Unlike qtl_rsa, whose three ServerKeyExchange slots are null, this method is ephemeral and the
// server sends its parameters in that message.
const qtl_kex qtl_dhe = {true, {nullptr, nullptr}, qtl_check_dhe, qtl_no_op_configure,
                         qtl_dhe_server_key_recv_read_data, qtl_dhe_server_key_recv_parse_data,
                         qtl_dhe_server_key_send, qtl_dhe_client_key_recv, qtl_dhe_client_key_send,
                         qtl_prf_calculate_master_secret};
const qtl_kex qtl_ecdhe = {true, {nullptr, nullptr}, qtl_check_ecdhe, qtl_no_op_configure,
                           qtl_ecdhe_server_key_recv_read_data, qtl_ecdhe_server_key_recv_parse_data,
                           qtl_ecdhe_server_key_send, qtl_ecdhe_client_key_recv, qtl_ecdhe_client_key_send,
                           qtl_prf_calculate_master_secret};
// The last slot is null, so qtl_kex_tls_prf fails on this method by itself. It serves as a half of
// qtl_hybrid_ecdhe_kem, which brings its own master secret function.
const qtl_kex qtl_kem = {true, {nullptr, nullptr}, qtl_check_kem, qtl_configure_kem,
                         qtl_kem_server_key_recv_read_data, qtl_kem_server_key_recv_parse_data,
                         qtl_kem_server_key_send, qtl_kem_client_key_recv, qtl_kem_client_key_send, nullptr};
// Names its two halves so that qtl_kex_includes finds them. Configuration is the KEM's alone,
// because the curve is already on the connection when the support check runs.
const qtl_kex qtl_hybrid_ecdhe_kem = {true, {&qtl_ecdhe, &qtl_kem}, qtl_check_hybrid_ecdhe_kem, qtl_configure_kem,
                                      qtl_hybrid_server_key_recv_read_data, qtl_hybrid_server_key_recv_parse_data,
                                      qtl_hybrid_server_key_send, qtl_hybrid_client_key_recv,
                                      qtl_hybrid_client_key_send, qtl_hybrid_prf_master_secret};

// Separates two outcomes: a suite that does not suit the connection gives success with
// *is_supported false, while an error result means the check itself could not be made.
qtl_result qtl_kex_supported(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(suite->key_exchange_alg);
  QTL_ENSURE_REF_RES(suite->key_exchange_alg->connection_supported);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(is_supported);
  return suite->key_exchange_alg->connection_supported(suite, conn, is_supported);
}

// Lets the method prepare the connection for the suite. For KEM methods this stores the chosen
// KEM, which the KEM message functions need, so it has to come before them.
qtl_result qtl_configure_kex(const qtl_cipher_suite* suite, qtl_connection* conn) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(suite->key_exchange_alg);
  QTL_ENSURE_REF_RES(suite->key_exchange_alg->configure_connection);
  QTL_ENSURE_REF_RES(conn);
  return suite->key_exchange_alg->configure_connection(suite, conn);
}

// The answer goes through a pointer so that a null method is reported as an error and not mistaken
// for a non-ephemeral one.
qtl_result qtl_kex_is_ephemeral(const qtl_kex* kex, bool* is_ephemeral) {
  QTL_ENSURE_REF_RES(kex);
  QTL_ENSURE_REF_RES(is_ephemeral);
  *is_ephemeral = kex->is_ephemeral;
  return QTL_RESULT_OK;
}

namespace {

// Calls a method's slot once the method, the slot, the connection and the
// checked argument are there.
template <typename Slot, typename Arg, typename... Rest>
qtl_result Dispatch(const qtl_kex* kex, Slot qtl_kex::*slot, qtl_connection* conn, Arg* checked, Rest... rest) {
  QTL_ENSURE_REF_RES(kex);
  // Reads the function pointer through the member pointer, so kex has to be checked first. A
  // method without this step, such as qtl_rsa for server_key_send, ends here with QTL_ERR_NULL.
  QTL_ENSURE_REF_RES(kex->*slot);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(checked);
  // The slots return int, and this turns a failure into a qtl_result. Arguments in rest are passed
  // on without a check.
  QTL_TRY_RES((kex->*slot)(conn, checked, rest...));
  return QTL_RESULT_OK;
}

}  // namespace

// First of two client steps: the method gathers the message into raw_server_data and tells through
// data_to_verify which bytes the signature covers. Only data_to_verify is checked for null here.
qtl_result qtl_kex_server_key_recv_read_data(const qtl_kex* kex, qtl_connection* conn, qtl_blob* data_to_verify,
                                              qtl_kex_raw_server_data* raw_server_data) {
  return Dispatch(kex, &qtl_kex::server_key_recv_read_data, conn, data_to_verify, raw_server_data);
}

// Second client step, working on the raw_server_data filled by the read step. Keeping it apart
// lets the caller verify the signature before the values are used.
qtl_result qtl_kex_server_key_recv_parse_data(const qtl_kex* kex, qtl_connection* conn,
                                               qtl_kex_raw_server_data* raw_server_data) {
  return Dispatch(kex, &qtl_kex::server_key_recv_parse_data, conn, raw_server_data);
}

// The method reports through data_to_sign what the server's signature has to cover.
qtl_result qtl_kex_server_key_send(const qtl_kex* kex, qtl_connection* conn, qtl_blob* data_to_sign) {
  return Dispatch(kex, &qtl_kex::server_key_send, conn, data_to_sign);
}

// Server side of ClientKeyExchange; shared_key receives the secret that later goes to
// qtl_kex_tls_prf as the premaster secret.
qtl_result qtl_kex_client_key_recv(const qtl_kex* kex, qtl_connection* conn, qtl_blob* shared_key) {
  return Dispatch(kex, &qtl_kex::client_key_recv, conn, shared_key);
}

qtl_result qtl_kex_client_key_send(const qtl_kex* kex, qtl_connection* conn, qtl_blob* shared_key) {
  return Dispatch(kex, &qtl_kex::client_key_send, conn, shared_key);
}

// Fails with QTL_ERR_NULL for qtl_kem, the one method here without a prf.
qtl_result qtl_kex_tls_prf(const qtl_kex* kex, qtl_connection* conn, qtl_blob* premaster_secret) {
  return Dispatch(kex, &qtl_kex::prf, conn, premaster_secret);
}

// The suite is checked but plays no part in the answer, which depends only on whether the
// connection has an RSA certificate and key.
qtl_result qtl_check_rsa_key(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(is_supported);
  *is_supported = qtl_get_compatible_cert_chain_and_key(conn, QTL_PKEY_TYPE_RSA) != nullptr;
  return QTL_RESULT_OK;
}

// Diffie-Hellman parameters have no default here: without dh_params in the configuration these
// suites count as unsupported.
qtl_result qtl_check_dhe(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(conn->config);
  QTL_ENSURE_REF_RES(is_supported);
  *is_supported = conn->config->dh_params != nullptr;
  return QTL_RESULT_OK;
}

// Reads a curve that must have been negotiated before; if this runs earlier, the pointer is still
// null and the answer is false.
qtl_result qtl_check_ecdhe(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(is_supported);
  *is_supported = conn->kex_params.server_ecc_params.negotiated_curve != nullptr;
  return QTL_RESULT_OK;
}

namespace {

// The client's KEM extension when it sent one.
const qtl_blob* PeerKemList(qtl_connection* conn) {
  // The data pointer is the test, not the size, so a list that is present but matches nothing is
  // still treated as the client's list. The result points into the connection and must not be
  // freed.
  return conn->client_pq_kem_extension.data != nullptr ? &conn->client_pq_kem_extension : nullptr;
}

// Both qtl_check_kem and qtl_configure_kem choose through this function, so the KEM found usable
// by the check is the one configured later, as long as preferences and client list stay the same.
int ChooseKem(const qtl_cipher_suite* suite, qtl_connection* conn, const qtl_kem_preferences* prefs,
              const qtl_kem_algorithm** chosen) {
  const qtl_blob* peer = PeerKemList(conn);
  if (peer != nullptr) {
    return qtl_choose_kem_with_peer_pref_list(suite->iana_value, peer, prefs->kems, prefs->kem_count, chosen);
  }
  return qtl_choose_kem_without_peer_pref_list(suite->iana_value, prefs->kems, prefs->kem_count, chosen);
}

}  // namespace

// Reports an unusable suite as success with false, and keeps errors for null arguments or
// preferences that cannot be fetched. With the 2019_06 preferences and suite 0xFF04, BIKE1r1 has
// the right id but no operations, so the answer is false.
qtl_result qtl_check_kem(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(is_supported);
  *is_supported = false;
  const qtl_kem_preferences* prefs = nullptr;
  QTL_TRY_RES(qtl_connection_get_kem_preferences(conn, &prefs));
  QTL_ENSURE_REF_RES(prefs);
  // Also covers qtl_kem_preferences_null, whose list pointer is null.
  if (!qtl_pq_is_enabled() || prefs->kem_count == 0) return QTL_RESULT_OK;
  const qtl_iana_to_kem* mapping = nullptr;
  if (qtl_cipher_suite_to_kem(suite->iana_value, &mapping) < 0) {
    // A suite outside kem_mapping is a normal answer here, so the error left by the lookup is
    // cleared and cannot be taken for a later failure.
    qtl_errno = QTL_ERR_OK;
    return QTL_RESULT_OK;
  }
  if (mapping->kem_count == 0) return QTL_RESULT_OK;
  const qtl_kem_algorithm* chosen = nullptr;
  // A choice that finds nothing only means the suite is not usable.
  if (ChooseKem(suite, conn, prefs, &chosen) < 0) {
    qtl_errno = QTL_ERR_OK;
    return QTL_RESULT_OK;
  }
  *is_supported = chosen != nullptr;
  return QTL_RESULT_OK;
}

// Both halves must be usable. An error from either check ends the call with *is_supported unset,
// so callers must look at the result first.
qtl_result qtl_check_hybrid_ecdhe_kem(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported) {
  QTL_ENSURE_REF_RES(is_supported);
  bool ecdhe = false, kem = false;
  QTL_TRY_RES(qtl_check_ecdhe(suite, conn, &ecdhe));
  QTL_TRY_RES(qtl_check_kem(suite, conn, &kem));
  *is_supported = ecdhe && kem;
  return QTL_RESULT_OK;
}

// Fills the configuration slot of methods that need no setup; a null slot would make
// qtl_configure_kex fail.
qtl_result qtl_no_op_configure(const qtl_cipher_suite*, qtl_connection*) { return QTL_RESULT_OK; }

// Repeats the choice made by qtl_check_kem and stores it. Finding no KEM is an error here, because
// a suite should reach this point only after the check accepted it.
qtl_result qtl_configure_kem(const qtl_cipher_suite* suite, qtl_connection* conn) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_RES(qtl_pq_is_enabled(), QTL_ERR_PQ_DISABLED);
  const qtl_kem_preferences* prefs = nullptr;
  QTL_TRY_RES(qtl_connection_get_kem_preferences(conn, &prefs));
  QTL_ENSURE_REF_RES(prefs);
  const qtl_kem_algorithm* chosen = nullptr;
  QTL_TRY_RES(ChooseKem(suite, conn, prefs, &chosen));
  // Only a pointer to a constant record is stored. Until then the KEM send and receive functions
  // fail on their null check.
  conn->kex_params.kem_params.kem = chosen;
  return QTL_RESULT_OK;
}

bool qtl_kex_includes(const qtl_kex* kex, const qtl_kex* query_kex) {
  // Without the test of query_kex, a null query would match the null hybrid entries of every
  // non-hybrid method.
  if (kex == nullptr || query_kex == nullptr) return false;
  if (kex == query_kex) return true;
  // Looks one level down only, which is enough because the halves used here are not hybrids
  // themselves.
  return kex->hybrid[0] == query_kex || kex->hybrid[1] == query_kex;
}

// name, extension id, public key, private key, shared secret, ciphertext,
// then the operations. BIKE and SIKE keep their names, ids and sizes only:
// their code is not part of this build (the platform offers none), so they
// are never chosen. What follows from it: suite 0xFF04 (ECDHE-BIKE) has no
// KEM it can use and is never negotiated; the SIKE KEMs of suite 0xFF08 never
// fit it, so that suite is never negotiated either; and no hybrid group over
// BIKE or SIKE is ever put in a key share or taken from a peer's.
#define QTL_KEM(object, name, id, pk, sk, ss, ct, keypair, enc, dec) \
  constexpr qtl_kem_algorithm object = {name, id, pk, sk, ss, ct, keypair, enc, dec};
// Values are positional, so the order of the sizes matters: this row has a 2542-byte public key, a
// 3110-byte private key, a 32-byte secret and a 2542-byte ciphertext. The sizes go straight into
// allocations and wire lengths, and must match what the operations read and write. The Kyber-512
// rounds share their key sizes but differ in ciphertext, 736 bytes in round 2 and 768 in round 3.
QTL_KEM(qtl_bike1_l1_r1, "BIKE1r1-Level1", 1, 2542, 3110, 32, 2542, nullptr, nullptr, nullptr)
QTL_KEM(qtl_bike1_l1_r2, "BIKE1r2-Level1", 13, 2946, 6460, 32, 2946, nullptr, nullptr, nullptr)
QTL_KEM(qtl_bike_l1_r3, "BIKEr3-Level1", 25, 1541, 5223, 32, 1573, nullptr, nullptr, nullptr)
QTL_KEM(qtl_sike_p503_r1, "SIKEp503r1-KEM", 10, 378, 434, 16, 402, nullptr, nullptr, nullptr)
QTL_KEM(qtl_sike_p434_r3, "SIKEp434r3-KEM", 19, 330, 374, 16, 346, nullptr, nullptr, nullptr)
QTL_KEM(qtl_kyber_512_r2, "kyber512r2", 23, 800, 1632, 32, 736, qtl_kyber512r2_keypair, qtl_kyber512r2_enc,
        qtl_kyber512r2_dec)
QTL_KEM(qtl_kyber_512_90s_r2, "kyber51290sr2", 24, 800, 1632, 32, 736, qtl_kyber51290sr2_keypair,
        qtl_kyber51290sr2_enc, qtl_kyber51290sr2_dec)
QTL_KEM(qtl_kyber_512_r3, "kyber512r3", 28, 800, 1632, 32, 768, qtl_kyber512r3_keypair, qtl_kyber512r3_enc,
        qtl_kyber512r3_dec)
#undef QTL_KEM

const qtl_kem_algorithm* const qtl_all_kems[] = {&qtl_bike1_l1_r1,  &qtl_bike1_l1_r2,  &qtl_bike_l1_r3,
                                                 &qtl_sike_p503_r1, &qtl_sike_p434_r3, &qtl_kyber_512_r2,
                                                 &qtl_kyber_512_90s_r2, &qtl_kyber_512_r3};
// Computed from the array, so it follows when a KEM is added; currently 8.
const uint32_t qtl_all_kems_len = sizeof(qtl_all_kems) / sizeof(qtl_all_kems[0]);

// All three operations are required, since a KEM that could only encapsulate would serve just one
// side of the exchange.
bool qtl_kem_is_implemented(const qtl_kem_algorithm* kem) {
  return kem != nullptr && kem->generate_keypair != nullptr && kem->encapsulate != nullptr &&
         kem->decapsulate != nullptr;
}

// A hybrid share is the EC share and then the KEM share (public key from the
// client, ciphertext from the server), each behind a u16 length.
#define QTL_KEM_GROUP(object, name, id, curve, kem)                                                         \
  const qtl_kem_group object = {name,                                                                       \
                                id,                                                                         \
                                static_cast<uint16_t>(2 + kShare##curve + 2 + (kem).public_key_length),     \
                                static_cast<uint16_t>(2 + kShare##curve + 2 + (kem).ciphertext_length),     \
                                &qtl_ecc_curve_##curve,                                                     \
                                &(kem)};
namespace {
// An uncompressed P-256 point: one format byte and two 32-byte coordinates.
const uint16_t kSharesecp256r1 = 65;
// An X25519 public key is a single 32-byte value without a format byte. The macro builds these
// constants' names from its curve argument, so a new curve needs a matching one.
const uint16_t kSharex25519 = 32;
}  // namespace

// Here the client share is 2 + 65 + 2 + 800 = 869 bytes and the server share 2 + 65 + 2 + 736 =
// 805. With x25519 and kyber512r3 they are 2 + 32 + 2 + 800 = 836 and 2 + 32 + 2 + 768 = 804.
QTL_KEM_GROUP(qtl_secp256r1_kyber_512_r2, "secp256r1_kyber-512-r2", 0x2F0F, secp256r1, qtl_kyber_512_r2)
QTL_KEM_GROUP(qtl_x25519_kyber_512_r2, "x25519_kyber-512-r2", 0x2F26, x25519, qtl_kyber_512_r2)
QTL_KEM_GROUP(qtl_secp256r1_bike1_l1_r2, "secp256r1_bike-1l1fo-r2", 0x2F23, secp256r1, qtl_bike1_l1_r2)
QTL_KEM_GROUP(qtl_x25519_bike1_l1_r2, "x25519_bike-1l1fo-r2", 0x2F28, x25519, qtl_bike1_l1_r2)
QTL_KEM_GROUP(qtl_secp256r1_sike_p434_r3, "secp256r1_sike-p434-r3", 0x2F1F, secp256r1, qtl_sike_p434_r3)
QTL_KEM_GROUP(qtl_x25519_sike_p434_r3, "x25519_sike-p434-r3", 0x2F27, x25519, qtl_sike_p434_r3)
QTL_KEM_GROUP(qtl_secp256r1_kyber_512_r3, "secp256r1_kyber-512-r3", 0x2F3A, secp256r1, qtl_kyber_512_r3)
QTL_KEM_GROUP(qtl_x25519_kyber_512_r3, "x25519_kyber-512-r3", 0x2F39, x25519, qtl_kyber_512_r3)
QTL_KEM_GROUP(qtl_secp256r1_bike_l1_r3, "secp256r1_bike-l1-r3", 0x2F44, secp256r1, qtl_bike_l1_r3)
QTL_KEM_GROUP(qtl_x25519_bike_l1_r3, "x25519_bike-l1-r3", 0x2F45, x25519, qtl_bike_l1_r3)
#undef QTL_KEM_GROUP

const qtl_kem_group* const qtl_all_kem_groups[] = {
    &qtl_secp256r1_kyber_512_r2, &qtl_x25519_kyber_512_r2,   &qtl_secp256r1_bike1_l1_r2, &qtl_x25519_bike1_l1_r2,
    &qtl_secp256r1_sike_p434_r3, &qtl_x25519_sike_p434_r3,   &qtl_secp256r1_kyber_512_r3, &qtl_x25519_kyber_512_r3,
    &qtl_secp256r1_bike_l1_r3,   &qtl_x25519_bike_l1_r3};
// Includes the groups over BIKE and SIKE, so a walk over the table must test the group's KEM with
// qtl_kem_is_implemented before using it.
const uint32_t qtl_all_kem_groups_len = sizeof(qtl_all_kem_groups) / sizeof(qtl_all_kem_groups[0]);

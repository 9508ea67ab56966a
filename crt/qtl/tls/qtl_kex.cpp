// The five key-exchange methods, dispatch through them, the KEM records and
// the hybrid groups.
#include "tls/qtl_kex.h"

#include "tls/qtl_cipher_suites.h"

const qtl_kex qtl_rsa = {false, {nullptr, nullptr}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const qtl_kex qtl_dhe = {true, {nullptr, nullptr}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const qtl_kex qtl_ecdhe = {true, {nullptr, nullptr}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const qtl_kex qtl_kem = {true, {nullptr, nullptr}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const qtl_kex qtl_hybrid_ecdhe_kem = {true,    {&qtl_ecdhe, &qtl_kem}, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr,                nullptr, nullptr};

qtl_result qtl_kex_supported(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(suite->key_exchange_alg);
  QTL_ENSURE_REF_RES(suite->key_exchange_alg->connection_supported);
  QTL_ENSURE_REF_RES(conn);
  QTL_ENSURE_REF_RES(is_supported);
  return suite->key_exchange_alg->connection_supported(suite, conn, is_supported);
}

qtl_result qtl_configure_kex(const qtl_cipher_suite* suite, qtl_connection* conn) {
  QTL_ENSURE_REF_RES(suite);
  QTL_ENSURE_REF_RES(suite->key_exchange_alg);
  QTL_ENSURE_REF_RES(suite->key_exchange_alg->configure_connection);
  QTL_ENSURE_REF_RES(conn);
  return suite->key_exchange_alg->configure_connection(suite, conn);
}

qtl_result qtl_kex_is_ephemeral(const qtl_kex* kex, bool* is_ephemeral) {
  QTL_ENSURE_REF_RES(kex);
  QTL_ENSURE_REF_RES(is_ephemeral);
  *is_ephemeral = kex->is_ephemeral;
  return QTL_RESULT_OK;
}

bool qtl_kex_includes(const qtl_kex* kex, const qtl_kex* query_kex) {
  if (kex == nullptr || query_kex == nullptr) return false;
  if (kex == query_kex) return true;
  return kex->hybrid[0] == query_kex || kex->hybrid[1] == query_kex;
}

// name, extension id, public key, private key, shared secret, ciphertext.
#define QTL_KEM(object, name, id, pk, sk, ss, ct) \
  constexpr qtl_kem_algorithm object = {name, id, pk, sk, ss, ct, nullptr, nullptr, nullptr};
QTL_KEM(qtl_bike1_l1_r1, "BIKE1r1-Level1", 1, 2542, 3110, 32, 2542)
QTL_KEM(qtl_bike1_l1_r2, "BIKE1r2-Level1", 13, 2946, 6460, 32, 2946)
QTL_KEM(qtl_bike_l1_r3, "BIKEr3-Level1", 25, 1541, 5223, 32, 1573)
QTL_KEM(qtl_sike_p503_r1, "SIKEp503r1-KEM", 10, 378, 434, 16, 402)
QTL_KEM(qtl_sike_p434_r3, "SIKEp434r3-KEM", 19, 330, 374, 16, 346)
QTL_KEM(qtl_kyber_512_r2, "kyber512r2", 23, 800, 1632, 32, 736)
QTL_KEM(qtl_kyber_512_90s_r2, "kyber51290sr2", 24, 800, 1632, 32, 736)
QTL_KEM(qtl_kyber_512_r3, "kyber512r3", 28, 800, 1632, 32, 768)
#undef QTL_KEM

const qtl_kem_algorithm* const qtl_all_kems[] = {&qtl_bike1_l1_r1,  &qtl_bike1_l1_r2,  &qtl_bike_l1_r3,
                                                 &qtl_sike_p503_r1, &qtl_sike_p434_r3, &qtl_kyber_512_r2,
                                                 &qtl_kyber_512_90s_r2, &qtl_kyber_512_r3};
const uint32_t qtl_all_kems_len = sizeof(qtl_all_kems) / sizeof(qtl_all_kems[0]);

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
const uint16_t kSharesecp256r1 = 65;
const uint16_t kSharex25519 = 32;
}  // namespace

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
const uint32_t qtl_all_kem_groups_len = sizeof(qtl_all_kem_groups) / sizeof(qtl_all_kem_groups[0]);

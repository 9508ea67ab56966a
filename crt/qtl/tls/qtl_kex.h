// Key-exchange methods of TLS 1.2 suites, the post-quantum KEM records and the
// TLS 1.3 hybrid groups that pair a curve with a KEM.
#pragma once

#include <cstdint>

#include "crypto/qtl_ecc_evp.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_result.h"

// Describes key exchange as constant tables: a method is a record of function pointers, a KEM is a
// record of sizes and operations, and a hybrid group joins a curve with a KEM. A cipher suite
// points at its method, and callers go through the qtl_kex_ functions, which check the slot before
// calling it. For KEM suites the support check comes first, then configuration stores the chosen
// KEM on the connection, and the send and receive functions work from that. All records are
// static, so pointers to them are shared freely and never freed.
struct qtl_cipher_suite;
struct qtl_connection;
// What a client read from a ServerKeyExchange before verifying it; its form
// belongs to the method that read it.
struct qtl_kex_raw_server_data;

// Initialised by position in qtl_kex.cpp, so fields must not be reordered without changing every
// table there. Two slots with the same signature could be swapped without a compiler error.
struct qtl_kex {
  bool is_ephemeral;
  // Both null for a simple method; a hybrid names its EC and KEM halves.
  const qtl_kex* hybrid[2];
  // Writes its answer to is_supported; the return value tells only whether the check could be
  // made.
  qtl_result (*connection_supported)(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported);
  qtl_result (*configure_connection)(const qtl_cipher_suite* suite, qtl_connection* conn);
  // Null for a method that has no ServerKeyExchange, as are the next two slots.
  int (*server_key_recv_read_data)(qtl_connection* conn, qtl_blob* data_to_verify, qtl_kex_raw_server_data* raw);
  int (*server_key_recv_parse_data)(qtl_connection* conn, qtl_kex_raw_server_data* raw);
  int (*server_key_send)(qtl_connection* conn, qtl_blob* data_to_sign);
  int (*client_key_recv)(qtl_connection* conn, qtl_blob* shared_key);
  int (*client_key_send)(qtl_connection* conn, qtl_blob* shared_key);
  // Derives the master secret from the premaster secret; null in qtl_kem, which relies on its
  // hybrid for this.
  int (*prf)(qtl_connection* conn, qtl_blob* premaster_secret);
};

// A dispatch through an empty slot fails with QTL_ERR_NULL.
extern const qtl_kex qtl_rsa;
extern const qtl_kex qtl_dhe;
extern const qtl_kex qtl_ecdhe;
extern const qtl_kex qtl_kem;
// The only method here whose hybrid entries are set, to qtl_ecdhe and qtl_kem.
extern const qtl_kex qtl_hybrid_ecdhe_kem;

// Call this before qtl_configure_kex and read is_supported only when the result is a success.
qtl_result qtl_kex_supported(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported);
qtl_result qtl_configure_kex(const qtl_cipher_suite* suite, qtl_connection* conn);
qtl_result qtl_kex_is_ephemeral(const qtl_kex* kex, bool* is_ephemeral);
// True when kex is query_kex or one of its two hybrid parts.
bool qtl_kex_includes(const qtl_kex* kex, const qtl_kex* query_kex);
// The same raw_server_data must be handed to the parse call that follows.
qtl_result qtl_kex_server_key_recv_read_data(const qtl_kex* kex, qtl_connection* conn, qtl_blob* data_to_verify,
                                              qtl_kex_raw_server_data* raw_server_data);
qtl_result qtl_kex_server_key_recv_parse_data(const qtl_kex* kex, qtl_connection* conn,
                                               qtl_kex_raw_server_data* raw_server_data);
qtl_result qtl_kex_server_key_send(const qtl_kex* kex, qtl_connection* conn, qtl_blob* data_to_sign);
qtl_result qtl_kex_client_key_recv(const qtl_kex* kex, qtl_connection* conn, qtl_blob* shared_key);
qtl_result qtl_kex_client_key_send(const qtl_kex* kex, qtl_connection* conn, qtl_blob* shared_key);
qtl_result qtl_kex_tls_prf(const qtl_kex* kex, qtl_connection* conn, qtl_blob* premaster_secret);

// These checks and configuration functions are values for the slots of qtl_kex; other code reaches
// them through qtl_kex_supported and qtl_configure_kex.
qtl_result qtl_check_rsa_key(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported);
qtl_result qtl_check_dhe(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported);
qtl_result qtl_check_ecdhe(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported);
qtl_result qtl_check_kem(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported);
qtl_result qtl_check_hybrid_ecdhe_kem(const qtl_cipher_suite* suite, qtl_connection* conn, bool* is_supported);
qtl_result qtl_no_op_configure(const qtl_cipher_suite* suite, qtl_connection* conn);
qtl_result qtl_configure_kem(const qtl_cipher_suite* suite, qtl_connection* conn);

// The operations take no lengths, so the sizes here are the only guard on their buffers. Callers
// compare or allocate by them before each call.
struct qtl_kem_algorithm {
  const char* name;
  // The id sent in the client's KEM extension and compared when a KEM is chosen; it must be unique
  // among the records.
  uint16_t kem_extension_id;
  uint16_t public_key_length;
  uint16_t private_key_length;
  uint16_t shared_secret_key_length;
  uint16_t ciphertext_length;
  // Like the other two operations, returns 0 on success; any other value becomes
  // QTL_ERR_PQ_CRYPTO.
  int (*generate_keypair)(uint8_t* public_key, uint8_t* private_key);
  int (*encapsulate)(uint8_t* ciphertext, uint8_t* shared_secret, const uint8_t* public_key);
  // Output first, then the inputs. Note that encapsulate puts the ciphertext before the secret.
  int (*decapsulate)(uint8_t* shared_secret, const uint8_t* ciphertext, const uint8_t* private_key);
};

// Kyber-512 (round 3, round 2 and its 90s variant) carry operations; the
// BIKE and SIKE records carry sizes and ids only and are never chosen.
extern const qtl_kem_algorithm qtl_bike1_l1_r1;
extern const qtl_kem_algorithm qtl_bike1_l1_r2;
extern const qtl_kem_algorithm qtl_bike_l1_r3;
extern const qtl_kem_algorithm qtl_sike_p503_r1;
extern const qtl_kem_algorithm qtl_sike_p434_r3;
extern const qtl_kem_algorithm qtl_kyber_512_r2;
extern const qtl_kem_algorithm qtl_kyber_512_90s_r2;
extern const qtl_kem_algorithm qtl_kyber_512_r3;

// The array has no bound in this header, so sizeof cannot be used on it elsewhere; the length
// below is the way to know its end.
extern const qtl_kem_algorithm* const qtl_all_kems[];
extern const uint32_t qtl_all_kems_len;

// A KEM whose three operations are present.
bool qtl_kem_is_implemented(const qtl_kem_algorithm* kem);

// The KEMs each post-quantum TLS 1.2 suite may use.
struct qtl_iana_to_kem {
  // The suite's two bytes in wire order, compared as raw bytes and not as a number.
  uint8_t iana_value[2];
  const qtl_kem_algorithm* const* kems;
  // Must equal the length of kems, which is indexed up to it without another check.
  uint8_t kem_count;
};
extern const qtl_iana_to_kem kem_mapping[3];

struct qtl_kem_params;
struct qtl_kem_group_params;
struct qtl_stuffer;
// Needs public_key already pointing at a buffer of the KEM's exact size.
qtl_result qtl_kem_generate_keypair(qtl_kem_params* kem_params);
qtl_result qtl_kem_encapsulate(qtl_kem_params* kem_params, qtl_blob* ciphertext);
qtl_result qtl_kem_decapsulate(qtl_kem_params* kem_params, const qtl_blob* ciphertext);
// Fails for a suite that is not post-quantum, so a caller that is merely asking has to clear
// qtl_errno afterwards, as qtl_check_kem does.
int qtl_cipher_suite_to_kem(const uint8_t iana_value[2], const qtl_iana_to_kem** compatible_params);
int qtl_get_kem_from_extension_id(uint16_t kem_id, const qtl_kem_algorithm** kem);
// client_kem_ids is the raw list of big-endian u16 ids; the server's order takes priority over the
// client's.
int qtl_choose_kem_with_peer_pref_list(const uint8_t iana_value[2], const qtl_blob* client_kem_ids,
                                       const qtl_kem_algorithm* const* server_kem_pref_list, uint8_t num_server_supported_kems,
                                       const qtl_kem_algorithm** chosen_kem);
int qtl_choose_kem_without_peer_pref_list(const uint8_t iana_value[2],
                                          const qtl_kem_algorithm* const* server_kem_pref_list,
                                          uint8_t num_server_supported_kems, const qtl_kem_algorithm** chosen_kem);
// Leaves the private key in kem_params, which must be kept until qtl_kem_recv_ciphertext has used
// it.
int qtl_kem_send_public_key(qtl_stuffer* out, qtl_kem_params* kem_params);
int qtl_kem_recv_public_key(qtl_stuffer* in, qtl_kem_params* kem_params);
// Needs the peer's key from qtl_kem_recv_public_key, and produces the shared secret along with the
// ciphertext.
int qtl_kem_send_ciphertext(qtl_stuffer* out, qtl_kem_params* kem_params);
int qtl_kem_recv_ciphertext(qtl_stuffer* in, qtl_kem_params* kem_params);

// TLS 1.3 hybrid group: an EC share and a KEM share, each with a u16 length,
// in one key share.
struct qtl_kem_group {
  const char* name;
  uint16_t iana_id;
  // Full size of the client's key share, with both length fields and the KEM public key.
  uint16_t client_share_size;
  // Differs from the client's size when the KEM's ciphertext and public key differ in length.
  uint16_t server_share_size;
  const qtl_ecc_named_curve* curve;
  const qtl_kem_algorithm* kem;
};

extern const qtl_kem_group qtl_secp256r1_kyber_512_r2;
extern const qtl_kem_group qtl_x25519_kyber_512_r2;
extern const qtl_kem_group qtl_secp256r1_bike1_l1_r2;
extern const qtl_kem_group qtl_x25519_bike1_l1_r2;
extern const qtl_kem_group qtl_secp256r1_sike_p434_r3;
extern const qtl_kem_group qtl_x25519_sike_p434_r3;
extern const qtl_kem_group qtl_secp256r1_kyber_512_r3;
extern const qtl_kem_group qtl_x25519_kyber_512_r3;
extern const qtl_kem_group qtl_secp256r1_bike_l1_r3;
extern const qtl_kem_group qtl_x25519_bike_l1_r3;

// Lists every group declared above, including those whose KEM has no operations.
extern const qtl_kem_group* const qtl_all_kem_groups[];
extern const uint32_t qtl_all_kem_groups_len;

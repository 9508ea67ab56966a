// Post-quantum KEMs of TLS 1.2 hybrid suites: which KEMs a suite may use,
// the choice against the client's list, the three operations and their
// wire forms.
#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_kex.h"

namespace {

// Maps each post-quantum suite to its KEMs, picks one KEM from a server list and runs key
// generation, encapsulation and decapsulation on the chosen record. The choosers only return a
// record; the key operations fail until it has been stored in kem_params->kem. One side calls
// qtl_kem_send_public_key and later qtl_kem_recv_ciphertext, the other calls
// qtl_kem_recv_public_key and then qtl_kem_send_ciphertext, and each side ends with the secret in
// shared_secret.
const qtl_kem_algorithm* const bike_kems[] = {&qtl_bike1_l1_r1, &qtl_bike1_l1_r2, &qtl_bike_l1_r3};
const qtl_kem_algorithm* const sike_kems[] = {&qtl_sike_p503_r1, &qtl_sike_p434_r3};
const qtl_kem_algorithm* const kyber_kems[] = {&qtl_kyber_512_r2, &qtl_kyber_512_90s_r2, &qtl_kyber_512_r3};

// A KEM fits a suite when its id is among the suite's KEMs; one without
// operations never does.
bool KemFits(const qtl_iana_to_kem* mapping, const qtl_kem_algorithm* kem) {
  // This comes first because it also turns away a null kem, which the loop below would
  // dereference.
  if (!qtl_kem_is_implemented(kem)) return false;
  for (uint8_t i = 0; i < mapping->kem_count; ++i) {
    if (mapping->kems[i]->kem_extension_id == kem->kem_extension_id) return true;
  }
  return false;
}

int CheckKem(const qtl_kem_params* kem_params) {
  QTL_ENSURE_REF(kem_params);
  QTL_ENSURE_REF(kem_params->kem);
  return 0;
}

}  // namespace

// The last number of a row must match the length of its array, because the lookups index kems up
// to it. The header's extern declaration gives this const table external linkage.
const qtl_iana_to_kem kem_mapping[3] = {
    {{0xFF, 0x04}, bike_kems, 3},
    {{0xFF, 0x08}, sike_kems, 2},
    {{0xFF, 0x0C}, kyber_kems, 3},
};

// The caller supplies the public key buffer at its exact size; the private key is allocated here
// and stays in kem_params for qtl_kem_decapsulate. With kyber512r3 that means 800 bytes supplied
// and 1632 allocated.
qtl_result qtl_kem_generate_keypair(qtl_kem_params* kem_params) {
  QTL_ENSURE_REF_RES(kem_params);
  const qtl_kem_algorithm* kem = kem_params->kem;
  QTL_ENSURE_REF_RES(kem);
  QTL_ENSURE_REF_RES(kem->generate_keypair);
  QTL_ENSURE_REF_RES(kem_params->public_key.data);
  // The KEM function receives bare pointers without lengths, so this check is what keeps it from
  // writing past the buffer.
  QTL_ENSURE_RES(kem_params->public_key.size == kem->public_key_length, QTL_ERR_SAFETY);
  QTL_TRY_RES(qtl_realloc(&kem_params->private_key, kem->private_key_length));
  QTL_ENSURE_RES(kem->generate_keypair(kem_params->public_key.data, kem_params->private_key.data) == 0,
                 QTL_ERR_PQ_CRYPTO);
  return QTL_RESULT_OK;
}

// Uses the peer's public key to fill the caller's ciphertext buffer and, in the same call, the
// newly sized shared_secret in kem_params.
qtl_result qtl_kem_encapsulate(qtl_kem_params* kem_params, qtl_blob* ciphertext) {
  QTL_ENSURE_REF_RES(kem_params);
  const qtl_kem_algorithm* kem = kem_params->kem;
  QTL_ENSURE_REF_RES(kem);
  QTL_ENSURE_REF_RES(kem->encapsulate);
  QTL_ENSURE_RES(kem_params->public_key.size == kem->public_key_length, QTL_ERR_SAFETY);
  QTL_ENSURE_REF_RES(kem_params->public_key.data);
  QTL_ENSURE_REF_RES(ciphertext);
  QTL_ENSURE_REF_RES(ciphertext->data);
  QTL_ENSURE_RES(ciphertext->size == kem->ciphertext_length, QTL_ERR_SAFETY);
  QTL_TRY_RES(qtl_realloc(&kem_params->shared_secret, kem->shared_secret_key_length));
  QTL_ENSURE_RES(kem->encapsulate(ciphertext->data, kem_params->shared_secret.data, kem_params->public_key.data) == 0,
                 QTL_ERR_PQ_CRYPTO);
  return QTL_RESULT_OK;
}

// Recovers the shared secret from the peer's ciphertext with the private key that
// qtl_kem_generate_keypair left in the same kem_params.
qtl_result qtl_kem_decapsulate(qtl_kem_params* kem_params, const qtl_blob* ciphertext) {
  QTL_ENSURE_REF_RES(kem_params);
  const qtl_kem_algorithm* kem = kem_params->kem;
  QTL_ENSURE_REF_RES(kem);
  QTL_ENSURE_REF_RES(kem->decapsulate);
  QTL_ENSURE_RES(kem_params->private_key.size == kem->private_key_length, QTL_ERR_SAFETY);
  QTL_ENSURE_REF_RES(kem_params->private_key.data);
  QTL_ENSURE_REF_RES(ciphertext);
  QTL_ENSURE_REF_RES(ciphertext->data);
  QTL_ENSURE_RES(ciphertext->size == kem->ciphertext_length, QTL_ERR_SAFETY);
  QTL_TRY_RES(qtl_realloc(&kem_params->shared_secret, kem->shared_secret_key_length));
  // The secret comes first here, whereas encapsulate takes the ciphertext first. Both are byte
  // pointers, so the compiler may not notice a swap.
  QTL_ENSURE_RES(kem->decapsulate(kem_params->shared_secret.data, ciphertext->data, kem_params->private_key.data) == 0,
                 QTL_ERR_PQ_CRYPTO);
  return QTL_RESULT_OK;
}

// Wipes and releases the three buffers but leaves kem alone, since it points at a constant record
// that kem_params does not own. public_key must be owned or empty by now, never a view into a
// stuffer.
int qtl_kem_free(qtl_kem_params* kem_params) {
  if (kem_params == nullptr) return 0;
  QTL_TRY(qtl_blob_zeroize_free(&kem_params->private_key));
  QTL_TRY(qtl_blob_zeroize_free(&kem_params->public_key));
  QTL_TRY(qtl_blob_zeroize_free(&kem_params->shared_secret));
  return 0;
}

// Releases what the KEM and EC halves hold; the group structure itself stays with the caller.
int qtl_kem_group_free(qtl_kem_group_params* kem_group_params) {
  if (kem_group_params == nullptr) return 0;
  QTL_TRY(qtl_kem_free(&kem_group_params->kem_params));
  return qtl_ecc_evp_params_free(&kem_group_params->ecc_params);
}

// On success the result points into the static kem_mapping, so there is nothing to free. On an
// unknown suite it is left untouched and the call fails.
int qtl_cipher_suite_to_kem(const uint8_t iana_value[2], const qtl_iana_to_kem** compatible_params) {
  QTL_ENSURE_REF(iana_value);
  QTL_ENSURE_REF(compatible_params);
  for (const qtl_iana_to_kem& m : kem_mapping) {
    if (memcmp(m.iana_value, iana_value, 2) == 0) {
      *compatible_params = &m;
      return 0;
    }
  }
  QTL_BAIL(QTL_ERR_KEM_UNSUPPORTED_PARAMS);
}

// Searches the KEMs of all suites by id. A record without operations is returned too: id 1 gives
// qtl_bike1_l1_r1, so a caller that wants to run the KEM has to ask qtl_kem_is_implemented as
// well.
int qtl_get_kem_from_extension_id(uint16_t kem_id, const qtl_kem_algorithm** kem) {
  QTL_ENSURE_REF(kem);
  for (const qtl_iana_to_kem& m : kem_mapping) {
    for (uint8_t i = 0; i < m.kem_count; ++i) {
      if (m.kems[i]->kem_extension_id == kem_id) {
        *kem = m.kems[i];
        return 0;
      }
    }
  }
  QTL_BAIL(QTL_ERR_KEM_UNSUPPORTED_PARAMS);
}

// The server's order decides, as its list is the outer loop. If the server prefers kyber512r3 (28)
// to kyber512r2 (23) and the client sends 00 17 00 1C, the first candidate matches at j = 1 and 28
// is chosen, although the client named 23 first.
int qtl_choose_kem_with_peer_pref_list(const uint8_t iana_value[2], const qtl_blob* client_kem_ids,
                                       const qtl_kem_algorithm* const* server_kem_pref_list,
                                       uint8_t num_server_supported_kems, const qtl_kem_algorithm** chosen_kem) {
  QTL_ENSURE_REF(client_kem_ids);
  QTL_ENSURE_REF(chosen_kem);
  // An empty list may have null data; it matches nothing and ends in the unsupported error below.
  QTL_ENSURE(client_kem_ids->data != nullptr || client_kem_ids->size == 0, QTL_ERR_NULL);
  // Ids take two bytes each, so an odd last byte is ignored: a size of 5 gives 2 ids.
  const uint32_t count = client_kem_ids->size / 2;
  for (uint8_t i = 0; i < num_server_supported_kems; ++i) {
    const qtl_iana_to_kem* mapping = nullptr;
    QTL_TRY(qtl_cipher_suite_to_kem(iana_value, &mapping));
    const qtl_kem_algorithm* candidate = server_kem_pref_list[i];
    if (!KemFits(mapping, candidate)) continue;
    for (uint32_t j = 0; j < count; ++j) {
      // Ids are big-endian on the wire: 0x00 0x1C becomes 28.
      const uint16_t id = static_cast<uint16_t>((client_kem_ids->data[2 * j] << 8) | client_kem_ids->data[2 * j + 1]);
      if (id == candidate->kem_extension_id) {
        *chosen_kem = candidate;
        return 0;
      }
    }
  }
  QTL_BAIL(QTL_ERR_KEM_UNSUPPORTED_PARAMS);
}

// With no client list to compare, takes the first server KEM that fits the suite. For suite 0xFF0C
// and a list starting with BIKE, the BIKE entry is skipped and the first Kyber entry wins.
int qtl_choose_kem_without_peer_pref_list(const uint8_t iana_value[2],
                                          const qtl_kem_algorithm* const* server_kem_pref_list,
                                          uint8_t num_server_supported_kems, const qtl_kem_algorithm** chosen_kem) {
  QTL_ENSURE_REF(chosen_kem);
  const qtl_iana_to_kem* mapping = nullptr;
  QTL_TRY(qtl_cipher_suite_to_kem(iana_value, &mapping));
  for (uint8_t i = 0; i < num_server_supported_kems; ++i) {
    if (KemFits(mapping, server_kem_pref_list[i])) {
      *chosen_kem = server_kem_pref_list[i];
      return 0;
    }
  }
  QTL_BAIL(QTL_ERR_KEM_UNSUPPORTED_PARAMS);
}

int qtl_kem_send_public_key(qtl_stuffer* out, qtl_kem_params* kem_params) {
  QTL_ENSURE_REF(out);
  QTL_TRY(CheckKem(kem_params));
  const qtl_kem_algorithm* kem = kem_params->kem;
  QTL_TRY(qtl_stuffer_write_uint16(out, kem->public_key_length));
  // The key pair is made straight into the output; the bytes belong to it.
  uint8_t* public_key = static_cast<uint8_t*>(qtl_stuffer_raw_write(out, kem->public_key_length));
  QTL_ENSURE_REF(public_key);
  // public_key is only borrowed from here on: it points into the stuffer's memory.
  QTL_TRY(qtl_blob_init(&kem_params->public_key, public_key, kem->public_key_length));
  // The result is held back rather than returned at once, so that the borrowed pointer is cleared
  // on failure as well.
  const qtl_result rc = qtl_kem_generate_keypair(kem_params);
  // Without this, qtl_kem_free would wipe and free memory that belongs to the stuffer. The private
  // key is kept for the ciphertext to come.
  kem_params->public_key.data = nullptr;
  kem_params->public_key.size = 0;
  QTL_TRY(rc);
  return 0;
}

// Copies the peer's key into memory that kem_params owns, so it outlives the input and is released
// by qtl_kem_free.
int qtl_kem_recv_public_key(qtl_stuffer* in, qtl_kem_params* kem_params) {
  QTL_ENSURE_REF(in);
  QTL_TRY(CheckKem(kem_params));
  const qtl_kem_algorithm* kem = kem_params->kem;
  uint16_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &length));
  // The length must be exact and is checked before anything is allocated, so the peer cannot
  // choose the allocation size.
  QTL_ENSURE(length == kem->public_key_length, QTL_ERR_BAD_MESSAGE);
  QTL_TRY(qtl_realloc(&kem_params->public_key, length));
  return qtl_stuffer_read_bytes(in, kem_params->public_key.data, length);
}

int qtl_kem_send_ciphertext(qtl_stuffer* out, qtl_kem_params* kem_params) {
  QTL_ENSURE_REF(out);
  QTL_TRY(CheckKem(kem_params));
  // qtl_kem_recv_public_key must have run on this kem_params before.
  QTL_ENSURE_REF(kem_params->public_key.data);
  const qtl_kem_algorithm* kem = kem_params->kem;
  QTL_TRY(qtl_stuffer_write_uint16(out, kem->ciphertext_length));
  uint8_t* ciphertext = static_cast<uint8_t*>(qtl_stuffer_raw_write(out, kem->ciphertext_length));
  QTL_ENSURE_REF(ciphertext);
  // A local view of the reserved output; the ciphertext is written in place and the blob must not
  // be freed.
  qtl_blob ct{};
  QTL_TRY(qtl_blob_init(&ct, ciphertext, kem->ciphertext_length));
  QTL_TRY(qtl_kem_encapsulate(kem_params, &ct));
  return 0;
}

int qtl_kem_recv_ciphertext(qtl_stuffer* in, qtl_kem_params* kem_params) {
  QTL_ENSURE_REF(in);
  QTL_TRY(CheckKem(kem_params));
  // The private key comes from an earlier qtl_kem_send_public_key on the same kem_params.
  QTL_ENSURE_REF(kem_params->private_key.data);
  const qtl_kem_algorithm* kem = kem_params->kem;
  uint16_t length = 0;
  QTL_TRY(qtl_stuffer_read_uint16(in, &length));
  QTL_ENSURE(length == kem->ciphertext_length, QTL_ERR_BAD_MESSAGE);
  uint8_t* ciphertext = static_cast<uint8_t*>(qtl_stuffer_raw_read(in, length));
  QTL_ENSURE_REF(ciphertext);
  qtl_blob ct{};
  QTL_TRY(qtl_blob_init(&ct, ciphertext, length));
  QTL_TRY(qtl_kem_decapsulate(kem_params, &ct));
  return 0;
}

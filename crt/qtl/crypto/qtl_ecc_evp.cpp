// ECDHE over EVP keys.
#include "crypto/qtl_ecc_evp.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <memory>

#include "utils/qtl_safety.h"

namespace {

struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Curve parameters only (no key), the base of a NIST key or a peer point.
int NistParams(int nid, EVP_PKEY** out, int err) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
  QTL_ENSURE(ctx != nullptr, err);
  QTL_ENSURE(EVP_PKEY_paramgen_init(ctx.get()) == 1, err);
  QTL_ENSURE(EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), nid) == 1, err);
  EVP_PKEY* params = nullptr;
  QTL_ENSURE(EVP_PKEY_paramgen(ctx.get(), &params) == 1 && params != nullptr, err);
  *out = params;
  return 0;
}

int GenerateNistKey(const qtl_ecc_named_curve* curve, EVP_PKEY** out) {
  EVP_PKEY* raw_params = nullptr;
  QTL_TRY(NistParams(curve->libcrypto_nid, &raw_params, QTL_ERR_ECDHE_GEN_KEY));
  Pkey params(raw_params);
  PkeyCtx ctx(EVP_PKEY_CTX_new(params.get(), nullptr));
  QTL_ENSURE(ctx != nullptr, QTL_ERR_ECDHE_GEN_KEY);
  QTL_ENSURE(EVP_PKEY_keygen_init(ctx.get()) == 1, QTL_ERR_ECDHE_GEN_KEY);
  EVP_PKEY* key = nullptr;
  QTL_ENSURE(EVP_PKEY_keygen(ctx.get(), &key) == 1 && key != nullptr, QTL_ERR_ECDHE_GEN_KEY);
  *out = key;
  return 0;
}

int GenerateX25519Key(const qtl_ecc_named_curve* curve, EVP_PKEY** out) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_id(curve->libcrypto_nid, nullptr));
  QTL_ENSURE(ctx != nullptr, QTL_ERR_ECDHE_GEN_KEY);
  QTL_ENSURE(EVP_PKEY_keygen_init(ctx.get()) == 1, QTL_ERR_ECDHE_GEN_KEY);
  EVP_PKEY* key = nullptr;
  QTL_ENSURE(EVP_PKEY_keygen(ctx.get(), &key) == 1 && key != nullptr, QTL_ERR_ECDHE_GEN_KEY);
  *out = key;
  return 0;
}

bool IsMontgomery(uint16_t iana_id) { return iana_id == 29 || iana_id == 30; }

int GenerateKey(const qtl_ecc_named_curve* curve, EVP_PKEY** out) {
  QTL_ENSURE(curve->generate_key != nullptr, QTL_ERR_ECDHE_GEN_KEY);
  *out = nullptr;
  QTL_TRY(curve->generate_key(curve, out));
  QTL_ENSURE(*out != nullptr, QTL_ERR_ECDHE_GEN_KEY);
  return 0;
}

int ComputeSharedSecret(EVP_PKEY* own, EVP_PKEY* peer, uint16_t iana_id, qtl_blob* shared) {
  QTL_ENSURE_REF(own);
  QTL_ENSURE_REF(peer);
  QTL_ENSURE_REF(shared);
  if (!IsMontgomery(iana_id)) {
    // The peer's point must be on the curve, not at infinity, of the right order: OpenSSL 3's public-key
    // check runs the same full EC key check as the deprecated EC_KEY_check_key on a key without a private part.
    QTL_ENSURE(EVP_PKEY_base_id(peer) == EVP_PKEY_EC, QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
    PkeyCtx check(EVP_PKEY_CTX_new(peer, nullptr));
    QTL_ENSURE(check != nullptr && EVP_PKEY_public_check(check.get()) == 1, QTL_ERR_ECDHE_SHARED_SECRET);
  }
  PkeyCtx ctx(EVP_PKEY_CTX_new(own, nullptr));
  QTL_ENSURE(ctx != nullptr, QTL_ERR_ECDHE_SHARED_SECRET);
  QTL_ENSURE(EVP_PKEY_derive_init(ctx.get()) == 1, QTL_ERR_ECDHE_SHARED_SECRET);
  QTL_ENSURE(EVP_PKEY_derive_set_peer(ctx.get(), peer) == 1, QTL_ERR_ECDHE_SHARED_SECRET);
  size_t len = 0;
  QTL_ENSURE(EVP_PKEY_derive(ctx.get(), nullptr, &len) == 1 && len > 0 && len <= UINT32_MAX,
             QTL_ERR_ECDHE_SHARED_SECRET);
  QTL_TRY(qtl_alloc(shared, static_cast<uint32_t>(len)));
  if (EVP_PKEY_derive(ctx.get(), shared->data, &len) != 1) {
    qtl_free(shared);
    QTL_BAIL(QTL_ERR_ECDHE_SHARED_SECRET);
  }
  shared->size = static_cast<uint32_t>(len);
  return 0;
}

// A key holding the peer's encoded point on the given curve.
int PeerKeyFromPoint(const qtl_ecc_named_curve* curve, const qtl_blob* point, EVP_PKEY** key) {
  if (IsMontgomery(curve->iana_id)) {
    if (*key == nullptr) {
      *key = EVP_PKEY_new();
      QTL_ENSURE(*key != nullptr, QTL_ERR_BAD_MESSAGE);
    }
    QTL_ENSURE(EVP_PKEY_set_type(*key, curve->libcrypto_nid) == 1, QTL_ERR_BAD_MESSAGE);
  } else {
    EVP_PKEY* params = nullptr;
    QTL_TRY(NistParams(curve->libcrypto_nid, &params, QTL_ERR_ECDHE_SERIALIZING));
    EVP_PKEY_free(*key);
    *key = params;
  }
  QTL_ENSURE(EVP_PKEY_set1_encoded_public_key(*key, point->data, point->size) == 1, QTL_ERR_ECDHE_SERIALIZING);
  return 0;
}

}  // namespace

const qtl_ecc_named_curve qtl_ecc_curve_secp256r1 = {23, NID_X9_62_prime256v1, "secp256r1", 65, GenerateNistKey};
const qtl_ecc_named_curve qtl_ecc_curve_secp384r1 = {24, NID_secp384r1, "secp384r1", 97, GenerateNistKey};
const qtl_ecc_named_curve qtl_ecc_curve_x25519 = {29, NID_X25519, "x25519", 32, GenerateX25519Key};
const qtl_ecc_named_curve qtl_ecc_curve_secp521r1 = {25, NID_secp521r1, "secp521r1", 133, GenerateNistKey};

const qtl_ecc_named_curve* const qtl_all_supported_curves_list[] = {
    &qtl_ecc_curve_secp256r1, &qtl_ecc_curve_secp384r1, &qtl_ecc_curve_x25519, &qtl_ecc_curve_secp521r1};
const uint32_t qtl_all_supported_curves_list_len =
    sizeof(qtl_all_supported_curves_list) / sizeof(qtl_all_supported_curves_list[0]);

bool qtl_is_evp_apis_supported() { return true; }

int qtl_ecc_evp_generate_ephemeral_key(qtl_ecc_evp_params* params) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(params->negotiated_curve);
  QTL_ENSURE(params->evp_pkey == nullptr, QTL_ERR_ECDHE_GEN_KEY);
  return GenerateKey(params->negotiated_curve, &params->evp_pkey);
}

int qtl_ecc_evp_compute_shared_secret_from_params(qtl_ecc_evp_params* own, qtl_ecc_evp_params* peer,
                                                  qtl_blob* shared_key) {
  QTL_ENSURE_REF(own);
  QTL_ENSURE_REF(peer);
  QTL_ENSURE_REF(own->negotiated_curve);
  QTL_ENSURE_REF(own->evp_pkey);
  QTL_ENSURE_REF(peer->negotiated_curve);
  QTL_ENSURE_REF(peer->evp_pkey);
  QTL_ENSURE(own->negotiated_curve->iana_id == peer->negotiated_curve->iana_id, QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  return ComputeSharedSecret(own->evp_pkey, peer->evp_pkey, own->negotiated_curve->iana_id, shared_key);
}

int qtl_ecc_evp_compute_shared_secret_as_server(qtl_ecc_evp_params* server, qtl_stuffer* client_key_exchange,
                                                qtl_blob* shared_key) {
  QTL_ENSURE_REF(server);
  QTL_ENSURE_REF(server->negotiated_curve);
  QTL_ENSURE_REF(server->evp_pkey);
  QTL_ENSURE_REF(client_key_exchange);
  uint8_t point_len = 0;
  if (qtl_failed(qtl_stuffer_read_uint8(client_key_exchange, &point_len))) QTL_BAIL(QTL_ERR_NULL);
  qtl_blob point{};
  QTL_TRY(qtl_ecc_evp_read_params_point(client_key_exchange, point_len, &point));
  EVP_PKEY* raw_peer = nullptr;
  const int rc = PeerKeyFromPoint(server->negotiated_curve, &point, &raw_peer);
  Pkey peer(raw_peer);
  QTL_TRY(rc);
  return ComputeSharedSecret(server->evp_pkey, peer.get(), server->negotiated_curve->iana_id, shared_key);
}

int qtl_ecc_evp_compute_shared_secret_as_client(qtl_ecc_evp_params* server, qtl_stuffer* client_key_exchange,
                                                qtl_blob* shared_key) {
  QTL_ENSURE_REF(server);
  QTL_ENSURE_REF(server->negotiated_curve);
  QTL_ENSURE_REF(client_key_exchange);
  qtl_ecc_evp_params client{server->negotiated_curve, nullptr};
  QTL_TRY(GenerateKey(client.negotiated_curve, &client.evp_pkey));
  Pkey owned(client.evp_pkey);
  if (qtl_failed(ComputeSharedSecret(client.evp_pkey, server->evp_pkey, server->negotiated_curve->iana_id,
                                     shared_key))) {
    QTL_BAIL(QTL_ERR_ECDHE_SHARED_SECRET);
  }
  if (qtl_failed(qtl_stuffer_write_uint8(client_key_exchange, client.negotiated_curve->share_size)) ||
      qtl_failed(qtl_ecc_evp_write_params_point(&client, client_key_exchange))) {
    qtl_free(shared_key);
    QTL_BAIL(QTL_ERR_ECDHE_SERIALIZING);
  }
  return 0;
}

int qtl_ecc_evp_read_params(qtl_stuffer* in, qtl_blob* data_to_verify, qtl_ecdhe_raw_server_params* raw) {
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(data_to_verify);
  QTL_ENSURE_REF(raw);
  uint8_t* const start = in->blob.data + in->read_cursor;
  uint8_t curve_type = 0;
  if (qtl_failed(qtl_stuffer_read_uint8(in, &curve_type))) QTL_BAIL(QTL_ERR_NULL);
  QTL_ENSURE(curve_type == QTL_ECC_CURVE_TYPE_NAMED, QTL_ERR_BAD_MESSAGE);
  QTL_ENSURE(qtl_stuffer_data_available(in) >= 2, QTL_ERR_NULL);
  QTL_TRY(qtl_blob_init(&raw->curve_blob, in->blob.data + in->read_cursor, 2));
  QTL_TRY(qtl_stuffer_skip_read(in, 2));
  uint8_t point_len = 0;
  if (qtl_failed(qtl_stuffer_read_uint8(in, &point_len))) QTL_BAIL(QTL_ERR_NULL);
  QTL_TRY(qtl_ecc_evp_read_params_point(in, point_len, &raw->point_blob));
  return qtl_blob_init(data_to_verify, start, point_len + 4u);
}

int qtl_ecc_evp_parse_params(qtl_ecdhe_raw_server_params* raw, qtl_ecc_evp_params* params) {
  QTL_ENSURE_REF(raw);
  QTL_ENSURE_REF(params);
  QTL_ENSURE(raw->curve_blob.size == 2 && raw->curve_blob.data != nullptr, QTL_ERR_NULL);
  const uint16_t id = static_cast<uint16_t>((raw->curve_blob.data[0] << 8) | raw->curve_blob.data[1]);
  const qtl_ecc_named_curve* curve = nullptr;
  for (uint32_t i = 0; i < qtl_all_supported_curves_list_len && curve == nullptr; ++i) {
    if (qtl_all_supported_curves_list[i]->iana_id == id) curve = qtl_all_supported_curves_list[i];
  }
  QTL_ENSURE(curve != nullptr, QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  params->negotiated_curve = curve;
  return qtl_ecc_evp_parse_params_point(&raw->point_blob, params);
}

int qtl_ecc_evp_read_params_point(qtl_stuffer* in, int point_size, qtl_blob* point_blob) {
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(point_blob);
  QTL_ENSURE(point_size >= 0, QTL_ERR_SAFETY);
  const uint32_t n = static_cast<uint32_t>(point_size);
  QTL_ENSURE(qtl_stuffer_data_available(in) >= n, QTL_ERR_NULL);
  QTL_TRY(qtl_blob_init(point_blob, n ? in->blob.data + in->read_cursor : nullptr, n));
  return qtl_stuffer_skip_read(in, n);
}

int qtl_ecc_evp_parse_params_point(qtl_blob* point_blob, qtl_ecc_evp_params* params) {
  QTL_ENSURE_REF(point_blob);
  QTL_ENSURE_REF(point_blob->data);
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(params->negotiated_curve);
  QTL_ENSURE(point_blob->size == params->negotiated_curve->share_size, QTL_ERR_ECDHE_SERIALIZING);
  return PeerKeyFromPoint(params->negotiated_curve, point_blob, &params->evp_pkey);
}

int qtl_ecc_evp_write_params_point(qtl_ecc_evp_params* params, qtl_stuffer* out) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(params->negotiated_curve);
  QTL_ENSURE_REF(params->evp_pkey);
  QTL_ENSURE_REF(out);
  unsigned char* encoded = nullptr;
  const size_t len = EVP_PKEY_get1_encoded_public_key(params->evp_pkey, &encoded);
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> hold(encoded, [](unsigned char* p) { OPENSSL_free(p); });
  QTL_ENSURE(encoded != nullptr && len == params->negotiated_curve->share_size, QTL_ERR_ECDHE_SERIALIZING);
  if (qtl_failed(qtl_stuffer_write_bytes(out, encoded, static_cast<uint32_t>(len)))) QTL_BAIL(QTL_ERR_NULL);
  return 0;
}

int qtl_ecc_evp_write_params(qtl_ecc_evp_params* params, qtl_stuffer* out, qtl_blob* written) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(params->negotiated_curve);
  QTL_ENSURE_REF(params->evp_pkey);
  QTL_ENSURE_REF(out);
  QTL_ENSURE_REF(written);
  const uint32_t start = out->write_cursor;
  QTL_TRY(qtl_stuffer_write_uint8(out, QTL_ECC_CURVE_TYPE_NAMED));
  QTL_TRY(qtl_stuffer_write_uint16(out, params->negotiated_curve->iana_id));
  QTL_TRY(qtl_stuffer_write_uint8(out, params->negotiated_curve->share_size));
  QTL_TRY(qtl_ecc_evp_write_params_point(params, out));
  // The stuffer may have grown: take the data pointer after the writes.
  const uint32_t size = params->negotiated_curve->share_size + 4u;
  QTL_TRY(qtl_blob_init(written, out->blob.data + start, size));
  return static_cast<int>(size);
}

int qtl_ecc_evp_find_supported_curve(qtl_blob* iana_ids, const qtl_ecc_named_curve** found) {
  QTL_ENSURE_REF(iana_ids);
  QTL_ENSURE_REF(found);
  const uint32_t count = iana_ids->size / 2;
  QTL_ENSURE(count == 0 || iana_ids->data != nullptr, QTL_ERR_NULL);
  for (uint32_t i = 0; i < qtl_all_supported_curves_list_len; ++i) {
    for (uint32_t j = 0; j < count; ++j) {
      const uint16_t id = static_cast<uint16_t>((iana_ids->data[2 * j] << 8) | iana_ids->data[2 * j + 1]);
      if (id == qtl_all_supported_curves_list[i]->iana_id) {
        *found = qtl_all_supported_curves_list[i];
        return 0;
      }
    }
  }
  QTL_BAIL(QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
}

int qtl_ecc_evp_params_free(qtl_ecc_evp_params* params) {
  if (params == nullptr) return 0;
  EVP_PKEY_free(params->evp_pkey);
  params->evp_pkey = nullptr;
  return 0;
}

// DHE over the DH object: libcrypto 3 has no non-deprecated equivalent of
// DH_check and the raw DH key operations, so this file keeps them.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include "crypto/qtl_dh.h"

#include <openssl/bn.h>
#include <openssl/dh.h>

#include <climits>
#include <initializer_list>

#include "utils/qtl_safety.h"

namespace {

// Carries out ephemeral Diffie-Hellman for both ends of a handshake. A server loads a group,
// generates a key in it and writes p, g and its public value; a client rebuilds these from the
// three numbers, makes its own key in a copy of the group and writes its public value. Both then
// derive the secret through ComputeSecret. CheckGroup is the cheap test repeated at most entry
// points, while qtl_dh_params_check runs libcrypto's far slower examination of the group.
int CheckGroup(const qtl_dh_params* params) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(params->dh);
  const BIGNUM* p = nullptr;
  const BIGNUM* g = nullptr;
  DH_get0_pqg(params->dh, &p, nullptr, &g);
  QTL_ENSURE_REF(p);
  QTL_ENSURE_REF(g);
  QTL_ENSURE(DH_size(params->dh) >= QTL_DH_MIN_P_BYTES, QTL_ERR_DH_PARAMS_CREATE);
  QTL_ENSURE(!BN_is_zero(g), QTL_ERR_DH_PARAMS_CREATE);
  QTL_ENSURE(!BN_is_zero(p), QTL_ERR_DH_PARAMS_CREATE);
  return 0;
}

// Expects parameters that CheckGroup has already accepted, since it uses the DH without testing
// for null.
int CheckPublicKey(const qtl_dh_params* params) {
  const BIGNUM* pub = nullptr;
  DH_get0_key(params->dh, &pub, nullptr);
  QTL_ENSURE_REF(pub);
  QTL_ENSURE(!BN_is_zero(pub), QTL_ERR_DH_PARAMS_CREATE);
  return 0;
}

// Writes a 16-bit length and the number's minimal big-endian bytes.
int WriteNumber(qtl_stuffer* out, const BIGNUM* n) {
  const int len = BN_num_bytes(n);
  QTL_ENSURE(len >= 0 && len <= UINT16_MAX, QTL_ERR_DH_SERIALIZING);
  QTL_TRY(qtl_stuffer_write_uint16(out, static_cast<uint16_t>(len)));
  // Space is reserved first and the number is then written backwards from the moved cursor. A
  // 256-byte prime takes 258 bytes with its length.
  if (qtl_failed(qtl_stuffer_skip_write(out, static_cast<uint32_t>(len)))) QTL_BAIL(QTL_ERR_NULL);
  uint8_t* dst = out->blob.data + out->write_cursor - len;
  QTL_ENSURE(BN_bn2bin(n, dst) == len, QTL_ERR_DH_SERIALIZING);
  return 0;
}

int ComputeSecret(DH* own, const BIGNUM* peer_pub, qtl_blob* shared_key) {
  QTL_TRY(qtl_alloc(shared_key, static_cast<uint32_t>(DH_size(own))));
  // The result can be shorter than the buffer because leading zero bytes are dropped, as TLS 1.2
  // expects: with a 256-byte prime, a secret with one such byte gives 255. The blob's size is
  // therefore set from the return value.
  const int n = DH_compute_key(shared_key->data, peer_pub, own);
  // Zero is refused on the client's side too: an empty pre-master secret
  // would be a failed exchange reported as success.
  if (n <= 0) {
    qtl_free(shared_key);
    QTL_BAIL(QTL_ERR_DH_SHARED_SECRET);
  }
  shared_key->size = static_cast<uint32_t>(n);
  return 0;
}

}  // namespace

int qtl_dh_params_check(qtl_dh_params* params) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(params->dh);
  int codes = 0;
  // A return of 1 only says that the check ran; what it found wrong with the group is in the
  // codes, so both are tested.
  QTL_ENSURE(DH_check(params->dh, &codes) == 1, QTL_ERR_DH_PARAMETER_CHECK);
  QTL_ENSURE(codes == 0, QTL_ERR_DH_PARAMETER_CHECK);
  return 0;
}

int qtl_pkcs3_to_dh_params(qtl_dh_params* params, qtl_blob* pkcs3) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(pkcs3);
  QTL_ENSURE(pkcs3->size <= static_cast<uint32_t>(LONG_MAX), QTL_ERR_INTEGER_OVERFLOW);
  const unsigned char* cursor = pkcs3->data;
  // Missing data and a failed parse both leave a null DH, which CheckGroup then refuses.
  params->dh = pkcs3->data ? d2i_DHparams(nullptr, &cursor, static_cast<long>(pkcs3->size)) : nullptr;
  QTL_TRY(CheckGroup(params));
  // The parser moves the cursor past what it consumed, so a difference means that extra bytes
  // follow the structure.
  if (cursor != pkcs3->data + pkcs3->size) {
    DH_free(params->dh);
    params->dh = nullptr;
    QTL_BAIL(QTL_ERR_INVALID_PKCS3);
  }
  return qtl_dh_params_check(params);
}

int qtl_dh_p_g_Ys_to_dh_params(qtl_dh_params* params, qtl_blob* p, qtl_blob* g, qtl_blob* Ys) {
  QTL_ENSURE_REF(params);
  QTL_ENSURE_REF(p);
  QTL_ENSURE_REF(g);
  QTL_ENSURE_REF(Ys);
  // From here the DH belongs to params even if a later step fails, and the caller releases it with
  // qtl_dh_params_free. Any DH that params held before would be lost.
  params->dh = DH_new();
  QTL_ENSURE(params->dh != nullptr, QTL_ERR_DH_PARAMS_CREATE);
  for (const qtl_blob* b : {p, g, Ys}) QTL_ENSURE(b->size <= INT32_MAX, QTL_ERR_INTEGER_OVERFLOW);
  BIGNUM* bp = BN_bin2bn(p->data, static_cast<int>(p->size), nullptr);
  BIGNUM* bg = BN_bin2bn(g->data, static_cast<int>(g->size), nullptr);
  BIGNUM* bys = BN_bin2bn(Ys->data, static_cast<int>(Ys->size), nullptr);
  // DH_set0_pqg takes ownership only when it succeeds, so all three numbers are freed here.
  // BN_free accepts null, so it does not matter which conversion failed.
  if (bp == nullptr || bg == nullptr || DH_set0_pqg(params->dh, bp, nullptr, bg) != 1) {
    BN_free(bp);
    BN_free(bg);
    BN_free(bys);
    QTL_BAIL(QTL_ERR_DH_PARAMS_CREATE);
  }
  // p and g now belong to the DH, which leaves only the public value to free.
  if (bys == nullptr || DH_set0_key(params->dh, bys, nullptr) != 1) {
    BN_free(bys);
    QTL_BAIL(QTL_ERR_DH_PARAMS_CREATE);
  }
  QTL_TRY(CheckGroup(params));
  return CheckPublicKey(params);
}

int qtl_dh_params_to_p_g_Ys(qtl_dh_params* params, qtl_stuffer* out, qtl_blob* output) {
  QTL_TRY(CheckGroup(params));
  QTL_TRY(CheckPublicKey(params));
  QTL_ENSURE_REF(out);
  QTL_ENSURE_REF(output);
  const BIGNUM* p = nullptr;
  const BIGNUM* g = nullptr;
  const BIGNUM* pub = nullptr;
  DH_get0_pqg(params->dh, &p, nullptr, &g);
  DH_get0_key(params->dh, &pub, nullptr);
  const uint32_t start = out->write_cursor;
  QTL_TRY(WriteNumber(out, p));
  QTL_TRY(WriteNumber(out, g));
  QTL_TRY(WriteNumber(out, pub));
  // Taken after the writes: a growable stuffer may have moved.
  return qtl_blob_init(output, out->blob.data + start, out->write_cursor - start);
}

int qtl_dh_generate_ephemeral_key(qtl_dh_params* params) {
  QTL_TRY(CheckGroup(params));
  QTL_ENSURE(DH_generate_key(params->dh) == 1, QTL_ERR_DH_GENERATING_PARAMETERS);
  return 0;
}

int qtl_dh_params_copy(qtl_dh_params* from, qtl_dh_params* to) {
  QTL_TRY(CheckGroup(from));
  QTL_ENSURE_REF(to);
  // Only the group is copied, not the keys, so a fresh key can be generated in the copy without
  // touching the source.
  to->dh = DHparams_dup(from->dh);
  QTL_ENSURE(to->dh != nullptr, QTL_ERR_DH_COPYING_PARAMETERS);
  return 0;
}

int qtl_dh_compute_shared_secret_as_client(qtl_dh_params* server_params, qtl_stuffer* Yc_out,
                                           qtl_blob* shared_key) {
  QTL_ENSURE_REF(server_params);
  QTL_ENSURE_REF(server_params->dh);
  QTL_ENSURE_REF(Yc_out);
  QTL_ENSURE_REF(shared_key);
  // The group was chosen by the other side, so the full check comes before any key is computed in
  // it.
  QTL_TRY(qtl_dh_params_check(server_params));
  QTL_TRY(CheckGroup(server_params));
  const BIGNUM* server_pub = nullptr;
  // Borrowed from the server's DH: it is not freed here and stays valid only as long as that
  // object does.
  DH_get0_key(server_params->dh, &server_pub, nullptr);
  QTL_ENSURE_REF(server_pub);

  qtl_dh_params client{};
  QTL_TRY(qtl_dh_params_copy(server_params, &client));
  int rc = -1;
  // Runs once; each break leads to the common DH_free below with rc still at -1.
  do {
    if (qtl_failed(CheckGroup(&client))) break;
    if (DH_generate_key(client.dh) != 1) {
      QTL_RAISE(QTL_ERR_DH_GENERATING_PARAMETERS);
      break;
    }
    const BIGNUM* yc = nullptr;
    DH_get0_key(client.dh, &yc, nullptr);
    if (yc == nullptr) {
      QTL_RAISE(QTL_ERR_NULL);
      break;
    }
    const int len = BN_num_bytes(yc);
    if (qtl_failed(qtl_stuffer_write_uint16(Yc_out, static_cast<uint16_t>(len))) ||
        qtl_failed(qtl_stuffer_skip_write(Yc_out, static_cast<uint32_t>(len)))) {
      QTL_RAISE(QTL_ERR_DH_WRITING_PUBLIC_KEY);
      break;
    }
    if (BN_bn2bin(yc, Yc_out->blob.data + Yc_out->write_cursor - len) != len) {
      QTL_RAISE(QTL_ERR_DH_COPYING_PUBLIC_KEY);
      break;
    }
    // The public value is already in Yc_out at this point, even if deriving the secret fails.
    rc = ComputeSecret(client.dh, server_pub, shared_key);
  } while (false);
  DH_free(client.dh);
  return rc;
}

int qtl_dh_compute_shared_secret_as_server(qtl_dh_params* server_params, qtl_stuffer* Yc_in,
                                           qtl_blob* shared_key) {
  QTL_TRY(CheckGroup(server_params));
  QTL_TRY(CheckPublicKey(server_params));
  QTL_ENSURE_REF(Yc_in);
  QTL_ENSURE_REF(shared_key);
  uint16_t len = 0;
  QTL_TRY(qtl_stuffer_read_uint16(Yc_in, &len));
  // The number is read straight from the stuffer's memory before the cursor moves, so its length
  // must be checked against the remaining bytes first.
  QTL_ENSURE(qtl_stuffer_data_available(Yc_in) >= len, QTL_ERR_NULL);
  BIGNUM* yc = BN_bin2bn(Yc_in->blob.data + Yc_in->read_cursor, len, nullptr);
  QTL_ENSURE(yc != nullptr, QTL_ERR_NULL);
  // The failure is kept in rc instead of returned at once, so that the peer's number is freed on
  // both paths.
  const int rc = qtl_failed(qtl_stuffer_skip_read(Yc_in, len)) ? -1 : ComputeSecret(server_params->dh, yc, shared_key);
  BN_free(yc);
  return rc;
}

int qtl_dh_params_free(qtl_dh_params* params) {
  QTL_ENSURE_REF(params);
  DH_free(params->dh);
  // Clearing the pointer makes a repeated call harmless, as DH_free ignores null.
  params->dh = nullptr;
  return 0;
}

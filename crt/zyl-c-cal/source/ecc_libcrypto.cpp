// Elliptic-curve key pairs as libcrypto EVP_PKEY keys: construction from a
// scalar, a point, at random or from DER, derivation, ECDSA sign and verify.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <string.h>

#include "zyl/cal/cal.h"
#include "zyl/cal/der.h"
#include "zyl/cal/ecc.h"
#include "zyl/common/error.h"

namespace {

// The key is an EVP_PKEY rather than an EC_KEY: OpenSSL 3 deprecates every
// EC_KEY and ECDSA_* call (and the _GFp point calls), and the EVP calls used
// here are their exact equivalents (the same curves, the same DER signatures,
// ECDSA_size as EVP_PKEY_get_size).
struct LibcryptoEccKey {
  // Owned by the pair and freed in Destroy. It is null from NewPair until a constructor has built
  // the key.
  EVP_PKEY* pkey;
};

// One allocation for the generic record and its libcrypto part. The pair has to stay the first
// member: Destroy releases the block through the pair's address.
struct KeyPairBlock {
  zyl_ecc_key_pair pair;
  LibcryptoEccKey key;
};

// Anything but P-256 is taken as P-384, which holds because NewPair lets only these two curves
// through.
int CurveNid(zyl_ecc_curve_name curve) {
  return curve == ZYL_CAL_ECDSA_P256 ? NID_X9_62_prime256v1 : NID_secp384r1;
}

// The same curve as in CurveNid, as the name that the key parameters and key generation take. The
// two functions must agree, or the point and the key would be on different curves.
const char* CurveGroupName(zyl_ecc_curve_name curve) {
  return curve == ZYL_CAL_ECDSA_P256 ? "prime256v1" : "secp384r1";
}

// Relies on impl pointing at the LibcryptoEccKey in the same block, as NewPair sets it.
EVP_PKEY* Pkey(const zyl_ecc_key_pair* pair) { return static_cast<const LibcryptoEccKey*>(pair->impl)->pkey; }

// libcrypto's error queue is per thread and shared with the TLS code: a
// failure here must not leave entries for others to find.
int RaiseClearing(int error) {
  ERR_clear_error();
  return zyl_raise_error(error);
}

// Minimal big-endian bytes of a big number.
int StoreBignum(zyl_allocator* allocator, const BIGNUM* bn, zyl_byte_buf* out) {
  size_t len = static_cast<size_t>(BN_num_bytes(bn));
  if (zyl_byte_buf_init(out, allocator, len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Zero has no bytes in this form, so there is nothing to write and the buffer stays empty.
  if (len > 0) {
    BN_bn2bin(bn, out->buffer);
  }
  out->len = len;
  return ZYL_OP_SUCCESS;
}

// Stores both coordinates or neither, and has raised an error when it fails by way of libcrypto.
int FillCoordinates(zyl_ecc_key_pair* pair, const EC_GROUP* group, const EC_POINT* point, BN_CTX* ctx) {
  BIGNUM* x = BN_new();
  BIGNUM* y = BN_new();
  int result = ZYL_OP_ERR;
  if (x == nullptr || y == nullptr || !EC_POINT_get_affine_coordinates(group, point, x, y, ctx)) {
    RaiseClearing(ZYL_ERROR_INVALID_STATE);
  } else if (StoreBignum(pair->allocator, x, &pair->pub_x) == ZYL_OP_SUCCESS) {
    if (StoreBignum(pair->allocator, y, &pair->pub_y) == ZYL_OP_SUCCESS) {
      result = ZYL_OP_SUCCESS;
    } else {
      // Takes x back, since DerivePublicKey treats a filled pub_x as proof that the whole point is
      // there.
      zyl_byte_buf_clean_up(&pair->pub_x);
    }
  }
  BN_free(x);
  BN_free(y);
  return result;
}

// D times the generator; null when D is outside [1, order - 1].
EC_POINT* PublicPointOf(const EC_GROUP* group, const BIGNUM* d, BN_CTX* ctx) {
  // The order is borrowed from the group and not freed. A scalar equal to the order would give the
  // point at infinity, which is no usable public key.
  if (BN_is_zero(d) || BN_is_negative(d) || BN_cmp(d, EC_GROUP_get0_order(group)) >= 0) {
    return nullptr;
  }
  EC_POINT* point = EC_POINT_new(group);
  if (point != nullptr && !EC_POINT_mul(group, point, d, nullptr, nullptr, ctx)) {
    EC_POINT_free(point);
    return nullptr;
  }
  return point;
}

// A key from the group, an optional scalar and the public point.
EVP_PKEY* MakePkey(zyl_ecc_curve_name curve, const BIGNUM* d, const EC_GROUP* group, const EC_POINT* point,
                   BN_CTX* ctx) {
  // Room for the uncompressed point, a form byte and two coordinates: 65 bytes are used for P-256
  // and 97 for P-384.
  unsigned char octets[1 + 2 * 66];
  size_t octets_len =
      EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, octets, sizeof(octets), ctx);
  if (octets_len == 0) {
    return nullptr;
  }
  // Each step below runs only if the one before it gave a result, so a failure falls through to
  // the common release, where the free functions accept null. Errors stay in libcrypto's queue for
  // the caller to clear.
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* pctx = nullptr;
  EVP_PKEY* pkey = nullptr;
  // The builder refers to the scalar and the point bytes without copying them until the parameters
  // are built, so both must live that long. The length 0 lets libcrypto measure the curve name
  // itself.
  if (bld != nullptr && OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, CurveGroupName(curve), 0) &&
      OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, octets, octets_len) &&
      (d == nullptr || OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d))) {
    params = OSSL_PARAM_BLD_to_param(bld);
  }
  if (params != nullptr) {
    pctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  }
  if (pctx != nullptr && EVP_PKEY_fromdata_init(pctx) > 0) {
    // The selection has to match what was pushed: a key pair with a scalar, otherwise a public key
    // only.
    if (EVP_PKEY_fromdata(pctx, &pkey, d != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) <= 0) {
      pkey = nullptr;
    }
  }
  EVP_PKEY_CTX_free(pctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  return pkey;
}

// Also used by the constructors on half-built pairs. That works because NewPair zeroes the block:
// buffers not yet filled are empty and a missing key is null, which EVP_PKEY_free accepts.
void Destroy(zyl_ecc_key_pair* pair) {
  zyl_byte_buf_clean_up(&pair->pub_x);
  zyl_byte_buf_clean_up(&pair->pub_y);
  zyl_byte_buf_clean_up_secure(&pair->priv_d);
  zyl_byte_buf_clean_up_secure(&pair->key_buf);
  EVP_PKEY_free(Pkey(pair));
  // Last, since the key and the allocator are read from the block that this releases.
  zyl_mem_release(pair->allocator, pair);
}

// Computes the public point from the stored scalar on first demand. A pair without a private key
// fails even if its public key is present, because that check comes first.
int DerivePublicKey(zyl_ecc_key_pair* pair) {
  if (pair->priv_d.len == 0) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  // Already derived or supplied at construction; filling the buffers again would leak the old
  // ones.
  if (pair->pub_x.len > 0) {
    return ZYL_OP_SUCCESS;
  }
  EC_GROUP* group = EC_GROUP_new_by_curve_name(CurveNid(pair->curve_name));
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* d = BN_bin2bn(pair->priv_d.buffer, static_cast<int>(pair->priv_d.len), nullptr);
  EC_POINT* point = group != nullptr && ctx != nullptr && d != nullptr ? PublicPointOf(group, d, ctx) : nullptr;
  // FillCoordinates reports its own failures, so an error is raised here only when there is no
  // point.
  int result = point != nullptr ? FillCoordinates(pair, group, point, ctx) : RaiseClearing(ZYL_ERROR_INVALID_STATE);
  EC_POINT_free(point);
  // Clears the scalar's memory before freeing it, unlike BN_free.
  BN_clear_free(d);
  BN_CTX_free(ctx);
  EC_GROUP_free(group);
  return result;
}

// An upper bound, because the DER signature varies with its two integers: at most 72 bytes for
// P-256 and 104 for P-384.
size_t SignatureLength(const zyl_ecc_key_pair* pair) { return static_cast<size_t>(EVP_PKEY_get_size(Pkey(pair))); }

// Appends a DER-encoded ECDSA signature to the buffer. EVP_PKEY_sign does no hashing, so message
// must already be the digest. On failure the buffer's length is unchanged.
int SignMessage(const zyl_ecc_key_pair* pair, const zyl_byte_cursor* message, zyl_byte_buf* signature) {
  size_t room = signature->capacity - signature->len;
  // Demands room for the longest signature, so a buffer can be refused although the actual
  // signature would have fitted.
  if (room < SignatureLength(pair)) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, Pkey(pair), nullptr);
  // Goes in as the room available and comes back as the bytes written. A 71-byte signature moves
  // the buffer's length by 71, not by the 72 that were required.
  size_t sig_len = room;
  bool ok = ctx != nullptr && EVP_PKEY_sign_init(ctx) > 0 &&
            EVP_PKEY_sign(ctx, signature->buffer + signature->len, &sig_len, message->ptr, message->len) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    return RaiseClearing(ZYL_ERROR_INVALID_ARGUMENT);
  }
  signature->len += sig_len;
  return ZYL_OP_SUCCESS;
}

// Expects the same digest that was given to SignMessage and needs only the public key.
int VerifySignature(const zyl_ecc_key_pair* pair, const zyl_byte_cursor* message, const zyl_byte_cursor* signature) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, Pkey(pair), nullptr);
  // EVP_PKEY_verify returns 1 for a match, 0 for a mismatch and a negative value for other errors,
  // so only 1 may pass. Malformed signatures and internal failures give the same error as a
  // mismatch.
  bool ok = ctx != nullptr && EVP_PKEY_verify_init(ctx) > 0 &&
            EVP_PKEY_verify(ctx, signature->ptr, signature->len, message->ptr, message->len) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    return RaiseClearing(ZYL_ERROR_CAL_SIGNATURE_VALIDATION_FAILED);
  }
  return ZYL_OP_SUCCESS;
}

// Filled by position, so the order must follow the members of zyl_ecc_key_pair_vtable. One table
// serves all pairs made here.
zyl_ecc_key_pair_vtable s_vtable = {Destroy, DerivePublicKey, SignMessage, VerifySignature, SignatureLength};

// The zeroed record with one reference; the caller sets the key.
zyl_ecc_key_pair* NewPair(zyl_allocator* allocator, zyl_ecc_curve_name curve) {
  // Ends the process for any other curve. The helpers that tell only P-256 from the rest depend on
  // this.
  if (curve != ZYL_CAL_ECDSA_P256 && curve != ZYL_CAL_ECDSA_P384) {
    zyl_fatal_assert("!\"Unsupported elliptic curve name\"", __FILE__, __LINE__);
  }
  // Zeroed memory is what allows Destroy to run at any point after this.
  KeyPairBlock* block = static_cast<KeyPairBlock*>(zyl_mem_calloc(allocator, 1, sizeof(KeyPairBlock)));
  if (block == nullptr) {
    return nullptr;
  }
  zyl_ecc_key_pair* pair = &block->pair;
  pair->allocator = allocator;
  pair->curve_name = curve;
  // This reference belongs to the caller of the constructor, which gives it up with
  // zyl_ecc_key_pair_release.
  zyl_atomic_init_int(&pair->ref_count, 1);
  pair->vtable = &s_vtable;
  pair->impl = &block->key;
  return pair;
}

}  // namespace

// Copies the scalar and builds a full key, point included, for signing and verifying. The pair's
// own pub_x and pub_y stay empty until DerivePublicKey is called.
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_from_private_key(struct zyl_allocator* allocator,
                                                               enum zyl_ecc_curve_name curve_name,
                                                               const struct zyl_byte_cursor* priv_key) {
  zyl_ecc_key_pair* pair = NewPair(allocator, curve_name);
  if (pair == nullptr) {
    return nullptr;
  }
  // The length must be exact, so a scalar with leading zeros has to be passed with them: 32 bytes
  // for P-256, 48 for P-384.
  if (priv_key->len != zyl_ecc_key_coordinate_byte_size_from_curve_name(curve_name)) {
    ZYL_LOGF_ERROR(ZYL_LS_CAL_ECC, "Private key length does not match curve's expected length");
    Destroy(pair);
    zyl_raise_error(ZYL_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM);
    return nullptr;
  }
  if (zyl_byte_buf_init_copy_from_cursor(&pair->priv_d, allocator, *priv_key) != ZYL_OP_SUCCESS) {
    Destroy(pair);
    return nullptr;
  }
  EC_GROUP* group = EC_GROUP_new_by_curve_name(CurveNid(curve_name));
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* d = BN_bin2bn(priv_key->ptr, static_cast<int>(priv_key->len), nullptr);
  // A scalar of zero, or one not below the curve's order, gives no point and ends in the failure
  // branch below.
  EC_POINT* point = group != nullptr && ctx != nullptr && d != nullptr ? PublicPointOf(group, d, ctx) : nullptr;
  EVP_PKEY* pkey = point != nullptr ? MakePkey(curve_name, d, group, point, ctx) : nullptr;
  EC_POINT_free(point);
  BN_clear_free(d);
  BN_CTX_free(ctx);
  EC_GROUP_free(group);
  if (pkey == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_CAL_ECC, "Failed to set openssl private key");
    Destroy(pair);
    RaiseClearing(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  // From here on Destroy frees the key.
  static_cast<LibcryptoEccKey*>(pair->impl)->pkey = pkey;
  return pair;
}

// The resulting pair can verify but not sign, and its private buffer stays empty.
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_from_public_key(struct zyl_allocator* allocator,
                                                              enum zyl_ecc_curve_name curve_name,
                                                              const struct zyl_byte_cursor* public_key_x,
                                                              const struct zyl_byte_cursor* public_key_y) {
  zyl_ecc_key_pair* pair = NewPair(allocator, curve_name);
  if (pair == nullptr) {
    return nullptr;
  }
  // If only the second copy fails, Destroy releases the first.
  if (zyl_byte_buf_init_copy_from_cursor(&pair->pub_x, allocator, *public_key_x) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_init_copy_from_cursor(&pair->pub_y, allocator, *public_key_y) != ZYL_OP_SUCCESS) {
    Destroy(pair);
    return nullptr;
  }
  EC_GROUP* group = EC_GROUP_new_by_curve_name(CurveNid(curve_name));
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* x = BN_bin2bn(public_key_x->ptr, static_cast<int>(public_key_x->len), nullptr);
  BIGNUM* y = BN_bin2bn(public_key_y->ptr, static_cast<int>(public_key_y->len), nullptr);
  EC_POINT* point = group != nullptr ? EC_POINT_new(group) : nullptr;
  EVP_PKEY* pkey = nullptr;
  // Setting the coordinates also checks the curve equation, so a key is made only from a point on
  // the curve.
  if (point != nullptr && ctx != nullptr && x != nullptr && y != nullptr &&
      EC_POINT_set_affine_coordinates(group, point, x, y, ctx)) {
    pkey = MakePkey(curve_name, nullptr, group, point, ctx);
  }
  EC_POINT_free(point);
  BN_free(x);
  BN_free(y);
  BN_CTX_free(ctx);
  EC_GROUP_free(group);
  if (pkey == nullptr) {
    // A point that is not on the curve lands here; libcrypto's failure
    // raises no error of its own.
    ERR_clear_error();
    Destroy(pair);
    return nullptr;
  }
  static_cast<LibcryptoEccKey*>(pair->impl)->pkey = pkey;
  return pair;
}

// Lets libcrypto make the key, then reads scalar and coordinates back into the pair's buffers, so
// both halves can be fetched without a derivation.
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_generate_random(struct zyl_allocator* allocator,
                                                              enum zyl_ecc_curve_name curve_name) {
  zyl_ecc_key_pair* pair = NewPair(allocator, curve_name);
  if (pair == nullptr) {
    return nullptr;
  }
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", CurveGroupName(curve_name));
  // Must start as null: EVP_PKEY_get_bn_param then allocates the number, and whatever was not
  // reached can still be passed to the free calls.
  BIGNUM* d = nullptr;
  BIGNUM* x = nullptr;
  BIGNUM* y = nullptr;
  // Stops at the first failure. Buffers filled up to then belong to the pair and go with it.
  bool ok = pkey != nullptr && EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &d) &&
            EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_EC_PUB_X, &x) &&
            EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_EC_PUB_Y, &y) &&
            StoreBignum(allocator, d, &pair->priv_d) == ZYL_OP_SUCCESS &&
            StoreBignum(allocator, x, &pair->pub_x) == ZYL_OP_SUCCESS &&
            StoreBignum(allocator, y, &pair->pub_y) == ZYL_OP_SUCCESS;
  BN_clear_free(d);
  BN_free(x);
  BN_free(y);
  // Handed over before the result is looked at, so Destroy frees the key on the failure path too.
  static_cast<LibcryptoEccKey*>(pair->impl)->pkey = pkey;
  if (!ok) {
    // As with coordinates, a libcrypto failure raises no error of its own.
    ERR_clear_error();
    Destroy(pair);
    return nullptr;
  }
  return pair;
}

// Accepts a public key or a private key in DER. The loader finds the curve and the parts; a
// private key is then parsed a second time by libcrypto, which supplies the key object.
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_from_asn1(struct zyl_allocator* allocator,
                                                        const struct zyl_byte_cursor* encoded_keys) {
  zyl_der_decoder* decoder = zyl_der_decoder_new(allocator, *encoded_keys);
  if (decoder == nullptr) {
    return nullptr;
  }
  zyl_byte_cursor x;
  zyl_byte_cursor y;
  zyl_byte_cursor d;
  zyl_ecc_curve_name curve = ZYL_CAL_ECDSA_P256;
  zyl_ecc_key_pair* result = nullptr;
  if (zyl_der_decoder_load_ecc_key_pair(decoder, &x, &y, &d, &curve) != ZYL_OP_SUCCESS) {
    zyl_der_decoder_destroy(decoder);
    return nullptr;
  }
  // No scalar means a public key, and the loader guarantees that the coordinates are present in
  // that case.
  if (d.len == 0) {
    result = zyl_ecc_key_pair_new_from_public_key(allocator, curve, &x, &y);
    zyl_der_decoder_destroy(decoder);
    return result;
  }
  // A separate pointer, because d2i_PrivateKey moves it past the bytes it has read.
  const unsigned char* der = encoded_keys->ptr;
  // The length is passed as a long, which has 32 bits on some platforms, so larger inputs are
  // refused before the cast.
  EVP_PKEY* pkey = encoded_keys->len <= 0x7FFFFFFF
                       ? d2i_PrivateKey(EVP_PKEY_EC, nullptr, &der, static_cast<long>(encoded_keys->len))
                       : nullptr;
  // Compares 32 * 8 = 256 or 48 * 8 = 384 with the size of the key that libcrypto parsed.
  size_t expected_bits = zyl_ecc_key_coordinate_byte_size_from_curve_name(curve) * 8;
  if (pkey == nullptr || static_cast<size_t>(EVP_PKEY_get_bits(pkey)) != expected_bits) {
    // Not a private key structure of the curve that the data names.
    EVP_PKEY_free(pkey);
    zyl_der_decoder_destroy(decoder);
    RaiseClearing(ZYL_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT);
    return nullptr;
  }
  result = NewPair(allocator, curve);
  if (result == nullptr) {
    // The key has no owner until it is stored in the pair, so this path frees it itself.
    EVP_PKEY_free(pkey);
    zyl_der_decoder_destroy(decoder);
    return nullptr;
  }
  static_cast<LibcryptoEccKey*>(result->impl)->pkey = pkey;
  bool copied = zyl_byte_buf_init_copy_from_cursor(&result->priv_d, allocator, d) == ZYL_OP_SUCCESS;
  // The public part is optional in a private key structure. Without it the coordinates stay empty
  // and DerivePublicKey can fill them later.
  if (copied && x.len > 0) {
    copied = zyl_byte_buf_init_copy_from_cursor(&result->pub_x, allocator, x) == ZYL_OP_SUCCESS &&
             zyl_byte_buf_init_copy_from_cursor(&result->pub_y, allocator, y) == ZYL_OP_SUCCESS;
  }
  // The scalar and coordinates were cursors into the encoded input and have been copied by now, so
  // nothing in the pair depends on the decoder or the input.
  zyl_der_decoder_destroy(decoder);
  if (!copied) {
    Destroy(result);
    return nullptr;
  }
  return result;
}

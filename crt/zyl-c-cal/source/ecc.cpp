// The curve identifiers, reference counting, the virtual dispatch, public keys
// from hex coordinates and the DER key-part loader.
#include "zyl/cal/ecc.h"

#include "zyl/cal/cal.h"
#include "zyl/cal/der.h"
#include "zyl/common/encoding.h"
#include "zyl/common/error.h"

namespace {

// Holds the parts of elliptic-curve keys that do not depend on the crypto backend. Operations on a
// key pair go through its vtable, and a missing entry ends the process. Key pairs are reference
// counted, and the release that drops the last reference destroys the pair through the same
// vtable. The DER loader walks a decoder once, takes the curve from an object identifier and tells
// the private from the public part by length alone; its results point into the decoder's input.
uint8_t s_p256_oid[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
// Both arrays hold the identifier's content without tag and length, the form in which
// zyl_der_decoder_tlv_blob delivers it.
uint8_t s_p384_oid[] = {0x2B, 0x81, 0x04, 0x00, 0x22};

// On success the caller owns out and must clean it up. On failure nothing is left to free, so the
// caller must not touch out.
int DecodeHex(zyl_allocator* allocator, zyl_byte_cursor hex, zyl_byte_buf* out) {
  size_t len = 0;
  if (zyl_hex_compute_decoded_len(hex.len, &len) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_init(out, allocator, len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (zyl_hex_decode(&hex, out) != ZYL_OP_SUCCESS) {
    zyl_byte_buf_clean_up(out);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

// An identifier of neither curve is an error here, and curve_name is then left untouched.
int zyl_ecc_curve_name_from_oid(struct zyl_byte_cursor* oid, enum zyl_ecc_curve_name* curve_name) {
  if (zyl_array_eq(oid->ptr, oid->len, s_p256_oid, sizeof(s_p256_oid))) {
    *curve_name = ZYL_CAL_ECDSA_P256;
    return ZYL_OP_SUCCESS;
  }
  if (zyl_array_eq(oid->ptr, oid->len, s_p384_oid, sizeof(s_p384_oid))) {
    *curve_name = ZYL_CAL_ECDSA_P384;
    return ZYL_OP_SUCCESS;
  }
  return zyl_raise_error(ZYL_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER);
}

// The cursor points at the static array above, so it needs no freeing and must not be written
// through.
int zyl_ecc_oid_from_curve_name(enum zyl_ecc_curve_name curve_name, struct zyl_byte_cursor* oid) {
  switch (curve_name) {
    case ZYL_CAL_ECDSA_P256:
      *oid = zyl_byte_cursor_from_array(s_p256_oid, sizeof(s_p256_oid));
      return ZYL_OP_SUCCESS;
    case ZYL_CAL_ECDSA_P384:
      *oid = zyl_byte_cursor_from_array(s_p384_oid, sizeof(s_p384_oid));
      return ZYL_OP_SUCCESS;
    default:
      return zyl_raise_error(ZYL_ERROR_CAL_UNSUPPORTED_ALGORITHM);
  }
}

// Bytes of one coordinate, and also of the private scalar: 256 / 8 = 32 and 384 / 8 = 48. An
// unknown curve gives 0, not an error.
size_t zyl_ecc_key_coordinate_byte_size_from_curve_name(enum zyl_ecc_curve_name curve_name) {
  switch (curve_name) {
    case ZYL_CAL_ECDSA_P256:
      return 32;
    case ZYL_CAL_ECDSA_P384:
      return 48;
    default:
      return 0;
  }
}

struct zyl_ecc_key_pair* zyl_ecc_key_new_from_hex_coordinates(struct zyl_allocator* allocator,
                                                              enum zyl_ecc_curve_name curve_name,
                                                              struct zyl_byte_cursor pub_x_hex_cursor,
                                                              struct zyl_byte_cursor pub_y_hex_cursor) {
  zyl_byte_buf x;
  zyl_byte_buf y;
  if (DecodeHex(allocator, pub_x_hex_cursor, &x) != ZYL_OP_SUCCESS) {
    return nullptr;
  }
  if (DecodeHex(allocator, pub_y_hex_cursor, &y) != ZYL_OP_SUCCESS) {
    // Only x needs freeing here, as DecodeHex cleans up after its own failure.
    zyl_byte_buf_clean_up(&x);
    return nullptr;
  }
  zyl_byte_cursor x_cursor = zyl_byte_cursor_from_buf(&x);
  zyl_byte_cursor y_cursor = zyl_byte_cursor_from_buf(&y);
  zyl_ecc_key_pair* pair = zyl_ecc_key_pair_new_from_public_key(allocator, curve_name, &x_cursor, &y_cursor);
  // The decoded bytes can go at once, whether or not a pair was made, because the new pair holds
  // its own copies of both coordinates.
  zyl_byte_buf_clean_up(&x);
  zyl_byte_buf_clean_up(&y);
  return pair;
}

void zyl_ecc_key_pair_acquire(struct zyl_ecc_key_pair* key_pair) { zyl_atomic_fetch_add(&key_pair->ref_count, 1); }

// Gives up one reference; null is accepted. The pair must not be used afterwards unless the caller
// holds another reference.
void zyl_ecc_key_pair_release(struct zyl_ecc_key_pair* key_pair) {
  if (key_pair == nullptr) {
    return;
  }
  // The subtraction returns the count before it. With two references the first release sees 2 and
  // keeps the pair, the second sees 1 and destroys it.
  if (zyl_atomic_fetch_sub(&key_pair->ref_count, 1) == 1) {
    if (!key_pair->vtable->destroy) {
      zyl_fatal_assert("ECC KEY PAIR destroy function must be included on the vtable", __FILE__, __LINE__);
    }
    key_pair->vtable->destroy(key_pair);
  }
}

// Fills in the public coordinates of a pair that was made from a private key alone.
int zyl_ecc_key_pair_derive_public_key(struct zyl_ecc_key_pair* key_pair) {
  if (!key_pair->vtable->derive_pub_key) {
    zyl_fatal_assert("ECC KEY PAIR derive function must be included on the vtable", __FILE__, __LINE__);
  }
  return key_pair->vtable->derive_pub_key(key_pair);
}

int zyl_ecc_key_pair_sign_message(const struct zyl_ecc_key_pair* key_pair, const struct zyl_byte_cursor* message,
                                  struct zyl_byte_buf* signature) {
  if (!key_pair->vtable->sign_message) {
    zyl_fatal_assert("ECC KEY PAIR sign message must be included on the vtable", __FILE__, __LINE__);
  }
  return key_pair->vtable->sign_message(key_pair, message, signature);
}

int zyl_ecc_key_pair_verify_signature(const struct zyl_ecc_key_pair* key_pair, const struct zyl_byte_cursor* message,
                                      const struct zyl_byte_cursor* signature) {
  if (!key_pair->vtable->verify_signature) {
    zyl_fatal_assert("ECC KEY PAIR verify signature must be included on the vtable", __FILE__, __LINE__);
  }
  return key_pair->vtable->verify_signature(key_pair, message, signature);
}

// Room that a caller must provide before signing; the signature itself can be shorter.
size_t zyl_ecc_key_pair_signature_length(const struct zyl_ecc_key_pair* key_pair) {
  if (!key_pair->vtable->signature_length) {
    zyl_fatal_assert("ECC KEY PAIR signature length must be included on the vtable", __FILE__, __LINE__);
  }
  return key_pair->vtable->signature_length(key_pair);
}

// The cursors borrow the pair's buffers and end with it. They are empty for a pair made from a
// private key until zyl_ecc_key_pair_derive_public_key has run.
void zyl_ecc_key_pair_get_public_key(const struct zyl_ecc_key_pair* key_pair, struct zyl_byte_cursor* pub_x,
                                     struct zyl_byte_cursor* pub_y) {
  *pub_x = zyl_byte_cursor_from_buf(&key_pair->pub_x);
  *pub_y = zyl_byte_cursor_from_buf(&key_pair->pub_y);
}

// Borrowed from the pair as well, and empty when the pair has only a public key.
void zyl_ecc_key_pair_get_private_key(const struct zyl_ecc_key_pair* key_pair, struct zyl_byte_cursor* private_d) {
  *private_d = zyl_byte_cursor_from_buf(&key_pair->priv_d);
}

// Consumes the walk, so the decoder must not have been advanced before. The three key cursors are
// emptied first, which lets a caller test their length to see which parts were present.
int zyl_der_decoder_load_ecc_key_pair(struct zyl_der_decoder* decoder, struct zyl_byte_cursor* out_public_x_coor,
                                      struct zyl_byte_cursor* out_public_y_coor, struct zyl_byte_cursor* out_private_d,
                                      enum zyl_ecc_curve_name* out_curve_name) {
  *out_public_x_coor = zyl_byte_cursor_from_array(nullptr, 0);
  *out_public_y_coor = zyl_byte_cursor_from_array(nullptr, 0);
  *out_private_d = zyl_byte_cursor_from_array(nullptr, 0);
  zyl_byte_cursor parts[2] = {zyl_byte_cursor_from_array(nullptr, 0), zyl_byte_cursor_from_array(nullptr, 0)};
  bool first_part_seen = false;
  bool curve_found = false;
  while (zyl_der_decoder_next(decoder)) {
    zyl_der_type type = zyl_der_decoder_tlv_type(decoder);
    if (type == ZYL_DER_OBJECT_IDENTIFIER) {
      zyl_byte_cursor oid;
      zyl_der_decoder_tlv_blob(decoder, &oid);
      zyl_ecc_curve_name curve;
      // Other identifiers are passed over, such as the one that names the key type in a public key
      // structure next to the curve.
      if (zyl_ecc_curve_name_from_oid(&oid, &curve) == ZYL_OP_SUCCESS) {
        *out_curve_name = curve;
        curve_found = true;
      }
    } else if (type == ZYL_DER_BIT_STRING || type == ZYL_DER_OCTET_STRING) {
      // The first string goes to slot 0 and later ones to slot 1, so with more than two strings
      // the first and the last are kept.
      zyl_der_decoder_tlv_string(decoder, &parts[first_part_seen ? 1 : 0]);
      first_part_seen = true;
    }
  }
  if (!curve_found) {
    return zyl_raise_error(ZYL_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER);
  }
  // The curve is known by now, so this is 32 or 48 and never 0; an empty slot therefore matches
  // neither length below.
  size_t coordinate_size = zyl_ecc_key_coordinate_byte_size_from_curve_name(*out_curve_name);
  zyl_byte_cursor private_part = zyl_byte_cursor_from_array(nullptr, 0);
  zyl_byte_cursor public_part = zyl_byte_cursor_from_array(nullptr, 0);
  // Length decides, not position or string type. For P-256 a private scalar has 32 bytes and a
  // public point 1 + 2 * 32 = 65; for P-384 these are 48 and 97. Strings of other lengths are
  // ignored.
  for (const zyl_byte_cursor& part : parts) {
    if (part.len == coordinate_size) {
      private_part = part;
    } else if (part.len == coordinate_size * 2 + 1) {
      public_part = part;
    }
  }
  if (private_part.len == 0 && public_part.len == 0) {
    return zyl_raise_error(ZYL_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT);
  }
  *out_private_d = private_part;
  // For P-256, x is bytes 1 to 32 of the point and y is bytes 33 to 64.
  if (public_part.len > 0) {
    // The uncompressed point's leading byte is not looked at.
    *out_public_x_coor = zyl_byte_cursor_from_array(public_part.ptr + 1, coordinate_size);
    *out_public_y_coor = zyl_byte_cursor_from_array(public_part.ptr + 1 + coordinate_size, coordinate_size);
  }
  return ZYL_OP_SUCCESS;
}

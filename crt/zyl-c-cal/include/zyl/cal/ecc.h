// Reference-counted elliptic-curve key pairs on NIST P-256 and P-384: ECDSA
// signing of digests and verification, signatures in the DER form.
#pragma once

#include "zyl/common/atomics.h"
#include "zyl/common/byte_buf.h"

struct zyl_der_decoder;

// A fixed underlying type: callers may pass any value, which is refused.
enum zyl_ecc_curve_name : int {
  ZYL_CAL_ECDSA_P256 = 0,
  ZYL_CAL_ECDSA_P384 = 1,
};

struct zyl_ecc_key_pair;

struct zyl_ecc_key_pair_vtable {
  void (*destroy)(struct zyl_ecc_key_pair* key_pair);
  int (*derive_pub_key)(struct zyl_ecc_key_pair* key_pair);
  int (*sign_message)(const struct zyl_ecc_key_pair* key_pair, const struct zyl_byte_cursor* message,
                      struct zyl_byte_buf* signature_output);
  int (*verify_signature)(const struct zyl_ecc_key_pair* key_pair, const struct zyl_byte_cursor* message,
                          const struct zyl_byte_cursor* signature);
  size_t (*signature_length)(const struct zyl_ecc_key_pair* key_pair);
};

// Coordinates and the scalar are big-endian; empty when unknown. Values this
// library computes itself have no leading zero bytes.
struct zyl_ecc_key_pair {
  struct zyl_allocator* allocator;
  struct zyl_atomic_var ref_count;
  enum zyl_ecc_curve_name curve_name;
  struct zyl_byte_buf key_buf;
  struct zyl_byte_buf pub_x;
  struct zyl_byte_buf pub_y;
  struct zyl_byte_buf priv_d;
  struct zyl_ecc_key_pair_vtable* vtable;
  void* impl;
};

int zyl_ecc_curve_name_from_oid(struct zyl_byte_cursor* oid, enum zyl_ecc_curve_name* curve_name);
int zyl_ecc_oid_from_curve_name(enum zyl_ecc_curve_name curve_name, struct zyl_byte_cursor* oid);
// 32, 48, or 0 for other curves.
size_t zyl_ecc_key_coordinate_byte_size_from_curve_name(enum zyl_ecc_curve_name curve_name);

// The private key must be exactly the coordinate size; the public
// coordinates stay empty until zyl_ecc_key_pair_derive_public_key.
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_from_private_key(struct zyl_allocator* allocator,
                                                               enum zyl_ecc_curve_name curve_name,
                                                               const struct zyl_byte_cursor* priv_key);
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_from_public_key(struct zyl_allocator* allocator,
                                                              enum zyl_ecc_curve_name curve_name,
                                                              const struct zyl_byte_cursor* public_key_x,
                                                              const struct zyl_byte_cursor* public_key_y);
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_generate_random(struct zyl_allocator* allocator,
                                                              enum zyl_ecc_curve_name curve_name);
// An RFC 5915 private key or a public key structure.
struct zyl_ecc_key_pair* zyl_ecc_key_pair_new_from_asn1(struct zyl_allocator* allocator,
                                                        const struct zyl_byte_cursor* encoded_keys);
struct zyl_ecc_key_pair* zyl_ecc_key_new_from_hex_coordinates(struct zyl_allocator* allocator,
                                                              enum zyl_ecc_curve_name curve_name,
                                                              struct zyl_byte_cursor pub_x_hex_cursor,
                                                              struct zyl_byte_cursor pub_y_hex_cursor);

void zyl_ecc_key_pair_acquire(struct zyl_ecc_key_pair* key_pair);
void zyl_ecc_key_pair_release(struct zyl_ecc_key_pair* key_pair);

int zyl_ecc_key_pair_derive_public_key(struct zyl_ecc_key_pair* key_pair);
// Signs the digest as given and appends the DER signature; the output needs
// zyl_ecc_key_pair_signature_length free bytes.
int zyl_ecc_key_pair_sign_message(const struct zyl_ecc_key_pair* key_pair, const struct zyl_byte_cursor* message,
                                  struct zyl_byte_buf* signature);
int zyl_ecc_key_pair_verify_signature(const struct zyl_ecc_key_pair* key_pair, const struct zyl_byte_cursor* message,
                                      const struct zyl_byte_cursor* signature);
size_t zyl_ecc_key_pair_signature_length(const struct zyl_ecc_key_pair* key_pair);

void zyl_ecc_key_pair_get_public_key(const struct zyl_ecc_key_pair* key_pair, struct zyl_byte_cursor* pub_x,
                                     struct zyl_byte_cursor* pub_y);
void zyl_ecc_key_pair_get_private_key(const struct zyl_ecc_key_pair* key_pair, struct zyl_byte_cursor* private_d);

// The key parts of DER key data as cursors into the decoder's input.
int zyl_der_decoder_load_ecc_key_pair(struct zyl_der_decoder* decoder, struct zyl_byte_cursor* out_public_x_coor,
                                      struct zyl_byte_cursor* out_public_y_coor, struct zyl_byte_cursor* out_private_d,
                                      enum zyl_ecc_curve_name* out_curve_name);

// Streaming HMAC-SHA256 with the same shape as the hashes.
#pragma once

#include "zyl/common/byte_buf.h"

#define ZYL_SHA256_HMAC_LEN 32

struct zyl_hmac;

// Neither update nor finalize here takes a key or a length: the secret goes in at construction,
// and finalize has no truncate_to, so shortening a tag is left to zyl_hmac_finalize.
struct zyl_hmac_vtable {
  const char* alg_name;
  const char* provider;
  void (*destroy)(struct zyl_hmac* hmac);
  int (*update)(struct zyl_hmac* hmac, const struct zyl_byte_cursor* to_hmac);
  int (*finalize)(struct zyl_hmac* hmac, struct zyl_byte_buf* output);
};

struct zyl_hmac {
  struct zyl_allocator* allocator;
  struct zyl_hmac_vtable* vtable;
  size_t digest_size;
  // As with the hashes, one finalize or a failed update ends the object's use, so each further
  // message needs a new object built with the secret again.
  bool good;
  void* impl;
};

typedef struct zyl_hmac*(zyl_hmac_new_fn)(struct zyl_allocator* allocator, const struct zyl_byte_cursor* secret);

struct zyl_hmac* zyl_sha256_hmac_new(struct zyl_allocator* allocator, const struct zyl_byte_cursor* secret);
void zyl_set_sha256_hmac_new_fn(zyl_hmac_new_fn* fn);
struct zyl_hmac* zyl_sha256_hmac_default_new(struct zyl_allocator* allocator, const struct zyl_byte_cursor* secret);

void zyl_hmac_destroy(struct zyl_hmac* hmac);
int zyl_hmac_update(struct zyl_hmac* hmac, const struct zyl_byte_cursor* to_hmac);
// Truncation follows zyl_hash_finalize: 16 appends the first 16 of the 32 bytes, 0 appends all 32.
int zyl_hmac_finalize(struct zyl_hmac* hmac, struct zyl_byte_buf* output, size_t truncate_to);

int zyl_sha256_hmac_compute(struct zyl_allocator* allocator, const struct zyl_byte_cursor* secret,
                            const struct zyl_byte_cursor* to_hmac, struct zyl_byte_buf* output, size_t truncate_to);

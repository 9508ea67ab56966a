// Streaming MD5, SHA-1 and SHA-256 behind a small virtual interface whose
// constructors can be replaced by an outside provider.
#pragma once

#include "zyl/common/byte_buf.h"

#define ZYL_MD5_LEN 16
#define ZYL_SHA1_LEN 20
#define ZYL_SHA256_LEN 32

struct zyl_hash;

struct zyl_hash_vtable {
  const char* alg_name;
  const char* provider;
  void (*destroy)(struct zyl_hash* hash);
  int (*update)(struct zyl_hash* hash, const struct zyl_byte_cursor* to_hash);
  int (*finalize)(struct zyl_hash* hash, struct zyl_byte_buf* output);
};

// Takes any number of updates, then one finalize; good is false afterwards
// (or after a failed update) and every further call fails.
struct zyl_hash {
  struct zyl_allocator* allocator;
  struct zyl_hash_vtable* vtable;
  size_t digest_size;
  bool good;
  void* impl;
};

typedef struct zyl_hash*(zyl_hash_new_fn)(struct zyl_allocator* allocator);

struct zyl_hash* zyl_md5_new(struct zyl_allocator* allocator);
struct zyl_hash* zyl_sha1_new(struct zyl_allocator* allocator);
struct zyl_hash* zyl_sha256_new(struct zyl_allocator* allocator);
void zyl_set_md5_new_fn(zyl_hash_new_fn* fn);
void zyl_set_sha1_new_fn(zyl_hash_new_fn* fn);
void zyl_set_sha256_new_fn(zyl_hash_new_fn* fn);
// The libcrypto constructors, the slots' initial values.
struct zyl_hash* zyl_md5_default_new(struct zyl_allocator* allocator);
struct zyl_hash* zyl_sha1_default_new(struct zyl_allocator* allocator);
struct zyl_hash* zyl_sha256_default_new(struct zyl_allocator* allocator);

void zyl_hash_destroy(struct zyl_hash* hash);
int zyl_hash_update(struct zyl_hash* hash, const struct zyl_byte_cursor* to_hash);
// truncate_to 0 (or not below the digest size) appends the whole digest;
// otherwise the first truncate_to bytes, which need only that much room.
int zyl_hash_finalize(struct zyl_hash* hash, struct zyl_byte_buf* output, size_t truncate_to);

// New, update, finalize and destroy in one call.
int zyl_md5_compute(struct zyl_allocator* allocator, const struct zyl_byte_cursor* input, struct zyl_byte_buf* output,
                    size_t truncate_to);
int zyl_sha1_compute(struct zyl_allocator* allocator, const struct zyl_byte_cursor* input, struct zyl_byte_buf* output,
                     size_t truncate_to);
int zyl_sha256_compute(struct zyl_allocator* allocator, const struct zyl_byte_cursor* input,
                       struct zyl_byte_buf* output, size_t truncate_to);

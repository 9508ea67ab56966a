// The libcrypto function tables shared by the hash and HMAC objects, filled
// once at start-up.
#pragma once

#include <openssl/evp.h>

#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"

struct zyl_evp_md_ctx_table {
  EVP_MD_CTX* (*new_fn)(void);
  void (*free_fn)(EVP_MD_CTX* ctx);
  int (*init_ex_fn)(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl);
  int (*update_fn)(EVP_MD_CTX* ctx, const void* d, size_t cnt);
  int (*final_ex_fn)(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s);
  // The digest types come from the same libcrypto as the functions.
  const EVP_MD* (*md5_fn)(void);
  const EVP_MD* (*sha1_fn)(void);
  const EVP_MD* (*sha256_fn)(void);
};

// HMAC contexts are opaque here: the linked flavour runs them on EVP_MAC, the
// shared-library flavour on the HMAC_CTX functions.
struct zyl_hmac_ctx_table {
  void* (*new_fn)(void);
  void (*free_fn)(void* ctx);
  void (*init_fn)(void* ctx);
  int (*init_ex_fn)(void* ctx, const void* key, size_t key_len, const EVP_MD* md);
  void (*clean_up_fn)(void* ctx);
  int (*update_fn)(void* ctx, const unsigned char* data, size_t len);
  int (*final_fn)(void* ctx, unsigned char* md, unsigned int* len);
  int (*reset_fn)(void* ctx);
};

extern const struct zyl_evp_md_ctx_table* g_zyl_md_ctx_table;
extern const struct zyl_hmac_ctx_table* g_zyl_hmac_ctx_table;

// Fills both tables: the linked libcrypto first, a shared library by name only
// when that is missing. A libcrypto that cannot be found ends the process.
void zyl_cal_private_resolve_libcrypto(struct zyl_allocator* allocator);

// Frees what the resolution holds beyond the tables (clean-up).
void zyl_cal_private_release_libcrypto(void);

// Test hook: the next resolution skips the linked libcrypto and searches the
// shared libraries. Returns the soname that resolved, or null before.
void zyl_cal_private_prefer_shared_libcrypto(bool prefer);
const char* zyl_cal_private_resolved_shared_library(void);

typedef int(zyl_cal_private_finalize_fn)(void* object, struct zyl_byte_buf* output);

// The finalize of hashes and HMACs: the whole digest, or its first
// truncate_to bytes through a scratch buffer (only that much room needed).
int zyl_cal_private_finalize_truncated(void* object, size_t digest_size, zyl_cal_private_finalize_fn* finalize,
                                       struct zyl_byte_buf* output, size_t truncate_to);

// Update and finalize of hashes and HMACs, which share one layout: any number
// of updates, then one finalize; a failure or the finalize ends the object.
template <typename Object, typename UpdateFn>
int zyl_cal_private_update(Object* object, const struct zyl_byte_cursor* input, UpdateFn update) {
  if (!object->good) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  if (input->len > 0 && !update(object->impl, input->ptr, input->len)) {
    object->good = false;
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  return ZYL_OP_SUCCESS;
}

template <typename Object, typename FinalFn>
int zyl_cal_private_finalize(Object* object, struct zyl_byte_buf* output, FinalFn final_fn) {
  if (!object->good) {
    return zyl_raise_error(ZYL_ERROR_INVALID_STATE);
  }
  if (output->capacity - output->len < object->digest_size) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  unsigned int written = 0;
  int ok = final_fn(object->impl, output->buffer + output->len, &written);
  object->good = false;
  if (!ok) {
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  output->len += object->digest_size;
  return ZYL_OP_SUCCESS;
}

// MD5, SHA-1 and SHA-256 objects over libcrypto's digest contexts, the
// replaceable constructor slots and the one-call helpers.
#include "zyl/cal/hash.h"

#include <string.h>

#include "cal_private.h"
#include "zyl/common/error.h"

namespace {

const char kProvider[] = "OpenSSL Compatible libcrypto";
// Holds one whole digest before truncation, so it must stay at least as large as the biggest
// digest_size passed to zyl_cal_private_finalize_truncated; SHA-256, the longest made here, needs
// 32 bytes.
const size_t kScratchSize = 128;

// Also serves as the clean-up for a half-built object in DigestNew. The context goes first because
// its pointer lives in the hash, and the hash returns to the allocator it was made from.
void DigestDestroy(zyl_hash* hash) {
  if (hash->impl != nullptr) {
    g_zyl_md_ctx_table->free_fn(static_cast<EVP_MD_CTX*>(hash->impl));
  }
  zyl_mem_release(hash->allocator, hash);
}

// The lambda only casts the context back to EVP_MD_CTX*, which lets hashes go through the same
// update helper as the HMAC objects.
int DigestUpdate(zyl_hash* hash, const zyl_byte_cursor* to_hash) {
  return zyl_cal_private_update(hash, to_hash, [](void* ctx, const uint8_t* data, size_t len) {
    return g_zyl_md_ctx_table->update_fn(static_cast<EVP_MD_CTX*>(ctx), data, len);
  });
}

int DigestFinalize(zyl_hash* hash, zyl_byte_buf* output) {
  return zyl_cal_private_finalize(hash, output, [](void* ctx, uint8_t* out, unsigned int* written) {
    return g_zyl_md_ctx_table->final_ex_fn(static_cast<EVP_MD_CTX*>(ctx), out, written);
  });
}

// The three tables differ only in the reported name. The algorithm itself is fixed by the EVP_MD
// that DigestNew passes to init_ex_fn.
zyl_hash_vtable s_md5_vtable = {"MD5", kProvider, DigestDestroy, DigestUpdate, DigestFinalize};
zyl_hash_vtable s_sha1_vtable = {"SHA1", kProvider, DigestDestroy, DigestUpdate, DigestFinalize};
zyl_hash_vtable s_sha256_vtable = {"SHA256", kProvider, DigestDestroy, DigestUpdate, DigestFinalize};

zyl_hash* DigestNew(zyl_allocator* allocator, zyl_hash_vtable* vtable, size_t digest_size, const EVP_MD* md) {
  ZYL_FATAL_ASSERT(g_zyl_md_ctx_table != nullptr && "zyl_cal_library_init() must run first");
  zyl_hash* hash = static_cast<zyl_hash*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_hash)));
  if (hash == nullptr) {
    return nullptr;
  }
  hash->allocator = allocator;
  hash->vtable = vtable;
  hash->digest_size = digest_size;
  // Until impl is set, a failure has only the hash block to release; there is no context to free
  // yet.
  EVP_MD_CTX* ctx = g_zyl_md_ctx_table->new_fn();
  if (ctx == nullptr) {
    zyl_mem_release(allocator, hash);
    zyl_raise_error(ZYL_ERROR_OOM);
    return nullptr;
  }
  // Attached before initialisation so that, if init_ex_fn fails, DigestDestroy finds the context
  // and frees it along with the hash.
  hash->impl = ctx;
  hash->good = true;
  if (!g_zyl_md_ctx_table->init_ex_fn(ctx, md, nullptr)) {
    DigestDestroy(hash);
    zyl_raise_error(ZYL_ERROR_UNKNOWN);
    return nullptr;
  }
  return hash;
}

// These slots are shared by the whole process and start at the default constructors. Replacing one
// affects later zyl_*_new and zyl_*_compute calls, while existing objects keep the vtable they
// were built with.
zyl_hash_new_fn* s_md5_new_fn = zyl_md5_default_new;
zyl_hash_new_fn* s_sha1_new_fn = zyl_sha1_default_new;
zyl_hash_new_fn* s_sha256_new_fn = zyl_sha256_default_new;

// Takes ownership of hash and destroys it whether or not the update and finalize succeed. A null
// hash is accepted, so callers can pass a constructor's result straight in and a failed
// construction becomes ZYL_OP_ERR.
int Compute(zyl_hash* hash, const zyl_byte_cursor* input, zyl_byte_buf* output, size_t truncate_to) {
  if (hash == nullptr) {
    return ZYL_OP_ERR;
  }
  int result = ZYL_OP_ERR;
  if (zyl_hash_update(hash, input) == ZYL_OP_SUCCESS) {
    result = zyl_hash_finalize(hash, output, truncate_to);
  }
  zyl_hash_destroy(hash);
  return result;
}

}  // namespace

struct zyl_hash* zyl_md5_default_new(struct zyl_allocator* allocator) {
  // The argument is evaluated before DigestNew runs, so the null test lets its assertion report a
  // missing library start-up instead of crashing here on the table.
  return DigestNew(allocator, &s_md5_vtable, ZYL_MD5_LEN, g_zyl_md_ctx_table ? g_zyl_md_ctx_table->md5_fn() : nullptr);
}

struct zyl_hash* zyl_sha1_default_new(struct zyl_allocator* allocator) {
  return DigestNew(allocator, &s_sha1_vtable, ZYL_SHA1_LEN,
                   g_zyl_md_ctx_table ? g_zyl_md_ctx_table->sha1_fn() : nullptr);
}

struct zyl_hash* zyl_sha256_default_new(struct zyl_allocator* allocator) {
  return DigestNew(allocator, &s_sha256_vtable, ZYL_SHA256_LEN,
                   g_zyl_md_ctx_table ? g_zyl_md_ctx_table->sha256_fn() : nullptr);
}

struct zyl_hash* zyl_md5_new(struct zyl_allocator* allocator) { return s_md5_new_fn(allocator); }
struct zyl_hash* zyl_sha1_new(struct zyl_allocator* allocator) { return s_sha1_new_fn(allocator); }
struct zyl_hash* zyl_sha256_new(struct zyl_allocator* allocator) { return s_sha256_new_fn(allocator); }

void zyl_set_md5_new_fn(zyl_hash_new_fn* fn) { s_md5_new_fn = fn; }
void zyl_set_sha1_new_fn(zyl_hash_new_fn* fn) { s_sha1_new_fn = fn; }
void zyl_set_sha256_new_fn(zyl_hash_new_fn* fn) { s_sha256_new_fn = fn; }

// Dispatching through the vtable lets an object from a replacement constructor be torn down by its
// own destroy function. The hash must not be null.
void zyl_hash_destroy(struct zyl_hash* hash) { hash->vtable->destroy(hash); }

int zyl_hash_update(struct zyl_hash* hash, const struct zyl_byte_cursor* to_hash) {
  return hash->vtable->update(hash, to_hash);
}

// Shared by hashes and HMACs: object is passed untouched to finalize, which knows its real type. A
// truncate_to of 0 asks for the full digest, not for no output.
int zyl_cal_private_finalize_truncated(void* object, size_t digest_size, zyl_cal_private_finalize_fn* finalize,
                                       struct zyl_byte_buf* output, size_t truncate_to) {
  // With a 32-byte digest, 0, 32 and 40 all write the full 32 bytes straight to output, while 16
  // takes the scratch path below.
  if (truncate_to == 0 || truncate_to >= digest_size) {
    return finalize(object, output);
  }
  // Checked before finalize runs, so a short buffer leaves both the object and output untouched.
  // With capacity 20 and len 8, 12 bytes remain and a request for 16 fails.
  if (output->capacity - output->len < truncate_to) {
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  uint8_t scratch[kScratchSize];
  memset(scratch, 0, sizeof(scratch));
  // finalize produces the full digest, which may not fit in output even when the truncated part
  // does, so it is written to scratch first.
  zyl_byte_buf scratch_buf = zyl_byte_buf_from_empty_array(scratch, sizeof(scratch));
  if (finalize(object, &scratch_buf) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Appends after the bytes already in output: with len 8 and truncate_to 16, bytes 8 to 23 are
  // written and len becomes 24.
  memcpy(output->buffer + output->len, scratch, truncate_to);
  output->len += truncate_to;
  zyl_secure_zero(scratch, sizeof(scratch));
  return ZYL_OP_SUCCESS;
}

// Truncation is judged against hash->digest_size, so a replacement constructor must set that field
// to the length its finalize writes.
int zyl_hash_finalize(struct zyl_hash* hash, struct zyl_byte_buf* output, size_t truncate_to) {
  return zyl_cal_private_finalize_truncated(
      hash, hash->digest_size,
      [](void* object, zyl_byte_buf* out) {
        zyl_hash* h = static_cast<zyl_hash*>(object);
        return h->vtable->finalize(h, out);
      },
      output, truncate_to);
}

int zyl_md5_compute(struct zyl_allocator* allocator, const struct zyl_byte_cursor* input, struct zyl_byte_buf* output,
                    size_t truncate_to) {
  return Compute(zyl_md5_new(allocator), input, output, truncate_to);
}

int zyl_sha1_compute(struct zyl_allocator* allocator, const struct zyl_byte_cursor* input, struct zyl_byte_buf* output,
                     size_t truncate_to) {
  return Compute(zyl_sha1_new(allocator), input, output, truncate_to);
}

int zyl_sha256_compute(struct zyl_allocator* allocator, const struct zyl_byte_cursor* input,
                       struct zyl_byte_buf* output, size_t truncate_to) {
  return Compute(zyl_sha256_new(allocator), input, output, truncate_to);
}

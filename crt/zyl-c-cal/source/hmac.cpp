// HMAC-SHA256 objects over the HMAC table, the replaceable constructor and
// the one-call helper.
#include "zyl/cal/hmac.h"


#include "cal_private.h"
#include "zyl/common/error.h"

namespace {

// The context is cleaned up before it is freed, as clean_up_fn needs it alive. Both tables in
// libcrypto_resolve.cpp use a no-op there and leave all the work to free_fn.
void HmacDestroy(zyl_hmac* hmac) {
  if (hmac->impl != nullptr) {
    g_zyl_hmac_ctx_table->clean_up_fn(hmac->impl);
    g_zyl_hmac_ctx_table->free_fn(hmac->impl);
  }
  zyl_mem_release(hmac->allocator, hmac);
}

// No casting lambda is needed as in the hash code, because the HMAC table's functions already take
// a void* context.
int HmacUpdate(zyl_hmac* hmac, const zyl_byte_cursor* to_hmac) {
  return zyl_cal_private_update(hmac, to_hmac, g_zyl_hmac_ctx_table->update_fn);
}

int HmacFinalize(zyl_hmac* hmac, zyl_byte_buf* output) {
  return zyl_cal_private_finalize(hmac, output, g_zyl_hmac_ctx_table->final_fn);
}

zyl_hmac_vtable s_sha256_hmac_vtable = {"SHA256 HMAC", "OpenSSL Compatible libcrypto", HmacDestroy, HmacUpdate,
                                        HmacFinalize};

zyl_hmac_new_fn* s_sha256_hmac_new_fn = zyl_sha256_hmac_default_new;

}  // namespace

// Keys the context during construction, so the returned object is ready for updates. Returns null
// on failure, with everything acquired so far released.
struct zyl_hmac* zyl_sha256_hmac_default_new(struct zyl_allocator* allocator, const struct zyl_byte_cursor* secret) {
  ZYL_FATAL_ASSERT(g_zyl_hmac_ctx_table != nullptr && "zyl_cal_library_init() must run first");
  zyl_hmac* hmac = static_cast<zyl_hmac*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_hmac)));
  if (hmac == nullptr) {
    return nullptr;
  }
  hmac->allocator = allocator;
  hmac->vtable = &s_sha256_hmac_vtable;
  hmac->digest_size = ZYL_SHA256_HMAC_LEN;
  void* ctx = g_zyl_hmac_ctx_table->new_fn();
  if (ctx == nullptr) {
    zyl_mem_release(allocator, hmac);
    zyl_raise_error(ZYL_ERROR_OOM);
    return nullptr;
  }
  g_zyl_hmac_ctx_table->init_fn(ctx);
  // Set before keying so that HmacDestroy can free the context if init_ex_fn fails.
  hmac->impl = ctx;
  hmac->good = true;
  // SHA-256 comes from the digest table, so both tables must be filled; the resolver sets them
  // together. An empty secret is accepted, since both init functions substitute a non-null pointer
  // for a zero-length key. The shared-library flavour refuses keys longer than 0x7FFFFFFF bytes,
  // which surfaces here as an invalid argument.
  if (!g_zyl_hmac_ctx_table->init_ex_fn(ctx, secret->ptr, secret->len, g_zyl_md_ctx_table->sha256_fn())) {
    HmacDestroy(hmac);
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  return hmac;
}

struct zyl_hmac* zyl_sha256_hmac_new(struct zyl_allocator* allocator, const struct zyl_byte_cursor* secret) {
  return s_sha256_hmac_new_fn(allocator, secret);
}

void zyl_set_sha256_hmac_new_fn(zyl_hmac_new_fn* fn) { s_sha256_hmac_new_fn = fn; }

void zyl_hmac_destroy(struct zyl_hmac* hmac) { hmac->vtable->destroy(hmac); }

int zyl_hmac_update(struct zyl_hmac* hmac, const struct zyl_byte_cursor* to_hmac) {
  return hmac->vtable->update(hmac, to_hmac);
}

// Follows the same truncation rule as hashes: 16 yields the first 16 bytes of the MAC, while 0 or
// anything from digest_size up yields all of it.
int zyl_hmac_finalize(struct zyl_hmac* hmac, struct zyl_byte_buf* output, size_t truncate_to) {
  return zyl_cal_private_finalize_truncated(
      hmac, hmac->digest_size,
      [](void* object, zyl_byte_buf* out) {
        zyl_hmac* h = static_cast<zyl_hmac*>(object);
        return h->vtable->finalize(h, out);
      },
      output, truncate_to);
}

int zyl_sha256_hmac_compute(struct zyl_allocator* allocator, const struct zyl_byte_cursor* secret,
                            const struct zyl_byte_cursor* to_hmac, struct zyl_byte_buf* output, size_t truncate_to) {
  // Goes through the replaceable slot, so an installed constructor serves one-call users too. The
  // object is destroyed below even when the update fails and finalize is skipped.
  zyl_hmac* hmac = zyl_sha256_hmac_new(allocator, secret);
  if (hmac == nullptr) {
    return ZYL_OP_ERR;
  }
  int result = ZYL_OP_ERR;
  if (zyl_hmac_update(hmac, to_hmac) == ZYL_OP_SUCCESS) {
    result = zyl_hmac_finalize(hmac, output, truncate_to);
  }
  zyl_hmac_destroy(hmac);
  return result;
}

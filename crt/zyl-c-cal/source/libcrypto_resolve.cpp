// Locating libcrypto's digest and HMAC functions. The build links libcrypto,
// so its functions are taken by reference: that works however the driver was
// loaded (a driver manager opens drivers RTLD_LOCAL, which hides the driver's
// libcrypto from a lookup in the process's global scope). The search of shared
// libraries by name remains for a build without a linked copy.
#include <dlfcn.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <string.h>

#include "cal_private.h"
#include "zyl/cal/cal.h"

const struct zyl_evp_md_ctx_table* g_zyl_md_ctx_table = nullptr;
const struct zyl_hmac_ctx_table* g_zyl_hmac_ctx_table = nullptr;

namespace {

bool s_prefer_shared = false;
const char* s_resolved_shared = nullptr;

// --- Linked libcrypto 3.x: HMAC through EVP_MAC.

EVP_MAC* s_hmac_mac = nullptr;

void* MacCtxNew(void) { return EVP_MAC_CTX_new(s_hmac_mac); }
void MacCtxFree(void* ctx) { EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX*>(ctx)); }
void MacCtxNoop(void* /*ctx*/) {}

int MacInit(void* ctx, const void* key, size_t key_len, const EVP_MD* md) {
  char digest_name[64];
  const char* name = EVP_MD_get0_name(md);
  if (name == nullptr || strlen(name) >= sizeof(digest_name)) {
    return 0;
  }
  strcpy(digest_name, name);
  OSSL_PARAM params[2];
  params[0] = OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0);
  params[1] = OSSL_PARAM_construct_end();
  // A zero-length key still needs a non-null pointer.
  static const unsigned char kEmpty = 0;
  return EVP_MAC_init(static_cast<EVP_MAC_CTX*>(ctx), key_len > 0 ? static_cast<const unsigned char*>(key) : &kEmpty,
                      key_len, params);
}

int MacUpdate(void* ctx, const unsigned char* data, size_t len) {
  return EVP_MAC_update(static_cast<EVP_MAC_CTX*>(ctx), data, len);
}

int MacFinal(void* ctx, unsigned char* md, unsigned int* len) {
  size_t out_len = 0;
  int ok = EVP_MAC_final(static_cast<EVP_MAC_CTX*>(ctx), md, &out_len, EVP_MAX_MD_SIZE);
  *len = static_cast<unsigned int>(out_len);
  return ok;
}

// Re-initialising with a null key keeps the key and restarts the MAC.
int MacReset(void* ctx) { return EVP_MAC_init(static_cast<EVP_MAC_CTX*>(ctx), nullptr, 0, nullptr); }

const zyl_evp_md_ctx_table s_linked_md_table = {EVP_MD_CTX_new,     EVP_MD_CTX_free, EVP_DigestInit_ex,
                                                EVP_DigestUpdate,   EVP_DigestFinal_ex, EVP_md5,
                                                EVP_sha1,           EVP_sha256};

const zyl_hmac_ctx_table s_linked_hmac_table = {MacCtxNew, MacCtxFree, MacCtxNoop, MacInit,
                                                MacCtxNoop, MacUpdate, MacFinal,   MacReset};

// The linked copy is libcrypto 3.x (Debian 12's generation): the 1.0.2
// functions (HMAC_CTX_init, HMAC_CTX_cleanup, EVP_MD_CTX_create) are gone from
// it, and HMAC goes through EVP_MAC, 3.x's exact equivalent of the deprecated
// HMAC_CTX calls. The lines name the generation actually found.
bool ResolveLinked() {
  s_hmac_mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (s_hmac_mac == nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "linked libcrypto offers no HMAC");
    return false;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "found static libcrypto 3.x EVP_MAC HMAC symbols");
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "found static libcrypto 3.x EVP_MD symbols");
  g_zyl_md_ctx_table = &s_linked_md_table;
  g_zyl_hmac_ctx_table = &s_linked_hmac_table;
  return true;
}

// --- A shared libcrypto 1.1.1 or 3.x found by name: HMAC through the
// HMAC_CTX functions that both generations export.

struct SharedHmacFns {
  void* (*ctx_new)(void);
  void (*ctx_free)(void*);
  int (*ctx_reset)(void*);
  int (*init_ex)(void*, const void*, int, const EVP_MD*, ENGINE*);
  int (*update)(void*, const unsigned char*, size_t);
  int (*final)(void*, unsigned char*, unsigned int*);
};

SharedHmacFns s_shared_hmac;
zyl_evp_md_ctx_table s_shared_md_table;

int SharedHmacInit(void* ctx, const void* key, size_t key_len, const EVP_MD* md) {
  if (key_len > 0x7FFFFFFF) {
    return 0;
  }
  static const unsigned char kEmpty = 0;
  return s_shared_hmac.init_ex(ctx, key_len > 0 ? key : &kEmpty, static_cast<int>(key_len), md, nullptr);
}

void SharedHmacNoop(void* /*ctx*/) {}

const zyl_hmac_ctx_table s_shared_hmac_table = {
    [](void) { return s_shared_hmac.ctx_new(); },
    [](void* ctx) { s_shared_hmac.ctx_free(ctx); },
    SharedHmacNoop,
    SharedHmacInit,
    SharedHmacNoop,
    [](void* ctx, const unsigned char* data, size_t len) { return s_shared_hmac.update(ctx, data, len); },
    [](void* ctx, unsigned char* md, unsigned int* len) { return s_shared_hmac.final(ctx, md, len); },
    [](void* ctx) { return s_shared_hmac.ctx_reset(ctx); }};

template <typename Fn>
bool Bind(void* handle, const char* name, Fn* out) {
  void* sym = dlsym(handle, name);
  if (sym == nullptr) {
    return false;
  }
  memcpy(out, &sym, sizeof(sym));
  return true;
}

bool ProbeShared(void* handle) {
  zyl_evp_md_ctx_table md;
  SharedHmacFns hmac;
  bool ok = Bind(handle, "EVP_MD_CTX_new", &md.new_fn) && Bind(handle, "EVP_MD_CTX_free", &md.free_fn) &&
            Bind(handle, "EVP_DigestInit_ex", &md.init_ex_fn) && Bind(handle, "EVP_DigestUpdate", &md.update_fn) &&
            Bind(handle, "EVP_DigestFinal_ex", &md.final_ex_fn) && Bind(handle, "EVP_md5", &md.md5_fn) &&
            Bind(handle, "EVP_sha1", &md.sha1_fn) && Bind(handle, "EVP_sha256", &md.sha256_fn) &&
            Bind(handle, "HMAC_CTX_new", &hmac.ctx_new) && Bind(handle, "HMAC_CTX_free", &hmac.ctx_free) &&
            Bind(handle, "HMAC_CTX_reset", &hmac.ctx_reset) && Bind(handle, "HMAC_Init_ex", &hmac.init_ex) &&
            Bind(handle, "HMAC_Update", &hmac.update) && Bind(handle, "HMAC_Final", &hmac.final);
  if (!ok) {
    return false;
  }
  s_shared_md_table = md;
  s_shared_hmac = hmac;
  g_zyl_md_ctx_table = &s_shared_md_table;
  g_zyl_hmac_ctx_table = &s_shared_hmac_table;
  return true;
}

struct SharedName {
  const char* file;
  const char* loading;
  const char* resolving;
  const char* not_found;
};

bool ResolveShared() {
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "did not find libcrypto 1.1.1 symbols linked");
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "libcrypto symbols were not statically linked, searching for shared libraries");
  // No "libcrypto.so.1.0.0": a 1.0.2 HMAC context is a record the caller
  // allocates, and its layout exists only in 1.0.2's own headers, which the
  // 3.0 headers this is built with do not carry. libcrypto.so.3 follows 1.1.1:
  // it is the generation Debian 12 ships, and it still exports the HMAC_CTX
  // functions probed here.
  static const SharedName kNames[] = {
      {"libcrypto.so.1.1", "loading libcrypto 1.1.1", "resolving against libcrypto 1.1.1", "libcrypto 1.1.1 not found"},
      {"libcrypto.so.3", "loading libcrypto 3", "resolving against libcrypto 3", "libcrypto 3 not found"},
  };
  for (const SharedName& name : kNames) {
    ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "%s", name.loading);
    void* handle = dlopen(name.file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "%s", name.not_found);
      continue;
    }
    ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "%s", name.resolving);
    if (ProbeShared(handle)) {
      s_resolved_shared = name.file;
      return true;
    }
    dlclose(handle);
  }
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "loading libcrypto.so");
  void* handle = dlopen("libcrypto.so", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "libcrypto.so not found");
    return false;
  }
  unsigned long (*version_fn)(void) = nullptr;
  if (!Bind(handle, "OpenSSL_version_num", &version_fn)) {
    ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "Unable to determine version of libcrypto.so");
    dlclose(handle);
    return false;
  }
  unsigned long version = version_fn();
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "libcrypto.so reported version is 0x%lx", version);
  // Versions from 0x10002000 up to 1.1.0 would be probed for 1.0.2's
  // functions, which cannot be used here (see above): they are unsupported.
  if (version <= 0x10100FFFul) {
    ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "libcrypto.so reported version is unsupported");
    dlclose(handle);
    return false;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "probing libcrypto.so for 1.1.1 symbols");
  if (!ProbeShared(handle)) {
    dlclose(handle);
    return false;
  }
  s_resolved_shared = "libcrypto.so";
  return true;
}

}  // namespace

void zyl_cal_private_resolve_libcrypto(struct zyl_allocator* /*allocator*/) {
  if (g_zyl_md_ctx_table != nullptr && g_zyl_hmac_ctx_table != nullptr) {
    // Filled once per process; a later start-up keeps them and fetches the
    // HMAC method again when the linked flavour is in use.
    if (g_zyl_hmac_ctx_table == &s_linked_hmac_table && s_hmac_mac == nullptr) {
      s_hmac_mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
      ZYL_FATAL_ASSERT(s_hmac_mac != nullptr);
    }
    return;
  }
  // The linked copy is searched by reference rather than through dlopen(NULL)
  // (see the top of this file), so there is no process handle to open or close.
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "searching process and loaded modules");
  // Neither a fork flavour nor 1.0.2 is ever linked into this build.
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "did not find zyl-lc symbols linked");
  ZYL_LOGF_DEBUG(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "did not find libcrypto 1.0.2 symbols linked");
  bool resolved = !s_prefer_shared && ResolveLinked();
  if (!resolved) {
    resolved = ResolveShared();
  }
  if (!resolved) {
    ZYL_LOGF_FATAL(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "libcrypto could not be resolved");
    zyl_fatal_assert("libcrypto could not be resolved", __FILE__, __LINE__);
  }
  ZYL_FATAL_ASSERT(g_zyl_md_ctx_table != nullptr);
  ZYL_FATAL_ASSERT(g_zyl_hmac_ctx_table != nullptr);
}

void zyl_cal_private_release_libcrypto(void) {
  // The fetched method belongs to libcrypto's library context; a driver that
  // is unloaded after clean-up must not leave it behind.
  EVP_MAC_free(s_hmac_mac);
  s_hmac_mac = nullptr;
}

void zyl_cal_private_prefer_shared_libcrypto(bool prefer) { s_prefer_shared = prefer; }

const char* zyl_cal_private_resolved_shared_library(void) { return s_resolved_shared; }

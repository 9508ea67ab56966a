// Installs the private generator as libcrypto's default RAND engine. OpenSSL
// 3.0 deprecates ENGINE and RAND_METHOD but RAND_bytes and RAND_priv_bytes
// still honour a default RAND engine, and no non-deprecated call replaces it.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "utils/qtl_random.h"

namespace {

const char kEngineId[] = "qtl_rand";
const char kEngineName[] = "qtl entropy generator";

int CompatRand(unsigned char* buf, int num) { return qtl_openssl_compat_rand(buf, num); }
int CompatStatus() { return qtl_openssl_compat_status(); }
int CompatInit(ENGINE* e) { return qtl_openssl_compat_init(e); }

RAND_METHOD qtl_openssl_rand_method = {
    nullptr,      // seed
    CompatRand,   // bytes
    nullptr,      // cleanup
    nullptr,      // add
    CompatRand,   // pseudo-random bytes
    CompatStatus  // status
};

}  // namespace

int qtl_rand_engine_install() {
  ENGINE* e = ENGINE_new();
  QTL_ENSURE(e != nullptr, QTL_ERR_OPEN_RANDOM);
  bool ok = ENGINE_set_id(e, kEngineId) == 1 && ENGINE_set_name(e, kEngineName) == 1 &&
            ENGINE_set_flags(e, ENGINE_FLAGS_NO_REGISTER_ALL) == 1 &&
            ENGINE_set_init_function(e, CompatInit) == 1 &&
            ENGINE_set_RAND(e, &qtl_openssl_rand_method) == 1 && ENGINE_add(e) == 1;
  ENGINE_free(e);
  QTL_ENSURE(ok, QTL_ERR_OPEN_RANDOM);

  e = ENGINE_by_id(kEngineId);
  QTL_ENSURE(e != nullptr, QTL_ERR_OPEN_RANDOM);
  ok = ENGINE_init(e) == 1;
  if (ok) {
    ok = ENGINE_set_default(e, ENGINE_METHOD_RAND) == 1;
    // ENGINE_set_default keeps its own functional reference.
    ENGINE_finish(e);
    // libcrypto caches the RAND method at its first use; drop that cache so a
    // process that drew random bytes before start-up switches over too.
    if (ok) RAND_set_rand_method(nullptr);
  }
  ENGINE_free(e);
  QTL_ENSURE(ok, QTL_ERR_OPEN_RANDOM);
  return 0;
}

int qtl_rand_engine_remove() {
  ENGINE* e = ENGINE_by_id(kEngineId);
  // A failed look-up leaves an entry on libcrypto's error queue; it is no error here.
  if (e == nullptr) ERR_clear_error();
  // Unregistering releases the default table's functional reference; the two
  // set calls release the one libcrypto took when it cached the method.
  if (e != nullptr) ENGINE_unregister_RAND(e);
  RAND_set_rand_engine(nullptr);
  RAND_set_rand_method(nullptr);
  if (e != nullptr) {
    ENGINE_remove(e);
    ENGINE_free(e);
  }
  return 0;
}

#include "tls/qtl_init.h"

#include <pthread.h>

#include <cstdlib>

#include "crypto/qtl_hash.h"
#include "crypto/qtl_pq_crypto.h"
#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_config.h"
#include "tls/qtl_extension_type.h"
#include "tls/qtl_security_policies.h"
#include "utils/qtl_blob.h"
#include "utils/qtl_random.h"

#define QTL_OPENSSL_VERSION_1_1_1L 0x101010CFUL

namespace {

bool initialized = false;
bool atexit_cleanup = true;
pthread_t main_thread;
// Process-wide services are up: set by a full start-up, cleared by a global
// clean-up.
bool running = false;
bool atexit_registered = false;

int GlobalCleanup() {
  const int thread_rc = qtl_rand_cleanup_thread();
  const int rand_rc = qtl_rand_cleanup();
  // The static configurations go before the memory layer, which their
  // blobs need to be freed.
  qtl_wipe_static_configs();
  const int mem_rc = qtl_mem_cleanup();
  running = false;
  return thread_rc == 0 && rand_rc == 0 && mem_rc == 0 ? 0 : -1;
}

void qtl_cleanup_atexit() {
  if (running) GlobalCleanup();
}

}  // namespace

bool qtl_is_initialized() { return initialized; }

// A start-up while the library is up (the runtime starts it again on every
// restart, with the at-exit clean-up on) only gives the calling thread its
// generators: the entropy source, fork page, RAND engine and default
// configurations stay as they are.
int qtl_init() {
  main_thread = pthread_self();
  if (running) return qtl_rand_init_thread();
  QTL_TRY(qtl_fips_init());
  QTL_TRY(qtl_mem_init());
  QTL_TRY(qtl_rand_init());
  QTL_TRY(qtl_cipher_suites_init());
  QTL_TRY(qtl_security_policies_init());
  QTL_TRY(qtl_config_defaults_init());
  QTL_TRY(qtl_extension_type_init());
  QTL_TRY(qtl_pq_init());
  if (atexit_cleanup && !atexit_registered) {
    QTL_ENSURE(atexit(qtl_cleanup_atexit) == 0, QTL_ERR_ATEXIT);
    atexit_registered = true;
  }
  if (getenv("QTL_PRINT_STACKTRACE") != nullptr) qtl_stack_traces_enabled_set(true);
  running = true;
  initialized = true;
  return 0;
}

int qtl_cleanup() {
  QTL_TRY(qtl_rand_cleanup_thread());
  if (!pthread_equal(pthread_self(), main_thread)) return 0;
  if (atexit_cleanup) return 0;
  // After a global clean-up there is nothing left to close; a second one
  // would close the entropy source and the memory layer twice.
  if (!running) return 0;
  QTL_ENSURE(GlobalCleanup() == 0, QTL_ERR_ATEXIT);
  return 0;
}

int qtl_disable_atexit() {
  QTL_ENSURE(!initialized, QTL_ERR_INITIALIZED);
  atexit_cleanup = false;
  return 0;
}

unsigned long qtl_get_openssl_version() { return QTL_OPENSSL_VERSION_1_1_1L; }

/*
 * Builds, fills and tears down the settings that connections read: security policy, trust store,
 * certificate chains, clocks, callbacks, lifetimes and ticket keys. InitDefaults prepares heap
 * configurations and the three static defaults alike, and qtl_config_cleanup releases what either
 * kind holds. A chain is filed under its names and in one default slot per key type, while a
 * separate list records the chains made here, so that clean-up leaves the caller's alone. Tickets
 * and the session cache share one pair of key sets, kept while either is on. Expired ticket keys
 * are dropped lazily, on lookup or when a key is added.
 */
#include "tls/qtl_config.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "crypto/qtl_hash.h"
#include "crypto/qtl_hkdf.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_tls13.h"
#include "utils/qtl_safety.h"

// Unsigned 64-bit, so products with it are computed in 64 bits: one hour is already 3.6 * 10^12
// ns, far beyond 32 bits.
#define QTL_NS_PER_SEC 1000000000ULL

namespace {

// Static storage: clean-up releases what these hold, but the objects themselves must not go to
// qtl_config_free.
qtl_config s_default_config;
qtl_config s_default_fips_config;
qtl_config s_default_tls13_config;

// The default session lifetime of 15 hours equals the two key lifetimes below added up, 2 + 13.
const uint64_t kSessionStateLifetimeNs = 15ULL * 3600 * QTL_NS_PER_SEC;
const uint64_t kTicketEncryptDecryptLifetimeNs = 2ULL * 3600 * QTL_NS_PER_SEC;
const uint64_t kTicketDecryptLifetimeNs = 13ULL * 3600 * QTL_NS_PER_SEC;

int ClockRead(clockid_t id, uint64_t* out) {
  struct timespec ts;
  if (clock_gettime(id, &ts) < 0) return -1;
  *out = static_cast<uint64_t>(ts.tv_sec) * QTL_NS_PER_SEC + static_cast<uint64_t>(ts.tv_nsec);
  return 0;
}

int WallClock(void*, uint64_t* out) { return ClockRead(CLOCK_REALTIME, out); }
// Serves the timers, which need a clock that is not set back. Ticket keys use the wall clock
// instead, because their introduction time is given in seconds since the epoch.
int MonotonicClock(void*, uint64_t* out) { return ClockRead(CLOCK_MONOTONIC_RAW, out); }

// Keys never compare equal: keys of the same time are all kept, in order of
// addition.
int TicketKeyCompare(const void* a, const void* b) {
  // With >= an equal timestamp counts as greater, so a key never matches another one and the later
  // of two such keys sorts behind the earlier.
  return static_cast<const qtl_ticket_key*>(a)->intro_timestamp >=
                 static_cast<const qtl_ticket_key*>(b)->intro_timestamp
             ? 1
             : -1;
}

int TicketKeyHashCompare(const void* a, const void* b) { return memcmp(a, b, QTL_TICKET_KEY_HASH_LEN); }

int InitDefaults(qtl_config* config) {
  *config = qtl_config{};
  config->check_stapled_ocsp = 1;
  config->wall_clock = WallClock;
  config->monotonic_clock = MonotonicClock;
  config->session_state_lifetime_ns = kSessionStateLifetimeNs;
  config->ticket_encrypt_decrypt_lifetime_ns = kTicketEncryptDecryptLifetimeNs;
  config->ticket_decrypt_lifetime_ns = kTicketDecryptLifetimeNs;
  // Done before the first step that can fail, because qtl_config_new runs the full clean-up on a
  // half-built configuration and that wipes the store.
  qtl_x509_trust_store_init_empty(&config->trust_store);

  // A starting policy, replaced below when the process runs with the TLS 1.3 or the FIPS defaults.
  // TLS 1.3 is asked first and wins if both apply.
  QTL_TRY(qtl_config_set_cipher_preferences(config, "default"));
  if (qtl_use_default_tls13_config()) {
    QTL_TRY(qtl_config_set_cipher_preferences(config, "default_tls13"));
  } else if (qtl_is_in_fips_mode()) {
    QTL_TRY(qtl_config_set_cipher_preferences(config, "default_fips"));
  }
  config->cert_map_by_name = qtl_map_new_with_initial_capacity(1);
  QTL_ENSURE_REF(config->cert_map_by_name);
  // The map has to be completed before lookups; StoreChainUnderName unlocks it only for the length
  // of an insertion.
  QTL_TRY(qtl_map_complete(config->cert_map_by_name));
  return qtl_x509_trust_store_from_system_defaults(&config->trust_store);
}

// Clean-up frees the chains this configuration made itself, not whatever
// sits in the default slots: a chain stored only under a name would leak,
// and defaults set later with qtl_config_set_cert_chain_and_key_defaults
// stay the caller's even when owns_cert_chains is set.
int FreeOwnedChains(qtl_config* config) {
  if (config->owned_cert_chains == nullptr) return 0;
  qtl_array* owned = config->owned_cert_chains;
  // Takes chains from the end, so no remaining entry has to move. The name map still holds
  // pointers to the freed chains, which is why this belongs in qtl_config_cleanup, where the map
  // is freed afterwards.
  while (owned->len > 0) {
    void* e = nullptr;
    QTL_TRY(qtl_array_get(owned, owned->len - 1, &e));
    // The array stores pointers, so what it returns is the address of a pointer.
    qtl_cert_chain_and_key* chain = *static_cast<qtl_cert_chain_and_key**>(e);
    for (auto& slot : config->default_certs.certs) {
      if (slot == chain) slot = nullptr;
    }
    QTL_TRY(qtl_cert_chain_and_key_free(chain));
    QTL_TRY(qtl_array_remove(owned, owned->len - 1));
  }
  QTL_TRY(qtl_array_free(owned));
  config->owned_cert_chains = nullptr;
  return 0;
}

// The list is created with the first chain. On failure the chain is not recorded and the caller
// still has to free it.
int RecordOwnedChain(qtl_config* config, qtl_cert_chain_and_key* chain) {
  if (config->owned_cert_chains == nullptr) {
    config->owned_cert_chains = qtl_array_new(sizeof(qtl_cert_chain_and_key*));
    QTL_ENSURE_REF(config->owned_cert_chains);
  }
  return qtl_failed(qtl_array_insert_and_copy(config->owned_cert_chains, config->owned_cert_chains->len, &chain))
             ? -1
             : 0;
}

// A name maps to a record with one slot per key type, so an RSA and an ECDSA chain can share a
// name. A new name gets a new record; a known one has its record changed in place, without
// unlocking the map.
int StoreChainUnderName(qtl_config* config, qtl_blob* name, qtl_cert_chain_and_key* chain, qtl_pkey_type type) {
  qtl_blob value{};
  bool found = false;
  QTL_TRY(qtl_map_lookup(config->cert_map_by_name, name, &value, &found));
  if (!found) {
    qtl_auth_method_cert_chains record{};
    record.certs[type] = chain;
    qtl_blob record_blob{};
    QTL_TRY(qtl_blob_init(&record_blob, reinterpret_cast<uint8_t*>(&record), sizeof(record)));
    QTL_TRY(qtl_map_unlock(config->cert_map_by_name));
    // The result is kept rather than returned at once, so that the map is completed again even
    // after a failed insertion and later lookups still work.
    const bool added = !qtl_failed(qtl_map_add(config->cert_map_by_name, name, &record_blob));
    QTL_TRY(qtl_map_complete(config->cert_map_by_name));
    return added ? 0 : -1;
  }
  QTL_ENSURE(value.data != nullptr && value.size == sizeof(qtl_auth_method_cert_chains), QTL_ERR_SAFETY);
  qtl_auth_method_cert_chains* record = reinterpret_cast<qtl_auth_method_cert_chains*>(value.data);
  // An empty slot is simply filled. If it is taken, the application's callback decides; without a
  // callback, or when it returns null, the chain stored first stays.
  if (record->certs[type] == nullptr) {
    record->certs[type] = chain;
  } else if (config->cert_tiebreak_cb != nullptr) {
    qtl_cert_chain_and_key* winner = config->cert_tiebreak_cb(record->certs[type], chain, name->data, name->size);
    if (winner != nullptr) record->certs[type] = winner;
  }
  return 0;
}

// A key lives through both periods, one after the other. With the defaults, a key introduced at
// 10:00 counts as expired from 01:00 the next day, 2 + 13 hours later; the exact moment is already
// too late.
bool KeyExpired(qtl_config* config, const qtl_ticket_key* key, uint64_t now) {
  return now >= key->intro_timestamp + config->ticket_encrypt_decrypt_lifetime_ns + config->ticket_decrypt_lifetime_ns;
}

}  // namespace

int qtl_config_wall_clock(qtl_config* config, uint64_t* output) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(output);
  QTL_ENSURE_REF(config->wall_clock);
  QTL_ENSURE(config->wall_clock(config->wall_clock_ctx, output) >= 0, QTL_ERR_SAFETY);
  return 0;
}

int qtl_config_monotonic_clock(qtl_config* config, uint64_t* output) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(output);
  QTL_ENSURE_REF(config->monotonic_clock);
  QTL_ENSURE(config->monotonic_clock(config->monotonic_clock_ctx, output) >= 0, QTL_ERR_SAFETY);
  return 0;
}

int qtl_timer_start(qtl_config* config, qtl_timer* timer) {
  QTL_ENSURE_REF(timer);
  return qtl_config_monotonic_clock(config, &timer->time);
}

int qtl_timer_elapsed(qtl_config* config, qtl_timer* timer, uint64_t* nanoseconds) {
  QTL_ENSURE_REF(timer);
  QTL_ENSURE_REF(nanoseconds);
  uint64_t now = 0;
  QTL_TRY(qtl_config_monotonic_clock(config, &now));
  *nanoseconds = now - timer->time;
  return 0;
}

// Reads the clock once for both purposes: the new reading restarts the timer and also ends the
// interval reported, so no time is lost between two laps.
int qtl_timer_reset(qtl_config* config, qtl_timer* timer, uint64_t* nanoseconds) {
  QTL_ENSURE_REF(timer);
  QTL_ENSURE_REF(nanoseconds);
  const uint64_t previous = timer->time;
  QTL_TRY(qtl_timer_start(config, timer));
  *nanoseconds = timer->time - previous;
  return 0;
}

namespace {
// A callback and its context; a required callback must be present.
template <typename Fn>
int StoreCallback(qtl_config* config, Fn fn, void* ctx, Fn qtl_config::*slot, void* qtl_config::*ctx_slot,
                  bool required) {
  QTL_ENSURE_REF(config);
  // Optional callbacks accept null, which is how a caller switches them off again. The clocks may
  // not be null, since the rest of the library depends on them.
  if (required) QTL_ENSURE_REF(fn);
  config->*slot = fn;
  config->*ctx_slot = ctx;
  return 0;
}
}  // namespace

// Returns a configuration with the defaults in place, or null after undoing whatever had been set
// up. The caller releases it with qtl_config_free.
qtl_config* qtl_config_new() {
  qtl_blob mem{};
  QTL_TRY_PTR(qtl_alloc(&mem, sizeof(qtl_config)));
  memset(mem.data, 0, mem.size);
  qtl_config* config = reinterpret_cast<qtl_config*>(mem.data);
  if (InitDefaults(config) != 0) {
    qtl_config_cleanup(config);
    qtl_free(&mem);
    return nullptr;
  }
  return config;
}

// Releases what the configuration holds but not the object itself, so it also serves the static
// defaults and a half-built configuration. Pointers are tested before they are freed, as any of
// them may not have been set yet.
int qtl_config_cleanup(qtl_config* config) {
  QTL_ENSURE_REF(config);
  qtl_x509_trust_store_wipe(&config->trust_store);
  config->check_stapled_ocsp = 0;
  QTL_TRY(qtl_config_free_session_ticket_keys(config));
  QTL_TRY(FreeOwnedChains(config));
  config->owns_cert_chains = 0;
  if (config->dh_params != nullptr) {
    QTL_TRY(qtl_dh_params_free(config->dh_params));
    QTL_TRY(QTL_FREE_OBJECT(&config->dh_params, qtl_dh_params));
  }
  QTL_TRY(qtl_free(&config->application_protocols));
  if (config->cert_map_by_name != nullptr) {
    QTL_TRY(qtl_map_free(config->cert_map_by_name));
    config->cert_map_by_name = nullptr;
  }
  return 0;
}

int qtl_config_free(qtl_config* config) {
  QTL_TRY(qtl_config_cleanup(config));
  return QTL_FREE_OBJECT(&config, qtl_config);
}

// Looks the policy up before storing it, so an unknown name leaves the current policy in place.
int qtl_config_set_cipher_preferences(qtl_config* config, const char* version) {
  QTL_ENSURE_REF(config);
  const qtl_security_policy* policy = nullptr;
  QTL_TRY(qtl_security_policy_find_for_setting(version, &policy));
  config->security_policy = policy;
  return 0;
}

int qtl_config_get_client_auth_type(qtl_config* config, qtl_cert_auth_type* client_auth_type) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(client_auth_type);
  *client_auth_type = config->client_cert_auth_type;
  return 0;
}

int qtl_config_set_client_auth_type(qtl_config* config, qtl_cert_auth_type client_auth_type) {
  QTL_ENSURE_REF(config);
  config->client_cert_auth_type = client_auth_type;
  return 0;
}

int qtl_config_set_ct_support_level(qtl_config* config, qtl_ct_support_level level) {
  QTL_ENSURE_REF(config);
  config->ct_support_level = level;
  return 0;
}

int qtl_config_set_alert_behavior(qtl_config* config, qtl_alert_behavior alert_behavior) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE(alert_behavior == QTL_ALERT_FAIL_ON_WARNINGS || alert_behavior == QTL_ALERT_IGNORE_WARNINGS,
             QTL_ERR_INVALID_ARGUMENT);
  config->alert_behavior = alert_behavior;
  return 0;
}

int qtl_config_set_verify_host_callback(qtl_config* config, qtl_verify_host_fn verify_host, void* data) {
  return StoreCallback(config, verify_host, data, &qtl_config::verify_host_cb, &qtl_config::verify_host_ctx, false);
}

int qtl_config_set_check_stapled_ocsp_response(qtl_config* config, uint8_t check_ocsp) {
  QTL_ENSURE_REF(config);
  // Turning the check off works everywhere; turning it on needs a crypto library that supports
  // OCSP stapling.
  QTL_ENSURE(!check_ocsp || qtl_x509_ocsp_stapling_supported(), QTL_ERR_OCSP_NOT_SUPPORTED);
  config->check_stapled_ocsp = check_ocsp ? 1 : 0;
  return 0;
}

// Also empties the trust store, so trust anchors added earlier are gone.
int qtl_config_disable_x509_verification(qtl_config* config) {
  QTL_ENSURE_REF(config);
  qtl_x509_trust_store_wipe(&config->trust_store);
  config->x509_validation_disabled = 1;
  return 0;
}

int qtl_config_set_max_cert_chain_depth(qtl_config* config, uint16_t max_depth) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE(max_depth > 0, QTL_ERR_INVALID_ARGUMENT);
  config->max_cert_chain_depth = max_depth;
  // Records that the depth was chosen by the caller, apart from the value itself.
  config->max_cert_chain_depth_set = 1;
  return 0;
}

int qtl_config_set_status_request_type(qtl_config* config, qtl_status_request_type type) {
  QTL_ENSURE(type != QTL_STATUS_REQUEST_OCSP || qtl_x509_ocsp_stapling_supported(), QTL_ERR_OCSP_NOT_SUPPORTED);
  QTL_ENSURE_REF(config);
  config->status_request_type = type;
  return 0;
}

int qtl_config_wipe_trust_store(qtl_config* config) {
  QTL_ENSURE_REF(config);
  qtl_x509_trust_store_wipe(&config->trust_store);
  return 0;
}

int qtl_config_add_pem_to_trust_store(qtl_config* config, const char* pem) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(pem);
  return qtl_x509_trust_store_add_pem(&config->trust_store, pem);
}

int qtl_config_set_verification_ca_location(qtl_config* config, const char* ca_pem_filename, const char* ca_dir) {
  QTL_ENSURE_REF(config);
  QTL_TRY(qtl_x509_trust_store_from_ca_file(&config->trust_store, ca_pem_filename, ca_dir));
  // A side effect to know about: this overwrites an earlier qtl_config_set_status_request_type. A
  // caller who wants another setting makes that call afterwards.
  config->status_request_type =
      qtl_x509_ocsp_stapling_supported() ? QTL_STATUS_REQUEST_OCSP : QTL_STATUS_REQUEST_NONE;
  return 0;
}

// Files a chain without taking ownership: it is not put on the list of owned chains, so a caller
// who made it must keep it alive as long as the configuration and free it afterwards.
int qtl_config_add_cert_chain_and_key_to_store(qtl_config* config, qtl_cert_chain_and_key* chain) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(config->cert_map_by_name);
  QTL_ENSURE_REF(chain);
  const qtl_pkey_type type = qtl_cert_chain_and_key_get_pkey_type(chain);
  // The key type indexes the three slots; a chain without a known key type
  // has no slot.
  QTL_ENSURE(type > QTL_PKEY_TYPE_UNKNOWN && type < QTL_PKEY_TYPE_SENTINEL, QTL_ERR_CERT_TYPE_UNSUPPORTED);
  // Read by qtl_is_tls_12_self_downgrade_required, where it can hold a server to TLS 1.2.
  if (type == QTL_PKEY_TYPE_RSA) config->rsa_cert_configured = 1;

  qtl_array* names = chain->san_names;
  // Common names count only when the certificate has no subject alternative names; the two lists
  // are not merged.
  if (names == nullptr || names->len == 0) names = chain->cn_names;
  if (names != nullptr) {
    for (uint32_t i = 0; i < names->len; ++i) {
      void* e = nullptr;
      QTL_TRY(qtl_array_get(names, i, &e));
      qtl_blob* name = static_cast<qtl_blob*>(e);
      QTL_ENSURE_REF(name);
      if (name->size == 0) continue;
      QTL_TRY(StoreChainUnderName(config, name, chain, type));
    }
  }
  // The first chain of a key type becomes its default. Once the caller has set defaults
  // explicitly, chains added later are found by name only, even if a slot is empty.
  if (!config->explicit_default_certs && config->default_certs.certs[type] == nullptr) {
    config->default_certs.certs[type] = chain;
  }
  if (chain->private_key == nullptr || chain->private_key->pkey == nullptr) config->cert_without_private_key = 1;
  return 0;
}

// Every chain made here is listed and freed with the configuration, whatever
// its key type and whether or not it became a default; one that fails to
// load is freed at once.
int qtl_config_add_cert_chain_and_key(qtl_config* config, const char* cert_chain_pem, const char* private_key_pem) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(cert_chain_pem);
  QTL_ENSURE_REF(private_key_pem);
  qtl_cert_chain_and_key* chain = qtl_cert_chain_and_key_new();
  QTL_ENSURE_REF(chain);
  if (qtl_cert_chain_and_key_load_pem(chain, cert_chain_pem, private_key_pem) != 0) {
    // Freeing may overwrite the error, so the reason for the failed load is saved and put back for
    // the caller.
    const int32_t err = qtl_errno;
    const char* debug = qtl_debug_str;
    qtl_cert_chain_and_key_free(chain);
    qtl_errno = err;
    qtl_debug_str = debug;
    return -1;
  }
  // Recorded before it is filed: if filing fails below, the chain is already on the list and
  // clean-up frees it.
  if (RecordOwnedChain(config, chain) != 0) {
    const int32_t err = qtl_errno;
    qtl_cert_chain_and_key_free(chain);
    qtl_errno = err;
    return -1;
  }
  config->owns_cert_chains = 1;
  return qtl_config_add_cert_chain_and_key_to_store(config, chain);
}

int qtl_config_set_async_pkey_callback(qtl_config* config, qtl_async_pkey_fn fn) {
  QTL_ENSURE_REF(config);
  config->async_pkey_cb = fn;
  return 0;
}

// Empties the slots without freeing any chain. Chains stay reachable by name, and owned ones
// remain on their list.
int qtl_config_clear_default_certificates(qtl_config* config) {
  QTL_ENSURE_REF(config);
  for (auto& slot : config->default_certs.certs) slot = nullptr;
  return 0;
}

// Checks every chain before it changes anything: two RSA chains in one call are refused with the
// old defaults still in place. The chains stay the caller's.
int qtl_config_set_cert_chain_and_key_defaults(qtl_config* config, qtl_cert_chain_and_key** pairs, uint32_t num) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(pairs);
  QTL_ENSURE(num >= 1 && num <= QTL_PKEY_TYPE_SENTINEL, QTL_ERR_NUM_DEFAULT_CERTIFICATES);
  bool seen[QTL_PKEY_TYPE_SENTINEL] = {false, false, false};
  for (uint32_t i = 0; i < num; ++i) {
    QTL_ENSURE_REF(pairs[i]);
    const qtl_pkey_type type = qtl_cert_chain_and_key_get_pkey_type(pairs[i]);
    QTL_ENSURE(type > QTL_PKEY_TYPE_UNKNOWN && type < QTL_PKEY_TYPE_SENTINEL, QTL_ERR_CERT_TYPE_UNSUPPORTED);
    QTL_ENSURE(!seen[type], QTL_ERR_MULTIPLE_DEFAULT_CERTIFICATES_PER_AUTH_TYPE);
    seen[type] = true;
  }
  QTL_TRY(qtl_config_clear_default_certificates(config));
  for (uint32_t i = 0; i < num; ++i) {
    const qtl_pkey_type type = qtl_cert_chain_and_key_get_pkey_type(pairs[i]);
    if (type == QTL_PKEY_TYPE_RSA) config->rsa_cert_configured = 1;
    config->default_certs.certs[type] = pairs[i];
  }
  // From now on chains added to the store no longer fill empty default slots.
  config->explicit_default_certs = 1;
  return 0;
}

int qtl_config_add_dhparams(qtl_config* config, const char* dhparams_pem) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(dhparams_pem);
  if (config->dh_params != nullptr) {
    QTL_TRY(qtl_dh_params_free(config->dh_params));
    QTL_TRY(QTL_FREE_OBJECT(&config->dh_params, qtl_dh_params));
  }
  qtl_blob mem{};
  QTL_TRY(qtl_alloc(&mem, sizeof(qtl_dh_params)));
  memset(mem.data, 0, mem.size);
  qtl_dh_params* params = reinterpret_cast<qtl_dh_params*>(mem.data);

  qtl_stuffer pem{}, der{};
  // Each step runs only if the one before succeeded, so both buffers can be released at one place
  // below whatever happened. The PEM text is longer than the data it encodes, which makes its
  // length a sufficient first size for the output.
  int rc = qtl_stuffer_alloc_ro_from_string(&pem, dhparams_pem);
  if (rc == 0) rc = qtl_stuffer_growable_alloc(&der, static_cast<uint32_t>(strlen(dhparams_pem)));
  if (rc == 0) rc = qtl_stuffer_dhparams_from_pem(&pem, &der);
  if (rc == 0) {
    qtl_blob pkcs3{};
    const uint32_t len = qtl_stuffer_data_available(&der);
    if (len == 0) {
      QTL_RAISE(QTL_ERR_NULL);
      rc = -1;
    } else {
      qtl_blob_init(&pkcs3, der.blob.data + der.read_cursor, len);
      rc = qtl_pkcs3_to_dh_params(params, &pkcs3);
    }
  }
  if (pem.alloced) qtl_stuffer_free(&pem);
  if (der.alloced) qtl_stuffer_free(&der);
  if (rc != 0) {
    const int32_t err = qtl_errno;
    qtl_dh_params_free(params);
    qtl_free(&mem);
    qtl_errno = err;
    return -1;
  }
  // Attached only after parsing succeeded, so the configuration does not see half-read parameters.
  config->dh_params = params;
  return 0;
}

int qtl_config_set_wall_clock(qtl_config* config, qtl_clock_time_nanoseconds clock_fn, void* ctx) {
  return StoreCallback(config, clock_fn, ctx, &qtl_config::wall_clock, &qtl_config::wall_clock_ctx, true);
}

int qtl_config_set_monotonic_clock(qtl_config* config, qtl_clock_time_nanoseconds clock_fn, void* ctx) {
  return StoreCallback(config, clock_fn, ctx, &qtl_config::monotonic_clock, &qtl_config::monotonic_clock_ctx, true);
}

int qtl_config_set_cache_store_callback(qtl_config* config, qtl_cache_store_callback cb, void* data) {
  return StoreCallback(config, cb, data, &qtl_config::cache_store_cb, &qtl_config::cache_store_ctx, true);
}

int qtl_config_set_cache_retrieve_callback(qtl_config* config, qtl_cache_retrieve_callback cb, void* data) {
  return StoreCallback(config, cb, data, &qtl_config::cache_retrieve_cb, &qtl_config::cache_retrieve_ctx, true);
}

int qtl_config_set_cache_delete_callback(qtl_config* config, qtl_cache_delete_callback cb, void* data) {
  return StoreCallback(config, cb, data, &qtl_config::cache_delete_cb, &qtl_config::cache_delete_ctx, true);
}

// Needs a default certificate to be there first. The data is stored on the first default chain,
// not on the configuration, so another configuration that holds the same chain is affected too.
int qtl_config_set_extension_data(qtl_config* config, uint16_t type, const uint8_t* data, uint32_t length) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE(qtl_config_get_num_default_certs(config) > 0, QTL_ERR_UPDATING_EXTENSION);
  qtl_cert_chain_and_key* chain = qtl_config_get_single_default_cert(config);
  QTL_ENSURE_REF(chain);
  switch (type) {
    case QTL_EXTENSION_OCSP_STAPLING:
      return qtl_cert_chain_and_key_set_ocsp_data(chain, data, length);
    case QTL_EXTENSION_CERTIFICATE_TRANSPARENCY:
      return qtl_cert_chain_and_key_set_sct_list(chain, data, length);
    default:
      QTL_BAIL(QTL_ERR_UNRECOGNIZED_EXTENSION);
  }
}

int qtl_config_set_client_hello_cb(qtl_config* config, qtl_client_hello_fn client_hello_cb, void* ctx) {
  return StoreCallback(config, client_hello_cb, ctx, &qtl_config::client_hello_cb, &qtl_config::client_hello_cb_ctx, false);
}

int qtl_config_set_client_hello_cb_mode(qtl_config* config, qtl_client_hello_cb_mode cb_mode) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE(cb_mode == QTL_CLIENT_HELLO_CB_BLOCKING || cb_mode == QTL_CLIENT_HELLO_CB_NONBLOCKING,
             QTL_ERR_INVALID_STATE);
  config->client_hello_cb_mode = cb_mode;
  return 0;
}

int qtl_config_send_max_fragment_length(qtl_config* config, qtl_max_frag_len mfl_code) {
  QTL_ENSURE_REF(config);
  // The cast turns a negative code into a large number, so one comparison covers both ends of the
  // range.
  QTL_ENSURE(static_cast<unsigned>(mfl_code) <= QTL_TLS_MAX_FRAG_LEN_4096, QTL_ERR_INVALID_MAX_FRAG_LEN);
  config->max_fragment_length_code = static_cast<uint8_t>(mfl_code);
  return 0;
}

int qtl_config_accept_max_fragment_length(qtl_config* config) {
  QTL_ENSURE_REF(config);
  config->accept_max_fragment_length = 1;
  return 0;
}

namespace {
// A lifetime past 2^64 ns would wrap to a short one and expire keys and
// sessions at once; refuse it instead.
int SecondsToNs(uint64_t seconds, uint64_t* out) {
  // The largest value accepted is 18446744073 seconds. One more would wrap to about 0.29 seconds.
  QTL_ENSURE(seconds <= UINT64_MAX / QTL_NS_PER_SEC, QTL_ERR_INTEGER_OVERFLOW);
  *out = seconds * QTL_NS_PER_SEC;
  return 0;
}
}  // namespace

int qtl_config_set_session_state_lifetime(qtl_config* config, uint64_t lifetime_in_secs) {
  QTL_ENSURE_REF(config);
  return SecondsToNs(lifetime_in_secs, &config->session_state_lifetime_ns);
}

int qtl_config_set_ticket_encrypt_decrypt_key_lifetime(qtl_config* config, uint64_t lifetime_in_secs) {
  QTL_ENSURE_REF(config);
  return SecondsToNs(lifetime_in_secs, &config->ticket_encrypt_decrypt_lifetime_ns);
}

int qtl_config_set_ticket_decrypt_key_lifetime(qtl_config* config, uint64_t lifetime_in_secs) {
  QTL_ENSURE_REF(config);
  return SecondsToNs(lifetime_in_secs, &config->ticket_decrypt_lifetime_ns);
}

// Creates only what is missing, so turning on tickets and then the cache keeps the keys already
// added.
int qtl_config_init_session_ticket_keys(qtl_config* config) {
  QTL_ENSURE_REF(config);
  if (config->ticket_keys == nullptr) {
    config->ticket_keys = qtl_set_new(sizeof(qtl_ticket_key), TicketKeyCompare);
    QTL_ENSURE_REF(config->ticket_keys);
  }
  if (config->ticket_key_hashes == nullptr) {
    config->ticket_key_hashes = qtl_set_new(QTL_TICKET_KEY_HASH_LEN, TicketKeyHashCompare);
    QTL_ENSURE_REF(config->ticket_key_hashes);
  }
  return 0;
}

int qtl_config_free_session_ticket_keys(qtl_config* config) {
  QTL_ENSURE_REF(config);
  if (config->ticket_keys != nullptr) QTL_TRY(qtl_set_free_p(&config->ticket_keys));
  if (config->ticket_key_hashes != nullptr) QTL_TRY(qtl_set_free_p(&config->ticket_key_hashes));
  return 0;
}

// No change in the setting means no work. Turning tickets on creates the key sets; turning them
// off frees the sets only if the session cache does not need them either.
int qtl_config_set_session_tickets_onoff(qtl_config* config, uint8_t enabled) {
  QTL_ENSURE_REF(config);
  const unsigned value = enabled ? 1 : 0;
  if (config->session_tickets_enabled == value) return 0;
  config->session_tickets_enabled = value;
  // Tickets would be on without any being sent if the count stayed at 0; a count chosen earlier is
  // kept.
  if (config->initial_tickets_to_send == 0) config->initial_tickets_to_send = 1;
  if (value) return qtl_config_init_session_ticket_keys(config);
  if (!config->session_cache_enabled) return qtl_config_free_session_ticket_keys(config);
  return 0;
}

int qtl_config_set_session_cache_onoff(qtl_config* config, uint8_t enabled) {
  QTL_ENSURE_REF(config);
  // The cache needs all three callbacks, so they have to be installed before this call. If one is
  // missing, a request to turn the cache on leaves it off and still returns 0.
  if (enabled && config->cache_store_cb != nullptr && config->cache_retrieve_cb != nullptr &&
      config->cache_delete_cb != nullptr) {
    QTL_TRY(qtl_config_init_session_ticket_keys(config));
    config->session_cache_enabled = 1;
    return 0;
  }
  if (!config->session_tickets_enabled) QTL_TRY(qtl_config_free_session_ticket_keys(config));
  config->session_cache_enabled = 0;
  return 0;
}

// An index of 0 or more removes that one key without looking at its age; a negative index sweeps
// out all expired keys.
int qtl_config_wipe_expired_ticket_crypto_keys(qtl_config* config, int8_t expired_key_index) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(config->ticket_keys);
  if (expired_key_index >= 0) {
    return qtl_failed(qtl_set_remove(config->ticket_keys, static_cast<uint32_t>(expired_key_index))) ? -1 : 0;
  }
  uint64_t now = 0;
  QTL_TRY(qtl_config_wall_clock(config, &now));
  uint32_t len = 0;
  QTL_TRY(qtl_set_len(config->ticket_keys, &len));
  // Runs from the end because a removal shifts the entries behind it. With three keys the order is
  // 2, 1, 0, and removing 2 leaves 1 and 0 where they were.
  for (uint32_t i = len; i > 0; --i) {
    void* e = nullptr;
    QTL_TRY(qtl_set_get(config->ticket_keys, i - 1, &e));
    if (KeyExpired(config, static_cast<qtl_ticket_key*>(e), now)) QTL_TRY(qtl_set_remove(config->ticket_keys, i - 1));
  }
  return 0;
}

// Searches one by one, since the set is ordered by time and not by name. The key returned still
// belongs to the set, so it must not be freed or used after the set has changed.
qtl_ticket_key* qtl_find_ticket_key(qtl_config* config, const uint8_t name[QTL_TICKET_KEY_NAME_LEN]) {
  QTL_ENSURE_REF_PTR(config);
  QTL_ENSURE_REF_PTR(name);
  QTL_ENSURE_REF_PTR(config->ticket_keys);
  uint32_t len = 0;
  if (qtl_failed(qtl_set_len(config->ticket_keys, &len))) return nullptr;
  for (uint32_t i = 0; i < len; ++i) {
    void* e = nullptr;
    if (qtl_failed(qtl_set_get(config->ticket_keys, i, &e))) return nullptr;
    qtl_ticket_key* key = static_cast<qtl_ticket_key*>(e);
    if (memcmp(key->key_name, name, QTL_TICKET_KEY_NAME_LEN) != 0) continue;
    uint64_t now = 0;
    if (qtl_config_wall_clock(config, &now) != 0) return nullptr;
    // An expired key is removed on the spot and reported as not found, so no caller gets to use
    // it.
    if (KeyExpired(config, key, now)) {
      qtl_set_remove(config->ticket_keys, i);
      return nullptr;
    }
    return key;
  }
  return nullptr;
}

int qtl_config_store_ticket_key(qtl_config* config, qtl_ticket_key* key) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(key);
  return qtl_failed(qtl_set_add(config->ticket_keys, key)) ? -1 : 0;
}

// Derives the stored key from the caller's secret, records a digest of the result and adds the key
// to the set. With tickets and cache both off it returns 0 and stores nothing, so one of them has
// to be enabled first.
int qtl_config_add_ticket_crypto_key(qtl_config* config, const uint8_t* name, uint32_t name_len, uint8_t* key,
                                     uint32_t key_len, uint64_t intro_time_in_seconds_from_epoch) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE_REF(name);
  QTL_ENSURE_REF(key);
  if (!config->session_tickets_enabled && !config->session_cache_enabled) return 0;
  QTL_ENSURE_REF(config->ticket_keys);
  QTL_ENSURE_REF(config->ticket_key_hashes);
  // Sweeps first, so that expired keys do not count towards the limit checked below.
  QTL_TRY(qtl_config_wipe_expired_ticket_crypto_keys(config, -1));
  QTL_ENSURE(key_len != 0, QTL_ERR_INVALID_TICKET_KEY_LENGTH);
  uint32_t count = 0;
  QTL_TRY(qtl_set_len(config->ticket_keys, &count));
  QTL_ENSURE(count < QTL_MAX_TICKET_KEYS, QTL_ERR_TICKET_KEY_LIMIT);
  QTL_ENSURE(name_len >= 1 && name_len <= QTL_TICKET_KEY_NAME_LEN, QTL_ERR_INVALID_TICKET_KEY_NAME_OR_NAME_LENGTH);
  // Names are stored at full width, filled up with zero bytes. Two names that differ only in
  // trailing zero bytes are therefore the same name, and the second is refused while the first is
  // live.
  uint8_t padded_name[QTL_TICKET_KEY_NAME_LEN] = {0};
  memcpy(padded_name, name, name_len);
  QTL_ENSURE(qtl_find_ticket_key(config, padded_name) == nullptr, QTL_ERR_INVALID_TICKET_KEY_NAME_OR_NAME_LENGTH);

  // One derivation supplies two secrets: the first part becomes the AES key, the rest the implicit
  // additional data.
  uint8_t output[QTL_AES256_GCM_KEY_LEN + QTL_TICKET_AAD_IMPLICIT_LEN] = {0};
  uint8_t digest[QTL_TICKET_KEY_HASH_LEN] = {0};
  qtl_hmac_state hmac{};
  qtl_hash_state sha1{};
  qtl_ticket_key new_key{};
  int rc = qtl_hmac_new(&hmac);
  if (rc == 0) {
    qtl_blob salt{}, info{}, in{}, out{};
    qtl_blob_init(&in, key, key_len);
    qtl_blob_init(&out, output, sizeof(output));
    rc = qtl_hkdf(&hmac, QTL_HMAC_SHA256, &salt, &in, &info, &out);
  }
  if (rc == 0) rc = qtl_hash_new(&sha1);
  if (rc == 0) rc = qtl_hash_init(&sha1, QTL_HASH_SHA1);
  if (rc == 0) rc = qtl_hash_update(&sha1, output, sizeof(output));
  if (rc == 0) rc = qtl_hash_digest(&sha1, digest, sizeof(digest));
  if (rc == 0) {
    uint32_t hashes = 0;
    rc = qtl_failed(qtl_set_len(config->ticket_key_hashes, &hashes)) ? -1 : 0;
    // Digests are not removed when their keys expire, so the set grows with each key added. At the
    // limit it is replaced by an empty one, and earlier digests are no longer compared.
    if (rc == 0 && hashes >= QTL_MAX_TICKET_KEY_HASHES) {
      rc = qtl_set_free_p(&config->ticket_key_hashes).value;
      if (rc == 0) {
        config->ticket_key_hashes = qtl_set_new(QTL_TICKET_KEY_HASH_LEN, TicketKeyHashCompare);
        if (config->ticket_key_hashes == nullptr) rc = -1;
      }
    }
  }
  // Comes before the key is stored: if the set does not take the digest, the key is not added.
  if (rc == 0) rc = qtl_failed(qtl_set_add(config->ticket_key_hashes, digest)) ? -1 : 0;
  if (rc == 0) {
    memcpy(new_key.key_name, padded_name, sizeof(padded_name));
    memcpy(new_key.aes_key, output, QTL_AES256_GCM_KEY_LEN);
    memcpy(new_key.implicit_aad, output + QTL_AES256_GCM_KEY_LEN, QTL_TICKET_AAD_IMPLICIT_LEN);
    // Zero stands for now. Any other value is in seconds and is converted, with values too large
    // for nanoseconds refused.
    if (intro_time_in_seconds_from_epoch == 0) {
      rc = qtl_config_wall_clock(config, &new_key.intro_timestamp);
    } else {
      rc = SecondsToNs(intro_time_in_seconds_from_epoch, &new_key.intro_timestamp);
    }
  }
  if (rc == 0) rc = qtl_config_store_ticket_key(config, &new_key);
  // Saved before the two states are freed, so that the caller sees the error that stopped the
  // work.
  const int32_t err = qtl_errno;
  qtl_hmac_free(&hmac);
  qtl_hash_free(&sha1);
  if (rc != 0) qtl_errno = err;
  memset(output, 0, sizeof(output));
  memset(&new_key, 0, sizeof(new_key));
  return rc == 0 ? 0 : -1;
}

int qtl_config_set_cert_tiebreak_callback(qtl_config* config, qtl_cert_tiebreak_callback cert_tiebreak_cb) {
  QTL_ENSURE_REF(config);
  config->cert_tiebreak_cb = cert_tiebreak_cb;
  return 0;
}

// The first filled slot in key type order wins, not the chain that was added first; null if there
// is no default.
qtl_cert_chain_and_key* qtl_config_get_single_default_cert(qtl_config* config) {
  QTL_ENSURE_REF_PTR(config);
  for (auto* slot : config->default_certs.certs) {
    if (slot != nullptr) return slot;
  }
  return nullptr;
}

int qtl_config_get_num_default_certs(qtl_config* config) {
  QTL_ENSURE_REF(config);
  int n = 0;
  for (auto* slot : config->default_certs.certs) n += slot != nullptr ? 1 : 0;
  return n;
}

int qtl_config_enable_cert_req_dss_legacy_compat(qtl_config* config) {
  QTL_ENSURE_REF(config);
  config->cert_req_dss_legacy_compat = 1;
  return 0;
}

int qtl_config_set_psk_selection_callback(qtl_config* config, qtl_psk_selection_callback cb, void* context) {
  return StoreCallback(config, cb, context, &qtl_config::psk_selection_cb, &qtl_config::psk_selection_ctx, false);
}

int qtl_config_set_key_log_cb(qtl_config* config, qtl_key_log_fn callback, void* ctx) {
  return StoreCallback(config, callback, ctx, &qtl_config::key_log_cb, &qtl_config::key_log_ctx, false);
}

int qtl_config_set_async_pkey_validation_mode(qtl_config* config, qtl_async_pkey_validation_mode mode) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE(mode == QTL_ASYNC_PKEY_VALIDATION_FAST || mode == QTL_ASYNC_PKEY_VALIDATION_STRICT,
             QTL_ERR_INVALID_ARGUMENT);
  config->async_pkey_validation_mode = mode;
  return 0;
}

// Refuses to run outside the unit tests unless the integration test variable is set in the
// environment, because it turns certificate validation off.
int qtl_config_set_unsafe_for_testing(qtl_config* config) {
  QTL_ENSURE_REF(config);
  QTL_ENSURE(qtl_in_unit_test() || getenv("QTL_INTEG_TEST") != nullptr, QTL_ERR_NOT_IN_TEST);
  config->client_cert_auth_type = QTL_CERT_AUTH_NONE;
  config->check_stapled_ocsp = 0;
  config->x509_validation_disabled = 1;
  return 0;
}

// Asks in the same order as InitDefaults, TLS 1.3 before FIPS. The configuration returned is
// shared by all who fetch it.
qtl_config* qtl_fetch_default_config() {
  if (qtl_use_default_tls13_config()) return &s_default_tls13_config;
  if (qtl_is_in_fips_mode()) return &s_default_fips_config;
  return &s_default_config;
}

int qtl_config_defaults_init() {
  QTL_TRY(InitDefaults(&s_default_config));
  // InitDefaults picks its policy from the state of the process, which would be the same for all
  // three, so each one is then given its own by name.
  QTL_TRY(qtl_config_set_cipher_preferences(&s_default_config, "default"));
  QTL_TRY(InitDefaults(&s_default_fips_config));
  QTL_TRY(qtl_config_set_cipher_preferences(&s_default_fips_config, "default_fips"));
  QTL_TRY(InitDefaults(&s_default_tls13_config));
  QTL_TRY(qtl_config_set_cipher_preferences(&s_default_tls13_config, "default_tls13"));
  return 0;
}

void qtl_wipe_static_configs() {
  qtl_config_cleanup(&s_default_fips_config);
  qtl_config_cleanup(&s_default_config);
  qtl_config_cleanup(&s_default_tls13_config);
}

// Returns 1 if a certificate's name fits the server name of the connection passed as data,
// ignoring case. With no server name set nothing fits.
uint8_t qtl_default_verify_host(const char* host_name, size_t len, void* data) {
  qtl_connection* conn = static_cast<qtl_connection*>(data);
  if (host_name == nullptr || conn == nullptr || conn->server_name[0] == '\0') return 0;
  const size_t server_len = strlen(conn->server_name);
  if (len == server_len && strncasecmp(conn->server_name, host_name, len) == 0) return 1;
  if (len > 2 && host_name[0] == '*' && host_name[1] == '.') {
    const char* suffix = strchr(conn->server_name, '.');
    if (suffix == nullptr) return 0;
    const size_t suffix_len = strlen(suffix);
    if (suffix_len == len - 1 && strncasecmp(suffix, host_name + 1, suffix_len) == 0) return 1;
  }
  return 0;
}

// Per-thread public and private random generators, their entropy sources,
// the fork defence and the libcrypto RAND engine.
#pragma once

#include <cstdint>

#include "crypto/qtl_drbg.h"
#include "utils/qtl_blob.h"

typedef int (*qtl_rand_init_callback)(void);
typedef int (*qtl_rand_cleanup_callback)(void);
typedef int (*qtl_rand_seed_callback)(void* data, uint32_t size);
typedef int (*qtl_rand_mix_callback)(void* data, uint32_t size);

int qtl_rand_init();
int qtl_rand_cleanup();
int qtl_rand_cleanup_thread();
// Instantiates the calling thread's generators when they are missing or stale.
int qtl_rand_init_thread();
int qtl_rand_set_callbacks(qtl_rand_init_callback rand_init_callback,
                           qtl_rand_cleanup_callback rand_cleanup_callback,
                           qtl_rand_seed_callback rand_seed_callback,
                           qtl_rand_mix_callback rand_mix_callback);

int qtl_get_public_random_data(qtl_blob* blob);
int qtl_get_private_random_data(qtl_blob* blob);
int qtl_public_random(int64_t bound, uint64_t* output);
int qtl_get_public_random_bytes_used(uint64_t* bytes_used);
int qtl_get_private_random_bytes_used(uint64_t* bytes_used);
int qtl_get_seed_entropy(qtl_blob* blob);
int qtl_get_mix_entropy(qtl_blob* blob);
bool qtl_cpu_supports_rdrand();
int qtl_set_private_drbg_for_test(qtl_drbg drbg);

// The default entropy sources.
int qtl_rand_init_impl();
int qtl_rand_cleanup_impl();
int qtl_rand_urandom_impl(void* data, uint32_t size);
int qtl_rand_rdrand_impl(void* data, uint32_t size);

// libcrypto RAND method hooks.
int qtl_openssl_compat_rand(unsigned char* buf, int num);
int qtl_openssl_compat_status();
int qtl_openssl_compat_init(void* engine);

// The engine's part of init and clean-up (kept apart: the ENGINE interface
// is deprecated in OpenSSL 3.0 yet still consulted by RAND_bytes).
int qtl_rand_engine_install();
int qtl_rand_engine_remove();

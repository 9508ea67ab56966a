// A stand-in crypto library for the loader tests: it reports any release
// number, records the locking callbacks it is given and fails every cipher
// call. Variants leave out symbols through FAKE_* definitions.
#include <cstdio>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

typedef void (*LockingFunction)(int, int, const char*, int);

unsigned long g_version = 0x1010100fUL;
int g_numLocks = 41;
int g_randResult = 1;
int g_initCalls = 0;
LockingFunction g_locking = nullptr;
void* g_dynCreate = nullptr;
void* g_dynLock = nullptr;
void* g_dynDestroy = nullptr;

}  // namespace

// Controls and probes of the tests.
FAKE_EXPORT void fake_reset(unsigned long in_version)
{
    g_version = in_version;
    g_numLocks = 41;
    g_randResult = 1;
    g_initCalls = 0;
    g_locking = nullptr;
    g_dynCreate = g_dynLock = g_dynDestroy = nullptr;
}
FAKE_EXPORT void fake_set_num_locks(int in_count) { g_numLocks = in_count; }
FAKE_EXPORT void fake_set_rand_result(int in_result) { g_randResult = in_result; }
FAKE_EXPORT int fake_init_calls(void) { return g_initCalls; }
FAKE_EXPORT void fake_get_dynlock_callbacks(void** out_create, void** out_lock, void** out_destroy)
{
    *out_create = g_dynCreate;
    *out_lock = g_dynLock;
    *out_destroy = g_dynDestroy;
}

#ifdef FAKE_SSLEAY_ONLY
FAKE_EXPORT unsigned long SSLeay(void) { return g_version; }
#else
FAKE_EXPORT unsigned long OpenSSL_version_num(void) { return g_version; }
#endif

#ifndef FAKE_NO_INIT
FAKE_EXPORT void OPENSSL_config(const char*) { ++g_initCalls; }
FAKE_EXPORT void OPENSSL_add_all_algorithms_conf(void) { ++g_initCalls; }
FAKE_EXPORT void ERR_load_crypto_strings(void) { ++g_initCalls; }
#endif

FAKE_EXPORT int CRYPTO_num_locks(void) { return g_numLocks; }
FAKE_EXPORT void CRYPTO_set_locking_callback(LockingFunction in_f) { g_locking = in_f; }
FAKE_EXPORT LockingFunction CRYPTO_get_locking_callback(void) { return g_locking; }
FAKE_EXPORT void CRYPTO_set_dynlock_create_callback(void* in_f) { g_dynCreate = in_f; }
#ifndef FAKE_NO_DYNLOCK_LOCK
FAKE_EXPORT void CRYPTO_set_dynlock_lock_callback(void* in_f) { g_dynLock = in_f; }
#endif
FAKE_EXPORT void CRYPTO_set_dynlock_destroy_callback(void* in_f) { g_dynDestroy = in_f; }

FAKE_EXPORT unsigned long ERR_get_error(void) { return 42; }
FAKE_EXPORT void ERR_clear_error(void) {}
FAKE_EXPORT void ERR_error_string_n(unsigned long in_code, char* out_buf, size_t in_len)
{
    snprintf(out_buf, in_len, "fake error %lu", in_code);
}

FAKE_EXPORT void* EVP_CIPHER_CTX_new(void) { return nullptr; }
FAKE_EXPORT void EVP_CIPHER_CTX_free(void*) {}
FAKE_EXPORT int EVP_CIPHER_CTX_set_padding(void*, int) { return 0; }
FAKE_EXPORT int EVP_EncryptInit_ex(void*, const void*, void*, const unsigned char*, const unsigned char*) { return 0; }
FAKE_EXPORT int EVP_EncryptUpdate(void*, unsigned char*, int*, const unsigned char*, int) { return 0; }
FAKE_EXPORT int EVP_EncryptFinal_ex(void*, unsigned char*, int*) { return 0; }
FAKE_EXPORT int EVP_DecryptInit_ex(void*, const void*, void*, const unsigned char*, const unsigned char*) { return 0; }
FAKE_EXPORT int EVP_DecryptUpdate(void*, unsigned char*, int*, const unsigned char*, int) { return 0; }
FAKE_EXPORT int EVP_DecryptFinal_ex(void*, unsigned char*, int*) { return 0; }
#ifndef FAKE_NO_AES128
FAKE_EXPORT const void* EVP_aes_128_cbc(void) { return nullptr; }
#endif
FAKE_EXPORT const void* EVP_aes_256_cbc(void) { return nullptr; }
FAKE_EXPORT int RAND_bytes(unsigned char* out_bytes, int in_count)
{
    if (g_randResult == 1)
        memset(out_bytes, 0x5a, (size_t)in_count);
    return g_randResult;
}

#include "utils/qtl_random.h"

#include <cpuid.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "stuffer/qtl_stuffer.h"
#include "utils/qtl_safety.h"

namespace {

int entropy_fd = -1;
// First integer is 1 while this process's generators are valid; a child's
// copy is cleared by the fork handler.
int* zeroed_when_forked_page = nullptr;
// Stays 0: the fork handler may write 0 to it for a thread that never drew.
int always_zero = 0;

qtl_rand_init_callback qtl_rand_init_cb = qtl_rand_init_impl;
qtl_rand_cleanup_callback qtl_rand_cleanup_cb = qtl_rand_cleanup_impl;
qtl_rand_seed_callback qtl_rand_seed_cb = qtl_rand_urandom_impl;
qtl_rand_mix_callback qtl_rand_mix_cb = qtl_rand_urandom_impl;

// Trivial thread-locals: zero at thread start, usable until the thread ends.
thread_local qtl_drbg per_thread_public_drbg{};
thread_local qtl_drbg per_thread_private_drbg{};
thread_local int* zero_if_forked_ptr = &always_zero;

// Wipes the thread's generators when the thread ends, so threads that only
// draw through libcrypto (and never call the library's clean-up) free their
// cipher contexts and leave no key material behind.
struct ThreadGeneratorGuard {
  bool armed = false;
  ~ThreadGeneratorGuard() {
    if (!armed) return;
    qtl_drbg_wipe(&per_thread_private_drbg);
    qtl_drbg_wipe(&per_thread_public_drbg);
    zero_if_forked_ptr = &always_zero;
  }
};
thread_local ThreadGeneratorGuard tl_generator_guard;

const char kPublicPersonalization[] = "qtl public drbg";    // 15 characters
const char kPrivatePersonalization[] = "qtl private drbg";  // 16 characters
static_assert(sizeof(kPublicPersonalization) == 16, "public personalisation is 16 bytes");
static_assert(sizeof(kPrivatePersonalization) == 17, "private personalisation is 17 bytes");

// Every thread that draws sets the shared page word, so it is read and
// written atomically.
void qtl_on_fork() { __atomic_store_n(zero_if_forked_ptr, 0, __ATOMIC_RELAXED); }

int DefendAgainstFork() {
  if (__atomic_load_n(zero_if_forked_ptr, __ATOMIC_RELAXED) != 0) return 0;
  QTL_ENSURE(zeroed_when_forked_page != nullptr, QTL_ERR_NOT_INITIALIZED);
  tl_generator_guard.armed = true;
  QTL_TRY(qtl_drbg_wipe(&per_thread_private_drbg));
  QTL_TRY(qtl_drbg_wipe(&per_thread_public_drbg));
  qtl_blob pub{}, priv{};
  QTL_TRY(qtl_blob_init(&pub, reinterpret_cast<uint8_t*>(const_cast<char*>(kPublicPersonalization)),
                        sizeof(kPublicPersonalization)));
  QTL_TRY(qtl_blob_init(&priv, reinterpret_cast<uint8_t*>(const_cast<char*>(kPrivatePersonalization)),
                        sizeof(kPrivatePersonalization)));
  QTL_TRY(qtl_drbg_instantiate(&per_thread_public_drbg, &pub, QTL_AES_128_CTR_NO_DF_PR));
  QTL_TRY(qtl_drbg_instantiate(&per_thread_private_drbg, &priv, QTL_AES_128_CTR_NO_DF_PR));
  __atomic_store_n(&zeroed_when_forked_page[0], 1, __ATOMIC_RELAXED);
  zero_if_forked_ptr = zeroed_when_forked_page;
  return 0;
}

int FillFrom(qtl_drbg* drbg, qtl_blob* blob) {
  QTL_ENSURE_REF(blob);
  QTL_TRY(DefendAgainstFork());
  uint32_t offset = 0;
  while (offset < blob->size) {
    uint32_t n = blob->size - offset;
    if (n > QTL_DRBG_GENERATE_LIMIT) n = QTL_DRBG_GENERATE_LIMIT;
    qtl_blob slice{};
    QTL_TRY(qtl_blob_slice(blob, &slice, offset, n));
    QTL_TRY(qtl_drbg_generate(drbg, &slice));
    offset += n;
  }
  return 0;
}

}  // namespace

int qtl_rand_init_impl() {
  do {
    entropy_fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (entropy_fd < 0 && errno == EINTR);
  QTL_ENSURE(entropy_fd >= 0, QTL_ERR_OPEN_RANDOM);
  if (qtl_cpu_supports_rdrand()) qtl_rand_mix_cb = qtl_rand_rdrand_impl;
  return 0;
}

int qtl_rand_cleanup_impl() {
  QTL_ENSURE(entropy_fd != -1, QTL_ERR_NOT_INITIALIZED);
  QTL_ENSURE(close(entropy_fd) == 0, QTL_ERR_NOT_INITIALIZED);
  entropy_fd = -1;
  return 0;
}

int qtl_rand_urandom_impl(void* data, uint32_t size) {
  QTL_ENSURE(entropy_fd != -1, QTL_ERR_NOT_INITIALIZED);
  uint8_t* p = static_cast<uint8_t*>(data);
  uint32_t got = 0;
  long backoff_ns = 10;
  while (got < size) {
    ssize_t r = read(entropy_fd, p + got, size - got);
    if (r > 0) {
      got += static_cast<uint32_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // End of file or a read error: back off and try again, forever.
    timespec req{0, backoff_ns}, rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
    backoff_ns = backoff_ns * 10 > 999999999L ? 999999999L : backoff_ns * 10;
  }
  return 0;
}

bool qtl_cpu_supports_rdrand() {
#if defined(__i386__) || defined(__x86_64__)
  // __get_cpuid_max also checks, on i386, that CPUID exists at all (the ID
  // flag toggles).
  unsigned int max = __get_cpuid_max(0, nullptr);
  if (max == 0) return false;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  return (ecx & (1u << 30)) != 0;
#else
  return false;
#endif
}

namespace {
bool Rdrand32(uint32_t* out) {
#if defined(__i386__) || defined(__x86_64__)
  unsigned char ok = 0;
  uint32_t v = 0;
  // Early clobber: rdrand writes %0 before setc stores through %1, so %0 must
  // not be a register that forms the address of %1.
  __asm__ __volatile__("rdrand %0; setc %1" : "=&r"(v), "=qm"(ok) : : "cc");
  *out = v;
  return ok != 0;
#else
  (void)out;
  return false;
#endif
}
}  // namespace

int qtl_rand_rdrand_impl(void* data, uint32_t size) {
  qtl_blob out_blob{};
  QTL_TRY(qtl_blob_init(&out_blob, static_cast<uint8_t*>(data), size));
  qtl_stuffer stuffer{};
  QTL_TRY(qtl_stuffer_init(&stuffer, &out_blob));
  while (qtl_stuffer_space_remaining(&stuffer) > 0) {
    uint64_t value = 0;
    bool success = false;
    for (int attempt = 0; attempt < 10 && !success; ++attempt) {
      uint32_t lo = 0, hi = 0;
      if (!Rdrand32(&lo) || !Rdrand32(&hi)) continue;
      if (lo == 0 || lo == 0xFFFFFFFFu || hi == 0 || hi == 0xFFFFFFFFu) continue;
      value = (static_cast<uint64_t>(hi) << 32) | lo;
      success = true;
    }
    QTL_ENSURE(success, QTL_ERR_RDRAND_FAILED);
    uint32_t n = qtl_stuffer_space_remaining(&stuffer);
    if (n > 8) n = 8;
    QTL_TRY(qtl_stuffer_write_bytes(&stuffer, reinterpret_cast<uint8_t*>(&value), n));
  }
  return 0;
}

int qtl_rand_set_callbacks(qtl_rand_init_callback rand_init_callback,
                           qtl_rand_cleanup_callback rand_cleanup_callback,
                           qtl_rand_seed_callback rand_seed_callback,
                           qtl_rand_mix_callback rand_mix_callback) {
  QTL_ENSURE_REF(rand_init_callback);
  QTL_ENSURE_REF(rand_cleanup_callback);
  QTL_ENSURE_REF(rand_seed_callback);
  QTL_ENSURE_REF(rand_mix_callback);
  qtl_rand_init_cb = rand_init_callback;
  qtl_rand_cleanup_cb = rand_cleanup_callback;
  qtl_rand_seed_cb = rand_seed_callback;
  qtl_rand_mix_cb = rand_mix_callback;
  return 0;
}

int qtl_get_seed_entropy(qtl_blob* blob) {
  QTL_ENSURE_REF(blob);
  QTL_TRY(qtl_rand_seed_cb(blob->data, blob->size));
  return 0;
}

int qtl_get_mix_entropy(qtl_blob* blob) {
  QTL_ENSURE_REF(blob);
  QTL_TRY(qtl_rand_mix_cb(blob->data, blob->size));
  return 0;
}

int qtl_get_public_random_data(qtl_blob* blob) { return FillFrom(&per_thread_public_drbg, blob); }

int qtl_get_private_random_data(qtl_blob* blob) { return FillFrom(&per_thread_private_drbg, blob); }

int qtl_public_random(int64_t bound, uint64_t* output) {
  QTL_ENSURE(bound > 0, QTL_ERR_SAFETY);
  QTL_ENSURE_REF(output);
  uint64_t b = static_cast<uint64_t>(bound);
  // Reject the top partial range so every residue is equally likely.
  uint64_t limit = UINT64_MAX - (UINT64_MAX % b);
  for (;;) {
    uint64_t r = 0;
    qtl_blob blob{reinterpret_cast<uint8_t*>(&r), sizeof(r), 0, 0};
    QTL_TRY(qtl_get_public_random_data(&blob));
    if (r < limit) {
      *output = r % b;
      return 0;
    }
  }
}

int qtl_get_public_random_bytes_used(uint64_t* bytes_used) {
  return qtl_drbg_bytes_used(&per_thread_public_drbg, bytes_used);
}

int qtl_get_private_random_bytes_used(uint64_t* bytes_used) {
  return qtl_drbg_bytes_used(&per_thread_private_drbg, bytes_used);
}

int qtl_set_private_drbg_for_test(qtl_drbg drbg) {
  QTL_ENSURE(qtl_in_unit_test(), QTL_ERR_NOT_IN_UNIT_TEST);
  QTL_TRY(qtl_drbg_wipe(&per_thread_private_drbg));
  tl_generator_guard.armed = true;
  per_thread_private_drbg = drbg;
  return 0;
}

// The wiped generators are marked stale, so the thread's next request
// instantiates fresh ones instead of drawing from wiped state.
int qtl_rand_cleanup_thread() {
  QTL_TRY(qtl_drbg_wipe(&per_thread_private_drbg));
  QTL_TRY(qtl_drbg_wipe(&per_thread_public_drbg));
  zero_if_forked_ptr = &always_zero;
  return 0;
}

int qtl_rand_init_thread() { return DefendAgainstFork(); }

int qtl_openssl_compat_rand(unsigned char* buf, int num) {
  if (num < 0) return 0;
  qtl_blob out{};
  if (qtl_failed(qtl_blob_init(&out, buf, static_cast<uint32_t>(num)))) return 0;
  return qtl_get_private_random_data(&out) == 0 ? 1 : 0;
}

int qtl_openssl_compat_status() { return 1; }

int qtl_openssl_compat_init(void*) { return 1; }

int qtl_rand_init() {
  QTL_TRY(qtl_rand_init_cb());
  if (zeroed_when_forked_page == nullptr) {
    void* page = nullptr;
    uint32_t ps = qtl_mem_get_page_size();
    QTL_ENSURE(posix_memalign(&page, ps, ps) == 0 && page != nullptr, QTL_ERR_OPEN_RANDOM);
    std::memset(page, 0, ps);
    zeroed_when_forked_page = static_cast<int*>(page);
    QTL_ENSURE(pthread_atfork(nullptr, nullptr, qtl_on_fork) == 0, QTL_ERR_OPEN_RANDOM);
  }
  // Marks the generators stale, so they are seeded again from the callbacks
  // now in force.
  __atomic_store_n(zero_if_forked_ptr, 0, __ATOMIC_RELAXED);
  QTL_TRY(DefendAgainstFork());
  QTL_TRY(qtl_rand_engine_install());
  return 0;
}

int qtl_rand_cleanup() {
  QTL_TRY(qtl_rand_cleanup_cb());
  QTL_TRY(qtl_rand_engine_remove());
  qtl_rand_init_cb = qtl_rand_init_impl;
  qtl_rand_cleanup_cb = qtl_rand_cleanup_impl;
  qtl_rand_seed_cb = qtl_rand_urandom_impl;
  qtl_rand_mix_cb = qtl_rand_urandom_impl;
  return 0;
}

// The memory layer: every allocation of the library passes through one set of
// callbacks, which by default lock the pages (keeping secrets out of swap).
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "utils/qtl_blob.h"
#include "utils/qtl_safety.h"

namespace {

uint32_t page_size = 4096;
qtl_mem_init_callback mem_init_cb = qtl_mem_init_impl;
qtl_mem_cleanup_callback mem_cleanup_cb = qtl_mem_cleanup_impl;
qtl_mem_malloc_callback mem_malloc_cb = qtl_mem_malloc_mlock_impl;
qtl_mem_free_callback mem_free_cb = qtl_mem_free_mlock_impl;
bool initialized = false;

// The system calls themselves: sanitizer runtimes replace the C library's
// mlock and munlock with calls that do nothing.
long LockPages(void* p, uint32_t n) { return syscall(SYS_mlock, p, static_cast<size_t>(n)); }
long UnlockPages(void* p, uint32_t n) { return syscall(SYS_munlock, p, static_cast<size_t>(n)); }

}  // namespace

int qtl_mem_init_impl() {
  long sysconf_rc = sysconf(_SC_PAGESIZE);
  // No error code of its own: the generic failure value is what is recorded.
  QTL_ENSURE(sysconf_rc > 0, -1);
  page_size = static_cast<uint32_t>(sysconf_rc);
  // Only the variable's presence counts, so an empty value or 0 also turns locking off. Both
  // callbacks change together because the free function has to match the allocator.
  if (std::getenv("QTL_DONT_MLOCK") != nullptr || qtl_in_unit_test()) {
    mem_malloc_cb = qtl_mem_malloc_no_mlock_impl;
    mem_free_cb = qtl_mem_free_no_mlock_impl;
  }
  return 0;
}

int qtl_mem_cleanup_impl() {
  page_size = 4096;
  mem_malloc_cb = qtl_mem_malloc_no_mlock_impl;
  mem_free_cb = qtl_mem_free_no_mlock_impl;
  return 0;
}

int qtl_mem_malloc_mlock_impl(void** ptr, uint32_t requested, uint32_t* allocated) {
  QTL_ENSURE_REF(ptr);
  QTL_ENSURE_REF(allocated);
  uint32_t rounded = 0;
  // Locks cover whole pages and do not nest, so a block gets pages of its own; otherwise unlocking
  // it would also unlock a neighbour.
  QTL_TRY(qtl_align_to(requested, page_size, &rounded));
  *ptr = nullptr;
  // posix_memalign of 0 bytes may hand back a unique pointer; ask for a page
  // so a zero request still yields releasable memory without reporting any.
  void* mem = nullptr;
  QTL_ENSURE(posix_memalign(&mem, page_size, rounded == 0 ? page_size : rounded) == 0,
             QTL_ERR_ALLOC);
  *allocated = rounded;
  // Failing to lock, for instance at the process's memory-lock limit, fails the allocation instead
  // of returning memory that could be swapped.
  if (rounded > 0 && LockPages(mem, rounded) != 0) {
    std::free(mem);
    QTL_BAIL(QTL_ERR_MLOCK);
  }
  *ptr = mem;
  QTL_ENSURE(*ptr != nullptr, QTL_ERR_ALLOC);
  return 0;
}

int qtl_mem_free_mlock_impl(void* ptr, uint32_t size) {
  if (ptr != nullptr && size > 0) UnlockPages(ptr, size);
  std::free(ptr);
  return 0;
}

int qtl_mem_malloc_no_mlock_impl(void** ptr, uint32_t requested, uint32_t* allocated) {
  QTL_ENSURE_REF(ptr);
  QTL_ENSURE_REF(allocated);
  *ptr = std::malloc(requested);
  // malloc may return null for zero bytes, so null is a failure only for a non-zero request.
  QTL_ENSURE(*ptr != nullptr || requested == 0, QTL_ERR_ALLOC);
  *allocated = requested;
  return 0;
}

int qtl_mem_free_no_mlock_impl(void* ptr, uint32_t) {
  std::free(ptr);
  return 0;
}

int qtl_mem_set_callbacks(qtl_mem_init_callback init, qtl_mem_cleanup_callback cleanup,
                          qtl_mem_malloc_callback malloc_cb, qtl_mem_free_callback free_cb) {
  // Once memory has been handed out, a new free callback could receive blocks it did not allocate.
  // The four pointers are checked before the first assignment, so a null leaves the current set
  // whole.
  QTL_ENSURE(!initialized, QTL_ERR_INITIALIZED);
  QTL_ENSURE_REF(init);
  QTL_ENSURE_REF(cleanup);
  QTL_ENSURE_REF(malloc_cb);
  QTL_ENSURE_REF(free_cb);
  mem_init_cb = init;
  mem_cleanup_cb = cleanup;
  mem_malloc_cb = malloc_cb;
  mem_free_cb = free_cb;
  return 0;
}

int qtl_mem_init() {
  QTL_TRY(mem_init_cb());
  initialized = true;
  return 0;
}

bool qtl_mem_is_init() { return initialized; }

uint32_t qtl_mem_get_page_size() { return page_size; }

int qtl_mem_cleanup() {
  QTL_ENSURE(initialized, QTL_ERR_NOT_INITIALIZED);
  // The flag drops only if the callback succeeds. From then on qtl_free reports an error, so blobs
  // have to be released earlier.
  QTL_TRY(mem_cleanup_cb());
  initialized = false;
  return 0;
}

// The blob is overwritten without being freed, so it must not own memory on entry.
int qtl_alloc(qtl_blob* b, uint32_t size) {
  QTL_ENSURE(initialized, QTL_ERR_NOT_INITIALIZED);
  QTL_ENSURE_REF(b);
  *b = qtl_blob{};
  return qtl_realloc(b, size);
}

// An all-empty blob counts as growable, which lets qtl_alloc go through qtl_realloc.
bool qtl_blob_is_growable(const qtl_blob* b) {
  return b != nullptr && (b->growable || (b->data == nullptr && b->size == 0 && b->allocated == 0));
}

int qtl_realloc(qtl_blob* b, uint32_t size) {
  QTL_ENSURE(initialized, QTL_ERR_NOT_INITIALIZED);
  QTL_ENSURE_REF(b);
  QTL_ENSURE(qtl_blob_is_growable(b), QTL_ERR_RESIZE_STATIC_BLOB);
  if (size == 0) return qtl_free(b);
  // Within the existing buffer only the size moves. With 4096 bytes allocated, going from 100 to
  // 60 clears bytes 60 to 99, so growing again later does not bring them back.
  if (size <= b->allocated) {
    if (size < b->size) std::memset(b->data + size, 0, b->size - size);
    b->size = size;
    return 0;
  }
  void* mem = nullptr;
  uint32_t got = 0;
  QTL_TRY(mem_malloc_cb(&mem, size, &got));
  if (mem == nullptr || got < size) {
    if (mem != nullptr) mem_free_cb(mem, got);
    QTL_BAIL(QTL_ERR_ALLOC);
  }
  qtl_blob fresh{static_cast<uint8_t*>(mem), size, got, 1};
  if (b->size > 0) {
    if (QTL_CHECKED_MEMCPY(fresh.data, b->data, b->size) == nullptr) {
      mem_free_cb(mem, got);
      return -1;
    }
  }
  // The old block goes through qtl_free because that also wipes it; if it fails, the new copy is
  // discarded.
  if (b->allocated > 0) {
    if (qtl_free(b) < 0) {
      std::memset(fresh.data, 0, fresh.allocated);
      mem_free_cb(mem, got);
      return -1;
    }
  }
  *b = fresh;
  return 0;
}

int qtl_free(qtl_blob* b) {
  QTL_ENSURE_REF(b);
  // Wiping comes before the checks, so a static blob is cleared even though the call then fails.
  // The wipe's result is returned last, so a failed wipe still releases the memory.
  int zero_rc = qtl_blob_zero(b);
  QTL_ENSURE(initialized, QTL_ERR_NOT_INITIALIZED);
  QTL_ENSURE(qtl_blob_is_growable(b), QTL_ERR_FREE_STATIC_BLOB);
  QTL_TRY(mem_free_cb(b->data, b->allocated));
  *b = qtl_blob{};
  return zero_rc;
}

int qtl_dup(qtl_blob* from, qtl_blob* to) {
  QTL_ENSURE(initialized, QTL_ERR_NOT_INITIALIZED);
  QTL_ENSURE_REF(from);
  QTL_ENSURE_REF(to);
  QTL_ENSURE(to->size == 0 && to->data == nullptr, QTL_ERR_SAFETY);
  QTL_ENSURE(from->size != 0 && from->data != nullptr, QTL_ERR_SAFETY);
  QTL_TRY(qtl_alloc(to, from->size));
  std::memcpy(to->data, from->data, from->size);
  return 0;
}

int qtl_free_object(uint8_t** p_data, uint32_t size) {
  QTL_ENSURE_REF(p_data);
  if (*p_data == nullptr) return 0;
  // Rebuilds an owning blob for memory whose blob was dropped, such as a map's table. The
  // requested size is enough, since munlock acts on the whole of a partly covered page.
  qtl_blob b{*p_data, size, size, 1};
  *p_data = nullptr;
  return qtl_free(&b);
}

int qtl_blob_zeroize_free(qtl_blob* b) {
  QTL_ENSURE_REF(b);
  QTL_TRY(qtl_blob_zero(b));
  // A blob over borrowed memory is wiped but not released.
  if (b->allocated) QTL_TRY(qtl_free(b));
  return 0;
}

// Sequentially consistent atomics over a pointer-width slot.
#include "zyl/common/atomics.h"

#include <atomic>

namespace {

// Offers sequentially consistent operations on one slot that can hold an integer or a pointer. Two
// helpers give the slot its integer or pointer type and drop the volatile qualifier, and the
// compiler builtins then do the atomic work. The slot must be initialised before it is shared,
// since the init functions use plain stores.
static_assert(sizeof(size_t) == sizeof(void*), "the slot holds either an integer or a pointer");

// The slot is read and written through the compiler's atomic builtins, which
// work on plain storage and are the same in the 32- and 64-bit builds.
size_t* IntSlot(volatile zyl_atomic_var* var) { return reinterpret_cast<size_t*>(const_cast<void**>(&var->value)); }
void** PtrSlot(volatile zyl_atomic_var* var) { return const_cast<void**>(&var->value); }

}  // namespace

void zyl_atomic_init_int(volatile struct zyl_atomic_var* var, size_t n) { *IntSlot(var) = n; }
void zyl_atomic_init_ptr(volatile struct zyl_atomic_var* var, void* p) { *PtrSlot(var) = p; }

size_t zyl_atomic_load_int(volatile const struct zyl_atomic_var* var) {
  // The cast drops const only to fit the helper's parameter; the slot is just read.
  return __atomic_load_n(IntSlot(const_cast<volatile zyl_atomic_var*>(var)), __ATOMIC_SEQ_CST);
}

void* zyl_atomic_load_ptr(volatile const struct zyl_atomic_var* var) {
  return __atomic_load_n(PtrSlot(const_cast<volatile zyl_atomic_var*>(var)), __ATOMIC_SEQ_CST);
}

void zyl_atomic_store_int(volatile struct zyl_atomic_var* var, size_t n) {
  __atomic_store_n(IntSlot(var), n, __ATOMIC_SEQ_CST);
}

void zyl_atomic_store_ptr(volatile struct zyl_atomic_var* var, void* p) {
  __atomic_store_n(PtrSlot(var), p, __ATOMIC_SEQ_CST);
}

size_t zyl_atomic_exchange_int(volatile struct zyl_atomic_var* var, size_t n) {
  // Returns the value the slot held before the store.
  return __atomic_exchange_n(IntSlot(var), n, __ATOMIC_SEQ_CST);
}

void* zyl_atomic_exchange_ptr(volatile struct zyl_atomic_var* var, void* p) {
  return __atomic_exchange_n(PtrSlot(var), p, __ATOMIC_SEQ_CST);
}

bool zyl_atomic_compare_exchange_int(volatile struct zyl_atomic_var* var, size_t* expected, size_t desired) {
  // The false argument asks for the strong form, which does not fail spuriously. On a mismatch the
  // current value is written to expected: with 5 in the slot, expecting 3 returns false and sets
  // expected to 5, ready for a retry loop.
  return __atomic_compare_exchange_n(IntSlot(var), expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

bool zyl_atomic_compare_exchange_ptr(volatile struct zyl_atomic_var* var, void** expected, void* desired) {
  return __atomic_compare_exchange_n(PtrSlot(var), expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

size_t zyl_atomic_fetch_add(volatile struct zyl_atomic_var* var, size_t n) {
  // Like the other fetch functions, this returns the value from before the change, and unsigned
  // arithmetic wraps.
  return __atomic_fetch_add(IntSlot(var), n, __ATOMIC_SEQ_CST);
}

size_t zyl_atomic_fetch_sub(volatile struct zyl_atomic_var* var, size_t n) {
  // Taking 1 from a slot holding 1 returns 1 and leaves 0, so the caller that sees 1 made the last
  // decrement.
  return __atomic_fetch_sub(IntSlot(var), n, __ATOMIC_SEQ_CST);
}

size_t zyl_atomic_fetch_or(volatile struct zyl_atomic_var* var, size_t n) {
  return __atomic_fetch_or(IntSlot(var), n, __ATOMIC_SEQ_CST);
}

size_t zyl_atomic_fetch_and(volatile struct zyl_atomic_var* var, size_t n) {
  return __atomic_fetch_and(IntSlot(var), n, __ATOMIC_SEQ_CST);
}

void zyl_atomic_thread_fence(void) { std::atomic_thread_fence(std::memory_order_seq_cst); }

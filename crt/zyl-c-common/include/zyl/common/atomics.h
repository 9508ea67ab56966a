// An atomic pointer-width integer; every operation is sequentially consistent.
#pragma once

#include "zyl/common/common.h"

// One pointer-sized slot serves both the int and the ptr functions. Go through these functions for
// shared access, since a plain read or write of value carries no ordering.
struct zyl_atomic_var {
  void* value;
};

void zyl_atomic_init_int(volatile struct zyl_atomic_var* var, size_t n);
void zyl_atomic_init_ptr(volatile struct zyl_atomic_var* var, void* p);
size_t zyl_atomic_load_int(volatile const struct zyl_atomic_var* var);
void* zyl_atomic_load_ptr(volatile const struct zyl_atomic_var* var);
void zyl_atomic_store_int(volatile struct zyl_atomic_var* var, size_t n);
void zyl_atomic_store_ptr(volatile struct zyl_atomic_var* var, void* p);
size_t zyl_atomic_exchange_int(volatile struct zyl_atomic_var* var, size_t n);
void* zyl_atomic_exchange_ptr(volatile struct zyl_atomic_var* var, void* p);
// As in C11, expected is both input and output: a failed exchange stores the value found there,
// ready for the next try of a loop.
bool zyl_atomic_compare_exchange_int(volatile struct zyl_atomic_var* var, size_t* expected, size_t desired);
bool zyl_atomic_compare_exchange_ptr(volatile struct zyl_atomic_var* var, void** expected, void* desired);
// Fetch operations return the value before the operation.
size_t zyl_atomic_fetch_add(volatile struct zyl_atomic_var* var, size_t n);
// A reference count going from 1 to 0 returns 1, so the test for the last release compares with 1,
// not 0.
size_t zyl_atomic_fetch_sub(volatile struct zyl_atomic_var* var, size_t n);
size_t zyl_atomic_fetch_or(volatile struct zyl_atomic_var* var, size_t n);
// n holds the bits to keep: 7 with n = 5 leaves 5 and returns 7.
size_t zyl_atomic_fetch_and(volatile struct zyl_atomic_var* var, size_t n);
void zyl_atomic_thread_fence(void);

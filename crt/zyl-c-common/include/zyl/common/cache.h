// Bounded key-value caches with FIFO or LRU eviction over the linked hash table.
#pragma once

#include "zyl/common/linked_hash_table.h"

struct zyl_cache;

// The cache kinds share this set of calls and differ in the functions they place here. The
// zyl_cache_base_default functions below have matching signatures and can fill the slots where a
// kind needs nothing special.
struct zyl_cache_vtable {
  void (*destroy)(struct zyl_cache* cache);
  int (*find)(struct zyl_cache* cache, const void* key, void** p_value);
  int (*put)(struct zyl_cache* cache, const void* key, void* p_value);
  int (*remove)(struct zyl_cache* cache, const void* key);
  void (*clear)(struct zyl_cache* cache);
  size_t (*get_element_count)(const struct zyl_cache* cache);
};

// The table's list runs from oldest to newest, so the entry to evict is at its front. With
// max_items 2, putting A, B and C drops A under FIFO; under LRU, finding A before C is put makes B
// the oldest, and B is dropped.
struct zyl_cache {
  struct zyl_allocator* allocator;
  const struct zyl_cache_vtable* vtable;
  struct zyl_linked_hash_table table;
  size_t max_items;
  void* impl;
};

// Eviction takes entries out of the table too, so a value pointer obtained earlier may no longer
// be valid after a later put.
struct zyl_cache* zyl_cache_new_fifo(struct zyl_allocator* allocator, zyl_hash_fn* hash_fn,
                                     zyl_hash_callback_eq_fn* equals_fn, zyl_hash_callback_destroy_fn* destroy_key_fn,
                                     zyl_hash_callback_destroy_fn* destroy_value_fn, size_t max_items);
struct zyl_cache* zyl_cache_new_lru(struct zyl_allocator* allocator, zyl_hash_fn* hash_fn,
                                    zyl_hash_callback_eq_fn* equals_fn, zyl_hash_callback_destroy_fn* destroy_key_fn,
                                    zyl_hash_callback_destroy_fn* destroy_value_fn, size_t max_items);

void zyl_cache_destroy(struct zyl_cache* cache);
int zyl_cache_find(struct zyl_cache* cache, const void* key, void** p_value);
int zyl_cache_put(struct zyl_cache* cache, const void* key, void* p_value);
int zyl_cache_remove(struct zyl_cache* cache, const void* key);
void zyl_cache_clear(struct zyl_cache* cache);
size_t zyl_cache_get_element_count(const struct zyl_cache* cache);

// Counts as a use: the oldest entry becomes the newest, so repeated calls walk through the entries
// in turn. Use it only on a cache made by zyl_cache_new_lru.
void* zyl_lru_cache_use_lru_element(struct zyl_cache* cache);
// Takes a const cache, as looking at the newest entry leaves the order unchanged.
void* zyl_lru_cache_get_mru_element(const struct zyl_cache* cache);

void zyl_cache_base_default_destroy(struct zyl_cache* cache);
int zyl_cache_base_default_find(struct zyl_cache* cache, const void* key, void** p_value);
int zyl_cache_base_default_remove(struct zyl_cache* cache, const void* key);
void zyl_cache_base_default_clear(struct zyl_cache* cache);
size_t zyl_cache_base_default_get_element_count(const struct zyl_cache* cache);

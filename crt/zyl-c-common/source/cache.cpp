// FIFO and LRU caches: eviction of the list's front after a put that grew the
// count past the maximum.
#include "zyl/common/cache.h"

#include <string.h>

#include "zyl/common/error.h"

namespace {

// Two bounded caches share a linked hash table whose iteration list doubles as the eviction order,
// with the next victim at the front. Public calls dispatch through cache->vtable, and both kinds
// use the same put, which inserts first and then evicts. They differ in lookup: the FIFO find
// leaves the order alone, while the LRU find moves the entry to the back. The LRU-only operations
// go through this second table, kept in cache->impl.
struct lru_cache_impl_vtable {
  void* (*use_lru_element)(struct zyl_cache* cache);
  void* (*get_mru_element)(const struct zyl_cache* cache);
};

// Inserts, then removes the front entry if the count is now too high. With max_items 2 and A, B
// stored, putting C makes the count 3 and A goes. The table therefore briefly holds one entry more
// than the limit, and a failure from the eviction is returned although the put itself succeeded.
int PutAndEvict(zyl_cache* cache, const void* key, void* p_value) {
  if (zyl_linked_hash_table_put(&cache->table, key, p_value) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (zyl_linked_hash_table_get_element_count(&cache->table) > cache->max_items) {
    const zyl_linked_list* list = zyl_linked_hash_table_get_iteration_list(&cache->table);
    // The list is not empty here, since the count exceeds an unsigned limit and is at least 1. The
    // list node is embedded in the table node, so the entry is recovered from its address.
    zyl_linked_hash_table_node* oldest =
        ZYL_CONTAINER_OF(zyl_linked_list_front(list), zyl_linked_hash_table_node, node);
    return zyl_linked_hash_table_remove(&cache->table, oldest->key);
  }
  return ZYL_OP_SUCCESS;
}

// A hit also reorders: the entry moves to the back and becomes the last in line for eviction.
// Lookups therefore change the cache and need the same locking as a put.
int LruFind(zyl_cache* cache, const void* key, void** p_value) {
  return zyl_linked_hash_table_find_and_move_to_back(&cache->table, key, p_value);
}

// Returns the front value and marks it as used. Repeated calls rotate through the entries: with A,
// B, C stored, they return A, then B, then C, then A again.
void* LruUseLruElement(zyl_cache* cache) {
  const zyl_linked_list* list = zyl_linked_hash_table_get_iteration_list(&cache->table);
  if (zyl_linked_list_empty(list)) {
    return nullptr;
  }
  zyl_linked_hash_table_node* node = ZYL_CONTAINER_OF(zyl_linked_list_front(list), zyl_linked_hash_table_node, node);
  zyl_linked_hash_table_move_node_to_end_of_list(&cache->table, node);
  return node->value;
}

// Peeks at the back entry without reordering. Null means an empty cache, but a stored null value
// looks the same.
void* LruGetMruElement(const zyl_cache* cache) {
  const zyl_linked_list* list = zyl_linked_hash_table_get_iteration_list(&cache->table);
  if (zyl_linked_list_empty(list)) {
    return nullptr;
  }
  return ZYL_CONTAINER_OF(zyl_linked_list_back(list), zyl_linked_hash_table_node, node)->value;
}

// The entries are positional, so they must follow the member order of zyl_cache_vtable.
const zyl_cache_vtable s_fifo_vtable = {zyl_cache_base_default_destroy, zyl_cache_base_default_find, PutAndEvict,
                                        zyl_cache_base_default_remove,  zyl_cache_base_default_clear,
                                        zyl_cache_base_default_get_element_count};

// Only the find entry differs from the FIFO table; that single change turns insertion order into
// order of use.
const zyl_cache_vtable s_lru_vtable = {zyl_cache_base_default_destroy, LruFind, PutAndEvict,
                                       zyl_cache_base_default_remove,  zyl_cache_base_default_clear,
                                       zyl_cache_base_default_get_element_count};

}  // namespace

struct zyl_cache* zyl_cache_new_fifo(struct zyl_allocator* allocator, zyl_hash_fn* hash_fn,
                                     zyl_hash_callback_eq_fn* equals_fn, zyl_hash_callback_destroy_fn* destroy_key_fn,
                                     zyl_hash_callback_destroy_fn* destroy_value_fn, size_t max_items) {
  zyl_cache* cache = static_cast<zyl_cache*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_cache)));
  if (cache == nullptr) {
    return nullptr;
  }
  cache->allocator = allocator;
  cache->max_items = max_items;
  cache->vtable = &s_fifo_vtable;
  // The table is embedded in the cache object, so if its set-up fails only the cache block is
  // given back.
  if (zyl_linked_hash_table_init(&cache->table, allocator, hash_fn, equals_fn, destroy_key_fn, destroy_value_fn,
                                 max_items) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, cache);
    return nullptr;
  }
  return cache;
}

struct zyl_cache* zyl_cache_new_lru(struct zyl_allocator* allocator, zyl_hash_fn* hash_fn,
                                    zyl_hash_callback_eq_fn* equals_fn, zyl_hash_callback_destroy_fn* destroy_key_fn,
                                    zyl_hash_callback_destroy_fn* destroy_value_fn, size_t max_items) {
  zyl_cache* cache = nullptr;
  lru_cache_impl_vtable* impl = nullptr;
  // Both objects are requested in one call, and only cache is released, on the failure path below
  // and in zyl_cache_base_default_destroy. impl must never be released by itself.
  if (zyl_mem_acquire_many(allocator, 2, &cache, sizeof(zyl_cache), &impl, sizeof(lru_cache_impl_vtable)) == nullptr) {
    return nullptr;
  }
  // Gives the members not assigned below a zero value, as the calloc does for the FIFO cache. It
  // must run before the assignments.
  memset(cache, 0, sizeof(*cache));
  impl->use_lru_element = LruUseLruElement;
  impl->get_mru_element = LruGetMruElement;
  cache->allocator = allocator;
  cache->max_items = max_items;
  cache->vtable = &s_lru_vtable;
  cache->impl = impl;
  if (zyl_linked_hash_table_init(&cache->table, allocator, hash_fn, equals_fn, destroy_key_fn, destroy_value_fn,
                                 max_items) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, cache);
    return nullptr;
  }
  return cache;
}

void zyl_cache_destroy(struct zyl_cache* cache) { cache->vtable->destroy(cache); }
int zyl_cache_find(struct zyl_cache* cache, const void* key, void** p_value) {
  return cache->vtable->find(cache, key, p_value);
}
int zyl_cache_put(struct zyl_cache* cache, const void* key, void* p_value) {
  return cache->vtable->put(cache, key, p_value);
}
int zyl_cache_remove(struct zyl_cache* cache, const void* key) { return cache->vtable->remove(cache, key); }
void zyl_cache_clear(struct zyl_cache* cache) { cache->vtable->clear(cache); }
size_t zyl_cache_get_element_count(const struct zyl_cache* cache) { return cache->vtable->get_element_count(cache); }

// The cache must come from zyl_cache_new_lru, the constructor that sets impl.
void* zyl_lru_cache_use_lru_element(struct zyl_cache* cache) {
  return static_cast<lru_cache_impl_vtable*>(cache->impl)->use_lru_element(cache);
}

void* zyl_lru_cache_get_mru_element(const struct zyl_cache* cache) {
  return static_cast<lru_cache_impl_vtable*>(cache->impl)->get_mru_element(cache);
}

// The table lives inside the cache, so it is cleaned up before the memory holding it is released.
void zyl_cache_base_default_destroy(struct zyl_cache* cache) {
  zyl_linked_hash_table_clean_up(&cache->table);
  zyl_mem_release(cache->allocator, cache);
}

int zyl_cache_base_default_find(struct zyl_cache* cache, const void* key, void** p_value) {
  return zyl_linked_hash_table_find(&cache->table, key, p_value);
}

int zyl_cache_base_default_remove(struct zyl_cache* cache, const void* key) {
  return zyl_linked_hash_table_remove(&cache->table, key);
}

void zyl_cache_base_default_clear(struct zyl_cache* cache) { zyl_linked_hash_table_clear(&cache->table); }

size_t zyl_cache_base_default_get_element_count(const struct zyl_cache* cache) {
  return zyl_linked_hash_table_get_element_count(&cache->table);
}

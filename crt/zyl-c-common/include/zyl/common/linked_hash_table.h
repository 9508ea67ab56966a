// A hash table whose entries also sit on a list in insertion or use order
// (oldest first): the base of the FIFO and LRU caches.
#pragma once

#include "zyl/common/hash_table.h"
#include "zyl/common/linked_list.h"

// The inner table maps each key to a node record, not to the user's value. Its value clean-up
// therefore deals with nodes, and the user's own destroy function is kept separately here.
struct zyl_linked_hash_table {
  struct zyl_allocator* allocator;
  struct zyl_linked_list list;
  struct zyl_hash_table table;
  zyl_hash_callback_destroy_fn* user_on_value_destroy;
};

// The list links only the embedded node; ZYL_CONTAINER_OF leads from it back to this record. The
// table pointer lets a destroy callback, which receives nothing but a void pointer, reach the
// list's owner and its allocator.
struct zyl_linked_hash_table_node {
  struct zyl_linked_list_node node;
  struct zyl_linked_hash_table* table;
  const void* key;
  void* value;
};

int zyl_linked_hash_table_init(struct zyl_linked_hash_table* table, struct zyl_allocator* allocator,
                               zyl_hash_fn* hash_fn, zyl_hash_callback_eq_fn* equals_fn,
                               zyl_hash_callback_destroy_fn* destroy_key_fn,
                               zyl_hash_callback_destroy_fn* destroy_value_fn, size_t initial_item_count);
void zyl_linked_hash_table_clean_up(struct zyl_linked_hash_table* table);
int zyl_linked_hash_table_find(struct zyl_linked_hash_table* table, const void* key, void** p_value);
// Makes the entry the newest, which is what LRU order needs; zyl_linked_hash_table_find leaves the
// order alone, as FIFO requires.
int zyl_linked_hash_table_find_and_move_to_back(struct zyl_linked_hash_table* table, const void* key, void** p_value);
int zyl_linked_hash_table_put(struct zyl_linked_hash_table* table, const void* key, void* p_value);
int zyl_linked_hash_table_remove(struct zyl_linked_hash_table* table, const void* key);
void zyl_linked_hash_table_clear(struct zyl_linked_hash_table* table);
size_t zyl_linked_hash_table_get_element_count(const struct zyl_linked_hash_table* table);
void zyl_linked_hash_table_move_node_to_end_of_list(struct zyl_linked_hash_table* table,
                                                    struct zyl_linked_hash_table_node* node);
// Walks from oldest to newest. When removing entries on the way, fetch the next node first, since
// removal releases the current one.
const struct zyl_linked_list* zyl_linked_hash_table_get_iteration_list(const struct zyl_linked_hash_table* table);

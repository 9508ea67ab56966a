// The linked hash table: hash-table lookup, list order (oldest first).
#include "zyl/common/linked_hash_table.h"

#include <string.h>

#include "zyl/common/error.h"

namespace {

// The hash table's value destroyer: the caller's value destroy, then the node.
void DestroyNode(void* value) {
  zyl_linked_hash_table_node* node = static_cast<zyl_linked_hash_table_node*>(value);
  // The destroyer is handed nothing but the stored value, so the node's back pointer is its way to
  // the user callback and the allocator.
  zyl_linked_hash_table* table = node->table;
  if (table->user_on_value_destroy != nullptr) {
    table->user_on_value_destroy(node->value);
  }
  // The node must leave the list before its memory goes back, or its neighbours would keep links
  // into released memory.
  zyl_linked_list_remove(&node->node);
  zyl_mem_release(table->allocator, node);
}

}  // namespace

// The inner table stores nodes, not the caller's values, so DestroyNode is registered there and
// destroy_value_fn, which may be null, is kept aside for it. Nodes and list sentinels point into
// this struct, so it must stay at one address once set up.
int zyl_linked_hash_table_init(struct zyl_linked_hash_table* table, struct zyl_allocator* allocator,
                               zyl_hash_fn* hash_fn, zyl_hash_callback_eq_fn* equals_fn,
                               zyl_hash_callback_destroy_fn* destroy_key_fn,
                               zyl_hash_callback_destroy_fn* destroy_value_fn, size_t initial_item_count) {
  ZYL_PRECONDITION(table != nullptr && allocator != nullptr);
  memset(table, 0, sizeof(*table));
  if (zyl_hash_table_init(&table->table, allocator, initial_item_count, hash_fn, equals_fn, destroy_key_fn,
                          DestroyNode) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  table->allocator = allocator;
  table->user_on_value_destroy = destroy_value_fn;
  zyl_linked_list_init(&table->list);
  return ZYL_OP_SUCCESS;
}

void zyl_linked_hash_table_clean_up(struct zyl_linked_hash_table* table) {
  if (table->table.p_impl != nullptr) {
    // The inner table goes first, because its value destroyer still reads the callback and
    // allocator that the memset wipes.
    zyl_hash_table_clean_up(&table->table);
  }
  memset(table, 0, sizeof(*table));
}

// A missing key is no error: the call succeeds with *p_value null, which looks the same as a key
// stored with a null value.
int zyl_linked_hash_table_find(struct zyl_linked_hash_table* table, const void* key, void** p_value) {
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(&table->table, key, &element);
  *p_value = element != nullptr ? static_cast<zyl_linked_hash_table_node*>(element->value)->value : nullptr;
  return ZYL_OP_SUCCESS;
}

int zyl_linked_hash_table_find_and_move_to_back(struct zyl_linked_hash_table* table, const void* key, void** p_value) {
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(&table->table, key, &element);
  if (element == nullptr) {
    *p_value = nullptr;
    return ZYL_OP_SUCCESS;
  }
  zyl_linked_hash_table_node* node = static_cast<zyl_linked_hash_table_node*>(element->value);
  // A hit makes the node the newest: with A, B, C in the list, finding A leaves B, C, A.
  zyl_linked_hash_table_move_node_to_end_of_list(table, node);
  *p_value = node->value;
  return ZYL_OP_SUCCESS;
}

int zyl_linked_hash_table_put(struct zyl_linked_hash_table* table, const void* key, void* p_value) {
  // Allocating before the hash table is touched means that running out of memory leaves an
  // existing entry as it was.
  zyl_linked_hash_table_node* node =
      static_cast<zyl_linked_hash_table_node*>(zyl_mem_calloc(table->allocator, 1, sizeof(zyl_linked_hash_table_node)));
  if (node == nullptr) {
    return ZYL_OP_ERR;
  }
  zyl_hash_element* element = nullptr;
  int was_created = 0;
  if (zyl_hash_table_create(&table->table, key, &element, &was_created) != ZYL_OP_SUCCESS) {
    zyl_mem_release(table->allocator, node);
    return ZYL_OP_ERR;
  }
  if (!was_created) {
    // The stored key stays; the old node and its value go.
    DestroyNode(element->value);
  } else {
    element->key = key;
  }
  node->table = table;
  // Taken from the element, not the argument: on a replacement the element still holds the first
  // key, and the node must name the same one.
  node->key = element->key;
  node->value = p_value;
  element->value = node;
  // A replaced value counts as new, so putting A again into A, B gives B, A.
  zyl_linked_list_push_back(&table->list, &node->node);
  return ZYL_OP_SUCCESS;
}

int zyl_linked_hash_table_remove(struct zyl_linked_hash_table* table, const void* key) {
  return zyl_hash_table_remove(&table->table, key, nullptr, nullptr);
}

void zyl_linked_hash_table_clear(struct zyl_linked_hash_table* table) { zyl_hash_table_clear(&table->table); }

size_t zyl_linked_hash_table_get_element_count(const struct zyl_linked_hash_table* table) {
  return zyl_hash_table_get_entry_count(&table->table);
}

void zyl_linked_hash_table_move_node_to_end_of_list(struct zyl_linked_hash_table* table,
                                                    struct zyl_linked_hash_table_node* node) {
  zyl_linked_list_remove(&node->node);
  zyl_linked_list_push_back(&table->list, &node->node);
}

const struct zyl_linked_list* zyl_linked_hash_table_get_iteration_list(const struct zyl_linked_hash_table* table) {
  return &table->list;
}

// Binary-heap priority queue over an array list. Callers that need to remove
// an item later pass a node; the queue keeps the node's index current.
#pragma once

#include "zyl/common/array_list.h"

// Greater than 0 when a must come out after b.
typedef int(zyl_priority_queue_compare_fn)(const void* a, const void* b);

struct zyl_priority_queue_node {
  size_t current_index;  // SIZE_MAX while the item is not queued
};

struct zyl_priority_queue {
  zyl_priority_queue_compare_fn* pred;
  struct zyl_array_list container;
  // One node pointer per heap position; all zero until a push brings a node.
  struct zyl_array_list backpointers;
};

int zyl_priority_queue_init_dynamic(struct zyl_priority_queue* queue, struct zyl_allocator* alloc, size_t default_size,
                                    size_t item_size, zyl_priority_queue_compare_fn* pred);
void zyl_priority_queue_init_static(struct zyl_priority_queue* queue, void* heap, size_t item_count, size_t item_size,
                                    zyl_priority_queue_compare_fn* pred);
void zyl_priority_queue_clean_up(struct zyl_priority_queue* queue);
int zyl_priority_queue_push(struct zyl_priority_queue* queue, void* item);
int zyl_priority_queue_push_ref(struct zyl_priority_queue* queue, void* item, struct zyl_priority_queue_node* node);
int zyl_priority_queue_pop(struct zyl_priority_queue* queue, void* item);
int zyl_priority_queue_top(const struct zyl_priority_queue* queue, void** item);
int zyl_priority_queue_remove(struct zyl_priority_queue* queue, void* item, const struct zyl_priority_queue_node* node);
size_t zyl_priority_queue_size(const struct zyl_priority_queue* queue);
size_t zyl_priority_queue_capacity(const struct zyl_priority_queue* queue);

bool zyl_priority_queue_is_valid(const struct zyl_priority_queue* queue);
bool zyl_priority_queue_backpointers_valid(const struct zyl_priority_queue* queue);
bool zyl_priority_queue_backpointers_valid_deep(const struct zyl_priority_queue* queue);
bool zyl_priority_queue_backpointer_index_valid(const struct zyl_priority_queue* queue, size_t index);

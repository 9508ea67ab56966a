// An intrusive doubly linked list with head and tail sentinels: nodes live in
// the caller's records, which the list neither allocates nor frees.
#pragma once

#include "zyl/common/common.h"

struct zyl_linked_list_node {
  struct zyl_linked_list_node* next;
  struct zyl_linked_list_node* prev;
};

struct zyl_linked_list {
  struct zyl_linked_list_node head;
  struct zyl_linked_list_node tail;
};

// The record that holds a node, from the node's address.
#define ZYL_CONTAINER_OF(ptr, type, member) \
  (reinterpret_cast<type*>(reinterpret_cast<uint8_t*>(ptr) - offsetof(type, member)))

void zyl_linked_list_init(struct zyl_linked_list* list);
bool zyl_linked_list_empty(const struct zyl_linked_list* list);
bool zyl_linked_list_is_valid(const struct zyl_linked_list* list);
// First and past-the-end nodes for iteration with zyl_linked_list_next.
struct zyl_linked_list_node* zyl_linked_list_begin(const struct zyl_linked_list* list);
const struct zyl_linked_list_node* zyl_linked_list_end(const struct zyl_linked_list* list);
struct zyl_linked_list_node* zyl_linked_list_next(const struct zyl_linked_list_node* node);
struct zyl_linked_list_node* zyl_linked_list_front(const struct zyl_linked_list* list);
struct zyl_linked_list_node* zyl_linked_list_back(const struct zyl_linked_list* list);
void zyl_linked_list_insert_before(struct zyl_linked_list_node* before, struct zyl_linked_list_node* to_add);
void zyl_linked_list_push_back(struct zyl_linked_list* list, struct zyl_linked_list_node* node);
void zyl_linked_list_push_front(struct zyl_linked_list* list, struct zyl_linked_list_node* node);
// Unlinks a node from whatever list holds it.
void zyl_linked_list_remove(struct zyl_linked_list_node* node);
// Unlinks and returns the first node; the list must not be empty.
struct zyl_linked_list_node* zyl_linked_list_pop_front(struct zyl_linked_list* list);
struct zyl_linked_list_node* zyl_linked_list_pop_back(struct zyl_linked_list* list);
// Exchanges the nodes of two lists in constant time.
void zyl_linked_list_swap_contents(struct zyl_linked_list* a, struct zyl_linked_list* b);
// Moves every node of src to the end of dst; src is left empty.
void zyl_linked_list_move_all_back(struct zyl_linked_list* dst, struct zyl_linked_list* src);

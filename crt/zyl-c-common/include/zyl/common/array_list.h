// A growable (with an allocator) or fixed (over caller storage) array of
// equally sized items, copied in and out by value.
#pragma once

#include "zyl/common/allocator.h"

struct zyl_array_list {
  struct zyl_allocator* alloc;
  size_t current_size;
  size_t length;
  size_t item_size;
  void* data;
};

// As with qsort, a and b are the addresses of two items, not the items themselves, so a list of
// pointers is compared through pointers to pointers.
typedef int(zyl_array_list_comparator_fn)(const void* a, const void* b);

// The initial allocation is counted in items, not bytes: 4 items of 16 bytes ask for 64 bytes.
int zyl_array_list_init_dynamic(struct zyl_array_list* list, struct zyl_allocator* alloc, size_t initial_item_allocation,
                                size_t item_size);
// No allocator is taken, so the list works directly in raw_array, which the caller must keep alive
// as long as the list is used.
void zyl_array_list_init_static(struct zyl_array_list* list, void* raw_array, size_t item_count, size_t item_size);
void zyl_array_list_clean_up(struct zyl_array_list* list);
bool zyl_array_list_is_valid(const struct zyl_array_list* list);
int zyl_array_list_push_back(struct zyl_array_list* list, const void* val);
int zyl_array_list_set_at(struct zyl_array_list* list, const void* val, size_t index);
int zyl_array_list_get_at(const struct zyl_array_list* list, void* val, size_t index);
// Gives an address inside the list's storage instead of a copy. Growing, shrinking, erasing or
// sorting can change what lies there, so fetch it again after such a call.
int zyl_array_list_get_at_ptr(const struct zyl_array_list* list, void** val, size_t index);
int zyl_array_list_back(const struct zyl_array_list* list, void* val);
int zyl_array_list_pop_back(struct zyl_array_list* list);
// Removes the item at index; later items move up one place.
int zyl_array_list_erase(struct zyl_array_list* list, size_t index);
void zyl_array_list_clear(struct zyl_array_list* list);
size_t zyl_array_list_length(const struct zyl_array_list* list);
size_t zyl_array_list_capacity(const struct zyl_array_list* list);
void zyl_array_list_sort(struct zyl_array_list* list, zyl_array_list_comparator_fn* compare_fn);
void zyl_array_list_swap_contents(struct zyl_array_list* list_a, struct zyl_array_list* list_b);

// Takes an index, not a count: items 0 to index must fit, so index 3 with 8-byte items needs (3 +
// 1) * 8 = 32 bytes.
int zyl_array_list_calc_necessary_size(struct zyl_array_list* list, size_t index, size_t* necessary_size);
int zyl_array_list_ensure_capacity(struct zyl_array_list* list, size_t index);
int zyl_array_list_shrink_to_fit(struct zyl_array_list* list);
int zyl_array_list_copy(const struct zyl_array_list* from, struct zyl_array_list* to);
void zyl_array_list_swap(struct zyl_array_list* list, size_t a, size_t b);

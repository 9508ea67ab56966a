// Open-addressing hash table (Robin Hood probing, backward-shift deletion)
// over caller hash and equality functions; keys and values are not copied.
#pragma once

#include "zyl/common/allocator.h"

// A declaration is enough here, as strings reach the callbacks only as void pointers.
struct zyl_string;

// Separate bits that a foreach callback combines in its result: CONTINUE | DELETE, which is 3,
// removes the entry and goes on, while DELETE alone removes it and stops.
#define ZYL_COMMON_HASH_TABLE_ITER_CONTINUE (1 << 0)
#define ZYL_COMMON_HASH_TABLE_ITER_DELETE (1 << 1)
#define ZYL_COMMON_HASH_TABLE_ITER_ERROR (1 << 2)

// Only the pointers are stored. A key must not change in a way that alters its hash or equality
// while it is in the table, or lookups will search the wrong slots.
struct zyl_hash_element {
  const void* key;
  void* value;
};

enum zyl_hash_iter_status {
  ZYL_HASH_ITER_STATUS_DONE,
  ZYL_HASH_ITER_STATUS_DELETE_CALLED,
  ZYL_HASH_ITER_STATUS_READY_FOR_USE,
};

// Copying this struct copies only the pointer, leaving two handles to one table. Use
// zyl_hash_table_move or zyl_hash_table_swap to hand a table over.
struct zyl_hash_table {
  struct hash_table_state* p_impl;
};

struct zyl_hash_iter {
  const struct zyl_hash_table* map;
  struct zyl_hash_element element;
  size_t slot;
  size_t limit;
  enum zyl_hash_iter_status status;
};

// Keys that compare equal must give the same hash, or a lookup can miss an entry that is present.
typedef uint64_t(zyl_hash_fn)(const void* key);
typedef bool(zyl_hash_callback_eq_fn)(const void* a, const void* b);
typedef void(zyl_hash_callback_destroy_fn)(void* key_or_value);

int zyl_hash_table_init(struct zyl_hash_table* map, struct zyl_allocator* alloc, size_t size, zyl_hash_fn* hash_fn,
                        zyl_hash_callback_eq_fn* equals_fn, zyl_hash_callback_destroy_fn* destroy_key_fn,
                        zyl_hash_callback_destroy_fn* destroy_value_fn);
void zyl_hash_table_clean_up(struct zyl_hash_table* map);
void zyl_hash_table_swap(struct zyl_hash_table* a, struct zyl_hash_table* b);
void zyl_hash_table_move(struct zyl_hash_table* to, struct zyl_hash_table* from);
size_t zyl_hash_table_get_entry_count(const struct zyl_hash_table* map);

struct zyl_hash_iter zyl_hash_iter_begin(const struct zyl_hash_table* map);
bool zyl_hash_iter_done(const struct zyl_hash_iter* iter);
void zyl_hash_iter_next(struct zyl_hash_iter* iter);
// Backward-shift deletion can pull a later entry into the freed slot, which the iterator has to
// allow for, so delete through it rather than through the table while walking. Call
// zyl_hash_iter_next before reading the element again. With destroy_contents false, the key and
// value remain the caller's to release.
void zyl_hash_iter_delete(struct zyl_hash_iter* iter, bool destroy_contents);

// The element lies inside the table. Inserting and deleting move entries between slots, so don't
// keep the pointer across a change to the table.
int zyl_hash_table_find(const struct zyl_hash_table* map, const void* key, struct zyl_hash_element** p_elem);
// Finds the entry or adds it. was_created tells the caller that the entry is new and its value
// still has to be filled in through p_elem.
int zyl_hash_table_create(struct zyl_hash_table* map, const void* key, struct zyl_hash_element** p_elem,
                          int* was_created);
int zyl_hash_table_put(struct zyl_hash_table* map, const void* key, void* value, int* was_created);
int zyl_hash_table_remove(struct zyl_hash_table* map, const void* key, struct zyl_hash_element* p_value,
                          int* was_present);
int zyl_hash_table_remove_element(struct zyl_hash_table* map, struct zyl_hash_element* p_value);
int zyl_hash_table_foreach(struct zyl_hash_table* map, int (*callback)(void* context, struct zyl_hash_element* p_element),
                           void* context);
// Keys are matched by the tables' own equality function; value_eq is needed because the table
// knows nothing about its values.
bool zyl_hash_table_eq(const struct zyl_hash_table* a, const struct zyl_hash_table* b,
                       zyl_hash_callback_eq_fn* value_eq);
void zyl_hash_table_clear(struct zyl_hash_table* map);

bool zyl_hash_table_is_valid(const struct zyl_hash_table* map);
bool zyl_hash_iter_is_valid(const struct zyl_hash_iter* iter);

// Hash functions and ready-made callbacks.
void zyl_hash_lookup3_hashlittle2(const void* key, size_t length, uint32_t* pc, uint32_t* pb);
uint64_t zyl_hash_c_string(const void* item);
uint64_t zyl_hash_string(const void* item);
// Hashes the bytes the cursor refers to, so equal text at different addresses gives the same hash.
// zyl_hash_ptr hashes the address itself and belongs with zyl_ptr_eq.
uint64_t zyl_hash_byte_cursor_ptr(const void* item);
uint64_t zyl_hash_ptr(const void* item);
uint64_t zyl_hash_combine(uint64_t item1, uint64_t item2);
bool zyl_hash_callback_c_str_eq(const void* a, const void* b);
bool zyl_hash_callback_string_eq(const void* a, const void* b);
void zyl_hash_callback_string_destroy(void* a);
bool zyl_ptr_eq(const void* a, const void* b);

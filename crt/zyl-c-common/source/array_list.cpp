// The array list: a dynamic list grows by doubling, a static one never grows.
// Its byte counts follow the runtime's 32-bit block rule (common_private.h).
#include "zyl/common/array_list.h"

#include <stdlib.h>
#include <string.h>

#include "common_private.h"
#include "zyl/common/error.h"

namespace {

// Keeps equally sized items in one contiguous block, addressed by byte offset: with 8-byte items,
// index 3 starts at byte 24. An allocator pointer in the list marks it as dynamic, while a null
// one marks a static list over the caller's array. Writes go through set_at, which has the
// capacity check grow the block before it copies the item and moves the length. Reads and removals
// work below the length and leave the block size alone. A list must be initialised before other
// calls, and clean_up returns it to all zeros.
uint8_t* ItemAt(const zyl_array_list* list, size_t index) {
  return static_cast<uint8_t*>(list->data) + index * list->item_size;
}

}  // namespace

int zyl_array_list_init_dynamic(struct zyl_array_list* list, struct zyl_allocator* alloc, size_t initial_item_allocation,
                                size_t item_size) {
  // The fatal texts keep the form the C library's NULL gives them.
  if (alloc == nullptr) {
    zyl_fatal_assert("alloc != ((void *)0)", __FILE__, __LINE__);
  }
  // Zeroing first means that both failure paths below leave a record with no allocator and no
  // data, on which clean_up releases nothing.
  memset(list, 0, sizeof(*list));
  size_t bytes = 0;
  if (zyl_mul_overflows_32(initial_item_allocation, item_size, &bytes)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  // A zero initial allocation is valid: the data pointer stays null and the first write acquires
  // the block.
  if (bytes > 0) {
    list->data = zyl_mem_acquire(alloc, bytes);
    if (list->data == nullptr) {
      return ZYL_OP_ERR;
    }
    list->current_size = bytes;
  }
  list->alloc = alloc;
  list->item_size = item_size;
  return ZYL_OP_SUCCESS;
}

void zyl_array_list_init_static(struct zyl_array_list* list, void* raw_array, size_t item_count, size_t item_size) {
  if (list == nullptr) {
    zyl_fatal_assert("list != ((void *)0)", __FILE__, __LINE__);
  }
  // The null allocator is what the other functions test to refuse growing or shrinking, and it
  // keeps clean_up from releasing the caller's array.
  list->alloc = nullptr;
  list->current_size = item_count * item_size;
  list->length = 0;
  list->item_size = item_size;
  list->data = raw_array;
}

void zyl_array_list_clean_up(struct zyl_array_list* list) {
  if (list->alloc != nullptr && list->data != nullptr) {
    zyl_mem_release(list->alloc, list->data);
  }
  memset(list, 0, sizeof(*list));
}

bool zyl_array_list_is_valid(const struct zyl_array_list* list) {
  if (list == nullptr) {
    return false;
  }
  size_t needed = 0;
  // This product is checked at full size_t width, unlike the sizing functions, which use the
  // 32-bit check.
  if (__builtin_mul_overflow(list->length, list->item_size, &needed)) {
    return false;
  }
  // Spare room is allowed, and a null data pointer is accepted only while the size is zero.
  return needed <= list->current_size && (list->current_size == 0 || list->data != nullptr);
}

int zyl_array_list_calc_necessary_size(struct zyl_array_list* list, size_t index, size_t* necessary_size) {
  size_t count = 0;
  // The item at an index needs index + 1 items of room, so index 4 with 8-byte items needs 40
  // bytes. The addition is checked too, because the largest index would wrap to zero.
  if (__builtin_add_overflow(index, static_cast<size_t>(1), &count) ||
      zyl_mul_overflows_32(count, list->item_size, necessary_size)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  return ZYL_OP_SUCCESS;
}

int zyl_array_list_ensure_capacity(struct zyl_array_list* list, size_t index) {
  size_t necessary = 0;
  if (zyl_array_list_calc_necessary_size(list, index, &necessary) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (list->current_size >= necessary) {
    return ZYL_OP_SUCCESS;
  }
  if (list->alloc == nullptr) {
    return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
  }
  size_t doubled = 0;
  if (zyl_mul_overflows_32(list->current_size, 2, &doubled)) {
    return zyl_raise_error(ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE);
  }
  // Doubling keeps repeated appends cheap, and a far index gets exactly what it needs. From 32
  // bytes with 8-byte items, index 4 needs 40 and gets 64, while index 20 needs 168 and gets 168.
  const size_t new_size = necessary > doubled ? necessary : doubled;
  void* grown = zyl_mem_acquire(list->alloc, new_size);
  if (grown == nullptr) {
    return ZYL_OP_ERR;
  }
  // The old block is released only after its bytes are copied, and a failed acquire above leaves
  // the list untouched. Pointers into the old block are dead after this, including those from
  // get_at_ptr.
  if (list->data != nullptr) {
    memcpy(grown, list->data, list->current_size);
    zyl_mem_release(list->alloc, list->data);
  }
  list->data = grown;
  list->current_size = new_size;
  return ZYL_OP_SUCCESS;
}

int zyl_array_list_shrink_to_fit(struct zyl_array_list* list) {
  if (list->alloc == nullptr) {
    return zyl_raise_error(ZYL_ERROR_LIST_STATIC_MODE_CANT_SHRINK);
  }
  size_t needed = 0;
  if (zyl_mul_overflows_32(list->length, list->item_size, &needed)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  // This also covers a list with no block, whose size is zero, so the release below has a real
  // block to work on.
  if (needed >= list->current_size) {
    return ZYL_OP_SUCCESS;
  }
  // An empty list keeps no block: data becomes null and the size zero, the same state as a dynamic
  // list started without an allocation.
  void* fitted = nullptr;
  if (needed > 0) {
    fitted = zyl_mem_acquire(list->alloc, needed);
    if (fitted == nullptr) {
      return ZYL_OP_ERR;
    }
    memcpy(fitted, list->data, needed);
  }
  zyl_mem_release(list->alloc, list->data);
  list->data = fitted;
  list->current_size = needed;
  return ZYL_OP_SUCCESS;
}

int zyl_array_list_copy(const struct zyl_array_list* from, struct zyl_array_list* to) {
  ZYL_FATAL_ASSERT(from->item_size == to->item_size);
  // A source that never had storage stops the program here, even when its length is zero.
  ZYL_FATAL_ASSERT(from->data);
  size_t needed = 0;
  if (zyl_mul_overflows_32(from->length, from->item_size, &needed)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  // A large enough destination keeps its block and size, which also lets a static list be a
  // destination.
  if (to->current_size >= needed) {
    if (needed > 0) {
      memcpy(to->data, from->data, needed);
    }
    to->length = from->length;
    return ZYL_OP_SUCCESS;
  }
  if (to->alloc == nullptr) {
    return zyl_raise_error(ZYL_ERROR_DEST_COPY_TOO_SMALL);
  }
  // The new block is acquired before the old one is released, so a failure leaves the destination
  // as it was. It fits the copied items exactly, with no doubling.
  void* copy = zyl_mem_acquire(to->alloc, needed);
  if (copy == nullptr) {
    return ZYL_OP_ERR;
  }
  memcpy(copy, from->data, needed);
  if (to->data != nullptr) {
    zyl_mem_release(to->alloc, to->data);
  }
  to->data = copy;
  to->current_size = needed;
  to->length = from->length;
  return ZYL_OP_SUCCESS;
}

void zyl_array_list_swap(struct zyl_array_list* list, size_t a, size_t b) {
  ZYL_FATAL_ASSERT(a < list->length);
  ZYL_FATAL_ASSERT(b < list->length);
  if (a == b) {
    return;
  }
  uint8_t* pa = ItemAt(list, a);
  uint8_t* pb = ItemAt(list, b);
  // Swapping byte by byte works for any item size without a temporary item buffer.
  for (size_t i = 0; i < list->item_size; ++i) {
    const uint8_t t = pa[i];
    pa[i] = pb[i];
    pb[i] = t;
  }
}

int zyl_array_list_push_back(struct zyl_array_list* list, const void* val) {
  if (list->alloc == nullptr) {
    // A full static list is at its maximum size, not indexed wrongly.
    size_t necessary = 0;
    // Checked here so that a full static list reports its maximum size; the capacity check in
    // set_at would raise an invalid index instead.
    if (zyl_array_list_calc_necessary_size(list, list->length, &necessary) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
    if (necessary > list->current_size) {
      return zyl_raise_error(ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE);
    }
  }
  return zyl_array_list_set_at(list, val, list->length);
}

int zyl_array_list_set_at(struct zyl_array_list* list, const void* val, size_t index) {
  // Growing may release the old block before the copy below, so val must not point into this list
  // when it can grow.
  if (zyl_array_list_ensure_capacity(list, index) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  ZYL_FATAL_ASSERT(list->data);
  memcpy(ItemAt(list, index), val, list->item_size);
  // Writing past the end stretches the length over the gap: with length 2, setting index 5 gives
  // length 6, and items 2 to 4 are not written here.
  if (index >= list->length) {
    list->length = index + 1;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_array_list_get_at(const struct zyl_array_list* list, void* val, size_t index) {
  ZYL_FATAL_ASSERT(!list->length || list->data);
  if (index >= list->length) {
    return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
  }
  memcpy(val, ItemAt(list, index), list->item_size);
  return ZYL_OP_SUCCESS;
}

int zyl_array_list_get_at_ptr(const struct zyl_array_list* list, void** val, size_t index) {
  ZYL_FATAL_ASSERT(!list->length || list->data);
  if (index >= list->length) {
    return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
  }
  *val = ItemAt(list, index);
  return ZYL_OP_SUCCESS;
}

int zyl_array_list_back(const struct zyl_array_list* list, void* val) {
  ZYL_FATAL_ASSERT(!list->length || list->data);
  if (list->length == 0) {
    return zyl_raise_error(ZYL_ERROR_LIST_EMPTY);
  }
  memcpy(val, ItemAt(list, list->length - 1), list->item_size);
  return ZYL_OP_SUCCESS;
}

int zyl_array_list_pop_back(struct zyl_array_list* list) {
  ZYL_FATAL_ASSERT(!list->length || list->data);
  if (list->length == 0) {
    return zyl_raise_error(ZYL_ERROR_LIST_EMPTY);
  }
  // The vacated slot is zeroed, so a removed item's bytes do not stay in the block.
  memset(ItemAt(list, list->length - 1), 0, list->item_size);
  --list->length;
  return ZYL_OP_SUCCESS;
}

int zyl_array_list_erase(struct zyl_array_list* list, size_t index) {
  ZYL_FATAL_ASSERT(!list->length || list->data);
  if (list->length == 0) {
    return zyl_raise_error(ZYL_ERROR_LIST_EMPTY);
  }
  if (index >= list->length) {
    return zyl_raise_error(ZYL_ERROR_INVALID_INDEX);
  }
  // With 5 items, erasing index 1 gives 3 items after it. They move down one slot, and pop_back
  // then zeroes the duplicate left in the last slot and lowers the length to 4. The ranges
  // overlap, hence memmove.
  const size_t after = list->length - index - 1;
  if (after > 0) {
    memmove(ItemAt(list, index), ItemAt(list, index + 1), after * list->item_size);
  }
  return zyl_array_list_pop_back(list);
}

// The block, its size and the old item bytes stay, so later pushes reuse the room.
void zyl_array_list_clear(struct zyl_array_list* list) { list->length = 0; }

size_t zyl_array_list_length(const struct zyl_array_list* list) {
  ZYL_FATAL_ASSERT(!list->length || list->data);
  return list->length;
}

size_t zyl_array_list_capacity(const struct zyl_array_list* list) {
  return list->item_size == 0 ? 0 : list->current_size / list->item_size;
}

void zyl_array_list_sort(struct zyl_array_list* list, zyl_array_list_comparator_fn* compare_fn) {
  if (list->data != nullptr && list->length > 1) {
    // The comparator receives pointers to the items, and qsort does not promise to keep equal
    // items in order.
    qsort(list->data, list->length, list->item_size, compare_fn);
  }
}

void zyl_array_list_swap_contents(struct zyl_array_list* list_a, struct zyl_array_list* list_b) {
  ZYL_FATAL_ASSERT(list_a->alloc);
  // Blocks change hands along with the records, so both lists must release through the same
  // allocator; static lists are refused by the check above.
  ZYL_FATAL_ASSERT(list_a->alloc == list_b->alloc);
  ZYL_FATAL_ASSERT(list_a->item_size == list_b->item_size);
  ZYL_FATAL_ASSERT(list_a != list_b);
  const zyl_array_list tmp = *list_a;
  *list_a = *list_b;
  *list_b = tmp;
}

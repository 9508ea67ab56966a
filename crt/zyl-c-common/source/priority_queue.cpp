// Binary heap with optional backpointers so that an item can be removed in
// O(log n) through the node its owner keeps.
#include "zyl/common/priority_queue.h"

#include <string.h>

#include "zyl/common/error.h"

namespace {

// Keeps items in an array-backed binary heap with the one that should leave first at index 0.
// pred(a, b) > 0 means that a belongs below b, so an ascending comparator gives the smallest item
// first. Pushes add at the end and sift up; pops and removals swap the item with the last one,
// shrink the array and sift the item that took its place. A second array, created when an item is
// first pushed with a node, runs parallel to the heap, and Swap updates both so that a node's
// index follows its item.
size_t Parent(size_t i) { return i == 0 ? 0 : (i - 1) / 2; }

// All zero marks a queue that keeps no nodes, which is why init, clean-up and a failed creation
// zero the whole struct.
bool BackpointersAllZero(const zyl_priority_queue* queue) {
  const zyl_array_list& bp = queue->backpointers;
  return bp.alloc == nullptr && bp.current_size == 0 && bp.length == 0 && bp.item_size == 0 && bp.data == nullptr;
}

// Callers pass indices that should lie within the heap, so a failed lookup means a broken heap and
// stops the process.
void* ItemPtr(const zyl_priority_queue* queue, size_t index) {
  void* item = nullptr;
  if (zyl_array_list_get_at_ptr(&queue->container, &item, index) != ZYL_OP_SUCCESS) {
    zyl_fatal_assert("heap element lookup", __FILE__, __LINE__);
  }
  return item;
}

// Null when the item at this index was pushed without a node.
zyl_priority_queue_node* NodeAt(const zyl_priority_queue* queue, size_t index) {
  zyl_priority_queue_node* node = nullptr;
  zyl_array_list_get_at(&queue->backpointers, &node, index);
  return node;
}

// Both arrays move together and the nodes then get their new indices. Moving an item any other way
// would leave its owner's node pointing at a different item.
void Swap(zyl_priority_queue* queue, size_t a, size_t b) {
  zyl_array_list_swap(&queue->container, a, b);
  if (!BackpointersAllZero(queue)) {
    zyl_array_list_swap(&queue->backpointers, a, b);
    if (zyl_priority_queue_node* na = NodeAt(queue, a)) {
      na->current_index = a;
    }
    if (zyl_priority_queue_node* nb = NodeAt(queue, b)) {
      nb->current_index = b;
    }
  }
}

// Returns true when the item moved.
bool SiftUp(zyl_priority_queue* queue, size_t i) {
  bool moved = false;
  while (i > 0) {
    const size_t parent = Parent(i);
    // Strictly greater, so equal items stay put and the climb ends. From index 6 it goes to parent
    // 2, then to 0.
    if (queue->pred(ItemPtr(queue, parent), ItemPtr(queue, i)) > 0) {
      Swap(queue, parent, i);
      i = parent;
      moved = true;
    } else {
      break;
    }
  }
  return moved;
}

// Picks the child in two tests: left against the root, then right against the winner. With [9, 4,
// 3] and an ascending comparator the candidate goes from 0 to 1 to 2, and 3 comes to the top. The
// right < len test covers a parent with one child.
void SiftDown(zyl_priority_queue* queue, size_t root) {
  const size_t len = queue->container.length;
  while (2 * root + 1 < len) {
    const size_t left = 2 * root + 1;
    const size_t right = left + 1;
    size_t candidate = root;
    if (queue->pred(ItemPtr(queue, root), ItemPtr(queue, left)) > 0) {
      candidate = left;
    }
    if (right < len && queue->pred(ItemPtr(queue, candidate), ItemPtr(queue, right)) > 0) {
      candidate = right;
    }
    if (candidate == root) {
      break;
    }
    Swap(queue, root, candidate);
    root = candidate;
  }
}

int RemoveNode(zyl_priority_queue* queue, void* item, size_t index) {
  if (zyl_array_list_get_at(&queue->container, item, index) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  const size_t last = queue->container.length - 1;
  if (index != last) {
    Swap(queue, index, last);
  }
  zyl_array_list_pop_back(&queue->container);
  if (!BackpointersAllZero(queue)) {
    // The swap has put the removed item's node at last, so it is read before the pop below.
    // SIZE_MAX fails the bounds check in zyl_priority_queue_remove, so using the node again raises
    // an error.
    if (zyl_priority_queue_node* removed = NodeAt(queue, last)) {
      removed->current_index = SIZE_MAX;
    }
    zyl_array_list_pop_back(&queue->backpointers);
  }
  if (index != last) {
    // The item moved in from the end may belong higher or lower. Removing 11 from [1, 10, 2, 11,
    // 12, 3, 4] puts 4 below 10, so it must rise. Sifting down is needed only if it did not.
    if (index == 0 || !SiftUp(queue, index)) {
      SiftDown(queue, index);
    }
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

int zyl_priority_queue_init_dynamic(struct zyl_priority_queue* queue, struct zyl_allocator* alloc, size_t default_size,
                                    size_t item_size, zyl_priority_queue_compare_fn* pred) {
  ZYL_FATAL_ASSERT(queue != nullptr);
  ZYL_FATAL_ASSERT(alloc != nullptr);
  ZYL_FATAL_ASSERT(item_size > 0);
  queue->pred = pred;
  memset(&queue->backpointers, 0, sizeof(queue->backpointers));
  size_t bytes = 0;
  if (__builtin_mul_overflow(default_size, item_size, &bytes) || bytes > UINT32_MAX) {
    memset(&queue->container, 0, sizeof(queue->container));
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  return zyl_array_list_init_dynamic(&queue->container, alloc, default_size, item_size);
}

// The heap lives in the caller's memory, which must hold item_count * item_size bytes and outlive
// the queue. Without an allocator there is no array for nodes, so pushing with one raises
// ZYL_ERROR_UNSUPPORTED_OPERATION.
void zyl_priority_queue_init_static(struct zyl_priority_queue* queue, void* heap, size_t item_count, size_t item_size,
                                    zyl_priority_queue_compare_fn* pred) {
  ZYL_FATAL_ASSERT(queue != nullptr);
  ZYL_FATAL_ASSERT(heap != nullptr);
  ZYL_FATAL_ASSERT(item_count > 0);
  ZYL_FATAL_ASSERT(item_size > 0);
  size_t bytes = 0;
  if (__builtin_mul_overflow(item_count, item_size, &bytes)) {
    zyl_fatal_assert("no_overflow", __FILE__, __LINE__);
  }
  queue->pred = pred;
  memset(&queue->backpointers, 0, sizeof(queue->backpointers));
  zyl_array_list_init_static(&queue->container, heap, item_count, item_size);
}

void zyl_priority_queue_clean_up(struct zyl_priority_queue* queue) {
  zyl_array_list_clean_up(&queue->container);
  memset(&queue->container, 0, sizeof(queue->container));
  if (!BackpointersAllZero(queue)) {
    zyl_array_list_clean_up(&queue->backpointers);
    memset(&queue->backpointers, 0, sizeof(queue->backpointers));
  }
}

int zyl_priority_queue_push(struct zyl_priority_queue* queue, void* item) {
  return zyl_priority_queue_push_ref(queue, item, nullptr);
}

int zyl_priority_queue_push_ref(struct zyl_priority_queue* queue, void* item, struct zyl_priority_queue_node* node) {
  if (zyl_array_list_push_back(&queue->container, item) != ZYL_OP_SUCCESS) {
    // An array that cannot grow reports a bad index, which would mean little to someone pushing an
    // item, so it becomes a size error.
    if (zyl_last_error() == ZYL_ERROR_INVALID_INDEX) {
      zyl_raise_error(ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE);
    }
    return ZYL_OP_ERR;
  }
  const size_t index = queue->container.length - 1;
  bool failed = false;
  // The parallel array is created with the first node, so queues without nodes don't pay for it.
  if (node != nullptr && queue->backpointers.alloc == nullptr) {
    if (queue->container.alloc == nullptr) {
      zyl_raise_error(ZYL_ERROR_UNSUPPORTED_OPERATION);
      failed = true;
    } else if (index + 1 > (static_cast<size_t>(1) << 30) - 1) {
      zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
      failed = true;
    } else if (zyl_array_list_init_dynamic(&queue->backpointers, queue->container.alloc, index + 1,
                                           sizeof(zyl_priority_queue_node*)) != ZYL_OP_SUCCESS) {
      memset(&queue->backpointers, 0, sizeof(queue->backpointers));
      failed = true;
    } else {
      // Items pushed earlier had no node.
      memset(queue->backpointers.data, 0, (index + 1) * sizeof(zyl_priority_queue_node*));
      // Set to index, not index + 1, because the push below adds this item's own entry. If three
      // plain pushes come first, the fourth has index 3: three null entries, then its node.
      queue->backpointers.length = index;
    }
  }
  if (!failed && !BackpointersAllZero(queue)) {
    // Runs for a null node too once the array exists, to keep both arrays the same length.
    if (zyl_array_list_push_back(&queue->backpointers, &node) != ZYL_OP_SUCCESS) {
      failed = true;
    }
  }
  if (failed) {
    // Sifting has not begun, so the new item is still at the end and popping it restores the heap.
    zyl_array_list_pop_back(&queue->container);
    return ZYL_OP_ERR;
  }
  // Set before sifting, because Swap updates the index only if the item moves.
  if (node != nullptr) {
    node->current_index = index;
  }
  SiftUp(queue, index);
  return ZYL_OP_SUCCESS;
}

int zyl_priority_queue_pop(struct zyl_priority_queue* queue, void* item) {
  if (queue->container.length == 0) {
    return zyl_raise_error(ZYL_ERROR_PRIORITY_QUEUE_EMPTY);
  }
  return RemoveNode(queue, item, 0);
}

int zyl_priority_queue_top(const struct zyl_priority_queue* queue, void** item) {
  if (queue->container.length == 0) {
    return zyl_raise_error(ZYL_ERROR_PRIORITY_QUEUE_EMPTY);
  }
  // Points into the heap's own storage, so the next push, pop or removal may move or overwrite
  // what it refers to.
  return zyl_array_list_get_at_ptr(&queue->container, item, 0);
}

// The node must be the one pushed with the item into this queue: its index is checked against the
// bounds, not whether it belongs here.
int zyl_priority_queue_remove(struct zyl_priority_queue* queue, void* item, const struct zyl_priority_queue_node* node) {
  if (node->current_index >= queue->container.length || queue->backpointers.data == nullptr) {
    return zyl_raise_error(ZYL_ERROR_PRIORITY_QUEUE_BAD_NODE);
  }
  return RemoveNode(queue, item, node->current_index);
}

size_t zyl_priority_queue_size(const struct zyl_priority_queue* queue) { return queue->container.length; }

size_t zyl_priority_queue_capacity(const struct zyl_priority_queue* queue) {
  if (queue->container.item_size == 0) {
    zyl_fatal_assert("list->item_size", __FILE__, __LINE__);
  }
  return queue->container.current_size / queue->container.item_size;
}

bool zyl_priority_queue_backpointer_index_valid(const struct zyl_priority_queue* queue, size_t index) {
  return BackpointersAllZero(queue) || index < queue->backpointers.length;
}

bool zyl_priority_queue_backpointers_valid_deep(const struct zyl_priority_queue* queue) {
  for (size_t i = 0; i < queue->backpointers.length; ++i) {
    if (!zyl_priority_queue_backpointer_index_valid(queue, i)) {
      return false;
    }
  }
  return true;
}

bool zyl_priority_queue_backpointers_valid(const struct zyl_priority_queue* queue) {
  if (BackpointersAllZero(queue)) {
    return true;
  }
  const zyl_array_list& bp = queue->backpointers;
  // The lengths must match because an index means the same item in both arrays.
  return zyl_array_list_is_valid(&bp) && bp.item_size == sizeof(zyl_priority_queue_node*) && bp.current_size != 0 &&
         bp.data != nullptr && bp.length == queue->container.length &&
         zyl_priority_queue_backpointers_valid_deep(queue);
}

// Checks the storage and the array sizes only; the order of the heap is not tested.
bool zyl_priority_queue_is_valid(const struct zyl_priority_queue* queue) {
  if (queue == nullptr || queue->pred == nullptr) {
    return false;
  }
  const zyl_array_list& c = queue->container;
  const bool container_ok = zyl_array_list_is_valid(&c) && c.current_size >= c.length * c.item_size;
  return container_ok && zyl_priority_queue_backpointers_valid(queue);
}

// The intrusive doubly linked list with sentinels.
#include "zyl/common/linked_list.h"

// Links nodes that live inside the caller's own structs, so nothing here allocates or frees. Two
// sentinels in the list struct bracket the real nodes, which lets insertion and removal rewrite
// both neighbours without testing for an end. A list must be initialised before use and can't be
// copied as plain bytes, since its outer nodes point back at the sentinels. Whole lists change
// hands by relinking just those outer nodes.
void zyl_linked_list_init(struct zyl_linked_list* list) {
  list->head.prev = nullptr;
  list->head.next = &list->tail;
  list->tail.prev = &list->head;
  list->tail.next = nullptr;
}

bool zyl_linked_list_empty(const struct zyl_linked_list* list) { return list->head.next == &list->tail; }

bool zyl_linked_list_is_valid(const struct zyl_linked_list* list) {
  if (list == nullptr || list->head.next == nullptr || list->head.prev != nullptr || list->tail.next != nullptr) {
    return false;
  }
  // Checking that each next node points back also keeps the walk from looping: reaching a node
  // twice would need it to have two different prev links, and head has none.
  const zyl_linked_list_node* node = &list->head;
  while (node != &list->tail) {
    if (node->next == nullptr || node->next->prev != node) {
      return false;
    }
    node = node->next;
  }
  return true;
}

struct zyl_linked_list_node* zyl_linked_list_begin(const struct zyl_linked_list* list) { return list->head.next; }

const struct zyl_linked_list_node* zyl_linked_list_end(const struct zyl_linked_list* list) { return &list->tail; }

struct zyl_linked_list_node* zyl_linked_list_next(const struct zyl_linked_list_node* node) { return node->next; }

struct zyl_linked_list_node* zyl_linked_list_front(const struct zyl_linked_list* list) {
  ZYL_PRECONDITION(!zyl_linked_list_empty(list));
  return list->head.next;
}

struct zyl_linked_list_node* zyl_linked_list_back(const struct zyl_linked_list* list) {
  ZYL_PRECONDITION(!zyl_linked_list_empty(list));
  return list->tail.prev;
}

void zyl_linked_list_insert_before(struct zyl_linked_list_node* before, struct zyl_linked_list_node* to_add) {
  // The new node takes its links first, because before->prev is overwritten in the last step.
  to_add->next = before;
  to_add->prev = before->prev;
  before->prev->next = to_add;
  before->prev = to_add;
}

void zyl_linked_list_push_back(struct zyl_linked_list* list, struct zyl_linked_list_node* node) {
  zyl_linked_list_insert_before(&list->tail, node);
}

void zyl_linked_list_push_front(struct zyl_linked_list* list, struct zyl_linked_list_node* node) {
  zyl_linked_list_insert_before(list->head.next, node);
}

void zyl_linked_list_remove(struct zyl_linked_list_node* node) {
  ZYL_PRECONDITION(node->next != nullptr && node->prev != nullptr);
  node->prev->next = node->next;
  node->next->prev = node->prev;
  // Null links mark the node as unlinked, so a second removal would fail the precondition.
  node->next = nullptr;
  node->prev = nullptr;
}

struct zyl_linked_list_node* zyl_linked_list_pop_front(struct zyl_linked_list* list) {
  zyl_linked_list_node* node = zyl_linked_list_front(list);
  zyl_linked_list_remove(node);
  return node;
}

struct zyl_linked_list_node* zyl_linked_list_pop_back(struct zyl_linked_list* list) {
  zyl_linked_list_node* node = zyl_linked_list_back(list);
  zyl_linked_list_remove(node);
  return node;
}

void zyl_linked_list_swap_contents(struct zyl_linked_list* a, struct zyl_linked_list* b) {
  ZYL_PRECONDITION(a != b);
  // The ends are read before both lists are reset. An empty list's first node is its own tail
  // sentinel, and the flags keep that from being spliced into the other list.
  zyl_linked_list_node* a_first = a->head.next;
  zyl_linked_list_node* a_last = a->tail.prev;
  const bool a_empty = zyl_linked_list_empty(a);
  zyl_linked_list_node* b_first = b->head.next;
  zyl_linked_list_node* b_last = b->tail.prev;
  const bool b_empty = zyl_linked_list_empty(b);
  zyl_linked_list_init(a);
  zyl_linked_list_init(b);
  if (!b_empty) {
    a->head.next = b_first;
    b_first->prev = &a->head;
    a->tail.prev = b_last;
    b_last->next = &a->tail;
  }
  if (!a_empty) {
    b->head.next = a_first;
    a_first->prev = &b->head;
    b->tail.prev = a_last;
    a_last->next = &b->tail;
  }
}

void zyl_linked_list_move_all_back(struct zyl_linked_list* dst, struct zyl_linked_list* src) {
  ZYL_PRECONDITION(dst != src);
  if (zyl_linked_list_empty(src)) {
    return;
  }
  zyl_linked_list_node* first = src->head.next;
  zyl_linked_list_node* last = src->tail.prev;
  // The chain goes in after dst's last node, so 1, 2 and 3, 4 give 1, 2, 3, 4. With dst empty,
  // dst->tail.prev is its head and the same steps work.
  first->prev = dst->tail.prev;
  dst->tail.prev->next = first;
  last->next = &dst->tail;
  dst->tail.prev = last;
  // The sentinels of src still point at the moved nodes until this reset makes it an empty list
  // again.
  zyl_linked_list_init(src);
}

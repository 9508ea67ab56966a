// Sorted array without duplicates, ordered by the caller's comparator.
#pragma once

#include <cstdint>

#include "utils/qtl_array.h"

// Negative when a sorts before b, positive when after, 0 when equal; 0 makes an add fail as a
// duplicate.
typedef int (*qtl_set_comparator)(const void* a, const void* b);

// Elements changed in place must keep their sort position, or later searches go wrong.
struct qtl_set {
  qtl_array* data;
  qtl_set_comparator comparator;
};

qtl_result qtl_set_validate(const qtl_set* set);
qtl_set* qtl_set_new(uint32_t element_size, qtl_set_comparator comparator);
qtl_result qtl_set_add(qtl_set* set, void* element);
qtl_result qtl_set_get(qtl_set* set, uint32_t idx, void** element);
qtl_result qtl_set_remove(qtl_set* set, uint32_t idx);
qtl_result qtl_set_len(qtl_set* set, uint32_t* len);
qtl_result qtl_set_free(qtl_set* set);
qtl_result qtl_set_free_p(qtl_set** pset);

// Growable vector of fixed-size elements over a blob.
#pragma once

#include <cstdint>

#include "utils/qtl_blob.h"

// The least capacity, in elements, that an insertion allocates when it has to grow.
#define QTL_INITIAL_ARRAY_SIZE 16

// Element idx starts at byte idx * element_size of mem.
struct qtl_array {
  // Its size gives the capacity in bytes, which can exceed the bytes in use.
  qtl_blob mem;
  uint32_t len;
  // In bytes; never 0 in a valid array.
  uint32_t element_size;
};

qtl_result qtl_array_validate(const qtl_array* array);
qtl_array* qtl_array_new(uint32_t element_size);
qtl_result qtl_array_init(qtl_array* array, uint32_t element_size);
qtl_result qtl_array_pushback(qtl_array* array, void** element);
qtl_result qtl_array_insert(qtl_array* array, uint32_t idx, void** element);
qtl_result qtl_array_insert_and_copy(qtl_array* array, uint32_t idx, const void* element);
qtl_result qtl_array_get(qtl_array* array, uint32_t idx, void** element);
qtl_result qtl_array_remove(qtl_array* array, uint32_t idx);
qtl_result qtl_array_num_elements(qtl_array* array, uint32_t* len);
qtl_result qtl_array_capacity(qtl_array* array, uint32_t* capacity);
qtl_result qtl_array_free(qtl_array* array);
qtl_result qtl_array_free_p(qtl_array** parray);

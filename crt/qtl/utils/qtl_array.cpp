/*
 * Keeps fixed-size elements side by side in one blob that grows by doubling. Public operations
 * validate the array before they touch its elements, and insertion is the single path by which it
 * gets longer. Callers receive pointers into the blob, which a later growth can invalidate and an
 * insertion or removal can leave pointing at another element.
 */
#include "utils/qtl_array.h"

#include <cstring>

#include "utils/qtl_safety.h"

// An array is valid if its elements have a size, its used bytes fit both 32 bits and the blob, and
// the blob is growable or still empty. The last case admits an array that was just initialised.
qtl_result qtl_array_validate(const qtl_array* array) {
  QTL_ENSURE_REF_RES(array);
  QTL_TRY_RES(qtl_blob_validate(&array->mem));
  QTL_ENSURE_RES(array->element_size != 0, QTL_ERR_SAFETY);
  uint32_t used = 0;
  QTL_TRY_RES(qtl_mul_overflow(array->len, array->element_size, &used));
  QTL_ENSURE_RES(used <= array->mem.size, QTL_ERR_SAFETY);
  QTL_ENSURE_RES(array->mem.growable || array->mem.size == 0, QTL_ERR_SAFETY);
  return QTL_RESULT_OK;
}

namespace {
// Zeroes everything behind the used bytes, so appended slots start as zeros. The array must be
// validated first: the product for used is not checked again here.
qtl_result Grow(qtl_array* array, uint32_t capacity) {
  uint32_t mem_size = 0;
  QTL_TRY_RES(qtl_mul_overflow(capacity, array->element_size, &mem_size));
  QTL_TRY_RES(qtl_realloc(&array->mem, mem_size));
  uint32_t used = array->len * array->element_size;
  std::memset(array->mem.data + used, 0, array->mem.size - used);
  return QTL_RESULT_OK;
}

uint32_t Capacity(const qtl_array* array) { return array->mem.size / array->element_size; }
}  // namespace

// Returns null on failure, including an element size of 0. Room for 16 elements is reserved at
// once.
qtl_array* qtl_array_new(uint32_t element_size) {
  qtl_blob mem{};
  QTL_TRY_PTR(qtl_alloc(&mem, sizeof(qtl_array)));
  qtl_array* array = reinterpret_cast<qtl_array*>(mem.data);
  *array = qtl_array{};
  if (qtl_failed(qtl_array_init(array, element_size)) ||
      qtl_failed(Grow(array, QTL_INITIAL_ARRAY_SIZE))) {
    // The elements go first, because array itself lies inside mem.
    qtl_free(&array->mem);
    qtl_free(&mem);
    return nullptr;
  }
  return array;
}

qtl_result qtl_array_init(qtl_array* array, uint32_t element_size) {
  QTL_ENSURE_REF_RES(array);
  *array = qtl_array{};
  array->element_size = element_size;
  QTL_TRY_RES(qtl_array_validate(array));
  return QTL_RESULT_OK;
}

qtl_result qtl_array_pushback(qtl_array* array, void** element) {
  QTL_TRY_RES(qtl_array_validate(array));
  return qtl_array_insert(array, array->len, element);
}

// Opens a slot at idx and returns its address for the caller to fill. In the middle of the array
// the slot still holds the old bytes of the element that moved up.
qtl_result qtl_array_insert(qtl_array* array, uint32_t idx, void** element) {
  QTL_TRY_RES(qtl_array_validate(array));
  QTL_ENSURE_REF_RES(element);
  QTL_ENSURE_RES(idx <= array->len, QTL_ERR_ARRAY_INDEX_OOB);
  uint32_t capacity = Capacity(array);
  // A full array of 16 grows to 32; one without memory doubles 0 to 0 and is raised to 16.
  if (array->len >= capacity) {
    uint32_t new_capacity = 0;
    QTL_TRY_RES(qtl_mul_overflow(capacity, 2, &new_capacity));
    if (new_capacity < QTL_INITIAL_ARRAY_SIZE) new_capacity = QTL_INITIAL_ARRAY_SIZE;
    QTL_TRY_RES(Grow(array, new_capacity));
  }
  uint8_t* base = array->mem.data;
  uint32_t es = array->element_size;
  // With 4-byte elements, len 3 and idx 1, the 8 bytes at offset 4 move to offset 8. The ranges
  // overlap, hence memmove.
  if (idx < array->len) std::memmove(base + (idx + 1) * es, base + idx * es, (array->len - idx) * es);
  *element = base + idx * es;
  array->len += 1;
  QTL_TRY_RES(qtl_array_validate(array));
  return QTL_RESULT_OK;
}

// The element must not lie in this same array, as the insertion may move it before the copy.
qtl_result qtl_array_insert_and_copy(qtl_array* array, uint32_t idx, const void* element) {
  QTL_ENSURE_RES(element != nullptr || (array != nullptr && array->element_size == 0), QTL_ERR_NULL);
  void* slot = nullptr;
  QTL_TRY_RES(qtl_array_insert(array, idx, &slot));
  std::memcpy(slot, element, array->element_size);
  return QTL_RESULT_OK;
}

qtl_result qtl_array_get(qtl_array* array, uint32_t idx, void** element) {
  QTL_TRY_RES(qtl_array_validate(array));
  QTL_ENSURE_REF_RES(element);
  QTL_ENSURE_RES(idx < array->len, QTL_ERR_ARRAY_INDEX_OOB);
  *element = array->mem.data + idx * array->element_size;
  return QTL_RESULT_OK;
}

qtl_result qtl_array_remove(qtl_array* array, uint32_t idx) {
  QTL_TRY_RES(qtl_array_validate(array));
  QTL_ENSURE_RES(idx < array->len, QTL_ERR_ARRAY_INDEX_OOB);
  uint8_t* base = array->mem.data;
  uint32_t es = array->element_size;
  std::memmove(base + idx * es, base + (idx + 1) * es, (array->len - idx - 1) * es);
  array->len -= 1;
  // Clears the vacated last slot so that a later append finds zeros again; capacity stays as it
  // is.
  std::memset(base + array->len * es, 0, es);
  return QTL_RESULT_OK;
}

qtl_result qtl_array_num_elements(qtl_array* array, uint32_t* len) {
  QTL_TRY_RES(qtl_array_validate(array));
  QTL_ENSURE_REF_RES(len);
  *len = array->len;
  return QTL_RESULT_OK;
}

qtl_result qtl_array_capacity(qtl_array* array, uint32_t* capacity) {
  QTL_TRY_RES(qtl_array_validate(array));
  QTL_ENSURE_REF_RES(capacity);
  *capacity = Capacity(array);
  return QTL_RESULT_OK;
}

// Releases the struct too, so it suits arrays from qtl_array_new. Whatever the elements point to
// is left alone.
qtl_result qtl_array_free(qtl_array* array) {
  QTL_ENSURE_REF_RES(array);
  QTL_TRY_RES(qtl_free(&array->mem));
  QTL_TRY_RES(QTL_FREE_OBJECT(&array, qtl_array));
  return QTL_RESULT_OK;
}

qtl_result qtl_array_free_p(qtl_array** parray) {
  QTL_ENSURE_REF_RES(parray);
  QTL_ENSURE_REF_RES(*parray);
  QTL_TRY_RES(qtl_array_free(*parray));
  *parray = nullptr;
  return QTL_RESULT_OK;
}

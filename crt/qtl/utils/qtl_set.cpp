/*
 * Keeps elements in a qtl_array sorted by the caller's comparator, which lets insertion find its
 * place and detect duplicates by binary search. Reads, removal and length go to the array by index
 * after a validity check. The set owns the array and frees it before itself.
 */
#include "utils/qtl_set.h"

qtl_result qtl_set_validate(const qtl_set* set) {
  QTL_ENSURE_REF_RES(set);
  QTL_TRY_RES(qtl_array_validate(set->data));
  return QTL_RESULT_OK;
}

// Returns null on failure; if the array cannot be made, the set's own memory is given back first.
qtl_set* qtl_set_new(uint32_t element_size, qtl_set_comparator comparator) {
  QTL_ENSURE_REF_PTR(comparator);
  qtl_blob mem{};
  QTL_TRY_PTR(qtl_alloc(&mem, sizeof(qtl_set)));
  qtl_set* set = reinterpret_cast<qtl_set*>(mem.data);
  set->comparator = comparator;
  set->data = qtl_array_new(element_size);
  if (set->data == nullptr) {
    qtl_free(&mem);
    return nullptr;
  }
  return set;
}

// For 10, 20, 30 and a new 25, mid 1 compares lower and moves low to 2, then mid 2 compares higher
// and moves top to 1; 25 goes in at index 2. A duplicate fails before anything is changed.
qtl_result qtl_set_add(qtl_set* set, void* element) {
  QTL_TRY_RES(qtl_set_validate(set));
  QTL_ENSURE_REF_RES(element);
  int64_t low = 0;
  // Signed 64-bit bounds let top be -1 for an empty set, which skips the loop and inserts at 0.
  int64_t top = static_cast<int64_t>(set->data->len) - 1;
  while (low <= top) {
    int64_t mid = low + (top - low) / 2;
    void* at = nullptr;
    QTL_TRY_RES(qtl_array_get(set->data, static_cast<uint32_t>(mid), &at));
    int cmp = set->comparator(at, element);
    QTL_ENSURE_RES(cmp != 0, QTL_ERR_SET_DUPLICATE_VALUE);
    if (cmp > 0) top = mid - 1;
    else low = mid + 1;
  }
  return qtl_array_insert_and_copy(set->data, static_cast<uint32_t>(low), element);
}

// Indexes follow sort order, so an add or remove can shift the index of a later element.
qtl_result qtl_set_get(qtl_set* set, uint32_t idx, void** element) {
  QTL_TRY_RES(qtl_set_validate(set));
  QTL_ENSURE_REF_RES(element);
  return qtl_array_get(set->data, idx, element);
}

qtl_result qtl_set_remove(qtl_set* set, uint32_t idx) {
  QTL_TRY_RES(qtl_set_validate(set));
  return qtl_array_remove(set->data, idx);
}

qtl_result qtl_set_len(qtl_set* set, uint32_t* len) {
  QTL_TRY_RES(qtl_set_validate(set));
  return qtl_array_num_elements(set->data, len);
}

qtl_result qtl_set_free(qtl_set* set) {
  QTL_ENSURE_REF_RES(set);
  QTL_TRY_RES(qtl_array_free(set->data));
  set->data = nullptr;
  // This clears the local pointer alone; qtl_set_free_p also clears the caller's.
  QTL_TRY_RES(QTL_FREE_OBJECT(&set, qtl_set));
  return QTL_RESULT_OK;
}

qtl_result qtl_set_free_p(qtl_set** pset) {
  QTL_ENSURE_REF_RES(pset);
  QTL_ENSURE_REF_RES(*pset);
  // If freeing fails, *pset is kept.
  QTL_TRY_RES(qtl_set_free(*pset));
  *pset = nullptr;
  return QTL_RESULT_OK;
}

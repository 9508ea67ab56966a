// The curve preference lists and their checks.
#include "tls/qtl_ecc_preferences.h"

#include "utils/qtl_result.h"

// Each use defines a file-local array of curve pointers and the public list that points to it. The
// count comes from the array itself, so adding a curve needs no second edit, but it is stored in a
// uint8_t and must not exceed 255.
#define QTL_ECC_LIST(list, ...)                                                            \
  namespace {                                                                              \
  const qtl_ecc_named_curve* const list##_curves[] = {__VA_ARGS__};                              \
  }                                                                                        \
  const qtl_ecc_preferences list = {static_cast<uint8_t>(sizeof(list##_curves) / sizeof(list##_curves[0])), \
                                    list##_curves};

QTL_ECC_LIST(qtl_ecc_preferences_20140601, &qtl_ecc_curve_secp256r1, &qtl_ecc_curve_secp384r1)
QTL_ECC_LIST(qtl_ecc_preferences_20200310, &qtl_ecc_curve_x25519, &qtl_ecc_curve_secp256r1, &qtl_ecc_curve_secp384r1)
QTL_ECC_LIST(qtl_ecc_preferences_20201021, &qtl_ecc_curve_secp256r1, &qtl_ecc_curve_secp384r1,
             &qtl_ecc_curve_secp521r1)
QTL_ECC_LIST(qtl_ecc_preferences_20210816, &qtl_ecc_curve_secp384r1)
QTL_ECC_LIST(qtl_ecc_preferences_test_all, &qtl_ecc_curve_x25519, &qtl_ecc_curve_secp256r1, &qtl_ecc_curve_secp384r1,
             &qtl_ecc_curve_secp521r1)
#undef QTL_ECC_LIST

const qtl_ecc_preferences qtl_ecc_preferences_null = {0, nullptr};

// Compares IANA ids, not pointers, against the supported curves. A null entry or an unknown id
// fails the whole list, while an empty list such as the null one passes because the loop never
// runs.
int qtl_check_ecc_preferences_curves_list(const qtl_ecc_preferences* preferences) {
  QTL_ENSURE_REF(preferences);
  for (uint8_t i = 0; i < preferences->count; ++i) {
    const qtl_ecc_named_curve* curve = preferences->ecc_curves[i];
    QTL_ENSURE_REF(curve);
    bool supported = false;
    for (uint32_t j = 0; j < qtl_all_supported_curves_list_len && !supported; ++j) {
      supported = qtl_all_supported_curves_list[j]->iana_id == curve->iana_id;
    }
    QTL_ENSURE(supported, QTL_ERR_ECDHE_UNSUPPORTED_CURVE);
  }
  return 0;
}

// Unlike the check above, this tolerates a null list and null entries and simply answers false for
// them.
bool qtl_ecc_preferences_includes_curve(const qtl_ecc_preferences* preferences, uint16_t iana_id) {
  if (preferences == nullptr) return false;
  for (uint8_t i = 0; i < preferences->count; ++i) {
    if (preferences->ecc_curves[i] != nullptr && preferences->ecc_curves[i]->iana_id == iana_id) return true;
  }
  return false;
}

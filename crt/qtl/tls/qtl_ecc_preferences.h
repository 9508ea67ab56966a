// Elliptic-curve preference lists of the security policies.
#pragma once

#include <cstdint>

#include "crypto/qtl_ecc_evp.h"

struct qtl_ecc_preferences {
  uint8_t count;
  const qtl_ecc_named_curve* const* ecc_curves;
};

extern const qtl_ecc_preferences qtl_ecc_preferences_20140601;
extern const qtl_ecc_preferences qtl_ecc_preferences_20200310;
extern const qtl_ecc_preferences qtl_ecc_preferences_20201021;
extern const qtl_ecc_preferences qtl_ecc_preferences_20210816;
extern const qtl_ecc_preferences qtl_ecc_preferences_test_all;
extern const qtl_ecc_preferences qtl_ecc_preferences_null;

// 0 when every curve of the list is one the library supports.
int qtl_check_ecc_preferences_curves_list(const qtl_ecc_preferences* preferences);
bool qtl_ecc_preferences_includes_curve(const qtl_ecc_preferences* preferences, uint16_t iana_id);

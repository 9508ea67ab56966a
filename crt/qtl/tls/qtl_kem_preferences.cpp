// The KEM preference lists.
#include "tls/qtl_kem_preferences.h"

// Defines the constant KEM and hybrid-group lists behind each preference object and answers
// whether a given object lists a TLS 1.3 group. The arrays are private to this file and reach
// other code only through the objects, which pair each array with its length. Order is preference:
// the TLS 1.2 choosers try KEMs from index 0 upwards. Lengths are held in a uint8_t, so a list can
// have at most 255 entries, and the length macro works on real arrays only, not on pointers.
#define QTL_ARRAY_LEN(a) static_cast<uint8_t>(sizeof(a) / sizeof((a)[0]))

namespace {

// No entry here has operations, so with this list qtl_check_kem reports every suite as
// unsupported.
const qtl_kem_algorithm* const kKems2019_06[] = {&qtl_bike1_l1_r1, &qtl_sike_p503_r1};
const qtl_kem_algorithm* const kKems2020_02[] = {&qtl_bike1_l1_r2, &qtl_sike_p434_r3, &qtl_bike1_l1_r1,
                                                 &qtl_sike_p503_r1};
// kyber512r2 is the only entry with operations, so of the post-quantum suites only 0xFF0C can be
// chosen with this list.
const qtl_kem_algorithm* const kKems2020_07[] = {&qtl_kyber_512_r2, &qtl_bike1_l1_r2, &qtl_sike_p434_r3,
                                                 &qtl_bike1_l1_r1, &qtl_sike_p503_r1};
const qtl_kem_algorithm* const kKemsSike2019_11[] = {&qtl_sike_p503_r1};
const qtl_kem_algorithm* const kKemsSike2020_02[] = {&qtl_sike_p434_r3, &qtl_sike_p503_r1};
// kyber512r3 comes before kyber512r2, so a client offering both gets r3, and one offering only r2
// still finds a match at index 2. The 90s variant is in none of these lists.
const qtl_kem_algorithm* const kKems2021_05[] = {&qtl_kyber_512_r3, &qtl_bike_l1_r3,   &qtl_kyber_512_r2,
                                                 &qtl_bike1_l1_r2,  &qtl_sike_p434_r3, &qtl_bike1_l1_r1,
                                                 &qtl_sike_p503_r1};

const qtl_kem_group* const kGroups2020_12[] = {&qtl_x25519_kyber_512_r2,  &qtl_secp256r1_kyber_512_r2,
                                               &qtl_x25519_bike1_l1_r2,   &qtl_secp256r1_bike1_l1_r2,
                                               &qtl_x25519_sike_p434_r3,  &qtl_secp256r1_sike_p434_r3};
// Ten entries, which is exactly QTL_MAX_KEM_GROUPS; adding one means raising that limit too.
const qtl_kem_group* const kGroups2021_05[] = {
    &qtl_x25519_kyber_512_r3, &qtl_secp256r1_kyber_512_r3, &qtl_x25519_bike_l1_r3,   &qtl_secp256r1_bike_l1_r3,
    &qtl_x25519_kyber_512_r2, &qtl_secp256r1_kyber_512_r2, &qtl_x25519_bike1_l1_r2,  &qtl_secp256r1_bike1_l1_r2,
    &qtl_x25519_sike_p434_r3, &qtl_secp256r1_sike_p434_r3};

}  // namespace

// With a zero count and a null group list, this object offers hybrid KEMs to TLS 1.2 only.
const qtl_kem_preferences qtl_kem_preferences_keyvo_pq_tls_1_0_2019_06 = {QTL_ARRAY_LEN(kKems2019_06), kKems2019_06,
                                                                         0, nullptr};
const qtl_kem_preferences qtl_kem_preferences_keyvo_pq_tls_1_0_2020_02 = {QTL_ARRAY_LEN(kKems2020_02), kKems2020_02,
                                                                         0, nullptr};
const qtl_kem_preferences qtl_kem_preferences_keyvo_pq_tls_1_0_2020_07 = {QTL_ARRAY_LEN(kKems2020_07), kKems2020_07,
                                                                         0, nullptr};
const qtl_kem_preferences qtl_kem_preferences_pq_sike_test_tls_1_0_2019_11 = {QTL_ARRAY_LEN(kKemsSike2019_11),
                                                                             kKemsSike2019_11, 0, nullptr};
const qtl_kem_preferences qtl_kem_preferences_pq_sike_test_tls_1_0_2020_02 = {QTL_ARRAY_LEN(kKemsSike2020_02),
                                                                             kKemsSike2020_02, 0, nullptr};
// Shares the TLS 1.2 list of the 2020_07 object, so a change to kKems2020_07 affects both.
const qtl_kem_preferences qtl_kem_preferences_pq_tls_1_0_2020_12 = {QTL_ARRAY_LEN(kKems2020_07), kKems2020_07,
                                                                   QTL_ARRAY_LEN(kGroups2020_12), kGroups2020_12};
const qtl_kem_preferences qtl_kem_preferences_pq_tls_1_0_2021_05 = {QTL_ARRAY_LEN(kKems2021_05), kKems2021_05,
                                                                   QTL_ARRAY_LEN(kGroups2021_05), kGroups2021_05};
// Turns post-quantum exchange off: qtl_check_kem stops at the zero kem_count before it touches the
// null list.
const qtl_kem_preferences qtl_kem_preferences_null = {0, nullptr, 0, nullptr};

// Tells only whether the id is listed, not whether its KEM can run: 0x2F28 is found in the 2021_05
// object although its BIKE record has no operations. 0x2F39 is found there but not in the 2020_12
// object.
bool qtl_kem_preferences_includes_tls13_kem_group(const qtl_kem_preferences* preferences, uint16_t iana_id) {
  if (preferences == nullptr) return false;
  for (uint8_t i = 0; i < preferences->tls13_kem_group_count; ++i) {
    const qtl_kem_group* group = preferences->tls13_kem_groups[i];
    if (group != nullptr && group->iana_id == iana_id) return true;
  }
  return false;
}

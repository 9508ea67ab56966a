// Glue to the post-quantum KEMs: whether post-quantum key exchange is on,
// processor probes and the switches of optimised KEM code, and the random
// bytes the KEM code draws.
#pragma once

#include <cstdint>

#include "utils/qtl_result.h"

bool qtl_pq_is_enabled();

bool qtl_get_cpuid_count(uint32_t leaf, uint32_t sub_leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
                         uint32_t* edx);
bool qtl_cpu_supports_bmi2();
bool qtl_cpu_supports_adx();
bool qtl_cpu_supports_avx2();

bool qtl_cpu_supports_sikep434r3_asm();
bool qtl_cpu_supports_bike_r3_pclmul();
bool qtl_cpu_supports_bike_r3_avx2();
bool qtl_cpu_supports_bike_r3_avx512();
bool qtl_cpu_supports_bike_r3_vpclmul();
bool qtl_cpu_supports_kyber512r3_avx2_bmi2();

bool qtl_sikep434r3_asm_is_enabled();
bool qtl_bike_r3_is_pclmul_enabled();
bool qtl_bike_r3_is_avx2_enabled();
bool qtl_bike_r3_is_avx512_enabled();
bool qtl_bike_r3_is_vpclmul_enabled();
bool qtl_kyber512r3_is_avx2_bmi2_enabled();

qtl_result qtl_disable_sikep434r3_asm();
qtl_result qtl_disable_bike_r3_opt_all();
qtl_result qtl_disable_kyber512r3_opt_avx2_bmi2();

qtl_result qtl_try_enable_sikep434r3_asm();
qtl_result qtl_try_enable_bike_r3_opt_pclmul();
qtl_result qtl_try_enable_bike_r3_opt_avx2();
qtl_result qtl_try_enable_bike_r3_opt_avx512();
qtl_result qtl_try_enable_bike_r3_opt_vpclmul();
qtl_result qtl_bike_r3_x86_64_opt_init();
qtl_result qtl_try_enable_kyber512r3_opt_avx2_bmi2();
qtl_result qtl_pq_init();
// Unit tests only (QTL_ERR_NOT_IN_UNIT_TEST otherwise): makes every
// optimised-implementation capability test answer capable.
qtl_result qtl_pq_set_capable_for_testing(bool capable);

typedef qtl_result (*qtl_get_random_bytes_callback)(uint8_t* buffer, uint32_t num_bytes);
qtl_result qtl_get_random_bytes(uint8_t* buffer, uint32_t num_bytes);
qtl_result qtl_get_random_bytes_default(uint8_t* buffer, uint32_t num_bytes);
qtl_result qtl_set_rand_bytes_callback_for_testing(qtl_get_random_bytes_callback callback);

// Checked arithmetic, guarded copies, constant-time helpers and small
// utilities of the TLS library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "utils/qtl_result.h"

struct qtl_blob;

int qtl_mul_overflow(uint32_t a, uint32_t b, uint32_t* out);
int qtl_add_overflow(uint32_t a, uint32_t b, uint32_t* out);
int qtl_sub_overflow(uint32_t a, uint32_t b, uint32_t* out);
int qtl_align_to(uint32_t initial, uint32_t alignment, uint32_t* out);

// Copies length bytes unless a pointer is missing; then records QTL_ERR_NULL
// with the caller's location text and returns null.
void* qtl_ensure_memcpy_trace(void* to, const void* from, size_t size, const char* debug_str);
#define QTL_CHECKED_MEMCPY(to, from, size) \
  qtl_ensure_memcpy_trace((to), (from), (size), QTL_DEBUG_STR)

char* qtl_strcpy(char* buf, char* last, const char* str);

bool qtl_constant_time_equals(const uint8_t* a, const uint8_t* b, uint32_t len);
int qtl_constant_time_copy_or_dont(uint8_t* dst, const uint8_t* src, uint32_t len, uint8_t dont);
int qtl_constant_time_pkcs1_unpad_or_dont(uint8_t* dst, const uint8_t* src, uint32_t srclen,
                                          uint32_t expectlen);

qtl_result qtl_inet_ntop(int af, const void* addr, struct qtl_blob* dst);
pid_t qtl_actual_getpid();

bool qtl_in_unit_test();
int qtl_in_unit_test_set(bool newval);

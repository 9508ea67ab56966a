// Byte blobs and the memory layer that owns the library's heap memory.
#pragma once

#include <cstdint>

#include "utils/qtl_result.h"

struct qtl_blob {
  uint8_t* data;
  uint32_t size;
  uint32_t allocated;  // bytes owned; 0 when the blob borrows its memory
  unsigned growable : 1;
};

// Memory-layer callbacks.
typedef int (*qtl_mem_init_callback)(void);
typedef int (*qtl_mem_cleanup_callback)(void);
typedef int (*qtl_mem_malloc_callback)(void** ptr, uint32_t requested, uint32_t* allocated);
typedef int (*qtl_mem_free_callback)(void* ptr, uint32_t size);

int qtl_mem_set_callbacks(qtl_mem_init_callback init, qtl_mem_cleanup_callback cleanup,
                          qtl_mem_malloc_callback malloc_cb, qtl_mem_free_callback free_cb);
int qtl_mem_init();
bool qtl_mem_is_init();
uint32_t qtl_mem_get_page_size();
int qtl_mem_cleanup();

// The default callbacks: locked (page-rounded, mlock) and unlocked (exact).
int qtl_mem_init_impl();
int qtl_mem_cleanup_impl();
int qtl_mem_malloc_mlock_impl(void** ptr, uint32_t requested, uint32_t* allocated);
int qtl_mem_free_mlock_impl(void* ptr, uint32_t size);
int qtl_mem_malloc_no_mlock_impl(void** ptr, uint32_t requested, uint32_t* allocated);
int qtl_mem_free_no_mlock_impl(void* ptr, uint32_t size);

int qtl_alloc(qtl_blob* b, uint32_t size);
int qtl_realloc(qtl_blob* b, uint32_t size);
int qtl_free(qtl_blob* b);
int qtl_dup(qtl_blob* from, qtl_blob* to);
int qtl_free_object(uint8_t** p_data, uint32_t size);
int qtl_blob_zeroize_free(qtl_blob* b);
bool qtl_blob_is_growable(const qtl_blob* b);

qtl_result qtl_blob_validate(const qtl_blob* b);
int qtl_blob_init(qtl_blob* b, uint8_t* data, uint32_t size);
int qtl_blob_zero(qtl_blob* b);
int qtl_blob_slice(const qtl_blob* b, qtl_blob* slice, uint32_t offset, uint32_t size);
int qtl_blob_char_to_lower(qtl_blob* b);
int qtl_hex_string_to_bytes(const uint8_t* str, qtl_blob* blob);

// Frees an object of type T held through a pointer variable, wiping it first.
#define QTL_FREE_OBJECT(pp, type) \
  qtl_free_object(reinterpret_cast<uint8_t**>(pp), static_cast<uint32_t>(sizeof(type)))

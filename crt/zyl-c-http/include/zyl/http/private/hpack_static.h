// The HPACK static table (61 rows, row 0 empty so that a row's position is
// its index) and its two process-wide reverse maps, built by the HTTP
// library's start-up.
#pragma once

#include "zyl/http/request_response.h"

#define ZYL_HPACK_STATIC_TABLE_SIZE 61

void zyl_hpack_static_table_init(struct zyl_allocator* allocator);
void zyl_hpack_static_table_clean_up(void);

// Row 1 to 61, null otherwise.
const struct zyl_http_header* zyl_hpack_static_table_get(size_t index);
// The lowest index whose name and value match byte for byte, 0 when none.
size_t zyl_hpack_static_table_find(const struct zyl_http_header* header);
// The lowest index whose name matches, 0 when none.
size_t zyl_hpack_static_table_find_name(struct zyl_byte_cursor name);

// Hash and equality of the full maps (name and value); the dynamic table's
// maps use the same.
uint64_t zyl_hpack_header_hash(const void* header);
bool zyl_hpack_header_eq(const void* a, const void* b);

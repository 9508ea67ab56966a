// The extensions the library knows by IANA value, and their internal ids.
#pragma once

#include <cstdint>

typedef uint8_t qtl_extension_type_id;

#define QTL_SUPPORTED_EXTENSIONS_COUNT 19
#define QTL_MAX_INDEXED_EXTENSION_IANA 60

extern const uint16_t qtl_supported_extensions[QTL_SUPPORTED_EXTENSIONS_COUNT];
extern const qtl_extension_type_id qtl_unsupported_extension;

int qtl_extension_type_init();
qtl_extension_type_id qtl_extension_iana_value_to_id(uint16_t iana_value);
int qtl_extension_supported_iana_value_to_id(uint16_t iana_value, qtl_extension_type_id* internal_id);

// Hash map from byte strings to byte strings (open addressing, linear
// probing), filled while mutable and read once completed.
#pragma once

#include <cstdint>

#include "utils/qtl_blob.h"

struct qtl_map_entry {
  qtl_blob key;
  qtl_blob value;
};

struct qtl_map {
  uint32_t capacity;
  uint32_t size;
  bool immutable;
  qtl_map_entry* table;
};

qtl_map* qtl_map_new();
qtl_map* qtl_map_new_with_initial_capacity(uint32_t capacity);
qtl_result qtl_map_add(qtl_map* map, qtl_blob* key, qtl_blob* value);
qtl_result qtl_map_put(qtl_map* map, qtl_blob* key, qtl_blob* value);
qtl_result qtl_map_complete(qtl_map* map);
qtl_result qtl_map_unlock(qtl_map* map);
qtl_result qtl_map_lookup(const qtl_map* map, qtl_blob* key, qtl_blob* value, bool* key_found);
qtl_result qtl_map_free(qtl_map* map);

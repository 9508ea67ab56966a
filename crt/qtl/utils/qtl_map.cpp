/*
 * Keeps its own copies of keys and values in one flat table, where a key size of zero marks an
 * empty slot. Adding and putting share one insert path, which grows a table that is more than half
 * full, then hashes the key and walks forward to a match or a gap. Inserts need the map unlocked
 * and lookups need it completed, so qtl_map_complete stands between filling and reading.
 */
#include "utils/qtl_map.h"

#include <cstring>

#include "crypto/qtl_hash.h"
#include "utils/qtl_safety.h"

namespace {

qtl_result Slot(const qtl_map* map, const qtl_blob* key, uint32_t* slot) {
  qtl_hash_state sha256{};
  uint8_t digest[32];
  int ok = qtl_hash_new(&sha256) == 0 && qtl_hash_init(&sha256, QTL_HASH_SHA256) == 0 &&
           qtl_hash_update(&sha256, key->data, key->size) == 0 &&
           qtl_hash_digest(&sha256, digest, sizeof(digest)) == 0;
  qtl_hash_free(&sha256);
  if (!ok) return QTL_RESULT_ERROR;
  // The first four digest bytes are read as a little-endian number: a digest starting 01 02 00 00
  // gives 513, which is slot 513 of 1024 but slot 1 of 256.
  uint32_t v = static_cast<uint32_t>(digest[0]) | (static_cast<uint32_t>(digest[1]) << 8) |
               (static_cast<uint32_t>(digest[2]) << 16) | (static_cast<uint32_t>(digest[3]) << 24);
  *slot = v % map->capacity;
  return QTL_RESULT_OK;
}

bool SameKey(const qtl_blob* a, const qtl_blob* b) {
  return a->size == b->size && std::memcmp(a->data, b->data, a->size) == 0;
}

qtl_result Embiggen(qtl_map* map, uint32_t capacity);

qtl_result Place(qtl_map* map, qtl_blob* key, qtl_blob* value, bool replace) {
  QTL_ENSURE_RES(!map->immutable, QTL_ERR_MAP_IMMUTABLE);
  // Growing past half full keeps a gap in the table, without which the probe below could run
  // forever. At capacity 1024 a size of 512 still passes, while 513 doubles the table first.
  if (map->capacity < map->size * 2) {
    uint32_t bigger = 0;
    QTL_TRY_RES(qtl_mul_overflow(map->capacity, 2, &bigger));
    QTL_TRY_RES(Embiggen(map, bigger));
  }
  uint32_t slot = 0;
  QTL_TRY_RES(Slot(map, key, &slot));
  while (map->table[slot].key.size != 0) {
    qtl_map_entry& e = map->table[slot];
    if (SameKey(&e.key, key)) {
      QTL_ENSURE_RES(replace, QTL_ERR_MAP_DUPLICATE);
      QTL_TRY_RES(qtl_free(&e.key));
      QTL_TRY_RES(qtl_free(&e.value));
      map->size -= 1;
      break;
    }
    slot = (slot + 1) % map->capacity;
  }
  qtl_map_entry& e = map->table[slot];
  // qtl_dup refuses an empty source, so an empty key, which would read as a gap, cannot be stored,
  // nor can an empty value.
  QTL_TRY_RES(qtl_dup(key, &e.key));
  if (qtl_failed(qtl_dup(value, &e.value))) {
    qtl_free(&e.key);
    return QTL_RESULT_ERROR;
  }
  map->size += 1;
  return QTL_RESULT_OK;
}

qtl_result Embiggen(qtl_map* map, uint32_t capacity) {
  QTL_ENSURE_RES(!map->immutable, QTL_ERR_MAP_IMMUTABLE);
  uint32_t bytes = 0;
  QTL_TRY_RES(qtl_mul_overflow(capacity, sizeof(qtl_map_entry), &bytes));
  qtl_blob mem{};
  QTL_TRY_RES(qtl_alloc(&mem, bytes));
  // A zero key size means an empty slot, so the new table has to start out cleared.
  QTL_TRY_RES(qtl_blob_zero(&mem));
  qtl_map bigger{capacity, 0, false, reinterpret_cast<qtl_map_entry*>(mem.data)};
  for (uint32_t i = 0; i < map->capacity; ++i) {
    qtl_map_entry& e = map->table[i];
    if (e.key.size == 0) continue;
    // The slot depends on the capacity, so entries are hashed again, not copied across by index.
    QTL_TRY_RES(Place(&bigger, &e.key, &e.value, false));
    QTL_TRY_RES(qtl_free(&e.key));
    QTL_TRY_RES(qtl_free(&e.value));
  }
  QTL_TRY_RES(qtl_free_object(reinterpret_cast<uint8_t**>(&map->table),
                              map->capacity * static_cast<uint32_t>(sizeof(qtl_map_entry))));
  map->capacity = bigger.capacity;
  map->size = bigger.size;
  map->table = bigger.table;
  map->immutable = false;
  return QTL_RESULT_OK;
}

}  // namespace

qtl_map* qtl_map_new() { return qtl_map_new_with_initial_capacity(1024); }

qtl_map* qtl_map_new_with_initial_capacity(uint32_t capacity) {
  // With zero capacity Slot would divide by zero, and doubling could never raise it.
  QTL_ENSURE_PTR(capacity != 0, QTL_ERR_MAP_INVALID_MAP_SIZE);
  qtl_blob mem{};
  QTL_TRY_PTR(qtl_alloc(&mem, sizeof(qtl_map)));
  qtl_map* map = reinterpret_cast<qtl_map*>(mem.data);
  *map = qtl_map{0, 0, false, nullptr};
  if (qtl_failed(Embiggen(map, capacity))) {
    qtl_free(&mem);
    return nullptr;
  }
  return map;
}

qtl_result qtl_map_add(qtl_map* map, qtl_blob* key, qtl_blob* value) {
  QTL_ENSURE_REF_RES(map);
  QTL_ENSURE_REF_RES(key);
  QTL_ENSURE_REF_RES(value);
  return Place(map, key, value, false);
}

qtl_result qtl_map_put(qtl_map* map, qtl_blob* key, qtl_blob* value) {
  QTL_ENSURE_REF_RES(map);
  QTL_ENSURE_REF_RES(key);
  QTL_ENSURE_REF_RES(value);
  return Place(map, key, value, true);
}

qtl_result qtl_map_complete(qtl_map* map) {
  QTL_ENSURE_REF_RES(map);
  map->immutable = true;
  return QTL_RESULT_OK;
}

qtl_result qtl_map_unlock(qtl_map* map) {
  QTL_ENSURE_REF_RES(map);
  map->immutable = false;
  return QTL_RESULT_OK;
}

// A miss is a success with key_found false and value left untouched.
qtl_result qtl_map_lookup(const qtl_map* map, qtl_blob* key, qtl_blob* value, bool* key_found) {
  QTL_ENSURE_REF_RES(map);
  QTL_ENSURE_REF_RES(key);
  QTL_ENSURE_REF_RES(value);
  QTL_ENSURE_REF_RES(key_found);
  QTL_ENSURE_RES(map->immutable, QTL_ERR_MAP_MUTABLE);
  uint32_t slot = 0;
  QTL_TRY_RES(Slot(map, key, &slot));
  const uint32_t start = slot;
  *key_found = false;
  do {
    const qtl_map_entry& e = map->table[slot];
    if (e.key.size == 0) break;
    if (SameKey(&e.key, key)) {
      // The result points into the map's own storage: the caller must not free it, and it ends
      // when the entry is replaced, the table grows or the map is freed.
      value->data = e.value.data;
      value->size = e.value.size;
      *key_found = true;
      break;
    }
    // A small table can be full, such as capacity 1 with one entry, so the walk also stops on
    // returning to its start.
    slot = (slot + 1) % map->capacity;
  } while (slot != start);
  return QTL_RESULT_OK;
}

qtl_result qtl_map_free(qtl_map* map) {
  // A missing map is nothing to free.
  if (map == nullptr) return QTL_RESULT_OK;
  for (uint32_t i = 0; i < map->capacity; ++i) {
    qtl_map_entry& e = map->table[i];
    if (e.key.size == 0) continue;
    QTL_TRY_RES(qtl_free(&e.key));
    QTL_TRY_RES(qtl_free(&e.value));
  }
  QTL_TRY_RES(qtl_free_object(reinterpret_cast<uint8_t**>(&map->table),
                              map->capacity * static_cast<uint32_t>(sizeof(qtl_map_entry))));
  // Only the local pointer can be cleared here; the caller's copy is left dangling.
  QTL_TRY_RES(QTL_FREE_OBJECT(&map, qtl_map));
  return QTL_RESULT_OK;
}

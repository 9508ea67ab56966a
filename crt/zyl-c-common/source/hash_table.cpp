// Open-addressing hash table with Robin Hood insertion and backward-shift
// deletion; the state is one block (header and slots) so clearing is one fill.
#include "zyl/common/hash_table.h"

#include <stddef.h>
#include <string.h>

#include "zyl/common/error.h"
#include "zyl/common/string.h"

namespace {

// Maps keys to values through caller-supplied hash, equality and destroy functions, and provides
// the lookup3 hashes and comparisons commonly plugged in. A key starts at the slot given by the
// low bits of its hash and moves on one slot at a time; entries stay ordered by distance from that
// home slot, which lets a search stop early. Inserting, removing and growing move entries, so
// element pointers and iterators last only until the next such change, except for deletes made
// through the iterator itself. A table must be initialised before use, and cleaning up twice does
// no harm.
struct hash_table_entry {
  zyl_hash_element element;
  uint64_t hash_code;  // 0 marks an empty slot
};

const double kMaxLoadFactor = 0.95;

}  // namespace

// Everything before slots is configuration and bookkeeping that growth copies to the new block as
// one piece. Fields that depend on the size are then recomputed.
struct hash_table_state {
  zyl_hash_fn* hash_fn;
  zyl_hash_callback_eq_fn* equals_fn;
  zyl_hash_callback_destroy_fn* destroy_key_fn;
  zyl_hash_callback_destroy_fn* destroy_value_fn;
  zyl_allocator* alloc;
  // A power of two and at least 2, so that mask can stand in for a modulo.
  size_t size;
  size_t entry_count;
  // Stays below size, so at least one slot is empty; the probe loops of Emplace and RemoveEntry
  // rely on that to end.
  size_t max_load;
  size_t mask;
  double max_load_factor;
  // Declared with one element, but the block is allocated with room for size of them.
  hash_table_entry slots[1];
};

namespace {

hash_table_entry* Slots(hash_table_state* state) {
  return reinterpret_cast<hash_table_entry*>(reinterpret_cast<uint8_t*>(state) + offsetof(hash_table_state, slots));
}

// The load factor can be compared exactly because it is copied from the constant and never
// computed.
bool StateIsValid(const hash_table_state* state) {
  return state != nullptr && state->hash_fn != nullptr && state->equals_fn != nullptr && state->alloc != nullptr &&
         state->size > 1 && (state->size & (state->size - 1)) == 0 && state->entry_count <= state->max_load &&
         state->max_load < state->size && state->max_load_factor == kMaxLoadFactor &&
         state->mask == state->size - 1;
}

void UpdateMaxLoad(hash_table_state* state) {
  const double load = static_cast<double>(state->size) * state->max_load_factor;
  // Converting a double that does not fit a size_t is undefined, so the limit is tested before the
  // cast.
  size_t max_load = load >= static_cast<double>(SIZE_MAX) ? SIZE_MAX : static_cast<size_t>(load);
  // Keeps one slot empty whatever the rounding does. Size 2 gives 1.9 and so 1 entry, size 4 gives
  // 3, size 64 gives 60.
  if (max_load >= state->size) {
    max_load = state->size - 1;
  }
  state->max_load = max_load;
}

// A block for size slots; null (with the error raised) when its byte count
// does not fit a size_t or the allocator fails. The size_t checks only keep
// the arithmetic whole: the table's limits come from zyl_mem_calloc's 32-bit
// rule, which refuses a block of 2^28 slots or more in either build (16 bytes
// a slot on i386, 24 on x86_64), and so an initial size above 2^31 and any
// doubling past it too, before an allocator is called.
hash_table_state* AllocState(const hash_table_state* header, size_t size) {
  size_t slot_bytes = 0;
  size_t total = 0;
  if (__builtin_mul_overflow(size, sizeof(hash_table_entry), &slot_bytes) ||
      __builtin_add_overflow(slot_bytes, offsetof(hash_table_state, slots), &total)) {
    zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    return nullptr;
  }
  // The zero fill matters: a hash code of 0 is what makes each slot empty.
  hash_table_state* state = static_cast<hash_table_state*>(zyl_mem_calloc(header->alloc, 1, total));
  if (state == nullptr) {
    return nullptr;
  }
  // Copies the header only. For a growing table the entries follow one by one, which is why the
  // count restarts at 0 below.
  memcpy(state, header, offsetof(hash_table_state, slots));
  state->size = size;
  state->mask = size - 1;
  state->entry_count = 0;
  UpdateMaxLoad(state);
  return state;
}

// The caller's hash function never sees a null key. A result of 0 becomes 1, since 0 marks an
// empty slot; a clash with another key's code is settled by KeysEqual.
uint64_t HashFor(const hash_table_state* state, const void* key) {
  if (key == nullptr) {
    return 42;
  }
  const uint64_t code = state->hash_fn(key);
  return code == 0 ? 1 : code;
}

// Null equals only null, and identical pointers match without a call, so equals_fn always gets two
// different, non-null keys.
bool KeysEqual(const hash_table_state* state, const void* a, const void* b) {
  return a == b || (a != nullptr && b != nullptr && state->equals_fn(a, b));
}

hash_table_entry* FindEntry(hash_table_state* state, uint64_t code, const void* key) {
  hash_table_entry* slots = Slots(state);
  size_t index = static_cast<size_t>(code) & state->mask;
  for (size_t probe = 0; probe <= state->size; ++probe) {
    hash_table_entry* entry = &slots[index];
    if (entry->hash_code == 0) {
      return nullptr;
    }
    // Distance of the resident from its home slot, with wrap-around: in a table of 8, an entry in
    // slot 1 whose home is 6 has (1 - 6) & 7 = 3.
    const size_t entry_probe = (index - static_cast<size_t>(entry->hash_code)) & state->mask;
    // Insertion would have displaced a resident closer to its home than the sought key is by now,
    // so the key cannot lie further on.
    if (entry_probe < probe) {
      return nullptr;
    }
    // Comparing the stored codes first spares most calls to equals_fn.
    if (entry->hash_code == code && KeysEqual(state, entry->element.key, key)) {
      return entry;
    }
    index = (index + 1) & state->mask;
  }
  return nullptr;
}

// Places an entry the table does not hold yet; returns the slot it landed in.
// The caller has made room.
hash_table_entry* Emplace(hash_table_state* state, hash_table_entry carried) {
  hash_table_entry* slots = Slots(state);
  // Remembers where the new entry itself lands; later writes in the loop only rehouse displaced
  // residents.
  hash_table_entry* placed = nullptr;
  size_t index = static_cast<size_t>(carried.hash_code) & state->mask;
  size_t probe = 0;
  for (;;) {
    hash_table_entry* slot = &slots[index];
    if (slot->hash_code == 0) {
      *slot = carried;
      if (placed == nullptr) {
        placed = slot;
      }
      break;
    }
    const size_t resident_probe = (index - static_cast<size_t>(slot->hash_code)) & state->mask;
    // The entry further from home takes the slot and the resident moves on. With A at its home 3
    // and B at its home 4 in a table of 8, a new C of home 3 passes A, takes slot 4, and B goes to
    // 5; slot 4 is returned.
    if (resident_probe < probe) {
      const hash_table_entry resident = *slot;
      *slot = carried;
      carried = resident;
      // The search continues for the displaced resident, so it must count from that entry's own
      // distance.
      probe = resident_probe;
      if (placed == nullptr) {
        placed = slot;
      }
    }
    index = (index + 1) & state->mask;
    ++probe;
  }
  ++state->entry_count;
  return placed;
}

// Doubles the slots. On failure the map still points to its old block and keeps all its entries.
int Grow(zyl_hash_table* map) {
  hash_table_state* old_state = map->p_impl;
  size_t new_size = 0;
  if (__builtin_mul_overflow(old_state->size, static_cast<size_t>(2), &new_size)) {
    return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
  }
  hash_table_state* new_state = AllocState(old_state, new_size);
  if (new_state == nullptr) {
    return ZYL_OP_ERR;
  }
  hash_table_entry* old_slots = Slots(old_state);
  for (size_t i = 0; i < old_state->size; ++i) {
    if (old_slots[i].hash_code != 0) {
      // Uses the stored hash code, so growing calls neither the hash nor the equality function.
      Emplace(new_state, old_slots[i]);
    }
  }
  // The keys and values live on in the new block, so only the memory is released and no destroy
  // function runs.
  zyl_mem_release(old_state->alloc, old_state);
  map->p_impl = new_state;
  return ZYL_OP_SUCCESS;
}

// Backward shift from the vacated slot; returns the slot finally emptied.
size_t RemoveEntry(hash_table_state* state, hash_table_entry* entry) {
  hash_table_entry* slots = Slots(state);
  --state->entry_count;
  size_t index = static_cast<size_t>(entry - slots);
  for (;;) {
    const size_t next = (index + 1) & state->mask;
    const hash_table_entry* candidate = &slots[next];
    // An entry in its home slot must not move back, as a search for it would start after it. If 3
    // and 4 hold entries of home 3, 5 one of home 4 and 6 one of home 6, removing slot 3 shifts
    // two entries and empties slot 5.
    if (candidate->hash_code == 0 || ((next - static_cast<size_t>(candidate->hash_code)) & state->mask) == 0) {
      break;
    }
    slots[index] = *candidate;
    index = next;
  }
  memset(&slots[index], 0, sizeof(slots[index]));
  return index;
}

// Leaves the slot itself as it is; the caller must vacate it. The callbacks may be handed a null
// key or value, since the table can store both.
void DestroyEntry(const hash_table_state* state, hash_table_entry* entry) {
  if (state->destroy_key_fn != nullptr) {
    state->destroy_key_fn(const_cast<void*>(entry->element.key));
  }
  if (state->destroy_value_fn != nullptr) {
    state->destroy_value_fn(entry->element.value);
  }
}

// Moves the iterator to the first occupied slot from start on and copies its element. If none is
// left, slot equals limit, which is the sign zyl_hash_iter_done looks for.
void SeekOccupied(zyl_hash_iter* iter, size_t start) {
  hash_table_state* state = iter->map->p_impl;
  hash_table_entry* slots = Slots(state);
  for (size_t i = start; i < iter->limit; ++i) {
    if (slots[i].hash_code != 0) {
      iter->slot = i;
      iter->element = slots[i].element;
      iter->status = ZYL_HASH_ITER_STATUS_READY_FOR_USE;
      return;
    }
  }
  iter->slot = iter->limit;
  iter->element.key = nullptr;
  iter->element.value = nullptr;
  iter->status = ZYL_HASH_ITER_STATUS_DONE;
}

}  // namespace

int zyl_hash_table_init(struct zyl_hash_table* map, struct zyl_allocator* alloc, size_t size, zyl_hash_fn* hash_fn,
                        zyl_hash_callback_eq_fn* equals_fn, zyl_hash_callback_destroy_fn* destroy_key_fn,
                        zyl_hash_callback_destroy_fn* destroy_value_fn) {
  ZYL_PRECONDITION(map != nullptr);
  ZYL_PRECONDITION(alloc != nullptr);
  ZYL_PRECONDITION(hash_fn != nullptr);
  ZYL_PRECONDITION(equals_fn != nullptr);
  // Cleared before anything can fail, so a map whose initialisation ran out of memory can still be
  // passed to clean-up.
  map->p_impl = nullptr;
  // Rounds up to a power of two: 0 gives 2, 5 gives 8, 100 gives 128. The size counts slots, not
  // entries, so 64 grows when the 61st entry arrives.
  size_t slots = 2;
  while (slots < size) {
    if (__builtin_mul_overflow(slots, static_cast<size_t>(2), &slots)) {
      return zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    }
  }
  // A temporary that only carries the settings into AllocState.
  hash_table_state header;
  memset(&header, 0, sizeof(header));
  header.hash_fn = hash_fn;
  header.equals_fn = equals_fn;
  header.destroy_key_fn = destroy_key_fn;
  header.destroy_value_fn = destroy_value_fn;
  header.alloc = alloc;
  header.max_load_factor = kMaxLoadFactor;
  map->p_impl = AllocState(&header, slots);
  return map->p_impl != nullptr ? ZYL_OP_SUCCESS : ZYL_OP_ERR;
}

void zyl_hash_table_clean_up(struct zyl_hash_table* map) {
  if (map->p_impl != nullptr) {
    // Destroys keys and values while the callbacks in the block are still readable.
    zyl_hash_table_clear(map);
    zyl_mem_release(map->p_impl->alloc, map->p_impl);
  }
  map->p_impl = nullptr;
}

// Each block carries its own allocator and callbacks, so exchanging the pointers swaps the tables
// whole.
void zyl_hash_table_swap(struct zyl_hash_table* a, struct zyl_hash_table* b) {
  hash_table_state* t = a->p_impl;
  a->p_impl = b->p_impl;
  b->p_impl = t;
}

// The target's old pointer is overwritten and not cleaned up, so it must hold no table. The source
// is left null, which clean-up accepts but lookups do not.
void zyl_hash_table_move(struct zyl_hash_table* to, struct zyl_hash_table* from) {
  to->p_impl = from->p_impl;
  from->p_impl = nullptr;
}

size_t zyl_hash_table_get_entry_count(const struct zyl_hash_table* map) { return map->p_impl->entry_count; }

// A missing key is no error: the call succeeds and the element pointer is null. A found element
// points into the slot, so its value can be changed in place.
int zyl_hash_table_find(const struct zyl_hash_table* map, const void* key, struct zyl_hash_element** p_elem) {
  hash_table_state* state = map->p_impl;
  hash_table_entry* entry = FindEntry(state, HashFor(state, key), key);
  *p_elem = entry != nullptr ? &entry->element : nullptr;
  return ZYL_OP_SUCCESS;
}

int zyl_hash_table_create(struct zyl_hash_table* map, const void* key, struct zyl_hash_element** p_elem,
                          int* was_created) {
  hash_table_state* state = map->p_impl;
  const uint64_t code = HashFor(state, key);
  hash_table_entry* entry = FindEntry(state, code, key);
  if (was_created != nullptr) {
    *was_created = entry == nullptr;
  }
  if (entry != nullptr) {
    *p_elem = &entry->element;
    return ZYL_OP_SUCCESS;
  }
  // Tested only once the key is known to be new, so finding an existing key never grows the table.
  // With 4 slots the limit is 3, and the fourth entry doubles it to 8.
  if (state->entry_count + 1 > state->max_load) {
    if (Grow(map) != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
    // Grow released the old block, so the pointer must be read again.
    state = map->p_impl;
  }
  hash_table_entry fresh;
  fresh.element.key = key;
  // A created element starts with a null value, which the caller fills in through the returned
  // pointer.
  fresh.element.value = nullptr;
  fresh.hash_code = code;
  *p_elem = &Emplace(state, fresh)->element;
  return ZYL_OP_SUCCESS;
}

int zyl_hash_table_put(struct zyl_hash_table* map, const void* key, void* value, int* was_created) {
  zyl_hash_element* element = nullptr;
  int created = 0;
  if (zyl_hash_table_create(map, key, &element, &created) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // Read after the create call, which may have replaced the block.
  const hash_table_state* state = map->p_impl;
  if (!created) {
    // The same key pointer is about to be stored again, so destroying it would leave a dead key in
    // the table.
    if (element->key != key && state->destroy_key_fn != nullptr) {
      state->destroy_key_fn(const_cast<void*>(element->key));
    }
    if (state->destroy_value_fn != nullptr) {
      state->destroy_value_fn(element->value);
    }
  }
  // The key is replaced along with the value, because an old key that differs may just have been
  // destroyed.
  element->key = key;
  element->value = value;
  if (was_created != nullptr) {
    *was_created = created;
  }
  return ZYL_OP_SUCCESS;
}

int zyl_hash_table_remove(struct zyl_hash_table* map, const void* key, struct zyl_hash_element* p_value,
                          int* was_present) {
  hash_table_state* state = map->p_impl;
  hash_table_entry* entry = FindEntry(state, HashFor(state, key), key);
  if (was_present != nullptr) {
    *was_present = entry != nullptr;
  }
  if (entry == nullptr) {
    return ZYL_OP_SUCCESS;
  }
  // With p_value the caller takes over key and value and no destroy function runs; without it the
  // table destroys them. For a missing key p_value is left untouched.
  if (p_value != nullptr) {
    *p_value = entry->element;
  } else {
    DestroyEntry(state, entry);
  }
  // Must come last, since the backward shift overwrites the slot that the lines above read.
  RemoveEntry(state, entry);
  return ZYL_OP_SUCCESS;
}

int zyl_hash_table_remove_element(struct zyl_hash_table* map, struct zyl_hash_element* p_value) {
  hash_table_state* state = map->p_impl;
  // The element is the first member of its slot.
  hash_table_entry* entry = reinterpret_cast<hash_table_entry*>(p_value);
  // Only a pointer into the table's own slots will do; the element copy inside an iterator fails
  // here. Key and value are not destroyed.
  ZYL_FATAL_ASSERT(entry >= Slots(state) && entry < Slots(state) + state->size);
  RemoveEntry(state, entry);
  return ZYL_OP_SUCCESS;
}

int zyl_hash_table_foreach(struct zyl_hash_table* map, int (*callback)(void* context, struct zyl_hash_element* p_element),
                           void* context) {
  for (zyl_hash_iter iter = zyl_hash_iter_begin(map); !zyl_hash_iter_done(&iter); zyl_hash_iter_next(&iter)) {
    // The callback gets the element in the slot and not the iterator's copy, so a value it changes
    // is kept.
    hash_table_entry* entry = &Slots(map->p_impl)[iter.slot];
    const int rv = callback(context, &entry->element);
    // Checked before the error bit, so a callback that returns both has its entry deleted and then
    // ends the walk. The entry's key and value are not destroyed.
    if (rv & ZYL_COMMON_HASH_TABLE_ITER_DELETE) {
      zyl_hash_iter_delete(&iter, false);
    }
    if (rv & ZYL_COMMON_HASH_TABLE_ITER_ERROR) {
      // An error already recorded on this thread is kept, so the callback's own code reaches the
      // caller.
      if (zyl_last_error() == ZYL_ERROR_SUCCESS) {
        zyl_raise_error(ZYL_ERROR_UNKNOWN);
      }
      return ZYL_OP_ERR;
    }
    if (!(rv & ZYL_COMMON_HASH_TABLE_ITER_CONTINUE)) {
      break;
    }
  }
  return ZYL_OP_SUCCESS;
}

bool zyl_hash_table_eq(const struct zyl_hash_table* a, const struct zyl_hash_table* b,
                       zyl_hash_callback_eq_fn* value_eq) {
  // With equal counts and distinct keys, finding each entry of a in b is enough; no second pass
  // from b is needed.
  if (zyl_hash_table_get_entry_count(a) != zyl_hash_table_get_entry_count(b)) {
    return false;
  }
  for (zyl_hash_iter iter = zyl_hash_iter_begin(a); !zyl_hash_iter_done(&iter); zyl_hash_iter_next(&iter)) {
    zyl_hash_element* other = nullptr;
    // The search uses b's hash and equality functions, so both tables should agree on what makes
    // keys equal.
    zyl_hash_table_find(b, iter.element.key, &other);
    if (other == nullptr) {
      return false;
    }
    void* va = iter.element.value;
    void* vb = other->value;
    // Identical pointers count as equal without a call, and value_eq never receives null.
    if (va != vb && (va == nullptr || vb == nullptr || !value_eq(va, vb))) {
      return false;
    }
  }
  return true;
}

void zyl_hash_table_clear(struct zyl_hash_table* map) {
  hash_table_state* state = map->p_impl;
  hash_table_entry* slots = Slots(state);
  // Without destroy functions the walk over the slots is skipped and the fill alone empties the
  // table. The size stays as it is, so a cleared table does not shrink.
  if (state->destroy_key_fn != nullptr || state->destroy_value_fn != nullptr) {
    for (size_t i = 0; i < state->size; ++i) {
      if (slots[i].hash_code != 0) {
        DestroyEntry(state, &slots[i]);
      }
    }
  }
  memset(slots, 0, state->size * sizeof(hash_table_entry));
  state->entry_count = 0;
}

struct zyl_hash_iter zyl_hash_iter_begin(const struct zyl_hash_table* map) {
  zyl_hash_iter iter;
  memset(&iter, 0, sizeof(iter));
  iter.map = map;
  // The limit can fall below the size later, when deletes move entries already visited to the end.
  iter.limit = map->p_impl->size;
  SeekOccupied(&iter, 0);
  return iter;
}

bool zyl_hash_iter_done(const struct zyl_hash_iter* iter) {
  return iter->slot == iter->limit;
}

void zyl_hash_iter_next(struct zyl_hash_iter* iter) {
  // After a delete the slot was stepped back (possibly to SIZE_MAX), so +1
  // looks at the current slot again, which now holds the shifted entry.
  SeekOccupied(iter, iter->slot + 1);
}

void zyl_hash_iter_delete(struct zyl_hash_iter* iter, bool destroy_contents) {
  // A second delete without a step in between fails here, because the status has changed by then.
  ZYL_FATAL_ASSERT(iter->status == ZYL_HASH_ITER_STATUS_READY_FOR_USE);
  hash_table_state* state = iter->map->p_impl;
  hash_table_entry* entry = &Slots(state)[iter->slot];
  if (destroy_contents) {
    DestroyEntry(state, entry);
  }
  const size_t vacated = RemoveEntry(state, entry);
  // The shift wrapped past the end and pulled an already visited entry in before the limit;
  // lowering the limit avoids a second visit. In a table of 8, deleting slot 7 may pull the entry
  // of slot 0 into 7 and empty slot 0, so the limit becomes 7.
  if (vacated < iter->slot || vacated >= iter->limit) {
    --iter->limit;
  }
  // Deleting at slot 0 wraps to SIZE_MAX, which the next step turns back into 0.
  --iter->slot;
  iter->status = ZYL_HASH_ITER_STATUS_DELETE_CALLED;
}

bool zyl_hash_table_is_valid(const struct zyl_hash_table* map) {
  return map != nullptr && StateIsValid(map->p_impl);
}

bool zyl_hash_iter_is_valid(const struct zyl_hash_iter* iter) {
  if (iter == nullptr || iter->map == nullptr || !zyl_hash_table_is_valid(iter->map)) {
    return false;
  }
  hash_table_state* state = iter->map->p_impl;
  if (iter->limit > state->size) {
    return false;
  }
  switch (iter->status) {
    case ZYL_HASH_ITER_STATUS_DONE:
      return iter->slot == iter->limit;
    case ZYL_HASH_ITER_STATUS_DELETE_CALLED:
      // Accepts the stepped-back position, including SIZE_MAX after a delete at slot 0.
      return iter->slot == SIZE_MAX || iter->slot <= iter->limit;
    case ZYL_HASH_ITER_STATUS_READY_FOR_USE:
      return iter->slot < iter->limit && Slots(state)[iter->slot].hash_code != 0;
  }
  return false;
}

// Bob Jenkins' lookup3 hashlittle2, byte-wise so it reads no byte past the key.
void zyl_hash_lookup3_hashlittle2(const void* key, size_t length, uint32_t* pc, uint32_t* pb) {
// The count must lie within 1..31, as a shift by 32 bits is undefined; the uses below stay between
// 4 and 25. The argument x is evaluated twice.
#define ZYL_ROT(x, k) (((x) << (k)) | ((x) >> (32 - (k))))
#define ZYL_MIX(a, b, c) \
  { \
    a -= c; a ^= ZYL_ROT(c, 4); c += b; \
    b -= a; b ^= ZYL_ROT(a, 6); a += c; \
    c -= b; c ^= ZYL_ROT(b, 8); b += a; \
    a -= c; a ^= ZYL_ROT(c, 16); c += b; \
    b -= a; b ^= ZYL_ROT(a, 19); a += c; \
    c -= b; c ^= ZYL_ROT(b, 4); b += a; \
  }
#define ZYL_FINAL(a, b, c) \
  { \
    c ^= b; c -= ZYL_ROT(b, 14); \
    a ^= c; a -= ZYL_ROT(c, 11); \
    b ^= a; b -= ZYL_ROT(a, 25); \
    c ^= b; c -= ZYL_ROT(b, 16); \
    a ^= c; a -= ZYL_ROT(c, 4); \
    b ^= a; b -= ZYL_ROT(a, 14); \
    c ^= b; c -= ZYL_ROT(b, 24); \
  }
  uint32_t a = 0xdeadbeef + static_cast<uint32_t>(length) + *pc;
  uint32_t b = a;
  uint32_t c = a;
  c += *pb;
  const uint8_t* k = static_cast<const uint8_t*>(key);
  // Strictly greater, so a non-empty key leaves 1 to 12 bytes for the switch and the final mix. A
  // 24-byte key takes one round here and 12 bytes there.
  while (length > 12) {
    // Words are built from single bytes, lowest first, so alignment and the machine's byte order
    // do not matter. The casts keep the shift by 24 out of signed int.
    a += k[0] + (static_cast<uint32_t>(k[1]) << 8) + (static_cast<uint32_t>(k[2]) << 16) +
         (static_cast<uint32_t>(k[3]) << 24);
    b += k[4] + (static_cast<uint32_t>(k[5]) << 8) + (static_cast<uint32_t>(k[6]) << 16) +
         (static_cast<uint32_t>(k[7]) << 24);
    c += k[8] + (static_cast<uint32_t>(k[9]) << 8) + (static_cast<uint32_t>(k[10]) << 16) +
         (static_cast<uint32_t>(k[11]) << 24);
    ZYL_MIX(a, b, c);
    length -= 12;
    k += 12;
  }
  switch (length) {
    case 12: c += static_cast<uint32_t>(k[11]) << 24; /* fall through */
    case 11: c += static_cast<uint32_t>(k[10]) << 16; /* fall through */
    case 10: c += static_cast<uint32_t>(k[9]) << 8; /* fall through */
    case 9: c += k[8]; /* fall through */
    case 8: b += static_cast<uint32_t>(k[7]) << 24; /* fall through */
    case 7: b += static_cast<uint32_t>(k[6]) << 16; /* fall through */
    case 6: b += static_cast<uint32_t>(k[5]) << 8; /* fall through */
    case 5: b += k[4]; /* fall through */
    case 4: a += static_cast<uint32_t>(k[3]) << 24; /* fall through */
    case 3: a += static_cast<uint32_t>(k[2]) << 16; /* fall through */
    case 2: a += static_cast<uint32_t>(k[1]) << 8; /* fall through */
    case 1: a += k[0]; break;
    // Reached only by an empty key, which skips the final mix and returns just the seeded start
    // values.
    case 0:
      *pc = c;
      *pb = b;
      return;
  }
  ZYL_FINAL(a, b, c);
  *pc = c;
  *pb = b;
#undef ZYL_ROT
#undef ZYL_MIX
#undef ZYL_FINAL
}

namespace {

// The seeds are local copies that the hash overwrites with its result: c becomes the low half and
// b the high half.
uint64_t HashBytes(const void* bytes, size_t len, uint32_t c, uint32_t b) {
  zyl_hash_lookup3_hashlittle2(bytes, len, &c, &b);
  return (static_cast<uint64_t>(b) << 32) | c;
}

}  // namespace

// Shares its seeds with the string and cursor hashes below, so equal bytes hash alike in all three
// forms. The terminator is not hashed.
uint64_t zyl_hash_c_string(const void* item) {
  const char* text = static_cast<const char*>(item);
  return HashBytes(text, strlen(text), 0x885A308D, 0x3243F6A8);
}

uint64_t zyl_hash_string(const void* item) {
  const zyl_string* str = static_cast<const zyl_string*>(item);
  return HashBytes(zyl_string_bytes(str), str->len, 0x885A308D, 0x3243F6A8);
}

uint64_t zyl_hash_byte_cursor_ptr(const void* item) {
  const zyl_byte_cursor* cursor = static_cast<const zyl_byte_cursor*>(item);
  return HashBytes(cursor->ptr, cursor->len, 0x885A308D, 0x3243F6A8);
}

// Hashes the address itself and not what it points to, which makes zyl_ptr_eq the matching
// comparison.
uint64_t zyl_hash_ptr(const void* item) { return HashBytes(&item, sizeof(item), 0x28AED2A6, 0x2B7E1516); }

// The second hash serves as the seed for hashing the bytes of the first, so swapping the arguments
// generally changes the result.
uint64_t zyl_hash_combine(uint64_t item1, uint64_t item2) {
  return HashBytes(&item1, sizeof(item1), static_cast<uint32_t>(item2 >> 32), static_cast<uint32_t>(item2));
}

bool zyl_hash_callback_c_str_eq(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

bool zyl_hash_callback_string_eq(const void* a, const void* b) {
  return zyl_string_eq(static_cast<const zyl_string*>(a), static_cast<const zyl_string*>(b));
}

void zyl_hash_callback_string_destroy(void* a) { zyl_string_destroy(static_cast<zyl_string*>(a)); }

bool zyl_ptr_eq(const void* a, const void* b) { return a == b; }

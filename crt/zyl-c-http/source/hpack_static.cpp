// The HPACK static table of RFC 7541 Appendix A and its reverse maps.
#include "zyl/http/private/hpack_static.h"

#include "zyl/common/hash_table.h"

namespace {

// Answers two questions about the fixed HPACK header table: which header sits at an index, and
// which index holds a given header or name. zyl_hpack_static_table_init() turns the literal rows
// into cursors and enters them in two hash tables, one keyed by name and value, the other by name
// alone. The find functions share FindIndex(), where 0 means no match, which works because HPACK
// indices start at 1. Init must run before the lookups can match anything, and clean-up turns them
// back into misses.
struct StaticRow {
  const char* name;
  const char* value;
};

const StaticRow kStaticRows[ZYL_HPACK_STATIC_TABLE_SIZE + 1] = {
    {"", ""},
    {":authority", ""},
    {":method", "GET"},
    {":method", "POST"},
    {":path", "/"},
    {":path", "/index.html"},
    {":scheme", "http"},
    {":scheme", "https"},
    {":status", "200"},
    {":status", "204"},
    {":status", "206"},
    {":status", "304"},
    {":status", "400"},
    {":status", "404"},
    {":status", "500"},
    {"accept-charset", ""},
    // With its space, as RFC 7541 Appendix A and every peer's table hold it:
    // "gzip,deflate" matches this row by name only.
    {"accept-encoding", "gzip, deflate"},
    {"accept-language", ""},
    {"accept-ranges", ""},
    {"accept", ""},
    {"access-control-allow-origin", ""},
    {"age", ""},
    {"allow", ""},
    {"authorization", ""},
    {"cache-control", ""},
    {"content-disposition", ""},
    {"content-encoding", ""},
    {"content-language", ""},
    {"content-length", ""},
    {"content-location", ""},
    {"content-range", ""},
    {"content-type", ""},
    {"cookie", ""},
    {"date", ""},
    {"etag", ""},
    {"expect", ""},
    {"expires", ""},
    {"from", ""},
    {"host", ""},
    {"if-match", ""},
    {"if-modified-since", ""},
    {"if-none-match", ""},
    {"if-range", ""},
    {"if-unmodified-since", ""},
    {"last-modified", ""},
    {"link", ""},
    {"location", ""},
    {"max-forwards", ""},
    {"proxy-authenticate", ""},
    {"proxy-authorization", ""},
    {"range", ""},
    {"referer", ""},
    {"refresh", ""},
    {"retry-after", ""},
    {"server", ""},
    {"set-cookie", ""},
    {"strict-transport-security", ""},
    {"transfer-encoding", ""},
    {"user-agent", ""},
    {"vary", ""},
    {"via", ""},
    {"www-authenticate", ""},
};

zyl_http_header s_static_header_table[ZYL_HPACK_STATIC_TABLE_SIZE + 1];
// Holds the names on their own, so that the name-only map has keys that are plain cursors and stay
// in place as long as the map does.
zyl_byte_cursor s_static_header_table_name_only[ZYL_HPACK_STATIC_TABLE_SIZE + 1];
zyl_hash_table s_static_header_reverse_lookup;
zyl_hash_table s_static_header_reverse_lookup_name_only;
bool s_static_table_built = false;

bool CursorEq(const void* a, const void* b) {
  return zyl_byte_cursor_eq(static_cast<const zyl_byte_cursor*>(a), static_cast<const zyl_byte_cursor*>(b));
}

// Gives 0 both for a missing key and for a table that is not built, so a caller falls back to
// sending the header without a static index.
size_t FindIndex(const zyl_hash_table* map, const void* key) {
  if (!s_static_table_built) {
    return 0;
  }
  zyl_hash_element* elem = nullptr;
  if (zyl_hash_table_find(map, key, &elem) != ZYL_OP_SUCCESS || elem == nullptr) {
    return 0;
  }
  // The index itself was stored in the value pointer, so it is cast back and never dereferenced.
  return reinterpret_cast<size_t>(elem->value);
}

}  // namespace

// Must cover the same bytes as zyl_hpack_header_eq(): headers that compare equal have to hash
// alike. The compression setting takes no part in either, so it cannot cause a miss.
uint64_t zyl_hpack_header_hash(const void* header) {
  const auto* h = static_cast<const zyl_http_header*>(header);
  return zyl_hash_combine(zyl_hash_byte_cursor_ptr(&h->name), zyl_hash_byte_cursor_ptr(&h->value));
}

bool zyl_hpack_header_eq(const void* a, const void* b) {
  const auto* left = static_cast<const zyl_http_header*>(a);
  const auto* right = static_cast<const zyl_http_header*>(b);
  return zyl_byte_cursor_eq(&left->name, &right->name) && zyl_byte_cursor_eq(&left->value, &right->value);
}

// Any failure here is fatal, so callers get no error to handle. No destroy callbacks are given,
// because keys point into static arrays and values are bare numbers.
void zyl_hpack_static_table_init(struct zyl_allocator* allocator) {
  int result = zyl_hash_table_init(&s_static_header_reverse_lookup, allocator, ZYL_HPACK_STATIC_TABLE_SIZE,
                                   zyl_hpack_header_hash, zyl_hpack_header_eq, nullptr, nullptr);
  ZYL_FATAL_ASSERT(ZYL_OP_SUCCESS == result);
  result = zyl_hash_table_init(&s_static_header_reverse_lookup_name_only, allocator, ZYL_HPACK_STATIC_TABLE_SIZE,
                               zyl_hash_byte_cursor_ptr, CursorEq, nullptr, nullptr);
  ZYL_FATAL_ASSERT(ZYL_OP_SUCCESS == result);
  // Row 0 is filled too, to keep array positions equal to HPACK indices, but the loop below stops
  // at 1 and leaves it out of the maps.
  for (size_t i = 0; i <= ZYL_HPACK_STATIC_TABLE_SIZE; ++i) {
    s_static_header_table[i].name = zyl_byte_cursor_from_c_str(kStaticRows[i].name);
    s_static_header_table[i].value = zyl_byte_cursor_from_c_str(kStaticRows[i].value);
    s_static_header_table[i].compression = ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE;
    s_static_header_table_name_only[i] = s_static_header_table[i].name;
  }
  // From the end, so that a name in several rows maps to its lowest index.
  for (size_t i = ZYL_HPACK_STATIC_TABLE_SIZE; i > 0; --i) {
    result = zyl_hash_table_put(&s_static_header_reverse_lookup, &s_static_header_table[i],
                                reinterpret_cast<void*>(i), nullptr);
    ZYL_FATAL_ASSERT(ZYL_OP_SUCCESS == result);
    result = zyl_hash_table_put(&s_static_header_reverse_lookup_name_only, &s_static_header_table_name_only[i],
                                reinterpret_cast<void*>(i), nullptr);
    ZYL_FATAL_ASSERT(ZYL_OP_SUCCESS == result);
  }
  // Set last, so that lookups miss until both maps are full.
  s_static_table_built = true;
}

void zyl_hpack_static_table_clean_up(void) {
  if (!s_static_table_built) {
    return;
  }
  // Cleared before the maps go, so later lookups return 0 without touching them, and a second
  // clean-up does nothing.
  s_static_table_built = false;
  zyl_hash_table_clean_up(&s_static_header_reverse_lookup);
  zyl_hash_table_clean_up(&s_static_header_reverse_lookup_name_only);
}

// Valid indices run from 1 to ZYL_HPACK_STATIC_TABLE_SIZE; others give null. The result points
// into the static array, so the caller must not free it.
const struct zyl_http_header* zyl_hpack_static_table_get(size_t index) {
  if (index == 0 || index > ZYL_HPACK_STATIC_TABLE_SIZE) {
    return nullptr;
  }
  return &s_static_header_table[index];
}

// Needs name and value to match byte for byte: ":status" with "404" gives 13, while ":status" with
// "403" gives 0, and the name lookup is then the next best choice.
size_t zyl_hpack_static_table_find(const struct zyl_http_header* header) {
  return FindIndex(&s_static_header_reverse_lookup, header);
}

// Returns the lowest row with this name, whatever its value: ":status" gives 8, the row that holds
// "200".
size_t zyl_hpack_static_table_find_name(struct zyl_byte_cursor name) {
  return FindIndex(&s_static_header_reverse_lookup_name_only, &name);
}

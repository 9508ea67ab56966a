// Sort-key getters, and the re-packing of bytes into keys without zero bytes.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

class SqlData;

// Properties a sort-key getter may have.
enum SortKeyProperties : int32_t {
    SORT_KEY_FIXED_LENGTH = 0,   // every key of the getter has the same length
    SORT_KEY_RETRIEVABLE = 1     // RetrieveData rebuilds the value from its key
};

// Turns one column's values into sort keys: byte strings that compare with
// memcmp (shorter prefix first) in the order of their values.
class ISortKeyGetter {
public:
    virtual ~ISortKeyGetter();

    // Writes the key of the value into out_key (which holds at least
    // GetSortKeyLength bytes) and returns its length.
    virtual uint32_t GetSortKey(const void* in_value, uint32_t in_valueLength, void* out_key,
                                uint32_t in_keyLength) = 0;

    // The key length the value will need.
    virtual uint32_t GetSortKeyLength(const void* in_value, uint32_t in_valueLength) = 0;

    // Whether the getter has the property; the base has none.
    virtual bool GetSortKeyProperty(SortKeyProperties in_property);

    // Rebuilds the value from its key into io_data, from in_offset and at most
    // in_length bytes (-1 for all); true when more data remain. The base
    // throws "NotImplYet".
    virtual bool RetrieveData(const void* in_key, uint32_t in_keyLength, SqlData& io_data,
                              int32_t in_offset, int32_t in_length);

    // Null-free packing: the input bits, most significant first, in groups of
    // seven, each group one byte with its top bit set; the last group padded
    // with zero bits. Equal-length packed strings keep the order of their inputs.

    // ceil(8n / 7). Throws "InvalidArgument" when that does not fit 32 bits.
    static uint32_t GetEncodeNullsBufferLength(const void* in_value, uint32_t in_length);

    // Writes GetEncodeNullsBufferLength(in_length) bytes and returns their
    // number; out_bytes must hold them (the length is not tested).
    static uint32_t EncodeNulls(const void* in_bytes, uint32_t in_length, void* out_bytes,
                                uint32_t in_outLength);

    // floor(7m / 8).
    static uint32_t GetDecodeNullsBufferLength(const void* in_bytes, uint32_t in_length);

    // Unpacks what EncodeNulls wrote and returns the number of bytes; out_bytes
    // must hold GetDecodeNullsBufferLength bytes. Input whose fill bits are not
    // zero, or that ends one byte into a group (which EncodeNulls never
    // writes), throws "InvalidArgument".
    static uint32_t DecodeNulls(const void* in_bytes, uint32_t in_length, void* out_bytes,
                                uint32_t in_outLength);
};

}  // namespace Support
}  // namespace Talvik

// What the nine interval kinds share: the shape of their fields, validation,
// the sign, comparison, sort keys, hashing and the text forms. Each kind is a
// plain record of unsigned 32-bit fields (the leading field first, a fraction
// last for the kinds with seconds) followed by IsNegative; the fields hold the
// magnitude and the sign lives in IsNegative alone.
#pragma once

#include <cstdint>
#include <string>

#include "SupportError.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// The largest leading field of a valid interval (nine digits).
const uint32_t TDW_INTERVAL_MAX_LEADING = 999999999;

// The description of one kind, read by the shared code.
struct TDWIntervalShape {
    uint8_t FieldCount;            // fields, the fraction included
    bool HasFraction;              // the last field is a fraction of a second
    const char* Separators;        // the separators in the order they appear
    uint8_t MinSeparators;         // fewest separators a text may have
    SupportErrorType InvalidKind;  // the kind's invalid-value error
    // The kind's smallest unit per field (the fraction excluded): the count
    // of a value is the sum of each field times its unit.
    uint64_t Units[4];
    // The largest value of each field that IsValid admits (the fraction excluded).
    uint32_t Limits[4];
};

template <typename K>
class TDWIntervalBase {
public:
    // Every field except a fraction within its limit.
    bool IsValid() const;
    // Every field, the fraction included, 4294967295; the sign is kept.
    void SetToInvalidValue();

    // Negative values order below non-negative ones, a negative zero directly
    // below zero; values of one sign order by their fields.
    bool operator==(const K& in_other) const;
    bool operator!=(const K& in_other) const;
    bool operator<(const K& in_other) const;
    bool operator<=(const K& in_other) const;
    bool operator>(const K& in_other) const;
    bool operator>=(const K& in_other) const;

    // Flips the sign in place (a zero becomes a negative zero).
    K& operator-();

    // 1 for non-negative (0 for negative), then each field big-endian,
    // inverted when negative: 1 + 4 bytes per field, byte-comparable.
    uint32_t GetSortKey(unsigned char* out_key, uint32_t in_keyLength) const;
    // The value hash of the fields and the sign byte at in_data (callers
    // pass a value's storage).
    uint64_t Hash(const void* in_data, uint32_t in_seed) const;

    // The kind's text parser with default precisions on NUL-terminated text,
    // a std::string or a wide string (as UTF-8).
    void Set(const char* in_value, bool in_throwOnError);
    void Set(const std::string& in_value, bool in_throwOnError);
    void Set(const talvik_wstring& in_value, bool in_throwOnError);

    // The text form; a fraction is written with its own digits.
    std::string ToString() const;

    static uint32_t GetKeyLength() { return 1u + 4u * K::s_shape.FieldCount; }

protected:
    TDWIntervalBase() = default;

    static uint32_t GetField(const K& in_value, int in_index)
    {
        return in_value.*(K::s_members[in_index]);
    }
    static void SetField(K& in_value, int in_index, uint32_t in_field)
    {
        in_value.*(K::s_members[in_index]) = in_field;
    }

    // What the constructor from fields does after storing them.
    void FinishFromFields();
    // The constructor from a sort key.
    void ReadSortKey(const unsigned char* in_key, bool in_validate);
    // The parser: the leading and fractional precisions (in_withPrecisions)
    // or none, and the throw mode.
    void Parse(const char* in_value, uint32_t in_length, bool in_withPrecisions,
               uint32_t in_leadingPrecision, uint32_t in_fractionalPrecision,
               bool in_throwOnError);
    // The text with in_precision fraction digits (-1: the fraction's own digits).
    std::string Format(int in_precision) const;

private:
    int CompareMagnitude(const K& in_other) const;
    K& Self() { return static_cast<K&>(*this); }
    const K& Self() const { return static_cast<const K&>(*this); }
};

}  // namespace Support
}  // namespace Talvik

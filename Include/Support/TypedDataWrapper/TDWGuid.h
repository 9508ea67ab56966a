// The value of the SQL GUID type and of SQL_C_GUID.
#pragma once

#include <cstdint>
#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// The four groups of a GUID (native integers, then eight bytes in text
// order) and whether the value came from a successful parse or from parts.
// The sixteen bytes of the groups as they lie in memory are what Hash covers.
class TDWGuid {
public:
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    unsigned char Data4[8];

    // All groups 0, not valid.
    TDWGuid();
    TDWGuid(uint32_t in_data1, uint16_t in_data2, uint16_t in_data3, const unsigned char* in_data4);
    // The copy is valid whatever the source's flag; assignment copies the flag.
    TDWGuid(const TDWGuid& in_other);
    TDWGuid& operator=(const TDWGuid& in_other) = default;

    // Parse text (see Set); a null text counts as length 0.
    TDWGuid(const char* in_text, bool in_throwOnError);
    TDWGuid(const char* in_text, uint32_t in_length, bool in_throwOnError);
    TDWGuid(const std::string& in_text, bool in_throwOnError);
    TDWGuid(const talvik_wstring& in_text, bool in_throwOnError);

    // From a 16-byte sort key; every key is a valid GUID.
    TDWGuid(const unsigned char* in_key, uint32_t in_keyLength, bool in_validate);

    // Parses 8-4-4-4-12 hexadecimal digits (either case), optionally within
    // braces, with blanks around. Invalid text throws "InvalidGuidValue"
    // (22018) with in_throwOnError, leaving the flag as it was; without it the
    // value becomes invalid.
    void Set(const char* in_text, bool in_throwOnError);
    void Set(const char* in_text, uint32_t in_length, bool in_throwOnError);
    void Set(const std::string& in_text, bool in_throwOnError);
    void Set(const talvik_wstring& in_text, bool in_throwOnError);

    bool IsValid() const { return m_isValid; }

    // The canonical 36 upper-case characters, no braces.
    void ToCharArray(char* out_text, bool in_terminate) const;
    void ToCharArray(char* out_text, uint32_t& out_length) const;
    // A new array of 37 characters (text and NUL) that the caller frees with delete[].
    char* ToCharArray(uint32_t& out_length) const;
    std::string ToString() const;

    // Data1, Data2, Data3 big-endian, then Data4: 16 bytes in value order.
    uint32_t GetSortKey(unsigned char* out_key, uint32_t in_keyLength) const;

    // The value hash of the 16 bytes at in_data (callers pass the value itself).
    uint64_t Hash(const void* in_data, uint32_t in_seed) const;

    // Equality needs equal groups and equal validity; the order looks at the
    // groups only.
    bool operator==(const TDWGuid& in_other) const;
    bool operator!=(const TDWGuid& in_other) const;
    bool operator<(const TDWGuid& in_other) const;
    bool operator<=(const TDWGuid& in_other) const;
    bool operator>(const TDWGuid& in_other) const;
    bool operator>=(const TDWGuid& in_other) const;

private:
    void SetText(const char* in_text, uint32_t in_length, bool in_throwOnError,
                 bool in_isUtf8);
    int Compare(const TDWGuid& in_other) const;

    bool m_isValid;
};

// Turns in_sourceLength / 2 pairs of hexadecimal digits into bytes; false at
// the first character that is not a digit (bytes before it stay written).
// With in_reversed the last pair goes to the first byte. Null pointers or an
// odd count end the process.
bool FromBinaryHex(const char* in_source, uint32_t in_sourceLength, unsigned char* in_target,
                   bool in_reversed);

}  // namespace Support
}  // namespace Talvik

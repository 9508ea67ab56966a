// A setting value: always held as text, with a tag naming the type it was
// made from. Typed readings parse the text on every call.
#pragma once

#include <cstdint>
#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// Carries one value between callers that write it as one type and read it as another. Constructors
// and assignments take strings, integers or bool and set text and tag together; the typed getters
// then work from the text, so the reading type need not match the writing one. Comparisons look at
// the text alone.
class Variant
{
public:
    enum ValueType {
        VARIANT_WSTRING = 0,
        VARIANT_STRING = 1,
        VARIANT_UINT16 = 2,
        VARIANT_UINT32 = 3,
        VARIANT_UINT64 = 4,
        VARIANT_INT16 = 5,
        VARIANT_INT32 = 6,
        VARIANT_INT64 = 7,
        VARIANT_NULL = 8,
        VARIANT_BOOL = 9
    };

    Variant();
    Variant(const talvik_wstring& in_value);
    Variant(const wchar_t* in_value);
    Variant(const std::string& in_value);
    // The pointer overloads matter: without them a literal would convert to bool, a built-in
    // conversion that beats the one to std::string.
    Variant(const char* in_value);
    Variant(unsigned short in_value);
    Variant(unsigned int in_value);
    Variant(unsigned long long in_value);
    Variant(short in_value);
    Variant(int in_value);
    // No overload takes plain long or unsigned long, so such an argument is ambiguous and needs a
    // cast.
    Variant(long long in_value);
    Variant(bool in_value);
    Variant(const Variant& in_other) = default;
    Variant& operator=(const Variant& in_other) = default;

    // Each typed assignment builds a temporary and copies it whole, so the old tag never outlives
    // the old text.
    Variant& operator=(const talvik_wstring& in_value) { return *this = Variant(in_value); }
    Variant& operator=(const wchar_t* in_value) { return *this = Variant(in_value); }
    Variant& operator=(const std::string& in_value) { return *this = Variant(in_value); }
    Variant& operator=(const char* in_value) { return *this = Variant(in_value); }
    Variant& operator=(unsigned short in_value) { return *this = Variant(in_value); }
    Variant& operator=(unsigned int in_value) { return *this = Variant(in_value); }
    Variant& operator=(unsigned long long in_value) { return *this = Variant(in_value); }
    Variant& operator=(short in_value) { return *this = Variant(in_value); }
    Variant& operator=(int in_value) { return *this = Variant(in_value); }
    Variant& operator=(long long in_value) { return *this = Variant(in_value); }
    Variant& operator=(bool in_value) { return *this = Variant(in_value); }

    ValueType GetValueType() const { return m_type; }
    // The reference points into this object, so a later assignment can change what it shows.
    const talvik_wstring& GetWStringValue() const { return m_value; }
    // The text as UTF-8.
    std::string GetStringValue() const;
    bool GetBoolValue() const;
    unsigned short GetUInt16Value() const;
    unsigned int GetUInt32Value() const;
    unsigned long long GetUInt64Value() const;
    uintptr_t GetUIntNativeValue() const;
    short GetInt16Value() const;
    int GetInt32Value() const;
    long long GetInt64Value() const;
    intptr_t GetIntNativeValue() const;

    void Swap(Variant& io_other);

    // The tag is ignored: a number and a string holding the same text are equal.
    bool operator==(const Variant& in_other) const { return m_value == in_other.m_value; }
    bool operator!=(const Variant& in_other) const { return !(m_value == in_other.m_value); }
    // Text order, not numeric: "10" sorts before "9".
    bool operator<(const Variant& in_other) const { return m_value < in_other.m_value; }

private:
    talvik_wstring m_value;
    ValueType m_type;
};

}  // namespace Support
}  // namespace Talvik

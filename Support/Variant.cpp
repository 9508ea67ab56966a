/*
 * Keeps a value as text together with a tag for the type it was built from. The numeric
 * constructors format their argument through NumberConverter, and the numeric getters parse that
 * text again on each call, whatever the tag says, so a Variant built from a string can be read as
 * a number. Of the getters here only GetBoolValue consults the tag, because the same text can mean
 * different things for a string and for a number.
 */
#include "Variant.h"

#include <type_traits>

#include "NumberConverter.h"

namespace Talvik {
namespace Support {

namespace {

// Made on first use, not at load: settings are read by other units' static
// initialisers, which C++ may run before this unit's.
const talvik_wstring& FalseText()
{
    static const talvik_wstring s_false("false");
    return s_false;
}

const talvik_wstring& NoText()
{
    static const talvik_wstring s_no("no");
    return s_no;
}

}  // namespace

Variant::Variant() : m_type(VARIANT_NULL) {}
Variant::Variant(const talvik_wstring& in_value) : m_value(in_value), m_type(VARIANT_WSTRING) {}
// Without the two pointer overloads a literal such as "no" would select the bool constructor:
// pointer to bool is a built-in conversion and outranks one through a string class.
Variant::Variant(const wchar_t* in_value) : m_value(in_value), m_type(VARIANT_WSTRING) {}
Variant::Variant(const std::string& in_value) : m_value(in_value), m_type(VARIANT_STRING) {}
Variant::Variant(const char* in_value) : m_value(in_value), m_type(VARIANT_STRING) {}
Variant::Variant(unsigned short in_value)
    : m_value(NumberConverter::ConvertUInt16ToString(in_value)), m_type(VARIANT_UINT16)
{
}
Variant::Variant(unsigned int in_value)
    : m_value(NumberConverter::ConvertUInt32ToString(in_value)), m_type(VARIANT_UINT32)
{
}
Variant::Variant(unsigned long long in_value)
    : m_value(NumberConverter::ConvertUInt64ToString(in_value)), m_type(VARIANT_UINT64)
{
}
Variant::Variant(short in_value)
    : m_value(NumberConverter::ConvertInt16ToString(in_value)), m_type(VARIANT_INT16)
{
}
Variant::Variant(int in_value)
    : m_value(NumberConverter::ConvertInt32ToString(in_value)), m_type(VARIANT_INT32)
{
}
Variant::Variant(long long in_value)
    : m_value(NumberConverter::ConvertInt64ToString(in_value)), m_type(VARIANT_INT64)
{
}
Variant::Variant(bool in_value) : m_value(in_value ? "1" : "0"), m_type(VARIANT_BOOL) {}

std::string Variant::GetStringValue() const { return m_value.GetAsAnsiString(ENC_UTF_8); }

bool Variant::GetBoolValue() const
{
    if (m_type == VARIANT_NULL)
        return false;
    // Must stay ahead of the CodeUnitAt(0) calls below, which need at least one code unit.
    if (m_value.IsNull() || m_value.GetLength() == 0)
        return false;
    if (m_type == VARIANT_WSTRING || m_type == VARIANT_STRING) {
        if (m_value.IsEqual(FalseText(), false) || m_value.IsEqual(NoText(), false))
            return false;
        // Single letters count only when they are the whole text: "N" is false, while "None" falls
        // through to true. So does "00", since strings are not parsed as numbers here.
        if (m_value.GetLength() == 1) {
            const char16_t c = m_value.CodeUnitAt(0);
            return !(c == u'0' || c == u'F' || c == u'f' || c == u'N' || c == u'n');
        }
        return true;
    }
    // Numbers and bools are judged by their first code unit, which relies on text without leading
    // zeros: "0" is false, "10" and "-5" are true.
    return m_value.CodeUnitAt(0) != u'0';
}

unsigned short Variant::GetUInt16Value() const
{
    return NumberConverter::ConvertWStringToUInt16(m_value, true);
}
unsigned int Variant::GetUInt32Value() const
{
    return NumberConverter::ConvertWStringToUInt32(m_value, true);
}
unsigned long long Variant::GetUInt64Value() const
{
    return NumberConverter::ConvertWStringToUInt64(m_value, true);
}
// Native readings are pointer-sized, as NumberConverter's native integers are
// (ODBC's INT NATIVE, 64 bits on x86_64): a 32-bit reading would refuse values
// that the returned type holds.
uintptr_t Variant::GetUIntNativeValue() const
{
    // The size is a compile-time constant, but both branches are compiled on every target, hence
    // the casts.
    if (sizeof(uintptr_t) == 8)
        return static_cast<uintptr_t>(NumberConverter::ConvertWStringToUInt64(m_value, true));
    return static_cast<uintptr_t>(NumberConverter::ConvertWStringToUInt32(m_value, true));
}
short Variant::GetInt16Value() const { return NumberConverter::ConvertWStringToInt16(m_value, true); }
int Variant::GetInt32Value() const { return NumberConverter::ConvertWStringToInt32(m_value, true); }
long long Variant::GetInt64Value() const
{
    return NumberConverter::ConvertWStringToInt64(m_value, true);
}
intptr_t Variant::GetIntNativeValue() const
{
    if (sizeof(intptr_t) == 8)
        return static_cast<intptr_t>(NumberConverter::ConvertWStringToInt64(m_value, true));
    return static_cast<intptr_t>(NumberConverter::ConvertWStringToInt32(m_value, true));
}

void Variant::Swap(Variant& io_other)
{
    // Text and tag must move together: "F" is false under a string tag but true under a numeric
    // one.
    m_value.Swap(io_other.m_value);
    std::swap(m_type, io_other.m_type);
}

}  // namespace Support
}  // namespace Talvik

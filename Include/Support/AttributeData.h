// AttributeData: one typed attribute or property value (a pointer, an owned
// wide string, or a 16-bit, 32-bit or pointer-sized integer), and
// VoidPtrConverter, which reads the pointer-sized value argument of the ODBC
// attribute functions.
#pragma once

#include <cstdint>

#include "AttributeType.h"
#include "AutoPtr.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// The display text of a type ("POINTER", "WSTRING", "INT32", "UINT32",
// "INT16", "UINT16", "INT NATIVE", "UINT NATIVE"); an invalid type stops the
// process.
talvik_wstring ToString(AttributeType in_type);

class AttributeData {
public:
    // Selects the constructor of one attribute type.
    template <AttributeType T>
    struct TypeTag {
    };

    AttributeData(int16_t in_value, TypeTag<ATTR_INT16>);
    AttributeData(uint16_t in_value, TypeTag<ATTR_UINT16>);
    AttributeData(int32_t in_value, TypeTag<ATTR_INT32>);
    AttributeData(uint32_t in_value, TypeTag<ATTR_UINT32>);
    AttributeData(intptr_t in_value, TypeTag<ATTR_INT_NATIVE>);
    AttributeData(uintptr_t in_value, TypeTag<ATTR_UINT_NATIVE>);
    AttributeData(void* in_value, TypeTag<ATTR_POINTER>);
    // Takes the string over, leaving io_value empty. The pointer must not be
    // null.
    explicit AttributeData(AutoPtr<talvik_wstring> io_value);

    AttributeData(const AttributeData&) = delete;
    AttributeData& operator=(const AttributeData&) = delete;
    ~AttributeData();

    // New heap values owned by the caller.
    static AttributeData* MakeNewInt16AttributeData(int16_t in_value);
    static AttributeData* MakeNewUInt16AttributeData(uint16_t in_value);
    static AttributeData* MakeNewInt32AttributeData(int32_t in_value);
    static AttributeData* MakeNewUInt32AttributeData(uint32_t in_value);
    static AttributeData* MakeNewIntNativeAttributeData(intptr_t in_value);
    static AttributeData* MakeNewUIntNativeAttributeData(uintptr_t in_value);
    static AttributeData* MakeNewPointerAttributeData(void* in_value);
    // Takes ownership of the (non-null) string; it is freed when the
    // allocation of the attribute fails.
    static AttributeData* MakeNewWStringAttributeData(talvik_wstring* in_value);
    // Stores a heap copy.
    static AttributeData* MakeNewWStringAttributeData(const talvik_wstring& in_value);

    // A value from its raw bytes in native byte order: the pointer and native
    // types read pointer-sized cells, INT32 and UINT32 four bytes, INT16 and
    // UINT16 two. WSTRING reads a signed 32-bit length L in bytes followed by L
    // bytes of UTF-16 in native order (an odd last byte is dropped); L below 1
    // raises "ProblemExtractingLength", another type "AttrTypeNotSupported".
    static AttributeData* MakeNewAttributeDataFromTalvikByte(AttributeType in_type,
                                                             const unsigned char* in_buffer);

    // True for 0 and 2 to 8.
    static bool IsAttributeType(int in_type);

    // A new heap value of the same type and value (a string is copied).
    AttributeData* Clone() const;

    AttributeType GetType() const { return m_type; }

    // Each getter accepts its own type and the narrower ones listed; any other
    // type raises InvalidOperationException (SI_ERR_INVALID_OPR).
    int16_t GetInt16Value() const;       // INT16
    uint16_t GetUInt16Value() const;     // UINT16
    int32_t GetInt32Value() const;       // INT32, INT16, UINT16
    uint32_t GetUInt32Value() const;     // UINT32, UINT16
    intptr_t GetIntNativeValue() const;  // INT NATIVE, INT32
    uintptr_t GetUIntNativeValue() const;  // UINT NATIVE, UINT32
    void* GetPointerValue() const;       // POINTER
    // The owned string; the attribute keeps it.
    talvik_wstring* GetWStringValue() const;  // WSTRING

    // Exchanges type and value (and the ownership of a string).
    void Swap(AttributeData& io_other) noexcept;

    // Decimal text of the integers, a copy of the string, and for a pointer
    // "0x" with its bytes in memory order as upper-case hexadecimal digits.
    talvik_wstring ToString() const;

    // Values of different types are unequal and order by type number.
    bool operator==(const AttributeData& in_other) const;
    bool operator!=(const AttributeData& in_other) const { return !(*this == in_other); }
    bool operator<(const AttributeData& in_other) const;

private:
    void CheckType() const;

    AttributeType m_type;
    // One cell of the pointer's width: handles and the SQLLEN/SQLULEN values
    // of the native types need 64 bits on x86_64 (32 on the i386 build), so
    // a raw POINTER or native value is that many bytes and a POINTER's text
    // carries two digits per byte of it.
    union {
        int16_t m_int16;
        uint16_t m_uint16;
        int32_t m_int32;
        uint32_t m_uint32;
        intptr_t m_intNative;
        uintptr_t m_uintNative;
        void* m_pointer;
        talvik_wstring* m_wstring;
    } m_value;
};

// Reads an integer or handle carried in a pointer-sized value argument.
class VoidPtrConverter {
public:
    VoidPtrConverter() {}

    // The low 32 bits of the argument.
    static int32_t GetInt32FromVoidPtr(void* in_value);
    static uint32_t GetUInt32FromVoidPtr(void* in_value);
    // The low 16 bits of the argument.
    static int16_t GetInt16FromVoidPtr(void* in_value);
    static uint16_t GetUInt16FromVoidPtr(void* in_value);
    // All of its bits.
    static intptr_t GetIntNativeFromVoidPtr(void* in_value);
    static uintptr_t GetUIntNativeFromVoidPtr(void* in_value);
    // The argument itself.
    static void* GetHandleFromVoidPtr(void* in_value) { return in_value; }
};

}  // namespace Support
}  // namespace Talvik

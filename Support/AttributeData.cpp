#include "AttributeData.h"

#include <cstring>

#include "ErrorException.h"
#include "NumberConverter.h"
#include "SupportException.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace Support {

namespace {

[[noreturn]] void ThrowWrongType(const char* in_getter)
{
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR),
                                           TALVIK_BROKEN_CALL_PARAMS(in_getter)));
}

template <typename T>
T ReadCell(const unsigned char* in_buffer)
{
    T value;
    std::memcpy(&value, in_buffer, sizeof(T));
    return value;
}

// Orders two values of one type: -1, 0 or 1.
template <typename T>
int Order(T in_left, T in_right)
{
    return in_left < in_right ? -1 : (in_right < in_left ? 1 : 0);
}

}  // namespace

talvik_wstring ToString(AttributeType in_type)
{
    switch (in_type) {
    case ATTR_POINTER:
        return talvik_wstring("POINTER");
    case ATTR_WSTRING:
        return talvik_wstring("WSTRING");
    case ATTR_INT32:
        return talvik_wstring("INT32");
    case ATTR_UINT32:
        return talvik_wstring("UINT32");
    case ATTR_INT16:
        return talvik_wstring("INT16");
    case ATTR_UINT16:
        return talvik_wstring("UINT16");
    case ATTR_INT_NATIVE:
        return talvik_wstring("INT NATIVE");
    case ATTR_UINT_NATIVE:
        return talvik_wstring("UINT NATIVE");
    }
    TALVIK_INVALID_ENUM(in_type);
}

// Constructors ---------------------------------------------------------------

AttributeData::AttributeData(int16_t in_value, TypeTag<ATTR_INT16>) : m_type(ATTR_INT16)
{
    m_value.m_uintNative = 0;
    m_value.m_int16 = in_value;
}

AttributeData::AttributeData(uint16_t in_value, TypeTag<ATTR_UINT16>) : m_type(ATTR_UINT16)
{
    m_value.m_uintNative = 0;
    m_value.m_uint16 = in_value;
}

AttributeData::AttributeData(int32_t in_value, TypeTag<ATTR_INT32>) : m_type(ATTR_INT32)
{
    m_value.m_uintNative = 0;
    m_value.m_int32 = in_value;
}

AttributeData::AttributeData(uint32_t in_value, TypeTag<ATTR_UINT32>) : m_type(ATTR_UINT32)
{
    m_value.m_uintNative = 0;
    m_value.m_uint32 = in_value;
}

AttributeData::AttributeData(intptr_t in_value, TypeTag<ATTR_INT_NATIVE>)
    : m_type(ATTR_INT_NATIVE)
{
    m_value.m_intNative = in_value;
}

AttributeData::AttributeData(uintptr_t in_value, TypeTag<ATTR_UINT_NATIVE>)
    : m_type(ATTR_UINT_NATIVE)
{
    m_value.m_uintNative = in_value;
}

AttributeData::AttributeData(void* in_value, TypeTag<ATTR_POINTER>) : m_type(ATTR_POINTER)
{
    m_value.m_pointer = in_value;
}

AttributeData::AttributeData(AutoPtr<talvik_wstring> io_value) : m_type(ATTR_WSTRING)
{
    TALVIK_ASSERT(!io_value.IsNull());
    m_value.m_wstring = io_value.Detach();
}

AttributeData::~AttributeData()
{
    if (m_type == ATTR_WSTRING)
        delete m_value.m_wstring;
}

// Factories ------------------------------------------------------------------

AttributeData* AttributeData::MakeNewInt16AttributeData(int16_t in_value)
{
    return new AttributeData(in_value, TypeTag<ATTR_INT16>());
}

AttributeData* AttributeData::MakeNewUInt16AttributeData(uint16_t in_value)
{
    return new AttributeData(in_value, TypeTag<ATTR_UINT16>());
}

AttributeData* AttributeData::MakeNewInt32AttributeData(int32_t in_value)
{
    return new AttributeData(in_value, TypeTag<ATTR_INT32>());
}

AttributeData* AttributeData::MakeNewUInt32AttributeData(uint32_t in_value)
{
    return new AttributeData(in_value, TypeTag<ATTR_UINT32>());
}

AttributeData* AttributeData::MakeNewIntNativeAttributeData(intptr_t in_value)
{
    return new AttributeData(in_value, TypeTag<ATTR_INT_NATIVE>());
}

AttributeData* AttributeData::MakeNewUIntNativeAttributeData(uintptr_t in_value)
{
    return new AttributeData(in_value, TypeTag<ATTR_UINT_NATIVE>());
}

AttributeData* AttributeData::MakeNewPointerAttributeData(void* in_value)
{
    return new AttributeData(in_value, TypeTag<ATTR_POINTER>());
}

AttributeData* AttributeData::MakeNewWStringAttributeData(talvik_wstring* in_value)
{
    TALVIK_ASSERT(in_value);
    // Owns the string until the attribute has it, also when new fails.
    AutoPtr<talvik_wstring> value(in_value);
    return new AttributeData(std::move(value));
}

AttributeData* AttributeData::MakeNewWStringAttributeData(const talvik_wstring& in_value)
{
    return MakeNewWStringAttributeData(new talvik_wstring(in_value));
}

AttributeData* AttributeData::MakeNewAttributeDataFromTalvikByte(AttributeType in_type,
                                                                 const unsigned char* in_buffer)
{
    TALVIK_ASSERT(in_buffer);
    switch (in_type) {
    case ATTR_POINTER:
        return MakeNewPointerAttributeData(ReadCell<void*>(in_buffer));
    case ATTR_INT32:
        return MakeNewInt32AttributeData(ReadCell<int32_t>(in_buffer));
    case ATTR_UINT32:
        return MakeNewUInt32AttributeData(ReadCell<uint32_t>(in_buffer));
    case ATTR_INT_NATIVE:
        return MakeNewIntNativeAttributeData(ReadCell<intptr_t>(in_buffer));
    case ATTR_UINT_NATIVE:
        return MakeNewUIntNativeAttributeData(ReadCell<uintptr_t>(in_buffer));
    case ATTR_INT16:
        return MakeNewInt16AttributeData(ReadCell<int16_t>(in_buffer));
    case ATTR_UINT16:
        return MakeNewUInt16AttributeData(ReadCell<uint16_t>(in_buffer));
    case ATTR_WSTRING: {
        const int32_t length = ReadCell<int32_t>(in_buffer);
        if (length < 1) {
            TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR,
                                        talvik_wstring("ProblemExtractingLength")));
        }
        const int32_t units = length / 2;
        AutoPtr<talvik_wstring> text(new talvik_wstring(""));
        if (units > 0) {
            char16_t* buffer = text->GetWritableBuffer(units * 2);
            std::memcpy(buffer, in_buffer + sizeof(int32_t),
                        static_cast<size_t>(units) * sizeof(char16_t));
            text->ReleaseWritableBuffer(units * 2);
        }
        return new AttributeData(std::move(text));
    }
    }
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR,
                                talvik_wstring("AttrTypeNotSupported")));
}

bool AttributeData::IsAttributeType(int in_type)
{
    return in_type == ATTR_POINTER || (in_type >= ATTR_WSTRING && in_type <= ATTR_UINT_NATIVE);
}

void AttributeData::CheckType() const
{
    if (!IsAttributeType(m_type))
        TALVIK_ABORT("Invalid attribute type %d", static_cast<int>(m_type));
}

AttributeData* AttributeData::Clone() const
{
    CheckType();
    if (m_type == ATTR_WSTRING)
        return MakeNewWStringAttributeData(*m_value.m_wstring);
    AttributeData* copy = new AttributeData(m_value.m_uintNative, TypeTag<ATTR_UINT_NATIVE>());
    copy->m_type = m_type;
    copy->m_value = m_value;
    return copy;
}

// Getters --------------------------------------------------------------------

int16_t AttributeData::GetInt16Value() const
{
    CheckType();
    if (m_type != ATTR_INT16)
        ThrowWrongType("GetInt16Value");
    return m_value.m_int16;
}

uint16_t AttributeData::GetUInt16Value() const
{
    CheckType();
    if (m_type != ATTR_UINT16)
        ThrowWrongType("GetUInt16Value");
    return m_value.m_uint16;
}

int32_t AttributeData::GetInt32Value() const
{
    CheckType();
    switch (m_type) {
    case ATTR_INT32:
        return m_value.m_int32;
    case ATTR_INT16:
        return m_value.m_int16;
    case ATTR_UINT16:
        return m_value.m_uint16;
    default:
        ThrowWrongType("GetInt32Value");
    }
}

uint32_t AttributeData::GetUInt32Value() const
{
    CheckType();
    switch (m_type) {
    case ATTR_UINT32:
        return m_value.m_uint32;
    case ATTR_UINT16:
        return m_value.m_uint16;
    default:
        ThrowWrongType("GetUInt32Value");
    }
}

intptr_t AttributeData::GetIntNativeValue() const
{
    CheckType();
    switch (m_type) {
    case ATTR_INT_NATIVE:
        return m_value.m_intNative;
    case ATTR_INT32:
        return m_value.m_int32;
    default:
        ThrowWrongType("GetIntNativeValue");
    }
}

uintptr_t AttributeData::GetUIntNativeValue() const
{
    CheckType();
    switch (m_type) {
    case ATTR_UINT_NATIVE:
        return m_value.m_uintNative;
    case ATTR_UINT32:
        return m_value.m_uint32;
    default:
        ThrowWrongType("GetUIntNativeValue");
    }
}

void* AttributeData::GetPointerValue() const
{
    CheckType();
    if (m_type != ATTR_POINTER)
        ThrowWrongType("GetPointerValue");
    return m_value.m_pointer;
}

talvik_wstring* AttributeData::GetWStringValue() const
{
    CheckType();
    if (m_type != ATTR_WSTRING)
        ThrowWrongType("GetWStringValue");
    return m_value.m_wstring;
}

void AttributeData::Swap(AttributeData& io_other) noexcept
{
    std::swap(m_type, io_other.m_type);
    std::swap(m_value, io_other.m_value);
}

talvik_wstring AttributeData::ToString() const
{
    switch (m_type) {
    case ATTR_POINTER: {
        static const char s_hex[] = "0123456789ABCDEF";
        unsigned char bytes[sizeof(void*)];
        std::memcpy(bytes, &m_value.m_pointer, sizeof(bytes));
        std::string text("0x");
        for (unsigned char byte : bytes) {
            text += s_hex[byte >> 4];
            text += s_hex[byte & 0x0F];
        }
        return talvik_wstring(text);
    }
    case ATTR_WSTRING:
        return *m_value.m_wstring;
    case ATTR_INT32:
        return NumberConverter::ConvertInt32ToWString(m_value.m_int32);
    case ATTR_UINT32:
        return NumberConverter::ConvertUInt32ToWString(m_value.m_uint32);
    case ATTR_INT16:
        return NumberConverter::ConvertInt16ToWString(m_value.m_int16);
    case ATTR_UINT16:
        return NumberConverter::ConvertUInt16ToWString(m_value.m_uint16);
    case ATTR_INT_NATIVE:
        return NumberConverter::ConvertIntNativeToWString(m_value.m_intNative);
    case ATTR_UINT_NATIVE:
        return NumberConverter::ConvertUIntNativeToWString(m_value.m_uintNative);
    }
    TALVIK_INVALID_ENUM(m_type);
}

// Comparison -----------------------------------------------------------------

bool AttributeData::operator==(const AttributeData& in_other) const
{
    CheckType();
    in_other.CheckType();
    if (m_type != in_other.m_type)
        return false;
    switch (m_type) {
    case ATTR_WSTRING:
        return *m_value.m_wstring == *in_other.m_value.m_wstring;
    case ATTR_INT16:
    case ATTR_UINT16:
        return m_value.m_uint16 == in_other.m_value.m_uint16;
    case ATTR_INT32:
    case ATTR_UINT32:
        return m_value.m_uint32 == in_other.m_value.m_uint32;
    default:
        return m_value.m_uintNative == in_other.m_value.m_uintNative;
    }
}

bool AttributeData::operator<(const AttributeData& in_other) const
{
    CheckType();
    in_other.CheckType();
    if (m_type != in_other.m_type)
        return m_type < in_other.m_type;
    switch (m_type) {
    case ATTR_WSTRING:
        return *m_value.m_wstring < *in_other.m_value.m_wstring;
    case ATTR_INT16:
        return Order(m_value.m_int16, in_other.m_value.m_int16) < 0;
    case ATTR_UINT16:
        return Order(m_value.m_uint16, in_other.m_value.m_uint16) < 0;
    case ATTR_INT32:
        return Order(m_value.m_int32, in_other.m_value.m_int32) < 0;
    case ATTR_UINT32:
        return Order(m_value.m_uint32, in_other.m_value.m_uint32) < 0;
    case ATTR_INT_NATIVE:
        return Order(m_value.m_intNative, in_other.m_value.m_intNative) < 0;
    default:  // POINTER and UINT NATIVE
        return Order(m_value.m_uintNative, in_other.m_value.m_uintNative) < 0;
    }
}

// VoidPtrConverter -----------------------------------------------------------

int32_t VoidPtrConverter::GetInt32FromVoidPtr(void* in_value)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(in_value));
}

uint32_t VoidPtrConverter::GetUInt32FromVoidPtr(void* in_value)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in_value));
}

int16_t VoidPtrConverter::GetInt16FromVoidPtr(void* in_value)
{
    return static_cast<int16_t>(reinterpret_cast<uintptr_t>(in_value));
}

uint16_t VoidPtrConverter::GetUInt16FromVoidPtr(void* in_value)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(in_value));
}

intptr_t VoidPtrConverter::GetIntNativeFromVoidPtr(void* in_value)
{
    return reinterpret_cast<intptr_t>(in_value);
}

uintptr_t VoidPtrConverter::GetUIntNativeFromVoidPtr(void* in_value)
{
    return reinterpret_cast<uintptr_t>(in_value);
}

}  // namespace Support
}  // namespace Talvik

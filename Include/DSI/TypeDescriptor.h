// Type descriptors: how a value of a standard SQL type lies in memory, as a
// list of fields (kind, byte offset, byte size), the size of the whole value
// and, for exact numerics, a validation function. A server that ships values
// by their layout reads them through ServerSemantics::CreateTypeDescriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Talvik {
namespace Support {
class SqlTypeMetadata;
}  // namespace Support

namespace DSI {

class Field {
public:
    enum FieldType : int32_t {
        FIELD_INT8 = 0,
        FIELD_UINT8 = 1,
        FIELD_INT16 = 2,
        FIELD_UINT16 = 3,
        FIELD_INT32 = 4,
        FIELD_UINT32 = 5,
        FIELD_INT64 = 6,
        FIELD_UINT64 = 7,
        FIELD_DOUBLE = 8,
        FIELD_FLOAT = 9,
        FIELD_BYTES = 10,
        FIELD_VAR_BYTES = 11
    };

    // The fixed-size kinds take their own size whatever in_size says; the
    // two byte kinds take in_size. An unknown kind throws std::runtime_error.
    Field(FieldType in_type, unsigned int in_offset, unsigned int in_size);

    // The column-type number of a kind (0 for the byte kinds).
    static int32_t FieldTypeToColType(FieldType in_type);

    FieldType m_type;
    uint32_t m_offset;
    uint32_t m_size;
};

class TypeDescriptor {
public:
    // (opaque pointer, address of a value, its length in bytes).
    typedef void (*ValidateFunction)(const void*, const void*, unsigned int);

    // The fields stay in the given order; the layout is checked first
    // (non-empty, no overlap, a variable field only at the highest offset, a
    // non-zero type size large enough) and std::runtime_error thrown.
    TypeDescriptor(const std::vector<Field>& in_fields, size_t in_typeSize,
                   ValidateFunction in_validate = nullptr, const void* in_opaque = nullptr);
    TypeDescriptor(const Field& in_field, size_t in_typeSize, ValidateFunction in_validate = nullptr,
                   const void* in_opaque = nullptr);

    static TypeDescriptor InitExactNumericDesc();
    // A copy of the descriptor of a standard type's in-memory value; throws
    // std::runtime_error for a non-standard or non-SQL type.
    static TypeDescriptor GetDescriptorForStandardType(const Support::SqlTypeMetadata& in_metadata);

    const std::vector<Field>& GetFields() const { return m_fields; }
    // 0: the size is not fixed.
    size_t GetTypeSize() const { return m_typeSize; }
    ValidateFunction GetValidateFunction() const { return m_validate; }
    const void* GetOpaque() const { return m_opaque; }
    // Calls the validation function, when there is one, with the opaque
    // pointer kept beside it.
    void Validate(const void* in_value, unsigned int in_length) const;

private:
    std::vector<Field> m_fields;
    size_t m_typeSize;
    ValidateFunction m_validate;
    const void* m_opaque;
};

}  // namespace DSI
}  // namespace Talvik

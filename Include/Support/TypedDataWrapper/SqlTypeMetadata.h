// The description of one SQL value: what the ODBC descriptors and
// SQLGetTypeInfo report of its type, and the sizes derived from it.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/TypeMetadata.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;
class SqlTypeMetadataFactory;

// Whether a SQL value holder owns and grows its buffer or works on bytes its
// user attaches.
enum TDWBufferOwnership : int32_t {
    TDW_BUFFER_OWNED = 0,
    TDW_BUFFER_ATTACHED = 1
};

// Made and reset only by SqlTypeMetadataFactory, which it keeps a borrowed
// link to (the factory must outlive it). One owner, no lock.
class SqlTypeMetadata : public TypeMetadata {
public:
    explicit SqlTypeMetadata(SqlTypeMetadataFactory* in_factory);
    // Copies every field, the factory link included.
    SqlTypeMetadata(const SqlTypeMetadata& in_other);
    // Copies every field except the factory link, which stays.
    SqlTypeMetadata& operator=(const SqlTypeMetadata& in_other);
    ~SqlTypeMetadata() override;

    // Exact numerics only: a negative precision, then a negative scale, throws.
    void CheckValidity() const override;

    // The character, wide-character and binary types answer the given length;
    // the others derive it from precision and leading precision, or store it.
    virtual uint32_t GetColumnSize(uint32_t in_length) const;
    // The 64-bit form throws "NumberCastError" for a length beyond 32 bits on
    // a type that is not character or binary.
    virtual uint64_t GetColumnSize(uint64_t in_length) const;
    virtual uint32_t GetDisplaySize(uint32_t in_length) const;
    // Byte alignment of the value in a buffer.
    virtual uint32_t GetAlignment() const;
    // Stores the scale without a check.
    virtual void SetScale(int16_t in_scale);
    // Checks the precision for intervals, exact numerics, times and timestamps
    // (the field is left unchanged when it throws); exact numerics also set
    // their octet length.
    virtual void SetPrecision(int16_t in_precision);
    // A new copy, owned by the caller.
    virtual SqlTypeMetadata* Clone() const;

    // Intervals: above 9 throws "MaxPrecisionExceeded", leaving the field as it was.
    void SetLengthOrIntervalPrecision(uint32_t in_value);
    // Asks the factory, which may change the TDW type, display size, local
    // type name and, for BIGINT, the column size and precision.
    void SetIsUnsigned(bool in_isUnsigned);
    // Recomputes whether the precision applies from the family flags.
    void OnSqlTypeSet();

    void SetColumnSize(uint32_t in_size) { m_columnSize = in_size; }
    void SetDisplaySize(uint32_t in_size) { m_displaySize = in_size; }
    void SetDataSourceType(int16_t in_type) { m_dataSourceType = in_type; }
    void SetSqlType(int16_t in_type) { m_sqlType = in_type; }
    void SetUserDataType(uint16_t in_type) { m_userDataType = in_type; }
    void SetVerboseType(int16_t in_type) { m_verboseType = in_type; }
    void SetDataTypeVersion(int16_t in_version) { m_dataTypeVersion = in_version; }
    void SetIntervalCode(int16_t in_code) { m_intervalCode = in_code; }
    void SetCreateParams(const talvik_wstring& in_text) { m_createParams = in_text; }
    void SetLiteralPrefix(const talvik_wstring& in_text) { m_literalPrefix = in_text; }
    void SetLiteralSuffix(const talvik_wstring& in_text) { m_literalSuffix = in_text; }
    void SetLocalTypeName(const talvik_wstring& in_text) { m_localTypeName = in_text; }
    void SetTypeName(const talvik_wstring& in_text) { m_typeName = in_text; }
    void SetBufferOwnership(TDWBufferOwnership in_ownership) { m_bufferOwnership = in_ownership; }
    void SetIsFixedPrecScale(bool in_flag) { m_isFixedPrecScale = in_flag; }
    void SetIsWideType(bool in_flag) { m_isWideType = in_flag; }

    // The stored sizes (GetColumnSize and GetDisplaySize derive theirs for
    // most types).
    uint32_t GetStoredColumnSize() const { return m_columnSize; }
    uint32_t GetStoredDisplaySize() const { return m_displaySize; }
    int16_t GetDataSourceType() const { return m_dataSourceType; }
    int16_t GetSqlType() const { return m_sqlType; }
    uint16_t GetUserDataType() const { return m_userDataType; }
    int16_t GetVerboseType() const { return m_verboseType; }
    int16_t GetDataTypeVersion() const { return m_dataTypeVersion; }
    int16_t GetIntervalCode() const { return m_intervalCode; }
    uint32_t GetLengthOrIntervalPrecision() const { return m_lengthOrIntervalPrecision; }
    int16_t GetScale() const { return m_scale; }
    int16_t GetPrecision() const { return m_precision; }
    const talvik_wstring& GetCreateParams() const { return m_createParams; }
    const talvik_wstring& GetLiteralPrefix() const { return m_literalPrefix; }
    const talvik_wstring& GetLiteralSuffix() const { return m_literalSuffix; }
    const talvik_wstring& GetLocalTypeName() const { return m_localTypeName; }
    const talvik_wstring& GetTypeName() const { return m_typeName; }
    TDWBufferOwnership GetBufferOwnership() const { return m_bufferOwnership; }
    bool IsFixedPrecScale() const { return m_isFixedPrecScale; }
    bool IsUnsigned() const { return m_isUnsigned; }
    bool IsWideType() const { return m_isWideType; }
    bool IsPrecisionApplicable() const { return m_isPrecisionApplicable; }
    SqlTypeMetadataFactory* GetFactory() const { return m_factory; }

    // The flags source associated with the factory, null when none.
    IConversionFlagsSource* GetConversionFlagsSource() const;

private:
    friend class SqlTypeMetadataFactory;

    // Column size or display size of an interval from its leading precision
    // and precision; ends the process for a code that is not an interval.
    uint32_t IntervalSize(bool in_display) const;

    SqlTypeMetadataFactory* m_factory;
    uint32_t m_columnSize;
    uint32_t m_displaySize;
    int16_t m_dataSourceType;
    int16_t m_sqlType;
    uint16_t m_userDataType;
    int16_t m_verboseType;
    int16_t m_dataTypeVersion;
    int16_t m_intervalCode;
    uint32_t m_lengthOrIntervalPrecision;
    int16_t m_scale;
    int16_t m_precision;
    talvik_wstring m_createParams;
    talvik_wstring m_literalPrefix;
    talvik_wstring m_literalSuffix;
    talvik_wstring m_localTypeName;
    talvik_wstring m_typeName;
    TDWBufferOwnership m_bufferOwnership;
    bool m_isFixedPrecScale;
    bool m_isUnsigned;
    bool m_isWideType;
    bool m_isPrecisionApplicable;
};

}  // namespace Support
}  // namespace Talvik

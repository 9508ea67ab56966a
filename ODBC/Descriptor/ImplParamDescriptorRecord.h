// ImplParamDescriptorRecord: one record of an implementation parameter
// descriptor, the description of one parameter marker (SQL type, size,
// direction, name) as the data store receives it. The descriptor and the
// parameter sources read and write it with the statement's lock held.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "DescriptorRecord.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class AttributeData;
class IWarningListener;
class SqlTypeMetadata;
}  // namespace Support

namespace ODBC {

class ImplParamDescriptorRecord : public DescriptorRecord {
public:
    // The metadata starts as the connection's defaults of SQL type 0.
    ImplParamDescriptorRecord(DSI::IConnection& in_connection, uint16_t in_recordNumber);
    // Clones the metadata.
    ImplParamDescriptorRecord(const ImplParamDescriptorRecord& in_other);
    ~ImplParamDescriptorRecord() override;

    bool IsLegalGeneralType(int16_t in_type) const override;
    // HY021 (InvalidSQLTypeException "IllegalDescConciseType") for an illegal type.
    bool SetConciseType(int16_t in_conciseType) override;

    static bool IsSupportedField(int16_t in_field);
    static bool IsSupportedSDKField(int16_t in_field);

    // Field values follow the descriptor convention, at the field table's
    // widths. An identifier the record does not answer is an internal error.
    void GetField(Support::IWarningListener* in_listener, int16_t in_field, void* out_value,
                  int32_t in_bufferLength, int32_t* out_length, bool in_isLengthInChars) const;
    // Every write marks the binding changed, also one that then fails.
    void SetField(int16_t in_field, void* in_value, int32_t in_length);

    // Driver-defined fields of the metadata.
    const Support::AttributeData* GetCustomField(int16_t in_field) const;
    void GetCustomField(Support::IWarningListener* in_listener, int16_t in_field, void* out_value,
                        int32_t in_bufferLength, int32_t* out_length) const;
    void SetCustomField(int16_t in_field, Support::AutoPtr<Support::AttributeData> in_value);
    void SetCustomField(int16_t in_field, void* in_value, int32_t in_length);

    Support::SqlTypeMetadata* GetMetadata() const { return m_metadata.Get(); }
    int16_t GetConciseType() const;
    // 1, 2 or 4.
    int16_t GetParameterType() const;
    int16_t GetNullable() const { return m_nullable; }
    int32_t GetCaseSensitive() const { return m_caseSensitive; }
    int16_t GetUnnamed() const { return m_unnamed; }
    const Support::talvik_wstring& GetName() const { return m_name; }
    void SetName(const Support::talvik_wstring& in_name) { m_name = in_name; }
    uint16_t GetRecordNumber() const { return m_recordNumber; }
    bool HasBindingChanged() const { return m_bindingChanged; }
    void SetBindingChanged(bool in_changed) { m_bindingChanged = in_changed; }

private:
    ImplParamDescriptorRecord& operator=(const ImplParamDescriptorRecord&) = delete;

    bool IsDatetimeOrIntervalRecord() const;
    bool IsLengthKnown() const;

    Support::AutoPtr<Support::SqlTypeMetadata> m_metadata;
    int16_t m_parameterType;
    int16_t m_nullable;
    int32_t m_caseSensitive;
    Support::talvik_wstring m_name;
    int16_t m_unnamed;
    uint16_t m_recordNumber;
    bool m_bindingChanged;
    int32_t m_odbcVersion;
};

}  // namespace ODBC
}  // namespace Talvik

// The parameter sources: the data store's window on one parameter of a
// statement. ImplParamSource answers the description from an implementation
// parameter descriptor record (the live one or a private copy);
// AutoPopulateParamSource lets the data store describe a parameter while it
// populates the descriptor and has no value.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "IParameters.h"
#include "ImplParamDescriptorRecord.h"

namespace Talvik {
namespace ODBC {

class ImplParamSource : public DSI::IParameterSource {
public:
    // With in_copy the source reads a private copy of the record from now on;
    // the copy's binding-changed flag is cleared unless the parameter is
    // input/output.
    ImplParamSource(ImplParamDescriptorRecord* in_record, bool in_copy);
    ~ImplParamSource() override;

    int32_t GetIntervalPrecision() const override;
    uint32_t GetLength() const override;
    Support::talvik_wstring GetName() const override;
    uint32_t GetNumPrecRadix() const override;
    DSI::DSIParameterType GetParameterType() const override;
    int16_t GetPrecision() const override;
    int16_t GetScale() const override;
    Support::EncodingType GetEncoding() const override;
    int16_t GetSqlType() const override;
    DSI::DSINullable IsNullable() const override;
    bool IsUnsigned() const override;
    uint16_t GetParameterNumber() const override;
    bool IsCaseSensitive() const override;
    bool IsUnnamed() const override;
    Support::SqlTypeMetadata* GetMetadata() const override;
    uint64_t GetOctetLength() const override;
    int16_t GetDataSourceType() const override;
    // The record's flag as it was when the source was made.
    bool HasBindingChanged() const override;

    ImplParamDescriptorRecord* GetIpdRecord() const { return m_record; }

protected:
    // One 16- or 32-bit field of the record; failures become CallbackExceptions.
    int32_t ReadRecordField(int16_t in_field) const;

    ImplParamDescriptorRecord* m_record;
    Support::AutoPtr<ImplParamDescriptorRecord> m_ownRecord;
    bool m_bindingChanged;

private:
    ImplParamSource(const ImplParamSource&) = delete;
    ImplParamSource& operator=(const ImplParamSource&) = delete;
};

class AutoPopulateParamSource : public ImplParamSource {
public:
    // Reads the live record and clears its binding-changed flag.
    explicit AutoPopulateParamSource(ImplParamDescriptorRecord* in_record);
    ~AutoPopulateParamSource() override;

    void SetCaseSensitive(bool in_isCaseSensitive) override;
    void SetIntervalPrecision(int32_t in_precision) override;
    // Also the octet length of binary and character types.
    void SetLength(uint32_t in_length) override;
    void SetName(const Support::talvik_wstring& in_name) override;
    void SetParameterType(DSI::DSIParameterType in_type) override;
    void SetPrecision(int16_t in_precision) override;
    void SetScale(int16_t in_scale) override;
    void SetEncoding(Support::EncodingType in_encoding) override;
    void SetNullable(DSI::DSINullable in_nullable) override;
    // Resets the description to the type's defaults: set the type first.
    void SetSQLType(int16_t in_sqlType) override;
    void SetUnnamed(bool in_isUnnamed) override;
    void SetUnsigned(bool in_isUnsigned) override;
    void SetCustomField(int16_t in_field, Support::AutoPtr<Support::AttributeData> in_value) override;

    // No value exists while the descriptor is populated: these refuse.
    Support::SqlData* GetSqlDataForOutput() override;
    bool IsPushedValue() const override;
    bool IsNull() const override;
    bool IsInputDefaultValue() const override;
    const void* GetInputData(uint32_t& out_length) override;
    Support::SqlData* GetInputSqlData() override;
    const Support::AttributeData* GetCustomField(int16_t in_field) const override;

private:
    // A record field write; failures become CallbackExceptions.
    void WriteRecordField(int16_t in_field, void* in_value, int32_t in_length);
};

}  // namespace ODBC
}  // namespace Talvik

// The parameter sources that carry a value: DataParamSource owns one SQL value
// cell made for the record's metadata; ExecuteParamSource is one parameter of
// one execution, on the input or the output side; PushParamSource carries one
// piece of a parameter whose value reaches the data store in pieces. Their
// descriptions are fixed: every setter refuses.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "ImplParamSource.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace ODBC {

class DataParamSource : public ImplParamSource {
public:
    DataParamSource(ImplParamDescriptorRecord* in_record, bool in_copy);
    ~DataParamSource() override;

    void SetCaseSensitive(bool in_isCaseSensitive) override;
    void SetIntervalPrecision(int32_t in_precision) override;
    void SetLength(uint32_t in_length) override;
    void SetName(const Support::talvik_wstring& in_name) override;
    void SetParameterType(DSI::DSIParameterType in_type) override;
    void SetPrecision(int16_t in_precision) override;
    void SetScale(int16_t in_scale) override;
    void SetEncoding(Support::EncodingType in_encoding) override;
    void SetNullable(DSI::DSINullable in_nullable) override;
    void SetSQLType(int16_t in_sqlType) override;
    void SetUnnamed(bool in_isUnnamed) override;
    void SetUnsigned(bool in_isUnsigned) override;

    bool IsNull() const override;
    bool IsInputDefaultValue() const override;

    // The value cell, for the statement layer to fill or read.
    Support::SqlData* GetSqlData() const { return m_sqlData.Get(); }
    void SetInputDefault(bool in_isDefault) { m_inputDefault = in_isDefault; }

protected:
    // The cell's bytes and length; null for a NULL cell, the length untouched.
    const void* CellData(uint32_t& out_length);

    Support::AutoPtr<Support::SqlData> m_sqlData;
    bool m_inputDefault;
};

class ExecuteParamSource : public DataParamSource {
public:
    // The input side reads the live record, the output side a private copy.
    // The cell starts NULL. The live record's binding-changed flag is
    // cleared, except by the input side of an input/output parameter.
    ExecuteParamSource(ImplParamDescriptorRecord* in_record, bool in_isInput, bool in_copy);
    ~ExecuteParamSource() override;

    Support::SqlData* GetSqlDataForOutput() override;
    bool IsPushedValue() const override;
    const void* GetInputData(uint32_t& out_length) override;
    Support::SqlData* GetInputSqlData() override;
    const Support::AttributeData* GetCustomField(int16_t in_field) const override;
    void SetCustomField(int16_t in_field, Support::AutoPtr<Support::AttributeData> in_value) override;

    bool IsInput() const { return m_isInput; }
    void SetPushed(bool in_isPushed) { m_isPushed = in_isPushed; }
    // Whether the data store asked the output side for its cell.
    bool WasSqlDataForOutputRequested() const { return m_outputRequested; }

private:
    void CheckReadable() const;

    bool m_isInput;
    bool m_isPushed;
    bool m_outputRequested;
};

class PushParamSource : public DataParamSource {
public:
    // Reads the live record and clears its binding-changed flag.
    explicit PushParamSource(ImplParamDescriptorRecord* in_record);
    ~PushParamSource() override;

    Support::SqlData* GetSqlDataForOutput() override;
    bool IsPushedValue() const override;
    const void* GetInputData(uint32_t& out_length) override;
    Support::SqlData* GetInputSqlData() override;
    const Support::AttributeData* GetCustomField(int16_t in_field) const override;
    void SetCustomField(int16_t in_field, Support::AutoPtr<Support::AttributeData> in_value) override;

private:
    void CheckNotDefault() const;
};

}  // namespace ODBC
}  // namespace Talvik

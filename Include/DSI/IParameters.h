// The parameter interfaces that query executors receive from the ODBC layer,
// which implements them over its descriptors. The slot orders are fixed.
#pragma once
#include <cstdint>
#include <vector>
#include "AutoPtr.h"
#include "DSIExecutionTypes.h"
#include "DSITypes.h"
#include "EncodingType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class AttributeData;
class SqlData;
class SqlTypeMetadata;
}  // namespace Support

namespace DSI {

// The description of one parameter as the ODBC layer holds it.
class IParameterMetadata {
public:
    virtual ~IParameterMetadata() {}

    virtual int32_t GetIntervalPrecision() const = 0;
    // The length or interval precision: characters for character types.
    virtual uint32_t GetLength() const = 0;
    virtual Support::talvik_wstring GetName() const = 0;
    virtual uint32_t GetNumPrecRadix() const = 0;
    virtual DSIParameterType GetParameterType() const = 0;
    virtual int16_t GetPrecision() const = 0;
    virtual int16_t GetScale() const = 0;
    virtual Support::EncodingType GetEncoding() const = 0;
    virtual int16_t GetSqlType() const = 0;
    virtual DSINullable IsNullable() const = 0;
    virtual bool IsUnsigned() const = 0;
    virtual uint16_t GetParameterNumber() const = 0;
    virtual bool IsCaseSensitive() const = 0;
    virtual bool IsUnnamed() const = 0;
    // Still owned by the source.
    virtual Support::SqlTypeMetadata* GetMetadata() const = 0;
};

// One parameter of a statement as the data store sees it: its description,
// which it may set while it describes a prepared query, its input value of
// the current parameter set and the cell that receives its output value.
// Refusals are CallbackExceptions. The slot order is fixed.
class IParameterSource : public IParameterMetadata {
public:
    ~IParameterSource() override {}

    virtual void SetCaseSensitive(bool in_isCaseSensitive) = 0;
    virtual void SetIntervalPrecision(int32_t in_precision) = 0;
    virtual void SetLength(uint32_t in_length) = 0;
    virtual void SetName(const Support::talvik_wstring& in_name) = 0;
    virtual void SetParameterType(DSIParameterType in_type) = 0;
    virtual void SetPrecision(int16_t in_precision) = 0;
    virtual void SetScale(int16_t in_scale) = 0;
    virtual void SetEncoding(Support::EncodingType in_encoding) = 0;
    virtual void SetNullable(DSINullable in_nullable) = 0;
    virtual void SetSQLType(int16_t in_sqlType) = 0;
    virtual void SetUnnamed(bool in_isUnnamed) = 0;
    // In bytes; 64 bits, as a wide length doubles.
    virtual uint64_t GetOctetLength() const = 0;
    virtual int16_t GetDataSourceType() const = 0;
    // Whether the application changed the description since the data store
    // last took it.
    virtual bool HasBindingChanged() const = 0;
    virtual void SetUnsigned(bool in_isUnsigned) = 0;
    // The cell for the output value, still owned by the source.
    virtual Support::SqlData* GetSqlDataForOutput() = 0;
    // The value reaches the data store in pieces (PushParamData).
    virtual bool IsPushedValue() const = 0;
    virtual bool IsNull() const = 0;
    virtual bool IsInputDefaultValue() const = 0;
    // The input value's bytes and length; null for a NULL value, the length
    // then untouched.
    virtual const void* GetInputData(uint32_t& out_length) = 0;
    // The input value, still owned by the source.
    virtual Support::SqlData* GetInputSqlData() = 0;
    // Driver-defined fields of the description; null when absent.
    virtual const Support::AttributeData* GetCustomField(int16_t in_field) const = 0;
    virtual void SetCustomField(int16_t in_field, Support::AutoPtr<Support::AttributeData> in_value) = 0;
};

// Describes the parameters of a prepared query to the ODBC layer.
class IParameterManager {
public:
    virtual ~IParameterManager() {}
    // Borrowed; parameter numbers are 1-based.
    virtual IParameterSource* RegisterParameter(uint16_t in_paramNumber) = 0;
};

// Adjusts the parameter descriptions after a prepare.
class IParameterModifier {
public:
    virtual ~IParameterModifier() {}
    // Borrowed; null when the parameter is not bound.
    virtual IParameterSource* GetParameter(uint16_t in_paramNumber) = 0;
};

// The parameters of one set (one row of an array execution).
class IParameterSet {
public:
    virtual ~IParameterSet() {}
    virtual void GetParamSources(std::vector<IParameterSource*>& out_sources) = 0;
    virtual uint16_t GetTotalNumParams() = 0;
};

// Walks the parameter sets of an execution; indices are 1-based.
class IParameterSetIter {
public:
    virtual ~IParameterSetIter() {}
    virtual bool Next() = 0;
    virtual IParameterSet* GetParameterSet() = 0;
    virtual uint32_t GetParameterSetIndex() = 0;
    virtual uint32_t GetParameterSetCount() = 0;
    virtual bool IsEmpty() = 0;
    // The warnings that converting the sets walked from now on posts are
    // kept back until ReleaseWarnings posts them in order or DropWarnings
    // forgets them. A walk that posts no warnings has nothing to keep.
    // A data engine that converts the next statement's sets while the server
    // runs the current one holds them: when the server rejects the current
    // statement the later sets are never sent, and a warning of theirs would
    // tell the application of rows that never ran.
    virtual void HoldWarnings() {}
    virtual void ReleaseWarnings() {}
    virtual void DropWarnings() noexcept {}
};

// The outcome of each parameter set; indices are 1-based.
class IParameterSetStatusSet {
public:
    virtual ~IParameterSetStatusSet() {}
    virtual DSIParamSetStatus GetStatus(uint32_t in_index) = 0;
    virtual void SetStatus(uint32_t in_index, DSIParamSetStatus in_status) = 0;
    virtual uint32_t GetStatusSetCount() const = 0;
    virtual bool IsEmpty() = 0;
};

}  // namespace DSI
}  // namespace Talvik

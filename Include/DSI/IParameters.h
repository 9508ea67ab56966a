// The parameter interfaces that query executors receive from the ODBC layer,
// which implements them over its descriptors. The slot orders are fixed.
#pragma once
#include <cstdint>
#include <vector>
#include "DSIExecutionTypes.h"

namespace Talvik {
namespace DSI {

// One parameter's description and value as the application bound it; the
// ODBC layer's parameter descriptor implements it.
class IParameterSource {
public:
    virtual ~IParameterSource() {}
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

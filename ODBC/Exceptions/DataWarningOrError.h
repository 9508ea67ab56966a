// DataWarningOrError: a problem with one data value, thrown by the data-output
// code and posted by the fetch code on the row and column it concerns.
#pragma once

#include "DiagState.h"
#include "ErrorException.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// Outcomes of a value conversion.
enum TypeConversionResult {
    TDW_CONV_GENERAL_FAILURE = 0,
    TDW_CONV_SUCCESS = 1,
    TDW_CONV_INVALID_DATETIME = 2,
    TDW_CONV_INVALID_DATETIME_FORMAT = 3,
    TDW_CONV_INVALID_CHAR_VAL_FOR_CAST = 4,
    TDW_CONV_NUMERIC_OUT_OF_RANGE = 5,
    TDW_CONV_STRING_RIGHT_TRUNC = 6,
    TDW_CONV_FRACTIONAL_TRUNC = 7,
    TDW_CONV_OUT_OF_MEMORY = 8
};

}  // namespace Support

namespace ODBC {

// Always a key of the ODBC component, never a finished text.
class DataWarningOrError : public Support::ErrorException {
public:
    DataWarningOrError(bool in_isError, Support::DiagState in_diagState,
                       const Support::talvik_wstring& in_msgKey, int in_rowNum = -1,
                       int in_colNum = -1);
    // State and kind from the outcome; TDW_CONV_SUCCESS or a value that is no
    // outcome stops the process.
    DataWarningOrError(Support::TypeConversionResult in_result,
                       const Support::talvik_wstring& in_msgKey, int in_rowNum = -1,
                       int in_colNum = -1);
    ~DataWarningOrError() override;

    bool IsError() const { return m_isError; }

    void SetDiagStateForConversionResult(Support::TypeConversionResult in_result);

private:
    bool m_isError;
};

}  // namespace ODBC
}  // namespace Talvik

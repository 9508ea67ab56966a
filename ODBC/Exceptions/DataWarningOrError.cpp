/*
 * Turns the outcome of a value conversion into a diagnostic state and a flag that tells an error
 * from a warning. The state goes to the ErrorException base and the flag stays in this class, so
 * the two must be set together in every branch of the mapping.
 */
#include "DataWarningOrError.h"

#include "TalvikAssert.h"

namespace Talvik {
namespace ODBC {

using namespace Support;

DataWarningOrError::DataWarningOrError(bool in_isError, DiagState in_diagState,
                                       const talvik_wstring& in_msgKey, int in_rowNum,
                                       int in_colNum)
    : ErrorException(in_diagState, ODBC_ERROR, in_msgKey, in_rowNum, in_colNum),
      m_isError(in_isError)
{
}

DataWarningOrError::DataWarningOrError(TypeConversionResult in_result,
                                       const talvik_wstring& in_msgKey, int in_rowNum,
                                       int in_colNum)
    : ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, in_msgKey, in_rowNum, in_colNum),
      m_isError(true)
{
    // The base is built with a general error only to have a state; this call replaces both state
    // and flag.
    SetDiagStateForConversionResult(in_result);
}

DataWarningOrError::~DataWarningOrError() {}

void DataWarningOrError::SetDiagStateForConversionResult(TypeConversionResult in_result)
{
    switch (in_result) {
    case TDW_CONV_GENERAL_FAILURE:
        SetStateKey(DIAG_GENERAL_ERROR);
        m_isError = true;
        break;
    case TDW_CONV_SUCCESS:
        // A success has no diagnostic, so callers must test for it before they make this
        // exception.
        TALVIK_ABORT("TDW_CONV_SUCCESS was passed in");
        break;
    case TDW_CONV_INVALID_DATETIME:
    case TDW_CONV_INVALID_DATETIME_FORMAT:
        SetStateKey(DIAG_INVALID_DATETIME_FORMAT);
        m_isError = true;
        break;
    case TDW_CONV_INVALID_CHAR_VAL_FOR_CAST:
        SetStateKey(DIAG_INVALID_CHAR_VAL_FOR_CAST);
        m_isError = true;
        break;
    case TDW_CONV_NUMERIC_OUT_OF_RANGE:
        SetStateKey(DIAG_NUMERIC_VAL_OUT_OF_RANGE);
        m_isError = true;
        break;
    case TDW_CONV_STRING_RIGHT_TRUNC:
        SetStateKey(DIAG_STR_RIGHT_TRUNC_WARNING);
        // Both truncations still deliver a value, only a shortened one, so they are warnings; the
        // other outcomes handled here are errors.
        m_isError = false;
        break;
    case TDW_CONV_FRACTIONAL_TRUNC:
        SetStateKey(DIAG_FRACTIONAL_TRUNC);
        m_isError = false;
        break;
    case TDW_CONV_OUT_OF_MEMORY:
        SetStateKey(DIAG_MEM_ALLOC_ERR);
        m_isError = true;
        break;
    default:
        TALVIK_INVALID_ENUM(in_result);
    }
}

}  // namespace ODBC
}  // namespace Talvik

/*
 * Builds the exception family of the ODBC layer; each constructor passes its key, parameters or
 * diagnostic down to ErrorException with DIAG_GENERAL_ERROR, so the state is the same whichever
 * class is thrown. Handlers go by the class alone: one for ODBCInternalException catches the whole
 * family, so handlers for derived classes must stand before it.
 */
#include "ODBCInternalException.h"

namespace Talvik {
namespace ODBC {

using Support::DIAG_GENERAL_ERROR;
using Support::ODBC_ERROR;
using Support::talvik_wstring;

ODBCInternalException::ODBCInternalException(const talvik_wstring& in_msgKey)
    : ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, in_msgKey)
{
}

ODBCInternalException::ODBCInternalException(const talvik_wstring& in_msgKey,
                                             const std::vector<talvik_wstring>& in_msgParams)
    : ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, in_msgKey, in_msgParams)
{
}

// The diagnostic says which component it belongs to, so ODBC_ERROR is not passed here.
ODBCInternalException::ODBCInternalException(const Support::LocalizableDiagnostic& in_diagnostic)
    : ErrorException(DIAG_GENERAL_ERROR, in_diagnostic)
{
}

ODBCInternalException::~ODBCInternalException() {}

// Carries the general-error state like its base, so a handler that does not know this class would
// treat it as a failure.
NoDataException::NoDataException(const talvik_wstring& in_msgKey)
    : ODBCInternalException(in_msgKey)
{
}

NoDataException::NoDataException(const talvik_wstring& in_msgKey,
                                 const std::vector<talvik_wstring>& in_msgParams)
    : ODBCInternalException(in_msgKey, in_msgParams)
{
}

NoDataException::~NoDataException() {}

InvalidTypeException::InvalidTypeException(const talvik_wstring& in_msgKey)
    : ODBCInternalException(in_msgKey)
{
}

InvalidTypeException::InvalidTypeException(const talvik_wstring& in_msgKey,
                                           const std::vector<talvik_wstring>& in_msgParams)
    : ODBCInternalException(in_msgKey, in_msgParams)
{
}

InvalidTypeException::~InvalidTypeException() {}

// Shares InvalidTypeException with InvalidSQLTypeException, so a handler for that base catches
// both, while a handler for one lets the other pass.
InvalidCTypeException::InvalidCTypeException(const talvik_wstring& in_msgKey)
    : InvalidTypeException(in_msgKey)
{
}

InvalidCTypeException::InvalidCTypeException(const talvik_wstring& in_msgKey,
                                             const std::vector<talvik_wstring>& in_msgParams)
    : InvalidTypeException(in_msgKey, in_msgParams)
{
}

InvalidCTypeException::~InvalidCTypeException() {}

InvalidSQLTypeException::InvalidSQLTypeException(const talvik_wstring& in_msgKey)
    : InvalidTypeException(in_msgKey)
{
}

InvalidSQLTypeException::InvalidSQLTypeException(const talvik_wstring& in_msgKey,
                                                 const std::vector<talvik_wstring>& in_msgParams)
    : InvalidTypeException(in_msgKey, in_msgParams)
{
}

InvalidSQLTypeException::~InvalidSQLTypeException() {}

}  // namespace ODBC
}  // namespace Talvik

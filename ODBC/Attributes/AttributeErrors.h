// The refusals the attribute stores share: an unknown attribute (HY092
// "InvalidAttrIdent" naming it) and a refusal by state and message key.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <vector>

#include "ErrorException.h"
#include "NumberConverter.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

// The message key of an unknown attribute.
extern const Support::talvik_wstring OdbcErrInvalidAttrIdent;

namespace AttributeErrors {

inline Support::ErrorException InvalidAttrIdent(const Support::talvik_wstring& in_parameter)
{
    return Support::ErrorException(Support::DIAG_INVALID_ATTR_OPT_IDENT, Support::ODBC_ERROR,
                                   OdbcErrInvalidAttrIdent,
                                   std::vector<Support::talvik_wstring>{in_parameter}, -1, -1);
}

inline Support::ErrorException InvalidAttrIdent(int32_t in_attribute)
{
    return InvalidAttrIdent(Support::NumberConverter::ConvertInt32ToWString(in_attribute));
}

inline Support::ErrorException Refused(Support::DiagState in_state, const char* in_key)
{
    return Support::ErrorException(in_state, Support::ODBC_ERROR, Support::talvik_wstring(in_key),
                                   -1, -1);
}

// The application's value argument is the integer 1.
inline bool IsOn(SQLPOINTER in_value) { return reinterpret_cast<uintptr_t>(in_value) == 1; }

}  // namespace AttributeErrors
}  // namespace ODBC
}  // namespace Talvik

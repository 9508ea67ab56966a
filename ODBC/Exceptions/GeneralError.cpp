#include "GeneralError.h"

#include "LocalizableString.h"

namespace Talvik {
namespace ODBC {

Support::ErrorException MakeGeneralErrorFromCurrentException()
{
    return Support::ErrorException(
        Support::DIAG_GENERAL_ERROR,
        Support::LocalizableDiagnosticBuilder(Support::ODBC_ERROR, Support::talvik_wstring("GenErr1"))
            .AddParameter(Support::ErrorException::GetCurrentExceptionLocalizableDiagnostic())
            .Build(),
        -1, -1);
}

}  // namespace ODBC
}  // namespace Talvik

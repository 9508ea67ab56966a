// Installs the attribute store with the connection's defaults as the maker
// every statement uses. The driver object does this when it is loaded; tests
// may put their own in place.
#pragma once

namespace Talvik {
namespace ODBC {

void InstallStatementServices();

}  // namespace ODBC
}  // namespace Talvik

// The driver object's statements take the attribute store with the
// connection's defaults: its maker is installed when the object is loaded.
#include "StatementServices.h"

namespace {

const bool s_statementServicesInstalled = (Talvik::ODBC::InstallStatementServices(), true);

}  // namespace

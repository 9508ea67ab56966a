// The driver object's statements run on the real query executor, cursor and
// attribute store: their makers are installed when the object is loaded.
#include "StatementServices.h"

namespace {

const bool s_statementServicesInstalled = (Talvik::ODBC::InstallStatementServices(), true);

}  // namespace

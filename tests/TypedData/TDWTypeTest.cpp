// TDW type numbers against the ODBC codes of unixODBC (compile-time checks in
// TDWTypeCodes.h).
#include "TDWTypeCodes.h"

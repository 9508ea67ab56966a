// ODBCFunctionsHelper: the fixed answer of SQLGetFunctions. It depends only on
// the ODBC version the application declared, never on the data store.
#pragma once

#include <sqltypes.h>

#include <cstdint>

namespace Talvik {
namespace ODBC {

// A null result pointer raises HY009 "InvalidArgumentValue" and writes nothing.
class ODBCFunctionsHelper {
public:
    // SQL_API_ALL_FUNCTIONS: 100 entries, SQL_TRUE for each function there.
    static void GetFunctionsODBC2(SQLUSMALLINT* out_supported);
    // SQL_API_ODBC3_ALL_FUNCTIONS: the 250-word bitmap of the ODBC 3 functions.
    static void GetFunctionsODBC3(SQLUSMALLINT* out_supported);
    // One identifier: SQL_TRUE or SQL_FALSE. An ODBC 2 function counts for an
    // ODBC 3 application when the function that replaces it is supported.
    static void FunctionIsSupported(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported,
                                    uint32_t in_odbcVersion);
};

}  // namespace ODBC
}  // namespace Talvik

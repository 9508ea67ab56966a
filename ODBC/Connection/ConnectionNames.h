// Readable names of information types and connection attributes for log lines.
#pragma once

#include <sqltypes.h>

namespace Talvik {
namespace ODBC {

// "Unknown InfoType" for a number without a name.
const char* GetInfoTypeName(SQLUSMALLINT in_infoType);
// "Unknown Attribute" for an id without a name.
const char* GetConnectionAttributeName(SQLINTEGER in_attribute);

}  // namespace ODBC
}  // namespace Talvik

// SqlDataFactory: makes the SQL value holder that fits a type metadata.
#pragma once

#include "AutoPtr.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace Support {

// No state; any thread may call it. A driver widens it through the hook.
class SqlDataFactory {
public:
    SqlDataFactory() {}
    virtual ~SqlDataFactory() {}

    // A driver's own holder for the metadata, or null to take the standard
    // one. The base always answers null.
    virtual SqlData* CreateNewCustomSqlData(SqlTypeMetadata* in_metadata);

    // A new holder owned by the caller, never null. Types without a holder
    // (no type, an unhandled custom type) throw "SQLTDWTypeNotSupported".
    SqlData* CreateNewSqlData(SqlTypeMetadata* in_metadata);
    AutoPtr<SqlData> CreateNewSqlData(SqlTypeMetadata& in_metadata);
};

}  // namespace Support
}  // namespace Talvik

// A result column whose table origin (schema, table and column names,
// nullability, auto-unique flag) is read from the catalog only when the
// application first asks for one of them, for servers whose row description
// gives no more than the table's OID and the column's number.
#pragma once

#include <cstdint>

#include "DSIResultSetColumn.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOResultSet;

class PGOResultColumn : public DSI::DSIResultSetColumn {
public:
    // in_tableOid 0: the origin is known already (or there is none).
    PGOResultColumn(Support::AutoPtr<Support::SqlTypeMetadata> in_metadata,
                    Support::AutoPtr<DSI::DSIColumnMetadata> in_columnMetadata, uint32_t in_tableOid,
                    int in_tableColumn);

    // The result that looks origins up for its columns (borrowed; null while
    // the column waits in the session's cache).
    void SetOriginSource(PGOResultSet* in_source) { m_source = in_source; }
    bool IsOriginPending() const { return m_tableOid != 0; }
    uint32_t GetTableOid() const { return m_tableOid; }
    int GetTableColumn() const { return m_tableColumn; }
    // The metadata holds what the catalog knows; nothing is looked up again.
    void SetOriginKnown() { m_tableOid = 0; }

    Support::talvik_wstring GetBaseName() const override;
    Support::talvik_wstring GetBaseTableName() const override;
    void GetTableName(Support::talvik_wstring& out_tableName) const override;
    void GetSchemaName(Support::talvik_wstring& out_schemaName) const override;
    bool IsAutoUnique() const override;
    DSI::DSINullable IsNullable() const override;

private:
    void ResolveOrigin() const;

    PGOResultSet* m_source;
    uint32_t m_tableOid;
    int m_tableColumn;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

/*
 * Answers questions about a result column's origin (base name, table, schema, auto-unique flag,
 * nullability) as late as possible. Each getter first runs ResolveOrigin, which has the attached
 * result fill in the metadata, and then lets the base class answer. The order matters, because the
 * base class reads what that step has just written.
 */
#include "PGOResultColumn.h"

#include "PGOResultSet.h"

namespace Talvik {
namespace PostgreSQLODBC {

PGOResultColumn::PGOResultColumn(Support::AutoPtr<Support::SqlTypeMetadata> in_metadata,
                                 Support::AutoPtr<DSI::DSIColumnMetadata> in_columnMetadata,
                                 uint32_t in_tableOid, int in_tableColumn)
    : DSI::DSIResultSetColumn(std::move(in_metadata), std::move(in_columnMetadata)),
      m_source(nullptr),
      m_tableOid(in_tableOid),
      m_tableColumn(in_tableColumn)
{
}

void PGOResultColumn::ResolveOrigin() const
{
    // With the OID zeroed by SetOriginKnown, or with no result attached, nothing is looked up and
    // the getter answers from the metadata as it stands.
    if (m_tableOid != 0 && m_source)
        m_source->ResolveColumnOrigins();
}

Support::talvik_wstring PGOResultColumn::GetBaseName() const
{
    ResolveOrigin();
    return DSIResultSetColumn::GetBaseName();
}

Support::talvik_wstring PGOResultColumn::GetBaseTableName() const
{
    ResolveOrigin();
    return DSIResultSetColumn::GetBaseTableName();
}

void PGOResultColumn::GetTableName(Support::talvik_wstring& out_tableName) const
{
    ResolveOrigin();
    DSIResultSetColumn::GetTableName(out_tableName);
}

void PGOResultColumn::GetSchemaName(Support::talvik_wstring& out_schemaName) const
{
    ResolveOrigin();
    DSIResultSetColumn::GetSchemaName(out_schemaName);
}

bool PGOResultColumn::IsAutoUnique() const
{
    ResolveOrigin();
    return DSIResultSetColumn::IsAutoUnique();
}

DSI::DSINullable PGOResultColumn::IsNullable() const
{
    ResolveOrigin();
    return DSIResultSetColumn::IsNullable();
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

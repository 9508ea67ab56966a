// DSIColumn: a column described by its owned type metadata and column
// metadata.
#pragma once

#include "AutoPtr.h"
#include "IColumn.h"

namespace Talvik {
namespace DSI {

class DSIColumn : public IColumn {
public:
    // Takes ownership of both, also when it throws. Null metadata, or column
    // metadata without a collation, raise InvalidArgumentException
    // (SI_ERR_INVALID_ARG, with the source file and line).
    DSIColumn(Support::SqlTypeMetadata* in_metadata, DSIColumnMetadata* in_columnMetadata);
    DSIColumn(Support::AutoPtr<Support::SqlTypeMetadata> in_metadata,
              Support::AutoPtr<DSIColumnMetadata> in_columnMetadata);
    ~DSIColumn() override;

    uint32_t GetColumnSize() const override;
    DSISearchable GetSearchable() const override;
    void GetLabel(Support::talvik_wstring& out_label) const override;
    // The base column name, or the name while the base name is NULL.
    Support::talvik_wstring GetBaseName() const override;
    void GetName(Support::talvik_wstring& out_name) const override;
    // The base table name, or the table name while the base name is NULL.
    Support::talvik_wstring GetBaseTableName() const override;
    void GetTableName(Support::talvik_wstring& out_tableName) const override;
    void GetCatalogName(Support::talvik_wstring& out_catalogName) const override;
    void GetSchemaName(Support::talvik_wstring& out_schemaName) const override;
    Support::SqlTypeMetadata* GetMetadata() const override;
    DSIColumnMetadata* GetColumnMetadata() const override;
    DSIUpdatable GetUpdatable() const override;
    void LogColumn(Support::ILogger* in_log) const override;
    bool IsAutoUnique() const override;
    bool IsCaseSensitive() const override;
    DSINullable IsNullable() const override;
    bool IsUnnamed() const override;
    bool IsSortable() const override;
    DSICollatingCoercibility GetCollatingCoercibility() const override;
    Support::SharedPtr<ICollation> GetCollation() const override;
    // The hasher factory is not available yet: throws "FuncNotSupported" (HY000).
    Support::AutoPtr<IHasher> CreateHasher(unsigned int in_seed) const override;

protected:
    // For columns that replace their metadata after construction.
    Support::AutoPtr<Support::SqlTypeMetadata>& MetadataHolder() { return m_metadata; }
    Support::AutoPtr<DSIColumnMetadata>& ColumnMetadataHolder() { return m_columnMetadata; }

private:
    void CheckMetadata(const char* in_file, int in_line);

    Support::AutoPtr<Support::SqlTypeMetadata> m_metadata;
    Support::AutoPtr<DSIColumnMetadata> m_columnMetadata;
};

}  // namespace DSI
}  // namespace Talvik

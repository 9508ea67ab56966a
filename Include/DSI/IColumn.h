// IColumn: one result column's description, its SQL type and its descriptive
// metadata. The ODBC layer reads it to fill the implementation row descriptor
// and to choose conversions. The slot order of the operations is fixed.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "DSITypes.h"
#include "SharedPtr.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class ILogger;
class SqlTypeMetadata;
}  // namespace Support

namespace DSI {

class DSIColumnMetadata;
class ICollation;
class IHasher;

class IColumn {
public:
    IColumn() {}
    virtual ~IColumn() {}

    // The ODBC column size: the length of a character or binary column, the
    // type's fixed size otherwise.
    virtual uint32_t GetColumnSize() const = 0;
    virtual DSISearchable GetSearchable() const = 0;
    virtual void GetLabel(Support::talvik_wstring& out_label) const = 0;
    // The base gives GetName.
    virtual Support::talvik_wstring GetBaseName() const;
    virtual void GetName(Support::talvik_wstring& out_name) const = 0;
    // The base gives GetTableName.
    virtual Support::talvik_wstring GetBaseTableName() const;
    virtual void GetTableName(Support::talvik_wstring& out_tableName) const = 0;
    virtual void GetCatalogName(Support::talvik_wstring& out_catalogName) const = 0;
    virtual void GetSchemaName(Support::talvik_wstring& out_schemaName) const = 0;
    // Still owned by the column.
    virtual Support::SqlTypeMetadata* GetMetadata() const = 0;
    virtual DSIColumnMetadata* GetColumnMetadata() const = 0;
    virtual DSIUpdatable GetUpdatable() const = 0;
    // Writes the column's name and type to the log (not null).
    virtual void LogColumn(Support::ILogger* in_log) const = 0;
    virtual bool IsAutoUnique() const = 0;
    virtual bool IsCaseSensitive() const = 0;
    virtual DSINullable IsNullable() const = 0;
    virtual bool IsUnnamed() const = 0;
    virtual bool IsSortable() const = 0;
    virtual DSICollatingCoercibility GetCollatingCoercibility() const = 0;
    virtual Support::SharedPtr<ICollation> GetCollation() const = 0;
    // A new hasher of the column's values, owned by the caller.
    virtual Support::AutoPtr<IHasher> CreateHasher(unsigned int in_seed) const = 0;

private:
    IColumn(const IColumn&) = delete;
    IColumn& operator=(const IColumn&) = delete;
};

}  // namespace DSI
}  // namespace Talvik

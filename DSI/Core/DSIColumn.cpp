/*
 * Wraps a type record and a column record as one column and answers queries by reading from them.
 * Both constructors take ownership and then run CheckMetadata, so the getters dereference the
 * records without testing them again. Names, flags and collation come from the column record,
 * while the type name and the size calculation come from the type record.
 */
#include "DSIColumn.h"

#include <string>
#include <vector>

#include "DSIColumnMetadata.h"
#include "DSIHasherFactory.h"
#include "Exceptions/FuncNotSupported.h"
#include "ICollation.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace DSI {

using Support::AutoPtr;
using Support::SharedPtr;
using Support::SqlTypeMetadata;
using Support::talvik_wstring;

namespace {
const char* const FILE_NAME = "Core/DSIColumn.cpp";
}

// Ownership passes with the call, so the caller must not delete either pointer afterwards, even if
// the constructor throws.
DSIColumn::DSIColumn(SqlTypeMetadata* in_metadata, DSIColumnMetadata* in_columnMetadata)
    : m_metadata(in_metadata), m_columnMetadata(in_columnMetadata)
{
    CheckMetadata(FILE_NAME, __LINE__);
}

DSIColumn::DSIColumn(AutoPtr<SqlTypeMetadata> in_metadata,
                     AutoPtr<DSIColumnMetadata> in_columnMetadata)
    : m_metadata(std::move(in_metadata)), m_columnMetadata(std::move(in_columnMetadata))
{
    // The check reads the members because the parameters have already been moved from. __LINE__
    // expands here, so the exception tells which constructor failed.
    CheckMetadata(FILE_NAME, __LINE__);
}

DSIColumn::~DSIColumn() {}

void DSIColumn::CheckMetadata(const char* in_file, int in_line)
{
    // Every reader below needs both records and the collation; the members
    // free what the column took over when this throws.
    if (m_metadata.IsNull() || m_columnMetadata.IsNull() ||
        m_columnMetadata->m_collation.IsNull()) {
        std::vector<talvik_wstring> params;
        params.push_back(talvik_wstring(in_file));
        params.push_back(Support::NumberConverter::ConvertInt32ToWString(in_line));
        TALVIK_THROW(Support::InvalidArgumentException(
            Support::SupportError(Support::SI_ERR_INVALID_ARG), params));
    }
}

// The type record does the calculation, but the length it needs is stored in the column record.
uint32_t DSIColumn::GetColumnSize() const
{
    return m_metadata->GetColumnSize(m_columnMetadata->m_columnLength);
}

DSISearchable DSIColumn::GetSearchable() const
{
    return m_columnMetadata->m_searchable;
}

// Unlike the base names, a label has no fallback: a null label is returned as null.
void DSIColumn::GetLabel(talvik_wstring& out_label) const
{
    out_label = m_columnMetadata->m_label;
}

// Falls back to the column name only when the base name is null; an empty but non-null base name
// is returned as it is.
talvik_wstring DSIColumn::GetBaseName() const
{
    return m_columnMetadata->m_baseColumnName.IsNull() ? m_columnMetadata->m_name
                                                       : m_columnMetadata->m_baseColumnName;
}

void DSIColumn::GetName(talvik_wstring& out_name) const
{
    out_name = m_columnMetadata->m_name;
}

talvik_wstring DSIColumn::GetBaseTableName() const
{
    return m_columnMetadata->m_baseTableName.IsNull() ? m_columnMetadata->m_tableName
                                                      : m_columnMetadata->m_baseTableName;
}

void DSIColumn::GetTableName(talvik_wstring& out_tableName) const
{
    out_tableName = m_columnMetadata->m_tableName;
}

void DSIColumn::GetCatalogName(talvik_wstring& out_catalogName) const
{
    out_catalogName = m_columnMetadata->m_catalogName;
}

void DSIColumn::GetSchemaName(talvik_wstring& out_schemaName) const
{
    out_schemaName = m_columnMetadata->m_schemaName;
}

// The column keeps ownership, so the pointer is good only while the column lives and must not be
// deleted.
SqlTypeMetadata* DSIColumn::GetMetadata() const
{
    return m_metadata.Get();
}

// Also still owned by the column. Changes made through it are not checked again: a collation
// cleared here makes GetCollation return null.
DSIColumnMetadata* DSIColumn::GetColumnMetadata() const
{
    return m_columnMetadata.Get();
}

DSIUpdatable DSIColumn::GetUpdatable() const
{
    return m_columnMetadata->m_updatable;
}

void DSIColumn::LogColumn(Support::ILogger* in_log) const
{
    TALVIK_ASSERT(in_log);
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, "Talvik::DSI", "DSIColumn", "LogColumn");
    // Named strings keep the c_str() pointers valid during the log calls below. Both conversions
    // run whether or not trace output is wanted.
    const std::string name = m_columnMetadata->m_name.GetAsAnsiString(Support::ENC_UTF_8);
    const std::string type = m_metadata->GetTypeName().GetAsAnsiString(Support::ENC_UTF_8);
    TALVIK_LOG_TRACE(in_log, FILE_NAME, "Talvik::DSI", "DSIColumn", "LogColumn", "\tName: %s",
                     name.c_str());
    TALVIK_LOG_TRACE(in_log, FILE_NAME, "Talvik::DSI", "DSIColumn", "LogColumn", "\tType: %s",
                     type.c_str());
}

bool DSIColumn::IsAutoUnique() const
{
    return m_columnMetadata->m_autoUnique;
}

bool DSIColumn::IsCaseSensitive() const
{
    return m_columnMetadata->m_caseSensitive;
}

DSINullable DSIColumn::IsNullable() const
{
    return m_columnMetadata->m_nullable;
}

// A stored flag, not derived from m_name: it starts out true in a new record, and setting a name
// alone does not clear it.
bool DSIColumn::IsUnnamed() const
{
    return m_columnMetadata->m_unnamed;
}

bool DSIColumn::IsSortable() const
{
    return m_columnMetadata->m_sortable;
}

DSICollatingCoercibility DSIColumn::GetCollatingCoercibility() const
{
    return m_columnMetadata->m_collatingCoercibility;
}

// Returns a shared reference, so the collation stays alive for the caller even after the column is
// destroyed.
SharedPtr<ICollation> DSIColumn::GetCollation() const
{
    return m_columnMetadata->m_collation;
}

// The factory receives the whole column, and the caller owns the hasher it returns.
AutoPtr<IHasher> DSIColumn::CreateHasher(unsigned int in_seed) const
{
    return DSIHasherFactory::CreateHasher(*this, in_seed);
}

}  // namespace DSI
}  // namespace Talvik

#include "DSIOutputMetadataColumn.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "AttributeData.h"
#include "DSIColumnMetadata.h"
#include "DSIException.h"
#include "DSIMetadataColumnDefinitions.h"
#include "DSIMetadataSource.h"
#include "IConnection.h"
#include "IStatement.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace Talvik {
namespace DSI {

using Support::AutoPtr;
using Support::SharedPtr;
using Support::SqlTypeMetadata;
using Support::talvik_wstring;

namespace {

[[noreturn]] void ThrowWithNumber(const wchar_t* in_key, int32_t in_number)
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(in_key),
                              ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_number))));
}

template <typename T>
T* NotNull(T* in_object)
{
    TALVIK_ASSERT(in_object);
    return in_object;
}

// The connection limit that sizes a name column; 0 when the tag has none.
DSIConnPropertyKey NameLengthKey(int32_t in_tag)
{
    switch (in_tag) {
    case 0: case 29: case 34: case 82: case 84: case 87: case 104:
        return DSI_CONN_MAX_CATALOG_NAME_LEN;
    case 1: case 30: case 35: case 83: case 85: case 88: case 105:
        return DSI_CONN_MAX_SCHEMA_NAME_LEN;
    case 2: case 31: case 36:
        return DSI_CONN_MAX_TABLE_NAME_LEN;
    case 5: case 73:
        return DSI_CONN_MAX_PROCEDURE_NAME_LEN;
    case 10: case 32: case 33: case 37: case 41: case 45: case 50:
        return DSI_CONN_MAX_COLUMN_NAME_LEN;
    case 11: case 12: case 92:
        return DSI_CONN_MAX_USER_NAME_LEN;
    case 44:
        return DSI_CONN_MAX_IDENTIFIER_LEN;
    default:
        return static_cast<DSIConnPropertyKey>(0);
    }
}

uint32_t FixedLength(int32_t in_tag)
{
    switch (in_tag) {
    case 3: case 13: case 53: case 54: case 55:
        return 32;
    case 4: case 27: case 110: case 111:
        return 254;
    case 14:
        return 3;
    case 16: case 61: case 86: case 89: case 90: case 102: case 103: case 106: case 107:
        return 128;
    case 22: case 91:
        return 4000;
    case 47:
        return 1;
    default:
        return 0;
    }
}

bool IsCharacterType(int16_t in_sqlType)
{
    return in_sqlType == SQL_WVARCHAR || in_sqlType == SQL_WCHAR;
}

// The settings every output column shares.
AutoPtr<DSIColumnMetadata> MakeColumnMetadata(const talvik_wstring& in_name, bool in_isNullable,
                                              SharedPtr<ICollation> in_collation)
{
    AutoPtr<DSIColumnMetadata> metadata(new DSIColumnMetadata(in_collation));
    metadata->m_label = in_name;
    metadata->m_name = in_name;
    metadata->m_unnamed = false;
    metadata->m_nullable = in_isNullable ? DSI_NULLABLE : DSI_NO_NULLS;
    metadata->m_searchable = DSI_PRED_NONE;
    metadata->m_updatable = DSI_READ_ONLY;
    metadata->m_autoUnique = false;
    metadata->m_caseSensitive = false;
    return metadata;
}

// A character column: the helper's collation and size, a wide character type
// of that length.
AutoPtr<DSIOutputMetadataColumn> CreateStringColumn(
    IStatement& in_statement, DSIMetadataTableID in_tableId, DSIMetadataColumnListEntry in_entry,
    const DSIDataEngine::CatalogFunctionHelper& in_helper, bool in_isOLEDB, bool in_isODBCV3,
    const DSIOutputMetadataColumnDefinition& in_definition, uint32_t in_size)
{
    AutoPtr<DSIColumnMetadata> columnMetadata = MakeColumnMetadata(
        talvik_wstring(DSIMetadataColumnDefinitions::ColumnName(in_definition, in_tableId, in_isOLEDB,
                                                                 in_isODBCV3)),
        DSIMetadataColumnDefinitions::IsNullable(in_definition, in_tableId),
        in_helper.GetStringCollation(in_entry.m_tag, in_tableId));
    columnMetadata->m_columnLength = in_size;
    AutoPtr<SqlTypeMetadata> typeMetadata(
        NotNull(in_statement.GetParentConnection())
            ->GetSqlTypeMetadataFactory()
            ->CreateNewSqlTypeMetadata(in_definition.m_sqlType, false, Support::TDW_BUFFER_OWNED));
    typeMetadata->SetLengthOrIntervalPrecision(in_size);
    SqlTypeMetadata* type = typeMetadata.Detach();
    return AutoPtr<DSIOutputMetadataColumn>(new DSIOutputMetadataColumn(
        type, columnMetadata.Detach(), in_entry.m_tag, in_entry.m_derived));
}

AutoPtr<DSIOutputMetadataColumn> CreateDSIMetadataColumn(
    IStatement& in_statement, DSIMetadataTableID in_tableId, DSIMetadataColumnListEntry in_entry,
    const DSIDataEngine::CatalogFunctionHelper& in_helper, bool in_isOLEDB, bool in_isODBCV3)
{
    // The helper answers first and rejects the tags without a column itself.
    const uint32_t size = in_helper.GetColumnSize(in_entry.m_tag, in_tableId);
    const DSIOutputMetadataColumnDefinition* definition =
        DSIMetadataColumnDefinitions::Find(in_entry.m_tag);
    if (!definition)
        ThrowWithNumber(L"InvalidColumnTag", in_entry.m_tag);
    if (IsCharacterType(definition->m_sqlType))
        return CreateStringColumn(in_statement, in_tableId, in_entry, in_helper, in_isOLEDB,
                                  in_isODBCV3, *definition, size);

    const talvik_wstring name(
        DSIMetadataColumnDefinitions::ColumnName(*definition, in_tableId, in_isOLEDB, in_isODBCV3));
    const bool isNullable = DSIMetadataColumnDefinitions::IsNullable(*definition, in_tableId);
    Support::SqlTypeMetadataFactory* typeFactory =
        NotNull(in_statement.GetParentConnection())->GetSqlTypeMetadataFactory();
    AutoPtr<DSIColumnMetadata> columnMetadata =
        MakeColumnMetadata(name, isNullable, DSIColumnMetadata::GetDefaultCollation());
    if (in_entry.m_tag == DSI_TAG_CHARACTER_MAXIMUM_LENGTH ||
        in_entry.m_tag == DSI_TAG_IS_NULLABLE_FLAG)
        columnMetadata->m_columnLength = size;
    AutoPtr<SqlTypeMetadata> typeMetadata(typeFactory->CreateNewSqlTypeMetadata(
        definition->m_sqlType, definition->m_isUnsigned, Support::TDW_BUFFER_OWNED));
    SqlTypeMetadata* type = typeMetadata.Detach();
    return AutoPtr<DSIOutputMetadataColumn>(new DSIOutputMetadataColumn(
        type, columnMetadata.Detach(), in_entry.m_tag, in_entry.m_derived));
}

}  // namespace

DSIDataEngine::CatalogFunctionHelper::CatalogFunctionHelper(IConnection& in_connection)
    : m_connection(&in_connection)
{
}

DSIDataEngine::CatalogFunctionHelper::~CatalogFunctionHelper() {}

uint32_t DSIDataEngine::CatalogFunctionHelper::GetColumnSize(
    DSIOutputMetadataColumnTag in_outputColumnTag, DSIMetadataTableID) const
{
    if (!DSIMetadataColumnDefinitions::Find(in_outputColumnTag))
        ThrowWithNumber(L"InvalidColumnTag", in_outputColumnTag);
    const DSIConnPropertyKey key = NameLengthKey(in_outputColumnTag);
    if (key == static_cast<DSIConnPropertyKey>(0))
        return FixedLength(in_outputColumnTag);
    const uint16_t limit = m_connection->GetProperty(key)->GetUInt16Value();
    return limit == 0 ? 1024 : limit;
}

SharedPtr<ICollation> DSIDataEngine::CatalogFunctionHelper::GetStringCollation(
    DSIOutputMetadataColumnTag, DSIMetadataTableID) const
{
    return DSIColumnMetadata::GetDefaultCollation();
}

DSIOutputMetadataColumn::DSIOutputMetadataColumn(SqlTypeMetadata* in_metadata,
                                                 DSIColumnMetadata* in_columnMetadata,
                                                 DSIOutputMetadataColumnTag in_tag,
                                                 DSIDerivedMetadataColumnID in_derivedId)
    : DSIColumn(NotNull(in_metadata), NotNull(in_columnMetadata)),
      m_tag(in_tag),
      m_derivedId(in_derivedId)
{
}

DSIOutputMetadataColumn::~DSIOutputMetadataColumn() {}

void DSIOutputMetadataColumn::OverrideCollation(SharedPtr<ICollation> in_collation)
{
    TALVIK_ASSERT(!in_collation.IsNull());
    ColumnMetadataHolder()->m_collation = in_collation;
}

void DSIOutputMetadataColumn::ReplaceMetadata(AutoPtr<SqlTypeMetadata> in_metadata,
                                              AutoPtr<DSIColumnMetadata> in_columnMetadata)
{
    if (!MetadataHolder() || !ColumnMetadataHolder())
        TALVIK_ABORT("Assertion Failed: %s", "m_metadata && m_dsiColumnMetadata");
    if (in_metadata)
        MetadataHolder().Swap(in_metadata);
    if (in_columnMetadata)
        ColumnMetadataHolder().Swap(in_columnMetadata);
}

void DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
    IStatement* in_statement, DSIMetadataTableID in_metadataTableID, bool in_isOLEDB,
    bool in_isODBCV3, std::vector<DSIOutputMetadataColumn*>& out_columns,
    const DSIDataEngine::CatalogFunctionHelper& in_helper, const DSIMetadataSource* in_source)
{
    TALVIK_ASSERT(in_statement);
    const DSIMetadataColumnListEntry* entries = nullptr;
    uint16_t count = 0;
    if (!DSIMetadataColumnDefinitions::GetColumnList(in_metadataTableID, in_isOLEDB, entries, count))
        ThrowWithNumber(L"InvalidMetadataTableID", in_metadataTableID);

    // Each column is appended as it is made; on a failure the ones appended
    // stay for the caller, which owns the vector's columns, to delete.
    out_columns.reserve(out_columns.size() + count);
    const size_t first = out_columns.size();
    for (uint16_t i = 0; i < count; ++i) {
        AutoPtr<DSIOutputMetadataColumn> column = CreateDSIMetadataColumn(
            *in_statement, in_metadataTableID, entries[i], in_helper, in_isOLEDB, in_isODBCV3);
        out_columns.push_back(column.Get());
        column.Detach();
    }

    if (in_source) {
        DSIOverriddenTypeMetadata typeOverrides;
        DSIOverriddenColumnMetadata columnOverrides;
        in_source->GetOverriddenColumnMetadata(typeOverrides, columnOverrides);
        if (!typeOverrides.empty() || !columnOverrides.empty()) {
            for (size_t i = first; i < out_columns.size(); ++i) {
                DSIOutputMetadataColumn* column = out_columns[i];
                column->ReplaceMetadata(AutoPtr<SqlTypeMetadata>(typeOverrides.Detach(column->m_tag)),
                                        AutoPtr<DSIColumnMetadata>(columnOverrides.Detach(column->m_tag)));
            }
        }
        // What no column took is deleted with the maps.
    }
}

void DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
    IStatement* in_statement, DSIMetadataTableID in_metadataTableID, bool in_isOLEDB,
    bool in_isODBCV3, std::vector<DSIOutputMetadataColumn*>& out_columns,
    const DSIMetadataSource* in_source)
{
    TALVIK_ASSERT(in_statement && in_statement->GetParentConnection());
    const DSIDataEngine::CatalogFunctionHelper helper(*in_statement->GetParentConnection());
    PopulateDSIOutputMetadataColumnList(in_statement, in_metadataTableID, in_isOLEDB, in_isODBCV3,
                                        out_columns, helper, in_source);
}

int32_t DSIOutputMetadataColumnFactory::MapColumnTagToResultIndex(DSIMetadataTableID in_tableId,
                                                                  DSIOutputMetadataColumnTag in_tag)
{
    const DSIMetadataColumnListEntry* entries = nullptr;
    uint16_t count = 0;
    if (!DSIMetadataColumnDefinitions::GetColumnList(in_tableId, false, entries, count))
        return -1;
    for (uint16_t i = 0; i < count; ++i) {
        if (entries[i].m_tag == in_tag)
            return i;
    }
    return -1;
}

}  // namespace DSI
}  // namespace Talvik

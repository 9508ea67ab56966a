/*
 * Describes the columns of each catalog function's result set: which columns appear, in what
 * order, under what name and whether they can be null. A caller first gets a table's list of tags
 * from GetColumnList, then looks up each tag's definition with Find, and passes that definition to
 * ColumnName and IsNullable together with the table ID. Names vary by table and by API, so
 * ColumnName lays g_nameOverrides over the names in the definition. The data is constant and
 * nothing here changes after start-up, so the pointers handed out stay valid and are not to be
 * freed.
 */
#include "DSIMetadataColumnDefinitions.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace Talvik {
namespace DSI {

namespace {

// Takes the array by reference so that its length is deduced at compile time; a plain pointer
// would not compile. For g_tablesODBC it gives 5. The cast narrows to the 16-bit count that
// GetColumnList reports, so a list must stay below 65536 entries.
template <size_t N>
constexpr uint16_t Count(const DSIMetadataColumnListEntry (&)[N])
{
    return static_cast<uint16_t>(N);
}

// By tag; a tag without a column has no row.
const DSIOutputMetadataColumnDefinition g_columnDefinitions[] = {
    {DSI_TAG_CATALOG_NAME, SQL_WVARCHAR, false, true, "TABLE_CAT", "TABLE_QUALIFIER", "TABLE_CATALOG"},
    {DSI_TAG_SCHEMA_NAME, SQL_WVARCHAR, false, true, "TABLE_SCHEM", "TABLE_OWNER", "TABLE_SCHEMA"},
    {DSI_TAG_TABLE_NAME, SQL_WVARCHAR, false, false, "TABLE_NAME", nullptr, nullptr},
    {DSI_TAG_TABLE_TYPE, SQL_WVARCHAR, false, true, "TABLE_TYPE", nullptr, nullptr},
    {DSI_TAG_REMARKS, SQL_WVARCHAR, false, true, "REMARKS", nullptr, "DESCRIPTION"},
    {DSI_TAG_PROCEDURE_NAME, SQL_WVARCHAR, false, false, "PROCEDURE_NAME", nullptr, nullptr},
    {DSI_TAG_NUM_INPUT_PARAMS, SQL_INTEGER, false, true, "NUM_INPUT_PARAMS", nullptr, nullptr},
    {DSI_TAG_NUM_OUTPUT_PARAMS, SQL_INTEGER, false, true, "NUM_OUTPUT_PARAMS", nullptr, nullptr},
    {DSI_TAG_NUM_RESULT_SETS, SQL_INTEGER, false, true, "NUM_RESULT_SETS", nullptr, nullptr},
    {DSI_TAG_PROCEDURE_TYPE, SQL_SMALLINT, false, true, "PROCEDURE_TYPE", nullptr, nullptr},
    {DSI_TAG_COLUMN_NAME, SQL_WVARCHAR, false, false, "COLUMN_NAME", nullptr, nullptr},
    {DSI_TAG_GRANTOR, SQL_WVARCHAR, false, true, "GRANTOR", nullptr, nullptr},
    {DSI_TAG_GRANTEE, SQL_WVARCHAR, false, false, "GRANTEE", nullptr, nullptr},
    {DSI_TAG_PRIVILEGE, SQL_WVARCHAR, false, false, "PRIVILEGE", nullptr, "PRIVILEGE_TYPE"},
    {DSI_TAG_IS_GRANTABLE, SQL_WVARCHAR, false, true, "IS_GRANTABLE", nullptr, nullptr},
    {DSI_TAG_DATA_TYPE, SQL_SMALLINT, false, false, "DATA_TYPE", nullptr, nullptr},
    {DSI_TAG_TYPE_NAME, SQL_WVARCHAR, false, false, "TYPE_NAME", nullptr, nullptr},
    {DSI_TAG_COLUMN_SIZE, SQL_INTEGER, false, true, "COLUMN_SIZE", "PRECISION", nullptr},
    {DSI_TAG_BUFFER_LENGTH, SQL_INTEGER, false, true, "BUFFER_LENGTH", "LENGTH", nullptr},
    {DSI_TAG_DECIMAL_DIGITS, SQL_SMALLINT, false, true, "DECIMAL_DIGITS", "SCALE", nullptr},
    {DSI_TAG_NUM_PREC_RADIX, SQL_INTEGER, false, true, "NUM_PREC_RADIX", "RADIX", nullptr},
    {DSI_TAG_NULLABLE, SQL_SMALLINT, false, false, "NULLABLE", nullptr, nullptr},
    {DSI_TAG_COLUMN_DEF, SQL_WVARCHAR, false, true, "COLUMN_DEF", nullptr, "COLUMN_DEFAULT"},
    {DSI_TAG_SQL_DATA_TYPE, SQL_SMALLINT, false, false, "SQL_DATA_TYPE", nullptr, nullptr},
    {DSI_TAG_SQL_DATETIME_SUB, SQL_SMALLINT, false, true, "SQL_DATETIME_SUB", nullptr, nullptr},
    {DSI_TAG_CHAR_OCTET_LENGTH, SQL_INTEGER, false, true, "CHAR_OCTET_LENGTH", nullptr, "CHARACTER_OCTET_LENGTH"},
    {DSI_TAG_ORDINAL_POSITION, SQL_INTEGER, false, false, "ORDINAL_POSITION", "SEQ_IN_INDEX", nullptr},
    {DSI_TAG_IS_NULLABLE, SQL_WVARCHAR, false, true, "IS_NULLABLE", nullptr, nullptr},
    {DSI_TAG_COLUMN_TYPE, SQL_SMALLINT, false, false, "COLUMN_TYPE", nullptr, nullptr},
    {DSI_TAG_PK_CATALOG_NAME, SQL_WVARCHAR, false, true, "TABLE_CAT", "TABLE_QUALIFIER", "TABLE_CATALOG"},
    {DSI_TAG_PK_SCHEMA_NAME, SQL_WVARCHAR, false, true, "TABLE_SCHEM", "TABLE_OWNER", "TABLE_SCHEMA"},
    {DSI_TAG_PK_TABLE_NAME, SQL_WVARCHAR, false, false, "TABLE_NAME", nullptr, nullptr},
    {DSI_TAG_PK_COLUMN_NAME, SQL_WVARCHAR, false, false, "COLUMN_NAME", nullptr, nullptr},
    {DSI_TAG_PK_NAME, SQL_WVARCHAR, false, true, "PK_NAME", nullptr, nullptr},
    {DSI_TAG_FK_CATALOG_NAME, SQL_WVARCHAR, false, true, "FKTABLE_CAT", "FKTABLE_QUALIFIER", "FK_TABLE_CATALOG"},
    {DSI_TAG_FK_SCHEMA_NAME, SQL_WVARCHAR, false, true, "FKTABLE_SCHEM", "FKTABLE_OWNER", "FK_TABLE_SCHEMA"},
    {DSI_TAG_FK_TABLE_NAME, SQL_WVARCHAR, false, false, "FKTABLE_NAME", nullptr, "FK_TABLE_NAME"},
    {DSI_TAG_FK_COLUMN_NAME, SQL_WVARCHAR, false, false, "FKCOLUMN_NAME", nullptr, "FK_COLUMN_NAME"},
    {DSI_TAG_KEY_SEQ, SQL_SMALLINT, false, false, "KEY_SEQ", nullptr, "ORDINAL"},
    {DSI_TAG_UPDATE_RULE, SQL_SMALLINT, false, true, "UPDATE_RULE", nullptr, nullptr},
    {DSI_TAG_DELETE_RULE, SQL_SMALLINT, false, true, "DELETE_RULE", nullptr, nullptr},
    {DSI_TAG_FK_NAME, SQL_WVARCHAR, false, true, "FK_NAME", nullptr, nullptr},
    {DSI_TAG_DEFERRABILITY, SQL_SMALLINT, false, true, "DEFERRABILITY", nullptr, nullptr},
    {DSI_TAG_NON_UNIQUE, SQL_SMALLINT, false, true, "NON_UNIQUE", nullptr, nullptr},
    {DSI_TAG_INDEX_QUALIFIER, SQL_WVARCHAR, false, true, "INDEX_QUALIFIER", nullptr, nullptr},
    {DSI_TAG_INDEX_NAME, SQL_WVARCHAR, false, true, "INDEX_NAME", nullptr, nullptr},
    {DSI_TAG_INDEX_TYPE, SQL_SMALLINT, false, false, "TYPE", nullptr, nullptr},
    {DSI_TAG_ASC_OR_DESC, SQL_WCHAR, false, true, "ASC_OR_DESC", "COLLATION", nullptr},
    {DSI_TAG_CARDINALITY, SQL_INTEGER, false, true, "CARDINALITY", nullptr, nullptr},
    {DSI_TAG_PAGES, SQL_INTEGER, false, true, "PAGES", nullptr, nullptr},
    {DSI_TAG_FILTER_CONDITION, SQL_WVARCHAR, false, true, "FILTER_CONDITION", nullptr, nullptr},
    {DSI_TAG_LITERAL_PREFIX, SQL_WVARCHAR, false, true, "LITERAL_PREFIX", nullptr, nullptr},
    {DSI_TAG_LITERAL_SUFFIX, SQL_WVARCHAR, false, true, "LITERAL_SUFFIX", nullptr, nullptr},
    {DSI_TAG_CREATE_PARAMS, SQL_WVARCHAR, false, true, "CREATE_PARAMS", nullptr, nullptr},
    {DSI_TAG_CASE_SENSITIVE, SQL_SMALLINT, false, false, "CASE_SENSITIVE", nullptr, nullptr},
    {DSI_TAG_SEARCHABLE, SQL_SMALLINT, false, false, "SEARCHABLE", nullptr, nullptr},
    {DSI_TAG_UNSIGNED_ATTRIBUTE, SQL_SMALLINT, false, true, "UNSIGNED_ATTRIBUTE", nullptr, nullptr},
    {DSI_TAG_FIXED_PREC_SCALE, SQL_SMALLINT, false, false, "FIXED_PREC_SCALE", "MONEY", nullptr},
    {DSI_TAG_AUTO_UNIQUE_VALUE, SQL_SMALLINT, false, true, "AUTO_UNIQUE_VALUE", "AUTO_INCREMENT", nullptr},
    {DSI_TAG_LOCAL_TYPE_NAME, SQL_WVARCHAR, false, true, "LOCAL_TYPE_NAME", nullptr, nullptr},
    {DSI_TAG_MINIMUM_SCALE, SQL_SMALLINT, false, true, "MINIMUM_SCALE", nullptr, nullptr},
    {DSI_TAG_MAXIMUM_SCALE, SQL_SMALLINT, false, true, "MAXIMUM_SCALE", nullptr, nullptr},
    {DSI_TAG_INTERVAL_PRECISION, SQL_SMALLINT, false, true, "INTERVAL_PRECISION", nullptr, nullptr},
    {DSI_TAG_SCOPE, SQL_SMALLINT, false, true, "SCOPE", nullptr, nullptr},
    {DSI_TAG_PSEUDO_COLUMN, SQL_SMALLINT, false, true, "PSEUDO_COLUMN", nullptr, nullptr},
    {DSI_TAG_IS_RESULT_SET_COLUMN, SQL_SMALLINT, true, false, "IS RESULT SET COLUMN", nullptr, nullptr},
    {DSI_TAG_USER_DATA_TYPE, SQL_SMALLINT, true, false, "USER_DATA_TYPE", nullptr, nullptr},
    {DSI_TAG_SPECIFIC_NAME, SQL_WVARCHAR, false, true, "SPECIFIC_NAME", nullptr, nullptr},
    {DSI_TAG_DATE_CREATED, SQL_TYPE_TIMESTAMP, false, true, "DATE_CREATED", nullptr, nullptr},
    {DSI_TAG_DATE_MODIFIED, SQL_TYPE_TIMESTAMP, false, true, "DATE_MODIFIED", nullptr, nullptr},
    {DSI_TAG_COLUMN_HASDEFAULT, SQL_BIT, false, false, "COLUMN_HASDEFAULT", nullptr, nullptr},
    {DSI_TAG_COLUMN_FLAGS, SQL_INTEGER, true, false, "COLUMN_FLAGS", nullptr, nullptr},
    {DSI_TAG_NUMERIC_PRECISION, SQL_INTEGER, false, true, "NUMERIC_PRECISION", nullptr, nullptr},
    {DSI_TAG_NUMERIC_SCALE, SQL_SMALLINT, false, true, "NUMERIC_SCALE", nullptr, nullptr},
    {DSI_TAG_DATETIME_PRECISION, SQL_INTEGER, true, true, "DATETIME_PRECISION", nullptr, nullptr},
    {DSI_TAG_CHARACTER_SET_CATALOG, SQL_WVARCHAR, false, true, "CHARACTER_SET_CATALOG", nullptr, nullptr},
    {DSI_TAG_CHARACTER_SET_SCHEMA, SQL_WVARCHAR, false, true, "CHARACTER_SET_SCHEMA", nullptr, nullptr},
    {DSI_TAG_COLLATION_CATALOG, SQL_WVARCHAR, false, true, "COLLATION_CATALOG", nullptr, nullptr},
    {DSI_TAG_COLLATION_SCHEMA, SQL_WVARCHAR, false, true, "COLLATION_SCHEMA", nullptr, nullptr},
    {DSI_TAG_COLLATION_NAME, SQL_WVARCHAR, false, true, "COLLATION_NAME", nullptr, nullptr},
    {DSI_TAG_DOMAIN_CATALOG, SQL_WVARCHAR, false, true, "DOMAIN_CATALOG", nullptr, nullptr},
    {DSI_TAG_DOMAIN_SCHEMA, SQL_WVARCHAR, false, true, "DOMAIN_SCHEMA", nullptr, nullptr},
    {DSI_TAG_DOMAIN_NAME, SQL_WVARCHAR, false, true, "DOMAIN_NAME", nullptr, nullptr},
    {DSI_TAG_CHARACTER_SET_NAME, SQL_WVARCHAR, false, true, "CHARACTER_SET_NAME", nullptr, nullptr},
    {DSI_TAG_PROCEDURE_DEFINITION, SQL_WVARCHAR, false, false, "PROCEDURE_DEFINITION", nullptr, nullptr},
    {DSI_TAG_SCHEMA_OWNER, SQL_WVARCHAR, false, false, "SCHEMA_OWNER", nullptr, nullptr},
    {DSI_TAG_IS_LONG, SQL_BIT, false, false, "IS_LONG", nullptr, nullptr},
    {DSI_TAG_BEST_MATCH, SQL_BIT, false, false, "BEST_MATCH", nullptr, nullptr},
    {DSI_TAG_IS_FIXEDLENGTH, SQL_BIT, false, false, "IS_FIXEDLENGTH", nullptr, nullptr},
    {DSI_TAG_PK_COLUMN_GUID, SQL_GUID, false, false, "PK_COLUMN_GUID", nullptr, nullptr},
    {DSI_TAG_FK_COLUMN_GUID, SQL_GUID, false, false, "FK_COLUMN_GUID", nullptr, nullptr},
    {DSI_TAG_GUID, SQL_GUID, false, false, "TABLE_GUID", nullptr, nullptr},
    {DSI_TAG_TYPE_GUID, SQL_GUID, false, false, "TYPE_GUID", nullptr, nullptr},
    {DSI_TAG_PROPID, SQL_INTEGER, true, false, "COLUMN_PROPID", nullptr, nullptr},
    {DSI_TAG_ROWSET_NUMBER, SQL_INTEGER, true, false, "ROWSET_NUMBER", nullptr, nullptr},
    {DSI_TAG_TYPELIB, SQL_WCHAR, false, false, "TYPELIB", nullptr, nullptr},
    {DSI_TAG_VERSION, SQL_WCHAR, false, false, "VERSION", nullptr, nullptr},
    {DSI_TAG_DEFAULT_CHARACTER_SET_CATALOG, SQL_WCHAR, false, false, "DEFAULT_CHARACTER_SET_CATALOG", nullptr, nullptr},
    {DSI_TAG_DEFAULT_CHARACTER_SET_SCHEMA, SQL_WCHAR, false, false, "DEFAULT_CHARACTER_SET_SCHEMA", nullptr, nullptr},
    {DSI_TAG_DEFAULT_CHARACTER_SET_NAME, SQL_WCHAR, false, false, "DEFAULT_CHARACTER_SET_NAME", nullptr, nullptr},
    {DSI_TAG_CHARACTER_MAXIMUM_LENGTH, SQL_INTEGER, true, true, "CHARACTER_MAXIMUM_LENGTH", nullptr, nullptr},
    {DSI_TAG_PK_COLUMN_PROPID, SQL_INTEGER, true, false, "PK_COLUMN_PROPID", nullptr, nullptr},
    {DSI_TAG_FK_COLUMN_PROPID, SQL_INTEGER, true, false, "FK_COLUMN_PROPID", nullptr, nullptr},
    {DSI_TAG_IS_NULLABLE_FLAG, SQL_BIT, false, true, "IS_NULLABLE", nullptr, nullptr},
    {DSI_TAG_COLUMN_USAGE, SQL_WVARCHAR, false, false, "COLUMN_USAGE", nullptr, nullptr},
};

// Table-specific names; a null field keeps the tag's own name.
struct NameOverride {
    // Matched against the definition's tag. One tag can have several rows, as DSI_TAG_CATALOG_NAME
    // does, provided that their table sets don't overlap; on an overlap the later row would win in
    // ColumnName.
    DSIOutputMetadataColumnTag m_tag;
    uint32_t m_tables;  // bit per DSIMetadataTableID
    // Decides how the row is applied. When it is set, the row replaces all three names, nulls
    // included; when it is null, only m_oledbName is looked at.
    const char* m_odbcName;
    // Read only when m_odbcName is set. A null here then means that the table has no separate ODBC
    // 2 name, and ColumnName goes on to the other names.
    const char* m_odbc2Name;
    // Can stand alone in a row, which then changes the OLE DB name and leaves both ODBC names as
    // the definition has them.
    const char* m_oledbName;
};

// Turns a table ID into its bit in NameOverride::m_tables, so ID 3 gives 8. The ID must lie
// between 0 and 31, because a shift by a negative amount or by the full width of the type is
// undefined; ColumnName checks this before it calls.
constexpr uint32_t Bit(DSIMetadataTableID in_id)
{
    return 1u << in_id;
}

// The same tag is named differently from table to table. DSI_TAG_PK_CATALOG_NAME is TABLE_CAT by
// its definition, which suits the primary key result, but becomes PKTABLE_CAT for foreign keys,
// where an FKTABLE_CAT column stands beside it. Rows with a null ODBC name change the OLE DB name
// alone: for the catalogs-only table the catalog column stays TABLE_CAT in ODBC and is
// CATALOG_NAME in OLE DB. A new table needs its bit added here only if its names differ from those
// in g_columnDefinitions.
const NameOverride g_nameOverrides[] = {
    {DSI_TAG_CATALOG_NAME, Bit(DSI_META_PROCEDURES) | Bit(DSI_META_PROCEDURE_COLUMNS), "PROCEDURE_CAT",
     "PROCEDURE_QUALIFIER", "PROCEDURE_CATALOG"},
    {DSI_TAG_CATALOG_NAME, Bit(DSI_META_CATALOGS_ONLY) | Bit(DSI_META_CATALOG_SCHEMAS_ONLY), nullptr,
     nullptr, "CATALOG_NAME"},
    {DSI_TAG_SCHEMA_NAME, Bit(DSI_META_PROCEDURES) | Bit(DSI_META_PROCEDURE_COLUMNS), "PROCEDURE_SCHEM",
     "PROCEDURE_OWNER", "PROCEDURE_SCHEMA"},
    {DSI_TAG_SCHEMA_NAME, Bit(DSI_META_CATALOG_SCHEMAS_ONLY), nullptr, nullptr, "SCHEMA_NAME"},
    {DSI_TAG_PK_CATALOG_NAME, Bit(DSI_META_FOREIGN_KEYS), "PKTABLE_CAT", "PKTABLE_QUALIFIER",
     "PK_TABLE_CATALOG"},
    {DSI_TAG_PK_SCHEMA_NAME, Bit(DSI_META_FOREIGN_KEYS), "PKTABLE_SCHEM", "PKTABLE_OWNER",
     "PK_TABLE_SCHEMA"},
    {DSI_TAG_PK_TABLE_NAME, Bit(DSI_META_FOREIGN_KEYS), "PKTABLE_NAME", nullptr, "PK_TABLE_NAME"},
    {DSI_TAG_PK_COLUMN_NAME, Bit(DSI_META_FOREIGN_KEYS), "PKCOLUMN_NAME", nullptr, "PK_COLUMN_NAME"},
    {DSI_TAG_PROPID, Bit(DSI_META_TABLES), "TABLE_PROPID", nullptr, nullptr},
};

}  // namespace

// The column lists, in result order.
const DSIMetadataColumnListEntry g_tablesODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
};

// The five ODBC columns come back here in the same relative order, with four more placed among and
// after them. Those four carry DSI_DERIVED_NULL. DSI_TAG_PROPID is named TABLE_PROPID for this
// table through an override, and COLUMN_PROPID elsewhere.
const DSIMetadataColumnListEntry g_tablesOLEDB[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_PROPID, DSI_DERIVED_NULL},
    {DSI_TAG_DATE_CREATED, DSI_DERIVED_NULL},
    {DSI_TAG_DATE_MODIFIED, DSI_DERIVED_NULL},
};

// Keeps the same five columns in the same order as g_tablesODBC, since in ODBC a catalog listing
// is a special call of SQLTables and returns its result shape. Only the catalog is marked
// DSI_NOT_DERIVED.
const DSIMetadataColumnListEntry g_catalogsOnlyODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_TABLE_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_TABLE_TYPE, DSI_DERIVED_NULL},
    {DSI_TAG_REMARKS, DSI_DERIVED_NULL},
};

// OLE DB has a separate, narrower rowset for catalogs, so this list doesn't follow the SQLTables
// shape. Its two columns come out as CATALOG_NAME, through an override, and DESCRIPTION, from the
// definition of DSI_TAG_REMARKS.
const DSIMetadataColumnListEntry g_catalogsOnlyOLEDB[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
};

// The SQLTables shape once more, with the schema as the one column that isn't derived. The catalog
// is marked DSI_DERIVED_NULL here, which is the difference from g_catalogSchemaOnlyODBC.
const DSIMetadataColumnListEntry g_schemaOnlyODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_TABLE_TYPE, DSI_DERIVED_NULL},
    {DSI_TAG_REMARKS, DSI_DERIVED_NULL},
};

// Same six tags in the same order as g_catalogSchemaOnlyOLEDB; the two differ only in the
// derivation of the catalog. A column added to one of them most likely belongs in the other as
// well.
const DSIMetadataColumnListEntry g_schemaOnlyOLEDB[] = {
    {DSI_TAG_CATALOG_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_OWNER, DSI_DERIVED_NULL},
    {DSI_TAG_DEFAULT_CHARACTER_SET_CATALOG, DSI_DERIVED_NULL},
    {DSI_TAG_DEFAULT_CHARACTER_SET_SCHEMA, DSI_DERIVED_NULL},
    {DSI_TAG_DEFAULT_CHARACTER_SET_NAME, DSI_DERIVED_NULL},
};

// Serves both APIs: g_tableLists names it on the ODBC and on the OLE DB side, so a change here
// alters both results.
const DSIMetadataColumnListEntry g_tableTypeOnly[] = {
    {DSI_TAG_CATALOG_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_SCHEMA_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_TABLE_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_TABLE_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_DERIVED_NULL},
};

// ODBC fixes these positions and applications may bind columns by number, so entries must not be
// reordered. The table is identified first, then the grant is described.
const DSIMetadataColumnListEntry g_tablePrivilegesODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_GRANTOR, DSI_NOT_DERIVED},
    {DSI_TAG_GRANTEE, DSI_NOT_DERIVED},
    {DSI_TAG_PRIVILEGE, DSI_NOT_DERIVED},
    {DSI_TAG_IS_GRANTABLE, DSI_NOT_DERIVED},
};

// Holds the same seven tags as the ODBC list but puts grantor and grantee first. Only the order
// differs, which is why the two can't share one array.
const DSIMetadataColumnListEntry g_tablePrivilegesOLEDB[] = {
    {DSI_TAG_GRANTOR, DSI_NOT_DERIVED},
    {DSI_TAG_GRANTEE, DSI_NOT_DERIVED},
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PRIVILEGE, DSI_NOT_DERIVED},
    {DSI_TAG_IS_GRANTABLE, DSI_NOT_DERIVED},
};

// The first 18 entries are the columns that ODBC defines for SQLColumns, in its order.
// DSI_TAG_USER_DATA_TYPE is the 19th and an addition of this code. Extra columns have to go at the
// end, because inserting one earlier would shift the numbers by which applications bind the
// standard ones.
const DSIMetadataColumnListEntry g_columnsODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_TYPE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_SIZE, DSI_NOT_DERIVED},
    {DSI_TAG_BUFFER_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_DECIMAL_DIGITS, DSI_NOT_DERIVED},
    {DSI_TAG_NUM_PREC_RADIX, DSI_NOT_DERIVED},
    {DSI_TAG_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_DEF, DSI_NOT_DERIVED},
    {DSI_TAG_SQL_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_SQL_DATETIME_SUB, DSI_NOT_DERIVED},
    {DSI_TAG_CHAR_OCTET_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_ORDINAL_POSITION, DSI_NOT_DERIVED},
    {DSI_TAG_IS_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_USER_DATA_TYPE, DSI_NOT_DERIVED},
};

// Much wider than the ODBC list: 29 columns, of which 18 are marked DSI_DERIVED_NULL and 11 are
// not. There is no DSI_TAG_COLUMN_SIZE; length and precision are spread over separate character,
// numeric and datetime columns instead. DSI_TAG_IS_NULLABLE is the text form of that column,
// unlike the bit form used in g_procedureColumnsOLEDB. The unsigned attribute is put last, after
// the description.
const DSIMetadataColumnListEntry g_columnsOLEDB[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_PROPID, DSI_DERIVED_NULL},
    {DSI_TAG_ORDINAL_POSITION, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_HASDEFAULT, DSI_DERIVED_NULL},
    {DSI_TAG_COLUMN_DEF, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_FLAGS, DSI_DERIVED_NULL},
    {DSI_TAG_IS_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_TYPE_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_CHARACTER_MAXIMUM_LENGTH, DSI_DERIVED_NULL},
    {DSI_TAG_CHAR_OCTET_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_NUMERIC_PRECISION, DSI_DERIVED_NULL},
    {DSI_TAG_NUMERIC_SCALE, DSI_DERIVED_NULL},
    {DSI_TAG_DATETIME_PRECISION, DSI_DERIVED_NULL},
    {DSI_TAG_CHARACTER_SET_CATALOG, DSI_DERIVED_NULL},
    {DSI_TAG_CHARACTER_SET_SCHEMA, DSI_DERIVED_NULL},
    {DSI_TAG_CHARACTER_SET_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_COLLATION_CATALOG, DSI_DERIVED_NULL},
    {DSI_TAG_COLLATION_SCHEMA, DSI_DERIVED_NULL},
    {DSI_TAG_COLLATION_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_DOMAIN_CATALOG, DSI_DERIVED_NULL},
    {DSI_TAG_DOMAIN_SCHEMA, DSI_DERIVED_NULL},
    {DSI_TAG_DOMAIN_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_UNSIGNED_ATTRIBUTE, DSI_NOT_DERIVED},
};

// Equals g_tablePrivilegesODBC with the column name inserted after the table name, so each entry
// from the grantor on sits one position later than it does there.
const DSIMetadataColumnListEntry g_columnPrivilegesODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_GRANTOR, DSI_NOT_DERIVED},
    {DSI_TAG_GRANTEE, DSI_NOT_DERIVED},
    {DSI_TAG_PRIVILEGE, DSI_NOT_DERIVED},
    {DSI_TAG_IS_GRANTABLE, DSI_NOT_DERIVED},
};

// Follows the order of g_tablePrivilegesOLEDB, grantor and grantee first. The column is identified
// by three entries, name, GUID and property ID, and the last two are marked DSI_DERIVED_NULL.
const DSIMetadataColumnListEntry g_columnPrivilegesOLEDB[] = {
    {DSI_TAG_GRANTOR, DSI_NOT_DERIVED},
    {DSI_TAG_GRANTEE, DSI_NOT_DERIVED},
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_PROPID, DSI_DERIVED_NULL},
    {DSI_TAG_PRIVILEGE, DSI_NOT_DERIVED},
    {DSI_TAG_IS_GRANTABLE, DSI_NOT_DERIVED},
};

// Both ends of the relationship appear in one row, so the PK and FK tags must be distinct tags.
// The PK tags share their default names with the plain table tags, and the overrides for
// DSI_META_FOREIGN_KEYS give them their PKTABLE and PKCOLUMN names. Note that FK_NAME comes before
// PK_NAME here.
const DSIMetadataColumnListEntry g_foreignKeysODBC[] = {
    {DSI_TAG_PK_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_KEY_SEQ, DSI_NOT_DERIVED},
    {DSI_TAG_UPDATE_RULE, DSI_NOT_DERIVED},
    {DSI_TAG_DELETE_RULE, DSI_NOT_DERIVED},
    {DSI_TAG_FK_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_DEFERRABILITY, DSI_NOT_DERIVED},
};

// Adds a GUID and a property ID after the column name on each side, four entries in all, each
// marked DSI_DERIVED_NULL. PK_NAME precedes FK_NAME, the reverse of the ODBC list, so code that
// reads by position can't treat the two lists alike.
const DSIMetadataColumnListEntry g_foreignKeysOLEDB[] = {
    {DSI_TAG_PK_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_COLUMN_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_PK_COLUMN_PROPID, DSI_DERIVED_NULL},
    {DSI_TAG_FK_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_COLUMN_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_FK_COLUMN_PROPID, DSI_DERIVED_NULL},
    {DSI_TAG_KEY_SEQ, DSI_NOT_DERIVED},
    {DSI_TAG_UPDATE_RULE, DSI_NOT_DERIVED},
    {DSI_TAG_DELETE_RULE, DSI_NOT_DERIVED},
    {DSI_TAG_PK_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_FK_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_DEFERRABILITY, DSI_NOT_DERIVED},
};

// Uses the PK tags, not the plain catalog, schema and table tags. No override covers this table,
// so the names come straight from the definitions: DSI_TAG_PK_CATALOG_NAME is TABLE_CAT here but
// PKTABLE_CAT in the foreign key result.
const DSIMetadataColumnListEntry g_primaryKeysODBC[] = {
    {DSI_TAG_PK_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_KEY_SEQ, DSI_NOT_DERIVED},
    {DSI_TAG_PK_NAME, DSI_NOT_DERIVED},
};

// The ODBC list with GUID and property ID inserted after the column name. DSI_TAG_KEY_SEQ changes
// its name with the API: KEY_SEQ in ODBC, ORDINAL in OLE DB.
const DSIMetadataColumnListEntry g_primaryKeysOLEDB[] = {
    {DSI_TAG_PK_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PK_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_PROPID, DSI_DERIVED_NULL},
    {DSI_TAG_KEY_SEQ, DSI_NOT_DERIVED},
    {DSI_TAG_PK_NAME, DSI_NOT_DERIVED},
};

// Has no OLE DB counterpart, so g_tableLists points both sides at it. The names still follow the
// API that is asked for, because ColumnName works on the definition and not on the list.
const DSIMetadataColumnListEntry g_specialColumnsODBC[] = {
    {DSI_TAG_SCOPE, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_TYPE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_SIZE, DSI_NOT_DERIVED},
    {DSI_TAG_BUFFER_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_DECIMAL_DIGITS, DSI_NOT_DERIVED},
    {DSI_TAG_PSEUDO_COLUMN, DSI_NOT_DERIVED},
};

// Also used for both APIs. Two of its columns are renamed for ODBC 2: ORDINAL_POSITION becomes
// SEQ_IN_INDEX, and ASC_OR_DESC becomes COLLATION.
const DSIMetadataColumnListEntry g_statisticsODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_NON_UNIQUE, DSI_NOT_DERIVED},
    {DSI_TAG_INDEX_QUALIFIER, DSI_NOT_DERIVED},
    {DSI_TAG_INDEX_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_INDEX_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_ORDINAL_POSITION, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_ASC_OR_DESC, DSI_NOT_DERIVED},
    {DSI_TAG_CARDINALITY, DSI_NOT_DERIVED},
    {DSI_TAG_PAGES, DSI_NOT_DERIVED},
    {DSI_TAG_FILTER_CONDITION, DSI_NOT_DERIVED},
};

// DSI_TAG_CATALOG_NAME and DSI_TAG_SCHEMA_NAME are the same tags that the table lists use; the
// overrides for DSI_META_PROCEDURES turn them into PROCEDURE_CAT and PROCEDURE_SCHEM.
const DSIMetadataColumnListEntry g_proceduresODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_NUM_INPUT_PARAMS, DSI_NOT_DERIVED},
    {DSI_TAG_NUM_OUTPUT_PARAMS, DSI_NOT_DERIVED},
    {DSI_TAG_NUM_RESULT_SETS, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_TYPE, DSI_NOT_DERIVED},
};

// Also eight columns, but not the same eight: the three NUM_ counts are left out, and the
// procedure definition and two dates, marked DSI_DERIVED_NULL, take their place. The procedure
// type moves ahead of the remarks.
const DSIMetadataColumnListEntry g_proceduresOLEDB[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_DEFINITION, DSI_DERIVED_NULL},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_DATE_CREATED, DSI_DERIVED_NULL},
    {DSI_TAG_DATE_MODIFIED, DSI_DERIVED_NULL},
};

// The first 19 entries are those that ODBC defines for SQLProcedureColumns. The last two,
// DSI_TAG_IS_RESULT_SET_COLUMN and DSI_TAG_USER_DATA_TYPE, are additions and stay at the end so
// that the standard positions 1 to 19 don't move.
const DSIMetadataColumnListEntry g_procedureColumnsODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_TYPE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_SIZE, DSI_NOT_DERIVED},
    {DSI_TAG_BUFFER_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_DECIMAL_DIGITS, DSI_NOT_DERIVED},
    {DSI_TAG_NUM_PREC_RADIX, DSI_NOT_DERIVED},
    {DSI_TAG_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_DEF, DSI_NOT_DERIVED},
    {DSI_TAG_SQL_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_SQL_DATETIME_SUB, DSI_NOT_DERIVED},
    {DSI_TAG_CHAR_OCTET_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_ORDINAL_POSITION, DSI_NOT_DERIVED},
    {DSI_TAG_IS_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_IS_RESULT_SET_COLUMN, DSI_NOT_DERIVED},
    {DSI_TAG_USER_DATA_TYPE, DSI_NOT_DERIVED},
};

// Nullability is given by DSI_TAG_IS_NULLABLE_FLAG, not DSI_TAG_IS_NULLABLE. Both produce a column
// called IS_NULLABLE, but the first is defined as SQL_BIT and the second as SQL_WVARCHAR, so
// swapping the tags would change the column's type without changing its name.
const DSIMetadataColumnListEntry g_procedureColumnsOLEDB[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_PROPID, DSI_DERIVED_NULL},
    {DSI_TAG_ROWSET_NUMBER, DSI_DERIVED_NULL},
    {DSI_TAG_ORDINAL_POSITION, DSI_NOT_DERIVED},
    {DSI_TAG_IS_NULLABLE_FLAG, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_TYPE_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_CHARACTER_MAXIMUM_LENGTH, DSI_DERIVED_NULL},
    {DSI_TAG_CHAR_OCTET_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_NUMERIC_PRECISION, DSI_DERIVED_NULL},
    {DSI_TAG_NUMERIC_SCALE, DSI_DERIVED_NULL},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_UNSIGNED_ATTRIBUTE, DSI_NOT_DERIVED},
};

// Nineteen columns defined by ODBC for SQLGetTypeInfo, followed by DSI_TAG_USER_DATA_TYPE as the
// 20th. Several get older names under ODBC 2, such as PRECISION for COLUMN_SIZE and MONEY for
// FIXED_PREC_SCALE.
const DSIMetadataColumnListEntry g_typeInfoODBC[] = {
    {DSI_TAG_TYPE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_SIZE, DSI_NOT_DERIVED},
    {DSI_TAG_LITERAL_PREFIX, DSI_NOT_DERIVED},
    {DSI_TAG_LITERAL_SUFFIX, DSI_NOT_DERIVED},
    {DSI_TAG_CREATE_PARAMS, DSI_NOT_DERIVED},
    {DSI_TAG_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_CASE_SENSITIVE, DSI_NOT_DERIVED},
    {DSI_TAG_SEARCHABLE, DSI_NOT_DERIVED},
    {DSI_TAG_UNSIGNED_ATTRIBUTE, DSI_NOT_DERIVED},
    {DSI_TAG_FIXED_PREC_SCALE, DSI_NOT_DERIVED},
    {DSI_TAG_AUTO_UNIQUE_VALUE, DSI_NOT_DERIVED},
    {DSI_TAG_LOCAL_TYPE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_MINIMUM_SCALE, DSI_NOT_DERIVED},
    {DSI_TAG_MAXIMUM_SCALE, DSI_NOT_DERIVED},
    {DSI_TAG_SQL_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_SQL_DATETIME_SUB, DSI_NOT_DERIVED},
    {DSI_TAG_NUM_PREC_RADIX, DSI_NOT_DERIVED},
    {DSI_TAG_INTERVAL_PRECISION, DSI_NOT_DERIVED},
    {DSI_TAG_USER_DATA_TYPE, DSI_NOT_DERIVED},
};

// The first 15 entries match g_typeInfoODBC one for one. After DSI_TAG_MAXIMUM_SCALE the lists
// part: six OLE DB columns follow here, the first three marked DSI_DERIVED_NULL and the last three
// not.
const DSIMetadataColumnListEntry g_typeInfoOLEDB[] = {
    {DSI_TAG_TYPE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_SIZE, DSI_NOT_DERIVED},
    {DSI_TAG_LITERAL_PREFIX, DSI_NOT_DERIVED},
    {DSI_TAG_LITERAL_SUFFIX, DSI_NOT_DERIVED},
    {DSI_TAG_CREATE_PARAMS, DSI_NOT_DERIVED},
    {DSI_TAG_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_CASE_SENSITIVE, DSI_NOT_DERIVED},
    {DSI_TAG_SEARCHABLE, DSI_NOT_DERIVED},
    {DSI_TAG_UNSIGNED_ATTRIBUTE, DSI_NOT_DERIVED},
    {DSI_TAG_FIXED_PREC_SCALE, DSI_NOT_DERIVED},
    {DSI_TAG_AUTO_UNIQUE_VALUE, DSI_NOT_DERIVED},
    {DSI_TAG_LOCAL_TYPE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_MINIMUM_SCALE, DSI_NOT_DERIVED},
    {DSI_TAG_MAXIMUM_SCALE, DSI_NOT_DERIVED},
    {DSI_TAG_GUID, DSI_DERIVED_NULL},
    {DSI_TAG_TYPELIB, DSI_DERIVED_NULL},
    {DSI_TAG_VERSION, DSI_DERIVED_NULL},
    {DSI_TAG_IS_LONG, DSI_NOT_DERIVED},
    {DSI_TAG_BEST_MATCH, DSI_NOT_DERIVED},
    {DSI_TAG_IS_FIXEDLENGTH, DSI_NOT_DERIVED},
};

// The SQLTables shape with catalog and schema both marked DSI_NOT_DERIVED, so each row can carry a
// pair of them.
const DSIMetadataColumnListEntry g_catalogSchemaOnlyODBC[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_DERIVED_NULL},
    {DSI_TAG_TABLE_TYPE, DSI_DERIVED_NULL},
    {DSI_TAG_REMARKS, DSI_DERIVED_NULL},
};

// Both leading tags have an OLE DB override for this table, so they come out as CATALOG_NAME and
// SCHEMA_NAME. The owner and the default character set columns are marked DSI_DERIVED_NULL.
const DSIMetadataColumnListEntry g_catalogSchemaOnlyOLEDB[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_OWNER, DSI_DERIVED_NULL},
    {DSI_TAG_DEFAULT_CHARACTER_SET_CATALOG, DSI_DERIVED_NULL},
    {DSI_TAG_DEFAULT_CHARACTER_SET_SCHEMA, DSI_DERIVED_NULL},
    {DSI_TAG_DEFAULT_CHARACTER_SET_NAME, DSI_DERIVED_NULL},
};

// Reuses the procedure tags for functions and adds DSI_TAG_SPECIFIC_NAME at the end. JDBC is the
// API that this result serves, and g_tableLists gives the same list whichever side is requested.
const DSIMetadataColumnListEntry g_functionsJDBC4[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_SPECIFIC_NAME, DSI_NOT_DERIVED},
};

// Close to g_procedureColumnsODBC but shorter, with 17 entries. The specific name follows the
// standard-looking part, and DSI_TAG_USER_DATA_TYPE is kept last, as in the other lists that have
// it.
const DSIMetadataColumnListEntry g_functionColumnsJDBC4[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_PROCEDURE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_SIZE, DSI_NOT_DERIVED},
    {DSI_TAG_BUFFER_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_DECIMAL_DIGITS, DSI_NOT_DERIVED},
    {DSI_TAG_NUM_PREC_RADIX, DSI_NOT_DERIVED},
    {DSI_TAG_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_CHAR_OCTET_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_ORDINAL_POSITION, DSI_NOT_DERIVED},
    {DSI_TAG_IS_NULLABLE, DSI_NOT_DERIVED},
    {DSI_TAG_SPECIFIC_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_USER_DATA_TYPE, DSI_NOT_DERIVED},
};

// Twelve columns in the order of JDBC's getPseudoColumns. This is the one list that uses
// DSI_TAG_COLUMN_USAGE. Its table ID is also the upper limit that GetColumnList accepts.
const DSIMetadataColumnListEntry g_pseudoColumnsJDBC41[] = {
    {DSI_TAG_CATALOG_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_SCHEMA_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_TABLE_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_NAME, DSI_NOT_DERIVED},
    {DSI_TAG_DATA_TYPE, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_SIZE, DSI_NOT_DERIVED},
    {DSI_TAG_DECIMAL_DIGITS, DSI_NOT_DERIVED},
    {DSI_TAG_NUM_PREC_RADIX, DSI_NOT_DERIVED},
    {DSI_TAG_COLUMN_USAGE, DSI_NOT_DERIVED},
    {DSI_TAG_REMARKS, DSI_NOT_DERIVED},
    {DSI_TAG_CHAR_OCTET_LENGTH, DSI_NOT_DERIVED},
    {DSI_TAG_IS_NULLABLE, DSI_NOT_DERIVED},
};


namespace {

// One row of g_tableLists, with a list and its length for each API. Both sides must be filled in,
// because GetColumnList doesn't test for null; a table with one list for both APIs simply repeats
// it, as six rows do.
struct TableLists {
    const DSIMetadataColumnListEntry* m_odbc;
    // The length has to be kept beside the pointer, since an array loses its size once it is
    // stored as one. Taking it from Count on the same array keeps the two in step when entries are
    // added.
    uint16_t m_odbcCount;
    const DSIMetadataColumnListEntry* m_oledb;
    uint16_t m_oledbCount;
};

// By DSIMetadataTableID.
const TableLists g_tableLists[] = {
    {g_tablesODBC, Count(g_tablesODBC), g_tablesOLEDB, Count(g_tablesOLEDB)},
    {g_catalogsOnlyODBC, Count(g_catalogsOnlyODBC), g_catalogsOnlyOLEDB, Count(g_catalogsOnlyOLEDB)},
    {g_schemaOnlyODBC, Count(g_schemaOnlyODBC), g_schemaOnlyOLEDB, Count(g_schemaOnlyOLEDB)},
    {g_tableTypeOnly, Count(g_tableTypeOnly), g_tableTypeOnly, Count(g_tableTypeOnly)},
    {g_tablePrivilegesODBC, Count(g_tablePrivilegesODBC), g_tablePrivilegesOLEDB, Count(g_tablePrivilegesOLEDB)},
    {g_columnsODBC, Count(g_columnsODBC), g_columnsOLEDB, Count(g_columnsOLEDB)},
    {g_columnPrivilegesODBC, Count(g_columnPrivilegesODBC), g_columnPrivilegesOLEDB, Count(g_columnPrivilegesOLEDB)},
    {g_foreignKeysODBC, Count(g_foreignKeysODBC), g_foreignKeysOLEDB, Count(g_foreignKeysOLEDB)},
    {g_primaryKeysODBC, Count(g_primaryKeysODBC), g_primaryKeysOLEDB, Count(g_primaryKeysOLEDB)},
    {g_specialColumnsODBC, Count(g_specialColumnsODBC), g_specialColumnsODBC, Count(g_specialColumnsODBC)},
    {g_statisticsODBC, Count(g_statisticsODBC), g_statisticsODBC, Count(g_statisticsODBC)},
    {g_proceduresODBC, Count(g_proceduresODBC), g_proceduresOLEDB, Count(g_proceduresOLEDB)},
    {g_procedureColumnsODBC, Count(g_procedureColumnsODBC), g_procedureColumnsOLEDB, Count(g_procedureColumnsOLEDB)},
    {g_typeInfoODBC, Count(g_typeInfoODBC), g_typeInfoOLEDB, Count(g_typeInfoOLEDB)},
    {g_catalogSchemaOnlyODBC, Count(g_catalogSchemaOnlyODBC), g_catalogSchemaOnlyOLEDB, Count(g_catalogSchemaOnlyOLEDB)},
    {g_functionsJDBC4, Count(g_functionsJDBC4), g_functionsJDBC4, Count(g_functionsJDBC4)},
    {g_functionColumnsJDBC4, Count(g_functionColumnsJDBC4), g_functionColumnsJDBC4, Count(g_functionColumnsJDBC4)},
    {g_pseudoColumnsJDBC41, Count(g_pseudoColumnsJDBC41), g_pseudoColumnsJDBC41, Count(g_pseudoColumnsJDBC41)},
};

}  // namespace

// Scans the definitions from the top and returns the first match, so a second row with the same
// tag would never be found. The parameter is a plain integer, which lets a caller ask about any
// number; one without a row gives null, and callers must check for that. Each tag used in the
// lists above has a row.
const DSIOutputMetadataColumnDefinition* DSIMetadataColumnDefinitions::Find(int32_t in_tag)
{
    for (const DSIOutputMetadataColumnDefinition& definition : g_columnDefinitions) {
        if (definition.m_tag == in_tag)
            return &definition;
    }
    return nullptr;
}

// Gives the caller a view of a constant list, not a copy. On failure the two output parameters are
// left untouched, so they mustn't be read unless the result is true.
bool DSIMetadataColumnDefinitions::GetColumnList(DSIMetadataTableID in_tableId, bool in_isOLEDB,
                                                 const DSIMetadataColumnListEntry*& out_entries,
                                                 uint16_t& out_count)
{
    // Guards the array access below against IDs outside the enumeration. A table added after
    // DSI_META_PSEUDO_COLUMNS needs this limit raised as well as a new row in g_tableLists.
    if (in_tableId < DSI_META_TABLES || in_tableId > DSI_META_PSEUDO_COLUMNS)
        return false;
    // The ID is used directly as the index, so the rows must stand in the order of the
    // enumeration, starting with DSI_META_TABLES at 0. A row inserted out of place would silently
    // give later tables the wrong columns.
    const TableLists& lists = g_tableLists[in_tableId];
    // The list and its count are chosen by the same flag and must stay paired; mixing the sides
    // for DSI_META_CATALOGS_ONLY would read five entries from an array of two.
    out_entries = in_isOLEDB ? lists.m_oledb : lists.m_odbc;
    out_count = in_isOLEDB ? lists.m_oledbCount : lists.m_odbcCount;
    return true;
}

// Settles a column's name in two steps: overrides for the table are laid over the definition's
// names, then one of the three is chosen. Take DSI_TAG_CATALOG_NAME for DSI_META_PROCEDURES. With
// in_isODBC3 false the result is PROCEDURE_QUALIFIER; with it true, PROCEDURE_CATALOG if
// in_isOLEDB is set and PROCEDURE_CAT if not.
const char* DSIMetadataColumnDefinitions::ColumnName(
    const DSIOutputMetadataColumnDefinition& in_definition, DSIMetadataTableID in_tableId,
    bool in_isOLEDB, bool in_isODBC3)
{
    // Work on local copies, as the definition is shared by all tables that use the tag.
    const char* odbcName = in_definition.m_odbcName;
    const char* odbc2Name = in_definition.m_odbc2Name;
    const char* oledbName = in_definition.m_oledbName;
    for (const NameOverride& entry : g_nameOverrides) {
        // The range test has to come before Bit, which can't shift by a negative amount or by more
        // than 31. An ID outside that range matches no override, and the definition's own names
        // are used.
        if (entry.m_tag != in_definition.m_tag || in_tableId < 0 || in_tableId > 31 ||
            !(entry.m_tables & Bit(in_tableId)))
            continue;
        // A full override takes over the null names too, so an ODBC 2 or OLE DB name from the
        // definition can't show through next to a replaced ODBC name.
        if (entry.m_odbcName) {
            odbcName = entry.m_odbcName;
            odbc2Name = entry.m_odbc2Name;
            oledbName = entry.m_oledbName;
        } else if (entry.m_oledbName) {
            // An override for OLE DB alone. For DSI_TAG_SCHEMA_NAME in the catalog and schema
            // listing, TABLE_SCHEMA becomes SCHEMA_NAME while TABLE_SCHEM and TABLE_OWNER stay.
            oledbName = entry.m_oledbName;
        }
    }
    // Tested first, so an ODBC 2 name takes precedence over the OLE DB name whenever in_isODBC3 is
    // false. A caller that wants OLE DB names has to pass in_isODBC3 as true.
    if (!in_isODBC3 && odbc2Name)
        return odbc2Name;
    if (in_isOLEDB && oledbName)
        return oledbName;
    // The fallback for columns without a special name: TABLE_NAME has neither an ODBC 2 nor an OLE
    // DB form and comes out the same in each mode. Each row of g_columnDefinitions has an ODBC
    // name, so a definition from Find never leads to null here.
    return odbcName;
}

// The table ID matters for DSI_TAG_TABLE_NAME alone, whose answer depends on the result set it
// appears in and so can't be held in the definition's single flag.
bool DSIMetadataColumnDefinitions::IsNullable(const DSIOutputMetadataColumnDefinition& in_definition,
                                              DSIMetadataTableID in_tableId)
{
    // Only SQLTables returns rows without a table name.
    if (in_definition.m_tag == DSI_TAG_TABLE_NAME)
        return in_tableId == DSI_META_TABLES;
    // Other tags answer from their row, whatever the table. That includes DSI_TAG_PK_TABLE_NAME
    // and DSI_TAG_FK_TABLE_NAME, which are tags of their own and don't take the branch above.
    return in_definition.m_isNullable;
}

}  // namespace DSI
}  // namespace Talvik

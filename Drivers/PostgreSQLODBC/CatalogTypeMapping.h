// The type-mapping tables of the SQLColumns query: for each of its five
// selects, the value every mapped result column takes per server type text.
// Cells name the builder's values (CatalogCaseWriter.h): the setting values
// CharCode, VarcharCode, LongVarcharCode, TextCode, BoolCode, BoolSize,
// ByteaCode, ByteaSize, TextSize, TextOctets, CharOctets, CharFactor,
// DateCode, TimeCode, TimestampCode, MaxVarchar, DoubleMaxBytea and the
// shorthands cml, Digits n, ParenDigits n, Scale, PrecOrNull, VarcharCheck,
// CharCheck and LengthCheck n code.
#pragma once

#include "CatalogCaseWriter.h"

namespace Talvik {
namespace PostgreSQLODBC {

struct PGOSettings;

// The setting values that the cells of the columns and procedure-columns
// tables name (type codes, sizes, octet lengths), from the connection's
// type-mapping settings and ODBC version.
MappingValues CatalogSettingValues(const PGOSettings& in_settings, bool in_odbc3);

// The cells of the columns tables.
enum ColumnsMappingCell : size_t {
    COLUMNS_DATA_TYPE,
    COLUMNS_TYPE_NAME,  // only where the select maps it
    COLUMNS_COLUMN_SIZE,
    COLUMNS_BUFFER_LENGTH,
    COLUMNS_DECIMAL_DIGITS,
    COLUMNS_DATETIME_SUB,
    COLUMNS_OCTET_LENGTH,
};

extern const MappingTable SCHEMA_VIEWS_MAPPING;        // over svv_columns
extern const MappingTable INFORMATION_SCHEMA_MAPPING;  // over INFORMATION_SCHEMA.COLUMNS
extern const MappingTable CROSS_DATABASE_MAPPING;      // over svv_all_columns
extern const MappingTable EXTERNAL_COLUMNS_MAPPING;    // over svv_external_columns
// Late-binding view columns: DATA_TYPE, COLUMN_SIZE, BUFFER_LENGTH and
// SQL_DATETIME_SUB by the type text without its parentheses; DECIMAL_DIGITS
// and CHAR_OCTET_LENGTH by tests of the whole type text.
extern const MappingTable LATE_BINDING_MAPPING;
extern const MappingTable LATE_BINDING_TYPE_TEXT_TESTS;

// One cell: the type names the inner queries normalise the server's names to.
extern const MappingTable NORMALISED_TYPE_NAMES;
// One cell: the late-binding select's TYPE_NAME by its type text.
extern const MappingTable LATE_BINDING_TYPE_NAMES;
// One cell, searched over T: the schema-views select's TYPE_NAME.
extern const MappingTable SCHEMA_VIEWS_TYPE_NAMES;
// NUM_PREC_RADIX by type name: cell 0 for the cross-database, schema-views
// and information-schema selects, cell 1 for the late-binding select.
extern const MappingTable NUM_PREC_RADIX_MAPPING;

// The date and time texts, whose SQL_DATA_TYPE is 9 (SQL_DATETIME).
extern const std::vector<MappingOverride> DATETIME_SQL_DATA_TYPE;

}  // namespace PostgreSQLODBC
}  // namespace Talvik

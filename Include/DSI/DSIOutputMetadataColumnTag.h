// The identifiers of catalog output columns. A column is named by its tag,
// whatever its position in a result, so that filters, restrictions and
// metadata sources address a value by tag. The definitions of the columns and
// the column lists of every catalog table live beside them in
// DSIMetadataColumnDefinitions.h.
#pragma once

#include <cstdint>
#include <map>

#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

// 51, 52 and 74 are unused.
enum DSIOutputMetadataColumnTag : int32_t {
    DSI_TAG_CATALOG_NAME = 0,
    DSI_TAG_SCHEMA_NAME = 1,
    DSI_TAG_TABLE_NAME = 2,
    DSI_TAG_TABLE_TYPE = 3,
    DSI_TAG_REMARKS = 4,
    DSI_TAG_PROCEDURE_NAME = 5,
    DSI_TAG_NUM_INPUT_PARAMS = 6,
    DSI_TAG_NUM_OUTPUT_PARAMS = 7,
    DSI_TAG_NUM_RESULT_SETS = 8,
    DSI_TAG_PROCEDURE_TYPE = 9,
    DSI_TAG_COLUMN_NAME = 10,
    DSI_TAG_GRANTOR = 11,
    DSI_TAG_GRANTEE = 12,
    DSI_TAG_PRIVILEGE = 13,
    DSI_TAG_IS_GRANTABLE = 14,
    DSI_TAG_DATA_TYPE = 15,
    DSI_TAG_TYPE_NAME = 16,
    DSI_TAG_COLUMN_SIZE = 17,
    DSI_TAG_BUFFER_LENGTH = 18,
    DSI_TAG_DECIMAL_DIGITS = 19,
    DSI_TAG_NUM_PREC_RADIX = 20,
    DSI_TAG_NULLABLE = 21,
    DSI_TAG_COLUMN_DEF = 22,
    DSI_TAG_SQL_DATA_TYPE = 23,
    DSI_TAG_SQL_DATETIME_SUB = 24,
    DSI_TAG_CHAR_OCTET_LENGTH = 25,
    DSI_TAG_ORDINAL_POSITION = 26,
    DSI_TAG_IS_NULLABLE = 27,
    DSI_TAG_COLUMN_TYPE = 28,
    DSI_TAG_PK_CATALOG_NAME = 29,
    DSI_TAG_PK_SCHEMA_NAME = 30,
    DSI_TAG_PK_TABLE_NAME = 31,
    DSI_TAG_PK_COLUMN_NAME = 32,
    DSI_TAG_PK_NAME = 33,
    DSI_TAG_FK_CATALOG_NAME = 34,
    DSI_TAG_FK_SCHEMA_NAME = 35,
    DSI_TAG_FK_TABLE_NAME = 36,
    DSI_TAG_FK_COLUMN_NAME = 37,
    DSI_TAG_KEY_SEQ = 38,
    DSI_TAG_UPDATE_RULE = 39,
    DSI_TAG_DELETE_RULE = 40,
    DSI_TAG_FK_NAME = 41,
    DSI_TAG_DEFERRABILITY = 42,
    DSI_TAG_NON_UNIQUE = 43,
    DSI_TAG_INDEX_QUALIFIER = 44,
    DSI_TAG_INDEX_NAME = 45,
    DSI_TAG_INDEX_TYPE = 46,
    DSI_TAG_ASC_OR_DESC = 47,
    DSI_TAG_CARDINALITY = 48,
    DSI_TAG_PAGES = 49,
    DSI_TAG_FILTER_CONDITION = 50,
    DSI_TAG_LITERAL_PREFIX = 53,
    DSI_TAG_LITERAL_SUFFIX = 54,
    DSI_TAG_CREATE_PARAMS = 55,
    DSI_TAG_CASE_SENSITIVE = 56,
    DSI_TAG_SEARCHABLE = 57,
    DSI_TAG_UNSIGNED_ATTRIBUTE = 58,
    DSI_TAG_FIXED_PREC_SCALE = 59,
    DSI_TAG_AUTO_UNIQUE_VALUE = 60,
    DSI_TAG_LOCAL_TYPE_NAME = 61,
    DSI_TAG_MINIMUM_SCALE = 62,
    DSI_TAG_MAXIMUM_SCALE = 63,
    DSI_TAG_INTERVAL_PRECISION = 64,
    DSI_TAG_SCOPE = 65,
    DSI_TAG_PSEUDO_COLUMN = 66,
    // Restriction keys that define no output column.
    DSI_TAG_IDENTIFIER_TYPE = 67,
    DSI_TAG_SPECIAL_COLUMNS_NULLABLE = 68,
    DSI_TAG_UNIQUE = 69,
    DSI_TAG_RESERVED = 70,
    DSI_TAG_IS_RESULT_SET_COLUMN = 71,
    DSI_TAG_USER_DATA_TYPE = 72,
    DSI_TAG_SPECIFIC_NAME = 73,
    DSI_TAG_DATE_CREATED = 75,
    DSI_TAG_DATE_MODIFIED = 76,
    DSI_TAG_COLUMN_HASDEFAULT = 77,
    DSI_TAG_COLUMN_FLAGS = 78,
    DSI_TAG_NUMERIC_PRECISION = 79,
    DSI_TAG_NUMERIC_SCALE = 80,
    DSI_TAG_DATETIME_PRECISION = 81,
    DSI_TAG_CHARACTER_SET_CATALOG = 82,
    DSI_TAG_CHARACTER_SET_SCHEMA = 83,
    DSI_TAG_COLLATION_CATALOG = 84,
    DSI_TAG_COLLATION_SCHEMA = 85,
    DSI_TAG_COLLATION_NAME = 86,
    DSI_TAG_DOMAIN_CATALOG = 87,
    DSI_TAG_DOMAIN_SCHEMA = 88,
    DSI_TAG_DOMAIN_NAME = 89,
    DSI_TAG_CHARACTER_SET_NAME = 90,
    DSI_TAG_PROCEDURE_DEFINITION = 91,
    DSI_TAG_SCHEMA_OWNER = 92,
    DSI_TAG_IS_LONG = 93,
    DSI_TAG_BEST_MATCH = 94,
    DSI_TAG_IS_FIXEDLENGTH = 95,
    DSI_TAG_PK_COLUMN_GUID = 96,
    DSI_TAG_FK_COLUMN_GUID = 97,
    DSI_TAG_GUID = 98,
    DSI_TAG_TYPE_GUID = 99,
    DSI_TAG_PROPID = 100,
    DSI_TAG_ROWSET_NUMBER = 101,
    DSI_TAG_TYPELIB = 102,
    DSI_TAG_VERSION = 103,
    DSI_TAG_DEFAULT_CHARACTER_SET_CATALOG = 104,
    DSI_TAG_DEFAULT_CHARACTER_SET_SCHEMA = 105,
    DSI_TAG_DEFAULT_CHARACTER_SET_NAME = 106,
    DSI_TAG_CHARACTER_MAXIMUM_LENGTH = 107,
    DSI_TAG_PK_COLUMN_PROPID = 108,
    DSI_TAG_FK_COLUMN_PROPID = 109,
    DSI_TAG_IS_NULLABLE_FLAG = 110,
    DSI_TAG_COLUMN_USAGE = 111,
};

// Where a row's value of an output column comes from.
enum DSIDerivedMetadataColumnID : int32_t {
    // The metadata source, under the column's tag.
    DSI_NOT_DERIVED = 200,
    // NULL in every row; the source is not asked.
    DSI_DERIVED_NULL = 201
};

// The arguments a metadata source may apply itself: a present key with a NULL
// string means NULL or empty, with text an exact match; absent means no
// restriction.
typedef std::map<DSIOutputMetadataColumnTag, Support::talvik_wstring> DSIMetadataRestrictions;

}  // namespace DSI
}  // namespace Talvik

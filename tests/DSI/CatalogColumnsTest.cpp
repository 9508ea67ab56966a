// The output columns of every catalog table against the definitions typed
// from the catalog column tables: names (ODBC 3 and 2, both flavours), SQL
// types, lengths, nullability and derived columns; the helper's sizes and
// collations; the source's overrides; the failures of the factory.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <sstream>

#include "CatalogFixture.h"
#include "DSIBinaryCollation.h"
#include "DSIColumnMetadata.h"
#include "DSIMetadataSource.h"
#include "DSIOutputMetadataColumn.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace {

using namespace Talvik::DSI;
using cattest::CatalogWorld;
using cattest::Failure;
using cattest::U8;
using Talvik::Support::AutoPtr;
using Talvik::Support::SharedPtr;
using Talvik::Support::SqlTypeMetadata;
using Talvik::Support::talvik_wstring;

// The column lists: ODBC 3 names, tags, NULL for derived-NULL columns.
struct ListRow {
    // Catalog table number, 0 to 17 in the rows below, cast to DSIMetadataTableID before it
    // reaches the factory.
    int table;
    // Flavour of the list. Each table number has one row per flavour, even where both rows hold
    // the same text.
    bool oledb;
    // Items separated by semicolons, in the column order the factory must produce. An item is the
    // name, then the tag number, then an optional NULL, so "TABLE_GUID 98 NULL" is tag 98 expected
    // with DSI_DERIVED_NULL.
    const char* columns;
};
// 18 tables in two flavours give 36 rows, a count the golden test asserts. Adding a table means
// adding both of its rows here, raising that count, and giving each new tag a row in g_tags.
const ListRow g_lists[] = {
    {0, false, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2;TABLE_TYPE 3;REMARKS 4"},
    {0, true, "TABLE_CATALOG 0;TABLE_SCHEMA 1;TABLE_NAME 2;TABLE_TYPE 3;TABLE_GUID 98 NULL;DESCRIPTION 4;TABLE_PROPID 100 NULL;DATE_CREATED 75 NULL;DATE_MODIFIED 76 NULL"},
    {1, false, "TABLE_CAT 0;TABLE_SCHEM 1 NULL;TABLE_NAME 2 NULL;TABLE_TYPE 3 NULL;REMARKS 4 NULL"},
    {1, true, "CATALOG_NAME 0;DESCRIPTION 4"},
    {2, false, "TABLE_CAT 0 NULL;TABLE_SCHEM 1;TABLE_NAME 2 NULL;TABLE_TYPE 3 NULL;REMARKS 4 NULL"},
    {2, true, "TABLE_CATALOG 0 NULL;TABLE_SCHEMA 1;SCHEMA_OWNER 92 NULL;DEFAULT_CHARACTER_SET_CATALOG 104 NULL;DEFAULT_CHARACTER_SET_SCHEMA 105 NULL;DEFAULT_CHARACTER_SET_NAME 106 NULL"},
    {3, false, "TABLE_CAT 0 NULL;TABLE_SCHEM 1 NULL;TABLE_NAME 2 NULL;TABLE_TYPE 3;REMARKS 4 NULL"},
    {3, true, "TABLE_CAT 0 NULL;TABLE_SCHEM 1 NULL;TABLE_NAME 2 NULL;TABLE_TYPE 3;REMARKS 4 NULL"},
    {4, false, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2;GRANTOR 11;GRANTEE 12;PRIVILEGE 13;IS_GRANTABLE 14"},
    {4, true, "GRANTOR 11;GRANTEE 12;TABLE_CATALOG 0;TABLE_SCHEMA 1;TABLE_NAME 2;PRIVILEGE_TYPE 13;IS_GRANTABLE 14"},
    {5, false, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2;COLUMN_NAME 10;DATA_TYPE 15;TYPE_NAME 16;COLUMN_SIZE 17;BUFFER_LENGTH 18;DECIMAL_DIGITS 19;NUM_PREC_RADIX 20;NULLABLE 21;REMARKS 4;COLUMN_DEF 22;SQL_DATA_TYPE 23;SQL_DATETIME_SUB 24;CHAR_OCTET_LENGTH 25;ORDINAL_POSITION 26;IS_NULLABLE 27;USER_DATA_TYPE 72"},
    {5, true, "TABLE_CATALOG 0;TABLE_SCHEMA 1;TABLE_NAME 2;COLUMN_NAME 10;TABLE_GUID 98 NULL;COLUMN_PROPID 100 NULL;ORDINAL_POSITION 26;COLUMN_HASDEFAULT 77 NULL;COLUMN_DEFAULT 22;COLUMN_FLAGS 78 NULL;IS_NULLABLE 27;DATA_TYPE 15;TYPE_GUID 99 NULL;CHARACTER_MAXIMUM_LENGTH 107 NULL;CHARACTER_OCTET_LENGTH 25;NUMERIC_PRECISION 79 NULL;NUMERIC_SCALE 80 NULL;DATETIME_PRECISION 81 NULL;CHARACTER_SET_CATALOG 82 NULL;CHARACTER_SET_SCHEMA 83 NULL;CHARACTER_SET_NAME 90 NULL;COLLATION_CATALOG 84 NULL;COLLATION_SCHEMA 85 NULL;COLLATION_NAME 86 NULL;DOMAIN_CATALOG 87 NULL;DOMAIN_SCHEMA 88 NULL;DOMAIN_NAME 89 NULL;DESCRIPTION 4;UNSIGNED_ATTRIBUTE 58"},
    {6, false, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2;COLUMN_NAME 10;GRANTOR 11;GRANTEE 12;PRIVILEGE 13;IS_GRANTABLE 14"},
    {6, true, "GRANTOR 11;GRANTEE 12;TABLE_CATALOG 0;TABLE_SCHEMA 1;TABLE_NAME 2;COLUMN_NAME 10;TABLE_GUID 98 NULL;COLUMN_PROPID 100 NULL;PRIVILEGE_TYPE 13;IS_GRANTABLE 14"},
    {7, false, "PKTABLE_CAT 29;PKTABLE_SCHEM 30;PKTABLE_NAME 31;PKCOLUMN_NAME 32;FKTABLE_CAT 34;FKTABLE_SCHEM 35;FKTABLE_NAME 36;FKCOLUMN_NAME 37;KEY_SEQ 38;UPDATE_RULE 39;DELETE_RULE 40;FK_NAME 41;PK_NAME 33;DEFERRABILITY 42"},
    {7, true, "PK_TABLE_CATALOG 29;PK_TABLE_SCHEMA 30;PK_TABLE_NAME 31;PK_COLUMN_NAME 32;PK_COLUMN_GUID 96 NULL;PK_COLUMN_PROPID 108 NULL;FK_TABLE_CATALOG 34;FK_TABLE_SCHEMA 35;FK_TABLE_NAME 36;FK_COLUMN_NAME 37;FK_COLUMN_GUID 97 NULL;FK_COLUMN_PROPID 109 NULL;ORDINAL 38;UPDATE_RULE 39;DELETE_RULE 40;PK_NAME 33;FK_NAME 41;DEFERRABILITY 42"},
    {8, false, "TABLE_CAT 29;TABLE_SCHEM 30;TABLE_NAME 31;COLUMN_NAME 32;KEY_SEQ 38;PK_NAME 33"},
    {8, true, "TABLE_CATALOG 29;TABLE_SCHEMA 30;TABLE_NAME 31;COLUMN_NAME 32;TABLE_GUID 98 NULL;COLUMN_PROPID 100 NULL;ORDINAL 38;PK_NAME 33"},
    {9, false, "SCOPE 65;COLUMN_NAME 10;DATA_TYPE 15;TYPE_NAME 16;COLUMN_SIZE 17;BUFFER_LENGTH 18;DECIMAL_DIGITS 19;PSEUDO_COLUMN 66"},
    {9, true, "SCOPE 65;COLUMN_NAME 10;DATA_TYPE 15;TYPE_NAME 16;COLUMN_SIZE 17;BUFFER_LENGTH 18;DECIMAL_DIGITS 19;PSEUDO_COLUMN 66"},
    {10, false, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2;NON_UNIQUE 43;INDEX_QUALIFIER 44;INDEX_NAME 45;TYPE 46;ORDINAL_POSITION 26;COLUMN_NAME 10;ASC_OR_DESC 47;CARDINALITY 48;PAGES 49;FILTER_CONDITION 50"},
    {10, true, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2;NON_UNIQUE 43;INDEX_QUALIFIER 44;INDEX_NAME 45;TYPE 46;ORDINAL_POSITION 26;COLUMN_NAME 10;ASC_OR_DESC 47;CARDINALITY 48;PAGES 49;FILTER_CONDITION 50"},
    {11, false, "PROCEDURE_CAT 0;PROCEDURE_SCHEM 1;PROCEDURE_NAME 5;NUM_INPUT_PARAMS 6;NUM_OUTPUT_PARAMS 7;NUM_RESULT_SETS 8;REMARKS 4;PROCEDURE_TYPE 9"},
    {11, true, "PROCEDURE_CATALOG 0;PROCEDURE_SCHEMA 1;PROCEDURE_NAME 5;PROCEDURE_TYPE 9;PROCEDURE_DEFINITION 91 NULL;DESCRIPTION 4;DATE_CREATED 75 NULL;DATE_MODIFIED 76 NULL"},
    {12, false, "PROCEDURE_CAT 0;PROCEDURE_SCHEM 1;PROCEDURE_NAME 5;COLUMN_NAME 10;COLUMN_TYPE 28;DATA_TYPE 15;TYPE_NAME 16;COLUMN_SIZE 17;BUFFER_LENGTH 18;DECIMAL_DIGITS 19;NUM_PREC_RADIX 20;NULLABLE 21;REMARKS 4;COLUMN_DEF 22;SQL_DATA_TYPE 23;SQL_DATETIME_SUB 24;CHAR_OCTET_LENGTH 25;ORDINAL_POSITION 26;IS_NULLABLE 27;IS RESULT SET COLUMN 71;USER_DATA_TYPE 72"},
    {12, true, "PROCEDURE_CATALOG 0;PROCEDURE_SCHEMA 1;PROCEDURE_NAME 5;COLUMN_NAME 10;TABLE_GUID 98 NULL;COLUMN_PROPID 100 NULL;ROWSET_NUMBER 101 NULL;ORDINAL_POSITION 26;IS_NULLABLE 110;DATA_TYPE 15;TYPE_GUID 99 NULL;CHARACTER_MAXIMUM_LENGTH 107 NULL;CHARACTER_OCTET_LENGTH 25;NUMERIC_PRECISION 79 NULL;NUMERIC_SCALE 80 NULL;DESCRIPTION 4;UNSIGNED_ATTRIBUTE 58"},
    {13, false, "TYPE_NAME 16;DATA_TYPE 15;COLUMN_SIZE 17;LITERAL_PREFIX 53;LITERAL_SUFFIX 54;CREATE_PARAMS 55;NULLABLE 21;CASE_SENSITIVE 56;SEARCHABLE 57;UNSIGNED_ATTRIBUTE 58;FIXED_PREC_SCALE 59;AUTO_UNIQUE_VALUE 60;LOCAL_TYPE_NAME 61;MINIMUM_SCALE 62;MAXIMUM_SCALE 63;SQL_DATA_TYPE 23;SQL_DATETIME_SUB 24;NUM_PREC_RADIX 20;INTERVAL_PRECISION 64;USER_DATA_TYPE 72"},
    {13, true, "TYPE_NAME 16;DATA_TYPE 15;COLUMN_SIZE 17;LITERAL_PREFIX 53;LITERAL_SUFFIX 54;CREATE_PARAMS 55;NULLABLE 21;CASE_SENSITIVE 56;SEARCHABLE 57;UNSIGNED_ATTRIBUTE 58;FIXED_PREC_SCALE 59;AUTO_UNIQUE_VALUE 60;LOCAL_TYPE_NAME 61;MINIMUM_SCALE 62;MAXIMUM_SCALE 63;TABLE_GUID 98 NULL;TYPELIB 102 NULL;VERSION 103 NULL;IS_LONG 93;BEST_MATCH 94;IS_FIXEDLENGTH 95"},
    {14, false, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2 NULL;TABLE_TYPE 3 NULL;REMARKS 4 NULL"},
    {14, true, "CATALOG_NAME 0;SCHEMA_NAME 1;SCHEMA_OWNER 92 NULL;DEFAULT_CHARACTER_SET_CATALOG 104 NULL;DEFAULT_CHARACTER_SET_SCHEMA 105 NULL;DEFAULT_CHARACTER_SET_NAME 106 NULL"},
    {15, false, "TABLE_CAT 0;TABLE_SCHEM 1;PROCEDURE_NAME 5;REMARKS 4;PROCEDURE_TYPE 9;SPECIFIC_NAME 73"},
    {15, true, "TABLE_CAT 0;TABLE_SCHEM 1;PROCEDURE_NAME 5;REMARKS 4;PROCEDURE_TYPE 9;SPECIFIC_NAME 73"},
    {16, false, "TABLE_CAT 0;TABLE_SCHEM 1;PROCEDURE_NAME 5;COLUMN_NAME 10;COLUMN_TYPE 28;DATA_TYPE 15;COLUMN_SIZE 17;BUFFER_LENGTH 18;DECIMAL_DIGITS 19;NUM_PREC_RADIX 20;NULLABLE 21;REMARKS 4;CHAR_OCTET_LENGTH 25;ORDINAL_POSITION 26;IS_NULLABLE 27;SPECIFIC_NAME 73;USER_DATA_TYPE 72"},
    {16, true, "TABLE_CAT 0;TABLE_SCHEM 1;PROCEDURE_NAME 5;COLUMN_NAME 10;COLUMN_TYPE 28;DATA_TYPE 15;COLUMN_SIZE 17;BUFFER_LENGTH 18;DECIMAL_DIGITS 19;NUM_PREC_RADIX 20;NULLABLE 21;REMARKS 4;CHAR_OCTET_LENGTH 25;ORDINAL_POSITION 26;IS_NULLABLE 27;SPECIFIC_NAME 73;USER_DATA_TYPE 72"},
    {17, false, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2;COLUMN_NAME 10;DATA_TYPE 15;COLUMN_SIZE 17;DECIMAL_DIGITS 19;NUM_PREC_RADIX 20;COLUMN_USAGE 111;REMARKS 4;CHAR_OCTET_LENGTH 25;IS_NULLABLE 27"},
    {17, true, "TABLE_CAT 0;TABLE_SCHEM 1;TABLE_NAME 2;COLUMN_NAME 10;DATA_TYPE 15;COLUMN_SIZE 17;DECIMAL_DIGITS 19;NUM_PREC_RADIX 20;COLUMN_USAGE 111;REMARKS 4;CHAR_OCTET_LENGTH 25;IS_NULLABLE 27"},
};

// Per tag: type (length) and nullability, as written in the tag table.
struct TagRow {
    // Key that ties a row to the number in a g_lists item. Rows are found by this value, not by
    // their position, so gaps in the numbering are harmless.
    int tag;
    // SQL type name, then optionally ", unsigned", then optionally a length in brackets. The
    // length is a number, a key of g_limits such as "schema", or "length value N" for a type that
    // is not a character type. ExpectedOf depends on exactly this order and spacing.
    const char* type;
    // "yes", "no", or the one conditional text used by tag 2. ExpectedOf compares the whole
    // string, so any other wording counts as not nullable.
    const char* nullable;
};
// Tags 51, 52, 67 to 70 and 74 have no row. They are among the tags for which the helper is
// expected to fail in HelperSizesFollowTheConnectionLimits.
const TagRow g_tags[] = {
    {0, "SQL_WVARCHAR (catalog)", "yes"},
    {1, "SQL_WVARCHAR (schema)", "yes"},
    {2, "SQL_WVARCHAR (table)", "yes in table 0, else no"},
    {3, "SQL_WVARCHAR (32)", "yes"},
    {4, "SQL_WVARCHAR (254)", "yes"},
    {5, "SQL_WVARCHAR (procedure)", "no"},
    {6, "SQL_INTEGER", "yes"},
    {7, "SQL_INTEGER", "yes"},
    {8, "SQL_INTEGER", "yes"},
    {9, "SQL_SMALLINT", "yes"},
    {10, "SQL_WVARCHAR (column)", "no"},
    {11, "SQL_WVARCHAR (user)", "yes"},
    {12, "SQL_WVARCHAR (user)", "no"},
    {13, "SQL_WVARCHAR (32)", "no"},
    {14, "SQL_WVARCHAR (3)", "yes"},
    {15, "SQL_SMALLINT", "no"},
    {16, "SQL_WVARCHAR (128)", "no"},
    {17, "SQL_INTEGER", "yes"},
    {18, "SQL_INTEGER", "yes"},
    {19, "SQL_SMALLINT", "yes"},
    {20, "SQL_INTEGER", "yes"},
    {21, "SQL_SMALLINT", "no"},
    {22, "SQL_WVARCHAR (4000)", "yes"},
    {23, "SQL_SMALLINT", "no"},
    {24, "SQL_SMALLINT", "yes"},
    {25, "SQL_INTEGER", "yes"},
    {26, "SQL_INTEGER", "no"},
    {27, "SQL_WVARCHAR (254)", "yes"},
    {28, "SQL_SMALLINT", "no"},
    {29, "SQL_WVARCHAR (catalog)", "yes"},
    {30, "SQL_WVARCHAR (schema)", "yes"},
    {31, "SQL_WVARCHAR (table)", "no"},
    {32, "SQL_WVARCHAR (column)", "no"},
    {33, "SQL_WVARCHAR (column)", "yes"},
    {34, "SQL_WVARCHAR (catalog)", "yes"},
    {35, "SQL_WVARCHAR (schema)", "yes"},
    {36, "SQL_WVARCHAR (table)", "no"},
    {37, "SQL_WVARCHAR (column)", "no"},
    {38, "SQL_SMALLINT", "no"},
    {39, "SQL_SMALLINT", "yes"},
    {40, "SQL_SMALLINT", "yes"},
    {41, "SQL_WVARCHAR (column)", "yes"},
    {42, "SQL_SMALLINT", "yes"},
    {43, "SQL_SMALLINT", "yes"},
    {44, "SQL_WVARCHAR (identifier)", "yes"},
    {45, "SQL_WVARCHAR (column)", "yes"},
    {46, "SQL_SMALLINT", "no"},
    {47, "SQL_WCHAR (1)", "yes"},
    {48, "SQL_INTEGER", "yes"},
    {49, "SQL_INTEGER", "yes"},
    {50, "SQL_WVARCHAR (column)", "yes"},
    {53, "SQL_WVARCHAR (32)", "yes"},
    {54, "SQL_WVARCHAR (32)", "yes"},
    {55, "SQL_WVARCHAR (32)", "yes"},
    {56, "SQL_SMALLINT", "no"},
    {57, "SQL_SMALLINT", "no"},
    {58, "SQL_SMALLINT", "yes"},
    {59, "SQL_SMALLINT", "no"},
    {60, "SQL_SMALLINT", "yes"},
    {61, "SQL_WVARCHAR (128)", "yes"},
    {62, "SQL_SMALLINT", "yes"},
    {63, "SQL_SMALLINT", "yes"},
    {64, "SQL_SMALLINT", "yes"},
    {65, "SQL_SMALLINT", "yes"},
    {66, "SQL_SMALLINT", "yes"},
    {71, "SQL_SMALLINT, unsigned", "no"},
    {72, "SQL_SMALLINT, unsigned", "no"},
    {73, "SQL_WVARCHAR (procedure)", "yes"},
    {75, "SQL_TYPE_TIMESTAMP", "yes"},
    {76, "SQL_TYPE_TIMESTAMP", "yes"},
    {77, "SQL_BIT", "no"},
    {78, "SQL_INTEGER, unsigned", "no"},
    {79, "SQL_INTEGER", "yes"},
    {80, "SQL_SMALLINT", "yes"},
    {81, "SQL_INTEGER, unsigned", "yes"},
    {82, "SQL_WVARCHAR (catalog)", "yes"},
    {83, "SQL_WVARCHAR (schema)", "yes"},
    {84, "SQL_WVARCHAR (catalog)", "yes"},
    {85, "SQL_WVARCHAR (schema)", "yes"},
    {86, "SQL_WVARCHAR (128)", "yes"},
    {87, "SQL_WVARCHAR (catalog)", "yes"},
    {88, "SQL_WVARCHAR (schema)", "yes"},
    {89, "SQL_WVARCHAR (128)", "yes"},
    {90, "SQL_WVARCHAR (128)", "yes"},
    {91, "SQL_WVARCHAR (4000)", "no"},
    {92, "SQL_WVARCHAR (user)", "no"},
    {93, "SQL_BIT", "no"},
    {94, "SQL_BIT", "no"},
    {95, "SQL_BIT", "no"},
    {96, "SQL_GUID", "no"},
    {97, "SQL_GUID", "no"},
    {98, "SQL_GUID", "no"},
    {99, "SQL_GUID", "no"},
    {100, "SQL_INTEGER, unsigned", "no"},
    {101, "SQL_INTEGER, unsigned", "no"},
    {102, "SQL_WCHAR (128)", "no"},
    {103, "SQL_WCHAR (128)", "no"},
    {104, "SQL_WCHAR (catalog)", "no"},
    {105, "SQL_WCHAR (schema)", "no"},
    {106, "SQL_WCHAR (128)", "no"},
    {107, "SQL_INTEGER, unsigned (length value 128)", "yes"},
    {108, "SQL_INTEGER, unsigned", "no"},
    {109, "SQL_INTEGER, unsigned", "no"},
    {110, "SQL_BIT (length value 254)", "yes"},
    {111, "SQL_WVARCHAR (254)", "no"},
};

// The ODBC 2 name of a tag in a table, empty when it keeps its name.
std::string Odbc2Name(int in_tag, int in_table)
{
    // Tables 15 and 16 also carry a procedure name, but their lists start with TABLE_CAT and
    // TABLE_SCHEM, so they take the table wording and are left out here.
    const bool procedures = in_table == 11 || in_table == 12;
    switch (in_tag) {
    case 0: return procedures ? "PROCEDURE_QUALIFIER" : "TABLE_QUALIFIER";
    case 1: return procedures ? "PROCEDURE_OWNER" : "TABLE_OWNER";
    // Tags 29 and 30 are used by two tables. Table 7 holds both ends of a key and needs the PK
    // prefix, while table 8 shows the same tags as plain TABLE_CAT and TABLE_SCHEM.
    case 29: return in_table == 7 ? "PKTABLE_QUALIFIER" : "TABLE_QUALIFIER";
    case 30: return in_table == 7 ? "PKTABLE_OWNER" : "TABLE_OWNER";
    case 34: return "FKTABLE_QUALIFIER";
    case 35: return "FKTABLE_OWNER";
    case 17: return "PRECISION";
    case 18: return "LENGTH";
    case 19: return "SCALE";
    case 20: return "RADIX";
    // From here down the name depends on the tag alone. Tag 26 is expected as SEQ_IN_INDEX in
    // table 5 as well as in the index list of table 10.
    case 26: return "SEQ_IN_INDEX";
    case 47: return "COLLATION";
    case 59: return "MONEY";
    case 60: return "AUTO_INCREMENT";
    // The caller tests for the empty string and then leaves the name it already has.
    default: return "";
    }
}

// The lists that serve both flavours name their columns after ODBC; the OLE
// DB flavour takes the tag's OLE DB name.
bool IsSharedList(int in_table)
{
    // These are the tables whose two g_lists rows are identical: 3, 9, 10 and 15 to 17. A table
    // given separate lists must be taken out of this condition, or the names typed in its OLE DB
    // row may be replaced.
    return in_table == 3 || in_table == 9 || in_table == 10 || in_table >= 15;
}

// Gives the OLE DB name for the tags of the shared lists whose name differs between the flavours.
// Tag 25 in table 16 is typed as CHAR_OCTET_LENGTH and expected as CHARACTER_OCTET_LENGTH; a tag
// that returns empty keeps the typed name.
std::string SharedListOledbName(int in_tag)
{
    switch (in_tag) {
    case 0: return "TABLE_CATALOG";
    case 1: return "TABLE_SCHEMA";
    case 4: return "DESCRIPTION";
    case 25: return "CHARACTER_OCTET_LENGTH";
    default: return "";
    }
}

// The connection limits of the golden run.
const std::map<std::string, uint32_t> g_limits = {
    {"catalog", 1024}, {"schema", 63}, {"table", 128}, {"procedure", 1024},
    {"column", 70},    {"user", 40},   {"identifier", 99}};

// Must agree with g_limits. Catalog and procedure are set to 0 here but stand as 1024 there,
// because a limit of 0 is expected to produce a column size of 1024. The nonzero limits all
// differ, so a size taken from the wrong one of them shows up.
void SetGoldenLimits(CatalogWorld& io_world)
{
    io_world.SetLimit(DSI_CONN_MAX_CATALOG_NAME_LEN, 0);
    io_world.SetLimit(DSI_CONN_MAX_SCHEMA_NAME_LEN, 63);
    io_world.SetLimit(DSI_CONN_MAX_TABLE_NAME_LEN, 128);
    io_world.SetLimit(DSI_CONN_MAX_PROCEDURE_NAME_LEN, 0);
    io_world.SetLimit(DSI_CONN_MAX_COLUMN_NAME_LEN, 70);
    io_world.SetLimit(DSI_CONN_MAX_USER_NAME_LEN, 40);
    io_world.SetLimit(DSI_CONN_MAX_IDENTIFIER_LEN, 99);
}

// A TagRow resolved for one table: the bracketed length has become a number and the conditional
// nullability a plain bool.
struct Expected {
    int16_t sqlType = 0;
    bool isUnsigned = false;
    // Decides whether the length is also compared with the type metadata, and not just with the
    // column metadata.
    bool isCharacter = false;
    // Separate from isCharacter because tags 107 and 110 are an integer and a bit column that
    // still carry a length value.
    bool hasLength = false;
    uint32_t length = 0;
    bool nullable = false;
};

// Takes the type text apart from the right: first the bracketed length, then the unsigned suffix,
// and what remains is looked up as the SQL type. Tag 107, "SQL_INTEGER, unsigned (length value
// 128)", ends as SQL_INTEGER, unsigned, with length 128 and isCharacter false.
Expected ExpectedOf(const TagRow& in_row, int in_table)
{
    static const std::map<std::string, int16_t> types = {
        {"SQL_WVARCHAR", SQL_WVARCHAR}, {"SQL_WCHAR", SQL_WCHAR},     {"SQL_INTEGER", SQL_INTEGER},
        {"SQL_SMALLINT", SQL_SMALLINT}, {"SQL_BIT", SQL_BIT},         {"SQL_GUID", SQL_GUID},
        {"SQL_TYPE_TIMESTAMP", SQL_TYPE_TIMESTAMP}};
    Expected e;
    std::string type = in_row.type;
    std::string length;
    const size_t open = type.find(" (");
    if (open != std::string::npos) {
        // Drops the blank and the bracket in front and the closing bracket behind. For
        // "SQL_WVARCHAR (32)" open is 12 and the size 17, so 17 - 12 - 3 = 2 characters from
        // position 14 give "32".
        length = type.substr(open + 2, type.size() - open - 3);
        type = type.substr(0, open);
    }
    // ", unsigned" is 10 characters long and ends the text only once the bracketed part has been
    // cut off, so this has to follow the block above. The size test keeps the subtraction from
    // wrapping for short names such as "SQL_BIT".
    if (type.size() > 10 && type.compare(type.size() - 10, 10, ", unsigned") == 0) {
        e.isUnsigned = true;
        type = type.substr(0, type.size() - 10);
    }
    // at() throws for a type name that is not in the map, so a typing error in g_tags stops the
    // test instead of passing as type 0.
    e.sqlType = types.at(type);
    e.isCharacter = e.sqlType == SQL_WVARCHAR || e.sqlType == SQL_WCHAR;
    // The prefix is 13 characters long. On an empty or shorter length the comparison merely
    // reports a difference, so the cases without a prefix pass through unchanged.
    if (length.compare(0, 13, "length value ") == 0)
        length = length.substr(13);
    if (!length.empty()) {
        e.hasLength = true;
        // Names are tried before numbers: "schema" becomes 63 through g_limits, while "4000" is
        // not a key and is converted. A misspelled limit name reaches stoul, which throws.
        const auto limit = g_limits.find(length);
        e.length = limit != g_limits.end() ? limit->second : std::stoul(length);
    }
    const std::string nullable = in_row.nullable;
    // Tag 2 is nullable in table 0 and not in table 5, which is why the function needs the table
    // number at all.
    e.nullable = nullable == "yes" || (nullable == "yes in table 0, else no" && in_table == 0);
    return e;
}

// The reference points into the static g_tags array, so it stays valid for the whole run.
const TagRow& TagRowOf(int in_tag)
{
    for (const TagRow& row : g_tags)
        if (row.tag == in_tag)
            return row;
    // Thrown when a list names a tag that g_tags lacks. GoogleTest's default handling reports it
    // as a failure of the running test, with the tag in the text.
    throw std::runtime_error("tag without a row: " + std::to_string(in_tag));
}

// Owns the columns that the factory appends. The lists hold raw pointers that the caller must
// delete, and a failed ASSERT leaves the test early, so the deletion sits in a destructor. Copying
// a Columns would delete each pointer twice.
struct Columns {
    ~Columns()
    {
        for (DSIOutputMetadataColumn* column : list)
            delete column;
    }
    std::vector<DSIOutputMetadataColumn*> list;
};

// Runs each of the 36 lists once as ODBC 3 and once as ODBC 2, 72 runs in all. The typed list
// drives the inner loop: every item is turned into a tag and an expected name, and is compared
// with the column at the same position.
TEST(CatalogColumnsTest, GoldenTableOfEveryCatalogTable)
{
    CatalogWorld w;
    SetGoldenLimits(w);
    const DSIDataEngine::CatalogFunctionHelper helper(*w.connection);
    // Guards the table itself: without it a deleted row would simply leave a list untested.
    ASSERT_EQ(36u, sizeof(g_lists) / sizeof(g_lists[0]));
    for (const ListRow& list : g_lists) {
        for (bool odbc3 : {true, false}) {
            SCOPED_TRACE("table " + std::to_string(list.table) + (list.oledb ? " OLE DB" : " ODBC") +
                         (odbc3 ? " 3" : " 2"));
            // A new owner for each run, because the factory appends to the list it is given and
            // index starts at 0.
            Columns made;
            // The last argument is the metadata source. With nullptr there are no overrides, so
            // the bare definitions are compared.
            DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
                w.statement.get(), static_cast<DSIMetadataTableID>(list.table), list.oledb, odbc3,
                made.list, helper, nullptr);
            std::istringstream in(list.columns);
            std::string item;
            size_t index = 0;
            while (std::getline(in, item, ';')) {
                SCOPED_TRACE(item);
                std::istringstream words(item);
                std::string name;
                int tag = -1;
                std::string derived;
                // Names may hold blanks ("IS RESULT SET COLUMN"): the tag is the
                // last number before an optional NULL.
                std::vector<std::string> parts;
                // Splits at blanks and then works from the back. "IS RESULT SET COLUMN 71" gives
                // five parts; 71 is taken as the tag and the other four are joined again with
                // single blanks.
                for (std::string word; words >> word;)
                    parts.push_back(word);
                if (parts.back() == "NULL") {
                    derived = "NULL";
                    parts.pop_back();
                }
                tag = std::stoi(parts.back());
                parts.pop_back();
                for (const std::string& part : parts)
                    name += (name.empty() ? "" : " ") + part;
                // The order of the two replacements matters, as the ODBC 2 name wins over the OLE
                // DB one. In the OLE DB run of table 3, tag 0 is expected as TABLE_CATALOG under
                // ODBC 3 and as TABLE_QUALIFIER under ODBC 2, while tag 4 is DESCRIPTION in both.
                if (list.oledb && IsSharedList(list.table) && !SharedListOledbName(tag).empty())
                    name = SharedListOledbName(tag);
                if (!odbc3 && !Odbc2Name(tag, list.table).empty())
                    name = Odbc2Name(tag, list.table);

                // Has to be an ASSERT, since the next line indexes the list. It catches a list
                // that is too short; the comparison after the loop catches one that is too long.
                ASSERT_LT(index, made.list.size());
                const DSIOutputMetadataColumn& column = *made.list[index++];
                const Expected e = ExpectedOf(TagRowOf(tag), list.table);
                EXPECT_EQ(tag, column.m_tag);
                EXPECT_EQ(derived == "NULL" ? DSI_DERIVED_NULL : DSI_NOT_DERIVED, column.m_derivedId);
                talvik_wstring text;
                column.GetName(text);
                EXPECT_EQ(name, U8(text));
                // No separate label is expected: it must equal the name, including the ODBC 2 and
                // OLE DB replacements.
                column.GetLabel(text);
                EXPECT_EQ(name, U8(text));
                EXPECT_FALSE(column.IsUnnamed());
                EXPECT_EQ(e.sqlType, column.GetMetadata()->GetSqlType());
                // Signedness is compared for the two integer types alone; for the others the
                // isUnsigned expectation is left unused.
                if (e.sqlType == SQL_INTEGER || e.sqlType == SQL_SMALLINT) {
                    EXPECT_EQ(e.isUnsigned, column.GetMetadata()->IsUnsigned());
                }
                // Compared for all types: 0 where the tag has no length, but 128 for the integer
                // tag 107 and 254 for the bit tag 110.
                EXPECT_EQ(e.hasLength ? e.length : 0u, column.GetColumnMetadata()->m_columnLength);
                // The type metadata repeats the length for character types, so both places must
                // hold the same number. The integer and bit tags with a length value are left out
                // here.
                if (e.isCharacter) {
                    EXPECT_EQ(e.length, column.GetMetadata()->GetLengthOrIntervalPrecision());
                }
                // Nullability follows the tag even for derived columns: TABLE_GUID, tag 98, is
                // derived as NULL and still expected as DSI_NO_NULLS.
                EXPECT_EQ(e.nullable ? DSI_NULLABLE : DSI_NO_NULLS, column.IsNullable());
                EXPECT_EQ(DSI_PRED_NONE, column.GetSearchable());
                EXPECT_EQ(DSI_READ_ONLY, column.GetUpdatable());
                EXPECT_FALSE(column.IsAutoUnique());
                EXPECT_FALSE(column.IsCaseSensitive());
                // text still holds the label at this point, so the check also requires the call to
                // overwrite it with an empty string.
                column.GetTableName(text);
                EXPECT_EQ("", U8(text));
                // Compares by IsEqual and not by address, and does so for the columns that are not
                // character columns too.
                EXPECT_TRUE(column.GetCollation()->IsEqual(*DSIColumnMetadata::GetDefaultCollation()));
            }
            EXPECT_EQ(index, made.list.size());
        }
    }
}

// Covers the four outcomes of GetColumnSize: a size from a connection limit, a fixed size, 0 for a
// tag without a length, and a failure for an unknown tag.
TEST(CatalogColumnsTest, HelperSizesFollowTheConnectionLimits)
{
    CatalogWorld w;
    // Created before the limits are set. The answers below change from 1024 to 63 on the same
    // helper, so the limit has to be read on each call and not kept from construction.
    const DSIDataEngine::CatalogFunctionHelper helper(*w.connection);
    w.SetLimit(DSI_CONN_MAX_TABLE_NAME_LEN, 0);
    EXPECT_EQ(1024u, helper.GetColumnSize(DSI_TAG_TABLE_NAME, DSI_META_TABLES));
    // The plain, foreign key and primary key table names all follow the one table name limit,
    // whichever catalog table is passed.
    EXPECT_EQ(1024u, helper.GetColumnSize(DSI_TAG_FK_TABLE_NAME, DSI_META_COLUMNS));
    w.SetLimit(DSI_CONN_MAX_TABLE_NAME_LEN, 63);
    EXPECT_EQ(63u, helper.GetColumnSize(DSI_TAG_PK_TABLE_NAME, DSI_META_TYPE_INFO));
    // A tag with no length gives 0, which must stay distinct from the failure for an unknown tag.
    EXPECT_EQ(0u, helper.GetColumnSize(DSI_TAG_DATA_TYPE, DSI_META_TYPE_INFO));
    EXPECT_EQ(1u, helper.GetColumnSize(DSI_TAG_ASC_OR_DESC, DSI_META_TABLES));
    std::string state;
    // The gaps in g_tags, then 112, which is one past its last tag, and -1. The number has to
    // appear unchanged in the message, the negative one included.
    for (int tag : {51, 52, 67, 68, 69, 70, 74, 112, -1}) {
        EXPECT_EQ("InvalidColumnTag [" + std::to_string(tag) + "]",
                  Failure([&] { helper.GetColumnSize(static_cast<DSIOutputMetadataColumnTag>(tag),
                                                     DSI_META_TABLES); }, &state));
        EXPECT_EQ("HY000", state);
    }
    SharedPtr<ICollation> first = helper.GetStringCollation(DSI_TAG_TABLE_NAME, DSI_META_TABLES);
    // Compares addresses: the helper must hand out the one shared default collation for different
    // tags and tables, not an equal copy.
    EXPECT_EQ(first.Get(), helper.GetStringCollation(DSI_TAG_REMARKS, DSI_META_COLUMNS).Get());
    EXPECT_EQ(first.Get(), DSIColumnMetadata::GetDefaultCollation().Get());
}

// Hands out its own collation for the remarks and fails on a chosen tag.
struct OwnHelper : DSIDataEngine::CatalogFunctionHelper {
    explicit OwnHelper(IConnection& in_connection) : CatalogFunctionHelper(in_connection) {}
    uint32_t GetColumnSize(DSIOutputMetadataColumnTag in_tag, DSIMetadataTableID in_table) const override
    {
        // Fails by asking the base class for tag 67, which it refuses, so the error is a genuine
        // one of the helper. The message therefore names 67 and not the tag chosen in failOn.
        if (in_tag == failOn)
            return CatalogFunctionHelper::GetColumnSize(static_cast<DSIOutputMetadataColumnTag>(67),
                                                        in_table);
        return CatalogFunctionHelper::GetColumnSize(in_tag, in_table);
    }
    SharedPtr<ICollation> GetStringCollation(DSIOutputMetadataColumnTag in_tag,
                                             DSIMetadataTableID in_table) const override
    {
        // Columns other than the remarks keep the default collation, which lets the test tell the
        // two apart within one list.
        return in_tag == DSI_TAG_REMARKS ? own : CatalogFunctionHelper::GetStringCollation(in_tag, in_table);
    }
    // Held as a member so that the test can compare its address with what a column returns.
    SharedPtr<ICollation> own{new DSIBinaryCollation()};
    // -1 matches none of the tags in the lists, so the helper works normally until a test sets
    // this.
    int failOn = -1;
};

// Uses one list for three steps in a row: a successful run, a run that fails halfway, and runs
// refused at once. The sizes 5, 8 and 8 build on each other, so the steps cannot be reordered.
TEST(CatalogColumnsTest, DerivedHelperSuppliesCollationsAndFailuresKeepTheColumnsMadeBefore)
{
    CatalogWorld w;
    OwnHelper helper(*w.connection);
    Columns made;
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
        w.statement.get(), DSI_META_TABLES, false, true, made.list, helper, nullptr);
    ASSERT_EQ(5u, made.list.size());
    // REMARKS is the last of the five columns, at index 4. Its neighbour at index 3 shows that the
    // special collation is not applied to the whole list.
    EXPECT_EQ(helper.own.Get(), made.list[4]->GetCollation().Get());
    EXPECT_NE(helper.own.Get(), made.list[3]->GetCollation().Get());

    // A failure on the fourth column: the three made before it stay appended,
    // in list order, for the caller to delete (the sanitizer build sees a leak
    // or a double delete otherwise).
    helper.failOn = DSI_TAG_COLUMN_NAME;
    EXPECT_EQ("InvalidColumnTag [67]",
              Failure([&] { DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
                  w.statement.get(), DSI_META_COLUMNS, false, true, made.list, helper, nullptr); }));
    // Five columns from the first run plus the three made before COLUMN_NAME, the fourth in its
    // list. The failed call must neither clear the list nor roll its own columns back.
    ASSERT_EQ(8u, made.list.size());
    const char* const kept[] = {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME"};
    for (size_t i = 0; i < 3; ++i) {
        talvik_wstring name;
        // The columns of the failed run start at index 5, behind those of the first run.
        made.list[5 + i]->GetName(name);
        EXPECT_EQ(kept[i], U8(name));
    }
    std::string state;
    // 18 is one past the last table, and the other two lie well outside the range. Unlike the
    // failure above, these calls must append nothing, so the size stays at 8.
    for (int table : {18, -1, 1000}) {
        EXPECT_EQ("InvalidMetadataTableID [" + std::to_string(table) + "]",
                  Failure([&] { DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
                      w.statement.get(), static_cast<DSIMetadataTableID>(table), false, true,
                      made.list, nullptr); }, &state));
        EXPECT_EQ("HY000", state);
        EXPECT_EQ(8u, made.list.size());
    }
}

// Overrides the type of DATA_TYPE, the column metadata of TYPE_NAME and a tag
// SQLGetTypeInfo does not have.
struct OverridingSource : DSIEmptyMetadataSource {
    // Keeps a reference to the factory, which therefore has to outlive the source.
    OverridingSource(Talvik::Support::SqlTypeMetadataFactory& in_factory)
        : DSIEmptyMetadataSource(DSIMetadataRestrictions()), factory(in_factory)
    {
    }
    // Both out parameters take over what is handed to them, which is why nothing created here is
    // deleted here.
    void GetOverriddenColumnMetadata(DSIOverriddenTypeMetadata& out_types,
                                     DSIOverriddenColumnMetadata& out_columns) const override
    {
        out_types.TakeOwnership(DSI_TAG_DATA_TYPE,
                                factory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, Talvik::Support::TDW_BUFFER_OWNED));
        // An override for a column that is not in the list must neither add a column nor disturb
        // the others; the test checks this by the count of 20 and by comparing the rest.
        out_types.TakeOwnership(DSI_TAG_GUID,
                                factory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, Talvik::Support::TDW_BUFFER_OWNED));
        DSIColumnMetadata* named = new DSIColumnMetadata();
        // Sets the name and leaves the other fields of the new metadata at their defaults. The
        // test looks at the name and at the type, which comes from the type metadata.
        named->m_name = talvik_wstring(L"PG_TYPE");
        out_columns.TakeOwnership(DSI_TAG_TYPE_NAME, named);
        // The same check for column metadata: COLUMN_USAGE does not occur in the type info list
        // either.
        out_columns.TakeOwnership(DSI_TAG_COLUMN_USAGE, new DSIColumnMetadata());
    }
    Talvik::Support::SqlTypeMetadataFactory& factory;
};

// Builds the same list without and with the source and compares them index by index, which works
// because an override replaces a definition in place and moves no column.
TEST(CatalogColumnsTest, OverridesReplaceOnlyTheirTags)
{
    CatalogWorld w;
    OverridingSource source(*w.connection->GetSqlTypeMetadataFactory());
    Columns plain;
    Columns made;
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
        w.statement.get(), DSI_META_TYPE_INFO, false, true, plain.list, nullptr);
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
        w.statement.get(), DSI_META_TYPE_INFO, false, true, made.list, &source);
    ASSERT_EQ(20u, made.list.size());
    talvik_wstring name;
    for (size_t i = 0; i < made.list.size(); ++i) {
        const DSIOutputMetadataColumn& column = *made.list[i];
        column.GetName(name);
        // Type and column metadata are overridden independently: DATA_TYPE gets the new type and
        // keeps its name, and TYPE_NAME below gets a new name and keeps its type.
        if (column.m_tag == DSI_TAG_DATA_TYPE) {
            EXPECT_EQ(SQL_INTEGER, column.GetMetadata()->GetSqlType());
            EXPECT_EQ("DATA_TYPE", U8(name));
        } else if (column.m_tag == DSI_TAG_TYPE_NAME) {
            EXPECT_EQ("PG_TYPE", U8(name));
            EXPECT_EQ(SQL_WVARCHAR, column.GetMetadata()->GetSqlType());
        } else {
            // For the tags without an override the whole column metadata must be equal by value,
            // not just the name.
            EXPECT_EQ(plain.list[i]->GetMetadata()->GetSqlType(), column.GetMetadata()->GetSqlType());
            EXPECT_TRUE(*plain.list[i]->GetColumnMetadata() == *column.GetColumnMetadata());
        }
    }
}

TEST(CatalogColumnsTest, CollationOverride)
{
    CatalogWorld w;
    Columns made;
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
        w.statement.get(), DSI_META_TABLES, false, true, made.list, nullptr);
    SharedPtr<ICollation> own(new DSIBinaryCollation());
    made.list[2]->OverrideCollation(own);
    EXPECT_EQ(own.Get(), made.list[2]->GetCollation().Get());
    // Setting the collation that is already in place must leave it in place; the column may not
    // drop it while replacing it with itself.
    made.list[2]->OverrideCollation(own);
    EXPECT_EQ(own.Get(), made.list[2]->GetCollation().Get());
    // The override belongs to one column. Columns start out with a shared default collation, so
    // the neighbour shows that the shared object was not swapped for all.
    EXPECT_NE(own.Get(), made.list[1]->GetCollation().Get());
}

TEST(CatalogColumnsTest, ResultIndexOfATag)
{
    // The index counts from 0, and SCOPE is the first column of its table.
    EXPECT_EQ(0, DSIOutputMetadataColumnFactory::MapColumnTagToResultIndex(DSI_META_SPECIAL_COLUMNS,
                                                                          DSI_TAG_SCOPE));
    // A tag that the table does not have gives -1 and no exception.
    EXPECT_EQ(-1, DSIOutputMetadataColumnFactory::MapColumnTagToResultIndex(DSI_META_TABLES,
                                                                           DSI_TAG_COLUMN_NAME));
    // The last of the 20 ODBC columns. The function takes no flavour, and the OLE DB list of this
    // table has no USER_DATA_TYPE, so the answer refers to the ODBC order.
    EXPECT_EQ(19, DSIOutputMetadataColumnFactory::MapColumnTagToResultIndex(DSI_META_TYPE_INFO,
                                                                           DSI_TAG_USER_DATA_TYPE));
    // An unknown table also gives -1 here, whereas populating a list for table 18 fails with
    // InvalidMetadataTableID.
    EXPECT_EQ(-1, DSIOutputMetadataColumnFactory::MapColumnTagToResultIndex(
                      static_cast<DSIMetadataTableID>(18), DSI_TAG_CATALOG_NAME));
}

}  // namespace

// SQLSpecialColumns and SQLForeignKeys: the primary-key columns of a table
// with their ODBC types, and the foreign keys that name or reference a table,
// both from the connected database's system catalog.
#include <string>
#include <vector>

#include "CatalogForeignKeys.h"
#include "CatalogQueryBuilders.h"
#include "CatalogQueryText.h"
#include "PGOClient.h"
#include "PGOSettings.h"

namespace Talvik {
namespace PostgreSQLODBC {

using namespace CatalogText;

namespace {

// One server type family and its value in each CASE of the special-columns
// select list; an empty text means the CASE has no arm for it (its ELSE holds).
struct TypeArms {
    std::vector<const char*> m_names;
    std::string m_dataType;
    std::string m_size;
    std::string m_length;
    std::string m_digits;
};

std::vector<TypeArms> SpecialColumnTypes(const PGOSettings& in_settings)
{
    const bool unicode = in_settings.m_useUnicode;
    const std::string charCode = unicode ? "-8" : "1";
    const std::string varcharCode = unicode ? "-9" : "12";
    const std::string longVarcharCode = unicode ? "-10" : "-1";
    const std::string textCode = in_settings.m_textAsLongVarchar ? longVarcharCode : varcharCode;
    const std::string boolCode = in_settings.m_boolsAsChar ? "12" : "-7";
    const std::string boolSize = in_settings.m_boolsAsChar ? "5" : "1";
    const std::string byteaCode = in_settings.m_byteaAsLongVarBinary ? "-4" : "-3";
    const std::string cml = "character_maximum_length";
    const std::string charOctets = unicode ? cml + " *2" : cml;
    return {
        {{"nvarchar", "varchar", "character varying"}, varcharCode, cml, charOctets, ""},
        {{"char", "character", "nchar", "bpchar"}, charCode, cml, charOctets, ""},
        {{"\"char\""}, charCode, "", "", ""},
        {{"text"}, textCode, "", "", ""},
        {{"bit"}, boolCode, "1", "1", ""},
        {{"bool", "boolean"}, boolCode, cml, boolSize, ""},
        // BUFFER_LENGTH is the size of the default C type's value (ODBC's
        // definition for SQLSpecialColumns): the structures of dates and
        // times, the integers and floating point numbers, and the digits
        // with sign and point of a decimal text. COLUMN_SIZE of a date and a
        // timestamp is ODBC's for those types, the characters of
        // "yyyy-mm-dd" (10) and of "yyyy-mm-dd hh:mm:ss.ffffff" (26), as the
        // result columns describe them; 13 and 29 would count a " BC" that
        // ODBC's text of a date never carries.
        {{"date"}, "91", "10", "6", ""},
        {{"time", "time without time zone"}, "92", "15", "6", "6"},
        {{"timetz", "time with time zone"}, "92", "21", "6", "6"},
        {{"timestamp", "timestamp without time zone"}, "93", "26", "16", "6"},
        {{"timestamptz", "timestamp with time zone"}, "93", "35", "16", ""},
        {{"smallint", "int2"}, "5", "5", "2", ""},
        {{"integer", "int", "int4"}, "4", "10", "4", ""},
        {{"bigint", "int8"}, "-5", "19", "8", ""},
        {{"oid"}, "-5", "10", "8", ""},
        {{"real", "float4"}, "7", "8", "4", "8"},
        {{"float8", "double precision", "double", "float"}, "6", "17", "8", "17"},
        {{"decimal"}, "3", "numeric_precision", "numeric_precision + 2", ""},
        {{"numeric"}, "2", "numeric_precision", "numeric_precision + 2", "numeric_scale"},
        {{"bytea"}, byteaCode, "", "", ""},
        {{"name"}, varcharCode, "", "", ""},
        {{"ARRAY"}, "2003", "", "", ""},
        {{"geometry"}, "-4", "-4", "-4", "NULL"},
        {{"geography"}, "-4", "16384000", "16384000", "NULL"},
        {{"super"}, longVarcharCode, "4194304", "4194304", "NULL"},
        {{"varbyte", "binary varying"}, "-4", "-4", "-4", "NULL"},
    };
}

// " WHEN 'name' THEN value" for every name whose family has a value there.
void AppendArms(std::string& io_sql, const std::vector<TypeArms>& in_types, std::string TypeArms::*in_column)
{
    for (const TypeArms& type : in_types) {
        const std::string& value = type.*in_column;
        if (value.empty())
            continue;
        for (const char* name : type.m_names) {
            io_sql += " WHEN '";
            io_sql += name;
            io_sql += "' THEN ";
            io_sql += value;
        }
    }
}

std::string RestrictionText(const std::vector<Support::Variant>& in_restrictions, size_t in_index)
{
    return IsNullRestriction(in_restrictions, in_index)
               ? std::string()
               : in_restrictions[in_index].GetWStringValue().GetAsAnsiString(Support::ENC_UTF_8);
}

// The restriction indices of SQLForeignKeys.
enum : size_t { PK_SCHEMA = 1, PK_TABLE = 2, FK_SCHEMA = 4, FK_TABLE = 5 };

}  // namespace

ForeignKeysChoice ChooseForeignKeysVariant(const std::vector<Support::Variant>& in_restrictions)
{
    const bool pkTable = !RestrictionText(in_restrictions, PK_TABLE).empty();
    const bool fkTable = !RestrictionText(in_restrictions, FK_TABLE).empty();
    ForeignKeysChoice choice;
    if (pkTable && fkTable) {
        const bool schema = !IsNullRestriction(in_restrictions, FK_SCHEMA);
        choice.m_variant = schema ? 'F' : 'E';
        choice.m_sentIndices = schema ? std::vector<size_t>{PK_TABLE, FK_SCHEMA, FK_TABLE}
                                      : std::vector<size_t>{PK_TABLE, FK_TABLE};
    } else if (fkTable) {
        const bool schema = !IsNullRestriction(in_restrictions, FK_SCHEMA);
        choice.m_variant = schema ? 'D' : 'C';
        choice.m_sentIndices = schema ? std::vector<size_t>{FK_SCHEMA, FK_TABLE} : std::vector<size_t>{FK_TABLE};
    } else {
        // The primary-key table, also when neither table is given: an empty
        // name matches no table.
        const bool schema = !IsNullRestriction(in_restrictions, PK_SCHEMA);
        choice.m_variant = schema ? 'B' : 'A';
        choice.m_sentIndices = schema ? std::vector<size_t>{PK_SCHEMA, PK_TABLE} : std::vector<size_t>{PK_TABLE};
    }
    for (size_t index : choice.m_sentIndices)
        choice.m_values.push_back(RestrictionText(in_restrictions, index));
    return choice;
}

bool BuildSpecialColumnsQuery(PGO_CATALOG_BUILDER_PARAMS)
{
    (void)in_metadataTableID;
    (void)in_escapeChar;
    (void)in_identifierQuoteChar;
    (void)in_filterAsIdentifier;
    (void)in_connection;
    (void)in_useSchemaViews;
    const PGOSettings& settings = in_client->GetSettings();
    const bool odbc3 = in_client->IsODBC3();
    const std::vector<TypeArms> types = SpecialColumnTypes(settings);
    const std::string varcharCode = settings.m_useUnicode ? "-9" : "12";

    std::string sql;
    sql.reserve(6144);
    sql += "SELECT CAST(NULL AS SMALLINT) AS SCOPE, ta.attname AS COLUMN_NAME, ";
    sql += "CAST(CASE regexp_replace(data_type, '^_.', 'ARRAY')";
    AppendArms(sql, types, &TypeArms::m_dataType);
    sql += " ELSE " + varcharCode + " END AS SMALLINT) AS DATA_TYPE, ";
    sql += " CASE data_type WHEN 'character varying' THEN 'varchar' WHEN 'varchar' THEN 'varchar' WHEN 'char' "
           "THEN 'char' WHEN 'boolean' THEN 'bool' WHEN 'decimal' THEN 'numeric' WHEN 'numeric' THEN 'numeric' "
           "WHEN 'double' THEN 'double precision' WHEN 'smallint' THEN 'int2' WHEN 'integer' THEN 'int4' WHEN "
           "'bigint' THEN 'int8' WHEN 'real' THEN 'float4' WHEN 'double precision' THEN 'float8' WHEN 'time "
           "without time zone' THEN 'time' WHEN 'time with time zone' THEN 'timetz' WHEN 'timestamp without "
           "time zone' THEN 'timestamp' WHEN 'timestamp with time zone' THEN 'timestamptz' WHEN 'binary "
           "varying' THEN 'varbyte' ELSE data_type END AS TYPE_NAME,";
    sql += " CASE data_type";
    AppendArms(sql, types, &TypeArms::m_size);
    sql += " ELSE " + std::to_string(settings.m_maxVarchar) + " END AS ";
    sql += odbc3 ? "COLUMN_SIZE" : "PRECISION";
    sql += ", ";
    sql += " CASE data_type";
    AppendArms(sql, types, &TypeArms::m_length);
    sql += " ELSE NULL END AS ";
    sql += odbc3 ? "BUFFER_LENGTH" : "LENGTH";
    sql += ", ";
    sql += " CAST(CASE data_type ";
    AppendArms(sql, types, &TypeArms::m_digits);
    sql += " ELSE 0 END AS SMALLINT) AS ";
    sql += odbc3 ? "DECIMAL_DIGITS" : "SCALE";
    sql += ", ";
    sql += " CAST(0 AS SMALLINT) AS PSEUDO_COLUMN ";
    sql += " FROM pg_catalog.pg_attribute ta, svv_columns sc,  pg_catalog.pg_class tc,  pg_catalog.pg_index i,  "
           "pg_catalog.pg_namespace n,  pg_catalog.pg_attribute ia,  pg_catalog.pg_class ic ";
    sql += " WHERE ta.attname = sc.column_name AND tc.relname = sc.table_name AND  tc.oid = i.indrelid AND n.oid "
           "= tc.relnamespace AND i.indisprimary = 't' AND  ia.attrelid = i.indexrelid AND  ta.attrelid = "
           "i.indrelid AND ta.attnum = i.indkey[ia.attnum-1] AND (NOT ta.attisdropped) AND (NOT ia.attisdropped) "
           "AND ic.oid = i.indexrelid AND sc.table_schema = n.nspname ";
    const bool schema = !IsNullRestriction(in_restrictions, 2);
    if (schema)
        sql += " AND sc.table_schema = $1::varchar";
    if (!IsNullRestriction(in_restrictions, 3))
        sql += schema ? " AND sc.table_name = $2::varchar " : " AND sc.table_name = $1::varchar ";
    // Row-version columns are those the data source updates by itself
    // whenever any value of the row changes. The service updates no column
    // so, and a key is none of them: applications treat the columns of this
    // answer as versions and hide them (a grid would offer no cell for the
    // key). The text keeps its select list, so that the result describes the
    // same columns, and selects no row.
    if (IsRowVersionRequest(in_restrictions))
        sql += " AND false ";
    out_query = Support::talvik_wstring(sql);
    return true;
}

bool BuildForeignKeysQuery(PGO_CATALOG_BUILDER_PARAMS)
{
    (void)in_metadataTableID;
    (void)in_escapeChar;
    (void)in_identifierQuoteChar;
    (void)in_filterAsIdentifier;
    (void)in_connection;
    (void)in_useSchemaViews;
    const bool odbc3 = in_client->IsODBC3();
    const char* const pkCat = odbc3 ? "PKTABLE_CAT" : "PKTABLE_QUALIFIER";
    const char* const pkSchem = odbc3 ? "PKTABLE_SCHEM" : "PKTABLE_OWNER";
    const char* const fkCat = odbc3 ? "FKTABLE_CAT" : "FKTABLE_QUALIFIER";
    const char* const fkSchem = odbc3 ? "FKTABLE_SCHEM" : "FKTABLE_OWNER";
    const char variant = ChooseForeignKeysVariant(in_restrictions).m_variant;
    const bool referencedSide = variant == 'A' || variant == 'B';
    const bool bothTables = variant == 'E' || variant == 'F';

    std::string sql;
    sql.reserve(2560);
    sql += "SELECT current_database() AS ";
    sql += pkCat;
    sql += ", n2.nspname AS ";
    sql += pkSchem;
    sql += ", c2.relname AS PKTABLE_NAME, a2.attname AS PKCOLUMN_NAME, current_database() AS ";
    sql += fkCat;
    sql += ", n1.nspname AS ";
    sql += fkSchem;
    sql += ", ";
    sql += "c1.relname AS FKTABLE_NAME, a1.attname AS FKCOLUMN_NAME, i::int2 AS KEY_SEQ, CASE ref.confupdtype "
           "WHEN 'c' THEN 0::int2 WHEN 'n' THEN 2::int2 WHEN 'd' THEN 4::int2 WHEN 'r' THEN 1::int2 ELSE 3::int2 "
           "END AS UPDATE_RULE, CASE ref.confdeltype WHEN 'c' THEN 0::int2 WHEN 'n' THEN 2::int2 WHEN 'd' THEN "
           "4::int2 WHEN 'r' THEN 1::int2 ELSE 3::int2 END AS DELETE_RULE, ref.conname AS FK_NAME, cn.conname AS "
           "PK_NAME, CASE WHEN ref.condeferrable THEN CASE WHEN ref.condeferred THEN 5::int2 ELSE 6::int2 END "
           "ELSE 7::int2 END AS DEFERRABILITY FROM ((((((((SELECT cn.oid, conrelid, conkey, confrelid, confkey, "
           "GENERATE_SERIES(ARRAY_LOWER(conkey, 1), ARRAY_UPPER(conkey, 1)) AS i, confupdtype, confdeltype, "
           "conname, condeferrable, condeferred FROM pg_catalog.pg_constraint cn, pg_catalog.pg_class c, "
           "pg_catalog.pg_namespace n WHERE contype = 'f' AND ";
    // The named table is the referenced one for A and B, the referencing one
    // otherwise (E and F name the referenced table in the outer condition).
    sql += referencedSide ? "confrelid = c.oid AND n.oid = c.relnamespace "
                          : "conrelid = c.oid AND n.oid = c.relnamespace ";
    switch (variant) {
    case 'A':
    case 'C':
        sql += "AND relname = $1::varchar AND n.nspname = current_schema() ";
        break;
    case 'B':
    case 'D':
        sql += "AND n.nspname = $1::varchar AND relname = $2::varchar ";
        break;
    case 'E':
        sql += "AND relname = $2::varchar AND n.nspname = current_schema() ";
        break;
    default:
        sql += "AND n.nspname = $2::varchar AND relname = $3::varchar ";
        break;
    }
    sql += bothTables ? ") ref " : " ) ref ";
    sql += "INNER JOIN pg_catalog.pg_class c1 ON c1.oid = ref.conrelid) INNER JOIN pg_catalog.pg_namespace n1 ON  "
           "n1.oid = c1.relnamespace) INNER JOIN pg_catalog.pg_attribute a1 ON  a1.attrelid = c1.oid AND "
           "a1.attnum = conkey[i]) INNER JOIN pg_catalog.pg_class c2 ON  c2.oid = ref.confrelid) INNER JOIN "
           "pg_catalog.pg_namespace n2 ON  n2.oid = c2.relnamespace) INNER JOIN pg_catalog.pg_attribute a2 ON  "
           "a2.attrelid = c2.oid AND a2.attnum = confkey[i]) LEFT OUTER JOIN pg_catalog.pg_constraint cn ON "
           "cn.conrelid = ref.confrelid AND cn.contype = 'p') ";
    if (bothTables) {
        sql += "WHERE c2.relname = $1::varchar ORDER BY ref.oid, ref.i ";
    } else {
        sql += "ORDER BY ";
        sql += referencedSide ? fkCat : pkCat;
        sql += ", ";
        sql += referencedSide ? fkSchem : pkSchem;
        sql += referencedSide ? ", FKTABLE_NAME, KEY_SEQ" : ", PKTABLE_NAME, KEY_SEQ";
    }
    out_query = Support::talvik_wstring(sql);
    return true;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

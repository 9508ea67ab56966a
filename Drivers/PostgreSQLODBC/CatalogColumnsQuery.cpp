// The SQLColumns query: one SELECT whose columns are the ODBC result set, with
// every column's type description computed by the server from its type names
// and the connection's type-mapping settings. Four forms: the cross-database
// view, the schema views, the information schema together with the columns of
// late-binding views, and that form together with the external columns.
#include <string>

#include "CatalogQueryBuilders.h"
#include "CatalogTypeMapping.h"
#include "PGOClient.h"
#include "PGOSettings.h"
#include "WireClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// WITH_EXTERNAL_COLUMNS: a schema pattern that matched an external schema.
// It may match ordinary schemas too ("p%" matches an external schema and
// public): the external view alone would leave out every column of those,
// so their columns are listed as without an external match, and the
// external schemas' own come from their view in the same result.
enum class ColumnsForm { CROSS_DATABASE, WITH_EXTERNAL_COLUMNS, SCHEMA_VIEWS, INFORMATION_SCHEMA };

enum Restriction : size_t { CATALOG, SCHEMA, TABLE, COLUMN };

// The filter's condition per restriction; the catalog only in the
// cross-database form.
const char* const CROSS_PIECES[] = {"DATABASE_NAME LIKE $", "SCHEMA_NAME LIKE $", "table_name LIKE $",
                                    "column_name LIKE $"};
const char* const OTHER_PIECES[] = {nullptr, "table_schema LIKE $", "table_name LIKE $", "column_name LIKE $"};

bool IsNullRestriction(const std::vector<Support::Variant>& in_restrictions, size_t in_index)
{
    return in_index >= in_restrictions.size() || in_restrictions[in_index].GetWStringValue().IsNull();
}

struct ColumnNames {
    const char* m_cat;
    const char* m_schem;
    const char* m_size;
    const char* m_length;
    const char* m_digits;
    const char* m_radix;
};

const ColumnNames ODBC3_NAMES = {"TABLE_CAT", "TABLE_SCHEM", "COLUMN_SIZE",
                                 "BUFFER_LENGTH", "DECIMAL_DIGITS", "NUM_PREC_RADIX"};
const ColumnNames ODBC2_NAMES = {"TABLE_QUALIFIER", "TABLE_OWNER", "PRECISION",
                                 "LENGTH", "SCALE", "RADIX"};

// The regular expressions need one backslash before a parenthesis. A
// session with standard_conforming_strings off reads a literal's two
// backslashes as one; with it on (PostgreSQL's default) two stay two and the
// pattern would look for a backslash, so the literal is written for the
// session's actual syntax.
std::string RegexBackslash(PGOClient* in_client)
{
    const char* conforming =
        in_client->GetPGConn() ? PQparameterStatus(in_client->GetPGConn(), "standard_conforming_strings")
                               : nullptr;
    return conforming && std::string(conforming) == "on" ? "\\" : "\\\\";
}

MappingValues ColumnsValues(const PGOSettings& in_settings, bool in_odbc3, const std::string& in_backslash)
{
    MappingValues v = CatalogSettingValues(in_settings, in_odbc3);
    v.Set("cml", "character_maximum_length");
    v.Set("Digits", "regexp_substr({T}, '[0-9]+', {1})::integer");
    v.Set("ParenDigits", "CASE WHEN regexp_instr({T}, '" + in_backslash +
                             "(', {1}) = 0 THEN '0' ELSE regexp_substr({T}, '[0-9]+', {1}) END::integer");
    v.Set("Scale", "CASE WHEN regexp_instr({T}, ',', 7) = 0 THEN 0 ELSE regexp_substr({T}, '[0-9]+', "
                   "regexp_instr({T}, ',', 7))::integer END");
    v.Set("PrecOrNull", "CASE WHEN regexp_instr({T}, ',', 7) = 0 THEN NULL ELSE regexp_substr({T}, "
                        "'[0-9]+', 7)::integer END::integer");
    v.Set("VarcharCheck", "case WHEN COALESCE(character_maximum_length, {MaxVarchar} ) <= {MaxVarchar} "
                          "THEN {VarcharCode} ELSE {LongVarcharCode} END");
    v.Set("CharCheck", "case WHEN character_maximum_length <= {MaxVarchar} THEN {CharCode} ELSE "
                       "{LongVarcharCode} END");
    v.Set("LengthCheck", "CASE WHEN regexp_substr({T},'[0-9]+',{1})::INTEGER <= {MaxVarchar} THEN {2} "
                         "ELSE {LongVarcharCode} END");
    return v;
}

// The mapped columns of one select, written in result-column order.
struct SelectMapping {
    const MappingTable* m_table;
    std::string m_typeColumn;      // T
    std::string m_dataTypeSubject; // DATA_TYPE, SQL_DATA_TYPE, SQL_DATETIME_SUB
    std::string m_subject;         // the other mapped columns
};

MappedColumn Column(size_t in_cell, const std::string& in_subject, const std::string& in_typeColumn,
                    const char* in_cast)
{
    MappedColumn c;
    c.m_cell = in_cell;
    c.m_subject = in_subject;
    c.m_typeColumn = in_typeColumn;
    c.m_cast = in_cast;
    return c;
}

class ColumnsQueryWriter {
public:
    ColumnsQueryWriter(const std::vector<Support::Variant>& in_restrictions, PGOClient* in_client,
                       bool in_useSchemaViews)
        : m_restrictions(in_restrictions),
          m_names(in_client->IsODBC3() ? ODBC3_NAMES : ODBC2_NAMES),
          m_backslash(RegexBackslash(in_client)),
          m_values(ColumnsValues(in_client->GetSettings(), in_client->IsODBC3(), m_backslash))
    {
        const PGOSettings& settings = in_client->GetSettings();
        if (!settings.m_currentDbOnly && settings.m_datashareEnabled)
            m_form = ColumnsForm::CROSS_DATABASE;
        else if (!in_useSchemaViews)
            m_form = ColumnsForm::INFORMATION_SCHEMA;
        else if (!IsNullRestriction(in_restrictions, SCHEMA) &&
                 !(in_restrictions[SCHEMA].GetWStringValue() == Support::talvik_wstring("%")))
            m_form = ColumnsForm::WITH_EXTERNAL_COLUMNS;
        else
            m_form = ColumnsForm::SCHEMA_VIEWS;
        m_filter = FilterText(m_form == ColumnsForm::CROSS_DATABASE ? CROSS_PIECES : OTHER_PIECES);
    }

    std::string Write()
    {
        switch (m_form) {
        case ColumnsForm::CROSS_DATABASE:
            return CrossDatabase();
        case ColumnsForm::WITH_EXTERNAL_COLUMNS:
            return InOdbcOrder(InformationSchema() + " UNION ALL " + ExternalColumns());
        case ColumnsForm::SCHEMA_VIEWS:
            return SchemaViews();
        case ColumnsForm::INFORMATION_SCHEMA:
            break;
        }
        return InOdbcOrder(InformationSchema());
    }

private:
    // ODBC orders SQLColumns' rows by TABLE_CAT, TABLE_SCHEM, TABLE_NAME
    // and ORDINAL_POSITION: the halves of a union, each ordered alone, would
    // put every late-binding view and external table after all the others,
    // so the union is ordered as a whole.
    std::string InOdbcOrder(const std::string& in_union) const
    {
        return "SELECT * FROM (" + in_union + ") U ORDER BY " + m_names.m_cat + ", " + m_names.m_schem +
               ", TABLE_NAME, ORDINAL_POSITION";
    }

    // One condition per restriction that is not NULL; the catalog only in
    // the cross-database form. Numbered as the catalog execution sends them,
    // so that the halves of a union share the parameters.
    std::string FilterText(const char* const* in_pieces) const
    {
        std::string filter;
        unsigned number = 0;
        for (size_t r = CATALOG; r <= COLUMN; ++r) {
            if (!in_pieces[r] || IsNullRestriction(m_restrictions, r))
                continue;
            filter += number == 0 ? "WHERE " : " AND ";
            filter += in_pieces[r] + std::to_string(++number) + "::varchar ";
        }
        return filter;
    }

    std::string Case(const MappingTable& in_table, const MappedColumn& in_column) const
    {
        return WriteMappedCase(in_table, in_column, m_values);
    }

    void Append(std::string& io_sql, const MappingTable& in_table, const MappedColumn& in_column,
                const std::string& in_alias) const
    {
        AppendMappedColumn(io_sql, in_table, in_column, m_values, in_alias);
    }

    // DATA_TYPE through DECIMAL_DIGITS without TYPE_NAME, which each form
    // writes itself between DATA_TYPE and COLUMN_SIZE.
    void AppendDataType(std::string& io_sql, const SelectMapping& in_m) const
    {
        Append(io_sql, *in_m.m_table,
               Column(COLUMNS_DATA_TYPE, in_m.m_dataTypeSubject, in_m.m_typeColumn, "SMALLINT"), "DATA_TYPE");
    }

    void AppendSizes(std::string& io_sql, const SelectMapping& in_m) const
    {
        Append(io_sql, *in_m.m_table, Column(COLUMNS_COLUMN_SIZE, in_m.m_subject, in_m.m_typeColumn, nullptr),
               m_names.m_size);
        Append(io_sql, *in_m.m_table,
               Column(COLUMNS_BUFFER_LENGTH, in_m.m_subject, in_m.m_typeColumn, nullptr), m_names.m_length);
        Append(io_sql, *in_m.m_table,
               Column(COLUMNS_DECIMAL_DIGITS, in_m.m_subject, in_m.m_typeColumn, "SMALLINT"),
               m_names.m_digits);
    }

    // SQL_DATA_TYPE, SQL_DATETIME_SUB and CHAR_OCTET_LENGTH.
    void AppendSqlDataTypes(std::string& io_sql, const SelectMapping& in_m,
                            const MappingTable& in_octetTable, const std::string& in_octetSubject) const
    {
        MappedColumn sqlDataType =
            Column(COLUMNS_DATA_TYPE, in_m.m_dataTypeSubject, in_m.m_typeColumn, "SMALLINT");
        sqlDataType.m_overrides = DATETIME_SQL_DATA_TYPE;
        Append(io_sql, *in_m.m_table, sqlDataType, "SQL_DATA_TYPE");
        Append(io_sql, *in_m.m_table,
               Column(COLUMNS_DATETIME_SUB, in_m.m_dataTypeSubject, in_m.m_typeColumn, "SMALLINT"),
               "SQL_DATETIME_SUB");
        Append(io_sql, in_octetTable,
               Column(COLUMNS_OCTET_LENGTH, in_octetSubject, in_m.m_typeColumn, nullptr),
               "CHAR_OCTET_LENGTH");
    }

    std::string Radix(const std::string& in_typeName, size_t in_cell) const
    {
        return "CAST(" +
               Case(NUM_PREC_RADIX_MAPPING, Column(in_cell, "(" + in_typeName + ")", in_typeName, nullptr)) +
               " AS SMALLINT) AS " + m_names.m_radix + ", ";
    }

    std::string Head(const char* in_catalog, const char* in_schema, const char* in_rest) const
    {
        return std::string("SELECT ") + in_catalog + " AS " + m_names.m_cat + ", " + in_schema + " AS " +
               m_names.m_schem + ", " + in_rest;
    }

    std::string NormalisingInnerQuery(const char* in_typeColumn, const char* in_source) const
    {
        std::string filter = m_filter;
        if (m_form == ColumnsForm::WITH_EXTERNAL_COLUMNS) {
            // The external schemas' columns come from their own view.
            filter += filter.empty() ? "WHERE " : " AND ";
            filter += "NOT EXISTS (SELECT 1 FROM svv_external_schemas e WHERE e.schemaname = table_schema) ";
        }
        return "FROM ( SELECT " +
               Case(NORMALISED_TYPE_NAMES, Column(0, in_typeColumn, in_typeColumn, nullptr)) +
               " AS type_name, * FROM  " + in_source + " " + filter +
               " ) S ORDER BY table_catalog, table_schema, table_name, ordinal_position";
    }

    // From COLUMN_SIZE on, for the selects over an inner query that
    // normalises the source's type names into type_name.
    void AppendNormalisedTail(std::string& io_sql, const SelectMapping& in_m, const char* in_sourceType,
                              const char* in_source) const
    {
        AppendSizes(io_sql, in_m);
        io_sql += Radix("type_name", 0);
        io_sql += Nullable();
        io_sql += "NULL as REMARKS, column_default AS COLUMN_DEF, ";
        AppendSqlDataTypes(io_sql, in_m, *in_m.m_table, "type_name");
        io_sql += "ordinal_position AS ORDINAL_POSITION, is_nullable AS IS_NULLABLE " +
                  NormalisingInnerQuery(in_sourceType, in_source);
    }

    static const char* Nullable()
    {
        return "CAST(CASE is_nullable WHEN 'YES' THEN 1 WHEN 'NO' THEN 0 ELSE 2 END AS SMALLINT) AS "
               "NULLABLE, ";
    }

    std::string CrossDatabase() const
    {
        const SelectMapping m = {&CROSS_DATABASE_MAPPING, "data_type",
                                 "regexp_replace(data_type, '^_.', 'ARRAY')", "data_type"};
        std::string sql =
            Head("database_name", "schema_name", "table_name AS TABLE_NAME, column_name AS COLUMN_NAME, ");
        AppendDataType(sql, m);
        // NUM_PREC_RADIX reads TYPE_NAME's expression itself: PostgreSQL's
        // select list cannot name its own items.
        const std::string typeName =
            Case(CROSS_DATABASE_MAPPING, Column(COLUMNS_TYPE_NAME, "data_type", "data_type", nullptr));
        sql += typeName + " AS TYPE_NAME, ";
        AppendSizes(sql, m);
        sql += Radix(typeName, 0);
        sql += Nullable();
        sql += "REMARKS, column_default AS COLUMN_DEF, ";
        AppendSqlDataTypes(sql, m, CROSS_DATABASE_MAPPING, "data_type");
        sql += "ordinal_position AS ORDINAL_POSITION, is_nullable AS IS_NULLABLE  FROM svv_all_columns " +
               m_filter + " ORDER BY database_name, schema_name, table_name, ordinal_position";
        return sql;
    }

    // The second half of the union after the ordinary schemas' columns:
    // the radix and the NULL of NULLABLE are typed as theirs are (a derived
    // table reads a bare NULL as text), so that the union keeps the columns'
    // SMALLINT type.
    std::string ExternalColumns() const
    {
        static const char* const EXTERNAL_PIECES[] = {nullptr, "schemaname LIKE $", "tablename LIKE $",
                                                      "columnname LIKE $"};
        const SelectMapping m = {&EXTERNAL_COLUMNS_MAPPING, "external_type", "external_type",
                                 "external_type"};
        std::string sql = "SELECT * FROM (" + Head("current_database()::VARCHAR(128)", "schemaname",
                                                   "tablename AS TABLE_NAME, columnname AS COLUMN_NAME, ");
        AppendDataType(sql, m);
        Append(sql, EXTERNAL_COLUMNS_MAPPING,
               Column(COLUMNS_TYPE_NAME, "external_type", "external_type", nullptr), "TYPE_NAME");
        AppendSizes(sql, m);
        sql += std::string("CAST(10 AS SMALLINT) AS ") + m_names.m_radix +
               ", CAST(NULL AS SMALLINT) AS NULLABLE, NULL AS REMARKS, NULL AS COLUMN_DEF, ";
        AppendSqlDataTypes(sql, m, EXTERNAL_COLUMNS_MAPPING, "external_type");
        sql += "columnnum AS ORDINAL_POSITION, NULL AS IS_NULLABLE FROM svv_external_columns " +
               FilterText(EXTERNAL_PIECES) + " ORDER BY schemaname, tablename, columnnum ) E";
        return sql;
    }

    std::string SchemaViews() const
    {
        const SelectMapping m = {&SCHEMA_VIEWS_MAPPING, "type_name",
                                 "regexp_replace(type_name, '^_.+', 'ARRAY')", "type_name"};
        std::string sql =
            Head("table_catalog", "table_schema", "table_name AS TABLE_NAME, column_name AS COLUMN_NAME, ");
        AppendDataType(sql, m);
        MappedColumn typeName = Column(0, "type_name", "type_name", nullptr);
        typeName.m_searched = true;
        Append(sql, SCHEMA_VIEWS_TYPE_NAMES, typeName, "TYPE_NAME");
        AppendNormalisedTail(sql, m, "data_type", "svv_columns");
        return sql;
    }

    std::string InformationSchema() const
    {
        const SelectMapping m = {&INFORMATION_SCHEMA_MAPPING, "type_name", "type_name", "type_name"};
        std::string sql = "SELECT * FROM (" + Head("table_catalog", "table_schema",
                                                   "table_name AS TABLE_NAME, column_name AS COLUMN_NAME, ");
        AppendDataType(sql, m);
        sql += "type_name::VARCHAR(128) AS TYPE_NAME, ";
        AppendNormalisedTail(sql, m, "udt_name", "INFORMATION_SCHEMA.COLUMNS");
        // The ordered half is a derived table: PostgreSQL (before 16)
        // refuses one without an alias ("subquery in FROM must have an
        // alias"), so it is named.
        sql += " ) I UNION ALL ";
        sql += LateBinding();
        return sql;
    }

    std::string LateBinding() const
    {
        const SelectMapping m = {&LATE_BINDING_MAPPING, "columntype", "columntype_rep", "columntype_rep"};
        std::string sql =
            Head("current_database()::VARCHAR(128)", "table_schema::VARCHAR(128)",
                 "table_name::VARCHAR(128) AS TABLE_NAME, column_name::VARCHAR(128) AS COLUMN_NAME, ");
        AppendDataType(sql, m);
        const std::string typeName =
            "COALESCE(NULL, " +
            Case(LATE_BINDING_TYPE_NAMES, Column(0, "columntype_rep", "columntype_rep", nullptr)) + ")";
        // NUM_PREC_RADIX reads this expression again: PostgreSQL's select
        // list cannot name its own items.
        sql += typeName + " AS TYPE_NAME, ";
        Append(sql, LATE_BINDING_MAPPING,
               Column(COLUMNS_COLUMN_SIZE, "columntype_rep", "columntype", nullptr), m_names.m_size);
        Append(sql, LATE_BINDING_MAPPING,
               Column(COLUMNS_BUFFER_LENGTH, "columntype_rep", "columntype", nullptr), m_names.m_length);
        Append(sql, LATE_BINDING_TYPE_TEXT_TESTS,
               Column(COLUMNS_DECIMAL_DIGITS, "columntype", "columntype", "SMALLINT"), m_names.m_digits);
        sql += Radix(typeName, 1);
        sql += "NULL AS NULLABLE, NULL as REMARKS, NULL AS COLUMN_DEF, ";
        AppendSqlDataTypes(sql, m, LATE_BINDING_TYPE_TEXT_TESTS, "columntype");
        // PostgreSQL's REGEXP_REPLACE has no form without the replacement
        // (the service reads a missing one as empty), so the inner one
        // passes '' itself; the pattern's backslashes follow the session's
        // string syntax (RegexBackslash).
        const std::string& bs = m_backslash;
        sql +=
            " columnnum AS ORDINAL_POSITION,  NULL AS IS_NULLABLE FROM (SELECT lbv_cols.table_schema, "
            "lbv_cols.table_name, lbv_cols.column_name, REGEXP_REPLACE(REGEXP_REPLACE(lbv_cols.columntype,'" +
            bs + "(.*" + bs +
            ")', ''),'^_.+','ARRAY') as columntype_rep, lbv_cols.columntype, lbv_cols.columnnum FROM "
            "pg_get_late_binding_view_cols() lbv_cols( table_schema name, table_name name, column_name name, "
            "columntype text, columnnum int)) lbv_columns " +
            m_filter;
        return sql;
    }

    const std::vector<Support::Variant>& m_restrictions;
    const ColumnNames& m_names;
    const std::string m_backslash;
    MappingValues m_values;
    ColumnsForm m_form;
    std::string m_filter;
};

}  // namespace

bool BuildColumnsQuery(PGO_CATALOG_BUILDER_PARAMS)
{
    (void)in_metadataTableID;
    (void)in_escapeChar;
    (void)in_identifierQuoteChar;
    (void)in_filterAsIdentifier;
    (void)in_connection;
    ColumnsQueryWriter writer(in_restrictions, in_client, in_useSchemaViews);
    out_query = Support::talvik_wstring(writer.Write());
    return true;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// The catalog query dispatch and the builders of the simple catalog queries:
// catalogs, schemas and table types of SQLTables, SQLTablePrivileges,
// SQLPrimaryKeys, SQLProcedures and SQLStatistics.
#include "CatalogQueryBuilder.h"

#include <string>

#include "CatalogQueryText.h"
#include "PGOClient.h"
#include "PGOSettings.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

using CatalogText::IsNullRestriction;

// The ODBC version of in_client decides the alias: TABLE_CAT under ODBC 3, TABLE_QUALIFIER under
// ODBC 2. The builders splice it into their SQL, so one query text serves both versions.
const char* TableCat(const PGOClient* in_client) { return CatalogText::CatalogColumn(in_client->IsODBC3()); }

const char* TableSchem(const PGOClient* in_client) { return CatalogText::SchemaColumn(in_client->IsODBC3()); }

// Conditions of one WHERE clause, numbered from $1 in the order written.
class Conditions {
public:
    // Holds a reference to the builder's own text, so conditions land directly in the query and
    // the builder goes on appending behind them. The string has to outlive this object.
    explicit Conditions(std::string& io_text) : m_text(io_text) {}
    // in_lead is the condition up to its placeholder.
    void Add(const char* in_lead)
    {
        // m_count is 0 only before the first condition, as AppendPlaceholder raises it after this
        // test. Schema and table together give "WHERE table_schema LIKE $1::varchar AND table_name
        // LIKE $2::varchar "; a table alone takes $1.
        m_text += m_count == 0 ? "WHERE " : "AND ";
        m_text += in_lead;
        // Raises m_count through the reference and leaves a trailing blank, so the next "AND " or
        // "ORDER BY" can follow without a separator.
        CatalogText::AppendPlaceholder(m_text, m_count);
    }

private:
    std::string& m_text;
    unsigned m_count = 0;
};

}  // namespace

bool CatalogQueryBuilder::IsCrossDatabase(const PGOSettings& in_settings)
{
    // BuildTablesQuery writes this same test out for itself, so a change to the rule has to be
    // made in both places or the catalog functions disagree about which databases they list.
    return !in_settings.m_currentDbOnly && in_settings.m_datashareEnabled;
}

bool CatalogQueryBuilder::BuildCatalogQuery(PGO_CATALOG_BUILDER_PARAMS)
{
    // One pointer type fits every builder only because they share the parameter macro. A builder
    // therefore keeps the whole list, in that order, even for arguments it ignores.
    bool (*builder)(PGO_CATALOG_BUILDER_PARAMS) = nullptr;
    switch (in_metadataTableID) {
    case DSI::DSI_META_TABLES: builder = BuildTablesQuery; break;
    case DSI::DSI_META_CATALOGS_ONLY: builder = BuildCatalogOnlyQuery; break;
    case DSI::DSI_META_SCHEMAS_ONLY: builder = BuildSchemaOnlyQuery; break;
    case DSI::DSI_META_TABLE_TYPES_ONLY: builder = BuildTableTypesOnlyQuery; break;
    case DSI::DSI_META_TABLE_PRIVILEGES: builder = BuildTablePrivilegesQuery; break;
    case DSI::DSI_META_COLUMNS: builder = BuildColumnsQuery; break;
    case DSI::DSI_META_FOREIGN_KEYS: builder = BuildForeignKeysQuery; break;
    case DSI::DSI_META_PRIMARY_KEYS: builder = BuildPrimaryKeysQuery; break;
    case DSI::DSI_META_SPECIAL_COLUMNS: builder = BuildSpecialColumnsQuery; break;
    case DSI::DSI_META_STATISTICS: builder = BuildStatisticsQuery; break;
    case DSI::DSI_META_PROCEDURES: builder = BuildProceduresQuery; break;
    case DSI::DSI_META_PROCEDURE_COLUMNS: builder = BuildProcedureColumnsQuery; break;
    // Leaving here keeps the null pointer from being called below, and out_query has not been
    // passed to anything yet.
    default: return false;
    }
    // The builder's own answer is passed on, so a function with a case above can still report that
    // it has no SQL, as BuildStatisticsQuery does.
    return builder(in_metadataTableID, in_restrictions, in_escapeChar, in_identifierQuoteChar,
                   in_filterAsIdentifier, in_connection, in_useSchemaViews, out_query, in_client);
}

// in_identityColumns adds a reference to pg_attribute.attidentity, which servers before PostgreSQL
// 10 do not have. Leave it false for a server without that column, since naming a missing column
// fails the whole query and not just this test.
Support::talvik_wstring CatalogQueryBuilder::BuildColumnMetadataCatalogQuery(uint32_t in_tableOid,
                                                                       bool in_identityColumns)
{
    // Beyond schema, table and nullability, the column's name and whether
    // the server numbers it: a PostgreSQL server without the extended row
    // description tells a result column neither, and an application's
    // SQL_DESC_BASE_COLUMN_NAME and SQL_DESC_AUTO_UNIQUE_VALUE read them from
    // here (the default's join is what answers the second). pg_attrdef is
    // named with its schema, as every other catalog here, so that a table of
    // that name on the session's search_path cannot stand in for it.
    const std::string numbered =
        std::string("coalesce(pg_catalog.pg_get_expr(d.adbin, d.adrelid) like 'nextval(%', false)") +
        (in_identityColumns ? " or a.attidentity <> ''" : "");
    // The OID goes in as decimal digits, not as a placeholder, so the query needs no bound values.
    // The outer join to pg_attrdef keeps columns without a default: for them d.adbin is NULL, the
    // LIKE gives NULL, and the coalesce turns that into false. An inner join would drop those
    // columns from the result.
    return Support::talvik_wstring(
        "(select n.nspname, c.oid, c.relname, a.attnum, a.attnotnull, a.attname, " + numbered +
        " from (((pg_catalog.pg_class c "
        "inner join pg_catalog.pg_namespace n on n.oid = c.relnamespace and c.oid = " +
        std::to_string(in_tableOid) +
        ") inner join pg_catalog.pg_attribute a on(not a.attisdropped) and a.attnum > 0 and "
        "a.attrelid = c.oid) inner join pg_catalog.pg_type t on t.oid = a.atttypid) left outer "
        "join pg_catalog.pg_attrdef d on a.atthasdef and d.adrelid = a.attrelid and d.adnum = a.attnum order "
        "by n.nspname, c.relname, attnum) ");
}

bool BuildCatalogOnlyQuery(DSI::DSIMetadataTableID, const std::vector<Support::Variant>&,
                           const Support::talvik_wstring&, const Support::talvik_wstring&, bool,
                           DSI::IConnection*, bool, Support::talvik_wstring& out_query, PGOClient* in_client)
{
    const bool cross = CatalogQueryBuilder::IsCrossDatabase(in_client->GetSettings());
    const std::string cat = TableCat(in_client);
    std::string q = cross ? "select CAST(database_name AS VARCHAR(127)) AS \""
                          : "select CAST(current_database() AS VARCHAR(127)) AS \"";
    q += cat;
    q += "\", CAST(NULL AS VARCHAR(127)) AS \"";
    q += TableSchem(in_client);
    q += "\", CAST(NULL AS VARCHAR(127)) AS \"TABLE_NAME\", CAST(NULL AS VARCHAR(127)) AS \"TABLE_TYPE\", "
         "CAST('' AS VARCHAR(250)) AS \"REMARKS\"";
    // Without a FROM clause the SELECT yields exactly one row, the connected database. Only the
    // cross-database form reads a view and can return several.
    if (cross)
        q += " FROM PG_CATALOG.SVV_PLENTH_DATABASES";
    q += " ORDER BY \"" + cat + "\"";
    out_query = q;
    return true;
}

bool BuildSchemaOnlyQuery(DSI::DSIMetadataTableID, const std::vector<Support::Variant>&,
                          const Support::talvik_wstring&, const Support::talvik_wstring&, bool, DSI::IConnection*,
                          bool, Support::talvik_wstring& out_query, PGOClient* in_client)
{
    const bool cross = CatalogQueryBuilder::IsCrossDatabase(in_client->GetSettings());
    std::string q = "select CAST(NULL AS VARCHAR(127)) AS \"";
    q += TableCat(in_client);
    q += cross ? "\", CAST(schema_name AS VARCHAR(127)) AS \"" : "\", CAST(nspname AS VARCHAR(127)) AS \"";
    q += TableSchem(in_client);
    q += "\", CAST(NULL AS VARCHAR(127)) AS \"TABLE_NAME\", CAST(NULL AS VARCHAR(127)) AS \"TABLE_TYPE\", "
         "CAST('' AS VARCHAR(250)) AS \"REMARKS\"";
    q += cross ? " FROM PG_CATALOG.SVV_ALL_SCHEMAS " : " FROM pg_catalog.pg_namespace n ";
    // With m_enableTableTypes on, the system schemas stay in the list, matching BuildTablesQuery,
    // whose typed selects return system tables too. With it off, both leave out the same four
    // schemas.
    if (!in_client->GetSettings().m_enableTableTypes)
        q += cross ? "WHERE schema_name NOT IN('pg_catalog', 'information_schema', 'pg_toast', 'pg_temp_1') "
                   : "WHERE nspname NOT IN('pg_catalog', 'information_schema', 'pg_toast', 'pg_temp_1') ";
    // Sorts by position because the alias of the schema column changes with the ODBC version. Keep
    // the schema as the second column.
    q += "ORDER BY 2";
    out_query = q;
    return true;
}

bool BuildTableTypesOnlyQuery(DSI::DSIMetadataTableID, const std::vector<Support::Variant>&,
                              const Support::talvik_wstring&, const Support::talvik_wstring&, bool,
                              DSI::IConnection*, bool, Support::talvik_wstring& out_query, PGOClient* in_client)
{
    const PGOSettings& settings = in_client->GetSettings();
    std::string q = "select CAST(NULL AS VARCHAR(127)) AS \"";
    q += TableCat(in_client);
    q += "\", CAST(NULL AS VARCHAR(127)) AS \"";
    q += TableSchem(in_client);
    q += "\", CAST(NULL AS VARCHAR(127)) AS \"TABLE_NAME\", \"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS "
         "\"REMARKS\" FROM (SELECT CAST('TABLE' AS VARCHAR(127)) AS \"TABLE_TYPE\" UNION SELECT 'VIEW'";
    // The first SELECT of the UNION names and types the column, so the added branches are bare
    // literals. UNION also drops duplicates. EXTERNAL TABLE needs a live connection besides the
    // setting; the two types below need the setting alone.
    if (settings.m_enableTableTypes && settings.m_isConnected)
        q += " UNION SELECT 'EXTERNAL TABLE'";
    if (settings.m_enableTableTypes)
        q += " UNION SELECT 'LOCAL TEMPORARY' UNION SELECT 'SYSTEM TABLE'";
    q += ") a ORDER BY \"TABLE_TYPE\"";
    out_query = q;
    return true;
}

bool BuildTablePrivilegesQuery(DSI::DSIMetadataTableID, const std::vector<Support::Variant>& in_restrictions,
                               const Support::talvik_wstring&, const Support::talvik_wstring&, bool,
                               DSI::IConnection*, bool, Support::talvik_wstring& out_query, PGOClient* in_client)
{
    std::string q = "SELECT table_catalog AS ";
    q += TableCat(in_client);
    q += ", table_schema AS ";
    q += TableSchem(in_client);
    q += ", table_name AS TABLE_NAME, grantor AS GRANTOR, grantee AS GRANTEE, privilege_type AS PRIVILEGE, "
         "is_grantable AS IS_GRANTABLE FROM INFORMATION_SCHEMA.TABLE_PRIVILEGES ";
    Conditions where(q);
    // Restriction 0, the catalog, is not turned into a condition. Numbers follow the restrictions
    // that are given, so the values sent with the query must skip the catalog and the NULL ones in
    // the same way.
    if (!IsNullRestriction(in_restrictions, 1))
        where.Add("table_schema LIKE ");
    if (!IsNullRestriction(in_restrictions, 2))
        where.Add("table_name LIKE ");
    // ODBC's order for SQLTablePrivileges.
    q += "ORDER BY table_catalog, table_schema, table_name, privilege_type, grantee";
    out_query = q;
    return true;
}

bool BuildPrimaryKeysQuery(DSI::DSIMetadataTableID, const std::vector<Support::Variant>& in_restrictions,
                           const Support::talvik_wstring&, const Support::talvik_wstring&, bool,
                           DSI::IConnection*, bool, Support::talvik_wstring& out_query, PGOClient* in_client)
{
    std::string q = "SELECT current_database() AS ";
    q += TableCat(in_client);
    q += ", n.nspname AS ";
    q += TableSchem(in_client);
    q += ", tc.relname AS TABLE_NAME, ta.attname AS COLUMN_NAME, ia.attnum AS KEY_SEQ, ic.relname AS PK_NAME "
         "FROM pg_catalog.pg_attribute ta, pg_catalog.pg_attribute ia, pg_catalog.pg_class tc, "
         "pg_catalog.pg_index i, pg_catalog.pg_namespace n, pg_catalog.pg_class ic ";
    Conditions where(q);
    // Compared with = and not LIKE, so % and _ in a schema or table name are ordinary characters
    // here, unlike in the privileges and procedures queries.
    if (!IsNullRestriction(in_restrictions, 1))
        where.Add("n.nspname = ");
    if (!IsNullRestriction(in_restrictions, 2))
        where.Add("tc.relname = ");
    // Without any condition the joins still need their own WHERE.
    q += IsNullRestriction(in_restrictions, 1) && IsNullRestriction(in_restrictions, 2) ? "WHERE " : "AND ";
    // indkey counts from 0 while ia.attnum counts from 1, hence the minus one. For a primary key
    // on (b, a), index column 1 reads indkey[0], the number of b, and KEY_SEQ is 1; index column 2
    // reads indkey[1] for a.
    q += "tc.oid = i.indrelid AND n.oid = tc.relnamespace AND i.indisprimary = 't' AND ia.attrelid = "
         "i.indexrelid AND ta.attrelid = i.indrelid AND ta.attnum = i.indkey[ia.attnum-1] AND (NOT "
         "ta.attisdropped) AND (NOT ia.attisdropped) AND ic.oid = i.indexrelid ORDER BY current_database(), "
         "n.nspname, tc.relname, ia.attnum";
    out_query = q;
    return true;
}

bool BuildStatisticsQuery(DSI::DSIMetadataTableID, const std::vector<Support::Variant>&,
                          const Support::talvik_wstring&, const Support::talvik_wstring&, bool, DSI::IConnection*,
                          bool, Support::talvik_wstring&, PGOClient*)
{
    // Answered by the data store's empty result.
    return false;
}

bool BuildProceduresQuery(DSI::DSIMetadataTableID, const std::vector<Support::Variant>& in_restrictions,
                          const Support::talvik_wstring&, const Support::talvik_wstring&, bool, DSI::IConnection*,
                          bool, Support::talvik_wstring& out_query, PGOClient* in_client)
{
    // The procedure columns have names of their own, so the TABLE_ helpers used by the other
    // builders do not apply.
    const bool odbc3 = in_client->IsODBC3();
    std::string q = "SELECT current_database() AS ";
    q += odbc3 ? "PROCEDURE_CAT" : "PROCEDURE_QUALIFIER";
    q += ", n.nspname AS ";
    q += odbc3 ? "PROCEDURE_SCHEM" : "PROCEDURE_OWNER";
    // PROCEDURE_TYPE follows ODBC: 1 for a procedure, 2 for a function that returns a value, 0 for
    // unknown, which here covers the remaining values of prokind. The counts and remarks are empty
    // texts. The left join keeps a routine even when no namespace row matches it, with a NULL
    // schema.
    q += ",  proname AS PROCEDURE_NAME, CAST('' AS VARCHAR(256)) AS NUM_INPUT_PARAMS, CAST('' AS "
         "VARCHAR(256)) AS NUM_OUTPUT_PARAMS, CAST('' AS VARCHAR(256)) AS NUM_RESULT_SETS, CAST('' AS "
         "VARCHAR(256)) AS REMARKS, CASE prokind WHEN 'f' THEN 2 WHEN 'p' THEN 1 ELSE 0 END AS "
         "PROCEDURE_TYPE FROM pg_catalog.pg_proc_info p LEFT JOIN pg_namespace n ON n.oid = p.pronamespace ";
    Conditions where(q);
    if (!IsNullRestriction(in_restrictions, 1))
        where.Add("n.nspname LIKE ");
    if (!IsNullRestriction(in_restrictions, 2))
        where.Add("proname LIKE ");
    q += "ORDER BY current_database(), n.nspname, proname";
    out_query = q;
    return true;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

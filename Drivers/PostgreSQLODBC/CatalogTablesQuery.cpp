// SQLTables with real arguments: the tables and views of the connected
// database (system catalog, table view, or the system catalog together with
// the external-table view), or of every database through the cross-database
// table view. Every form reads through a derived table S with quoted
// aliases, so that the conditions and the order name its output columns on
// any PostgreSQL-speaking server: a WHERE clause cannot name an alias of its
// own select list (the cross-database rows too are wrapped), and PostgreSQL
// keeps a quoted name's case, so an unquoted TABLE_TYPE or REMARKS alias
// would be no column "TABLE_TYPE" for the condition and the order.
#include <algorithm>
#include <string>

#include "CatalogQueryBuilders.h"
#include "CatalogQueryText.h"
#include "PGOClient.h"
#include "PGOSettings.h"

namespace Talvik {
namespace PostgreSQLODBC {

using namespace CatalogText;

namespace {

const char kSystemCatalogRest[] =
    "CAST(relname AS VARCHAR(127)) AS \"TABLE_NAME\", CAST( CASE relkind WHEN 'r' THEN 'TABLE' WHEN 'v' "
    "THEN 'VIEW' WHEN 'm' THEN 'VIEW' END AS VARCHAR(127)) AS \"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS "
    "\"REMARKS\" FROM pg_catalog.pg_class c, pg_catalog.pg_namespace n WHERE relkind IN('r', 'v', 'm') AND "
    "nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast', 'pg_temp_1') AND n.oid = relnamespace";

const char kSystemCatalogRestTyped[] =
    "CAST(relname AS VARCHAR(127)) AS \"TABLE_NAME\", CAST( CASE WHEN nspname ~'^pg_temp' THEN 'LOCAL "
    "TEMPORARY' WHEN relkind = 'r' THEN CASE WHEN nspname IN ('pg_catalog', 'information_schema', "
    "'pg_toast') THEN 'SYSTEM TABLE' ELSE 'TABLE' END WHEN relkind = 'v' THEN 'VIEW' WHEN relkind = 'm' "
    "THEN 'MATVIEW' END AS VARCHAR(127)) AS \"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS \"REMARKS\" FROM "
    "pg_catalog.pg_class c, pg_catalog.pg_namespace n WHERE relkind IN('r', 'v', 'm') AND n.oid = "
    "relnamespace";

const char kTableViewRest[] =
    "CAST(table_name AS VARCHAR(127)) AS \"TABLE_NAME\", CAST( CASE table_type WHEN 'BASE TABLE' THEN "
    "'TABLE' WHEN 'VIEW' THEN 'VIEW' WHEN 'EXTERNAL TABLE' THEN 'TABLE' END AS VARCHAR(127)) AS "
    "\"TABLE_TYPE\", remarks AS \"REMARKS\" FROM svv_tables WHERE table_schema NOT IN ('pg_catalog', "
    "'information_schema', 'pg_toast', 'pg_temp_1') ) S ";

const char kTableViewRestTyped[] =
    "CAST(table_name AS VARCHAR(127)) AS \"TABLE_NAME\", CAST( CASE WHEN table_schema ~'^pg_temp' THEN "
    "'LOCAL TEMPORARY' WHEN table_type = 'BASE TABLE' THEN CASE WHEN table_schema IN ('pg_catalog', "
    "'information_schema', 'pg_toast') THEN 'SYSTEM TABLE' ELSE 'TABLE' END WHEN table_type = 'VIEW' THEN "
    "'VIEW' WHEN table_type = 'EXTERNAL TABLE' THEN 'EXTERNAL TABLE' END AS VARCHAR(127)) AS "
    "\"TABLE_TYPE\", CAST(remarks AS VARCHAR(4096)) AS \"REMARKS\" FROM svv_tables) S ";

// The row source of the cross-database mode, up to the schema alias.
void AppendAllDatabasesSource(std::string& io_sql, const char* in_cat, const char* in_schem)
{
    io_sql += "SELECT * FROM (SELECT CAST(DATABASE_NAME AS VARCHAR(127)) AS \"";
    io_sql += in_cat;
    io_sql += "\", SCHEMA_NAME AS \"";
    io_sql += in_schem;
    io_sql +=
        "\", TABLE_NAME AS \"TABLE_NAME\", CASE WHEN SCHEMA_NAME = 'information_schema' AND TABLE_TYPE = "
        "'TABLE' THEN 'SYSTEM TABLE' WHEN SCHEMA_NAME = 'information_schema' AND TABLE_TYPE = 'VIEW' THEN "
        "'SYSTEM_VIEW' ELSE TABLE_TYPE END AS \"TABLE_TYPE\", remarks AS \"REMARKS\" FROM "
        "PG_CATALOG.SVV_ALL_TABLES) S ";
}

// The select list's first two columns of the connected database's rows.
void AppendCurrentDatabaseHead(std::string& io_sql, const char* in_cat, const char* in_schemaColumn,
                               const char* in_schem)
{
    io_sql += "select CAST(current_database() AS VARCHAR(127)) AS \"";
    io_sql += in_cat;
    io_sql += "\", CAST(";
    io_sql += in_schemaColumn;
    io_sql += " AS VARCHAR(127)) AS \"";
    io_sql += in_schem;
    io_sql += "\", ";
}

// The connected database's rows: the system catalog without schema views;
// with them the table view for no schema or "%". A pattern that matched an
// external schema may match ordinary ones too ("p%" matches an external
// schema and public), and the external-table view alone would leave every
// ordinary table out: their tables come from the system catalog, as without
// an external match, and the external schemas' tables from the external-table
// view, so that every matching table is listed once.
void AppendCurrentDatabaseSource(std::string& io_sql, const char* in_cat, const char* in_schem,
                                 bool in_useSchemaViews, bool in_anySchema, bool in_tableTypes)
{
    io_sql += "SELECT * FROM (";
    if (in_useSchemaViews && in_anySchema) {
        AppendCurrentDatabaseHead(io_sql, in_cat, "table_schema", in_schem);
        io_sql += in_tableTypes ? kTableViewRestTyped : kTableViewRest;
        return;
    }
    AppendCurrentDatabaseHead(io_sql, in_cat, "nspname", in_schem);
    io_sql += in_tableTypes ? kSystemCatalogRestTyped : kSystemCatalogRest;
    if (!in_useSchemaViews) {
        io_sql += ") S ";
        return;
    }
    io_sql += " AND NOT EXISTS (SELECT 1 FROM svv_external_schemas e WHERE e.schemaname = nspname) UNION ALL ";
    AppendCurrentDatabaseHead(io_sql, in_cat, "schemaname", in_schem);
    io_sql += "CAST(tablename AS VARCHAR(127)) AS \"TABLE_NAME\", CAST('";
    io_sql += in_tableTypes ? "EXTERNAL TABLE" : "TABLE";
    io_sql += "' AS VARCHAR(127)) AS \"TABLE_TYPE\", NULL AS \"REMARKS\" FROM svv_external_tables) S ";
}

}  // namespace

bool BuildTablesQuery(PGO_CATALOG_BUILDER_PARAMS)
{
    (void)in_metadataTableID;
    (void)in_escapeChar;
    (void)in_identifierQuoteChar;
    (void)in_filterAsIdentifier;
    (void)in_connection;
    const PGOSettings& settings = in_client->GetSettings();
    const bool odbc3 = in_client->IsODBC3();
    const bool allDatabases = !settings.m_currentDbOnly && settings.m_datashareEnabled;
    const char* const cat = CatalogColumn(odbc3);
    const char* const schem = SchemaColumn(odbc3);
    const Support::talvik_wstring percent("%");

    std::string sql;
    sql.reserve(1024);
    if (allDatabases) {
        AppendAllDatabasesSource(sql, cat, schem);
    } else {
        const bool anySchema = IsNullRestriction(in_restrictions, 1) ||
                               in_restrictions[1].GetWStringValue() == percent;
        AppendCurrentDatabaseSource(sql, cat, schem, in_useSchemaViews, anySchema,
                                    settings.m_enableTableTypes);
    }

    unsigned number = 0;
    auto condition = [&](const std::string& in_column, const char* in_operator) {
        sql += number == 0 ? "WHERE " : "AND ";
        sql += in_column;
        sql += in_operator;
    };
    if (allDatabases && !IsNullRestriction(in_restrictions, 0)) {
        condition(std::string("\"") + cat + "\"", " like ");
        AppendPlaceholder(sql, number);
    }
    if (!IsNullRestriction(in_restrictions, 1)) {
        condition(std::string("\"") + schem + "\"", " like ");
        AppendPlaceholder(sql, number);
    }
    if (!IsNullRestriction(in_restrictions, 2)) {
        condition("\"TABLE_NAME\"", " like ");
        AppendPlaceholder(sql, number);
    }
    if (!IsNullRestriction(in_restrictions, 3) && !(in_restrictions[3].GetWStringValue() == percent)) {
        // One value per piece between commas; the execution sends the pieces.
        const std::string types = in_restrictions[3].GetWStringValue().GetAsAnsiString(Support::ENC_UTF_8);
        const size_t pieces = static_cast<size_t>(std::count(types.begin(), types.end(), ',')) + 1;
        condition("\"TABLE_TYPE\"", " IN (");
        for (size_t i = 0; i < pieces; ++i) {
            if (i > 0)
                sql += ", ";
            AppendPlaceholder(sql, number);
        }
        sql += ") ";
    }

    sql += "ORDER BY \"TABLE_TYPE\", \"";
    sql += cat;
    sql += "\", \"";
    sql += schem;
    sql += "\", \"TABLE_NAME\"";
    out_query = Support::talvik_wstring(sql);
    return true;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

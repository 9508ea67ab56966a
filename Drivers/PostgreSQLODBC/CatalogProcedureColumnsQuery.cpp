// The SQLProcedureColumns query: one row per non-void return value and one
// per argument of the procedures in pg_proc_info, with the ODBC type columns
// computed by the server from the type names through CASE expressions.
//
// The server refuses a reference to an item of the same select list and a
// set-returning function inside CASE, so the return value's and the
// argument's names and the declared modifier (PROBIN_BYTES) are written
// inline where they are tested (the column pattern's LIKE among them), and
// the position list counts to a bound computed by CASE instead.
#include <cstdint>
#include <string>
#include <vector>

#include "CatalogCaseWriter.h"
#include "CatalogQueryBuilders.h"
#include "CatalogTypeMapping.h"
#include "NumberConverter.h"
#include "PGOClient.h"
#include "PGOSettings.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// The cells of the mapping rows.
enum ProcedureColumnsCell : size_t {
    PC_DATA_TYPE,
    PC_SQL_DATA_TYPE,
    PC_DATETIME_SUB,
    PC_SIZE,
    PC_LENGTH,
    PC_DIGITS,
    PC_RADIX,
    PC_OCTET_LENGTH,
};

#define EXACT(types, ...) {MappingRowKind::EXACT, types, {__VA_ARGS__}}
#define NA nullptr

// Server type name (as format_type reports it) to the values of the return
// value and the arguments; NA: no arm, so NULL.
const MappingRow PROCEDURE_COLUMNS_ROWS[] = {
    EXACT("text", "{TextCode}", "{TextCode}", NA, "{TextSize}", "NULL", NA, NA, "{TextOctets}"),
    EXACT("bit", "{BoolCode}", "{BoolCode}", NA, "1", NA, NA, NA, "1"),
    EXACT("boolean", "{BoolCode}", "{BoolCode}", NA, "5", "5", NA, NA, "1"),
    EXACT("varchar", "{VarcharCode}", "{VarcharCode}", NA, "{MaxVarchar}", "NULL", NA, NA, "{MaxVarchar}"),
    EXACT("character varying|nvarchar", "{VarcharCode}", "{VarcharCode}", NA, "NULL", "NULL", NA, NA,
          "{MaxVarchar}"),
    EXACT("char", "{CharCode}", "{CharCode}", NA, NA, NA, NA, NA, "{MaxVarchar}"),
    EXACT("character|nchar|bpchar", "{CharCode}", "{CharCode}", NA, "NULL", "NULL", NA, NA, "{MaxVarchar}"),
    EXACT("date", "{DateCode}", "9", "1", "10", "6", NA, NA, "13"),
    EXACT("timestamp", "{TimestampCode}", "9", "3", "6", "6", NA, NA, "26"),
    EXACT("timestamp with time zone", "{TimestampCode}", "9", "3", "26", "16", "6", NA, "35"),
    EXACT("timestamp without time zone", "{TimestampCode}", "9", "3", "26", "16", "6", NA, "26"),
    EXACT("time|time without time zone", "{TimeCode}", "9", "2", "15", "6", "6", NA, "15"),
    EXACT("timetz|time with time zone", "{TimeCode}", "9", "2", "21", "6", "6", NA, "21"),
    EXACT("smallint", "5", "5", NA, "5", "2", "0", "10", "5"),
    EXACT("int2", "5", "5", NA, "5", "2", "0", NA, "5"),
    EXACT("integer", "4", "4", NA, "10", "4", "0", "10", "10"),
    EXACT("xid", "4", "4", NA, "10", "4", NA, NA, NA),
    EXACT("int|int4", "4", "4", NA, "10", "4", "0", NA, "10"),
    EXACT("bigint", "-5", "-5", NA, "19", "20", "0", "10", "19"),
    EXACT("int8", "-5", "-5", NA, "19", "20", "0", NA, "19"),
    EXACT("decimal", "3", "3", NA, "38", "40", NA, NA, "7"),
    EXACT("real", "7", "7", NA, "7", "4", "8", "2", "8"),
    EXACT("float4", "7", "7", NA, "7", "8", "8", "2", "8"),
    EXACT("double precision", "6", "6", NA, "53", "8", "17", "2", "17"),
    EXACT("float8", "6", "6", NA, "53", "8", "17", NA, "17"),
    EXACT("float", "6", "6", NA, "53", "8", NA, NA, "17"),
    EXACT("oidvector|_aclitem|anyarray|int2vector|_text|box|txid_snapshot|json|jsonb|daterange|int4range|"
          "int8range|numrange|tsrange|tstzrange|circle|inet|lseg|macaddr|path|point|polygon",
          "{VarcharCode}", "{VarcharCode}", NA, "255", "255", NA, NA, NA),
    EXACT("_float4", "{VarcharCode}", "{VarcharCode}", NA, "255", "255", NA, NA, "8"),
    EXACT("_int2", "{VarcharCode}", "{VarcharCode}", NA, "255", "255", NA, NA, "5"),
    EXACT("_int4", "{VarcharCode}", "{VarcharCode}", NA, "255", "255", NA, NA, "10"),
    EXACT("tsvector", "{VarcharCode}", "{VarcharCode}", NA, "255", "255", NA, NA, "{DoubleMaxBytea}"),
    EXACT("uuid", "-11", "-11", NA, "37", "16", NA, NA, NA),
    EXACT("xml", "{TextCode}", "{TextCode}", NA, "255", "255", NA, NA, "{DoubleMaxBytea}"),
    EXACT("bytea", "{ByteaCode}", "{ByteaCode}", NA, "{ByteaSize}", "{ByteaSize}", NA, NA, NA),
    EXACT("cidr", "{VarcharCode}", "{VarcharCode}", NA, "50", "50", NA, NA, NA),
    EXACT("bit varying", "{VarcharCode}", "{VarcharCode}", NA, "1", "1", NA, NA, NA),
    EXACT("numeric", "2", "2", NA, "38", "40", NA, "10", NA),
    EXACT("interval", "{VarcharCode}", "10", NA, "255", "255", NA, NA, NA),
    EXACT("money", "3", "3", NA, "10", "21", "2", "10", NA),
    EXACT("oid", "4", "4", NA, "10", "4", NA, "10", "10"),
    EXACT("geometry|varbyte|binary varying", "-4", "-4", NA, "-4", "-4", NA, NA, "-4"),
    EXACT("geography", "-4", "-4", NA, "16384000", "16384000", NA, NA, "16384000"),
    EXACT("super", "{LongVarcharCode}", "{LongVarcharCode}", NA, "4194304", "4194304", NA, NA, "4194304"),
    EXACT("\"char\"", NA, NA, NA, "NULL", "NULL", NA, NA, NA),
    EXACT("timestamptz", NA, NA, "3", NA, NA, NA, NA, "35"),
    EXACT("bool", NA, NA, NA, NA, NA, NA, NA, "1"),
    EXACT("double", NA, NA, NA, NA, NA, NA, NA, "17"),
    EXACT("string", NA, NA, NA, NA, NA, NA, NA, "16383"),
};

#undef EXACT
#undef NA

const MappingTable PROCEDURE_COLUMNS_MAPPING = MakeMappingTable(PROCEDURE_COLUMNS_ROWS);

// The arguments take the declared length, precision and scale of the
// argument table instead.
const char* const CHARACTER_TYPES[] = {"text",      "varchar", "character varying", "\"char\"",
                                       "character", "nchar",   "bpchar",            "nvarchar"};

std::vector<MappingOverride> ArgumentOverrides(size_t in_cell)
{
    std::vector<MappingOverride> overrides;
    if (in_cell == PC_SIZE || in_cell == PC_LENGTH)
        for (const char* type : CHARACTER_TYPES)
            overrides.push_back(MappingOverride{type, "COLUMN_BYTES"});
    const char* numeric = in_cell == PC_SIZE     ? "NUMERIC_PRECISION"
                          : in_cell == PC_LENGTH ? "(NUMERIC_PRECISION + 2)"
                          : in_cell == PC_DIGITS ? "NUMERIC_SCALE"
                                                 : nullptr;
    if (numeric)
        for (const char* type : {"decimal", "numeric"})
            overrides.push_back(MappingOverride{type, numeric});
    return overrides;
}

const char RETURN_TYPE[] = "pg_catalog.format_type(p.prorettype, NULL)";

// The return value's name: dimension 0 of proargnames has NULL bounds, so it
// is '' in practice.
const char RETURN_COLUMN_NAME[] =
    "CAST(CASE ((array_upper(proargnames, 0) - array_lower(proargnames, 0)) > 0)  WHEN 't' THEN "
    "proargnames[array_upper(proargnames, 1)]  ELSE ''  END AS VARCHAR(256))";

const char ARGUMENT_NAME[] =
    "CASE WHEN (proallargtypes is NULL) THEN proargnames[pos+1] ELSE proargnames[pos] END";

// The argument's type name at the position.
const char ARGUMENT_TYPE[] =
    "CASE WHEN proallargtypes is NULL THEN pg_catalog.format_type(proargtypes[pos], NULL) ELSE "
    "pg_catalog.format_type(proallargtypes[pos], NULL) END";

// The declared type modifier of a character or numeric procedure argument,
// read from probin (PROBIN_BYTES).
const char PROBIN_BYTES[] =
    "CASE WHEN (proallargtypes IS NOT NULL) AND prokind='p' AND proallargtypes[pos] IN (1042,1700,1043) THEN "
    "(string_to_array(textin(byteaout(substring(probin FROM 1 FOR length(probin)-3))), ',')) [pos]::integer "
    "WHEN (proallargtypes IS NULL) AND prokind='p' AND proargtypes[pos] IN (1042,1700,1043) THEN "
    "(string_to_array(textin(byteaout(substring(probin FROM 1 FOR length(probin)-3))), ',')) "
    "[pos+1]::integer END";

const char NUMERIC_ARGUMENT_OF_PROCEDURE[] =
    "CASE WHEN (proallargtypes IS NULL AND proargtypes[pos] = 1700 AND prokind='p') OR (proallargtypes IS NOT "
    "NULL AND proallargtypes[pos] = 1700 AND prokind='p' AND proallargtypes[pos] = 1700) THEN ";

struct Names {
    explicit Names(bool in_odbc3)
        : cat(in_odbc3 ? "PROCEDURE_CAT" : "PROCEDURE_QUALIFIER"),
          schem(in_odbc3 ? "PROCEDURE_SCHEM" : "PROCEDURE_OWNER"),
          size(in_odbc3 ? "COLUMN_SIZE" : "PRECISION"),
          length(in_odbc3 ? "BUFFER_LENGTH" : "LENGTH"),
          digits(in_odbc3 ? "DECIMAL_DIGITS" : "SCALE"),
          radix(in_odbc3 ? "NUM_PREC_RADIX" : "RADIX"),
          position(in_odbc3 ? "ORDINAL_POSITION" : "SEQ_IN_INDEX")
    {
    }
    std::string cat, schem, size, length, digits, radix, position;
};

// The mapped columns of the return value (subject: its type name) or of an
// argument (subject: the argument table's column of the same name), each
// with its alias.
class TypeColumnsWriter {
public:
    TypeColumnsWriter(const MappingValues& in_values, bool in_argument)
        : m_values(in_values), m_argument(in_argument)
    {
    }

    void Append(std::string& io_sql, size_t in_cell, const std::string& in_alias, const char* in_cast,
                bool in_searched = false) const
    {
        MappedColumn c;
        c.m_cell = in_cell;
        c.m_subject = m_argument ? in_alias : RETURN_TYPE;
        c.m_typeColumn = c.m_subject;
        c.m_searched = in_searched;
        c.m_cast = in_cast;
        if (m_argument)
            c.m_overrides = ArgumentOverrides(in_cell);
        AppendMappedColumn(io_sql, PROCEDURE_COLUMNS_MAPPING, c, m_values, in_alias);
    }

    void AppendTypeName(std::string& io_sql) const
    {
        const std::string subject = m_argument ? "TYPE_NAME" : RETURN_TYPE;
        io_sql += "CAST (CASE " + subject + " WHEN 'binary varying' THEN 'varbyte' ELSE " + subject +
                  " END AS VARCHAR(128)) AS TYPE_NAME, ";
    }

    // DATA_TYPE to radix.
    void AppendFirstSix(std::string& io_sql, const Names& in_names) const
    {
        Append(io_sql, PC_DATA_TYPE, "DATA_TYPE", "SMALLINT");
        AppendTypeName(io_sql);
        Append(io_sql, PC_SIZE, in_names.size, m_argument ? "INTEGER" : nullptr);
        Append(io_sql, PC_LENGTH, in_names.length, nullptr);
        Append(io_sql, PC_DIGITS, in_names.digits, "SMALLINT");
        Append(io_sql, PC_RADIX, in_names.radix, nullptr);
    }

    // SQL_DATA_TYPE, SQL_DATETIME_SUB and CHAR_OCTET_LENGTH; the argument's
    // octet length is a searched CASE.
    void AppendLastThree(std::string& io_sql) const
    {
        Append(io_sql, PC_SQL_DATA_TYPE, "SQL_DATA_TYPE", "SMALLINT");
        Append(io_sql, PC_DATETIME_SUB, "SQL_DATETIME_SUB", "SMALLINT");
        Append(io_sql, PC_OCTET_LENGTH, "CHAR_OCTET_LENGTH", "INTEGER", m_argument);
    }

private:
    const MappingValues& m_values;
    bool m_argument;
};

bool IsNullRestriction(const std::vector<Support::Variant>& in_restrictions, size_t in_index)
{
    return in_index >= in_restrictions.size() || in_restrictions[in_index].GetWStringValue().IsNull();
}

}  // namespace

bool BuildProcedureColumnsQuery(PGO_CATALOG_BUILDER_PARAMS)
{
    (void)in_metadataTableID;
    (void)in_escapeChar;
    (void)in_identifierQuoteChar;
    (void)in_filterAsIdentifier;
    (void)in_connection;
    (void)in_useSchemaViews;

    const Names names(in_client->IsODBC3());
    const MappingValues values = CatalogSettingValues(in_client->GetSettings(), in_client->IsODBC3());
    const TypeColumnsWriter returnValue(values, false);
    const TypeColumnsWriter argument(values, true);

    // Placeholder numbers of the schema, procedure and column patterns, in
    // the order the catalog execution sends them (0: NULL, not sent).
    uint16_t number[4] = {0, 0, 0, 0};
    uint16_t next = 1;
    for (size_t i = 1; i <= 3; ++i)
        if (!IsNullRestriction(in_restrictions, i))
            number[i] = next++;
    auto placeholder = [&](size_t in_index) {
        return "$" + Support::NumberConverter::ConvertUInt16ToString(number[in_index]);
    };

    std::string q;
    q.reserve(32768);

    // Outer select list.
    q += "SELECT " + names.cat + ", " + names.schem + ", PROCEDURE_NAME, COLUMN_NAME, ";
    q += "COLUMN_TYPE, DATA_TYPE, TYPE_NAME, " + names.size + ", " + names.length + ", " + names.digits + ", " +
         names.radix + ", ";
    q += "NULLABLE, REMARKS, COLUMN_DEF, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH, " + names.position +
         ", IS_NULLABLE ";

    // Return-value branch.
    q += "FROM (SELECT current_database() AS " + names.cat + ", n.nspname AS " + names.schem +
         ", proname AS PROCEDURE_NAME, ";
    q += std::string(" ") + RETURN_COLUMN_NAME + " AS COLUMN_NAME, ";
    q += "CAST(CASE p.proretset WHEN 't' THEN 3 ELSE 5 END AS SMALLINT) AS COLUMN_TYPE, ";
    returnValue.AppendFirstSix(q, names);
    q += "CAST(2 AS SMALLINT) AS NULLABLE, CAST('' AS VARCHAR(256)) AS REMARKS, CAST(NULL AS SMALLINT) AS "
         "COLUMN_DEF, ";
    returnValue.AppendLastThree(q);
    q += "CAST(0 AS SMALLINT) AS " + names.position + ", CAST('' AS VARCHAR(256)) AS IS_NULLABLE, ";
    q += "p.prooid as PROOID, -1 AS PROARGINDEX FROM pg_catalog.pg_proc_info p LEFT JOIN pg_namespace n ON n.oid "
         "= p.pronamespace ";
    q += "WHERE pg_catalog.format_type(p.prorettype, NULL) != 'void' ";
    if (number[1])
        q += " AND n.nspname LIKE " + placeholder(1);
    if (number[2])
        q += " AND proname LIKE " + placeholder(2);
    if (number[3])
        q += std::string(" AND ") + RETURN_COLUMN_NAME + " LIKE " + placeholder(3);

    // Argument branch, outer part.
    q += " UNION ALL SELECT DISTINCT " + names.cat + ", " + names.schem + ", PROCEDURE_NAME, ";
    q += "CAST(CASE (char_length(COLUMN_NAME) > 0) WHEN 't' THEN COLUMN_NAME ELSE '' END AS VARCHAR(256)) AS "
         "COLUMN_NAME, ";
    q += "CAST(CASE COLUMN_TYPE WHEN 98 THEN 2 WHEN 111 THEN 4 ELSE 1 END AS SMALLINT) AS COLUMN_TYPE, ";
    argument.AppendFirstSix(q, names);
    q += "NULLABLE, REMARKS, COLUMN_DEF, ";
    argument.AppendLastThree(q);
    q += "PROARGINDEX AS " + names.position + ", IS_NULLABLE, PROOID, PROARGINDEX ";

    // Argument table: every procedure joined with every position.
    const std::string type = ARGUMENT_TYPE;
    const std::string probin = std::string("(") + PROBIN_BYTES + ")";
    q += "FROM (SELECT current_database() AS " + names.cat + ", n.nspname AS " + names.schem + ", ";
    // A
    q += std::string("proname AS PROCEDURE_NAME, ") + ARGUMENT_NAME + " AS COLUMN_NAME, ";
    q += "CASE WHEN proargmodes is NULL THEN proargtypes[pos] ELSE CAST(proargmodes[pos] AS INT) END AS "
         "COLUMN_TYPE, ";
    q += type + " AS DATA_TYPE, " + type + " AS TYPE_NAME, " + type + " AS " + names.size;
    // B
    q += ", " + probin + " AS PROBIN_BYTES, ";
    q += "CASE WHEN " + probin +
         " IS NOT NULL AND (proallargtypes[pos] IN (1042,1043) or proargtypes[pos] in (1042,1043)) THEN " +
         probin + "-4 END AS COLUMN_BYTES, ";
    q += type + " AS " + names.length + ", ";
    // C, twice
    q += type + " AS " + names.digits + ", ";
    q += type + " AS " + names.radix + ", ";
    // D
    q += "CAST(2 AS SMALLINT) AS NULLABLE, CAST('' AS VARCHAR(256)) AS REMARKS, CAST(NULL AS SMALLINT) AS "
         "COLUMN_DEF, ";
    q += type + " AS SQL_DATA_TYPE, " + type + " AS SQL_DATETIME_SUB, " + type + " AS CHAR_OCTET_LENGTH, ";
    q += "CASE WHEN (proallargtypes is NULL) THEN pos+1 WHEN pos = array_upper(proallargtypes, 1) THEN 0 ELSE pos "
         "END AS " +
         names.position + ", ";
    // E
    q += "CAST('' AS VARCHAR(256)) AS IS_NULLABLE, p.prooid AS PROOID, ";
    q += "CASE WHEN (proallargtypes is NULL) THEN pos+1 WHEN prokind = 'f' AND pos = array_upper(proallargtypes, "
         "1) THEN 0 ELSE pos END AS PROARGINDEX, ";
    q += std::string(NUMERIC_ARGUMENT_OF_PROCEDURE) + "(" + probin + "-4)/65536 END AS NUMERIC_PRECISION, ";
    q += std::string(NUMERIC_ARGUMENT_OF_PROCEDURE) + "(((" + probin + "::numeric-4)/65536 - (" + probin +
         "-4)/65536) * 65536)::INT END AS NUMERIC_SCALE ";
    q += "FROM (pg_catalog.pg_proc_info p LEFT JOIN pg_namespace n ON n.oid = p.pronamespace) ";
    // Each position once: every procedure is joined with every position, and
    // the repeats a position shared by many procedures would bring are the
    // same rows that the branch's DISTINCT removes, at many times the cost.
    q += "LEFT JOIN (SELECT DISTINCT generate_series(1, array_upper(proargnames, 1) + CASE WHEN proallargtypes IS "
         "NULL THEN 0 ELSE 1 END) - 1 AS pos FROM pg_catalog.pg_proc_info p ) AS s ON pos >= 0 ";

    // Argument filters. An argument without a name reports '' and is matched
    // as ''.
    const char* joiner = " WHERE";
    if (number[1]) {
        q += std::string(joiner) + " n.nspname LIKE " + placeholder(1);
        joiner = " AND";
    }
    if (number[2]) {
        q += std::string(joiner) + " proname LIKE " + placeholder(2);
        joiner = " AND";
    }
    if (number[3])
        q += std::string(joiner) + " COALESCE(" + ARGUMENT_NAME + ", '') LIKE " + placeholder(3);

    q += " ) AS INPUT_PARAM_TABLE WHERE " + names.position + " IS NOT NULL ";
    q += ") AS RESULT_SET WHERE (DATA_TYPE IS NOT NULL OR (TYPE_NAME IS NOT NULL AND TYPE_NAME != '-')) ";
    q += "ORDER BY " + names.cat + ", " + names.schem + ", PROCEDURE_NAME, PROOID, PROARGINDEX, COLUMN_TYPE DESC ";

    out_query = Support::talvik_wstring(q);
    return true;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// The SQLProcedureColumns query: one row per non-void return value and one
// per argument of the procedures in pg_proc_info, with the ODBC type columns
// computed by the server from the type names through CASE expressions.
//
// The server refuses a reference to an item of the same select list and a
// set-returning function inside CASE, so the argument name and the declared
// modifier (PROBIN_BYTES) are written inline where they are tested, and the
// position list counts to a bound computed by CASE instead.
#include <cstdint>
#include <string>

#include "CatalogQueryBuilders.h"
#include "NumberConverter.h"
#include "PGOClient.h"
#include "PGOSettings.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// What one mapped cell holds: nothing (no arm), NULL, a number, or a value
// taken from the settings when the text is written.
enum CellKind : uint8_t {
    C_NONE,
    C_NULL,
    C_NUMBER,
    C_CHAR_CODE,
    C_VARCHAR_CODE,
    C_LONGVARCHAR_CODE,
    C_TEXT_CODE,
    C_BOOL_CODE,
    C_BYTEA_CODE,
    C_BYTEA_SIZE,
    C_TEXT_SIZE,
    C_DATE_CODE,
    C_TIME_CODE,
    C_TIMESTAMP_CODE,
    C_MAX_VARCHAR,
    C_DOUBLE_MAX_BYTEA,
    C_TEXT_OCTETS,
    // The argument table's declared length, precision and scale.
    C_COLUMN_BYTES,
    C_NUMERIC_PRECISION,
    C_NUMERIC_PRECISION_PLUS_2,
    C_NUMERIC_SCALE,
};

struct Cell {
    CellKind kind;
    int32_t number;
};

// The mapped columns, in the order of a mapping row's cells.
enum MappedColumn { M_DATA_TYPE, M_SQL_DATA_TYPE, M_DATETIME_SUB, M_SIZE, M_LENGTH, M_DIGITS, M_RADIX,
                    M_OCTETS, M_COUNT };

struct MappingRow {
    const char* names[23];  // null-terminated list of server type names
    Cell cells[M_COUNT];
};

constexpr Cell N(int32_t in_number) { return Cell{C_NUMBER, in_number}; }
constexpr Cell S(CellKind in_kind) { return Cell{in_kind, 0}; }
constexpr Cell NA{C_NONE, 0};  // no arm
constexpr Cell NUL{C_NULL, 0};
constexpr Cell CHAR_CODE{C_CHAR_CODE, 0};
constexpr Cell VC{C_VARCHAR_CODE, 0};
constexpr Cell TEXT_CODE{C_TEXT_CODE, 0};
constexpr Cell BOOL_CODE{C_BOOL_CODE, 0};
constexpr Cell MAXV{C_MAX_VARCHAR, 0};

// Server type name to the values of the return value and the arguments.
// Columns: DATA_TYPE, SQL_DATA_TYPE, SQL_DATETIME_SUB, size, length, digits,
// radix, octet length.
const MappingRow kMapping[] = {
    {{"text"}, {TEXT_CODE, TEXT_CODE, NA, S(C_TEXT_SIZE), NUL, NA, NA, S(C_TEXT_OCTETS)}},
    {{"bit"}, {BOOL_CODE, BOOL_CODE, NA, N(1), NA, NA, NA, N(1)}},
    {{"boolean"}, {BOOL_CODE, BOOL_CODE, NA, N(5), N(5), NA, NA, N(1)}},
    {{"varchar"}, {VC, VC, NA, MAXV, NUL, NA, NA, MAXV}},
    {{"character varying", "nvarchar"}, {VC, VC, NA, NUL, NUL, NA, NA, MAXV}},
    {{"char"}, {CHAR_CODE, CHAR_CODE, NA, NA, NA, NA, NA, MAXV}},
    {{"character", "nchar", "bpchar"}, {CHAR_CODE, CHAR_CODE, NA, NUL, NUL, NA, NA, MAXV}},
    {{"date"}, {S(C_DATE_CODE), N(9), N(1), N(10), N(6), NA, NA, N(13)}},
    {{"timestamp"}, {S(C_TIMESTAMP_CODE), N(9), N(3), N(6), N(6), NA, NA, N(26)}},
    {{"timestamp with time zone"}, {S(C_TIMESTAMP_CODE), N(9), N(3), N(26), N(16), N(6), NA, N(35)}},
    {{"timestamp without time zone"}, {S(C_TIMESTAMP_CODE), N(9), N(3), N(26), N(16), N(6), NA, N(26)}},
    {{"time", "time without time zone"}, {S(C_TIME_CODE), N(9), N(2), N(15), N(6), N(6), NA, N(15)}},
    {{"timetz", "time with time zone"}, {S(C_TIME_CODE), N(9), N(2), N(21), N(6), N(6), NA, N(21)}},
    {{"smallint"}, {N(5), N(5), NA, N(5), N(2), N(0), N(10), N(5)}},
    {{"int2"}, {N(5), N(5), NA, N(5), N(2), N(0), NA, N(5)}},
    {{"integer"}, {N(4), N(4), NA, N(10), N(4), N(0), N(10), N(10)}},
    {{"xid"}, {N(4), N(4), NA, N(10), N(4), NA, NA, NA}},
    {{"int", "int4"}, {N(4), N(4), NA, N(10), N(4), N(0), NA, N(10)}},
    {{"bigint"}, {N(-5), N(-5), NA, N(19), N(20), N(0), N(10), N(19)}},
    {{"int8"}, {N(-5), N(-5), NA, N(19), N(20), N(0), NA, N(19)}},
    {{"decimal"}, {N(3), N(3), NA, N(38), N(40), NA, NA, N(7)}},
    {{"real"}, {N(7), N(7), NA, N(7), N(4), N(8), N(2), N(8)}},
    {{"float4"}, {N(7), N(7), NA, N(7), N(8), N(8), N(2), N(8)}},
    {{"double precision"}, {N(6), N(6), NA, N(53), N(8), N(17), N(2), N(17)}},
    {{"float8"}, {N(6), N(6), NA, N(53), N(8), N(17), NA, N(17)}},
    {{"float"}, {N(6), N(6), NA, N(53), N(8), NA, NA, N(17)}},
    {{"oidvector", "_aclitem", "anyarray", "int2vector", "_text", "box", "txid_snapshot", "json", "jsonb",
      "daterange", "int4range", "int8range", "numrange", "tsrange", "tstzrange", "circle", "inet", "lseg",
      "macaddr", "path", "point", "polygon"},
     {VC, VC, NA, N(255), N(255), NA, NA, NA}},
    {{"_float4"}, {VC, VC, NA, N(255), N(255), NA, NA, N(8)}},
    {{"_int2"}, {VC, VC, NA, N(255), N(255), NA, NA, N(5)}},
    {{"_int4"}, {VC, VC, NA, N(255), N(255), NA, NA, N(10)}},
    {{"tsvector"}, {VC, VC, NA, N(255), N(255), NA, NA, S(C_DOUBLE_MAX_BYTEA)}},
    {{"uuid"}, {N(-11), N(-11), NA, N(37), N(16), NA, NA, NA}},
    {{"xml"}, {TEXT_CODE, TEXT_CODE, NA, N(255), N(255), NA, NA, S(C_DOUBLE_MAX_BYTEA)}},
    {{"bytea"}, {S(C_BYTEA_CODE), S(C_BYTEA_CODE), NA, S(C_BYTEA_SIZE), S(C_BYTEA_SIZE), NA, NA, NA}},
    {{"cidr"}, {VC, VC, NA, N(50), N(50), NA, NA, NA}},
    {{"bit varying"}, {VC, VC, NA, N(1), N(1), NA, NA, NA}},
    {{"numeric"}, {N(2), N(2), NA, N(38), N(40), NA, N(10), NA}},
    {{"interval"}, {VC, N(10), NA, N(255), N(255), NA, NA, NA}},
    {{"money"}, {N(3), N(3), NA, N(10), N(21), N(2), N(10), NA}},
    {{"oid"}, {N(4), N(4), NA, N(10), N(4), NA, N(10), N(10)}},
    {{"geometry", "varbyte", "binary varying"}, {N(-4), N(-4), NA, N(-4), N(-4), NA, NA, N(-4)}},
    {{"geography"}, {N(-4), N(-4), NA, N(16384000), N(16384000), NA, NA, N(16384000)}},
    {{"super"},
     {S(C_LONGVARCHAR_CODE), S(C_LONGVARCHAR_CODE), NA, N(4194304), N(4194304), NA, NA, N(4194304)}},
    {{"\"char\""}, {NA, NA, NA, NUL, NUL, NA, NA, NA}},
    {{"timestamptz"}, {NA, NA, N(3), NA, NA, NA, NA, N(35)}},
    {{"bool"}, {NA, NA, NA, NA, NA, NA, NA, N(1)}},
    {{"double"}, {NA, NA, NA, NA, NA, NA, NA, N(17)}},
    {{"string"}, {NA, NA, NA, NA, NA, NA, NA, N(16383)}},
};

// The argument expressions take the declared sizes of character and numeric
// arguments instead: size, length and digits (C_NONE keeps the mapping's cell).
struct ArgumentOverride {
    const char* names[9];
    Cell size;
    Cell length;
    Cell digits;
};

const ArgumentOverride kArgumentOverrides[] = {
    {{"text", "varchar", "character varying", "\"char\"", "character", "nchar", "bpchar", "nvarchar"},
     S(C_COLUMN_BYTES), S(C_COLUMN_BYTES), NA},
    {{"decimal", "numeric"}, S(C_NUMERIC_PRECISION), S(C_NUMERIC_PRECISION_PLUS_2), S(C_NUMERIC_SCALE)},
};

const ArgumentOverride* FindOverride(const char* in_name)
{
    for (const ArgumentOverride& o : kArgumentOverrides)
        for (const char* const* n = o.names; *n; ++n)
            if (std::string(*n) == in_name)
                return &o;
    return nullptr;
}

// The values of the settings that cells name, fixed for one text.
struct SettingValues {
    explicit SettingValues(const PGOClient& in_client)
    {
        const PGOSettings& s = in_client.GetSettings();
        const bool unicode = s.m_useUnicode;
        charCode = unicode ? " -8 " : " 1 ";
        varcharCode = unicode ? " -9 " : " 12 ";
        longVarcharCode = unicode ? " -10 " : " -1 ";
        textCode = s.m_textAsLongVarchar ? longVarcharCode : varcharCode;
        boolCode = s.m_boolsAsChar ? " 12 " : " -7 ";
        byteaCode = s.m_byteaAsLongVarBinary ? " -4 " : " -3 ";
        byteaSize = s.m_byteaAsLongVarBinary ? "0" : Number(s.m_maxBytea);
        textSize = Number(s.m_textAsLongVarchar ? s.m_maxLongVarchar : s.m_maxVarchar);
        const bool odbc3 = in_client.IsODBC3();
        dateCode = odbc3 ? "91" : "9";
        timeCode = odbc3 ? "92" : "10";
        timestampCode = odbc3 ? "93" : "11";
        maxVarchar = Number(s.m_maxVarchar);
        // Products in 64 bits: a large setting must not overflow.
        doubleMaxBytea = Number(2 * static_cast<int64_t>(s.m_maxBytea));
        textOctets = Number(s.m_textAsLongVarchar ? 2 * static_cast<int64_t>(s.m_maxLongVarchar)
                            : unicode              ? 2 * static_cast<int64_t>(s.m_maxVarchar)
                                                   : static_cast<int64_t>(s.m_maxVarchar));
    }

    static std::string Number(int64_t in_value) { return Support::NumberConverter::ConvertInt64ToString(in_value); }

    std::string Text(const Cell& in_cell) const
    {
        switch (in_cell.kind) {
        case C_NONE:
        case C_NULL: return "NULL";
        case C_NUMBER: return Number(in_cell.number);
        case C_CHAR_CODE: return charCode;
        case C_VARCHAR_CODE: return varcharCode;
        case C_LONGVARCHAR_CODE: return longVarcharCode;
        case C_TEXT_CODE: return textCode;
        case C_BOOL_CODE: return boolCode;
        case C_BYTEA_CODE: return byteaCode;
        case C_BYTEA_SIZE: return byteaSize;
        case C_TEXT_SIZE: return textSize;
        case C_DATE_CODE: return dateCode;
        case C_TIME_CODE: return timeCode;
        case C_TIMESTAMP_CODE: return timestampCode;
        case C_MAX_VARCHAR: return maxVarchar;
        case C_DOUBLE_MAX_BYTEA: return doubleMaxBytea;
        case C_TEXT_OCTETS: return textOctets;
        case C_COLUMN_BYTES: return "COLUMN_BYTES";
        case C_NUMERIC_PRECISION: return "NUMERIC_PRECISION";
        case C_NUMERIC_PRECISION_PLUS_2: return "(NUMERIC_PRECISION + 2)";
        case C_NUMERIC_SCALE: return "NUMERIC_SCALE";
        }
        return "NULL";
    }

    std::string charCode, varcharCode, longVarcharCode, textCode, boolCode, byteaCode, byteaSize, textSize,
        dateCode, timeCode, timestampCode, maxVarchar, doubleMaxBytea, textOctets;
};

// The cell of one type name in one column, for the return value or an
// argument.
Cell CellOf(const MappingRow& in_row, const char* in_name, MappedColumn in_column, bool in_argument)
{
    if (in_argument && (in_column == M_SIZE || in_column == M_LENGTH || in_column == M_DIGITS)) {
        if (const ArgumentOverride* o = FindOverride(in_name)) {
            const Cell& c = in_column == M_SIZE ? o->size : in_column == M_LENGTH ? o->length : o->digits;
            if (c.kind != C_NONE)
                return c;
        }
    }
    return in_row.cells[in_column];
}

// The arms of a simple CASE over the type name: one per name with a cell.
void AppendArms(std::string& io_text, MappedColumn in_column, bool in_argument, const SettingValues& in_values)
{
    for (const MappingRow& row : kMapping)
        for (const char* const* n = row.names; *n; ++n) {
            const Cell c = CellOf(row, *n, in_column, in_argument);
            if (c.kind == C_NONE)
                continue;
            io_text += " WHEN '";
            io_text += *n;
            io_text += "' THEN ";
            io_text += in_values.Text(c);
        }
}

// The arms of the argument octet length, a searched CASE: the names of one
// mapping row that share the value are listed together.
void AppendOctetArms(std::string& io_text, const SettingValues& in_values)
{
    for (const MappingRow& row : kMapping) {
        const Cell& c = row.cells[M_OCTETS];
        if (c.kind == C_NONE)
            continue;
        if (!row.names[1]) {
            io_text += " WHEN CHAR_OCTET_LENGTH = '";
            io_text += row.names[0];
            io_text += "'";
        } else {
            io_text += " WHEN CHAR_OCTET_LENGTH in (";
            for (const char* const* n = row.names; *n; ++n) {
                if (n != row.names)
                    io_text += ", ";
                io_text += "'";
                io_text += *n;
                io_text += "'";
            }
            io_text += ")";
        }
        io_text += " THEN ";
        io_text += in_values.Text(c);
    }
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

// DATA_TYPE to radix, return value or argument.
void AppendFirstSix(std::string& q, bool in_argument, const Names& in_names, const SettingValues& in_values)
{
    const std::string subject = in_argument ? std::string() : std::string(" ") + RETURN_TYPE;
    // DATA_TYPE
    q += in_argument ? "CAST(CASE DATA_TYPE" : "CAST(CASE" + subject;
    AppendArms(q, M_DATA_TYPE, in_argument, in_values);
    q += in_argument ? " ELSE NULL END AS SMALLINT) AS DATA_TYPE, " : " END AS SMALLINT) AS DATA_TYPE, ";
    // TYPE_NAME
    if (in_argument) {
        q += "CAST (CASE TYPE_NAME WHEN 'binary varying' THEN 'varbyte' ELSE TYPE_NAME END AS VARCHAR(128)) AS "
             "TYPE_NAME, ";
    } else {
        q += "CAST (CASE ";
        q += RETURN_TYPE;
        q += " WHEN 'binary varying' THEN 'varbyte' ELSE ";
        q += RETURN_TYPE;
        q += " END AS VARCHAR(128)) AS TYPE_NAME, ";
    }
    // size
    q += in_argument ? "CAST(CASE " + in_names.size : "CASE" + subject;
    AppendArms(q, M_SIZE, in_argument, in_values);
    q += in_argument ? " END AS INTEGER) AS " : " END AS ";
    q += in_names.size + ", ";
    // length
    q += in_argument ? "CASE " + in_names.length : "CASE" + subject;
    AppendArms(q, M_LENGTH, in_argument, in_values);
    q += " END AS " + in_names.length + ", ";
    // digits
    q += in_argument ? "CAST (CASE " + in_names.digits : "CAST (CASE" + subject;
    AppendArms(q, M_DIGITS, in_argument, in_values);
    q += " ELSE NULL END AS SMALLINT) AS " + in_names.digits + ", ";
    // radix
    q += in_argument ? "CASE " + in_names.radix : "CASE" + subject;
    AppendArms(q, M_RADIX, in_argument, in_values);
    q += " END AS " + in_names.radix + ", ";
}

// SQL_DATA_TYPE, SQL_DATETIME_SUB and CHAR_OCTET_LENGTH.
void AppendLastThree(std::string& q, bool in_argument, const SettingValues& in_values)
{
    q += in_argument ? "CAST(CASE SQL_DATA_TYPE" : std::string("CAST(CASE  ") + RETURN_TYPE;
    AppendArms(q, M_SQL_DATA_TYPE, in_argument, in_values);
    q += " END AS SMALLINT) AS SQL_DATA_TYPE, ";
    q += in_argument ? "CAST(CASE SQL_DATETIME_SUB " : std::string("CAST(CASE  ") + RETURN_TYPE + " ";
    AppendArms(q, M_DATETIME_SUB, in_argument, in_values);
    q += " ELSE NULL  END AS SMALLINT) AS SQL_DATETIME_SUB, ";
    if (in_argument) {
        q += "CAST( CASE";
        AppendOctetArms(q, in_values);
    } else {
        q += std::string("CAST(CASE ") + RETURN_TYPE + " ";
        AppendArms(q, M_OCTETS, false, in_values);
    }
    q += " ELSE NULL END AS INTEGER) AS CHAR_OCTET_LENGTH, ";
}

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
    const SettingValues values(*in_client);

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
    AppendFirstSix(q, false, names, values);
    q += "CAST(2 AS SMALLINT) AS NULLABLE, CAST('' AS VARCHAR(256)) AS REMARKS, CAST(NULL AS SMALLINT) AS "
         "COLUMN_DEF, ";
    AppendLastThree(q, false, values);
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
    AppendFirstSix(q, true, names, values);
    q += "NULLABLE, REMARKS, COLUMN_DEF, ";
    AppendLastThree(q, true, values);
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

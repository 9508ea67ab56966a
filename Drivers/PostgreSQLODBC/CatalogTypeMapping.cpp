/*
 * Maps server type names to the SQL expressions that fill the type-dependent columns of ODBC
 * column metadata. The row arrays pair one or more type names with cells of SQL text, one array
 * for each kind of catalog source or derived column, and MakeMappingTable wraps each array into
 * the table that query code uses. Cells are not finished SQL: names in braces stand for text
 * filled in later. CatalogSettingValues supplies the ones that depend on the driver settings and
 * the ODBC version, so the tables stay constant while each connection can get different codes and
 * sizes.
 */
#include "CatalogTypeMapping.h"

#include <cstdint>

#include "PGOSettings.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// Rows in the order the cells of ColumnsMappingCell: DATA_TYPE, TYPE_NAME,
// COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, SQL_DATETIME_SUB,
// CHAR_OCTET_LENGTH. NA: no arm (the fallback applies).
#define EXACT(types, ...) {MappingRowKind::EXACT, types, {__VA_ARGS__}}
// For type texts that carry a length or precision behind the name. The number in {Digits 7} equals
// the length of the name in front: varbyte, decimal and numeric have 7 characters, and binary
// varying has 14, hence {Digits 14}. Where two prefixes fit one text, as "character varying" and
// "char" both fit "character varying(20)", the longer one is listed first; keep that order when
// adding rows.
#define PREFIX(text, ...) {MappingRowKind::PREFIX, text, {__VA_ARGS__}}
// Carries no type name, as it stands for whatever the rows before it did not match. It is the last
// row of each table here, and a new row belongs above it.
#define ANY_OTHER(...) {MappingRowKind::ANY_OTHER, nullptr, {__VA_ARGS__}}
// Not the same as the text "NULL". NA is a null pointer, so the row contributes nothing for that
// cell, while "NULL" is SQL that makes the result column NULL for the type.
#define NA nullptr

// Falls back to the configured maximum when the column has no declared length. Being one function
// call, it can be followed by " * {CharFactor}" and the factor applies to the whole result: length
// 20 with factor 2 gives 40. The comma is inside a string literal, so the row macros still see a
// single argument.
#define VARCHAR_OR_MAX "COALESCE({cml}, {MaxVarchar})"
// A numeric without declared precision counts as 28 digits. The buffer length adds 2 to this, so
// numeric(10,2) gives 10 and 12, and a numeric without precision gives 28 and 30.
#define NUMERIC_SIZE "COALESCE(numeric_precision, 28)"

// money: the server's money is a 64-bit count of cents, at most 17 digits
// before the point and 2 after (92233720368547758.07), and its cells are
// delivered as that plain decimal amount; the result columns describe it as
// DECIMAL(19,2), and SQLColumns says the same, so that an application binding
// by the catalog expects the digits and the scale the cells carry (a size of
// 20 and a scale of 4 describe digits no money value has).
const MappingRow SCHEMA_VIEWS_ROWS[] = {
    EXACT("text", "{TextCode}", NA, "{TextSize}", "{TextSize}", "0", "NULL", "{TextOctets}"),
    EXACT("bool", "{BoolCode}", NA, "{BoolSize}", "{BoolSize}", "0", "NULL", "1"),
    EXACT("varchar", "{VarcharCheck}", NA, VARCHAR_OR_MAX, VARCHAR_OR_MAX " * {CharFactor}", "0", "NULL",
          VARCHAR_OR_MAX " * {CharFactor}"),
    EXACT("char|bpchar", "{CharCheck}", NA, "{cml}", "{CharOctets}", "0", "NULL", "{CharOctets}"),
    EXACT("xml", "{LongVarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "{DoubleMaxBytea}"),
    EXACT("date", "{DateCode}", NA, "10", "6", "0", "1", "13"),
    EXACT("time", "{TimeCode}", NA, "15", "6", "6", "2", "15"),
    EXACT("timetz", "{TimeCode}", NA, "21", "6", "6", "2", "21"),
    EXACT("timestamptz", "{TimestampCode}", NA, "35", "16", "6", "3", "35"),
    EXACT("timestamp", "{TimestampCode}", NA, "26", "16", "6", "3", "26"),
    EXACT("int2", "5", NA, "5", "2", "0", "NULL", "5"),
    EXACT("xid", "4", NA, "10", "4", "0", "NULL", "0"),
    EXACT("int4|oid", "4", NA, "10", "4", "0", "NULL", "10"),
    EXACT("int8", "-5", NA, "19", "8", "0", "NULL", "19"),
    EXACT("decimal", "2", NA, "38", "8", "{Scale}", "NULL", "{Digits 7}"),
    EXACT("float4", "7", NA, "9", "4", "8", "NULL", "8"),
    EXACT("float8", "6", NA, "17", "8", "17", "NULL", "17"),
    EXACT("uuid", "-11", NA, "36", "16", "0", "NULL", "0"),
    EXACT("numeric", "2", NA, NUMERIC_SIZE, NUMERIC_SIZE " + 2", "COALESCE(numeric_scale, 6)", "NULL", "0"),
    EXACT("money", "3", NA, "19", "21", "2", "NULL", "0"),
    EXACT("bytea", "{ByteaCode}", NA, "{ByteaSize}", "{ByteaSize}", "0", "NULL", "{ByteaSize}"),
    EXACT("geometry", "-4", NA, "-4", "-4", "NULL", "NULL", "-4"),
    EXACT("geography", "-4", NA, "16384000", "16384000", "NULL", "NULL", "16384000"),
    EXACT("super", "{LongVarcharCode}", NA, "4194304", "4194304", "NULL", "NULL", "4194304"),
    EXACT("bit", "{VarcharCode}", NA, "{cml}", "{cml}", "0", "NULL", "1"),
    EXACT("varbit", "{VarcharCode}", NA, VARCHAR_OR_MAX, VARCHAR_OR_MAX, "0", "NULL", "0"),
    EXACT("interval", "{VarcharCode}", NA, "32", "32", "0", "NULL", "0"),
    EXACT("name", "{VarcharCode}", NA, "63", "63", "0", "NULL", "0"),
    EXACT("cidr|inet", "{VarcharCode}", NA, "50", "50", "0", "NULL", "0"),
    EXACT("macaddr", "{VarcharCode}", NA, "17", "17", "0", "NULL", "0"),
    EXACT("varbyte", "-4", NA, "-4", "-4", "NULL", "NULL", "-4"),
    EXACT("_int2", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "5"),
    EXACT("_int4", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "10"),
    EXACT("_float4", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "8"),
    EXACT("string", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "16383"),
    EXACT("tsvector", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "{DoubleMaxBytea}"),
    PREFIX("varbyte", "-4", NA, "{Digits 7}", "{Digits 7}", "NULL", "NULL", "{Digits 7}"),
    PREFIX("binary varying", "-4", NA, "{Digits 14}", "{Digits 14}", "NULL", "NULL", "{Digits 14}"),
    PREFIX("decimal", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "{Scale}", "NULL", "{Digits 7}"),
    PREFIX("varchar", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "{Digits 7}"),
    PREFIX("char", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "{Digits 4}"),
    ANY_OTHER("{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "0", "NULL", "0"),
};

// Close to the schema-views rows but not interchangeable with them. DECIMAL_DIGITS is NULL where
// the notion does not apply, as for text or date, where the other table says 0, and the date and
// time types report 0 for CHAR_OCTET_LENGTH. There are no prefix rows, so a type text with a
// length attached ends in the catch-all. Cell 1 is NA in each row, which leaves TYPE_NAME to a
// separate table.
const MappingRow INFORMATION_SCHEMA_ROWS[] = {
    EXACT("text", "{TextCode}", NA, "{TextSize}", "{TextSize}", "NULL", "NULL", "{TextOctets}"),
    EXACT("bool", "{BoolCode}", NA, "{BoolSize}", "{BoolSize}", "NULL", "NULL", "0"),
    EXACT("varchar", "{VarcharCheck}", NA, VARCHAR_OR_MAX, VARCHAR_OR_MAX " * {CharFactor}", "NULL", "NULL",
          VARCHAR_OR_MAX " * {CharFactor}"),
    EXACT("char|bpchar", "{CharCheck}", NA, "{cml}", "{CharOctets}", "NULL", "NULL", "{CharOctets}"),
    EXACT("xml", "{LongVarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "NULL", "NULL", "{DoubleMaxBytea}"),
    EXACT("date", "{DateCode}", NA, "10", "6", "NULL", "1", "0"),
    EXACT("time", "{TimeCode}", NA, "15", "6", "6", "2", "0"),
    EXACT("timetz", "{TimeCode}", NA, "21", "6", "6", "2", "0"),
    EXACT("timestamptz", "{TimestampCode}", NA, "35", "16", "6", "3", "0"),
    EXACT("timestamp", "{TimestampCode}", NA, "26", "16", "6", "3", "0"),
    EXACT("int2", "5", NA, "5", "2", "0", "NULL", "0"),
    EXACT("xid|int4|oid", "4", NA, "10", "4", "0", "NULL", "0"),
    EXACT("int8", "-5", NA, "19", "8", "0", "NULL", "0"),
    EXACT("decimal", "2", NA, "38", "8", "NULL", "NULL", "0"),
    EXACT("float4", "7", NA, "9", "4", "NULL", "NULL", "0"),
    EXACT("float8", "6", NA, "17", "8", "NULL", "NULL", "0"),
    EXACT("uuid", "-11", NA, "36", "16", "NULL", "NULL", "0"),
    EXACT("numeric", "2", NA, NUMERIC_SIZE, NUMERIC_SIZE " + 2", "COALESCE(numeric_scale, 6)", "NULL", "0"),
    EXACT("money", "3", NA, "19", "21", "2", "NULL", "0"),  // DECIMAL(19,2), as above
    EXACT("bytea", "{ByteaCode}", NA, "{ByteaSize}", "{ByteaSize}", "NULL", "NULL", "{ByteaSize}"),
    EXACT("geometry|varbyte", "-4", NA, "-4", "-4", "NULL", "NULL", "-4"),
    EXACT("geography", "-4", NA, "16384000", "16384000", "NULL", "NULL", "16384000"),
    EXACT("super", "{LongVarcharCode}", NA, "4194304", "4194304", "NULL", "NULL", "4194304"),
    EXACT("bit", "{VarcharCode}", NA, "{cml}", "{cml}", "NULL", "NULL", "0"),
    EXACT("varbit", "{VarcharCode}", NA, VARCHAR_OR_MAX, VARCHAR_OR_MAX, "NULL", "NULL", "0"),
    EXACT("interval", "{VarcharCode}", NA, "32", "32", "NULL", "NULL", "0"),
    EXACT("name", "{VarcharCode}", NA, "63", "63", "NULL", "NULL", "0"),
    EXACT("cidr|inet", "{VarcharCode}", NA, "50", "50", "NULL", "NULL", "0"),
    EXACT("macaddr", "{VarcharCode}", NA, "17", "17", "NULL", "NULL", "0"),
    EXACT("tsvector", "{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "NULL", "NULL", "{DoubleMaxBytea}"),
    ANY_OTHER("{VarcharCode}", NA, "{MaxVarchar}", "{MaxVarchar}", "NULL", "NULL", "0"),
};

// Unlike the two tables above, these rows fill TYPE_NAME as well: a quoted literal replaces the
// long spelling, so "character varying" is reported as varchar, and {T} stands where the type's
// own text is kept. Sizes follow other conventions too: int2 has 5 for both size and buffer
// length, where the schema-views rows give 5 and 2, and oid is -5 instead of 4. Do not copy rows
// between tables without checking each cell.
const MappingRow CROSS_DATABASE_ROWS[] = {
    EXACT("nvarchar", "{VarcharCode}", "{T}", "{cml}", "{CharOctets}", "0", "NULL", "{CharOctets}"),
    EXACT("varchar|character varying", "{VarcharCode}", "'varchar'", "{cml}", "{CharOctets}", "0", "NULL",
          "{CharOctets}"),
    EXACT("char", "{CharCode}", "'char'", "{cml}", "{CharOctets}", "0", "NULL", "{CharOctets}"),
    EXACT("character|nchar|bpchar", "{CharCode}", "{T}", "{cml}", "{CharOctets}", "0", "NULL", "{CharOctets}"),
    EXACT("\"char\"", "{CharCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("text", "{TextCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("bit", "{BoolCode}", "{T}", "1", "1", "0", "NULL", "NULL"),
    EXACT("bool", "{BoolCode}", "{T}", "{cml}", "{BoolSize}", "0", "NULL", "NULL"),
    EXACT("boolean", "{BoolCode}", "'bool'", "{cml}", "{BoolSize}", "0", "NULL", "NULL"),
    EXACT("date", "{DateCode}", "{T}", "13", "13", "0", "1", "NULL"),
    EXACT("time", "{TimeCode}", "{T}", "15", "15", "6", "2", "NULL"),
    EXACT("time without time zone", "{TimeCode}", "'time'", "15", "15", "6", "2", "NULL"),
    EXACT("timetz", "{TimeCode}", "{T}", "21", "21", "6", "2", "NULL"),
    EXACT("time with time zone", "{TimeCode}", "'timetz'", "21", "21", "6", "2", "NULL"),
    EXACT("timestamp", "{TimestampCode}", "{T}", "29", "29", "6", "3", "NULL"),
    EXACT("timestamp without time zone", "{TimestampCode}", "'timestamp'", "29", "29", "6", "3", "NULL"),
    EXACT("timestamptz", "{TimestampCode}", "{T}", "35", "35", "0", "3", "NULL"),
    EXACT("timestamp with time zone", "{TimestampCode}", "'timestamptz'", "35", "35", "0", "3", "NULL"),
    EXACT("smallint", "5", "'int2'", "5", "5", "0", "NULL", "NULL"),
    EXACT("int2", "5", "{T}", "5", "5", "0", "NULL", "NULL"),
    EXACT("integer", "4", "'int4'", "10", "10", "0", "NULL", "NULL"),
    EXACT("int|int4", "4", "{T}", "10", "10", "0", "NULL", "NULL"),
    EXACT("bigint", "-5", "'int8'", "19", "19", "0", "NULL", "NULL"),
    EXACT("int8", "-5", "{T}", "19", "19", "0", "NULL", "NULL"),
    EXACT("oid", "-5", "{T}", "10", "10", "0", "NULL", "NULL"),
    EXACT("real", "7", "'float4'", "8", "8", "8", "NULL", "NULL"),
    EXACT("float4", "7", "{T}", "8", "8", "8", "NULL", "NULL"),
    EXACT("float8", "8", "{T}", "17", "17", "17", "NULL", "NULL"),
    EXACT("double precision", "6", "'float8'", "17", "17", "17", "NULL", "NULL"),
    EXACT("double", "6", "'double precision'", "17", "17", "17", "NULL", "NULL"),
    EXACT("float", "6", "{T}", "17", "17", "0", "NULL", "NULL"),
    EXACT("decimal", "3", "'numeric'", "numeric_precision", "numeric_precision", "0", "NULL", "NULL"),
    EXACT("numeric", "2", "'numeric'", "numeric_precision", "numeric_precision", "numeric_scale", "NULL", "NULL"),
    EXACT("bytea", "{ByteaCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("name", "{VarcharCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("ARRAY", "2003", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("geometry", "-4", "{T}", "-4", "-4", "NULL", "NULL", "-4"),
    EXACT("geography", "-4", "{T}", "16384000", "16384000", "NULL", "NULL", "16384000"),
    EXACT("super", "{LongVarcharCode}", "{T}", "4194304", "4194304", "NULL", "NULL", "4194304"),
    EXACT("varbyte|binary varying", "-4", "'varbyte'", "-4", "-4", "NULL", "NULL", "-4"),
    EXACT("string", "{VarcharCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "{CharOctets}"),
    PREFIX("varbyte", "-4", "'varbyte'", "{Digits 7}", "{Digits 7}", "NULL", "NULL", "{Digits 7}"),
    PREFIX("binary varying", "-4", "'varbyte'", "{Digits 14}", "{Digits 14}", "NULL", "NULL", "{Digits 14}"),
    ANY_OTHER("{VarcharCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
};

// DECIMAL_DIGITS of numeric and decimal texts is their scale, the digits
// after the comma: the first digits from character 10 would read 0 from
// "numeric(10,2)" and 8 from "numeric(38)".
const MappingRow EXTERNAL_COLUMNS_ROWS[] = {
    EXACT("\"char\"", "{CharCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("text", "{TextCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("bool|bit", "{BoolCode}", "{T}", "1", "NULL", "0", "NULL", "NULL"),
    EXACT("boolean", "{BoolCode}", "'bool'", "1", "NULL", "0", "NULL", "NULL"),
    EXACT("date", "{DateCode}", "{T}", "13", "NULL", "0", "1", "NULL"),
    EXACT("time", "{TimeCode}", "{T}", "15", "NULL", "6", "2", "NULL"),
    EXACT("time without time zone", "{TimeCode}", "'time'", "15", "NULL", "6", "2", "NULL"),
    EXACT("timetz", "{TimeCode}", "{T}", "21", "NULL", "6", "2", "NULL"),
    EXACT("time with time zone", "{TimeCode}", "'timetz'", "21", "NULL", "6", "2", "NULL"),
    EXACT("timestamp", "{TimestampCode}", "{T}", "29", "NULL", "6", "3", "NULL"),
    EXACT("timestamp without time zone", "{TimestampCode}", "'timestamp'", "29", "NULL", "6", "3", "NULL"),
    EXACT("timestamptz", "{TimestampCode}", "{T}", "35", "NULL", "0", "3", "NULL"),
    EXACT("timestamp with time zone", "{TimestampCode}", "'timestamptz'", "35", "NULL", "0", "3", "NULL"),
    EXACT("smallint|int2|_int2", "5", "{T}", "5", "NULL", "0", "NULL", "NULL"),
    EXACT("integer|int|int4|_int4", "4", "{T}", "10", "NULL", "0", "NULL", "NULL"),
    EXACT("bigint|int8", "-5", "{T}", "19", "NULL", "0", "NULL", "NULL"),
    EXACT("oid", "-5", "{T}", "10", "NULL", "0", "NULL", "NULL"),
    EXACT("real|float4", "7", "{T}", "8", "NULL", "8", "NULL", "NULL"),
    EXACT("_float4", "7", "{T}", "8", "NULL", "0", "NULL", "NULL"),
    EXACT("float|_float8", "6", "{T}", "17", "NULL", "0", "NULL", "NULL"),
    EXACT("float8|double precision", "6", "{T}", "17", "NULL", "17", "NULL", "NULL"),
    EXACT("double", "6", "'double precision'", "17", "NULL", "17", "NULL", "NULL"),
    EXACT("bytea", "{ByteaCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("name", "{VarcharCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("ARRAY", "2003", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
    EXACT("geometry", "-4", "{T}", "-4", "-4", "NULL", "NULL", "-4"),
    EXACT("geography", "-4", "{T}", "16384000", "16384000", "NULL", "NULL", "16384000"),
    EXACT("super", "{LongVarcharCode}", "{T}", "4194304", "4194304", "NULL", "NULL", "4194304"),
    EXACT("varbyte|binary varying", "-4", "'varbyte'", "-4", "-4", "NULL", "NULL", "-4"),
    EXACT("string", "{VarcharCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "16383"),
    PREFIX("nvarchar", "{VarcharCode}", "{T}", "{ParenDigits 8}", "NULL", "0", "NULL", "{ParenDigits 8}"),
    PREFIX("varchar", "{VarcharCode}", "'varchar'", "{ParenDigits 7}", "NULL", "0", "NULL", "{ParenDigits 7}"),
    PREFIX("character varying", "{VarcharCode}", "'varchar'", "{ParenDigits 17}", "NULL", "0", "NULL",
           "{ParenDigits 17}"),
    PREFIX("char", "{CharCode}", "'char'", "{ParenDigits 4}", "NULL", "0", "NULL", "{ParenDigits 4}"),
    PREFIX("character", "{CharCode}", "'char'", "{ParenDigits 4}", "NULL", "0", "NULL", "{ParenDigits 4}"),
    PREFIX("nchar", "{CharCode}", "{T}", "{ParenDigits 5}", "NULL", "0", "NULL", "{ParenDigits 5}"),
    PREFIX("bpchar", "{CharCode}", "{T}", "{ParenDigits 6}", "NULL", "0", "NULL", "{ParenDigits 6}"),
    PREFIX("decimal", "3", "'numeric'", "{Digits 7}", "NULL", "{Scale}", "NULL", "NULL"),
    PREFIX("numeric", "2", "'numeric'", "{Digits 7}", "NULL", "{Scale}", "NULL", "NULL"),
    PREFIX("varbyte", "-4", "'varbyte'", "{Digits 7}", "{Digits 7}", "NULL", "NULL", "{Digits 7}"),
    PREFIX("binary varying", "-4", "'varbyte'", "{Digits 14}", "{Digits 14}", "NULL", "NULL", "{Digits 14}"),
    ANY_OTHER("{VarcharCode}", "{T}", "{MaxVarchar}", "NULL", "0", "NULL", "NULL"),
};

// The largest signed 32-bit integer, 2^31 - 1. It is the size given for late-binding columns whose
// type has no usable length, such as text or bytea.
#define MAX_SIZE "2147483647"

// Cells 1, 4 and 6 (TYPE_NAME, DECIMAL_DIGITS and CHAR_OCTET_LENGTH) are NA in each row. The last
// two have their expressions in the type-text rows below and the name in the late-binding name
// rows, so a new type may need an entry in all three arrays. The catch-all gives 1111 as
// DATA_TYPE, where the tables above fall back to {VarcharCode}.
const MappingRow LATE_BINDING_ROWS[] = {
    EXACT("text|name", "{TextCode}", NA, MAX_SIZE, "NULL", NA, "NULL", NA),
    EXACT("bit|bool|boolean", "{BoolCode}", NA, "{BoolSize}", "NULL", NA, "NULL", NA),
    EXACT("varchar|character varying", "{LengthCheck 7 VarcharCode}", NA, "{Digits 7}", "NULL", NA, "NULL", NA),
    EXACT("char|character", "{LengthCheck 4 CharCode}", NA, "{Digits 4}", "NULL", NA, "NULL", NA),
    EXACT("nchar|bpchar|nvarchar", "{LengthCheck 7 CharCode}", NA, "{Digits 7}", "NULL", NA, "NULL", NA),
    EXACT("\"char\"", "{LengthCheck 4 CharCode}", NA, MAX_SIZE, "NULL", NA, "NULL", NA),
    EXACT("date", "{DateCode}", NA, "13", "NULL", NA, "1", NA),
    EXACT("time|time without time zone", "{TimeCode}", NA, "15", "NULL", NA, "2", NA),
    EXACT("timetz|time with time zone", "{TimeCode}", NA, "21", "NULL", NA, "2", NA),
    EXACT("timestamp|timestamp without time zone", "{TimestampCode}", NA, "29", "NULL", NA, "3", NA),
    EXACT("timestamp with time zone|timestamptz", "{TimestampCode}", NA, "35", "NULL", NA, "3", NA),
    EXACT("smallint|int2", "5", NA, "5", "NULL", NA, "NULL", NA),
    EXACT("integer|int|int4", "4", NA, "10", "NULL", NA, "NULL", NA),
    EXACT("bigint|int8", "-5", NA, "19", "NULL", NA, "NULL", NA),
    EXACT("decimal", "3", NA, "{PrecOrNull}", "NULL", NA, "NULL", NA),
    EXACT("real|float4", "7", NA, "8", "NULL", NA, "NULL", NA),
    EXACT("double precision|float8", "6", NA, "17", "NULL", NA, "NULL", NA),
    EXACT("float", "6", NA, "17", "NULL", NA, "NULL", NA),
    EXACT("numeric", "2", NA, "{PrecOrNull}", "NULL", NA, "NULL", NA),
    EXACT("bytea", "{ByteaCode}", NA, MAX_SIZE, "NULL", NA, "NULL", NA),
    EXACT("oid", "-5", NA, "10", "NULL", NA, "NULL", NA),
    EXACT("ARRAY", "2003", NA, MAX_SIZE, "NULL", NA, "NULL", NA),
    EXACT("geometry", "-4", NA, "-4", "-4", NA, "NULL", NA),
    EXACT("geography", "-4", NA, "16384000", "16384000", NA, "NULL", NA),
    EXACT("super", "{LongVarcharCode}", NA, "4194304", "4194304", NA, "NULL", NA),
    EXACT("varbyte", "-4", NA, "{Digits 7}", "{Digits 7}", NA, "NULL", NA),
    EXACT("binary varying", "-4", NA, "{Digits 14}", "{Digits 14}", NA, "NULL", NA),
    EXACT("string", "1111", NA, MAX_SIZE, "NULL", NA, "NULL", NA),
    ANY_OTHER("1111", NA, MAX_SIZE, "NULL", NA, "NULL", NA),
};

// Over the whole type text; no test overlaps another, so exact tests ahead
// of prefix tests give what the tests in any order give.
const MappingRow LATE_BINDING_TYPE_TEXT_TEST_ROWS[] = {
    EXACT("real|float4", NA, NA, NA, NA, "8", NA, NA),
    EXACT("double precision|float8", NA, NA, NA, NA, "17", NA, NA),
    EXACT("time|time without time zone|timetz|time with time zone|timestamp|timestamp without time zone", NA,
          NA, NA, NA, "6", NA, NA),
    EXACT("geometry", NA, NA, NA, NA, "NULL", NA, "-4"),
    EXACT("geography", NA, NA, NA, NA, "NULL", NA, "16384000"),
    EXACT("string", NA, NA, NA, NA, NA, NA, "16383"),
    EXACT("super", NA, NA, NA, NA, NA, NA, "4194304"),
    PREFIX("numeric", NA, NA, NA, NA, "{Scale}", NA, NA),
    PREFIX("decimal", NA, NA, NA, NA, "{Scale}", NA, NA),
    PREFIX("varchar", NA, NA, NA, NA, NA, NA, "{Digits 7}"),
    PREFIX("char", NA, NA, NA, NA, NA, NA, "{Digits 4}"),
    PREFIX("varbyte", NA, NA, NA, NA, NA, NA, "{Digits 7}"),
    PREFIX("binary varying", NA, NA, NA, NA, NA, NA, "{Digits 14}"),
    ANY_OTHER(NA, NA, NA, NA, "0", NA, "NULL"),
};

// Cell 0 is a type name here, not a DATA_TYPE as in the larger tables. The inner single quotes are
// part of the SQL and make the cell a string literal; without them the server would read a column
// name. Names that are already short, such as int4, reach the catch-all and come back unchanged.
const MappingRow NORMALISED_TYPE_NAME_ROWS[] = {
    EXACT("boolean", "'bool'"),
    EXACT("\"char\"|character", "'char'"),
    EXACT("smallint", "'int2'"),
    EXACT("int|integer", "'int4'"),
    EXACT("bigint", "'int8'"),
    EXACT("real", "'float4'"),
    EXACT("double|double precision|float", "'float8'"),
    EXACT("character varying", "'varchar'"),
    EXACT("binary varying", "'varbyte'"),
    EXACT("time without time zone", "'time'"),
    EXACT("time with time zone", "'timetz'"),
    EXACT("timestamp without time zone", "'timestamp'"),
    EXACT("timestamp with time zone", "'timestamptz'"),
    ANY_OTHER("{T}"),
};

// Narrower than the normalised names above: int, character, double and float have no row here, so
// they come back as written, while the table above turns them into int4, char and float8. Merging
// the two would change the names reported for late-binding columns.
const MappingRow LATE_BINDING_TYPE_NAME_ROWS[] = {
    EXACT("boolean", "'bool'"),
    EXACT("character varying", "'varchar'"),
    EXACT("\"char\"", "'char'"),
    EXACT("smallint", "'int2'"),
    EXACT("integer", "'int4'"),
    EXACT("bigint", "'int8'"),
    EXACT("real", "'float4'"),
    EXACT("double precision", "'float8'"),
    EXACT("time without time zone", "'time'"),
    EXACT("time with time zone", "'timetz'"),
    EXACT("timestamp without time zone", "'timestamp'"),
    EXACT("timestamp with time zone", "'timestamptz'"),
    EXACT("binary varying", "'varbyte'"),
    ANY_OTHER("{T}"),
};

// The prefix rows also take texts with a length, so "varbyte(100)" is reported as varbyte. For the
// other types a column declared with a domain shows the domain's name; domain_name is NULL for an
// ordinary column, and the type's own text is used.
const MappingRow SCHEMA_VIEWS_TYPE_NAME_ROWS[] = {
    PREFIX("varbyte", "'varbyte'"),
    PREFIX("binary varying", "'varbyte'"),
    ANY_OTHER("COALESCE(domain_name, {T})"),
};

// Cell 0: cross-database, schema-views and information-schema; cell 1:
// late-binding, which has no arm for super and binary varying (0 there).
const MappingRow NUM_PREC_RADIX_ROWS[] = {
    EXACT("int2|int4|int8|float4|float8|decimal|integer|numeric|smallint|bigint|real|double precision|double|"
          "oid|xid|money",
          "10", "10"),
    EXACT("geometry|geography|varbyte", "NULL", "NULL"),
    EXACT("super|binary varying", "NULL", NA),
    ANY_OTHER("0", "0"),
};

#undef EXACT
#undef PREFIX
#undef ANY_OTHER
#undef NA

}  // namespace

// The row arrays are private to this file, and these tables are how other code reaches them. A
// const object at namespace scope is itself local to its file unless an earlier declaration makes
// it extern, so a new table also needs such a declaration in the header.
const MappingTable SCHEMA_VIEWS_MAPPING = MakeMappingTable(SCHEMA_VIEWS_ROWS);
const MappingTable INFORMATION_SCHEMA_MAPPING = MakeMappingTable(INFORMATION_SCHEMA_ROWS);
const MappingTable CROSS_DATABASE_MAPPING = MakeMappingTable(CROSS_DATABASE_ROWS);
// Its rows read lengths out of the type text with {ParenDigits n} and {Digits n}, where the
// schema-views and cross-database rows mostly use length columns of the catalog.
const MappingTable EXTERNAL_COLUMNS_MAPPING = MakeMappingTable(EXTERNAL_COLUMNS_ROWS);
// Belongs together with the next table and LATE_BINDING_TYPE_NAMES, which hold the expressions for
// the cells its rows leave as NA.
const MappingTable LATE_BINDING_MAPPING = MakeMappingTable(LATE_BINDING_ROWS);
const MappingTable LATE_BINDING_TYPE_TEXT_TESTS = MakeMappingTable(LATE_BINDING_TYPE_TEXT_TEST_ROWS);
const MappingTable NORMALISED_TYPE_NAMES = MakeMappingTable(NORMALISED_TYPE_NAME_ROWS);
const MappingTable LATE_BINDING_TYPE_NAMES = MakeMappingTable(LATE_BINDING_TYPE_NAME_ROWS);
const MappingTable SCHEMA_VIEWS_TYPE_NAMES = MakeMappingTable(SCHEMA_VIEWS_TYPE_NAME_ROWS);
// Indexed differently from the others: the cell number picks the catalog source and not a result
// column. For int4 both cells give 10; for super cell 0 gives NULL and cell 1 has no entry.
const MappingTable NUM_PREC_RADIX_MAPPING = MakeMappingTable(NUM_PREC_RADIX_ROWS);

// SQL_DATA_TYPE differs from DATA_TYPE for date and time types: ODBC gives 9, SQL_DATETIME, for
// them all and tells them apart by SQL_DATETIME_SUB. Under ODBC 3 a date is thus 91, 9 and 1, and
// a timestamp 93, 9 and 3. Both the short and the long spellings are listed, as a type text may
// use either. The vector is filled during start-up, so a static initialiser in another source file
// must not depend on it.
const std::vector<MappingOverride> DATETIME_SQL_DATA_TYPE = {
    {"date", "9"},
    {"time", "9"},
    {"time without time zone", "9"},
    {"timetz", "9"},
    {"time with time zone", "9"},
    {"timestamp", "9"},
    {"timestamp without time zone", "9"},
    {"timestamptz", "9"},
    {"timestamp with time zone", "9"},
};

// Computes the values behind the setting-dependent placeholders and returns them by value, so a
// later change to the settings does not reach a set already made. The names must match the text
// between the braces in the rows exactly. Placeholders such as {T}, {cml} and {Scale} are not set
// here, as they depend on the query and not on the settings.
MappingValues CatalogSettingValues(const PGOSettings& in_settings, bool in_odbc3)
{
    MappingValues v;
    const bool unicode = in_settings.m_useUnicode;
    const bool textLong = in_settings.m_textAsLongVarchar;
    const bool byteaLong = in_settings.m_byteaAsLongVarBinary;
    const bool boolChar = in_settings.m_boolsAsChar;
    // Widened to 64 bits before any arithmetic. A limit of 1500000000 doubled is 3000000000, which
    // a signed 32-bit integer cannot hold.
    const int64_t maxVarchar = in_settings.m_maxVarchar;
    const int64_t maxLongVarchar = in_settings.m_maxLongVarchar;
    const int64_t maxBytea = in_settings.m_maxBytea;

    // Unicode selects the wide ODBC types: SQL_WCHAR (-8), SQL_WVARCHAR (-9) and SQL_WLONGVARCHAR
    // (-10) in place of SQL_CHAR (1), SQL_VARCHAR (12) and SQL_LONGVARCHAR (-1). The blanks keep a
    // code apart from the SQL around it.
    v.Set("CharCode", unicode ? " -8 " : " 1 ");
    v.Set("VarcharCode", unicode ? " -9 " : " 12 ");
    v.Set("LongVarcharCode", unicode ? " -10 " : " -1 ");
    // The value is itself a placeholder, so it relies on substituted text being expanded again.
    // With text as long varchar and unicode both on, {TextCode} leads to {LongVarcharCode} and
    // then to -10.
    v.Set("TextCode", textLong ? "{LongVarcharCode}" : "{VarcharCode}");
    // Bools sent as characters get the fixed code 12, SQL_VARCHAR, whatever the unicode setting
    // says; otherwise they are SQL_BIT, -7. The size below depends on the same flag, so the pair
    // is either 12 with 5 or -7 with 1.
    v.Set("BoolCode", boolChar ? " 12 " : " -7 ");
    v.Set("BoolSize", boolChar ? " 5 " : " 1 ");
    // SQL_LONGVARBINARY (-4) or SQL_VARBINARY (-3). Only the code depends on this flag.
    v.Set("ByteaCode", byteaLong ? " -4 " : " -3 ");
    // MaxBytea also for the long form. ODBC defines a binary column's
    // COLUMN_SIZE and BUFFER_LENGTH in SQLColumns and SQLProcedureColumns as
    // its longest value in bytes: 0 there tells an application that sizes
    // its buffer from the catalog that no byte fits. (SQLDescribeCol's 0 for
    // the same column is that function's own "cannot be determined".)
    v.Set("ByteaSize", maxBytea);
    // Chosen by the same flag as {TextCode}, so that the size reported for text is the limit of
    // the type reported for it.
    v.Set("TextSize", textLong ? maxLongVarchar : maxVarchar);
    // An expression over a catalog column, not a number, so it only works in a query whose source
    // has character_maximum_length. A declared length of 20 gives 40 with unicode on and 20
    // without. A NULL length stays NULL, as there is no fallback here like the one in the varchar
    // rows.
    v.Set("CharOctets", unicode ? "character_maximum_length *2" : "character_maximum_length ");
    // Bytes per character for the varchar rows, which multiply their length or its fallback by it.
    // It has to agree with the doubling in {CharOctets}, or varchar and char columns of equal
    // length would report different byte lengths.
    v.Set("CharFactor", unicode ? 2 : 1);
    // ODBC 3 renumbered the date and time types: 91, 92 and 93 replace 9, 10 and 11. An ODBC 2
    // application does not know the new codes, so the choice follows the application's version and
    // not a driver setting.
    v.Set("DateCode", in_odbc3 ? 91 : 9);
    v.Set("TimeCode", in_odbc3 ? 92 : 10);
    v.Set("TimestampCode", in_odbc3 ? 93 : 11);
    v.Set("MaxVarchar", maxVarchar);
    v.Set("MaxLongVarchar", maxLongVarchar);
    v.Set("MaxBytea", maxBytea);
    // 64-bit products: twice a large setting stays exact.
    v.Set("DoubleMaxBytea", 2 * maxBytea);
    // Three cases, with the long form tested first. Long text reports twice its limit whether or
    // not unicode is on: a limit of 8190 gives 16380. Otherwise unicode decides, and a varchar
    // limit of 255 gives 510 with it and 255 without.
    v.Set("TextOctets", textLong ? 2 * maxLongVarchar : unicode ? 2 * maxVarchar : maxVarchar);
    return v;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

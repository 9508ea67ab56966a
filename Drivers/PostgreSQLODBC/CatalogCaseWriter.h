// The CASE writer of the catalog queries: type-mapping tables held as
// constant data, and the one writer that turns a column of such a table into
// the SQL CASE expression the server evaluates per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Talvik {
namespace PostgreSQLODBC {

enum class MappingRowKind : uint8_t {
    EXACT,      // applies when the subject equals one of the row's type texts
    PREFIX,     // applies when the type column begins with the row's text
    ANY_OTHER,  // the fallback; at most one per table, written last
};

// The most cells (mapped columns) one table row holds.
constexpr size_t MAX_MAPPING_CELLS = 9;

// One row of a mapping table.
// m_types: an exact row's type texts separated by '|', as the server names
// them (unquoted); a prefix row's one prefix; nullptr for the any-other row.
// m_cells: one SQL text per column of the table, in which "{Name}" and
// "{Name arg ...}" stand for the values of a MappingValues; nullptr means the
// row has no arm in that column, so the subject falls to the fallback.
struct MappingRow {
    MappingRowKind m_kind;
    const char* m_types;
    const char* m_cells[MAX_MAPPING_CELLS];
};

struct MappingTable {
    const MappingRow* m_rows;
    size_t m_count;
};

template <size_t N>
constexpr MappingTable MakeMappingTable(const MappingRow (&in_rows)[N])
{
    return MappingTable{in_rows, N};
}

// The texts that cells name, set by the builder for one call (setting values,
// shorthands). A value's text may itself name values; "{T}" is the type
// column of the column being written and "{1}", "{2}", ... the arguments of
// the token that named the value. An argument that is the name of a value
// stands for that value's text. Arguments are single words, and may be tokens
// themselves ("{Digits {1}}").
class MappingValues {
public:
    void Set(const std::string& in_name, const std::string& in_text);
    void Set(const std::string& in_name, int64_t in_number);
    // Null when no value has the name.
    const std::string* Find(const std::string& in_name) const;
    // The cell with every token replaced. A token naming no value is a
    // defect of the constant tables and stops the process.
    std::string Expand(const char* in_cell, const std::string& in_typeColumn) const;

private:
    void ExpandInto(const std::string& in_text, const std::string& in_typeColumn,
                    const std::vector<std::string>& in_args, int in_depth,
                    std::string& io_out) const;

    std::vector<std::pair<std::string, std::string>> m_values;
};

// A type text whose cell is replaced in one column (for example the date and
// time rows of SQL_DATA_TYPE, which give 9). Applies to exact rows only.
struct MappingOverride {
    const char* m_type;
    const char* m_cell;
};

// How one mapped column is written.
struct MappedColumn {
    size_t m_cell = 0;          // the column of the table
    std::string m_subject;      // compared with the exact rows' texts
    std::string m_typeColumn;   // T: tested by prefix rows and named by "{T}"
    // Searched form: "WHEN subject = 'a'" or "WHEN subject IN ('a', 'b')"
    // per exact row, the prefix arms in the same CASE. Simple form (default):
    // "CASE subject WHEN 'a' ... ELSE (CASE WHEN left(T, n) = 'p' ... END) END".
    bool m_searched = false;
    const char* m_cast = nullptr;  // e.g. "SMALLINT": CAST(... AS SMALLINT)
    std::vector<MappingOverride> m_overrides;
};

// The CASE expression of the column (with its cast, without alias).
std::string WriteMappedCase(const MappingTable& in_table, const MappedColumn& in_column,
                            const MappingValues& in_values);

// Appends the expression, " AS ", the alias and ", " (none after the last
// column of a select list: in_last).
void AppendMappedColumn(std::string& io_sql, const MappingTable& in_table,
                        const MappedColumn& in_column, const MappingValues& in_values,
                        const std::string& in_alias, bool in_last = false);

// The type texts of a row (split at '|'); empty for the any-other row.
std::vector<std::string> MappingRowTypes(const MappingRow& in_row);

// A SQL string literal of the text (single quotes doubled).
std::string SqlLiteral(const std::string& in_text);

}  // namespace PostgreSQLODBC
}  // namespace Talvik

/*
 * Turns one column of a constant type-mapping table into a SQL CASE expression, expanding the
 * brace tokens in its cells on the way. WriteMappedCase walks the rows, gathers exact arms, prefix
 * arms and the fallback separately, then joins them in the form the column asks for. Each cell it
 * uses goes through MappingValues::Expand, which recurses through named values, so the values must
 * be set before a column is written. Malformed cells and unknown names abort instead of yielding
 * broken SQL.
 */
#include "CatalogCaseWriter.h"

#include <cstring>

#include "TalvikAbort.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// Values name values; a cycle in the constant tables would never end.
const int MAX_EXPANSION_DEPTH = 16;

// Only the space character separates words, and runs of spaces yield no empty words: "Digits  7"
// gives "Digits" and "7".
std::vector<std::string> SplitWords(const std::string& in_text)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < in_text.size()) {
        const size_t end = in_text.find(' ', start);
        const size_t stop = end == std::string::npos ? in_text.size() : end;
        if (stop > start)
            words.push_back(in_text.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}

// ExpandInto asks this before looking up a value, so a value whose name is all digits could never
// be reached by a token.
bool IsArgumentNumber(const std::string& in_name)
{
    if (in_name.empty())
        return false;
    for (char c : in_name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The first matching override wins, even when its cell is null, which drops the type's arm. An
// override can also give an arm to a type whose row has no cell.
const char* OverriddenCell(const MappedColumn& in_column, const std::string& in_type,
                           const char* in_cell)
{
    for (const MappingOverride& o : in_column.m_overrides)
        if (in_type == o.m_type)
            return o.m_cell;
    return in_cell;
}

}  // namespace

// Replacing in place keeps names unique, so Find has one answer. Adding a new name may reallocate
// the vector and invalidate pointers Find returned earlier.
void MappingValues::Set(const std::string& in_name, const std::string& in_text)
{
    for (auto& value : m_values)
        if (value.first == in_name) {
            value.second = in_text;
            return;
        }
    m_values.emplace_back(in_name, in_text);
}

void MappingValues::Set(const std::string& in_name, int64_t in_number)
{
    Set(in_name, std::to_string(in_number));
}

const std::string* MappingValues::Find(const std::string& in_name) const
{
    for (const auto& value : m_values)
        if (value.first == in_name)
            return &value.second;
    return nullptr;
}

// Expansion starts without arguments, so a numbered token written directly in a cell aborts. The
// cell must not be null; WriteMappedCase tests for that first.
std::string MappingValues::Expand(const char* in_cell, const std::string& in_typeColumn) const
{
    std::string out;
    ExpandInto(in_cell, in_typeColumn, {}, 0, out);
    return out;
}

// Copies plain text and replaces each token in one pass, appending to io_out. With T as data_type,
// "{Digits 7}" finds the value of Digits, puts data_type for {T} and 7 for {1}, and gives
// "regexp_substr(data_type, '[0-9]+', 7)::integer".
void MappingValues::ExpandInto(const std::string& in_text, const std::string& in_typeColumn,
                               const std::vector<std::string>& in_args, int in_depth,
                               std::string& io_out) const
{
    // Nested tokens and named values both add a level, so legitimate nesting counts towards the
    // limit too.
    if (in_depth > MAX_EXPANSION_DEPTH)
        TALVIK_ABORT("catalog mapping values name each other without end: %s", in_text.c_str());
    size_t pos = 0;
    while (pos < in_text.size()) {
        const size_t open = in_text.find('{', pos);
        if (open == std::string::npos) {
            io_out.append(in_text, pos, std::string::npos);
            return;
        }
        // The matching brace: a token's words may hold tokens themselves.
        size_t close = open + 1;
        for (int depth = 1; close < in_text.size(); ++close) {
            if (in_text[close] == '{')
                ++depth;
            else if (in_text[close] == '}' && --depth == 0)
                break;
        }
        if (close >= in_text.size())
            TALVIK_ABORT("catalog mapping cell with an open token: %s", in_text.c_str());
        io_out.append(in_text, pos, open - pos);
        std::string inner;
        // The token's inside is expanded before it is split, using the current arguments: inside a
        // value called with 7, "{Digits {1}}" becomes "Digits 7" and only then is looked up. A
        // nested token that expands to text with spaces therefore becomes several words.
        ExpandInto(in_text.substr(open + 1, close - open - 1), in_typeColumn, in_args, in_depth + 1, inner);
        const std::vector<std::string> words = SplitWords(inner);
        if (words.empty())
            TALVIK_ABORT("catalog mapping cell with an empty token: %s", in_text.c_str());
        const std::string& name = words[0];
        if (name == "T") {
            io_out += in_typeColumn;
        } else if (IsArgumentNumber(name)) {
            // Arguments count from 1, so {0} aborts just as a number past the last argument does.
            const size_t index = std::stoul(name);
            if (index == 0 || index > in_args.size())
                TALVIK_ABORT("catalog mapping value without argument %s: %s", name.c_str(),
                             in_text.c_str());
            const std::string& arg = in_args[index - 1];
            // A value reached through an argument gets no arguments of its own, so its text cannot
            // use {1}. Other words, such as 7, are copied as they are.
            if (const std::string* value = Find(arg))
                ExpandInto(*value, in_typeColumn, {}, in_depth + 1, io_out);
            else
                io_out += arg;
        } else {
            const std::string* value = Find(name);
            if (!value)
                TALVIK_ABORT("catalog mapping cell names no value: %s", name.c_str());
            ExpandInto(*value, in_typeColumn, std::vector<std::string>(words.begin() + 1, words.end()),
                       in_depth + 1, io_out);
        }
        pos = close + 1;
    }
}

// Empty pieces are kept: "a||b" gives three texts, the middle one empty.
std::vector<std::string> MappingRowTypes(const MappingRow& in_row)
{
    std::vector<std::string> types;
    if (!in_row.m_types)
        return types;
    const char* start = in_row.m_types;
    for (;;) {
        const char* bar = std::strchr(start, '|');
        if (!bar) {
            types.emplace_back(start);
            return types;
        }
        types.emplace_back(start, bar);
        start = bar + 1;
    }
}

std::string SqlLiteral(const std::string& in_text)
{
    std::string out = "'";
    for (char c : in_text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// Exact arms come before prefix arms whatever the row order. Prefix arms keep table order and the
// first true one wins, so a longer prefix must stand before a shorter one that it begins with.
std::string WriteMappedCase(const MappingTable& in_table, const MappedColumn& in_column,
                            const MappingValues& in_values)
{
    const std::string& t = in_column.m_typeColumn;
    if (in_column.m_cell >= MAX_MAPPING_CELLS)
        TALVIK_ABORT("catalog mapping column %zu beyond the row", in_column.m_cell);
    auto expand = [&](const char* in_cell) { return in_values.Expand(in_cell, t); };

    std::string exact;
    std::vector<std::pair<std::string, std::string>> prefixArms;  // condition, value
    const char* anyOther = nullptr;
    for (size_t r = 0; r < in_table.m_count; ++r) {
        const MappingRow& row = in_table.m_rows[r];
        const char* cell = row.m_cells[in_column.m_cell];
        switch (row.m_kind) {
        case MappingRowKind::EXACT: {
            const std::vector<std::string> types = MappingRowTypes(row);
            // One IN arm can serve the whole row only while its types share a cell; overrides may
            // give them different ones, so those columns take the arm-per-type path below.
            if (in_column.m_searched && in_column.m_overrides.empty()) {
                if (!cell)
                    break;
                exact += " WHEN " + in_column.m_subject;
                if (types.size() == 1) {
                    exact += " = " + SqlLiteral(types[0]);
                } else {
                    exact += " IN (";
                    for (size_t i = 0; i < types.size(); ++i)
                        exact += (i ? ", " : "") + SqlLiteral(types[i]);
                    exact += ")";
                }
                exact += " THEN " + expand(cell);
                break;
            }
            for (const std::string& type : types) {
                const char* value = OverriddenCell(in_column, type, cell);
                if (!value)
                    continue;
                exact += in_column.m_searched ? " WHEN " + in_column.m_subject + " = " : " WHEN ";
                exact += SqlLiteral(type) + " THEN " + expand(value);
            }
            break;
        }
        case MappingRowKind::PREFIX: {
            if (!cell)
                break;
            const std::string text = row.m_types ? row.m_types : "";
            // The length comes from the prefix itself: "abc" gives left(T, 3) = 'abc'. It counts
            // bytes while left() counts characters, which agree for ASCII prefixes.
            prefixArms.emplace_back("left(" + t + ", " + std::to_string(text.size()) + ") = " + SqlLiteral(text),
                                    expand(cell));
            break;
        }
        case MappingRowKind::ANY_OTHER:
            anyOther = cell;
            break;
        }
    }

    // Trailing prefix arms that give the fallback change nothing; a nested
    // CASE of NULL arms alone would be typed text and clash with the others.
    const std::string fallback = anyOther ? expand(anyOther) : std::string("NULL");
    // Only the tail may go: an earlier arm equal to the fallback can still keep a type from
    // reaching a later, shorter prefix.
    while (!prefixArms.empty() && prefixArms.back().second == fallback)
        prefixArms.pop_back();
    std::string prefix;
    for (const auto& arm : prefixArms)
        prefix += " WHEN " + arm.first + " THEN " + arm.second;
    // Without an ELSE, SQL's CASE yields NULL, which matches the fallback text used above.
    const std::string otherwise = anyOther ? " ELSE " + fallback : std::string();
    std::string sql;
    if (exact.empty() && prefix.empty()) {
        // CASE needs an arm: without one the column is its fallback.
        sql = "(" + fallback + ")";
    } else if (in_column.m_searched || exact.empty()) {
        sql = "CASE" + exact + prefix + otherwise + " END";
    } else {
        // A simple CASE compares its subject with values, so the prefix conditions need a searched
        // CASE nested in its ELSE, which also takes the fallback: CASE s WHEN 'a' THEN 1 ELSE
        // (CASE WHEN left(T, 1) = 'b' THEN 2 ELSE 3 END) END.
        sql = "CASE " + in_column.m_subject + exact;
        if (!prefix.empty())
            sql += " ELSE (CASE" + prefix + otherwise + " END)";
        else
            sql += otherwise;
        sql += " END";
    }
    // The cast wraps the finished expression, so even a column reduced to (NULL) has the declared
    // type.
    if (in_column.m_cast)
        sql = "CAST(" + sql + " AS " + in_column.m_cast + ")";
    return sql;
}

// The alias is written unquoted, exactly as given. The last column ends in a space so that FROM
// can follow directly.
void AppendMappedColumn(std::string& io_sql, const MappingTable& in_table,
                        const MappedColumn& in_column, const MappingValues& in_values,
                        const std::string& in_alias, bool in_last)
{
    io_sql += WriteMappedCase(in_table, in_column, in_values);
    io_sql += " AS ";
    io_sql += in_alias;
    io_sql += in_last ? " " : ", ";
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

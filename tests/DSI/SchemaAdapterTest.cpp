// The schema-rowset adapters over a scripted result in the OLE DB column
// layouts (rows fed by the test, calls recorded): converted columns, the
// calls forwarded, and the provider-types rowset's election, restrictions
// and cursor over random type lists.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "DSIOutputMetadataColumn.h"
#include "DSITypeUtilities.h"
#include "IColumn.h"
#include "ProviderTypesResultAdapter.h"
#include "SchemaResultAdapter.h"
#include "SingletonWrapperT.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace {

using namespace Talvik::DSI;
using cattest::CatalogWorld;
using cattest::Failure;
using cattest::U8;
using Talvik::Support::AutoPtr;
using Talvik::Support::SqlData;
using Talvik::Support::talvik_wstring;

// A scripted cell: NULL, text or a number.
struct V {
    // NUL comes first and is the default kind, so a default-built V stands for a NULL cell.
    enum Kind { NUL, TEXT, NUM } kind = NUL;
    std::wstring text;
    long long number = 0;
};
V S(const wchar_t* in_text)
{
    V v;
    v.kind = V::TEXT;
    v.text = in_text;
    return v;
}
V I(long long in_number)
{
    V v;
    v.kind = V::NUM;
    v.number = in_number;
    return v;
}
// A default-built V serves as the shared NULL. Besides filling explicit NULL cells, it is what
// RetrieveData uses for a column that a row leaves out.
const V NUL;
// The key is the zero-based source column. A row lists just the columns a test cares about, since
// a missing key reads as NULL.
typedef std::map<uint16_t, V> SRow;

// What the scripted result was asked.
struct Record {
    // SetDataNeeded calls in the order they arrived, as the tests check both which columns were
    // asked for and which came first.
    std::vector<std::pair<uint16_t, bool>> needed;
    // One entry per RetrieveData call, NULL cells included, so a test can tell that a source
    // column was read or left alone.
    std::vector<uint16_t> retrieved;
    // Raised by the ScriptedResult destructor. A count, not a flag, so a second deletion would
    // show as 2.
    int deleted = 0;
    bool moveThrows = false;
};

// Column list that owns its columns through raw pointers, because the factory fills a plain vector
// of pointers.
class ScriptedColumns : public IColumns {
public:
    ~ScriptedColumns() override
    {
        for (DSIOutputMetadataColumn* column : columns)
            delete column;
    }
    // at() makes an index past the end throw std::out_of_range instead of reading beyond the
    // vector.
    IColumn* GetColumn(uint16_t in_column) const override { return columns.at(in_column); }
    uint16_t GetColumnCount() const override { return static_cast<uint16_t>(columns.size()); }
    void LogColumns(Talvik::Support::ILogger* in_log) const override
    {
        for (DSIOutputMetadataColumn* column : columns)
            column->LogColumn(in_log);
    }
    std::vector<DSIOutputMetadataColumn*> columns;
};

// A catalog result of a table's OLE DB column list serving the rows given.
class ScriptedResult : public IResult {
public:
    ScriptedResult(CatalogWorld& in_world, DSIMetadataTableID in_table, std::vector<SRow> in_rows,
                   Record& in_record)
        : rows(std::move(in_rows)), record(in_record)
    {
        // The columns come from the library's own factory, so the adapters see the column names,
        // types and nullability of the given table and just the cell values are scripted.
        DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(in_world.statement.get(), in_table, true,
                                                                            true, columns.columns, nullptr);
    }
    // The record is held by reference, so it must outlive this result and whichever adapter owns
    // it. The tests declare each Record before the adapter for that reason.
    ~ScriptedResult() override { ++record.deleted; }
    uint32_t BulkFetch(uint32_t, const std::vector<IBulkProcessor*>&) override { return 0; }
    // Puts the cursor past the last row. A later Move counts on from there and keeps returning
    // false until SetCursorType rewinds.
    void CloseCursor() override { current = rows.size(); }
    void SetDataNeeded(uint16_t in_column, bool in_needed) override { record.needed.emplace_back(in_column, in_needed); }
    // True for column 2 alone, an answer a test can recognise as coming from here when it asks
    // through an adapter.
    bool GetDataNeeded(uint16_t in_column) override { return in_column == 2; }
    // Serves one cell of the current row. Offset and size matter for texts only, where the return
    // value tells whether more bytes follow; NULLs and numbers are delivered whole and return
    // false.
    bool RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset, int32_t in_maxSize) override
    {
        // Recorded before the row lookup, so a read counts even if at() then throws because the
        // cursor is on no row.
        record.retrieved.push_back(in_column);
        const SRow& row = rows.at(current);
        const auto found = row.find(in_column);
        // Both arms are const V lvalues, so v refers to the stored cell itself and no temporary is
        // bound.
        const V& v = found == row.end() ? NUL : found->second;
        if (v.kind == V::TEXT)
            return DSITypeUtilities::OutputWVarCharStringData(talvik_wstring(v.text), io_data, in_offset, in_maxSize);
        if (v.kind == V::NUL) {
            io_data->SetNull(true);
            return false;
        }
        io_data->SetNull(false);
        const int16_t type = io_data->GetMetadata()->GetSqlType();
        // The width follows the type of the caller's buffer, with 4 bytes for whatever is not
        // listed. Writing the full 8 bytes of the number would overrun the smaller buffers.
        const size_t size = type == SQL_BIT || type == SQL_TINYINT ? 1
                            : type == SQL_SMALLINT                 ? 2
                            : type == SQL_BIGINT                   ? 8
                                                                   : 4;
        // Copies the first bytes of the long long, which are its low bytes on a little-endian
        // machine: 65 into a SMALLINT writes 41 00.
        std::memcpy(io_data->GetBuffer(), &v.number, size);
        return false;
    }
    // The message key is distinctive so that a test can see the call arrive here through an
    // adapter.
    void MarkCell(uint16_t) override { throw DSIException(Talvik::Support::DIAG_GENERAL_ERROR, talvik_wstring(L"CellmarkingNotSupported")); }
    DSIResultType GetResultType() override { return RESULT_SET; }
    bool HasRowCount() override { return true; }
    bool GetRowCount(uint64_t& out_count) override
    {
        out_count = rows.size();
        return true;
    }
    IColumns* GetSelectColumns() override { return &columns; }
    // Says yes on purpose: when an adapter answers no, the refusal must be the adapter's own.
    bool IsBulkFetchSupported(std::set<uint32_t>&) override { return true; }
    // Rewinds to before the first row whatever the cursor type, which lets a test read the same
    // rows again.
    void SetCursorType(DSICursorType) override { current = static_cast<size_t>(-1); }
    void SetFetchRowsetSize(uint32_t) override {}
    // Ignores direction and count and steps one row forward. Past the end it goes on counting and
    // returns false.
    bool Move(DSIDirection, int32_t) override
    {
        if (record.moveThrows)
            throw DSIException(Talvik::Support::DIAG_GENERAL_ERROR, talvik_wstring(L"GenErr1"));
        ++current;
        return current < rows.size();
    }

    ScriptedColumns columns;
    std::vector<SRow> rows;
    // The largest size_t stands for "before the first row": the first Move wraps it to 0, which
    // unsigned arithmetic defines. RetrieveData before that Move throws from at().
    size_t current = static_cast<size_t>(-1);
    Record& record;
};

// Hands the scripted result to the adapter and returns the adapter, so a test can build the pair
// in one expression. From here on the adapter owns the result, and destroying it raises
// Record::deleted.
template <class Adapter>
std::unique_ptr<Adapter> Adapt(std::unique_ptr<Adapter> in_adapter, ScriptedResult* in_result)
{
    in_adapter->TakeResult(AutoPtr<IResult>(in_result));
    return in_adapter;
}

// A cell as text: NULL, numbers by the column's type, texts as they are.
std::string Cell(IResult& in_result, uint16_t in_column)
{
    IColumn* column = in_result.GetSelectColumns()->GetColumn(in_column);
    // The buffer is made from the adapter's column metadata, not the source's, so the adapter has
    // to deliver the type it announces. A SMALLINT ordinal announced as INTEGER, for example, must
    // fill 4 bytes.
    AutoPtr<SqlData> data(Talvik::Support::SqlDataFactory().CreateNewSqlData(*column->GetMetadata()));
    // A recognisable filler makes a cell that is not written, or written in part, read as a large
    // odd number instead of a plausible 0.
    std::memset(data->GetBuffer(), 0xEE, data->GetLength());
    // Offset 0 with size -1 asks for the whole value in one call.
    in_result.RetrieveData(in_column, data.Get(), 0, -1);
    if (data->IsNull())
        return "NULL";
    const void* buffer = data->GetBuffer();
    switch (column->GetMetadata()->GetSqlType()) {
    case SQL_BIT:
    case SQL_TINYINT: return std::to_string(*static_cast<const unsigned char*>(buffer));
    case SQL_SMALLINT: {
        uint16_t v;
        // memcpy reads the number without assuming that the buffer is aligned for it or typed as
        // one.
        std::memcpy(&v, buffer, 2);
        return column->GetMetadata()->IsUnsigned() ? std::to_string(v) : std::to_string(static_cast<int16_t>(v));
    }
    case SQL_INTEGER: {
        // Read as unsigned whatever the metadata says, so a negative INTEGER would appear as a
        // large positive number.
        uint32_t v;
        std::memcpy(&v, buffer, 4);
        return std::to_string(v);
    }
    default: return U8(talvik_wstring(*data));
    }
}

// Each row's cell of a column, joined by "|".
std::string Column(IResult& in_result, uint16_t in_column)
{
    // Uses up the cursor. The caller sets the cursor type first, and must set it again before
    // reading a second column.
    std::string text;
    for (bool first = true; in_result.Move(DSI_DIR_NEXT, 0); first = false)
        text += (first ? "" : "|") + Cell(in_result, in_column);
    return text;
}

// Gives "name sqltype", then "u" for unsigned and "?" for nullable. "IS_GRANTABLE -7u" is thus a
// BIT (-7) that is unsigned and not reported as DSI_NULLABLE.
std::string ColumnType(IResult& in_result, uint16_t in_column)
{
    IColumn* column = in_result.GetSelectColumns()->GetColumn(in_column);
    talvik_wstring name;
    column->GetName(name);
    return U8(name) + " " + std::to_string(column->GetMetadata()->GetSqlType()) +
           (column->GetMetadata()->IsUnsigned() ? "u" : "") + (column->IsNullable() == DSI_NULLABLE ? "?" : "");
}

TEST(SchemaAdapterTest, GrantableFlagsAndColumnLists)
{
    CatalogWorld w;
    // One list feeds both adapters: the table privileges read their flag from column 6, the column
    // privileges from column 9. The lower-case "yes" must come out as 0, so the comparison with
    // "YES" is case-sensitive, and NULL stays NULL.
    const std::vector<SRow> rows = {{{2, S(L"t")}, {6, S(L"YES")}, {9, S(L"YES")}},
                                    {{6, S(L"NO")}, {9, S(L"NO")}},
                                    {{6, S(L"yes")}, {9, S(L"yes")}},
                                    {{6, NUL}, {9, NUL}}};
    Record tr, cr;
    auto table = Adapt(std::make_unique<TablePrivilegesResultAdapter>(),
                       new ScriptedResult(w, DSI_META_TABLE_PRIVILEGES, rows, tr));
    auto column = Adapt(std::make_unique<ColumnPrivilegesResultAdapter>(),
                        new ScriptedResult(w, DSI_META_COLUMN_PRIVILEGES, rows, cr));
    table->SetCursorType(DSI_FORWARD_ONLY);
    column->SetCursorType(DSI_FORWARD_ONLY);
    EXPECT_EQ("1|0|0|NULL", Column(*table, 6));
    EXPECT_EQ("1|0|0|NULL", Column(*column, 9));

    EXPECT_EQ(7, table->GetSelectColumns()->GetColumnCount());
    EXPECT_EQ(10, column->GetSelectColumns()->GetColumnCount());
    EXPECT_EQ("IS_GRANTABLE -7u", ColumnType(*table, 6));
    EXPECT_EQ("IS_GRANTABLE -7u", ColumnType(*column, 9));
    Record probe;
    // The same column list without an adapter, to compare a column that is not converted. It has
    // its own record, so its deletion does not disturb the counts of the adapters.
    ScriptedResult reference(w, DSI_META_TABLE_PRIVILEGES, {}, probe);
    EXPECT_EQ(ColumnType(reference, 5), ColumnType(*table, 5));
    EXPECT_EQ(reference.columns.columns.size(), 7u);

    // Every adapter refuses bulk fetches and leaves the set alone.
    std::set<uint32_t> wanted = {1, 2};
    EXPECT_FALSE(table->IsBulkFetchSupported(wanted));
    EXPECT_EQ(2u, wanted.size());
    std::string state;
    const std::string refused = "InvalidOperation [FuncNotSupported] [Client/OLEDB/SchemaResultAdapter] [";
    // Failure returns the error text. A find result of 0 means that the text starts with the
    // expected prefix, which leaves its last part, after the open bracket, unchecked.
    EXPECT_EQ(0u, Failure([&] { table->BulkFetch(1, {}); }, &state).find(refused));
    EXPECT_EQ("HY000", state);
    EXPECT_EQ(0u, Failure([&] { column->BulkFetch(1, {}); }).find(refused));
    // Calls without conversion reach the wrapped result.
    EXPECT_TRUE(table->GetDataNeeded(2));
    // This text is thrown by the scripted result, which proves that the call was passed on.
    EXPECT_EQ("CellmarkingNotSupported", Failure([&] { table->MarkCell(0); }));
    uint64_t count = 0;
    EXPECT_TRUE(table->GetRowCount(count));
    EXPECT_EQ(4u, count);
    table.reset();
    EXPECT_EQ(1, tr.deleted);
}

TEST(SchemaAdapterTest, ColumnsRowsetTypesAndNullability)
{
    CatalogWorld w;
    // Source 10 IS_NULLABLE text, 11 DATA_TYPE, 28 UNSIGNED_ATTRIBUTE.
    const std::vector<SRow> rows = {
        {{10, S(L"YES")}, {11, I(SQL_INTEGER)}, {28, NUL}, {6, I(1)}},
        {{10, S(L"NO")}, {11, I(SQL_INTEGER)}, {28, I(0)}, {6, I(2)}},
        {{10, S(L"yes")}, {11, I(SQL_INTEGER)}, {28, I(1)}, {6, I(3)}},
        {{10, NUL}, {11, I(SQL_WVARCHAR)}, {28, NUL}, {6, I(4)}},
        {{10, S(L"NO")}, {11, NUL}, {28, I(1)}, {6, I(5)}},
    };
    Record r;
    auto columns = Adapt(std::make_unique<ColumnsSchemaResultAdapter>(), new ScriptedResult(w, DSI_META_COLUMNS, rows, r));
    columns->SetCursorType(DSI_FORWARD_ONLY);
    std::string nullable, type, ordinal;
    bool typeAskedAttribute = false;
    while (columns->Move(DSI_DIR_NEXT, 0)) {
        nullable += Cell(*columns, 10) + "|";
        // Cleared right before the DATA_TYPE cell is read, so the record then holds just the
        // source reads made for that one cell.
        r.retrieved.clear();
        type += Cell(*columns, 11) + "|";
        // Overwritten for each row, so after the loop it speaks for the last row, the one whose
        // DATA_TYPE is NULL although its unsigned attribute is 1.
        typeAskedAttribute = std::count(r.retrieved.begin(), r.retrieved.end(), 28) > 0;
        ordinal += Cell(*columns, 6) + "|";
    }
    EXPECT_EQ("1|0|0|NULL|0|", nullable);
    // SQL types come out as OLE DB type codes: a signed INTEGER is 3, an unsigned one 19, WVARCHAR
    // 130. A NULL unsigned attribute counts as signed, so the first row gives 3 as the second
    // does.
    EXPECT_EQ("3|3|19|130|NULL|", type);
    // A NULL DATA_TYPE does not read the unsigned attribute.
    EXPECT_FALSE(typeAskedAttribute);
    EXPECT_EQ("1|2|3|4|5|", ordinal);

    EXPECT_EQ("ORDINAL_POSITION 4u?", ColumnType(*columns, 6));
    EXPECT_EQ("IS_NULLABLE -7u", ColumnType(*columns, 10));
    EXPECT_EQ("DATA_TYPE 5u", ColumnType(*columns, 11));
    EXPECT_EQ("CHARACTER_OCTET_LENGTH 4u?", ColumnType(*columns, 14));
    EXPECT_EQ("NUMERIC_PRECISION 5u?", ColumnType(*columns, 15));

    r.needed.clear();
    columns->SetDataNeeded(11, true);
    columns->SetDataNeeded(11, false);
    columns->SetDataNeeded(3, true);
    // Asking for DATA_TYPE asks for source column 28 first, because the conversion reads it.
    // Withdrawing column 11 leaves 28 as it was, and column 3 passes through alone.
    const std::vector<std::pair<uint16_t, bool>> needed = {{28, true}, {11, true}, {11, false}, {3, true}};
    EXPECT_EQ(needed, r.needed);

    // Only the five mapped columns are logged.
    w.driver.log.lines.clear();
    columns->GetSelectColumns()->LogColumns(&w.driver.log);
    std::string names;
    for (const std::string& line : w.driver.log.Of("TRACE"))
        if (line.find("Name: ") != std::string::npos)
            names += line.substr(line.find("Name: ") + 6) + ",";
    EXPECT_EQ("ORDINAL_POSITION,IS_NULLABLE,DATA_TYPE,CHARACTER_OCTET_LENGTH,NUMERIC_PRECISION,", names);
    EXPECT_FALSE(w.driver.log.Of("ENTRANCE").empty());
}

TEST(SchemaAdapterTest, ProcedureColumnsFlagAndType)
{
    CatalogWorld w;
    // Source 8 IS_NULLABLE flag, 9 DATA_TYPE, 16 UNSIGNED_ATTRIBUTE.
    const std::vector<SRow> rows = {
        {{8, I(1)}, {9, I(SQL_BIGINT)}, {16, I(1)}},
        {{8, I(0)}, {9, I(SQL_BIGINT)}, {16, I(0)}},
        {{8, NUL}, {9, I(SQL_CHAR)}, {16, NUL}},
    };
    Record r;
    auto columns = Adapt(std::make_unique<ProcedureColumnsResultAdapter>(),
                         new ScriptedResult(w, DSI_META_PROCEDURE_COLUMNS, rows, r));
    columns->SetCursorType(DSI_FORWARD_ONLY);
    std::string text;
    while (columns->Move(DSI_DIR_NEXT, 0))
        text += Cell(*columns, 8) + " " + Cell(*columns, 9) + "|";
    // BIGINT becomes 21 when unsigned and 20 when signed, CHAR becomes 129. Here the source flag
    // in column 8 is already a number, unlike the YES and NO texts of the columns rowset.
    EXPECT_EQ("1 21|0 20|NULL 129|", text);
    EXPECT_EQ("CHARACTER_OCTET_LENGTH 4u", ColumnType(*columns, 12));
    EXPECT_EQ("NUMERIC_PRECISION 4u", ColumnType(*columns, 13));
    r.needed.clear();
    columns->SetDataNeeded(9, true);
    // Same dependency as in the columns rowset, with the unsigned attribute at column 16 in this
    // layout.
    const std::vector<std::pair<uint16_t, bool>> needed = {{16, true}, {9, true}};
    EXPECT_EQ(needed, r.needed);
}

TEST(SchemaAdapterTest, KeysRulesOrdinalsAndProcedureTypes)
{
    CatalogWorld w;
    // Foreign keys: 12 ORDINAL (SMALLINT), 13 UPDATE_RULE, 14 DELETE_RULE.
    Record fr;
    auto keys = Adapt(std::make_unique<ForeignKeysResultAdapter>(),
                      new ScriptedResult(w, DSI_META_FOREIGN_KEYS,
                                         {{{12, I(1)}, {13, I(1)}, {14, I(0)}, {9, S(L"fk_col")}},
                                          {{12, I(2)}, {13, I(2)}, {14, I(3)}},
                                          {{12, I(3)}, {13, NUL}, {14, I(4)}},
                                          {{12, I(4)}, {13, I(7)}, {14, I(4)}}},
                                         fr));
    keys->SetCursorType(DSI_FORWARD_ONLY);
    std::string text;
    while (keys->Move(DSI_DIR_NEXT, 0))
        text += Cell(*keys, 12) + " " + Cell(*keys, 13) + " " + Cell(*keys, 14) + "|";
    // Rule 0 gives CASCADE, 2 SET NULL, 3 NO ACTION, 4 SET DEFAULT; 1 and the unknown 7 give a
    // NULL cell, as a NULL source does. In the second row "SET NULL" is the text of the update
    // rule, not a missing value.
    EXPECT_EQ("1 NULL CASCADE|2 SET NULL NO ACTION|3 NULL SET DEFAULT|4 NULL SET DEFAULT|", text);
    EXPECT_EQ("ORDINAL 4u", ColumnType(*keys, 12));
    EXPECT_EQ("UPDATE_RULE -9u?", ColumnType(*keys, 13));

    // "SET DEFAULT" in pieces of 4 bytes: true for all but the last; and a
    // forwarded text column in pieces exactly as the wrapped result gives it.
    keys->SetCursorType(DSI_FORWARD_ONLY);
    // Together with the Move below this makes four steps, to the last row, whose delete rule 4
    // reads "SET DEFAULT".
    for (int i = 0; i < 3; ++i)
        keys->Move(DSI_DIR_NEXT, 0);
    keys->Move(DSI_DIR_NEXT, 0);
    // Reads a cell of the row the cursor is on in steps of 4 bytes and notes T while more follows
    // and F at the end.
    auto Pieces = [&](uint16_t in_column) {
        AutoPtr<SqlData> data(Talvik::Support::SqlDataFactory().CreateNewSqlData(
            *keys->GetSelectColumns()->GetColumn(in_column)->GetMetadata()));
        std::string flags;
        for (int32_t offset = 0;; offset += 4) {
            const bool more = keys->RetrieveData(in_column, data.Get(), offset, 4);
            flags += more ? "T" : "F";
            // The size limit ends the loop should an adapter go on reporting more data; the
            // longest value read here needs far fewer pieces.
            if (!more || flags.size() > 20)
                break;
        }
        return flags;
    };
    // 11 characters of UTF-16 or UTF-8: the piece count depends on the
    // encoding, the last one alone is false.
    const std::string rule = Pieces(14);
    // As UTF-16 the 11 characters take 22 bytes, read at offsets 0 to 20, which gives TTTTTF. As
    // UTF-8 they take 11 bytes and give TTF.
    EXPECT_EQ(std::string(rule.size() - 1, 'T') + "F", rule);
    EXPECT_GT(rule.size(), 1u);
    // Back to the first row, the one that carries a text in column 9.
    keys->SetCursorType(DSI_FORWARD_ONLY);
    keys->Move(DSI_DIR_NEXT, 0);
    Record direct;
    // An unwrapped result with the same text in column 9. Its sequence of flags is the reference
    // for the forwarded column, so the test needs no knowledge of the encoding.
    ScriptedResult same(w, DSI_META_FOREIGN_KEYS, {{{9, S(L"fk_col")}}}, direct);
    same.Move(DSI_DIR_NEXT, 0);
    AutoPtr<SqlData> data(Talvik::Support::SqlDataFactory().CreateNewSqlData(
        *same.GetSelectColumns()->GetColumn(9)->GetMetadata()));
    std::string expected;
    for (int32_t offset = 0;; offset += 4) {
        const bool more = same.RetrieveData(9, data.Get(), offset, 4);
        expected += more ? "T" : "F";
        if (!more)
            break;
    }
    // The first 17 characters are the name and the type -9; the unsigned and nullable marks behind
    // them are left out of the comparison.
    EXPECT_EQ("FK_COLUMN_NAME -9", ColumnType(*keys, 9).substr(0, 17));
    EXPECT_EQ(expected, Pieces(9));
    EXPECT_GT(expected.size(), 1u);

    Record pr;
    auto primary = Adapt(std::make_unique<PrimaryKeysResultAdapter>(),
                         new ScriptedResult(w, DSI_META_PRIMARY_KEYS, {{{6, I(3)}}, {{6, I(65)}}}, pr));
    primary->SetCursorType(DSI_FORWARD_ONLY);
    EXPECT_EQ("3|65", Column(*primary, 6));
    EXPECT_EQ("ORDINAL 4u", ColumnType(*primary, 6));

    Record sr;
    auto procedures = Adapt(std::make_unique<ProceduresResultAdapter>(),
                            new ScriptedResult(w, DSI_META_PROCEDURES, {{{3, I(0)}}, {{3, I(2)}}, {{3, NUL}}}, sr));
    procedures->SetCursorType(DSI_FORWARD_ONLY);
    // The procedure type is shifted by one, 0 to 1 and 2 to 3, while NULL stays NULL.
    EXPECT_EQ("1|3|NULL", Column(*procedures, 3));
    EXPECT_EQ(8, procedures->GetSelectColumns()->GetColumnCount());
    EXPECT_EQ(0u, Failure([&] { procedures->BulkFetch(1, {}); }).find("InvalidOperation [FuncNotSupported]"));
    EXPECT_EQ(0u, Failure([&] { primary->BulkFetch(1, {}); }).find("InvalidOperation [FuncNotSupported]"));
}

// ---------------------------------------------------------------------------
// Provider types. Source columns: 0 TYPE_NAME, 1 DATA_TYPE, 6 NULLABLE,
// 7 CASE_SENSITIVE, 8 SEARCHABLE, 9 UNSIGNED_ATTRIBUTE, 19 BEST_MATCH.

SRow TypeRow(const std::wstring& in_name, short in_type, V in_bestMatch, V in_unsigned = NUL)
{
    // Columns not listed read as NULL. The tests change single cells afterwards by assigning to
    // the row's column key.
    return {{0, S(in_name.c_str())}, {1, I(in_type)}, {6, I(1)}, {7, I(0)}, {8, I(3)}, {9, in_unsigned},
            {19, in_bestMatch}};
}

// A value counts only when its has-flag is set; the default restricts nothing.
struct Restriction {
    bool hasType = false;
    uint16_t type = 0;
    bool hasBest = false;
    bool best = false;
};

std::unique_ptr<ProviderTypesResultAdapter> Provider(CatalogWorld& in_world, const std::vector<SRow>& in_rows,
                                                     const Restriction& in_r, Record& io_record)
{
    auto adapter = std::make_unique<ProviderTypesResultAdapter>(in_r.hasType, in_r.type, in_r.hasBest, in_r.best);
    // The adapter reads the whole result inside TakeResult, so the rows and the record's settings
    // must be ready before this call.
    adapter->TakeResult(AutoPtr<IResult>(new ScriptedResult(in_world, DSI_META_TYPE_INFO, in_rows, io_record)));
    return adapter;
}

// "name code best" of each row the cursor returns.
std::vector<std::string> ProviderRows(ProviderTypesResultAdapter& in_adapter)
{
    // Reads from the cursor's position to the end, so SetCursorType must come before each call.
    std::vector<std::string> out;
    while (in_adapter.Move(DSI_DIR_NEXT, 0))
        out.push_back(Cell(in_adapter, 0) + " " + Cell(in_adapter, 1) + " " + Cell(in_adapter, 19));
    return out;
}

std::string Joined(const std::vector<std::string>& in_rows)
{
    std::string text;
    for (const std::string& row : in_rows)
        text += (text.empty() ? "" : "|") + row;
    return text;
}

TEST(SchemaAdapterTest, ProviderTypesEdgeCases)
{
    CatalogWorld w;
    // Expected rows are sorted by type code, with the chosen best match first within its code;
    // another candidate of that code drops to 0. In "unsigned", u becomes code 19 and keeps its 1
    // alone, while s and n share code 3, where s came first and n loses its 1. In "binary", vb is
    // no candidate because its BEST_MATCH is 0, so vb2 is the one to displace b.
    struct Case {
        const char* name;
        std::vector<SRow> rows;
        const char* expected;
    } cases[] = {
        {"char then varchar", {TypeRow(L"c", SQL_CHAR, I(1)), TypeRow(L"v", SQL_VARCHAR, I(1))}, "v 129 1|c 129 0"},
        {"varchar then char", {TypeRow(L"v", SQL_VARCHAR, I(1)), TypeRow(L"c", SQL_CHAR, I(1))}, "v 129 1|c 129 0"},
        {"long then char", {TypeRow(L"l", SQL_LONGVARCHAR, I(1)), TypeRow(L"c", SQL_CHAR, I(1))}, "c 129 1|l 129 0"},
        {"wide long then fixed", {TypeRow(L"wl", SQL_WLONGVARCHAR, I(1)), TypeRow(L"wc", SQL_WCHAR, I(1)),
                                  TypeRow(L"wv", SQL_WVARCHAR, I(1))},
         "wv 130 1|wl 130 0|wc 130 0"},
        {"binary", {TypeRow(L"b", SQL_BINARY, I(1)), TypeRow(L"vb", SQL_VARBINARY, I(0)),
                    TypeRow(L"vb2", SQL_VARBINARY, I(1))},
         "vb2 128 1|vb 128 0|b 128 0"},
        {"unsigned", {TypeRow(L"u", SQL_INTEGER, I(1), I(1)), TypeRow(L"s", SQL_INTEGER, I(1), I(0)),
                      TypeRow(L"n", SQL_INTEGER, I(1), NUL)},
         "s 3 1|n 3 0|u 19 1"},
        // An interval keeps its BEST_MATCH but is never the best of its code.
        {"interval", {TypeRow(L"i", SQL_INTERVAL_DAY, I(1)), TypeRow(L"j", SQL_INTERVAL_HOUR, I(1))}, "i 3 1|j 3 1"},
        {"null best match", {TypeRow(L"x", SQL_DOUBLE, NUL), TypeRow(L"y", SQL_DOUBLE, I(1))}, "x 5 1|y 5 0"},
        {"no best match", {TypeRow(L"x", SQL_DOUBLE, I(0)), TypeRow(L"y", SQL_DOUBLE, I(1))}, "y 5 1|x 5 0"},
    };
    for (const Case& c : cases) {
        Record r;
        auto adapter = Provider(w, c.rows, Restriction(), r);
        adapter->SetCursorType(DSI_FORWARD_ONLY);
        EXPECT_EQ(c.expected, Joined(ProviderRows(*adapter))) << c.name;
    }

    // Mapped cells: NULLABLE 2 is NULL, SEARCHABLE 3 reads 4 and 7 NULL.
    std::vector<SRow> rows = {TypeRow(L"a", SQL_INTEGER, I(1)), TypeRow(L"b", SQL_SMALLINT, I(1))};
    rows[0][6] = I(2);
    rows[1][8] = I(7);
    rows[1][7] = I(1);
    // Makes row a an unsigned INTEGER, code 19, so it sorts behind the SMALLINT b, code 2,
    // although it was supplied first.
    rows[0][9] = I(1);
    Record r;
    auto adapter = Provider(w, rows, Restriction(), r);
    adapter->SetCursorType(DSI_FORWARD_ONLY);
    std::string cells;
    while (adapter->Move(DSI_DIR_NEXT, 0))
        cells += Cell(*adapter, 0) + " " + Cell(*adapter, 6) + " " + Cell(*adapter, 7) + " " + Cell(*adapter, 8) +
                 " " + Cell(*adapter, 9) + "|";
    EXPECT_EQ("b 1 1 NULL NULL|a NULL 0 4 1|", cells);
    EXPECT_EQ("DATA_TYPE 5u", ColumnType(*adapter, 1));
    EXPECT_EQ("IS_NULLABLE -7u?", ColumnType(*adapter, 6));
    EXPECT_EQ("SEARCHABLE 4u", ColumnType(*adapter, 8));
    EXPECT_EQ("UNSIGNED_ATTRIBUTE -7u?", ColumnType(*adapter, 9));
    EXPECT_EQ(21, adapter->GetSelectColumns()->GetColumnCount());
    // Every column was asked for, once, before the rows were read; the
    // wrapped result's rows are not touched again.
    EXPECT_EQ(21u, r.needed.size());
    const size_t retrieved = r.retrieved.size();
    // Two rows of 21 columns, each cell read once while loading.
    EXPECT_EQ(42u, retrieved);
    adapter->SetDataNeeded(4, true);
    EXPECT_TRUE(adapter->GetDataNeeded(4));
    // The adapter keeps these flags itself: column 5 was not asked for on the adapter, though the
    // load did ask the wrapped result for it.
    EXPECT_FALSE(adapter->GetDataNeeded(5));
    EXPECT_EQ(21u, r.needed.size());

    // Pieces of a cell: offsets at and beyond the end give an empty value.
    adapter->SetCursorType(DSI_FORWARD_ONLY);
    ASSERT_TRUE(adapter->Move(DSI_DIR_NEXT, 0));
    AutoPtr<SqlData> name(Talvik::Support::SqlDataFactory().CreateNewSqlData(
        *adapter->GetSelectColumns()->GetColumn(0)->GetMetadata()));
    adapter->RetrieveData(0, name.Get(), 0, -1);
    // After a full read the data's length is the byte length of the value, 1 or 2 for this
    // one-letter name depending on the encoding.
    const uint32_t length = name->GetLength();
    ASSERT_GT(length, 0u);
    // A single byte leaves more to read exactly when the name is longer than one byte.
    EXPECT_EQ(length > 1, adapter->RetrieveData(0, name.Get(), 0, 1));
    EXPECT_EQ(1u, name->GetLength());
    for (uint32_t offset : {length, length + 5}) {
        EXPECT_FALSE(adapter->RetrieveData(0, name.Get(), static_cast<int32_t>(offset), 1)) << offset;
        // An empty piece must stay distinct from NULL, as the cell does have a value.
        EXPECT_FALSE(name->IsNull());
        EXPECT_EQ(0u, name->GetLength());
    }

    // Refusals, and the cursor after CloseCursor.
    std::string state;
    EXPECT_EQ("CellmarkingNotSupported", Failure([&] { adapter->MarkCell(0); }));
    EXPECT_EQ("CursorTypeNotSupported [3]", Failure([&] { adapter->SetCursorType(DSI_STATIC); }));
    EXPECT_EQ("ResultSetTraverseDirNotSupported [1]", Failure([&] { adapter->Move(DSI_DIR_FIRST, 0); }));
    // The indexes run from 0 to 20, so 21 is the first invalid one.
    EXPECT_EQ("InvalidColumnNum [21]", Failure([&] { adapter->RetrieveData(21, name.Get(), 0, -1); }));
    EXPECT_EQ(0u, Failure([&] { adapter->BulkFetch(1, {}); }).find("InvalidOperation [FuncNotSupported]"));
    adapter->CloseCursor();
    EXPECT_FALSE(adapter->Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ("InvalidCursorState", Failure([&] { adapter->RetrieveData(0, name.Get(), 0, -1); }, &state));
    EXPECT_EQ("24000", state);
    adapter->SetCursorType(DSI_FORWARD_ONLY);
    // After a rewind the cursor stands before the first row, so a read without a Move is refused
    // just as it is on a closed cursor.
    EXPECT_EQ("InvalidCursorState", Failure([&] { adapter->RetrieveData(0, name.Get(), 0, -1); }));
    EXPECT_EQ("b 2 1|a 19 1", Joined(ProviderRows(*adapter)));
    EXPECT_EQ(RESULT_SET, adapter->GetResultType());
    EXPECT_TRUE(adapter->HasRowCount());
    // Closing, rewinding and reading again were all served from the loaded rows.
    EXPECT_EQ(retrieved, r.retrieved.size());
    adapter.reset();
    EXPECT_EQ(1, r.deleted);
}

TEST(SchemaAdapterTest, ProviderTypesOverRandomTypeLists)
{
    CatalogWorld w;
    const Talvik::Support::SqlDataTypeUtilities utilities;
    const short pool[] = {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR,
                          SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY, SQL_INTERVAL_DAY, SQL_INTERVAL_YEAR_TO_MONTH,
                          SQL_INTERVAL_MINUTE_TO_SECOND, SQL_INTEGER, SQL_SMALLINT, SQL_NUMERIC, SQL_DECIMAL,
                          SQL_DOUBLE, SQL_FLOAT};
    // The fixed seed repeats the same lists on each run, so a failing round can be reproduced. The
    // generator's sequence is set by the standard, and plain % avoids the library distributions,
    // whose results may differ.
    std::mt19937 random(68);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<SRow> rows;
        std::map<std::string, short> sqlTypeOf;
        const int count = 1 + static_cast<int>(random() % 14);
        for (int i = 0; i < count; ++i) {
            const short type = pool[random() % (sizeof(pool) / sizeof(pool[0]))];
            const unsigned pick = random() % 3;
            // pick 0 gives NULL, 1 gives 0 and 2 gives 1, so all three kinds of BEST_MATCH occur.
            const V best = pick == 0 ? NUL : I(pick - 1);
            const V isUnsigned = random() % 2 ? I(static_cast<long long>(random() % 2)) : NUL;
            // The index makes names unique, which lets sqlTypeOf lead from an output row back to
            // its source type.
            const std::wstring name = L"t" + std::to_wstring(i);
            rows.push_back(TypeRow(name, type, best, isUnsigned));
            sqlTypeOf[U8(talvik_wstring(name))] = type;
        }
        Record r;
        auto all = Provider(w, rows, Restriction(), r);
        all->SetCursorType(DSI_FORWARD_ONLY);
        // (name, code, BEST_MATCH) of every row in key order.
        struct Out {
            std::string name;
            unsigned code;
            bool bestValue;
            bool standing;
        };
        std::vector<Out> out;
        while (all->Move(DSI_DIR_NEXT, 0))
            out.push_back({Cell(*all, 0), static_cast<unsigned>(std::stoul(Cell(*all, 1))), Cell(*all, 19) == "1",
                           false});
        // Without a restriction no row may be dropped or doubled.
        ASSERT_EQ(rows.size(), out.size());
        // Key order by code; the best of a code is its first row, when that
        // reads 1 and is not an interval.
        for (size_t i = 0; i < out.size(); ++i) {
            if (i > 0) {
                ASSERT_LE(out[i - 1].code, out[i].code);
            }
            const bool first = i == 0 || out[i - 1].code != out[i].code;
            // standing tells whether a row really is the best of its code, as opposed to merely
            // reading 1. At most one row per code can have it, since only the first is considered.
            out[i].standing = first && out[i].bestValue && !utilities.IsIntervalType(sqlTypeOf[out[i].name]);
        }
        // The family preference, from the source order: the first candidate,
        // displaced by a variable type after a fixed one or by any type after
        // a long one.
        struct Family {
            short fixed, variable, isLong;
        } families[] = {{SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR},
                        {SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR},
                        {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY}};
        for (const Family& f : families) {
            std::string expected;
            // Holds the SQL type of the current winner. 0 means none yet and equals none of the
            // family types.
            short state = 0;
            for (const SRow& row : rows) {
                const short type = static_cast<short>(row.at(1).number);
                // A NULL BEST_MATCH counts as a candidate, like a nonzero one.
                const bool candidate = row.at(19).kind == V::NUL || row.at(19).number != 0;
                if (!candidate || (type != f.fixed && type != f.variable && type != f.isLong))
                    continue;
                // With CHAR, VARCHAR, LONGVARCHAR in that order, CHAR wins first, VARCHAR
                // displaces it and LONGVARCHAR changes nothing. With LONGVARCHAR, CHAR, VARCHAR
                // each one displaces the one before. A second type of the same kind does not
                // displace the first.
                if (state == 0 || (state == f.fixed && type == f.variable) || (state == f.isLong && type != f.isLong)) {
                    expected = U8(talvik_wstring(row.at(0).text));
                    state = type;
                }
            }
            // Stays empty when no row of the family stands, which matches an expected name that is
            // empty because there was no candidate.
            std::string got;
            for (const Out& o : out)
                if (o.standing && o.code == utilities.GetDBTYPEForSQLType(f.fixed, true))
                    got = o.name;
            EXPECT_EQ(expected, got) << f.fixed;
        }
        // Restrictions select what the reference filter selects, in order;
        // the row count matches, and the rows come again after SetCursorType.
        std::vector<Restriction> restrictions;
        for (unsigned code : {3u, 5u, 128u, 129u, 130u, 131u, 7u})
            for (int best = -1; best <= 1; ++best)
                restrictions.push_back({true, static_cast<uint16_t>(code), best >= 0, best == 1});
        restrictions.push_back({false, 0, true, true});
        restrictions.push_back({false, 0, true, false});
        for (const Restriction& restriction : restrictions) {
            std::vector<std::string> expected;
            for (const Out& o : out)
                if ((!restriction.hasType || o.code == restriction.type) &&
                    (!restriction.hasBest || o.standing == restriction.best))
                    expected.push_back(o.name + " " + std::to_string(o.code) + " " + (o.bestValue ? "1" : "0"));
            Record rr;
            // The restriction is fixed at construction, so each one needs its own adapter and its
            // own result to load.
            auto adapter = Provider(w, rows, restriction, rr);
            adapter->SetCursorType(DSI_FORWARD_ONLY);
            const std::vector<std::string> got = ProviderRows(*adapter);
            const std::string what = std::to_string(restriction.hasType) + "/" + std::to_string(restriction.type) +
                                     "/" + std::to_string(restriction.hasBest) + "/" + std::to_string(restriction.best);
            EXPECT_EQ(Joined(expected), Joined(got)) << what;
            // Starts at a value no list of at most 14 rows can reach, so a count that was not
            // written shows up.
            uint64_t rowCount = 99;
            EXPECT_TRUE(adapter->GetRowCount(rowCount));
            EXPECT_EQ(got.size(), rowCount) << what;
            adapter->SetCursorType(DSI_FORWARD_ONLY);
            EXPECT_EQ(Joined(got), Joined(ProviderRows(*adapter))) << what;
        }
    }
}

TEST(SchemaAdapterTest, FailingLoadPassesOnAndKeepsTheResultForTheCaller)
{
    CatalogWorld w;
    Record r;
    // Must be set before TakeResult, because the load that calls Move happens inside it.
    r.moveThrows = true;
    auto adapter = std::make_unique<ProviderTypesResultAdapter>(false, 0, false, false);
    EXPECT_EQ("GenErr1", Failure([&] {
                  adapter->TakeResult(AutoPtr<IResult>(new ScriptedResult(w, DSI_META_TYPE_INFO, {}, r)));
              }));
    // The error leaves the result undeleted and in the adapter's hands. Destroying the adapter
    // below then deletes it, and the count of 1 shows that this happens once.
    EXPECT_EQ(0, r.deleted);
    adapter.reset();
    EXPECT_EQ(1, r.deleted);
}

}  // namespace

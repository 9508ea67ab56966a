/*
 * Reads a type-information result to its end once, converts its rows to OLE DB column types and
 * codes, and then serves them from memory in type-code order. TakeResult drives this: it wraps the
 * columns, loads the rows and selects the range that the constructor's filters ask for. During
 * loading, Insert decides which row of a type code is the best match and files the others behind
 * it. Move, RetrieveData and GetRowCount then work on m_rows alone, so TakeResult must come first.
 */
#include "ProviderTypesResultAdapter.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "DSIException.h"
#include "IColumn.h"
#include "IColumns.h"
#include "NumberConverter.h"
#include "SingletonWrapperT.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "tool.h"

#include "OLEDBAdapterSupport.h"

namespace Talvik {
namespace DSI {

using Support::AutoArrayPtr;
using Support::AutoPtr;
using Support::SingletonWrapperT;
using Support::SqlData;
using Support::talvik_wstring;

namespace {

// Zero-based positions in the wrapped result. The same numbers index the holders, the cells of a
// Row and the columns a caller asks for.
const uint16_t COL_DATA_TYPE = 1;
const uint16_t COL_NULLABLE = 6;
const uint16_t COL_CASE_SENSITIVE = 7;
const uint16_t COL_SEARCHABLE = 8;
const uint16_t COL_UNSIGNED_ATTRIBUTE = 9;
const uint16_t COL_FIXED_PREC_SCALE = 10;
const uint16_t COL_AUTO_UNIQUE_VALUE = 11;
const uint16_t COL_BEST_MATCH = 19;

[[noreturn]] void ThrowKey(Support::DiagState in_state, const wchar_t* in_key, int32_t in_number = -1)
{
    ParamVector params;
    if (in_number >= 0)
        params.push_back(Support::NumberConverter::ConvertInt32ToWString(in_number));
    TALVIK_THROW(DSIException(in_state, talvik_wstring(in_key), params));
}

[[noreturn]] void ThrowBadColumn(uint16_t in_column)
{
    TALVIK_THROW(BadColumnException(talvik_wstring(L"InvalidColumnNum"),
                                    ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_column))));
}

// Gives a cell its own copy. The holders are overwritten by the next row, and Byte passes the
// address of its own parameter, so a borrowed pointer would go stale. A zero length skips the
// memcpy.
AutoArrayPtr<unsigned char> Bytes(const void* in_bytes, uint32_t in_length)
{
    AutoArrayPtr<unsigned char> bytes(in_length);
    if (in_length)
        std::memcpy(bytes.Get(), in_bytes, in_length);
    return bytes;
}

AutoArrayPtr<unsigned char> Byte(unsigned char in_value)
{
    return Bytes(&in_value, 1);
}

// The family states are indexed character, wide, binary; each family prefers
// its first candidate, except that the variable type displaces an earlier
// fixed one and any type an earlier long one.
struct Family {
    int16_t fixed;
    int16_t variable;
    int16_t isLong;
};
const Family FAMILIES[3] = {{SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR},
                            {SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR},
                            {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY}};

}  // namespace

ProviderTypesResultAdapter::ProviderTypesResultAdapter(bool in_hasDataType, uint16_t in_dataType,
                                                       bool in_hasBestMatch, bool in_bestMatch)
    : m_first(m_rows.end()),
      m_end(m_rows.end()),
      m_current(m_rows.end()),
      m_isStarted(false),
      m_isPositioned(false),
      m_hasDataType(in_hasDataType),
      m_dataType(in_dataType),
      m_hasBestMatch(in_hasBestMatch),
      m_bestMatch(in_bestMatch)
{
}

ProviderTypesResultAdapter::~ProviderTypesResultAdapter()
{
    // The column adapter borrows the wrapped result's list: it goes first.
    m_columns.Reset();
    m_rows.clear();
}

// The order matters: the column adapter and LoadResultData both need m_result in place, and
// SelectRange searches the rows that LoadResultData made.
void ProviderTypesResultAdapter::TakeResult(AutoPtr<IResult> in_result)
{
    m_result = std::move(in_result);
    InitializeColumnsAdapter();
    LoadResultData();
    SelectRange();
}

void ProviderTypesResultAdapter::InitializeColumnsAdapter()
{
    // The replacements describe the converted cells: two bytes for DATA_TYPE, four for SEARCHABLE,
    // one for the flags. A changed conversion in LoadResultData needs the same change here.
    AutoPtr<ColumnsMetadataAdapter> columns(new ColumnsMetadataAdapter(m_result->GetSelectColumns()));
    columns->AddMappedColumn(COL_DATA_TYPE, OLEDB::MakeMappedColumn(L"DATA_TYPE", SQL_SMALLINT, true, false));
    columns->AddMappedColumn(COL_NULLABLE, OLEDB::MakeMappedColumn(L"IS_NULLABLE", SQL_BIT, false, true));
    columns->AddMappedColumn(COL_CASE_SENSITIVE, OLEDB::MakeMappedColumn(L"CASE_SENSITIVE", SQL_BIT, false, false));
    columns->AddMappedColumn(COL_AUTO_UNIQUE_VALUE,
                             OLEDB::MakeMappedColumn(L"AUTO_UNIQUE_VALUE", SQL_BIT, false, false));
    columns->AddMappedColumn(COL_SEARCHABLE, OLEDB::MakeMappedColumn(L"SEARCHABLE", SQL_INTEGER, true, false));
    columns->AddMappedColumn(COL_FIXED_PREC_SCALE,
                             OLEDB::MakeMappedColumn(L"FIXED_PREC_SCALE", SQL_BIT, false, false));
    columns->AddMappedColumn(COL_UNSIGNED_ATTRIBUTE,
                             OLEDB::MakeMappedColumn(L"UNSIGNED_ATTRIBUTE", SQL_BIT, false, true));
    m_columns = std::move(columns);
}

void ProviderTypesResultAdapter::LoadResultData()
{
    m_rows.clear();
    m_first = m_end = m_current = m_rows.end();
    const uint16_t count = m_result->GetSelectColumns()->GetColumnCount();
    // Column 19's bookkeeping needs the whole type-information layout.
    TALVIK_ASSERT(count > COL_BEST_MATCH);
    m_dataNeeded.resize(count, false);
    SingletonWrapperT<Support::SqlDataFactory>::GetInstance();
    const Support::SqlDataTypeUtilities* utilities = SingletonWrapperT<Support::SqlDataTypeUtilities>::GetInstance();

    // One holder per column is reused for all rows. The types come from the wrapped result, not
    // from m_columns, because the holders receive source values before conversion.
    std::vector<AutoPtr<SqlData>> holders;
    holders.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        m_result->SetDataNeeded(i, true);
        holders.push_back(OLEDB::MakeHolder(*m_result, i));
    }
    m_result->SetCursorType(DSI_FORWARD_ONLY);

    int16_t families[3] = {0, 0, 0};
    while (m_result->Move(DSI_DIR_NEXT, 1)) {
        for (uint16_t i = 0; i < count; ++i) {
            // Clears the null mark the previous row may have left. All columns are fetched before
            // the conversion starts, because DATA_TYPE at 1 needs the unsigned attribute at 9.
            holders[i]->SetNull(false);
            m_result->RetrieveData(i, holders[i].Get(), 0, -1);
        }
        uint16_t typeCode = 0;
        int16_t sqlType = 0;
        bool candidate = true;
        Row row(count);
        for (uint16_t i = 0; i < count; ++i) {
            SqlData& holder = *holders[i];
            if (COL_BEST_MATCH == i && holder.IsNull()) {
                // A best match the source leaves open counts as true.
                holder.SetNull(false);
                *static_cast<unsigned char*>(holder.GetBuffer()) = 1;
            }
            if (holder.IsNull())
                continue;
            Cell& cell = row[i];
            cell.isNull = false;
            // Columns 1 and 6 to 11 carry integer codes. IntegerOf is kept to these, as its
            // default case would read two bytes from a holder of another type, such as text.
            const bool isCode = COL_DATA_TYPE == i || (COL_NULLABLE <= i && i <= COL_AUTO_UNIQUE_VALUE);
            const int64_t value = isCode ? OLEDB::IntegerOf(holder) : 0;
            switch (i) {
            case COL_DATA_TYPE: {
                sqlType = static_cast<int16_t>(value);
                SqlData& attribute = *holders[COL_UNSIGNED_ATTRIBUTE];
                const bool isSigned = attribute.IsNull() || 0 == OLEDB::IntegerOf(attribute);
                typeCode = utilities->GetDBTYPEForSQLType(sqlType, isSigned);
                cell.bytes = Bytes(&typeCode, sizeof(typeCode));
                break;
            }
            case COL_NULLABLE:
                // ODBC also has 2 for unknown nullability; that and other values become NULL,
                // which the replaced IS_NULLABLE column permits.
                if (0 == value || 1 == value)
                    cell.bytes = Byte(static_cast<unsigned char>(value));
                else
                    cell.isNull = true;
                break;
            case COL_SEARCHABLE:
                if (0 <= value && value <= 3) {
                    // OLE DB numbers searchability from 1 where ODBC starts at 0: SQL_PRED_BASIC,
                    // 2, is stored as 3, and SQL_SEARCHABLE, 3, as 4.
                    const uint32_t searchable = static_cast<uint32_t>(value + 1);
                    cell.bytes = Bytes(&searchable, sizeof(searchable));
                } else {
                    cell.isNull = true;
                }
                break;
            case COL_CASE_SENSITIVE:
            case COL_UNSIGNED_ATTRIBUTE:
            case COL_FIXED_PREC_SCALE:
            case COL_AUTO_UNIQUE_VALUE: cell.bytes = Byte(1 == value ? 1 : 0); break;
            case COL_BEST_MATCH:
                // sqlType is already set, since column 1 comes before column 19 in this loop.
                // Interval types and rows whose own flag is 0 do not stand for election.
                candidate = !utilities->IsIntervalType(sqlType) &&
                            0 != *static_cast<const unsigned char*>(holder.GetBuffer());
                cell.bytes = Bytes(holder.GetBuffer(), holder.GetLength());
                break;
            default: cell.bytes = Bytes(holder.GetBuffer(), holder.GetLength()); break;
            }
        }
        if (!candidate) {
            // True in the key means not the best match, so the row sorts after the elected one of
            // its type code.
            m_rows.emplace(Key(typeCode, true), std::move(row));
            continue;
        }
        Insert(Key(typeCode, false), std::move(row), sqlType, families);
    }
    m_result->CloseCursor();
}

// Files a candidate and settles which row is best. Say three character types share one code:
// LONGVARCHAR arrives first and is elected, CHAR displaces it, VARCHAR displaces CHAR, and a later
// CHAR goes under the other key with BEST_MATCH 0. A type outside the families is elected when its
// code has no best row yet.
void ProviderTypesResultAdapter::Insert(Key in_key, Row&& in_row, int16_t in_sqlType, int16_t (&io_families)[3])
{
    const Key best(in_key.first, false);
    const Key other(in_key.first, true);
    for (int f = 0; f < 3; ++f) {
        const Family& family = FAMILIES[f];
        if (in_sqlType != family.fixed && in_sqlType != family.variable && in_sqlType != family.isLong)
            continue;
        int16_t& state = io_families[f];
        const auto elected = m_rows.find(best);
        // State 0 means no type of this family has been elected. The lookup is needed as well,
        // because the state belongs to the family and not to the type code: a member with a code
        // of its own may find no elected row there.
        if (0 == state || elected == m_rows.end()) {
            state = in_sqlType;
            m_rows.emplace(best, std::move(in_row));
            return;
        }
        if ((state == family.fixed && in_sqlType == family.variable) ||
            (state == family.isLong && in_sqlType != family.isLong)) {
            // The old row is moved out before erase destroys it, then filed again under the other
            // key, since the key of a stored element cannot be changed in place.
            Row displaced = std::move(elected->second);
            m_rows.erase(elected);
            displaced[COL_BEST_MATCH].bytes = Byte(0);
            displaced[COL_BEST_MATCH].isNull = false;
            m_rows.emplace(best, std::move(in_row));
            m_rows.emplace(other, std::move(displaced));
            state = in_sqlType;
            return;
        }
        in_row[COL_BEST_MATCH].bytes = Byte(0);
        in_row[COL_BEST_MATCH].isNull = false;
        m_rows.emplace(other, std::move(in_row));
        return;
    }
    if (m_rows.find(best) == m_rows.end()) {
        m_rows.emplace(best, std::move(in_row));
        return;
    }
    in_row[COL_BEST_MATCH].bytes = Byte(0);
    in_row[COL_BEST_MATCH].isNull = false;
    m_rows.emplace(other, std::move(in_row));
}

// Keys order by code, then false before true. For type 3 without a best-match filter, the bounds
// (3, false) and (3, true) span both kinds; with the filter true, the range is just (3, false). If
// nothing matches, m_first equals m_end and the result is empty.
void ProviderTypesResultAdapter::SelectRange()
{
    if (!m_hasDataType) {
        m_first = m_rows.begin();
        m_end = m_rows.end();
    } else if (!m_hasBestMatch) {
        m_first = m_rows.lower_bound(Key(m_dataType, false));
        m_end = m_rows.upper_bound(Key(m_dataType, true));
    } else {
        const auto range = m_rows.equal_range(Key(m_dataType, !m_bestMatch));
        m_first = range.first;
        m_end = range.second;
    }
    m_current = m_first;
    m_isStarted = false;
    m_isPositioned = true;
}

// Skips rows the best-match filter excludes. The key's flag is the inverse of best match, so
// equality with m_bestMatch means exclusion. This is needed when no data type was given, as
// SelectRange then takes all rows.
ProviderTypesResultAdapter::Rows::iterator ProviderTypesResultAdapter::Allowed(Rows::iterator in_from) const
{
    if (!m_hasBestMatch)
        return in_from;
    while (in_from != m_end && in_from->first.second == m_bestMatch)
        ++in_from;
    return in_from;
}

void ProviderTypesResultAdapter::CloseCursor()
{
    m_current = m_end;
}

// Recorded for GetDataNeeded only; the rows were loaded with all columns already, so nothing is
// passed to the wrapped result.
void ProviderTypesResultAdapter::SetDataNeeded(uint16_t in_column, bool in_dataNeeded)
{
    if (in_column >= m_dataNeeded.size())
        ThrowBadColumn(in_column);
    m_dataNeeded[in_column] = in_dataNeeded;
}

bool ProviderTypesResultAdapter::GetDataNeeded(uint16_t in_column)
{
    if (in_column >= m_dataNeeded.size())
        ThrowBadColumn(in_column);
    return m_dataNeeded[in_column];
}

// Returns true while bytes remain after this piece. A 10-byte cell read at offset 4 with a limit
// of 4 copies bytes 4 to 7 and returns true; at offset 8 it copies two and returns false. A limit
// of -1 asks for the whole value and ignores the offset.
bool ProviderTypesResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                              int32_t in_maxSize)
{
    if (!m_isStarted || m_current == m_end)
        ThrowKey(Support::DIAG_INVALID_CURSOR_STATE, L"InvalidCursorState");
    if (in_column >= m_current->second.size())
        ThrowBadColumn(in_column);
    const Cell& cell = m_current->second[in_column];
    if (cell.isNull) {
        io_data->SetNull(true);
        return false;
    }
    io_data->SetNull(false);
    const uint32_t length = cell.bytes.GetLength();
    uint32_t offset = 0;
    uint32_t count = length;
    if (-1 != in_maxSize) {
        offset = in_offset < 0 ? 0 : static_cast<uint32_t>(in_offset);
        if (offset >= length) {
            io_data->SetLength(0);
            return false;
        }
        count = length - offset;
        if (in_maxSize >= 0 && static_cast<uint32_t>(in_maxSize) < count)
            count = static_cast<uint32_t>(in_maxSize);
    }
    io_data->SetLength(count);
    // A fixed holder ignores SetLength and keeps its type's size, a capped one
    // stops at its capacity: the length read back is the room the copy has.
    TOOL_ASSERT_TEXT(count <= io_data->GetLength(), "in_sizeToCopy <= in_destSize");
    if (count)
        std::memcpy(io_data->GetBuffer(), cell.bytes.Get() + offset, count);
    return offset + count < length;
}

void ProviderTypesResultAdapter::MarkCell(uint16_t)
{
    ThrowKey(Support::DIAG_GENERAL_ERROR, L"CellmarkingNotSupported");
}

DSIResultType ProviderTypesResultAdapter::GetResultType()
{
    return RESULT_SET;
}

bool ProviderTypesResultAdapter::HasRowCount()
{
    return true;
}

bool ProviderTypesResultAdapter::GetRowCount(uint64_t& out_count)
{
    uint64_t count = 0;
    for (Rows::iterator it = Allowed(m_first); it != m_end; it = Allowed(std::next(it)))
        ++count;
    out_count = count;
    return true;
}

IColumns* ProviderTypesResultAdapter::GetSelectColumns()
{
    return m_columns.Get();
}

void ProviderTypesResultAdapter::SetCursorType(DSICursorType in_cursorType)
{
    if (DSI_FORWARD_ONLY != in_cursorType)
        ThrowKey(Support::DIAG_GENERAL_ERROR, L"CursorTypeNotSupported", in_cursorType);
    // Rewinds to before the first row, so the rows can be read again even after CloseCursor.
    m_current = m_first;
    m_isStarted = false;
    m_isPositioned = true;
}

void ProviderTypesResultAdapter::SetFetchRowsetSize(uint32_t) {}

bool ProviderTypesResultAdapter::Move(DSIDirection in_direction, int32_t)
{
    if (DSI_DIR_NEXT != in_direction)
        ThrowKey(Support::DIAG_GENERAL_ERROR, L"ResultSetTraverseDirNotSupported", in_direction);
    if (!m_isPositioned || m_current == m_end)
        return false;
    // The first call does not step, because m_current already stands at the start of the range; it
    // only skips excluded rows. Setting m_isStarted lets RetrieveData read and makes later calls
    // advance.
    m_current = Allowed(m_isStarted ? std::next(m_current) : m_current);
    m_isStarted = true;
    return m_current != m_end;
}

}  // namespace DSI
}  // namespace Talvik

/*
 * Presents catalog results under the column types and codes of OLE DB schema rowsets, converting
 * values as they are read and storing no rows. SchemaResultAdapter holds the wrapped result and
 * passes cursor calls straight to it. StreamingSchemaResultAdapter adds replaced column metadata
 * and a holder for each source column it must read itself; its derived adapters supply the lists
 * and choose a conversion in RetrieveData. ProceduresResultAdapter converts a single column and
 * keeps the source metadata. TakeResult must run before the other calls, since they use m_result
 * directly.
 */
#include "SchemaResultAdapter.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "DSIColumnMetadata.h"
#include "DSIResultSetColumn.h"
#include "DSITypeUtilities.h"
#include "IColumn.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

#include "OLEDBAdapterSupport.h"

namespace Talvik {
namespace DSI {

using Support::AutoPtr;
using Support::SingletonWrapperT;
using Support::SqlData;
using Support::talvik_wstring;

namespace OLEDB {

AutoPtr<IColumn> MakeMappedColumn(const wchar_t* in_name, int16_t in_sqlType, bool in_isUnsigned,
                                  bool in_nullable)
{
    AutoPtr<Support::SqlTypeMetadata> type(
        SingletonWrapperT<Support::SqlTypeMetadataFactory>::GetInstance()->CreateNewSqlTypeMetadata(
            in_sqlType, in_isUnsigned, Support::TDW_BUFFER_OWNED));
    AutoPtr<DSIColumnMetadata> metadata(new DSIColumnMetadata());
    metadata->m_label = talvik_wstring(in_name);
    metadata->m_name = talvik_wstring(in_name);
    metadata->m_unnamed = false;
    metadata->m_autoUnique = false;
    metadata->m_caseSensitive = false;
    metadata->m_searchable = DSI_PRED_NONE;
    metadata->m_updatable = DSI_READ_ONLY;
    metadata->m_nullable = in_nullable ? DSI_NULLABLE : DSI_NO_NULLS;
    return AutoPtr<IColumn>(new DSIResultSetColumn(std::move(type), std::move(metadata)));
}

// Uses the metadata of the wrapped result's own column, so the holder fits the source value and
// not the type a mapped column shows. For IS_GRANTABLE that is a text holder, although callers see
// SQL_BIT.
AutoPtr<SqlData> MakeHolder(IResult& in_result, uint16_t in_column)
{
    IColumns* columns = in_result.GetSelectColumns();
    TALVIK_ASSERT(columns);
    IColumn* column = columns->GetColumn(in_column);
    return AutoPtr<SqlData>(
        SingletonWrapperT<Support::SqlDataFactory>::GetInstance()->CreateNewSqlData(*column->GetMetadata()));
}

// Callers must test IsNull first. Signedness decides how the same bytes widen: a SMALLINT with all
// 16 bits set gives 65535 when unsigned and -1 when signed. The memcpy calls avoid reading a wider
// integer through a pointer that may not be aligned for it.
int64_t IntegerOf(SqlData& in_data)
{
    const void* buffer = in_data.GetBuffer();
    TALVIK_ASSERT(buffer);
    const bool isUnsigned = in_data.GetMetadata()->IsUnsigned();
    switch (in_data.GetMetadata()->GetSqlType()) {
    case SQL_BIT:
        return *static_cast<const unsigned char*>(buffer);
    case SQL_TINYINT:
        return isUnsigned ? static_cast<int64_t>(*static_cast<const uint8_t*>(buffer))
                          : static_cast<int64_t>(*static_cast<const int8_t*>(buffer));
    case SQL_INTEGER: {
        int32_t value;
        std::memcpy(&value, buffer, sizeof(value));
        return isUnsigned ? static_cast<int64_t>(static_cast<uint32_t>(value)) : value;
    }
    case SQL_BIGINT: {
        int64_t value;
        std::memcpy(&value, buffer, sizeof(value));
        return value;
    }
    default: {
        // SQL_SMALLINT, the type of every code column of the layouts.
        int16_t value;
        std::memcpy(&value, buffer, sizeof(value));
        return isUnsigned ? static_cast<int64_t>(static_cast<uint16_t>(value)) : value;
    }
    }
}

void WriteUInt16(SqlData* io_data, uint16_t in_value)
{
    // Two bytes are written without a look at the target's type, so io_data must have that much
    // room. The null mark is cleared because the caller may reuse a holder from a NULL row.
    io_data->SetNull(false);
    std::memcpy(io_data->GetBuffer(), &in_value, sizeof(in_value));
}

[[noreturn]] void ThrowNotSupported(const char* in_file, int in_line)
{
    std::vector<talvik_wstring> params;
    params.push_back(talvik_wstring("FuncNotSupported"));
    params.push_back(talvik_wstring(in_file));
    params.push_back(Support::NumberConverter::ConvertInt32ToWString(in_line));
    TALVIK_THROW(Support::InvalidOperationException(Support::SupportError(Support::SI_ERR_INVALID_OPR), params));
}

}  // namespace OLEDB

namespace {

const char* const FILE_NAME = "Client/OLEDB/SchemaResultAdapter";

// Referential-rule names by ODBC code; 1 (SQL_RESTRICT) has none.
const wchar_t* RuleName(int64_t in_code)
{
    // A nullptr, for 1 or an unknown code, is turned into a NULL column value by
    // ForeignKeysResultAdapter.
    switch (in_code) {
    case 0: return L"CASCADE";
    case 2: return L"SET NULL";
    case 3: return L"NO ACTION";
    case 4: return L"SET DEFAULT";
    default: return nullptr;
    }
}

void WriteFlag(SqlData* io_data, bool in_flag)
{
    io_data->SetNull(false);
    *static_cast<unsigned char*>(io_data->GetBuffer()) = in_flag ? 1 : 0;
}

}  // namespace

// ColumnsMetadataAdapter ----------------------------------------------------

ColumnsMetadataAdapter::ColumnsMetadataAdapter(IColumns* in_columns) : m_columns(in_columns)
{
    TALVIK_ASSERT(in_columns);
}

ColumnsMetadataAdapter::~ColumnsMetadataAdapter() {}

IColumn* ColumnsMetadataAdapter::GetColumn(uint16_t in_columnNum) const
{
    // A replacement hides the source column of the same number; a number without one falls through
    // to the source.
    if (IColumn* mapped = m_mappedColumns.Get(in_columnNum))
        return mapped;
    return m_columns->GetColumn(in_columnNum);
}

uint16_t ColumnsMetadataAdapter::GetColumnCount() const
{
    // Mapping replaces columns and adds none, so the source's count still holds.
    return m_columns->GetColumnCount();
}

void ColumnsMetadataAdapter::LogColumns(Support::ILogger* in_log) const
{
    TALVIK_ASSERT(in_log);
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, "Talvik::DSI", "ColumnsMetadataAdapter", "LogColumns");
    for (auto it = m_mappedColumns.begin(); it != m_mappedColumns.end(); ++it)
        it->second->LogColumn(in_log);
}

void ColumnsMetadataAdapter::AddMappedColumn(uint16_t in_columnNum, AutoPtr<IColumn> in_column)
{
    m_mappedColumns.TakeOwnership(in_columnNum, in_column.Detach());
}

// SchemaResultAdapter -------------------------------------------------------

SchemaResultAdapter::SchemaResultAdapter() {}

SchemaResultAdapter::~SchemaResultAdapter() {}

uint32_t SchemaResultAdapter::BulkFetch(uint32_t, const std::vector<IBulkProcessor*>&)
{
    OLEDB::ThrowNotSupported(FILE_NAME, __LINE__);
}

void SchemaResultAdapter::CloseCursor()
{
    m_result->CloseCursor();
}

bool SchemaResultAdapter::GetDataNeeded(uint16_t in_column)
{
    return m_result->GetDataNeeded(in_column);
}

void SchemaResultAdapter::MarkCell(uint16_t in_column)
{
    m_result->MarkCell(in_column);
}

DSIResultType SchemaResultAdapter::GetResultType()
{
    return m_result->GetResultType();
}

bool SchemaResultAdapter::HasRowCount()
{
    return m_result->HasRowCount();
}

bool SchemaResultAdapter::GetRowCount(uint64_t& out_count)
{
    return m_result->GetRowCount(out_count);
}

// Answering false tells callers to fetch row by row; BulkFetch throws if it is called anyway.
bool SchemaResultAdapter::IsBulkFetchSupported(std::set<uint32_t>&)
{
    return false;
}

void SchemaResultAdapter::SetCursorType(DSICursorType in_cursorType)
{
    m_result->SetCursorType(in_cursorType);
}

void SchemaResultAdapter::SetFetchRowsetSize(uint32_t in_rowsetSize)
{
    m_result->SetFetchRowsetSize(in_rowsetSize);
}

bool SchemaResultAdapter::Move(DSIDirection in_direction, int32_t in_offset)
{
    return m_result->Move(in_direction, in_offset);
}

// StreamingSchemaResultAdapter ----------------------------------------------

StreamingSchemaResultAdapter::StreamingSchemaResultAdapter()
    : m_dataTypeColumn(UINT16_MAX), m_unsignedColumn(UINT16_MAX)
{
}

StreamingSchemaResultAdapter::~StreamingSchemaResultAdapter()
{
    // The column adapter, then the holders, then (in the base) the result.
    m_columns.Reset();
    m_holders.DeleteClear();
}

// The lists come from the derived class through virtual calls, which would not reach it from the
// base constructor, so they are fetched here. The column adapter and the holders are both built
// from the new m_result, so it has to be set first.
void StreamingSchemaResultAdapter::TakeResult(AutoPtr<IResult> in_result)
{
    m_result = std::move(in_result);
    // Built aside, so that a failure leaves the pieces made so far deleted.
    AutoPtr<ColumnsMetadataAdapter> columns(new ColumnsMetadataAdapter(m_result->GetSelectColumns()));
    for (const MappedColumn& c : MappedColumns())
        columns->AddMappedColumn(c.column, OLEDB::MakeMappedColumn(c.name, c.sqlType, c.isUnsigned, c.nullable));
    m_columns = std::move(columns);
    for (uint16_t column : HolderColumns())
        m_holders.TakeOwnership(column, OLEDB::MakeHolder(*m_result, column).Detach());
}

IColumns* StreamingSchemaResultAdapter::GetSelectColumns()
{
    return m_columns.Get();
}

// In the columns adapter, for example, a request for 11 marks 28 as well. Adapters without a type
// column leave both numbers at UINT16_MAX, so the test matches no real column there.
void StreamingSchemaResultAdapter::SetDataNeeded(uint16_t in_column, bool in_dataNeeded)
{
    // DATA_TYPE is converted with the unsigned attribute, so both are read.
    if (in_dataNeeded && in_column == m_dataTypeColumn)
        m_result->SetDataNeeded(m_unsignedColumn, true);
    m_result->SetDataNeeded(in_column, in_dataNeeded);
}

// Fetches the whole value of the current row into the column's own holder. The next Read of the
// same column overwrites it, while different columns can be held side by side. in_column must be
// listed in the derived HolderColumns, or the assertion fails.
SqlData& StreamingSchemaResultAdapter::Read(uint16_t in_column)
{
    SqlData* found = m_holders.Get(in_column);
    TALVIK_ASSERT(found);
    SqlData& holder = *found;
    m_result->RetrieveData(in_column, &holder, 0, -1);
    return holder;
}

// in_asValue picks how the text is made: from the holder as a value, or from its raw bytes,
// decoded with the encoding in its metadata. YES gives 1, other text such as NO gives 0, and NULL
// stays NULL. The one-byte result is written in a single call, so false is returned: no more data
// follows.
bool StreamingSchemaResultAdapter::FlagFromText(uint16_t in_column, SqlData* io_data, bool in_asValue)
{
    SqlData& holder = Read(in_column);
    if (holder.IsNull()) {
        io_data->SetNull(true);
        return false;
    }
    const talvik_wstring text =
        in_asValue ? talvik_wstring(holder)
                   : talvik_wstring(static_cast<const unsigned char*>(holder.GetBuffer()),
                                    static_cast<int>(holder.GetLength()), holder.GetMetadata()->GetEncoding());
    WriteFlag(io_data, text.IsEqual(talvik_wstring(L"YES"), true));
    return false;
}

// The two references can be used together because they belong to different columns. A NULL
// attribute counts as signed. The distinction matters since OLE DB has separate codes for signed
// and unsigned integers, such as DBTYPE_I4 and DBTYPE_UI4.
bool StreamingSchemaResultAdapter::OleDbTypeCode(uint16_t in_typeColumn, uint16_t in_unsignedColumn,
                                                 SqlData* io_data)
{
    SqlData& type = Read(in_typeColumn);
    if (type.IsNull()) {
        io_data->SetNull(true);
        return false;
    }
    SqlData& attribute = Read(in_unsignedColumn);
    const bool isSigned = attribute.IsNull() || 0 == OLEDB::IntegerOf(attribute);
    const Support::SqlDataTypeUtilities* utilities =
        SingletonWrapperT<Support::SqlDataTypeUtilities>::GetInstance();
    OLEDB::WriteUInt16(io_data, utilities->GetDBTYPEForSQLType(static_cast<int16_t>(OLEDB::IntegerOf(type)),
                                                               isSigned));
    return false;
}

// Writes all four bytes of the target: a SMALLINT 3 becomes the 32-bit value 3, upper half
// included. The caller's holder must therefore have four bytes of room.
bool StreamingSchemaResultAdapter::Widened(uint16_t in_column, SqlData* io_data)
{
    SqlData& holder = Read(in_column);
    if (holder.IsNull()) {
        io_data->SetNull(true);
        return false;
    }
    const uint32_t value = static_cast<uint32_t>(OLEDB::IntegerOf(holder));
    io_data->SetNull(false);
    std::memcpy(io_data->GetBuffer(), &value, sizeof(value));
    return false;
}

// Hands the caller's holder, offset and limit to the wrapped result unchanged. Mapped columns
// without a conversion come this way too; for those the metadata alone is replaced.
bool StreamingSchemaResultAdapter::Forward(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                           int32_t in_maxSize)
{
    return m_result->RetrieveData(in_column, io_data, in_offset, in_maxSize);
}

// The adapters --------------------------------------------------------------

std::vector<StreamingSchemaResultAdapter::MappedColumn> TablePrivilegesResultAdapter::MappedColumns() const
{
    // The number 6 has to agree here, in HolderColumns and in RetrieveData. Without the holder,
    // Read would stop at its assertion.
    return {{6, L"IS_GRANTABLE", SQL_BIT, false, false}};
}

std::vector<uint16_t> TablePrivilegesResultAdapter::HolderColumns() const
{
    return {6};
}

bool TablePrivilegesResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                                int32_t in_maxSize)
{
    if (6 == in_column)
        return FlagFromText(6, io_data, false);
    return Forward(in_column, io_data, in_offset, in_maxSize);
}

std::vector<StreamingSchemaResultAdapter::MappedColumn> ColumnPrivilegesResultAdapter::MappedColumns() const
{
    return {{9, L"IS_GRANTABLE", SQL_BIT, false, false}};
}

std::vector<uint16_t> ColumnPrivilegesResultAdapter::HolderColumns() const
{
    return {9};
}

bool ColumnPrivilegesResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                                 int32_t in_maxSize)
{
    if (9 == in_column)
        return FlagFromText(9, io_data, false);
    return Forward(in_column, io_data, in_offset, in_maxSize);
}

ColumnsSchemaResultAdapter::ColumnsSchemaResultAdapter()
{
    // SetDataNeeded tests these numbers, and they must match the pair that RetrieveData passes to
    // OleDbTypeCode.
    m_dataTypeColumn = 11;
    m_unsignedColumn = 28;
}

std::vector<StreamingSchemaResultAdapter::MappedColumn> ColumnsSchemaResultAdapter::MappedColumns() const
{
    // RetrieveData converts 10 and 11; for 6, 14 and 15 the new name and type apply while the
    // value is forwarded.
    return {{6, L"ORDINAL_POSITION", SQL_INTEGER, true, true},
            {10, L"IS_NULLABLE", SQL_BIT, false, false},
            {11, L"DATA_TYPE", SQL_SMALLINT, true, false},
            {14, L"CHARACTER_OCTET_LENGTH", SQL_INTEGER, true, true},
            {15, L"NUMERIC_PRECISION", SQL_SMALLINT, true, true}};
}

std::vector<uint16_t> ColumnsSchemaResultAdapter::HolderColumns() const
{
    // 28 is read for the type code although it is not a mapped column; a caller who asks for it
    // still gets the source value through Forward.
    return {11, 28, 10};
}

bool ColumnsSchemaResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                              int32_t in_maxSize)
{
    switch (in_column) {
    case 10: return FlagFromText(10, io_data, true);
    case 11: return OleDbTypeCode(11, 28, io_data);
    default: return Forward(in_column, io_data, in_offset, in_maxSize);
    }
}

ProcedureColumnsResultAdapter::ProcedureColumnsResultAdapter()
{
    m_dataTypeColumn = 9;
    m_unsignedColumn = 16;
}

std::vector<StreamingSchemaResultAdapter::MappedColumn> ProcedureColumnsResultAdapter::MappedColumns() const
{
    // The entries without a case in RetrieveData, here 7, 12 and 13, change the metadata alone.
    return {{7, L"ORDINAL_POSITION", SQL_INTEGER, true, true},
            {8, L"IS_NULLABLE", SQL_BIT, false, false},
            {9, L"DATA_TYPE", SQL_SMALLINT, true, false},
            {12, L"CHARACTER_OCTET_LENGTH", SQL_INTEGER, true, false},
            {13, L"NUMERIC_PRECISION", SQL_INTEGER, true, false}};
}

std::vector<uint16_t> ProcedureColumnsResultAdapter::HolderColumns() const
{
    // 9 and 16 feed the type code, and 8 is read so that its flag can be reduced to 0 or 1.
    return {9, 16, 8};
}

bool ProcedureColumnsResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                                 int32_t in_maxSize)
{
    switch (in_column) {
    case 8: {
        // The source is already a flag (SQL_BIT), not text: a non-zero flag
        // gives 1.
        SqlData& flag = Read(8);
        if (flag.IsNull()) {
            io_data->SetNull(true);
            return false;
        }
        WriteFlag(io_data, 0 != OLEDB::IntegerOf(flag));
        return false;
    }
    case 9: return OleDbTypeCode(9, 16, io_data);
    default: return Forward(in_column, io_data, in_offset, in_maxSize);
    }
}

std::vector<StreamingSchemaResultAdapter::MappedColumn> ForeignKeysResultAdapter::MappedColumns() const
{
    // The rules arrive as integer codes and leave as text, hence SQL_WVARCHAR. They are nullable
    // because RuleName has no text for some codes.
    return {{12, L"ORDINAL", SQL_INTEGER, true, false},
            {13, L"UPDATE_RULE", SQL_WVARCHAR, false, true},
            {14, L"DELETE_RULE", SQL_WVARCHAR, false, true}};
}

std::vector<uint16_t> ForeignKeysResultAdapter::HolderColumns() const
{
    // ORDINAL's source is a SMALLINT: it is read and widened, not passed
    // through into a four-byte holder.
    return {13, 14, 12};
}

bool ForeignKeysResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                            int32_t in_maxSize)
{
    if (12 == in_column)
        return Widened(12, io_data);
    if (13 != in_column && 14 != in_column)
        return Forward(in_column, io_data, in_offset, in_maxSize);
    // Both rule columns share this path. Code 2 becomes the text SET NULL, whereas code 1 or a
    // missing code becomes a real NULL.
    SqlData& code = Read(in_column);
    const wchar_t* name = code.IsNull() ? nullptr : RuleName(OLEDB::IntegerOf(code));
    if (!name) {
        io_data->SetNull(true);
        return false;
    }
    // Unlike the other conversions, this one yields text that may be wanted in pieces, so offset
    // and limit are passed on and the helper's answer is returned.
    return DSITypeUtilities::OutputWVarCharStringData(talvik_wstring(name), io_data, in_offset, in_maxSize);
}

std::vector<StreamingSchemaResultAdapter::MappedColumn> PrimaryKeysResultAdapter::MappedColumns() const
{
    return {{6, L"ORDINAL", SQL_INTEGER, true, false}};
}

std::vector<uint16_t> PrimaryKeysResultAdapter::HolderColumns() const
{
    // As for the foreign keys: KEY_SEQ is a SMALLINT, and passed through into
    // the four-byte ORDINAL it would leave two bytes of the caller's buffer
    // stale, so it is read here and widened.
    return {6};
}

bool PrimaryKeysResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                            int32_t in_maxSize)
{
    // Offset and limit are dropped for this column, since its four bytes are written in one call.
    if (6 == in_column)
        return Widened(6, io_data);
    return Forward(in_column, io_data, in_offset, in_maxSize);
}

// ProceduresResultAdapter ---------------------------------------------------

ProceduresResultAdapter::ProceduresResultAdapter() {}

ProceduresResultAdapter::~ProceduresResultAdapter()
{
    m_procedureType.Reset();
}

void ProceduresResultAdapter::TakeResult(AutoPtr<IResult> in_result)
{
    m_result = std::move(in_result);
    // Column 3 is the single value converted here, so one member takes the place of the holder
    // map.
    m_procedureType = OLEDB::MakeHolder(*m_result, 3);
}

IColumns* ProceduresResultAdapter::GetSelectColumns()
{
    // Callers see the source metadata for column 3 as well, though its value is renumbered.
    return m_result->GetSelectColumns();
}

void ProceduresResultAdapter::SetDataNeeded(uint16_t in_column, bool in_dataNeeded)
{
    m_result->SetDataNeeded(in_column, in_dataNeeded);
}

bool ProceduresResultAdapter::RetrieveData(uint16_t in_column, SqlData* io_data, int32_t in_offset,
                                           int32_t in_maxSize)
{
    if (3 != in_column)
        return m_result->RetrieveData(in_column, io_data, in_offset, in_maxSize);
    m_result->RetrieveData(3, m_procedureType.Get(), 0, -1);
    if (m_procedureType->IsNull()) {
        io_data->SetNull(true);
        return false;
    }
    // OLE DB counts procedure types from 1 and ODBC from 0: SQL_PT_PROCEDURE, 1, becomes
    // DB_PT_PROCEDURE, 2, and SQL_PT_FUNCTION, 2, becomes 3.
    OLEDB::WriteUInt16(io_data, static_cast<uint16_t>(OLEDB::IntegerOf(*m_procedureType) + 1));
    return false;
}

}  // namespace DSI
}  // namespace Talvik
